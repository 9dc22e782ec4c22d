// The main window's tool buttons and the menus prepared as they open: the item action menus of
// the theme, media and presentation lists, the add-theme menu, the live preview's output
// selector, the Alerts button's popup and the recent-schedule entries; and opening a schedule
// file.
#include "LMform.LumorasceneMain.FMX.h"

#include <initializer_list>
#include <memory>

#include "FMX.ActnList.h"
#include "FMX.Forms.h"
#include "FMX.Menus.h"
#include "KV.MenuUtils.FMX.h"
#include "KV.MessageDlg.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.SplitterPanel.FMX.h"
#include "LM.Main.Fronts.h"
#include "LM.Options.h"
#include "LM.PresentationsShared.h"
#include "LMctrl.FileSelector.FMX.h"
#include "LMctrl.OutlineEdit.FMX.h"
#include "LMctrl.PresentationSelector.FMX.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMctrl.SongSelector.FMX.h"
#include "LMform.ScheduleCheck.FMX.h"
#include "LMframe.AlertsList.FMX.h"
#include "LMframe.OutlineView.FMX.h"
#include "System.Actions.h"
#include "System.SysUtils.h"
#include "System.Thread.h"

namespace {

// Key under which ShowAlertsPopup loads and saves the popup's window size.
constexpr const char16_t* cAlertPopupWindow = u"AlertPopup_Window";
// Names the settings section on both sides of the round trip: the last alert tab is written to the
// live global theme under it, copied to the options from there, and read back from the options
// under the same name.
constexpr const char16_t* cUserSettings = u"User_Settings";
constexpr const char16_t* cLastAlertTab = u"LastAlertTab";

// Reads one value of the global theme's "P" property group as a number. A missing theme and a null
// or empty value all give 0, so a caller can't tell a stored 0 from nothing stored and has to
// treat 0 as "not set".
int64_t StoredP(TkvPresentation* G, const String& Section, const String& Key) {
  if (!G) return 0;
  const Variant V = G->GetGlobalStylePropertyValue(u"P", Section, Key);
  return VarIsNull(V) || VarIsEmpty(V) ? 0 : V.AsInt64();
}

// Whether the global theme's default section names the library row RowID of FileType.
bool IsStoredDefault(TkvPresentation* G, const String& Section, int64_t RowID, int32_t FileType) {
  // The test for a zero RowID is needed because StoredP answers 0 for an unset ID: with no row
  // focused, 0 would equal 0 and pass the ID comparison. The FileType has to match too, so row 12
  // of one library isn't taken for row 12 of another.
  return G && RowID != 0 && StoredP(G, Section, u"ID") == RowID && StoredP(G, Section, u"FileType") == FileType;
}

}  // namespace

