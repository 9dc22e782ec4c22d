// The transition option frames on the Qt host over the shipped transitions and real theme
// slides of a test show controller: the empty state per kind, an unknown UID, the parameters
// split by "alwaysvisible" between the two editors, the duration through the track bar, the
// easing ramp, the values written to the on-screen slide only when there is one, a burst of
// edits previewing once, the expander's settings name, and a transition chosen in the
// selector popup. The frame's picture into test-output/options/transition-frame.png.
#include "LMframe.OptionsTransition.FMX.h"

#include <QElapsedTimer>
#include <QTimer>
#include <memory>

#include "EditorFramesQtFixture.h"
#include "FMX.Layouts.h"
#include "FMX.TabControl.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.CheckBox.FMX.h"
#include "KVctrl.HMSFEdit.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "KVctrl.ScrollBox.FMX.h"
#include "KVctrl.TrackBar.FMX.h"
#include "LM.Options.h"
#include "LM.Presentations.h"
#include "LM.PresentationsTransition8.h"
#include "LMframe.MoreLess.FMX.h"
#include "LMframe.PopupTransitionSelector.FMX.h"
#include "LMframe.PopupTransitionSelector.Item.FMX.h"
#include "LMframe.PropertyEditor.FMX.h"
#include "LMframe.PropertyEditor.Item.CheckBox.FMX.h"
#include "LMframe.PropertyEditor.Item.Combo.FMX.h"
#include "LMframe.PropertyEditor.Item.TrackSpin.FMX.h"
#include "ModelTestSupport.h"
#include "System.Variants.h"
#include "System.SysUtils.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TFullHDModelController;

// Each test gets its own show controller with a song theme and two slides in it: Edited, which the
// frame edits, and Screen, which plays the slide on air. A test writes a UID straight to Edited,
// builds a frame with Make, hands both slides to UpdateUI, then works the controls and reads the
// slides back with Stored.
class OptionsTransitionQt : public lmrtest::EditorFramesQt {
 protected:
  void SetUp() override {
    EditorFramesQt::SetUp();
    // The row kinds of the parameter editors, as the program registers them at start.
    InitPropertyEditorItemCombo();
    InitPropertyEditorItemTrackSpin();
    InitPropertyEditorItemCheckBox();
    // The result is dropped: the call is made for its effect alone, before any slide or frame
    // exists.
    GlobalPresentationsTransition();
    SC = std::make_unique<TFullHDModelController>();
    P = SC->List()->CreatePresentation(ptSong);
    Theme = new TkvPresentation(P->Themes(), ptSongTheme);
    Edited = AddSlide(Theme, u"EDITED");
    Screen = AddSlide(Theme, u"SCREEN");
  }
  // The frame was made with the form as its owner, so the pointer is only forgotten here, not
  // deleted. The base teardown runs before SC is reset, so the controller and its slides outlive
  // whatever the base takes down.
  void TearDown() override {
    Frame = nullptr;
    EditorFramesQt::TearDown();
    SC.reset();
  }
  // Section is the kind's suffix (empty, "Black", "Logo", "Clear") and PostFix the output; the
  // frame's name and its expander's settings name end in PostFix + Section. On the slide the
  // values lie under "TransitionIn" + Section. A further Make only overwrites Frame, so a test
  // that wants the earlier frame gone has to delete it first.
  TFrame_OptionsTransition* Make(const String& Section, const String& PostFix = u"Live") {
    Frame = new TFrame_OptionsTransition(Form.get(), PostFix, Section);
    Frame->SetParent(Form.get());
    Frame->SetAlign(TAlignLayout::Client);
    return Frame;
  }
  // Values come back as text whatever type they were written with, so the tests compare with
  // "1234", "-3" or "True".
  static String Stored(TkvSlide* S, const String& Section, const String& Key) {
    return VarToStr(S->GetStylePropertyValue(Section, Key));
  }
  // Writes to the slide without going through the frame, so neither the frame's handlers nor its
  // copy to the on-screen slide are involved. An empty UID stands for "no transition".
  static void SetUID(TkvSlide* S, const String& Section, const String& UID) {
    S->SetSlideSectionValue(Section, u"UID", dtStr, Variant(UID));
  }

  std::unique_ptr<TFullHDModelController> SC;
  TkvPresentation* P = nullptr;
  TkvPresentation* Theme = nullptr;
  TkvSlide* Edited = nullptr;
  // Passed as the second slide of UpdateUI; the tests pass nullptr in its place for "nothing on
  // screen".
  TkvSlide* Screen = nullptr;
  TFrame_OptionsTransition* Frame = nullptr;
};

