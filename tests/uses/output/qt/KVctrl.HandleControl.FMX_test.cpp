// Handle controls, context windows and preview windows on the Qt host over a real X server
// (Xvfb, xcb, in a child process; GL on llvmpipe): what their native windows show, where they
// are, how they are shaped and stacked, read back through Xlib and the shape extension on a
// connection of the test's own, never trusted from a present.
#include "KVctrl.HandleControl.FMX.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../../common/TestXvfb.h"
#include "../../../platform/fmx/qt/QtHostFixture.h"
#include "../../../platform/gpu/GpuTestSupport.h"
#include "FMX.Objects.h"
#include "FMX.Platform.h"
#include "KV.Context.DX9.Host.h"
#include "KV.Context.DX9.h"
#include "KVctrl.ContextWin.FMX.h"
#include "KVctrl.PreviewWin.FMX.h"
#include "System.Clock.h"
#include "System.Thread.h"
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

// Counts its paints: on the main thread, and on other threads with the clock's time.
class TProbeHandle : public TkvHandleControl {
 public:
  using TkvHandleControl::TkvHandleControl;
  std::atomic<int32_t> MainPaints{0};
  std::mutex Lock;
  std::vector<uint64_t> DirectPaints;  // guarded by Lock

 protected:
  void DoPaintHandle() override {
    if (IsMainThread()) {
      ++MainPaints;
    } else {
      std::lock_guard<std::mutex> G(Lock);
      DirectPaints.push_back(ClockTicks64());
    }
    TkvHandleControl::DoPaintHandle();
  }
};

struct TXRect {
  int X, Y, W, H;
  bool operator==(const TXRect& O) const { return X == O.X && Y == O.Y && W == O.W && H == O.H; }
};

std::ostream& operator<<(std::ostream& S, const TXRect& R) {
  return S << "(" << R.X << "," << R.Y << " " << R.W << "x" << R.H << ")";
}

class HandleControlXcb : public QtHostTest {
 protected:
  void SetUp() override {
    if (!std::getenv("LMR_TEST_QT_PLATFORM")) GTEST_SKIP() << "runs on the X server only";
    QtHostTest::SetUp();
    ASSERT_NE(gputest::SoftwareDisplay(), nullptr) << TGpuDisplay::Error();
    StartContextDX9();
    StartContextDX9Host();
    Dpy = XOpenDisplay(nullptr);
    ASSERT_NE(Dpy, nullptr);
  }
  void TearDown() override {
    if (!std::getenv("LMR_TEST_QT_PLATFORM")) return;
    QtHostTest::TearDown();
    if (Dpy) XCloseDisplay(Dpy);
  }
  // A shown form of 500 × 450 with Control at (20, 30), 200 × 100, once it has painted.
  template <typename T>
  T* Shown(TLoggingForm*& F, float W = 200, float H = 100) {
    F = NewForm();
    F->SetBoundsF(40, 40, 500, 450);
    auto* C = new T(F);
    C->SetBounds(20, 30, W, H);
    C->SetParent(F);
    QtHostTest::Shown(F);
    EXPECT_TRUE(RunUntil([&] { return C->Inited() && Viewable(C); })) << "the window shows after the first paint";
    Idle();
    return C;
  }
  // Runs the event loop for a while: what is queued happens, nothing more is waited for.
  void Idle(int Ms = 150) {
    QElapsedTimer T;
    T.start();
    while (T.elapsed() < Ms) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    XSync(Dpy, False);
  }
  uint64_t Win(TkvHandleControl* C) const { return C->Handle() ? C->Handle()->GetHandle() : 0; }
  bool Viewable(TkvHandleControl* C) {
    XSync(Dpy, False);
    XWindowAttributes A{};
    return Win(C) && XGetWindowAttributes(Dpy, ::Window(Win(C)), &A) && A.map_state == IsViewable;
  }
  std::vector<TXRect> Shape(uint64_t W, int Kind) {
    XSync(Dpy, False);
    int N = 0, Ordering = 0;
    XRectangle* R = XShapeGetRectangles(Dpy, ::Window(W), Kind, &N, &Ordering);
    std::vector<TXRect> Out;
    for (int I = 0; I < N; ++I) Out.push_back({R[I].x, R[I].y, R[I].width, R[I].height});
    if (R) XFree(R);
    return Out;
  }
  // The window's origin in the form's window.
  TXRect Place(uint64_t W, TCommonCustomForm* F) {
    XSync(Dpy, False);
    const ::Window Top = ::Window(Widget(F)->winId());
    int X = 0, Y = 0;
    ::Window Child = 0;
    XTranslateCoordinates(Dpy, ::Window(W), Top, 0, 0, &X, &Y, &Child);
    ::Window Root = 0;
    int GX = 0, GY = 0;
    unsigned GW = 0, GH = 0, B = 0, D = 0;
    XGetGeometry(Dpy, ::Window(W), &Root, &GX, &GY, &GW, &GH, &B, &D);
    return {X, Y, int(GW), int(GH)};
  }
  Display* Dpy = nullptr;
};

