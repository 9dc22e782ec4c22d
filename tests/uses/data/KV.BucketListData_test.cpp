#include "KV.BucketListData.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(BucketListData, MapsValuesToTheDataAddedFirst) {
  int A = 0, B = 0, C = 0;
  TkvBucketListData L(4, 1);
  EXPECT_EQ(L.BucketCount(), 8);
  L.Add(7, &A);
  L.Add(7, &B);  // present: keeps its data
  EXPECT_EQ(L.Count(), 1);
  EXPECT_EQ(L.FindData(7), &A);
  L.AddNoCheck(15, &B);  // same bucket as 7
  L.AddNoCheck(15, &C);  // a duplicate: the first pair answers
  EXPECT_EQ(L.Count(), 3);
  EXPECT_EQ(L.FindData(15), &B);
  EXPECT_EQ(L.FindData(7 + (int64_t(1) << 32)), nullptr);
  EXPECT_EQ(L.Buckets()[7].Count, 3);
  L.Add(-9, nullptr);
  EXPECT_EQ(L.FindData(-9), nullptr);
  EXPECT_EQ(L.Count(), 4);

  L.Clear();
  EXPECT_EQ(L.Count(), 0);
  EXPECT_EQ(L.FindData(7), nullptr);
  L.SetSize(1000, 4);
  EXPECT_EQ(L.BucketCount(), 256);
  L.Add(3, &C);
  EXPECT_EQ(L.FindData(3), &C);
}

TEST(BucketListData, BucketsGrowLikeTheSet) {
  TkvBucketListData L(1, 4);
  for (int64_t V = 0; V < 14; V += 2) L.AddNoCheck(V, nullptr);
  EXPECT_EQ(L.Buckets()[0].Items.size(), 8u);
  EXPECT_EQ(L.Buckets()[0].Count, 7);
}

}  // namespace
