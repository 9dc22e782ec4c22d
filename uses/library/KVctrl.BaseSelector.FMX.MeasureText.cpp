// Text measuring for the lists' text cells and the word-wrap caches.
#include "KVctrl.BaseSelector.FMX.h"

#include <algorithm>

#include "KV.WordWrapUtils.h"

// Measures text with one text layout that the object keeps. The setters store a changed font value
// and raise FNeedsUpdate; TextWidth calls UpdateLayout, which hands the collected values to the
// layout once before measuring, and WordWrapText gets its word widths through a callback into the
// same object.
TkvMeasureText::TkvMeasureText()
    : FFontName(TFont::DefaultFamily()),
      FFontSize(TFont::DefaultSize()),
      FTextLayout(TTextLayoutManager::DefaultTextLayout()->Create(nullptr)) {}

TkvMeasureText::TkvMeasureText(TCanvas* Canvas)
    : FFontName(TFont::DefaultFamily()),
      FFontSize(TFont::DefaultSize()),
      FTextLayout(TTextLayoutManager::DefaultTextLayout()->Create(Canvas)) {
  if (!Canvas) return;
  FFontName = Canvas->Font()->Family();
  FFontSize = Canvas->Font()->Size();
  FFontStyle = Canvas->Font()->Style();
  // A canvas scale below 1 is raised to 1: 0.5 gives 1, while 1.5 stays 1.5.
  FScale = std::max(1.0f, Canvas->Scale());
}

TkvMeasureText::~TkvMeasureText() = default;

void TkvMeasureText::SetFontName(const String& Value) {
  if (Value == FFontName) return;
  FFontName = Value;
  FNeedsUpdate = true;
}

void TkvMeasureText::SetFontSize(float Value) {
  if (Value == FFontSize) return;
  FFontSize = Value;
  FNeedsUpdate = true;
}

void TkvMeasureText::SetFontStyle(TFontStyles Value) {
  if (Value == FFontStyle) return;
  FFontStyle = Value;
  FNeedsUpdate = true;
}

void TkvMeasureText::SetScale(float Value) {
  if (Value == FScale) return;
  FScale = Value;
  FNeedsUpdate = true;
}

float TkvMeasureText::GetScaledFactor(float) { return 1.0f; }

void TkvMeasureText::UpdateLayout() {
  if (!FNeedsUpdate) return;
  FNeedsUpdate = false;
  FScaledFactor = GetScaledFactor(FScale);
  TFont* Font = FTextLayout->Font();
  Font->SetFamily(FFontName);
  // The size is multiplied by the factor TextWidth later divides by, so callers get widths in
  // unscaled units. The factor must not be 0.
  Font->SetSize(FFontSize * FScaledFactor);
  Font->SetStyle(FFontStyle);
}

float TkvMeasureText::TextWidth(const String& Text) {
  UpdateLayout();
  FTextLayout->BeginUpdate();
  FTextLayout->SetText(Text);
  FTextLayout->EndUpdate();
  return FTextLayout->TextWidth() / FScaledFactor;
}

String TkvMeasureText::WordWrapText(const String& Text, float Width) {
  // The third argument comes back to the callback as Obj, which is why the cast to TkvMeasureText
  // holds.
  return ::WordWrapText(
      Text, [](TObject* Obj, const String& Word) { return static_cast<TkvMeasureText*>(Obj)->MeasureWidth(Word); }, this,
      Width);
}
