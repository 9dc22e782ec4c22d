/*
 * Turns a TGpuEffect into one flat run of bytes and back. WriteGpuEffect hands the fields to a
 * TWriter that appends them to a vector, and ReadGpuEffect takes them in the same order from a
 * bounds-checked TReader. The format has no field tags, so the two functions must change together.
 * Reading fills a local effect that reaches the caller only once the whole blob has been accepted.
 */
#include "GPU.EffectContainer.h"

#include <cstring>

namespace {

class TWriter {
 public:
  void U8(uint8_t V) { FOut.push_back(V); }
  void U32(uint32_t V) {
    // Shifting out the low byte first gives the same bytes on any host: format 1 is stored as 01
    // 00 00 00.
    for (int i = 0; i < 4; ++i) FOut.push_back(uint8_t(V >> (8 * i)));
  }
  // The float travels as its bit pattern, so no precision is lost: 1.0f is 0x3F800000, stored as
  // 00 00 80 3F.
  void F32(float V) {
    uint32_t Bits;
    std::memcpy(&Bits, &V, 4);
    U32(Bits);
  }
  void Text(const std::string& S) {
    U32(uint32_t(S.size()));
    FOut.insert(FOut.end(), S.begin(), S.end());
  }
  void States(const TGpuStates& S) {
    U32(uint32_t(S.size()));
    for (const auto& [K, V] : S) Text(K), Text(V);
  }
  std::vector<uint8_t> Take() { return std::move(FOut); }

 private:
  std::vector<uint8_t> FOut;
};

// Every read checks the bytes left first; a failed read sets the error once and every
// later read fails too.
class TReader {
 public:
  TReader(const uint8_t* Data, size_t Size) : FData(Data), FLeft(Size) {}

  bool Fail(const char* Why) {
    if (FError.empty()) FError = Why;
    return false;
  }
  bool Bytes(void* Out, size_t N) {
    if (!FError.empty()) return false;
    if (N > FLeft) return Fail("the effect ends early");
    if (N) std::memcpy(Out, FData, N);
    FData += N;
    FLeft -= N;
    return true;
  }
  bool U8(uint8_t& V) { return Bytes(&V, 1); }
  bool U32(uint32_t& V) {
    uint8_t B[4];
    if (!Bytes(B, 4)) return false;
    V = uint32_t(B[0]) | uint32_t(B[1]) << 8 | uint32_t(B[2]) << 16 | uint32_t(B[3]) << 24;
    return true;
  }
  bool F32(float& V) {
    uint32_t Bits;
    if (!U32(Bits)) return false;
    std::memcpy(&V, &Bits, 4);
    return true;
  }
  // A count of entries of at least MinEntry bytes each, so that a forged count cannot
  // make the reader reserve more than the blob could hold.
  bool Count(uint32_t& N, size_t MinEntry) {
    if (!U32(N)) return false;
    // Dividing, not multiplying, keeps the test itself from overflowing. With 40 bytes left and
    // entries of at least 16, a count of 2 passes and 3 is refused.
    if (MinEntry && N > FLeft / MinEntry) return Fail("a count runs past the end of the effect");
    return true;
  }
  bool Text(std::string& S) {
    uint32_t N;
    if (!Count(N, 1)) return false;
    // Count has already shown that N bytes are left, so the text is taken straight from FData; a
    // zero length gives an empty string.
    S.assign(reinterpret_cast<const char*>(FData), N);
    FData += N;
    FLeft -= N;
    return true;
  }
  bool States(TGpuStates& S) {
    uint32_t N;
    if (!Count(N, 8)) return false;
    S.resize(N);
    for (auto& [K, V] : S)
      if (!Text(K) || !Text(V)) return false;
    return true;
  }
  size_t Left() const noexcept { return FLeft; }
  const std::string& Error() const noexcept { return FError; }

 private:
  const uint8_t* FData;
  size_t FLeft;
  std::string FError;
};

}  // namespace

