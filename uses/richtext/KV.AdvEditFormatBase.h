// TaeTextFormatterBase: the part of the rich-text formatter that does not shape: its
// settings with their invalidation and hash, the target-dimension bookkeeping, paragraph
// text preparation (display and shaping texts, capitalisation) and list bullets. The
// platform formatter derives from it and adds measuring, line layout and navigation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "KV.AdvEditFormatTypes.h"
#include "KV.AdvEditTextData.h"
#include "KV.DPIHelper.h"
#include "System.Classes.h"

enum TaeFormatMode : uint8_t { fmWYSIWYG, fmPlainText, fmOutline };
enum TaeTextScrollType : uint8_t { tstNone, tstStatic, tstScrolling, tstScrollIfNeeded };
enum TaeFormatTransform : uint8_t { ftCapAll, ftCapCertainWords, ftCapFirstLineChar };
using TaeFormatTransforms = TSet<TaeFormatTransform>;

struct TaeFormattingBullet {
  bool ValidBullet = false;    // a bullet or number (not zero-width, not hidden)
  bool VisibleBullet = false;  // drawn: valid, and the paragraph is neither empty nor a new line
  String Text;
  int32_t Level = -1;  // -1 outside lists and for hidden paragraphs
  int32_t LevelIndex = 0;
  // The bullet's text attributes (underline and strike-through off); none when not valid.
  std::shared_ptr<TaeTextAttributes> RunAttributes;
  int32_t ParagraphIndex = 0;
};

class TaeTextFormatterBase : public TObject {
 public:
  // Without a DPI helper the formatter makes one with its defaults.
  explicit TaeTextFormatterBase(const Ref<IkvDPIHelper>& DPIHelper = nullptr);
  ~TaeTextFormatterBase() override;

  // The widest bullet measured for a list level in the current layout; 0 when none.
  virtual float GetMaxBulletWidth(int32_t ListLevel) = 0;

  // Settings, event, the wrap target and the layout are not copied.
  void AssignSettings(const TaeTextFormatterBase& Src);
  virtual void UpdateSettingsFNVHash(uint32_t& Value) const;
  uint32_t FormatSettingsHash() const;

  float FixedLineHeight() const { return FFixedLineHeight; }
  void SetFixedLineHeight(float Value) { FFixedLineHeight = Value; }
  bool WordWrap() const { return FWordWrap && FActualTextScrolling != tstScrolling; }
  void SetWordWrap(bool Value);
  TaeTextScrollType TextScrolling() const { return FTextScrolling; }
  void SetTextScrolling(TaeTextScrollType Value);
  TaeTextScrollType ActualTextScrolling() const { return FActualTextScrolling; }
  void SetActualTextScrolling(TaeTextScrollType Value) { FActualTextScrolling = Value; }
  TaeFormatTransforms Transforms() const { return FTransforms; }
  void SetTransforms(TaeFormatTransforms Value);
  TaeFormatMode FormatMode() const { return FFormatMode; }
  void SetFormatMode(TaeFormatMode Value);
  bool TagFormatting() const { return FTagFormatting; }
  void SetTagFormatting(bool Value);
  TaeVerticalAlign PolygonWrapVAlign() const { return FPolygonWrapVAlign; }
  void SetPolygonWrapVAlign(TaeVerticalAlign Value);
  bool AutoListLevelIndent() const { return FAutoListLevelIndent; }
  void SetAutoListLevelIndent(bool Value);
  float AutoListLevelMargin() const { return FAutoListLevelMargin; }
  void SetAutoListLevelMargin(float Value);
  float FontScale() const { return FFontScale; }
  void SetFontScale(float Value);
  bool FormatFontsForPlatformRender() const { return FFormatFontsForPlatformRender; }
  void SetFormatFontsForPlatformRender(bool Value);
  bool OptimalVisualWrapping() const { return FOptimalVisualWrapping; }
  void SetOptimalVisualWrapping(bool Value) { FOptimalVisualWrapping = Value; }
  bool IgnoreAlignment() const { return FIgnoreAlignment; }
  void SetIgnoreAlignment(bool Value) { FIgnoreAlignment = Value; }
  const Ref<IkvDPIHelper>& DPIHelper() const { return FDPIHelper; }
  void SetDPIHelper(const Ref<IkvDPIHelper>& Value) { FDPIHelper = Value; }
  float FormatWidth() const { return FFormatWidth; }
  bool Formatted() const { return FFormatted; }
  const TStringList& CapWords() const { return *FCapWords; }
  // Loads the words capitalised by ftCapCertainWords from comma text, when it changed.
  void AssignCapWords(const String& CommaDelimitedText);

  // Clears the layout flag and the renderer range; tells the selection holders when a
  // layout existed.
  void InvalidateFormatting();
  TNotifyEvent OnInvalidateSelectionPoints;

  // Whether TargetDims need a new format; taking them over without formatting.
  bool FormatDiff(const TkvFormatElementTargetDims& TargetDims) const;
  void ReplaceTargetDimsLow(const TkvFormatElementTargetDims& TargetDims);

  // The display text (U+2029 at the end, the transforms applied), the shaping text (every
  // U+2028 and U+2029 a space) and whether the paragraph is empty. Both texts have the
  // paragraph text's length plus its separator, so positions agree with the document.
  void PrepareParagraphText(const String& Text, String& DisplayText, String& ShapingText, bool& EmptyParagraph) const;

  // One bullet per paragraph of TextData.
  void BuildFormattingBullets(const TaeTextData& TextData);
  // A copy of a paragraph's bullet; an index outside the list raises EListError.
  TaeFormattingBullet GetFormattingBullet(int32_t ParagraphIndex) const;
  int32_t FormattingBulletCount() const { return int32_t(FFormattingBulletList.size()); }
  // The text of a bullet of Type with counter N (BulletText for lbtBullet).
  static String BulletTextFor(TaeListBulletType Type, int32_t N, const String& BulletText);

 protected:
  void SetFormatted() { FFormatted = true; }

  int32_t FSelectionFirstTextPos = -1, FSelectionLastTextPos = -1;
  float FFixedLineHeight = 0;
  bool FWordWrap = true;
  TaeFormatTransforms FTransforms;
  std::unique_ptr<TStringList> FCapWords;
  bool FAutoListLevelIndent = true;
  float FAutoListLevelMargin = 75.0f;
  float FFontScale = 1.0f;
  Ref<IkvDPIHelper> FDPIHelper;
  bool FOptimalVisualWrapping = true;
  bool FIgnoreAlignment = false;
  bool FTagFormatting = true;
  bool FFormatted = false;
  TaeTextScrollType FActualTextScrolling = tstNone;
  TaeTextScrollType FTextScrolling = tstNone;
  TaeFormatMode FFormatMode = fmWYSIWYG;
  int32_t FActiveParaIndex = -1;
  String FLastAssignedCapWordsString;
  TaeVerticalAlign FPolygonWrapVAlign = fvaTop;
  bool FFormatFontsForPlatformRender = false;
  float FFormatWidth = 300.0f;
  Ref<IkvPolygonWrap> FFormatPolygonWrap;
  std::vector<TaeFormattingBullet> FFormattingBulletList;
};
