/*
 * Checks a scroll box, and the item list built around one, against exact positions and widths. The
 * fixture puts a 200 by 100 box into a test scene, and controls given the box as parent land in
 * its content. The tests then change focus, ask for a rectangle to be shown, or add and delete
 * rows, and compare the viewport position, content width and bar visibility. The list tests use a
 * small frame and list class defined here to check placing, indexing, selection and refilling.
 */
#include "KVctrl.ScrollBox.FMX.h"

#include <memory>

#include "FMX.Forms.h"
#include "FMX.Platform.Fakes.h"
#include "KV.StyleResource.FMX.h"
#include "KVctrl.ScrollList.FMX.h"
#include "TestSceneRoot.h"

#include <gtest/gtest.h>

namespace {

using lmrtest::TTestScene;

// Bounds and alignment are set before the parent, so the parent's first layout already sees both.
// No owner is passed; the parent is the control's one link to the scene.
TControl* AddControl(TFmxObject* Parent, const TRectF& R, TAlignLayout Align = TAlignLayout::None) {
  auto* C = new TControl(nullptr);
  C->SetBoundsRect(R);
  C->SetAlign(Align);
  C->SetParent(Parent);
  return C;
}

class KvScrollBox : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterKVScrollBoxClasses();
    Kit.reset(CreateKitStyleBook(nullptr));
    Box = new TkvScrollBox(nullptr);
    Box->SetBounds(0, 0, 200, 100);
    Box->SetParent(&Scene);
  }
  // Declared before Scene, so it is destroyed after it: the controls in the scene go first and the
  // style book they draw from goes last.
  std::unique_ptr<TStyleBook> Kit;
  TTestScene Scene;
  TkvScrollBox* Box = nullptr;
};

TEST_F(KvScrollBox, StartsFollowingTheFocusWithItsStyle) {
  EXPECT_TRUE(Box->AutoScrollFocus());
  EXPECT_FALSE(Box->AutoScrollMargin());
  EXPECT_EQ(Box->StyleLookup(), u"kv.scrollbox.style");
  EXPECT_FALSE(Box->StyleLookupStored());
  Box->ApplyStyleLookup();
  EXPECT_NE(Box->ResourceLink(), nullptr);
}

TEST_F(KvScrollBox, FocusScrollsADirectChildOrItsChildButNothingDeeper) {
  TFakePlatform Platform;
  std::unique_ptr<TForm> Form(TCommonCustomForm::CreateNew<TForm>(nullptr));
  // Moves the box out of the fixture's scene, because the focus changes below need a form.
  Box->SetParent(Form.get());
  // A frame well below the viewport, holding a layout that holds an edit.
  TControl* Frame = AddControl(Box, TRectF(0, 300, 180, 340));
  TControl* Layout = AddControl(Frame, TRectF(0, 0, 180, 40));
  TControl* DeepEdit = AddControl(Layout, TRectF(0, 0, 100, 20));
  TControl* Edit = AddControl(Frame, TRectF(100, 10, 180, 30));
  for (TControl* C : {DeepEdit, Edit}) C->SetCanFocus(true);
  Form->Show();
  // Children given to the box are really children of its content, so "direct child" in this test
  // means one level below Content().
  ASSERT_EQ(Frame->Parent(), Box->Content());

  DeepEdit->SetFocus();
  EXPECT_TRUE(DeepEdit->IsFocused());
  EXPECT_EQ(Box->ViewportPosition().Y, 0) << "two levels down does not scroll";
  Edit->SetFocus();
  // The frame decides, not the edit: the edit ends at 300 + 30 = 330, but the view's bottom stops
  // at the frame's 340.
  EXPECT_EQ(Box->ViewportPosition().Y, 340 - Box->ViewportRect().Height()) << "its frame comes into view";

  // Switched off, focus moves nothing; freed, the box hears nothing more.
  Box->ResetToTop();
  Box->SetAutoScrollFocus(false);
  // Focus goes to the deep edit first, so that focusing Edit again is a real change and not a
  // repeat of the current focus.
  DeepEdit->SetFocus();
  Edit->SetFocus();
  EXPECT_EQ(Box->ViewportPosition().Y, 0);
  Box->SetAutoScrollFocus(true);
  // The box goes while the form and its focus handling live on, so freeing the form afterwards
  // must not reach the box.
  delete Box;
  Box = nullptr;
  Form.reset();
}

