#include "KV.Int64List.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace {

using Range = std::pair<int64_t, int64_t>;

std::vector<Range> Ranges(std::initializer_list<int64_t> Values) {
  TkvInt64List List;
  for (int64_t V : Values) List.Add(V);
  std::vector<Range> Out;
  int64_t S = 0, E = 0;
  int32_t Offset = 0;
  while (List.EnumRanges(S, E, Offset)) Out.emplace_back(S, E);
  EXPECT_EQ(Offset, List.Count());
  return Out;
}

TEST(Int64List, NegativeIdsSortAfterEveryNonNegativeOne) {
  constexpr int64_t Max = std::numeric_limits<int64_t>::max();
  TkvInt64List List;
  EXPECT_EQ(List.Add(-1), 0);
  EXPECT_EQ(List.Add(Max), 1);
  EXPECT_EQ(List.Add(0), 2);
  List.Add(-2);
  List.Sort();
  EXPECT_EQ(std::vector<uint64_t>(List.Items(), List.Items() + 4),
            (std::vector<uint64_t>{0, uint64_t(Max), uint64_t(-2), uint64_t(-1)}));
  EXPECT_EQ(List.IndexOf(uint64_t(-1)), 3);
  EXPECT_EQ(List.IndexOf(uint64_t(Max)), 1);
}

TEST(Int64List, EnumRangesYieldsRunsInListOrder) {
  constexpr int64_t Max = std::numeric_limits<int64_t>::max();
  constexpr int64_t Min = std::numeric_limits<int64_t>::min();
  EXPECT_EQ(Ranges({1, 2, 3, 7, 8, 10}), (std::vector<Range>{{1, 3}, {7, 8}, {10, 10}}));
  EXPECT_EQ(Ranges({3, 2, 1}), (std::vector<Range>{{3, 3}, {2, 2}, {1, 1}}));
  EXPECT_EQ(Ranges({}), std::vector<Range>{});
  EXPECT_EQ(Ranges({5, 5, 6}), (std::vector<Range>{{5, 5}, {5, 6}}));
  // A run never continues from a value below -1 (where EndValue + 1 is negative) ...
  EXPECT_EQ(Ranges({Max - 1, Max, Min}), (std::vector<Range>{{Max - 1, Max}, {Min, Min}}));
  EXPECT_EQ(Ranges({-3, -2, -1}), (std::vector<Range>{{-3, -3}, {-2, -2}, {-1, -1}}));
  // ... but from -1 it continues into 0.
  EXPECT_EQ(Ranges({-1, 0, 1, 5}), (std::vector<Range>{{-1, 1}, {5, 5}}));
}

TEST(Int64List, EnumRangesFromAnOffsetAndPastTheEnd) {
  TkvInt64List List;
  for (int64_t V : {4, 5, 9}) List.Add(V);
  int64_t S = -7, E = -7;
  int32_t Offset = 1;
  ASSERT_TRUE(List.EnumRanges(S, E, Offset));
  EXPECT_EQ(Range(S, E), Range(5, 5));
  EXPECT_EQ(Offset, 2);
  Offset = 3;
  EXPECT_FALSE(List.EnumRanges(S, E, Offset));
  EXPECT_EQ(Range(S, E), Range(5, 5));  // untouched
  Offset = -1;
  EXPECT_THROW(List.EnumRanges(S, E, Offset), EListError);
}

int32_t Ascending(uint64_t A, uint64_t B) { return A < B ? -1 : A > B ? 1 : 0; }

TEST(Int64List, BinarySearchUInt64AnswersExactAndNearestPositions) {
  struct Case {
    TUInt64DynArray Arr;
    uint64_t Value;
    int32_t Count;
    bool Nearest;
    int32_t Expect;
  };
  const Case Cases[] = {
      {{10, 20, 30}, 25, -1, true, 1},
      {{10, 20, 30}, 5, -1, true, 0},
      {{10, 20, 30}, 35, -1, true, 1},
      {{10, 20, 30}, 25, -1, false, -1},
      {{10, 20, 30}, 5, -1, false, -1},
      {{10, 20, 30}, 35, -1, false, -1},
      {{10, 20, 30}, 10, -1, false, 0},
      {{10, 20, 30}, 20, -1, false, 1},
      {{10, 20, 30}, 30, -1, false, 2},
      {{10, 20, 30}, 30, 2, false, -1},
      {{10, 20, 30}, 30, 2, true, 0},
      {{10, 20, 30}, 30, 0, true, -1},
      {{}, 1, -1, true, -1},
      {{7}, 9, -1, true, 0},
      {{7}, 9, -1, false, -1},
      // Two equal neighbours at the end of the narrowing: the first of them.
      {{20, 20, 30}, 20, -1, false, 0},
      {{10, 20, 20, 30}, 20, -1, false, 1},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(BinarySearchUInt64(C.Arr, C.Value, Ascending, C.Count, C.Nearest), C.Expect)
        << "value " << C.Value << " count " << C.Count << " nearest " << C.Nearest;
  // The caller's order: a descending array with a reversed comparison.
  const TUInt64DynArray Desc = {30, 20, 10};
  auto Descending = [](uint64_t A, uint64_t B) { return Ascending(B, A); };
  EXPECT_EQ(BinarySearchUInt64(Desc, 10, Descending), 2);
  EXPECT_EQ(BinarySearchUInt64(Desc, 15, Descending), -1);
}

TEST(Int64List, ArraySortAndFind) {
  TUInt64DynArray Arr = {5, uint64_t(-1), 4, 2, 0};
  SortUInt64(Arr, 2);
  EXPECT_EQ(Arr, (TUInt64DynArray{5, uint64_t(-1), 4, 2, 0}));  // already ascending
  SortUInt64(Arr, 0);
  SortUInt64(Arr, 3);
  EXPECT_EQ(Arr, (TUInt64DynArray{4, 5, uint64_t(-1), 2, 0}));
  SortUInt64(Arr);
  EXPECT_EQ(Arr, (TUInt64DynArray{0, 2, 4, 5, uint64_t(-1)}));
  EXPECT_EQ(FindUInt64(Arr, uint64_t(-1)), 4);
  EXPECT_EQ(FindUInt64(Arr, 2), 1);
  EXPECT_EQ(FindUInt64(Arr, 3), -1);
  EXPECT_EQ(FindUInt64(Arr, 5, 3), -1);  // only the first three
  EXPECT_EQ(FindUInt64(TUInt64DynArray{}, 0), -1);
  // A count beyond the array stays inside it.
  EXPECT_EQ(FindUInt64(Arr, 5, 99), 3);
  SortUInt64(Arr, 99);
}

}  // namespace
