// The vector shape of an element: a DrawingML or SVG geometry stored as text, which gives the
// element its outline (the data's texture) and the mask of its fill area (an LA texture), and
// answers hit tests. Rendering, bounds and hit tests run on the shape subsystem (AGG).
#pragma once

#include <memory>

#include "KV.SafeIntf.h"
#include "KV.Shape.BitmapFactory.h"
#include "KV.Shape.Intf.h"
#include "LM.Presentations.h"
#include "LM.PresentationsUndo.h"
#include "LM.SlideElementImage.h"
#include "LM.SlideElementShapeContextMenu.FMX.h"

class TkvShapeResourceData;

// The persistent half: the shape as text ("shape_data" of a presentation's resource_shape
// row) and the stroke the element copies from its border before every preparation (not
// stored). Each resource owns exactly one data object, made on first use.
class TkvShapeResource : public TkvShowResource {
 public:
  // Stroke on, ARGB FF202020, 2.0 wide, round joins. Of type rtShape.
  TkvShapeResource();
  // Detaches and frees the data.
  ~TkvShapeResource() override;

  // Loads the preset file of the program's shapes folder (when it exists) into the
  // process-wide preset collection.
  static void InitPresets();
  // The module's start: the presets, then the default paint style of every shape (fill
  // FF4174C6, stroke FF202020 at 2.0, stroke and fill on, no path tracing, the pen path's end
  // traced in red).
  static void InitModule();

  String ShapeData();
  // Stores the text; when it changed and data exists the data drops its shape.
  void SetShapeData(const String& Value);
  // Stores the text only (the data already holds the new shape).
  void SetShapeDataNoChange(const String& Value);
  // Under the resource lock: a different text is stored and the resource hash goes stale;
  // true when it changed.
  bool StoreShapeData(const String& Text);
  void LoadFromXML(const String& XML) { SetShapeData(XML); }
  // The serialised preset "defaultRect" as custom geometry.
  static String GetDefaultShapeData();
  void LoadDefaultShape() { LoadFromXML(GetDefaultShapeData()); }
  // An empty valid DrawingML shape of the element's size in output pixels (for drawing with
  // the pen); with SessionUserCreatedPenEditMode the data starts a new pen path.
  void SetEmptyShape(bool SessionUserCreatedPenEditMode);
  bool SessionUserCreated();
  bool IsEmptyCustomShape();

  // The data's effective value when data exists, else the field; writing stores the field and
  // hands it to the data, which re-applies the stroke when it differs.
  bool StrokeEnabled();
  void SetStrokeEnabled(bool Value);
  TAlphaColor StrokeColor();
  void SetStrokeColor(TAlphaColor Value);
  float StrokeSize();
  void SetStrokeSize(float Value);
  // Read from the data's paint style when data exists; writing sets the paint style's join
  // and cap (round: round/round, mitre: miter/square, bevel: bevel/butt).
  TkvElementBorderJoin StrokeJoin();
  void SetStrokeJoin(TkvElementBorderJoin Value);

  // The data, made when missing (nil without a controller).
  TkvShapeResourceData* ResourceData();
  TkvShapeResourceData* ExistingResourceData() const { return FResourceData; }

  void InitUndoStackInfo(const Ref<IkvUndoStack>& AUndoStack) override;
  // The base part, then the text's UTF-16 bytes (FF FF 1F 00 when empty).
  void UpdateResourceHash(uint32_t& Hash) override;
  // The base part, then the uid the same way: shape data are never shared.
  void UpdateDataHash(uint32_t& Hash) override;
  // The base part; a clipped rotated render is prepared again.
  void UpdateClipping() override;
  using TkvShowResource::Assign;
  using TkvShowResource::AssignTo;
  // Both locked: the base part and the source's text.
  void Assign(TkvShowResource* Src) override;
  // Presentation rows only: the text of "shape_data" (empty or null is the default shape).
  void Assign(TlmFileMgr* FileMgr, const std::vector<TkvDataSet*>& Src, bool MediaData, TkvSQLiteDB* DB,
              const String& MediaPath, const String& MediaPathAlt) override;
  // Presentation rows only: "shape_data", except for the untouched default rectangle.
  void AssignTo(const std::vector<TkvDataSet*>& Dest, bool MediaData, TkvSQLiteDB* DB,
                TkvElementPainter* Painter) override;
  // The one data object of this resource, in the controller's list but never freed by the
  // collector.
  TkvShowResourceData* CreateResourceData(uint32_t ADataHash) override;

 private:
  friend class TkvShapeResourceData;

