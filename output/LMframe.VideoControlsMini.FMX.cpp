/*
 * Builds and runs a compact transport bar that drives the show controller of the bound
 * presentation window. Controller events come in through the handlers SetPresentationWin installs:
 * a type change reruns the layout, a state change the full refresh, and a progress report moves
 * the slider and refreshes the rest only if something else changed. User input goes the other way,
 * from the control handlers straight to the controller, which is looked up anew each time.
 * FInProgress separates a slider drag from reported progress, and the seek-delay timer separates a
 * chapter skip from a held seek.
 */
#include "LMframe.VideoControlsMini.FMX.h"

#include <algorithm>
#include <cmath>

#include "KVctrl.Button.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "KVctrl.TrackBar.FMX.h"
#include "LM.Presentations.h"
#include "LM.ShowController.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMframe.VideoControls.FMX.h"
#include "LMframe.VolumePopup.FMX.h"
#include "System.ResStrings.h"
#include "System.SysUtils.h"

namespace {

constexpr TResStringRec SSlide{u"SVideoControlsSlide", u"Slide"};
constexpr TResStringRec SOf{u"SVideoControlsOf", u"of"};

// Stops at the first match; an empty list gives false.
bool HasAny(TkvPlayBackAttributes Set, std::initializer_list<TkvPlayBackAttribute> Of) {
  for (TkvPlayBackAttribute A : Of)
    if (Set.Contains(A)) return true;
  return false;
}

// The space a control takes in a row. The layout advances by this sum but adds the left margin
// itself when setting X, because Position excludes margins: a 28 wide button with margins of 4 and
// 4 takes 36 and sits 4 in.
float OuterWidth(const TControl* C) { return C->Width() + C->Margins()->Left() + C->Margins()->Right(); }

TLayout* NewLayout(TFmxObject* Parent, TComponent* Owner, const String& Name, float W, float H) {
  auto* L = new TLayout(Owner);
  L->SetName(Name);
  L->SetParent(Parent);
  L->SetSize(W, H);
  return L;
}

TkvSpeedButton* NewButton(TFmxObject* Parent, TComponent* Owner, const String& Name, const String& Image, float W) {
  auto* B = new TkvSpeedButton(Owner);
  B->SetName(Name);
  B->SetParent(Parent);
  B->SetText(u"");
  B->SetSize(W, 28);
  B->SetStyleLookup(u"kv.button.mini.style");
  B->PictureHelper()->SetImageCollectionName(u"buttons_<active_color>");
  B->PictureHelper()->SetImageName(Image);
  return B;
}

}  // namespace

