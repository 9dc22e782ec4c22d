// The list combo box on the class library's fake platform, with the kit's styles: the
// change rules of its two setters, the drop-down with its posted apply, the keyboard and
// the menu drop-down of a combo without items.
#include "KVctrl.ComboBox.FMX.h"

#include <memory>
#include <vector>

#include "FMX.Menus.h"
#include "FMX.Platform.Fakes.h"
#include "FMX.Styles.h"
#include "KV.ControlStyles.FMX.h"
#include "KV.Forms.FMX.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.StyleResource.FMX.h"
#include "System.Clock.h"
#include "System.Thread.h"
#include "System.UITypes.h"

#include <gtest/gtest.h>

namespace {

// Runs the queued calls of the main thread until none is left. The limit of 20 rounds keeps a call
// that queues itself again from hanging the test.
void Pump() {
  for (int I = 0; I < 20 && CheckSynchronize(0); ++I) {
  }
}

// Gives each test a shown form with the kit's styles and a count of the OnChange events raised by
// the combos from Make.
class KvComboBox : public ::testing::Test {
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
  }
  // The order matters: popups are closed and their posted work is run while the form and its
  // combos still exist. The form goes before the style books, and the second Pump runs what its
  // release may have queued.
  void TearDown() override {
    TkvPopupForm::CloseActivePopups(nullptr, false, false);
    Pump();
    Main.reset();
    Pump();
    Controls.reset();
    Kit.reset();
    ResetInterfaceColorState();
  }
  template <typename T = TkvComboBox>
  T* Make(std::initializer_list<String> Items) {
    // The form owns the combo, so the tests never delete it. OnChange is attached once the items
    // are in, and the style is applied at once because nothing paints here.
    auto* C = new T(Main.get());
    C->SetParent(Main.get());
    C->SetBounds(20, 30, 150, 22);
    for (const String& S : Items) C->Items()->Add(S);
    C->OnChange = [this](TObject*) { ++Changes; };
    C->ApplyStyleLookup();
    return C;
  }
  // The key and character are local copies, so whatever the combo writes back to them is lost.
  // Tests that need to see whether a key was consumed call KeyDown themselves.
  static void Key(TkvCustomComboBox* C, uint16_t K, char16_t Ch = 0, TShiftState Shift = {}) {
    C->KeyDown(K, Ch, Shift);
  }

  // Declared first, so it is created before the style books and the form and destroyed after them.
  TFakePlatform Platform;
  std::unique_ptr<TStyleBook> Kit;
  std::unique_ptr<TStyleBook> Controls;
  std::unique_ptr<TkvForm> Main;
  int Changes = 0;
};

TEST_F(KvComboBox, OnlyTheFiringSetterFiresAndOnlyWhenTheTextChanges) {
  TkvComboBox* C = Make({u"Alpha", u"Beta", u"Beta", u"Gamma"});
  struct Step {
    const char* What;
    bool Fire;
    int32_t Index;
    int32_t WantIndex;
    const char16_t* WantText;
    int WantChanges;
  };
  const Step Steps[] = {
      {"a new text fires", true, 1, 1, u"Beta", 1},
      {"another item of the same text does not", true, 2, 2, u"Beta", 1},
      {"the same index does nothing", true, 2, 2, u"Beta", 1},
      {"the change-free setter never fires", false, 3, 3, u"Gamma", 1},
      {"an index past the items is kept with an empty text", true, 7, 7, u"", 2},
      {"an index at Count is kept too", false, 4, 4, u"", 2},
      {"back to an item", false, 0, 0, u"Alpha", 2},
      {"none", true, -1, -1, u"", 3},
  };
  // The steps build on each other, and so does the expected count. What fires is a change of the
  // text, not of the index: going from 1 to 2 stays on Beta and is silent, while going from Gamma
  // to the missing item 7 empties the text and fires.
  for (const Step& S : Steps) {
    if (S.Fire)
      C->SetItemIndex(S.Index);
    else
      C->SetItemIndexNoChange(S.Index);
    EXPECT_EQ(C->ItemIndex(), S.WantIndex) << S.What;
    EXPECT_EQ(C->Text(), String(S.WantText)) << S.What;
    EXPECT_EQ(Changes, S.WantChanges) << S.What;
  }
  C->SetTextNoChange(u"typed");
  EXPECT_EQ(Changes, 3) << "TextNoChange never fires";
  C->SetText(u"Gamma");
  EXPECT_EQ(Changes, 4) << "Text fires on a new text";
  C->SetText(u"Gamma");
  EXPECT_EQ(Changes, 4) << "and not on the same text again";
}

