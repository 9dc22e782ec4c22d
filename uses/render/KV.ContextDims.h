// The geometry of one rendering context: output size (the slide area) and the window it
// is shown in, zoom, scroll position, an optional off-screen buffer being painted, and the
// projection, view and world matrices that put the output before a perspective camera.
//
// Spaces:
//  - element: the output normalised to 0..1 both ways, origin top left;
//  - world: the output's longer side is 1 unit, x rightwards from -0.5 at the output's
//    left edge, y upwards and 0.5 at its top edge;
//  - screen: window pixels, origin top left; one world unit = max(output width, output
//    height) × zoom pixels;
//  - paint: pixels of the off-screen buffer while buffering (same rule with the buffer's
//    size and zoom); "values" are unzoomed output pixels.
// Arithmetic runs in double precision and is stored as single. No lock of its own: the
// context uses it under its paint lock. Between StartBuffering and EndBuffering the
// dimensions describe the buffer; buffering does not nest.
#pragma once

#include "KV.Context.h"

class TkvContextDims : public TInterfacedObject, public IkvContextDims {
 public:
  TkvContextDims();

  bool GetBuffering() override { return FBuffering; }
  TkvVectorRectF GetBufferSize() override { return FBufferSize; }
  double GetOutputAspect() override { return FOutputAspect; }
  bool GetOutputSizeSet() override { return FOutputSizeSet; }
  void SetOutputSizeLow(const TkvVectorRectF& Value) override { FOutputSize = Value; }
  TkvVectorRectF GetOutputSizeLow() override { return FOutputSize; }
  void SetOutputSize(const TkvVectorRectF& Value) override;
  bool GetSimpleOutput() override { return FSimpleOutput; }
  void SetSimpleOutput(bool Value) override;
  float GetScreenWidth() override { return FScreenWidth; }
  float GetScreenHeight() override { return FScreenHeight; }
  float GetActualScreenWidth() override { return FActualScreenWidth; }
  float GetActualScreenHeight() override { return FActualScreenHeight; }
  float GetScale() override { return FScale; }
  float GetZoom() override { return FZoom; }
  void SetZoom(float Value) override;
  bool GetZoomAuto() override { return FZoomAuto; }
  void SetZoomAuto(bool Value) override;
  float GetZoomBorder() override { return FZoomBorder; }
  void SetZoomBorder(float Value) override;
  float GetZoomMax() override { return FZoomMax; }
  void SetZoomMax(float Value) override;
  float GetZoomMin() override { return FZoomMin; }
  void SetZoomMin(float Value) override;
  TkvVectorRectF GetViewPort() override { return FViewPort; }
  void SetViewPort(const TkvVectorRectF& Value) override { FViewPort = Value; }
  TkvVectorRectF GetViewPortPost() override { return FViewPortPost; }
  void SetViewPortPost(const TkvVectorRectF& Value) override { FViewPortPost = Value; }
  void UpdateCameraPos(TkvCameraAction CameraAction) override;
  double GetAspectRatio() override { return FAspectRatio; }
  TPointF GetCamera() override { return FCamera; }
  TkvVectorRectF GetClipRect() override;
  TkvVectorRectF GetDisplayArea() override;
  TPointF GetScrollPos() override { return FScrollPos; }
  void SetScrollPos(const TPointF& Value) override;
  TMatrix3D GetProjMatrix() override { return FProjMatrix; }
  void SetProjMatrix(const TMatrix3D& Value) override;
  TMatrix3D GetViewMatrix() override { return FViewMatrix; }
  void SetViewMatrix(const TMatrix3D& Value) override;
  TMatrix3D GetWorldMatrix() override { return FWorldMatrix; }
  void SetWorldMatrix(const TMatrix3D& Value) override;
  TMatrix3D GetWorldViewProj() override { return FWorldMatrix * FViewMatrix * FProjMatrix; }
  TNotifyEvent GetOnProjMatrixChanged() override { return FOnProjMatrixChanged; }
  void SetOnProjMatrixChanged(TNotifyEvent Value) override { FOnProjMatrixChanged = std::move(Value); }
  TNotifyEvent GetOnViewMatrixChanged() override { return FOnViewMatrixChanged; }
  void SetOnViewMatrixChanged(TNotifyEvent Value) override { FOnViewMatrixChanged = std::move(Value); }
  TNotifyEvent GetOnWorldMatrixChanged() override { return FOnWorldMatrixChanged; }
  void SetOnWorldMatrixChanged(TNotifyEvent Value) override { FOnWorldMatrixChanged = std::move(Value); }
  bool SetScreenSizeLow(float Width, float Height, float Scale) override;
  void SetScreenSize(float Width, float Height, float Scale) override;
  void OutputSizeChanged() override { UpdateOutputSize(caNormal); }
  bool SetMinMaxDims(const TkvVectorRectF& Value) override;
  TkvVectorRectF CalculateMinMaxDims(bool aWantPadding) override;
  void ResetAllMatrix() override;
  void ResetViewMatrix() override;
  void ResetProjMatrix() override;
  void ResetWorldMatrix() override;
  TkvVectorRectF WorldToScreen(const TkvVectorRectF& Value) override;
  TkvVectorRectF WorldToScreenPos(const TkvVectorRectF& Value) override;
  TPointF WorldToScreenPos(const TPointF& Value) override;
  TkvVectorRectF ScreenToWorld(const TkvVectorRectF& Value) override;
  TkvVectorRectF ScreenToWorldPos(const TkvVectorRectF& Value) override;
  TPointF ScreenToWorldPos(const TPointF& Value) override;
  TPointF ScreenToWorldDims(const TPointF& Value) override;
  TPointF ScreenToWorldDimsLow(float Width, float Height) override;
  TkvVectorRectF ScreenToWorldPaint(const TkvVectorRectF& Value) override;
  TkvVectorRectF ScreenToWorldPaintNPA(const TkvVectorRectF& Value) override;
  TPointF ScreenToWorldPaintPos(const TPointF& Value) override;
  TPointF ScreenToWorldPaintDims(const TPointF& Value) override;
  TkvVectorRectF ElementToWorld(const TkvVectorRectF& Value) override;
  TkvVectorRectF ElementToWorld(const TkvVectorRectF& ElementDims, const TkvContextAspectDims& AspectDims) override;
  TkvVectorRectF ElementToWorldPaint(const TkvVectorRectF& Value) override;
  TkvVectorRectF ElementToWorldPaint(const TkvVectorRectF& ElementDims,
                                     const TkvContextAspectDims& AspectDims) override;
  TkvVectorRectF WorldToElement(const TkvVectorRectF& Value, const TkvContextAspectDims& AspectDims) override;
  TPointF WorldValToElement(const TPointF& Value) override;
  TPointF ValToWorld(const TPointF& Value) override;
  TPointF ValToWorldDims(const TPointF& Value) override;
  TPointF ValToElement(const TPointF& Value, bool ValueZoomed) override;
  TPointF MouseValToElement(const TPointF& Value, bool ValueZoomed) override;
  TPointF ElementToValPt(const TPointF& Value, bool ResultZoomed) override;
  TPointF ElementToVal(const TPointF& Value, bool ResultZoomed) override { return ElementToValPt(Value, ResultZoomed); }
  TkvVectorRectF ScreenToElement(const TkvVectorRectF& Value) override;
  TkvVectorRectF ScreenToElementFull(const TkvVectorRectF& Value) override;
  TkvVectorRectF ElementToScreen(const TkvVectorRectF& Value) override;
  TkvVectorRectF ElementToScreenFull(const TkvVectorRectF& Value) override;
  TPointF MouseToElement(const TPointF& Value) override;
  TkvVectorRectF ElementToMouse(const TkvVectorRectF& Value) override;
  TkvContextBufferingInfo StartBuffering(const TkvVectorRectF& BufferSize) override;
  void EndBuffering(const TkvContextBufferingInfo& BufferingInfo) override;

