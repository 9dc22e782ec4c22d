#include "KV.BitmapFromMediaDetailFFmpeg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "KV.DVD.h"
#include "TestDVDCopy.h"
#include "TestDVDDisc.h"
#include "TestRoot.h"

namespace {

String U(const std::string& S) { return UTF8ToUTF16(S); }

TEST(KVBitmapFromMediaDetail, CleanDVDVolumeName) {
  struct TCase {
    String In, Want;
  } Cases[] = {
      {u"MY_MOVIE_(DISC_1)", u"MY MOVIE"},
      {u"A (B) C", u"A (B) C"},  // the ")" is not the last character
      {u"__TITLE__", u"TITLE"},
      {u"(ALL)", u""},
      {u"A (B (C)", u"A"},             // from the first "(" on
      {u"A (B) (C)", u"A (B) (C)"},    // its first ")" is not the last
      {u"A )B(", u"A )B("},            // the first ")" is not the last character
      {u"NO_PARENS)", u"NO PARENS)"},  // no "("
      {u"", u""},
  };
  for (const TCase& C : Cases) EXPECT_EQ(CleanDVDVolumeName(C.In), C.Want) << UTF16ToUTF8(C.In);
}

TEST(KVBitmapFromMediaDetail, TheDiscIdOfAFolderAndAnImageIsTheVolumes) {
  const String Want = String(TkvDVDVideo(U(lmrtest::AuthoredDVDDisc())).DiscID());
  ASSERT_EQ(Want.size(), 32u);
  EXPECT_EQ(GetDVDDiscID(U(lmrtest::AuthoredDVDDisc())), Want);
  EXPECT_EQ(GetDVDDiscID(U(lmrtest::AuthoredDVDDisc() + "/")), Want);
  EXPECT_EQ(GetDVDDiscID(U(lmrtest::AuthoredDVDImage())), Want);

  // A copy whose folder is spelled in lower case, as some mounts show it.
  const std::string Copy = lmrtest::CopyVideoTS("disc-id");
  const std::string CopyRoot = std::filesystem::path(Copy).parent_path().parent_path().string();
  std::filesystem::rename(CopyRoot + "/VIDEO_TS", CopyRoot + "/video_ts");
  EXPECT_EQ(GetDVDDiscID(U(CopyRoot)), Want);

  const std::string Data = lmrtest::MakeTempDir("data-disc");
  lmrtest::WriteFileBytes(Data + "/readme.txt", "not a movie");
  EXPECT_EQ(GetDVDDiscID(U(Data)), u"");
  std::filesystem::create_directories(Data + "/VIDEO_TS");
  EXPECT_EQ(GetDVDDiscID(U(Data)), u"") << "an empty VIDEO_TS folder";
  EXPECT_EQ(GetDVDDiscID(U(Data + "/missing")), u"");
  EXPECT_EQ(GetDVDDiscID(u""), u"");
}

}  // namespace
