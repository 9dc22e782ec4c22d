/*
 * Runs the dialog that marks a clip on a DVD and saves it as a media row. Load builds a one-slide
 * presentation and hands its player data to the preview; the prepare message then switches the
 * controls on. While the disc plays, the player reports each new segment, and the marks set by the
 * buttons or time edits go into the player's data and its working clip properties. Only OK copies
 * these to the resource and writes the database. FEditing says that a marked clip exists, and
 * FClosed stops late messages and reports from acting.
 */
#include "LMform.DVDEditor.FMX.h"

#include <cmath>

#include "FMX.Platform.h"
#include "KV.Bitmap.h"
#include "KV.BitmapFromMediaDetailFFmpeg.h"
#include "KV.DVDListBase.h"
#include "KV.GUID.h"
#include "KV.MessageDlg.h"
#include "KV.SQLDB.h"
#include "KV.VideoPlayerWrapper.h"
#include "KVform.MessageDlg.FMX.h"
#include "LM.FileMgr.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsRenderer.h"
#include "LM.ShowController.h"
#include "LM.SlideElementVideo.h"
#include "LMctrl.FileSelector.FMX.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMform.ClipInfoEdits.FMX.h"
#include "LMframe.LivePreview.FMX.h"
#include "LMframe.SelectDVDDrive.FMX.h"
#include "LMframe.VideoControls.FMX.h"
#include "LmrStreams_media.h"
#include "OS.OpticalDrives.h"
#include "System.SysUtils.h"

namespace {

template <typename T>
T* Find(TComponent* Owner, const char16_t* Name) {
  // The result is null both when no component has that name and when it is of another class, so
  // the handlers can test one pointer for either case.
  return dynamic_cast<T*>(Owner->FindComponent(Name));
}

void Enable(TControl* C, bool Value) {
  if (C) C->SetEnabled(Value);
}

Ref<IFMXCursorService> CursorService() { return TPlatformServices::Current().GetPlatformService<IFMXCursorService>(); }

// A 90 kHz count of the disc's clock as the stored microseconds.
int64_t PTSToStored(int64_t PTS) { return PTS * 1000000 / 90000; }

// The player's place on the disc (title, chapter, angle, streams, frame rate) into the clip's
// properties, read under the data's lock, and the bookmark's version beside it.
void RecordPlayerPlace(TkvDVDClipProps* Props, TkvVideoPlayerWrapper* P, TkvVideoResourceData* Data,
                       int32_t BookMarkVersion) {
  Data->Lock();
  Props->SetDVDClipTitle(P->DVDTitle());
  Props->SetDVDClipChapter(P->DVDChapter());
  Props->SetDVDClipAngle(uint32_t(P->DVDAngle()));
  Props->SetDVDClipAudio(uint32_t(P->DVDAudio()));
  Props->SetDVDClipSubPicture(uint32_t(P->DVDSubPicture()));
  Props->SetDVDClipFPSFlag(P->DVDFPSFlag());
  Data->UnLock();
  Props->SetDVDClipBookMarkVer(BookMarkVersion);
}

}  // namespace

TForm_DVDEditor* TForm_DVDEditor::Create(TComponent* AOwner, const TRect& OutputSize, TkvFileSelector* FileSelector,
                                         bool EditClip, TkvPresentation* GlobalTheme) {
  // The classes must be registered before the form is created, because reading the form's stream
  // looks them up by name.
  RegisterLMformDVDEditorClasses();
  auto* F = TCommonCustomForm::Create<TForm_DVDEditor>(AOwner);
  F->Constraints()->SetMinWidth(800);
  F->Constraints()->SetMinHeight(450);
  F->FOutputSize = OutputSize;
  F->FFileSelector = FileSelector;
  F->FEditClip = EditClip;
  // This flag is set once here, while Load and FormMsg can turn FEditClip off later. A dialog
  // opened to edit a clip therefore keeps its drive box locked to the end.
  F->FDisableDriveChange = EditClip;
  F->FGlobalTheme = GlobalTheme;
  if (FileSelector && FileSelector->DataSourceFiles() && FileSelector->DataSourceFiles()->DB())
    F->FDBFileName = FileSelector->DataSourceFiles()->DB()->DBFileName();
  F->FDVDList = TkvVideoResourceData::DVDList();
  F->UpdateEnabling();
  F->FillDriveCombo();
  if (F->Label_DiscStatus) F->Label_DiscStatus->SetText(u"Loading. Please wait...");
  if (F->ComboBox_Drive) F->ComboBox_Drive->OnChange = [F](TObject* S) { F->ComboBox_DriveChange(S); };
  // Drive changes and finished preparations both arrive through this one handle. FormClose takes
  // it off the list and removes it, since the lambda holds a bare pointer to the form.
  F->FMsgHandle = TkvMsgHandler::CreateMsgHandle([F](const Ref<IkvMsgHandleMsg>& Msg) { F->FormMsg(Msg); });
  if (F->FDVDList) F->FDVDList->AddNotifyHandle(F->FMsgHandle);
  // No disc has reported a frame rate yet, so the edits start at 30 frames per second.
  F->ResetTimeEdits(30);
  if (F->FDisableDriveChange && F->ComboBox_Drive) {
    F->ComboBox_Drive->SetHitTest(false);
    if (auto* Row = dynamic_cast<TControl*>(F->ComboBox_Drive->Parent())) Row->SetOpacity(0.6f);
  }
  if (F->TabControl_Options) F->TabControl_Options->SetTabIndex(0);
  F->OnClose = [F](TObject* S, TCloseAction& A) { F->FormClose(S, A); };
  return F;
}

// Covers a form that is deleted without having been closed. After a normal close FClosed is set
// and the call does nothing.
TForm_DVDEditor::~TForm_DVDEditor() {
  TCloseAction Action = TCloseAction::caHide;
  FormClose(this, Action);
}

