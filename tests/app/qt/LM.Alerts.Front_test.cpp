// The alerts front the program registers: the alert template manager opens modally through
// it on the Qt host (over the active profile's real "Alerts.db"); the alert commands stay off
// while the alerts popup is not in the program; nil gives the default front back.
#include "LM.Alerts.Front.h"

#include <gtest/gtest.h>

#include "../../alerts/qt/AlertWindowsQt.h"
#include "../../uses/richtext/qt/ModalFormAnswers.h"
#include "LMform.AlertMgr.FMX.h"

using namespace lmrtest;

namespace {

class AlertsFrontQt : public AlertWindowsQt {
 protected:
  void TearDown() override {
    RegisterAlertsFront(nullptr);
    AlertWindowsQt::TearDown();
  }
};

TEST_F(AlertsFrontQt, TheManagerOpensThroughTheFront) {
  EXPECT_FALSE(AlertsFront().ShowAlertManager(nullptr, atLive)) << "the default front has no manager";
  EXPECT_FALSE(AlertsFront().Available());
  RegisterAlertWindowsFront();
  EXPECT_TRUE(AlertsFront().Available());
  AddTemplate(u"Parking", atFoldBack);
  String Caption;
  TkvAlertType Type = atLive;
  TModalFormAnswers Answers;
  Answers.Then<TForm_AlertMgr>([&](TForm_AlertMgr* M) {
    Caption = M->Caption();
    Type = M->AlertType();
    M->SetModalResult(mrClose);
  });
  EXPECT_TRUE(AlertsFront().ShowAlertManager(nullptr, atFoldBack));
  EXPECT_EQ(Caption, u"Foldback Alert Editor");
  EXPECT_EQ(Type, atFoldBack);
  RegisterAlertsFront(nullptr);
  EXPECT_FALSE(AlertsFront().ShowAlertManager(nullptr, atLive));
}

}  // namespace
