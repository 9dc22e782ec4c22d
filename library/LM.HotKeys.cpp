/*
 * Matches key presses against the stored hot-key lists and runs the label jump that turns typed
 * keys into a slide number. The hot-key tests all funnel into one IsHotKey overload, which turns
 * the press into its stored text form and looks that up in the named list. The label jump keeps
 * its progress between presses in the caller's TlmLabelKeyDownData: FindLabelJumpSlide collects a
 * label key and digits there, and on Enter resolves them through FindSlideByLabel. That search
 * reads each slide's label text while it holds the presentation's lock.
 */
#include "LM.HotKeys.h"

#include "KV.HighResTickCount.h"
#include "KV.MenuUtils.FMX.h"
#include "KV.PropertySet.h"
#include "LM.LabelInfo.h"
#include "LM.LabelInfos.h"
#include "LM.Options.h"
#include "LM.Presentations.h"
#include "LM.PresentationsShared.h"
#include "LM.SlideElementText.h"
#include "System.SysUtils.h"
#include "System.UITypes.h"

namespace {

const TkvPropertySet& ProgramHotKeySettings() { return *GetOptions()->HotKeySettings(); }

// A slide's label line: the style-102 paragraphs of the text with the content uid.
String SlideLabelText(TkvSlide* Slide, const String& ContentUID) {
  // A slide without this text, or with a resource of another kind, yields an empty label instead
  // of an error.
  auto* T = dynamic_cast<TkvTextResource*>(Slide->GetTextResource(ContentUID));
  if (T == nullptr) return String();
  TaeTextData* Data = T->LockTextData();
  try {
    String Result = TextDataToPlainText(Data, 102, false);
    // The plain text is built before the unlock because Data belongs to the locked resource; the
    // handler below gives the lock back when the conversion throws.
    T->UnLockTextData();
    return Result;
  } catch (...) {
    T->UnLockTextData();
    throw;
  }
}

// Whether a label of the global set takes the press; its chorus key alongside.
bool PressIsLabelKey(const String& Press, TShortCut& ChorusShortCut) {
  TlmLabelInfos& Labels = GetLabelInfos();
  Labels.LockList();
  try {
    // Set before the loop, so the caller has the chorus key even when the press matches no label,
    // as with Enter after a "0".
    ChorusShortCut = Labels.ChorusShortCut();
    bool Found = false;
    for (const auto& [Name, Info] : *Labels.SortedPairs(lisfNone))
      if (!Info.ShortCut.empty() && HotKeyListContains(Press, Info.ShortCut)) {
        Found = true;
        break;
      }
    Labels.UnLockList();
    return Found;
  } catch (...) {
    Labels.UnLockList();
    throw;
  }
}

}  // namespace

String HotKeyListText(const TkvPropertySet& Settings, const String& Name) {
  TkvPropertyValue* V = Settings.Field(u"HotKeys", Name);
  if (V == nullptr || V->IsNull()) return String();
  try {
    return V->AsString();
  } catch (const std::exception&) {
    // A value that can't be read as text counts as an empty list, so a bad setting doesn't raise
    // an error on a key press.
    return String();
  }
}

bool ShortCutInHotKeyList(TShortCut ShortCut, const String& List) {
  return HotKeyListContains(ShortCutToHotKeyStr(ShortCut), List);
}

bool IsHotKey(const TkvPropertySet& Settings, uint16_t Key, char16_t KeyChar, TShiftState Shift, const String& Name) {
  return ShortCutInHotKeyList(CharToShortCut(Key, KeyChar, Shift), HotKeyListText(Settings, Name));
}

bool IsHotKey(uint16_t Key, char16_t KeyChar, TShiftState Shift, const String& Name) {
  return IsHotKey(ProgramHotKeySettings(), Key, KeyChar, Shift, Name);
}

bool IsSlideNextKey(uint16_t Key, char16_t KeyChar, TShiftState Shift) {
  return IsHotKey(Key, KeyChar, Shift, u"SlideNextKeys");
}
bool IsSlidePrevKey(uint16_t Key, char16_t KeyChar, TShiftState Shift) {
  return IsHotKey(Key, KeyChar, Shift, u"SlidePrevKeys");
}
bool IsSlideFirstKey(uint16_t Key, char16_t KeyChar, TShiftState Shift) {
  return IsHotKey(Key, KeyChar, Shift, u"SlideFirstKeys");
}
bool IsSlideLastKey(uint16_t Key, char16_t KeyChar, TShiftState Shift) {
  return IsHotKey(Key, KeyChar, Shift, u"SlideLastKeys");
}
bool IsScheduleNextKey(uint16_t Key, char16_t KeyChar, TShiftState Shift) {
  return IsHotKey(Key, KeyChar, Shift, u"ScheduleNextKeys");
}
bool IsSchedulePrevKey(uint16_t Key, char16_t KeyChar, TShiftState Shift) {
  return IsHotKey(Key, KeyChar, Shift, u"SchedulePrevKeys");
}
bool IsGoLiveNextKey(uint16_t Key, char16_t KeyChar, TShiftState Shift) {
  return IsHotKey(Key, KeyChar, Shift, u"GoLiveNextKeys");
}
bool IsBlackScreenKey(uint16_t Key, char16_t KeyChar, TShiftState Shift) {
  return IsHotKey(Key, KeyChar, Shift, u"BlackScreenKeys");
}
bool IsClearScreenKey(uint16_t Key, char16_t KeyChar, TShiftState Shift) {
  return IsHotKey(Key, KeyChar, Shift, u"ClearScreenKeys");
}
bool IsLogoScreenKey(uint16_t Key, char16_t KeyChar, TShiftState Shift) {
  return IsHotKey(Key, KeyChar, Shift, u"LogoScreenKeys");
}

