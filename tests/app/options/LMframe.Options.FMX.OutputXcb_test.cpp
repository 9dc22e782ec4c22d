// The General page's live preview on a real X server (Xvfb 2560 x 720, xcb, in a child
// process; GL on llvmpipe) with two displays side by side given by the class library's
// display fake, the primary on the left: the real output window goes to the display the
// page's stored choice names (read back with XGetGeometry), the sample song shows on it, a
// default font change shows on the presentation sample and a typed margin moves the text
// (read back with XGetImage), and typing a position moves it. Its picture, after the font
// change, goes to test-output/options-window/live-preview.png.
#include "LMframe.Options.FMX.h"

#include <QImage>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "../../common/TestXvfb.h"
#include "FMX.Platform.Fakes.h"
#include "FMX.Platform.h"
#include "KV.Registry.h"
#include "KVctrl.SpinBox.FMX.h"
#include "LMform.LiveOutput.FMX.h"
#include "OptionsFrameFixture.h"
#include "TestRoot.h"
// After Qt and the test framework: Xlib's macros clash with their names, and its Screen and
// Time types would hide the class library's Screen() and Time().
#define Screen XlibScreen
#define Time XlibTime
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Time
#undef Screen

namespace {

using lmrtest::OptionsFrameQt;
using lmrtest::TMainWindowProbe;
using lmrtest::TWritingOptionsWindow;

class OutputPageXcb : public OptionsFrameQt {
 protected:
  void SetUp() override {
    if (!std::getenv("LMR_TEST_QT_PLATFORM")) GTEST_SKIP() << "runs on the X server only";
    OptionsFrameQt::SetUp();
    if (HasFatalFailure()) return;
    SavedDisplays = TPlatformServices::Current().GetPlatformService<IFMXMultiDisplayService>();
    Displays = Ref<TFakeMultiDisplayService>(new TFakeMultiDisplayService());
    Displays->AddDisplay(TRectF(0, 0, 1280, 720), 1);
    Displays->AddDisplay(TRectF(1280, 0, 2560, 720), 1);
    TPlatformServices::Current().RemovePlatformService<IFMXMultiDisplayService>();
    TPlatformServices::Current().AddPlatformService<IFMXMultiDisplayService>(Displays);
    Dpy = XOpenDisplay(nullptr);
    ASSERT_NE(Dpy, nullptr);
  }
  void TearDown() override {
    if (!std::getenv("LMR_TEST_QT_PLATFORM")) return;
    TPlatformServices::Current().RemovePlatformService<IFMXMultiDisplayService>();
    if (SavedDisplays) TPlatformServices::Current().AddPlatformService<IFMXMultiDisplayService>(SavedDisplays);
    SavedDisplays = nullptr;
    OptionsFrameQt::TearDown();
    if (Dpy) XCloseDisplay(Dpy);
  }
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
  // The window's pixels (0xFFRRGGBB).
  QImage Grab(uint64_t W) {
    const TRect R = Geometry(W);
    if (R.Width() <= 0 || R.Height() <= 0) return QImage();
    XImage* I = XGetImage(Dpy, ::Window(W), 0, 0, unsigned(R.Width()), unsigned(R.Height()), AllPlanes, ZPixmap);
    if (!I) return QImage();
    QImage Img =
        QImage(reinterpret_cast<const uchar*>(I->data), R.Width(), R.Height(), I->bytes_per_line, QImage::Format_RGB32)
            .copy();
    XDestroyImage(I);
    return Img;
  }
  // Pixels of the band below within 2 per channel of pure red.
  static int32_t RedPixels(const QImage& Img) {
    int32_t N = 0;
    for (int Y = 150; Y < std::min(550, Img.height()); ++Y)
      for (int X = 0; X < Img.width(); ++X) {
        const QRgb P = Img.pixel(X, Y);
        if (qRed(P) >= 253 && qGreen(P) <= 2 && qBlue(P) <= 2) ++N;
      }
    return N;
  }
  // The left-most white pixel (within 2 per channel) of the song text's band, rows 150 to 549
  // (below the nursery alert, above the copyright lines); the width when there is none, -1
  // without a picture.
  static int32_t TextLeft(const QImage& Img) {
    int32_t Left = Img.width();
    for (int Y = 150; Y < std::min(550, Img.height()); ++Y)
      for (int X = 0; X < std::min(Left, Img.width()); ++X) {
        const QRgb P = Img.pixel(X, Y);
        if (qRed(P) >= 253 && qGreen(P) >= 253 && qBlue(P) >= 253) {
          Left = X;
          break;
        }
      }
    return Img.isNull() ? -1 : Left;
  }
  template <typename TDone>
  bool PumpUntil(TDone Done, int32_t Rounds = 600) {
    for (int32_t I = 0; I < Rounds && !Done(); ++I) {
      Pump();
      QTest::qWait(5);
    }
    return Done();
  }

