// Attributes of rich text: the character attributes of one run (TaeTextAttributes), the
// attributes of one paragraph (TaeParagraphAttributes) and the ordered attribute runs of
// one paragraph (TaeTextRunAttributeList).
//
// Every styling value exists as a default, an explicit value and a use-default flag:
// reading gives the default while the flag is set, an explicit write stores the value and
// clears the flag, the default selector sets the flag again and keeps the explicit value.
// A new object follows all its defaults. Sizes and margins are stored divided by the
// auto-size factor and read multiplied by it; "Scaled" values are further multiplied by
// the display scale factor, "Raw" values are the stored ones. Stroke width, shadow radius
// and shadow offset are factors of the font's pixel height.
//
// Enumerations are stored by ordinal in the engine's rich text: keep their order.
//
// The text attributes keep five lazily computed FNV-1a hashes: format, stroke, shadow and
// final render, chained in that order and keyed by the DPI of the helper they are first
// asked with (the format hash absorbs the DPI of each call anew, the other three keep the
// DPI of their first computation until a change invalidates them), and the complete hash
// over every field, by which EqualTo decides. Reading a hash writes the cache fields, so
// an object belongs to one thread at a time; nothing here locks.
//
// Errors: only the run list raises, EArgumentOutOfRangeException "Argument out of range"
// for an index outside its runs (and from the first/last and min/max queries on an empty
// list). Everything else accepts any value: a size that is not above 0 is ignored, a
// size offset that would make the size negative is refused.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "KV.DPIHelper.h"
#include "KV.Types.h"
#include "System.Types.h"
#include "System.UITypes.h"
#include "System.h"

// ---------------------------------------------------------------------------
// Enumerations and sets
// ---------------------------------------------------------------------------

// Each style owns two adjacent bits: on 2k, off 2k+1. Stored as 16 bits.
enum TaeTextStyle : uint8_t {
  tsBoldOn,
  tsBoldOff,
  tsItalicOn,
  tsItalicOff,
  tsStrikeThroughOn,
  tsStrikeThroughOff,
  tsUnderlineOn,
  tsUnderlineOff,
  tsSuperscriptOn,
  tsSuperscriptOff,
  tsSubscriptOn,
  tsSubscriptOff,
  tsStrokeOn,
  tsStrokeOff,
  tsShadowOn,
  tsShadowOff
};
using TaeTextStyles = TSet<TaeTextStyle>;
// The off bit of a style pair, which follows its on bit.
constexpr TaeTextStyle TextStyleOffBit(TaeTextStyle OnBit) { return static_cast<TaeTextStyle>(OnBit + 1); }

// A style command's value: on, off, or back to the default.
enum TaeToggleStyleState : uint8_t { tssOn, tssOff, tssDefault };
enum TaeStrokeJoin : uint8_t { sjRound, sjMiter, sjBevel };
enum TaeStrokePosition : uint8_t { spOutside, spCenter, spInside };

enum TaeIndeterminateTextAttribute : uint8_t {
  iaTemplateStyle,
  iaBold,
  iaItalic,
  iaStrikeThrough,
  iaUnderline,
  iaSuperscript,
  iaSubscript,
  iaFont,
  iaSize,
  iaColor,
  iaAutoSizeOffset,
  iaStroke,
  iaStrokeColor,
  iaStrokeJoin,
  iaStrokePosition,
  iaStrokeWidth,
  iaStrokeAlpha,
  iaShadow,
  iaShadowColor,
  iaShadowAngle,
  iaShadowOffset,
  iaShadowRadius,
  iaShadowAlpha,
  iaBGColor,
  iaAlpha
};
using TaeIndeterminateTextAttributes = TSet<TaeIndeterminateTextAttribute>;

// The attributes that commands, the rich text and the comparisons address; a set of them
// is held (and hashed) as 64 bits.
enum TaeAttributeVar : uint8_t {
  avTemplateStyle,
  avFont,
  avSize,
  avColor,
  avBGColor,
  avAlpha,
  avBold,
  avItalic,
  avStrikeThrough,
  avUnderline,
  avSuperscript,
  avSubscript,
  avFontSizeAdjust,
  avFontSizeDefault,
  avFontSizeReset,
  avParaAlignment,
  avParaMarginLeft,
  avParaMarginTop,
  avParaMarginRight,
  avParaMarginBottom,
  avParaListLevel,
  avParaBulletType,
  avParaBulletTextIndent,
  avParaBulletText,
  avParaListIndexStart,
  avParaListLevelAdjust,
  avRTFNotBold,
  avRTFNotItalic,
  avRTFNotStrikethrough,
  avRTFNotUnderline,
  avRTFNotStroke,
  avRTFNotShadow,
  avRTFNotSuperscript,
  avRTFNotSubscript,
  avRTFNoSuperSub,
  avRTFTextTag,
  avRTFTagGUID,
  avRTFParaTemplateStyle,
  avRTFIgnoreSpelling,
  avStroke,
  avStrokeColor,
  avStrokeAlpha,
  avStrokeWidth,
  avStrokeJoin,
  avStrokePosition,
  avShadow,
  avShadowColor,
  avShadowAlpha,
  avShadowRadius,
  avShadowAngle,
  avShadowOffset,
  avEverything,
  avEverythingExceptListStyles
};
using TaeTextAttributeVars = TSet<TaeAttributeVar>;

// The 4 bytes an engine hash absorbs in place of an empty text; any other text absorbs its
// UTF-16 code units, low byte first.
void aeHashText(const String& Text, uint32_t& Hash);

// ---------------------------------------------------------------------------
// TaeTextAttributes
// ---------------------------------------------------------------------------

class TaeTextAttributes;
using TaeTextAttributesArray = std::vector<TaeTextAttributes*>;