TEST_F(KvScrollBox, AutoMarginKeepsRoomForTheBarSoTheContentDoesNotJump) {
  TScrollBar* Bar = Box->VScrollBar();
  ASSERT_NE(Bar, nullptr);
  Bar->SetWidth(10);
  TControl* Row = AddControl(Box, TRectF(0, 0, 50, 40), TAlignLayout::Top);
  EXPECT_EQ(Box->Content()->Width(), 200);
  Box->SetAutoScrollMargin(true);
  EXPECT_FALSE(Bar->Visible());
  EXPECT_EQ(Box->GetAutoMarginSize(), 10);
  // The bar is hidden but its 10 are already kept free: 200 - 10 = 190.
  EXPECT_EQ(Box->Content()->Width(), 190);
  EXPECT_EQ(Row->Width(), 190);
  // Taller content shows the bar, which takes its room itself.
  TControl* Tall = AddControl(Box, TRectF(0, 40, 50, 400), TAlignLayout::Top);
  // The rows are 40 + 360 = 400 high in a view of 100. From here the visible bar takes the room,
  // so the automatic margin has to drop to 0 or the width would be taken off twice.
  ASSERT_TRUE(Bar->Visible());
  EXPECT_EQ(Box->GetAutoMarginSize(), 0);
  const float Shown = Box->Content()->Width();
  EXPECT_EQ(Shown, Box->ViewportRect().Width());
  EXPECT_EQ(Shown, 200 - Bar->Width());
  EXPECT_FALSE(Box->HScrollBar()->Visible()) << "nothing to scroll sideways";
  // Hidden again, the content keeps the width it had with the bar.
  delete Tall;
  EXPECT_FALSE(Bar->Visible());
  EXPECT_EQ(Box->Content()->Width(), Shown);
  EXPECT_EQ(Row->Width(), Shown);
}

TEST_F(KvScrollBox, ScrollIntoViewMovesAsLittleAsItCan) {
  // Content of 400 by 1000 exceeds the box in both directions, so bars may narrow the view. The
  // expectations therefore use V and not 200 by 100.
  AddControl(Box, TRectF(0, 0, 400, 1000));  // scrolling room both ways
  const TRectF V = Box->ViewportRect();
  // In the third case the rectangle is 300 high, more than the view. Aligning its bottom edge
  // would push its top out of sight, so the top edge wins and Y becomes 150.
  struct Case {
    const char* Name;
    TRectF Rect;  // relative to the viewport at the top
    bool ToTop;
    float Y;  // the viewport's top afterwards
  } Cases[] = {
      {"inside: nothing", TRectF(0, 10, 50, 30), false, 0},
      {"below: bottom edge to the bottom", TRectF(0, 150, 50, 170), false, 170 - V.Height()},
      {"taller than the view: top edge to the top", TRectF(0, 150, 50, 450), false, 150},
      {"to the top", TRectF(0, 150, 50, 170), true, 150},
  };
  for (const Case& C : Cases) {
    Box->SetViewportPosition(TPointF(0, 0));
    Box->ScrollIntoView(C.Rect, C.ToTop);
    EXPECT_EQ(Box->ViewportPosition().Y, C.Y) << C.Name;
    EXPECT_EQ(Box->ViewportPosition().X, 0) << C.Name;
  }
  // Above the view, and to the right.
  Box->SetViewportPosition(TPointF(0, 300));
  // The rectangle is relative to the current view. Its right edge is 30 beyond the view, so X goes
  // from 0 to 30; its top is 40 above, so Y goes from 300 to 260.
  Box->ScrollIntoView(TRectF(V.Width() + 10, -40, V.Width() + 30, -20), false);
  EXPECT_EQ(Box->ViewportPosition(), TPointF(30, 260));
  // A control: its rectangle in the box.
  Box->SetViewportPosition(TPointF(0, 0));
  TControl* Target = AddControl(Box, TRectF(0, 500, 50, 520));
  Box->ScrollInView(Target);
  EXPECT_EQ(Box->ViewportPosition().Y, 520 - V.Height());
}

TEST_F(KvScrollBox, LookAheadKeepsTheNextRowInViewByDirection) {
  AddControl(Box, TRectF(0, 0, 100, 1000));
  const float H = Box->ViewportRect().Height();
  // Moving down (the first call counts as down): the next 20 show below.
  Box->ScrollIntoView(TRectF(0, H - 10, 50, H + 10), 20, 20);
  EXPECT_EQ(Box->ViewportPosition().Y, 30);
  // Up from there: 20 show above.
  const float Y = Box->ViewportPosition().Y;
  // The rectangle is already visible at 5 to 25. It still scrolls, because 20 above it would start
  // at 5 - 20 = -15.
  Box->ScrollIntoView(TRectF(0, 5, 50, 25), 20, 20);
  EXPECT_EQ(Box->ViewportPosition().Y, Y - 15);
}

TEST_F(KvScrollBox, FindsTheNearestScrollBoxAbove) {
  TControl* Row = AddControl(Box, TRectF(0, 0, 50, 20));
  TControl* Inner = AddControl(Row, TRectF(0, 0, 10, 10));
  EXPECT_EQ(TkvScrollBox::GetParentScrollBox(Inner), Box);
  // The search starts at the parent, so a scroll box does not find itself.
  EXPECT_EQ(TkvScrollBox::GetParentScrollBox(Box), nullptr);
  TFmxObject NotAControl(nullptr);
  Row->AddObject(&NotAControl);
  EXPECT_EQ(TkvScrollBox::GetParentScrollBox(&NotAControl), nullptr);
  // The object lives on the stack, so it must leave its parent before the test ends and the scene
  // frees its children.
  Row->RemoveObject(&NotAControl);
  EXPECT_EQ(TkvScrollBox::GetParentScrollBox(nullptr), nullptr);
}

