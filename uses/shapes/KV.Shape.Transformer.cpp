/*
 * Maps shape pixels to device pixels and turns drags on a shape's handles into a new size,
 * rotation or position. InitShape supplies shape, origin and zoom and builds the matrix that the
 * handles and hit tests share; until then GetOrigin and GetProperties throw. In a drag,
 * GetHandleAtXY picks the handle, MoveHandleXY passes it the pointer, and TkvOuterHandle calls
 * back into the transformer's Adjust methods or SetRotation. While a side is dragged the old
 * centre stays and a live shift makes up the difference; FinishMovement folds both into a new
 * origin. Moves are only reported through FOnShapeMove, and the owner brings the new origin back
 * with InitShape.
 */
#include "KV.Shape.Transformer.h"

#include <cmath>

#include "KV.Shape.AdjustmentHandleList.h"
#include "KV.Shape.DrawingML.Utils.h"
#include "KV.Shape.HandleVisibleProps.h"
#include "System.SysUtils.h"

namespace {

// Handle sizes and the rotation handle's distance are in device pixels, so they look the same at
// every zoom. HandleContains takes the size as a half side: 8 gives a target 16 pixels wide.
constexpr float kOuterHandleSize = 16.0f;
constexpr float kSizingHandleSize = 8.0f;
constexpr float kRotationHandleDistance = 20.0f;

const char16_t* const kMustBeInitialized = u"Transformer must be initialized (usually by renderer)";

// Direction in which a sizing handle pulls, counted counterclockwise from the right, which is 0.
// The rotation and move actions also get 0, but GetCursor answers for them before it reads the
// angle.
int32_t SizerDegrees(TkvHandleAction Action) {
  switch (Action) {
    case haTopLeft: return 135;
    case haTop: return 90;
    case haTopRight: return 45;
    case haLeft: return 180;
    case haBottomLeft: return 225;
    case haBottom: return 270;
    case haBottomRight: return 315;
    default: return 0;
  }
}

// The target is an upright square in device pixels, edges included, even on a rotated shape: a
// handle at (100, 100) of size 8 is hit from 92 to 108 both ways. A null handle is a miss.
bool HandleContains(const Ref<IkvShapeAdjustmentHandle>& Handle, float X, float Y) {
  if (!Handle) return false;
  const TPointF P = Handle->GetPoint();
  const float S = Handle->GetSize();
  return std::fabs(X - P.X) <= S && std::fabs(Y - P.Y) <= S;
}

// Works on its own copy of the matrix. A distance has no position, so the origin and centre
// offsets in the third row must not be added to it.
TMatrix WithoutTranslation(TMatrix M) {
  M.m31 = 0;
  M.m32 = 0;
  return M;
}

}  // namespace

// ---------------------------------------------------------------------------
// Outer handles
// ---------------------------------------------------------------------------

TkvOuterHandle::TkvOuterHandle(IkvShapeTransformMatrix* Matrix, IkvShapeTransformer* Transformer,
                               TkvHandleAction Action, float Size)
    : FAction(Action), FSize(Size), FSizerDegrees(SizerDegrees(Action)), FMatrix(Matrix), FTransformer(Transformer) {}

// Device distance from the shape's origin to the point where it was grabbed. GetHandleAtXY stores
// it; without it the origin would jump to the pointer on the first move.
void TkvOuterHandle::_SetMoveOriginDelta(float X, float Y) { FMoveOriginDelta = TPointF(X, Y); }

float TkvOuterHandle::GetSize() { return FSize; }
float TkvOuterHandle::GetX() { return GetPoint().X; }
float TkvOuterHandle::GetY() { return GetPoint().Y; }

// Computed afresh on each call from the transformer's current size and matrix, so a handle follows
// a resize at once. Throws through GetProperties before InitShape has run.
TPointF TkvOuterHandle::GetPoint() {
  float Rotation, Zoom, W, H;
  FTransformer->GetProperties(Rotation, Zoom, W, H);
  TPointF P;
  switch (FAction) {
    case haRotation:
      // The matrix adds the live shift, so it is subtracted here first and the handle stays in
      // line with the rotation centre. The distance is divided by the zoom because the matrix
      // multiplies it again: at zoom 2, -10 shape pixels become 20 device pixels.
      P = TPointF(FTransformer->GetCenterX() - FTransformer->GetLiveAdjustmentTranslate().X,
                  -kRotationHandleDistance / Zoom);
      break;
    case haBorderMove:
    case haShapeFillMove: P = TPointF(FTransformer->GetCenterX(), FTransformer->GetCenterY()); break;
    case haTopLeft: P = TPointF(0, 0); break;
    case haTop: P = TPointF(W / 2, 0); break;
    case haTopRight: P = TPointF(W, 0); break;
    case haLeft: P = TPointF(0, H / 2); break;
    case haRight: P = TPointF(W, H / 2); break;
    case haBottomLeft: P = TPointF(0, H); break;
    case haBottom: P = TPointF(W / 2, H); break;
    case haBottomRight: P = TPointF(W, H); break;
  }
  FMatrix->TransformPointToDevice(P);
  return P;
}

float TkvOuterHandle::GetLineToX() { return GetX(); }
float TkvOuterHandle::GetLineToY() { return GetY(); }
bool TkvOuterHandle::GetHasLineTo() { return false; }

TkvShapeRenderHandleStyle TkvOuterHandle::GetHandleStyle() {
  switch (FAction) {
    case haRotation: return srhsA;
    case haTop:
    case haBottom: return srhsY;
    case haLeft:
    case haRight: return srhsX;
    default: return srhsXY;
  }
}

