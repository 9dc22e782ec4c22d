/*
 * Gives labels, panels, buttons, check boxes, tracks, progress bars and a dial their behaviour
 * over a look that can come and go. ApplyStyle finds the look's parts by name, FreeStyle drops the
 * pointers, and in between the setters push the control's state into whatever parts exist. The
 * state itself stays in the control, so a new look can be brought up to date from it. Text
 * controls merge their own settings with the style's. Tracks and the dial keep their value in a
 * TValueRange, whose change handler updates the parts and fires the events.
 */
#include "FMX.StdCtrls.h"

#include <algorithm>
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

// FClient becomes null for a client that is no text control, which is why the setters below test
// it before use.
void TTextControlActionLink::AssignClient(TObject* AClient) { FClient = dynamic_cast<TTextControl*>(AClient); }

// The checked state is linked only if the client offers IIsChecked; for other clients an action's
// checked state is passed over.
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
  // Callers change the settings object in place, without a setter of this control. This handler is
  // what carries such a change into the resulting settings and the text part.
  FTextSettings->OnChanged = [this](TObject* Sender) { TextSettingsChanged(Sender); };
  FResultingTextSettings->Assign(FTextSettings.get());
}

// The handler is removed first, so a late change cannot call into a control that is being
// destroyed. The link refers back to the control and is dropped while the control is still whole.
TTextControl::~TTextControl() {
  FTextSettings->OnChanged = nullptr;
  FActionLink.reset();
}

// The link is created for the first action and reused for later ones; a null action destroys it.
// While the control is loading, ActionChange is told to check defaults, so properties already read
// are not overwritten.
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

// With CheckDefaults a property is taken from the action only while it still has its default:
// empty text, enabled, visible. A control read with the text "Go" keeps it although the action's
// caption is "Open", and one read as disabled stays disabled.
void TTextControl::ActionChange(TBasicAction* Sender, bool CheckDefaults) {
  auto* A = dynamic_cast<TContainedAction*>(Sender);
  if (!A) return;
  if (!CheckDefaults || FText.empty()) SetText(A->Caption());
  if (!CheckDefaults || Enabled()) SetEnabled(A->Enabled());
  if (!CheckDefaults || Visible()) SetVisible(A->Visible());
}

// A handler in OnClick takes the place of the action: the action runs only when no handler is set.
void TTextControl::Click() {
  if (OnClick)
    OnClick(this);
  else if (FActionLink && FActionLink->Action())
    FActionLink->Execute(this);
}

// The look gets the new text before DoTextChanged runs, so an override that measures or reads the
// text part finds it up to date.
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

namespace {

// The look's text part as one of its interfaces: a plain TText, the text part of the
// platform looks, without a type search (every row coming into view asks three times).
template <typename I>
I* TextPartAs(TControl* Part) {
  // The null test has to come first, since typeid of a dereferenced null pointer throws. Only an
  // exact TText takes the short way; a class derived from it goes through dynamic_cast and is
  // still found.
  if (Part && typeid(*Part) == typeid(TText)) return static_cast<TText*>(Part);
  return dynamic_cast<I*>(Part);
}

}  // namespace

// Builds the settings in force: each aspect named in FStyledSettings comes from the style, the
// rest from the control's own settings. With Family in the set and Size not, the text has the
// style's family in the control's size. Alignment, wrapping and trimming go together under Other.
// The result is worked out even without a text part, so it can be read before a style is applied.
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
  if (auto* T = TextPartAs<ITextSettings>(FTextObject)) T->SetTextSettings(R);
  if (auto* C = TextPartAs<ICaption>(FTextObject)) C->SetText(FText);
}

void TTextControl::ApplyStyle() {
  TStyledControl::ApplyStyle();
  FTextObject = nullptr;
  FindStyleResource<TControl>(u"text", FTextObject);
  // The part's settings must be read before UpdateTextObject, which overwrites them with the
  // merged ones. A look without a text part takes the control's own settings as the style's, so
  // both choices in the merge give the same.
  if (auto* T = TextPartAs<ITextSettings>(FTextObject))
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

// SetSize leads to Resize, which calls back here for wrapped text; FAdjusting ends that recursion.
// Nothing can be measured before a style has supplied the text part, and nothing should be while
// loading, so ApplyStyle and Loaded call this again when the time has come.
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
  // Around holds four distances, not the corners of a rectangle, so its sides are added: margins
  // of 2 and a padding of 3 all round make 10 in each direction.
  const float ExtraW = Around.Left + Around.Right;
  const float ExtraH = Around.Top + Around.Bottom;
  std::unique_ptr<TTextLayout> L = TTextLayoutManager::DefaultTextLayout()->Create(nullptr);
  L->BeginUpdate();
  // An empty label keeps the height of one line.
  L->SetText(Text().empty() ? String(u" ") : Text());
  L->SetFont(R->Font());
  L->SetWordWrap(R->WordWrap());
  // Wrapped text is measured in the label's present width and then changes only the height: a
  // label 100 wide with 10 around the text breaks its lines at 90. Unwrapped text gets the
  // layout's largest width and sets both dimensions.
  L->SetMaxSize(TPointF(R->WordWrap() ? std::max(0.f, Width() - ExtraW) : TTextLayout::MaxLayoutSize.X,
                        TTextLayout::MaxLayoutSize.Y));
  L->EndUpdate();
  // Rounded up so that the text is not a fraction too wide for its own label. An empty text was
  // measured as a blank for its height, so its width is put back to 0 here.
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

// Hands over all four values each time, so that one call from ApplyStyle brings a new look up to
// date. Without a callout rectangle the values wait in the fields.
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
  // When no part is called "background", the root of the look itself may be the callout rectangle.
  // If it is not, the pointer stays null and UpdateCallout merely repaints.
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

// Both in milliseconds: a held button clicks for the first time after half a second, then ten
// times a second.
constexpr uint32_t RepeatFirstDelay = 500;
constexpr uint32_t RepeatInterval = 100;

// Cuts the space and everything below it, control characters included, from both ends. A name of
// blanks only becomes empty, which means no group. Names are compared exactly, so without this "
// A" and "A" would be two groups.
String TrimmedGroup(const String& Name) {
  size_t B = 0, E = Name.size();
  while (B < E && Name[B] <= u' ') ++B;
  while (E > B && Name[E - 1] <= u' ') --E;
  return Name.substr(B, E - B);
}

// Starts at the object itself and walks up its parents. Null for an object on no form, in which
// case a button's ModalResult has no effect.
TCommonCustomForm* FormOf(TFmxObject* O) {
  for (TFmxObject* P = O; P; P = P->Parent())
    if (auto* F = dynamic_cast<TCommonCustomForm*>(P)) return F;
  return nullptr;
}

}  // namespace

