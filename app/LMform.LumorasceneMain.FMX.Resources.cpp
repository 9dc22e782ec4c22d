// TFormLumorasceneMain: the library's resource commands (delete, import, export, the default
// themes set from the theme list, the schedule brought up to date from a list), the editors
// the window opens on library items and schedule items with what each does after a save, the
// DVD clip editor, reset of every song to the default song theme, and the library tab
// buttons' drag-over and click.
#include "LMform.LumorasceneMain.FMX.h"

#include <memory>
#include <utility>

#include "FMX.Platform.h"
#include "KV.Dialogs.FMX.h"
#include "KV.FileUtils.h"
#include "KV.Globals.h"
#include "KV.MessageDlg.h"
#include "KVctrl.Button.FMX.h"
#include "LM.Main.Fronts.h"
#include "LM.Options.h"
#include "LM.PresentationsDefaults.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LMctrl.FileSelector.FMX.h"
#include "LMctrl.PresentationSelector.FMX.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMctrl.ScriptureSelector.FMX.h"
#include "LMctrl.SongSelector.FMX.h"
#include "LMform.DVDEditor.FMX.h"
#include "LMform.LiveOutput.FMX.h"
#include "System.Actions.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "System.UITypes.h"

namespace {

// Shown as a warning before every song in the active profile is changed.
constexpr const char16_t* cResetSongsQuestion =
    u"Are you sure you want to reset all of the songs in the active profile to use the default song theme?";
// Option key under which ExportSelectedResources keeps its folder; presentations and themes share
// it, so an export of one starts in the folder last used for the other.
constexpr const char16_t* cLastExportPath = u"last_export_path";

// The feed editor of a schedule item is published while it is open; cleared on every way out.
class TOpenFeedEditorScope {
 public:
  // The editor is not owned here. It must outlive the scope, which is why the scope is declared
  // after the editor's unique_ptr.
  explicit TOpenFeedEditorScope(IlmFeedEditor* Editor) { SetOpenFeedEditor(Editor); }
  // Resets to null and does not restore an earlier editor, so two of these scopes must not be
  // nested.
  ~TOpenFeedEditorScope() { SetOpenFeedEditor(nullptr); }
  // Copying is barred because the end of a copy would clear the published editor while it is still
  // open.
  TOpenFeedEditorScope(const TOpenFeedEditorScope&) = delete;
  TOpenFeedEditorScope& operator=(const TOpenFeedEditorScope&) = delete;
};

}  // namespace

