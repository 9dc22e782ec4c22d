/*
 * Runs the dialog that edits a media item (video, audio or image) picked in a file selector, with
 * a live preview. Create makes the form, Loaded binds controls and handlers, BeforeShown lays them
 * out by media type and makes the preview window, and StartLoading turns the media row into a
 * one-element preview and fills the controls. Clip marks live in the video's resource data while
 * editing, with -1 for no marks; the time edits show them, and FSavClipStart and FSavClipEnd hold
 * the values a refused or abandoned edit goes back to. Most other choices go straight to the
 * element's painter or to the resource, so the preview follows them. Only OK writes to the
 * database, in one transaction, then saves the poster frame and refreshes the list.
 */
#include "LMform.VideoProperties.FMX.h"

#include <cmath>

#include "KV.Bitmap.h"
#include "KV.EventObj.h"
#include "KV.GUID.h"
#include "KV.MessageDlg.h"
#include "KV.PosterFrames.h"
#include "KV.SQLDB.h"
#include "KV.VideoPlayerWrapper.h"
#include "KVctrl.ComboBox.FMX.h"
#include "LM.FileMgr.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsRenderer.h"
#include "LM.ShowController.h"
#include "LM.SlideElementImage.h"
#include "LM.SlideElementVideo.h"
#include "LMctrl.FileSelector.FMX.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMform.ClipInfoEdits.FMX.h"
#include "LMframe.LivePreview.FMX.h"
#include "LMframe.VideoControls.FMX.h"
#include "LmrStreams_media.h"
#include "System.SysUtils.h"

namespace {

// Gives null both when no component has the name and when it has another type, so each control
// found this way has to be checked before use.
template <typename T>
T* Find(TComponent* Owner, const char16_t* Name) {
  return dynamic_cast<T*>(Owner->FindComponent(Name));
}

// The speed buttons directly inside a group's layout, in child order.
std::vector<TkvSpeedButton*> GroupButtons(TControl* GroupLayout) {
  // Looks at direct children only; a button nested in a further layout does not belong to the
  // group. A null layout gives an empty list, so loops over a missing group do nothing.
  std::vector<TkvSpeedButton*> Buttons;
  if (!GroupLayout) return Buttons;
  for (int32_t I = 0; I < GroupLayout->ChildrenCount(); ++I)
    if (auto* B = dynamic_cast<TkvSpeedButton*>(GroupLayout->Children()[I])) Buttons.push_back(B);
  return Buttons;
}

void Enable(TControl* C, bool Value) {
  if (C) C->SetEnabled(Value);
}

}  // namespace

TForm_VideoProperties* TForm_VideoProperties::Create(TComponent* AOwner, const TRect& OutputSize,
                                                     TkvFileSelector* FileSelector, TkvPresentation* GlobalTheme) {
  // Registration comes before creation because the form and its controls are built from the stream
  // by class name.
  RegisterLMformVideoPropertiesClasses();
  auto* F = TCommonCustomForm::Create<TForm_VideoProperties>(AOwner);
  F->Constraints()->SetMinWidth(800);
  F->Constraints()->SetMinHeight(525);
  // These fields are set once the form object exists, so code that runs during creation cannot
  // rely on them; BeforeShown and StartLoading can.
  F->FOutputSize = OutputSize;
  F->FFileSelector = FileSelector;
  F->FGlobalTheme = GlobalTheme;
  // The kind is read once, here, and decides the layout, the transport options and whether a
  // thumbnail can be taken. Without a selector it is mtNone, which BeforeShown treats as neither
  // image, audio nor video, under the default video header.
  F->FMediaType = FileSelector ? FileSelector->SelectedMediaType() : mtNone;
  return F;
}

TForm_VideoProperties::~TForm_VideoProperties() {
  // The event was added to the player's list in StartLoading, so it is taken off there before the
  // form lets go of it; otherwise the player would go on signalling an event the form has dropped.
  if (FOnFrameEvent) {
    if (TkvVideoResourceData* Data = VideoData()) Data->VideoPlayer()->RemOnFrameEvent(FOnFrameEvent);
    FOnFrameEvent = nullptr;
  }
  // Both frames hold the preview window that this form made; they are told to let go of it while
  // it still exists.
  if (Frame_LivePreview) Frame_LivePreview->SetPresentationWinControls(nullptr);
  if (Frame_VideoControls) Frame_VideoControls->SetPresentationWin(nullptr);
  FThumbnailImage.reset();
}

