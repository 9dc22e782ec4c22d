// The editor's input under load: the main thread drags the selection, nudges it with the
// arrows and rubber-bands over it while a worker keeps asking for frames and the render thread
// paints the slide (the frame takes the controller's lock the input holds). In the end the
// element stands where the gestures put it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "../model/ModelTestSupport.h"
#include "KV.DragDrop.DataObject.Linux.h"
#include "KV.Utils.h"
#include "LM.Presentations.h"
#include "LM.ShowController.h"
#include "LM.SlideElementText.h"
#include "RendererTestSupport.h"
#include "TestWait.h"

namespace {

using lmrtest::WaitUntil;

class ShowControllerInputStress : public rendertest::RendererTest {};

TEST_F(ShowControllerInputStress, DragsAndKeysWhileTheRenderThreadPaints) {
  auto R = MakeRenderer(dmEdit, 640, 480);
  R->SetEnabled(true);
  lmrtest::TCollectorDrain Drain;
  TkvShowController SC;
  SC.SetDisplayMode(dmEdit);
  SC.SetRenderer(R.get());
  TkvSlide* S = nullptr;
  TkvSlideElement* A = nullptr;
  {
    TkvShowControllerLock L(&SC);
    TkvPresentation* P = SC.PresentationList()->CreatePresentation(ptPresentation);
    S = lmrtest::AddSlide(P);
    A = S->CreateElement(etImage, -1);
    A->SetPositionLow(100 / 640.0f, 100 / 480.0f, 60 / 640.0f, 60 / 480.0f);
    S->CreateElement(etImage, -1)->SetPositionLow(0.7f, 0.7f, 0.1f, 0.1f);
  }
  SC.SetCurrentSlide(S);
  ASSERT_TRUE(WaitUntil([&] {
    TkvShowControllerLock L(&SC);
    return SC.CurrentSlide() == S && S->Prepared();
  }));
  auto Left = [&] {
    TkvShowControllerLock L(&SC);
    return A->ScreenDims().Left;
  };
  const float Start = Left();

  std::atomic<bool> Stop{false};
  std::thread Worker([&] {
    while (!Stop.load()) {
      SC.Paint();
      std::this_thread::yield();
    }
  });
  constexpr int Rounds = 100;
  TCursor Cursor = crDefault;
  for (int I = 0; I < Rounds; ++I) {
    // Select A, drag it 20 to the right (no snapping), nudge it 1 back; then a rubber band on
    // empty space and Escape.
    const float X = Start + 30 + float(I) * 19, Y = 130;
    SC.MouseDown(mbLeft, {}, TPointF(X, Y), Cursor, false);
    SC.MouseUp(mbLeft, {}, TPointF(X, Y), Cursor);
    SC.MouseDown(mbLeft, {}, TPointF(X, Y), Cursor, false);
    for (int Step = 1; Step <= 4; ++Step) SC.MouseMove({ssCtrl}, TPointF(X + float(Step) * 5, Y), Cursor);
    SC.MouseUp(mbLeft, {ssCtrl}, TPointF(X + 20, Y), Cursor);
    uint16_t Key = vkLeft;
    SC.KeyDown(Key, {});
    SC.MouseDown(mbLeft, {}, TPointF(5, 470), Cursor, false);
    SC.MouseMove({}, TPointF(20, 460), Cursor);
    SC.MouseUp(mbLeft, {}, TPointF(20, 460), Cursor);
    Key = vkEscape;
    SC.KeyDown(Key, {});
    CheckSynchronize(0);
    // Back at the left edge now and then, so that the element stays on the output.
    if (X > 500) break;
  }
  Stop = true;
  Worker.join();
  EXPECT_GT(Left(), Start + 19 * 10) << "every round moved the element 19 to the right";
  EXPECT_NEAR(std::fmod(Left() - Start, 19.0f), 0, 0.6);
  lmrtest::PumpUntil([] { return !CheckSynchronize(0); }, std::chrono::seconds(5));
}

// Text drags over a text while the render thread paints the drop caret the drags move: the
// caret comes and goes with the drag, and every drop lands in the text.
TEST_F(ShowControllerInputStress, TextDragsWhileTheRenderThreadPaintsTheDropCaret) {
  auto R = MakeRenderer(dmEdit, 640, 480);
  R->SetEnabled(true);
  lmrtest::TCollectorDrain Drain;
  TkvShowController SC;
  SC.SetDisplayMode(dmEdit);
  SC.SetRenderer(R.get());
  TkvSlide* S = nullptr;
  TkvSlideElement* T = nullptr;
  TkvTextResource* Text = nullptr;
  {
    TkvShowControllerLock L(&SC);
    TkvPresentation* P = SC.PresentationList()->CreatePresentation(ptPresentation);
    S = lmrtest::AddSlide(P);
    T = S->CreateElement(etText, -1);
    T->SetPositionLow(100 / 640.0f, 100 / 480.0f, 300 / 640.0f, 120 / 480.0f);
    Text = TkvPresentation::CreateTextResource(T, NewGUIDString(), nullptr);
    Text->SetPlainText(u"Words");
    T->AddMasterOverride(mofText, false);
  }
  SC.SetCurrentSlide(S);
  ASSERT_TRUE(WaitUntil([&] {
    TkvShowControllerLock L(&SC);
    return SC.CurrentSlide() == S && S->Prepared();
  }));
  InitDragDropLinux();
  Ref<IkvDataObject> Drag = TkvDataObjectWin::CreateDragObject(nullptr);
  Drag->SetAsString(13, u"x");

  std::atomic<bool> Stop{false};
  std::thread Worker([&] {
    while (!Stop.load()) {
      SC.Paint();
      std::this_thread::yield();
    }
  });
  constexpr int Rounds = 60;
  int Drops = 0, Refused = 0;
  auto XCount = [&] {
    TkvShowControllerLock L(&SC);
    const String Plain = Text->PlainText();
    return int(std::count(Plain.begin(), Plain.end(), u'x'));
  };
  for (int I = 0; I < Rounds; ++I) {
    SC.DragEnter(Drag, TPointF(120, 150));
    TDragOperation Op = TDragOperation::None;
    for (int Step = 0; Step < 8; ++Step) SC.DragOver(Drag, TPointF(110 + float(Step) * 35, 150), Op);
    SC.DragOver(Drag, TPointF(600, 400), Op);
    EXPECT_EQ(SC.DragCaretElement(), nullptr) << "off the text";
    // A text changed by the drop before is refused until the render thread has laid it out
    // again; then the caret comes.
    const TPointF At(130 + float(I % 8) * 30, 140);
    EXPECT_TRUE(WaitUntil([&] {
      SC.DragOver(Drag, At, Op);
      return SC.DragCaretElement() == T;
    }));
    if (I % 3 == 0) {
      SC.DragLeave();
    } else {
      // A drop that the text refused while it was being laid out again (it happens now and
      // then on a loaded machine) is dropped again; each drop lands once, none twice.
      ++Drops;
      for (int Try = 0; Try < 20 && XCount() < Drops; ++Try) {
        if (Try > 0) {
          ++Refused;
          SC.DragEnter(Drag, At);
          WaitUntil([&] {
            SC.DragOver(Drag, At, Op);
            return SC.DragCaretElement() == T;
          });
        }
        SC.DragDrop(Drag, At);
      }
      EXPECT_EQ(XCount(), Drops);
    }
    EXPECT_EQ(SC.DragCaretElement(), nullptr);
    CheckSynchronize(0);
  }
  Stop = true;
  Worker.join();
  TkvShowControllerLock L(&SC);
  const String Plain = Text->PlainText();
  EXPECT_EQ(std::count(Plain.begin(), Plain.end(), u'x'), Drops) << UTF16ToUTF8(Plain);
  EXPECT_LT(Refused, Drops) << "most drops land at once";
  lmrtest::PumpUntil([] { return !CheckSynchronize(0); }, std::chrono::seconds(5));
}

}  // namespace
