// The show controller's output resized or zoomed on a real output renderer (GL on llvmpipe,
// surfaceless EGL) with a real prepare thread: every element of the current presentation is
// laid out again, other presentations are left alone, and the slide bounds are reported at once;
// a change of the visible part renders again only the live text the output cut.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "FMX.Platform.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.ShowController.h"
#include "LM.SlideElementText.h"
#include "RendererTestSupport.h"
#include "TestMediaKind.h"
#include "TestWait.h"

namespace {

using lmrtest::WaitUntil;

class TResizeController : public lmrtest::TCollectorDrain, public TkvShowController {
 public:
  ~TResizeController() override { SetRenderer(nullptr); }
  TkvPresentationList* List() const { return PresentationList(); }
};

class ShowControllerResizeTest : public rendertest::RendererTest {
 protected:
  void TearDown() override {
    if (Renderer) Renderer->PauseAnimation();
  }
  // A presentation of SC with Slides slides of two plain elements each.
  static TkvPresentation* MakePresentation(TResizeController& SC, int32_t Slides) {
    TkvShowControllerLock L(&SC);
    TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
    for (int32_t I = 0; I < Slides; ++I) {
      TkvSlide* S = lmrtest::AddSlide(P);
      for (int32_t N = 0; N < 2; ++N) {
        TkvSlideElement* E = S->CreateElement(etImage, -1);
        E->SetPositionLow(0.1f + 0.4f * N, 0.2f, 0.3f, 0.3f);
        E->ForegroundPainter()->SetResource(new lmrtest::TTestMediaResource(rtVideo, u"clip" + IntToStr(I * 2 + N)));
        E->AddMasterOverride(mofForeground, false);
      }
    }
    return P;
  }
  static std::vector<TkvSlideElement*> ElementsOf(TkvPresentation* P) {
    std::vector<TkvSlideElement*> Out;
    for (int32_t I = 0; I < P->SlideList()->Count(); ++I) {
      TkvSlide* S = P->SlideList()->Items(I);
      for (int32_t E = 0; E < S->ElementCount(); ++E) Out.push_back(S->Elements(E));
    }
    return Out;
  }
  // The slide's elements that show media (not the ones every slide starts with).
  static std::vector<TkvSlideElement*> MediaOf(TkvSlide* S) {
    std::vector<TkvSlideElement*> Out;
    for (int32_t E = 0; E < S->ElementCount(); ++E)
      if (S->Elements(E)->ForegroundPainter()->Resource()) Out.push_back(S->Elements(E));
    return Out;
  }
  std::unique_ptr<TkvPresentationsRenderer> Renderer;
};

// A resize of the output and a zoom of the renderer both mark every element of every slide of
// the current presentation resizing and unprepared, and leave another presentation as it was;
// the slide bounds, which had changed unreported, are reported before the call returns; the next
// frame prepares the live slide again and ends its resizing.
TEST_F(ShowControllerResizeTest, AResizeOrZoomLaysOutTheCurrentPresentationAgain) {
  struct Case {
    const char* Name;
    std::function<void(TResizeController&, TkvPresentationsRenderer&)> Trigger;
  } Cases[] = {
      {"resized", [](TResizeController& SC, TkvPresentationsRenderer&) { SC.Resizing(); }},
      {"zoomed", [](TResizeController&, TkvPresentationsRenderer& R) { R.SetZoom(2); }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Renderer = MakeRenderer(dmLive, 64, 48);
    TResizeController SC;
    SC.SetDisplayMode(dmLive);
    SC.SetRenderer(Renderer.get());
    TkvPresentation* Other = MakePresentation(SC, 1);
    TkvPresentation* P = MakePresentation(SC, 2);
    TkvSlide* Live = P->SlideList()->Items(0);
    SC.SetCurrentSlide(Live);
    ASSERT_TRUE(WaitUntil([&] {
      TkvShowControllerLock L(&SC);
      return SC.ActiveSlide() == Live && Live->Prepared();
    }));
    int32_t Reports = 0;
    SC.OnSlideMinMaxChanged = [&](TObject*) { ++Reports; };
    SC.SlideMinMaxChanged(false);
    CheckSynchronize(0);
    Reports = 0;
    {
      TkvShowControllerLock L(&SC);
      // The slide that is not shown and the other presentation as if prepared before.
      for (TkvSlideElement* E : ElementsOf(Other)) E->SetPreparedTree(true);
      TkvSlide* Next = P->SlideList()->Items(1);
      for (int32_t E = 0; E < Next->ElementCount(); ++E) Next->Elements(E)->SetPreparedTree(true);
      Live->Elements(Live->ElementCount() - 1)->SetPositionLow(0.6f, 0.2f, 1.5f, 0.3f);
    }
    C.Trigger(SC, *Renderer);
    EXPECT_EQ(Reports, 1) << "the new slide bounds at once";
    {
      TkvShowControllerLock L(&SC);
      for (TkvSlideElement* E : ElementsOf(P)) {
        EXPECT_TRUE(E->Resizing());
        EXPECT_FALSE(E->PreparedFlag());
      }
      for (TkvSlideElement* E : ElementsOf(Other)) {
        EXPECT_FALSE(E->Resizing());
        EXPECT_TRUE(E->PreparedFlag());
      }
    }

    SC.Paint();
    EXPECT_TRUE(WaitUntil([&] {
      TkvShowControllerLock L(&SC);
      if (!Live->Prepared()) return false;
      for (TkvSlideElement* E : MediaOf(Live))
        if (E->Resizing()) return false;
      return true;
    }));
    {
      TkvShowControllerLock L(&SC);
      for (TkvSlideElement* E : MediaOf(P->SlideList()->Items(1)))
        EXPECT_TRUE(E->Resizing()) << "a slide not shown waits for its prepare";
    }
    CheckSynchronize(0);
    EXPECT_EQ(Reports, 1);
    Renderer->PauseAnimation();
    SC.SetRenderer(nullptr);
  }
}

// Two texts on the live slide, one drawn whole and one cut by the right edge of the output: a
// change of the visible part makes only the cut one render again, and the next frame brings it
// back.
TEST_F(ShowControllerResizeTest, AClippingChangeRerendersOnlyTheLiveTextCutByTheOutput) {
  Renderer = MakeRenderer(dmLive, 320, 180);
  TResizeController SC;
  SC.SetDisplayMode(dmLive);
  SC.SetRenderer(Renderer.get());
  TkvSlide* Live;
  TkvTextResource *Whole, *Cut;
  {
    TkvShowControllerLock L(&SC);
    TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
    Live = lmrtest::AddSlide(P);
    const auto Text = [&](const String& UID, float X) {
      TkvSlideElement* E = TkvPresentationsLoaderOps::CreateTextElement(Live, UID);
      E->SetPositionLow(X, 0.3f, 0.5f, 0.3f);
      TkvTextResource* T = lmrtest::TextOf(E);
      auto A = std::make_unique<TaeTextAttributes>();
      A->SetFont(u"DejaVu Sans");
      A->SetSize(80);
      A->SetColor(0xFFFFFF);
      TaeTextData D;
      TaeRawParagraph* Para = D.NewParagraph(-1, paNew);
      Para->AppendText(u"Clipped or not", A.get(), false);
      Para->RunAttributeList().GetRunAttributes(0)->Assign(*A);
      T->SetTextFromTextData(D);
      return T;
    };
    Whole = Text(u"CONTENT", 0.1f);
    Cut = Text(u"TITLE", 0.8f);
  }
  const auto BothPrepared = [&] {
    TkvShowControllerLock L(&SC);
    return SC.ActiveSlide() == Live && Live->Prepared() && Whole->Prepared() && Cut->Prepared();
  };
  SC.SetCurrentSlide(Live);
  ASSERT_TRUE(WaitUntil(BothPrepared));

  SC.UpdateClipping();
  {
    TkvShowControllerLock L(&SC);
    EXPECT_TRUE(Whole->Prepared());
    EXPECT_FALSE(Cut->Prepared());
  }
  SC.Paint();
  EXPECT_TRUE(WaitUntil(BothPrepared));
  Renderer->PauseAnimation();
  SC.SetRenderer(nullptr);
}

}  // namespace
