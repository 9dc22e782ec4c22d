// The output windows on the Qt host over a real X server (Xvfb 3840 × 1080, xcb, in a child
// process; GL on llvmpipe), with two displays side by side given to the monitors by the class
// library's display fake: where each monitor number puts the window (read back with
// XGetGeometry), the custom rectangle's rules, the key window beside or on its own display,
// cloaking that keeps the native windows and their GL surfaces, the frame's margins and
// output size, and the web snapshot's wait.
#include "LMform.LiveOutput.FMX.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QRegion>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "../../common/TestXvfb.h"
#include "../../platform/fmx/qt/QtHostFixture.h"
#include "../../platform/gpu/GpuTestSupport.h"
#include "FMX.Platform.Fakes.h"
#include "FMX.Platform.h"
#include "GPU.Display.h"
#include "GPU.GL.h"
#include "KV.Bitmap.h"
#include "KV.Context.DX9.Host.h"
#include "KV.Context.DX9.h"
#include "KV.Registry.h"
#include "KV.SVGImage.h"
#include "KV.ShowHideCursor.FMX.h"
#include "LM.Presentations.h"
#include "LM.PresentationsRenderer.h"
#include "LM.PresentationsTransition8.h"
#include "LM.ShowController.h"
#include "LM.SlideElementColor.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMform.AlphaOutput.FMX.h"
#include "LMform.LayeredWindow.FMX.h"
#include "LMframe.PreviewOuput.FMX.h"
#include "System.Classes.h"
#include "System.Clock.h"
#include "TestRoot.h"
#include "mainIntf.h"
// After Qt and the test framework: Xlib's macros (None, Status) clash with their names, and
// its Screen and Time types would hide the class library's Screen() and Time().
#define Screen XlibScreen
#define Time XlibTime
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#undef Time
#undef Screen

using namespace lmrtest;

namespace {

const TRect LeftDisplay(0, 0, 1920, 1080), RightDisplay(1920, 0, 3840, 1080);

class OutputWindowsXcb : public QtHostTest {
 protected:
  void SetUp() override {
    if (!std::getenv("LMR_TEST_QT_PLATFORM")) GTEST_SKIP() << "runs on the X server only";
    QtHostTest::SetUp();
    ASSERT_NE(gputest::SoftwareDisplay(), nullptr) << TGpuDisplay::Error();
    StartContextDX9();
    StartContextDX9Host();
    RegisterLMOutputWindowClasses();
    // Two displays on the one wide screen: the primary on the left.
    Displays = Ref<TFakeMultiDisplayService>(new TFakeMultiDisplayService());
    Displays->AddDisplay(TRectF(0, 0, 1920, 1080), 1);
    Displays->AddDisplay(TRectF(1920, 0, 3840, 1080), 1);
    TPlatformServices::Current().RemovePlatformService<IFMXMultiDisplayService>();
    TPlatformServices::Current().AddPlatformService<IFMXMultiDisplayService>(Displays);
    Dpy = XOpenDisplay(nullptr);
    ASSERT_NE(Dpy, nullptr);
  }
  void TearDown() override {
    if (!std::getenv("LMR_TEST_QT_PLATFORM")) return;
    for (TForm_LiveOutput* O : Outputs) delete O;
    Outputs.clear();
    QtHostTest::TearDown();
    if (Dpy) XCloseDisplay(Dpy);
  }
  // An output as the main window makes one: tag, caption, monitors, then Init and WantHide.
  TForm_LiveOutput* NewOutput(int32_t Monitor, const TRect& Custom = TRect(), NativeInt Tag = 1,
                              TkvPresentationDisplayMode Mode = dmLive, TkvPresentationDisplayType Type = dtMain,
                              TkvShowController* Master = nullptr) {
    TForm_LiveOutput* O = TForm_LiveOutput::CreateWithTag(nullptr, Tag);
    Outputs.push_back(O);
    EXPECT_NE(O->Frame_LiveOutput, nullptr);
    if (!O->Frame_LiveOutput) throw Exception(u"no frame");
    O->SetCaption(u"Live Output");
    O->SetCustomOutputRect(Custom);
    O->SetOutputMonitor(Monitor);
    O->SetDisplayMode(Mode);
    O->Init(Type, Master);
    O->WantHide();
    return O;
  }
  static uint64_t XId(TCommonCustomForm* F) { return FormWindow(F); }
  // The window's rectangle on the screen.
  TRect Geometry(uint64_t W) {
    XSync(Dpy, False);
    ::Window Root = 0, Child = 0;
    int X = 0, Y = 0;
    unsigned Width = 0, Height = 0, Border = 0, Depth = 0;
    if (!XGetGeometry(Dpy, ::Window(W), &Root, &X, &Y, &Width, &Height, &Border, &Depth)) return TRect();
    int RX = 0, RY = 0;
    XTranslateCoordinates(Dpy, ::Window(W), Root, 0, 0, &RX, &RY, &Child);
    return TRect(RX, RY, RX + int(Width), RY + int(Height));
  }
  // Waits until the window's geometry is R (Qt sends its requests from the event loop).
  bool GeometryBecomes(uint64_t W, const TRect& R) {
    return RunUntil([&] { return Geometry(W) == R; }, 3000);
  }
  int MapState(uint64_t W) {
    XSync(Dpy, False);
    XWindowAttributes A{};
    if (!XGetWindowAttributes(Dpy, ::Window(W), &A)) return -1;
    return A.map_state;
  }
  // The window's pixels (0xFFRRGGBB) as a picture, saved under Name in the test's folder.
  QImage Grab(uint64_t W, int Width, int Height, const std::string& Name) {
    XSync(Dpy, False);
    XImage* I = XGetImage(Dpy, ::Window(W), 0, 0, unsigned(Width), unsigned(Height), AllPlanes, ZPixmap);
    if (!I) return QImage();
    QImage Img =
        QImage(reinterpret_cast<const uchar*>(I->data), Width, Height, I->bytes_per_line, QImage::Format_RGB32).copy();
    XDestroyImage(I);
    const std::filesystem::path Dir = "test-output/output-windows";
    std::filesystem::create_directories(Dir);
    Img.save(QString::fromStdString((Dir / Name).string()));
    return Img;
  }
  void Idle(int Ms) {
    QElapsedTimer T;
    T.start();
    while (T.elapsed() < Ms) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  }
  static std::string Str(const TRect& R) {
    return "(" + std::to_string(R.Left) + ", " + std::to_string(R.Top) + ", " + std::to_string(R.Right) + ", " +
           std::to_string(R.Bottom) + ")";
  }

