#include "KV.BucketList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

std::vector<int64_t> InItemOrder(const TkvBucketList& L) {
  std::vector<int64_t> Out;
  for (int32_t I = 0; I < L.Count(); ++I) Out.push_back(L.GetItem(I));
  return Out;
}

std::vector<int64_t> InForEachOrder(const TkvBucketList& L) {
  std::vector<int64_t> Out;
  L.ForEach([&](void*, int64_t V, bool&) { Out.push_back(V); }, nullptr);
  return Out;
}

void ExpectLocked(auto&& Call) {
  try {
    Call();
    ADD_FAILURE() << "no EListError";
  } catch (const EListError& E) {
    EXPECT_EQ(E.Message(), u"List is locked during an active ForEach");
  }
}

TEST(BucketList, BucketCountIsThePowerOfTwoAboveTheExpectedBucketLoad) {
  struct Case {
    int32_t Size, PerBucket, Buckets;
  };
  const Case Cases[] = {
      {0, 1, 2},         {1, 1, 2},         {2, 1, 4},  {3, 1, 4},   {4, 1, 8},    {1000, 4, 256}, {100000, 1, 65536},
      {32767, 1, 32768}, {32768, 1, 65536}, {-5, 1, 2}, {10, 0, 16}, {10, -3, 16}, {7, 2, 4},
  };
  for (const Case& C : Cases) {
    TkvBucketList L(C.Size, C.PerBucket);
    EXPECT_EQ(L.BucketCount(), C.Buckets) << C.Size << "/" << C.PerBucket;
  }
  TkvBucketList L(10, 1);
  L.Add(3);
  L.SetSize(1000, 4);
  EXPECT_EQ(L.BucketCount(), 256);
  EXPECT_EQ(L.Count(), 0);
  EXPECT_FALSE(L.Exists(3));
}

TEST(BucketList, TheLow32BitsChooseTheBucket) {
  TkvBucketList L(16, 1);  // 32 buckets
  const int64_t High = 5 + (int64_t(1) << 32);
  L.Add(5);
  L.Add(High);
  L.Add(-1);  // low bits all set: the last bucket
  EXPECT_EQ(L.Count(), 3);
  EXPECT_EQ(L.Buckets()[5].Count, 2);
  EXPECT_EQ(L.Buckets()[31].Count, 1);
  EXPECT_TRUE(L.Exists(5));
  EXPECT_TRUE(L.Exists(High));
  EXPECT_FALSE(L.Exists(5 + (int64_t(1) << 33)));
  L.Remove(5);
  EXPECT_FALSE(L.Exists(5));
  EXPECT_TRUE(L.Exists(High));
}

TEST(BucketList, AddIgnoresPresentValuesAndRemoveKeepsTheBucketOrder) {
  TkvBucketList L(1, 1);  // 2 buckets: odd values share bucket 1
  for (int64_t V : {1, 3, 5, 7, 2}) L.Add(V);
  L.Add(3);
  EXPECT_EQ(L.Count(), 5);
  EXPECT_EQ(InItemOrder(L), (std::vector<int64_t>{2, 1, 3, 5, 7}));
  L.Remove(3);
  L.Remove(9);  // absent: nothing
  EXPECT_EQ(L.Count(), 4);
  EXPECT_EQ(InItemOrder(L), (std::vector<int64_t>{2, 1, 5, 7}));
  // ForEach walks each bucket from its last value to its first.
  EXPECT_EQ(InForEachOrder(L), (std::vector<int64_t>{2, 7, 5, 1}));
  L.Clear();
  EXPECT_EQ(L.Count(), 0);
  EXPECT_EQ(L.BucketCount(), 2);
  EXPECT_TRUE(L.Buckets()[1].Items.empty());
}

TEST(BucketList, GetItemOutsideTheListRaises) {
  TkvBucketList L(4, 1);
  for (int64_t V : {10, 11, 12}) L.Add(V);
  for (int32_t Index : {3, -1}) {
    try {
      L.GetItem(Index);
      ADD_FAILURE() << "no EListError for " << Index;
    } catch (const EListError& E) {
      EXPECT_EQ(E.Message(), Index == 3 ? u"List index out of bounds (3)" : u"List index out of bounds (-1)");
    }
  }
  EXPECT_EQ(L.Items(2), L.GetItem(2));
}

