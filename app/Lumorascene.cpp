// The main program. Until the start-up object exists it reports its version.
#include "LmrVersion.h"

#include <cstdio>

int main() {
  std::printf("%s\n", LMR_VERSION_STRING);
  return 0;
}