void TForm_VideoProperties::Loaded() {
  TForm_BaseTitleButtons::Loaded();
// Each name serves twice, as the member and as the text looked up, so a member and its component
// in the form's stream have to be spelled the same. A mismatch leaves the member null without an
// error.
#define LMR_FIND(T, N) N = Find<T>(this, u## #N)
  LMR_FIND(TTabControl, TabControl_Options);
  LMR_FIND(TkvSpeedButton, Button_Properties);
  LMR_FIND(TkvSpeedButton, Button_Info);
  LMR_FIND(TLayout, Layout_Clip);
  LMR_FIND(TkvLabel, Label_Start);
  LMR_FIND(TkvHMSFEdit, HMSFEdit_Start);
  LMR_FIND(TkvLabel, Label_End);
  LMR_FIND(TkvHMSFEdit, HMSFEdit_End);
  LMR_FIND(TkvSpeedButton, SpeedButton_MarkIn);
  LMR_FIND(TkvSpeedButton, SpeedButton_MarkOut);
  LMR_FIND(TkvSpeedButton, SpeedButton_Reset);
  LMR_FIND(TLayout, Layout_Media);
  LMR_FIND(TLayout, Layout_Aspect);
  LMR_FIND(TkvSpeedButton, Button_AspectAuto);
  LMR_FIND(TkvSpeedButton, Button_AspectMaintain);
  LMR_FIND(TkvSpeedButton, Button_AspectStretch);
  LMR_FIND(TkvSpeedButton, Button_AspectZoom);
  LMR_FIND(TLayout, Layout_MediaUsage);
  LMR_FIND(TkvSpeedButton, Button_MediaUsageAuto);
  LMR_FIND(TkvSpeedButton, Button_MediaUsageBackground);
  LMR_FIND(TkvSpeedButton, Button_MediaUsageForeground);
  LMR_FIND(TLayout, Layout_Repeating);
  LMR_FIND(TkvSpeedButton, Button_RepeatingAuto);
  LMR_FIND(TkvSpeedButton, Button_RepeatingOn);
  LMR_FIND(TkvSpeedButton, Button_RepeatingOff);
  LMR_FIND(TLayout, Layout_AlphaChannel);
  LMR_FIND(TkvComboBox, ComboBox_AlphaChannelMode);
  LMR_FIND(TLayout, Layout_PreMultiplied);
  LMR_FIND(TLayout, Layout_Audio);
  LMR_FIND(TkvCheckBox, CheckBox_Mute);
  LMR_FIND(TkvTrackBar, TrackBar_Volume);
  LMR_FIND(TkvSpinBox, SpinEdit_Volume);
  LMR_FIND(TLayout, Layout_Name);
  LMR_FIND(TkvEdit, Edit_ClipName);
  LMR_FIND(TLayout, Layout_BlackBars);
  LMR_FIND(TkvGlyph, Image_Thumbnail);
  LMR_FIND(TLayout, Layout_SelectThumbnail);
  LMR_FIND(TkvButton, Button_SelectThumbnail);
  LMR_FIND(TkvEdit, Edit_InfoTitle);
  LMR_FIND(TkvEdit, Edit_InfoAuthor);
  LMR_FIND(TkvEdit, Edit_InfoCopyright);
  LMR_FIND(TkvSpeedButton, SpeedButton_Copyright);
  LMR_FIND(TkvMemo, Memo_Description);
  LMR_FIND(TkvMemo, Memo_Tags);
  LMR_FIND(TLayout, Layout_Preview);
  LMR_FIND(TkvButton, Button_OK);
  LMR_FIND(TkvButton, Button_Cancel);
#undef LMR_FIND

  // The live preview with its transport bar; the preview window goes into its output panel.
  if (Layout_Preview && !Frame_LivePreview) {
    Frame_LivePreview = CreateClipLivePreview(this, Layout_Preview);
    Frame_VideoControls = Frame_LivePreview->Frame_VideoControls;
  }

  // The button's Tag is the index of the tab it opens, so the tags in the form have to follow the
  // order of the tabs.
  auto Tab = [this](TObject* Sender) {
    if (auto* B = dynamic_cast<TControl*>(Sender); B && TabControl_Options)
      TabControl_Options->SetTabIndex(static_cast<int32_t>(B->Tag()));
  };
  if (Button_Properties) Button_Properties->OnClick = Tab;
  if (Button_Info) Button_Info->OnClick = Tab;
  if (SpeedButton_MarkIn) SpeedButton_MarkIn->OnClick = [this](TObject* S) { SpeedButton_MarkInClick(S); };
  if (SpeedButton_MarkOut) SpeedButton_MarkOut->OnClick = [this](TObject* S) { SpeedButton_MarkOutClick(S); };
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
    HMSFEdit_End->OnMouseDown = [this](TObject* S, TMouseButton, TShiftState, float, float) {
      HMSFEdit_EndMouseDown(S);
    };
    HMSFEdit_End->OnSpinChange = [this](TObject* S) { HMSFEdit_EndSpinChange(S); };
  }
  // The slider reports while it is being dragged, so the volume is heard changing before the mouse
  // is released.
  if (TrackBar_Volume) TrackBar_Volume->OnTracking = [this](TObject* S) { TrackBar_VolumeChange(S); };
  if (SpinEdit_Volume) SpinEdit_Volume->OnChange = [this](TObject* S) { SpinEdit_VolumeChange(S); };
  if (CheckBox_Mute) CheckBox_Mute->OnChange = [this](TObject* S) { CheckBox_MuteClick(S); };
  for (TkvSpeedButton* B : GroupButtons(Layout_Aspect)) B->OnSelect = [this](TObject* S) { Button_AspectSelect(S); };
  for (TkvSpeedButton* B : GroupButtons(Layout_MediaUsage))
    B->OnSelect = [this](TObject* S) { Button_MediaUsageSelect(S); };
  for (TkvSpeedButton* B : GroupButtons(Layout_Repeating))
    B->OnSelect = [this](TObject* S) { Button_RepeatingSelect(S); };
  // The name area, the picture and the button share one handler. It is bound for all media types
  // here, and the handler itself ignores clicks for anything but video.
  for (TControl* C : {static_cast<TControl*>(Layout_Name), static_cast<TControl*>(Image_Thumbnail),
                      static_cast<TControl*>(Button_SelectThumbnail)})
    if (C) C->OnClick = [this](TObject* S) { Image_ThumbnailClick(S); };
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
  if (Memo_Description) Memo_Description->OnChange = [this](TObject* S) { Memo_DescriptionChange(S); };
  if (Memo_Tags) Memo_Tags->OnChange = [this](TObject* S) { Memo_TagsChange(S); };
  if (Button_OK) Button_OK->OnClick = [this](TObject* S) { Button_OKClick(S); };
}

// Null until BeforeShown has made the window and StartLoading has initialised it, so callers check
// the result.
TkvShowController* TForm_VideoProperties::Controller() const {
  return FPresentationWin ? FPresentationWin->ShowController() : nullptr;
}

