// The converter of a profile's library: the fifteen databases of its data folder. It
// names the files, creates each with the current schema, detects older-version data and
// runs the upgrade steps that fix data written by earlier data versions after their
// tables were copied into fresh databases.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
#include "LM.ConvertBase.h"

class TkvSQLDB;

// The number of slides the song text splitter finds in a song's words (rich text).
// The splitter belongs to the song text module, which registers it at start; without
// one the upgrade leaves the slide ids of songs without a layout as they are (the song
// loader gives slides beyond the stored ids new ones).
using TlmSongSlideCountMethod = std::function<int32_t(const String& Words)>;
void RegisterSongSlideCountMethod(TlmSongSlideCountMethod Method);
// Registers the song text splitter's count (the words as rich text, split into slides).
void InitSongSlideCount();

// The search-key rebuild of a library's data folder (media, songs, presentations,
// themes) with a progress callback (text, position, maximum). It belongs to the
// search-key module, which registers it at start; without one the upgrade keeps the
// index the older version built.
using TlmRebuildKeysProgress = std::function<void(const String& Text, int64_t Progress, int64_t ProgressMax)>;
using TlmRebuildKeysMethod =
    std::function<void(TlmFileMgr* FileMgr, const String& DataPath, const TlmRebuildKeysProgress& OnProgress)>;
void RegisterRebuildKeysMethod(TlmRebuildKeysMethod Method);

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
  // Current data count as needing an upgrade while an earlier upgrade owes a step whose
  // method is now registered.
  TlmDatabaseConvertType DecideConvertType() override;
  bool UpgradeStep() override;
  // The library of the older version: its Paradox tables of songs, song history and
  // backgrounds (in the profile's older data folder, which is only read) written into the
  // fresh databases of the temporary folder as songs, history and song and scripture
  // themes. A song that cannot be inserted even under a fresh uid ends the import with its
  // exception; the data folder is then left as it was.
  bool ImportOldData() override;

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
  // Data below 6.4.0.0: the songs' slide ids from their layouts or their words, and the
  // demo songs checked (below 6.2.2.0). SlideIDsOnly (the step was owed) gives only
  // songs without a layout their slide ids. SlideIDsDone is false when no slide counter
  // is registered (the step stays owed). False when it failed (rolled back).
  bool UpgradeSongs(bool SlideIDsOnly, bool& SlideIDsDone);
  // Data below 6.8.1.0: the search keys built again in the temporary folder. Rebuilt is
  // false when no rebuild is registered (the step stays owed).
  bool RebuildSearchKeys(bool& Rebuilt);
  // Replaces the owed steps recorded in the temporary layouts database.
  void WriteOwedSteps(const std::vector<String>& Owed);
  // True when the data folder records an owed step whose method is registered.
  bool OwedStepsCanRun();
};
