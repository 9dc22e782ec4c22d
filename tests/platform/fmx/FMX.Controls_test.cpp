#include "FMX.Controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "FMX.Layouts.h"
#include "System.TypInfo.h"
#include "TestScene.h"

using lmrtest::TTestScene;

namespace {

// A control that writes its input and focus events into a shared log as "<tag>.<event>".
class TLogControl : public TControl {
 public:
  TLogControl(TFmxObject* AParent, std::string ATag, std::vector<std::string>* ALog, const TRectF& R)
      : TControl(nullptr), Tag(std::move(ATag)), Log(ALog) {
    SetBoundsRect(R);
    SetParent(AParent);
  }

  void MouseDown(TMouseButton B, TShiftState S, float X, float Y) override {
    Say("down " + Pt(X, Y));
    TControl::MouseDown(B, S, X, Y);
  }
  void MouseMove(TShiftState S, float X, float Y) override {
    Say("move " + Pt(X, Y));
    TControl::MouseMove(S, X, Y);
  }
  void MouseUp(TMouseButton B, TShiftState S, float X, float Y) override {
    Say("up " + Pt(X, Y));
    TControl::MouseUp(B, S, X, Y);
  }
  void DoMouseEnter() override {
    Say("enter");
    TControl::DoMouseEnter();
  }
  void DoMouseLeave() override {
    Say("leave");
    TControl::DoMouseLeave();
  }
  void DoEnter() override {
    Say("focus");
    TControl::DoEnter();
  }
  void DoExit() override {
    Say("unfocus");
    TControl::DoExit();
  }
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState S) override {
    Say("key " + std::to_string(Key));
    if (Swallow) Key = 0, KeyChar = 0;
    TControl::KeyDown(Key, KeyChar, S);
  }
  void DialogKey(uint16_t& Key, TShiftState S) override {
    Say("dialog " + std::to_string(Key));
    if (Key == DialogKeyTaken) Key = 0;
    TControl::DialogKey(Key, S);
  }
  void AfterDialogKey(uint16_t& Key, TShiftState S) override {
    Say("after " + std::to_string(Key));
    if (Key == AfterKeyTaken) Key = 0;
    TControl::AfterDialogKey(Key, S);
  }
  void Click() override {
    Say("click");
    TControl::Click();
  }
  void Paint() override { Say("paint"); }
  void DoRealign() override {
    ++Realigns;
    TControl::DoRealign();
  }

  std::string Tag;
  std::vector<std::string>* Log;
  bool Swallow = false;
  uint16_t DialogKeyTaken = 0xFFFF;
  uint16_t AfterKeyTaken = 0xFFFF;
  int Realigns = 0;

 private:
  static std::string Pt(float X, float Y) {
    return std::to_string(int(std::lround(X))) + "," + std::to_string(int(std::lround(Y)));
  }
  void Say(const std::string& What) {
    if (Log) Log->push_back(Tag + "." + What);
  }
};

TRectF BoundsOf(const TControl* C) { return C->BoundsRect(); }

void ExpectRect(const TRectF& Actual, const TRectF& Expected, const std::string& What) {
  EXPECT_NEAR(Actual.Left, Expected.Left, 0.01) << What;
  EXPECT_NEAR(Actual.Top, Expected.Top, 0.01) << What;
  EXPECT_NEAR(Actual.Right, Expected.Right, 0.01) << What;
  EXPECT_NEAR(Actual.Bottom, Expected.Bottom, 0.01) << What;
}

// ---------------------------------------------------------------------------
// Alignment
// ---------------------------------------------------------------------------

// Every mode alone in a 200 × 100 parent with padding 10 (left), 5 (top), 20 (right),
// 15 (bottom); the child starts at (30, 40) sized 40 × 20 with margins 1, 2, 3, 4.
TEST(ControlAlignTest, EachModeWithMarginsAndPadding) {
  struct TCase {
    TAlignLayout Align;
    TRectF Expected;
  };
  // Padded rectangle: (10, 5)-(180, 85); less margins: (11, 7)-(177, 81), 166 × 74.
  const TCase Cases[] = {
      {TAlignLayout::None, {30, 40, 70, 60}},
      {TAlignLayout::Top, {11, 7, 177, 27}},
      {TAlignLayout::MostTop, {11, 7, 177, 27}},
      {TAlignLayout::Bottom, {11, 61, 177, 81}},
      {TAlignLayout::MostBottom, {11, 61, 177, 81}},
      {TAlignLayout::Left, {11, 7, 51, 81}},
      {TAlignLayout::MostLeft, {11, 7, 51, 81}},
      {TAlignLayout::Right, {137, 7, 177, 81}},
      {TAlignLayout::MostRight, {137, 7, 177, 81}},
      {TAlignLayout::Client, {11, 7, 177, 81}},
      {TAlignLayout::Contents, {1, 2, 197, 96}},
      {TAlignLayout::Center, {74, 34, 114, 54}},
      {TAlignLayout::VertCenter, {11, 34, 177, 54}},
      {TAlignLayout::HorzCenter, {74, 7, 114, 81}},
      {TAlignLayout::Horizontal, {11, 40, 177, 60}},
      {TAlignLayout::Vertical, {30, 7, 70, 81}},
      {TAlignLayout::Scale, {30, 40, 70, 60}},
      // 40 × 20 scaled by min(166 / 40, 74 / 20) = 3.7: 148 × 74.
      {TAlignLayout::Fit, {20, 7, 168, 81}},
      {TAlignLayout::FitLeft, {11, 7, 159, 81}},
      {TAlignLayout::FitRight, {29, 7, 177, 81}},
  };
  for (const TCase& C : Cases) {
    TLayout Parent(nullptr);
    Parent.SetSize(200, 100);
    Parent.Padding()->SetRect(TRectF(10, 5, 20, 15));
    auto* Child = new TLayout(nullptr);
    Child->SetBounds(30, 40, 40, 20);
    Child->Margins()->SetRect(TRectF(1, 2, 3, 4));
    Child->SetParent(&Parent);
    Child->SetAlign(C.Align);
    ExpectRect(BoundsOf(Child), C.Expected, "align " + std::to_string(int(C.Align)));
  }
}

