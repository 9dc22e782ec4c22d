// The audio output path beside what it is built on, in one run: mixing one second of stereo
// S16 beside a plain loop, converting 1024-sample blocks beside swresample itself, and (on a
// private PulseAudio server) the latency from queueing a block to hearing it on the sink's
// monitor beside a bare playback stream with the same buffer attributes.
#include <benchmark/benchmark.h>
#include <pulse/simple.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "KV.AudioContext.Data.h"
#include "KV.AudioContextQueue.h"
#include "KV.FFmpegswr.h"
#include "System.Clock.h"
#include "TestPulse.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace {

constexpr uint32_t kSecond = 48000;

Ref<TkvAudioContextData> Block(int32_t Format, uint32_t Rate, uint32_t Samples) {
  Ref<TkvAudioContextData> B(new TkvAudioContextData(TkvAudioContextFormat::Create(Format, Rate, 2, 0, 1024, 21)));
  B->AllocSamples(Samples);
  B->GenerateTestTone(0, Samples);
  return B;
}

void BM_MixFrom(benchmark::State& State) {
  const auto Dst = Block(AV_SAMPLE_FMT_S16, kSecond, kSecond), Src = Block(AV_SAMPLE_FMT_S16, kSecond, kSecond);
  for (auto _ : State) {
    Dst->MixFrom(Src, 0, 0, kSecond, 0.5f);
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(int64_t(State.iterations()) * kSecond);
}
BENCHMARK(BM_MixFrom);

void BM_MixPlainLoop(benchmark::State& State) {
  std::vector<int16_t> Dst(2 * kSecond), Src(2 * kSecond);
  for (size_t I = 0; I < Src.size(); ++I) Src[I] = Dst[I] = int16_t(I * 37);
  const int64_t Gain = 128;
  for (auto _ : State) {
    int16_t* D = Dst.data();
    const int16_t* S = Src.data();
    for (size_t I = 0; I < Dst.size(); ++I)
      D[I] = int16_t(std::clamp<int64_t>(D[I] + ((int64_t(S[I]) * Gain) >> 8), -32768, 32767));
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(int64_t(State.iterations()) * kSecond);
}
BENCHMARK(BM_MixPlainLoop);

// 1024 samples of 44.1 kHz FLTP to 48 kHz S16, each into a block of its own.
void BM_ScaleAudio(benchmark::State& State) {
  TkvFFmpegswr Swr(TkvAudioContextFormat::Create(AV_SAMPLE_FMT_S16, kSecond, 2, 0, 1024, 21));
  const auto Src = Block(AV_SAMPLE_FMT_FLTP, 44100, 1024);
  for (auto _ : State) benchmark::DoNotOptimize(Swr.ScaleAudio(Src, 1024));
}
BENCHMARK(BM_ScaleAudio);

// The same conversion on a bare context; Arg 1 allocates the output per block as ScaleAudio
// does, Arg 0 reuses one output buffer.
void BM_SwrConvert(benchmark::State& State) {
  const bool Alloc = State.range(0) != 0;
  SwrContext* Ctx = nullptr;
  AVChannelLayout Stereo = AV_CHANNEL_LAYOUT_STEREO;
  swr_alloc_set_opts2(&Ctx, &Stereo, AV_SAMPLE_FMT_S16, kSecond, &Stereo, AV_SAMPLE_FMT_FLTP, 44100, 0, nullptr);
  swr_init(Ctx);
  const auto Src = Block(AV_SAMPLE_FMT_FLTP, 44100, 1024);
  uint8_t** Out = nullptr;
  av_samples_alloc_array_and_samples(&Out, nullptr, 2, 2048, AV_SAMPLE_FMT_S16, 0);
  for (auto _ : State) {
    const int Room = int(av_rescale_rnd(swr_get_delay(Ctx, 44100) + 1024, kSecond, 44100, AV_ROUND_UP));
    uint8_t** Dst = Out;
    if (Alloc) av_samples_alloc_array_and_samples(&Dst, nullptr, 2, Room, AV_SAMPLE_FMT_S16, 0);
    benchmark::DoNotOptimize(swr_convert(Ctx, Dst, Room, const_cast<const uint8_t**>(Src->SwrPtr()), 1024));
    if (Alloc) {
      av_freep(&Dst[0]);
      av_freep(&Dst);
    }
  }
  av_freep(&Out[0]);
  av_freep(&Out);
  swr_free(&Ctx);
}
BENCHMARK(BM_SwrConvert)->Arg(0)->Arg(1);

using Clock = std::chrono::steady_clock;

// Milliseconds from Start until the monitor brings sound recorded after From.
double HeardAfter(lmrtest::TTestPulseRecorder& Rec, size_t From, Clock::time_point Start) {
  if (!lmrtest::WaitUntil([&] { return lmrtest::FirstSound(Rec.Samples(), From, 0.05f) < Rec.Count(); },
                          std::chrono::seconds(5)))
    return -1;
  const size_t At = lmrtest::FirstSound(Rec.Samples(), From, 0.05f);
  return std::chrono::duration<double, std::milli>(Rec.ArrivalOf(At) - Start).count();
}

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V.empty() ? -1 : V[V.size() / 2];
}

constexpr int kTrials = 15;
constexpr uint32_t kChunk = 1024;

std::vector<double> QueueLatency(lmrtest::TTestPulseRecorder& Rec) {
  Ref<TkvAudioContextQueue> Q(new TkvAudioContextQueue());
  TkvAudioContextFormat F = TkvAudioContextFormat::Create(AV_SAMPLE_FMT_FLT, kSecond, 2, 0, kChunk, 21);
  if (!Q->Valid() || !Q->InitFormat(F)) return {};
  Q->Play();
  std::vector<double> Ms;
  for (int T = 0; T < kTrials; ++T) {
    ClockSleep(200);  // silence flows
    const auto Tone = Block(AV_SAMPLE_FMT_FLT, kSecond, 4 * kChunk);
    const size_t From = Rec.Count();
    const auto Start = Clock::now();
    Q->QueueAudio(Tone);
    Ms.push_back(HeardAfter(Rec, From, Start));
  }
  Q->Pause();
  return Ms;
}

// A bare stream: the same buffer attributes, a writer thread that writes a chunk whenever the
// stream takes one, silence until asked for a tone.
std::vector<double> BareLatency(lmrtest::TTestPulseRecorder& Rec, const std::string& Server) {
  const pa_sample_spec Spec{PA_SAMPLE_FLOAT32LE, kSecond, 2};
  const uint32_t Bytes = kChunk * 8;
  pa_buffer_attr Attr{8 * Bytes, 2 * Bytes, Bytes, Bytes, uint32_t(-1)};
  int Err = 0;
  pa_simple* S =
      pa_simple_new(Server.c_str(), "bench", PA_STREAM_PLAYBACK, nullptr, "bare", &Spec, nullptr, &Attr, &Err);
  if (!S) return {};
  std::atomic<bool> Stop{false};
  std::atomic<int> ToneChunks{0};
  std::thread Writer([&] {
    const auto Tone = Block(AV_SAMPLE_FMT_FLT, kSecond, kChunk);
    const std::vector<float> Silence(2 * kChunk, 0.0f);
    while (!Stop.load()) {
      const bool Loud = ToneChunks.load() > 0;
      if (Loud) ToneChunks.fetch_sub(1);
      if (pa_simple_write(S, Loud ? static_cast<const void*>(Tone->Buffer()) : Silence.data(), Bytes, &Err) < 0) break;
    }
  });
  std::vector<double> Ms;
  for (int T = 0; T < kTrials; ++T) {
    ClockSleep(200);
    const size_t From = Rec.Count();
    const auto Start = Clock::now();
    ToneChunks.store(4);
    Ms.push_back(HeardAfter(Rec, From, Start));
  }
  Stop.store(true);
  Writer.join();
  pa_simple_free(S);
  return Ms;
}

void Latency() {
  char Dir[] = "/tmp/lmrbench-XXXXXX";
  if (!mkdtemp(Dir)) return;
  lmrtest::TTestPulseServer Server{std::string(Dir)};
  if (!Server.Start()) {
    std::printf("latency: no PulseAudio server (%s)\n", Server.Why().c_str());
    return;
  }
  lmrtest::TTestPulseRecorder Rec(Server.Server());
  if (!Rec.Start()) return;
  const double Queue = Median(QueueLatency(Rec));
  const double Bare = Median(BareLatency(Rec, Server.Server()));
  Rec.Stop();
  Server.Stop();
  std::filesystem::remove_all(Dir);
  const double ChunkMs = 1000.0 * kChunk / kSecond;
  std::printf(
      "latency, median of %d (queue to monitor): queued context %.1f ms, bare stream %.1f ms, "
      "difference %.1f ms (one chunk is %.1f ms)\n",
      kTrials, Queue, Bare, Queue - Bare, ChunkMs);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Latency();
  return 0;
}
