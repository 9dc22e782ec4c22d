/*
 * Checks a panel that divides itself into two items with a bar between them and can slide a
 * collapsed item out as a popup. Layout tests put panels in a scene, set one property or drag with
 * synthetic mouse events, then read the item lengths back. Popup tests extend the same fixture
 * with a form over the fake platform, since presses and activation reach the popup through hooks.
 * In both fixtures the controls must be gone before the style books are freed.
 */
#include "KVctrl.SplitterPanel.FMX.h"

#include <memory>
#include <string>
#include <vector>

#include "FMX.Forms.h"
#include "FMX.Layouts.h"
#include "FMX.Platform.Fakes.h"
#include "FMX.Styles.h"
#include "KV.ControlStyles.FMX.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.MessageHook.FMX.h"
#include "KV.StyleResource.FMX.h"
#include "KitTestStyles.h"
#include "System.Thread.h"
#include "TestScene.h"

#include <gtest/gtest.h>

namespace {

using lmrtest::TTestScene;

class KvSplitterPanel : public ::testing::Test {
 protected:
  void SetUp() override { lmrtest::LoadKitStyles(Kit, Controls); }
  void TearDown() override {
    Scene.DeleteChildren();
    lmrtest::FreeKitStyles(Kit, Controls);
  }

  // Layout and parent are set before the bounds, so the last call lays the panel out at its final
  // size. A null Parent means the scene, which deletes panels a test leaves behind.
  TkvSplitterPanel* Make(float W, float H, TkvSplitterLayout Layout = slVertical, TFmxObject* Parent = nullptr) {
    auto* P = new TkvSplitterPanel(nullptr);
    P->SetSplitterLayout(Layout);
    P->SetParent(Parent ? Parent : &Scene);
    P->SetBounds(0, 0, W, H);
    return P;
  }
  static float Len1(TkvSplitterPanel* P) {
    return P->SplitterLayout() == slVertical ? P->SplitterItem1()->Height() : P->SplitterItem1()->Width();
  }
  static float Len2(TkvSplitterPanel* P) {
    return P->SplitterLayout() == slVertical ? P->SplitterItem2()->Height() : P->SplitterItem2()->Width();
  }
  // Drags P's own bar (vertical) by its middle so that item 1 becomes Target long.
  void DragBarTo(TkvSplitterPanel* P, float Target) {
    // The mouse takes absolute points, while the distance comes from the bar's Y inside the panel,
    // which equals item 1's length. With the bar at 200 and a Target of 150, Dy is -50: press at
    // 200.5, moves to 175.5 and 150.5.
    const TRectF R = P->SplitterBar()->AbsoluteRect();
    const float X = R.Left + 20;
    const float Y = R.Top + R.Height() / 2;
    const float Dy = Target - P->SplitterBar()->Position()->Y();
    Scene.Controls.MouseMove({}, X, Y);
    Scene.Controls.MouseDown(mbLeft, {ssLeft}, X, Y);
    Scene.Controls.MouseMove({ssLeft}, X, Y + Dy / 2);
    Scene.Controls.MouseMove({ssLeft}, X, Y + Dy);
    Scene.Controls.MouseUp(mbLeft, {}, X, Y + Dy);
  }