TCustomButton::TCustomButton(TComponent* AOwner) : TTextControl(AOwner) {
  ApplyDefaultSize();
  SetCanFocus(true);
  // The handler holds this button's address, so the destructor has to give the subscription back.
  // Group messages arrive from buttons of any group and any form; GroupMessage sorts out which
  // ones concern this button.
  FGroupId = TMessageManager::DefaultManager().SubscribeToMessage<TSpeedButtonGroupMessage>(
      [this](TObject* Sender, TMessageBase* M) { GroupMessage(Sender, M); });
}

TCustomButton::~TCustomButton() {
  TMessageManager::DefaultManager().Unsubscribe<TSpeedButtonGroupMessage>(FGroupId);
  FRepeatTimer.reset();
}

// The click handler or action runs before the form gets the modal result, so it can still change
// ModalResult for this very click.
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
  // During a press the state belongs to the mouse handlers: MouseUp then finds FStaysPressed false
  // and releases the button itself.
  if (!Value && !FPressing) SetPressedState(false);
}

void TCustomButton::SetGroupName(const String& Value) { FGroupName = TrimmedGroup(Value); }

void TCustomButton::SetIsPressed(bool Value) {
  // Outside a press only a button that stays pressed keeps the state.
  if (!FStaysPressed && !FPressing) Value = false;
  SetPressedState(Value);
}

// The one place where FIsPressed changes. A button that becomes pressed tells its group, and the
// others release themselves through GroupMessage. Releasing sends no message, so the exchange ends
// there: A is pressed and sends, B goes up silently. The state is set before the message, the
// triggers and DoPressedChanged, so all of them read the new one.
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
  // The sender hears its own message too and must skip it, or it would release itself at once.
  // Buttons that do not stay pressed are not part of the exchange.
  if (Sender == this || FGroupName.empty() || !FStaysPressed || G->Value() != FGroupName) return;
  auto* Other = dynamic_cast<TFmxObject*>(Sender);
  // Groups are separate for each root: two forms that both use the group name "Tools" do not
  // release each other's buttons.
  if (!Other || Other->Root() != Root()) return;
  SetPressedState(false);
}

// An action's checked state matters only to a button that stays pressed. With CheckDefaults a
// button that is already pressed keeps its state, and only one that is up takes the action's.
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
  ApplyTriggerEffect(this, u"Pressed");
  // The "Pressed" trigger above runs for any mouse button, but the press itself only for the left
  // one, and not for the second press of a double click.
  if (Button != mbLeft || Shift.Contains(ssDouble)) return;
  FPressing = true;
  // MouseUp toggles from this remembered state. A button that stays pressed does not change while
  // held down, only on release.
  FWasPressed = FIsPressed;
  Capture();
  if (!FStaysPressed) SetPressedState(true);
  if (FRepeatClick) {
    if (!FRepeatTimer) {
      FRepeatTimer = std::make_unique<TTimer>(nullptr);
      FRepeatTimer->SetOnTimer([this](TObject* Sender) { RepeatTimer(Sender); });
    }
    // The timer is kept between presses and may still have the short interval of the last hold.
    // Switching it off, setting the long delay and switching it on makes the wait start afresh.
    FRepeatTimer->SetEnabled(false);
    FRepeatTimer->SetInterval(RepeatFirstDelay);
    FRepeatTimer->SetEnabled(true);
  }
}

void TCustomButton::MouseMove(TShiftState Shift, float X, float Y) {
  TTextControl::MouseMove(Shift, X, Y);
  // Leaving the button with the mouse held releases it, and coming back presses it again.
  // RepeatTimer clicks only while the state is pressed, so the repeats pause outside.
  if (FPressing && !FStaysPressed) SetPressedState(PointInObjectLocal(X, Y));
}

