#include "FMX.StdCtrls.h"

#include <cmath>

#include "FMX.ActnList.h"
#include "FMX.Forms.h"
#include "FMX.Styles.h"
#include "FMX.TextLayout.h"
#include "System.TypInfo.h"

// ===========================================================================
// TTextControlActionLink
// ===========================================================================

TTextControlActionLink::TTextControlActionLink(TObject* AClient) : TContainedActionLink(AClient) {
  AssignClient(AClient);
}

void TTextControlActionLink::AssignClient(TObject* AClient) { FClient = dynamic_cast<TTextControl*>(AClient); }

bool TTextControlActionLink::IsCheckedLinked() {
  return TContainedActionLink::IsCheckedLinked() && dynamic_cast<IIsChecked*>(FClient) != nullptr;
}

void TTextControlActionLink::SetCaption(const String& Value) {
  if (FClient && IsCaptionLinked()) FClient->SetText(Value);
}

void TTextControlActionLink::SetChecked(bool Value) {
  if (auto* C = dynamic_cast<IIsChecked*>(FClient); C && IsCheckedLinked()) C->SetIsChecked(Value);
}

void TTextControlActionLink::SetEnabled(bool Value) {
  if (FClient && IsEnabledLinked()) FClient->SetEnabled(Value);
}

void TTextControlActionLink::SetVisible(bool Value) {
  if (FClient && IsVisibleLinked()) FClient->SetVisible(Value);
}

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

TTextControl::~TTextControl() {
  FTextSettings->OnChanged = nullptr;
  FActionLink.reset();
}

void TTextControl::SetAction(TBasicAction* Value) {
  if (Value == Action()) return;
  if (!Value) {
    FActionLink.reset();
    return;
  }
  if (!FActionLink) FActionLink = std::make_unique<TTextControlActionLink>(this);
  FActionLink->SetAction(Value);
  ActionChange(Value, ComponentState().Contains(csLoading));
}

void TTextControl::ActionChange(TBasicAction* Sender, bool CheckDefaults) {
  auto* A = dynamic_cast<TContainedAction*>(Sender);
  if (!A) return;
  if (!CheckDefaults || FText.empty()) SetText(A->Caption());
  if (!CheckDefaults || Enabled()) SetEnabled(A->Enabled());
  if (!CheckDefaults || Visible()) SetVisible(A->Visible());
}

void TTextControl::Click() {
  if (OnClick)
    OnClick(this);
  else if (FActionLink && FActionLink->Action())
    FActionLink->Execute(this);
}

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
// TCustomButton
// ===========================================================================

namespace {

constexpr uint32_t RepeatFirstDelay = 500;
constexpr uint32_t RepeatInterval = 100;

String TrimmedGroup(const String& Name) {
  size_t B = 0, E = Name.size();
  while (B < E && Name[B] <= u' ') ++B;
  while (E > B && Name[E - 1] <= u' ') --E;
  return Name.substr(B, E - B);
}

TCommonCustomForm* FormOf(TFmxObject* O) {
  for (TFmxObject* P = O; P; P = P->Parent())
    if (auto* F = dynamic_cast<TCommonCustomForm*>(P)) return F;
  return nullptr;
}

}  // namespace

TCustomButton::TCustomButton(TComponent* AOwner) : TTextControl(AOwner) {
  ApplyDefaultSize();
  SetCanFocus(true);
  FGroupId = TMessageManager::DefaultManager().SubscribeToMessage<TSpeedButtonGroupMessage>(
      [this](TObject* Sender, TMessageBase* M) { GroupMessage(Sender, M); });
}

TCustomButton::~TCustomButton() {
  TMessageManager::DefaultManager().Unsubscribe<TSpeedButtonGroupMessage>(FGroupId);
  FRepeatTimer.reset();
}

void TCustomButton::Click() {
  TTextControl::Click();
  if (FModalResult != mrNone)
    if (TCommonCustomForm* F = FormOf(this)) F->SetModalResult(FModalResult);
}

void TCustomButton::SetRepeatClick(bool Value) {
  if (Value == FRepeatClick) return;
  FRepeatClick = Value;
  if (!Value) FRepeatTimer.reset();
}

void TCustomButton::SetStaysPressed(bool Value) {
  if (Value == FStaysPressed) return;
  FStaysPressed = Value;
  if (!Value && !FPressing) SetPressedState(false);
}

void TCustomButton::SetGroupName(const String& Value) { FGroupName = TrimmedGroup(Value); }

