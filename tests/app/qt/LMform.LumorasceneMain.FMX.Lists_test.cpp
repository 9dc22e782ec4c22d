// The main window's schedule list, slide lists and contiguous strip under the Qt host, on a
// fresh root with real databases and the profile's output windows: keys typed into the shown
// window, the live list's go-live rules, the strip, the slide-navigation keys, and the
// schedule's close question and caption.
#include "LMform.LumorasceneMain.FMX.h"

#include <gtest/gtest.h>

#include <QTest>
#include <memory>
#include <optional>
#include <vector>

#include "FMX.StdCtrls.h"
#include "FMX.TabControl.h"
#include "GoLiveFixture.h"
#include "KV.MessageDlg.h"
#include "KVctrl.BaseSelector.FMX.h"
#include "LM.HotKeys.h"
#include "LM.Options.h"
#include "LMctrl.OutlineEdit.FMX.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMctrl.SlideSelector.FMX.h"
#include "LMctrl.SongSelector.FMX.h"
#include "LMframe.ContiguousSelector.FMX.h"
#include "LMframe.OutlineView.FMX.h"
#include "System.Actions.h"
#include "TestRoot.h"

namespace {

using lmrtest::RunUntil;
using TNav = TFormLumorasceneMain::TSlideNavigation;

// A message dialog giving one answer, recording the questions.
class TAnsweringDlg : public TInterfacedObject, public IkvMessageDlg {
 public:
  static inline int32_t Answer = mrCancel;
  static inline std::vector<String> Messages;
  int32_t kvMessageDlgEx(const String&, const String& Msg, uint8_t, const TkvMsgDlgButtonArray&,
                         const TkvMsgDlgButtonArray&, int32_t, int32_t) override {
    Messages.push_back(Msg);
    return Answer;
  }
};

// The outline editor of the preview outline view: records the keys it is given.
class TRecordingOutlineEdit : public TkvOutlineEditEmpty {
 public:
  using TkvOutlineEditEmpty::TkvOutlineEditEmpty;
  static inline std::vector<std::pair<uint16_t, bool>> Keys;  // key, shift state empty
  void KeyDown(uint16_t& Key, char16_t&, TShiftState Shift) override { Keys.emplace_back(Key, Shift.Empty()); }
};

// The stored layout; the strip is wanted in the stacked layout.
void SetMode(TkvInterfaceMode Mode) {
  TkvPropertySet* U = TlmOptionsBase::ChildOf(*GetOptions()->UserSettings(), u"User_Settings");
  U->SetPropertyValue(u"InterfaceMode", dtInt, int32_t(Mode));
  U->SetPropertyValue(u"ContiguousScheduleEnabled", dtBoolean, Mode == imStacked);
}

// The shown window in an interface mode, with songs of the library in a new schedule.
class MainWindowLists : public lmrtest::GoLiveTest {
 protected:
  explicit MainWindowLists(TkvInterfaceMode Mode = imSideBySide) : FMode(Mode) {}
  void SetUp() override {
    SetMode(FMode);
    TRecordingOutlineEdit::Keys.clear();
    TkvOutlineEdit::RegisterDefaultCreateMethod([](TComponent* AOwner) { return new TRecordingOutlineEdit(AOwner); });
    lmrtest::GoLiveTest::SetUp();
    W = Shown(Form);
    // The slide lists show their thumbnails (their stored view may be the outline page).
    Form->ApplySlideListView(true, Form->TabControl_PreviewSelector, Form->SlideSelector_Prev,
                             Form->ToolButton_PrevSelectorViewSizer, Form->Frame_PrevOutlineView, false);
    Form->ApplySlideListView(false, Form->TabControl_LiveSelector, Form->SlideSelector_Live,
                             Form->ToolButton_LiveSelectorViewSizer, Form->Frame_LiveOutlineView, false);
    TAnsweringDlg::Messages.clear();
    TAnsweringDlg::Answer = mrCancel;
    TkvMessageDlg::RegisterDefaultCreateMethod([] { return Ref<IkvMessageDlg>(new TAnsweringDlg()); });
    Form->Frame_ResourcePreview->WantPresentationWin();
  }
  void TearDown() override {
    // The schedule closes without a question when the window goes.
    if (Form && Form->ScheduleSelector->Active()) Form->ScheduleSelector->SetModified(false);
    lmrtest::GoLiveTest::TearDown();
    TkvOutlineEdit::RegisterDefaultCreateMethod(nullptr);
    SetMode(imSideBySide);
  }