// Fills the form's action fields from one table. It has to run before BindMenus, which hands the
// pointers in Action_ResourceThemeDelete and Action_CopyToTheme to menu items by value; a field
// filled later would not reach those items.
void TFormLumorasceneMain::CreateMenuActions() {
  struct TNamed {
    // A reference to the form's own field, so the assignment in the loop below sets the field
    // itself. A plain pointer here would take the action and leave the field unchanged.
    TCustomAction*& Action;
    const char16_t* Name;
    const char16_t* Caption;
  };
  const TNamed Actions[] = {
      {Action_ResourceThemeDelete, u"Action_ResourceThemeDelete", u"&Delete"},
      {Action_ResourceThemeEdit, u"Action_ResourceThemeEdit", u"&Edit Theme..."},
      {Action_ResourceSongThemeEdit, u"Action_ResourceSongThemeEdit", u"&Edit Song Theme..."},
      {Action_ResourceScriptureThemeEdit, u"Action_ResourceScriptureThemeEdit", u"&Edit Scripture Theme..."},
      {Action_ResourcePresentationThemeEdit, u"Action_ResourcePresentationThemeEdit", u"&Edit Presentation Theme..."},
      {Action_ResourceThemeSetAs, u"Action_ResourceThemeSetAs", u"Set as Default"},
      {Action_ResourceThemeSetAsSongTheme, u"Action_ResourceThemeSetAsSongTheme", u"Set as Default Song Theme"},
      {Action_ResourceThemeSetAsScriptureTheme, u"Action_ResourceThemeSetAsScriptureTheme",
       u"Set as Default Scripture Theme"},
      {Action_ResourceThemeSetAsPresentationTheme, u"Action_ResourceThemeSetAsPresentationTheme",
       u"Set as Default Presentation Theme"},
      {Action_ResourceThemeSetAsAltSongTheme, u"Action_ResourceThemeSetAsAltSongTheme", u"Set as Alternate Song Theme"},
      {Action_ResourceThemeSetAsAltScriptureTheme, u"Action_ResourceThemeSetAsAltScriptureTheme",
       u"Set as Alternate Scripture Theme"},
      {Action_ResourceThemeSetAsAltPresentationTheme, u"Action_ResourceThemeSetAsAltPresentationTheme",
       u"Set as Alternate Presentation Theme"},
      {Action_ResourceThemeNew, u"Action_ResourceThemeNew", u"&New Theme..."},
      {Action_ResourceSongThemeNew, u"Action_ResourceSongThemeNew", u"&New Song Theme..."},
      {Action_ResourceScriptureThemeNew, u"Action_ResourceScriptureThemeNew", u"&New Scripture Theme..."},
      {Action_ResourcePresentationThemeNew, u"Action_ResourcePresentationThemeNew", u"&New Presentation Theme..."},
      {Action_ResourceVideoEdit, u"Action_ResourceVideoEdit", u"&Edit Video..."},
      {Action_ResourceImageEdit, u"Action_ResourceImageEdit", u"&Edit Image..."},
      {Action_ResourceAudioEdit, u"Action_ResourceAudioEdit", u"&Edit Audio..."},
      {Action_ResourceFeedEdit, u"Action_ResourceFeedEdit", u"&Edit Feed..."},
      {Action_ResourceDVDEdit, u"Action_ResourceDVDEdit", u"&Edit DVD..."},
      {Action_CopyToTheme, u"Action_CopyToTheme", u"Copy to Theme"},
  };
  for (const TNamed& N : Actions) {
    // The name is the key for the lookup. Category and caption are set whether the action was
    // found or created, so the captions in the table replace earlier ones.
    N.Action = FindOrCreateAction(N.Name);
    N.Action->SetCategory(u"Resources");
    N.Action->SetCaption(N.Caption);
  }
}

