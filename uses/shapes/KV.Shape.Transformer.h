// The shape transformer maps between a shape's own coordinates and the pixels of the
// surface it is drawn on, owns the handles offered around the shape, hit-tests points and
// rectangles against the shape and its handles, and turns handle drags into size, move and
// rotation changes that it reports through its two events. The eleven outer handles (the
// rotation, border and fill handles and eight sizing handles) live here too.
// One thread at a time: the owner serialises drawing and editing.
#pragma once
#include "KV.Shape.Intf.h"

// Makes a new path extension for one drawing.
using TkvShapeNewPathExtProc = void (*)(Ref<IkvShapeTransformerPathExt>& ShapeTransformerPathExt);

enum TkvHandleAction : uint8_t {
  haRotation,
  haBorderMove,
  haShapeFillMove,
  haTopLeft,
  haTop,
  haTopRight,
  haLeft,
  haRight,
  haBottomLeft,
  haBottom,
  haBottomRight
};

class TkvShapeTransformer;

// A handle of the outer ring. It refers to its transformer without holding it: the
// transformer owns its handles.
class TkvOuterHandle : public TInterfacedObject, public IkvShapeAdjustmentHandle {
 public:
  TkvOuterHandle(IkvShapeTransformMatrix* Matrix, IkvShapeTransformer* Transformer, TkvHandleAction Action, float Size);

  void _SetMoveOriginDelta(float X, float Y);
  TkvHandleAction Action() const { return FAction; }

  float GetSize() override;
  float GetX() override;
  float GetY() override;
  // Device position; raises before the transformer's first InitShape.
  TPointF GetPoint() override;
  float GetLineToX() override;
  float GetLineToY() override;
  bool GetHasLineTo() override;
  TkvShapeRenderHandleStyle GetHandleStyle() override;
  TkvShapeRenderHandleMovement GetHandleMovement() override;
  TkvShapeHandleKind GetHandleKind() override;
  TCursor GetCursor() override;
  bool GetCanDeletePoint() override;
  TPointF GetShapeOrigin() override;
  // Moves along one axis only: the other coordinate of a move keeps the origin's.
  void TransformerMoveX(float aValue) override;
  void TransformerMoveY(float aValue) override;
  // Device coordinates: rotates, moves or resizes by the handle's action.
  void TransformerMoveXY(float aX, float aY) override;

 private:
  void Resize(float aX, float aY);

  TPointF FMoveOriginDelta;
  bool FBorderMoveLockX = false;
  bool FBorderMoveLockY = false;
  TkvHandleAction FAction;
  float FSize;
  int32_t FSizerDegrees;
  IkvShapeTransformMatrix* FMatrix;
  IkvShapeTransformer* FTransformer;
};

