// TFormLumorasceneMain: the library resource and collection commands. New and edited songs,
// feeds and the media properties open their editors with the window's themes, output size and
// lists; media files are imported or turned into themes or the logo background; schedule items
// are refreshed from the media list; the library tree in focus gets new folders and
// collections, renames, copies, rule edits and deletes; Bible translations are hidden, offered
// for download or installed from disk.
#include "LMform.LumorasceneMain.FMX.h"

#include <memory>
#include <vector>

#include "FMX.ActnList.h"
#include "FMX.Menus.h"
#include "KV.BusyCursor.h"
#include "KV.Dialogs.FMX.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.LibrarySelector.FMX.h"
#include "LM.BibleTranslations.h"
#include "LM.FileMgr.h"
#include "LM.Main.Fronts.h"
#include "LM.Options.h"
#include "LM.PresentationsShared.h"
#include "LM.Profile.Themes.h"
#include "LMctrl.FileSelector.FMX.h"
#include "LMctrl.PresentationSelector.FMX.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMctrl.ScriptureDownloadSelector.FMX.h"
#include "LMctrl.SongLibrary.FMX.h"
#include "LMctrl.SongSelector.FMX.h"
#include "LMform.LiveOutput.FMX.h"
#include "LMform.MediaCollection.FMX.h"
#include "LMform.PresentationCollection.FMX.h"
#include "LMform.ScriptureCollection.FMX.h"
#include "LMform.SongCollection.FMX.h"
#include "LMform.VideoProperties.FMX.h"
#include "System.Actions.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

// The scripture tree's entry of the translations offered for download.
constexpr int32_t cMoreAvailableTag = 256;
// The reads in StoredLogoValue and the writes in ToggleLogoBackground share this group; if they
// differed, a second click would no longer recognise the current logo.
constexpr const char16_t* cLogoGroup = u"Default_Logo_BK";

// Without a live output window the editors receive an empty rectangle.
TRect LiveOutputSize(TForm_LiveOutput* Output) { return Output ? Output->OutputSize() : TRect(); }

// A value that was not stored reads as 0, which is also what ToggleLogoBackground writes to clear
// the logo, so "unset" and "cleared" look the same to the comparison there.
int64_t StoredLogoValue(TkvPresentation* G, const String& Key) {
  const Variant V = G->GetGlobalStylePropertyValue(u"P", cLogoGroup, Key);
  return VarIsNull(V) || VarIsEmpty(V) ? 0 : V.AsInt64();
}

// The commands' actions: name, caption and category.
struct TCommand {
  // The key by which menus and handlers find the action, so it must match the names used in
  // CreateCollectionActions letter for letter.
  const char16_t* Name;
  const char16_t* Caption;
  const char16_t* Category;
};
// CreateCollectionActions attaches handlers by name and uses the found action without a test, so a
// name given to On or OnTree needs a row here. The "&" in a caption marks the menu's access key.
constexpr TCommand cCommands[] = {
    {u"Action_ResourceSongAdd", u"New &Song...", u"Edit"},
    {u"Action_ResourceSongEdit", u"&Edit Song...", u"Edit"},
    {u"Action_ResourceSongAddWeb", u"New Song &from SongSelect...", u"Edit"},
    {u"Action_ResourceFeedAdd", u"&Add New Feed...", u"Edit"},
    {u"Action_ResourceFeedEdit", u"&Edit Feed...", u"Edit"},
    {u"Action_ResourceVideoAdd", u"&Import New Video File...", u"Edit"},
    {u"Action_ResourceVideoEdit", u"&Edit Video Properties...", u"Edit"},
    {u"Action_ResourceImageAdd", u"&Import New Image File...", u"Edit"},
    {u"Action_ResourceImageEdit", u"&Edit Image Properties...", u"Edit"},
    {u"Action_ResourceAudioEdit", u"&Edit Audio Properties...", u"Edit"},
    {u"Action_ResourceMediaSetAsSongBK", u"Song Theme", u"Edit"},
    {u"Action_ResourceMediaSetAsScriptureBK", u"Scripture Theme", u"Edit"},
    {u"Action_ResourceMediaSetAsPresentationBK", u"Presentation Theme", u"Edit"},
    {u"Action_ResourceMediaSetAsLogoBK", u"Use As Logo Background", u"Edit"},
    {u"Action_ResourcePresentationSetAsLogoBK", u"Use As Logo Background", u"Edit"},
    {u"Action_ResourceMediaUpdateSchedule", u"&Update items in Schedule", u""},
    {u"Action_CollectionNewFolder", u"New Folder", u"Edit"},
    {u"Action_CollectionNewMyFolder", u"New My Folder", u"Edit"},
    {u"Action_CollectionNewCollection", u"New Collection", u"Edit"},
    {u"Action_CollectionNewMyCollection", u"New My Collection", u"Edit"},
    {u"Action_CollectionEdit", u"Edit...", u"Edit"},
    {u"Action_CollectionRename", u"Rename", u"Edit"},
    {u"Action_CollectionDuplicate", u"Duplicate", u"Edit"},
    {u"Action_CollectionDelete", u"Delete", u"Edit"},
    {u"Action_HideBible", u"Hide Bible", u"Edit"},
    {u"Action_InstallBiblesFromDisk", u"Install From Disk...", u"Edit"},
    {u"Action_AddBibles", u"Add Bibles...", u"Edit"},
};

}  // namespace

