// TkvForm on the class library's fake platform.
#include "KV.Forms.FMX.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "FMX.Layouts.h"
#include "FMX.Platform.Fakes.h"
#include "KV.Messages.FMX.h"
#include "System.Messaging.h"
#include "System.Thread.h"
#include "System.UITypes.h"

#include <gtest/gtest.h>

namespace {

// Records its hooks, and whether the form counted as paint-locked in each; also in Outside
// when set, a log that outlives the form.
class TTestForm : public TkvForm {
 public:
  using TkvForm::TkvForm;
  std::vector<std::string> Log;
  std::vector<std::string>* Outside = nullptr;

 protected:
  void BeforeShown() override { Note("BeforeShown"); }
  void SetInitialState() override { Note(IsPaintLocked() ? "SetInitialState locked" : "SetInitialState"); }
  void StartLoading() override { Note(IsPaintLocked() ? "StartLoading locked" : "StartLoading"); }

 private:
  void Note(const std::string& S) {
    Log.push_back(S);
    if (Outside) Outside->push_back(S);
  }
};

// Delivers what the dispatcher and the call queue hold.
void Pump() {
  for (int I = 0; I < 10 && CheckSynchronize(0); ++I) {
  }
}

class KvForm : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterKVFormsClasses();
    Form.reset(TCommonCustomForm::CreateNew<TTestForm>(nullptr));
    Form->SetBoundsF(100, 100, 400, 300);
  }
  void TearDown() override {
    Form.reset();
    Pump();
  }
  // Counts the broadcasts of message class M about the form.
  template <typename M>
  struct TCount {
    explicit TCount(TkvForm* F) {
      Id = TMessageManager::DefaultManager().SubscribeToMessage<M>([this, F](TObject* Sender, TMessageBase* Msg) {
        if (static_cast<M*>(Msg)->Value() == F) ++Count, LastSender = Sender;
      });
    }
    ~TCount() { TMessageManager::DefaultManager().Unsubscribe<M>(Id); }
    int32_t Id = 0;
    int Count = 0;
    TObject* LastSender = nullptr;
  };

  TFakePlatform Platform;
  std::unique_ptr<TTestForm> Form;
};

TEST_F(KvForm, HooksRunOnceEachAroundTheFirstPaint) {
  EXPECT_TRUE(Form->IsPaintLocked()) << "locked until loading starts, with no LockPaint";
  Form->Show();
  EXPECT_EQ(Form->Log, (std::vector<std::string>{"BeforeShown"}));
  Pump();
  EXPECT_EQ(Form->Log.size(), 1u) << "nothing more before the first paint";
  Form->PaintRects({TRectF(0, 0, 10, 10)});
  EXPECT_EQ(Form->Log, (std::vector<std::string>{"BeforeShown", "SetInitialState locked"}));
  EXPECT_TRUE(Form->IsPaintLocked());
  Pump();
  EXPECT_EQ(Form->Log, (std::vector<std::string>{"BeforeShown", "SetInitialState locked", "StartLoading"}));
  EXPECT_FALSE(Form->IsPaintLocked());
  // A second show and paint run none of them again.
  Form->Hide();
  Form->Show();
  Form->PaintRects({TRectF(0, 0, 10, 10)});
  Pump();
  EXPECT_EQ(Form->Log.size(), 3u);
}

TEST_F(KvForm, AFormFreedBeforeTheMessageArrivesNeverStartsLoading) {
  std::vector<std::string> Log;
  Form->Outside = &Log;
  Form->Show();
  Form->PaintRects({TRectF(0, 0, 10, 10)});
  ASSERT_EQ(Log, (std::vector<std::string>{"BeforeShown", "SetInitialState locked"}));
  Form.reset();  // the message is queued; the removed handle drops it
  Pump();
  EXPECT_EQ(Log, (std::vector<std::string>{"BeforeShown", "SetInitialState locked"}));
}