TEST_F(HandleControlXcb, AnInvisibleControlHidesItsWindowWithoutAPaint) {
  TLoggingForm* F = nullptr;
  auto* C = Shown<TProbeHandle>(F);
  const int32_t Paints = C->MainPaints;
  ASSERT_GT(Paints, 0);
  C->SetVisible(false);
  EXPECT_TRUE(RunUntil([&] { return !Viewable(C); })) << "the posted prepare hides the window";
  Idle();
  EXPECT_EQ(C->MainPaints, Paints) << "no paint was needed for it";
  C->SetVisible(true);
  EXPECT_TRUE(RunUntil([&] { return Viewable(C); })) << "the next paint shows it again";
  EXPECT_GT(C->MainPaints, Paints);
}

TEST_F(HandleControlXcb, AThousandInvalidatesFromAWorkerGiveOneRepaint) {
  TLoggingForm* F = nullptr;
  auto* C = Shown<TProbeHandle>(F);
  const int32_t Paints = C->MainPaints;
  std::thread Worker([&] {
    for (int I = 0; I < 1000; ++I) C->Invalidate();
  });
  Worker.join();
  EXPECT_TRUE(RunUntil([&] { return C->MainPaints > Paints; }));
  Idle();
  EXPECT_EQ(C->MainPaints, Paints + 1);
  // The next request is taken again.
  std::thread Again([&] { C->Invalidate(); });
  Again.join();
  EXPECT_TRUE(RunUntil([&] { return C->MainPaints > Paints + 1; }));
}

TEST_F(HandleControlXcb, TheWindowIsPlacedTitledShapedToWhatIsVisibleAndTakesNoInput) {
  TLoggingForm* F = nullptr;
  auto* C = Shown<TProbeHandle>(F);
  C->SetName(u"LiveHandle");
  Idle();
  const uint64_t W = Win(C);
  EXPECT_EQ(Place(W, F), (TXRect{20, 30, 200, 100}));
  XTextProperty Title{};
  ASSERT_NE(XGetWMName(Dpy, ::Window(W), &Title), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Title.value), Title.nitems), "LiveHandle");
  XFree(Title.value);
  EXPECT_TRUE(Shape(W, ShapeInput).empty()) << "the form's control takes the input, never the window";
  EXPECT_EQ(Shape(W, ShapeBounding), (std::vector<TXRect>{{0, 0, 200, 100}}));

  // A later sibling over the right half leaves the left half of the window.
  auto* Cover = new TRectangle(F);
  Cover->SetBounds(120, 0, 300, 300);
  Cover->SetParent(F);
  // The form does not repaint for a child added to it; the sibling's own repaint does.
  Cover->Repaint();
  EXPECT_TRUE(RunUntil([&] { return Shape(W, ShapeBounding) == std::vector<TXRect>{{0, 0, 100, 100}}; }));
  Cover->SetVisible(false);
  EXPECT_TRUE(RunUntil([&] { return Shape(W, ShapeBounding) == std::vector<TXRect>{{0, 0, 200, 100}}; }));
  // The form's client area cuts it too, and a move goes with the control.
  C->SetBounds(400, 60, 200, 100);
  EXPECT_TRUE(RunUntil([&] { return Place(W, F) == TXRect{400, 60, 200, 100}; })) << Place(W, F).X;
  EXPECT_TRUE(RunUntil([&] { return Shape(W, ShapeBounding) == std::vector<TXRect>{{0, 0, 100, 100}}; }));
}

