#include "GPU.EffectContainer.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

TGpuEffect SampleEffect() {
  TGpuEffect E;
  E.Technique = "shrink";
  E.Passes.push_back({"p0", {{"ZEnable", "false"}}, "#version 330\nvoid main(){}\n", "#version 330\nvoid main(){}\n"});
  E.Passes.push_back({"p1", {}, "", "x"});
  E.Uniforms.push_back({"DistanceX", "DistanceX", TGpuUniformType::Int, {0}});
  E.Uniforms.push_back(
      {"WorldViewProj", "WorldViewProj", TGpuUniformType::Mat4, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}});
  E.Uniforms.push_back({"Alpha", "Alpha", TGpuUniformType::Float, {}});
  E.Samplers.push_back({"SrcTextureState",
                        0,
                        "SrcTexture",
                        {{"MinFilter", "Linear"},
                         {"MagFilter", "Linear"},
                         {"MipFilter", "None"},
                         {"AddressU", "Clamp"},
                         {"AddressV", "Clamp"}}});
  return E;
}

// The blob copied into a buffer of exactly N bytes, so that any read past it is a heap
// overflow the address sanitizer reports.
bool ReadExact(const std::vector<uint8_t>& Blob, size_t N, TGpuEffect& Out, std::string& Error) {
  std::unique_ptr<uint8_t[]> Copy(new uint8_t[N ? N : 1]);
  std::copy(Blob.begin(), Blob.begin() + std::ptrdiff_t(N), Copy.get());
  return ReadGpuEffect(Copy.get(), N, Out, Error);
}

TEST(GPUEffectContainer, RoundTrip) {
  const TGpuEffect E = SampleEffect();
  const std::vector<uint8_t> Blob = WriteGpuEffect(E);
  ASSERT_TRUE(IsGpuEffect(Blob.data(), Blob.size()));
  TGpuEffect Back;
  std::string Error;
  ASSERT_TRUE(ReadGpuEffect(Blob, Back, Error)) << Error;
  EXPECT_EQ(Back, E);
  EXPECT_EQ(WriteGpuEffect(Back), Blob);

  TGpuEffect Empty;
  ASSERT_TRUE(ReadGpuEffect(WriteGpuEffect(Empty), Back, Error)) << Error;
  EXPECT_EQ(Back, Empty);
}

TEST(GPUEffectContainer, ForeignAndDamagedBlobsAreRefused) {
  const std::vector<uint8_t> Blob = WriteGpuEffect(SampleEffect());
  TGpuEffect Out;
  Out.Technique = "untouched";
  std::string Error;

  struct Case {
    const char* Name;
    std::vector<uint8_t> Bytes;
    const char* Why;
  };
  std::vector<uint8_t> Foreign = Blob;
  Foreign[0] = 'D';
  std::vector<uint8_t> Format = Blob;
  Format[4] = 2;
  std::vector<uint8_t> Trailing = Blob;
  Trailing.push_back(0);
  std::vector<uint8_t> HugeCount = Blob;
  // The technique's length: four bytes after the magic and the format number.
  HugeCount[8] = HugeCount[9] = HugeCount[10] = HugeCount[11] = 0xFF;
  const Case Cases[] = {
      {"foreign magic", Foreign, "not a compiled effect"},
      {"format 2", Format, "unknown effect format"},
      {"a byte after the end", Trailing, "bytes follow the effect"},
      {"a length past the end", HugeCount, "a count runs past the end of the effect"},
      {"nothing", {}, "not a compiled effect"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Error.clear();
    EXPECT_FALSE(ReadGpuEffect(C.Bytes.data(), C.Bytes.size(), Out, Error));
    EXPECT_EQ(Error, C.Why);
    EXPECT_EQ(Out.Technique, "untouched");  // a refused blob changes nothing
  }

  // Every proper prefix is refused without reading past its end.
  for (size_t N = 0; N < Blob.size(); ++N) {
    Error.clear();
    EXPECT_FALSE(ReadExact(Blob, N, Out, Error)) << "prefix of " << N << " bytes";
    EXPECT_FALSE(Error.empty());
  }
  EXPECT_EQ(Out.Technique, "untouched");
}

// Random damage to a valid blob: the reader accepts or refuses, never reads out of
// bounds, and whatever it accepts writes back to the same bytes.
TEST(GPUEffectContainer, FuzzedBlobsNeverReadOutOfBounds) {
  const std::vector<uint8_t> Blob = WriteGpuEffect(SampleEffect());
  std::mt19937 Rng(20261227);
  for (int Round = 0; Round < 3000; ++Round) {
    std::vector<uint8_t> B = Blob;
    const int Flips = 1 + int(Rng() % 4);
    for (int i = 0; i < Flips; ++i) B[4 + Rng() % (B.size() - 4)] = uint8_t(Rng());
    const size_t N = Rng() % 4 == 0 ? Rng() % (B.size() + 1) : B.size();
    TGpuEffect Out;
    std::string Error;
    if (ReadExact(B, N, Out, Error)) {
      const std::vector<uint8_t> Again = WriteGpuEffect(Out);
      EXPECT_EQ(Again, std::vector<uint8_t>(B.begin(), B.begin() + std::ptrdiff_t(N)));
    } else {
      EXPECT_FALSE(Error.empty());
    }
  }
}

}  // namespace