// ---------------------------------------------------------------------------
// The actions
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::CreateCollectionActions() {
  // Some of these actions came with the context menus or the item menus; the rest are made here.
  for (const TCommand& C : cCommands) {
    // An action that exists already keeps its identity and the menu items bound to it, but takes
    // its caption and category from the table.
    TCustomAction* A = FindOrCreateAction(C.Name);
    A->SetCaption(C.Caption);
    A->SetCategory(C.Category);
  }
  // Looks the action up again by name, which works because the loop above has created every row of
  // the table.
  auto On = [this](const char16_t* Name, std::function<void(TObject*)> Handler) {
    FindAction(Name)->OnExecute = std::move(Handler);
  };
  On(u"Action_ResourceSongAdd", [this](TObject* S) { Action_ResourceSongAddExecute(S); });
  On(u"Action_ResourceSongEdit", [this](TObject* S) { Action_ResourceSongEditExecute(S); });
  On(u"Action_ResourceSongAddWeb", [this](TObject* S) { Action_ResourceSongAddWebExecute(S); });
  On(u"Action_ResourceFeedAdd", [this](TObject*) { ShowFeedEditor(false); });
  On(u"Action_ResourceFeedEdit", [this](TObject*) { ShowFeedEditor(true); });
  On(u"Action_ResourceVideoAdd", [this](TObject* S) { Action_ResourceVideoAddExecute(S); });
  On(u"Action_ResourceImageAdd", [this](TObject* S) { Action_ResourceImageAddExecute(S); });
  // One dialog serves the three kinds, because it takes the item from the media list and not from
  // the action.
  for (const char16_t* Name : {u"Action_ResourceVideoEdit", u"Action_ResourceImageEdit", u"Action_ResourceAudioEdit"})
    On(Name, [this](TObject*) { ShowMediaProperties(); });
  // The default theme is asked for inside the lambda, at the time of the click, so the command
  // follows a theme or profile changed after the window was built.
  On(u"Action_ResourceMediaSetAsSongBK", [this](TObject*) { AddThemeFromMedia(DefaultSongTheme()); });
  On(u"Action_ResourceMediaSetAsScriptureBK", [this](TObject*) { AddThemeFromMedia(DefaultScriptureTheme()); });
  On(u"Action_ResourceMediaSetAsPresentationBK", [this](TObject*) { AddThemeFromMedia(DefaultPresentationTheme()); });
  On(u"Action_ResourceMediaSetAsLogoBK", [this](TObject*) {
    if (!MediaSelector) return;
    // The row ID alone does not identify a logo, so the media type is converted to a presentation
    // type and passed with it.
    ToggleLogoBackground(FocusedRowID(MediaSelector), MediaTypeToPresentationType(MediaSelector->SelectedMediaType()));
  });
  On(u"Action_ResourcePresentationSetAsLogoBK", [this](TObject*) {
    if (PresentationSelector) ToggleLogoBackground(FocusedRowID(PresentationSelector), ptPresentation);
  });
  On(u"Action_ResourceMediaUpdateSchedule", [this](TObject* S) { Action_ResourceMediaUpdateScheduleExecute(S); });
  // Binds an action to a method of whichever tree is the collection context when the command runs,
  // not when it is bound. If the context is not a library tree, the command does nothing.
  auto OnTree = [this, &On](const char16_t* Name, void (TkvLibrarySelector::*Op)()) {
    On(Name, [this, Op](TObject*) {
      if (TkvLibrarySelector* Tree = CollectionContextTree()) (Tree->*Op)();
    });
  };
  OnTree(u"Action_CollectionNewFolder", &TkvLibrarySelector::AddFolder);
  OnTree(u"Action_CollectionNewMyFolder", &TkvLibrarySelector::AddMyFolder);
  OnTree(u"Action_CollectionNewCollection", &TkvLibrarySelector::AddCollection);
  OnTree(u"Action_CollectionNewMyCollection", &TkvLibrarySelector::AddMyCollection);
  OnTree(u"Action_CollectionRename", &TkvLibrarySelector::EditSelectedItem);
  OnTree(u"Action_CollectionDuplicate", &TkvLibrarySelector::DuplicateSelectedItem);
  On(u"Action_CollectionDelete", [this](TObject*) {
    if (TkvLibrarySelector* Tree = CollectionContextTree()) Tree->DeleteSelected();
  });
  On(u"Action_CollectionEdit", [this](TObject* S) { Action_CollectionEditExecute(S); });
  On(u"Action_HideBible", [this](TObject* S) { Action_HideBibleExecute(S); });
  On(u"Action_AddBibles", [this](TObject* S) { Action_AddBiblesExecute(S); });
  On(u"Action_InstallBiblesFromDisk", [this](TObject* S) { Action_InstallBiblesFromDiskExecute(S); });

  // The copy-to-theme entries of the video, image and feed menus open the three kinds of theme.
  for (const char16_t* Kind : {u"Video", u"Image", u"Feed"}) {
    auto* Parent = FindComponentAs<TMenuItem>(String(u"MenuItem_") + Kind + u"CopyToTheme");
    if (!Parent) continue;
    for (const char16_t* Theme : {u"Song", u"Scripture", u"Presentation"}) {
      // The window is the item's owner and frees it, so the pointer is not kept.
      auto* Item = new TMenuItem(this);
      Item->SetName(String(u"MenuItem_") + Kind + u"CopyTo" + Theme + u"Theme");
      Item->SetParent(Parent);
      // The video, image and feed entries for one theme share one action, so enabling or disabling
      // it affects the three together.
      Item->SetAction(FindAction(String(u"Action_ResourceMediaSetAs") + Theme + u"BK"));
    }
  }
}

