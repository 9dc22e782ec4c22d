// Standard styled controls: TTextControl (a styled control with a text shown by its
// style's "text" object), TLabel, TPanel and TCalloutPanel, the buttons (TCustomButton,
// TButton, TSpeedButton), TCheckBox, the track base with its thumb (TCustomTrack, TThumb,
// TTrackBar), TScrollBar and TProgressBar.
//
// Text settings: TextSettings are the control's own; DefaultTextSettings are the style's
// (copied from the "text" object when the style is applied, the defaults before);
// ResultingTextSettings, what the text object shows, take each of the StyledSettings
// (Family, Size, Style, FontColor; Other: alignments, WordWrap, Trimming) from the style
// and the rest from TextSettings. StyledSettings start as Family, Size, Style and
// FontColor. A style without a "text" object shows no text; Text and the settings are kept
// and reach the next style that has one.
//
// TLabel with AutoSize takes the size its text needs in the resulting font, measured by a
// text layout, plus the text object's margins and the padding of the style around it;
// with WordWrap on the width stays and only the height follows the text.
//
// TCalloutPanel passes CalloutWidth, CalloutLength, CalloutPosition and CalloutOffset to
// its style's TCalloutRectangle (the one named "background", else the style's root when it
// is one).
//
// Actions: a text control linked to an action (SetAction) follows the action's Caption,
// Enabled and Visible (and Checked, for the controls with IIsChecked): ActionChange
// copies them at once (with CheckDefaults only into a text that is empty and flags that
// are on), and the link passes every later change on. A click runs OnClick when set, else
// executes the action.
//
// Buttons: a left press inside makes the button pressed (IsPressed, the "IsPressed"
// trigger) until the release, or until the mouse leaves the button while it holds the
// press (and again when it comes back); the release inside is the click (Click: OnClick
// or the action, then ModalResult, when not mrNone, goes to the button's form and ends
// its modal run). With RepeatClick a held press clicks after 500 ms and then every 100 ms
// while the button holds the capture (on the timer service's clock). TControl's own
// pressed state sends the "Pressed" trigger. The press handling lives in the button's
// MouseDown, MouseMove and MouseUp; a derived button that handles presses its own way
// calls TTextControl's versions in their place.
//
// StaysPressed (speed buttons): a click toggles IsPressed, which then stays; with a
// GroupName (trimmed, not empty) a button becoming pressed sends TSpeedButtonGroupMessage
// with the name, and every other button of that name in the same root stops being
// pressed; a pressed member of a group is not unpressed by its own click.
//
// TButton: Default and Cancel make Enter and Escape dialog keys that click the button (in
// AfterDialogKey, so a focused control that uses the key keeps it); Enter or Space on the
// focused button clicks it in KeyDown, except Enter on a Default button, which is left to
// the dialog key so that it clicks once.
//
// TCheckBox: a click toggles IsChecked; a change fires OnChange, sends the "IsChecked"
// trigger and passes the state to a linked action's Checked. SetIsCheckedSilently changes
// the state without the event, the trigger or the action.
//
// Tracks (TCustomTrack: TTrackBar and, with its step buttons, TScrollBar): Min, Max, Value,
// ViewportSize and Frequency follow the value range's rules (FMX.ActnList.h). The parts
// are the style's "track", "thumb" (a TThumb) and "highlight", placed by the track along
// its Orientation (a scroll bar also has "minbutton" and "maxbutton" at the ends, as
// square as the bar is thick): the thumb is ViewportSize / (Max − Min) of the track long
// with a viewport, never below MinThumbSize, else ThumbSize (the bar's thickness when 0),
// and starts at RelativeValue × (track length − thumb length); the highlight runs from
// the track's start to the thumb's centre. Dragging the thumb moves Value (DoTracking,
// OnTracking on each move; DoChanged, OnChange on each change with Tracking, else once at
// the release); a press on the track beside the thumb moves Value there (a track bar) or
// by a page of ViewportSize (a scroll bar); the step buttons move it by SmallChange. Keys:
// Left/Up and Right/Down step by Frequency (1 without one), Page Up/Page Down by a page,
// Home and End to the ends. Linked to a value-range action the track's range is the
// action's and none of its values are stored.
//
// TProgressBar sizes its style's "hindicator" (horizontal) or "vindicator" (vertical) to
// (Value − Min) / (Max − Min) of the indicator's parent less the parent's padding, and
// hides the other one.
//
// TArcDial (its own section at the end): Value is an angle in degrees, −180 … 180, 0
// pointing right and positive angles turning anticlockwise (90 points up); see there.
//
// Everything here runs on the main thread.
#pragma once

