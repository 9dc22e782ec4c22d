// The cost of a shape element's data on a 1080p output: preparing a 1600 x 900 star (outline
// and LA mask rendered with AGG and uploaded) against rendering the same shape directly with
// the bitmap factory plus the two uploads; and the data's hit test under the pointer (editor)
// against the path extension's raw point-in-fill test on the same flattened paths. Prints the
// best times and the ratios. The same star without a line border (no outline to draw) against
// rendering and uploading its mask alone.
#include <cstdio>

#include "BenchBest.h"
#include "FMX.Canvas.AggPas.h"
#include "KV.Bitmap.h"
#include "KV.Shape.BitmapFactory.h"
#include "KV.Shape.DrawingML.PaintStyle.h"
#include "KV.Shape.DrawingML.PresetGeom.h"
#include "KV.Shape.FMX.MLPathExt.h"
#include "LM.SlideElementShape.h"
#include "LmrPresetShapes.h"
#include "ModelTestSupport.h"

namespace {

constexpr int32_t W = 1920, H = 1080;

struct TStage {
  explicit TStage(TkvPresentationDisplayMode Mode, TkvElementBorder Border = ebLine) {
    SC.FDisplayMode = Mode;
    SC.SetSizes(W, H);
    P = SC.List()->CreatePresentation(ptSong);
    S = lmrtest::AddSlide(P);
    E = S->CreateElement(etShape, -1);
    E->SetPositionLow(0.0833f, 0.0833f, 0.8333f, 0.8333f);
    E->SetBorder(Border);
    E->SetBorderSize(4);
    E->ShapePainter()->SetResource(new TkvShapeResource());
    R = dynamic_cast<TkvShapeResource*>(E->ShapePainter()->Resource());
    R->SetShapeData(u"star5");
    D = R->ResourceData();
    E->PrepareShape(false);
  }
  lmrtest::TTestRenderer Renderer;
  lmrtest::TModelController SC{&Renderer};
  TkvPresentation* P = nullptr;
  TkvSlide* S = nullptr;
  TkvSlideElement* E = nullptr;
  TkvShapeResource* R = nullptr;
  TkvShapeResourceData* D = nullptr;
};

}  // namespace

int main() {
  // Bitmaps draw with the software canvas, as in the program without its window host.
  RegisterCanvasAggPas();
  InitPresetGeom(UTF8ToUTF16(LMR_PRESET_SHAPES_FILE));

  TStage Live(dmLive);
  const double Prepare = BestNs(10, [&] {
    Live.D->InvalidateTextures();
    Live.D->Prepare(false, Live.E, Live.R);
  });
  // The same shape, size and stroke rendered straight into two bitmaps and uploaded.
  const Ref<IkvShape> Shape = CreatePresetShape(u"star5", true);
  Shape->SetSize(TSizeF(1600, 900));
  Ref<IkvShapePaintStyle> Style = DefaultShapePaintStyle();
  Style->SetStrokeSize(4);
  SetShapePaintStyle(Shape, Style);
  const Ref<IkvContext> C = Live.Renderer.FContext;
  const double Direct = BestNs(10, [&] {
    std::unique_ptr<TkvBitmap> Outline = TkvBitmap::CreateBitmap(btSafe), Mask = TkvBitmap::CreateBitmap(btSafe);
    TkvShapeBitmapFactory::RenderShapeAndSizeBitmap(Shape, TPointF(0, 0), Outline.get(), false, {srlStroke}, nullptr, 1,
                                                    1);
    TkvShapeBitmapFactory::RenderShapeAndSizeBitmap(Shape, TPointF(0, 0), Mask.get(), true, {srlFill}, nullptr, 1, 1);
    const Ref<IkvTexture> T1 = C->CreateTexture(Outline.get(), TkvResourceTypes{rtTexture}, nullptr);
    const Ref<IkvTexture> T2 = C->CreateTexture2(uint32_t(Mask->Width()), uint32_t(Mask->Height()), TPixelFormat::LA,
                                                 TkvResourceTypes{rtTexture}, nullptr);
    C->CopyTo(T2, Mask.get());
  });
  std::printf("Prepare (outline and mask): %.2f ms, direct render and uploads: %.2f ms, ratio %.2f\n", Prepare / 1e6,
              Direct / 1e6, Prepare / Direct);

  // Without a border only the mask is wanted.
  TStage Bare(dmLive, ebNone);
  const double BarePrepare = BestNs(10, [&] {
    Bare.D->InvalidateTextures();
    Bare.D->Prepare(false, Bare.E, Bare.R);
  });
  const double MaskOnly = BestNs(10, [&] {
    std::unique_ptr<TkvBitmap> Mask = TkvBitmap::CreateBitmap(btSafe);
    TkvShapeBitmapFactory::RenderShapeAndSizeBitmap(Shape, TPointF(0, 0), Mask.get(), true, {srlFill}, nullptr, 1, 1);
    const Ref<IkvTexture> T2 = C->CreateTexture2(uint32_t(Mask->Width()), uint32_t(Mask->Height()), TPixelFormat::LA,
                                                 TkvResourceTypes{rtTexture}, nullptr);
    C->CopyTo(T2, Mask.get());
  });
  std::printf("Prepare without a border: %.2f ms, mask render and upload: %.2f ms, ratio %.2f\n", BarePrepare / 1e6,
              MaskOnly / 1e6, BarePrepare / MaskOnly);

  // Hit tests in the editor, where the paths are kept: a point inside the star's centre.
  TStage Edit(dmEdit);
  Edit.D->Prepare(false, Edit.E, Edit.R);
  const TPointF At(800, 500);
  constexpr int Hits = 2000;
  volatile bool Sink = false;
  const double Over = BestNs(10,
                             [&] {
                               for (int I = 0; I < Hits; ++I) Sink = Edit.D->MouseOver(At);
                             }) /
                      Hits;
  Ref<IkvShapeTransformer> T =
      CreateShapeTransformer(nullptr, nullptr, false, TkvShapeBitmapFactory::GetPathExtFactoryProcForShape(Shape));
  std::unique_ptr<TkvBitmap> Drawn = TkvBitmap::CreateBitmap(btSafe);
  TkvShapeBitmapFactory::RenderShapeAndSizeBitmap(Shape, TPointF(0, 0), Drawn.get(), false, {srlFill, srlStroke}, T, 1,
                                                  1);
  auto* Support = dynamic_cast<IkvShapeTransformerPathExtSupport*>(T.get());
  const Ref<IkvShapeTransformerPathExt> Ext = Support ? Support->GetPathExt(false) : nullptr;
  if (!Ext) {
    std::printf("no path extension for the raw test\n");
    return 1;
  }
  const double Raw = BestNs(10,
                            [&] {
                              for (int I = 0; I < Hits; ++I) Sink = bool(Ext->ShapeFillHit(At.X, At.Y, true));
                            }) /
                     Hits;
  std::printf("MouseOver: %.0f ns, raw point-in-fill: %.0f ns, ratio %.2f\n", Over, Raw, Over / Raw);
  return 0;
}
