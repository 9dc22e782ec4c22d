// The main window's edit, view, live, alert, web and help commands: the Edit menu's clipboard
// and selection commands on the focused control, showing and hiding the live preview, the
// live output's toggles, the alert commands, the Web and Store toggles, and the Help and
// Profiles menus' commands, with their menu entries and tool buttons.
#include "LMform.LumorasceneMain.FMX.h"

#include <algorithm>

#include "FMX.ActnList.h"
#include "FMX.Edit.h"
#include "FMX.Forms.h"
#include "FMX.Layouts.h"
#include "FMX.Menus.h"
#include "FMX.TabControl.h"
#include "KV.FileUtils.h"
#include "KV.MessageDlg.h"
#include "KVctrl.BaseSelector.FMX.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.SplitterPanel.FMX.h"
#include "LM.FileMgr.h"
#include "LM.HelperConnection.h"
#include "LM.Main.Fronts.h"
#include "LM.Options.h"
#include "LM.ShowController.h"
#include "LMform.LiveOutput.FMX.h"
#include "LMframe.AlertsList.FMX.h"
#include "LMframe.LivePreview.FMX.h"
#include "LMframe.LocaleSelection.FMX.h"
#include "System.Actions.h"
#include "System.SysUtils.h"

namespace {

// The online help site the Help command opens in the desktop's browser.
constexpr const char16_t* cHelpSiteAddress = u"https://www.lumorascene.com/help";
// Shown by CheckForUpdates when the check returns 1.
constexpr const char16_t* cDownloadingNewVersion =
    u"Downloading new version. You will be notified when the new version is ready for installation.";
constexpr const char16_t* cAboutText =
    u"Lumorascene\r\n\r\nPresents songs, scripture, media and presentations of a worship service on the "
    u"church's screens.\r\n\r\nLicensed under the GNU General Public License, version 3 or later.";

// The live preview's splitter share while it is hidden.
constexpr float cPreviewHiddenShare = 1;

// The command actions: name, category, caption, shortcut text, hint, group index and tag.
struct TCommandAction {
  // The window's field that receives the action. The rest of the window reaches the action through
  // this field, so a new row needs a field of its own.
  TCustomAction* TFormLumorasceneMain::*Slot;
  const char16_t* Name;
  const char16_t* Category;
  const char16_t* Caption;
  // A null shortcut or hint leaves whatever a found action already had, it does not clear it.
  const char16_t* ShortCut;
  const char16_t* Hint;
  // 0 leaves the action's group index alone. Logo and black share group 1, the mark of two states
  // that belong to one group.
  int32_t Group;
  // Written for every row. The four troubleshooting rows carry their window in it, which
  // Action_TroubleshootingExecute reads back; elsewhere it is 0.
  int32_t Tag;
};

using F = TFormLumorasceneMain;
// The rows set up the actions' looks, not their behaviour: handlers are attached by name of the
// field in CreateCommandActions, so a row added here alone gives a command that has no handler
// from this table.
const TCommandAction cCommandActions[] = {
    {&F::Action_Undo, u"Action_Undo", u"Edit", u"&Undo", u"Ctrl+Z", nullptr, 0, 0},
    {&F::Action_Redo, u"Action_Redo", u"Edit", u"&Redo", u"Ctrl+Shift+Z", nullptr, 0, 0},
    {&F::Action_Cut, u"Action_Cut", u"Edit", u"Cu&t", u"Ctrl+X", nullptr, 0, 0},
    {&F::Action_Copy, u"Action_Copy", u"Edit", u"&Copy", u"Ctrl+C", nullptr, 0, 0},
    {&F::Action_Paste, u"Action_Paste", u"Edit", u"&Paste", u"Ctrl+V", nullptr, 0, 0},
    {&F::Action_Delete, u"Action_Delete", u"Edit", u"&Delete", u"Ctrl+Del", nullptr, 0, 0},
    {&F::Action_SelectAll, u"Action_SelectAll", u"Edit", u"Se&lect All", u"Ctrl+A", nullptr, 0, 0},
    {&F::Action_GoLive, u"Action_GoLive", u"Live", u"&Go Live", nullptr, nullptr, 0, 0},
    {&F::Action_GoBack, u"Action_GoBack", u"Live", u"Go Back", nullptr, nullptr, 0, 0},
    {&F::Action_LogoOnLiveOutput, u"Action_LogoOnLiveOutput", u"Live", u"Show &Logo on Live Output", nullptr, nullptr,
     1, 0},
    {&F::Action_BackoutLiveOutput, u"Action_BackoutLiveOutput", u"Live", u"&Black on Live Output", nullptr, nullptr, 1,
     0},
    {&F::Action_ClearTextOnLiveOutput, u"Action_ClearTextOnLiveOutput", u"Live", u"&Clear Text on Live Output", nullptr,
     nullptr, 0, 0},
    {&F::Action_ShowLiveOutput, u"Action_ShowLiveOutput", u"Live", u"Show Li&ve Output", nullptr, nullptr, 0, 0},
    {&F::Action_ShowHidePreview, u"Action_ShowHidePreview", u"Live", u"Hide Preview", nullptr, u"Hide Preview", 0, 0},
    {&F::Action_NurseryAlert, u"Action_NurseryAlert", u"Alerts", u"&Nursery Alert", u"Ctrl+N", u"Nursery Alert", 0, 0},
    {&F::Action_MessageAlert, u"Action_MessageAlert", u"Alerts", u"&Message Alert", u"Ctrl+M", u"Alerts", 0, 0},
    {&F::Action_FoldBackAlert, u"Action_FoldBackAlert", u"Alerts", u"&FoldBack Alert", u"Ctrl+F",
     u"Send Message to FoldBacks", 0, 0},
    {&F::Action_EditAlerts, u"Action_EditAlerts", u"Alerts", u"Edit Alerts", nullptr, nullptr, 0, 0},
    {&F::Action_Web, u"Action_Web", u"Web", u"Web", nullptr, nullptr, 0, 0},
    {&F::Action_Store, u"Action_Store", u"Web", u"Store", nullptr, nullptr, 0, 0},
    {&F::Action_Contents, u"Action_Contents", u"Help", u"Lumorascene &Help", nullptr, nullptr, 0, 0},
    {&F::Action_ShowOnboarding, u"Action_ShowOnboarding", u"Help", u"Show Getting Started...", nullptr, nullptr, 0, 0},
    {&F::Action_Troubleshooting, u"Action_Troubleshooting", u"Help", u"General Troubleshooting Log", nullptr, nullptr,
     0, twGeneral},
    {&F::Action_VideoCodecTroubleShooting, u"Action_VideoCodecTroubleShooting", u"Help",
     u"&Video Codec Troubleshooting", nullptr, nullptr, 0, twVideoCodec},
    {&F::Action_PowerPointTroubleShooting, u"Action_PowerPointTroubleShooting", u"Help", u"&PowerPoint Troubleshooting",
     nullptr, nullptr, 0, twPowerPoint},
    {&F::Action_AutoReportingTroubleshooting, u"Action_AutoReportingTroubleshooting", u"Help",
     u"Auto-reporting Troubleshooting", nullptr, nullptr, 0, twAutoReport},
    {&F::Action_LumorasceneHelper, u"Action_LumorasceneHelper", u"Help", u"&Background Helper", nullptr, nullptr, 0, 0},
    {&F::Action_CheckForUpdates, u"Action_CheckForUpdates", u"Help", u"Check for &Updates...", nullptr, nullptr, 0, 0},
    {&F::Action_AboutLumorascene, u"Action_AboutLumorascene", u"Help", u"&About Lumorascene...", nullptr, nullptr, 0,
     0},
    {&F::Action_ProfileMgr, u"Action_ProfileMgr", u"Profiles", u"Profiles &Manager...", nullptr, nullptr, 0, 0},
    {&F::Action_AddRemoveDemoData, u"Action_AddRemoveDemoData", u"Profiles", u"Add/Remove Demo Data...", nullptr,
     nullptr, 0, 0},
    {&F::Action_ClearThumbnails, u"Action_ClearThumbnails", u"Profiles", u"Clear Thumbnail Cache", nullptr, nullptr, 0,
     0},
    {&F::Action_RebuildSearchKeys, u"Action_RebuildSearchKeys", u"Support", u"Rebuild Search Keys", nullptr, nullptr, 0,
     0},
    {&F::Action_Exit, u"Action_Exit", u"File", u"E&xit", nullptr, u"Exit Lumorascene and return to Windows", 0, 0},
};

// The menu bar's entries that show one action each.
struct TCommandMenuItem {
  // Looked up by name among the window's components; an entry that the menu does not have is
  // skipped.
  const char16_t* Item;
  TCustomAction* TFormLumorasceneMain::*Action;
};
// The options, view and interface colour actions used here have no row in cCommandActions, so
// their fields must already be filled when CreateCommandActions binds the menu.
const TCommandMenuItem cCommandMenuItems[] = {
    {u"MItem_Undo", &F::Action_Undo},
    {u"MItem_Redo", &F::Action_Redo},
    {u"MItem_Cut", &F::Action_Cut},
    {u"MItem_Copy", &F::Action_Copy},
    {u"MItem_Paste", &F::Action_Paste},
    {u"MItem_Delete", &F::Action_Delete},
    {u"MItem_SelectAll", &F::Action_SelectAll},
    // The options window's entry: the "Settings..." item of an application menu that this
    // platform has not.
    {u"MItem_Options", &F::Action_Options},
    {u"MItem_ViewSideBySide", &F::Action_ViewSideBySide},
    {u"MItem_ViewResourcePreview", &F::Action_ViewResourcePreview},
    {u"MItem_ViewPreviewAndLiveCombined", &F::Action_ViewPreviewAndLiveCombined},
    {u"MItem_InterfaceColorLight", &F::Action_InterfaceColorLight},
    {u"MItem_InterfaceColorDark", &F::Action_InterfaceColorDark},
    {u"MItem_GoLive", &F::Action_GoLive},
    {u"MItem_GoBack", &F::Action_GoBack},
    {u"MItem_LogoOnLiveOutput", &F::Action_LogoOnLiveOutput},
    {u"MItem_BackoutLiveOutput", &F::Action_BackoutLiveOutput},
    {u"MItem_ClearTextOnLiveOutput", &F::Action_ClearTextOnLiveOutput},
    {u"MItem_NurseryAlert", &F::Action_NurseryAlert},
    {u"MItem_MessageAlert", &F::Action_MessageAlert},
    {u"MItem_FoldBackAlert", &F::Action_FoldBackAlert},
    {u"MItem_EditAlerts", &F::Action_EditAlerts},
    {u"MItem_ProfileMgr", &F::Action_ProfileMgr},
    {u"MItem_AddRemoveDemoData", &F::Action_AddRemoveDemoData},
    {u"MItem_ClearThumbnails", &F::Action_ClearThumbnails},
    {u"MItem_Contents", &F::Action_Contents},
    {u"MItem_ShowOnboarding", &F::Action_ShowOnboarding},
    {u"MItem_Troubleshooting", &F::Action_Troubleshooting},
    {u"MItem_VideoCodecTroubleShooting", &F::Action_VideoCodecTroubleShooting},
    {u"MItem_PowerPointTroubleShooting", &F::Action_PowerPointTroubleShooting},
    {u"MItem_AutoReportingTroubleshooting", &F::Action_AutoReportingTroubleshooting},
    {u"MItem_LumorasceneHelper", &F::Action_LumorasceneHelper},
    {u"MItem_CheckForUpdates", &F::Action_CheckForUpdates},
    {u"MItem_AboutLumorascene", &F::Action_AboutLumorascene},
    {u"MItem_Exit", &F::Action_Exit},
};

}  // namespace