  Ref<TFakeMultiDisplayService> Displays;
  std::vector<TForm_LiveOutput*> Outputs;
  Display* Dpy = nullptr;
};

TEST_F(OutputWindowsXcb, EachMonitorNumberPutsTheWindowOnItsDisplay) {
  struct TCase {
    const char* Name;
    int32_t Monitor;
    TRect Custom;
    int32_t StoredMonitor;
    TRect Bounds;
  };
  const TCase Cases[] = {
      {"monitor 1 is the first display", 1, TRect(), 1, LeftDisplay},
      {"monitor 2 is the second display", 2, TRect(), 2, RightDisplay},
      {"monitor 0 is the first display that is not the primary one", 0, TRect(), 0, RightDisplay},
      {"monitor 5 of 2 falls back to monitor 0", 5, TRect(), 0, RightDisplay},
      {"-1 is the custom rectangle", -1, TRect(100, 50, 900, 650), -1, TRect(100, 50, 900, 650)},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TForm_LiveOutput* O = NewOutput(C.Monitor, C.Custom);
    EXPECT_EQ(O->OutputMonitor(), C.StoredMonitor);
    EXPECT_EQ(O->FullSizeBounds(), C.Bounds) << Str(O->FullSizeBounds());
    EXPECT_EQ(O->Frame_LiveOutput->Tag(), 1) << "the frame carries the role's tag";
    O->WantShow();
    EXPECT_TRUE(GeometryBecomes(XId(O), C.Bounds)) << Str(Geometry(XId(O)));
    EXPECT_EQ(MapState(XId(O)), IsViewable);
  }
  // With one display there is no non-primary one: the primary display is used.
  Displays->Displays.pop_back();
  TForm_LiveOutput* O = NewOutput(0);
  EXPECT_EQ(O->FullSizeBounds(), LeftDisplay) << Str(O->FullSizeBounds());
  EXPECT_EQ(TForm_LiveOutput::GetOutputDisplay(7).Index, 0);
}

TEST_F(OutputWindowsXcb, ACustomRectangleMovesTheOutputOnlyAtTheNextMonitorWrite) {
  TForm_LiveOutput* O = NewOutput(-1, TRect(0, 0, 800, 600));
  O->WantShow();
  ASSERT_TRUE(GeometryBecomes(XId(O), TRect(0, 0, 800, 600))) << Str(Geometry(XId(O)));

  // The same rectangle again, then the same monitor: nothing moves.
  O->SetCustomOutputRect(TRect(0, 0, 800, 600));
  O->SetOutputMonitor(-1);
  EXPECT_EQ(O->FullSizeBounds(), TRect(0, 0, 800, 600));
  // A new rectangle waits for the next write of monitor -1.
  O->SetCustomOutputRect(TRect(200, 100, 1000, 700));
  EXPECT_EQ(O->FullSizeBounds(), TRect(0, 0, 800, 600));
  O->SetOutputMonitor(-1);
  EXPECT_EQ(O->FullSizeBounds(), TRect(200, 100, 1000, 700));
  EXPECT_TRUE(GeometryBecomes(XId(O), TRect(200, 100, 1000, 700))) << Str(Geometry(XId(O)));

  // On a display, a new rectangle moves nothing, not even at the next monitor write.
  O->SetOutputMonitor(2);
  O->SetCustomOutputRect(TRect(10, 10, 110, 110));
  O->SetOutputMonitor(2);
  EXPECT_EQ(O->FullSizeBounds(), RightDisplay);
  EXPECT_TRUE(GeometryBecomes(XId(O), RightDisplay)) << Str(Geometry(XId(O)));
}

TEST_F(OutputWindowsXcb, TheKeyWindowSharesItsDisplayOrTakesItsOwn) {
  struct TCase {
    const char* Name;
    int32_t Output, Alpha;
    TRect Custom;
    bool KeyWindow, SideBySide;
    TRect OutputBounds, AlphaBounds;
  };
  const TCase Cases[] = {
      {"the same display is halved", 2, 2, TRect(), true, true, TRect(1920, 0, 2880, 1080), TRect(2880, 0, 3840, 1080)},
      {"monitor 0 and 2 are the same display", 0, 2, TRect(), true, true, TRect(1920, 0, 2880, 1080),
       TRect(2880, 0, 3840, 1080)},
      {"another display is the key's own", 2, 1, TRect(), true, false, RightDisplay, LeftDisplay},
      {"both on the custom rectangle halve it", -1, -1, TRect(100, 100, 901, 700), true, true,
       TRect(100, 100, 500, 700), TRect(500, 100, 900, 700)},
      {"a custom key goes only with a custom output", 2, -1, TRect(100, 100, 900, 700), false, false, RightDisplay,
       TRect()},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TForm_LiveOutput* O = NewOutput(C.Output, C.Custom);
    O->SetAlphaMonitor(C.Alpha);
    O->WantShow();
    ASSERT_EQ(O->AlphaOutputForm() != nullptr, C.KeyWindow);
    EXPECT_EQ(O->FullSizeBounds(), C.OutputBounds) << Str(O->FullSizeBounds());
    EXPECT_TRUE(GeometryBecomes(XId(O), C.OutputBounds)) << Str(Geometry(XId(O)));
    TkvPresentationsRenderer* R = O->Frame_LiveOutput->PresentationWin()->Renderer();
    if (!C.KeyWindow) {
      EXPECT_EQ(R->AlphaHandle(), nullptr);
      continue;
    }
    EXPECT_EQ(O->AlphaSideBySide(), C.SideBySide);
    EXPECT_EQ(O->AlphaRect(), C.AlphaBounds) << Str(O->AlphaRect());
    EXPECT_TRUE(GeometryBecomes(XId(O->AlphaOutputForm()), C.AlphaBounds)) << Str(Geometry(XId(O->AlphaOutputForm())));
    EXPECT_EQ(MapState(XId(O->AlphaOutputForm())), IsViewable);
    ASSERT_NE(O->AlphaOutputForm()->AlphaHandleControl, nullptr);
    EXPECT_EQ(R->AlphaHandle(), O->AlphaOutputForm()->AlphaHandleControl->Handle())
        << "the renderer presents the key into the key window";

    // Hidden, the key window is cloaked with its output; 0 removes it and the renderer's key.
    O->WantHide();
    EXPECT_EQ(MapState(XId(O->AlphaOutputForm())), IsUnmapped);
    O->SetAlphaMonitor(0);
    EXPECT_EQ(O->AlphaOutputForm(), nullptr);
    EXPECT_EQ(R->AlphaHandle(), nullptr);
    if (C.SideBySide) {
      EXPECT_EQ(O->FullSizeBounds(), C.Output == -1 ? C.Custom : RightDisplay) << "whole again";
    }
  }
}

TEST_F(OutputWindowsXcb, HidingCloaksTheWindowAndKeepsItsNativeWindows) {
  TForm_LiveOutput* O = NewOutput(2);
  EXPECT_FALSE(O->IsVisible());
  const uint64_t Window = XId(O);
  TkvPresentationWin* W = O->Frame_LiveOutput->PresentationWin();
  ASSERT_NE(W, nullptr);
  EXPECT_EQ(W->Name().substr(0, 26), u"autoname_flo_preswin_Main_");
  const uint64_t Native = W->Handle()->GetHandle();
  ASSERT_NE(Native, 0u);
  // Shown once, then cloaked: the window exists on the server, unmapped, at its place.
  EXPECT_EQ(MapState(Window), IsUnmapped);
  EXPECT_TRUE(GeometryBecomes(Window, RightDisplay)) << Str(Geometry(Window));
  bool Cloaked = false;
  EXPECT_TRUE(GetFormDwmAttribute(O, DWMWA_CLOAKED, Cloaked));
  EXPECT_TRUE(Cloaked);

  for (int Round = 0; Round < 2; ++Round) {
    SCOPED_TRACE(Round);
    O->WantShow();
    EXPECT_TRUE(O->IsVisible());
    EXPECT_TRUE(RunUntil([&] { return MapState(Window) == IsViewable; }));
    EXPECT_TRUE(GeometryBecomes(Window, RightDisplay)) << "the nudge ends where it began";
    O->WantHide();
    EXPECT_EQ(MapState(Window), IsUnmapped);
    EXPECT_EQ(XId(O), Window);
    EXPECT_EQ(W->Handle()->GetHandle(), Native) << "the presentation window keeps its native window";
  }
}

// Mesa's eglSwapBuffers into a window that is not mapped succeeds (and shows nothing); the
// surface made before the cloak shows the next present after the window is mapped again.
TEST_F(OutputWindowsXcb, APresentIntoACloakedWindowSucceeds) {
  std::unique_ptr<TForm_AlphaOutput> A(TCommonCustomForm::Create<TForm_AlphaOutput>(nullptr));
  A->SetTransparencyEnabled(true);
  A->WantHide(TRect(300, 200, 620, 440));
  ASSERT_NE(A->AlphaHandleControl, nullptr);
  ASSERT_TRUE(A->AlphaHandleControl->Handle());
  const uint64_t Native = A->AlphaHandleControl->Handle()->GetHandle();
  ASSERT_NE(Native, 0u);
  ASSERT_TRUE(RunUntil([&] { return Geometry(Native).Width() == 320; })) << Str(Geometry(Native));
  EXPECT_EQ(MapState(XId(A.get())), IsUnmapped);

  std::unique_ptr<TGpuWindowSurface> S = gputest::SoftwareDisplay()->CreateWindowSurface(Native);
  ASSERT_NE(S, nullptr) << TGpuDisplay::LastEGLError();
  std::unique_ptr<TGpuContext> C = gputest::SoftwareDisplay()->CreateContext();
  ASSERT_NE(C, nullptr);
  ASSERT_TRUE(C->MakeCurrent(*S)) << TGpuDisplay::LastEGLError();
  auto Present = [&](float R, float G, float B) {
    GL().ClearColor(R, G, B, 1);
    GL().Clear(GL_COLOR_BUFFER_BIT);
    return S->SwapBuffers();
  };
  EXPECT_TRUE(Present(1, 0, 0)) << "unmapped: " << TGpuDisplay::LastEGLError();
  EXPECT_TRUE(Present(1, 0, 0)) << "unmapped, again: " << TGpuDisplay::LastEGLError();

  A->WantShow(TRect(300, 200, 620, 440));
  ASSERT_TRUE(RunUntil([&] { return MapState(Native) == IsViewable; }));
  EXPECT_TRUE(RunUntil([&] {
    if (!Present(0, 0, 1)) return false;
    const QImage Img = Grab(Native, 320, 240, "present-after-cloak.png");
    return !Img.isNull() && gputest::PixelNear(Img.pixel(160, 120), 0xFF0000FF, 1);
  })) << "the same surface shows the present once mapped";
  TGpuContext::ReleaseCurrent();
  S.reset();
  C.reset();
}

TEST_F(OutputWindowsXcb, MarginsLeaveThePictureAreaAndItsSizeInPixels) {
  struct TCase {
    const char* Name;
    TRect Margins;
    TRect OutputSize;
  };
  const TCase Cases[] = {
      {"no margins", TRect(0, 0, 0, 0), TRect(0, 0, 1920, 1080)},
      {"margins left 10, top 20, right 30, bottom 40", TRect(10, 20, 30, 40), TRect(10, 20, 1890, 1040)},
      {"margins that leave nothing", TRect(1000, 0, 1000, 0), TRect(0, 0, 64, 32)},
  };
  TForm_LiveOutput* O = NewOutput(1);
  O->WantShow();
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    O->SetScreenMargins(C.Margins);
    EXPECT_EQ(O->ScreenMargins(), C.Margins);
    EXPECT_TRUE(RunUntil([&] { return O->OutputSize() == C.OutputSize; }, 3000)) << Str(O->OutputSize());
    EXPECT_EQ(O->Frame_LiveOutput->PresentationWin()->OutputSize(), C.OutputSize)
        << "the presentation window renders at the picture area's size";
    TkvHandleControl* Hidden = O->Frame_LiveOutput->Panel_Hidden;
    ASSERT_NE(Hidden, nullptr);
    EXPECT_EQ(Hidden->Position()->X(), -32000);
    EXPECT_EQ(Hidden->Position()->Y(), -32000);
    EXPECT_EQ(Hidden->Width(), O->Frame_LiveOutput->Panel_Output->Width()) << "off screen at the output's size";
  }
}

