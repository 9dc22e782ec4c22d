// The start-up registrations of the program's modules and form classes that main makes, with the
// Qt canvas, for the tests and benchmarks that open the main window under the Qt host. Call
// once, on the main thread.
#pragma once

#include "FMX.Canvas.Qt.h"
#include "LM.ConvertMain.h"
#include "LM.ConvertSettingsBase.h"
#include "LM.Database.Check.h"
#include "LM.Devices.DB.h"
#include "LM.LocalReadyState.DB.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.RebuildKeys.h"
#include "ProgramClasses.h"

inline void InitProgramRegistrationsQt() {
  InitPresentationsFile();
  InitPresentationsLoader();
  InitLocalReadyStateDB();
  InitDevicesDB();
  InitRebuildKeys();
  InitConvertSettings();
  InitSongSlideCount();
  RegisterProgramClasses();
  RegisterCanvasQt();
  InitDatabaseCheck();
}
