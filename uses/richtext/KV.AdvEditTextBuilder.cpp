/*
 * Appends text, tags and paragraphs to one owned document, handing the current attributes to each
 * piece it adds. Text setters change only the current text attributes, while paragraph setters go
 * through ForParagraphs and so also reach the last paragraph. Methods that add text or tags first
 * call EnsureParagraph, so a caller need not start with NewLine. Resets build new current objects
 * from the stored defaults and leave the document alone.
 */
#include "KV.AdvEditTextBuilder.h"

#include "KV.AdvEditRTF.h"

TaeTextBuilder::TaeTextBuilder(const TaeTextAttributes* DefaultTextAttributes,
                               const TaeParagraphAttributes* DefaultParagraphAttributes)
    : FTextData(std::make_unique<TaeTextData>()),
      FDefaultTextAttributes(std::make_unique<TaeTextAttributes>(DefaultTextAttributes)),
      FDefaultParagraphAttributes(std::make_unique<TaeParagraphAttributes>()) {
  if (DefaultParagraphAttributes) {
    FDefaultParagraphAttributes->AssignAsDefaults(*DefaultParagraphAttributes);
    FDefaultParagraphAttributes->SetAllDefaults(false, false);
  }
  // The current attribute objects are null until this call, and it copies the defaults, so it has
  // to come after they are filled in.
  ResetAllAttributes();
}

void TaeTextBuilder::Clear() {
  ResetAllAttributes();
  FTextData->Clear();
}

// Unlike Clear, this keeps the current attributes, so the next text looks like the text just
// removed.
void TaeTextBuilder::ClearText() { FTextData->Clear(); }

// A clone keeps later setters from altering the defaults. The old object is destroyed here, so a
// reference taken earlier from CurrentTextAttributes() must not be used after a reset or Clear.
void TaeTextBuilder::ResetTextAttributes() { FCurrentTextAttributes = FDefaultTextAttributes->Clone(); }

// Replaces only the current attributes. The last paragraph keeps its own, whereas the single
// resets such as AlignmentReset change it as well.
void TaeTextBuilder::ResetParagraphAttributes() {
  FCurrentParagraphAttributes = std::make_unique<TaeParagraphAttributes>();
  FDefaultParagraphAttributes->AssignTo(*FCurrentParagraphAttributes);
}

void TaeTextBuilder::ResetAllAttributes() {
  ResetTextAttributes();
  ResetParagraphAttributes();
}

// The first paragraph takes the attributes current at this moment, so settings made on an empty
// document are not lost.
void TaeTextBuilder::EnsureParagraph() {
  if (FTextData->ParagraphCount() == 0) NewLine();
}

// This call can itself add a paragraph to an empty document; RTF() and Text() read the document as
// it stands.
TaeTextData& TaeTextBuilder::TextData() {
  EnsureParagraph();
  return *FTextData;
}

String TaeTextBuilder::RTF() { return TextDataRTF(*FTextData); }

// The clear on failure removes whatever the parser had already stored. The current attributes are
// not touched, so text added after a load follows the builder's settings and not those of the
// loaded text.
void TaeTextBuilder::SetRTF(const String& Value) {
  TaeRTFParser parser;
  if (!parser.RTFToTextData(Value, FTextData.get(), nullptr, nullptr)) FTextData->Clear();
}

String TaeTextBuilder::Text() { return FTextData->Text(); }

void TaeTextBuilder::AddText(const String& Text) {
  EnsureParagraph();
  FTextData->AppendText(Text, FCurrentTextAttributes.get());
}

// On an empty document this yields one paragraph, not two: NewLine raises the count to 1, so
// EnsureParagraph inside AddText adds nothing.
void TaeTextBuilder::AddNewLine(const String& Text) {
  NewLine();
  AddText(Text);
}

void TaeTextBuilder::NewLine() {
  FTextData->NewParagraph(-1, paNew, FCurrentParagraphAttributes.get(), FCurrentTextAttributes.get());
}