// One valued attribute: getter, explicit setter, default selector, default getter and
// setter, and the use-default flag. Fields F<Name>, FDefault<Name>, FUseDefault<Flag>.
#define AE_TEXT_VALUED(Type, Name, Flag)                                            \
  const Type& Name() const { return FUseDefault##Flag ? FDefault##Name : F##Name; } \
  void Set##Name(Type Value) {                                                      \
    F##Name = Value;                                                                \
    FUseDefault##Flag = false;                                                      \
    InvalidateHashes();                                                             \
  }                                                                                 \
  void Set##Flag##Default() {                                                       \
    FUseDefault##Flag = true;                                                       \
    InvalidateHashes();                                                             \
  }                                                                                 \
  const Type& Default##Name() const { return FDefault##Name; }                      \
  void SetDefault##Name(Type Value) {                                               \
    FDefault##Name = Value;                                                         \
    InvalidateHashes();                                                             \
  }                                                                                 \
  bool UsingDef##Flag() const { return FUseDefault##Flag; }

// One on/off style pair: Is<Pred>, Set<Name>On/Off, Set<Name>(bool), Set<Sel>Default,
// DefaultIs<Pred>, UsingDef<Using>.
#define AE_TEXT_STYLE(Name, Pred, Sel, Using, OnBit)                       \
  bool Is##Pred() const { return StyleIs(OnBit); }                         \
  void Set##Name##On() { StyleOn(OnBit); }                                 \
  void Set##Name##Off() { StyleOff(OnBit); }                               \
  void Set##Name(bool Value) { Value ? StyleOn(OnBit) : StyleOff(OnBit); } \
  void Set##Sel##Default() { StyleDefault(OnBit); }                        \
  bool DefaultIs##Pred() const { return FDefaultStyle.Contains(OnBit); }   \
  bool UsingDef##Using() const { return !FStyle.Contains(OnBit) && !FStyle.Contains(TextStyleOffBit(OnBit)); }

class TaeTextAttributes {
 public:
  // Built-in defaults (or DefaultAttributes' effective values as defaults), every flag set.
  explicit TaeTextAttributes(const TaeTextAttributes* DefaultAttributes = nullptr);

  std::unique_ptr<TaeTextAttributes> Clone() const;
  // Copies every field into Value but the selection summary (indeterminate set and flag).
  void AssignTo(TaeTextAttributes& Value) const;
  // Value.AssignTo(*this).
  void Assign(const TaeTextAttributes& Value) { Value.AssignTo(*this); }
  void CopyDefaultValues(const TaeTextAttributes& SourceAttributes);
  void AssignAsDefaults(const TaeTextAttributes& SourceAttributes);
  void AssignNonDefaults(const TaeTextAttributes& SourceAttributes);
  void AssignForOutlineMode(const TaeTextAttributes& SourceAttributes);
  // The paste merge: explicit values of this object are never overwritten.
  void AssignForPaste(const TaeTextAttributes& SourceAttributes);
  void SetAllDefault();
  void SetAllDefaultSoft();

  // Valued attributes.
  AE_TEXT_VALUED(String, Font, Font)
  AE_TEXT_VALUED(TColor, Color, Color)
  AE_TEXT_VALUED(TColor, BGColor, BGColor)
  AE_TEXT_VALUED(uint8_t, Alpha, Alpha)
  AE_TEXT_VALUED(TColor, StrokeColor, StrokeColor)
  AE_TEXT_VALUED(uint8_t, StrokeAlpha, StrokeAlpha)
  AE_TEXT_VALUED(float, StrokeWidthFactor, StrokeWidth)
  AE_TEXT_VALUED(TaeStrokeJoin, StrokeJoin, StrokeJoin)
  AE_TEXT_VALUED(TaeStrokePosition, StrokePosition, StrokePosition)
  AE_TEXT_VALUED(TColor, ShadowColor, ShadowColor)
  AE_TEXT_VALUED(uint8_t, ShadowAlpha, ShadowAlpha)
  AE_TEXT_VALUED(float, ShadowRadiusFactor, ShadowRadius)
  AE_TEXT_VALUED(int32_t, ShadowAngle, ShadowAngle)
  AE_TEXT_VALUED(float, ShadowOffsetFactor, ShadowOffset)
  bool UsingDefSize() const { return FUseDefaultSize; }

  // Style pairs.
  AE_TEXT_STYLE(Bold, Bold, Bold, Bold, tsBoldOn)
  AE_TEXT_STYLE(Italic, Italic, Italic, Italic, tsItalicOn)
  AE_TEXT_STYLE(StrikeThrough, Strikethrough, StrikeThrough, Strikethrough, tsStrikeThroughOn)
  AE_TEXT_STYLE(Underline, Underline, Underline, Underline, tsUnderlineOn)
  AE_TEXT_STYLE(Superscript, Superscript, Superscript, Superscript, tsSuperscriptOn)
  AE_TEXT_STYLE(Subscript, Subscript, Subscript, Subscript, tsSubscriptOn)
  AE_TEXT_STYLE(Stroke, Stroked, StrokeOn, StrokeOn, tsStrokeOn)
  AE_TEXT_STYLE(Shadow, Shadowed, ShadowOn, ShadowOn, tsShadowOn)
  TaeTextStyles Style() const { return FStyle; }
  void SetStyle(TaeTextStyles Value);
  TaeTextStyles DefaultStyle() const { return FDefaultStyle; }
  void SetDefaultStyle(TaeTextStyles Value);
  bool UsingDefStyle() const { return FStyle.Empty(); }
  // Bold, italic, underline and strikeout of the effective styles.
  TFontStyles GetFontStyles() const;

