/*
 * Two threads draw 20000 revisions each from NextStyleRevision, and all 40000 numbers must differ.
 */
#include "LM.PresentationsDefaults.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

TEST(PresentationDefaults, RevisionsDrawnByTwoThreadsNeverRepeat) {
  constexpr int PerThread = 20000;
  std::vector<int64_t> A, B;
  A.reserve(PerThread);
  B.reserve(PerThread);
  std::thread T1([&] {
    for (int I = 0; I < PerThread; ++I) A.push_back(NextStyleRevision());
  });
  std::thread T2([&] {
    for (int I = 0; I < PerThread; ++I) B.push_back(NextStyleRevision());
  });
  T1.join();
  T2.join();
  // Read only after both joins. The set drops repeats, so a single number drawn twice would leave
  // 39999 entries.
  std::set<int64_t> All(A.begin(), A.end());
  All.insert(B.begin(), B.end());
  EXPECT_EQ(All.size(), size_t(2 * PerThread));
  EXPECT_GT(*All.begin(), 1);  // 1 is the revision of a section never written
}

}  // namespace