TFrame_VideoControlsMini::TFrame_VideoControlsMini(TComponent* AOwner) : TFrame(AOwner) {
  SetSize(320, 32);
  Layout_Main = NewLayout(this, this, u"Layout_Main", 320, 32);
  Layout_Main->SetAlign(TAlignLayout::Client);
  Layout_Controls = NewLayout(Layout_Main, this, u"Layout_Controls", 320, 32);
  Layout_Controls->SetAlign(TAlignLayout::Top);
  Layout_Message = NewLayout(Layout_Main, this, u"Layout_Message", 320, 20);
  Layout_Message->SetAlign(TAlignLayout::Top);
  Layout_Message->SetVisible(false);
  Layout_Player = NewLayout(Layout_Controls, this, u"Layout_Player", 200, 32);
  Button_PlayPause = NewButton(Layout_Player, this, u"Button_PlayPause", u"play", 28);
  Button_Rewind = NewButton(Layout_Player, this, u"Button_Rewind", u"rewind", 28);
  Button_Forward = NewButton(Layout_Player, this, u"Button_Forward", u"forward", 28);
  Progress = new TkvTrackBar(this);
  Progress->SetName(u"Progress");
  Progress->SetParent(Layout_Player);
  Progress->SetSize(100, 28);
  Progress->SetMax(ProgressMax);
  Progress->SetStyleLookup(u"kv.player.trackbar.style");
  Progress->Margins()->SetLeft(4);
  Progress->Margins()->SetRight(4);
  // Centres the 28 high controls in the 32 high row: (32 - 28) / 2 = 2.
  for (TControl* C : {static_cast<TControl*>(Button_PlayPause), static_cast<TControl*>(Button_Rewind),
                      static_cast<TControl*>(Button_Forward), static_cast<TControl*>(Progress)})
    C->Position()->SetY(2);
  Layout_SlideInfo = NewLayout(Layout_Controls, this, u"Layout_SlideInfo", 100, 32);
  Layout_SlideInfo->SetVisible(false);
  Layout_SlideInfo->SetHitTest(true);
  Label_SlideInfo = new TkvLabel(this);
  Label_SlideInfo->SetName(u"Label_SlideInfo");
  Label_SlideInfo->SetParent(Layout_SlideInfo);
  Label_SlideInfo->SetAlign(TAlignLayout::Client);
  // Lets clicks on the text fall through to Layout_SlideInfo, which carries the click handler.
  Label_SlideInfo->SetHitTest(false);
  Layout_Volume = NewLayout(Layout_Controls, this, u"Layout_Volume", 46, 32);
  Button_Mute = NewButton(Layout_Volume, this, u"Button_Mute", u"volume100", 28);
  Button_Volume = NewButton(Layout_Volume, this, u"Button_Volume", u"", 18);
  Button_Volume->SetStyleLookup(u"kv.button.mini.right.dropdown.style");
  Button_Mute->Position()->SetY(2);
  // 28 is the width of Button_Mute, so the two buttons touch and together fill the group: 28 + 18
  // = 46. Change these widths together; Layout_Navigate follows the same pattern with 28 + 28 =
  // 56.
  Button_Volume->Position()->SetPoint(TPointF(28, 2));
  Button_Mute->SetMouseGroup(u"vc_mini_volume");
  Button_Volume->SetMouseGroup(u"vc_mini_volume");
  Layout_Navigate = NewLayout(Layout_Controls, this, u"Layout_Navigate", 56, 32);
  Button_Prev = NewButton(Layout_Navigate, this, u"Button_Prev", u"prev", 28);
  Button_Next = NewButton(Layout_Navigate, this, u"Button_Next", u"next", 28);
  Button_Prev->Position()->SetY(2);
  Button_Next->Position()->SetPoint(TPointF(28, 2));

  // Pressing one of these buttons passes the focus on through SetFocus. Rewind, forward and the
  // slider are not in the loop below because their own mouse-down handlers do it.
  auto Down = [this](TObject*, TMouseButton, TShiftState, float, float) { SetFocus(); };
  Button_PlayPause->OnClick = [this](TObject* S) { Button_PlayPauseClick(S); };
  Button_Mute->OnClick = [this](TObject* S) { Button_MuteClick(S); };
  Layout_SlideInfo->OnClick = [this](TObject* S) { Button_MuteClick(S); };
  Button_Prev->OnClick = [this](TObject* S) { Button_PrevClick(S); };
  Button_Next->OnClick = [this](TObject* S) { Button_NextClick(S); };
  for (TkvSpeedButton* B : {Button_PlayPause, Button_Mute, Button_Volume, Button_Prev, Button_Next})
    B->OnMouseDown = Down;
  // Rewind and forward use press and release instead of OnClick, since how long the button is held
  // decides what happens.
  Button_Rewind->OnMouseDown = [this](TObject* S, TMouseButton, TShiftState, float, float) {
    Button_RewindMouseDown(S);
  };
  Button_Rewind->OnMouseUp = [this](TObject* S, TMouseButton, TShiftState, float, float) { Button_RewindMouseUp(S); };
  Button_Forward->OnMouseDown = [this](TObject* S, TMouseButton, TShiftState, float, float) {
    Button_ForwardMouseDown(S);
  };
  Button_Forward->OnMouseUp = [this](TObject* S, TMouseButton, TShiftState, float, float) { Button_ForwardMouseUp(S); };
  for (TkvSpeedButton* B : {Button_Prev, Button_Next, Button_Rewind, Button_Forward, Button_Volume})
    B->OnMouseEnter = [this](TObject* S) { MouseBringToFront(S); };
  Button_Volume->OnSelect = [this](TObject* S) { Button_VolumeDropDown(S); };
  Progress->OnTracking = [this](TObject* S) { ProgressChange(S); };
  Progress->OnMouseDown = [this](TObject* S, TMouseButton, TShiftState, float, float) { ProgressMouseDown(S); };
  Progress->OnMouseUp = [this](TObject* S, TMouseButton, TShiftState, float, float) { ProgressMouseUp(S); };
  // Connected once the controls exist, because FrameResize dereferences them without checks.
  OnResize = [this](TObject*) { FrameResize(); };

  // Created without a component owner, so its lifetime rests with FSeekDelayTimer and the
  // destructor can drop it before anything else.
  FSeekDelayTimer = std::make_unique<TTimer>(nullptr);
  FSeekDelayTimer->SetEnabled(false);
  FSeekDelayTimer->SetInterval(SeekDelayInterval);
  FSeekDelayTimer->SetOnTimer([this](TObject* S) { SeekDelayTimerFired(S); });
}

