// The main window's side of remote control: what each request of a remote client does to the
// live show and what it answers, the window's three remote-control properties (offered,
// wanted on, the name the server announces), the remote tool button and its picture, the live
// renderer's remote image stream and the remote-control settings.
//
// Everything here runs on the main thread but OnLiveSharedThreadNewImage, which runs on the
// shared show controller's thumbnail thread and only hands the picture to the delegate (which
// copies it and queues it).
#include "LMform.LumorasceneMain.FMX.h"

#include <memory>

#include "FMX.TabControl.h"
#include "KV.Bitmap.h"
#include "KV.Forms.FMX.h"
#include "KV.PictureHelper.h"
#include "KV.Types.h"
#include "KVctrl.Button.FMX.h"
#include "LM.LabelInfo.h"
#include "LM.Main.Fronts.h"
#include "LM.Options.h"
#include "LM.Presentations.h"
#include "LM.PresentationsRenderer.h"
#include "LM.Profile.Themes.h"
#include "LM.ShowController.h"
#include "LM.ShowControllerShared.FMX.h"
#include "LM.SlideThumbnailBuilder.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMctrl.SlideSelector.FMX.h"
#include "LMform.LiveOutput.FMX.h"
#include "LMframe.ContiguousSelector.FMX.h"
#include "LMframe.LiveOutput.FMX.h"
#include "System.Actions.h"

namespace {

// A GDI colour value (32 bits) as the remote records carry it: sign-extended to 64 bits.
int64_t SignExtendedGDIColor(TAlphaColor Color) {
  // The step through int32_t makes a value with the top bit set negative: 0xFF000000 becomes
  // -16777216, while 0x00FF8040 stays 16744512. A direct cast from an unsigned value would leave
  // the first one positive.
  return static_cast<int64_t>(static_cast<int32_t>(AlphaColorToGDIColor(Color)));
}

}  // namespace

// ---------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::StartRemoteControl() {
  // The action is owned by this form and goes away with it. It is made before the settings are
  // applied, because UpdateRemoteControlState sets its check mark.
  Action_RemoteControlEnabled = new TCustomAction(this);
  Action_RemoteControlEnabled->SetName(u"Action_RemoteControlEnabled");
  Action_RemoteControlEnabled->SetActionList(ActionList_Main);
  Action_RemoteControlEnabled->SetCategory(u"Tools");
  Action_RemoteControlEnabled->SetCaption(u"Remote Control");
  Action_RemoteControlEnabled->OnExecute = [this](TObject* Sender) { Action_RemoteControlEnabledExecute(Sender); };

  // Hooked up before the delegate exists. The handler is called on the thumbnail thread, so it
  // must not touch the form's controls.
  if (FShowControllerShared)
    FShowControllerShared->SetOnThreadNewImage(
        [this](TkvShowControllerShared* Sender, TkvSlideThumbnailInfo* ThumbnailInfo) {
          OnLiveSharedThreadNewImage(Sender, ThumbnailInfo);
        });

  IlmRemoteControlFront& Remote = RemoteControlFront();
  // The delegate must be there before the setters below run, since UpdateRemoteControlState
  // returns at once without it. The message handle is registered only if the delegate could be
  // created.
  if (Remote.CreateDelegate(this)) Remote.AddChangeHandle(FMsgHandle);
  TkvPropertySet* RC = GetOptions()->RemoteControlSettings();
  // The order of these three matters. The name is known before the server can start, and Enabled
  // comes before Active: if Active were set first, the server would still be off and
  // UpdateRemoteControlState would reset the wish to false, so the later Enabled would start
  // nothing.
  SetRemoteControlDisplayName(RC->GetPropertyValue(u"Settings", u"Display_Name", u"").AsString());
  SetRemoteControlEnabled(RC->GetPropertyValue(u"Settings", u"Enabled", false).AsBoolean());
  SetRemoteControlActive(RC->GetPropertyValue(u"Settings", u"Active", false).AsBoolean());
}