#include <functional>
#include "System.Actions.h"

#include <memory>

#include "FMX.ActnList.h"
#include "FMX.Controls.h"
#include "FMX.Graphics.h"
#include "FMX.Objects.h"

inline constexpr TStyledSettings DefaultStyledSettings{TStyledSetting::Family, TStyledSetting::Size,
                                                       TStyledSetting::Style, TStyledSetting::FontColor};

class TTextControl;

// A control that can be checked (check boxes, radio items, speed buttons of a group).
class IIsChecked : public virtual IInterface {
 public:
  virtual bool GetIsChecked() const = 0;
  virtual void SetIsChecked(bool Value) = 0;
  virtual bool IsCheckedStored() const { return true; }
};

// A control of a named group, of which one member is chosen at a time.
class IGroupName : public virtual IInterface {
 public:
  virtual String GetGroupName() const = 0;
  virtual void SetGroupName(const String& Value) = 0;
  virtual bool GroupNameStored() const { return true; }
};

// Sent by a speed button of a group that became pressed; the value is the group name.
class TSpeedButtonGroupMessage : public TMessage<String> {
 public:
  using TMessage<String>::TMessage;
};

// The link of a text control to its action: passes the action's changes to the control.
class TTextControlActionLink : public TContainedActionLink {
 public:
  explicit TTextControlActionLink(TObject* AClient);

 protected:
  void AssignClient(TObject* AClient) override;
  bool IsCheckedLinked() override;
  void SetCaption(const String& Value) override;
  void SetChecked(bool Value) override;
  void SetEnabled(bool Value) override;
  void SetVisible(bool Value) override;

 private:
  TTextControl* FClient = nullptr;
};

class TTextControl : public TStyledControl, public ITextSettings, public ICaption {
 public:
  explicit TTextControl(TComponent* AOwner);
  ~TTextControl() override;

  // The action the control follows (nullptr without one); the link is dropped when the
  // action is freed.
  TBasicAction* Action() const { return FActionLink ? FActionLink->Action() : nullptr; }
  void SetAction(TBasicAction* Value);
  TTextControlActionLink* ActionLink() const { return FActionLink.get(); }
  // Runs OnClick when set, else the action.
  void Click() override;

  const String& Text() const { return FText; }
  void SetText(const String& Value) override;
  String GetText() const override { return FText; }
  TTextSettings* TextSettings() const { return FTextSettings.get(); }
  TTextSettings* DefaultTextSettings() const { return FDefaultTextSettings.get(); }
  TTextSettings* ResultingTextSettings() const { return FResultingTextSettings.get(); }
  const TStyledSettings& StyledSettings() const { return FStyledSettings; }
  TFont* Font() const { return FTextSettings->Font(); }
  TAlphaColor FontColor() const { return FTextSettings->FontColor(); }
  void SetFontColor(TAlphaColor Value) { FTextSettings->SetFontColor(Value); }
  // The style's text object (nullptr without one).
  TControl* TextObject() const { return FTextObject; }

