/*
 * Checks the form and layout helpers against small hand-built scenes whose expected rectangles can
 * be worked out on paper. Most cases hang plain layouts under a scene root, call one helper and
 * compare bounds, while those that need a real form or display install a fake platform first.
 * Deferred work, such as a focus request, takes effect only when the test itself calls
 * CheckSynchronize. The class registrations run once for the whole suite, before its first test.
 */
#include "KV.Forms.FMX.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "FMX.Layouts.h"
#include "FMX.Objects.h"
#include "FMX.Platform.Fakes.h"
#include "System.Thread.h"
#include "TestPixels.h"
#include "TestSceneRoot.h"

#include <gtest/gtest.h>

namespace {

using lmrtest::TTestScene;

// The layout gets no owner and hangs on Parent alone. Alignment is set last, so the given bounds
// are in place before an alignment can change them.
TLayout* AddLayout(TFmxObject* Parent, float X, float Y, float W, float H, TAlignLayout Align = TAlignLayout::None) {
  auto* L = new TLayout(nullptr);
  L->SetParent(Parent);
  L->SetBounds(X, Y, W, H);
  L->SetAlign(Align);
  return L;
}

class KvForms : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterFmxFormsClasses();
    RegisterFmxLayoutsClasses();
  }
};

TEST_F(KvForms, AControlOutsideAFormHasNoFormAndScaleOne) {
  TTestScene Scene;
  auto* Frame = new TFrame(nullptr);
  Frame->SetParent(&Scene);
  TLayout* Inside = AddLayout(Frame, 0, 0, 10, 10);
  EXPECT_EQ(GetParentForm(Inside), nullptr);
  EXPECT_EQ(GetControlScale(Inside), 1.0f);
  EXPECT_EQ(GetControlWindowHandle(Inside), 0u);
  EXPECT_FALSE(IsControlShowing(Inside));

  // Declared before Form, so the form is destroyed while the fake platform still exists.
  TFakePlatform Platform;
  std::unique_ptr<TForm> Form(TCommonCustomForm::CreateNew<TForm>(nullptr));
  TLayout* OnForm = AddLayout(Form.get(), 0, 0, 10, 10);
  EXPECT_EQ(GetParentForm(OnForm), Form.get());
  // Being on a form is not enough: the control counts as showing only once the form is shown, and
  // no longer when it is hidden itself.
  EXPECT_FALSE(IsControlShowing(OnForm));
  Form->Show();
  EXPECT_TRUE(IsControlShowing(OnForm));
  OnForm->SetVisible(false);
  EXPECT_FALSE(IsControlShowing(OnForm));
}

TEST_F(KvForms, UniqueComponentNameSkipsTakenNumbers) {
  TComponent Owner(nullptr);
  (new TComponent(&Owner))->SetName(u"Button1");
  (new TComponent(&Owner))->SetName(u"Button2");
  // Counting starts at 1 for each base name and takes the first free number: Button1 and Button2
  // are taken, so 3, while no Label exists yet.
  EXPECT_EQ(UniqueComponentName(&Owner, u"Button"), u"Button3");
  EXPECT_EQ(UniqueComponentName(&Owner, u"Label"), u"Label1");
}

TEST_F(KvForms, OuterInnerAndPlacing) {
  TTestScene Scene;
  TLayout* Parent = AddLayout(&Scene, 0, 0, 200, 100);
  Parent->Padding()->SetRect(TRectF(4, 5, 6, 7));
  TLayout* A = AddLayout(Parent, 10, 10, 50, 20);
  A->Margins()->SetRect(TRectF(1, 2, 3, 4));
  TLayout* B = AddLayout(Parent, 0, 0, 30, 20);
  B->Margins()->SetRect(TRectF(5, 6, 7, 8));
  // The outer size adds the control's own margins: 50 + 1 + 3 = 54 and 20 + 2 + 4 = 26.
  EXPECT_EQ(GetOuterSize(A), TSizeF(54, 26));
  // The inner size takes the padding off: 200 - 4 - 6 = 190 and 100 - 5 - 7 = 88.
  EXPECT_EQ(GetInnerWidth(Parent), 190);
  EXPECT_EQ(GetInnerHeight(Parent), 88);
  PlaceRightOf(A, B);
  // The gap is the sum of the two margins that face each other, A's right 3 and B's left 5, so B
  // starts at 68.
  EXPECT_EQ(B->Position()->X(), 10 + 50 + 3 + 5);
  PlaceBelow(A, B);
  EXPECT_EQ(B->Position()->Y(), 10 + 20 + 4 + 6);
  PlaceLeftOf(A, B);
  EXPECT_EQ(B->Position()->X(), 10 - 1 - 30 - 7);
  // B now starts at -28, left of its parent, and this does not count as overflowing.
  EXPECT_FALSE(AnyChildOverflows(Parent));
  B->Position()->SetX(160);  // 160 + 30 + 7 > 200 - 6
  EXPECT_TRUE(ChildOverflowsRight(B));
  EXPECT_TRUE(AnyChildOverflows(Parent));
  // A hidden child is left out, even though its bounds still reach past the inner edge.
  B->SetVisible(false);
  EXPECT_FALSE(AnyChildOverflows(Parent));
}

