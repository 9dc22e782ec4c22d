// Menu utilities (TkvMenuUtils) and hot-key texts.
//
// Menus: separators are items whose caption is "-". AutoLineReduction hides separators at
// the start and the end of every (sub-)menu and collapses runs of them to one, passing
// over hidden items; SetInitialMenuItems shows the items whose tag shares a bit with the
// flags (all of them for 255), leaving items of tag 1 as they are; InsertSubMenuItem keeps
// a recent-files list of at most 10 entries from Offset on, the newest first, with "&"
// doubled in the captions; FixMenuForOS moves a main menu's items (without "MItem_Apple")
// into a menu bar and frees the main menu.
//
// Hot-key texts: the stored form of a keyboard shortcut and its display text.
//
// A shortcut is the class library's 16-bit value: the key code (a Windows virtual-key
// number) in the low byte, Shift 0x2000, Ctrl 0x4000, Alt 0x8000, the command key 0x1000.
// Its hot-key text is the letters "C" (Ctrl), "A" (Alt), "S" (Shift) in this order as far
// as present, a "-" when any letter was written, and the key code in decimal: Ctrl+Shift+F5
// is "CS-116", a plain F5 "116". A hot-key list is such texts separated by commas.
//
// Reading is lenient: modifier letters may come in any order ("SC-116" is Ctrl+Shift+F5);
// a key code that does not parse gives the modifiers alone ("C-x" is Ctrl).
//
// Display text: the class library's shortcut text ("Shift+Ctrl+F5"), with "NUM " after the
// last "+" for the numeric pad's digits, a final ",", "+" or "-" spelled "COMMA", "PLUS" or
// "MINUS", all upper case; the modifier keys themselves (16, 17, 18, 61, 62) show only
// their modifiers ("SHIFT+CTRL+").
#pragma once

#include <functional>

#include "System.Classes.h"
#include "System.Types.h"

class TContainedAction;
class TContainedActionList;
class TFmxObject;
class TMainMenu;
class TMenuBar;
class TMenuItem;
class TPopupMenu;

class TkvMenuUtils {
 public:
  static TContainedAction* FindActionItem(TContainedActionList* ActionList, const String& Name);
  // MenuItem itself when it has the name, else the first of its sub-items depth first.
  static TFmxObject* FindMenuItem(TFmxObject* MenuItem, const String& Name);
  static void FixMenuForOS(TMainMenu* MainMenu, TMenuBar* MenuBar);
  static void SetInitialMenuItems(TFmxObject* TopMenu, uint8_t Flags);
  // A separator (when Dst has items) and copies of Src's items added to Dst.
  static void AppendMenus(TFmxObject* Dst, TFmxObject* Src);
  static void InsertSubMenuItem(TFmxObject* AMenuItem, const String& FileName, int32_t Offset, TNotifyEvent OnClick);
  static void AutoLineReduction(TFmxObject* MenuItem);
  // Runs Proc: there is no application menu to disable on this platform.
  static void DisableAppMenuForMacDuring(const std::function<void()>& Proc);
};

TShortCut HotKeyStrToShortCut(const String& Text);
String ShortCutToHotKeyStr(TShortCut ShortCut);
// A shortcut text such as "Ctrl+F5" through the class library's reading of it.
String ShortCutTextToHotKeyStr(const String& ShortCutText);
String ShortCutToDisplayText(TShortCut ShortCut);
String HotKeyStrToDisplayText(const String& HotKeyStr);
// Each comma-separated entry turned into display text, joined with ", ".
String HotKeyListToDisplayText(const String& HotKeyList);
// Whether the list holds the entry as a whole item ("C-65" in "CS-65, C-65"; not "C-6").
bool HotKeyListContains(const String& HotKeyStr, const String& HotKeyList);
// Key 0: the key from the US keyboard layout's key for the character (with Shift when the
// character needs it); then the modifiers of Shift added.
TShortCut CharToShortCut(uint16_t Key, char16_t KeyChar, TShiftState Shift);