// Looks up menus and items by component name and attaches the handlers. A component that isn't
// found leaves a null pointer, and its wiring is skipped without an error, so a renamed component
// shows up just as a dead button or entry. PopupMenu_Outputs and several tool buttons are used
// here without being looked up, so their fields must be set before the call.
void TFormLumorasceneMain::BindMenus() {
  PopupMenu_AddTheme = FindComponentAs<TPopupMenu>(u"PopupMenu_AddTheme");
  PopupMenu_ThemeItemAction = FindComponentAs<TPopupMenu>(u"PopupMenu_ThemeItemAction");
  PopupMenu_GenericMediaItemAction = FindComponentAs<TPopupMenu>(u"PopupMenu_GenericMediaItemAction");
  PopupMenu_VideoMediaItemAction = FindComponentAs<TPopupMenu>(u"PopupMenu_VideoMediaItemAction");
  PopupMenu_ImageMediaItemAction = FindComponentAs<TPopupMenu>(u"PopupMenu_ImageMediaItemAction");
  PopupMenu_FeedMediaItemAction = FindComponentAs<TPopupMenu>(u"PopupMenu_FeedMediaItemAction");
  PopupMenu_PresentationItemAction = FindComponentAs<TPopupMenu>(u"PopupMenu_PresentationItemAction");
  MenuItem_NewThemeItem = FindComponentAs<TMenuItem>(u"MenuItem_NewThemeItem");
  MenuItem_AddThemeItem = FindComponentAs<TMenuItem>(u"MenuItem_AddThemeItem");
  MenuItem_EditThemeItem = FindComponentAs<TMenuItem>(u"MenuItem_EditThemeItem");
  MItem_ThemeSetAsDefault = FindComponentAs<TMenuItem>(u"MItem_ThemeSetAsDefault");
  MItem_ThemeSetAsAltDefault = FindComponentAs<TMenuItem>(u"MItem_ThemeSetAsAltDefault");
  MenuItem_EditResourceItem = FindComponentAs<TMenuItem>(u"MenuItem_EditResourceItem");
  MItem_GenericMediaSetAs = FindComponentAs<TMenuItem>(u"MItem_GenericMediaSetAs");
  MItem_EditPresentation = FindComponentAs<TMenuItem>(u"MItem_EditPresentation");
  MenuItem_LiveOutput = FindComponentAs<TMenuItem>(u"MenuItem_LiveOutput");
  MenuItem_AltOutput = FindComponentAs<TMenuItem>(u"MenuItem_AltOutput");
  MenuItem_FoldBackOutput = FindComponentAs<TMenuItem>(u"MenuItem_FoldBackOutput");

  // The entries that always show one action.
  auto Bind = [this](const char16_t* Item, TCustomAction* Action) {
    if (auto* M = FindComponentAs<TMenuItem>(Item)) M->SetAction(Action);
  };
  Bind(u"MenuItem_DeleteThemeItem", Action_ResourceThemeDelete);
  Bind(u"MenuItem_GenericMediaSetAsLogoBK", Action_ResourceMediaSetAsLogoBK);
  // The names are put together from the kind: Video gives MenuItem_VideoCopyToTheme and
  // MenuItem_VideoSetAsLogoBK. The temporary string lives until the Bind call ends, which is long
  // enough for the lookup.
  for (const char16_t* Kind : {u"Video", u"Image", u"Feed"}) {
    Bind((String(u"MenuItem_") + Kind + u"CopyToTheme").c_str(), Action_CopyToTheme);
    Bind((String(u"MenuItem_") + Kind + u"SetAsLogoBK").c_str(), Action_ResourceMediaSetAsLogoBK);
  }
  Bind(u"MenuItem_PresentationSetAsLogoBK", Action_ResourcePresentationSetAsLogoBK);

  // Takes the handler as a member function pointer, so one lambda can wire every menu below. The
  // inner lambda copies Handler, because it is called long after BindMenus has returned.
  auto OnPopup = [this](TPopupMenu* Menu, void (TFormLumorasceneMain::*Handler)(TObject*)) {
    if (Menu) Menu->OnPopup = [this, Handler](TObject* Sender) { (this->*Handler)(Sender); };
  };
  OnPopup(PopupMenu_AddTheme, &TFormLumorasceneMain::PopupMenu_AddThemePopup);
  OnPopup(PopupMenu_ThemeItemAction, &TFormLumorasceneMain::PopupMenu_ThemeItemActionPopup);
  OnPopup(PopupMenu_GenericMediaItemAction, &TFormLumorasceneMain::PopupMenu_GenericMediaItemActionPopup);
  // The video, image and feed menus share a handler: it works from the media selector's selection
  // and doesn't need to know which menu opened.
  for (TPopupMenu* M : {PopupMenu_VideoMediaItemAction, PopupMenu_ImageMediaItemAction, PopupMenu_FeedMediaItemAction})
    OnPopup(M, &TFormLumorasceneMain::PopupMenu_MediaItemActionPopup);
  OnPopup(PopupMenu_PresentationItemAction, &TFormLumorasceneMain::PopupMenu_PresentationItemActionPopup);
  OnPopup(PopupMenu_Outputs, &TFormLumorasceneMain::PopupMenu_OutputsPopup);
  // One click handler serves the three outputs and tells them apart by the item's Tag.
  for (TMenuItem* M : {MenuItem_LiveOutput, MenuItem_AltOutput, MenuItem_FoldBackOutput})
    if (M) M->OnClick = [this](TObject* Sender) { MenuItem_OutputClick(Sender); };

  // This button keeps one fixed menu, whose entries are brought up to date in
  // PopupMenu_OutputsPopup. The schedule, library and item buttons instead get their menu assigned
  // in their OnSelect handlers.
  if (ToolButton_LiveFoldBackOuputSelect) ToolButton_LiveFoldBackOuputSelect->SetDropDownMenu(PopupMenu_Outputs);
  if (ToolButton_ScheduleAction) {
    ToolButton_ScheduleAction->OnSelect = [this](TObject* Sender) { kvSpeedButton_ScheduleActionDropDown(Sender); };
    ToolButton_ScheduleAction->OnMouseDown = [this](TObject* Sender, TMouseButton Button, TShiftState Shift, float X,
                                                    float Y) {
      ToolButton_ScheduleActionMouseDown(Sender, Button, Shift, X, Y);
    };
  }
  if (auto* B = FindComponentAs<TkvSpeedButton>(u"ToolButton_AddThemesItem")) {
    B->OnClick = [this](TObject* Sender) { ToolButton_AddThemeItemClick(Sender); };
    B->OnMouseDown = [this](TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y) {
      ToolButton_ItemAddMouseDown(Sender, Button, Shift, X, Y);
    };
  }
  // Each kind gives two button names, such as ToolButton_SongLibraryAction and
  // ToolButton_SongItemAction. The kinds can share handlers because those ask for the active
  // library or item list, not for the kind of the button.
  for (const char16_t* Kind : {u"Song", u"Scripture", u"Media", u"Presentation", u"Theme"}) {
    if (auto* B = FindComponentAs<TkvSpeedButton>(String(u"ToolButton_") + Kind + u"LibraryAction")) {
      B->OnSelect = [this](TObject* Sender) { ToolButton_LibraryActionDropDown(Sender); };
      B->OnMouseDown = [this](TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y) {
        ToolButton_LibraryActionMouseDown(Sender, Button, Shift, X, Y);
      };
    }
    if (auto* B = FindComponentAs<TkvSpeedButton>(String(u"ToolButton_") + Kind + u"ItemAction")) {
      B->OnSelect = [this](TObject* Sender) { ToolButton_ItemActionDropDown(Sender); };
      B->OnMouseDown = [this](TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y) {
        ToolButton_ItemActionMouseDown(Sender, Button, Shift, X, Y);
      };
    }
  }
  if (ToolButton_ResourceAddToSchedule)
    ToolButton_ResourceAddToSchedule->OnClick = [this](TObject* Sender) {
      ToolButton_ResourceAddToScheduleClick(Sender);
    };
  if (ToolButton_ResourceGoLive)
    ToolButton_ResourceGoLive->OnClick = [this](TObject* Sender) { ToolButton_ResourceGoLiveClick(Sender); };
  if (ToolButton_Alerts) ToolButton_Alerts->OnSelect = [this](TObject* Sender) { ToolButton_AlertsSelect(Sender); };
  if (ToolButton_Remote) ToolButton_Remote->OnSelect = [this](TObject* Sender) { ToolButton_RemoteSelect(Sender); };
}

