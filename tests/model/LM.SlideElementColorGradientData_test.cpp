// The colour and gradient data on a real GL context (llvmpipe): painted on the prepare thread,
// drawn on the context's own thread, repainted after a change while shown.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <thread>

#include "FMX.Codecs.h"
#include "FMX.Surfaces.h"
#include "LM.ShowControllerBase.h"
#include "LM.SlideElementColor.h"
#include "LM.SlideElementGradient.h"
#include "ModelTestSupport.h"
#include "TestShowController.h"

namespace fs = std::filesystem;

namespace {

bool ChannelsNear(uint32_t A, uint32_t B, int32_t Tolerance) {
  for (int Shift = 0; Shift < 32; Shift += 8) {
    const int32_t D = int32_t((A >> Shift) & 0xFF) - int32_t((B >> Shift) & 0xFF);
    if (D > Tolerance || D < -Tolerance) return false;
  }
  return true;
}

void SavePng(const std::vector<uint32_t>& Px, int32_t W, int32_t H, const char* Name) {
  const fs::path Dir = fs::path(LMR_TEST_BINARY_DIR) / "test-output" / "model";
  fs::create_directories(Dir);
  TBitmapSurface Out(W, H);
  for (int32_t Y = 0; Y < H; ++Y) std::memcpy(Out.Scanline(Y), &Px[size_t(Y) * W], size_t(W) * 4);
  EXPECT_TRUE(TBitmapCodecManager::SaveToFile(UTF8ToUTF16((Dir / Name).string()), Out.Data()));
}

// Draws the data's texture over a W x H target on the context's thread.
std::vector<uint32_t> DrawData(lmrtest::TTestRenderer& Renderer, TkvShowResourceData& Data, int32_t W, int32_t H) {
  Data.Lock();
  const Ref<IkvTexture> T = Data.Texture();
  Data.UnLock();
  return Renderer.Render(W, H, 0xFF000000, [&] {
    Renderer.FContext->RenderTexture(
        T, Renderer.FContext->GetDims()->ScreenToWorldPaint(TkvVectorRectF(0, 0, float(W), float(H))), tsampv_Clamp);
  });
}

}  // namespace

TEST(ColorResourceData, PaintedOnPrepareThreadAndRepaintedAfterChange) {
  lmrtest::TTestRenderer Renderer;
  ASSERT_TRUE(Renderer.FContext);
  lmrtest::TTestShowController Controller(&Renderer);
  TkvColorResource Resource;
  Resource.SetColor(0x00336699);  // GDI: red 0x99, green 0x66, blue 0x33
  TkvColorResourceData Data(Controller.ResourceDataList());
  Data.Assign(&Resource);
  EXPECT_FALSE(Data.SupportsResize());

  const struct {
    TColor Color;
    TAlphaColor Want;
  } Cases[] = {{0x00336699, 0xFF996633}, {0x0000FF00, 0xFF00FF00}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Color);
    Data.SetColor(Case.Color);
    ASSERT_FALSE(Data.Prepared());
    bool Painted = false;
    Controller.OnPrepare = [&] { Painted = Data.Prepare(false, nullptr, &Resource); };
    ASSERT_TRUE(Controller.PrepareOnce());
    EXPECT_TRUE(Painted);
    EXPECT_EQ(Data.Width(), 5);
    EXPECT_EQ(Data.Height(), 5);
    EXPECT_FALSE(Data.Transparent());
    const std::vector<uint32_t> Px = DrawData(Renderer, Data, 5, 5);
    ASSERT_EQ(Px.size(), 25u);
    for (uint32_t P : Px) EXPECT_TRUE(ChannelsNear(P, Case.Want, 1)) << std::hex << P;
    if (Case.Color == Cases[0].Color) SavePng(Px, 5, 5, "resource-colour.png");
    // A second prepare of prepared data paints nothing.
    Controller.OnPrepare = [&] { Painted = Data.Prepare(false, nullptr, &Resource); };
    ASSERT_TRUE(Controller.PrepareOnce());
    EXPECT_FALSE(Painted);
  }
  Controller.OnPrepare = nullptr;
  Data.UnPrepare();
}