  // ITextSettings.
  TTextSettings* GetDefaultTextSettings() const override { return FDefaultTextSettings.get(); }
  TTextSettings* GetTextSettings() const override { return FTextSettings.get(); }
  void SetTextSettings(TTextSettings* Value) override { FTextSettings->Assign(Value); }
  TTextSettings* GetResultingTextSettings() const override { return FResultingTextSettings.get(); }
  TStyledSettings GetStyledSettings() const override { return FStyledSettings; }
  void SetStyledSettings(const TStyledSettings& Value) override;

 protected:
  void ApplyStyle() override;
  void FreeStyle() override;
  // Recomputes ResultingTextSettings and passes them and the text to the text object.
  virtual void UpdateTextObject();
  // Copies the action's properties (see the top of this file).
  virtual void ActionChange(TBasicAction* Sender, bool CheckDefaults);
  virtual void DoTextChanged() {}
  // The text settings or the text changed the look (after UpdateTextObject).
  virtual void DoTextSettingsChanged() {}

 private:
  friend class TTextControlActionLink;
  void TextSettingsChanged(TObject* Sender);

  std::unique_ptr<TTextControlActionLink> FActionLink;
  String FText;
  std::unique_ptr<TTextSettings> FTextSettings;
  std::unique_ptr<TTextSettings> FDefaultTextSettings;
  std::unique_ptr<TTextSettings> FResultingTextSettings;
  TStyledSettings FStyledSettings = DefaultStyledSettings;
  TControl* FTextObject = nullptr;  // in the clone
};

class TLabel : public TTextControl {
 public:
  explicit TLabel(TComponent* AOwner);

  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  bool WordWrap() const { return TextSettings()->WordWrap(); }
  void SetWordWrap(bool Value) { TextSettings()->SetWordWrap(Value); }
  TSizeF GetDefaultSize() const override { return TSizeF(120, 17); }

 protected:
  void ApplyStyle() override;
  void DoTextChanged() override { AdjustSize(); }
  void DoTextSettingsChanged() override { AdjustSize(); }
  void Resize() override;
  void Loaded() override;
  // With AutoSize: the size the text needs (see the top of this file).
  virtual void AdjustSize();

 private:
  bool FAutoSize = false;
  bool FAdjusting = false;
};

class TPanel : public TStyledControl {
 public:
  explicit TPanel(TComponent* AOwner);
  TSizeF GetDefaultSize() const override { return TSizeF(120, 100); }
};

class TCalloutPanel : public TPanel {
 public:
  explicit TCalloutPanel(TComponent* AOwner) : TPanel(AOwner) {}

  float CalloutWidth() const { return FCalloutWidth; }
  void SetCalloutWidth(float Value);
  float CalloutLength() const { return FCalloutLength; }
  void SetCalloutLength(float Value);
  TCalloutPosition CalloutPosition() const { return FCalloutPosition; }
  void SetCalloutPosition(TCalloutPosition Value);
  float CalloutOffset() const { return FCalloutOffset; }
  void SetCalloutOffset(float Value);
  // The style's callout rectangle (nullptr without one).
  TCalloutRectangle* CalloutRectangle() const { return FCalloutRectangle; }

 protected:
  void ApplyStyle() override;
  void FreeStyle() override;

 private:
  void UpdateCallout();

  float FCalloutWidth = 23;
  float FCalloutLength = 11;
  TCalloutPosition FCalloutPosition = TCalloutPosition::Top;
  float FCalloutOffset = 0;
  TCalloutRectangle* FCalloutRectangle = nullptr;  // in the clone
};

// ---------------------------------------------------------------------------
// Buttons
// ---------------------------------------------------------------------------

class TCustomButton : public TTextControl {
 public:
  explicit TCustomButton(TComponent* AOwner);
  ~TCustomButton() override;

