// The browser's pictures reaching the render context through the web data's surface bridge:
// the bridge's own thread asks the renderer standing in for the browser, producers draw on
// contexts of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../uses/render/ContextDX9TestSupport.h"
#include "KV.Bitmap.h"
#include "LM.ShowControllerBase.h"
#include "LM.SlideElementWeb.h"
#include "ModelTestSupport.h"
#include "OS.KnownFolders.h"
#include "OS.SharedIndex.h"
#include "TestShowController.h"
#include "TestWait.h"
#include "WebTestRenderer.h"

using webtest::TWebRenderer;

namespace {

constexpr int32_t kW = 48, kH = 27;

// A web page on a slide of its own presentation, with another presentation beside it, on a
// controller whose renderer stands in for the browser.
class WebSurface : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Renderer.FContext);
    Web = SC.List()->CreatePresentation(ptWeb);
    Other = SC.List()->CreatePresentation(ptPresentation);
    Page = lmrtest::AddSlide(Web);
    OtherSlide = lmrtest::AddSlide(Other);
    E = Page->CreateElement(etWeb, -1);
    Resource = new TkvWebResource();
    Resource->SetURL(u"https://example.org/");
    E->BackgroundPainter()->SetResource(Resource);
    E->BackgroundPainter()->InitResourceData();
    Data = dynamic_cast<TkvWebResourceData*>(E->BackgroundPainter()->ResourceData());
    ASSERT_NE(Data, nullptr);
  }
  int32_t Repaints() const {
    const std::vector<std::string> Names = SC.CallNames();
    return int32_t(std::count(Names.begin(), Names.end(), "ResourceDataChanged"));
  }
  // Lets the bridge refresh every 5 ms until Done, then stops it and waits for its pass.
  bool RefreshUntil(const std::function<bool()>& Done) {
    Data->SetPreviewInterval(5);
    Data->SetActivePreview(true);
    const bool Ok = lmrtest::WaitUntil(Done);
    Data->SetActivePreview(false);
    Data->SurfaceBridge()->WaitForPause(0);
    return Ok;
  }
  // A picture drawn by a producer thread on a GL context of its own.
  static std::vector<uint32_t> ProducePicture(TAlphaColor Background, TAlphaColor Mark) {
    std::vector<uint32_t> Px;
    std::thread Producer([&] {
      lmrtest::TTestRenderer Own;
      Px = Own.Render(kW, kH, Background, [&] { Own.FContext->BlendRect(Mark, TkvVectorRectF(8, 4, 30, 20)); });
    });
    Producer.join();
    return Px;
  }

  TWebRenderer Renderer;
  lmrtest::TModelController SC{&Renderer};
  TkvPresentation *Web = nullptr, *Other = nullptr;
  TkvSlide *Page = nullptr, *OtherSlide = nullptr;
  TkvSlideElement* E = nullptr;
  TkvWebResource* Resource = nullptr;
  TkvWebResourceData* Data = nullptr;
};

void SavePng(const std::vector<uint32_t>& Px, const std::string& Name) {
  std::filesystem::create_directories("test-output/model");
  if (std::unique_ptr<TkvBitmap> B = TWebRenderer::ToBitmap(Px, kW))
    B->SaveToFile(UTF8ToUTF16("test-output/model/" + Name));
}

}  // namespace