// Binds the controls by name, builds the two embedded frames and hooks the handlers. No disc is
// touched here; the preview window comes in BeforeShown and the first load in StartLoading.
void TForm_DVDEditor::Loaded() {
  TForm_BaseTitleButtons::Loaded();
#define LMR_FIND(T, N) N = Find<T>(this, u## #N)
  LMR_FIND(TTabControl, TabControl_Options);
  LMR_FIND(TkvSpeedButton, Button_Properties);
  LMR_FIND(TkvSpeedButton, Button_Info);
  LMR_FIND(TLayout, Layout_Name);
  LMR_FIND(TkvEdit, Edit_ClipName);
  LMR_FIND(TLayout, PanelThumbnail);
  LMR_FIND(TkvGlyph, Image_Thumbnail);
  LMR_FIND(TLayout, Layout_Clip);
  LMR_FIND(TkvLabel, Label_Start);
  LMR_FIND(TkvHMSFEdit, HMSFEdit_Start);
  LMR_FIND(TkvLabel, Label_End);
  LMR_FIND(TkvHMSFEdit, HMSFEdit_End);
  LMR_FIND(TkvSpeedButton, SpeedButton_MarkIn);
  LMR_FIND(TkvSpeedButton, SpeedButton_MarkOut);
  LMR_FIND(TkvSpeedButton, SpeedButton_MarkSegment);
  LMR_FIND(TkvSpeedButton, SpeedButton_Reset);
  LMR_FIND(TLayout, Layout_Aspect);
  LMR_FIND(TkvComboBox, ComboBox_Aspect);
  LMR_FIND(TLayout, Layout_AlphaChannel);
  LMR_FIND(TLayout, Layout_Audio);
  LMR_FIND(TkvCheckBox, CheckBox_Mute);
  LMR_FIND(TkvTrackBar, TrackBar_Volume);
  LMR_FIND(TkvSpinBox, SpinEdit_Volume);
  LMR_FIND(TkvEdit, Edit_InfoTitle);
  LMR_FIND(TkvEdit, Edit_InfoAuthor);
  LMR_FIND(TkvEdit, Edit_InfoCopyright);
  LMR_FIND(TkvSpeedButton, SpeedButton_Copyright);
  LMR_FIND(TkvMemo, Memo_Description);
  LMR_FIND(TkvMemo, Memo_Tags);
  LMR_FIND(TLayout, Layout_Preview);
  LMR_FIND(TkvButton, Button_OK);
  LMR_FIND(TkvButton, Button_Cancel);
  LMR_FIND(TkvSpeedButton, SpeedButton_SelectDrive);
#undef LMR_FIND

  if (Layout_Preview && !Frame_LivePreview) {
    Frame_LivePreview = CreateClipLivePreview(this, Layout_Preview);
    Frame_VideoControls = Frame_LivePreview->Frame_VideoControls;
  }
  // The drive popup: made once, owned by the form, shown only when popped up.
  if (!Frame_SelectDVDDrive) {
    RegisterLMframeSelectDVDDriveClasses();
    Frame_SelectDVDDrive = TFrame::Create<TFrame_SelectDVDDrive>(nullptr);
    TFrame_BasePopup::AdoptFrame(Frame_SelectDVDDrive, this);
    Frame_SelectDVDDrive->SetName(u"Frame_SelectDVDDrive");
    // These controls live in the popup frame but are used through the form's own fields, so the
    // rest of the code need not know where they sit.
    ComboBox_Drive = Frame_SelectDVDDrive->ComboBox_Drive;
    Label_DiscStatus = Frame_SelectDVDDrive->Label_DiscStatus;
    Panel_DiscName = Frame_SelectDVDDrive->Panel_DiscName;
    Edit_DiscName = Frame_SelectDVDDrive->Edit_DiscName;
  }
  // The order of the items matters: the item index is cast to TAspectRatio and back, so an item
  // moved here would select a different mode.
  if (ComboBox_Aspect && ComboBox_Aspect->Count() == 0) {
    for (const char16_t* Item : {u"Automatic", u"Maintain", u"Stretch", u"Zoom"}) ComboBox_Aspect->Items()->Add(Item);
  }
  if (Layout_AlphaChannel) Layout_AlphaChannel->SetVisible(false);

  auto Tab = [this](TObject* Sender) {
    if (auto* B = dynamic_cast<TControl*>(Sender); B && TabControl_Options)
      TabControl_Options->SetTabIndex(static_cast<int32_t>(B->Tag()));
  };
  if (Button_Properties) Button_Properties->OnClick = Tab;
  if (Button_Info) Button_Info->OnClick = Tab;
  if (SpeedButton_MarkIn) SpeedButton_MarkIn->OnClick = [this](TObject* S) { SpeedButton_MarkInClick(S); };
  if (SpeedButton_MarkOut) SpeedButton_MarkOut->OnClick = [this](TObject* S) { SpeedButton_MarkOutClick(S); };
  if (SpeedButton_MarkSegment)
    SpeedButton_MarkSegment->OnClick = [this](TObject* S) { SpeedButton_MarkSegmentClick(S); };
  if (SpeedButton_Reset) SpeedButton_Reset->OnClick = [this](TObject* S) { SpeedButton_ResetClick(S); };
  if (HMSFEdit_Start) {
    HMSFEdit_Start->OnEnter = [this](TObject* S) { HMSFEdit_StartEnter(S); };
    HMSFEdit_Start->OnExit = [this](TObject* S) { HMSFEdit_StartExit(S); };
    HMSFEdit_Start->OnKeyDown = [this](TObject* S, uint16_t& K, char16_t& C, TShiftState Sh) {
      HMSFEdit_StartKeyDown(S, K, C, Sh);
    };
    HMSFEdit_Start->OnMouseDown = [this](TObject* S, TMouseButton, TShiftState, float, float) {
      HMSFEdit_StartMouseDown(S);
    };
    HMSFEdit_Start->OnSpinChange = [this](TObject* S) { HMSFEdit_StartSpinChange(S); };
  }
  if (HMSFEdit_End) {
    HMSFEdit_End->OnEnter = [this](TObject* S) { HMSFEdit_EndEnter(S); };
    HMSFEdit_End->OnExit = [this](TObject* S) { HMSFEdit_EndExit(S); };
    HMSFEdit_End->OnKeyDown = [this](TObject* S, uint16_t& K, char16_t& C, TShiftState Sh) {
      HMSFEdit_EndKeyDown(S, K, C, Sh);
    };
    HMSFEdit_End->OnSpinChange = [this](TObject* S) { HMSFEdit_EndSpinChange(S); };
  }
  if (ComboBox_Aspect) ComboBox_Aspect->OnChange = [this](TObject* S) { ComboBox_AspectChange(S); };
  if (SpeedButton_SelectDrive)
    SpeedButton_SelectDrive->OnClick = [this](TObject* S) { SpeedButton_SelectDriveSelect(S); };
  if (Image_Thumbnail) Image_Thumbnail->OnClick = [this](TObject* S) { Image_ThumbnailClick(S); };
  // The panel is clickable as well as the image, because the image is hidden while there is no
  // still, and a click must still be able to take the first one.
  if (PanelThumbnail) PanelThumbnail->OnClick = [this](TObject* S) { Image_ThumbnailClick(S); };
  if (CheckBox_Mute) CheckBox_Mute->OnChange = [this](TObject* S) { CheckBox_MuteClick(S); };
  if (TrackBar_Volume) {
    // Both events lead to the same handler, so the volume follows the slider during a drag and
    // also after a change made in one step.
    TrackBar_Volume->OnChange = [this](TObject* S) { TrackBar_VolumeChange(S); };
    TrackBar_Volume->OnTracking = [this](TObject* S) { TrackBar_VolumeChange(S); };
  }
  if (SpinEdit_Volume) SpinEdit_Volume->OnChange = [this](TObject* S) { SpinEdit_VolumeChange(S); };
  if (Edit_ClipName) Edit_ClipName->OnChangeTracking = [this](TObject* S) { Edit_ClipNameChange(S); };
  if (Edit_InfoTitle) Edit_InfoTitle->OnChangeTracking = [this](TObject* S) { Edit_InfoTitleChange(S); };
  if (Edit_InfoCopyright) {
    Edit_InfoCopyright->OnEnter = [this](TObject* S) { Edit_InfoCopyrightEnter(S); };
    Edit_InfoCopyright->OnExit = [this](TObject* S) { Edit_InfoCopyrightExit(S); };
  }
  if (SpeedButton_Copyright) {
    SpeedButton_Copyright->OnClick = [this](TObject* S) { SpeedButton_CopyrightClick(S); };
    SpeedButton_Copyright->SetEnabled(false);
  }
  if (Button_OK) Button_OK->OnClick = [this](TObject* S) { Button_OKClick(S); };
}

TkvShowController* TForm_DVDEditor::Controller() const {
  return FPresentationWin ? FPresentationWin->ShowController() : nullptr;
}

// Null before a load has made its data and again after ReleasePreview, so callers test the result
// each time and do not keep the pointer.
TkvVideoPlayerWrapper* TForm_DVDEditor::Player() const {
  return FDVDResourceData ? FDVDResourceData->VideoPlayer() : nullptr;
}

// Takes the getter as a member pointer, for example &TkvVideoPlayerWrapper::Position, so that each
// time value is read under the same lock. Without a player the answer is 0.
int64_t TForm_DVDEditor::PlayerTime(int64_t (TkvVideoPlayerWrapper::*Read)() const) const {
  TkvVideoPlayerWrapper* P = Player();
  if (!P) return 0;
  // The controller's prepare thread makes and opens the wrapper's player under the data lock.
  FDVDResourceData->Lock();
  const int64_t Result = (P->*Read)();
  FDVDResourceData->UnLock();
  return Result;
}

// These are the player's own properties, separate from those of FDVDResource. Marking changes only
// these; Button_OKClick assigns them to the resource, so a cancelled edit leaves the resource's
// properties as they were.
TkvDVDClipProps* TForm_DVDEditor::WorkingClipProps() const {
  TkvVideoPlayerWrapper* P = Player();
  return P ? P->DVDClipProps() : nullptr;
}

String TForm_DVDEditor::DriveText(const String& Drive) {
  // A drive "/dev/sr0" shows as "sr0: " followed by the cleaned volume label.
  return ExtractFileName(ExcludeTrailingPathDelimiter(Drive)) + u": " + CleanDVDVolumeName(OSOpticalDriveLabel(Drive));
}

// --- Cursor, drives, disc name -----------------------------------------------------------------

