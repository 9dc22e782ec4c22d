/*
 * Ties the alert list, its preview and the modal editor to one database connection and one token
 * set. SetAlertType has to come first: it opens the connection, and without one the preview, the
 * token load and the editor return at once. Database changes arrive as revision messages in
 * MsgEvent, which hands them to LoadTokenData or RefreshPreview. Both record the revision they
 * worked from, so a message with that same number is ignored. FFormAlertEdit is set only while the
 * editor is shown, and through it a new token set reaches the open editor.
 */
#include "LMform.AlertMgr.FMX.h"

#include <cassert>

#include "FMX.Layouts.h"
#include "KV.SQLDB.h"
#include "KVctrl.BaseSelector.FMX.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "LM.Alerts.h"
#include "LM.TokenData.h"
#include "LMctrl.AlertEdit.FMX.h"
#include "LMctrl.AlertSelector.FMX.h"
#include "LMform.AlertEdit.FMX.h"
#include "LmrStreams_alerts.h"
#include "System.ResStrings.h"

namespace {

const TResStringRec SLiveAlertEditor{u"SAlertMgrLiveTitle", u"Live Alert Editor"};
const TResStringRec SFoldbackAlertEditor{u"SAlertMgrFoldbackTitle", u"Foldback Alert Editor"};
const TResStringRec SAlertMgrSubTitle{u"SAlertMgrSubTitle", u"Manage existing or create new alerts"};

constexpr const char16_t* kAlertTable = u"alert";
constexpr const char16_t* kTokenTable = u"token";
// The resource id the preview's token values are merged under.
constexpr const char16_t* kPreviewResource = u"AlertMgrPreview";

}  // namespace

// The message handler captures this form, so it is removed before the members are destroyed.
TForm_AlertMgr::~TForm_AlertMgr() { CloseDown(); }

void TForm_AlertMgr::Loaded() {
  TForm_BaseItemsEditor::Loaded();
  SetCaption(LoadResString(SLiveAlertEditor));
  if (Label_Title) Label_Title->SetText(LoadResString(SLiveAlertEditor));
  if (Label_SubTitle) Label_SubTitle->SetText(LoadResString(SAlertMgrSubTitle));

  auto Find = [this](const char16_t* Name) { return FindComponent(Name); };
  AlertSelector = dynamic_cast<TkvAlertSelector*>(Find(u"AlertSelector"));
  Label_AlertName = dynamic_cast<TkvLabel*>(Find(u"Label_AlertName"));
  Button_Edit = dynamic_cast<TkvButton*>(Find(u"Button_Edit"));
  Button_Use = dynamic_cast<TkvButton*>(Find(u"Button_Use"));
  RichEdit_Message = dynamic_cast<TkvAlertEdit*>(Find(u"RichEdit_Message"));
  // The lines below use these five without a null check, whereas the base class's Add and Delete
  // buttons may be missing.
  assert(AlertSelector && Label_AlertName && Button_Edit && Button_Use && RichEdit_Message &&
         "TForm_AlertMgr's stream names its controls");
  AlertSelector->SetMultiSelect(true);
  AlertSelector->SetOnSelChange([this](TObject*) { RefreshPreview(); });
  RichEdit_Message->SetReadOnly(true);
  RichEdit_Message->SetAlertEditDisplayStyle(aedsRichMinimal);

  if (Button_Add) Button_Add->OnClick = [this](TObject*) { ButtonAddClick(); };
  if (Button_Delete) {
    Button_Delete->OnClick = [this](TObject*) { ButtonDeleteClick(); };
    // Stays off until RefreshPreview finds exactly one alert selected.
    Button_Delete->SetEnabled(false);
  }
  Button_Edit->OnClick = [this](TObject*) { ButtonEditClick(); };
  Button_Use->OnClick = [this](TObject*) { ButtonUseClick(); };
}

void TForm_AlertMgr::DoShow() {
  TForm_BaseItemsEditor::DoShow();
  // Looked up at each show, so the preview takes the element's current defaults; without an
  // element it keeps those it has.
  if (TkvSlideElement* E = LiveMessageAlertElement()) RichEdit_Message->SetDefaultsFromElement(E, AlertMessageTextStyle);
}

