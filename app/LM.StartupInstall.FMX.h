// The plug-in installer of the start-up: "Plugins.zip" beside the program is unpacked into
// the plug-in base folder when it is newer than what the marker "Plugins.ver" of the
// computer settings folder records, one process at a time (the marker's lock file
// "Plugins.ver.lck"). Main thread, before the main window.
#pragma once

#include "System.h"

class TkvLMStartupInstall {
 public:
  TkvLMStartupInstall() = delete;

  // CheckPluginsInstall with every exception it raises discarded.
  static void CheckInstall();
  // Unpacks the archive when it is not current: the marker's date at or after the
  // archive's and both shape files there. A lock file held by another process means that
  // process is installing: nothing is done. The helper program is closed first (it may hold
  // plug-in files open); the marker is written with the archive's date once every entry is
  // out, then the shape presets are read again. An entry that fails leaves the lock file
  // deleted and the marker as it was, and raises.
  static void CheckPluginsInstall();
  static String GetPluginZipFilePath();
  static String GetPluginDatFilePath();

  // The folder the archive is looked for in: the running program's folder unless set
  // (tests set a folder of their own; empty goes back to the program's).
  static void SetProgramFolder(const String& Folder);
};
