// The search-key rebuild of a profile's libraries: each library's word index (its keys
// database's word_list and word_key) thrown away and built again from the library rows,
// for media, songs, presentations and themes, with a progress callback. The profile
// upgrade runs it for libraries written before the current index.
#pragma once
#include <cstdint>
#include <functional>

#include "LM.Database.h"
#include "System.h"

class TlmFileMgr;

// (ProgressText, Progress, ProgressMax); may be unassigned.
using TkvRebuildKeysOnProgress = std::function<void(const String& ProgressText, int64_t Progress, int64_t ProgressMax)>;

class TkvRebuildKeys {
 public:
  TkvRebuildKeys() = delete;
  // Media, songs, presentations and themes of the data folder DataPath in turn, stopping
  // at the first library that fails (its exception passes on).
  static void RebuildKeys(TlmFileMgr* FileMgr, const String& DataPath, const TkvRebuildKeysOnProgress& OnProgress);
  // One library each. With foreign keys off and in an immediate transaction that commits
  // every 500 changing statements, the index is emptied and every row's words are added
  // again; then the main database is compacted ("VACUUM"). Progress: (text, 0, 0),
  // (text, 0, n), (text, i, n) for each row i from 1, (text, n, n). A failure after the
  // rows were listed reports (failure text, n, n), rolls back the open part and passes the
  // exception on: what was committed before it stays, and a new rebuild repairs the rest.
  static void RebuildMediaKeys(const String& DataPath, const TkvRebuildKeysOnProgress& OnProgress);
  static void RebuildSongKeys(const String& DataPath, const TkvRebuildKeysOnProgress& OnProgress);
  // PresentationType ptPresentation or ptTheme: the presentation or the theme library, each
  // item with the words of its stored presentation (loaded through FileMgr).
  static void RebuildPresentationKeys(TlmFileMgr* FileMgr, TkvPresentationType PresentationType, const String& DataPath,
                                      const TkvRebuildKeysOnProgress& OnProgress);
};

// The module's start-up step: registers RebuildKeys with the profile converter, which runs
// it when it upgrades a library written with an older index. Called once at start (and by
// the tests).
void InitRebuildKeys() noexcept;
