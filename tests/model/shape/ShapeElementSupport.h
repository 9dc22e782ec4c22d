// What the shape element tests share: the preset shapes the build makes and the module's
// start (default paint style), a presentation on a controller that draws on a real GL context
// (llvmpipe), an element with a shape of a given text, and pictures written to the build
// folder.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <mutex>

#include "FMX.Codecs.h"
#include "FMX.Surfaces.h"
#include "KV.Shape.DrawingML.PresetGeom.h"
#include "LM.SlideElementShape.h"
#include "LmrPresetShapes.h"
#include "ModelTestSupport.h"

namespace shapetest {

inline void StartShapes() {
  static std::once_flag Once;
  std::call_once(Once, [] {
    TkvShapeResource::InitModule();
    InitPresetGeom(UTF8ToUTF16(LMR_PRESET_SHAPES_FILE));
  });
}

inline bool Near(uint32_t A, uint32_t B, int32_t Tolerance) {
  for (int32_t Shift : {0, 8, 16, 24})
    if (std::abs(int32_t((A >> Shift) & 0xFF) - int32_t((B >> Shift) & 0xFF)) > Tolerance) return false;
  return true;
}

inline void SavePng(const std::vector<uint32_t>& Px, int32_t W, int32_t H, const char* Name) {
  namespace fs = std::filesystem;
  const fs::path Dir = fs::path(LMR_TEST_BINARY_DIR) / "test-output" / "model";
  fs::create_directories(Dir);
  TBitmapSurface Out(W, H);
  for (int32_t Y = 0; Y < H; ++Y) std::memcpy(Out.Scanline(Y), &Px[size_t(Y) * size_t(W)], size_t(W) * 4);
  EXPECT_TRUE(TBitmapCodecManager::SaveToFile(UTF8ToUTF16((Dir / Name).string()), Out.Data()));
}

// A 640 x 360 output showing one presentation in Mode, with a slide for the shape elements.
class TShapeStage {
 public:
  static constexpr int32_t W = 640, H = 360;

  explicit TShapeStage(TkvPresentationDisplayMode Mode = dmLive) {
    StartShapes();
    SC.FDisplayMode = Mode;
    SC.SetSizes(W, H);
    P = SC.List()->CreatePresentation(ptSong);
    S = lmrtest::AddSlide(P);
  }
  // An element of Type at (X, Y, Wd, Ht) in element units whose shape holds Text; its data
  // is made and bound to the shape painter.
  TkvSlideElement* AddShape(const String& Text, float X = 0.25f, float Y = 0.25f, float Wd = 0.5f, float Ht = 0.5f,
                            TkvSlideElementType Type = etShape) {
    TkvSlideElement* E = S->CreateElement(Type, -1);
    E->SetPositionLow(X, Y, Wd, Ht);
    auto* R = ShapeOf(E);
    if (R == nullptr) {
      E->ShapePainter()->SetResource(new TkvShapeResource());
      R = ShapeOf(E);
    }
    R->SetShapeData(Text);
    E->ShapePainter()->InitResourceData();
    return E;
  }
  static TkvShapeResource* ShapeOf(TkvSlideElement* E) {
    return dynamic_cast<TkvShapeResource*>(E->ShapePainter()->Resource());
  }
  static TkvShapeResourceData* DataOf(TkvSlideElement* E) {
    TkvShapeResource* R = ShapeOf(E);
    return R != nullptr ? R->ResourceData() : nullptr;
  }
  // Prepares the element's shape (stroke from its border, then the data) on the prepare thread.
  bool Prepare(TkvSlideElement* E) {
    bool Result = false;
    SC.OnPrepare = [&] {
      E->PrepareShape(false);
      Result = DataOf(E)->Prepared();
    };
    EXPECT_TRUE(SC.PrepareOnce());
    SC.OnPrepare = nullptr;
    return Result;
  }
  // Draws Texture at Rect (screen pixels) over black and reads the target back.
  std::vector<uint32_t> Draw(const std::vector<std::pair<Ref<IkvTexture>, TkvVectorRectF>>& Parts) {
    return Renderer.Render(W, H, 0xFF000000, [&] {
      for (const auto& [T, R] : Parts)
        if (T) Renderer.FContext->RenderTexture(T, Renderer.FContext->GetDims()->ScreenToWorldPaint(R), tsampv_Clamp);
    });
  }
  static uint32_t At(const std::vector<uint32_t>& Px, int32_t X, int32_t Y) {
    return Px[size_t(Y) * size_t(W) + size_t(X)];
  }

  lmrtest::TTestRenderer Renderer;
  lmrtest::TModelController SC{&Renderer};
  TkvPresentation* P = nullptr;
  TkvSlide* S = nullptr;
};

}  // namespace shapetest
