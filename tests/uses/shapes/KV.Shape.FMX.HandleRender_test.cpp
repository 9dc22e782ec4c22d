/*
 * Builds transformers over a preset rectangle, runs the border and handle painters on transparent
 * bitmaps, and checks three results: the pixels, the extent rectangle handed in by reference, and
 * the text of any exception. Painters run between BeginScene and EndScene, with pixels read back
 * once the scene has ended. A measure-only run should grow the extent as painting does while
 * leaving the bitmap untouched. A forwarding wrapper stands in for a transformer that lacks handle
 * lists, so that the refusal paths can be reached.
 */
#include "KV.Shape.FMX.HandleRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "KV.Bitmap.Agg.FMX.h"
#include "KV.Shape.Color.h"
#include "KV.Shape.DrawingML.PresetGeom.h"
#include "KV.Shape.HandleVisibleProps.h"
#include "KV.Shape.Transformer.h"
#include "ShapeTestSupport.h"
#include "System.SysUtils.h"
#include "TestPixels.h"

namespace {

using lmrtest::PixelAt;

// The top byte of a 32-bit pixel is its opacity, so 0xFF808080 gives 255 and an untouched pixel
// gives 0.
uint32_t Alpha(uint32_t P) { return P >> 24; }

// A file beside the test program, in the build folder.
String BuildFolderFile(const char* Name) {
  // The link /proc/self/exe exists on Linux and names the running program, so the result does not
  // depend on the working directory. This overload of read_symlink throws if the link cannot be
  // read.
  return UTF8ToUTF16((std::filesystem::read_symlink("/proc/self/exe").parent_path() / Name).string());
}

// A transparent AGG bitmap, the kind safe bitmaps are.
std::unique_ptr<TkvBitmapAgg> NewBitmap(int32_t W, int32_t H) {
  // Clearing to 0 gives the tests their baseline: a pixel that is not 0 afterwards was put there
  // by the painter under test.
  auto B = std::make_unique<TkvBitmapAgg>(W, H);
  B->Canvas()->BeginScene();
  B->Canvas()->Clear(0);
  B->Canvas()->EndScene();
  return B;
}

// Compares the whole pixel value, not just its opacity, and stops at the first one that differs
// from 0.
bool AllClear(TBitmap& B) {
  for (int32_t Y = 0; Y < B.Height(); ++Y)
    for (int32_t X = 0; X < B.Width(); ++X)
      if (PixelAt(B, X, Y) != 0) return false;
  return true;
}

// Makes a rectangle of W by H with its top left at Origin and a zoom of 1. Rotation is in radians;
// a caller with 20 degrees passes 20 * pi / 180. The presets are loaded first because the shape is
// created from one by name, and the handle properties and rotation are in place before InitShape
// takes the shape.
Ref<IkvShapeTransformer> TransformerOn(float W, float H, TPointF Origin, float Rotation) {
  shapetest::LoadPresets();
  Ref<IkvShape> S = CreatePresetShape(u"rect", false);
  S->SetSize(TSizeF(W, H));
  auto T = CreateShapeTransformer(nullptr, nullptr, false, nullptr);
  T->SetHandleVisibleProperties(NewAdjustmentHandleVisibleProperties());
  T->SetRotation(Rotation);
  T->InitShape(S, Origin, 1);
  return T;
}

// A transformer and nothing else: the real transformer's behaviour, without the outside
// and inside handle lists that it also offers.
class TBareTransformer : public TInterfacedObject, public IkvShapeTransformer {
 public:
  // Every method forwards to FInner, so geometry and settings match the real transformer. The
  // class derives from IkvShapeTransformer alone, so a query for the outside or inside handle
  // interface finds nothing even though the wrapped object offers both.
  explicit TBareTransformer(Ref<IkvShapeTransformer> Inner) : FInner(std::move(Inner)) {}
  void TransformPointToDevice(float& X, float& Y) override { FInner->TransformPointToDevice(X, Y); }
  void TransformPointToDevice(TPointF& Point) override { FInner->TransformPointToDevice(Point); }
  void TransformPointToShape(float& X, float& Y) override { FInner->TransformPointToShape(X, Y); }
  void TransformPointToShape(TPointF& Point) override { FInner->TransformPointToShape(Point); }
  void TransformDistanceToDevice(float& X, float& Y) override { FInner->TransformDistanceToDevice(X, Y); }
  void TransformDistanceToShape(float& X, float& Y) override { FInner->TransformDistanceToShape(X, Y); }
  void TransformSizeToDevice(float& X, float& Y) override { FInner->TransformSizeToDevice(X, Y); }
  void TransformSizeToShape(float& X, float& Y) override { FInner->TransformSizeToShape(X, Y); }
  void TransformPointToShapeUser(float& X, float& Y) override { FInner->TransformPointToShapeUser(X, Y); }
  TPointF Transform_GetOrigin() override { return FInner->Transform_GetOrigin(); }
  Ref<IkvShapeAdjustmentHandleVisibleProperties> GetHandleVisibleProperties() override {
    return FInner->GetHandleVisibleProperties();
  }
  void SetHandleVisibleProperties(const Ref<IkvShapeAdjustmentHandleVisibleProperties>& Value) override {
    FInner->SetHandleVisibleProperties(Value);
  }
  void InitShape(const Ref<IkvShape>& Shape, const TPointF& Origin, float Zoom) override {
    FInner->InitShape(Shape, Origin, Zoom);
  }
  void InitShapeUserMatrix(const Ref<IkvShape>& Shape, const TMatrix& ToUserMatrix) override {
    FInner->InitShapeUserMatrix(Shape, ToUserMatrix);
  }
  float GetRotation() override { return FInner->GetRotation(); }
  void SetRotation(float Value) override { FInner->SetRotation(Value); }
  void SetRotationNoUpdate(float Value) override { FInner->SetRotationNoUpdate(Value); }
  float GetCenterX() override { return FInner->GetCenterX(); }
  float GetCenterY() override { return FInner->GetCenterY(); }
  TPointF GetLiveAdjustmentTranslate() override { return FInner->GetLiveAdjustmentTranslate(); }
  TPointF GetOrigin() override { return FInner->GetOrigin(); }
  bool GetOriginSet() override { return FInner->GetOriginSet(); }
  float GetZoom() override { return FInner->GetZoom(); }
  TSizeF GetLastSize() override { return FInner->GetLastSize(); }
  void ResetCenter() override { FInner->ResetCenter(); }
  bool GetResetCenterOnNewSize() override { return FInner->GetResetCenterOnNewSize(); }
  void SetResetCenterOnNewSize(bool Value) override { FInner->SetResetCenterOnNewSize(Value); }
  bool GetIsFlipped() override { return FInner->GetIsFlipped(); }
  void SetIsFlipped(bool Value) override { FInner->SetIsFlipped(Value); }
  Ref<IkvShapeAdjustmentHandle> GetSelectedHandle() override { return FInner->GetSelectedHandle(); }
  void SetSelectedHandle(const Ref<IkvShapeAdjustmentHandle>& Value) override { FInner->SetSelectedHandle(Value); }
  Ref<IkvShapeAdjustmentHandle> GetPenEditAdjustHandle(bool Select) override {
    return FInner->GetPenEditAdjustHandle(Select);
  }
  TkvShapeTransformerUpdate GetOnShapeUpdate() override { return FInner->GetOnShapeUpdate(); }
  void SetOnShapeUpdate(const TkvShapeTransformerUpdate& Value) override { FInner->SetOnShapeUpdate(Value); }
  TkvShapeTransformerMove GetOnShapeMove() override { return FInner->GetOnShapeMove(); }
  void SetOnShapeMove(const TkvShapeTransformerMove& Value) override { FInner->SetOnShapeMove(Value); }
  TkvShapeTransformerHandles GetSupportHandles() override { return FInner->GetSupportHandles(); }
  void SetSupportHandles(TkvShapeTransformerHandles Value) override { FInner->SetSupportHandles(Value); }
  void AdjustDeviceWidth(float Width, bool Origin) override { FInner->AdjustDeviceWidth(Width, Origin); }
  void AdjustDeviceHeight(float Height, bool Origin) override { FInner->AdjustDeviceHeight(Height, Origin); }
  void AdjustDeviceOrigin(float X, float Y) override { FInner->AdjustDeviceOrigin(X, Y); }
  void GetProperties(float& Rotation, float& Zoom, float& Width, float& Height) override {
    FInner->GetProperties(Rotation, Zoom, Width, Height);
  }
  void GetDeviceCenter(float& X, float& Y) override { FInner->GetDeviceCenter(X, Y); }
  void GetDeviceCorners(TPointF& TopLeft, TPointF& TopRight, TPointF& BottomLeft, TPointF& BottomRight) override {
    FInner->GetDeviceCorners(TopLeft, TopRight, BottomLeft, BottomRight);
  }
  void GetShapeCorners(TPointF& TopLeft, TPointF& TopRight, TPointF& BottomLeft, TPointF& BottomRight) override {
    FInner->GetShapeCorners(TopLeft, TopRight, BottomLeft, BottomRight);
  }
  void MoveHandleX(const Ref<IkvShapeAdjustmentHandle>& Handle, float aValue) override {
    FInner->MoveHandleX(Handle, aValue);
  }
  void MoveHandleY(const Ref<IkvShapeAdjustmentHandle>& Handle, float aValue) override {
    FInner->MoveHandleY(Handle, aValue);
  }
  void MoveHandleXY(const Ref<IkvShapeAdjustmentHandle>& Handle, float aX, float aY) override {
    FInner->MoveHandleXY(Handle, aX, aY);
  }
  void FinishMovement(bool AllowShapeCustom, bool ForceNewOrigin) override {
    FInner->FinishMovement(AllowShapeCustom, ForceNewOrigin);
  }
  Ref<IkvShapeAdjustmentHandle> GetHandleAtXY(float X, float Y) override { return FInner->GetHandleAtXY(X, Y); }
  bool IsPointInFill(float X, float Y) override { return FInner->IsPointInFill(X, Y); }
  bool IsPointInStroke(float X, float Y, float Extra) override { return FInner->IsPointInStroke(X, Y, Extra); }
  bool RectIntersectsFill(const TRectF& aRect) override { return FInner->RectIntersectsFill(aRect); }
  bool RectIntersectsStroke(const TRectF& aRect, float Extra) override {
    return FInner->RectIntersectsStroke(aRect, Extra);
  }

