#include "FMX.StdCtrls.h"

#include <cmath>

#include "FMX.Styles.h"
#include "FMX.TextLayout.h"
#include "System.TypInfo.h"

// ===========================================================================
// TTextControl
// ===========================================================================

TTextControl::TTextControl(TComponent* AOwner)
    : TStyledControl(AOwner),
      FTextSettings(std::make_unique<TTextSettings>(this)),
      FDefaultTextSettings(std::make_unique<TTextSettings>(this)),
      FResultingTextSettings(std::make_unique<TTextSettings>(this)) {
  FTextSettings->OnChanged = [this](TObject* Sender) { TextSettingsChanged(Sender); };
  FResultingTextSettings->Assign(FTextSettings.get());
}

TTextControl::~TTextControl() { FTextSettings->OnChanged = nullptr; }

void TTextControl::SetText(const String& Value) {
  if (Value == FText) return;
  FText = Value;
  UpdateTextObject();
  DoTextChanged();
  Repaint();
}

void TTextControl::SetStyledSettings(const TStyledSettings& Value) {
  if (Value == FStyledSettings) return;
  FStyledSettings = Value;
  UpdateTextObject();
  DoTextSettingsChanged();
}

void TTextControl::TextSettingsChanged(TObject* /*Sender*/) {
  UpdateTextObject();
  DoTextSettingsChanged();
  Repaint();
}

void TTextControl::UpdateTextObject() {
  TTextSettings* R = FResultingTextSettings.get();
  const TTextSettings* Own = FTextSettings.get();
  const TTextSettings* Style = FDefaultTextSettings.get();
  const TStyledSettings& S = FStyledSettings;
  R->BeginUpdate();
  R->Font()->SetFamily((S.Contains(TStyledSetting::Family) ? Style : Own)->Font()->Family());
  R->Font()->SetSize((S.Contains(TStyledSetting::Size) ? Style : Own)->Font()->Size());
  R->Font()->SetStyle((S.Contains(TStyledSetting::Style) ? Style : Own)->Font()->Style());
  R->SetFontColor((S.Contains(TStyledSetting::FontColor) ? Style : Own)->FontColor());
  const TTextSettings* Other = S.Contains(TStyledSetting::Other) ? Style : Own;
  R->SetHorzAlign(Other->HorzAlign());
  R->SetVertAlign(Other->VertAlign());
  R->SetWordWrap(Other->WordWrap());
  R->SetTrimming(Other->Trimming());
  R->EndUpdate();
  if (!FTextObject) return;
  if (auto* T = dynamic_cast<ITextSettings*>(FTextObject)) T->SetTextSettings(R);
  if (auto* C = dynamic_cast<ICaption*>(FTextObject)) C->SetText(FText);
}

void TTextControl::ApplyStyle() {
  TStyledControl::ApplyStyle();
  FTextObject = nullptr;
  FindStyleResource<TControl>(u"text", FTextObject);
  if (auto* T = dynamic_cast<ITextSettings*>(FTextObject))
    FDefaultTextSettings->Assign(T->GetTextSettings());
  else
    FDefaultTextSettings->Assign(FTextSettings.get());
  UpdateTextObject();
}

void TTextControl::FreeStyle() {
  FTextObject = nullptr;
  TStyledControl::FreeStyle();
}

// ===========================================================================
// TLabel
// ===========================================================================

TLabel::TLabel(TComponent* AOwner) : TTextControl(AOwner) {
  ApplyDefaultSize();
  SetHitTest(false);
  TextSettings()->SetWordWrap(true);
}

void TLabel::SetAutoSize(bool Value) {
  if (Value == FAutoSize) return;
  FAutoSize = Value;
  AdjustSize();
}

void TLabel::ApplyStyle() {
  TTextControl::ApplyStyle();
  AdjustSize();
}

void TLabel::Resize() {
  TTextControl::Resize();
  // A new width wraps the text anew.
  if (WordWrap()) AdjustSize();
}

void TLabel::Loaded() {
  TTextControl::Loaded();
  AdjustSize();
}