// Picks the "new theme" action that fits the library resource type shown at the moment, with the
// general one for any other type. The add button, the add-theme menu and the theme item menu all
// take their action from here, so they agree on the kind of theme they create.
TCustomAction* TFormLumorasceneMain::ThemeNewAction() {
  switch (LibraryResourceType()) {
    case rSongTheme: return Action_ResourceSongThemeNew;
    case rScriptureTheme: return Action_ResourceScriptureThemeNew;
    case rPresentationTheme: return Action_ResourcePresentationThemeNew;
    default: return Action_ResourceThemeNew;
  }
}

// --- Tool buttons ------------------------------------------------------------------------------

void TFormLumorasceneMain::kvSpeedButton_ScheduleActionDropDown(TObject*) {
  // The menu is fetched again at every selection, so the button follows whatever SchedulePopupMenu
  // returns for the selector at that time.
  if (ToolButton_ScheduleAction) ToolButton_ScheduleAction->SetDropDownMenu(SchedulePopupMenu(ScheduleSelector));
}

void TFormLumorasceneMain::ToolButton_ScheduleActionMouseDown(TObject*, TMouseButton, TShiftState, float, float) {
  if (ScheduleSelector) ScheduleSelector->SetFocus();
}

void TFormLumorasceneMain::ToolButton_AddThemeItemClick(TObject*) {
  // The action is chosen at the click, as the library shown may have changed since the last one.
  // The button isn't linked to the action, so the enabled state has to be checked here.
  TCustomAction* A = ThemeNewAction();
  if (A && A->Enabled()) A->Execute();
}

void TFormLumorasceneMain::ToolButton_LibraryActionDropDown(TObject* Sender) {
  // The sender is the button that gets the menu, which lets the five library buttons share this
  // handler. A sender of another class is ignored.
  if (auto* B = dynamic_cast<TkvSpeedButton*>(Sender)) B->SetDropDownMenu(CollectionPopupMenu(GetLibraryCtrl()));
}

void TFormLumorasceneMain::ToolButton_LibraryActionMouseDown(TObject*, TMouseButton, TShiftState, float, float) {
  FocusActiveLibrary();
}

void TFormLumorasceneMain::ToolButton_ItemActionDropDown(TObject* Sender) {
  // As for the library buttons, but with the menu of the active item list.
  if (auto* B = dynamic_cast<TkvSpeedButton*>(Sender)) B->SetDropDownMenu(ItemPopupMenu(ActiveItemSelector()));
}

void TFormLumorasceneMain::ToolButton_ItemActionMouseDown(TObject*, TMouseButton, TShiftState, float, float) {
  FocusActiveItemSelector();
}

void TFormLumorasceneMain::ToolButton_ItemAddMouseDown(TObject*, TMouseButton, TShiftState, float, float) {
  FocusActiveItemSelector();
}

