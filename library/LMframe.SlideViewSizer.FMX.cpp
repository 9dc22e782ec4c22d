/*
 * Maps a thumbnail size onto a vertical track whose scale follows the button layout, and back. The
 * track runs downwards from the largest size at 0 to the smallest at 100, so track value and
 * Position are mirrored: 30 on the track is Position 70. Until SetInitialState sets FReady, the
 * position is only stored, because the button centres and the track's range are not settled yet.
 * After that the track bar holds the value, and moves, button clicks and resizes all work on it.
 */
#include "LMframe.SlideViewSizer.FMX.h"

#include <algorithm>

#include "KVctrl.Button.FMX.h"
#include "KVctrl.CheckBox.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "KVctrl.TrackBar.FMX.h"
#include "LMframe.ViewSizer.Track.FMX.h"
#include "LmrStreams_library.h"
#include "System.Classes.h"

void TFrame_SlideViewSizer::Loaded() {
  TFrame_Popup::Loaded();
  auto Find = [this](const char16_t* Name) { return FindComponent(Name); };
  Panel_CheckBox = dynamic_cast<TkvStyledLayout*>(Find(u"Panel_CheckBox"));
  Divider_CheckBox = dynamic_cast<TkvStyledLayout*>(Find(u"Divider_CheckBox"));
  Panel_Buttons = dynamic_cast<TkvStyledLayout*>(Find(u"Panel_Buttons"));
  Divider_Buttons = dynamic_cast<TkvStyledLayout*>(Find(u"Divider_Buttons"));
  Panel_Icons = dynamic_cast<TkvStyledLayout*>(Find(u"Panel_Icons"));
  SpeedButton_SmallIcons = dynamic_cast<TkvSpeedButton*>(Find(u"SpeedButton_SmallIcons"));
  SpeedButton_LargeIcons = dynamic_cast<TkvSpeedButton*>(Find(u"SpeedButton_LargeIcons"));
  SpeedButton_MediumIcons = dynamic_cast<TkvSpeedButton*>(Find(u"SpeedButton_MediumIcons"));
  Panel_ExtraItem = dynamic_cast<TkvStyledLayout*>(Find(u"Panel_ExtraItem"));
  SpeedButton_ExtraItem = dynamic_cast<TkvSpeedButton*>(Find(u"SpeedButton_ExtraItem"));
  Panel_TrackBar = dynamic_cast<TkvStyledLayout*>(Find(u"Panel_TrackBar"));
  Divider_TrackBar = dynamic_cast<TkvStyledLayout*>(Find(u"Divider_TrackBar"));
  TrackBar = dynamic_cast<TkvTrackBar*>(Find(u"TrackBar"));
  CheckButton1 = dynamic_cast<TkvCheckBox*>(Find(u"CheckButton1"));
  CheckButton = dynamic_cast<TkvSpeedButton*>(Find(u"CheckButton"));
  if (SizerBar) SizerBar->SetVisible(false);
  if (TrackBar)
    SetUpViewSizerTrackBar(
        TrackBar, FMouseDown, [](TkvTrackBar* T) { T->SetMax(100); }, [this](TObject* S) { TrackBarTracking(S); },
        [this] { CloseUp(); });
  for (TkvSpeedButton* B :
       {SpeedButton_LargeIcons, SpeedButton_MediumIcons, SpeedButton_SmallIcons, SpeedButton_ExtraItem})
    if (B) B->OnClick = [this](TObject* S) { ButtonClick(S); };
  if (CheckButton) CheckButton->OnClick = [this](TObject* S) { CheckButtonClick(S); };
  if (CheckButton1) CheckButton1->OnChange = [this](TObject* S) { CheckButtonClick(S); };
  // Laying out the popup moves the buttons' centres, so the track's range is worked out again
  // after each resize.
  if (Popup_Main) Popup_Main->OnResized = [this](TObject* S) { Popup_MainResized(S); };
}

String TFrame_SlideViewSizer::ExtraItem() const {
  return SpeedButton_ExtraItem ? SpeedButton_ExtraItem->Text() : String();
}

void TFrame_SlideViewSizer::SetExtraItem(const String& Value) {
  if (SpeedButton_ExtraItem) SpeedButton_ExtraItem->SetText(Value);
  // Showing or hiding this panel also changes the bottom reference in Fraction, and with it the
  // range that Popup_MainResized computes.
  if (Panel_ExtraItem) Panel_ExtraItem->SetVisible(!Value.empty());
}

String TFrame_SlideViewSizer::CheckBoxText() const { return CheckButton ? CheckButton->Text() : String(); }
void TFrame_SlideViewSizer::SetCheckBoxText(const String& Value) {
  if (CheckButton) CheckButton->SetText(Value);
}
bool TFrame_SlideViewSizer::CheckBoxSelected() const { return CheckButton && CheckButton->IsSelected(); }
void TFrame_SlideViewSizer::SetCheckBoxSelected(bool Value) {
  if (CheckButton) CheckButton->SetIsSelected(Value);
}
bool TFrame_SlideViewSizer::ShowCheckOption() const { return Panel_CheckBox && Panel_CheckBox->Visible(); }
void TFrame_SlideViewSizer::SetShowCheckOption(bool Value) {
  if (Panel_CheckBox) Panel_CheckBox->SetVisible(Value);
}

