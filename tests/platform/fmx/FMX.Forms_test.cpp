/*
 * Runs forms, the application object, the screen and the event filters against a fake platform,
 * whose windows, displays and mouse are plain records a test can set and read. Each test gets its
 * own fake platform, while the streamed classes and their resources are registered once for the
 * suite. Releases and queued failures travel through the queue that CheckSynchronize empties, so a
 * test has to pump it before it looks at their effect. Painting goes to the form's buffer bitmap,
 * whose pixels are then compared. Handlers subscribed to the global message manager capture locals
 * and are unsubscribed before those go.
 */
#include "FMX.Forms.h"

#include <memory>
#include <string>
#include <vector>

#include "FMX.Layouts.h"
#include "FMX.Objects.h"
#include "FMX.Platform.Fakes.h"
#include "System.Thread.h"
#include "TestPixels.h"

#include <gtest/gtest.h>

namespace {

// Logs the hooks it runs through.
class TFormsLogForm : public TForm {
 public:
  using TForm::TForm;
  // Borrowed from the test, which has to keep the vector alive as long as the form can show or
  // paint. Null logs nothing.
  std::vector<std::string>* Log = nullptr;
  using TForm::MousePos;

 protected:
  void DoShow() override {
    // Logged before the base method runs, so the entry tells the state in which the hook was
    // entered.
    if (Log) Log->push_back(FormState().Contains(TFmxFormState::Showing) ? "DoShow(showing)" : "DoShow");
    TForm::DoShow();
  }
  void PrepareForPaint() override {
    if (Log) Log->push_back("PrepareForPaint");
  }
};

// A control that takes text: it logs the composition and keeps what was committed.
class TTextControl : public TLayout, public ITextInput {
 public:
  // Focusable from the start, because input-method text goes to the focused control only.
  explicit TTextControl(TComponent* AOwner) : TLayout(AOwner), Service(this) { SetCanFocus(true); }
  TTextService* GetTextService() override { return &Service; }
  void IMEStateUpdated() override {
    // Writes the composition and its cursor as one string, such as "nih|3". The cursor becomes a
    // single character counted up from '0', so it reads as a digit only up to 9.
    Log.push_back(Service.MarkedText() + u"|" + String(1, char16_t(u'0' + Service.MarkedTextCursor())));
  }
  // Appends, so that two commits in a row leave both texts in order.
  void CommitText(const String& AText) override { Text += AText; }
  TRectF GetSelectionRect() override { return TRectF(0, 0, 1, 10); }
  TTextService Service;
  std::vector<String> Log;
  String Text;
};

// Has a stream of its own and is the ancestor whose stream a derived form reads as well.
class TFormsBaseForm : public TForm {
 public:
  using TForm::TForm;
};
// Its stream changes and adds to the base form's, which makes the reading over ancestors visible.
class TFormsDerivedForm : public TFormsBaseForm {
 public:
  using TFormsBaseForm::TFormsBaseForm;
};
// Placed inline in the derived form; its content comes from the stream registered under its own
// class name.
class TFormsTestFrame : public TFrame {
 public:
  using TFrame::TFrame;
};

// GoogleTest builds a new fixture for each test, so the fake windows, displays and filters of one
// test don't reach the next.
class Forms : public ::testing::Test {
 protected:
  // Runs once before the first test. The streams below refer to classes by name, so those are
  // registered by name, and each resource is stored under the name of the class that reads it.
  static void SetUpTestSuite() {
    RegisterFmxFormsClasses();
    RegisterFmxLayoutsClasses();
    RegisterClass<TFormsLogForm>(u"TFormsLogForm");
    RegisterClass<TFormsBaseForm>(u"TFormsBaseForm");
    RegisterClass<TFormsDerivedForm>(u"TFormsDerivedForm");
    RegisterClass<TFormsTestFrame>(u"TFormsTestFrame");
    // Header has no width in the stream: its 400 comes from aligning it to the top of a form that
    // wide.
    RegisterComponentResource(u"TFormsBaseForm",
                              "object BaseForm: TFormsBaseForm\n"
                              "  Caption = 'Base'\n"
                              "  Width = 400\n"
                              "  Height = 300\n"
                              "  object Header: TLayout\n"
                              "    Align = Top\n"
                              "    Height = 30\n"
                              "  end\n"
                              "end\n");
    // Names only what differs: Header keeps its Top alignment and goes from 30 to 40, and the form
    // keeps its 400 × 300. The frame then gets the 260 below the header.
    RegisterComponentResource(u"TFormsDerivedForm",
                              "inherited BaseForm: TFormsDerivedForm\n"
                              "  Caption = 'Derived'\n"
                              "  inherited Header: TLayout\n"
                              "    Height = 40\n"
                              "  end\n"
                              "  inline Frame1: TFormsTestFrame\n"
                              "    Align = Client\n"
                              "  end\n"
                              "end\n");
    // Inner has no height in the stream; the Left alignment has to give it the height of the
    // frame.
    RegisterComponentResource(u"TFormsTestFrame",
                              "object TestFrame: TFormsTestFrame\n"
                              "  object Inner: TLayout\n"
                              "    Align = Left\n"
                              "    Width = 25\n"
                              "  end\n"
                              "end\n");
  }
  void TearDown() override {
    // Queued releases of this test run before its services go.
    while (CheckSynchronize(0)) {
    }
  }
  // Members are destroyed after TearDown, so the calls pumped there still find these services.
  TFakePlatform Platform;
};

// The second Show adds a DoShow entry but no before-shown message, which belongs to the first
// show. The test asks for no paint after it, so the log doesn't tell whether PrepareForPaint would
// run again.
TEST_F(Forms, FirstShowSendsBeforeShownWhileShowingThenDoShowThenPrepareForPaintBeforeTheFirstPaint) {
  std::vector<std::string> Log;
  std::unique_ptr<TFormsLogForm> Form(TCommonCustomForm::CreateNew<TFormsLogForm>(nullptr));
  Form->Log = &Log;
  // The message manager is shared by the whole program, and the handler pushes into a local
  // vector, so the subscription has to end before the vector does.
  const int32_t Id =
      TMessageManager::DefaultManager().SubscribeToMessage<TFormBeforeShownMessage>([&](TObject*, TMessageBase* M) {
        auto* B = static_cast<TFormBeforeShownMessage*>(M);
        Log.push_back(B->Value()->FormState().Contains(TFmxFormState::Showing) ? "BeforeShown(showing)"
                                                                               : "BeforeShown");
      });
  Form->Show();
  Form->PaintUpdateRects();
  Form->Hide();
  Form->Show();
  TMessageManager::DefaultManager().Unsubscribe<TFormBeforeShownMessage>(Id);
  EXPECT_EQ(
      Log, (std::vector<std::string>{"BeforeShown(showing)", "DoShow(showing)", "PrepareForPaint", "DoShow(showing)"}));
  // Showing marks the call in progress and is gone once Show has returned.
  EXPECT_FALSE(Form->FormState().Contains(TFmxFormState::Showing));
  EXPECT_TRUE(Platform.Windows->IsWindowVisible(Form.get()));
  EXPECT_EQ(Platform.Windows->Window(Form.get()).ShowCount, 2);
}

TEST_F(Forms, PaintsItsFillAndControlsInTheUpdateRectanglesOnTheBitmapCanvas) {
  std::unique_ptr<TForm> Form(TCommonCustomForm::CreateNew<TForm>(nullptr));
  // The fake frame takes 8 px of the width and 28 of the height: 108 - 8 = 100 and 128 - 28 = 100.
  Form->SetBoundsF(0, 0, 108, 128);  // a client area of 100 × 100
  Form->Fill()->SetKind(TBrushKind::Solid);
  Form->Fill()->SetColor(0xFFFF0000);
  auto* R = new TRectangle(Form.get());
  R->SetBounds(10, 10, 20, 20);
  R->Fill()->SetColor(0xFF0000FF);
  // Without a stroke only the fill colours the rectangle.
  R->Stroke()->SetKind(TBrushKind::None);
  R->SetParent(Form.get());
  Form->Show();
  Form->PaintUpdateRects();
  // Held over the second paint below: the form goes on painting into the same bitmap, which is
  // what lets an old mark survive.
  TBitmap& B = *Form->Buffer();
  ASSERT_EQ(B.Width(), 100);
  EXPECT_EQ(lmrtest::PixelAt(B, 5, 5), 0xFFFF0000u);
  EXPECT_EQ(lmrtest::PixelAt(B, 15, 15), 0xFF0000FFu);
  EXPECT_EQ(Form->GetUpdateRectsCount(), 0);
  // Moving the rectangle repaints where it was and where it is, nothing else: a mark
  // drawn in a corner survives.
  TCanvas* C = B.Canvas();
  // Draws on the buffer past the form, so no update rectangle is added for the mark. Its corner
  // lies outside both places of the rectangle, 10 to 30 and 60 to 80.
  ASSERT_TRUE(C->BeginScene());
  C->ClearRect(TRectF(90, 90, 100, 100), 0xFF00FF00);
  C->EndScene();
  R->SetBounds(60, 60, 20, 20);
  Form->PaintUpdateRects();
  EXPECT_EQ(lmrtest::PixelAt(B, 65, 65), 0xFF0000FFu);
  EXPECT_EQ(lmrtest::PixelAt(B, 15, 15), 0xFFFF0000u);
  EXPECT_EQ(lmrtest::PixelAt(B, 95, 95), 0xFF00FF00u);
}

// A control that changes many times between two paints (a row counting down) leaves one
// rectangle to paint, not a copy per change; a larger rectangle takes in the ones it holds,
// and the paint still covers every change.
TEST_F(Forms, RepeatedAndHeldUpdateRectanglesAreKeptOnce) {
  std::unique_ptr<TForm> Form(TCommonCustomForm::CreateNew<TForm>(nullptr));
  Form->SetBoundsF(0, 0, 108, 128);  // a client area of 100 × 100
  Form->Fill()->SetKind(TBrushKind::Solid);
  Form->Fill()->SetColor(0xFFFF0000);
  auto* R = new TRectangle(Form.get());
  R->SetBounds(10, 10, 20, 20);
  R->Stroke()->SetKind(TBrushKind::None);
  R->SetParent(Form.get());
  Form->Show();
  // Clears what showing the form asked for, so the counts below start at none.
  Form->PaintUpdateRects();
  ASSERT_EQ(Form->GetUpdateRectsCount(), 0);
  for (int I = 0; I < 500; ++I) R->Fill()->SetColor(I % 2 ? 0xFF00FF00 : 0xFF0000FF);
  EXPECT_EQ(Form->GetUpdateRectsCount(), 1);
  Form->AddUpdateRect(TRectF(12, 12, 20, 20));
  EXPECT_EQ(Form->GetUpdateRectsCount(), 1) << "held by the row's rectangle";
  // Lies apart from the first rectangle, so it can't be merged into it; the next one holds both.
  Form->AddUpdateRect(TRectF(50, 50, 60, 60));
  Form->AddUpdateRect(TRectF(0, 0, 70, 70));
  ASSERT_EQ(Form->GetUpdateRectsCount(), 1) << "the larger rectangle takes in both";
  EXPECT_EQ(Form->GetUpdateRect(0), TRectF(0, 0, 70, 70));
  Form->PaintUpdateRects();
  EXPECT_EQ(lmrtest::PixelAt(*Form->Buffer(), 15, 15), 0xFF00FF00u);
  EXPECT_EQ(Form->GetUpdateRectsCount(), 0);
}

// A rectangle that invalidates itself when it is prepared for a paint (as styling does)
// and, when told, while it is painted.
class TInvalidatingRectangle : public TRectangle {
 public:
  using TRectangle::TRectangle;
  // Off by default: while it is on, painting this control leaves a new update rectangle behind.
  bool InPaint = false;