void TFormLumorasceneMain::ToolButton_ResourceAddToScheduleClick(TObject*) {
  // The context is set last, so it ends as glcResource whatever adding the items and moving the
  // focus did to it.
  AddSelectedToSchedule();
  FocusActiveItemSelector();
  SetGoLiveContext(glcResource);
}

void TFormLumorasceneMain::ToolButton_ResourceGoLiveClick(TObject*) {
  FocusActiveItemSelector();
  GoLiveFromResource(false);
}

// With apfDontCare the popup opens on the tab used last.
void TFormLumorasceneMain::ToolButton_AlertsSelect(TObject*) { ShowAlertsPopup(apfDontCare); }

// --- Menus prepared as they open ---------------------------------------------------------------

void TFormLumorasceneMain::PopupMenu_AddThemePopup(TObject*) {
  // Set at every opening, because the fitting action changes with the library shown.
  if (MenuItem_NewThemeItem) MenuItem_NewThemeItem->SetAction(ThemeNewAction());
}

// Points the shared menu entries at the actions for the selected theme's type, then sets their
// enabled and checked state. The actions must already exist, since they are used here without null
// checks.
void TFormLumorasceneMain::PopupMenu_ThemeItemActionPopup(TObject*) {
  if (!ThemeSelector) return;
  const bool E = ThemeSelector->CanEdit();
  // Deleting needs at least one selected theme, while editing and setting as default follow
  // CanEdit.
  Action_ResourceThemeDelete->SetEnabled(ThemeSelector->SelectedCount() > 0);
  // The actions that belong to one theme type, with the section of the global theme where that
  // type's default is stored. A null Section marks a type that can't be a default; AltSetAs is
  // then null as well and must not be used.
  struct TKind {
    TCustomAction* Edit;
    TCustomAction* SetAs;
    TCustomAction* AltSetAs;
    const char16_t* Section;
  };
  // The starting value stands for a theme of no particular type: it has a general edit action, and
  // its "set as default" action is switched off further down.
  TKind Kind{Action_ResourceThemeEdit, Action_ResourceThemeSetAs, nullptr, nullptr};
  switch (ThemeSelector->SelectedPresentationType()) {
    case ptPresentationTheme:
      Kind = {Action_ResourcePresentationThemeEdit, Action_ResourceThemeSetAsPresentationTheme,
              Action_ResourceThemeSetAsAltPresentationTheme, u"Default_Presentation_BK"};
      break;
    case ptSongTheme:
      Kind = {Action_ResourceSongThemeEdit, Action_ResourceThemeSetAsSongTheme, Action_ResourceThemeSetAsAltSongTheme,
              u"Default_Song_BK"};
      break;
    case ptScriptureTheme:
      Kind = {Action_ResourceScriptureThemeEdit, Action_ResourceThemeSetAsScriptureTheme,
              Action_ResourceThemeSetAsAltScriptureTheme, u"Default_Scripture_BK"};
      break;
    default: break;
  }
  if (MenuItem_EditThemeItem) MenuItem_EditThemeItem->SetAction(Kind.Edit);
  if (MItem_ThemeSetAsDefault) MItem_ThemeSetAsDefault->SetAction(Kind.SetAs);
  if (Kind.Section) {
    const int64_t RowID = FocusedRowID(ThemeSelector);
    Kind.SetAs->SetEnabled(E);
    // Ticks the entry if this theme is the current default. For a song theme in row 12, that means
    // Default_Song_BK holds ID 12 together with the FileType of ptTheme.
    Kind.SetAs->SetChecked(IsStoredDefault(GetLiveGlobalTheme(), Kind.Section, RowID, int32_t(ptTheme)));
    if (MItem_ThemeSetAsAltDefault) {
      MItem_ThemeSetAsAltDefault->SetAction(Kind.AltSetAs);
      if (AltEnabled()) {
        Kind.AltSetAs->SetEnabled(E);
        // The same section and row as above, but looked up in the alternate output's global theme,
        // so a theme can be the default of one output and not of the other.
        Kind.AltSetAs->SetChecked(IsStoredDefault(GetAltGlobalTheme(), Kind.Section, RowID, int32_t(ptTheme)));
      }
      // The item takes the action's visibility; the alternate entry shows only with the
      // alternate output.
      MItem_ThemeSetAsAltDefault->SetVisible(AltEnabled());
    }
  } else {
    Kind.SetAs->SetEnabled(false);
  }
  if (MenuItem_AddThemeItem) MenuItem_AddThemeItem->SetAction(ThemeNewAction());
  // Comes after SetAction, because linking an action makes the item take over the action's state,
  // which would replace a value set earlier.
  if (MenuItem_EditThemeItem) MenuItem_EditThemeItem->SetEnabled(E);
  // Runs last, when the visibility of the entries is settled.
  TkvMenuUtils::AutoLineReduction(PopupMenu_ThemeItemAction);
}

