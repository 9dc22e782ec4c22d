// The main window's library panes: the item lists' events, the resource tabs and their
// spring-loaded buttons, the resource buttons, the deferred preview of each list while a key
// is held, the scripture tab's visibility, the view-size icons of the library lists, the
// schedule caption and the page switch of the preview and live slide lists.
#include "LMform.LumorasceneMain.FMX.h"

#include "FMX.Menus.h"
#include "FMX.StdCtrls.h"
#include "FMX.TabControl.h"
#include "KV.Forms.FMX.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.LibrarySelector.FMX.h"
#include "KVctrl.SearchLocator.FMX.h"
#include "LM.Database.Check.h"
#include "LM.FileMgr.h"
#include "LM.Main.Fronts.h"
#include "LM.MediaKindNames.h"
#include "LM.Options.h"
#include "LM.PresentationsShared.h"
#include "LMctrl.FileSelector.FMX.h"
#include "LMctrl.OutlineEdit.FMX.h"
#include "LMctrl.PresentationSelector.FMX.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMctrl.ScriptureSelector.FMX.h"
#include "LMctrl.SlideSelector.FMX.h"
#include "LMctrl.SongSelector.FMX.h"
#include "LMframe.LivePreview.FMX.h"
#include "LMframe.LoadingStatus.FMX.h"
#include "LMframe.OutlineView.FMX.h"
#include "LMframe.PresentationPreview.FMX.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "System.UITypes.h"

namespace {

// The resource tabs (the tags of their buttons).
constexpr int32_t cSongsTab = 0;
constexpr int32_t cScripturesTab = 1;
constexpr int32_t cMediaTab = 2;
constexpr int32_t cPresentationsTab = 3;
constexpr int32_t cThemesTab = 4;

// The list's counts into its pane's status line.
void ShowListStatus(TFrame_LoadingStatus* Status, TkvBaseSelector* List) {
  // Either pointer may be null, in which case nothing happens. The counts are read at the moment
  // of the call, so call it once the selection or the data has changed, not before.
  if (Status && List) Status->DataChanged(List->SelectedCount(), List->GetCount(), List->CollectionLoadCtx());
}

// Marks the start of a reload. The counts come back when the same list's data-change event calls
// ShowListStatus.
void ShowListLoading(TFrame_LoadingStatus* Status) {
  if (Status) Status->BeforeDataChanged();
}

// True when C is Ancestor or lies inside it.
bool IsWithin(TFmxObject* C, TFmxObject* Ancestor) {
  // Walks up the parents until Ancestor is met or the chain ends. A null C skips the loop and
  // gives false, which the timer handler relies on when nothing lies under the pointer.
  for (; C; C = C->Parent())
    if (C == Ancestor) return true;
  return false;
}

// Checks the entry of Menu whose tag equals Value (and unchecks the others).
void CheckMenuTag(TPopupMenu* Menu, int32_t Value) {
  if (!Menu) return;
  // Entries that are not TMenuItem are passed over. When no tag equals Value, every menu item ends
  // up unchecked, so a zoom without its own entry shows no check mark.
  for (int32_t I = 0; I < Menu->ItemsCount(); ++I)
    if (auto* Item = dynamic_cast<TMenuItem*>(Menu->Items(I))) Item->SetIsChecked(Item->Tag() == Value);
}

// Index is narrowed to uint8_t, so it must stay within 0 to 255; the callers here pass 0 to 5. A
// null button is ignored.
void SetViewSizerIcon(TkvSpeedButton* Button, int32_t Index) {
  if (Button) Button->PictureHelper()->SetImageName(ViewSizeToName(uint8_t(Index)));
}

}  // namespace

// Returns the row ID of the selected row, or 0 for a null list or a selected index below 1, so
// index 0 counts as no row. The bookmarks are updated before the read so that the ID belongs to
// the present selection.
int64_t TFormLumorasceneMain::FocusedRowID(TkvBaseSelector* List) {
  if (!List || List->SelectedIndex() < 1) return 0;
  List->UpdateBookMarks();
  return List->SelectedBookMark().RowID;
}

// ---------------------------------------------------------------------------
// Icon rules
// ---------------------------------------------------------------------------

int32_t TFormLumorasceneMain::LibraryViewSizeIcon(int32_t UserZoom) {
  // The two negative values must be tested first, because they would also pass the test for 20 or
  // less. The rest fall into bands: 20 gives 3, 21 and 45 give 2, 46 and 80 give 1, and 81 gives
  // 0.
  if (UserZoom == -1) return 4;
  if (UserZoom == -2) return 5;
  if (UserZoom <= 20) return 3;
  if (UserZoom <= 45) return 2;
  if (UserZoom > 80) return 0;
  return 1;
}

int32_t TFormLumorasceneMain::SlideListViewSizeIcon(int32_t UserZoom) {
  // Three bands with inclusive upper ends: 33 gives 2, 34 and 66 give 1, and 67 gives 0. The
  // ledger page has no band here; ApplySlideListView picks its icon itself.
  if (UserZoom <= 33) return 2;
  if (UserZoom > 66) return 0;
  return 1;
}