  // Stores Value here and, when the data is made, in the data's copy (Field); a changed copy
  // strokes the shape again.
  template <typename T>
  void SetStrokeValue(T& Own, T TkvShapeResourceData::*Field, T Value);
  // The shape is shown by an editor's controller.
  bool IsEditing() const;
  // The untouched default rectangle (not written back).
  bool IsUntouchedDefault();

  TkvShapeResourceData* FResourceData = nullptr;
  // Guarded by the resource lock.
  String FShapeData;
  bool FSessionUserCreated = false;
  bool FStrokeEnabled = true;
  TAlphaColor FStrokeColor = 0xFF202020;
  float FStrokeSize = 2.0f;
  TkvElementBorderJoin FStrokeJoin = ebjRound;
};

// The run-time half: the parsed shape fitted to the element, a transformer for the element's
// screen geometry, the outline texture, the fill mask and the handles layer, hit tests.
// The prepare thread builds, the render thread reads the textures under the data lock, the
// user-interface thread tests and edits.
class TkvShapeResourceData : public TkvImageResourceDataBase {
 public:
  enum TPenAction : uint8_t { paNone, paNewPath, paExtendPath, paClosePath };

  TkvShapeResourceData(const Ref<IkvShowResourceDataList>& Owner, TkvShapeResource* ShapeResource);
  // Detaches from the resource.
  ~TkvShapeResourceData() override;

  // The parsed shape, built on first use; text that is empty, does not parse or fails the
  // check shows the placeholder (a red box with both diagonals) and leaves its message in
  // ShapeError.
  Ref<IkvShape> Shape();
  String ShapeError();
  TkvSlideElement* Element() const;
  TkvShapeResource* Resource() const { return FResource; }
  TPointF RotationCenter();
  // The polygons text wraps in: the shape's fills, else its text rectangle; nil without a
  // shape. Fitted to the element first when not prepared.
  Ref<IkvPolygonWrap> ShapeWrap();
  bool IsEmptyCustomShape();
  bool SolidMask();
  int64_t Revision();
  bool LastRenderRectWasClipped();
  TPenAction PenAction();
  bool CanEditPoints();

  Ref<IkvTexture> MaskTexture();
  Ref<IkvTexture> HandlesTexture();

  // The outline box on the screen at rotation 0 or at the element's rotation; with Hot
  // computed afresh for the element's current size.
  TkvVectorRectF ScreenOuterDims(TkvSlideElement* AElement, bool Hot);
  TkvVectorRectF ScreenOuterAngleDims(TkvSlideElement* AElement, bool Hot);
  // The screen rectangle of the render, resp. of the fill area, at a rotation.
  TkvVectorRectF PaintCordsRotated(TkvSlideElement* AElement, int32_t Rotation);
  TkvVectorRectF VectorCordsFillRotated(TkvSlideElement* AElement, int32_t Rotation);
  TkvVectorRectF PaintCordsHandles(TkvSlideElement* AElement);

  // Hit tests; points are relative to the whole-pixel top left of the element's screen
  // rectangle. The point hits the fill, or the effective stroke at least 4.0 wide; the
  // rectangle (rubber band) the fill, or the stroke at least 6.0 wide.
  bool MouseOver(const TPointF& Point);
  bool MouseOver(const TRectF& Rect);

  // The resource text changed: the shape and the transformer go, the textures are made anew.
  void ShapeDataChanged();
  // Under the data lock: the textures go, unprepared, the bounds computed again.
  void InvalidateTextures();
  // After the resource finished making the data: counts the revision, then the base change.
  void Changed() override;

  void DeviceChanged() override;
  void DeviceLost() override;
  bool SupportsResize() override { return false; }
  bool Transparent() override { return true; }
  bool CanFocus() override { return false; }
  // The geometry, then the image base's prepare (outline texture, mask, handles).
  bool Prepare(bool Flag, TkvSlideElement* AElement, TkvShowResource* AResource) override;
  // The shape and the textures go, then the base release.
  void FreeResourceData();
  TkvVectorRectF GetPaintRect(TkvSlideElement* AElement) override;
  // The text bounds and the raster bounds (with the handles in the editor) of the render.
  TkvVectorRectF GetTextBounds(const TkvVectorRectF& Rect);
  TkvVectorRectF GetRasterBounds(const TkvVectorRectF& Rect);
  // What the painter reaches: the raster bounds, resp. the text bounds.
  TkvVectorRectF GetMinMaxDims(const TkvVectorRectF& ScreenDims) override { return GetRasterBounds(ScreenDims); }
  TkvVectorRectF GetMinMaxDimsReal(const TkvVectorRectF& ScreenDims) override { return GetTextBounds(ScreenDims); }
  void LoadBitmap(TkvBitmap& Bitmap) override;

