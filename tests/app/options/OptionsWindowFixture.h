// The options window opened by the real main window's Options command on a fresh profile's
// themes, run modally with scripted clicks (the kit's test styles loaded).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "../../uses/ui/KitTestStyles.h"
#include "../qt/ProfileWindowFixture.h"
#include "KVctrl.Button.FMX.h"
#include "LMform.Options.FMX.h"
#include "System.Actions.h"

namespace lmrtest {

class OptionsWindowTest : public lmrtest::ProfileWindowTest {
 protected:
  void SetUp() override {
    lmrtest::ProfileWindowTest::SetUp();
    lmrtest::LoadKitStyles(Kit, Controls);
    RegisterOptionsWindow();
    Form->UpdateOptionsAction();
    ASSERT_TRUE(Form->Action_Options->Enabled());
  }
  void TearDown() override {
    RegisterFormOptionsCreateMethod(nullptr);
    lmrtest::ProfileWindowTest::TearDown();
    lmrtest::FreeKitStyles(Kit, Controls);
  }
  // Runs the Options command; Script runs inside the modal loop with the open window and
  // names the button that ends it.
  void Run(const std::function<TkvButton*(TForm_Options&)>& Script) {
    bool Ran = false;
    TThread::ForceQueue(nullptr, [&] {
      auto* W = dynamic_cast<TForm_Options*>(ActiveOptionsForm());
      ASSERT_NE(W, nullptr);
      Ran = true;
      // The first paint selects the main page and shows the preview box.
      EXPECT_TRUE(lmrtest::RunUntil([&] { return W->Rectangle_PreviewAspect->Visible(); }));
      EXPECT_TRUE(W->Button_Live->IsSelected());
      TkvButton* End = Script(*W);
      if (End) End->Click();
    });
    Form->Action_Options->Execute();
    EXPECT_TRUE(Ran);
    EXPECT_EQ(ActiveOptionsForm(), nullptr);
  }
  std::unique_ptr<TStyleBook> Kit;
  std::unique_ptr<TStyleBook> Controls;
};

}  // namespace lmrtest