// ---------------------------------------------------------------------------
// Songs
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::Action_ResourceSongAddExecute(TObject*) {
  std::unique_ptr<IlmPresentationEditor> Editor = EditorsFront().CreatePresentationEditor(this);
  Editor->SetCaption(u"Song Editor");
  Editor->SetUserID(FUserID);
  // The first save shows the songs tab; later saves of the same editor leave the tab alone.
  bool Saved = false;
  // The callback holds Saved by reference. That is valid because ShowModal blocks and the editor
  // is destroyed by the reset below, while Saved still exists.
  Editor->SetAfterSaveCallback([this, &Saved] {
    if (Saved) return;
    Saved = true;
    SetResourceTab(int32_t(Button_Songs->Tag()));
  });
  // The true near the end asks for a new song, where the edit command passes false. If the song
  // cannot be loaded, the editor is dropped without being shown.
  if (!Editor->LoadFromSong(SongSelector, ScheduleSelector, PresentationSelector, GetLiveGlobalTheme(),
                            GetDefaultTheme(ptSong), LiveOutputSize(FFormLiveOutput), true, LibraryResourceType()))
    return;
  Editor->ShowModal();
  // The editor is destroyed before the focus moves, so the list receives it with no editor window
  // left.
  Editor.reset();
  // After a cancelled editor neither the tab nor the focus changes.
  if (Saved) FocusActiveItemSelector();
}

void TFormLumorasceneMain::Action_ResourceSongEditExecute(TObject*) {
  std::unique_ptr<IlmPresentationEditor> Editor = EditorsFront().CreatePresentationEditor(this);
  Editor->SetCaption(u"Song Editor");
  Editor->SetUserID(FUserID);
  // Differs from the add command in the false flag and in having no callback, so saving an edited
  // song does not switch the resource tab.
  if (!Editor->LoadFromSong(SongSelector, ScheduleSelector, PresentationSelector, GetLiveGlobalTheme(),
                            GetDefaultTheme(ptSong), LiveOutputSize(FFormLiveOutput), false, LibraryResourceType()))
    return;
  Editor->ShowModal();
}

void TFormLumorasceneMain::Action_ResourceSongAddWebExecute(TObject*) {
  Button_Songs->SetIsSelected(true);
  // The tab is switched before the online node is selected and before the focus test, so the song
  // tree has had its chance to become visible by then.
  SetResourceTab(int32_t(Button_Songs->Tag()));
  if (auto* Tree = dynamic_cast<TkvSongLibrary*>(SongLibrary)) Tree->SelectOnlineNode();
  // ParentedVisible also takes the parents into account, so the focus is not sent to a tree on a
  // hidden page.
  if (SongLibrary && SongLibrary->ParentedVisible()) SongLibrary->SetFocus();
  SetGoLiveContext(glcResource);
}