// Null before the item is loaded and for resource data that is not a video's. The mark and seek
// methods use this as their test for having something to play.
TkvVideoResourceData* TForm_VideoProperties::VideoData() const {
  return dynamic_cast<TkvVideoResourceData*>(FResourceData);
}

// --- Button groups -----------------------------------------------------------------------------

int32_t TForm_VideoProperties::GroupValue(TControl* GroupLayout) {
  // Gives the Tag of the first pressed button, or -1 when none is pressed. SelectGroupValue takes
  // the same -1 to mean that nothing is pressed.
  for (TkvSpeedButton* B : GroupButtons(GroupLayout))
    if (B->IsSelected()) return static_cast<int32_t>(B->Tag());
  return -1;
}

// Presses at most one button, the first whose Tag equals Value, and releases the others. With tags
// 0, 1, 2 and Value 1 only the second ends up pressed; -1 or a value no button carries releases
// them all.
void TForm_VideoProperties::SelectGroupValue(TControl* GroupLayout, int32_t Value) {
  bool Found = false;
  for (TkvSpeedButton* B : GroupButtons(GroupLayout)) {
    const bool Pressed = !Found && Value != -1 && B->Tag() == Value;
    Found = Found || Pressed;
    B->SetIsSelectedNoCheck(Pressed);
  }
}

// Makes one comma-separated string that the tag list in StartLoading can split again. A line with
// a comma or a quote is quoted, and quotes inside it are doubled: the lines red and big, old give
// red,"big, old". An empty line stays as an empty item.
String TForm_VideoProperties::JoinTags(const TStrings& Lines) {
  String Result;
  for (int32_t I = 0; I < Lines.Count(); ++I) {
    String Line = Lines.Strings(I);
    if (Line.find_first_of(u",\"") != String::npos) Line = AnsiQuotedStr(Line, u'"');
    if (I > 0) Result += u",";
    Result += Line;
  }
  return Result;
}

// --- Building ----------------------------------------------------------------------------------

void TForm_VideoProperties::InterfaceColorChanged() {
  // May be called before BeforeShown has made the window.
  if (FPresentationWin) {
    FPresentationWin->SetWantBKPainting(false);
    FPresentationWin->Repaint();
  }
}

void TForm_VideoProperties::BeforeShown() {
  TForm_BaseTitleButtons::BeforeShown();
  // 1. Layout by media type.
  const bool IsImage = FMediaType == mtImage;
  const bool IsAudio = FMediaType == mtAudio;
  const bool IsVideo = FMediaType == mtVideo;
  if (Layout_Clip) Layout_Clip->SetVisible(!IsImage);
  if (Layout_Audio) Layout_Audio->SetVisible(!IsImage);
  if (Layout_Repeating) Layout_Repeating->SetVisible(!IsImage);
  if (Layout_Aspect) Layout_Aspect->SetVisible(!IsAudio);
  String Header = u"Video Properties";
  String Icon = u"video";
  if (IsImage) {
    Header = u"Image Properties";
    Icon = u"image";
  } else if (IsAudio) {
    Header = u"Audio Properties";
    Icon = u"audio";
  }
  SetCaption(Header);
  if (Label_Title) Label_Title->SetText(Header);
  // The header's icon: the kind's picture name (no image collection ships these pictures yet).
  if (Glyph_Icon) Glyph_Icon->SetTagString(Icon);
  if (Layout_AlphaChannel) Layout_AlphaChannel->SetVisible(false);
  // The Visible test makes the shrinking happen once: if the row were already hidden, taking its
  // height off again would cut into the rows that remain.
  if (Layout_PreMultiplied && Layout_PreMultiplied->Visible()) {
    Layout_PreMultiplied->SetVisible(false);
    if (Layout_Media) Layout_Media->SetHeight(Layout_Media->Height() - Layout_PreMultiplied->Height());
  }
  if (Layout_BlackBars) Layout_BlackBars->SetVisible(IsVideo);
  if (Layout_SelectThumbnail) Layout_SelectThumbnail->SetVisible(IsVideo);
  // With the thumbnail parts hidden for audio and images, the name area needs only a single row.
  if (!IsVideo && Layout_Name) {
    Layout_Name->SetAlign(TAlignLayout::Top);
    Layout_Name->SetHeight(28);
  }
  if (TabControl_Options) TabControl_Options->SetTabIndex(0);

  // 2. The preview window.
  FPresentationWin = new TkvPresentationWin(this);
  FPresentationWin->SetDisplayMode(dmPreviewEdit);
  TFmxObject* OutputPanel = this;
  // Without the live preview frame the window is placed directly on the form.
  if (Frame_LivePreview && Frame_LivePreview->Panel_Output) OutputPanel = Frame_LivePreview->Panel_Output;
  FPresentationWin->SetParent(OutputPanel);
  FPresentationWin->SetAlign(TAlignLayout::Client);
  FPresentationWin->SetShowMouse(true);
  FPresentationWin->SetOutputSize(FOutputSize);
  FPresentationWin->SetTargetSize(FOutputSize);
}

