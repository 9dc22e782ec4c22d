#include "KV.MenuUtils.FMX.h"

#include <algorithm>
#include <vector>

#include "FMX.ActnList.h"
#include "FMX.Menus.h"
#include "System.Actions.h"
#include "System.SysUtils.h"

namespace {

const char16_t* const SComma = u"COMMA";
const char16_t* const SPlus = u"PLUS";
const char16_t* const SMinus = u"MINUS";

// The US layout's key for a character: the virtual-key code, with scShift when the
// character is typed with Shift; 0 for a character the layout has no key for.
TShortCut UsLayoutKeyScan(char16_t C) {
  if (C >= u'a' && C <= u'z') return TShortCut(C - u'a' + u'A');
  if (C >= u'A' && C <= u'Z') return TShortCut(C) | scShift;
  if (C >= u'0' && C <= u'9') return TShortCut(C);
  struct TKey {
    char16_t Plain;
    char16_t Shifted;
    uint8_t Key;
  };
  static constexpr TKey Keys[] = {
      {u';', u':', 0xBA},  {u'=', u'+', 0xBB}, {u',', u'<', 0xBC}, {u'-', u'_', 0xBD},  {u'.', u'>', 0xBE},
      {u'/', u'?', 0xBF},  {u'`', u'~', 0xC0}, {u'[', u'{', 0xDB}, {u'\\', u'|', 0xDC}, {u']', u'}', 0xDD},
      {u'\'', u'"', 0xDE}, {u' ', 0, 0x20},    {u'\r', 0, 0x0D},   {u'\t', 0, 0x09},    {u'\b', 0, 0x08},
  };
  static constexpr char16_t ShiftedDigits[] = u")!@#$%^&*(";
  for (int32_t I = 0; I < 10; ++I)
    if (C == ShiftedDigits[I]) return TShortCut(u'0' + I) | scShift;
  for (const TKey& K : Keys) {
    if (C == K.Plain) return K.Key;
    if (K.Shifted && C == K.Shifted) return TShortCut(K.Key) | scShift;
  }
  return 0;
}

bool IsBlankOrComma(char16_t C) { return C == u' ' || C == u','; }

const char16_t* const SAppleMenuItem = u"MItem_Apple";
const char16_t* const SSeparator = u"-";

bool IsSeparator(TFmxObject* Item) {
  auto* Caption = dynamic_cast<ICaption*>(Item);
  return dynamic_cast<IControl*>(Item) && Caption && Caption->GetText() == SSeparator;
}

// The sub-items, or nothing for an object without items.
std::vector<TFmxObject*> SubItems(TFmxObject* Menu) {
  std::vector<TFmxObject*> Items;
  if (auto* C = dynamic_cast<IItemsContainer*>(Menu))
    for (int32_t I = 0; I < C->GetItemsCount(); ++I) Items.push_back(C->GetItem(I));
  return Items;
}

void SetItemVisible(TFmxObject* Item, bool Visible) {
  if (auto* C = dynamic_cast<TControl*>(Item)) C->SetVisible(Visible);
}

bool ItemVisible(TFmxObject* Item) {
  auto* C = dynamic_cast<TControl*>(Item);
  return !C || C->Visible();
}

void ShowByFlags(TFmxObject* Menu, uint8_t Flags) {
  for (TFmxObject* Item : SubItems(Menu)) {
    ShowByFlags(Item, Flags);
    if (Item->Tag() == 1) continue;
    if (auto* C = dynamic_cast<TControl*>(Item)) C->SetVisible(Flags == 255 || (Item->Tag() & Flags) != 0);
  }
}

// Moves or inserts Item so that it becomes sub-item number Index of Menu.
void PlaceItemAt(TFmxObject* Menu, TFmxObject* Item, int32_t Index) {
  std::vector<TFmxObject*> Items = SubItems(Menu);
  if (Index < int32_t(Items.size())) {
    TFmxObject* At = Items[size_t(Index)];
    if (At == Item) return;
    // SetIndex gives the final position: At moves aside by one either way.
    if (Item->Parent() == Menu)
      Item->SetIndex(At->Index());
    else
      Menu->InsertObject(At->Index(), Item);
  } else if (Item->Parent() != Menu) {
    Menu->AddObject(Item);
  }
}

}  // namespace

