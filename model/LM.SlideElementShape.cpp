/*
 * Keeps a vector shape as text in a resource and turns it, in the resource's run-time data, into
 * an outline texture, a fill mask and a texture of editing handles. The text is parsed on first
 * use, fitted to the element's output size and measured into raster bounds, which rendering and
 * the screen rectangles then share. A change of text, stroke or geometry drops what was derived
 * and clears the prepared state, so the next prepare paints again. Mouse, key, menu and undo entry
 * points edit the parsed shape in place, under the controller lock first and the data lock second.
 * The resource and its data hold plain pointers to one another, cut by whichever destructor runs
 * first.
 */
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
#include "KV.Shape.DrawingML.UserEdit.h"
#include "KV.Shape.DrawingML.Utils.h"
#include "KV.Shape.DrawingML.h"
#include "KV.Shape.Placeholder.h"
#include "KV.Shape.PolygonWrap.h"
#include "KV.Types.h"
#include "LM.FileMgr.h"
#include "LM.ShowControllerBase.h"
#include "LM.SlideElementShapeUndo.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

// Serves twice: as the key for fetching the default shape's text and as the value
// IsUntouchedDefault expects in the geometry node. Both uses have to name the same preset, or an
// untouched shape is no longer recognised when it is stored.
const char16_t* const DefaultShapeName = u"defaultRect";

// Decides in Shape() whether the text is markup or the name of a preset. The test looks at the
// first five characters without regard to case: "<?XML version" passes, while "defaultRect" and a
// text with a blank before its tag go the preset way.
bool StartsWithXMLTag(const String& Text) {
  if (Text.size() < 5) return false;
  const String Head = LowerCase(Text.substr(0, 5));
  return Head == u"<?xml" || Head == u"<xml>";
}

// Joins other than mitre and bevel come out round, so the switch has an answer for whatever value
// arrives. BorderJoinOf is the way back and agrees with it on the mitre and bevel cases.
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

// The ends of an open line follow the style of its corners: a mitre join gets square ends, a bevel
// join butt ends and the rest round ones. SetStrokeJoin applies it together with the join.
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

// Null for a shape that is not built on DrawingML, so callers test the result before asking about
// guides or geometry.
Ref<IkvShapeDrawingML> DrawingMLOf(const Ref<IkvShape>& Shape) {
  auto* S = dynamic_cast<IkvShapeDrawingMLSupport*>(Shape.get());
  return S ? S->GetDrawingML() : nullptr;
}

// Compares the floats exactly, so even a tiny shift counts as a move and makes PrepareDims measure
// again.
bool SameRect(const TkvVectorRectF& A, const TkvVectorRectF& B) {
  return A.Left == B.Left && A.Top == B.Top && A.Width == B.Width && A.Height == B.Height;
}

// Leaves the position out, which lets PrepareDims tell a move from a change of size.
bool SameSize(const TkvVectorRectF& A, const TkvVectorRectF& B) { return A.Width == B.Width && A.Height == B.Height; }

// The element's size in output pixels.
TPointF ElementOutputSize(TkvSlideElement* Element) {
  // Without a slide there is no scale to apply, and the element's own units stand as they are.
  const TkvVectorRectF D = Element->Dims();
  TkvSlide* S = Element->Slide();
  return S ? S->ElementToTargetVal(TPointF(D.Width, D.Height)) : TPointF(D.Width, D.Height);
}

// No controller counts as not editing.
bool EditingController(TkvShowControllerBase* SC) { return SC != nullptr && SC->DisplayMode() == dmEdit; }

// The controller's lock for an edit (none without a controller), taken before the data lock.
class TControllerLock : public TkvShowControllerLock {
 public:
  // Declare it before the TDataLock of the same block: locals are destroyed in reverse order, so
  // the data lock is given back first and the controller lock last.
  explicit TControllerLock(TkvSlideElement* Element)
      : TkvShowControllerLock(Element ? Element->ShowController() : nullptr) {}
};

using TDataLock = TkvShowResourceDataLock;

// The undo names and captions of the edits.
const char16_t* const UndoMoveHandle = u"shape-data-move-handle";
const char16_t* const UndoMoveHandleCaption = u"Adjust Shape";
const char16_t* const UndoEditPoints = u"shape-data-editpoints";
const char16_t* const UndoEditPointsCaption = u"Make Shape Editable";
const char16_t* const UndoEndEditPoints = u"shape-data-end-editpoints";
const char16_t* const UndoEndEditPointsCaption = u"End Point Editing";
const char16_t* const UndoBeginPen = u"shape-begin-pen-edit";
const char16_t* const UndoBeginPenCaption = u"Start Pen Editing";
const char16_t* const UndoFinishPen = u"shape-finish-pen-edit";
const char16_t* const UndoFinishPenCaption = u"Finish Pen Editing";
const char16_t* const UndoPenPoint = u"shape-pen-point";
const char16_t* const UndoPenPointCaption = u"Add Point with Pen";
const char16_t* const UndoPointAdd = u"shape-data-point-add";
const char16_t* const UndoPointAddCaption = u"Add Point";
const char16_t* const UndoPointDelete = u"shape-data-point-delete";
const char16_t* const UndoPointDeleteCaption = u"Delete Point";

// The snapshot's keys.
const char16_t* const KeyAction = u"shape-data-undo-action";
// The one kind of snapshot written here. ProcessUndoAction leaves an action with another value
// alone and answers false.
const char16_t* const ActionShapeState = u"shape-state";
const char16_t* const KeyBefore = u"shape-data-before";
// The presence of a key is information in itself: RestoreShapeState puts back the resource text
// when this key is there and the live shape when KeyData is there, so a snapshot must not write a
// key for a half it does not cover.
const char16_t* const KeyResource = u"shape-data-resource";
const char16_t* const KeyData = u"shape-data-resourcedata";
const char16_t* const KeyCanEditPoints = u"shape-data-resourcedata-can-edit-pts";
const char16_t* const KeyPenMode = u"shape-data-resourcedata-pen-mode";

// DrawingML custom geometry that was not copied out of a preset.
bool IsFreeCustomGeometry(const Ref<IkvShape>& Shape) {
  return ShapeIsCustomGeometry(Shape) && ShapeLosesGeometryOnHandleMove(Shape);
}

bool HasDrawingML(const Ref<IkvShape>& Shape) { return Supports<IkvShapeDrawingMLSupport>(Shape) != nullptr; }

// Registered once at start-up; read on the user-interface thread.
TkvShapeMenuSetupProc GShapeMenuSetupProc = nullptr;

}  // namespace

// ---------------------------------------------------------------------------
// TkvShapeResource
// ---------------------------------------------------------------------------

TkvShapeResource::TkvShapeResource() { SetResourceType(rtShape); }

// The links are cut in both directions before the delete. The data's destructor then finds no
// resource and does not write into this object while it is being destroyed.
TkvShapeResource::~TkvShapeResource() {
  if (TkvShapeResourceData* Data = FResourceData) {
    Data->FResource = nullptr;
    FResourceData = nullptr;
    // The data lives in the controller's list; it is the resource's to free.
    Data->DetachFromOwner();
    // CreateResourceData turned automatic destruction off, so the data would stay behind if it
    // were not freed here.
    delete Data;
  }
}

// A missing preset file is passed over without an error; GetDefaultShapeData then answers an empty
// text and shapes fall back to the placeholder.
void TkvShapeResource::InitPresets() {
  const String File = GetFileMgr()->ShapesPresetFile();
  if (!File.empty() && FileExists(File)) InitPresetGeom(File);
}

// Run it before shapes are painted: a data takes the default style on its first PaintStyle() call
// and keeps that one from then on.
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

// Setting the text it already has does nothing further, so the parsed shape and its textures
// survive. A real change reaches the data after StoreShapeData has finished its locked section.
void TkvShapeResource::SetShapeData(const String& Value) {
  if (StoreShapeData(Value) && FResourceData != nullptr) FResourceData->ShapeDataChanged();
}

// For callers whose live shape is already the newer one. Telling the data would make it drop that
// shape and parse the text again.
void TkvShapeResource::SetShapeDataNoChange(const String& Value) { StoreShapeData(Value); }