TEST_F(OutputWindowsXcb, ASnapshotWaitsOnlyOffTheMainThreadAndDecodesTheLastStream) {
  TForm_LiveOutput* O = NewOutput(1);
  EXPECT_EQ(O->CreateBitmapFromBrowser(nullptr), nullptr) << "the main thread would wait for itself";

  // Asked from a worker while the main thread runs its queue.
  auto Ask = [&]() {
    std::unique_ptr<TkvBitmap> Result;
    bool Done = false;
    std::thread T([&] {
      Result = O->CreateBitmapFromBrowser(nullptr);
      Done = true;
    });
    QElapsedTimer Timer;
    Timer.start();
    EXPECT_TRUE(RunUntil([&] { return Done; }, 3000));
    T.join();
    EXPECT_LT(Timer.elapsed(), 450) << "without a page the request answers at once";
    return Result;
  };
  EXPECT_EQ(Ask(), nullptr) << "no snapshot taken yet";

  // An undecodable snapshot gives none; a picture gives its bitmap, again and again.
  bool FreeStream = true;
  auto* Bad = new TMemoryStream();
  Bad->Write("not a picture", 13);
  O->SnapshotCompleted(nullptr, u"http://localhost/", Bad, FreeStream);
  EXPECT_FALSE(FreeStream) << "the window takes the stream";
  EXPECT_EQ(Ask(), nullptr);

  QImage Png(8, 4, QImage::Format_ARGB32);
  Png.fill(QColor(0, 255, 0));
  const std::string PngPath = MakeTempDir("snapshot") + "/page.png";
  ASSERT_TRUE(Png.save(QString::fromStdString(PngPath)));
  auto* Good = new TMemoryStream();
  Good->LoadFromFile(UTF8ToUTF16(PngPath));
  FreeStream = true;
  O->SnapshotCompleted(nullptr, u"http://localhost/", Good, FreeStream);
  for (int I = 0; I < 2; ++I) {
    std::unique_ptr<TkvBitmap> B = Ask();
    ASSERT_NE(B, nullptr);
    EXPECT_EQ(B->Width(), 8);
    EXPECT_EQ(B->Height(), 4);
  }
}

