// The start-up registrations of the program's modules and form classes that main makes, with the
// Qt canvas, for the tests and benchmarks that open the main window under the Qt host. Call
// once, on the main thread.
#pragma once

#include "FMX.Canvas.Qt.h"
#include "LM.Database.Check.h"
#include "ProgramClasses.h"

inline void InitProgramRegistrationsQt() {
  InitProgramModules();
  RegisterCanvasQt();
  InitDatabaseCheck();
}