// --- The scroll list ---

class TItemFrame : public TFrame, public IkvFrameListItem {
 public:
  explicit TItemFrame(TComponent* AOwner) : TFrame(AOwner) { SetHeight(30); }
  bool GetSelected() override { return Selected; }
  void SetSelected(bool Value) override { Selected = Value; }
  bool Selected = false;
};

class TItemList : public TkvScrollList<TItemFrame> {
 public:
  // FCount is set before the body runs, and the call is made here because a base constructor could
  // not yet reach this class's DoAddItems.
  explicit TItemList(TComponent* AOwner, int32_t ACount) : TkvScrollList<TItemFrame>(AOwner), FCount(ACount) {
    AddItems();
  }

 protected:
  void DoAddItems() override {
    for (int32_t I = 0; I < FCount; ++I) {
      auto* F = new TItemFrame(nullptr);
      F->Margins()->SetTop(4);
      AddItem(F);
    }
  }

 private:
  int32_t FCount;
};

TEST_F(KvScrollBox, ScrollListPlacesItemsBelowEachOtherInTabOrder) {
  auto* List = new TItemList(nullptr, 0);
  List->SetBounds(0, 0, 200, 100);
  List->SetParent(&Scene);
  EXPECT_EQ(List->ScrollBox()->StyleLookup(), u"kv.scrollbox.empty.style");
  EXPECT_EQ(List->Count(), 0);
  auto* First = new TItemFrame(nullptr);
  First->Margins()->SetTop(6);
  List->AddItem(First);
  EXPECT_EQ(First->Position()->Y(), 6);
  EXPECT_EQ(First->TabOrder(), 0);
  EXPECT_EQ(First->Align(), TAlignLayout::Top);
  auto* Second = new TItemFrame(nullptr);
  List->AddItem(Second);
  EXPECT_EQ(Second->Position()->Y(), 6 + 30);
  EXPECT_EQ(Second->TabOrder(), 1);
  EXPECT_EQ(List->Count(), 2);
  EXPECT_EQ(List->Items(1), Second);
  EXPECT_EQ(List->Items(2), nullptr);
  EXPECT_EQ(List->Items(-1), nullptr);
  // The first item takes 6 + 30 = 36 and the second adds 30. Asking for 10 items stops at the two
  // that exist, which gives 66.
  EXPECT_EQ(List->CalcHeight(1), 36);
  EXPECT_EQ(List->CalcHeight(10), 66);
}

TEST_F(KvScrollBox, ScrollListIndexAndCacheFollowTheItems) {
  auto* List = new TItemList(nullptr, 5);
  List->SetBounds(0, 0, 200, 100);
  List->SetParent(&Scene);
  ASSERT_EQ(List->Count(), 5);
  EXPECT_EQ(List->ItemIndex(), -1);
  // Set directly on the item, without the list knowing. SetItemIndex(2) must therefore clear every
  // other item and not just the one it last selected.
  List->Items(0)->Selected = true;
  List->SetItemIndex(2);
  EXPECT_EQ(List->ItemIndex(), 2);
  for (int32_t I = 0; I < 5; ++I) EXPECT_EQ(List->Items(I)->Selected, I == 2) << I;
  List->SetSelectedItem(List->Items(4));
  EXPECT_EQ(List->ItemIndex(), 4);

  // Only items of exactly the list's class count; any change of the content drops the cache.
  TControl* Other = AddControl(List->ScrollBox(), TRectF(0, 0, 10, 10));
  EXPECT_EQ(List->Count(), 5);
  TItemFrame* Third = List->Items(2);
  List->RemoveItem(1);
  EXPECT_EQ(List->Count(), 4);
  // Removing index 1 moves the third item from index 2 to 1; a stale cache would still return the
  // removed item's neighbours at their old places.
  EXPECT_EQ(List->Items(1), Third);
  delete Other;
  EXPECT_EQ(List->Count(), 4);

  // Scrolling an item to the top, and the share scrolled.
  List->ScrollIntoView(3);
  // Four items of 30 plus a margin of 4 are 136 high in a list of 100, so the last one cannot
  // reach the very top.
  EXPECT_GT(List->ScrollBox()->ViewportPosition().Y, 0);
  EXPECT_GT(List->ScrollPos(), 0);
  EXPECT_LE(List->ScrollPos(), 1);
  // AddItems starts again.
  List->AddItems();
  // Refilling replaces the four items left, giving 5 and not 9, and the selection is lost with
  // them.
  EXPECT_EQ(List->Count(), 5);
  EXPECT_EQ(List->ItemIndex(), -1);
}

}  // namespace
