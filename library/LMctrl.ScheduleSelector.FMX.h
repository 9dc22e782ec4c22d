// The schedule list: the open schedule (a package whose work folder holds "main.db" and a
// "media" folder) shown as a two-level tree, one row per schedule item and, under every item
// that is not a media item, one row per slide.
//
// TkvDataSourceSchedule is its data source over the work folder's "main.db": the refresh
// thread builds the tree in schedule order, the main thread paints row data and writes edited
// titles and notes back, and the list's thumbnail handle finds stored thumbnails by uid and
// revision, renders missing ones on its thread through the list's show controller and stores
// them back through a connection of its own.
//
// One header for the whole list; the implementation is split by concern:
// .DataSource.cpp (the data source), .Editing.cpp (item look-ups, deleting rows, loading an
// item), .Documents.cpp, .Views.cpp, .Info.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "KVctrl.BaseSelector.FMX.h"
#include "LM.Database.h"

class TkvBaseDataSet;
class TkvBitmap;
class TkvBucketList;
class TkvPresentation;
class TkvPresentationsQuickInfo;
class TkvScheduleSelector;
class TkvSelectorImageCell;
class TkvSlideThumbnailBuilderHandle;
class TkvSlideThumbnailInfo;
class TkvSQLDB;

// Record types of the schedule list's rows (one view each).
inline constexpr int32_t ScheduleRecTypePresentation = 0;
inline constexpr int32_t ScheduleRecTypeSlide = 1;
// A slide row's id is its database rowid with this bit set.
inline constexpr uint64_t ScheduleSlideRowIDBit = 0x8000000000000000ULL;

// One shown schedule item (or one of its slides) with the thumbnail revision it wants.
struct TkvScheduleRevItem {
  int64_t RowID = 0;
  int64_t Revision = 0;
  std::vector<TkvScheduleRevItem> Slides;
};

// Attached by every refresh pass to its new data.
class TkvScheduleExtraData : public TObject {
 public:
  // Count: the number of top-level item rows the pass read.
  explicit TkvScheduleExtraData(int32_t Count);
  ~TkvScheduleExtraData() override;

  // One entry per shown item, in order, each with its slides (media items' too).
  std::vector<TkvScheduleRevItem> RevList;
  // Items without a slide (outside the check view), for the list to delete.
  std::unique_ptr<TkvBucketList> ErrorList;
};

class TkvDataSourceSchedule : public TkvDataSourceSelector {
 public:
  explicit TkvDataSourceSchedule(TkvScheduleSelector* ParentSelector);
  ~TkvDataSourceSchedule() override;

  // Closes first; then two connections to AFileName with the profile's media and
  // presentations databases attached, and a fresh thumbnail handle.
  void OpenDB(const String& AFileName);
  // Stops the refresh thread, saves pending thumbnails while the handle goes, tells the
  // list's connections to stop their refresh threads, closes both connections.
  void CloseDB();
  bool Active() const noexcept { return FActive; }

  TkvSQLiteDB* GetDB() override;
  TkvSQLDB* DB() const noexcept { return FDB.get(); }
  // The thumbnail thread's connection.
  TkvSQLDB* ThreadDB() const noexcept { return FThreadDB.get(); }
  String GetDataPath() override;
  void LoadDataOnThread(TkvThread* Thread, TkvSelectorRefreshOptions Options, const String& SearchText,
                        int32_t SearchFlag, TkvDataSourceData* NewData) override;
  int32_t GetRecType(int32_t Index) override;
  // Title and notes of an item row; a failed write is rolled back and raised again.
  bool SaveRowData(TkvBaseDataSet* DataSet, int64_t RowID) override;
  void DoPrepareEnd() override;
  bool FillRowData(int32_t Index, TStrings* Fields, TkvBaseDataSet* DataSet) override;

  static int64_t GetTrueRowID(int64_t RowID) noexcept {
    return static_cast<int64_t>(static_cast<uint64_t>(RowID) & ~ScheduleSlideRowIDBit);
  }
  static int32_t GetRecTypeRowID(int64_t RowID) noexcept {
    return (static_cast<uint64_t>(RowID) & ScheduleSlideRowIDBit) != 0 ? ScheduleRecTypeSlide
                                                                       : ScheduleRecTypePresentation;
  }
  static int64_t DBRowIDToRowID(int64_t DBRowID, int32_t RecType) noexcept {
    return RecType != 0 ? static_cast<int64_t>(static_cast<uint64_t>(DBRowID) | ScheduleSlideRowIDBit) : DBRowID;
  }