// The form's hosted windows in the server's stacking order (bottom first).
std::vector<uint64_t> Stacking(Display* Dpy, const std::vector<uint64_t>& Windows) {
  ::Window Root = 0, Parent = 0, *Children = nullptr;
  unsigned N = 0;
  XQueryTree(Dpy, ::Window(Windows[0]), &Root, &Parent, &Children, &N);
  if (Children) XFree(Children);
  XQueryTree(Dpy, Parent, &Root, &Parent, &Children, &N);
  std::vector<uint64_t> Out;
  for (unsigned I = 0; I < N; ++I)
    for (uint64_t W : Windows)
      if (Children[I] == W) Out.push_back(W);
  if (Children) XFree(Children);
  return Out;
}

TEST_F(HandleControlXcb, TheWindowsAreStackedInTheControlsPaintOrder) {
  TLoggingForm* F = nullptr;
  auto* A = Shown<TProbeHandle>(F);
  auto* Panel = new TLayout(F);
  Panel->SetBounds(0, 0, 500, 450);
  Panel->SetParent(F);
  auto* B = new TProbeHandle(Panel);
  B->SetBounds(60, 50, 200, 100);
  B->SetParent(Panel);
  ASSERT_TRUE(RunUntil([&] { return B->Inited() && Viewable(B); }));
  const uint64_t a = Win(A), b = Win(B);
  ASSERT_EQ(Stacking(Dpy, {a, b}), (std::vector<uint64_t>{a, b}));
  // A comes last among the form's children: its window goes above B's, which sits in a panel.
  A->BringToFrontNative();
  EXPECT_TRUE(RunUntil([&] { return Stacking(Dpy, {a, b}) == std::vector<uint64_t>{b, a}; }));
  Panel->BringToFront();
  B->BringToFrontNative();
  EXPECT_TRUE(RunUntil([&] { return Stacking(Dpy, {a, b}) == std::vector<uint64_t>{a, b}; }));
}

TEST_F(HandleControlXcb, FramesEvery10msPaintDirectlyAtMostOncePer30ms) {
  TTestClock Clock;
  TLoggingForm* F = nullptr;
  auto* C = Shown<TProbeHandle>(F);
  const int32_t Paints = C->MainPaints;
  std::thread Frames([&] {
    for (int I = 0; I < 30; ++I) {
      Clock.Advance(10);
      C->PaintNowOrInvalidate();
    }
  });
  Frames.join();
  {
    std::lock_guard<std::mutex> G(C->Lock);
    ASSERT_EQ(C->DirectPaints.size(), 10u) << "300 ms of frames";
    for (size_t I = 1; I < C->DirectPaints.size(); ++I)
      EXPECT_GE(C->DirectPaints[I] - C->DirectPaints[I - 1], 30u) << I;
  }
  // The frames in between were folded into one main-thread repaint.
  EXPECT_TRUE(RunUntil([&] { return C->MainPaints > Paints; }));
  Idle();
  EXPECT_EQ(C->MainPaints, Paints + 1);
}

