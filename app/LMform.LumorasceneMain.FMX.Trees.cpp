// The main window's library trees: the node chosen in a tree decides what the pane's list
// shows (a library, a Bible, a folder or a collection), which of the pane's buttons are on and
// which page and search bar the scripture pane shows; double clicks edit a collection or send
// a Bible live.
#include "FMX.ActnList.h"
#include "FMX.StdCtrls.h"
#include "FMX.TabControl.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.LibrarySelector.FMX.h"
#include "KVctrl.SearchLocator.FMX.h"
#include "LM.BibleTranslations.h"
#include "LMctrl.FileSelector.FMX.h"
#include "LMctrl.PresentationSelector.FMX.h"
#include "LMctrl.ScriptureSelector.FMX.h"
#include "LMctrl.SongSelector.FMX.h"
#include "LMform.LumorasceneMain.FMX.h"
#include "LMframe.LoadingStatus.FMX.h"

namespace {

// The scripture tree's entry of the Bibles offered for download.
constexpr int32_t cMoreAvailableTag = 256;

// With either pointer null the call does nothing, so the callers need no check of their own. The
// counts are read from the list at the moment of the call; nothing here keeps them current
// afterwards.
void ShowStatus(TFrame_LoadingStatus* Status, TkvBaseSelector* List) {
  if (Status && List) Status->DataChanged(List->SelectedCount(), List->GetCount(), List->CollectionLoadCtx());
}

// Null is accepted because some controls are looked up by name and cast, which gives null when the
// form has no such control.
void SetEnabled(TControl* Control, bool Value) {
  if (Control) Control->SetEnabled(Value);
}

// The list shows the library item LibraryID (-1: the tree's folder or collection).
void ShowInList(TkvBaseSelector* List, TkvLibrarySelector* Tree, int32_t LibraryID) {
  // Both IDs go in before the one refresh, so it never runs with the new library and the previous
  // collection.
  List->SetLibraryID(LibraryID);
  List->SetCollectionID(Tree->SelectedCollection());
  List->RefreshCollection();
}

}  // namespace

// Called from DoCreate after BindControls: the table below copies the pane pointers, so those
// fields must be filled by then. The handlers capture the window and look up the tree and the
// actions again when they run.
void TFormLumorasceneMain::BindLibraryTrees() {
  Label_InstallFromDisk = dynamic_cast<TLabel*>(FindComponent(u"Label_InstallFromDisk"));
  if (Label_InstallFromDisk) {
    // An FMX label ignores the mouse by default; without the hit test neither the click nor the
    // enter and leave events would arrive.
    Label_InstallFromDisk->SetHitTest(true);
    Label_InstallFromDisk->OnClick = [this](TObject* S) { Label_InstallFromDiskClick(S); };
    Label_InstallFromDisk->OnMouseEnter = [this](TObject* S) { LinkEnter(S); };
    Label_InstallFromDisk->OnMouseLeave = [this](TObject* S) { LinkLeave(S); };
  }
  // Pairs a pane with the window method that answers its selection change, so one loop can wire
  // the trees alike.
  struct TBinding {
    TControl* Pane;
    void (TFormLumorasceneMain::*SelChange)(TObject*);
  };
  const TBinding Bindings[] = {{SongLibrary, &TFormLumorasceneMain::SongLibrarySelChange},
                               {ScriptureLibrary, &TFormLumorasceneMain::ScriptureLibrarySelChange},
                               {MediaLibrary, &TFormLumorasceneMain::MediaLibrarySelChange},
                               {PresentationLibrary, &TFormLumorasceneMain::PresentationLibrarySelChange},
                               {ThemeLibrary, &TFormLumorasceneMain::ThemeLibrarySelChange}};
  for (const TBinding& B : Bindings) {
    // The panes are held as plain controls. The cast gives null for a missing pane or one of
    // another class, and that pane is skipped while the rest are still bound.
    auto* Tree = dynamic_cast<TkvLibrarySelector*>(B.Pane);
    if (!Tree) continue;
    // The method pointer is copied into the handler: B refers to an element of a local array that
    // is gone when the event fires.
    Tree->SetOnSelChange([this, F = B.SelChange](TObject* S) { (this->*F)(S); });
    Tree->OnEnter = [this](TObject* S) { LibraryEnter(S); };
    Tree->OnExit = [this](TObject* S) { LibraryExit(S); };
    Tree->OnContextPopup = [this](TObject* S, const TPointF& P, bool& Handled) { LibraryContextPopup(S, P, Handled); };
    // The scripture tree alone needs the mouse press as well, since its double click asks whether
    // that press landed on another Bible.
    if (B.Pane == ScriptureLibrary) {
      Tree->OnDblClick = [this](TObject* S) { ScriptureLibraryDBLClick(S); };
      Tree->OnMouseDown = [this](TObject* S, TMouseButton Button, TShiftState Shift, float X, float Y) {
        ScriptureLibraryMouseDown(S, Button, Shift, X, Y);
      };
    } else {
      Tree->OnDblClick = [this](TObject* S) { LibraryDBLClick(S); };
    }
  }
}

