// The message dialog, the remove dialog and the input query, run modally on the fake
// platform: each modal run starts the next step of the test, which looks at the form and
// answers it as a user would (a key or a button).
#include "KVform.MessageDlg.FMX.h"

#include <deque>
#include <functional>
#include <memory>

#include "FMX.Platform.Fakes.h"
#include "FMX.Styles.h"
#include "KV.ControlStyles.FMX.h"
#include "KV.ImageList.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.StyleResource.FMX.h"
#include "KVctrl.Button.FMX.h"
#include "KVform.InputQuery.FMX.h"
#include "LMform.CollectionItemRemoveDlg.FMX.h"
#include "System.Thread.h"

#include <gtest/gtest.h>

namespace {

using TStep = std::function<void(TCommonCustomForm* Form)>;

// Each test queues one step per dialog it expects, in the order in which they open, and then makes
// the call that opens them. That call returns only after the step has answered, so steps may
// safely write to the test's local variables by reference.
class KvDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetInterfaceColorState();
    // Run for each test anew, because TearDown clears the registered create method.
    InitMessageDlgFmx();
    Kit.reset(CreateKitStyleBook(nullptr));
    Controls.reset(CreateKitControlStyleBook(nullptr));
    Platform.Windows->OnModalStart = [this](TCommonCustomForm* Form, const std::vector<TCommonCustomForm*>&) {
      ASSERT_FALSE(Steps.empty()) << "a dialog the test did not expect";
      // Moved out and removed from the queue before it runs, because a step may itself open a
      // dialog. That inner run comes back to this handler and has to find the next step at the
      // front, not the same one again.
      TStep Step = std::move(Steps.front());
      Steps.pop_front();
      Step(Form);
    };
  }
  void TearDown() override {
    // A step left over means a dialog never opened, which the test body alone would not notice.
    EXPECT_TRUE(Steps.empty()) << "a dialog the test expected did not show";
    // The main form and the create method outlive a test, so both are cleared to keep them from
    // leaking into the next one.
    Application()->SetMainForm(nullptr);
    TkvMessageDlg::RegisterDefaultCreateMethod(nullptr);
  }
  // Key is a copy and Ch a local, so a form that clears a handled key changes nothing for the
  // caller.
  static void Press(TCommonCustomForm* Form, uint16_t Key) {
    char16_t Ch = 0;
    Form->KeyDown(Key, Ch, {});
  }

  TFakePlatform Platform;
  std::unique_ptr<TStyleBook> Kit;
  std::unique_ptr<TStyleBook> Controls;
  std::deque<TStep> Steps;
};

TEST_F(KvDialogs, TheDefaultResultPicksTheDefaultButtonAndEscapeCancels) {
  TkvButton* Ok = nullptr;
  TkvButton* Cancel = nullptr;
  Steps.push_back([&](TCommonCustomForm* F) {
    auto* Dlg = dynamic_cast<TForm_MessageDlg*>(F);
    ASSERT_NE(Dlg, nullptr);
    EXPECT_EQ(Dlg->Caption(), u"Confirm");
    EXPECT_EQ(Dlg->Msg(), u"Remove the song from the service?");
    const std::vector<TkvButton*> Right = Dlg->Buttons(TAlignLayout::Right);
    ASSERT_EQ(Right.size(), 2u);
    Ok = Right[0];
    Cancel = Right[1];
    EXPECT_EQ(Ok->Text(), u"OK");
    EXPECT_EQ(Cancel->Text(), u"Cancel");
    EXPECT_EQ(Ok->ModalResult(), mrOk);
    EXPECT_EQ(Cancel->Tag(), mrCancel);
    // The last argument of the call, mrCancel, picks the default button by its result. Without
    // that rule OK, the first in the list, would be the obvious candidate. The chosen button also
    // has the focus.
    EXPECT_FALSE(Ok->Default());
    EXPECT_TRUE(Cancel->Default());
    EXPECT_TRUE(Cancel->Cancel());
    EXPECT_EQ(Dlg->ActiveControl(), Cancel);
    EXPECT_TRUE(Dlg->Buttons(TAlignLayout::Left).empty());
    EXPECT_EQ(Dlg->Icon->PictureHelper()->ImageName(), u"question");
    // Answers through the button marked Cancel, so the call returns mrCancel without a click.
    Press(F, vkEscape);
  });
  EXPECT_EQ(TkvMessageDlg::kvMessageDlg(u"Remove the song from the service?", mtConfirmation,
                                        TMsgDlgButtons{mbOK, mbCancel}, 0, mrCancel),
            mrCancel);
}