// ---------------------------------------------------------------------------
// Feeds and media
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::ShowFeedEditor(bool Editing) {
  std::unique_ptr<IlmFeedEditor> Editor =
      EditorsFront().CreateFeedEditor(this, LiveOutputSize(FFormLiveOutput), MediaSelector, Editing);
  // No editor means there is nothing to refresh either, so the method ends without touching the
  // preview.
  if (!Editor) return;
  // The reference is cleared on every way out, an exception of the editor's included.
  struct TOpenReference {
    explicit TOpenReference(IlmFeedEditor* E) { SetOpenFeedEditor(E); }
    ~TOpenReference() { SetOpenFeedEditor(nullptr); }
  };
  TModalResult Result = mrNone;
  {
    // The inner block ends before the editor is reset, so the shared reference is already null
    // when the editor is destroyed. Joining the two scopes would leave it pointing at a dead
    // object for a moment.
    TOpenReference Open(Editor.get());
    // Mutes the editor's own playback according to whether the live output is showing, and has to
    // be set before ShowModal blocks.
    Editor->SetLiveMute(GetLiveShowing());
    Result = Editor->ShowModal();
  }
  Editor.reset();
  // Any result but mrOk takes the second path, which refreshes just the feed preview.
  if (Result == mrOk)
    MediaPreviewChanged();
  else
    RefreshFeedPreview();
}

void TFormLumorasceneMain::ShowMediaProperties() {
  if (!MediaSelector) return;
  // The unique_ptr frees the dialog when the method returns. Its modal result is not used, so
  // nothing here depends on how it was closed.
  std::unique_ptr<TForm_VideoProperties> Dialog(
      TForm_VideoProperties::Create(this, LiveOutputSize(FFormLiveOutput), MediaSelector, GetLiveGlobalTheme()));
  if (!Dialog) return;
  Dialog->SetLiveMute(GetLiveShowing());
  Dialog->ShowModal();
}

void TFormLumorasceneMain::Action_ResourceVideoAddExecute(TObject*) {
  // The file browser refreshes the media preview once the media list has imported the files.
  OpenResourceFiles(u"Import Video Resource Item", u"Video Files|", VideoFileExtensions(), MediaSelector);
}

void TFormLumorasceneMain::Action_ResourceImageAddExecute(TObject*) {
  OpenResourceFiles(u"Import Image Resource Item", u"Image Files|", ImageFileExtensions(), MediaSelector);
}

void TFormLumorasceneMain::AddThemeFromMedia(TkvPresentation* Theme) {
  if (!Theme || !ThemeSelector || !MediaSelector) return;
  // The theme's presentation type is used as the node number in the theme tree, so the two
  // numberings must agree. The node is selected before the theme is added, which puts the list on
  // the matching kind first.
  if (auto* Tree = dynamic_cast<TkvLibrarySelector*>(ThemeLibrary))
    Tree->SetLibrarySelection(int32_t(Theme->PresentationType()));
  ThemeSelector->AddThemeFromMediaSelector(MediaSelector, Theme, false);
}

// Works as a switch. With row 42 of a type stored, choosing row 42 of that type again writes 0 and
// 0 and so removes the logo; choosing row 42 of another type, or row 43, replaces it.
void TFormLumorasceneMain::ToggleLogoBackground(int64_t RowID, TkvPresentationType Type) {
  TkvPresentation* G = TlmProfileThemes::GetTheme(ptcLive, pttNormal);
  if (!G) return;
  // Both values are compared because media and presentations come from different lists, where the
  // same row number can stand for different items.
  const bool Same = StoredLogoValue(G, u"ID") == RowID && StoredLogoValue(G, u"FileType") == int64_t(Type);
  const int64_t NewID = Same ? 0 : RowID;
  const int32_t NewType = Same ? 0 : int32_t(Type);
  G->SetGlobalStylePropertyValue(u"P", cLogoGroup, u"ID", dtInt64, Variant(static_cast<long long>(NewID)));
  G->SetGlobalStylePropertyValue(u"P", cLogoGroup, u"FileType", dtInt, Variant(NewType));
  // The changed values are stored before the logo presentations are rebuilt from them.
  StoreProfileOptions();
  UpdateLogoPresentations();
}

void TFormLumorasceneMain::Action_ResourceMediaUpdateScheduleExecute(TObject*) {
  if (ScheduleSelector && MediaSelector) ScheduleSelector->UpdateMediaFromSelector(MediaSelector);
}