// ---------------------------------------------------------------------------
// Status actions
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::RemoteLogoChange(bool) { SetIsLogoScreen(!IsLogoScreen()); }

// The value sent is ignored, as in the logo request above: each request flips the present state,
// so two in a row cancel out.
void TFormLumorasceneMain::RemoteBlackChange(bool) { SetIsBlackScreen(!IsBlackScreen()); }

void TFormLumorasceneMain::RemoteClearChange(bool Value) {
  // A disabled action also blocks the remote client, so it cannot clear what the operator's own
  // button could not.
  if (!Action_ClearTextOnLiveOutput || !Action_ClearTextOnLiveOutput->Enabled()) return;
  Action_ClearTextOnLiveOutput->SetChecked(Value);
  // The state is read back from the action rather than taken from Value, so the clients and the
  // live and alternate controllers get what the action really shows.
  const bool Checked = Action_ClearTextOnLiveOutput->Checked();
  RemoteControlFront().SetClearScreen(Checked);
  for (TForm_LiveOutput* W : {FFormLiveOutput, FFormAltOutput})
    if (TkvShowController* C = OutputShowController(W)) C->SetClearScreen(Checked);
}

// ---------------------------------------------------------------------------
// The pending schedule item
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::RemotePrevSchedule() {
  if (!ScheduleSelector || !ScheduleSelector->Active()) return;
  // The pending index counts from 1, and a value below 1 means that none is chosen, so stepping
  // starts at the selected item: a selection of 3 leaves 2 pending. Stepping back from 1 gives 0,
  // which drops the pending item, and slide requests go to the live presentation again.
  if (FRemoteScheduleIndex < 1) FRemoteScheduleIndex = ScheduleSelector->SelectedIndex();
  --FRemoteScheduleIndex;
}

void TFormLumorasceneMain::RemoteNextSchedule() {
  if (!ScheduleSelector || !ScheduleSelector->Active()) return;
  if (FRemoteScheduleIndex <= 0) FRemoteScheduleIndex = ScheduleSelector->SelectedIndex();
  // Stops at the last item: with 5 items, 4 becomes 5 and 5 stays 5.
  if (FRemoteScheduleIndex < ScheduleSelector->PresentationCount()) ++FRemoteScheduleIndex;
}

void TFormLumorasceneMain::RemoteGotoScheduleNo(int32_t Value) {
  if (!ScheduleSelector || !ScheduleSelector->Active()) return;
  // A number outside 1 to the item count leaves the earlier choice as it was.
  if (Value > 0 && Value <= ScheduleSelector->PresentationCount()) FRemoteScheduleIndex = Value;
}

// ---------------------------------------------------------------------------
// Slides and builds of the live presentation
// ---------------------------------------------------------------------------

namespace {

// Gives null when the window has no controller or nothing is live, so the requests below simply do
// nothing then.
TkvPresentation* LivePresentationOf(TForm_LiveOutput* W) {
  TkvShowController* C = OutputShowController(W);
  return C ? C->CurrentPresentation() : nullptr;
}

}  // namespace

// This and the next three requests move within the live presentation and pay no attention to a
// pending schedule item; only the goto requests for a presentation start or a slide number use it.
void TFormLumorasceneMain::RemotePrevSlide() {
  if (TkvPresentation* P = LivePresentationOf(FFormLiveOutput)) P->PrevSlide();
}

void TFormLumorasceneMain::RemoteNextSlide() {
  if (TkvPresentation* P = LivePresentationOf(FFormLiveOutput)) P->NextSlide();
}

void TFormLumorasceneMain::RemotePrevBuild() {
  if (TkvPresentation* P = LivePresentationOf(FFormLiveOutput)) P->PrevBuild();
}

void TFormLumorasceneMain::RemoteNextBuild() {
  if (TkvPresentation* P = LivePresentationOf(FFormLiveOutput)) P->NextBuild();
}

