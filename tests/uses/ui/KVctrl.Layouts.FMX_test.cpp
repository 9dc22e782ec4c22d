/*
 * Checks the kit's styled layout: its starting values, the height it takes from stacked children,
 * its paint and drag highlight events, and its creation from streamed text. The sizing test builds
 * a new scene for each alignment and adds children through AddChild, reading the height after each
 * step because the layout reacts at once. The highlight test draws into a small bitmap and tells
 * by a single pixel whether the frame was drawn.
 */
#include "KVctrl.Layouts.FMX.h"

#include <memory>

#include "FMX.Canvas.AggPas.h"
#include "FMX.Layouts.h"
#include "KV.StyleResource.FMX.h"
#include "System.Classes.h"
#include "TestPixels.h"
#include "TestSceneRoot.h"

#include <gtest/gtest.h>

namespace {

using lmrtest::TTestScene;

class KvStyledLayout : public ::testing::Test {
 protected:
  // Once for the suite is enough: registration lets the reader in the streaming test find the
  // class by its name.
  static void SetUpTestSuite() { RegisterKVLayoutsClasses(); }
};

// Height, margin and alignment are set before the parent, so the parent sees the child's final
// values when it arrives.
TLayout* AddChild(TFmxObject* Parent, float H, TAlignLayout Align, float MarginTop = 0) {
  auto* L = new TLayout(nullptr);
  L->SetHeight(H);
  L->Margins()->SetTop(MarginTop);
  L->SetAlign(Align);
  L->SetParent(Parent);
  return L;
}

TEST_F(KvStyledLayout, StartsLettingClicksThroughAndTheParentFocus) {
  TkvStyledLayout L(nullptr);
  EXPECT_FALSE(L.HitTest());
  EXPECT_TRUE(L.GetCanParentFocus());
  EXPECT_FALSE(L.AutoSize());
  EXPECT_TRUE(L.SearchInto());
}

TEST_F(KvStyledLayout, AutoSizeGrowsToStackedChildrenOnlyWhereItsAlignmentAllows) {
  // Two Top children of 20 and 30 (the second with a margin of 5) in padding 4 + 6.
  struct Case {
    TAlignLayout Align;
    float Height;
  } Cases[] = {
      {TAlignLayout::Top, 4 + 20 + 5 + 30 + 6}, {TAlignLayout::None, 4 + 20 + 5 + 30 + 6}, {TAlignLayout::Client, 300}};
  // Top and None give 4 + 20 + 5 + 30 + 6 = 65, less than the 100 the layout starts with, so here
  // auto-sizing also shrinks it.
  for (const Case& C : Cases) {
    TTestScene Scene;
    auto* Parent = new TLayout(nullptr);
    Parent->SetBounds(0, 0, 200, 300);
    Parent->SetParent(&Scene);
    auto* L = new TkvStyledLayout(nullptr);
    L->SetBounds(0, 0, 200, 100);
    L->Padding()->SetTop(4);
    L->Padding()->SetBottom(6);
    L->SetParent(Parent);
    L->SetAlign(C.Align);
    AddChild(L, 20, TAlignLayout::Top);
    AddChild(L, 30, TAlignLayout::Top, 5);
    // With Client alignment the parent has already stretched the layout to its own 300, and
    // auto-sizing must not fight that.
    const float Before = L->Height();
    L->SetAutoSize(true);  // sizes at once
    EXPECT_EQ(L->Height(), C.Height) << int(C.Align);
    if (C.Align == TAlignLayout::Client) {
      EXPECT_EQ(L->Height(), Before);
    }
    // A new child makes it grow again; switched off, it keeps what it has.
    AddChild(L, 10, TAlignLayout::Top);
    if (C.Align != TAlignLayout::Client) {
      // The third child adds its 10 without a margin: 65 becomes 75.
      EXPECT_EQ(L->Height(), C.Height + 10) << int(C.Align);
    }
    const float Sized = L->Height();
    // Switching off does not restore the earlier height; it only stops later children from
    // changing it.
    L->SetAutoSize(false);
    AddChild(L, 10, TAlignLayout::Top);
    EXPECT_EQ(L->Height(), Sized) << int(C.Align);
  }
}

TEST_F(KvStyledLayout, PrepareForPaintTellsTheOwner) {
  TkvStyledLayout L(nullptr);
  int Calls = 0;
  L.OnPrepareForPaint = [&](TObject* Sender) {
    EXPECT_EQ(Sender, &L);
    ++Calls;
  };
  L.PrepareForPaint();
  L.PrepareForPaint();
  EXPECT_EQ(Calls, 2);
}

// A layout whose drag highlight can be drawn on demand.
class TDragLayout : public TkvStyledLayout {
 public:
  using TkvStyledLayout::TkvStyledLayout;
  void Highlight() { DrawDragHighlight(); }
};

TEST_F(KvStyledLayout, DragHighlightFrameUnlessTheHandlerTakesIt) {
  // The handler is called in both rounds and gets the layout's whole rectangle; only the value it
  // leaves in Handled decides whether the default frame follows.
  for (bool Handle : {false, true}) {
    TTestScene Scene;
    TBitmap Bmp(60, 40);
    Bmp.Clear(0xFFFFFFFF);
    TCanvasAggPas Canvas(&Bmp);
    Scene.Canvas = &Canvas;
    auto* L = new TDragLayout(nullptr);
    L->SetBounds(0, 0, 60, 40);
    L->SetParent(&Scene);
    TRectF Seen;
    L->OnDrawDragHighlight = [&](TObject*, const TRectF& R, bool& Handled) {
      Seen = R;
      Handled = Handle;
    };
    ASSERT_TRUE(Canvas.BeginScene());
    L->Highlight();
    Canvas.EndScene();
    EXPECT_EQ(Seen, TRectF(0, 0, 60, 40));
    // The frame lies 1.5 inside the edge, 3 wide: (2, 20) is on it.
    const uint32_t P = lmrtest::PixelAt(Bmp, 2, 20);
    if (Handle) {
      EXPECT_EQ(P, 0xFFFFFFFFu);
    } else {
      EXPECT_NE(P, 0xFFFFFFFFu);
    }
  }
}

TEST_F(KvStyledLayout, StreamsCreateItWithItsProperties) {
  // The reader returns the root as a plain component owned by Root; L below is only a typed view
  // of it.
  std::unique_ptr<TComponent> Root(ReadComponentFromText(
      u"object L: TkvStyledLayout\n  AutoSize = True\n  HitTest = True\n  StyleLookup = 'kv.window.bk2.style'\nend\n",
      nullptr));
  auto* L = dynamic_cast<TkvStyledLayout*>(Root.get());
  ASSERT_NE(L, nullptr);
  EXPECT_TRUE(L->AutoSize());
  EXPECT_TRUE(L->HitTest());
  EXPECT_EQ(L->StyleLookup(), u"kv.window.bk2.style");
}

}  // namespace