 protected:
  // Asks for a repaint at each preparation, with no condition that would end it, so a form that
  // kept such requests would go on repainting.
  void PrepareForPaint() override {
    TRectangle::PrepareForPaint();
    Repaint();
  }
  void Paint() override {
    TRectangle::Paint();
    if (InPaint) Repaint();
  }
};

// What preparing the controls for a paint invalidates inside the rectangles painted is
// painted by that paint: neither kept nor sent to the window. Outside them, or while the
// controls are painted, it is asked for again as before.
TEST_F(Forms, WhatPreparingForAPaintInvalidatesInsideItIsNotAskedForAgain) {
  std::unique_ptr<TForm> Form(TCommonCustomForm::CreateNew<TForm>(nullptr));
  Form->SetBoundsF(0, 0, 108, 128);  // a client area of 100 × 100
  auto* R = new TInvalidatingRectangle(Form.get());
  R->SetBounds(10, 10, 20, 20);
  R->SetParent(Form.get());
  Form->Show();
  // A reference into the fake window's record, so clearing it resets what the window itself has
  // noted.
  std::vector<TRectF>& Invalidated = Platform.Windows->Window(Form.get()).Invalidated;
  struct TCase {
    const char* Name;
    TRectF Painted;
    bool InPaint;
    int Kept;  // update rectangles left, and as many sent to the window
  };
  // The control covers (10, 10)-(30, 30). The third row paints from x = 20 on, which leaves its
  // left half unpainted, so the request has to be kept. In the fourth row the request that counts
  // comes from Paint, made after the base class has already drawn.
  const TCase Cases[] = {
      {"whole client area", TRectF(0, 0, 100, 100), false, 0},
      {"a part holding the rectangle", TRectF(5, 5, 40, 40), false, 0},
      {"a part cutting through it", TRectF(20, 0, 100, 100), false, 1},
      {"invalidated while painted", TRectF(0, 0, 100, 100), true, 1},
  };
  for (const TCase& C : Cases) {
    // Paints what the case before left over. This comes before the list is cleared, so that only
    // requests made by PaintRects are counted.
    Form->PaintUpdateRects();
    R->InPaint = C.InPaint;
    Invalidated.clear();
    Form->PaintRects({C.Painted});
    EXPECT_EQ(Form->GetUpdateRectsCount(), C.Kept) << C.Name;
    EXPECT_EQ(int(Invalidated.size()), C.Kept) << C.Name;
    // Otherwise the catching-up paint of a following case would leave a rectangle itself.
    R->InPaint = false;
  }
}

TEST_F(Forms, CloseActionsHideMinimiseKeepOrReleaseAfterTheCloseEventReturned) {
  struct TCase {
    TCloseAction Action;
    bool CanClose;
    bool Visible;
    TWindowState State;
    bool Freed;
  };
  // In the last row the query refuses, so caFree is not carried out: the form stays visible and
  // alive.
  const TCase Cases[] = {
      {caHide, true, false, wsNormal, false},       {caNone, true, true, wsNormal, false},
      {caMinimize, true, true, wsMinimized, false}, {caFree, true, false, wsNormal, true},
      {caFree, false, true, wsNormal, false},
  };
  for (const TCase& C : Cases) {
    // Action times ten plus the answer tells the two caFree rows apart when a check fails.
    SCOPED_TRACE(int(C.Action) * 10 + int(C.CanClose));
    // A raw pointer, since a released form frees itself; the other rows delete it at the end of
    // the loop body.
    auto* Form = TCommonCustomForm::CreateNew<TForm>(nullptr);
    bool Freed = false, FreedInsideClose = false;
    Form->OnDestroy = [&](TObject*) { Freed = true; };
    Form->OnCloseQuery = [&](TObject*, bool& CanClose) { CanClose = C.CanClose; };
    // Pumps the queue from within the event, the earliest moment at which a free queued too soon
    // could run.
    Form->OnClose = [&](TObject*, TCloseAction& A) {
      A = C.Action;
      CheckSynchronize(0);  // a queued free must not run inside the close event
      FreedInsideClose = Freed;
    };
    Form->Show();
    Form->Close();
    EXPECT_FALSE(FreedInsideClose);
    // The free is still waiting in the queue when Close returns, so a caller can finish its work
    // with the form.
    EXPECT_FALSE(Freed);
    // The row that frees the form skips these checks, so its Visible and State entries are not
    // compared.
    if (!C.Freed) {
      EXPECT_EQ(Form->Visible(), C.Visible);
      EXPECT_EQ(Form->WindowState(), C.State);
    }
    while (CheckSynchronize(0)) {
    }
    EXPECT_EQ(Freed, C.Freed);
    // OnDestroy writes to Freed, so the form has to go while the variables of this loop body still
    // exist.
    if (!Freed) delete Form;
  }
}

TEST_F(Forms, ReleaseOfAFormFreedBeforeTheQueuedCallRunsDoesNothing) {
  auto Owner = std::make_unique<TComponent>(nullptr);
  // Owned by Owner and freed with it, so the pointer is not used again after the reset below.
  auto* Form = TCommonCustomForm::CreateNew<TForm>(Owner.get());
  // Marks the form at once but only queues the free, which is still waiting when the owner takes
  // the form down.
  Form->Release();
  EXPECT_TRUE(Form->FormState().Contains(TFmxFormState::Released));
  Owner.reset();  // frees the form
  EXPECT_NO_THROW(CheckSynchronize(0));
}

TEST_F(Forms, ClosingTheMainFormTerminatesTheApplication) {
  std::unique_ptr<TForm> Form(TCommonCustomForm::CreateNew<TForm>(nullptr));
  Application()->SetMainForm(Form.get());
  Form->Show();
  // Hides the main form without freeing it: the unique_ptr still owns it, and its reset below is
  // what clears the MainForm slot.
  Form->Close();
  EXPECT_TRUE(Application()->Terminated());
  EXPECT_FALSE(Form->Visible());
  Form.reset();
  EXPECT_EQ(Application()->MainForm(), nullptr);
}

TEST_F(Forms, ApplicationRunsUntilTheMainFormClosesAndHandsQueuedFailuresToOnException) {
  TFormsBaseForm* Main = nullptr;
  // Sets Main, makes the application its owner and, as the first form created, takes it as the
  // main form.
  Application()->CreateForm(Main);
  ASSERT_NE(Main, nullptr);
  EXPECT_EQ(Application()->MainForm(), Main);
  EXPECT_EQ(Main->Owner(), Application());
  EXPECT_EQ(Main->Caption(), u"Base");  // CreateForm reads the form's stream
  std::vector<String> Failures;
  Application()->OnException = [&](TObject*, const std::exception& E) {
    // Only the library's Exception has a String message to keep; a plain standard exception would
    // leave no entry here.
    if (auto* X = dynamic_cast<const Exception*>(&E)) Failures.push_back(X->Message());
  };
  // ForceQueue puts the call in the queue even on the main thread, so it throws inside
  // HandleMessage and not here.
  TThread::ForceQueue(nullptr, [] { throw Exception(u"queued call failed"); });
  EXPECT_TRUE(Application()->HandleMessage());
  // Run doesn't return before the application is terminated, so what closes the main form has to
  // be in place first. The closure holds Main, which is why the timer is destroyed before the form
  // is deleted.
  TFmxHandle Timer = Platform.Timers->CreateTimer(100, [Main] { Main->Close(); });
  Application()->Run();
  Platform.Timers->DestroyTimer(Timer);
  EXPECT_TRUE(Application()->Terminated());
  EXPECT_EQ(Failures, std::vector<String>{u"queued call failed"});
  // The handler refers to the local Failures, so it is taken off before the test returns.
  Application()->OnException = nullptr;
  delete Main;
  EXPECT_EQ(Application()->MainForm(), nullptr);
}

TEST_F(Forms, CreateReadsTheStreamOverItsAncestorsAndInlineFramesReadTheirOwn) {
  std::unique_ptr<TFormsDerivedForm> Form(TCommonCustomForm::Create<TFormsDerivedForm>(nullptr));
  EXPECT_EQ(Form->Caption(), u"Derived");
  // Only the base stream gives a width, so 400 shows that it was read as well.
  EXPECT_EQ(Form->Width(), 400);
  auto* Header = dynamic_cast<TLayout*>(Form->FindComponent(u"Header"));
  ASSERT_NE(Header, nullptr);
  EXPECT_EQ(Header->Height(), 40);
  EXPECT_EQ(Header->Width(), 400);  // aligned in the client area
  auto* Frame = dynamic_cast<TFormsTestFrame*>(Form->FindComponent(u"Frame1"));
  ASSERT_NE(Frame, nullptr);
  EXPECT_EQ(Frame->Parent(), Form.get());
  // The frame fills what the 40 px header leaves of the 300: it starts at 40 and is 260 high. No
  // window border is taken off here.
  EXPECT_EQ(Frame->Position()->Y(), 40);
  EXPECT_EQ(Frame->Height(), 260);
  // Looked up in the frame and not in the form, as the frame is the root of the stream that
  // creates Inner.
  auto* Inner = dynamic_cast<TLayout*>(Frame->FindComponent(u"Inner"));
  ASSERT_NE(Inner, nullptr);
  EXPECT_EQ(Inner->Width(), 25);
  EXPECT_EQ(Inner->Height(), 260);

  // The base class reads only its own stream; CreateNew reads none.
  std::unique_ptr<TFormsBaseForm> Base(TCommonCustomForm::Create<TFormsBaseForm>(nullptr));
  EXPECT_EQ(Base->Caption(), u"Base");
  EXPECT_EQ(Base->FindComponent(u"Frame1"), nullptr);
  std::unique_ptr<TFormsBaseForm> Bare(TCommonCustomForm::CreateNew<TFormsBaseForm>(nullptr));
  EXPECT_EQ(Bare->FindComponent(u"Header"), nullptr);
  // Forms are found by name through the global lookup.
  EXPECT_EQ(FindGlobalComponent(u"BaseForm"), static_cast<TComponent*>(Form.get()));
}

TEST_F(Forms, BoundsKeepConstraintsAndTheClientAreaLiesInsideTheFrame) {
  std::unique_ptr<TForm> Form(TCommonCustomForm::CreateNew<TForm>(nullptr));
  Form->Constraints()->SetMinWidth(200);
  Form->Constraints()->SetMaxHeight(500);
  // The width of 100 is raised to the minimum of 200 and the height of 900 cut to the maximum of
  // 500, while the corner stays at (10, 20).
  Form->SetBoundsF(10, 20, 100, 900);
  EXPECT_EQ(Form->BoundsF(), TRectF(10, 20, 210, 520));
  Form->HandleNeeded();
  EXPECT_EQ(Platform.Windows->GetWindowRect(Form.get()), TRectF(10, 20, 210, 520));
  EXPECT_EQ(Form->ClientWidth(), 200 - 8);
  EXPECT_EQ(Form->ClientHeight(), 500 - 28);
  // Works back from the client area to the whole form: 300 + 8 = 308.
  Form->SetClientWidth(300);
  EXPECT_EQ(Form->Width(), 308);
  // The client area starts 4 px right of and 24 px below the corner: 10 + 4 + 1 = 15 and 20 + 24 +
  // 2 = 46.
  EXPECT_EQ(Form->ClientToScreen(TPointF(1, 2)), TPointF(15, 46));
  // Padding narrows what the controls align in.
  auto* L = new TLayout(Form.get());
  L->SetAlign(TAlignLayout::Client);
  L->SetParent(Form.get());
  Form->Padding()->SetLeft(10);
  EXPECT_EQ(L->Position()->X(), 10);
  EXPECT_EQ(L->Width(), 300 - 10);
  // Maximising takes the display's work area; normal brings the old bounds back.
  Platform.Displays->AddDisplay(TRectF(0, 0, 1600, 900), 1, 40);
  // The work area is 900 - 40 = 860 high, more than the maximum height of 500, so the constraint
  // doesn't hold back a maximised form.
  Form->SetWindowState(wsMaximized);
  EXPECT_EQ(Form->BoundsF(), TRectF(0, 0, 1600, 860));
  Form->SetWindowState(wsNormal);
  // The width brought back is the 308 that came from the client width, not the one first given.
  EXPECT_EQ(Form->BoundsF(), TRectF(10, 20, 318, 520));
}

TEST_F(Forms, PositionCentresOnTheScreenTheMainFormOrTheOwnerForm) {
  // Leaves a work area of 1600 × 800, and the screen case is centred in that: (1600 - 200) / 2 =
  // 700 and (800 - 100) / 2 = 350.
  Platform.Displays->AddDisplay(TRectF(0, 0, 1600, 900), 1, 100);
  std::unique_ptr<TForm> Main(TCommonCustomForm::CreateNew<TForm>(nullptr));
  Main->SetBoundsF(100, 100, 800, 600);
  Application()->SetMainForm(Main.get());
  struct TCase {
    TFormPosition Position;
    TComponent* Owner;
    TRectF Expected;
  };
  auto Owner = std::unique_ptr<TForm>(TCommonCustomForm::CreateNew<TForm>(nullptr));
  Owner->SetBoundsF(1000, 0, 400, 400);
  // Main's centre is (500, 400) and Owner's is (1200, 200); less half of 200 × 100 that gives
  // (400, 350) and (1100, 150). Without an owner form the last case falls back to the main form.
  const TCase Cases[] = {
      {TFormPosition::Designed, nullptr, TRectF(5, 5, 205, 105)},
      {TFormPosition::ScreenCenter, nullptr, TRectF(700, 350, 900, 450)},
      {TFormPosition::MainFormCenter, nullptr, TRectF(400, 350, 600, 450)},
      {TFormPosition::OwnerFormCenter, Owner.get(), TRectF(1100, 150, 1300, 250)},
      {TFormPosition::OwnerFormCenter, nullptr, TRectF(400, 350, 600, 450)},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(int(C.Position));
    auto* F = TCommonCustomForm::CreateNew<TForm>(C.Owner);
    F->SetPosition(C.Position);
    F->SetBoundsF(5, 5, 200, 100);
    F->Show();
    EXPECT_EQ(F->BoundsF(), C.Expected);
    // A form with an owner is freed by it at the end of the test.
    if (!C.Owner) delete F;
  }
  Application()->SetMainForm(nullptr);
}

TEST_F(Forms, FocusChangesAreAnnouncedAndFreedControlsLeaveEverySlot) {
  std::unique_ptr<TFormsLogForm> Form(TCommonCustomForm::CreateNew<TFormsLogForm>(nullptr));
  Form->SetBoundsF(0, 0, 400, 300);
  // HitTest lets the mouse find the control and CanFocus lets it take the focus; the test needs
  // both.
  auto MakeControl = [&](float X) {
    auto* C = new TLayout(Form.get());
    C->SetCanFocus(true);
    C->SetHitTest(true);
    C->SetBounds(X, 0, 100, 100);
    C->SetParent(Form.get());
    return C;
  };
  // A spans x from 0 to 100 and B from 200 to 300, so the mouse at 250 is over B.
  TLayout* A = MakeControl(0);
  TLayout* B = MakeControl(200);
  std::vector<std::pair<IControl*, IControl*>> Changes;
  const int32_t Id =
      TMessageManager::DefaultManager().SubscribeToMessage<TFormChangingFocusControl>([&](TObject*, TMessageBase* M) {
        auto* F = static_cast<TFormChangingFocusControl*>(M);
        // Sent before the change: the old control still has the focus.
        EXPECT_EQ(Form->Focused(), F->PreviousFocusedControl());
        Changes.emplace_back(F->PreviousFocusedControl(), F->NewFocusedControl());
      });
  // Set while hidden, the active control takes the focus when the form is shown.
  Form->SetActiveControl(B);
  EXPECT_EQ(Form->Focused(), nullptr);
  Form->Show();
  EXPECT_EQ(Form->Focused(), static_cast<IControl*>(B));
  A->SetFocus();
  EXPECT_EQ(Form->ActiveControl(), A);
  // Ended before the controls are deleted, so that only the two changes made on purpose are
  // counted.
  TMessageManager::DefaultManager().Unsubscribe<TFormChangingFocusControl>(Id);
  ASSERT_EQ(Changes.size(), 2u);
  EXPECT_EQ(Changes[0], std::make_pair(static_cast<IControl*>(nullptr), static_cast<IControl*>(B)));
  EXPECT_EQ(Changes[1], std::make_pair(static_cast<IControl*>(B), static_cast<IControl*>(A)));

  // A is focused; B is hovered and captured.
  Form->MouseMove({}, 250, 50);
  EXPECT_EQ(Form->MousePos(), TPointF(250, 50));
  EXPECT_EQ(Form->Hovered(), static_cast<IControl*>(B));
  // The capture reaches down to the window, so it has to be given back there too when the control
  // goes.
  B->Capture();
  EXPECT_TRUE(Platform.Windows->Window(Form.get()).Captured);
  // A holds the focus and the active slot, B the hovered and the captured one, so the two deletes
  // cover these four slots between them.
  delete A;
  EXPECT_EQ(Form->Focused(), nullptr);
  EXPECT_EQ(Form->ActiveControl(), nullptr);
  delete B;
  EXPECT_EQ(Form->Hovered(), nullptr);
  EXPECT_EQ(Form->Captured(), nullptr);
  EXPECT_FALSE(Platform.Windows->Window(Form.get()).Captured);
  // Input after the controls went reaches nothing.
  Form->MouseMove({}, 250, 50);
  uint16_t Key = 9;
  char16_t Ch = 0;
  Form->KeyDown(Key, Ch, {});
}

TEST_F(Forms, ScreenFallsBackToOneFullHdDisplayAndFindsDisplaysByPointAndRect) {
  EXPECT_EQ(Screen()->DisplayCount(), 1);
  EXPECT_EQ(Screen()->Displays(0).Bounds, TRectF(0, 0, 1920, 1080));
  EXPECT_EQ(Screen()->Displays(0).Scale, 1);
  Platform.Displays->AddDisplay(TRectF(0, 0, 0, 0), 1);  // a display of no size is none
  EXPECT_EQ(Screen()->DisplayCount(), 1);
  EXPECT_EQ(Screen()->Displays(0).Bounds, TRectF(0, 0, 1920, 1080));
  // Takes out the empty display too, so the indices below start at the full HD one.
  Platform.Displays->Displays.clear();
  Platform.Displays->AddDisplay(TRectF(0, 0, 1920, 1080), 1, 40);
  Platform.Displays->AddDisplay(TRectF(1920, 0, 3200, 1024), 1.5f);
  EXPECT_EQ(Screen()->DisplayCount(), 2);
  // The desktop is the union of both displays: as wide as the two together and as high as the
  // taller one. The work area is that of the first display alone, 1080 - 40 = 1040 high.
  EXPECT_EQ(Screen()->DesktopRect(), TRectF(0, 0, 3200, 1080));
  EXPECT_EQ(Screen()->WorkAreaRect(), TRectF(0, 0, 1920, 1040));
  struct TCase {
    TPointF P;
    int32_t Index;
  };
  // A left edge belongs to its display and a right edge doesn't, so x = 1920 is on the second.
  // Points on no display go to the nearest: (3000, 1060) lies 36 px below the second.
  for (const TCase& C :
       {TCase{{10, 10}, 0}, TCase{{1920, 10}, 1}, TCase{{3000, 1060}, 1}, TCase{{-50, 500}, 0}, TCase{{5000, 10}, 1}}) {
    EXPECT_EQ(Screen()->DisplayFromPoint(C.P).Index, C.Index) << C.P.X << "," << C.P.Y;
  }
  // Of the 400 px width, 120 lie on the first display and 280 on the second; in the next check it
  // is 220 against 80.
  EXPECT_EQ(Screen()->DisplayFromRect(TRectF(1800, 0, 2200, 100)).Index, 1);  // more on the second
  EXPECT_EQ(Screen()->DisplayFromRect(TRectF(1700, 0, 2000, 100)).Index, 0);
  Platform.Mouse->MousePos = TPointF(7, 8);
  EXPECT_EQ(Screen()->MousePos(), TPointF(7, 8));
}

TEST_F(Forms, ActivationFollowsTheWindowAndPaintSuppressionNests) {
  std::unique_ptr<TForm> A(TCommonCustomForm::CreateNew<TForm>(nullptr));
  std::unique_ptr<TForm> B(TCommonCustomForm::CreateNew<TForm>(nullptr));
  std::vector<std::string> Log;
  A->OnActivate = [&](TObject*) { Log.push_back("A+"); };
  A->OnDeactivate = [&](TObject*) { Log.push_back("A-"); };
  A->Show();
  B->Show();
  A->Activate();
  EXPECT_EQ(Screen()->ActiveForm(), A.get());
  A->Deactivate();
  B->Activate();
  EXPECT_EQ(Screen()->ActiveForm(), B.get());
  // Freeing the active form has to empty the slot, or Screen would keep a pointer to a form that
  // has gone.
  B.reset();
  EXPECT_EQ(Screen()->ActiveForm(), nullptr);
  EXPECT_EQ(Log, (std::vector<std::string>{"A+", "A-"}));

  auto& W = Platform.Windows->Window(A.get());
  W.Invalidated.clear();
  // Suppression is counted, so two begins need two ends. The inner end repaints nothing; the outer
  // one asks for a single full repaint in place of the Invalidate held back meanwhile.
  Platform.Windows->BeginPaintSuppression(A.get());
  Platform.Windows->BeginPaintSuppression(A.get());
  A->Invalidate();
  Platform.Windows->EndPaintSuppression(A.get());
  EXPECT_EQ(W.FullRepaints, 0);
  Platform.Windows->EndPaintSuppression(A.get());
  EXPECT_TRUE(W.Invalidated.empty());
  EXPECT_EQ(W.FullRepaints, 1);
}

TEST_F(Forms, InputMethodTextGoesToTheFocusedTextControl) {
  std::unique_ptr<TForm> Form(TCommonCustomForm::CreateNew<TForm>(nullptr));
  auto* Plain = new TLayout(Form.get());
  Plain->SetCanFocus(true);
  Plain->SetParent(Form.get());
  auto* Edit = new TTextControl(Form.get());
  Edit->SetParent(Form.get());
  Form->Show();
  EXPECT_FALSE(Form->TextInputCommit(u"x"));  // nothing focused
  Plain->SetFocus();
  EXPECT_FALSE(Form->TextInputPreedit(u"x", 1));  // focused, but takes no text
  Edit->SetFocus();
  // A change of the composition logs its text and cursor. The repeat logs nothing, and the cursor
  // of 9 is brought back to 3, the length of "nih".
  EXPECT_TRUE(Form->TextInputPreedit(u"ni", 2));
  EXPECT_TRUE(Form->TextInputPreedit(u"ni", 2));   // unchanged: not told again
  EXPECT_TRUE(Form->TextInputPreedit(u"nih", 9));  // the cursor stays within the text
  // Ends the composition, logged as "|0", and appends the text. The commit after it finds no
  // composition, so it adds text without a further log entry.
  EXPECT_TRUE(Form->TextInputCommit(u"\u4F60"));
  EXPECT_TRUE(Form->TextInputCommit(u"!"));  // a commit without a composition
  EXPECT_EQ(Edit->Log, (std::vector<String>{u"ni|2", u"nih|3", u"|0"}));
  EXPECT_EQ(Edit->Text, u"\u4F60!");
  EXPECT_FALSE(Edit->Service.HasMarkedText());
}

TEST_F(Forms, EventFiltersRunInOrderUntilOneHandlesTheEvent) {
  TEventFilterList& L = Platform.EventFilter->Filters;
  std::vector<int> Seen;
  // Declared ahead because the first filter refers to it, though its value is known only once the
  // second filter is added.
  int32_t Second = 0;
  L.Add([&](THostEvent& E) {
    Seen.push_back(1);
    if (E.Key == 1) L.Remove(Second);  // removed while the event passes: not called
  });
  Second = L.Add([&](THostEvent&) { Seen.push_back(2); });
  L.Add([&](THostEvent& E) {
    Seen.push_back(3);
    // Only key 27 is handled, which ends the dispatch before the fourth filter.
    E.Handled = E.Key == 27;
  });
  L.Add([&](THostEvent&) { Seen.push_back(4); });
  THostEvent Escape;
  Escape.Kind = THostEventKind::KeyDown;
  Escape.Key = 27;
  EXPECT_TRUE(L.Dispatch(Escape));
  EXPECT_EQ(Seen, (std::vector<int>{1, 2, 3}));
  Seen.clear();
  THostEvent Other;
  Other.Key = 1;
  // No filter handles key 1, so Dispatch returns false after the last one. Removing the second
  // filter during the pass must not make the loop skip the third.
  EXPECT_FALSE(L.Dispatch(Other));
  EXPECT_EQ(Seen, (std::vector<int>{1, 3, 4}));
}

}  // namespace