TEST_F(HandleControlXcb, APreviewDrawsTheNewestFrameLetterboxedAndCentred) {
  TLoggingForm* F = nullptr;
  auto* P = Shown<TkvPreviewWin>(F, 400, 400);
  ASSERT_TRUE(P->Context());
  ASSERT_TRUE(P->PaintBuffer());
  std::atomic<int32_t> ContextPaints{0};
  P->OnContextPaint = [&](TObject*) { ++ContextPaints; };
  const uint32_t Green = 0xFF20C040;
  std::vector<uint32_t> Frame(size_t(1920) * 1080, Green);
  ASSERT_TRUE(P->AddFrame(1920, 1080, TPixelFormat::BGRA, Frame.data(), 1920 * 4));
  EXPECT_TRUE(P->WaitForPaint());
  EXPECT_EQ(P->FrameWidth(), 1920) << "the frame became a texture";
  EXPECT_TRUE(RunUntil([&] { return ContextPaints > 0; })) << "a frame was rendered";
  const ::Window W = ::Window(Win(P));
  auto Pixel = [&](int X, int Y) {
    XImage* I = XGetImage(Dpy, W, X, Y, 1, 1, AllPlanes, ZPixmap);
    const uint32_t V = I ? uint32_t(XGetPixel(I, 0, 0)) | 0xFF000000u : 0;
    if (I) XDestroyImage(I);
    return V;
  };
  ASSERT_TRUE(RunUntil([&] { return gputest::PixelNear(Pixel(200, 200), Green, 1); })) << std::hex << Pixel(200, 200);
  EXPECT_EQ(P->FrameWidth(), 1920);
  EXPECT_EQ(P->FrameHeight(), 1080);

  XImage* Img = XGetImage(Dpy, W, 0, 0, 400, 400, AllPlanes, ZPixmap);
  ASSERT_NE(Img, nullptr);
  std::filesystem::create_directories("test-output/output-windows");
  QImage(reinterpret_cast<const uchar*>(Img->data), 400, 400, Img->bytes_per_line, QImage::Format_RGB32)
      .save(QStringLiteral("test-output/output-windows/preview-letterbox.png"));
  auto At = [&](int X, int Y) { return uint32_t(XGetPixel(Img, X, Y)) | 0xFF000000u; };
  int First = -1, Rows = 0;
  for (int Y = 0; Y < 400; ++Y)
    if (gputest::PixelNear(At(200, Y), Green, 1)) {
      if (First < 0) First = Y;
      ++Rows;
    } else {
      EXPECT_TRUE(gputest::PixelNear(At(200, Y), 0xFF000000, 1)) << "row " << Y << " is the black ground";
    }
  EXPECT_NEAR(Rows, 225, 1) << "1920 × 1080 in 400 × 400";
  EXPECT_NEAR(First, 87, 1) << "centred vertically";
  for (int X : {0, 399}) EXPECT_TRUE(gputest::PixelNear(At(X, 200), Green, 1)) << "the whole width, column " << X;
  XDestroyImage(Img);
}

TEST(HandleControlOnXvfb, TheHandleControlCasesOnAnXServer) {
  if (std::getenv("LMR_TEST_QT_PLATFORM")) GTEST_SKIP() << "already on the X server";
  TXvfb X;
  ASSERT_FALSE(X.Display().empty()) << "Xvfb did not start";
  const std::string Suppressions = MakeTempDir("lsan") + "/dbus.supp";
  WriteFileBytes(Suppressions, "leak:libdbus-1.so\n");
  EXPECT_EQ(RunTestInChild("HandleControlXcb.*", {{"LMR_TEST_QT_PLATFORM", "xcb"},
                                                  {"DISPLAY", X.Display()},
                                                  {"WAYLAND_DISPLAY", ""},
                                                  {"LIBGL_ALWAYS_SOFTWARE", "1"},
                                                  {"LSAN_OPTIONS", "suppressions=" + Suppressions}}),
            0);
}

}  // namespace
