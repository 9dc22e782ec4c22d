// The frame of an output window: on the base frame's picture area it holds the output's
// presentation window (built by Init, client-aligned) and the view-port panels the renderer
// hands out as native windows (Panel_PowerPoint; Panel_Black behind foreign content). The
// frame passes its output and target sizes on to the presentation window and follows the
// output window's shown and hidden state.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "KVctrl.HandleControl.FMX.h"
#include "LM.PresentationsTypes.h"
#include "LM.ShowControllerBase.h"
#include "LMframe.LiveOutputBase.FMX.h"

class IkvMsgHandle;
class IkvMsgHandleMsg;
struct TOutputMouseEvent;
class TMessageBase;
class TTimer;
class TForm_LayeredWindow;
class TFrame_PreviewOuput;
class TkvPresentationWin;
class TkvShowController;

class TFrame_LiveOutput : public TFrame_LiveOutputBase {
 public:
  explicit TFrame_LiveOutput(TComponent* AOwner);
  ~TFrame_LiveOutput() override;

  // The frame's message that sets the view port on the main thread.
  static constexpr int64_t MsgSetViewPort = 37018;

  TFrame_PreviewOuput* Frame_PreviewOuput = nullptr;
  TkvHandleControl* Panel_Black = nullptr;
  TkvHandleControl* Panel_PowerPoint = nullptr;

  // Builds the presentation window, named "autoname_flo_preswin_" + the display type's name +
  // "_" + a process-wide counter, and brings its native windows to the front.
  void Init(TkvPresentationDisplayType DisplayType, TkvShowController* MasterShowController);
  // The presentation window's DeInit (its renderer and thread end).
  void DeInit();

  TkvPresentationDisplayMode DisplayMode() const noexcept { return FDisplayMode; }
  void SetDisplayMode(TkvPresentationDisplayMode Value) noexcept { FDisplayMode = Value; }
  TkvPresentationDisplayType DisplayType() const noexcept { return FDisplayType; }
  bool WantMessageLayer() const noexcept { return FWantMessageLayer; }
  void SetWantMessageLayer(bool Value) noexcept { FWantMessageLayer = Value; }
  bool WantNurseryLayer() const noexcept { return FWantNurseryLayer; }
  void SetWantNurseryLayer(bool Value) noexcept { FWantNurseryLayer = Value; }
  bool WantOptions() const noexcept { return FWantOptions; }
  void SetWantOptions(bool Value) noexcept { FWantOptions = Value; }
  TkvRenderViewPort ViewPort() const noexcept { return FViewPort; }
  // Shows the control of the view port: the presentation window (rvpDirectX), Panel_PowerPoint
  // (rvpPowerPoint), the black panel for the web page (no browser here) or the output preview
  // (rvpPreview); any other shows the layered window. A change to or from the web page from
  // another thread is posted to the main thread.
  void SetViewPort(TkvRenderViewPort Value);
  TNotifyEvent OnUpdateZOrder;
  TNotifyEvent OnShowHideGDIWin;

  // The mouse cursor over live and fold-back outputs: hidden from Init on, revealed by a shake
  // (400 screen units within 500 ms, unless a modal window elsewhere is open) together with
  // the close icon, hidden again 1000 ms after the last reveal while the mouse stays over the
  // output, or at once when it leaves. Input is read through the program's mouse hook.
  bool IsMouseOver() const noexcept { return FIsMouseOver; }
  // The close icon's flag: the presentation window's final layer's, which draws the icon (the
  // frame's own before Init). A press on the icon is swallowed, and its release switches the
  // live output off through the main window; neither reaches the output.
  bool IsCloseIconShowing() const;
  void SetIsCloseIconShowing(bool Value);
  // Screen point P (logical pixels) is over the close icon the final layer drew last, while the
  // mouse is over the frame.
  bool IsOverCloseIcon(const TPointF& P) const;
  // The cursor state last applied (true: shown).
  bool CursorShown() const noexcept { return FLastWantShow; }
  void HideCursor();
  TkvPresentationWin* PresentationWin() const noexcept { return FPresentationWin; }
  bool IsVisible() const noexcept { return FIsVisible; }
  // Shown: the layered window returns when it is active. Hidden: it is hidden and stays
  // active, so that the next WantShow brings it back.
  void WantShow();
  void WantHide();

  // The layered window over the picture area (made by Init once the form has a window) and
  // whether it belongs on screen (a view port other than the presentation window shows).
  TForm_LayeredWindow* LayeredForm() const noexcept { return FLayeredForm; }
  bool LayeredFormActive() const noexcept { return FLayeredFormActive; }
  // Lays the layered window over the picture area: the output size at the picture area's
  // top-left corner in screen pixels.
  void UpdateLayeredBounds();
  // Active; on screen while the frame is visible.
  bool ShowLayered();
  // Not active; off screen.
  bool HideLayered();

 protected:
  void Loaded() override;
  TRect DoGetTargetSize() const override;
  void DoSetTargetSize(const TRect& Value) override;
  void DoSetOutputSize(const TRect& Value) override;

 private:
  void ShowViewPortControl(TControl* C);
  void MessageReceived(const Ref<IkvMsgHandleMsg>& Msg);
  void MouseHook(TOutputMouseEvent& M);
  void RevealCursorOnWiggle(const TPointF& P);
  bool ModalAllowsCursor() const;
  void ShowCursor();
  void HideCursorTimer(TObject* Sender);
  void SetCursorShown(bool WantShow);
  void UnsubscribeMessages();
  bool CursorModes() const { return FDisplayMode == dmLive || FDisplayMode == dmFoldBack; }

  TkvPresentationDisplayMode FDisplayMode = dmLive;
  TkvPresentationDisplayType FDisplayType = dtMain;
  bool FWantMessageLayer = false;
  bool FWantNurseryLayer = false;
  bool FWantOptions = false;
  TRect FOutputSize{0, 0, 0, 0};
  TkvRenderViewPort FViewPort = rvpDirectX;
  TkvPresentationWin* FPresentationWin = nullptr;
  TForm_LayeredWindow* FLayeredForm = nullptr;
  bool FLayeredFormActive = false;
  bool FIsVisible = true;
  bool FWantShowWeb = false;
  Ref<IkvMsgHandle> FMessageHandle;
  bool FIsMouseOver = false;
  int64_t FWiggleTime = 0;
  TPointF FWigglePoint{};
  TPointF FShowCursorTimePoint{};
  int64_t FShowCursorTime = 0;
  TTimer* FHideCursorTimer = nullptr;
  TPointF FLastMouseMovePoint{};
  bool FLastWantShow = true;
  bool FSubscribedToMessages = false;
  bool FCloseIconShowing = false;
  // The subscriptions: the mouse hook and the form-close message.
  int32_t FMouseHookId = 0;
  int32_t FFormClosedId = 0;
};
