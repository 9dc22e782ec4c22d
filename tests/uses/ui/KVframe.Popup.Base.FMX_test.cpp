// Popup frames on the class library's fake platform: the stream, the results, the sizing
// bar and the first-paint hooks.
#include "KVframe.Popup.Base.FMX.h"

#include <functional>
#include <memory>
#include <vector>

#include "FMX.Platform.Fakes.h"
#include "KV.Forms.FMX.h"
#include "KV.StyleResource.FMX.h"
#include "KVframe.Base.FMX.h"
#include "KVframe.Popup.FMX.h"
#include "System.Thread.h"
#include "System.UITypes.h"

#include <gtest/gtest.h>

namespace {

// Runs what is queued for the main thread. One queued call may queue another, so it goes on while
// CheckSynchronize reports work done, and the cap of ten rounds keeps a call that requeues itself
// from hanging the test.
void Pump() {
  for (int I = 0; I < 10 && CheckSynchronize(0); ++I) {
  }
}

// Makes the two protected first-paint hooks observable by counting their calls.
class TCountingPopupFrame : public TFrame_Popup {
 public:
  using TFrame_Popup::TFrame_Popup;
  int Initial = 0, Loading = 0;

 protected:
  void SetInitialState() override { ++Initial; }
  void StartLoading() override { ++Loading; }
};

class KvPopupFrame : public ::testing::Test {
 public:
  // The class registrations come before TFrame::Create, because a stream finds its classes by
  // name. Main owns both Target and Frame, so the fixture keeps plain pointers to them and must
  // not delete them.
  void SetUp() override {
    RegisterKVframePopupClasses();
    RegisterClass<TCountingPopupFrame>(u"TCountingPopupFrame");
    RegisterKVFormsClasses();
    // Popup windows are frameless: the fake gives every window the same frame.
    Platform.Windows->FrameMargins = TWindowBorder();
    Kit.reset(CreateKitStyleBook(nullptr));
    Main.reset(TCommonCustomForm::CreateNew<TkvForm>(nullptr));
    Main->SetBoundsF(100, 100, 800, 700);
    Main->Show();
    Target = new TControl(Main.get());
    Target->SetBounds(20, 20, 100, 24);
    Target->SetParent(Main.get());
    Frame = TFrame::Create<TCountingPopupFrame>(Main.get());
  }
  // The order matters: the modal hook goes first so that no test's lambda stays behind, then
  // waiting calls run while Main and Frame still exist, and the last Pump takes up what destroying
  // the form has queued.
  void TearDown() override {
    Platform.Windows->OnModalStart = nullptr;
    Pump();
    Main.reset();
    Pump();
  }
  // Runs Action once the modal popup's window is up.
  void DuringPopup(std::function<void(TCommonCustomForm*)> Action) {
    // Popup returns only after the window closes, so a test has to plant its steps beforehand. The
    // hook merely queues Action, which then runs inside the modal loop. Both lambdas hold Action
    // by value because the parameter is gone by then. The hook stays set until it is replaced or
    // TearDown clears it.
    Platform.Windows->OnModalStart = [Action](TCommonCustomForm* F, const std::vector<TCommonCustomForm*>&) {
      TThread::ForceQueue(nullptr, [Action, F] { Action(F); });
    };
  }
  static void Escape(TCommonCustomForm* F) {
    uint16_t Key = vkEscape;
    char16_t Ch = 0;
    F->KeyDown(Key, Ch, {});
  }
  // Sends the press through the platform's event filters instead of to the form, as a click
  // outside the popup window.
  void PressOnMain() {
    THostEvent E;
    E.Kind = THostEventKind::MouseDown;
    E.Form = Main.get();
    Platform.EventFilter->Filters.Dispatch(E);
  }

