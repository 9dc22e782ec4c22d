/*
 * Checks that a scroll box hands its children to an inner content control, derives its scroll bars
 * from that content's bounds, and keeps bars, viewport position and content offset in step. The
 * fixture puts a 200 × 100 probe box in a test scene before each test, and the tests fill it with
 * rectangles, scroll it by several routes and compare the resulting geometry. The probe logs the
 * content hooks in call order and keeps the last realigned rectangle. The expected numbers depend
 * on the box size and on bars 18 thick.
 */
#include "FMX.Layouts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FMX.Objects.h"
#include "TestScene.h"

using lmrtest::TTestScene;

namespace {

// A scroll box that records the content's hooks and the last content rectangle.
class TProbeScrollBox : public TScrollBox {
 public:
  using TScrollBox::TScrollBox;
  std::vector<std::string> Hooks;
  TRectF LastContentRect;

 protected:
  // Logged before the base call, so the order in Hooks is the order in which the hooks were
  // entered.
  void ContentAddObject(TFmxObject* AObject) override {
    Hooks.push_back("add " + UTF16ToUTF8(AObject->Name()));
    TScrollBox::ContentAddObject(AObject);
  }
  void ContentInsertObject(int32_t Index, TFmxObject* AObject) override {
    Hooks.push_back("insert " + std::to_string(Index) + " " + UTF16ToUTF8(AObject->Name()));
    TScrollBox::ContentInsertObject(Index, AObject);
  }
  void ContentBeforeRemoveObject(TFmxObject* AObject) override {
    Hooks.push_back("before remove " + UTF16ToUTF8(AObject->Name()));
  }
  void ContentRemoveObject(TFmxObject* AObject) override {
    Hooks.push_back("remove " + UTF16ToUTF8(AObject->Name()));
    TScrollBox::ContentRemoveObject(AObject);
  }
  void DoRealignContent(const TRectF& R) override { LastContentRect = R; }
};

class ScrollBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterFmxLayoutsClasses();
    Box = new TProbeScrollBox(nullptr);
    Box->SetParent(&Scene);
    Box->SetBounds(0, 0, 200, 100);
  }
  // The bounds are set before the parent, so the box already sees the final size when the child
  // arrives. The parent given is the box itself, which passes the child on to its content.
  TRectangle* Child(const String& Name, float X, float Y, float W, float H) {
    auto* R = new TRectangle(nullptr);
    R->SetName(Name);
    R->SetBounds(X, Y, W, H);
    R->SetParent(Box);
    return R;
  }
  TTestScene Scene;
  TProbeScrollBox* Box = nullptr;
};

TEST_F(ScrollBoxes, ChildrenMoveIntoTheContentThroughItsHooks) {
  TRectangle* A = Child(u"A", 0, 0, 50, 50);
  TRectangle* B = Child(u"B", 10, 150, 50, 50);
  EXPECT_EQ(A->Parent(), Box->Content());
  EXPECT_EQ(B->Parent(), Box->Content());
  auto* C = new TRectangle(nullptr);
  C->SetName(u"C");
  // Goes straight to the content with an index, so the insert hook is logged instead of the add
  // hook.
  Box->Content()->InsertObject(0, C);
  Box->Content()->RemoveObject(A);
  EXPECT_EQ(Box->Hooks, (std::vector<std::string>{"add A", "add B", "insert 0 C", "before remove A", "remove A"}));
  // Once removed from the content, A has no parent, so the test frees it.
  delete A;
  // B sets the far edges: 10 + 50 = 60 and 150 + 50 = 200. Only the height exceeds the box, so
  // only the vertical bar shows.
  EXPECT_EQ(Box->ContentBounds(), TRectF(0, 0, 60, 200));
  EXPECT_TRUE(Box->VScrollBar()->Visible());
  EXPECT_FALSE(Box->HScrollBar()->Visible());
  EXPECT_EQ(Box->VScrollBar()->Parent(), Box) << "the box's own parts stay with it";
}

