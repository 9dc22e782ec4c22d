// Importing an older single-file schedule: a synthetic 60 MB file of 200 items (100 songs and
// 100 videos, each video embedding a file of its own) read, converted and written into a new
// package database as the schedule list's import does, beside a raw sequential copy of the
// same bytes in 1 MiB blocks. Target <= 2x.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchFigures.h"
#include "BenchLibraryRoot.h"
#include "KV.SQLDB.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.ScheduleFileLegacy.h"
#include "LegacyScheduleWriter.h"
#include "System.SysUtils.h"

namespace {

using namespace legacytest;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int32_t kItems = 200, kEmbedded = 100;
// 100 embedded files of 614,400 bytes each come to 61,440,000 bytes, which is nearly the whole
// size of the schedule.
constexpr size_t kFileBytes = 600 * 1024;

// The folder is made on the first call; later calls return the same path.
std::string Folder() {
  static const std::string Dir = benchlibrary::MakeBenchFolder("legacyschedule");
  return Dir;
}

double Ms(Clock::time_point T0) { return std::chrono::duration<double, std::milli>(Clock::now() - T0).count(); }

std::string MakeFile() {
  TLegacyWriter W(kItems);
  std::string Media(kFileBytes, '\0');
  for (size_t I = 0; I < Media.size(); ++I) Media[I] = char((I * 2654435761u) >> 13);
  for (int32_t I = 0; I < kItems; ++I) {
    TLegacyRecord R;
    const std::string Title = "Item " + std::to_string(I);
    R.Text(fTitle, Title);
    // Even items become songs and odd ones videos. The words or the media are appended to the
    // writer first, because the record stores the position that the append returns.
    if (I % 2 == 0) {
      R.Byte(fKind, 1).Text(fAuthor, "Author").Text(fReferenceNumber, std::to_string(10000 + I));
      R.I64(fDataPosition, W.AppendWords("{\\rtf1\\ansi\\f0 " + Title + " first verse\\par\\par second verse\\par}"));
    } else {
      // Media is reused for each video, and its first byte (1, 3, 5 up to 199) is what makes the
      // contents differ.
      Media[0] = char(I);  // a file of its own
      R.Byte(fKind, 4).Text(fFileName, "C:\\Media\\clip" + std::to_string(I) + ".mp4").Byte(fEmbedded, 1);
      R.I64(fMediaPosition, W.AppendEmbedded(Media)).I64(fMediaSize, int64_t(Media.size()));
    }
    W.Add(R);
  }
  static_assert(kItems / 2 == kEmbedded);
  const std::string Path = Folder() + "/sunday.lms";
  const std::string Bytes = W.Bytes();
  FILE* Out = std::fopen(Path.c_str(), "wb");
  std::fwrite(Bytes.data(), 1, Bytes.size(), Out);
  std::fclose(Out);
  return Path;
}

// Writes the N bytes just read and not the whole block, since the last block can be short: 2.5 MiB
// goes out as 1 MiB, 1 MiB and 512 KiB. A read of 0 bytes ends the loop.
int64_t RawCopy(const std::string& From, const std::string& To) {
  FILE* In = std::fopen(From.c_str(), "rb");
  FILE* Out = std::fopen(To.c_str(), "wb");
  std::vector<char> Block(1 << 20);
  int64_t Total = 0;
  for (size_t N; (N = std::fread(Block.data(), 1, Block.size(), In)) > 0;) {
    std::fwrite(Block.data(), 1, N, Out);
    Total += int64_t(N);
  }
  std::fclose(In);
  std::fclose(Out);
  return Total;
}

void BM_ImportLegacySchedule(benchmark::State& State) {
  const std::string Path = MakeFile();
  TlmFileMgr* FM = GetFileMgr();
  double Ours = 0, Base = 0;
  int32_t Written = 0;
  for (auto _ : State) {
    // The work folder is emptied and the database created before T0, so neither counts as import
    // time.
    const std::string Work = Folder() + "/work";
    fs::remove_all(Work);
    fs::create_directories(Work);
    TkvPresentationFile Package;
    std::unique_ptr<TkvSQLDB> DB = Package.CreateDB(UTF8ToUTF16(Work));
    const auto T0 = Clock::now();
    TlmLegacyScheduleFile File;
    File.OpenFile(UTF8ToUTF16(Path), Package.Location());
    Written = 0;
    for (uint32_t I = 0; I < File.ItemCount(); ++I) {
      // An item that yields no presentation is skipped before Written++ is evaluated, so the
      // numbers passed on have no gaps: if item 3 yields none, item 4 is written as number 3.
      std::unique_ptr<TkvPresentation> P(File.FileItemToPresentation(I, nullptr));
      if (!P) continue;
      TkvPresentationsLoader::PresentationToDB(FM, *DB, P.get(), 0, Written++, true, true);
    }
    // Taken before the database and the package are closed, so closing them is not part of the
    // figure.
    Ours = Ms(T0);
    DB.reset();
    Package.Close();

    const auto T1 = Clock::now();
    benchmark::DoNotOptimize(RawCopy(Path, Folder() + "/copy.lms"));
    Base = Ms(T1);
  }
  State.counters["items"] = Written;
  benchfigures::Record(State, "import 60 MB legacy schedule", Ours, Base, "raw sequential copy");
}

// The library's own time also covers the cleanup, the creation of the database and the raw copy.
// The recorded figures come from the clock inside the loop.
BENCHMARK(BM_ImportLegacySchedule)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const int Result = benchlibrary::RunInOwnRoot(argc, argv, Folder());
  // The figures are recorded while the benchmark runs, so printing has to come after it.
  benchfigures::PrintFigures();
  return Result;
}