  // The world point the camera looks at.
  TPointF GetCenterPos() const noexcept { return FCenterPos; }

  // Class operations.
  static TkvVectorRectF ElementToWorld(const TkvVectorRectF& Value, double aOutputAspect);
  // The side of a triangle with base Side1 and base angles Angle1, Angle2 (degrees): the
  // one at the Angle1 corner with LeftSide, else the other.
  static float TriangleASA(float Angle1, float Side1, float Angle2, bool LeftSide);
  // A negative extent moves the origin by it and turns positive.
  static void AbsCords(float& X, float& Y, float& Width, float& Height);
  // An empty R1 gives R2 and true; otherwise the intersection and whether they overlap.
  static bool IntersectRect(TkvVectorRectF& Rect, const TkvVectorRectF& R1, const TkvVectorRectF& R2);

 private:
  void UpdateOutputSize(TkvCameraAction CameraAction);
  void ComputeCamera(bool Buffering, TkvCameraAction CameraAction, double ScreenW, double ScreenH, double TargetW,
                     double TargetH, float& Zoom, TPointF& CenterPos, TPointF& ScrollPos, TPointF& Camera,
                     TMatrix3D& Proj, TMatrix3D& View);
  TkvVectorRectF ScreenToWorldPaintLow(const TkvVectorRectF& Value, bool Round);
  TkvVectorRectF ScreenToElementLow(const TkvVectorRectF& Value, bool Zoomed);
  TkvVectorRectF ElementToScreenLow(const TkvVectorRectF& Value, double Z);
  static TkvVectorRectF ApplyAspectDims(const TkvVectorRectF& R, const TkvContextAspectDims& D);

  double FAspectRatio = 1;
  bool FBuffering = false;
  float FOutputHeight = 1, FOutputWidth = 1;
  double FOutputAspect = 1;
  bool FOutputSizeSet = false;
  TkvVectorRectF FOutputSize{TPointF(0, 0), 1, 1};
  bool FSimpleOutput = false;
  float FBufferHeight = 1, FBufferWidth = 1;
  double FBufferAspect = 1;
  TkvVectorRectF FBufferSize{TPointF(0, 0), 1, 1};
  float FBufferZoom = 1;
  TPointF FBufferCamera;
  float FActualScreenWidth = 1, FActualScreenHeight = 1;
  float FScreenWidth = 1, FScreenHeight = 1;
  float FScale = 1;
  float FZoom = 1;
  bool FZoomAuto = false;
  float FZoomBorder = 0;
  float FZoomMin = 1, FZoomMax = 1;
  TkvVectorRectF FViewPort, FViewPortPost;
  TPointF FCamera;
  TPointF FCenterPos;
  TPointF FScrollPos;
  TkvVectorRectF FMinMaxDims;
  TMatrix3D FProjMatrix, FViewMatrix, FWorldMatrix;
  TNotifyEvent FOnProjMatrixChanged, FOnViewMatrixChanged, FOnWorldMatrixChanged;
};
