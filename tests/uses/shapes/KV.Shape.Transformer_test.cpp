/*
 * Pins down how a shape transformer maps between shape and device coordinates, finds the handle
 * under a pointer, and turns drags into new sizes, rotations and move reports. Most cases follow
 * one path: create a transformer, give it a shape, origin and zoom through InitShape, drive it by
 * points or handles, then read back the shape, the handles and the logged events. InitShape comes
 * first because positions raise without it. Size changes land in the shape itself, while moves are
 * reported to the owner. Expected values are worked out by hand from small rectangles, mostly 100
 * × 50.
 */
#include "KV.Shape.Transformer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "FMX.Graphics.h"
#include "KV.Shape.DrawingML.PresetGeom.h"
#include "KV.Shape.FMX.MLPathExt.h"
#include "KV.Shape.HandleVisibleProps.h"
#include "ShapeTestSupport.h"

namespace {

constexpr float kPi = 3.14159265f;

// What the two events reported, in order.
struct TEvents {
  // Log holds the order across both events, while Moves and Sizes hold the payload of each kind,
  // so their indexes count separately from Log's.
  std::vector<std::string> Log;
  std::vector<TPointF> Moves;
  std::vector<TSizeF> Sizes;

  // The returned closure keeps a pointer to this object, so a TEvents must stay in place and
  // outlive the transformer using it. The cases declare it before the transformer, which is
  // therefore destroyed first.
  TkvShapeTransformerUpdate Update() {
    return [this](const Ref<IkvShape>& S) {
      Log.push_back("update");
      // A null shape is logged as (-1, -1), which cannot be mistaken for a real size.
      Sizes.push_back(S ? S->GetSize() : TSizeF(-1, -1));
    };
  }
  TkvShapeTransformerMove Move() {
    return [this](const Ref<IkvShape>&, const TPointF& P) {
      Log.push_back("move");
      Moves.push_back(P);
    };
  }
};

// Loads the presets before asking for one by name, so callers need no setup of their own.
Ref<IkvShape> Rect(float W, float H) {
  shapetest::LoadPresets();
  Ref<IkvShape> S = CreatePresetShape(u"rect", false);
  S->SetSize(TSizeF(W, H));
  return S;
}

// Searches the sizing handles for the first of the given kind. A kind that is not in the list
// gives null, and callers dereference the result directly.
Ref<IkvShapeAdjustmentHandle> Bound(const Ref<IkvShapeTransformer>& T, TkvShapeHandleKind Kind) {
  auto List = Supports<IkvShapeOutsideAdjustHandles>(T)->BoundsAdjustHandles();
  for (int32_t I = 0; I < List->GetHandleCount(); ++I)
    if (List->GetHandle(I)->GetHandleKind() == Kind) return List->GetHandle(I);
  return nullptr;
}

// The transformer changes the point in place; taking P by value leaves the caller's point as it
// was.
TPointF ToDevice(const Ref<IkvShapeTransformer>& T, TPointF P) {
  T->TransformPointToDevice(P);
  return P;
}

// P is evaluated once into a local, so an argument with side effects runs a single time. The loop
// wrapper makes the macro one statement, usable after an unbraced if.
#define EXPECT_POINT(P, EX, EY)     \
  do {                              \
    const TPointF Q_ = (P);         \
    EXPECT_NEAR(Q_.X, (EX), 1e-3f); \
    EXPECT_NEAR(Q_.Y, (EY), 1e-3f); \
  } while (0)

// The message of the general exception F raises, its class named when it is another.
std::string Raises(const std::function<void()>& F) {
  try {
    F();
  } catch (const Exception& Ex) {
    const std::string Message = UTF16ToUTF8(Ex.Message());
    // Prefixing the class name makes a comparison fail when the message matches but a derived
    // exception was raised.
    return String(Ex.ClassName()) == u"Exception" ? Message : UTF16ToUTF8(String(Ex.ClassName())) + ": " + Message;
  }
  return "no exception";
}

// A shape without DrawingML geometry.
class TPlainShape : public TInterfacedObject, public IkvShape {
 public:
  TSizeF GetSize() override { return FSize; }
  void SetSize(const TSizeF& V) override { FSize = V; }
  float GetWidth() override { return FSize.cx; }
  void SetWidth(float V) override { FSize.cx = V; }
  float GetHeight() override { return FSize.cy; }
  void SetHeight(float V) override { FSize.cy = V; }
  bool GetDefinesTextRect() override { return false; }
  TRectF GetTextRect() override { return {}; }
  bool GetIsEmpty() override { return false; }
  bool GetCanRenderLayers() override { return false; }
  TSizeF DesignedDims() override { return FSize; }