// Monitors and message handle go first, so no revision message can reach the form once the token
// set and the connection are freed.
void TForm_AlertMgr::CloseDown() {
  if (FMsgHandle) {
    if (FDB) FDB->RemoveAllMonitors();
    TkvMsgHandler::RemoveHandle(FMsgHandle);
  }
  FTokenData.reset();
  FDB.reset();
}

TkvAlertType TForm_AlertMgr::AlertType() const { return AlertSelector ? AlertSelector->AlertType() : atLive; }

// The button's visibility is the only state kept here: without a button this is false and
// SetEnableUse does nothing.
bool TForm_AlertMgr::EnableUse() const { return Button_Use && Button_Use->Visible(); }

void TForm_AlertMgr::SetEnableUse(bool Value) {
  if (Button_Use) Button_Use->SetVisible(Value);
}

// Closes the previous connection before opening the next, so the type can be changed again. The
// key passed with both tables limits the revisions to this alert type.
void TForm_AlertMgr::SetAlertType(TkvAlertType Value) {
  CloseDown();
  FDB = std::make_unique<TkvSQLDB>(ActiveAlertsDBFileName(), false, String());
  const int32_t Key = static_cast<int32_t>(Value);
  FDB->AddRevisionTableToUpdate(kAlertTable, Key);
  FDB->AddRevisionTableToUpdate(kTokenTable, Key);
  // Both revisions are read in one transaction, so they belong to the same database state. They
  // become the starting point of the monitors and the values MsgEvent compares with.
  int32_t AlertRevision = 0, TokenRevision = 0;
  // Read only: rolled back afterwards.
  FDB->BeginTransactionImmediate();
  try {
    AlertRevision = FDB->GetRevision(kAlertTable, Key);
    TokenRevision = FDB->GetRevision(kTokenTable, Key);
  } catch (...) {
    FDB->Rollback();
    throw;
  }
  FDB->Rollback();
  FMsgHandle = TkvMsgHandler::CreateMsgHandle([this](const Ref<IkvMsgHandleMsg>& Msg) { MsgEvent(Msg); });
  // The 0 and 1 after the handle come back as wParam, by which MsgEvent tells the alert table from
  // the token table; change them only together.
  FDB->AddRevisionMonitor(kAlertTable, FMsgHandle, 0, AlertRevision, Key);
  FDB->AddRevisionMonitor(kTokenTable, FMsgHandle, 1, TokenRevision, Key);
  FLastRevision1 = AlertRevision;
  FLastRevision2 = TokenRevision;
  // The selector holds the alert type that AlertType() returns, so it must be set before
  // LoadTokenData, which loads by it.
  AlertSelector->SetAlertType(Value);
  const String Title = LoadResString(Value == atFoldBack ? SFoldbackAlertEditor : SLiveAlertEditor);
  SetCaption(Title);
  if (Label_Title) Label_Title->SetText(Title);
  LoadTokenData();
}

void TForm_AlertMgr::LoadTokenData() {
  if (!FDB) return;
  auto Tokens = std::make_unique<TkvTokenData>();
  Tokens->SetEditMode(temEdit);
  Tokens->LoadFromDB(*FDB, 0, AlertType());
  // Remembers the loaded revision, so the message announcing it does not load the set a second
  // time.
  FLastRevision2 = FDB->GetRevision(kTokenTable, static_cast<int32_t>(AlertType()));
  // The editor lets go of the old set before it is freed.
  if (FFormAlertEdit) FFormAlertEdit->SetTokenData(Tokens.get());
  // Old lives until the method returns, so the previous set is still there while the preview and
  // the editor's AlertChanged switch to the new one.
  std::unique_ptr<TkvTokenData> Old = std::move(FTokenData);
  FTokenData = std::move(Tokens);
  RefreshPreview();
  if (FFormAlertEdit) FFormAlertEdit->AlertChanged();
}

