// TFrame_VideoControls: the full transport bar of a presentation window. It keeps no playback
// state of its own: everything is read from the bound window's show controller and written
// back to it, and the controller calls the bar back through its playback events (the one bar
// bound last hears them). The bar shows play/pause, rewind and forward (press and hold: on a
// title with chapters a release within 800 ms skips one chapter, holding seeks), the DVD menu,
// repeat, mute with an inline volume slider or a drop-down volume popup, previous and next
// build, the position slider with the elapsed and total (or remaining) time, the slide
// position text and the device warnings of a live feed. When the bar is narrower than its
// buttons it drops them in a fixed order (see FrameResize).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "FMX.Forms.h"
#include "FMX.Layouts.h"
#include "FMX.Menus.h"
#include "FMX.Types.h"
#include "LM.PresentationsTypes.h"

class TkvPresentationWin;
class TkvShowController;
class TkvFFmpegPlayer;
class TkvSpeedButton;
class TkvTrackBar;
class TkvLabel;
class TkvGlyph;

// A show-controller event handler that names the bar it reports to: a bar that unbinds clears
// an event only while it still holds one of its own handlers (another bar may have bound the
// same controller since).
struct TkvTransportBarEvent {
  const void* Owner = nullptr;
  std::function<void(TObject*)> Call;
  void operator()(TObject* Sender) const { Call(Sender); }
};
// Clears Event when it holds a handler of Owner's.
void ClearTransportBarEvent(TNotifyEvent& Event, const void* Owner);

// Whole seconds as "m:ss" when the hours are 0, else "h:mm:ss".
String TransportTimeText(int64_t Seconds);

class TFrame_VideoControls : public TFrame {
 public:
  static constexpr uint32_t SeekDelayInterval = 800;
  static constexpr float ProgressMax = 100000;

  explicit TFrame_VideoControls(TComponent* AOwner);
  // Frees the seek-delay timer and unbinds.
  ~TFrame_VideoControls() override;

  // --- Controls -------------------------------------------------------------------------------
  TLayout* Layout_Main = nullptr;
  TLayout* Layout_Position = nullptr;
  TkvTrackBar* Progress = nullptr;
  TLayout* Layout_Time = nullptr;
  TkvLabel* Label_Time = nullptr;
  TLayout* Layout_Buttons = nullptr;
  TLayout* Layout_SlideInfo = nullptr;
  TkvLabel* Label_SlideInfo = nullptr;
  TLayout* Layout_Volume = nullptr;
  TkvSpeedButton* Button_Mute = nullptr;
  TkvTrackBar* VolumeBar = nullptr;
  TLayout* Layout_Right = nullptr;
  TkvSpeedButton* Button_Prev = nullptr;
  TkvSpeedButton* Button_Next = nullptr;
  TkvSpeedButton* Button_Repeating = nullptr;
  TLayout* Layout_VolumeShort = nullptr;
  TkvSpeedButton* Button_Mute2 = nullptr;
  TkvSpeedButton* Button_Volume = nullptr;
  TLayout* Layout_Left = nullptr;
  TkvSpeedButton* Button_PlayPause = nullptr;
  TkvSpeedButton* Button_Rewind = nullptr;
  TkvSpeedButton* Button_Forward = nullptr;
  TkvSpeedButton* Button_Menu = nullptr;
  TLayout* Layout_Message = nullptr;
  TkvGlyph* Glyph_Exclamation = nullptr;
  TkvLabel* Label_Message = nullptr;
  TPopupMenu* PopupMenu_Menu = nullptr;

  // --- Properties -----------------------------------------------------------------------------
  TkvPresentationWin* PresentationWin() const noexcept { return FPresentationWin; }
  // Unbinds from the window bound before (clearing its controller's events while they are
  // this bar's) and binds to Value.
  void SetPresentationWin(TkvPresentationWin* Value);
  bool FoldBack() const noexcept { return FFoldBack; }
  // A new value runs the full refresh.
  void SetFoldBack(bool Value);
  bool PositionEnabled() const;
  void SetPositionEnabled(bool Value);
  bool PositionVisible() const;
  void SetPositionVisible(bool Value);
  TControl* FocusedControl() const noexcept { return FFocusedControl; }
  void SetFocusedControl(TControl* Value) noexcept { FFocusedControl = Value; }
  TkvPlayBackAttributes InitialPlayBackAttributes() const noexcept { return FInitialPlayBackAttributes; }
  void SetInitialPlayBackAttributes(TkvPlayBackAttributes Value) noexcept { FInitialPlayBackAttributes = Value; }
  const String& TimeRemaining() const noexcept { return FTimeRemaining; }
  TNotifyEvent OnTypeChange, OnUpdateTimePanel, OnPlayPauseClick;