void TFormLumorasceneMain::LibraryEnter(TObject* Sender) { SetCollectionContext(dynamic_cast<TControl*>(Sender)); }

// Leaving a tree passes null, so the collection context does not outlast the tree's focus.
void TFormLumorasceneMain::LibraryExit(TObject*) { SetCollectionContext(nullptr); }

void TFormLumorasceneMain::LibraryContextPopup(TObject* Sender, const TPointF&, bool&) {
  // The menu is assigned when it is asked for, which lets it depend on the tree that was clicked.
  // Handled stays as it came in.
  if (auto* Tree = dynamic_cast<TControl*>(Sender)) Tree->SetPopupMenu(CollectionPopupMenu(Sender));
}

void TFormLumorasceneMain::LibraryDBLClick(TObject* Sender) {
  auto* Tree = dynamic_cast<TkvLibrarySelector*>(Sender);
  if (!Tree || Tree->SelectedType() != ltCollection) return;
  if (TCustomAction* Edit = FindAction(u"Action_CollectionEdit")) Edit->Execute();
}

// Records for the double click whether the press chose another Bible. Presses of other buttons
// return early and leave the flag from the last left press.
void TFormLumorasceneMain::ScriptureLibraryMouseDown(TObject* Sender, TMouseButton Button, TShiftState, float X,
                                                     float Y) {
  auto* Tree = dynamic_cast<TkvLibrarySelector*>(Sender);
  if (!Tree || Button != TMouseButton::mbLeft) return;
  const int32_t Item = Tree->GetLibrarySelectionFromPos(TPointF(X, Y));
  // The comparison is with the Bible the list shows, not with the tree's selection. With the list
  // on 3, a press on 7 sets the flag, a press on 3 clears it, and so does a press on 256, which is
  // no Bible.
  FScriptureChanged = Item != cMoreAvailableTag && Item != ScriptureSelector->LibraryID();
}

void TFormLumorasceneMain::ScriptureLibraryDBLClick(TObject* Sender) {
  auto* Tree = dynamic_cast<TkvLibrarySelector*>(Sender);
  if (!Tree) return;
  const TkvLibraryType Type = Tree->SelectedType();
  if (Type == ltCollection) {
    if (TCustomAction* Edit = FindAction(u"Action_CollectionEdit")) Edit->Execute();
    return;
  }
  // The download entry also has the type ltLibrary, so the type test alone would let it through to
  // the go-live below.
  if (Type != ltLibrary || Tree->LibrarySelection() == cMoreAvailableTag) return;
  // A click that switched to another Bible: the passage goes live once that Bible's list
  // has loaded (ScripturePreviewChanged).
  if (FScriptureChanged)
    FWantScriptureGoLive = true;
  else
    GoLiveFromResource(false);
}