// Widths are evened out within a side, not across the dialog: Keep grows to match its long
// neighbour on the right, while Help, alone on the left, stays at 80.
TEST_F(KvDialogs, ButtonsOfASideShareTheWidthOfTheWidest) {
  Steps.push_back([&](TCommonCustomForm* F) {
    auto* Dlg = dynamic_cast<TForm_MessageDlg*>(F);
    ASSERT_NE(Dlg, nullptr);
    const std::vector<TkvButton*> Left = Dlg->Buttons(TAlignLayout::Left);
    const std::vector<TkvButton*> Right = Dlg->Buttons(TAlignLayout::Right);
    ASSERT_EQ(Left.size(), 1u);
    ASSERT_EQ(Right.size(), 2u);
    EXPECT_EQ(Left[0]->Text(), u"Help");
    EXPECT_EQ(Left[0]->Width(), 80) << "a short caption keeps the button's own width";
    EXPECT_EQ(Left[0]->Height(), 25);
    EXPECT_EQ(Right[0]->Text(), u"Keep");
    EXPECT_EQ(Right[1]->Text(), u"Remove from the service and the library");
    EXPECT_EQ(Right[0]->Width(), Right[1]->Width());
    EXPECT_GT(Right[1]->Width(), 200) << "the long caption widens its side";
    // The gap of 6 lies on the side facing the middle of the bar: left of a right-hand button,
    // right of a left-hand one.
    EXPECT_EQ(Right[0]->Margins()->Rect(), TRectF(6, 0, 0, 0));
    EXPECT_EQ(Left[0]->Margins()->Rect(), TRectF(0, 0, 6, 0));
    EXPECT_LT(Right[0]->Position()->X(), Right[1]->Position()->X()) << "the list's order left to right";
    // The clicked button's result, mrYes, is returned although mrNo was named as the default.
    Right[1]->Click();
  });
  EXPECT_EQ(
      TkvMessageDlg::kvMessageDlgEx(u"Remove", u"Remove it?", mtWarning, {{u"Help", 9}},
                                    {{u"Keep", mrNo}, {u"Remove from the service and the library", mrYes}}, 0, mrNo),
      mrYes);
}

// The two steps serve the two kvShowMessage calls below in turn, and both dialogs are closed by
// setting the modal result directly.
TEST_F(KvDialogs, ALongMessageGrowsTheFormAShortOneKeepsItsHeight) {
  int32_t ShortHeight = 0, LongHeight = 0;
  Steps.push_back([&](TCommonCustomForm* F) {
    ShortHeight = F->ClientHeight();
    F->SetModalResult(mrOk);
  });
  Steps.push_back([&](TCommonCustomForm* F) {
    LongHeight = F->ClientHeight();
    auto* Dlg = dynamic_cast<TForm_MessageDlg*>(F);
    ASSERT_NE(Dlg, nullptr);
    F->Invalidate();
    // A paint pass first, so that the absolute rectangles compared below belong to a finished
    // layout.
    F->PaintUpdateRects();
    // The message keeps clear of the button bar.
    EXPECT_LE(Dlg->Label_Msg->AbsoluteRect().Bottom, Dlg->Panel_Buttons->AbsoluteRect().Top);
    F->SetModalResult(mrOk);
  });
  TkvMessageDlg::kvShowMessage(u"Saved.");
  TkvMessageDlg::kvShowMessage(
      u"The song could not be saved.\nThe library is read-only.\nAsk the owner of the "
      u"library for write access.\nThen try again.");
  EXPECT_EQ(ShortHeight, 95);
  // The text has four lines, so it must add clearly more than the 20 allowed for here, while the
  // one-line message stays at the designed 95.
  EXPECT_GT(LongHeight, 95 + 20);
}