void TCustomButton::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  // The state is settled before the base handles the release, so code run from there reads the
  // final IsPressed. Released outside its bounds, a button that stays pressed keeps the state it
  // had.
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
  ApplyTriggerEffect(this, u"Pressed");
}

void TCustomButton::RepeatTimer(TObject* /*Sender*/) {
  IRootControls* R = RootControls();
  // The press may end without a MouseUp here, for instance when another control takes the mouse
  // capture. The timer then stops itself at its next tick.
  if (!FPressing || !R || R->GetCaptured() != static_cast<IControl*>(this)) {
    FRepeatTimer->SetEnabled(false);
    return;
  }
  // Only the first tick after a press finds the long delay and changes it, so the ticks of one
  // hold come at about 500, 600 and 700 milliseconds.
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
  // Keys with Shift, Ctrl or Alt are left alone. So is Return on a default button, because
  // AfterDialogKey clicks for it; acting here as well could click twice.
  const bool Plain = !Shift.Contains(ssShift) && !Shift.Contains(ssCtrl) && !Shift.Contains(ssAlt);
  if (!Plain) return;
  // Space presses on its typed character, not its key: the host delivers the key and then
  // the character as key-downs of their own, and acting on both would press twice.
  if ((Key == vkReturn && !FDefault) || KeyChar == u' ') {
    Click();
    Key = 0;
    KeyChar = 0;
  }
}

// A button that is hidden or disabled leaves Key as it is, so the key stays available to others.
// Otherwise Key is cleared before the click, and it already counts as used while the handler runs.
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
  // Without focus of its own, the button can be clicked while the focus stays in the field being
  // edited.
  SetCanFocus(false);
}

// ===========================================================================
// TCheckBox
// ===========================================================================

TCheckBox::TCheckBox(TComponent* AOwner) : TTextControl(AOwner) {
  ApplyDefaultSize();
  SetCanFocus(true);
}

// FIsChecked is set before the action is told. When the action passes the state back through its
// link, the comparison at the top ends the round, and OnChange fires once, after everything else
// agrees.
void TCheckBox::SetIsChecked(bool Value) {
  if (Value == FIsChecked) return;
  FIsChecked = Value;
  StartTriggerAnimation(this, u"IsChecked");
  ApplyTriggerEffect(this, u"IsChecked");
  Repaint();
  if (auto* A = dynamic_cast<TContainedAction*>(Action())) A->SetChecked(FIsChecked);
  DoChange();
}

// For a state that comes from the action itself, as in ActionChange: it is neither sent back to
// the action nor reported through OnChange.
void TCheckBox::SetIsCheckedSilently(bool Value) {
  if (Value == FIsChecked) return;
  FIsChecked = Value;
  Repaint();
}

// A box linked to an action takes its state from there, so it need not be written to a stream.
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
  // In the plain case the box toggles before the click is passed on, so OnClick reads the new
  // state.
  if (!(A && A->AutoCheck() && A->Enabled())) SetIsChecked(!FIsChecked);
  TTextControl::Click();
}

void TCheckBox::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  TTextControl::KeyDown(Key, KeyChar, Shift);
  // On the typed space only (see TButton::KeyDown): acting on its key too toggled twice.
  if (KeyChar == u' ') {
    Click();
    Key = 0;
    KeyChar = 0;
  }
}