// Both halves must hold: with "37" among the previous keys but only "C-39" among the next keys,
// the result is false.
bool ArrowKeysNavigateSlides(const TkvPropertySet& Settings) {
  return IsHotKey(Settings, 37, 0, TShiftState(), u"SlidePrevKeys") &&
         IsHotKey(Settings, 39, 0, TShiftState(), u"SlideNextKeys");
}

bool ArrowKeysNavigateSlides() { return ArrowKeysNavigateSlides(ProgramHotKeySettings()); }

int32_t FindSlideByLabel(TkvPresentation* Presentation, TShortCut ShortCut, const String& Number, bool NumberRequired) {
  if (Presentation == nullptr) return -1;
  const String Searched = ShortCutToHotKeyStr(ShortCut);
  const String ContentUID = ContentUIDForPresentationType(Presentation->PresentationType());
  TkvLockScope<TkvPresentation> Lock(Presentation);
  const int32_t Count = Presentation->SlideCount();
  // Null slides are skipped but still counted, so the number returned is the slide's real
  // position: index 2 gives 3.
  for (int32_t I = 0; I < Count; ++I) {
    TkvSlide* Slide = Presentation->Slides(I);
    if (Slide == nullptr) continue;
    String LabelShortCut, LabelNumber;
    if (!LabelInfoExists(SlideLabelText(Slide, ContentUID), LabelShortCut, LabelNumber, false)) continue;
    if (!HotKeyListContains(Searched, LabelShortCut)) continue;
    if (NumberRequired && !SameText(LabelNumber, Number)) continue;
    return I + 1;
  }
  return -1;
}

bool FindLabelJumpSlide(uint16_t& Key, char16_t& KeyChar, TShiftState Shift, TkvPresentation* Presentation,
                        TlmLabelKeyDownData& Data, int32_t& SlideNo) {
  SlideNo = -1;
  const TShortCut Press = CharToShortCut(Key, KeyChar, Shift);
  TShortCut ChorusShortCut = 0;
  // Tested before the digits and Enter, so a label whose key is a digit takes that digit. A new
  // label key also drops any digits typed so far.
  if (PressIsLabelKey(ShortCutToHotKeyStr(Press), ChorusShortCut)) {
    Data.ShortCut = Press;
    Data.TypedSlideNo.clear();
    Data.TypedSlideTick = HighResTickCount();
    return true;
  }
  if (KeyChar >= u'0' && KeyChar <= u'9') {
    const uint32_t Now = HighResTickCount();
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to
    // 0x00000100 is 512, still within the limit.
    const bool Continues = uint32_t(Now - Data.TypedSlideTick) <= cLabelJumpDigitTimeOut;
    // A late digit replaces the number but keeps the label: "V", "2", a long pause, "3" and Enter
    // look for verse 3.
    const String Typed = (Continues ? Data.TypedSlideNo : String()) + KeyChar;
    Data.TypedSlideTick = Now;
    int32_t Value = 0;
    // A digit that would overflow int32_t is swallowed and the earlier number stays.
    if (TryStrToInt(Typed, Value)) Data.TypedSlideNo = Typed;
    return true;
  }
  if (Key != vkReturn) return false;
  if (Data.ShortCut == 0 && Data.TypedSlideNo.empty()) return false;
  try {
    if (Data.ShortCut != 0) {
      SlideNo = FindSlideByLabel(Presentation, Data.ShortCut, Data.TypedSlideNo, true);
      // The second search ignores the number and takes the first slide with that label.
      if (SlideNo == -1) SlideNo = FindSlideByLabel(Presentation, Data.ShortCut, String(), false);
    } else {
      // Only a lone "0" means the chorus. Without a chorus key or slide, SlideNo is still -1 and
      // the next line yields 0, which the caller clamps.
      if (Data.TypedSlideNo == u"0" && ChorusShortCut != 0)
        SlideNo = FindSlideByLabel(Presentation, ChorusShortCut, String(), false);
      if (SlideNo == -1) SlideNo = StrToInt(Data.TypedSlideNo);
    }
  } catch (const std::exception&) {
    // A failed search jumps nowhere; the keys typed are still taken.
  }
  // Cleared after the try block, so a failed search also leaves no half-typed jump for the next
  // key.
  Data.ShortCut = 0;
  Data.TypedSlideNo.clear();
  Key = 0;
  return true;
}