void TForm_VideoProperties::StartLoading() {
  TForm_BaseTitleButtons::StartLoading();
  // The preview's renderer needs the native window, which exists only once the form shows.
  if (!FPresentationWin || FPresentationWin->ShowController()) return;
  FPresentationWin->Init(dtMain, nullptr);
  TkvShowController* SC = Controller();
  if (!SC) return;
  SC->SetWantCheckerBoard(true);
  if (Frame_VideoControls) {
    // Images keep the transport bar's own defaults, since these attributes are about playing and
    // seeking.
    if (FMediaType == mtVideo || FMediaType == mtAudio)
      Frame_VideoControls->SetInitialPlayBackAttributes(
          {pbaSeeking, pbaProgress, pbaPlayPause, pbaRepeating, pbaAudio, pbaTime});
    // With a live preview frame the window is handed over through that frame below, so it is set
    // directly only when there is none.
    if (!Frame_LivePreview) Frame_VideoControls->SetPresentationWin(FPresentationWin);
  }
  if (Frame_LivePreview) {
    Frame_LivePreview->SetOutputSize(FOutputSize);
    Frame_LivePreview->SetPresentationWinControls(FPresentationWin);
    Frame_LivePreview->SetReady(true);
  }
  // This mutes the preview's controller, not the item: the mute box is filled from the resource,
  // so a muted preview does not change what OK stores.
  if (FLiveMute) SC->SetMute(true);
  InterfaceColorChanged();

  // 3. Load the item.
  SC->ClearPresentations();
  if (FFileSelector) FRowID = FFileSelector->DataSource()->GetRowID(FFileSelector->SelectedIndex());
  // Without a files data source there is no database; then nothing is loaded, and OK does nothing
  // either.
  TkvSQLDB* DB = FFileSelector && FFileSelector->DataSourceFiles() ? FFileSelector->DataSourceFiles()->DB() : nullptr;
  if (DB)
    FPresentation = TkvPresentationsLoader::MediaToPresentation(GetFileMgr(), SC->PresentationList(), *DB, FRowID,
                                                                nullptr, nullptr, false, 0, FGlobalTheme, nullptr);
  if (FPresentation && FPresentation->SlideCount() > 0) {
    TkvSlide* Slide = FPresentation->Slides(0);
    // The order of types is a priority, not the order on the slide: a slide holding an audio
    // element first and a video second is edited as the video. The first element of the best type
    // found wins.
    for (TkvSlideElementType T : {etVideo, etImage, etAudio}) {
      for (int32_t I = 0; I < Slide->ElementCount() && !FElement; ++I)
        if (Slide->Elements(I)->ElementType() == T) FElement = Slide->Elements(I);
      if (FElement) break;
    }
  }
  if (FElement) FResource = dynamic_cast<TkvImageResource*>(FElement->ForegroundPainter()->Resource());
  // Without a resource there is nothing to edit; the controls that depend on a playing file are
  // set from FPlaying and the rest of the load is left out.
  if (!FResource) {
    UpdateEnabling();
    return;
  }
  TkvElementPainter* Painter = FElement->ForegroundPainter();
  auto* Video = dynamic_cast<TkvVideoResource*>(FResource);

  // 4. Fill the controls.
  const String Title = FResource->Title();
  if (Label_SubTitle) Label_SubTitle->SetText(u"Edit properties for " + Title);
  if (Edit_ClipName) Edit_ClipName->SetTextNoChange(Title);
  if (Video) {
    if (CheckBox_Mute) CheckBox_Mute->SetCheckedNoChange(Video->Mute());
    if (TrackBar_Volume) TrackBar_Volume->SetValueNoChange(Video->Volume());
    if (SpinEdit_Volume) SpinEdit_Volume->SetValueNoChange(Video->Volume());
  }
  SelectGroupValue(Layout_MediaUsage, FResource->UsageType());
  SelectGroupValue(Layout_Repeating, Painter->RepeatingType());
  SelectGroupValue(Layout_Aspect, Painter->AspectRatio());
  if (Edit_InfoTitle) Edit_InfoTitle->SetTextNoChange(Title);
  if (Edit_InfoAuthor) Edit_InfoAuthor->SetText(FResource->Author());
  if (Edit_InfoCopyright) Edit_InfoCopyright->SetText(FResource->Copyright());
  if (Memo_Description) Memo_Description->Lines()->SetText(FResource->Description());
  if (Memo_Tags) {
    TStringList Tags;
    Tags.SetDelimiter(u',');
    Tags.SetQuoteChar(u'"');
    // Strict splitting makes the comma the only separator, so a tag such as summer camp stays one
    // line instead of breaking at the space.
    Tags.SetStrictDelimiter(true);
    Tags.SetDelimitedText(FResource->Tags());
    Memo_Tags->Lines()->Assign(Tags);
  }

  // 5. The preview's data and the poster frame.
  const uint32_t Hash = FResource->PainterDataHash(Painter);
  FResourceData = FResource->CreateResourceData(Hash);
  if (FResourceData) {
    // The first hash fills the upper 32 bits and the second the lower: 1 and 2 give 0x100000002.
    // The cast has to come before the shift, because a 32-bit value cannot be shifted by 32.
    FResourceData->SetDataKey((uint64_t(Hash) << 32) | FResource->SecondDataHash());
    Painter->SetResourceData(FResourceData);
    Painter->SetInteractivePreview(true);
    // The painter and the controller's list get the same data object; the form keeps only a
    // pointer to it and does not delete it.
    SC->ResourceDataList()->Add(FResourceData);
  }
  TkvVideoResourceData* Data = VideoData();
  if (Data && Video) {
    FThumbnailImage = TkvBitmap::CreateBitmap(btGUI);
    // Asks for the picture at the clip's stored start, so the thumbnail first shown belongs to the
    // marked part and not to the beginning of the file.
    TkvPosterFrames::GetPosterFrame(GetFileMgr()->PosterFramePath(), Video->FileName(), Video->UID(), Video->StartPos(),
                                    FThumbnailImage, Data->AlphaChannelMode(), nullptr);
    ShowThumbnail();
    if (ComboBox_AlphaChannelMode) ComboBox_AlphaChannelMode->SetItemIndex(Data->AlphaChannelMode());
  }

  // 6. The slide.
  FPresentation->SetCurrentSlide(FPresentation->Slides(0));
  SC->SetCurrentSlide(FPresentation->Slides(0));

  // 7. The player's facts: the data opens the media now (the preview keeps its player), so
  // that its frame rate and length are known; an open already under way on the controller's
  // prepare thread is waited for through the first frame it shows (at most OpenWaitMs).
  if (Data && HMSFEdit_Start && HMSFEdit_End) {
    TkvVideoPlayerWrapper* Player = Data->VideoPlayer();
    if (!Data->Prepared()) Data->Prepare(false, FElement, FResource);
    // No player object: the file did not open (or nothing made one).
    FOnFrameEvent = Player->CreateOnFrameEvent();
    if (FOnFrameEvent) {
      Player->AddOnFrameEvent(FOnFrameEvent);
      // The event was added to the player first, so a frame shown between adding and waiting still
      // ends the wait. If the time runs out the load goes on, and FPlaying below decides what can
      // be used.
      if (!Player->ValidPlayer()) FOnFrameEvent->WaitFor(OpenWaitMs);
    }
    for (TkvHMSFEdit* E : {HMSFEdit_Start, HMSFEdit_End}) {
      // The frame grid: 1000 div MillisecInc frames a second.
      const float Fps = Player->FramesPerSec();
      // At 25 frames a second the step is 40 ms; at 29.97 it is 33.37, rounded to 33. The lower
      // limit of 1 keeps very high rates from giving a step of 0, and an unknown rate leaves the
      // edit's own step.
      if (Fps > 0) E->SetMillisecInc(std::max<int32_t>(1, int32_t(std::lround(1000.0 / Fps))));
      E->SetMaxMediaTime(Player->FileDuration());
    }
    HMSFEdit_Start->SetMediaTimeNoChange(0);
    HMSFEdit_End->SetMediaTimeNoChange(Player->FileDuration());
    // The wrapper keeps no result code: a file that did not open leaves no valid player.
    FPlaying = Player->ValidPlayer() && Player->LastResult() == 0;
    // Without marks the edits keep the whole file, 0 to its duration, set just above.
    if (FPlaying && Data->StartPos() != -1) {
      HMSFEdit_Start->SetMediaTimeNoChange(Data->StartPos());
      HMSFEdit_End->SetMediaTimeNoChange(Data->EndPos());
    }
    FSavClipStart = HMSFEdit_Start->MediaTime();
    FSavClipEnd = HMSFEdit_End->MediaTime();
  }
  UpdateEnabling();

  // 8. Start playing.
  if (HMSFEdit_Start && HMSFEdit_Start->MediaTime() != 0) SeekToStart();
  {
    // The render thread reads the play state under the controller's lock.
    TkvShowControllerLock Lock(SC);
    SC->SetPlayState(pbsPlaying);
  }
  UpdateClipSelection();
}