 private:
  // Holds a counted reference, which keeps the wrapped transformer alive when the caller passes in
  // a temporary.
  Ref<IkvShapeTransformer> FInner;
};

// Runs both painters in one scene and hands them the same Extent, so the result spans border and
// handles together. The scene is opened for measuring too, which keeps the two modes alike apart
// from the flag.
void PaintAll(TCanvas& C, const Ref<IkvShapeTransformer>& T, bool MeasureOnly, TRectF& Extent) {
  C.BeginScene();
  PaintShapeBorder(C, T, MeasureOnly, Extent);
  PaintShapeHandles(C, T, MeasureOnly, Extent);
  C.EndScene();
}

}  // namespace

// A line of width 1 centred on x = 5 would cover 4.5 to 5.5, half of two columns; moved to 5.5 it
// covers column 5 exactly. A line of width 2 on x = 5 already covers columns 4 and 5. The
// fractional cases show the width being taken as a whole number first: 0.4 counts as 0, 1.4 as 1,
// and 2.5 as 2 rather than 3.
TEST(HandleRender, AlignPathToPixelsMovesOddWholeWidthsOnAnIdentityCanvasOnly) {
  struct Case {
    float Width;
    bool Scaled;
    float ExpectedX;
  } Cases[] = {{1, false, 5.5f},    {2, false, 5},    {3, false, 5.5f}, {0.4f, false, 5},
               {1.4f, false, 5.5f}, {2.5f, false, 5}, {1, true, 5}};
  auto B = NewBitmap(4, 4);
  TCanvas& C = *B->Canvas();
  for (const Case& K : Cases) {
    SCOPED_TRACE(testing::Message() << K.Width << (K.Scaled ? " scaled" : ""));
    // The matrix is set before the call because the alignment depends on the canvas it is given.
    // Setting it for each case also stops one case's scaling from reaching the next.
    C.SetMatrix(K.Scaled ? TMatrix::CreateScaling(2, 2) : TMatrix::Identity());
    TPathData P;
    P.MoveTo(TPointF(5, 5));
    AlignPathToPixels(C, P, K.Width);
    // The point starts at (5, 5) and is expected to move equally on both axes, so one expected
    // value serves X and Y.
    EXPECT_FLOAT_EQ(P.Points(0).Point.X, K.ExpectedX);
    EXPECT_FLOAT_EQ(P.Points(0).Point.Y, K.ExpectedX);
  }
}

