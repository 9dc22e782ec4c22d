// SVG shapes: a shape that is an SVG picture, kept as the document's bytes exactly as
// loaded with the parsed document (platform/svg, librsvg) and the size it is shown at, and
// its renderer, which paints the picture into a bitmap through the transformer's rotation
// and live adjustment, zoom and origin, with the transformer's frame and handles around
// and over it. SVG shapes are drawn whole: no fill or stroke layers, no mask, no adjust
// handles, no conversion into DrawingML paths. In the shape XML container the bytes travel
// as Base64 text in an element "svgstreamb64".
//
// One thread at a time uses a shape or a renderer, as with every shape.
#pragma once
#include <cstdint>
#include <memory>

#include "FMX.Graphics.h"
#include "KV.Bitmap.h"
#include "KV.Shape.Intf.h"
#include "SVG.Document.h"
#include "System.Classes.h"

class TkvBVESVGShape : public TInterfacedObject,
                       public IkvShapeXMLSerialization,
                       public IkvShapeSVGSupport,
                       public IkvShape {
 public:
  // Uninitialised: no bytes, no document, size 0 × 0; LoadFromXML fills it.
  TkvBVESVGShape();
  // The whole stream from its start; shown at the document's intrinsic size. Bytes that
  // are no SVG document raise ESVGError.
  explicit TkvBVESVGShape(TStream& SVGStream);
  // The file's bytes, read-only; the file is closed again.
  explicit TkvBVESVGShape(const String& SVGFilePath);
  ~TkvBVESVGShape() override;

  TSizeF GetSize() override;
  void SetSize(const TSizeF& Value) override;
  float GetWidth() override;
  void SetWidth(float Value) override;
  float GetHeight() override;
  void SetHeight(float Value) override;
  bool GetDefinesTextRect() override;
  // (0, 0, width, height).
  TRectF GetTextRect() override;
  // No document, or one that paints nothing.
  bool GetIsEmpty() override;
  bool GetCanRenderLayers() override;
  // The intrinsic size: in pixels where the document gives one, else its ink extent laid
  // into a 300 × 300 viewport.
  TSizeF DesignedDims() override;

  // The TSVGDocument; Exception "shape not initialized" without one.
  Ref<IInterface> GetSVGObject() override;

  // Adds "svgstreamb64" holding the bytes in Base64 (76-character lines, CR LF); Exception
  // "shape has not been initialized" without bytes.
  void SaveToXML(const IXMLNodeRef& ParentNode) override;
  // Replaces the bytes by the Base64 text of ParentNode's child "svgstreamb64" and shows
  // the document at its intrinsic size. Exception "invalid svg shape xml" without that
  // child, "invalid svg shape data" for no bytes or bytes that are no SVG document; the
  // shape is then uninitialised.
  void LoadFromXML(const IXMLNodeRef& ParentNode) override;

  // The bytes as loaded; nullptr when uninitialised.
  TMemoryStream* SourceStream() const { return FSourceStream.get(); }

 private:
  void ParseAndMeasure();

  std::unique_ptr<TMemoryStream> FSourceStream;
  Ref<TSVGDocument> FSVGRoot;
  TSizeF FExtents;
  TSVGRect FShapeBounds;
};

Ref<IkvShape> NewSVGShape(TStream& SVGStream);
// The shape XML container text of a shape made from the SVG text's UTF-8 bytes.
String SVGTextToShapeXML(const String& SVGText);

class TkvSVGShapeBVERender : public TInterfacedObject,
                             public IkvShapeRenderToDrawingMLSupport,
                             public IkvShapeRenderer {
 public:
  // Into a caller's FMX bitmap (Exception "Unsupported Bitmap type." for anything else),
  // which stays the caller's.
  static Ref<TkvSVGShapeBVERender> CreateBitmap(TObject* Bitmap);
  // Into its own safe bitmap of that size.
  static Ref<TkvSVGShapeBVERender> CreateMem(int32_t Width, int32_t Height);
  ~TkvSVGShapeBVERender() override;

  TBitmap* Bitmap() const { return FContext; }

  void SetTransformer(const Ref<IkvShapeTransformer>& aTransformer) override;
  // Origin (0, 0), zoom 1.
  void Render(const Ref<IkvShape>& Shape, TkvShapeRenderLayers RenderLayers) override;
  // The picture whatever the layers; the frame and handles with srlHandles. The window
  // scale is not used.
  void Render(const Ref<IkvShape>& Shape, const TPointF& Origin, TkvShapeRenderLayers RenderLayers, float Zoom,
              float aWindowScale) override;
  // Nothing: an SVG shape has no mask.
  void RenderMask(const Ref<IkvShape>& Shape, const TPointF& Origin, TkvShapeRenderLayers RenderLayers, float Zoom,
                  float aWindowScale) override;
  // The device bounds of the transformed shape rectangle, frame and handles, painting
  // nothing; Calculate2 gives the same bounds as FillOnly.
  TRectF Calculate(const Ref<IkvShape>& Shape, const TPointF& Origin, float Zoom, float aWindowScale) override;
  TRectF Calculate2(const Ref<IkvShape>& Shape, const TPointF& Origin, TRectF& FillOnly, float Zoom,
                    float aWindowScale) override;
  // Paints the source into this renderer's bitmap at origin (EMUOffX, EMUOffY), zoom 1,
  // and returns its bounds; the target (which must be a DrawingML shape, else Exception
  // "DrawingML not supported in TargetShape") is left as it was.
  TRectF RenderToDrawingMLShape(const Ref<IkvShape>& SourceShape, const Ref<IkvShape>& TargetShape, bool Stretch,
                                float EMUOffX, float EMUOffY, float aWindowScale) override;

 private:
  TkvSVGShapeBVERender() = default;
  TRectF CoreRender(const Ref<IkvShape>& Shape, const TPointF& Origin, TkvShapeRenderLayers Layers, float Zoom,
                    bool MeasureOnly);
  TCanvas& HandleCanvas() const;

  std::unique_ptr<TkvBitmap> FMemBitmap;
  TBitmap* FContext = nullptr;  // the bitmap the picture is painted into
  TCanvas* FFmxCanvas = nullptr;
  Ref<IkvShapeTransformer> FTransformer;
};

Ref<IkvShapeRenderer> NewSVGBitmapShapeRenderer(TObject* Bitmap);
Ref<IkvShapeRenderer> NewSVGMemShapeRenderer(int32_t Width, int32_t Height);
