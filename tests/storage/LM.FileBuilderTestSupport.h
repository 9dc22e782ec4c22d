// A profile of its own for each file builder test: the library databases in its data folder,
// a builder of its own aimed at its resource root with the main window's folder table and the
// file manager's path conversions, and a helper connection that records what it is told.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "KV.SQLDB.h"
#include "LM.Database.Check.h"
#include "LM.Database.h"
#include "LM.FileBuilder.h"
#include "LM.FileMgr.PathTokens.h"
#include "LM.FileMgr.h"
#include "LM.FileMgrTestSupport.h"
#include "LM.LocalReadyState.DB.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "System.IOUtils.h"
#include "System.Thread.h"
#include "TestRoot.h"

namespace lmrtest {

namespace fs = std::filesystem;

// The helper program's connection, recording each DataChanged.
class TRecordingHelper : public IlmHelperControl {
 public:
  void CloseHelper() override {}
  bool CreateHelper() override { return true; }
  void DataChanged(const String& ProfileName, TkvPresentationType RecordType, int64_t RowID) override {
    std::lock_guard<std::mutex> G(FLock);
    FCalls.emplace_back(ProfileName, RecordType, RowID);
  }
  std::vector<std::tuple<String, TkvPresentationType, int64_t>> Calls() {
    std::lock_guard<std::mutex> G(FLock);
    return FCalls;
  }
  std::vector<TkvPresentationType> Types() {
    std::vector<TkvPresentationType> R;
    for (const auto& C : Calls()) R.push_back(std::get<1>(C));
    return R;
  }
  void Clear() {
    std::lock_guard<std::mutex> G(FLock);
    FCalls.clear();
  }

 private:
  std::mutex FLock;
  std::vector<std::tuple<String, TkvPresentationType, int64_t>> FCalls;
};

// Waits (running the main-thread call queue) until Done holds, up to TimeoutMs.
inline bool WaitUntil(const std::function<bool()>& Done, int TimeoutMs = 30000) {
  const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  while (!Done()) {
    if (std::chrono::steady_clock::now() > End) return false;
    CheckSynchronize();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The main window's folder table.
inline std::vector<TkvFileTypes> MainWindowFolders() {
  return {{u"videos", ptVideo},
          {u"images", ptImage},
          {u"audio", ptAudio},
          {u"presentations", ptPresentation},
          {u"themes", ptTheme}};
}

class FileBuilderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    InitPresentationsFile();
    InitLocalReadyStateDB();
    InitPresentationsLoader();
    TlmDatabase::RegisterBuildSQLMethod(TlmSchemaAddition::DeviceTables, [](TStringList&) {});
    SetHelperControl(&Helper);
    FM = GetFileMgr();
    Name = "Builder" + std::to_string(::getpid()) + "_" + std::to_string(++Counter);
    WriteFileBytes(S8(FM->ProfilesPath()) + Name + ".lmp",
                   "\xEF\xBB\xBF[Profile]\r\nAppInstDataDir=" + MakeTempDir("fblib") + "\r\nOptions=Main\r\n");
    ASSERT_EQ(FM->LoadProfileByName(S16(Name)), 0);
    Data = IncludeTrailingPathDelimiter(FM->DataPath());
    ForceDirectories(Data);
    for (int32_t I = 0; I < TlmDatabase::DBCount; ++I)
      ASSERT_TRUE(TlmDatabase::CreateDB(I, Data + TlmDatabase::DBFileName(I), u"")) << I;
    Root = S8(FM->ResourceRoot());
    B = std::make_unique<TkvFileBuilder6>();
    B->SetOnAbsolutePathToRelativePath([this](const String& P) { return AbsolutePathToRelativePath(*FM, P); });
    B->SetOnRelativePathToAbsolutePath([this](const String& P) { return RelativePathToAbsolutePath(*FM, P); });
  }
  void TearDown() override {
    B.reset();
    SetHelperControl(nullptr);
    FM->SetActiveProfile(nullptr);
  }

  // Aims the builder at the profile (its first pass runs) and waits for that pass.
  // The watch stands once the thread has scanned each watched folder once after the pass.
  void Start() {
    B->ResetBuilder(*FM, MainWindowFolders());
    ASSERT_TRUE(B->FileThread()->WaitForPause(60000));
    uint32_t Watched = 0;
    for (const auto& F : B->FolderList()) Watched += F->WatchItem() ? 1 : 0;
    ASSERT_TRUE(WaitUntil([&] { return B->FileThread()->ScanCount() >= Watched; }, 60000));
  }
  // A pass over every folder, then the thread paused so that the test reads a quiet library.
  void Pass() {
    B->Refresh();
    ASSERT_TRUE(B->FileThread()->WaitForPause(60000));
    B->ResetThread();
  }

  std::unique_ptr<TkvSQLDB> MediaDB() { return TlmDatabase::OpenFileTypeDB(Data, std::vector<int32_t>{3, 4}); }
  std::unique_ptr<TkvSQLDB> ItemDB(bool Themes) {
    return Themes ? TlmDatabase::OpenFileTypeDB(Data, std::vector<int32_t>{9, 10})
                  : TlmDatabase::OpenFileTypeDB(Data, std::vector<int32_t>{7, 8});
  }
  int64_t MediaInt(const std::string& SQL) { return MediaDB()->ExecSQLResultInt(S16(SQL)); }
  String MediaStr(const std::string& SQL) { return MediaDB()->ExecSQLResultString(S16(SQL)); }

  std::string Folder(const std::string& Library) const { return Root + Library + "/"; }
  // Writes a library file and gives it a last-write time in whole seconds (even: a step of
  // its own at two-second precision).
  std::string Put(const std::string& RelPath, const std::string& Bytes = "data", int64_t MTime = 1700000000) {
    const std::string P = Root + RelPath;
    fs::create_directories(fs::path(P).parent_path());
    WriteFileBytes(P, Bytes);
    SetMTime(P, MTime);
    return P;
  }
  static void SetMTime(const std::string& P, int64_t Seconds) {
    struct timespec T[2] = {{Seconds, 0}, {Seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, P.c_str(), T, 0), 0) << P;
  }

  static inline int Counter = 0;
  TRecordingHelper Helper;
  TlmFileMgr* FM = nullptr;
  std::string Name;
  String Data;
  std::string Root;
  std::unique_ptr<TkvFileBuilder6> B;
};

}  // namespace lmrtest