// ---------------------------------------------------------------------------
// Actions
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::CreateResourceActions() {
  using THandler = void (TFormLumorasceneMain::*)(TObject*);
  // Local row type pairing an action's name with its caption and handler. Unlike the report table
  // it has no field pointer, so these actions are looked up by name when needed.
  struct TNamed {
    const char16_t* Name;
    const char16_t* Caption;  // nil: the caption it was made with
    THandler Execute;
  };
  const TNamed Actions[] = {
      {u"Action_ResetSongsTheme", u"Reset Songs to Default Theme",
       &TFormLumorasceneMain::Action_ResetSongsThemeExecute},
      {u"Action_ResourceAudioAdd", u"&Import New Audio File...", &TFormLumorasceneMain::Action_ResourceAudioAddExecute},
      {u"Action_ResourcePowerPointImport", u"Import &PowerPoint...",
       &TFormLumorasceneMain::Action_ResourcePowerPointImportExecute},
      {u"Action_ResourcePresentationImport", u"&Import Presentation...",
       &TFormLumorasceneMain::Action_ResourcePresentationImportExecute},
      {u"Action_ResourceThemeImport", u"&Import Theme...", &TFormLumorasceneMain::Action_ResourceThemeImportExecute},
      {u"Action_ResourceDVDAdd", u"&Add New DVD Clip...", &TFormLumorasceneMain::Action_ResourceDVDAddExecute},
      {u"Action_ResourceDVDEdit", nullptr, &TFormLumorasceneMain::Action_ResourceDVDEditExecute},
      {u"Action_ResourceMediaAdd", u"&Add Media...", &TFormLumorasceneMain::Action_ResourceMediaAddExecute},
      {u"Action_ResourceMediaEdit", u"&Edit Media...", &TFormLumorasceneMain::Action_ResourceMediaAddExecute},
      {u"Action_ResourceSongDelete", nullptr, &TFormLumorasceneMain::Action_ResourceSongDeleteExecute},
      {u"Action_ResourceScriptureDelete", nullptr, &TFormLumorasceneMain::Action_ResourceScriptureDeleteExecute},
      {u"Action_ResourceMediaDelete", nullptr, &TFormLumorasceneMain::Action_ResourceMediaDeleteExecute},
      {u"Action_ResourcePresentationDelete", nullptr, &TFormLumorasceneMain::Action_ResourcePresentationDeleteExecute},
      {u"Action_ResourceThemeDelete", nullptr, &TFormLumorasceneMain::Action_ResourceThemeDeleteExecute},
      {u"Action_ResourcePresentationNew", u"&New Presentation...",
       &TFormLumorasceneMain::Action_ResourcePresentationNewExecute},
      {u"Action_ResourcePresentationEdit", u"&Edit Presentation...",
       &TFormLumorasceneMain::Action_ResourcePresentationEditExecute},
      {u"Action_ResourcePresentationExport", u"E&xport Presentation...",
       &TFormLumorasceneMain::Action_ResourcePresentationExportExecute},
      {u"Action_ResourceThemeExport", u"E&xport Theme...", &TFormLumorasceneMain::Action_ResourceThemeExportExecute},
      {u"Action_ResourceSongThemeNew", nullptr, &TFormLumorasceneMain::Action_ResourceSongThemeNewExecute},
      {u"Action_ResourceScriptureThemeNew", nullptr, &TFormLumorasceneMain::Action_ResourceScriptureThemeNewExecute},
      {u"Action_ResourcePresentationThemeNew", nullptr,
       &TFormLumorasceneMain::Action_ResourcePresentationThemeNewExecute},
      {u"Action_ResourceSongThemeEdit", nullptr, &TFormLumorasceneMain::Action_ResourceSongThemeEditExecute},
      {u"Action_ResourceScriptureThemeEdit", nullptr, &TFormLumorasceneMain::Action_ResourceScriptureThemeEditExecute},
      {u"Action_ResourcePresentationThemeEdit", nullptr,
       &TFormLumorasceneMain::Action_ResourcePresentationThemeEditExecute},
      {u"Action_ResourceSongUpdateSchedule", nullptr, &TFormLumorasceneMain::Action_ResourceSongUpdateScheduleExecute},
      {u"Action_ResourcePresUpdateSchedule", u"&Update in Schedule",
       &TFormLumorasceneMain::Action_ResourcePresUpdateScheduleExecute},
      {u"Action_ResourceThemeUpdateSchedule", u"&Update in Schedule",
       &TFormLumorasceneMain::Action_ResourceThemeUpdateScheduleExecute},
      {u"Action_ResourceThemeSetAsSongTheme", nullptr,
       &TFormLumorasceneMain::Action_ResourceThemeSetAsSongThemeExecute},
      {u"Action_ResourceThemeSetAsScriptureTheme", nullptr,
       &TFormLumorasceneMain::Action_ResourceThemeSetAsScriptureThemeExecute},
      {u"Action_ResourceThemeSetAsPresentationTheme", nullptr,
       &TFormLumorasceneMain::Action_ResourceThemeSetAsPresentationThemeExecute},
      {u"Action_ResourceThemeSetAsAltSongTheme", nullptr,
       &TFormLumorasceneMain::Action_ResourceThemeSetAsAltSongThemeExecute},
      {u"Action_ResourceThemeSetAsAltScriptureTheme", nullptr,
       &TFormLumorasceneMain::Action_ResourceThemeSetAsAltScriptureThemeExecute},
      {u"Action_ResourceThemeSetAsAltPresentationTheme", nullptr,
       &TFormLumorasceneMain::Action_ResourceThemeSetAsAltPresentationThemeExecute},
  };
  // An action that already exists is reused and only gets a new handler, and a caption if the row
  // has one. Name, list and category are set just for an action created here, which the form then
  // owns.
  for (const TNamed& N : Actions) {
    TCustomAction* A = FindAction(N.Name);
    if (!A) {
      A = new TCustomAction(this);
      A->SetName(N.Name);
      A->SetActionList(ActionList_Main);
      A->SetCategory(u"Resources");
    }
    if (N.Caption) A->SetCaption(N.Caption);
    // The handler pointer is copied out because the Actions array is local to this method; a
    // closure that referred to the row would be left dangling once the method returned.
    const THandler Execute = N.Execute;
    A->OnExecute = [this, Execute](TObject* Sender) { (this->*Execute)(Sender); };
  }
  // The loop has just found or created this action, so the result is used without a null test.
  TCustomAction* Reset = FindAction(u"Action_ResetSongsTheme");
  Reset->OnUpdate = [this](TObject* Sender) { Action_ResetSongsThemeUpdate(Sender); };
  // The action starts disabled and is enabled by its update handler once a song database is there.
  Reset->SetEnabled(false);
  // The schedule item editor.
  if (TCustomAction* Edit = FindAction(u"Action_ScheduleEdit"))
    Edit->OnExecute = [this](TObject*) { ScheduleEditExecuteLow(); };

  // The library tab buttons.
  for (TkvSpeedButton* B : {Button_Songs, Button_Scripture, Button_Media, Button_Presentations, Button_Themes}) {
    // A button may be absent; the others are still wired.
    if (!B) continue;
    // Every tab button shares this handler, which tells them apart by Sender.
    B->OnDragOver = [this](TObject* Sender, const TDragObject& Data, const TPointF& Point, TDragOperation& Op) {
      ResourceButtonDragOver(Sender, Data, Point, Op);
    };
    B->OnSelect = [this](TObject* Sender) { ResourceButton_Select(Sender); };
  }
}