void TForm_DVDEditor::WaitCursor(bool On) {
  // Calls nest. Only the first one on saves the cursor and only the last one off puts it back: on,
  // on, off leaves the wait cursor showing, and one more off restores it. An off without an on is
  // ignored.
  const Ref<IFMXCursorService> Service = CursorService();
  if (On) {
    if (FWaitCursorCount++ == 0 && Service) {
      FSavCursor = Service->GetCursor();
      Service->SetCursor(crAppStart);
    }
  } else if (FWaitCursorCount > 0 && --FWaitCursorCount == 0 && Service) {
    Service->SetCursor(FSavCursor);
  }
}

// Rebuilds the list from the drives present now. The first drive is selected if none was chosen
// yet; a chosen drive that has gone leaves the box without a selection, while FSelectedDrive keeps
// its name.
void TForm_DVDEditor::FillDriveCombo() {
  FDrives = FDVDList ? FDVDList->GetDVDDriveStrings() : std::vector<String>();
  if (FSelectedDrive.empty() && !FDrives.empty()) FSelectedDrive = FDrives.front();
  if (!ComboBox_Drive) return;
  // ComboBox_DriveChange and SelectDrive return while this is set, so refilling the box cannot
  // start a load.
  FUpdatingDrives = true;
  int32_t Index = -1;
  ComboBox_Drive->Items()->BeginUpdate();
  ComboBox_Drive->Items()->Clear();
  for (size_t I = 0; I < FDrives.size(); ++I) {
    ComboBox_Drive->Items()->Add(DriveText(FDrives[I]));
    // Testing Index first keeps the earliest match, and SameText ignores case.
    if (Index < 0 && SameText(FDrives[I], FSelectedDrive)) Index = int32_t(I);
  }
  ComboBox_Drive->Items()->EndUpdate();
  ComboBox_Drive->SetItemIndexNoChange(Index);
  FUpdatingDrives = false;
}

// Moves the selection only; it neither shows the disc's name nor loads, so that Load can reach it
// through CheckForValidDVD without starting itself again.
void TForm_DVDEditor::SelectDrive(const String& Drive) {
  if (Drive == FSelectedDrive || FUpdatingDrives) return;
  FSelectedDrive = Drive;
  if (!ComboBox_Drive) return;
  FUpdatingDrives = true;
  int32_t Index = -1;
  for (size_t I = 0; I < FDrives.size() && Index < 0; ++I)
    if (SameText(FDrives[I], Drive)) Index = int32_t(I);
  ComboBox_Drive->SetItemIndexNoChange(Index);
  FUpdatingDrives = false;
}

void TForm_DVDEditor::ShowDiscName() {
  if (!FDVDList) return;
  const String Serial = FDVDList->GetSerialNumber(FSelectedDrive);
  // A name stored in the database for this serial number comes first, so a disc the user has named
  // keeps that name. The volume label is used when there is no database or no stored name.
  String Name = FDBFileName.empty() ? String() : TkvPresentationsLoader::GetDVDDiskName(FDBFileName, Serial);
  if (Name.empty()) Name = CleanDVDVolumeName(OSOpticalDriveLabel(FSelectedDrive));
  if (Edit_DiscName) Edit_DiscName->SetText(Name);
  FDVDList->SetLastDrive(FSelectedDrive);
}

void TForm_DVDEditor::ComboBox_DriveChange(TObject* /*Sender*/) {
  if (FUpdatingDrives || !ComboBox_Drive) return;
  if (FDisableDriveChange) {
    // Refilling puts the box back on FSelectedDrive, which undoes a change that is not allowed.
    FillDriveCombo();
    return;
  }
  const int32_t Index = ComboBox_Drive->ItemIndex();
  if (Index < 0 || size_t(Index) >= FDrives.size()) return;
  // The drive is set first, since ShowDiscName and Load both work from FSelectedDrive.
  FSelectedDrive = FDrives[size_t(Index)];
  ShowDiscName();
  Load();
}

void TForm_DVDEditor::SpeedButton_SelectDriveSelect(TObject* /*Sender*/) {
  // The drives and their labels are read afresh each time the popup opens.
  FillDriveCombo();
  if (Frame_SelectDVDDrive && SpeedButton_SelectDrive)
    Frame_SelectDVDDrive->Popup(SpeedButton_SelectDrive, TPlacement::Top, false);
}

// --- Building ----------------------------------------------------------------------------------

void TForm_DVDEditor::InterfaceColorChanged() {
  if (FPresentationWin) {
    FPresentationWin->SetWantBKPainting(false);
    FPresentationWin->Repaint();
  }
}

void TForm_DVDEditor::BeforeShown() {
  TForm_BaseTitleButtons::BeforeShown();
  if (Glyph_Icon) Glyph_Icon->SetTagString(u"dvd");
  FPresentationWin = new TkvPresentationWin(this);
  FPresentationWin->SetDisplayMode(dmPreviewEdit);
  // The form itself takes the preview window when the live-preview frame or its output panel is
  // absent.
  TFmxObject* OutputPanel = this;
  if (Frame_LivePreview && Frame_LivePreview->Panel_Output) OutputPanel = Frame_LivePreview->Panel_Output;
  FPresentationWin->SetParent(OutputPanel);
  FPresentationWin->SetAlign(TAlignLayout::Client);
  FPresentationWin->SetShowMouse(true);
  FPresentationWin->SetOutputSize(FOutputSize);
  FPresentationWin->SetTargetSize(FOutputSize);
}

void TForm_DVDEditor::StartLoading() {
  TForm_BaseTitleButtons::StartLoading();
  // The preview's renderer needs the native window, which exists only once the form shows.
  if (FClosed || !FPresentationWin || FPresentationWin->ShowController()) return;
  // Init gives the window its controller, and that controller is the sign tested above that
  // loading has already started, so a second call does nothing.
  FPresentationWin->Init(dtMain, nullptr);
  TkvShowController* SC = Controller();
  if (!SC) return;
  SC->SetWantCheckerBoard(true);
  if (Frame_VideoControls)
    Frame_VideoControls->SetInitialPlayBackAttributes(
        {pbaSeeking, pbaProgress, pbaPlayPause, pbaChapters, pbaMenu, pbaRepeating, pbaAudio, pbaTime});
  if (Frame_LivePreview) {
    Frame_LivePreview->SetOutputSize(FOutputSize);
    Frame_LivePreview->SetPresentationWinControls(FPresentationWin);
    Frame_LivePreview->SetReady(true);
  } else if (Frame_VideoControls) {
    Frame_VideoControls->SetPresentationWin(FPresentationWin);
  }
  // This mutes the controller for the preview only. The clip's own mute goes through the painter
  // in CheckBox_MuteClick.
  if (FLiveMute) SC->SetMute(true);
  InterfaceColorChanged();

  FillDriveCombo();
  ShowDiscName();
  Load();
  // Load can show a modal dialog and handle messages meanwhile, so the controller is read again
  // and not reused from before.
  if ((SC = Controller()) != nullptr) {
    // The render thread reads the play state under the controller's lock.
    TkvShowControllerLock Lock(SC);
    SC->SetPlayState(pbsPlaying);
  }
}

void TForm_DVDEditor::BindPlayer(bool On) {
  TkvVideoResourceData* Data = FDVDResourceData;
  // Without data there is no player to bind, which lets ReleasePreview call this before the first
  // load.
  if (!Data) return;
  // The wrapper hands the handlers to its player, whose decode thread looks at them.
  Data->Lock();
  TkvVideoPlayerWrapper* P = Data->VideoPlayer();
  if (On) {
    P->SetOnDVDNewSegment([this](TObject*, const TkvDVD_VM_Bookmark& B) { DoNewSegment(B); });
    P->SetOnDVDProhibitedUOPSChange([this](TObject*, TkvDVD_UOPS U) { DoProhibitedUOPSChange(U); });
  } else {
    // The handlers capture the form, so they are taken away before the form lets go of the data
    // and before it is destroyed.
    P->SetOnDVDNewSegment(nullptr);
    P->SetOnDVDProhibitedUOPSChange(nullptr);
  }
  Data->UnLock();
}

