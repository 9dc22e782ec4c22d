// A preview of an output inside another window: it mirrors a live output frame through a
// paint-buffer preview window (ContextOutput) that the mirrored renderer feeds (the window
// system's thumbnails are not available here, so DWMOutput stays hidden), laid out with the
// output's aspect in the preview area less a border at its right and bottom, framed by a line.
// Mouse input on the preview goes on to a presentation window in its output's coordinates.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "FMX.Forms.h"
#include "FMX.Layouts.h"
#include "FMX.Objects.h"
#include "KV.DwmThumbnailHelper.Linux.h"
#include "KVctrl.Layouts.FMX.h"
#include "KVctrl.PreviewWin.FMX.h"

class TkvPresentationWin;
class TFrame_LiveOutput;

class TFrame_PreviewOuput : public TFrame {
 public:
  explicit TFrame_PreviewOuput(TComponent* AOwner);
  ~TFrame_PreviewOuput() override;

  TkvStyledLayout* Panel_PreviewOutput = nullptr;
  TRectangle* Panel_Output = nullptr;
  TkvPreviewWin* ContextOutput = nullptr;
  TLayout* DWMOutput = nullptr;

  const TRect& OutputSize() const noexcept { return FOutputSize; }
  void SetOutputSize(const TRect& Value);
  bool PreviewVisible() const noexcept { return FPreviewVisible; }
  void SetPreviewVisible(bool Value);
  int32_t Border() const noexcept { return FBorder; }
  void SetBorder(int32_t Value);
  int32_t OutputBorder() const noexcept { return FOutputBorder; }
  TFrame_LiveOutput* FrameLiveOutput() const noexcept { return FFrameLiveOutput; }
  void SetFrameLiveOutput(TFrame_LiveOutput* Value) { DoSetFrameLiveOutput(Value); }
  TkvPresentationWin* PresentationWinControls() const noexcept { return FPresentationWinControls; }
  void SetPresentationWinControls(TkvPresentationWin* Value) { DoSetPresentationWinControls(Value); }
  bool FoldBackMode() const noexcept { return FFoldBackMode; }
  void SetFoldBackMode(bool Value);
  TControl* FocusedControl() const noexcept { return FFocusedControl; }
  virtual void SetFocusedControl(TControl* Value) { FFocusedControl = Value; }
  bool Ready() const noexcept { return FReady; }
  void SetReady(bool Value);
  // The paint buffer is registered with the mirrored renderer.
  bool PreviewSet() const noexcept { return FPreviewSet; }
  int32_t LockPreviewCount() const noexcept { return FLockPreviewCount; }

  // Counted; the last UnLockPreview brings the mirror up to date. While locked, visibility
  // changes and updates wait.
  void LockPreview();
  void UnLockPreview();
  // Decides the mirror again (both flags change nothing here).
  void UpdateThumbnailPreviewProps(bool ForceUpdate = false, bool CheckVisible = false);
  // Places the preview at Rect and its picture inside it, inset by DWMMargins.
  void SetFloatingPosition(const TRect& Rect, const TRect& DWMMargins);
  // Lays the preview out (see the header).
  virtual void Refresh();
  void SetBounds(float X, float Y, float AWidth, float AHeight) override;

 protected:
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  virtual void DoSetReady(bool Value);
  virtual void DoSetFrameLiveOutput(TFrame_LiveOutput* Value);
  virtual void DoSetPresentationWinControls(TkvPresentationWin* Value);

 private:
  void UpdatePaintBufferPreview();
  void RemovePaintBufferPreview();
  void ReleaseThumbnails();
  TkvPresentationWin* MirroredWin() const;
  void ForwardMouse(int32_t Kind, TMouseButton Button, TShiftState Shift, float X, float Y);

  TRect FOutputSize{0, 0, 640, 480};
  bool FPreviewVisible = false;
  int32_t FBorder = 30;
  int32_t FOutputBorder = 1;
  TFrame_LiveOutput* FFrameLiveOutput = nullptr;
  TkvPresentationWin* FPresentationWinControls = nullptr;
  HTHUMBNAIL FThumbnailPreview = 0;
  HTHUMBNAIL FThumbnailLayeredPreview = 0;
  bool FFoldBackMode = false;
  TControl* FFocusedControl = nullptr;
  bool FReady = false;
  int32_t FLockPreviewCount = 0;
  bool FPreviewSet = false;
  // The renderer the paint buffer is registered with, and the buffer.
  Ref<IkvPaintBuffer> FSetBuffer;
  class TkvPresentationsRenderer* FSetRenderer = nullptr;
};
