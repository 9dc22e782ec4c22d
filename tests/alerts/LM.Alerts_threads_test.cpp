// A template saved by another process reaches a revision monitor of the alert table (the
// monitor's thread watches the file).
#include "LM.Alerts.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "AlertsTestSupport.h"
#include "KV.DataSet.h"
#include "KV.MsgHandler.h"
#include "KV.SQLBase.h"
#include "TestProcess.h"
#include "TestWait.h"

namespace {

class AlertTemplatesMonitor : public lmrtest::AlertsDBTest {};

}  // namespace

TEST_F(AlertTemplatesMonitor, ASaveOfAnotherProcessReachesTheMonitor) {
  // The child is made before the monitor's thread runs; it saves when told.
  lmrtest::TPipe Go;
  const String Path = File;
  const pid_t Child = lmrtest::ForkChild([&] {
    if (Go.Receive() != 'g') return 2;
    TkvSQLDB Writer(Path, false, String());
    // What the alert windows register: the table with the alert type as key.
    Writer.AddRevisionTableToUpdate(u"alert", int32_t(atLive));
    TkvAlert A(atLive, TkvAlert::GetNextAlertName(Writer, atLive));
    return TkvAlert::UpdateAlertTemplateInDB(Writer, A, nullptr) ? 0 : 3;
  });
  std::mutex Lock;
  std::vector<std::pair<int64_t, int64_t>> Got;
  Ref<IkvMsgHandle> Handle = TkvMsgHandler::CreateMsgHandle([&](const Ref<IkvMsgHandleMsg>& M) {
    std::lock_guard<std::mutex> L(Lock);
    Got.push_back({M->Msg(), M->wParam()});
  });
  DB->AddRevisionMonitor(u"alert", Handle, 0, DB->GetRevision(u"alert", int32_t(atLive)), int32_t(atLive));
  Go.Send('g');
  EXPECT_EQ(lmrtest::WaitChild(Child), 0);
  EXPECT_TRUE(lmrtest::PumpUntil([&] {
    std::lock_guard<std::mutex> L(Lock);
    return !Got.empty();
  }));
  {
    std::lock_guard<std::mutex> L(Lock);
    ASSERT_FALSE(Got.empty());
    EXPECT_EQ(Got[0].first, 36869);
    EXPECT_EQ(Got[0].second, 0);
  }
  DB->RemoveAllMonitors();
  TkvMsgHandler::RemoveHandle(Handle);
  auto L = TkvAlert::GetAlertTemplatesFromDB(*DB, atLive);
  EXPECT_EQ(L->RecordCount(), 1);
}
