/*
 * Holds the look of text and paragraphs, and the runs that spread a look over a text. Font, size,
 * colour and the like have a default, an own value and a flag (for styles, an on and an off bit)
 * that tells which counts; the assign methods differ in which side they copy. Text attributes
 * cache hashes, which comparison and the merging of runs rely on, so a change has to go through
 * InvalidateHashes. A run list owns its runs, ordered by start offset, and shifts the offsets when
 * text is inserted or deleted.
 */
#include "KV.AdvEditAttributes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "KV.PolygonWrap.h"
#include "System.Generics.Collections.h"
#include "System.Math.h"
#include "System.SysUtils.h"

namespace {

const char16_t kLineBreak[] = u"\r\n";

// Feeds the bytes of the value as they lie in memory. Pass scalars: a struct with padding meets
// the assertion too, and its padding bytes could make equal values hash differently.
template <typename T>
void HashValue(const T& Value, uint32_t& Hash) {
  static_assert(std::is_trivially_copyable_v<T>);
  FNVHashUpdate(&Value, sizeof(T), Hash);  // little-endian, singles as their IEEE-754 bits
}

void HashBool(bool Value, uint32_t& Hash) { HashValue(static_cast<uint8_t>(Value ? 1 : 0), Hash); }

// Rounded as Round rounds (the thread's rounding mode: to nearest with halves to even
// unless changed); values beyond the 32-bit range are clamped (and a NaN gives 0) instead
// of raising. Sizes are rounded for every formatted item, so the common case converts in
// place: the SSE conversion rounds in the same mode as nearbyint, which Round uses.
inline int32_t RoundInt(double X) {
  // Both limits are excluded, yet a value that rounds onto one still passes: 2147483646.7 becomes
  // 2147483647 in the usual rounding mode, which fits. A conversion from beyond the range would
  // not clamp by itself.
  if (X > -2147483648.0 && X < 2147483647.0) {  // false for a NaN
#if defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(X));
#else
    return static_cast<int32_t>(Round(X));
#endif
  }
  // A NaN has to be caught here, because its comparison with 0 is false and the next line would
  // return the minimum.
  if (std::isnan(X)) return 0;
  return X > 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
}

// The eight style pairs listed below need 16 bits; the fixed width keeps the number of hashed
// bytes the same whatever type ToBits returns.
uint16_t StyleBits(TaeTextStyles S) { return static_cast<uint16_t>(S.ToBits()); }

// Writes eight hex digits from the highest four bits down, leading zeros included: 0xFFFFFF gives
// $00FFFFFF.
String ColorText(TColor C) {
  static const char16_t kHex[] = u"0123456789ABCDEF";
  String r = u"$";
  for (int shift = 28; shift >= 0; shift -= 4) r.push_back(kHex[(C >> shift) & 0xF]);
  return r;
}

// Items joined by CR LF when on a new line, else by one space; the first has none.
class TDescribe {
 public:
  void Add(const String& Item, bool NewLine = false) {
    if (!FText.empty()) FText += NewLine ? kLineBreak : u" ";
    FText += Item;
  }
  const String& Text() const { return FText; }

 private:
  String FText;
};

// The three tables are read with one index and must keep the same order: index 3 is tsUnderlineOn,
// avUnderline and iaUnderline. A style added to one table needs its entry in the other two at the
// same place.
constexpr TaeTextStyle kStylePairs[] = {tsBoldOn,        tsItalicOn,    tsStrikeThroughOn, tsUnderlineOn,
                                        tsSuperscriptOn, tsSubscriptOn, tsStrokeOn,        tsShadowOn};
constexpr TaeAttributeVar kStyleVars[] = {avBold,        avItalic,    avStrikeThrough, avUnderline,
                                          avSuperscript, avSubscript, avStroke,        avShadow};
constexpr TaeIndeterminateTextAttribute kStyleIndeterminate[] = {
    iaBold, iaItalic, iaStrikeThrough, iaUnderline, iaSuperscript, iaSubscript, iaStroke, iaShadow};

[[noreturn]] void RaiseArgumentOutOfRange() { throw EArgumentOutOfRangeException(u"Argument out of range"); }

}  // namespace

void aeHashText(const String& Text, uint32_t& Hash) {
  // An empty text still feeds four fixed bytes, so that it changes the hash instead of passing
  // unnoticed.
  if (Text.empty()) {
    static const uint8_t kEmpty[4] = {0xFF, 0xFF, 0x1F, 0x00};
    FNVHashUpdate(kEmpty, 4, Hash);
  } else {
    // char16_t is stored little-endian here, as the hash wants its bytes.
    FNVHashUpdate(Text.data(), static_cast<int32_t>(Text.size() * 2), Hash);
  }
}

// ---------------------------------------------------------------------------
// TaeTextAttributes
// ---------------------------------------------------------------------------

TaeTextAttributes::TaeTextAttributes(const TaeTextAttributes* DefaultAttributes) {
  // The factors come first because AssignAsDefaults calls SetDefaultSize, which can divide by
  // AutoSizeFactor(). SetAllDefault has to come last: it copies FDefaultSize to FSize and so needs
  // the final default.
  FAutoSizeFactor = 1;
  FScaleFactor = 1;
  FMisspelled = -1;
  if (DefaultAttributes) {
    AssignAsDefaults(*DefaultAttributes);
  } else {
    FDefaultStyle = TaeTextStyles::FromBits(0x5001);
    FDefaultFont = u"Tahoma";
    FDefaultSize = 20;
    FSize = 20;
    FDefaultColor = 0xFFFFFF;
    FDefaultBGColor = clNone;
    FDefaultAlpha = 255;
    FDefaultStrokeColor = 0;
    FDefaultStrokeAlpha = 255;
    FDefaultStrokeWidthFactor = 0.1f;
    FDefaultStrokeJoin = sjRound;
    FDefaultStrokePosition = spOutside;
    FDefaultShadowColor = 0;
    FDefaultShadowAlpha = 175;
    FDefaultShadowRadiusFactor = 0.1f;
    FDefaultShadowAngle = 315;
    FDefaultShadowOffsetFactor = 0.1f;
  }
  SetAllDefault();
}

std::unique_ptr<TaeTextAttributes> TaeTextAttributes::Clone() const {
  auto r = std::make_unique<TaeTextAttributes>();
  AssignTo(*r);
  return r;
}

void TaeTextAttributes::AssignTo(TaeTextAttributes& Value) const {
  if (&Value == this) return;
  // The whole object is copied and then the target's selection state is put back.
  // UpdateSelectionAttributes depends on this: it gathers marks in the target while overwriting
  // its values run by run.
  const TaeIndeterminateTextAttributes indeterminate = Value.FIndeterminateAttributes;
  const bool updated = Value.FUpdatedFromSelection;
  Value = *this;
  Value.FIndeterminateAttributes = indeterminate;
  Value.FUpdatedFromSelection = updated;
}

// Copies the defaults field by field and leaves flags, explicit values and FSize alone; unlike
// SetDefaultSize, it does not carry the size along with the new default.
void TaeTextAttributes::CopyDefaultValues(const TaeTextAttributes& S) {
  FDefaultFont = S.FDefaultFont;
  FDefaultSize = S.FDefaultSize;
  FDefaultColor = S.FDefaultColor;
  FDefaultBGColor = S.FDefaultBGColor;
  FDefaultAlpha = S.FDefaultAlpha;
  FDefaultStyle = S.FDefaultStyle;
  FDefaultStrokeColor = S.FDefaultStrokeColor;
  FDefaultStrokeAlpha = S.FDefaultStrokeAlpha;
  FDefaultStrokeWidthFactor = S.FDefaultStrokeWidthFactor;
  FDefaultStrokeJoin = S.FDefaultStrokeJoin;
  FDefaultStrokePosition = S.FDefaultStrokePosition;
  FDefaultShadowColor = S.FDefaultShadowColor;
  FDefaultShadowAlpha = S.FDefaultShadowAlpha;
  FDefaultShadowRadiusFactor = S.FDefaultShadowRadiusFactor;
  FDefaultShadowAngle = S.FDefaultShadowAngle;
  FDefaultShadowOffsetFactor = S.FDefaultShadowOffsetFactor;
  InvalidateHashes();
}

// Takes the effective values of S, whether they are explicit there or come from its own defaults,
// as the defaults here. The flags and style bits of this object stay as they are.
void TaeTextAttributes::AssignAsDefaults(const TaeTextAttributes& S) {
  // The set is rebuilt from on bits alone; a style that is off in S is expressed by the missing
  // bit, not by an off bit.
  TaeTextStyles def;
  for (TaeTextStyle on : kStylePairs)
    if (S.StyleIs(on)) def.Include(on);
  FDefaultStyle = def;
  FDefaultFont = S.Font();
  SetDefaultSize(S.Size());
  FDefaultColor = S.Color();
  FDefaultBGColor = S.BGColor();
  FDefaultAlpha = S.Alpha();
  FDefaultStrokeColor = S.StrokeColor();
  FDefaultStrokeAlpha = S.StrokeAlpha();
  FDefaultStrokeWidthFactor = S.StrokeWidthFactor();
  FDefaultStrokeJoin = S.StrokeJoin();
  FDefaultStrokePosition = S.StrokePosition();
  FDefaultShadowColor = S.ShadowColor();
  FDefaultShadowAlpha = S.ShadowAlpha();
  FDefaultShadowRadiusFactor = S.ShadowRadiusFactor();
  FDefaultShadowAngle = S.ShadowAngle();
  FDefaultShadowOffsetFactor = S.ShadowOffsetFactor();
  InvalidateHashes();
}

