// Test support: a root with a scene for controls, in place of a form. Its canvas is the
// one the test gives (nullptr paints nothing); update rectangles are collected until
// ClearUpdateRects; screen coordinates are the root's moved by ScreenOffset. Needs no test
// framework, so benchmarks use it too.
#pragma once

#include <vector>

#include "FMX.Controls.h"
#include "FMX.Graphics.h"

namespace lmrtest {

class TTestScene : public TFmxObject, public IRoot, public IScene, public IRootControls {
 public:
  TTestScene() : TFmxObject(nullptr), Controls(this) {}
  ~TTestScene() override { DeleteChildren(); }

  TFmxObject* GetObject() override { return this; }
  TCanvas* GetCanvas() override { return Canvas; }
  float GetSceneScale() const override { return 1; }
  void AddUpdateRect(const TRectF& R) override { UpdateRects.push_back(R); }
  int32_t GetUpdateRectsCount() const override { return int32_t(UpdateRects.size()); }
  TRectF GetUpdateRect(int32_t Index) const override { return UpdateRects[size_t(Index)]; }
  TPointF LocalToScreen(const TPointF& P) const override { return {P.X + ScreenOffset.X, P.Y + ScreenOffset.Y}; }
  TPointF ScreenToLocal(const TPointF& P) const override { return {P.X - ScreenOffset.X, P.Y - ScreenOffset.Y}; }
  void ChangeScrollingState(TControl* /*AControl*/, bool /*AActive*/) override {}
  void DisableUpdating() override {}
  void EnableUpdating() override {}

  IControl* GetFocused() const override { return Controls.GetFocused(); }
  void SetFocused(IControl* Value) override { Controls.SetFocused(Value); }
  IControl* GetCaptured() const override { return Controls.GetCaptured(); }
  void SetCaptured(IControl* Value) override { Controls.SetCaptured(Value); }
  IControl* GetHovered() const override { return Controls.GetHovered(); }
  void SetHovered(IControl* Value) override { Controls.SetHovered(Value); }
  void ForgetControl(TControl* AControl) override { Controls.ForgetControl(AControl); }

  void ClearUpdateRects() { UpdateRects.clear(); }
  // Paints the collected rectangles and forgets them.
  void PaintUpdateRects() {
    std::vector<TRectF> R;
    R.swap(UpdateRects);
    Controls.PaintRects(Canvas, R);
  }

  TRootControls Controls;
  TCanvas* Canvas = nullptr;
  std::vector<TRectF> UpdateRects;
  TPointF ScreenOffset;
};

}  // namespace lmrtest