TEST(ControlAlignTest, EdgesShareTheRestAndMostEdgesComeFirst) {
  TLayout Parent(nullptr);
  Parent.SetSize(100, 100);
  auto Make = [&](TAlignLayout A, float W, float H) {
    auto* C = new TLayout(nullptr);
    C->SetSize(W, H);
    C->SetParent(&Parent);
    C->SetAlign(A);
    return C;
  };
  // Added in an order that differs from the order of placement.
  TLayout* Client = Make(TAlignLayout::Client, 1, 1);
  TLayout* Left = Make(TAlignLayout::Left, 10, 1);
  TLayout* Top = Make(TAlignLayout::Top, 1, 20);
  TLayout* MostLeft = Make(TAlignLayout::MostLeft, 5, 1);
  TLayout* Bottom = Make(TAlignLayout::Bottom, 1, 30);
  ExpectRect(BoundsOf(MostLeft), {0, 0, 5, 100}, "MostLeft takes the full height");
  ExpectRect(BoundsOf(Top), {5, 0, 100, 20}, "Top after MostLeft");
  ExpectRect(BoundsOf(Bottom), {5, 70, 100, 100}, "Bottom");
  ExpectRect(BoundsOf(Left), {5, 20, 15, 70}, "Left between Top and Bottom");
  ExpectRect(BoundsOf(Client), {15, 20, 100, 70}, "Client takes the rest");
  // A hidden child gives its room back.
  Top->SetVisible(false);
  ExpectRect(BoundsOf(Client), {15, 0, 100, 70}, "Client after Top hidden");
  // The parent's size change reaches the children.
  Parent.SetSize(200, 100);
  ExpectRect(BoundsOf(Client), {15, 0, 200, 70}, "Client after resize");
}

TEST(ControlAlignTest, ScaleFollowsTheParentAndFitKeepsTheAspect) {
  TLayout Parent(nullptr);
  Parent.SetSize(100, 50);
  auto* Scaled = new TLayout(nullptr);
  Scaled->SetBounds(10, 10, 20, 10);
  Scaled->SetParent(&Parent);
  Scaled->SetAlign(TAlignLayout::Scale);
  auto* Fit = new TLayout(nullptr);
  Fit->SetSize(30, 10);
  Fit->SetParent(&Parent);
  Fit->SetAlign(TAlignLayout::Fit);
  Parent.SetSize(200, 150);
  ExpectRect(BoundsOf(Scaled), {20, 30, 60, 60}, "Scale doubles x and triples y");
  EXPECT_NEAR(Fit->Width() / Fit->Height(), 3.0, 1e-3);
  ExpectRect(BoundsOf(Fit), {0, 41.6667f, 200, 108.3333f}, "Fit");
  // Back down: the aspect stays, whatever the size on the way was.
  Parent.SetSize(60, 100);
  EXPECT_NEAR(Fit->Width() / Fit->Height(), 3.0, 1e-3);
  EXPECT_NEAR(Fit->Width(), 60, 1e-3);
}

TEST(ControlAlignTest, OneRealignPerUpdateBatch) {
  std::vector<std::string> Log;
  TLogControl Parent(nullptr, "p", nullptr, {0, 0, 300, 300});
  Parent.Realigns = 0;
  Parent.BeginUpdate();
  for (int I = 0; I < 5; ++I) {
    auto* C = new TLayout(nullptr);
    C->SetParent(&Parent);
    C->SetAlign(TAlignLayout::Top);
    C->Margins()->SetTop(2);
  }
  Parent.Padding()->SetRect(TRectF(4, 4, 4, 4));
  Parent.SetSize(400, 400);
  EXPECT_EQ(Parent.Realigns, 0);
  Parent.EndUpdate();
  EXPECT_EQ(Parent.Realigns, 1);
  // The fifth strip: padding 4, four strips of 50 with their margins of 2, its own margin.
  EXPECT_FLOAT_EQ(static_cast<TControl*>(Parent.Children()[4])->Position()->Y(), 4 + 4 * (2 + 50) + 2);
  // Outside a batch each change realigns on its own.
  Parent.Padding()->SetLeft(8);
  EXPECT_EQ(Parent.Realigns, 2);
}

// ---------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------

TEST(ControlGeometryTest, MatricesThroughScaleRotationAndParents) {
  TLayout Parent(nullptr);
  Parent.SetBounds(100, 50, 200, 200);
  Parent.Scale()->SetPoint(TPointF(2, 2));
  auto* Child = new TLayout(nullptr);
  Child->SetBounds(10, 20, 40, 20);
  Child->SetParent(&Parent);
  const TPointF A = Child->LocalToAbsolute(TPointF(0, 0));
  EXPECT_NEAR(A.X, 120, 1e-3);
  EXPECT_NEAR(A.Y, 90, 1e-3);
  // Rotation by 90° about the centre (20, 10): the local top-left corner goes to (30, -10).
  Child->SetRotationAngle(90);
  const TPointF R = Child->LocalToAbsolute(TPointF(0, 0));
  EXPECT_NEAR(R.X, 100 + 2 * (10 + 30), 1e-3);
  EXPECT_NEAR(R.Y, 50 + 2 * (20 - 10), 1e-3);
  const TPointF Back = Child->AbsoluteToLocal(R);
  EXPECT_NEAR(Back.X, 0, 1e-3);
  EXPECT_NEAR(Back.Y, 0, 1e-3);
  // The absolute rectangle is the rotated box: 20 wide, 40 high, scaled by 2.
  const TRectF AR = Child->AbsoluteRect();
  EXPECT_NEAR(AR.Width(), 40, 1e-3);
  EXPECT_NEAR(AR.Height(), 80, 1e-3);
  // Moving the parent moves the child's absolute matrix (the cache is dropped).
  Parent.Position()->SetX(0);
  EXPECT_NEAR(Child->LocalToAbsolute(TPointF(0, 0)).X, 80, 1e-3);
  auto* Other = new TLayout(nullptr);
  Other->SetParent(&Parent);
  Other->SetBounds(5, 5, 10, 10);
  const TPointF InOther = Other->ConvertLocalPointFrom(Child, TPointF(0, 0));
  EXPECT_NEAR(InOther.X, 40 - 5, 1e-3);
  EXPECT_NEAR(InOther.Y, 10 - 5, 1e-3);
}