// Without a main form there is nothing to centre on, so the dialog works out its own bounds and
// its position turns to Designed. Once a main form is set, the streamed OwnerFormCenter is left
// alone.
TEST_F(KvDialogs, BeforeAMainFormTheDialogIsCentredOnTheScreen) {
  TRectF Bounds;
  Steps.push_back([&](TCommonCustomForm* F) {
    Bounds = F->BoundsF();
    EXPECT_EQ(F->Position(), TFormPosition::Designed);
    F->SetModalResult(mrOk);
  });
  TkvMessageDlg::kvShowMessage(u"Starting.");
  // The leading colons are needed: the variable being declared has the same name and would hide
  // the function.
  const TRectF Screen = ::Screen()->Displays(0).Bounds;
  // Off by up to 1, as centring may round to whole units.
  EXPECT_NEAR(Bounds.CenterPoint().X, Screen.CenterPoint().X, 1);
  EXPECT_NEAR(Bounds.CenterPoint().Y, Screen.CenterPoint().Y, 1);

  std::unique_ptr<TForm> Main(TCommonCustomForm::CreateNew<TForm>(nullptr));
  // Set before the second call, since the placement depends on whether a main form exists when the
  // dialog is opened.
  Application()->SetMainForm(Main.get());
  Steps.push_back([&](TCommonCustomForm* F) {
    EXPECT_EQ(F->Position(), TFormPosition::OwnerFormCenter) << "the stream's placement";
    F->SetModalResult(mrOk);
  });
  TkvMessageDlg::kvShowMessage(u"Running.");
}

TEST_F(KvDialogs, TheIconFollowsTheTypeAndACustomTypeKeepsTheQuestion) {
  RegisterKVformMessageDlgClasses();
  // Created directly and never run modally, so this test queues no steps.
  std::unique_ptr<TForm_MessageDlg> F(TCommonCustomForm::Create<TForm_MessageDlg>(nullptr));
  ASSERT_NE(F->Icon, nullptr);
  ASSERT_NE(F->ic_msgdlg, nullptr);
  for (const char16_t* Name : {u"error", u"information", u"warning", u"question"})
    EXPECT_NE(F->ic_msgdlg->GetSVG(Name), nullptr) << UTF16ToUTF8(Name);
  struct TCase {
    TMsgDlgType Type;
    const char16_t* Image;
  };
  for (const TCase& C : {TCase{mtWarning, u"warning"}, TCase{mtError, u"error"}, TCase{mtInformation, u"information"},
                         TCase{mtConfirmation, u"question"}}) {
    F->SetMsgType(C.Type);
    EXPECT_EQ(F->Icon->PictureHelper()->ImageName(), C.Image);
    // The name alone would match even if the list had no such picture; Valid shows that it can be
    // found.
    EXPECT_TRUE(F->Icon->PictureHelper()->Valid()) << UTF16ToUTF8(C.Image);
  }
  // A fresh form, so the question mark comes from the form as it was streamed and not from the
  // type set last on F.
  std::unique_ptr<TForm_MessageDlg> G(TCommonCustomForm::Create<TForm_MessageDlg>(nullptr));
  G->SetMsgType(mtCustom);
  EXPECT_EQ(G->Icon->PictureHelper()->ImageName(), u"question");
}

// ---------------------------------------------------------------------------
// The remove dialog
// ---------------------------------------------------------------------------

