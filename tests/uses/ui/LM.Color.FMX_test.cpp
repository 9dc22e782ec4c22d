/*
 * Drives one colour list through adds, an overwrite, a lowered limit and a clear, and reads it
 * back as a vector after the steps that reorder or cut it.
 */
#include "LM.Color.FMX.h"

#include <gtest/gtest.h>

namespace {

std::vector<TAlphaColor> Items(const TkvColorList& L) {
  std::vector<TAlphaColor> R;
  for (int32_t I = 0; I < L.Count(); ++I) R.push_back(L.Get(I));
  return R;
}

TEST(KvColorList, NewestFirstCutToTheLimitWithDuplicatesKept) {
  TkvColorList L;
  for (TAlphaColor C = 1; C <= 10; ++C) L.AddColor(C);
  // Ten adds leave eight entries: the oldest two, 1 and 2, have dropped off the end.
  EXPECT_EQ(Items(L), (std::vector<TAlphaColor>{10, 9, 8, 7, 6, 5, 4, 3}));
  L.AddColor(10);
  EXPECT_EQ(Items(L), (std::vector<TAlphaColor>{10, 10, 9, 8, 7, 6, 5, 4}));
  L.Put(1, 0xFF000000);
  EXPECT_EQ(L.Get(1), 0xFF000000u);
  L.SetLimit(2);
  // The add applies the new limit: 42 goes in front, the old first entry 10 moves to second place,
  // and the rest go, with them the black just put at index 1.
  L.AddColor(42);
  EXPECT_EQ(Items(L), (std::vector<TAlphaColor>{42, 10}));
  L.Clear();
  EXPECT_EQ(L.Count(), 0);
}

}  // namespace
