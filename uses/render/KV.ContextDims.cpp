/*
 * Keeps the sizes, zoom, camera and matrices of a 2D view and converts positions between screen
 * pixels, element space and world space. Element space runs 0 to 1 over the output with Y down; in
 * world space the longer output side is 1 unit, the output's top left is (-0.5, 0.5) and Y points
 * up, so converted heights turn negative. UpdateOutputSize derives the sizes, then UpdateCameraPos
 * has ComputeCamera work out zoom, scroll, camera and matrices, which the conversions then read.
 * StartBuffering and EndBuffering bracket drawing to a separate buffer, during which the FBuffer
 * fields describe the buffer and FZoom and FCamera still describe the screen.
 */
#include "KV.ContextDims.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kFieldOfView = 0.43633232;  // 25 degrees, vertical
constexpr float kNearPlane = 0;
constexpr float kFarPlane = 100;

// The conversions calculate in double and narrow to float here, once, when the result is built.
TPointF P(double X, double Y) { return TPointF(float(X), float(Y)); }
TkvVectorRectF R(double L, double T, double W, double H) { return TkvVectorRectF(P(L, T), float(W), float(H)); }
TkvVectorRectF Corners(const TPointF& A, const TPointF& B) { return TkvVectorRectF(A, B); }

}  // namespace

TkvContextDims::TkvContextDims() = default;

// ---------------------------------------------------------------------------
// Setters with side effects
// ---------------------------------------------------------------------------

void TkvContextDims::SetOutputSize(const TkvVectorRectF& Value) {
  if (Value == FOutputSize) return;
  // From now on UpdateOutputSize keeps this rectangle instead of copying the actual screen size
  // into FOutputSize.
  FOutputSizeSet = true;
  FOutputSize = Value;
  OutputSizeChanged();
}

void TkvContextDims::SetSimpleOutput(bool Value) {
  if (Value == FSimpleOutput) return;
  FSimpleOutput = Value;
  OutputSizeChanged();
}

void TkvContextDims::SetZoom(float Value) {
  if (Value == FZoom) return;
  FZoom = Value;
  // A zoom chosen by the caller ends auto zoom; otherwise ComputeCamera would replace it with the
  // fitted value straight away. The value is still clamped to FZoomMin and FZoomMax there, and the
  // clamped result is written back to FZoom.
  FZoomAuto = false;
  UpdateCameraPos(caZoom);
}

void TkvContextDims::SetZoomAuto(bool Value) {
  if (Value == FZoomAuto) return;
  FZoomAuto = Value;
  UpdateCameraPos(caNormal);
}

void TkvContextDims::SetZoomBorder(float Value) {
  if (Value == FZoomBorder) return;
  FZoomBorder = Value;
  UpdateCameraPos(caNormal);
}

void TkvContextDims::SetZoomMax(float Value) {
  if (Value == FZoomMax) return;
  FZoomMax = Value;
  UpdateCameraPos(caNormal);
}

void TkvContextDims::SetZoomMin(float Value) {
  if (Value == FZoomMin) return;
  FZoomMin = Value;
  UpdateCameraPos(caNormal);
}

void TkvContextDims::SetScrollPos(const TPointF& Value) {
  if (Value == FScrollPos) return;
  FScrollPos = Value;
  // caScroll is the one action that makes ComputeCamera keep the scroll position and derive the
  // centre from it. The other actions recentre the view and overwrite FScrollPos. No limits are
  // applied here; SetMinMaxDims clamps before it calls this.
  UpdateCameraPos(caScroll);
}

// The three matrix setters don't compare with the old value, so the callback runs on each call,
// after the field has been stored.
void TkvContextDims::SetProjMatrix(const TMatrix3D& Value) {
  FProjMatrix = Value;
  if (FOnProjMatrixChanged) FOnProjMatrixChanged(this);
}

void TkvContextDims::SetViewMatrix(const TMatrix3D& Value) {
  FViewMatrix = Value;
  if (FOnViewMatrixChanged) FOnViewMatrixChanged(this);
}

void TkvContextDims::SetWorldMatrix(const TMatrix3D& Value) {
  FWorldMatrix = Value;
  if (FOnWorldMatrixChanged) FOnWorldMatrixChanged(this);
}