TEST_F(OptionsTransitionQt, WithoutATransitionEachKindOffersToAddOne) {
  struct Case {
    String Section, Label, Name;
  };
  const Case Cases[] = {{u"", u"No Slide Transition", u"Frame_Transition_Live"},
                        {u"Black", u"No Black Transition", u"Frame_Transition_LiveBlack"},
                        {u"Logo", u"No Logo Transition", u"Frame_Transition_LiveLogo"}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(C.Label));
    // Cleared explicitly, so the case does not depend on what AddSlide gives a new slide.
    SetUID(Edited, u"TransitionIn" + C.Section, u"");
    auto* F = Make(C.Section);
    F->UpdateUI(Edited, Screen);
    EXPECT_EQ(F->Name(), C.Name);
    EXPECT_EQ(F->Label_NoSlideTransition->Text(), C.Label);
    EXPECT_EQ(F->TabControl_TransitionSelector->ActiveTab(), F->TabItem_TransitionNone);
    EXPECT_FALSE(F->ScrollBox_Main->Visible());
    EXPECT_FLOAT_EQ(F->FrameTransitionContent()->Height(), 0);
    EXPECT_FLOAT_EQ(F->FrameTransitionContentAdvanced()->Height(), 0);
    // Deleted in each round so that the form does not collect three frames. Frame keeps the old
    // address until the next Make or TearDown overwrites it, and must not be read in between.
    delete F;
  }
}

// Unlike an empty UID, an unknown one counts as a transition: the item tab and the main scroll box
// are shown, and only the label and the two editors without rows tell that nothing is known about
// it.
TEST_F(OptionsTransitionQt, AnUnknownUIDShowsUnknownTransitionAndNoParameters) {
  SetUID(Edited, u"TransitionIn", u"{no-such-transition}");
  Make(u"")->UpdateUI(Edited, Screen);
  EXPECT_EQ(Frame->TabControl_TransitionSelector->ActiveTab(), Frame->TabItem_TransitionItem);
  EXPECT_EQ(Frame->Label_SlideTransition->Text(), u"Unknown Transition");
  EXPECT_TRUE(Frame->ScrollBox_Main->Visible());
  EXPECT_EQ(Frame->FrameTransitionContent()->Frame_PropertyEditorTransition->Layout_Main->ChildrenCount(), 0);
  EXPECT_EQ(Frame->FrameTransitionContentAdvanced()->Frame_PropertyEditorTransition->Layout_Main->ChildrenCount(), 0);
}

TEST_F(OptionsTransitionQt, AlwaysVisibleParametersAreInTheContentTheRestInTheAdvancedFrame) {
  SetUID(Edited, u"TransitionIn", u"kvDXWipe");
  // Taken after SetUID, which is a write itself, and before UpdateUI, so a difference could only
  // come from showing the values.
  const int64_t Rev = Edited->LayoutRev();
  const int64_t ScreenRev = Screen->LayoutRev();
  Make(u"")->UpdateUI(Edited, Screen);
  EXPECT_EQ(Edited->LayoutRev(), Rev) << "showing the values writes none";
  EXPECT_EQ(Screen->LayoutRev(), ScreenRev);
  EXPECT_EQ(Frame->Label_SlideTransition->Text(), u"Wipe");
  TFrame_PropertyEditor* Content = Frame->FrameTransitionContent()->Frame_PropertyEditorTransition;
  TFrame_PropertyEditor* Advanced = Frame->FrameTransitionContentAdvanced()->Frame_PropertyEditorTransition;
  EXPECT_NE(Content->FindItem(u"kvDirection"), nullptr);
  EXPECT_EQ(Content->FindItem(u"kvSoftness"), nullptr);
  EXPECT_EQ(Advanced->FindItem(u"kvDirection"), nullptr);
  EXPECT_NE(Advanced->FindItem(u"kvSoftness"), nullptr);
  EXPECT_NE(Advanced->FindItem(u"kvReverse"), nullptr);
  EXPECT_GT(Frame->FrameTransitionContent()->Height(), 0);
  EXPECT_GT(Frame->FrameTransitionContentAdvanced()->Height(), 0);

  // Another transition replaces the rows; the same one again keeps them.
  TFrame_PropertyEditorItem* Row = Content->FindItem(u"kvDirection");
  Frame->UpdateUI(Edited, Screen);
  // Compares addresses, not contents: a row rebuilt with the same parameter would normally be
  // another object.
  EXPECT_EQ(Content->FindItem(u"kvDirection"), Row);
  // Goes through the frame, unlike SetUID, so the label and the rows follow without another
  // UpdateUI. The key is given without a section, as the frame knows its own. Row is not used
  // after this write, because the rows are replaced.
  Frame->WriteValue(nullptr, u"UID", dtStr, Variant(String(u"kvDXBlend")));
  EXPECT_NE(Edited->LayoutRev(), Rev) << "a write does move the revision";
  EXPECT_EQ(Content->FindItem(u"kvDirection"), nullptr);
  EXPECT_EQ(Frame->Label_SlideTransition->Text(), u"Blend");
}