TkvShapeRenderHandleMovement TkvOuterHandle::GetHandleMovement() {
  switch (FAction) {
    case haRotation: return srhmRotateShape;
    case haBorderMove:
    case haShapeFillMove: return srhmMoveShape;
    default: return srhmSizeShape;
  }
}

TkvShapeHandleKind TkvOuterHandle::GetHandleKind() {
  switch (FAction) {
    case haRotation: return hskRotation;
    case haBorderMove:
    case haShapeFillMove: return hskMove;
    // Relies on the sizing members running in the same order in both enumerations; inserting or
    // reordering one in a single enumeration gives wrong kinds.
    default: return TkvShapeHandleKind(hskTopLeft + (FAction - haTopLeft));
  }
}

TCursor TkvOuterHandle::GetCursor() {
  if (FAction == haRotation) return crCross;
  if (FAction == haBorderMove || FAction == haShapeFillMove) return crSizeAll;
  // The handle angle runs counterclockwise and the rotation clockwise on screen, hence the
  // subtraction. Example: haTop is 90; with the shape turned by 45 degrees A is 45, and the cursor
  // is crSizeNESW.
  double A = FSizerDegrees - double(FTransformer->GetRotation()) * 180.0 / M_PI;
  while (A < -360) A += 360;
  while (A > 360) A -= 360;
  // A now lies in 0 to 360. Each cursor covers 45 degrees around its direction, and crSizeWE
  // appears at both ends because 0 and 360 are the same direction.
  if (A < 0) A += 360;
  if (A <= 22.5) return crSizeWE;
  if (A <= 67.5) return crSizeNESW;
  if (A <= 112.5) return crSizeNS;
  if (A <= 157.5) return crSizeNWSE;
  if (A <= 202.5) return crSizeWE;
  if (A <= 247.5) return crSizeNESW;
  if (A <= 292.5) return crSizeNS;
  if (A <= 337.5) return crSizeNWSE;
  return crSizeWE;
}

bool TkvOuterHandle::GetCanDeletePoint() { return false; }
TPointF TkvOuterHandle::GetShapeOrigin() { return FTransformer->GetOrigin(); }

void TkvOuterHandle::TransformerMoveX(float aValue) {
  // For the move actions GetY gives the shape's centre, not the pointer, so a Y computed from it
  // would shift the shape. The lock makes TransformerMoveXY keep the origin's Y instead. It is
  // released on an exception too, or later free moves would stay locked.
  FBorderMoveLockY = true;
  try {
    TransformerMoveXY(aValue, GetY());
  } catch (...) {
    FBorderMoveLockY = false;
    throw;
  }
  FBorderMoveLockY = false;
}

void TkvOuterHandle::TransformerMoveY(float aValue) {
  // Counterpart of TransformerMoveX: the lock keeps the origin's X while Y follows the value.
  FBorderMoveLockX = true;
  try {
    TransformerMoveXY(GetX(), aValue);
  } catch (...) {
    FBorderMoveLockX = false;
    throw;
  }
  FBorderMoveLockX = false;
}

// New side lengths are the pointer's distances from handles that stay in place, which needs no
// angle and so works for rotated shapes too. Example: dragging haRight to (210, 50) with haLeft at
// (10, 50) gives a device width of 200.
void TkvOuterHandle::Resize(float aX, float aY) {
  // _GetHandleXY is called on the class, not through the interface, so a different implementation
  // of the transformer is refused.
  auto* Owner = dynamic_cast<TkvShapeTransformer*>(FTransformer);
  if (!Owner) throw Exception(u"unknown action type");
  auto DistanceTo = [&](TkvHandleAction Reference) {
    float X, Y;
    Owner->_GetHandleXY(Reference, X, Y);
    return float(std::hypot(double(aX) - X, double(aY) - Y));
  };
  // Which reference handle each side is measured from, and whether the dragged side is
  // the top or left one; a 0 action leaves that side alone.
  struct Rule {
    bool HasHeight;
    TkvHandleAction HeightRef;
    bool HeightOrigin;
    bool HasWidth;
    TkvHandleAction WidthRef;
    bool WidthOrigin;
  };
  // Where HasHeight or HasWidth is false, the reference and origin flag beside it are fillers that
  // are not read.
  Rule R{};
  switch (FAction) {
    case haTopLeft: R = {true, haBottomLeft, true, true, haTopRight, true}; break;
    case haTop: R = {true, haBottom, true, false, haTop, false}; break;
    case haTopRight: R = {true, haBottomRight, true, true, haTopLeft, false}; break;
    case haLeft: R = {false, haLeft, false, true, haRight, true}; break;
    case haRight: R = {false, haLeft, false, true, haLeft, false}; break;
    case haBottomLeft: R = {true, haTopLeft, false, true, haBottomRight, true}; break;
    case haBottom: R = {true, haTop, false, false, haTop, false}; break;
    case haBottomRight: R = {true, haTopRight, false, true, haBottomLeft, false}; break;
    default: throw Exception(u"unknown action type");
  }
  // Both distances are taken before anything changes.
  const float Height = R.HasHeight ? DistanceTo(R.HeightRef) : 0;
  const float Width = R.HasWidth ? DistanceTo(R.WidthRef) : 0;
  // AdjustDeviceHeight rebuilds the matrix and can thereby move the handle the width is measured
  // from; a width taken after it would be off.
  if (R.HasHeight) FTransformer->AdjustDeviceHeight(Height, R.HeightOrigin);
  if (R.HasWidth) FTransformer->AdjustDeviceWidth(Width, R.WidthOrigin);
}