// Undoes what Load built, from the outside in: first the player's reports and the prepare notice
// stop, then the presentation goes, and last the form's hold on the data. It can run with nothing
// loaded.
void TForm_DVDEditor::ReleasePreview() {
  BindPlayer(false);
  TkvShowController* SC = Controller();
  if (SC && FDVDResource) {
    TkvShowControllerLock Lock(SC);
    FDVDResource->SetPrepareNotifyHandle(nullptr);
    FDVDResource->SetPrepareNotifyFlag(0);
  }
  // With the token at 0, FormMsg ignores a prepare message of the dropped load that is still on
  // its way.
  FPrepareNotifyFlag = 0;
  if (SC) SC->ClearPresentations();
  // These point into the presentation that was just cleared, so they must not be used after it.
  FPresentation = nullptr;
  FDVDElement = nullptr;
  FDVDResource = nullptr;
  // Load switched off the data's automatic destruction, so this release is the counterpart that
  // ends the form's hold.
  if (FDVDResourceData) FDVDResourceData->ReleaseHold();
  FDVDResourceData = nullptr;
  FPlaying = false;
}

void TForm_DVDEditor::FormClose(TObject* /*Sender*/, TCloseAction& /*Action*/) {
  if (FClosed) return;
  // Set before anything is torn down, so that messages and player reports arriving meanwhile
  // return at once, and a second close does nothing.
  FClosed = true;
  ReleasePreview();
  // The controls let go of the window before DeInit takes its controller down.
  if (Frame_LivePreview) Frame_LivePreview->SetPresentationWinControls(nullptr);
  if (Frame_VideoControls) Frame_VideoControls->SetPresentationWin(nullptr);
  if (FPresentationWin) FPresentationWin->DeInit();
  if (FMsgHandle) {
    if (FDVDList) FDVDList->RemoveNotifyHandle(FMsgHandle);
    TkvMsgHandler::RemoveHandle(FMsgHandle);
  }
  if (FWaitCursorCount > 0) {
    // However deep the waits are nested, one call now brings the cursor back: the count goes from
    // 1 to 0 and the saved cursor is set.
    FWaitCursorCount = 1;
    WaitCursor(false);
  }
}

// Finds the row by the resource's UID, so it is of use only after the clip has been written. The
// answer is 0 without a database or a resource.
int64_t TForm_DVDEditor::GetDVDRowId() {
  TkvSQLDB* DB = FFileSelector && FFileSelector->DataSourceFiles() ? FFileSelector->DataSourceFiles()->DB() : nullptr;
  if (!DB || !FDVDResource) return 0;
  return DB->ExecSQLResultInt(
      SQLFormat(u"SELECT rowid FROM media where media_uid=%s", {QuotedStr(FDVDResource->UID())}));
}

// --- Loading -----------------------------------------------------------------------------------

void TForm_DVDEditor::Load() {
  TkvShowController* SC = Controller();
  if (!SC || FClosed) return;
  // 1. One wait per load (a load that follows before the last one's message keeps it).
  if (FPrepareNotifyFlag == 0) WaitCursor(true);
  if (Label_DiscStatus) Label_DiscStatus->SetText(u"Loading. Please wait...");
  // This has to follow the test of FPrepareNotifyFlag, because it zeroes that flag. In the other
  // order each overlapping load would add a wait, and the single prepare message would take only
  // one off.
  ReleasePreview();
  FCurSegmentBookmark = TkvDVD_VM_Bookmark();
  // Set again below only for an existing clip whose bookmark can be read.
  FInitializingClipEdit = false;
  // The way out when no clip or no data can be made. It ends the wait that this load holds and
  // leaves the controls in their state without a disc.
  auto Fail = [this] {
    WaitCursor(false);
    if (Label_DiscStatus) Label_DiscStatus->SetText(u"Please insert a DVD");
    if (Panel_DiscName) Panel_DiscName->SetVisible(false);
    UpdateEnabling();
    UpdateClipSelection();
  };

  // 2. The clip: the selected row's, or a new one on the selected drive's disc.
  TkvSQLDB* DB = FFileSelector && FFileSelector->DataSourceFiles() ? FFileSelector->DataSourceFiles()->DB() : nullptr;
  if (FEditClip) {
    const int64_t RowID =
        FFileSelector ? FFileSelector->DataSource()->GetRowID(FFileSelector->SelectedIndex()) : int64_t(-1);
    if (DB)
      FPresentation = TkvPresentationsLoader::MediaToPresentation(GetFileMgr(), SC->PresentationList(), *DB, RowID,
                                                                  nullptr, nullptr, false, 0, FGlobalTheme, nullptr);
  } else {
    SC->ClearPresentations();
    TkvUpdateBatch Batch(SC);
    FPresentation = TkvPresentationsLoader::CreateNewPresentation(SC, ptDVD, FGlobalTheme, nullptr);
  }
  if (FPresentation && FPresentation->SlideCount() > 0) {
    TkvSlide* Slide = FPresentation->Slides(0);
    // The loop ends at the first DVD element; elements of other types are passed over.
    for (int32_t I = 0; I < Slide->ElementCount() && !FDVDElement; ++I)
      if (Slide->Elements(I)->ElementType() == etDVD) FDVDElement = Slide->Elements(I);
  }
  if (FDVDElement) FDVDResource = dynamic_cast<TkvVideoResource*>(FDVDElement->ForegroundPainter()->Resource());
  if (!FDVDResource) return Fail();
  TkvElementPainter* Painter = FDVDElement->ForegroundPainter();
  FThumbnailImage = TkvBitmap::CreateBitmap(btGUI);
  if (FEditClip) {
    // Kept so that OK can give the saved clip the same UID. It stays set when the clip has to be
    // made again below, so the remade clip is saved under the old UID too.
    FUID = FDVDResource->UID();
    TkvDVDClipProps* Props = FDVDResource->DVDClipProps();
    // The stored length stands in until the player reports the segment, so that the time edits and
    // buttons have a length to work with.
    FLastDuration = Props->DVDClipSegDuration();
    const String Title = FDVDResource->Title();
    // Both titles are set without firing their handlers, as the other fields here are, because
    // filling the form is not an edit.
    if (Edit_ClipName) Edit_ClipName->SetTextNoChange(Title);
    if (Edit_InfoTitle) Edit_InfoTitle->SetTextNoChange(Title);
    if (CheckBox_Mute) CheckBox_Mute->SetCheckedNoChange(FDVDResource->Mute());
    if (TrackBar_Volume) TrackBar_Volume->SetValueNoChange(float(FDVDResource->Volume()));
    if (SpinEdit_Volume) SpinEdit_Volume->SetValueNoChange(FDVDResource->Volume());
    if (ComboBox_Aspect) ComboBox_Aspect->SetItemIndexNoChange(int32_t(Painter->AspectRatio()));
    FDVDResource->GetDVDPosterFrame(*FThumbnailImage);
    // A clip of another bookmark version, or whose bookmark is short or foreign, is made
    // again from the disc.
    TkvDVD_VM_Bookmark Mark;
    // The stream is rewound before the read, which starts at the current position, and again
    // afterwards, so the next reader also begins at the start.
    Props->DVDClipBookMark()->SetPosition(0);
    const bool Readable = TkvDVD_VM_Bookmark::ReadFromStream(Mark, Props->DVDClipBookMark());
    Props->DVDClipBookMark()->SetPosition(0);
    if (Props->DVDClipBookMarkVer() == ClipBookMarkVersion && Readable) {
      // Tells DoNewSegment that the first segment reported is the clip's own, so its stored marks
      // are kept and not replaced.
      FInitializingClipEdit = true;
    } else {
      TkvMessageDlg::kvMessageDlg(
          u"This DVD Clip is not compatible with this version of Windows and needs to be recreated!", mtWarning, {mbOK},
          0, mrOk);
      // From here the load goes on as for a new clip: the disc check is skipped, FEditing stays
      // off and the first segment reported clears the marks.
      FEditClip = false;
    }
  } else {
    if (FDVDList) FDVDResource->DVDClipProps()->SetDVDClipDiskUID(FDVDList->GetSerialNumber(FSelectedDrive));
    // No picture of a disc ships: the still stays empty until a frame is taken.
    FDVDResource->SetDVDPosterFrame(nullptr);
    // Until the user picks a still with a click, each newly captured clip start also supplies the
    // thumbnail.
    FAutoThumbnail = true;
    // No length is known yet; below MinClipLength the mark buttons stay disabled, and
    // ResetTimeEdits treats the negative value as 0.
    FLastDuration = -1;
  }
  ShowThumbnail(FThumbnailImage.get());

  // 3. An existing clip's disc must be in a drive.
  if (FEditClip && !CheckForValidDVD()) {
    // The user gave up on inserting the disc, so the wait ends here and the dialog closes as
    // cancelled.
    WaitCursor(false);
    SetModalResult(mrCancel);
    return;
  }
  // The disc check may have run a modal dialog, during which a message can close the form or
  // release the preview, so everything is tested again.
  if (FClosed || (SC = Controller()) == nullptr || !FDVDResource) return;

  // 4. The preview's data, with the player's reports.
  const uint32_t Hash = FDVDResource->PainterDataHash(Painter);
  FDVDResourceData = dynamic_cast<TkvVideoResourceData*>(FDVDResource->CreateResourceData(Hash));
  if (!FDVDResourceData) return Fail();
  // The form keeps the data until it lets the preview go: OK changes the clip the resource
  // holds, and the painter's next preparation takes new data for it and drops this one.
  FDVDResourceData->SetAutoDestroy(false);
  // The hash fills the upper 32 bits and the second hash goes below it: 2 and 5 give
  // 0x0000000200000005. The cast comes before the shift, since a 32-bit value cannot be shifted by
  // 32.
  FDVDResourceData->SetDataKey((uint64_t(Hash) << 32) | FDVDResource->SecondDataHash());
  Painter->SetResourceData(FDVDResourceData);
  Painter->SetInteractivePreview(true);
  SC->ResourceDataList()->Add(FDVDResourceData);
  // Bound before the slide becomes current, so the first segment the player reports is not missed.
  BindPlayer(true);

  // 5. The slide, current; the resource tells the form when its data is prepared. Each load
  // has its own token, so that a message of an earlier load is not taken for this one's.
  TkvSlide* Slide = FPresentation->Slides(0);
  FPresentation->SetCurrentSlide(Slide);
  FEditing = FEditClip;
  // Only a marked clip is looped; while the user is still looking for one, the disc plays on.
  WorkingClipProps()->SetDVDLoopSegment(FEditing);
  static uint32_t Tokens = 0;
  // Zero means that no load is waiting, so the counter skips it when it wraps round.
  if (++Tokens == 0) ++Tokens;
  FPrepareNotifyFlag = Tokens;
  {
    TkvShowControllerLock Lock(SC);
    FDVDResource->SetPrepareNotifyHandle(FMsgHandle.get());
    FDVDResource->SetPrepareNotifyFlag(FPrepareNotifyFlag);
  }
  // The slide becomes current only after the handle and token are in place, so the preparation
  // that follows can report back.
  SC->SetCurrentSlide(Slide);
  UpdateEnabling();
  UpdateClipSelection();
}

