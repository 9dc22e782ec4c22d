// TFormLumorasceneMain: its context menus, prepared just before they open (what is visible
// and enabled, how the delete entry reads), the collection commands of the library tree in
// focus, the open-file dialog that adds files to a list, the focus moves between the lists,
// the MIDI controls and the clearing of the thumbnail caches.
#include "LMform.LumorasceneMain.FMX.h"

#include <utility>

#include "FMX.Menus.h"
#include "KV.Dialogs.FMX.h"
#include "KV.MenuUtils.FMX.h"
#include "KVctrl.BaseSelector.FMX.h"
#include "LM.HotKeys.h"
#include "LM.LibraryPanes.h"
#include "LM.Main.Fronts.h"
#include "LM.Options.h"
#include "LM.SlideThumbnailBuilder.h"
#include "LMctrl.FileSelector.FMX.h"
#include "LMctrl.PresentationSelector.FMX.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMctrl.ScriptureSelector.FMX.h"
#include "System.Actions.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

// The tag of the scripture tree's entry of more translations to download.
constexpr int32_t cMoreTranslationsTag = 256;
// No node in focus.
constexpr int32_t cNoCollectionNode = 4;

// Name is the key by which FindAction gets the action back, so a name changed here must change
// alike in the entries of cContextMenus and in every FindAction call below. The ampersand in a
// caption marks its accelerator key.
struct TContextAction {
  const char16_t* Name;
  const char16_t* Caption;
};

// The actions the context menus show; their commands are assigned where they are built. (The
// theme list's delete action comes with its menu, in the tool buttons' menus; the schedule
// menu's actions come with the schedule commands, made before these menus.)
constexpr TContextAction cContextActions[] = {
    {u"Action_ResourceSongEdit", u"&Edit..."},
    {u"Action_ResourceSongUpdateSchedule", u"&Update in Schedule"},
    {u"Action_ResourceSongDelete", u"Delete"},
    {u"Action_ResourceScriptureDelete", u"Delete"},
    {u"Action_ResourceMediaDelete", u"Delete"},
    {u"Action_ResourcePresentationDelete", u"Delete"},
    {u"Action_CollectionNewFolder", u"New &Folder"},
    {u"Action_CollectionNewCollection", u"New &Collection"},
    {u"Action_CollectionNewMyFolder", u"New My F&older"},
    {u"Action_CollectionNewMyCollection", u"New My Co&llection"},
    {u"Action_CollectionRename", u"&Rename"},
    {u"Action_CollectionDuplicate", u"D&uplicate"},
    {u"Action_CollectionEdit", u"&Edit..."},
    {u"Action_CollectionDelete", u"&Delete"},
    {u"Action_HideBible", u"&Hide Translation"},
    {u"Action_AddBibles", u"&Add Translations..."},
    {u"Action_ClearThumbnails", u"Clear Thumbnail Cache"},
};

// One entry of a context menu: its name, the action it runs (nil: a separator line) and its
// tag (1: needs exactly one selected item; 2: an open schedule and selected items).
struct TContextEntry {
  // Each entry becomes a component owned by the form, and component names have to be unique within
  // one owner. Entries that run the same action from two menus therefore need two different names,
  // as the two collection menus show.
  const char16_t* Name;
  const char16_t* Action;
  int32_t Tag;
};
// Entries only refers to an array that the compiler keeps for the braced list. That array lasts as
// long as the table because the table is a static object; a TContextMenu assembled from local
// lists inside a function and returned would point at a dead array.
struct TContextMenu {
  const char16_t* Name;
  std::initializer_list<TContextEntry> Entries;
};

