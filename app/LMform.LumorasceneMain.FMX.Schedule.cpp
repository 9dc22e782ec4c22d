// The main window's schedule commands: the File menu's actions (new, open, save, save as,
// export, close), the schedule list's edit actions, the file dialogs that add items with their
// filters and remembered folders, and the setting of auto-expanding items on a drag.
#include "LMform.LumorasceneMain.FMX.h"

#include <memory>
#include <vector>

#include "FMX.ActnList.h"
#include "FMX.Forms.h"
#include "FMX.Menus.h"
#include "KV.Dialogs.FMX.h"
#include "KV.MessageDlg.h"
#include "KVctrl.Button.FMX.h"
#include "LM.Options.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "LM.Profile.Themes.h"
#include "LM.ScheduleSaveDialog.FMX.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMform.ScheduleCheck.FMX.h"
#include "System.Actions.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

using THandler = void (TFormLumorasceneMain::*)(TObject*);

// One row describes one action, and CreateScheduleActions turns it into a live one. ShortCut and
// Hint are tested by their first character, so a row without them must hold u"" and not nullptr.
// Only Execute may be null.
struct TScheduleAction {
  const char16_t* Name;
  const char16_t* Category;
  const char16_t* Caption;
  const char16_t* ShortCut;  // empty: none
  const char16_t* Hint;      // empty: none
  THandler Execute;          // nil: the action's command is bound elsewhere
};

// Action_ScheduleClose is made with the window's first actions; Action_ScheduleEdit opens the
// schedule item editor.
const TScheduleAction cScheduleActions[] = {
    {u"Action_ScheduleNew", u"File", u"&New Schedule", u"", u"Create a new schedule",
     &TFormLumorasceneMain::Action_ScheduleNewExecute},
    {u"Action_ScheduleOpen", u"File", u"&Open Schedule", u"Ctrl+O", u"Open an existing schedule",
     &TFormLumorasceneMain::Action_ScheduleOpenExecute},
    {u"Action_ScheduleSave", u"File", u"&Save Schedule", u"Ctrl+S", u"Save the current schedule",
     &TFormLumorasceneMain::Action_ScheduleSaveExecute},
    {u"Action_ScheduleSaveAs", u"File", u"Save Schedule &As...", u"",
     u"Save the current schedule using a different name", &TFormLumorasceneMain::Action_ScheduleSaveAsExecute},
    {u"Action_ExportPackedSchedule", u"File", u"Export Standalone Schedule...", u"", u"",
     &TFormLumorasceneMain::Action_ExportPackedScheduleExecute},
    {u"Action_ScheduleClose", u"File", u"&Close Schedule", u"", u"Close the current schedule", nullptr},
    {u"Action_ScheduleImportFile", u"Edit", u"Import Schedule File...", u"", u"",
     &TFormLumorasceneMain::Action_ScheduleImportFileExecute},
    {u"Action_ScheduleNewPresentation", u"Edit", u"New Blank Presentation...", u"", u"",
     &TFormLumorasceneMain::Action_ScheduleNewPresentationExecute},
    {u"Action_ScheduleAddPresentation", u"Edit", u"Browse For Presentation File...", u"", u"",
     &TFormLumorasceneMain::Action_ScheduleAddPresentationExecute},
    {u"Action_ScheduleAddPowerPoint", u"Edit", u"Browse For PowerPoint File...", u"", u"",
     &TFormLumorasceneMain::Action_ScheduleAddPowerPointExecute},
    {u"Action_ScheduleAddMedia", u"Edit", u"Browse For Media File...", u"", u"",
     &TFormLumorasceneMain::Action_ScheduleAddMediaExecute},
    // Its command, the schedule item editor, comes with the library resource actions.
    {u"Action_ScheduleEdit", u"Edit", u"&Edit Item...", u"", u"Edit the currently selected song in my schedule.",
     nullptr},
    {u"Action_ScheduleTitleEdit", u"Edit", u"Edit &Title...", u"", u"",
     &TFormLumorasceneMain::Action_ScheduleTitleEditExecute},
    {u"Action_ScheduleNoteEdit", u"Edit", u"Edit &Note...", u"", u"",
     &TFormLumorasceneMain::Action_ScheduleNoteEditExecute},
    {u"Action_ScheduleMoveUp", u"Edit", u"Move Item &Up", u"", u"Move the currently selected item up in priority",
     nullptr},
    {u"Action_ScheduleMoveDown", u"Edit", u"Move Item &Down", u"", u"Move the currently selected item down in priority",
     nullptr},
    {u"Action_ScheduleDelete", u"Edit", u"&Remove from Schedule", u"",
     u"Remove currently selected item from my schedule", &TFormLumorasceneMain::Action_ScheduleDeleteExecute},
    {u"Action_ScheduleDuplicate", u"Edit", u"Duplicate Slide", u"", u"",
     &TFormLumorasceneMain::Action_ScheduleDuplicateExecute},
    {u"Action_ScheduleExpandAllItems", u"Edit", u"&Expand All Items", u"", u"", nullptr},
    {u"Action_ScheduleCollapseAllItems", u"Edit", u"&Collapse All Items", u"", u"", nullptr},
    {u"Action_ScheduleRefreshThumbnails", u"Edit", u"Refresh Thumbnails", u"", u"", nullptr},
    {u"Action_CheckScheduleForChanges", u"Edit", u"Check Schedule for changes...", u"", u"",
     &TFormLumorasceneMain::Action_CheckScheduleForChangesExecute},
    {u"Action_AutoExpandScheduleItemsOnDrag", u"Edit", u"Auto-Expand Items When Dragging", u"", u"",
     &TFormLumorasceneMain::Action_AutoExpandScheduleItemsOnDragExecute},
};

