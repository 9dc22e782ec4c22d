/*
 * Holds the paint settings of a shape, derives the fill variants that paths ask for, and keeps one
 * process-wide default style. The parser turns a path's fill text into a mode with
 * FillModeFromString, and GetFillColor(FillMode) turns a mode into a colour, both through the
 * FillModes table. Setters and plain getters pass references, so two holders of a style see each
 * other's changes; Clone is what separates them. The registered default relies on that: it is
 * cloned on the way in and on the way out, under one lock.
 */
#include "KV.Shape.DrawingML.PaintStyle.h"

#include <cmath>
#include <mutex>

#include "KV.Shape.Color.h"
#include "KV.Shape.DrawingML.Utils.h"
#include "System.SysUtils.h"

namespace {

struct TFillMode {
  // The text is matched and written exactly as it stands here, and the position in the table is
  // the enumeration value, so entries can't be reordered without changing TkvShapePaintFillStyle
  // too.
  const char16_t* Text;
  double Factor;
};
// Indexed by TkvShapePaintFillStyle.
constexpr TFillMode FillModes[] = {{u"none", 0},   {u"darken", 0.8},      {u"darkenLess", 0.9},
                                   {u"norm", 1.0}, {u"lightenLess", 1.1}, {u"lighten", 1.2}};
constexpr int32_t FillModeCount = int32_t(sizeof(FillModes) / sizeof(FillModes[0]));

// Lets Clone treat an unset colour like any other: null gives null instead of a call through an
// empty reference.
Ref<IkvShapeColor> CloneOrNull(const Ref<IkvShapeColor>& C) { return C ? C->Clone() : Ref<IkvShapeColor>(); }

// Shapes read the default on thumbnail threads while the main thread may register another.
struct TRegisteredDefault {
  std::mutex Lock;
  Ref<IkvShapePaintStyle> Style;  // guarded by Lock
};
// A function-local static is built on first use, and the language makes that first use
// thread-safe, so the default can be read even during static initialisation.
TRegisteredDefault& RegisteredDefault() {
  static TRegisteredDefault R;
  return R;
}

}  // namespace

Ref<IkvShapeColor> TkvShapeDrawingMLPaintStyle::GetFillColor(TkvShapePaintFillStyle FillMode) {
  if (FillMode == spfsClear) return ShapeColorRGBA(0, 0, 0, 0);
  // A value beyond the table paints with the unchanged colour here, whereas FillModeToString
  // raises for it.
  const double Factor = int32_t(FillMode) < FillModeCount ? FillModes[FillMode].Factor : 1.0;
  int32_t H = 0, L = 0, S = 0, A = 0;
  // Without a fill colour all four components stay 0, and 0 times any factor is still 0.
  if (FFillColor) FFillColor->GetHLSA(H, L, S, A);
  // Only the upper end needs a cap, because the factors aren't negative. Lightness 100 gives 80
  // for darken and 120 for lighten; 240 with lighten gives 288, which is cut to 255.
  const int32_t NewL = int32_t(std::min(std::nearbyint(L * Factor), 255.0));
  return ShapeColorHLSA(H, NewL, S, A);
}

Ref<IkvShapeColor> TkvShapeDrawingMLPaintStyle::GetFillColor() { return FFillColor; }
Ref<IkvShapeColor> TkvShapeDrawingMLPaintStyle::GetStrokeColor() { return FStrokeColor; }
float TkvShapeDrawingMLPaintStyle::GetStrokeSize() { return FStrokeSize; }
bool TkvShapeDrawingMLPaintStyle::GetAllowStroke() { return FAllowStroke; }
bool TkvShapeDrawingMLPaintStyle::GetAllowFill() { return FAllowFill; }
bool TkvShapeDrawingMLPaintStyle::GetTracePaths() { return FTracePaths; }
bool TkvShapeDrawingMLPaintStyle::GetAlwaysTracePenPathEnd() { return FAlwaysTracePenPathEnd; }
Ref<IkvShapeColor> TkvShapeDrawingMLPaintStyle::GetTraceColor() { return FTraceColor; }
TkvShapePaintLineCap TkvShapeDrawingMLPaintStyle::GetLineCap() { return FLineCap; }
TkvShapePaintLineJoin TkvShapeDrawingMLPaintStyle::GetLineJoin() { return FLineJoin; }
TkvShapePaintStrokeAlignment TkvShapeDrawingMLPaintStyle::GetStrokeAlignment() { return FStrokeAlign; }
void TkvShapeDrawingMLPaintStyle::SetFillColor(const Ref<IkvShapeColor>& ShapeColor) { FFillColor = ShapeColor; }
void TkvShapeDrawingMLPaintStyle::SetStrokeColor(const Ref<IkvShapeColor>& ShapeColor) { FStrokeColor = ShapeColor; }
void TkvShapeDrawingMLPaintStyle::SetStrokeSize(float PixelWidth) { FStrokeSize = PixelWidth; }
void TkvShapeDrawingMLPaintStyle::SetAllowStroke(bool Value) { FAllowStroke = Value; }
void TkvShapeDrawingMLPaintStyle::SetAllowFill(bool Value) { FAllowFill = Value; }
void TkvShapeDrawingMLPaintStyle::SetTracePaths(bool Value) { FTracePaths = Value; }
void TkvShapeDrawingMLPaintStyle::SetAlwaysTracePenPathEnd(bool Value) { FAlwaysTracePenPathEnd = Value; }
void TkvShapeDrawingMLPaintStyle::SetTraceColor(const Ref<IkvShapeColor>& ShapeColor) { FTraceColor = ShapeColor; }
void TkvShapeDrawingMLPaintStyle::SetLineCap(TkvShapePaintLineCap LineCap) { FLineCap = LineCap; }
void TkvShapeDrawingMLPaintStyle::SetLineJoin(TkvShapePaintLineJoin LineJoin) { FLineJoin = LineJoin; }
void TkvShapeDrawingMLPaintStyle::SetStrokeAlignment(TkvShapePaintStrokeAlignment StrokeAlignment) {
  FStrokeAlign = StrokeAlignment;
}

