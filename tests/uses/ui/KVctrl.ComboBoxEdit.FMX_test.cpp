// The combo box edit on the fake platform with the kit's styles: the digits-only field,
// the keys it hands to the combo, typed text against the items, and the focus it lends.
#include "KVctrl.ComboBoxEdit.FMX.h"

#include <memory>

#include "FMX.Platform.Fakes.h"
#include "FMX.Styles.h"
#include "KV.ControlStyles.FMX.h"
#include "KV.Forms.FMX.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.StyleResource.FMX.h"
#include "System.Thread.h"
#include "System.UITypes.h"

#include <gtest/gtest.h>

namespace {

// Runs posted calls until the queue is empty, with an upper limit so that a call queuing itself
// again cannot hang the test.
void Pump() {
  for (int I = 0; I < 20 && CheckSynchronize(0); ++I) {
  }
}

class KvComboBoxEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetInterfaceColorState();
    RegisterKitControlClasses();
    RegisterKVFormsClasses();
    Kit.reset(CreateKitStyleBook(nullptr));
    Controls.reset(CreateKitControlStyleBook(nullptr));
    Main.reset(TCommonCustomForm::CreateNew<TkvForm>(nullptr));
    Main->SetBoundsF(100, 100, 600, 400);
    Main->Show();
    // The form owns the combo, which goes when Main is reset in TearDown.
    C = new TkvComboBoxEdit(Main.get());
    C->SetParent(Main.get());
    C->SetBounds(20, 30, 150, 22);
    // The items are numbers as text, so the indices differ from the values: index 0 is 8 and index
    // 2 is 12.
    for (const char16_t* S : {u"8", u"10", u"12", u"14"}) C->Items()->Add(S);
    C->OnChange = [this](TObject*) { ++Changes; };
    // Counted apart from OnChange, because this event comes while typing and the other when the
    // editing ends.
    C->OnChangeTracking = [this](TObject*) { ++Tracking; };
    C->ApplyStyleLookup();
    // Loads the field's presentation, which does the typing.
    C->Editor()->PrepareForPaint();
  }
  // Posted work from closing the popups has to run before the form frees the combo, and the style
  // books go last since the controls use them.
  void TearDown() override {
    TkvPopupForm::CloseActivePopups(nullptr, false, false);
    Pump();
    Main.reset();
    Pump();
    Controls.reset();
    Kit.reset();
    ResetInterfaceColorState();
  }
  // A key typed into the field; answers what reached the field's own handling.
  std::pair<uint16_t, char16_t> Type(uint16_t Key, char16_t Ch = 0) {
    // KeyDown may overwrite both values, so copies are passed and returned. A key that comes back
    // as 0 was consumed before the field could handle it.
    uint16_t K = Key;
    char16_t KC = Ch;
    C->Editor()->KeyDown(K, KC, {});
    return {K, KC};
  }
  void TypeText(const String& S) {
    // The characters go in as key input through the field's presentation, so its filter and its
    // change events take part as with a real user.
    C->Editor()->SetFocus();
    for (char16_t Ch : S) C->Editor()->InsertKey(0, Ch, {});
  }

  TFakePlatform Platform;
  std::unique_ptr<TStyleBook> Kit;
  std::unique_ptr<TStyleBook> Controls;
  std::unique_ptr<TkvForm> Main;
  TkvComboBoxEdit* C = nullptr;
  int Changes = 0;
  int Tracking = 0;
};

TEST_F(KvComboBoxEdit, NumbersOnlySwallowsEverythingButDecimalDigits) {
  C->SetNumbersOnly(true);
  C->Editor()->SetFocus();
  struct Case {
    const char* What;
    uint16_t Key;
    char16_t Ch;
    const char16_t* Want;  // the field's text after the key, from "12" with the caret at 1
  };
  const Case Cases[] = {
      {"a digit", 0, u'7', u"172"},
      {"an Arabic-Indic digit", 0, u'\u0663', u"1\u06632"},
      {"a Devanagari digit", 0, u'\u0967', u"1\u09672"},
      {"a letter", 0, u'a', u"12"},
      {"a superscript two (not a decimal digit)", 0, u'\u00B2', u"12"},
      {"Backspace", vkBack, 0, u"12"},
      {"Delete", vkDelete, 0, u"12"},
  };
  // Text and caret are set anew for each case, since a digit changes both. From 12 with the caret
  // at 1, a 7 goes in between and gives 172. Decimal digits of other scripts are let through too,
  // while Backspace and Delete are blocked like letters.
  for (const Case& K : Cases) {
    C->Editor()->SetTextNoChange(u"12");
    C->Editor()->SetCaretPosition(1);
    C->Editor()->InsertKey(K.Key, K.Ch, {});
    EXPECT_EQ(C->Editor()->Text(), String(K.Want)) << K.What;
  }
  // In this mode the arrow keys are consumed as well: the caret stays at 1 and the key comes back
  // as 0.
  for (uint16_t Arrow : {vkLeft, vkRight, vkUp, vkDown}) {
    C->Editor()->SetTextNoChange(u"12");
    C->Editor()->SetCaretPosition(1);
    const auto [Key, Ch] = Type(Arrow);
    EXPECT_EQ(Key, 0) << Arrow;
    EXPECT_EQ(C->Editor()->CaretPosition(), 1) << Arrow;
  }
  EXPECT_EQ(C->ItemIndex(), -1) << "Up and Down never reached the combo";
}