void TFormLumorasceneMain::RemoteGotoStartOfPres() {
  // A pending schedule item takes precedence: it goes live on its first slide. The return also
  // covers an item that no longer exists, so the request does not rewind the live presentation
  // instead.
  if (FRemoteScheduleIndex > 0) {
    // A pending item that is no longer in the open schedule does nothing.
    if (ScheduleSelector && ScheduleSelector->Active() && FRemoteScheduleIndex <= ScheduleSelector->PresentationCount())
      (void)GoLiveScheduleSlide(FRemoteScheduleIndex, 1);
    return;
  }
  if (TkvPresentation* P = LivePresentationOf(FFormLiveOutput)) P->FirstSlide();
}

void TFormLumorasceneMain::RemoteGotoStartOfSlide() {
  TkvPresentation* P = LivePresentationOf(FFormLiveOutput);
  // Rewinds the current slide itself and ignores any pending item. Without a live presentation or
  // a current slide nothing happens.
  if (TkvSlide* S = P ? P->CurrentSlide() : nullptr) S->ResetSlideToStart();
}

void TFormLumorasceneMain::RemoteGotoSlideNo(int32_t Value) {
  // With an item pending, the number means a slide of that item and is passed on unchecked; the
  // range test further down applies to the live presentation only.
  if (FRemoteScheduleIndex != 0) {
    // (A pending index below 1 or past the schedule's items names no item.)
    if (ScheduleSelector && ScheduleSelector->Active() && FRemoteScheduleIndex >= 1 &&
        FRemoteScheduleIndex <= ScheduleSelector->PresentationCount())
      (void)GoLiveScheduleSlide(FRemoteScheduleIndex, Value);
    return;
  }
  TkvShowController* Live = OutputShowController(FFormLiveOutput);
  TkvPresentation* P = Live ? Live->CurrentPresentation() : nullptr;
  // Clients count slides from 1 and the presentation from 0: with 8 slides, 1 to 8 are accepted
  // and 3 shows Slides(2).
  if (!P || Value < 1 || Value > P->SlideCount()) return;
  Live->GoLive(lsSlide, P->Slides(Value - 1), false, true);
}

void TFormLumorasceneMain::RemoteGotoSlideRowID(TkvRSRecordType RecType, int64_t PresRowID, int64_t SlideRowID) {
  // Kept even if nothing is found below, because SendLiveSlideImageToRemote later labels the live
  // picture with this record type.
  FRemoteLastGoLiveRecType = RecType;
  TkvShowController* Live = OutputShowController(FFormLiveOutput);
  TkvPresentation* P = Live ? Live->CurrentPresentation() : nullptr;
  // If the wanted presentation is already live, the slide is shown from it whatever the record
  // type. An unknown slide row then does nothing; the schedule is not tried as a second source.
  if (P && P->dbid() == PresRowID) {
    if (TkvSlide* S = P->FindSlideByID(SlideRowID)) Live->GoLive(lsSlide, S, false, true);
    return;
  }
  // Only schedule records can bring up a presentation that is not live yet; other types are
  // dropped.
  if (RecType == rsrtSchedule) (void)GoLiveScheduleItem(PresRowID, SlideRowID);
}

// ---------------------------------------------------------------------------
// Media playback on the live controller
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::RemotePlayPauseToggle() {
  TkvShowController* Live = OutputShowController(FFormLiveOutput);
  if (!Live) return;
  // In preview display the toggle switches the preview mode on or off, otherwise it plays or
  // pauses the media itself.
  const bool Preview = Live->DisplayMode() == dmPreview;
  if (Live->PlayState() == pbsPlaying) {
    if (Preview)
      Live->SetPreviewMode(false);
    else
      Live->Pause();
  } else {
    if (Preview)
      Live->SetPreviewMode(true);
    else
      Live->Play();
  }
}

void TFormLumorasceneMain::RemotePlay() {
  TkvShowController* Live = OutputShowController(FFormLiveOutput);
  // Unlike the toggle, a repeated request has no further effect: play is ignored while playing,
  // and the pause request below is ignored unless something is playing.
  if (Live && Live->PlayState() != pbsPlaying) Live->Play();
}

