// The window attributes and styles on a real X server: each case runs again in a child with
// DISPLAY set to an Xvfb of its own (the process's X connection is opened once), creates its
// windows with Xlib and reads back what the functions did.
#include <gtest/gtest.h>
// After the test framework: Xlib defines macros (None, Status) that clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "KV.ForegroundWindowLock.h"
#include "KV.Registry.h"
#include "OS.X11.h"
#include "TestXvfb.h"

namespace {

bool InChild() { return std::getenv("LMR_TEST_WINDOW_CHILD") != nullptr; }

// Runs the current test again under an Xvfb; true in the child, which does the checks.
bool UnderXvfb() {
  if (InChild()) return true;
  lmrtest::TXvfb X;
  EXPECT_FALSE(X.Display().empty()) << "Xvfb did not start";
  if (X.Display().empty()) return false;
  EXPECT_EQ(
      lmrtest::RunTestInChild(lmrtest::CurrentTestName(), {{"DISPLAY", X.Display()}, {"LMR_TEST_WINDOW_CHILD", "1"}}),
      0)
      << "the child under Xvfb failed (its output is above)";
  return false;
}

// The test's own connection and a mapped top-level window on it.
class TTestWindow {
 public:
  TTestWindow() {
    X = XOpenDisplay(nullptr);
    if (!X) return;
    W = XCreateSimpleWindow(X, DefaultRootWindow(X), 10, 10, 200, 100, 0, 0, 0);
    XMapWindow(X, W);
    XSync(X, False);
  }
  ~TTestWindow() {
    if (!X) return;
    if (W) XDestroyWindow(X, W);
    XCloseDisplay(X);
  }
  bool Viewable() {
    XWindowAttributes A;
    return XGetWindowAttributes(X, W, &A) && A.map_state == IsViewable;
  }
  bool Has(const char* Property, const char* AtomName) {
    Atom Type = 0;
    int Format = 0;
    unsigned long Count = 0, After = 0;
    unsigned char* Data = nullptr;
    bool Found = false;
    if (XGetWindowProperty(X, W, XInternAtom(X, Property, False), 0, 64, False, XA_ATOM, &Type, &Format, &Count, &After,
                           &Data) == Success &&
        Data) {
      const Atom Want = XInternAtom(X, AtomName, False);
      const auto* A = reinterpret_cast<const unsigned long*>(Data);
      Found = std::find(A, A + Count, Want) != A + Count;
      XFree(Data);
    }
    return Found;
  }
  int InputRectangles() {
    int N = -1, Ordering = 0;
    XRectangle* R = XShapeGetRectangles(X, W, ShapeInput, &N, &Ordering);
    if (R) XFree(R);
    return N;
  }
  Display* X = nullptr;
  Window W = 0;
};

TEST(KvRegistryWindow, AnOutputWindowIsAToolWindowOffTheTaskbar) {
  if (!UnderXvfb()) return;
  TTestWindow T;
  ASSERT_NE(T.X, nullptr);
  EXPECT_FALSE(T.Has("_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR"));
  EXPECT_TRUE(SetOutputWindowStyle(T.W));
  EXPECT_TRUE(T.Has("_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_UTILITY"));
  EXPECT_TRUE(T.Has("_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR"));
  // Taking the tool style off again; the app-window bit alone changes nothing.
  EXPECT_TRUE(ChangeWindowExStyle(T.W, {WS_EX_APPWINDOW}, {WS_EX_TOOLWINDOW}));
  EXPECT_TRUE(T.Has("_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL"));
  EXPECT_FALSE(T.Has("_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR"));
  // The peek and Flip3D attributes have nothing to do; the caption colour does not exist.
  for (uint32_t A : {DWMWA_FLIP3D_POLICY, DWMWA_DISALLOW_PEEK, DWMWA_EXCLUDED_FROM_PEEK})
    EXPECT_TRUE(SetWindowDwmAttribute(T.W, A, 1)) << A;
  EXPECT_FALSE(SetWindowDwmAttribute(T.W, DWMWA_CAPTION_COLOR, 0x332211));
  EXPECT_FALSE(SetWindowCaptionColor(T.W, 0xFF112233));
}

TEST(KvRegistryWindow, ClickThroughLeavesAnEmptyInputShape) {
  if (!UnderXvfb()) return;
  TTestWindow T;
  ASSERT_NE(T.X, nullptr);
  EXPECT_EQ(T.InputRectangles(), 1);
  EXPECT_TRUE(SetWindowClickThrough(T.W));
  EXPECT_EQ(T.InputRectangles(), 0);
  EXPECT_EQ(osx11::InputShapeRectangles(T.W), 0);
}

TEST(KvRegistryWindow, ACloakedWindowIsHiddenAndSaysSo) {
  if (!UnderXvfb()) return;
  TTestWindow T;
  ASSERT_NE(T.X, nullptr);
  ASSERT_TRUE(T.Viewable());
  bool Cloaked = true;
  EXPECT_TRUE(GetWindowDwmAttributeBool(T.W, DWMWA_CLOAKED, Cloaked));
  EXPECT_FALSE(Cloaked);
  EXPECT_TRUE(SetWindowDwmAttributeBool(T.W, DWMWA_CLOAK, true));
  XSync(T.X, False);
  EXPECT_FALSE(T.Viewable());
  EXPECT_TRUE(GetWindowDwmAttributeBool(T.W, DWMWA_CLOAKED, Cloaked));
  EXPECT_TRUE(Cloaked);
  EXPECT_TRUE(SetWindowDwmAttributeBool(T.W, DWMWA_CLOAK, false));
  XSync(T.X, False);
  EXPECT_TRUE(T.Viewable());
  EXPECT_TRUE(GetWindowDwmAttributeBool(T.W, DWMWA_CLOAKED, Cloaked));
  EXPECT_FALSE(Cloaked);
}

// A window that is gone, or none, fails cleanly: the X error is caught, nothing ends.
TEST(KvRegistryWindow, AWindowThatIsGoneFailsWithoutEndingTheProcess) {
  if (!UnderXvfb()) return;
  Window Gone = 0;
  {
    TTestWindow T;
    ASSERT_NE(T.X, nullptr);
    Gone = T.W;
  }
  for (uint64_t W : {uint64_t(Gone), uint64_t(0)}) {
    EXPECT_FALSE(SetOutputWindowStyle(W));
    EXPECT_FALSE(SetWindowClickThrough(W));
    EXPECT_FALSE(SetWindowDwmAttributeBool(W, DWMWA_CLOAK, true));
    bool V = false;
    EXPECT_FALSE(GetWindowDwmAttributeBool(W, DWMWA_CLOAKED, V));
    EXPECT_FALSE(osx11::WindowExists(W));
  }
  EXPECT_EQ(osx11::WindowProcessId(Gone), 0u);
  EXPECT_TRUE(osx11::Available()) << "the connection survives the errors";
}

TEST(KvRegistryWindow, AHandleIsLockedByTheProcessThatOwnsItsWindow) {
  if (!UnderXvfb()) return;
  TTestWindow T;
  ASSERT_NE(T.X, nullptr);
  EXPECT_FALSE(TkvForegroundWindowLock::IsHandleLocked(T.W)) << "no _NET_WM_PID yet";
  const unsigned long Pid = 31337;
  XChangeProperty(T.X, T.W, XInternAtom(T.X, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&Pid), 1);
  XSync(T.X, False);
  EXPECT_EQ(osx11::WindowProcessId(T.W), 31337u);
  TkvForegroundWindowLock::AddProcessLock(31337);
  EXPECT_TRUE(TkvForegroundWindowLock::IsHandleLocked(T.W));
  TkvForegroundWindowLock::RemProcessLock(31337);
  EXPECT_FALSE(TkvForegroundWindowLock::IsHandleLocked(T.W));
  TkvForegroundWindowLock::DeInit();
}

TEST(KvRegistryWindow, TheCaptionColourReferenceIsRedGreenBlueFromTheLowByte) {
  EXPECT_EQ(CaptionColorRef(0xFF112233u), 0x00332211u);
  EXPECT_EQ(CaptionColorRef(0x80FFFFFFu), 0x00FFFFFFu);
}

}  // namespace