// A tree of layouts under a scene is moved, scaled, rotated, resized, re-parented (also
// through a plain object, which cuts the control chain) and thinned out by freeing, while
// random controls work out their matrices, inverses and update rectangles in between. After
// every step each control's absolute matrix, its inverse and update rectangle equal those
// worked out afresh from the local matrices: a move of an ancestor must reach every cached
// matrix below it, however it was filled.
TEST(ControlGeometryTest, CachedMatricesFollowEveryChangeUpTheTree) {
  TTestScene Scene;
  TFmxObject Holder(nullptr);
  std::mt19937 Rng(29);
  auto Pick = [&](size_t N) { return size_t(std::uniform_int_distribution<size_t>(0, N - 1)(Rng)); };
  auto Coord = [&] { return float(std::uniform_int_distribution<int>(-40, 40)(Rng)); };
  std::vector<TLayout*> All;
  auto Make = [&](TFmxObject* Parent) {
    auto* L = new TLayout(nullptr);
    L->SetBounds(Coord(), Coord(), 10 + float(Pick(30)), 10 + float(Pick(30)));
    L->SetClipChildren(Pick(2) == 0);
    L->SetParent(Parent);
    All.push_back(L);
  };
  Make(&Scene);
  for (int K = 0; K < 40; ++K) Make(All[Pick(All.size())]);
  Holder.SetParent(All[0]);

  // Afresh: the local matrices up the control chain (multiplied in the same order, so that
  // rounding gives the same rectangles), and the update rectangle built from them.
  std::function<TMatrix(const TControl*)> Reference = [&](const TControl* C) {
    return C->ParentControl() ? C->LocalMatrix() * Reference(C->ParentControl()) : C->LocalMatrix();
  };
  std::function<TRectF(const TControl*)> ReferenceRect = [&](const TControl* C) {
    const TMatrix M = Reference(C);
    float L = 1e30f, T = 1e30f, R = -1e30f, B = -1e30f;
    for (TPointF P :
         {TPointF(0, 0), TPointF(C->Width(), 0), TPointF(0, C->Height()), TPointF(C->Width(), C->Height())}) {
      P = P * M;
      L = std::min(L, P.X), T = std::min(T, P.Y), R = std::max(R, P.X), B = std::max(B, P.Y);
    }
    TRectF Rect(std::floor(L) - 1, std::floor(T) - 1, std::ceil(R) + 1, std::ceil(B) + 1);
    if (!C->ClipChildren())
      for (TFmxObject* O : C->Children())
        if (auto* K = dynamic_cast<TControl*>(O); K && K->Visible()) {
          const TRectF KR = ReferenceRect(K);
          Rect = TRectF(std::min(Rect.Left, KR.Left), std::min(Rect.Top, KR.Top), std::max(Rect.Right, KR.Right),
                        std::max(Rect.Bottom, KR.Bottom));
        }
    return Rect;
  };
  auto Near = [](const TMatrix& A, const TMatrix& B) {
    const float D[] = {A.m11 - B.m11, A.m12 - B.m12, A.m21 - B.m21, A.m22 - B.m22, A.m31 - B.m31, A.m32 - B.m32};
    return std::all_of(std::begin(D), std::end(D), [](float V) { return std::fabs(V) < 1e-2f; });
  };
  auto IsBelow = [](const TFmxObject* Object, const TFmxObject* Ancestor) {
    for (const TFmxObject* P = Object; P; P = P->Parent())
      if (P == Ancestor) return true;
    return false;
  };

  for (int Step = 0; Step < 3000; ++Step) {
    TLayout* C = All[Pick(All.size())];
    switch (Pick(9)) {
      case 0: C->Position()->SetPoint(TPointF(Coord(), Coord())); break;
      case 1: C->Scale()->SetPoint(TPointF(0.5f + float(Pick(4)) * 0.5f, 0.5f + float(Pick(4)) * 0.5f)); break;
      case 2: C->SetRotationAngle(float(Pick(4)) * 30); break;
      case 3: C->SetSize(10 + float(Pick(30)), 10 + float(Pick(30))); break;
      case 4: {
        TFmxObject* To = Pick(8) == 0 ? static_cast<TFmxObject*>(&Holder) : All[Pick(All.size())];
        if (C != All[0] && !IsBelow(To, C)) C->SetParent(To);
        break;
      }
      case 5:
        if (C != All[0] && C->ChildrenCount() == 0) {
          All.erase(std::find(All.begin(), All.end(), C));
          delete C;
          Make(All[Pick(All.size())]);
        }
        break;
      default:
        // Fill the caches of a few controls, as painting and hit tests do.
        for (int K = 0; K < 4; ++K) {
          TLayout* F = All[Pick(All.size())];
          switch (Pick(3)) {
            case 0: F->AbsoluteMatrix(); break;
            case 1: F->UpdateRect(); break;
            default: F->InvertAbsoluteMatrix(); break;
          }
        }
        break;
    }
    // A few at a time, so that most caches stay empty or old between steps; all of them now
    // and then.
    auto Check = [&](TLayout* L) {
      ASSERT_TRUE(Near(L->AbsoluteMatrix(), Reference(L))) << "step " << Step;
      ASSERT_TRUE(Near(L->InvertAbsoluteMatrix(), Reference(L).Inverse())) << "step " << Step;
      const TRectF U = L->UpdateRect(), E = ReferenceRect(L);
      ASSERT_TRUE(U.Left == E.Left && U.Top == E.Top && U.Right == E.Right && U.Bottom == E.Bottom)
          << "step " << Step << ": " << U.Left << ", " << U.Top << ", " << U.Right << ", " << U.Bottom << " instead of "
          << E.Left << ", " << E.Top << ", " << E.Right << ", " << E.Bottom;
    };
    if (Step % 250 == 249)
      for (TLayout* L : All) Check(L);
    else
      for (int K = 0; K < 2; ++K) Check(All[Pick(All.size())]);
    if (HasFatalFailure()) return;
  }
}