TEST(BucketList, BucketsGrowByItemsPerBucketThenByHalfOfIt) {
  TkvBucketList L(1, 4);  // 2 buckets: even values go to bucket 0
  std::vector<size_t> Capacities;
  for (int64_t V = 0; V < 16; V += 2) {
    L.Add(V);
    Capacities.push_back(L.Buckets()[0].Items.size());
  }
  EXPECT_EQ(Capacities, (std::vector<size_t>{4, 4, 4, 4, 6, 6, 8, 8}));
  // Removing the last value frees the bucket's array; it then grows from empty again.
  for (int64_t V = 0; V < 14; V += 2) L.Remove(V);
  EXPECT_EQ(L.Buckets()[0].Items.size(), 8u);
  L.Remove(14);
  EXPECT_EQ(L.Buckets()[0].Items.size(), 0u);
  L.Add(0);
  EXPECT_EQ(L.Buckets()[0].Items.size(), 4u);

  TkvBucketList One(1, 1);
  for (int64_t V = 0; V < 6; V += 2) One.Add(V);
  EXPECT_EQ(One.Buckets()[0].Items.size(), 3u);  // 1, then +1 each time
}

TEST(BucketList, ForEachLocksTheListUntilItEnds) {
  TkvBucketList L(8, 1);
  for (int64_t V : {1, 2, 3}) L.Add(V);
  int Calls = 0;
  // Changes from inside the walk are refused and change nothing; reading works.
  EXPECT_TRUE(L.ForEach(
      [&](void* Info, int64_t V, bool&) {
        EXPECT_EQ(Info, &Calls);
        ++Calls;
        ExpectLocked([&] { L.Add(100); });
        ExpectLocked([&] { L.Remove(V); });
        ExpectLocked([&] { L.Clear(); });
        ExpectLocked([&] { L.SetSize(100, 1); });
        EXPECT_TRUE(L.Exists(V));
        EXPECT_EQ(L.GetItem(0), 1);
        // A nested walk leaves the outer one locked.
        L.ForEach([](void*, int64_t, bool&) {}, nullptr);
        ExpectLocked([&] { L.Add(100); });
      },
      &Calls));
  EXPECT_EQ(Calls, 3);
  EXPECT_EQ(L.Count(), 3);
  EXPECT_EQ(L.BucketCount(), 16);
  L.Add(4);
  EXPECT_EQ(L.Count(), 4);

  // An exception that leaves the walk unlocks the list too.
  EXPECT_THROW(L.ForEach([&](void*, int64_t, bool&) { L.Add(100); }, nullptr), EListError);
  L.Add(5);
  EXPECT_TRUE(L.Exists(5));
}

TEST(BucketList, ForEachStopsWhenTheCallbackSaysSo) {
  TkvBucketList L(8, 1);
  for (int64_t V : {1, 2, 3}) L.Add(V);
  int Calls = 0;
  EXPECT_FALSE(L.ForEach(
      [&](void*, int64_t, bool& AContinue) {
        ++Calls;
        AContinue = false;
      },
      nullptr));
  EXPECT_EQ(Calls, 1);
  L.Add(9);  // unlocked again
  TkvBucketList Empty(0, 1);
  EXPECT_TRUE(Empty.ForEach([&](void*, int64_t, bool&) { ++Calls; }, nullptr));
  EXPECT_EQ(Calls, 1);
}

TEST(BucketList, AssignAndCloneCopyTheValues) {
  const int64_t Values[] = {5, 70, -3, int64_t(1) << 40};
  TkvBucketList Src(100, 2);
  for (int64_t V : Values) Src.Add(V);
  TkvBucketList Dst(4, 1);
  Dst.Add(999);
  Dst.Assign(Src);
  EXPECT_EQ(Dst.Count(), 4);
  EXPECT_FALSE(Dst.Exists(999));
  for (int64_t V : Values) EXPECT_TRUE(Dst.Exists(V)) << V;

  auto Copy = TkvBucketList::Clone(Src);
  EXPECT_EQ(Copy->BucketCount(), 4);  // laid out for Src's Count: 4 values at 2 per bucket
  EXPECT_EQ(Copy->Count(), 4);
  for (int64_t V : Values) EXPECT_TRUE(Copy->Exists(V)) << V;

  // Assigning a list to itself keeps its values.
  Src.Assign(Src);
  EXPECT_EQ(Src.Count(), 4);
  EXPECT_TRUE(Src.Exists(70));
}

}  // namespace
