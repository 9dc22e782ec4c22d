/*
 * Converts shortcuts to text and back, keeps numeric ranges consistent, and carries an action's
 * range to its linked controls. The range setters go through Change, which normalises all fields
 * together, stops if nothing differs, and otherwise notifies at once or at the end of a batch. An
 * action listens to its own range's OnChanged and passes the range to its clients through
 * TValueRangeActionLink, which also does so when it is given an action. RegisterActnListClasses
 * makes the properties and classes known to the streaming system.
 */
#include "FMX.ActnList.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "System.SysUtils.h"
#include "System.TypInfo.h"

namespace {

// ---------------------------------------------------------------------------
// Shortcut texts
// ---------------------------------------------------------------------------

struct TKeyName {
  uint8_t Key;
  const char16_t* Name;
};

// Keys with names, in the order TextToShortCut prefers them: a name that two keys share
// ("5", "-", ".", "/") reads as the first.
constexpr TKeyName KeyNames[] = {
    {0x08, u"BkSp"},
    {0x09, u"Tab"},
    {0x0D, u"Enter"},
    {0x1B, u"Esc"},
    {0x20, u"Space"},
    {0x21, u"PgUp"},
    {0x22, u"PgDn"},
    {0x23, u"End"},
    {0x24, u"Home"},
    {0x25, u"Left"},
    {0x26, u"Up"},
    {0x27, u"Right"},
    {0x28, u"Down"},
    {0x2D, u"Ins"},
    {0x2E, u"Del"},
    // US layout punctuation, unshifted
    {0xBA, u";"},
    {0xBB, u"="},
    {0xBC, u","},
    {0xBD, u"-"},
    {0xBE, u"."},
    {0xBF, u"/"},
    {0xC0, u"`"},
    {0xDB, u"["},
    {0xDC, u"\\"},
    {0xDD, u"]"},
    {0xDE, u"'"},
    // numeric pad operators (the digits are handled with the main row's)
    {0x6A, u"*"},
    {0x6B, u"+"},
    {0x6D, u"-"},
    {0x6E, u"."},
    {0x6F, u"/"},
};

// Works on key codes, not characters: 0x65 is the pad's 5, although it is also the character code
// of "e". An empty result means the key has no name.
String KeyToText(uint8_t Key) {
  if ((Key >= '0' && Key <= '9') || (Key >= 'A' && Key <= 'Z')) return String(1, char16_t(Key));
  if (Key >= 0x60 && Key <= 0x69) return String(1, char16_t(u'0' + (Key - 0x60)));  // numeric pad digits
  // 0x7B gives 0x7B - 0x70 + 1 = 12, so "F12"; the last code, 0x87, gives "F24".
  if (Key >= 0x70 && Key <= 0x87) return Format(u"F%d", {Key - 0x70 + 1});
  for (const TKeyName& K : KeyNames)
    if (K.Key == Key) return K.Name;
  return String();
}

// The key a name (without modifiers) stands for; 0 when none.
uint8_t TextToKey(const String& Name) {
  // A lone "f" is settled here as the letter key; function keys need at least two characters.
  // Punctuation falls through to the table.
  if (Name.size() == 1) {
    char16_t C = Name[0];
    if (C >= u'a' && C <= u'z') C = char16_t(C - u'a' + u'A');
    if ((C >= u'0' && C <= u'9') || (C >= u'A' && C <= u'Z')) return uint8_t(C);
  }
  if (Name.size() >= 2 && (Name[0] == u'F' || Name[0] == u'f')) {
    int32_t N = 0;
    // At most two digits, which also keeps N far from overflow.
    bool Digits = Name.size() <= 3;
    for (size_t I = 1; I < Name.size() && Digits; ++I) {
      if (Name[I] < u'0' || Name[I] > u'9')
        Digits = false;
      else
        N = N * 10 + (Name[I] - u'0');
    }
    // A leading zero is refused, so "F05" is no key. "F24" gives 0x70 + 23 = 0x87, while "F25"
    // goes on to the table and ends as 0.
    if (Digits && Name[1] != u'0' && N >= 1 && N <= 24) return uint8_t(0x70 + N - 1);
  }
  for (const TKeyName& K : KeyNames)
    if (SameText(Name, K.Name)) return K.Key;
  return 0;
}

// Removes Prefix from the front of Text, ignoring case; Text is unchanged when the result is
// false.
bool TakePrefix(String& Text, const char16_t* Prefix) {
  const String P(Prefix);
  if (Text.size() < P.size() || !SameText(Text.substr(0, P.size()), P)) return false;
  Text.erase(0, P.size());
  return true;
}

}  // namespace