void TCheckBox::ActionChange(TBasicAction* Sender, bool CheckDefaults) {
  TTextControl::ActionChange(Sender, CheckDefaults);
  // With CheckDefaults a box already checked keeps its state; only an unchecked one, which is the
  // default, follows the action.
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
// TThumb, TCustomTrack
// ===========================================================================

TThumb::TThumb(TComponent* AOwner) : TStyledControl(AOwner) {
  // Mouse presses on the thumb go to the track, which works out from its own geometry whether the
  // thumb was hit and does the dragging.
  SetHitTest(false);
  SetLocked(true);
}

TCustomTrack::TCustomTrack(TComponent* AOwner)
    : TStyledControl(AOwner), FValueRange(std::make_unique<TValueRange>(this)) {
  ApplyDefaultSize();
  SetCanFocus(true);
  FValueRange->OnChanged = [this](TObject*) { RangeChanged(); };
}

// Link and range both call back into the track, so both are cut off before its members go.
TCustomTrack::~TCustomTrack() {
  FActionLink.reset();
  FValueRange->OnChanged = nullptr;
}

// These accessors keep no copy: the numbers live in FValueRange alone. The setters update no parts
// either, since the range's OnChanged leads to RangeChanged, which does.
float TCustomTrack::Min() const { return float(FValueRange->Min()); }
void TCustomTrack::SetMin(float Value) { FValueRange->SetMin(Value); }
float TCustomTrack::Max() const { return float(FValueRange->Max()); }
void TCustomTrack::SetMax(float Value) { FValueRange->SetMax(Value); }
float TCustomTrack::Value() const { return float(FValueRange->Value()); }
void TCustomTrack::SetValue(float Value) { FValueRange->SetValue(Value); }
float TCustomTrack::Frequency() const { return float(FValueRange->Frequency()); }
void TCustomTrack::SetFrequency(float Value) { FValueRange->SetFrequency(Value); }
float TCustomTrack::ViewportSize() const { return float(FValueRange->ViewportSize()); }
void TCustomTrack::SetViewportSize(float Value) { FValueRange->SetViewportSize(Value); }
bool TCustomTrack::Tracking() const { return FValueRange->Tracking(); }
void TCustomTrack::SetTracking(bool Value) { FValueRange->SetTracking(Value); }

void TCustomTrack::SetOrientation(TOrientation Value) {
  if (Value == FOrientation) return;
  FOrientation = Value;
  // Turned across: the size turns with it, but not while read or copied, where the size
  // given is already the upright one.
  if (!ComponentState().Contains(csLoading)) SetSize(Height(), Width());
  // Needed besides SetSize, whose resizing does not happen while loading and changes nothing on a
  // square track.
  UpdateParts();
}

// Zero, and anything negative, means no fixed size: GetThumbSize then makes the thumb as long as
// the track is thick, unless a viewport decides.
void TCustomTrack::SetThumbSize(float Value) {
  FThumbSize = std::max(0.f, Value);
  UpdateParts();
}

void TCustomTrack::SetMinThumbSize(float Value) {
  FMinThumbSize = std::max(0.f, Value);
  UpdateParts();
}

TBasicAction* TCustomTrack::Action() const { return FActionLink ? FActionLink->Action() : nullptr; }

void TCustomTrack::SetAction(TBasicAction* Value) {
  if (Value == Action()) return;
  if (!Value) {
    FActionLink.reset();
    return;
  }
  if (!FActionLink) FActionLink = std::make_unique<TValueRangeActionLink>(this);
  FActionLink->SetAction(Value);
}

bool TCustomTrack::IsValueRangeLinked() const { return dynamic_cast<TCustomValueRangeAction*>(Action()) != nullptr; }

// Changes of the range all arrive here, whether from the mouse, a key, an action or code. During a
// drag each change fires OnTracking, but OnChange only with Tracking on; with it off, MouseUp
// fires OnChange once at the end. The parts are moved before the events, so handlers find them in
// place.
void TCustomTrack::RangeChanged() {
  if (auto* A = dynamic_cast<TCustomValueRangeAction*>(Action())) A->ValueRange()->Assign(FValueRange.get());
  UpdateParts();
  if (FDragging) DoTracking();
  if (!FDragging || Tracking()) DoChanged();
}

void TCustomTrack::DoChanged() {
  if (OnChange) OnChange(this);
}

void TCustomTrack::DoTracking() {
  if (OnTracking) OnTracking(this);
}

// Lets the geometry be worked out once, along and across the track, for both orientations. Along
// 10 to 30 and across 0 to 8 is the rectangle 10, 0, 30, 8 when horizontal and 0, 10, 8, 30 when
// vertical.
TRectF TCustomTrack::AxisRect(float Along0, float Along1, float Across0, float Across1) const {
  if (FOrientation == TOrientation::Horizontal) return TRectF(Along0, Across0, Along1, Across1);
  return TRectF(Across0, Along0, Across1, Along1);
}

// The stretch between the two ends. In a control shorter than both ends the max keeps the
// rectangle from turning inside out: ends of 10 in a length of 15 give a track from 10 to 10.
TRectF TCustomTrack::GetTrackRect() const {
  const float E = EndsSize();
  return AxisRect(E, std::max(E, Length() - E), 0, Thickness());
}

// With a viewport the thumb shows its share of the range: a track of 200, a range of 0 to 100 and
// a viewport of 50 give 200 * 50 / 100 = 100, but not less than FMinThumbSize. Without one, the
// fixed size or the thickness counts. The last min keeps the thumb within the track.
float TCustomTrack::GetThumbSize() const {
  const TRectF T = GetTrackRect();
  const float L = FOrientation == TOrientation::Horizontal ? T.Width() : T.Height();
  const float Span = Max() - Min();
  float S;
  if (ViewportSize() > 0 && Span > 0)
    S = std::max(FMinThumbSize, L * ViewportSize() / Span);
  else
    S = FThumbSize > 0 ? FThumbSize : Thickness();
  return std::min(S, L);
}

// The value is the start of the viewport, so it can only run up to Max less ViewportSize. With a
// track of 200, a range of 0 to 100, a viewport of 50 and a thumb of 100, the value 25 lies at 25
// / 50 = 0.5 of the way and the thumb starts 0.5 * (200 - 100) = 50 along the track. When there is
// nothing to scroll, the thumb stays at the start.
TRectF TCustomTrack::GetThumbRect(float AValue) const {
  const TRectF T = GetTrackRect();
  const bool H = FOrientation == TOrientation::Horizontal;
  const float Start = H ? T.Left : T.Top;
  const float L = H ? T.Width() : T.Height();
  const float S = GetThumbSize();
  const float Span = Max() - Min() - ViewportSize();
  const float Rel = Span > 0 ? std::clamp((AValue - Min()) / Span, 0.f, 1.f) : 0.f;
  const float X = Start + Rel * (L - S);
  return AxisRect(X, X + S, 0, Thickness());
}

// The inverse of GetThumbRect, with P as the place for the middle of the thumb. In the example
// given there, a point 100 along the track puts the thumb's start at 50; 50 of 100 free units is
// 0.5, and 0.5 * 50 gives the value 25 again. The clamp holds points beyond the ends at the first
// or last value.
float TCustomTrack::ValueAtPoint(const TPointF& P) const {
  const TRectF T = GetTrackRect();
  const bool H = FOrientation == TOrientation::Horizontal;
  const float S = GetThumbSize();
  const float Free = (H ? T.Width() : T.Height()) - S;
  const float At = (H ? P.X - T.Left : P.Y - T.Top) - S / 2;
  const float Rel = Free > 0 ? std::clamp(At / Free, 0.f, 1.f) : 0.f;
  return Min() + Rel * (Max() - Min() - ViewportSize());
}

float TCustomTrack::PageSize() const {
  if (ViewportSize() > 0) return ViewportSize();
  return (Max() - Min()) / 10;
}

// Jumps so that the thumb's middle comes under the press. The side of the thumb matters only to
// TScrollBar, which pages instead.
void TCustomTrack::TrackPressed(const TPointF& P, bool /*Before*/) { SetValue(ValueAtPoint(P)); }

void TCustomTrack::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  TStyledControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  const TRectF Th = GetThumbRect();
  const bool H = FOrientation == TOrientation::Horizontal;
  const float Along = H ? X : Y;
  if (Th.Contains(TPointF(X, Y))) {
    FDragging = true;
    // Kept so that MouseUp can tell whether the drag changed anything.
    FPressValue = Value();
    // How far into the thumb the press lies. MouseMove takes it off again, so the thumb does not
    // jump when the drag begins.
    FDragOffset = Along - (H ? Th.Left : Th.Top);
    Capture();
    StartTriggerAnimation(this, u"IsPressed");
    ApplyTriggerEffect(this, u"IsPressed");
    return;
  }
  if (GetTrackRect().Contains(TPointF(X, Y))) TrackPressed(TPointF(X, Y), Along < (H ? Th.Left : Th.Top));
}