// The steps depend on each other: the table loop fills the action fields, the handlers are then
// attached through those fields, and the menu items and tool buttons are bound last. Moving a
// binding above the loop would use fields that are not set yet.
void TFormLumorasceneMain::CreateCommandActions() {
  for (const TCommandAction& C : cCommandActions) {
    TCustomAction* A = FindOrCreateAction(C.Name);
    A->SetCategory(C.Category);
    A->SetCaption(C.Caption);
    if (C.ShortCut) A->SetShortCut(TextToShortCut(C.ShortCut));
    if (C.Hint) A->SetHint(C.Hint);
    if (C.Group) A->SetGroupIndex(C.Group);
    // Unlike the shortcut, hint and group, the tag has no "leave alone" value, so a found action's
    // earlier tag is overwritten, by 0 in most rows.
    A->SetTag(C.Tag);
    this->*C.Slot = A;
  }
  // Hidden after the loop, once its field is set. Hiding the action also hides the controls bound
  // to it, while the handler below is still attached.
  Action_ShowHidePreview->SetVisible(false);
  // The live preview's place is chosen by the layouts; its two actions are not offered.
  Action_ViewLivePreviewLeft->SetVisible(false);
  Action_ViewLivePreviewRight->SetVisible(false);
  if (MItem_Help) MItem_Help->OnClick = [this](TObject* Sender) { MItem_HelpClick(Sender); };

  // Wraps methods of the window as action events. The update method is optional and is given to
  // the edit commands, whose enabled state follows the focus; the other commands leave OnUpdate
  // unset. The action itself is not tested, so it must exist.
  auto On = [this](TCustomAction* A, void (TFormLumorasceneMain::*Execute)(TObject*),
                   void (TFormLumorasceneMain::*Update)(TObject*) = nullptr) {
    A->OnExecute = [this, Execute](TObject* Sender) { (this->*Execute)(Sender); };
    if (Update) A->OnUpdate = [this, Update](TObject* Sender) { (this->*Update)(Sender); };
  };
  On(Action_Undo, &F::Action_UndoExecute, &F::Action_UndoUpdate);
  On(Action_Cut, &F::Action_CutExecute, &F::Action_CutUpdate);
  On(Action_Copy, &F::Action_CopyExecute, &F::Action_CopyUpdate);
  On(Action_Paste, &F::Action_PasteExecute, &F::Action_PasteUpdate);
  On(Action_Delete, &F::Action_DeleteExecute, &F::Action_DeleteUpdate);
  On(Action_SelectAll, &F::Action_SelectAllExecute, &F::Action_SelectAllUpdate);
  On(Action_ShowHidePreview, &F::Action_ShowHidePreviewExecute);
  On(Action_LogoOnLiveOutput, &F::Action_LogoOnLiveOutputExecute);
  On(Action_BackoutLiveOutput, &F::Action_BackoutLiveOutputExecute);
  On(Action_ClearTextOnLiveOutput, &F::Action_ClearTextOnLiveOutputExecute);
  On(Action_NurseryAlert, &F::Action_NurseryAlertExecute);
  On(Action_MessageAlert, &F::Action_MessageAlertExecute);
  On(Action_FoldBackAlert, &F::Action_FoldBackAlertExecute);
  On(Action_EditAlerts, &F::Action_EditAlertsExecute);
  On(Action_Web, &F::Action_WebExecute);
  On(Action_Store, &F::Action_StoreExecute);
  On(Action_Contents, &F::Action_ContentsExecute);
  On(Action_ShowOnboarding, &F::Action_ShowOnboardingExecute);
  // The four share one handler, which tells them apart by the tag of the sending action.
  for (TCustomAction* A : {Action_Troubleshooting, Action_VideoCodecTroubleShooting, Action_PowerPointTroubleShooting,
                           Action_AutoReportingTroubleshooting})
    On(A, &F::Action_TroubleshootingExecute);
  On(Action_LumorasceneHelper, &F::Action_LumorasceneHelperExecute);
  On(Action_CheckForUpdates, &F::Action_CheckForUpdatesExecute);
  On(Action_ProfileMgr, &F::Action_ProfileMgrExecute);
  On(Action_AddRemoveDemoData, &F::Action_AddRemoveDemoDataExecute);
  On(Action_AboutLumorascene, &F::Action_AboutLumorasceneExecute);
  On(Action_Exit, &F::Action_ExitExecute);
  On(Action_RebuildSearchKeys, &F::Action_RebuildSearchKeysExecute);
  // This action is not created by the table above, so it may be missing and is tested first.
  if (Action_CopyToTheme) On(Action_CopyToTheme, &F::Action_CopyToThemeExecute);

  for (const TCommandMenuItem& M : cCommandMenuItems)
    if (auto* Item = FindComponentAs<TMenuItem>(M.Item)) Item->SetAction(this->*M.Action);

  // The tool buttons run their actions (the Live button is bound with the live output).
  ToolButton_Store = FindComponentAs<TkvSpeedButton>(u"ToolButton_Store");
  ToolButton_ClearText = FindComponentAs<TkvSpeedButton>(u"ToolButton_ClearText");
  // The lambda keeps the action pointer as it is now, so the fields must be final by this point: a
  // field changed later would not reach the button. A button missing from the window is skipped.
  auto Run = [](TkvSpeedButton* Button, TCustomAction* Action) {
    if (Button) Button->OnClick = [Action](TObject*) { Action->Execute(); };
  };
  Run(ToolButton_GoLive, Action_GoLive);
  Run(ToolButton_Logo, Action_LogoOnLiveOutput);
  Run(ToolButton_BlackScreen, Action_BackoutLiveOutput);
  Run(ToolButton_ClearText, Action_ClearTextOnLiveOutput);
  Run(ToolButton_Web, Action_Web);
  Run(ToolButton_Store, Action_Store);
}

