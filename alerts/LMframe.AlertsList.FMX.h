// The alerts popup of the live window: a Live tab (the nursery part above the live message
// panel, split) and a FoldBack tab (the fold-back message panel), each shown only when its
// parts are enabled, chosen by a tab bar of two buttons. A Live tab with one of its parts
// disabled holds the other part alone, without the splitter. The alert focus picks the first
// tab and focus: apfNursery the Live tab with the nursery edit, apfMessage the Live tab's
// "Message Alert" button, apfFoldback the FoldBack tab; apfDontCare keeps the last tab.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "KVframe.Popup.FMX.h"
#include "System.h"

class TkvButton;
class TkvEdit;
class TkvLabel;
class TkvSpeedButton;
class TkvSplitterPanel;
class TkvStyledLayout;
class TTabControl;
class TTabItem;
class TFrame_Messages;
class TFrame_NurseryList;

enum TkvAlertFocus : uint8_t { apfDontCare, apfNursery, apfMessage, apfFoldback };

class TFrame_AlertsList : public TFrame_Popup {
 public:
  using TFrame_Popup::TFrame_Popup;
  // The popup owned by AOwner, built for the enabled parts.
  static TFrame_AlertsList* Create(TComponent* AOwner, bool NurseryEnabled, bool MessageEnabled,
                                   bool FoldBackMessageEnabled, TkvAlertFocus AlertFocus);

  TkvAlertFocus AlertFocus() const noexcept { return FAlertFocus; }
  int32_t LastAlertTab() const noexcept { return FLastAlertTab; }
  // When it differs: stores it and shows the tab.
  void SetLastAlertTab(int32_t Value);
  TModalResult Popup(TControl* Target, TPlacement Placement, bool AllowSizing) override;

  // Adds the nursery edit's text when its trimmed text is not empty, then empties the edit.
  void Button_NurseryAddClick(TObject* Sender);
  void TabButtonClick(TObject* Sender);

  TTabControl* TabControl_Main = nullptr;
  TTabItem* TabItem_Live = nullptr;
  TTabItem* TabItem_FoldBack = nullptr;
  TkvSplitterPanel* SplitterPanel_Live = nullptr;
  TkvStyledLayout* Panel_LiveNursery = nullptr;
  TkvLabel* Label_NurseryHeader = nullptr;
  TkvEdit* Edit_LiveNursery = nullptr;
  TkvButton* Button_NurseryAdd = nullptr;
  TFrame_NurseryList* Frame_NurseryList = nullptr;
  TFrame_Messages* Frame_MessagesLive = nullptr;
  TFrame_Messages* Frame_MessagesFoldBack = nullptr;
  TkvStyledLayout* Layout_OptionsSelector = nullptr;
  TkvSpeedButton* Button_FoldBack = nullptr;
  TkvSpeedButton* Button_Live = nullptr;

 protected:
  void Loaded() override;
  void StartLoading() override;

 private:
  // Frees the parts not enabled and lays out the Live tab for those that are.
  void ArrangeParts(bool NurseryEnabled, bool MessageEnabled, bool FoldBackMessageEnabled);
  void ShowTab();

  TkvAlertFocus FAlertFocus = apfDontCare;
  int32_t FLastAlertTab = 0;
};

// Registers the popup's classes and stream, once.
void RegisterLMframeAlertsListClasses();
