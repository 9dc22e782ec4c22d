// The editor's input for a shape in point editing, on a real output renderer (GL on llvmpipe,
// surfaceless EGL) with a real prepare thread and a real undo stack: a press on the selected
// shape goes to the shape (its pen draws), and Escape goes to the shape while its pen path is
// unfinished. Points are output pixels of a 640 × 480 output.
#include <gtest/gtest.h>

#include <memory>

#include "../model/ModelTestSupport.h"
#include "InputTestSupport.h"
#include "KV.Shape.Container.h"
#include "KV.Shape.DrawingML.UserEdit.h"
#include "KV.UndoStack.h"
#include "LM.Presentations.h"
#include "LM.ShowController.h"
#include "LM.SlideElementShape.h"
#include "RendererTestSupport.h"
#include "TestWait.h"

namespace {

using lmrtest::WaitUntil;

using inputtest::OutH;
using inputtest::OutW;

class ShowControllerShapeInput : public inputtest::TInputTest {
 protected:
  // A shape element at a rectangle of output pixels with an empty shape to draw with the pen,
  // shown, prepared and selected.
  void AddPenShape(float L, float T, float W, float H) { AddShape(L, T, W, H, String()); }
  // As AddPenShape, with a shape of Text (a preset's name) instead of the empty one.
  void AddShape(float L, float T, float W, float H, const String& Text) {
    {
      TkvShowControllerLock G(SC.get());
      E = S->CreateElement(etShape, -1);
      E->SetPositionLow(L / OutW, T / OutH, W / OutW, H / OutH);
      auto* R = new TkvShapeResource();
      E->ShapePainter()->SetResource(R);
      if (Text.empty())
        R->SetEmptyShape(true);
      else
        R->SetShapeData(Text);
    }
    SC->SetCurrentSlide(S);
    ASSERT_TRUE(WaitUntil([&] {
      TkvShowControllerLock G(SC.get());
      return SC->CurrentSlide() == S && S->Prepared() && Data() != nullptr && Data()->Prepared();
    }));
    TkvShowControllerLock G(SC.get());
    E->SetSelected(true);
    Stack->Clear();
  }
  TkvShapeResourceData* Data() { return dynamic_cast<TkvShapeResourceData*>(E->ShapePainter()->ResourceData()); }
  void Click(TPointF Pt) {
    TCursor C = crDefault;
    SC->MouseMove({}, Pt, C);
    SC->MouseDown(mbLeft, {}, Pt, C, false);
    SC->MouseUp(mbLeft, {}, Pt, C);
  }
  // A pen click after the first: the pointer moves there until the pen follows it (the pen's
  // handle comes with the prepare of the path the last click changed, as the pointer keeps
  // moving when a user draws), then presses.
  void PenClick(TPointF Pt) {
    TCursor C = crDefault;
    EXPECT_TRUE(WaitUntil([&] {
      SC->MouseMove({}, Pt, C);
      TkvShowControllerLock G(SC.get());
      return E->ShapeHandleAtPoint(Pt);
    })) << "the pen does not follow the pointer to "
        << Pt.X << ", " << Pt.Y;
    SC->MouseDown(mbLeft, {}, Pt, C, false);
    SC->MouseUp(mbLeft, {}, Pt, C);
  }
  uint16_t Key(uint16_t K) {
    SC->KeyDown(K, {});
    return K;
  }
  int32_t Segments() {
    TkvShowControllerLock G(SC.get());
    return TkvShapeDMLUserEdit::PenEditPathSegmentCount(Data()->Shape());
  }

  TkvSlideElement* E = nullptr;
};

}  // namespace

// Presses on a shape drawing with the pen go to the shape: the first starts the path, the next
// fix points; the element is not moved and stays selected.
TEST_F(ShowControllerShapeInput, PressesOnAShapeInPointEditingDrawWithItsPen) {
  AddPenShape(100, 100, 400, 300);
  ASSERT_TRUE(E->ShapeEditPointsMode());
  ASSERT_TRUE(E->ShapePenEditModeEmpty());
  const TkvVectorRectF Before = E->ScreenDims();
  Click(TPointF(150, 150));
  EXPECT_EQ(Data()->PenAction(), TkvShapeResourceData::paExtendPath);
  EXPECT_EQ(Segments(), 0);
  PenClick(TPointF(400, 160));
  EXPECT_EQ(Segments(), 1);
  EXPECT_FALSE(E->ShapePenEditModeEmpty());
  PenClick(TPointF(380, 350));
  EXPECT_EQ(Segments(), 2);
  EXPECT_TRUE(E->Selected());
  const TkvVectorRectF After = E->ScreenDims();
  EXPECT_EQ(After.Left, Before.Left);
  EXPECT_EQ(After.Top, Before.Top);
  // Each press is an undo step of its own (inside the press's selection change).
  ASSERT_TRUE(Stack->Undo());
  EXPECT_EQ(Segments(), 1);
  EXPECT_EQ(Data()->PenAction(), TkvShapeResourceData::paExtendPath);
  ASSERT_TRUE(Stack->Redo());
  EXPECT_EQ(Segments(), 2);
}

