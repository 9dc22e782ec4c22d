// TFrame_PopupTransitionSelectorItem: one row of the transition selector popup, 28 high: a
// button with the transition's name (or "None", with a rule below it), a check mark on the
// selected row and a preview area at the right that shows while the mouse is over a row
// made with preview. A click on the preview area reports a preview and nothing else; any
// other click marks the row and reports the selection to the popup.
//
// The row keeps its name in the button's tag string and its selected state (0 or 1) in the
// button's tag. Rows are named "TransitionSelectorItem_" and a process-wide number, so
// component names stay unique.
//
// Main thread only (the row-name counter is atomic).
#pragma once

#include "FMX.Forms.h"
#include "System.h"

class TFrame_PopupTransitionSelector;
class TkvPresentationsTransitionItem;
class TkvSpeedButton;
class TkvStyledLayout;
class TLayout;
class TText;

class TFrame_PopupTransitionSelectorItem : public TFrame {
 public:
  using TFrame::TFrame;
  // A row owned by Owner in Parent, below After (its tab order next) or, without, at its
  // own top margin with tab order 0; aligned top with TopMargin above it. Without
  // aTranItem the row is "None" (an empty UID).
  static TFrame_PopupTransitionSelectorItem* Create(TComponent* Owner, TFmxObject* Parent, TControl* After,
                                                    TFrame_PopupTransitionSelector* Frame,
                                                    const TkvPresentationsTransitionItem* aTranItem, bool Selected,
                                                    float TopMargin, bool aShowPreview);

  bool Selected() const;
  void SetSelected(bool Value);
  const String& UID() const noexcept { return FUID; }
  const String& NameText() const;
  bool ShowPreview() const noexcept { return FShowPreview; }
  // The style parts found (null before the style is applied or when the style lacks them).
  TText* CheckBox() const noexcept { return FCheckBox; }
  TText* TextName() const noexcept { return FTextName; }
  TControl* TextPreview() const noexcept { return FTextPreview; }

  void SpeedButton_NameApplyStyleLookup(TObject* Sender);
  void SpeedButton_NameClick(TObject* Sender);
  void SpeedButton_NameMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
  void SpeedButton_NameMouseEnter(TObject* Sender);
  void SpeedButton_NameMouseLeave(TObject* Sender);

  TLayout* Labout_Main = nullptr;
  TkvSpeedButton* SpeedButton_Name = nullptr;
  TkvStyledLayout* Splitter_Bottom = nullptr;

 protected:
  void Loaded() override;

 private:
  TFrame_PopupTransitionSelector* FFrame = nullptr;
  String FUID;
  bool FPreviewClick = false;
  bool FShowPreview = false;
  TText* FCheckBox = nullptr;
  TText* FTextName = nullptr;
  TControl* FTextPreview = nullptr;
};

// Registers the row's class and form, once.
void RegisterLMframePopupTransitionSelectorItemClasses();
