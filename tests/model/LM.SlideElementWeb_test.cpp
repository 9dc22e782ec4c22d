// The web kind without a browser of its own: the address sent to the output's browser, what a
// prepare sends, and the still a transition blends.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "LM.ShowControllerBase.h"
#include "LM.SlideElementWeb.h"
#include "TestShowController.h"
#include "WebTestRenderer.h"

using webtest::TWebRenderer;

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
