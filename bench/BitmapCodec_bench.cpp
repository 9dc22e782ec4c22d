// Decoding and encoding a 1920 × 1080 PNG and JPEG through the program's bitmap, each
// beside the same operation done directly with the codec library (libpng's simplified
// interface, TurboJPEG). The bitmap's path should stay within 1.2 × of the direct one.
#include <benchmark/benchmark.h>
#include <png.h>
#include <turbojpeg.h>

#include <cstring>
#include <random>
#include <vector>

#include "KV.Bitmap.h"
#include "System.Classes.h"

namespace {

constexpr int32_t W = 1920, H = 1080;

// A photograph-like opaque picture: smooth ramps with some grain.
const std::vector<uint8_t>& Pixels() {
  static const std::vector<uint8_t> P = [] {
    std::vector<uint8_t> V(size_t(W) * H * 4);
    std::mt19937 Rng(7);
    for (int32_t Y = 0; Y < H; ++Y)
      for (int32_t X = 0; X < W; ++X) {
        uint8_t* Px = V.data() + (size_t(Y) * W + X) * 4;
        const int Grain = int(Rng() % 9) - 4;
        Px[0] = uint8_t(std::clamp(X * 255 / W + Grain, 0, 255));
        Px[1] = uint8_t(std::clamp(Y * 255 / H + Grain, 0, 255));
        Px[2] = uint8_t(std::clamp(((X + Y) / 7) % 256 + Grain, 0, 255));
        Px[3] = 255;
      }
    return V;
  }();
  return P;
}

std::unique_ptr<TkvBitmap> SourceBitmap() {
  auto B = std::make_unique<TkvBitmap>(W, H);
  TBitmapData D;
  B->Map(TMapAccess::Write, D);
  for (int32_t Y = 0; Y < H; ++Y) std::memcpy(D.GetScanline(Y), Pixels().data() + size_t(Y) * W * 4, size_t(W) * 4);
  B->Unmap(D);
  return B;
}

const TBytes& Encoded(const char16_t* Ext) {
  static TBytes Png, Jpg;
  TBytes& R = Ext[1] == u'p' ? Png : Jpg;
  if (R.empty()) {
    TMemoryStream S;
    SourceBitmap()->SaveToStream(S, Ext);
    R.assign(static_cast<const uint8_t*>(S.Memory()), static_cast<const uint8_t*>(S.Memory()) + S.Size());
  }
  return R;
}

void DecodeThroughBitmap(benchmark::State& State, const char16_t* Ext) {
  const TBytes& B = Encoded(Ext);
  TBytesStream S(B);
  for (auto _ : State) {
    S.SetPosition(0);
    TkvBitmap Bm;
    if (!Bm.LoadFromStream(S) || Bm.Width() != W) State.SkipWithError("decode failed");
    benchmark::DoNotOptimize(Bm.Image().get());
  }
}

void EncodeThroughBitmap(benchmark::State& State, const char16_t* Ext) {
  auto Bm = SourceBitmap();
  for (auto _ : State) {
    TMemoryStream S;
    Bm->SaveToStream(S, Ext);
    benchmark::DoNotOptimize(S.Memory());
  }
}

void BM_PngDecode_Bitmap(benchmark::State& State) { DecodeThroughBitmap(State, u".png"); }
void BM_JpegDecode_Bitmap(benchmark::State& State) { DecodeThroughBitmap(State, u".jpg"); }
void BM_PngEncode_Bitmap(benchmark::State& State) { EncodeThroughBitmap(State, u".png"); }
void BM_JpegEncode_Bitmap(benchmark::State& State) { EncodeThroughBitmap(State, u".jpg"); }

void BM_PngDecode_Direct(benchmark::State& State) {
  const TBytes& B = Encoded(u".png");
  for (auto _ : State) {
    png_image Img;
    std::memset(&Img, 0, sizeof Img);
    Img.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&Img, B.data(), B.size());
    Img.format = PNG_FORMAT_BGRA;
    std::unique_ptr<uint8_t[]> Out = std::make_unique_for_overwrite<uint8_t[]>(PNG_IMAGE_SIZE(Img));
    if (!png_image_finish_read(&Img, nullptr, Out.get(), 0, nullptr)) State.SkipWithError("decode failed");
    benchmark::DoNotOptimize(Out.get());
  }
}

void BM_PngEncode_Direct(benchmark::State& State) {
  std::vector<uint8_t> Rgb(size_t(W) * H * 3);
  for (size_t I = 0; I < size_t(W) * H; ++I) std::memcpy(&Rgb[I * 3], &Pixels()[I * 4], 3);
  for (auto _ : State) {
    png_image Img;
    std::memset(&Img, 0, sizeof Img);
    Img.version = PNG_IMAGE_VERSION;
    Img.width = W;
    Img.height = H;
    Img.format = PNG_FORMAT_BGR;
    Img.flags = PNG_IMAGE_FLAG_FAST;  // as the bitmap writes
    png_alloc_size_t Size = PNG_IMAGE_PNG_SIZE_MAX(Img);
    std::vector<uint8_t> Out(Size);
    if (!png_image_write_to_memory(&Img, Out.data(), &Size, 0, Rgb.data(), 0, nullptr))
      State.SkipWithError("encode failed");
    benchmark::DoNotOptimize(Out.data());
  }
}

void BM_JpegDecode_Direct(benchmark::State& State) {
  const TBytes& B = Encoded(u".jpg");
  tjhandle T = tjInitDecompress();
  for (auto _ : State) {
    int Wd = 0, Ht = 0, Sub = 0, Cs = 0;
    tjDecompressHeader3(T, B.data(), static_cast<unsigned long>(B.size()), &Wd, &Ht, &Sub, &Cs);
    std::unique_ptr<uint8_t[]> Out = std::make_unique_for_overwrite<uint8_t[]>(size_t(Wd) * Ht * 4);
    if (tjDecompress2(T, B.data(), static_cast<unsigned long>(B.size()), Out.get(), Wd, Wd * 4, Ht, TJPF_BGRA, 0))
      State.SkipWithError("decode failed");
    benchmark::DoNotOptimize(Out.get());
  }
  tjDestroy(T);
}

void BM_JpegEncode_Direct(benchmark::State& State) {
  tjhandle T = tjInitCompress();
  for (auto _ : State) {
    unsigned char* Buf = nullptr;
    unsigned long Size = 0;
    if (tjCompress2(T, Pixels().data(), W, W * 4, H, TJPF_BGRX, &Buf, &Size, TJSAMP_420, 90, 0))
      State.SkipWithError("encode failed");
    benchmark::DoNotOptimize(Buf);
    tjFree(Buf);
  }
  tjDestroy(T);
}

}  // namespace

BENCHMARK(BM_PngDecode_Bitmap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngDecode_Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngEncode_Bitmap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngEncode_Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegDecode_Bitmap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegDecode_Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegEncode_Bitmap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegEncode_Direct)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