// The File menu's entries and the recent popup's browse entry, with their actions.
struct TMenuBinding {
  // The component name of a menu item, looked up when the menus are bound. An entry the form does
  // not have is skipped.
  const char16_t* Item;
  // The name of the action the item takes over. It has to be one that exists by the time
  // CreateScheduleActions reaches its menu loop, which is why all of these are also rows of
  // cScheduleActions.
  const char16_t* Action;
};
// Kept apart from the action table because only the File menu's items are bound by name here. The
// Edit actions get their commands but no menu item in this list.
constexpr TMenuBinding cScheduleMenuItems[] = {
    {u"MItem_ScheduleNew", u"Action_ScheduleNew"},
    {u"MItem_ScheduleOpen", u"Action_ScheduleOpen"},
    {u"MItem_ScheduleSave", u"Action_ScheduleSave"},
    {u"MItem_ScheduleSaveAs", u"Action_ScheduleSaveAs"},
    {u"MItem_ExportPackedSchedule", u"Action_ExportPackedSchedule"},
    {u"MItem_ScheduleClose", u"Action_ScheduleClose"},
};

// A dialog filter alternates labels and pattern lists with bars between them. The leading bar
// closes the pattern list before it, so this tail is joined straight onto the result of Patterns.
constexpr const char16_t* cAllFilesTail = u"|All Files|*.*";

// "*" and each extension, joined by ";".
String Patterns(const std::vector<String>& Extensions) {
  // For {".lmsx", ".lms"} the first pass adds "*.lmsx" and the second ";*.lms", giving
  // "*.lmsx;*.lms". Each extension must bring its own dot, and an empty list gives an empty
  // string.
  String R;
  for (size_t I = 0; I < Extensions.size(); ++I) R += (I ? u";*" : u"*") + Extensions[I];
  return R;
}

// Shared by the open dialog and the import command, so both offer the same kinds of file.
const std::vector<String>& ScheduleFileExtensions() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // returned reference.
  static const std::vector<String> List{u".lmsx", u".lms"};
  return List;
}

}  // namespace