// Overlays S on this object: an attribute left at its default in S does not change the one here.
// FMisspelled has no default flag and is taken over in any case. An automatic size factor held
// here is dropped when S brings a size of its own and is kept otherwise.
void TaeTextAttributes::AssignNonDefaults(const TaeTextAttributes& S) {
  SetMisspelled(S.FMisspelled);
  // Either bit of the pair makes the style explicit in S; StyleIs then tells which way. An
  // explicit off is thus carried over and can switch off a style that is on by default here.
  for (TaeTextStyle on : kStylePairs)
    if (S.FStyle.Contains(on) || S.FStyle.Contains(TextStyleOffBit(on))) S.StyleIs(on) ? StyleOn(on) : StyleOff(on);
  if (!S.FUseDefaultFont) SetFont(S.Font());
  if (!S.FUseDefaultSize) {
    FAutoSizeInited = false;
    FAutoSizeFactor = 0;
    SetSize(S.Size());
  }
  if (!S.FUseDefaultColor) SetColor(S.Color());
  if (!S.FUseDefaultBGColor) SetBGColor(S.BGColor());
  if (!S.FUseDefaultAlpha) SetAlpha(S.Alpha());
  if (!S.FUseDefaultStrokeColor) SetStrokeColor(S.StrokeColor());
  if (!S.FUseDefaultStrokeAlpha) SetStrokeAlpha(S.StrokeAlpha());
  if (!S.FUseDefaultStrokeWidth) SetStrokeWidthFactor(S.StrokeWidthFactor());
  if (!S.FUseDefaultStrokeJoin) SetStrokeJoin(S.StrokeJoin());
  if (!S.FUseDefaultStrokePosition) SetStrokePosition(S.StrokePosition());
  if (!S.FUseDefaultShadowColor) SetShadowColor(S.ShadowColor());
  if (!S.FUseDefaultShadowAlpha) SetShadowAlpha(S.ShadowAlpha());
  if (!S.FUseDefaultShadowRadius) SetShadowRadiusFactor(S.ShadowRadiusFactor());
  if (!S.FUseDefaultShadowAngle) SetShadowAngle(S.ShadowAngle());
  if (!S.FUseDefaultShadowOffset) SetShadowOffsetFactor(S.ShadowOffsetFactor());
  InvalidateHashes();
}

void TaeTextAttributes::AssignForOutlineMode(const TaeTextAttributes& S) {
  // The mark is set aside because AssignNonDefaults overwrites it with the one of S.
  const int32_t kept = FMisspelled;
  CopyDefaultValues(S);
  AssignNonDefaults(S);
  SetMisspelled(kept);
}

// Has the reverse priority of AssignNonDefaults: an explicit value here wins, and S fills in what
// is still at its default. With an explicit bold off here and an explicit bold on in S, bold stays
// off. The defaults themselves and both factors come from S, and FMisspelled is not touched.
void TaeTextAttributes::AssignForPaste(const TaeTextAttributes& S) {
  CopyDefaultValues(S);
  FAutoSizeInited = S.FAutoSizeInited;
  if (FAutoSizeFactor != S.FAutoSizeFactor) FAutoSizeFactor = S.FAutoSizeFactor;
  if (FScaleFactor != S.FScaleFactor) FScaleFactor = S.FScaleFactor;
  for (TaeTextStyle on : kStylePairs) {
    // Neither bit set means the style is at its default here. StyleOn may still change a second
    // pair, since superscript and subscript exclude each other.
    const bool mineDefault = !FStyle.Contains(on) && !FStyle.Contains(TextStyleOffBit(on));
    const bool theirsExplicit = S.FStyle.Contains(on) || S.FStyle.Contains(TextStyleOffBit(on));
    if (mineDefault && theirsExplicit) S.StyleIs(on) ? StyleOn(on) : StyleOff(on);
  }
  if (FUseDefaultFont && !S.FUseDefaultFont) SetFont(S.Font());
  if (FUseDefaultSize && !S.FUseDefaultSize) SetSize(S.Size());
  if (FUseDefaultColor && !S.FUseDefaultColor) SetColor(S.Color());
  if (FUseDefaultBGColor && !S.FUseDefaultBGColor) SetBGColor(S.BGColor());
  if (FUseDefaultAlpha && !S.FUseDefaultAlpha) SetAlpha(S.Alpha());
  if (FUseDefaultStrokeColor && !S.FUseDefaultStrokeColor) SetStrokeColor(S.StrokeColor());
  if (FUseDefaultStrokeAlpha && !S.FUseDefaultStrokeAlpha) SetStrokeAlpha(S.StrokeAlpha());
  if (FUseDefaultStrokeWidth && !S.FUseDefaultStrokeWidth) SetStrokeWidthFactor(S.StrokeWidthFactor());
  if (FUseDefaultStrokeJoin && !S.FUseDefaultStrokeJoin) SetStrokeJoin(S.StrokeJoin());
  if (FUseDefaultStrokePosition && !S.FUseDefaultStrokePosition) SetStrokePosition(S.StrokePosition());
  if (FUseDefaultShadowColor && !S.FUseDefaultShadowColor) SetShadowColor(S.ShadowColor());
  if (FUseDefaultShadowAlpha && !S.FUseDefaultShadowAlpha) SetShadowAlpha(S.ShadowAlpha());
  if (FUseDefaultShadowRadius && !S.FUseDefaultShadowRadius) SetShadowRadiusFactor(S.ShadowRadiusFactor());
  if (FUseDefaultShadowAngle && !S.FUseDefaultShadowAngle) SetShadowAngle(S.ShadowAngle());
  if (FUseDefaultShadowOffset && !S.FUseDefaultShadowOffset) SetShadowOffsetFactor(S.ShadowOffsetFactor());
  InvalidateHashes();
}

void TaeTextAttributes::SetAllDefault() {
  FStyle = TaeTextStyles();
  FUseDefaultFont = FUseDefaultColor = FUseDefaultBGColor = FUseDefaultAlpha = true;
  FUseDefaultStrokeColor = FUseDefaultStrokeAlpha = FUseDefaultStrokeWidth = true;
  FUseDefaultStrokeJoin = FUseDefaultStrokePosition = true;
  FUseDefaultShadowColor = FUseDefaultShadowAlpha = FUseDefaultShadowRadius = true;
  FUseDefaultShadowAngle = FUseDefaultShadowOffset = true;
  FUseDefaultSize = true;
  // FSize is set to the default as well, because SizeOffset and SetDefaultSize calculate with
  // FSize even while the default is in use.
  FSize = FDefaultSize;
  InvalidateHashes();
}

// With an automatic factor other than 1 the size becomes explicit instead of default, so that the
// factor goes on working and still yields the default size. For a default of 20 and a set factor
// of 0.5, SetSizeOffset(0) stores 40, and 40 times 0.5 is 20.
void TaeTextAttributes::SetAllDefaultSoft() {
  if (AutoSizeFactor() == 1.0f) {
    SetAllDefault();
    return;
  }
  FStyle = TaeTextStyles();
  FUseDefaultFont = FUseDefaultColor = FUseDefaultBGColor = FUseDefaultAlpha = true;
  FUseDefaultStrokeColor = FUseDefaultStrokeAlpha = FUseDefaultStrokeWidth = true;
  FUseDefaultStrokeJoin = FUseDefaultStrokePosition = true;
  FUseDefaultShadowColor = FUseDefaultShadowAlpha = FUseDefaultShadowRadius = true;
  FUseDefaultShadowAngle = FUseDefaultShadowOffset = true;
  SetSize(FDefaultSize);
  SetSizeOffset(0);
  InvalidateHashes();
}

// Style pairs --------------------------------------------------------------

void TaeTextAttributes::StyleOn(TaeTextStyle OnBit) {
  // A pair has three states: on bit, off bit, or neither for the default. Setting one bit removes
  // the other, so that both are not set at once.
  FStyle.Include(OnBit).Exclude(TextStyleOffBit(OnBit));
  // The counterpart loses its on bit without gaining an off bit, so it falls back to its default.
  if (OnBit == tsSuperscriptOn) FStyle.Exclude(tsSubscriptOn);
  if (OnBit == tsSubscriptOn) FStyle.Exclude(tsSuperscriptOn);
  InvalidateHashes();
}

void TaeTextAttributes::StyleOff(TaeTextStyle OnBit) {
  FStyle.Include(TextStyleOffBit(OnBit)).Exclude(OnBit);
  InvalidateHashes();
}

void TaeTextAttributes::StyleDefault(TaeTextStyle OnBit) {
  FStyle.Exclude(OnBit).Exclude(TextStyleOffBit(OnBit));
  InvalidateHashes();
}

void TaeTextAttributes::SetStyle(TaeTextStyles Value) {
  FStyle = Value;
  InvalidateHashes();
}

void TaeTextAttributes::SetDefaultStyle(TaeTextStyles Value) {
  FDefaultStyle = Value;
  InvalidateHashes();
}

TFontStyles TaeTextAttributes::GetFontStyles() const {
  TFontStyles r;
  if (IsBold()) r.Include(fsBold);
  if (IsItalic()) r.Include(fsItalic);
  if (IsUnderline()) r.Include(fsUnderline);
  if (IsStrikethrough()) r.Include(fsStrikeOut);
  return r;
}

// Sizes --------------------------------------------------------------------

void TaeTextAttributes::SetSizeRaw(float Value) {
  // Written as a negation so that a NaN is refused along with zero and negative sizes; the old
  // size then stays.
  if (!(Value > 0)) return;
  FSize = Value;
  FUseDefaultSize = false;
  InvalidateHashes();
}

// The lower limit of 1 keeps a tiny size from rounding to a font size of 0: 0.3 gives 1.
int32_t TaeTextAttributes::SizeIntRaw() const { return std::max(1, RoundInt(FSize)); }
int32_t TaeTextAttributes::SizeInt() const { return std::max(1, RoundInt(Size())); }
int32_t TaeTextAttributes::SizeIntScaled() const { return std::max(1, RoundInt(SizeScaled())); }
int32_t TaeTextAttributes::SizeIntAtPostScale(float ScaleAdjustment) const {
  return RoundInt(SizeAtPostScale(ScaleAdjustment));
}

// Gives the distance of the effective size from the default: FSize 40 with a factor of 0.5 is 20,
// which for a default of 24 gives -4. An explicit size without a factor is not measured against
// the default and reports 0.
float TaeTextAttributes::SizeOffset() const {
  if (!FUseDefaultSize && !FAutoSizeInited) return 0;
  return FSize * AutoSizeFactor() - FDefaultSize;
}

// Sets the size at a distance from the default and turns it back into FSize by dividing by the
// factor: default 24, offset -4 and factor 0.5 store 40. A sum below zero is ignored.
void TaeTextAttributes::SetSizeOffset(float Value) {
  if (FUseDefaultSize) {
    if (FDefaultSize + Value < 0) return;
    SetSizeRaw((FDefaultSize + Value) / AutoSizeFactor());
  } else if (FAutoSizeInited) {
    if (FDefaultSize + Value < 0) return;
    FSize = (FDefaultSize + Value) / AutoSizeFactor();
  } else {
    // Here SizeOffset reports 0, so the value is a step from the present size and not from the
    // default: 30 and 5 give 35.
    if (FSize + Value < 0) return;
    SetSizeRaw(FSize + Value);
  }
  InvalidateHashes();
}

