// The alert template selector on the Qt host over the active profile's real "Alerts.db": the
// templates of one type sorted by name, renaming in place, deleting with one question, and
// the revision watch that shows a template another process added, and the second load a change
// made during a load starts.
#include "LMctrl.AlertSelector.FMX.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "AlertWindowsQt.h"
#include "KV.DataSet.h"
#include "TestWait.h"
#include "TestXvfb.h"

using namespace lmrtest;

namespace {

class AlertSelectorQt : public AlertWindowsQt {
 protected:
  TkvAlertSelector* MakeSelector(TkvAlertType Type = atLive) {
    TLoggingForm* F = ShownForm(300, 400);
    auto* S = new TkvAlertSelector(F);
    S->SetParent(F);
    S->SetBounds(0, 0, 300, 400);
    S->SetAlertType(Type);
    S->SetMultiSelect(true);
    Settle(S);
    return S;
  }
  // Runs the event loop until the refresh thread is idle and nothing is queued.
  static void Settle(TkvAlertSelector* S) {
    RunUntil([S] { return S->DataSource() && S->DataSource()->WaitRefreshIdle() && !CheckSynchronize(0); });
  }
  static std::vector<String> Names(TkvAlertSelector* S) {
    std::vector<String> R;
    TkvDataSourceSelector* DS = S->DataSource();
    for (int32_t I = 1; I <= DS->GetRecordCount(); ++I) {
      std::unique_ptr<TkvDataSet> Row = S->GetRowData(I);
      R.push_back(Row && Row->FindField(u"name") ? Row->FindField(u"name")->AsString() : String(u"?"));
    }
    return R;
  }
  // The in-place edit's save of Name for RowID.
  static bool Rename(TkvAlertSelector* S, int64_t RowID, const String& Name) {
    TkvDataSet Edit;
    Edit.AddDefaultField(u"rowid", dtInt64, false);
    Edit.AddDefaultField(u"name", dtStr, false);
    Edit.AddRecord();
    Edit.FieldByName(u"rowid")->SetAsInt64(RowID);
    Edit.FieldByName(u"name")->SetAsString(Name);
    return S->DataSource()->UpdateRowData(&Edit, RowID);
  }
};

TEST_F(AlertSelectorQt, TheTemplatesOfTheTypeSortedByName) {
  AddTemplate(u"zeta");
  AddTemplate(u"Alpha");
  AddTemplate(u"beta");
  AddTemplate(u"Fold", atFoldBack);
  TkvAlertSelector* S = MakeSelector();
  EXPECT_EQ(Names(S), (std::vector<String>{u"Alpha", u"beta", u"zeta"}));
  ASSERT_NE(S->DB(), nullptr);
  S->SetAlertType(atFoldBack);
  Settle(S);
  EXPECT_EQ(Names(S), (std::vector<String>{u"Fold"}));
}

TEST_F(AlertSelectorQt, RenamingInPlaceToATakenNameWarnsAndKeepsTheOldName) {
  const int64_t A = AddTemplate(u"Parking");
  AddTemplate(u"Nursery");
  AddTemplate(u"Lost child", atFoldBack);
  TkvAlertSelector* S = MakeSelector();
  EXPECT_FALSE(Rename(S, A, u"nursery")) << "taken (case ignored)";
  EXPECT_EQ(Messages, (std::vector<String>{u"This alert name already exists.  Please try a different name."}));
  Settle(S);
  EXPECT_EQ(Names(S), (std::vector<String>{u"Nursery", u"Parking"}));
  Messages.clear();
  EXPECT_TRUE(Rename(S, A, u"Lost child")) << "a name of another type is free";
  EXPECT_TRUE(Messages.empty());
  Settle(S);
  EXPECT_EQ(Names(S), (std::vector<String>{u"Lost child", u"Nursery"}));
}

TEST_F(AlertSelectorQt, DeletingThreeAsksOnceWithTheCount) {
  for (const char16_t* N : {u"One", u"Two", u"Three", u"Four"}) AddTemplate(N);
  DB->ExecSQL(u"INSERT INTO token (alert_type, uid, token_name, token_type) VALUES (0, 'u', 'T', 0)");
  DB->ExecSQL(u"INSERT INTO alert_token_link (alert_id, token_id) VALUES (1, 1)");
  TkvAlertSelector* S = MakeSelector();
  EXPECT_EQ(TkvAlertSelector::DeleteQuestion(1), u"Are you sure you want to delete this alert?");
  for (const int32_t Reply : {int32_t(mrNo), int32_t(mrYes)}) {
    SCOPED_TRACE(Reply);
    Messages.clear();
    Answer(Reply);
    // Four, One, Three selected; Two left.
    S->SetSelectedIndex(1);
    S->SetSelected(1, true);
    S->SetSelected(2, true);
    S->SetSelected(3, true);
    ASSERT_EQ(S->SelectedRowIDs().size(), 3u);
    S->DeleteSelected();
    Settle(S);
    EXPECT_EQ(Messages, (std::vector<String>{u"Are you sure you want to delete the 3 selected alerts?"}));
    EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM alert"), Reply == mrYes ? 1 : 4);
  }
  EXPECT_EQ(Names(S), (std::vector<String>{u"Two"}));
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM alert_token_link"), 0) << "the links went with template 1";
}

TEST_F(AlertSelectorQt, SelectAlertSelectsTheRowAtOnce) {
  AddTemplate(u"A");
  TkvAlertSelector* S = MakeSelector();
  const int64_t B = AddTemplate(u"B");
  S->SelectAlert(B);
  EXPECT_EQ(Names(S), (std::vector<String>{u"A", u"B"})) << "refreshed on the calling thread";
  EXPECT_EQ(S->SelectedRowIDs(), (std::vector<int64_t>{B}));
}

// The load reads the revision first and its rows after; a template added between that read
// and the hand-over on the main thread (which waits here, as the test runs no events) must
// start a second load: its revision is then the one the list watches from. The monitors of
// the first load are removed, so only the hand-over's check can start it.
TEST_F(AlertSelectorQt, AChangeMadeWhileALoadRunsStartsAnotherLoad) {
  AddTemplate(u"A");
  TkvAlertSelector* S = MakeSelector();
  TkvDataSourceAlerts* DS = S->DataSourceAlerts();
  ASSERT_NE(DS, nullptr);
  DS->DB()->RemoveAllMonitors();
  AddTemplate(u"B");
  const int64_t During = DB->GetRevision(u"alert", atLive);
  ASSERT_NE(DS->LastRevision(), During);
  DS->RefreshData();
  ASSERT_TRUE(WaitUntil([&] { return DS->LastRevision() == During; }))
      << "the load on the refresh thread reads the revision without the main thread";
  AddTemplate(u"C");
  const int64_t After = DB->GetRevision(u"alert", atLive);
  ASSERT_NE(After, During);
  Settle(S);
  EXPECT_TRUE(RunUntil([&] { return DS->LastRevision() == After; }, 10000)) << "no second load";
  Settle(S);
  EXPECT_EQ(Names(S), (std::vector<String>{u"A", u"B", u"C"}));
  // The second load's monitor watches from the revision it read.
  AddTemplate(u"D");
  EXPECT_TRUE(RunUntil([S] { return S->DataSource()->GetRecordCount() == 4; }, 10000));
}

// Runs in a process of its own, started by the test below: a template added to the database
// LMR_ALERTS_CHILD_DB names, as another program on the profile would.
TEST(AlertSelectorChild, DISABLED_AddsATemplate) {
  const char* Path = std::getenv("LMR_ALERTS_CHILD_DB");
  if (!Path) GTEST_SKIP() << "started by AlertSelectorQt.ATemplateAnotherProcessAddsIsListed";
  TkvSQLDB Other(UTF8ToUTF16(Path), false, String());
  Other.AddRevisionTableToUpdate(u"alert", atLive);
  TkvAlert A(atLive, u"From afar");
  ASSERT_TRUE(TkvAlert::UpdateAlertTemplateInDB(Other, A, nullptr));
}

TEST_F(AlertSelectorQt, ATemplateAnotherProcessAddsIsListed) {
  AddTemplate(u"Here");
  TkvAlertSelector* S = MakeSelector();
  ASSERT_EQ(Names(S), (std::vector<String>{u"Here"}));
  const int Rc = RunSelf("AlertSelectorChild.DISABLED_AddsATemplate",
                         {{"LMR_ALERTS_CHILD_DB", UTF16ToUTF8(File)}, {"GTEST_ALSO_RUN_DISABLED_TESTS", "1"}}, {});
  ASSERT_EQ(Rc, 0);
  EXPECT_TRUE(RunUntil([S] { return S->DataSource()->GetRecordCount() == 2; }, 10000))
      << "the revision monitor registered after the load reports the other process's write";
  Settle(S);
  EXPECT_EQ(Names(S), (std::vector<String>{u"From afar", u"Here"}));
}

}  // namespace