// ---------------------------------------------------------------------------
// Reset songs to the default theme
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::Action_ResetSongsThemeExecute(TObject*) {
  // Any answer other than Yes leaves the songs as they are; No is also the value passed as the
  // default.
  if (TkvMessageDlg::kvMessageDlg(cResetSongsQuestion, mtWarning, TMsgDlgButtons{mbYes, mbNo}, 0, mrNo) != mrYes)
    return;
  // The selector's data source is reached through a general type, so the cast gives null when it
  // is not a song source. Both that and a missing database end the command quietly.
  auto* Songs = dynamic_cast<TkvDataSourceSong*>(SongSelector->DataSource());
  if (!Songs || !Songs->DB()) return;
  TkvPresentationsLoader::ResetAllSongThemes(*Songs->DB());
}

// Applies the same test as the Execute method, so the command is offered only when it has a
// database to work on. It also allows for a song selector that does not exist.
void TFormLumorasceneMain::Action_ResetSongsThemeUpdate(TObject* Sender) {
  auto* Songs = SongSelector ? dynamic_cast<TkvDataSourceSong*>(SongSelector->DataSource()) : nullptr;
  if (auto* A = dynamic_cast<TCustomAction*>(Sender)) A->SetEnabled(Songs && Songs->DB());
}

// ---------------------------------------------------------------------------
// Import dialogs
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::Action_ResourceAudioAddExecute(TObject*) {
  // The label ends in the bar that separates a filter's text from its masks, and the extensions
  // follow as a list. Audio files go to the media selector, as there is no list of their own here.
  OpenResourceFiles(u"Import Audio Resource Item", u"Audio Files|",
                    {u".mp3", u".m4a", u".wav", u".wma", u".aac", u".mid", u".midi", u".rmi", u".ogg", u".m2a"},
                    MediaSelector);
}

void TFormLumorasceneMain::Action_ResourcePowerPointImportExecute(TObject*) {
  // PowerPoint files land in the same list as the program's own presentations, which is why the
  // edit command has to tell the two apart later.
  OpenResourceFiles(u"Import PowerPoint Resource Item", u"PowerPoint Presentation Files|",
                    {u".ppt", u".pps", u".pptx", u".pptm", u".ppsx", u".ppsm"}, PresentationSelector);
}

void TFormLumorasceneMain::Action_ResourcePresentationImportExecute(TObject*) {
  OpenResourceFiles(u"Import Presentation Resource Item", u"Lumorascene Presentation Files|", {u".lmpx"},
                    PresentationSelector);
}

void TFormLumorasceneMain::Action_ResourceThemeImportExecute(TObject*) {
  OpenResourceFiles(u"Import Theme Resource Item", u"Lumorascene Theme Files|", {u".lmtx"}, ThemeSelector);
}