TEST(HandleRender, BorderLinesCoverWholePixelsOnAnIdentityCanvas) {
  // A 10 × 10 shape at (5, 5): its left edge runs down x = 5. Columns fully covered and
  // columns left clear, on row 10.
  struct Case {
    // Width is in canvas units, before Scale applies. At scale 2 the edge at x = 5 lands on 10 and
    // a width of 1 becomes 2 pixels, so columns 9 and 10 are covered. The arrays hold two columns,
    // hence the repeated 5 where a single column is covered.
    float Width;
    float Scale;
    int Covered[2];
    int Clear[2];
  } Cases[] = {
      {1, 1, {5, 5}, {4, 6}},
      {2, 1, {4, 5}, {3, 6}},
      {1, 2, {9, 10}, {8, 11}},  // scaled canvas: the line is not shifted
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(testing::Message() << K.Width << " at scale " << K.Scale);
    auto T = TransformerOn(10, 10, TPointF(5, 5), 0);
    // With the border as the sole supported part, no handle can cover the columns that are
    // checked.
    T->SetSupportHandles({stfBorder});
    T->GetHandleVisibleProperties()->SetOuterBoundsLineWidth(K.Width);
    auto B = NewBitmap(40, 40);
    TCanvas& C = *B->Canvas();
    C.BeginScene();
    C.SetMatrix(TMatrix::CreateScaling(K.Scale, K.Scale));
    TRectF Extent;
    PaintShapeBorder(C, T, false, Extent);
    C.EndScene();
    // Picks the row halfway down the left edge, away from the corners: the edge runs from 5 to 15
    // at scale 1, giving row 10, and from 10 to 30 at scale 2, giving row 20.
    const int Row = int(10 * K.Scale);
    // The match is exact, so a column the line covers by half would fail here, and its faint
    // neighbour would fail the clear check below.
    for (int X : K.Covered) EXPECT_EQ(PixelAt(*B, X, Row), 0xFF808080u) << "column " << X;
    for (int X : K.Clear) EXPECT_EQ(PixelAt(*B, X, Row), 0u) << "column " << X;
  }
}

