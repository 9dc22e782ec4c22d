// The media player on five seconds of 1080p30 H.264 (written once by the ffmpeg command into the
// build folder), on llvmpipe. Frames at full speed: the paused player stepped frame by frame,
// each step decoded, converted to BGRA and uploaded into a texture of its context by the video
// renderer's thread, beside a bare loop over the same file (decoder opened the same way,
// sws_scale to BGRA with the renderer's flags, glTexSubImage2D into one texture). Seeks: the paused player's seek to a
// position until the picture there is shown, beside avformat_seek_file and decoding up to that
// position. Prints the ratios at the end (frame target: at most 1.2).
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "GPU.Display.h"
#include "GPU.GL.h"
#include "KV.Context.DX9.h"
#include "KV.FFmpeg.Dependecies.h"
#include "KV.FFmpeg.Player.h"
#include "TestMediaFiles.h"

namespace {

constexpr int W = 1920, H = 1080;
// Positions the seek benchmarks visit in turn, in microseconds.
constexpr int64_t SeekTargets[] = {2500000, 700000, 4100000, 1300000, 3300000};

const std::string& FilePath() {
  static const std::string Path = [] {
    TkvFFmpegDependecies::Load();
    return lmrtest::Bench1080p30File();
  }();
  return Path;
}

std::map<std::string, double>& Means() {
  static std::map<std::string, double> M;
  return M;
}

void Record(const char* Name, double Seconds, int64_t Count) {
  if (Count) Means()[Name] = Seconds / double(Count);
}

// Spins until Done holds; false after 10 s.
template <typename Pred>
bool Await(Pred Done) {
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!Done()) {
    if (std::chrono::steady_clock::now() > Deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

struct TPlayerRig {
  Ref<IkvContext> Context = TkvContextDX9::CreateContext();
  std::unique_ptr<TkvFFmpegPlayer> Player = std::make_unique<TkvFFmpegPlayer>();
  bool Ok = false;

  TPlayerRig() {
    if (!Context->InitContext(nullptr)) return;
    Player->SetContext(Context);
    Player->SetDisableAudio(true);
    Ok = Player->OpenFile(UTF8ToUTF16(FilePath()));
    Player->Play();
    Player->Pause();
  }
  ~TPlayerRig() { Player.reset(); }
};

void BM_Player_StepFrames(benchmark::State& S) {
  TPlayerRig Rig;
  if (!Rig.Ok) return S.SkipWithError("the player does not open the file");
  TkvFFmpegPlayer& P = *Rig.Player;
  double Total = 0;
  int64_t Frames = 0;
  for (auto _ : S) {
    P.SetPosition(0);
    // The renderer is done with the target once its flag is down (a step before that is lost).
    if (!Await([&] { return TkvEventObj::IsSet(P.OnSeekTargetEvent()) && !P.VideoRenderer()->WantSeekTarget(); }))
      return S.SkipWithError("no first frame");
    const auto T0 = std::chrono::steady_clock::now();
    for (int I = 1; I < 150; ++I) {
      const int32_t Count = P.FrameCounter();
      P.StepToNextFrame();
      if (!Await([&] { return P.FrameCounter() > Count && !P.VideoRenderer()->WantFrameIsSet(); }))
        return S.SkipWithError("a step shows nothing");
      ++Frames;
    }
    Total += std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
    // Every step showed the next frame: the clock stands at the last one.
    if (std::llabs(P.Position() - 149 * 1000000 / 30) > 1000) return S.SkipWithError("steps skipped frames");
  }
  S.counters["ms/frame"] = Frames ? Total * 1e3 / double(Frames) : 0;
  Record("player frame", Total, Frames);
}

void BM_Player_Seek(benchmark::State& S) {
  TPlayerRig Rig;
  if (!Rig.Ok) return S.SkipWithError("the player does not open the file");
  TkvFFmpegPlayer& P = *Rig.Player;
  double Total = 0;
  int64_t Seeks = 0;
  size_t Next = 0;
  for (auto _ : S) {
    const int32_t Count = P.FrameCounter();
    const auto T0 = std::chrono::steady_clock::now();
    P.SetPosition(SeekTargets[Next++ % std::size(SeekTargets)]);
    if (!Await([&] { return TkvEventObj::IsSet(P.OnSeekTargetEvent()) && P.FrameCounter() > Count; }))
      return S.SkipWithError("the seek shows nothing");
    Total += std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
    ++Seeks;
  }
  Record("player seek", Total, Seeks);
}

// The bare path: its own demuxer, decoder (threads "auto", as the renderer opens it), scaler and
// GL texture on a context of its own.
struct TBare {
  AVFormatContext* Fmt = nullptr;
  AVCodecContext* Ctx = nullptr;
  AVStream* Stream = nullptr;
  SwsContext* Sws = nullptr;
  AVFrame* F = av_frame_alloc();
  AVPacket* Pkt = av_packet_alloc();
  std::vector<uint8_t> Bgra = std::vector<uint8_t>(size_t(W) * H * 4);
  std::unique_ptr<TGpuContext> Gl;
  TGpuGLTexture Tex;

  TBare() {
    if (avformat_open_input(&Fmt, FilePath().c_str(), nullptr, nullptr) < 0) return;
    avformat_find_stream_info(Fmt, nullptr);
    const int Index = av_find_best_stream(Fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (Index < 0) return;
    Stream = Fmt->streams[Index];
    const AVCodec* Dec = avcodec_find_decoder(Stream->codecpar->codec_id);
    Ctx = avcodec_alloc_context3(Dec);
    avcodec_parameters_to_context(Ctx, Stream->codecpar);
    AVDictionary* Options = nullptr;
    av_dict_set(&Options, "threads", "auto", 0);
    avcodec_open2(Ctx, Dec, &Options);
    av_dict_free(&Options);
    Gl = TGpuDisplay::Get()->CreateContext();
    Gl->MakeCurrent();
    Tex = GLCreateTexture(W, H);
    // BGRA stored byte for byte, read through a swizzle, as the context keeps its BGRA textures
    // (the driver's BGRA transfer converts every pixel).
    const TGpuGL& gl = GL();
    gl.BindTexture(GL_TEXTURE_2D, Tex.Name());
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_BLUE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_RED);
  }
  ~TBare() {
    Tex = TGpuGLTexture();
    TGpuContext::ReleaseCurrent();
    sws_freeContext(Sws);
    av_frame_free(&F);
    av_packet_free(&Pkt);
    avcodec_free_context(&Ctx);
    avformat_close_input(&Fmt);
  }
  void Upload() {
    Sws = sws_getCachedContext(Sws, F->width, F->height, AVPixelFormat(F->format), W, H, AV_PIX_FMT_BGRA,
                               SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    uint8_t* Dst[4] = {Bgra.data(), nullptr, nullptr, nullptr};
    int Pitch[4] = {W * 4, 0, 0, 0};
    sws_scale(Sws, F->data, F->linesize, 0, F->height, Dst, Pitch);
    const TGpuGL& gl = GL();
    gl.BindTexture(GL_TEXTURE_2D, Tex.Name());
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, Bgra.data());
  }
  // Decodes from the current read position until a frame at or after Target (microseconds) is
  // uploaded; with Every, uploads each frame to the end of the file and answers their count.
  int64_t DecodeFrom(int64_t Target, bool Every) {
    int64_t Frames = 0;
    bool Flushing = false;
    for (;;) {
      if (!Flushing) {
        if (av_read_frame(Fmt, Pkt) < 0) {
          Flushing = true;
          avcodec_send_packet(Ctx, nullptr);
        } else {
          if (Pkt->stream_index == Stream->index) avcodec_send_packet(Ctx, Pkt);
          av_packet_unref(Pkt);
        }
      }
      int Rc;
      while ((Rc = avcodec_receive_frame(Ctx, F)) == 0) {
        const int64_t T = av_rescale_q(F->best_effort_timestamp, Stream->time_base, AV_TIME_BASE_Q);
        if (Every || T >= Target) {
          Upload();
          ++Frames;
          if (!Every) return Frames;
        }
      }
      if (Rc == AVERROR_EOF) return Frames;
    }
  }
};

void BM_Bare_DecodeScaleUpload(benchmark::State& S) {
  TBare B;
  if (!B.Ctx) return S.SkipWithError("no decoder");
  double Total = 0;
  int64_t Frames = 0;
  for (auto _ : S) {
    avformat_seek_file(B.Fmt, -1, INT64_MIN, 0, 0, 0);
    avcodec_flush_buffers(B.Ctx);
    const auto T0 = std::chrono::steady_clock::now();
    Frames += B.DecodeFrom(0, true);
    Total += std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
  }
  S.counters["ms/frame"] = Frames ? Total * 1e3 / double(Frames) : 0;
  Record("bare frame", Total, Frames);
}

void BM_Bare_Seek(benchmark::State& S) {
  TBare B;
  if (!B.Ctx) return S.SkipWithError("no decoder");
  double Total = 0;
  int64_t Seeks = 0;
  size_t Next = 0;
  for (auto _ : S) {
    const int64_t Target = SeekTargets[Next++ % std::size(SeekTargets)];
    const auto T0 = std::chrono::steady_clock::now();
    avformat_seek_file(B.Fmt, -1, INT64_MIN, Target, Target, 0);
    avcodec_flush_buffers(B.Ctx);
    B.DecodeFrom(Target, false);
    Total += std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
    ++Seeks;
  }
  Record("bare seek", Total, Seeks);
}

BENCHMARK(BM_Bare_DecodeScaleUpload)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_Player_StepFrames)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_Bare_Seek)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Player_Seek)->Unit(benchmark::kMillisecond)->MinTime(2);

void PrintRatio(const char* Label, const char* A, const char* B) {
  auto X = Means().find(A), Y = Means().find(B);
  if (X != Means().end() && Y != Means().end())
    std::printf("%-6s player %8.2f ms   bare %8.2f ms   ratio %.3f\n", Label, X->second * 1e3, Y->second * 1e3,
                X->second / Y->second);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  FilePath();  // the file before any timing
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintRatio("frame", "player frame", "bare frame");
  PrintRatio("seek", "player seek", "bare seek");
  return 0;
}
