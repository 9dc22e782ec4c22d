// TForm_DVDEditor: makes a DVD clip item of the media library from the disc in a drive, or
// edits one. The disc plays in a preview window of its own, driven by the full transport bar
// with its DVD menu; the operator goes to the wanted place, marks the clip (Mark In, Mark Out,
// Mark Entire Segment, or the time edits), picks the thumbnail and sets volume, mute and
// aspect. OK writes the clip (its bookmark, title, chapter, streams and segment, the start and
// end within the segment, the disc's name) to the media database in one immediate
// transaction; Cancel leaves the library as it was.
//
// The editor follows the drive list: a disc put in or taken out reloads it. A clip whose disc
// is in no drive asks for it ("Insert DVD") and closes by itself with the Cancel result when
// the operator gives up; a clip stored with another bookmark version is edited as a new one.
//
// Times of the edits and of the data's start and end are media times (100-ns units) within
// the segment the player reports; -1 in the data's start or end means no marks. A clip is at
// least one second long.
//
// Main thread only. The player reports segments and prohibited operations from its decode
// thread through the main-thread queue; the editor takes both handlers off the player when it
// closes (and when it goes), so no report queued before reaches it afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "FMX.StdCtrls.h"
#include "FMX.TabControl.h"
#include "KV.DVD.BaseTypes.h"
#include "KV.DVD.VM.Types.h"
#include "KV.MsgHandler.h"
#include "KV.Types.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.CheckBox.FMX.h"
#include "KVctrl.ComboBox.FMX.h"
#include "KVctrl.Edit.FMX.h"
#include "KVctrl.Glyph.FMX.h"
#include "KVctrl.HMSFEdit.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "KVctrl.Memo.FMX.h"
#include "KVctrl.SpinBox.FMX.h"
#include "KVctrl.TrackBar.FMX.h"
#include "KVform.BaseTitleButtons.FMX.h"

class TForm_MessageDlg;
class TFrame_LivePreview;
class TFrame_SelectDVDDrive;
class TFrame_VideoControls;
class TkvBitmap;
class TkvDVDClipProps;
class TkvDVDListBase;
class TkvFileSelector;
class TkvPresentation;
class TkvPresentationWin;
class TkvShowController;
class TkvSlideElement;
class TkvVideoPlayerWrapper;
class TkvVideoResource;
class TkvVideoResourceData;

class TForm_DVDEditor : public TForm_BaseTitleButtons {
 public:
  static constexpr int64_t MinClipLength = 10000000;  // one second
  // The bookmark version of clips this editor makes and edits.
  static constexpr int32_t ClipBookMarkVersion = int32_t(TkvDVD_VM_Bookmark::kStreamedVersion);
  static constexpr int64_t DriveChangeMsg = 36889;
  static constexpr int64_t PrepareNotifyMsg = 36890;

  using TForm_BaseTitleButtons::TForm_BaseTitleButtons;
  // The form (from its stream) at its minimum size 800 x 450 with the arguments stored; the
  // drive list is the video data's (TkvVideoResourceData::DVDList). EditClip edits the
  // selector's selected clip, else a new clip is made. The caller may set LiveMute, shows the
  // form modally and frees it.
  static TForm_DVDEditor* Create(TComponent* AOwner, const TRect& OutputSize, TkvFileSelector* FileSelector,
                                 bool EditClip, TkvPresentation* GlobalTheme);
  // What FormClose does, when it has not run.
  ~TForm_DVDEditor() override;

