// The preset shape definitions the build puts beside the program (Shapes/KV.PresetShapes.1.xml)
// are read by the shape modules from the computer's shapes folder, the file manager's
// ShapesPresetFile. At start the program copies the shipped file there when that copy is
// missing or differs from it, replacing it atomically, so that a crash mid-copy leaves the
// old file or the new one and a newer program brings its definitions along.
//   InstallPresetShapes   the copy: NoSource when nothing ships beside the program (nothing
//                         is touched), UpToDate when the installed copy has the same bytes,
//                         Installed after a copy. Errors are raised, never swallowed:
//                         EFOpenError when the shipped file cannot be read, EFCreateError
//                         "Cannot create file ..." or EWriteError "Stream write error" from
//                         the atomic replacement (the installed copy is then as before).
//   ShippedPresetShapesFile   Shapes/KV.PresetShapes.1.xml in the running program's folder;
//                         empty when the program's own path is unknown.
#pragma once

#include <cstdint>

#include "System.h"

enum class TPresetShapesInstall : uint8_t { NoSource, UpToDate, Installed };

TPresetShapesInstall InstallPresetShapes(const String& ShippedFile, const String& InstalledFile);

String ShippedPresetShapesFile();
