// Delivers title 1 of the authored test disc through the navigation machine over and over
// (playing the title again at each end, skipping stills and waits) up to 100 MB of sectors,
// beside plain 2048-byte preads of as many sectors of the title's VOB file, front to back. Prints the packs per
// second of the best runs and their ratio at the end (target: at most 1.3).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "../tests/common/TestDVDDisc.h"
#include "KV.DVD.VM.h"
#include "KV.DVD.h"
#include "System.SysUtils.h"

namespace {

constexpr int64_t kBytes = int64_t(100) << 20;
constexpr int64_t kPacks = kBytes / kDVDSectorSize;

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
  S.SetItemsProcessed(int64_t(S.iterations()) * kPacks);
}

void BM_DVDVM_DeliverTitle1(benchmark::State& S) {
  TkvDVDVideo DVD(UTF8ToUTF16(lmrtest::AuthoredDVDDisc()));
  if (!DVD.Valid()) return S.SkipWithError("the authored disc is missing");
  TkvDVD_VM VM;
  VM.InsertDVD(&DVD);
  Run(S, GMinOurs, [&] {
    const uint8_t* Pack;
    int32_t Size;
    TkvDVD_VM_Pack_Status Status;
    int64_t Delivered = 0;
    while (Delivered < kPacks) {
      if (!VM.NavGetNextPack(Pack, Size, Status, false)) return S.SkipWithError("delivery failed");
      switch (Status) {
        case psOK:
        case psNav: ++Delivered; break;
        case psWait: VM.NavWaitSkip(); break;
        case psStill: VM.NavStillSkip(); break;
        default: break;
      }
      if (VM.State().Domain != dVTS && VM.State().Started && VM.State().ProgramChain) VM.NavPlayTitle(1, 1);
    }
    benchmark::DoNotOptimize(Delivered);
  });
}

void BM_DVDVM_PlainPread(benchmark::State& S) {
  const std::string File = lmrtest::AuthoredVideoTS() + "VTS_01_1.VOB";
  const int Fd = open(File.c_str(), O_RDONLY | O_CLOEXEC);
  const int64_t Sectors = Fd < 0 ? 0 : int64_t(lseek(Fd, 0, SEEK_END)) / kDVDSectorSize;
  if (Sectors <= 0) return S.SkipWithError("the authored disc is missing");
  alignas(16) uint8_t Buf[kDVDSectorSize];
  Run(S, GMinPread, [&] {
    for (int64_t i = 0; i < kPacks; ++i) {
      const int64_t Sector = i % Sectors;
      if (pread(Fd, Buf, kDVDSectorSize, off_t(Sector) * kDVDSectorSize) != kDVDSectorSize)
        return S.SkipWithError("short read");
      benchmark::DoNotOptimize(Buf);
    }
  });
  close(Fd);
}

BENCHMARK(BM_DVDVM_DeliverTitle1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DVDVM_PlainPread)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (GMinOurs > 0 && GMinPread > 0)
    std::printf("machine %.0f packs/s   plain pread %.0f packs/s   ratio %.2f (best runs over %lld packs)\n",
                double(kPacks) / GMinOurs, double(kPacks) / GMinPread, GMinOurs / GMinPread, (long long)kPacks);
  return 0;
}
