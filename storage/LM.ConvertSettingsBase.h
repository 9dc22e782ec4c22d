// Taking over the settings an older installation left on this computer, once per computer
// folder and once per user folder: the first start of this version finds the newest older
// layout (versions 5 to 7) and copies its profile files, settings files, dictionaries and
// plug-ins, or converts version 5's INI settings, into this version's folders. Nothing that
// already exists here is replaced. The marker file "converted" in the computer folder and in
// the user folder records that the part was done; without an older layout no marker is
// written, so the look repeats at the next start. No message is shown: a missing older file
// or folder copies or converts nothing.
//
// The file manager runs ConvertSettings when a manager of the current version is created,
// once InitConvertSettings has registered it.
#pragma once

#include "System.h"

class TlmFileMgr;

class TlmConvertSettingsBase {
 public:
  virtual ~TlmConvertSettingsBase() = default;

  // The entry: decides which parts are due, finds the older layout, picks its converter and
  // writes the markers of the parts it carried out.
  static void ConvertSettings(TlmFileMgr& FileMgr);
  // Copies the files matching the wild-card path SrcFiles (its folder only) into DstPath,
  // leaving out every file whose name already exists there (in any letter case, as the older
  // files may come from a file system that ignores it).
  static void CopyFilesIfNeeded(const String& DstPath, const String& SrcFiles);
  // The older profiles ("*.lmp") into the current profiles folder.
  static void CopyProfiles(TlmFileMgr& Current, TlmFileMgr& Older);

  virtual void ConvertComputerSettings(TlmFileMgr& Current, TlmFileMgr& Older) = 0;
  virtual void ConvertUserSettings(TlmFileMgr& Current, TlmFileMgr& Older) = 0;
};

// The name of the marker file.
inline constexpr const char16_t* cConvertedMarkerName = u"converted";

// Registers ConvertSettings with the file manager (at start, before the first manager).
void InitConvertSettings();
