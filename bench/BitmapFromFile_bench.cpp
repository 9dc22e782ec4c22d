// Picture loading: BitmapFromFile of a 4000 x 3000 JPEG photograph with EXIF orientation 6
// (turned to 3000 x 4000, fitted to 810 x 1080) beside the same work done directly: a
// TurboJPEG decode to BGRA, a right-angle turn by index arithmetic and a swscale to
// 810 x 1080 with the filter the bitmap's resize uses (bicubic). And GetPosterFrame of a stored 1920 x 1080 frame
// beside a TurboJPEG decode of that file. Both ratios are printed at the end (target: at most 1.2 each).
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KV.Bitmap.h"
#include "KV.BitmapFromFile.h"
#include "KV.FFmpeg.Dependecies.h"
#include "KV.PosterFrames.h"
#include "TestExifJpeg.h"

namespace {

std::string BuildDir() { return std::filesystem::read_symlink("/proc/self/exe").parent_path().string(); }

std::string ReadAll(const std::string& Path) {
  std::ifstream F(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(F), {});
}

void WriteAll(const std::string& Path, const std::string& Bytes) {
  std::ofstream F(Path, std::ios::binary | std::ios::trunc);
  F.write(Bytes.data(), std::streamsize(Bytes.size()));
}

// A photograph-like 4000 x 3000 picture (smooth gradients with some detail, so that it
// encodes as a camera's picture does rather than as flat blocks), orientation 6.
const std::string& PhotoPath() {
  static const std::string Path = [] {
    const std::string P = BuildDir() + "/bench-exif6-4000x3000.jpg";
    TkvBitmap B(4000, 3000);
    TBitmapData D;
    if (B.Map(TMapAccess::Write, D)) {
      for (int32_t Y = 0; Y < 3000; ++Y)
        for (int32_t X = 0; X < 4000; ++X)
          D.SetPixel(X, Y,
                     0xFF000000 | (uint32_t((X * 255) / 4000) << 16) | (uint32_t((Y * 255) / 3000) << 8) |
                         uint32_t(((X ^ Y) & 31) * 4));
      B.Unmap(D);
    }
    WriteAll(P, lmrtest::InsertAfterSOI(lmrtest::JpegBytes(B), lmrtest::ExifOrientationSegment(6)));
    return P;
  }();
  return Path;
}

// The poster-frame folder with one stored 1920 x 1080 frame of uid "bench".
const std::string& FrameDir() {
  static const std::string Dir = [] {
    const std::string D = BuildDir() + "/bench-posterframes";
    std::filesystem::remove_all(D);
    std::filesystem::create_directories(D);
    TkvBitmap Src;
    BitmapFromFile(UTF8ToUTF16(PhotoPath()), Src, 0, 0, acmAuto, -1, nullptr);
    TkvBitmap Frame(1920, 1080);
    TBitmapData S, F;
    if (Src.Map(TMapAccess::Read, S) && Frame.Map(TMapAccess::Write, F)) {
      for (int32_t Y = 0; Y < 1080; ++Y)
        for (int32_t X = 0; X < 1920; ++X)
          std::memcpy(F.GetPixelAddr(X, Y), S.GetPixelAddr(X % Src.Width(), Y % Src.Height()), 4);
      Frame.Unmap(F);
      Src.Unmap(S);
    }
    TkvMediaDetailInfo Info;
    Info.Width = 1920, Info.Height = 1080, Info.Duration = 50000000, Info.vStreamCount = 1;
    TkvPosterFrames::SavePosterFrame(UTF8ToUTF16(D + "/"), u"bench", Info, Frame);
    return D;
  }();
  return Dir;
}

std::string StoredFramePath() {
  for (const auto& E : std::filesystem::directory_iterator(FrameDir()))
    if (E.path().extension() == ".jpg") return E.path().string();
  return {};
}

std::map<std::string, double>& Means() {
  static std::map<std::string, double> M;
  return M;
}

template <typename F>
void Timed(benchmark::State& State, const char* Key, F&& Work) {
  int64_t N = 0;
  const auto T0 = std::chrono::steady_clock::now();
  for (auto _ : State) {
    if (!Work()) State.SkipWithError("no picture");
    ++N;
  }
  Means()[Key] = std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count() / double(N);
}

void BM_BitmapFromFile(benchmark::State& State) {
  const String File = UTF8ToUTF16(PhotoPath());
  Timed(State, "load", [&] {
    TkvBitmap B;
    BitmapFromFile(File, B, 0, 0, acmAuto, -1, nullptr);
    return B.Width() == 810 && B.Height() == 1080;
  });
}

// Decode, turn clockwise by a quarter, fit: nothing but TurboJPEG, a loop and swscale.
void BM_DirectDecodeTurnResize(benchmark::State& State) {
  const std::string Bytes = ReadAll(PhotoPath());
  tjhandle Tj = tjInitDecompress();
  Timed(State, "direct", [&] {
    // Buffers of each load's own, as each file loaded needs them (not filled in advance).
    int W = 0, H = 0, Sub = 0, Space = 0;
    const auto* Data = reinterpret_cast<const unsigned char*>(Bytes.data());
    if (tjDecompressHeader3(Tj, Data, Bytes.size(), &W, &H, &Sub, &Space) != 0) return false;
    std::unique_ptr<uint32_t[]> Decoded(new uint32_t[size_t(W) * H]);
    std::unique_ptr<uint32_t[]> Turned(new uint32_t[size_t(W) * H]);
    std::unique_ptr<uint32_t[]> Out(new uint32_t[810 * 1080]);
    if (tjDecompress2(Tj, Data, Bytes.size(), reinterpret_cast<unsigned char*>(Decoded.get()), W, W * 4, H, TJPF_BGRA,
                      0) != 0)
      return false;
    // Clockwise: the turned picture is H wide; its row Y is the source's column Y read
    // upwards. In 64 x 64 tiles, so that the column reads stay in the cache.
    for (int Y0 = 0; Y0 < W; Y0 += 64)
      for (int X0 = 0; X0 < H; X0 += 64)
        for (int Y = Y0; Y < std::min(Y0 + 64, W); ++Y) {
          uint32_t* Row = &Turned[size_t(Y) * H];
          for (int X = X0; X < std::min(X0 + 64, H); ++X) Row[X] = Decoded[size_t(H - 1 - X) * W + Y];
        }
    SwsContext* Sws =
        sws_getContext(H, W, AV_PIX_FMT_BGRA, 810, 1080, AV_PIX_FMT_BGRA, SWS_BICUBLIN, nullptr, nullptr, nullptr);
    const uint8_t* Src[1] = {reinterpret_cast<const uint8_t*>(Turned.get())};
    const int SrcStride[1] = {H * 4};
    uint8_t* Dst[1] = {reinterpret_cast<uint8_t*>(Out.get())};
    const int DstStride[1] = {810 * 4};
    const bool Ok = Sws && sws_scale(Sws, Src, SrcStride, 0, W, Dst, DstStride) == 1080;
    sws_freeContext(Sws);
    return Ok;
  });
  tjDestroy(Tj);
}

void BM_GetPosterFrameCached(benchmark::State& State) {
  const String Dir = UTF8ToUTF16(FrameDir() + "/");
  std::unique_ptr<TkvBitmap> B;
  Timed(State, "poster", [&] {
    TkvMediaDetailInfo Info;
    TkvPosterFrames::GetPosterFrame(Dir, u"/none.mp4", u"bench", -1, B, acmAuto, &Info);
    return B && B->Width() == 1920 && Info.Width == 1920;
  });
}

void BM_DirectDecodeStoredFrame(benchmark::State& State) {
  const std::string Path = StoredFramePath();
  tjhandle Tj = tjInitDecompress();
  std::vector<uint8_t> Out;
  Timed(State, "frame", [&] {
    const std::string Bytes = ReadAll(Path);
    int W = 0, H = 0, Sub = 0, Space = 0;
    const auto* Data = reinterpret_cast<const unsigned char*>(Bytes.data());
    if (tjDecompressHeader3(Tj, Data, Bytes.size(), &W, &H, &Sub, &Space) != 0) return false;
    Out.resize(size_t(W) * H * 4);
    return tjDecompress2(Tj, Data, Bytes.size(), Out.data(), W, W * 4, H, TJPF_BGRA, 0) == 0 && W == 1920;
  });
  tjDestroy(Tj);
}

BENCHMARK(BM_BitmapFromFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DirectDecodeTurnResize)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_GetPosterFrameCached)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DirectDecodeStoredFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  TkvFFmpegDependecies::Load();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  auto& M = Means();
  if (M.count("load") && M.count("direct"))
    std::printf("EXIF JPEG: BitmapFromFile %.2f ms, direct %.2f ms, ratio %.2f (target <= 1.2)\n", M["load"] * 1e3,
                M["direct"] * 1e3, M["load"] / M["direct"]);
  if (M.count("poster") && M.count("frame"))
    std::printf("cached poster frame: GetPosterFrame %.2f ms, direct decode %.2f ms, ratio %.2f (target <= 1.2)\n",
                M["poster"] * 1e3, M["frame"] * 1e3, M["poster"] / M["frame"]);
  return 0;
}
