// The main window following the active profile: before a change it closes the schedule and
// lets go of the databases and watchers; after it, it registers the profile's global themes,
// reads the user's identity, points the lists at the new profile's folders and tells the
// helper program.
#include "LMform.LumorasceneMain.FMX.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "FMX.Layouts.h"
#include "FMX.Menus.h"
#include "KV.FolderWatch.h"
#include "KV.GUID.h"
#include "KV.LibraryConsts.h"
#include "KV.MenuUtils.FMX.h"
#include "KV.MessageDlg.h"
#include "KV.PosterFrames.h"
#include "KV.SQLRevisions.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.LibrarySelector.FMX.h"
#include "LM.Clock.h"
#include "LM.FileBuilder.h"
#include "LM.FileMgr.h"
#include "LM.HelperConnection.h"
#include "LM.Main.Fronts.h"
#include "LM.Presentations.h"
#include "LM.PresentationsDefaults.h"
#include "LM.Profile.Themes.h"
#include "LM.SlideThumbnailBuilder.h"
#include "LMctrl.FileSelector.FMX.h"
#include "LMctrl.PresentationSelector.FMX.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMctrl.ScriptureLibrary.FMX.h"
#include "LMctrl.ScriptureSelector.FMX.h"
#include "LMctrl.SongSelector.FMX.h"
#include "System.Thread.h"

namespace {

// The login name of the effective user, else $USER; at most 254 code units.
String LoginUserName() {
  std::string Name;
  // The strings behind Pw's pointers live in this buffer, so pw_name has to be copied into Name
  // before the buffer goes. If 16384 bytes were too few, getpwuid_r would return an error and the
  // $USER fallback would take over.
  std::vector<char> Buf(16384);
  passwd Pw{};
  passwd* Res = nullptr;
  // getpwuid_r returns 0 with a null Res when the user has no entry, so the return code alone does
  // not prove a hit. The pw_name test keeps a null pointer out of the std::string assignment.
  if (getpwuid_r(geteuid(), &Pw, Buf.data(), Buf.size(), &Res) == 0 && Res && Res->pw_name) Name = Res->pw_name;
  if (Name.empty())
    if (const char* U = std::getenv("USER")) Name = U;
  // The limit is applied after the conversion, so it counts UTF-16 units and not bytes: a name of
  // 300 ASCII letters keeps its first 254, while 200 two-byte letters (400 bytes) stay whole.
  String Result = UTF8ToUTF16(Name);
  if (Result.size() > 254) Result.resize(254);
  return Result;
}

// The copyright style copied from the live to the alternate global theme, in this order.
struct TCopiedStyle {
  const char16_t* Section;  // nullptr: text style 103
  const char16_t* Key;
  // Passed on to SetStylePropertyValue with the value; dtStr also makes the copy loop skip an
  // empty string.
  TkvFieldType FieldType;
};
// A row with a section is read through GetStylePropertyValue, a row with nullptr through
// GetTextStylePropertyValue under the key of style 103. Putting a text style key under a named
// section, or the reverse, would read from the wrong place.
constexpr TCopiedStyle kCopiedStyles[] = {
    {u"Song_Copyright_Attributes", u"License_Info", dtStr},
    {u"Song_Copyright_Attributes", u"First_Slide_Only", dtBoolean},
    {nullptr, u"Font_Name", dtStr},
    {nullptr, u"Font_Size", dtNumeric},
    {nullptr, u"Font_Relative_Size", dtNumeric},
    {nullptr, u"Font_Color", dtInt},
    {nullptr, u"Font_Opacity", dtInt},
    {nullptr, u"Font_Bold", dtBoolean},
    {nullptr, u"Font_Italic", dtBoolean},
    {nullptr, u"Font_Underline", dtBoolean},
    {nullptr, u"Font_Superscript", dtBoolean},
    {nullptr, u"Font_Subscript", dtBoolean},
    {nullptr, u"Text_Alignment", dtByte},
    {u"Text_Layout", u"Vertical_Alignment", dtByte},
    {nullptr, u"Outline_Enabled", dtBoolean},
    {nullptr, u"Outline_Position", dtByte},
    {nullptr, u"Outline_Join", dtByte},
    {nullptr, u"Outline_Color", dtInt},
    {nullptr, u"Outline_Opacity", dtInt},
    {nullptr, u"Outline_Size", dtNumeric},
    {nullptr, u"Shadow_Enabled", dtBoolean},
    {nullptr, u"Shadow_Color", dtInt},
    {nullptr, u"Shadow_Angle", dtInt},
    {nullptr, u"Shadow_Opacity", dtInt},
    {nullptr, u"Shadow_Offset", dtNumeric},
    {nullptr, u"Shadow_Blur", dtNumeric},
    {u"Text_Margins", u"Left", dtNumeric},
    {u"Text_Margins", u"Right", dtNumeric},
    {u"Text_Margins", u"Top", dtNumeric},
    {u"Text_Margins", u"Bottom", dtNumeric},
};

// The "COPYRIGHT" element of the theme's "SONG" slide; nil without one.
TkvSlideElement* CopyrightElement(TkvPresentation* Theme) {
  // A null theme is accepted, so callers can pass the result of GetTheme straight in and test just
  // the element they get back.
  TkvSlide* Song = Theme ? Theme->FindSlideByUID(u"SONG") : nullptr;
  return Song ? Song->FindElementByUID(u"COPYRIGHT") : nullptr;
}

}  // namespace

