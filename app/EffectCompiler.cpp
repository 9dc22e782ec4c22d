// The effect compiler program: the HLSL effect on standard input compiled, its answer
// (GPU.EffectCompiler's HLSLEffectCompilerAnswer) on standard output. The program runs it
// as a child process for every effect source from outside, so that a fault of the
// compiler on damaged text ends this process alone. Exit code 0 when the answer was
// written (also for a source that does not compile: the answer says so), 1 otherwise.
#include <unistd.h>

#include <string>

#include "GPU.EffectCompiler.h"
#include "OS.Fd.h"

int main() {
  std::string Source;
  if (!OSReadToEnd(0, Source)) return 1;
  const std::string Answer = HLSLEffectCompilerAnswer(Source);
  return OSWriteAll(1, Answer.data(), Answer.size()) && ::close(1) == 0 ? 0 : 1;
}