  TFakePlatform Platform;
  TTestScene Scene;
  std::unique_ptr<TStyleBook> Kit;
  std::unique_ptr<TStyleBook> Controls;
};

TEST_F(KvSplitterPanel, HalfOfAnOddLengthSplitsAroundAOnePixelBar) {
  for (TkvSplitterLayout Layout : {slVertical, slHorizontal}) {
    SCOPED_TRACE(int(Layout));
    // The bar takes 1 of the 401 pixels and the other 400 are halved, so both items get a whole
    // 200 and the second begins at 201.
    TkvSplitterPanel* P = Layout == slVertical ? Make(300, 401, Layout) : Make(401, 300, Layout);
    EXPECT_FLOAT_EQ(P->Percent(), 0.5f);
    EXPECT_FLOAT_EQ(P->ActualSplitterSize(), 1);
    EXPECT_FLOAT_EQ(Len1(P), 200);
    EXPECT_FLOAT_EQ(Len2(P), 200);
    const TRectF Bar = P->SplitterBar()->BoundsRect();
    if (Layout == slVertical) {
      EXPECT_EQ(Bar, TRectF(0, 200, 300, 201));
      EXPECT_FLOAT_EQ(P->SplitterItem2()->Position()->Y(), 201);
      EXPECT_EQ(P->SplitterBar()->Cursor(), crVSplit);
    } else {
      EXPECT_EQ(Bar, TRectF(200, 0, 201, 300));
      EXPECT_EQ(P->SplitterBar()->Cursor(), crHSplit);
    }
    EXPECT_EQ(P->SplitterBar()->Index(), P->ChildrenCount() - 1) << "the bar is in front";
    EXPECT_EQ(P->SplitterItem1()->Name(), u"kvSplitterItem1");
    EXPECT_EQ(P->SplitterItem2()->Name(), u"kvSplitterItem2");
    delete P;
  }
}

TEST_F(KvSplitterPanel, ItemsAndTheBarAreMadeWithFreeNames) {
  TComponent Owner(nullptr);
  // Occupies the first item name under this owner, so the items move on to 2 and 3; the bar's own
  // prefix is still free.
  auto* Taken = new TComponent(&Owner);
  Taken->SetName(u"kvSplitterItem1");
  auto* P = new TkvSplitterPanel(&Owner);
  P->SetParent(&Scene);
  ASSERT_NE(P->SplitterItem1(), nullptr);
  ASSERT_NE(P->SplitterItem2(), nullptr);
  EXPECT_EQ(P->SplitterItem1()->Name(), u"kvSplitterItem2");
  EXPECT_EQ(P->SplitterItem2()->Name(), u"kvSplitterItem3");
  EXPECT_EQ(P->SplitterBar()->Name(), u"TkvInternalSplitterBar1");
  EXPECT_EQ(P->SplitterItem1()->Owner(), &Owner);
  EXPECT_EQ(P->SplitterItem1()->LayoutIndex(), -1);

  // An item freed is made again.
  delete P->SplitterItem2();
  // The getter makes a replacement when the item is gone. Item 1 already holds kvSplitterItem2, so
  // the new one needs another number.
  ASSERT_NE(P->SplitterItem2(), nullptr);
  EXPECT_TRUE(P->SplitterItem2()->Name().starts_with(u"kvSplitterItem"));
  EXPECT_NE(P->SplitterItem2()->Name(), u"kvSplitterItem2");

  // A control added to the panel goes into the item under its top-left point.
  P->SetBounds(0, 0, 200, 101);
  // Of 101 pixels the bar takes 1, so each item is 50 long and item 2 begins at 51. A top edge at
  // 70 falls into item 2 and becomes 70 - 51 = 19. The bounds come before the parent because the
  // position at the moment of adding picks the item.
  auto* Low = new TLayout(nullptr);
  Low->SetBounds(10, 70, 20, 20);
  Low->SetParent(P);
  EXPECT_EQ(Low->Parent(), P->SplitterItem2());
  EXPECT_FLOAT_EQ(Low->Position()->Y(), 19) << "its position is made relative to the item";

  // The item's own bounds are the panel's to set.
  P->SplitterItem1()->SetBounds(0, 0, 5, 5);
  EXPECT_FLOAT_EQ(P->SplitterItem1()->Width(), 200);
  delete P;
}

TEST_F(KvSplitterPanel, AClosedBarIsThickerAndNeverTakesTheMouseOverLessThanEight) {
  TkvSplitterPanel* P = Make(300, 401);
  Scene.Controls.PaintRects(nullptr, {});
  // The grab zone is at least 8 wide, so a 1-pixel bar is extended by (8 - 1) / 2 = 3.5 on either
  // side. It then begins at 196.5, and the probe at 197 hits it.
  EXPECT_FLOAT_EQ(P->MouseSplitterSize(), 8);
  EXPECT_FLOAT_EQ(P->SplitterBar()->TouchTargetExpansion()->Top(), 3.5f);
  EXPECT_EQ(Scene.Controls.ObjectAtPoint(TPointF(50, 197)), static_cast<IControl*>(P->SplitterBar()))
      << "3 above the 1-pixel bar";
  // False covers both a hidden element and one that is not found. Each name is also expected to be
  // shown once below, so a misspelt name cannot pass unnoticed.
  auto Shown = [P](const char16_t* Name) {
    auto* C = dynamic_cast<TControl*>(P->SplitterBar()->FindStyleResource(Name));
    return C && C->Visible();
  };
  EXPECT_TRUE(Shown(u"hsplitterbar"));
  EXPECT_FALSE(Shown(u"hsplitterbarclosed"));
  auto* PanelCopy = dynamic_cast<TControl*>(P->FindStyleResource(u"hsplitterbar"));
  ASSERT_NE(PanelCopy, nullptr);
  EXPECT_FALSE(PanelCopy->Visible()) << "the panel's own copy of the elements is hidden";

  P->SetPercent(0);
  EXPECT_TRUE(P->IsClosed());
  // The closed size of 10 replaces the open size of 1, leaving 401 - 10 = 391 for item 2.
  EXPECT_FLOAT_EQ(P->ActualSplitterSize(), 10);
  EXPECT_FLOAT_EQ(P->MouseSplitterSize(), 10);
  EXPECT_EQ(P->SplitterBar()->BoundsRect(), TRectF(0, 0, 300, 10));
  EXPECT_FLOAT_EQ(Len1(P), 0);
  EXPECT_FLOAT_EQ(Len2(P), 391);
  Scene.Controls.PaintRects(nullptr, {});
  EXPECT_TRUE(Shown(u"hsplitterbarclosed"));
  EXPECT_FALSE(Shown(u"hsplitterbar"));

  P->SetSplitterSizeClosed(4);
  EXPECT_FLOAT_EQ(P->MouseSplitterSize(), 8);
  EXPECT_FLOAT_EQ(P->SplitterBar()->TouchTargetExpansion()->Bottom(), 2);
}

TEST_F(KvSplitterPanel, DraggingPanelOneShortSnapsOrCollapsesAndACollapseSurvivesResizes) {
  TkvSplitterPanel* P = Make(300, 401);
  P->SetSplitterSnap1(100);
  int AfterSize = 0;
  P->OnAfterSize = [&](TObject*) { ++AfterSize; };
  struct TCase {
    float Target;
    float Expected;
  };
  // A third of the snap length of 100, about 33.3, is the limit: 150 stays as it is, 40 and 34 are
  // raised to 100, and 30 collapses to 0.
  for (const TCase& T : {TCase{150, 150}, TCase{40, 100}, TCase{34, 100}, TCase{30, 0}}) {
    SCOPED_TRACE(T.Target);
    // Puts the bar back at 200, undoing the snap or collapse of the case before.
    P->SetPercent(0.5f);
    DragBarTo(P, T.Target);
    EXPECT_NEAR(Len1(P), T.Expected, 0.5f);
  }
  EXPECT_EQ(AfterSize, 4);
  EXPECT_FLOAT_EQ(P->SplitterSnapped1(), 0) << "recorded as snapped at 0";
  EXPECT_TRUE(P->IsClosed());
  for (float H : {600.0f, 250.0f, 500.0f}) {
    P->SetHeight(H);
    EXPECT_FLOAT_EQ(Len1(P), 0) << H;
  }
  // Without snapping the position just follows, held by the snap length: (40 is below it)
  P->SetSplitterSnap1(0);
  P->SetPercent(0.5f);
  DragBarTo(P, 40);
  EXPECT_NEAR(Len1(P), 40, 0.5f);
}

TEST_F(KvSplitterPanel, ABarOnTheInnerEdgeOfAnItemSizesThePanelToo) {
  TkvSplitterPanel* P = Make(300, 401);
  P->SetSplitterSnap1(100);
  // A separate bar inside item 1 drives the panel around it. Item 1 is 200 long, so a bar of 6
  // sits at 194 with its middle at 197.
  auto* Bar = new TkvSplitterBar(nullptr);
  Bar->SetParent(P->SplitterItem1());
  Bar->SetAlign(TAlignLayout::Bottom);
  Bar->SetHeight(6);
  ASSERT_FLOAT_EQ(Bar->Position()->Y(), 194);
  // Its top edge from 194 down by 50: item 1 ends 50 further down.
  Scene.Controls.MouseMove({}, 40, 197);
  Scene.Controls.MouseDown(mbLeft, {ssLeft}, 40, 197);
  Scene.Controls.MouseMove({ssLeft}, 40, 247);
  Scene.Controls.MouseUp(mbLeft, {}, 40, 247);
  EXPECT_FLOAT_EQ(Len1(P), 250);
  EXPECT_FLOAT_EQ(Bar->Position()->Y(), 244) << "the bar stays on item 1's bottom edge";
  // Dragged up so that item 1 would be 26 long: the bar inside counts as a second snap
  // length; 26 is not above a third of 100 but above a third of the bar's 6.
  Scene.Controls.MouseMove({}, 40, 247);
  Scene.Controls.MouseDown(mbLeft, {ssLeft}, 40, 247);
  // Moving from 247 to 23 is -224, and 250 - 224 = 26. That lies between 6 / 3 = 2 and 100 / 3,
  // about 33.3, so item 1 neither collapses nor rises to 100.
  Scene.Controls.MouseMove({ssLeft}, 40, 23);
  Scene.Controls.MouseUp(mbLeft, {}, 40, 23);
  EXPECT_FLOAT_EQ(Len1(P), 6) << "between a third of the bar and a third of the snap: held at the bar";
  EXPECT_FLOAT_EQ(P->SplitterSnapped1(), 6);
}

TEST_F(KvSplitterPanel, ScreenResizesKeepThePanelTheGrowthTypeNames) {
  struct TCase {
    TkvSplitterType Type;
    float Len1After;  // of 401 → 601, item 1 200 long before
  };
  // Without the bar, 601 leaves 600 and 301 leaves 300. stGrow2 holds item 1 at 200; stGrow1 holds
  // item 2 at 200, so item 1 gets 400, then 100; stPercent gives half, 300 and 150.
  for (const TCase& T : {TCase{stGrow2, 200}, TCase{stGrow1, 400}, TCase{stPercent, 300}}) {
    SCOPED_TRACE(int(T.Type));
    TkvSplitterPanel* P = Make(300, 401);
    P->SetSplitterType(T.Type);
    // A new panel already stands at 0.5, so the detour through 0.4 makes the second call a real
    // change under the type just set.
    P->SetPercent(0.4f);
    P->SetPercent(0.5f);
    ASSERT_FLOAT_EQ(Len1(P), 200);
    P->SetHeight(601);
    EXPECT_FLOAT_EQ(Len1(P), T.Len1After);
    P->SetHeight(301);
    EXPECT_FLOAT_EQ(Len1(P), T.Type == stGrow2 ? 200 : T.Type == stGrow1 ? 100 : 150);
    delete P;
  }
}

TEST_F(KvSplitterPanel, MinimumsThatDoNotFitFavourPanelOneOnlyBelowItsMinimum) {
  TkvSplitterPanel* P = Make(300, 101);
  P->SetSplitterMin1(60);
  P->SetSplitterMin2(60);
  struct TCase {
    float Percent;
    float Len1;
  };
  // L = 101, bar 1: below 60 → 60 (item 2 gets 40); anything else → 101 - 60 - 1 = 40;
  // each stays through the layouts that follow.
  for (const TCase& T : {TCase{0.2f, 60}, TCase{0.9f, 40}, TCase{0.45f, 60}, TCase{0.7f, 40}}) {
    // The shares of 100 ask for 20, 90, 45 and 70. 20 and 45 are below 60 and become 60; 90 and 70
    // give way to item 2's minimum and end at 40.
    SCOPED_TRACE(T.Percent);
    P->SetPercent(T.Percent);
    EXPECT_FLOAT_EQ(Len1(P), T.Len1);
    // A further layout must not take the resulting 40 for a request below the minimum and jump to
    // 60.
    P->ResizePanels(false);
    EXPECT_FLOAT_EQ(Len1(P), T.Len1);
  }
  P->SetSplitterMin1(0);
  P->SetSplitterMin2(0);
  P->SetSplitterMax1(30);
  P->SetPercent(0.8f);
  EXPECT_FLOAT_EQ(Len1(P), 30);
}

TEST_F(KvSplitterPanel, TheDefaultSizesAreNotStored) {
  TComponent Root(nullptr);
  Root.SetName(u"Root");
  auto* P = new TkvSplitterPanel(&Root);
  P->SetName(u"Split");
  std::string Text = UTF16ToUTF8(ComponentToText(P));
  // The bare prefix also rules out SplitterSizeClosed, which begins with the same text.
  EXPECT_EQ(Text.find("SplitterSize"), std::string::npos) << Text;
  P->SetSplitterSize(2);
  P->SetSplitterSizeClosed(6);
  Text = UTF16ToUTF8(ComponentToText(P));
  EXPECT_NE(Text.find("SplitterSize = 2"), std::string::npos) << Text;
  EXPECT_NE(Text.find("SplitterSizeClosed = 6"), std::string::npos) << Text;
  EXPECT_EQ(Text.find("TkvInternalSplitterBar"), std::string::npos) << "the own bar is not stored";
  delete P;
}

// A panel on a real form (the fake host), so the mouse and activation hooks reach it.
class KvSplitterPopup : public KvSplitterPanel {
 protected:
  // Item 1 is the popup here: Percent 0 collapses it, popup index 1 selects it and 120 is the
  // length it slides out to. With no frame margins and the form at 0, 0, screen and form points
  // coincide.
  void SetUp() override {
    KvSplitterPanel::SetUp();
    Platform.Windows->FrameMargins = TWindowBorder{0, 0, 0, 0};
    Form = TCommonCustomForm::CreateNew<TForm>(nullptr);
    Form->SetBoundsF(0, 0, 400, 400);
    Outer = new TkvSplitterPanel(nullptr);
    Outer->SetParent(Form);
    Outer->SetBounds(0, 0, 400, 400);
    Outer->SetPercent(0);
    Outer->SetPopupIndex(1);
    Outer->SetPopupSize(120);
    Outer->OnAnimate = [this](TObject*) {
      Steps.push_back({Platform.Timers->Now(), Outer->SplitterItem1()->Position()->Y()});
    };
    Outer->OnClose = [this](TObject*) { ++Closed; };
  }
  void TearDown() override {
    delete Form;
    KvSplitterPanel::TearDown();
  }
  // Goes through the platform's event filters and not straight to the form, because that is how
  // the popup hears of presses. A press carries the left button in its shift state.
  void Send(THostEventKind Kind, TPointF Screen) {
    THostEvent E;
    E.Kind = Kind;
    E.Form = Form;
    E.ScreenPos = Screen;
    E.Shift = Kind == THostEventKind::MouseDown ? TShiftState{ssLeft} : TShiftState{};
    WriteHostMessage(E, 1);
    Platform.EventFilter->Filters.Dispatch(E);
  }