void TaeTextBuilder::AddTag(const String& TagCaption, const String& TagGUID) {
  EnsureParagraph();
  FTextData->AppendImmutable(itTagText, TagCaption, TagGUID, FCurrentTextAttributes.get());
}

// All six values become explicit even when On is false; StrokePropertiesReset returns the same six
// to their defaults.
void TaeTextBuilder::StrokeProperties(IkvDPIHelper& DPIHelper, bool On, TColor Color, uint8_t Alpha, float Width,
                                      TaeStrokeJoin Join, TaeStrokePosition Position) {
  TaeTextAttributes& a = *FCurrentTextAttributes;
  a.SetStroke(On);
  a.SetStrokeColor(Color);
  a.SetStrokeAlpha(Alpha);
  a.SetStrokeWidth(DPIHelper, Width);
  a.SetStrokeJoin(Join);
  a.SetStrokePosition(Position);
}

void TaeTextBuilder::StrokePropertiesReset() {
  TaeTextAttributes& a = *FCurrentTextAttributes;
  a.SetStrokeOnDefault();
  a.SetStrokeColorDefault();
  a.SetStrokeAlphaDefault();
  a.SetStrokeWidthDefault();
  a.SetStrokeJoinDefault();
  a.SetStrokePositionDefault();
}

void TaeTextBuilder::ShadowProperties(IkvDPIHelper& DPIHelper, bool On, TColor Color, uint8_t Alpha, uint8_t Radius,
                                      int32_t Angle, int32_t Offset) {
  TaeTextAttributes& a = *FCurrentTextAttributes;
  a.SetShadow(On);
  a.SetShadowColor(Color);
  a.SetShadowAlpha(Alpha);
  a.SetShadowRadius(DPIHelper, Radius);
  a.SetShadowAngle(Angle);
  a.SetShadowOffset(DPIHelper, Offset);
}

void TaeTextBuilder::ShadowPropertiesReset() {
  TaeTextAttributes& a = *FCurrentTextAttributes;
  a.SetShadowOnDefault();
  a.SetShadowColorDefault();
  a.SetShadowAlphaDefault();
  a.SetShadowRadiusDefault();
  a.SetShadowAngleDefault();
  a.SetShadowOffsetDefault();
}

// Op runs once per object, so it must not rely on running a single time. With no paragraph yet,
// only the current attributes change, and the first paragraph picks them up from there.
template <typename F>
void TaeTextBuilder::ForParagraphs(F Op) {
  Op(*FCurrentParagraphAttributes);
  if (FTextData->ParagraphCount() > 0)
    Op(FTextData->Paragraphs(FTextData->ParagraphCount() - 1)->ParagraphAttributes());
}