int32_t TaeTextAttributes::AutoSizeOffset() const { return RoundInt(SizeOffset()); }

void TaeTextAttributes::SetDefaultSizeRaw(float Value) {
  FDefaultSize = Value;
  InvalidateHashes();
}

void TaeTextAttributes::SetDefaultSize(float Value) {
  // The offset is read before FDefaultSize changes, so the size keeps its distance from the
  // default: 25 over a default of 20, with a set factor of 1, becomes 35 over a default of 30. The
  // floor of 0.01 keeps FSize above zero when a negative offset outweighs the new default. An
  // explicit size without a factor does not move.
  if (FUseDefaultSize || FAutoSizeInited) {
    const float offset = SizeOffset();
    FSize = std::max(0.01f, (Value + offset) / AutoSizeFactor());
  }
  FDefaultSize = Value;
  InvalidateHashes();
}

void TaeTextAttributes::SetSizeDefault() {
  FUseDefaultSize = true;
  FSize = FDefaultSize;
  InvalidateHashes();
}

void TaeTextAttributes::FontSizeReset() {
  ClearAutoSizeFactor();
  SetSizeDefault();
  InvalidateHashes();
}

void TaeTextAttributes::SetAutoSizeFactor(float Value) {
  // A new object already has the factor 1 without it counting as set, so an equal value may be
  // skipped when the flag is set too, and not otherwise.
  if (Value == FAutoSizeFactor && FAutoSizeInited) return;
  FAutoSizeFactor = Value;
  FAutoSizeInited = true;
  InvalidateHashes();
}

void TaeTextAttributes::ClearAutoSizeFactor() {
  FAutoSizeFactor = 1;
  FAutoSizeInited = false;
  InvalidateHashes();
}

void TaeTextAttributes::SetScaleFactor(float Value) {
  // An unchanged value keeps the cached hashes usable, which spares rebuilding them when a whole
  // run list is set to the scale it already has.
  if (Value == FScaleFactor) return;
  FScaleFactor = Value;
  InvalidateHashes();
}

void TaeTextAttributes::ReScale(float ScaleAdjustment) {
  // Works on top of the present scale: 2 adjusted by 0.5 gives 1.
  FScaleFactor *= ScaleAdjustment;
  InvalidateHashes();
}

// Pixels -------------------------------------------------------------------

double TaeTextAttributes::GetHeight(IkvDPIHelper& H) const { return H.FontValueToHeight(Size(), 0); }
double TaeTextAttributes::GetHeightRaw(IkvDPIHelper& H) const { return H.FontValueToHeight(SizeRaw(), 0); }
double TaeTextAttributes::GetHeightScaled(IkvDPIHelper& H) const { return H.FontValueToHeight(SizeScaled(), 0); }
int32_t TaeTextAttributes::GetHeightInt(IkvDPIHelper& H) const { return H.FontValueToHeightInt(Size(), 0); }
int32_t TaeTextAttributes::GetHeightIntScaled(IkvDPIHelper& H) const { return H.FontValueToHeightInt(SizeScaled(), 0); }
double TaeTextAttributes::GetDefaultHeight(IkvDPIHelper& H) const { return H.FontValueToHeight(FDefaultSize, 0); }
double TaeTextAttributes::GetDefaultHeightScaled(IkvDPIHelper& H) const {
  return H.FontValueToHeight(double(FDefaultSize) * FScaleFactor, 0);
}
int32_t TaeTextAttributes::GetDefaultHeightInt(IkvDPIHelper& H) const {
  return H.FontValueToHeightInt(FDefaultSize, 0);
}
int32_t TaeTextAttributes::GetDefaultHeightIntScaled(IkvDPIHelper& H) const {
  return H.FontValueToHeightInt(double(FDefaultSize) * FScaleFactor, 0);
}

void TaeTextAttributes::SetStrokeWidth(IkvDPIHelper& H, double Value) {
  // Stroke widths, shadow radii and shadow offsets are stored as fractions of the font height, so
  // they grow with the font: a width of 3 at a height of 30 is stored as 0.1.
  SetStrokeWidthFactor(float(Value / GetHeight(H)));
}
void TaeTextAttributes::SetShadowRadius(IkvDPIHelper& H, double Value) {
  SetShadowRadiusFactor(float(Value / GetHeight(H)));
}
void TaeTextAttributes::SetShadowOffset(IkvDPIHelper& H, double Value) {
  SetShadowOffsetFactor(float(Value / GetHeight(H)));
}
void TaeTextAttributes::SetStrokeWidthRaw(IkvDPIHelper& H, double Value) {
  SetStrokeWidthFactor(float(Value / GetHeightRaw(H)));
}
void TaeTextAttributes::SetShadowRadiusRaw(IkvDPIHelper& H, double Value) {
  SetShadowRadiusFactor(float(Value / GetHeightRaw(H)));
}
void TaeTextAttributes::SetShadowOffsetRaw(IkvDPIHelper& H, double Value) {
  SetShadowOffsetFactor(float(Value / GetHeightRaw(H)));
}
void TaeTextAttributes::SetDefaultStrokeWidth(IkvDPIHelper& H, double Value) {
  SetDefaultStrokeWidthFactor(float(Value / GetHeight(H)));
}
void TaeTextAttributes::SetDefaultShadowRadius(IkvDPIHelper& H, double Value) {
  SetDefaultShadowRadiusFactor(float(Value / GetHeight(H)));
}
void TaeTextAttributes::SetDefaultShadowOffset(IkvDPIHelper& H, double Value) {
  SetDefaultShadowOffsetFactor(float(Value / GetHeight(H)));
}

// Plain fields -------------------------------------------------------------

void TaeTextAttributes::SetTemplateStyle(int32_t Value) {
  if (Value == FTemplateStyle) return;
  FTemplateStyle = Value;
  InvalidateHashes();
}

void TaeTextAttributes::SetTag(int32_t Value) {
  if (Value == FTag) return;
  FTag = Value;
  InvalidateHashes();
}

void TaeTextAttributes::SetMisspelled(int32_t Value) {
  if (Value == FMisspelled) return;
  FMisspelled = Value;
  InvalidateHashes();
}

// Hashes -------------------------------------------------------------------

void TaeTextAttributes::InvalidateHashes() {
  // The render hashes are chained: stroke starts from format, shadow from stroke and final from
  // shadow. One stale link would pass on to the rest, so all flags fall together.
  FormatCacheComputed = StrokeCacheComputed = ShadowCacheComputed = false;
  FinalRenderHashComputed = AttributesCompleteHashComputed = false;
}

// The cached part leaves the DPI out, which is mixed into a copy on each call. Font, size and
// styles enter as effective values, so an explicit font equal to the default hashes the same as
// the default.
uint32_t TaeTextAttributes::GetFormatCacheHash(IkvDPIHelper& DPIHelper) const {
  if (!FormatCacheComputed) {
    uint32_t h = FNVHashInit();
    aeHashText(Font(), h);
    HashValue(static_cast<int32_t>(SizeIntScaled()), h);
    HashValue(GetFontStyles().ToBits(), h);
    TaeTextAttributeVars vars;
    if (IsSuperscript()) vars.Include(avSuperscript);
    if (IsSubscript()) vars.Include(avSubscript);
    HashValue(vars.ToBits(), h);
    FFormatCacheHash = h;
    FormatCacheComputed = true;
  }
  uint32_t r = FFormatCacheHash;
  HashValue(static_cast<int32_t>(DPIHelper.GetDPI()), r);
  return r;
}

// Adds to the format hash what shapes the stroke. Colours enter in GetFinalRenderHash alone, so a
// change of colour leaves the format, stroke and shadow hashes with the values they had.
uint32_t TaeTextAttributes::GetStrokeCacheHash(IkvDPIHelper& DPIHelper) const {
  if (!StrokeCacheComputed) {
    uint32_t h = GetFormatCacheHash(DPIHelper);
    HashValue(Alpha(), h);
    HashBool(IsStroked(), h);
    HashValue(StrokeWidthFactor(), h);
    HashValue(StrokeJoin(), h);
    HashValue(StrokePosition(), h);
    FStrokeCacheHash = h;
    StrokeCacheComputed = true;
  }
  return FStrokeCacheHash;
}

uint32_t TaeTextAttributes::GetShadowCacheHash(IkvDPIHelper& DPIHelper) const {
  if (!ShadowCacheComputed) {
    uint32_t h = GetStrokeCacheHash(DPIHelper);
    HashValue(StrokeAlpha(), h);
    HashBool(IsShadowed(), h);
    HashValue(ShadowRadiusFactor(), h);
    FShadowCacheHash = h;
    ShadowCacheComputed = true;
  }
  return FShadowCacheHash;
}

uint32_t TaeTextAttributes::GetFinalRenderHash(IkvDPIHelper& DPIHelper) const {
  if (!FinalRenderHashComputed) {
    uint32_t h = GetShadowCacheHash(DPIHelper);
    HashValue(Color(), h);
    HashValue(BGColor(), h);
    HashValue(StrokeColor(), h);
    HashValue(ShadowColor(), h);
    FFinalRenderHash = h;
    FinalRenderHashComputed = true;
  }
  return FFinalRenderHash;
}