  // The item and the 1-based slide position of the row at Index (0 and 1 when none).
  void GetPresIDAndSlideNumFromIndex(int32_t Index, int64_t& PresID, int32_t& SlideNum);
  // The row id of the item's Index-th slide row, else the item's own id; 0 when the item is
  // not in the tree.
  int64_t GetSlideNodeRowID(int64_t PresRowID, int32_t Index);
  // Loads the row's thumbnail from the cell's cache or the handle into DataSet's
  // "thumbnail", or queues a build.
  void GetThumbnail(TkvSlideThumbnailBuilderHandle* ThumbnailBuilder, TkvSelectorImageCell* ThumbnailCell,
                    int64_t RowID, int64_t NodeRowID, int64_t PresRowID, int64_t SlideRowID, int32_t ThumbWidth,
                    int32_t ThumbHeight, TkvBaseDataSet* DataSet);
  // Thumbnail thread: renders one wanted thumbnail into the request's image.
  void OnThreadBuildImage(TkvSlideThumbnailBuilderHandle* Sender, TkvSlideThumbnailInfo* ThumbnailInfo,
                          int32_t ThumbWidth, int32_t ThumbHeight);

  // Forgets the item last loaded for rendering, under the show controller's lock, so the next
  // render reloads it.
  void ClearLastPresHash();
  TkvSlideThumbnailBuilderHandle* ThumbnailBuilder() const noexcept { return FThumbnailBuilder.get(); }
  TkvScheduleSelector* ScheduleSelector() const noexcept { return FScheduleSelector; }

 private:
  friend class TkvScheduleSelector;
  // The handle's events.
  bool DoFindImage(TkvSlideThumbnailBuilderHandle* Sender, TkvSlideThumbnailInfo* ThumbnailInfo, TkvBitmap* Image);
  void DoThreadSaveImages(TkvSlideThumbnailBuilderHandle* Sender, TkvSlideThumbnailInfo* ThumbnailInfo);
  void DoChange(TkvSlideThumbnailBuilderHandle* Sender);
  // The statement finding a request's stored row by uid and revision.
  static String ThumbnailLookupSQL(TkvSlideThumbnailInfo* ThumbnailInfo, const String& Column, const String& RevColumn);
  // Keeps a PowerPoint item's ready state in step with its file; AllowWrite on item rows.
  void CheckPowerPointReady(TkvPresentationsQuickInfo* Info, TkvPresentationType PresentationType, int32_t OrderIndex,
                            int64_t PresRowID, bool& Ready, int32_t& ErrorNo, int32_t& PptState, bool AllowWrite);
  // Converts the item's PowerPoint file while rendering; Presentation is replaced on success.
  bool ConvertPowerPoint(TkvSQLDB& DB, const String& FileName, TkvPresentation*& Presentation);

  TkvScheduleSelector* FScheduleSelector;
  std::unique_ptr<TkvSQLDB> FDB;
  std::unique_ptr<TkvSQLDB> FThreadDB;
  bool FActive = false;
  // Guarded by the list's show-controller lock.
  String FLastPresHash;
  // Thumbnail thread only.
  bool FTNBTranStarted = false;
  std::unique_ptr<TkvSlideThumbnailBuilderHandle> FThumbnailBuilder;
};

class TkvScheduleSelector : public TkvBaseSelector {
 public:
  // --- item look-ups, deleting rows, loading an item (LMctrl.ScheduleSelector.FMX.Editing.cpp) ---
  // The type of the item that row Index belongs to; ptNone without a schedule.
  TkvPresentationType GetPresentationType(int32_t Index);
  // The database id of the Index-th item (1-based), 0 outside 1..PresentationCount.
  int64_t GetPresentationRowID(int32_t Index);
  // The number of items; 0 without a schedule.
  int32_t PresentationCount();
  // Deletes the rows (list row ids, in order) in one immediate transaction and closes the
  // gaps in the order they leave; any failure rolls back and passes on. With item rows only
  // items are deleted; slides are grouped by item, and an item keeps at least one slide.
  void DeleteRows(const TkvInt64List& Rows);
  // A new presentation of the stored item PresID (owned by the caller), nil when none.
  std::unique_ptr<TkvPresentation> LoadFromScheduleDB(int64_t PresID);
  // --- end of item look-ups ---
};