 private:
  TSizeF FSize{100, 50};
};

}  // namespace

// The drawn box is 200 × 100 px with its centre at (110, 70), and both flip and rotation act about
// that centre. For the quarter turn the top-left corner lies (-100, -50) from the centre; turning
// clockwise with y pointing down gives (50, -100), hence (160, -30). Flipping first puts shape
// point (100, 0) on that same corner.
TEST(ShapeTransformer, MapsShapeToDeviceThroughFlipRotationZoomAndOrigin) {
  // A 100 × 50 shape drawn at (10, 20) with zoom 2.
  struct Case {
    const char* Name;
    bool Flip;
    float Rotation;
    TPointF Shape;
    TPointF Device;
  } Cases[] = {
      {"plain top-left", false, 0, {0, 0}, {10, 20}},
      {"plain bottom-right", false, 0, {100, 50}, {210, 120}},
      {"flipped top-left lies right", true, 0, {0, 0}, {210, 20}},
      {"flipped top-right lies left", true, 0, {100, 0}, {10, 20}},
      {"quarter turn clockwise", false, kPi / 2, {0, 0}, {160, -30}},
      {"quarter turn keeps the centre", false, kPi / 2, {50, 25}, {110, 70}},
      {"flipped and turned", true, kPi / 2, {100, 0}, {160, -30}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto T = CreateShapeTransformer(nullptr, nullptr, false, nullptr);
    T->SetIsFlipped(C.Flip);
    T->SetRotation(C.Rotation);
    // Flip and rotation are set before the shape is, so the expected values also require InitShape
    // to keep them.
    T->InitShape(Rect(100, 50), TPointF(10, 20), 2);
    const TPointF D = ToDevice(T, C.Shape);
    EXPECT_POINT(D, C.Device.X, C.Device.Y);
    TPointF Back = D;
    T->TransformPointToShape(Back);
    EXPECT_POINT(Back, C.Shape.X, C.Shape.Y);
    // InitShape alone, without InitShapeUserMatrix, makes the user mapping agree with the plain
    // one.
    float UX = D.X, UY = D.Y;
    T->TransformPointToShapeUser(UX, UY);
    EXPECT_POINT(TPointF(UX, UY), C.Shape.X, C.Shape.Y);
    // Distances and sizes leave the origin out.
    float DX = 1, DY = 0;
    T->TransformDistanceToDevice(DX, DY);
    const float Dir = C.Flip ? -1.f : 1.f;
    // A unit step to the right is mirrored, scaled by 2 and then turned: flipped with a quarter
    // turn, (1, 0) becomes (0, -2).
    EXPECT_POINT(TPointF(DX, DY), Dir * 2 * std::cos(C.Rotation), Dir * 2 * std::sin(C.Rotation));
    T->TransformDistanceToShape(DX, DY);
    EXPECT_POINT(TPointF(DX, DY), 1, 0);
    float SX = 3, SY = 4;
    T->TransformSizeToDevice(SX, SY);
    // Sizes take the zoom alone, so flipped and turned cases still give 3 × 4 → 6 × 8 without a
    // sign change.
    EXPECT_POINT(TPointF(SX, SY), 6, 8);
    T->TransformSizeToShape(SX, SY);
    EXPECT_POINT(TPointF(SX, SY), 3, 4);
  }
}

TEST(ShapeTransformer, LiveTranslationKeepsTheOppositeSideDuringADrag) {
  TEvents E;
  auto T = CreateShapeTransformer(E.Update(), E.Move(), false, nullptr);
  Ref<IkvShape> S = Rect(100, 50);
  T->InitShape(S, TPointF(0, 0), 1);
  T->AdjustDeviceWidth(80, true);    // the left side was dragged
  T->AdjustDeviceHeight(30, false);  // the bottom side was dragged
  EXPECT_EQ(S->GetSize(), TSizeF(80, 30));
  // The width shrinks by 20 with the right side fixed at 100, so the drawing shifts 20 to the
  // right. The height shrinks with the top fixed at 0, which needs no shift.
  EXPECT_POINT(T->GetLiveAdjustmentTranslate(), 20, 0);
  TPointF TL, TR, BL, BR;
  T->GetDeviceCorners(TL, TR, BL, BR);
  EXPECT_POINT(TL, 20, 0);
  EXPECT_POINT(TR, 100, 0);
  EXPECT_POINT(BR, 100, 30);
  EXPECT_EQ(E.Log, (std::vector<std::string>{"update", "update"}));
  // The current device size changes nothing.
  T->AdjustDeviceWidth(80, true);
  T->SetRotation(0);
  EXPECT_EQ(E.Log.size(), 2u);
  // The shape turns about its centre of before the drag until the drag ends.
  EXPECT_FLOAT_EQ(T->GetCenterX(), 50);
}

TEST(ShapeTransformer, BeforeInitShapeNothingIsFoundAndPositionsRaise) {
  auto T = CreateShapeTransformer(nullptr, nullptr, false, nullptr);
  // Hit testing answers null before a shape is set, unlike the position queries, which raise.
  EXPECT_FALSE(T->GetHandleAtXY(0, 0));
  EXPECT_EQ(Raises([&] { T->GetOrigin(); }), "Transformer must be initialized (usually by renderer)");
  float R, Z, W, H;
  EXPECT_EQ(Raises([&] { T->GetProperties(R, Z, W, H); }), "Transformer must be initialized (usually by renderer)");
  EXPECT_EQ(Raises([&] { T->GetDeviceCenter(W, H); }), "Transformer not initialized");
  // The handle object can already be fetched at this stage; only asking for its position raises.
  EXPECT_EQ(Raises([&] { Bound(T, hskTop)->GetPoint(); }), "Transformer must be initialized (usually by renderer)");
  // The cast reaches a method of the concrete class. The unknown action is what gets reported
  // here, although no shape has been set either.
  EXPECT_EQ(Raises([&] { dynamic_cast<TkvShapeTransformer*>(T.get())->_GetHandleXY(TkvHandleAction(11), W, H); }),
            "Unknown handle action");

  T->InitShape(Rect(100, 50), TPointF(0, 0), 1);
  EXPECT_TRUE(T->GetHandleAtXY(50, 25));
  T->SetSupportHandles({});
  // With an empty set even the fill stops answering, at the very point that hit just before. The
  // mapping state is untouched, as the origin shows.
  EXPECT_FALSE(T->GetHandleAtXY(50, 25));
  EXPECT_FALSE(TransformerShowsHandles(T));
  EXPECT_EQ(T->GetOrigin(), TPointF(0, 0));
}

TEST(ShapeTransformer, HandleHitOrder) {
  // A tiny shape: all eight sizing handles cover its centre, BottomRight is searched first.
  auto T = CreateShapeTransformer(nullptr, nullptr, false, nullptr);
  // Every corner and side midpoint is at most 2 px from (2, 2), well within the 8 px reach of a
  // handle, so only the search order decides.
  T->InitShape(Rect(4, 4), TPointF(0, 0), 1);
  ASSERT_TRUE(T->GetHandleAtXY(2, 2));
  EXPECT_EQ(T->GetHandleAtXY(2, 2)->GetHandleKind(), hskBottomRight);

  // Exactly the handle size away in both axes still hits.
  T->InitShape(Rect(100, 50), TPointF(0, 0), 1);
  ASSERT_TRUE(T->GetHandleAtXY(108, 58));
  EXPECT_EQ(T->GetHandleAtXY(108, 58)->GetHandleKind(), hskBottomRight);
  // 8.5 px from the corner in x is enough to miss, although y is still within reach.
  EXPECT_FALSE(T->GetHandleAtXY(108.5f, 58));
  // The rotation handle sits 20 px above the top centre, ±16 px.
  ASSERT_TRUE(T->GetHandleAtXY(50 + 16, -20 - 16));
  EXPECT_EQ(T->GetHandleAtXY(50 + 16, -20 - 16)->GetHandleKind(), hskRotation);

  // An inside handle over the Top handle wins over it, whatever the set offers: here the
  // BottomRight handle of another transformer, placed at (54, 0).
  auto Other = CreateShapeTransformer(nullptr, nullptr, false, nullptr);
  // The origin (-46, -50) plus the size 100 × 50 puts the bottom-right corner at (54, 0).
  Other->InitShape(Rect(100, 50), TPointF(-46, -50), 1);
  auto Inside = Bound(Other, hskBottomRight);
  Supports<IkvShapeInsideAdjustHandles>(T)->InsideAdjustHandles()->AddHandle(Inside);
  T->SetSupportHandles({stfBorder});
  // (50, 0) is exactly on Top and 4 px from the inside handle, so both cover it and precedence
  // decides, not distance.
  EXPECT_TRUE(T->GetHandleAtXY(50, 0) == Inside);
  // (43, 0) is 11 px from the inside handle but 7 px from Top, so only Top is left to answer.
  EXPECT_TRUE(T->GetHandleAtXY(43, 0) == Bound(T, hskTop));
  // Without the border the sizing handles are not offered.
  T->SetSupportHandles({stfRotation});
  EXPECT_FALSE(T->GetHandleAtXY(43, 0));
  EXPECT_TRUE(T->GetHandleAtXY(50, 0) == Inside);
  Supports<IkvShapeInsideAdjustHandles>(T)->ClearInsideAdjustHandles();
  EXPECT_FALSE(T->GetHandleAtXY(50, 0));
}

TEST(ShapeTransformer, BorderBandAndFillHits) {
  TEvents E;
  // At zoom 16 the band is one shape unit, 16 px, on each side of the edge.
  auto T = CreateShapeTransformer(E.Update(), E.Move(), false, nullptr);
  // The box is 160 px wide and high. At this zoom the band reaches beyond the 8 px sizing handles,
  // so (-16, 80), 16 px from Left, and (80, 175), 15 px from Bottom, can only be border hits.
  T->InitShape(Rect(10, 10), TPointF(0, 0), 16);
  auto Border = Supports<IkvShapeOutsideAdjustHandles>(T)->BorderHandle();
  EXPECT_TRUE(T->GetHandleAtXY(-16, 80) == Border);
  EXPECT_FALSE(T->GetHandleAtXY(-16.5f, 80));
  EXPECT_TRUE(T->GetHandleAtXY(80, 175) == Border);
  // The bottom edge is at 160, so the band ends at 176. That far end is excluded, whereas -16 on
  // the left is included.
  EXPECT_FALSE(T->GetHandleAtXY(80, 176));
  ASSERT_TRUE(T->GetHandleAtXY(40, 80));
  // 40 px inside the left edge is past the band. The fill has a handle of its own that moves the
  // shape just as the border does, so the movement kind alone does not tell them apart.
  EXPECT_EQ(T->GetHandleAtXY(40, 80)->GetHandleMovement(), srhmMoveShape);
  EXPECT_FALSE(T->GetHandleAtXY(40, 80) == Border);

  // The grab point stays under the pointer; along one axis the other coordinate is kept.
  ASSERT_TRUE(T->GetHandleAtXY(-16, 80) == Border);
  T->MoveHandleXY(Border, 4, 90);
  Border->TransformerMoveX(50);
  ASSERT_EQ(E.Moves.size(), 2u);
  EXPECT_POINT(E.Moves[0], 20, 10);
  // The pointer went from -16 to 50, a shift of 66. The first move does not add to it, because the
  // origin is still (0, 0) until the owner changes it.
  EXPECT_POINT(E.Moves[1], 66, 0);
  EXPECT_EQ(T->GetOrigin(), TPointF(0, 0));  // the owner moves the shape
}

TEST(ShapeTransformer, FillHitsFollowThePathExtensionWhenThereIsOne) {
  Ref<IkvShape> S = Rect(100, 50);
  auto Plain = CreateShapeTransformer(nullptr, nullptr, false, nullptr);
  auto Ext = CreateShapeTransformer(nullptr, nullptr, false, NewDrawingMLPathExt);
  // Both transformers share one shape and placement, so any difference in the results comes from
  // the path extension.
  for (auto& T : {Plain, Ext}) T->InitShape(S, TPointF(0, 0), 1);
  ASSERT_FALSE(Supports<IkvShapeTransformerPathExtSupport>(Plain));
  // Passing true creates the extension when there is none yet; the triangle has to go into this
  // same object for the hit tests to see it.
  auto Paths = Supports<IkvShapeFMXMLPathExt>(Supports<IkvShapeTransformerPathExtSupport>(Ext)->GetPathExt(true));
  ASSERT_TRUE(Paths);
  // The drawn outline is the lower-left half of the box.
  TPathData Triangle;
  Triangle.MoveTo(TPointF(0, 0));
  Triangle.LineTo(TPointF(0, 50));
  Triangle.LineTo(TPointF(100, 50));
  Triangle.ClosePath();
  auto G = Supports<IkvShapeDrawingMLSupport>(S)->GetDrawingML();
  Paths->AddRenderedPath(G, G->GetShapeNode(), Triangle, true, true, TMatrix::Identity());
  Paths->AddPathStep(G, G->GetShapeNode(), Triangle, TMatrix::Identity());

  struct Case {
    float X, Y;
    // The outline's slanted side runs from (0, 0) to (100, 50). At x = 10 it is at y = 5, so (10,
    // 40) lies below it and inside; at x = 90 it is at y = 45, so (90, 10) lies above it and
    // outside, though still in the box.
    bool PlainFill, ExtFill;
  } Cases[] = {{10, 40, true, true}, {90, 10, true, false}, {150, 10, false, false}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.X << "," << C.Y);
    EXPECT_EQ(Plain->IsPointInFill(C.X, C.Y), C.PlainFill);
    EXPECT_EQ(Ext->IsPointInFill(C.X, C.Y), C.ExtFill);
    auto Hit = Ext->GetHandleAtXY(C.X, C.Y);
    // The border handle also moves the shape, so it is ruled out to leave true only for a fill
    // hit. A null hit counts as false.
    EXPECT_EQ(Hit && Hit->GetHandleMovement() == srhmMoveShape &&
                  !(Hit == Supports<IkvShapeOutsideAdjustHandles>(Ext)->BorderHandle()),
              C.ExtFill);
  }
  // Stroke and rectangle tests use the outline too; the plain one falls back on the box.
  EXPECT_TRUE(Ext->IsPointInStroke(50, 25, 2));
  EXPECT_FALSE(Ext->IsPointInStroke(90, 10, 2));
  // The point is 10 px from the nearest edge with a stroke width of 2, so the fallback takes the
  // whole box as stroke, not just a frame.
  EXPECT_TRUE(Plain->IsPointInStroke(90, 10, 2));
  EXPECT_FALSE(Ext->RectIntersectsFill(TRectF(80, 5, 95, 15)));
  // Left and right, and top and bottom, are given swapped: such a rectangle must still be found to
  // intersect.
  EXPECT_TRUE(Plain->RectIntersectsFill(TRectF(95, 15, 80, 5)));
  EXPECT_FALSE(Plain->RectIntersectsStroke(TRectF(101, 0, 120, 10), 0));
}