void TLabel::AdjustSize() {
  if (!FAutoSize || FAdjusting || !TextObject() || ComponentState().Contains(csLoading)) return;
  FAdjusting = true;
  TTextSettings* R = ResultingTextSettings();
  // What lies around the text: its margins and the padding of the style's root.
  TRectF Around = TextObject()->Margins()->Rect();
  if (TControl* Link = ResourceControl(); Link && Link != TextObject()) {
    const TRectF P = Link->Padding()->Rect();
    Around = TRectF(Around.Left + P.Left, Around.Top + P.Top, Around.Right + P.Right, Around.Bottom + P.Bottom);
  }
  const float ExtraW = Around.Left + Around.Right;
  const float ExtraH = Around.Top + Around.Bottom;
  std::unique_ptr<TTextLayout> L = TTextLayoutManager::DefaultTextLayout()->Create(nullptr);
  L->BeginUpdate();
  // An empty label keeps the height of one line.
  L->SetText(Text().empty() ? String(u" ") : Text());
  L->SetFont(R->Font());
  L->SetWordWrap(R->WordWrap());
  L->SetMaxSize(TPointF(R->WordWrap() ? std::max(0.f, Width() - ExtraW) : TTextLayout::MaxLayoutSize.X,
                        TTextLayout::MaxLayoutSize.Y));
  L->EndUpdate();
  const float W = Text().empty() ? 0.f : std::ceil(L->TextWidth());
  const float H = std::ceil(L->TextHeight());
  if (R->WordWrap())
    SetSize(Width(), H + ExtraH);
  else
    SetSize(W + ExtraW, H + ExtraH);
  FAdjusting = false;
}

// ===========================================================================
// TPanel, TCalloutPanel
// ===========================================================================

TPanel::TPanel(TComponent* AOwner) : TStyledControl(AOwner) { ApplyDefaultSize(); }

void TCalloutPanel::SetCalloutWidth(float Value) {
  if (Value == FCalloutWidth) return;
  FCalloutWidth = Value;
  UpdateCallout();
}

void TCalloutPanel::SetCalloutLength(float Value) {
  if (Value == FCalloutLength) return;
  FCalloutLength = Value;
  UpdateCallout();
}

void TCalloutPanel::SetCalloutPosition(TCalloutPosition Value) {
  if (Value == FCalloutPosition) return;
  FCalloutPosition = Value;
  UpdateCallout();
}

void TCalloutPanel::SetCalloutOffset(float Value) {
  if (Value == FCalloutOffset) return;
  FCalloutOffset = Value;
  UpdateCallout();
}

void TCalloutPanel::UpdateCallout() {
  if (FCalloutRectangle) {
    FCalloutRectangle->SetCalloutWidth(FCalloutWidth);
    FCalloutRectangle->SetCalloutLength(FCalloutLength);
    FCalloutRectangle->SetCalloutPosition(FCalloutPosition);
    FCalloutRectangle->SetCalloutOffset(FCalloutOffset);
  }
  Repaint();
}

void TCalloutPanel::ApplyStyle() {
  TPanel::ApplyStyle();
  if (!FindStyleResource<TCalloutRectangle>(u"background", FCalloutRectangle))
    FCalloutRectangle = dynamic_cast<TCalloutRectangle*>(ResourceLink());
  UpdateCallout();
}

void TCalloutPanel::FreeStyle() {
  FCalloutRectangle = nullptr;
  TPanel::FreeStyle();
}

// ===========================================================================
// Registration
// ===========================================================================

void RegisterFmxStdCtrlsClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterFmxStylesClasses();
  const TTypeInfo* Setting =
      RegisterEnumTypeInfo(u"TStyledSetting", {u"Family", u"Size", u"Style", u"FontColor", u"Other"});
  Publish<TTextControl, TStyledControl>()
      .Str(u"Text", &TTextControl::Text, &TTextControl::SetText)
      .Object(u"TextSettings", &TTextControl::TextSettings, nullptr)
      .Enum(u"StyledSettings", RegisterSetTypeInfo(Setting, u"TStyledSettings"), &TTextControl::StyledSettings,
            &TTextControl::SetStyledSettings, DefaultStyledSettings);
  Publish<TLabel, TTextControl>()
      .Ordinal(u"AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize, false)
      // TextSettings carries it in streams.
      .Ordinal(u"WordWrap", &TLabel::WordWrap, &TLabel::SetWordWrap, true)
      .Stored(false);
  Publish<TPanel, TStyledControl>();
  Publish<TCalloutPanel, TPanel>()
      .Float(u"CalloutWidth", &TCalloutPanel::CalloutWidth, &TCalloutPanel::SetCalloutWidth, 23)
      .Float(u"CalloutLength", &TCalloutPanel::CalloutLength, &TCalloutPanel::SetCalloutLength, 11)
      .Enum(u"CalloutPosition", RegisterEnumTypeInfo(u"TCalloutPosition", {u"Top", u"Left", u"Bottom", u"Right"}),
            &TCalloutPanel::CalloutPosition, &TCalloutPanel::SetCalloutPosition, TCalloutPosition::Top)
      .Float(u"CalloutOffset", &TCalloutPanel::CalloutOffset, &TCalloutPanel::SetCalloutOffset);
  RegisterClass<TLabel>(u"TLabel");
  RegisterClass<TPanel>(u"TPanel");
  RegisterClass<TCalloutPanel>(u"TCalloutPanel");
}
