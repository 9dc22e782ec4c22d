// The song library list: the songs of the active profile's song library, or of one collection
// of it, one song a line with sortable columns ("List" layout). It searches through the word
// keys, edits cells in place (renewing the keys of the edited fields and the song's
// presentation row, then refreshing the song usage log), deletes songs or removes them from a
// collection, and renews the revisions of chosen songs.
//
// TkvDataSourceSong keeps a connection to the song databases (Songs.db with SongKeys.db,
// SongWords.db and PresentationLayouts.db attached as "songkeys", "songwords" and
// "presentationlayouts") through which the main thread reads rows, edits, looks up and checks
// revisions, and a second one to the same files through which the refresh thread loads: on one
// shared connection the main thread waited for a search's statements for longer than a frame.
//
// Revision handshake: each full load (data, collection or sort) reads the revision of
// main.song under the list's revision lock; the hand-over then checks, inside an immediate
// transaction that keeps other processes' writers out, that the revision is still that one
// and registers a revision monitor at it, or reloads when a write came in between.
//
// Main thread, but for LoadDataOnThread (refresh thread).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "KV.CriticalSection.h"
#include "KV.WordKeysTypes.h"
#include "KVctrl.BaseSelector.FMX.h"

class TkvDataSet;
class TkvPresentation;
class TkvSQLDB;
class TkvSlideThumbnailBuilder;
class TkvSongSelector;

// The indexed fields of a song: title 2, author 4, copyright 8, administrator 64, song
// number 128 and the words 1 (rich text, joined from the words database).
inline constexpr int32_t SongWordKeyFlagsHigh = 5;

class TkvDataSourceSong : public TkvDataSourceSelector {
 public:
  // Opens the song databases of DataPath (a folder; a trailing delimiter is added) and
  // registers main.song for revision updates.
  TkvDataSourceSong(TkvSongSelector* ParentSelector, const String& DataPath);
  // Stops the refresh thread, removes the revision monitors of the connection, closes it.
  ~TkvDataSourceSong() override;

  TkvSQLiteDB* GetDB() override;
  String GetDataPath() override { return FDataPath; }
  // Base ids in the snapshot's order, then the collection's ids and the search narrow them;
  // the parts the options do not reload are taken from the snapshot shown now.
  void LoadDataOnThread(TkvThread* Thread, TkvSelectorRefreshOptions Options, const String& SearchText,
                        int32_t SearchFlag, TkvDataSourceData* NewData) override;
  // The row of the visible id at Index with the given fields (those that are SQL names).
  bool FillRowData(int32_t Index, TStrings* Fields, TkvBaseDataSet* DataSet) override;
  // The in-place edit of one song row; raises (after the rollback) when it fails.
  bool SaveRowData(TkvBaseDataSet* DataSet, int64_t RowID) override;
  // Reloads only when Revision differs from the revision of the last full load.
  void RevisionChanged(int64_t Data, int64_t Revision) override;
  // Type-ahead: the first visible song whose sort field starts with Text.
  bool LookUpValue(int32_t Cell, String& Text, int32_t& NewSelStart) override;
  void UpdateLocatorValue() override;
  void IncludeIdsInCollection(int64_t CollectionId, const TkvInt64List* IncludeIds) override;
  void ExcludeIdsInCollection(int64_t CollectionId, const TkvInt64List* ExcludeIds) override;

  TkvSongSelector* ParentSelector() const noexcept { return FParentSelector; }
  TkvSQLDB* DB() const noexcept { return FDB.get(); }
  // The refresh thread's connection.
  TkvSQLDB* ThreadDB() const noexcept { return FThreadDB.get(); }
  // The revision of main.song read by the last full load (under the list's revision lock).
  int64_t LastRevision() const;

 private:
  friend class TkvSongSelector;
  // The collection rule evaluator of the song library.
  void EvaluateCollectionRules(TkvThread* Thread, TkvDataSourceDataBase& Data, TkvDataSet& Details, TkvDataSet& Rules,
                               TkvInt64List& Results);

  TkvSongSelector* FParentSelector;
  std::unique_ptr<TkvSQLDB> FDB;
  // The refresh thread's connection to the same files (reads only).
  std::unique_ptr<TkvSQLDB> FThreadDB;
  String FDataPath;
  // Guarded by the parent's revision lock.
  int64_t FLastRevision = 0;
};

class TkvSongSelector : public TkvBaseSelector {
 public:
  explicit TkvSongSelector(TComponent* AOwner);
  ~TkvSongSelector() override;

  // The profile's data folder. The first assignment initialises the list; later ones only
  // store the path until the list is de-initialised.
  const String& DataPath() const noexcept { return FDataPath; }
  void SetDataPath(const String& Value);
  bool ValuesInited() const noexcept { return FValuesInited; }

  // A copy of the song word-key table.
  static std::vector<TkvWordKeyFlags> GetWordKeyFlagsArray();
  // The table itself (SongWordKeyFlagsHigh + 1 records).
  static const TkvWordKeyFlags* SongWordKeyFlags();

  // The data source this list made (nil before initialisation).
  TkvDataSourceSong* DataSourceSong() const noexcept { return FDataSourceSong; }

  // The builder whose thumbnails a delete drops (not owned; none: nothing is queued).
  TkvSlideThumbnailBuilder* ThumbnailBuilder() const noexcept { return FThumbnailBuilder; }
  void SetThumbnailBuilder(TkvSlideThumbnailBuilder* Value) noexcept { FThumbnailBuilder = Value; }

  // The selected songs (in list order) built into presentations and their slides inserted
  // into Dst at the 0-based slide position Index, which ends past them; Dst is locked and in
  // one update batch meanwhile, and its revision renewed. A song that yields no
  // presentation is passed over; an empty selection leaves Dst as it was.
  void AddSelectedToPresentationAtIndex(TkvPresentation* Dst, int32_t& Index);

  // New revisions for the selected songs through a connection of its own; then a repaint.
  void RefreshClick(TObject* Sender) override;
  // Asks, then deletes the selected songs or removes them from the collection shown.
  bool DoDeleteSelected() override;
  // The selected songs leave the collection shown, by its load context.
  void RemoveSelectedFromCollection();
  // Deletes the selected songs with their presentations, slides, keys and words in one
  // immediate transaction; a failure is rolled back and shown (an error message). The
  // thumbnails of the ids gathered are dropped either way.
  void DeleteSelectedSongs();
  // The question DoDeleteSelected asks for Count selected songs.
  static String DeleteQuestion(bool CollectionShown, TkvCollectionLoadContext Context, int32_t Count);

 protected:
  void DoInitSelector() override;
  void DoDeInitSelector() override;
  void AttachSearchLocator() override;
  void NewDataApplied(TkvDataSourceData* Data) override;

 private:
  friend class TkvDataSourceSong;
  // The standard "List" layout with its view, columns and cells.
  void BuildStandardLayout();

  TkvDataSourceSong* FDataSourceSong = nullptr;  // owned as the list's data source
  bool FValuesInited = false;
  String FDataPath;
  // FRevisionLock guards FRevisionChanged and the data source's FLastRevision.
  Ref<TkvCriticalSection> FRevisionLock;
  bool FRevisionChanged = false;
  TkvSlideThumbnailBuilder* FThumbnailBuilder = nullptr;
};