// ---------------------------------------------------------------------------
// Hit testing
// ---------------------------------------------------------------------------

TEST(ControlHitTest, TopmostTakesThePointAndHitTestOffPassesThrough) {
  TTestScene Scene;
  auto* Back = new TControl(nullptr);
  Back->SetBounds(0, 0, 100, 100);
  Back->SetParent(&Scene);
  auto* Front = new TControl(nullptr);
  Front->SetBounds(50, 50, 100, 100);
  Front->SetParent(Back);
  EXPECT_EQ(Scene.Controls.ObjectAtPoint(TPointF(60, 60)), static_cast<IControl*>(Front));
  Front->SetHitTest(false);
  EXPECT_EQ(Scene.Controls.ObjectAtPoint(TPointF(60, 60)), static_cast<IControl*>(Back));
  EXPECT_EQ(Scene.Controls.ObjectAtPoint(TPointF(120, 120)), nullptr);
  Front->SetHitTest(true);
  // A child outside its parent takes the point unless the parent clips it.
  EXPECT_EQ(Scene.Controls.ObjectAtPoint(TPointF(120, 120)), static_cast<IControl*>(Front));
  Back->SetClipChildren(true);
  EXPECT_EQ(Scene.Controls.ObjectAtPoint(TPointF(120, 120)), nullptr);
  EXPECT_EQ(Scene.Controls.ObjectAtPoint(TPointF(60, 60)), static_cast<IControl*>(Front));
  // A layout holds controls and lets the points between them through.
  auto* Layout = new TLayout(nullptr);
  Layout->SetBounds(0, 0, 100, 100);
  Layout->SetParent(&Scene);
  EXPECT_EQ(Scene.Controls.ObjectAtPoint(TPointF(60, 60)), static_cast<IControl*>(Front));
  EXPECT_EQ(Scene.Controls.ObjectAtPoint(TPointF(10, 10)), static_cast<IControl*>(Back));
  delete Layout;
  // Disabled and invisible controls take nothing.
  Front->SetEnabled(false);
  EXPECT_EQ(Scene.Controls.ObjectAtPoint(TPointF(60, 60)), static_cast<IControl*>(Back));
  Back->SetVisible(false);
  EXPECT_EQ(Scene.Controls.ObjectAtPoint(TPointF(60, 60)), nullptr);
}

TEST(ControlHitTest, RotationAndTouchExpansion) {
  TTestScene Scene;
  Scene.ScreenOffset = TPointF(1000, 1000);
  // 100 × 10 bar centred on (100, 100), turned upright.
  auto* Bar = new TControl(nullptr);
  Bar->SetBounds(50, 95, 100, 10);
  Bar->SetParent(&Scene);
  auto At = [&](float X, float Y) { return Bar->ObjectAtPoint(TPointF(X + 1000, Y + 1000)); };
  EXPECT_EQ(At(60, 100), static_cast<IControl*>(Bar));
  EXPECT_EQ(At(100, 60), nullptr);
  Bar->SetRotationAngle(90);
  EXPECT_EQ(At(60, 100), nullptr);
  EXPECT_EQ(At(100, 60), static_cast<IControl*>(Bar));
  EXPECT_EQ(At(108, 100), nullptr);
  Bar->TouchTargetExpansion()->SetRect(TRectF(5, 5, 5, 5));
  EXPECT_EQ(At(108, 100), static_cast<IControl*>(Bar));
}

// ---------------------------------------------------------------------------
// Mouse routing
// ---------------------------------------------------------------------------

TEST(ControlMouseTest, EnterAndLeaveFollowTheMouseButWaitForTheCapture) {
  TTestScene Scene;
  std::vector<std::string> Log;
  auto* A = new TLogControl(&Scene, "a", &Log, {0, 0, 50, 50});
  auto* B = new TLogControl(&Scene, "b", &Log, {60, 0, 110, 50});
  A->SetAutoCapture(true);
  Scene.Controls.MouseMove({}, 10, 10);
  Scene.Controls.MouseMove({}, 70, 10);
  Scene.Controls.MouseMove({}, 20, 10);
  EXPECT_EQ(Log, (std::vector<std::string>{"a.enter", "a.move 10,10", "a.leave", "b.enter", "b.move 10,10", "b.leave",
                                           "a.enter", "a.move 20,10"}));
  Log.clear();
  Scene.Controls.MouseDown(mbLeft, {ssLeft}, 20, 10);
  EXPECT_EQ(Scene.GetCaptured(), static_cast<IControl*>(A));
  // Over B with the capture held: A gets the moves in its own coordinates, nobody enters.
  Scene.Controls.MouseMove({ssLeft}, 80, 20);
  EXPECT_TRUE(A->IsMouseOver());
  EXPECT_FALSE(B->IsMouseOver());
  Scene.Controls.MouseUp(mbLeft, {}, 80, 20);
  EXPECT_EQ(Log, (std::vector<std::string>{"a.down 20,10", "a.move 80,20", "a.up 80,20", "a.leave", "b.enter"}));
  EXPECT_EQ(Scene.GetCaptured(), nullptr);
  EXPECT_TRUE(B->IsMouseOver());
}

TEST(ControlMouseTest, ClickNeedsPressAndReleaseOverTheControl) {
  TTestScene Scene;
  std::vector<std::string> Log;
  auto* A = new TLogControl(&Scene, "a", &Log, {0, 0, 50, 50});
  new TLogControl(&Scene, "b", &Log, {60, 0, 110, 50});
  A->SetAutoCapture(true);
  Scene.Controls.MouseDown(mbLeft, {ssLeft}, 10, 10);
  Scene.Controls.MouseUp(mbLeft, {}, 12, 12);
  Scene.Controls.MouseDown(mbLeft, {ssLeft}, 10, 10);
  Scene.Controls.MouseUp(mbLeft, {}, 70, 10);
  int Clicks = 0;
  for (const std::string& L : Log) Clicks += L == "a.click";
  EXPECT_EQ(Clicks, 1);
}