// --- Edit -------------------------------------------------------------------------------------

TControl* TFormLumorasceneMain::ActiveEditControl() {
  // Starts at the focused control and climbs through its parents to the nearest edit or list,
  // because the focus may sit on an inner part of one. With an edit inside a list the edit is met
  // first and wins. Reaching the window gives null, so the edit commands do nothing there.
  IControl* Focus = Focused();
  // The focus is an interface, so its object is fetched before the climb. A null focus starts the
  // loop with null and ends it at once.
  for (TFmxObject* O = Focus ? dynamic_cast<TFmxObject*>(Focus->GetObject()) : nullptr; O && O != this; O = O->Parent())
    if (dynamic_cast<TCustomEdit*>(O) || dynamic_cast<TkvBaseSelector*>(O)) return dynamic_cast<TControl*>(O);
  return nullptr;
}

namespace {

// A null or unsuitable control gives null, so the result of ActiveEditControl can be passed in
// unchecked. The update and execute methods share these helpers, which keeps the enabled state and
// the action's own test the same.
TCustomEdit* WritableEdit(TControl* C) {
  auto* E = dynamic_cast<TCustomEdit*>(C);
  return E && !E->ReadOnly() ? E : nullptr;
}

TkvBaseSelector* DeletingList(TControl* C) {
  auto* L = dynamic_cast<TkvBaseSelector*>(C);
  // The list itself decides through CanDelete, so a list that does not allow deletion counts as no
  // target.
  return L && L->CanDelete() ? L : nullptr;
}

TkvBaseSelector* MultiSelectList(TControl* C) {
  auto* L = dynamic_cast<TkvBaseSelector*>(C);
  return L && L->MultiSelect() ? L : nullptr;
}

}  // namespace

