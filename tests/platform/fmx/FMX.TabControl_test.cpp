/*
 * Checks a tab control with three pages for page switching, removal of pages, strip placement and
 * painting. The fixture fills each page with a client-aligned rectangle, so a rectangle's bounds
 * and visibility stand for those of its page. Clicks and hit tests go through the test scene,
 * while the painting test compares bitmaps.
 */
#include "FMX.TabControl.h"

#include <gtest/gtest.h>

#include "FMX.Layouts.h"
#include "FMX.Objects.h"
#include "TestPixels.h"
#include "TestScene.h"

using lmrtest::PaintScene;
using lmrtest::PixelAt;
using lmrtest::TTestScene;

namespace {

class Tabs : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterFmxTabControlClasses();
    RegisterFmxLayoutsClasses();
    Tab = new TTabControl(nullptr);
    Tab->SetParent(&Scene);
    Tab->SetBounds(0, 0, 300, 200);
    // Set before the first tab is added, so the automatic activation of the first page is counted
    // as a change too.
    Tab->OnChange = [this](TObject*) { ++Changes; };
    for (const char16_t* T : {u"Order", u"Songs", u"Media"}) {
      auto* I = new TTabItem(nullptr);
      I->SetText(T);
      I->SetParent(Tab);
      auto* R = new TRectangle(nullptr);
      R->SetAlign(TAlignLayout::Client);
      // Parented to the tab item, but the item passes it on to its Content, which is the area
      // shown as the page.
      R->SetParent(I);
      Pages.push_back(R);
    }
  }
  // Gives the index of the page when exactly one is visible, and -2 when there is none or more
  // than one, so an overlap cannot pass as a valid page.
  int VisiblePage() const {
    int Shown = -1, Count = 0;
    for (size_t K = 0; K < Pages.size(); ++K)
      if (Pages[K]->ParentedVisible()) {
        Shown = int(K);
        ++Count;
      }
    return Count == 1 ? Shown : -2;
  }
  TTestScene Scene;
  TTabControl* Tab = nullptr;
  // Pointers to rectangles that go away with their tab. A test that deletes a tab must remove its
  // entry before calling VisiblePage, which reads each of them.
  std::vector<TRectangle*> Pages;
  int Changes = 0;
};

TEST_F(Tabs, OnePageIsVisibleAndClicksOnTabsChangeIt) {
  EXPECT_EQ(Tab->TabCount(), 3);
  EXPECT_EQ(Tab->TabIndex(), 0) << "the first page became active";
  EXPECT_EQ(VisiblePage(), 0);
  EXPECT_EQ(Pages[1]->Parent(), Tab->Tabs(1)->Content());
  // The height is 200 less the 24 of the strip. The top is 0 because the bounds are relative to
  // the page's Content.
  EXPECT_EQ(Pages[0]->BoundsRect(), TRectF(0, 0, 300, 176)) << "the page area below the strip";
  EXPECT_FLOAT_EQ(Tab->Tabs(1)->Position()->X(), Tab->Tabs(0)->Width());
  const TPointF P = Tab->Tabs(2)->LocalToAbsolute(TPointF(5, 5));
  Scene.Controls.MouseDown(mbLeft, {}, P.X, P.Y);
  Scene.Controls.MouseUp(mbLeft, {}, P.X, P.Y);
  EXPECT_EQ(Tab->TabIndex(), 2);
  EXPECT_EQ(Tab->ActiveTab(), Tab->Tabs(2));
  EXPECT_TRUE(Tab->Tabs(2)->IsSelected());
  EXPECT_FALSE(Tab->Tabs(0)->IsSelected());
  EXPECT_EQ(VisiblePage(), 2);
  // 3 is one past the last tab and -2 lies below the "no tab" value; both end as -1.
  for (int Bad : {3, -2}) {
    Tab->SetTabIndex(Bad);
    EXPECT_EQ(Tab->TabIndex(), -1) << Bad;
    EXPECT_EQ(VisiblePage(), -2) << "no page at all";
  }
  // The first activation, the click and the step to -1. The second bad index leaves -1 as it was
  // and raises no event.
  EXPECT_EQ(Changes, 3);
}