  int64_t SelectedItem() {
    int64_t PresID = 0;
    int32_t SlideNum = 0;
    Form->ScheduleSelector->DataSourceSchedule()->GetPresIDAndSlideNumFromIndex(Form->ScheduleSelector->SelectedIndex(),
                                                                                PresID, SlideNum);
    return PresID;
  }
  // The keys typed next go to the main window: the output windows shown with it may have
  // taken the activation (an active output hands the schedule keys to the schedule).
  bool Focus(TControl* C) {
    if (Screen()->ActiveForm() != Form) Form->Activate();
    if (Screen()->ActiveForm() != Form) return false;
    C->SetFocus();
    return RunUntil([&] { return C->IsFocused(); });
  }
  static int32_t SlideNo(TkvShowController* C) { return C && C->CurrentSlide() ? C->CurrentSlide()->SlideNo() : 0; }
  TkvPresentation* PreviewShown() { return Form->Frame_ResourcePreview->CurrentPresentation(); }

  QWidget* W = nullptr;

 private:
  TkvInterfaceMode FMode;
};

// --- The schedule list ------------------------------------------------------------------------

// Shift, Ctrl, Alt and Delete never hold the schedule's preview; any other key holds it until
// its release, when the change that came meanwhile is previewed once. Enter sends the selected
// item live and goes no further.
TEST_F(MainWindowLists, ScheduleKeysHoldThePreviewAndEnterGoesLive) {
  TkvScheduleSelector* S = Form->ScheduleSelector;
  ASSERT_TRUE(S->CreateNewSchedule());
  ASSERT_TRUE(Focus(S));
  for (Qt::Key K : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_Delete, Qt::Key_Down}) {
    QTest::keyPress(W, K);
    EXPECT_EQ(Form->LockSchedulePreview(), K == Qt::Key_Down) << "key " << int(K);
    QTest::keyRelease(W, K);
    EXPECT_FALSE(Form->LockSchedulePreview());
  }

  const std::vector<int64_t> IDs = ScheduleSongs({u"Lists Opening", u"Lists Closing"});
  ASSERT_EQ(IDs.size(), 2u);
  S->SetSelectedIndex(1);
  ASSERT_TRUE(RunUntil([&] { return SelectedItem() == IDs[0]; }));
  Form->SetGoLiveContext(glcSchedule);
  ASSERT_TRUE(Focus(S));
  ASSERT_TRUE(RunUntil([&] { return PreviewShown() && PreviewShown()->dbid() == IDs[0]; }));

  // Down moves to the next item while held: no preview until the release.
  QTest::keyPress(W, Qt::Key_Down);
  EXPECT_TRUE(Form->LockSchedulePreview());
  ASSERT_TRUE(RunUntil([&] { return SelectedItem() == IDs[1]; }));
  EXPECT_TRUE(Form->WantSchedulePreviewChanged());
  EXPECT_EQ(PreviewShown()->dbid(), IDs[0]) << "held: not previewed";
  QTest::keyRelease(W, Qt::Key_Down);
  EXPECT_FALSE(Form->LockSchedulePreview());
  EXPECT_TRUE(RunUntil([&] { return PreviewShown() && PreviewShown()->dbid() == IDs[1]; }));

  // A mouse release ends the hold without previewing what changed meanwhile.
  QTest::keyPress(W, Qt::Key_Up);
  ASSERT_TRUE(RunUntil([&] { return SelectedItem() == IDs[0]; }));
  Form->ScheduleSelectorMouseUp(S, mbLeft, {}, 0, 0);
  EXPECT_FALSE(Form->LockSchedulePreview());
  EXPECT_EQ(PreviewShown()->dbid(), IDs[1]);