  // --- Controls -------------------------------------------------------------------------------
  TTabControl* TabControl_Options = nullptr;
  TkvSpeedButton* Button_Properties = nullptr;
  TkvSpeedButton* Button_Info = nullptr;
  TLayout* Layout_Name = nullptr;
  TkvEdit* Edit_ClipName = nullptr;
  TLayout* PanelThumbnail = nullptr;
  TkvGlyph* Image_Thumbnail = nullptr;
  TLayout* Layout_Clip = nullptr;
  TkvLabel* Label_Start = nullptr;
  TkvHMSFEdit* HMSFEdit_Start = nullptr;
  TkvLabel* Label_End = nullptr;
  TkvHMSFEdit* HMSFEdit_End = nullptr;
  TkvSpeedButton* SpeedButton_MarkIn = nullptr;
  TkvSpeedButton* SpeedButton_MarkOut = nullptr;
  TkvSpeedButton* SpeedButton_MarkSegment = nullptr;
  TkvSpeedButton* SpeedButton_Reset = nullptr;
  TLayout* Layout_Aspect = nullptr;
  TkvComboBox* ComboBox_Aspect = nullptr;
  TLayout* Layout_AlphaChannel = nullptr;
  TLayout* Layout_Audio = nullptr;
  TkvCheckBox* CheckBox_Mute = nullptr;
  TkvTrackBar* TrackBar_Volume = nullptr;
  TkvSpinBox* SpinEdit_Volume = nullptr;
  TkvEdit* Edit_InfoTitle = nullptr;
  TkvEdit* Edit_InfoAuthor = nullptr;
  TkvEdit* Edit_InfoCopyright = nullptr;
  TkvSpeedButton* SpeedButton_Copyright = nullptr;
  TkvMemo* Memo_Description = nullptr;
  TkvMemo* Memo_Tags = nullptr;
  TLayout* Layout_Preview = nullptr;
  TFrame_LivePreview* Frame_LivePreview = nullptr;
  TFrame_VideoControls* Frame_VideoControls = nullptr;
  TkvButton* Button_OK = nullptr;
  TkvButton* Button_Cancel = nullptr;
  TkvSpeedButton* SpeedButton_SelectDrive = nullptr;
  // The drive popup, made with the form; its controls are the editor's.
  TFrame_SelectDVDDrive* Frame_SelectDVDDrive = nullptr;
  TkvComboBox* ComboBox_Drive = nullptr;
  TkvLabel* Label_DiscStatus = nullptr;
  TLayout* Panel_DiscName = nullptr;
  TkvEdit* Edit_DiscName = nullptr;

  // --- State ----------------------------------------------------------------------------------
  bool LiveMute() const noexcept { return FLiveMute; }
  void SetLiveMute(bool Value) noexcept { FLiveMute = Value; }
  bool EditClip() const noexcept { return FEditClip; }
  bool Playing() const noexcept { return FPlaying; }
  bool Editing() const noexcept { return FEditing; }
  // The load's prepare message has not come yet.
  bool PrepareNotifyPending() const noexcept { return FPrepareNotifyFlag != 0; }
  const String& UID() const noexcept { return FUID; }
  const String& SelectedDrive() const noexcept { return FSelectedDrive; }
  const std::vector<String>& Drives() const noexcept { return FDrives; }
  int64_t LastDuration() const noexcept { return FLastDuration; }
  const TkvDVD_VM_Bookmark& CurSegmentBookmark() const noexcept { return FCurSegmentBookmark; }
  const TkvDVD_UOPS& ProhibitedUOPS() const noexcept { return FProhibitedUOPS; }
  bool AutoThumbnail() const noexcept { return FAutoThumbnail; }
  TkvPresentationWin* PresentationWin() const noexcept { return FPresentationWin; }
  TkvPresentation* Presentation() const noexcept { return FPresentation; }
  TkvVideoResource* DVDResource() const noexcept { return FDVDResource; }
  TkvVideoResourceData* DVDResourceData() const noexcept { return FDVDResourceData; }
  // The "Insert DVD" dialog while it is open.
  TForm_MessageDlg* CheckingForValidDVD() const noexcept { return FForm_CheckingForValidDVD; }
  int64_t SavClipStart() const noexcept { return FSavClipStart; }
  int64_t SavClipEnd() const noexcept { return FSavClipEnd; }

  // --- Slots ----------------------------------------------------------------------------------
  void InterfaceColorChanged() override;
  // The preview window.
  void BeforeShown() override;
  // The preview's renderer (on the form's native window), the drives, the disc name, the load,
  // and the preview playing.
  void StartLoading() override;

