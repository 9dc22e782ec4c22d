#include "KV.ContextSurfaceBuffer.h"

#include <gtest/gtest.h>

#include <vector>

#include "../render/ContextDX9TestSupport.h"
#include "FMX.Platform.Fakes.h"
#include "FMX.Platform.h"
#include "KV.ContextBase.h"
#include "RecordingContext.h"

namespace {

struct TLockCase {
  const char* Name;
  TkvContextSurfaceBufferLockType LockType;
  TkvResourceTypes Shared;    // what a context with shared handles gives
  TkvResourceTypes Unshared;  // what one without them gives
};

const TLockCase kLockCases[] = {
    {"Force", ssltForce, {rtRenderTarget, rtShareable, rtLockable}, {rtRenderTarget, rtLockable}},
    {"True", ssltTrue, {rtTexture, rtRenderTarget, rtShareable}, {rtRenderTarget, rtLockable}},
    {"False", ssltFalse, {rtTexture, rtRenderTarget}, {rtTexture, rtRenderTarget}},
};

class ContextSurfaceBufferLockTypes : public ::testing::TestWithParam<TLockCase> {};

// On the GL back end (shared handles): the kinds of each lock type, a held surface is never
// handed out twice, a released one comes back instead of a new texture.
TEST_P(ContextSurfaceBufferLockTypes, HeldSurfacesStayOutAndReleasedOnesComeBack) {
  const TLockCase& Case = GetParam();
  const Ref<IkvContext> C = dx9test::NewContext();
  ASSERT_TRUE(C->GetDeviceCaps().Contains(ccSharedHandleSupport));
  TkvContextSurfaceBuffer Pool(C);

  Ref<IkvTexture> A = Pool.GetSurface(64, 32, TPixelFormat::BGRA, Case.LockType);
  Ref<IkvTexture> B = Pool.GetSurface(64, 32, TPixelFormat::BGRA, Case.LockType);
  ASSERT_TRUE(A && B);
  EXPECT_NE(A->GetUniqueID(), B->GetUniqueID());
  for (const Ref<IkvTexture>& S : {A, B}) {
    EXPECT_TRUE(S->GetResourceTypes() == Case.Shared) << Case.Name;
    EXPECT_EQ(S->GetWidth(), 64u);
    EXPECT_EQ(S->GetHeight(), 32u);
    EXPECT_TRUE(S->GetValid());
  }
  // Another kind never takes a free surface of this one.
  const TkvContextSurfaceBufferLockType Other = Case.LockType == ssltFalse ? ssltForce : ssltFalse;
  const int64_t IdA = A->GetUniqueID();
  A = nullptr;
  const Ref<IkvTexture> O = Pool.GetSurface(64, 32, TPixelFormat::BGRA, Other);
  ASSERT_TRUE(O);
  EXPECT_NE(O->GetUniqueID(), IdA);
  const Ref<IkvTexture> Again = Pool.GetSurface(64, 32, TPixelFormat::BGRA, Case.LockType);
  ASSERT_TRUE(Again);
  EXPECT_EQ(Again->GetUniqueID(), IdA);
  // With both of its kind held, a third is new.
  const Ref<IkvTexture> Third = Pool.GetSurface(64, 32, TPixelFormat::BGRA, Case.LockType);
  ASSERT_TRUE(Third);
  EXPECT_NE(Third->GetUniqueID(), IdA);
  EXPECT_NE(Third->GetUniqueID(), B->GetUniqueID());
}

// Without shared handles the readable and the shareable kinds are one kind.
TEST_P(ContextSurfaceBufferLockTypes, WithoutSharedHandlesTheFallbackKindIsUsed) {
  const TLockCase& Case = GetParam();
  Ref<lmrtest::TRecordingContext> C(new lmrtest::TRecordingContext);
  ASSERT_TRUE(C->InitContext(nullptr));
  ASSERT_FALSE(C->GetDeviceCaps().Contains(ccSharedHandleSupport));
  TkvContextSurfaceBuffer Pool(C);
  const Ref<IkvTexture> S = Pool.GetSurface(8, 8, TPixelFormat::BGRA, Case.LockType);
  ASSERT_TRUE(S);
  EXPECT_TRUE(S->GetResourceTypes() == Case.Unshared) << Case.Name;
}

INSTANTIATE_TEST_SUITE_P(All, ContextSurfaceBufferLockTypes, ::testing::ValuesIn(kLockCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A new size (or format) starts the pool afresh; a surface held across it keeps its pixels,
// and once released it does not come back for the old size either.
TEST(ContextSurfaceBuffer, ANewSizeEmptiesThePoolAndHeldSurfacesStayValid) {
  const Ref<IkvContext> C = dx9test::NewContext();
  TkvContextSurfaceBuffer Pool(C);
  Ref<IkvTexture> Held = Pool.GetSurface(4, 2, TPixelFormat::BGRA, ssltForce);
  Ref<IkvTexture> Free = Pool.GetSurface(4, 2, TPixelFormat::BGRA, ssltForce);
  ASSERT_TRUE(Held && Free);
  const int64_t HeldId = Held->GetUniqueID(), FreeId = Free->GetUniqueID();
  Free = nullptr;
  const std::vector<uint32_t> Px{0xFF102030, 0xFF405060, 0x80402010, 0x00000000,
                                 0xFFFFFFFF, 0xFF000000, 0xFF0000FF, 0xFF00FF00};
  dx9test::FillTexture(Held, Px);

  const Ref<IkvTexture> Big = Pool.GetSurface(8, 4, TPixelFormat::BGRA, ssltForce);
  ASSERT_TRUE(Big);
  EXPECT_EQ(Big->GetWidth(), 8u);
  EXPECT_TRUE(Held->GetValid());
  EXPECT_EQ(dx9test::ReadTexture(Held), Px);

  Held = nullptr;
  const Ref<IkvTexture> Small1 = Pool.GetSurface(4, 2, TPixelFormat::BGRA, ssltForce);
  const Ref<IkvTexture> Small2 = Pool.GetSurface(4, 2, TPixelFormat::BGRA, ssltForce);
  ASSERT_TRUE(Small1 && Small2);
  for (const int64_t Old : {HeldId, FreeId}) {
    EXPECT_NE(Small1->GetUniqueID(), Old);
    EXPECT_NE(Small2->GetUniqueID(), Old);
  }
  // The big one went with the size change back to 4 x 2.
  EXPECT_NE(Pool.GetSurface(8, 4, TPixelFormat::BGRA, ssltForce)->GetUniqueID(), Big->GetUniqueID());
}

class ContextSurfaceBufferLayered : public ::testing::Test {
 protected:
  void SetUp() override {
    FService = Ref<TFakeLayeredWindowService>(new TFakeLayeredWindowService);
    TPlatformServices::Current().AddPlatformService<IFMXLayeredWindowService>(FService);
  }
  void TearDown() override { TPlatformServices::Current().RemovePlatformService<IFMXLayeredWindowService>(); }
  static Ref<IkvContextHandle> Window(uint64_t Id) {
    Ref<lmrtest::TRecordingHandle> H(new lmrtest::TRecordingHandle);
    H->SetHandle(Id);
    return H;
  }
  Ref<TFakeLayeredWindowService> FService;
};

// The window shows the surface's premultiplied pixels row for row, per-pixel alpha kept.
TEST_F(ContextSurfaceBufferLayered, TheWindowGetsTheSurfacesPixels) {
  const Ref<IkvContext> C = dx9test::NewContext();
  TkvContextSurfaceBuffer Pool(C);
  const Ref<IkvTexture> S = Pool.GetSurface(3, 2, TPixelFormat::BGRA, ssltForce);
  ASSERT_TRUE(S);
  const std::vector<uint32_t> Px{0xFF0000FF, 0x80008000, 0x00000000, 0x40404040, 0xFFFF0000, 0xC0102030};
  dx9test::FillTexture(S, Px);
  TkvContextSurfaceBuffer::UpdateLayeredWindowFromTexture(Window(0x51), S);
  const TFakeLayeredWindowService::TPicture P = FService->Picture(0x51);
  EXPECT_EQ(P.Updates, 1);
  EXPECT_EQ(P.Width, 3);
  EXPECT_EQ(P.Height, 2);
  EXPECT_EQ(P.Pixels, Px);
}

// A surface that grants no read lock, or a handle without a window, leave every window as it was.
TEST_F(ContextSurfaceBufferLayered, NoLockOrNoWindowLeavesTheWindowAsItWas) {
  Ref<lmrtest::TRecordingContext> C(new lmrtest::TRecordingContext);
  ASSERT_TRUE(C->InitContext(nullptr));
  TkvContextSurfaceBuffer Pool(C);
  const Ref<IkvTexture> S = Pool.GetSurface(2, 1, TPixelFormat::BGRA, ssltForce);
  ASSERT_TRUE(S);
  dx9test::FillTexture(S, {0xFF112233, 0xFF445566});
  TkvContextSurfaceBuffer::UpdateLayeredWindowFromTexture(Window(0x52), S);
  ASSERT_EQ(FService->Picture(0x52).Updates, 1);

  C->LocksFail = true;
  TkvContextSurfaceBuffer::UpdateLayeredWindowFromTexture(Window(0x52), S);
  C->LocksFail = false;
  TkvContextSurfaceBuffer::UpdateLayeredWindowFromTexture(Window(0), S);
  TkvContextSurfaceBuffer::UpdateLayeredWindowFromTexture(Window(0x52), nullptr);
  const TFakeLayeredWindowService::TPicture P = FService->Picture(0x52);
  EXPECT_EQ(P.Updates, 1);
  EXPECT_EQ(P.Pixels, (std::vector<uint32_t>{0xFF112233, 0xFF445566}));
  EXPECT_EQ(FService->Picture(0).Updates, 0);
}

}  // namespace
