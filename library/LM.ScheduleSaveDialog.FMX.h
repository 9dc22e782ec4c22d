// The save dialog of schedules: asks for a ".lmsx" file name through the class library's save
// dialog (QFileDialog in the Qt host, with its own overwrite question), starting in the folder
// last used for saving or for exporting, and remembers the chosen folder for the next time.
#pragma once

#include "System.h"

class TComponent;

class TkvScheduleSaveDialog {
 public:
  explicit TkvScheduleSaveDialog(TComponent* AOwner) : FOwner(AOwner) {}

  // False when cancelled (FFileName then holds what the dialog answered). On success
  // FFileName ends with ".lmsx" (appended unless present in any letter case) and its folder is
  // stored under "last_export_path" or "schedule_path".
  bool Execute();

  // The component that owns the platform dialog.
  TComponent* FOwner;
  // The chosen file.
  String FFileName;
  // Carried for the caller, which sets it before and reads it after Execute.
  bool FPackFiles = false;
  // Export instead of save.
  bool FIsExport = false;
};