void TFormLumorasceneMain::Action_UndoUpdate(TObject*) {}

void TFormLumorasceneMain::Action_UndoExecute(TObject*) {}

void TFormLumorasceneMain::Action_CutUpdate(TObject*) {
  // Cutting changes the text, so a read-only edit disables the command although it would still
  // allow copying.
  Action_Cut->SetEnabled(WritableEdit(ActiveEditControl()) != nullptr);
}

void TFormLumorasceneMain::Action_CutExecute(TObject*) {
  // The target is looked up again instead of being remembered from the update, since the focus may
  // have moved in between.
  if (TCustomEdit* E = WritableEdit(ActiveEditControl())) E->CutToClipboard();
}

void TFormLumorasceneMain::Action_CopyUpdate(TObject*) {
  // Read-only edits are accepted, because copying leaves the text as it is.
  Action_Copy->SetEnabled(dynamic_cast<TCustomEdit*>(ActiveEditControl()) != nullptr);
}

void TFormLumorasceneMain::Action_CopyExecute(TObject*) {
  if (auto* E = dynamic_cast<TCustomEdit*>(ActiveEditControl())) E->CopyToClipboard();
}

void TFormLumorasceneMain::Action_PasteUpdate(TObject*) {
  // Tests the target and not the clipboard, so the command is also enabled when there is nothing
  // to paste.
  Action_Paste->SetEnabled(WritableEdit(ActiveEditControl()) != nullptr);
}

