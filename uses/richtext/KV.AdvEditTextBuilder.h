// Builds a rich-text document from code, piece by piece: set attributes, add text, start a
// paragraph, add a token. The builder keeps current text and paragraph attributes that
// every added piece takes, and defaults that they return to; the current attributes carry
// explicit values only for what the caller set, so a later change of the defaults (a theme
// change) still reaches everything else.
//
// Text attribute operations apply to text added afterwards. Paragraph attribute operations
// apply to the paragraphs started afterwards and to the last paragraph already there.
// Stroke width, shadow radius and offset in pixels become factors of the font height at
// the current size, so set the size first. Rich text that cannot be read leaves an empty
// document; nothing raises. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "KV.AdvEditTextData.h"
#include "System.h"

class TaeTextBuilder {
 public:
  explicit TaeTextBuilder(const TaeTextAttributes* DefaultTextAttributes = nullptr,
                          const TaeParagraphAttributes* DefaultParagraphAttributes = nullptr);
  TaeTextBuilder(const TaeTextBuilder&) = delete;
  TaeTextBuilder& operator=(const TaeTextBuilder&) = delete;

  void Clear();
  void ClearText();
  void ResetTextAttributes();
  void ResetParagraphAttributes();
  void ResetAllAttributes();
  // The document, given its first paragraph when it has none; the builder keeps it.
  TaeTextData& TextData();
  String RTF();
  void SetRTF(const String& Value);
  String Text();
  TaeTextAttributes& CurrentTextAttributes() { return *FCurrentTextAttributes; }

  void AddText(const String& Text);
  void AddNewLine(const String& Text);
  void NewLine();
  void AddTag(const String& TagCaption, const String& TagGUID);

  // Text attributes.
  void FontName(const String& Name) { FCurrentTextAttributes->SetFont(Name); }
  void FontNameReset() { FCurrentTextAttributes->SetFontDefault(); }
  void Size(float PointSize) { FCurrentTextAttributes->SetSize(PointSize); }
  void SizeReset() { FCurrentTextAttributes->SetSizeDefault(); }
  void Color(TColor Value) { FCurrentTextAttributes->SetColor(Value); }
  void ColorReset() { FCurrentTextAttributes->SetColorDefault(); }
  void BackgroundColor(TColor Value) { FCurrentTextAttributes->SetBGColor(Value); }
  void BackgroundColorReset() { FCurrentTextAttributes->SetBGColorDefault(); }
  void Alpha(uint8_t Value) { FCurrentTextAttributes->SetAlpha(Value); }
  void AlphaReset() { FCurrentTextAttributes->SetAlphaDefault(); }
  void BoldOn() { FCurrentTextAttributes->SetBoldOn(); }
  void BoldOff() { FCurrentTextAttributes->SetBoldOff(); }
  void BoldReset() { FCurrentTextAttributes->SetBoldDefault(); }
  void ItalicOn() { FCurrentTextAttributes->SetItalicOn(); }
  void ItalicOff() { FCurrentTextAttributes->SetItalicOff(); }
  void ItalicReset() { FCurrentTextAttributes->SetItalicDefault(); }
  void StrikeThroughOn() { FCurrentTextAttributes->SetStrikeThroughOn(); }
  void StrikeThroughOff() { FCurrentTextAttributes->SetStrikeThroughOff(); }
  void StrikeThroughReset() { FCurrentTextAttributes->SetStrikeThroughDefault(); }
  void UnderlineOn() { FCurrentTextAttributes->SetUnderlineOn(); }
  void UnderlineOff() { FCurrentTextAttributes->SetUnderlineOff(); }
  void UnderlineReset() { FCurrentTextAttributes->SetUnderlineDefault(); }
  void SuperscriptOn() { FCurrentTextAttributes->SetSuperscriptOn(); }
  void SuperscriptOff() { FCurrentTextAttributes->SetSuperscriptOff(); }
  void SuperscriptReset() { FCurrentTextAttributes->SetSuperscriptDefault(); }
  void SubscriptOn() { FCurrentTextAttributes->SetSubscriptOn(); }
  void SubscriptOff() { FCurrentTextAttributes->SetSubscriptOff(); }
  void SubscriptReset() { FCurrentTextAttributes->SetSubscriptDefault(); }
  void StrokeOn() { FCurrentTextAttributes->SetStrokeOn(); }
  void StrokeOff() { FCurrentTextAttributes->SetStrokeOff(); }
  void StrokeOnReset() { FCurrentTextAttributes->SetStrokeOnDefault(); }
  void StrokeColor(TColor Value) { FCurrentTextAttributes->SetStrokeColor(Value); }
  void StrokeColorReset() { FCurrentTextAttributes->SetStrokeColorDefault(); }
  void StrokeAlpha(uint8_t Value) { FCurrentTextAttributes->SetStrokeAlpha(Value); }
  void StrokeAlphaReset() { FCurrentTextAttributes->SetStrokeAlphaDefault(); }
  void StrokeWidth(IkvDPIHelper& DPIHelper, float Width) { FCurrentTextAttributes->SetStrokeWidth(DPIHelper, Width); }
  void StrokeWidthReset() { FCurrentTextAttributes->SetStrokeWidthDefault(); }
  void StrokeJoin(TaeStrokeJoin Join) { FCurrentTextAttributes->SetStrokeJoin(Join); }
  void StrokeJoinReset() { FCurrentTextAttributes->SetStrokeJoinDefault(); }
  void StrokePosition(TaeStrokePosition Position) { FCurrentTextAttributes->SetStrokePosition(Position); }
  void StrokePositionReset() { FCurrentTextAttributes->SetStrokePositionDefault(); }
  void ShadowOn() { FCurrentTextAttributes->SetShadowOn(); }
  void ShadowOff() { FCurrentTextAttributes->SetShadowOff(); }
  void ShadowOnReset() { FCurrentTextAttributes->SetShadowOnDefault(); }
  void ShadowColor(TColor Value) { FCurrentTextAttributes->SetShadowColor(Value); }
  void ShadowColorReset() { FCurrentTextAttributes->SetShadowColorDefault(); }
  void ShadowAlpha(uint8_t Value) { FCurrentTextAttributes->SetShadowAlpha(Value); }
  void ShadowAlphaReset() { FCurrentTextAttributes->SetShadowAlphaDefault(); }
  void ShadowRadius(IkvDPIHelper& DPIHelper, uint8_t Radius) {
    FCurrentTextAttributes->SetShadowRadius(DPIHelper, Radius);
  }
  void ShadowRadiusReset() { FCurrentTextAttributes->SetShadowRadiusDefault(); }
  void ShadowAngle(int32_t Angle) { FCurrentTextAttributes->SetShadowAngle(Angle); }
  void ShadowAngleReset() { FCurrentTextAttributes->SetShadowAngleDefault(); }
  void ShadowOffset(IkvDPIHelper& DPIHelper, int32_t Offset) {
    FCurrentTextAttributes->SetShadowOffset(DPIHelper, Offset);
  }
  void ShadowOffsetReset() { FCurrentTextAttributes->SetShadowOffsetDefault(); }
  void StrokeProperties(IkvDPIHelper& DPIHelper, bool On, TColor Color, uint8_t Alpha, float Width, TaeStrokeJoin Join,
                        TaeStrokePosition Position);
  void StrokePropertiesReset();
  void ShadowProperties(IkvDPIHelper& DPIHelper, bool On, TColor Color, uint8_t Alpha, uint8_t Radius, int32_t Angle,
                        int32_t Offset);
  void ShadowPropertiesReset();

