// Version 5 kept its settings in INI files of another layout: the profiles and hot keys are
// copied, and the computer settings, history and user settings are read key by key into
// this version's settings files, each only when this version has no such file yet. A key
// missing from the older file keeps this version's value.
#pragma once

#include "LM.ConvertSettingsBase.h"

class TlmConvertSettings5 : public TlmConvertSettingsBase {
 public:
  // The profiles and the hot keys; then, when this version has no computer settings file,
  // the output switches, the output monitors (older numbers count from 0) and the screen
  // margins (older values in whole percent).
  void ConvertComputerSettings(TlmFileMgr& Current, TlmFileMgr& Older) override;
  // The default profile and the remembered folders into the history, when this version has
  // no history file; the user switches and the song-part label colours into the user
  // settings, when it has no user settings file.
  void ConvertUserSettings(TlmFileMgr& Current, TlmFileMgr& Older) override;

  // The product code naming the older installer's uninstall entry, below
  // "Software\Microsoft\Windows\CurrentVersion\Uninstall\" of HKEY_LOCAL_MACHINE.
  static const String& OlderProductCode();
};