void TFormLumorasceneMain::SongLibrarySelChange(TObject*) {
  // Runs before the cast, so the collection actions are updated even when the pane turns out not
  // to be a library tree.
  UpdateCollectionActions();
  auto* Tree = dynamic_cast<TkvLibrarySelector*>(SongLibrary);
  if (!Tree) return;
  auto SetSizers = [this](bool Value) {
    SetEnabled(SpeedButton_SongsViewSizer, Value);
    SetEnabled(SpeedButton_SongsViewSizerDD, Value);
  };
  const TkvLibraryType Type = Tree->SelectedType();
  switch (Type) {
    case ltFolder:
    case ltCollection:
    case ltLibrary:
      // Songs have a single library ID here: the library node passes 0 whatever its own selection
      // number, where the media, presentation and theme trees pass that number. A folder or
      // collection passes -1.
      ShowInList(SongSelector, Tree, Type == ltLibrary ? 0 : -1);
      if (TCustomAction* Add = FindAction(u"Action_ResourceSongAdd")) Add->SetEnabled(true);
      SetSizers(Type != ltLibrary);
      ShowStatus(Frame_LoadingStatusSong, SongSelector);
      // Page 1 holds the online search bar. Its text is copied to the library's bar, so a search
      // typed online carries over to the local list.
      if (TabControl_SongSearchLocatorBars->TabIndex() == 1)
        SearchLocator_Songs->SetSearchText(SearchLocator_SongsOnline->SearchText());
      break;
    // With no node chosen the list is not touched and keeps its last content.
    case ltNone: SetSizers(false); break;
    // The argument picks the pane: true for songs here, false in the media tree's handler.
    case ltOnline: OpenOnlinePane(true); break;
  }
  PlaceResourceTabs();
  UpdateResourceButtons();
}

void TFormLumorasceneMain::ScriptureLibrarySelChange(TObject*) {
  UpdateCollectionActions();
  auto* Tree = dynamic_cast<TkvLibrarySelector*>(ScriptureLibrary);
  if (!Tree) return;
  auto* ItemAction = dynamic_cast<TControl*>(FindComponent(u"ToolButton_ScriptureItemAction"));
  const TkvLibraryType Type = Tree->SelectedType();
  const int32_t Item = Tree->LibrarySelection();
  // Covers what the scripture list itself can show. Type ltLibrary with item 256 goes to the
  // second branch; ltNone and ltOnline match neither, so the pages and the list stay as they are
  // and just the updates at the end run.
  if (Type == ltFolder || Type == ltCollection || (Type == ltLibrary && Item != cMoreAvailableTag)) {
    // A folder or collection is not remembered as the last Bible, and neither is the download
    // entry.
    if (Type == ltLibrary)
      if (TkvBibleTranslations* Bibles = BibleTranslations()) Bibles->SetLastBibleTranslation(Item);
    SetEnabled(ItemAction, true);
    SetEnabled(SpeedButton_ScriptureViewSizer, true);
    SetEnabled(SpeedButton_ScriptureViewSizerDD, true);
    TabControl_Scriptures->SetTabIndex(0);
    TabControl_ScriptureSearchLocatorBars->SetTabIndex(0);
    // The IDs are set before the refresh below. A Bible with item 5 gives library 5 and
    // RefreshData; a folder or collection gives -1 and RefreshCollection.
    ScriptureSelector->SetLibraryID(Type == ltLibrary ? Item : -1);
    ScriptureSelector->SetCollectionID(Tree->SelectedCollection());
    if (Type == ltLibrary)
      ScriptureSelector->RefreshData();
    else
      ScriptureSelector->RefreshCollection();
    ShowStatus(Frame_LoadingStatusScriptures, ScriptureSelector);
  } else if (Type == ltLibrary) {
    // The Bibles offered for download.
    SetEnabled(ItemAction, true);
    SetEnabled(SpeedButton_ScriptureViewSizer, false);
    SetEnabled(SpeedButton_ScriptureViewSizerDD, false);
    TabControl_ScriptureSearchLocatorBars->SetTabIndex(1);
    TabControl_Scriptures->SetTabIndex(1);
    // The offered Bibles, or the page that says the service did not answer.
    TabControl_ScriptureDownload->SetTabIndex(ScriptureDownloadSelector->GetCount() > 0 ? 1 : 0);
    // The counts come from the download list, because that is the list this page shows;
    // ScriptureSelector keeps its Bible and its rows meanwhile.
    ShowStatus(Frame_LoadingStatusScriptures, ScriptureDownloadSelector);
  }
  PlaceResourceTabs();
  UpdateResourceButtons();
  UpdateScriptureViewSizer();
}