  // The size family.
  float SizeRaw() const { return FSize; }
  void SetSizeRaw(float Value);
  int32_t SizeIntRaw() const;
  void SetSizeIntRaw(int32_t Value) { SetSizeRaw(float(Value)); }
  float Size() const { return FSize * AutoSizeFactor(); }
  void SetSize(float Value) { SetSizeRaw(Value / AutoSizeFactor()); }
  int32_t SizeInt() const;
  void SetSizeInt(int32_t Value) { SetSize(float(Value)); }
  float SizeScaled() const { return Size() * FScaleFactor; }
  void SetSizeScaled(float Value) { SetSize(Value / FScaleFactor); }
  int32_t SizeIntScaled() const;
  void SetSizeIntScaled(int32_t Value) { SetSizeScaled(float(Value)); }
  float SizeBaseLine() const { return FSize; }
  float SizeOffset() const;
  void SetSizeOffset(float Value);
  int32_t AutoSizeOffset() const;
  float DefaultSizeRaw() const { return FDefaultSize; }
  void SetDefaultSizeRaw(float Value);
  float DefaultSize() const { return FDefaultSize; }
  void SetDefaultSize(float Value);
  float DefaultSizeScaled() const { return FDefaultSize * FScaleFactor; }
  void SetDefaultSizeScaled(float Value) { SetDefaultSize(Value / FScaleFactor); }
  void SetSizeDefault();
  void FontSizeReset();
  float SizeAtPostScale(float ScaleAdjustment) const { return Size() * (FScaleFactor * ScaleAdjustment); }
  int32_t SizeIntAtPostScale(float ScaleAdjustment) const;

  // Auto-size and display scale.
  float AutoSizeFactor() const { return FAutoSizeInited ? FAutoSizeFactor : 1.0f; }
  void SetAutoSizeFactor(float Value);
  void ClearAutoSizeFactor();
  bool AutoSizeInited() const { return FAutoSizeInited; }
  void SetAutoSizeInited(bool Value) { FAutoSizeInited = Value; }
  float ScaleFactor() const { return FScaleFactor; }
  void SetScaleFactor(float Value);
  void ReScale(float ScaleAdjustment);
  void UnScale() { SetScaleFactor(1); }

  // Pixel values through a DPI helper.
  double GetHeight(IkvDPIHelper& DPIHelper) const;
  double GetHeightRaw(IkvDPIHelper& DPIHelper) const;
  double GetHeightScaled(IkvDPIHelper& DPIHelper) const;
  int32_t GetHeightInt(IkvDPIHelper& DPIHelper) const;
  int32_t GetHeightIntScaled(IkvDPIHelper& DPIHelper) const;
  double GetDefaultHeight(IkvDPIHelper& DPIHelper) const;
  double GetDefaultHeightScaled(IkvDPIHelper& DPIHelper) const;
  int32_t GetDefaultHeightInt(IkvDPIHelper& DPIHelper) const;
  int32_t GetDefaultHeightIntScaled(IkvDPIHelper& DPIHelper) const;
  double GetStrokeWidth(IkvDPIHelper& DPIHelper) const { return StrokeWidthFactor() * GetHeight(DPIHelper); }
  double GetShadowRadius(IkvDPIHelper& DPIHelper) const { return ShadowRadiusFactor() * GetHeight(DPIHelper); }
  double GetShadowOffset(IkvDPIHelper& DPIHelper) const { return ShadowOffsetFactor() * GetHeight(DPIHelper); }
  double GetStrokeWidthRaw(IkvDPIHelper& DPIHelper) const { return StrokeWidthFactor() * GetHeightRaw(DPIHelper); }
  double GetShadowRadiusRaw(IkvDPIHelper& DPIHelper) const { return ShadowRadiusFactor() * GetHeightRaw(DPIHelper); }
  double GetShadowOffsetRaw(IkvDPIHelper& DPIHelper) const { return ShadowOffsetFactor() * GetHeightRaw(DPIHelper); }
  double GetStrokeWidthScaled(IkvDPIHelper& DPIHelper) const { return GetStrokeWidth(DPIHelper) * FScaleFactor; }
  double GetShadowRadiusScaled(IkvDPIHelper& DPIHelper) const { return GetShadowRadius(DPIHelper) * FScaleFactor; }
  double GetShadowOffsetScaled(IkvDPIHelper& DPIHelper) const { return GetShadowOffset(DPIHelper) * FScaleFactor; }
  void SetStrokeWidth(IkvDPIHelper& DPIHelper, double Value);
  void SetShadowRadius(IkvDPIHelper& DPIHelper, double Value);
  void SetShadowOffset(IkvDPIHelper& DPIHelper, double Value);
  void SetStrokeWidthRaw(IkvDPIHelper& DPIHelper, double Value);
  void SetShadowRadiusRaw(IkvDPIHelper& DPIHelper, double Value);
  void SetShadowOffsetRaw(IkvDPIHelper& DPIHelper, double Value);
  void SetStrokeWidthScaled(IkvDPIHelper& DPIHelper, double Value) { SetStrokeWidth(DPIHelper, Value / FScaleFactor); }
  void SetShadowRadiusScaled(IkvDPIHelper& DPIHelper, double Value) {
    SetShadowRadius(DPIHelper, Value / FScaleFactor);
  }
  void SetShadowOffsetScaled(IkvDPIHelper& DPIHelper, double Value) {
    SetShadowOffset(DPIHelper, Value / FScaleFactor);
  }
  double GetDefaultStrokeWidth(IkvDPIHelper& DPIHelper) const {
    return FDefaultStrokeWidthFactor * GetHeight(DPIHelper);
  }
  double GetDefaultShadowRadius(IkvDPIHelper& DPIHelper) const {
    return FDefaultShadowRadiusFactor * GetHeight(DPIHelper);
  }
  double GetDefaultShadowOffset(IkvDPIHelper& DPIHelper) const {
    return FDefaultShadowOffsetFactor * GetHeight(DPIHelper);
  }
  double GetDefaultStrokeWidthScaled(IkvDPIHelper& DPIHelper) const {
    return GetDefaultStrokeWidth(DPIHelper) * FScaleFactor;
  }
  double GetDefaultShadowRadiusScaled(IkvDPIHelper& DPIHelper) const {
    return GetDefaultShadowRadius(DPIHelper) * FScaleFactor;
  }
  double GetDefaultShadowOffsetScaled(IkvDPIHelper& DPIHelper) const {
    return GetDefaultShadowOffset(DPIHelper) * FScaleFactor;
  }
  void SetDefaultStrokeWidth(IkvDPIHelper& DPIHelper, double Value);
  void SetDefaultShadowRadius(IkvDPIHelper& DPIHelper, double Value);
  void SetDefaultShadowOffset(IkvDPIHelper& DPIHelper, double Value);
  void SetDefaultStrokeWidthScaled(IkvDPIHelper& DPIHelper, double Value) {
    SetDefaultStrokeWidth(DPIHelper, Value / FScaleFactor);
  }
  void SetDefaultShadowRadiusScaled(IkvDPIHelper& DPIHelper, double Value) {
    SetDefaultShadowRadius(DPIHelper, Value / FScaleFactor);
  }
  void SetDefaultShadowOffsetScaled(IkvDPIHelper& DPIHelper, double Value) {
    SetDefaultShadowOffset(DPIHelper, Value / FScaleFactor);
  }

