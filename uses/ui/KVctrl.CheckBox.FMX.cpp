#include "KVctrl.CheckBox.FMX.h"

#include <cmath>
#include <memory>

#include "FMX.Ani.h"
#include "FMX.Styles.h"
#include "FMX.TextLayout.h"
#include "System.TypInfo.h"

TkvCheckBox::TkvCheckBox(TComponent* AOwner) : TCheckBox(AOwner) {
  // The style's triggers read IsChecked and IsGrayed by reflection: ours must be there.
  RegisterKVCheckBoxClasses();
  SetStyleLookup(GetDefaultStyleLookupName());
  TextSettings()->SetTrimming(TTextTrimming::None);
}

bool TkvCheckBox::IsChecked() const { return AbsoluteEnabled() && TCheckBox::IsChecked(); }

void TkvCheckBox::SetCheckedNoChange(bool Value) {
  if (Value == IsChecked()) return;
  SetIsCheckedSilently(Value);
  if (auto* A = dynamic_cast<TContainedAction*>(Action())) A->SetChecked(IsChecked());
  UpdateTrigger(u"IsChecked");
}

void TkvCheckBox::SetIsGrayed(bool Value) {
  if (Value == FIsGrayed) return;
  FIsGrayed = Value;
  UpdateTrigger(u"IsGrayed");
}

TkvCheckBoxState TkvCheckBox::State() const {
  if (IsChecked()) return cbChecked;
  return FIsGrayed ? cbGrayed : cbUnchecked;
}

void TkvCheckBox::SetState(TkvCheckBoxState Value) {
  if (Value == State()) return;
  SetIsChecked(Value == cbChecked);
  SetIsGrayed(Value == cbGrayed);
}

void TkvCheckBox::SetStateNoChange(TkvCheckBoxState Value) {
  if (Value == State()) return;
  SetCheckedNoChange(Value == cbChecked);
  SetIsGrayed(Value == cbGrayed);
}

void TkvCheckBox::SetAutoSize(bool Value) {
  if (Value == FAutoSize) return;
  FAutoSize = Value;
  if (FAutoSize) {
    TextSettings()->SetTrimming(TTextTrimming::None);
    FitSize();
  }
}

void TkvCheckBox::UpdateTrigger(const String& ATrigger) {
  StartTriggerAnimation(this, ATrigger);
  ApplyTriggerEffect(this, ATrigger);
  Repaint();
}

void TkvCheckBox::StartTriggerAnimation(TFmxObject* AInstance, const String& ATrigger) {
  TCheckBox::StartTriggerAnimation(AInstance, ATrigger);
  if (SameText(ATrigger, u"IsChecked") && IsChecked()) SetIsGrayed(false);
}

void TkvCheckBox::RecalcEnabled() {
  TCheckBox::RecalcEnabled();
  // The look follows the enabled-dependent reading of IsChecked.
  StartTriggerAnimation(this, u"IsGrayed");
  ApplyTriggerEffect(this, u"IsGrayed");
  StartTriggerAnimation(this, u"IsChecked");
  ApplyTriggerEffect(this, u"IsChecked");
}

void TkvCheckBox::ApplyStyle() {
  TCheckBox::ApplyStyle();
  FITextSettings = dynamic_cast<ITextSettings*>(TextObject());
  UpdateTrigger(u"IsGrayed");
  if (FNeedFitSize) FitSize();
}

void TkvCheckBox::FreeStyle() {
  TCheckBox::FreeStyle();
  FITextSettings = nullptr;
  FNeedFitSize = FAutoSize;
}

void TkvCheckBox::Resize() {
  TCheckBox::Resize();
  if (FAutoSize) FitSize();
}

void TkvCheckBox::DoTextChanged() {
  TCheckBox::DoTextChanged();
  if (FAutoSize && !ComponentState().Contains(csLoading)) FitSize();
}

void TkvCheckBox::DoTextSettingsChanged() {
  TCheckBox::DoTextSettingsChanged();
  if (FAutoSize && TextSettings()->Trimming() != TTextTrimming::None) {
    TextSettings()->SetTrimming(TTextTrimming::None);  // comes back here
    return;
  }
  if (FAutoSize && !ComponentState().Contains(csLoading)) FitSize();
}

void TkvCheckBox::Loaded() {
  TCheckBox::Loaded();
  if (FAutoSize) FitSize();
}

void TkvCheckBox::FitSize() {
  using A = TAlignLayout;
  if (FInFitSize || Align() == A::Client || Align() == A::Contents) return;
  // The caption is measured with the style's text object: without a style, wait for it.
  TControl* Link = ResourceControl();
  if (!Link) {
    FNeedFitSize = true;
    return;
  }
  FInFitSize = true;
  FNeedFitSize = false;
  TControl* Text = TextObject();
  float W = Width();
  float H = Height();
  float CaptionW = 0;
  float CaptionH = H;
  if (Text) {
    TTextSettings* R = ResultingTextSettings();
    std::unique_ptr<TTextLayout> L = TTextLayoutManager::DefaultTextLayout()->Create(nullptr);
    L->BeginUpdate();
    L->SetText(this->Text().empty() ? String(u" ") : this->Text());
    L->SetFont(R->Font());
    L->SetWordWrap(false);
    L->SetMaxSize(TTextLayout::MaxLayoutSize);
    L->EndUpdate();
    CaptionW = this->Text().empty() ? 0.f : std::ceil(L->TextWidth());
    CaptionH = std::ceil(L->TextHeight());
  }
  if (Align() != A::VertCenter) {
    // The text object's place inside the box, as the style lays it out at this size.
    Link->SetBounds(0, 0, Width(), Height());
    float Left = Text ? Text->ConvertLocalPointTo(this, TPointF(0, 0)).X : 0.f;
    W = Left + CaptionW;
  }
  const A Al = Align();
  if (Al != A::Left && Al != A::Right && Al != A::MostLeft && Al != A::MostRight && Al != A::HorzCenter) H = CaptionH;
  SetBounds(Position()->X(), Position()->Y(), W, H);
  FInFitSize = false;
}

void RegisterKVCheckBoxClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterFmxStylesClasses();
  Publish<TkvCheckBox, TCheckBox>()
      .Str(u"StyleLookup", &TStyledControl::StyleLookup, &TStyledControl::SetStyleLookup)
      .Stored(&TkvCheckBox::StyleLookupStored)
      .Ordinal(u"IsChecked", &TkvCheckBox::IsChecked, &TkvCheckBox::SetIsChecked, false)
      .Stored(&TCheckBox::IsCheckedStored)
      .Ordinal(u"IsGrayed", &TkvCheckBox::IsGrayed, &TkvCheckBox::SetIsGrayed, false)
      .Ordinal(u"AutoSize", &TkvCheckBox::AutoSize, &TkvCheckBox::SetAutoSize, true);
  RegisterClass<TkvCheckBox>(u"TkvCheckBox");
}