TEST(OuterHandle, CursorsFollowTheRotation) {
  struct Case {
    TkvShapeHandleKind Kind;
    // After a quarter turn the Top handle lies on the right of the screen, so its cursor must
    // become horizontal. The diagonal cursors swap in the same way.
    TCursor At0, At90;
  } Cases[] = {
      {hskTopLeft, crSizeNWSE, crSizeNESW},  {hskTop, crSizeNS, crSizeWE},
      {hskTopRight, crSizeNESW, crSizeNWSE}, {hskLeft, crSizeWE, crSizeNS},
      {hskRight, crSizeWE, crSizeNS},        {hskBottomLeft, crSizeNESW, crSizeNWSE},
      {hskBottom, crSizeNS, crSizeWE},       {hskBottomRight, crSizeNWSE, crSizeNESW},
  };
  auto T = CreateShapeTransformer(nullptr, nullptr, false, nullptr);
  T->InitShape(Rect(100, 50), TPointF(0, 0), 1);
  for (const Case& C : Cases) {
    SCOPED_TRACE(int(C.Kind));
    // One transformer serves all cases, so the quarter turn left by the previous case has to be
    // undone first.
    T->SetRotationNoUpdate(0);
    EXPECT_EQ(Bound(T, C.Kind)->GetCursor(), C.At0);
    T->SetRotationNoUpdate(kPi / 2);
    EXPECT_EQ(Bound(T, C.Kind)->GetCursor(), C.At90);
  }
  auto O = Supports<IkvShapeOutsideAdjustHandles>(T);
  EXPECT_EQ(O->RotationAdjustHandle()->GetCursor(), crCross);
  EXPECT_EQ(O->BorderHandle()->GetCursor(), crSizeAll);
}