TContainedAction* TkvMenuUtils::FindActionItem(TContainedActionList* ActionList, const String& Name) {
  if (!ActionList) return nullptr;
  for (int32_t I = 0; I < ActionList->ActionCount(); ++I)
    if (TContainedAction* A = ActionList->Actions(I); A && A->Name() == Name) return A;
  return nullptr;
}

TFmxObject* TkvMenuUtils::FindMenuItem(TFmxObject* MenuItem, const String& Name) {
  if (!MenuItem) return nullptr;
  if (MenuItem->Name() == Name) return MenuItem;
  for (TFmxObject* Item : SubItems(MenuItem))
    if (TFmxObject* Found = FindMenuItem(Item, Name)) return Found;
  return nullptr;
}

void TkvMenuUtils::FixMenuForOS(TMainMenu* MainMenu, TMenuBar* MenuBar) {
  if (!MainMenu || !MenuBar) return;
  if (MainMenu->Parent()) MainMenu->Parent()->RemoveObject(MainMenu);
  for (TFmxObject* Item : SubItems(MainMenu)) {
    if (Item->Name() == SAppleMenuItem)
      delete Item;
    else
      MenuBar->AddObject(Item);
  }
  delete MainMenu;
  AutoLineReduction(MenuBar);
}

void TkvMenuUtils::SetInitialMenuItems(TFmxObject* TopMenu, uint8_t Flags) {
  if (!TopMenu) return;
  ShowByFlags(TopMenu, Flags);
  AutoLineReduction(TopMenu);
}

void TkvMenuUtils::AppendMenus(TFmxObject* Dst, TFmxObject* Src) {
  auto* D = dynamic_cast<TPopupMenu*>(Dst);
  auto* S = dynamic_cast<TPopupMenu*>(Src);
  if (!D || !S || S->ItemsCount() == 0) return;
  if (D->ItemsCount() > 0) {
    auto* Sep = new TMenuItem(D->Owner());
    Sep->SetText(SSeparator);
    D->AddObject(Sep);
  }
  for (TFmxObject* Item : SubItems(S)) D->AddObject(Item->Clone(D->Owner()));
  AutoLineReduction(D);
}

void TkvMenuUtils::InsertSubMenuItem(TFmxObject* AMenuItem, const String& FileName, int32_t Offset,
                                     TNotifyEvent OnClick) {
  if (!AMenuItem) return;
  String Caption;
  for (char16_t C : FileName) {
    Caption += C;
    if (C == u'&') Caption += C;
  }
  std::vector<TFmxObject*> Items = SubItems(AMenuItem);
  for (size_t I = size_t(std::max(Offset, 0)); I < Items.size(); ++I) {
    auto* C = dynamic_cast<ICaption*>(Items[I]);
    if (C && C->GetText() == Caption) {
      if (int32_t(I) > Offset) PlaceItemAt(AMenuItem, Items[I], Offset);
      AutoLineReduction(AMenuItem);
      return;
    }
  }
  auto* Item = new TMenuItem(AMenuItem->Owner());
  Item->SetText(Caption);
  Item->OnClick = std::move(OnClick);
  PlaceItemAt(AMenuItem, Item, Offset);
  // At most 10 entries from Offset on: the oldest go.
  while (true) {
    Items = SubItems(AMenuItem);
    if (int32_t(Items.size()) <= Offset + 10) break;
    delete Items[size_t(Offset + 10)];
  }
  AutoLineReduction(AMenuItem);
}

void TkvMenuUtils::AutoLineReduction(TFmxObject* MenuItem) {
  bool PrevSeparator = true;  // the start counts as a separator: a leading one goes
  TFmxObject* LastChange = nullptr;
  for (TFmxObject* Item : SubItems(MenuItem)) {
    if (IsSeparator(Item)) {
      if (PrevSeparator) {
        SetItemVisible(Item, false);
      } else {
        SetItemVisible(Item, true);
        LastChange = Item;
        PrevSeparator = true;
      }
    } else {
      if (!ItemVisible(Item)) continue;
      if (PrevSeparator) LastChange = Item;
      PrevSeparator = false;
    }
    AutoLineReduction(Item);
  }
  if (PrevSeparator && LastChange) SetItemVisible(LastChange, false);
}