void TCustomTrack::MouseMove(TShiftState Shift, float X, float Y) {
  TStyledControl::MouseMove(Shift, X, Y);
  if (!FDragging) return;
  // The value that puts the thumb's start where the press keeps it.
  const float S = GetThumbSize();
  const bool H = FOrientation == TOrientation::Horizontal;
  // ValueAtPoint expects the thumb's middle, hence the added half. Pressed 4 units into a thumb 10
  // long and moved to 54, the thumb should start at 50, so its middle is 55.
  const float Centre = (H ? X : Y) - FDragOffset + S / 2;
  SetValue(ValueAtPoint(H ? TPointF(Centre, Y) : TPointF(X, Centre)));
}

void TCustomTrack::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const bool Was = FDragging && Button == mbLeft;
  if (Was) FDragging = false;
  TStyledControl::MouseUp(Button, Shift, X, Y);
  if (!Was) return;
  StartTriggerAnimation(this, u"IsPressed");
  ApplyTriggerEffect(this, u"IsPressed");
  // With Tracking off, RangeChanged held OnChange back during the drag, so it is made up for here.
  // A thumb dragged away and back to its first value fires nothing.
  if (!Tracking() && Value() != FPressValue) DoChanged();
}

void TCustomTrack::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  TStyledControl::KeyDown(Key, KeyChar, Shift);
  const float Step = Frequency() > 0 ? Frequency() : 1;
  const float Old = Value();
  // Left and Up decrease, Right and Down increase, whatever the orientation. Keys not listed
  // return early, so Key stays set for others to use; the listed ones are cleared, even if the
  // value was already at its limit.
  switch (Key) {
    case vkLeft:
    case vkUp: SetValue(Old - Step); break;
    case vkRight:
    case vkDown: SetValue(Old + Step); break;
    case vkPrior: SetValue(Old - PageSize()); break;
    case vkNext: SetValue(Old + PageSize()); break;
    case vkHome: SetValue(Min()); break;
    case vkEnd: SetValue(Max()); break;
    default: return;
  }
  Key = 0;
}

void TCustomTrack::ApplyStyle() {
  TStyledControl::ApplyStyle();
  FindStyleResource<TThumb>(u"thumb", FThumb);
  FindStyleResource<TControl>(u"track", FTrack);
  FindStyleResource<TControl>(u"highlight", FHighlight);
  UpdateParts();
}

void TCustomTrack::FreeStyle() {
  FThumb = nullptr;
  FTrack = nullptr;
  FHighlight = nullptr;
  TStyledControl::FreeStyle();
}

void TCustomTrack::DoRealign() {
  TStyledControl::DoRealign();
  UpdateParts();
}

void TCustomTrack::Resize() {
  TStyledControl::Resize();
  UpdateParts();
}

void TCustomTrack::UpdateParts() {
  // The parts are placed here, whatever their alignment in the style.
  const TRectF Th = GetThumbRect();
  if (FTrack) {
    FTrack->SetAlign(TAlignLayout::None);
    FTrack->SetBoundsRect(GetTrackRect());
  }
  if (FThumb) {
    FThumb->SetAlign(TAlignLayout::None);
    FThumb->SetBoundsRect(Th);
  }
  if (FHighlight) {
    FHighlight->SetAlign(TAlignLayout::None);
    // The highlight runs from the start of the track to the middle of the thumb, so its end falls
    // within the thumb at any value.
    const TRectF T = GetTrackRect();
    if (FOrientation == TOrientation::Horizontal)
      FHighlight->SetBoundsRect(TRectF(T.Left, T.Top, (Th.Left + Th.Right) / 2, T.Bottom));
    else
      FHighlight->SetBoundsRect(TRectF(T.Left, T.Top, T.Right, (Th.Top + Th.Bottom) / 2));
  }
  Repaint();
}