// --- Enabling and selection --------------------------------------------------------------------

void TForm_VideoProperties::UpdateEnabling() {
  // Changing the enabled state can set off handlers that lead back here; the flag cuts such a
  // nested call short. It has to be cleared on the way out, or later calls would do nothing.
  if (FInReflectState) return;
  FInReflectState = true;
  Enable(Layout_Clip, FPlaying);
  Enable(Layout_Audio, FPlaying);
  Enable(Button_SelectThumbnail, FPlaying);
  Enable(Image_Thumbnail, FPlaying);
  if (FPlaying) {
    TkvVideoResourceData* Data = VideoData();
    // The time edits and Reset work only when there are marks. Without them the edits just show
    // the whole file, and Mark In or Mark Out makes the first marks.
    const bool Clip = Data && Data->StartPos() != -1;
    Enable(HMSFEdit_Start, Clip);
    Enable(HMSFEdit_End, Clip);
    Enable(SpeedButton_Reset, Clip);
    if (Label_Start && HMSFEdit_Start) Label_Start->SetEnabled(HMSFEdit_Start->Enabled());
    if (Label_End && HMSFEdit_End) Label_End->SetEnabled(HMSFEdit_End->Enabled());
  }
  FInReflectState = false;
}

void TForm_VideoProperties::UpdateClipSelection() {
  if (!Frame_VideoControls || !Frame_VideoControls->Progress) return;
  TkvTrackBar* Bar = Frame_VideoControls->Progress;
  TkvVideoResourceData* Data = VideoData();
  // A zero or unknown duration is caught here, ahead of the division below.
  if (!Data || Data->StartPos() == -1 || Data->FileDuration() <= 0 || !HMSFEdit_Start || !HMSFEdit_End) {
    Bar->SetSelectionStart(0);
    Bar->SetSelectionEnd(0);
    Bar->SetSelectionVisible(false);
    return;
  }
  // Turns media time into bar positions: with a bar maximum of 1000 and a file of 200 units, a
  // start of 50 lands at 250.
  const double Scale = double(Bar->Max()) / double(Data->FileDuration());
  Bar->SetSelectionStart(float(std::round(double(HMSFEdit_Start->MediaTime()) * Scale)));
  Bar->SetSelectionEnd(float(std::round(double(HMSFEdit_End->MediaTime()) * Scale)));
  Bar->SetSelectionVisible(true);
}

// --- Seeking and validation --------------------------------------------------------------------

bool TForm_VideoProperties::SeekAndWait(int64_t Time) {
  TkvShowController* SC = Controller();
  if (!VideoData() || !SC) return false;
  // The order matters: reset, seek, wait. Without the reset, a frame shown before the seek would
  // end the wait at once and the caller would take the old picture. The wait is limited and its
  // result is not looked at, so true means that the seek was asked for, not that its frame has
  // arrived.
  if (FOnFrameEvent) FOnFrameEvent->ResetEvent();
  SC->SetProgress(Time);
  if (FOnFrameEvent) FOnFrameEvent->WaitFor(SeekWaitMs);
  return true;
}

bool TForm_VideoProperties::SeekToStart() {
  // The time sought becomes the one to restore, so leaving the edit after this keeps it.
  FSavClipStart = HMSFEdit_Start->MediaTime();
  return SeekAndWait(FSavClipStart);
}

