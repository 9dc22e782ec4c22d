#include "LM.SlideElementShape.h"

#include <algorithm>
#include <cmath>

#include "KV.Bitmap.h"
#include "KV.DataSet.h"
#include "KV.Shape.Color.h"
#include "KV.Shape.Container.h"
#include "KV.Shape.DrawingML.PaintStyle.h"
#include "KV.Shape.DrawingML.PresetGeom.h"
#include "KV.Shape.DrawingML.Shape.h"
#include "KV.Shape.DrawingML.Utils.h"
#include "KV.Shape.DrawingML.h"
#include "KV.Shape.Placeholder.h"
#include "KV.Shape.PolygonWrap.h"
#include "KV.Types.h"
#include "LM.FileMgr.h"
#include "LM.ShowControllerBase.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

const char16_t* const DefaultShapeName = u"defaultRect";

bool StartsWithXMLTag(const String& Text) {
  if (Text.size() < 5) return false;
  const String Head = LowerCase(Text.substr(0, 5));
  return Head == u"<?xml" || Head == u"<xml>";
}

TkvShapePaintLineJoin LineJoinOf(TkvElementBorderJoin Join) {
  switch (Join) {
    case ebjMitter: return sljMiter;
    case ebjBevel: return sljBevel;
    default: return sljRound;
  }
}

TkvElementBorderJoin BorderJoinOf(TkvShapePaintLineJoin Join) {
  switch (Join) {
    case sljMiter: return ebjMitter;
    case sljBevel: return ebjBevel;
    default: return ebjRound;
  }
}

TkvShapePaintLineCap LineCapOf(TkvElementBorderJoin Join) {
  switch (Join) {
    case ebjMitter: return slcSquare;
    case ebjBevel: return slcButt;
    default: return slcRound;
  }
}

// The shape's guides as the untouched default rectangle has them: lmAdj1 present and 0,
// lmAdj2 absent or 0.
bool HasDefaultGuides(const Ref<IkvShapeDrawingML>& ML) {
  float A1 = 0, A2 = 0;
  if (!ML->GuideValueExists(u"lmAdj1", &A1) || A1 != 0) return false;
  return !ML->GuideValueExists(u"lmAdj2", &A2) || A2 == 0;
}

Ref<IkvShapeDrawingML> DrawingMLOf(const Ref<IkvShape>& Shape) {
  auto* S = dynamic_cast<IkvShapeDrawingMLSupport*>(Shape.get());
  return S ? S->GetDrawingML() : nullptr;
}

bool SameRect(const TkvVectorRectF& A, const TkvVectorRectF& B) {
  return A.Left == B.Left && A.Top == B.Top && A.Width == B.Width && A.Height == B.Height;
}

bool SameSize(const TkvVectorRectF& A, const TkvVectorRectF& B) { return A.Width == B.Width && A.Height == B.Height; }

// The element's size in output pixels.
TPointF ElementOutputSize(TkvSlideElement* Element) {
  const TkvVectorRectF D = Element->Dims();
  TkvSlide* S = Element->Slide();
  return S ? S->ElementToTargetVal(TPointF(D.Width, D.Height)) : TPointF(D.Width, D.Height);
}

bool EditingController(TkvShowControllerBase* SC) { return SC != nullptr && SC->DisplayMode() == dmEdit; }

}  // namespace

// ---------------------------------------------------------------------------
// TkvShapeResource
// ---------------------------------------------------------------------------

TkvShapeResource::TkvShapeResource() { SetResourceType(rtShape); }

TkvShapeResource::~TkvShapeResource() {
  if (TkvShapeResourceData* Data = FResourceData) {
    Data->FResource = nullptr;
    FResourceData = nullptr;
    // The data lives in the controller's list; it is the resource's to free.
    Data->DetachFromOwner();
    delete Data;
  }
}

void TkvShapeResource::InitPresets() {
  const String File = GetFileMgr()->ShapesPresetFile();
  if (!File.empty() && FileExists(File)) InitPresetGeom(File);
}

void TkvShapeResource::InitModule() {
  InitPresets();
  Ref<IkvShapePaintStyle> Style = DefaultShapePaintStyle();
  Style->SetFillColor(ShapeColorFromAlphaColor(0xFF4174C6));
  Style->SetStrokeColor(ShapeColorFromAlphaColor(0xFF202020));
  Style->SetStrokeSize(2.0f);
  Style->SetAllowStroke(true);
  Style->SetAllowFill(true);
  Style->SetTracePaths(false);
  Style->SetAlwaysTracePenPathEnd(true);
  Style->SetTraceColor(ShapeColorFromAlphaColor(0xFFFF0000));
  SetDefaultShapePaintStyle(Style);
}

String TkvShapeResource::ShapeData() { return Locked(this, FShapeData); }

void TkvShapeResource::SetShapeData(const String& Value) {
  if (StoreShapeData(Value) && FResourceData != nullptr) FResourceData->ShapeDataChanged();
}

void TkvShapeResource::SetShapeDataNoChange(const String& Value) { StoreShapeData(Value); }

bool TkvShapeResource::StoreShapeData(const String& Text) {
  Lock();
  const bool Changed = FShapeData != Text;
  if (Changed) {
    FShapeData = Text;
    InvalidateResourceHash();
  }
  UnLock();
  return Changed;
}