TEST(ControlMouseTest, WheelBubblesToTheFirstHandler) {
  TTestScene Scene;
  auto* Outer = new TControl(nullptr);
  Outer->SetBounds(0, 0, 100, 100);
  Outer->SetParent(&Scene);
  auto* Inner = new TControl(nullptr);
  Inner->SetBounds(10, 10, 20, 20);
  Inner->SetParent(Outer);
  int OuterDelta = 0, InnerCalls = 0;
  Inner->OnMouseWheel = [&](TObject*, TShiftState, int32_t, bool&) { ++InnerCalls; };
  Outer->OnMouseWheel = [&](TObject*, TShiftState, int32_t D, bool& Handled) {
    OuterDelta = D;
    Handled = true;
  };
  Scene.Controls.MouseMove({}, 15, 15);
  bool Handled = false;
  Scene.Controls.MouseWheel({}, -120, Handled);
  EXPECT_TRUE(Handled);
  EXPECT_EQ(InnerCalls, 1);
  EXPECT_EQ(OuterDelta, -120);
}

class TTestMenu : public TCustomPopupMenu {
 public:
  using TCustomPopupMenu::TCustomPopupMenu;
  void Popup(float X, float Y) override { Shown.push_back(TPointF(X, Y)); }
  std::vector<TPointF> Shown;
};

TEST(ControlMouseTest, RightButtonShowsTheNearestPopupMenu) {
  TTestScene Scene;
  Scene.ScreenOffset = TPointF(500, 300);
  auto* Outer = new TControl(nullptr);
  Outer->SetBounds(0, 0, 100, 100);
  Outer->SetParent(&Scene);
  auto* Inner = new TControl(nullptr);
  Inner->SetBounds(10, 10, 20, 20);
  Inner->SetParent(Outer);
  auto Menu = std::make_unique<TTestMenu>(nullptr);
  Outer->SetPopupMenu(Menu.get());
  Scene.Controls.MouseDown(mbRight, {ssRight}, 15, 15);
  Scene.Controls.MouseUp(mbRight, {}, 15, 15);
  ASSERT_EQ(Menu->Shown.size(), 1u);
  EXPECT_EQ(Menu->Shown[0], TPointF(515, 315));
  EXPECT_EQ(Menu->PopupComponent(), Outer);
  // A freed menu is forgotten by the control.
  Menu.reset();
  EXPECT_EQ(Outer->PopupMenu(), nullptr);
  Scene.Controls.MouseUp(mbRight, {}, 15, 15);
}

TEST(ControlMouseTest, AControlFreedWhileCapturedHoveredAndFocusedIsDropped) {
  TTestScene Scene;
  std::vector<std::string> Log;
  auto* Box = new TControl(nullptr);
  Box->SetBounds(0, 0, 100, 100);
  Box->SetParent(&Scene);
  auto* A = new TLogControl(Box, "a", &Log, {0, 0, 50, 50});
  A->SetCanFocus(true);
  A->SetAutoCapture(true);
  Scene.Controls.MouseMove({}, 10, 10);
  Scene.Controls.MouseDown(mbLeft, {ssLeft}, 10, 10);
  ASSERT_EQ(Scene.GetFocused(), static_cast<IControl*>(A));
  ASSERT_EQ(Scene.GetCaptured(), static_cast<IControl*>(A));
  delete Box;  // frees A inside it
  EXPECT_EQ(Scene.GetFocused(), nullptr);
  EXPECT_EQ(Scene.GetCaptured(), nullptr);
  EXPECT_EQ(Scene.GetHovered(), nullptr);
  Scene.Controls.MouseMove({}, 20, 20);
  Scene.Controls.MouseUp(mbLeft, {}, 20, 20);
  uint16_t Key = vkTab;
  char16_t Ch = 0;
  Scene.Controls.KeyDown(Key, Ch, {});

  // Taken out of the root (not freed): the same.
  auto* B = new TLogControl(&Scene, "b", &Log, {0, 0, 50, 50});
  B->SetCanFocus(true);
  B->SetFocus();
  Scene.Controls.MouseMove({}, 10, 10);
  ASSERT_EQ(Scene.GetHovered(), static_cast<IControl*>(B));
  std::unique_ptr<TLogControl> Owned(B);
  B->SetParent(nullptr);
  EXPECT_EQ(Scene.GetFocused(), nullptr);
  EXPECT_EQ(Scene.GetHovered(), nullptr);
  EXPECT_FALSE(B->IsFocused());
}

// A drop target by class, as a list that accepts dragged items is.
class TDropTarget : public TLayout {
 public:
  explicit TDropTarget(TComponent* AOwner) : TLayout(AOwner) { SetHitTest(true); }
  bool HandlesDragOver() const override { return true; }
  void DragOver(const TDragObject& Data, const TPointF& Point, TDragOperation& Operation) override {
    Operation = TDragOperation::Copy;
    Seen.push_back(Point);
    TLayout::DragOver(Data, Point, Operation);
  }
  std::vector<TPointF> Seen;
};

TEST(ControlDragTest, DragsGoToTheControlThatHandlesThemUpTheTree) {
  TTestScene Scene;
  auto* Target = new TDropTarget(nullptr);
  Target->SetBounds(0, 0, 100, 100);
  Target->SetParent(&Scene);
  auto* Inner = new TControl(nullptr);  // handles no drags: its parent takes them
  Inner->SetBounds(10, 10, 20, 20);
  Inner->SetParent(Target);
  auto* Other = new TControl(nullptr);
  Other->SetBounds(200, 0, 50, 50);
  Other->SetParent(&Scene);
  int Entered = 0, Left = 0, Dropped = 0;
  Target->OnDragEnter = [&](TObject*, const TDragObject&, const TPointF&) { ++Entered; };
  Target->OnDragLeave = [&](TObject*) { ++Left; };
  Target->OnDragDrop = [&](TObject*, const TDragObject& D, const TPointF&) { Dropped += D.Files.size() == 1; };
  TDragObject Data;
  Data.Files = {u"/tmp/psalm.png"};
  TDragOperation Op = TDragOperation::None;
  Scene.Controls.DragOver(Data, TPointF(15, 15), Op);
  EXPECT_EQ(Op, TDragOperation::Copy);
  EXPECT_TRUE(Target->IsDragOver());
  Scene.Controls.DragOver(Data, TPointF(50, 60), Op);
  ASSERT_EQ(Target->Seen.size(), 2u);
  EXPECT_EQ(Target->Seen[1], TPointF(50, 60));
  // Over a control that takes no drags: the target is left and nothing accepts.
  Op = TDragOperation::Move;
  Scene.Controls.DragOver(Data, TPointF(210, 10), Op);
  EXPECT_EQ(Op, TDragOperation::None);
  EXPECT_FALSE(Target->IsDragOver());
  Scene.Controls.DragOver(Data, TPointF(20, 20), Op);
  Scene.Controls.DragDrop(Data, TPointF(20, 20));
  EXPECT_EQ(Entered, 2);
  EXPECT_EQ(Left, 1);
  EXPECT_EQ(Dropped, 1);
  EXPECT_FALSE(Target->IsDragOver());
}