TEST_F(ScrollBoxes, TheViewportMovesWithTheScrollBarWheelAndScrollByWithinTheContent) {
  Child(u"Tall", 0, 0, 300, 400);
  int VChanges = 0;
  Box->OnVScrollChange = [&](TObject*) { ++VChanges; };
  // Both bars: the viewport is 182 × 82.
  ASSERT_TRUE(Box->VScrollBar()->Visible());
  ASSERT_TRUE(Box->HScrollBar()->Visible());
  EXPECT_EQ(Box->ViewportRect(), TRectF(0, 0, 182, 82));
  EXPECT_FLOAT_EQ(Box->VScrollBar()->Max(), 400);
  EXPECT_FLOAT_EQ(Box->VScrollBar()->ViewportSize(), 82);

  Box->VScrollBar()->SetValue(100);
  EXPECT_EQ(VChanges, 1);
  EXPECT_EQ(Box->ViewportPosition(), TPointF(0, 100));
  EXPECT_FLOAT_EQ(Box->Content()->Position()->Y(), -100);
  // The 300 × 400 content shifted up by 100 runs from -100 to 300.
  EXPECT_EQ(Box->LastContentRect, TRectF(0, -100, 300, 300));

  bool Handled = false;
  Box->MouseWheel({}, -120, Handled);  // a notch down
  EXPECT_TRUE(Handled);
  EXPECT_FLOAT_EQ(Box->ViewportPosition().Y, 148);
  EXPECT_FLOAT_EQ(Box->VScrollBar()->Value(), 148);
  EXPECT_EQ(VChanges, 2);

  // The deltas move the content, so negative ones raise the viewport position: 148 + 1000 is cut
  // to 400 - 82 = 318.
  Box->ScrollBy(-50, -1000);  // content left by 50 and far up: held at the end
  EXPECT_EQ(Box->ViewportPosition(), TPointF(50, 400 - 82));
  Box->ScrollBy(1000, 1000);
  EXPECT_EQ(Box->ViewportPosition(), TPointF(0, 0));
  // Reset because the earlier wheel call left it true, which would hide an unhandled one.
  Handled = false;
  Box->MouseWheel({}, 120, Handled);
  EXPECT_FALSE(Handled) << "nothing moved at the top";
}

TEST_F(ScrollBoxes, CalcContentBoundsMayWidenTheContentAndSmallContentNeedsNoBars) {
  Child(u"Small", 0, 0, 50, 50);
  EXPECT_FALSE(Box->VScrollBar()->Visible());
  EXPECT_FALSE(Box->HScrollBar()->Visible());
  EXPECT_EQ(Box->Content()->BoundsRect(), TRectF(0, 0, 200, 100)) << "at least the viewport";
  // Only the bottom edge is widened, to 250 against a height of 100, so the horizontal bar stays
  // hidden.
  Box->OnCalcContentBounds = [](TObject*, TRectF& R) { R.Bottom = 250; };
  Box->RealignContent();
  EXPECT_TRUE(Box->VScrollBar()->Visible());
  EXPECT_FALSE(Box->HScrollBar()->Visible());
  EXPECT_FLOAT_EQ(Box->VScrollBar()->Max(), 250);
  Box->SetShowScrollBars(false);
  EXPECT_FALSE(Box->VScrollBar()->Visible());
  EXPECT_EQ(Box->ViewportRect(), TRectF(0, 0, 200, 100));
}

TEST_F(ScrollBoxes, OnlyTheContentInTheViewportPaints) {
  std::vector<TRectangle*> Rows;
  for (int K = 0; K < 20; ++K) Rows.push_back(Child(u"", 0, float(K) * 20, 100, 20));
  Scene.UpdateRects = {TRectF(0, 0, 200, 100)};
  // The counter is shared by all controls, so only the difference across this paint counts.
  const uint64_t Before = TControl::PaintedCount();
  Scene.PaintUpdateRects();
  const uint64_t Painted = TControl::PaintedCount() - Before;
  // The box, its look, its content, the vertical bar with its own look and parts, and the
  // five rows in view: far fewer than the twenty rows.
  EXPECT_LT(Painted, 20u);
  Box->ScrollBy(0, -200);
  EXPECT_FLOAT_EQ(Box->ViewportPosition().Y, 200);
  // The viewport now covers 200 to 300: row 12 lies at 240 to 260, while row 2, at 40 to 60, is
  // above it.
  EXPECT_TRUE(Rows[12]->UpdateRect().IntersectsWith(Box->AbsoluteRect()));
  EXPECT_FALSE(Rows[2]->UpdateRect().IntersectsWith(Box->AbsoluteRect()));
}

}  // namespace