// Prepares the menu for media of any kind, so the edit entry has to be pointed at the editor for
// the selected kind each time.
void TFormLumorasceneMain::PopupMenu_GenericMediaItemActionPopup(TObject*) {
  const int32_t Count = MediaSelector ? MediaSelector->SelectedCount() : 0;
  const TkvResourceContext Kind = SelectedItemResourceType();
  // Exactly one item must be selected, and audio and DVD are ruled out. One image passes; two
  // images or one audio file don't.
  const bool CanSetAs = Count == 1 && Kind != rAudio && Kind != rDVD;
  if (MItem_GenericMediaSetAs) MItem_GenericMediaSetAs->SetEnabled(CanSetAs);
  Action_ResourceMediaSetAsLogoBK->SetEnabled(CanSetAs);
  if (!MenuItem_EditResourceItem) return;
  if (Count != 1) {
    // Without a single selected item there is no editor to choose. Text and state are set by hand,
    // as the entry may still carry those of the action from an earlier opening, such as "&Edit
    // Video...".
    MenuItem_EditResourceItem->SetAction(nullptr);
    MenuItem_EditResourceItem->SetText(u"&Edit...");
    MenuItem_EditResourceItem->SetEnabled(false);
    return;
  }
  TCustomAction* Edit = nullptr;
  switch (Kind) {
    case rVideo: Edit = Action_ResourceVideoEdit; break;
    case rImage: Edit = Action_ResourceImageEdit; break;
    case rAudio: Edit = Action_ResourceAudioEdit; break;
    case rFeed: Edit = Action_ResourceFeedEdit; break;
    case rDVD: Edit = Action_ResourceDVDEdit; break;
    default: break;
  }
  MenuItem_EditResourceItem->SetAction(Edit);
  // A kind without an editor: the plain entry, off.
  if (!Edit) MenuItem_EditResourceItem->SetText(u"&Edit...");
  // Set after SetAction, so that linking the action doesn't override it.
  MenuItem_EditResourceItem->SetEnabled(Edit != nullptr);
}

// Copying to a theme accepts several selected items, but the logo background is a single item,
// hence the two different count tests.
void TFormLumorasceneMain::PopupMenu_MediaItemActionPopup(TObject*) {
  const int32_t Count = MediaSelector ? MediaSelector->SelectedCount() : 0;
  Action_CopyToTheme->SetEnabled(Count > 0);
  Action_ResourceMediaSetAsLogoBK->SetEnabled(Count == 1);
  // The stored default keeps a presentation type, so the media type is converted before the
  // comparison. Without a selector the count is 0, which switches both actions off.
  const int32_t FileType =
      MediaSelector ? int32_t(MediaTypeToPresentationType(MediaSelector->SelectedMediaType())) : int32_t(ptNone);
  Action_ResourceMediaSetAsLogoBK->SetChecked(
      IsStoredDefault(GetLiveGlobalTheme(), u"Default_Logo_BK", FocusedRowID(MediaSelector), FileType));
}

void TFormLumorasceneMain::PopupMenu_PresentationItemActionPopup(TObject*) {
  // E also covers the missing selector: where it is false, the && further down stops before
  // PresentationSelector is used.
  const bool E = PresentationSelector && PresentationSelector->CanEdit();
  if (MItem_EditPresentation) MItem_EditPresentation->SetEnabled(E);
  // Being editable isn't enough here: an item of a type other than ptPresentation can be edited
  // but not set as the logo background.
  Action_ResourcePresentationSetAsLogoBK->SetEnabled(E && PresentationSelector->SelectedPresentationType() ==
                                                              ptPresentation);
  Action_ResourcePresentationSetAsLogoBK->SetChecked(IsStoredDefault(
      GetLiveGlobalTheme(), u"Default_Logo_BK", FocusedRowID(PresentationSelector), int32_t(ptPresentation)));
}