void TkvOuterHandle::TransformerMoveXY(float aX, float aY) {
  switch (FAction) {
    case haRotation: {
      float CX, CY;
      FTransformer->GetDeviceCenter(CX, CY);
      const float DX = aX - CX, DY = aY - CY;
      // Single precision throughout, as the rotation is stored: a pointer straight above
      // the centre gives a full turn, not a hair above nothing.
      constexpr float TwoPi = 6.283185307179586f;
      // Pointer angle around the centre, 0 to the right and growing clockwise because Y points
      // down. The handle sits at the top, so a quarter turn is added below. Example: a pointer up
      // and right at (1, -1) has 7/4 pi, plus 1/2 pi makes 9/4 pi, and less a full turn leaves 1/4
      // pi, 45 degrees clockwise.
      float Angle = 0;
      if (DX != 0) {
        Angle = std::atan2(DY, DX);
        if (Angle < 0) Angle += TwoPi;
      } else if (DY < 0) {
        Angle = 4.712389f;
      } else if (DY > 0) {
        Angle = 1.5707964f;
      }
      float Rotation = Angle + 1.5707964f;
      if (Rotation > TwoPi) Rotation -= TwoPi;
      FTransformer->SetRotation(Rotation);
      break;
    }
    case haBorderMove:
    case haShapeFillMove: {
      const TPointF Origin = FTransformer->GetOrigin();
      // Example: origin (100, 100) grabbed at (130, 120) stores the delta (30, 20); with the
      // pointer at (150, 125) the new origin is (120, 105).
      const float X = FBorderMoveLockX ? Origin.X : aX - FMoveOriginDelta.X;
      const float Y = FBorderMoveLockY ? Origin.Y : aY - FMoveOriginDelta.Y;
      FTransformer->AdjustDeviceOrigin(X, Y);
      break;
    }
    case haTopLeft:
    case haTop:
    case haTopRight:
    case haLeft:
    case haRight:
    case haBottomLeft:
    case haBottom:
    case haBottomRight: Resize(aX, aY); break;
    default: throw Exception(u"unknown action type");
  }
}

// ---------------------------------------------------------------------------
// Transformer
// ---------------------------------------------------------------------------

TkvShapeTransformer::TkvShapeTransformer()
    : FHandleVisProps(DefaultAdjustmentHandleVisibleProperties()),
      FShowHandles{stfBorder, stfRotation, stfInsideAdjust} {
  FRotationHandle = MakeHandle(haRotation, kOuterHandleSize);
  FBorderHandle = MakeHandle(haBorderMove, kOuterHandleSize);
  FShapeFillHandle = MakeHandle(haShapeFillMove, kOuterHandleSize);
  FTopLeft = MakeHandle(haTopLeft, kSizingHandleSize);
  FTop = MakeHandle(haTop, kSizingHandleSize);
  FTopRight = MakeHandle(haTopRight, kSizingHandleSize);
  FLeft = MakeHandle(haLeft, kSizingHandleSize);
  FRight = MakeHandle(haRight, kSizingHandleSize);
  FBottomLeft = MakeHandle(haBottomLeft, kSizingHandleSize);
  FBottom = MakeHandle(haBottom, kSizingHandleSize);
  FBottomRight = MakeHandle(haBottomRight, kSizingHandleSize);
  FBoundsAdjustHandles = NewAdjustmentHandleList();
  // The order decides overlaps: GetHandleAtXY searches from the end, so on a very small shape
  // FBottomRight wins over the others.
  for (const auto& H : {FTopLeft, FTop, FTopRight, FLeft, FRight, FBottomLeft, FBottom, FBottomRight})
    FBoundsAdjustHandles->AddHandle(H);
}

TkvShapeTransformer::~TkvShapeTransformer() = default;

Ref<IkvShapeAdjustmentHandle> TkvShapeTransformer::MakeHandle(TkvHandleAction Action, float Size) {
  // The same object is passed as both of its interfaces, one for the matrix and one for the state.
  return Ref<IkvShapeAdjustmentHandle>(new TkvOuterHandle(static_cast<IkvShapeTransformMatrix*>(this),
                                                          static_cast<IkvShapeTransformer*>(this), Action, Size));
}

void TkvShapeTransformer::CheckInitialized(const char16_t* Message) {
  if (!FOriginSet) throw Exception(Message);
}

// Takes the centre once and keeps it until FCenterSet is cleared, so the rotation point does not
// wander while a side is dragged. FCenterSize remembers the size it belongs to; AdjustDeviceWidth
// and AdjustDeviceHeight measure from that. Without a shape the centre is (0, 0).
void TkvShapeTransformer::EnsureCenter() {
  if (FCenterSet) return;
  const TSizeF Size = FShape ? FShape->GetSize() : TSizeF();
  FCenter = TPointF(Size.cx / 2, Size.cy / 2);
  FCenterSize = Size;
  FCenterSet = true;
}

void TkvShapeTransformer::UpdateMatrix() {
  EnsureCenter();
  const float W = FShape ? FShape->GetWidth() : 0;
  // Mirrors within the shape's own width: with W = 100, x = 30 becomes -30 and then 70.
  TMatrix M = FIsFlipped ? TMatrix::CreateScaling(-1, 1) * TMatrix::CreateTranslation(W, 0) : TMatrix::Identity();
  M = M * TMatrix::CreateTranslation(-FCenter.X, -FCenter.Y);
  // The live shift comes before the rotation and so runs along the shape's own axes; placed after
  // it, dragging the left side of a rotated shape would push it sideways.
  M = M * TMatrix::CreateTranslation(FLiveAdjustmentTranslate.X, FLiveAdjustmentTranslate.Y);
  M = M * TMatrix::CreateRotation(FRotation);
  M = M * TMatrix::CreateTranslation(FCenter.X, FCenter.Y);
  M = M * TMatrix::CreateScaling(FZoom, FZoom);
  M = M * TMatrix::CreateTranslation(FOrigin.X, FOrigin.Y);
  FMatrix_ShapeToDevice = M;
}