// ---------------------------------------------------------------------------
// Binding
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::BindLibraryPanes() {
  // These controls are looked up by name, so the strings must match the component names in the
  // form. SetViewSizerIcon and CheckMenuTag both accept null for them.
  SpeedButton_ScriptureViewSizer = FindComponentAs<TkvSpeedButton>(u"SpeedButton_ScriptureViewSizer");
  SpeedButton_MediaViewSizer = FindComponentAs<TkvSpeedButton>(u"SpeedButton_MediaViewSizer");
  SpeedButton_PresentationsViewSizer = FindComponentAs<TkvSpeedButton>(u"SpeedButton_PresentationsViewSizer");
  SpeedButton_ThemesViewSizer = FindComponentAs<TkvSpeedButton>(u"SpeedButton_ThemesViewSizer");
  ToolButton_PrevSelectorViewSizer = FindComponentAs<TkvSpeedButton>(u"ToolButton_PrevSelectorViewSizer");
  ToolButton_LiveSelectorViewSizer = FindComponentAs<TkvSpeedButton>(u"ToolButton_LiveSelectorViewSizer");
  PopupMenu_ScriptureViews = FindComponentAs<TPopupMenu>(u"PopupMenu_ScriptureViews");
  PopupMenu_MediaViews = FindComponentAs<TPopupMenu>(u"PopupMenu_MediaViews");
  PopupMenu_PresentationViews = FindComponentAs<TPopupMenu>(u"PopupMenu_PresentationViews");
  PopupMenu_ThemeViews = FindComponentAs<TPopupMenu>(u"PopupMenu_ThemeViews");

  // The resource tab buttons carry their tab index.
  Button_Songs->SetTag(cSongsTab);
  // Timer_ResourceSelectionChangeTimer passes this tag straight to SetResourceTab, so tag and tab
  // index must stay equal.
  Button_Scripture->SetTag(cScripturesTab);
  Button_Media->SetTag(cMediaTab);
  Button_Presentations->SetTag(cPresentationsTab);
  Button_Themes->SetTag(cThemesTab);
  // The timer stays off until something starts it, then waits half a second before its handler
  // decides whether to switch tabs. The handler turns it off again, so each start gives one
  // decision.
  Timer_ResourceSelectionChange->SetEnabled(false);
  Timer_ResourceSelectionChange->SetInterval(500);
  Timer_ResourceSelectionChange->SetOnTimer([this](TObject* Sender) { Timer_ResourceSelectionChangeTimer(Sender); });
  TabControl_Resources->OnChange = [this](TObject* Sender) { TabControl_ResourcesChange(Sender); };

  SongSelector->SetOnSelChange([this](TObject* S) { SongSelectorSelChange(S); });
  SongSelector->SetOnBeforeDataChange([this](TObject* S) { SongSelectorBeforeDataChange(S); });
  SongSelector->SetOnDataChange([this](TObject* S) { SongSelectorDataChange(S); });
  // The key is passed on by reference, because ItemKeyDown sets it to 0 when it has used up the
  // Return key.
  SongSelector->OnKeyDown = [this](TObject* S, uint16_t& K, char16_t& C, TShiftState Sh) {
    SongSelectorKeyDown(S, K, C, Sh);
  };
  SongSelector->OnKeyUp = [this](TObject* S, uint16_t& K, char16_t& C, TShiftState Sh) {
    SongSelectorKeyUp(S, K, C, Sh);
  };
  SongSelector->OnMouseUp = [this](TObject* S, TMouseButton B, TShiftState Sh, float X, float Y) {
    SongSelectorMouseUp(S, B, Sh, X, Y);
  };

  ScriptureSelector->SetOnSelChange([this](TObject* S) { ScriptureSelectorSelChange(S); });
  ScriptureSelector->SetOnBeforeDataChange([this](TObject* S) { ScriptureSelectorBeforeDataChange(S); });
  ScriptureSelector->SetOnDataChange([this](TObject* S) { ScriptureSelectorDataChange(S); });
  ScriptureSelector->OnKeyDown = [this](TObject* S, uint16_t& K, char16_t& C, TShiftState Sh) {
    ScriptureSelectorKeyDown(S, K, C, Sh);
  };
  ScriptureSelector->OnKeyUp = [this](TObject* S, uint16_t& K, char16_t& C, TShiftState Sh) {
    ScriptureSelectorKeyUp(S, K, C, Sh);
  };
  ScriptureSelector->OnMouseUp = [this](TObject* S, TMouseButton B, TShiftState Sh, float X, float Y) {
    ScriptureSelectorMouseUp(S, B, Sh, X, Y);
  };

  MediaSelector->SetOnSelChange([this](TObject* S) { MediaSelectorSelChange(S); });
  MediaSelector->SetOnBeforeDataChange([this](TObject* S) { MediaSelectorBeforeDataChange(S); });
  MediaSelector->SetOnDataChange([this](TObject* S) { MediaSelectorDataChange(S); });
  MediaSelector->OnKeyDown = [this](TObject* S, uint16_t& K, char16_t& C, TShiftState Sh) {
    MediaSelectorKeyDown(S, K, C, Sh);
  };
  MediaSelector->OnKeyUp = [this](TObject* S, uint16_t& K, char16_t& C, TShiftState Sh) {
    MediaSelectorKeyUp(S, K, C, Sh);
  };
  MediaSelector->OnMouseUp = [this](TObject* S, TMouseButton B, TShiftState Sh, float X, float Y) {
    MediaSelectorMouseUp(S, B, Sh, X, Y);
  };

  PresentationSelector->SetOnSelChange([this](TObject* S) { PresentationSelectorSelChange(S); });
  PresentationSelector->SetOnBeforeDataChange([this](TObject* S) { PresentationSelectorBeforeDataChange(S); });
  PresentationSelector->SetOnDataChange([this](TObject* S) { PresentationSelectorDataChange(S); });
  PresentationSelector->OnKeyDown = [this](TObject* S, uint16_t& K, char16_t& C, TShiftState Sh) {
    PresentationSelectorKeyDown(S, K, C, Sh);
  };
  PresentationSelector->OnKeyUp = [this](TObject* S, uint16_t& K, char16_t& C, TShiftState Sh) {
    PresentationSelectorKeyUp(S, K, C, Sh);
  };
  PresentationSelector->OnMouseUp = [this](TObject* S, TMouseButton B, TShiftState Sh, float X, float Y) {
    PresentationSelectorMouseUp(S, B, Sh, X, Y);
  };

  ThemeSelector->SetOnSelChange([this](TObject* S) { ThemeSelectorSelChange(S); });
  ThemeSelector->SetOnBeforeDataChange([this](TObject* S) { ThemeSelectorBeforeDataChange(S); });
  ThemeSelector->SetOnDataChange([this](TObject* S) { ThemeSelectorDataChange(S); });
  ThemeSelector->OnKeyDown = [this](TObject* S, uint16_t& K, char16_t& C, TShiftState Sh) {
    ThemeSelectorKeyDown(S, K, C, Sh);
  };
  ThemeSelector->OnKeyUp = [this](TObject* S, uint16_t& K, char16_t& C, TShiftState Sh) {
    ThemeSelectorKeyUp(S, K, C, Sh);
  };
  ThemeSelector->OnMouseUp = [this](TObject* S, TMouseButton B, TShiftState Sh, float X, float Y) {
    ThemeSelectorMouseUp(S, B, Sh, X, Y);
  };
  // Themes get their own double-click handler, since outside the resource preview mode a
  // double-click applies the theme instead of going live. That is why ThemeSelector is absent from
  // the first loop below.
  ThemeSelector->OnDblClick = [this](TObject* S) { ThemeSelectorDBLClick(S); };

  // This list only feeds the status line. It has no key or mouse handlers here because it has no
  // deferred preview to lock.
  ScriptureDownloadSelector->SetOnSelChange([this](TObject* S) { ScriptureDownloadSelectorSelChange(S); });
  ScriptureDownloadSelector->SetOnBeforeDataChange(
      [this](TObject* S) { ScriptureDownloadSelectorBeforeDataChange(S); });
  ScriptureDownloadSelector->SetOnDataChange([this](TObject* S) { ScriptureDownloadSelectorDataChange(S); });

  // The casts give the list of pointers one common type, which the braced loop needs.
  for (TkvBaseSelector* List :
       {static_cast<TkvBaseSelector*>(SongSelector), static_cast<TkvBaseSelector*>(ScriptureSelector),
        static_cast<TkvBaseSelector*>(MediaSelector), static_cast<TkvBaseSelector*>(PresentationSelector)})
    List->OnDblClick = [this](TObject* S) { ItemSelectorDBLClick(S); };
  for (TkvBaseSelector* List :
       {static_cast<TkvBaseSelector*>(SongSelector), static_cast<TkvBaseSelector*>(ScriptureSelector),
        static_cast<TkvBaseSelector*>(MediaSelector), static_cast<TkvBaseSelector*>(PresentationSelector),
        static_cast<TkvBaseSelector*>(ThemeSelector)})
    List->OnContextPopup = [this](TObject* S, const TPointF& P, bool& Handled) { ItemContextPopup(S, P, Handled); };

  SlideSelector_Prev->OnDblClick = [this](TObject* S) { PreviewDBLClick(S); };
  // The preview's two pages, slide list and outline, share one double-click handler, so a
  // double-click acts the same in both views.
  if (Frame_PrevOutlineView->OutlineEdit)
    Frame_PrevOutlineView->OutlineEdit->OnDblClick = [this](TObject* S) { PreviewDBLClick(S); };
  SlideSelector_Live->SetLiveWindow(true);
  // The slide lists show their thumbnails until a list's settings ask for its ledger view.
  TabControl_PreviewSelector->SetTabIndex(1);
  // Page 1 holds the slide list and page 0 the outline view. ApplySlideListView depends on this
  // numbering for both tab controls.
  TabControl_LiveSelector->SetTabIndex(1);
}