void TFormLumorasceneMain::RemotePause() {
  TkvShowController* Live = OutputShowController(FFormLiveOutput);
  if (Live && Live->PlayState() == pbsPlaying) Live->Pause();
}

// ---------------------------------------------------------------------------
// Data requests
// ---------------------------------------------------------------------------

bool TFormLumorasceneMain::RemoteGetSlideInfo(TkvRSSlideInfo& SlideInfo) {
  // The record comes in with its type and row numbers and is filled in here. The colours get
  // defaults first, so an answer without a label, or one for a slide that is not found, still
  // carries defined values.
  SlideInfo.LabelBKColor = 0;
  SlideInfo.LabelTXColor = int64_t(0xFF000000u);
  int32_t TextStyle = 300;
  bool Found = false;
  // The record type and the interface mode decide which list is asked: the schedule, the
  // contiguous strip or the live selector's presentation. A list that does not exist counts as not
  // found.
  if (SlideInfo.RecType == rsrtSchedule) {
    if (ScheduleSelector)
      Found = ScheduleSelector->GetScheduleInfo(SlideInfo.PresRowID, SlideInfo.SlideRowID, SlideInfo.Title,
                                                SlideInfo.ReferenceNum, SlideInfo.Content, SlideInfo.Notes, TextStyle);
  } else if (InterfaceMode() == imStackedContiguous) {
    if (TFrame_ContiguousSelector* Strip = ContiguousSelector)
      Found = Strip->GetScheduleInfo(SlideInfo.PresRowID, SlideInfo.SlideRowID, SlideInfo.Title, SlideInfo.ReferenceNum,
                                     SlideInfo.Content, SlideInfo.Notes, TextStyle);
  } else {
    // The live slide list on its slide-list page, else the live outline view (which holds no
    // presentation of its own until it is wired into the window).
    // A slide row the presentation does not have is not found either.
    TkvPresentation* P = GetLiveSelectorPresentation();
    if (P && P->dbid() == SlideInfo.PresRowID) {
      // Slide row 0 asks for the presentation as a whole: the answer is its title with empty
      // content, and no label is looked up for it further down.
      if (SlideInfo.SlideRowID != 0) {
        if (TkvSlide* S = P->FindSlideByID(SlideInfo.SlideRowID)) {
          Found = true;
          S->GetMainText(SlideInfo.Title, SlideInfo.Content, TextStyle);
        }
      } else {
        Found = true;
        SlideInfo.Title = P->Title();
        SlideInfo.Content.clear();
      }
    }
  }
  if (SlideInfo.SlideRowID != 0) {
    // The label colours come from the slide's title, and a slide without a title gets the empty
    // label. If no label is returned, the defaults from the top stay.
    std::unique_ptr<TlmLabelInfo> Label =
        SlideInfo.Title.empty() ? GetEmptyLabelInfo() : GetLabelInfo(SlideInfo.Title, TextStyle, true);
    if (Label) {
      SlideInfo.LabelBKColor = SignExtendedGDIColor(Label->BKColor());
      SlideInfo.LabelTXColor = SignExtendedGDIColor(Label->TXColor());
    }
  }
  IlmRemoteControlFront& Remote = RemoteControlFront();
  // Both outcomes are reported, so the client can tell a missing slide from an answer still on its
  // way.
  if (Found)
    Remote.UpdateSlideInfo(SlideInfo);
  else
    Remote.SlideInfoError(SlideInfo);
  return Found;
}

void TFormLumorasceneMain::RemoteGetSlideImage(TkvRSSlideInfo& SlideInfo) {
  RemoteGetSlideImageByRowID(SlideInfo.RecType, SlideInfo.PresRowID, SlideInfo.SlideRowID, 0, 0);
}

