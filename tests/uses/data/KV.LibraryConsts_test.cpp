/*
 * Pins the row ids that GetLibraryCollectionIDs reserves per library kind, and the ordinals of
 * three enum values. Ids turns the returned record into an array in a fixed order, so one
 * comparison covers six fields.
 */
#include "KV.LibraryConsts.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

std::array<int32_t, 6> Ids(TkvLibraryResourceType T) {
  const TkvLibrarySelectorRowIDConsts C = GetLibraryCollectionIDs(T);
  return {C.RowIDLibrary, C.RowIDCollections,      C.RowIDMyCollections,
          C.RowIDOnline,  C.RowIDFirstLibraryItem, C.RowIDMisc};
}

TEST(LibraryConsts, ReservedRowIdsPerLibraryKind) {
  using A = std::array<int32_t, 6>;
  EXPECT_EQ(Ids(lrtNone), (A{0, 0, 0, 0, 0, 0}));
  // From here on each row has its own base, followed by offsets 1, 2, 3, 100 and 900: -3000 leads
  // to -3001 and -3900.
  EXPECT_EQ(Ids(lrtSongs), (A{-1000, -1001, -1002, -1003, -1100, -1900}));
  EXPECT_EQ(Ids(lrtScriptures), (A{-2000, -2001, -2002, -2003, -2100, -2900}));
  EXPECT_EQ(Ids(lrtMedia), (A{-3000, -3001, -3002, -3003, -3100, -3900}));
  EXPECT_EQ(Ids(lrtPresentations), (A{-4000, -4001, -4002, -4003, -4100, -4900}));
  EXPECT_EQ(Ids(lrtThemes), (A{-5000, -5001, -5002, -5003, -5100, -5900}));
  EXPECT_EQ(Ids(lrtScriptureDownloads), (A{-6000, -6001, -6002, -6003, -6100, -6900}));
  // Stored ordinals.
  EXPECT_EQ(int(lrtScriptureDownloads), 6);
  EXPECT_EQ(int(clcExclusions), 2);
  EXPECT_EQ(int(soDescending), 1);
}

}  // namespace