// ---------------------------------------------------------------------------
// Keys and focus
// ---------------------------------------------------------------------------

TEST(ControlKeyTest, ZeroedKeyStopsElseDialogKeyThenAfterDialogKey) {
  TTestScene Scene;
  std::vector<std::string> Log;
  auto* Edit = new TLogControl(&Scene, "edit", &Log, {0, 0, 50, 20});
  auto* Button = new TLogControl(&Scene, "button", &Log, {0, 30, 50, 50});
  Edit->SetCanFocus(true);
  Edit->SetFocus();
  Log.clear();
  uint16_t Key = vkReturn;
  char16_t Ch = 0;
  Edit->Swallow = true;
  Scene.Controls.KeyDown(Key, Ch, {});
  EXPECT_EQ(Log, std::vector<std::string>{"edit.key 13"});
  // Unconsumed: the tree's dialog keys, the topmost control first, then after-dialog keys.
  Edit->Swallow = false;
  Log.clear();
  Key = vkReturn;
  Scene.Controls.KeyDown(Key, Ch, {});
  EXPECT_EQ(Log, (std::vector<std::string>{"edit.key 13", "button.dialog 13", "edit.dialog 13", "button.after 13",
                                           "edit.after 13"}));
  EXPECT_EQ(Key, vkReturn);
  // The first control that takes the dialog key ends it.
  Button->DialogKeyTaken = vkEscape;
  Log.clear();
  Key = vkEscape;
  Scene.Controls.KeyDown(Key, Ch, {});
  EXPECT_EQ(Log, (std::vector<std::string>{"edit.key 27", "button.dialog 27"}));
  EXPECT_EQ(Key, 0);
}

TEST(ControlKeyTest, TabFollowsTabOrderSkippingWhatCannotFocus) {
  TTestScene Scene;
  std::vector<std::string> Log;
  auto* Panel = new TLayout(nullptr);
  Panel->SetParent(&Scene);
  auto* A = new TLogControl(Panel, "a", &Log, {0, 0, 10, 10});
  auto* B = new TLogControl(Panel, "b", &Log, {0, 0, 10, 10});
  auto* C = new TLogControl(Panel, "c", &Log, {0, 0, 10, 10});
  auto* D = new TLogControl(&Scene, "d", &Log, {0, 0, 10, 10});
  for (TControl* X :
       {static_cast<TControl*>(A), static_cast<TControl*>(B), static_cast<TControl*>(C), static_cast<TControl*>(D)})
    X->SetCanFocus(true);
  C->SetTabOrder(0);  // c, a, b inside the panel
  B->SetEnabled(false);
  std::vector<std::string> Order;
  auto Tab = [&](TShiftState Shift) {
    uint16_t Key = vkTab;
    char16_t Ch = 0;
    Scene.Controls.KeyDown(Key, Ch, Shift);
    EXPECT_EQ(Key, 0);
    Order.push_back(static_cast<TLogControl*>(Scene.GetFocused()->GetObject())->Tag);
  };
  for (int I = 0; I < 4; ++I) Tab({});
  EXPECT_EQ(Order, (std::vector<std::string>{"c", "a", "d", "c"}));
  Order.clear();
  Tab({ssShift});
  Tab({ssShift});
  EXPECT_EQ(Order, (std::vector<std::string>{"d", "a"}));
  // The focus change ran the old control's exit before the new one's enter.
  Log.clear();
  Tab({});
  EXPECT_EQ(Log, (std::vector<std::string>{"a.key 9", "d.dialog 9", "c.dialog 9", "a.dialog 9", "d.after 9",
                                           "c.after 9", "a.after 9", "a.unfocus", "d.focus"}));
  // Hiding the focused control takes the focus away.
  D->SetVisible(false);
  EXPECT_EQ(Scene.GetFocused(), nullptr);
  EXPECT_FALSE(D->IsFocused());
}

// ---------------------------------------------------------------------------
// Painting
// ---------------------------------------------------------------------------

TEST(ControlPaintTest, ChildrenInOrderSkippingHiddenAndOutsideTheUpdateRects) {
  TTestScene Scene;
  std::vector<std::string> Log;
  auto* Root = new TLogControl(&Scene, "root", &Log, {0, 0, 400, 400});
  new TLogControl(Root, "a", &Log, {0, 0, 50, 50});
  auto* B = new TLogControl(Root, "b", &Log, {100, 0, 150, 50});
  auto* C = new TLogControl(Root, "c", &Log, {200, 0, 250, 50});
  new TLogControl(C, "c1", &Log, {10, 10, 20, 20});
  Scene.UpdateRects = {TRectF(0, 0, 400, 400)};
  Scene.PaintUpdateRects();
  EXPECT_EQ(Log, (std::vector<std::string>{"root.paint", "a.paint", "b.paint", "c.paint", "c1.paint"}));
  B->SetVisible(false);
  Log.clear();
  Scene.UpdateRects = {TRectF(0, 0, 400, 400)};
  Scene.PaintUpdateRects();
  EXPECT_EQ(Log, (std::vector<std::string>{"root.paint", "a.paint", "c.paint", "c1.paint"}));
  // Only the invalidated corner: the controls elsewhere are not painted.
  Log.clear();
  const uint64_t Before = TControl::PaintedCount();
  Scene.ClearUpdateRects();
  C->InvalidateRect(TRectF(0, 0, 5, 5));
  ASSERT_EQ(Scene.UpdateRects.size(), 1u);
  Scene.PaintUpdateRects();
  EXPECT_EQ(Log, (std::vector<std::string>{"root.paint", "c.paint"}));
  EXPECT_EQ(TControl::PaintedCount() - Before, 2u);
}

