// The host window of a rendering context on a real X server: an adopted window presented
// into, read back upright, and left alive when the host goes. (No class-library forms here:
// Xlib's Screen clashes with theirs.)
#include "KV.Context.DX9.Host.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "ContextDX9TestSupport.h"

// Xlib's macros (None, Bool, Status) come last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using gputest::PixelNear;

// Under an X server of its own (a fresh run: the display is chosen once per process).
TEST(KvDirectXHandleChild, AnAdoptedWindowIsPresentedIntoUprightAndOutlivesTheHost) {
  if (!std::getenv("LMR_DX9_HOST_CHILD")) GTEST_SKIP() << "runs only in a child started by KvDirectXHandleXvfb";
  TGpuDisplay* Gpu = gputest::SoftwareDisplay();
  ASSERT_NE(Gpu, nullptr) << TGpuDisplay::Error();
  Display* X = XOpenDisplay(nullptr);
  ASSERT_NE(X, nullptr);
  const Window Win = XCreateSimpleWindow(X, DefaultRootWindow(X), 0, 0, 40, 30, 0, 0, 0);
  XSelectInput(X, Win, StructureNotifyMask | ExposureMask);
  XMapWindow(X, Win);
  XEvent E;
  do XWindowEvent(X, Win, StructureNotifyMask | ExposureMask, &E);
  while (E.type != Expose);
  {
    Ref<IkvContextHandle> Host = TkvDirectXHandle::CreateFromHandle(Win, false);
    ASSERT_EQ(Host->GetHandle(), uint64_t(Win));
    EXPECT_FLOAT_EQ(Host->GetWidth(), 40);
    EXPECT_FLOAT_EQ(Host->GetHeight(), 30);
    Ref<IkvContext> C = TkvContextDX9::CreateContext();
    C->GetInitParams()->SetOutputHandle(Host);
    ASSERT_TRUE(C->InitContext(nullptr));
    ASSERT_TRUE(C->BeginScene());
    C->Clear(0xFFFF0000, TkvVectorRectF(0, 0, 40, 15));
    C->Clear(0xFF0000FF, TkvVectorRectF(0, 15, 40, 30));
    C->EndScene();
    EXPECT_TRUE(C->Present(true));
    XSync(static_cast<Display*>(Gpu->XDisplay()), False);
    C->GetInitParams()->SetOutputHandle(nullptr);
  }
  XSync(X, False);
  XWindowAttributes A;
  EXPECT_TRUE(XGetWindowAttributes(X, Win, &A)) << "the adopted window is still there";
  XImage* Img = XGetImage(X, Win, 0, 0, 40, 30, AllPlanes, ZPixmap);
  ASSERT_NE(Img, nullptr);
  EXPECT_TRUE(PixelNear(uint32_t(XGetPixel(Img, 20, 5)) | 0xFF000000u, 0xFFFF0000));
  EXPECT_TRUE(PixelNear(uint32_t(XGetPixel(Img, 20, 25)) | 0xFF000000u, 0xFF0000FF));
  XDestroyImage(Img);
  // A window that is gone is not adopted, and asking about it ends nothing.
  XDestroyWindow(X, Win);
  XSync(X, False);
  Ref<IkvContextHandle> Gone = TkvDirectXHandle::CreateFromHandle(Win, false);
  EXPECT_EQ(Gone->GetHandle(), 0u);
  XCloseDisplay(X);
}

TEST(KvDirectXHandleXvfb, AnAdoptedWindowUnderXvfb) {
  gputest::TXvfb Server;
  ASSERT_FALSE(Server.Display().empty()) << "Xvfb did not start";
  EXPECT_EQ(gputest::RunSelf("KvDirectXHandleChild.*", {{"LMR_DX9_HOST_CHILD", "1"}, {"DISPLAY", Server.Display()}},
                             {"XAUTHORITY"}),
            0);
}

}  // namespace
