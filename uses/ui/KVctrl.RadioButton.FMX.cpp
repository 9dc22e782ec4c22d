/*
 * Routes loading, styling, resizing, text and text-settings changes into one routine, FitSize,
 * which sets the width. FitSize measures through the style's text object, so a fit asked for while
 * that object has no layout is noted in FNeedFitSize and made when a style is applied. FLoaded
 * holds fits back until the form stream has been read.
 */
#include "KVctrl.RadioButton.FMX.h"

#include "FMX.Objects.h"
#include "FMX.TextLayout.h"
#include "System.TypInfo.h"

TkvRadioButton::TkvRadioButton(TComponent* AOwner) : TkvCustomButton(AOwner) {
  SetStaysSelected(true);
  SetStyleLookup(GetDefaultStyleLookupName());
  // Made in code, the button is as good as read: it fits once its text can be measured.
  if (!ComponentState().Contains(csLoading)) FLoaded = true;
}

void TkvRadioButton::SetAutoSize(bool Value) {
  if (Value == FAutoSize) return;
  FAutoSize = Value;
  FitSize();
}

void TkvRadioButton::FitSize() {
  if (!FAutoSize || !FLoaded || FInFitSize) return;
  if (Align() == TAlignLayout::Client || Align() == TAlignLayout::Contents) return;
  // SetBounds can lead to Resize, which calls FitSize again; the flag ends that recursion.
  FInFitSize = true;
  try {
    auto* T = dynamic_cast<TText*>(TextObject());
    TTextLayout* L = T ? T->Layout() : nullptr;
    if (!L) {
      FNeedFitSize = true;
    } else {
      FNeedFitSize = false;
      float W = Width();
      if (Align() != TAlignLayout::VertCenter) {
        // The text object may sit deep in the style, so its origin goes through absolute
        // coordinates. An offset of 24 and a text 60 wide give a width of 84.
        const float Left = AbsoluteToLocal(T->LocalToAbsolute(TPointF(0, 0))).X;
        W = Left + (Text().empty() ? 0 : L->TextWidth());
      }
      SetBounds(Position()->X(), Position()->Y(), W, Height());
    }
  } catch (...) {
    // Left set, the flag would block each later fit.
    FInFitSize = false;
    throw;
  }
  FInFitSize = false;
}

void TkvRadioButton::Loaded() {
  FLoaded = true;
  TkvCustomButton::Loaded();
  FitSize();
}

void TkvRadioButton::ApplyStyle() {
  TkvCustomButton::ApplyStyle();
  auto* T = dynamic_cast<TText*>(TextObject());
  FITextSettings = T ? T->TextSettings() : nullptr;
  if (FNeedFitSize || FLoaded) FitSize();
}

void TkvRadioButton::FreeStyle() {
  TkvCustomButton::FreeStyle();
  FITextSettings = nullptr;
  // The measured text object goes with the style, so an auto-sized button must be fitted again
  // under the next one.
  FNeedFitSize = FAutoSize;
}

void TkvRadioButton::Resize() {
  TkvCustomButton::Resize();
  FitSize();
}

void TkvRadioButton::DoTextSettingsChanged() {
  TkvCustomButton::DoTextSettingsChanged();
  if (FAutoSize && FITextSettings && FITextSettings->Trimming() != TTextTrimming::None)
    FITextSettings->SetTrimming(TTextTrimming::None);
  FitSize();
}

void TkvRadioButton::DoTextChanged() {
  TkvCustomButton::DoTextChanged();
  FitSize();
}

void RegisterKVRadioButtonClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterKVButtonClasses();
  Publish<TkvRadioButton, TkvCustomButton>()
      .Ordinal(u"AutoSize", &TkvRadioButton::AutoSize, &TkvRadioButton::SetAutoSize, true)
      .Str(u"StyleLookup", &TkvRadioButton::StyleLookup, &TkvRadioButton::SetStyleLookup, u"kv.radiobutton.style");
  RegisterClass<TkvRadioButton>(u"TkvRadioButton");
}
