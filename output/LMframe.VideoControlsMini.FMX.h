// TFrame_VideoControlsMini: the compact transport bar: play/pause, rewind and forward (press
// and hold as on the full bar, the 800 ms chapter delay also while paused), the position
// slider, mute with a drop-down volume popup, and previous/next build beside the slide
// position text. No time text, repeat, inline volume or DVD menu. Its layout follows the
// current presentation's attribute set only. Binding, and unbinding on destruction, work as
// on the full bar (the controller's state, progress and type events).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "FMX.Forms.h"
#include "FMX.Layouts.h"
#include "FMX.Types.h"
#include "LM.PresentationsTypes.h"

class TkvPresentationWin;
class TkvShowController;
class TkvSpeedButton;
class TkvTrackBar;
class TkvLabel;

class TFrame_VideoControlsMini : public TFrame {
 public:
  static constexpr uint32_t SeekDelayInterval = 800;
  static constexpr float ProgressMax = 100000;

  explicit TFrame_VideoControlsMini(TComponent* AOwner);
  // Frees the seek-delay timer and unbinds (the controller's events stay only when another
  // bar holds them by now).
  ~TFrame_VideoControlsMini() override;

  TLayout* Layout_Main = nullptr;
  TLayout* Layout_Controls = nullptr;
  TLayout* Layout_Player = nullptr;
  TkvSpeedButton* Button_PlayPause = nullptr;
  TkvSpeedButton* Button_Rewind = nullptr;
  TkvSpeedButton* Button_Forward = nullptr;
  TkvTrackBar* Progress = nullptr;
  TLayout* Layout_SlideInfo = nullptr;
  TkvLabel* Label_SlideInfo = nullptr;
  TLayout* Layout_Volume = nullptr;
  TkvSpeedButton* Button_Mute = nullptr;
  TkvSpeedButton* Button_Volume = nullptr;
  TLayout* Layout_Navigate = nullptr;
  TkvSpeedButton* Button_Prev = nullptr;
  TkvSpeedButton* Button_Next = nullptr;
  TLayout* Layout_Message = nullptr;

  TkvPresentationWin* PresentationWin() const noexcept { return FPresentationWin; }
  void SetPresentationWin(TkvPresentationWin* Value);
  TControl* FocusedControl() const noexcept { return FFocusedControl; }
  void SetFocusedControl(TControl* Value) noexcept { FFocusedControl = Value; }
  // Focuses FocusedControl when it can take the focus, else the frame.
  void SetFocus() override;

  // The layout (also the controller's OnPlayBackTypeChange); nothing without a current
  // presentation.
  void FrameResize();
  // Steps 1 to 8 of the full bar's refresh on these controls (pbaBlackOrLogo ignored).
  void RefreshState();
  void RefreshProgress();

  void Button_PlayPauseClick(TObject* Sender);
  void Button_MuteClick(TObject* Sender);
  void Button_RewindMouseDown(TObject* Sender);
  void Button_RewindMouseUp(TObject* Sender);
  void Button_ForwardMouseDown(TObject* Sender);
  void Button_ForwardMouseUp(TObject* Sender);
  void Button_PrevClick(TObject* Sender);
  void Button_NextClick(TObject* Sender);
  void Button_VolumeDropDown(TObject* Sender);
  void ProgressChange(TObject* Sender);
  void ProgressMouseDown(TObject* Sender);
  void ProgressMouseUp(TObject* Sender);
  void MouseBringToFront(TObject* Sender);
  void SeekDelayTimerFired(TObject* Sender);
  TTimer* SeekDelayTimer() const noexcept { return FSeekDelayTimer.get(); }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TkvShowController* Controller() const;
  void SeekMouseDown(bool Forward);
  void SeekMouseUp(bool Forward);

  TkvPresentationWin* FPresentationWin = nullptr;
  bool FInProgress = false;
  int64_t FLastProgressPos = -1;
  bool FSeekForward = false;
  std::unique_ptr<TTimer> FSeekDelayTimer;
  bool FDisableProgress = false;
  TControl* FFocusedControl = nullptr;
  TkvPlayBackState FLastState = pbsStopped;
  int64_t FLastDuration = 0;
};