  // --- Editing in place ------------------------------------------------------------------------
  // The editor reshapes a selected shape where it stands: handle drags, point editing (points
  // added on a segment and deleted) and a pen that draws a new path click by click. Every edit
  // logs before and after snapshots on the undo stack. All of it runs on the user-interface
  // thread, taking the controller lock before the data lock.

  // Point editing is on and the element is selected; writing switches it (when allowed).
  bool EditPointsMode();
  void SetEditPointsMode(bool Value);
  // True begins point editing, false ends it (when allowed).
  void SetCanEditPoints(bool Value);
  // A pen path is being drawn; writing begins pen editing or finishes the path open.
  bool PenEditMode();
  void SetPenEditMode(bool Value);
  // Pen editing is on and nothing was drawn yet.
  bool PenEditModeEmpty();
  // Not for a scripture element nor for the background.
  bool AllowEditPointsMode();
  // The one procedure that fills the shape's context menu (registered at start-up).
  static void SetShapeMenuSetupProc(TkvShapeMenuSetupProc Proc);
  // The transformer the edits and hit tests use, made when missing.
  Ref<IkvShapeTransformer> ShapeTransformer() { return Transformer(); }

  // The slots the element forwards from the editor. Points are relative to the whole-pixel
  // top left of the element's screen rectangle.
  void SelectedChanged(bool Selected) override;
  // In point editing: Enter and Escape finish the pen path open or end point editing; Delete
  // deletes the selected point.
  bool KeyDown(uint16_t& Key, TShiftState Shift) override;
  // Offers the point-editing items for the shape's state; false when it offers none.
  bool ContextPopup(TPointF& Point, TPopupMenu* PopupMenu) override;
  bool MouseDown(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor) override;
  bool MouseMove(TShiftState Shift, TPointF Point, TCursor& Cursor) override;
  bool MouseUp(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor) override;
  // 2 over a handle, else 0.
  int32_t HitTest(TPointF Point) override;
  // Only the data's own snapshots; another action raises "Incorrect undo object".
  bool UndoAction(const Ref<IkvUndoAction>& Action) override;
  bool RedoAction(const Ref<IkvUndoAction>& Action) override;

  // In editing while interacting: a handle is dragged, or one lies at Point (Cursor its cursor).
  bool CursorAtPoint(const TPointF& Point, TCursor& Cursor);
  // Ends a handle drag: the shape takes the new geometry and is saved; false without a drag.
  bool FinishHandleMove();
  // The shape becomes its editable copy; with Select the element is selected.
  void BeginEditPoints(bool Select);
  // A changed shape is kept as flattened custom geometry, an unchanged one is put back.
  void EndEditPoints();
  void BeginPenEdit();
  void FinishPenEdit(bool ClosePath);
  // The context menu's point commands at the point where the menu was opened.
  void AddPointAtContextPoint();
  void DeletePointAtContextPoint();
  // The Delete key: the point of the selected handle.
  void DeleteSelectedPoint();
  // The menu's click handler: by the item's tag.
  void ShapeMenuClick(TObject* Sender);
  // The resource's text := the shape for storage (the data already holds it).
  void SaveShapeToResource();
  // Free custom geometry as its custom-geometry copy, else the shape itself.
  Ref<IkvShape> ShapeForStorage();

 private:
  friend class TkvShapeResource;

  // --- Editing in place ------------------------------------------------------------------------
  void SetInteracting(bool Value);
  // The handles the transformer offers for drawing and hit tests.
  TkvShapeTransformerHandles EditHandles();
  void MoveHandle(const Ref<IkvShapeAdjustmentHandle>& Handle, const TPointF& Point);
  void OverrideMasterShape();
  // Deletes the point of Handle (null: the handle at the context point, when its point can be
  // deleted) inside a "Delete Point" step.
  void DeletePointOfHandle(Ref<IkvShapeAdjustmentHandle> Handle);
  bool Interacting();
  void BeginUndoAction(bool Merge, const String& Name, const String& Caption);
  void EndUndoAction();
  // Body inside an undo action of that name, ended also when Body raises.
  template <typename TBody>
  void InUndoAction(bool Merge, const String& Name, const String& Caption, TBody Body) {
    BeginUndoAction(Merge, Name, Caption);
    try {
      Body();
    } catch (...) {
      EndUndoAction();
      throw;
    }
    EndUndoAction();
  }
  void LogShapeState(bool Before, bool WithResource, bool WithData);
  void RestoreShapeState(const Ref<IkvUndoActionPropSet>& Action);
  bool ProcessUndoAction(const Ref<IkvUndoAction>& Action, bool Undo);
  void TransformerShapeMoved(const Ref<IkvShape>& AShape, const TPointF& Delta);
  void TransformerShapeUpdated(const Ref<IkvShape>& AShape);