TEST_F(OptionsTransitionQt, TheDurationTrackBarWritesWholeMillisecondsToBothSlides) {
  SetUID(Edited, u"TransitionInBlack", u"kvDXWipe");
  Make(u"Black")->UpdateUI(Edited, Screen);
  TFrame_OptionsTransitionContent* C = Frame->FrameTransitionContent();
  // One change of the track bar has to reach three places: the edited slide, the on-screen slide
  // and the time edit.
  C->TrackBar_Duration->SetValue(1234);
  EXPECT_EQ(Stored(Edited, u"TransitionInBlack", u"Duration"), u"1234");
  EXPECT_EQ(Stored(Screen, u"TransitionInBlack", u"Duration"), u"1234");
  EXPECT_EQ(C->TimeEdit_TransitionDuration->Milliseconds(), 1234);
  int64_t H = 0;
  int32_t M = 0, S = 0, Ms = 0;
  // Checks the time edit's media time apart from its millisecond count: 1234 ms must decode to 1 s
  // and 234 ms.
  DecodeMediaTime(C->TimeEdit_TransitionDuration->MediaTime(), H, M, S, Ms);
  EXPECT_EQ(S, 1);
  EXPECT_EQ(Ms, 234);

  // Without an on-screen slide only the edited slide changes.
  Frame->UpdateUI(Edited, nullptr);
  // The opposite direction: the value is entered in the time edit and the track bar has to follow.
  C->TimeEdit_TransitionDuration->SetMilliseconds(2500);
  EXPECT_EQ(Stored(Edited, u"TransitionInBlack", u"Duration"), u"2500");
  // Still the value of the first edit, which shows that UpdateUI with nullptr made the frame let
  // go of the slide it had before.
  EXPECT_EQ(Stored(Screen, u"TransitionInBlack", u"Duration"), u"1234");
  EXPECT_FLOAT_EQ(C->TrackBar_Duration->Value(), 2500) << "the track bar shows what was stored";
}

// The track bar's position is the easing plus 3: the default 2 shows as 5, a stored 4 shows as 7,
// and position 0 is stored as 0 - 3 = -3.
TEST_F(OptionsTransitionQt, TheRampShowsTheDefaultEasingAndWritesItsValueLessThree) {
  SetUID(Edited, u"TransitionIn", u"kvDXPush");
  Make(u"")->UpdateUI(Edited, Screen);
  TFrame_OptionsTransitionContentAdvanced* A = Frame->FrameTransitionContentAdvanced();
  EXPECT_TRUE(A->EasingVisible());
  EXPECT_TRUE(A->Layout_Easing->Visible());
  EXPECT_FLOAT_EQ(A->TrackBar_Ramp->Value(), 5) << "no easing of its own: the default 2, plus 3";
  A->TrackBar_Ramp->SetValue(0);
  EXPECT_EQ(Stored(Edited, u"TransitionIn", u"Easing"), u"-3");
  // Written past the frame, so UpdateUI is needed before the track bar can show 4 + 3 = 7.
  Edited->SetSlideSectionValue(u"TransitionIn", u"Easing", dtInt, Variant(4));
  Frame->UpdateUI(Edited, Screen);
  EXPECT_FLOAT_EQ(A->TrackBar_Ramp->Value(), 7);
  A->CheckBox_LockBackground->SetIsChecked(true);
  EXPECT_EQ(Stored(Edited, u"TransitionIn", u"LockBackground"), u"True");
  EXPECT_EQ(Stored(Screen, u"TransitionIn", u"LockBackground"), u"True");
}