  // OnClick or the action, then ModalResult to the form.
  void Click() override;
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult Value) { FModalResult = Value; }
  bool RepeatClick() const { return FRepeatClick; }
  virtual void SetRepeatClick(bool Value);
  bool IsPressed() const { return FIsPressed; }
  void SetIsPressed(bool Value);
  bool StaysPressed() const { return FStaysPressed; }
  void SetStaysPressed(bool Value);
  const String& GroupName() const { return FGroupName; }
  void SetGroupName(const String& Value);
  TSizeF GetDefaultSize() const override { return TSizeF(80, 22); }

  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseMove(TShiftState Shift, float X, float Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;

 protected:
  void ActionChange(TBasicAction* Sender, bool CheckDefaults) override;
  void ApplyStyle() override;
  // The images of the button changed (the class library's hook for glyphs; nothing here).
  virtual void ImagesChanged() {}
  // IsPressed changed (after the trigger).
  virtual void DoPressedChanged() {}

 private:
  void SetPressedState(bool Value);
  void GroupMessage(TObject* Sender, TMessageBase* M);
  void RepeatTimer(TObject* Sender);

  TModalResult FModalResult = mrNone;
  bool FRepeatClick = false;
  bool FIsPressed = false;
  bool FStaysPressed = false;
  bool FPressing = false;    // a left press is held
  bool FWasPressed = false;  // IsPressed when the press began (StaysPressed)
  String FGroupName;
  int32_t FGroupId = 0;
  std::unique_ptr<TTimer> FRepeatTimer;
};

class TButton : public TCustomButton {
 public:
  explicit TButton(TComponent* AOwner);
  bool Default() const { return FDefault; }
  void SetDefault(bool Value) { FDefault = Value; }
  bool Cancel() const { return FCancel; }
  void SetCancel(bool Value) { FCancel = Value; }

  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;
  void AfterDialogKey(uint16_t& Key, TShiftState Shift) override;

 private:
  bool FDefault = false;
  bool FCancel = false;
};

class TSpeedButton : public TCustomButton, public IGroupName, public IIsChecked {
 public:
  explicit TSpeedButton(TComponent* AOwner);
  TSizeF GetDefaultSize() const override { return TSizeF(23, 22); }

  String GetGroupName() const override { return GroupName(); }
  void SetGroupName(const String& Value) override { TCustomButton::SetGroupName(Value); }
  bool GetIsChecked() const override { return IsPressed(); }
  void SetIsChecked(bool Value) override { SetIsPressed(Value); }
};

// ---------------------------------------------------------------------------
// TCheckBox
// ---------------------------------------------------------------------------

class TCheckBox : public TTextControl, public IIsChecked {
 public:
  explicit TCheckBox(TComponent* AOwner);
  TSizeF GetDefaultSize() const override { return TSizeF(120, 19); }

  bool IsChecked() const { return FIsChecked; }
  void SetIsChecked(bool Value) override;
  bool GetIsChecked() const override { return FIsChecked; }
  // Not stored while an action's Checked supplies it.
  bool IsCheckedStored() const override;
  void Click() override;
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;

  TNotifyEvent OnChange;

 protected:
  // Changes the state with no event, trigger or action (for code that mirrors a setting).
  void SetIsCheckedSilently(bool Value);
  void ActionChange(TBasicAction* Sender, bool CheckDefaults) override;
  void ApplyStyle() override;
  virtual void DoChange();

 private:
  bool FIsChecked = false;
};

// ---------------------------------------------------------------------------
// Tracks, scroll bar, progress bar
// ---------------------------------------------------------------------------

enum class TOrientation : uint8_t { Horizontal, Vertical };

// The thumb of a track (placed by the track; the track takes its mouse).
class TThumb : public TStyledControl {
 public:
  explicit TThumb(TComponent* AOwner);
};

class TCustomTrack : public TStyledControl, public IValueRange {
 public:
  explicit TCustomTrack(TComponent* AOwner);
  ~TCustomTrack() override;

  TCustomValueRange* GetValueRange() override { return FValueRange.get(); }
  void SetValueRange(TCustomValueRange* AValue) override { FValueRange->Assign(AValue); }