// The origin that would leave the shape where it is seen now if the centre were its true middle
// and the live shift zero. Example at zoom 1 without rotation: origin (10, 10), centre (50, 25),
// width dragged from 100 to 120 at the left, live shift -20. The middle (60, 25) maps to (50, 35),
// and less half the size the result is (-10, 10), so the right side stays at 110.
TPointF TkvShapeTransformer::OriginOffCenter() {
  const float W = FShape ? FShape->GetWidth() : 0;
  const float H = FShape ? FShape->GetHeight() : 0;
  const TPointF C = TPointF(W / 2, H / 2) * FMatrix_ShapeToDevice;
  return TPointF(C.X - W / 2 * FZoom, C.Y - H / 2 * FZoom);
}

void TkvShapeTransformer::DoUpdate() {
  if (FOnShapeUpdate) FOnShapeUpdate(FShape);
}

void TkvShapeTransformer::TransformPointToDevice(float& X, float& Y) {
  const TPointF P = TPointF(X, Y) * FMatrix_ShapeToDevice;
  X = P.X;
  Y = P.Y;
}
void TkvShapeTransformer::TransformPointToDevice(TPointF& Point) { Point = Point * FMatrix_ShapeToDevice; }
void TkvShapeTransformer::TransformPointToShape(float& X, float& Y) {
  const TPointF P = TPointF(X, Y) * FMatrix_ShapeToDevice.Inverse();
  X = P.X;
  Y = P.Y;
}
void TkvShapeTransformer::TransformPointToShape(TPointF& Point) { Point = Point * FMatrix_ShapeToDevice.Inverse(); }
void TkvShapeTransformer::TransformDistanceToDevice(float& X, float& Y) {
  // Rotation still applies, so at a quarter turn and zoom 2 a distance (10, 0) becomes vertical
  // and 20 long.
  const TPointF P = TPointF(X, Y) * WithoutTranslation(FMatrix_ShapeToDevice);
  X = P.X;
  Y = P.Y;
}
void TkvShapeTransformer::TransformDistanceToShape(float& X, float& Y) {
  const TPointF P = TPointF(X, Y) * WithoutTranslation(FMatrix_ShapeToDevice).Inverse();
  X = P.X;
  Y = P.Y;
}
void TkvShapeTransformer::TransformSizeToDevice(float& X, float& Y) {
  // Unlike a distance, a size takes the scale factors alone, so a width stays a width on a rotated
  // shape.
  const TPointF S = FMatrix_ShapeToDevice.ExtractScale();
  X *= S.X;
  Y *= S.Y;
}
void TkvShapeTransformer::TransformSizeToShape(float& X, float& Y) {
  const TPointF S = FMatrix_ShapeToDevice.Inverse().ExtractScale();
  X *= S.X;
  Y *= S.Y;
}
void TkvShapeTransformer::TransformPointToShapeUser(float& X, float& Y) {
  // Uses the inverse matrix from InitShape unless InitShapeUserMatrix has put another one in its
  // place.
  const TPointF P = TPointF(X, Y) * FMatrix_DeviceToUser;
  X = P.X;
  Y = P.Y;
}
TPointF TkvShapeTransformer::Transform_GetOrigin() { return FOrigin; }

Ref<IkvShapeAdjustmentHandleVisibleProperties> TkvShapeTransformer::GetHandleVisibleProperties() {
  return FHandleVisProps;
}
void TkvShapeTransformer::SetHandleVisibleProperties(const Ref<IkvShapeAdjustmentHandleVisibleProperties>& Value) {
  FHandleVisProps = Value;
}

void TkvShapeTransformer::InitShape(const Ref<IkvShape>& Shape, const TPointF& Origin, float Zoom) {
  // Another shape needs a new centre. For the same shape, a changed size does so only with
  // FResetCenterOnNewSize. The comparison has to come before FLastSize is overwritten below.
  if (!(Shape == FShape))
    FCenterSet = false;
  else if (FResetCenterOnNewSize && Shape && !(Shape->GetSize() == FLastSize))
    FCenterSet = false;
  FShape = Shape;
  FOrigin = Origin;
  FOriginSet = true;
  FZoom = Zoom;
  FLastSize = Shape ? Shape->GetSize() : TSizeF();
  UpdateMatrix();
  // Baseline for FinishMovement, which compares against it to see whether anything moved. It and
  // the inverse both need the matrix just built.
  FLastOriginOffCenter = OriginOffCenter();
  FMatrix_DeviceToUser = FMatrix_ShapeToDevice.Inverse();
}

void TkvShapeTransformer::InitShapeUserMatrix(const Ref<IkvShape>&, const TMatrix& ToUserMatrix) {
  // Call it after InitShape, which sets this matrix back to the plain inverse each time.
  FMatrix_DeviceToUser = ToUserMatrix;
}

float TkvShapeTransformer::GetRotation() { return FRotation; }

// Stores the value and notifies, but leaves the matrix alone; the rotation reaches it with the
// next UpdateMatrix, for instance when a repaint calls InitShape.
void TkvShapeTransformer::SetRotation(float Value) {
  if (Value == FRotation) return;
  FRotation = Value;
  DoUpdate();
}

void TkvShapeTransformer::SetRotationNoUpdate(float Value) {
  if (Value == FRotation) return;
  FRotation = Value;
  // With no callback to bring on a repaint, the matrix is rebuilt here. Before the first InitShape
  // there is nothing to build from, and InitShape will pick the rotation up.
  if (FShape && FOriginSet && FCenterSet) UpdateMatrix();
}