TEST(OuterHandle, SizingDragsKeepTheOppositeSides) {
  {
    SCOPED_TRACE("Right dragged 50 px right of Left");
    TEvents E;
    auto T = CreateShapeTransformer(E.Update(), E.Move(), false, nullptr);
    Ref<IkvShape> S = Rect(100, 50);
    T->InitShape(S, TPointF(0, 0), 1);
    const TPointF Left = Bound(T, hskLeft)->GetPoint();
    // The new width is the distance from the opposite handle to the pointer: from (0, 25) to (50,
    // 25) is 50.
    T->MoveHandleXY(Bound(T, hskRight), Left.X + 50, Left.Y);
    EXPECT_FLOAT_EQ(S->GetWidth(), 50);
    EXPECT_FLOAT_EQ(S->GetHeight(), 50);
    EXPECT_POINT(Bound(T, hskLeft)->GetPoint(), 0, 25);
    EXPECT_POINT(Bound(T, hskRight)->GetPoint(), 50, 25);
  }
  {
    SCOPED_TRACE("TopLeft: height, then width");
    TEvents E;
    auto T = CreateShapeTransformer(E.Update(), E.Move(), false, nullptr);
    Ref<IkvShape> S = Rect(100, 50);
    T->InitShape(S, TPointF(0, 0), 1);
    T->MoveHandleXY(Bound(T, hskTopLeft), 20, 10);
    // Each size is a straight distance from the pointer (20, 10) to a neighbouring corner: to
    // BottomLeft (0, 50) for the height, about 44.72, and to TopRight (100, 0) for the width,
    // about 80.62. TopRight is taken where it stood before the height changed; afterwards it would
    // be at about (100, 5.28).
    const float H = std::hypot(20.f, 40.f), W = std::hypot(80.f, 10.f);
    ASSERT_EQ(E.Sizes.size(), 2u);
    EXPECT_NEAR(E.Sizes[0].cx, 100, 1e-3);
    EXPECT_NEAR(E.Sizes[0].cy, H, 1e-3);
    EXPECT_NEAR(E.Sizes[1].cx, W, 1e-3);
    EXPECT_NEAR(E.Sizes[1].cy, H, 1e-3);
    EXPECT_POINT(Bound(T, hskBottomRight)->GetPoint(), 100, 50);
    // Releasing folds the live translation into a new origin: the new top-left corner.
    T->FinishMovement(true, false);
    // The two sizing steps each log an update; the release then reports the move before its own
    // update.
    EXPECT_EQ(E.Log, (std::vector<std::string>{"update", "update", "move", "update"}));
    ASSERT_EQ(E.Moves.size(), 1u);
    EXPECT_POINT(E.Moves[0], 100 - W, 50 - H);
    // The shift now lives in the reported origin, so it must be cleared or it would count twice.
    EXPECT_POINT(T->GetLiveAdjustmentTranslate(), 0, 0);
  }
}