// ---------------------------------------------------------------------------
// DVD clips and the media add dispatch
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::Action_ResourceDVDAddExecute(TObject*) {
  // The false argument asks for a new clip; the edit command makes the same call with true. The
  // editor is modal and is destroyed when the method returns.
  std::unique_ptr<TForm_DVDEditor> Editor(
      TForm_DVDEditor::Create(this, EditorOutputSize(), MediaSelector, false, EditorGlobalTheme()));
  // Set before the dialog is shown, so the editor knows from the start whether live output is
  // showing.
  Editor->SetLiveMute(GetLiveShowing());
  Editor->ShowModal();
}

void TFormLumorasceneMain::Action_ResourceDVDEditExecute(TObject*) {
  // Same steps as for a new clip, with the editor working on an existing one from the media
  // selector.
  std::unique_ptr<TForm_DVDEditor> Editor(
      TForm_DVDEditor::Create(this, EditorOutputSize(), MediaSelector, true, EditorGlobalTheme()));
  Editor->SetLiveMute(GetLiveShowing());
  Editor->ShowModal();
}

// Turns the general add command into the one for the resource type now shown in the library. With
// audio shown, for example, Name becomes "Action_ResourceAudioAdd" and its handler opens the audio
// import dialog.
void TFormLumorasceneMain::Action_ResourceMediaAddExecute(TObject*) {
  const char16_t* Name = nullptr;
  switch (LibraryResourceType()) {
    // The mixed media view has no single type to add, so it browses directly and does not go
    // through a named action.
    case rMedia: BrowseMediaFiles(MediaSelector); return;
    case rVideo: Name = u"Action_ResourceVideoAdd"; break;
    case rImage: Name = u"Action_ResourceImageAdd"; break;
    case rAudio: Name = u"Action_ResourceAudioAdd"; break;
    case rFeed: Name = u"Action_ResourceFeedAdd"; break;
    case rDVD: Name = u"Action_ResourceDVDAdd"; break;
    // Types that are not media have nothing to add here. Returning also keeps a null Name from
    // reaching FindAction.
    default: return;
  }
  // Running the action, and not a method, lets whatever handler is attached to it do the work. If
  // no action has that name, nothing happens.
  if (TCustomAction* A = FindAction(Name)) A->Execute();
}

// ---------------------------------------------------------------------------
// Delete
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::Action_ResourceSongDeleteExecute(TObject*) { SongSelector->DeleteSelected(); }
// The delete commands act on a list's selection, whereas the edit and set-as-theme commands below
// use the focused row.
void TFormLumorasceneMain::Action_ResourceScriptureDeleteExecute(TObject*) { ScriptureSelector->DeleteSelected(); }
void TFormLumorasceneMain::Action_ResourceMediaDeleteExecute(TObject*) { MediaSelector->DeleteSelected(); }
void TFormLumorasceneMain::Action_ResourcePresentationDeleteExecute(TObject*) {
  PresentationSelector->DeleteSelected();
}
void TFormLumorasceneMain::Action_ResourceThemeDeleteExecute(TObject*) { ThemeSelector->DeleteSelected(); }

// ---------------------------------------------------------------------------
// The editors
// ---------------------------------------------------------------------------

TkvPresentation* TFormLumorasceneMain::EditorGlobalTheme() { return TlmProfileThemes::GetTheme(ptcLive, pttNormal); }

TRect TFormLumorasceneMain::EditorOutputSize() {
  // Without a live output window the editors are laid out for 1920 by 1080.
  return FormLiveOutput() ? FormLiveOutput()->OutputSize() : TRect(0, 0, 1920, 1080);
}

// Common path of the presentation, theme and schedule editors: create, name, attach the save
// callback, load, show. Load runs at most once and decides by its result whether the window opens.
// The editor is destroyed before this method returns, so callers may not keep a pointer to it.
void TFormLumorasceneMain::RunPresentationEditor(const String& Caption, std::function<void()> AfterSave,
                                                 const std::function<bool(IlmPresentationEditor&)>& Load) {
  std::unique_ptr<IlmPresentationEditor> Editor = EditorsFront().CreatePresentationEditor(this);
  // No editor could be had from the front; callers get no notice and their Load is not run.
  if (!Editor) return;
  Editor->SetCaption(Caption);
  Editor->SetUserID(FUserID);
  // An empty callback, such as the nullptr from NewThemeLow, is not attached.
  if (AfterSave) Editor->SetAfterSaveCallback(std::move(AfterSave));
  // The callback is attached before loading, so it is already in place for the first save. If
  // loading fails, the editor goes away without having been shown.
  if (Load(*Editor)) Editor->ShowModal();
}