  float Min() const;
  void SetMin(float Value);
  float Max() const;
  void SetMax(float Value);
  float Value() const;
  void SetValue(float Value);
  float Frequency() const;
  void SetFrequency(float Value);
  float ViewportSize() const;
  void SetViewportSize(float Value);
  bool Tracking() const;
  void SetTracking(bool Value);
  TOrientation Orientation() const { return FOrientation; }
  virtual void SetOrientation(TOrientation Value);
  // The thumb's length without a viewport (0: as long as the bar is thick).
  float ThumbSize() const { return FThumbSize; }
  void SetThumbSize(float Value);
  float MinThumbSize() const { return FMinThumbSize; }
  void SetMinThumbSize(float Value);
  TCustomValueRange* ValueRange() const { return FValueRange.get(); }

  // The value-range action the range follows (nullptr without one).
  TBasicAction* Action() const;
  void SetAction(TBasicAction* Value);
  bool IsValueRangeLinked() const;
  bool ValuesStored() const { return !IsValueRangeLinked(); }

  // The track part's rectangle and the thumb's for a value (local coordinates).
  virtual TRectF GetTrackRect() const;
  virtual TRectF GetThumbRect(float AValue) const;
  TRectF GetThumbRect() const { return GetThumbRect(Value()); }
  // The thumb's length along the track.
  virtual float GetThumbSize() const;
  // The value at a point of the track (local coordinates), the thumb's centre there.
  float ValueAtPoint(const TPointF& P) const;

  // The style's parts (nullptr without them).
  TThumb* Thumb() const { return FThumb; }
  TControl* TrackPart() const { return FTrack; }
  TControl* Highlight() const { return FHighlight; }

  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseMove(TShiftState Shift, float X, float Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;
  // Whether the thumb is being dragged.
  bool IsTracking() const { return FDragging; }
  bool IsPressed() const { return FDragging; }

  TNotifyEvent OnChange;
  TNotifyEvent OnTracking;

 protected:
  virtual void DoChanged();
  virtual void DoTracking();
  // A press on the track beside the thumb, Before it or after it.
  virtual void TrackPressed(const TPointF& P, bool Before);
  // A page for Page Up and Page Down.
  virtual float PageSize() const;
  // The part of the length at the ends that is not track (a scroll bar's buttons).
  virtual float EndsSize() const { return 0; }
  void ApplyStyle() override;
  void FreeStyle() override;
  void DoRealign() override;
  void Resize() override;
  // Places the parts from the values.
  virtual void UpdateParts();
  float Length() const { return FOrientation == TOrientation::Horizontal ? Width() : Height(); }
  float Thickness() const { return FOrientation == TOrientation::Horizontal ? Height() : Width(); }
  // A rectangle from its extent along and across the track.
  TRectF AxisRect(float Along0, float Along1, float Across0, float Across1) const;

 private:
  void RangeChanged();

  std::unique_ptr<TCustomValueRange> FValueRange;
  std::unique_ptr<TValueRangeActionLink> FActionLink;
  TOrientation FOrientation = TOrientation::Horizontal;
  float FThumbSize = 0;
  float FMinThumbSize = 5;
  TThumb* FThumb = nullptr;        // in the clone
  TControl* FTrack = nullptr;      // in the clone
  TControl* FHighlight = nullptr;  // in the clone
  bool FDragging = false;
  float FDragOffset = 0;  // from the thumb's start to the press, along the track
  float FPressValue = 0;
};

class TTrackBar : public TCustomTrack {
 public:
  explicit TTrackBar(TComponent* AOwner);
  TSizeF GetDefaultSize() const override { return TSizeF(100, 20); }
};

class TScrollBar : public TCustomTrack {
 public:
  explicit TScrollBar(TComponent* AOwner);
  TSizeF GetDefaultSize() const override { return TSizeF(150, 18); }

  float SmallChange() const { return FSmallChange; }
  void SetSmallChange(float Value) { FSmallChange = Value; }
  TControl* MinButton() const { return FMinButton; }
  TControl* MaxButton() const { return FMaxButton; }

  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;

