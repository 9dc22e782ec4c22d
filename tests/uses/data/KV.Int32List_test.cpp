#include "KV.Int32List.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

using Range = std::pair<uint32_t, uint32_t>;

std::vector<Range> Ranges(std::initializer_list<uint32_t> Values) {
  TkvInt32List List;
  for (uint32_t V : Values) List.Add(V);
  std::vector<Range> Out;
  uint32_t S = 0, E = 0;
  int32_t Offset = 0;
  while (List.EnumRanges(S, E, Offset)) Out.emplace_back(S, E);
  return Out;
}

TEST(Int32List, EnumRangesContinuesAcrossTheSignBitAndTheWrap) {
  EXPECT_EQ(Ranges({1, 2, 3, 7, 8, 10}), (std::vector<Range>{{1, 3}, {7, 8}, {10, 10}}));
  EXPECT_EQ(Ranges({3, 2, 1}), (std::vector<Range>{{3, 3}, {2, 2}, {1, 1}}));
  // No sign rule in the 32-bit list: these stay one run each.
  EXPECT_EQ(Ranges({0x7FFFFFFFu, 0x80000000u}), (std::vector<Range>{{0x7FFFFFFFu, 0x80000000u}}));
  EXPECT_EQ(Ranges({4294967294u, 4294967295u, 0, 1}), (std::vector<Range>{{4294967294u, 1}}));
}

TEST(Int32List, ValuesSortUnsigned) {
  TkvInt32List List;
  for (uint32_t V : {0xFFFFFFFFu, 0x80000000u, 1u}) List.Add(V);
  List.Sort();
  EXPECT_EQ(std::vector<uint32_t>(List.Items(), List.Items() + 3),
            (std::vector<uint32_t>{1u, 0x80000000u, 0xFFFFFFFFu}));
  EXPECT_EQ(List.IndexOf(0xFFFFFFFFu), 2);
}

}  // namespace
