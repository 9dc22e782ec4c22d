// The web kind without a browser of its own: the address sent to the output's browser, what a
// prepare sends, the still a transition blends, and the browser's pictures reaching the
// render context through the data's surface bridge.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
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

namespace {

// A renderer standing in for a browser: records the addresses sent and answers Still (when
// set) for the browser's picture.
class TWebRenderer : public lmrtest::TTestRenderer {
 public:
  void GoLiveWeb(const String& URL, bool RemoveScrollBars) override {
    Sent.push_back(URL);
    LastNoBars = RemoveScrollBars;
  }
  std::unique_ptr<TkvBitmap> CreateBitmapFromBrowser() override {
    Asked.fetch_add(1);
    if (OnAsk) OnAsk();
    {
      std::lock_guard<std::mutex> L(FPictureLock);
      if (!FPicture.empty()) return ToBitmap(FPicture, FPictureWidth);
    }
    if (StillWidth == 0) return nullptr;
    auto B = std::make_unique<TkvBitmap>();
    B->SetSize(StillWidth, StillHeight);
    B->Clear(0xFF3366CC);
    return B;
  }
  // The browser's latest picture (0xAARRGGBB words, top row first), set by a producer thread.
  void ShowPicture(std::vector<uint32_t> Px, int32_t Width) {
    std::lock_guard<std::mutex> L(FPictureLock);
    FPicture = std::move(Px);
    FPictureWidth = Width;
  }
  static std::unique_ptr<TkvBitmap> ToBitmap(const std::vector<uint32_t>& Px, int32_t Width) {
    const int32_t Height = int32_t(Px.size()) / Width;
    std::unique_ptr<TkvBitmap> B = TkvBitmap::CreateBitmap(btLocal, Width, Height);
    TBitmapData D;
    if (!B->Map(TMapAccess::Write, D)) return nullptr;
    for (int32_t Y = 0; Y < Height; ++Y)
      std::memcpy(static_cast<uint8_t*>(D.Data) + ptrdiff_t(Y) * D.Pitch, &Px[size_t(Y) * size_t(Width)],
                  size_t(Width) * 4);
    B->Unmap(D);
    return B;
  }

  std::vector<String> Sent;
  bool LastNoBars = false;
  int32_t StillWidth = 0;
  int32_t StillHeight = 0;
  // Asks for the browser's picture, and what each ask runs first (on the asking thread).
  std::atomic<int32_t> Asked{0};
  std::function<void()> OnAsk;

 private:
  std::mutex FPictureLock;
  std::vector<uint32_t> FPicture;
  int32_t FPictureWidth = 0;
};

}  // namespace

TEST(WebOutputURL, RewritesVideoLinksAndLeavesOtherAddresses) {
  const String Opts = u"autoplay=1&autohide=1&modestbranding=1&rel=0";
  struct TCase {
    const char16_t* In;
    String Out;
  } Cases[] = {
      // A pop-up watch link becomes the secure embed page of its video, then gets the options.
      {u"http://www.YouTube.com/watch_popup?v=abc123&t=5", u"https://www.youtube.com/embed/abc123?" + Opts},
      {u"https://youtube.com/watch_popup?feature=x", u"https://youtube.com/watch_popup?feature=x"},
      {u"https://www.youtube.com/embed/abc123", u"https://www.youtube.com/embed/abc123?" + Opts},
      // An option already set stays once; one with another value goes and is appended anew.
      {u"https://www.youtube.com/embed/abc?autoplay=1", u"https://www.youtube.com/embed/abc?" + Opts},
      {u"https://www.youtube.com/embed/abc?autoplay=0&rel=0",
       u"https://www.youtube.com/embed/abc?rel=0&autoplay=1&autohide=1&modestbranding=1"},
      // An embed path without a video id is no embed page.
      {u"https://www.youtube.com/embed/?x=1", u"https://www.youtube.com/embed/?x=1"},
      {u"https://PLAYER.vimeo.com/video/1a2b3f",
       u"https://PLAYER.vimeo.com/video/1a2b3f?autoplay=1&byline=0&title=0&transparent=0"},
      // The player host's dots are literal dots.
      {u"https://playerXvimeo.com/video/123", u"https://playerXvimeo.com/video/123"},
      {u"https://example.org/embed/abc?v=1", u"https://example.org/embed/abc?v=1"},
      {u"", u""},
  };
  for (const TCase& C : Cases) EXPECT_EQ(WebOutputURL(C.In), C.Out) << UTF16ToUTF8(C.In);
}