// Leaves FProjMatrix as it is and only runs the callback again, so a listener can reapply the
// current matrix. ResetViewMatrix works the same way, while ResetWorldMatrix really does store a
// new value, the identity.
void TkvContextDims::ResetProjMatrix() {
  if (FOnProjMatrixChanged) FOnProjMatrixChanged(this);
}

void TkvContextDims::ResetViewMatrix() {
  if (FOnViewMatrixChanged) FOnViewMatrixChanged(this);
}

void TkvContextDims::ResetWorldMatrix() { SetWorldMatrix(TMatrix3D::Identity()); }

void TkvContextDims::ResetAllMatrix() {
  ResetWorldMatrix();
  ResetViewMatrix();
  ResetProjMatrix();
}

TkvVectorRectF TkvContextDims::GetClipRect() { return TkvVectorRectF(0, 0, FScreenWidth, FScreenHeight); }

// Pixel rectangle that the whole output covers at the current zoom and camera: the full element
// rectangle taken through world space.
TkvVectorRectF TkvContextDims::GetDisplayArea() { return WorldToScreen(ElementToWorld(TkvVectorRectF(0, 0, 1, 1))); }

// Stores the size multiplied by Scale, so 800 x 600 at 1.5 becomes 1200 x 900. The result tells
// SetScreenSize whether to call OutputSizeChanged: it is false when nothing changed, and also in
// simple output mode, even though the new values were stored.
bool TkvContextDims::SetScreenSizeLow(float Width, float Height, float Scale) {
  const float W = float(double(Width) * Scale), H = float(double(Height) * Scale);
  if (W == FActualScreenWidth && H == FActualScreenHeight && Scale == FScale) return false;
  FActualScreenWidth = W;
  FActualScreenHeight = H;
  FScale = Scale;
  return !FSimpleOutput;
}

void TkvContextDims::SetScreenSize(float Width, float Height, float Scale) {
  if (SetScreenSizeLow(Width, Height, Scale)) OutputSizeChanged();
}

// ---------------------------------------------------------------------------
// Output size and camera
// ---------------------------------------------------------------------------

void TkvContextDims::UpdateOutputSize(TkvCameraAction CameraAction) {
  // Without an explicit output size the output follows the actual screen size. This must come
  // first, as the widths and aspects below are derived from FOutputSize.
  if (!FOutputSizeSet) FOutputSize = TkvVectorRectF(0, 0, FActualScreenWidth, FActualScreenHeight);
  FOutputWidth = FOutputSize.Width;
  FOutputHeight = FOutputSize.Height;
  FOutputAspect = double(FOutputWidth) / FOutputHeight;
  if (FSimpleOutput) {
    FScreenWidth = FOutputWidth;
    FScreenHeight = FOutputHeight;
  } else {
    FScreenWidth = FActualScreenWidth;
    FScreenHeight = FActualScreenHeight;
  }
  // Outside buffering the buffer mirrors the output with its origin at zero, so the paint
  // conversions can use the buffer fields in both modes.
  if (!FBuffering) FBufferSize = TkvVectorRectF(0, 0, FOutputWidth, FOutputHeight);
  FBufferWidth = FBufferSize.Width;
  FBufferHeight = FBufferSize.Height;
  FBufferAspect = double(FBufferWidth) / FBufferHeight;
  // EndBuffering puts the saved camera back itself, so the camera is not recalculated for it.
  if (CameraAction != caEndBuffering) UpdateCameraPos(CameraAction);
}

void TkvContextDims::UpdateCameraPos(TkvCameraAction CameraAction) {
  ResetWorldMatrix();
  float Zoom = FZoom;
  // ComputeCamera works on these copies. While buffering, the results for centre, scroll and
  // camera are dropped, which keeps the screen's own values intact for conversions such as
  // ScreenToElement.
  TPointF Center = FCenterPos, Scroll = FScrollPos, Camera = FCamera;
  TMatrix3D Proj, View;
  if (FBuffering) {
    ComputeCamera(true, CameraAction, FBufferWidth, FBufferHeight, FBufferWidth, FBufferHeight, Zoom, Center, Scroll,
                  Camera, Proj, View);
    FBufferZoom = Zoom;
    // At zoom 1 the camera formula gives zero for a buffer of any shape. For 400 x 200 the centre
    // is (0, 0.25) and the visible height 0.5, so Camera.Y = 0.25 - (1 - 0.5) / 2 = 0.
    FBufferCamera = TPointF(0, 0);
  } else {
    ComputeCamera(false, CameraAction, FScreenWidth, FScreenHeight, FOutputWidth, FOutputHeight, Zoom, Center, Scroll,
                  Camera, Proj, View);
    FZoom = Zoom;
    FBufferZoom = Zoom;
    FCenterPos = Center;
    FScrollPos = Scroll;
    FCamera = Camera;
    FBufferCamera = Camera;
  }
  SetProjMatrix(Proj);
  SetViewMatrix(View);
}