// A field added to the class must be added here as well, or styles taken from the registered
// default silently lose it. The three colours are cloned so that the copy shares no object with
// its source.
Ref<IkvShapePaintStyle> TkvShapeDrawingMLPaintStyle::Clone() {
  Ref<TkvShapeDrawingMLPaintStyle> C(new TkvShapeDrawingMLPaintStyle());
  C->FStrokeSize = FStrokeSize;
  C->FStrokeColor = CloneOrNull(FStrokeColor);
  C->FFillColor = CloneOrNull(FFillColor);
  C->FAllowStroke = FAllowStroke;
  C->FAllowFill = FAllowFill;
  C->FTracePaths = FTracePaths;
  C->FAlwaysTracePenPathEnd = FAlwaysTracePenPathEnd;
  C->FTraceColor = CloneOrNull(FTraceColor);
  C->FLineCap = FLineCap;
  C->FLineJoin = FLineJoin;
  C->FStrokeAlign = FStrokeAlign;
  return C;
}

void SetShapePaintStyle(const Ref<IkvShape>& Shape, const Ref<IkvShapePaintStyle>& PaintStyle) {
  if (!PaintStyle) return;
  // The cast of a null shape gives null too, so neither an empty reference nor a shape without
  // DrawingML support needs its own test. The shape and the caller then share one style object.
  if (auto* S = dynamic_cast<IkvShapeDrawingMLSupport*>(Shape.get())) S->SetPaintStyle(PaintStyle);
}

Ref<IkvShapePaintStyle> GetShapePaintStyle(const Ref<IkvShape>& Shape) {
  // For a TkvDrawingMLShape this call isn't a pure read: it creates and stores the default style
  // when none was set.
  if (auto* S = dynamic_cast<IkvShapeDrawingMLSupport*>(Shape.get())) return S->GetPaintStyle();
  return nullptr;
}

Ref<IkvShapePaintStyle> DefaultShapePaintStyle() {
  {
    TRegisteredDefault& R = RegisteredDefault();
    std::lock_guard<std::mutex> Guard(R.Lock);
    // The clone is finished before Guard is released, so a concurrent registration can't replace
    // the style halfway, and the caller may change the result without touching the default.
    if (R.Style) return R.Style->Clone();
  }
  // The built-in style is built anew per call and touches no shared state, so the lock is already
  // released here.
  Ref<IkvShapePaintStyle> S(new TkvShapeDrawingMLPaintStyle());
  S->SetFillColor(ShapeColorFromColor(0xEBCE87, 255));
  S->SetStrokeColor(ShapeColorRGBA(0, 0, 0, 255));
  S->SetStrokeSize(1);
  S->SetAllowStroke(true);
  S->SetAllowFill(true);
  S->SetTracePaths(false);
  S->SetAlwaysTracePenPathEnd(false);
  S->SetTraceColor(ShapeColorFromColor(255, 255));
  S->SetLineCap(slcRound);
  S->SetLineJoin(sljRound);
  S->SetStrokeAlignment(ssaCenter);
  return S;
}

void SetDefaultShapePaintStyle(const Ref<IkvShapePaintStyle>& PaintStyle) {
  // Cloning comes before locking to keep the lock short. Copy must also stay declared before
  // Guard: locals are destroyed in reverse order, so the lock opens first.
  Ref<IkvShapePaintStyle> Copy = PaintStyle ? PaintStyle->Clone() : nullptr;
  TRegisteredDefault& R = RegisteredDefault();
  std::lock_guard<std::mutex> Guard(R.Lock);
  R.Style.swap(Copy);  // the old one is released after the lock, in Copy
}

TkvShapePaintFillStyle FillModeFromString(const String& Text) {
  // The index found is the enumeration value itself: "darkenLess" matches at 2 and returns the
  // mode with value 2.
  for (int32_t I = 0; I < FillModeCount; ++I)
    if (Text == FillModes[I].Text) return TkvShapePaintFillStyle(I);
  throw EkvDrawingMLException(Format(u"Invalid fill mode %s", {Text}));
}

String FillModeToString(TkvShapePaintFillStyle FillMode) {
  if (int32_t(FillMode) >= FillModeCount)
    throw EkvDrawingMLException(Format(u"Invalid fill style (%d)", {int32_t(FillMode)}));
  return FillModes[FillMode].Text;
}