TEST_F(KvDialogs, TheRemoveDialogAsksForDeletionOnlyWhenAllowed) {
  Steps.push_back([&](TCommonCustomForm* F) {
    auto* Dlg = dynamic_cast<TForm_CollectionItemRemoveDlg*>(F);
    ASSERT_NE(Dlg, nullptr);
    EXPECT_EQ(Dlg->CheckBox_WantsDelete->Text(), u"Permanently delete from Library");
    EXPECT_TRUE(Dlg->ConfirmDelete());
    EXPECT_FALSE(Dlg->WantsDelete());
    Dlg->CheckBox_WantsDelete->SetIsChecked(true);
    // The first button on the right is Yes, which ends the dialog with mrYes.
    Dlg->Buttons(TAlignLayout::Right)[0]->Click();
  });
  bool WantsDelete = false;
  // WantsDelete goes both ways: it sets the check box when the dialog opens and receives the
  // answer when it closes. Here it goes in false and comes back true.
  EXPECT_EQ(CollectionItemRemoveDlg(u"Remove the song?", mtConfirmation, mbYesNo, 0, true, WantsDelete, mrNo), mrYes);
  EXPECT_TRUE(WantsDelete);

  // Hidden: the caller's answer comes back as it was, whatever it was.
  for (bool Passed : {true, false}) {
    // Run with true and with false, because a single value could not tell an untouched variable
    // from one that was overwritten with a constant.
    Steps.push_back([&](TCommonCustomForm* F) {
      auto* Dlg = dynamic_cast<TForm_CollectionItemRemoveDlg*>(F);
      ASSERT_NE(Dlg, nullptr);
      EXPECT_FALSE(Dlg->ConfirmDelete());
      EXPECT_FALSE(Dlg->Layout_WantsDelete->Visible());
      Press(F, vkEscape);
    });
    WantsDelete = Passed;
    // This set includes Cancel, which gives Escape a button to answer with.
    EXPECT_EQ(CollectionItemRemoveDlg(u"Remove the song?", mtConfirmation, mbYesNoCancel, 0, false, WantsDelete, mrNo),
              mrCancel);
    EXPECT_EQ(WantsDelete, Passed);
  }

  // A disabled box reads unchecked, and so does the answer.
  Steps.push_back([&](TCommonCustomForm* F) {
    auto* Dlg = dynamic_cast<TForm_CollectionItemRemoveDlg*>(F);
    ASSERT_NE(Dlg, nullptr);
    // The caller passed true, and the box starts out checked accordingly.
    EXPECT_TRUE(Dlg->WantsDelete());
    Dlg->CheckBox_WantsDelete->SetEnabled(false);
    EXPECT_FALSE(Dlg->WantsDelete());
    F->SetModalResult(mrYes);
  });
  // The dialog ends with mrYes, yet the variable changes from true to false: the answer is written
  // back because the choice was offered, and a disabled box counts as a no.
  WantsDelete = true;
  EXPECT_EQ(TForm_CollectionItemRemoveDlg::kvCollectionItemRemoveDlg(u"Remove?", mtWarning, mbYesNo, 0, true,
                                                                     WantsDelete, mrYes),
            mrYes);
  EXPECT_FALSE(WantsDelete);
}

// The row sits in the same panel as the message, so the two share its space and must not overlap.
// The form is shown and painted first, because the rectangles are compared after layout.
TEST_F(KvDialogs, TheRemoveDialogIsTheMessageDialogWithItsRowBelowTheMessage) {
  RegisterLMformCollectionItemRemoveDlgClasses();
  std::unique_ptr<TForm_CollectionItemRemoveDlg> F(TCommonCustomForm::Create<TForm_CollectionItemRemoveDlg>(nullptr));
  ASSERT_NE(F->Layout_WantsDelete, nullptr);
  ASSERT_NE(F->Label_Msg, nullptr);
  EXPECT_EQ(F->ClientHeight(), 99);
  EXPECT_EQ(F->Layout_WantsDelete->Parent(), F->Panel_Message);
  F->SetMsg(u"Remove the song?");
  F->SetBoundsF(0, 0, F->Width(), F->Height());
  F->Show();
  F->Invalidate();
  F->PaintUpdateRects();
  EXPECT_GE(F->Layout_WantsDelete->AbsoluteRect().Top, F->Label_Msg->AbsoluteRect().Bottom);
  EXPECT_EQ(F->Layout_WantsDelete->Height(), 19);
}

// ---------------------------------------------------------------------------
// The input query
// ---------------------------------------------------------------------------

