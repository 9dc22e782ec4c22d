// Versions 6 and 7 kept their settings in the layout of this one: their files are copied
// into the same folders of this version where no file of that name is yet.
#pragma once

#include "LM.ConvertSettingsBase.h"

class TlmConvertSettings6 : public TlmConvertSettingsBase {
 public:
  // The profiles, then dictionaries, Bibles, extensions, transitions, web files, the
  // computer's INI files, shapes and the remote-control client databases.
  void ConvertComputerSettings(TlmFileMgr& Current, TlmFileMgr& Older) override;
  // The user id, the four user INI files and the user's spelling files.
  void ConvertUserSettings(TlmFileMgr& Current, TlmFileMgr& Older) override;
};
