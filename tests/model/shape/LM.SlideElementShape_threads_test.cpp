// The shape data on its three threads: the user-interface thread changes the text and the
// stroke and hit-tests, while the controller's prepare thread prepares the element and its
// render thread reads the outline, mask and handles textures.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ShapeElementSupport.h"

TEST(ShapeThreads, PreparingWhileTheRenderThreadReadsTheMaskAndTheEditorChangesTheShape) {
  shapetest::TShapeStage Stage(dmEdit);
  TkvSlideElement* E = Stage.AddShape(u"star5");
  E->SetBorder(ebLine);
  E->SetBorderSize(2);
  TkvShapeResource* R = shapetest::TShapeStage::ShapeOf(E);
  TkvShapeResourceData* D = shapetest::TShapeStage::DataOf(E);
  std::atomic<int32_t> Prepared{0}, Read{0};
  Stage.SC.OnPrepare = [&] {
    E->PrepareShape(false);
    ++Prepared;
  };
  Stage.SC.OnRender = [&] {
    D->Lock();
    const Ref<IkvTexture> Mask = D->MaskTexture(), Outline = D->Texture(), Handles = D->HandlesTexture();
    const TkvVectorRectF Paint = D->GetPaintRect(E);
    D->UnLock();
    if (Mask && Outline && Paint.Width > 0 && Mask->GetWidth() > 0) ++Read;
  };
  std::atomic<bool> Stop{false};
  std::thread Preparer([&] {
    while (!Stop.load()) EXPECT_TRUE(Stage.SC.PrepareOnce());
  });
  std::thread Renderer([&] {
    while (!Stop.load()) EXPECT_TRUE(Stage.SC.RenderOnce());
  });
  const String Texts[] = {u"star5", u"wedgeRectCallout", u"noSuchShape", u"star6"};
  for (int32_t I = 0; I < 120; ++I) {
    R->SetShapeData(Texts[I % 4]);
    R->SetStrokeSize(float(1 + I % 5));
    (void)D->MouseOver(TPointF(160, 90));
    (void)D->MouseOver(TRectF(0, 0, 20, 20));
    (void)E->ScreenOuterDims();
  }
  // Left alone, the shape is prepared and the render thread reads its textures.
  EXPECT_TRUE(lmrtest::WaitUntil([&] { return Read.load() > 0; }));
  Stop.store(true);
  Preparer.join();
  Renderer.join();
  Stage.SC.OnPrepare = nullptr;
  Stage.SC.OnRender = nullptr;
  EXPECT_GT(Prepared.load(), 0);
  EXPECT_GT(Read.load(), 0) << "the render thread saw prepared textures";
}