  // Derived predicates.
  bool HasOutsideStroke() const { return IsStroked() && StrokePosition() == spOutside; }
  bool HasTopStroke() const { return IsStroked() && StrokePosition() != spOutside; }
  bool HasStrikeOrUnderline() const { return IsStrikethrough() || IsUnderline(); }
  bool AllowTextHints() const { return !IsStroked(); }

  // Plain fields.
  int32_t TemplateStyle() const { return FTemplateStyle; }
  void SetTemplateStyle(int32_t Value);
  int32_t Tag() const { return FTag; }
  void SetTag(int32_t Value);
  // -1 none, -2 spelling ignored, 0 or more the index of the misspelled word.
  int32_t Misspelled() const { return FMisspelled; }
  void SetMisspelled(int32_t Value);
  bool SpellingIgnored() const { return FMisspelled == -2; }

  // Comparison and summaries.
  uint32_t AttributesHash() const;
  bool EqualTo(const TaeTextAttributes& Value) const { return AttributesHash() == Value.AttributesHash(); }
  // Whether a copy of Value would hold exactly the values this one holds: every field
  // AssignTo takes over, singles by their bits (not the hash caches, the indeterminate
  // flags or the selection flag, which a copy does not take).
  bool SameValuesAs(const TaeTextAttributes& Value) const;
  TaeTextAttributeVars UnequalAttributes(const TaeTextAttributes& CompareAttributes) const;
  TaeTextAttributeVars NonDefaultAttributes() const;
  // Called on every run of a selection with the same summary, after
  // SelectionAttributes.ResetUpdatedFromSelection().
  void UpdateSelectionAttributes(TaeTextAttributes& SelectionAttributes) const;
  void ResetUpdatedFromSelection();
  TaeIndeterminateTextAttributes IndeterminateAttributes() const { return FIndeterminateAttributes; }
  void SetIndeterminateAttributes(TaeIndeterminateTextAttributes Value) { FIndeterminateAttributes = Value; }
  bool UpdatedFromSelection() const { return FUpdatedFromSelection; }

  uint32_t GetFormatCacheHash(IkvDPIHelper& DPIHelper) const;
  uint32_t GetStrokeCacheHash(IkvDPIHelper& DPIHelper) const;
  uint32_t GetShadowCacheHash(IkvDPIHelper& DPIHelper) const;
  uint32_t GetFinalRenderHash(IkvDPIHelper& DPIHelper) const;
  void InvalidateHashes();

  String Describe() const;

 private:
  // Inline: the formatter asks it several times per item.
  bool StyleIs(TaeTextStyle OnBit) const {
    if (FStyle.Contains(OnBit)) return true;
    if (FStyle.Contains(TextStyleOffBit(OnBit))) return false;
    return FDefaultStyle.Contains(OnBit);
  }
  void StyleOn(TaeTextStyle OnBit);
  void StyleOff(TaeTextStyle OnBit);
  void StyleDefault(TaeTextStyle OnBit);
  // Field by field, for AssignTo and Clone only.
  TaeTextAttributes(const TaeTextAttributes&) = default;
  TaeTextAttributes& operator=(const TaeTextAttributes&) = default;

  // The hash caches, written by the const getters.
  mutable bool FormatCacheComputed = false;
  mutable uint32_t FFormatCacheHash = 0;
  mutable bool StrokeCacheComputed = false;
  mutable uint32_t FStrokeCacheHash = 0;
  mutable bool ShadowCacheComputed = false;
  mutable uint32_t FShadowCacheHash = 0;
  mutable bool FinalRenderHashComputed = false;
  mutable uint32_t FFinalRenderHash = 0;
  mutable bool AttributesCompleteHashComputed = false;
  mutable uint32_t FAttributesCompleteHash = 0;
  bool FAutoSizeInited = false;
  float FAutoSizeFactor = 1;
  float FScaleFactor = 1;
  TaeTextStyles FDefaultStyle;
  String FDefaultFont;
  float FDefaultSize = 20;
  TColor FDefaultColor = 0;
  TColor FDefaultBGColor = 0;
  uint8_t FDefaultAlpha = 0;
  TColor FDefaultStrokeColor = 0;
  uint8_t FDefaultStrokeAlpha = 0;
  float FDefaultStrokeWidthFactor = 0;
  TaeStrokeJoin FDefaultStrokeJoin = sjRound;
  TaeStrokePosition FDefaultStrokePosition = spOutside;
  TColor FDefaultShadowColor = 0;
  uint8_t FDefaultShadowAlpha = 0;
  float FDefaultShadowRadiusFactor = 0;
  int32_t FDefaultShadowAngle = 0;
  float FDefaultShadowOffsetFactor = 0;
  bool FUseDefaultFont = true;
  bool FUseDefaultSize = true;
  bool FUseDefaultColor = true;
  bool FUseDefaultBGColor = true;
  bool FUseDefaultAlpha = true;
  bool FUseDefaultStrokeColor = true;
  bool FUseDefaultStrokeAlpha = true;
  bool FUseDefaultStrokeWidth = true;
  bool FUseDefaultStrokeJoin = true;
  bool FUseDefaultStrokePosition = true;
  bool FUseDefaultShadowColor = true;
  bool FUseDefaultShadowAlpha = true;
  bool FUseDefaultShadowRadius = true;
  bool FUseDefaultShadowAngle = true;
  bool FUseDefaultShadowOffset = true;
  int32_t FTemplateStyle = 0;
  int32_t FMisspelled = -1;
  int32_t FTag = 0;
  String FFont;
  float FSize = 20;
  TColor FColor = 0;
  TColor FBGColor = 0;
  uint8_t FAlpha = 0;
  TaeTextStyles FStyle;
  TColor FStrokeColor = 0;
  uint8_t FStrokeAlpha = 0;
  float FStrokeWidthFactor = 0;
  TaeStrokeJoin FStrokeJoin = sjRound;
  TaeStrokePosition FStrokePosition = spOutside;
  TColor FShadowColor = 0;
  uint8_t FShadowAlpha = 0;
  float FShadowRadiusFactor = 0;
  int32_t FShadowAngle = 0;
  float FShadowOffsetFactor = 0;
  TaeIndeterminateTextAttributes FIndeterminateAttributes;
  bool FUpdatedFromSelection = false;
};

