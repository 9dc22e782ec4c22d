/*
 * Checks how a presented control gets its presentation, how messages travel from its model to that
 * presentation, and how a style reaches it. The presentation is looked up by a name built from the
 * control's class name, either when the scene is prepared or when LoadPresentation is called. The
 * probe presentation logs what it receives, so the tests read delivery and order from its log.
 * Class registrations, the presentation factory and the current style are shared by the tests, so
 * what one test changes there must be undone.
 */
#include "FMX.Controls.Presentation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FMX.Styles.h"
#include "System.TypInfo.h"
#include "TestScene.h"

using lmrtest::TTestScene;

namespace {

constexpr TMessageID PM_PROBE_VALUE = PM_USER + 1;
constexpr TMessageID PM_PROBE_DOUBLE = PM_USER + 2;

class TProbeModel : public TDataModel {
 public:
  using TDataModel::TDataModel;
  // The value is only sent, not stored, so one sent while no presentation listens is lost.
  void SetValue(int32_t Value) { SendMessage<int32_t>(PM_PROBE_VALUE, Value); }
};

class TProbePresentation : public TStyledPresentation {
 public:
  // Handlers are bound to a message number and a value type together. The second takes the message
  // by reference and changes its value, which is how the sender gets a result: 21 comes back as
  // 42.
  explicit TProbePresentation(TComponent* AOwner) : TStyledPresentation(AOwner) {
    SetMessageHandler<int32_t>(PM_PROBE_VALUE, [this](TDispatchMessageWithValue<int32_t>& M) {
      Log.push_back("value:" + std::to_string(M.Value));
    });
    SetMessageHandler<int32_t>(PM_PROBE_DOUBLE, [](TDispatchMessageWithValue<int32_t>& M) { M.Value *= 2; });
  }
  std::vector<std::string> Log;
  bool ModelAtInit = false;

 protected:
  // Notes whether the model and the parent are already in place at this point, since a
  // presentation may need both during its init.
  void PMInit() override {
    Log.push_back("init");
    auto* C = dynamic_cast<TPresentedControl*>(PresentedControl());
    ModelAtInit = C && Model() == C->Model() && Parent() == C;
  }
  // Logs the offset from PM_USER, so PM_USER + 9 reads "other:9".
  void DefaultHandler(TDispatchMessage& M) override { Log.push_back("other:" + std::to_string(M.Msg - PM_USER)); }
};

class TProbePresented : public TPresentedControl {
 public:
  explicit TProbePresented(TComponent* AOwner) : TPresentedControl(AOwner) {}
  // ProbeModel's static_cast relies on this choice of model class.
  TDataModelClass DefineModelClass() const override { return DataModelClass<TProbeModel>(); }
  TProbeModel* ProbeModel() { return static_cast<TProbeModel*>(Model()); }
  TProbePresentation* ProbePresentation() const { return dynamic_cast<TProbePresentation*>(Presentation()); }
};

// Registered as a class but given no presentation, so that the lookup by name fails.
class TLonelyPresented : public TPresentedControl {
 public:
  explicit TLonelyPresented(TComponent* AOwner) : TPresentedControl(AOwner) {}
};

// Runs before each test but works once, because the factory throws when a name is registered
// twice.
void RegisterProbes() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterFmxStylesClasses();
  RegisterFmxPresentationClasses();
  Publish<TProbePresented, TPresentedControl>();
  Publish<TLonelyPresented, TPresentedControl>();
  TPresentationProxyFactory::Current().Register(RegisterClass<TProbePresented>(u"TProbePresented"),
                                                TControlType::Styled,
                                                PresentationProxyClass<TStyledPresentationProxy<TProbePresentation>>());
  RegisterClass<TLonelyPresented>(u"TLonelyPresented");
}

// Passes no canvas and no rectangles: nothing is drawn, but the controls still load their
// presentations and styles.
void PrepareScene(TTestScene& Scene) { Scene.Controls.PaintRects(nullptr, {}); }

class PresentationTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterProbes(); }
  // The style is global and would otherwise carry over into the next test.
  void TearDown() override { TStyleManager::SetStyle(nullptr); }
};