class TkvShapeTransformer : public TInterfacedObject,
                            public IkvShapeOutsideAdjustHandles,
                            public IkvShapeInsideAdjustHandles,
                            public IkvShapeTransformer {
 public:
  TkvShapeTransformer();
  ~TkvShapeTransformer() override;

  // IkvShapeTransformMatrix
  void TransformPointToDevice(float& X, float& Y) override;
  void TransformPointToDevice(TPointF& Point) override;
  void TransformPointToShape(float& X, float& Y) override;
  void TransformPointToShape(TPointF& Point) override;
  void TransformDistanceToDevice(float& X, float& Y) override;
  void TransformDistanceToShape(float& X, float& Y) override;
  void TransformSizeToDevice(float& X, float& Y) override;
  void TransformSizeToShape(float& X, float& Y) override;
  void TransformPointToShapeUser(float& X, float& Y) override;
  TPointF Transform_GetOrigin() override;

  // IkvShapeTransformer
  Ref<IkvShapeAdjustmentHandleVisibleProperties> GetHandleVisibleProperties() override;
  void SetHandleVisibleProperties(const Ref<IkvShapeAdjustmentHandleVisibleProperties>& Value) override;
  void InitShape(const Ref<IkvShape>& Shape, const TPointF& Origin, float Zoom) override;
  void InitShapeUserMatrix(const Ref<IkvShape>& Shape, const TMatrix& ToUserMatrix) override;
  float GetRotation() override;
  void SetRotation(float Value) override;
  void SetRotationNoUpdate(float Value) override;
  float GetCenterX() override;
  float GetCenterY() override;
  TPointF GetLiveAdjustmentTranslate() override;
  TPointF GetOrigin() override;
  bool GetOriginSet() override;
  float GetZoom() override;
  TSizeF GetLastSize() override;
  void ResetCenter() override;
  bool GetResetCenterOnNewSize() override;
  void SetResetCenterOnNewSize(bool Value) override;
  bool GetIsFlipped() override;
  void SetIsFlipped(bool Value) override;
  Ref<IkvShapeAdjustmentHandle> GetSelectedHandle() override;
  void SetSelectedHandle(const Ref<IkvShapeAdjustmentHandle>& Value) override;
  Ref<IkvShapeAdjustmentHandle> GetPenEditAdjustHandle(bool Select) override;
  TkvShapeTransformerUpdate GetOnShapeUpdate() override;
  void SetOnShapeUpdate(const TkvShapeTransformerUpdate& Value) override;
  TkvShapeTransformerMove GetOnShapeMove() override;
  void SetOnShapeMove(const TkvShapeTransformerMove& Value) override;
  TkvShapeTransformerHandles GetSupportHandles() override;
  void SetSupportHandles(TkvShapeTransformerHandles Value) override;
  void AdjustDeviceWidth(float Width, bool Origin) override;
  void AdjustDeviceHeight(float Height, bool Origin) override;
  void AdjustDeviceOrigin(float X, float Y) override;
  void GetProperties(float& Rotation, float& Zoom, float& Width, float& Height) override;
  void GetDeviceCenter(float& X, float& Y) override;
  void GetDeviceCorners(TPointF& TopLeft, TPointF& TopRight, TPointF& BottomLeft, TPointF& BottomRight) override;
  void GetShapeCorners(TPointF& TopLeft, TPointF& TopRight, TPointF& BottomLeft, TPointF& BottomRight) override;
  void MoveHandleX(const Ref<IkvShapeAdjustmentHandle>& Handle, float aValue) override;
  void MoveHandleY(const Ref<IkvShapeAdjustmentHandle>& Handle, float aValue) override;
  void MoveHandleXY(const Ref<IkvShapeAdjustmentHandle>& Handle, float aX, float aY) override;
  void FinishMovement(bool AllowShapeCustom, bool ForceNewOrigin) override;
  Ref<IkvShapeAdjustmentHandle> GetHandleAtXY(float X, float Y) override;
  bool IsPointInFill(float X, float Y) override;
  bool IsPointInStroke(float X, float Y, float Extra) override;
  bool RectIntersectsFill(const TRectF& aRect) override;
  bool RectIntersectsStroke(const TRectF& aRect, float Extra) override;

  // IkvShapeInsideAdjustHandles
  Ref<IkvShapeAdjustmentHandles> InsideAdjustHandles() override;
  Ref<IkvShapeAdjustmentHandle> InsideAdjustHandleLastPenPathPoint() override;
  void SetInsideAdjustHandles(const Ref<IkvShapeAdjustmentHandles>& AdjustmentHandles) override;
  void SetInsideAdjustHandleLastPenPathPoint(const Ref<IkvShapeAdjustmentHandle>& AdjustmentHandle) override;
  void ClearInsideAdjustHandles() override;

  // IkvShapeOutsideAdjustHandles
  Ref<IkvShapeAdjustmentHandles> BoundsAdjustHandles() override;
  Ref<IkvShapeAdjustmentHandle> RotationAdjustHandle() override;
  Ref<IkvShapeAdjustmentHandle> BorderHandle() override;

  // A shape-space rectangle becomes the device bounding box of its four corners.
  void TransfromBoundsToDevice(TRectF& RectF);
  // The device position of the outer handle of Action.
  void _GetHandleXY(TkvHandleAction Action, float& X, float& Y);

  // The state a clone copies.
  void CopyFrom(const TkvShapeTransformer& Source);
  void SetNewPathExtProc(TkvShapeNewPathExtProc Proc) { FNewPathExtProc = Proc; }
  // Hands the shape of a geometry copy over (see ReplaceTransformerShape).
  void ReplaceShape(const Ref<IkvShape>& Shape, float OffsetX, float OffsetY);

 protected:
  Ref<IkvShapeTransformerPathExt> FPathExt;
  TkvShapeNewPathExtProc FNewPathExtProc = nullptr;

 private:
  void CheckInitialized(const char16_t* Message);
  void EnsureCenter();
  void UpdateMatrix();
  TPointF OriginOffCenter();
  bool ShapeRectContains(float X, float Y);
  bool RectFallback(const TRectF& aRect);
  bool HasPaintStyle();
  void DoUpdate();
  Ref<IkvShapeAdjustmentHandle> MakeHandle(TkvHandleAction Action, float Size);

  Ref<IkvShapeAdjustmentHandleVisibleProperties> FHandleVisProps;
  TkvShapeTransformerUpdate FOnShapeUpdate;
  TkvShapeTransformerMove FOnShapeMove;
  TkvShapeTransformerHandles FShowHandles;
  TMatrix FMatrix_ShapeToDevice;
  TMatrix FMatrix_DeviceToUser;
  bool FOriginSet = false;
  Ref<IkvShape> FShape;
  TPointF FOrigin;
  float FZoom = 1;
  float FRotation = 0;
  bool FCenterSet = false;
  TPointF FCenter;
  TSizeF FCenterSize;
  TPointF FLiveAdjustmentTranslate;
  TSizeF FLastSize;
  TPointF FLastOriginOffCenter;
  bool FResetCenterOnNewSize = true;
  bool FIsFlipped = false;
  Ref<IkvShapeAdjustmentHandles> FInsideHandles;
  Ref<IkvShapeAdjustmentHandles> FBoundsAdjustHandles;
  Ref<IkvShapeAdjustmentHandle> FRotationHandle;
  Ref<IkvShapeAdjustmentHandle> FBorderHandle;
  Ref<IkvShapeAdjustmentHandle> FShapeFillHandle;
  Ref<IkvShapeAdjustmentHandle> FInsideLastPenPathPointHandle;
  Ref<IkvShapeAdjustmentHandle> FSelectedHandle;
  Ref<IkvShapeAdjustmentHandle> FTopLeft, FTop, FTopRight, FLeft, FRight, FBottomLeft, FBottom, FBottomRight;
};