void TFormLumorasceneMain::Action_PasteExecute(TObject*) {
  if (TCustomEdit* E = WritableEdit(ActiveEditControl())) E->PasteFromClipboard();
}

void TFormLumorasceneMain::Action_DeleteUpdate(TObject*) {
  // Meant for lists: with a text edit focused DeletingList returns null and the command is
  // disabled.
  Action_Delete->SetEnabled(DeletingList(ActiveEditControl()) != nullptr);
}

void TFormLumorasceneMain::Action_DeleteExecute(TObject*) {
  if (TkvBaseSelector* L = DeletingList(ActiveEditControl())) L->DeleteSelected();
}

void TFormLumorasceneMain::Action_SelectAllUpdate(TObject*) {
  TControl* C = ActiveEditControl();
  // Needs a list that allows several selected rows, or an edit of either kind. A single-selection
  // list gives false, since it cannot hold the result.
  Action_SelectAll->SetEnabled(MultiSelectList(C) || dynamic_cast<TCustomEdit*>(C));
}

void TFormLumorasceneMain::Action_SelectAllExecute(TObject*) {
  TControl* C = ActiveEditControl();
  // Uses the same two tests as the update. The control is looked up once, so both branches judge
  // the same target.
  if (TkvBaseSelector* L = MultiSelectList(C))
    L->SelectAll();
  else if (auto* E = dynamic_cast<TCustomEdit*>(C))
    E->SelectAll();
}