void TFormLumorasceneMain::RemoteGetSlideImageByRowID(TkvRSRecordType RecType, int64_t PresRowID, int64_t SlideRowID,
                                                      int32_t Width, int32_t Height) {
  // The picture belongs to this method and is freed at its end; the remote front gets a plain
  // pointer for the length of the call.
  std::unique_ptr<TkvBitmap> Bitmap;
  if (RecType == rsrtSchedule) {
    if (ScheduleSelector) Bitmap = ScheduleSelector->RequestRemoteThumbnail(PresRowID, SlideRowID, Width, Height);
  } else if (FShowControllerShared) {
    // Requests without a size get the smallest picture the clients show (384).
    const int32_t Size = Height > 384 ? Height : 384;
    Bitmap = FShowControllerShared->RequestThumbnail(PresRowID, SlideRowID, float(Size));
  }
  // If no picture is ready, no answer goes out from here. One the shared controller finishes later
  // reaches the clients through OnLiveSharedThreadNewImage.
  if (Bitmap) RemoteControlFront().UpdateSlideImage(RecType, PresRowID, SlideRowID, Width, Height, Bitmap.get());
}

void TFormLumorasceneMain::OnLiveSharedThreadNewImage(TkvShowControllerShared*, TkvSlideThumbnailInfo* ThumbnailInfo) {
  // The picture is passed on as a live record with size 0 by 0, whatever request led to it. No
  // member of the form is used, which keeps this fit for the thumbnail thread.
  if (!ThumbnailInfo) return;
  RemoteControlFront().UpdateSlideImage(rsrtLive, ThumbnailInfo->PresRowID, ThumbnailInfo->SlideRowID, 0, 0,
                                        ThumbnailInfo->Image());
}

// Offers the current live slide's picture under the record type of the last remote go-live. It
// does nothing unless both a slide and its presentation are live.
void TFormLumorasceneMain::SendLiveSlideImageToRemote() {
  if (!FFormLiveOutput) return;
  TkvShowController* Live = OutputShowController(FFormLiveOutput);
  TkvSlide* S = Live ? Live->CurrentSlide() : nullptr;
  TkvPresentation* P = Live ? Live->CurrentPresentation() : nullptr;
  if (!S || !P) return;
  // A counter and not a flag, so nested holders do not release each other. It has to come down on
  // the exception path as well, or it would stay above zero for good.
  ++FLockSlideSelector_LiveSelChange;
  try {
    RemoteGetSlideImageByRowID(FRemoteLastGoLiveRecType, P->dbid(), S->RowID(), 0, 0);
  } catch (...) {
    --FLockSlideSelector_LiveSelChange;
    throw;
  }
  --FLockSlideSelector_LiveSelChange;
}

// ---------------------------------------------------------------------------
// Properties and state
// ---------------------------------------------------------------------------

bool TFormLumorasceneMain::GetRemoteControlActive() { return RemoteControlFront().Active(); }

// The field holds the wish, the front holds the real state. If remote control is not enabled, a
// wish of true does not last: the update finds the server off and sets the field back to false.
// That is why the test for sending the picture asks the front and not the field.
void TFormLumorasceneMain::SetRemoteControlActive(bool Value) {
  if (Value == FRemoteControlActive) return;
  FRemoteControlActive = Value;
  UpdateRemoteControlState(true);
  if (RemoteControlFront().Active()) SendLiveSlideImageToRemote();
}

// Switching this off stops the server, and the update then clears the active wish too. Switching
// it on again therefore shows the button but does not start the server until it is made active
// once more.
void TFormLumorasceneMain::SetRemoteControlEnabled(bool Value) {
  if (Value == FRemoteControlEnabled) return;
  FRemoteControlEnabled = Value;
  UpdateRemoteControlState(true);
  if (RemoteControlFront().Active()) SendLiveSlideImageToRemote();
}

void TFormLumorasceneMain::SetRemoteControlDisplayName(const String& Value) {
  if (Value == FRemoteControlDisplayName) return;
  FRemoteControlDisplayName = Value;
  // A running server gets the new name at once, and the settings are stored by the same call.
  UpdateRemoteControlState(true);
}