// A slide of P covered by one colour (0x00BBGGRR), coming in with a blend of DurationMs (none
// without).
TkvSlide* ColourSlide(TkvPresentation* P, TColor Colour, int32_t DurationMs = 0) {
  auto* S = new TkvSlide(P->SlideList());
  P->SlideList()->Add(S);
  TkvSlideElement* E = S->CreateElement(etImage, -1);
  E->SetPositionLow(0, 0, 1, 1);
  auto* C = new TkvColorResource();
  C->SetColor(Colour);
  E->BackgroundPainter()->SetResource(C);
  E->AddMasterOverride(mofBackground, false);
  S->SetStylePropertyValue(u"TransitionIn", u"UID", dtStr, Variant(String(DurationMs > 0 ? u"kvDXBlend" : u"")));
  S->SetStylePropertyValue(u"TransitionIn", u"Duration", dtInt, Variant(DurationMs));
  S->SetStylePropertyValue(u"TransitionIn", u"Easing", dtInt, Variant(8));
  return S;
}

// The live road: a live output with its key beside it on one rectangle and a fold-back output
// of the live output's main layer; a slide sent live, then a second one blended in. Each step
// is read back from the X server and saved.
TEST_F(OutputWindowsXcb, SlidesSentLiveShowInTheOutputAndTheirAlphaInTheKeyWindow) {
  GlobalPresentationsTransition();
  TForm_LiveOutput* Live = NewOutput(-1, TRect(0, 0, 960, 540));
  Live->SetAlphaMonitor(-1);
  Live->WantShow();
  TkvPresentationWin* W = Live->Frame_LiveOutput->PresentationWin();
  TkvShowController* SC = W->ShowController();
  TForm_LiveOutput* FoldBack = NewOutput(-1, TRect(1000, 0, 1640, 360), 3, dmFoldBack, dtFoldBack, SC);
  FoldBack->WantShow();
  ASSERT_NE(Live->AlphaOutputForm(), nullptr);
  TkvHandleControl* Key = Live->AlphaOutputForm()->AlphaHandleControl;
  const uint64_t LiveWindow = W->Handle()->GetHandle(), KeyWindow = Key->Handle()->GetHandle();
  ASSERT_TRUE(GeometryBecomes(LiveWindow, TRect(0, 0, 480, 540))) << Str(Geometry(LiveWindow));
  ASSERT_TRUE(GeometryBecomes(KeyWindow, TRect(480, 0, 960, 540))) << Str(Geometry(KeyWindow));

  auto Centre = [&](uint64_t Window) {
    XSync(Dpy, False);
    XImage* I = XGetImage(Dpy, ::Window(Window), 240, 270, 1, 1, AllPlanes, ZPixmap);
    const uint32_t V = I ? uint32_t(XGetPixel(I, 0, 0)) | 0xFF000000u : 0;
    if (I) XDestroyImage(I);
    return V;
  };
  auto Shows = [&](uint64_t Window, uint32_t Colour) {
    return RunUntil([&] {
      W->Repaint();
      return gputest::PixelNear(Centre(Window), Colour, 1);
    });
  };
  const uint32_t Black = 0xFF000000, White = 0xFFFFFFFF, Green = 0xFF00FF00, Red = 0xFFFF0000;
  EXPECT_TRUE(Shows(LiveWindow, Black)) << std::hex << Centre(LiveWindow);
  EXPECT_TRUE(Shows(KeyWindow, Black)) << "nothing live: the key is transparent " << std::hex << Centre(KeyWindow);
  Grab(LiveWindow, 480, 540, "live-before.png");
  Grab(KeyWindow, 480, 540, "key-before.png");

  TkvSlide *First = nullptr, *Second = nullptr;
  {
    TkvShowControllerLock G(SC);
    TkvPresentation* P = SC->CreatePresentation(ptPresentation);
    First = ColourSlide(P, 0x00FF00);
    Second = ColourSlide(P, 0x0000FF, 2000);
  }
  SC->GoLive(lsNextPresentation, First, false, true);
  EXPECT_TRUE(Shows(LiveWindow, Green)) << std::hex << Centre(LiveWindow);
  EXPECT_TRUE(Shows(KeyWindow, White)) << "an opaque slide keys white " << std::hex << Centre(KeyWindow);

  SC->GoLive(lsSlide, Second, false, true);
  // During the blend the picture is a mix of both, neither of them.
  EXPECT_TRUE(RunUntil([&] {
    W->Repaint();
    const uint32_t C = Centre(LiveWindow);
    const uint32_t R = (C >> 16) & 0xFF, G = (C >> 8) & 0xFF;
    return R > 16 && R < 240 && G > 16 && G < 240;
  })) << std::hex
      << Centre(LiveWindow);
  Grab(LiveWindow, 480, 540, "live-during.png");
  EXPECT_TRUE(Shows(LiveWindow, Red)) << std::hex << Centre(LiveWindow);
  EXPECT_TRUE(Shows(KeyWindow, White)) << std::hex << Centre(KeyWindow);
  Grab(LiveWindow, 480, 540, "live-after.png");
  const QImage KeyAfter = Grab(KeyWindow, 480, 540, "key-after.png");
  for (auto [X, Y] : {std::pair{0, 0}, {479, 539}})
    EXPECT_TRUE(gputest::PixelNear(KeyAfter.pixel(X, Y), White, 1)) << "the key covers its window " << X << "," << Y;
  // The fold-back output is on screen beside them in its own window (black: it has no
  // presentation of its own here).
  const uint64_t FoldBackWindow = FoldBack->Frame_LiveOutput->PresentationWin()->Handle()->GetHandle();
  EXPECT_TRUE(GeometryBecomes(FoldBackWindow, TRect(1000, 0, 1640, 360))) << Str(Geometry(FoldBackWindow));
  Grab(FoldBackWindow, 640, 360, "foldback-after.png");
}