TEST(OuterHandle, RotationFollowsThePointerAroundTheDeviceCentre) {
  struct Case {
    const char* Name;
    // Angles run clockwise from straight up, around the device centre (60, 45). Straight up comes
    // out as a full turn, 2π, not 0, and a pointer exactly on the centre gives a quarter turn.
    float X, Y, Rotation;
  } Cases[] = {
      {"above", 60, 20, 2 * kPi},         {"right", 200, 45, kPi / 2},  {"below", 60, 90, kPi},
      {"on the centre", 60, 45, kPi / 2}, {"left", 0, 45, 3 * kPi / 2},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TEvents E;
    auto T = CreateShapeTransformer(E.Update(), E.Move(), false, nullptr);
    T->InitShape(Rect(100, 50), TPointF(10, 20), 1);
    auto R = Supports<IkvShapeOutsideAdjustHandles>(T)->RotationAdjustHandle();
    EXPECT_POINT(R->GetPoint(), 60, 0);
    T->MoveHandleXY(R, C.X, C.Y);
    EXPECT_NEAR(T->GetRotation(), C.Rotation, 1e-5);
    // Turning about the centre leaves the position alone, so one update and no move is expected.
    EXPECT_EQ(E.Log, (std::vector<std::string>{"update"}));
  }
}