void TkvContextDims::ComputeCamera(bool Buffering, TkvCameraAction CameraAction, double ScreenW, double ScreenH,
                                   double TargetW, double TargetH, float& Zoom, TPointF& CenterPos, TPointF& ScrollPos,
                                   TPointF& Camera, TMatrix3D& Proj, TMatrix3D& View) {
  // A zero height would make the division meaningless, so the aspect falls back to 1.
  FAspectRatio = std::fabs(ScreenH) < 1e-40 ? 1.0 : ScreenW / ScreenH;
  Proj = TMatrix3D::CreatePerspectiveFovLH(float(kFieldOfView), float(FAspectRatio), kNearPlane, kFarPlane);
  const double T = std::max(TargetW, TargetH);
  double Z = Zoom;
  if (Buffering) {
    Z = 1;
  } else if (FZoomAuto) {
    // The smaller ratio makes the whole target fit. A 1600 x 900 screen with an 800 x 600 target
    // gives min(1.5, 2) = 1.5. FZoomBorder is subtracted from this factor, not from a pixel size,
    // and the result is held at 0 or above.
    Z = std::min(ScreenH / TargetH, ScreenW / TargetW);
    Z = Z - FZoomBorder >= 0 ? Z - FZoomBorder : 0;
  }
  // The limits apply to manual, automatic and buffer zoom alike. The maximum is applied last, so
  // it wins if the two limits cross.
  Z = std::max(Z, double(FZoomMin));
  Z = std::min(Z, double(FZoomMax));
  Zoom = float(Z);
  // Width and height of the visible area in world units. An 800 x 600 screen and target at zoom 2
  // show 0.5 x 0.375.
  const double VW = ScreenW / (T * Zoom), VH = ScreenH / (T * Zoom);
  if (!Buffering && CameraAction == caScroll) {
    CenterPos = P(ScrollPos.X + VW / 2, ScrollPos.Y - VH / 2);
  } else {
    // Centre of the target in world space. The target sits against the top left of the unit
    // square, so its shorter axis is off centre: 800 x 600 gives (0, 0.125). ScrollPos is then the
    // top left corner of the visible area, (-0.25, 0.3125) at zoom 2.
    CenterPos = P(-(T - TargetW) / T / 2, (T - TargetH) / T / 2);
    ScrollPos = P(CenterPos.X - VW / 2, CenterPos.Y + VH / 2);
  }
  // Equals ScrollPos + (0.5, -0.5), the shift from the unzoomed top left corner. In the zoom 2
  // example it is (0.25, -0.1875).
  Camera = P(CenterPos.X + (1 - VW) / 2, CenterPos.Y - (1 - VH) / 2);
  // Distance at which the vertical field of view spans exactly VH. Half of 25 degrees is 12.5,
  // which leaves 77.5 degrees for the third corner of the right triangle whose short side is VH /
  // 2. A height of 0.75 gives about 1.69. Changing kFieldOfView means changing this angle too.
  const float D = TriangleASA(90, float(VH / 2), 77.5f, true);
  View = TMatrix3D::CreateLookAtLH(TPoint3D(CenterPos.X, CenterPos.Y, -D), TPoint3D(CenterPos.X, CenterPos.Y, 0),
                                   TPoint3D(0, 1, 0));
}

// Stores the scroll limits and moves the current scroll position inside them. Returns false only
// when the limits are unchanged; true doesn't mean that the view moved.
bool TkvContextDims::SetMinMaxDims(const TkvVectorRectF& Value) {
  if (Value == FMinMaxDims) return false;
  FMinMaxDims = Value;
  const TPointF V = ScreenToWorldDimsLow(FScreenWidth, FScreenHeight);
  TPointF Pt = FScrollPos;
  const float Right = Value.GetRight(), Bottom = Value.GetBottom();
  if (Value.Left > Pt.X) Pt.X = Value.Left;
  if (Pt.Y > Value.Top) Pt.Y = Value.Top;
  // V.Y is negative, so Pt + V is the bottom right corner of the view. With a right limit of 0.5
  // and a visible width of 0.5, a scroll X of 0.2 becomes 0. These two tests run last, so the
  // right and bottom limits win when the view is larger than the area.
  if (Pt.X + V.X > Right) Pt.X = Right - V.X;
  if (Bottom > Pt.Y + V.Y) Pt.Y = Bottom - V.Y;
  SetScrollPos(Pt);
  return true;
}