// A horizontal red-to-blue gradient on elements of several aspects: the texture has the final
// size, a new aspect repaints, and the drawn texture shows the resampled bitmap on screen.
TEST(GradientResourceData, PaintsAtTheElementsAspectAndRepaintsWhenItChanges) {
  lmrtest::TTestRenderer Renderer;
  ASSERT_TRUE(Renderer.FContext);
  lmrtest::TTestShowController Controller(&Renderer);
  TkvGradientResource Resource;
  TkvGradientColors Stops;
  Stops.AddColor(0xFFFF0000, 0xFF0000FF, 0, 1);
  Resource.SetGradientColors(Stops);
  TkvGradientResourceData Data(Controller.ResourceDataList());
  Data.Assign(&Resource);
  EXPECT_FALSE(Data.SupportsResize());
  EXPECT_EQ(Data.LastAspect(), 1.0f);
  TkvSlideElement Element(nullptr);

  const struct {
    float W, H;
    bool Repaints;
    int32_t WantW, WantH;
    const char* Png;
  } Cases[] = {
      {1600, 900, true, 32, 18, nullptr},                                      // 16:9
      {1024, 768, true, 32, 24, "resource-gradient-4x3.png"},                  // 4:3
      {300, 600, true, 16, 32, "resource-gradient-half.png"},                  // 0.5
      {0, 600, true, 1, 32, nullptr},                                          // zero width: one pixel
      {0.4f, 600, false, 1, 32, nullptr},                                      // whole pixels: still zero width
      {600, 0, true, 32, 32, nullptr},                                         // zero height: aspect 1
      {std::numeric_limits<float>::quiet_NaN(), 600, false, 32, 32, nullptr},  // not a number: aspect 1
      {100000, 1, true, 32, 1, nullptr},                                       // very wide: one pixel high
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(testing::Message() << Case.W << " x " << Case.H);
    Element.SetPositionLow(0, 0, Case.W, Case.H);
    bool Painted = false;
    Controller.OnPrepare = [&] { Painted = Data.Prepare(false, &Element, &Resource); };
    ASSERT_TRUE(Controller.PrepareOnce());
    EXPECT_EQ(Painted, Case.Repaints);
    EXPECT_EQ(Data.Width(), Case.WantW);
    EXPECT_EQ(Data.Height(), Case.WantH);
    // The same aspect again paints nothing.
    ASSERT_TRUE(Controller.PrepareOnce());
    EXPECT_FALSE(Painted);

    const std::vector<uint32_t> Px = DrawData(Renderer, Data, Case.WantW, Case.WantH);
    ASSERT_EQ(Px.size(), size_t(Case.WantW) * size_t(Case.WantH));
    // Every pixel is opaque and a mix of red and blue only.
    for (uint32_t P : Px) {
      EXPECT_EQ(P >> 24, 0xFFu) << std::hex << P;
      EXPECT_LE((P >> 8) & 0xFF, 1u) << std::hex << P;
    }
    if (Case.WantW >= 16) {
      // Red fades to blue from left to right along the middle row.
      const size_t Row = size_t(Case.WantH / 2) * size_t(Case.WantW);
      const uint32_t Left = Px[Row], Right = Px[Row + size_t(Case.WantW) - 1];
      EXPECT_GT((Left >> 16) & 0xFF, 0xE0u) << std::hex << Left;
      EXPECT_LT(Left & 0xFF, 0x20u) << std::hex << Left;
      EXPECT_LT((Right >> 16) & 0xFF, 0x20u) << std::hex << Right;
      EXPECT_GT(Right & 0xFF, 0xE0u) << std::hex << Right;
    }
    if (Case.Png) SavePng(Px, Case.WantW, Case.WantH, Case.Png);
  }
  Controller.OnPrepare = nullptr;
  Data.UnPrepare();
}

// Through painters on a controller's threads: the prepare thread binds and prepares the
// colour of two elements (one shared data object), the render thread draws it, a colour change
// while shown binds new data that the render thread draws next, and the old data goes to the
// collector once its painters left.
TEST(ColorResourceData, PreparedOnThePrepareThreadAndDrawnOnTheRenderThread) {
  lmrtest::TTestRenderer Renderer;
  ASSERT_TRUE(Renderer.FContext);
  lmrtest::TModelController SC;
  SC.FRenderer = &Renderer;
  TkvSlide* S = lmrtest::AddSlide(SC.List()->CreatePresentation(ptPresentation));
  std::vector<TkvColorResource*> Colors;
  std::vector<TkvSlideElement*> Elements;
  for (int I = 0; I < 2; ++I) {
    TkvSlideElement* E = S->CreateElement(etImage, -1);
    Colors.push_back(new TkvColorResource());
    Colors.back()->SetColor(0x00336699);
    E->BackgroundPainter()->SetResource(Colors.back());
    E->AddMasterOverride(mofBackground, false);
    E->AquireResourceData();
    Elements.push_back(E);
  }
  const struct {
    TColor Color;
    TAlphaColor Want;
  } Cases[] = {{0x00336699, 0xFF996633}, {0x0000FF00, 0xFF00FF00}};
  TkvShowResourceData* Before = nullptr;
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Color);
    {
      TkvShowControllerLock L(&SC);
      for (TkvColorResource* C : Colors) C->SetColor(Case.Color);
    }
    // The first painter paints the shared data, the second finds it painted.
    std::vector<bool> Painted;
    SC.OnPrepare = [&] {
      for (TkvSlideElement* E : Elements) Painted.push_back(E->BackgroundPainter()->Prepare(true));
    };
    ASSERT_TRUE(SC.PrepareOnce());
    EXPECT_EQ(Painted, (std::vector<bool>{true, false}));
    TkvShowResourceData* D = Elements[0]->BackgroundPainter()->ResourceData();
    ASSERT_NE(D, nullptr);
    EXPECT_TRUE(D->Prepared());
    EXPECT_EQ(Elements[1]->BackgroundPainter()->ResourceData(), D);
    EXPECT_NE(D, Before);
    std::vector<uint32_t> Px;
    SC.OnRender = [&] {
      D->Lock();
      const Ref<IkvTexture> T = D->Texture();
      D->UnLock();
      Px = Renderer.Render(5, 5, 0xFF000000, [&] {
        Renderer.FContext->RenderTexture(
            T, Renderer.FContext->GetDims()->ScreenToWorldPaint(TkvVectorRectF(0, 0, 5, 5)), tsampv_Clamp);
      });
    };
    ASSERT_TRUE(SC.RenderOnce());
    SC.OnRender = nullptr;
    EXPECT_NE(SC.RenderThreadId(), std::this_thread::get_id());
    ASSERT_EQ(Px.size(), 25u);
    for (uint32_t P : Px) EXPECT_TRUE(ChannelsNear(P, Case.Want, 1)) << std::hex << P;
    Before = D;
  }
  SC.OnPrepare = nullptr;
  // The first colour's data lost its painters to the second's: the collector freed it.
  EXPECT_EQ(SC.ResourceDataList()->Count(), 1);
  for (TkvSlideElement* E : Elements) E->ReleaseResourceData();
  EXPECT_FALSE(Elements[0]->BackgroundPainter()->ResourceData()->Prepared());
}