// The extent starts as a rectangle that is not empty, so both a reset and an unwanted growth would
// show.
TEST(HandleRender, AnEmptyHandleSetPaintsNothingAndKeepsTheExtent) {
  auto T = TransformerOn(40, 30, TPointF(20, 30), 0);
  T->SetSupportHandles({});
  auto B = NewBitmap(100, 100);
  TRectF Extent(1, 2, 3, 4);
  PaintAll(*B->Canvas(), T, false, Extent);
  EXPECT_EQ(Extent, TRectF(1, 2, 3, 4));
  EXPECT_TRUE(AllClear(*B));
}

TEST(HandleRender, MeasuringGrowsTheExtentAsPaintingDoes) {
  // Rotated 20°, every handle kind, an inside handle of another transformer included.
  auto T = TransformerOn(60, 40, TPointF(40, 50), 20 * 3.14159265f / 180);
  auto Other = TransformerOn(10, 10, TPointF(60, 60), 0);
  // Adds the other transformer's rotation handle to this one's inside list, so that the inside
  // painter has something to draw. The upright shape at (60, 60) also gives that handle a position
  // unrelated to the rotated shape.
  Supports<IkvShapeInsideAdjustHandles>(T)->InsideAdjustHandles()->AddHandle(
      Supports<IkvShapeOutsideAdjustHandles>(Other)->RotationAdjustHandle());
  auto Measured = NewBitmap(160, 160);
  TRectF MeasureExtent;
  // The measuring run comes first, on its own bitmap, so the blank check cannot be confused by
  // painted pixels.
  PaintAll(*Measured->Canvas(), T, true, MeasureExtent);
  EXPECT_TRUE(AllClear(*Measured));

  auto Painted = NewBitmap(160, 160);
  TRectF PaintExtent;
  PaintAll(*Painted->Canvas(), T, false, PaintExtent);
  // Both extents started from a default rectangle, so this exact comparison covers the growth
  // alone. A painter that computes its bounds differently in the two modes fails here.
  EXPECT_EQ(MeasureExtent, PaintExtent);
  EXPECT_FALSE(PaintExtent.IsEmpty());
  // No pixel painted lies off the extent, which reaches over the rotation handle's circle.
  int Outside = 0, Inked = 0;
  // Treats each pixel as a unit square, so pixel (15, 15) spans 15 to 16. One that is merely cut
  // by the edge of the extent still counts as inside, which allows for extents at fractions of a
  // pixel.
  for (int32_t Y = 0; Y < 160; ++Y)
    for (int32_t X = 0; X < 160; ++X)
      if (Alpha(PixelAt(*Painted, X, Y)) != 0) {
        ++Inked;
        if (!PaintExtent.IntersectsWith(TRectF(float(X), float(Y), float(X + 1), float(Y + 1)))) ++Outside;
      }
  // Keeps the next check from passing on a blank bitmap, where no pixel could lie outside.
  EXPECT_GT(Inked, 0);
  EXPECT_EQ(Outside, 0);
  const TPointF Rotation = Supports<IkvShapeOutsideAdjustHandles>(T)->RotationAdjustHandle()->GetPoint();
  // Y grows downwards, so the extent has to begin at least 8 units above the rotation handle's
  // point.
  EXPECT_LE(PaintExtent.Top, Rotation.Y - 8);
  Painted->SaveToFile(BuildFolderFile("shapes-handles.png"));  // for a person to look at
}