// Looks for the clip's disc and, if it is in no drive, asks for it. True means that the disc is in
// a drive and selected; false means that it was cancelled, is gone again or could not be checked.
bool TForm_DVDEditor::CheckForValidDVD() {
  if (!FDVDResource || !FDVDList) return false;
  const String DiscUID = FDVDResource->DVDClipProps()->DVDClipDiskUID();
  String Drive = FDVDList->GetDrive(DiscUID);
  if (Drive.empty()) {
    RegisterKVformMessageDlgClasses();
    std::unique_ptr<TForm_MessageDlg> Dlg(TCommonCustomForm::Create<TForm_MessageDlg>(this));
    Dlg->SetCaption(u"Insert DVD");
    Dlg->SetMsgType(TMsgDlgType::mtWarning);
    Dlg->SetMsg(u"Please insert the following DVD or press cancel to abort this edit.\n\n" +
                Format(u"%s", {FDVDResource->DVDClipProps()->DVDClipDiskVolume()}));
    Dlg->SetDefaultResult(0);
    Dlg->SetButtons({}, {{u"Cancel", mrCancel}});
    // While this is set, FormMsg answers a drive change by closing the dialog with mrOk as soon as
    // the disc appears. The dialog itself offers only Cancel.
    FForm_CheckingForValidDVD = Dlg.get();
    TModalResult R = mrNone;
    try {
      R = Dlg->ShowModal();
    } catch (...) {
      // The dialog is destroyed as the exception leaves this block, so the pointer must not
      // outlive it.
      FForm_CheckingForValidDVD = nullptr;
      throw;
    }
    FForm_CheckingForValidDVD = nullptr;
    // The drive is looked up again, because it was unknown before the dialog and the disc may have
    // been taken out since.
    if (R == mrOk) Drive = FDVDList->GetDrive(DiscUID);
  }
  if (Drive.empty()) return false;
  if (Drive != FSelectedDrive || !FEditing) {
    SelectDrive(Drive);
    ShowDiscName();
  }
  return true;
}

void TForm_DVDEditor::FormMsg(const Ref<IkvMsgHandleMsg>& Msg) {
  if (FClosed) return;
  if (Msg->Msg() == DriveChangeMsg) {
    FillDriveCombo();
    if (!FDVDResource || !FDVDList) return;
    const String DiscUID = FDVDResource->DVDClipProps()->DVDClipDiskUID();
    if (FForm_CheckingForValidDVD) {
      // With the dialog open a drive change does no more than this. Loading is left to the code
      // that opened it, so two loads do not overlap.
      if (!FDVDList->GetDrive(DiscUID).empty()) FForm_CheckingForValidDVD->SetModalResult(mrOk);
      return;
    }
    const bool Present = !DiscUID.empty() && !FDVDList->GetDrive(DiscUID).empty();
    // The disc in use is still there, so the change concerned some other drive and playback is
    // left alone.
    if (FPlaying && Present) return;
    // If the clip's disc is gone and the user declines to insert it, the dialog stops editing that
    // clip and the load below starts a new one.
    if (!Present && FEditClip && !CheckForValidDVD()) FEditClip = false;
    // The form may have been closed while the dialog was open.
    if (FClosed) return;
    Load();
  } else if (Msg->Msg() == PrepareNotifyMsg && FPrepareNotifyFlag != 0 &&
             Msg->wParam() == int64_t(FPrepareNotifyFlag)) {
    // Clearing the token makes a repeated message harmless and lets the next Load start its own
    // wait.
    FPrepareNotifyFlag = 0;
    // Preparation can end without a playable disc. The form then asks for one and keeps FPlaying
    // off, so the next drive change tries again.
    if (FDVDResourceData && FDVDResourceData->PlaysDVD()) {
      if (Label_DiscStatus) Label_DiscStatus->SetText(String());
      FEditing = FEditClip;
      FPlaying = true;
    } else {
      if (Label_DiscStatus) Label_DiscStatus->SetText(u"Please insert a DVD");
      FEditing = false;
      FPlaying = false;
    }
    if (TkvDVDClipProps* Props = WorkingClipProps()) Props->SetDVDLoopSegment(FEditing);
    if (Panel_DiscName) Panel_DiscName->SetVisible(FPlaying);
    // Ends the wait that Load began, whether or not the disc plays.
    WaitCursor(false);
    UpdateEnabling();
  }
}

// --- The player's reports ----------------------------------------------------------------------

void TForm_DVDEditor::DoNewSegment(const TkvDVD_VM_Bookmark& SegmentBookmark) {
  TkvVideoPlayerWrapper* P = Player();
  if (FClosed || !P) return;
  // A report before the disc has a place (the open, before the clip's bookmark took it to its
  // chain) names no segment: it would take the loaded clip's marks away.
  if (SegmentBookmark.Domain == dNone) return;
  FCurSegmentBookmark = SegmentBookmark;
  // The length must be known before the time edits are reset, since it becomes their upper limit.
  FLastDuration = PlayerTime(&TkvVideoPlayerWrapper::FileDuration);
  // FInitializingClipEdit is still set during this call, and that is what makes ResetTimeEdits
  // fill in a loaded clip's marks. Clearing it earlier would leave both edits at 0.
  ResetTimeEdits(SegmentBookmark.PlaybackTime.FrameRateCode() == 1 ? 25.0f : 30.0f);
  if (FInitializingClipEdit) {
    // The loaded clip keeps its marks.
    FInitializingClipEdit = false;
  } else {
    TkvDVDClipProps* Props = WorkingClipProps();
    std::unique_ptr<TMemoryStream> Stream = SegmentBookmark.CreateStream();
    Props->SetDVDClipSegBookMark(Stream.get());
    // The disc's counts are converted to microseconds here: 450000 ticks at 90 kHz become 5000000,
    // which is five seconds.
    Props->SetDVDClipSegStartPos(PTSToStored(SegmentBookmark.PGCPositionPTS));
    Props->SetDVDClipSegDuration(PTSToStored(SegmentBookmark.PGCDurationPTS));
    // A value of -1 means no mark. Marks made in one segment do not apply to another, so both are
    // dropped and editing ends until the user marks again.
    FDVDResourceData->SetStartPos(-1);
    FDVDResourceData->SetEndPos(-1);
    FEditing = false;
    Props->SetDVDLoopSegment(false);
  }
  UpdateClipSelection();
  UpdateEnabling();
}

