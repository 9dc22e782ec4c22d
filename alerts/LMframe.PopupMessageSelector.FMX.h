// The message selector popup of a message panel: one entry per alert template of the panel's
// alert type (running it closes the popup with 102), a one-line simple message with "Show"
// (100), and "Create/Edit alert template..." (101). It holds its own connection to the
// active profile's "Alerts.db" and reloads its entries when the revision of the type's
// templates moves (another window or program saved one).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "KVframe.Popup.FMX.h"
#include "LM.AlertTypes.h"
#include "System.h"

class IkvMsgHandle;
class IkvMsgHandleMsg;
class TkvButton;
class TkvEdit;
class TkvScrollBox;
class TkvSQLDB;
class TkvStyledLayout;
class TFrame_PopupMessageSelectorItem;

inline constexpr TModalResult mrMessageSelectorSimpleMessage = 100;
inline constexpr TModalResult mrMessageSelectorCreateEdit = 101;
inline constexpr TModalResult mrMessageSelectorTemplateRun = 102;

class TFrame_PopupMessageSelector : public TFrame_Popup {
 public:
  using TFrame_Popup::TFrame_Popup;
  ~TFrame_PopupMessageSelector() override;

  TkvAlertType AlertType() const noexcept { return FAlertType; }
  // A new connection to the active profile's alerts database; the entries reloaded.
  void SetAlertType(TkvAlertType Value);
  TModalResult Popup(TControl* Target, TPlacement Placement, bool AllowSizing) override;
  // Frees every template entry, the last first.
  void ClearList();
  void ReloadList();
  int32_t EntryCount() const;
  TFrame_PopupMessageSelectorItem* Entry(int32_t Index) const;
  TkvSQLDB* DB() const noexcept { return FDB.get(); }
  // The control the popup was opened at.
  TControl* Target() const noexcept { return FTarget; }

  void Edit_SimpleMessageChangeTracking(TObject* Sender);
  void Edit_SimpleMessageKeyDown(TObject* Sender, uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  void Button_AddClick(TObject* Sender);
  void Button_CreateEditMessageClick(TObject* Sender);
  void EntryClick(TFrame_PopupMessageSelectorItem* Sender, int64_t RowID);

  TkvStyledLayout* Panel_Top = nullptr;
  TkvScrollBox* ScrollBox = nullptr;
  TkvStyledLayout* Panel_MenuItems = nullptr;
  TkvButton* Button_CreateEditMessage = nullptr;
  TkvStyledLayout* Layout_SimpleMessage = nullptr;
  TkvEdit* Edit_SimpleMessage = nullptr;
  TkvButton* Button_Add = nullptr;
  TkvStyledLayout* Line_Divider = nullptr;

 protected:
  void Loaded() override;

 private:
  void DoMsg(const Ref<IkvMsgHandleMsg>& Msg);

  std::unique_ptr<TkvSQLDB> FDB;
  int32_t FLastRevision = -1;
  TkvAlertType FAlertType = atLive;
  int32_t FIndex = 0;
  Ref<IkvMsgHandle> FMsgHandle;
  TControl* FTarget = nullptr;
};

// Registers the popup's classes and stream, once.
void RegisterLMframePopupMessageSelectorClasses();