  // The key's release previews it after all.
  QTest::keyRelease(W, Qt::Key_Up);
  ASSERT_TRUE(RunUntil([&] { return PreviewShown() && PreviewShown()->dbid() == IDs[0]; }));

  // Enter: the schedule's item goes live, and the key goes no further than the handler.
  std::vector<uint16_t> After;
  TKeyEvent Handler = S->OnKeyDown;
  S->OnKeyDown = [&](TObject* Sender, uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
    Handler(Sender, Key, KeyChar, Shift);
    After.push_back(Key);
  };
  TkvPresentation* Before = Live()->CurrentPresentation();
  QTest::keyClick(W, Qt::Key_Return);
  ASSERT_FALSE(After.empty());
  EXPECT_EQ(After.back(), 0);
  ASSERT_NE(Live()->CurrentPresentation(), nullptr);
  EXPECT_NE(Live()->CurrentPresentation(), Before);
  const int64_t LiveID = Live()->CurrentPresentation()->dbid();
  EXPECT_TRUE(LiveID == IDs[0] || LiveID == IDs[1]) << "a schedule item went live";
}

// The close question of a modified schedule, by answer and by what the save does; the save
// command follows the modified state.
TEST_F(MainWindowLists, AModifiedScheduleClosesOnlyOnNoOrASuccessfulSave) {
  TkvScheduleSelector* S = Form->ScheduleSelector;
  // The window's save command, scripted here: it saves or fails as each case says.
  TCustomAction* Save = Form->FindAction(u"Action_ScheduleSave");
  ASSERT_NE(Save, nullptr);
  struct TRestore {
    TCustomAction* Action;
    TNotifyEvent Saved;
    ~TRestore() { Action->OnExecute = Saved; }
  } Restore{Save, Save->OnExecute};
  bool SaveSucceeds = false;
  const std::string Dir = lmrtest::MakeTempDir("lists-close");
  Save->OnExecute = [&](TObject*) {
    if (SaveSucceeds) {
      EXPECT_TRUE(S->SaveScheduleAs(UTF8ToUTF16(Dir + "/closing.lmsx"), false));
    }
  };
  struct TCase {
    int32_t Answer;
    bool SaveSucceeds;
    bool Closes;
  };
  for (const TCase& C :
       {TCase{mrCancel, true, false}, TCase{mrYes, false, false}, TCase{mrYes, true, true}, TCase{mrNo, false, true}}) {
    SCOPED_TRACE(testing::Message() << "answer " << C.Answer << " save " << C.SaveSucceeds);
    if (!S->Active()) {
      ASSERT_TRUE(S->CreateNewSchedule());
    }
    S->SetModified(true);
    EXPECT_TRUE(Save->Enabled());
    TAnsweringDlg::Messages.clear();
    TAnsweringDlg::Answer = C.Answer;
    SaveSucceeds = C.SaveSucceeds;
    EXPECT_EQ(S->CloseSchedule(), C.Closes);
    EXPECT_EQ(S->Active(), !C.Closes);
    ASSERT_EQ(TAnsweringDlg::Messages.size(), 1u);
    EXPECT_EQ(TAnsweringDlg::Messages[0], u"The current Schedule is not saved. Would you like to save it now?");
  }
  // Unmodified: no question.
  ASSERT_TRUE(S->CreateNewSchedule());
  EXPECT_FALSE(Save->Enabled());
  TAnsweringDlg::Messages.clear();
  EXPECT_TRUE(S->CloseSchedule());
  EXPECT_TRUE(TAnsweringDlg::Messages.empty());
}