bool TForm_VideoProperties::SeekToEnd() {
  FSavClipEnd = HMSFEdit_End->MediaTime();
  return SeekAndWait(FSavClipEnd);
}

bool TForm_VideoProperties::ValidAsEnd(int64_t Time) const {
  // Exactly MinClipLength after the start is still accepted. With a length of 10 and a start of
  // 50, an end of 60 passes and 59 does not.
  return Time - MinClipLength >= HMSFEdit_Start->MediaTime();
}

// More than a test: a start too close to the present end is accepted by moving the end to the
// file's maximum, in the edit and in the data. With a MinClipLength of 10 and a file of 100, a
// start of 90 is refused; 89 passes, and an end of 95 then moves to 100. For a file shorter than
// MinClipLength the first check is left out, since no start could pass it.
bool TForm_VideoProperties::ValidAsStart(int64_t Time) {
  TkvVideoResourceData* Data = VideoData();
  const int64_t FileDuration = Data ? Data->FileDuration() : 0;
  if (FileDuration >= MinClipLength && Time + MinClipLength >= FileDuration) return false;
  if (HMSFEdit_End->MediaTime() < Time + MinClipLength) {
    HMSFEdit_End->SetMediaTimeNoChange(HMSFEdit_End->MaxMediaTime());
    if (Data) Data->SetEndPos(HMSFEdit_End->MediaTime());
  }
  return true;
}

// --- Marks -------------------------------------------------------------------------------------

void TForm_VideoProperties::SpeedButton_MarkInClick(TObject* /*Sender*/) {
  TkvVideoResourceData* Data = VideoData();
  if (!Data) return;
  const int64_t T = Data->VideoPlayer()->Position();
  if (!ValidAsStart(T)) return;
  HMSFEdit_Start->SetMediaTimeNoChange(T);
  // The value is read back from the edit, so the data and the display agree even where the edit
  // adjusts what it is given.
  Data->SetStartPos(HMSFEdit_Start->MediaTime());
  // Marks come in pairs: a first Mark In without an end takes the rest of the file as the clip.
  if (Data->EndPos() == -1) {
    HMSFEdit_End->SetMediaTimeNoChange(HMSFEdit_End->MaxMediaTime());
    Data->SetEndPos(HMSFEdit_End->MediaTime());
  }
  TakeCurrentFrame();
  UpdateEnabling();
  UpdateClipSelection();
}

void TForm_VideoProperties::SpeedButton_MarkOutClick(TObject* /*Sender*/) {
  TkvVideoResourceData* Data = VideoData();
  if (!Data) return;
  const int64_t T = Data->VideoPlayer()->Position();
  // Checked before anything changes, so a refused mark leaves edits and data as they were. Without
  // marks the start edit shows 0, and the new end is measured from there.
  if (!ValidAsEnd(T)) return;
  // The counterpart of Mark In: a first Mark Out without a start makes the clip begin at 0.
  if (Data->StartPos() == -1) {
    HMSFEdit_Start->SetMediaTimeNoChange(0);
    Data->SetStartPos(0);
  }
  HMSFEdit_End->SetMediaTimeNoChange(T);
  Data->SetEndPos(HMSFEdit_End->MediaTime());
  UpdateEnabling();
  UpdateClipSelection();
}

void TForm_VideoProperties::SpeedButton_ResetClick(TObject* /*Sender*/) {
  TkvVideoResourceData* Data = VideoData();
  if (!Data) return;
  // The values to restore are reset along with the edits; otherwise leaving a time edit that still
  // has the focus would bring the old mark back into view.
  FSavClipStart = 0;
  FSavClipEnd = HMSFEdit_End->MaxMediaTime();
  HMSFEdit_Start->SetMediaTimeNoChange(0);
  HMSFEdit_End->SetMediaTimeNoChange(FSavClipEnd);
  Data->SetStartPos(-1);
  Data->SetEndPos(-1);
  UpdateEnabling();
  UpdateClipSelection();
}

// --- Time edits --------------------------------------------------------------------------------

void TForm_VideoProperties::BeginTimeEdit() {
  TkvShowController* SC = Controller();
  // Counts the time edits being used and starts the controller's progress mode only for the first
  // one, and only when paused. The count goes up even without a controller, so that each exit has
  // its enter.
  if (FProgressStartCount++ == 0 && SC && SC->PlayState() == pbsPaused) SC->ProgressStart();
}

void TForm_VideoProperties::EndTimeEdit() {
  if (FProgressStartCount <= 0) return;
  TkvShowController* SC = Controller();
  // Ends progress mode when the last edit is left, and only if it is running, since an edit
  // entered while playing did not start it. The check above keeps a stray exit from taking the
  // count below 0.
  if (--FProgressStartCount == 0 && SC && SC->InProgress()) SC->ProgressEnd();
}

void TForm_VideoProperties::HMSFEdit_StartEnter(TObject* /*Sender*/) {
  // Progress mode starts before the seek, so the seek already runs inside it.
  BeginTimeEdit();
  SeekToStart();
}

void TForm_VideoProperties::HMSFEdit_StartExit(TObject* /*Sender*/) {
  // Typing alone does not move the mark: a time not committed with Enter or the spin buttons is
  // replaced by the saved one here.
  HMSFEdit_Start->SetMediaTimeNoChange(FSavClipStart);
  EndTimeEdit();
}

void TForm_VideoProperties::CommitStart() {
  TkvVideoResourceData* Data = VideoData();
  const int64_t T = HMSFEdit_Start->MediaTime();
  // The order of the conditions counts. ValidAsStart may move the end, and SeekToStart then saves
  // the new time and waits for its frame, so TakeCurrentFrame below can pick up the picture at the
  // new start. A refused time goes back to the saved one.
  if (Data && ValidAsStart(T) && SeekToStart()) {
    Data->SetStartPos(HMSFEdit_Start->MediaTime());
    UpdateClipSelection();
    TakeCurrentFrame();
  } else {
    HMSFEdit_Start->SetMediaTimeNoChange(FSavClipStart);
  }
}