// ---------------------------------------------------------------------------
// The actions and the menus
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::CreateScheduleActions() {
  // This loop has to run before the rest of the method, which uses the results of FindAction
  // without testing them. An action that already exists under the name is filled in again instead
  // of being made twice.
  for (const TScheduleAction& D : cScheduleActions) {
    TCustomAction* A = FindOrCreateAction(D.Name);
    A->SetCategory(D.Category);
    A->SetCaption(D.Caption);
    // An empty shortcut or hint is not written at all, so an action that existed before keeps the
    // one it had.
    if (D.ShortCut[0]) A->SetShortCut(TextToShortCut(D.ShortCut));
    if (D.Hint[0]) A->SetHint(D.Hint);
    // The member pointer is copied into the lambda, which therefore does not depend on the loop
    // variable. A row with a null Execute leaves OnExecute untouched, so a command bound to the
    // action earlier survives.
    if (D.Execute) A->OnExecute = [this, Execute = D.Execute](TObject* Sender) { (this->*Execute)(Sender); };
  }
  // The list operations of the same names.
  FindAction(u"Action_ScheduleMoveUp")->OnExecute = [this](TObject*) { ScheduleSelector->MoveSelectedItemsUp(); };
  // Like the other list operations here, the handler reads ScheduleSelector when the action runs
  // and not when it is bound.
  FindAction(u"Action_ScheduleMoveDown")->OnExecute = [this](TObject*) { ScheduleSelector->MoveSelectedItemsDown(); };
  FindAction(u"Action_ScheduleExpandAllItems")->OnExecute = [this](TObject*) { ScheduleSelector->ExpandAllItems(); };
  FindAction(u"Action_ScheduleCollapseAllItems")->OnExecute = [this](TObject*) {
    ScheduleSelector->CollapseAllItems();
  };
  // These five rows have a null Execute in the table because their commands are methods of the
  // list and need no handler of the form.
  FindAction(u"Action_ScheduleRefreshThumbnails")->OnExecute = [this](TObject*) {
    ScheduleSelector->RefreshThumbnails();
  };
  // FMX raises OnUpdate in idle time, so the duplicate action's enabled state follows the focus
  // and the selection without any event of the list having to set it.
  FindAction(u"Action_ScheduleDuplicate")->OnUpdate = [this](TObject* Sender) {
    Action_ScheduleDuplicateUpdate(Sender);
  };
  // Nothing to save and no schedule to save as until one is open or changed (the schedule
  // list's events keep them from here on).
  for (const char16_t* Name : {u"Action_ScheduleSave", u"Action_ScheduleSaveAs", u"Action_ExportPackedSchedule"})
    FindAction(Name)->SetEnabled(false);

  // An item linked to an action takes its caption, shortcut and enabled state from it. That is how
  // the disabled save entries above show up greyed in the menu.
  for (const TMenuBinding& B : cScheduleMenuItems)
    if (auto* Item = FindComponentAs<TMenuItem>(B.Item)) Item->SetAction(FindAction(B.Action));
  // The toolbar button uses the same action as the menu item, so enabling or disabling
  // Action_ScheduleSave changes both at once.
  if (auto* Save = FindComponentAs<TkvSpeedButton>(u"ToolButton_ScheduleSave"))
    Save->SetAction(FindAction(u"Action_ScheduleSave"));
  // This entry gets only a click handler and no action, so it keeps its own caption instead of
  // taking over the one of Action_ScheduleOpen.
  if (auto* Browse = FindComponentAs<TMenuItem>(u"MenuItem_ReopenBrowse"))
    Browse->OnClick = [this](TObject* Sender) { Action_ScheduleOpenExecute(Sender); };
}

// ---------------------------------------------------------------------------
// File commands
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::ReportScheduleSaveFailure() {
  // A save the user stopped comes back as false just like one that failed, and only this flag
  // tells them apart. The method must therefore be called directly after the save or export, while
  // the selector still holds that result.
  if (ScheduleSelector->Cancelled()) return;
  TkvMessageDlg::kvMessageDlg(
      u"Unable to save schedule! Please verify that none of the media files needed are being "
      u"used by another process.",
      mtWarning, TMsgDlgButtons{mbOK}, 0, mrOk);
}