  Display* Dpy = nullptr;
  Ref<TFakeMultiDisplayService> Displays;
  Ref<IFMXMultiDisplayService> SavedDisplays;
};

TEST_F(OutputPageXcb, TheLivePreviewShowsOnTheRealOutput) {
  auto* Writer = new TWritingOptionsWindow;
  Window = Writer;
  WindowRef = Writer;
  SetActiveOptionsForm(Writer);
  TMainWindowProbe Main;
  Main.LiveShowing = true;
  std::unique_ptr<TForm_LiveOutput> Out(TForm_LiveOutput::CreateWithTag(nullptr, 1));
  Out->SetCaption(u"Live Output");
  Out->SetOutputMonitor(1);
  Out->Init(dtMain, nullptr);
  Out->WantHide();
  Main.LiveOutput = Out.get();
  SetMainIntf(&Main);
  struct TClear {
    ~TClear() { SetMainIntf(nullptr); }
  } Clear;
  // Stored: the first display that is not the primary one, the right-hand one here.
  SetMonitor(Live.get(), u"Live", u"Enabled", dtBoolean, Variant(true));
  SetMonitor(Live.get(), u"Live", u"Monitor_Number", dtInt, Variant(int32_t(0)));
  TFrame_Options* F = MakePage(fotLive);
  Writer->Pages.push_back(F);
  ShowForm();
  ASSERT_TRUE(F->Init(MakePreview(), Live.get(), Nursery.get(), Message.get()));
  F->StartLivePreview();
  ASSERT_TRUE(F->PreviewLiveOutput());
  const uint64_t W = FormWindow(Out.get());
  EXPECT_TRUE(PumpUntil([&] { return Geometry(W) == TRect(1280, 0, 2560, 720); })) << "on the second display";
  EXPECT_TRUE(PumpUntil([&] {
    const int32_t L = TextLeft(Grab(W));
    return L >= 0 && L < 400;
  })) << "the sample song shows, centred";

  // The default font in red, written as the font popup writes it, on the presentation sample.
  Window->Context = pcPresentation;
  F->UpdatePreview();
  EXPECT_TRUE(PumpUntil([&] {
    const int32_t L = TextLeft(Grab(W));
    return L >= 0 && L < 100;
  })) << "the presentation sample shows in white first";
  EXPECT_EQ(RedPixels(Grab(W)), 0);
  F->SetElementTextStyleValue(F->PrevDefaultElement(), F->ScreenDefaultElement(), 0, u"Font_Color", dtInt,
                              Variant(int32_t(0x0000FF)));
  F->DefaultFontChanged();
  EXPECT_TRUE(PumpUntil([&] { return RedPixels(Grab(W)) > 50; })) << RedPixels(Grab(W));
  const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "options-window";
  std::filesystem::create_directories(Dir);
  EXPECT_TRUE(Grab(W).save(QString::fromStdString((Dir / "live-preview.png").string())));
  Window->Context = pcSong;
  F->UpdatePreview();

  // Half the width as the left margin: the text moves into the right half of the output.
  F->SpinEdit_MarginLeft->SetValue(640);
  EXPECT_DOUBLE_EQ(
      lmrtest::Num(F->PrevGlobalTheme()->GetGlobalStylePropertyValue(u"C", u"Live_Screen_Margins", u"Left")), 0.5);
  EXPECT_TRUE(PumpUntil([&] { return TextLeft(Grab(W)) >= 638; })) << TextLeft(Grab(W));

  // A typed position moves the real output onto its custom rectangle.
  F->SpinEdit_CustomLeft->SetValue(100);
  F->SpinEdit_CustomWidth->SetValue(800);
  F->SpinEdit_CustomHeight->SetValue(450);
  EXPECT_TRUE(PumpUntil([&] { return Geometry(W).Width() == 800 && Geometry(W).Left == 100; }))
      << Geometry(W).Left << "," << Geometry(W).Width();

  Window->ModalResult = mrCancel;
  F->EndLivePreview();
  delete F;
}

TEST(OutputPageOnXvfb, TheLivePreviewCasesOnAnXServer) {
  if (std::getenv("LMR_TEST_QT_PLATFORM")) GTEST_SKIP() << "already on the X server";
  EXPECT_EQ(lmrtest::RunOnXvfb("OutputPageXcb.*", "2560x720x24"), 0);
}

}  // namespace
