// The splash window: its size, texts and place, one at a time, closed once the main window is
// loaded, its callback run once.
#include "LMform.Splash8.FMX.h"

#include <gtest/gtest.h>

#include <vector>

#include "FMX.Platform.Fakes.h"
#include "KV.VersionInfo.h"
#include "ShellPictures.h"
#include "System.Classes.h"

namespace {

TEST(Splash, ShowsCentredWithTheVersionAndClosesOnceTheMainWindowIsLoaded) {
  TFakePlatform Platform;
  Platform.Displays->AddDisplay(TRectF(0, 0, 1920, 1080), 1, 40);
  Platform.Displays->Displays.back().Primary = true;

  // Nothing to close yet.
  TkvLMInit::MainFormLoaded();
  EXPECT_EQ(TForm_Splash8::CurrentSplash(), nullptr);

  std::vector<TCloseAction> Calls;
  TkvLMInit::LaunchSplash([&](TForm_Splash8* Sender, TCloseAction& Action) {
    EXPECT_EQ(Sender, TForm_Splash8::CurrentSplash());
    Calls.push_back(Action);
  });
  TForm_Splash8* S = TForm_Splash8::CurrentSplash();
  ASSERT_NE(S, nullptr);
  EXPECT_TRUE(S->Visible());
  EXPECT_EQ(S->Caption(), u"Splash");
  EXPECT_EQ(S->Owner(), Application());
  EXPECT_EQ(S->BorderStyle(), TFmxFormBorderStyle::None);
  EXPECT_EQ(S->FormStyle(), TFmxFormStyle::StayOnTop);
  // 590 x 325 in the middle of the work area above the panel.
  EXPECT_EQ(S->BoundsF(), TRectF(665, 358, 1255, 683));
  const TVersionInfo& Info = AppVersionInfo();
  EXPECT_EQ(S->Label_Copyright->Text(), Info.LegalCopyright);
  EXPECT_EQ(S->Label_Version->Text(), u"Version " + Info.ProductVersion + u" Build " + Info.ProductBuild);
  shelltest::PaintShellPicture(S, 590, 325, S->Fill()->Color(), "splash.png");

  TkvLMInit::MainFormLoaded();
  EXPECT_FALSE(S->Visible());
  EXPECT_EQ(TForm_Splash8::CurrentSplash(), nullptr);
  ASSERT_EQ(Calls.size(), 1u);
  // The queued free runs; a second notice finds no splash and calls nothing.
  CheckSynchronize();
  TkvLMInit::MainFormLoaded();
  EXPECT_EQ(Calls.size(), 1u);
}

}  // namespace
