// The overlays under load: the render threads paint carets, the rubber band and the close-live
// icon (made from the program's one icon image, whose rendering two outputs share) while the
// main thread moves the caret and the selection, shows and hides the icon, hit-tests it and
// changes the window scale the icons are made at.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "KV.SVGImage.h"
#include "LM.Presentations.h"
#include "LM.ShowController.h"
#include "RendererTestSupport.h"
#include "TestMediaKind.h"
#include "TestWait.h"

namespace {

using lmrtest::WaitUntil;

std::unique_ptr<TkvSVGImage> WhiteSquare(int32_t Side) {
  auto Image = std::make_unique<TkvSVGImage>();
  TStringList Lines;
  Lines.Add(Format(u"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\">", {Side, Side}));
  Lines.Add(u"<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/></svg>");
  Image->SetSVG(Lines);
  return Image;
}

class TStressController : public lmrtest::TCollectorDrain, public TkvShowController {
 public:
  ~TStressController() override { SetRenderer(nullptr); }
  void SetMouseMovePos(const TPointF& Value) { FMouseMovePos = Value; }
  std::atomic<int32_t> Frames{0};
  void Render() override {
    TkvShowController::Render();
    Frames.fetch_add(1);
  }
};

// An element of a new slide of SC's presentation whose text-type test content answers a caret.
TkvSlideElement* CaretElement(TkvShowController& SC, TkvPresentation* P, float Left) {
  TkvShowControllerLock L(&SC);
  TkvSlideElement* E = lmrtest::AddSlide(P)->CreateElement(etImage, -1);
  E->SetPositionLow(Left, 0.2f, 0.3f, 0.5f);
  TkvElementPainter* F = E->ForegroundPainter();
  auto* Content = new lmrtest::TTestMediaResource(rtText, u"caret");
  F->SetResource(Content);
  E->AddMasterOverride(mofForeground, false);
  F->SetResourceData(Content->CreateResourceData(Content->PainterDataHash(F)));
  if (auto* Data = dynamic_cast<lmrtest::TTestMediaData*>(F->ResourceData()))
    Data->SetAnswers(true, 0, 0, 0, TPointF(), TkvVectorRectF(TPointF(4, 4), 2, 20));
  return E;
}

class ShowControllerOverlayStress : public rendertest::RendererTest {
 protected:
  void TearDown() override {
    TkvShowController::SetCloseLiveIconImage(nullptr);
    TkvShowController::SetApplicationActive(false);
  }
  std::unique_ptr<TStressController> Controller(TkvPresentationDisplayMode Mode,
                                                std::unique_ptr<TkvPresentationsRenderer>& R, int32_t W, int32_t H) {
    R = MakeRenderer(Mode, W, H);
    R->SetEnabled(true);
    auto SC = std::make_unique<TStressController>();
    SC->SetDisplayMode(Mode);
    SC->SetRenderer(R.get());
    return SC;
  }
};

}  // namespace