#undef AE_TEXT_VALUED
#undef AE_TEXT_STYLE

// ---------------------------------------------------------------------------
// TaeParagraphAttributes
// ---------------------------------------------------------------------------

enum TaeParagraphAlignment : uint8_t { aepaLeft, aepaCenter, aepaRight };
enum TaeListBulletType : uint8_t {
  lbtNone,
  lbtBullet,
  lbtNumberPeriod,
  lbtNumberParen,
  lbtNumberDblParen,
  lbtRomanUpperPeriod,
  lbtRomanUpperParen,
  lbtRomanUpperDblParen,
  lbtRomanLowerPeriod,
  lbtRomanLowerParen,
  lbtRomanLowerDblParen,
  lbtLatinUpperPeriod,
  lbtLatinUpperParen,
  lbtLatinUpperDblParen,
  lbtLatinLowerPeriod,
  lbtLatinLowerParen,
  lbtLatinLowerDblParen
};
enum TaeIndeterminateParaAttribute : uint8_t {
  iaAlignment,
  iaParagraphTemplateStyle,
  iaParagraphHiddenWYSIWYG,
  iaParagraphMarginLeft,
  iaParagraphMarginTop,
  iaParagraphMarginRight,
  iaParagraphMarginBottom,
  iaParagraphListLevel,
  iaParagraphListIndexOverride,
  iaParagraphListBulletType,
  iaParagraphBulletTextIndent,
  iaParagraphBulletText
};
using TaeIndeterminateParaAttributes = TSet<TaeIndeterminateParaAttribute>;

struct TaeListItemStyle {
  TaeListBulletType ListBulletType = lbtNone;
  int32_t TextIndent = 0;  // marker to text, points before scaling
  String BulletText;       // marker of lbtBullet
  bool operator==(const TaeListItemStyle& O) const = default;
};

// The default bullet text "●".
inline constexpr char16_t kaeDefaultBulletText[] = u"\u25CF";

class TaeParagraphAttributes {
 public:
  TaeParagraphAttributes();

  std::unique_ptr<TaeParagraphAttributes> Clone() const;
  // Every field but the marker attributes reference and the selection summary.
  void AssignTo(TaeParagraphAttributes& Value) const;
  void Assign(const TaeParagraphAttributes& Value) { Value.AssignTo(*this); }
  // Singles compare exactly.
  bool EqualTo(const TaeParagraphAttributes& Value) const;
  void CopyDefaultValues(const TaeParagraphAttributes& SourceAttributes);
  void AssignAsDefaults(const TaeParagraphAttributes& SourceAttributes);
  void AssignNonDefaults(const TaeParagraphAttributes& SourceAttributes);
  void AssignForOutlineMode(const TaeParagraphAttributes& SourceAttributes);
  // Absorbs the list state: default level, bullet type, text, indent, their four flags,
  // the explicit level, type, text, indent and the scale factor.
  void UpdateFNVHash(uint32_t& Hash) const;
  String Describe() const;

  TaeParagraphAlignment Alignment() const { return FUseDefaultAlignment ? FDefaultAlignment : FAlignment; }
  void SetAlignment(TaeParagraphAlignment Value);
  void SetAlignmentDefault() { FUseDefaultAlignment = true; }
  TaeParagraphAlignment DefaultAlignment() const { return FDefaultAlignment; }
  void SetDefaultAlignment(TaeParagraphAlignment Value) { FDefaultAlignment = Value; }
  bool UsingDefaultAlignment() const { return FUseDefaultAlignment; }

  bool HiddenWYSIWYG() const { return FUseDefaultHiddenWYSIWYG ? FDefaultHiddenWYSIWYG : FHiddenWYSIWYG; }
  void SetHiddenWYSIWYG(bool Value);
  void SetHiddenWYSIWYGDefault() { FUseDefaultHiddenWYSIWYG = true; }
  bool DefaultHiddenWYSIWYG() const { return FDefaultHiddenWYSIWYG; }
  void SetDefaultHiddenWYSIWYG(bool Value) { FDefaultHiddenWYSIWYG = Value; }
  bool UsingDefaultHiddenWYSIWYG() const { return FUseDefaultHiddenWYSIWYG; }

  // -1: not a list item.
  int32_t ListLevel() const { return FUseDefaultListLevel ? FDefaultListLevel : FListLevel; }
  void SetListLevel(int32_t Value);
  void SetListLevelDefault() { FUseDefaultListLevel = true; }
  int32_t DefaultListLevel() const { return FDefaultListLevel; }
  void SetDefaultListLevel(int32_t Value) { FDefaultListLevel = Value; }
  bool UsingDefaultListLevel() const { return FUseDefaultListLevel; }

  TaeListBulletType ListBulletType() const {
    return FUseDefaultListBulletType ? FDefaultListItemStyle.ListBulletType : FListItemStyle.ListBulletType;
  }
  void SetListBulletType(TaeListBulletType Value);
  void SetListBulletTypeDefault() { FUseDefaultListBulletType = true; }
  TaeListBulletType DefaultListBulletType() const { return FDefaultListItemStyle.ListBulletType; }
  void SetDefaultListBulletType(TaeListBulletType Value) { FDefaultListItemStyle.ListBulletType = Value; }
  bool UsingDefaultListBulletType() const { return FUseDefaultListBulletType; }

