// While held, effects are compiled by an effect compiler that fails on purpose: a source
// that mentions "CRASH" ends it by SIGSEGV, "HANG" never answers, "SILENT" exits without an
// answer; any other source compiles as with the real one.
#pragma once

#include <string>

namespace lmrtest {

class TFaultyEffectCompiler {
 public:
  TFaultyEffectCompiler();
  ~TFaultyEffectCompiler();
  TFaultyEffectCompiler(const TFaultyEffectCompiler&) = delete;
  TFaultyEffectCompiler& operator=(const TFaultyEffectCompiler&) = delete;

 private:
  std::string FSaved;
};

}  // namespace lmrtest
