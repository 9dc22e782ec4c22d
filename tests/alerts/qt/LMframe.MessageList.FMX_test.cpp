// The nursery and message list frames on a form under the Qt host, over the real global
// nursery and running message lists: the empty list's label, the state icon table, the count
// or end-type glyph, plus and minus (minus stops at 1), removing the selected row, Show/Hide
// on both lists each on its own, nursery numbers on both lists, and a change announced on
// another thread refreshing the row on the main thread. The message list's picture goes into
// the build folder.
#include "LMframe.MessageList.FMX.h"

#include <memory>
#include <thread>
#include <vector>

#include "AlertListsQtFixture.h"
#include "FMX.Objects.h"
#include "KV.AdvEditRTF.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.Glyph.FMX.h"
#include "KVctrl.Header.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "LM.Alerts.h"
#include "LM.MessageAlertsItem.h"
#include "LMframe.NurseryList.FMX.h"

namespace {

// Puts one message list frame on the form. The frame shows no particular list until a test calls
// SetAlertType. Changes to alerts reach the rows through the main thread's queue, which is why
// tests call Pump between a change and its check.
class MessageListQt : public lmrtest::AlertListsQt {
 protected:
  void SetUp() override {
    AlertListsQt::SetUp();
    // The form owns the frame, so the fixture keeps a plain pointer and does not free it.
    Frame = TFrame_MessageList::Create(Form.get());
    Frame->SetParent(Form.get());
    Frame->SetAlign(TAlignLayout::Client);
  }
  TkvMessageAlerts* Live() { return GetMessageAlerts(atLive); }
  TkvMessageAlerts* Alt() { return GetMessageAlerts(atAlt); }
  void Add(TkvMessageAlerts* L, const String& ID, int32_t RepeatCount) {
    // The text is built from the ID, so alert A reads "Message A"; the row check relies on this to
    // match each row with its alert.
    L->AddMessageAlert(ID, PlainTextToRTF(u"Message " + ID), RepeatCount, nullptr);
  }
  // Adds an alert that ends by its end type instead of a number of passes. The end token is set
  // for both types, so a manual alert carries one too and must still show the manual glyph.
  void AddEnded(TkvMessageAlerts* L, const String& ID, TkvAlertEndType EndType) {
    TkvAlert A(atLive, ID);
    A.SetRTF(PlainTextToRTF(u"Message " + ID));
    A.SetExpirationType(EndType);
    A.SetEndToken(u"TIMER");
    L->AddMessageAlert(ID, A, nullptr);
  }
  // Fetch the row again after anything that rebuilds the list, because a rebuild frees the old row
  // objects.
  TFrame_MessageListItem* Row(int32_t I) { return Frame->FrameList()->Items(I); }
  static String Icon(TFrame_MessageListItem* R) {
    // A state icon is hidden through its opacity, so a picture name left in an invisible glyph is
    // reported as no icon.
    return R->FGlyphIcon->Opacity() > 0 ? R->FGlyphIcon->PictureHelper()->ImageName() : String();
  }
  static String CountText(TFrame_MessageListItem* R) { return R->FTextCount->Text(); }
  // The row's click, delivered as the row defers it.
  void Select(int32_t I) {
    Row(I)->Button_MainClick(nullptr);
    Pump();
  }