  String BulletText() const {
    return FUseDefaultBulletText ? FDefaultListItemStyle.BulletText : FListItemStyle.BulletText;
  }
  void SetBulletText(const String& Value);
  void SetBulletTextDefault() { FUseDefaultBulletText = true; }
  String DefaultBulletText() const { return FDefaultListItemStyle.BulletText; }
  void SetDefaultBulletText(const String& Value) { FDefaultListItemStyle.BulletText = Value; }
  bool UsingDefaultBulletText() const { return FUseDefaultBulletText; }

  int32_t BulletTextIndent() const;
  void SetBulletTextIndent(int32_t Value);
  int32_t BulletTextIndentScaled() const;
  void SetBulletTextIndentScaled(int32_t Value);
  void SetBulletTextIndentDefault() { FUseDefaultBulletTextIndent = true; }
  int32_t DefaultBulletTextIndent() const { return FDefaultListItemStyle.TextIndent; }
  void SetDefaultBulletTextIndent(int32_t Value) { FDefaultListItemStyle.TextIndent = Value; }
  int32_t DefaultBulletTextIndentScaled() const;
  void SetDefaultBulletTextIndentScaled(int32_t Value);
  bool UsingDefaultBulletTextIndent() const { return FUseDefaultBulletTextIndent; }

  // The effective bullet type and text with a text indent of 0.
  TaeListItemStyle ListItemStyle() const;
  void SetListItemStyle(const TaeListItemStyle& Value);
  TaeListItemStyle DefaultListItemStyle() const { return FDefaultListItemStyle; }
  void SetDefaultListItemStyle(const TaeListItemStyle& Value) { FDefaultListItemStyle = Value; }
  // No marker shows: not a list item, no marker kind, an empty bullet text, or hidden.
  bool ZeroWidthBullet() const;
  // Not set by anything here: layout then takes the attributes of the first run.
  TaeTextAttributes* ListBulletAttributes() const { return FListBulletTextAttributes; }

  // Margins.
  float MarginLeftRaw() const { return FUseDefaultMarginLeft ? FDefaultMargins.Left : FMargins.Left; }
  float MarginTopRaw() const { return FUseDefaultMarginTop ? FDefaultMargins.Top : FMargins.Top; }
  float MarginRightRaw() const { return FUseDefaultMarginRight ? FDefaultMargins.Right : FMargins.Right; }
  float MarginBottomRaw() const { return FUseDefaultMarginBottom ? FDefaultMargins.Bottom : FMargins.Bottom; }
  void SetMarginLeftRaw(float Value);
  void SetMarginTopRaw(float Value);
  void SetMarginRightRaw(float Value);
  void SetMarginBottomRaw(float Value);
  float MarginLeft() const { return MarginLeftRaw() * AutoSizeFactor(); }
  float MarginTop() const { return MarginTopRaw() * AutoSizeFactor(); }
  float MarginRight() const { return MarginRightRaw() * AutoSizeFactor(); }
  float MarginBottom() const { return MarginBottomRaw() * AutoSizeFactor(); }
  void SetMarginLeft(float Value) { SetMarginLeftRaw(Value / AutoSizeFactor()); }
  void SetMarginTop(float Value) { SetMarginTopRaw(Value / AutoSizeFactor()); }
  void SetMarginRight(float Value) { SetMarginRightRaw(Value / AutoSizeFactor()); }
  void SetMarginBottom(float Value) { SetMarginBottomRaw(Value / AutoSizeFactor()); }
  float MarginLeftScaled() const { return MarginLeft() * FScaleFactor; }
  float MarginTopScaled() const { return MarginTop() * FScaleFactor; }
  float MarginRightScaled() const { return MarginRight() * FScaleFactor; }
  float MarginBottomScaled() const { return MarginBottom() * FScaleFactor; }
  void SetMarginLeftScaled(float Value) { SetMarginLeft(Value / FScaleFactor); }
  void SetMarginTopScaled(float Value) { SetMarginTop(Value / FScaleFactor); }
  void SetMarginRightScaled(float Value) { SetMarginRight(Value / FScaleFactor); }
  void SetMarginBottomScaled(float Value) { SetMarginBottom(Value / FScaleFactor); }
  TRectF Margins() const { return TRectF(MarginLeft(), MarginTop(), MarginRight(), MarginBottom()); }
  void SetMargins(const TRectF& Value);
  TRectF MarginsScaled() const;
  void SetMarginsScaled(const TRectF& Value);
  float TotalHorzMarginScaled() const { return MarginLeftScaled() + MarginRightScaled(); }
  void SetMarginLeftDefault() { FUseDefaultMarginLeft = true; }
  void SetMarginTopDefault() { FUseDefaultMarginTop = true; }
  void SetMarginRightDefault() { FUseDefaultMarginRight = true; }
  void SetMarginBottomDefault() { FUseDefaultMarginBottom = true; }
  bool UsingDefaultMarginLeft() const { return FUseDefaultMarginLeft; }
  bool UsingDefaultMarginTop() const { return FUseDefaultMarginTop; }
  bool UsingDefaultMarginRight() const { return FUseDefaultMarginRight; }
  bool UsingDefaultMarginBottom() const { return FUseDefaultMarginBottom; }
  float DefaultMarginLeft() const { return FDefaultMargins.Left; }
  float DefaultMarginTop() const { return FDefaultMargins.Top; }
  float DefaultMarginRight() const { return FDefaultMargins.Right; }
  float DefaultMarginBottom() const { return FDefaultMargins.Bottom; }
  void SetDefaultMarginLeft(float Value) { FDefaultMargins.Left = Value; }
  void SetDefaultMarginTop(float Value) { FDefaultMargins.Top = Value; }
  void SetDefaultMarginRight(float Value) { FDefaultMargins.Right = Value; }
  void SetDefaultMarginBottom(float Value) { FDefaultMargins.Bottom = Value; }
  float DefaultMarginLeftScaled() const { return FDefaultMargins.Left * FScaleFactor; }
  float DefaultMarginTopScaled() const { return FDefaultMargins.Top * FScaleFactor; }
  float DefaultMarginRightScaled() const { return FDefaultMargins.Right * FScaleFactor; }
  float DefaultMarginBottomScaled() const { return FDefaultMargins.Bottom * FScaleFactor; }
  void SetDefaultMarginLeftScaled(float Value) { FDefaultMargins.Left = Value / FScaleFactor; }
  void SetDefaultMarginTopScaled(float Value) { FDefaultMargins.Top = Value / FScaleFactor; }
  void SetDefaultMarginRightScaled(float Value) { FDefaultMargins.Right = Value / FScaleFactor; }
  void SetDefaultMarginBottomScaled(float Value) { FDefaultMargins.Bottom = Value / FScaleFactor; }

