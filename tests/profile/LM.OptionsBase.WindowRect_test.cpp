// Window rectangles come back on the display they were saved on, pulled on screen or
// centred when that display is gone or the title strip would be hidden.
#include "LM.OptionsBase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "FMX.Forms.h"
#include "FMX.Graphics.h"
#include "FMX.Platform.Fakes.h"
#include "KV.Forms.FMX.h"
#include "KV.MemIniFile.h"
#include "LM.FileMgr.h"
#include "TestRoot.h"

namespace {

// Two displays side by side; the primary one has a 40-pixel panel at the bottom.
class LMWindowRect : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* Old = std::getenv("LUMORASCENE_ROOT");
    FOldRoot = Old ? Old : "";
    ::setenv("LUMORASCENE_ROOT", lmrtest::MakeTempDir("winrect").c_str(), 1);
    Platform.Displays->AddDisplay(TRectF(0, 0, 1920, 1080), 1, 40);
    Platform.Displays->Displays.back().Primary = true;
    Platform.Displays->AddDisplay(TRectF(1920, 0, 3840, 1080), 1);
    Mgr = TlmFileMgr::CreateQuick(0);
    Options = std::make_unique<TlmOptionsBase>(*Mgr);
    SetMainWindowPlacementRect(TRect(1, 2, 3, 4));
  }
  void TearDown() override {
    Options.reset();
    Mgr.reset();
    SetMainWindowPlacementRect(TRect());
    ::setenv("LUMORASCENE_ROOT", FOldRoot.c_str(), 1);
  }
  TkvPropertySet& Section(const String& Name) { return *TlmOptionsBase::ChildOf(*Options->WindowSettings(), Name); }

  TFakePlatform Platform;
  std::string FOldRoot;
  std::unique_ptr<TlmFileMgr> Mgr;
  std::unique_ptr<TlmOptionsBase> Options;
};

TEST_F(LMWindowRect, StoredRectanglesArePlacedOnTheirDisplay) {
  const int32_t Max = TCanvasManager::MaxBitmapSize();
  const TRect Restore(10, 20, 810, 620);
  struct TCase {
    const char* What;
    int32_t Monitor, Left, Top, Width, Height;
    TRect Expected;
    bool Centred;
  };
  for (const TCase& C : std::vector<TCase>{
           {"on its display, unchanged", 2, 100, 50, 1000, 700, TRect(2020, 50, 3020, 750), false},
           {"a gone display: centred in the home work area", 3, 100, 100, 1000, 700, TRect(460, 170, 1460, 870), true},
           {"off the right edge: moved left", 2, 1500, 100, 800, 600, TRect(3040, 100, 3840, 700), false},
           {"off the top and left: moved in", 1, -50, -30, 800, 600, TRect(0, 0, 800, 600), false},
           {"title strip under the panel: centred", 1, 200, 1030, 800, 50, TRect(560, 495, 1360, 545), true},
           {"width 0: the work area", 1, 0, 0, 0, 600, TRect(0, 0, 1920, 1040), false},
           {"height at the bitmap limit: the work area", 1, 0, 0, 800, Max, TRect(0, 0, 1920, 1040), false}}) {
    Options->WindowSettings()->Clear();
    TkvPropertySet& S = Section(u"Main_Window");
    S.SetPropertyValue(u"Monitor_Num", dtInt, C.Monitor);
    S.SetPropertyValue(u"Left", dtInt, C.Left);
    S.SetPropertyValue(u"Top", dtInt, C.Top);
    S.SetPropertyValue(u"Width", dtInt, C.Width);
    S.SetPropertyValue(u"Height", dtInt, C.Height);
    S.SetPropertyValue(u"Window_State", dtByte, 2);
    S.SetPropertyValue(u"RestorePos_Left", dtInt, Restore.Left);
    S.SetPropertyValue(u"RestorePos_Top", dtInt, Restore.Top);
    S.SetPropertyValue(u"RestorePos_Width", dtInt, Restore.Width());
    S.SetPropertyValue(u"RestorePos_Height", dtInt, Restore.Height());
    TRect R;
    TWindowState State = wsNormal;
    ASSERT_TRUE(Options->LoadWindowRect(u"Main_Window", nullptr, R, State, false)) << C.What;
    EXPECT_EQ(R, C.Expected) << C.What;
    EXPECT_EQ(State, wsMaximized) << C.What;
    EXPECT_EQ(MainWindowPlacementRect(), C.Centred ? TRect() : Restore) << C.What;
  }
}

TEST_F(LMWindowRect, MissingSections) {
  TRect R(5, 5, 6, 6);
  TWindowState State = wsMinimized;
  // Another window without a section: false and nothing touched.
  EXPECT_FALSE(Options->LoadWindowRect(u"Options_Window", nullptr, R, State, true));
  EXPECT_EQ(R, TRect(5, 5, 6, 6));
  EXPECT_EQ(State, wsMinimized);
  EXPECT_EQ(MainWindowPlacementRect(), TRect(1, 2, 3, 4));
  // The main window always has a rectangle: 800 x 600 at the home display's origin.
  for (bool Maximized : {false, true}) {
    ASSERT_TRUE(Options->LoadWindowRect(u"Main_Window", nullptr, R, State, Maximized));
    EXPECT_EQ(R, TRect(0, 0, 800, 600));
    EXPECT_EQ(State, Maximized ? wsMaximized : wsNormal);
    EXPECT_EQ(MainWindowPlacementRect(), TRect(0, 0, 800, 600));
  }
}

// A window saved on the second display is written as one section relative to that display
// and comes back where it was, its normal rectangle handed to the form.
TEST_F(LMWindowRect, SavedPositionsComeBack) {
  std::unique_ptr<TkvForm> Form(TCommonCustomForm::CreateNew<TkvForm>(nullptr));
  Form->SetBounds(2100, 150, 900, 500);
  Form->HandleNeeded();
  Platform.Windows->SetNormalBounds(Form.get(), TRectF(2000, 100, 2700, 600));
  Options->SaveWinPos(u"Editor_Window", Form.get());

  TkvMemIniFile Ini(Mgr->WindowSettingsFile());
  EXPECT_EQ(Ini.ReadInteger(u"Editor_Window", u"Monitor_Num", 0), 2);
  EXPECT_EQ(Ini.ReadInteger(u"Editor_Window", u"Left", 0), 180);
  EXPECT_EQ(Ini.ReadInteger(u"Editor_Window", u"RestorePos_Width", 0), 700);

  // A new settings tree reads the file.
  TlmOptionsBase Fresh(*Mgr);
  std::unique_ptr<TkvForm> Again(TCommonCustomForm::CreateNew<TkvForm>(nullptr));
  Fresh.LoadWinPos(u"Editor_Window", Again.get(), false);
  EXPECT_EQ(Again->Position(), TFormPosition::Designed);
  EXPECT_EQ(TRect(Again->Left(), Again->Top(), Again->Left() + Again->Width(), Again->Top() + Again->Height()),
            TRect(2100, 150, 3000, 650));
  EXPECT_EQ(Again->WindowPlacementRect(), TRect(2000, 100, 2700, 600));
}

}  // namespace