// Hashes the stored fields and not the effective values, so an explicit value equal to the default
// still hashes differently from the default itself. The result stands in for a comparison in
// UnequalAttributes, UpdateSelectionAttributes and CombineIdenticalAttribRuns, so a new field has
// to be added here or a difference in it goes unnoticed there. The order of the calls is part of
// the value.
uint32_t TaeTextAttributes::AttributesHash() const {
  if (AttributesCompleteHashComputed) return FAttributesCompleteHash;
  uint32_t h = FNVHashInit();
  HashValue(StyleBits(FDefaultStyle), h);
  aeHashText(FDefaultFont, h);
  HashValue(FDefaultSize, h);
  HashValue(FDefaultColor, h);
  HashValue(FDefaultBGColor, h);
  HashValue(FDefaultAlpha, h);
  HashValue(FDefaultStrokeColor, h);
  HashValue(FDefaultStrokeAlpha, h);
  HashValue(FDefaultStrokeWidthFactor, h);
  HashValue(FDefaultStrokeJoin, h);
  HashValue(FDefaultStrokePosition, h);
  HashValue(FDefaultShadowColor, h);
  HashValue(FDefaultShadowAlpha, h);
  HashValue(FDefaultShadowRadiusFactor, h);
  HashValue(FDefaultShadowAngle, h);
  HashValue(FDefaultShadowOffsetFactor, h);
  for (bool flag : {FUseDefaultFont, FUseDefaultSize, FUseDefaultColor, FUseDefaultBGColor, FUseDefaultAlpha,
                    FUseDefaultStrokeColor, FUseDefaultStrokeAlpha, FUseDefaultStrokeWidth, FUseDefaultStrokeJoin,
                    FUseDefaultStrokePosition, FUseDefaultShadowColor, FUseDefaultShadowAlpha, FUseDefaultShadowRadius,
                    FUseDefaultShadowAngle, FUseDefaultShadowOffset})
    HashBool(flag, h);
  aeHashText(FFont, h);
  HashValue(FSize, h);
  HashValue(FColor, h);
  HashValue(FBGColor, h);
  HashValue(FAlpha, h);
  HashValue(StyleBits(FStyle), h);
  HashValue(FStrokeColor, h);
  HashValue(FStrokeAlpha, h);
  HashValue(FStrokeWidthFactor, h);
  HashValue(FStrokeJoin, h);
  HashValue(FStrokePosition, h);
  HashValue(FShadowColor, h);
  HashValue(FShadowAlpha, h);
  HashValue(FShadowRadiusFactor, h);
  HashValue(FShadowAngle, h);
  HashValue(FShadowOffsetFactor, h);
  HashValue(FTemplateStyle, h);
  HashValue(FTag, h);
  HashValue(FAutoSizeFactor, h);
  HashValue(FScaleFactor, h);
  // The spelling mark counts as well, so runs with different marks are not merged by
  // CombineIdenticalAttribRuns.
  HashValue(FMisspelled, h);
  FAttributesCompleteHash = h;
  AttributesCompleteHashComputed = true;
  return h;
}

// Comparison ---------------------------------------------------------------

bool TaeTextAttributes::SameValuesAs(const TaeTextAttributes& V) const {
  // A field added to the class needs its comparison here (the size check is a reminder).
  static_assert(sizeof(TaeTextAttributes) == 360, "every field a copy takes is compared below");
  if (&V == this) return true;
  // Compares bit patterns, as the hash sees them: a NaN equals the same NaN, while 0 and -0
  // differ.
  auto Same = [](float A, float B) { return std::bit_cast<uint32_t>(A) == std::bit_cast<uint32_t>(B); };
  return FAutoSizeInited == V.FAutoSizeInited && Same(FAutoSizeFactor, V.FAutoSizeFactor) &&
         Same(FScaleFactor, V.FScaleFactor) && StyleBits(FDefaultStyle) == StyleBits(V.FDefaultStyle) &&
         FDefaultFont == V.FDefaultFont && Same(FDefaultSize, V.FDefaultSize) && FDefaultColor == V.FDefaultColor &&
         FDefaultBGColor == V.FDefaultBGColor && FDefaultAlpha == V.FDefaultAlpha &&
         FDefaultStrokeColor == V.FDefaultStrokeColor && FDefaultStrokeAlpha == V.FDefaultStrokeAlpha &&
         Same(FDefaultStrokeWidthFactor, V.FDefaultStrokeWidthFactor) && FDefaultStrokeJoin == V.FDefaultStrokeJoin &&
         FDefaultStrokePosition == V.FDefaultStrokePosition && FDefaultShadowColor == V.FDefaultShadowColor &&
         FDefaultShadowAlpha == V.FDefaultShadowAlpha &&
         Same(FDefaultShadowRadiusFactor, V.FDefaultShadowRadiusFactor) &&
         FDefaultShadowAngle == V.FDefaultShadowAngle &&
         Same(FDefaultShadowOffsetFactor, V.FDefaultShadowOffsetFactor) && FUseDefaultFont == V.FUseDefaultFont &&
         FUseDefaultSize == V.FUseDefaultSize && FUseDefaultColor == V.FUseDefaultColor &&
         FUseDefaultBGColor == V.FUseDefaultBGColor && FUseDefaultAlpha == V.FUseDefaultAlpha &&
         FUseDefaultStrokeColor == V.FUseDefaultStrokeColor && FUseDefaultStrokeAlpha == V.FUseDefaultStrokeAlpha &&
         FUseDefaultStrokeWidth == V.FUseDefaultStrokeWidth && FUseDefaultStrokeJoin == V.FUseDefaultStrokeJoin &&
         FUseDefaultStrokePosition == V.FUseDefaultStrokePosition &&
         FUseDefaultShadowColor == V.FUseDefaultShadowColor && FUseDefaultShadowAlpha == V.FUseDefaultShadowAlpha &&
         FUseDefaultShadowRadius == V.FUseDefaultShadowRadius && FUseDefaultShadowAngle == V.FUseDefaultShadowAngle &&
         FUseDefaultShadowOffset == V.FUseDefaultShadowOffset && FTemplateStyle == V.FTemplateStyle &&
         FMisspelled == V.FMisspelled && FTag == V.FTag && FFont == V.FFont && Same(FSize, V.FSize) &&
         FColor == V.FColor && FBGColor == V.FBGColor && FAlpha == V.FAlpha &&
         StyleBits(FStyle) == StyleBits(V.FStyle) && FStrokeColor == V.FStrokeColor && FStrokeAlpha == V.FStrokeAlpha &&
         Same(FStrokeWidthFactor, V.FStrokeWidthFactor) && FStrokeJoin == V.FStrokeJoin &&
         FStrokePosition == V.FStrokePosition && FShadowColor == V.FShadowColor && FShadowAlpha == V.FShadowAlpha &&
         Same(FShadowRadiusFactor, V.FShadowRadiusFactor) && FShadowAngle == V.FShadowAngle &&
         Same(FShadowOffsetFactor, V.FShadowOffsetFactor);
}

TaeTextAttributeVars TaeTextAttributes::UnequalAttributes(const TaeTextAttributes& C) const {
  TaeTextAttributeVars r;
  // Equal hashes end the comparison early; the values are then taken as equal without looking at
  // them.
  if (&C == this || AttributesHash() == C.AttributesHash()) return r;
  if (SpellingIgnored() != C.SpellingIgnored()) r.Include(avRTFIgnoreSpelling);
  for (size_t k = 0; k < std::size(kStylePairs); ++k) {
    const TaeTextStyle on = kStylePairs[k];
    // The two bits show whether and how the style is set; StyleIs adds the case where both sides
    // use the default but the defaults differ.
    if (FStyle.Contains(on) != C.FStyle.Contains(on) ||
        FStyle.Contains(TextStyleOffBit(on)) != C.FStyle.Contains(TextStyleOffBit(on)) || StyleIs(on) != C.StyleIs(on))
      r.Include(kStyleVars[k]);
  }
  if (FTemplateStyle != C.FTemplateStyle) r.Include(avTemplateStyle);
  if (FUseDefaultFont != C.FUseDefaultFont || Font() != C.Font()) r.Include(avFont);
  // Size is compared by its stored parts and not by Size(), within the tolerance of SameValue. A
  // different automatic factor alone thus does not mark it.
  if (FUseDefaultSize != C.FUseDefaultSize || !SameValue(FDefaultSize, C.FDefaultSize) || !SameValue(FSize, C.FSize))
    r.Include(avSize);
  // An attribute differs when one side is explicit and the other is not, even if both show the
  // same value: an explicit white against a white default is marked.
  auto flagOrValue = [&r](bool F1, bool F2, bool Differ, TaeAttributeVar V) {
    if (F1 != F2 || Differ) r.Include(V);
  };
  flagOrValue(FUseDefaultColor, C.FUseDefaultColor, Color() != C.Color(), avColor);
  flagOrValue(FUseDefaultBGColor, C.FUseDefaultBGColor, BGColor() != C.BGColor(), avBGColor);
  flagOrValue(FUseDefaultAlpha, C.FUseDefaultAlpha, Alpha() != C.Alpha(), avAlpha);
  flagOrValue(FUseDefaultStrokeColor, C.FUseDefaultStrokeColor, StrokeColor() != C.StrokeColor(), avStrokeColor);
  flagOrValue(FUseDefaultStrokeAlpha, C.FUseDefaultStrokeAlpha, StrokeAlpha() != C.StrokeAlpha(), avStrokeAlpha);
  flagOrValue(FUseDefaultStrokeJoin, C.FUseDefaultStrokeJoin, StrokeJoin() != C.StrokeJoin(), avStrokeJoin);
  flagOrValue(FUseDefaultStrokePosition, C.FUseDefaultStrokePosition, StrokePosition() != C.StrokePosition(),
              avStrokePosition);
  flagOrValue(FUseDefaultShadowColor, C.FUseDefaultShadowColor, ShadowColor() != C.ShadowColor(), avShadowColor);
  flagOrValue(FUseDefaultShadowAlpha, C.FUseDefaultShadowAlpha, ShadowAlpha() != C.ShadowAlpha(), avShadowAlpha);
  flagOrValue(FUseDefaultShadowAngle, C.FUseDefaultShadowAngle, ShadowAngle() != C.ShadowAngle(), avShadowAngle);
  flagOrValue(FUseDefaultStrokeWidth, C.FUseDefaultStrokeWidth, !SameValue(StrokeWidthFactor(), C.StrokeWidthFactor()),
              avStrokeWidth);
  flagOrValue(FUseDefaultShadowRadius, C.FUseDefaultShadowRadius,
              !SameValue(ShadowRadiusFactor(), C.ShadowRadiusFactor()), avShadowRadius);
  flagOrValue(FUseDefaultShadowOffset, C.FUseDefaultShadowOffset,
              !SameValue(ShadowOffsetFactor(), C.ShadowOffsetFactor()), avShadowOffset);
  return r;
}