TkvVectorRectF TkvContextDims::CalculateMinMaxDims(bool aWantPadding) {
  const TkvVectorRectF W = ElementToWorld(TkvVectorRectF(0, 0, 1, 1));
  if (!aWantPadding) return W;
  const TPointF V = ScreenToWorldDimsLow(FScreenWidth, FScreenHeight);
  // Half of the space left over around the output. At zoom 0.5 an 800 pixel wide output shows 2
  // world units, so PX = (2 - 1) / 2 = 0.5, which gives Left -1 and Width 2. When the view is
  // smaller than the output, min and max keep the unpadded edges. For Y they swap roles because
  // heights are negative.
  const double PX = (double(V.X) - W.Width) / 2, PY = (double(V.Y) - W.Height) / 2;
  TkvVectorRectF Out;
  Out.Left = float(std::min<double>(W.Left, W.Left - PX));
  Out.Top = float(std::max<double>(W.Top, W.Top - PY));
  Out.Width = float(std::max<double>(W.Width, W.Width + 2 * PX));
  Out.Height = float(std::min<double>(W.Height, W.Height + 2 * PY));
  return Out;
}

TkvContextBufferingInfo TkvContextDims::StartBuffering(const TkvVectorRectF& BufferSize) {
  TkvContextBufferingInfo Info;
  // The snapshot has to be complete before FBuffering and FBufferSize change below. The caller
  // keeps it and hands it to EndBuffering; since it includes the previous buffering state, nested
  // calls must end in reverse order.
  Info.Buffering = FBuffering;
  Info.BufferSize = FBufferSize;
  Info.Zoom = FZoom;
  Info.BufferZoom = FBufferZoom;
  Info.CenterPos = FCenterPos;
  Info.ScrollPos = FScrollPos;
  Info.Camera = FCamera;
  Info.BufferCamera = FBufferCamera;
  Info.ProjMatrix = FProjMatrix;
  Info.ViewMatrix = FViewMatrix;
  Info.MinMaxDims = FMinMaxDims;
  Info.ViewPort = FViewPort;
  Info.ViewPortPost = FViewPortPost;
  FBuffering = true;
  FBufferSize = BufferSize;
  OutputSizeChanged();
  return Info;
}

void TkvContextDims::EndBuffering(const TkvContextBufferingInfo& Info) {
  FBuffering = Info.Buffering;
  FBufferSize = Info.BufferSize;
  // Needs the restored FBuffering and FBufferSize, since it derives the buffer width, height and
  // aspect from them. Zoom, scroll and camera changes made while buffering are then overwritten by
  // the saved values.
  UpdateOutputSize(caEndBuffering);
  FZoom = Info.Zoom;
  FBufferZoom = Info.BufferZoom;
  FCenterPos = Info.CenterPos;
  FScrollPos = Info.ScrollPos;
  FCamera = Info.Camera;
  FBufferCamera = Info.BufferCamera;
  // Goes through the setters so that the callbacks pass the restored matrices on.
  SetProjMatrix(Info.ProjMatrix);
  SetViewMatrix(Info.ViewMatrix);
  FMinMaxDims = Info.MinMaxDims;
  FViewPort = Info.ViewPort;
  FViewPortPost = Info.ViewPortPost;
}

// ---------------------------------------------------------------------------
// Conversions
// ---------------------------------------------------------------------------

TPointF TkvContextDims::WorldToScreenPos(const TPointF& Value) {
  // S is the number of pixels per world unit. At 800 x 600 and zoom 1, the world point (0, 0.125)
  // becomes pixel (400, 300), the middle of the output. The camera is not included; WorldToScreen
  // subtracts it first.
  const double S = double(std::max(FOutputWidth, FOutputHeight)) * FZoom;
  return P((Value.X + 0.5) * S, (0.5 - Value.Y) * S);
}