TFrame_VideoControlsMini::~TFrame_VideoControlsMini() {
  // The timer goes first, so that no delayed seek can reach a bar that is being taken apart.
  FSeekDelayTimer.reset();
  // A controller bound to this bar would otherwise call a freed bar on its next report.
  SetPresentationWin(nullptr);
}

// Null while no window is bound or the window has no controller; callers test for it.
TkvShowController* TFrame_VideoControlsMini::Controller() const {
  return FPresentationWin ? FPresentationWin->ShowController() : nullptr;
}

// A window that is being removed is only forgotten here. Its controller's events are left alone,
// since the window may no longer be able to answer for its controller.
void TFrame_VideoControlsMini::Notification(TComponent* AComponent, TOperation Operation) {
  TFrame::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FPresentationWin) FPresentationWin = nullptr;
  if (AComponent == FFocusedControl) FFocusedControl = nullptr;
}

// The old binding is undone before the new one is made, so passing the same window again simply
// reinstalls the handlers, and null just unbinds. Binding does not draw anything: the controls
// keep their look until FrameResize or RefreshState next runs.
void TFrame_VideoControlsMini::SetPresentationWin(TkvPresentationWin* Value) {
  if (FPresentationWin) {
    FPresentationWin->TComponent::RemoveFreeNotification(this);
    if (TkvShowController* SC = FPresentationWin->ShowController()) {
      ClearTransportBarEvent(SC->OnPlayBackStateChange, this);
      ClearTransportBarEvent(SC->OnProgressChange, this);
      ClearTransportBarEvent(SC->OnPlayBackTypeChange, this);
    }
  }
  FPresentationWin = Value;
  if (!FPresentationWin) return;
  FPresentationWin->TComponent::FreeNotification(this);
  if (TkvShowController* SC = FPresentationWin->ShowController()) {
    SC->OnPlayBackStateChange = TkvTransportBarEvent{this, [this](TObject*) { RefreshState(); }};
    SC->OnProgressChange = TkvTransportBarEvent{this, [this](TObject*) { RefreshProgress(); }};
    // A new playback type can bring other attributes, and these decide which groups are visible,
    // so the whole layout has to run and not just the refresh.
    SC->OnPlayBackTypeChange = TkvTransportBarEvent{this, [this](TObject*) { FrameResize(); }};
  }
}

void TFrame_VideoControlsMini::SetFocus() {
  if (FFocusedControl && FFocusedControl->CanFocus())
    FFocusedControl->SetFocus();
  else
    TFrame::SetFocus();
}

void TFrame_VideoControlsMini::MouseBringToFront(TObject* Sender) {
  if (auto* B = dynamic_cast<TkvSpeedButton*>(Sender)) B->BringToFront();
}