TEST_F(KvForm, PaintLockSuppressesAVisibleWindowOnly) {
  Form->HandleNeeded();
  TFakeWindowService::TWindow& W = Platform.Windows->Window(Form.get());
  // Hidden: only the count moves; the unlock still answers that painting is back on.
  Form->LockPaint();
  EXPECT_EQ(W.Suppression, 0);
  EXPECT_EQ(Form->LockPaintCount(), 1);
  EXPECT_TRUE(Form->UnLockPaint());
  EXPECT_EQ(W.Suppression, 0);
  // Visible: the first lock suppresses, the last unlock ends it.
  Form->Show();
  Form->PaintRects({TRectF(0, 0, 10, 10)});
  Pump();
  EXPECT_FALSE(Form->IsPaintLocked());
  Form->LockPaint();
  Form->LockPaint();
  EXPECT_EQ(W.Suppression, 1);
  EXPECT_TRUE(Form->IsPaintLocked());
  EXPECT_FALSE(Form->UnLockPaint());
  EXPECT_EQ(W.Suppression, 1);
  EXPECT_TRUE(Form->UnLockPaint());
  EXPECT_EQ(W.Suppression, 0);
  EXPECT_FALSE(Form->IsPaintLocked());
}

TEST_F(KvForm, MovedMessageOnlyForARealMove) {
  TCount<TkvFormMovedMessage> Moved(Form.get());
  struct Step {
    const char* Name;
    TRectF Bounds;
    int Count;
  } Steps[] = {
      {"resize only", TRectF(100, 100, 600, 500), 0},
      {"move by nothing", TRectF(100, 100, 600, 500), 0},
      {"move", TRectF(120, 100, 620, 500), 1},
      {"move down", TRectF(120, 90, 620, 490), 2},
  };
  for (const Step& S : Steps) {
    Form->SetBoundsF(S.Bounds);
    EXPECT_EQ(Moved.Count, S.Count) << S.Name;
  }
  Form->SetBounds(0, 0, 300, 200);  // the whole-pixel setter goes the same way
  EXPECT_EQ(Moved.Count, 3);
  EXPECT_EQ(Moved.LastSender, nullptr);
}

TEST_F(KvForm, MovingClosesTheOpenPopupForms) {
  Form->Show();
  auto* Popup = new TCustomPopupForm(nullptr);
  Popup->Show();
  ASSERT_EQ(TCustomPopupForm::OpenPopupForms().size(), 1u);
  Form->SetBoundsF(TRectF(150, 100, 550, 400));
  EXPECT_TRUE(TCustomPopupForm::OpenPopupForms().empty());
  Pump();  // the closed popup frees itself
}

TEST_F(KvForm, ModalCallBackCanWaitAndCancelBeforeTheWindowShows) {
  int Polls = 0;
  int Shows = 0;
  Form->OnShow = [&](TObject*) { ++Shows; };
  TkvForm* SeenCurrent = nullptr;
  TkvForm* Outer = TCommonCustomForm::CreateNew<TkvForm>(nullptr);
  TkvForm::SetCurrentModalForm(Outer);
  Form->OnModalCallBack = [&](TkvForm* F, bool& Wait) {
    EXPECT_EQ(F, Form.get());
    SeenCurrent = TkvForm::CurrentModalForm();
    if (++Polls < 3) return;  // keep waiting
    F->SetModalResult(mrAbort);
    Wait = false;
  };
  EXPECT_EQ(Form->ShowModal(), mrAbort);
  EXPECT_EQ(Polls, 3);
  EXPECT_EQ(Shows, 0) << "the window never showed";
  EXPECT_FALSE(Platform.Windows->HasWindow(Form.get()) && Platform.Windows->Window(Form.get()).ShowCount > 0);
  EXPECT_EQ(SeenCurrent, Form.get());
  EXPECT_EQ(TkvForm::CurrentModalForm(), Outer);

  // A run that raises restores the current modal form too.
  Form->SetModalResult(mrNone);
  Form->OnModalCallBack = [](TkvForm*, bool&) { throw std::runtime_error("not ready"); };
  EXPECT_THROW(Form->ShowModal(), std::runtime_error);
  EXPECT_EQ(TkvForm::CurrentModalForm(), Outer);
  TkvForm::SetCurrentModalForm(nullptr);
  delete Outer;

  // Without a callback, InModalCallBack answers no wait; not for a plain form either.
  Form->OnModalCallBack = nullptr;
  EXPECT_FALSE(TkvForm::InModalCallBack(Form.get()));
  std::unique_ptr<TForm> Plain(TCommonCustomForm::CreateNew<TForm>(nullptr));
  EXPECT_FALSE(TkvForm::InModalCallBack(Plain.get()));
}

