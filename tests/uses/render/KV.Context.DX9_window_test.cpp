#include <gtest/gtest.h>

#include <cstdlib>

#include "ContextDX9TestSupport.h"
#include "FMX.Platform.Fakes.h"
#include "KV.Registry.h"
#include "OS.X11.h"
#include "RecordingContext.h"

// Xlib's macros (None, Bool, Status) come last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "../../platform/gpu/XTestWindow.h"

namespace {

using gputest::PixelNear;

// Under an X server of its own (in a fresh run, since the display is chosen once per
// process): the top half cleared red and the bottom half blue read back from the window
// the right way up.
TEST(ContextDX9WindowChild, PresentIntoAnXWindowIsUpright) {
  if (!std::getenv("LMR_DX9_WINDOW_CHILD")) GTEST_SKIP() << "runs only in a child started by ContextDX9Window";
  TGpuDisplay* D = gputest::SoftwareDisplay();
  ASSERT_NE(D, nullptr) << TGpuDisplay::Error();
  ASSERT_FALSE(D->Surfaceless());
  Display* X = XOpenDisplay(nullptr);
  ASSERT_NE(X, nullptr);
  const Window Win = gputest::MapTestWindow(X, 40, 30);
  {
    Ref<lmrtest::TRecordingHandle> Host(new lmrtest::TRecordingHandle);
    Host->UpdateNativeBounds(40, 30, 1, true);
    Host->SetHandle(Win);
    Ref<IkvContext> C = TkvContextDX9::CreateContext();
    C->GetInitParams()->SetOutputHandle(Ref<IkvContextHandle>(Host.get()));
    ASSERT_TRUE(C->InitContext(nullptr));
    ASSERT_TRUE(C->BeginScene());
    Ref<IkvSwapChain> SC = C->GetMainSwapChain().Get();
    ASSERT_NE(SC, nullptr);
    ASSERT_TRUE(SC->GetValid());
    C->Clear(0xFFFF0000, TkvVectorRectF(0, 0, 40, 15));
    C->Clear(0xFF0000FF, TkvVectorRectF(0, 15, 40, 30));
    C->EndScene();
    EXPECT_TRUE(C->Present(true));
    XSync(static_cast<Display*>(D->XDisplay()), False);
    C->GetInitParams()->SetOutputHandle(nullptr);
  }
  XSync(X, False);
  XImage* Img = XGetImage(X, Win, 0, 0, 40, 30, AllPlanes, ZPixmap);
  ASSERT_NE(Img, nullptr);
  EXPECT_TRUE(PixelNear(uint32_t(XGetPixel(Img, 20, 5)) | 0xFF000000u, 0xFFFF0000));
  EXPECT_TRUE(PixelNear(uint32_t(XGetPixel(Img, 20, 25)) | 0xFF000000u, 0xFF0000FF));
  XDestroyImage(Img);
  XDestroyWindow(X, Win);
  XCloseDisplay(X);
}

// Composition is on while some client owns the screen's compositing-manager selection; a
// window's rectangle is read on the root window, and a window id that is gone is refused
// without the X error ending the process.
TEST(ContextDX9WindowChild, CompositionAndWindowPlacementFollowTheServer) {
  if (!std::getenv("LMR_DX9_WINDOW_CHILD")) GTEST_SKIP() << "runs only in a child started by ContextDX9Window";
  TGpuDisplay* D = gputest::SoftwareDisplay();
  ASSERT_NE(D, nullptr) << TGpuDisplay::Error();
  ASSERT_FALSE(D->Surfaceless());
  Display* X = XOpenDisplay(nullptr);
  ASSERT_NE(X, nullptr);
  EXPECT_FALSE(IsDesktopCompositionEnabled());
  const Window Manager = XCreateSimpleWindow(X, DefaultRootWindow(X), 0, 0, 1, 1, 0, 0, 0);
  const std::string Selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(X));
  XSetSelectionOwner(X, XInternAtom(X, Selection.c_str(), False), Manager, CurrentTime);
  XSync(X, False);
  EXPECT_TRUE(IsDesktopCompositionEnabled());

  const Window Win = XCreateSimpleWindow(X, DefaultRootWindow(X), 1100, 40, 50, 20, 0, 0, 0);
  XMapWindow(X, Win);
  XSync(X, False);
  int32_t WX = 0, WY = 0, WW = 0, WH = 0;
  ASSERT_TRUE(osx11::WindowGeometry(Win, WX, WY, WW, WH));
  EXPECT_EQ(TRect(WX, WY, WX + WW, WY + WH), TRect(1100, 40, 1150, 60));
  {
    // Two displays side by side, the second at 75 Hz: the window lies on it.
    TFakePlatform Platform;
    Platform.Displays->AddDisplay(TRectF(0, 0, 1024, 768), 1);
    Platform.Displays->AddDisplay(TRectF(1024, 0, 2048, 768), 1);
    Platform.Displays->Displays[0].Primary = true;
    Platform.Displays->Displays[1].RefreshRate = 75;
    Ref<IkvContext> C = TkvContextDX9::CreateContext();
    auto* DX = dynamic_cast<TkvContextDX9*>(C.get());
    ASSERT_NE(DX, nullptr);
    TkvPresentParamsEx Info;
    DX->BuildPresentParams(Win, Info, true, false);
    EXPECT_TRUE(Info.DWMEnabled);
    EXPECT_EQ(Info.MonitorNum, 1);
    EXPECT_EQ(Info.VertRetrace, 75u);
    EXPECT_EQ(Info.WindowRect, TRect(1100, 40, 1150, 60));
  }

  XDestroyWindow(X, Win);
  XDestroyWindow(X, Manager);  // the selection goes with its owner
  XSync(X, False);
  EXPECT_FALSE(IsDesktopCompositionEnabled());
  EXPECT_FALSE(osx11::WindowGeometry(Win, WX, WY, WW, WH));
  EXPECT_EQ(D->CreateWindowSurface(Win), nullptr);
  XCloseDisplay(X);
}

TEST(ContextDX9Window, PresentIntoAnXWindowUnderXvfb) {
  gputest::TXvfb Server;
  ASSERT_FALSE(Server.Display().empty()) << "Xvfb did not start";
  EXPECT_EQ(gputest::RunSelf("ContextDX9WindowChild.*", {{"LMR_DX9_WINDOW_CHILD", "1"}, {"DISPLAY", Server.Display()}},
                             {"XAUTHORITY"}),
            0);
}

}  // namespace
