/*
 * Copies an older installation's settings, one file mask after another, through CopyFilesIfNeeded.
 * Both file managers are asked with the same path getter, so a file lands in the folder that plays
 * the same part here.
 */
#include "LM.ConvertSettings6.h"

#include "LM.FileMgr.h"
#include "System.IOUtils.h"

void TlmConvertSettings6::ConvertComputerSettings(TlmFileMgr& Current, TlmFileMgr& Older) {
  CopyProfiles(Current, Older);
  const struct {
    const String& (TlmFileMgr::*Folder)() const;
    const char16_t* Files;
  } kCopies[] = {
      {&TlmFileMgr::ComputerAddictDictPath, u"*.*"},
      {&TlmFileMgr::BiblePluginsPath, u"*.lmb"},
      {&TlmFileMgr::ExtensionsPath, u"*.dll"},
      {&TlmFileMgr::TransitionsPath, u"*.dfx"},
      {&TlmFileMgr::WebPath, u"*.xml"},
      {&TlmFileMgr::WebPath, u"*.gif"},
      {&TlmFileMgr::ComputerSettingsPath, u"*.ini"},
      {&TlmFileMgr::ShapesPath, u"*.xml"},
      {&TlmFileMgr::ComputerSettingsPath, u"RemoteControlClients.*.db"},
  };
  // The mask is joined on directly, so the getters must return paths ending in a delimiter.
  for (const auto& C : kCopies) CopyFilesIfNeeded((Current.*C.Folder)(), (Older.*C.Folder)() + C.Files);
}

void TlmConvertSettings6::ConvertUserSettings(TlmFileMgr& Current, TlmFileMgr& Older) {
  // A full file name without a wild card: the source is that one file, the destination only its
  // folder.
  CopyFilesIfNeeded(ExtractFilePath(Current.UserIDFile()), Older.UserIDFile());
  for (const char16_t* Name : {u"BibleSettings.ini", u"History.ini", u"UserSettings.ini", u"WindowSettings.ini"})
    CopyFilesIfNeeded(Current.LocalUserSettingsPath(), Older.LocalUserSettingsPath() + Name);
  CopyFilesIfNeeded(Current.LocalUserSpellingPath(), Older.LocalUserSpellingPath() + u"*.*");
}
