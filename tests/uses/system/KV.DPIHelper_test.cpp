#include "KV.DPIHelper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

#include "KV.PolygonWrap.h"

namespace {

TEST(KVDPIHelperScreenDPI, NinetySixUntilTheHostSetsIt) {
  EXPECT_EQ(ScreenDPI(), 96);
  SetScreenDPI(144);
  EXPECT_EQ(ScreenDPI(), 144);
  SetScreenDPI(96);
}

// Puts a display lookup in place for one test: rectangles whose left edge is at or beyond
// 1920 lie on a display scaled by 1.5, the others on one scaled by 1.
class KVDPIHelper : public ::testing::Test {
 protected:
  void SetUp() override {
    FOld = SetDisplayScaleForRect([](const TRect& R) { return R.Left >= 1920 ? 1.5 : 1.0; });
  }
  void TearDown() override { SetDisplayScaleForRect(FOld); }

  TkvDisplayScaleForRect FOld;
};

TEST_F(KVDPIHelper, StartsAtNinetySixWithAVgaOutputAndPointSizing) {
  Ref<TkvDPIHelper> H = MakeRef<TkvDPIHelper>();
  EXPECT_EQ(H->GetDPI(), 96);
  EXPECT_EQ(H->GetOutputSize(), TRect(0, 0, 640, 480));
  EXPECT_EQ(H->GetSizeMethod(), hsmPoint);
  EXPECT_FALSE(H->GetHinting());
}

TEST_F(KVDPIHelper, ConvertsFontValuesByMethod) {
  struct TCase {
    TkvDPIHelperSizeMethod Method;
    int32_t DPI;
    TRect Output;
    double FontSize, FontPercent;
    double Height, Size;
  };
  const TCase Cases[] = {
      {hsmPoint, 96, {0, 0, 640, 480}, 36, 0.5, 48, 36},  // 36 x 96 / 72
      {hsmPoint, 144, {0, 0, 640, 480}, 36, 0.5, 72, 36},
      {hsmPoint, 96, {0, 0, 640, 480}, 10.5, 0, 14, 10},       // 14; size 10.5 ties to 10
      {hsmPoint, 96, {0, 0, 640, 480}, 11.5, 0, 15, 12},       // 15.33 -> 15; 11.5 ties to 12
      {hsmPercent, 96, {0, 0, 1920, 1080}, 99, 0.05, 54, 40},  // 1080 x 0.05; 54 x 72 / 96 = 40.5 -> 40
      {hsmPercent, 144, {0, 0, 1920, 1080}, 99, 0.05, 54, 27},
      {hsmPercent, 96, {0, 100, 800, 700}, 99, 0.1, 60, 45},  // the height is bottom - top
  };
  for (const TCase& C : Cases) {
    Ref<TkvDPIHelper> H = MakeRef<TkvDPIHelper>();
    H->SetOutputSize(C.Output);
    H->SetDPI(C.DPI);
    H->SetSizeMethod(C.Method);
    SCOPED_TRACE(::testing::Message() << "method " << int(C.Method) << " dpi " << C.DPI << " size " << C.FontSize
                                      << " percent " << C.FontPercent);
    EXPECT_EQ(H->FontValueToHeight(C.FontSize, C.FontPercent), C.Height);
    EXPECT_EQ(H->FontValueToHeightInt(C.FontSize, C.FontPercent), int32_t(C.Height));
    EXPECT_EQ(H->FontValueToSize(C.FontSize, C.FontPercent), C.Size);
    EXPECT_EQ(H->FontValueToSizeInt(C.FontSize, C.FontPercent), int32_t(C.Size));
  }
}

TEST_F(KVDPIHelper, PercentAndPointAreInverseAndUnrounded) {
  Ref<TkvDPIHelper> H = MakeRef<TkvDPIHelper>();
  H->SetOutputSize(TRect(0, 0, 1920, 1080));
  H->SetDPI(120);
  EXPECT_DOUBLE_EQ(H->PercentToPoint(0.05), 1080 * 0.05 * 72 / 120.0);  // 32.4
  for (double P : {0.0, 0.013, 0.05, 0.5, 1.0}) EXPECT_NEAR(H->PointToPercent(H->PercentToPoint(P)), P, 1e-12);
  const TRect Other(0, 0, 100, 720);
  EXPECT_DOUBLE_EQ(H->PercentToPoint(Other, 0.1), 720 * 0.1 * 72 / 120.0);
  EXPECT_DOUBLE_EQ(H->PointToPercent(Other, 43.2), 0.1);
}

TEST_F(KVDPIHelper, ANewRectangleTakesTheDisplaysDPIButTheSameOneKeepsAHandSetDPI) {
  Ref<TkvDPIHelper> H = MakeRef<TkvDPIHelper>();
  H->SetOutputSize(TRect(1920, 0, 3840, 1080));
  EXPECT_EQ(H->GetDPI(), 144);
  H->SetDPI(200);
  H->SetOutputSize(TRect(1920, 0, 3840, 1080));
  EXPECT_EQ(H->GetDPI(), 200);
  H->SetOutputSize(TRect(0, 0, 1920, 1080));
  EXPECT_EQ(H->GetDPI(), 96);
}

TEST_F(KVDPIHelper, CloneKeepsEveryValueIncludingAHandSetDPI) {
  Ref<TkvDPIHelper> H = MakeRef<TkvDPIHelper>();
  H->SetOutputSize(TRect(1920, 0, 3840, 1080));  // a display of 144 DPI
  H->SetDPI(300);
  H->SetSizeMethod(hsmPercent);
  H->SetHinting(true);
  Ref<IkvDPIHelper> C = H->Clone();
  ASSERT_TRUE(C);
  EXPECT_NE(static_cast<IkvDPIHelper*>(H.get()), C.get());
  EXPECT_EQ(C->GetDPI(), 300);
  EXPECT_EQ(C->GetOutputSize(), TRect(1920, 0, 3840, 1080));
  EXPECT_EQ(C->GetSizeMethod(), hsmPercent);
  EXPECT_TRUE(C->GetHinting());
  // The clone is independent.
  C->SetDPI(72);
  EXPECT_EQ(H->GetDPI(), 300);
}

TEST_F(KVDPIHelper, HashCoversDpiRectangleAndMethodButNotHinting) {
  auto HashOf = [](const Ref<TkvDPIHelper>& H) {
    uint32_t Hash = FNVHashInit();
    H->UpdateFNVHash(Hash);
    return Hash;
  };
  Ref<TkvDPIHelper> A = MakeRef<TkvDPIHelper>();
  Ref<TkvDPIHelper> B = MakeRef<TkvDPIHelper>();
  B->SetHinting(true);
  EXPECT_EQ(HashOf(A), HashOf(B));

  // Each of the DPI, the four sides and the size method counts, the sides each in its own
  // place.
  const uint32_t Base = HashOf(A);
  const std::function<void(TkvDPIHelper&)> Changes[] = {
      [](TkvDPIHelper& H) { H.SetDPI(97); },
      [](TkvDPIHelper& H) { H.SetSizeMethod(hsmPercent); },
      [](TkvDPIHelper& H) { H.SetOutputSize(TRect(1, 0, 640, 480)); },
      [](TkvDPIHelper& H) { H.SetOutputSize(TRect(0, 1, 640, 480)); },
      [](TkvDPIHelper& H) { H.SetOutputSize(TRect(0, 0, 641, 480)); },
      [](TkvDPIHelper& H) { H.SetOutputSize(TRect(0, 0, 640, 481)); },
      [](TkvDPIHelper& H) { H.SetOutputSize(TRect(0, 0, 480, 640)); },
  };
  for (size_t I = 0; I < std::size(Changes); ++I) {
    B = MakeRef<TkvDPIHelper>();
    Changes[I](*B);
    EXPECT_NE(HashOf(B), Base) << "change " << I;
  }
}

TEST_F(KVDPIHelper, LockKeepsSeveralChangesTogetherForReadersOnOtherThreads) {
  Ref<TkvDPIHelper> H = MakeRef<TkvDPIHelper>();
  H->SetDPI(100);
  std::atomic<bool> Stop{false};
  std::atomic<int> Torn{0};
  std::thread Reader([&] {
    while (!Stop.load()) {
      H->Lock();
      const int32_t DPI = H->GetDPI();
      const int32_t Height = H->GetOutputSize().Height();
      H->Unlock();
      if (Height != DPI * 2 && !(DPI == 100 && Height == 480)) ++Torn;
    }
  });
  for (int32_t I = 1; I <= 2000; ++I) {
    H->Lock();
    H->SetOutputSize(TRect(0, 0, 640, 2 * (200 + I)));
    H->SetDPI(200 + I);
    H->Unlock();
  }
  Stop = true;
  Reader.join();
  EXPECT_EQ(Torn.load(), 0);
}

TEST_F(KVDPIHelper, DisplayDpiAndTwips) {
  EXPECT_EQ(DisplayDPIForRect(TRect(0, 0, 10, 10)), 96);
  EXPECT_EQ(DisplayDPIForRect(TRect(2000, 0, 2010, 10)), 144);
  SetDisplayScaleForRect(nullptr);
  EXPECT_EQ(DisplayDPIForRect(TRect(2000, 0, 2010, 10)), 96);  // headless

  EXPECT_EQ(PointsToTwips(96), 1440);
  EXPECT_EQ(PointsToTwips(1), 15);
  SetScreenDPI(144);
  EXPECT_EQ(PointsToTwips(96), 960);
  SetScreenDPI(96);
}

}  // namespace