TEST(ControlPaintTest, MovingRepaintsTheOldAndTheNewPlace) {
  TTestScene Scene;
  auto* A = new TLayout(nullptr);
  A->SetBounds(10, 10, 20, 20);
  A->SetParent(&Scene);
  Scene.ClearUpdateRects();
  A->Position()->SetX(100);
  ASSERT_GE(Scene.UpdateRects.size(), 2u);
  EXPECT_LE(Scene.UpdateRects.front().Left, 10);
  EXPECT_GE(Scene.UpdateRects.back().Right, 120);
  Scene.ClearUpdateRects();
  A->SetVisible(false);
  A->Position()->SetX(0);
  EXPECT_TRUE(Scene.UpdateRects.size() == 1u);  // the hiding itself; a hidden move paints nothing
}

TEST(ControlStateTest, OpacityEnabledAndVisibilityUpTheTree) {
  TLayout Outer(nullptr);
  auto* Mid = new TLayout(nullptr);
  Mid->SetParent(&Outer);
  auto* Inner = new TLayout(nullptr);
  Inner->SetParent(Mid);
  Outer.SetOpacity(0.5f);
  Mid->SetOpacity(0.5f);
  Inner->SetOpacity(0.8f);
  EXPECT_NEAR(Inner->AbsoluteOpacity(), 0.2, 1e-6);
  Outer.SetEnabled(false);
  EXPECT_FALSE(Inner->AbsoluteEnabled());
  EXPECT_TRUE(Inner->Enabled());
  Outer.SetEnabled(true);
  EXPECT_TRUE(Inner->AbsoluteEnabled());
  Mid->SetVisible(false);
  EXPECT_FALSE(Inner->ParentedVisible());
  EXPECT_TRUE(Inner->Visible());
  Mid->SetCursor(crHandPoint);
  EXPECT_EQ(Inner->GetInheritedCursor(), crHandPoint);
}

TEST(ControlStreamTest, PublishedPropertiesByReflection) {
  RegisterFmxLayoutsClasses();
  TLayout L(nullptr);
  const TPropertyPath X = ResolvePropertyPath(&L, u"Position.X");
  ASSERT_TRUE(X);
  SetFloatProp(X.Instance, X.PropInfo, 12.5);
  SetEnumProp(&L, u"Align", u"Client");
  SetOrdProp(&L, u"Cursor", crIBeam);
  EXPECT_FLOAT_EQ(L.Position()->X(), 12.5f);
  EXPECT_EQ(L.Align(), TAlignLayout::Client);
  EXPECT_EQ(L.Cursor(), crIBeam);
  int64_t V = 0;
  EXPECT_TRUE(IdentToIntOf(GetPropInfo(&L, u"Cursor")->PropType, u"crSizeWE", V));
  EXPECT_EQ(V, crSizeWE);
}

}  // namespace

// A control takes its scene from the control it sits in: after every move of a subtree
// (between scenes, out of any, through a plain object in between) each control's scene
// and root controls are its root's.
TEST(ControlSceneTest, NestedControlsFollowTheirRootThroughEveryMove) {
  TTestScene A, B;
  TFmxObject Shelf(nullptr);  // no root: what is under it has no scene
  auto* Top = new TControl(nullptr);
  auto* Mid = new TControl(nullptr);
  auto* Holder = new TFmxObject(nullptr);  // not a control, between two
  auto* Leaf = new TControl(nullptr);
  auto* Deep = new TControl(nullptr);
  Mid->SetParent(Top);
  Holder->SetParent(Mid);
  Leaf->SetParent(Holder);
  Deep->SetParent(Leaf);
  const TControl* All[] = {Top, Mid, Leaf, Deep};
  auto Check = [&](TTestScene* Expected, const char* Step) {
    for (const TControl* C : All) {
      EXPECT_EQ(C->Scene(), Expected ? static_cast<IScene*>(Expected) : nullptr) << Step;
      EXPECT_EQ(C->RootControls(), Expected ? static_cast<IRootControls*>(Expected) : nullptr) << Step;
    }
  };
  Check(nullptr, "made");
  Top->SetParent(&A);
  Check(&A, "into A");
  Top->SetParent(&B);
  Check(&B, "into B");
  Top->SetParent(&Shelf);
  Check(nullptr, "onto a plain object");
  Top->SetParent(&A);
  Check(&A, "back into A");
  Mid->SetParent(&B);  // the middle alone moves on
  EXPECT_EQ(Top->Scene(), static_cast<IScene*>(&A));
  for (const TControl* C : {Mid, Leaf, Deep}) EXPECT_EQ(C->Scene(), static_cast<IScene*>(&B));
  Mid->SetParent(Top);  // taken out of B on the way back
  Check(&A, "the middle back under the top");
  Mid->SetParent(nullptr);
  for (const TControl* C : {Mid, Leaf, Deep}) EXPECT_EQ(C->Scene(), nullptr) << "the middle taken out";
  EXPECT_EQ(Top->Scene(), static_cast<IScene*>(&A));
  Top->SetParent(nullptr);
  delete Top;
  delete Mid;
}

// Tab orders as they are given: a control joining takes the next number when it has none,
// and whenever the siblings' numbers are then not 0 .. n - 1 each once, they are renumbered
// in tab order (child order among equals); one leaving takes its number with it; a new tab
// order moves the control to that place among its siblings in tab order.
class TTabOrderModel {
 public:
  struct TChild {
    TFmxObject* Object;
    TControl* Control;  // nullptr for a plain object
    int32_t Tab;
  };
  std::vector<TChild> Children;