// Entries appear in the order written here. The three online menus start without entries, so what
// they show comes from AppendPopupMenuItems when ItemPopupMenu prepares them. Both collection
// menus share their actions, so one state set on an action holds for both.
const TContextMenu cContextMenus[] = {
    {u"PopupMenu_Schedule",
     {{u"MenuItem_ScheduleEdit", u"Action_ScheduleEdit", 0},
      {u"MenuItem_ScheduleTitleEdit", u"Action_ScheduleTitleEdit", 0},
      {u"MenuItem_ScheduleNoteEdit", u"Action_ScheduleNoteEdit", 0},
      {u"MenuItem_ScheduleLine1", nullptr, 0},
      {u"MenuItem_ScheduleMoveUp", u"Action_ScheduleMoveUp", 0},
      {u"MenuItem_ScheduleMoveDown", u"Action_ScheduleMoveDown", 0},
      {u"MenuItem_ScheduleCollapseAll", u"Action_ScheduleCollapseAllItems", 0},
      {u"MenuItem_ScheduleExpandAll", u"Action_ScheduleExpandAllItems", 0},
      {u"MenuItem_ScheduleLine2", nullptr, 0},
      {u"MenuItem_ScheduleRefreshThumbnails", u"Action_ScheduleRefreshThumbnails", 0},
      {u"MenuItem_CheckScheduleForChanges", u"Action_CheckScheduleForChanges", 0},
      {u"MenuItem_ScheduleLine3", nullptr, 0},
      {u"MenuItem_ScheduleDelete", u"Action_ScheduleDelete", 0}}},
    {u"PopupMenu_SongItemAction",
     {{u"MenuItem_EditSongItem", u"Action_ResourceSongEdit", 1},
      {u"MenuItem_SongUpdateSchedule", u"Action_ResourceSongUpdateSchedule", 2},
      {u"MenuItem_SongLine", nullptr, 0},
      {u"MenuItem_DeleteSongItem", u"Action_ResourceSongDelete", 0}}},
    {u"PopupMenu_ScriptureItemAction", {{u"MenuItem_DeleteScriptureItem", u"Action_ResourceScriptureDelete", 0}}},
    {u"PopupMenu_AudioMediaItemAction", {{u"MenuItem_DeleteAudioItem", u"Action_ResourceMediaDelete", 0}}},
    {u"PopupMenu_DVDMediaItemAction", {{u"MenuItem_DeleteDVDItem", u"Action_ResourceMediaDelete", 0}}},
    {u"PopupMenu_SongOnlineItemAction", {}},
    {u"PopupMenu_ScriptureDownloadItemAction", {}},
    {u"PopupMenu_MediaOnlineItemAction", {}},
    {u"PopupMenu_CollectionEdit",
     {{u"MenuItem_CollectionNewFolder", u"Action_CollectionNewFolder", 0},
      {u"MenuItem_CollectionNewCollection", u"Action_CollectionNewCollection", 0},
      {u"MenuItem_CollectionNewMyFolder", u"Action_CollectionNewMyFolder", 0},
      {u"MenuItem_CollectionNewMyCollection", u"Action_CollectionNewMyCollection", 0},
      {u"MenuItem_CollectionLine1", nullptr, 0},
      {u"MenuItem_CollectionEdit", u"Action_CollectionEdit", 0},
      {u"MenuItem_CollectionRename", u"Action_CollectionRename", 0},
      {u"MenuItem_CollectionDuplicate", u"Action_CollectionDuplicate", 0},
      {u"MenuItem_CollectionLine2", nullptr, 0},
      {u"MenuItem_CollectionDelete", u"Action_CollectionDelete", 0}}},
    {u"PopupMenu_ScriptureCollectionEdit",
     {{u"MenuItem_ScriptureCollectionNewFolder", u"Action_CollectionNewFolder", 0},
      {u"MenuItem_ScriptureCollectionNewCollection", u"Action_CollectionNewCollection", 0},
      {u"MenuItem_ScriptureCollectionNewMyFolder", u"Action_CollectionNewMyFolder", 0},
      {u"MenuItem_ScriptureCollectionNewMyCollection", u"Action_CollectionNewMyCollection", 0},
      {u"MenuItem_ScriptureCollectionLine1", nullptr, 0},
      {u"MenuItem_ScriptureCollectionRename", u"Action_CollectionRename", 0},
      {u"MenuItem_ScriptureCollectionDelete", u"Action_CollectionDelete", 0},
      {u"MenuItem_ScriptureCollectionLine2", nullptr, 0},
      {u"MenuItem_HideBible", u"Action_HideBible", 0},
      {u"MenuItem_AddBibles", u"Action_AddBibles", 0}}},
};

// Whether the entry's action has a command to run.
bool HasExecuteHandler(const TMenuItem* Item) {
  // A separator has no action and so counts as having nothing to run, as does an action whose
  // OnExecute is unassigned.
  TBasicAction* A = Item->Action();
  return A && bool(A->OnExecute);
}