void TFormLumorasceneMain::Action_ResourcePresentationNewExecute(TObject*) {
  // The first save shows the presentations tab; the flag outlives the editor for the focus
  // move after it closed.
  auto DidSelect = std::make_shared<bool>(false);
  // The call returns only after the editor has closed, so the test of the flag below sees whether
  // a save took place at any time in the session.
  RunPresentationEditor(
      u"Presentation Editor",
      [this, DidSelect] {
        // Later saves in the same session leave the tab alone, so a user saving three times has
        // the tab switched once.
        if (*DidSelect) return;
        *DidSelect = true;
        // The button's Tag holds the tab number, the same value a click on that button uses.
        SetResourceTab(int32_t(Button_Presentations->Tag()));
      },
      [this](IlmPresentationEditor& E) {
        // The two flags before the resource type tell the four uses apart: the first is true for a
        // new item and false for an edit, the second is true for themes and false for
        // presentations.
        return E.LoadFromPresentation(SongSelector, ScheduleSelector, PresentationSelector, EditorGlobalTheme(),
                                      DefaultPresentationTheme(), EditorOutputSize(), true, false,
                                      LibraryResourceType());
      });
  // The focus can move only now, when the modal editor no longer holds it; without a save it stays
  // where it was.
  if (*DidSelect) FocusActiveItemSelector();
}

// Opens the focused row in whatever suits it. An item kept in the library, or an existing
// presentation file, goes to the editor; an existing PowerPoint file goes to its own program. A
// file that is gone, or of another kind, does nothing.
void TFormLumorasceneMain::Action_ResourcePresentationEditExecute(TObject*) {
  const int64_t RowID = FocusedRowID(PresentationSelector);
  TkvPresentationSelectorInfo Info;
  // Info is filled by this call, so nothing below may run when it fails.
  if (!PresentationSelector->GetFileInfo(RowID, Info, true)) return;
  // The disk is checked only for file-based items; for the rest Exists is false, and the next test
  // lets them through by its first half.
  const bool Exists = Info.FileBased && FileExists(Info.FileName);
  if (!Info.FileBased || (Exists && TkvPresentationFile::IsPresentationFile(Info.FileName))) {
    IlmPresentationEditor* Current = nullptr;
    // The save callback is made before there is an editor, so it refers to Current, which the load
    // step fills in. Capturing a local by reference works because this call does not return until
    // the editor is closed and destroyed.
    RunPresentationEditor(
        u"Presentation Editor", [this, &Current] { DefaultThemeChanged(Current ? Current->Presentation() : nullptr); },
        [this, &Current](IlmPresentationEditor& E) {
          Current = &E;
          return E.LoadFromPresentation(SongSelector, ScheduleSelector, PresentationSelector, EditorGlobalTheme(),
                                        DefaultPresentationTheme(), EditorOutputSize(), false, false,
                                        LibraryResourceType());
        });
  } else if (Exists && IsPowerPointFile(Info.FileName)) {
    // The file's own folder is passed along with it. This is a plain launch: no save callback is
    // attached, so changes made there are not reported back through this path.
    RunProgram(Info.FileName, ExtractFilePath(Info.FileName));
  }
}

// The presentation type chooses the blank theme the editor starts from. No save callback is given,
// so saving a new theme does not call DefaultThemeChanged.
void TFormLumorasceneMain::NewThemeLow(TkvPresentationType PresentationType) {
  RunPresentationEditor(u"Theme Editor", nullptr, [this, PresentationType](IlmPresentationEditor& E) {
    return E.LoadFromPresentation(SongSelector, ScheduleSelector, ThemeSelector, EditorGlobalTheme(),
                                  BlankThemeForPresentationType(PresentationType), EditorOutputSize(), true, true,
                                  LibraryResourceType());
  });
}