float TkvShapeTransformer::GetCenterX() {
  EnsureCenter();
  return FCenter.X;
}
float TkvShapeTransformer::GetCenterY() {
  EnsureCenter();
  return FCenter.Y;
}
TPointF TkvShapeTransformer::GetLiveAdjustmentTranslate() { return FLiveAdjustmentTranslate; }
TPointF TkvShapeTransformer::GetOrigin() {
  CheckInitialized(kMustBeInitialized);
  return FOrigin;
}
bool TkvShapeTransformer::GetOriginSet() { return FOriginSet; }
float TkvShapeTransformer::GetZoom() { return FZoom; }
TSizeF TkvShapeTransformer::GetLastSize() { return FLastSize; }
// The matrix keeps the old centre until UpdateMatrix next runs.
void TkvShapeTransformer::ResetCenter() { FCenterSet = false; }
bool TkvShapeTransformer::GetResetCenterOnNewSize() { return FResetCenterOnNewSize; }
void TkvShapeTransformer::SetResetCenterOnNewSize(bool Value) { FResetCenterOnNewSize = Value; }
bool TkvShapeTransformer::GetIsFlipped() { return FIsFlipped; }
void TkvShapeTransformer::SetIsFlipped(bool Value) {
  if (Value == FIsFlipped) return;
  FIsFlipped = Value;
  DoUpdate();
}
Ref<IkvShapeAdjustmentHandle> TkvShapeTransformer::GetSelectedHandle() { return FSelectedHandle; }
void TkvShapeTransformer::SetSelectedHandle(const Ref<IkvShapeAdjustmentHandle>& Value) { FSelectedHandle = Value; }
Ref<IkvShapeAdjustmentHandle> TkvShapeTransformer::GetPenEditAdjustHandle(bool Select) {
  // Without such a handle the current selection stays as it is.
  if (Select && FInsideLastPenPathPointHandle) FSelectedHandle = FInsideLastPenPathPointHandle;
  return FInsideLastPenPathPointHandle;
}
TkvShapeTransformerUpdate TkvShapeTransformer::GetOnShapeUpdate() { return FOnShapeUpdate; }
void TkvShapeTransformer::SetOnShapeUpdate(const TkvShapeTransformerUpdate& Value) { FOnShapeUpdate = Value; }
TkvShapeTransformerMove TkvShapeTransformer::GetOnShapeMove() { return FOnShapeMove; }
void TkvShapeTransformer::SetOnShapeMove(const TkvShapeTransformerMove& Value) { FOnShapeMove = Value; }
TkvShapeTransformerHandles TkvShapeTransformer::GetSupportHandles() { return FShowHandles; }
void TkvShapeTransformer::SetSupportHandles(TkvShapeTransformerHandles Value) { FShowHandles = Value; }

void TkvShapeTransformer::AdjustDeviceWidth(float Width, bool Origin) {
  if (!FShape) return;
  // The drag gives device pixels and the shape stores its own. Example: 240 at zoom 2 is a width
  // of 120; if the centre was taken at width 100, dragging the left side sets the shift to -20, so
  // the shape spans -20 to 100 and its right side has not moved.
  const float NewWidth = Width / FZoom;
  if (NewWidth == FShape->GetWidth()) return;
  // Must precede SetWidth, so that a centre not yet taken comes from the old size. The shift is
  // worked out from FCenterSize each time, not added up, so many small drag steps cause no drift.
  EnsureCenter();
  // Dragging the left side keeps the right one where it is.
  if (Origin) FLiveAdjustmentTranslate.X = FCenterSize.cx - NewWidth;
  FShape->SetWidth(NewWidth);
  UpdateMatrix();
  DoUpdate();
}

void TkvShapeTransformer::AdjustDeviceHeight(float Height, bool Origin) {
  if (!FShape) return;
  const float NewHeight = Height / FZoom;
  if (NewHeight == FShape->GetHeight()) return;
  EnsureCenter();
  // As for the width: the bottom side stays in place when the top one is dragged.
  if (Origin) FLiveAdjustmentTranslate.Y = FCenterSize.cy - NewHeight;
  FShape->SetHeight(NewHeight);
  UpdateMatrix();
  DoUpdate();
}

void TkvShapeTransformer::AdjustDeviceOrigin(float X, float Y) {
  // FOrigin is not changed here. The owner decides on the move and passes the new origin to
  // InitShape; without a callback nothing happens.
  if (FOnShapeMove) FOnShapeMove(FShape, TPointF(X, Y));
}

void TkvShapeTransformer::GetProperties(float& Rotation, float& Zoom, float& Width, float& Height) {
  CheckInitialized(kMustBeInitialized);
  Rotation = FRotation;
  Zoom = FZoom;
  Width = FShape ? FShape->GetWidth() : 0;
  Height = FShape ? FShape->GetHeight() : 0;
}

void TkvShapeTransformer::GetDeviceCenter(float& X, float& Y) {
  CheckInitialized(u"Transformer not initialized");
  // The rotation leaves the centre in place, so zoom and origin are enough: origin (10, 10),
  // centre (50, 25) and zoom 2 give (110, 60). The live shift is not included.
  X = FOrigin.X + GetCenterX() * FZoom;
  Y = FOrigin.Y + GetCenterY() * FZoom;
}

void TkvShapeTransformer::GetShapeCorners(TPointF& TopLeft, TPointF& TopRight, TPointF& BottomLeft,
                                          TPointF& BottomRight) {
  const float W = FShape ? FShape->GetWidth() : 0;
  const float H = FShape ? FShape->GetHeight() : 0;
  TopLeft = TPointF(0, 0);
  TopRight = TPointF(W, 0);
  BottomLeft = TPointF(0, H);
  BottomRight = TPointF(W, H);
}