// --- Live --------------------------------------------------------------------------------------

void TFormLumorasceneMain::Action_ShowHidePreviewExecute(TObject*) {
  TkvSplitterPanel* P = SplitterPanel_Live;
  if (!P) return;
  // The splitter's share is itself the state: exactly 1 means hidden, where the live list has the
  // whole length. No separate flag is kept that could disagree with it.
  if (P->Percent() != cPreviewHiddenShare) {
    // The preview is switched off before the splitter collapses it.
    if (Frame_LivePreview) Frame_LivePreview->SetPreviewVisible(false);
    // Must be read before SetPercent overwrites it; it is the share that the next click restores.
    FLivePreviewShare = P->Percent();
    P->SetPercent(cPreviewHiddenShare);
    Action_ShowHidePreview->SetCaption(u"Show Preview");
    Action_ShowHidePreview->SetHint(u"Show Preview");
  } else {
    float Share = FLivePreviewShare;
    // Zero or less means that no earlier share is known, for instance when the preview has not
    // been hidden by this command yet.
    if (Share <= 0) {
      // The preview at its second snap length: the live list takes the rest.
      const float Length = P->LayoutSize() - P->SplitterSize();
      // With a layout size of 806, a splitter of 6 and a second snap length of 200, Length is 800
      // and the share 1 - 200/800 = 0.75. A snap length above 800 would go negative and is clamped
      // to 0. A panel without length takes 0.5, which avoids dividing by zero.
      Share = Length > 0 ? std::clamp(1 - P->SplitterSnap2() / Length, 0.0f, 1.0f) : 0.5f;
    }
    P->SetPercent(Share);
    Action_ShowHidePreview->SetCaption(u"Hide Preview");
    Action_ShowHidePreview->SetHint(u"Hide Preview");
  }
  // Saved after both directions, so the stored size matches what is on the screen.
  GetOptions()->SaveSplitterSize(P);
}