// The caption names the open schedule's file, "UNTITLED" before it has one; the commands that
// need an open schedule follow it, and the remote cursor starts over.
TEST_F(MainWindowLists, TheScheduleCaptionAndCommandsFollowTheOpenSchedule) {
  TkvScheduleSelector* S = Form->ScheduleSelector;
  EXPECT_FALSE(S->Active());
  ASSERT_TRUE(S->CreateNewSchedule());
  EXPECT_EQ(Form->Label_Schedule->Text(), u"Schedule - UNTITLED");
  EXPECT_TRUE(Form->Action_ScheduleClose->Enabled());
  EXPECT_EQ(Form->RemoteScheduleIndex(), 0);
  ASSERT_TRUE(S->SaveScheduleAs(UTF8ToUTF16(lmrtest::MakeTempDir("lists-caption") + "/evening.lmsx"), false));
  EXPECT_EQ(Form->Label_Schedule->Text(), u"Schedule - evening.lmsx");
  ASSERT_TRUE(S->CloseSchedule());
  EXPECT_EQ(Form->Label_Schedule->Text(), u"Schedule");
  EXPECT_FALSE(Form->Action_ScheduleClose->Enabled());
}

// --- The live slide list ----------------------------------------------------------------------

// A slide chosen in the live list: with the live presentation unchanged only the slide goes
// live; after the list's presentation was edited the list's presentation goes live again;
// several slides selected send nothing live and take the preview path.
TEST_F(MainWindowLists, TheLiveListSendsTheSlideThePresentationOrNothing) {
  TkvSlideSelector* List = Form->SlideSelector_Live;
  TkvPresentation* A = MakeSong(u"Live List Song", 3);
  Form->GoLivePresentation(A, false, false, false);
  TkvPresentation* Live1 = Live()->CurrentPresentation();
  ASSERT_NE(Live1, nullptr);
  ASSERT_TRUE(RunUntil([&] { return List->CurrentPresentation() && List->GetCount() == 3; }));
  ASSERT_TRUE(Focus(List));

  // Same content: the slide.
  List->SetSelectedIndex(3);
  EXPECT_EQ(Live()->CurrentPresentation(), Live1) << "the same presentation stays live";
  EXPECT_EQ(SlideNo(Live()), 3);

  // The list's presentation changed: it goes live again, at the chosen slide.
  List->CurrentPresentation()->SetTitle(u"Live List Song (edited)");
  List->SetSelectedIndex(2);
  ASSERT_NE(Live()->CurrentPresentation(), Live1);
  EXPECT_EQ(Live()->CurrentPresentation()->Title(), u"Live List Song (edited)");
  EXPECT_EQ(SlideNo(Live()), 2);
  TkvPresentation* Live2 = Live()->CurrentPresentation();

  // Two slides (Ctrl+A in a list that selects several): the preview path.
  List->SetEditorMode(emPartial);
  Form->UpdateFoldBackNextItem(u"marker");
  QTest::keyClick(W, Qt::Key_A, Qt::ControlModifier);
  ASSERT_GT(List->SelectedCount(), 1);
  EXPECT_EQ(Live()->CurrentPresentation(), Live2) << "nothing new went live";
  EXPECT_EQ(Form->FoldBackNextItem(), u"NEXT\u00A0SONG:\u00A0Live List Song (edited)");
  EXPECT_EQ(Form->Label_Preview->Text(), u"Preview - Live List Song (edited)");
}

