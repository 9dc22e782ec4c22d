// The compiled-effect container: what the effect compiler writes and the GL back end
// reads. One effect is a technique of passes, each with its render states and its vertex
// and fragment GLSL 330 source, a uniform table (effect parameter name, GLSL name, type,
// default value) and a sampler table (sampler name, texture unit, the texture parameter
// it reads, sampler states). No GL here.
//
// Layout, all integers little-endian: the magic "LMFX", the format number (1), the
// technique name, the pass count and passes (name, state count and name/value pairs,
// vertex source, fragment source), the uniform count and uniforms (effect name, GLSL
// name, type byte, default count and that many 32-bit floats), the sampler count and
// samplers (name, unit, texture parameter, state count and pairs). A text is a 32-bit
// byte count and that many UTF-8 bytes.
//
// Every uniform the GLSL declares is in the uniform table, samplers too (type
// Sampler2D). A sampler's GLSL uniform is the one of its texture parameter, or the one
// named like the sampler when it has none (it then reads what the draw bound to its unit).
//
// The reader refuses a blob of another magic or format number, one that ends early, one
// whose counts run past its end, and one with bytes after the effect; it never reads past
// the end it is given. It reports why in Error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum class TGpuUniformType : uint8_t { Float, Int, Bool, Vec2, Vec4, Mat4, IVec2, Sampler2D };

using TGpuStates = std::vector<std::pair<std::string, std::string>>;

struct TGpuEffectPass {
  std::string Name;
  TGpuStates States;  // e.g. {"ZEnable", "false"}
  std::string VertexSource;
  std::string FragmentSource;
  bool operator==(const TGpuEffectPass&) const = default;
};

struct TGpuEffectUniform {
  std::string EffectName;  // the parameter name filters set
  std::string GLSLName;
  TGpuUniformType Type = TGpuUniformType::Float;
  std::vector<float> Default;
  bool operator==(const TGpuEffectUniform&) const = default;
};

struct TGpuEffectSampler {
  std::string Name;
  uint32_t Unit = 0;
  std::string TextureParameter;  // empty: the texture bound to the unit by the draw
  TGpuStates States;             // e.g. {"MinFilter", "Linear"}
  bool operator==(const TGpuEffectSampler&) const = default;
};

struct TGpuEffect {
  std::string Technique;
  std::vector<TGpuEffectPass> Passes;
  std::vector<TGpuEffectUniform> Uniforms;
  std::vector<TGpuEffectSampler> Samplers;
  bool operator==(const TGpuEffect&) const = default;
};

inline constexpr char kGpuEffectMagic[4] = {'L', 'M', 'F', 'X'};
inline constexpr uint32_t kGpuEffectFormat = 1;

std::vector<uint8_t> WriteGpuEffect(const TGpuEffect& Effect);
bool ReadGpuEffect(const uint8_t* Data, size_t Size, TGpuEffect& Effect, std::string& Error);
inline bool ReadGpuEffect(const std::vector<uint8_t>& Blob, TGpuEffect& Effect, std::string& Error) {
  return ReadGpuEffect(Blob.data(), Blob.size(), Effect, Error);
}
// True when Data starts with the container's magic (a blob worth reading as one).
bool IsGpuEffect(const uint8_t* Data, size_t Size) noexcept;
