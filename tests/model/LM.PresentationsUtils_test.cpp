#include "LM.PresentationsUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <vector>

#include "KV.AdvEditFormatBase.h"
#include "KV.Context.DX9.Host.h"

TEST(PresentationsUtils, TempRowIDsOfAFreshProcessStartAtMinus100001) {
  // The death-test child runs in a process of its own, started afresh, so its counter is new.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const int64_t First = NewTempRowID();
        const int64_t Second = NewTempRowID();
        std::_Exit(First == -100001 && Second == -100002 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(PresentationsUtils, TempRowIDsNeverRepeatAcrossThreads) {
  constexpr int32_t PerThread = 20000;
  std::vector<int64_t> A(PerThread), B(PerThread);
  std::thread T1([&] {
    for (auto& V : A) V = NewTempRowID();
  });
  std::thread T2([&] {
    for (auto& V : B) V = NewTempRowID();
  });
  T1.join();
  T2.join();
  std::vector<int64_t> All(A);
  All.insert(All.end(), B.begin(), B.end());
  std::sort(All.begin(), All.end());
  EXPECT_EQ(std::adjacent_find(All.begin(), All.end()), All.end());
  EXPECT_LE(All.back(), -100001);
  // Each thread's own ids keep falling.
  EXPECT_TRUE(std::is_sorted(A.rbegin(), A.rend()));
  EXPECT_TRUE(std::is_sorted(B.rbegin(), B.rend()));
  // The ids are consecutive: nothing was lost between the threads.
  EXPECT_EQ(All.back() - All.front(), 2 * PerThread - 1);
}

TEST(PresentationsUtils, EasingCurves) {
  // Four rounds of sin, each worked in double and kept as a float.
  struct Case {
    float X, Out, In;
  };
  const Case Cases[] = {
      {0.0f, 0.0f, 0.0f},
      {0.1f, 0.552801788f, 2.33146835e-15f},
      {0.25f, 0.938763857f, 4.87978502e-09f},
      {0.5f, 0.999781489f, 0.000218524001f},
      {0.75f, 1.0f, 0.0612361394f},
      {1.0f, 1.0f, 1.0f},
      {1.5f, 1.0f, 1.0f},                       // past the end
      {-0.5f, -0.999781489f, 0.000218524001f},  // not clamped below 0
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.X);
    EXPECT_FLOAT_EQ(EaseOutSine4(C.X), C.Out);
    EXPECT_NEAR(EaseInSine4(C.X), C.In, std::max(1e-6f, C.In * 1e-5f));
  }
  // The curve rises steeply and eases in slowly.
  EXPECT_GT(EaseOutSine4(0.5f), 0.99f);
  EXPECT_LT(EaseInSine4(0.5f), 0.01f);
}

TEST(PresentationsUtils, TextScrollingCloneIsIndependent) {
  Ref<IkvTextScrollingData> S = MakeRef<TkvTextScrollingData>();
  EXPECT_EQ(S->TextScrolling(), tstNone);
  EXPECT_FALSE(S->TextChanged());
  S->SetTextScrolling(tstScrollIfNeeded);
  S->SetTextChanged(true);
  Ref<IkvTextScrollingData> C = S->Clone();
  ASSERT_NE(C.get(), S.get());
  EXPECT_EQ(C->TextScrolling(), tstScrollIfNeeded);
  EXPECT_TRUE(C->TextChanged());
  C->SetTextScrolling(tstStatic);
  C->SetTextChanged(false);
  EXPECT_EQ(S->TextScrolling(), tstScrollIfNeeded);
  EXPECT_TRUE(S->TextChanged());
  // Assign copies both back.
  S->Assign(C);
  EXPECT_EQ(S->TextScrolling(), tstStatic);
  EXPECT_FALSE(S->TextChanged());
}

TEST(PresentationsUtils, ExchangeContextHandle) {
  Ref<IkvContextHandle> Var = TkvDirectXHandle::CreateFromHandle(0, false);
  IkvContextHandle* const First = Var.get();

  // With itself: the new reference is counted before the old one is handed back, so the
  // handle outlives the caller's release of what it got back (ASan sees a use after free
  // otherwise).
  Ref<IkvContextHandle> Old = ExchangeContextHandle(Var, Var);
  EXPECT_EQ(Old.get(), First);
  Old = nullptr;
  ASSERT_EQ(Var.get(), First);
  EXPECT_FALSE(Var->GetInited());

  Ref<IkvContextHandle> Second = TkvDirectXHandle::CreateFromHandle(0, false);
  Old = ExchangeContextHandle(Var, Second);
  EXPECT_EQ(Old.get(), First);
  EXPECT_EQ(Var.get(), Second.get());
  Old = ExchangeContextHandle(Var, nullptr);
  EXPECT_EQ(Old.get(), Second.get());
  EXPECT_EQ(Var, nullptr);
}

TEST(PresentationsUtils, ExchangeContextHandleFromTwoThreads) {
  // Two threads swapping their handles in and out of one variable keep every count right.
  Ref<IkvContextHandle> Var = TkvDirectXHandle::CreateFromHandle(0, false);
  auto Swapper = [&Var] {
    Ref<IkvContextHandle> Mine = TkvDirectXHandle::CreateFromHandle(0, false);
    for (int32_t i = 0; i < 20000; ++i) Mine = ExchangeContextHandle(Var, Mine);
  };
  std::thread T1(Swapper), T2(Swapper);
  T1.join();
  T2.join();
  ASSERT_NE(Var, nullptr);
  EXPECT_FALSE(Var->GetInited());
}