void TkvMenuUtils::DisableAppMenuForMacDuring(const std::function<void()>& Proc) {
  if (Proc) Proc();
}

TShortCut HotKeyStrToShortCut(const String& Text) {
  String Modifiers;
  String Code = Text;
  size_t Dash = Text.find(u'-');
  if (Dash != String::npos) {
    Modifiers = Text.substr(0, Dash);
    Code = Text.substr(Dash + 1);
  }
  TShortCut Result = 0;
  for (char16_t C : Modifiers) {
    if (C == u'C')
      Result |= scCtrl;
    else if (C == u'A')
      Result |= scAlt;
    else if (C == u'S')
      Result |= scShift;
  }
  int32_t Key = 0;
  if (TryStrToInt(Code, Key)) Result |= TShortCut(Key & 0xFF);
  return Result;
}

String ShortCutToHotKeyStr(TShortCut ShortCut) {
  String Result;
  if (ShortCut & scCtrl) Result += u'C';
  if (ShortCut & scAlt) Result += u'A';
  if (ShortCut & scShift) Result += u'S';
  if (!Result.empty()) Result += u'-';
  return Result + IntToStr(int32_t(ShortCut & 0xFF));
}

String ShortCutTextToHotKeyStr(const String& ShortCutText) { return ShortCutToHotKeyStr(TextToShortCut(ShortCutText)); }

String ShortCutToDisplayText(TShortCut ShortCut) {
  uint8_t Key = uint8_t(ShortCut & 0xFF);
  String Result;
  if (Key == 16 || Key == 17 || Key == 18 || Key == 61 || Key == 62) {
    if (ShortCut & scShift) Result += u"Shift+";
    if (ShortCut & scCtrl) Result += u"Ctrl+";
    if (ShortCut & scAlt) Result += u"Alt+";
  } else {
    Result = ShortCutToText(ShortCut);
    if (Key >= 96 && Key <= 105) {
      size_t Plus = Result.rfind(u'+');
      Result.insert(Plus == String::npos ? 0 : Plus + 1, u"NUM ");
    }
    if (!Result.empty()) {
      char16_t Last = Result.back();
      const char16_t* Word = Last == u',' ? SComma : Last == u'+' ? SPlus : Last == u'-' ? SMinus : nullptr;
      if (Word) Result.replace(Result.size() - 1, 1, Word);
    }
  }
  return UpperCase(Result);
}

String HotKeyStrToDisplayText(const String& HotKeyStr) { return ShortCutToDisplayText(HotKeyStrToShortCut(HotKeyStr)); }

String HotKeyListToDisplayText(const String& HotKeyList) {
  String Result;
  size_t Start = 0;
  while (true) {
    size_t Comma = HotKeyList.find(u',', Start);
    String Entry = HotKeyList.substr(Start, Comma == String::npos ? String::npos : Comma - Start);
    if (!Result.empty()) Result += u", ";
    Result += HotKeyStrToDisplayText(Trim(Entry));
    if (Comma == String::npos) break;
    Start = Comma + 1;
  }
  return Result;
}

bool HotKeyListContains(const String& HotKeyStr, const String& HotKeyList) {
  if (HotKeyStr == HotKeyList) return true;
  if (HotKeyStr.empty()) return false;
  String Rest = Trim(HotKeyList);
  while (!Rest.empty()) {
    size_t P = Rest.find(HotKeyStr);
    if (P == String::npos) return false;
    size_t End = P + HotKeyStr.size();
    bool StartsWell = P == 0 || IsBlankOrComma(Rest[P - 1]) || Rest[P - 1] == u'G';
    bool EndsWell = End == Rest.size() || IsBlankOrComma(Rest[End]);
    if (StartsWell && EndsWell) return true;
    size_t Comma = Rest.find(u',', P);
    if (Comma == String::npos) return false;
    Rest = Trim(Rest.substr(Comma + 1));
  }
  return false;
}

TShortCut CharToShortCut(uint16_t Key, char16_t KeyChar, TShiftState Shift) {
  TShortCut Result = Key != 0 ? TShortCut(Key) : UsLayoutKeyScan(KeyChar);
  if (Shift.Contains(ssShift)) Result |= scShift;
  if (Shift.Contains(ssCtrl)) Result |= scCtrl;
  if (Shift.Contains(ssAlt)) Result |= scAlt;
  return Result;
}
