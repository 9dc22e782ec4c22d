/*
 * Binds the streamed controls of the list popups to fields and turns a track move, a button click
 * or a radio choice into a notice to the list or a close of the popup. Loaded has to run first,
 * because it fills the control pointers and hooks the handlers. Each pointer is tested before use,
 * so a form without one of the controls still loads. The values live in the controls themselves:
 * the getters read them back and the setters write them without a second copy.
 */
#include "LMframe.ResourceViewSizer.FMX.h"

#include "KVctrl.Button.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "KVctrl.RadioButton.FMX.h"
#include "KVctrl.TrackBar.FMX.h"
#include "LMframe.MediaViewSizer.FMX.h"
#include "LMframe.ScriptureViewSizer.FMX.h"
#include "LMframe.SongViewSizer.FMX.h"
#include "LMframe.ViewSizer.Track.FMX.h"
#include "LmrStreams_library.h"
#include "System.Classes.h"

void TFrame_ResourceViewSizer::Loaded() {
  TFrame_Popup::Loaded();
  auto Find = [this](const char16_t* Name) { return FindComponent(Name); };
  Layout_CollectionContext = dynamic_cast<TkvStyledLayout*>(Find(u"Layout_CollectionContext"));
  Layout_TrackBar = dynamic_cast<TkvStyledLayout*>(Find(u"Layout_TrackBar"));
  Layout_Buttons = dynamic_cast<TkvStyledLayout*>(Find(u"Layout_Buttons"));
  Divider_CollectionContext = dynamic_cast<TkvStyledLayout*>(Find(u"Divider_CollectionContext"));
  Divider_TrackBar = dynamic_cast<TkvStyledLayout*>(Find(u"Divider_TrackBar"));
  TrackBar = dynamic_cast<TkvTrackBar*>(Find(u"TrackBar"));
  RadioButton_All = dynamic_cast<TkvRadioButton*>(Find(u"RadioButton_All"));
  RadioButton_Inclusions = dynamic_cast<TkvRadioButton*>(Find(u"RadioButton_Inclusions"));
  RadioButton_Exclusions = dynamic_cast<TkvRadioButton*>(Find(u"RadioButton_Exclusions"));
  if (SizerBar) SizerBar->SetVisible(false);
  // The track starts at 1 through the no-change setter, so FOnChange does not fire while the popup
  // is still loading. FMouseDown goes in by reference and is kept by the mouse handlers, which is
  // why it is a field.
  if (TrackBar)
    SetUpViewSizerTrackBar(
        TrackBar, FMouseDown, [](TkvTrackBar* T) { T->SetValueNoChange(1); },
        [this](TObject* S) { TrackBarTracking(S); }, [this] { CloseUp(); });
  for (TkvRadioButton* R : {RadioButton_All, RadioButton_Inclusions, RadioButton_Exclusions})
    if (R) R->OnChange = [this](TObject*) { CloseUp(); };
}

float TFrame_ResourceViewSizer::GetValue() { return TrackBar ? TrackBar->Value() : 0; }

void TFrame_ResourceViewSizer::SetValue(float Value) {
  if (TrackBar) TrackBar->SetValue(Value);
}

bool TFrame_ResourceViewSizer::ShowCollectionCtx() const {
  return Layout_CollectionContext && Layout_CollectionContext->Visible();
}

void TFrame_ResourceViewSizer::SetShowCollectionCtx(bool Value) {
  // Leaving when nothing changes keeps the height right: hiding twice would otherwise take the
  // section's height off twice. With a 300 high frame and an 80 high section, hiding gives 220 and
  // showing gives 300 again.
  if (!Layout_CollectionContext || Layout_CollectionContext->Visible() == Value) return;
  Layout_CollectionContext->SetVisible(Value);
  const float Section = Layout_CollectionContext->Height();
  SetHeight(Value ? Height() + Section : Height() - Section);
}

TkvCollectionLoadContext TFrame_ResourceViewSizer::CollectionLoadCtx() const {
  if (RadioButton_Inclusions && RadioButton_Inclusions->IsChecked()) return clcInclusions;
  if (RadioButton_Exclusions && RadioButton_Exclusions->IsChecked()) return clcExclusions;
  // All is also the answer when no radio button is found or checked.
  return clcAll;
}

void TFrame_ResourceViewSizer::SetCollectionLoadCtx(TkvCollectionLoadContext Value) {
  TkvRadioButton* R = Value == clcInclusions   ? RadioButton_Inclusions
                      : Value == clcExclusions ? RadioButton_Exclusions
                                               : RadioButton_All;
  // Setting the value is no choice of the user's: the popup stays open.
  if (R) R->SetCheckedNoChange(true);
}

void TFrame_ResourceViewSizer::TrackBarTracking(TObject*) {
  if (FOnChange) FOnChange(this);
}

void TFrame_ResourceViewSizer::ButtonClick(TObject* Sender) {
  auto* B = dynamic_cast<TkvSpeedButton*>(Sender);
  // Closing comes before the track moves; the track's new value is the button's Tag, so the tags
  // in the form must be list values.
  CloseUp();
  if (B && TrackBar) TrackBar->SetValue(float(B->Tag()));
}

void RegisterLMframeResourceViewSizerClasses() {
  static bool Done = false;
  // Done is set before the calls below, so a nested call returns at once.
  if (Done) return;
  Done = true;
  RegisterKVframePopupClasses();
  RegisterKVButtonClasses();
  RegisterKVRadioButtonClasses();
  RegisterKVLayoutsClasses();
  RegisterKVTrackBarClasses();
  LmrRegisterStreams_library();
  RegisterClass<TFrame_ResourceViewSizer>(u"TFrame_ResourceViewSizer");
  RegisterClass<TFrame_SongViewSizer>(u"TFrame_SongViewSizer");
  RegisterClass<TFrame_ScriptureViewSizer>(u"TFrame_ScriptureViewSizer");
  RegisterClass<TFrame_MediaViewSizer>(u"TFrame_MediaViewSizer");
}
