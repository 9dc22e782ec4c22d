#include "KV.AdvEditRenderBitmapCache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "KV.AdvEditFormattedItem.Linux.h"
#include "KV.UndoStack.h"

namespace {

struct TRun {
  Ref<IaeFormattedItemWin> Item = NewFormattedItemWin();
  Ref<IkvDPIHelper> DPI = Ref<IkvDPIHelper>(new TkvDPIHelper());
  TaeTextAttributes& A;
  explicit TRun(std::vector<uint16_t> Glyphs = {3, 4, 5})
      : A(*(Item->Data().RenderAttributes = std::make_shared<TaeTextAttributes>())) {
    Item->Data().Glyphs = std::move(Glyphs);
    Item->Data().GlyphCount = int32_t(Item->Data().Glyphs.size());
  }
  IaeFormattedItemVectorAGG& V() { return dynamic_cast<IaeFormattedItemVectorAGG&>(*Item); }
};

// A mask that claims a size without holding the memory, for the size rules.
class TClaimedSize : public TInterfacedObject, public IaeCachedBitmap {
 public:
  explicit TClaimedSize(int32_t Size) : FSize(Size) {}
  TkvBitmapData GetBitmapData() override { return {}; }
  bool GetIsEmpty() override { return false; }
  int64_t GetRowID() override { return 0; }
  int32_t GetDataSize() override { return FSize; }
  int64_t GetCacheAccessStamp() override { return 0; }
  void SetCacheAccessStamp(int64_t) override {}
  TRect GetPathBounds() override { return {}; }

 private:
  int32_t FSize;
};

Ref<IaeCachedBitmap> Mask1x1() { return NewCacheableBitmapMask8(TRect(0, 0, 1, 1), 255); }

THeader_Mask_Fill_Glyph GlyphKey(uint32_t Glyph) {
  THeader_Mask_Fill_Glyph K;
  K.BaseDetails.Scale = 1;
  K.GlyphIndex = Glyph;
  return K;
}

}  // namespace

TEST(RenderMaskKeys, RunKeysCarryOnlyWhatDecidesThePixels) {
  TRun Plain;
  const TRect LineA(0, 10, 40, 12), LineB(5, 20, 30, 25);
  // Without underline or strike-through the line rectangle is dropped: equal keys.
  THeader_Mask_Fill_Run K1 = THeader_Mask_Fill_Run::Create(2, {0.25f, 0.5f}, LineA, Plain.V());
  THeader_Mask_Fill_Run K2 = THeader_Mask_Fill_Run::Create(2, {0.25f, 0.5f}, LineB, Plain.V());
  EXPECT_EQ(K1.LinePixels, TRect(0, 0, 0, 0));
  EXPECT_TRUE(K1 == K2);
  EXPECT_EQ(K1.GetHashCode(), K2.GetHashCode());
  // Underlined, the rectangle and the flag count.
  TRun Under;
  Under.A.SetUnderline(true);
  Under.Item->Data().StartsDrawLineStyle = true;
  THeader_Mask_Fill_Run U1 = THeader_Mask_Fill_Run::Create(2, {0.25f, 0.5f}, LineA, Under.V());
  THeader_Mask_Fill_Run U2 = THeader_Mask_Fill_Run::Create(2, {0.25f, 0.5f}, LineB, Under.V());
  EXPECT_EQ(U1.LineFlags, (TItemLineFlags{lfUnderline, lfStartsLineAttributes}));
  EXPECT_FALSE(U1 == U2);
  EXPECT_FALSE(U1 == K1);
  // Glyph arrays: other contents differ; two empty arrays (separately made) are equal and
  // hash only the fixed fields.
  TRun Other({3, 4, 6});
  EXPECT_FALSE(THeader_Mask_Fill_Run::Create(2, {0.25f, 0.5f}, LineA, Other.V()) == K1);
  TRun E1(std::vector<uint16_t>{}), E2(std::vector<uint16_t>{});
  THeader_Mask_Fill_Run Empty1 = THeader_Mask_Fill_Run::Create(1, {}, LineA, E1.V());
  THeader_Mask_Fill_Run Empty2 = THeader_Mask_Fill_Run::Create(1, {}, LineA, E2.V());
  EXPECT_TRUE(Empty1 == Empty2);
  uint32_t H = 0;
  Empty1.BaseDetails.UpdateHashCode(H);
  const int32_t Zero[4] = {0, 0, 0, 0};
  H = HashLittle(Zero, 16, H);
  const uint8_t NoFlags = 0;
  H = HashLittle(&NoFlags, 1, H);
  EXPECT_EQ(Empty1.GetHashCode(), H);
  EXPECT_EQ(Empty2.GetHashCode(), H);
}