// The names belong to the shape, not the screen: after a half turn TopLeft is the lowest point on
// the right.
void TkvShapeTransformer::GetDeviceCorners(TPointF& TopLeft, TPointF& TopRight, TPointF& BottomLeft,
                                           TPointF& BottomRight) {
  GetShapeCorners(TopLeft, TopRight, BottomLeft, BottomRight);
  TransformPointToDevice(TopLeft);
  TransformPointToDevice(TopRight);
  TransformPointToDevice(BottomLeft);
  TransformPointToDevice(BottomRight);
}

void TkvShapeTransformer::MoveHandleXY(const Ref<IkvShapeAdjustmentHandle>& Handle, float aX, float aY) {
  // A handle made before the origin moved is corrected by the distance moved.
  const TPointF Made = Handle->GetShapeOrigin();
  const TPointF Now = GetOrigin();
  Handle->TransformerMoveXY(aX + (Made.X - Now.X), aY + (Made.Y - Now.Y));
}
void TkvShapeTransformer::MoveHandleX(const Ref<IkvShapeAdjustmentHandle>& Handle, float aValue) {
  MoveHandleXY(Handle, aValue, Handle->GetY());
}
void TkvShapeTransformer::MoveHandleY(const Ref<IkvShapeAdjustmentHandle>& Handle, float aValue) {
  MoveHandleXY(Handle, Handle->GetX(), aValue);
}

void TkvShapeTransformer::FinishMovement(bool AllowShapeCustom, bool ForceNewOrigin) {
  if (AllowShapeCustom) {
    // A shape may finish the movement by itself; when it returns true, the centre, the live shift
    // and the callbacks are left to it.
    if (const auto Custom = Supports<IkvShapeCustomFinishMovement>(FShape))
      if (Custom->DoCustomFinishMovement(Ref<IkvShapeTransformer>(this))) return;
  }
  // Has to be read while the matrix still holds the old centre and live shift; both are cleared
  // next, and the position dragged to would be lost.
  TPointF P = OriginOffCenter();
  FCenterSet = false;
  FLiveAdjustmentTranslate = TPointF(0, 0);
  UpdateMatrix();
  if (!ForceNewOrigin) {
    // Nothing moved since InitShape, so the exact origin is taken instead of a recomputed one. If
    // the size is unchanged as well, no move is reported. ForceNewOrigin skips these checks and
    // reports the computed origin every time.
    if (P == FLastOriginOffCenter) P = FOrigin;
    if (P == FOrigin && FShape && FShape->GetSize() == FLastSize) {
      DoUpdate();
      return;
    }
  }
  if (FOnShapeMove) FOnShapeMove(FShape, P);
  DoUpdate();
}

bool TkvShapeTransformer::ShapeRectContains(float X, float Y) {
  TPointF P(X, Y);
  // The point is taken back into shape pixels, where even a rotated shape is an upright rectangle.
  TransformPointToShape(P);
  const float W = FShape ? FShape->GetWidth() : 0;
  const float H = FShape ? FShape->GetHeight() : 0;
  return TRectF(0, 0, W, H).Contains(P);
}

Ref<IkvShapeAdjustmentHandle> TkvShapeTransformer::GetHandleAtXY(float X, float Y) {
  // Tried in this order: inside handles, sizing handles, rotation handle, fill, border. Small
  // targets come first because the fill would otherwise swallow clicks on handles that lie over
  // it.
  if (FShowHandles.Empty() || !FOriginSet) return nullptr;
  // The handle painted on top wins.
  if (FInsideHandles)
    for (int32_t I = FInsideHandles->GetHandleCount() - 1; I >= 0; --I) {
      auto H = FInsideHandles->GetHandle(I);
      if (HandleContains(H, X, Y)) return H;
    }
  const bool Border = FShowHandles.Contains(stfBorder);
  if (Border)
    for (int32_t I = FBoundsAdjustHandles->GetHandleCount() - 1; I >= 0; --I) {
      auto H = FBoundsAdjustHandles->GetHandle(I);
      if (HandleContains(H, X, Y)) return H;
    }
  if (FShowHandles.Contains(stfRotation) && HandleContains(FRotationHandle, X, Y)) return FRotationHandle;
  if (!Border) return nullptr;
  if (IsPointInFill(X, Y)) {
    // The cast holds because the constructor makes this handle through MakeHandle, which creates a
    // TkvOuterHandle.
    static_cast<TkvOuterHandle*>(FShapeFillHandle.get())->_SetMoveOriginDelta(X - FOrigin.X, Y - FOrigin.Y);
    return FShapeFillHandle;
  }
  TPointF P(X, Y);
  TransformPointToShape(P);
  const float W = FShape ? FShape->GetWidth() : 0;
  const float H = FShape ? FShape->GetHeight() : 0;
  // Half the border band's width in shape pixels, at least 1. With size 16 it is 4 at zoom 2,
  // which is 8 device pixels on either side of the edge; at zoom 16 the computed 0.5 is raised to
  // 1.
  const float B = std::max(FBorderHandle->GetSize() / FZoom / 2, 1.0f);
  // Top, left, right and bottom strips, overlapping at the corners. They are reached only by
  // points the fill test turned down, such as those just outside the shape.
  const TRectF Bands[] = {TRectF(-B, -B, W + B, B), TRectF(-B, -B, B, H + B), TRectF(W - B, -B, W + B, H + B),
                          TRectF(-B, H - B, W + B, H + B)};
  for (const TRectF& R : Bands)
    if (R.Contains(P)) {
      static_cast<TkvOuterHandle*>(FBorderHandle.get())->_SetMoveOriginDelta(X - FOrigin.X, Y - FOrigin.Y);
      return FBorderHandle;
    }
  return nullptr;
}

// False for a shape without DrawingML support, such as an SVG shape. The stroke test relies on it
// before it uses the paint style's pointer.
bool TkvShapeTransformer::HasPaintStyle() {
  const auto Support = Supports<IkvShapeDrawingMLSupport>(FShape);
  return Support && Support->GetPaintStyle();
}

