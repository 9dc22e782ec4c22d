// TFrame_PopupTransitionSelector: a modal popup listing "None" and every installed shader
// transition in the registry's order, marking the current one and reporting the one the
// user clicks (OnSelect, then the popup closes with result 1; "None" reports an empty UID).
// OnPreview reports a click on a row's preview area, and an empty UID when the popup is
// freed without having closed by a row click. The rows are built when the popup is made,
// while ShowPreview is still false, so they never show the preview area.
//
// Main thread only.
#pragma once

#include <functional>
#include <vector>

#include "KVframe.Popup.FMX.h"
#include "System.h"

class TFrame_PopupTransitionSelectorItem;
class TkvPresentationsTransition;
class TkvScrollBox;

using TkvPTSOnSelect = std::function<void(TObject* Sender, const String& UID)>;

class TFrame_PopupTransitionSelector : public TFrame_Popup {
 public:
  using TFrame_Popup::TFrame_Popup;
  // A popup over the process's transition registry.
  static TFrame_PopupTransitionSelector* Create(TComponent* AOwner);
  // A popup over Transitions; none: no transition is installed.
  static TFrame_PopupTransitionSelector* Create(TComponent* AOwner, TkvPresentationsTransition* Transitions);
  ~TFrame_PopupTransitionSelector() override;

  const String& SelectedTransition() const noexcept { return FSelectedTransition; }
  void SetSelectedTransition(const String& Value);
  bool ShowPreview() const noexcept { return FShowPreview; }
  void SetShowPreview(bool Value) noexcept { FShowPreview = Value; }

  void ItemSelected(TFrame_PopupTransitionSelectorItem* Sender, const String& UID);
  void ItemPreview(TFrame_PopupTransitionSelectorItem* Sender, const String& UID);
  void UnSelectOtherItems(TFrame_PopupTransitionSelectorItem* Sender);

  int32_t ItemCount() const noexcept { return int32_t(FItems.size()); }
  TFrame_PopupTransitionSelectorItem* Item(int32_t Index) const { return FItems.at(size_t(Index)); }

  TkvPTSOnSelect OnSelect;
  TkvPTSOnSelect OnPreview;

  TkvScrollBox* ScrollBox_Main = nullptr;

 protected:
  void Loaded() override;

 private:
  void Populate();

  TkvPresentationsTransition* FTransitions = nullptr;
  bool FShowPreview = false;
  String FSelectedTransition;
  std::vector<TFrame_PopupTransitionSelectorItem*> FItems;
};

// Registers the popup's classes and forms, once.
void RegisterLMframePopupTransitionSelectorClasses();