// Differs from NewThemeLow in the new-item flag and in the save callback: an edited theme may be
// one in use as a default, so each save reports it through DefaultThemeChanged.
void TFormLumorasceneMain::EditThemeLow(TkvPresentationType PresentationType) {
  IlmPresentationEditor* Current = nullptr;
  RunPresentationEditor(
      u"Theme Editor", [this, &Current] { DefaultThemeChanged(Current ? Current->Presentation() : nullptr); },
      [this, &Current, PresentationType](IlmPresentationEditor& E) {
        // Must be set before loading and showing, since a save that found Current still null would
        // report no theme.
        Current = &E;
        return E.LoadFromPresentation(SongSelector, ScheduleSelector, ThemeSelector, EditorGlobalTheme(),
                                      BlankThemeForPresentationType(PresentationType), EditorOutputSize(), false, true,
                                      LibraryResourceType());
      });
}

// Feeds have an editor of their own; every other schedule item goes to the presentation editor in
// its schedule form.
void TFormLumorasceneMain::ScheduleEditExecuteLow() {
  const int32_t Index = ScheduleSelector->SelectedIndex();
  if (ScheduleSelector->GetPresentationType(Index) == ptFeed) {
    std::unique_ptr<IlmFeedEditor> Editor =
        EditorsFront().CreateFeedEditor(this, EditorOutputSize(), ScheduleSelector, true);
    // Tested before the scope below, so a null editor is never published as the open one.
    if (!Editor) return;
    // Being declared after the editor, the scope ends first, so the published pointer is cleared
    // before the editor is destroyed.
    TOpenFeedEditorScope Published(Editor.get());
    Editor->SetLiveMute(GetLiveShowing());
    // OK marks the schedule as changed. Any other result leaves that mark alone and refreshes the
    // feed preview instead.
    if (Editor->ShowModal() == mrOk)
      ScheduleSelector->SetModified(true);
    else
      RefreshFeedPreview();
    return;
  }
  // Here the schedule is marked as changed at each save, not on closing, so closing without a save
  // leaves it unmarked.
  RunPresentationEditor(
      u"Schedule Editor", [this] { ScheduleSelector->SetModified(true); },
      [this](IlmPresentationEditor& E) {
        // A schedule can hold songs, scripture and presentations, so all three default themes are
        // passed, where the library editors take one.
        return E.LoadFromSchedule(SongSelector, ScheduleSelector, PresentationSelector, EditorGlobalTheme(),
                                  DefaultSongTheme(), DefaultScriptureTheme(), DefaultPresentationTheme(),
                                  EditorOutputSize(), false);
      });
}

// These six handlers only supply the theme type; the New or Edit method does the rest.
void TFormLumorasceneMain::Action_ResourceSongThemeNewExecute(TObject*) { NewThemeLow(ptSongTheme); }
void TFormLumorasceneMain::Action_ResourceScriptureThemeNewExecute(TObject*) { NewThemeLow(ptScriptureTheme); }
void TFormLumorasceneMain::Action_ResourcePresentationThemeNewExecute(TObject*) { NewThemeLow(ptPresentationTheme); }
void TFormLumorasceneMain::Action_ResourceSongThemeEditExecute(TObject*) { EditThemeLow(ptSongTheme); }
void TFormLumorasceneMain::Action_ResourceScriptureThemeEditExecute(TObject*) { EditThemeLow(ptScriptureTheme); }
void TFormLumorasceneMain::Action_ResourcePresentationThemeEditExecute(TObject*) { EditThemeLow(ptPresentationTheme); }

// ---------------------------------------------------------------------------
// Export
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::ExportSelectedResources(const String& Title, TkvPresentationSelector* Selector) {
  // The last folder is offered again as the starting point.
  String Folder = GetOptions()->LoadPath(cLastExportPath);
  // A remembered folder that no longer exists, such as one on a removed drive, is dropped so the
  // dialog does not start from it.
  if (!Folder.empty() && !DirectoryExists(Folder)) Folder.clear();
  // Folder goes in as the starting point and comes back as the choice. Cancelling, or an empty
  // result, ends here with the remembered path unchanged.
  if (!kvSelectDirectory(Title, u"", Folder) || Folder.empty()) return;
  // Saved before the export starts, so the choice is remembered however the export turns out.
  GetOptions()->SavePath(cLastExportPath, Folder);
  // Declared after the dialog has closed, so the wait cursor covers the export alone and is
  // restored on return.
  TWaitCursorScope Wait;
  Selector->ExportSelectedPresentations(Folder);
}