  // Paragraph attributes.
  void Alignment(TaeParagraphAlignment Value);
  void AlignmentReset();
  void ParaHiddenWYSIWYG(bool Hidden);
  void ParaHiddenWYSIWYGReset();
  void ParaMarginLeft(double Value);
  void ParaMarginTop(double Value);
  void ParaMarginRight(double Value);
  void ParaMarginBottom(double Value);
  void ParaMarginLeftReset();
  void ParaMarginTopReset();
  void ParaMarginRightReset();
  void ParaMarginBottomReset();
  void ParaMargins(const TRectF& Rect);
  void ParaMarginsReset();
  void ListLevel(int32_t Value);
  void ListLevelReset();
  void ListBulletType(TaeListBulletType Value);
  void ListBulletTypeReset();
  void ListBulletText(const String& Value);
  void ListBulletTextReset();
  void ListBulletTextIndent(int32_t Value);
  void ListBulletTextIndentReset();
  void ListLevelInc();
  // Nothing below level 1.
  void ListLevelDec();
  // The template style of the current text and paragraph attributes and of the last
  // paragraph; the runs already written keep theirs.
  void TemplateStyleNo(int32_t TemplateStyleNo);

 private:
  // Op on the current paragraph attributes and on the last paragraph's, when there is one.
  template <typename F>
  void ForParagraphs(F Op);
  void EnsureParagraph();

  std::unique_ptr<TaeTextData> FTextData;
  std::unique_ptr<TaeTextAttributes> FDefaultTextAttributes;
  std::unique_ptr<TaeParagraphAttributes> FDefaultParagraphAttributes;
  std::unique_ptr<TaeTextAttributes> FCurrentTextAttributes;
  std::unique_ptr<TaeParagraphAttributes> FCurrentParagraphAttributes;
};