void TFormLumorasceneMain::Action_LogoOnLiveOutputExecute(TObject*) { SetIsLogoScreen(!IsLogoScreen()); }

void TFormLumorasceneMain::Action_BackoutLiveOutputExecute(TObject*) { SetIsBlackScreen(!IsBlackScreen()); }

void TFormLumorasceneMain::Action_ClearTextOnLiveOutputExecute(TObject*) {
  // The action's check mark holds the state. It is turned over first, then read once, so the
  // remote control and the outputs receive the same value.
  Action_ClearTextOnLiveOutput->SetChecked(!Action_ClearTextOnLiveOutput->Checked());
  const bool Clear = Action_ClearTextOnLiveOutput->Checked();
  RemoteControlFront().SetClearScreen(Clear);
  // An output without a show controller is skipped; the check mark and the remote control still
  // change.
  if (TkvShowController* C = OutputShowController(FFormLiveOutput)) C->SetClearScreen(Clear);
  // The alternate output is told just while it is enabled, so turning it on later does not pass
  // through here.
  if (AltEnabled())
    if (TkvShowController* C = OutputShowController(FFormAltOutput)) C->SetClearScreen(Clear);
}

// --- Alerts ------------------------------------------------------------------------------------

void TFormLumorasceneMain::Action_NurseryAlertExecute(TObject*) {
  // The setting is tested at the time of the command, so the shortcut does nothing while this kind
  // of alert is switched off. The message and foldback commands follow the same pattern with their
  // own settings.
  if (GetNurseryEnabled()) ShowAlertsPopup(apfNursery);
}

void TFormLumorasceneMain::Action_MessageAlertExecute(TObject*) {
  if (GetMessageAlertEnabled()) ShowAlertsPopup(apfMessage);
}

void TFormLumorasceneMain::Action_FoldBackAlertExecute(TObject*) {
  if (GetFoldBackMessageAlertEnabled()) ShowAlertsPopup(apfFoldback);
}

void TFormLumorasceneMain::Action_EditAlertsExecute(TObject*) { AlertsFront().ShowAlertManager(this, atLive); }

// --- Web and store -----------------------------------------------------------------------------

void TFormLumorasceneMain::WebStoreToggle(bool Store) {
  // At most one of the two actions stays checked, and the pane is shown while one is. With Web
  // open, pressing Store unchecks Web, checks Store and keeps the pane open; pressing Store again
  // unchecks it and closes the pane.
  TCustomAction* Pressed = Store ? Action_Store : Action_Web;
  (Store ? Action_Web : Action_Store)->SetChecked(false);
  // The other action is cleared just before this, so the result depends on the pressed one alone.
  Pressed->SetChecked(!Pressed->Checked());
  const bool Shown = Action_Web->Checked() || Action_Store->Checked();
  // Navigates before the pane is shown, and not at all when the press closes it.
  if (Shown) ShellFormsFront().NavigateWebContext(Store ? wcMedia : wcNone);
  ShowWebPane(Shown);
}

// Switches the shared tab control between page 1, the browser, and page 0, the live preview. It
// does not touch the two actions' check marks; callers have to keep those in step.
void TFormLumorasceneMain::ShowWebPane(bool Value) {
  auto* Tabs = FindComponentAs<TTabControl>(u"TabControl_LiveAndPreview");
  if (Value) {
    if (Frame_WebBrowser) Frame_WebBrowser->SetVisible(true);
    if (Tabs) Tabs->SetTabIndex(1);
    // The focus is asked for after the browser is visible and its page is selected, since a
    // control on a hidden page cannot take it.
    if (Frame_WebBrowser && Frame_WebBrowser->CanFocus()) Frame_WebBrowser->SetFocus();
    if (Frame_LivePreview) Frame_LivePreview->SetPreviewVisible(false);
  } else {
    if (Frame_WebBrowser) Frame_WebBrowser->SetVisible(false);
    if (Tabs) Tabs->SetTabIndex(0);
    if (Frame_LivePreview) Frame_LivePreview->SetPreviewVisible(true);
    // Posted so that the mirror is refreshed from the message loop, after the page switch above is
    // complete.
    if (FMsgHandle) TkvMsgHandler::PostMessage(FMsgHandle, LM_MAIN_COMMAND, LM_MAIN_REFRESH_PREVIEW_MIRROR, 0);
  }
}