TaeTextAttributeVars TaeTextAttributes::NonDefaultAttributes() const {
  TaeTextAttributeVars r;
  if (FTemplateStyle != 0) r.Include(avTemplateStyle);
  for (size_t k = 0; k < std::size(kStylePairs); ++k)
    if (FStyle.Contains(kStylePairs[k]) || FStyle.Contains(TextStyleOffBit(kStylePairs[k]))) r.Include(kStyleVars[k]);
  const struct {
    bool Flag;
    TaeAttributeVar Var;
  } valued[] = {{FUseDefaultFont, avFont},
                {FUseDefaultSize, avSize},
                {FUseDefaultColor, avColor},
                {FUseDefaultBGColor, avBGColor},
                {FUseDefaultAlpha, avAlpha},
                {FUseDefaultStrokeColor, avStrokeColor},
                {FUseDefaultStrokeAlpha, avStrokeAlpha},
                {FUseDefaultStrokeWidth, avStrokeWidth},
                {FUseDefaultStrokeJoin, avStrokeJoin},
                {FUseDefaultStrokePosition, avStrokePosition},
                {FUseDefaultShadowColor, avShadowColor},
                {FUseDefaultShadowAlpha, avShadowAlpha},
                {FUseDefaultShadowRadius, avShadowRadius},
                {FUseDefaultShadowAngle, avShadowAngle},
                {FUseDefaultShadowOffset, avShadowOffset}};
  for (const auto& v : valued)
    if (!v.Flag) r.Include(v.Var);
  if (SpellingIgnored()) r.Include(avRTFIgnoreSpelling);
  return r;
}

void TaeTextAttributes::ResetUpdatedFromSelection() {
  // Has to run before a new selection is gathered; otherwise its first run would be compared with
  // the last one of the earlier selection.
  FUpdatedFromSelection = false;
  FIndeterminateAttributes = TaeIndeterminateTextAttributes();
}

void TaeTextAttributes::UpdateSelectionAttributes(TaeTextAttributes& Sel) const {
  // The first call after a reset has nothing to compare with and just copies. Later calls compare
  // with the run before, whose values Sel holds, and a mark stays once set: the runs bold, plain,
  // bold mark iaBold at the second and keep it at the third.
  if (Sel.FUpdatedFromSelection && Sel.AttributesHash() != AttributesHash()) {
    TaeIndeterminateTextAttributes& ia = Sel.FIndeterminateAttributes;
    auto mark = [&ia](bool Differ, TaeIndeterminateTextAttribute A) {
      if (Differ) ia.Include(A);
    };
    mark(FTemplateStyle != Sel.FTemplateStyle, iaTemplateStyle);
    mark(Font() != Sel.Font(), iaFont);
    mark(!SameValue(Size(), Sel.Size()), iaSize);
    mark(AutoSizeOffset() != Sel.AutoSizeOffset(), iaAutoSizeOffset);
    mark(Color() != Sel.Color(), iaColor);
    mark(BGColor() != Sel.BGColor(), iaBGColor);
    mark(Alpha() != Sel.Alpha(), iaAlpha);
    for (size_t k = 0; k < std::size(kStylePairs); ++k)
      mark(StyleIs(kStylePairs[k]) != Sel.StyleIs(kStylePairs[k]), kStyleIndeterminate[k]);
    mark(StrokeColor() != Sel.StrokeColor(), iaStrokeColor);
    mark(StrokeAlpha() != Sel.StrokeAlpha(), iaStrokeAlpha);
    mark(!SameValue(StrokeWidthFactor(), Sel.StrokeWidthFactor()), iaStrokeWidth);
    mark(StrokeJoin() != Sel.StrokeJoin(), iaStrokeJoin);
    mark(StrokePosition() != Sel.StrokePosition(), iaStrokePosition);
    mark(ShadowColor() != Sel.ShadowColor(), iaShadowColor);
    mark(ShadowAlpha() != Sel.ShadowAlpha(), iaShadowAlpha);
    mark(!SameValue(ShadowRadiusFactor(), Sel.ShadowRadiusFactor()), iaShadowRadius);
    mark(ShadowAngle() != Sel.ShadowAngle(), iaShadowAngle);
    mark(!SameValue(ShadowOffsetFactor(), Sel.ShadowOffsetFactor()), iaShadowOffset);
  }
  AssignTo(Sel);
  Sel.FUpdatedFromSelection = true;
}

// Prints the stored fields, not the effective values, so a colour is shown even where the default
// is in use.
String TaeTextAttributes::Describe() const {
  TDescribe d;
  d.Add(Format(u"Template Style: %d", {FTemplateStyle}), true);
  d.Add(Format(u"Font: %s;", {FFont}), true);
  d.Add(Format(u"Size: %g;", {double(FSize)}));
  d.Add(Format(u"Color: %s;", {ColorText(FColor)}));
  d.Add(Format(u"BGColor: %s;", {ColorText(FBGColor)}));
  d.Add(Format(u"Alpha: %d;", {int32_t(FAlpha)}));
  d.Add(u"Style:", true);
  static const struct {
    TaeTextStyle Bit;
    const char16_t* Name;
  } kNames[] = {{tsBoldOn, u"BOLD"},
                {tsItalicOn, u"ITALIC"},
                {tsStrikeThroughOn, u"STRIKETHROUGH"},
                {tsUnderlineOn, u"UNDERLINE"},
                {tsSuperscriptOn, u"SUPERSCRIPT"},
                {tsSubscriptOn, u"SUBSCRIPT"},
                {tsBoldOff, u"BOLD_OFF"},
                {tsItalicOff, u"ITALIC_OFF"},
                {tsStrikeThroughOff, u"STRIKETHROUGH_OFF"},
                {tsUnderlineOff, u"UNDERLINE_OFF"},
                {tsSuperscriptOff, u"SUPERSCRIPT_OFF"},
                {tsSubscriptOff, u"SUBSCRIPT_OFF"}};
  for (const auto& n : kNames)
    if (FStyle.Contains(n.Bit)) d.Add(n.Name);
  if (FStyle.Contains(tsStrokeOn)) {
    static const char16_t* const kJoin[] = {u"Round;", u"Miter;", u"Bevel;"};
    static const char16_t* const kPos[] = {u"Outside;", u"Center;", u"Inside;"};
    d.Add(u"STROKE:", true);
    d.Add(Format(u"Color: %s;", {ColorText(FStrokeColor)}));
    d.Add(Format(u"Alpha: %d;", {int32_t(FStrokeAlpha)}));
    d.Add(Format(u"Width: %f;", {double(FStrokeWidthFactor)}));
    d.Add(u"Join:");
    // The clamp keeps an unexpected value inside the table: 3 or more prints the last name.
    d.Add(kJoin[std::min<int>(FStrokeJoin, 2)]);
    d.Add(u"Position:");
    d.Add(kPos[std::min<int>(FStrokePosition, 2)]);
  }
  if (FStyle.Contains(tsShadowOn)) {
    d.Add(u"SHADOW:", true);
    d.Add(Format(u"Color: %s;", {ColorText(FShadowColor)}));
    d.Add(Format(u"Alpha: %d;", {int32_t(FShadowAlpha)}));
    d.Add(Format(u"Radius: %f;", {double(FShadowRadiusFactor)}));
    d.Add(Format(u"Angle: %d;", {FShadowAngle}));
    d.Add(Format(u"Offset: %f;", {double(FShadowOffsetFactor)}));
  }
  d.Add(Format(u"Misspelled index: %d", {FMisspelled}), true);
  return d.Text();
}

// ---------------------------------------------------------------------------
// TaeParagraphAttributes
// ---------------------------------------------------------------------------

TaeParagraphAttributes::TaeParagraphAttributes() {
  FDefaultListItemStyle.ListBulletType = lbtNone;
  FDefaultListItemStyle.TextIndent = 20;
  FDefaultListItemStyle.BulletText = kaeDefaultBulletText;
  FDefaultAlignment = aepaCenter;
  SetAllDefaults(false, false);
}

std::unique_ptr<TaeParagraphAttributes> TaeParagraphAttributes::Clone() const {
  auto r = std::make_unique<TaeParagraphAttributes>();
  AssignTo(*r);
  return r;
}

void TaeParagraphAttributes::AssignTo(TaeParagraphAttributes& Value) const {
  if (&Value == this) return;
  // The marker's text attributes are a plain pointer that stays with its paragraph. Without
  // putting it back, the target would point to the source's marker and lose its own.
  TaeTextAttributes* const marker = Value.FListBulletTextAttributes;
  const TaeIndeterminateParaAttributes indeterminate = Value.FIndeterminateAttributes;
  const bool updated = Value.FUpdatedFromSelection;
  Value = *this;
  Value.FListBulletTextAttributes = marker;
  Value.FIndeterminateAttributes = indeterminate;
  Value.FUpdatedFromSelection = updated;
}

// Leaves out what AssignTo leaves out: the marker pointer and the selection state. Factors and
// margins are compared with ==, so a NaN makes two objects unequal, other than in
// TaeTextAttributes::SameValuesAs.
bool TaeParagraphAttributes::EqualTo(const TaeParagraphAttributes& V) const {
  if (&V == this) return true;
  auto sameRect = [](const TRectF& A, const TRectF& B) {
    return A.Left == B.Left && A.Top == B.Top && A.Right == B.Right && A.Bottom == B.Bottom;
  };
  return FAutoSizeInited == V.FAutoSizeInited && FAutoSizeFactor == V.FAutoSizeFactor &&
         FAutoSizeBaseLine == V.FAutoSizeBaseLine && FAutoSizeTextStyle == V.FAutoSizeTextStyle &&
         FScaleFactor == V.FScaleFactor && FTemplateStyle == V.FTemplateStyle &&
         FDefaultListItemStyle == V.FDefaultListItemStyle && FDefaultAlignment == V.FDefaultAlignment &&
         FUseDefaultAlignment == V.FUseDefaultAlignment && FAlignment == V.FAlignment &&
         FDefaultListLevel == V.FDefaultListLevel && FDefaultHiddenWYSIWYG == V.FDefaultHiddenWYSIWYG &&
         FUseDefaultHiddenWYSIWYG == V.FUseDefaultHiddenWYSIWYG && FHiddenWYSIWYG == V.FHiddenWYSIWYG &&
         FUseDefaultMarginLeft == V.FUseDefaultMarginLeft && FUseDefaultMarginTop == V.FUseDefaultMarginTop &&
         FUseDefaultMarginRight == V.FUseDefaultMarginRight && FUseDefaultMarginBottom == V.FUseDefaultMarginBottom &&
         FSlideMarker == V.FSlideMarker && FListLevel == V.FListLevel && FListIndexOverride == V.FListIndexOverride &&
         FUseDefaultListLevel == V.FUseDefaultListLevel && FListItemStyle == V.FListItemStyle &&
         FUseDefaultListBulletType == V.FUseDefaultListBulletType && FUseDefaultBulletText == V.FUseDefaultBulletText &&
         FUseDefaultBulletTextIndent == V.FUseDefaultBulletTextIndent && FTag == V.FTag && Fuid == V.Fuid &&
         Fuid2 == V.Fuid2 && FTitleFlag == V.FTitleFlag && FRev == V.FRev &&
         sameRect(FDefaultMargins, V.FDefaultMargins) && sameRect(FMargins, V.FMargins);
}