// ===========================================================================
// TTrackBar, TScrollBar
// ===========================================================================

TTrackBar::TTrackBar(TComponent* AOwner) : TCustomTrack(AOwner) {
  ApplyDefaultSize();
  SetThumbSize(10);
}

TScrollBar::TScrollBar(TComponent* AOwner) : TCustomTrack(AOwner) {
  ApplyDefaultSize();
  SetCanFocus(false);
}

// Each end is a square as long as the bar is thick, but at most half the length, so the two never
// overlap. A bar 16 thick and 20 long has two ends of 10 and no track between them.
float TScrollBar::EndsSize() const { return std::min(Thickness(), Length() / 2); }

float TScrollBar::PageSize() const { return ViewportSize() > 0 ? ViewportSize() : FSmallChange * 10; }

// Moves by one page towards the press instead of jumping to it: with a viewport of 50, a press
// before the thumb takes 50 off the value.
void TScrollBar::TrackPressed(const TPointF& /*P*/, bool Before) {
  SetValue(Value() + (Before ? -PageSize() : PageSize()));
}

void TScrollBar::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const float E = EndsSize();
  const float Along = Orientation() == TOrientation::Horizontal ? X : Y;
  // The ends are recognised by position along the bar, not by the button parts, so they work
  // without a style too. The call goes to TStyledControl directly and skips TCustomTrack, whose
  // handling is for thumb and track.
  if (Button == mbLeft && !Shift.Contains(ssDouble) && (Along < E || Along >= Length() - E)) {
    TStyledControl::MouseDown(Button, Shift, X, Y);
    SetValue(Value() + (Along < E ? -FSmallChange : FSmallChange));
    return;
  }
  TCustomTrack::MouseDown(Button, Shift, X, Y);
}

void TScrollBar::ApplyStyle() {
  // Looked up before the base is called, because its ApplyStyle ends with UpdateParts, which
  // places these two as well.
  FindStyleResource<TControl>(u"minbutton", FMinButton);
  FindStyleResource<TControl>(u"maxbutton", FMaxButton);
  TCustomTrack::ApplyStyle();
}

void TScrollBar::FreeStyle() {
  FMinButton = nullptr;
  FMaxButton = nullptr;
  TCustomTrack::FreeStyle();
}

void TScrollBar::UpdateParts() {
  TCustomTrack::UpdateParts();
  const float E = EndsSize();
  if (FMinButton) {
    FMinButton->SetAlign(TAlignLayout::None);
    FMinButton->SetBoundsRect(AxisRect(0, E, 0, Thickness()));
  }
  if (FMaxButton) {
    FMaxButton->SetAlign(TAlignLayout::None);
    FMaxButton->SetBoundsRect(AxisRect(Length() - E, Length(), 0, Thickness()));
  }
}

// ===========================================================================
// TProgressBar
// ===========================================================================

TProgressBar::TProgressBar(TComponent* AOwner) : TStyledControl(AOwner) { ApplyDefaultSize(); }

// A limit that passes the other takes it along, and the value is clamped into what is left: Min
// 120 over Max 100 makes all three 120, shown as an empty bar. SetMax does the same downwards.
void TProgressBar::SetMin(float Value) {
  FMin = Value;
  if (FMax < FMin) FMax = FMin;
  FValue = std::clamp(FValue, FMin, FMax);
  UpdateIndicator();
}

void TProgressBar::SetMax(float Value) {
  FMax = Value;
  if (FMin > FMax) FMin = FMax;
  FValue = std::clamp(FValue, FMin, FMax);
  UpdateIndicator();
}

void TProgressBar::SetValue(float Value) {
  // NaN has to be replaced first. Comparisons with it are false, so the clamp would let it through
  // and the indicator would get a size that is no number.
  Value = std::clamp(std::isnan(Value) ? FMin : Value, FMin, FMax);
  if (Value == FValue) return;
  FValue = Value;
  UpdateIndicator();
}

void TProgressBar::SetOrientation(TOrientation Value) {
  if (Value == FOrientation) return;
  FOrientation = Value;
  SetSize(Height(), Width());
  UpdateIndicator();
}

// A look may hold a bar for each orientation. Only the one that fits is sized; UpdateIndicator
// hides the other.
TControl* TProgressBar::Indicator() const {
  return FOrientation == TOrientation::Horizontal ? FHIndicator : FVIndicator;
}

void TProgressBar::ApplyStyle() {
  TStyledControl::ApplyStyle();
  FindStyleResource<TControl>(u"hindicator", FHIndicator);
  FindStyleResource<TControl>(u"vindicator", FVIndicator);
  UpdateIndicator();
}

void TProgressBar::FreeStyle() {
  FHIndicator = nullptr;
  FVIndicator = nullptr;
  TStyledControl::FreeStyle();
}

void TProgressBar::Resize() {
  TStyledControl::Resize();
  UpdateIndicator();
}

