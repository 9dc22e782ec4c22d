#include "KV.FloatAnimationValue.FMX.h"

#include "FMX.Platform.Fakes.h"

#include <gtest/gtest.h>

namespace {

TEST(KvFloatAnimationValue, FollowsTheNormalisedTimeAndCopiesItsSettings) {
  TFakePlatform Platform;
  TFmxObject Parent(nullptr);
  auto* A = new TFloatAnimationValue(nullptr);
  A->SetParent(&Parent);
  A->SetStartValue(10);
  A->SetStopValue(30);
  A->SetDuration(1);
  A->Start();
  A->ProcessTick(0.25f);
  EXPECT_NEAR(A->CurrentValue(), 15, 1e-3);
  A->ProcessTick(0.5f);
  EXPECT_NEAR(A->CurrentValue(), 25, 1e-3);
  A->Stop();

  A->SetInverse(true);
  A->SetInterpolation(TInterpolationType::Quadratic);
  A->SetTrigger(u"IsPressed=true");
  TFloatAnimationValue Copy(nullptr);
  Copy.Assign(A);
  EXPECT_EQ(Copy.StartValue(), 10);
  EXPECT_EQ(Copy.StopValue(), 30);
  EXPECT_EQ(Copy.Duration(), 1);
  EXPECT_TRUE(Copy.Inverse());
  EXPECT_EQ(Copy.Interpolation(), TInterpolationType::Quadratic);
  EXPECT_EQ(Copy.Trigger(), u"IsPressed=true");
}

}  // namespace
