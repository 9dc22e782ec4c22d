// TForm_VideoProperties: the properties of one item of the media library (a video, an image
// or an audio file). The item plays in a preview window of its own, driven by the full
// transport bar; the operator sets the clip's in and out points, the poster frame, aspect,
// usage, repeat, volume and mute, and the descriptive fields. OK writes everything back to the
// media database in one immediate transaction and then stores the poster frame; Cancel leaves
// the library as it was.
//
// Times are media times (100-ns units); -1 in the data's start or end means no clip: the whole
// file plays. A clip is at least one second long.
//
// Main thread only. The player's threads set the frame event the seeks wait on (at most
// 500 ms per seek).
#pragma once

#include <cstdint>
#include <memory>

#include "FMX.StdCtrls.h"
#include "FMX.TabControl.h"
#include "KV.EventObj.h"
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
#include "LM.PresentationsTypes.h"

class TFrame_LivePreview;
class TFrame_VideoControls;
class TkvBitmap;
class TkvFileSelector;
class TkvImageResource;
class TkvPresentation;
class TkvPresentationWin;
class TkvShowController;
class TkvShowResourceData;
class TkvSlideElement;
class TkvVideoResourceData;

class TForm_VideoProperties : public TForm_BaseTitleButtons {
 public:
  static constexpr int64_t MinClipLength = 10000000;  // one second
  static constexpr uint32_t SeekWaitMs = 500;
  // How long loading waits for an open under way on the controller's prepare thread.
  static constexpr uint32_t OpenWaitMs = 3000;

  using TForm_BaseTitleButtons::TForm_BaseTitleButtons;
  // The form (from its stream) at its minimum size 800 x 525, with the arguments stored; the
  // media type is the selector's selected one. The caller may set LiveMute, shows the form
  // modally and frees it.
  static TForm_VideoProperties* Create(TComponent* AOwner, const TRect& OutputSize, TkvFileSelector* FileSelector,
                                       TkvPresentation* GlobalTheme);
  // Takes the frame event off the player and frees the thumbnail.
  ~TForm_VideoProperties() override;

  // --- Controls -------------------------------------------------------------------------------
  TTabControl* TabControl_Options = nullptr;
  TkvSpeedButton* Button_Properties = nullptr;
  TkvSpeedButton* Button_Info = nullptr;
  TLayout* Layout_Clip = nullptr;
  TkvLabel* Label_Start = nullptr;
  TkvHMSFEdit* HMSFEdit_Start = nullptr;
  TkvLabel* Label_End = nullptr;
  TkvHMSFEdit* HMSFEdit_End = nullptr;
  TkvSpeedButton* SpeedButton_MarkIn = nullptr;
  TkvSpeedButton* SpeedButton_MarkOut = nullptr;
  TkvSpeedButton* SpeedButton_Reset = nullptr;
  TLayout* Layout_Media = nullptr;
  TLayout* Layout_Aspect = nullptr;
  TkvSpeedButton* Button_AspectAuto = nullptr;
  TkvSpeedButton* Button_AspectMaintain = nullptr;
  TkvSpeedButton* Button_AspectStretch = nullptr;
  TkvSpeedButton* Button_AspectZoom = nullptr;
  TLayout* Layout_MediaUsage = nullptr;
  TkvSpeedButton* Button_MediaUsageAuto = nullptr;
  TkvSpeedButton* Button_MediaUsageBackground = nullptr;
  TkvSpeedButton* Button_MediaUsageForeground = nullptr;
  TLayout* Layout_Repeating = nullptr;
  TkvSpeedButton* Button_RepeatingAuto = nullptr;
  TkvSpeedButton* Button_RepeatingOn = nullptr;
  TkvSpeedButton* Button_RepeatingOff = nullptr;
  TLayout* Layout_AlphaChannel = nullptr;
  TkvComboBox* ComboBox_AlphaChannelMode = nullptr;
  TLayout* Layout_PreMultiplied = nullptr;
  TLayout* Layout_Audio = nullptr;
  TkvCheckBox* CheckBox_Mute = nullptr;
  TkvTrackBar* TrackBar_Volume = nullptr;
  TkvSpinBox* SpinEdit_Volume = nullptr;
  TLayout* Layout_Name = nullptr;
  TkvEdit* Edit_ClipName = nullptr;
  TLayout* Layout_BlackBars = nullptr;
  TkvGlyph* Image_Thumbnail = nullptr;
  TLayout* Layout_SelectThumbnail = nullptr;
  TkvButton* Button_SelectThumbnail = nullptr;
  TkvEdit* Edit_InfoTitle = nullptr;
  TkvEdit* Edit_InfoAuthor = nullptr;
  TkvEdit* Edit_InfoCopyright = nullptr;
  TkvSpeedButton* SpeedButton_Copyright = nullptr;
  TkvMemo* Memo_Description = nullptr;
  TkvMemo* Memo_Tags = nullptr;
  TLayout* Layout_Preview = nullptr;
  // The live preview (its output panel holds the preview window) and its transport bar.
  TFrame_LivePreview* Frame_LivePreview = nullptr;
  TFrame_VideoControls* Frame_VideoControls = nullptr;
  TkvButton* Button_OK = nullptr;
  TkvButton* Button_Cancel = nullptr;