// A colour with opacity 0 should drop its part of the handle without affecting the other part. The
// centre pixel tells whether the fill was painted, and a search for red tells whether the stroke
// was.
TEST(HandleRender, ClearColoursLeaveOutTheirPart) {
  struct Case {
    const char* Name;
    bool FillClear, StrokeClear;
    uint32_t Centre;
    bool AnyRed;
  } Cases[] = {
      {"clear fill: outline only", true, false, 0, true},
      {"clear stroke: fill only", false, true, 0xFF0000FFu, false},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Name);
    auto Props = NewAdjustmentHandleVisibleProperties();
    Props->SetOuterOuterFillColor(K.FillClear ? ShapeColorFromColor(0, 0) : ShapeColorFromColor(0xFF0000, 255));
    Props->SetOuterStrokeColor(K.StrokeClear ? ShapeColorFromColor(0, 0) : ShapeColorFromColor(0x0000FF, 255));
    auto B = NewBitmap(40, 40);
    TCanvas& C = *B->Canvas();
    TRectF Extent;
    C.BeginScene();
    PaintHandle(C, TPointF(20, 20), Props, 0, kHandlePaintSizing, 8, false, Extent);
    C.EndScene();
    EXPECT_EQ(PixelAt(*B, 20, 20), K.Centre);  // ShapeColorFromColor takes BGR: 0xFF0000 is blue
    bool Red = false;
    // Searches the whole bitmap instead of one spot, so the test does not depend on where the
    // outline falls. The blue fill has a red byte of 0 and cannot trip the search; the limit of
    // 0x80 still accepts edge pixels that are partly covered.
    for (int32_t Y = 0; Y < 40; ++Y)
      for (int32_t X = 0; X < 40; ++X) Red = Red || ((PixelAt(*B, X, Y) >> 16) & 0xFF) > 0x80;
    EXPECT_EQ(Red, K.AnyRed);
    // The extent is the same in both cases, so leaving out a colour does not shrink it. It is 10
    // wide and centred on 20.5, half a pixel right of and below the point passed in, although the
    // size given is 8.
    EXPECT_EQ(Extent, TRectF(15.5f, 15.5f, 25.5f, 25.5f));
  }
}