void TFormLumorasceneMain::MediaLibrarySelChange(TObject*) {
  UpdateCollectionActions();
  auto* Tree = dynamic_cast<TkvLibrarySelector*>(MediaLibrary);
  if (!Tree) return;
  TCustomAction* Add = FindAction(u"Action_ResourceMediaAdd");
  const TkvLibraryType Type = Tree->SelectedType();
  switch (Type) {
    case ltFolder:
    case ltCollection:
    case ltLibrary:
      ShowStatus(Frame_LoadingStatusMedia, MediaSelector);
      // As with songs, text typed in the online bar moves to the library's bar, here before the
      // list is refreshed.
      if (TabControl_MediaSearchLocatorBars->TabIndex() == 1)
        SearchLocator_Media->SetSearchText(SearchLocator_MediaOnline->SearchText());
      ShowInList(MediaSelector, Tree, Type == ltLibrary ? Tree->LibrarySelection() : -1);
      // Media can be added while a library is chosen: a folder or collection turns the action off,
      // as does an empty selection. The song tree leaves its own add action on for all three.
      if (Add) Add->SetEnabled(Type == ltLibrary);
      break;
    case ltNone:
      if (Add) Add->SetEnabled(false);
      break;
    case ltOnline: OpenOnlinePane(false); break;
  }
  PlaceResourceTabs();
  UpdateResourceButtons();
  UpdateMediaViewSizer();
}

void TFormLumorasceneMain::PresentationLibrarySelChange(TObject*) {
  UpdateCollectionActions();
  auto* Tree = dynamic_cast<TkvLibrarySelector*>(PresentationLibrary);
  if (!Tree) return;
  const TkvLibraryType Type = Tree->SelectedType();
  // This pane has no online page and no tabs to place. Any other node type leaves the list
  // unchanged, though the buttons are still updated.
  if (Type == ltFolder || Type == ltCollection || Type == ltLibrary)
    ShowInList(PresentationSelector, Tree, Type == ltLibrary ? Tree->LibrarySelection() : -1);
  UpdateResourceButtons();
}

void TFormLumorasceneMain::ThemeLibrarySelChange(TObject*) {
  UpdateCollectionActions();
  auto* Tree = dynamic_cast<TkvLibrarySelector*>(ThemeLibrary);
  if (!Tree) return;
  const TkvLibraryType Type = Tree->SelectedType();
  // Same rule as for presentations: library 2 passes 2, while a folder or collection passes -1 and
  // is found by its collection ID.
  if (Type == ltFolder || Type == ltCollection || Type == ltLibrary)
    ShowInList(ThemeSelector, Tree, Type == ltLibrary ? Tree->LibrarySelection() : -1);
  UpdateResourceButtons();
}

void TFormLumorasceneMain::Label_InstallFromDiskClick(TObject*) {
  if (TCustomAction* Install = FindAction(u"Action_InstallBiblesFromDisk")) Install->Execute();
}

void TFormLumorasceneMain::LinkEnter(TObject* Sender) {
  auto* Label = dynamic_cast<TLabel*>(Sender);
  if (!Label) return;
  TStyledSettings Styled = Label->StyledSettings();
  // While Style is among the styled settings, the font style comes from the control's style and an
  // underline set on the label would not show.
  Styled.Exclude(TStyledSetting::Style);
  Label->SetStyledSettings(Styled);
  TFontStyles Style = Label->Font()->Style();
  // Adds one flag to the set that was read, so a bold or italic label keeps its look.
  Style.Include(fsUnderline);
  Label->Font()->SetStyle(Style);
}

void TFormLumorasceneMain::LinkLeave(TObject* Sender) {
  auto* Label = dynamic_cast<TLabel*>(Sender);
  if (!Label) return;
  TStyledSettings Styled = Label->StyledSettings();
  // Undoes LinkEnter: the font style is handed back to the control's style, and the underline is
  // also taken out of the label's own font so that it does not return later.
  Styled.Include(TStyledSetting::Style);
  Label->SetStyledSettings(Styled);
  TFontStyles Style = Label->Font()->Style();
  Style.Exclude(fsUnderline);
  Label->Font()->SetStyle(Style);
}