// Answers whether the text changed and leaves telling the data to the caller. SetEmptyShape and
// both Assign methods call it with the resource lock held, so that lock has to be re-entrant.
bool TkvShapeResource::StoreShapeData(const String& Text) {
  Lock();
  const bool Changed = FShapeData != Text;
  if (Changed) {
    FShapeData = Text;
    // Done in the same locked section as the new text, because the text is mixed into the resource
    // hash.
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

// Starts a blank drawing at the element's size. With the flag set it also opens the pen, so the
// next left click begins a path, and remembers that the user made the shape in this session; such
// a shape is marked for deletion when it is left empty.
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
      // ResourceData() creates the data when there is none yet, and still answers null without a
      // controller.
      if (TkvShapeResourceData* Data = ResourceData()) {
        Data->Lock();
        // This state outlives the notification at the end of the method: ShapeDataChanged drops
        // the shape and its transformer but leaves the pen and point-editing fields alone.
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
  // Comes after the resource lock is released, because the data takes its own lock here and reads
  // the text back through ShapeData() while it measures.
  if (Changed && FResourceData != nullptr) FResourceData->ShapeDataChanged();
}

bool TkvShapeResource::SessionUserCreated() { return Locked(this, FSessionUserCreated); }

// Without data the answer is false; the question alone does not create one.
bool TkvShapeResource::IsEmptyCustomShape() { return FResourceData != nullptr && FResourceData->IsEmptyCustomShape(); }

bool TkvShapeResource::StrokeEnabled() {
  if (TkvShapeResourceData* D = FResourceData) return D->EffectiveStrokeEnabled();
  return Locked(this, FStrokeEnabled);
}

template <typename T>
void TkvShapeResource::SetStrokeValue(T& Own, T TkvShapeResourceData::*Field, T Value) {
  // The resource keeps its own copy even when data exists, since CreateResourceData starts new
  // data from these fields.
  StoreLocked(this, Own, Value);
  if (TkvShapeResourceData* D = FResourceData) {
    D->Lock();
    // Compared with the data's stored field and not with the effective value. Going from size 2 to
    // 3 restyles once; setting 3 a second time keeps the textures.
    const bool Differs = D->*Field != Value;
    D->*Field = Value;
    D->UnLock();
    // Called after the unlock, because StrokeChanged asks the element about its border and fill.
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
  // The data has no field for the join: it lives in the paint style, so it is compared through
  // CurrentJoin() and written straight into the style below.
  if (D == nullptr || D->CurrentJoin() == Value) return;
  D->Lock();
  const Ref<IkvShapePaintStyle> Style = D->PaintStyle();
  Style->SetLineJoin(LineJoinOf(Value));
  Style->SetLineCap(LineCapOf(Value));
  D->UnLock();
  // The style object has changed in place, which nothing else notices; without this call the old
  // outline would stay on screen.
  D->InvalidateTextures();
}

// Creates the data on demand. CreateResourceData stores the new pointer in FResourceData itself,
// and leaves it null when there is no controller, so callers have to check.
TkvShapeResourceData* TkvShapeResource::ResourceData() {
  if (FResourceData == nullptr) CreateResourceData(0);
  return FResourceData;
}

void TkvShapeResource::InitUndoStackInfo(const Ref<IkvUndoStack>& AUndoStack) {
  TkvShowResource::InitUndoStackInfo(AUndoStack);
  // Data created later gets the stack in CreateResourceData.
  if (TkvShapeResourceData* D = FResourceData) D->InitUndoStackInfo(AUndoStack);
}

void TkvShapeResource::UpdateResourceHash(uint32_t& Hash) {
  TkvShowResource::UpdateResourceHash(Hash);
  FNVHashUpdateResourceString(FShapeData, Hash);
}

void TkvShapeResource::UpdateDataHash(uint32_t& Hash) {
  TkvShowResource::UpdateDataHash(Hash);
  // The data hash takes the resource's identity instead of its text. The data points back to one
  // resource, so two elements with equal shapes need separate data, and editing the text does not
  // alter this hash.
  FNVHashUpdateResourceString(UID(), Hash);
}

void TkvShapeResource::UpdateClipping() {
  TkvShowResource::UpdateClipping();
  // A render that was not cut does not depend on the clip and stays valid; one that was cut has to
  // be painted again, as parts missing from it may now show.
  if (TkvShapeResourceData* D = FResourceData; D != nullptr && D->LastRenderRectWasClipped()) SetPrepared(false);
}

void TkvShapeResource::Assign(TkvShowResource* Src) {
  if (Src == nullptr || Src == this) return;
  // LockTwo is also given the way to release this resource's lock, so it can give the first lock
  // back when the second is busy. That matters when two threads assign in opposite directions.
  LockTwo([this] { return TryLock(); }, [this] { UnLock(); }, [Src] { return Src->TryLock(); });
  bool Changed = false;
  try {
    TkvShowResource::Assign(Src);
    // A source of another kind contributes its base part and leaves the shape text as it was.
    if (auto* Shape = dynamic_cast<TkvShapeResource*>(Src)) Changed = StoreShapeData(Shape->FShapeData);
  } catch (...) {
    Src->UnLock();
    UnLock();
    throw;
  }
  Src->UnLock();
  UnLock();
  // Both resources are unlocked by now, so the data can take its lock and read the new text.
  if (Changed && FResourceData != nullptr) FResourceData->ShapeDataChanged();
}

void TkvShapeResource::Assign(TlmFileMgr* FileMgr, const std::vector<TkvDataSet*>& Src, bool MediaData, TkvSQLiteDB* DB,
                              const String& MediaPath, const String& MediaPathAlt) {
  // A shape has no media row, so library mode has nothing to read here or to write in AssignTo.
  if (MediaData) return;
  bool Changed = false;
  Lock();
  try {
    TkvDataSet* Row = ResourceRowSet(Src, 1);
    TkvShowResource::Assign(FileMgr, Src, MediaData, DB, MediaPath, MediaPathAlt);
    String Text = ResourceFieldText(Row, u"shape_data");
    // An empty field stands for the untouched default, which AssignTo leaves out of the row.
    // Without this line such an element would come back as the placeholder.
    if (Text.empty()) Text = GetDefaultShapeData();
    Changed = StoreShapeData(Text);
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
  if (Changed && FResourceData != nullptr) FResourceData->ShapeDataChanged();
}

// Holds when the guides are at their defaults, the geometry is one that handle movement preserves,
// and its node still names the default preset. Without data the answer is false, and AssignTo then
// writes the text out in full.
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
    // An untouched default is left out of the row; loading fills it in again from the preset.
    if (!Untouched) Row->AddField(u"shape_data", dtStr)->SetAsString(FShapeData);
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
}

// Builds the data in a fixed order: link and ownership, stroke, undo stack, entry in the
// controller's list, and finally the flag that lets changes count.
TkvShowResourceData* TkvShapeResource::CreateResourceData(uint32_t ADataHash) {
  TkvShowControllerBase* Controller = ShowController();
  if (Controller == nullptr) return nullptr;
  auto* Data = new TkvShapeResourceData(Controller->ResourceDataList(), this);
  Data->SetDataHash(ADataHash);
  Data->SetResourceType(rtShape);
  FResourceData = Data;
  // The resource's destructor frees the data, so nobody else may do so.
  Data->SetAutoDestroy(false);
  // The stroke is copied out under the lock and applied after it, since InitStroke takes the data
  // lock and measures the shape.
  Lock();
  const float Size = FStrokeSize;
  const TAlphaColor Color = FStrokeColor;
  const TkvElementBorderJoin Join = FStrokeJoin;
  const bool Enabled = FStrokeEnabled;
  UnLock();
  // Has to precede InitStroke, which reads this field through EffectiveStrokeEnabled().
  Data->FStrokeEnabled = Enabled;
  Data->InitStroke(Size, Color, Join);
  if (const Ref<IkvUndoStack> Stack = UndoStack()) Data->InitUndoStackInfo(Stack);
  Controller->ResourceDataList()->Add(Data);
  // Until this is set Changed() returns at once, so the set-up steps above do not raise the
  // revision.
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
    : TkvImageResourceDataBase(Owner),
      FResource(ShapeResource),
      FUndoLog(
          std::make_unique<TkvUndoLogBracket>(this, UndoLogState(), &CreateShapeDataUndoAction, KeyAction, false)) {}

TkvShapeResourceData::~TkvShapeResourceData() {
  // The comparison protects a newer data: if the resource already points to another one, that
  // pointer is left as it is.
  if (FResource != nullptr && FResource->FResourceData == this) FResource->FResourceData = nullptr;
}

TkvSlideElement* TkvShapeResourceData::Element() const { return FResource ? FResource->Element() : nullptr; }

bool TkvShapeResourceData::IsEditing() const { return FResource != nullptr && FResource->IsEditing(); }

// Call it with the data lock held. Assigning FShape directly, as point editing does, skips the fit
// to the element.
void TkvShapeResourceData::SetShape(const Ref<IkvShape>& Value) {
  FShape = Value;
  FitShapeToElement();
}

// Parses on first use and then keeps the result, a failure included: FShape becomes the
// placeholder and FShapeError says why. There is no second attempt until ShapeDataChanged drops
// the shape. A non-empty FShapeError also keeps the element's paint style off the placeholder
// elsewhere in the class.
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
          // The failure ends here as a message, so an element with unreadable text still has
          // something to measure and paint.
          SetShape(NewPlaceholderShape());
          FShapeError = E.Message();
        }
      }
    }
  } catch (...) {
    UnLock();
    throw;
  }
  // The reference is taken under the lock, so the shape stays alive for the caller even if another
  // thread drops FShape right after.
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
  // Without an element there is no size to fit to, and the shape keeps its own.
  if (E == nullptr || !FShape) return;
  // Despite the name this holds output pixels, the unit the shape is designed in. Screen pixels
  // come in through ZoomFactor().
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
  // The callbacks capture this data, so a transformer must not be put to work after the data is
  // gone.
  const Ref<IkvShapeTransformer> T = CreateShapeTransformer(
      [this](const Ref<IkvShape>& S) { TransformerShapeUpdated(S); },
      [this](const Ref<IkvShape>& S, const TPointF& Delta) { TransformerShapeMoved(S, Delta); }, false, Ext);
  FTransformerLow = T;
  return T;
}