TkvVectorRectF TkvContextDims::WorldToScreenPos(const TkvVectorRectF& Value) {
  return Corners(WorldToScreenPos(Value.pt1()), WorldToScreenPos(Value.GetBottomRight()));
}

TkvVectorRectF TkvContextDims::WorldToScreen(const TkvVectorRectF& Value) {
  TkvVectorRectF Moved = Value;
  Moved.Offset(-FCamera.X, -FCamera.Y);
  return WorldToScreenPos(Moved);
}

// Converts a distance, so neither the 0.5 origin shift nor the camera applies. The height comes
// back negative because world Y points up.
TPointF TkvContextDims::ScreenToWorldDimsLow(float Width, float Height) {
  const double S = double(std::max(FOutputWidth, FOutputHeight)) * FZoom;
  return P(Width / S, -Height / S);
}

TPointF TkvContextDims::ScreenToWorldDims(const TPointF& Value) { return ScreenToWorldDimsLow(Value.X, Value.Y); }

TPointF TkvContextDims::ScreenToWorldPos(const TPointF& Value) {
  const TPointF D = ScreenToWorldDims(Value);
  return P(D.X - 0.5, D.Y + 0.5);
}

TkvVectorRectF TkvContextDims::ScreenToWorldPos(const TkvVectorRectF& Value) {
  return Corners(ScreenToWorldPos(Value.pt1()), ScreenToWorldPos(Value.GetBottomRight()));
}

TkvVectorRectF TkvContextDims::ScreenToWorld(const TkvVectorRectF& Value) {
  const TPointF TL = ScreenToWorldDimsLow(Value.Left, Value.Top);
  const TPointF Size = ScreenToWorldDimsLow(Value.Width, Value.Height);
  return R(double(TL.X) + FCamera.X - 0.5, double(TL.Y) + FCamera.Y + 0.5, Size.X, Size.Y);
}

TPointF TkvContextDims::ScreenToWorldPaintDims(const TPointF& Value) {
  const double PS = double(std::max(FBufferWidth, FBufferHeight)) * FBufferZoom;
  return P(Value.X / PS, -Value.Y / PS);
}

// Pixels are taken relative to the buffer origin before rounding, so drawing snaps to whole buffer
// pixels. Position and size are rounded separately: Left 10.4 and Width 20.3 become 10 and 20.
TkvVectorRectF TkvContextDims::ScreenToWorldPaintLow(const TkvVectorRectF& Value, bool Round) {
  double L = double(Value.Left) - FBufferSize.Left, T = double(Value.Top) - FBufferSize.Top;
  double W = Value.Width, H = Value.Height;
  if (Round) L = std::round(L), T = std::round(T), W = std::round(W), H = std::round(H);
  const TPointF TL = ScreenToWorldPaintDims(P(L, T));
  const TPointF Size = ScreenToWorldPaintDims(P(W, H));
  return R(double(TL.X) + FBufferCamera.X - 0.5, double(TL.Y) + FBufferCamera.Y + 0.5, Size.X, Size.Y);
}

TkvVectorRectF TkvContextDims::ScreenToWorldPaint(const TkvVectorRectF& Value) {
  return ScreenToWorldPaintLow(Value, true);
}

TkvVectorRectF TkvContextDims::ScreenToWorldPaintNPA(const TkvVectorRectF& Value) {
  return ScreenToWorldPaintLow(Value, false);
}

TPointF TkvContextDims::ScreenToWorldPaintPos(const TPointF& Value) {
  const TPointF D = ScreenToWorldPaintDims(
      P(std::round(double(Value.X) - FBufferSize.Left), std::round(double(Value.Y) - FBufferSize.Top)));
  return P(D.X - 0.5, D.Y + 0.5);
}

TPointF TkvContextDims::ValToWorldDims(const TPointF& Value) {
  const double M = std::max(FBufferWidth, FBufferHeight);
  return P(Value.X / M, -Value.Y / M);
}

TPointF TkvContextDims::ValToWorld(const TPointF& Value) {
  const TPointF D = ValToWorldDims(Value);
  return P(D.X - 0.5, D.Y + 0.5);
}

