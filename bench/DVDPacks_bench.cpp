// Walks every pack of a 200 MB title set the way time seeks do: GetRawPackBuf, then the
// navigation packets' views, else the elementary packet, beside plain 2048-byte preads of
// the same sectors. The set is the authored test disc's title packs repeated over three
// VOB files. Prints the ratio of the best runs at the end (target: at most 1.3).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/common/TestDVDDisc.h"
#include "../tests/common/TestRoot.h"
#include "KV.DVD.PackTypes.h"
#include "KV.DVD.VOB.h"
#include "System.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kSetBytes = int64_t(200) << 20;
constexpr int kFiles = 3;

// Owns a temporary folder of VOB files, written by the constructor and deleted by the destructor.
// An empty Files means the source packs could not be used, which both benchmarks check first.
struct TPackSet {
  std::string Folder;
  std::vector<std::string> Files;
  // Total over the three files, not per file.
  int64_t Sectors = 0;

  TPackSet() {
    const std::string Packs = lmrtest::ReadFileBytes(lmrtest::AuthoredVideoTS() + "VTS_01_1.VOB");
    // Only whole sectors are accepted, so every repeated copy starts on a sector boundary.
    if (Packs.empty() || Packs.size() % kDVDSectorSize != 0) return;
    // The process id keeps the folders of simultaneous runs apart.
    Folder = (fs::temp_directory_path() / ("lmr-dvdpacks-bench-" + std::to_string(getpid()))).string();
    fs::create_directories(Folder);
    // The division rounds down and the 1 lifts the set above kSetBytes. A 1,048,576-byte source
    // gives 66 + 1 = 67 copies per file, so 34,304 sectors each and 102,912 in all.
    const int64_t Copies = kSetBytes / kFiles / int64_t(Packs.size()) + 1;
    for (int F = 1; F <= kFiles; ++F) {
      Files.push_back(Folder + "/VTS_01_" + std::to_string(F) + ".VOB");
      std::ofstream Out(Files.back(), std::ios::binary);
      for (int64_t C = 0; C < Copies; ++C) Out.write(Packs.data(), std::streamsize(Packs.size()));
      Sectors += Copies * int64_t(Packs.size()) / kDVDSectorSize;
    }
  }
  ~TPackSet() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code Ignored;
    if (!Folder.empty()) fs::remove_all(Folder, Ignored);
  }
};

// Made on the first call and destroyed at normal program exit, which is when the folder goes.
TPackSet& Set() {
  static TPackSet S;
  return S;
}

double GMinOurs = 0, GMinPread = 0;

template <class TFn>
void Run(benchmark::State& S, double& Min, TFn Fn) {
  Min = 1e30;
  for (auto _ : S) {
    const auto T0 = std::chrono::steady_clock::now();
    Fn();
    const auto T1 = std::chrono::steady_clock::now();
    Min = std::min(Min, std::chrono::duration<double>(T1 - T0).count());
  }
  S.SetBytesProcessed(int64_t(S.iterations()) * Set().Sectors * kDVDSectorSize);
}

void BM_DVDPacks_WalkEveryPack(benchmark::State& S) {
  TPackSet& P = Set();
  if (P.Files.empty()) return S.SkipWithError("the authored disc is missing");
  auto VOB = TkvDVD_VTS_VOB::CreateForTitles(UTF8ToUTF16(P.Folder), 1);
  // Both benchmarks must cover the same sectors, or their times could not be compared.
  if (VOB->SectorCount() != P.Sectors) return S.SkipWithError("the VOB set has other sectors");
  TkvRawVOBPack_Raw Pack;
  TkvDVDMPEG2_ElementaryStreamPacket Packet;
  int64_t Nav = 0, Elementary = 0;
  Run(S, GMinOurs, [&] {
    for (int64_t Sector = 0; Sector < P.Sectors; ++Sector) {
      VOB->GetRawPackBuf(Sector, Pack.FData);
      // These are read only once GetNavPacketsPtr has returned true.
      PkvDVD_PCI PCI;
      PkvDVD_DSI DSI;
      if (Pack.GetNavPacketsPtr(PCI, DSI)) {
        // Reads a field through the view, so finding the packet is not the only work timed. The
        // sums serve just to keep the results in use.
        Nav += PCI->PCI_GI.VOBU_S_PTM.ToInt64() != 0;
      } else if (Pack.GetElementaryStreamPacket(Packet)) {
        Elementary += int64_t(Packet.PacketData.size());
      }
    }
    benchmark::DoNotOptimize(Nav);
    benchmark::DoNotOptimize(Elementary);
  });
}

void BM_DVDPacks_PlainPread(benchmark::State& S) {
  TPackSet& P = Set();
  if (P.Files.empty()) return S.SkipWithError("the authored disc is missing");
  std::vector<int> Fds;
  for (const auto& F : P.Files) Fds.push_back(open(F.c_str(), O_RDONLY | O_CLOEXEC));
  alignas(16) uint8_t Buf[kDVDSectorSize];
  Run(S, GMinPread, [&] {
    for (int Fd : Fds) {
      // Seeking to the end yields the size; pread takes its own offset, so the moved file position
      // does not matter.
      const off_t Size = lseek(Fd, 0, SEEK_END);
      for (off_t At = 0; At + kDVDSectorSize <= Size; At += kDVDSectorSize)
        if (pread(Fd, Buf, kDVDSectorSize, At) != kDVDSectorSize) return S.SkipWithError("short read");
      benchmark::DoNotOptimize(Buf);
    }
  });
  for (int Fd : Fds) close(Fd);
}

// The fixed count spares the library its search for one, as each iteration passes over the whole
// set.
BENCHMARK(BM_DVDPacks_WalkEveryPack)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_DVDPacks_PlainPread)->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Writes the files before the first benchmark, outside its time.
  Set();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Decimal megabytes, so 102,912 sectors print as 211 MB.
  const double MB = double(Set().Sectors) * kDVDSectorSize / 1e6;
  // A time stays zero if its benchmark was filtered out or gave up before Run.
  if (GMinOurs > 0 && GMinPread > 0)
    std::printf("pack walk %.0f MB/s   plain pread %.0f MB/s   ratio %.2f (best runs over %.0f MB)\n", MB / GMinOurs,
                MB / GMinPread, GMinOurs / GMinPread, MB);
  return 0;
}