void TCustomButton::SetIsPressed(bool Value) {
  // Outside a press only a button that stays pressed keeps the state.
  if (!FStaysPressed && !FPressing) Value = false;
  SetPressedState(Value);
}

void TCustomButton::SetPressedState(bool Value) {
  if (Value == FIsPressed) return;
  FIsPressed = Value;
  if (Value && FStaysPressed && !FGroupName.empty())
    TMessageManager::DefaultManager().SendMessage(this, new TSpeedButtonGroupMessage(FGroupName));
  StartTriggerAnimation(this, u"IsPressed");
  ApplyTriggerEffect(this, u"IsPressed");
  Repaint();
  DoPressedChanged();
}

void TCustomButton::GroupMessage(TObject* Sender, TMessageBase* M) {
  auto* G = static_cast<TSpeedButtonGroupMessage*>(M);
  if (Sender == this || FGroupName.empty() || !FStaysPressed || G->Value() != FGroupName) return;
  auto* Other = dynamic_cast<TFmxObject*>(Sender);
  if (!Other || Other->Root() != Root()) return;
  SetPressedState(false);
}

void TCustomButton::ActionChange(TBasicAction* Sender, bool CheckDefaults) {
  TTextControl::ActionChange(Sender, CheckDefaults);
  if (auto* A = dynamic_cast<TContainedAction*>(Sender); A && FStaysPressed)
    if (!CheckDefaults || !FIsPressed) SetPressedState(A->Checked());
}

void TCustomButton::ApplyStyle() {
  TTextControl::ApplyStyle();
  ImagesChanged();
}

void TCustomButton::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  TTextControl::MouseDown(Button, Shift, X, Y);
  StartTriggerAnimation(this, u"Pressed");
  if (Button != mbLeft || Shift.Contains(ssDouble)) return;
  FPressing = true;
  FWasPressed = FIsPressed;
  Capture();
  if (!FStaysPressed) SetPressedState(true);
  if (FRepeatClick) {
    if (!FRepeatTimer) {
      FRepeatTimer = std::make_unique<TTimer>(nullptr);
      FRepeatTimer->SetOnTimer([this](TObject* Sender) { RepeatTimer(Sender); });
    }
    FRepeatTimer->SetEnabled(false);
    FRepeatTimer->SetInterval(RepeatFirstDelay);
    FRepeatTimer->SetEnabled(true);
  }
}

void TCustomButton::MouseMove(TShiftState Shift, float X, float Y) {
  TTextControl::MouseMove(Shift, X, Y);
  if (FPressing && !FStaysPressed) SetPressedState(PointInObjectLocal(X, Y));
}

void TCustomButton::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const bool WasPressing = FPressing && Button == mbLeft;
  if (WasPressing) {
    FPressing = false;
    if (FRepeatTimer) FRepeatTimer->SetEnabled(false);
    if (FStaysPressed) {
      // A click toggles; a pressed member of a group stays pressed.
      if (PointInObjectLocal(X, Y) && !(FWasPressed && !FGroupName.empty())) SetPressedState(!FWasPressed);
    } else {
      SetPressedState(false);
    }
  }
  TTextControl::MouseUp(Button, Shift, X, Y);
  StartTriggerAnimation(this, u"Pressed");
}

void TCustomButton::RepeatTimer(TObject* /*Sender*/) {
  IRootControls* R = RootControls();
  if (!FPressing || !R || R->GetCaptured() != static_cast<IControl*>(this)) {
    FRepeatTimer->SetEnabled(false);
    return;
  }
  if (FRepeatTimer->Interval() != RepeatInterval) {
    FRepeatTimer->SetEnabled(false);
    FRepeatTimer->SetInterval(RepeatInterval);
    FRepeatTimer->SetEnabled(true);
  }
  if (FIsPressed) Click();
}

// ===========================================================================
// TButton, TSpeedButton
// ===========================================================================

TButton::TButton(TComponent* AOwner) : TCustomButton(AOwner) {}

void TButton::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  TCustomButton::KeyDown(Key, KeyChar, Shift);
  const bool Plain = !Shift.Contains(ssShift) && !Shift.Contains(ssCtrl) && !Shift.Contains(ssAlt);
  if (!Plain) return;
  if ((Key == vkReturn && !FDefault) || (Key == vkSpace || KeyChar == u' ')) {
    Click();
    Key = 0;
    KeyChar = 0;
  }
}

