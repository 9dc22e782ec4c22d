// The process-wide work-folder counts under several threads: names that differ in case count
// as one folder, and only the last release deletes it.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "LM.PresentationsFile.h"
#include "TestRoot.h"

namespace {

TEST(PresentationFileThreads, FolderCountsFromSeveralThreads) {
  const std::string Dir = lmrtest::MakeTempDir("folders");
  const std::string Work = Dir + "/work";
  std::filesystem::create_directories(Work);
  lmrtest::WriteFileBytes(Work + "/main.db", "x");
  const String Spellings[] = {UTF8ToUTF16(Work), UTF8ToUTF16(Dir + "/WORK"), UTF8ToUTF16(Dir + "/Work")};
  // One holder keeps the folder counted while the threads come and go.
  TkvPresentationFile::LockFolder(Spellings[0]);
  constexpr int kThreads = 6, kRounds = 2000;
  std::atomic<int> Ready{0};
  std::vector<std::thread> Threads;
  for (int T = 0; T < kThreads; ++T)
    Threads.emplace_back([&, T] {
      ++Ready;
      while (Ready.load() < kThreads) std::this_thread::yield();
      for (int I = 0; I < kRounds; ++I) {
        const String& Name = Spellings[(T + I) % 3];
        TkvPresentationFile::LockFolder(Name);
        TkvPresentationFile::UnLockFolder(Spellings[(T + I + 1) % 3], true);
      }
    });
  for (auto& T : Threads) T.join();
  EXPECT_TRUE(std::filesystem::exists(Work + "/main.db")) << "never deleted while counted";
  TkvPresentationFile::UnLockFolder(Spellings[0], true);
  EXPECT_FALSE(std::filesystem::exists(Work));
}

}  // namespace