// ---------------------------------------------------------------------------
// Item list families
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::ItemKeyDown(bool& Lock, uint16_t& Key) {
  // Modifier keys and Delete neither lock the preview nor get consumed. Without this, holding
  // Shift or Ctrl for a multiple selection with the mouse would hold back the preview.
  if (Key == vkShift || Key == vkControl || Key == vkMenu || Key == vkDelete) return;
  if (Key == vkReturn) {
    // Return acts at once and is then zeroed so that the list does not handle it as well. It
    // leaves the lock as it was.
    GoLiveOrAddToSchedule();
    Key = 0;
    return;
  }
  // From here until the key is released, the matching preview handler only notes that a preview is
  // wanted. Running down ten rows with a held arrow key thus costs one preview, not ten.
  Lock = true;
}

// The lock must be lifted before the call, or the handler would just note the wish again and
// return. Want is a copy of the flag; the handler clears the flag itself. PreviewChanged is a
// member pointer, so one routine serves all five lists.
void TFormLumorasceneMain::ItemKeyUp(bool& Lock, bool Want, void (TFormLumorasceneMain::*PreviewChanged)()) {
  Lock = false;
  if (Want) (this->*PreviewChanged)();
}

// Selection events that arrive while another kind of resource is current are dropped, so they
// touch neither the status line nor the preview.
void TFormLumorasceneMain::SongSelectorSelChange(TObject*) {
  if (LibraryResourceSelectorType() != rSong) return;
  ShowListStatus(Frame_LoadingStatusSong, SongSelector);
  SongPreviewChanged();
}