TEST_F(KvForms, CalcContentSizeMeasuresByAlignment) {
  TTestScene Scene;
  TLayout* Box = AddLayout(&Scene, 0, 0, 10, 10, TAlignLayout::Left);
  Box->Padding()->SetRect(TRectF(3, 1, 4, 2));
  Box->BeginUpdate();  // the children keep their own widths (no realign yet)
  AddLayout(Box, 0, 0, 50, 20, TAlignLayout::Top);
  AddLayout(Box, 0, 0, 80, 30, TAlignLayout::Top);
  AddLayout(Box, 0, 0, 500, 500, TAlignLayout::Client);  // takes what is left: not measured
  // W and H go in as the current size and come out as the wanted one; the result tells whether
  // either of them changed.
  float W = 10, H = 10;
  EXPECT_TRUE(CalcContentSize(Box, W, H));
  // Top-aligned children lie below one another, so the widest one decides: 80 plus the padding 3 +
  // 4 gives 87.
  EXPECT_EQ(W, 80 + 3 + 4);
  EXPECT_EQ(H, 10);  // a Left-aligned container decides its width only
  // W is already 87 from the call before, so there is nothing left to change.
  EXPECT_FALSE(CalcContentSize(Box, W, H));
  Box->EndUpdate();

  // Aligned None, both dimensions follow; positions count.
  TLayout* Free = AddLayout(&Scene, 0, 0, 10, 10);
  AddLayout(Free, 5, 6, 20, 10);
  W = H = 0;
  EXPECT_TRUE(CalcContentSize(Free, W, H));
  // The far edge of the child counts, not just its size: 5 + 20 = 25 and 6 + 10 = 16.
  EXPECT_EQ(W, 25);
  EXPECT_EQ(H, 16);

  // Client-aligned: nothing happens.
  TLayout* Client = AddLayout(&Scene, 0, 0, 10, 10, TAlignLayout::Client);
  AddLayout(Client, 0, 0, 50, 20, TAlignLayout::Top);
  // Fractions are used so that a rounding of the untouched values would show up as well.
  W = 1.4f, H = 2.6f;
  EXPECT_FALSE(CalcContentSize(Client, W, H));
  EXPECT_EQ(W, 1.4f);
  EXPECT_EQ(H, 2.6f);
}

TEST_F(KvForms, DistributeChildWidthsSharesTheInnerWidth) {
  TTestScene Scene;
  TLayout* Row = AddLayout(&Scene, 0, 0, 310, 30);
  Row->Padding()->SetRect(TRectF(4, 0, 6, 0));
  std::vector<TLayout*> Kids;
  for (int I = 0; I < 3; ++I) {
    Kids.push_back(AddLayout(Row, 0, 0, 10, 30));
    Kids.back()->Margins()->SetRect(TRectF(2, 0, 2, 0));
  }
  TLayout* Styled = AddLayout(Row, 0, 0, 10, 30);  // a style part does not take part
  Styled->SetStyleName(u"part");
  TLayout* Hidden = AddLayout(Row, 0, 0, 10, 30);
  Hidden->SetVisible(false);
  // The inner width is 310 - 4 - 6 = 300, a share of 100 for each of the three children. Taking
  // off the margins 2 + 2 leaves a width of 96, and the left edges land at 6, 106 and 206.
  // Counting the styled or the hidden child would make the shares smaller.
  DistributeChildWidths(Row);
  for (int I = 0; I < 3; ++I) {
    EXPECT_EQ(Kids[size_t(I)]->Width(), 96);
    EXPECT_EQ(Kids[size_t(I)]->Position()->X(), 4 + 2 + 100 * I);
    EXPECT_EQ(Kids[size_t(I)]->Align(), TAlignLayout::Left);
  }
  EXPECT_EQ(Styled->Width(), 10);
  EXPECT_EQ(Hidden->Width(), 10);
}