bool IsGpuEffect(const uint8_t* Data, size_t Size) noexcept {
  return Size >= 4 && std::memcmp(Data, kGpuEffectMagic, 4) == 0;
}

std::vector<uint8_t> WriteGpuEffect(const TGpuEffect& E) {
  TWriter W;
  for (char C : kGpuEffectMagic) W.U8(uint8_t(C));
  W.U32(kGpuEffectFormat);
  W.Text(E.Technique);
  W.U32(uint32_t(E.Passes.size()));
  for (const TGpuEffectPass& P : E.Passes) {
    W.Text(P.Name);
    W.States(P.States);
    W.Text(P.VertexSource);
    W.Text(P.FragmentSource);
  }
  W.U32(uint32_t(E.Uniforms.size()));
  for (const TGpuEffectUniform& U : E.Uniforms) {
    W.Text(U.EffectName);
    W.Text(U.GLSLName);
    W.U8(uint8_t(U.Type));
    W.U32(uint32_t(U.Default.size()));
    for (float F : U.Default) W.F32(F);
  }
  W.U32(uint32_t(E.Samplers.size()));
  for (const TGpuEffectSampler& S : E.Samplers) {
    W.Text(S.Name);
    W.U32(S.Unit);
    W.Text(S.TextureParameter);
    W.States(S.States);
  }
  return W.Take();
}

bool ReadGpuEffect(const uint8_t* Data, size_t Size, TGpuEffect& Effect, std::string& Error) {
  if (!IsGpuEffect(Data, Size)) {
    Error = "not a compiled effect";
    return false;
  }
  TReader R(Data + 4, Size - 4);
  TGpuEffect E;
  uint32_t Format = 0, N = 0;
  // Success needs every byte used up. On failure the caller's Effect keeps its old value and Error
  // gets the reader's first reason; on success Error is not touched.
  auto Done = [&](bool Ok) {
    if (Ok && R.Left() != 0) Ok = R.Fail("bytes follow the effect");
    if (!Ok) {
      Error = R.Error();
      return false;
    }
    Effect = std::move(E);
    return true;
  };
  if (!R.U32(Format)) return Done(false);
  if (Format != kGpuEffectFormat) return Done(R.Fail("unknown effect format"));
  // 16 is the smallest possible pass: four 32-bit counts, for an empty name, no states and two
  // empty sources.
  if (!R.Text(E.Technique) || !R.Count(N, 16)) return Done(false);
  E.Passes.resize(N);
  for (TGpuEffectPass& P : E.Passes)
    if (!R.Text(P.Name) || !R.States(P.States) || !R.Text(P.VertexSource) || !R.Text(P.FragmentSource))
      return Done(false);
  // 13 is the smallest uniform: two empty texts (4 + 4), the type byte (1) and the default count
  // (4).
  if (!R.Count(N, 13)) return Done(false);
  E.Uniforms.resize(N);
  for (TGpuEffectUniform& U : E.Uniforms) {
    uint8_t Type = 0;
    uint32_t Defaults = 0;
    if (!R.Text(U.EffectName) || !R.Text(U.GLSLName) || !R.U8(Type)) return Done(false);
    // Sampler2D is the last enumerator, so this bounds the byte before it is cast; a type added
    // after it must move this limit.
    if (Type > uint8_t(TGpuUniformType::Sampler2D)) return Done(R.Fail("unknown uniform type"));
    U.Type = TGpuUniformType(Type);
    if (!R.Count(Defaults, 4)) return Done(false);
    U.Default.resize(Defaults);
    for (float& F : U.Default)
      if (!R.F32(F)) return Done(false);
  }
  if (!R.Count(N, 16)) return Done(false);
  E.Samplers.resize(N);
  for (TGpuEffectSampler& S : E.Samplers)
    if (!R.Text(S.Name) || !R.U32(S.Unit) || !R.Text(S.TextureParameter) || !R.States(S.States)) return Done(false);
  return Done(true);
}
