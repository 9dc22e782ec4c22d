// The converter of a profile's library: the fifteen databases of its data folder. It
// names the files, creates each with the current schema, detects older-version data and
// runs the upgrade steps that fix data written by earlier data versions after their
// tables were copied into fresh databases.
#pragma once
#include <memory>
#include <vector>
#include "LM.ConvertBase.h"

class TkvSQLDB;

class TlmConvertMain : public TlmConvertBase {
 public:
  // Application version "8.0.7.0", minimum "6.5.1.0"; the folders are the profile's data
  // folder, its database root + "$conversion_temp/" and its archive folder (without a
  // profile they stay empty for the caller to set).
  TlmConvertMain(TlmFileMgr* AlmFileMgr, TlmProfile* AProfile);

  String GetItems(int32_t Index) override;
  int32_t ItemCount() override;
  bool OldDataExists() override;
  bool CreateItemDB(int32_t Index, const String& FileName, TlmDatabaseConvertType ConvertType) override;
  bool UpgradeStep() override;

  // The listed databases of DataPath as one connection, the first open and the others
  // attached, with journal and synchronous writes off. Raises ESQLException when none of
  // the files exists.
  static std::unique_ptr<TkvSQLDB> OpenConvertDB(const String& DataPath, const std::vector<int32_t>& DBIndexes);

 private:
  // Runs Body on the databases in an immediate transaction that commits every 500
  // writes, each row written advancing Progress; then VACUUM. False (rolled back) when
  // anything raises.
  bool RunStep(const std::vector<int32_t>& DBIndexes, const std::function<void(TkvSQLDB&)>& Body);
  bool DataVersionBelow(const String& Version);
};