  // Group resets.
  void SetMarginsDefault();
  void SetListStyleDefaults();
  void SetListIndexOverrideDefault() { FListIndexOverride = 0; }
  bool UsingDefaultListIndexOverride() const { return FListIndexOverride == 0; }
  void SetAllDefaults(bool RetainOutlineModeAttributes, bool RetainListStyles);

  // Auto-size and scale.
  float AutoSizeFactor() const { return FAutoSizeInited ? FAutoSizeFactor : 1.0f; }
  void SetAutoSizeFactor(float Value) {
    FAutoSizeFactor = Value;
    FAutoSizeInited = true;
  }
  void SetAutoSizeFactor(float AutoSizeFactor, float BaseLine, int32_t TextStyle);
  bool AutoSizeFactorExists(float& AutoSizeFactor, float& BaseLine, int32_t& TextStyle) const;
  void ClearAutoSizeFactor() {
    FAutoSizeFactor = 1;
    FAutoSizeInited = false;
  }
  bool AutoSizeInited() const { return FAutoSizeInited; }
  void SetAutoSizeInited(bool Value) { FAutoSizeInited = Value; }
  float AutoSizeBaseLine() const { return FAutoSizeBaseLine; }
  void SetAutoSizeBaseLine(float Value) { FAutoSizeBaseLine = Value; }
  int32_t AutoSizeTextStyle() const { return FAutoSizeTextStyle; }
  void SetAutoSizeTextStyle(int32_t Value) { FAutoSizeTextStyle = Value; }
  float ScaleFactor() const { return FScaleFactor; }
  void SetScaleFactor(float Value) { FScaleFactor = Value; }
  void ReScale(float ScaleAdjustment) { FScaleFactor *= ScaleAdjustment; }
  void UnScale() { FScaleFactor = 1; }

  // Plain fields.
  bool SlideMarker() const { return FSlideMarker; }
  void SetSlideMarker(bool Value) { FSlideMarker = Value; }
  int32_t ListIndexOverride() const { return FListIndexOverride; }
  void SetListIndexOverride(int32_t Value) { FListIndexOverride = Value; }
  const String& UID() const { return Fuid; }
  void SetUID(const String& Value) { Fuid = Value; }
  const String& UID2() const { return Fuid2; }
  void SetUID2(const String& Value) { Fuid2 = Value; }
  bool TitleFlag() const { return FTitleFlag; }
  void SetTitleFlag(bool Value) { FTitleFlag = Value; }
  int64_t Rev() const { return FRev; }
  void SetRev(int64_t Value) { FRev = Value; }
  int32_t Tag() const { return FTag; }
  void SetTag(int32_t Value) { FTag = Value; }
  int32_t TemplateStyle() const { return FTemplateStyle; }
  void SetTemplateStyle(int32_t Value) { FTemplateStyle = Value; }
  TaeIndeterminateParaAttributes IndeterminateAttributes() const { return FIndeterminateAttributes; }
  void SetIndeterminateAttributes(TaeIndeterminateParaAttributes Value) { FIndeterminateAttributes = Value; }
  bool UpdatedFromSelection() const { return FUpdatedFromSelection; }

  void ResetUpdatedFromSelection();
  void UpdateSelectionAttributes(TaeParagraphAttributes& SelectionAttributes) const;

 private:
  // Field by field, for AssignTo and Clone only.
  TaeParagraphAttributes(const TaeParagraphAttributes&) = default;
  TaeParagraphAttributes& operator=(const TaeParagraphAttributes&) = default;

  bool FAutoSizeInited = false;
  float FAutoSizeFactor = 1;
  float FAutoSizeBaseLine = 0;
  int32_t FAutoSizeTextStyle = 0;
  float FScaleFactor = 1;
  int32_t FTemplateStyle = 0;
  int32_t FDefaultListLevel = 0;
  TaeListItemStyle FDefaultListItemStyle;
  TRectF FDefaultMargins;
  TaeParagraphAlignment FDefaultAlignment = aepaCenter;
  bool FDefaultHiddenWYSIWYG = false;
  bool FUseDefaultListLevel = true;
  bool FUseDefaultAlignment = true;
  bool FUseDefaultHiddenWYSIWYG = true;
  bool FUseDefaultMarginLeft = true;
  bool FUseDefaultMarginTop = true;
  bool FUseDefaultMarginRight = true;
  bool FUseDefaultMarginBottom = true;
  bool FUseDefaultListBulletType = true;
  bool FUseDefaultBulletTextIndent = true;
  bool FUseDefaultBulletText = true;
  bool FSlideMarker = false;
  int32_t FListLevel = 0;
  int32_t FListIndexOverride = 0;
  TaeListItemStyle FListItemStyle;
  TaeTextAttributes* FListBulletTextAttributes = nullptr;  // not owned
  TRectF FMargins;
  TaeParagraphAlignment FAlignment = aepaLeft;
  bool FHiddenWYSIWYG = false;
  TaeIndeterminateParaAttributes FIndeterminateAttributes;
  bool FUpdatedFromSelection = false;
  String Fuid;
  String Fuid2;
  bool FTitleFlag = false;
  int32_t FTag = 0;
  int64_t FRev = 0;
};