// The flags say for each control whether it is stretched to the common edge or moved there with
// its size kept. In these calls a third argument of 2 works on left edges and 3 on right edges; a
// fourth of 2 takes the greatest edge and 3 the smallest. Every call starts from the bounds the
// previous one left, so their order matters.
TEST_F(KvForms, AlignControlEdges) {
  TTestScene Scene;
  TLayout* A = AddLayout(&Scene, 10, 0, 40, 10);
  TLayout* B = AddLayout(&Scene, 30, 20, 40, 10);
  TLayout* C = AddLayout(&Scene, 60, 40, 5, 10);
  // Left edges to the greatest left edge (C's, 60): A stretched would be 0 wide at
  // 60..50: left unchanged; B moved.
  AlignControlEdges({A, B, C}, {true, false, false}, 2, 2);
  EXPECT_EQ(A->BoundsRect(), TRectF(10, 0, 50, 10));
  // Moved, not stretched: the width of 40 is kept, so the right edge goes from 70 to 100.
  EXPECT_EQ(B->BoundsRect(), TRectF(60, 20, 100, 30));
  // Right edges to the smallest right edge (A's, 50): B stretched would end before it
  // starts, C moves.
  AlignControlEdges({A, B, C}, {false, true, false}, 3, 3);
  EXPECT_EQ(B->BoundsRect(), TRectF(60, 20, 100, 30));
  // C keeps its width of 5 and ends at 50, so it starts at 45.
  EXPECT_EQ(C->BoundsRect(), TRectF(45, 40, 50, 50));
  // Right edges to the greatest (B's, 100), stretching A and C.
  AlignControlEdges({A, B, C}, {true, false, true}, 3, 2);
  EXPECT_EQ(A->BoundsRect(), TRectF(10, 0, 100, 10));
  EXPECT_EQ(C->BoundsRect(), TRectF(45, 40, 100, 50));
  // Bad arguments: nothing.
  AlignControlEdges({A, B}, {true}, 2, 2);
  // Here the flag list is as long as the control list, so it is the 1 alone that makes the call do
  // nothing.
  AlignControlEdges({A, B}, {true, true}, 1, 2);
  EXPECT_EQ(A->BoundsRect(), TRectF(10, 0, 100, 10));
}

// The result is in the target's own coordinates, so a host position has the target's offset of 10
// taken off.
TEST_F(KvForms, VisibleRectTrimsByWhatLiesAbove) {
  TTestScene Scene;
  TLayout* Host = AddLayout(&Scene, 0, 0, 200, 200);
  TLayout* Target = AddLayout(Host, 10, 10, 100, 100);
  EXPECT_EQ(GetVisibleRect(Target), TRectF(0, 0, 100, 100));
  // A later sibling across the whole width over the lower part moves the bottom up.
  TLayout* Bottom = AddLayout(Host, 0, 80, 200, 50);
  // The sibling starts at 80 in the host, which is 70 below the target's top.
  EXPECT_EQ(GetVisibleRect(Target), TRectF(0, 0, 100, 70));
  // One that spans neither way changes nothing.
  AddLayout(Host, 20, 20, 10, 10);
  EXPECT_EQ(GetVisibleRect(Target), TRectF(0, 0, 100, 70));
  // A clipping parent cuts, an earlier sibling does not cover.
  Host->SetClipChildren(true);
  Host->SetSize(200, 50);
  // The host now ends at 50, so 50 - 10 = 40 of the target remains.
  EXPECT_EQ(GetVisibleRect(Target), TRectF(0, 0, 100, 40));
  Host->SetSize(200, 200);
  // The children of an unclipped sibling cover too.
  Bottom->SetBounds(0, 300, 10, 10);
  // The sibling itself is only 1 by 1 and does not touch the target; its child of 200 by 200 does
  // the covering.
  TLayout* Cover = AddLayout(Host, 0, 0, 1, 1);
  AddLayout(Cover, 0, 0, 200, 200);
  EXPECT_TRUE(GetVisibleRect(Target).IsEmpty());
  // Clipping confines the child to that 1 by 1 area, so the target is free again.
  Cover->SetClipChildren(true);
  EXPECT_EQ(GetVisibleRect(Target), TRectF(0, 0, 100, 100));
  // A hidden parent leaves nothing visible, and a null control gives an empty rectangle too.
  Host->SetVisible(false);
  EXPECT_TRUE(GetVisibleRect(Target).IsEmpty());
  EXPECT_TRUE(GetVisibleRect(nullptr).IsEmpty());
}