// The bottom reference is the extra item while its panel shows and "Small Icons" otherwise, so the
// same button can give different fractions in the two layouts.
double TFrame_SlideViewSizer::Fraction(TControl* Button) const {
  TControl* Bottom = Panel_ExtraItem && Panel_ExtraItem->Visible() ? static_cast<TControl*>(SpeedButton_ExtraItem)
                                                                   : static_cast<TControl*>(SpeedButton_SmallIcons);
  return ViewSizerFraction(SpeedButton_LargeIcons, Bottom, Button);
}

int32_t TFrame_SlideViewSizer::TrackPositionOf(TkvSpeedButton* Button) const {
  // A positive tag fixes the position; a tag of 0 or below means that the button's place decides.
  if (Button->Tag() > 0) return static_cast<int32_t>(Button->Tag());
  const double Max = TrackBar->Max();
  // The cap keeps a button that lies below the bottom reference inside the track's range.
  return ViewSizerRound(std::min(Fraction(Button) * Max, Max));
}

void TFrame_SlideViewSizer::Popup_MainResized(TObject*) {
  if (!FReady || !TrackBar) return;
  const double F = Fraction(SpeedButton_SmallIcons);
  // The range is stretched so that "Small Icons" lands on 100. If its centre lies at 0.8 of the
  // way to the extra item, Max becomes 125: small is 0.8 * 125 = 100 and the extra item is 125.
  // Without the extra item the fraction is 1 and Max is 100. A fraction of 0 (equal centres)
  // leaves the range alone and avoids the division.
  if (F > 0) TrackBar->SetMax(float(100.0 / F));
}

void TFrame_SlideViewSizer::SetInitialState() {
  // FReady must come first, since the next two calls do nothing to the track without it. The range
  // comes before the position, because the extra view is placed at Max.
  FReady = true;
  Popup_MainResized(nullptr);
  SetPosition(FPosition);
  TFrame_Popup::SetInitialState();
}

int32_t TFrame_SlideViewSizer::Position() const {
  if (!FReady || !TrackBar) return FPosition;
  const float V = TrackBar->Value();
  // Values above 100 exist only in the stretch that belongs to the extra item, so its tag is the
  // answer there.
  if (V > 100) return static_cast<int32_t>(SpeedButton_ExtraItem->Tag());
  return ViewSizerRound(100.0 - V);
}

void TFrame_SlideViewSizer::SetPosition(int32_t Value) {
  if (!FReady || !TrackBar) {
    FPosition = Value;
    return;
  }
  // A negative value asks for the extra view; when that is hidden, the smallest size stands in for
  // it.
  if (Value < 0)
    TrackBar->SetValue(Panel_ExtraItem && Panel_ExtraItem->Visible() ? TrackBar->Max()
                                                                     : float(TrackPositionOf(SpeedButton_SmallIcons)));
  else
    TrackBar->SetValue(float(100 - Value));
}

void TFrame_SlideViewSizer::TrackBarTracking(TObject*) {
  if (Panel_ExtraItem && Panel_ExtraItem->Visible()) {
    const int32_t S = TrackPositionOf(SpeedButton_SmallIcons);
    const int32_t E = TrackPositionOf(SpeedButton_ExtraItem);
    // M is the midpoint between the smallest size and the extra view. With S = 100 and E = 125 it
    // is 100 + 12 = 112, so 110 snaps back to 100 and 115 goes on to 125.
    const int32_t M = S + (E - S) / 2;
    const float V = TrackBar->Value();
    float Snapped = V;
    if (V >= S && V <= M)
      Snapped = float(S);
    else if (V > M && V <= E)
      Snapped = float(E);
    // E is rounded and can lie just above a fractional Max. Without this cap the bar could never
    // reach the snapped value, and the comparison below would keep finding a difference.
    Snapped = std::min(Snapped, TrackBar->Max());
    if (Snapped != V) {
      // Setting the value tracks again; that run reports.
      TrackBar->SetValue(Snapped);
      return;
    }
  }
  if (FOnChange) FOnChange(this);
}

void TFrame_SlideViewSizer::ButtonClick(TObject* Sender) {
  auto* B = dynamic_cast<TkvSpeedButton*>(Sender);
  // The popup is closed before the track gets the button's position, as in the other size popups.
  CloseUp();
  if (B && TrackBar) TrackBar->SetValue(float(TrackPositionOf(B)));
}

void TFrame_SlideViewSizer::CheckButtonClick(TObject*) {
  // The check item is a speed button, so its selected state is flipped here by hand, before
  // FOnChange lets the listener read it.
  if (CheckButton) CheckButton->SetIsSelected(!CheckButton->IsSelected());
  if (FOnChange) FOnChange(this);
  CloseUp();
}

void TFrame_SlideViewSizer::CloseUp() { SetPopupResult(1); }

void RegisterLMframeSlideViewSizerClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterKVframePopupClasses();
  RegisterKVButtonClasses();
  RegisterKVCheckBoxClasses();
  RegisterKVLayoutsClasses();
  RegisterKVTrackBarClasses();
  LmrRegisterStreams_library();
  RegisterClass<TFrame_SlideViewSizer>(u"TFrame_SlideViewSizer");
}