void TForm_AlertMgr::RefreshPreview() {
  if (!FDB || !AlertSelector) return;
  const std::vector<int64_t> Selected = AlertSelector->SelectedRowIDs();
  // With two alerts selected, size() is 2 and One is false: name and message are cleared and Edit,
  // Delete and Use are disabled. An empty list or a missing data source ends the same way.
  const bool One = AlertSelector->DataSource() && AlertSelector->DataSource()->GetRecordCount() > 0 &&
                   Selected.size() == 1;
  if (One) {
    std::unique_ptr<TkvAlert> Alert = TkvAlert::AlertTemplateFromDB(*FDB, Selected[0], AlertType());
    Label_AlertName->SetText(Alert->Name());
    RichEdit_Message->SetRTF(Alert->RTF());
    // The merge works on the text just loaded into the preview, so it has to follow SetRTF; the
    // stored template is not written.
    if (FTokenData && FTokenData->MergeTokenTextData(kPreviewResource, *RichEdit_Message->TextData()))
      RichEdit_Message->Reformat(true);
  } else {
    Label_AlertName->SetText(String());
    RichEdit_Message->Clear();
  }
  Button_Edit->SetEnabled(One);
  if (Button_Delete) Button_Delete->SetEnabled(One);
  Button_Use->SetEnabled(One);
  // Marks the alert table as seen up to this revision, whatever caused the refresh.
  FLastRevision1 = FDB->GetRevision(kAlertTable, static_cast<int32_t>(AlertType()));
}

void TForm_AlertMgr::MsgEvent(const Ref<IkvMsgHandleMsg>& Msg) {
  if (Msg->Msg() != KVSELECTOR_MSG_REVISION_CHANGED) return;
  // If FLastRevision2 is 7, a token message with lParam 7 does nothing, while one with 8 loads the
  // set again, which also refreshes the preview.
  if (Msg->wParam() == 1 && Msg->lParam() != FLastRevision2)
    LoadTokenData();
  else if (Msg->wParam() == 0 && Msg->lParam() != FLastRevision1)
    RefreshPreview();
}

void TForm_AlertMgr::ButtonEditClick() {
  const std::vector<int64_t> Selected = AlertSelector->SelectedRowIDs();
  OpenEditor(Selected.size() == 1 ? Selected[0] : -1);
}

void TForm_AlertMgr::ButtonDeleteClick() {
  if (AlertSelector) AlertSelector->DeleteSelected();
}

void TForm_AlertMgr::ButtonUseClick() {
  const std::vector<int64_t> Selected = AlertSelector->SelectedRowIDs();
  // OnUseTemplate may be unassigned, and calling an empty std::function throws.
  if (Selected.size() != 1 || !OnUseTemplate) return;
  OnUseTemplate(FDB.get(), Selected[0], AlertType(), this, Button_Use);
}

void TForm_AlertMgr::OpenEditor(int64_t RowID) {
  if (!FDB) return;
  RegisterLMformAlertEditClasses();
  // The pointer frees the editor when the method returns, so its RowID is read before that.
  std::unique_ptr<TForm_AlertEdit> Editor(TCommonCustomForm::Create<TForm_AlertEdit>(this));
  Editor->SetRowID(RowID);
  Editor->SetDB(FDB.get());
  Editor->SetAlertType(AlertType());
  Editor->SetTokenData(FTokenData.get());
  Editor->Init();
  FFormAlertEdit = Editor.get();
  TModalResult Result = mrNone;
  try {
    Result = Editor->ShowModal();
  } catch (...) {
    // Cleared on a throw as well; otherwise LoadTokenData would later call into a freed form.
    FFormAlertEdit = nullptr;
    throw;
  }
  FFormAlertEdit = nullptr;
  // For a new template RowID was -1 on opening and holds the saved row after OK; cancelling leaves
  // the selection alone.
  if (Result == mrOk && Editor->RowID() != -1) AlertSelector->SelectAlert(Editor->RowID());
}

void RegisterLMformAlertMgrClasses() {
  static bool Done = false;
  if (Done) return;
  // Set before the calls below, so a nested call returns at once.
  Done = true;
  LmrRegisterStreams_alerts();
  RegisterLMformBaseItemsEditorClasses();
  RegisterLMformAlertEditClasses();
  RegisterKVButtonClasses();
  RegisterKVLabelCtrlClasses();
  RegisterFmxLayoutsClasses();
  RegisterLMctrlAlertEditClasses();
  RegisterClass<TkvAlertSelector>(u"TkvAlertSelector");
  RegisterClass<TForm_AlertMgr>(u"TForm_AlertMgr");
}