TEST(ShapeTransformer, FinishMovementWithoutChangeOnlyUpdatesUnlessForced) {
  for (bool Force : {false, true}) {
    SCOPED_TRACE(Force);
    TEvents E;
    auto T = CreateShapeTransformer(E.Update(), E.Move(), false, nullptr);
    T->InitShape(Rect(100, 50), TPointF(10, 20), 2);
    T->FinishMovement(true, Force);
    if (Force) {
      EXPECT_EQ(E.Log, (std::vector<std::string>{"move", "update"}));
      // The forced move reports the current origin unchanged, since nothing was dragged.
      EXPECT_POINT(E.Moves[0], 10, 20);
    } else {
      EXPECT_EQ(E.Log, (std::vector<std::string>{"update"}));
    }
  }
}

TEST(ShapeTransformer, CloneCopiesTheGeometryStateOnly) {
  TEvents E;
  auto Source = CreateShapeTransformer(E.Update(), E.Move(), true, NewDrawingMLPathExt);
  Ref<IkvShape> S = Rect(100, 50);
  auto Props = NewAdjustmentHandleVisibleProperties();
  Source->SetHandleVisibleProperties(Props);
  Source->SetSupportHandles({stfBorder});
  Source->SetIsFlipped(true);
  Source->SetRotation(0.5f);
  Source->InitShape(S, TPointF(10, 20), 2);
  Source->InitShapeUserMatrix(S, TMatrix::CreateScaling(3, 3));
  Source->SetSelectedHandle(Bound(Source, hskTop));
  Supports<IkvShapeInsideAdjustHandles>(Source)->InsideAdjustHandles()->AddHandle(Bound(Source, hskTop));
  Supports<IkvShapeTransformerPathExtSupport>(Source)->GetPathExt(true);
  // Drops whatever the setup reported, so the log can show that neither cloning nor changing the
  // clone reaches the source's events.
  E.Log.clear();

  auto C = CloneShapeTransformer(Source);
  ASSERT_TRUE(C);
  EXPECT_FALSE(CloneShapeTransformer(nullptr));
  EXPECT_TRUE(C->GetHandleVisibleProperties() == Props);
  EXPECT_EQ(C->GetSupportHandles(), TkvShapeTransformerHandles{stfBorder});
  EXPECT_TRUE(C->GetOriginSet());
  EXPECT_EQ(C->GetOrigin(), TPointF(10, 20));
  EXPECT_FLOAT_EQ(C->GetZoom(), 2);
  EXPECT_FLOAT_EQ(C->GetRotation(), 0.5f);
  EXPECT_TRUE(C->GetIsFlipped());
  EXPECT_EQ(C->GetLastSize(), TSizeF(100, 50));
  // Compared exactly, without a tolerance: the clone must map points to the very same device
  // coordinates.
  for (TPointF P : {TPointF(0, 0), TPointF(100, 50)}) EXPECT_EQ(ToDevice(C, P), ToDevice(Source, P));
  float R, Z, W, H;
  C->GetProperties(R, Z, W, H);
  EXPECT_FLOAT_EQ(W, 100);  // the same shape
  // Not copied: user matrix, centre policy, events, selection, inside handles, path extension.
  float UX = 7, UY = 9;
  C->TransformPointToShapeUser(UX, UY);
  // The point comes back unchanged, so neither the source's user matrix nor the clone's own origin
  // and zoom take part in the user mapping yet.
  EXPECT_EQ(TPointF(UX, UY), TPointF(7, 9));
  EXPECT_TRUE(C->GetResetCenterOnNewSize());
  EXPECT_FALSE(Source->GetResetCenterOnNewSize());
  EXPECT_FALSE(C->GetOnShapeUpdate());
  EXPECT_FALSE(C->GetOnShapeMove());
  EXPECT_FALSE(C->GetSelectedHandle());
  EXPECT_EQ(Supports<IkvShapeInsideAdjustHandles>(C)->InsideAdjustHandles()->GetHandleCount(), 0);
  auto CExt = Supports<IkvShapeTransformerPathExtSupport>(C);
  ASSERT_TRUE(CExt);
  // Passing false only asks for an existing extension, so null shows that none was carried over.
  // The next call with true can still make one from the copied procedure.
  EXPECT_FALSE(CExt->GetPathExt(false));
  EXPECT_TRUE(CExt->GetPathExt(true));  // the procedure is
  C->SetRotation(1);
  EXPECT_TRUE(E.Log.empty());
  // Cloning a transformer made without a path procedure must not add path extension support.
  EXPECT_FALSE(Supports<IkvShapeTransformerPathExtSupport>(
      CloneShapeTransformer(CreateShapeTransformer(nullptr, nullptr, false, nullptr))));
}