// Divides Y by the aspect for wide outputs and multiplies X by it for tall ones, so the longer
// side stays 1. The full element rectangle at 800 x 600 becomes Left -0.5, Top 0.5, Width 1,
// Height -0.75.
TkvVectorRectF TkvContextDims::ElementToWorld(const TkvVectorRectF& Value, double aOutputAspect) {
  const double A = aOutputAspect;
  if (A >= 1) return R(Value.Left - 0.5, 0.5 - Value.Top / A, Value.Width, -Value.Height / A);
  return R(Value.Left * A - 0.5, 0.5 - Value.Top, Value.Width * A, -Value.Height);
}

TkvVectorRectF TkvContextDims::ElementToWorld(const TkvVectorRectF& Value) {
  return ElementToWorld(Value, FOutputAspect);
}

TkvVectorRectF TkvContextDims::ApplyAspectDims(const TkvVectorRectF& E, const TkvContextAspectDims& D) {
  return R(E.Left / D.xFactor + D.xOffset, E.Top / D.yFactor + D.yOffset, E.Width / D.xFactor, E.Height / D.yFactor);
}

TkvVectorRectF TkvContextDims::ElementToWorld(const TkvVectorRectF& ElementDims,
                                              const TkvContextAspectDims& AspectDims) {
  return ElementToWorld(ApplyAspectDims(ElementDims, AspectDims));
}

TkvVectorRectF TkvContextDims::ElementToWorldPaint(const TkvVectorRectF& Value) {
  TkvVectorRectF E = Value;
  if (FBuffering) {
    // Re-expresses the element relative to the buffer instead of the output. With an 800 pixel
    // output at zoom 1, camera 0 and a buffer at Left 200 with Width 400, B.Left is 0.25 and FX is
    // 2, so element Left 0.5 gives (0.5 - 0.25) * 2 = 0.5, the middle of the buffer.
    const TkvVectorRectF B = ScreenToElement(FBufferSize);
    const double FX = double(FOutputWidth) * FZoom / (double(FBufferWidth) * FBufferZoom);
    const double FY = double(FOutputHeight) * FZoom / (double(FBufferHeight) * FBufferZoom);
    E = R((double(E.Left) - B.Left) * FX, (double(E.Top) - B.Top) * FY, E.Width * FX, E.Height * FY);
  }
  return ElementToWorld(E, FBufferAspect);
}

TkvVectorRectF TkvContextDims::ElementToWorldPaint(const TkvVectorRectF& ElementDims,
                                                   const TkvContextAspectDims& AspectDims) {
  return ElementToWorldPaint(ApplyAspectDims(ElementDims, AspectDims));
}

TkvVectorRectF TkvContextDims::WorldToElement(const TkvVectorRectF& Value, const TkvContextAspectDims& D) {
  const double A = FOutputAspect;
  double L, T, W, H;
  if (A >= 1) {
    L = Value.Left + 0.5, T = (0.5 - Value.Top) * A, W = Value.Width, H = -Value.Height * A;
  } else {
    L = (Value.Left + 0.5) / A, T = 0.5 - Value.Top, W = Value.Width / A, H = -Value.Height;
  }
  return R((L - D.xOffset) * D.xFactor, (T - D.yOffset) * D.yFactor, W * D.xFactor, H * D.yFactor);
}

// For offsets, not positions: there is no 0.5 shift. Mainly turns FCamera into element units; at
// 800 x 600 and zoom 2, (0.25, -0.1875) becomes (0.25, 0.25), the element point at the top left of
// the screen.
TPointF TkvContextDims::WorldValToElement(const TPointF& Value) {
  if (FOutputAspect >= 1) return P(Value.X, -Value.Y * FOutputAspect);
  return P(Value.X / FOutputAspect, -Value.Y);
}

TPointF TkvContextDims::ValToElement(const TPointF& Value, bool ValueZoomed) {
  double X = Value.X, Y = Value.Y;
  if (ValueZoomed) X /= FZoom, Y /= FZoom;
  return P(X / FOutputWidth, Y / FOutputHeight);
}

TPointF TkvContextDims::MouseValToElement(const TPointF& Value, bool ValueZoomed) {
  if (!FBuffering) return ValToElement(Value, ValueZoomed);
  double X = Value.X, Y = Value.Y;
  if (ValueZoomed) X /= FZoom, Y /= FZoom;
  // While buffering, mouse values are measured against the screen size rather than the output
  // size. ElementToMouse makes the same switch, and the two must stay in step.
  return P(X / FScreenWidth, Y / FScreenHeight);
}

