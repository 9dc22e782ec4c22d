/*
 * Checks the hot key conversions and the menu helpers. The hot key tests are mostly tables that
 * run text, shortcut value and display text through the converters, with modifiers as flag bits on
 * top of a key code. The menu tests build real items under a fixture-owned component, let a helper
 * show, hide, insert or move them, and then compare the visible texts or look items up by name.
 */
#include "KV.MenuUtils.FMX.h"

#include <memory>
#include <string>
#include <vector>

#include "FMX.ActnList.h"
#include "FMX.Menus.h"
#include "FMX.Styles.h"
#include "System.Actions.h"

#include <gtest/gtest.h>

namespace {

constexpr TShortCut F5 = 116;

TEST(KvHotKeys, TextsAndShortcutsBothWays) {
  struct Case {
    const char16_t* Text;
    TShortCut ShortCut;
  };
  // The text is a set of modifier letters, a dash and a decimal key code. With no dash it is the
  // key code alone.
  const Case Cases[] = {
      {u"CS-116", TShortCut(scCtrl | scShift | F5)},
      {u"SC-116", TShortCut(scCtrl | scShift | F5)},  // letters in any order
      {u"116", F5},
      {u"C-x", scCtrl},  // an unparsable key code keeps the modifiers
      {u"CAS-65", TShortCut(scCtrl | scAlt | scShift | 65)},
      {u"A-", scAlt},
  };
  for (const Case& C : Cases) EXPECT_EQ(HotKeyStrToShortCut(C.Text), C.ShortCut) << UTF16ToUTF8(C.Text);
  // Writing uses one fixed order, C, A, S, whatever order the letters had when they were read, so
  // equal shortcuts give equal texts.
  EXPECT_EQ(ShortCutToHotKeyStr(TShortCut(scCtrl | scShift | F5)), u"CS-116");
  EXPECT_EQ(ShortCutToHotKeyStr(TShortCut(scShift | scAlt | scCtrl | 65)), u"CAS-65");
  EXPECT_EQ(ShortCutToHotKeyStr(F5), u"116");
  EXPECT_EQ(ShortCutTextToHotKeyStr(u"Ctrl+Shift+F5"), u"CS-116");
}

TEST(KvHotKeys, DisplayTexts) {
  struct Case {
    TShortCut ShortCut;
    const char16_t* Text;
  };
  // The display order is fixed too, with SHIFT before CTRL. A modifier key pressed alone has no
  // name of its own, so Shift and Ctrl held with key 17 ends in a bare plus sign.
  const Case Cases[] = {
      {TShortCut(scCtrl | scShift | F5), u"SHIFT+CTRL+F5"},
      {TShortCut(scCtrl | 188), u"CTRL+COMMA"},
      {TShortCut(scCtrl | 0xBB), u"CTRL+="},
      {TShortCut(scAlt | 0xBD), u"ALT+MINUS"},
      {TShortCut(scCtrl | 0x6B), u"CTRL+PLUS"},            // the pad's "+"
      {TShortCut(scCtrl | 101), u"CTRL+NUM 5"},            // a pad digit
      {TShortCut(100), u"NUM 4"},                          // no "+": at the start
      {TShortCut(scShift | scCtrl | 17), u"SHIFT+CTRL+"},  // the Ctrl key itself
      {TShortCut(16), u""},
      {TShortCut(65), u"A"},
  };
  for (const Case& C : Cases) EXPECT_EQ(ShortCutToDisplayText(C.ShortCut), C.Text) << C.ShortCut;
  EXPECT_EQ(HotKeyStrToDisplayText(u"CS-116"), u"SHIFT+CTRL+F5");
  // Each entry is converted on its own and the results are joined by a comma and a space.
  EXPECT_EQ(HotKeyListToDisplayText(u"CS-116,C-65"), u"SHIFT+CTRL+F5, CTRL+A");
}

TEST(KvHotKeys, ListContainsWholeEntriesOnly) {
  struct Case {
    const char16_t* Entry;
    const char16_t* List;
    bool Found;
  };
  // Spaces around an entry do not matter, but both of its ends do: C-65 is not found in "C-650,
  // AC-65", as the first entry goes on after it and the second starts before it.
  const Case Cases[] = {
      {u"C-65", u"CS-65, C-65", true},   {u"C-6", u"C-65", false},
      {u"C-65", u"C-65", true},          {u"S-65", u"CS-65", false},  // the match must start at an entry
      {u"C-65", u"  C-65  ", true},      {u"65", u"C-66,65", true},
      {u"C-65", u"C-650, AC-65", false}, {u"C-65", u"", false},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(HotKeyListContains(C.Entry, C.List), C.Found) << UTF16ToUTF8(C.Entry) << " in " << UTF16ToUTF8(C.List);
}

TEST(KvHotKeys, CharactersByTheUsLayout) {
  // A letter's key code is its capital, so a small a adds no Shift, while a capital A brings Shift
  // along even when none is passed in.
  EXPECT_EQ(CharToShortCut(0, u'a', {ssCtrl}), TShortCut(scCtrl | 'A'));
  EXPECT_EQ(CharToShortCut(0, u'A', {}), TShortCut(scShift | 'A'));
  // The question mark shares its key with the slash on this layout, hence the added Shift.
  EXPECT_EQ(CharToShortCut(0, u'?', {}), TShortCut(scShift | 0xBF));
  EXPECT_EQ(CharToShortCut(0, u',', {ssAlt}), TShortCut(scAlt | 0xBC));
  // With no character the key code passed first is used, together with the given modifiers.
  EXPECT_EQ(CharToShortCut(F5, 0, {ssShift, ssCtrl}), TShortCut(scShift | scCtrl | F5));
}

class KvMenuUtils : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterFmxStylesClasses();
    RegisterFmxMenusClasses();
  }
  // The item is owned by Owner and only parented to Menu, so its name can be found through Owner.
  // An empty name is not set at all.
  TMenuItem* Add(TFmxObject* Menu, const String& Text, NativeInt Tag = 0, const String& Name = String()) {
    auto* I = new TMenuItem(&Owner);
    I->SetText(Text);
    I->SetTag(Tag);
    if (!Name.empty()) I->SetName(Name);
    Menu->AddObject(I);
    return I;
  }
  // The visible items' texts, joined by "|".
  static std::string Shown(TFmxObject* Menu) {
    std::string R;
    auto* C = dynamic_cast<IItemsContainer*>(Menu);
    for (int32_t I = 0; I < C->GetItemsCount(); ++I) {
      auto* M = static_cast<TMenuItem*>(C->GetItem(I));
      if (!M->Visible()) continue;
      if (!R.empty()) R += "|";
      R += UTF16ToUTF8(M->Text());
    }
    return R;
  }
  // Google Test builds a new fixture for each test, so item names used in one test cannot clash
  // with those of another.
  TComponent Owner{nullptr};
};

