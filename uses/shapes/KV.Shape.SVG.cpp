/*
 * Loads an SVG picture into a shape that keeps the raw bytes beside the parsed document, and
 * paints that document into a bitmap. The loading constructors and LoadFromXML fill the byte
 * stream first and then go through ParseAndMeasure, which sets the document, its intrinsic bounds
 * and the displayed size. On the drawing side, Render, Calculate and RenderToDrawingMLShape all
 * end in CoreRender and differ in the layers, origin, zoom and measuring flag they pass.
 * CoreRender initialises the transformer, then works in the order frame, picture, handles, growing
 * one bounds rectangle along the way.
 */
#include "KV.Shape.SVG.h"

#include <algorithm>
#include <string>

#include "KV.Shape.Container.h"
#include "KV.Shape.FMX.HandleRender.h"
#include "KV.Shape.Transformer.h"
#include "System.NetEncoding.h"
#include "System.SysUtils.h"

namespace {

constexpr int64_t kCopyBufferSize = 1 << 20;

void Unite(TRectF& Extent, const TRectF& R) {
  // An empty extent is replaced, not united, so that it adds no corner of its own: nothing plus
  // (60, 40)-(160, 90) gives just that rectangle, not one stretched to (0, 0).
  if (Extent.IsEmpty())
    Extent = R;
  else
    Extent.Union(R);
}

// Runs F when the scope ends, also on an exception.
template <typename F>
struct TFinally {
  F Fn;
  ~TFinally() { Fn(); }
};
template <typename F>
TFinally(F) -> TFinally<F>;

// Searches the direct children and returns the first match, or nullptr. The local name is
// compared, so a namespace prefix on the element makes no difference.
IXMLNodeRef ChildElement(const IXMLNodeRef& Node, const String& LocalName) {
  if (!Node->HasChildNodes()) return nullptr;
  const IXMLNodeListRef Children = Node->ChildNodes();
  for (int32_t I = 0; I < Children->Count(); ++I) {
    const IXMLNodeRef C = Children->Nodes(I);
    if (C->NodeType() == ntElement && C->LocalName() == LocalName) return C;
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shape
// ---------------------------------------------------------------------------

TkvBVESVGShape::TkvBVESVGShape() = default;

TkvBVESVGShape::TkvBVESVGShape(TStream& SVGStream) : FSourceStream(std::make_unique<TMemoryStream>()) {
  // A count of 0 makes CopyFrom take the whole source from its start, wherever its position
  // stands. The shape needs its own copy because SaveToXML writes these bytes later.
  FSourceStream->CopyFrom(SVGStream, 0, kCopyBufferSize);
  ParseAndMeasure();
}

TkvBVESVGShape::TkvBVESVGShape(const String& SVGFilePath) {
  TFileStream File(SVGFilePath, fmOpenRead | fmShareDenyWrite);
  FSourceStream = std::make_unique<TMemoryStream>();
  FSourceStream->CopyFrom(File, 0, kCopyBufferSize);
  ParseAndMeasure();
}

TkvBVESVGShape::~TkvBVESVGShape() = default;

// Needs a filled FSourceStream. The bounds must be set before DesignedDims reads them. The
// displayed size becomes the intrinsic one, whatever SetSize had put there.
void TkvBVESVGShape::ParseAndMeasure() {
  FSVGRoot = TSVGDocument::Parse(FSourceStream->Memory(), size_t(FSourceStream->Size()));
  FShapeBounds = FSVGRoot->IntrinsicBounds();
  FExtents = DesignedDims();
}

TSizeF TkvBVESVGShape::GetSize() { return FExtents; }
// Changes the displayed size alone: FShapeBounds keeps the intrinsic size, CoreRender does the
// fitting, and SaveToXML does not store this value.
void TkvBVESVGShape::SetSize(const TSizeF& Value) { FExtents = Value; }
float TkvBVESVGShape::GetWidth() { return FExtents.cx; }
void TkvBVESVGShape::SetWidth(float Value) { FExtents.cx = Value; }
float TkvBVESVGShape::GetHeight() { return FExtents.cy; }
void TkvBVESVGShape::SetHeight(float Value) { FExtents.cy = Value; }
bool TkvBVESVGShape::GetDefinesTextRect() { return false; }
TRectF TkvBVESVGShape::GetTextRect() { return TRectF(0, 0, FExtents.cx, FExtents.cy); }
bool TkvBVESVGShape::GetIsEmpty() { return !FSVGRoot || FSVGRoot->IsEmpty(); }
bool TkvBVESVGShape::GetCanRenderLayers() { return false; }
TSizeF TkvBVESVGShape::DesignedDims() { return TSizeF(float(FShapeBounds.Width), float(FShapeBounds.Height)); }

Ref<IInterface> TkvBVESVGShape::GetSVGObject() {
  if (!FSVGRoot) throw Exception(u"shape not initialized");
  return FSVGRoot;
}

void TkvBVESVGShape::SaveToXML(const IXMLNodeRef& ParentNode) {
  // Tested before AddChild, so a failure adds no empty element to the parent.
  if (!FSourceStream) throw Exception(u"shape has not been initialized");
  const IXMLNodeRef Node = ParentNode->AddChild(u"svgstreamb64");
  Node->SetText(Base64Encoding().EncodeBytesToString(FSourceStream->Memory(), size_t(FSourceStream->Size())));
}

void TkvBVESVGShape::LoadFromXML(const IXMLNodeRef& ParentNode) {
  // Whatever fails leaves the shape uninitialised: no old document beside new bytes.
  FSVGRoot = nullptr;
  FSourceStream.reset();
  const IXMLNodeRef Node = ChildElement(ParentNode, u"svgstreamb64");
  if (!Node) throw Exception(u"invalid svg shape xml");
  const TBytes Bytes = Base64Encoding().DecodeStringToBytes(Node->Text());
  if (Bytes.empty()) throw Exception(u"invalid svg shape data");
  // Filled before it is moved into the member, so an exception while writing leaves FSourceStream
  // null.
  auto Stream = std::make_unique<TMemoryStream>();
  Stream->WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
  FSourceStream = std::move(Stream);
  try {
    ParseAndMeasure();
  } catch (const Exception&) {
    // The document may already be set when measuring fails, so both members are cleared before the
    // common message replaces the error.
    FSVGRoot = nullptr;
    FSourceStream.reset();
    throw Exception(u"invalid svg shape data");
  }
}

Ref<IkvShape> NewSVGShape(TStream& SVGStream) { return Ref<IkvShape>(new TkvBVESVGShape(SVGStream)); }

String SVGTextToShapeXML(const String& SVGText) {
  const std::string Utf8 = UTF16ToUTF8(SVGText);
  // The stream may end with this call, since the shape copies its bytes. Text that is no SVG
  // document already fails in the shape's constructor, before any XML is made.
  TBytesStream Stream(TBytes(Utf8.begin(), Utf8.end()));
  return ShapeToXMLText(NewSVGShape(Stream));
}

// ---------------------------------------------------------------------------
// Renderer
// ---------------------------------------------------------------------------

Ref<TkvSVGShapeBVERender> TkvSVGShapeBVERender::CreateBitmap(TObject* Bitmap) {
  // The cast yields null for a null Bitmap too, which therefore raises the same exception.
  auto* B = dynamic_cast<TBitmap*>(Bitmap);
  if (!B) throw Exception(u"Unsupported Bitmap type.");
  Ref<TkvSVGShapeBVERender> R(new TkvSVGShapeBVERender());
  // Plain pointers without ownership: a caller's bitmap must outlive the renderer.
  R->FContext = B;
  R->FFmxCanvas = B->Canvas();
  return R;
}

Ref<TkvSVGShapeBVERender> TkvSVGShapeBVERender::CreateMem(int32_t Width, int32_t Height) {
  std::unique_ptr<TkvBitmap> Own = TkvBitmap::CreateBitmap(btSafe, Width, Height);
  Ref<TkvSVGShapeBVERender> R = CreateBitmap(Own.get());
  // Moving the unique_ptr does not move the bitmap, so FContext and FFmxCanvas stay valid. Up to
  // here Own frees the bitmap if CreateBitmap throws.
  R->FMemBitmap = std::move(Own);
  return R;
}

TkvSVGShapeBVERender::~TkvSVGShapeBVERender() = default;

void TkvSVGShapeBVERender::SetTransformer(const Ref<IkvShapeTransformer>& aTransformer) { FTransformer = aTransformer; }

void TkvSVGShapeBVERender::Render(const Ref<IkvShape>& Shape, TkvShapeRenderLayers RenderLayers) {
  Render(Shape, TPointF(0, 0), RenderLayers, 1, 1);
}

void TkvSVGShapeBVERender::Render(const Ref<IkvShape>& Shape, const TPointF& Origin, TkvShapeRenderLayers RenderLayers,
                                  float Zoom, float) {
  CoreRender(Shape, Origin, RenderLayers, Zoom, false);
}

void TkvSVGShapeBVERender::RenderMask(const Ref<IkvShape>&, const TPointF&, TkvShapeRenderLayers, float, float) {}

TRectF TkvSVGShapeBVERender::Calculate(const Ref<IkvShape>& Shape, const TPointF& Origin, float Zoom, float) {
  return CoreRender(Shape, Origin, {srlFill, srlStroke, srlHandles}, Zoom, true);
}

TRectF TkvSVGShapeBVERender::Calculate2(const Ref<IkvShape>& Shape, const TPointF& Origin, TRectF& FillOnly, float Zoom,
                                        float aWindowScale) {
  const TRectF R = Calculate(Shape, Origin, Zoom, aWindowScale);
  FillOnly = R;
  return R;
}

TRectF TkvSVGShapeBVERender::RenderToDrawingMLShape(const Ref<IkvShape>& SourceShape, const Ref<IkvShape>& TargetShape,
                                                    bool, float EMUOffX, float EMUOffY, float) {
  if (!Supports<IkvShapeDrawingMLSupport>(TargetShape)) throw Exception(u"DrawingML not supported in TargetShape");
  return CoreRender(SourceShape, TPointF(EMUOffX, EMUOffY), {srlFill, srlStroke, srlHandles}, 1, false);
}

TCanvas& TkvSVGShapeBVERender::HandleCanvas() const {
  if (!FFmxCanvas) throw Exception(u"FMX target required to paint handles.");
  return *FFmxCanvas;
}

TRectF TkvSVGShapeBVERender::CoreRender(const Ref<IkvShape>& Shape, const TPointF& Origin, TkvShapeRenderLayers Layers,
                                        float Zoom, bool MeasureOnly) {
  const auto Support = Supports<IkvShapeSVGSupport>(Shape);
  if (!Support) throw Exception(u"Shape does not support IkvShapeSVGObject");
  const Ref<IInterface> Object = Support->GetSVGObject();
  auto* Document = dynamic_cast<TSVGDocument*>(Object.get());
  if (!Document) throw Exception(u"Unsupported SVG object");

  TRectF Bounds;
  if (FTransformer) {
    // Must come before any position is asked for: an outer handle's GetPoint throws until an
    // origin is set, and it uses the matrix built here.
    FTransformer->InitShape(Shape, Origin, Zoom);
    // SVG shapes have no inside handles.
    if (const auto Inside = Supports<IkvShapeInsideAdjustHandles>(FTransformer);
        Inside && FTransformer->GetSupportHandles().Contains(stfInsideAdjust))
      Inside->SetInsideAdjustHandles(nullptr);
  }
  const bool Handles = FTransformer && TransformerShowsHandles(FTransformer) && Layers.Contains(srlHandles);
  // The frame is painted before the picture and so lies under it; the handles follow after the
  // picture and lie on top. Each scene is closed before the bitmap is mapped or the next scene
  // begins.
  if (Handles && Supports<IkvShapeOutsideAdjustHandles>(FTransformer)) {
    TCanvas& Canvas = HandleCanvas();
    if (Canvas.BeginScene()) {
      TFinally End{[&] { Canvas.EndScene(); }};
      PaintShapeBorder(Canvas, FTransformer, MeasureOnly, Bounds);
    }
  }

  // Rotation about the centre with the live adjustment in shape pixels, then the zoom,
  // then the origin; SVG shapes are never flipped.
  TMatrix M = TMatrix::Identity();
  if (FTransformer) {
    const float CX = FTransformer->GetCenterX(), CY = FTransformer->GetCenterY();
    const TPointF Live = FTransformer->GetLiveAdjustmentTranslate();
    // Points are multiplied from the left, so the leftmost factor acts first.
    // TkvShapeTransformer::UpdateMatrix uses the same order, with a flip in front, and places the
    // handles; change both together or the handles leave the picture.
    M = TMatrix::CreateTranslation(-CX, -CY) * TMatrix::CreateTranslation(Live.X, Live.Y) *
        TMatrix::CreateRotation(FTransformer->GetRotation()) * TMatrix::CreateTranslation(CX, CY);
  }
  M = M * TMatrix::CreateScaling(Zoom, Zoom) * TMatrix::CreateTranslation(Origin.X, Origin.Y);

  const TSizeF Size = Shape->GetSize();
  const TPointF Corners[4] = {TPointF(0, 0) * M, TPointF(Size.cx, 0) * M, TPointF(Size.cx, Size.cy) * M,
                              TPointF(0, Size.cy) * M};
  // Starts from a real corner, so (0, 0) is not drawn in. Example: size 100 × 50, centre (50, 25),
  // a quarter turn, zoom 2 and origin (10, 10) give the frame (60, -40)-(160, 160).
  TRectF Frame(Corners[0].X, Corners[0].Y, Corners[0].X, Corners[0].Y);
  for (const TPointF& P : Corners) {
    Frame.Left = std::min(Frame.Left, P.X);
    Frame.Top = std::min(Frame.Top, P.Y);
    Frame.Right = std::max(Frame.Right, P.X);
    Frame.Bottom = std::max(Frame.Bottom, P.Y);
  }
  Unite(Bounds, Frame);

  if (!MeasureOnly && FContext) {
    // A view box lays the picture into the shape rectangle by its own aspect rules;
    // without one the intrinsic bounds are stretched onto the rectangle.
    TSVGRect Viewport{0, 0, double(Size.cx), double(Size.cy)};
    TMatrix PictureMatrix = M;
    const TSVGRect B = Document->IntrinsicBounds();
    // Example: bounds at (20, 10) of 200 × 100 in a shape of 400 × 100 are shifted by (-20, -10)
    // and scaled by 2 and 1, so (220, 110) lands on the shape's corner (400, 100). Empty bounds
    // are kept out because their width and height are divisors.
    if (!Document->IntrinsicDimensions().HasViewBox && !B.IsEmpty()) {
      Viewport = Document->IntrinsicViewport();
      PictureMatrix = TMatrix::CreateTranslation(float(-B.X), float(-B.Y)) *
                      TMatrix::CreateScaling(float(double(Size.cx) / B.Width), float(double(Size.cy) / B.Height)) * M;
    }
    TBitmapMapping Mapping;
    // ReadWrite, because the frame already painted has to survive under the picture. If mapping
    // fails the picture is skipped and the bounds are still returned.
    if (Mapping.Map(*FContext, TMapAccess::ReadWrite)) {
      const TBitmapData& D = Mapping.Data();
      // A failed render leaves what it painted; the picture is drawn as far as it goes.
      Document->RenderDocument(TSVGPixels{D.Data, D.Width(), D.Height(), D.Pitch}, PictureMatrix, Viewport);
    }
  }

  if (Handles) {
    TCanvas& Canvas = HandleCanvas();
    if (Canvas.BeginScene()) {
      TFinally End{[&] { Canvas.EndScene(); }};
      PaintShapeHandles(Canvas, FTransformer, MeasureOnly, Bounds);
    }
  }
  return Bounds;
}

Ref<IkvShapeRenderer> NewSVGBitmapShapeRenderer(TObject* Bitmap) {
  // The temporary Ref lives to the end of the expression, so the new Ref holds the object before
  // the temporary lets go.
  return Ref<IkvShapeRenderer>(TkvSVGShapeBVERender::CreateBitmap(Bitmap).get());
}

Ref<IkvShapeRenderer> NewSVGMemShapeRenderer(int32_t Width, int32_t Height) {
  return Ref<IkvShapeRenderer>(TkvSVGShapeBVERender::CreateMem(Width, Height).get());
}