  // Declared first, so it is built before the style book and the form and destroyed after them.
  TFakePlatform Platform;
  std::unique_ptr<TStyleBook> Kit;
  std::unique_ptr<TkvForm> Main;
  TControl* Target = nullptr;
  TCountingPopupFrame* Frame = nullptr;
};

TEST_F(KvPopupFrame, TheStreamBuildsTheFrame) {
  EXPECT_EQ(TSizeF(Frame->Width(), Frame->Height()), TSizeF(344, 270));
  ASSERT_NE(Frame->Popup_Main, nullptr);
  ASSERT_NE(Frame->Layout_Background, nullptr);
  ASSERT_NE(Frame->Layout_Border, nullptr);
  ASSERT_NE(Frame->Layout_Main, nullptr);
  ASSERT_NE(Frame->SizerBar, nullptr);
  ASSERT_NE(Frame->ShadowEffect, nullptr);
  EXPECT_EQ(Frame->Popup_Main->Align(), TAlignLayout::Client);
  for (TCalloutPanel* P : {Frame->Layout_Background, Frame->Layout_Border}) {
    EXPECT_EQ(P->CalloutLength(), 0) << "flat";
    EXPECT_EQ(P->CalloutWidth(), 23);
    EXPECT_EQ(P->Padding()->Top(), 11);
    EXPECT_EQ(P->Align(), TAlignLayout::Contents);
  }
  EXPECT_EQ(Frame->Layout_Background->StyleLookup(), u"kv.window.popup.style");
  EXPECT_EQ(Frame->Layout_Border->StyleLookup(), u"kv.border.popup.style");
  EXPECT_TRUE(Frame->Layout_Border->Locked());
  // Without hit testing the border lets the mouse through to the controls it covers.
  EXPECT_FALSE(Frame->Layout_Border->HitTest());
  EXPECT_TRUE(Frame->Layout_Main->HitTest());
  // Left, top, right, bottom: the zero at the bottom meets the sizing bar's zero at the top, so
  // together they leave a rim of 2 on all four sides and no gap between them.
  EXPECT_EQ(Frame->Layout_Main->Margins()->Rect(), TRectF(2, 2, 2, 0));
  EXPECT_EQ(Frame->SizerBar->Align(), TAlignLayout::MostBottom);
  EXPECT_EQ(Frame->SizerBar->Height(), 11);
  EXPECT_EQ(Frame->SizerBar->Margins()->Rect(), TRectF(2, 0, 2, 2));
  EXPECT_EQ(Frame->SizerBar->Cursor(), crHandPoint);
  EXPECT_TRUE(Frame->SizerBar->AutoCapture());
  EXPECT_TRUE(bool(Frame->SizerBar->OnMouseDown) && bool(Frame->SizerBar->OnMouseMove) &&
              bool(Frame->SizerBar->OnMouseUp));
  EXPECT_EQ(Frame->SizerBar->StyleLookup(), u"kv.sizebar.style");
  TShadowEffect* S = Frame->ShadowEffect;
  EXPECT_EQ(S->Distance(), 3);
  EXPECT_EQ(S->Direction(), 45);
  EXPECT_FLOAT_EQ(S->Softness(), 0.3f);
  EXPECT_FLOAT_EQ(S->Opacity(), 0.6f);
  EXPECT_EQ(S->ShadowColor(), 0xFF000000u);
  EXPECT_EQ(Frame->Popup_Main->BorderWidth(), 6) << "twice the shadow's distance";
}

// All the cases share one frame and run in table order, so a result left over from one case would
// show up in the next.
TEST_F(KvPopupFrame, ResultsOfEachWayOfClosing) {
  struct Case {
    const char* Name;
    bool AtRect;
    std::function<void(KvPopupFrame*, TCommonCustomForm*)> Close;
    TModalResult Expected;
  } Cases[] = {
      {"Escape at a target", false, [](KvPopupFrame*, TCommonCustomForm* F) { Escape(F); }, 8},
      {"Escape at a rectangle", true, [](KvPopupFrame*, TCommonCustomForm* F) { Escape(F); }, 0},
      {"OK at a target", false, [](KvPopupFrame* T, TCommonCustomForm*) { T->Frame->SetPopupResult(mrOk); }, mrOk},
      {"OK at a rectangle", true, [](KvPopupFrame* T, TCommonCustomForm*) { T->Frame->SetPopupResult(mrOk); }, mrOk},
      // Shown again after an OK and dismissed by a click elsewhere: no result, not the old one.
      {"click elsewhere at a rectangle", true, [](KvPopupFrame* T, TCommonCustomForm*) { T->PressOnMain(); }, 0},
      {"click elsewhere at a target", false, [](KvPopupFrame* T, TCommonCustomForm*) { T->PressOnMain(); }, mrCancel},
  };
  for (const Case& C : Cases) {
    bool Closed = false;
    DuringPopup([&](TCommonCustomForm* F) {
      C.Close(this, F);
      // Sampled inside the action, since after Popup returns the window is closed anyway. Either
      // sign will do: the popup is no longer open, or its form already has a modal result that
      // ends the loop.
      Closed = !Frame->Popup_Main->IsOpen() || F->ModalResult() != mrNone;
    });
    const TModalResult R = C.AtRect ? Frame->Popup(Target, TPlacement::Bottom, TRectF(0, 0, 50, 10), false)
                                    : Frame->Popup(Target, TPlacement::Bottom, false);
    EXPECT_EQ(R, C.Expected) << C.Name;
    EXPECT_TRUE(Closed) << C.Name << ": closes at once";
    EXPECT_FALSE(Frame->Popup_Main->IsOpen()) << C.Name;
    // Lets calls left over from this closing run before the next case opens the popup again.
    Pump();
  }
}

TEST_F(KvPopupFrame, SizingBarDragsTheHeightAndStopsAtTheOwnersBottom) {
  Frame->SetLimitHeight(false);
  DuringPopup([&](TCommonCustomForm* F) {
    const int32_t Start = F->Height();
    // The screen position and the local Y tell of the same drag: 440 - 400 and 45 - 5 are both 40,
    // hence Start + 40 below.
    Platform.Mouse->MousePos = TPointF(300, 400);
    Frame->SizerBarMouseDown(Frame->SizerBar, mbLeft, {}, 5, 5);
    Platform.Mouse->MousePos = TPointF(300, 440);
    Frame->SizerBarMouseMove(Frame->SizerBar, {}, 5, 45);
    EXPECT_EQ(F->Height(), Start + 40);
    Frame->SizerBarMouseUp(Frame->SizerBar, mbLeft, {}, 5, 45);
    // Another 160 down, but after the button was released, so the height must not follow.
    Platform.Mouse->MousePos = TPointF(300, 600);
    Frame->SizerBarMouseMove(Frame->SizerBar, {}, 5, 200);
    EXPECT_EQ(F->Height(), Start + 40) << "released: no more sizing";
    Frame->SetPopupResult(mrOk);
  });
  EXPECT_EQ(Frame->Popup(Target, TPlacement::Bottom, true), mrOk);
  EXPECT_EQ(Frame->Height(), 270 + 40) << "the frame keeps the dragged height";
  Pump();

  // With LimitHeight the window stops at the owning form's bottom edge.
  Frame->SetLimitHeight(true);
  // The frame was not reset, so this popup starts from the dragged height of 310.
  DuringPopup([&](TCommonCustomForm* F) {
    EXPECT_TRUE(Frame->SizerBar->Visible());
    Platform.Mouse->MousePos = TPointF(300, 400);
    Frame->SizerBarMouseDown(Frame->SizerBar, mbLeft, {}, 5, 5);
    // Far beyond the limit: Main starts at 100 and is 700 high, so its bottom edge is at 800.
    Platform.Mouse->MousePos = TPointF(300, 2000);
    Frame->SizerBarMouseMove(Frame->SizerBar, {}, 5, 1600);
    EXPECT_EQ(F->Top() + F->Height(), Main->Top() + Main->Height());
    Frame->SetPopupResult(mrOk);
  });
  Frame->Popup(Target, TPlacement::Bottom, true);
  Pump();

  // Without sizing the bar is hidden and the designed height stays.
  Frame->SetHeight(270);
  // The height was set back to 270 just before, as the drag up to the limit had changed it;
  // otherwise the last check would see the dragged value.
  DuringPopup([&](TCommonCustomForm*) {
    EXPECT_FALSE(Frame->SizerBar->Visible());
    Frame->SetPopupResult(mrCancel);
  });
  EXPECT_EQ(Frame->Popup(Target, TPlacement::Bottom, false), mrCancel);
  EXPECT_EQ(Frame->Height(), 270);
}

TEST_F(KvPopupFrame, HooksRunOnceAtTheFirstPaintOfTheFirstPopup) {
  for (int Round = 0; Round < 2; ++Round) {
    DuringPopup([&](TCommonCustomForm* F) {
      // Read before the paint below: still 0 in the first round, and 1 in the second, left from
      // the first.
      EXPECT_EQ(Frame->Initial, Round == 0 ? 0 : 1);
      F->PaintRects({TRectF(0, 0, 10, 10)});
      // Closing is queued, not done at once, so that it comes after anything the paint itself has
      // queued.
      TThread::ForceQueue(nullptr, [this] { Frame->SetPopupResult(mrOk); });
    });
    Frame->Popup(Target, TPlacement::Bottom, false);
    Pump();
    EXPECT_EQ(Frame->Initial, 1) << Round;
    EXPECT_EQ(Frame->Loading, 1) << Round;
  }
}

TEST_F(KvPopupFrame, FramePopupFreesItsFrame) {
  DuringPopup([](TCommonCustomForm* F) { Escape(F); });
  // The count includes the fixture's own Frame, so an equal count afterwards means that the
  // temporary frame is gone and nothing else was left on the form.
  const int32_t Before = Main->ComponentCount();
  // Another frame of the same stream already lives on the form.
  EXPECT_EQ(TFrame_BasePopup::FramePopup<TCountingPopupFrame>(Target, TPlacement::Bottom, false), 8);
  EXPECT_EQ(Main->ComponentCount(), Before);
}

// --- TFrame_Base ---

class TCountingFrame : public TFrame_Base {
 public:
  using TFrame_Base::TFrame_Base;
  // Keeps the order of the calls as well as their number.
  std::vector<const char*> Log;