TEST_F(KvForm, EscapeAndEnterEndInTheForm) {
  std::vector<uint16_t> SeenByForm;
  Form->OnKeyDown = [&](TObject*, uint16_t& Key, char16_t&, TShiftState) { SeenByForm.push_back(Key); };
  Form->Show();
  for (uint16_t K : {vkEscape, vkReturn, uint16_t(0x41)}) {
    uint16_t Key = K;
    char16_t Ch = 0;
    Form->KeyDown(Key, Ch, {});
    EXPECT_EQ(Key, K == 0x41 ? 0x41 : 0) << K;
  }
  EXPECT_EQ(SeenByForm, (std::vector<uint16_t>{vkEscape, vkReturn, uint16_t(0x41)})) << "the form's handling sees them";
}

TEST_F(KvForm, ResizeDragAndCloseAreBroadcast) {
  TCount<TkvAfterFormCloseMessage> Closed(Form.get());
  int Begin = 0, End = 0;
  TObject* Sender = nullptr;
  TMessageManager& M = TMessageManager::DefaultManager();
  int32_t B = M.SubscribeToMessage<TkvMessageSizeBegin>([&](TObject* S, TMessageBase* Msg) {
    if (static_cast<TkvMessageSizeBegin*>(Msg)->Form() == Form.get()) ++Begin, Sender = S;
  });
  int32_t E = M.SubscribeToMessage<TkvMessageSizeEnd>([&](TObject*, TMessageBase* Msg) {
    if (static_cast<TkvMessageSizeEnd*>(Msg)->Form() == Form.get()) ++End;
  });
  Form->Show();
  EXPECT_FALSE(Form->WantProportionalSizing());
  Form->StartWindowResize();
  EXPECT_EQ(Begin, 1);
  EXPECT_EQ(Sender, Form.get());
  EXPECT_TRUE(Form->WantProportionalSizing());
  Form->MouseUp(mbLeft, {}, 5, 5);
  EXPECT_EQ(End, 1);
  EXPECT_FALSE(Form->WantProportionalSizing());
  Form->MouseUp(mbLeft, {}, 5, 5);
  EXPECT_EQ(End, 1) << "one end per drag";
  Form->Close();
  EXPECT_EQ(Closed.Count, 1);
  M.Unsubscribe<TkvMessageSizeBegin>(B);
  M.Unsubscribe<TkvMessageSizeEnd>(E);
}

// A control that takes drags by overriding DragOver.
class TDropControl : public TControl {
 public:
  using TControl::TControl;
  bool HandlesDragOver() const override { return true; }
};

TControl* Add(TFmxObject* Parent, TControl* C, const TRectF& R) {
  C->SetBoundsRect(R);
  C->SetParent(Parent);
  return C;
}

TEST_F(KvForm, FindTargetPassesOverControlsThatTakeNoDrags) {
  Form->Show();
  TControl* Panel = Add(Form.get(), new TControl(nullptr), TRectF(0, 0, 300, 200));  // no drag-over
  TControl* Drop = Add(Panel, new TControl(nullptr), TRectF(10, 10, 210, 110));
  Drop->OnDragOver = [](TObject*, const TDragObject&, const TPointF&, TDragOperation&) {};
  TControl* Label = Add(Drop, new TControl(nullptr), TRectF(5, 5, 105, 25));  // on the drop control
  TControl* Own = Add(Panel, new TDropControl(nullptr), TRectF(220, 10, 280, 60));
  TControl* Clip = Add(Panel, new TControl(nullptr), TRectF(220, 100, 260, 140));
  Clip->SetClipChildren(true);
  TControl* Outside = Add(Clip, new TDropControl(nullptr), TRectF(-100, 0, -60, 40));  // sticks out left
  (void)Outside;
  TDragObject Data;
  auto At = [&](float X, float Y) -> TFmxObject* {
    IControl* C = Form->FindTarget(Form->ClientToScreen(TPointF(X, Y)), Data);
    return C ? C->GetObject() : nullptr;
  };
  (void)Label;
  EXPECT_EQ(At(20, 20), Drop) << "the label is passed over";
  EXPECT_EQ(At(100, 100), Drop);
  EXPECT_EQ(At(250, 30), Own) << "a class that overrides DragOver";
  EXPECT_EQ(At(5, 150), nullptr) << "the panel takes no drags";
  EXPECT_EQ(At(140, 120), nullptr) << "clipped away";
  Drop->SetEnabled(false);
  EXPECT_EQ(At(20, 20), nullptr);
  Drop->SetEnabled(true);
  Drop->SetHitTest(false);
  EXPECT_EQ(At(20, 20), nullptr);
}