void TForm_DVDEditor::DoProhibitedUOPSChange(const TkvDVD_UOPS& ProhibitedUOPS) {
  if (FClosed) return;
  // Kept as the latest report, because UpdateEnabling also runs for other reasons and needs it
  // each time.
  FProhibitedUOPS = ProhibitedUOPS;
  UpdateEnabling();
}

// --- Enabling and selection --------------------------------------------------------------------

void TForm_DVDEditor::ResetTimeEdits(float FramesPerSec) {
  const int64_t Max = std::max<int64_t>(0, FLastDuration);
  for (TkvHMSFEdit* E : {HMSFEdit_Start, HMSFEdit_End}) {
    if (!E) continue;
    // One spin step is about one frame: 25 frames per second give 40 ms and 30 give 33 ms. The
    // lower bound of 1 keeps very high rates from producing a step of 0.
    E->SetMillisecInc(std::max<int32_t>(1, int32_t(std::lround(1000.0 / FramesPerSec))));
    // The limit is set before any marks are filled in.
    E->SetMaxMediaTime(Max);
    E->SetMediaTimeNoChange(0);
  }
  // For a clip being opened, the marks already held by the data replace the zeros.
  if (FInitializingClipEdit && FDVDResourceData && HMSFEdit_Start && HMSFEdit_End) {
    HMSFEdit_Start->SetMediaTimeNoChange(FDVDResourceData->StartPos());
    HMSFEdit_End->SetMediaTimeNoChange(FDVDResourceData->EndPos());
  }
  // The exit handlers put these values back, so they must match what the edits now show.
  FSavClipStart = HMSFEdit_Start ? HMSFEdit_Start->MediaTime() : 0;
  FSavClipEnd = HMSFEdit_End ? HMSFEdit_End->MediaTime() : 0;
}

// Derives each control's state from FPlaying, FEditing, the segment, its length and the prohibited
// operations. It has to be called after any of these changes, since nothing else refreshes the
// controls.
void TForm_DVDEditor::UpdateEnabling() {
  // Enabling a control can raise events that lead back here; the flag ends such a nested call.
  if (FInReflectState) return;
  FInReflectState = true;
  const auto Allowed = [this](int32_t Uop) { return !FProhibitedUOPS.IsProhibited(Uop); };
  const bool Segment = FCurSegmentBookmark.Valid;
  if (Frame_VideoControls) {
    Frame_VideoControls->SetPositionEnabled(Segment && Allowed(5) && Allowed(0));
    Enable(Frame_VideoControls->Button_Forward, true);
    // Either of the two operations is enough for the button, while positioning above needs both of
    // its own.
    Enable(Frame_VideoControls->Button_Rewind, Allowed(9) || Allowed(25));
  }
  Enable(PanelThumbnail, FPlaying);
  Enable(Image_Thumbnail, FPlaying);
  Enable(Layout_Audio, FPlaying);
  Enable(Layout_Aspect, FPlaying);
  Enable(Layout_Clip, FPlaying && Segment);
  // In a segment shorter than MinClipLength no valid clip fits, so all the marking controls stay
  // off.
  const bool Long = FLastDuration >= MinClipLength;
  Enable(HMSFEdit_Start, Long && FEditing);
  Enable(HMSFEdit_End, Long && FEditing);
  Enable(SpeedButton_MarkOut, Long && FEditing);
  // Marking in needs no earlier mark, unlike marking out: it is one of the two ways to begin a
  // clip, next to marking the whole segment.
  Enable(SpeedButton_MarkIn, Long);
  Enable(SpeedButton_MarkSegment, Long);
  Enable(SpeedButton_Reset, FEditing);
  if (Label_Start && HMSFEdit_Start) Label_Start->SetEnabled(HMSFEdit_Start->Enabled());
  if (Label_End && HMSFEdit_End) Label_End->SetEnabled(HMSFEdit_End->Enabled());
  FInReflectState = false;
}

void TForm_DVDEditor::UpdateClipSelection() {
  if (!Frame_VideoControls || !Frame_VideoControls->Progress) return;
  TkvTrackBar* Bar = Frame_VideoControls->Progress;
  TkvVideoResourceData* Data = FDVDResourceData;
  const int64_t Length = Data ? Data->FileDuration() : 0;
  // No start mark or no known length means nothing to show; this also keeps the division below
  // from using a length of 0.
  if (!Data || Data->StartPos() == -1 || Length <= 0) {
    Bar->SetSelectionStart(0);
    Bar->SetSelectionEnd(0);
    Bar->SetSelectionVisible(false);
    return;
  }
  // Times are scaled to the bar's range. With a Max of 1000 and a length of 200, marks at 50 and
  // 100 select 250 to 500.
  const double Scale = double(Bar->Max()) / double(Length);
  Bar->SetSelectionStart(float(std::round(double(Data->StartPos()) * Scale)));
  Bar->SetSelectionEnd(float(std::round(double(Data->EndPos()) * Scale)));
  Bar->SetSelectionVisible(FCurSegmentBookmark.Valid);
}

// --- Seeking and the clip's start --------------------------------------------------------------

bool TForm_DVDEditor::SeekTo(int64_t Time) {
  TkvShowController* SC = Controller();
  TkvVideoPlayerWrapper* P = Player();
  if (!SC || !P) return false;
  TkvPresentationsRenderer* R = SC->Renderer();
  // The renderer's animation is switched on around the seek and off after it, whether or not the
  // seek succeeds.
  if (R) R->StartAnimation();
  FDVDResourceData->Lock();
  const int32_t Result = P->TrySetPosition(Time);
  FDVDResourceData->UnLock();
  if (R) R->StopAnimation();
  // The player answers 0 for success; callers get a plain yes or no.
  return Result == 0;
}

// Records the place where the player is now as the clip's start, so the player must already be
// there: MarkInClick uses the current position and CommitStart seeks first. Nothing is recorded
// outside a valid segment.
void TForm_DVDEditor::CaptureClipStart() {
  TkvVideoPlayerWrapper* P = Player();
  if (!P || !FCurSegmentBookmark.Valid) return;
  std::unique_ptr<TMemoryStream> Mark = FDVDResourceData->GetDVDBookMark();
  // No bookmark could be taken, so the earlier one stays in place.
  if (!Mark) return;
  TkvDVDClipProps* Props = WorkingClipProps();
  Props->SetDVDClipBookMark(Mark.get());
  RecordPlayerPlace(Props, P, FDVDResourceData, ClipBookMarkVersion);
  if (FAutoThumbnail) TakeCurrentFrame();
}

void TForm_DVDEditor::JumpToClipStart() {
  TkvShowController* SC = Controller();
  if (!SC || !FDVDResourceData) return;
  TkvPresentationsRenderer* R = SC->Renderer();
  if (R) R->StartAnimation();
  TMemoryStream* Mark = WorkingClipProps()->DVDClipBookMark();
  // The stream may have been read or written before, so it is rewound; otherwise the player could
  // be handed only its tail.
  Mark->SetPosition(0);
  FDVDResourceData->SetDVDBookMark(Mark, true);
  if (R) R->StopAnimation();
}

// Makes the start of the current segment the clip's start, with the bookmark DoNewSegment saved
// for it, so the player need not be there.
void TForm_DVDEditor::StartFromSegment() {
  TkvDVDClipProps* Props = WorkingClipProps();
  HMSFEdit_Start->SetMediaTimeNoChange(Props->DVDClipSegStartPos());
  FDVDResourceData->SetStartPos(HMSFEdit_Start->MediaTime());
  Props->SetDVDClipBookMark(Props->DVDClipSegBookMark());
  TkvVideoPlayerWrapper* P = Player();
  RecordPlayerPlace(Props, P, FDVDResourceData, ClipBookMarkVersion);
}

