#include "LM.Options.h"

#include <memory>

#include "LM.FileMgr.h"

namespace {
std::unique_ptr<TlmOptions>& Instance() {
  static std::unique_ptr<TlmOptions> Options;
  return Options;
}
}  // namespace

TlmOptions* GetOptions() {
  std::unique_ptr<TlmOptions>& Options = Instance();
  if (!Options) Options = std::make_unique<TlmOptions>(*GetFileMgr());
  return Options.get();
}

void FreeOptions() { Instance().reset(); }