// The current schedule is closed first, and a new one is made only when CloseSchedule returns
// true. On false no new schedule is made.
void TFormLumorasceneMain::Action_ScheduleNewExecute(TObject*) {
  if (ScheduleSelector->CloseSchedule()) ScheduleSelector->CreateNewSchedule();
  // Whatever came of it, the library view is brought back: the theme view reloads by a switch
  // away and back, any other list takes the focus.
  if (LibraryResourceSelectorType() == rTheme) {
    // The Tag of a library button holds the number of the tab it opens. The songs tab serves only
    // as the other place to switch to, so the order of the two calls matters.
    SetResourceTab(int32_t(Button_Songs->Tag()));
    SetResourceTab(int32_t(Button_Themes->Tag()));
  } else {
    FocusActiveItemSelector();
  }
}

// Asks for a file, remembers its folder and passes the name to OpenScheduleFile. Cancelling the
// dialog ends the command before either of the last two steps.
void TFormLumorasceneMain::Action_ScheduleOpenExecute(TObject*) {
  TkvOpenDialog Dialog(nullptr);
  Dialog.SetTitle(u"Open Lumorascene Schedule");
  // The pieces join to "Lumorascene Schedule|*.lmsx;*.lms|All Files|*.*", which gives the dialog
  // two choices with the schedule files first.
  Dialog.SetFilter(u"Lumorascene Schedule|" + Patterns(ScheduleFileExtensions()) + cAllFilesTail);
  // The options are read, extended by one flag and written back, which keeps the flags the dialog
  // sets by itself. Without SetOptions the change would stay in the local variable.
  TOpenOptions Options = Dialog.Options();
  Options.Include(ofFileMustExist);
  Dialog.SetOptions(Options);
  // A remembered folder that has gone leaves the dialog in its own default folder.
  const String Folder = GetOptions()->LoadPath(u"schedule_path");
  if (!Folder.empty() && DirectoryExists(Folder)) Dialog.SetInitialDir(Folder);
  if (!Dialog.Execute() || Dialog.FileName().empty()) return;
  // The folder is stored before the schedule is opened, so it is remembered even if opening then
  // fails.
  GetOptions()->SavePath(u"schedule_path", ExtractFilePath(Dialog.FileName()));
  OpenScheduleFile(Dialog.FileName());
}

void TFormLumorasceneMain::Action_ScheduleSaveExecute(TObject* Sender) {
  // Saving in place needs a file name and a selector that does not ask for a new one. Otherwise
  // the command turns into Save As, which does its own reporting and its own entry in the reopen
  // list, hence the return.
  if (ScheduleSelector->ForceSaveAs() || ScheduleSelector->FileName().empty()) {
    Action_ScheduleSaveAsExecute(Sender);
    return;
  }
  // Only a successful save puts the file on the reopen list.
  if (ScheduleSelector->SaveSchedule())
    AddToReopenList(ScheduleSelector->FileName());
  else
    ReportScheduleSaveFailure();
}

// The dialog starts with the pack setting the schedule has now and may change it. Both the name
// and the setting are therefore read back from the dialog after Execute.
void TFormLumorasceneMain::Action_ScheduleSaveAsExecute(TObject*) {
  TkvScheduleSaveDialog Dialog(this);
  Dialog.FPackFiles = ScheduleSelector->PackFiles();
  if (!Dialog.Execute()) return;
  if (ScheduleSelector->SaveScheduleAs(Dialog.FFileName, Dialog.FPackFiles))
    AddToReopenList(Dialog.FFileName);
  else
    ReportScheduleSaveFailure();
}