void TFormLumorasceneMain::PopupMenu_OutputsPopup(TObject*) {
  // The live output has no flag of its own; it is the one previewed when both others are off.
  if (MenuItem_LiveOutput) MenuItem_LiveOutput->SetIsChecked(!FPreviewingAlt && !FPreviewingFoldBack);
  if (MenuItem_AltOutput) {
    MenuItem_AltOutput->SetIsChecked(FPreviewingAlt);
    // The alternate and foldback entries are shown only while their output is enabled, whatever is
    // being previewed.
    MenuItem_AltOutput->SetVisible(AltEnabled());
  }
  if (MenuItem_FoldBackOutput) {
    MenuItem_FoldBackOutput->SetIsChecked(FPreviewingFoldBack);
    MenuItem_FoldBackOutput->SetVisible(FoldBackEnabled());
  }
  TkvMenuUtils::AutoLineReduction(PopupMenu_Outputs);
}

void TFormLumorasceneMain::MenuItem_OutputClick(TObject* Sender) {
  auto* Item = dynamic_cast<TMenuItem*>(Sender);
  if (!Item) return;
  // Tag 1 means the alternate output, 2 the foldback output, and any other value the live output.
  // Tag 2, for example, gives false and true. Both flags are written at each click, so they are
  // never left on together; the check marks follow at the menu's next opening.
  FPreviewingAlt = Item->Tag() == 1;
  FPreviewingFoldBack = Item->Tag() == 2;
  UpdateLiveFoldBackOutputButton();
}

// --- Alerts popup ------------------------------------------------------------------------------

void TFormLumorasceneMain::ShowAlertsPopup(TkvAlertFocus AlertFocus) {
  // Frame_AlertsList doubles as the sign that the popup is open, so a second request during its
  // run does nothing.
  if (Frame_AlertsList || !AlertsFront().Available()) return;
  auto* Popup = TFrame_AlertsList::Create(this, GetNurseryEnabled(), GetMessageAlertEnabled(),
                                          GetFoldBackMessageAlertEnabled(), AlertFocus);
  // Stored before the popup runs, so the test above holds for calls that come in meanwhile.
  Frame_AlertsList = Popup;
  TlmOptions* Options = GetOptions();
  // Whatever the popup's run gives, its state is stored and it is freed.
  auto Finish = [this, Popup, Options] {
    // The last tab goes into the live global theme first, and the user settings are then written
    // from that theme's properties. Without a live theme the tab isn't kept, but the sizes below
    // still are.
    if (TkvPresentation* Live = GetLiveGlobalTheme()) {
      Live->SetGlobalStylePropertyValue(u"U", cUserSettings, cLastAlertTab, dtInt, Variant(Popup->LastAlertTab()));
      if (TkvPropertySet* G = Live->Globals()) Options->WriteUserSettings(*G, cUserSettings);
    }
    if (Popup->SplitterPanel_Live) Options->SaveSplitterSize(Popup->SplitterPanel_Live);
    Options->SaveWinSize(cAlertPopupWindow, Popup);
    // Cleared before the delete, so the field never points at a freed frame and the next request
    // can open a new popup.
    Frame_AlertsList = nullptr;
    delete Popup;
  };
  try {
    Options->LoadWinSize(cAlertPopupWindow, Popup);
    if (Popup->SplitterPanel_Live) Options->LoadSplitterSize(Popup->SplitterPanel_Live, -1);
    // A caller that asks for a certain focus has passed it to Create, so the remembered tab is
    // restored only for apfDontCare. If none was ever stored, tab 0 is used.
    if (AlertFocus == apfDontCare)
      Popup->SetLastAlertTab(
          Options->UserSettings()->GetPropertyValue(cUserSettings, cLastAlertTab, int32_t(0)).AsInteger());
    // The call has to last until the popup has closed, as Finish frees the frame right after it.
    Popup->Popup(ToolButton_Alerts, TPlacement::Bottom, true);
  } catch (...) {
    // The normal path calls Finish outside the try block. An exception from that call therefore
    // can't lead back here and free the popup twice.
    Finish();
    throw;
  }
  Finish();
}

// --- Remote-devices popup ---------------------------------------------------------------------