String ShortCutToText(TShortCut ShortCut) {
  const String Name = KeyToText(uint8_t(ShortCut & 0xFF));
  // Without a key name the modifiers are dropped too, so a bare "Ctrl+" is not returned.
  if (Name.empty()) return String();
  String Result;
  if (ShortCut & scShift) Result += u"Shift+";
  if (ShortCut & scCtrl) Result += u"Ctrl+";
  if (ShortCut & scAlt) Result += u"Alt+";
  return Result + Name;
}

TShortCut TextToShortCut(const String& Text) {
  String Rest = Text;
  TShortCut Modifiers = 0;
  // "+" alone (or after the modifiers) is the pad's plus key, not a modifier's end.
  for (bool Took = true; Took && Rest.size() > 1;) {
    // One modifier is taken per pass, and the loop stops when a pass takes none. "Ctrl+Shift++"
    // loses two prefixes and leaves "+", which is one character long and so is read as the key.
    Took = false;
    if (TakePrefix(Rest, u"Shift+"))
      Modifiers |= scShift, Took = true;
    else if (TakePrefix(Rest, u"Ctrl+"))
      Modifiers |= scCtrl, Took = true;
    else if (TakePrefix(Rest, u"Alt+"))
      Modifiers |= scAlt, Took = true;
  }
  const uint8_t Key = TextToKey(Rest);
  // An unreadable key discards modifiers already found: "Ctrl+" leaves an empty rest and gives 0.
  return Key == 0 ? TShortCut(0) : TShortCut(Modifiers | Key);
}

// ---------------------------------------------------------------------------
// TCustomValueRange
// ---------------------------------------------------------------------------

TCustomValueRange::TCustomValueRange(TComponent* AOwner) : FOwner(AOwner) {}

TCustomValueRange::~TCustomValueRange() = default;

// One Change call, so the fields are checked against each other as a set and listeners hear once.
// A null or unrelated Source goes to the base class.
void TCustomValueRange::Assign(TPersistent* Source) {
  if (auto* Src = dynamic_cast<TCustomValueRange*>(Source)) {
    Change(Src->FMin, Src->FMax, Src->FValue, Src->FViewportSize, Src->FFrequency, Src->FTracking);
    return;
  }
  TPersistent::Assign(Source);
}

// Compares exactly, without a tolerance; owner, handlers and batch state do not count.
bool TCustomValueRange::Same(const TCustomValueRange& Other) const {
  return FMin == Other.FMin && FMax == Other.FMax && FValue == Other.FValue && FViewportSize == Other.FViewportSize &&
         FFrequency == Other.FFrequency && FTracking == Other.FTracking;
}

void TCustomValueRange::BeginUpdate() { ++FUpdateCount; }

void TCustomValueRange::EndUpdate() {
  assert(FUpdateCount > 0 && "EndUpdate without BeginUpdate");
  if (FUpdateCount <= 0) return;
  // Nested batches notify when the outermost one ends. FChanged is cleared first, so a handler
  // that changes the range again starts a new change of its own.
  if (--FUpdateCount == 0 && FChanged) {
    FChanged = false;
    DoChanged();
  }
}

// Pushes Max up when needed: with 0 to 100, SetMin(150) makes both 150, and Normalize then brings
// Value to 150 and the viewport to 0.
void TCustomValueRange::SetMin(double Value) {
  Change(Value, std::max(FMax, Value), FValue, FViewportSize, FFrequency, FTracking);
}