void TFormLumorasceneMain::SongSelectorBeforeDataChange(TObject*) {
  if (LibraryResourceSelectorType() == rSong) ShowListLoading(Frame_LoadingStatusSong);
}

void TFormLumorasceneMain::SongSelectorDataChange(TObject*) {
  if (LibraryResourceSelectorType() == rSong) ShowListStatus(Frame_LoadingStatusSong, SongSelector);
}

void TFormLumorasceneMain::SongSelectorKeyDown(TObject*, uint16_t& Key, char16_t&, TShiftState) {
  ItemKeyDown(FLockSongPreview, Key);
}

void TFormLumorasceneMain::SongSelectorKeyUp(TObject*, uint16_t&, char16_t&, TShiftState) {
  ItemKeyUp(FLockSongPreview, FWantSongPreviewChanged, &TFormLumorasceneMain::SongPreviewChanged);
}

// Lifts the lock but does not run a preview noted during a held key; that is left to the key-up
// handler or the next selection change.
void TFormLumorasceneMain::SongSelectorMouseUp(TObject*, TMouseButton, TShiftState, float, float) {
  FLockSongPreview = false;
}

// Unlike the song list there is no check of the current tab here. The status line is updated in
// any case, and ScripturePreviewChanged makes its own check before it previews.
void TFormLumorasceneMain::ScriptureSelectorSelChange(TObject*) {
  ShowListStatus(Frame_LoadingStatusScriptures, ScriptureSelector);
  ScripturePreviewChanged();
}

void TFormLumorasceneMain::ScriptureSelectorBeforeDataChange(TObject*) {
  ShowListLoading(Frame_LoadingStatusScriptures);
}

void TFormLumorasceneMain::ScriptureSelectorDataChange(TObject*) {
  ShowListStatus(Frame_LoadingStatusScriptures, ScriptureSelector);
}

void TFormLumorasceneMain::ScriptureSelectorKeyDown(TObject*, uint16_t& Key, char16_t&, TShiftState) {
  ItemKeyDown(FLockScripturePreview, Key);
}

void TFormLumorasceneMain::ScriptureSelectorKeyUp(TObject*, uint16_t&, char16_t&, TShiftState) {
  ItemKeyUp(FLockScripturePreview, FWantScripturePreviewChanged, &TFormLumorasceneMain::ScripturePreviewChanged);
}

void TFormLumorasceneMain::ScriptureSelectorMouseUp(TObject*, TMouseButton, TShiftState, float, float) {
  FLockScripturePreview = false;
}

void TFormLumorasceneMain::MediaSelectorSelChange(TObject*) {
  // The selection also counts when the focus is in the library tree, because picking a node there
  // can change the list. With the focus elsewhere, a selection change neither updates the status
  // nor replaces the preview.
  const bool Focused = (MediaLibrary && MediaLibrary->IsFocused()) || MediaSelector->IsFocused();
  if (!Focused || LibraryResourceSelectorType() != rMedia) return;
  ShowListStatus(Frame_LoadingStatusMedia, MediaSelector);
  MediaPreviewChanged();
}

void TFormLumorasceneMain::MediaSelectorBeforeDataChange(TObject*) {
  if (LibraryResourceSelectorType() == rMedia) ShowListLoading(Frame_LoadingStatusMedia);
}

void TFormLumorasceneMain::MediaSelectorDataChange(TObject*) {
  if (LibraryResourceSelectorType() == rMedia) ShowListStatus(Frame_LoadingStatusMedia, MediaSelector);
}

void TFormLumorasceneMain::MediaSelectorKeyDown(TObject*, uint16_t& Key, char16_t&, TShiftState) {
  ItemKeyDown(FLockMediaPreview, Key);
}

void TFormLumorasceneMain::MediaSelectorKeyUp(TObject*, uint16_t&, char16_t&, TShiftState) {
  ItemKeyUp(FLockMediaPreview, FWantMediaPreviewChanged, &TFormLumorasceneMain::MediaPreviewChanged);
}

void TFormLumorasceneMain::MediaSelectorMouseUp(TObject*, TMouseButton, TShiftState, float, float) {
  FLockMediaPreview = false;
}

void TFormLumorasceneMain::PresentationSelectorSelChange(TObject*) {
  ShowListStatus(Frame_LoadingStatusPresentations, PresentationSelector);
  PresentationPreviewChanged();
}

void TFormLumorasceneMain::PresentationSelectorBeforeDataChange(TObject*) {
  ShowListLoading(Frame_LoadingStatusPresentations);
}