  // --- State ----------------------------------------------------------------------------------
  bool LiveMute() const noexcept { return FLiveMute; }
  void SetLiveMute(bool Value) noexcept { FLiveMute = Value; }
  bool Playing() const noexcept { return FPlaying; }
  TkvMediaType MediaType() const noexcept { return FMediaType; }
  int64_t RowID() const noexcept { return FRowID; }
  TkvPresentationWin* PresentationWin() const noexcept { return FPresentationWin; }
  TkvPresentation* Presentation() const noexcept { return FPresentation; }
  TkvSlideElement* Element() const noexcept { return FElement; }
  TkvImageResource* Resource() const noexcept { return FResource; }
  // The preview's video data (nil for images).
  TkvVideoResourceData* VideoData() const;
  TkvBitmap* ThumbnailImage() const noexcept { return FThumbnailImage.get(); }
  int64_t SavClipStart() const noexcept { return FSavClipStart; }
  int64_t SavClipEnd() const noexcept { return FSavClipEnd; }

  // --- Slots ----------------------------------------------------------------------------------
  void InterfaceColorChanged() override;
  // The layout by media type and the preview window.
  void BeforeShown() override;
  // The preview's renderer (on the form's native window), the item loaded and playing.
  void StartLoading() override;

  // --- Handlers -------------------------------------------------------------------------------
  void SpeedButton_MarkInClick(TObject* Sender);
  void SpeedButton_MarkOutClick(TObject* Sender);
  void SpeedButton_ResetClick(TObject* Sender);
  void HMSFEdit_StartEnter(TObject* Sender);
  void HMSFEdit_StartExit(TObject* Sender);
  void HMSFEdit_StartKeyDown(TObject* Sender, uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  void HMSFEdit_StartMouseDown(TObject* Sender);
  void HMSFEdit_StartSpinChange(TObject* Sender);
  void HMSFEdit_EndEnter(TObject* Sender);
  void HMSFEdit_EndExit(TObject* Sender);
  void HMSFEdit_EndKeyDown(TObject* Sender, uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  void HMSFEdit_EndMouseDown(TObject* Sender);
  void HMSFEdit_EndSpinChange(TObject* Sender);
  void TrackBar_VolumeChange(TObject* Sender);
  void SpinEdit_VolumeChange(TObject* Sender);
  void CheckBox_MuteClick(TObject* Sender);
  void Button_AspectSelect(TObject* Sender);
  void Button_MediaUsageSelect(TObject* Sender);
  void Button_RepeatingSelect(TObject* Sender);
  void Image_ThumbnailClick(TObject* Sender);
  void Edit_ClipNameChange(TObject* Sender);
  void Edit_InfoTitleChange(TObject* Sender);
  void Edit_InfoCopyrightEnter(TObject* Sender);
  void Edit_InfoCopyrightExit(TObject* Sender);
  void SpeedButton_CopyrightClick(TObject* Sender);
  void Memo_DescriptionChange(TObject* Sender);
  void Memo_TagsChange(TObject* Sender);
  void Button_OKClick(TObject* Sender);

  // The group's value: the Tag of its first pressed speed button, -1 when none is.
  static int32_t GroupValue(TControl* GroupLayout);
  // Presses the first speed button of the group whose Tag is Value and releases the others;
  // -1 releases all.
  static void SelectGroupValue(TControl* GroupLayout, int32_t Value);
  // The memo's lines joined with commas, a line holding a comma or a double quote quoted.
  static String JoinTags(const TStrings& Lines);

 protected:
  void Loaded() override;

 private:
  TkvShowController* Controller() const;
  void UpdateEnabling();
  void UpdateClipSelection();
  // Video data only: the preview goes to Time and the frame event is waited for (500 ms at
  // most); true also on time-out, false without video data.
  bool SeekAndWait(int64_t Time);
  bool SeekToStart();
  bool SeekToEnd();
  bool ValidAsEnd(int64_t Time) const;
  bool ValidAsStart(int64_t Time);
  void BeginTimeEdit();
  void EndTimeEdit();
  void CommitStart();
  void CommitEnd();
  // The player's current frame becomes the thumbnail; false when it has none.
  bool TakeCurrentFrame();
  void ShowThumbnail();

  TkvPresentation* FPresentation = nullptr;        // in the preview controller's list
  TkvPresentationWin* FPresentationWin = nullptr;  // owned by the form (component)
  TkvSlideElement* FElement = nullptr;
  TkvImageResource* FResource = nullptr;
  TkvShowResourceData* FResourceData = nullptr;  // in the preview controller's data list
  TkvPresentation* FGlobalTheme = nullptr;
  TkvFileSelector* FFileSelector = nullptr;
  TRect FOutputSize;
  std::unique_ptr<TkvBitmap> FThumbnailImage;
  bool FInReflectState = false;
  bool FPlaying = false;
  int64_t FSavClipStart = 0;
  int64_t FSavClipEnd = 0;
  int64_t FRowID = -1;
  TkvMediaType FMediaType = mtNone;
  Ref<IkvEventObj> FOnFrameEvent;
  int32_t FProgressStartCount = 0;
  bool FLiveMute = false;
};

void RegisterLMformVideoPropertiesClasses();
