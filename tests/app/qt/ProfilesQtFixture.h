// Test support for the profile windows on the Qt host (offscreen): the program's file manager
// on the test root with no profile active and no profile file left from another test, profile
// files written as the store writes them, message boxes answered (their texts kept), the
// folder dialog scripted, and the windows' pictures in test-output/windows/.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../../platform/fmx/qt/QtHostFixture.h"
#include "../../uses/ui/KitTestStyles.h"
#include "FMX.Platform.Fakes.h"
#include "FMX.Platform.h"
#include "KV.MessageDlg.h"
#include "LM.FileMgr.h"
#include "LMctrl.ProfileSelector.FMX.h"
#include "LMform.ProfileEdit.FMX.h"
#include "LMform.ProfileMgr.FMX.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "System.Thread.h"
#include "TestRoot.h"

namespace lmrtest {

// Message boxes answered with Answer (the caller's default when -1); their texts kept.
class TProfilesDialogs : public TInterfacedObject, public IkvMessageDlg {
 public:
  TProfilesDialogs(std::vector<String>* Shown, int32_t Answer) : FShown(Shown), FAnswer(Answer) {}
  int32_t kvMessageDlgEx(const String&, const String& Msg, uint8_t, const TkvMsgDlgButtonArray&,
                         const TkvMsgDlgButtonArray&, int32_t, int32_t DefaultResult) override {
    FShown->push_back(Msg);
    return FAnswer == -1 ? DefaultResult : FAnswer;
  }

 private:
  std::vector<String>* FShown;
  int32_t FAnswer;
};

// Runs the event loop until the list's refresh thread is idle and nothing is queued.
inline void SettleProfileList(TkvProfileSelector* S) {
  RunUntil([S] { return S->DataSource() && S->DataSource()->WaitRefreshIdle() && !CheckSynchronize(0); });
}

class ProfilesQt : public QtHostTest {
 protected:
  void SetUp() override {
    QtHostTest::SetUp();
    LoadKitStyles(Kit, Controls);
    RegisterLMformProfileMgrClasses();
    FM = GetFileMgr();
    ASSERT_NE(FM, nullptr);
    FM->SetActiveProfile(nullptr);
    namespace fs = std::filesystem;
    for (const fs::directory_entry& E : fs::directory_iterator(UTF16ToUTF8(FM->ProfilesPath())))
      if (E.path().extension() == ".lmp") fs::remove(E.path());
    Answer(-1);
    DialogHost = TPlatformServices::Current().GetPlatformService<IFMXDialogService>();
    Folders = new TFakeDialogService();
    TPlatformServices::Current().RemovePlatformService<IFMXDialogService>();
    TPlatformServices::Current().AddPlatformService<IFMXDialogService>(Folders);
  }
  void TearDown() override {
    TPlatformServices::Current().RemovePlatformService<IFMXDialogService>();
    if (DialogHost) TPlatformServices::Current().AddPlatformService<IFMXDialogService>(DialogHost);
    TkvMessageDlg::RegisterDefaultCreateMethod(nullptr);
    FM->SetActiveProfile(nullptr);
    QtHostTest::TearDown();
    FreeKitStyles(Kit, Controls);
  }
  void Answer(int32_t Result) {
    TkvMessageDlg::RegisterDefaultCreateMethod(
        [this, Result] { return Ref<IkvMessageDlg>(new TProfilesDialogs(&Messages, Result)); });
  }
  // A library folder of the older layout (what ValidOldProfileInstance accepts), with "/".
  static String MakeLibrary(const std::string& Name) {
    const std::string Dir = MakeTempDir("lib-" + Name);
    for (const char* Sub : {"/Resources", "/Options", "/Databases"}) std::filesystem::create_directories(Dir + Sub);
    WriteFileBytes(Dir + "/Databases/Songs.db", "x");
    return UTF8ToUTF16(Dir + "/");
  }
  // A profile file Name.lmp over Folder (a new empty folder when empty); its folder.
  String AddProfile(const String& Name, String Folder = String(), const String& Options = u"Main") {
    if (Folder.empty()) Folder = UTF8ToUTF16(MakeTempDir("prof") + "/");
    WriteFileBytes(UTF16ToUTF8(FM->ProfilesPath() + Name) + ".lmp",
                   "\xEF\xBB\xBF[Profile]\r\nId=id-" + UTF16ToUTF8(Name) +
                       "\r\nAppInstDataDir=" + UTF16ToUTF8(Folder) + "\r\nOptions=" + UTF16ToUTF8(Options) + "\r\n");
    return Folder;
  }
  std::vector<String> ProfileFiles() {
    TStringList L;
    TlmProfilesMgr(*FM).GetProfilesList(L);
    std::vector<String> R;
    for (int32_t I = 0; I < L.Count(); ++I) R.push_back(L.Strings(I));
    return R;
  }
  static String Shared() { return IncludeTrailingPathDelimiter(GetFileMgr()->SharedPath()); }
  static void Settle(TkvProfileSelector* S) { SettleProfileList(S); }
  // F's picture into the build folder's test-output/windows/.
  void SavePicture(TCommonCustomForm* F, const std::string& Name) {
    for (int I = 0; I < 5; ++I) QCoreApplication::processEvents();
    const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "windows";
    std::filesystem::create_directories(Dir);
    QWidget* W = Widget(F);
    ASSERT_NE(W, nullptr);
    const QImage Img = W->grab().toImage();
    ASSERT_FALSE(Img.isNull());
    EXPECT_TRUE(Img.save(QString::fromStdString((Dir / Name).string())));
  }

  TlmFileMgr* FM = nullptr;
  std::vector<String> Messages;
  std::unique_ptr<TStyleBook> Kit;
  std::unique_ptr<TStyleBook> Controls;
  Ref<IFMXDialogService> DialogHost;
  Ref<TFakeDialogService> Folders;
};

}  // namespace lmrtest
