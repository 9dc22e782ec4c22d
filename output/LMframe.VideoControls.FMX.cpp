// Layout sets. The layout set is the current presentation's PlayBackAttributes when one is
// current and its set is not empty, else InitialPlayBackAttributes; the hot set is the show
// controller's HotPlayBackAttributes. MinHeight counts Layout_Position for pbaProgress,
// Layout_Message while it shows, and Layout_Buttons for any button attribute.
#include "LMframe.VideoControls.FMX.h"

#include <algorithm>
#include <cmath>

#include "FMX.TextLayout.h"
#include "KV.DVD.PlayerIntf.h"
#include "KV.FFmpeg.Player.h"
#include "KV.VideoPlayerWrapper.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.Glyph.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "KVctrl.TrackBar.FMX.h"
#include "LM.Presentations.h"
#include "LM.ShowController.h"
#include "LM.SlideElementFeed.h"
#include "LM.SlideElementVideo.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMframe.VideoControlsMini.FMX.h"
#include "LMframe.VolumePopup.FMX.h"
#include "System.Classes.h"
#include "System.ResStrings.h"
#include "System.SysUtils.h"

namespace {

// SSlide and SOf hold bare words; SlideText puts the spaces around them, so a replacement text
// needs none of its own.
constexpr TResStringRec SSlide{u"SVideoControlsSlide", u"Slide"};
constexpr TResStringRec SOf{u"SVideoControlsOf", u"of"};
constexpr TResStringRec SVideoDeviceInUse{u"SVideoDeviceInUse", u"Video device in use!"};
constexpr TResStringRec SVideoDeviceNotConnected{u"SVideoDeviceNotConnected", u"Video device not connected!"};
constexpr TResStringRec SAudioDeviceInUse{u"SAudioDeviceInUse", u"Audio device in use!"};
constexpr TResStringRec SAudioDeviceNotConnected{u"SAudioDeviceNotConnected", u"Audio device not connected!"};

constexpr const char16_t* ButtonImages = u"buttons_<active_color>";

// Stops at the first attribute of Of that Set holds; an empty list answers false.
bool HasAny(TkvPlayBackAttributes Set, std::initializer_list<TkvPlayBackAttribute> Of) {
  for (TkvPlayBackAttribute A : Of)
    if (Set.Contains(A)) return true;
  return false;
}

// The room a control takes in a row: 34 wide with a left margin of 4 counts as 38. Visibility is
// not looked at, so a caller that wants hidden controls left out has to test it first.
float OuterWidth(const TControl* C) { return C->Width() + C->Margins()->Left() + C->Margins()->Right(); }
float OuterHeight(const TControl* C) { return C->Height() + C->Margins()->Top() + C->Margins()->Bottom(); }

// Owner answers for the lifetime of the control, Parent for where it is drawn. Layouts made with
// TAlignLayout::None keep the position and size given by hand, which is what PlaceButtons relies
// on for the groups in the button row.
TLayout* NewLayout(TFmxObject* Parent, TComponent* Owner, const String& Name, TAlignLayout Align, float W, float H) {
  auto* L = new TLayout(Owner);
  L->SetName(Name);
  L->SetParent(Parent);
  L->SetSize(W, H);
  L->SetAlign(Align);
  return L;
}

// No alignment is set, so the button stays where its Position says; the caller or PlaceButtons has
// to place it.
TkvSpeedButton* NewButton(TFmxObject* Parent, TComponent* Owner, const String& Name, const String& Image,
                          const String& Style, float W, float H) {
  auto* B = new TkvSpeedButton(Owner);
  B->SetName(Name);
  B->SetParent(Parent);
  B->SetText(u"");
  B->SetSize(W, H);
  B->SetStyleLookup(Style);
  B->PictureHelper()->SetImageCollectionName(ButtonImages);
  B->PictureHelper()->SetImageName(Image);
  return B;
}

// The label fills its parent. To make room for a text, the width of the surrounding layout is
// therefore changed and not the label's own; UpdateTimeText does so with Layout_Time.
TkvLabel* NewLabel(TFmxObject* Parent, TComponent* Owner, const String& Name, const String& Text) {
  auto* L = new TkvLabel(Owner);
  L->SetName(Name);
  L->SetParent(Parent);
  L->SetAlign(TAlignLayout::Client);
  L->SetText(Text);
  return L;
}

// Lays the text out apart from the label, on one unwrapped line and in the font the label ends up
// with after its style. The result is rounded up, 41.2 to 42, so that a control given this width
// does not cut the last character.
float MeasureText(TkvLabel* Label, const String& Text) {
  if (Text.empty()) return 0;
  std::unique_ptr<TTextLayout> L = TTextLayoutManager::DefaultTextLayout()->Create(nullptr);
  L->BeginUpdate();
  L->SetText(Text);
  L->SetFont(Label->ResultingTextSettings()->Font());
  L->SetWordWrap(false);
  L->SetMaxSize(TTextLayout::MaxLayoutSize);
  L->EndUpdate();
  return std::ceil(L->TextWidth());
}

// With the default words, 3 and 12 give "Slide 3 of 12".
String SlideText(int32_t Num, int32_t Count) {
  return LoadResString(SSlide) + Format(String(u" %d ") + LoadResString(SOf) + u" %d", {Num, Count});
}

// Places Controls left to right from X 0, each after the previous one's right margin and its
// own left margin; hidden ones are passed over. Answers the right edge of the last one.
float PlaceRow(std::initializer_list<TControl*> Controls) {
  float X = 0;
  bool First = true;
  for (TControl* C : Controls) {
    if (!C->Visible()) continue;
    X += C->Margins()->Left();
    // The first visible control keeps a positive left margin, but a negative one is dropped so
    // that the row never starts left of 0. PlaceButtons' row shows the sums: Button_PlayPause at 0
    // (40 wide), Button_Rewind at 40 + 4 = 44, Button_Forward at 78, Button_Menu at 112 + 4 = 116,
    // right edge 156.
    if (First) X = C->Margins()->Left() > 0 ? C->Margins()->Left() : 0;
    C->Position()->SetX(X);
    X += C->Width() + C->Margins()->Right();
    First = false;
  }
  return X;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared helpers
// ---------------------------------------------------------------------------

void ClearTransportBarEvent(TNotifyEvent& Event, const void* Owner) {
  // The event is cleared only if it holds a TkvTransportBarEvent made by this Owner. If another
  // bar has hooked the same controller since, its handler stays; an empty event or another kind of
  // handler gives a null target and is left alone too.
  if (const auto* H = Event.target<TkvTransportBarEvent>(); H && H->Owner == Owner) Event = nullptr;
}

// Hours appear only when there are some: 125 gives "2:05", 3725 gives "1:02:05". Seconds, and
// minutes after hours, are padded to two digits.
String TransportTimeText(int64_t Seconds) {
  const int64_t H = Seconds / 3600, M = (Seconds / 60) % 60, S = Seconds % 60;
  if (H == 0) return Format(u"%d:%.2d", {int32_t(Seconds / 60), int32_t(S)});
  return Format(u"%d:%.2d:%.2d", {int32_t(H), int32_t(M), int32_t(S)});
}

// ---------------------------------------------------------------------------
// Life
// ---------------------------------------------------------------------------

TFrame_VideoControls::TFrame_VideoControls(TComponent* AOwner) : TFrame(AOwner) {
  // 480 less the paddings of 4 on either side gives the 472 used for the rows. These are starting
  // sizes; FrameResize works out the real ones from the attributes and the width.
  SetSize(480, 72);
  Layout_Main = NewLayout(this, this, u"Layout_Main", TAlignLayout::Top, 480, 72);
  Layout_Main->Padding()->SetLeft(4);
  Layout_Main->Padding()->SetRight(4);

  Layout_Position = NewLayout(Layout_Main, this, u"Layout_Position", TAlignLayout::Top, 472, 24);
  Layout_Time = NewLayout(Layout_Position, this, u"Layout_Time", TAlignLayout::Right, 90, 24);
  // The layout takes the click that switches the time display, so the label filling it must let
  // the mouse through; otherwise Layout_TimeClick would not be reached from the text.
  Layout_Time->SetHitTest(true);
  Label_Time = NewLabel(Layout_Time, this, u"Label_Time", u"00:00 / 00:00");
  Label_Time->SetHitTest(false);
  Progress = new TkvTrackBar(this);
  Progress->SetName(u"Progress");
  Progress->SetParent(Layout_Position);
  Progress->SetAlign(TAlignLayout::Client);
  // The slider runs up to ProgressMax whatever the length of the media. RefreshProgress scales a
  // position to it and ProgressChange scales back, so both depend on this maximum.
  Progress->SetMax(ProgressMax);
  Progress->SetStyleLookup(u"kv.player.trackbar.style");

  Layout_Buttons = NewLayout(Layout_Main, this, u"Layout_Buttons", TAlignLayout::Top, 472, 40);
  // Siblings aligned to the top are ordered by their Y. The position row at 0, this one at 24 and
  // the message row at 24 + 40 = 64 thus keep their order.
  Layout_Buttons->Position()->SetY(24);
  Layout_SlideInfo = NewLayout(Layout_Buttons, this, u"Layout_SlideInfo", TAlignLayout::None, 120, 40);
  Label_SlideInfo = NewLabel(Layout_SlideInfo, this, u"Label_SlideInfo", u"Slide 1 of 2");
  Label_SlideInfo->SetStyleLookup(u"kv.label.style");
  Label_SlideInfo->Margins()->SetLeft(4);
  Label_SlideInfo->Margins()->SetRight(4);
  Layout_Volume = NewLayout(Layout_Buttons, this, u"Layout_Volume", TAlignLayout::None, 112, 40);
  Button_Mute = NewButton(Layout_Volume, this, u"Button_Mute", u"volume100", u"kv.button.mini.style", 28, 28);
  // Centres a 28 high button in the 40 high row, (40 - 28) / 2 = 6; the 32 high ones get 4 for the
  // same reason.
  Button_Mute->Position()->SetY(6);
  VolumeBar = new TkvTrackBar(this);
  VolumeBar->SetName(u"VolumeBar");
  VolumeBar->SetParent(Layout_Volume);
  VolumeBar->SetSize(80, 28);
  VolumeBar->Position()->SetY(6);
  VolumeBar->SetMax(100);
  // 68 is the room for Button_Prev and Button_Next side by side, 34 each. PlaceButtons does not
  // widen the group, so a change of either width must be made here too.
  Layout_Right = NewLayout(Layout_Buttons, this, u"Layout_Right", TAlignLayout::None, 68, 40);
  Button_Prev = NewButton(Layout_Right, this, u"Button_Prev", u"prev", u"kv.button.player.left.style", 34, 32);
  Button_Next = NewButton(Layout_Right, this, u"Button_Next", u"next", u"kv.button.player.right.style", 34, 32);
  Button_Prev->Position()->SetY(4);
  Button_Next->Position()->SetY(4);
  Button_Repeating =
      NewButton(Layout_Buttons, this, u"Button_Repeating", u"repeat_on", u"kv.button.mini.style", 28, 28);
  Button_Repeating->Position()->SetY(6);
  Button_Repeating->Margins()->SetLeft(2);
  Button_Repeating->Margins()->SetRight(2);
  Layout_VolumeShort = NewLayout(Layout_Buttons, this, u"Layout_VolumeShort", TAlignLayout::None, 46, 40);
  Layout_VolumeShort->SetVisible(false);
  Button_Mute2 =
      NewButton(Layout_VolumeShort, this, u"Button_Mute2", u"volume100", u"kv.button.mini.left.style", 28, 28);
  Button_Volume =
      NewButton(Layout_VolumeShort, this, u"Button_Volume", u"", u"kv.button.mini.right.dropdown.style", 18, 28);
  Button_Mute2->Position()->SetY(6);
  Button_Volume->Position()->SetPoint(TPointF(28, 6));
  Button_Mute2->SetMouseGroup(u"volume");
  Button_Volume->SetMouseGroup(u"volume");
  Layout_Left = NewLayout(Layout_Buttons, this, u"Layout_Left", TAlignLayout::None, 200, 40);
  // Keeps the last button off the groups to its right; LeftOverflows takes this padding off the
  // usable width.
  Layout_Left->Padding()->SetRight(4);
  Button_PlayPause =
      NewButton(Layout_Left, this, u"Button_PlayPause", u"play", u"kv.button.player.round.style", 40, 40);
  // The border for the play picture. RefreshState uses 7 for play and 5 for pause, but returns
  // early without a controller, so the starting picture needs its border here.
  Button_PlayPause->PictureHelper()->Borders()->SetLeft(7);
  Button_Rewind = NewButton(Layout_Left, this, u"Button_Rewind", u"rewind", u"kv.button.player.left.style", 34, 32);
  Button_Forward = NewButton(Layout_Left, this, u"Button_Forward", u"forward", u"kv.button.player.right.style", 34, 32);
  Button_Menu = NewButton(Layout_Left, this, u"Button_Menu", u"dvd_menu", u"kv.button.player.style", 40, 32);
  for (TkvSpeedButton* B : {Button_Rewind, Button_Forward, Button_Menu}) B->Position()->SetY(4);
  Button_Rewind->Margins()->SetLeft(4);
  Button_Menu->Margins()->SetLeft(4);

  Layout_Message = NewLayout(Layout_Main, this, u"Layout_Message", TAlignLayout::Top, 472, 22);
  Layout_Message->Position()->SetY(64);
  Layout_Message->SetVisible(false);
  Glyph_Exclamation = new TkvGlyph(this);
  Glyph_Exclamation->SetName(u"Glyph_Exclamation");
  Glyph_Exclamation->SetParent(Layout_Message);
  Glyph_Exclamation->SetAlign(TAlignLayout::Left);
  Glyph_Exclamation->SetWidth(20);
  Glyph_Exclamation->PictureHelper()->SetImageCollectionName(u"buttons_small");
  Glyph_Exclamation->PictureHelper()->SetImageName(u"exclamation");
  // Empty, not the designer's sample text: a message refresh for a presentation other than a
  // feed keeps the label's text, and would show the sample as a warning.
  Label_Message = NewLabel(Layout_Message, this, u"Label_Message", u"");
  // The menu stays empty until it opens: PopupMenu_MenuPopup fills it afresh each time, because
  // tracks, chapters and permitted operations depend on where the disc stands.
  PopupMenu_Menu = new TPopupMenu(this);
  PopupMenu_Menu->SetName(u"PopupMenu_Menu");
  PopupMenu_Menu->SetParent(Layout_Message);
  Button_Menu->SetDropDownMenu(PopupMenu_Menu);

  // Handlers.
  auto Down = [this](std::function<void()> F) {
    // SetFocus is the frame's own and passes the focus on to FFocusedControl, so a press on the
    // bar does not take the keyboard away from that control. Button_Rewind, Button_Forward and
    // Progress have press handlers of their own, which make the same call.
    return [this, F](TObject*, TMouseButton, TShiftState, float, float) {
      SetFocus();
      F();
    };
  };
  Button_PlayPause->OnClick = [this](TObject* S) { Button_PlayPauseClick(S); };
  Button_Mute->OnClick = [this](TObject* S) { Button_MuteClick(S); };
  Button_Mute2->OnClick = [this](TObject* S) { Button_MuteClick(S); };
  Button_Repeating->OnClick = [this](TObject* S) { Button_RepeatingClick(S); };
  Button_Prev->OnClick = [this](TObject* S) { Button_PrevClick(S); };
  Button_Next->OnClick = [this](TObject* S) { Button_NextClick(S); };
  for (TkvSpeedButton* B : {Button_PlayPause, Button_Mute, Button_Mute2, Button_Repeating, Button_Prev, Button_Next,
                            Button_Menu, Button_Volume})
    B->OnMouseDown = Down([] {});
  // Rewind and forward act on press and release and not on a click, since how long the button is
  // held decides what happens; see SeekMouseDown.
  Button_Rewind->OnMouseDown = [this](TObject* S, TMouseButton, TShiftState, float, float) {
    Button_RewindMouseDown(S);
  };
  Button_Rewind->OnMouseUp = [this](TObject* S, TMouseButton, TShiftState, float, float) { Button_RewindMouseUp(S); };
  Button_Forward->OnMouseDown = [this](TObject* S, TMouseButton, TShiftState, float, float) {
    Button_ForwardMouseDown(S);
  };
  Button_Forward->OnMouseUp = [this](TObject* S, TMouseButton, TShiftState, float, float) { Button_ForwardMouseUp(S); };
  for (TkvSpeedButton* B : {Button_Prev, Button_Next, Button_Rewind, Button_Forward, Button_Mute2, Button_Volume})
    B->OnMouseEnter = [this](TObject* S) { MouseBringToFront(S); };
  VolumeBar->OnTracking = [this](TObject* S) { VolumeBarChange(S); };
  VolumeBar->OnMouseDown = Down([] {});
  Button_Volume->OnSelect = [this](TObject* S) { Button_VolumeDropDown(S); };
  Progress->OnTracking = [this](TObject* S) { ProgressChange(S); };
  Progress->OnMouseDown = [this](TObject* S, TMouseButton, TShiftState, float, float) { ProgressMouseDown(S); };
  Progress->OnMouseUp = [this](TObject* S, TMouseButton, TShiftState, float, float) { ProgressMouseUp(S); };
  Layout_Time->OnClick = [this](TObject* S) { Layout_TimeClick(S); };
  PopupMenu_Menu->OnPopup = [this](TObject* S) { PopupMenu_MenuPopup(S); };
  OnResize = [this](TObject*) { FrameResize(); };

  // The timer has no owner and belongs to the unique_ptr alone. It stays off until SeekMouseDown
  // starts it, and SeekDelayTimerFired turns it off again, so it fires once for a press.
  FSeekDelayTimer = std::make_unique<TTimer>(nullptr);
  FSeekDelayTimer->SetEnabled(false);
  FSeekDelayTimer->SetInterval(SeekDelayInterval);
  FSeekDelayTimer->SetOnTimer([this](TObject* S) { SeekDelayTimerFired(S); });
}

TFrame_VideoControls::~TFrame_VideoControls() {
  // The timer goes first so that it cannot fire into a frame being taken apart. Dropping the
  // window then removes the handlers that captured this; left in place, the controller would go on
  // calling a destroyed frame.
  FSeekDelayTimer.reset();
  SetPresentationWin(nullptr);
}

// Answers null both without a window and when the window has no controller, so callers need a
// single test. The menu and popup handlers call it again when they run and do not keep the
// pointer, as the window may be gone by then.
TkvShowController* TFrame_VideoControls::Controller() const {
  return FPresentationWin ? FPresentationWin->ShowController() : nullptr;
}

void TFrame_VideoControls::Notification(TComponent* AComponent, TOperation Operation) {
  TFrame::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // The window's controllers went before it: there is nothing left to unhook.
  if (AComponent == FPresentationWin) FPresentationWin = nullptr;
  // SetFocus uses this pointer without further checks on its lifetime, so it must be cleared when
  // the control goes.
  if (AComponent == FFocusedControl) FFocusedControl = nullptr;
}

void TFrame_VideoControls::SetPresentationWin(TkvPresentationWin* Value) {
  // The old window is unhooked before the member changes, because its controller is reached
  // through it. Passing the same window again unhooks and hooks it anew; passing null only
  // unhooks.
  if (FPresentationWin) {
    FPresentationWin->TComponent::RemoveFreeNotification(this);
    if (TkvShowController* SC = FPresentationWin->ShowController()) {
      ClearTransportBarEvent(SC->OnPlayBackStateChange, this);
      ClearTransportBarEvent(SC->OnProgressChange, this);
      ClearTransportBarEvent(SC->OnPlayBackTypeChange, this);
      ClearTransportBarEvent(SC->OnAfterStateChange, this);
    }
  }
  FPresentationWin = Value;
  if (!FPresentationWin) return;
  FPresentationWin->TComponent::FreeNotification(this);
  // Each event holds one handler, so hooking replaces whatever was there. The this stored as Owner
  // is what lets ClearTransportBarEvent recognise the frame's own handlers later. Nothing is
  // refreshed here: the bar shows the new controller's state at the next event or FrameResize.
  if (TkvShowController* SC = FPresentationWin->ShowController()) {
    SC->OnPlayBackStateChange = TkvTransportBarEvent{this, [this](TObject*) { RefreshState(); }};
    SC->OnProgressChange = TkvTransportBarEvent{this, [this](TObject*) { RefreshProgress(); }};
    SC->OnPlayBackTypeChange = TkvTransportBarEvent{this, [this](TObject*) { PlayBackTypeChange(); }};
    SC->OnAfterStateChange = TkvTransportBarEvent{this, [this](TObject*) { RefreshMessage(); }};
  }
}

void TFrame_VideoControls::SetFoldBack(bool Value) {
  // Fold back matters only while the hot set holds pbaBlackOrLogo: it then keeps the position
  // slider usable. RefreshState works that out again.
  if (Value == FFoldBack) return;
  FFoldBack = Value;
  RefreshState();
}

bool TFrame_VideoControls::PositionEnabled() const { return Layout_Position->Enabled(); }
void TFrame_VideoControls::SetPositionEnabled(bool Value) { Layout_Position->SetEnabled(Value); }
// Showing and hiding goes by opacity, not by Visible. FrameResize sets Visible from the attributes
// and would overwrite the choice, and the row keeps its height this way, so the buttons below do
// not move.
bool TFrame_VideoControls::PositionVisible() const { return Layout_Position->Opacity() > 0; }
void TFrame_VideoControls::SetPositionVisible(bool Value) { Layout_Position->SetOpacity(Value ? 1 : 0); }

TkvPlayBackAttributes TFrame_VideoControls::LayoutAttributes() const {
  if (TkvShowController* SC = Controller())
    if (TkvPresentation* P = SC->CurrentPresentation(); P && !P->PlayBackAttributes().Empty())
      return P->PlayBackAttributes();
  return FInitialPlayBackAttributes;
}

float TFrame_VideoControls::MinWidth() const {
  // Sizing while the constructor builds the controls.
  if (!Layout_Right) return 0;
  // With the sizes from the constructor this is 4 + 4 + 40 + 68 = 116. Both controls count even
  // while hidden, so the minimum does not change from one presentation to the next.
  return Layout_Main->Padding()->Left() + Layout_Main->Padding()->Right() + OuterWidth(Button_PlayPause) +
         OuterWidth(Layout_Right);
}

float TFrame_VideoControls::MinHeight() {
  // For pbaProgress with pbaPlayPause this gives 24 + 40 = 64, and 86 with the message row. The
  // message counts by its visibility, so that has to be set before the height is asked for, as
  // RefreshMessage does. An empty set answers 0 even if a message is showing.
  const TkvPlayBackAttributes A = LayoutAttributes();
  if (A.Empty()) return 0;
  float H = 0;
  if (A.Contains(pbaProgress)) H += OuterHeight(Layout_Position);
  if (Layout_Message->Visible()) H += OuterHeight(Layout_Message);
  if (HasAny(A, {pbaSeeking, pbaNextPrev, pbaPlayPause, pbaChapters, pbaMenu, pbaRepeating, pbaAudio}))
    H += OuterHeight(Layout_Buttons);
  return H;
}

// The height of the position and button rows together, 64 with the constructor's sizes, whatever
// the attributes and visibility are.
float TFrame_VideoControls::SnapHeight() const { return OuterHeight(Layout_Position) + OuterHeight(Layout_Buttons); }

// A narrower width is raised to MinWidth; the height passes unchanged, since FrameResize decides
// it.
void TFrame_VideoControls::SetBounds(float X, float Y, float AWidth, float AHeight) {
  TFrame::SetBounds(X, Y, std::max(AWidth, MinWidth()), AHeight);
}

// Does not focus the frame itself. Without an FFocusedControl, or when that cannot take the focus,
// the focus stays where it is.
void TFrame_VideoControls::SetFocus() {
  if (FFocusedControl && FFocusedControl->CanFocus()) FFocusedControl->SetFocus();
}

void TFrame_VideoControls::MouseBringToFront(TObject* Sender) {
  // The paired buttons lie edge to edge; raising the one under the mouse draws its edge over its
  // neighbour's.
  if (auto* B = dynamic_cast<TkvSpeedButton*>(Sender)) B->BringToFront();
}

// ---------------------------------------------------------------------------
// Refreshes
// ---------------------------------------------------------------------------

void TFrame_VideoControls::RefreshState() {
  TkvShowController* SC = Controller();
  if (!SC) return;
  // The render thread changes the state, length and position under the controller's lock.
  TkvShowControllerLock Lock(SC);
  // RefreshProgress compares these two and FDisableProgress with the controller's present values
  // to find out whether a full refresh is due, so they must be stored on each pass through here.
  FLastState = SC->PlayState();
  FLastDuration = SC->Duration();
  const TkvPlayBackAttributes Hot = SC->HotPlayBackAttributes();
  // The slider is locked without pbaProgressEnabled, and also under pbaBlackOrLogo unless
  // FFoldBack is set. RefreshProgress repeats this expression; see there before changing it.
  FDisableProgress = !Hot.Contains(pbaProgressEnabled) || (Hot.Contains(pbaBlackOrLogo) && !FFoldBack);
  if (FLastState != pbsStopped) {
    // A length of 0 leaves nothing to scale a position against, so the slider goes to 0 and is
    // disabled even while playing.
    if (SC->Duration() == 0) Progress->SetValueNoChange(0);
    Progress->SetEnabled(!FDisableProgress && SC->Duration() != 0);
  } else {
    // A stop ends the preview as well, so this refresh can change the controller and does not just
    // read it.
    if (SC->DisplayMode() == dmPreview) SC->SetPreviewMode(false);
    Progress->SetValueNoChange(0);
    Progress->SetEnabled(false);
  }
  bool HasDecoder = false;
  // The menu button needs a DVD resource whose player exists and has a decoder object; each link
  // in that chain may be null.
  if (auto* D = dynamic_cast<TkvVideoResourceData*>(SC->GetResourceDataFromType(rtDVD)))
    HasDecoder = D->VideoPlayer() && D->VideoPlayer()->DecoderObj();
  Button_Menu->SetEnabled(HasDecoder);
  // Seeking follows the slider: these lines must come after Progress has been enabled or disabled
  // above.
  Button_Rewind->SetEnabled(Progress->Enabled());
  Button_Forward->SetEnabled(Progress->Enabled());
  Button_Mute->PictureHelper()->SetImageName(SC->Mute() ? u"volume0" : u"volume100");
  Button_Mute2->PictureHelper()->SetImageName(Button_Mute->PictureHelper()->ImageName());
  Button_Repeating->PictureHelper()->SetImageName(SC->Repeating() ? u"repeat_on" : u"repeat_off");
  const bool Playing = FLastState == pbsPlaying;
  Button_PlayPause->PictureHelper()->SetImageName(Playing ? u"pause" : u"play");
  // Goes with the picture set on the line before: 5 for pause, 7 for play.
  Button_PlayPause->PictureHelper()->Borders()->SetLeft(Playing ? 5 : 7);
  VolumeBar->SetValueNoChange(float(SC->Volume()));
  if (TkvPresentation* P = SC->CurrentPresentation()) {
    Label_SlideInfo->SetText(SlideText(P->CurrentSlideNum(), P->SlideCount()));
    // Outside PowerPoint the ends are closed: of 5 slides, the first disables Button_Prev and the
    // fifth Button_Next, and a single slide disables both. For PowerPoint both buttons stay
    // enabled on every slide.
    const bool PowerPoint = P->PresentationType() == ptPowerPoint;
    Button_Prev->SetEnabled(PowerPoint || P->CurrentSlideNum() != 1);
    Button_Next->SetEnabled(PowerPoint || P->CurrentSlideNum() != P->SlideCount());
  } else {
    Label_SlideInfo->SetText(u"");
    Button_Prev->SetEnabled(false);
    Button_Next->SetEnabled(false);
  }
  // Must come last. With the compared fields stored and the lock still held, RefreshProgress finds
  // no difference and does not call back here. It takes the controller's lock again, so that lock
  // has to allow the same thread in twice.
  RefreshProgress();
}

void TFrame_VideoControls::RefreshProgress() {
  // A progress event can still arrive while the frame is being destroyed, when its controls may no
  // longer be usable.
  if (ComponentState().Contains(csDestroying)) return;
  TkvShowController* SC = Controller();
  if (!SC) return;
  TkvShowControllerLock Lock(SC);
  // During a drag the slider belongs to the user: neither its value nor the state is refreshed,
  // and only the time text follows. Changes made meanwhile are picked up by the first refresh
  // after the release.
  if (!FInProgress) {
    const int64_t D = SC->Duration();
    // A position at a quarter of the length puts the slider at a quarter of ProgressMax. The
    // product is formed as a double, so long media cannot overflow it; an invalid position or a
    // length of 0 gives 0.
    Progress->SetValueNoChange(
        SC->ProgressValid() && D != 0 ? float(std::round(double(SC->Progress()) * ProgressMax / double(D))) : 0.f);
    const TkvPlayBackAttributes Hot = SC->HotPlayBackAttributes();
    // Must stay the same as the expression in RefreshState. If the two differed, each method would
    // see a change and call the other without end.
    const bool Disable = !Hot.Contains(pbaProgressEnabled) || (Hot.Contains(pbaBlackOrLogo) && !FFoldBack);
    if (Disable != FDisableProgress || SC->PlayState() != FLastState || D != FLastDuration) {
      RefreshState();
      // RefreshState has already run this method again to its end, time text included.
      return;
    }
  }
  UpdateTimeText();
}

void TFrame_VideoControls::UpdateTimeText() {
  TkvShowController* SC = Controller();
  // The time shows only along with the left button group. Otherwise the label is emptied, and
  // OnUpdateTimePanel is still raised so that a listener can follow.
  if (!Layout_Left->Visible() || !SC) {
    Label_Time->SetText(u"");
    if (OnUpdateTimePanel) OnUpdateTimePanel(this);
    return;
  }
  int64_t D = 0, Elapsed = 0;
  {
    // Also called outside the refreshes (a resize, a drag, a click): the render thread writes
    // the length and the position under the controller's lock.
    TkvShowControllerLock Lock(SC);
    D = SC->Duration();
    // Positions count 10,000,000 to the second, and parts of a second are cut off. A position past
    // the end is held to the length, so the time remaining cannot turn negative.
    Elapsed = std::min(SC->Progress(), D) / 10000000;
  }
  const int64_t Total = D / 10000000;
  const String TotalText = TransportTimeText(Total);
  // Set before OnUpdateTimePanel is raised, so a handler already finds the new value. A length of
  // 900,000,000 at position 255,000,000 makes 90 and 25 seconds, hence "1:05" here.
  FTimeRemaining = TransportTimeText(Total - Elapsed);
  // The tag of Layout_Time picks the form. With 25 of 90 seconds played, tag 0 shows "0:25 / 1:30"
  // and tag 1 shows "0:25 / -1:05".
  Label_Time->SetText(Layout_Time->Tag() == 0 ? TransportTimeText(Elapsed) + u" / " + TotalText
                                              : TransportTimeText(Elapsed) + u" / -" + FTimeRemaining);
  // Measured from the total in both places, with a minus sign and spare blanks, and not from the
  // text shown. The width thus depends on the length and not on the position, and the slider
  // beside it does not shift as time runs.
  Layout_Time->SetWidth(MeasureText(Label_Time, TotalText + u"   / -" + TotalText));
  if (OnUpdateTimePanel) OnUpdateTimePanel(this);
}

void TFrame_VideoControls::RefreshMessage() {
  TkvShowController* SC = Controller();
  if (!SC) return;
  TkvPresentation* P = SC->CurrentPresentation();
  // Only a feed sets the text; for other presentations the label keeps what it had.
  if (P && P->PresentationType() == ptFeed)
    if (auto* Feed = dynamic_cast<TkvFeedResourceData*>(SC->GetResourceDataFromType(rtFeed))) {
      String Text;
      // Within one device "in use" comes before "not connected", and the latter is reported only
      // when a device ID is set.
      if (Feed->VideoDeviceInUse())
        Text = LoadResString(SVideoDeviceInUse);
      else if (!Feed->VideoDeviceID().empty() && !Feed->VideoDeviceFound())
        Text = LoadResString(SVideoDeviceNotConnected);
      // Audio is looked at second and writes to the same text, so when both devices have trouble
      // the audio message is the one shown.
      if (Feed->AudioDeviceInUse())
        Text = LoadResString(SAudioDeviceInUse);
      else if (!Feed->AudioDeviceID().empty() && !Feed->AudioDeviceFound())
        Text = LoadResString(SAudioDeviceNotConnected);
      Label_Message->SetText(Text);
    }
  // Has to precede the layout call below, since MinHeight counts the message row by its
  // visibility. An empty text takes the row away.
  Layout_Message->SetVisible(!Label_Message->Text().empty());
  PlayBackTypeChange();
}

void TFrame_VideoControls::PlayBackTypeChange() {
  // With a handler set the frame does not lay itself out here; getting FrameResize to run is then
  // up to the handler.
  if (OnTypeChange)
    OnTypeChange(this);
  else
    FrameResize();
}

// ---------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------

void TFrame_VideoControls::PlaceButtons() {
  // Works from the visibilities as they stand, so it has to run again after each change to them;
  // FrameResize does so after every step. X values inside a group are relative to that group.
  Layout_Position->Position()->SetY(0);
  PlaceRow({Button_PlayPause, Button_Rewind, Button_Forward, Button_Menu});
  Button_Prev->Position()->SetX(0);
  Button_Next->Position()->SetX(Button_Prev->Width());
  Button_Mute->Position()->SetX(0);
  VolumeBar->Position()->SetX(Button_Mute->Width());
  // The groups on the right take their widths from the right edge; Layout_Left (or the slide
  // information) gets what is left.
  const float W = Layout_Buttons->Width();
  // With a row of 472, the right group (68), the full volume (112) and the repeat button (28 and
  // margins of 2 + 2) leave 472 - 212 = 260 for the left group.
  float Right = W;
  for (TControl* C : {static_cast<TControl*>(Layout_Right), static_cast<TControl*>(Layout_Volume),
                      static_cast<TControl*>(Layout_VolumeShort), static_cast<TControl*>(Button_Repeating)})
    if (C->Visible()) Right -= OuterWidth(C);
  // If the groups need more than the row has, the left part shrinks to 0 and the groups run past
  // the right edge.
  Right = std::max(0.f, Right);
  Layout_Buttons->BeginUpdate();
  // Both get the same place because FrameResize shows the slide information only while Layout_Left
  // is hidden.
  for (TLayout* L : {Layout_Left, Layout_SlideInfo}) {
    L->Position()->SetX(0);
    L->SetWidth(Right);
  }
  // This list's order is the order on screen, left to right. In the example above the repeat
  // button lands at 262, the volume at 292 and the right group at 404, ending at 472. The list
  // must name the same controls as the one that took off the widths, or the row no longer ends at
  // its right edge.
  float X = Right;
  for (TControl* C : {static_cast<TControl*>(Button_Repeating), static_cast<TControl*>(Layout_Volume),
                      static_cast<TControl*>(Layout_VolumeShort), static_cast<TControl*>(Layout_Right)})
    if (C->Visible()) {
      C->Position()->SetX(X + C->Margins()->Left());
      X += OuterWidth(C);
    }
  Layout_Buttons->EndUpdate();
}

bool TFrame_VideoControls::LeftOverflows() const {
  // Reads positions, so it is meaningful only after PlaceButtons. With all four buttons showing,
  // the row ends at 156 and Layout_Left needs 156 + 4 = 160.
  const float Limit = Layout_Left->Width() - Layout_Left->Padding()->Right();
  for (TControl* C : {static_cast<TControl*>(Button_PlayPause), static_cast<TControl*>(Button_Rewind),
                      static_cast<TControl*>(Button_Forward), static_cast<TControl*>(Button_Menu)})
    if (C->Visible() && C->Position()->X() + C->Width() > Limit) return true;
  return false;
}

float TFrame_VideoControls::SlideInfoTextWidth() const {
  TkvShowController* SC = Controller();
  TkvPresentation* P = SC ? SC->CurrentPresentation() : nullptr;
  if (!P) return 0;
  // Measures the count in both places, "Slide 12 of 12" for twelve slides, so the room asked for
  // does not change while stepping from slide 9 to 10.
  return MeasureText(Label_SlideInfo, SlideText(P->SlideCount(), P->SlideCount()));
}

void TFrame_VideoControls::FrameResize() {
  // Setting the height or visibility below can raise OnResize, which leads back here; the flag
  // makes such nested calls return at once.
  if (FInLayout) return;
  FInLayout = true;
  const TkvPlayBackAttributes A = LayoutAttributes();
  // With no attributes at all the whole frame is hidden, and its height becomes 0 further down.
  if (A.Empty()) {
    SetVisible(false);
  } else {
    // Visibility is worked out from the attributes on every run, before anything is dropped for
    // lack of room. Controls dropped at a small width therefore come back when the frame grows.
    Button_Menu->SetVisible(A.Contains(pbaMenu));
    Button_Repeating->SetVisible(A.Contains(pbaRepeating));
    // pbaChapters is enough for these two buttons, because a short press on them changes the
    // chapter.
    const bool Seek = HasAny(A, {pbaSeeking, pbaChapters});
    Button_Rewind->SetVisible(Seek);
    Button_Forward->SetVisible(Seek);
    Button_PlayPause->SetVisible(A.Contains(pbaPlayPause));
    Layout_Volume->SetVisible(A.Contains(pbaAudio));
    Layout_VolumeShort->SetVisible(false);
    Button_Prev->SetVisible(A.Contains(pbaNextPrev));
    Button_Next->SetVisible(A.Contains(pbaNextPrev));
    Layout_Position->SetVisible(A.Contains(pbaProgress));
    Layout_Left->SetVisible(HasAny(A, {pbaSeeking, pbaChapters, pbaPlayPause, pbaMenu, pbaRepeating}));
    Layout_Right->SetVisible(A.Contains(pbaNextPrev));
    // The slide information takes the left place only when the set has pbaNextPrev but none of the
    // attributes that show Layout_Left.
    Layout_SlideInfo->SetVisible(Layout_Right->Visible() && !Layout_Left->Visible());
    Layout_Buttons->SetVisible(Layout_Left->Visible() || Layout_Right->Visible() || Layout_Volume->Visible());
    // PlaceButtons reads this width on the next line, so it is set by hand and not left to the
    // alignment.
    Layout_Buttons->SetWidth(Layout_Main->Width() - Layout_Main->Padding()->Left() - Layout_Main->Padding()->Right());
    PlaceButtons();
    // Swapping the slider for the short form gains 112 - 46 = 66.
    const auto ShortVolume = [&] {
      Layout_Volume->SetVisible(false);
      Layout_VolumeShort->SetVisible(true);
    };
    if (Layout_Left->Visible()) {
      // The order decides what is given up first; play and pause goes last. Take a 300 wide row
      // with everything showing, where the buttons end at 156. Layout_Left has 88 at first, 154
      // with the short volume (limit 150, still too little) and 186 once the repeat button is
      // hidden, so the loop stops there with seeking and menu kept.
      const std::function<void()> Steps[] = {
          [&] {
            if (A.Contains(pbaAudio)) ShortVolume();
          },
          [&] { Button_Repeating->SetVisible(false); },
          [&] {
            Button_Forward->SetVisible(false);
            Button_Rewind->SetVisible(false);
          },
          [&] { Button_Menu->SetVisible(false); },
          [&] {
            Layout_Volume->SetVisible(false);
            Layout_VolumeShort->SetVisible(false);
          },
          [&] { Button_PlayPause->SetVisible(false); },
      };
      for (const auto& Step : Steps) {
        if (!LeftOverflows()) break;
        Step();
        PlaceButtons();
      }
    } else if (Layout_SlideInfo->Visible()) {
      // The same idea for sets without a left group: first the short volume, then none.
      // Button_Prev and Button_Next are not given up.
      const float Need =
          SlideInfoTextWidth() + Label_SlideInfo->Margins()->Left() + Label_SlideInfo->Margins()->Right();
      if (Layout_SlideInfo->Width() < Need) {
        if (A.Contains(pbaAudio)) ShortVolume();
        PlaceButtons();
        if (Layout_SlideInfo->Width() < Need) {
          Layout_Volume->SetVisible(false);
          Layout_VolumeShort->SetVisible(false);
          PlaceButtons();
        }
      }
    }
    // Depends on whether Layout_Left shows, so it waits until the visibilities are settled. The
    // next line brings back a frame that an empty set had hidden.
    UpdateTimeText();
    SetVisible(true);
  }
  // The rows that show stack from the top.
  float Y = 0;
  for (TControl* C : {static_cast<TControl*>(Layout_Position), static_cast<TControl*>(Layout_Buttons),
                      static_cast<TControl*>(Layout_Message)})
    if (C->Visible()) {
      C->Position()->SetY(Y);
      Y += OuterHeight(C);
    }
  const float H = Visible() ? MinHeight() : 0;
  Layout_Main->SetHeight(H);
  // Done while FInLayout is still set, so the resize it causes does not start another layout.
  if (Height() != H) SetHeight(H);
  FInLayout = false;
  RefreshState();
  Repaint();
}

// ---------------------------------------------------------------------------
// Buttons
// ---------------------------------------------------------------------------

void TFrame_VideoControls::Button_PlayPauseClick(TObject*) {
  TkvShowController* SC = Controller();
  if (!SC) return;
  // Raised before the state is read, so whatever the handler changes decides whether the click
  // plays or pauses.
  if (OnPlayPauseClick) OnPlayPauseClick(this);
  const bool Preview = SC->DisplayMode() == dmPreview;
  if (SC->PlayState() == pbsPlaying) {
    // In preview the button switches the preview mode on and off and leaves Play and Pause alone.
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

void TFrame_VideoControls::Button_MuteClick(TObject*) {
  // Only the controller is changed; the pictures of both mute buttons follow in RefreshState.
  if (TkvShowController* SC = Controller()) SC->SetMute(!SC->Mute());
}

void TFrame_VideoControls::Button_RepeatingClick(TObject*) {
  if (TkvShowController* SC = Controller()) SC->SetRepeating(!SC->Repeating());
}

void TFrame_VideoControls::SeekMouseDown(bool Forward) {
  TkvShowController* SC = Controller();
  if (!SC || SC->PlayState() == pbsStopped) return;
  SetFocus();
  TkvPresentation* P = SC->CurrentPresentation();
  // With chapters, while playing, a press may mean two things, so the timer is started and nothing
  // else happens yet. A release before it fires changes the chapter; if it fires first, seeking
  // begins and lasts until the release. In other cases seeking starts at once.
  if (P && P->PlayBackAttributes().Contains(pbaChapters) && SC->PlayState() == pbsPlaying) {
    FSeekForward = Forward;
    FSeekDelayTimer->SetEnabled(true);
  } else if (Forward) {
    SC->SeekForward();
  } else {
    SC->SeekRewind();
  }
}

void TFrame_VideoControls::SeekMouseUp(bool Forward) {
  TkvShowController* SC = Controller();
  if (!SC || SC->PlayState() == pbsStopped) return;
  TkvPresentation* P = SC->CurrentPresentation();
  // A timer still running marks a short press. It is stopped before the chapter changes, so no
  // seek can follow. If it has fired, or was never started, a seek is under way and SeekEnd
  // finishes it.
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

void TFrame_VideoControls::SeekDelayTimerFired(TObject*) {
  // Turned off first: this makes the timer fire once, and tells SeekMouseUp that seeking has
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

void TFrame_VideoControls::Button_RewindMouseDown(TObject*) { SeekMouseDown(false); }
void TFrame_VideoControls::Button_RewindMouseUp(TObject*) { SeekMouseUp(false); }
void TFrame_VideoControls::Button_ForwardMouseDown(TObject*) { SeekMouseDown(true); }
void TFrame_VideoControls::Button_ForwardMouseUp(TObject*) { SeekMouseUp(true); }

void TFrame_VideoControls::Button_PrevClick(TObject*) {
  if (TkvShowController* SC = Controller())
    if (TkvPresentation* P = SC->CurrentPresentation(); P && P->PlayBackAttributes().Contains(pbaNextPrev))
      P->PrevBuild();
}

void TFrame_VideoControls::Button_NextClick(TObject*) {
  if (TkvShowController* SC = Controller())
    if (TkvPresentation* P = SC->CurrentPresentation(); P && P->PlayBackAttributes().Contains(pbaNextPrev))
      P->NextBuild();
}

// ---------------------------------------------------------------------------
// Position and volume
// ---------------------------------------------------------------------------

void TFrame_VideoControls::ProgressMouseDown(TObject*) {
  SetFocus();
  // A second press during a drag is ignored, so ProgressStart is not sent twice before one
  // ProgressEnd.
  if (FInProgress) return;
  TkvShowController* SC = Controller();
  if (!SC) return;
  // Set before ProgressStart, so a progress event raised by that call already leaves the slider
  // alone.
  FInProgress = true;
  // No position is negative, so the first move of a drag always differs from this and gets
  // through, even at 0.
  FLastProgressPos = -1;
  SC->ProgressStart();
}

void TFrame_VideoControls::ProgressChange(TObject*) {
  TkvShowController* SC = Controller();
  if (!SC || !FInProgress) return;
  int64_t D = 0;
  {
    // Held just for reading the length and released before SetProgress is called.
    TkvShowControllerLock Lock(SC);
    D = SC->Duration();
  }
  // The reverse of the scaling in RefreshProgress: with a length of 900,000,000, the middle of the
  // slider gives 450,000,000, which is 45 seconds.
  const int64_t Pos = int64_t(std::trunc(double(D) * double(Progress->Value()) / ProgressMax));
  // Repeated reports of the same position are dropped, sparing the controller a needless seek.
  if (Pos == FLastProgressPos) return;
  FLastProgressPos = Pos;
  SC->SetProgress(Pos);
  UpdateTimeText();
}

void TFrame_VideoControls::ProgressMouseUp(TObject*) {
  if (!FInProgress) return;
  // Cleared even when the controller has gone, and before ProgressEnd, so a refresh raised by that
  // call can move the slider again.
  FInProgress = false;
  if (TkvShowController* SC = Controller()) SC->ProgressEnd();
}

void TFrame_VideoControls::VolumeBarChange(TObject*) {
  TkvShowController* SC = Controller();
  // While stopped the slider has no effect on the controller; the next RefreshState sets it back
  // to the controller's volume. Otherwise the value is rounded to the nearest whole number, 62.5
  // to 63.
  if (!SC || SC->PlayState() == pbsStopped) return;
  SC->SetVolume(int32_t(std::lround(VolumeBar->Value())));
}

void TFrame_VideoControls::Button_VolumeDropDown(TObject*) {
  TkvShowController* SC = Controller();
  if (!SC) return;
  RegisterLMframeVolumePopupClasses();
  TComponent* PopupOwner = ParentControl() ? static_cast<TComponent*>(ParentControl()) : Owner();
  std::unique_ptr<TFrame_VolumePopup> Popup(TFrame::Create<TFrame_VolumePopup>(nullptr));
  TFrame_BasePopup::AdoptFrame(Popup.get(), PopupOwner);
  // The controller is looked up at each change, since the window may go while the popup is open.
  Popup->SetOnVolumeChange([this](TObject*, int32_t Volume) {
    if (TkvShowController* C = Controller()) C->SetVolume(Volume);
  });
  Popup->SetVolume(SC->Volume());
  Popup->Popup(Button_Volume, TPlacement::Bottom, false);
  // The popup is destroyed before SetFocus, so FFocusedControl is the last to be given the focus.
  Popup.reset();
  SetFocus();
}

void TFrame_VideoControls::Layout_TimeClick(TObject*) {
  // Switches between total time (0) and time remaining (1); UpdateTimeText reads the tag.
  Layout_Time->SetTag(Layout_Time->Tag() == 0 ? 1 : 0);
  UpdateTimeText();
}

// ---------------------------------------------------------------------------
// DVD menu
// ---------------------------------------------------------------------------

void TFrame_VideoControls::PopupMenu_MenuPopup(TObject*) {
  TkvShowController* SC = Controller();
  auto* D = SC ? dynamic_cast<TkvVideoResourceData*>(SC->GetResourceDataFromType(rtDVD)) : nullptr;
  TkvFFmpegPlayer* Player = D && D->VideoPlayer() ? D->VideoPlayer()->PlayerObj() : nullptr;
  // Without a player the old items are removed, so entries for an earlier disc do not show.
  if (!Player) {
    while (PopupMenu_Menu->ItemsCount() > 0) delete PopupMenu_Menu->Items(0);
    return;
  }
  // Passes a way to find the player instead of the pointer. BuildDVDMenu keeps a copy in the click
  // handlers, which run long after this call has returned.
  BuildDVDMenu([this]() -> TkvFFmpegPlayer* {
    TkvShowController* C = Controller();
    auto* V = C ? dynamic_cast<TkvVideoResourceData*>(C->GetResourceDataFromType(rtDVD)) : nullptr;
    return V && V->VideoPlayer() ? V->VideoPlayer()->PlayerObj() : nullptr;
  });
}

void TFrame_VideoControls::BuildDVDMenu(const std::function<TkvFFmpegPlayer*()>& PlayerOf) {
  TkvFFmpegPlayer* Player = PlayerOf();
  while (PopupMenu_Menu->ItemsCount() > 0) delete PopupMenu_Menu->Items(0);
  IkvDVDPlayer* DVD = Player ? Player->DVDPlayer() : nullptr;
  IkvDVDControl* Control = Player ? Player->DVDControl() : nullptr;
  IkvDVDInfo* Info = Player ? Player->DVDInfo() : nullptr;
  // The old items are already gone at this point, so a missing interface leaves an empty menu.
  if (!DVD || !Control || !Info) return;

  // What an item's tag means depends on its action: a menu ID, an audio index, a subtitle channel
  // or a chapter number.
  enum TAction { aNone, aShowMenu, aAudio, aSubtitle, aChapter, aReset };
  // Each action runs under the player's lock, and only while the disc stands where the menu
  // was built (but for the reset). The player may have gone since the menu opened: it is
  // looked up again at the click.
  auto Run = [PlayerOf](TAction Action, int32_t Tag) {
    TkvFFmpegPlayer* P = PlayerOf();
    IkvDVDPlayer* V = P ? P->DVDPlayer() : nullptr;
    if (!V) return;
    V->Lock();
    try {
      if (Action == aReset) {
        V->ResetPlayer();
      } else if (V->PopupMenuPos_Valid()) {
        switch (Action) {
          case aShowMenu: V->DVDShowMenu(TkvDVD_VM_MenuID(Tag)); break;
          case aAudio: V->SetDVDAudioByPhysIndex(Tag); break;
          case aSubtitle:
            // -20 and -21 are not channels but the two states of the "Forced Only" item: it
            // carries -20 while the option is on, so that a click turns it off, and -21 while it
            // is off.
            if (Tag == -20)
              V->SetDVDSubpictureForcedOnly(false);
            else if (Tag == -21)
              V->SetDVDSubpictureForcedOnly(true);
            else
              V->SetDVDSubpictureByChannelIndex(Tag);
            break;
          case aChapter:
            if (Tag > 0) V->DVDSetChapter(Tag);
            break;
          default: break;
        }
      }
    } catch (...) {
      // The lock has no guard object, so each way out of the block must unlock; the exception then
      // goes on to the caller.
      V->Unlock();
      throw;
    }
    V->Unlock();
  };
  // Items belong to the frame and hang under Parent; the next opening deletes the top ones, and
  // their submenus go with them. A text of "-" makes a separator line, and aNone leaves an item
  // without a click handler.
  auto Add = [&](TFmxObject* Parent, const String& Text, NativeInt Tag, bool Enabled, TAction Action,
                 bool Checked = false) {
    auto* Item = new TMenuItem(this);
    Item->SetParent(Parent);
    Item->SetText(Text);
    Item->SetTag(Tag);
    Item->SetEnabled(Enabled);
    Item->SetIsChecked(Checked);
    if (Action != aNone) Item->OnClick = [Run, Action, Item](TObject*) { Run(Action, int32_t(Item->Tag())); };
    return Item;
  };

  // Held for the whole build, so that tracks, title, chapters and permissions all describe the
  // same moment.
  DVD->Lock();
  try {
    // Marks the place that PopupMenuPos_Valid is asked about at the click. Without the mark, an
    // item could act on a disc that has moved on.
    DVD->PopupMenuPos_Reset();
    TkvDVD_UOPS UOPS;
    Info->GetCurrentUOPS(UOPS);
    int32_t Title = 0, Chapter = 0, Chapters = 0;
    // Has to come before the chapter count, which needs the title. The zeros above mean that no
    // chapters are listed unless the calls fill them in.
    Info->GetCurrentTitleInfo(Title, Chapter);
    Info->GetTitleChapterCount(Title, Chapters);
    const TkvDVD_VM_AudioTracks Audio = Info->GetCurrentAudioInfo();
    const TkvDVD_VM_SubpicTracksInfo Subs = Info->GetCurrentSubpicInfo();
    // Permissions only grey items out; the item itself is still added.
    const auto Allowed = [&](int32_t Uop) { return !UOPS.IsProhibited(Uop); };
    const bool ChapterSearch = Allowed(25);

    Add(PopupMenu_Menu, u"Title Menu", 2, Allowed(10), aShowMenu);
    Add(PopupMenu_Menu, u"Root Menu", 3, Allowed(11), aShowMenu);
    TMenuItem* SubMenu = Add(PopupMenu_Menu, u"Subtitles", 0, Allowed(12) || Allowed(21), aNone);
    Add(SubMenu, u"Subtitles Menu", 4, Allowed(12), aShowMenu);
    if (!Subs.Tracks.empty()) {
      Add(SubMenu, u"-", 0, true, aNone);
      for (size_t I = 0; I < Subs.Tracks.size(); ++I) {
        const TkvDVD_VM_SubpicTrack& T = Subs.Tracks[I];
        // The number shown is the place in the list, but the tag is the track's channel, which is
        // what the player is given. The tick also needs subtitles to be on, as a track can be
        // active while Subs.None is set.
        Add(SubMenu, Format(u"%d. %s", {int32_t(I + 1), T.Attributes.ToDescString()}), T.Channel, Allowed(21),
            aSubtitle, T.IsActive && !Subs.None);
      }
      // 62 goes through the same call as the channels above and is the choice that shows no
      // subtitles.
      Add(SubMenu, u"None", 62, Allowed(21), aSubtitle, Subs.None);
      Add(SubMenu, u"-", 0, true, aNone);
      Add(SubMenu, u"Forced Only", Subs.ForcedOnly ? -20 : -21, Allowed(21) && !Subs.None, aSubtitle,
          Subs.ForcedOnly && !Subs.None);
    }
    TMenuItem* AudioMenu = Add(PopupMenu_Menu, u"Audio", 0, Allowed(13) || Allowed(20), aNone);
    Add(AudioMenu, u"Audio Menu", 5, Allowed(13), aShowMenu);
    if (!Audio.empty()) {
      Add(AudioMenu, u"-", 0, true, aNone);
      for (size_t I = 0; I < Audio.size(); ++I)
        Add(AudioMenu, Format(u"%d. %s", {int32_t(I + 1), Audio[I].Attributes.ToDescString()}), Audio[I].PhysicialIndex,
            Allowed(20), aAudio, Audio[I].IsActive);
    }
    // This item both opens a submenu and has an action. It stays enabled if either the disc's
    // chapter menu or a direct chapter choice is possible, or the entries below could not be
    // reached.
    TMenuItem* ChapterMenu =
        Add(PopupMenu_Menu, u"Chapter Menu", 7, Allowed(15) || (ChapterSearch && Chapters > 0), aShowMenu);
    Add(ChapterMenu, u"Select Menu", 7, Allowed(15), aShowMenu);
    if (Chapters > 0) {
      Add(ChapterMenu, u"-", 0, true, aNone);
      // Chapters count from 1: in the second of three, the items are "1", "2" and "3" with "2"
      // ticked.
      for (int32_t C = 1; C <= Chapters; ++C) Add(ChapterMenu, IntToStr(C), C, ChapterSearch, aChapter, C == Chapter);
    }
    Add(PopupMenu_Menu, u"-", 0, true, aNone);
    Add(PopupMenu_Menu, u"Resume", 0, Allowed(16), aShowMenu);
    Add(PopupMenu_Menu, u"-", 0, true, aNone);
    // Enabled whatever the disc permits, and Run skips the position test for it, so it still works
    // when the other items no longer do.
    Add(PopupMenu_Menu, u"Reset DVD", 0, true, aReset);
  } catch (...) {
    DVD->Unlock();
    throw;
  }
  DVD->Unlock();
}

// ---------------------------------------------------------------------------

void RegisterLMframeVideoControlsClasses() {
  // Later calls return at once. The flag is set before the registrations, so a call made from
  // within one of them would return as well.
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterKVButtonClasses();
  RegisterClass<TFrame_VideoControls>(u"TFrame_VideoControls");
  RegisterClass<TFrame_VideoControlsMini>(u"TFrame_VideoControlsMini");
  RegisterLMframeVolumePopupClasses();
}