TEST_F(KvMenuUtils, LineReductionTable) {
  struct Case {
    std::vector<const char16_t*> Items;  // "~" prefix: a hidden item
    const char* Shown;
  };
  // A separator stays only between two visible items. In the third row the hidden x does not keep
  // the two lines apart, so one of them goes; in the fourth nothing visible follows the line, so
  // it goes too.
  const Case Cases[] = {
      {{u"a", u"-", u"-", u"b", u"-"}, "a|-|b"},
      {{u"-", u"a", u"-", u"b"}, "a|-|b"},
      {{u"a", u"-", u"~x", u"-", u"b"}, "a|-|b"},
      {{u"a", u"-", u"~x"}, "a"},
      {{u"-", u"-"}, ""},
      {{u"a", u"b"}, "a|b"},
  };
  for (const Case& C : Cases) {
    TPopupMenu Menu(nullptr);
    for (const char16_t* T : C.Items) {
      String Text = T;
      // The marker is cut off here, so the item carries its plain text.
      TMenuItem* I = Add(&Menu, Text[0] == u'~' ? Text.substr(1) : Text);
      if (Text[0] == u'~') I->SetVisible(false);
    }
    TkvMenuUtils::AutoLineReduction(&Menu);
    EXPECT_EQ(Shown(&Menu), C.Shown);
  }
  // Sub-menus are reduced too, and a separator hidden once comes back when it is needed.
  TPopupMenu Menu(nullptr);
  TMenuItem* File = Add(&Menu, u"File");
  Add(File, u"-");
  Add(File, u"Open");
  TMenuItem* Sep = Add(&Menu, u"-");
  TMenuItem* Last = Add(&Menu, u"Quit");
  // With Quit hidden the separator would be the last visible entry, so the reduction hides it.
  // Once Quit is back, the second run has to show it again.
  Last->SetVisible(false);
  TkvMenuUtils::AutoLineReduction(&Menu);
  EXPECT_EQ(Shown(File), "Open");
  EXPECT_FALSE(Sep->Visible());
  Last->SetVisible(true);
  TkvMenuUtils::AutoLineReduction(&Menu);
  EXPECT_EQ(Shown(&Menu), "File|-|Quit");
}