// Sets visibility from the presentation's attributes, then places what is visible, then refreshes
// state. Without a current presentation it returns early and the previous layout stays.
void TFrame_VideoControlsMini::FrameResize() {
  TkvShowController* SC = Controller();
  TkvPresentation* P = SC ? SC->CurrentPresentation() : nullptr;
  if (!P) return;
  const TkvPlayBackAttributes A = P->PlayBackAttributes();
  Layout_Message->SetVisible(false);
  Button_PlayPause->SetVisible(A.Contains(pbaPlayPause));
  Progress->SetVisible(A.Contains(pbaProgress));
  Button_Volume->SetVisible(A.Contains(pbaAudio));
  Button_Mute->SetVisible(Button_Volume->Visible());
  const bool Seek = HasAny(A, {pbaSeeking, pbaChapters});
  Button_Rewind->SetVisible(Seek);
  Button_Forward->SetVisible(Seek);
  Layout_Player->SetVisible(HasAny(A, {pbaSeeking, pbaProgress, pbaChapters, pbaPlayPause}));
  Layout_Navigate->SetVisible(A.Contains(pbaNextPrev));
  Layout_Volume->SetVisible(A.Contains(pbaAudio));
  // The slide text stands in for the player group, so the two are never shown together. With only
  // pbaNextPrev set the text appears; adding pbaPlayPause brings the player group in its place.
  Layout_SlideInfo->SetVisible(Layout_Navigate->Visible() && !Layout_Player->Visible());
  // Navigation needs no test of its own: when it is visible, either the player group or the slide
  // text is visible too.
  Layout_Controls->SetVisible(Layout_Player->Visible() || Layout_SlideInfo->Visible() || Layout_Volume->Visible());

  Layout_Controls->BeginUpdate();
  const float W = Layout_Controls->Width();
  // Volume and navigation keep their widths at the right; the player group (or the slide
  // information) takes the rest.
  float Right = W;
  // Without margins, a 320 wide bar showing both groups leaves 320 - 46 - 56 = 218 for the player.
  // Volume then starts at 218 and navigation at 264, ending exactly at 320.
  if (Layout_Volume->Visible()) Right -= OuterWidth(Layout_Volume);
  if (Layout_Navigate->Visible()) Right -= OuterWidth(Layout_Navigate);
  // A bar narrower than its right-hand groups would give a negative width here; at 0 those groups
  // start at the left edge and run past the right one.
  Right = std::max(0.f, Right);
  for (TLayout* L : {Layout_Player, Layout_SlideInfo}) {
    L->Position()->SetX(0);
    L->SetWidth(Right);
  }
  float X = 0;
  // Hidden buttons take no space, so the slider moves left to close the gap.
  for (TControl* C : {static_cast<TControl*>(Button_PlayPause), static_cast<TControl*>(Button_Rewind),
                      static_cast<TControl*>(Button_Forward)})
    if (C->Visible()) {
      C->Position()->SetX(X + C->Margins()->Left());
      X += OuterWidth(C);
    }
  Progress->Position()->SetX(X + Progress->Margins()->Left());
  // The slider gets what the buttons leave: of 218, three 28 wide buttons and margins of 4 and 4
  // leave 218 - 84 - 8 = 126.
  Progress->SetWidth(std::max(0.f, Right - X - Progress->Margins()->Left() - Progress->Margins()->Right()));
  X = Right;
  if (Layout_Volume->Visible()) {
    Layout_Volume->Position()->SetX(X);
    X += OuterWidth(Layout_Volume);
  }
  if (Layout_Navigate->Visible()) Layout_Navigate->Position()->SetX(X);
  Layout_Controls->EndUpdate();
  // A slider of 30 or less is hidden. This is not permanent, because each layout first sets the
  // visibility again from pbaProgress, so widening the bar brings it back.
  Progress->SetVisible(Progress->Visible() && Progress->Width() > 30);
  RefreshState();
}

// Brings enabled states, images and slide text in line with the controller; visibility belongs to
// FrameResize. RefreshProgress calls this while holding the controller's lock, so that lock has to
// allow nesting on one thread.
void TFrame_VideoControlsMini::RefreshState() {
  TkvShowController* SC = Controller();
  if (!SC) return;
  // The render thread changes the state, length and position under the controller's lock.
  TkvShowControllerLock Lock(SC);
  // These three fields are the snapshot RefreshProgress compares against. If one were not updated
  // here, every later progress report would see a difference and run the full refresh again.
  FLastState = SC->PlayState();
  FLastDuration = SC->Duration();
  FDisableProgress = !SC->HotPlayBackAttributes().Contains(pbaProgressEnabled);
  // While playing or paused, a length of 0 pins the slider at 0 and disables it; with a real
  // length its value is left to RefreshProgress.
  if (FLastState != pbsStopped) {
    if (SC->Duration() == 0) Progress->SetValueNoChange(0);
    Progress->SetEnabled(!FDisableProgress && SC->Duration() != 0);
  } else {
    if (SC->DisplayMode() == dmPreview) SC->SetPreviewMode(false);
    Progress->SetValueNoChange(0);
    Progress->SetEnabled(false);
  }
  // The seek buttons follow the slider, so chapter skipping is also off when the length is 0 or
  // progress is disabled.
  Button_Rewind->SetEnabled(Progress->Enabled());
  Button_Forward->SetEnabled(Progress->Enabled());
  Button_Mute->PictureHelper()->SetImageName(SC->Mute() ? u"volume0" : u"volume100");
  const bool Playing = FLastState == pbsPlaying;
  Button_PlayPause->PictureHelper()->SetImageName(Playing ? u"pause" : u"play");
  Button_PlayPause->PictureHelper()->Borders()->SetLeft(Playing ? 5 : 7);
  if (TkvPresentation* P = SC->CurrentPresentation()) {
    // Slide 3 of 12 reads "Slide 3 of 12" with the default texts.
    Label_SlideInfo->SetText(LoadResString(SSlide) + Format(String(u" %d ") + LoadResString(SOf) + u" %d",
                                                            {P->CurrentSlideNum(), P->SlideCount()}));
    // With 12 slides, Prev is disabled on slide 1 and Next on slide 12. A PowerPoint presentation
    // keeps both enabled at either end.
    const bool PowerPoint = P->PresentationType() == ptPowerPoint;
    Button_Prev->SetEnabled(PowerPoint || P->CurrentSlideNum() != 1);
    Button_Next->SetEnabled(PowerPoint || P->CurrentSlideNum() != P->SlideCount());
  } else {
    Label_SlideInfo->SetText(u"");
    Button_Prev->SetEnabled(false);
    Button_Next->SetEnabled(false);
  }
}