  // --- Handlers -------------------------------------------------------------------------------
  // De-initialises the preview, takes the player's handlers off, unregisters the message
  // receiver and restores the cursor. Runs once.
  void FormClose(TObject* Sender, TCloseAction& Action);
  // The media row of the edited resource (its uid), or 0.
  int64_t GetDVDRowId();
  void SpeedButton_MarkInClick(TObject* Sender);
  void SpeedButton_MarkOutClick(TObject* Sender);
  void SpeedButton_MarkSegmentClick(TObject* Sender);
  void SpeedButton_ResetClick(TObject* Sender);
  void HMSFEdit_StartEnter(TObject* Sender);
  void HMSFEdit_StartExit(TObject* Sender);
  void HMSFEdit_StartKeyDown(TObject* Sender, uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  void HMSFEdit_StartMouseDown(TObject* Sender);
  void HMSFEdit_StartSpinChange(TObject* Sender);
  void HMSFEdit_EndEnter(TObject* Sender);
  void HMSFEdit_EndExit(TObject* Sender);
  void HMSFEdit_EndKeyDown(TObject* Sender, uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  void HMSFEdit_EndSpinChange(TObject* Sender);
  void ComboBox_AspectChange(TObject* Sender);
  void ComboBox_DriveChange(TObject* Sender);
  // Refills the drive combo and pops the drive frame up at the button.
  void SpeedButton_SelectDriveSelect(TObject* Sender);
  void Image_ThumbnailClick(TObject* Sender);
  void CheckBox_MuteClick(TObject* Sender);
  void TrackBar_VolumeChange(TObject* Sender);
  void SpinEdit_VolumeChange(TObject* Sender);
  void Edit_ClipNameChange(TObject* Sender);
  void Edit_InfoTitleChange(TObject* Sender);
  void Edit_InfoCopyrightEnter(TObject* Sender);
  void Edit_InfoCopyrightExit(TObject* Sender);
  void SpeedButton_CopyrightClick(TObject* Sender);
  void Button_OKClick(TObject* Sender);

  // The combo's text of a drive: its last path part, ": " and its cleaned volume label
  // ("sr0: MY MOVIE").
  static String DriveText(const String& Drive);

 protected:
  void Loaded() override;

 private:
  TkvShowController* Controller() const;
  TkvVideoPlayerWrapper* Player() const;
  // One of the player's times, read under the data lock; 0 without a player.
  int64_t PlayerTime(int64_t (TkvVideoPlayerWrapper::*Read)() const) const;
  TkvDVDClipProps* WorkingClipProps() const;
  void WaitCursor(bool On);
  void FillDriveCombo();
  void SelectDrive(const String& Drive);
  void ShowDiscName();
  void Load();
  // Makes sure the clip's disc is in a drive, asking for it; false when it is not.
  bool CheckForValidDVD();
  void FormMsg(const Ref<IkvMsgHandleMsg>& Msg);
  void DoNewSegment(const TkvDVD_VM_Bookmark& SegmentBookmark);
  void DoProhibitedUOPSChange(const TkvDVD_UOPS& ProhibitedUOPS);
  // The player's handlers on or off (under the data lock).
  void BindPlayer(bool On);
  void ReleasePreview();
  void ResetTimeEdits(float FramesPerSec);
  void UpdateEnabling();
  void UpdateClipSelection();
  bool SeekTo(int64_t Time);
  void CaptureClipStart();
  void JumpToClipStart();
  // The clip's start taken from the segment: the edit and the data's start, the segment's
  // bookmark as the clip's, the clip's place recorded.
  void StartFromSegment();
  // The marks now make the clip: it loops its segment, and the edits' values are the ones to restore.
  void KeepMarkedClip();
  bool ValidAsStart(int64_t Time);
  bool ValidAsEnd(int64_t Time) const;
  void CommitStart();
  void CommitEnd();
  // The player's current frame as the thumbnail (and the resource's still picture).
  bool TakeCurrentFrame();
  void ShowThumbnail(TkvBitmap* Bitmap);

  String FUID;
  uint32_t FPrepareNotifyFlag = 0;
  int32_t FWaitCursorCount = 0;
  TCursor FSavCursor = crDefault;
  TkvPresentation* FPresentation = nullptr;  // in the preview controller's list
  TkvSlideElement* FDVDElement = nullptr;
  TkvVideoResource* FDVDResource = nullptr;
  TkvVideoResourceData* FDVDResourceData = nullptr;  // in the preview controller's data list
  TkvPresentationWin* FPresentationWin = nullptr;    // owned by the form (component)
  bool FEditClip = false;
  bool FDisableDriveChange = false;
  TRect FOutputSize;
  bool FPlaying = false;
  TkvFileSelector* FFileSelector = nullptr;
  String FDBFileName;
  TkvPresentation* FGlobalTheme = nullptr;
  String FSelectedDrive;
  bool FUpdatingDrives = false;
  std::vector<String> FDrives;
  Ref<IkvMsgHandle> FMsgHandle;
  TkvDVDListBase* FDVDList = nullptr;
  bool FAutoThumbnail = false;
  bool FEditing = false;
  TkvDVD_VM_Bookmark FCurSegmentBookmark;
  bool FInitializingClipEdit = false;
  bool FInReflectState = false;
  TkvDVD_UOPS FProhibitedUOPS;
  bool FLiveMute = false;
  int64_t FLastDuration = -1;
  int64_t FSavClipStart = 0;
  int64_t FSavClipEnd = 0;
  TForm_MessageDlg* FForm_CheckingForValidDVD = nullptr;
  std::unique_ptr<TkvBitmap> FThumbnailImage;
  bool FClosed = false;
};

void RegisterLMformDVDEditorClasses();
