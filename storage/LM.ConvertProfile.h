// The converter of a profile's ten settings databases (global themes, alerts, service
// intervals) in its options data folder, with the import of an older version's options.
// It stands beside the library converter on the conversion base.
#pragma once
#include "LM.ConvertBase.h"

class TkvPresentation;

class TlmConvertProfile : public TlmConvertBase {
 public:
  // Application version "8.0.7.0", minimum "6.5.1.0"; the folders are the profile's
  // options data folder, its options folder + "$conversion_temp/" and its options
  // archive folder (without a profile the caller sets them and OptionsPath).
  TlmConvertProfile(TlmFileMgr* AlmFileMgr, TlmProfile* AProfile);

  String GetItems(int32_t Index) override;
  int32_t ItemCount() override;
  // The older version's options file exists.
  bool OldDataExists() override;
  TlmDatabaseConvertType DecideConvertType() override;
  bool CreateItemDB(int32_t Index, const String& FileName, TlmDatabaseConvertType ConvertType) override;
  // Rewrites the version rows of the theme databases in the temporary folder.
  bool UpgradeStep() override;
  bool ConvertOldData(TlmDatabaseConvertType ConvertType) override;

  // The profile's options folder, where the older version's settings files lie.
  const String& OptionsPath() const { return FOptionsPath; }
  void SetOptionsPath(const String& Value);
  const String& OldDataOptionsFile() const { return FOldDataOptionsFile; }
  void SetOldDataOptionsFile(const String& Value) { FOldDataOptionsFile = Value; }
  // The convert type as first worked out, before it may turn into an old-data import.
  TlmDatabaseConvertType PureConvertType() const { return FPureConvertType; }

  // The older version's settings file of theme 0 to 3; empty for other indexes.
  static String LegacySettingsFileName(int32_t Index);

  // Carries an older version's options into Theme, the freshly built global theme of settings
  // database Index (0 to 4): OldOptionsFile is the old options file, OldComputerSettingsFile
  // the old computer settings file (either may be missing). May raise. The options dialogs
  // register it at start; without one an imported theme keeps its defaults. The last
  // registration wins; nullptr unregisters.
  using TlmOldOptionsFiller = void (*)(int32_t Index, TkvPresentation* Theme, const String& OldOptionsFile,
                                       const String& OldComputerSettingsFile);
  static void RegisterOldOptionsFiller(TlmOldOptionsFiller Filler) noexcept;
  static TlmOldOptionsFiller OldOptionsFiller() noexcept;

 private:
  // The theme of Index built, filled and written as FileName; false (logged) when any step
  // raised.
  bool CreateOldOptionsThemeDB(TlmOldOptionsFiller Filler, int32_t Index, const String& FileName);

  TlmDatabaseConvertType FPureConvertType = ctNone;
  String FOptionsPath;
  String FOldDataOptionsFile;
};