void TFrame_VideoControlsMini::RefreshProgress() {
  if (ComponentState().Contains(csDestroying)) return;
  TkvShowController* SC = Controller();
  // Reports are ignored during a drag; otherwise they would pull the thumb away from the mouse.
  if (!SC || FInProgress) return;
  TkvShowControllerLock Lock(SC);
  const int64_t D = SC->Duration();
  // Scales the position to the slider's range: 30 of 120 lands at a quarter of ProgressMax. An
  // invalid position or a length of 0 shows 0, which also avoids the division.
  Progress->SetValueNoChange(
      SC->ProgressValid() && D != 0 ? float(std::round(double(SC->Progress()) * ProgressMax / double(D))) : 0.f);
  const bool Disable = !SC->HotPlayBackAttributes().Contains(pbaProgressEnabled);
  if (Disable != FDisableProgress || SC->PlayState() != FLastState || D != FLastDuration) RefreshState();
}

// In the preview display, playing and pausing go through SetPreviewMode instead of Play and Pause.
// The button image is not touched here; RefreshState sets it from the resulting state.
void TFrame_VideoControlsMini::Button_PlayPauseClick(TObject*) {
  TkvShowController* SC = Controller();
  if (!SC) return;
  const bool Preview = SC->DisplayMode() == dmPreview;
  if (SC->PlayState() == pbsPlaying) {
    if (Preview)
      SC->SetPreviewMode(false);
    else
      SC->Pause();
  } else if (Preview) {
    SC->SetPreviewMode(true);
  } else {
    SC->Play();
  }
}

void TFrame_VideoControlsMini::Button_MuteClick(TObject*) {
  if (TkvShowController* SC = Controller()) SC->SetMute(!SC->Mute());
}

// On a title with chapters the press only notes the direction and starts the timer, as it may
// still turn out to be a short click. Without chapters seeking starts at once.
void TFrame_VideoControlsMini::SeekMouseDown(bool Forward) {
  TkvShowController* SC = Controller();
  if (!SC || SC->PlayState() == pbsStopped) return;
  SetFocus();
  TkvPresentation* P = SC->CurrentPresentation();
  if (P && P->PlayBackAttributes().Contains(pbaChapters)) {
    FSeekForward = Forward;
    FSeekDelayTimer->SetEnabled(true);
  } else if (Forward) {
    SC->SeekForward();
  } else {
    SC->SeekRewind();
  }
}

void TFrame_VideoControlsMini::SeekMouseUp(bool Forward) {
  TkvShowController* SC = Controller();
  if (!SC || SC->PlayState() == pbsStopped) return;
  TkvPresentation* P = SC->CurrentPresentation();
  // A timer that is still enabled means the release came before SeekDelayInterval, so one chapter
  // is skipped and no seek was started. Once it has fired it is disabled, and the release ends the
  // running seek instead.
  if (P && P->PlayBackAttributes().Contains(pbaChapters) && FSeekDelayTimer->Enabled()) {
    FSeekDelayTimer->SetEnabled(false);
    if (Forward)
      SC->PlayNext();
    else
      SC->PlayPrev();
    SC->UpdateProgress();
  } else {
    SC->SeekEnd();
  }
  SC->Paint();
}