TEST_F(OutputWindowsXcb, APreviewLaysOutTheOutputsAspectInsideItsBorder) {
  struct TCase {
    const char* Name;
    bool FoldBack;
    int32_t Border, Line;
    TRectF PanelOutput;
    const char16_t* Style;
  };
  const TCase Cases[] = {
      {"a preview: border 30 right and below, a frame line of 1", false, 30, 1, TRectF(-1, 30, -1 + 372, 30 + 210),
       u"kv.window.bk2.style"},
      {"fold-back mode: no border, no line, black", true, 0, 0, TRectF(0, 38, 400, 38 + 225), u"kv.window.black.style"},
  };
  TLoggingForm* F = NewForm();
  F->SetBoundsF(40, 40, 500, 400);
  auto* P = TFrame::Create<TFrame_PreviewOuput>(F);
  P->SetParent(F);
  P->SetBounds(0, 0, 400, 300);
  ASSERT_NE(P->Panel_Output, nullptr);
  P->SetReady(true);
  P->SetOutputSize(TRect(0, 0, 1920, 1080));
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    P->SetFoldBackMode(C.FoldBack);
    EXPECT_EQ(P->Border(), C.Border);
    EXPECT_EQ(P->OutputBorder(), C.Line);
    EXPECT_EQ(P->Panel_PreviewOutput->StyleLookup(), C.Style);
    EXPECT_EQ(P->Panel_PreviewOutput->Width(), 400);
    const TRectF R = P->Panel_Output->BoundsRect();
    EXPECT_EQ(R, C.PanelOutput) << R.Left << ", " << R.Top << ", " << R.Width() << " × " << R.Height();
  }
}

TEST_F(OutputWindowsXcb, APreviewMirrorsTheLiveOutputThroughItsPaintBufferOnceUnlocked) {
  TForm_LiveOutput* Live = NewOutput(-1, TRect(0, 0, 640, 360));
  Live->WantShow();
  TkvPresentationWin* W = Live->Frame_LiveOutput->PresentationWin();
  TkvShowController* SC = W->ShowController();
  TkvSlide* Slide = nullptr;
  {
    TkvShowControllerLock G(SC);
    Slide = ColourSlide(SC->CreatePresentation(ptPresentation), 0x00FF00);
  }
  SC->GoLive(lsNextPresentation, Slide, false, true);

  TLoggingForm* F = NewForm(1000, 100);
  F->SetBoundsF(1000, 100, 500, 400);
  auto* P = TFrame::Create<TFrame_PreviewOuput>(F);
  P->SetParent(F);
  P->SetBounds(0, 0, 400, 300);
  P->SetOutputSize(TRect(0, 0, 640, 360));
  Shown(F);
  P->SetFrameLiveOutput(Live->Frame_LiveOutput);
  P->SetReady(true);
  EXPECT_TRUE(P->Panel_PreviewOutput->Visible()) << "shown once ready";

  // Two locks: the wish to show waits for the second unlock.
  P->LockPreview();
  P->LockPreview();
  P->SetPreviewVisible(true);
  EXPECT_TRUE(P->PreviewVisible());
  EXPECT_FALSE(P->PreviewSet());
  P->UnLockPreview();
  EXPECT_FALSE(P->PreviewSet()) << "one lock is still held";
  P->UnLockPreview();
  EXPECT_TRUE(P->PreviewSet());
  EXPECT_TRUE(P->ContextOutput->Visible());
  EXPECT_FALSE(P->DWMOutput->Visible()) << "no window thumbnails here";

  const uint64_t PreviewWindow = P->ContextOutput->Handle()->GetHandle();
  auto Centre = [&] {
    XSync(Dpy, False);
    const TRect G = Geometry(PreviewWindow);
    XImage* I = XGetImage(Dpy, ::Window(PreviewWindow), G.Width() / 2, G.Height() / 2, 1, 1, AllPlanes, ZPixmap);
    const uint32_t V = I ? uint32_t(XGetPixel(I, 0, 0)) | 0xFF000000u : 0;
    if (I) XDestroyImage(I);
    return V;
  };
  EXPECT_TRUE(RunUntil([&] {
    W->Repaint();
    return gputest::PixelNear(Centre(), 0xFF00FF00, 1);
  })) << std::hex
      << Centre();
  const TRect G = Geometry(PreviewWindow);
  Grab(PreviewWindow, G.Width(), G.Height(), "preview.png");

  // Hidden again, the paint buffer leaves the renderer.
  P->SetPreviewVisible(false);
  EXPECT_FALSE(P->PreviewSet());
  EXPECT_FALSE(P->ContextOutput->Visible());
}