void TaeParagraphAttributes::CopyDefaultValues(const TaeParagraphAttributes& S) {
  FDefaultMargins = S.FDefaultMargins;
  FDefaultListLevel = S.FDefaultListLevel;
  FDefaultListItemStyle = S.FDefaultListItemStyle;
  FDefaultAlignment = S.FDefaultAlignment;
  FDefaultHiddenWYSIWYG = S.FDefaultHiddenWYSIWYG;
}

void TaeParagraphAttributes::AssignAsDefaults(const TaeParagraphAttributes& S) {
  FDefaultAlignment = S.Alignment();
  FDefaultHiddenWYSIWYG = S.HiddenWYSIWYG();
  FDefaultMargins = S.Margins();
  FDefaultListLevel = S.ListLevel();
  FDefaultListItemStyle = S.ListItemStyle();
}

void TaeParagraphAttributes::AssignNonDefaults(const TaeParagraphAttributes& S) {
  if (!S.FUseDefaultMarginLeft) SetMarginLeft(S.MarginLeft());
  if (!S.FUseDefaultMarginTop) SetMarginTop(S.MarginTop());
  if (!S.FUseDefaultMarginRight) SetMarginRight(S.MarginRight());
  if (!S.FUseDefaultMarginBottom) SetMarginBottom(S.MarginBottom());
  if (!S.FUseDefaultAlignment) SetAlignment(S.Alignment());
  if (!S.FUseDefaultHiddenWYSIWYG) SetHiddenWYSIWYG(S.HiddenWYSIWYG());
  if (!S.FUseDefaultListLevel) SetListLevel(S.ListLevel());
  if (!S.FUseDefaultListBulletType) SetListBulletType(S.ListBulletType());
  if (!S.FUseDefaultBulletText) SetBulletText(S.BulletText());
  if (!S.FUseDefaultBulletTextIndent) SetBulletTextIndent(S.BulletTextIndent());
  // The override has no default flag, so it is taken over whatever S holds.
  FListIndexOverride = S.FListIndexOverride;
}

void TaeParagraphAttributes::AssignForOutlineMode(const TaeParagraphAttributes& S) {
  CopyDefaultValues(S);
  AssignNonDefaults(S);
}

// Covers the list attributes and the scale. Alignment and margins are left out, so equal hashes do
// not mean equal paragraphs; EqualTo answers that.
void TaeParagraphAttributes::UpdateFNVHash(uint32_t& Hash) const {
  HashValue(FDefaultListLevel, Hash);
  HashValue(FDefaultListItemStyle.ListBulletType, Hash);
  aeHashText(FDefaultListItemStyle.BulletText, Hash);
  HashValue(FDefaultListItemStyle.TextIndent, Hash);
  HashBool(FUseDefaultListLevel, Hash);
  HashBool(FUseDefaultListBulletType, Hash);
  HashBool(FUseDefaultBulletText, Hash);
  HashBool(FUseDefaultBulletTextIndent, Hash);
  HashValue(FListLevel, Hash);
  HashValue(FListItemStyle.ListBulletType, Hash);
  aeHashText(FListItemStyle.BulletText, Hash);
  HashValue(FListItemStyle.TextIndent, Hash);
  HashValue(FScaleFactor, Hash);
}

String TaeParagraphAttributes::Describe() const {
  static const char16_t* const kAlign[] = {u"Left", u"Center", u"Right"};
  TDescribe d;
  d.Add(u"Template style: " + IntToStr(FTemplateStyle));
  d.Add(u"Alignment:", true);
  d.Add(kAlign[std::min<int>(Alignment(), 2)]);
  d.Add(FUseDefaultAlignment ? u"(Default)" : u"(Not Default)");
  d.Add(String(u"Hidden Live: ") + (HiddenWYSIWYG() ? u"True" : u"False") +
            (FUseDefaultHiddenWYSIWYG ? u" (Default)" : u" (Not Default)"),
        true);
  return d.Text();
}

// As with the setters that follow, setting a value makes it explicit even if it equals the
// default; a later change of the default then no longer reaches it.
void TaeParagraphAttributes::SetAlignment(TaeParagraphAlignment Value) {
  FAlignment = Value;
  FUseDefaultAlignment = false;
}

void TaeParagraphAttributes::SetHiddenWYSIWYG(bool Value) {
  FHiddenWYSIWYG = Value;
  FUseDefaultHiddenWYSIWYG = false;
}

void TaeParagraphAttributes::SetListLevel(int32_t Value) {
  FListLevel = Value;
  FUseDefaultListLevel = false;
}

void TaeParagraphAttributes::SetListBulletType(TaeListBulletType Value) {
  FListItemStyle.ListBulletType = Value;
  FUseDefaultListBulletType = false;
}

void TaeParagraphAttributes::SetBulletText(const String& Value) {
  FListItemStyle.BulletText = Value;
  FUseDefaultBulletText = false;
}

// An explicit indent is stored without the automatic factor and gets it here; the default is
// returned unchanged. With a factor of 0.5, SetBulletTextIndent(30) stores 60 and this returns 30.
int32_t TaeParagraphAttributes::BulletTextIndent() const {
  if (FUseDefaultBulletTextIndent) return FDefaultListItemStyle.TextIndent;
  return RoundInt(double(FListItemStyle.TextIndent) * AutoSizeFactor());
}

void TaeParagraphAttributes::SetBulletTextIndent(int32_t Value) {
  FUseDefaultBulletTextIndent = false;
  FListItemStyle.TextIndent = RoundInt(double(Value) / AutoSizeFactor());
}

int32_t TaeParagraphAttributes::BulletTextIndentScaled() const {
  return RoundInt(double(BulletTextIndent()) * FScaleFactor);
}

void TaeParagraphAttributes::SetBulletTextIndentScaled(int32_t Value) {
  FUseDefaultBulletTextIndent = false;
  // Scale and factor are both removed before the one rounding, so that no second rounding adds an
  // error: 30 with scale 2 and factor 0.5 stores 30.
  FListItemStyle.TextIndent = RoundInt(double(Value) / FScaleFactor / AutoSizeFactor());
}

int32_t TaeParagraphAttributes::DefaultBulletTextIndentScaled() const {
  return RoundInt(double(FDefaultListItemStyle.TextIndent) * FScaleFactor * AutoSizeFactor());
}

void TaeParagraphAttributes::SetDefaultBulletTextIndentScaled(int32_t Value) {
  FDefaultListItemStyle.TextIndent = RoundInt(double(Value) / FScaleFactor);
}

TaeListItemStyle TaeParagraphAttributes::ListItemStyle() const {
  TaeListItemStyle r;
  r.ListBulletType = ListBulletType();
  r.BulletText = BulletText();
  r.TextIndent = 0;
  return r;
}

// The indent in Value is stored, but its flag is left alone: a paragraph on the default indent
// stays on it.
void TaeParagraphAttributes::SetListItemStyle(const TaeListItemStyle& Value) {
  FListItemStyle = Value;
  FUseDefaultListBulletType = false;
  FUseDefaultBulletText = false;
}

// One reason is enough for a marker without width: a negative list level, no bullet type, an empty
// bullet text, or a hidden paragraph.
bool TaeParagraphAttributes::ZeroWidthBullet() const {
  return ListLevel() < 0 || ListBulletType() == lbtNone || BulletText().empty() || HiddenWYSIWYG();
}

void TaeParagraphAttributes::SetMarginLeftRaw(float Value) {
  FMargins.Left = Value;
  FUseDefaultMarginLeft = false;
}
void TaeParagraphAttributes::SetMarginTopRaw(float Value) {
  FMargins.Top = Value;
  FUseDefaultMarginTop = false;
}
void TaeParagraphAttributes::SetMarginRightRaw(float Value) {
  FMargins.Right = Value;
  FUseDefaultMarginRight = false;
}
void TaeParagraphAttributes::SetMarginBottomRaw(float Value) {
  FMargins.Bottom = Value;
  FUseDefaultMarginBottom = false;
}

void TaeParagraphAttributes::SetMargins(const TRectF& Value) {
  // Stores the margins without the automatic factor: with 0.5, a margin of 10 is stored as 20. All
  // four become explicit, including those equal to the default.
  const float k = 1.0f / AutoSizeFactor();
  FMargins = TRectF(Value.Left * k, Value.Top * k, Value.Right * k, Value.Bottom * k);
  FUseDefaultMarginLeft = FUseDefaultMarginTop = FUseDefaultMarginRight = FUseDefaultMarginBottom = false;
}

TRectF TaeParagraphAttributes::MarginsScaled() const {
  return TRectF(MarginLeftScaled(), MarginTopScaled(), MarginRightScaled(), MarginBottomScaled());
}

void TaeParagraphAttributes::SetMarginsScaled(const TRectF& Value) {
  const float k = 1.0f / FScaleFactor;
  SetMargins(TRectF(Value.Left * k, Value.Top * k, Value.Right * k, Value.Bottom * k));
}

void TaeParagraphAttributes::SetMarginsDefault() {
  FUseDefaultMarginLeft = FUseDefaultMarginTop = FUseDefaultMarginRight = FUseDefaultMarginBottom = true;
}

void TaeParagraphAttributes::SetListStyleDefaults() {
  FUseDefaultListBulletType = FUseDefaultBulletText = FUseDefaultBulletTextIndent = true;
}

void TaeParagraphAttributes::SetAllDefaults(bool RetainOutlineModeAttributes, bool RetainListStyles) {
  if (!RetainOutlineModeAttributes) FUseDefaultHiddenWYSIWYG = true;
  FUseDefaultAlignment = true;
  SetMarginsDefault();
  // Keeping the list styles keeps the list level too, since the return skips both.
  if (RetainListStyles) return;
  SetListStyleDefaults();
  // With RetainOutlineModeAttributes a level of -1 keeps its flag as it is, while an explicit
  // level of 2 goes back to the default with or without it.
  if (!(RetainOutlineModeAttributes && ListLevel() == -1)) FUseDefaultListLevel = true;
}