// Hands the code back unchanged so that a caller can wrap the load and still compare with 0. Code
// 5 is the one reported here; another nonzero code comes back without a message.
int32_t TFormLumorasceneMain::CheckProfileLoadResult(int32_t Result) {
  if (Result == 5)
    TkvMessageDlg::kvMessageDlg(u"Failed to load profile due to insufficient folder rights.", mtWarning,
                                TMsgDlgButtons{mbOK}, 0, mrOk);
  return Result;
}

void TFormLumorasceneMain::ProfileMenuItemClick(TObject* Sender) {
  auto* Item = dynamic_cast<TMenuItem*>(Sender);
  if (!Item) return;
  TlmFileMgr* FM = GetFileMgr();
  // The item's text doubles as the profile name. The comparison ignores case, so choosing the
  // active profile again, even in other capitals, reloads nothing.
  if (AnsiSameText(Item->Text(), FM->ActiveProfileName())) return;
  // The check mark is set after a successful load; when the load fails, the item's mark is left as
  // it was.
  if (CheckProfileLoadResult(FM->LoadProfileByName(Item->Text())) == 0) Item->SetIsChecked(true);
}

void TFormLumorasceneMain::BeforeProfileChange(TlmFileMgr*) {
  // A modified schedule the user keeps (the save cancelled) stops the change.
  if (!ScheduleSelector->CloseSchedule()) Abort();
  // Set after the schedule has closed: an aborted change leaves this method before the lock is
  // taken and before any data is let go. AfterProfileChange clears it again.
  FLockUpdate = true;
  UnloadProfileData(true);
}

// The counterpart of LoadProfileData. The revisions and the folder watch are paused first, so that
// they stay quiet while the databases below them close, and LoadProfileData resumes them as its
// last step.
void TFormLumorasceneMain::UnloadProfileData(bool SaveSettings) {
  SQLRevisions().Pause();
  TkvFolderWatch::GetGlobalFolderWatch().Pause();
  GlobalClock().DisconnectFromServiceIntervals();
  TlmProfileThemes::DisconnectFileWatch();
  if (FSlideThumbnailBuilder) FSlideThumbnailBuilder->DeInit();
  GetFileBuilder()->ResetThread();
  // Has to come before the DeInitSelector loop, while the lists are still attached to the old
  // profile.
  if (SaveSettings) SaveListSettings();
  CloudFront().CloseDB();
  // The library panes are held as plain controls, so they are cast dynamically; a missing pane, or
  // one of another class, becomes null and is skipped by the test in the loop.
  for (TkvBaseSelector* S :
       {static_cast<TkvBaseSelector*>(SongSelector), static_cast<TkvBaseSelector*>(PresentationSelector),
        static_cast<TkvBaseSelector*>(ThemeSelector), static_cast<TkvBaseSelector*>(MediaSelector),
        dynamic_cast<TkvBaseSelector*>(SongLibrary), dynamic_cast<TkvBaseSelector*>(ScriptureLibrary),
        dynamic_cast<TkvBaseSelector*>(MediaLibrary), dynamic_cast<TkvBaseSelector*>(PresentationLibrary),
        dynamic_cast<TkvBaseSelector*>(ThemeLibrary)})
    if (S) S->DeInitSelector();
  // LoadProfileData returns at once while this is true, so without the reset the next profile's
  // data would not be loaded.
  FDataLoaded = false;
}

// Has to run before AfterProfileChange: ProfileActivated sets FUserID here, and LoadProfileData
// then hands that ID to the lists. Without an active profile the menus are reduced, the poster
// frame path is emptied and the profile manager is requested.
void TFormLumorasceneMain::ProfileChange(TlmFileMgr*) {
  UpdateCaption();
  ShowMainLayout();
  if (GetFileMgr()->ActiveProfile()) {
    ProfileActivated();
    return;
  }
  if (!FLockMenuItems && FTopMenu) TkvMenuUtils::SetInitialMenuItems(FTopMenu, 2);
  GlobalPosterFrames().SetPosterFramePath(String());
  // Posted, not called, so the manager opens from the message loop after the profile change has
  // returned.
  if (FMsgHandle) FMsgHandle->PostMessage(LM_SHOW_PROFILE_MANAGER, 0, 0);
}