bool TkvShapeTransformer::RectFallback(const TRectF& aRect) {
  TRectF R = aRect;
  R.NormalizeRect();
  TPointF A = R.TopLeft(), B = R.BottomRight();
  TransformPointToShape(A);
  TransformPointToShape(B);
  const float W = FShape ? FShape->GetWidth() : 0;
  const float H = FShape ? FShape->GetHeight() : 0;
  return TRectF(A, B).IntersectsWith(TRectF(0, 0, W, H));
}

bool TkvShapeTransformer::IsPointInFill(float X, float Y) {
  // With a path extension the real outline decides; without one the shape counts as its full
  // rectangle.
  if (FPathExt) return bool(FPathExt->ShapeFillHit(X, Y, true));
  return ShapeRectContains(X, Y);
}

bool TkvShapeTransformer::IsPointInStroke(float X, float Y, float Extra) {
  if (FPathExt && HasPaintStyle()) {
    const float Stroke = Supports<IkvShapeDrawingMLSupport>(FShape)->GetPaintStyle()->GetStrokeSize();
    // The stroke size is in shape pixels and Extra in device pixels, so only the former is scaled:
    // stroke 3, zoom 2 and Extra 4 test a width of 10. In the fallback below, a point inside the
    // rectangle counts as a stroke hit.
    return bool(FPathExt->ShapePathHit(X, Y, Stroke * FZoom + Extra));
  }
  return ShapeRectContains(X, Y);
}

bool TkvShapeTransformer::RectIntersectsFill(const TRectF& aRect) {
  if (FPathExt && HasPaintStyle()) return FPathExt->ShapeFillIntersectsRect(aRect, true);
  return RectFallback(aRect);
}

bool TkvShapeTransformer::RectIntersectsStroke(const TRectF& aRect, float Extra) {
  if (FPathExt && HasPaintStyle()) return FPathExt->ShapeStrokeIntersectsRect(aRect, Extra);
  return RectFallback(aRect);
}

Ref<IkvShapeAdjustmentHandles> TkvShapeTransformer::InsideAdjustHandles() {
  // Made on demand, so after SetInsideAdjustHandles(nullptr) the next caller gets a fresh list.
  if (!FInsideHandles) FInsideHandles = NewAdjustmentHandleList();
  return FInsideHandles;
}
Ref<IkvShapeAdjustmentHandle> TkvShapeTransformer::InsideAdjustHandleLastPenPathPoint() {
  return FInsideLastPenPathPointHandle;
}
void TkvShapeTransformer::SetInsideAdjustHandles(const Ref<IkvShapeAdjustmentHandles>& AdjustmentHandles) {
  FInsideHandles = AdjustmentHandles;
}
void TkvShapeTransformer::SetInsideAdjustHandleLastPenPathPoint(const Ref<IkvShapeAdjustmentHandle>& AdjustmentHandle) {
  FInsideLastPenPathPointHandle = AdjustmentHandle;
}
void TkvShapeTransformer::ClearInsideAdjustHandles() {
  // Empties the list but keeps it, so whoever holds a reference sees it empty too;
  // SetInsideAdjustHandles swaps the list itself.
  if (FInsideHandles) FInsideHandles->Clear();
  FInsideLastPenPathPointHandle = nullptr;
}

Ref<IkvShapeAdjustmentHandles> TkvShapeTransformer::BoundsAdjustHandles() { return FBoundsAdjustHandles; }
Ref<IkvShapeAdjustmentHandle> TkvShapeTransformer::RotationAdjustHandle() { return FRotationHandle; }
Ref<IkvShapeAdjustmentHandle> TkvShapeTransformer::BorderHandle() { return FBorderHandle; }

void TkvShapeTransformer::TransfromBoundsToDevice(TRectF& RectF) {
  TPointF C[4] = {RectF.TopLeft(), TPointF(RectF.Right, RectF.Top), TPointF(RectF.Left, RectF.Bottom),
                  RectF.BottomRight()};
  // All four corners are needed: of a square turned by 45 degrees, top left and bottom right end
  // up on one vertical line and would give no width.
  for (TPointF& P : C) TransformPointToDevice(P);
  RectF = TRectF(C[0], C[0]);
  for (const TPointF& P : C) {
    RectF.Left = std::min(RectF.Left, P.X);
    RectF.Top = std::min(RectF.Top, P.Y);
    RectF.Right = std::max(RectF.Right, P.X);
    RectF.Bottom = std::max(RectF.Bottom, P.Y);
  }
}

void TkvShapeTransformer::_GetHandleXY(TkvHandleAction Action, float& X, float& Y) {
  Ref<IkvShapeAdjustmentHandle> H;
  switch (Action) {
    case haRotation: H = FRotationHandle; break;
    case haBorderMove: H = FBorderHandle; break;
    case haShapeFillMove: H = FShapeFillHandle; break;
    case haTopLeft: H = FTopLeft; break;
    case haTop: H = FTop; break;
    case haTopRight: H = FTopRight; break;
    case haLeft: H = FLeft; break;
    case haRight: H = FRight; break;
    case haBottomLeft: H = FBottomLeft; break;
    case haBottom: H = FBottom; break;
    case haBottomRight: H = FBottomRight; break;
    default: throw Exception(u"Unknown handle action");
  }
  // The position under the current matrix, so the result changes as soon as a resize has rebuilt
  // it.
  const TPointF P = H->GetPoint();
  X = P.X;
  Y = P.Y;
}