// Escape in an unfinished pen path goes to the shape, which finishes the path open and ends
// point editing; the element stays selected. A pen that has drawn nothing leaves Escape to the
// editor, which clears the selection.
TEST_F(ShowControllerShapeInput, EscapeInAnUnfinishedPenPathGoesToTheShape) {
  AddPenShape(100, 100, 400, 300);
  Click(TPointF(150, 150));
  Click(TPointF(400, 160));
  ASSERT_FALSE(E->ShapePenEditModeEmpty());
  EXPECT_EQ(Key(vkEscape), 0) << "taken";
  EXPECT_FALSE(Data()->PenEditMode());
  EXPECT_FALSE(E->ShapeEditPointsMode());
  EXPECT_TRUE(E->Selected());
  EXPECT_EQ(Stack->UndoCaption(), u"Finish Pen Editing");
  EXPECT_EQ(Key(vkEscape), 0);
  EXPECT_FALSE(E->Selected()) << "a second Escape clears the selection";

  // A new pen that has drawn nothing.
  {
    TkvShowControllerLock G(SC.get());
    E->SetSelected(true);
    Data()->SetPenEditMode(true);
  }
  ASSERT_TRUE(E->ShapePenEditModeEmpty());
  EXPECT_EQ(Key(vkEscape), 0);
  EXPECT_FALSE(E->Selected());
}

// In point editing a press on one of the shape's points drags that point: the element is not
// moved as a whole (its outline changes, and the point is found where it was dropped).
TEST_F(ShowControllerShapeInput, APressOnAPointDragsThePointNotTheElement) {
  // These tests load no preset file, so the shape shows the placeholder (a frame and its two
  // diagonals): points all the same.
  AddShape(100, 100, 400, 300, u"star5");
  {
    TkvShowControllerLock G(SC.get());
    Data()->BeginEditPoints(true);
  }
  ASSERT_TRUE(E->ShapeEditPointsMode());
  // The editable copy's points come with its next prepare.
  ASSERT_TRUE(WaitUntil([&] {
    TkvShowControllerLock G(SC.get());
    auto Inside = Supports<IkvShapeInsideAdjustHandles>(Data()->ShapeTransformer());
    return Inside && Inside->InsideAdjustHandles() && Inside->InsideAdjustHandles()->GetHandleCount() > 0;
  }));
  // The top left point, a pixel below the element's corner.
  const TPointF Corner(100, 101);
  ASSERT_TRUE(E->ShapeHandleAtPoint(Corner));
  const TkvVectorRectF Before = E->ScreenDims();
  const String ShapeBefore = ShapeToXMLText(Data()->Shape());
  TCursor C = crDefault;
  const TPointF To(Corner.X + 30, Corner.Y + 40);
  SC->MouseMove({}, Corner, C);
  SC->MouseDown(mbLeft, {}, Corner, C, false);
  SC->MouseMove({ssLeft}, TPointF(Corner.X + 10, Corner.Y + 15), C);
  SC->MouseMove({ssLeft}, To, C);
  SC->MouseUp(mbLeft, {}, To, C);
  const TkvVectorRectF After = E->ScreenDims();
  EXPECT_NE(ShapeToXMLText(Data()->Shape()), ShapeBefore) << "the point moved";
  EXPECT_FALSE(After.Left == Before.Left + 30 && After.Top == Before.Top + 40 && After.Width == Before.Width &&
               After.Height == Before.Height)
      << "the whole element was dragged";
  EXPECT_TRUE(E->ShapeEditPointsMode());
  EXPECT_TRUE(E->Selected());
  EXPECT_EQ(Stack->UndoCaption(), u"Adjust Shape");
  EXPECT_TRUE(WaitUntil([&] {
    TkvShowControllerLock G(SC.get());
    return E->ShapeHandleAtPoint(To);
  })) << "the point is where it was dropped";
}