  void Join(size_t Pos, TFmxObject* O, int32_t Tab) {
    TControl* C = O->AsControlObject();
    Children.insert(Children.begin() + std::ptrdiff_t(std::min(Pos, Children.size())), {O, C, Tab});
    if (!C) return;
    TChild& New = *std::find_if(Children.begin(), Children.end(), [&](const TChild& X) { return X.Object == O; });
    if (New.Tab < 0) New.Tab = int32_t(Controls().size()) - 1;
    if (!Dense()) Renumber();
  }
  TChild Leave(TFmxObject* O) {
    auto It = std::find_if(Children.begin(), Children.end(), [&](const TChild& X) { return X.Object == O; });
    TChild Gone = *It;
    Children.erase(It);
    return Gone;
  }
  void SetTab(TControl* C, int32_t Value) {
    std::vector<TChild*> L = InTabOrder();
    L.erase(std::find_if(L.begin(), L.end(), [&](const TChild* X) { return X->Control == C; }));
    Value = std::clamp(Value, 0, int32_t(L.size()));
    L.insert(L.begin() + Value, &Find(C));
    for (size_t I = 0; I < L.size(); ++I) L[I]->Tab = int32_t(I);
  }
  TChild& Find(TFmxObject* O) {
    return *std::find_if(Children.begin(), Children.end(), [&](const TChild& X) { return X.Object == O; });
  }

 private:
  std::vector<TChild*> Controls() {
    std::vector<TChild*> L;
    for (TChild& X : Children)
      if (X.Control) L.push_back(&X);
    return L;
  }
  std::vector<TChild*> InTabOrder() {
    std::vector<TChild*> L = Controls();
    std::stable_sort(L.begin(), L.end(), [](const TChild* A, const TChild* B) { return A->Tab < B->Tab; });
    return L;
  }
  bool Dense() {
    std::vector<TChild*> L = Controls();
    std::vector<bool> Seen(L.size());
    for (const TChild* X : L) {
      if (X->Tab < 0 || size_t(X->Tab) >= L.size() || Seen[size_t(X->Tab)]) return false;
      Seen[size_t(X->Tab)] = true;
    }
    return true;
  }
  void Renumber() {
    std::vector<TChild*> L = InTabOrder();
    for (size_t I = 0; I < L.size(); ++I) L[I]->Tab = int32_t(I);
  }
};

// Three parents (two controls and a plain object) filled by appends, inserts in the middle,
// plain objects between, controls freed, moved between parents and within one, given tab
// orders with and without a parent: child order and every tab order as the model has them
// after each step.
TEST(ControlTabOrderTest, AppendsInsertsMovesAndFreesKeepTheModelsOrders) {
  TTestScene Scene;
  auto* A = new TLayout(nullptr);
  auto* B = new TLayout(nullptr);
  auto* P = new TFmxObject(nullptr);
  A->SetParent(&Scene);
  B->SetParent(&Scene);
  P->SetParent(&Scene);
  TFmxObject* Parents[3] = {A, B, P};
  TTabOrderModel Models[3];
  std::mt19937 Rng(29);
  auto Pick = [&](size_t N) { return size_t(std::uniform_int_distribution<size_t>(0, N - 1)(Rng)); };
  auto Check = [&](int Step) {
    for (int K = 0; K < 3; ++K) {
      const auto& Kids = Parents[K]->Children();
      ASSERT_EQ(size_t(Kids.Count()), Models[K].Children.size()) << "step " << Step << " parent " << K;
      for (int32_t I = 0; I < Kids.Count(); ++I) {
        const auto& M = Models[K].Children[size_t(I)];
        ASSERT_EQ(Kids[I], M.Object) << "step " << Step << " parent " << K << " child " << I;
        if (M.Control) {
          ASSERT_EQ(M.Control->TabOrder(), M.Tab) << "step " << Step << " parent " << K << " child " << I;
        }
      }
    }
  };
  for (int Step = 0; Step < 3000; ++Step) {
    const int K = int(Pick(3));
    TFmxObject* Parent = Parents[K];
    TTabOrderModel& M = Models[K];
    const size_t Count = M.Children.size();
    const size_t What = Pick(Step < 400 ? 4 : 9);  // mostly filling first
    if (What <= 1 || Count == 0) {                 // a new control at the end
      auto* C = new TControl(nullptr);
      C->SetParent(Parent);
      M.Join(Count, C, -1);
    } else if (What == 2) {  // a new control or plain object in the middle
      TFmxObject* O = Pick(3) ? static_cast<TFmxObject*>(new TControl(nullptr)) : new TFmxObject(nullptr);
      const size_t Pos = Pick(Count);
      Parent->InsertObject(int32_t(Pos), O);
      M.Join(Pos, O, -1);
    } else if (What == 3) {  // a control given a tab order before it joins at the end
      auto* C = new TControl(nullptr);
      const int32_t Tab = int32_t(Pick(Count + 2));
      C->SetTabOrder(Tab);
      Parent->AddObject(C);
      M.Join(Count, C, Tab);
    } else if (What <= 5) {  // a child freed, often the last
      TFmxObject* O = M.Children[Pick(2) ? Count - 1 : Pick(Count)].Object;
      M.Leave(O);
      delete O;
    } else if (What == 6) {  // a child moved to another parent, at its end or inside it
      const int L = int((K + 1 + int(Pick(2))) % 3);
      TFmxObject* O = M.Children[Pick(Count)].Object;
      const size_t To = Pick(2) ? Models[L].Children.size() : Pick(Models[L].Children.size() + 1);
      const int32_t Tab = M.Leave(O).Tab;
      Parents[L]->InsertObject(int32_t(To), O);
      Models[L].Join(To, O, Tab);
    } else if (What == 7) {  // a child moved within its parent
      TFmxObject* O = M.Children[Pick(Count)].Object;
      const size_t To = Pick(Count);
      const int32_t Tab = M.Leave(O).Tab;
      Parent->InsertObject(int32_t(To), O);
      M.Join(To, O, Tab);
    } else {  // a new tab order
      TTabOrderModel::TChild& X = M.Children[Pick(Count)];
      if (!X.Control) continue;
      const int32_t Tab = int32_t(Pick(Count + 2)) - 1;
      X.Control->SetTabOrder(Tab);
      M.SetTab(X.Control, Tab);
    }
    Check(Step);
    if (HasFatalFailure()) return;
  }
}