void TFormLumorasceneMain::Action_RemoteControlEnabledExecute(TObject*) {
  SetRemoteControlEnabled(!FRemoteControlEnabled);
}

void TFormLumorasceneMain::RemoteServerChanged() {
  IlmRemoteControlFront& Remote = RemoteControlFront();
  {
    // The lock covers just the reading of the revision. It is given up before the update below,
    // which takes the lock itself.
    TRemoteServerLock Lock(Remote);
    FRSLastChangedRev = Remote.ChangeRev();
  }
  // The change came from the server and not from the user, so the state is shown but not written
  // to the settings.
  UpdateRemoteControlState(false);
}

// Carries the three fields to the server, then brings button, check mark and, if Save is set, the
// stored settings in line with what the server really does. Without a delegate nothing is done,
// not even to the button.
void TFormLumorasceneMain::UpdateRemoteControlState(bool Save) {
  IlmRemoteControlFront& Remote = RemoteControlFront();
  if (!Remote.HasDelegate()) return;
  Remote.SetDisplayName(FRemoteControlDisplayName);
  // The server runs only if both switches are on. The name is set just before, so it never starts
  // under an old one.
  Remote.SetActive(FRemoteControlEnabled && FRemoteControlActive);
  {
    // Held while the counts, the revision and the stream are handled, so the picture is chosen
    // from one consistent state of the server.
    TRemoteServerLock Lock(Remote);
    String ImageName;
    if (Remote.Active()) {
      // With no clients the picture is remote_on, with two it is remote_connected. Clients not yet
      // paired add _available, as in remote_connected_available, unless their revision is the one
      // already noted or the button's tag is 1.
      ImageName = Remote.ClientCount() <= 0 ? u"remote_on" : u"remote_connected";
      if (Remote.NonPairedCount() > 0 && Remote.NonPairedRev() != FRSLastNonPairedRev &&
          !(ToolButton_Remote && ToolButton_Remote->Tag() == 1))
        ImageName += u"_available";
    } else {
      ImageName = u"remote_off";
      // The server's real state wins: if it is off, for whatever reason, the wish is dropped, and
      // the settings saved below carry that value.
      FRemoteControlActive = false;
    }
    if (ToolButton_Remote) ToolButton_Remote->PictureHelper()->SetImageName(ImageName);
    ApplyRemoteStream();
  }
  if (Spacer_Remote) Spacer_Remote->SetVisible(FRemoteControlEnabled);
  if (ToolButton_Remote) ToolButton_Remote->SetVisible(FRemoteControlEnabled);
  // The spacer is placed beside the web button first, because the remote button is then placed
  // beside the spacer.
  if (ToolButton_Web && Spacer_Remote) PlaceRightOf(ToolButton_Web, Spacer_Remote);
  if (Spacer_Remote && ToolButton_Remote) PlaceRightOf(Spacer_Remote, ToolButton_Remote);
  if (Action_RemoteControlEnabled) Action_RemoteControlEnabled->SetChecked(FRemoteControlEnabled);

  // Nothing is stored until FInitialShownMain is set, so setters that run before then cannot
  // overwrite the saved settings with a half-loaded state.
  if (!Save || !FInitialShownMain) return;
  TkvPropertySet* RC = GetOptions()->RemoteControlSettings();
  TkvPropertySet* Settings = TlmOptionsBase::ChildOf(*RC, u"Settings");
  Settings->SetPropertyValue(u"Display_Name", dtStr, FRemoteControlDisplayName);
  Settings->SetPropertyValue(u"Enabled", dtBoolean, FRemoteControlEnabled);
  Settings->SetPropertyValue(u"Active", dtBoolean, FRemoteControlActive);
  // The values are already in the options' own property set; this also saves them with the live
  // theme's globals. Without a live theme or its globals that last step is left out.
  if (TkvPresentation* Live = TlmProfileThemes::GetTheme(ptcLive, pttNormal))
    if (TkvPropertySet* Globals = Live->Globals()) GetOptions()->SaveRemoteControlSettings(*Globals);
}
