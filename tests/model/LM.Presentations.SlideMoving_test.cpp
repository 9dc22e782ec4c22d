// The editor's placing and arranging commands on a slide painted by a controller on real GL
// (llvmpipe), with a real undo stack: snapping onto guides, moving, sizing, rotating,
// cloning, layer order, flips, alignment, distribution and locking. Rectangles are given and
// read in screen units of a 640 x 360 output.
#include "LM.Presentations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../uses/render/ContextDX9TestSupport.h"
#include "FMX.Codecs.h"
#include "FMX.Surfaces.h"
#include "KV.Context.DX9.h"
#include "KV.UndoStack.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.SlideElementText.h"
#include "ModelTestSupport.h"
#include "TestMediaKind.h"
#include "TestShowController.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TextOf;
using lmrtest::TTestRenderer;

// The back end's context whose geometry can be made to fail once: the next read after
// FailAfter more reads raises, as a context that lost its device does.
class TFailingDimsContext : public TkvContextDX9 {
 public:
  int32_t FailAfter = -1;  // negative: never
  Ref<IkvContextDims> GetDims() override {
    if (FailAfter >= 0 && FailAfter-- == 0) throw Exception(u"the context lost its device");
    return TkvContextDX9::GetDims();
  }
};

Ref<IkvContext> NewFailingDimsContext() {
  EXPECT_NE(gputest::SoftwareDisplay(), nullptr) << TGpuDisplay::Error();
  Ref<IkvContext> C(new TFailingDimsContext);
  EXPECT_TRUE(C->InitContext(nullptr));
  return C;
}

class SlideMoving : public ::testing::Test {
 protected:
  void SetUp() override { Open(640, 360); }
  void TearDown() override {
    Stack->SetOwner(nullptr);
    SC.List()->SetUndoStack(nullptr);
  }
  void Open(int32_t Width, int32_t Height) {
    OutW = float(Width);
    OutH = float(Height);
    SC.SetSizes(Width, Height);
    P = SC.List()->CreatePresentation(ptPresentation);
    Stack = CreateUndoStack(P);
    SC.List()->SetUndoStack(Stack);
    P->InitUndoStackInfo(Stack);
    S = AddSlide(P, u"S");
    S->InitUndoStackInfo(Stack);
  }
  // An element at a screen rectangle.
  TkvSlideElement* Add(const String& UID, float L, float T, float W, float H, TkvSlideElementType Type = etImage) {
    TkvSlideElement* E = S->CreateElement(Type, -1);
    E->SetUID(UID);
    E->SetPositionLow(L / OutW, T / OutH, W / OutW, H / OutH);
    return E;
  }
  // The mouse goes down on Down with Sizer and the drag begins.
  void BeginDrag(TkvSlideElement* Down, TkvSlideElementSizer Sizer) {
    SC.FMouseDown = true;
    SC.FMouseDragging = true;
    SC.FMouseSizer = Sizer;
    SC.FMouseDownElement = Down;
    S->BookMarkElements();
  }
  void EndDrag() {
    SC.FMouseDown = false;
    SC.FMouseDragging = false;
    SC.FMouseSizer = esNone;
    SC.FMouseDownElement = nullptr;
  }
  static std::string Rect(const TkvVectorRectF& R) {
    char B[96];
    std::snprintf(B, sizeof B, "%.1f %.1f %.1f %.1f", R.Left, R.Top, R.Width, R.Height);
    return B;
  }
  static std::string Screen(const TkvSlideElement* E) { return Rect(E->ScreenDims()); }
  std::string Order() const {
    std::string R;
    for (int32_t I = 2; I < S->ElementCount(); ++I) R += (R.empty() ? "" : " ") + UTF16ToUTF8(S->Elements(I)->UID());
    return R;
  }

  Ref<IkvContext> ContextRef = NewFailingDimsContext();
  TFailingDimsContext* Context = dynamic_cast<TFailingDimsContext*>(ContextRef.get());
  TTestRenderer Renderer{ContextRef};
  lmrtest::TModelController SC{&Renderer};
  TkvPresentation* P = nullptr;
  TkvSlide* S = nullptr;
  Ref<IkvUndoStack> Stack;
  float OutW = 0, OutH = 0;
};

// ---------------------------------------------------------------------------------------------
// Snapping
// ---------------------------------------------------------------------------------------------

