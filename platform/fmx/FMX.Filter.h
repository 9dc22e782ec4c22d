// The class library's filters: a filter is a vertex shader and one pixel shader per pass,
// registered under a name. TFilterManager::FilterByName makes a new instance of a
// registered filter; the shaders it names belong to the registry and live as long as the
// process, so an instance may be freed while its shaders are still in use.
//
// Registered filters:
//   "GaussianBlur"  two passes, horizontal then vertical. Pixel-shader variables "Input"
//                   (the texture to blur) and "Width" (float): the tap step is 1 / Width
//                   in texture units, so Width = picture size / d makes a step of d
//                   texels. The kernel is a Gaussian of sigma 2.5 steps cut at 6 steps
//                   either way, sampled at every texel, so a picture spreads by at most
//                   6 d texels (96 at most) either way.
//
// Shader code is GLSL 330 (TContextShaderArch::GLSL): vertex position at location 0 times
// "MVPMatrix", texture coordinate 0 at location 2.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "FMX.Types3D.h"

// One shader of the class library's filters: its kind, its name and its code per shader
// architecture. The filter registry owns the shaders; they live as long as the process.
class TContextShader : public TObject {
 public:
  TContextShader(TContextShaderKind AKind, String AName, std::vector<TContextShaderSource> ASources);

  TContextShaderKind Kind() const noexcept { return FKind; }
  const String& Name() const noexcept { return FName; }
  // The first source of that architecture; an undefined source when there is none.
  TContextShaderSource GetSourceByArch(TContextShaderArch Arch) const;

 private:
  TContextShaderKind FKind;
  String FName;
  std::vector<TContextShaderSource> FSources;
};

class TFilter : public TObject {
 public:
  TFilter(String AName, TContextShader* AVertexShader, std::vector<TContextShader*> APassShaders);

  const String& Name() const noexcept { return FName; }
  int32_t PassCount() const noexcept { return int32_t(FPassShaders.size()); }
  // Null when the filter has none.
  TContextShader* VertexShader() const noexcept { return FVertexShader; }
  // The pixel shader of the pass; null for a pass out of range.
  TContextShader* Shaders(int32_t Pass) const noexcept;

 private:
  String FName;
  TContextShader* FVertexShader;
  std::vector<TContextShader*> FPassShaders;
};

class TFilterManager {
 public:
  // A new instance of the filter registered under Name (ASCII letters without regard to
  // case); null when there is none. Any thread.
  static std::unique_ptr<TFilter> FilterByName(const String& Name);
};