void TFormLumorasceneMain::ToolButton_RemoteSelect(TObject*) {
  // Run once the popup has closed: the dialog of a MIDI control the list asked to edit.
  const std::shared_ptr<bool> Alive = FAlive;
  // Captures the Alive flag and not the form, because it runs from the queue and the window may be
  // gone by then. An empty UID means no control was picked for editing.
  auto EditMidiControl = [Alive] {
    if (!*Alive) return;
    IlmMidiFront& Midi = MidiFront();
    const String UID = Midi.TakeControlToEdit();
    if (!UID.empty()) Midi.ConfigureMidiControl(UID);
  };
  // The tag is 1 while the popup runs and is put back to 0 on both the normal and the exception
  // path; a new early exit must do the same.
  if (ToolButton_Remote) ToolButton_Remote->SetTag(1);
  UpdateRemoteControlState(false);
  IlmRemoteControlFront& Remote = RemoteControlFront();
  bool ClientsChanged = false;
  FInRemotePopup = true;
  try {
    ClientsChanged = Remote.PopupRemote(ToolButton_Remote);
  } catch (...) {
    FInRemotePopup = false;
    if (ToolButton_Remote) ToolButton_Remote->SetTag(0);
    throw;
  }
  FInRemotePopup = false;
  // Clients and MIDI controls are written only if the popup changed them.
  if (ClientsChanged) Remote.SaveClients();
  IlmMidiFront& Midi = MidiFront();
  if (Midi.ResetChanged()) Midi.SaveControls();
  if (ToolButton_Remote) ToolButton_Remote->SetTag(0);
  {
    // The inner braces keep the server lock just long enough to read the revision, so it isn't
    // held while the MIDI controls are freed.
    TRemoteServerLock Lock(Remote);
    FRSLastNonPairedRev = Remote.NonPairedRev();
  }
  // Comes after SaveControls, so changed controls are saved before they are freed.
  if (FWantMidiClose) FreeMidiControls();
  // ForceQueue defers the call even on the main thread, so the dialog opens after this handler has
  // returned and not inside it.
  TThread::ForceQueue(nullptr, EditMidiControl);
}

// --- Demo data ---------------------------------------------------------------------------------

void TFormLumorasceneMain::RunCheckForDemoData(bool IsManual) {
  // The check may call back after the window has been destroyed. The copied flag outlives the
  // form, and the callback tests it before it touches any member.
  const std::shared_ptr<bool> Alive = FAlive;
  CloudFront().CheckForDemoData(IsManual, [this, Alive] {
    if (!*Alive) return;
    for (TkvBaseSelector* List :
         std::initializer_list<TkvBaseSelector*>{SongSelector, MediaSelector, PresentationSelector, ThemeSelector})
      if (List) List->RefreshData();
  });
}

void TFormLumorasceneMain::SuperfontsChanged() {
  // Either view, or the editor inside it, may not exist yet; such a view is skipped.
  for (TFrame_OutlineView* View : {Frame_PrevOutlineView, Frame_LiveOutlineView})
    if (View && View->OutlineEdit) View->OutlineEdit->SuperfontsChanged();
}

// --- Schedules ---------------------------------------------------------------------------------

void TFormLumorasceneMain::ReopenMenuItemClick(TObject* Sender) {
  // In a menu text a single & marks the shortcut letter, so a real one is written twice. "Songs &&
  // Hymns" becomes "Songs & Hymns" again. The item's text is used as the file name, so it must
  // hold the full name and nothing else.
  if (auto* Item = dynamic_cast<TMenuItem*>(Sender))
    OpenScheduleFile(StringReplace(Item->Text(), u"&&", u"&", {rfReplaceAll}));
}

// Opens a schedule unless one is already being opened or saved or another form is modal; in both
// cases the user gets a message and the current schedule stays as it is. ScheduleSelector must
// exist, as it is used without a check.
void TFormLumorasceneMain::OpenScheduleFile(const String& FileName) {
  if (ScheduleSelector->Busy()) {
    TkvMessageDlg::kvMessageDlg(u"Lumorascene is already in the process of opening or saving a Schedule.",
                                mtInformation, TMsgDlgButtons{mbOK}, 0, mrOk);
    return;
  }
  for (int32_t I = 0, N = Screen()->FormCount(); I < N; ++I) {
    TCommonCustomForm* F = Screen()->Forms(I);
    // The main window itself is left out of the test, so only another modal form blocks the
    // opening.
    if (F != this && F->FormState().Contains(TFmxFormState::Modal)) {
      TkvMessageDlg::kvMessageDlg(u"Please close the active window before trying to load a Schedule.", mtInformation,
                                  TMsgDlgButtons{mbOK}, 0, mrOk);
      return;
    }
  }
  // A file enters the reopen list only once it has been opened successfully, so a failed name
  // isn't added. The check that follows runs in either case.
  if (ScheduleSelector->OpenSchedule(FileName)) AddToReopenList(FileName);
  // The check shows itself only when it finds something in the open schedule to show.
  TForm_ScheduleCheck::LoadIfNeeded(this, ScheduleSelector, GetLiveGlobalTheme(), true);
}