void TProgressBar::UpdateIndicator() {
  const bool H = FOrientation == TOrientation::Horizontal;
  if (FHIndicator) FHIndicator->SetVisible(H);
  if (FVIndicator) FVIndicator->SetVisible(!H);
  TControl* I = Indicator();
  Repaint();
  if (!I) return;
  auto* P = dynamic_cast<TControl*>(I->Parent());
  // The look fills the control: its size is the control's, also before it is realigned.
  const TSizeF Whole = P && P != ResourceLink() ? TSizeF(P->Width(), P->Height()) : TSizeF(Width(), Height());
  const TRectF Pad = P ? P->Padding()->Rect() : TRectF();
  // An empty range gives an empty bar instead of a division by zero. For a range of 0 to 200, a
  // value of 50 and a look 104 wide with a padding of 2 on both sides, the bar is (104 - 4) * 0.25
  // = 25 wide.
  const float Fraction = FMax > FMin ? (FValue - FMin) / (FMax - FMin) : 0.f;
  if (H)
    I->SetWidth(std::max(0.f, Whole.cx - Pad.Left - Pad.Right) * Fraction);
  else
    I->SetHeight(std::max(0.f, Whole.cy - Pad.Top - Pad.Bottom) * Fraction);
}

// ===========================================================================
// TArcDial
// ===========================================================================

TArcDial::TArcDial(TComponent* AOwner) : TStyledControl(AOwner), FValueRange(std::make_unique<TValueRange>(this)) {
  ApplyDefaultSize();
  SetCanFocus(true);
  // The limits and the value are set before the handler is installed, so building a dial reports
  // no change.
  FValueRange->BeginUpdate();
  FValueRange->SetMin(-180);
  FValueRange->SetMax(180);
  FValueRange->SetValue(0);
  FValueRange->EndUpdate();
  FValueRange->OnChanged = [this](TObject* Sender) { AfterChangedProc(Sender); };
}

TArcDial::~TArcDial() { FValueRange->OnChanged = nullptr; }

// Rounds to the nearest multiple of FFrequency and clamps afterwards: with a frequency of 50, 170
// becomes 150; with 100 it rounds to 200 and is brought back to 180. A frequency of 0 means no
// steps. Input that is not finite gives the present value, so SetValue leaves the dial where it
// is.
float TArcDial::SnapValue(float AValue) const {
  if (!std::isfinite(AValue)) return Value();
  double V = AValue;
  if (FFrequency > 0) V = std::round(V / FFrequency) * FFrequency;
  return float(std::clamp(V, -180.0, 180.0));
}

void TArcDial::SetValue(float AValue) {
  FValueRange->SetValue(SnapValue(AValue));
  UpdateIndicator();
}

// A negative or non-finite frequency counts as 0. The present value is snapped to the new steps at
// once: at 40, a frequency of 15 moves the dial to 45.
void TArcDial::SetFrequency(float AValue) {
  if (!std::isfinite(AValue) || AValue < 0) AValue = 0;
  if (AValue == FFrequency) return;
  FFrequency = AValue;
  SetValue(Value());
}

float TArcDial::AngleAtPoint(float X, float Y) const {
  const double DX = X - Width() / 2, DY = Y - Height() / 2;
  // The exact centre has no direction, so the value stays. Straight up gives 90, straight down
  // -90. For a point level with the centre, -DY is a negative zero, and its sign is what makes
  // atan2 answer -180 and not 180 on the left; writing 0 - DY would turn that around.
  if (DX == 0 && DY == 0) return Value();
  // Screen y grows downwards: a point above the centre has a positive angle; straight
  // to the left is −180 (the end of the range below), straight to the right 0, not −0.
  return float(std::atan2(-DY, DX) * 180 / M_PI) + 0.f;
}

// During a press without tracking OnChange is held back, and MouseUp fires it once if the value
// has ended up different. The indicator follows in any case.
void TArcDial::AfterChangedProc(TObject* /*Sender*/) {
  UpdateIndicator();
  if (!FPressing || FTracking) DoChange();
}

void TArcDial::DoChange() {
  if (OnChange) OnChange(this);
}

void TArcDial::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  TStyledControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  FPressing = true;
  // Taken before SetValue turns the dial to the pressed point, so that a simple click counts as a
  // change in MouseUp. FPressing is set before that too, because AfterChangedProc decides by it
  // whether to fire.
  FPressValue = Value();
  Capture();
  StartTriggerAnimation(this, u"IsPressed");
  ApplyTriggerEffect(this, u"IsPressed");
  SetValue(AngleAtPoint(X, Y));
}

void TArcDial::MouseMove(TShiftState Shift, float X, float Y) {
  TStyledControl::MouseMove(Shift, X, Y);
  if (FPressing) SetValue(AngleAtPoint(X, Y));
}

void TArcDial::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const bool Was = FPressing && Button == mbLeft;
  if (Was) FPressing = false;
  TStyledControl::MouseUp(Button, Shift, X, Y);
  if (!Was) return;
  StartTriggerAnimation(this, u"IsPressed");
  ApplyTriggerEffect(this, u"IsPressed");
  if (!FTracking && Value() != FPressValue) DoChange();
}

void TArcDial::ApplyStyle() {
  TStyledControl::ApplyStyle();
  FindStyleResource<TControl>(u"indicator", FIndicator);
  UpdateIndicator();
}