TEST_F(KvMenuUtils, InitialItemsByTagLeaveTagOneAlone) {
  TPopupMenu Menu(nullptr);
  TMenuItem* A = Add(&Menu, u"a", 2);
  TMenuItem* B = Add(&Menu, u"b", 4);
  TMenuItem* Fixed = Add(&Menu, u"fixed", 1);
  Fixed->SetVisible(false);
  TMenuItem* Sub = Add(A, u"sub", 4);
  // With 2 the item tagged 2 is shown and those tagged 4 are hidden, the sub-item included; with
  // 255 both tags are shown. The item tagged 1 keeps its state through both calls.
  TkvMenuUtils::SetInitialMenuItems(&Menu, 2);
  EXPECT_TRUE(A->Visible());
  EXPECT_FALSE(B->Visible());
  EXPECT_FALSE(Sub->Visible());
  EXPECT_FALSE(Fixed->Visible());
  TkvMenuUtils::SetInitialMenuItems(&Menu, 255);
  EXPECT_TRUE(B->Visible());
  EXPECT_TRUE(Sub->Visible());
  EXPECT_FALSE(Fixed->Visible());
  EXPECT_EQ(TkvMenuUtils::FindMenuItem(&Menu, u"nobody"), nullptr);
  Sub->SetName(u"MItem_Sub");
  EXPECT_EQ(TkvMenuUtils::FindMenuItem(&Menu, u"MItem_Sub"), Sub);
}

TEST_F(KvMenuUtils, RecentFilesKeepTenNewestFirst) {
  TPopupMenu Menu(nullptr);
  TMenuItem* Recent = Add(&Menu, u"Recent");
  Add(Recent, u"Clear list");
  int Clicks = 0;
  auto OnClick = [&](TObject*) { ++Clicks; };
  // Each file goes in at index 1, behind the fixed first entry, so the newest is on top. Eleven
  // inserts leave ten files plus that entry, which makes 11 items.
  for (int I = 1; I <= 11; ++I) TkvMenuUtils::InsertSubMenuItem(Recent, u"song " + IntToStr(I) + u".lmpx", 1, OnClick);
  ASSERT_EQ(Recent->ItemsCount(), 11);
  EXPECT_EQ(Recent->Items(0)->Text(), u"Clear list");
  EXPECT_EQ(Recent->Items(1)->Text(), u"song 11.lmpx");
  EXPECT_EQ(Recent->Items(10)->Text(), u"song 2.lmpx");  // song 1 dropped
  // An entry already there moves to the front instead of coming twice.
  TkvMenuUtils::InsertSubMenuItem(Recent, u"song 5.lmpx", 1, OnClick);
  // Moving song 5 to the front keeps the count, and song 11 slides down to index 2.
  EXPECT_EQ(Recent->ItemsCount(), 11);
  EXPECT_EQ(Recent->Items(1)->Text(), u"song 5.lmpx");
  EXPECT_EQ(Recent->Items(2)->Text(), u"song 11.lmpx");
  TkvMenuUtils::InsertSubMenuItem(Recent, u"Rock & Roll", 1, OnClick);
  // A single ampersand in a menu text marks the access key, so it is doubled to be displayed.
  EXPECT_EQ(Recent->Items(1)->Text(), u"Rock && Roll");
  Recent->Items(1)->Click();
  EXPECT_EQ(Clicks, 1);
}

TEST_F(KvMenuUtils, AppendAndMoveToTheMenuBar) {
  TPopupMenu Dst(&Owner), Src(&Owner);
  Add(&Dst, u"Cut");
  Add(&Src, u"Paste");
  TkvMenuUtils::AppendMenus(&Dst, &Src);
  // The helper puts a separator between the old and the added items.
  EXPECT_EQ(Shown(&Dst), "Cut|-|Paste");
  // The source still has its item, so appending does not empty it.
  EXPECT_EQ(Src.ItemsCount(), 1);

  auto* Main = new TMainMenu(&Owner);
  Add(Main, u"Apple", 0, u"MItem_Apple");
  Add(Main, u"File", 0, u"MItem_File");
  Add(Main, u"-");
  TMenuBar Bar(nullptr);
  TkvMenuUtils::FixMenuForOS(Main, &Bar);
  // Only File reaches the bar: the Apple item is gone from its owner too, and the separator is not
  // shown.
  EXPECT_EQ(Shown(&Bar), "File");
  EXPECT_EQ(Owner.FindComponent(u"MItem_Apple"), nullptr);
  EXPECT_NE(TkvMenuUtils::FindMenuItem(&Bar, u"MItem_File"), nullptr);

  TActionList Actions(nullptr);
  auto* A = new TContainedAction(&Actions);
  A->SetName(u"ActPlay");
  A->SetActionList(&Actions);
  EXPECT_EQ(TkvMenuUtils::FindActionItem(&Actions, u"ActPlay"), A);
  EXPECT_EQ(TkvMenuUtils::FindActionItem(&Actions, u"ActStop"), nullptr);
  int Ran = 0;
  // Whatever the platform, the callback has to run exactly once.
  TkvMenuUtils::DisableAppMenuForMacDuring([&] { ++Ran; });
  EXPECT_EQ(Ran, 1);
}

}  // namespace
