// The shortcut list and its popup on the Qt host: the rows of a key string and the key
// string read back without repeats; a row's remove button frees the row once the click is
// over; the popup's key capture through real key events (a lone Ctrl shows "CTRL+" with
// "Add" off and its release clears the edit; Ctrl+C then Enter adds a row; "Add" adds and
// keeps the text), and ShowPopup's result: the same key string and no change when nothing
// was edited, the rows as they are when it closes otherwise.
#include <vector>

#include "FMX.Objects.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.Edit.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "LMframe.NurseryList.FMX.h"
#include "LMframe.PopupShortCuts.FMX.h"
#include "LMframe.ShortCutList.FMX.h"
#include "LabelListsQtFixture.h"
#include "System.SysUtils.h"

namespace {

using lmrtest::LabelListsQt;

std::vector<String> RowTexts(TFrame_ShortCutList* L) {
  std::vector<String> R;
  for (int32_t I = 0; I < L->FrameList()->Count(); ++I) {
    TFrame_ShortCutItem* Row = L->FrameList()->Items(I);
    R.push_back(Row->TextKeyCode() ? Row->TextKeyCode()->Text() : u"<no text part>");
  }
  return R;
}

class ShortCutListQt : public LabelListsQt {
 protected:
  TFrame_ShortCutList* MakeList() {
    TFrame_ShortCutList* L = TFrame_ShortCutList::Create(Form.get());
    L->SetParent(Form.get());
    L->SetBounds(10, 10, 300, 200);
    return L;
  }
  TkvSpeedButton* MakeTarget() {
    auto* T = new TkvSpeedButton(Form.get());
    T->SetParent(Form.get());
    T->SetBounds(10, 10, 160, 24);
    return T;
  }
};

TEST_F(ShortCutListQt, RowsFollowTheKeyStringAndReadBackWithoutRepeats) {
  struct Case {
    const char16_t* Keys;
    std::vector<String> Texts;
    const char16_t* ReadBack;
  };
  const Case Cases[] = {
      {u"", {}, u""},
      {u"C-67,S-86", {u"CTRL+C", u"SHIFT+V"}, u"C-67,S-86"},
      // Repeats go, the first of entries equal but for case staying (the display reads
      // only upper-case modifier letters).
      {u"C-67,36,c-67", {u"CTRL+C", u"HOME", u"C"}, u"C-67,36"},
      // Only commas separate: an empty entry is a row of its own.
      {u"CS-116,,36", {u"SHIFT+CTRL+F5", u"", u"HOME"}, u"CS-116,,36"},
  };
  ShowForm();
  for (const Case& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(C.Keys));
    TFrame_ShortCutList* L = MakeList();
    EXPECT_EQ(L->FrameList()->Count(), 0) << "no rows until the key string is written";
    L->SetKeyString(C.Keys);
    Pump();
    EXPECT_EQ(RowTexts(L), C.Texts);
    EXPECT_EQ(L->KeyString(), String(C.ReadBack));
    delete L;
  }
}

TEST_F(ShortCutListQt, TheRemoveButtonFreesItsRowAfterTheClickAndNoRowsGiveTheEmptyString) {
  ShowForm();
  TFrame_ShortCutList* L = MakeList();
  L->SetKeyString(u"C-67,S-86");
  Pump();
  ASSERT_EQ(L->FrameList()->Count(), 2);
  for (int32_t I = 0; I < 2; ++I) {
    TFrame_ShortCutItem* Row = L->FrameList()->Items(0);
    ASSERT_NE(Row->ButtonRemove(), nullptr) << "the look's remove button";
    const TPointF C = Row->ButtonRemove()->LocalToAbsolute(
        TPointF(Row->ButtonRemove()->Width() / 2, Row->ButtonRemove()->Height() / 2));
    QTest::mouseClick(Widget(), Qt::LeftButton, {}, QPoint(int(C.X), int(C.Y)));
    // The click only queued the removal; the queue runs with the pump.
    Pump();
    EXPECT_EQ(L->FrameList()->Count(), 1 - I);
  }
  EXPECT_EQ(L->KeyString(), u"");
  // A removal queued for a row that its list frees first runs no more.
  L->SetKeyString(u"36");
  ASSERT_EQ(L->FrameList()->Count(), 1);
  L->FrameList()->Items(0)->ButtonRemoveClick(nullptr);
  delete L;
  Pump();
}