// The layered window lies over the picture area, follows the output's state while active, and
// without a compositing manager (Xvfb) its shape is the picture's pixels of alpha 128 and more.
TEST_F(OutputWindowsXcb, TheLayeredWindowLiesOverThePictureAreaShapedByItsAlpha) {
  TForm_LiveOutput* O = NewOutput(-1, TRect(100, 100, 500, 400));
  O->SetScreenMargins(TRect(10, 20, 30, 40));
  O->WantShow();
  TFrame_LiveOutput* F = O->Frame_LiveOutput;
  TForm_LayeredWindow* L = F->LayeredForm();
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(L->Tag(), 1);
  EXPECT_EQ(L->ContextHandle(), F->PresentationWin()->Renderer()->LayeredHandle())
      << "the renderer copies its top layers into it";
  const TRect Area(110, 120, 110 + 360, 120 + 240);
  EXPECT_TRUE(RunUntil([&] { return L->OutputSize() == Area; }, 3000)) << Str(L->OutputSize());
  EXPECT_FALSE(F->LayeredFormActive());

  // Active (foreign content shows): on screen with the output, cloaked with it, back again.
  F->ShowLayered();
  const uint64_t Window = XId(L);
  EXPECT_TRUE(GeometryBecomes(Window, Area)) << Str(Geometry(Window));
  EXPECT_EQ(MapState(Window), IsViewable);
  O->WantHide();
  EXPECT_EQ(MapState(Window), IsUnmapped);
  EXPECT_TRUE(F->LayeredFormActive()) << "it returns with the output";
  O->WantShow();
  EXPECT_TRUE(RunUntil([&] { return MapState(Window) == IsViewable; }));

  // A picture: the top half opaque, bottom left alpha 200, bottom right alpha 100.
  const int W = 360, H = 240;
  std::vector<uint32_t> Px(size_t(W) * H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      const uint32_t A = Y < H / 2 ? 255 : X < W / 2 ? 200 : 100;
      Px[size_t(Y) * W + X] = A << 24 | A << 8;  // premultiplied green
    }
  Ref<IFMXLayeredWindowService> Service = TPlatformServices::Current().GetPlatformService<IFMXLayeredWindowService>();
  ASSERT_TRUE(Service);
  bool Delivered = false;
  std::thread T([&] {
    Service->UpdateLayeredWindow(Window, W, H, Px.data(), W * 4);
    Delivered = true;
  });
  T.join();
  ASSERT_TRUE(Delivered);
  const QRegion Want = QRegion(0, 0, W, H / 2) + QRegion(0, H / 2, W / 2, H / 2);
  QRegion Got;
  EXPECT_TRUE(RunUntil([&] {
    XSync(Dpy, False);
    int N = 0, Ordering = 0;
    XRectangle* R = XShapeGetRectangles(Dpy, ::Window(Window), ShapeBounding, &N, &Ordering);
    Got = QRegion();
    for (int I = 0; I < N; ++I) Got += QRegion(R[I].x, R[I].y, R[I].width, R[I].height);
    if (R) XFree(R);
    return Got == Want;
  })) << Got.boundingRect().width()
      << " × " << Got.boundingRect().height() << " in " << Got.rectCount() << " rectangles";
  const QImage Img = Grab(Window, W, H, "layered-shape.png");
  ASSERT_FALSE(Img.isNull());
  EXPECT_EQ(qGreen(Img.pixel(W / 4, H / 4)), 255) << "the opaque part shows the picture";

  F->HideLayered();
  EXPECT_EQ(MapState(Window), IsUnmapped);
}