TEST_F(ShowControllerOverlayStress, OverlaysPaintWhileTheMainThreadEdits) {
  const auto Icon = WhiteSquare(20);
  TkvShowController::SetCloseLiveIconImage(Icon.get());
  TkvShowController::SetApplicationActive(true);
  std::unique_ptr<TkvPresentationsRenderer> EditR, LiveR;
  auto Edit = Controller(dmEdit, EditR, 160, 120);
  auto Live = Controller(dmLive, LiveR, 64, 48);
  TkvPresentation* P = [&] {
    TkvShowControllerLock L(Edit.get());
    return Edit->PresentationList()->CreatePresentation(ptPresentation);
  }();
  TkvSlideElement* Carets[] = {CaretElement(*Edit, P, 0.1f), CaretElement(*Edit, P, 0.6f)};
  // The live output keeps painting frames, as it does while it shows a video.
  Live->StartAnimation();
  Live->SetIsCloseIconShowing(true);

  const int32_t EditBefore = Edit->Frames.load(), LiveBefore = Live->Frames.load();
  for (int32_t I = 0; I < 300; ++I) {
    {
      TkvShowControllerLock L(Edit.get());
      Edit->SetCaretElement(I % 5 == 4 ? nullptr : Carets[I % 2]);
      Edit->SetDragCaretElement(I % 3 == 0 ? Carets[(I + 1) % 2] : nullptr);
      Edit->FMouseHighlight = I % 2 == 0;
      Edit->FMouseDownPos = TPointF(float(I % 40), 10);
      Edit->SetMouseMovePos(TPointF(float(150 - I % 40), 110));
    }
    Edit->ResetCaretBlink();
    if (I % 7 == 0) TkvShowController::SetApplicationActive(I % 14 == 0);
    Live->SetIsCloseIconShowing(I % 4 != 3);
    Live->IsMouseOverLiveCloseIcon(TPointF(60, 4));
    // A change of the window scale (the window moved to another display) makes the icon again.
    if (I % 30 == 0) {
      TkvShowControllerLock L(Live.get());
      Live->SetWindowScale(I % 60 == 0 ? 1.5f : 1.0f);
    }
    EditR->Paint();
  }
  // Both render threads kept painting through it all.
  EXPECT_TRUE(WaitUntil([&] { return Edit->Frames.load() > EditBefore && Live->Frames.load() > LiveBefore + 10; }));

  // Settled: the icon shows at the last size, and the pointer over it hits.
  {
    TkvShowControllerLock L(Live.get());
    Live->SetWindowScale(1.0f);
  }
  Live->SetIsCloseIconShowing(true);
  EXPECT_TRUE(WaitUntil([&] { return Live->IsMouseOverLiveCloseIcon(TPointF(40, 4)); }));
  EXPECT_TRUE(WaitUntil([&] {
    TkvShowControllerLock L(Live.get());
    return Live->CloseLiveIconRect().Width == 32;
  }));
  Live->StopAnimation();
  TkvShowControllerLock L(Edit.get());
  Edit->SetCaretElement(nullptr);
  Edit->SetDragCaretElement(nullptr);
}

// Two outputs of different widths make their close icons from the one image at once, each at
// its own size, again and again as their window scales change.
TEST_F(ShowControllerOverlayStress, TwoOutputsMakeIconsFromTheSharedImage) {
  const auto Icon = WhiteSquare(24);
  TkvShowController::SetCloseLiveIconImage(Icon.get());
  std::unique_ptr<TkvPresentationsRenderer> R1, R2;
  auto A = Controller(dmLive, R1, 120, 48);
  auto B = Controller(dmFoldBack, R2, 40, 30);
  for (TStressController* SC : {A.get(), B.get()}) {
    SC->StartAnimation();
    SC->SetIsCloseIconShowing(true);
  }
  for (int32_t I = 0; I < 12; ++I) {
    const int32_t Before = A->Frames.load() + B->Frames.load();
    for (TStressController* SC : {A.get(), B.get()}) {
      TkvShowControllerLock L(SC);
      SC->SetWindowScale(I % 2 ? 1.0f : 1.5f);
    }
    ASSERT_TRUE(WaitUntil([&] { return A->Frames.load() + B->Frames.load() > Before + 1; }));
  }
  for (TStressController* SC : {A.get(), B.get()}) {
    TkvShowControllerLock L(SC);
    SC->SetWindowScale(1.0f);
  }
  struct Case {
    TStressController* SC;
    uint32_t Side;
  };
  for (const Case& K : {Case{A.get(), 50}, Case{B.get(), 20}}) {
    // The next frames make the icon at the settled width.
    EXPECT_TRUE(WaitUntil([&] {
      TkvShowControllerLock L(K.SC);
      return K.SC->CloseLiveIconRect().Width == float(K.Side);
    }));
    K.SC->StopAnimation();
  }
}
