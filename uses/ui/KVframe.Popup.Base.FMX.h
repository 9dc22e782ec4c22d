// TFrame_BasePopup: the base of the popup frames (selectors, pickers, option panels) that
// open modally at a target control or a rectangle and return a result. Its stream (344 x
// 270) holds Popup_Main (a TkvPopup) with a callout-shaped background (Layout_Background,
// "kv.window.popup.style"), the content area Layout_Main where derived frames put their
// controls, a sizing bar at the bottom (SizerBar, "kv.sizebar.style") and a border panel
// above them (Layout_Border, "kv.border.popup.style"), and a drop shadow (ShadowEffect:
// distance 3, direction 45, softness 0.3, opacity 0.6, black). The callouts are flat (no
// arrow); the popup's border is twice the shadow's distance, room for the shadow.
//
// Results: a frame's controls end the popup by writing PopupResult (1 OK, 2 Cancel, ...,
// the class library's modal results), which closes it at once. The popup at a target
// returns, when nothing wrote a result, 8 for Escape and else the popup's modal result;
// the popup at a rectangle returns what was written, 0 when nothing. Each popup starts
// with no result, so a frame shown again does not return its earlier one. SetInitialState
// and StartLoading run once in the frame's life, at the first painting of its first popup.
//
// The sizing bar (left button) drags the popup window's height; with LimitHeight it stops
// at the owning form's bottom edge. After a popup at a target the frame keeps the height
// the user dragged.
//
// Main thread only.
#pragma once

#include <memory>

#include "FMX.Effects.h"
#include "FMX.Forms.h"
#include "FMX.StdCtrls.h"
#include "KVctrl.Layouts.FMX.h"
#include "KVctrl.Popup.FMX.h"

class TFrame_BasePopup : public TFrame {
 public:
  static constexpr TModalResult mrEscape = 8;

  explicit TFrame_BasePopup(TComponent* AOwner) : TFrame(AOwner) {}

  // Creates a frame of class T owned by Target's owner, pops it up at Target and frees it
  // (also when the popup raises).
  template <typename T>
  static TModalResult FramePopup(TControl* Target, TPlacement Placement, bool AllowSizing) {
    std::unique_ptr<T> Frame(TFrame::Create<T>(nullptr));
    AdoptFrame(Frame.get(), Target ? Target->Owner() : nullptr);
    return Frame->Popup(Target, Placement, AllowSizing);
  }
  // Makes AOwner the owner of AFrame, under a name of its own there when its stream's name
  // is taken (a frame of the same class already on the form).
  static void AdoptFrame(TFrame* AFrame, TComponent* AOwner);

  virtual TModalResult Popup(TControl* Target, TPlacement Placement, bool AllowSizing);
  virtual TModalResult Popup(TControl* Target, TPlacement Placement, const TRectF& PlacementRect, bool AllowSizing);

  TModalResult PopupResult() const { return FPopupResult; }
  void SetPopupResult(TModalResult Value);
  bool LimitHeight() const;
  void SetLimitHeight(bool Value);
  bool LimitHeightOnPopup() const;
  void SetLimitHeightOnPopup(bool Value);

  void SizerBarMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
  void SizerBarMouseMove(TObject* Sender, TShiftState Shift, float X, float Y);
  void SizerBarMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);

  TkvPopup* Popup_Main = nullptr;
  TCalloutPanel* Layout_Background = nullptr;
  TCalloutPanel* Layout_Border = nullptr;
  TkvStyledLayout* Layout_Main = nullptr;
  TkvStyledLayout* SizerBar = nullptr;
  TShadowEffect* ShadowEffect = nullptr;

  TNotifyEvent OnCalcSize;

 protected:
  virtual void SetInitialState() {}
  virtual void StartLoading() {}
  // Opens Popup_Main modally.
  virtual void DoPopup();
  void Loaded() override;
  void Resize() override;

 private:
  void PreparePopup(TControl* Target, TPlacement Placement, bool AllowSizing);

  TModalResult FPopupResult = mrNone;
  bool FSizing = false;
  TPointF FMouseDownPos;
  float FMouseDownHeight = 0;
  TModalResult FModalResult = mrNone;  // of the last modal run of Popup_Main
};

// Registers TFrame_BasePopup with the class registry, its methods and its stream, once.
void RegisterKVframePopupBaseClasses();