  // Left and right padding of Layout_Main, the play button and the prev/next group.
  float MinWidth() const;
  // 0 for an empty layout set; else the rows the set needs (see the banner of the .cpp).
  float MinHeight();
  float SnapHeight() const;
  // Never narrower than MinWidth.
  void SetBounds(float X, float Y, float AWidth, float AHeight) override;

  // The layout (also on playback type change): visibility per layout set, placement, collapse
  // on overflow, then the frame takes MinHeight and the full refresh runs.
  void FrameResize();
  // The full refresh (the controller's OnPlayBackStateChange).
  void RefreshState();
  // The progress refresh (the controller's OnProgressChange).
  void RefreshProgress();
  // The feed's device warning (the controller's OnAfterStateChange).
  void RefreshMessage();
  // The playback type changed: OnTypeChange when assigned, else the layout.
  void PlayBackTypeChange();
  void UpdateTimeText();

  // Focuses FocusedControl when it can take the focus.
  void SetFocus() override;
  void MouseBringToFront(TObject* Sender);
  void ForceCloseMenu() {}

  // --- Handlers -------------------------------------------------------------------------------
  void Button_PlayPauseClick(TObject* Sender);
  void Button_MuteClick(TObject* Sender);
  void Button_RepeatingClick(TObject* Sender);
  void Button_RewindMouseDown(TObject* Sender);
  void Button_RewindMouseUp(TObject* Sender);
  void Button_ForwardMouseDown(TObject* Sender);
  void Button_ForwardMouseUp(TObject* Sender);
  void Button_PrevClick(TObject* Sender);
  void Button_NextClick(TObject* Sender);
  void VolumeBarChange(TObject* Sender);
  void Button_VolumeDropDown(TObject* Sender);
  void ProgressChange(TObject* Sender);
  void ProgressMouseDown(TObject* Sender);
  void ProgressMouseUp(TObject* Sender);
  void Layout_TimeClick(TObject* Sender);
  void PopupMenu_MenuPopup(TObject* Sender);
  // The DVD menu of the player PlayerOf answers (PopupMenu_MenuPopup passes the show
  // controller's DVD player; each click asks again); empty without a DVD interface.
  void BuildDVDMenu(const std::function<TkvFFmpegPlayer*()>& PlayerOf);
  // The seek-delay timer's event: held past 800 ms, seeking starts.
  void SeekDelayTimerFired(TObject* Sender);
  TTimer* SeekDelayTimer() const noexcept { return FSeekDelayTimer.get(); }
  bool InProgress() const noexcept { return FInProgress; }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TkvShowController* Controller() const;
  TkvPlayBackAttributes LayoutAttributes() const;
  void SeekMouseDown(bool Forward);
  void SeekMouseUp(bool Forward);
  // Places the groups of Layout_Buttons left to right and the buttons inside Layout_Left.
  void PlaceButtons();
  bool LeftOverflows() const;
  float SlideInfoTextWidth() const;

  TkvPresentationWin* FPresentationWin = nullptr;
  TControl* FFocusedControl = nullptr;
  bool FInProgress = false;
  int64_t FLastProgressPos = -1;
  bool FFoldBack = false;
  TkvPlayBackState FLastState = pbsStopped;
  int64_t FLastDuration = 0;
  TkvPlayBackAttributes FInitialPlayBackAttributes;
  String FTimeRemaining;
  bool FSeekForward = false;
  std::unique_ptr<TTimer> FSeekDelayTimer;
  bool FDisableProgress = false;
  bool FInLayout = false;
};

// Registers the transport bars and the volume popup with the class registry, once.
void RegisterLMframeVideoControlsClasses();
