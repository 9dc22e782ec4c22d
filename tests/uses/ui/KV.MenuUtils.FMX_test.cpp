#include "KV.MenuUtils.FMX.h"

#include <gtest/gtest.h>

namespace {

constexpr TShortCut F5 = 116;

TEST(KvHotKeys, TextsAndShortcutsBothWays) {
  struct Case {
    const char16_t* Text;
    TShortCut ShortCut;
  };
  const Case Cases[] = {
      {u"CS-116", TShortCut(scCtrl | scShift | F5)},
      {u"SC-116", TShortCut(scCtrl | scShift | F5)},  // letters in any order
      {u"116", F5},
      {u"C-x", scCtrl},  // an unparsable key code keeps the modifiers
      {u"CAS-65", TShortCut(scCtrl | scAlt | scShift | 65)},
      {u"A-", scAlt},
  };
  for (const Case& C : Cases) EXPECT_EQ(HotKeyStrToShortCut(C.Text), C.ShortCut) << UTF16ToUTF8(C.Text);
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
  const Case Cases[] = {
      {TShortCut(scCtrl | scShift | F5), u"SHIFT+CTRL+F5"},
      {TShortCut(scCtrl | 188), u"CTRL+COMMA"},
      {TShortCut(scCtrl | 0xBB), u"CTRL+="},
      {TShortCut(scAlt | 0xBD), u"ALT+MINUS"},
      {TShortCut(scCtrl | 0x6B), u"CTRL+PLUS"},       // the pad's "+"
      {TShortCut(scCtrl | 101), u"CTRL+NUM 5"},       // a pad digit
      {TShortCut(100), u"NUM 4"},                      // no "+": at the start
      {TShortCut(scShift | scCtrl | 17), u"SHIFT+CTRL+"},  // the Ctrl key itself
      {TShortCut(16), u""},
      {TShortCut(65), u"A"},
  };
  for (const Case& C : Cases) EXPECT_EQ(ShortCutToDisplayText(C.ShortCut), C.Text) << C.ShortCut;
  EXPECT_EQ(HotKeyStrToDisplayText(u"CS-116"), u"SHIFT+CTRL+F5");
  EXPECT_EQ(HotKeyListToDisplayText(u"CS-116,C-65"), u"SHIFT+CTRL+F5, CTRL+A");
}

TEST(KvHotKeys, ListContainsWholeEntriesOnly) {
  struct Case {
    const char16_t* Entry;
    const char16_t* List;
    bool Found;
  };
  const Case Cases[] = {
      {u"C-65", u"CS-65, C-65", true},
      {u"C-6", u"C-65", false},
      {u"C-65", u"C-65", true},
      {u"S-65", u"CS-65", false},  // the match must start at an entry
      {u"C-65", u"  C-65  ", true},
      {u"65", u"C-66,65", true},
      {u"C-65", u"C-650, AC-65", false},
      {u"C-65", u"", false},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(HotKeyListContains(C.Entry, C.List), C.Found) << UTF16ToUTF8(C.Entry) << " in " << UTF16ToUTF8(C.List);
}

TEST(KvHotKeys, CharactersByTheUsLayout) {
  EXPECT_EQ(CharToShortCut(0, u'a', {ssCtrl}), TShortCut(scCtrl | 'A'));
  EXPECT_EQ(CharToShortCut(0, u'A', {}), TShortCut(scShift | 'A'));
  EXPECT_EQ(CharToShortCut(0, u'?', {}), TShortCut(scShift | 0xBF));
  EXPECT_EQ(CharToShortCut(0, u',', {ssAlt}), TShortCut(scAlt | 0xBC));
  EXPECT_EQ(CharToShortCut(F5, 0, {ssShift, ssCtrl}), TShortCut(scShift | scCtrl | F5));
}

}  // namespace