void TForm_VideoProperties::CommitEnd() {
  TkvVideoResourceData* Data = VideoData();
  const int64_t T = HMSFEdit_End->MediaTime();
  // Unlike the start, a new end never moves the other mark and leaves the thumbnail alone. The
  // seek shows the operator where the clip will stop.
  if (Data && ValidAsEnd(T)) {
    SeekToEnd();
    Data->SetEndPos(HMSFEdit_End->MediaTime());
    UpdateClipSelection();
  } else {
    HMSFEdit_End->SetMediaTimeNoChange(FSavClipEnd);
  }
}

void TForm_VideoProperties::HMSFEdit_StartKeyDown(TObject* /*Sender*/, uint16_t& Key, char16_t& /*KeyChar*/,
                                                  TShiftState /*Shift*/) {
  if (Key == 13) CommitStart();
}

void TForm_VideoProperties::HMSFEdit_StartMouseDown(TObject* /*Sender*/) {
  // Seeks without saving: the time shown may be typed but not committed, and leaving the edit must
  // still be able to restore the old one.
  if (HMSFEdit_Start->IsFocused()) SeekAndWait(HMSFEdit_Start->MediaTime());
}

void TForm_VideoProperties::HMSFEdit_StartSpinChange(TObject* /*Sender*/) { CommitStart(); }

void TForm_VideoProperties::HMSFEdit_EndEnter(TObject* /*Sender*/) {
  BeginTimeEdit();
  SeekToEnd();
}

void TForm_VideoProperties::HMSFEdit_EndExit(TObject* /*Sender*/) {
  HMSFEdit_End->SetMediaTimeNoChange(FSavClipEnd);
  EndTimeEdit();
}

void TForm_VideoProperties::HMSFEdit_EndKeyDown(TObject* /*Sender*/, uint16_t& Key, char16_t& /*KeyChar*/,
                                                TShiftState /*Shift*/) {
  if (Key == 13) CommitEnd();
}

void TForm_VideoProperties::HMSFEdit_EndMouseDown(TObject* /*Sender*/) {
  if (HMSFEdit_End->IsFocused()) SeekAndWait(HMSFEdit_End->MediaTime());
}

void TForm_VideoProperties::HMSFEdit_EndSpinChange(TObject* /*Sender*/) { CommitEnd(); }

// --- Other edits -------------------------------------------------------------------------------

void TForm_VideoProperties::TrackBar_VolumeChange(TObject* /*Sender*/) {
  if (!FElement) return;
  const int32_t V = static_cast<int32_t>(std::lround(TrackBar_Volume->Value()));
  FElement->ForegroundPainter()->SetVolume(V);
  // Set without the change event, so the slider and the number box follow each other without their
  // handlers calling back and forth. Values are rounded first: 62.5 becomes 63 in both.
  if (SpinEdit_Volume) SpinEdit_Volume->SetValueNoChange(V);
}

void TForm_VideoProperties::SpinEdit_VolumeChange(TObject* /*Sender*/) {
  if (!FElement) return;
  const int32_t V = static_cast<int32_t>(std::lround(SpinEdit_Volume->Value()));
  FElement->ForegroundPainter()->SetVolume(V);
  if (TrackBar_Volume) TrackBar_Volume->SetValueNoChange(V);
}

void TForm_VideoProperties::CheckBox_MuteClick(TObject* /*Sender*/) {
  if (FElement) FElement->ForegroundPainter()->SetMute(CheckBox_Mute->IsChecked());
}

void TForm_VideoProperties::Button_AspectSelect(TObject* Sender) {
  auto* B = dynamic_cast<TControl*>(Sender);
  if (!B || !FElement) return;
  SelectGroupValue(Layout_Aspect, static_cast<int32_t>(B->Tag()));
  FElement->ForegroundPainter()->SetAspectRatio(static_cast<TAspectRatio>(B->Tag()));
  // The thumbnail is fitted by the painter's aspect ratio, so it is laid out again after that has
  // changed.
  ShowThumbnail();
}

void TForm_VideoProperties::Button_MediaUsageSelect(TObject* Sender) {
  auto* B = dynamic_cast<TControl*>(Sender);
  if (!B || !FResource) return;
  SelectGroupValue(Layout_MediaUsage, static_cast<int32_t>(B->Tag()));
  const auto Usage = static_cast<TkvMediaUsageType>(B->Tag());
  FResource->SetUsageType(Usage);
  // FElement needs no check of its own: FResource is taken from its painter, so a resource means
  // there is an element.
  FElement->ForegroundPainter()->SetInteractive(Usage != mutBackground);
  ShowThumbnail();
  if (Layout_Repeating) Layout_Repeating->Repaint();
  if (Layout_Aspect) Layout_Aspect->Repaint();
}

void TForm_VideoProperties::Button_RepeatingSelect(TObject* Sender) {
  auto* B = dynamic_cast<TControl*>(Sender);
  if (!B || !FElement) return;
  SelectGroupValue(Layout_Repeating, static_cast<int32_t>(B->Tag()));
  FElement->ForegroundPainter()->SetRepeatingType(static_cast<TkvTriState>(B->Tag()));
  if (Layout_Repeating) Layout_Repeating->Repaint();
  if (Layout_Aspect) Layout_Aspect->Repaint();
}

