/*
 * Measures a string by formatting it: the builder holds the font attributes and the text, the
 * formatter lays that text out at FMaxWidth, and the size is read from the resulting layout. Font
 * setters go to the builder and wrapping to the formatter, so they have to be called before the
 * measurement they should affect.
 */
#include "KV.AdvEditQuickMeasure.h"

TaeQuickMeasure::TaeQuickMeasure()
    : FTextBuilder(std::make_unique<TaeTextBuilder>()), FTextFormatter(std::make_unique<TaeTextFormatterWin>()) {
  FTextFormatter->SetFormatMode(fmWYSIWYG);
  FTextFormatter->SetWordWrap(false);
  FTextFormatter->SetIgnoreAlignment(true);
}

// The formatter goes first, since the text data it was last given belongs to the builder.
TaeQuickMeasure::~TaeQuickMeasure() {
  FTextFormatter.reset();
  FTextBuilder.reset();
}

// Text of the previous request is cleared first, as AddText would otherwise add to it. Nothing is
// cached, so measuring the same string twice formats it twice.
TSizeF TaeQuickMeasure::Measurements(const String& Text) {
  FTextBuilder->ClearText();
  FTextBuilder->AddText(Text);
  FTextFormatter->Format(FTextBuilder->TextData(), FMaxWidth);
  TRectF Bounds = FTextFormatter->CalcItemsLayoutBounds();
  return TSizeF(Bounds.Width(), Bounds.Height());
}

String TaeQuickMeasure::FontName() const { return FTextBuilder->CurrentTextAttributes().Font(); }
float TaeQuickMeasure::FontSize() const { return FTextBuilder->CurrentTextAttributes().Size(); }
bool TaeQuickMeasure::Bold() const { return FTextBuilder->CurrentTextAttributes().IsBold(); }
bool TaeQuickMeasure::Italic() const { return FTextBuilder->CurrentTextAttributes().IsItalic(); }
bool TaeQuickMeasure::Underline() const { return FTextBuilder->CurrentTextAttributes().IsUnderline(); }

void TaeQuickMeasure::SetBold(bool Value) {
  if (Value)
    FTextBuilder->BoldOn();
  else
    FTextBuilder->BoldOff();
}

void TaeQuickMeasure::SetItalic(bool Value) {
  if (Value)
    FTextBuilder->ItalicOn();
  else
    FTextBuilder->ItalicOff();
}

void TaeQuickMeasure::SetUnderline(bool Value) {
  if (Value)
    FTextBuilder->UnderlineOn();
  else
    FTextBuilder->UnderlineOff();
}