// A selection change of the live list that comes while the go-live code moves the list itself
// (here: the live output moved on and the list follows it) is not sent live. The probe puts
// the live output back on slide 1 just before the window hears of the change: had the window
// acted on it, the output would be on the list's slide 3 again.
TEST_F(MainWindowLists, ALiveSelectionMovedByTheGoLiveCodeDoesNotGoLiveAgain) {
  TkvSlideSelector* List = Form->SlideSelector_Live;
  Form->GoLivePresentation(MakeSong(u"Followed Song", 3), false, false, false);
  TkvPresentation* P = Live()->CurrentPresentation();
  ASSERT_NE(P, nullptr);
  ASSERT_TRUE(RunUntil([&] { return List->CurrentPresentation() && List->GetCount() == 3; }));
  ASSERT_TRUE(Focus(List));

  std::vector<int32_t> Locks;
  bool Probed = false;
  List->SetOnSelChange([&](TObject* Sender) {
    Locks.push_back(Form->LockSlideSelector_LiveSelChange());
    if (!Probed && List->SelectedIndex() == 3) {
      Probed = true;
      Live()->GoLive(lsSlide, P->Slides(0), false, true);
      // The live keys are swallowed meanwhile.
      uint16_t Key = 39;
      EXPECT_TRUE(Form->LiveSlideNavigation(TNav::Next, Key));
      EXPECT_EQ(Key, 0);
    }
    Form->SlideSelector_SelChange(Sender);
  });
  Live()->GoLive(lsSlide, P->Slides(2), false, true);
  ASSERT_TRUE(RunUntil([&] { return Probed; })) << "the list followed the output";
  RunUntil([] { return false; }, 200);
  for (int32_t Lock : Locks) EXPECT_GT(Lock, 0);
  EXPECT_EQ(Live()->CurrentPresentation(), P);
  EXPECT_EQ(SlideNo(Live()), 1);

  // The operator's own choice outside the go-live code goes live.
  List->SetSelectedIndex(2);
  EXPECT_EQ(SlideNo(Live()), 2);
}

// --- Navigation keys --------------------------------------------------------------------------

// The preview side: the slide list steps with Right and Left (no modifiers, so a list that
// selects several keeps one) and goes to its first and last rows; on the outline page the
// outline view gets Right, Left, Home and End without modifiers.
TEST_F(MainWindowLists, PreviewNavigationMapsToArrowsHomeAndEnd) {
  TkvSlideSelector* List = Form->SlideSelector_Prev;
  Form->GoLivePresentation(MakeSong(u"Preview Steps", 4), false, true, false);
  ASSERT_TRUE(RunUntil([&] { return List->CurrentPresentation() && List->GetCount() == 4; }));
  List->SetEditorMode(emPartial);
  List->SetSelectedIndex(2);
  struct TStep {
    TNav Which;
    int32_t Expected;
  };
  for (const TStep& S : {TStep{TNav::Next, 3}, TStep{TNav::Prev, 2}, TStep{TNav::Last, 4}, TStep{TNav::First, 1}}) {
    uint16_t Key = 78;
    EXPECT_TRUE(Form->PreviewSlideNavigation(S.Which, Key));
    EXPECT_EQ(Key, 0);
    EXPECT_EQ(List->SelectedIndex(), S.Expected) << int(S.Which);
    EXPECT_EQ(List->SelectedCount(), 1) << int(S.Which);
  }

  Form->TabControl_PreviewSelector->SetTabIndex(0);
  ASSERT_FALSE(List->ParentedVisible());
  ASSERT_TRUE(Form->Frame_PrevOutlineView->ParentedVisible());
  TRecordingOutlineEdit::Keys.clear();
  for (TNav N : {TNav::Next, TNav::Prev, TNav::First, TNav::Last}) {
    uint16_t Key = 32;
    EXPECT_TRUE(Form->PreviewSlideNavigation(N, Key));
    EXPECT_EQ(Key, 0);
  }
  EXPECT_EQ(TRecordingOutlineEdit::Keys,
            (std::vector<std::pair<uint16_t, bool>>{{39, true}, {37, true}, {36, true}, {35, true}}));
}

// The live side moves the live presentation; a key that is none of the four passes, and Enter
// first shows the live content again.
TEST_F(MainWindowLists, LiveNavigationMovesTheLivePresentation) {
  Form->GoLivePresentation(MakeSong(u"Live Steps", 3), false, false, false);
  ASSERT_NE(Live()->CurrentPresentation(), nullptr);
  struct TStep {
    TNav Which;
    int32_t Expected;
  };
  for (const TStep& S : {TStep{TNav::Next, 2}, TStep{TNav::Last, 3}, TStep{TNav::Prev, 2}, TStep{TNav::First, 1}}) {
    uint16_t Key = 40;
    EXPECT_TRUE(Form->LiveSlideNavigation(S.Which, Key));
    EXPECT_EQ(Key, 0);
    EXPECT_EQ(Live()->CurrentPresentation()->CurrentSlideNum(), S.Expected) << int(S.Which);
  }
  uint16_t Key = 65;
  EXPECT_FALSE(Form->LiveSlideNavigation(std::nullopt, Key));
  EXPECT_EQ(Key, 65);

  Form->Action_BackoutLiveOutput->SetChecked(true);
  Key = 13;
  EXPECT_FALSE(Form->LiveSlideNavigation(std::nullopt, Key));
  EXPECT_EQ(Key, 13);
  EXPECT_FALSE(Form->Action_BackoutLiveOutput->Checked()) << "Enter showed the live content again";
}

