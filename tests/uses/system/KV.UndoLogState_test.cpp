#include "KV.UndoLogState.h"

#include "UndoTestModel.h"

#include <gtest/gtest.h>

using namespace undotest;

namespace {

struct TLogStateFixture : ::testing::Test {
  TTestModel Model{1};
  Ref<IkvUndoStack> Stack = CreateUndoStack(&Model);
  TkvUndoLogState& Log = *Model[0].UndoLogState();
  void SetUp() override { Model.InitUndoStackInfo(Stack); }
};

TEST_F(TLogStateFixture, CanLogActionOnlyWhenAttachedIdleEnabledAndTheStackAccepts) {
  EXPECT_TRUE(Log.CanLogAction());

  Log.BeginProcessUndoAction();
  EXPECT_TRUE(Log.ProcessingUndoAction());
  EXPECT_FALSE(Log.CanLogAction()) << "while the object undoes or redoes";
  Log.EndProcessUndoAction();

  Log.DisableUndoLog();
  EXPECT_TRUE(Log.DisabledExplicitly());
  EXPECT_TRUE(Stack->CanAdd());
  EXPECT_FALSE(Log.CanLogAction()) << "disabled, although the stack would accept";
  Log.EnableUndoLog();

  Stack->BeginBlockNewActions();
  EXPECT_FALSE(Log.CanLogAction()) << "the stack blocks new actions";
  Stack->EndBlockNewActions();
  EXPECT_TRUE(Log.CanLogAction());

  Model[0].InitUndoStackInfo(nullptr);
  EXPECT_FALSE(Log.CanLogAction()) << "no stack";
}

TEST_F(TLogStateFixture, NestedDisableFiresEachEventOnce) {
  std::vector<String> Events;
  Log.SetOnDisableUndoLog([&](TObject* Sender) { Events.push_back(Sender == &Log ? u"disable" : u"?"); });
  Log.SetOnEnableUndoLog([&](TObject* Sender) { Events.push_back(Sender == &Log ? u"enable" : u"?"); });
  Log.DisableUndoLog();
  Log.DisableUndoLog();
  EXPECT_EQ(Events, std::vector<String>({u"disable"}));
  Log.EnableUndoLog();
  EXPECT_EQ(Events.size(), 1u) << "the inner enable fires nothing";
  EXPECT_TRUE(Log.DisabledExplicitly());
  Log.EnableUndoLog();
  EXPECT_EQ(Events, std::vector<String>({u"disable", u"enable"}));
  EXPECT_FALSE(Log.DisabledExplicitly());
}

TEST_F(TLogStateFixture, UnbalancedEndCallsRaiseAndLeaveTheCounterAtZero) {
  int Disables = 0;
  Log.SetOnDisableUndoLog([&](TObject*) { ++Disables; });
  try {
    Log.EnableUndoLog();
    FAIL() << "no exception";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), u"Unbalanced Disable/EnableUndoLog");
  }
  // A counter left at -1 would make the next disable a no-op.
  Log.DisableUndoLog();
  EXPECT_EQ(Disables, 1);
  EXPECT_TRUE(Log.DisabledExplicitly());
  EXPECT_FALSE(Log.CanLogAction());
  Log.EnableUndoLog();
  EXPECT_TRUE(Log.CanLogAction());

  try {
    Log.EndProcessUndoAction();
    FAIL() << "no exception";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), u"Unbalanced Begin/EndProcessUndoAction");
  }
  Log.BeginProcessUndoAction();
  EXPECT_TRUE(Log.ProcessingUndoAction());
  Log.EndProcessUndoAction();
  EXPECT_FALSE(Log.ProcessingUndoAction());
}

}  // namespace