// A resource on an element of a controller's presentation makes data of its own kind, owned by
// that controller's list, under the hash asked for and with the content copied; a resource
// that reaches no controller makes none.
TEST(ColorGradientResourceData, CreatedForTheControllersListWithTheContentCopied) {
  lmrtest::TModelController SC;
  TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
  TkvSlide* S = lmrtest::AddSlide(P);
  TkvSlideElement* E = S->CreateElement(etShape, -1);

  TkvColorResource Color;
  Color.SetColor(0x00123456);
  TkvGradientResource Gradient;
  Gradient.SetAngle(270);
  TkvGradientColors Stops;
  Stops.AddColor(0xFF102030, 0x80405060, 0.25f, 0.75f, grSin);
  Gradient.SetGradientColors(Stops);
  EXPECT_EQ(Color.CreateResourceData(7), nullptr);
  EXPECT_EQ(Gradient.CreateResourceData(7), nullptr);

  Color.SetElement(E);
  Gradient.SetElement(E);
  std::unique_ptr<TkvShowResourceData> C(Color.CreateResourceData(0xC0105u));
  std::unique_ptr<TkvShowResourceData> G(Gradient.CreateResourceData(0x6AD1u));
  auto* CD = dynamic_cast<TkvColorResourceData*>(C.get());
  auto* GD = dynamic_cast<TkvGradientResourceData*>(G.get());
  ASSERT_NE(CD, nullptr);
  ASSERT_NE(GD, nullptr);
  EXPECT_EQ(CD->Owner().get(), static_cast<IkvShowResourceDataList*>(SC.ResourceDataList().get()));
  EXPECT_EQ(GD->Owner().get(), static_cast<IkvShowResourceDataList*>(SC.ResourceDataList().get()));
  EXPECT_EQ(CD->DataHash(), 0xC0105u);
  EXPECT_EQ(GD->DataHash(), 0x6AD1u);
  EXPECT_EQ(CD->ResourceType(), rtColor);
  EXPECT_EQ(GD->ResourceType(), rtGradient);
  EXPECT_EQ(CD->Color(), TColor(0x00123456));
  EXPECT_EQ(GD->Angle(), 270);
  TkvGradientColors Got;
  GD->GetGradientColors(Got);
  ASSERT_EQ(Got.Count(), 1);
  EXPECT_EQ(Got.GetItems(0)->ColorFrom, 0xFF102030u);
  EXPECT_EQ(Got.GetItems(0)->ColorTo, 0x80405060u);
  EXPECT_EQ(Got.GetItems(0)->PercentFrom, 0.25f);
  EXPECT_EQ(Got.GetItems(0)->PercentTo, 0.75f);
  EXPECT_EQ(Got.GetItems(0)->Ramp, grSin);

  // Data copied from data carries the content too.
  TkvGradientResourceData Copy(SC.ResourceDataList());
  Copy.Assign(GD);
  EXPECT_EQ(Copy.Angle(), 270);
  TkvColorResourceData ColorCopy(SC.ResourceDataList());
  ColorCopy.Assign(CD);
  EXPECT_EQ(ColorCopy.Color(), TColor(0x00123456));
  Color.SetElement(nullptr);
  Gradient.SetElement(nullptr);
}