void TArcDial::FreeStyle() {
  FIndicator = nullptr;
  TStyledControl::FreeStyle();
}

void TArcDial::UpdateIndicator() {
  // RotationAngle turns clockwise on the screen; the dial's angles turn the other way.
  if (FIndicator && FIndicator->RotationAngle() != -Value()) FIndicator->SetRotationAngle(-Value());
  Repaint();
}

// ===========================================================================
// Registration
// ===========================================================================

void RegisterFmxStdCtrlsClasses() {
  // Later calls return at once, so code that builds on these classes can call this first, as
  // RegisterFmxSpinBoxClasses does. The flag has no lock and relies on the calls coming from one
  // thread.
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterFmxStylesClasses();
  // The names stand in the order of the enumeration's values, here and for the enumerations below.
  // Classes are published after the ancestor they name, an order to keep when adding one.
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
  // The trailing 23, 11 and Top are defaults. They have to equal what a new panel starts with,
  // because a stream may leave out a property that has its default.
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
  const TTypeInfo* Orientation = RegisterEnumTypeInfo(u"TOrientation", {u"Horizontal", u"Vertical"});
  Publish<TThumb, TStyledControl>();
  Publish<TCustomTrack, TStyledControl>()
      .Float(u"Min", &TCustomTrack::Min, &TCustomTrack::SetMin)
      .Stored(&TCustomTrack::ValuesStored)
      .Float(u"Max", &TCustomTrack::Max, &TCustomTrack::SetMax, 100)
      .Stored(&TCustomTrack::ValuesStored)
      .Float(u"Frequency", &TCustomTrack::Frequency, &TCustomTrack::SetFrequency)
      .Stored(&TCustomTrack::ValuesStored)
      .Float(u"ViewportSize", &TCustomTrack::ViewportSize, &TCustomTrack::SetViewportSize)
      .Stored(&TCustomTrack::ValuesStored)
      .Float(u"Value", &TCustomTrack::Value, &TCustomTrack::SetValue)
      .Stored(&TCustomTrack::ValuesStored)
      .Ordinal(u"Tracking", &TCustomTrack::Tracking, &TCustomTrack::SetTracking, true)
      .Stored(&TCustomTrack::ValuesStored)
      .Enum(u"Orientation", Orientation, &TCustomTrack::Orientation, &TCustomTrack::SetOrientation,
            TOrientation::Horizontal)
      .Float(u"ThumbSize", &TCustomTrack::ThumbSize, &TCustomTrack::SetThumbSize)
      .Float(u"MinThumbSize", &TCustomTrack::MinThumbSize, &TCustomTrack::SetMinThumbSize, 5)
      .Ordinal(u"IsPressed", &TCustomTrack::IsPressed, nullptr)
      .Stored(false)
      .Event(u"OnChange", &TCustomTrack::OnChange)
      .Event(u"OnTracking", &TCustomTrack::OnTracking);
  Publish<TTrackBar, TCustomTrack>();
  Publish<TScrollBar, TCustomTrack>().Float(u"SmallChange", &TScrollBar::SmallChange, &TScrollBar::SetSmallChange, 1);
  // Min and Max stand before Value, since SetValue clamps at once: a Value of 150 set before a Max
  // of 200 would be cut to the default Max of 100.
  Publish<TProgressBar, TStyledControl>()
      .Float(u"Min", &TProgressBar::Min, &TProgressBar::SetMin)
      .Float(u"Max", &TProgressBar::Max, &TProgressBar::SetMax, 100)
      .Float(u"Value", &TProgressBar::Value, &TProgressBar::SetValue)
      .Enum(u"Orientation", Orientation, &TProgressBar::Orientation, &TProgressBar::SetOrientation,
            TOrientation::Horizontal);
  // IsPressed has no setter and is not stored: it reflects the mouse only. It is published under
  // the name that the triggers in MouseDown and MouseUp use.
  Publish<TArcDial, TStyledControl>()
      .Float(u"Value", &TArcDial::Value, &TArcDial::SetValue)
      .Float(u"Frequency", &TArcDial::Frequency, &TArcDial::SetFrequency)
      .Ordinal(u"Tracking", &TArcDial::Tracking, &TArcDial::SetTracking, true)
      .Ordinal(u"IsPressed", &TArcDial::IsPressed, nullptr)
      .Stored(false)
      .Event(u"OnChange", &TArcDial::OnChange);
  // Registering makes a class available by its name. TTextControl, TCustomButton and TCustomTrack
  // are published above as ancestors but not registered here.
  RegisterClass<TArcDial>(u"TArcDial");
  RegisterClass<TThumb>(u"TThumb");
  RegisterClass<TTrackBar>(u"TTrackBar");
  RegisterClass<TScrollBar>(u"TScrollBar");
  RegisterClass<TProgressBar>(u"TProgressBar");
  RegisterClass<TButton>(u"TButton");
  RegisterClass<TSpeedButton>(u"TSpeedButton");
  RegisterClass<TCheckBox>(u"TCheckBox");
  RegisterClass<TLabel>(u"TLabel");
  RegisterClass<TPanel>(u"TPanel");
  RegisterClass<TCalloutPanel>(u"TCalloutPanel");
}