bool TForm_VideoProperties::TakeCurrentFrame() {
  TkvVideoResourceData* Data = VideoData();
  if (!Data) return false;
  auto Bitmap = TkvBitmap::CreateBitmap(btGUI);
  // The frame goes into a new bitmap first; if the player has none to give, the present thumbnail
  // stays.
  if (!Data->VideoPlayer()->GetCurrentBitmap(Bitmap.get(), false) || Bitmap->IsEmpty()) return false;
  FThumbnailImage = std::move(Bitmap);
  ShowThumbnail();
  return true;
}

void TForm_VideoProperties::Image_ThumbnailClick(TObject* /*Sender*/) {
  if (FMediaType == mtVideo) TakeCurrentFrame();
}

void TForm_VideoProperties::ShowThumbnail() {
  if (!Image_Thumbnail || !Layout_BlackBars || !FThumbnailImage || FThumbnailImage->IsEmpty() || !FElement) return;
  FitThumbnail(Image_Thumbnail, Layout_BlackBars, FThumbnailImage.get(),
               FElement->ForegroundPainter()->GetTrueAspectRatio());
}

void TForm_VideoProperties::Edit_ClipNameChange(TObject* /*Sender*/) { MirrorClipTitle(Edit_InfoTitle, Edit_ClipName); }

void TForm_VideoProperties::Edit_InfoTitleChange(TObject* /*Sender*/) {
  // Keeps the two title edits alike in both directions. OK reads only Edit_ClipName, so a title
  // typed on the info tab is stored only because it is copied over here.
  MirrorClipTitle(Edit_ClipName, Edit_InfoTitle);
}

void TForm_VideoProperties::Edit_InfoCopyrightEnter(TObject* /*Sender*/) {
  EnableCopyrightButton(SpeedButton_Copyright, true);
}

void TForm_VideoProperties::Edit_InfoCopyrightExit(TObject* /*Sender*/) {
  EnableCopyrightButton(SpeedButton_Copyright, false);
}

void TForm_VideoProperties::SpeedButton_CopyrightClick(TObject* /*Sender*/) {
  TypeCopyrightSymbol(Edit_InfoCopyright, SpeedButton_Copyright);
}

void TForm_VideoProperties::Memo_DescriptionChange(TObject* /*Sender*/) {
  if (FResource) FResource->SetDescription(Memo_Description->Lines()->Text());
}

void TForm_VideoProperties::Memo_TagsChange(TObject* /*Sender*/) {
  if (FResource) FResource->SetTags(JoinTags(*Memo_Tags->Lines()));
}

// --- OK ----------------------------------------------------------------------------------------

void TForm_VideoProperties::Button_OKClick(TObject* /*Sender*/) {
  if (Trim(Edit_ClipName->Text()).empty()) {
    TkvMessageDlg::kvMessageDlg(u"Please enter a valid title!", mtWarning, {mbOK}, 0, mrOk);
    Edit_ClipName->SetFocus();
    return;
  }
  TkvShowController* SC = Controller();
  TkvSQLDB* DB = FFileSelector && FFileSelector->DataSourceFiles() ? FFileSelector->DataSourceFiles()->DB() : nullptr;
  if (!SC || !DB || !FResource) return;
  // 1. The preview stops.
  SC->Pause();
  if (SC->Renderer()) SC->Renderer()->StopRendering();
  if (FElement && FElement->Slide()) FElement->Slide()->SetHidden(true);

  // 2. One transaction: the row, the presentation's media and the search words.
  TkvVideoResourceData* Data = VideoData();
  auto* Video = dynamic_cast<TkvVideoResource*>(FResource);
  // An immediate transaction takes the write lock at the start, so a busy database shows up here
  // and not halfway through the writes.
  DB->BeginTransactionImmediate();
  try {
    FResource->SetTitle(Trim(Edit_ClipName->Text()));
    FResource->SetAuthor(Trim(Edit_InfoAuthor ? Edit_InfoAuthor->Text() : String()));
    FResource->SetCopyright(Trim(Edit_InfoCopyright ? Edit_InfoCopyright->Text() : String()));
    FResource->SetVendorID(0);
    FResource->SetLayoutRev(GetGlobalGUID()->GetSeq64Int());
    if (Video && Data) {
      // During editing the marks were kept only in the preview's data; this is where they reach
      // the resource that is saved. An unmarked clip passes on its -1 values.
      Video->SetStartPos(Data->StartPos());
      Video->SetEndPos(Data->EndPos());
      Video->SetAlphaChannelMode(Data->AlphaChannelMode());
      Video->SetDuration(Data->VideoPlayer()->Duration());
      Video->SetWidth(Data->Width());
      Video->SetHeight(Data->Height());
    }
    TkvPresentationsLoader::PresentationToMediaDB(*DB, FPresentation);
    TkvPresentationsLoader::AddFileWords(*DB, FResource, FRowID, String());
    DB->Commit();
  } catch (...) {
    // The row and its search words are stored together or not at all. The exception goes on to the
    // caller, so the poster frame is not saved and the dialog does not report OK.
    DB->Rollback();
    throw;
  }

  // 3. The poster frame of a video.
  if (FMediaType == mtVideo && FThumbnailImage && !FThumbnailImage->IsEmpty() && Data) {
    TkvMediaDetailInfo Info;
    Info.Width = Data->Width();
    Info.Height = Data->Height();
    Info.Duration = Data->VideoPlayer()->Duration();
    TkvPosterFrames::SavePosterFrame(GetFileMgr()->PosterFramePath(), FResource->UID(), Info, *FThumbnailImage);
  }

  // 4. The list refreshes; the dialog closes.
  if (FFileSelector) FFileSelector->RefreshData();
  SetModalResult(mrOk);
}

void RegisterLMformVideoPropertiesClasses() {
  // Create calls this each time a dialog is made; the flag keeps the classes from being registered
  // twice.
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterClipDialogControlClasses();
  RegisterClass<TForm_VideoProperties>(u"TForm_VideoProperties");
}