// The schedule's PowerPoint status is brought up to date after each change of the presentation
// list's data, in addition to the status line.
void TFormLumorasceneMain::PresentationSelectorDataChange(TObject*) {
  ShowListStatus(Frame_LoadingStatusPresentations, PresentationSelector);
  ScheduleSelector->UpdatePowerPointReadyStatus();
}

void TFormLumorasceneMain::PresentationSelectorKeyDown(TObject*, uint16_t& Key, char16_t&, TShiftState) {
  ItemKeyDown(FLockPresentationPreview, Key);
}

void TFormLumorasceneMain::PresentationSelectorKeyUp(TObject*, uint16_t&, char16_t&, TShiftState) {
  ItemKeyUp(FLockPresentationPreview, FWantPresentationPreviewChanged,
            &TFormLumorasceneMain::PresentationPreviewChanged);
}

void TFormLumorasceneMain::PresentationSelectorMouseUp(TObject*, TMouseButton, TShiftState, float, float) {
  FLockPresentationPreview = false;
}

void TFormLumorasceneMain::ThemeSelectorSelChange(TObject*) {
  ShowListStatus(Frame_LoadingStatusThemes, ThemeSelector);
  ThemePreviewChanged();
}

void TFormLumorasceneMain::ThemeSelectorBeforeDataChange(TObject*) { ShowListLoading(Frame_LoadingStatusThemes); }

// The theme defaults are refreshed whenever the theme list's data changes, so they follow edits
// and reloads of the list.
void TFormLumorasceneMain::ThemeSelectorDataChange(TObject*) {
  ShowListStatus(Frame_LoadingStatusThemes, ThemeSelector);
  RefreshThemeDefaults();
}

void TFormLumorasceneMain::ThemeSelectorKeyDown(TObject*, uint16_t& Key, char16_t&, TShiftState) {
  ItemKeyDown(FLockThemePreview, Key);
}

void TFormLumorasceneMain::ThemeSelectorKeyUp(TObject*, uint16_t&, char16_t&, TShiftState) {
  ItemKeyUp(FLockThemePreview, FWantThemePreviewChanged, &TFormLumorasceneMain::ThemePreviewChanged);
}

void TFormLumorasceneMain::ThemeSelectorMouseUp(TObject*, TMouseButton, TShiftState, float, float) {
  FLockThemePreview = false;
}

// In the resource preview mode a theme behaves like any other resource and goes live or to the
// schedule. In the other modes the double-click applies it.
void TFormLumorasceneMain::ThemeSelectorDBLClick(TObject*) {
  if (InterfaceMode() == imResourcePreview)
    GoLiveOrAddToSchedule();
  else
    ApplyThemeFromSelector(ThemeSelector);
}

// The menu is chosen just before it opens, since it depends on the list that was clicked. Handled
// is left untouched so that the control goes on to show the menu just set.
void TFormLumorasceneMain::ItemContextPopup(TObject* Sender, const TPointF&, bool&) {
  if (auto* List = dynamic_cast<TkvBaseSelector*>(Sender)) List->SetPopupMenu(ItemPopupMenu(List));
}

// The download list writes to the same status line as ScriptureSelector, so the line shows the
// counts of whichever of the two raised the latest event.
void TFormLumorasceneMain::ScriptureDownloadSelectorSelChange(TObject*) {
  ShowListStatus(Frame_LoadingStatusScriptures, ScriptureDownloadSelector);
}

void TFormLumorasceneMain::ScriptureDownloadSelectorBeforeDataChange(TObject*) {
  ShowListLoading(Frame_LoadingStatusScriptures);
}

void TFormLumorasceneMain::ScriptureDownloadSelectorDataChange(TObject*) {
  ShowListStatus(Frame_LoadingStatusScriptures, ScriptureDownloadSelector);
}

void TFormLumorasceneMain::ItemSelectorDBLClick(TObject*) { GoLiveOrAddToSchedule(); }

// The argument false asks for the live step; the preview handlers pass true to fill the preview
// only.
void TFormLumorasceneMain::PreviewDBLClick(TObject*) {
  if (InterfaceMode() == imResourcePreview)
    GoLiveOrAddToSchedule();
  else
    GoLiveFromResource(false);
}

// ---------------------------------------------------------------------------
// Resource tabs and buttons
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::TabControl_ResourcesChange(TObject*) {
  // The count stays raised for the whole handler, and the local object's destructor lowers it on
  // every way out, an exception included. A counter rather than a flag lets nested calls overlap
  // without ending the state too early.
  ++FForceProportionalSize;
  struct TRestore {
    int32_t& Counter;
    ~TRestore() { --Counter; }
  } Restore{FForceProportionalSize};

  PlaceResourceTabs();
  UpdateResourceButtons();
  const TkvResourceContext Kind = LibraryResourceSelectorType();
  // The previews go through the usual handlers, so a lock held by a pressed key still defers them.
  // The online kinds fall to the default and preview nothing.
  switch (Kind) {
    case rSong: SongPreviewChanged(); break;
    case rScripture: ScripturePreviewChanged(); break;
    case rMedia: MediaPreviewChanged(); break;
    case rPresentation: PresentationPreviewChanged(); break;
    case rTheme:
      // The themes of the kind that suits what the preview shows (song themes for nothing).
      if (auto* Tree = dynamic_cast<TkvLibrarySelector*>(ThemeLibrary))
        Tree->SetLibrarySelection(int32_t(ThemeTypeForPresentationType(PrevPresentationType())));
      // Index 0 means no row, as in FocusedRowID, so entering the tab in this mode does not start
      // with a theme chosen. UpdateResourceButtons has already made an empty selection valid for
      // this mode by this point.
      if (InterfaceMode() == imResourcePreview) ThemeSelector->SetSelectedIndex(0);
      break;
    default: break;
  }
  FocusLibrarySearch();
  // The messages are posted, not handled here, so the focus moves after this handler has finished
  // its work. Songs, scriptures and online songs send the focus to the search; the other kinds
  // send it to their item list.
  if (FMsgHandle) {
    if (Kind == rSong || Kind == rScripture || Kind == rSongOnline)
      FMsgHandle->PostMessage(LM_RESET_SEARCH_FOCUS, 0, 0);
    else
      FMsgHandle->PostMessage(LM_FOCUS_ACTIVE_ITEM_SELECTOR, 0, 0);
  }
}

