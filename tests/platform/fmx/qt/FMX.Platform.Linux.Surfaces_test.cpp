// The native surfaces over a form on a real X server (Xvfb, xcb, in a child process): what
// their mask, input transparency, title and stacking do to the X windows, read back through
// Xlib and the shape extension on a connection of the test's own.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../../common/TestWait.h"
#include "../../../common/TestXvfb.h"
#include "FMX.Layouts.h"
#include "FMX.Platform.h"
#include "QtHostFixture.h"
#include "TestRoot.h"
// After Qt and the test framework: Xlib defines macros (None, Status) that clash with their
// names, and its Screen type would hide the class library's Screen().
#define Screen XlibScreen
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#undef Screen

using namespace lmrtest;

namespace {

struct TXRect {
  int X, Y, W, H;
  bool operator==(const TXRect& O) const { return X == O.X && Y == O.Y && W == O.W && H == O.H; }
};

std::ostream& operator<<(std::ostream& S, const TXRect& R) {
  return S << "(" << R.X << "," << R.Y << " " << R.W << "x" << R.H << ")";
}

class NativeSurfaceXcb : public QtHostTest {
 protected:
  void SetUp() override {
    if (!std::getenv("LMR_TEST_QT_PLATFORM")) GTEST_SKIP() << "runs on the X server only";
    QtHostTest::SetUp();
    Dpy = XOpenDisplay(nullptr);
    ASSERT_NE(Dpy, nullptr);
  }
  void TearDown() override {
    if (Dpy) XCloseDisplay(Dpy);
    if (std::getenv("LMR_TEST_QT_PLATFORM")) QtHostTest::TearDown();
  }
  // A shown form with a layout at (20, 30), 200 × 100, and a surface over it.
  Ref<INativeSurface> SurfaceOverPanel(TLayout** APanel = nullptr) {
    TLoggingForm* F = NewForm();
    auto* Panel = new TLayout(F);
    Panel->SetBounds(20, 30, 200, 100);
    Panel->SetParent(F);
    Shown(F);
    Ref<IFMXNativeSurfaceService> S = TPlatformServices::Current().GetPlatformService<IFMXNativeSurfaceService>();
    Ref<INativeSurface> Surface = S->CreateSurfaceOver(Panel);
    Surface->SetVisible(true);
    EXPECT_NE(Surface->GetX11WindowId(), 0u);
    Sync();
    if (APanel) *APanel = Panel;
    return Surface;
  }
  // Lets Qt send its requests, then waits for the server to have handled them.
  void Sync() {
    for (int I = 0; I < 3; ++I) {
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
      XSync(Dpy, False);
    }
  }
  std::vector<TXRect> Shape(uint64_t Window, int Kind) {
    int N = 0, Ordering = 0;
    XRectangle* R = XShapeGetRectangles(Dpy, ::Window(Window), Kind, &N, &Ordering);
    std::vector<TXRect> Out;
    for (int I = 0; I < N; ++I) Out.push_back({R[I].x, R[I].y, R[I].width, R[I].height});
    if (R) XFree(R);
    return Out;
  }
  Display* Dpy = nullptr;
};

TEST_F(NativeSurfaceXcb, TheMaskIsTheWindowsBoundingShapeAndClearingItShowsTheWholeWindow) {
  Ref<INativeSurface> S = SurfaceOverPanel();
  const uint64_t W = S->GetX11WindowId();
  struct TCase {
    TRect Mask;
    std::vector<TXRect> Shown;
  };
  const TCase Cases[] = {
      {TRect(0, 0, 100, 100), {{0, 0, 100, 100}}},
      {TRect(10, 20, 60, 70), {{10, 20, 50, 50}}},
      // Nothing shown: a shape without rectangles.
      {TRect(0, 0, 0, 0), {}},
  };
  for (const TCase& C : Cases) {
    S->SetMask(C.Mask);
    Sync();
    EXPECT_EQ(Shape(W, ShapeBounding), C.Shown) << C.Mask.Left << "," << C.Mask.Top;
  }
  S->ClearMask();
  Sync();
  EXPECT_EQ(Shape(W, ShapeBounding), (std::vector<TXRect>{{0, 0, 200, 100}})) << "unshaped: the whole window";
}

TEST_F(NativeSurfaceXcb, AnInputTransparentWindowHasAnEmptyInputShape) {
  Ref<INativeSurface> S = SurfaceOverPanel();
  const uint64_t W = S->GetX11WindowId();
  const std::vector<TXRect> Whole = {{0, 0, 200, 100}};
  EXPECT_EQ(Shape(W, ShapeInput), Whole);
  // Qt sends the flag on its own connection when it gets to it: the server is asked until then.
  S->SetInputTransparent(true);
  EXPECT_TRUE(S->GetInputTransparent());
  EXPECT_TRUE(WaitUntil([&] {
    Sync();
    return Shape(W, ShapeInput).empty();
  }));
  S->SetInputTransparent(false);
  EXPECT_TRUE(WaitUntil([&] {
    Sync();
    return Shape(W, ShapeInput) == Whole;
  })) << testing::PrintToString(Shape(W, ShapeInput));
}

TEST_F(NativeSurfaceXcb, TheTitleIsTheWindowsName) {
  Ref<INativeSurface> S = SurfaceOverPanel();
  S->SetTitle(u"PresentationWin1");
  EXPECT_EQ(U8(S->GetTitle()), "PresentationWin1");
  auto WMName = [&] {
    XTextProperty P{};
    std::string Name;
    if (XGetWMName(Dpy, ::Window(S->GetX11WindowId()), &P) != 0 && P.value) {
      Name.assign(reinterpret_cast<const char*>(P.value), P.nitems);
      XFree(P.value);
    }
    return Name;
  };
  // Qt sends the name on its own connection when it gets to it: the server is asked until then.
  EXPECT_TRUE(WaitUntil([&] {
    Sync();
    return WMName() == "PresentationWin1";
  })) << WMName();
}

// The X parent of a window.
uint64_t ParentOf(Display* Dpy, uint64_t W) {
  ::Window Root = 0, Parent = 0, *Children = nullptr;
  unsigned N = 0;
  XQueryTree(Dpy, ::Window(W), &Root, &Parent, &Children, &N);
  if (Children) XFree(Children);
  return Parent;
}

// The surfaces' windows in the server's stacking order (bottom first) among their siblings,
// or, where each sits in a container window of its own, in the order of the containers.
std::vector<uint64_t> Stacking(Display* Dpy, const std::vector<uint64_t>& Windows) {
  std::vector<uint64_t> Tops = Windows;
  uint64_t Parent = ParentOf(Dpy, Windows[0]);
  if (ParentOf(Dpy, Windows[1]) != Parent) {
    for (uint64_t& T : Tops) T = ParentOf(Dpy, T);
    Parent = ParentOf(Dpy, Tops[0]);
  }
  ::Window Root = 0, Up = 0, *Children = nullptr;
  unsigned N = 0;
  XQueryTree(Dpy, ::Window(Parent), &Root, &Up, &Children, &N);
  std::vector<uint64_t> Out;
  for (unsigned I = 0; I < N; ++I)
    for (size_t K = 0; K < Tops.size(); ++K)
      if (Children[I] == Tops[K]) Out.push_back(Windows[K]);
  if (Children) XFree(Children);
  return Out;
}

TEST_F(NativeSurfaceXcb, BringToFrontRaisesTheSurfaceAboveItsSiblings) {
  TLayout* Panel = nullptr;
  Ref<INativeSurface> A = SurfaceOverPanel(&Panel);
  Ref<IFMXNativeSurfaceService> Service = TPlatformServices::Current().GetPlatformService<IFMXNativeSurfaceService>();
  Ref<INativeSurface> B = Service->CreateSurfaceOver(Panel);
  B->SetVisible(true);
  Sync();
  const uint64_t a = A->GetX11WindowId(), b = B->GetX11WindowId();
  ASSERT_EQ(Stacking(Dpy, {a, b}), (std::vector<uint64_t>{a, b})) << "the newer surface starts on top";
  A->BringToFront();
  Sync();
  EXPECT_EQ(Stacking(Dpy, {a, b}), (std::vector<uint64_t>{b, a}));
  B->BringToFront();
  Sync();
  EXPECT_EQ(Stacking(Dpy, {a, b}), (std::vector<uint64_t>{a, b}));
}

TEST(NativeSurfaceOnXvfb, TheSurfaceCasesOnAnXServer) {
  if (std::getenv("LMR_TEST_QT_PLATFORM")) GTEST_SKIP() << "already on the X server";
  TXvfb X;
  ASSERT_FALSE(X.Display().empty()) << "Xvfb did not start";
  const std::string Suppressions = MakeTempDir("lsan") + "/dbus.supp";
  WriteFileBytes(Suppressions, "leak:libdbus-1.so\n");
  EXPECT_EQ(RunTestInChild("NativeSurfaceXcb.*", {{"LMR_TEST_QT_PLATFORM", "xcb"},
                                                  {"DISPLAY", X.Display()},
                                                  {"WAYLAND_DISPLAY", ""},
                                                  {"LSAN_OPTIONS", "suppressions=" + Suppressions}}),
            0);
}

}  // namespace
