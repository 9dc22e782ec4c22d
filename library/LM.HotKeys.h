// The operator's configurable keys and the song-part label jump.
//
// Hot keys: every action has a comma-separated list of stored entries under "HotKeys" in the
// hot-key settings (the modifier letters "C", "A", "S" and "-" when any, then the virtual-key
// number: "C-66" is Ctrl+B). A press is one of an action's keys when its shortcut written in
// that form is a whole entry of the list; an entry that does not read that way ("C-", "66x")
// matches nothing. The settings are read at every test, so a change in the options acts on the
// very next press. The forms without a settings argument read the program's hot-key settings
// (GetOptions).
//
// Label jump: in a slide list, a label's key ("V"), then digits, then Enter selects that
// part's slide with that number ("V", "2", Enter: verse 2; no verse 2: the first verse).
// Digits alone and Enter jump to that slide number; "0" and Enter to the first chorus. Digits
// typed more than 6000 ms after the last key start a new number (ticks of HighResTickCount,
// compared by their unsigned difference). Main thread; the label set is read under its lock,
// the presentation's slides under the presentation's.
#pragma once

#include <cstdint>

#include "System.Classes.h"
#include "System.Types.h"
#include "System.h"

class TkvPresentation;
class TkvPropertySet;

// The state of a label jump, one per slide list (or outline editor) that offers it.
struct TlmLabelKeyDownData {
  TShortCut ShortCut = 0;  // the label's key chosen; 0 = none
  String TypedSlideNo;     // digits typed
  uint32_t TypedSlideTick = 0;
};

// Digits typed within this many milliseconds of the last key continue the number.
inline constexpr uint32_t cLabelJumpDigitTimeOut = 6000;

// The entry text under "HotKeys"/Name of Settings; empty when missing or not text.
String HotKeyListText(const TkvPropertySet& Settings, const String& Name);

// Whether the list holds ShortCut (in its stored form) as a whole entry.
bool ShortCutInHotKeyList(TShortCut ShortCut, const String& List);

// Whether the press (a virtual key, or key 0 and a character through the US layout, with its
// modifiers) is one of the keys stored under "HotKeys"/Name.
bool IsHotKey(const TkvPropertySet& Settings, uint16_t Key, char16_t KeyChar, TShiftState Shift, const String& Name);
bool IsHotKey(uint16_t Key, char16_t KeyChar, TShiftState Shift, const String& Name);

// The named tests: "SlideNextKeys", "SlidePrevKeys", "SlideFirstKeys", "SlideLastKeys",
// "ScheduleNextKeys", "SchedulePrevKeys", "GoLiveNextKeys", "BlackScreenKeys",
// "ClearScreenKeys" and "LogoScreenKeys" of the program's hot-key settings.
bool IsSlideNextKey(uint16_t Key, char16_t KeyChar, TShiftState Shift);
bool IsSlidePrevKey(uint16_t Key, char16_t KeyChar, TShiftState Shift);
bool IsSlideFirstKey(uint16_t Key, char16_t KeyChar, TShiftState Shift);
bool IsSlideLastKey(uint16_t Key, char16_t KeyChar, TShiftState Shift);
bool IsScheduleNextKey(uint16_t Key, char16_t KeyChar, TShiftState Shift);
bool IsSchedulePrevKey(uint16_t Key, char16_t KeyChar, TShiftState Shift);
bool IsGoLiveNextKey(uint16_t Key, char16_t KeyChar, TShiftState Shift);
bool IsBlackScreenKey(uint16_t Key, char16_t KeyChar, TShiftState Shift);
bool IsClearScreenKey(uint16_t Key, char16_t KeyChar, TShiftState Shift);
bool IsLogoScreenKey(uint16_t Key, char16_t KeyChar, TShiftState Shift);

// True when Left (37, no modifiers) is one of the "SlidePrevKeys" and Right (39) one of the
// "SlideNextKeys".
bool ArrowKeysNavigateSlides(const TkvPropertySet& Settings);
bool ArrowKeysNavigateSlides();

// The 1-based number of the first slide of Presentation whose label line (its content text's
// style-102 paragraphs) names a label whose keys hold ShortCut and, with NumberRequired, whose
// number equals Number (ASCII case ignored; an empty Number matches a label without one); -1
// when none.
int32_t FindSlideByLabel(TkvPresentation* Presentation, TShortCut ShortCut, const String& Number, bool NumberRequired);

// A key of a slide list's label jump. True when the jump took the key; SlideNo is then the
// 1-based slide to select (the caller clamps it to 1 ... slide count), or -1 when none is due.
// A label's key starts a jump; digits build the number; Enter jumps, clears the state and
// consumes the key (Key := 0), but passes (false) when nothing was typed. Any other key
// passes with the state unchanged.
bool FindLabelJumpSlide(uint16_t& Key, char16_t& KeyChar, TShiftState Shift, TkvPresentation* Presentation,
                        TlmLabelKeyDownData& Data, int32_t& SlideNo);