 protected:
  void SetInitialState() override { Log.push_back("SetInitialState"); }
  void StartLoading() override { Log.push_back("StartLoading"); }
};

TEST(KvFrameBase, InitialStateAtTheFirstPaintAndLoadingAfterIt) {
  RegisterKVframeBaseClasses();
  RegisterClass<TCountingFrame>(u"TCountingFrame");
  // Created without an owner, so the unique_ptr alone frees it.
  std::unique_ptr<TCountingFrame> F(TFrame::Create<TCountingFrame>(nullptr));
  EXPECT_EQ(TSizeF(F->Width(), F->Height()), TSizeF(320, 101));
  // Stands in for the first paint. Before Pump only SetInitialState has run, as loading waits in
  // the queue; the second paint further down must add neither call again.
  F->PrepareForPaint();
  EXPECT_EQ(F->Log, (std::vector<const char*>{"SetInitialState"}));
  Pump();
  F->PrepareForPaint();
  Pump();
  EXPECT_EQ(F->Log, (std::vector<const char*>{"SetInitialState", "StartLoading"}));
  // A frame freed before the message arrives does not start loading.
  std::unique_ptr<TCountingFrame> G(TFrame::Create<TCountingFrame>(nullptr));
  // Queues the loading call; freeing G before Pump means that a call still bound to it would reach
  // a destroyed frame.
  G->PrepareForPaint();
  G.reset();
  Pump();
}

}  // namespace
