// The main window under the Qt host on the offscreen platform, on a fresh root: it builds
// itself from its form text, loads the start-up profile, shows, and closes again.
#include "LMform.LumorasceneMain.FMX.h"

#include <gtest/gtest.h>

#include "../../platform/fmx/qt/QtHostFixture.h"
#include "FMX.Canvas.Qt.h"
#include "FMX.Forms.h"
#include "FMX.Layouts.h"
#include "LM.Database.Check.h"
#include "LM.FileMgr.h"
#include "LM.HelperConnection.h"
#include "LM.Init.FMX.h"
#include "ProgramClasses.h"
#include "mainIntf.h"

namespace {

using lmrtest::RunUntil;

class MainWindow : public lmrtest::QtHostTest {
 protected:
  void SetUp() override {
    lmrtest::QtHostTest::SetUp();
    static bool Once = [] {
      RegisterProgramClasses();
      RegisterCanvasQt();
      InitDatabaseCheck();
      return true;
    }();
    (void)Once;
  }
  void TearDown() override {
    delete Form;
    Form = nullptr;
    lmrtest::QtHostTest::TearDown();
  }
  TFormLumorasceneMain* Form = nullptr;
};

TEST_F(MainWindow, StartsShowsAndCloses) {
  Form = TFormLumorasceneMain::CreateMainForm(nullptr);
  ASSERT_NE(Form, nullptr);
  EXPECT_EQ(MainIntf(), static_cast<IkvMain*>(Form));
  EXPECT_NE(Form->ScheduleSelector, nullptr);
  EXPECT_NE(Form->FindAction(u"Action_ProfileMgr"), nullptr);
  Form->Show();
  EXPECT_TRUE(RunUntil([&] { return Form->InitialShownMain(); }));
  Form->Close();
  delete Form;
  Form = nullptr;
  EXPECT_EQ(MainIntf(), nullptr);
}

}  // namespace