  Ref<IkvShapeTransformer> Transformer();
  Ref<IkvShapeTransformer> CreateTransformer();
  void FitShapeToElement();
  Ref<IkvShapePaintStyle> PaintStyle();
  bool IsEditing() const;
  bool EffectiveStrokeEnabled();
  float EffectiveStrokeSize();
  TAlphaColor EffectiveStrokeColor();
  bool UseEditStroke();
  void ApplyStroke(bool Enabled, float Size, TAlphaColor Color, TkvElementBorderJoin Join);
  void InitStroke(float Size, TAlphaColor Color, TkvElementBorderJoin Join);
  void StrokeChanged();
  TkvElementBorderJoin CurrentJoin();
  float ZoomFactor();
  float ZoomRatio();
  TkvVectorRectF ToScreenRect(const TkvVectorRectF& ScreenDims, const TRectF& Rect);
  TkvVectorRectF ToScreenRect(const TkvVectorRectF& ScreenDims, const TRect& Rect);
  TkvShapeBitmapFactoryRasterBounds ComputeRasterBounds(const TPointF& Origin, const TSizeF& DesignedSize,
                                                        const TRectF& ClipRect, bool WithHandles, bool CopySelection,
                                                        int32_t Rotation, bool Flipped, float Zoom);
  void UpdateRasterBounds();
  TkvShapeBitmapFactoryRasterBounds RasterBoundsAt(TkvSlideElement* AElement, const TkvVectorRectF& Screen,
                                                   int32_t Rotation);
  void UpdateClipBounds();
  TkvVectorRectF OuterDims(TkvSlideElement* AElement, bool Hot, int32_t Rotation);
  bool PrepareDims(TkvSlideElement* AElement);
  void RenderShapeLayers(TkvBitmap& Bitmap, bool Mask, TkvShapeRenderLayers Layers);
  // The outline layer would stay clear: outside the editor, a parsed shape whose style neither
  // strokes nor traces its paths.
  bool OutlineDrawsNothing();
  void UpdateMaskTexture();
  void UpdateHandlesTexture();
  void SetShape(const Ref<IkvShape>& Value);

  // Set once the resource finished making the data.
  bool FInited = false;
  // Guarded by the data lock.
  String FShapeError;
  bool FLastRenderRectWasClipped = false;
  bool FInteracting = false;
  bool FRePrepareDims = true;
  TkvSafeIntf<IkvShapeTransformer> FTransformerLow;
  TkvSafeIntf<IkvShapeAdjustmentHandle> FMovingHandle;
  TPointF FMovingStartPos;
  bool FMovingHideHandles = false;
  Ref<IkvShape> FShape;
  TkvShapeResource* FResource = nullptr;
  TkvShapeBitmapFactoryRasterBounds FLastRenderRect;
  TkvShapeBitmapFactoryRasterBounds FLastHandlesRect;
  TkvShapeBitmapFactoryRasterBounds FLastRenderRectRot;
  float FLastZoom = 0;
  TPenAction FPenAction = paNone;
  TPointF FPenPathStartPoint;
  bool FCanEditPoints = false;
  bool FSolidMask = false;
  Ref<IkvTexture> FMaskTexture;
  Ref<IkvTexture> FHandlesTexture;
  Ref<IkvPolygonWrap> FShapeWrap;
  TPointF FLastScreenSize;
  TkvVectorRectF FLastScreenDims;
  TkvVectorRectF FLastClipRect;
  int32_t FLastRotation = 0;
  bool FLastSimpleRotation = true;
  bool FLastIsFlipped = false;
  bool FPointsEditChanged = false;
  TPointF FLastContextPoint;
  Ref<IkvShape> FShapeBeforeEdit;
  bool FNeedRenderClipRects = false;
  std::atomic<int64_t> FRevision{0};
  Ref<IkvShapePaintStyle> FPaintStyle;
  bool FStrokeEnabled = true;
  TAlphaColor FStrokeColor = 0xFF202020;
  float FStrokeSize = 2.0f;
  bool FLastHasVisibleBorder = true;
  int32_t FLoggingUndoAction = 0;
  // The undo sequences the edits open, each closed by the end that pairs with it.
  std::unique_ptr<TkvUndoLogBracket> FUndoLog;
};
