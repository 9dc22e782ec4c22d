#include "KV.MenuUtils.FMX.h"

#include "FMX.ActnList.h"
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
      {u';', u':', 0xBA}, {u'=', u'+', 0xBB}, {u',', u'<', 0xBC},  {u'-', u'_', 0xBD}, {u'.', u'>', 0xBE},
      {u'/', u'?', 0xBF}, {u'`', u'~', 0xC0}, {u'[', u'{', 0xDB},  {u'\\', u'|', 0xDC}, {u']', u'}', 0xDD},
      {u'\'', u'"', 0xDE}, {u' ', 0, 0x20},   {u'\r', 0, 0x0D},    {u'\t', 0, 0x09},   {u'\b', 0, 0x08},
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

}  // namespace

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
    if (C == u'C') Result |= scCtrl;
    else if (C == u'A') Result |= scAlt;
    else if (C == u'S') Result |= scShift;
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