void TaeParagraphAttributes::SetAutoSizeFactor(float AutoSizeFactor, float BaseLine, int32_t TextStyle) {
  // The call goes to the overload with one parameter; AutoSizeFactor is the parameter here and
  // hides the accessor of that name. The three values belong together and come back through
  // AutoSizeFactorExists.
  SetAutoSizeFactor(AutoSizeFactor);
  FAutoSizeBaseLine = BaseLine;
  FAutoSizeTextStyle = TextStyle;
}

// When no factor has been set, the three outputs are left untouched and keep what the caller put
// in.
bool TaeParagraphAttributes::AutoSizeFactorExists(float& AutoSizeFactor, float& BaseLine, int32_t& TextStyle) const {
  if (!FAutoSizeInited) return false;
  AutoSizeFactor = FAutoSizeFactor;
  BaseLine = FAutoSizeBaseLine;
  TextStyle = FAutoSizeTextStyle;
  return true;
}

void TaeParagraphAttributes::ResetUpdatedFromSelection() {
  FUpdatedFromSelection = false;
  FIndeterminateAttributes = TaeIndeterminateParaAttributes();
}

void TaeParagraphAttributes::UpdateSelectionAttributes(TaeParagraphAttributes& Sel) const {
  // Works as for text attributes, with the marks gathered across calls, but without a hash to skip
  // equal paragraphs. Margins are compared exactly, so a mere rounding difference marks them.
  if (Sel.FUpdatedFromSelection) {
    TaeIndeterminateParaAttributes& ia = Sel.FIndeterminateAttributes;
    auto mark = [&ia](bool Differ, TaeIndeterminateParaAttribute A) {
      if (Differ) ia.Include(A);
    };
    mark(Alignment() != Sel.Alignment(), iaAlignment);
    mark(FTemplateStyle != Sel.FTemplateStyle, iaParagraphTemplateStyle);
    mark(HiddenWYSIWYG() != Sel.HiddenWYSIWYG(), iaParagraphHiddenWYSIWYG);
    mark(MarginLeft() != Sel.MarginLeft(), iaParagraphMarginLeft);
    mark(MarginTop() != Sel.MarginTop(), iaParagraphMarginTop);
    mark(MarginRight() != Sel.MarginRight(), iaParagraphMarginRight);
    mark(MarginBottom() != Sel.MarginBottom(), iaParagraphMarginBottom);
    mark(ListLevel() != Sel.ListLevel(), iaParagraphListLevel);
    mark(ListBulletType() != Sel.ListBulletType(), iaParagraphListBulletType);
    mark(BulletText() != Sel.BulletText(), iaParagraphBulletText);
    mark(BulletTextIndent() != Sel.BulletTextIndent(), iaParagraphBulletTextIndent);
    mark(FListIndexOverride != Sel.FListIndexOverride, iaParagraphListIndexOverride);
  }
  // Sel takes the values of this paragraph after the comparison; copied earlier, they would
  // compare equal and leave no mark.
  AssignTo(Sel);
  Sel.FUpdatedFromSelection = true;
}

// ---------------------------------------------------------------------------
// Attribute runs
// ---------------------------------------------------------------------------

String MakeGUIDString(bool New) { return New ? GUIDToString(TGUID::NewGuid()) : String(kaeNullGUIDString); }

// The start offset is part of the hash, so the same look split at other places gives another
// value. Attributes must be set: the pointer is used without a test.
void TaeTextRunAttributes::UpdateFNVHash(uint32_t& Hash) const {
  HashValue(StartOffset, Hash);
  HashValue(ImmutableType, Hash);
  aeHashText(ImmutableGUID, Hash);
  aeHashText(TagGUID, Hash);
  HashBool(WYSIWYGHidden, Hash);
  HashValue(Attributes->AttributesHash(), Hash);
}

// A null source gives a run with the built-in defaults of TaeTextAttributes.
std::unique_ptr<TaeTextRunAttributes> NewRun(int32_t StartOffset, const TaeTextAttributes* SourceAttributes) {
  auto r = std::make_unique<TaeTextRunAttributes>();
  r->Attributes = std::make_unique<TaeTextAttributes>();
  if (SourceAttributes) SourceAttributes->AssignTo(*r->Attributes);
  r->StartOffset = StartOffset;
  return r;
}

// The attributes are cloned and not shared, so changing one run leaves the other alone.
std::unique_ptr<TaeTextRunAttributes> CloneRun(const TaeTextRunAttributes& Run) {
  auto r = std::make_unique<TaeTextRunAttributes>();
  r->Attributes = Run.Attributes->Clone();
  r->StartOffset = Run.StartOffset;
  r->ImmutableType = Run.ImmutableType;
  r->ImmutableGUID = Run.ImmutableGUID;
  r->TagGUID = Run.TagGUID;
  r->WYSIWYGHidden = Run.WYSIWYGHidden;
  return r;
}

TaeTextRunAttributeList::TaeTextRunAttributeList(const TaeTextRunAttributeList* CopySource) {
  if (!CopySource) return;
  FRuns.reserve(CopySource->FRuns.size());
  for (const auto& run : CopySource->FRuns) FRuns.push_back(CloneRun(*run));
}

// The list keeps the ownership. The pointer stays valid while other runs are added, since the
// vector holds pointers and moves those alone; removing the run ends it.
PaeTextRunAttributes TaeTextRunAttributeList::GetRunPtr(int32_t Index) const {
  if (Index < 0 || Index >= RunCount()) RaiseArgumentOutOfRange();
  return FRuns[static_cast<size_t>(Index)].get();
}

// Finds the last run that starts at or before Offset by halving, which needs the starts in
// ascending order. With starts 1, 10 and 20, offset 15 probes 10, then 20, and steps back to index
// 1. An offset other than 0 before the first of several runs gives -1.
int32_t TaeTextRunAttributeList::GetRunIndexAtOffset(int32_t Offset) const {
  // Offset 0 answers 0 even for an empty list, which is why GetRunAtOffset tests for emptiness
  // itself.
  if (Offset == 0 || RunCount() == 1) return 0;
  if (FRuns.empty()) return -1;
  int32_t low = 0, high = RunCount() - 1, middle = 0;
  while (low <= high) {
    middle = (low + high) / 2;
    const int32_t start = FRuns[static_cast<size_t>(middle)]->StartOffset;
    if (start == Offset) break;
    if (Offset > start)
      low = middle + 1;
    else
      high = middle - 1;
  }
  // The search can end on the run right after the wanted one, but no further away.
  if (FRuns[static_cast<size_t>(middle)]->StartOffset > Offset) --middle;
  return middle;
}

PaeTextRunAttributes TaeTextRunAttributeList::GetRunAtOffset(int32_t Offset) const {
  if (FRuns.empty()) return nullptr;
  const int32_t i = GetRunIndexAtOffset(Offset);
  return i < 0 ? nullptr : FRuns[static_cast<size_t>(i)].get();
}

TaeTextAttributes* TaeTextRunAttributeList::GetAttributesAtOffset(int32_t Offset) const {
  PaeTextRunAttributes r = GetRunAtOffset(Offset);
  return r ? r->Attributes.get() : nullptr;
}

PaeTextRunAttributes TaeTextRunAttributeList::AddRunToEnd(int32_t StartOffset,
                                                          const TaeTextAttributes* SourceAttributes) {
  // A second run at the same start takes the place of the first, so that no run of zero length
  // arises; a null source leaves the attributes there as they are. The starts are not checked
  // beyond this: the caller has to add in ascending order.
  if (!FRuns.empty() && FRuns.back()->StartOffset == StartOffset) {
    if (SourceAttributes) SourceAttributes->AssignTo(*FRuns.back()->Attributes);
  } else {
    FRuns.push_back(NewRun(StartOffset, SourceAttributes));
  }
  return FRuns.back().get();
}

PaeTextRunAttributes TaeTextRunAttributeList::AddRunToEnd(int32_t StartOffset,
                                                          const TaeTextAttributes* SourceAttributes,
                                                          TaeTextRunImmutableType ImmutableType,
                                                          const String& ImmutableGUID, const String& TagGUID) {
  PaeTextRunAttributes r = AddRunToEnd(StartOffset, SourceAttributes);
  r->ImmutableType = ImmutableType;
  r->ImmutableGUID = ImmutableGUID;
  r->TagGUID = TagGUID;
  return r;
}

void TaeTextRunAttributeList::AppendRunList(int32_t Offset, const TaeTextRunAttributeList& Source) {
  // The loop below adds to FRuns while reading Source.FRuns; on the same list it would walk a
  // growing vector, so a copy is appended instead.
  if (&Source == this) {
    const TaeTextRunAttributeList copy(this);
    AppendRunList(Offset, copy);
    return;
  }
  // A last run starting right behind the old text covers nothing, so it gives way to the first
  // appended run. Offset is the length of the text before: with 10, a source run at 1 lands at 11.
  if (!FRuns.empty() && FRuns.back()->StartOffset == Offset + 1) FRuns.pop_back();
  for (const auto& run : Source.FRuns)
    AddRunToEnd(Offset + run->StartOffset, run->Attributes.get(), run->ImmutableType, run->ImmutableGUID, run->TagGUID);
}

void TaeTextRunAttributeList::Insert(int32_t Index, int32_t Count) {
  if (RunCount() <= 1) return;
  int32_t i = GetRunIndexAtOffset(Index);
  if (i < 0) return;
  // A run starting before Index takes in the new text and stays; from the next one on the starts
  // move. With starts 1 and 10, inserting 3 at 5 or at 10 moves the second to 13, so text put in
  // at that boundary joins the run before it.
  if (FRuns[static_cast<size_t>(i)]->StartOffset < Index) ++i;
  for (size_t k = static_cast<size_t>(i); k < FRuns.size(); ++k) FRuns[k]->StartOffset += Count;
}