  TFrame_MessageList* Frame = nullptr;
};

TEST_F(MessageListQt, AnEmptyListShowsItsLabelInsteadOfTheHeader) {
  Frame->SetAlertType(atLive);
  ShowForm();
  EXPECT_EQ(Frame->Count(), 0);
  EXPECT_TRUE(Frame->Label_NoMessage->Visible());
  EXPECT_EQ(Frame->Label_NoMessage->Text(), u"There are no running messages.");
  EXPECT_FALSE(Frame->HeaderControl->Visible());
  // Added after the frame was bound to the live list, so the row has to arrive through the change
  // notice and not through the first fill.
  Add(Live(), u"A", 3);
  Pump();
  EXPECT_EQ(Frame->Count(), 1);
  EXPECT_FALSE(Frame->Label_NoMessage->Visible());
  EXPECT_TRUE(Frame->HeaderControl->Visible());
  EXPECT_EQ(Frame->Button_ShowHide->Text(), u"Hide");
  for (TkvSpeedButton* B : {Frame->Button_Next, Frame->Button_Priority, Frame->button_minus, Frame->button_plus})
    EXPECT_FALSE(B->Enabled()) << "disabled without a selected row";
}

TEST_F(MessageListQt, TheStateIconCountAndEndGlyphFollowTheAlerts) {
  Frame->SetAlertType(atLive);
  Add(Live(), u"A", 3);
  Add(Live(), u"B", 2);
  Add(Live(), u"C", 5);
  AddEnded(Live(), u"D", etManual);
  AddEnded(Live(), u"E", etTimeToken);
  // A is current and scrolling, so a priority alert waits for its pass.
  Live()->SetCurrentMessage(Live()->ItemByID(u"A"));
  Live()->ItemByID(u"A")->SetScrolling(true);
  Live()->ItemByID(u"B")->SetPriority(true);
  ShowForm();
  ASSERT_EQ(Frame->Count(), 5);
  // Reads the rows afresh at every call, so the same lambda serves before and after each change.
  const auto Icons = [&] {
    std::vector<String> R;
    for (int32_t I = 0; I < Frame->Count(); ++I) R.push_back(Icon(Row(I)));
    return R;
  };
  // A is current, B has a waiting priority, and the other three have no state to show.
  EXPECT_EQ(Icons(), (std::vector<String>{u"arrowright", u"exclamation", u"", u"", u""}));
  // A next choice clears the priority.
  Live()->ItemByID(u"C")->SetNext(true);
  Pump();
  EXPECT_EQ(Icons(), (std::vector<String>{u"arrowright", u"", u"letter_n", u"", u""}));
  // A is still current here, so the two states merge into one icon instead of one hiding the
  // other.
  Live()->ItemByID(u"A")->SetPriority(true);
  Pump();
  EXPECT_EQ(Icons()[0], u"arrow_exclamation") << "priority and current";
  // Priority and current, next, counts and both end glyphs.
  SavePicture("message-list.png");

  struct Expect {
    const char* What;
    String Count;
    String Glyph;
  };
  const Expect Rows[] = {
      {"duration 3", u"3", String()},
      {"duration 2", u"2", String()},
      {"duration 5", u"5", String()},
      {"manual end", String(), u"repeat_on"},
      {"time-token end", String(), u"stop_watch"},
  };
  for (int32_t I = 0; I < 5; ++I) {
    TFrame_MessageListItem* R = Row(I);
    EXPECT_EQ(CountText(R), Rows[I].Count) << Rows[I].What;
    if (Rows[I].Glyph.empty()) {
      EXPECT_EQ(R->FGlyphExp->Opacity(), 0) << Rows[I].What;
      // Without a glyph the count moves up to the spacer and leaves no gap. A spacer at 100 with
      // width 8 and a left margin of 4, for example, would put the text at 112.
      EXPECT_NEAR(R->FTextCount->Position()->X(),
                  R->FSpacer1->Position()->X() + R->FSpacer1->Width() + R->FTextCount->Margins()->Left(), 0.01)
          << Rows[I].What;
    } else {
      EXPECT_EQ(R->FGlyphExp->Opacity(), 1) << Rows[I].What;
      EXPECT_EQ(R->FGlyphExp->PictureHelper()->ImageName(), Rows[I].Glyph) << Rows[I].What;
    }
    EXPECT_EQ(R->FTextMessageID->Text(), u"Message " + R->MessageItem()->ID()) << Rows[I].What;
  }
}

TEST_F(MessageListQt, PlusAndMinusMoveTheSelectedCountMinusStoppingAtOne) {
  Frame->SetAlertType(atLive);
  Add(Live(), u"A", 2);
  AddEnded(Live(), u"M", etManual);
  ShowForm();
  // The manual alert is selected first: it can still be given priority, but it has no count for
  // plus to raise.
  Select(1);
  EXPECT_TRUE(Frame->Button_Priority->Enabled());
  EXPECT_FALSE(Frame->button_plus->Enabled()) << "a manual alert has no count";
  Select(0);
  EXPECT_EQ(Frame->SelectedIndex(), 0);
  ASSERT_TRUE(Frame->button_minus->Enabled());
  Ref<IkvMessageAlertItem> A = Live()->ItemByID(u"A");
  // The count goes 2 to 1 here. The second minus calls the handler itself, which must leave it at
  // 1, so the lower limit does not rest on the button alone. The two plus steps then give 2 and 3.
  Click(Frame->button_minus);
  EXPECT_EQ(A->RepeatCount(), 1);
  EXPECT_EQ(CountText(Row(0)), u"1");
  Frame->button_minusClick(nullptr);
  EXPECT_EQ(A->RepeatCount(), 1) << "minus stops at 1";
  Click(Frame->button_plus);
  Frame->button_plusClick(nullptr);
  EXPECT_EQ(A->RepeatCount(), 3);
  EXPECT_EQ(CountText(Row(0)), u"3");
  // Next and Priority toggle.
  Frame->Button_NextClick(nullptr);
  // With no message running, the chosen alert may become current straight away instead of waiting
  // as next, so either state is accepted.
  EXPECT_TRUE(A->Next() || A->Current());
  Frame->Button_PriorityClick(nullptr);
  EXPECT_TRUE(A->Priority());
  Frame->Button_PriorityClick(nullptr);
  EXPECT_FALSE(A->Priority());
}

TEST_F(MessageListQt, RemovingTheSelectedRowClearsTheSelectionAndRemovesFromBothLists) {
  Frame->SetAlertType(atLive);
  // Both lists get the same IDs, as removal through the live frame has to find the alert in the
  // alternate list as well.
  for (TkvMessageAlerts* L : {Live(), Alt()}) {
    Add(L, u"A", 3);
    Add(L, u"B", 3);
  }
  ShowForm();
  Select(1);
  ASSERT_EQ(Frame->SelectedIndex(), 1);
  ASSERT_NE(Row(1)->FButtonRemove, nullptr);
  Row(1)->ButtonRemoveClick(nullptr);
  Pump();
  // The selection is cleared and does not pass on to the remaining row, so the buttons that need a
  // selected row go off again.
  EXPECT_EQ(Frame->SelectedIndex(), -1);
  EXPECT_FALSE(Frame->Button_Priority->Enabled());
  // Not current, so both lists drop it at once.
  EXPECT_EQ(Live()->IndexOfID(u"B"), -1);
  EXPECT_EQ(Alt()->IndexOfID(u"B"), -1);
  EXPECT_EQ(Frame->Count(), 1);
}

TEST_F(MessageListQt, ShowHideInvertsTheFramesListAndTheAlternateListEachOnItsOwn) {
  auto* FoldBack = TFrame_MessageList::Create(Form.get());
  FoldBack->SetParent(Form.get());
  FoldBack->SetAlertType(atFoldBack);
  Frame->SetAlertType(atLive);
  // Both lists start visible, and one click inverts the live and the alternate list. The fold-back
  // frame's click below inverts its own list and the alternate one, which brings the alternate
  // list back while the live list stays hidden.
  Frame->Button_ShowHideClick(nullptr);
  EXPECT_FALSE(Live()->Visible());
  EXPECT_FALSE(Alt()->Visible());
  EXPECT_EQ(Frame->Button_ShowHide->Text(), u"Show");
  FoldBack->Button_ShowHideClick(nullptr);
  EXPECT_FALSE(GetMessageAlerts(atFoldBack)->Visible());
  EXPECT_TRUE(Alt()->Visible()) << "inverted again by the other frame";
  EXPECT_FALSE(Live()->Visible());
  EXPECT_EQ(FoldBack->Button_ShowHide->Text(), u"Show");
  // Deleting an owned component also takes it off its owner's list, so the form will not free it a
  // second time.
  delete FoldBack;
}

TEST_F(MessageListQt, AChangeOnAnotherThreadRefreshesTheRowOnTheMainThread) {
  Frame->SetAlertType(atLive);
  Add(Live(), u"A", 4);
  ShowForm();
  ASSERT_EQ(CountText(Row(0)), u"4");
  Ref<IkvMessageAlertItem> A = Live()->ItemByID(u"A");
  // The join completes the change, 4 - 2 = 2, before the next check. The main thread has not run
  // its queue in between, so the row must still show 4 until Pump.
  std::thread([&] { A->AdjustRepeatCount(-2, 1); }).join();
  EXPECT_EQ(CountText(Row(0)), u"4") << "not touched off the main thread";
  Pump();
  EXPECT_EQ(CountText(Row(0)), u"2");
  // A rebuild frees the row; a change announced afterwards reaches no freed row.
  Ref<IkvMessageAlertItem> Kept = A;
  Frame->FrameList()->AddItems();
  std::thread([&] { Kept->AdjustRepeatCount(-1, 1); }).join();
  Pump();
  EXPECT_EQ(CountText(Row(0)), u"1");
}

TEST_F(MessageListQt, NurseryNumbersGoToBothListsAndTheRowsFollowTheLiveList) {
  TFrame_NurseryList* Nursery = TFrame_NurseryList::Create(Form.get());
  Nursery->SetParent(Form.get());
  Nursery->SetAlign(TAlignLayout::Top);
  ShowForm();
  const auto Ids = [&] {
    std::vector<String> R;
    for (int32_t I = 0; I < Nursery->FrameList()->Count(); ++I) R.push_back(Nursery->FrameList()->Items(I)->ID());
    return R;
  };
  // Entering 12, 7 and 12 again leaves 7 and 12: the repeated number moves to the end and is not
  // listed twice. The alternate list must agree, with 12 at index 1.
  Nursery->AddNurseryID(u"12");
  Nursery->AddNurseryID(u"7");
  Nursery->AddNurseryID(u"12");
  EXPECT_EQ(Ids(), (std::vector<String>{u"7", u"12"})) << "an existing number moves to the end";
  EXPECT_EQ(GetNurseryAlerts(atAlt)->IndexOfID(u"12"), 1);
  TFrame_NurseryListItem* Seven = Nursery->FrameList()->Items(0);
  ASSERT_NE(Seven->TextNumber(), nullptr);
  EXPECT_EQ(Seven->TextNumber()->Text(), u"7");
  ASSERT_NE(Seven->ButtonRemove(), nullptr);
  // The remove button belongs to the row it deletes, so Seven must not be used after this click.
  Click(Seven->ButtonRemove());
  EXPECT_EQ(Ids(), (std::vector<String>{u"12"}));
  EXPECT_EQ(GetNurseryAlerts(atLive)->IndexOfID(u"7"), -1);
  EXPECT_EQ(GetNurseryAlerts(atAlt)->IndexOfID(u"7"), -1);
  delete Nursery;
  // The live list outlives the frame, so the frame has to take its handler off when it is
  // destroyed; otherwise the next change would call into a freed object.
  EXPECT_FALSE(bool(GetNurseryAlerts(atLive)->OnChanged()));
}

}  // namespace