// Works like Save As, but packing is preset to true instead of being taken from the schedule, and
// the dialog is told that it serves an export.
void TFormLumorasceneMain::Action_ExportPackedScheduleExecute(TObject*) {
  TkvScheduleSaveDialog Dialog(this);
  Dialog.FPackFiles = true;
  Dialog.FIsExport = true;
  if (!Dialog.Execute()) return;
  // A copy: the open schedule keeps its file and Open Recent is left alone.
  if (!ScheduleSelector->ExportScheduleAs(Dialog.FFileName, Dialog.FPackFiles)) ReportScheduleSaveFailure();
}

// ---------------------------------------------------------------------------
// Adding items
// ---------------------------------------------------------------------------

const std::vector<String>& TFormLumorasceneMain::VideoFileExtensions() {
  // ".gif" stands here and in the image list as well, so such a file is offered under both the
  // video and the image filter.
  static const std::vector<String> List{u".mp4", u".m4v",  u".mv4", u".wmv", u".mov", u".qt",   u".mqv",
                                        u".avi", u".mpeg", u".mpg", u".mp2", u".m2v", u".m2ts", u".gif",
                                        u".flv", u".webm", u".mkv", u".ogv", u".3gp", u".3g2"};
  return List;
}

const std::vector<String>& TFormLumorasceneMain::ImageFileExtensions() {
  // BrowseMediaFiles puts these into the combined media filter and again into a filter of their
  // own, so an extension added here reaches both.
  static const std::vector<String> List{u".bmp", u".jpg", u".jpeg", u".png", u".tif", u".gif", u".ico"};
  return List;
}

const std::vector<String>& TFormLumorasceneMain::AudioFileExtensions() {
  // The entries are lower case with a leading dot, the form that Patterns expects when it puts the
  // star in front.
  static const std::vector<String> List{u".mp3", u".m4a",  u".wav", u".wma", u".aac",
                                        u".mid", u".midi", u".rmi", u".ogg", u".m2a"};
  return List;
}

const std::vector<String>& TFormLumorasceneMain::PowerPointFileExtensions() {
  // Used as the extension list of the PowerPoint command, and separate from the media lists, so
  // the media filter offers none of these.
  static const std::vector<String> List{u".ppt", u".pps", u".pptx", u".pptm", u".ppsx", u".ppsm"};
  return List;
}

// Builds one filter with a combined entry, one entry for each kind of media and one for all files.
// Selector decides which list the chosen files are for, so other lists can use the same dialog.
void TFormLumorasceneMain::BrowseMediaFiles(TkvBaseSelector* Selector) {
  // This is a copy. The inserts below extend it and must not touch the shared static list, or the
  // video filter would grow by the image and audio extensions.
  std::vector<String> All = VideoFileExtensions();
  All.insert(All.end(), ImageFileExtensions().begin(), ImageFileExtensions().end());
  All.insert(All.end(), AudioFileExtensions().begin(), AudioFileExtensions().end());
  const String Filter = u"Media Files|" + Patterns(All) + u"|Video Files|" + Patterns(VideoFileExtensions()) +
                        u"|Image Files|" + Patterns(ImageFileExtensions()) + u"|Audio Files|" +
                        Patterns(AudioFileExtensions()) + cAllFilesTail;
  // The filter is already complete, so the extension list stays empty. The other callers pass a
  // label ending in a bar and leave the patterns to the list.
  OpenResourceFiles(u"Add Media Item", Filter, {}, Selector);
}

void TFormLumorasceneMain::Action_ScheduleImportFileExecute(TObject*) {
  // The label ends in a bar because the pattern part is still open, and the extensions for it come
  // in the next argument.
  OpenResourceFiles(u"Append Schedule File", u"Lumorascene Schedule Files|", ScheduleFileExtensions(),
                    ScheduleSelector);
}

void TFormLumorasceneMain::Action_ScheduleAddPresentationExecute(TObject*) {
  OpenResourceFiles(u"Addd Presentation Item", u"Lumorascene Presentation Files|", {u".lmpx"}, ScheduleSelector);
}

void TFormLumorasceneMain::Action_ScheduleAddPowerPointExecute(TObject*) {
  OpenResourceFiles(u"Add PowerPoint Item", u"PowerPoint Presentation Files|", PowerPointFileExtensions(),
                    ScheduleSelector);
}