TEST(ShapeTransformer, ReplaceTransformerShapeMovesTheOriginByTheCopysOffset) {
  TEvents E;
  auto T = CreateShapeTransformer(E.Update(), E.Move(), false, nullptr);
  EXPECT_EQ(Raises([&] { ReplaceTransformerShape(T, Rect(10, 10), 0, 0); }), "transformer is not in a valid state");
  T->InitShape(Rect(100, 50), TPointF(10, 20), 1);
  EXPECT_EQ(Raises([&] { ReplaceTransformerShape(T, Ref<IkvShape>(new TPlainShape()), 0, 0); }),
            "shape is not drawingml");
  // Both rejected calls raise before anything is reported to the owner.
  EXPECT_TRUE(E.Log.empty());

  Ref<IkvShape> Copy = Rect(120, 60);
  // 9525 EMU to the pixel.
  ReplaceTransformerShape(T, Copy, 5 * 9525, 10 * 9525);
  EXPECT_EQ(E.Log, (std::vector<std::string>{"move"}));
  // At zoom 1 the offset of 5 × 10 px adds directly to the origin: (10, 20) becomes (15, 30).
  // Unlike a drag, the transformer also takes over this origin itself.
  EXPECT_POINT(E.Moves[0], 15, 30);
  EXPECT_POINT(T->GetOrigin(), 15, 30);
  // Half of the copy's width of 120: the centre is taken from the new shape, not kept from the old
  // one, which would give 50.
  EXPECT_FLOAT_EQ(T->GetCenterX(), 60);
  EXPECT_POINT(ToDevice(T, TPointF(0, 0)), 15, 30);
}
