// The main program. Until the start-up object exists it reports its version.
#include "LmrVersion.h"

#include <cstdio>

#include "LM.Devices.DB.h"
#include "LM.LocalReadyState.DB.h"
#include "LM.PresentationsFile.h"

int main() {
  // Modules that add statements to the library schemas register them first.
  InitPresentationsFile();
  InitLocalReadyStateDB();
  InitDevicesDB();
  std::printf("%s\n", LMR_VERSION_STRING);
  return 0;
}