TEST(WebResourceData, PrepareSendsTheRewrittenAddressOnlyWithAController) {
  TkvWebResource Resource;
  Resource.SetURL(u"https://www.youtube.com/watch_popup?v=xyz");
  Resource.SetRemoveScrollBars(true);
  {
    // No controller: prepared, nothing to send it to, no browser picture to wait for.
    Ref<TkvShowResourceDataList> List{new TkvShowResourceDataList(nullptr)};
    TkvWebResourceData Data(List);
    Data.Assign(&Resource);
    EXPECT_TRUE(Data.Prepare(false, nullptr, &Resource));
    EXPECT_TRUE(Data.Prepared());
    EXPECT_EQ(Data.CreatePreview(), nullptr);
    uint16_t Key = 13;
    TCursor Cursor{};
    EXPECT_FALSE(Data.KeyDown(Key, {}));
    EXPECT_FALSE(Data.MouseMove({}, TPointF(1, 1), Cursor));
  }
  TWebRenderer Renderer;
  lmrtest::TTestShowController Controller(&Renderer);
  TkvWebResourceData Data(Controller.ResourceDataList());
  Data.Assign(&Resource);
  EXPECT_EQ(Data.URL(), Resource.URL());
  EXPECT_TRUE(Data.RemoveScrollBars());
  EXPECT_TRUE(Data.Prepare(false, nullptr, &Resource));
  EXPECT_FALSE(Data.Prepare(false, nullptr, &Resource)) << "prepared data is not sent again";
  EXPECT_TRUE(Data.Prepare(true, nullptr, &Resource)) << "a forced prepare sends the address again";
  const String Embed = u"https://www.youtube.com/embed/xyz?autoplay=1&autohide=1&modestbranding=1&rel=0";
  EXPECT_EQ(Renderer.Sent, (std::vector<String>{Embed, Embed}));
  EXPECT_TRUE(Renderer.LastNoBars);
  EXPECT_EQ(Resource.URL(), u"https://www.youtube.com/watch_popup?v=xyz") << "the stored address is kept";
}

TEST(WebResourceData, EnteringATransitionTakesTheBrowsersStill) {
  TWebRenderer Renderer;
  ASSERT_TRUE(Renderer.FContext);
  lmrtest::TTestShowController Controller(&Renderer);
  TkvWebResourceData Data(Controller.ResourceDataList());
  struct TCase {
    int32_t W, H;
  } Cases[] = {{64, 36}, {0, 0}, {16, 9}};
  for (const TCase& C : Cases) {
    Renderer.StillWidth = C.W;
    Renderer.StillHeight = C.H;
    Data.SetTransitioning(true);
    EXPECT_TRUE(Data.Transitioning());
    Data.Lock();
    const bool HasTexture = Data.Texture() != nullptr;
    Data.UnLock();
    EXPECT_EQ(HasTexture, C.W > 0) << C.W;
    EXPECT_EQ(Data.Width(), C.W);
    EXPECT_EQ(Data.Height(), C.H);
    // Setting the same value again asks the browser for nothing.
    Renderer.StillWidth = 5;
    Renderer.StillHeight = 5;
    Data.SetTransitioning(true);
    EXPECT_EQ(Data.Width(), C.W);
    Data.SetTransitioning(false);
    EXPECT_EQ(Data.Width(), C.W) << "leaving a transition keeps the still";
  }
}

TEST(WebResource, HashesAndCopiesFollowAddressAndOption) {
  TkvWebResource A, B;
  A.SetURL(u"https://example.org/a");
  B.SetURL(u"https://example.org/a");
  EXPECT_EQ(A.ResourceHash(), B.ResourceHash());
  B.SetRemoveScrollBars(true);
  EXPECT_NE(A.ResourceHash(), B.ResourceHash());
  A.SetRemoveScrollBars(true);
  A.SetURL(u"https://example.org/b");
  EXPECT_NE(A.ResourceHash(), B.ResourceHash());
  A.Assign(&B);
  EXPECT_EQ(A.URL(), u"https://example.org/a");
  EXPECT_TRUE(A.RemoveScrollBars());
}

// Mutated and cut-off addresses, as a damaged package may hold them: the rewriting never
// fails, answers the same twice, and leaves addresses of other hosts as they are.
TEST(WebOutputURL, SurvivesMutatedAndTruncatedAddresses) {
  const std::vector<String> Seeds = {
      u"http://www.YouTube.com/watch_popup?v=abc123&t=5",
      u"https://www.youtube.com/embed/abc?autoplay=0&rel=0#frag",
      u"https://player.vimeo.com/video/1a2b3f?h=9%41&title=1",
      u"https://example.org/path?q=%E2%82%AC&v=1",
  };
  const char16_t Pieces[] = {u'%',  u'?', u'&', u'=',      u'#',      u'/',      u':',      u' ',
                             u'\0', u'F', u'e', u'\xD83D', u'\xDE00', u'\xDC00', u'\xFFFF', u'v'};
  std::mt19937 Rng(20261229);
  auto Check = [](const String& In) {
    String Out;
    ASSERT_NO_THROW(Out = WebOutputURL(In)) << UTF16ToUTF8(In);
    EXPECT_EQ(WebOutputURL(In), Out);
    String Lower = In;
    for (char16_t& C : Lower)
      if (C >= u'A' && C <= u'Z') C = char16_t(C + 32);
    if (Lower.find(u"youtube.com") == String::npos && Lower.find(u"vimeo.com") == String::npos) {
      EXPECT_EQ(Out, In) << "another host's address is sent unchanged";
    }
  };
  for (const String& Seed : Seeds) {
    for (size_t Len = 0; Len <= Seed.size(); ++Len) Check(Seed.substr(0, Len));
    for (int32_t Round = 0; Round < 400; ++Round) {
      String M = Seed;
      const int32_t Edits = 1 + int32_t(Rng() % 4);
      for (int32_t E = 0; E < Edits && !M.empty(); ++E) {
        const size_t At = Rng() % M.size();
        const char16_t C = Pieces[Rng() % (sizeof(Pieces) / sizeof(Pieces[0]))];
        switch (Rng() % 3) {
          case 0: M[At] = C; break;
          case 1: M.insert(M.begin() + std::ptrdiff_t(At), C); break;
          default: M.erase(At, 1 + Rng() % 3); break;
        }
      }
      Check(M);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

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