TEST(RenderMaskKeys, BaseDetailsEqualityAndStrokeShadowValues) {
  THeader_Mask_Fill_Glyph A = GlyphKey(7), B = GlyphKey(7);
  A.BaseDetails.Subpixel = {0.25f, 0.75f};
  B.BaseDetails.Subpixel = {0.25f * (1 + 1e-7f), 0.75f};  // within the points' tolerance
  EXPECT_TRUE(A == B);
  B.BaseDetails.Subpixel = {0.5f, 0.75f};
  EXPECT_FALSE(A == B);
  B = A;
  B.BaseDetails.Scale = std::nextafter(1.0, 2.0);  // the scale is compared exactly
  EXPECT_FALSE(A == B);
  A.BaseDetails.Scale = B.BaseDetails.Scale = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(A == B);

  TRun R;
  // Not stroked: the stroke details are all 0 whatever the attributes say.
  R.A.SetStrokeOff();
  R.A.SetStrokeJoin(sjBevel);
  R.A.SetStrokePosition(spInside);
  EXPECT_TRUE(TStrokeDetails::Create(R.A, *R.DPI) == TStrokeDetails());
  R.A.SetStrokeOn();
  const TStrokeDetails S = TStrokeDetails::Create(R.A, *R.DPI);
  EXPECT_EQ(S.Join, sjBevel);
  EXPECT_EQ(S.Pos, spInside);
  EXPECT_DOUBLE_EQ(S.Width, R.A.GetStrokeWidth(*R.DPI));
  // Transparent text with an outside stroke is its own kind of stroke run.
  R.A.SetStrokePosition(spOutside);
  R.A.SetAlpha(200);
  EXPECT_TRUE(THeader_Mask_Stroke_Run::Create(1, {}, {}, R.V(), *R.DPI).TextIsTransparentWithOuterStroke);
  R.A.SetAlpha(255);
  EXPECT_FALSE(THeader_Mask_Stroke_Run::Create(1, {}, {}, R.V(), *R.DPI).TextIsTransparentWithOuterStroke);
  // The blur radius is rounded up after scaling and stops at 254.
  R.A.SetShadowRadiusFactor(0.1f);
  const double Radius = R.A.GetShadowRadiusScaled(*R.DPI);
  ASSERT_GT(Radius, 0);
  EXPECT_EQ(TShadowDetails::Create(R.A, *R.DPI, 3).ScaledBlurRadius, int32_t(std::ceil(Radius * 3)));
  EXPECT_EQ(TShadowDetails::Create(R.A, *R.DPI, 1e6).ScaledBlurRadius, 254);
}