TEST_F(SlideMoving, SnapKeepsTheSmallestCorrectionInReach) {
  // A guide element whose right edge is at 164; the dragged one is 40 wide and far from any
  // horizontal guide.
  TkvSlideElement* G = Add(u"G", 100, 100, 64, 64);
  TkvSlideElement* A = Add(u"A", 164, 250, 40, 40);
  A->SetSelected(true);
  EXPECT_EQ(S->SnapToGuides(false).X, 0) << "not dragging";
  struct Case {
    float Scale;
    float Offset;  // of A's left edge from G's right edge
    float X;
  } Cases[] = {
      {1, 7.5f, -7.5f}, {1, 8, -8}, {1, 8.5f, 0}, {1, -6, 6}, {1.5f, 11, -11}, {1.5f, 12, -12}, {1.5f, 12.5f, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE("scale " + std::to_string(C.Scale) + " offset " + std::to_string(C.Offset));
    SC.FWindowScale = C.Scale;
    A->SetPositionLow((164 + C.Offset) / OutW, 250 / OutH, 40 / OutW, 40 / OutH);
    BeginDrag(A, esMove);
    const TPointF R = S->SnapToGuides(false);
    EXPECT_NEAR(R.X, C.X, 1e-3);
    EXPECT_EQ(R.Y, 0);
    EndDrag();
  }
  SC.FWindowScale = 1;

  // A hidden element is no guide; a selected one is part of the drag.
  A->SetPositionLow(170 / OutW, 250 / OutH, 40 / OutW, 40 / OutH);
  BeginDrag(A, esMove);
  EXPECT_NEAR(S->SnapToGuides(false).X, -6, 1e-3);
  G->SetHidden(true);
  EXPECT_EQ(S->SnapToGuides(false).X, 0);
  EndDrag();

  // The audio element is a guide only while one of its painters has content.
  TkvSlideElement* Audio = S->Elements(1);
  ASSERT_EQ(Audio->UID(), u"AUDIO");
  Audio->SetPositionLow(100 / OutW, 100 / OutH, 64 / OutW, 64 / OutH);
  // Shown as its icon: A's left edge 6 right of the icon's right edge.
  const TkvVectorRectF Icon = Audio->ScreenOuterAngleDims(true);
  A->SetPositionLow((Icon.Left + Icon.Width + 6) / OutW, 250 / OutH, 40 / OutW, 40 / OutH);
  BeginDrag(A, esMove);
  EXPECT_EQ(S->SnapToGuides(false).X, 0) << "empty audio";
  Audio->BackgroundPainter()->SetResource(new lmrtest::TTestMediaResource(rtAudio, u"hymn"));
  EXPECT_NEAR(S->SnapToGuides(false).X, -6, 1e-3) << "audio with content";
  EndDrag();
}

TEST_F(SlideMoving, SnapTiesAndZerosAndSizingRules) {
  // Two guides 3 on either side of A's left edge: the first in the list wins. Then an edge
  // exactly on a guide is no find, and a second edge 5 away gives 5.
  TkvSlideElement* G1 = Add(u"G1", 60, 20, 137, 30);   // right edge 197
  TkvSlideElement* G2 = Add(u"G2", 203, 60, 100, 30);  // left edge 203
  TkvSlideElement* A = Add(u"A", 200, 250, 40, 40);
  A->SetSelected(true);
  BeginDrag(A, esMove);
  EXPECT_NEAR(S->SnapToGuides(false).X, -3, 1e-3);
  EndDrag();
  G2->SetPositionLow(245 / OutW, 60 / OutH, 30 / OutW, 30 / OutH);  // left edge 5 right of A's right
  G1->SetPositionLow(60 / OutW, 20 / OutH, 140 / OutW, 30 / OutH);  // right edge on A's left
  BeginDrag(A, esMove);
  EXPECT_NEAR(S->SnapToGuides(false).X, 5, 1e-3);
  EndDrag();

  // Sizing by the right handle: the centre is caught within half the distance and its
  // correction doubled; the edge on the other side takes no part.
  G1->SetHidden(true);
  G2->SetPositionLow(100 / OutW, 100 / OutH, 64 / OutW, 64 / OutH);  // centre x 132
  A->SetPositionLow(109 / OutW, 250 / OutH, 40 / OutW, 40 / OutH);   // centre x 129, right 149
  BeginDrag(A, esRightCenter);
  EXPECT_NEAR(S->SnapToGuides(false).X, 6, 1e-3);
  EXPECT_EQ(S->SnapToGuides(false).Y, 0) << "the right handle snaps no horizontal guide";
  EndDrag();
  // 5 away the centre is out of reach when sizing, in reach when moving.
  A->SetPositionLow(107 / OutW, 250 / OutH, 40 / OutW, 40 / OutH);
  BeginDrag(A, esRightCenter);
  EXPECT_EQ(S->SnapToGuides(false).X, 0);
  EndDrag();
  BeginDrag(A, esMove);
  EXPECT_NEAR(S->SnapToGuides(false).X, 5, 1e-3);
  EndDrag();

  // Sizing an element turned by 45 degrees snaps nothing; by 90 it does.
  A->SetPositionLow(109 / OutW, 250 / OutH, 40 / OutW, 40 / OutH);
  for (auto [Rotation, X] : {std::pair{45, 0.0f}, std::pair{90, 6.0f}, std::pair{180, 6.0f}}) {
    A->SetRotation(Rotation);
    BeginDrag(A, esRightCenter);
    EXPECT_NEAR(S->SnapToGuides(false).X, X, 1e-3) << Rotation;
    EndDrag();
  }
}

TEST_F(SlideMoving, AWallOfThreeScreensGivesSevenGuides) {
  TearDown();
  Open(1920, 360);
  TkvSlideElement* A = Add(u"A", 0, 250, 40, 40);
  A->SetSelected(true);
  // Each screen's edges and centres, 2 units right of A's left edge; the background gives
  // only 0, 960 and 1920.
  for (int32_t G = 0; G <= 6; ++G) {
    const float X = 1920.0f * float(G) / 6;
    A->SetPositionLow((X + 2) / OutW, 250 / OutH, 40 / OutW, 40 / OutH);
    BeginDrag(A, esMove);
    EXPECT_NEAR(S->SnapToGuides(false).X, -2, 1e-3) << "guide at " << X;
    EndDrag();
  }
  // Half-way between two guides nothing is in reach.
  A->SetPositionLow(480 / OutW, 250 / OutH, 40 / OutW, 40 / OutH);
  BeginDrag(A, esMove);
  EXPECT_EQ(S->SnapToGuides(false).X, 0);
  EndDrag();
}

TEST_F(SlideMoving, AZeroWidthOutputHasNoScreenGuides) {
  TearDown();
  Open(0, 360);
  TkvSlideElement* A = Add(u"A", 0, 250, 0, 40);
  A->SetSelected(true);
  BeginDrag(A, esMove);
  const TPointF R = S->SnapToGuides(false);
  EXPECT_TRUE(std::isfinite(R.X) && std::isfinite(R.Y));
  EndDrag();
}

TEST_F(SlideMoving, TheGuidesTheDragLiesOnAreDrawnUnlessCtrlIsHeld) {
  ASSERT_NE(TkvPresentationsLoaderOps::SetElementColor(S->Elements(0), 0x000000, true, false), nullptr);
  TkvSlideElement* G = Add(u"G", 100, 100, 64, 64);
  TkvSlideElement* A = Add(u"A", 164, 250, 40, 40);
  ASSERT_NE(TkvPresentationsLoaderOps::SetElementColor(G, 0x808080, true, false), nullptr);
  ASSERT_NE(TkvPresentationsLoaderOps::SetElementColor(A, 0xFF0000, true, false), nullptr);
  S->InitResourceData();
  S->AquireResourceData();
  S->PrepareSlide(false);
  A->SetSelected(true);
  BeginDrag(A, esMove);
  auto Paint = [&] {
    return Renderer.Render(640, 360, 0xFF000000, [&] {
      S->Paint(false, 0);
      S->SnapToGuides(true);
    });
  };
  // The brightest pixel of row Y between X0 and X1, as "r g b".
  auto Brightest = [](const std::vector<uint32_t>& Px, int32_t Y, int32_t X0, int32_t X1) {
    uint32_t Best = 0;
    for (int32_t X = X0; X <= X1; ++X) {
      const uint32_t C = Px[size_t(Y) * 640 + size_t(X)];
      if ((C & 0xFFFFFF) > (Best & 0xFFFFFF)) Best = C;
    }
    return Best;
  };
  std::vector<uint32_t> Px = Paint();
  {
    namespace fs = std::filesystem;
    const fs::path Dir = fs::path(LMR_TEST_BINARY_DIR) / "test-output" / "model";
    fs::create_directories(Dir);
    TBitmapSurface Out(640, 360);
    for (int32_t Y = 0; Y < 360; ++Y) std::memcpy(Out.Scanline(Y), &Px[size_t(Y) * 640], 640 * 4);
    EXPECT_TRUE(TBitmapCodecManager::SaveToFile(UTF8ToUTF16((Dir / "snap-guides.png").string()), Out.Data()));
  }
  // The vertical guide along G's right edge, between the two elements: pale yellow.
  const uint32_t Line = Brightest(Px, 200, 160, 168);
  EXPECT_GE((Line >> 16) & 0xFF, 200u) << std::hex << Line;
  EXPECT_GE((Line >> 8) & 0xFF, 200u) << std::hex << Line;
  EXPECT_LE(Line & 0xFF, 160u) << std::hex << Line;
  EXPECT_EQ(Brightest(Px, 200, 200, 240) & 0xFFFFFF, 0u) << "no line where no guide is";
  SC.FShiftState = TShiftState{ssCtrl};
  Px = Paint();
  EXPECT_EQ(Brightest(Px, 200, 160, 168) & 0xFFFFFF, 0u) << "Ctrl draws none";
  SC.FShiftState = TShiftState{};
  EndDrag();
}

// ---------------------------------------------------------------------------------------------
// Moving, sizing, rotating
// ---------------------------------------------------------------------------------------------

TEST_F(SlideMoving, KeyStepsMoveFromTheCurrentPlaceAndADragIsOneUndoStep) {
  TkvSlideElement* A = Add(u"A", 100, 100, 40, 40);
  TkvSlideElement* B = Add(u"B", 300, 100, 40, 40);
  TkvSlideElement* Locked = Add(u"L", 400, 200, 40, 40);
  Locked->SetStylePropertyValue(u"Element", u"Static", dtBoolean, Variant(true));
  for (TkvSlideElement* E : {A, B, Locked}) E->SetSelected(true);
  Stack->Clear();
  // Shift+arrow steps 10 from where the elements are.
  S->MoveSelectedElements(TPointF(10, 0), false);
  S->MoveSelectedElements(TPointF(0, 10), false);
  EXPECT_EQ(Screen(A), "110.0 110.0 40.0 40.0");
  EXPECT_EQ(Screen(B), "310.0 110.0 40.0 40.0");
  EXPECT_EQ(Screen(Locked), "400.0 200.0 40.0 40.0") << "a static element stays";

  // A drag recomputes from the start rectangles: fifty moves, one step.
  Stack->Clear();
  BeginDrag(A, esMove);
  for (int32_t I = 1; I <= 50; ++I) S->MoveSelectedElements(TPointF(float(I), float(I) / 2), false);
  EndDrag();
  EXPECT_EQ(Screen(A), "160.0 135.0 40.0 40.0");
  EXPECT_EQ(Screen(B), "360.0 135.0 40.0 40.0");
  EXPECT_FALSE(A->InDimsChange());
  ASSERT_TRUE(Stack->Undo());
  EXPECT_FALSE(Stack->CanUndo()) << "the drag is one step";
  EXPECT_EQ(Screen(A), "110.0 110.0 40.0 40.0");
  EXPECT_EQ(Screen(B), "310.0 110.0 40.0 40.0");
}

TEST_F(SlideMoving, ASnappedMoveLandsOnTheGuide) {
  Add(u"G", 100, 100, 64, 64);
  TkvSlideElement* A = Add(u"A", 200, 250, 40, 40);
  TkvSlideElement* B = Add(u"B", 300, 250, 40, 40);
  A->SetSelected(true);
  B->SetSelected(true);
  BeginDrag(A, esMove);
  // A's left edge lands 5.5 right of the guide's right edge (164): the snap pulls both back.
  S->MoveSelectedElements(TPointF(-30.5f, 0), true);
  EXPECT_EQ(Screen(A), "164.0 250.0 40.0 40.0");
  EXPECT_EQ(Screen(B), "264.0 250.0 40.0 40.0");
  // With Ctrl (no snap wanted) the drag goes where the mouse is.
  S->MoveSelectedElements(TPointF(-30.5f, 0), false);
  EXPECT_EQ(Screen(A), "169.5 250.0 40.0 40.0");
  EndDrag();
  // Sizing snaps too, unless Ctrl is held: the right edge 5 short of B's left edge.
  B->SetSelected(false);
  B->SetPositionLow(300 / OutW, 250 / OutH, 40 / OutW, 40 / OutH);
  for (auto [Shift, Width] : {std::pair{TShiftState{}, "100.0"}, std::pair{TShiftState{ssCtrl}, "95.0"}}) {
    A->SetPositionLow(200 / OutW, 250 / OutH, 40 / OutW, 40 / OutH);
    BeginDrag(A, esRightCenter);
    S->SizeSelectedElements(TPointF(55, 0), esRightCenter, Shift);
    EndDrag();
    EXPECT_EQ(Screen(A), std::string("200.0 250.0 ") + Width + " 40.0") << Shift.Contains(ssCtrl);
  }
  A->SetPositionLow(200 / OutW, 250 / OutH, 40 / OutW, 40 / OutH);
  B->SetSelected(true);
  BeginDrag(A, esMove);
  // Without a mouse-down element there is no start to measure from: no snap.
  SC.FMouseDownElement = nullptr;
  S->MoveSelectedElements(TPointF(-30.5f, 0), true);
  EXPECT_EQ(Screen(A), "169.5 250.0 40.0 40.0");
  EndDrag();
}

TEST_F(SlideMoving, SizingByHandleTable) {
  struct Case {
    const char* Name;
    TkvSlideElementSizer Sizer;
    TPointF Distance;
    TShiftState Shift;
    int32_t Rotation;
    const char* After;
  } Cases[] = {
      {"right", esRightCenter, {20, 5}, {ssCtrl}, 0, "100.0 100.0 100.0 50.0"},
      {"left", esLeftCenter, {20, 5}, {ssCtrl}, 0, "120.0 100.0 60.0 50.0"},
      {"alt right", esRightCenter, {10, 0}, {ssCtrl, ssAlt}, 0, "90.0 100.0 100.0 50.0"},
      {"bottom", esBottomCenter, {7, 10}, {ssCtrl}, 0, "100.0 100.0 80.0 60.0"},
      {"top", esTopCenter, {7, 10}, {ssCtrl}, 0, "100.0 110.0 80.0 40.0"},
      {"corner", esBottomRight, {20, 10}, {ssCtrl}, 0, "100.0 100.0 100.0 60.0"},
      {"top-left corner", esTopLeft, {20, 10}, {ssCtrl}, 0, "120.0 110.0 60.0 40.0"},
      // Shift keeps the start aspect (8:5); the candidate of the larger area wins.
      {"corner kept aspect", esBottomRight, {20, 10}, {ssCtrl, ssShift}, 0, "100.0 100.0 100.0 62.5"},
      {"corner kept aspect by height", esBottomRight, {4, 20}, {ssCtrl, ssShift}, 0, "100.0 100.0 112.0 70.0"},
      {"edge kept aspect", esRightCenter, {16, 0}, {ssCtrl, ssShift}, 0, "100.0 95.0 96.0 60.0"},
      // Turned by 90 the element's height lies across the screen: the footprint's left edge
      // (115) stays, its right edge goes 10 further.
      {"turned right", esRightCenter, {10, 0}, {ssCtrl}, 90, "105.0 95.0 80.0 60.0"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TkvSlideElement* A = Add(u"A", 100, 100, 80, 50);
    A->SetRotation(C.Rotation);
    A->SetSelected(true);
    BeginDrag(A, C.Sizer);
    S->SizeSelectedElements(C.Distance, C.Sizer, C.Shift);
    EndDrag();
    EXPECT_EQ(Screen(A), C.After);
    EXPECT_FALSE(A->InDimsChange());
    S->ElementList()->Delete(S->ElementList()->IndexOf(A));
  }
}

TEST_F(SlideMoving, OthersTakeTheDeltaInTheirOwnFrameAndZeroSidesStayFinite) {
  TkvSlideElement* M = Add(u"M", 100, 100, 80, 50);
  TkvSlideElement* Turned = Add(u"T", 300, 100, 80, 50);
  TkvSlideElement* Flat = Add(u"F", 100, 200, 0, 50);
  Turned->SetRotation(90);
  for (TkvSlideElement* E : {M, Turned, Flat}) E->SetSelected(true);
  Stack->Clear();
  BeginDrag(M, esRightCenter);
  S->SizeSelectedElements(TPointF(10, 0), esRightCenter, {ssCtrl});
  EndDrag();
  EXPECT_EQ(Screen(M), "100.0 100.0 90.0 50.0");
  EXPECT_EQ(Screen(Turned), "305.0 95.0 80.0 60.0") << "its footprint grows to the right";
  EXPECT_EQ(Screen(Flat), "100.0 200.0 10.0 50.0");
  ASSERT_TRUE(Stack->Undo());
  EXPECT_EQ(Screen(M), "100.0 100.0 80.0 50.0");

  // A start rectangle with a zero side has no aspect to keep: Shift sizes it unconstrained,
  // the dims stay finite.
  TkvSlideElement* Line = Add(u"Line", 100, 300, 80, 0);
  S->UnSelectElements();
  Line->SetSelected(true);
  for (TkvSlideElementSizer Sizer : {esBottomRight, esRightCenter, esBottomCenter}) {
    BeginDrag(Line, Sizer);
    S->SizeSelectedElements(TPointF(10, 10), Sizer, {ssCtrl, ssShift});
    EndDrag();
    const TkvVectorRectF D = Line->Dims();
    EXPECT_TRUE(std::isfinite(D.Width) && std::isfinite(D.Height)) << Screen(Line);
  }
}

TEST_F(SlideMoving, RotationCatchesAndKeepsTheOthersRelative) {
  TkvSlideElement* M = Add(u"M", 100, 100, 80, 80);
  TkvSlideElement* B = Add(u"B", 300, 100, 40, 40);
  TkvSlideElement* C = Add(u"C", 400, 100, 40, 40);
  for (TkvSlideElement* E : {M, B, C}) E->SetSelected(true);
  // The pointer at angle A (degrees) about M's centre, 30 units out.
  auto RotateTo = [&](double A, TShiftState Shift) {
    const TkvVectorRectF D = M->ScreenDims();
    const double R = A / 57.29577951308232;
    const TPointF P(float(D.Width / 2 - 30 * std::sin(R)), float(D.Height / 2 - 30 * std::cos(R)));
    SC.FMouseDownPos = TPointF(D.Left, D.Top);
    SC.FMouseDownElement = M;
    S->RotateSelectedElements(P, esRotate, Shift);
  };
  struct Case {
    double Angle;
    TShiftState Shift;
    int32_t M, B, C;
  } Cases[] = {
      {43, {}, 45, 55, 65},  {357, {}, 0, 10, 20},   {43, {ssCtrl}, 43, 53, 63},
      {6, {}, 6, 16, 26},    {95, {}, 90, 100, 110}, {200, {}, 200, 210, 220},
  };
  for (const Case& Cs : Cases) {
    M->SetRotation(10);
    B->SetRotation(20);
    C->SetRotation(30);
    RotateTo(Cs.Angle, Cs.Shift);
    EXPECT_EQ(M->Rotation(), Cs.M) << Cs.Angle;
    EXPECT_EQ(B->Rotation(), Cs.B) << Cs.Angle;
    EXPECT_EQ(C->Rotation(), Cs.C) << Cs.Angle;
  }
  // A negative sum keeps its sign.
  M->SetRotation(100);
  B->SetRotation(0);
  RotateTo(80, {ssCtrl});
  EXPECT_EQ(M->Rotation(), 80);
  EXPECT_EQ(B->Rotation(), -20);
  SC.FMouseDownElement = nullptr;
}

TEST_F(SlideMoving, ClonesAreSelectedOnTopAndTakeTheMouseDown) {
  TkvSlideElement* A = Add(u"A", 100, 100, 40, 40);
  TkvSlideElement* B = Add(u"B", 200, 100, 40, 40);
  Add(u"C", 300, 100, 40, 40);
  A->SetSelected(true);
  B->SetSelected(true);
  BeginDrag(A, esMove);
  S->CloneSelectedElements();
  ASSERT_EQ(S->ElementCount(), 7);
  TkvSlideElement* CA = S->Elements(5);
  TkvSlideElement* CB = S->Elements(6);
  EXPECT_EQ(SC.FMouseDownElement, CA);
  EXPECT_FALSE(A->Selected());
  EXPECT_TRUE(CA->Selected() && CB->Selected());
  EXPECT_NE(CA->UID(), A->UID());
  EXPECT_EQ(CA->MasterElement(), nullptr);
  EXPECT_EQ(Screen(CA), Screen(A));
  // The drag that follows moves the copies, the originals stay.
  S->MoveSelectedElements(TPointF(0, 50), false);
  EndDrag();
  EXPECT_EQ(Screen(CA), "100.0 150.0 40.0 40.0");
  EXPECT_EQ(Screen(CB), "200.0 150.0 40.0 40.0");
  EXPECT_EQ(Screen(A), "100.0 100.0 40.0 40.0");
}

TEST_F(SlideMoving, TypedDimensionsKeepTheAspectWhenConstrained) {
  TkvSlideElement* A = Add(u"A", 100, 100, 80, 40);
  A->SetSelected(true);
  A->SetConstrainDims(true);
  S->SetTargetDimsSelectedElements(160, 2);
  EXPECT_EQ(Screen(A), "100.0 100.0 160.0 80.0");
  A->SetConstrainDims(false);
  S->SetTargetDimsSelectedElements(20, 3);
  EXPECT_EQ(Screen(A), "100.0 100.0 160.0 20.0");
  S->SetTargetDimsSelectedElements(50, 0);
  S->SetTargetDimsSelectedElements(60, 1);
  EXPECT_EQ(Screen(A), "50.0 60.0 160.0 20.0");
  S->SetTargetDimsSelectedElements(99, 7);
  EXPECT_EQ(Screen(A), "50.0 60.0 160.0 20.0");
  // A zero side leaves the other as it is.
  A->SetConstrainDims(true);
  S->SetTargetDimsSelectedElements(0, 3);
  S->SetTargetDimsSelectedElements(120, 2);
  EXPECT_EQ(Screen(A), "50.0 60.0 120.0 0.0");
}

// ---------------------------------------------------------------------------------------------
// Arranging
// ---------------------------------------------------------------------------------------------

TEST_F(SlideMoving, LayerStepsStayAboveTheAudioAndKeepTheirOrder) {
  TkvSlideElement* A = Add(u"A", 10, 10, 10, 10);
  TkvSlideElement* B = Add(u"B", 10, 10, 10, 10);
  TkvSlideElement* C = Add(u"C", 10, 10, 10, 10);
  TkvSlideElement* D = Add(u"D", 10, 10, 10, 10);
  EXPECT_TRUE(S->GetSelectionMoveFlags().Empty());
  // Two adjacent below an unselected one move above it together.
  A->SetSelected(true);
  B->SetSelected(true);
  EXPECT_EQ(S->GetSelectionMoveFlags(), (TkvElementSelectionMoveFlags{esmfBringToFront, esmfMoveUp}));
  S->SelectedMoveUp();
  EXPECT_EQ(Order(), "C A B D");
  S->SelectedMoveUp();
  EXPECT_EQ(Order(), "C D A B");
  EXPECT_EQ(S->GetSelectionMoveFlags(), (TkvElementSelectionMoveFlags{esmfSendToBack, esmfMoveDown}));
  S->SelectedSendToBack();
  EXPECT_EQ(Order(), "A B C D");
  S->SelectedMoveDown();
  EXPECT_EQ(Order(), "A B C D") << "never below index 2";
  // A hidden element below is passed over; with only hidden ones below, nothing moves.
  S->UnSelectElements();
  B->SetSelected(true);
  A->SetHidden(true);
  EXPECT_EQ(S->GetSelectionMoveFlags(), (TkvElementSelectionMoveFlags{esmfBringToFront, esmfMoveUp}));
  S->SelectedMoveDown();
  EXPECT_EQ(Order(), "A B C D");
  A->SetHidden(false);
  S->UnSelectElements();
  D->SetSelected(true);
  C->SetHidden(true);
  S->SelectedMoveDown();
  EXPECT_EQ(Order(), "A D B C") << "past the hidden one to the first visible";
  C->SetHidden(false);

  // Bringing the topmost to the front still logs its reorder.
  S->UnSelectElements();
  C->SetSelected(true);
  Stack->Clear();
  S->SelectedBringToFront();
  EXPECT_EQ(Order(), "A D B C");
  EXPECT_TRUE(Stack->CanUndo());
  EXPECT_TRUE(C->IsMasterOverride(mofLayerOrder));
}

TEST_F(SlideMoving, ReordersRepeatOnTheChildUnlessItKeepsItsOwnOrder) {
  TkvSlideElement* A = Add(u"A", 10, 10, 10, 10);
  TkvSlideElement* B = Add(u"B", 10, 10, 10, 10);
  Add(u"C", 10, 10, 10, 10);
  TkvSlide* Child = AddSlide(P, u"Child");
  Child->InitUndoStackInfo(Stack);
  Child->SetMasterSlide(S);
  auto ChildOrder = [&] {
    std::string R;
    for (int32_t I = 2; I < Child->ElementCount(); ++I)
      R += (R.empty() ? "" : " ") + UTF16ToUTF8(Child->Elements(I)->UID());
    return R;
  };
  ASSERT_EQ(ChildOrder(), "A B C");
  A->SetSelected(true);
  S->SelectedBringToFront();
  EXPECT_EQ(Order(), "B C A");
  EXPECT_EQ(ChildOrder(), "B C A");
  // The moved element now keeps its own layer order on the master; mark the child's too.
  Child->Elements(Child->IndexOfElementByUID(u"B"))->AddMasterOverride(mofLayerOrder, false);
  S->UnSelectElements();
  B->SetSelected(true);
  S->SelectedBringToFront();
  EXPECT_EQ(Order(), "C A B");
  EXPECT_EQ(ChildOrder(), "B C A");
}

TEST_F(SlideMoving, AlignAndDistribute) {
  TkvSlideElement* A = Add(u"A", 100, 100, 100, 40);
  TkvSlideElement* B = Add(u"B", 300, 200, 200, 40);
  // One element aligns to the output; within 0.49 it is left alone.
  A->SetSelected(true);
  S->SelectedAlignLeft();
  EXPECT_EQ(Screen(A), "0.0 100.0 100.0 40.0");
  A->SetPositionLow(0.4f / OutW, 100 / OutH, 100 / OutW, 40 / OutH);
  S->SelectedAlignLeft();
  EXPECT_NEAR(A->ScreenDims().Left, 0.4f, 1e-3);
  S->SelectedAlignBottom();
  EXPECT_EQ(Screen(A), "0.4 320.0 100.0 40.0");
  // Two centre on the middle of their common bounds.
  A->SetPositionLow(100 / OutW, 100 / OutH, 100 / OutW, 40 / OutH);
  B->SetSelected(true);
  S->SelectedAlignCenter();
  EXPECT_EQ(Screen(A), "250.0 100.0 100.0 40.0");
  EXPECT_EQ(Screen(B), "200.0 200.0 200.0 40.0");
  S->SelectedAlignTop();
  EXPECT_EQ(Screen(B), "200.0 100.0 200.0 40.0");

  // Five distributed: the outer two stay, the others at a quarter, a half, three quarters.
  S->UnSelectElements();
  std::vector<TkvSlideElement*> Row;
  const float Lefts[] = {0, 500, 60, 70, 80};
  for (int32_t I = 0; I < 5; ++I) {
    Row.push_back(Add(String(u"R") + IntToStr(I), Lefts[I], 300, 20, 20));
    Row.back()->SetSelected(true);
  }
  S->SelectedDistributeHorz();
  std::vector<long> Centres;
  for (TkvSlideElement* E : Row) Centres.push_back(std::lround(E->ScreenDims().Left + 10));
  // Each target takes the nearest element not yet placed, so the three inner ones swap ends.
  EXPECT_EQ(Centres, (std::vector<long>{10, 510, 385, 260, 135}));
  // Two are no distribution.
  S->UnSelectElements();
  Row[2]->SetSelected(true);
  Row[3]->SetSelected(true);
  S->SelectedDistributeEvenly();
  EXPECT_NEAR(Row[2]->ScreenDims().Left, 375, 1e-3);
  // Elements the outline selected count, but only those selected here move: one alone has
  // no outer pair and nothing moves.
  S->UnSelectElements();
  Row[0]->SetSelected(true);
  for (int32_t I : {1, 2, 3}) Row[I]->SetInternalSelected(true);
  S->SelectedDistributeHorz();
  EXPECT_NEAR(Row[0]->ScreenDims().Left, 0, 1e-3);
  for (int32_t I : {1, 2, 3}) Row[I]->SetInternalSelected(false);
}

TEST_F(SlideMoving, FlipsAndLocks) {
  TkvSlideElement* A = Add(u"A", 100, 100, 40, 40);
  TkvSlideElement* B = Add(u"B", 200, 100, 40, 40);
  A->SetRotation(90);
  A->SetSelected(true);
  S->FlipSelected(true, fsElement, true);
  EXPECT_TRUE(A->IsFlipped());
  EXPECT_EQ(A->Rotation(), 270);
  S->FlipSelected(true, fsElement, true);
  EXPECT_FALSE(A->IsFlipped());
  EXPECT_EQ(A->Rotation(), 90);
  S->FlipSelected(true, fsElement, false);
  EXPECT_TRUE(A->IsFlipped());
  EXPECT_EQ(A->Rotation(), 90);
  EXPECT_FALSE(B->IsFlipped());
  // The background fill flips without being selected; an element's fill only when selected.
  TkvSlideElement* Background = S->Elements(0);
  ASSERT_EQ(Background->UID(), u"BACKGROUND");
  S->FlipSelected(false, fsBackground, false);
  EXPECT_TRUE(Background->ForegroundPainter()->IsFlipped());
  S->FlipSelected(false, fsElement, true);
  EXPECT_TRUE(A->BackgroundPainter()->IsFlipped());
  EXPECT_EQ(A->BackgroundPainter()->Rotation(), 90 + 180) << "painted turned with its element";
  EXPECT_FALSE(B->BackgroundPainter()->IsFlipped());

  // Locking a mixed selection touches only the movable ones.
  B->SetStylePropertyValue(u"Element", u"Static", dtBoolean, Variant(true));
  B->SetSelected(true);
  Stack->Clear();
  S->SelectedLockElement();
  EXPECT_TRUE(A->StaticElement() && B->StaticElement());
  ASSERT_TRUE(Stack->Undo());
  EXPECT_FALSE(A->StaticElement());
  EXPECT_TRUE(B->StaticElement());
  ASSERT_TRUE(Stack->Redo());
  S->SelectedUnLockElement();
  EXPECT_FALSE(A->StaticElement() || B->StaticElement());
}

// ---------------------------------------------------------------------------------------------
// Copies, re-preparing and failures
// ---------------------------------------------------------------------------------------------

TEST_F(SlideMoving, ACopyHasItsOwnUidNoMasterAndAThemeTitleStartsEmpty) {
  auto* Theme = new TkvPresentation(P->Themes(), ptPresentationTheme);
  TkvSlide* ThemeSlide = AddSlide(Theme, u"MASTER");
  struct Case {
    const char* Name;
    TkvSlide* Slide;
    const char16_t* UID;
    const char16_t* Text;
  } Cases[] = {
      {"a theme's title", ThemeSlide, u"TITLE", u""},
      {"a theme's own text", ThemeSlide, u"NOTE", u"Heading"},
      {"a presentation's title", S, u"TITLE", u"Heading"},
  };
  TkvSlideElement* Elsewhere = Add(u"ELSEWHERE", 0, 0, 10, 10);
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TkvSlideElement* Source = TkvPresentationsLoaderOps::CreateTextElement(C.Slide, C.UID);
    TextOf(Source)->SetPlainText(u"Heading");
    Source->SetMasterElement(Elsewhere);
    Source->SetFromMaster(true);
    const int32_t Count = C.Slide->ElementCount();
    TkvSlideElement* Copy = C.Slide->CopyElement(Source);
    Source->SetMasterElement(nullptr);
    ASSERT_EQ(C.Slide->ElementCount(), Count + 1);
    EXPECT_EQ(C.Slide->Elements(Count), Copy) << "appended on top";
    EXPECT_EQ(TextOf(Copy)->PlainText(), C.Text);
    EXPECT_EQ(TextOf(Source)->PlainText(), u"Heading") << "the source keeps its text";
    EXPECT_FALSE(Copy->UID().empty());
    EXPECT_NE(Copy->UID(), Source->UID());
    EXPECT_EQ(Copy->MasterElement(), nullptr);
    EXPECT_FALSE(Copy->FromMaster());
    EXPECT_EQ(Copy->ElementType(), etText);
  }
}

TEST_F(SlideMoving, SizingTextPreparesTheSlideAgainOnceTheBatchesAreClosed) {
  TkvSlideElement* Text = TkvPresentationsLoaderOps::CreateTextElement(S, u"X");
  Text->SetPositionLow(100 / OutW, 100 / OutH, 200 / OutW, 60 / OutH);
  TextOf(Text)->SetPlainText(u"Grace");
  auto* Picture = new lmrtest::TTestMediaResource(rtImage, u"picture");
  const std::shared_ptr<lmrtest::TTestMediaLog> Log = Picture->Log();
  TkvSlideElement* Image = Add(u"I", 350, 100, 80, 60);
  Image->BackgroundPainter()->SetResource(Picture);
  Image->AddMasterOverride(mofBackground, false);
  S->InitResourceData();
  S->AquireResourceData();
  S->PrepareSlide(false);
  ASSERT_TRUE(Text->Prepared() && Image->Prepared());
  // What the slide's state was whenever an element's content prepared.
  std::vector<std::string> Seen;
  Log->OnPrepare = [&] {
    Seen.push_back(std::string(S->IsUpdating() ? "slide batch open" : "slide batch closed") +
                   (SC.IsUpdating() ? ", controller batch open" : ", controller batch closed") +
                   (S->LoggingUndoAction() != 0 ? ", undo step open" : ""));
  };
  struct Case {
    const char* Name;
    std::vector<TkvSlideElement*> Selected;
    bool Prepares;
  } Cases[] = {{"text and image", {Text, Image}, true}, {"image alone", {Image}, false}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Seen.clear();
    S->UnSelectElements();
    for (TkvSlideElement* E : C.Selected) E->SetSelected(true);
    BeginDrag(C.Selected.front(), esRightCenter);
    for (int32_t Step = 1; Step <= 3; ++Step) S->SizeSelectedElements(TPointF(4.0f * Step, 0), esRightCenter, {ssCtrl});
    EndDrag();
    EXPECT_EQ(Image->Prepared(), C.Prepares);
    if (C.Prepares) {
      EXPECT_TRUE(Text->Prepared());
      EXPECT_EQ(Seen, std::vector<std::string>(3, "slide batch closed, controller batch closed"));
    } else {
      EXPECT_TRUE(Seen.empty());
    }
  }
  Log->OnPrepare = nullptr;
  S->ReleaseResourceData();
}

TEST_F(SlideMoving, AStepThatRaisesLeavesNoBatchNoOpenUndoStepAndNoElementInChange) {
  TkvSlideElement* A = Add(u"A", 100, 100, 80, 50);
  TkvSlideElement* B = Add(u"B", 300, 200, 80, 50);
  TkvSlideElement* C3 = Add(u"C", 500, 200, 80, 50);
  struct Case {
    const char* Name;
    TkvSlideElementSizer Sizer;
    std::function<void()> Step;
  } Cases[] = {
      {"move", esMove, [&] { S->MoveSelectedElements(TPointF(20, 0), true); }},
      {"size", esBottomRight, [&] { S->SizeSelectedElements(TPointF(20, 10), esBottomRight, {}); }},
      {"typed dimensions", esNone, [&] { S->SetTargetDimsSelectedElements(120, 2); }},
      {"rotate", esRotate, [&] { S->RotateSelectedElements(TPointF(30, 0), esRotate, {}); }},
      {"align", esNone, [&] { S->SelectedAlignLeft(); }},
      {"distribute", esNone, [&] { S->SelectedDistributeHorz(); }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    S->UnSelectElements();
    for (TkvSlideElement* E : {A, B, C3}) E->SetSelected(true);
    if (C.Sizer != esNone) BeginDrag(A, C.Sizer);
    SC.FMouseDownPos = TPointF(140, 90);
    Stack->Clear();
    Context->FailAfter = 0;
    EXPECT_THROW(C.Step(), Exception);
    Context->FailAfter = -1;
    EndDrag();
    EXPECT_FALSE(SC.IsUpdating());
    EXPECT_FALSE(S->IsUpdating());
    EXPECT_EQ(S->LoggingUndoAction(), 0);
    EXPECT_FALSE(A->InDimsChange() || B->InDimsChange() || C3->InDimsChange());
    EXPECT_EQ(Screen(A), "100.0 100.0 80.0 50.0");
    // The next command is a step of its own, not part of one left open.
    S->UnSelectElements();
    A->SetSelected(true);
    S->SelectedAlignTop();
    EXPECT_EQ(Stack->UndoCaption(), u"Align Top");
    ASSERT_TRUE(Stack->Undo());
    EXPECT_EQ(Screen(A), "100.0 100.0 80.0 50.0");
  }
}

TEST_F(SlideMoving, MoveUpOnAMasterKeepsTwoAdjacentInOrderThereAndOnTheChild) {
  TkvSlideElement* A = Add(u"A", 10, 10, 10, 10);
  TkvSlideElement* B = Add(u"B", 10, 10, 10, 10);
  Add(u"C", 10, 10, 10, 10);
  Add(u"D", 10, 10, 10, 10);
  TkvSlide* Child = AddSlide(P, u"Child");
  Child->InitUndoStackInfo(Stack);
  Child->SetMasterSlide(S);
  auto ChildOrder = [&] {
    std::string R;
    for (int32_t I = 2; I < Child->ElementCount(); ++I)
      R += (R.empty() ? "" : " ") + UTF16ToUTF8(Child->Elements(I)->UID());
    return R;
  };
  ASSERT_EQ(ChildOrder(), "A B C D");
  A->SetSelected(true);
  B->SetSelected(true);
  Stack->Clear();
  S->SelectedMoveUp();
  EXPECT_EQ(Order(), "C A B D");
  EXPECT_EQ(ChildOrder(), "C A B D");
  S->SelectedMoveUp();
  EXPECT_EQ(Order(), "C D A B");
  EXPECT_EQ(ChildOrder(), "C D A B");
  // Both steps extend one undo step, which takes the child back too.
  ASSERT_TRUE(Stack->Undo());
  EXPECT_FALSE(Stack->CanUndo());
  EXPECT_EQ(Order(), "A B C D");
  EXPECT_EQ(ChildOrder(), "A B C D");
}

}  // namespace