// Side by side, a slide key pressed in the main window goes to the side that has the focus:
// the preview list steps its selection, the live list moves the live presentation; a press that
// is no slide key is left to the list. The live list's own key handler moves it too.
TEST_F(MainWindowLists, TheSlideKeysGoToTheSideThatHasTheFocus) {
  ASSERT_EQ(Form->InterfaceMode(), imSideBySide);
  TkvSlideSelector* Prev = Form->SlideSelector_Prev;
  Form->GoLivePresentation(MakeSong(u"Keys Preview", 4), false, true, false);
  ASSERT_TRUE(RunUntil([&] { return Prev->CurrentPresentation() && Prev->GetCount() == 4; }));
  Form->GoLivePresentation(MakeSong(u"Keys Live", 3), false, false, false);
  ASSERT_NE(Live()->CurrentPresentation(), nullptr);
  TkvPresentation* LivePres = Live()->CurrentPresentation();
  Prev->SetSelectedIndex(1);
  const uint16_t NextKey = 78;  // N, one of the default "SlideNextKeys"
  ASSERT_TRUE(IsSlideNextKey(NextKey, 0, {}));

  ASSERT_TRUE(Focus(Prev));
  uint16_t Key = NextKey;
  char16_t Char = 0;
  EXPECT_TRUE(Form->HotKeyDown(Key, Char, {}));
  EXPECT_EQ(Prev->SelectedIndex(), 2);
  EXPECT_EQ(LivePres->CurrentSlideNum(), 1) << "the live side stays";

  ASSERT_TRUE(Focus(Form->SlideSelector_Live));
  Key = NextKey;
  EXPECT_TRUE(Form->HotKeyDown(Key, Char, {}));
  EXPECT_EQ(Key, 0);
  EXPECT_EQ(LivePres->CurrentSlideNum(), 2);
  EXPECT_EQ(Prev->SelectedIndex(), 2) << "the preview side stays";
  Key = 65;  // A: no slide key
  EXPECT_FALSE(Form->HotKeyDown(Key, Char, {}));
  EXPECT_EQ(Key, 65);

  Key = NextKey;
  Form->SlideSelector_Live->OnKeyDown(Form->SlideSelector_Live, Key, Char, {});
  EXPECT_EQ(Key, 0);
  EXPECT_EQ(LivePres->CurrentSlideNum(), 3);
  Key = NextKey;
  Form->SlideSelector_Prev->OnKeyDown(Form->SlideSelector_Prev, Key, Char, {});
  EXPECT_EQ(Key, NextKey) << "the preview list's keys pass";
}

// --- The contiguous strip ---------------------------------------------------------------------

// The stacked layout, which shows the schedule as the contiguous strip while the schedule has
// items and the go-live context is the schedule.
class MainWindowContiguousLists : public MainWindowLists {
 protected:
  MainWindowContiguousLists() : MainWindowLists(imStacked) {}
};

