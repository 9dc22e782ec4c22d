#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.PresentationsRenderer.h"
#include "LM.SlideElementFoldBackTarget.h"
#include "RendererTestSupport.h"

namespace {

using namespace rendertest;
using lmrtest::TModelController;
using lmrtest::WaitUntil;

int32_t CountOf(const std::vector<std::string>& Names, const std::string& Name) {
  return int32_t(std::count(Names.begin(), Names.end(), Name));
}

class ChildrenTest : public RendererTest {
 protected:
  // A child of Master of that display type, on a windowless output of W x H.
  std::unique_ptr<TkvPresentationsRenderer> MakeChild(TkvPresentationsRenderer* Master, TkvPresentationDisplayType Type,
                                                      int32_t W, int32_t H) {
    auto R = std::make_unique<TkvPresentationsRenderer>(dmFoldBack, Type, Master);
    Handles.push_back(WindowlessHandle(W, H));
    EXPECT_TRUE(R->Init(Handles.back(), TRect(0, 0, W, H), false, false, false));
    return R;
  }
};

// A disabled child receives view-port requests and nothing else: no countdown, no painting.
// Enabled, it gets the countdown and is painted and presented inside the master's frame, on
// the master's render thread.
TEST_F(ChildrenTest, ADisabledChildGetsViewPortsOnly) {
  TTestShowController Live, Stage;
  Live.FQuads = {{TkvVectorRectF(0, 0, 32, 24), Red}};
  Stage.FQuads = {{TkvVectorRectF(0, 0, 32, 24), Blue}};
  Stage.FDisplayType = dtFoldBack;
  auto Master = MakeRenderer(dmLive, 32, 24);
  auto Child = MakeChild(Master.get(), dtFoldBack, 32, 24);
  ASSERT_EQ(Child->MasterRenderer(), Master.get());
  EXPECT_EQ(Child->ThreadContext(), Master->ThreadContext());
  Master->AddShowController(&Live);
  Child->AddShowController(&Stage);

  Master->UpdateFoldBackDurationLeft(7);
  Master->SetViewPort(rvpWeb);
  ASSERT_TRUE(PaintAndWait(*Master, Live));
  EXPECT_EQ(Master->ViewPort(), rvpWeb);
  EXPECT_EQ(Child->WantViewPort(), rvpWeb);
  // Without window thumbnails the fold-back output stays on its own picture.
  EXPECT_EQ(Child->ViewPort(), rvpDirectX);
  EXPECT_EQ(Stage.RendererFrames(), 0);
  EXPECT_EQ(CountOf(Stage.CallNames(), "UpdateFoldBackDurationLeft(7)"), 0);

  Child->SetEnabled(true);
  Master->UpdateFoldBackDurationLeft(9);
  ASSERT_TRUE(WaitUntil([&] { return Stage.RendererFrames() >= 1; }));
  Master->Lock();
  Master->UnLock();
  EXPECT_EQ(CountOf(Stage.CallNames(), "UpdateFoldBackDurationLeft(9)"), 1);
  EXPECT_TRUE(Child->DXResult());
  SavePicture(*Child, "fold-back-child");
  const std::vector<uint32_t> Px = Picture(*Child);
  ASSERT_FALSE(Px.empty());
  EXPECT_TRUE(Near(Px[Px.size() / 2], Blue)) << std::hex << Px[Px.size() / 2];
}

// A child whose present failed is presented again only after a later paint of it succeeds:
// while its paints fail its window gets nothing. The child draws on the recording context, whose
// presents and scenes are told to fail.
TEST_F(ChildrenTest, AChildWhosePresentFailedWaitsForAPaint) {
  TTestShowController Live, Stage;
  Stage.FDisplayType = dtFoldBack;
  auto Master = MakeRenderer(dmLive, 32, 24);
  Ref<lmrtest::TRecordingContext> Made;
  TkvContext::RegisterDefaultCreateMethod([&] {
    Made = Ref<lmrtest::TRecordingContext>(new lmrtest::TRecordingContext);
    Made->Recording = false;
    return Ref<IkvContext>(Made.get());
  });
  auto Child = MakeChild(Master.get(), dtFoldBack, 32, 24);
  StartContextDX9();
  TkvContext::RegisterDefaultCreateMethod(&TkvContextDX9::CreateContext);
  ASSERT_NE(Made, nullptr);
  Master->AddShowController(&Live);
  Child->AddShowController(&Stage);
  Child->SetEnabled(true);
  auto* Chain = dynamic_cast<lmrtest::TRecordingSwapChain*>(Child->Context()->GetMainSwapChain().Get().get());
  ASSERT_NE(Chain, nullptr);
  ASSERT_TRUE(PaintAndWait(*Master, Live));
  EXPECT_TRUE(Child->DXResult());
  ASSERT_GT(Chain->Presents.load(), 0);
  struct TStep {
    const char* What;
    bool PresentFails, ScenesFail;
    bool Presented;  // the child's window got presents in the master's frame
    bool DXResult;   // the child's afterwards
  } Steps[] = {
      {"the present fails", true, false, true, false},
      {"its next paint fails too", false, true, false, false},
      {"a paint succeeds", false, false, true, true},
  };
  for (const TStep& Step : Steps) {
    SCOPED_TRACE(Step.What);
    Chain->PresentFails.store(Step.PresentFails);
    Made->ScenesFail.store(Step.ScenesFail);
    const int32_t PresentsBefore = Chain->Presents.load();
    ASSERT_TRUE(PaintAndWait(*Master, Live));
    EXPECT_EQ(Chain->Presents.load() > PresentsBefore, Step.Presented);
    EXPECT_EQ(Child->DXResult(), Step.DXResult);
  }
  Child.reset();
}

// The live slide is announced to the enabled children once per slide and number: the child
// shows the slide of that number of its own presentation, and leaves its output where it is
// for a number beyond its slides.
TEST_F(ChildrenTest, TheChildrenFollowTheLiveSlideNumber) {
  TModelController Live, Stage;
  Stage.FDisplayType = dtFoldBack;
  TkvPresentation* LiveP = Live.List()->CreatePresentation(ptSong);
  std::vector<TkvSlide*> LiveSlides;
  for (int I = 0; I < 3; ++I) LiveSlides.push_back(lmrtest::AddSlide(LiveP));
  TkvPresentation* StageP = Stage.List()->CreatePresentation(ptSong);
  TkvSlide* StageFirst = lmrtest::AddSlide(StageP);
  lmrtest::AddSlide(StageP);
  Stage.FCurrentState->SetSlide(StageFirst);

  auto Master = MakeRenderer(dmLive, 16, 16);
  auto Child = MakeChild(Master.get(), dtFoldBack, 16, 16);
  Child->SetEnabled(true);
  Master->AddShowController(&Live);
  Child->AddShowController(&Stage);
  auto ShowLive = [&](int Index) {
    Live.Lock();
    Live.FActiveState->SetSlide(LiveSlides[size_t(Index)]);
    Live.UnLock();
    EXPECT_TRUE(PaintAndWait(*Master, Live));
  };
  ShowLive(1);
  EXPECT_EQ(CountOf(Stage.CallNames(), "GoLive"), 1);
  EXPECT_EQ(Stage.CurrentSlide(), StageP->Slides(1));
  // The same slide again: nothing is sent.
  ShowLive(1);
  EXPECT_EQ(CountOf(Stage.CallNames(), "GoLive"), 1);
  // Slide 3 of the live presentation: the stage presentation has two.
  ShowLive(2);
  EXPECT_EQ(CountOf(Stage.CallNames(), "GoLive"), 1);
  EXPECT_EQ(Stage.CurrentSlide(), StageP->Slides(1));
  Live.Lock();
  Live.FActiveState->SetSlide(nullptr);
  Live.UnLock();
  Stage.Lock();
  Stage.FCurrentState->SetSlide(nullptr);
  Stage.UnLock();
}

// The live output's picture reaches the fold-back output: the master renders its active state
// on a clear background as the child frame, the child's command drain hands it to the
// "FOLDBACK_TARGET" element of the child's slide, and the element shows it in the child's own
// frame. A flush of the target drops the picture.
TEST_F(ChildrenTest, TheFoldBackChildShowsTheLiveFrame) {
  constexpr int32_t W = 64, H = 36;
  TModelController Live, Stage;
  Live.FQuads = {{TkvVectorRectF(0, 0, W / 2, H), Red}, {TkvVectorRectF(W / 2, 0, W, H), Blue}};
  // A slide of a presentation kind whose pictures the fold-back output shows.
  TkvPresentation* LiveP = Live.List()->CreatePresentation(ptPresentation);
  TkvSlide* LiveSlide = lmrtest::AddSlide(LiveP);
  Live.FActiveState->SetSlide(LiveSlide);
  Stage.FDisplayType = dtFoldBack;
  Stage.FDisplayMode = dmFoldBack;
  auto Master = MakeRenderer(dmLive, W, H);
  auto Child = MakeChild(Master.get(), dtFoldBack, W, H);
  Child->SetEnabled(true);
  Master->AddShowController(&Live);
  Child->AddShowController(&Stage);
  Stage.FTargetSize = TRect(0, 0, W, H);
  Stage.SetOutputSize(Stage.FTargetSize);
  TkvPresentation* StageP = Stage.List()->CreatePresentation(ptSong);
  TkvSlide* StageSlide = lmrtest::AddSlide(StageP);
  TkvSlideElement* E = StageSlide->CreateElement(etFoldBackTarget, -1);
  E->SetUID(u"FOLDBACK_TARGET");
  E->SetPositionLow(0, 0, 1, 1);
  E->ForegroundPainter()->SetResource(TkvPresentationsLoaderOps::CreateResource(rtFoldBackTarget, u"FOLDBACK_TARGET"));
  E->AddMasterOverride(mofForeground, false);
  E->ForegroundPainter()->InitResourceData();
  auto* Data = dynamic_cast<TkvFoldBackTargetResourceData*>(E->ForegroundPainter()->ResourceData());
  ASSERT_NE(Data, nullptr);
  auto Shown = [Data] {
    Data->Lock();
    const Ref<IkvTexture> T = Data->Texture();
    Data->UnLock();
    return T;
  };
  Stage.FCurrentState->SetSlide(StageSlide);
  Stage.OnRendererPaint = [E] { E->ForegroundPainter()->Paint(); };
  EXPECT_TRUE(Child->NeedsFrames());

  // The first frame hands the picture over; once the target took it, the next shows it.
  ASSERT_TRUE(PaintAndWait(*Master, Live));
  ASSERT_TRUE(WaitUntil([&] { return Shown() != nullptr; }));
  ASSERT_TRUE(PaintAndWait(*Master, Live));
  SavePicture(*Child, "fold-back-live-frame");
  const std::vector<uint32_t> Px = Picture(*Child);
  ASSERT_EQ(Px.size(), size_t(W) * H);
  EXPECT_TRUE(Near(Px[size_t(H / 2) * W + 8], Red)) << std::hex << Px[size_t(H / 2) * W + 8];
  EXPECT_TRUE(Near(Px[size_t(H / 2) * W + W - 8], Blue)) << std::hex << Px[size_t(H / 2) * W + W - 8];

  // Without a live slide no more frames come; a flush then leaves the target empty.
  Live.Lock();
  Live.FActiveState->SetSlide(nullptr);
  Live.UnLock();
  EXPECT_FALSE(Child->NeedsFrames());
  Child->FlushFoldBackTarget();
  ASSERT_TRUE(PaintAndWait(*Master, Live));
  EXPECT_EQ(Shown(), nullptr);
  Stage.Lock();
  Stage.FCurrentState->SetSlide(nullptr);
  Stage.UnLock();
  Child.reset();
}

// The live frame reaches the fold-back output the right way up, by either road the target's
// painter takes: drawn as a quad, or copied when it lands on the output's pixels one to one
// (a frame its maker declares opaque; the test declares it as it is handed over, since its
// quads cover the whole frame). The live picture has four quarters of their own colour, so a
// picture turned upside down or mirrored shows; the master's own output is checked first, as
// the orientation the read-back gives.
TEST_F(ChildrenTest, TheFoldBackChildShowsTheLiveFrameTheRightWayUp) {
  constexpr int32_t W = 64, H = 36;
  constexpr TAlphaColor TopLeft = 0xFFE02020, TopRight = 0xFF20E020, BottomLeft = 0xFF2020E0,
                        BottomRight = 0xFFE0E020;
  TModelController Live, Stage;
  Live.FQuads = {{TkvVectorRectF(0, 0, W / 2, H / 2), TopLeft},
                 {TkvVectorRectF(W / 2, 0, W, H / 2), TopRight},
                 {TkvVectorRectF(0, H / 2, W / 2, H), BottomLeft},
                 {TkvVectorRectF(W / 2, H / 2, W, H), BottomRight}};
  TkvPresentation* LiveP = Live.List()->CreatePresentation(ptPresentation);
  Live.FActiveState->SetSlide(lmrtest::AddSlide(LiveP));
  Stage.FDisplayType = dtFoldBack;
  Stage.FDisplayMode = dmFoldBack;
  auto Master = MakeRenderer(dmLive, W, H);
  auto Child = MakeChild(Master.get(), dtFoldBack, W, H);
  Child->SetEnabled(true);
  Master->AddShowController(&Live);
  Child->AddShowController(&Stage);
  Stage.FTargetSize = TRect(0, 0, W, H);
  Stage.SetOutputSize(Stage.FTargetSize);
  TkvPresentation* StageP = Stage.List()->CreatePresentation(ptSong);
  TkvSlide* StageSlide = lmrtest::AddSlide(StageP);
  TkvSlideElement* E = StageSlide->CreateElement(etFoldBackTarget, -1);
  E->SetUID(u"FOLDBACK_TARGET");
  E->SetPositionLow(0, 0, 1, 1);
  E->SetStylePropertyValue(u"Text_Margins", u"Left", dtNumeric, Variant(0.0));
  E->SetStylePropertyValue(u"Text_Margins", u"Right", dtNumeric, Variant(0.0));
  E->ForegroundPainter()->SetResource(TkvPresentationsLoaderOps::CreateResource(rtFoldBackTarget, u"FOLDBACK_TARGET"));
  E->AddMasterOverride(mofForeground, false);
  E->ForegroundPainter()->InitResourceData();
  auto* Data = dynamic_cast<TkvFoldBackTargetResourceData*>(E->ForegroundPainter()->ResourceData());
  ASSERT_NE(Data, nullptr);
  auto Shown = [Data] {
    Data->Lock();
    const Ref<IkvTexture> T = Data->Texture();
    Data->UnLock();
    return T;
  };
  Stage.FCurrentState->SetSlide(StageSlide);
  Stage.OnRendererPaint = [E] { E->ForegroundPainter()->Paint(); };
  auto* Device = dynamic_cast<TkvContextDX9*>(Child->Context().get());
  ASSERT_NE(Device, nullptr);
  std::atomic<bool> DeclareOpaque{false};
  TkvPresentationsRenderer::TTestHooks Hooks;
  Hooks.FoldBackFrameToTarget = [&](IkvPaintBufferData* Frame) {
    if (auto* F = dynamic_cast<TkvPaintBufferData*>(Frame)) F->SetOpaque(DeclareOpaque.load());
  };
  Child->SetTestHooks(Hooks);

  // The quarters' centres, top row first.
  auto ExpectUpright = [&](const std::vector<uint32_t>& Px, const char* Whose) {
    ASSERT_EQ(Px.size(), size_t(W) * H) << Whose;
    const struct {
      int32_t X, Y;
      TAlphaColor Colour;
    } Probes[] = {{W / 4, H / 4, TopLeft},
                  {3 * W / 4, H / 4, TopRight},
                  {W / 4, 3 * H / 4, BottomLeft},
                  {3 * W / 4, 3 * H / 4, BottomRight}};
    for (const auto& P : Probes) {
      const uint32_t C = Px[size_t(P.Y) * W + size_t(P.X)];
      EXPECT_TRUE(Near(C, P.Colour)) << Whose << " at " << P.X << "," << P.Y << ": " << std::hex << C << " for "
                                     << P.Colour;
    }
  };
  struct TRoad {
    const char* Name;
    bool Opaque;  // the frame declared opaque
    bool Blit;    // the device's copy switched on
    bool Copied;  // the target's painter copied it
  } Roads[] = {
      {"quad-not-opaque", false, true, false},
      {"quad-copy-off", true, false, false},
      {"copy", true, true, true},
  };
  for (const TRoad& Road : Roads) {
    SCOPED_TRACE(Road.Name);
    DeclareOpaque.store(Road.Opaque);
    Device->SetBlitTextures(Road.Blit);
    Child->FlushFoldBackTarget();
    ASSERT_TRUE(PaintAndWait(*Master, Live));
    ExpectUpright(Picture(*Master), "the live output");
    // The first frame after the flush hands the picture over; once taken, the next shows it.
    ASSERT_TRUE(WaitUntil([&] { return Shown() != nullptr; }));
    const uint64_t Before = Device->BlitTextureCount();
    ASSERT_TRUE(PaintAndWait(*Master, Live));
    EXPECT_EQ(Device->BlitTextureCount() > Before, Road.Copied);
    SavePicture(*Child, std::string("fold-back-upright-") + Road.Name);
    ExpectUpright(Picture(*Child), "the fold-back output");
  }
  Device->SetBlitTextures(true);
  Child->SetTestHooks({});
  Live.Lock();
  Live.FActiveState->SetSlide(nullptr);
  Live.UnLock();
  Stage.Lock();
  Stage.FCurrentState->SetSlide(nullptr);
  Stage.UnLock();
  Child.reset();
}

// A renderer that moves to another master takes its running animations along: the old
// master's count drops by them, the new one's rises.
TEST_F(ChildrenTest, ANewMasterTakesTheAnimationCount) {
  auto A = MakeRenderer(dmLive, 16, 16);
  auto B = MakeRenderer(dmLive, 16, 16);
  auto Child = MakeChild(A.get(), dtAltOutput, 16, 16);
  Child->SetEnabled(true);
  Child->StartAnimation();
  Child->StartAnimation();
  EXPECT_EQ(A->AnimationCount(), 2);
  EXPECT_TRUE(Child->IsAnimating());
  Child->SetMasterRenderer(B.get());
  EXPECT_EQ(A->AnimationCount(), 0);
  EXPECT_EQ(B->AnimationCount(), 2);
  EXPECT_EQ(Child->AnimationCount(), 2);
  EXPECT_EQ(B->Children().Count(), 1);
  EXPECT_EQ(A->Children().Count(), 0);
  // Disabled, its animations leave the master's count.
  Child->SetEnabled(false);
  EXPECT_EQ(B->AnimationCount(), 0);
  Child->StopAnimation();
  Child->StopAnimation();
  EXPECT_EQ(B->AnimationCount(), 0);
  Child->SetMasterRenderer(nullptr);
  EXPECT_EQ(B->Children().Count(), 0);
}

}  // namespace
