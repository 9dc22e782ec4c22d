// What an output window takes from its global theme: NDI output (no monitor, margins or alpha
// window; the format's size from the desktop's corner), or the custom rectangle, the monitor,
// the screen margins as fractions of the window's size, and the alpha-key monitor.
#include "LMform.LumorasceneMain.FMX.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "FMX.Platform.Fakes.h"
#include "KV.NewTekFormat.h"
#include "LM.PresentationsThemes.h"

namespace {

class OutputWindowSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    // The primary display, and a second one left of it: the desktop starts at x = -1280.
    Platform.Displays->AddDisplay(TRectF(0, 0, 1920, 1080), 1, 40);
    Platform.Displays->Displays.back().Primary = true;
    Platform.Displays->AddDisplay(TRectF(-1280, 0, 0, 1024), 1);
    Theme = std::make_unique<TlmLiveGlobalTheme>(nullptr);
  }
  void Set(const String& Section, const String& Key, TkvFieldType Type, const Variant& Value) {
    ASSERT_TRUE(Theme->SetGlobalStylePropertyValue(u"C", Section, Key, Type, Value) ||
                Theme->GetGlobalStylePropertyValue(u"C", Section, Key).AsString() == Value.AsString());
  }
  void Margins(const String& Name, const Variant& Left, const Variant& Top, const Variant& Right, const Variant& Bottom,
               TkvFieldType Type = dtNumeric) {
    Set(Name + u"_Screen_Margins", u"Left", Type, Left);
    Set(Name + u"_Screen_Margins", u"Top", Type, Top);
    Set(Name + u"_Screen_Margins", u"Right", Type, Right);
    Set(Name + u"_Screen_Margins", u"Bottom", Type, Bottom);
  }
  void Monitor(const String& Name, bool NDI, int32_t Format) {
    const String S = Name + u"_Output_Monitor";
    Set(S, u"NewTek_Enabled", dtBoolean, NDI);
    Set(S, u"NewTek_Format", dtInt, Format);
    Set(S, u"Left", dtInt, 10);
    Set(S, u"Top", dtInt, 20);
    Set(S, u"Width", dtInt, 800);
    Set(S, u"Height", dtInt, 600);
    Set(S, u"Monitor_Number", dtInt, 2);
    Set(S, u"Alpha_Monitor_Number", dtInt, 1);
  }

  TFakePlatform Platform;
  std::unique_ptr<TkvPresentation> Theme;
};

TEST_F(OutputWindowSettings, AMonitorOutputTakesItsRectangleMonitorMarginsAndAlphaWindow) {
  Monitor(u"Live", false, ntfNTSC1280x720_60);
  Margins(u"Live", 0.1, 0.1, 0.1, 0.1);
  const TFormLumorasceneMain::TOutputWindowSettings S =
      TFormLumorasceneMain::ReadOutputWindowSettings(Theme.get(), u"Live", 1920, 1080);
  EXPECT_FALSE(S.NDI);
  EXPECT_EQ(S.Format, int32_t(ntfNTSC1280x720_60));
  EXPECT_EQ(S.CustomOutputRect, TRect(10, 20, 810, 620));
  EXPECT_EQ(S.OutputMonitor, 2);
  EXPECT_EQ(S.ScreenMargins, TRect(192, 108, 192, 108));
  EXPECT_EQ(S.AlphaMonitor, 1);

  // Another output reads its own sections; unusable margins count as none.
  Monitor(u"Alt", false, 0);
  Margins(u"Alt", String(u"nan"), String(u"wide"), String(u"0.25"), String(u""), dtStr);
  const TFormLumorasceneMain::TOutputWindowSettings A =
      TFormLumorasceneMain::ReadOutputWindowSettings(Theme.get(), u"Alt", 1000, 800);
  EXPECT_EQ(A.ScreenMargins, TRect(0, 0, 250, 0));
}

TEST_F(OutputWindowSettings, AnNDIOutputHasNoMonitorMarginsOrAlphaWindow) {
  struct TCase {
    int32_t Format;
    int32_t Width, Height;
  };
  for (const TCase& C : std::vector<TCase>{{ntfNTSC1280x720_60, 1280, 720},
                                           {ntfPAL720x576_25, 720, 576},
                                           // A number no format has: the first format's size.
                                           {99, 1920, 1080}}) {
    SCOPED_TRACE(C.Format);
    Monitor(u"FoldBack", true, C.Format);
    Margins(u"FoldBack", 0.1, 0.2, 0.3, 0.4);
    const TFormLumorasceneMain::TOutputWindowSettings S =
        TFormLumorasceneMain::ReadOutputWindowSettings(Theme.get(), u"FoldBack", 1920, 1080);
    EXPECT_TRUE(S.NDI);
    EXPECT_EQ(S.Format, C.Format);
    EXPECT_EQ(S.OutputMonitor, -1);
    EXPECT_EQ(S.AlphaMonitor, 0);
    EXPECT_EQ(S.ScreenMargins, TRect(0, 0, 0, 0));
    EXPECT_EQ(S.CustomOutputRect, TRect(-1280, 0, -1280 + C.Width, C.Height));
  }
}

}  // namespace