// The end must lie at least MinClipLength after the start. If that were 1000 and the start 5000,
// 6000 would pass and 5999 would not.
bool TForm_DVDEditor::ValidAsEnd(int64_t Time) const { return Time - MinClipLength >= HMSFEdit_Start->MediaTime(); }

// Checks a start and also makes room for it, so a call can move the end mark.
bool TForm_DVDEditor::ValidAsStart(int64_t Time) {
  TkvVideoPlayerWrapper* P = Player();
  const int64_t Duration = P ? PlayerTime(&TkvVideoPlayerWrapper::Duration) : 0;
  // If MinClipLength were 1000 in a length of 10000, a start at 8999 would pass and one at 9000
  // would be refused. Without a known length of at least the minimum, this test is skipped.
  if (Duration >= MinClipLength && Time + MinClipLength >= Duration) return false;
  if (HMSFEdit_End->MediaTime() < Time + MinClipLength) {
    // An end that would now lie too close to the start, or before it, goes to the end of the
    // segment, in the edit and in the data alike.
    HMSFEdit_End->SetMediaTimeNoChange(HMSFEdit_End->MaxMediaTime());
    if (FDVDResourceData) FDVDResourceData->SetEndPos(HMSFEdit_End->MediaTime());
  }
  return true;
}

// --- Marks -------------------------------------------------------------------------------------

void TForm_DVDEditor::KeepMarkedClip() {
  // The common last step of the three mark buttons, run once both edits hold their values: the
  // clip counts as marked, loops in the preview and can be saved.
  FEditing = true;
  WorkingClipProps()->SetDVDLoopSegment(true);
  // The fresh marks become the values that leaving an edit restores; otherwise the old ones would
  // come back.
  FSavClipStart = HMSFEdit_Start->MediaTime();
  FSavClipEnd = HMSFEdit_End->MediaTime();
  UpdateClipSelection();
  UpdateEnabling();
}

void TForm_DVDEditor::SpeedButton_MarkInClick(TObject* /*Sender*/) {
  TkvVideoPlayerWrapper* P = Player();
  if (!P || !HMSFEdit_Start || !HMSFEdit_End) return;
  const int64_t T = PlayerTime(&TkvVideoPlayerWrapper::Position);
  // Refused without a message when too little of the disc's length is left after this point.
  if (!ValidAsStart(T)) return;
  HMSFEdit_Start->SetMediaTimeNoChange(T);
  FDVDResourceData->SetStartPos(T);
  CaptureClipStart();
  // The first mark of a new clip runs to the end of the segment until the user marks out. A clip
  // already marked keeps its end unless ValidAsStart had to move it.
  if (!FEditing) {
    HMSFEdit_End->SetMediaTimeNoChange(HMSFEdit_End->MaxMediaTime());
    FDVDResourceData->SetEndPos(HMSFEdit_End->MediaTime());
  }
  KeepMarkedClip();
}

void TForm_DVDEditor::SpeedButton_MarkOutClick(TObject* /*Sender*/) {
  TkvVideoPlayerWrapper* P = Player();
  if (!P || !HMSFEdit_Start || !HMSFEdit_End) return;
  const int64_t T = PlayerTime(&TkvVideoPlayerWrapper::Position);
  if (!ValidAsEnd(T)) return;
  HMSFEdit_End->SetMediaTimeNoChange(T);
  FDVDResourceData->SetEndPos(HMSFEdit_End->MediaTime());
  // With no clip marked yet, the start is taken from the beginning of the segment, which makes the
  // clip complete.
  if (!FEditing) StartFromSegment();
  KeepMarkedClip();
}

void TForm_DVDEditor::SpeedButton_MarkSegmentClick(TObject* /*Sender*/) {
  if (!Player() || !FCurSegmentBookmark.Valid || !HMSFEdit_Start || !HMSFEdit_End) return;
  // Run first for its still picture. StartFromSegment then replaces the bookmark of the current
  // place with that of the segment's start.
  CaptureClipStart();
  StartFromSegment();
  HMSFEdit_End->SetMediaTimeNoChange(HMSFEdit_End->MaxMediaTime());
  FDVDResourceData->SetEndPos(HMSFEdit_End->MediaTime());
  KeepMarkedClip();
}

void TForm_DVDEditor::SpeedButton_ResetClick(TObject* /*Sender*/) {
  if (!FEditing || !FDVDResourceData) return;
  // Drops the marks but keeps the segment, so the user can mark again at once. Playback is not
  // moved.
  FEditing = false;
  WorkingClipProps()->SetDVDLoopSegment(false);
  FDVDResourceData->SetStartPos(-1);
  FDVDResourceData->SetEndPos(-1);
  // The frame rate is worked back from the step: 40 ms gives 25, and 33 ms gives about 30.3, which
  // rounds to 33 ms again, so the step survives the reset.
  ResetTimeEdits(HMSFEdit_Start && HMSFEdit_Start->MillisecInc() > 0 ? 1000.0f / float(HMSFEdit_Start->MillisecInc())
                                                                     : 30.0f);
  UpdateClipSelection();
  UpdateEnabling();
}

// --- Time edits --------------------------------------------------------------------------------

void TForm_DVDEditor::HMSFEdit_StartEnter(TObject* /*Sender*/) { FSavClipStart = HMSFEdit_Start->MediaTime(); }

// Typed text counts only once Enter or a spin has committed it; leaving the field puts back the
// last accepted time.
void TForm_DVDEditor::HMSFEdit_StartExit(TObject* /*Sender*/) { HMSFEdit_Start->SetMediaTimeNoChange(FSavClipStart); }

void TForm_DVDEditor::CommitStart() {
  const int64_t T = HMSFEdit_Start->MediaTime();
  // The order of the tests matters: the player is moved only for a time that passes ValidAsStart.
  // If any of them fails, the edit returns to the last accepted start.
  if (FDVDResourceData && ValidAsStart(T) && SeekTo(T)) {
    FSavClipStart = T;
    // The player now stands at the new start, so the bookmark taken here belongs to it. Jumping
    // back to that bookmark then shows the clip from where it will really begin.
    CaptureClipStart();
    JumpToClipStart();
    FDVDResourceData->SetStartPos(HMSFEdit_Start->MediaTime());
    UpdateClipSelection();
  } else {
    HMSFEdit_Start->SetMediaTimeNoChange(FSavClipStart);
  }
}

void TForm_DVDEditor::CommitEnd() {
  const int64_t T = HMSFEdit_End->MediaTime();
  if (FDVDResourceData && ValidAsEnd(T)) {
    // The seek only shows the user the new end; its result is not needed, because the end is
    // stored as a time without a bookmark.
    SeekTo(T);
    FSavClipEnd = T;
    FDVDResourceData->SetEndPos(HMSFEdit_End->MediaTime());
    UpdateClipSelection();
  } else {
    HMSFEdit_End->SetMediaTimeNoChange(FSavClipEnd);
  }
}

void TForm_DVDEditor::HMSFEdit_StartKeyDown(TObject* /*Sender*/, uint16_t& Key, char16_t& /*KeyChar*/,
                                            TShiftState /*Shift*/) {
  // Key 13 is Enter.
  if (Key == 13) CommitStart();
}

// Pressing the mouse in the start field shows the picture at the clip's start, which helps before
// it is adjusted.
void TForm_DVDEditor::HMSFEdit_StartMouseDown(TObject* /*Sender*/) { JumpToClipStart(); }

void TForm_DVDEditor::HMSFEdit_StartSpinChange(TObject* /*Sender*/) { CommitStart(); }

void TForm_DVDEditor::HMSFEdit_EndEnter(TObject* /*Sender*/) { FSavClipEnd = HMSFEdit_End->MediaTime(); }

void TForm_DVDEditor::HMSFEdit_EndExit(TObject* /*Sender*/) { HMSFEdit_End->SetMediaTimeNoChange(FSavClipEnd); }

void TForm_DVDEditor::HMSFEdit_EndKeyDown(TObject* /*Sender*/, uint16_t& Key, char16_t& /*KeyChar*/,
                                          TShiftState /*Shift*/) {
  if (Key == 13) CommitEnd();
}

void TForm_DVDEditor::HMSFEdit_EndSpinChange(TObject* /*Sender*/) { CommitEnd(); }

// --- Other edits -------------------------------------------------------------------------------

