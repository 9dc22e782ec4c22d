// Test support for the alert windows on the Qt host (offscreen): a fresh profile made the
// active one, with its "Alerts.db" as the profile set-up makes it and a connection of the
// test's own to it; message boxes answered with a chosen result and their texts kept.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../platform/fmx/qt/QtHostFixture.h"
#include "KV.MessageDlg.h"
#include "KV.SQLDB.h"
#include "LM.Alerts.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LMctrl.AlertSelector.FMX.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "TestRoot.h"

namespace lmrtest {

// Message boxes answered with Answer (the caller's default when it is -1); their texts kept.
class TRecordingDialogs : public TInterfacedObject, public IkvMessageDlg {
 public:
  TRecordingDialogs(std::vector<String>* Shown, int32_t Answer) : FShown(Shown), FAnswer(Answer) {}
  int32_t kvMessageDlgEx(const String&, const String& Msg, uint8_t, const TkvMsgDlgButtonArray&,
                         const TkvMsgDlgButtonArray&, int32_t, int32_t DefaultResult) override {
    FShown->push_back(Msg);
    return FAnswer == -1 ? DefaultResult : FAnswer;
  }

 private:
  std::vector<String>* FShown;
  int32_t FAnswer;
};

class AlertWindowsQt : public QtHostTest {
 protected:
  void SetUp() override {
    QtHostTest::SetUp();
    TlmFileMgr* FM = GetFileMgr();
    const std::string Name = "AlertWindows" + std::to_string(++Counter);
    WriteFileBytes(UTF16ToUTF8(FM->ProfilesPath()) + Name + ".lmp",
                   "\xEF\xBB\xBF[Profile]\r\nAppInstDataDir=" + MakeTempDir("alertwindows") + "\r\nOptions=Main\r\n");
    ASSERT_EQ(FM->LoadProfileByName(UTF8ToUTF16(Name)), 0);
    File = ActiveAlertsDBFileName();
    ASSERT_TRUE(ForceDirectories(ExtractFilePath(File)));
    ASSERT_TRUE(TlmDatabase::CreateProfileDB(5, File));
    DB = std::make_unique<TkvSQLDB>(File, false, String());
    DB->AddRevisionTableToUpdate(u"alert", atLive);
    Answer(-1);
  }
  void TearDown() override {
    TkvMessageDlg::RegisterDefaultCreateMethod(nullptr);
    QtHostTest::TearDown();
    DB.reset();
    GetFileMgr()->SetActiveProfile(nullptr);
  }
  void Answer(int32_t Result) {
    TkvMessageDlg::RegisterDefaultCreateMethod(
        [this, Result] { return Ref<IkvMessageDlg>(new TRecordingDialogs(&Messages, Result)); });
  }
  // A stored template of Type named Name; its row id.
  int64_t AddTemplate(const String& Name, TkvAlertType Type = atLive, const String& RTF = String()) {
    TkvAlert A(Type, Name);
    A.SetRTF(RTF);
    EXPECT_TRUE(TkvAlert::UpdateAlertTemplateInDB(*DB, A, nullptr));
    return A.RowId();
  }
  // A form of Width x Height at 40, 40, shown.
  TLoggingForm* ShownForm(float Width, float Height) {
    TLoggingForm* F = NewForm();
    F->SetBoundsF(40, 40, Width, Height);
    QtHostTest::Shown(F);
    return F;
  }

  static inline int Counter = 0;
  String File;
  std::unique_ptr<TkvSQLDB> DB;
  std::vector<String> Messages;
};

}  // namespace lmrtest
