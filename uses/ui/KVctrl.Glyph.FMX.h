// TkvGlyph: the kit's small picture control ("glyphstyle" in the button styles, icons on
// forms). It shows a fixed Bitmap or, without one, a picture reference (PictureHelper)
// rendered at the device size (its size times the scene scale, the canvas scale without a
// scene); the fixed bitmap wins when both are set.
//
// With AutoHide (on by default) the glyph is visible exactly when it has something to show
// (a bitmap that is not empty or a valid reference): a request to show it without one is
// refused. Changes of the bitmap or the reference run ImagesChanged: the visibility update,
// then OnChanged and a repaint; changes while loading, destroying or between BeginUpdate
// and EndUpdate are collected and replayed once at the end of the update.
//
// Resizing re-applies the current state of its style animations (a picture animation
// renders the state's picture at the new size).
//
// User-interface thread only.
#pragma once

#include <memory>

#include "FMX.Controls.h"
#include "FMX.Graphics.h"
#include "KV.PictureHelper.h"

class TkvGlyph : public TControl {
 public:
  explicit TkvGlyph(TComponent* AOwner);
  ~TkvGlyph() override;

  TBitmap* Bitmap() const noexcept { return FBitmap.get(); }
  void SetBitmap(TBitmap* Value) { FBitmap->Assign(Value); }
  TkvPictureHelperBS* PictureHelper() const noexcept { return FPictureHelper.get(); }
  void SetPictureHelper(TkvPictureHelperBS* Value) { FPictureHelper->Assign(Value); }
  bool AutoHide() const noexcept { return FAutoHide; }
  void SetAutoHide(bool Value);
  bool Stretch() const noexcept { return FStretch; }
  void SetStretch(bool Value);
  bool BitmapExists() const noexcept { return FBitmapExists; }

  void ImagesChanged();
  void ClearCache();
  TSizeF GetDefaultSize() const override { return TSizeF(16, 16); }
  bool VisibleStored() const override;

  TNotifyEvent OnChanged;

 protected:
  virtual void DoChanged();
  void Loaded() override;
  void DoSetVisible(bool Value) override;
  void Paint() override;
  void DoEndUpdate() override;
  void Resize() override;

 private:
  void UpdateVisibility();
  float PaintScale() const;

  std::unique_ptr<TBitmap> FBitmap;
  std::unique_ptr<TkvPictureHelperBS> FPictureHelper;
  bool FIsChanging = false;
  bool FIsChanged = false;
  bool FAutoHide = true;
  bool FBitmapExists = false;
  bool FStretch = false;
  // A visibility change of our own, which the AutoHide rule lets through.
  bool FSettingVisible = false;
};

// Registers TkvGlyph with its published properties, once.
void RegisterKVGlyphClasses();
