// Test support: a fresh profile with its alerts database, and tokens for alert texts.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "KV.AdvEditRTF.h"
#include "KV.AdvEditTextData.h"
#include "System.IOUtils.h"
#include "KV.SQLDB.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.TokenData.h"
#include "System.SysUtils.h"
#include "TestRoot.h"

namespace lmrtest {

// A profile of its own, loaded, with "Alerts.db" made in its options data folder as the
// profile set-up makes it, and a connection to it.
class AlertsDBTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TlmFileMgr* FM = GetFileMgr();
    const std::string Name = "Alerts" + std::to_string(++Counter);
    const std::string Dir = MakeTempDir("alertprofile");
    WriteFileBytes(UTF16ToUTF8(FM->ProfilesPath()) + Name + ".lmp",
                   "\xEF\xBB\xBF[Profile]\r\nAppInstDataDir=" + Dir + "\r\nOptions=Main\r\n");
    Profile = std::make_unique<TlmProfile>(*FM);
    ASSERT_EQ(Profile->LoadByName(UTF8ToUTF16(Name)), plrLoaded);
    const String Folder = IncludeTrailingPathDelimiter(Profile->SharedDataOptionsProfileDataPath());
    ASSERT_TRUE(ForceDirectories(Folder));
    File = Folder + u"Alerts.db";
    ASSERT_TRUE(TlmDatabase::CreateProfileDB(5, File));
    DB = std::make_unique<TkvSQLDB>(File, false, String());
  }
  void TearDown() override {
    DB.reset();
    Profile.reset();
  }

  static inline int Counter = 0;
  std::unique_ptr<TlmProfile> Profile;
  String File;
  std::unique_ptr<TkvSQLDB> DB;
};

// RTF of a text that shows the token UIDs, each as a tag run, between plain words.
inline String TokenRTF(std::initializer_list<String> UIDs) {
  TaeTextData Text;
  Text.AppendText(u"Call ", nullptr);
  for (const String& UID : UIDs) {
    Text.AppendImmutable(itTagText, UID, UID, nullptr);
    Text.AppendText(u" ", nullptr);
  }
  return TaeRTFParser().TextDataToRTF(Text);
}

inline std::unique_ptr<TkvTokenItem> TextToken(const String& UID, int64_t RowID = 0) {
  auto T = std::make_unique<TkvTokenItem>();
  T->UID = UID;
  T->Name = UID;
  T->RowID = RowID;
  T->TokenType = ttText;
  return T;
}

}  // namespace lmrtest