 protected:
  void TrackPressed(const TPointF& P, bool Before) override;
  float PageSize() const override;
  float EndsSize() const override;
  void ApplyStyle() override;
  void FreeStyle() override;
  void UpdateParts() override;

 private:
  float FSmallChange = 1;
  TControl* FMinButton = nullptr;  // in the clone
  TControl* FMaxButton = nullptr;  // in the clone
};

class TProgressBar : public TStyledControl {
 public:
  explicit TProgressBar(TComponent* AOwner);
  TSizeF GetDefaultSize() const override { return TSizeF(100, 20); }

  float Min() const { return FMin; }
  void SetMin(float Value);
  float Max() const { return FMax; }
  void SetMax(float Value);
  float Value() const { return FValue; }
  void SetValue(float Value);
  TOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TOrientation Value);
  TControl* Indicator() const;

 protected:
  void ApplyStyle() override;
  void FreeStyle() override;
  void Resize() override;
  virtual void UpdateIndicator();

 private:
  float FMin = 0;
  float FMax = 100;
  float FValue = 0;
  TOrientation FOrientation = TOrientation::Horizontal;
  TControl* FHIndicator = nullptr;  // in the clone
  TControl* FVIndicator = nullptr;  // in the clone
};

// ---------------------------------------------------------------------------
// TArcDial
// ---------------------------------------------------------------------------

// A dial set by turning: Value is the angle (degrees, −180 … 180, 0 to the right, 90 up)
// of its style's "indicator", which is turned about its rotation centre to show it (the
// style draws the indicator pointing right). The angle lives in ValueRange (Min −180, Max
// 180); the range's after-change event (OnChanged) is the dial's change notification:
// while the dial is not pressed, or with Tracking, it fires OnChange once per change.
// Code that must set Value without a change event detaches that event around the write
// (SetValue turns the indicator either way).
//
// Press handling: a left press makes the dial pressed and captures the mouse; from the
// press until the release Value follows the angle from the control's centre to the mouse
// (snapped to a multiple of Frequency when Frequency is above 0). Without Tracking,
// OnChange fires once at the release when Value differs from the value at the press.
class TArcDial : public TStyledControl {
 public:
  explicit TArcDial(TComponent* AOwner);
  ~TArcDial() override;
  TSizeF GetDefaultSize() const override { return TSizeF(50, 50); }

  float Value() const { return float(FValueRange->Value()); }
  void SetValue(float AValue);
  float Frequency() const { return FFrequency; }
  void SetFrequency(float AValue);
  bool Tracking() const { return FTracking; }
  void SetTracking(bool AValue) { FTracking = AValue; }
  TCustomValueRange* ValueRange() const { return FValueRange.get(); }
  // The angle (−180 … 180) from the centre to a local point, before snapping.
  float AngleAtPoint(float X, float Y) const;
  // AValue snapped to Frequency and brought into −180 … 180.
  float SnapValue(float AValue) const;
  bool IsPressed() const { return FPressing; }
  // The style's indicator (nullptr without one).
  TControl* Indicator() const { return FIndicator; }

  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseMove(TShiftState Shift, float X, float Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;

  TNotifyEvent OnChange;

 protected:
  void ApplyStyle() override;
  void FreeStyle() override;
  // The range's after-change event: OnChange unless a press without Tracking holds it.
  virtual void AfterChangedProc(TObject* Sender);
  virtual void DoChange();
  // Turns the indicator to Value.
  virtual void UpdateIndicator();

 private:
  std::unique_ptr<TValueRange> FValueRange;
  float FFrequency = 0;
  bool FTracking = true;
  bool FPressing = false;
  float FPressValue = 0;
  TControl* FIndicator = nullptr;  // in the clone
};

// Registers and publishes the controls of this module ("Text", "TextSettings",
// "StyledSettings"; "AutoSize", "WordWrap"; "CalloutWidth", "CalloutLength",
// "CalloutPosition", "CalloutOffset"), once.
void RegisterFmxStdCtrlsClasses();