// A null action is skipped, so the result of FindAction can be passed straight in.
void SetActionState(TCustomAction* Action, bool Enabled) {
  if (Action) Action->SetEnabled(Enabled);
}

}  // namespace

// ---------------------------------------------------------------------------
// The context menus and their actions
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::CreateContextMenus() {
  // The actions must exist and carry their names before the menus are built, because the second
  // loop finds them by name. The schedule actions are not in this table and have to be there
  // already when this method runs.
  for (const TContextAction& C : cContextActions) {
    auto* A = new TCustomAction(this);
    A->SetName(C.Name);
    A->SetCaption(C.Caption);
    A->SetActionList(ActionList_Main);
  }
  for (const TContextMenu& M : cContextMenus) {
    auto* Menu = new TPopupMenu(this);
    Menu->SetName(M.Name);
    for (const TContextEntry& E : M.Entries) {
      auto* Item = new TMenuItem(this);
      Item->SetName(E.Name);
      Item->SetTag(E.Tag);
      Item->SetParent(Menu);
      // An item bound to an action follows that action's caption, visibility and enabled state,
      // which is why the methods below mostly change actions and not items. A text of a single
      // dash is what FMX draws as a separator line.
      if (E.Action)
        Item->SetAction(FindAction(E.Action));
      else
        Item->SetText(u"-");
    }
  }
  // The captured form also owns the action, so the handler does not outlive the object it calls.
  FindAction(u"Action_ClearThumbnails")->OnExecute = [this](TObject*) { ClearAllThumbnails(); };
  // SetCollectionContext refreshes the actions only when the control changes. Without this first
  // call the collection commands would keep their default state until some tree became the
  // context.
  UpdateCollectionActions();
}

// The count comes from the sender while the index and type come from ScheduleSelector. A sender
// that is not a selector counts as zero selected, which turns off every command that needs a
// selection.
TPopupMenu* TFormLumorasceneMain::SchedulePopupMenu(TObject* Sender) {
  auto* List = dynamic_cast<TkvBaseSelector*>(Sender);
  const int32_t Selected = List ? List->SelectedCount() : 0;
  const int32_t Index = ScheduleSelector->SelectedIndex();
  // Title and note belong to a whole schedule item, so their entries disappear when the selected
  // row is of another view type, such as a part of an item.
  const bool WholeItem = ScheduleSelector->ViewTypeForIndex(Index) == vtPresentation;
  FindAction(u"Action_ScheduleTitleEdit")->SetVisible(WholeItem);
  FindAction(u"Action_ScheduleNoteEdit")->SetVisible(WholeItem);

  // These two commands work on the schedule as a whole and need no selection, just an open
  // schedule with at least one presentation.
  const bool HasItems = ScheduleSelector->Active() && ScheduleSelector->PresentationCount() > 0;
  SetActionState(FindAction(u"Action_ScheduleRefreshThumbnails"), HasItems);
  SetActionState(FindAction(u"Action_CheckScheduleForChanges"), HasItems);

  // The presentation editor opens every kind but these.
  bool Editable = false;
  // The type is asked for only when exactly one row is selected. Kinds not listed fall to the
  // default and count as editable, so a new kind without an editor has to be added to the list.
  if (Selected == 1) {
    switch (ScheduleSelector->GetPresentationType(Index)) {
      case ptNone:
      case ptVideo:
      case ptImage:
      case ptDVD:
      case ptAudio:
      case ptWeb:
      case ptPowerPoint: break;
      default: Editable = true;
    }
  }
  SetActionState(FindAction(u"Action_ScheduleEdit"), Editable);
  SetActionState(FindAction(u"Action_ScheduleTitleEdit"), Selected == 1);
  SetActionState(FindAction(u"Action_ScheduleNoteEdit"), Selected == 1 && ScheduleSelector->UserZoom() >= 0);
  // These commands accept several rows. With three rows selected, edit, title and note are off
  // because the count is not 1, while delete, move, collapse and expand stay on.
  for (const char16_t* Name : {u"Action_ScheduleDelete", u"Action_ScheduleMoveUp", u"Action_ScheduleMoveDown",
                               u"Action_ScheduleCollapseAllItems", u"Action_ScheduleExpandAllItems"})
    SetActionState(FindAction(Name), Selected > 0);
  return FindComponentAs<TPopupMenu>(u"PopupMenu_Schedule");
}