TEST_F(KvForm, ASavedPlacementIsAppliedWhenShownMaximised) {
  Form->SetWindowPlacementRect(TRect(50, 60, 850, 660));
  Form->SetWindowState(wsMaximized);
  Form->Show();
  TFakeWindowService::TWindow& W = Platform.Windows->Window(Form.get());
  EXPECT_EQ(W.Normal, TRectF(50, 60, 850, 660));
  EXPECT_EQ(W.State, wsMaximized);
  EXPECT_TRUE(Form->WindowPlacementRect().IsEmpty());
}

TEST_F(KvForm, CheckFitInMonitorWorkAreaMovesOnlyWhatReallyLiesOutside) {
  Form->Show();
  const TRectF Work = Screen()->DisplayFromForm(Form.get()).WorkArea;
  const TWindowBorder M = Platform.Windows->FrameMargins;
  struct Case {
    const char* Name;
    TRectF Bounds, Expected;
  } Cases[] = {
      {"inside", TRectF(100, 100, 500, 400), TRectF(100, 100, 500, 400)},
      {"out by less than the frame",
       TRectF(Work.Right - 400 + M.Right - 1, 100, Work.Right + M.Right - 1, Work.Bottom + M.Bottom - 1),
       TRectF(Work.Right - 400 + M.Right - 1, 100, Work.Right + M.Right - 1, Work.Bottom + M.Bottom - 1)},
      {"out right and below", TRectF(Work.Right - 100, Work.Bottom - 50, Work.Right + 300, Work.Bottom + 250),
       TRectF(Work.Right + M.Right - 400, Work.Bottom + M.Bottom - 300, Work.Right + M.Right, Work.Bottom + M.Bottom)},
      {"larger than the work area", TRectF(-50, -50, Work.Right + 500, Work.Bottom + 500),
       TRectF(Work.Left - M.Left, Work.Top, Work.Left - M.Left + Work.Width(), Work.Top + Work.Height())},
  };
  for (const Case& C : Cases) {
    Form->SetBoundsF(C.Bounds);
    Form->CheckFitInMonitorWorkArea();
    EXPECT_EQ(Form->BoundsF(), C.Expected) << C.Name;
  }
}

TEST_F(KvForm, SafeSetFocusFocusesLaterAndForgetsAFreedControl) {
  Form->Show();
  TControl* A = Add(Form.get(), new TControl(nullptr), TRectF(0, 0, 50, 20));
  TControl* B = Add(Form.get(), new TControl(nullptr), TRectF(0, 30, 50, 50));
  A->SetCanFocus(true);
  B->SetCanFocus(true);
  SafeSetFocusControl(A);  // goes through the form
  EXPECT_FALSE(A->IsFocused());
  Pump();
  EXPECT_TRUE(A->IsFocused());
  Form->SafeSetFocus(B);
  delete B;
  Pump();
  EXPECT_TRUE(A->IsFocused());
}

TEST_F(KvForm, MouseLeaveWaitsWhileAControlHoldsTheCapture) {
  Form->Show();
  TControl* C = Add(Form.get(), new TControl(nullptr), TRectF(0, 0, 100, 100));
  int Leaves = 0;
  C->OnMouseLeave = [&](TObject*) { ++Leaves; };
  Form->MouseMove({}, 10, 10);
  ASSERT_TRUE(C->IsMouseOver());
  C->Capture();
  Form->MouseLeave();
  EXPECT_EQ(Leaves, 0);
  C->ReleaseCapture();
  Form->MouseLeave();
  EXPECT_EQ(Leaves, 1);
}

}  // namespace
