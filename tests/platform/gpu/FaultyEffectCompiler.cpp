// An effect compiler that fails on purpose, for the tests of a refused effect: a source
// that mentions "CRASH" ends it by SIGSEGV (whatever handler a sanitizer put there), one
// that mentions "HANG" never answers, one that mentions "SILENT" exits with nothing
// written; any other compiles as the real one does.
#include <signal.h>
#include <unistd.h>

#include <string>

#include "GPU.EffectCompiler.h"
#include "OS.Fd.h"

int main() {
  std::string Source;
  if (!OSReadToEnd(0, Source)) return 1;
  if (Source.find("CRASH") != std::string::npos) {
    ::signal(SIGSEGV, SIG_DFL);
    ::raise(SIGSEGV);
  }
  if (Source.find("HANG") != std::string::npos)
    for (;;) ::pause();
  if (Source.find("SILENT") != std::string::npos) return 0;
  const std::string Answer = HLSLEffectCompilerAnswer(Source);
  return OSWriteAll(1, Answer.data(), Answer.size()) ? 0 : 1;
}
