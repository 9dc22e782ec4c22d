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

#include "../../platform/gpu/XTestWindow.h"

namespace {

using gputest::PixelNear;
using gputest::WindowPixel;

// Under an X server of its own (a fresh run: the display is chosen once per process).
TEST(KvDirectXHandleChild, AnAdoptedWindowIsPresentedIntoUprightAndOutlivesTheHost) {
  if (!std::getenv("LMR_DX9_HOST_CHILD")) GTEST_SKIP() << "runs only in a child started by KvDirectXHandleXvfb";
  TGpuDisplay* Gpu = gputest::SoftwareDisplay();
  ASSERT_NE(Gpu, nullptr) << TGpuDisplay::Error();
  Display* X = XOpenDisplay(nullptr);
  ASSERT_NE(X, nullptr);
  const Window Win = gputest::MapTestWindow(X, 40, 30);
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

TEST(KvDirectXHandleChild, TheWindowShowsTheBackgroundColourUntilAFrameIsPresented) {
  if (!std::getenv("LMR_DX9_HOST_CHILD")) GTEST_SKIP() << "runs only in a child started by KvDirectXHandleXvfb";
  TGpuDisplay* Gpu = gputest::SoftwareDisplay();
  ASSERT_NE(Gpu, nullptr) << TGpuDisplay::Error();
  Display* X = XOpenDisplay(nullptr);
  ASSERT_NE(X, nullptr);
  // A black window with white content where nothing has been presented yet.
  const Window Win = gputest::MapTestWindow(X, 40, 30);
  GC Gc = XCreateGC(X, Win, 0, nullptr);
  XSetForeground(X, Gc, 0xFFFFFF);
  XFillRectangle(X, Win, Gc, 0, 0, 40, 30);
  XFreeGC(X, Gc);
  ASSERT_EQ(WindowPixel(X, Win, 20, 15), 0xFFFFFFFFu);
  {
    Ref<IkvContextHandle> Host = TkvDirectXHandle::CreateFromHandle(Win, false);
    ASSERT_EQ(Host->GetHandle(), uint64_t(Win));
    // Without WantBKPainting, or with colour 0, the window keeps what it shows.
    Host->SetBKPaintColor(0xFF2040C0);
    EXPECT_EQ(WindowPixel(X, Win, 20, 15), 0xFFFFFFFFu);
    Host->SetBKPaintColor(0);
    Host->SetWantBKPainting(true);
    EXPECT_EQ(WindowPixel(X, Win, 20, 15), 0xFFFFFFFFu);
    // Both: filled at once, before any frame.
    Host->SetBKPaintColor(0xFF2040C0);
    EXPECT_TRUE(PixelNear(WindowPixel(X, Win, 20, 15), 0xFF2040C0));
    EXPECT_TRUE(PixelNear(WindowPixel(X, Win, 39, 29), 0xFF2040C0));

    Ref<IkvContext> C = TkvContextDX9::CreateContext();
    C->GetInitParams()->SetOutputHandle(Host);
    ASSERT_TRUE(C->InitContext(nullptr));
    ASSERT_TRUE(C->BeginScene());
    C->Clear(0xFFFF0000, TkvVectorRectF(0, 0, 40, 30));
    C->EndScene();
    EXPECT_TRUE(C->Present(true));
    XSync(static_cast<Display*>(Gpu->XDisplay()), False);
    EXPECT_TRUE(PixelNear(WindowPixel(X, Win, 20, 15), 0xFFFF0000)) << "the frame replaces the background";
    // A new colour leaves the presented frame alone; what is exposed later gets it.
    Host->SetBKPaintColor(0xFF00FF00);
    EXPECT_TRUE(PixelNear(WindowPixel(X, Win, 20, 15), 0xFFFF0000));
    XClearArea(X, Win, 0, 0, 10, 10, False);
    EXPECT_TRUE(PixelNear(WindowPixel(X, Win, 5, 5), 0xFF00FF00));
    EXPECT_TRUE(PixelNear(WindowPixel(X, Win, 20, 15), 0xFFFF0000));
    C->GetInitParams()->SetOutputHandle(nullptr);
  }
  XDestroyWindow(X, Win);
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