// Exactly one of the two layouts is meant to be visible: the main one with a profile, the
// background one without. The incoming layout is shown before the other is hidden, and nothing is
// touched when the right one is already up.
void TFormLumorasceneMain::ShowMainLayout() {
  if (GetFileMgr()->ActiveProfile()) {
    if (!Layout_Main->Visible()) {
      Layout_Main->SetVisible(true);
      Layout_Background->SetVisible(false);
    }
  } else if (!Layout_Background->Visible()) {
    Layout_Background->SetVisible(true);
    Layout_Main->SetVisible(false);
  }
  Layout_Form->SetEnabled(true);
}

// The order matters: the global themes must be registered before CopyCopyrightStyleToAlt asks
// TlmProfileThemes for the live and alternate ones, and the user's identity must be known before
// the data load that follows uses FUserID.
void TFormLumorasceneMain::ProfileActivated() {
  TlmFileMgr* FM = GetFileMgr();
  AddProfileGlobalThemes(*FM);
  ReloadProfileOptions();
  CopyCopyrightStyleToAlt();
  if (!FLockMenuItems && FTopMenu) TkvMenuUtils::SetInitialMenuItems(FTopMenu, 255);
  // GetUserInfo fills these three through its parameters. The row ID becomes the lists' user ID,
  // while the sequence ID and the run count go to the GUID generator; the two IDs are not
  // interchangeable.
  int64_t UserRowID = 0;
  int32_t UserSeqID = 0;
  int64_t UserRunCount = 0;
  FM->GetUserInfo(LoginUserName(), Now(), UserRowID, UserSeqID, UserRunCount);
  FUserID = UserRowID;
  GetGlobalGUID()->SetUserID(UserSeqID);
  GetGlobalGUID()->SetRunCount(UserRunCount);
  GetHelperConnection().SetTargetHandle(FMsgHandle);
  GetHelperConnection().DataChanged(FM->ActiveProfileName(), ptNone, 0);
}

void TFormLumorasceneMain::CopyCopyrightStyleToAlt() {
  TkvSlideElement* C = CopyrightElement(TlmProfileThemes::GetTheme(ptcLive, pttNormal));
  TkvPresentation* AltTheme = TlmProfileThemes::GetTheme(ptcAlternate, pttNormal);
  TkvSlideElement* A = CopyrightElement(AltTheme);
  if (!C || !A) return;
  A->SetHidden(C->Hidden());
  const String TextStyle = TextStyleKey(103);
  {
    // Lock is declared before End, and locals are destroyed in reverse order, so the updates are
    // closed while the theme is still locked.
    TkvLockScope<TkvPresentation> Lock(AltTheme);
    TkvShowControllerBase* SC = AltTheme->ShowController();
    if (SC) SC->BeginUpdate();
    AltTheme->BeginUpdate();
    // Closes the updates in the reverse of their opening, the theme first and then its controller,
    // also when a property call in the loop throws.
    struct TEnd {
      TkvPresentation* P;
      TkvShowControllerBase* SC;
      ~TEnd() {
        P->EndUpdate();
        if (SC) SC->EndUpdate();
      }
    } End{AltTheme, SC};
    for (const TCopiedStyle& S : kCopiedStyles) {
      const String Section = S.Section ? String(S.Section) : TextStyle;
      Variant V = S.Section ? C->GetStylePropertyValue(Section, S.Key) : C->GetTextStylePropertyValue(Section, S.Key);
      // A property the live theme does not set is passed over, so the alternate theme keeps its
      // own value for it instead of being cleared. The same goes for empty strings on the next
      // line.
      if (VarIsNull(V) || VarIsEmpty(V)) continue;
      if (S.FieldType == dtStr && VarToStr(V).empty()) continue;
      A->SetStylePropertyValue(Section, S.Key, S.FieldType, V);
    }
  }
  A->Changed();
  A->InvalidateTextStyles();
}

void TFormLumorasceneMain::AfterProfileChange(TlmFileMgr*) {
  // Loads before the lock is lifted, so a waiting update is announced after the new profile's
  // lists have been set up.
  LoadProfileData();
  FLockUpdate = false;
  if (FWantUpdate && FMsgHandle) FMsgHandle->PostMessage(LM_UPDATE_CHECK_DONE, 0, 0);
}

