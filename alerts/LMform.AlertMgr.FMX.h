// TForm_AlertMgr: the alert template manager ("Live Alert Editor", "Foldback Alert Editor"
// for fold-back alerts): the templates of one alert type in the selector, the selected one's
// name and message (with the token values) beside it, and Add, Edit..., Delete and Use.
//
// Writing AlertType (before the window shows) opens the active profile's "Alerts.db" and the
// alert type's token set and watches the revisions of the tables "alert" and "token" for the
// type: a change made here, in another window or another process reloads the token set (and
// hands it to an open editor) or the preview. Add opens the editor for a new template, Edit...
// for the selected one (a new one unless exactly one is selected); a saved template is
// selected in the list. Use runs the selected template through OnUseTemplate, which the
// message panel assigns together with EnableUse.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "KV.MsgHandler.h"
#include "KV.SQLDB.h"
#include "LM.AlertTypes.h"
#include "LM.TokenData.h"
#include "LMform.BaseItemsEditor.FMX.h"

class TForm_AlertEdit;
class TkvAlertEdit;
class TkvAlertSelector;
class TkvButton;
class TkvLabel;

// Runs the template RowID of AlertType from DB, owned by Owner, anchored at Target.
using TkvUseAlertTemplateEvent =
    std::function<void(TkvSQLDB* DB, int64_t RowID, TkvAlertType AlertType, TComponent* Owner, TControl* Target)>;

class TForm_AlertMgr : public TForm_BaseItemsEditor {
 public:
  using TForm_BaseItemsEditor::TForm_BaseItemsEditor;
  ~TForm_AlertMgr() override;

  TkvAlertType AlertType() const;
  void SetAlertType(TkvAlertType Value);
  bool EnableUse() const;
  void SetEnableUse(bool Value);
  TkvUseAlertTemplateEvent OnUseTemplate;

  // The selected template (exactly one) in the preview and the buttons, else nothing.
  void RefreshPreview();
  // A fresh token set of the alert type; an open editor gets it.
  void LoadTokenData();
  // Opens the editor for RowID (-1: a new template) modally.
  void OpenEditor(int64_t RowID);
  void ButtonAddClick() { OpenEditor(-1); }
  void ButtonEditClick();
  void ButtonDeleteClick();
  void ButtonUseClick();

  TkvSQLDB* DB() const noexcept { return FDB.get(); }
  TkvTokenData* TokenData() const noexcept { return FTokenData.get(); }
  TForm_AlertEdit* FormAlertEdit() const noexcept { return FFormAlertEdit; }

  TkvAlertSelector* AlertSelector = nullptr;
  TkvLabel* Label_AlertName = nullptr;
  TkvAlertEdit* RichEdit_Message = nullptr;
  TkvButton* Button_Use = nullptr;
  TkvButton* Button_Edit = nullptr;

 protected:
  void Loaded() override;
  void DoShow() override;

 private:
  void MsgEvent(const Ref<IkvMsgHandleMsg>& Msg);
  void CloseDown();

  std::unique_ptr<TkvSQLDB> FDB;
  int64_t FLastRevision1 = 0;
  int64_t FLastRevision2 = 0;
  TForm_AlertEdit* FFormAlertEdit = nullptr;
  std::unique_ptr<TkvTokenData> FTokenData;
  Ref<IkvMsgHandle> FMsgHandle;
};

// Registers TForm_AlertMgr with the class registry and its stream, once.
void RegisterLMformAlertMgrClasses();
