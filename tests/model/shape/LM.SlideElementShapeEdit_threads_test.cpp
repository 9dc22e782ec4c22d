// Editing a shape in place while the controller's prepare thread prepares the element and its
// render thread reads the outline, mask and handles: the user-interface thread drags handles,
// adds and deletes points, draws with the pen and undoes, on the real undo stack.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "KV.UndoStack.h"
#include "ShapeElementSupport.h"

TEST(ShapeEditThreads, DraggingHandlesAndPenClicksWhileTheElementIsPreparedAndPainted) {
  shapetest::TShapeStage Stage(dmEdit);
  const Ref<IkvUndoStack> Stack = CreateUndoStack(Stage.P);
  Stage.SC.List()->SetUndoStack(Stack);
  Stage.P->InitUndoStackInfo(Stack);
  Stage.S->InitUndoStackInfo(Stack);
  TkvSlideElement* E = Stage.AddShape(u"star5");
  E->InitUndoStackInfo(Stack);
  E->SetSelected(true);
  TkvShapeResourceData* D = shapetest::TShapeStage::DataOf(E);
  ASSERT_TRUE(Stage.Prepare(E));
  // Only the edits below are undone (not the element's making).
  Stack->Clear();

  std::atomic<int32_t> Prepared{0}, Read{0};
  Stage.SC.OnPrepare = [&] {
    E->PrepareShape(false);
    ++Prepared;
  };
  Stage.SC.OnRender = [&] {
    D->Lock();
    const Ref<IkvTexture> Mask = D->MaskTexture(), Outline = D->Texture(), Handles = D->HandlesTexture();
    const TkvVectorRectF Paint = D->GetPaintRect(E), AtHandles = D->PaintCordsHandles(E);
    D->UnLock();
    if (Outline && Handles && Paint.Width > 0 && AtHandles.Width > 0) ++Read;
  };
  std::atomic<bool> Stop{false};
  std::thread Preparer([&] {
    while (!Stop.load()) EXPECT_TRUE(Stage.SC.PrepareOnce());
  });
  std::thread Renderer([&] {
    while (!Stop.load()) EXPECT_TRUE(Stage.SC.RenderOnce());
  });

  // The point of the first handle the transformer offers now (the prepare thread rebuilds them).
  auto FirstHandle = [&](TPointF& Point) {
    D->Lock();
    auto Inside = Supports<IkvShapeInsideAdjustHandles>(D->ShapeTransformer());
    const Ref<IkvShapeAdjustmentHandles> List = Inside ? Inside->InsideAdjustHandles() : nullptr;
    const bool Found = List && List->GetHandleCount() > 0;
    if (Found) Point = List->GetHandle(0)->GetPoint();
    D->UnLock();
    return Found;
  };
  TCursor Cursor = 0;
  int32_t Drags = 0;
  for (int32_t Round = 0; Round < 12; ++Round) {
    if (Round % 3 == 1) D->BeginEditPoints(false);
    TPointF At;
    if (FirstHandle(At) && D->MouseDown(mbLeft, {}, At, Cursor)) {
      ++Drags;
      for (int32_t Step = 1; Step <= 6; ++Step) D->MouseMove({}, TPointF(At.X + Step, At.Y + 2 * Step), Cursor);
      D->MouseUp(mbLeft, {}, TPointF(At.X + 6, At.Y + 12), Cursor);
    }
    if (Round % 3 == 2) {
      D->SetPenEditMode(true);
      for (const TPointF P : {TPointF(30, 30), TPointF(250, 40), TPointF(240, 150), TPointF(32, 33)}) {
        D->MouseMove({}, P, Cursor);
        D->MouseDown(mbLeft, {}, P, Cursor);
        D->MouseUp(mbLeft, {}, P, Cursor);
      }
      D->FinishPenEdit(false);
    }
    if (Round % 4 == 3) {
      while (Stack->CanUndo()) Stack->Undo();
    }
    (void)D->MouseOver(TPointF(160, 90));
    (void)E->ScreenOuterDims();
  }
  D->EndEditPoints();
  // Left alone, the shape is prepared and the render thread reads its textures.
  const int32_t ReadBefore = Read.load();
  EXPECT_TRUE(lmrtest::WaitUntil([&] { return Read.load() > ReadBefore; }));
  Stop.store(true);
  Preparer.join();
  Renderer.join();
  Stage.SC.OnPrepare = nullptr;
  Stage.SC.OnRender = nullptr;
  Stack->SetOwner(nullptr);
  Stage.SC.List()->SetUndoStack(nullptr);
  EXPECT_GT(Drags, 0);
  EXPECT_GT(Prepared.load(), 0);
}