TEST(HandleRender, AnUnknownPaintKindRaises) {
  auto B = NewBitmap(10, 10);
  TRectF Extent;
  B->Canvas()->BeginScene();
  // This starting text survives if nothing is raised, so the comparison below then fails with a
  // readable message.
  std::string Message = "no exception";
  try {
    // The 5 is the paint kind, chosen to match no kind the painter handles. The exception is
    // caught here so that EndScene still runs.
    PaintHandle(*B->Canvas(), TPointF(5, 5), NewAdjustmentHandleVisibleProperties(), 0, 5, 8, false, Extent);
  } catch (const Exception& E) {
    Message = UTF16ToUTF8(E.Message());
  }
  EXPECT_EQ(Message, "Unhandled adjustment handle paint kind");
  B->Canvas()->EndScene();
}

// The operations that walk a handle list refuse a transformer without it; painting all
// the handles paints only what the transformer has, here nothing.
TEST(HandleRender, OperationsOnHandleListsNeedATransformerWithThem) {
  Ref<IkvShapeTransformer> T = MakeRef<TBareTransformer>(TransformerOn(40, 30, TPointF(20, 30), 0));
  // Both parts have to be supported for the cases to mean anything: with an empty set the painters
  // do nothing, and a missing handle list would go unnoticed.
  ASSERT_TRUE(T->GetSupportHandles().Contains(stfBorder));
  ASSERT_TRUE(T->GetSupportHandles().Contains(stfInsideAdjust));
  using TOperation = void (*)(TCanvas&, const Ref<IkvShapeTransformer>&, bool, TRectF&);
  struct Case {
    const char* Name;
    // The four painters share one signature, so a plain function pointer lets the table drive
    // them.
    TOperation Paint;
    const char* Message;
  } Cases[] = {
      {"border", PaintShapeBorder, "IkvShapeOutsideAdjustHandles must be supported by Transformer"},
      {"outer handles", PaintOuterHandles, "IkvShapeOutsideAdjustHandles must be supported by Transformer"},
      {"inside handles", PaintInsideHandles, "IkvShapeInsideAdjustHandles must be supported by Transformer"},
      {"every handle", PaintShapeHandles, "no exception"},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Name);
    // A refusal should not depend on the mode, so measuring and painting are both tried, each with
    // a fresh bitmap and extent.
    for (bool MeasureOnly : {false, true}) {
      auto B = NewBitmap(100, 100);
      TRectF Extent(1, 2, 3, 4);
      B->Canvas()->BeginScene();
      std::string Message = "no exception";
      try {
        K.Paint(*B->Canvas(), T, MeasureOnly, Extent);
      } catch (const Exception& E) {
        Message = UTF16ToUTF8(E.Message());
      }
      EXPECT_EQ(Message, K.Message);
      // Reached whether or not the painter raised, so the scene is closed before the pixels are
      // read.
      B->Canvas()->EndScene();
      // A refusal has to come before any work: neither the extent nor a pixel may have changed
      // when the exception arrives.
      EXPECT_EQ(Extent, TRectF(1, 2, 3, 4));
      EXPECT_TRUE(AllClear(*B));
    }
  }
}