TEST_F(KvDialogs, TheInputQueryTrimsTheAnswerAndRefusesABlankOne) {
  // Two dialogs overlap here. The first click on OK meets a blank answer and opens the error
  // message from within the click, which runs the second step. When that is closed, the click
  // returns, the query is still open with mrNone, and the second answer goes through.
  Steps.push_back([&](TCommonCustomForm* F) {
    auto* Q = dynamic_cast<TForm_InputQuery*>(F);
    ASSERT_NE(Q, nullptr);
    EXPECT_EQ(Q->Caption(), u"New playlist");
    EXPECT_EQ(Q->Label_Prompt->Text(), u"Name:");
    EXPECT_EQ(Q->Edit_Response->Text(), u"Sunday");
    EXPECT_EQ(Q->ActiveControl(), Q->Edit_Response);
    EXPECT_EQ(Q->ClientWidth(), 461);
    EXPECT_EQ(Q->ClientHeight(), 122);
    Q->Edit_Response->SetText(u"   ");
    Q->Button_OK->Click();  // refused: the error shows (next step) and the query stays
    EXPECT_EQ(Q->ModalResult(), mrNone);
    // The blanks around the text are dropped before it is handed back, so the caller gets "abc".
    Q->Edit_Response->SetText(u"  abc  ");
    Q->Button_OK->Click();
  });
  // Queued before the query opens, as it is needed while the first step is still running.
  Steps.push_back([&](TCommonCustomForm* F) {
    auto* Dlg = dynamic_cast<TForm_MessageDlg*>(F);
    ASSERT_NE(Dlg, nullptr);
    EXPECT_EQ(Dlg->Msg(), u"Please enter a value.");
    EXPECT_EQ(Dlg->MsgType(), mtError);
    const std::vector<TkvButton*> Right = Dlg->Buttons(TAlignLayout::Right);
    ASSERT_EQ(Right.size(), 1u);
    EXPECT_EQ(Right[0]->Text(), u"OK");
    EXPECT_TRUE(Right[0]->Default());
    Right[0]->Click();
  });
  String Value = u"Sunday";
  EXPECT_TRUE(TForm_InputQuery::InputQuery(nullptr, u"New playlist", u"Name:", Value));
  EXPECT_EQ(Value, u"abc");
}

// Covers three ways out of the query: Escape, the Cancel button and closing the form. Each has to
// return false and leave the caller's text alone.
TEST_F(KvDialogs, CancellingTheInputQueryLeavesTheValue) {
  std::unique_ptr<TForm> Owner(TCommonCustomForm::CreateNew<TForm>(nullptr));
  // Owned by the form and freed with it. It stands for a control somewhere inside a window, from
  // which the query has to find the form.
  auto* Inside = new TLayout(Owner.get());
  Inside->SetParent(Owner.get());
  // Changes the text before each exit, otherwise an unchanged value would prove nothing.
  const TStep Typed = [](TCommonCustomForm* F) {
    auto* Q = dynamic_cast<TForm_InputQuery*>(F);
    ASSERT_NE(Q, nullptr);
    Q->Edit_Response->SetText(u"changed");
  };
  Steps.push_back([&](TCommonCustomForm* F) {
    Typed(F);
    EXPECT_EQ(F->Owner(), Owner.get()) << "a control's form owns the query";
    Press(F, vkEscape);
  });
  Steps.push_back([&](TCommonCustomForm* F) {
    Typed(F);
    // With no owner given, the query is placed by the main form instead.
    EXPECT_EQ(F->Position(), TFormPosition::MainFormCenter);
    dynamic_cast<TForm_InputQuery*>(F)->Button_Cancel->Click();
  });
  Steps.push_back([&](TCommonCustomForm* F) {
    Typed(F);
    // Closes the form without pressing a button, which has to count as a refusal too.
    F->Close();
  });
  String Value = u"kept";
  EXPECT_FALSE(TForm_InputQuery::InputQuery(Inside, u"Rename", u"Name:", Value));
  EXPECT_FALSE(TForm_InputQuery::InputQuery(nullptr, u"Rename", u"Name:", Value));
  EXPECT_FALSE(TForm_InputQuery::InputQuery(nullptr, u"Rename", u"Name:", Value));
  EXPECT_EQ(Value, u"kept");
}

}  // namespace