TEST_F(KvComboBoxEdit, UpAndDownStepTheItemsAndReplaceTheTypedTextAllSelected) {
  // 9 is no item, so the index is -1 and the first Down leads to item 0. Selecting the whole text
  // lets the next typed character replace it.
  TypeText(u"9");
  Type(vkDown);
  EXPECT_EQ(C->ItemIndex(), 0);
  EXPECT_EQ(C->Editor()->Text(), u"8");
  EXPECT_EQ(C->Editor()->SelText(), u"8") << "all of it selected";
  Type(vkDown);
  Type(vkDown);
  EXPECT_EQ(C->ItemIndex(), 2);
  EXPECT_EQ(C->Editor()->Text(), u"12");
  // One step back from index 2 to index 1, which is 10.
  Type(vkUp);
  EXPECT_EQ(C->Editor()->Text(), u"10");
  const int Before = Changes;
  Type(vkReturn);
  EXPECT_NE(C->Popup(), nullptr) << "Enter reached the combo, which drops the list";
  EXPECT_GE(Changes, Before);
}

TEST_F(KvComboBoxEdit, TypedTextMatchesAnItemOrClearsTheIndexAndOnChangeWaitsForTheEnd) {
  C->SetItemIndexNoChange(0);
  C->DropDown();
  ASSERT_NE(C->ListBox(), nullptr);
  C->Editor()->SelectAll();
  // The text passes through 1, which equals no item and clears the combo's index at once. The full
  // 12 then matches item 2, but with the list open the match is marked only there.
  TypeText(u"12");
  EXPECT_EQ(C->Text(), u"12") << "the combo follows the field";
  EXPECT_EQ(C->ListBox()->ItemIndex(), 2) << "the equal item is highlighted";
  EXPECT_EQ(C->ItemIndex(), -1) << "not yet applied (the 1 typed first matched nothing)";
  EXPECT_EQ(Changes, 0);
  EXPECT_GT(Tracking, 0);
  C->ClosePopup();
  // The apply is posted by the close, as for a pick with the mouse.
  Pump();
  EXPECT_EQ(C->ItemIndex(), 2) << "closing applied the highlighted item";

  const int ChangesBefore = Changes;
  C->Editor()->SelectAll();
  // The list is closed now, so there is no row to mark. The index falls back to -1, and the typed
  // text stays in the combo.
  TypeText(u"13");
  EXPECT_EQ(C->ItemIndex(), -1) << "no item is 13";
  EXPECT_EQ(Changes, ChangesBefore) << "no change while typing";
  // Signals the end of editing directly, and the event held back while typing comes exactly once.
  C->Editor()->Model()->Change();  // editing finished
  EXPECT_EQ(Changes, ChangesBefore + 1);
  EXPECT_EQ(C->Text(), u"13");
}

TEST_F(KvComboBoxEdit, TheComboIsFocusedWhileOnlyItsFieldIs) {
  EXPECT_FALSE(C->IsFocused());
  // The focus goes to the inner field, yet the combo has to report itself as focused, because to
  // its surroundings the two are one control.
  C->Editor()->SetFocus();
  EXPECT_TRUE(C->Editor()->IsFocused());
  EXPECT_TRUE(C->IsFocused());
  // The field lies over the combo's text area, in the combo's text alignment.
  TControl* L = C->LayoutMain();
  ASSERT_NE(L, nullptr);
  EXPECT_GT(C->Editor()->Width(), 0);
  // The field must not reach past the combo's right edge.
  EXPECT_LE(C->Editor()->Position()->X() + C->Editor()->Width(), C->Width());
  EXPECT_EQ(C->Editor()->TextSettings()->HorzAlign(), C->TextSettings()->HorzAlign());
}

}  // namespace