TPointF TkvContextDims::ElementToValPt(const TPointF& Value, bool ResultZoomed) {
  double X = double(Value.X) * FOutputWidth, Y = double(Value.Y) * FOutputHeight;
  if (ResultZoomed) X *= FZoom, Y *= FZoom;
  return P(X, Y);
}

// The camera shifts only the position, never the size. Zoomed tells whether the pixels include
// FZoom; ScreenToElementFull passes false for pixels measured at zoom 1.
TkvVectorRectF TkvContextDims::ScreenToElementLow(const TkvVectorRectF& Value, bool Zoomed) {
  const TPointF Cam = WorldValToElement(FCamera);
  const TPointF TL = ValToElement(Value.pt1(), Zoomed);
  const TPointF Size = ValToElement(Value.Size(), Zoomed);
  return R(double(TL.X) + Cam.X, double(TL.Y) + Cam.Y, Size.X, Size.Y);
}

TkvVectorRectF TkvContextDims::ScreenToElement(const TkvVectorRectF& Value) { return ScreenToElementLow(Value, true); }

TkvVectorRectF TkvContextDims::ScreenToElementFull(const TkvVectorRectF& Value) {
  return ScreenToElementLow(Value, false);
}

TkvVectorRectF TkvContextDims::ElementToScreenLow(const TkvVectorRectF& Value, double Z) {
  const TPointF Cam = WorldValToElement(FCamera);
  const double FX = double(FOutputWidth) * Z, FY = double(FOutputHeight) * Z;
  return R((double(Value.Left) - Cam.X) * FX, (double(Value.Top) - Cam.Y) * FY, Value.Width * FX, Value.Height * FY);
}

TkvVectorRectF TkvContextDims::ElementToScreen(const TkvVectorRectF& Value) { return ElementToScreenLow(Value, FZoom); }

TkvVectorRectF TkvContextDims::ElementToScreenFull(const TkvVectorRectF& Value) { return ElementToScreenLow(Value, 1); }

TPointF TkvContextDims::MouseToElement(const TPointF& Value) {
  const TPointF Cam = WorldValToElement(FCamera);
  const TPointF E = MouseValToElement(Value, true);
  return P(double(E.X) + Cam.X, double(E.Y) + Cam.Y);
}

TkvVectorRectF TkvContextDims::ElementToMouse(const TkvVectorRectF& Value) {
  if (!FBuffering) return ElementToScreen(Value);
  const TPointF Cam = WorldValToElement(FCamera);
  const double CX = double(FScreenWidth) * FZoom, CY = double(FScreenHeight) * FZoom;
  const double L = (double(Value.Left) - Cam.X) * CX, T = (double(Value.Top) - Cam.Y) * CY;
  return TkvVectorRectF(float(L), float(T), float(L + Value.Width * CX), float(T + Value.Height * CY));
}

// ---------------------------------------------------------------------------
// Class operations
// ---------------------------------------------------------------------------

float TkvContextDims::TriangleASA(float Angle1, float Side1, float Angle2, bool LeftSide) {
  // Angle1 and Angle2 are the angles in degrees at the two ends of Side1. The height H splits
  // Side1 into F and Side1 - F, and Pythagoras then gives the side next to Angle1 (LeftSide) or
  // next to Angle2. At 90 degrees T1 is huge but finite, so F is almost 0 and H almost T2 * Side1.
  const double T1 = std::tan(double(float(Angle1 * kvDegToRad)));
  const double T2 = std::tan(double(float(Angle2 * kvDegToRad)));
  const double F = T2 * Side1 / (T2 + T1);
  const double H = T1 * F;
  if (LeftSide) return float(std::sqrt(F * F + H * H));
  return float(std::sqrt((Side1 - F) * (Side1 - F) + H * H));
}

void TkvContextDims::AbsCords(float& X, float& Y, float& Width, float& Height) {
  if (Width < 0) {
    X += Width;
    Width = -Width;
  }
  if (Height < 0) {
    Y += Height;
    Height = -Height;
  }
}

bool TkvContextDims::IntersectRect(TkvVectorRectF& Rect, const TkvVectorRectF& R1, const TkvVectorRectF& R2) {
  // An empty R1 counts as no restriction, so R2 is returned whole and the result is true even if
  // R2 is empty.
  if (R1.IsEmpty()) {
    Rect = R2;
    return true;
  }
  return TkvVectorRectF::Intersect(Rect, R1, R2);
}