void TaeTextRunAttributeList::Delete(int32_t Index, int32_t Count, int32_t NewTextLength) {
  // A deletion behind the start of the last run moves no start, and a single run has no boundary
  // to move.
  if (RunCount() <= 1 || Index > FRuns.back()->StartOffset) return;
  int32_t a = GetRunIndexAtOffset(Index);
  int32_t b = GetRunIndexAtOffset(Index + Count);
  if (a < 0) a = 0;
  // What is left of run b begins right behind the deleted range; the loop below then moves it to
  // Index. Take starts 1, 5, 10, 15 and delete 6 characters at 6: run b goes from 10 to 12 and
  // ends at 6, and 15 becomes 9.
  if (b > a) FRuns[static_cast<size_t>(b)]->StartOffset = Index + Count;
  // Runs strictly between the two lie wholly in the deleted range. Deleting 9 at 3 from the same
  // starts drops the run at 5 and leaves 1, 3, 6.
  if (b - a > 1) {
    FRuns.erase(FRuns.begin() + a + 1, FRuns.begin() + b);
    b = a + 1;
  }
  for (size_t k = static_cast<size_t>(a) + 1; k < FRuns.size(); ++k) FRuns[k]->StartOffset -= Count;
  // Run a has lost its whole text when its successor now has the same start: deleting 5 at 5 puts
  // both at 5, and a goes. The trimming after it drops runs that start behind the new text but
  // leaves one in the list.
  if (a + 1 < RunCount() &&
      FRuns[static_cast<size_t>(a)]->StartOffset >= FRuns[static_cast<size_t>(a) + 1]->StartOffset)
    FRuns.erase(FRuns.begin() + a);
  while (RunCount() > 1 && FRuns.back()->StartOffset > NewTextLength) FRuns.pop_back();
}

// Makes a run start at Index without changing the look: the right part is a clone of the run that
// covered it. Nothing happens when a run already starts there, so it can be called at both ends of
// a range before changing what lies between.
void TaeTextRunAttributeList::Split(int32_t Index) {
  const int32_t i = GetRunIndexAtOffset(Index);
  if (i < 0) return;
  const TaeTextRunAttributes& run = *FRuns[static_cast<size_t>(i)];
  if (run.StartOffset == Index) return;
  auto copy = CloneRun(run);
  copy->StartOffset = Index;
  FRuns.insert(FRuns.begin() + i + 1, std::move(copy));
}

std::unique_ptr<TaeTextRunAttributeList> TaeTextRunAttributeList::ExtractRight(int32_t RunIndexStart) {
  // Shifts the runs so that the first one taken starts at 1: from 1, 5, 10 with index 1 the shift
  // is -4, giving 1 and 6. The pointers moved out are null afterwards and are cut off by the
  // resize.
  const int32_t d = 1 - GetRunOffset(RunIndexStart);
  auto r = std::make_unique<TaeTextRunAttributeList>();
  for (size_t k = static_cast<size_t>(RunIndexStart); k < FRuns.size(); ++k) {
    FRuns[k]->StartOffset += d;
    r->FRuns.push_back(std::move(FRuns[k]));
  }
  FRuns.resize(static_cast<size_t>(RunIndexStart));
  return r;
}

void TaeTextRunAttributeList::CombineIdenticalAttribRuns() {
  // Goes from the end so that an erase does not move runs still to be looked at. The later run is
  // dropped, and the earlier one with its lower start then covers both.
  for (size_t i = FRuns.size(); i-- > 1;) {
    const TaeTextRunAttributes& run = *FRuns[i];
    const TaeTextRunAttributes& prev = *FRuns[i - 1];
    // Runs with different ImmutableGUID stay apart even when they look the same.
    if (run.ImmutableGUID == prev.ImmutableGUID &&
        run.Attributes->AttributesHash() == prev.Attributes->AttributesHash())
      FRuns.erase(FRuns.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

std::unique_ptr<TaeTextRunAttributes> TaeTextRunAttributeList::Extract(int32_t Index) {
  // Called for its range check, which raises before the vector is touched.
  GetRunPtr(Index);
  auto r = std::move(FRuns[static_cast<size_t>(Index)]);
  FRuns.erase(FRuns.begin() + Index);
  return r;
}

// The extracted run is not kept, so it is destroyed at the end of the statement.
void TaeTextRunAttributeList::DeleteRun(int32_t Index) { Extract(Index); }

void TaeTextRunAttributeList::SetFontSize(float FontSize) {
  for (auto& r : FRuns) r->Attributes->SetSize(FontSize);
}
void TaeTextRunAttributeList::SetAutoSizeFactor(float AutoSizeFactor) {
  for (auto& r : FRuns) r->Attributes->SetAutoSizeFactor(AutoSizeFactor);
}
void TaeTextRunAttributeList::ClearAutoSizeFactor() {
  for (auto& r : FRuns) r->Attributes->ClearAutoSizeFactor();
}
void TaeTextRunAttributeList::ClearFontAttributes() {
  for (auto& r : FRuns) {
    TaeTextAttributes& a = *r->Attributes;
    a.ClearAutoSizeFactor();
    a.SetFontDefault();
    a.SetSizeDefault();
    a.FontSizeReset();
  }
}
void TaeTextRunAttributeList::SetScaleFactor(float ScaleFactor) {
  for (auto& r : FRuns) r->Attributes->SetScaleFactor(ScaleFactor);
}
void TaeTextRunAttributeList::ReScale(float ScaleAdjustment) {
  for (auto& r : FRuns) r->Attributes->ReScale(ScaleAdjustment);
}
void TaeTextRunAttributeList::UnScale() {
  for (auto& r : FRuns) r->Attributes->UnScale();
}
void TaeTextRunAttributeList::AssignTextAttributesForPaste(const TaeTextAttributes& SourceAttributes) {
  for (auto& r : FRuns) r->Attributes->AssignForPaste(SourceAttributes);
}
void TaeTextRunAttributeList::CopyDefaultTextAttributesFromDefaults(const TaeTextAttributes& SourceAttributes) {
  for (auto& r : FRuns) r->Attributes->CopyDefaultValues(SourceAttributes);
}
void TaeTextRunAttributeList::SetTemplateStyleNo(int32_t TemplateStyleNo) {
  for (auto& r : FRuns) r->Attributes->SetTemplateStyle(TemplateStyleNo);
}

// A negative index means no mark; runs without one are skipped and keep their cached hashes. The
// result tells whether a mark was removed.
bool TaeTextRunAttributeList::ClearMisspellings() {
  bool changed = false;
  for (auto& r : FRuns)
    if (r->Attributes->Misspelled() >= 0) {
      r->Attributes->SetMisspelled(-1);
      changed = true;
    }
  return changed;
}

void TaeTextRunAttributeList::CheckNotEmpty() const {
  if (FRuns.empty()) RaiseArgumentOutOfRange();
}

// Min and Max are widened and not set, so the caller has to give them starting values and can
// gather over several lists. An empty list raises.
void TaeTextRunAttributeList::GetFontSizeIntMinMax(int32_t& Min, int32_t& Max) const {
  CheckNotEmpty();
  for (const auto& r : FRuns) {
    const int32_t v = r->Attributes->SizeIntScaled();
    Min = std::min(Min, v);
    Max = std::max(Max, v);
  }
}

void TaeTextRunAttributeList::GetFontSizeDoubleMinMax(double& Min, double& Max) const {
  CheckNotEmpty();
  for (const auto& r : FRuns) {
    const double v = r->Attributes->SizeScaled();
    Min = std::min(Min, v);
    Max = std::max(Max, v);
  }
}

void TaeTextRunAttributeList::GetScaleMinMax(double& Min, double& Max) const {
  CheckNotEmpty();
  for (const auto& r : FRuns) {
    const double v = r->Attributes->ScaleFactor();
    Min = std::min(Min, v);
    Max = std::max(Max, v);
  }
}

// Takes Size() and not SizeScaled() as the font size ranges above do, so the result differs from
// theirs once a scale is set.
float TaeTextRunAttributeList::GetMaxRealFontSize() const {
  CheckNotEmpty();
  float r = FRuns.front()->Attributes->Size();
  for (const auto& run : FRuns) r = std::max(r, run->Attributes->Size());
  return r;
}

namespace {
// A TemplateStyle of 0 matches every run.
bool MatchesStyle(const TaeTextAttributes& A, int32_t TemplateStyle) {
  return TemplateStyle == 0 || A.TemplateStyle() == TemplateStyle;
}
}  // namespace

// Answers whether the matching runs share one base size and none of them shows its default size.
// Size goes in and out: 0 lets the first matching run supply it, and passing the result on checks
// the next list against the same value. Without a matching run the answer is true.
bool TaeTextRunAttributeList::CanReAutoSize(float& Size, int32_t& TemplateStyle) const {
  bool r = true;
  for (const auto& run : FRuns) {
    if (!r) break;
    const TaeTextAttributes& a = *run->Attributes;
    if (!MatchesStyle(a, TemplateStyle)) continue;
    if (Size == 0)
      Size = a.SizeBaseLine();
    else
      r = SameValue(a.SizeBaseLine(), Size);
    if (r) r = a.Size() != a.DefaultSize();
  }
  return r;
}

bool TaeTextRunAttributeList::FontSizeBaseLineExists(float BaseLine, int32_t TemplateStyle) const {
  for (const auto& run : FRuns)
    if (MatchesStyle(*run->Attributes, TemplateStyle) && SameValue(run->Attributes->SizeBaseLine(), BaseLine))
      return true;
  return false;
}

// Looks for the largest base size among the matching runs, starting from the BaseLine passed in,
// and derives the factor that brings it to the default: default 20 and base 40 give 0.5. If no run
// exceeds the starting value and none uses the default size, both outputs stay as they were.
bool TaeTextRunAttributeList::GetFontSizeBaseLine(int32_t TextStyle, float& BaseLine, float& AutoAdjustFactor) const {
  for (const auto& run : FRuns) {
    const TaeTextAttributes& a = *run->Attributes;
    if (!MatchesStyle(a, TextStyle)) continue;
    // A run on the default size ends the search with false and replaces what earlier runs had put
    // in the outputs.
    if (a.UsingDefSize()) {
      BaseLine = a.SizeBaseLine();
      AutoAdjustFactor = a.DefaultSize() / BaseLine;
      return false;
    }
    if (a.SizeBaseLine() > BaseLine) {
      BaseLine = a.SizeBaseLine();
      AutoAdjustFactor = a.DefaultSize() / BaseLine;
    }
  }
  return true;
}

// The number of runs is not hashed, so an empty list leaves Hash as it was.
void TaeTextRunAttributeList::UpdateFNVHash(uint32_t& Hash) const {
  for (const auto& run : FRuns) run->UpdateFNVHash(Hash);
}