// The strip is bound to the schedule. A slide chosen in an item that is live moves the live
// output to that slide; a slide of another item sends that whole item live, and the schedule
// selects it.
TEST_F(MainWindowContiguousLists, TheStripGoesToASlideOfTheLiveItem) {
  TFrame_ContiguousSelector* Strip = Form->ContiguousSelector;
  ASSERT_NE(Strip, nullptr);
  EXPECT_EQ(Strip->ScheduleSelector(), Form->ScheduleSelector);
  const std::vector<int64_t> IDs = ScheduleSongs({u"Strip First", u"Strip Second"});
  ASSERT_EQ(IDs.size(), 2u);
  // The schedule goes live: the stacked layout shows the strip on its page.
  Form->SetGoLiveContext(glcSchedule);
  ASSERT_EQ(Form->TabControl_LiveSelectorAndOutput->TabIndex(), int32_t(imStackedContiguous));
  Strip->UpdateList();
  ASSERT_TRUE(RunUntil([&] { return Strip->ItemCount() == 2; }));
  TkvSlideSelectorSchedule* FirstList = Strip->GetItems(0)->SlideSelectorSchedule;
  TkvSlideSelectorSchedule* SecondList = Strip->GetItems(1)->SlideSelectorSchedule;
  ASSERT_TRUE(RunUntil([&] { return FirstList->GetCount() == 3 && SecondList->GetCount() == 3; }));

  Form->ScheduleSelector->SetSelectedIndex(1);
  ASSERT_TRUE(RunUntil([&] { return SelectedItem() == IDs[0]; }));
  Form->SetGoLiveContext(glcSchedule);
  ASSERT_EQ(Form->InterfaceMode(), imStackedContiguous);
  Form->GoLiveFromSchedule(false);
  TkvPresentation* P = Live()->CurrentPresentation();
  ASSERT_NE(P, nullptr);
  ASSERT_EQ(P->dbid(), IDs[0]);

  ASSERT_TRUE(Focus(FirstList));
  FirstList->SetSelectedIndex(3);
  EXPECT_EQ(Live()->CurrentPresentation(), P) << "the live item stays";
  EXPECT_EQ(SlideNo(Live()), 3);

  ASSERT_TRUE(Focus(SecondList));
  SecondList->SetSelectedIndex(2);
  ASSERT_NE(Live()->CurrentPresentation(), nullptr);
  EXPECT_EQ(Live()->CurrentPresentation()->dbid(), IDs[1]) << "the other item went live";
  EXPECT_EQ(SelectedItem(), IDs[1]);

  // Leaving the strip clears its next-item mark and soft advance.
  Strip->SetSoftAdvance(1);
  Form->ContiguousSelectorExit(Strip);
  EXPECT_EQ(Strip->SoftAdvance(), 0);
  EXPECT_EQ(Strip->NextIndicator(), niNone);
}

// Stepping back onto the item before from the strip: the next go-live of the schedule starts
// that item at its last visible slide, once.
TEST_F(MainWindowContiguousLists, AStepBackStartsTheItemBeforeAtItsLastSlide) {
  TFrame_ContiguousSelector* Strip = Form->ContiguousSelector;
  ASSERT_NE(Strip, nullptr);
  const std::vector<int64_t> IDs = ScheduleSongs({u"Back First", u"Back Second"});
  ASSERT_EQ(IDs.size(), 2u);
  Form->SetGoLiveContext(glcSchedule);
  Strip->UpdateList();
  ASSERT_TRUE(RunUntil([&] { return Strip->ItemCount() == 2; }));
  TkvSlideSelectorSchedule* FirstList = Strip->GetItems(0)->SlideSelectorSchedule;
  ASSERT_TRUE(RunUntil([&] { return FirstList->GetCount() == 3; }));

  Form->ScheduleSelector->SetSelectedIndex(1);
  ASSERT_TRUE(RunUntil([&] { return SelectedItem() == IDs[0]; }));
  Form->SetGoLiveContext(glcSchedule);
  ASSERT_EQ(Form->InterfaceMode(), imStackedContiguous);
  Form->SetWantLastSlide(true);
  Form->GoLiveFromSchedule(false);
  ASSERT_NE(Live()->CurrentPresentation(), nullptr);
  EXPECT_EQ(Live()->CurrentPresentation()->dbid(), IDs[0]);
  EXPECT_EQ(SlideNo(Live()), 3) << "the last slide";
  EXPECT_FALSE(Form->WantLastSlide());

  // Once only: the next go-live starts at the first slide again.
  Form->GoLiveFromSchedule(false);
  EXPECT_EQ(SlideNo(Live()), 1);
}

}  // namespace