void TForm_DVDEditor::ComboBox_AspectChange(TObject* /*Sender*/) {
  if (!FDVDElement || !ComboBox_Aspect || ComboBox_Aspect->ItemIndex() < 0) return;
  FDVDElement->ForegroundPainter()->SetAspectRatio(static_cast<TAspectRatio>(ComboBox_Aspect->ItemIndex()));
  // The still is fitted again, because its placement depends on the aspect mode.
  ShowThumbnail(FThumbnailImage.get());
}

void TForm_DVDEditor::TrackBar_VolumeChange(TObject* /*Sender*/) {
  if (!FDVDElement) return;
  // Slider and spin box show one value. Each handler rounds it, gives it to the painter and
  // updates the other control without firing its handler, so the two do not call each other in
  // turn.
  const int32_t V = static_cast<int32_t>(std::lround(TrackBar_Volume->Value()));
  FDVDElement->ForegroundPainter()->SetVolume(V);
  if (SpinEdit_Volume) SpinEdit_Volume->SetValueNoChange(V);
}

void TForm_DVDEditor::SpinEdit_VolumeChange(TObject* /*Sender*/) {
  if (!FDVDElement) return;
  const int32_t V = static_cast<int32_t>(std::lround(SpinEdit_Volume->Value()));
  FDVDElement->ForegroundPainter()->SetVolume(V);
  if (TrackBar_Volume) TrackBar_Volume->SetValueNoChange(float(V));
}

void TForm_DVDEditor::CheckBox_MuteClick(TObject* /*Sender*/) {
  if (FDVDElement) FDVDElement->ForegroundPainter()->SetMute(CheckBox_Mute->IsChecked());
}

// Takes the frame on show as the clip's still. A failed or empty grab returns false and leaves the
// earlier thumbnail and poster frame untouched.
bool TForm_DVDEditor::TakeCurrentFrame() {
  TkvVideoPlayerWrapper* P = Player();
  if (!P || !FDVDResource) return false;
  auto Bitmap = TkvBitmap::CreateBitmap(btGUI);
  FDVDResourceData->Lock();
  // The grab is made under the data lock, like the other reads from the player.
  const bool Got = P->GetCurrentBitmap(Bitmap.get(), false);
  FDVDResourceData->UnLock();
  if (!Got || Bitmap->IsEmpty()) return false;
  // The form keeps this bitmap, because ShowThumbnail needs it again when the aspect mode changes.
  FThumbnailImage = std::move(Bitmap);
  FDVDResource->SetDVDPosterFrame(FThumbnailImage.get());
  ShowThumbnail(FThumbnailImage.get());
  return true;
}

void TForm_DVDEditor::Image_ThumbnailClick(TObject* /*Sender*/) {
  // A still chosen by hand must not be replaced by later marks.
  FAutoThumbnail = false;
  TakeCurrentFrame();
}

void TForm_DVDEditor::ShowThumbnail(TkvBitmap* Bitmap) {
  if (!Image_Thumbnail || !PanelThumbnail || !FDVDElement) return;
  if (!Bitmap || Bitmap->IsEmpty()) {
    // The image is hidden when there is no picture, but the panel stays and can still be clicked.
    Image_Thumbnail->SetVisible(false);
    return;
  }
  FitThumbnail(Image_Thumbnail, PanelThumbnail, Bitmap, FDVDElement->ForegroundPainter()->GetTrueAspectRatio());
  Image_Thumbnail->SetVisible(true);
}

void TForm_DVDEditor::Edit_ClipNameChange(TObject* /*Sender*/) { MirrorClipTitle(Edit_InfoTitle, Edit_ClipName); }

void TForm_DVDEditor::Edit_InfoTitleChange(TObject* /*Sender*/) { MirrorClipTitle(Edit_ClipName, Edit_InfoTitle); }

void TForm_DVDEditor::Edit_InfoCopyrightEnter(TObject* /*Sender*/) {
  EnableCopyrightButton(SpeedButton_Copyright, true);
}

void TForm_DVDEditor::Edit_InfoCopyrightExit(TObject* /*Sender*/) {
  EnableCopyrightButton(SpeedButton_Copyright, false);
}

void TForm_DVDEditor::SpeedButton_CopyrightClick(TObject* /*Sender*/) {
  TypeCopyrightSymbol(Edit_InfoCopyright, SpeedButton_Copyright);
}

// --- OK ----------------------------------------------------------------------------------------

void TForm_DVDEditor::Button_OKClick(TObject* /*Sender*/) {
  // Each check below returns with the dialog still open, so the user can put the entry right. They
  // all come before the preview is stopped.
  if (!FEditing) {
    TkvMessageDlg::kvMessageDlg(u"You have not marked or selected any clip positions to save.", mtWarning, {mbOK}, 0,
                                mrOk);
    return;
  }
  if (Trim(Edit_ClipName->Text()).empty()) {
    TkvMessageDlg::kvMessageDlg(u"Please enter a value for Title.", mtWarning, {mbOK}, 0, mrOk);
    Edit_ClipName->SetFocus();
    return;
  }
  if (!Edit_DiscName || Trim(Edit_DiscName->Text()).empty()) {
    TkvMessageDlg::kvMessageDlg(u"Please enter a value for Disk Name.", mtWarning, {mbOK}, 0, mrOk);
    if (Edit_DiscName) Edit_DiscName->SetFocus();
    return;
  }
  TkvShowController* SC = Controller();
  TkvSQLDB* DB = FFileSelector && FFileSelector->DataSourceFiles() ? FFileSelector->DataSourceFiles()->DB() : nullptr;
  // Checked before anything is changed: without a database or loaded data there is nothing to
  // write.
  if (!SC || !DB || !FDVDResource || !FDVDResourceData) return;
  // 1. The preview stops.
  SC->Pause();
  // Rendering stops before the resource is changed below, since the preview draws from the same
  // resource.
  if (SC->Renderer()) SC->Renderer()->StopRendering();
  if (FDVDElement && FDVDElement->Slide()) FDVDElement->Slide()->SetHidden(true);

  // 2. One transaction: the row with the clip, the search words.
  int64_t RowID = 0;
  // The media row and its search words are written together or not at all.
  DB->BeginTransactionImmediate();
  try {
    FDVDResource->SetTitle(Trim(Edit_ClipName->Text()));
    // The marks come from the player's data, where the mark buttons and time edits have put them.
    FDVDResource->SetStartPos(FDVDResourceData->StartPos());
    FDVDResource->SetEndPos(FDVDResourceData->EndPos());
    FDVDResource->SetVendorID(0);
    FDVDResource->SetLayoutRev(GetGlobalGUID()->GetSeq64Int());
    FDVDResource->SetWidth(FDVDResourceData->Width());
    FDVDResource->SetHeight(FDVDResourceData->Height());
    FDVDResource->DVDClipProps()->Assign(*WorkingClipProps());
    // This must follow Assign, which would otherwise overwrite the name typed by the user with the
    // one in the working properties.
    FDVDResource->DVDClipProps()->SetDVDClipDiskVolume(Edit_DiscName->Text());
    // An edited clip gets back the UID it was loaded with; a new clip keeps the one its resource
    // already has.
    if (!FUID.empty()) FDVDResource->SetUID(FUID);
    TkvPresentationsLoader::PresentationToMediaDB(*DB, FPresentation);
    // The row can be looked up only after the line above has written it, and the search words need
    // its number.
    RowID = GetDVDRowId();
    TkvPresentationsLoader::AddFileWords(*DB, FDVDResource, RowID, String());
    DB->Commit();
  } catch (...) {
    // The changes are undone before the exception goes on to the caller, and the dialog does not
    // close as accepted.
    DB->Rollback();
    throw;
  }
  // Given to the selector before the refresh below, so that the reloaded list can go to the saved
  // clip.
  FFileSelector->SetNextRowID(RowID);

  // 3. The list refreshes; the editor closes.
  FFileSelector->RefreshData();
  SetModalResult(mrOk);
}

void RegisterLMformDVDEditorClasses() {
  static bool Done = false;
  if (Done) return;
  // Marked as done before the nested registrations, so the body runs only once.
  Done = true;
  RegisterClipDialogControlClasses();
  RegisterLMframeSelectDVDDriveClasses();
  RegisterClass<TForm_DVDEditor>(u"TForm_DVDEditor");
}
