// A filter of the class library's registry (FMX.Filter) as a context filter: its vertex
// shader and one pixel shader per pass, each wrapped as a plain context shader over the
// registry's source. A name the registry does not know gives a filter without passes,
// which no context initialises.
#pragma once

#include "FMX.Filter.h"
#include "KV.ContextFilter.h"

class TkvContextShaderFMX : public TInterfacedObject, public IkvContextShader {
 public:
  // Source belongs to the class library's filter registry and outlives the wrapper.
  explicit TkvContextShaderFMX(TContextShader* Source);

  TkvContextShaderType GetShaderType() override { return stShader; }
  TContextShaderKind GetKind() override { return FSource->Kind(); }
  uint64_t GetHandle() override { return FHandle; }
  void SetHandle(uint64_t Value) override { FHandle = Value; }
  TContextShaderSource GetSourceByArch(TContextShaderArch Arch) override { return FSource->GetSourceByArch(Arch); }

 private:
  TContextShader* FSource;  // not owned
  uint64_t FHandle = 0;
};

class TkvContextFilterFMX : public TkvContextFilter {
 public:
  explicit TkvContextFilterFMX(const String& FilterName);

 protected:
  TkvContextFilterType GetFilterTypeLow() override { return ftShader; }
};
