// TFrame_ResourceViewSizer: the base of the library lists' view-size popups: a vertical track
// bar, a button area, and the choice of what of a collection the list loads ("All Collection
// Items", "Inclusions", "Exclusions"), which closes the popup when it changes. Every change of
// the track is reported through FOnChange while the popup is open.
//
// Main thread only.
#pragma once

#include "KV.LibraryConsts.h"
#include "KVframe.Popup.FMX.h"

class TkvRadioButton;
class TkvStyledLayout;
class TkvTrackBar;

class TFrame_ResourceViewSizer : public TFrame_Popup {
 public:
  using TFrame_Popup::TFrame_Popup;

  TkvStyledLayout* Layout_CollectionContext = nullptr;
  TkvStyledLayout* Layout_TrackBar = nullptr;
  TkvStyledLayout* Layout_Buttons = nullptr;
  TkvStyledLayout* Divider_CollectionContext = nullptr;
  TkvStyledLayout* Divider_TrackBar = nullptr;
  TkvTrackBar* TrackBar = nullptr;
  TkvRadioButton* RadioButton_All = nullptr;
  TkvRadioButton* RadioButton_Inclusions = nullptr;
  TkvRadioButton* RadioButton_Exclusions = nullptr;
  TNotifyEvent FOnChange;

  // The list value the popup shows; the base reads and sets the track bar's value.
  virtual float GetValue();
  virtual void SetValue(float Value);

  // Hiding the collection section also takes its height off the frame.
  bool ShowCollectionCtx() const;
  void SetShowCollectionCtx(bool Value);
  TkvCollectionLoadContext CollectionLoadCtx() const;
  void SetCollectionLoadCtx(TkvCollectionLoadContext Value);

  virtual void TrackBarTracking(TObject* Sender);
  // A click on a button of the button area: closes, then moves the track to its tag.
  virtual void ButtonClick(TObject* Sender);
  void CloseUp() { SetPopupResult(1); }

 protected:
  void Loaded() override;

 private:
  bool FMouseDown = false;
};

// Registers the library sizers (resource, song, scripture, media) and their streams, once.
void RegisterLMframeResourceViewSizerClasses();