// The renderer's view port picks the control the output shows; foreign content brings the
// layered window up and turns the key black.
TEST_F(OutputWindowsXcb, TheRenderersViewPortPicksTheControlTheOutputShows) {
  TForm_LiveOutput* O = NewOutput(-1, TRect(0, 0, 640, 360));
  O->SetAlphaMonitor(-1);
  O->WantShow();
  TFrame_LiveOutput* F = O->Frame_LiveOutput;
  ASSERT_NE(F->Panel_Black, nullptr);
  ASSERT_NE(F->Panel_PowerPoint, nullptr);
  ASSERT_NE(F->Frame_PreviewOuput, nullptr);
  TkvPresentationsRenderer* R = F->PresentationWin()->Renderer();
  EXPECT_EQ(R->FPPHandle, F->Panel_PowerPoint->Handle()->GetHandle());
  EXPECT_EQ(R->FHiddenHandle, F->Panel_Hidden->Handle()->GetHandle());
  ASSERT_NE(O->AlphaOutputForm(), nullptr);
  EXPECT_TRUE(O->AlphaOutputForm()->TransparencyEnabled());
  const uint64_t Layered = XId(F->LayeredForm());

  // The renderer's change reaches the window through the renderer's message handle.
  R->SetViewPort(rvpPowerPoint);
  ASSERT_TRUE(RunUntil(
      [&] {
        F->PresentationWin()->Repaint();
        return F->ViewPort() == rvpPowerPoint;
      },
      15000));
  EXPECT_FALSE(O->AlphaOutputForm()->TransparencyEnabled()) << "the key is black behind foreign content";

  struct TCase {
    const char* Name;
    TkvRenderViewPort ViewPort;
    TControl* Shown;
    bool Foreign;
  };
  const TCase Cases[] = {
      {"the slides again", rvpDirectX, F->PresentationWin(), false},
      {"a web page: the black panel (no browser here)", rvpWeb, F->Panel_Black, true},
      {"back from the web page", rvpDirectX, F->PresentationWin(), false},
      {"a slide show", rvpPowerPoint, F->Panel_PowerPoint, true},
      {"the slides once more", rvpDirectX, F->PresentationWin(), false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    F->SetViewPort(C.ViewPort);
    EXPECT_EQ(F->ViewPort(), C.ViewPort);
    for (TControl* Ctl : {static_cast<TControl*>(F->PresentationWin()), static_cast<TControl*>(F->Panel_PowerPoint),
                          static_cast<TControl*>(F->Panel_Black)})
      EXPECT_EQ(Ctl->Visible(), Ctl == C.Shown) << UTF16ToUTF8(Ctl->Name());
    EXPECT_FALSE(F->Frame_PreviewOuput->Visible());
    EXPECT_EQ(F->LayeredFormActive(), C.Foreign);
    EXPECT_TRUE(RunUntil([&] { return MapState(Layered) == (C.Foreign ? IsViewable : IsUnmapped); }));
  }

  // To the web page from another thread: posted, and set on the main thread.
  std::thread T([&] { F->SetViewPort(rvpWeb); });
  T.join();
  EXPECT_EQ(F->ViewPort(), rvpDirectX);
  EXPECT_TRUE(RunUntil([&] { return F->ViewPort() == rvpWeb; }));
  EXPECT_TRUE(F->Panel_Black->Visible());
}

// The cursor over a live output: hidden, revealed by a shake on the test clock, hidden again a
// second after the last reveal, at once when the mouse leaves, and never revealed while a modal
// window elsewhere is open. The frame has no renderer here, so no thread moves the clock.
TEST_F(OutputWindowsXcb, AShakeRevealsTheCursorForASecond) {
  TLoggingForm* Form = NewForm(0, 0);
  Form->SetBoundsF(0, 0, 800, 600);
  auto* F = TFrame::Create<TFrame_LiveOutput>(Form);
  F->SetParent(Form);
  F->SetAlign(TAlignLayout::Client);
  F->SetDisplayMode(dmLive);
  Shown(Form);
  TLoggingForm* Other = NewForm(1000, 100);
  Shown(Other);
  F->HideCursor();
  EXPECT_FALSE(F->CursorShown());
  EXPECT_TRUE(TkvShowHideCursor::IsHidden(Form));
  EXPECT_EQ(F->Panel_Main->Cursor(), crNone);

  TTestClock Clock;
  // A mouse move on the form's window at screen point (X, Y), through the host's event filters
  // (the program's mouse hook among them).
  auto Move = [&](TCommonCustomForm* On, uint64_t After, int X, int Y) {
    Clock.Advance(After);
    QWidget* W = Widget(On);
    const QPointF Global(X, Y);
    QMouseEvent E(QEvent::MouseMove, W->mapFromGlobal(Global), Global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(W, &E);
  };
  struct TStep {
    const char* Name;
    uint64_t After;
    int X, Y;
    bool Shown;
  };
  const TStep Slow[] = {
      {"a first move starts a shake", 0, 100, 100, false},
      {"far, but too late: a new shake starts", 600, 600, 100, false},
      {"slowly back", 600, 100, 100, false},
      {"slowly on", 501, 520, 100, false},
  };
  for (const TStep& S : Slow) {
    SCOPED_TRACE(S.Name);
    Move(Form, S.After, S.X, S.Y);
    EXPECT_TRUE(F->IsMouseOver());
    EXPECT_EQ(F->CursorShown(), S.Shown);
  }
  // 400 units within 500 ms.
  Move(Form, 499, 100, 100);
  EXPECT_TRUE(F->CursorShown());
  EXPECT_TRUE(F->IsCloseIconShowing());
  EXPECT_FALSE(TkvShowHideCursor::IsHidden(Form));
  EXPECT_EQ(F->Panel_Main->Cursor(), crDefault);
  // Moving on keeps it; a second after the last move the timer hides it.
  Move(Form, 900, 120, 100);
  Clock.Advance(900);
  Idle(250);
  EXPECT_TRUE(F->CursorShown()) << "900 ms after the last move";
  Clock.Advance(101);
  EXPECT_TRUE(RunUntil([&] { return !F->CursorShown(); })) << "a second after it";
  EXPECT_FALSE(F->IsCloseIconShowing());

  // Revealed again, then the mouse goes to another window: hidden at once.
  Move(Form, 1000, 100, 100);
  Move(Form, 100, 600, 100);
  ASSERT_TRUE(F->CursorShown());
  Move(Other, 10, 1100, 150);
  EXPECT_FALSE(F->IsMouseOver());
  EXPECT_FALSE(F->CursorShown());

  // A modal window on another part of the screen keeps it hidden; one over the output does not.
  std::unique_ptr<TkvForm> Modal(TCommonCustomForm::CreateNew<TkvForm>(nullptr));
  Modal->SetBoundsF(2000, 100, 300, 200);
  Modal->Show();
  TkvForm* Before = TkvForm::CurrentModalForm();
  TkvForm::SetCurrentModalForm(Modal.get());
  Move(Form, 1000, 100, 100);
  Move(Form, 100, 600, 100);
  EXPECT_FALSE(F->CursorShown()) << "the modal window is elsewhere";
  Modal->SetBoundsF(200, 200, 300, 200);
  ASSERT_TRUE(RunUntil([&] { return Modal->ClientToScreen(TPointF(0, 0)).X == 200; }));
  Move(Form, 1000, 100, 100);
  Move(Form, 100, 600, 100);
  EXPECT_TRUE(F->CursorShown()) << "the modal window lies over the output";
  TkvForm::SetCurrentModalForm(Before);
}

// The main window as the output frame sees it: what it was asked about the live output.
class TMainProbe : public IkvMain {
 public:
  int32_t _AddRef() noexcept override { return -1; }
  int32_t _Release() noexcept override { return -1; }
  bool GetLiveShowing() override { return LiveShowing; }
  void SetLiveShowing(bool Value) override { Calls.push_back(Value); }
  bool LiveShowing = true;
  std::vector<bool> Calls;

  // What the output frame never asks.
  String GetDefaultFontFamilyName() override { return String(); }
  TkvInterfaceMode GetInterfaceMode() override { return TkvInterfaceMode(0); }
  TkvInterfaceColorType GetInterfaceColorType() override { return icLight; }
  TkvPresentation* GetLiveGlobalTheme() override { return nullptr; }
  TkvPresentation* GetSongTheme() override { return nullptr; }
  TkvPresentation* GetLiveNurseryGlobalTheme() override { return nullptr; }
  TkvPresentation* GetLiveMessageGlobalTheme() override { return nullptr; }
  TkvPresentation* GetFoldBackMessageGlobalTheme() override { return nullptr; }
  TForm_LiveOutput* GetFormLiveOutput() override { return nullptr; }
  TForm_LiveOutput* GetFormAltOutput() override { return nullptr; }
  TForm_LiveOutput* GetFormFoldBackOutput() override { return nullptr; }
  TkvBaseSelector* GetSongSelectorCtrl() override { return nullptr; }
  TkvBaseSelector* GetScheduleSelectorCtrl() override { return nullptr; }
  TkvBaseSelector* GetScriptureSelectorCtrl() override { return nullptr; }
  TkvBaseSelector* GetMediaSelectorCtrl() override { return nullptr; }
  TkvBaseSelector* GetPresentationSelectorCtrl() override { return nullptr; }
  TkvBaseSelector* GetThemeSelectorCtrl() override { return nullptr; }
  TkvResourceContext GetLibraryResourceType() override { return rNone; }
  int64_t GetUserID() override { return 0; }
  bool GetRemoteControlActive() override { return false; }
  void SetRemoteControlActive(bool /*Value*/) override {}
  bool GetAltEnabled() override { return false; }
  void SetAltEnabled(bool /*Value*/) override {}
  bool GetFoldBackEnabled() override { return false; }
  void SetFoldBackEnabled(bool /*Value*/) override {}
  void GoLivePresentation(TkvPresentation* /*Presentation*/, bool /*IsResource*/, bool /*WantPrev*/,
                          bool /*FromRemote*/) override {}
  void UpdateLiveFoldBackOutputButton() override {}
  void WebReady() override {}
  void ViewInSongLibrary(int64_t /*RowID*/, bool /*SwitchTo*/) override {}
  void ViewInMediaLibrary(int64_t /*RowID*/, bool /*SwitchTo*/) override {}
};

// A click on a live output's close icon switches the live output off through the main window,
// and neither its press nor its release reaches the output (no build step starts); a click
// beside the icon reaches the output and leaves the live output on.
TEST_F(OutputWindowsXcb, AClickOnTheCloseIconEndsTheLiveOutputUnseenByTheSlide) {
  TMainProbe Main;
  SetMainIntf(&Main);
  auto Icon = std::make_unique<TkvSVGImage>();
  TStringList Lines;
  Lines.Add(u"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\">");
  Lines.Add(u"<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/></svg>");
  Icon->SetSVG(Lines);
  TkvShowController::SetCloseLiveIconImage(Icon.get());
  TForm_LiveOutput* Live = NewOutput(-1, TRect(0, 0, 960, 540));
  Live->WantShow();
  TFrame_LiveOutput* F = Live->Frame_LiveOutput;
  TkvPresentationWin* W = F->PresentationWin();
  TkvShowController* SC = W->ShowController();
  TkvShowController* Final = W->ShowControllerFinal();
  ASSERT_NE(Final, nullptr);
  TkvSlide* S = nullptr;
  {
    TkvShowControllerLock G(SC);
    S = ColourSlide(SC->CreatePresentation(ptPresentation), 0x00FF00);
  }
  SC->GoLive(lsNextPresentation, S, false, true);
  ASSERT_TRUE(RunUntil([&] { return SC->CurrentSlide() == S; }));

  // The frame's flag is the final layer's, which draws the icon and publishes where.
  F->SetIsCloseIconShowing(true);
  EXPECT_TRUE(Final->IsCloseIconShowing());
  TkvVectorRectF Rect;
  ASSERT_TRUE(RunUntil([&] {
    W->Repaint();
    {
      TkvShowControllerLock G(Final);
      Rect = Final->CloseLiveIconRect();
    }
    return !Rect.IsEmpty() &&
           Final->IsMouseOverLiveCloseIcon(TPointF(Rect.Left + Rect.Width / 2, Rect.Top + Rect.Height / 2));
  }));
  QWidget* Window = Widget(Live);
  auto Click = [&](const TPointF& Local) {
    const TPointF At = W->LocalToScreen(Local);
    const QPointF Global(At.X, At.Y);
    for (QEvent::Type Kind : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent E(Kind, Window->mapFromGlobal(Global), Global, Qt::LeftButton,
                    Kind == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QCoreApplication::sendEvent(Window, &E);
    }
  };
  struct TCase {
    const char* Name;
    TPointF Local;
    bool OnIcon;
  };
  const TCase Cases[] = {
      {"beside the icon", TPointF(200, 300), false},
      {"on the icon", TPointF(Rect.Left + Rect.Width / 2, Rect.Top + Rect.Height / 2), true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    ASSERT_TRUE(RunUntil([&] { return !W->ClickPending(); }));
    Main.Calls.clear();
    Click(C.Local);
    EXPECT_EQ(W->ClickPending(), !C.OnIcon) << "the output saw the click";
    EXPECT_EQ(Main.Calls, C.OnIcon ? std::vector<bool>{false} : std::vector<bool>{});
  }
  SetMainIntf(nullptr);
  TkvShowController::SetCloseLiveIconImage(nullptr);
}

TEST(OutputWindowsOnXvfb, TheOutputWindowCasesOnAnXServer) {
  if (std::getenv("LMR_TEST_QT_PLATFORM")) GTEST_SKIP() << "already on the X server";
  TXvfb X("3840x1080x24");
  ASSERT_FALSE(X.Display().empty()) << "Xvfb did not start";
  const std::string Suppressions = MakeTempDir("lsan") + "/dbus.supp";
  // The software GL driver keeps a 1080p buffer of an output window's surface past the end of
  // the run (reported from inside the driver only).
  WriteFileBytes(Suppressions, "leak:libdbus-1.so\nleak:swrast_dri.so\n");
  EXPECT_EQ(RunTestInChild("OutputWindowsXcb.*", {{"LMR_TEST_QT_PLATFORM", "xcb"},
                                                  {"DISPLAY", X.Display()},
                                                  {"WAYLAND_DISPLAY", ""},
                                                  {"LIBGL_ALWAYS_SOFTWARE", "1"},
                                                  {"LSAN_OPTIONS", "suppressions=" + Suppressions}}),
            0);
}

}  // namespace