// The library's current resource type picks the menu and the delete action; the selector supplies
// just the selection and where its content comes from. The result is null for a type without a
// menu, and callers have to expect that.
TPopupMenu* TFormLumorasceneMain::ItemPopupMenu(TkvBaseSelector* Selector) {
  TCustomAction* Delete = nullptr;
  const char16_t* MenuName = nullptr;
  switch (LibraryResourceType()) {
    case rSong:
      Delete = FindAction(u"Action_ResourceSongDelete");
      MenuName = u"PopupMenu_SongItemAction";
      break;
    case rScripture:
      Delete = FindAction(u"Action_ResourceScriptureDelete");
      MenuName = u"PopupMenu_ScriptureItemAction";
      break;
    case rMedia:
      Delete = FindAction(u"Action_ResourceMediaDelete");
      MenuName = u"PopupMenu_GenericMediaItemAction";
      break;
    case rPresentation:
      Delete = FindAction(u"Action_ResourcePresentationDelete");
      MenuName = u"PopupMenu_PresentationItemAction";
      break;
    case rTheme:
    case rSongTheme:
    case rScriptureTheme:
    case rPresentationTheme:
      Delete = FindAction(u"Action_ResourceThemeDelete");
      MenuName = u"PopupMenu_ThemeItemAction";
      break;
    // All media kinds share one delete action although their menus differ. Its caption and state
    // are therefore set again at each opening, since they may still be those of another list.
    case rVideo:
      Delete = FindAction(u"Action_ResourceMediaDelete");
      MenuName = u"PopupMenu_VideoMediaItemAction";
      break;
    case rImage:
      Delete = FindAction(u"Action_ResourceMediaDelete");
      MenuName = u"PopupMenu_ImageMediaItemAction";
      break;
    case rAudio:
      Delete = FindAction(u"Action_ResourceMediaDelete");
      MenuName = u"PopupMenu_AudioMediaItemAction";
      break;
    case rFeed:
      Delete = FindAction(u"Action_ResourceMediaDelete");
      MenuName = u"PopupMenu_FeedMediaItemAction";
      break;
    case rDVD:
      Delete = FindAction(u"Action_ResourceMediaDelete");
      MenuName = u"PopupMenu_DVDMediaItemAction";
      break;
    // The online types leave Delete null, so the delete block below is passed over for them.
    case rSongOnline: MenuName = u"PopupMenu_SongOnlineItemAction"; break;
    case rScriptureOnline: MenuName = u"PopupMenu_ScriptureDownloadItemAction"; break;
    case rMediaOnline: MenuName = u"PopupMenu_MediaOnlineItemAction"; break;
    default: break;
  }
  // The menus of the theme, media and presentation lists come with the form text of the tool
  // buttons' menus; a menu the form does not hold is none.
  TPopupMenu* Menu = MenuName ? FindComponentAs<TPopupMenu>(MenuName) : nullptr;

  if (Delete && Selector) {
    const bool Any = Selector->SelectedCount() > 0;
    Delete->SetVisible(Any);
    Delete->SetEnabled(Any);
    // A library ID of -1 means that the list shows a collection and not a library. The entry then
    // reads as a removal, from the collection or from its inclusions or exclusions; in a library
    // it reads as a deletion.
    const bool ShowsLibrary = Selector->LibraryID() != -1;
    if (!ShowsLibrary) {
      switch (Selector->CollectionLoadCtx()) {
        case clcAll: Delete->SetCaption(u"Remove"); break;
        case clcInclusions: Delete->SetCaption(u"Remove from Inclusions"); break;
        case clcExclusions: Delete->SetCaption(u"Remove from Exclusions"); break;
      }
    } else {
      Delete->SetCaption(u"Delete");
    }
    // This has to follow the SetVisible call above, which would otherwise show the entry again as
    // soon as something is selected. For scriptures only the library view hides it; in a
    // collection the removal entry stays.
    if (Selector == ScriptureDownloadSelector || (Selector == ScriptureSelector && ShowsLibrary))
      Delete->SetVisible(false);
  }

  if (Menu && Selector) {
    const int32_t Selected = Selector->SelectedCount();
    // Items with another tag keep the state of their action. With two songs selected and a
    // schedule open, the edit entry (tag 1) is off because 2 is not 1, and the update entry (tag
    // 2) is on provided its action has a handler.
    for (int32_t I = 0, N = Menu->ItemsCount(); I < N; ++I) {
      TMenuItem* Item = Menu->Items(I);
      if (Item->Tag() == 1)
        Item->SetEnabled(Selected == 1 && HasExecuteHandler(Item));
      else if (Item->Tag() == 2)
        Item->SetEnabled(ScheduleSelector->Active() && Selected > 0 && HasExecuteHandler(Item));
    }
    // The selector adds its own items after the loop, so the tag rules are not applied to them in
    // this pass.
    Selector->AppendPopupMenuItems(Menu);
  }
  return Menu;
}