void TFormLumorasceneMain::Timer_ResourceSelectionChangeTimer(TObject*) {
  // The timer is stopped and the remembered button cleared before anything else, so an early
  // return leaves no stale button for the next run.
  Timer_ResourceSelectionChange->SetEnabled(false);
  TkvSpeedButton* Button = FResourceLastControl;
  FResourceLastControl = nullptr;
  if (!Button) return;
  // The control under the pointer, asked of the button as the kit's buttons ask for their
  // hover state.
  IControl* Hit = Button->ObjectAtPoint(GetMousePos());
  TFmxObject* Under = Hit ? Hit->GetObject() : nullptr;
  // The hit may be a part inside the button, such as its picture, so the parents are searched as
  // well. If the pointer has left the button during the wait, nothing is switched.
  if (!IsWithin(Under, Button)) return;
  // Only the five known buttons count. Any other button's tag could be 0 by default, and that
  // would be read as the songs tab.
  if (Button == Button_Songs || Button == Button_Scripture || Button == Button_Media ||
      Button == Button_Presentations || Button == Button_Themes)
    SetResourceTab(int32_t(Button->Tag()));
}

// Only stores the button that the timer handler will test when it fires. Passing null makes that
// handler do nothing.
void TFormLumorasceneMain::SetResourceLastControl(TkvSpeedButton* Button) { FResourceLastControl = Button; }

// Sets the two action buttons and the preview's focused control for the current resource kind. It
// runs on each tab change, after PlaceResourceTabs and before the preview handlers.
void TFormLumorasceneMain::UpdateResourceButtons() {
  const bool SideBySide = InterfaceMode() == imSideBySide;
  auto SetButtons = [this](bool Value) {
    ToolButton_ResourceGoLive->SetEnabled(Value);
    ToolButton_ResourceAddToSchedule->SetEnabled(Value);
  };
  switch (LibraryResourceSelectorType()) {
    case rSong:
    case rScripture:
    case rMedia:
    case rPresentation:
      // In the side-by-side mode the preview frame keeps its focused control, so switching library
      // tabs does not redirect it to a library list.
      if (!SideBySide) Frame_ResourcePreview->SetFocusedControl(ActiveItemSelector());
      SetButtons(true);
      break;
    case rTheme:
      if (!SideBySide) Frame_ResourcePreview->SetFocusedControl(ThemeSelector);
      // An empty theme selection is allowed only in the resource preview mode, and only there can
      // a theme go live or into the schedule. In the other modes both buttons are off.
      ThemeSelector->SetNoSelectionValid(InterfaceMode() == imResourcePreview);
      SetButtons(InterfaceMode() == imResourcePreview);
      break;
    case rSongOnline:
      Frame_ResourcePreview->Reset();
      SetButtons(true);
      break;
    // Both buttons go off, but the preview frame keeps its contents, unlike with online songs and
    // media, where it is reset.
    case rScriptureOnline: SetButtons(false); break;
    case rMediaOnline:
      Frame_ResourcePreview->Reset();
      SetButtons(false);
      break;
    // For other kinds the buttons keep the state they had.
    default: break;
  }
}

// Maps the current resource kind to its search box. Online scriptures and unknown kinds have none
// and give null, so callers must check the result.
TkvSearchLocator* TFormLumorasceneMain::LibrarySearchLocator() {
  switch (LibraryResourceSelectorType()) {
    case rSong: return SearchLocator_Songs;
    case rScripture: return SearchLocator_Scriptures;
    case rMedia: return SearchLocator_Media;
    case rPresentation: return SearchLocator_Presentations;
    case rTheme: return SearchLocator_Themes;
    case rSongOnline: return SearchLocator_SongsOnline;
    case rMediaOnline: return SearchLocator_MediaOnline;
    default: return nullptr;
  }
}

void TFormLumorasceneMain::FocusLibrarySearch() {
  if (TkvSearchLocator* L = LibrarySearchLocator()) L->SetCurrentCell(1);
}

void TFormLumorasceneMain::RefreshFeedPreview() {
  // Only a feed that is both selected and last previewed, on the same row, is refreshed.
  // MediaPreviewChanged stores the type and row compared here. An open feed editor stops the
  // refresh.
  if (SelectedItemResourceType() != rFeed || FLastPrevResourceType != rFeed) return;
  if (FocusedRowID(MediaSelector) != FLastPrevResourceRowID || OpenFeedEditor()) return;
  FLastPrevHash.clear();
  MediaPreviewChanged();
}