void TFormLumorasceneMain::Frame_WebBrowserButton_CloseClick(TObject*) {
  // Both marks are cleared by hand because the close button does not go through WebStoreToggle. A
  // mark left set would make the next press of that command close the pane instead of opening it.
  Action_Store->SetChecked(false);
  Action_Web->SetChecked(false);
  ShowWebPane(false);
}

void TFormLumorasceneMain::MItem_HelpClick(TObject*) {}

void TFormLumorasceneMain::Action_WebExecute(TObject*) { WebStoreToggle(false); }

void TFormLumorasceneMain::Action_StoreExecute(TObject*) { WebStoreToggle(true); }

// --- Help and profiles -------------------------------------------------------------------------

void TFormLumorasceneMain::Action_ContentsExecute(TObject*) { RunProgram(cHelpSiteAddress, String()); }

void TFormLumorasceneMain::Action_ShowOnboardingExecute(TObject*) { ShellFormsFront().ShowOnboarding(this, true); }

void TFormLumorasceneMain::Action_TroubleshootingExecute(TObject* Sender) {
  // The sender is the action that ran, and its tag, set from the command table, is the window to
  // open. A sender that is not a component is ignored.
  if (auto* A = dynamic_cast<TComponent*>(Sender))
    ShellFormsFront().ShowTroubleshooting(this, TlmTroubleshootingWindow(A->Tag()));
}

void TFormLumorasceneMain::Action_LumorasceneHelperExecute(TObject*) { GetHelperConnection().ShowHelper(); }

void TFormLumorasceneMain::Action_CheckForUpdatesExecute(TObject*) { CheckForUpdates(); }

void TFormLumorasceneMain::CheckForUpdates() {
  // 1 means that a new version is being downloaded, 2 that the program has to close; any other
  // outcome ends here without a message from this method.
  const int32_t Outcome = UpdateFront().CheckForUpdates(nullptr, false);
  if (Outcome == 1) {
    // The helper program's update job starts on the data-changed notice.
    GetHelperConnection().DataChanged(GetFileMgr()->ActiveProfileName(), ptNone, 0);
    // Shown after the notice has gone out, because the dialog blocks and the helper would
    // otherwise wait until the user closes it.
    TkvMessageDlg::kvMessageDlg(cDownloadingNewVersion, mtInformation, TMsgDlgButtons{mbOK}, 0, mrOk);
  } else if (Outcome == 2) {
    Close();
  }
}

void TFormLumorasceneMain::Action_ProfileMgrExecute(TObject*) {
  // The menu is rebuilt when the manager returns true and the window has a Profiles menu. The new
  // entries get ProfileMenuItemClick, which takes the profile's name from the entry's text.
  if (ShellFormsFront().ShowProfileManager(this) && MItem_Profiles)
    BuildProfileMenu(MItem_Profiles, [this](TObject* Sender) { ProfileMenuItemClick(Sender); });
}

void TFormLumorasceneMain::Action_AddRemoveDemoDataExecute(TObject*) { RunCheckForDemoData(true); }

void TFormLumorasceneMain::Action_AboutLumorasceneExecute(TObject*) {
  TkvMessageDlg::kvMessageDlg(cAboutText, mtInformation, TMsgDlgButtons{mbOK}, 0, mrOk);
}

// Leaves through the form's normal Close, so the form's close query can still refuse the exit.
void TFormLumorasceneMain::Action_ExitExecute(TObject*) { Close(); }

// The parent of the set-as-theme entries: nothing of its own.
void TFormLumorasceneMain::Action_CopyToThemeExecute(TObject*) {}

// The search keys are rebuilt by the library's own maintenance; the command has nothing to do.
void TFormLumorasceneMain::Action_RebuildSearchKeysExecute(TObject*) {}