// Hands out the one style object the data keeps, not a copy. Whoever changes it does so under the
// data lock and then drops the textures if the change should show.
Ref<IkvShapePaintStyle> TkvShapeResourceData::PaintStyle() {
  Lock();
  if (!FPaintStyle) FPaintStyle = DefaultShapePaintStyle();
  Ref<IkvShapePaintStyle> Result = FPaintStyle;
  UnLock();
  return Result;
}

Ref<IkvPolygonWrap> TkvShapeResourceData::ShapeWrap() {
  // An unprepared data may still be fitted to an older element size, so the sizes are brought up
  // to date before the wrap is built from the shape.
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
  // A new transformer has no origin yet. The handles pass in UpdateRasterBounds measures with this
  // same object and not with a clone, so afterwards its centre can be read.
  if (!OriginSet) UpdateRasterBounds();
  Lock();
  const TPointF Result(T->GetCenterX(), T->GetCenterY());
  UnLock();
  return Result;
}

// True for custom geometry with nothing drawn in it. Leaving such a shape is what lets
// SelectedChanged and SetInteracting mark an element the user has just made for deletion.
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

// An atomic counter, read without the data lock; a caller that remembers a value can tell later
// whether the shape has changed.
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

// Changes the style and nothing more. InitStroke and StrokeChanged drop the textures afterwards,
// while OuterDims uses it for a measurement that leaves them in place.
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
  // An element without area on either side would lead to a division by zero or a zero zoom, so it
  // counts as unscaled.
  if (O.X <= 0 || O.Y <= 0 || S.Width <= 0 || S.Height <= 0) return 1;
  // The smaller ratio wins, so the shape fits both ways: an output size of 800 x 600 on a screen
  // rectangle of 400 x 150 gives 0.5 and 0.25, and the zoom is 0.25.
  return std::min(S.Width / O.X, S.Height / O.Y);
}

float TkvShapeResourceData::ZoomRatio() {
  const float Z = ZoomFactor();
  Lock();
  const float Last = FLastZoom;
  UnLock();
  // Relates the zoom of the stored bounds to the current one, so old bounds remain usable until
  // the next prepare. Measured at 0.5 and shown at 1, the ratio is 0.5, and ToScreenRect turns a
  // width of 100 into 200. A last zoom of 0 counts as no difference.
  if (Z != Last && Z > 0 && Last > 0) return Last / Z;
  return 1;
}