void TFrame_VideoControlsMini::SeekDelayTimerFired(TObject*) {
  // Makes the timer fire once per press, and the cleared flag tells SeekMouseUp that seeking has
  // begun.
  FSeekDelayTimer->SetEnabled(false);
  if (ParentControl() && ParentControl()->ComponentState().Contains(csDestroying)) return;
  if (TkvShowController* SC = Controller()) {
    if (FSeekForward)
      SC->SeekForward();
    else
      SC->SeekRewind();
  }
}

void TFrame_VideoControlsMini::Button_RewindMouseDown(TObject*) { SeekMouseDown(false); }
void TFrame_VideoControlsMini::Button_RewindMouseUp(TObject*) { SeekMouseUp(false); }
void TFrame_VideoControlsMini::Button_ForwardMouseDown(TObject*) { SeekMouseDown(true); }
void TFrame_VideoControlsMini::Button_ForwardMouseUp(TObject*) { SeekMouseUp(true); }

void TFrame_VideoControlsMini::Button_PrevClick(TObject*) {
  if (TkvShowController* SC = Controller())
    if (TkvPresentation* P = SC->CurrentPresentation(); P && P->PlayBackAttributes().Contains(pbaNextPrev))
      P->PrevBuild();
}

void TFrame_VideoControlsMini::Button_NextClick(TObject*) {
  if (TkvShowController* SC = Controller())
    if (TkvPresentation* P = SC->CurrentPresentation(); P && P->PlayBackAttributes().Contains(pbaNextPrev))
      P->NextBuild();
}

void TFrame_VideoControlsMini::ProgressMouseDown(TObject*) {
  SetFocus();
  // A second press before the release is ignored, which keeps ProgressStart and ProgressEnd
  // paired.
  if (FInProgress) return;
  TkvShowController* SC = Controller();
  if (!SC) return;
  FInProgress = true;
  // No computed position is -1, so the first movement of a drag is sent even when it lands on 0.
  FLastProgressPos = -1;
  SC->ProgressStart();
}

void TFrame_VideoControlsMini::ProgressChange(TObject*) {
  TkvShowController* SC = Controller();
  if (!SC || !FInProgress) return;
  int64_t D = 0;
  {
    // The render thread writes the length under the controller's lock.
    TkvShowControllerLock Lock(SC);
    D = SC->Duration();
  }
  // Truncation maps nearby thumb positions to one value, and repeats are dropped below: with a
  // length of 10, thumbs at 41% and 49% of the range both give 4, and only the first is sent. The
  // lock is released by now, so SetProgress runs outside it.
  const int64_t Pos = int64_t(std::trunc(double(D) * double(Progress->Value()) / ProgressMax));
  if (Pos == FLastProgressPos) return;
  FLastProgressPos = Pos;
  SC->SetProgress(Pos);
}

void TFrame_VideoControlsMini::ProgressMouseUp(TObject*) {
  if (!FInProgress) return;
  // Cleared before ProgressEnd, so a progress report raised from that call moves the slider again.
  // It is also cleared when the controller has gone, so the bar cannot stay stuck in a drag.
  FInProgress = false;
  if (TkvShowController* SC = Controller()) SC->ProgressEnd();
}

void TFrame_VideoControlsMini::Button_VolumeDropDown(TObject*) {
  TkvShowController* SC = Controller();
  if (!SC) return;
  RegisterLMframeVolumePopupClasses();
  // Prefers the parent control and falls back to the frame's own owner when the bar has no parent.
  TComponent* PopupOwner = ParentControl() ? static_cast<TComponent*>(ParentControl()) : Owner();
  std::unique_ptr<TFrame_VolumePopup> Popup(TFrame::Create<TFrame_VolumePopup>(nullptr));
  TFrame_BasePopup::AdoptFrame(Popup.get(), PopupOwner);
  // Looks the controller up on each change, because the binding may change while the popup is
  // open.
  Popup->SetOnVolumeChange([this](TObject*, int32_t Volume) {
    if (TkvShowController* C = Controller()) C->SetVolume(Volume);
  });
  Popup->SetVolume(SC->Volume());
  Popup->Popup(Button_Volume, TPlacement::Bottom, false);
  // The popup is destroyed as soon as Popup returns, so that call must not return while it is
  // still in use. The focus goes back to the bar only after it is gone.
  Popup.reset();
  SetFocus();
}
