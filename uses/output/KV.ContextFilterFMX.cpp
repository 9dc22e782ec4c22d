/*
 * Wraps a registered filter's shaders as context shaders, which keep pointers into the registry.
 */
#include "KV.ContextFilterFMX.h"

#include "FMX.Filter.h"

TkvContextShaderFMX::TkvContextShaderFMX(TContextShader* Source) : FSource(Source) {
  assert(Source && "a context shader needs its source");
}

TkvContextFilterFMX::TkvContextFilterFMX(const String& FilterName) {
  // The instance only lends its shaders; they stay registered after it is freed.
  const std::unique_ptr<TFilter> Filter = TFilterManager::FilterByName(FilterName);
  // An unknown name leaves the filter without shaders.
  if (!Filter) return;
  FPassCount = Filter->PassCount();
  if (TContextShader* VS = Filter->VertexShader()) FVertexShader = Ref<IkvContextShader>(new TkvContextShaderFMX(VS));
  // Sized up front, so a pass without a shader keeps an empty slot and later indexes still match.
  FShaders.resize(size_t(FPassCount));
  for (int32_t I = 0; I < FPassCount; ++I)
    if (TContextShader* PS = Filter->Shaders(I))
      FShaders[size_t(I)] = Ref<IkvContextShader>(new TkvContextShaderFMX(PS));
}
