/*
 * Checks how a change of the interface colour spreads: through a global state, one message to
 * subscribers and a restyling of the selector's form. The fixture subscribes to the message,
 * counts it and notes the colour name seen while it is being sent. The state is shared by the
 * whole process, so it is reset before and after each test.
 */
#include "KV.InterfaceColor.FMX.h"

#include <memory>

#include "FMX.Forms.h"
#include "FMX.Layouts.h"
#include "FMX.Platform.Fakes.h"
#include "FMX.StdCtrls.h"
#include "FMX.Styles.h"

#include <gtest/gtest.h>

namespace {

class KvInterfaceColor : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterFmxStylesClasses();
    RegisterFmxFormsClasses();
    RegisterKVInterfaceColorClasses();
    ResetInterfaceColorState();
    // Subscribed after the reset, so that nothing the preparation does can be counted.
    Id = TMessageManager::DefaultManager().SubscribeToMessage<TkvInterfaceColorChangedMessage>(
        [this](TObject*, TMessageBase*) {
          ++Messages;
          NameDuringMessage = ActiveColorName();
        });
  }
  void TearDown() override {
    TMessageManager::DefaultManager().Unsubscribe<TkvInterfaceColorChangedMessage>(Id);
    ResetInterfaceColorState();
  }
  int32_t Id = 0;
  int Messages = 0;
  String NameDuringMessage;
};

TEST_F(KvInterfaceColor, OneMessagePerRealChange) {
  TkvInterfaceColorSelector S(nullptr);
  EXPECT_FALSE(InterfaceColorSet());
  S.SetActiveColor(icLight);  // already active: only the flag
  EXPECT_TRUE(InterfaceColorSet());
  EXPECT_EQ(Messages, 0);
  S.SetActiveColor(icDark);
  S.SetActiveColor(icDark);
  EXPECT_EQ(Messages, 1);
  EXPECT_TRUE(IsDarkInterface());
  EXPECT_EQ(InterfaceColorName(), u"dark");
  // The name follows once every subscriber has had the message.
  EXPECT_EQ(NameDuringMessage, u"light");
  EXPECT_EQ(ActiveColorName(), u"dark");
  S.SetActiveColor(icLight);
  EXPECT_EQ(Messages, 2);
  EXPECT_EQ(ActiveColorName(), u"light");
}

TEST_F(KvInterfaceColor, ASelectorReadFromAStreamSendsNothingAndLoadedSetsTheName) {
  std::unique_ptr<TComponent> Root(
      ReadComponentFromText(u"object Sel: TkvInterfaceColorSelector\n"
                            u"  ActiveColor = icDark\n"
                            u"end\n",
                            nullptr));
  ASSERT_NE(dynamic_cast<TkvInterfaceColorSelector*>(Root.get()), nullptr);
  // Loading a selector changes the state and the name, but without the message a change at run
  // time sends.
  EXPECT_EQ(Messages, 0);
  EXPECT_TRUE(IsDarkInterface());
  EXPECT_TRUE(InterfaceColorSet());
  EXPECT_EQ(ActiveColorName(), u"dark");
}

TEST_F(KvInterfaceColor, AChangeRestylesEveryStyledControlOfTheSelectorsForm) {
  TFakePlatform Platform;
  auto* Form = TCommonCustomForm::CreateNew<TForm>(nullptr);
  std::unique_ptr<TForm> Owner(static_cast<TForm*>(Form));
  auto* Outer = new TPanel(Form);
  Outer->SetParent(Form);
  // A layout without a style of its own sits between panel and label, so the label is restyled
  // only if the walk goes on through it.
  auto* Plain = new TLayout(Form);
  Plain->SetParent(Outer);
  auto* Inner = new TLabel(Form);
  Inner->SetParent(Plain);
  auto* Sel = new TkvInterfaceColorSelector(Form);
  Sel->SetParent(Form);
  // The styles are applied by hand first; otherwise both controls would still need a lookup and
  // the checks after the change would prove nothing.
  Outer->ApplyStyleLookup();
  Inner->ApplyStyleLookup();
  ASSERT_FALSE(Outer->IsNeedStyleLookup());
  ASSERT_FALSE(Inner->IsNeedStyleLookup());
  Sel->SetActiveColor(icDark);
  EXPECT_TRUE(Outer->IsNeedStyleLookup());
  EXPECT_TRUE(Inner->IsNeedStyleLookup());
}

}  // namespace
