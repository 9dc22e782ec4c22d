// TFrame_PopupTokens: the popup that lists the token set of an alert type (sorted by name, in
// an alert edit in selector mode) and lets the user pick a token, add one or edit the
// selected one. ShowPopup runs it modally at a control; a double click on a selected entry
// picks it; "Add" and "Edit" close it and open the token dialog (EditTokenItem) for a new
// token or a copy of the selected one. Delete removes the selected token from the list, from
// the set and, for an alert's token set (presentation id 0) with a database, its row, whose
// template links go with it by the cascade. While the popup and the token dialog it opens are
// open, the caller's token-data event carries a reloaded set: the list refills with it, and the
// token added or edited goes into the set current when the dialog closes (never into a set the
// caller has freed meanwhile).
//
// Main thread only. Runs on the class library.
#pragma once

#include <cstdint>
#include <functional>

#include "KV.Types.h"
#include "KVframe.Popup.FMX.h"
#include "LM.AlertTypes.h"

class TkvAlertEdit;
class TkvButton;
class TkvSQLBase;
class TkvTokenData;
class TkvTokenItem;
class TLayout;

enum TkvTokenPopupResult : uint8_t { tprNone, tprWantSelected, tprEditSelected, tprAdd };

// The event the popup points at its refill while it is open.
using TkvTokenDataChangedEvent = std::function<void(TkvTokenData* TokenData)>;

class TFrame_PopupTokens : public TFrame_Popup {
 public:
  using TFrame_Popup::TFrame_Popup;

  // True when the caller should insert the token SelectedName / SelectedUID: one picked, or
  // one added or edited and saved.
  static bool ShowPopup(TComponent* Parent, TControl* DropDownControl, TkvSQLBase* DB, int64_t PresentationID,
                        TkvAlertType AlertType, TkvTokenData* TokenData, String& SelectedName, String& SelectedUID,
                        TkvTokenDataChangedEvent& OnTokenDataChanged);
  // The token dialog for TokenItem; on OK the token is stored (alert tokens with a database)
  // and put into the set. True when it was saved.
  static bool EditTokenItem(TkvTokenItem& TokenItem, TkvSQLBase* DB, TkvTokenData* TokenData, int64_t PresentationID,
                            TComponent* Owner);

  String SelectedUID() const;
  String SelectedName() const;
  TkvTokenData* TokenData() const { return FTokenData; }
  // Refills the list from the set.
  void SetTokenData(TkvTokenData* Value);
  TkvTokenPopupResult TokenResult() const { return FTokenResult; }
  void SetTokenResult(TkvTokenPopupResult Value) { FTokenResult = Value; }

  // The controls' events.
  void ButtonAddClick();
  void ButtonEditClick();
  void ListDblClick();
  void ListKeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  void ListDragBegin();
  void UpdateButtons();

  TLayout* Panel_Main = nullptr;
  TLayout* Layout_ButtonBar = nullptr;
  TkvButton* Button_Add = nullptr;
  TkvButton* Button_Edit = nullptr;
  TkvAlertEdit* AlertEdit_Tokens = nullptr;

 protected:
  void Loaded() override;

 private:
  // EditTokenItem with the set read after the dialog closed (the caller may replace it).
  static bool EditTokenItemIn(TkvTokenItem& TokenItem, TkvSQLBase* DB, TkvTokenData*& TokenData,
                              int64_t PresentationID, TComponent* Owner);

  TkvTokenData* FTokenData = nullptr;
  TkvTokenPopupResult FTokenResult = tprNone;
  TkvSQLBase* FDB = nullptr;
  int64_t FPresentationID = 0;
  TkvAlertType FAlertType = atLive;
};

// Registers TFrame_PopupTokens with the class registry and its stream, once.
void RegisterLMframePopupTokensClasses();