TEST_F(PresentationTest, ThePresentationGetsInitThenTheModelsMessagesInOrder) {
  TTestScene Scene;
  auto* C = new TProbePresented(nullptr);
  C->ProbeModel()->SetValue(1);  // no presentation yet: not sent
  C->SetParent(&Scene);
  EXPECT_EQ(C->DefinePresentationName(), u"ProbePresented-Style");
  PrepareScene(Scene);
  TProbePresentation* P = C->ProbePresentation();
  ASSERT_NE(P, nullptr);
  EXPECT_TRUE(P->ModelAtInit);
  EXPECT_EQ(P->Align(), TAlignLayout::Contents);
  EXPECT_FALSE(P->Stored());

  C->ProbeModel()->SetValue(2);
  C->ProbeModel()->SetValue(3);
  C->Model()->SendMessage(PM_USER + 9);
  C->Model()->SendMessage<String>(PM_PROBE_VALUE, u"not a number");
  EXPECT_EQ(C->Model()->SendMessageWithResult<int32_t>(PM_PROBE_DOUBLE, 21), 42);
  // The 1 sent before there was a presentation is missing. The String sent under PM_PROBE_VALUE
  // does not fit the int32_t handler and falls to the default one as "other:1". The doubling
  // handler logs nothing.
  EXPECT_EQ(P->Log, (std::vector<std::string>{"init", "value:2", "value:3", "other:9", "other:1"}));

  C->UnloadPresentation();
  EXPECT_EQ(C->Presentation(), nullptr);
  EXPECT_EQ(C->ChildrenCount(), 0);
  EXPECT_FALSE(C->Model()->CanSendMessage());
  C->ProbeModel()->SetValue(4);  // nobody listens, nothing breaks
  C->LoadPresentation();
  // A lone "init" shows a new presentation with an empty log; the 4 sent in between is not
  // delivered late.
  EXPECT_EQ(C->ProbePresentation()->Log, (std::vector<std::string>{"init"}));

  // A presentation freed with the control's children is forgotten by its proxy.
  C->DeleteChildren();
  EXPECT_EQ(C->Presentation(), nullptr);
  C->ProbeModel()->SetValue(5);
  // Unloading has to cope with a presentation that is already gone, and the load after it makes a
  // new one.
  C->UnloadPresentation();
  C->LoadPresentation();
  ASSERT_NE(C->ProbePresentation(), nullptr);

  // A platform control takes the styled presentation.
  C->SetControlType(TControlType::Platform);
  // The probe is registered for TControlType::Styled alone, so it is found here by falling back to
  // that type.
  ASSERT_NE(C->ProbePresentation(), nullptr);
  EXPECT_EQ(C->ProbePresentation()->Log, (std::vector<std::string>{"init"}));
}

TEST_F(PresentationTest, ThePresentationWearsTheControlsStyle) {
  TStyleManager::SetStyle(
      TStyleStreaming::LoadFromText(u"object TStyleContainer\n"
                                    u"  object TLayout\n    StyleName = 'probepresentedstyle'\n"
                                    u"    object TRectangle\n      StyleName = 'part'\n    end\n  end\n"
                                    u"  object TLayout\n    StyleName = 'other'\n  end\n"
                                    u"end\n"));
  TTestScene Scene;
  auto* C = new TProbePresented(nullptr);
  C->SetParent(&Scene);
  PrepareScene(Scene);
  TProbePresentation* P = C->ProbePresentation();
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(C->ResourceLink(), nullptr) << "the control holds no clone of its own";
  // Only the first layout holds 'part', so finding it shows that the default style name, taken
  // from the class name, was used.
  EXPECT_NE(P->FindStyleResource(u"part"), nullptr);
  C->SetStyleLookup(u"other");
  PrepareScene(Scene);
  ASSERT_NE(P->ResourceLink(), nullptr);
  EXPECT_EQ(P->ResourceLink()->StyleName(), u"other");
}

TEST_F(PresentationTest, AnUnregisteredNameFailsCleanly) {
  TTestScene Scene;
  auto* C = new TLonelyPresented(nullptr);
  C->SetParent(&Scene);
  // Caught by hand rather than with EXPECT_THROW, because the message text is checked too.
  try {
    C->LoadPresentation();
    FAIL() << "no error";
  } catch (const EPresentationProxy& E) {
    EXPECT_EQ(E.Message(), u"No presentation is registered as \"LonelyPresented-Style\"");
  }
  // A failed load must leave no proxy behind and the model without a listener.
  EXPECT_FALSE(C->HasPresentationProxy());
  EXPECT_FALSE(C->Model()->CanSendMessage());
  C->Model()->SendMessage(PM_USER);
  PrepareScene(Scene);  // paints without a presentation
  EXPECT_FALSE(C->HasPresentationProxy());

  // The lower-case name collides with the one registered for TProbePresented, so names are
  // compared without regard to case.
  TPresentationProxyFactory& F = TPresentationProxyFactory::Current();
  EXPECT_THROW(
      F.Register(u"probepresented-style", PresentationProxyClass<TStyledPresentationProxy<TProbePresentation>>()),
      EPresentationProxy);
  F.Register(u"LonelyPresented-Style", PresentationProxyClass<TStyledPresentationProxy<TProbePresentation>>());
  C->LoadPresentation();
  EXPECT_TRUE(C->HasPresentationProxy());
  C->UnloadPresentation();
  // Taken out again because the factory outlives the test, and a repeated run in the same process
  // would throw at Register.
  F.Unregister(u"LonelyPresented-Style");
  EXPECT_FALSE(F.CanCreate(u"LonelyPresented-Style"));
  EXPECT_THROW(C->LoadPresentation(), EPresentationProxy);
}

}  // namespace