  TForm* Form = nullptr;
  TkvSplitterPanel* Outer = nullptr;
  std::vector<std::pair<int64_t, float>> Steps;
  int Closed = 0;
};

TEST_F(KvSplitterPopup, TheSlideEasesInAndOutOverThreeTenthsOfASecond) {
  ASSERT_TRUE(Outer->IsClosed());
  // Read before Popup, which runs the whole slide before it returns: the next checks already find
  // the item at its final place.
  const int64_t T0 = Platform.Timers->Now();
  Outer->Popup();
  ASSERT_EQ(TkvSplitterPanel::ShownPopup(), Outer);
  EXPECT_FLOAT_EQ(Outer->SplitterItem1()->Position()->Y(), 0);
  EXPECT_FLOAT_EQ(Outer->SplitterItem1()->Height(), 120);
  EXPECT_EQ(Outer->SplitterItem1()->Index(), Outer->ChildrenCount() - 2) << "in front, under its bar";
  EXPECT_FALSE(Outer->SplitterItem1()->BackgroundLocked()) << "snapshots are released";
  EXPECT_EQ(Outer->PopupAbsoluteRect(), TRectF(0, 0, 400, 130)) << "the item and its 10-pixel bar";
  ASSERT_GE(Steps.size(), 10u);
  EXPECT_FLOAT_EQ(Steps.front().second, -120);
  EXPECT_GE(Steps.back().first - T0, 290);
  EXPECT_LE(Steps.back().first - T0, 310);
  for (const auto& [At, Y] : Steps) {
    // Time is scaled to 0..1 over 300 ms, then eased by 2 * T * T in the first half and its mirror
    // image in the second. At 75 ms T is 0.25, G is 0.125 and Y is -105; at 150 ms Y is -60; at
    // 225 ms it is -15.
    const double T = std::min(double(At - T0) / 300.0, 1.0);
    const double G = T < 0.5 ? 2 * T * T : 1 - 2 * (1 - T) * (1 - T);
    EXPECT_NEAR(Y, -120 + 120 * G, 1.01) << At - T0;
  }

  // Only one popup in the program at a time.
  auto* Other = new TkvSplitterPanel(nullptr);
  Other->SetParent(Form);
  Other->SetPopupIndex(2);
  Other->SetPopupSize(50);
  Other->Popup();
  EXPECT_EQ(TkvSplitterPanel::ShownPopup(), Outer);
  EXPECT_EQ(Other->PopupPanel(), nullptr);

  // A new length while shown moves the item there at once.
  Outer->SetPopupSize(150);
  EXPECT_FLOAT_EQ(Outer->SplitterItem1()->Height(), 150);
  EXPECT_FLOAT_EQ(Outer->SplitterItem1()->Position()->Y(), 0);

  Steps.clear();
  Outer->CloseUp();
  EXPECT_EQ(TkvSplitterPanel::ShownPopup(), nullptr);
  EXPECT_EQ(Closed, 1);
  ASSERT_FALSE(Steps.empty());
  EXPECT_FLOAT_EQ(Steps.back().second, -150) << "slid back out";
  EXPECT_FLOAT_EQ(Len1(Outer), 0) << "laid out collapsed again";
  EXPECT_EQ(TkvMessageHook::SubscriberCount(etMouse), 0);
  EXPECT_EQ(TkvMessageHook::SubscriberCount(etActivateApp), 0);
  delete Other;
}

TEST_F(KvSplitterPopup, PressesInThePopupOnItsBarOrOnExceptedControlsKeepIt) {
  auto* Inside = new TLayout(nullptr);
  Inside->SetParent(Outer->SplitterItem1());
  Inside->SetBounds(0, 0, 400, 100);
  auto* Button = new TLayout(nullptr);
  Button->SetBounds(300, 300, 50, 50);
  Button->SetParent(Outer->SplitterItem2());
  auto* Icon = new TLayout(nullptr);
  Icon->SetParent(Button);
  Icon->SetBounds(10, 10, 10, 10);
  // A TLayout lets the mouse through by default, so hit testing is turned on for these.
  for (TControl* Ctl : {static_cast<TControl*>(Inside), static_cast<TControl*>(Button), static_cast<TControl*>(Icon)})
    Ctl->SetHitTest(true);
  Outer->OnCloseupException = [Button](TObject*, TControl* C) { return C == Button; };

  Outer->Popup();
  ASSERT_EQ(TkvSplitterPanel::ShownPopup(), Outer);
  struct TCase {
    TPointF At;
    bool Closes;
  };
  // The item covers 0 to 120 and its bar 120 to 130. The closing case must stay last, because the
  // loop does not open the popup again.
  for (const TCase& T : {TCase{{50, 60}, false},     // in the popup item
                         TCase{{50, 125}, false},    // on its bar
                         TCase{{315, 315}, false},   // a child of an excepted control
                         TCase{{50, 300}, true}}) {  // the other item
    SCOPED_TRACE(T.At.Y);
    Send(THostEventKind::MouseMove, T.At);
    Send(THostEventKind::MouseDown, T.At);
    EXPECT_EQ(TkvSplitterPanel::ShownPopup() == nullptr, T.Closes);
  }
  EXPECT_EQ(Closed, 1);

  // Any activation message closes it.
  Outer->Popup();
  ASSERT_EQ(TkvSplitterPanel::ShownPopup(), Outer);
  TWinMessage M;
  M.Msg = WM_ACTIVATEAPP;
  M.WParam = 0;
  TkvMessageHook::ProcessMessage(Form, M);
  EXPECT_EQ(TkvSplitterPanel::ShownPopup(), nullptr);
  EXPECT_EQ(Closed, 2);
}

TEST_F(KvSplitterPopup, APanelFreedWhileItsPopupShowsLeavesNoPopup) {
  Outer->Popup();
  ASSERT_EQ(TkvSplitterPanel::ShownPopup(), Outer);
  delete Outer;
  Outer = nullptr;
  EXPECT_EQ(TkvSplitterPanel::ShownPopup(), nullptr);
  // Destruction has to unsubscribe just as closing does, or the press sent next would call into a
  // freed panel.
  EXPECT_EQ(TkvMessageHook::SubscriberCount(etMouse), 0);
  Send(THostEventKind::MouseDown, TPointF(10, 10));  // nobody left to call
}

}  // namespace