// ---------------------------------------------------------------------------
// Preview-changed handlers
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::SchedulePreviewChanged() {
  // While locked, the handler only records that it was called. Whoever lifts the lock must call it
  // again if the want flag is set; the other preview handlers follow the same pattern.
  if (FLockSchedulePreview) {
    FWantSchedulePreviewChanged = true;
    return;
  }
  FWantSchedulePreviewChanged = false;
  // When the schedule has the focus and items but is not yet the go-live context, this call only
  // switches the context. The preview request below is reached when the context already fits, or
  // when the list is empty or unfocused.
  if (ScheduleSelector->IsFocused() && ScheduleSelector->GetCount() > 0 && FGoLiveContext != glcSchedule) {
    SetGoLiveContext(glcSchedule);
    return;
  }
  GoLiveFromSchedule(true);
}

void TFormLumorasceneMain::SongPreviewChanged() {
  if (FLockSongPreview) {
    FWantSongPreviewChanged = true;
    return;
  }
  FWantSongPreviewChanged = false;
  // The kind is checked at the time of the actual preview, not when it was noted, so a deferred
  // call has no effect once another kind is being previewed.
  if (PreviewItemResourceType() == rSong) GoLiveFromResource(true);
}

void TFormLumorasceneMain::ScripturePreviewChanged() {
  if (FLockScripturePreview) {
    FWantScripturePreviewChanged = true;
    return;
  }
  FWantScripturePreviewChanged = false;
  // This return comes before the flags below are touched, so a waiting go-live request stays
  // pending until a scripture is the item to preview.
  if (PreviewItemResourceType() != rScripture) return;
  GoLiveFromResource(true);
  FScriptureChanged = false;
  // A go-live asked for earlier is carried out only after the preview has been requested. Its flag
  // is cleared first so that a nested call cannot go live a second time.
  if (FWantScriptureGoLive) {
    FWantScriptureGoLive = false;
    GoLiveFromResource(false);
  }
}

void TFormLumorasceneMain::MediaPreviewChanged() {
  if (FLockMediaPreview) {
    FWantMediaPreviewChanged = true;
    return;
  }
  FWantMediaPreviewChanged = false;
  if (PreviewItemResourceType() != rMedia) return;
  // Type and row are stored before the feed test, so RefreshFeedPreview can recognise the feed
  // later even when its preview is skipped here because the editor is open.
  FLastPrevResourceType = SelectedItemResourceType();
  FLastPrevResourceRowID = FocusedRowID(MediaSelector);
  // A feed is previewed unless its editor is open.
  if (FLastPrevResourceType == rFeed && OpenFeedEditor()) return;
  GoLiveFromResource(true);
}

void TFormLumorasceneMain::PresentationPreviewChanged() {
  if (FLockPresentationPreview) {
    FWantPresentationPreviewChanged = true;
    return;
  }
  FWantPresentationPreviewChanged = false;
  if (PreviewItemResourceType() != rPresentation) return;
  GoLiveFromResource(true);
  // The helper is told which presentation has the focus, with the active profile's name. The row
  // ID is 0 when no row is selected.
  if (PresentationSelector->DataSource())
    HelperDataChanged(GetFileMgr()->ActiveProfileName(), ptPresentation, FocusedRowID(PresentationSelector));
}

void TFormLumorasceneMain::ThemePreviewChanged() {
  if (FLockThemePreview) {
    FWantThemePreviewChanged = true;
    return;
  }
  FWantThemePreviewChanged = false;
  // Elsewhere, merely moving through the themes must not apply them; there it takes a
  // double-click. In the resource preview mode, selecting a theme applies it directly.
  if (GetResourceTab() != cThemesTab || InterfaceMode() != imResourcePreview) return;
  ApplyThemeFromSelector(ThemeSelector);
  if (ThemeSelector->DataSource())
    HelperDataChanged(GetFileMgr()->ActiveProfileName(), ptTheme, FocusedRowID(ThemeSelector));
  PopupMenu_ThemeItemActionPopup(ThemeSelector);
}

// ---------------------------------------------------------------------------
// Scripture tab, view sizers, schedule caption
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::UpdateScriptureTabVisibility() {
  const bool Enabled =
      GetOptions()->UserSettings()->GetPropertyValue(u"User_Settings", u"Scriptures_Enabled", true).AsBoolean();
  // Nothing to do when the button already matches the option, so repeated calls do not move the
  // focus or the button.
  if (Button_Scripture->Visible() == Enabled) return;
  // If the scripture tab is open while being switched off, the window moves to the songs tab
  // first. Otherwise the open tab would be left without a visible button.
  if (!Enabled && GetResourceTab() == cScripturesTab) {
    Button_Songs->SetIsSelected(true);
    SetResourceTab(cSongsTab);
    if (SongLibrary) SongLibrary->SetFocus();
    SetGoLiveContext(glcResource);
  }
  // The button is placed before it is shown, overlapping the songs button by one unit so that
  // their borders coincide: with a right edge at 120 it starts at 119.
  if (Enabled) Button_Scripture->Position()->SetX(GetOuterRight(Button_Songs) - 1);
  Button_Scripture->SetVisible(Enabled);
}