TkvVectorRectF TkvShapeResourceData::ToScreenRect(const TkvVectorRectF& ScreenDims, const TRectF& Rect) {
  // Without an element there is no zoom to relate to, and the rectangle passed in is answered
  // unchanged.
  if (Element() == nullptr) return ScreenDims;
  const float Ratio = ZoomRatio();
  TkvVectorRectF R = ScreenDims;
  // Stored bounds count from the whole-pixel part of the element's position, because
  // ComputeRasterBounds measures with the fraction alone. With the element at 10.6 and a left
  // bound of -1, the result at ratio 1 is 10 - 1 = 9.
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
  // Keeps the fraction of the position: 10.6 becomes 0.6. The bounds are then relative to pixel
  // 10, and the anti-aliased edges still fall where the element really lies.
  const TPointF RasterOrigin(Origin.X - std::floor(Origin.X), Origin.Y - std::floor(Origin.Y));
  TRectF Clip = ClipRect;
  // The clip moves by the same whole pixels as the origin. An empty one means no clip and is
  // passed on as it is.
  if (!Clip.IsEmpty()) Clip.Offset(-std::floor(Origin.X), -std::floor(Origin.Y));
  const Ref<IkvShape> S = Shape();
  Lock();
  try {
    // The placeholder keeps the style it came with; an error text marks it.
    if (FShapeError.empty()) SetShapePaintStyle(S, FPaintStyle ? FPaintStyle : PaintStyle());
    const Ref<IkvShapeTransformer> Own = Transformer();
    // The handles pass works on the data's own transformer, so hit tests and the rotation centre
    // follow what is shown. The other passes take a clone, because the rotation and flip set below
    // would otherwise disturb those tests.
    Ref<IkvShapeTransformer> T = WithHandles ? Own : CloneShapeTransformer(Own);
    if (!WithHandles && CopySelection) T->SetSelectedHandle(Own->GetSelectedHandle());
    // The handles layer is offered only to a shape being edited in place.
    T->SetSupportHandles(CopySelection ? EditHandles() : TkvShapeTransformerHandles{});
    // The element's angle is turned into the opposite direction and into radians: 90 degrees
    // becomes 270 x pi / 180, about 4.71. Zero is handled apart, so an upright shape gets exactly
    // 0 and not a full turn.
    T->SetRotationNoUpdate(Rotation != 0 ? float((360 - Rotation) * 0.017453292519943295) : 0.0f);
    T->SetIsFlipped(Flipped);
    const TSizeF Saved = S->GetSize();
    // The shape is shared, so the trial size is put back on both ways out. The data lock held here
    // keeps other users of the lock from seeing it in between.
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

// Measures three rectangles: handles at the last rotation, outline upright, and outline at the
// last rotation. Rendering, painting and the screen rectangles read them later, so they have to be
// refreshed whenever shape, stroke, position or zoom changes.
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
    // Measured as if nothing cut the shape. The clip is applied by UpdateClipBounds, which the
    // flag at the end asks for.
    const TRectF NoClip(0, 0, 0, 0);
    FLastHandlesRect = ComputeRasterBounds(Origin, Size, NoClip, true, true, FLastRotation, FLastIsFlipped, Zoom);
    FLastRenderRect = ComputeRasterBounds(Origin, Size, NoClip, false, false, 0, FLastIsFlipped, Zoom);
    // At rotation 0 the two outlines are the same, which saves a measurement.
    FLastRenderRectRot = FLastRotation == 0 ? FLastRenderRect
                                            : ComputeRasterBounds(Origin, Size, NoClip, false, false, FLastRotation,
                                                                  FLastIsFlipped, Zoom);
    // Stored with the bounds because ZoomRatio() reads it as the zoom they were measured at.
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
  // The clip is applied once per measurement; a second call before the next UpdateRasterBounds
  // ends here.
  if (!Need) return;
  const TkvVectorRectF Screen = E->ScreenDims();
  const TkvVectorRectF Clip = E->ClipRect();
  Lock();
  FLastClipRect = Clip;
  TRectF C(Clip.Left, Clip.Top, Clip.GetRight(), Clip.GetBottom());
  // The element's clip is its painted outline when nothing cuts it: the render's half-pixel
  // margin beyond that outline is no cut.
  const TkvVectorRectF Outline = ToScreenRect(Screen, FLastRenderRectRot.ClientVectorBounds);
  // The tolerance absorbs float rounding: for an outline starting at 10, a clip starting at 10.005
  // still counts as covering it. An emptied rectangle then stands for no clip.
  const float Slack = 0.01f;
  if (Clip.Left <= Outline.Left + Slack && Clip.Top <= Outline.Top + Slack &&
      Clip.GetRight() >= Outline.GetRight() - Slack && Clip.GetBottom() >= Outline.GetBottom() - Slack)
    C = TRectF(0, 0, 0, 0);
  // Brings the clip into the same whole-pixel-relative coordinates as the bounds it is applied to.
  if (!C.IsEmpty()) C.Offset(-std::floor(Screen.Left), -std::floor(Screen.Top));
  TkvShapeBitmapFactory::UpdateBoundsMulti(FLastRenderRect, C);
  TkvShapeBitmapFactory::UpdateBoundsMulti(FLastRenderRectRot, C);
  TkvShapeBitmapFactory::UpdateBoundsMulti(FLastHandlesRect, C);
  // Remembered for PrepareDims and UpdateClipping: a render that was cut has to be repeated when
  // the position or the clip changes, a complete one does not.
  FLastRenderRectWasClipped = FLastRenderRectRot.BitmapClipped;
  FNeedRenderClipRects = false;
  UnLock();
}

TkvVectorRectF TkvShapeResourceData::OuterDims(TkvSlideElement* AElement, bool Hot, int32_t Rotation) {
  if (AElement == nullptr) return {};
  const TkvVectorRectF Screen = AElement->ScreenDims();
  TkvShapeBitmapFactoryRasterBounds B;
  // Hot means measured now, from the current stroke and element size, without storing the result.
  // Otherwise the bounds of the last measurement answer, which may be older than the element's
  // present state.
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
    // Bounds are kept for rotation 0 and for the last rotation; another angle has to be measured
    // on the spot.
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

// Uses the rotation of the last prepare, so the answer matches the outline that was painted, even
// if the element has been turned since.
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

// Takes the whole-pixel rectangle of the render, where OuterDims takes the fractional vector
// bounds. VectorCordsFillRotated is the counterpart for the fill.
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
  // Asks for the transformer held already and does not make one: a shape that has not been
  // measured cannot be hit. The rectangle test below creates one when needed.
  const Ref<IkvShapeTransformer> T = FTransformerLow.Get();
  if (!T) return false;
  // The prepare thread measures with the same transformer: the tests run under the data lock
  // (a hit test changes nothing, so no update batch). The effective stroke (which reads the
  // element's style) is asked only when the fill misses.
  {
    std::lock_guard<TkvCriticalSection> L(DataLock());
    if (T->IsPointInFill(Point.X, Point.Y)) return true;
  }
  if (!EffectiveStrokeEnabled()) return false;
  // A thin line would be hard to hit, so it is tested at a width of at least 4: a stroke of 1
  // counts as 4, one of 10 stays 10. The rectangle test uses 6 as its minimum.
  const float Width = std::max(EffectiveStrokeSize(), 4.0f);
  std::lock_guard<TkvCriticalSection> L(DataLock());
  return T->IsPointInStroke(Point.X, Point.Y, Width);
}

bool TkvShapeResourceData::MouseOver(const TRectF& Rect) {
  const Ref<IkvShapeTransformer> T = Transformer();
  {
    std::lock_guard<TkvCriticalSection> L(DataLock());
    if (T->RectIntersectsFill(Rect)) return true;
  }
  if (!EffectiveStrokeEnabled()) return false;
  const float Width = std::max(EffectiveStrokeSize(), 6.0f);
  std::lock_guard<TkvCriticalSection> L(DataLock());
  return T->RectIntersectsStroke(Rect, Width);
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
    // The textures can stay if size, zoom, rotation and flip are unchanged. For a render that was
    // cut, position and clip have to match too, since they decided which part was painted.
    const bool Same =
        !FRePrepareDims && SameSize(Screen, FLastScreenDims) &&
        (!FLastRenderRectWasClipped || (SameRect(Screen, FLastScreenDims) && SameRect(Clip, FLastClipRect))) &&
        Zoom == FLastZoom && Rotation == FLastRotation && Simple == FLastSimpleRotation && Flipped == FLastIsFlipped;
    if (Same) {
      if (SameRect(Screen, FLastScreenDims)) {
        UnLock();
        return false;
      }
      // The element merely moved: 200 x 100 at 10 going to 60 keeps its textures, but the bounds
      // depend on the fraction of the position and are measured again.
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
    // Shape() fits a shape it has just parsed; the call after it covers one that existed already
    // at an older size.
    if (!FShape) Shape();
    FitShapeToElement();
    UpdateRasterBounds();
    // Makes the base Prepare paint a new bitmap, which it does when the data is not prepared.
    SetPrepared(false);
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
  return true;
}

bool TkvShapeResourceData::Prepare(bool Flag, TkvSlideElement* AElement, TkvShowResource* AResource) {
  // Has to come first: it may clear the prepared state, and the base call below acts on that
  // state.
  PrepareDims(AElement != nullptr ? AElement : Element());
  return TkvImageResourceDataBase::Prepare(Flag, AElement, AResource);
}

void TkvShapeResourceData::RenderShapeLayers(TkvBitmap& Bitmap, bool Mask, TkvShapeRenderLayers Layers) {
  const Ref<IkvShapeTransformer> First = Transformer();
  Lock();
  const bool OriginSet = First->GetOriginSet();
  UnLock();
  // The render works from stored bounds and from the transformer's origin, so both are made
  // available first; UpdateClipBounds then applies the clip to them.
  if (!OriginSet) UpdateRasterBounds();
  UpdateClipBounds();
  const Ref<IkvShape> S = Shape();
  Lock();
  try {
    if (FShapeError.empty()) SetShapePaintStyle(S, PaintStyle());
    const Ref<IkvShapeTransformer> Own = Transformer();
    // The handles setting differs from layer to layer. Rendering with a clone keeps those changes
    // away from the transformer that answers hit tests, and the selection is copied over so the
    // selected handle is drawn as such.
    const Ref<IkvShapeTransformer> T = CloneShapeTransformer(Own);
    T->SetSupportHandles(Layers.Contains(srlHandles) ? EditHandles() : TkvShapeTransformerHandles{});
    T->SetSelectedHandle(Own->GetSelectedHandle());
    // Handles can lie outside the outline, so their layer is rendered into its own bounds.
    const TkvShapeBitmapFactoryRasterBounds& B = Layers.Contains(srlHandles) ? FLastHandlesRect : FLastRenderRectRot;
    TkvShapeBitmapFactory::RenderShapeAndSizeBitmap(B, S, &Bitmap, Mask, Layers, T);
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
  // A shape that is clipped away completely leaves no pixels. One clear pixel takes its place, so
  // that there is still a bitmap to make a texture from.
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
    // Default guides and a simple rotation mean that the fill covers its whole rectangle. The flag
    // says so and the mask texture is dropped, which saves a render.
    Solid = ML && HasDefaultGuides(ML) && Simple;
  }
  FSolidMask = Solid;
  if (Solid) FMaskTexture = nullptr;
  UnLock();
  if (Solid) return;
  std::unique_ptr<TkvBitmap> Bitmap = TkvBitmap::CreateBitmap(btSafe);
  // A shape that cannot be rendered in layers has no separate fill; its mask becomes the single
  // clear pixel below.
  if (Layers) RenderShapeLayers(*Bitmap, true, {srlFill});
  if (Bitmap->Width() <= 0 || Bitmap->Height() <= 0) {
    Bitmap->SetSize(1, 1);
    Bitmap->Clear(0);
  }
  Lock();
  try {
    Ref<IkvTexture> Texture;
    // Without a graphics context the mask stays null, and the previous texture is let go as well.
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
  // The handles vanish once a drag has really moved, so they do not cover the shape being
  // adjusted; MouseMove sets the flag. A clear pixel replaces the earlier texture.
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

bool TkvShapeResourceData::OutlineDrawsNothing() {
  if (IsEditing()) return false;  // the editor's stroke, the pen path's traced end
  const Ref<IkvShapePaintStyle> Style = PaintStyle();
  // Called for its effect: parsing sets FShapeError, which the test below reads.
  Shape();
  Lock();
  // The placeholder keeps a stroke of its own; a shape strokes and traces by the element's style.
  const bool Nothing = FShapeError.empty() && !Style->GetAllowStroke() && !Style->GetTracePaths();
  UnLock();
  return Nothing;
}

void TkvShapeResourceData::LoadBitmap(TkvBitmap& Bitmap) {
  Bitmap.SetWantIsTransparent(false);
  Bitmap.SetIsTransparent(true);
  if (OutlineDrawsNothing()) {
    // No outline to draw (the element shows no line border): a clear pixel instead of an empty
    // bitmap of the whole render, the bounds brought up to date as a render would.
    const Ref<IkvShapeTransformer> T = Transformer();
    Lock();
    const bool OriginSet = T->GetOriginSet();
    UnLock();
    if (!OriginSet) UpdateRasterBounds();
    UpdateClipBounds();
    Bitmap.SetSize(1, 1);
    Bitmap.Clear(0);
  } else {
    RenderShapeLayers(Bitmap, false, {srlStroke});
  }
  // The mask and handles are made along with the outline, so all three textures come from the same
  // bounds and belong to the same prepare.
  UpdateMaskTexture();
  // The placeholder has no points to adjust, and outside the editor handles are not shown.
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

// Drops what was painted but keeps the shape and its transformer. It is called with the data lock
// already held in many places, so that lock must be re-entrant.
void TkvShapeResourceData::InvalidateTextures() {
  Lock();
  try {
    FShapeWrap = nullptr;
    SetTexture(nullptr);
    FMaskTexture = nullptr;
    FHandlesTexture = nullptr;
    SetPrepared(false);
    // Measured here and not left to the next prepare, so screen rectangles asked for in the
    // meantime already fit the new shape.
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
  // Starts over from the text, so the shape, its transformer and the textures are all made anew
  // for the new device.
  ShapeDataChanged();
}

void TkvShapeResourceData::DeviceLost() {
  TkvImageResourceDataBase::DeviceLost();
  Lock();
  // Textures belong to the lost device. The parsed shape does not, and stays.
  FMaskTexture = nullptr;
  FHandlesTexture = nullptr;
  UnLock();
}

void TkvShapeResourceData::FreeResourceData() {
  Lock();
  // The next Shape() call parses it again from the resource's text.
  FShape = nullptr;
  FMaskTexture = nullptr;
  FHandlesTexture = nullptr;
  UnLock();
  UnPrepare();
}

TkvVectorRectF TkvShapeResourceData::GetPaintRect(TkvSlideElement* AElement) {
  if (AElement == nullptr) return TkvImageResourceDataBase::GetPaintRect(AElement);
  Lock();
  // The whole-pixel rectangle that the outline texture was rendered for, so the texture is drawn
  // at its own size unless the zoom has changed since.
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
    // In the editor the handles can reach beyond the outline, so the area has to include them.
    UnionVectorRect(Result, ToScreenRect(Rect, H));
  }
  return Result;
}

// --- Editing in place -------------------------------------------------------------------------

void TkvShapeResourceData::SetShapeMenuSetupProc(TkvShapeMenuSetupProc Proc) { GShapeMenuSetupProc = Proc; }

bool TkvShapeResourceData::Interacting() {
  TDataLock L(this);
  return FInteracting;
}

bool TkvShapeResourceData::AllowEditPointsMode() {
  TkvSlideElement* E = Element();
  // Scripture elements and the one with the UID "BACKGROUND" keep their shape; point and pen
  // editing both stop at this test.
  return E != nullptr && E->ElementStyleType() != estScripture && E->UID() != u"BACKGROUND";
}

bool TkvShapeResourceData::EditPointsMode() {
  TkvSlideElement* E = Element();
  // Being selected is part of the condition, so the mode reads as off for a deselected element
  // even while its points are still editable. KeyDown relies on this.
  return CanEditPoints() && E != nullptr && E->Selected();
}

void TkvShapeResourceData::SetEditPointsMode(bool Value) {
  if (Value != EditPointsMode() && Element() != nullptr && AllowEditPointsMode()) SetCanEditPoints(Value);
}

// The flag is not set directly: going through begin and end converts the shape and records the
// undo step.
void TkvShapeResourceData::SetCanEditPoints(bool Value) {
  if (Value == CanEditPoints() || !AllowEditPointsMode()) return;
  if (Value)
    BeginEditPoints(false);
  else
    EndEditPoints();
}

bool TkvShapeResourceData::PenEditMode() { return PenAction() != paNone; }

void TkvShapeResourceData::SetPenEditMode(bool Value) {
  if (Value == PenEditMode() || !AllowEditPointsMode()) return;
  if (Value)
    BeginPenEdit();
  else
    FinishPenEdit(false);
}

bool TkvShapeResourceData::PenEditModeEmpty() {
  TDataLock L(this);
  // The first click starts a path without setting FPointsEditChanged; the second, which fixes a
  // segment, sets it. Up to then the drawing counts as empty.
  return FPenAction != paNone && !FPointsEditChanged;
}

TkvShapeTransformerHandles TkvShapeResourceData::EditHandles() {
  if (!IsEditing()) return {};
  TDataLock L(this);
  // Handles are offered once the element is being worked on in place. The pen hides the control
  // points, which leaves its own path in view.
  if (!FInteracting) return {};
  if (FPenAction != paNone) return {stfInsideAdjust, stfHideControlPoints};
  return {stfInsideAdjust};
}

void TkvShapeResourceData::OverrideMasterShape() {
  if (TkvSlideElement* E = Element()) E->AddMasterOverride(mofShape, false);
}

// --- Undo snapshots ---------------------------------------------------------------------------

void TkvShapeResourceData::BeginUndoAction(bool Merge, const String& Name, const String& Caption) {
  // Counts nested sections: LogShapeState records while the count is above 0, so an edit that
  // calls another edit stays within one outer step.
  ++FLoggingUndoAction;
  try {
    FUndoLog->Begin(false, Merge, Name, Caption);
  } catch (...) {
    // The section counts from the start: the pairing end closes it.
    EndUndoAction();
    throw;
  }
}

void TkvShapeResourceData::EndUndoAction() {
  --FLoggingUndoAction;
  FUndoLog->End();
}

void TkvShapeResourceData::LogShapeState(bool Before, bool WithResource, bool WithData) {
  // Outside an undo section the call does nothing, so the helpers can log without checking first.
  if (FLoggingUndoAction <= 0) return;
  const Ref<IkvUndoActionPropSet> A = FUndoLog->NewAction(false, ActionShapeState, u"Shape state");
  if (!A) return;
  TkvPropertySet* Set = A->PropSet();
  Set->SetPropertyValue(KeyBefore, dtBoolean, Variant(Before));
  // The resource text and the live shape are separate records, because the two differ while points
  // are being edited: the text holds what was last saved, the live shape what is on screen.
  if (WithResource && FResource != nullptr) Set->SetPropertyValue(KeyResource, dtStr, Variant(FResource->ShapeData()));
  if (WithData) {
    TDataLock L(this);
    Set->SetPropertyValue(KeyData, dtStr, Variant(ShapeToXMLText(Shape())));
    Set->SetPropertyValue(KeyCanEditPoints, dtBoolean, Variant(FCanEditPoints));
    Set->SetPropertyValue(KeyPenMode, dtInt, Variant(int32_t(FPenAction)));
  }
}

void TkvShapeResourceData::RestoreShapeState(const Ref<IkvUndoActionPropSet>& Action) {
  TkvPropertySet* Set = Action->PropSet();
  const bool WithResource = Set->Contains(KeyResource);
  const bool WithData = Set->Contains(KeyData);
  // A snapshot with neither half has nothing to restore, so no lock is taken and no texture
  // dropped.
  if (!WithResource && !Set->Contains(KeyCanEditPoints)) return;
  TkvSlideElement* E = Element();
  TControllerLock C(E);
  TDataLock L(this);
  // A snapshot without the resource's text (a pen click) leaves the text as it is.
  if (WithResource && FResource != nullptr) {
    const String Text = VarToStr(Set->GetPropertyValue(KeyResource, Variant(String())));
    // When the live shape follows from the same snapshot, the text is stored silently; a
    // notification would only cause a needless parse of a shape replaced a few lines below.
    if (WithData)
      FResource->SetShapeDataNoChange(Text);
    else
      FResource->SetShapeData(Text);
  }
  if (WithData) {
    SetShape(ShapeFromXMLText(VarToStr(Set->GetPropertyValue(KeyData, Variant(String())))));
    const Variant CanEdit = Set->GetPropertyValue(KeyCanEditPoints, Variant(false));
    FCanEditPoints = !VarIsNull(CanEdit) && !VarIsEmpty(CanEdit) && CanEdit.AsBoolean();
    const Variant Pen = Set->GetPropertyValue(KeyPenMode, Variant(int32_t(paNone)));
    const int32_t PenValue = VarIsNull(Pen) || VarIsEmpty(Pen) ? 0 : Pen.AsInteger();
    // The stored number is checked before the cast; one outside the pen states falls back to no
    // pen.
    FPenAction = PenValue >= paNone && PenValue <= paClosePath ? TPenAction(PenValue) : paNone;
  }
  // Undo can bring back an element that was marked for deletion when it was left empty.
  if (E != nullptr) E->SetObsoleteDelete(false);
  // A drag in progress holds a handle of the replaced shape, and the transformer describes that
  // shape too, so both are let go before the textures are rebuilt.
  FMovingHandle = nullptr;
  FMovingHideHandles = false;
  FTransformerLow = nullptr;
  FRePrepareDims = true;
  InvalidateTextures();
  Changed();
}

// An action of another object raises, as it should not have arrived here. One of this object with
// a different kind or without the before mark is answered with false.
bool TkvShapeResourceData::ProcessUndoAction(const Ref<IkvUndoAction>& Action, bool Undo) {
  if (!Action || !(Action->UndoObjectID() == UndoObjectID()) || !IsShapeDataUndoAction(Action))
    throw Exception(u"Incorrect undo object");
  const Ref<IkvUndoActionPropSet> A = Supports<IkvUndoActionPropSet>(Action);
  bool Handled = false;
  {
    // The controller lock before the data lock, as the prepare and render threads take them.
    TControllerLock C(Element());
    TDataLock L(this);
    TkvPropertySet* Set = A->PropSet();
    if (VarToStr(Set->GetPropertyValue(KeyAction, Variant(String()))) != ActionShapeState) return false;
    if (!Set->Contains(KeyBefore)) return false;
    const bool Before = Set->GetPropertyValue(KeyBefore, Variant(false)).AsBoolean();
    // Undo puts back what was before the edit, redo what came after.
    if (Before == Undo) RestoreShapeState(A);
    // An edit logs two snapshots, one from before and one from after. The one that does not suit
    // the direction changes nothing but still counts as handled.
    Handled = true;
  }
  if (Handled) Changed();
  return Handled;
}

namespace {

// Runs Step inside the undo-processing bracket of State, closed also when Step raises.
template <typename TStep>
bool InUndoProcessing(TkvUndoLogState* State, TStep Step) {
  // The bracket lets SelectedChanged and SetInteracting see that undo is at work, so a selection
  // change caused by it does not mark an element for deletion.
  State->BeginProcessUndoAction();
  bool Result = false;
  try {
    Result = Step();
  } catch (...) {
    State->EndProcessUndoAction();
    throw;
  }
  State->EndProcessUndoAction();
  return Result;
}

}  // namespace

bool TkvShapeResourceData::UndoAction(const Ref<IkvUndoAction>& Action) {
  // The base part has the first try; if it handles the action, the shape part is not asked.
  return InUndoProcessing(
      UndoLogState(), [&] { return TkvImageResourceDataBase::UndoAction(Action) || ProcessUndoAction(Action, true); });
}

bool TkvShapeResourceData::RedoAction(const Ref<IkvUndoAction>& Action) {
  return InUndoProcessing(
      UndoLogState(), [&] { return TkvImageResourceDataBase::RedoAction(Action) || ProcessUndoAction(Action, false); });
}

// --- Storage ----------------------------------------------------------------------------------

Ref<IkvShape> TkvShapeResourceData::ShapeForStorage() {
  const Ref<IkvShape> S = Shape();
  // Presets and geometry copied out of one are stored as they are, which keeps their adjustable
  // handles. Free custom geometry is converted first, and the offsets that come with it are not
  // used for storage.
  if (!IsFreeCustomGeometry(S)) return S;
  float OffsetX = 0, OffsetY = 0;
  return ShapeToCustomGeometry(S, false, OffsetX, OffsetY);
}

void TkvShapeResourceData::SaveShapeToResource() {
  if (FResource == nullptr) return;
  Ref<IkvShape> S;
  {
    TDataLock L(this);
    S = ShapeForStorage();
  }
  // The live shape is the source of this text, so the data is not told; otherwise it would throw
  // away its shape and parse its own output.
  FResource->SetShapeDataNoChange(ShapeToXMLText(S));
}

// --- Selection --------------------------------------------------------------------------------

void TkvShapeResourceData::SelectedChanged(bool Selected) {
  TkvSlideElement* E = Element();
  const Ref<IkvUndoStack> Stack = UndoStack();
  // Covers both an action this data is processing and one the whole stack is running for other
  // objects.
  const bool ProcessingUndo = UndoLogState()->ProcessingUndoAction() || (Stack && Stack->ProcessingActions());
  {
    TDataLock L(this);
    if (E != nullptr) {
      if (Selected)
        E->SetObsoleteDelete(false);
      else if (!ProcessingUndo && FResource != nullptr && FResource->SessionUserCreated() && IsEmptyCustomShape() &&
               !E->Focused())
        E->SetObsoleteDelete(true);
    }
  }
  // Outside the locked block, because leaving the interaction may end point editing, which takes
  // the controller lock before the data lock.
  SetInteracting(Selected);
}

void TkvShapeResourceData::SetInteracting(bool Value) {
  if (Value == Interacting()) return;
  TkvSlideElement* E = Element();
  if (!Value) {
    // Comes before the test for an empty shape: ending point editing may finish a path or put the
    // earlier shape back, and the test has to see the result.
    EndEditPoints();
    const Ref<IkvUndoStack> Stack = UndoStack();
    const bool ProcessingUndo = UndoLogState()->ProcessingUndoAction() || (Stack && Stack->ProcessingActions());
    if (E != nullptr && !ProcessingUndo && FResource != nullptr && FResource->SessionUserCreated() &&
        IsEmptyCustomShape())
      E->SetObsoleteDelete(true);
  } else if (E != nullptr && IsFreeCustomGeometry(Shape())) {
    E->SetObsoleteDelete(false);
  }
  {
    TDataLock L(this);
    FInteracting = Value;
  }
  // EditHandles() depends on the flag just set, so the handles texture has to be made again or
  // dropped.
  InvalidateTextures();
  DimsChanged();
}

// --- Handles, keys and mouse ------------------------------------------------------------------

bool TkvShapeResourceData::CursorAtPoint(const TPointF& Point, TCursor& Cursor) {
  if (!IsEditing() || !Interacting()) return false;
  // During a drag the point counts as over a handle wherever the mouse is, and Cursor keeps the
  // caller's value.
  if (FMovingHandle.Get()) return true;
  const Ref<IkvShapeTransformer> T = Transformer();
  Ref<IkvShapeAdjustmentHandle> H;
  {
    TDataLock L(this);
    H = T->GetHandleAtXY(Point.X, Point.Y);
  }
  if (!H) return false;
  Cursor = H->GetCursor();
  return true;
}

int32_t TkvShapeResourceData::HitTest(TPointF Point) {
  TCursor Cursor = 0;
  return CursorAtPoint(Point, Cursor) ? 2 : 0;
}

bool TkvShapeResourceData::KeyDown(uint16_t& Key, TShiftState Shift) {
  (void)Shift;
  if (!EditPointsMode()) return false;
  // The codes are the Windows virtual keys: 13 is Enter, 27 Escape and, further down, 46 Delete.
  const bool EnterOrEscape = Key == 13 || Key == 27;
  if (PenEditMode()) {
    // With the pen active, other keys are left to the caller. Enter and Escape both finish the
    // path without closing it.
    if (!EnterOrEscape) return false;
    FinishPenEdit(false);
    return true;
  }
  if (EnterOrEscape) {
    EndEditPoints();
    return true;
  }
  if (Key == 46) {
    const Ref<IkvShapeTransformer> T = FTransformerLow.Get();
    if (!T) return false;
    bool Selected = false;
    {
      TDataLock L(this);
      Selected = bool(T->GetSelectedHandle());
    }
    // With no point selected the Delete key is not used up here, so the caller can act on it.
    if (!Selected) return false;
    DeleteSelectedPoint();
    return true;
  }
  return false;
}

void TkvShapeResourceData::MoveHandle(const Ref<IkvShapeAdjustmentHandle>& Handle, const TPointF& Point) {
  Transformer()->MoveHandleXY(Handle, Point.X, Point.Y);
  // Marks the points as edited, which makes EndEditPoints keep the result instead of restoring the
  // shape from before. The callers hold the data lock.
  if (FCanEditPoints) FPointsEditChanged = true;
  Changed();
}

bool TkvShapeResourceData::MouseDown(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor) {
  (void)Shift;
  if (!IsEditing() || !Interacting() || Button != mbLeft) return false;
  TkvSlideElement* E = Element();
  TControllerLock C(E);
  TDataLock L(this);
  const Ref<IkvShapeTransformer> T = Transformer();
  switch (FPenAction) {
    case paNone: {
      // Kept for the comparison below: the textures are redrawn when the selection changes, not on
      // every click.
      const Ref<IkvShapeAdjustmentHandle> Previous = T->GetSelectedHandle();
      Ref<IkvShapeAdjustmentHandle> H = T->GetHandleAtXY(Point.X, Point.Y);
      const TkvShapeRenderHandleMovement Movement = H ? H->GetHandleMovement() : srhmInvalid;
      // Handles with one of these three movements can be dragged. A click elsewhere clears the
      // selection and is passed on with false.
      if (Movement == srhmSizeShape || Movement == srhmRotateShape || Movement == srhmInsideAdjustHandle) {
        FMovingHandle = H;
        T->SetSelectedHandle(H);
        FMovingStartPos = Point;
        FMovingHideHandles = false;
      } else {
        H = nullptr;
        T->SetSelectedHandle(nullptr);
      }
      if (!(T->GetSelectedHandle() == Previous)) InvalidateTextures();
      if (!H) return false;
      // Records the state before the drag. The state after it is logged in FinishHandleMove, under
      // the same name and with merging on, so press and release can form one undo step.
      InUndoAction(false, UndoMoveHandle, UndoMoveHandleCaption, [&] {
        OverrideMasterShape();
        // Without point editing the resource text is enough to go back; during it the live shape
        // differs from the text and is recorded as well.
        LogShapeState(true, true, FCanEditPoints);
      });
      Cursor = crArrow;
      return true;
    }
    case paNewPath:
    case paExtendPath: {
      // Noted beforehand, as the state moves on from new to extending within the action.
      const bool NewPath = FPenAction == paNewPath;
      InUndoAction(false, UndoPenPoint, UndoPenPointCaption, [&] {
        // A click of the pen changes the live shape but not the stored text, so the text is left
        // out of both snapshots.
        LogShapeState(true, false, true);
        const Ref<IkvShape> S = Shape();
        if (NewPath ? TkvShapeDMLUserEdit::PenAddNewPath(S, Point.X, Point.Y, T)
                    : TkvShapeDMLUserEdit::PenAddNewPointToPath(S, T)) {
          if (NewPath) {
            FPenAction = paExtendPath;
            // MouseMove measures its distance from this point to decide whether the path is about
            // to close.
            FPenPathStartPoint = Point;
          } else {
            FPointsEditChanged = true;
          }
          InvalidateTextures();
          Changed();
        }
        LogShapeState(false, false, true);
      });
      Cursor = crCross;
      return true;
    }
    case paClosePath:
      // MouseMove has set this state with the pen snapped onto the first point, so the click
      // closes the path and does not add another point.
      FinishPenEdit(true);
      Cursor = 0;
      return true;
  }
  return false;
}

bool TkvShapeResourceData::MouseMove(TShiftState Shift, TPointF Point, TCursor& Cursor) {
  (void)Shift;
  if (!IsEditing() || !Interacting()) return false;
  TkvSlideElement* E = Element();
  switch (PenAction()) {
    case paNone: {
      const Ref<IkvShapeAdjustmentHandle> H = FMovingHandle.Get();
      // No drag is running, so this is about the cursor alone; while the element has the focus its
      // cursor is left as it is.
      if (!H) return E != nullptr && !E->Focused() && CursorAtPoint(Point, Cursor);
      TControllerLock C(E);
      TDataLock L(this);
      MoveHandle(H, Point);
      // Movement of a single pixel still counts as a click: from 100 to 101 the handles stay, at
      // 101.5 they hide. The flag then holds until the button is released, even if the mouse
      // returns.
      if (std::fabs(Point.X - FMovingStartPos.X) > 1.0f || std::fabs(Point.Y - FMovingStartPos.Y) > 1.0f)
        FMovingHideHandles = true;
      InvalidateTextures();
      DimsChanged();
      return true;
    }
    case paNewPath: Cursor = crCross; return true;
    case paExtendPath:
    case paClosePath: {
      TControllerLock C(E);
      TDataLock L(this);
      const Ref<IkvShapeTransformer> T = Transformer();
      const Ref<IkvShapeAdjustmentHandle> Pen = T->GetPenEditAdjustHandle(false);
      if (!Pen) return false;
      const float DX = Point.X - FPenPathStartPoint.X, DY = Point.Y - FPenPathStartPoint.Y;
      // Near the first point the pen snaps onto it: the next click closes the path.
      if (std::sqrt(DX * DX + DY * DY) <= 10.0f) {
        FPenAction = paClosePath;
        T->MoveHandleXY(Pen, FPenPathStartPoint.X, FPenPathStartPoint.Y);
      } else {
        // Moving off the first point takes the closing state back, so the next click extends the
        // path again.
        FPenAction = paExtendPath;
        T->MoveHandleXY(Pen, Point.X, Point.Y);
      }
      Cursor = crCross;
      InvalidateTextures();
      Changed();
      return true;
    }
  }
  return false;
}

bool TkvShapeResourceData::MouseUp(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor) {
  (void)Button, (void)Shift, (void)Point, (void)Cursor;
  if (!IsEditing() || !Interacting()) return false;
  // The pen acts on the press; the release is used up here so that nothing else reacts to it.
  if (PenAction() != paNone) return true;
  return FinishHandleMove();
}

bool TkvShapeResourceData::FinishHandleMove() {
  // Without a drag there is nothing to finish, and the release is left to the caller.
  if (!FMovingHandle.Get()) return false;
  TkvSlideElement* E = Element();
  TControllerLock C(E);
  TDataLock L(this);
  FMovingHandle = nullptr;
  FMovingHideHandles = false;
  InUndoAction(true, UndoMoveHandle, UndoMoveHandleCaption, [&] {
    Transformer()->FinishMovement(true, false);
    // The order matters: the movement is finished first, the result saved as text, and then the
    // after snapshot taken, which reads that text from the resource.
    SaveShapeToResource();
    LogShapeState(false, true, FCanEditPoints);
  });
  InvalidateTextures();
  return true;
}

void TkvShapeResourceData::TransformerShapeMoved(const Ref<IkvShape>& AShape, const TPointF& Delta) {
  TkvSlideElement* E = Element();
  if (E == nullptr) return;
  InvalidateTextures();
  Changed();
  TControllerLock C(E);
  TDataLock L(this);
  TkvSlide* Slide = E->Slide();
  if (Slide == nullptr || !AShape) return;
  const TkvVectorRectF Screen = E->ScreenDims();
  // InvalidateTextures above has refreshed FLastZoom. The shape's size is in output pixels, so a
  // width of 400 at a zoom of 0.5 makes 200 screen pixels; ScreenToElement then converts the
  // rectangle to the element's units.
  const TkvVectorRectF R(TPointF(std::floor(Screen.Left) + Delta.X, std::floor(Screen.Top) + Delta.Y),
                         AShape->GetWidth() * FLastZoom, AShape->GetHeight() * FLastZoom);
  E->SetDims(Slide->ScreenToElement(R));
}

void TkvShapeResourceData::TransformerShapeUpdated(const Ref<IkvShape>& AShape) {
  (void)AShape;
  InvalidateTextures();
  Changed();
}

// --- Point and pen editing --------------------------------------------------------------------

void TkvShapeResourceData::BeginEditPoints(bool Select) {
  TkvSlideElement* E = Element();
  // Only DrawingML geometry has points to edit.
  if (!CanEditPoints() && HasDrawingML(Shape())) {
    TControllerLock C(E);
    TDataLock L(this);
    InUndoAction(true, UndoEditPoints, UndoEditPointsCaption, [&] {
      OverrideMasterShape();
      LogShapeState(true, true, true);
      const Ref<IkvShapeTransformer> T = Transformer();
      // The selected handle belongs to the geometry that is about to be converted.
      T->SetSelectedHandle(nullptr);
      // The shape from before is kept, so that leaving without an edit gives back exactly this one
      // and not its converted form.
      FShapeBeforeEdit = Shape();
      Ref<IkvShape> Editable = FShapeBeforeEdit;
      ConvertToEditableShape(Editable, T);
      FShape = Editable;
      FCanEditPoints = true;
      FPointsEditChanged = false;
      LogShapeState(false, true, true);
    });
    InvalidateTextures();
    DimsChanged();
    Changed();
  }
  // Applies also when the points were editable already: the menu command selects the element in
  // either case.
  if (Select && E != nullptr) E->SetSelected(true);
}

// Leaves point editing in one of three ways: a running pen path with changes is finished first,
// changed points are flattened into custom geometry, and unchanged ones give way to the shape from
// before.
void TkvShapeResourceData::EndEditPoints() {
  if (!CanEditPoints()) return;
  TkvSlideElement* E = Element();
  {
    TControllerLock C(E);
    TDataLock L(this);
    if (FPointsEditChanged && FPenAction != paNone) {
      // Finishing the running path ends point editing itself.
      FinishPenEdit(false);
      // FinishPenEdit calls this method again once the pen is off. If that inner call ended the
      // mode, the work and the reset of the change flag are done. Without a path to finish the
      // mode is still on, and the code below goes on.
      if (!FCanEditPoints) return;
    }
    if (FPointsEditChanged) {
      // The flattened shape takes its drawn bounds, which moves the element: one undo step with
      // the shape's snapshots around it.
      InUndoAction(false, UndoEndEditPoints, UndoEndEditPointsCaption, [&] {
        LogShapeState(true, true, true);
        const Ref<IkvShapeTransformer> T = Transformer();
        T->SetSelectedHandle(nullptr);
        FShape = ConvertToCustomGeometry(Shape(), T);
        FShapeBeforeEdit = nullptr;
        // Cleared before the after snapshot, so redo returns to a shape that is no longer in point
        // editing.
        FCanEditPoints = false;
        InvalidateTextures();
        DimsChanged();
        Changed();
        LogShapeState(false, true, true);
      });
    } else {
      if (FShapeBeforeEdit) FShape = FShapeBeforeEdit;
      // The transformer was used with the editable copy; the next request makes one for the shape
      // put back.
      FTransformerLow = nullptr;
      // A pen path without a fixed point went with the editable copy.
      FPenAction = paNone;
      FShapeBeforeEdit = nullptr;
      FCanEditPoints = false;
      InvalidateTextures();
      DimsChanged();
      Changed();
    }
  }
  TDataLock L(this);
  FPointsEditChanged = false;
}

void TkvShapeResourceData::BeginPenEdit() {
  TkvSlideElement* E = Element();
  TControllerLock C(E);
  TDataLock L(this);
  // A running pen is left alone, so a second request cannot discard the path being drawn.
  if (FPenAction != paNone || !HasDrawingML(Shape())) return;
  InUndoAction(true, UndoBeginPen, UndoBeginPenCaption, [&] {
    OverrideMasterShape();
    LogShapeState(true, true, true);
    // Its undo section nests inside this one. If the points are editable already, the call changes
    // nothing.
    BeginEditPoints(false);
    // Set after the conversion, so the pen starts on the editable shape.
    FPenAction = paNewPath;
    FMovingHandle = nullptr;
    Transformer()->SetSelectedHandle(nullptr);
    LogShapeState(false, true, true);
  });
  // The control points hide while the pen draws.
  InvalidateTextures();
  Changed();
}

void TkvShapeResourceData::FinishPenEdit(bool ClosePath) {
  TkvSlideElement* E = Element();
  TControllerLock C(E);
  TDataLock L(this);
  const Ref<IkvShapeTransformer> T = Transformer();
  // Without a pen handle no path was started: the pen is put away and no undo step is recorded.
  if (!T->GetPenEditAdjustHandle(false)) {
    FPenAction = paNone;
    return;
  }
  InUndoAction(true, UndoFinishPen, UndoFinishPenCaption, [&] {
    LogShapeState(true, true, true);
    // A closed path gets the normal fill; one left open gets the clear fill, so that no area
    // appears between its ends.
    TkvShapeDMLUserEdit::PenFinishPath(Shape(), T, ClosePath, ClosePath ? spfsNorm : spfsClear);
    // Before ending point editing, which would otherwise finish the path again.
    FPenAction = paNone;
    EndEditPoints();
    InvalidateTextures();
    Changed();
    // Saved after point editing has ended, so the text holds the flattened shape, and before the
    // snapshot that records this text.
    SaveShapeToResource();
    LogShapeState(false, true, true);
  });
}

void TkvShapeResourceData::AddPointAtContextPoint() {
  TkvSlideElement* E = Element();
  TControllerLock C(E);
  TDataLock L(this);
  InUndoAction(false, UndoPointAdd, UndoPointAddCaption, [&] {
    OverrideMasterShape();
    LogShapeState(true, true, true);
    const Ref<IkvShapeTransformer> T = Transformer();
    // The place where the context menu was opened, noted by ContextPopup; the mouse has moved on
    // to the menu item since.
    const TPointF P = FLastContextPoint;
    if (TkvShapeDMLUserEdit::AddPointToPath(Shape(), P.X, P.Y, T)) {
      FPointsEditChanged = true;
      T->SetSelectedHandle(nullptr);
      InvalidateTextures();
      // Looked up after InvalidateTextures has measured the changed shape, so the handle found is
      // the one of the new point.
      T->SetSelectedHandle(T->GetHandleAtXY(P.X, P.Y));
      Changed();
      SaveShapeToResource();
    }
    LogShapeState(false, true, true);
  });
}

// Without a handle the point under the last context menu position is taken, provided that it can
// be deleted. The parameter is passed by value because the lookup assigns to it.
void TkvShapeResourceData::DeletePointOfHandle(Ref<IkvShapeAdjustmentHandle> Handle) {
  TkvSlideElement* E = Element();
  TControllerLock C(E);
  TDataLock L(this);
  InUndoAction(false, UndoPointDelete, UndoPointDeleteCaption, [&] {
    OverrideMasterShape();
    LogShapeState(true, true, true);
    const Ref<IkvShapeTransformer> T = Transformer();
    FPointsEditChanged = true;
    // The selection is cleared before the deletion, so it cannot go on naming a handle whose point
    // is gone.
    T->SetSelectedHandle(nullptr);
    if (!Handle) {
      Handle = T->GetHandleAtXY(FLastContextPoint.X, FLastContextPoint.Y);
      if (Handle && !Handle->GetCanDeletePoint()) Handle = nullptr;
    }
    if (Handle && TkvShapeDMLUserEdit::DeletePointForHandle(Shape(), Handle, T)) {
      InvalidateTextures();
      Changed();
      SaveShapeToResource();
    }
    LogShapeState(false, true, true);
  });
}

void TkvShapeResourceData::DeletePointAtContextPoint() { DeletePointOfHandle(nullptr); }

void TkvShapeResourceData::DeleteSelectedPoint() {
  const Ref<IkvShapeTransformer> T = FTransformerLow.Get();
  if (!T || !CanEditPoints()) return;
  Ref<IkvShapeAdjustmentHandle> H;
  {
    TDataLock L(this);
    const Ref<IkvShapeAdjustmentHandle> Selected = T->GetSelectedHandle();
    if (!Selected) return;
    const TPointF P = Selected->GetPoint();
    // The selected handle is looked up again at its own position, which gives the handle the
    // transformer has there now; if there is none, nothing is deleted.
    H = T->GetHandleAtXY(P.X, P.Y);
  }
  if (H) DeletePointOfHandle(H);
}

// --- Context menu -----------------------------------------------------------------------------

bool TkvShapeResourceData::ContextPopup(TPointF& Point, TPopupMenu* PopupMenu) {
  TkvSlideElement* E = Element();
  // The menu is offered for a selected element in the editor that is not in text editing, and only
  // after a set-up procedure has been registered.
  if (E == nullptr || E->StaticElement() || !E->Selected() || E->TextFocused() || !AllowEditPointsMode() ||
      !IsEditing() || GShapeMenuSetupProc == nullptr)
    return false;
  TkvShapeMenuItems Enabled, Disabled;
  {
    TControllerLock C(E);
    TDataLock L(this);
    // Kept for the add and delete commands, which run later, when the item is clicked.
    FLastContextPoint = Point;
    const Ref<IkvShape> S = Shape();
    if (!IsFreeCustomGeometry(S) || ShapeIsPreset(S)) Enabled.Include(smiEditPoints);
    if (ShapeIsCustomGeometry(S)) {
      if (FPenAction != paNone) {
        // Closing needs two segments: with none both finish items are disabled, with one the path
        // can be finished open, and from two on either way.
        const int32_t Segments = TkvShapeDMLUserEdit::PenEditPathSegmentCount(S);
        if (Segments == 0) {
          Disabled.Include(smiFinishPathOpen);
          Disabled.Include(smiFinishPathClosed);
        } else if (Segments == 1) {
          Enabled.Include(smiFinishPathOpen);
          Disabled.Include(smiFinishPathClosed);
        } else {
          Enabled.Include(smiFinishPathOpen);
          Enabled.Include(smiFinishPathClosed);
        }
      } else if (FInteracting && FCanEditPoints) {
        const Ref<IkvShapeTransformer> T = Transformer();
        if (TkvShapeDMLUserEdit::CanAddPointToPath(S, Point.X, Point.Y, T))
          Enabled.Include(smiAddPointToPath);
        else
          Disabled.Include(smiAddPointToPath);
        const Ref<IkvShapeAdjustmentHandle> H = T->GetHandleAtXY(Point.X, Point.Y);
        if (H && H->GetCanDeletePoint())
          Enabled.Include(smiDeletePointFromPath);
        else
          Disabled.Include(smiDeletePointFromPath);
      } else {
        Enabled.Include(smiEditPoints);
      }
    }
  }
  // With nothing to show, false leaves the popup to the caller.
  if (Enabled.Empty() && Disabled.Empty()) return false;
  // The click handler captures this data, so the menu items must not be used once the data is
  // gone.
  GShapeMenuSetupProc(PopupMenu, Enabled, Disabled, [this](TObject* Sender) { ShapeMenuClick(Sender); });
  return true;
}

void TkvShapeResourceData::ShapeMenuClick(TObject* Sender) {
  auto* Item = dynamic_cast<TComponent*>(Sender);
  if (Item == nullptr) return;
  // The item's tag carries the command, so the registered set-up procedure has to store the same
  // values there. Other tags are ignored.
  switch (Item->Tag()) {
    // The menu command also selects the element, as EditPointsMode() holds only for a selected
    // one.
    case smiEditPoints: BeginEditPoints(true); break;
    case smiAddPointToPath: AddPointAtContextPoint(); break;
    case smiDeletePointFromPath: DeletePointAtContextPoint(); break;
    case smiFinishPathOpen: FinishPenEdit(false); break;
    case smiFinishPathClosed: FinishPenEdit(true); break;
    default: break;
  }
}