void TFormLumorasceneMain::LoadProfileData() {
  TlmFileMgr* FM = GetFileMgr();
  // Makes a repeated call harmless, and leaves FDataLoaded false without a profile so that a later
  // call can still load.
  if (FDataLoaded || !FM->ActiveProfile()) return;
  const String DataPath = FM->DataPath();
  // The parts are joined as they are, so the data path has to end with its own separator.
  const String SettingsFile = DataPath + cCollectionsDBFileName;
  GlobalClock().ConnectToServiceIntervals(FM->SharedDataOptionsProfileDataPath() + u"ServiceIntervals.db");
  TlmProfileThemes::ConnectFileWatch();
  GlobalPosterFrames().SetPosterFramePath(FM->PosterFramePath());
  if (FSlideThumbnailBuilder) FSlideThumbnailBuilder->Init(*FM);
  ApplyOutputSettings();
  if (SongSelector) {
    // The settings file and the user ID go in before the data path, so both are in place when the
    // list receives its folder.
    SongSelector->SetDataSettingsFile(SettingsFile);
    SongSelector->SetUserID(FUserID);
    SongSelector->SetDataPath(DataPath);
  }
  if (ScriptureSelector) {
    ScriptureSelector->SetDataSettingsFile(SettingsFile);
    ScriptureSelector->SetUserID(FUserID);
    ScriptureSelector->SetDataPath(DataPath);
  }
  GetFileBuilder()->ResetBuilder(*FM, LibraryFolderTypes());
  if (MediaSelector) {
    MediaSelector->Init(FM->ResourceRoot(), DataPath, FM->LocalUserDataPath(),
                        {mtVideo, mtImage, mtFeed, mtDVD, mtAudio});
    MediaSelector->SetDataSettingsFile(SettingsFile);
    MediaSelector->SetUserID(FUserID);
  }
  for (auto [Selector, Kind] :
       {std::pair{PresentationSelector, lrtPresentations}, std::pair{ThemeSelector, lrtThemes}}) {
    if (!Selector) continue;
    Selector->Init(Kind, ptNone);
    Selector->SetDataSettingsFile(SettingsFile);
    Selector->SetUserID(FUserID);
  }
  if (ScriptureDownloadSelector) {
    ScriptureDownloadSelector->SetDataSettingsFile(SettingsFile);
    ScriptureDownloadSelector->SetUserID(FUserID);
    ScriptureDownloadSelector->InitSelector();
  }
  // The library trees follow the profile's data; the scripture tree lists the Bibles as soon
  // as it has its folder.
  for (TControl* Pane : {SongLibrary, ScriptureLibrary, MediaLibrary, PresentationLibrary, ThemeLibrary}) {
    auto* Tree = dynamic_cast<TkvLibrarySelector*>(Pane);
    if (!Tree) continue;
    Tree->SetUserID(FUserID);
    Tree->SetDataPath(DataPath);
    if (auto* Scriptures = dynamic_cast<TkvScriptureLibrary*>(Tree)) Scriptures->RefreshBibles();
  }
  // The scripture tree is absent here because RefreshBibles has already filled it in the loop
  // above.
  for (TControl* Pane : {SongLibrary, MediaLibrary, PresentationLibrary, ThemeLibrary})
    if (auto* Tree = dynamic_cast<TkvLibrarySelector*>(Pane)) Tree->RefreshData();
  FDataLoaded = true;
  ResetLibrarySelections();
  TkvFolderWatch::GetGlobalFolderWatch().Resume();
  SQLRevisions().Resume();
}

void TFormLumorasceneMain::QueueHelperDataChanged() {
  TThread::ForceQueue(
      nullptr,
      [Alive = FAlive] {
        // The lambda holds its own copy of the shared flag and not the window, because the window
        // may be gone when the two seconds are up. The profile name is read at that moment, so a
        // profile change in between sends the new name.
        if (*Alive) GetHelperConnection().DataChanged(GetFileMgr()->ActiveProfileName(), ptNone, 0);
      },
      2000);
}

namespace {

// A library tree selects its library node; its selection change shows that library in the
// list. A list whose tree is not in the window shows its whole library at once (LibraryID
// -1 would mean a collection, and no collection is chosen).
void SelectLibraryNode(TControl* Tree, TkvBaseSelector* List, int32_t WholeLibraryID) {
  if (auto* Library = dynamic_cast<TkvLibrarySelector*>(Tree)) {
    // With a tree present the list is not touched here; the tree's selection change does that
    // work.
    Library->SetLibrarySelection(0);
    return;
  }
  // A list that already shows a library keeps it; just the unset state, -1, is replaced.
  if (!List || List->LibraryID() != -1) return;
  List->SetLibraryID(WholeLibraryID);
  List->RefreshData();
}

}  // namespace

void TFormLumorasceneMain::ResetLibrarySelections() {
  if (Button_Songs) Button_Songs->SetIsSelected(true);
  SetResourceTab(0);
  SelectLibraryNode(SongLibrary, SongSelector, 0);
  if (FMsgHandle) FMsgHandle->PostMessage(LM_MAIN_COMMAND, 1, 0);
  // The context is assigned and its change handler called directly, so the handler also runs when
  // the context was already glcResource.
  FGoLiveContext = glcResource;
  GoLiveContextChanged(glcResource);
}
