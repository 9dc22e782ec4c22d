// One template entry of the message selector popup: a menu-style button with the template's
// name; a click reports the entry and its template's row id.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "FMX.Forms.h"
#include "System.h"

class TkvSpeedButton;
class TkvStyledLayout;
class TFrame_PopupMessageSelectorItem;

using TkvMessageSelectorItemEvent = std::function<void(TFrame_PopupMessageSelectorItem* Sender, int64_t RowID)>;

class TFrame_PopupMessageSelectorItem : public TFrame {
 public:
  using TFrame::TFrame;
  // An entry (from its stream) owned by AOwner.
  static TFrame_PopupMessageSelectorItem* Create(TComponent* AOwner);

  int64_t RowID() const noexcept { return FRowID; }
  void SetRowID(int64_t Value) noexcept { FRowID = Value; }
  void Button_ItemClick(TObject* Sender);

  TkvStyledLayout* Panel_Main = nullptr;
  TkvSpeedButton* Button_Item = nullptr;
  TkvMessageSelectorItemEvent FOnChange;

 protected:
  void Loaded() override;

 private:
  int64_t FRowID = 0;
};

// Registers the entry's class and stream, once.
void RegisterLMframePopupMessageSelectorItemClasses();