// ---------------------------------------------------------------------------
// Collections
// ---------------------------------------------------------------------------

TkvLibrarySelector* TFormLumorasceneMain::CollectionContextTree() {
  // The context is kept as a general control; the cast gives null both for no context and for a
  // control that is not a library tree, so callers need one test.
  return dynamic_cast<TkvLibrarySelector*>(FCollectionContext);
}

void TFormLumorasceneMain::Action_CollectionEditExecute(TObject*) {
  TkvLibrarySelector* Tree = CollectionContextTree();
  TlmFileMgr* FM = GetFileMgr();
  if (!Tree || !FM) return;
  using TEditor = TModalResult (*)(TComponent*, const String&, int64_t, TkvLibraryResourceType);
  // The four editors share one signature, so the choice is a plain function pointer, made by
  // comparing the context with the window's panes. Presentations and themes use the same editor
  // and are told apart by the tree's resource type.
  TEditor Edit = nullptr;
  if (FCollectionContext == SongLibrary)
    Edit = EditSongCollection;
  else if (FCollectionContext == ScriptureLibrary)
    Edit = EditScriptureCollection;
  else if (FCollectionContext == MediaLibrary)
    Edit = EditMediaCollection;
  else if (FCollectionContext == PresentationLibrary || FCollectionContext == ThemeLibrary)
    Edit = EditPresentationCollection;
  if (!Edit) return;
  // The tree is read again after mrOk; a cancelled edit leaves its contents and selection alone.
  if (Edit(this, FM->DataPath(), Tree->SelectedCollection(), Tree->ResourceType()) == mrOk) Tree->RefreshData();
}

// ---------------------------------------------------------------------------
// Bibles
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::Action_HideBibleExecute(TObject*) {
  auto* Tree = dynamic_cast<TkvLibrarySelector*>(ScriptureLibrary);
  TkvBibleTranslations* Bibles = BibleTranslations();
  if (!Tree || !Bibles) return;
  // The scripture tree's selection number is used directly as the index into the translations, so
  // the two must keep the same order. A negative value means that nothing is selected.
  const int32_t Index = Tree->LibrarySelection();
  if (Index < 0) return;
  // The reference is tested before use, since the selected entry need not be a translation: the
  // "more available" entry has a number too.
  if (TkvBibleTranslationRef Translation = Bibles->Items(Index)) Translation->SetVisible(false);
}

void TFormLumorasceneMain::Action_AddBiblesExecute(TObject*) {
  if (auto* Tree = dynamic_cast<TkvLibrarySelector*>(ScriptureLibrary)) Tree->SetLibrarySelection(cMoreAvailableTag);
}

void TFormLumorasceneMain::Action_InstallBiblesFromDiskExecute(TObject*) {
  const String Ext = u".lmb";
  TkvOpenDialog Dialog(nullptr);
  Dialog.SetTitle(u"Install Bible Plugin(s)");
  // Gives a filter ending in "(*.lmb)|*.lmb": the text before the bar is shown to the user, the
  // pattern after it selects the files.
  Dialog.SetFilter(String(u"Lumorascene Bible Plugin") + u" (*" + Ext + u")|*" + Ext);
  // Options is a copy, so the two flags take effect with the SetOptions call below.
  TOpenOptions Options = Dialog.Options();
  Options.Include(ofAllowMultiSelect);
  Options.Include(ofFileMustExist);
  Dialog.SetOptions(Options);
  // A remembered folder that has gone leaves the dialog in its own default folder.
  const String Folder = GetOptions()->LoadPath(u"last_bible_path");
  if (!Folder.empty() && DirectoryExists(Folder)) Dialog.SetInitialDir(Folder);
  if (!Dialog.Execute()) return;

  std::vector<String> Files;
  for (int32_t I = 0, N = Dialog.Files()->Count(); I < N; ++I) Files.push_back(Dialog.Files()->Strings(I));
  if (Files.empty()) return;
  // The folder of the first file stands for the whole selection. It is stored before the
  // installation, so the next dialog starts there even if a plugin is not accepted.
  GetOptions()->SavePath(u"last_bible_path", ExtractFilePath(Files.front()));
  // Lives to the end of the method, so the busy state covers the whole of AddBiblePlugins and also
  // ends if that call throws.
  TkvBusyCursor Busy;
  if (auto* Downloads = dynamic_cast<TkvScriptureDownloadSelector*>(ScriptureDownloadSelector))
    Downloads->AddBiblePlugins(Files, false);
}