void TaeTextBuilder::Alignment(TaeParagraphAlignment Value) {
  ForParagraphs([&](TaeParagraphAttributes& P) { P.SetAlignment(Value); });
}
void TaeTextBuilder::AlignmentReset() {
  ForParagraphs([](TaeParagraphAttributes& P) { P.SetAlignmentDefault(); });
}
void TaeTextBuilder::ParaHiddenWYSIWYG(bool Hidden) {
  ForParagraphs([&](TaeParagraphAttributes& P) { P.SetHiddenWYSIWYG(Hidden); });
}
void TaeTextBuilder::ParaHiddenWYSIWYGReset() {
  ForParagraphs([](TaeParagraphAttributes& P) { P.SetHiddenWYSIWYGDefault(); });
}
// The attributes take float, so the double is narrowed and may lose precision.
void TaeTextBuilder::ParaMarginLeft(double Value) {
  ForParagraphs([&](TaeParagraphAttributes& P) { P.SetMarginLeft(float(Value)); });
}
void TaeTextBuilder::ParaMarginTop(double Value) {
  ForParagraphs([&](TaeParagraphAttributes& P) { P.SetMarginTop(float(Value)); });
}
void TaeTextBuilder::ParaMarginRight(double Value) {
  ForParagraphs([&](TaeParagraphAttributes& P) { P.SetMarginRight(float(Value)); });
}
void TaeTextBuilder::ParaMarginBottom(double Value) {
  ForParagraphs([&](TaeParagraphAttributes& P) { P.SetMarginBottom(float(Value)); });
}
void TaeTextBuilder::ParaMarginLeftReset() {
  ForParagraphs([](TaeParagraphAttributes& P) { P.SetMarginLeftDefault(); });
}
void TaeTextBuilder::ParaMarginTopReset() {
  ForParagraphs([](TaeParagraphAttributes& P) { P.SetMarginTopDefault(); });
}
void TaeTextBuilder::ParaMarginRightReset() {
  ForParagraphs([](TaeParagraphAttributes& P) { P.SetMarginRightDefault(); });
}
void TaeTextBuilder::ParaMarginBottomReset() {
  ForParagraphs([](TaeParagraphAttributes& P) { P.SetMarginBottomDefault(); });
}
void TaeTextBuilder::ParaMargins(const TRectF& Rect) {
  ForParagraphs([&](TaeParagraphAttributes& P) { P.SetMargins(Rect); });
}
void TaeTextBuilder::ParaMarginsReset() {
  ForParagraphs([](TaeParagraphAttributes& P) { P.SetMarginsDefault(); });
}
void TaeTextBuilder::ListLevel(int32_t Value) {
  ForParagraphs([&](TaeParagraphAttributes& P) { P.SetListLevel(Value); });
}
void TaeTextBuilder::ListLevelReset() {
  ForParagraphs([](TaeParagraphAttributes& P) { P.SetListLevelDefault(); });
}
void TaeTextBuilder::ListBulletType(TaeListBulletType Value) {
  ForParagraphs([&](TaeParagraphAttributes& P) { P.SetListBulletType(Value); });
}
void TaeTextBuilder::ListBulletTypeReset() {
  ForParagraphs([](TaeParagraphAttributes& P) { P.SetListBulletTypeDefault(); });
}
void TaeTextBuilder::ListBulletText(const String& Value) {
  ForParagraphs([&](TaeParagraphAttributes& P) { P.SetBulletText(Value); });
}
void TaeTextBuilder::ListBulletTextReset() {
  ForParagraphs([](TaeParagraphAttributes& P) { P.SetBulletTextDefault(); });
}
void TaeTextBuilder::ListBulletTextIndent(int32_t Value) {
  ForParagraphs([&](TaeParagraphAttributes& P) { P.SetBulletTextIndent(Value); });
}
void TaeTextBuilder::ListBulletTextIndentReset() {
  ForParagraphs([](TaeParagraphAttributes& P) { P.SetBulletTextIndentDefault(); });
}

// Each object counts up from its own level. If the current attributes are at 0 after a reset and
// the last paragraph is at 2, they become 1 and 3.
void TaeTextBuilder::ListLevelInc() {
  ForParagraphs([](TaeParagraphAttributes& P) { P.SetListLevel(P.ListLevel() + 1); });
}

// The test reads the current attributes alone: when these are at 0, the last paragraph keeps its
// level too. With both at 1, both go to 0 and a further call does nothing.
void TaeTextBuilder::ListLevelDec() {
  if (FCurrentParagraphAttributes->ListLevel() < 1) return;
  ForParagraphs([](TaeParagraphAttributes& P) { P.SetListLevel(P.ListLevel() - 1); });
}

// The parameter hides the method of the same name, so the lambda captures the number.
void TaeTextBuilder::TemplateStyleNo(int32_t TemplateStyleNo) {
  FCurrentTextAttributes->SetTemplateStyle(TemplateStyleNo);
  ForParagraphs([&](TaeParagraphAttributes& P) { P.SetTemplateStyle(TemplateStyleNo); });
}