TEST_F(ShortCutListQt, ThePopupCapturesCombinationsFromRealKeys) {
  ShowForm();
  TkvSpeedButton* Target = MakeTarget();
  struct Seen {
    String CtrlText;
    bool CtrlAdd = true;
    String AfterCtrlRelease = u"?";
    String CombinationText;
    bool CombinationAdd = false;
    String AfterEnter = u"?";
    String AfterAddClicks;
    String ListKeys;
  } S;
  DuringPopup<TFrame_PopupShortCuts>([&](TFrame_PopupShortCuts* P) {
    EXPECT_FALSE(P->Button_Add->Enabled()) << "Add is off at the start";
    EXPECT_EQ(P->Label_AddNew->Text(), u"Add New ShortCut");
    QWidget* W = PopupWidget(P);
    ASSERT_NE(W, nullptr);
    P->Edit_ShortCut->SetFocus();
    // Ctrl alone (Qt's event for a modifier key reports the state after it: Ctrl held).
    QTest::keyPress(W, Qt::Key_Control);
    Pump();
    S.CtrlText = P->Edit_ShortCut->Text();
    S.CtrlAdd = P->Button_Add->Enabled();
    QTest::keyRelease(W, Qt::Key_Control);
    Pump();
    S.AfterCtrlRelease = P->Edit_ShortCut->Text();

    QTest::keyPress(W, Qt::Key_C, Qt::ControlModifier);
    Pump();
    S.CombinationText = P->Edit_ShortCut->Text();
    S.CombinationAdd = P->Button_Add->Enabled();
    QTest::keyRelease(W, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(W, Qt::Key_Return);
    Pump();
    S.AfterEnter = P->Edit_ShortCut->Text();

    QTest::keyPress(W, Qt::Key_V, Qt::ShiftModifier);
    Pump();
    QTest::mouseClick(W, Qt::LeftButton, {}, At(P->Button_Add, 10, 10));
    Pump();
    QTest::mouseClick(W, Qt::LeftButton, {}, At(P->Button_Add, 10, 10));
    Pump();
    S.AfterAddClicks = P->Edit_ShortCut->Text();
    S.ListKeys = P->KeyString();
    const QImage Img = W->grab().toImage();
    SaveImage(Img, "shortcut-popup.png");
    P->SetPopupResult(mrOk);
  });
  String Keys = u"36";
  const bool Changed = TFrame_PopupShortCuts::ShowPopup(Form.get(), Target, Keys);
  EXPECT_EQ(S.CtrlText, u"CTRL+");
  EXPECT_FALSE(S.CtrlAdd) << "a lone modifier key";
  EXPECT_EQ(S.AfterCtrlRelease, u"");
  EXPECT_EQ(S.CombinationText, u"CTRL+C");
  EXPECT_TRUE(S.CombinationAdd);
  EXPECT_EQ(S.AfterEnter, u"") << "Enter adds and clears";
  EXPECT_EQ(S.AfterAddClicks, u"SHIFT+V") << "Add keeps the text";
  EXPECT_EQ(S.ListKeys, u"36,C-67,S-86") << "added twice, once in the key string";
  EXPECT_TRUE(Changed);
  EXPECT_EQ(Keys, u"36,C-67,S-86");
}

TEST_F(ShortCutListQt, ClosingThePopupWithoutAnEditHandsBackTheSameKeyString) {
  ShowForm();
  TkvSpeedButton* Target = MakeTarget();
  int32_t Rows = -1;
  DuringPopup<TFrame_PopupShortCuts>([&](TFrame_PopupShortCuts* P) {
    Rows = P->Frame_ShortCutList->FrameList()->Count();
    QWidget* W = PopupWidget(P);
    ASSERT_NE(W, nullptr);
    P->Edit_ShortCut->SetFocus();
    // Escape passes the edit by and closes the popup.
    QTest::keyClick(W, Qt::Key_Escape);
  });
  String Keys = u"C-67,S-86";
  EXPECT_FALSE(TFrame_PopupShortCuts::ShowPopup(Form.get(), Target, Keys));
  EXPECT_EQ(Rows, 2);
  EXPECT_EQ(Keys, u"C-67,S-86");

  // Removing every row is a change to the empty string.
  DuringPopup<TFrame_PopupShortCuts>([&](TFrame_PopupShortCuts* P) {
    TFrame_FrameListShortCut* L = P->Frame_ShortCutList->FrameList();
    while (L->Count() > 0) L->RemoveItem(0);
    P->SetPopupResult(mrOk);
  });
  EXPECT_TRUE(TFrame_PopupShortCuts::ShowPopup(Form.get(), Target, Keys));
  EXPECT_EQ(Keys, u"");
}

}  // namespace