void TFormLumorasceneMain::Action_ResourcePresentationExportExecute(TObject*) {
  ExportSelectedResources(u"Export Presentation File", PresentationSelector);
}

// Same steps as for presentations, with the theme list as the source.
void TFormLumorasceneMain::Action_ResourceThemeExportExecute(TObject*) {
  ExportSelectedResources(u"Export Theme File", ThemeSelector);
}

// ---------------------------------------------------------------------------
// The schedule from the lists, default themes from the theme list
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::Action_ResourceSongUpdateScheduleExecute(TObject*) {
  ScheduleSelector->UpdateSongsFromSelector(SongSelector);
}
// Brings schedule items up to date from the presentation list; themes use the same selector method
// with their own list, while songs have a separate one.
void TFormLumorasceneMain::Action_ResourcePresUpdateScheduleExecute(TObject*) {
  ScheduleSelector->UpdatePresentationsFromSelector(PresentationSelector);
}
void TFormLumorasceneMain::Action_ResourceThemeUpdateScheduleExecute(TObject*) {
  ScheduleSelector->UpdatePresentationsFromSelector(ThemeSelector);
}

// The six set-as handlers pass on the row ID of the theme list's focused row, not the whole
// selection, since a default is a single theme. They differ in the setter: live or alternate, for
// songs, scripture or presentations.
void TFormLumorasceneMain::Action_ResourceThemeSetAsSongThemeExecute(TObject*) {
  SetLiveSongTheme(FocusedRowID(ThemeSelector));
}
void TFormLumorasceneMain::Action_ResourceThemeSetAsScriptureThemeExecute(TObject*) {
  SetLiveScriptureTheme(FocusedRowID(ThemeSelector));
}
void TFormLumorasceneMain::Action_ResourceThemeSetAsPresentationThemeExecute(TObject*) {
  SetLivePresentationTheme(FocusedRowID(ThemeSelector));
}
void TFormLumorasceneMain::Action_ResourceThemeSetAsAltSongThemeExecute(TObject*) {
  SetAltSongTheme(FocusedRowID(ThemeSelector));
}
void TFormLumorasceneMain::Action_ResourceThemeSetAsAltScriptureThemeExecute(TObject*) {
  SetAltScriptureTheme(FocusedRowID(ThemeSelector));
}
void TFormLumorasceneMain::Action_ResourceThemeSetAsAltPresentationThemeExecute(TObject*) {
  SetAltPresentationTheme(FocusedRowID(ThemeSelector));
}

// ---------------------------------------------------------------------------
// The library tab buttons
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::ResourceButtonDragOver(TObject* Sender, const TDragObject&, const TPointF&,
                                                  TDragOperation& Operation) {
  // A Sender of another type gives null here and is refused by the test below.
  auto* Button = dynamic_cast<TkvSpeedButton*>(Sender);
  const bool IsTab = Button && (Button == Button_Songs || Button == Button_Scripture || Button == Button_Media ||
                                Button == Button_Presentations || Button == Button_Themes);
  if (!IsTab) {
    // Refusing the drop leaves the timer and the last button as they are.
    Operation = TDragOperation::None;
    return;
  }
  Operation = TDragOperation::Copy;
  // Moving to another button stops the timer first, so the wait begins anew for that button.
  // Further drag-over events on the same button do not stop it, so the wait can run out while the
  // pointer hovers.
  if (Button != FResourceLastControl) Timer_ResourceSelectionChange->SetEnabled(false);
  // Recorded before the timer is switched on, so the field already names the current button when
  // the timer fires.
  FResourceLastControl = Button;
  Timer_ResourceSelectionChange->SetEnabled(true);
}

void TFormLumorasceneMain::ResourceButton_Select(TObject* Sender) {
  // The cast is to the general FMX object because only the Tag is needed; it holds the number of
  // the tab to show.
  if (auto* C = dynamic_cast<TFmxObject*>(Sender)) SetResourceTab(int32_t(C->Tag()));
}
