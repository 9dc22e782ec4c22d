// The web kind without a browser of its own: the address sent to the output's browser, what a
// prepare sends, and the still a transition blends.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LM.ShowControllerBase.h"
#include "LM.SlideElementWeb.h"
#include "TestShowController.h"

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
    if (StillWidth == 0) return nullptr;
    auto B = std::make_unique<TkvBitmap>();
    B->SetSize(StillWidth, StillHeight);
    B->Clear(0xFF3366CC);
    return B;
  }
  std::vector<String> Sent;
  bool LastNoBars = false;
  int32_t StillWidth = 0;
  int32_t StillHeight = 0;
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
