// Packet messages handed from one thread to another through TkvFFmpegMessageQueue (250 slots,
// counters and events as the renderers use it), beside a mutex-guarded std::deque bounded the
// same way. Prints the rates at the end (target: the queue at least the deque's rate).
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KV.FFmpeg.Queue.h"

namespace {

constexpr int Messages = 200000;
constexpr size_t Capacity = 250;

std::vector<AVPacket*>& Packets() {
  static std::vector<AVPacket*> P = [] {
    std::vector<AVPacket*> V;
    for (int I = 0; I < 512; ++I) {
      AVPacket* Pk = av_packet_alloc();
      av_new_packet(Pk, 1000 + I);
      Pk->duration = 40;
      V.push_back(Pk);
    }
    return V;
  }();
  return P;
}

std::map<std::string, double>& Rates() {
  static std::map<std::string, double> M;
  return M;
}

void BM_FFmpegMessageQueue(benchmark::State& S) {
  double Total = 0;
  for (auto _ : S) {
    TkvFFmpegMessageQueue Q(static_cast<int32_t>(Capacity));
    const auto T0 = std::chrono::steady_clock::now();
    std::thread Consumer([&] {
      TOmniMessage Msg;
      for (int Got = 0; Got < Messages;)
        if (Q.TryDequeue(Msg)) ++Got;
    });
    for (int I = 0; I < Messages; ++I) {
      const TOmniMessage Msg(MSG_PACKET, Packets()[I % Packets().size()]);
      while (!Q.Enqueue(Msg)) {
      }
    }
    Consumer.join();
    Total += std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
  }
  Rates()["TkvFFmpegMessageQueue"] = Messages * static_cast<double>(S.iterations()) / Total;
}

void BM_MutexDeque(benchmark::State& S) {
  double Total = 0;
  for (auto _ : S) {
    std::mutex Lock;
    std::deque<TOmniMessage> Q;
    const auto T0 = std::chrono::steady_clock::now();
    std::thread Consumer([&] {
      for (int Got = 0; Got < Messages;) {
        std::lock_guard<std::mutex> L(Lock);
        if (!Q.empty()) {
          Q.pop_front();
          ++Got;
        }
      }
    });
    for (int I = 0; I < Messages; ++I) {
      const TOmniMessage Msg(MSG_PACKET, Packets()[I % Packets().size()]);
      for (;;) {
        std::lock_guard<std::mutex> L(Lock);
        if (Q.size() < Capacity) {
          Q.push_back(Msg);
          break;
        }
      }
    }
    Consumer.join();
    Total += std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
  }
  Rates()["std::deque + mutex"] = Messages * static_cast<double>(S.iterations()) / Total;
}

BENCHMARK(BM_FFmpegMessageQueue)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MutexDeque)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Packets();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const auto& [Name, Rate] : Rates()) std::printf("%-22s %10.0f messages/s\n", Name.c_str(), Rate);
  auto O = Rates().find("TkvFFmpegMessageQueue"), T = Rates().find("std::deque + mutex");
  if (O != Rates().end() && T != Rates().end()) std::printf("rate ratio %.2f\n", O->second / T->second);
  return 0;
}