void TCustomValueRange::SetMax(double Value) {
  Change(std::min(FMin, Value), Value, FValue, FViewportSize, FFrequency, FTracking);
}

void TCustomValueRange::SetValue(double Value) { Change(FMin, FMax, Value, FViewportSize, FFrequency, FTracking); }

void TCustomValueRange::SetViewportSize(double Value) { Change(FMin, FMax, FValue, Value, FFrequency, FTracking); }

void TCustomValueRange::SetFrequency(double Value) { Change(FMin, FMax, FValue, FViewportSize, Value, FTracking); }

void TCustomValueRange::SetTracking(bool Value) { Change(FMin, FMax, FValue, FViewportSize, FFrequency, Value); }

// Measures against the distance Value can travel, not the full range: 0 to 100 with viewport 20
// and Value 40 gives 40 / 80 = 0.5.
double TCustomValueRange::RelativeValue() const {
  const double Span = FMax - FMin - FViewportSize;
  return Span > 0 ? (FValue - FMin) / Span : 0;
}

// The inverse of RelativeValue, except that a Frequency above 0 may still move the result to a
// step.
void TCustomValueRange::SetRelativeValue(double Value) {
  SetValue(FMin + std::clamp(Value, 0.0, 1.0) * (FMax - FMin - FViewportSize));
}

void TCustomValueRange::Inc(double Steps) { SetValue(FValue + Steps * (FFrequency > 0 ? FFrequency : 1)); }

void TCustomValueRange::Dec(double Steps) { Inc(-Steps); }

// The order matters: the viewport's limit needs the final Min and Max, and Value's limit needs the
// final viewport.
void TCustomValueRange::Normalize(double& AMin, double& AMax, double& AValue, double& AViewport,
                                  double& AFrequency) const {
  if (std::isnan(AMin)) AMin = FMin;
  if (!(AMax >= AMin)) AMax = AMin;  // also when it is NaN
  if (!(AFrequency > 0)) AFrequency = 0;
  // std::clamp requires its upper bound not to be below the lower, which the correction of AMax
  // above ensures.
  AViewport = std::clamp(std::isnan(AViewport) ? 0.0 : AViewport, 0.0, AMax - AMin);
  const double High = AMax - AViewport;
  if (std::isnan(AValue)) AValue = AMin;
  // Steps count from Min: with 0 to 10 and Frequency 3, a value of 7 becomes 6. At or above High
  // no rounding happens, so 10 stays reachable though it is no multiple of 3.
  if (AFrequency > 0 && AValue < High) AValue = AMin + std::round((AValue - AMin) / AFrequency) * AFrequency;
  // Rounding can overshoot: with Max 11 and Frequency 4, a value of 10.5 rounds to 12 and is
  // brought back to 11.
  AValue = std::clamp(AValue, AMin, High);
}

// Takes the complete wanted state. Comparing after normalising means that a setter whose value is
// clamped back to the current one notifies nobody.
void TCustomValueRange::Change(double AMin, double AMax, double AValue, double AViewport, double AFrequency,
                               bool ATracking) {
  Normalize(AMin, AMax, AValue, AViewport, AFrequency);
  if (AMin == FMin && AMax == FMax && AValue == FValue && AViewport == FViewportSize && AFrequency == FFrequency &&
      ATracking == FTracking)
    return;
  // Called while the fields still hold the old values. In a batch FChanged is set by the first
  // change, so later ones skip this.
  if (!FChanged) DoBeforeChange();
  FMin = AMin;
  FMax = AMax;
  FValue = AValue;
  FViewportSize = AViewport;
  FFrequency = AFrequency;
  FTracking = ATracking;
  if (FUpdateCount > 0) {
    FChanged = true;
    return;
  }
  DoChanged();
}

void TCustomValueRange::DoBeforeChange() {
  if (BeforeChange) BeforeChange(this);
}

void TCustomValueRange::DoChanged() {
  if (OnChanged) OnChanged(this);
}