// Only the menu is chosen here. The state of its commands is kept up to date beforehand by
// UpdateCollectionActions.
TPopupMenu* TFormLumorasceneMain::CollectionPopupMenu(TObject*) {
  return FindComponentAs<TPopupMenu>(LibraryResourceType() == rScripture ? u"PopupMenu_ScriptureCollectionEdit"
                                                                         : u"PopupMenu_CollectionEdit");
}

// ---------------------------------------------------------------------------
// The collection commands of the tree in focus
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::SetCollectionContext(TControl* Value) {
  // The same control again is ignored, so a change of the selected node within one tree does not
  // reach the actions this way; that needs a direct call of UpdateCollectionActions.
  if (Value == FCollectionContext) return;
  FCollectionContext = Value;
  UpdateCollectionActions();
}

// The context is a plain control and is cast across to the tree interface. No context and a
// control that is not a library tree both give a null Tree, and K then takes the value that turns
// the collection commands off.
void TFormLumorasceneMain::UpdateCollectionActions() {
  auto* Tree = dynamic_cast<IlmLibraryTree*>(FCollectionContext);
  const int32_t K = Tree ? int32_t(Tree->SelectedType()) : cNoCollectionNode;
  const bool Scripture = Tree && FCollectionContext == ScriptureLibrary;
  const bool Collection = K == ltFolder || K == ltCollection;

  for (const char16_t* Name : {u"Action_CollectionNewFolder", u"Action_CollectionNewCollection",
                               u"Action_CollectionNewMyFolder", u"Action_CollectionNewMyCollection"})
    FindAction(Name)->SetEnabled(K != cNoCollectionNode);
  FindAction(u"Action_CollectionRename")->SetEnabled(Collection);
  FindAction(u"Action_CollectionDuplicate")->SetEnabled(K == ltCollection);
  FindAction(u"Action_CollectionEdit")->SetEnabled(K == ltCollection);
  TCustomAction* Delete = FindAction(u"Action_CollectionDelete");
  Delete->SetEnabled(Collection);
  // Outside the scripture tree the entry stays visible and is merely disabled. In the scripture
  // tree it goes away on nodes that are neither folder nor collection.
  Delete->SetVisible(!Scripture || Collection);

  // The translation commands act on the scripture library alone; elsewhere they are off.
  const bool CanChangeBibles = Scripture && Tree->LibrarySelection() != cMoreTranslationsTag;
  TCustomAction* Hide = FindAction(u"Action_HideBible");
  Hide->SetEnabled(CanChangeBibles);
  // On a translation node of the scripture tree Hide shows and Delete does not; on a folder or
  // collection it is the other way round, so the two never appear together there.
  Hide->SetVisible(Scripture && K == ltLibrary);
  FindAction(u"Action_AddBibles")->SetEnabled(CanChangeBibles);
}