void TFormLumorasceneMain::Action_ScheduleAddMediaExecute(TObject*) { BrowseMediaFiles(ScheduleSelector); }

// An active schedule is needed to take the item. If there is none, one is created first, and the
// command gives up when that fails.
void TFormLumorasceneMain::Action_ScheduleNewPresentationExecute(TObject*) {
  if (!ScheduleSelector->Active() && !ScheduleSelector->CreateNewSchedule()) return;
  ScheduleSelector->SetDropMode(true, false, false);
  // Blank stays the owner for the whole handler. The list receives a bare pointer, and the
  // presentation is freed when the handler returns, which is after the editor call below. Its look
  // comes from the profile's normal theme for live output.
  std::unique_ptr<TkvPresentation> Blank(TkvPresentationsLoader::CreateBlankPresentation(
      ptPresentation, u"Untitled", TlmProfileThemes::GetTheme(ptcLive, pttNormal), nullptr));
  // The position passed is one more than the count, so a list of three items gets 4 and an empty
  // one gets 1.
  ScheduleSelector->AddPresentation(Blank.get(), ScheduleSelector->GetCount() + 1);
  // The new item opens in the schedule item editor.
  ScheduleEditExecuteLow();
}

// ---------------------------------------------------------------------------
// Item commands
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::Action_ScheduleTitleEditExecute(TObject*) {
  // Works on one index, the selected one, while the delete command below hands the whole selection
  // to the list.
  ScheduleSelector->EditTitleAtIndex(ScheduleSelector->SelectedIndex());
}

void TFormLumorasceneMain::Action_ScheduleNoteEditExecute(TObject*) {
  // The compact list has no notes to edit in place.
  if (ScheduleSelector->UserZoom() == -1) return;
  ScheduleSelector->EditNoteAtIndex(ScheduleSelector->SelectedIndex());
}

void TFormLumorasceneMain::Action_ScheduleDeleteExecute(TObject*) { ScheduleSelector->DeleteSelected(); }

void TFormLumorasceneMain::Action_ScheduleDuplicateExecute(TObject*) { ScheduleSelector->DuplicateSlides(); }

void TFormLumorasceneMain::Action_ScheduleDuplicateUpdate(TObject* Sender) {
  // Both conditions are needed: the schedule list must have the focus, and its selection must
  // allow duplicating. A sender that is not an action is ignored.
  if (auto* A = dynamic_cast<TCustomAction*>(Sender))
    A->SetEnabled(ActiveControl() == ScheduleSelector && ScheduleSelector->CanDuplicateSlides());
}

void TFormLumorasceneMain::Action_CheckScheduleForChangesExecute(TObject*) {
  // The check works on the schedule list itself and compares against the live global theme in
  // force at the time of the call.
  TForm_ScheduleCheck::LoadIfNeeded(this, ScheduleSelector, GetLiveGlobalTheme(), false);
}

// The action's check mark is the state that gets flipped. The field, the stored setting and the
// list then all take their value from it, so the four cannot drift apart here: checked before the
// call means false in all of them afterwards.
void TFormLumorasceneMain::Action_AutoExpandScheduleItemsOnDragExecute(TObject* Sender) {
  auto* A = dynamic_cast<TCustomAction*>(Sender);
  // When the sender is something other than an action, the form's own action is used, so the check
  // mark still changes.
  if (!A) A = Action_AutoExpandScheduleItemsOnDrag;
  A->SetChecked(!A->Checked());
  FScheduleItemAutoExpandDrag = A->Checked();
  StoreUserSetting(u"ScheduleItemAutoExpandDrag", dtBoolean, FScheduleItemAutoExpandDrag);
  // The list keeps a flag of its own, so storing the setting alone would not change how a drag
  // behaves until the flag is passed on.
  ScheduleSelector->SetAutoExpandOnDragOver(FScheduleItemAutoExpandDrag);
}