// Copies geometry and display settings. The shape itself is shared, so a resize through the copy
// shows in the source as well. The outer handles are left out because they are tied to their own
// transformer; callbacks, selection, inside handles and path extension are not carried over
// either.
void TkvShapeTransformer::CopyFrom(const TkvShapeTransformer& S) {
  FHandleVisProps = S.FHandleVisProps;
  FShowHandles = S.FShowHandles;
  FMatrix_ShapeToDevice = S.FMatrix_ShapeToDevice;
  FOriginSet = S.FOriginSet;
  FShape = S.FShape;
  FOrigin = S.FOrigin;
  FZoom = S.FZoom;
  FRotation = S.FRotation;
  FCenterSet = S.FCenterSet;
  FCenter = S.FCenter;
  FCenterSize = S.FCenterSize;
  FLiveAdjustmentTranslate = S.FLiveAdjustmentTranslate;
  FLastOriginOffCenter = S.FLastOriginOffCenter;
  FLastSize = S.FLastSize;
  FIsFlipped = S.FIsFlipped;
  FNewPathExtProc = S.FNewPathExtProc;
}

void TkvShapeTransformer::ReplaceShape(const Ref<IkvShape>& Shape, float OffsetX, float OffsetY) {
  if (!Supports<IkvShapeDrawingMLSupport>(Shape)) throw Exception(u"shape is not drawingml");
  if (!FOriginSet) throw Exception(u"transformer is not in a valid state");
  FShape = Shape;
  FCenterSet = false;
  EnsureCenter();
  // The new shape's middle plus the offset goes through the matrix still built for the old shape,
  // so UpdateMatrix must wait until the origin is known. Example: zoom 2, no rotation or live
  // shift, origin (10, 10), middle (50, 25) and an offset worth 5 pixels in X give P = (120, 60)
  // and Q = (20, 10).
  TPointF P(FCenter.X + EmuToPixels(OffsetX), FCenter.Y + EmuToPixels(OffsetY));
  TransformPointToDevice(P);
  TPointF Q(P.X - FCenter.X * FZoom, P.Y - FCenter.Y * FZoom);
  // The same place as at the last InitShape, so the exact origin is kept rather than a recomputed
  // one.
  if (Q == FLastOriginOffCenter)
    Q = FOrigin;
  else
    FOrigin = Q;
  UpdateMatrix();
  if (FOnShapeMove) FOnShapeMove(FShape, Q);
}

Ref<IkvShapeTransformerPathExt> TkvShapeTransformerExt::GetPathExt(bool CreateNew) {
  if (CreateNew && FNewPathExtProc) {
    Ref<IkvShapeTransformerPathExt> Ext;
    // A procedure that leaves Ext unset clears the current extension, and the hit tests go back to
    // the shape's rectangle.
    FNewPathExtProc(Ext);
    FPathExt = Ext;
  }
  return FPathExt;
}

// ---------------------------------------------------------------------------
// Unit routines
// ---------------------------------------------------------------------------

Ref<IkvShapeTransformer> CreateShapeTransformer(const TkvShapeTransformerUpdate& OnShapeUpdate,
                                                const TkvShapeTransformerMove& OnShapeMove, bool KeepCenter,
                                                TkvShapeNewPathExtProc NewPathExtProc) {
  TkvShapeTransformer* T;
  if (NewPathExtProc) {
    auto* Ext = new TkvShapeTransformerExt();
    Ext->SetNewPathExtProc(NewPathExtProc);
    T = Ext;
  } else {
    T = new TkvShapeTransformer();
  }
  // Held by a Ref before the setters run, so an exception in one of them does not leak the object.
  Ref<IkvShapeTransformer> R(static_cast<IkvShapeTransformer*>(T));
  // KeepCenter holds the rotation centre while the size changes from one InitShape to the next;
  // otherwise each new size moves it to the new middle.
  R->SetResetCenterOnNewSize(!KeepCenter);
  R->SetOnShapeUpdate(OnShapeUpdate);
  R->SetOnShapeMove(OnShapeMove);
  return R;
}

Ref<IkvShapeTransformer> CloneShapeTransformer(const Ref<IkvShapeTransformer>& Source) {
  if (!Source) return nullptr;
  // Copying needs the fields of TkvShapeTransformer, so for any other implementation, as for null,
  // the result is null.
  auto* S = dynamic_cast<TkvShapeTransformer*>(Source.get());
  if (!S) return nullptr;
  TkvShapeTransformer* T =
      dynamic_cast<TkvShapeTransformerExt*>(S) ? new TkvShapeTransformerExt() : new TkvShapeTransformer();
  Ref<IkvShapeTransformer> R(static_cast<IkvShapeTransformer*>(T));
  T->CopyFrom(*S);
  return R;
}

void ReplaceTransformerShape(const Ref<IkvShapeTransformer>& Transformer, const Ref<IkvShape>& Shape, float OffsetX,
                             float OffsetY) {
  auto* T = dynamic_cast<TkvShapeTransformer*>(Transformer.get());
  // Reached for a null transformer as well as for a foreign implementation.
  if (!T) throw Exception(u"transformer is not in a valid state");
  T->ReplaceShape(Shape, OffsetX, OffsetY);
}

// This and the two tests below use the transformer unchecked; callers test for null first, as
// CoreRender does.
bool TransformerShowsInsideHandles(const Ref<IkvShapeTransformer>& Transformer) {
  return Transformer->GetSupportHandles().Contains(stfInsideAdjust);
}
bool TransformerShowsOuterHandles(const Ref<IkvShapeTransformer>& Transformer) {
  const auto H = Transformer->GetSupportHandles();
  return H.Contains(stfBorder) || H.Contains(stfRotation);
}
bool TransformerShowsHandles(const Ref<IkvShapeTransformer>& Transformer) {
  return !Transformer->GetSupportHandles().Empty();
}