String TkvShapeResource::GetDefaultShapeData() {
  // Without the preset file there is no default: the element shows the placeholder.
  try {
    return PresetShapeXMLCached(DefaultShapeName);
  } catch (const Exception&) {
    return {};
  }
}

void TkvShapeResource::SetEmptyShape(bool SessionUserCreatedPenEditMode) {
  bool Changed = false;
  Lock();
  try {
    Ref<IkvShape> Shape = NewEmptyDrawingMLShape();
    if (TkvSlideElement* E = Element()) {
      const TPointF Size = ElementOutputSize(E);
      Shape->SetSize(TSizeF(Size.X, Size.Y));
    }
    Changed = StoreShapeData(ShapeToXMLText(Shape));
    FSessionUserCreated = SessionUserCreatedPenEditMode;
    if (SessionUserCreatedPenEditMode) {
      if (TkvShapeResourceData* Data = ResourceData()) {
        Data->Lock();
        Data->FPenAction = TkvShapeResourceData::paNewPath;
        Data->FCanEditPoints = true;
        Data->UnLock();
      }
    }
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
  if (Changed && FResourceData != nullptr) FResourceData->ShapeDataChanged();
}

bool TkvShapeResource::SessionUserCreated() { return Locked(this, FSessionUserCreated); }

bool TkvShapeResource::IsEmptyCustomShape() { return FResourceData != nullptr && FResourceData->IsEmptyCustomShape(); }

bool TkvShapeResource::StrokeEnabled() {
  if (TkvShapeResourceData* D = FResourceData) return D->EffectiveStrokeEnabled();
  return Locked(this, FStrokeEnabled);
}

template <typename T>
void TkvShapeResource::SetStrokeValue(T& Own, T TkvShapeResourceData::*Field, T Value) {
  StoreLocked(this, Own, Value);
  if (TkvShapeResourceData* D = FResourceData) {
    D->Lock();
    const bool Differs = D->*Field != Value;
    D->*Field = Value;
    D->UnLock();
    if (Differs) D->StrokeChanged();
  }
}

void TkvShapeResource::SetStrokeEnabled(bool Value) {
  SetStrokeValue(FStrokeEnabled, &TkvShapeResourceData::FStrokeEnabled, Value);
}

TAlphaColor TkvShapeResource::StrokeColor() {
  if (TkvShapeResourceData* D = FResourceData) return D->EffectiveStrokeColor();
  return Locked(this, FStrokeColor);
}

void TkvShapeResource::SetStrokeColor(TAlphaColor Value) {
  SetStrokeValue(FStrokeColor, &TkvShapeResourceData::FStrokeColor, Value);
}

float TkvShapeResource::StrokeSize() {
  if (TkvShapeResourceData* D = FResourceData) return D->EffectiveStrokeSize();
  return Locked(this, FStrokeSize);
}

void TkvShapeResource::SetStrokeSize(float Value) {
  SetStrokeValue(FStrokeSize, &TkvShapeResourceData::FStrokeSize, Value);
}

TkvElementBorderJoin TkvShapeResource::StrokeJoin() {
  if (TkvShapeResourceData* D = FResourceData) return D->CurrentJoin();
  return Locked(this, FStrokeJoin);
}

void TkvShapeResource::SetStrokeJoin(TkvElementBorderJoin Value) {
  StoreLocked(this, FStrokeJoin, Value);
  TkvShapeResourceData* D = FResourceData;
  if (D == nullptr || D->CurrentJoin() == Value) return;
  D->Lock();
  const Ref<IkvShapePaintStyle> Style = D->PaintStyle();
  Style->SetLineJoin(LineJoinOf(Value));
  Style->SetLineCap(LineCapOf(Value));
  D->UnLock();
  D->InvalidateTextures();
}

TkvShapeResourceData* TkvShapeResource::ResourceData() {
  if (FResourceData == nullptr) CreateResourceData(0);
  return FResourceData;
}

void TkvShapeResource::InitUndoStackInfo(const Ref<IkvUndoStack>& AUndoStack) {
  TkvShowResource::InitUndoStackInfo(AUndoStack);
  if (TkvShapeResourceData* D = FResourceData) D->InitUndoStackInfo(AUndoStack);
}

void TkvShapeResource::UpdateResourceHash(uint32_t& Hash) {
  TkvShowResource::UpdateResourceHash(Hash);
  FNVHashUpdateResourceString(FShapeData, Hash);
}

void TkvShapeResource::UpdateDataHash(uint32_t& Hash) {
  TkvShowResource::UpdateDataHash(Hash);
  FNVHashUpdateResourceString(UID(), Hash);
}

void TkvShapeResource::UpdateClipping() {
  TkvShowResource::UpdateClipping();
  if (TkvShapeResourceData* D = FResourceData; D != nullptr && D->LastRenderRectWasClipped()) SetPrepared(false);
}

void TkvShapeResource::Assign(TkvShowResource* Src) {
  if (Src == nullptr || Src == this) return;
  LockTwo([this] { return TryLock(); }, [this] { UnLock(); }, [Src] { return Src->TryLock(); });
  bool Changed = false;
  try {
    TkvShowResource::Assign(Src);
    if (auto* Shape = dynamic_cast<TkvShapeResource*>(Src)) Changed = StoreShapeData(Shape->FShapeData);
  } catch (...) {
    Src->UnLock();
    UnLock();
    throw;
  }
  Src->UnLock();
  UnLock();
  if (Changed && FResourceData != nullptr) FResourceData->ShapeDataChanged();
}

void TkvShapeResource::Assign(TlmFileMgr* FileMgr, const std::vector<TkvDataSet*>& Src, bool MediaData, TkvSQLiteDB* DB,
                              const String& MediaPath, const String& MediaPathAlt) {
  if (MediaData) return;
  bool Changed = false;
  Lock();
  try {
    TkvDataSet* Row = ResourceRowSet(Src, 1);
    TkvShowResource::Assign(FileMgr, Src, MediaData, DB, MediaPath, MediaPathAlt);
    String Text = ResourceFieldText(Row, u"shape_data");
    if (Text.empty()) Text = GetDefaultShapeData();
    Changed = StoreShapeData(Text);
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
  if (Changed && FResourceData != nullptr) FResourceData->ShapeDataChanged();
}

bool TkvShapeResource::IsUntouchedDefault() {
  TkvShapeResourceData* D = FResourceData;
  if (D == nullptr) return false;
  const Ref<IkvShape> Shape = D->Shape();
  // The prepare thread sizes the shape under the data lock.
  D->Lock();
  bool Result = false;
  try {
    const Ref<IkvShapeDrawingML> ML = DrawingMLOf(Shape);
    if (ML && HasDefaultGuides(ML) && ML->PreserveGeometryAfterHandleMovement()) {
      const IXMLNodeRef Geom = ML->GetShapeNode();
      Result = Geom && VarToStr(Geom->Attributes(u"kvmlFromDMLPreset")) == DefaultShapeName;
    }
  } catch (...) {
    D->UnLock();
    throw;
  }
  D->UnLock();
  return Result;
}

void TkvShapeResource::AssignTo(const std::vector<TkvDataSet*>& Dest, bool MediaData, TkvSQLiteDB* DB,
                                TkvElementPainter* Painter) {
  if (MediaData) return;
  // The shape is parsed before the resource lock: the data takes its own lock first.
  const bool Untouched = IsUntouchedDefault();
  Lock();
  try {
    TkvDataSet* Row = ResourceRowSet(Dest, 1);
    TkvShowResource::AssignTo(Dest, MediaData, DB, Painter);
    if (!Untouched) Row->AddField(u"shape_data", dtStr)->SetAsString(FShapeData);
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
}

TkvShowResourceData* TkvShapeResource::CreateResourceData(uint32_t ADataHash) {
  TkvShowControllerBase* Controller = ShowController();
  if (Controller == nullptr) return nullptr;
  auto* Data = new TkvShapeResourceData(Controller->ResourceDataList(), this);
  Data->SetDataHash(ADataHash);
  Data->SetResourceType(rtShape);
  FResourceData = Data;
  Data->SetAutoDestroy(false);
  Lock();
  const float Size = FStrokeSize;
  const TAlphaColor Color = FStrokeColor;
  const TkvElementBorderJoin Join = FStrokeJoin;
  const bool Enabled = FStrokeEnabled;
  UnLock();
  Data->FStrokeEnabled = Enabled;
  Data->InitStroke(Size, Color, Join);
  if (const Ref<IkvUndoStack> Stack = UndoStack()) Data->InitUndoStackInfo(Stack);
  Controller->ResourceDataList()->Add(Data);
  Data->FInited = true;
  return Data;
}

bool TkvShapeResource::IsEditing() const {
  TkvSlideElement* E = Element();
  return E != nullptr && EditingController(E->ShowController());
}

// ---------------------------------------------------------------------------
// TkvShapeResourceData
// ---------------------------------------------------------------------------

TkvShapeResourceData::TkvShapeResourceData(const Ref<IkvShowResourceDataList>& Owner, TkvShapeResource* ShapeResource)
    : TkvImageResourceDataBase(Owner), FResource(ShapeResource) {}

TkvShapeResourceData::~TkvShapeResourceData() {
  if (FResource != nullptr && FResource->FResourceData == this) FResource->FResourceData = nullptr;
}

TkvSlideElement* TkvShapeResourceData::Element() const { return FResource ? FResource->Element() : nullptr; }

bool TkvShapeResourceData::IsEditing() const { return FResource != nullptr && FResource->IsEditing(); }

void TkvShapeResourceData::SetShape(const Ref<IkvShape>& Value) {
  FShape = Value;
  FitShapeToElement();
}

Ref<IkvShape> TkvShapeResourceData::Shape() {
  Lock();
  try {
    if (!FShape) {
      FShapeError.clear();
      const String Text = FResource ? FResource->ShapeData() : String();
      if (Text.empty()) {
        SetShape(NewPlaceholderShape());
        FShapeError = u"No shape data.";
      } else {
        try {
          Ref<IkvShape> Parsed = StartsWithXMLTag(Text) ? ShapeFromXMLText(Text) : CreatePresetShape(Text, true);
          // A container without a shape element holds nothing to show.
          if (!Parsed) throw Exception(u"No shape data.");
          SetShape(Parsed);
          // A shape the renderer cannot draw keeps the renderer's message, as text that does
          // not parse does.
          String Error;
          if (!TkvShapeBitmapFactory::ValidateShape(FShape, Error)) {
            SetShape(NewPlaceholderShape());
            FShapeError = Error.empty() ? String(u"Invalid shape.") : Error;
          }
        } catch (const Exception& E) {
          SetShape(NewPlaceholderShape());
          FShapeError = E.Message();
        }
      }
    }
  } catch (...) {
    UnLock();
    throw;
  }
  Ref<IkvShape> Result = FShape;
  UnLock();
  return Result;
}

String TkvShapeResourceData::ShapeError() {
  Lock();
  const String Result = FShapeError;
  UnLock();
  return Result;
}

void TkvShapeResourceData::FitShapeToElement() {
  TkvSlideElement* E = Element();
  if (E == nullptr || !FShape) return;
  FLastScreenSize = ElementOutputSize(E);
  FShape->SetSize(TSizeF(FLastScreenSize.X, FLastScreenSize.Y));
}

Ref<IkvShapeTransformer> TkvShapeResourceData::Transformer() {
  const Ref<IkvShapeTransformer> T = FTransformerLow.Get();
  // The one made here is answered, not read back: a change of the shape text on another
  // thread may drop the held one meanwhile.
  return T ? T : CreateTransformer();
}

Ref<IkvShapeTransformer> TkvShapeResourceData::CreateTransformer() {
  // Only the editor needs the paths kept for hit tests on the outline.
  TkvShapeNewPathExtProc Ext = IsEditing() ? TkvShapeBitmapFactory::GetPathExtFactoryProcForShape(Shape()) : nullptr;
  const Ref<IkvShapeTransformer> T = CreateShapeTransformer(nullptr, nullptr, false, Ext);
  FTransformerLow = T;
  return T;
}

Ref<IkvShapePaintStyle> TkvShapeResourceData::PaintStyle() {
  Lock();
  if (!FPaintStyle) FPaintStyle = DefaultShapePaintStyle();
  Ref<IkvShapePaintStyle> Result = FPaintStyle;
  UnLock();
  return Result;
}

Ref<IkvPolygonWrap> TkvShapeResourceData::ShapeWrap() {
  if (!Prepared())
    if (TkvSlideElement* E = Element()) PrepareDims(E);
  const Ref<IkvShape> S = Shape();
  Lock();
  try {
    // Built once per change of the shape or its fit (both drop it).
    if (!FShapeWrap) FShapeWrap = NewShapePolygonWrap(S);
  } catch (...) {
    UnLock();
    throw;
  }
  Ref<IkvPolygonWrap> Result = FShapeWrap;
  UnLock();
  return Result;
}

TPointF TkvShapeResourceData::RotationCenter() {
  const Ref<IkvShapeTransformer> T = Transformer();
  Lock();
  const bool OriginSet = T->GetOriginSet();
  UnLock();
  if (!OriginSet) UpdateRasterBounds();
  Lock();
  const TPointF Result(T->GetCenterX(), T->GetCenterY());
  UnLock();
  return Result;
}

bool TkvShapeResourceData::IsEmptyCustomShape() {
  const Ref<IkvShape> S = Shape();
  Lock();
  bool Result = false;
  try {
    const Ref<IkvShapeDrawingML> ML = DrawingMLOf(S);
    Result = ML && ML->IsCustomGeometry() && ML->IsEmptyGeometry();
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
  return Result;
}

bool TkvShapeResourceData::SolidMask() {
  Lock();
  const bool Result = FSolidMask;
  UnLock();
  return Result;
}

int64_t TkvShapeResourceData::Revision() { return FRevision.load(); }

bool TkvShapeResourceData::LastRenderRectWasClipped() {
  Lock();
  const bool Result = FLastRenderRectWasClipped;
  UnLock();
  return Result;
}

TkvShapeResourceData::TPenAction TkvShapeResourceData::PenAction() {
  Lock();
  const TPenAction Result = FPenAction;
  UnLock();
  return Result;
}

bool TkvShapeResourceData::CanEditPoints() {
  Lock();
  const bool Result = FCanEditPoints;
  UnLock();
  return Result;
}

Ref<IkvTexture> TkvShapeResourceData::MaskTexture() {
  Lock();
  Ref<IkvTexture> Result = FMaskTexture;
  UnLock();
  return Result;
}

Ref<IkvTexture> TkvShapeResourceData::HandlesTexture() {
  Lock();
  Ref<IkvTexture> Result = FHandlesTexture;
  UnLock();
  return Result;
}

// --- Stroke -----------------------------------------------------------------------------------

bool TkvShapeResourceData::UseEditStroke() {
  TkvSlideElement* E = Element();
  return E != nullptr && IsEditing() && !E->HasVisibleBorder() && !E->HasSolidFill();
}

bool TkvShapeResourceData::EffectiveStrokeEnabled() {
  if (UseEditStroke()) return true;
  Lock();
  const bool Result = FStrokeEnabled;
  UnLock();
  return Result;
}

float TkvShapeResourceData::EffectiveStrokeSize() {
  if (UseEditStroke()) return Element()->WindowScale();
  Lock();
  const float Result = FStrokeSize;
  UnLock();
  return Result;
}

TAlphaColor TkvShapeResourceData::EffectiveStrokeColor() {
  if (UseEditStroke()) return 0xFFFFFFFF;
  Lock();
  const TAlphaColor Result = FStrokeColor;
  UnLock();
  return Result;
}

TkvElementBorderJoin TkvShapeResourceData::CurrentJoin() {
  // The prepare thread sets the join under the data lock.
  const Ref<IkvShapePaintStyle> Style = PaintStyle();
  Lock();
  const TkvElementBorderJoin Result = BorderJoinOf(Style->GetLineJoin());
  UnLock();
  return Result;
}

void TkvShapeResourceData::ApplyStroke(bool Enabled, float Size, TAlphaColor Color, TkvElementBorderJoin Join) {
  const Ref<IkvShapePaintStyle> Style = PaintStyle();
  Lock();
  Style->SetAllowStroke(Enabled);
  Style->SetStrokeSize(Size);
  Style->SetStrokeColor(ShapeColorFromAlphaColor(Color));
  Style->SetLineJoin(LineJoinOf(Join));
  UnLock();
}

void TkvShapeResourceData::InitStroke(float Size, TAlphaColor Color, TkvElementBorderJoin Join) {
  Lock();
  FStrokeSize = Size;
  FStrokeColor = Color;
  UnLock();
  ApplyStroke(EffectiveStrokeEnabled(), EffectiveStrokeSize(), EffectiveStrokeColor(), Join);
  InvalidateTextures();
}

void TkvShapeResourceData::StrokeChanged() {
  ApplyStroke(EffectiveStrokeEnabled(), EffectiveStrokeSize(), EffectiveStrokeColor(), CurrentJoin());
  InvalidateTextures();
}

// --- Zoom and screen rectangles ---------------------------------------------------------------

float TkvShapeResourceData::ZoomFactor() {
  // Screen pixels per output pixel: the shape is designed at the element's size in output
  // pixels and drawn over its screen rectangle.
  TkvSlideElement* E = Element();
  if (E == nullptr) return 1;
  const TkvVectorRectF S = E->ScreenDims();
  const TPointF O = ElementOutputSize(E);
  if (O.X <= 0 || O.Y <= 0 || S.Width <= 0 || S.Height <= 0) return 1;
  return std::min(S.Width / O.X, S.Height / O.Y);
}

float TkvShapeResourceData::ZoomRatio() {
  const float Z = ZoomFactor();
  Lock();
  const float Last = FLastZoom;
  UnLock();
  if (Z != Last && Z > 0 && Last > 0) return Last / Z;
  return 1;
}

TkvVectorRectF TkvShapeResourceData::ToScreenRect(const TkvVectorRectF& ScreenDims, const TRectF& Rect) {
  if (Element() == nullptr) return ScreenDims;
  const float Ratio = ZoomRatio();
  TkvVectorRectF R = ScreenDims;
  R.SetLocation(std::floor(ScreenDims.Left) + Rect.Left / Ratio, std::floor(ScreenDims.Top) + Rect.Top / Ratio);
  R.SetSize(TPointF(Rect.Width() / Ratio, Rect.Height() / Ratio));
  return R;
}

TkvVectorRectF TkvShapeResourceData::ToScreenRect(const TkvVectorRectF& ScreenDims, const TRect& Rect) {
  return ToScreenRect(ScreenDims, TRectF(float(Rect.Left), float(Rect.Top), float(Rect.Right), float(Rect.Bottom)));
}

// --- Bounds -----------------------------------------------------------------------------------

TkvShapeBitmapFactoryRasterBounds TkvShapeResourceData::ComputeRasterBounds(const TPointF& Origin,
                                                                            const TSizeF& DesignedSize,
                                                                            const TRectF& ClipRect, bool WithHandles,
                                                                            bool CopySelection, int32_t Rotation,
                                                                            bool Flipped, float Zoom) {
  const TPointF RasterOrigin(Origin.X - std::floor(Origin.X), Origin.Y - std::floor(Origin.Y));
  TRectF Clip = ClipRect;
  if (!Clip.IsEmpty()) Clip.Offset(-std::floor(Origin.X), -std::floor(Origin.Y));
  const Ref<IkvShape> S = Shape();
  Lock();
  try {
    if (FShapeError.empty()) SetShapePaintStyle(S, FPaintStyle ? FPaintStyle : PaintStyle());
    const Ref<IkvShapeTransformer> Own = Transformer();
    Ref<IkvShapeTransformer> T = WithHandles ? Own : CloneShapeTransformer(Own);
    if (!WithHandles && CopySelection) T->SetSelectedHandle(Own->GetSelectedHandle());
    // The handles layer is offered only to a shape being edited in place.
    T->SetSupportHandles({});
    T->SetRotationNoUpdate(Rotation != 0 ? float((360 - Rotation) * 0.017453292519943295) : 0.0f);
    T->SetIsFlipped(Flipped);
    const TSizeF Saved = S->GetSize();
    S->SetSize(DesignedSize);
    TkvShapeBitmapFactoryRasterBounds B;
    try {
      TkvSlideElement* E = Element();
      B = TkvShapeBitmapFactory::GetBoundsMulti(S, RasterOrigin, Clip, T, Zoom, E ? E->WindowScale() : 1.0f);
    } catch (...) {
      S->SetSize(Saved);
      throw;
    }
    S->SetSize(Saved);
    UnLock();
    return B;
  } catch (...) {
    UnLock();
    throw;
  }
}

void TkvShapeResourceData::UpdateRasterBounds() {
  TkvSlideElement* E = Element();
  if (E == nullptr) return;
  const TkvVectorRectF Screen = E->ScreenDims();
  const float Zoom = ZoomFactor();
  const Ref<IkvShape> S = Shape();
  Lock();
  try {
    const TPointF Origin(Screen.Left, Screen.Top);
    const TSizeF Size = S->GetSize();
    const TRectF NoClip(0, 0, 0, 0);
    FLastHandlesRect = ComputeRasterBounds(Origin, Size, NoClip, true, true, FLastRotation, FLastIsFlipped, Zoom);
    FLastRenderRect = ComputeRasterBounds(Origin, Size, NoClip, false, false, 0, FLastIsFlipped, Zoom);
    FLastRenderRectRot = FLastRotation == 0 ? FLastRenderRect
                                            : ComputeRasterBounds(Origin, Size, NoClip, false, false, FLastRotation,
                                                                  FLastIsFlipped, Zoom);
    FLastZoom = Zoom;
    FNeedRenderClipRects = true;
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
}

void TkvShapeResourceData::UpdateClipBounds() {
  TkvSlideElement* E = Element();
  if (E == nullptr) return;
  Lock();
  const bool Need = FNeedRenderClipRects;
  UnLock();
  if (!Need) return;
  const TkvVectorRectF Screen = E->ScreenDims();
  const TkvVectorRectF Clip = E->ClipRect();
  Lock();
  FLastClipRect = Clip;
  TRectF C(Clip.Left, Clip.Top, Clip.GetRight(), Clip.GetBottom());
  // The element's clip is its painted outline when nothing cuts it: the render's half-pixel
  // margin beyond that outline is no cut.
  const TkvVectorRectF Outline = ToScreenRect(Screen, FLastRenderRectRot.ClientVectorBounds);
  const float Slack = 0.01f;
  if (Clip.Left <= Outline.Left + Slack && Clip.Top <= Outline.Top + Slack &&
      Clip.GetRight() >= Outline.GetRight() - Slack && Clip.GetBottom() >= Outline.GetBottom() - Slack)
    C = TRectF(0, 0, 0, 0);
  if (!C.IsEmpty()) C.Offset(-std::floor(Screen.Left), -std::floor(Screen.Top));
  TkvShapeBitmapFactory::UpdateBoundsMulti(FLastRenderRect, C);
  TkvShapeBitmapFactory::UpdateBoundsMulti(FLastRenderRectRot, C);
  TkvShapeBitmapFactory::UpdateBoundsMulti(FLastHandlesRect, C);
  FLastRenderRectWasClipped = FLastRenderRectRot.BitmapClipped;
  FNeedRenderClipRects = false;
  UnLock();
}

TkvVectorRectF TkvShapeResourceData::OuterDims(TkvSlideElement* AElement, bool Hot, int32_t Rotation) {
  if (AElement == nullptr) return {};
  const TkvVectorRectF Screen = AElement->ScreenDims();
  TkvShapeBitmapFactoryRasterBounds B;
  if (Hot) {
    const TkvElementBorderJoin Join = FResource ? FResource->StrokeJoin() : ebjRound;
    ApplyStroke(EffectiveStrokeEnabled(), EffectiveStrokeSize(), EffectiveStrokeColor(), Join);
    const TPointF Size = ElementOutputSize(AElement);
    B = ComputeRasterBounds(TPointF(Screen.Left, Screen.Top), TSizeF(Size.X, Size.Y), TRectF(0, 0, 0, 0), false, false,
                            Rotation, AElement->IsFlipped(), ZoomFactor());
    ApplyStroke(EffectiveStrokeEnabled(), EffectiveStrokeSize(), EffectiveStrokeColor(), Join);
  } else {
    Lock();
    const int32_t Last = FLastRotation;
    if (Rotation == 0)
      B = FLastRenderRect;
    else if (Rotation == Last)
      B = FLastRenderRectRot;
    UnLock();
    if (Rotation != 0 && Rotation != Last) {
      const Ref<IkvShape> S = Shape();
      B = ComputeRasterBounds(TPointF(Screen.Left, Screen.Top), S->GetSize(), TRectF(0, 0, 0, 0), false, false,
                              Rotation, AElement->IsFlipped(), ZoomFactor());
    }
  }
  return ToScreenRect(Screen, B.ClientVectorBounds);
}

TkvVectorRectF TkvShapeResourceData::ScreenOuterDims(TkvSlideElement* AElement, bool Hot) {
  return OuterDims(AElement, Hot, 0);
}

TkvVectorRectF TkvShapeResourceData::ScreenOuterAngleDims(TkvSlideElement* AElement, bool Hot) {
  Lock();
  const int32_t R = FLastRotation;
  UnLock();
  return OuterDims(AElement, Hot, R);
}

TkvShapeBitmapFactoryRasterBounds TkvShapeResourceData::RasterBoundsAt(TkvSlideElement* AElement,
                                                                       const TkvVectorRectF& Screen, int32_t Rotation) {
  // The bounds of the last render at rotation 0 or at the last rotation; others are computed.
  TkvShapeBitmapFactoryRasterBounds B;
  Lock();
  const int32_t Last = FLastRotation;
  if (Rotation == 0)
    B = FLastRenderRect;
  else if (Rotation == Last)
    B = FLastRenderRectRot;
  UnLock();
  if (Rotation != 0 && Rotation != Last)
    B = ComputeRasterBounds(TPointF(Screen.Left, Screen.Top), Shape()->GetSize(), TRectF(0, 0, 0, 0), false, false,
                            Rotation, AElement->IsFlipped(), ZoomFactor());
  return B;
}

TkvVectorRectF TkvShapeResourceData::PaintCordsRotated(TkvSlideElement* AElement, int32_t Rotation) {
  if (AElement == nullptr) return {};
  const TkvVectorRectF Screen = AElement->ScreenDims();
  return ToScreenRect(Screen, RasterBoundsAt(AElement, Screen, Rotation).ClientRasterBounds);
}

TkvVectorRectF TkvShapeResourceData::VectorCordsFillRotated(TkvSlideElement* AElement, int32_t Rotation) {
  if (AElement == nullptr) return {};
  const TkvVectorRectF Screen = AElement->ScreenDims();
  return ToScreenRect(Screen, RasterBoundsAt(AElement, Screen, Rotation).ClientFillBounds);
}

TkvVectorRectF TkvShapeResourceData::PaintCordsHandles(TkvSlideElement* AElement) {
  if (AElement == nullptr) return {};
  Lock();
  const TRect R = FLastHandlesRect.ClientRasterBounds;
  UnLock();
  return ToScreenRect(AElement->ScreenDims(), R);
}

// --- Hit tests --------------------------------------------------------------------------------

bool TkvShapeResourceData::MouseOver(const TPointF& Point) {
  const Ref<IkvShapeTransformer> T = FTransformerLow.Get();
  if (!T) return false;
  // The prepare thread measures with the same transformer: the tests run under the data lock.
  // The effective stroke (which reads the element's style) is asked only when the fill misses.
  Lock();
  const bool InFill = T->IsPointInFill(Point.X, Point.Y);
  UnLock();
  if (InFill) return true;
  if (!EffectiveStrokeEnabled()) return false;
  const float Width = std::max(EffectiveStrokeSize(), 4.0f);
  Lock();
  const bool Result = T->IsPointInStroke(Point.X, Point.Y, Width);
  UnLock();
  return Result;
}

bool TkvShapeResourceData::MouseOver(const TRectF& Rect) {
  const Ref<IkvShapeTransformer> T = Transformer();
  Lock();
  const bool InFill = T->RectIntersectsFill(Rect);
  UnLock();
  if (InFill) return true;
  if (!EffectiveStrokeEnabled()) return false;
  const float Width = std::max(EffectiveStrokeSize(), 6.0f);
  Lock();
  const bool Result = T->RectIntersectsStroke(Rect, Width);
  UnLock();
  return Result;
}

// --- Preparing --------------------------------------------------------------------------------

bool TkvShapeResourceData::PrepareDims(TkvSlideElement* AElement) {
  if (AElement == nullptr) return false;
  const TkvVectorRectF Screen = AElement->ScreenDims();
  const int32_t Rotation = AElement->Rotation();
  const bool Simple = AElement->IsSimpleRotation();
  const bool Visible = AElement->HasVisibleBorder() || AElement->HasSolidFill();
  const bool Flipped = AElement->IsFlipped();
  const TkvVectorRectF Clip = AElement->ClipRect();
  const float Zoom = ZoomFactor();
  bool Restroke = false;
  Lock();
  if (IsEditing() && Visible != FLastHasVisibleBorder) {
    FLastHasVisibleBorder = Visible;
    Restroke = true;
  }
  UnLock();
  if (Restroke) StrokeChanged();
  Lock();
  try {
    const bool Same =
        !FRePrepareDims && SameSize(Screen, FLastScreenDims) &&
        (!FLastRenderRectWasClipped || (SameRect(Screen, FLastScreenDims) && SameRect(Clip, FLastClipRect))) &&
        Zoom == FLastZoom && Rotation == FLastRotation && Simple == FLastSimpleRotation && Flipped == FLastIsFlipped;
    if (Same) {
      if (SameRect(Screen, FLastScreenDims)) {
        UnLock();
        return false;
      }
      FLastScreenDims = Screen;
      FLastRotation = Rotation;
      UpdateRasterBounds();
      UnLock();
      return true;
    }
    FRePrepareDims = false;
    FLastScreenDims = Screen;
    FLastRotation = Rotation;
    FLastSimpleRotation = Simple;
    FLastIsFlipped = Flipped;
    if (!FShape) Shape();
    FitShapeToElement();
    UpdateRasterBounds();
    SetPrepared(false);
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
  return true;
}

bool TkvShapeResourceData::Prepare(bool Flag, TkvSlideElement* AElement, TkvShowResource* AResource) {
  PrepareDims(AElement != nullptr ? AElement : Element());
  return TkvImageResourceDataBase::Prepare(Flag, AElement, AResource);
}

void TkvShapeResourceData::RenderShapeLayers(TkvBitmap& Bitmap, bool Mask, TkvShapeRenderLayers Layers) {
  const Ref<IkvShapeTransformer> First = Transformer();
  Lock();
  const bool OriginSet = First->GetOriginSet();
  UnLock();
  if (!OriginSet) UpdateRasterBounds();
  UpdateClipBounds();
  const Ref<IkvShape> S = Shape();
  Lock();
  try {
    if (FShapeError.empty()) SetShapePaintStyle(S, PaintStyle());
    const Ref<IkvShapeTransformer> Own = Transformer();
    const Ref<IkvShapeTransformer> T = CloneShapeTransformer(Own);
    T->SetSupportHandles({});
    T->SetSelectedHandle(Own->GetSelectedHandle());
    const TkvShapeBitmapFactoryRasterBounds& B = Layers.Contains(srlHandles) ? FLastHandlesRect : FLastRenderRectRot;
    TkvShapeBitmapFactory::RenderShapeAndSizeBitmap(B, S, &Bitmap, Mask, Layers, T);
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
  if (Bitmap.Width() <= 0 || Bitmap.Height() <= 0) {
    Bitmap.SetSize(1, 1);
    Bitmap.Clear(0);
  }
}

void TkvShapeResourceData::UpdateMaskTexture() {
  const Ref<IkvShape> S = Shape();
  TkvSlideElement* E = Element();
  const bool Simple = E != nullptr && E->IsSimpleRotation();
  Lock();
  const bool Layers = S->GetCanRenderLayers();
  bool Solid = false;
  if (Layers) {
    const Ref<IkvShapeDrawingML> ML = DrawingMLOf(S);
    Solid = ML && HasDefaultGuides(ML) && Simple;
  }
  FSolidMask = Solid;
  if (Solid) FMaskTexture = nullptr;
  UnLock();
  if (Solid) return;
  std::unique_ptr<TkvBitmap> Bitmap = TkvBitmap::CreateBitmap(btSafe);
  if (Layers) RenderShapeLayers(*Bitmap, true, {srlFill});
  if (Bitmap->Width() <= 0 || Bitmap->Height() <= 0) {
    Bitmap->SetSize(1, 1);
    Bitmap->Clear(0);
  }
  Lock();
  try {
    Ref<IkvTexture> Texture;
    if (const Ref<IkvContext> C = Context()) {
      Texture = C->CreateTexture2(uint32_t(Bitmap->Width()), uint32_t(Bitmap->Height()), TPixelFormat::LA,
                                  TkvResourceTypes{rtTexture}, nullptr);
      if (Texture) C->CopyTo(Texture, Bitmap.get());
    }
    FMaskTexture = Texture;
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
}

void TkvShapeResourceData::UpdateHandlesTexture() {
  std::unique_ptr<TkvBitmap> Bitmap = TkvBitmap::CreateBitmap(btSafe);
  const bool Hidden = FMovingHandle.Get() && FMovingHideHandles;
  if (Hidden) {
    Bitmap->SetSize(1, 1);
    Bitmap->Clear(0);
  } else {
    RenderShapeLayers(*Bitmap, false, {srlHandles});
  }
  Lock();
  try {
    Ref<IkvTexture> Texture;
    if (const Ref<IkvContext> C = Context())
      Texture = C->CreateTexture(Bitmap.get(), TkvResourceTypes{rtTexture}, nullptr);
    FHandlesTexture = Texture;
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
}

void TkvShapeResourceData::LoadBitmap(TkvBitmap& Bitmap) {
  Bitmap.SetWantIsTransparent(false);
  Bitmap.SetIsTransparent(true);
  RenderShapeLayers(Bitmap, false, {srlStroke});
  UpdateMaskTexture();
  if (IsEditing() && ShapeError().empty()) UpdateHandlesTexture();
}

// --- State ------------------------------------------------------------------------------------

void TkvShapeResourceData::ShapeDataChanged() {
  Lock();
  FShape = nullptr;
  FTransformerLow = nullptr;
  FRePrepareDims = true;
  UnLock();
  InvalidateTextures();
  Changed();
}

void TkvShapeResourceData::InvalidateTextures() {
  Lock();
  try {
    FShapeWrap = nullptr;
    SetTexture(nullptr);
    FMaskTexture = nullptr;
    FHandlesTexture = nullptr;
    SetPrepared(false);
    UpdateRasterBounds();
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
}

void TkvShapeResourceData::Changed() {
  if (!FInited) return;
  ++FRevision;
  TkvImageResourceDataBase::Changed();
}

void TkvShapeResourceData::DeviceChanged() {
  TkvImageResourceDataBase::DeviceChanged();
  ShapeDataChanged();
}

void TkvShapeResourceData::DeviceLost() {
  TkvImageResourceDataBase::DeviceLost();
  Lock();
  FMaskTexture = nullptr;
  FHandlesTexture = nullptr;
  UnLock();
}

void TkvShapeResourceData::FreeResourceData() {
  Lock();
  FShape = nullptr;
  FMaskTexture = nullptr;
  FHandlesTexture = nullptr;
  UnLock();
  UnPrepare();
}

TkvVectorRectF TkvShapeResourceData::GetPaintRect(TkvSlideElement* AElement) {
  if (AElement == nullptr) return TkvImageResourceDataBase::GetPaintRect(AElement);
  Lock();
  const TRect R = FLastRenderRectRot.ClientRasterBounds;
  UnLock();
  return ToScreenRect(AElement->ScreenDims(), R);
}

TkvVectorRectF TkvShapeResourceData::GetTextBounds(const TkvVectorRectF& Rect) {
  Lock();
  const TRectF R = FLastRenderRectRot.ClientVectorBounds;
  UnLock();
  return ToScreenRect(Rect, R);
}

TkvVectorRectF TkvShapeResourceData::GetRasterBounds(const TkvVectorRectF& Rect) {
  TkvVectorRectF Result = GetTextBounds(Rect);
  if (IsEditing()) {
    Lock();
    const TRectF H = FLastHandlesRect.ClientVectorBounds;
    UnLock();
    UnionVectorRect(Result, ToScreenRect(Rect, H));
  }
  return Result;
}
