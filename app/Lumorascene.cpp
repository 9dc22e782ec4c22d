// The main program. Until the start-up object exists it reports its version.
#include "LmrVersion.h"

#include <cstdio>

#include "FMX.Canvas.AggPas.h"
#include "KV.Bitmap.Agg.FMX.h"
#include "KV.WordWrapUtils.Linux.h"
#include "LM.Database.Check.h"
#include "LM.Devices.DB.h"
#include "LM.LocalReadyState.DB.h"
#include "LM.PresentationsFile.h"

int main() {
  // Modules that add statements to the library schemas register them first.
  InitPresentationsFile();
  InitLocalReadyStateDB();
  InitDevicesDB();
  // Platform services and checks that lower layers reach through registrations.
  RegisterCanvasAggPas();
  InitBitmapAggFMX();
  InitWordWrapUtilsLinux();
  InitDatabaseCheck();
  std::printf("%s\n", LMR_VERSION_STRING);
  return 0;
}