// ---------------------------------------------------------------------------
// Attribute runs
// ---------------------------------------------------------------------------

enum TaeTextRunImmutableType : uint8_t { itNone, itGenericText, itTagPNG, itTagText };

// The GUID text of ordinary runs.
inline constexpr char16_t kaeNullGUIDString[] = u"{00000000-0000-0000-0000-000000000000}";

// A new GUID in registry text form when New, else the all-zero one.
String MakeGUIDString(bool New);

struct TaeTextRunAttributes {
  std::unique_ptr<TaeTextAttributes> Attributes;
  int32_t StartOffset = 1;  // 1-based
  TaeTextRunImmutableType ImmutableType = itNone;
  String ImmutableGUID = kaeNullGUIDString;
  String TagGUID;
  bool WYSIWYGHidden = false;

  // Start offset (4 bytes), type (1), both GUIDs (text rule), hidden (1), AttributesHash (4).
  void UpdateFNVHash(uint32_t& Hash) const;
};
using PaeTextRunAttributes = TaeTextRunAttributes*;

// A new run with built-in attributes into which SourceAttributes, when given, are copied.
std::unique_ptr<TaeTextRunAttributes> NewRun(int32_t StartOffset, const TaeTextAttributes* SourceAttributes = nullptr);
// The same offset, type, GUIDs and hidden flag, and a clone of the attributes.
std::unique_ptr<TaeTextRunAttributes> CloneRun(const TaeTextRunAttributes& Run);

// The runs of one paragraph: the first starts at 1, start offsets never decrease, a run
// covers the characters up to the next run's start, the last one the rest. Owns its runs.
class TaeTextRunAttributeList {
 public:
  TaeTextRunAttributeList() = default;
  // A deep copy of CopySource's runs.
  explicit TaeTextRunAttributeList(const TaeTextRunAttributeList* CopySource);
  TaeTextRunAttributeList(const TaeTextRunAttributeList&) = delete;
  TaeTextRunAttributeList& operator=(const TaeTextRunAttributeList&) = delete;

  int32_t RunCount() const { return static_cast<int32_t>(FRuns.size()); }
  PaeTextRunAttributes GetRunPtr(int32_t Index) const;
  TaeTextAttributes* GetRunAttributes(int32_t Index) const { return GetRunPtr(Index)->Attributes.get(); }
  int32_t GetRunOffset(int32_t Index) const { return GetRunPtr(Index)->StartOffset; }
  // The last run starting at or before Offset; 0 for offset 0 or one run, -1 when empty.
  int32_t GetRunIndexAtOffset(int32_t Offset) const;
  PaeTextRunAttributes GetRunAtOffset(int32_t Offset) const;
  TaeTextAttributes* GetAttributesAtOffset(int32_t Offset) const;
  TaeTextAttributes* GetFirstRunAttributes() const { return GetRunAttributes(0); }
  PaeTextRunAttributes GetLastRun() const { return GetRunPtr(RunCount() - 1); }
  TaeTextAttributes* GetLastRunAttributes() const { return GetLastRun()->Attributes.get(); }

  // Reuses the last run when it starts at StartOffset (its identity stays), else appends.
  PaeTextRunAttributes AddRunToEnd(int32_t StartOffset, const TaeTextAttributes* SourceAttributes);
  PaeTextRunAttributes AddRunToEnd(int32_t StartOffset, const TaeTextAttributes* SourceAttributes,
                                   TaeTextRunImmutableType ImmutableType, const String& ImmutableGUID,
                                   const String& TagGUID);
  // Appends copies of SourceRunList's runs after the first Offset characters.
  void AppendRunList(int32_t Offset, const TaeTextRunAttributeList& SourceRunList);
  // Room for Count characters inserted at Index: runs starting at or after Index move.
  void Insert(int32_t Index, int32_t Count);
  void Delete(int32_t Index, int32_t Count, int32_t NewTextLength);
  // Makes Index the start of a run.
  void Split(int32_t Index);
  // Moves the runs from RunIndexStart on into a new list, rebased to start at 1.
  std::unique_ptr<TaeTextRunAttributeList> ExtractRight(int32_t RunIndexStart);
  // Merges neighbours with the same immutable GUID text and equal complete hashes.
  void CombineIdenticalAttribRuns();
  // Takes the run out of the list without freeing it.
  std::unique_ptr<TaeTextRunAttributes> Extract(int32_t Index);
  void DeleteRun(int32_t Index);
  void Clear() { FRuns.clear(); }

  void SetFontSize(float FontSize);
  void SetAutoSizeFactor(float AutoSizeFactor);
  void ClearAutoSizeFactor();
  void ClearFontAttributes();
  void SetScaleFactor(float ScaleFactor);
  void ReScale(float ScaleAdjustment);
  void UnScale();
  void AssignTextAttributesForPaste(const TaeTextAttributes& SourceAttributes);
  void CopyDefaultTextAttributesFromDefaults(const TaeTextAttributes& SourceAttributes);
  void SetTemplateStyleNo(int32_t TemplateStyleNo);
  // Misspelled indexes of 0 or more become -1; true when any changed.
  bool ClearMisspellings();

  void GetFontSizeIntMinMax(int32_t& Min, int32_t& Max) const;
  void GetFontSizeDoubleMinMax(double& Min, double& Max) const;
  void GetScaleMinMax(double& Min, double& Max) const;
  float GetMaxRealFontSize() const;
  bool CanReAutoSize(float& Size, int32_t& TemplateStyle) const;
  bool FontSizeBaseLineExists(float BaseLine, int32_t TemplateStyle) const;
  bool GetFontSizeBaseLine(int32_t TextStyle, float& BaseLine, float& AutoAdjustFactor) const;
  void UpdateFNVHash(uint32_t& Hash) const;

 private:
  void CheckNotEmpty() const;
  std::vector<std::unique_ptr<TaeTextRunAttributes>> FRuns;
};
