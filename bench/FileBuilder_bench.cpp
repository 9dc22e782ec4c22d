// The library file builder's Refresh pass, in one run: 20,000 unchanged files in 200
// folders of the video library (rows written by a first pass), a Refresh waited for until the
// thread pauses again, beside a bare readdir + stat walk of the same tree plus one SELECT of
// all the rows. Target <= 2x.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchLibraryRoot.h"
#include "KV.DataSet.h"
#include "KV.SQLDB.h"
#include "LM.Database.h"
#include "LM.FileBuilder.h"
#include "LM.FileMgr.PathTokens.h"
#include "LM.FileMgr.h"
#include "LM.LocalReadyState.DB.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

namespace fs = std::filesystem;
constexpr int kFolders = 200, kFilesPerFolder = 100;

std::string Folder() {
  static const std::string Dir = benchlibrary::MakeBenchFolder("filebuilder");
  return Dir;
}

double Elapsed(std::chrono::steady_clock::time_point T0) {
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - T0).count();
}

void NewLibrary(TlmFileMgr& FM) {
  const std::string Name = "FileBuilderBench";
  FILE* Out = std::fopen((UTF16ToUTF8(FM.ProfilesPath()) + Name + ".lmp").c_str(), "wb");
  const std::string Text = "\xEF\xBB\xBF[Profile]\r\nAppInstDataDir=" + Folder() + "/lib\r\nOptions=Main\r\n";
  std::fwrite(Text.data(), 1, Text.size(), Out);
  std::fclose(Out);
  FM.LoadProfileByName(UTF8ToUTF16(Name));
  const String Data = IncludeTrailingPathDelimiter(FM.DataPath());
  ForceDirectories(Data);
  for (int32_t I = 0; I < TlmDatabase::DBCount; ++I) TlmDatabase::CreateDB(I, Data + TlmDatabase::DBFileName(I), u"");
  const std::string Videos = UTF16ToUTF8(FM.ResVideoPath());
  for (int F = 0; F < kFolders; ++F) {
    const std::string Sub = Videos + "Set" + std::to_string(F) + "/";
    fs::create_directories(Sub);
    for (int I = 0; I < kFilesPerFolder; ++I) {
      FILE* File = std::fopen((Sub + "clip" + std::to_string(I) + ".mp4").c_str(), "wb");
      std::fputs("frames", File);
      std::fclose(File);
    }
  }
}

// The bare walk: every folder read and every entry stat'ed.
int64_t Walk(const std::string& Dir) {
  int64_t Count = 0;
  DIR* D = opendir(Dir.c_str());
  if (!D) return 0;
  while (dirent* E = readdir(D)) {
    if (E->d_name[0] == '.') continue;
    const std::string P = Dir + "/" + E->d_name;
    struct stat St {};
    if (lstat(P.c_str(), &St) != 0) continue;
    if (S_ISDIR(St.st_mode))
      Count += Walk(P);
    else
      Count += St.st_size > 0 ? 1 : 0;
  }
  closedir(D);
  return Count;
}

void BM_RefreshUnchanged(benchmark::State& State) {
  TlmFileMgr& FM = *GetFileMgr();
  NewLibrary(FM);
  auto Builder = std::make_unique<TkvFileBuilder6>();
  Builder->SetOnAbsolutePathToRelativePath([&](const String& P) { return AbsolutePathToRelativePath(FM, P); });
  Builder->SetOnRelativePathToAbsolutePath([&](const String& P) { return RelativePathToAbsolutePath(FM, P); });
  Builder->ResetBuilder(FM, {{u"videos", ptVideo},
                             {u"images", ptImage},
                             {u"audio", ptAudio},
                             {u"presentations", ptPresentation},
                             {u"themes", ptTheme}});
  Builder->FileThread()->WaitForPause(600000);
  const String Data = IncludeTrailingPathDelimiter(FM.DataPath());
  const std::string Videos = UTF16ToUTF8(FM.ResVideoPath());
  int64_t Rows = 0, Walked = 0;
  double Pass = 1e300, Bare = 1e300;
  for (auto _ : State) {
    for (int R = 0; R < 5; ++R) {
      auto T0 = std::chrono::steady_clock::now();
      Builder->Refresh();
      Builder->FileThread()->WaitForPause(600000);
      Pass = std::min(Pass, Elapsed(T0));

      T0 = std::chrono::steady_clock::now();
      Walked = Walk(Videos.substr(0, Videos.size() - 1));
      auto DB = TlmDatabase::OpenFileTypeDB(Data, ptVideo);
      auto Set = DB->ExecSQLResultTable(
          u"SELECT rowid, path, filename, alias_filename, media_uid, filesize, folder, modified_date, "
          u"source_filename, error_no, error_msg, ready FROM media WHERE media_type=1");
      Rows = Set->RecordCount();
      Bare = std::min(Bare, Elapsed(T0));
    }
  }
  Builder->ResetThread();
  Builder.reset();
  State.counters["rows"] = static_cast<double>(Rows);
  State.counters["files"] = static_cast<double>(Walked);
  State.counters["refresh_ms"] = Pass / 1e6;
  State.counters["baseline_ms"] = Bare / 1e6;
  State.counters["ratio"] = Bare > 0 ? Pass / Bare : 0;
}

}  // namespace

BENCHMARK(BM_RefreshUnchanged)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return benchlibrary::RunInOwnRoot(argc, argv, Folder()); }