void TFormLumorasceneMain::UpdateScriptureViewSizer() {
  // Scriptures have no zoom steps, only wrapped or unwrapped text. Wrapped gives icon 5 and menu
  // tag 1, unwrapped gives icon 4 and menu tag 0.
  const bool Wrap = ScriptureSelector->WordWrap();
  SetViewSizerIcon(SpeedButton_ScriptureViewSizer, Wrap ? 5 : 4);
  CheckMenuTag(PopupMenu_ScriptureViews, Wrap ? 1 : 0);
}

void TFormLumorasceneMain::UpdateMediaViewSizer() {
  // The online page's zoom belongs to its web page, which this program does not show yet.
  if (GetMediaSelectorTab() != 0) return;
  // The menu tags hold zoom values, so the check mark needs an exact match while the icon goes by
  // bands. A zoom of 50 gives icon 1 and checks only an entry tagged 50.
  const int32_t Zoom = MediaSelector->UserZoom();
  SetViewSizerIcon(SpeedButton_MediaViewSizer, LibraryViewSizeIcon(Zoom));
  CheckMenuTag(PopupMenu_MediaViews, Zoom);
}

void TFormLumorasceneMain::UpdatePresentationViewSizer() {
  // Works as for the media list, but without a test for an online page.
  const int32_t Zoom = PresentationSelector->UserZoom();
  SetViewSizerIcon(SpeedButton_PresentationsViewSizer, LibraryViewSizeIcon(Zoom));
  CheckMenuTag(PopupMenu_PresentationViews, Zoom);
}

void TFormLumorasceneMain::UpdateThemeViewSizer() {
  const int32_t Zoom = ThemeSelector->UserZoom();
  SetViewSizerIcon(SpeedButton_ThemesViewSizer, LibraryViewSizeIcon(Zoom));
  CheckMenuTag(PopupMenu_ThemeViews, Zoom);
}

void TFormLumorasceneMain::UpdateScheduleCaption() {
  // A named schedule shows its file name without the folder, as in "Schedule - Easter.abc". An
  // active one without a name shows "Schedule - UNTITLED", and with neither the plain word
  // remains.
  String Caption = u"Schedule";
  if (!ScheduleSelector->FileName().empty())
    Caption += u" - " + ExtractFileName(ScheduleSelector->FileName());
  else if (ScheduleSelector->Active())
    Caption += String(u" - ") + u"UNTITLED";
  Label_Schedule->SetText(Caption);
}

// ---------------------------------------------------------------------------
// Slide list pages
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::ApplySlideListView(bool IsPreview, TTabControl* TabControl, TkvSlideSelector* List,
                                              TkvSpeedButton* Button, TFrame_OutlineView* OutlineView, bool Ledger) {
  // In the resource preview mode the preview's page and focused control are left alone, and only
  // the icon at the end is updated. The live list is always switched.
  const bool Switch = !(IsPreview && InterfaceMode() == imResourcePreview);
  if (Switch) {
    if (Ledger) {
      // The outline view takes what the list shows; it counts as the live window only for
      // the live list with no slide selected there (then the selection is not carried over).
      if (TabControl->TabIndex() == 1) {
        // The handover happens only when the page really changes, so a repeated call with the same
        // setting does not overwrite the outline with the list's contents.
        if (OutlineView && OutlineView->OutlineEdit) {
          const bool LiveWindow = !IsPreview && List->SelectedCount() == 0;
          OutlineView->OutlineEdit->UpdatePresentation(List->CurrentPresentation(), !LiveWindow);
        }
        TabControl->SetTabIndex(0);
      }
      // The focused control is set even if the page was already the right one, so that the frame
      // points at the visible view.
      if (OutlineView && OutlineView->OutlineEdit) {
        if (IsPreview)
          Frame_ResourcePreview->SetFocusedControl(OutlineView->OutlineEdit);
        else if (Frame_LivePreview)
          Frame_LivePreview->SetFocusedControl(OutlineView->OutlineEdit);
      }
    } else {
      if (TabControl->TabIndex() != 1) {
        // The list takes what the outline view shows (edited there); it counts as the live
        // window only for the live list with no slide selected in the outline.
        TkvOutlineEdit* Edit = OutlineView ? OutlineView->OutlineEdit : nullptr;
        // If the outline has no presentation to give, the list keeps what it has, but the page
        // below still changes.
        if (TkvPresentation* Shown = Edit ? Edit->Presentation() : nullptr) {
          // The live flag is changed only for the update and then put back. With one slide
          // selected in the live outline, a list that was live is treated as not live during the
          // update, keeps the selection, and is live again afterwards.
          const bool WasLive = List->LiveWindow();
          const bool LiveWindow = !IsPreview && Edit->SelectedCount() == 0;
          List->SetLiveWindow(LiveWindow);
          List->UpdatePresentation(Shown, nullptr, !LiveWindow);
          List->SetLiveWindow(WasLive);
        }
        TabControl->SetTabIndex(1);
      }
      if (IsPreview)
        Frame_ResourcePreview->SetFocusedControl(List);
      else if (Frame_LivePreview)
        Frame_LivePreview->SetFocusedControl(List);
    }
  }
  // The icon follows the page actually shown, not the Ledger argument, because the switch above
  // may have been skipped. Page 1 takes its icon from the list's zoom, and the outline page has
  // the fixed icon 3.
  if (TabControl->TabIndex() == 1)
    SetViewSizerIcon(Button, SlideListViewSizeIcon(List->UserZoom()));
  else
    SetViewSizerIcon(Button, 3);
}