// The edits come at about 0, 100 and 200 ms. A timer that runs on from the first fires at about
// 350 ms; one restarted by each edit would fire at about 550 ms, beyond the upper limit of 540.
// The lower limit of 340 leaves 10 ms for timer inaccuracy.
TEST_F(OptionsTransitionQt, ABurstOfEditsPreviewsOnce350msAfterTheFirst) {
  SetUID(Edited, u"TransitionIn", u"kvDXWipe");
  Make(u"")->UpdateUI(Edited, Screen);
  int Previews = 0;
  qint64 At = -1;
  QElapsedTimer Clock;
  // The handler holds locals by reference while the frame lives on until teardown, so no preview
  // may be pending when the test body ends.
  Frame->FOnPreviewTransition = [&](TObject* Sender) {
    EXPECT_EQ(Sender, Frame);
    ++Previews;
    At = Clock.elapsed();
  };
  // Started right before the first edit, because At is measured from there.
  Clock.start();
  Frame->FrameTransitionContent()->TrackBar_Duration->SetValue(800);
  QTest::qWait(100);
  Frame->FrameTransitionContent()->TrackBar_Duration->SetValue(900);
  QTest::qWait(100);
  // An edit in the advanced frame has to share the timer already started by the content frame.
  Frame->FrameTransitionContentAdvanced()->TrackBar_Ramp->SetValue(4);
  QElapsedTimer Wait;
  Wait.start();
  while (Previews == 0 && Wait.elapsed() < 3000) QTest::qWait(5);
  // Stops the test here if no preview came, since At would still be -1 and the limits below would
  // mean nothing.
  ASSERT_EQ(Previews, 1);
  // Longer than the 350 ms delay, so a second preview caused by the later edits would have arrived
  // by the end of it.
  QTest::qWait(500);
  EXPECT_EQ(Previews, 1);
  EXPECT_GE(At, 340) << "not before 350 ms from the first edit";
  EXPECT_LT(At, 540) << "the later edits did not restart the timer";
  EXPECT_FALSE(Frame->Timer_PreviewTransition->Enabled());

  // Without a transition an edit writes but previews nothing.
  SetUID(Edited, u"TransitionIn", u"");
  // The UID was cleared on the slide with no UpdateUI after it, so the timer has to stay off
  // although the frame was last refreshed with "kvDXWipe".
  Frame->WriteValue(nullptr, u"Duration", dtInt, Variant(300));
  EXPECT_FALSE(Frame->Timer_PreviewTransition->Enabled());
}

TEST_F(OptionsTransitionQt, TheExpanderKeepsItsStateUnderTheOutputAndKind) {
  // Stored before the frame is made: the test never calls UpdateUI, so the frame has to pick the
  // state up while it is built.
  GetOptions()->SaveIsExpanded(u"Transition_Style_MoreLess_LiveBlack", true);
  Make(u"Black");
  EXPECT_EQ(Frame->Frame_TransitionContentAdvanced->SettingsName(), u"Transition_Style_MoreLess_LiveBlack");
  EXPECT_TRUE(Frame->Frame_TransitionContentAdvanced->IsExpanded());
  delete Frame;
  // Another output and kind give another settings name, so the state saved for "LiveBlack" must
  // not show here.
  Make(u"Clear", u"Alt");
  EXPECT_EQ(Frame->Frame_TransitionContentAdvanced->SettingsName(), u"Transition_Style_MoreLess_AltClear");
  EXPECT_FALSE(Frame->Frame_TransitionContentAdvanced->IsExpanded()) << "collapsed by default";
}

TEST_F(OptionsTransitionQt, ATransitionChosenInTheSelectorIsWritten) {
  SetUID(Edited, u"TransitionIn", u"");
  Make(u"");
  Frame->UpdateUI(Edited, Screen);
  ShowForm();
  // Queued before the click, because Click returns only after the popup has closed; the choice has
  // to be made from inside the popup's own event loop.
  QTimer::singleShot(100, [&] {
    Pump();
    TFrame_PopupTransitionSelector* Popup = nullptr;
    // The popup is reached through the form's components, where it sits while it is open.
    for (int32_t I = 0; I < Form->ComponentCount() && !Popup; ++I)
      Popup = dynamic_cast<TFrame_PopupTransitionSelector*>(Form->Components(I));
    // Inside the lambda a failed assertion leaves only the lambda, not the test.
    ASSERT_NE(Popup, nullptr);
    for (int32_t I = 0; I < Popup->ItemCount(); ++I)
      if (Popup->Item(I)->UID() == u"kvDXWipe")
        Click(Popup->Item(I)->SpeedButton_Name, Popup->Popup_Main->PopupForm());
  });
  Click(Frame->Button_AddTransition);
  EXPECT_EQ(Stored(Edited, u"TransitionIn", u"UID"), u"kvDXWipe");
  EXPECT_EQ(Stored(Screen, u"TransitionIn", u"UID"), u"kvDXWipe");
  EXPECT_EQ(Frame->Label_SlideTransition->Text(), u"Wipe");
  EXPECT_EQ(Frame->TabControl_TransitionSelector->ActiveTab(), Frame->TabItem_TransitionItem);

  // The expander and the form's size are changed only after the last check, for the picture alone.
  Frame->Frame_TransitionContentAdvanced->InitSettings(u"", true);
  Form->SetBoundsF(20, 20, 420, 560);
  SavePicture("transition-frame.png");
}

}  // namespace
