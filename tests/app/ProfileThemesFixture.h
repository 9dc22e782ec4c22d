// Test support for the profile's global themes: the default profile active, the registry on a
// model controller with the eight themes added, and theme files written as another process
// writes them.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "KV.FileUtils.h"
#include "KV.MessageDlg.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsThemes.h"
#include "LM.Profile.Themes.h"
#include "System.IOUtils.h"

namespace lmrtest {

// A message dialog that records what it is asked and answers through a test's function.
class TThemesScriptedDlg : public TInterfacedObject, public IkvMessageDlg {
 public:
  struct TCall {
    String Msg;
    uint8_t AType = 0;
    TkvMsgDlgButtonArray Right;
    int32_t DefaultResult = 0;
  };
  static inline std::vector<TCall> Calls;
  static inline std::function<int32_t()> Answer;

  int32_t kvMessageDlgEx(const String&, const String& Msg, uint8_t AType, const TkvMsgDlgButtonArray&,
                         const TkvMsgDlgButtonArray& RightButtons, int32_t, int32_t DefaultResult) override {
    Calls.push_back({Msg, AType, RightButtons, DefaultResult});
    return Answer ? Answer() : DefaultResult;
  }
};

class ProfileThemesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitPresentationsFile();
    InitPresentationsLoader();
    FM = GetFileMgr();
    ASSERT_NE(FM, nullptr);
    if (!FM->ActiveProfile()) {
      TlmFileMgr::RegisterProfileCheckMethod([](TlmFileMgr&, TlmProfile&) { return true; });
      ASSERT_EQ(FM->LoadDefaultProfile(), plrLoaded);
    }
    Folder = FM->SharedDataOptionsProfileDataPath();
    ForceDirectories(Folder);
    ForceDirectories(FM->SharedDataLocksPath());
    RemoveThemeFiles();
    TThemesScriptedDlg::Calls.clear();
    TThemesScriptedDlg::Answer = nullptr;
    TkvMessageDlg::RegisterDefaultCreateMethod([] { return Ref<IkvMessageDlg>(new TThemesScriptedDlg()); });
    TlmProfileThemes::SetShowController(&SC);
    AddProfileGlobalThemes(*FM);
  }

  void TearDown() override {
    TlmProfileThemes::DisconnectFileWatch();
    TlmProfileThemes::ClearItems();
    TlmProfileThemes::SetShowController(nullptr);
    TlmProfileThemes::SetOnLoadProfileOptions(nullptr);
    TkvMessageDlg::RegisterDefaultCreateMethod(nullptr);
    RemoveThemeFiles();
  }

  void RemoveThemeFiles() {
    std::error_code ec;
    for (const auto& E : std::filesystem::directory_iterator(UTF16ToUTF8(Folder), ec))
      std::filesystem::remove(E.path(), ec);
  }

  // The eight files in the order AddProfileGlobalThemes registers them.
  std::vector<String> Files() const {
    return {FM->SharedDataOptionsLiveFile(),          FM->SharedDataOptionsLiveNurseryFile(),
            FM->SharedDataOptionsLiveMessageFile(),   FM->SharedDataOptionsAltFile(),
            FM->SharedDataOptionsAltOutNurseryFile(), FM->SharedDataOptionsAltOutMessageFile(),
            FM->SharedDataOptionsFoldBackFile(),      FM->SharedDataOptionsFoldBackMessageFile()};
  }

  // Writes a theme of Kind titled Title into File as any writer of the profile does (a new
  // file moved over the old).
  void WriteThemeFile(const String& File, TkvThemeType Kind, const String& Title, const String& UID = u"GLOBAL") {
    std::unique_ptr<TlmThemeBaseType> T(ThemeClassOf(Kind)(nullptr));
    T->SetTitle(Title);
    T->SetUID(UID);
    TkvPresentationsLoader::PresentationToDBFile(FM, File, T.get(), 0, 0, true, true);
  }

  // The file's modification time in nanoseconds; 0 when missing.
  static int64_t MTimeNs(const String& File) {
    struct stat St {};
    if (::stat(UTF16ToUTF8(File).c_str(), &St) != 0) return 0;
    return int64_t(St.st_mtim.tv_sec) * 1000000000 + St.st_mtim.tv_nsec;
  }

  // Sets the file's modification time Seconds into the past, so that a rewrite within the
  // file system's time granularity still shows as a change.
  static void BackDate(const String& File, int32_t Seconds) {
    timespec Times[2];
    clock_gettime(CLOCK_REALTIME, &Times[0]);
    Times[0].tv_sec -= Seconds;
    Times[1] = Times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, UTF16ToUTF8(File).c_str(), Times, 0), 0);
  }

  static TkvPresentation* Live() { return TlmProfileThemes::GetTheme(ptcLive, pttNormal); }

  TlmFileMgr* FM = nullptr;
  String Folder;
  TModelController SC;
};

}  // namespace lmrtest