// The transformer that also makes a path extension for every drawing.
class TkvShapeTransformerExt : public TkvShapeTransformer, public IkvShapeTransformerPathExtSupport {
 public:
  TkvShapeTransformerExt() = default;
  // With CreateNew and a procedure held, a new extension replaces the current one.
  Ref<IkvShapeTransformerPathExt> GetPathExt(bool CreateNew) override;
};

// An extended transformer when NewPathExtProc is given, else a plain one.
Ref<IkvShapeTransformer> CreateShapeTransformer(const TkvShapeTransformerUpdate& OnShapeUpdate,
                                                const TkvShapeTransformerMove& OnShapeMove, bool KeepCenter,
                                                TkvShapeNewPathExtProc NewPathExtProc);
// Null for null. Copies the geometry state, the shape and the handle look (both shared);
// events, selection, inside handles, the path extension and the user matrix start afresh.
Ref<IkvShapeTransformer> CloneShapeTransformer(const Ref<IkvShapeTransformer>& Source);
// After Shape, a DrawingML geometry copy whose origin moved by (OffsetX, OffsetY) EMU,
// replaced the transformer's shape: re-centres and raises OnShapeMove with the new origin.
void ReplaceTransformerShape(const Ref<IkvShapeTransformer>& Transformer, const Ref<IkvShape>& Shape, float OffsetX,
                             float OffsetY);
bool TransformerShowsInsideHandles(const Ref<IkvShapeTransformer>& Transformer);
bool TransformerShowsOuterHandles(const Ref<IkvShapeTransformer>& Transformer);
bool TransformerShowsHandles(const Ref<IkvShapeTransformer>& Transformer);