TEST_F(Tabs, FreeingTheActivePageActivatesTheNext) {
  Tab->SetTabIndex(1);
  delete Tab->Tabs(1);
  Pages.erase(Pages.begin() + 1);
  EXPECT_EQ(Tab->TabCount(), 2);
  // Songs is gone and Media has moved up into index 1, so the index stays while the active tab
  // changes.
  EXPECT_EQ(Tab->TabIndex(), 1);
  EXPECT_EQ(Tab->ActiveTab()->Text(), u"Media");
  EXPECT_EQ(VisiblePage(), 1);
  delete Tab->Tabs(1);
  Pages.pop_back();
  EXPECT_EQ(Tab->TabIndex(), 0) << "the last one went: the one before";
  Tab->SetTabIndex(0);
  delete Tab->Tabs(0);
  Pages.clear();
  EXPECT_EQ(Tab->TabIndex(), -1);
}

TEST_F(Tabs, TabPositionMovesOrHidesTheStrip) {
  struct TCase {
    TTabPosition Position;
    TRectF Page;
    float TabTop;
    bool TabsHit;
  };
  // With a height of 200 and a strip of 24, Bottom puts the tabs at 176 below a page of 0 to 176,
  // and Top puts the page at 24 to 200. Top comes last, so the strip also has to return after
  // None.
  const TCase Cases[] = {{TTabPosition::Bottom, TRectF(0, 0, 300, 176), 176, true},
                         {TTabPosition::None, TRectF(0, 0, 300, 200), 0, false},
                         {TTabPosition::Top, TRectF(0, 24, 300, 200), 0, true}};
  for (const TCase& C : Cases) {
    Tab->SetTabPosition(C.Position);
    EXPECT_EQ(Tab->PageRect(), C.Page);
    EXPECT_EQ(Tab->Tabs(0)->Content()->BoundsRect(), C.Page);
    EXPECT_FLOAT_EQ(Tab->Tabs(0)->Position()->Y(), C.TabTop);
    // Five pixels into the first tab: (5, 181) for Bottom and (5, 5) for Top. For None the same
    // (5, 5) lies on the page and must not hit a tab.
    const TPointF P(5, C.TabTop + 5);
    EXPECT_EQ(Scene.Controls.ObjectAtPoint(P) == static_cast<IControl*>(Tab->Tabs(0)), C.TabsHit);
  }
}

// Without a strip the tabs are drawn nowhere: their captions (in the tab look, laid out in
// their empty bounds) must not spill over the page. The picture is the same as that of tabs
// without captions; with the strip shown the captions are there.
TEST_F(Tabs, WithoutAStripTheTabsPaintNothing) {
  Tab->SetTabPosition(TTabPosition::None);
  Tab->SetTabIndex(0);
  TBitmap WithCaptions(300, 200);
  PaintScene(Scene, WithCaptions, "tabs-without-strip");
  // With the captions emptied and nothing else changed, a differing pixel can come from a caption
  // alone.
  for (int32_t K = 0; K < Tab->TabCount(); ++K) Tab->Tabs(K)->SetText(String());
  TBitmap Without(300, 200);
  PaintScene(Scene, Without, "tabs-without-strip-no-captions");
  int32_t Differ = 0;
  for (int32_t Y = 0; Y < 200; ++Y)
    for (int32_t X = 0; X < 300; ++X)
      if (PixelAt(WithCaptions, X, Y) != PixelAt(Without, X, Y)) ++Differ;
  EXPECT_EQ(Differ, 0) << "pixels a tab drew over the page";

  Tab->SetTabPosition(TTabPosition::Top);
  Tab->Tabs(1)->SetText(u"Songs");
  TBitmap Strip(300, 200);
  PaintScene(Scene, Strip, "tabs-with-strip");
  // The tab control sits at the scene's origin, so the tab's bounds can be used directly as bitmap
  // coordinates.
  const TRectF T = Tab->Tabs(1)->BoundsRect();
  // Counts pixels whose lowest colour byte is dark. Two columns are left out on either side to
  // keep the tab's edges from passing for text.
  int32_t Ink = 0;
  for (int32_t Y = int32_t(T.Top); Y < int32_t(T.Bottom); ++Y)
    for (int32_t X = int32_t(T.Left) + 2; X < int32_t(T.Right) - 2; ++X)
      if ((PixelAt(Strip, X, Y) & 0xFF) < 0x80) ++Ink;
  EXPECT_GT(Ink, 5) << "the caption in the strip";
}

}  // namespace