TEST_F(KvForms, SizeFormInWorkAreaKeepsAMinimumAndTheWorkArea) {
  TFakePlatform Platform;
  Platform.Displays->AddDisplay(TRectF(0, 0, 1000, 800), 1, 40);
  std::unique_ptr<TForm> Form(TCommonCustomForm::CreateNew<TForm>(nullptr));
  Form->SetBounds(100, 100, 400, 400);
  Form->Show();
  SizeFormInWorkArea(Form.get(), TSizeF(200, 250));
  // The requested 200 by 250 is raised to 300 by 300, and the form grows or shrinks around its old
  // centre, 100 + 400 / 2 = 300.
  EXPECT_EQ(Form->ClientSize(), TSizeF(300, 300));
  EXPECT_EQ(Form->BoundsF().CenterPoint(), TPointF(300, 300));
  // Too large and off the edge: shrunk to the work area (760 high) and moved into it.
  Form->SetBounds(900, 700, 400, 400);
  SizeFormInWorkArea(Form.get(), TSizeF(1200, 1200));
  EXPECT_EQ(Form->BoundsF(), TRectF(0, 0, 1000, 760));
  CenterOnScreen(Form.get());
  Form->SetBounds(0, 0, 500, 300);
  CenterInDisplay(Form.get(), TRectF());
  // With an empty rectangle the form is centred in the work area: (1000 - 500) / 2 = 250 and (760
  // - 300) / 2 = 230.
  EXPECT_EQ(Form->BoundsF(), TRectF(250, 230, 750, 530));
  EXPECT_EQ(Form->Position(), TFormPosition::Designed);
}

TEST_F(KvForms, SafeSetFocusControlFocusesLaterAndNotAFreedControl) {
  TTestScene Scene;
  TLayout* A = AddLayout(&Scene, 0, 0, 10, 10);
  A->SetCanFocus(true);
  TLayout* B = AddLayout(&Scene, 20, 0, 10, 10);
  B->SetCanFocus(true);
  SafeSetFocusControl(A);
  // The request is only queued; the focus moves when CheckSynchronize runs it.
  EXPECT_FALSE(A->IsFocused());
  CheckSynchronize();
  EXPECT_TRUE(A->IsFocused());
  EXPECT_TRUE(IsFocusedControl(A));
  EXPECT_TRUE(ContainsFocus(A));
  EXPECT_FALSE(ContainsFocus(B));
  SafeSetFocusControl(B);
  // B dies between the request and its execution, so the queued call has to notice this and leave
  // the focus with A.
  delete B;
  CheckSynchronize();
  EXPECT_TRUE(A->IsFocused());
}

TEST_F(KvForms, DragHighlightFramePixels) {
  TTestScene Scene;
  TLayout* L = AddLayout(&Scene, 10, 10, 40, 30);
  L->OnPaint = [L](TObject*, TCanvas*, const TRectF&) { DrawDragHighlightFrame(L, L->LocalRect()); };
  TBitmap Target(64, 64);
  TCanvas* C = Target.Canvas();
  ASSERT_NE(C, nullptr);
  Scene.Canvas = C;
  ASSERT_TRUE(C->BeginScene());
  // Cleared to fully transparent, so a pixel of 0 later means that nothing was drawn there.
  C->Clear(0);
  Scene.UpdateRects = {TRectF(0, 0, 64, 64)};
  Scene.PaintUpdateRects();
  C->EndScene();
  // Premultiplied $B2005ACC.
  auto Near = [](uint32_t P, uint32_t Want) {
    // Each byte may differ by 3. The bytes are compared as int because an unsigned difference
    // would wrap below zero.
    for (int S = 0; S < 32; S += 8)
      if (std::abs(int((P >> S) & 0xFF) - int((Want >> S) & 0xFF)) > 3) return false;
    return true;
  };
  // Each colour byte is scaled by the alpha 0xB2 = 178 and rounded: 90 * 178 / 255 gives 63 and
  // 204 * 178 / 255 gives 142.
  const uint32_t Frame = (0xB2u << 24) | (0u << 16) | (((0x5A * 0xB2 + 127) / 255) << 8) | ((0xCC * 0xB2 + 127) / 255);
  // The layout covers 10 to 50 across and 10 to 40 down, so a frame 3 wide fills columns 10 to 12
  // and rows 37 to 39. The pixels checked for 0 lie just inside and just outside it.
  for (int X : {10, 11, 12}) EXPECT_TRUE(Near(lmrtest::PixelAt(Target, X, 25), Frame)) << X;
  for (int Y : {37, 38, 39}) EXPECT_TRUE(Near(lmrtest::PixelAt(Target, 30, Y), Frame)) << Y;
  EXPECT_EQ(lmrtest::PixelAt(Target, 14, 25), 0u);
  EXPECT_EQ(lmrtest::PixelAt(Target, 9, 25), 0u);
  EXPECT_EQ(lmrtest::PixelAt(Target, 30, 40), 0u);
}

}  // namespace