// ---------------------------------------------------------------------------
// Adding files through the open dialog
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::OpenResourceFiles(const String& Title, const String& FilterCaption,
                                             const std::vector<String>& Extensions, TkvBaseSelector* Selector) {
  // FilterCaption must bring its own closing bar, because the patterns are appended directly, and
  // each extension its leading dot. "Audio|" with .mp3 and .wav gives "Audio|*.mp3;*.wav|All
  // Files|*.*". With no extensions the caption is used unchanged as the whole filter.
  String Filter = FilterCaption;
  for (size_t I = 0; I < Extensions.size(); ++I) Filter += (I ? u";*" : u"*") + Extensions[I];
  if (!Extensions.empty()) Filter += u"|All Files|*.*";

  TkvOpenDialog Dialog(nullptr);
  Dialog.SetTitle(Title);
  Dialog.SetFilter(Filter);
  // The options are read, extended and written back, so the dialog's other defaults survive.
  TOpenOptions Options = Dialog.Options();
  Options.Include(ofAllowMultiSelect);
  Options.Include(ofFileMustExist);
  Dialog.SetOptions(Options);
  // A remembered folder that has gone leaves the dialog in its own default folder.
  const String Folder = GetOptions()->LoadPath(u"last_resource_path");
  if (!Folder.empty() && DirectoryExists(Folder)) Dialog.SetInitialDir(Folder);
  // Cancelling leaves both the remembered folder and the lists as they were.
  if (!Dialog.Execute()) return;

  std::vector<String> Files;
  for (int32_t I = 0, N = Dialog.Files()->Count(); I < N; ++I) Files.push_back(Dialog.Files()->Strings(I));
  if (Files.empty()) return;
  // The check above makes front() valid. The folder is stored before the files are handed over, so
  // it is remembered whatever the selector does with them.
  GetOptions()->SavePath(u"last_resource_path", ExtractFilePath(Files.front()));

  // The selector's real class decides who receives the files, and each takes the list in its own
  // form: a vector or the dialog's string list. A null selector or one of another class matches no
  // branch and nothing is added.
  if (auto* Media = dynamic_cast<TkvFileSelector*>(Selector)) {
    Media->AddFilesFromList(Files, TShiftState{});
    // Other file selectors share this branch, but only the main media list has the preview
    // refreshed.
    if (Selector == MediaSelector) MediaPreviewChanged();
  } else if (auto* Presentations = dynamic_cast<TkvPresentationSelector*>(Selector)) {
    Presentations->AddFilesFromList(*Dialog.Files(), TShiftState{});
  } else if (auto* Schedule = dynamic_cast<TkvScheduleSelector*>(Selector)) {
    Schedule->AddFilesFromList(Files);
  }
}

// ---------------------------------------------------------------------------
// Focus moves
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::FocusActiveItemSelector() {
  // When there is no active list, or it is hidden itself or through a parent, focus stays where it
  // is.
  if (TkvBaseSelector* S = ActiveItemSelector(); S && S->ParentedVisible()) S->SetFocus();
}

void TFormLumorasceneMain::FocusActiveLibrary() {
  if (TControl* Tree = GetLibraryCtrl(); Tree && Tree->ParentedVisible()) Tree->SetFocus();
}

// The message is posted, not sent, so the focus reset happens once the current event has been
// handled and is not undone by the rest of it.
void TFormLumorasceneMain::PostResetSearchFocus() {
  TkvMsgHandler::PostMessage(FMsgHandle, LM_RESET_SEARCH_FOCUS, 0, 0);
}

bool TFormLumorasceneMain::UsingMagicGoLiveKey() { return ArrowKeysNavigateSlides(); }

// ---------------------------------------------------------------------------
// MIDI controls
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::LoadMidiControls() {
  if (!RemoteControlFront().HasDelegate()) return;
  // A request to load cancels a pending close, and it does so before the loaded check so that it
  // also works when the controls are already there.
  FWantMidiClose = false;
  if (FMidiControlsLoaded) return;
  // The MIDI part makes its list and helper, loads the stored controls and binds each to the
  // remote-control delegate.
  (void)MidiFront().LoadMidiControls();
  FMidiControlsLoaded = true;
  // The flag was cleared above, so it is set here only if a close was asked for while the controls
  // were loading. That close is carried out now, unless the remote popup is open.
  // FMidiControlsLoaded is set first because FreeMidiControls resets it.
  if (FWantMidiClose && !FInRemotePopup) FreeMidiControls();
}

void TFormLumorasceneMain::FreeMidiControls() {
  // Clearing the flag afterwards is what lets the next LoadMidiControls load again instead of
  // returning early.
  MidiFront().FreeMidiControls();
  FMidiControlsLoaded = false;
}

// ---------------------------------------------------------------------------
// Thumbnails and the web pane
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::ClearAllThumbnails() {
  // Without a builder nothing is cleared and the lists are not refreshed either.
  if (!FSlideThumbnailBuilder) return;
  // The cache is emptied before the lists refresh; the other way round they could pick up the old
  // thumbnails again.
  FSlideThumbnailBuilder->ClearThumbnails();
  MediaSelector->RefreshData();
  ThemeSelector->RefreshData();
  PresentationSelector->RefreshData();
}