void TButton::AfterDialogKey(uint16_t& Key, TShiftState Shift) {
  TCustomButton::AfterDialogKey(Key, Shift);
  if ((Key == vkReturn && FDefault) || (Key == vkEscape && FCancel)) {
    if (!Visible() || !AbsoluteEnabled()) return;
    Key = 0;
    Click();
  }
}

TSpeedButton::TSpeedButton(TComponent* AOwner) : TCustomButton(AOwner) {
  ApplyDefaultSize();
  SetCanFocus(false);
}

// ===========================================================================
// TCheckBox
// ===========================================================================

TCheckBox::TCheckBox(TComponent* AOwner) : TTextControl(AOwner) {
  ApplyDefaultSize();
  SetCanFocus(true);
}

void TCheckBox::SetIsChecked(bool Value) {
  if (Value == FIsChecked) return;
  FIsChecked = Value;
  StartTriggerAnimation(this, u"IsChecked");
  ApplyTriggerEffect(this, u"IsChecked");
  Repaint();
  if (auto* A = dynamic_cast<TContainedAction*>(Action())) A->SetChecked(FIsChecked);
  DoChange();
}

void TCheckBox::SetIsCheckedSilently(bool Value) {
  if (Value == FIsChecked) return;
  FIsChecked = Value;
  Repaint();
}

bool TCheckBox::IsCheckedStored() const {
  auto* L = ActionLink();
  return !(L && dynamic_cast<TContainedAction*>(L->Action()));
}

void TCheckBox::DoChange() {
  if (OnChange) OnChange(this);
}

void TCheckBox::Click() {
  // An action that checks itself toggles the box through its link when it runs.
  auto* A = dynamic_cast<TContainedAction*>(Action());
  if (!(A && A->AutoCheck() && A->Enabled())) SetIsChecked(!FIsChecked);
  TTextControl::Click();
}

void TCheckBox::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  TTextControl::KeyDown(Key, KeyChar, Shift);
  if (Key == vkSpace || KeyChar == u' ') {
    Click();
    Key = 0;
    KeyChar = 0;
  }
}

void TCheckBox::ActionChange(TBasicAction* Sender, bool CheckDefaults) {
  TTextControl::ActionChange(Sender, CheckDefaults);
  if (auto* A = dynamic_cast<TContainedAction*>(Sender))
    if (!CheckDefaults || !FIsChecked) SetIsCheckedSilently(A->Checked());
}

void TCheckBox::ApplyStyle() {
  TTextControl::ApplyStyle();
  // The look starts in the state the box is in.
  StartTriggerAnimation(this, u"IsChecked");
  ApplyTriggerEffect(this, u"IsChecked");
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
  Publish<TCustomButton, TTextControl>()
      .Ordinal(u"ModalResult", &TCustomButton::ModalResult, &TCustomButton::SetModalResult, mrNone)
      .Ordinal(u"RepeatClick", &TCustomButton::RepeatClick, &TCustomButton::SetRepeatClick, false)
      .Ordinal(u"IsPressed", &TCustomButton::IsPressed, &TCustomButton::SetIsPressed, false)
      .Ordinal(u"StaysPressed", &TCustomButton::StaysPressed, &TCustomButton::SetStaysPressed, false)
      .Str(u"GroupName", &TCustomButton::GroupName, &TCustomButton::SetGroupName)
      .Object(u"Action", &TTextControl::Action, &TTextControl::SetAction);
  Publish<TButton, TCustomButton>()
      .Ordinal(u"Default", &TButton::Default, &TButton::SetDefault, false)
      .Ordinal(u"Cancel", &TButton::Cancel, &TButton::SetCancel, false);
  Publish<TSpeedButton, TCustomButton>();
  Publish<TCheckBox, TTextControl>()
      .Ordinal(u"IsChecked", &TCheckBox::IsChecked, &TCheckBox::SetIsChecked, false)
      .Stored(&TCheckBox::IsCheckedStored)
      .Object(u"Action", &TTextControl::Action, &TTextControl::SetAction)
      .Event(u"OnChange", &TCheckBox::OnChange);
  RegisterClass<TButton>(u"TButton");
  RegisterClass<TSpeedButton>(u"TSpeedButton");
  RegisterClass<TCheckBox>(u"TCheckBox");
  RegisterClass<TLabel>(u"TLabel");
  RegisterClass<TPanel>(u"TPanel");
  RegisterClass<TCalloutPanel>(u"TCalloutPanel");
}