// ---------------------------------------------------------------------------
// Value-range actions
// ---------------------------------------------------------------------------

TCustomValueRangeAction::TCustomValueRangeAction(TComponent* AOwner)
    : TCustomAction(AOwner), FValueRange(std::make_unique<TValueRange>(this)) {
  // The lambda holds a plain pointer to the action, which owns the range; the destructor clears
  // the handler before the action is taken apart.
  FValueRange->OnChanged = [this](TObject*) { ValueRangeChanged(); };
}

TCustomValueRangeAction::~TCustomValueRangeAction() { FValueRange->OnChanged = nullptr; }

void TCustomValueRangeAction::ValueRangeChanged() {
  // A link may leave (its client freed) while the others are told: walk a copy and ask
  // the action whether each one is still its client.
  const std::vector<TBasicActionLink*> Links = FClients;
  for (TBasicActionLink* Link : Links) {
    // Compares pointers without following them, so it must come before the cast, which would read
    // a link that may be gone.
    if (std::find(FClients.begin(), FClients.end(), Link) == FClients.end()) continue;
    if (auto* L = dynamic_cast<TValueRangeActionLink*>(Link); L && L->IsValueRangeLinked())
      L->SetValueRange(FValueRange.get());
  }
  // The action's own Change, called after the loop so that its listeners find the clients already
  // updated.
  Change();
}

TValueRangeActionLink::TValueRangeActionLink(TObject* AClient) : TContainedActionLink(AClient) {
  // A virtual call from a base constructor would not reach this class's override, so this call is
  // what sets FClient.
  AssignClient(AClient);
}

// FClient is null for a client without IValueRange; the link then passes no range on.
void TValueRangeActionLink::AssignClient(TObject* AClient) {
  TContainedActionLink::AssignClient(AClient);
  FClient = dynamic_cast<IValueRange*>(AClient);
}

bool TValueRangeActionLink::IsValueRangeLinked() {
  return FClient && dynamic_cast<TCustomValueRangeAction*>(FAction) != nullptr;
}

void TValueRangeActionLink::SetValueRange(TCustomValueRange* Value) {
  if (FClient && Value) FClient->SetValueRange(Value);
}

void TValueRangeActionLink::SetAction(TBasicAction* Value) {
  // Must come first, because the lines below read FAction. If that is null or another kind of
  // action, the cast fails and the client keeps its range.
  TContainedActionLink::SetAction(Value);
  if (auto* A = dynamic_cast<TCustomValueRangeAction*>(FAction); A && IsValueRangeLinked())
    SetValueRange(A->ValueRange());
}

// The flag makes repeated calls harmless, so several callers may each ask for registration.
void RegisterActnListClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterActionClasses();
  // Value comes last so that a stream's Min, Max and viewport are in place when it is
  // clamped.
  Publish<TCustomValueRange, TPersistent>()
      .Float(u"Min", &TCustomValueRange::Min, &TCustomValueRange::SetMin)
      .Float(u"Max", &TCustomValueRange::Max, &TCustomValueRange::SetMax, 100)
      .Float(u"Frequency", &TCustomValueRange::Frequency, &TCustomValueRange::SetFrequency)
      .Float(u"ViewportSize", &TCustomValueRange::ViewportSize, &TCustomValueRange::SetViewportSize)
      .Float(u"Value", &TCustomValueRange::Value, &TCustomValueRange::SetValue)
      .Ordinal(u"Tracking", &TCustomValueRange::Tracking, &TCustomValueRange::SetTracking, true);
  Publish<TCustomActionList, TContainedActionList>();
  Publish<TCustomValueRangeAction, TContainedAction>().Object(u"ValueRange", &TCustomValueRangeAction::ValueRange,
                                                              &TCustomValueRangeAction::SetValueRange);
  // The properties are published on the TCustom classes, while the concrete classes are the ones
  // registered by name.
  RegisterClass<TActionList>(u"TActionList");
  RegisterClass<TValueRange>(u"TValueRange");
  RegisterClass<TValueRangeAction>(u"TValueRangeAction");
}
