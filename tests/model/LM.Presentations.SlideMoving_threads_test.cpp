// A snapped drag of five elements on the main thread, one step at a time under the
// controller's lock as its input handling runs them, while the controller's render thread
// paints the slide, the element frames and the guides the drag lies on (as the editor view
// does) and its prepare thread prepares the moved elements again. Every frame must see the
// selection at one common offset from where the drag began: a frame between the placing pass
// and the snap pass, or in the middle of either, would see the elements apart. The thread
// sanitizer runs this.
#include "LM.Presentations.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LM.PresentationsLoaderOps.h"
#include "LM.SlideElementText.h"
#include "ModelTestSupport.h"
#include "TestShowController.h"
#include "TestWait.h"

namespace {

using lmrtest::TTestRenderer;
using lmrtest::TTestShowController;

class TDragController : public TTestShowController {
 public:
  explicit TDragController(TTestRenderer* R) : TTestShowController(R) {
    FPresentationList = new TkvPresentationList(this);
  }
  ~TDragController() override { delete FPresentationList; }
  TkvPresentationList* List() const { return FPresentationList; }
};

constexpr int32_t OutW = 640, OutH = 360;

TEST(SlideMovingThreads, EveryFrameOfASnappedDragSeesOneCommonOffset) {
  TTestRenderer Renderer;
  ASSERT_TRUE(Renderer.FContext);
  TDragController SC(&Renderer);
  SC.FTargetSize = TRect(0, 0, OutW, OutH);
  Renderer.FContext->Resize(float(OutW), float(OutH), 1);
  SC.SetOutputSize(SC.FTargetSize);
  Renderer.FContext->GetDims()->SetOutputSize(TkvVectorRectF(TPointF(0, 0), float(OutW), float(OutH)));
  TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
  TkvSlide* S = lmrtest::AddSlide(P, u"S");
  auto Add = [&](const String& UID, float L, float T, float W, float H, TAlphaColor Colour) {
    TkvSlideElement* E = S->CreateElement(etImage, -1);
    E->SetUID(UID);
    E->SetPositionLow(L / OutW, T / OutH, W / OutW, H / OutH);
    EXPECT_NE(TkvPresentationsLoaderOps::SetElementColor(E, Colour, true, false), nullptr);
    return E;
  };
  // Four guides about the output, five dragged elements in a row.
  for (int32_t I = 0; I < 4; ++I) Add(u"G" + IntToStr(I), 40.0f + 150 * float(I), 20, 60, 40, 0x808080);
  std::vector<TkvSlideElement*> Dragged;
  for (int32_t I = 0; I < 5; ++I) {
    Dragged.push_back(Add(u"D" + IntToStr(I), 30.0f + 90 * float(I), 200, 50, 50, 0xC03020));
    Dragged.back()->SetSelected(true);
  }
  TkvSlideElement* Text = TkvPresentationsLoaderOps::CreateTextElement(S, u"NOTE");
  Text->SetPositionLow(0.1f, 0.8f, 0.5f, 0.1f);
  dynamic_cast<TkvTextResource*>(Text->ForegroundPainter()->Resource())->SetPlainText(u"Amazing grace");
  S->InitResourceData();

  // The mouse went down on the first dragged element; the drag moves all five.
  SC.FMouseDown = true;
  SC.FMouseDragging = true;
  SC.FMouseSizer = esMove;
  SC.FMouseDownElement = Dragged[0];
  S->BookMarkElements();

  std::atomic<int32_t> Prepares{0};
  SC.OnPrepare = [&] {
    Prepares.fetch_add(1);
    lmrtest::PrepareSlidePass(S);
  };
  // What the render thread saw: frames checked, and those whose elements lay apart.
  std::atomic<int32_t> Frames{0}, Apart{0};
  std::mutex FirstApartLock;
  std::string FirstApart;
  SC.OnRender = [&] {
    const TkvVectorRectF D0 = Dragged[0]->ScreenDims(), B0 = Dragged[0]->BookMarkDims();
    const float DX = D0.Left - B0.Left, DY = D0.Top - B0.Top;
    for (TkvSlideElement* E : Dragged) {
      const TkvVectorRectF D = E->ScreenDims(), B = E->BookMarkDims();
      if (std::fabs(D.Left - B.Left - DX) > 0.01f || std::fabs(D.Top - B.Top - DY) > 0.01f) {
        if (Apart.fetch_add(1) == 0) {
          std::lock_guard L(FirstApartLock);
          FirstApart = UTF16ToUTF8(E->UID()) + " off by " + std::to_string(D.Left - B.Left - DX) + ", " +
                       std::to_string(D.Top - B.Top - DY);
        }
        break;
      }
    }
    (void)Renderer.Render(OutW, OutH, 0xFF000000, [&] {
      S->Paint(false, 0);
      S->PaintElementFrames();
      (void)S->SnapToGuides(true);
    });
    Frames.fetch_add(1);
  };
  lmrtest::TControllerPassThread Passes(SC);

  // A drag to the right and down, crossing the guides' edges and centres.
  int32_t Snapped = 0;
  for (int32_t Step = 1; Step <= 500; ++Step) {
    const TPointF Distance(0.37f * float(Step), 0.23f * float(Step) * (Step % 2 ? 1.0f : -0.5f));
    {
      TkvShowControllerLock L(&SC);
      S->MoveSelectedElements(Distance, true);
      const TkvVectorRectF D0 = Dragged[0]->ScreenDims(), B0 = Dragged[0]->BookMarkDims();
      if (std::fabs(D0.Left - B0.Left - Distance.X) > 0.01f || std::fabs(D0.Top - B0.Top - Distance.Y) > 0.01f)
        ++Snapped;
    }
    // Now and then the render thread is given its frame before the drag goes on.
    if (Step % 50 == 0) {
      const int32_t Seen = Frames.load();
      ASSERT_TRUE(lmrtest::WaitUntil([&] { return Frames.load() > Seen; }));
    }
  }
  Passes.Stop();
  SC.FMouseDown = false;
  SC.FMouseDragging = false;
  SC.FMouseDownElement = nullptr;

  EXPECT_GE(Frames.load(), 10);
  EXPECT_EQ(Apart.load(), 0) << FirstApart;
  EXPECT_GT(Snapped, 0) << "the drag met a guide";
  EXPECT_GE(Prepares.load(), 10);
  for (TkvSlideElement* E : Dragged) EXPECT_FALSE(E->InDimsChange());
}

}  // namespace