// The first prepare gives the bridge the renderer's context in manual mode; the browser's
// pictures then arrive in its surface, and repaint the output only while the page's
// presentation is the current one.
TEST_F(WebSurface, TheBrowsersPicturesReachTheSurfaceAndRepaintOnlyTheCurrentPresentation) {
  SC.FCurrentState->SetSlide(Page);
  EXPECT_EQ(Data->Context(), nullptr);
  ASSERT_TRUE(Data->Prepare(false, E, Resource));
  EXPECT_EQ(Data->Context(), Renderer.FContext);
  EXPECT_EQ(Data->SurfaceBridge()->BridgeMode(), sbmManual);
  // The first pass asks the browser, which has no picture yet.
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return Renderer.Asked.load() >= 1; }));
  Data->SurfaceBridge()->WaitForPause(0);
  EXPECT_EQ(Data->GetSurface(), nullptr);
  EXPECT_EQ(Repaints(), 0);

  const std::vector<uint32_t> First = ProducePicture(0xFF203040, 0xFFE0C010);
  ASSERT_EQ(First.size(), size_t(kW) * kH);
  Renderer.ShowPicture(First, kW);
  ASSERT_TRUE(RefreshUntil([&] { return Repaints() > 0; }));
  const Ref<IkvTexture> Shown = Data->GetSurface();
  ASSERT_NE(Shown, nullptr);
  const std::vector<uint32_t> Read = dx9test::ReadTexture(Shown);
  EXPECT_EQ(Read, First);
  SavePng(Read, "web-frame.png");

  // Another presentation on screen: a new picture arrives, and nothing repaints.
  SC.FCurrentState->SetSlide(OtherSlide);
  SC.ClearCalls();
  const std::vector<uint32_t> Second = ProducePicture(0xFF602010, 0xFF10D0F0);
  Renderer.ShowPicture(Second, kW);
  ASSERT_TRUE(RefreshUntil([&] { return Data->GetSurface() != Shown; }));
  EXPECT_EQ(dx9test::ReadTexture(Data->GetSurface()), Second);
  EXPECT_EQ(Repaints(), 0);

  // A second prepare keeps the context and the mode.
  EXPECT_TRUE(Data->Prepare(true, E, Resource));
  EXPECT_EQ(Data->Context(), Renderer.FContext);
}

// A producer that shares textures with the bridge publishes its frames through the index
// file; they reach the data's surface the same way.
TEST_F(WebSurface, AProducersFramePublishedThroughTheIndexFileReachesTheSurface) {
  SC.FCurrentState->SetSlide(Page);
  ASSERT_TRUE(Data->Prepare(false, E, Resource));
  TkvContextSurfaceBridge* Bridge = Data->SurfaceBridge();
  Bridge->SetOutputDims(TRect(0, 0, kW, kH));
  Bridge->SetContextHooked(true, true);
  ASSERT_EQ(Bridge->BridgeMode(), sbmSharedHandle);
  SC.ClearCalls();
  const std::vector<uint32_t> Px = ProducePicture(0xFF0A5020, 0xFFF02080);
  std::thread Producer([&] {
    const Ref<IkvContext> Own = dx9test::NewContext();
    const Ref<IkvTexture> Shared = Bridge->SharedTexture(1);
    ASSERT_NE(Shared, nullptr);
    const Ref<IkvTexture> Opened =
        Own->CreateTexture2(kW, kH, TPixelFormat::BGRA, {rtTexture, rtRenderTarget, rtShareable}, Shared);
    const Ref<IkvTexture> Source = Own->CreateTexture2(kW, kH, TPixelFormat::BGRA, {rtTexture, rtLockable}, nullptr);
    dx9test::FillTexture(Source, Px);
    Own->CopyTo(Opened, Source);
    std::unique_ptr<TOSSharedIndex> Index =
        TOSSharedIndex::Create(OSRuntimeFolder() + Bridge->SharedName() + u"-Index");
    ASSERT_NE(Index, nullptr);
    Index->Exchange(1);
    TkvNamedEventObj::Create(Bridge->SharedName() + u"-Client")->SetEvent();
    TGpuContext::ReleaseCurrent();
  });
  Producer.join();
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return Repaints() > 0; }));
  Bridge->WaitForPause(0);
  EXPECT_EQ(dx9test::ReadTexture(Data->GetSurface()), Px);
}

// The browser is asked on the bridge's thread: a prepare does not wait for its answer, and a
// browser without a picture leaves the surface empty and repaints nothing.
TEST_F(WebSurface, APrepareDoesNotWaitForTheBrowser) {
  SC.FCurrentState->SetSlide(Page);
  std::atomic<bool> Release{false};
  Renderer.OnAsk = [&] { (void)lmrtest::WaitUntil([&] { return Release.load(); }); };
  ASSERT_TRUE(Data->Prepare(false, E, Resource));
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return Renderer.Asked.load() == 1; }));
  EXPECT_EQ(Renderer.Sent.size(), 1u) << "the address went out while the browser was still asked";
  Release = true;
  Data->SurfaceBridge()->WaitForPause(0);
  Renderer.OnAsk = nullptr;
  EXPECT_EQ(Data->GetSurface(), nullptr);
  EXPECT_EQ(Repaints(), 0);
}