TEST(RenderMaskStores, MasksAndTheStoreRules) {
  // Identities rise; an empty rectangle holds no memory; a huge one loses its lower rows.
  Ref<IaeCachedBitmap> A = Mask1x1(), B = NewCacheableBitmapMask8(TRect(5, 5, 5, 9), 0);
  EXPECT_GT(B->GetRowID(), A->GetRowID());
  EXPECT_TRUE(B->GetIsEmpty());
  EXPECT_EQ(B->GetDataSize(), 0);
  EXPECT_EQ(A->GetBitmapData().GetScanLine(0)[0], 255);
  {
    Ref<IaeCachedBitmap> Big = NewCacheableBitmapMask8(TRect(0, 0, 100000, 1001), 0);
    EXPECT_EQ(Big->GetBitmapData().Height, 1000);
    EXPECT_EQ(Big->GetBitmapData().Width, 100000);
    EXPECT_EQ(Big->GetDataSize(), 100000000);
    EXPECT_EQ(Big->GetPathBounds().Height(), 1001);
  }

  int Gets = 0, Sets = 0;
  TMaskStore_Fill_Glyph Store([&](auto&, const Ref<IaeCachedBitmap>&) { ++Gets; },
                              [&](auto&, const Ref<IaeCachedBitmap>&) { ++Sets; },
                              [](const Ref<IaeCachedBitmap>& I, int64_t& S) { S = I->GetDataSize(); });
  EXPECT_TRUE(Store.SetIfNotExists(GlyphKey(1), A));
  EXPECT_FALSE(Store.SetIfNotExists(GlyphKey(1), Mask1x1()));  // set once, never replaced
  // Too large to keep: the caller is told the key was absent, nothing is stored.
  EXPECT_TRUE(Store.SetIfNotExists(GlyphKey(2), Ref<IaeCachedBitmap>(new TClaimedSize(65610001))));
  EXPECT_TRUE(Store.SetIfNotExists(GlyphKey(3), Ref<IaeCachedBitmap>(new TClaimedSize(65610000))));
  EXPECT_EQ(Store.Count(), 2);
  EXPECT_EQ(Store.Dataused(), 65610001);
  Ref<IaeCachedBitmap> Got;
  EXPECT_TRUE(Store.GetIfExists(GlyphKey(1), Got));
  EXPECT_EQ(Got.get(), A.get());
  EXPECT_FALSE(Store.GetIfExists(GlyphKey(2), Got));
  EXPECT_EQ(Gets, 1);
  EXPECT_EQ(Sets, 2);
  // Removal keeps the rest and their sizes; clearing empties.
  EXPECT_EQ(Store.RemoveItems([](void*, const Ref<IaeCachedBitmap>& I, bool& R) { R = I->GetDataSize() > 1; },
                              nullptr),
            1);
  EXPECT_EQ(Store.Count(), 1);
  EXPECT_EQ(Store.Dataused(), 1);
  Store.Clear();
  EXPECT_EQ(Store.Count(), 0);
  EXPECT_EQ(Store.Dataused(), 0);
}

namespace {

// 3001 glyph masks: glyph 0 stored before the current block of use, 1 to 3000 in it.
void FillPastTheLimit(TaeRenderBitmapCache& C, bool UseOldestInBlock) {
  C.Masks_Fill_Glyph().SetIfNotExists(GlyphKey(0), Mask1x1());
  C.BeginUsing();
  for (uint32_t G = 1; G <= 3000; ++G) C.Masks_Fill_Glyph().SetIfNotExists(GlyphKey(G), Mask1x1());
  Ref<IaeCachedBitmap> Oldest;
  if (UseOldestInBlock) C.Masks_Fill_Glyph().GetIfExists(GlyphKey(0), Oldest);
  C.EndUsing();
}

}  // namespace

TEST(RenderMaskCache, APassRemovesOnlyMasksOlderThanTheLatestBlock) {
  for (bool Used : {false, true}) {
    TaeRenderBitmapCache C;
    C.SetAutoCleanCache(false);
    FillPastTheLimit(C, Used);
    EXPECT_EQ(C.CleanCaches(), Used ? 0 : 1) << Used;
    Ref<IaeCachedBitmap> M;
    EXPECT_EQ(C.Masks_Fill_Glyph().GetIfExists(GlyphKey(0), M), Used);
    EXPECT_EQ(C.CacheCount_Total(), Used ? 3001 : 3000);
  }
  // A second pass with no block of use since the first removes nothing, even over the limit.
  TaeRenderBitmapCache C;
  C.SetAutoCleanCache(false);
  FillPastTheLimit(C, false);
  EXPECT_EQ(C.CleanCaches(), 1);
  C.Masks_Fill_Glyph().SetIfNotExists(GlyphKey(5000), Mask1x1());
  EXPECT_EQ(C.CleanCaches(), 0);
  EXPECT_EQ(C.CacheCount_Total(), 3001);
}

TEST(RenderMaskCache, APassPutOffByARenderRunsAtThatRendersEnd) {
  TaeRenderBitmapCache C;
  C.SetAutoCleanCache(false);
  FillPastTheLimit(C, false);
  C.BeginUsing();  // a render in progress
  EXPECT_EQ(C.CleanCaches(), 0);
  EXPECT_EQ(C.CacheCount_Total(), 3001);
  // Its end wakes the cleaner although auto-clean is off; the cleaner then removes the
  // stale mask.
  C.EndUsing();
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (C.CacheCount_Total() != 3000 && std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(C.CacheCount_Total(), 3000);
}

TEST(RenderMaskCache, FreedWhileItsCleanerWaits) {
  for (int i = 0; i < 20; ++i) {
    TaeRenderBitmapCache C;
    if (i % 2) C.CleanCachesAsync();
  }
  SUCCEED();
}