TEST_F(KvComboBox, NewItemStringsKeepTheIndexAndTheTextFollowsWithoutAnEvent) {
  TkvComboBox* C = Make({u"one", u"two", u"three"});
  C->SetItemIndex(1);
  Changes = 0;
  // Renames the selected item in place. The text shown is taken from the item, so it has to
  // follow, but the user chose nothing new and no event is due.
  C->Items()->SetStrings(1, u"deux");
  EXPECT_EQ(C->ItemIndex(), 1);
  EXPECT_EQ(C->Text(), u"deux");
  EXPECT_EQ(Changes, 0);
  C->Clear();
  EXPECT_EQ(C->ItemIndex(), -1);
  EXPECT_EQ(C->Text(), u"");
  EXPECT_EQ(C->Count(), 0);
}

// Closing only posts the apply, so code in OnClosePopup and right after ClosePopup still sees the
// old index. The new one arrives when the queue runs, which is what Pump stands for here.
TEST_F(KvComboBox, APickInTheOpenListIsAppliedOneTurnAfterTheClose) {
  TkvComboBox* C = Make({u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h", u"i", u"j"});
  C->SetItemHeight(20);
  C->SetItemIndexNoChange(1);
  std::vector<int32_t> SeenInClose;
  C->OnClosePopup = [&](TObject*) { SeenInClose.push_back(C->ItemIndex()); };
  C->DropDown();
  ASSERT_NE(C->Popup(), nullptr);
  ASSERT_NE(C->ListBox(), nullptr);
  EXPECT_TRUE(C->Popup()->IsOpen());
  EXPECT_TRUE(C->DroppedDown());
  EXPECT_TRUE(C->IsPressed()) << "pressed while dropped down";
  // The list is 20 wider than the combo. Its height covers eight rows of 20 plus the list's
  // border, although there are ten items.
  EXPECT_FLOAT_EQ(C->Popup()->Width(), 150 + 20);
  EXPECT_FLOAT_EQ(C->Popup()->Height(), 8 * 20 + C->ListBox()->BorderHeight()) << "eight rows of ten";
  EXPECT_EQ(C->ListBox()->ItemIndex(), 1);

  // Selecting a row in the list is just a candidate; the combo's own index stays 1 until the
  // posted apply runs.
  C->ListBox()->SetItemIndex(4);
  C->ClosePopup();
  EXPECT_EQ(SeenInClose, (std::vector<int32_t>{1})) << "not applied inside OnClosePopup";
  EXPECT_EQ(C->ItemIndex(), 1);
  EXPECT_EQ(Changes, 0);
  EXPECT_EQ(C->Popup(), nullptr);
  EXPECT_FALSE(C->DroppedDown());
  EXPECT_FALSE(C->IsPressed());
  Pump();
  EXPECT_EQ(C->ItemIndex(), 4);
  EXPECT_EQ(C->Text(), u"e");
  EXPECT_EQ(Changes, 1);

  // A second drop-down closes the list.
  C->DropDown();
  ASSERT_NE(C->Popup(), nullptr);
  C->DropDown();
  EXPECT_EQ(C->Popup(), nullptr);
  EXPECT_FALSE(C->DroppedDown());
  // Cancelled: nothing picked is applied.
  C->DropDown();
  C->ListBox()->SetItemIndex(9);
  // Unlike ClosePopup, this throws the candidate away. Row 9 was selected, yet after the queue has
  // run the index is still 4 and no event was added.
  C->CancelPopup();
  Pump();
  EXPECT_EQ(C->ItemIndex(), 4);
  EXPECT_EQ(Changes, 1);
}

TEST_F(KvComboBox, APopupThatClosedByItselfIsFreedAfterItsCloseEvent) {
  TkvComboBox* C = Make({u"x", u"y", u"z"});
  const int32_t Before = C->ComponentCount();
  C->DropDown();
  TkvPopup* P = C->Popup();
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(C->ComponentCount(), Before + 2) << "the popup and its list";
  bool PopupAliveInClose = false;
  C->OnClosePopup = [&](TObject*) {
    // Compares addresses only and does not touch the popup, so the check itself would be valid
    // even if the popup were already gone.
    for (int32_t I = 0; I < C->ComponentCount(); ++I) PopupAliveInClose |= C->Components(I) == P;
  };
  C->ListBox()->SetItemIndex(2);
  // The close starts at the popup and not at the combo, which learns of it through the close
  // event. Freeing the popup there would destroy the object whose method is still running, so the
  // combo drops its pointer at once and the release waits for the queue.
  P->ClosePopup();  // as a click outside closes it
  EXPECT_TRUE(PopupAliveInClose);
  EXPECT_EQ(C->Popup(), nullptr);
  Pump();
  EXPECT_EQ(C->ComponentCount(), Before) << "released once its close event returned";
  EXPECT_EQ(C->ItemIndex(), 2);
  EXPECT_EQ(Changes, 1);
}

TEST_F(KvComboBox, WithoutItemsTheDropDownMenuOpensAtTheLowerLeftCornerAndCloseRunsTwice) {
  TkvComboBox* C = Make({});
  auto* Menu = new TPopupMenu(Main.get());
  auto* Item = new TMenuItem(Menu);
  Item->SetText(u"Only");
  Item->SetParent(Menu);
  C->SetDropdownMenu(Menu);
  TPointF MenuAt(-1, -1);
  // The menu runs a modal loop, so DropDown would not return until the menu closes. This hook is
  // called as the loop starts, notes where the window stands and closes the menu.
  Platform.Windows->OnModalStart = [&](TCommonCustomForm* F, const std::vector<TCommonCustomForm*>&) {
    MenuAt = TPointF(Platform.Windows->Window(F).Rect.Left, Platform.Windows->Window(F).Rect.Top);
    TCustomPopupForm::ClosePopupForms();
  };
  int Closes = 0;
  C->OnClosePopup = [&](TObject*) { ++Closes; };
  C->DropDown();
  // With a height of 22 the local point is (-2, 20), a little left of and above the lower left
  // corner.
  const TPointF Want = C->LocalToScreen(TPointF(-2, C->Height() - 2));
  EXPECT_FLOAT_EQ(MenuAt.X, Want.X);
  EXPECT_FLOAT_EQ(MenuAt.Y, Want.Y);
  EXPECT_EQ(Closes, 2) << "after the menu, and by the modal close of DropDown";
  EXPECT_FALSE(C->DroppedDown());
  EXPECT_EQ(C->Popup(), nullptr);
}

TEST_F(KvComboBox, TheHoveredRowFollowsTheMouseAndAReleaseOnItAppliesIt) {
  TkvComboBox* C = Make({u"a", u"b", u"c", u"d", u"e"});
  C->SetItemHeight(20);
  C->DropDown();
  TkvComboBoxListBox* L = C->ListBox();
  ASSERT_NE(L, nullptr);
  L->ApplyStyleLookup();
  L->Realign();
  // Gives a point in the middle of a row in the list's own coordinates, which the mouse methods
  // expect. The rows need their final places first, hence the Realign above.
  auto At = [&](int32_t Row) {
    TListBoxItem* I = L->ItemByIndex(Row);
    return L->AbsoluteToLocal(I->LocalToAbsolute(TPointF(5, I->Height() / 2)));
  };
  const TPointF P1 = At(1), P3 = At(3);
  L->MouseMove({}, P1.X, P1.Y);
  EXPECT_EQ(L->ItemIndex(), 1);
  L->MouseMove({}, P3.X, P3.Y);
  EXPECT_EQ(L->ItemIndex(), 3) << "the row under the mouse is selected";
  EXPECT_EQ(C->ItemIndex(), -1) << "but not yet the combo's";
  // The release closes the list like any other close, so the row reaches the combo only after
  // Pump.
  L->MouseUp(mbLeft, {}, P3.X, P3.Y);
  EXPECT_EQ(C->Popup(), nullptr) << "the release closed the list";
  Pump();
  EXPECT_EQ(C->ItemIndex(), 3);
  EXPECT_EQ(C->Text(), u"d");
  EXPECT_EQ(Changes, 1);
}

TEST_F(KvComboBox, LeavingTheComboClosesItsList) {
  TkvComboBox* C = Make({u"a", u"b"});
  C->DropDown();
  ASSERT_NE(C->Popup(), nullptr);
  C->ListBox()->SetItemIndex(1);
  C->DoExit();
  EXPECT_EQ(C->Popup(), nullptr);
  Pump();
  EXPECT_EQ(C->ItemIndex(), 1) << "the pick is applied as by any close";
}

TEST_F(KvComboBox, TypeAheadBuildsAPrefixWithin750Milliseconds) {
  // Replaces the time source, so the test sets the pauses between keys itself and does not have to
  // wait.
  TTestClock Clock;
  TkvComboBox* C = Make({u"apple", u"Banana", u"brown", u"Bravo", u"cherry"});
  Key(C, 0, u'b');
  EXPECT_EQ(C->ItemIndex(), 1);
  // One millisecond short of the limit, so R extends b to br. Both brown and Bravo match, and the
  // earlier item, 2, wins.
  Clock.Advance(749);
  Key(C, 0, u'R');
  EXPECT_EQ(C->ItemIndex(), 2) << "the first item starting br, in any case";
  Clock.Advance(750);
  Key(C, 0, u'c');
  EXPECT_EQ(C->ItemIndex(), 4) << "a new prefix after 750 ms";
  Key(C, 0, u'x');
  EXPECT_EQ(C->ItemIndex(), 4) << "no item starts cx: the index stays";
  // The prefix was cx, although x matched nothing. The first Backspace leaves c and the second
  // empties it.
  Key(C, vkBack);
  Key(C, vkBack);
  EXPECT_EQ(C->ItemIndex(), 0) << "an emptied prefix selects the first item";
}

TEST_F(KvComboBox, NavigationKeysStepPageAndClamp) {
  std::unique_ptr<TStringList> Thirty = std::make_unique<TStringList>();
  for (int I = 0; I < 30; ++I) Thirty->Add(IntToStr(I));
  TkvComboBox* C = Make({});
  C->SetItems(Thirty.get());
  struct Case {
    int32_t From;
    uint16_t Key;
    TShiftState Shift;
    int32_t Want;
  };
  const Case Cases[] = {
      {0, vkNext, {}, 8},    {25, vkNext, {}, 29},     {29, vkNext, {}, 29},     {3, vkPrior, {}, 0},
      {20, vkPrior, {}, 12}, {0, vkPrior, {}, 0},      {-1, vkDown, {}, 0},      {29, vkDown, {}, 29},
      {0, vkUp, {}, 0},      {5, vkLeft, {}, 4},       {5, vkRight, {}, 6},      {5, vkHome, {}, 0},
      {5, vkEnd, {}, 29},    {5, vkEnd, {ssCtrl}, 29}, {5, vkDown, {ssCtrl}, 5}, {5, vkNext, {ssShift}, 5},
  };
  // A page is eight rows, the same number as the list shows: 0 goes to 8 and 20 back to 12, while
  // 25 stops at 29 and 3 at 0. Down from no selection starts at the first item. Ctrl+Down and
  // Shift+Page Down do nothing here, but Ctrl+End still goes to the end.
  for (const Case& K : Cases) {
    // Each case starts from its own index, whatever the case before has left.
    C->SetItemIndexNoChange(K.From);
    Key(C, K.Key, 0, K.Shift);
    EXPECT_EQ(C->ItemIndex(), K.Want) << "from " << K.From << " key " << K.Key;
  }
  // None of the plain navigation keys may have opened the list; that takes Alt.
  EXPECT_EQ(C->Popup(), nullptr);
  Key(C, vkDown, 0, {ssAlt});
  EXPECT_NE(C->Popup(), nullptr) << "Alt+Down drops the list";
  Key(C, 0x73);  // F4
  EXPECT_EQ(C->Popup(), nullptr) << "F4 closes it";
}

TEST_F(KvComboBox, EscapeInTheOpenListRestoresTheIndexOfTheDropDown) {
  TkvComboBox* C = Make({u"a", u"b", u"c", u"d", u"e", u"f"});
  C->SetItemIndexNoChange(2);
  C->DropDown();
  ASSERT_NE(C->ListBox(), nullptr);
  uint16_t K = vkDown;
  char16_t Ch = 0;
  C->ListBox()->KeyDown(K, Ch, {});  // the list hands its keys to the combo
  // A key of 0 tells the caller that it has been consumed.
  EXPECT_EQ(K, 0);
  // Arrow keys change the combo at once even while the list is open, unlike a mouse pick. That is
  // why the drop-down has to remember its starting index for Escape.
  EXPECT_EQ(C->ItemIndex(), 3);
  EXPECT_EQ(C->ListBox()->ItemIndex(), 3);
  Key(C, vkEscape);
  EXPECT_EQ(C->Popup(), nullptr);
  Pump();
  EXPECT_EQ(C->ItemIndex(), 2);

  // The old index is no item any more: none.
  C->SetItemIndexNoChange(5);
  C->DropDown();
  // Removing items 5 and 4 leaves indices 0 to 3, so the remembered 5 no longer names an item.
  // Restoring it blindly would select something that does not exist.
  C->Items()->Delete(5);
  C->Items()->Delete(4);
  Key(C, vkEscape);
  Pump();
  EXPECT_EQ(C->ItemIndex(), -1);
  EXPECT_EQ(C->Text(), u"");
}

TEST_F(KvComboBox, ACreateListBoxThatAnswersNothingIsAnError) {
  // Inherits the constructors, because Make creates the control with the form as its owner.
  class TNoList : public TkvComboBox {
   public:
    using TkvComboBox::TkvComboBox;

   protected:
    TkvComboBoxListBox* CreateListBox() override { return nullptr; }
  };
  auto* C = Make<TNoList>({u"a"});
  // The message is part of what is checked, so the error is caught by hand.
  try {
    C->DropDown();
    FAIL() << "no error";
  } catch (const EArgumentNilException& E) {
    EXPECT_EQ(E.Message(), u"The function 'CreateListBox' must not return nil value");
  }
  EXPECT_EQ(C->Popup(), nullptr);
}

TEST_F(KvComboBox, AnOlderFormsSmallScrollBarsAreReadAndDropped) {
  auto* Holder = new TLayout(Main.get());
  Holder->SetParent(Main.get());
  TComponent* Read = ReadComponentFromText(
      u"object TkvComboBox\n  UseSmallScrollBars = True\n  DropDownCount = 12\nend\n", nullptr, Main.get());
  auto* C = dynamic_cast<TkvComboBox*>(Read);
  ASSERT_NE(C, nullptr);
  // DropDownCount stands after the old property in the text, so the 12 shows that reading went on
  // past it.
  EXPECT_EQ(C->DropDownCount(), 12);
}

}  // namespace
