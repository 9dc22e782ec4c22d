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
// item), .Adding.cpp (adding and updating items), .Documents.cpp, .Views.cpp, .Info.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "KV.CriticalSection.h"
#include "KV.InterfaceObjectWrapper.h"
#include "KVctrl.BaseSelector.FMX.h"
#include "LM.Database.h"
#include "LM.PresentationsTypes.h"

class TkvBaseDataSet;
class TkvBitmap;
class TkvBucketList;
class TkvPresentation;
class TkvPresentationsQuickInfo;
class TkvScheduleSelector;
class TkvSelectorImageCell;
class TkvSlide;
class TkvSlideThumbnailBuilder;
class TkvSlideThumbnailBuilderHandle;
class TkvSlideThumbnailInfo;
class TkvSQLDB;
class TkvPresentationFile;
class TkvPresentationsQuickInfoList;
class TkvSelectorImageCollectionCell;
class TkvShowController;
class TkvPresentationSelector;
class TkvScriptureSelector;
class TkvSongSelector;
enum TkvUpdateAction : uint8_t;

// Record types of the schedule list's rows (one view each).
inline constexpr int32_t ScheduleRecTypePresentation = 0;
inline constexpr int32_t ScheduleRecTypeSlide = 1;
// A slide row's id is its database rowid with this bit set.
inline constexpr uint64_t ScheduleSlideRowIDBit = 0x8000000000000000ULL;

// The two views of the list's layout: item rows and slide rows.
enum TkvScheduleViewType : uint8_t { vtPresentation, vtSlide };

// (Sender, RowID, var ActionStr): the caption of a row's action button in the check view.
using TkvGetActionStrEvent = std::function<void(TObject* Sender, int64_t RowID, String& ActionStr)>;
// (Sender, RowID, R): a row's action button was pressed; R in form coordinates.
using TkvActionToggleEvent = std::function<void(TObject* Sender, int64_t RowID, const TRectF& R)>;
// (Sender, var CanClose): the save question before a schedule closes.
using TkvCanCloseEvent = std::function<void(TObject* Sender, bool& CanClose)>;
// A shared reference to a copy of a theme: the last holder frees the copy.
using TkvPresentationRef = Ref<IkvInterfaceObjectWrapper<TkvPresentation>>;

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
  TkvSlideThumbnailBuilderHandle* ThumbnailBuilder() const noexcept { return FThumbnailBuilder; }
  TkvScheduleSelector* ScheduleSelector() const noexcept { return FScheduleSelector; }

 protected:
  // One render of Slide on the show controller (its lock held): whether the thumbnail came
  // out.
  virtual bool RenderThumbnail(TkvShowController* ShowController, TkvPresentation* Presentation, TkvSlide* Slide);
  // Resets the show controller's rendering context at once: whether that succeeded.
  virtual bool ResetRenderContext(TkvShowController* ShowController);

 private:
  friend class TkvScheduleSelector;
  // The handle's events.
  bool DoFindImage(TkvSlideThumbnailBuilderHandle* Sender, TkvSlideThumbnailInfo* ThumbnailInfo, TkvBitmap* Image);
  void DoThreadSaveImages(TkvSlideThumbnailBuilderHandle* Sender, TkvSlideThumbnailInfo* ThumbnailInfo);
  void DoChange(TkvSlideThumbnailBuilderHandle* Sender);
  // The list's global theme, held for the caller (SetGlobals may replace it meanwhile).
  static TkvPresentationRef GlobalThemeOf(TkvScheduleSelector* S);
  // The statement finding a request's stored row by uid and revision.
  static String ThumbnailLookupSQL(TkvSlideThumbnailInfo* ThumbnailInfo, const String& Column, const String& RevColumn);
  // Keeps a PowerPoint item's ready state in step with its file; AllowWrite on item rows.
  void CheckPowerPointReady(TkvPresentationsQuickInfo* Info, TkvPresentationType PresentationType, int32_t OrderIndex,
                            int64_t PresRowID, bool& Ready, int32_t& ErrorNo, int32_t& PptState, bool AllowWrite);

  TkvScheduleSelector* FScheduleSelector;
  std::unique_ptr<TkvSQLDB> FDB;
  std::unique_ptr<TkvSQLDB> FThreadDB;
  bool FActive = false;
  // Guarded by the list's show-controller lock.
  String FLastPresHash;
  // Thumbnail thread only.
  bool FTNBTranStarted = false;
  // Owned; the builder's own teardown may free it first (OnDestroy then clears it).
  TkvSlideThumbnailBuilderHandle* FThumbnailBuilder = nullptr;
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
  // The process-wide thumbnail builder the data source takes its handle from when it opens a
  // schedule (not owned; none: no thumbnails are found or built).
  TkvSlideThumbnailBuilder* ThumbnailBuilder() const noexcept { return FThumbnailBuilderOwner; }
  void SetThumbnailBuilder(TkvSlideThumbnailBuilder* Value) noexcept { FThumbnailBuilderOwner = Value; }

 private:
  TkvSlideThumbnailBuilder* FThumbnailBuilderOwner = nullptr;

 public:
  // --- end of item look-ups ---

  // --- item editing, drop positions and imports (LMctrl.ScheduleSelector.FMX.Editing.cpp) ---
  // Where a drop lands. Drag indexes are the base list's (1-based rows, one past the last row
  // at the end); order indexes are the schema's, counting from 0. RecType 0: the new rows
  // become items at OrderIndex; 1: slides of PresRowID at OrderIndex.
  // The item (and slide) the drag index points at, for the row-id forms.
  void DragIndexToPresInfo(int32_t Index, int64_t& PresRowID, int64_t& SlideRowID);
  void GetDropTarget(int32_t Index, int64_t& PresRowID, int64_t& SlideRowID, int32_t& RecType, int32_t& OrderIndex);
  // RowID: an item's list row id (0 none); SlideRowID: the database id of one of its slides
  // (0 none). False when the drop mode does not fit the target.
  bool GetDropTargetByRowID(int64_t RowID, int64_t SlideRowID, int64_t& TargetRowID, int64_t& TargetSlideRowID,
                            int32_t& RecType, int32_t& OrderIndex);
  // Marks the schedule modified and, for a drop between items or into an item of a list that
  // has rows, raises by ItemCount (SlideCount) the order indexes at and after OrderIndex.
  void MakeRoomForDrop(TkvSQLDB& DB, int32_t ItemCount, int32_t SlideCount, int64_t PresRowID, int64_t SlideRowID,
                       int32_t RecType, int32_t OrderIndex);
  // GetDropTarget (GetDropTargetByRowID), then MakeRoomForDrop with its results; the row-id
  // form makes no room when its target is refused.
  void PrepareDropTarget(TkvSQLDB& DB, int32_t Index, int32_t ItemCount, int32_t SlideCount, int64_t& PresRowID,
                         int64_t& SlideRowID, int32_t& RecType, int32_t& OrderIndex);
  bool PrepareDropTargetByRowID(TkvSQLDB& DB, int32_t ItemCount, int32_t SlideCount, int64_t RowID, int64_t SlideRowID,
                                int64_t& TargetRowID, int64_t& TargetSlideRowID, int32_t& RecType, int32_t& OrderIndex);
  // The selection's rows through DeleteRows; false when deleting is not allowed.
  bool DoDeleteSelected() override;
  // Removes an item row in the caller's transaction (no renumbering): its summary, its
  // cached slide thumbnails, the row. Answers the order index it had.
  int32_t DeletePresentationRow(TkvSQLDB& DB, int64_t RowID);
  // The in-place editor of the row's box FieldName ("title", "notes"); an edit marks the
  // schedule modified. Nothing without an active layout or such a box.
  void EditFieldAtIndex(const String& FieldName, int32_t Index);
  void EditTitleAtIndex(int32_t Index);
  void EditNoteAtIndex(int32_t Index);
  // A drag from outside offers copy when one of its files is media, a presentation, a
  // PowerPoint file or a schedule or presentation package.
  void DragOver(const TDragObject& Data, const TPointF& Point, TDragOperation& Operation) override;
  static bool IsScheduleDropFile(const String& FileName);
  // Outside files: one ".lmsx" or ".lms" file without an open schedule is opened, anything
  // else is added to the schedule.
  void DragDrop(const TDragObject& Data, const TPointF& Point) override;
  // A copy of each selected slide of the focused slide's item after the last selected one,
  // written back in place; nothing unless CanDuplicateSlides.
  void DuplicateSlides();
  // The types of the items of the rows (list row ids in list order; the form without a list:
  // the selection), each item once. CanDropNode: items are not dropped into one of themselves,
  // slides only into their own item; aPresSelected and NeedKeyValidation: the first row is an
  // item (slides of another item than DstPresRowID also need validation).
  TkvPresentationTypes GetSelectedTypes(const TkvInt64List* SelectedRecIDs, int64_t DstPresRowID, bool& CanDropNode,
                                        bool& NeedKeyValidation, bool& aPresSelected);
  TkvPresentationTypes GetSelectedTypes(int64_t DstPresRowID, bool& CanDropNode, bool& NeedKeyValidation,
                                        bool& aPresSelected);
  TkvPresentationTypes SelectedTypes();
  // The type of the item the current drag index targets; ptNone when none.
  TkvPresentationType DragDropType();
  // Writes a not-ready PowerPoint item for the file at OrderIndex (in the caller's transaction).
  bool AddPowerPointFile(TkvSQLDB& DB, const String& Path, int32_t OrderIndex);
  // Extracts the package into a "pcImport" folder of its own and writes its items at
  // OrderIndex onwards (room made first); the number written. A package that does not open is
  // refused (0) with the open schedule unchanged; the folder goes on every way out.
  int32_t AppendScheduleFile(TkvSQLDB& DB, const String& FileName, int32_t OrderIndex);
  // --- end of item editing ---

  // --- legacy schedule files (LMctrl.ScheduleSelector.FMX.Legacy.cpp) ---
  // The items of a legacy schedule file converted and written into DB from OrderIndex on as
  // top-level presentations, their embedded media extracted below DestDir; the number
  // written. A file that cannot be opened writes nothing (0). What was written before a
  // failure stays.
  int32_t ImportLegacyScheduleFile(TkvSQLDB& DB, const String& FileName, const String& DestDir, int32_t OrderIndex);
  // The same into the open schedule after the version check (a warning and 0 when refused).
  int32_t AppendLegacyScheduleFile(TkvSQLDB& DB, const String& FileName, int32_t OrderIndex);

  // --- moving and navigation (LMctrl.ScheduleSelector.FMX.Moving.cpp) ---
  // After moved rows (Rows, in list order: OldOrders ascending, read after the room was made)
  // took their new order indexes: closes the gaps they left. Kind 0 items, 1 slides of
  // SrcPres. The moved rows shift with the others, so they end at the drop place.
  void CloseOrderGaps(TkvSQLDB& DB, int64_t SrcPres, int32_t Kind, const TkvInt64List& Rows,
                      const std::vector<int32_t>& OldOrders);
  // Select the item before (after) the focused row's item; nothing at the first (last).
  void Prev();
  void Next();
  // Selects the rows of the presentation's selected slides (its current slide focused), else
  // its item row; only while an item is cached.
  void UpdateSelected(TkvPresentation* Presentation);
  // Selects the rows a slide list has selected (its focused row focused), else PresRowID.
  void UpdateSelected(int64_t PresRowID, TkvBaseSelector* SlideSelector);
  // The focused row is a PowerPoint item's slide whose item row is not selected too.
  bool IsPowerPointSlideSelected();
  bool CanDelete() override;
  bool CanDragLow() override;
  // Deleting is allowed and the focused row is a slide.
  bool CanDuplicateSlides();
  // The check view's boxes: "checkbox" toggles the row's tick, "action" reports the row's
  // button (in form coordinates) to OnActionToggle.
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void DblClick() override;
  // Each selected row one place up (down) among its siblings, past the unselected row next to
  // it; a block of selected rows moves together, one at the edge stays.
  void MoveSelectedItemsUp();
  void MoveSelectedItemsDown();
  // The selection to where a drag ended (drag index).
  void MoveSelectedItems(int32_t Index);
  // The rows (list row ids in list order; rows of another kind than the first are dropped from
  // the list) to the target given by an item's row id and one of its slides: reordered among
  // items or within their item, slides out to another item or a new item, items merged into
  // an item. Index -1: the moved rows are not selected afterwards. One transaction and one
  // refresh; a move that fails is rolled back whole, the list refreshed, the failure raised.
  void MoveSelectedItems(TkvInt64List& SelectedRecIDs, int64_t PresRowId, int64_t SlideRowID, int32_t Index);

 private:
  void HandleCheckViewPoint(const TPointF& Point);
  // The row at the 0-based visible index swaps order indexes with its next unselected sibling
  // above (below); a moved slide marks its item changed.
  void MoveRowOneStep(int32_t Index, const TkvBucketList& Sel, TkvSQLDB& DB, bool Down);
  // Body inside the schedule update under a savepoint: on failure the savepoint is rolled
  // back, the update ends (refresh with Selection) and the failure passes on.
  void RunScheduleMove(std::unique_ptr<TkvBucketList>& Selection, const std::function<void(TkvSQLDB& DB)>& Body);

 public:
  // --- end of moving ---

  // --- state and schedule documents (LMctrl.ScheduleSelector.FMX.Documents.cpp) ---
  explicit TkvScheduleSelector(TComponent* AOwner);
  ~TkvScheduleSelector() override;

  // Closes the open schedule (with the save question) and starts an empty one in a fresh
  // work folder; false when the close was refused.
  bool CreateNewSchedule();
  // Opens a schedule package. A locked or invalid file is refused (a warning) before the
  // open schedule closes; the same file as the open one is closed first and opened again.
  bool OpenSchedule(const String& AFileName);
  bool SaveSchedule();
  // Sets FileName and PackFiles (kept when the write fails), writes, and on success clears
  // Modified and ForceSaveAs.
  bool SaveScheduleAs(const String& AFileName, bool APackFiles);
  // Writes a copy; the open schedule's file name, pack flag and Modified stay.
  bool ExportScheduleAs(const String& AFileName, bool APackFiles);
  // False when the owner refused (the schedule stays open).
  bool CloseSchedule();
  // Copies the four themes (owned by the caller); without PreferDBGlobal the schedule's
  // thumbnails are spoiled.
  void SetGlobals(TkvPresentation* GlobalTheme, TkvPresentation* PresentationTheme, TkvPresentation* SongTheme,
                  TkvPresentation* ScriptureTheme);
  // The theme items of the type are rendered with (an empty reference for media, theme and
  // PowerPoint items).
  TkvPresentationRef GetDefaultTheme(TkvPresentationType PresentationType);
  // Takes FPresLock, brings the cached selected item up to date and answers it (nil when no
  // item is selected) still holding the lock; pair with UnLockPresentation.
  TkvPresentation* LockPresentation();
  void UnLockPresentation();

  // Brings the cached item up to date; PresRowID 0 is the selected item, another id only
  // when it is the selected one.
  void LoadCurrentPresentation(int64_t PresRowID);
  // The list's off-screen show controller in thumbnail mode, made on first need.
  void EnsureShowController();
  // Extracts FileName into Folder and passes DBFileName through the version gate (converting
  // an older schema); on failure the package is closed and Folder removed.
  bool OpenPackageFile(TkvPresentationFile& Package, const String& FileName, const String& Folder,
                       const String& DBFileName, bool CloseOnFailure);
  // Waits up to 4000 ms for an idle refresh thread, then writes the work folder into FileName
  // under the show controller's lock.
  bool WriteScheduleFile(const String& FileName, bool PackFiles);
  // Spoils every thumbnail of DB when its stored global theme is not the list's.
  void CheckDBGlobalTheme(TkvSQLDB* DB);

  bool Active() const;
  bool Busy() const noexcept { return FBusy; }
  bool Modified() const noexcept { return FModified; }
  void SetModified(bool Value);
  bool ForceSaveAs() const noexcept { return FForceSaveAs; }
  void SetForceSaveAs(bool Value) noexcept { FForceSaveAs = Value; }
  bool Cancelled() const noexcept { return FCancelled; }
  TkvDataSourceSchedule* DataSourceSchedule() const noexcept { return FDataSourceSchedule; }
  const String& DBLocation() const noexcept { return FDBLocation; }
  const String& DBFile() const noexcept { return FDBFile; }
  bool PreferDBGlobal() const noexcept { return FPreferDBGlobal; }
  void SetPreferDBGlobal(bool Value);
  bool PackFiles() const noexcept { return FPackFiles; }
  void SetPackFiles(bool Value) noexcept { FPackFiles = Value; }
  // The presentation of FIGlobalTheme (nil when empty).
  TkvPresentation* GlobalTheme() const;
  const String& SelectedPresHash() const noexcept { return FLastHash; }
  const String& FileName() const noexcept { return FFileName; }
  void SetFileName(const String& Value);
  TkvInt64List* ScheduleCheckList() const noexcept { return FScheduleCheckList.get(); }
  const Ref<IkvMsgHandle>& UpdateHandle() const noexcept { return FUpdateHandle; }
  void SetUpdateHandle(const Ref<IkvMsgHandle>& Value) { FUpdateHandle = Value; }
  const String& ImageCollectionName() const noexcept { return FImageCollectionName; }
  void SetImageCollectionName(const String& Value);
  TkvShowController* ShowController() const noexcept { return FShowController.get(); }
  TkvPresentationsQuickInfoList* PresenationInfo() const noexcept { return FPresenationInfo.get(); }
  TkvPresentationFile* PresentationFile() const noexcept { return FPresentationFile.get(); }

  TNotifyEvent OnZoomChange() const { return FOnZoomChange; }
  void SetOnZoomChange(TNotifyEvent Value) { FOnZoomChange = std::move(Value); }
  TNotifyEvent OnActiveChange() const { return FOnActiveChange; }
  void SetOnActiveChange(TNotifyEvent Value) { FOnActiveChange = std::move(Value); }
  TNotifyEvent OnModifiedChange() const { return FOnModifiedChange; }
  void SetOnModifiedChange(TNotifyEvent Value) { FOnModifiedChange = std::move(Value); }
  TNotifyEvent OnFileNameChanged() const { return FOnFileNameChange; }
  void SetOnFileNameChanged(TNotifyEvent Value) { FOnFileNameChange = std::move(Value); }
  TkvCanCloseEvent OnCloseSchedule() const { return FOnCloseSchedule; }
  void SetOnCloseSchedule(TkvCanCloseEvent Value) { FOnCloseSchedule = std::move(Value); }
  TNotifyEvent OnCheckChange() const { return FOnCheckChange; }
  void SetOnCheckChange(TNotifyEvent Value) { FOnCheckChange = std::move(Value); }
  TkvGetActionStrEvent OnGetActionStr() const { return FOnGetActionStr; }
  void SetOnGetActionStr(TkvGetActionStrEvent Value) { FOnGetActionStr = std::move(Value); }
  TkvActionToggleEvent OnActionToggle() const { return FOnActionToggle; }
  void SetOnActionToggle(TkvActionToggleEvent Value) { FOnActionToggle = std::move(Value); }
  // --- end of documents ---

  // --- views, thumbnails and connections (LMctrl.ScheduleSelector.FMX.Views.cpp) ---
  const TRect& OutputSize() const noexcept { return FOutputSize; }
  void SetOutputSize(const TRect& Value);
  double ScreenAspectRatio() const noexcept { return FScreenAspectRatio; }
  int32_t UserZoom() const noexcept { return FUserZoom; }
  // 0 smallest thumbnails to 100 largest; -1 compact rows without notes.
  void SetUserZoom(int32_t Value);
  bool ScheduleCheckView() const noexcept { return FScheduleCheckView; }
  // Chosen before the first initialisation to build the check view's layout.
  void SetScheduleCheckView(bool Value);
  float ImageWidth() const noexcept { return FImageWidth; }
  float ImageHeight() const noexcept { return FImageHeight; }
  int32_t IconSize() const noexcept { return FIconSize; }
  int32_t ErrorIconSize() const noexcept { return FErrorIconSize; }
  TkvSelectorImageCollectionCell* ErrorIcon() const noexcept { return FErrorIcon; }
  TkvScheduleViewType ViewTypeForIndex(int32_t Index);
  // New thumbnails for the selected items (or the item of the first selected slide).
  void RefreshThumbnails();
  bool UpdateResourceConnections(const String& MediaUID, const String& FileName, TkvUpdateAction Action);
  bool UpdatePowerPointConnections(const String& FileName, TkvUpdateAction Action);
  // Repaints: the ready states are read again as rows paint.
  void UpdatePowerPointReadyStatus();
  // The cached thumbnail of the row, max(Height, 384) high, owned by the caller; nil (the
  // build queued) when it is not built yet.
  std::unique_ptr<TkvBitmap> RequestRemoteThumbnail(int64_t PresRowID, int64_t SlideRowID, int32_t Width,
                                                    int32_t Height);
  // --- end of views ---

  // --- info and connections, read side (LMctrl.ScheduleSelector.FMX.Info.cpp) ---
  // Facts of an item or slide row (list row id); a missing row gives ptNone, false, 0, 0.
  bool GetScheduleInfo(int64_t RowID, TkvPresentationType& PresentationType, bool& Ready, int32_t& ErrorNo,
                       int64_t& ThumbDesiredRev);
  bool GetScheduleInfo(int64_t RowID, TkvPresentationType& PresentationType);
  // The row at a list index.
  void GetScheduleInfo(int32_t Index, TkvPresentationType& PresentationType, int64_t& PresRowID, int64_t& SlideRowID,
                       bool& Interactive);
  // An item's slide by number (1-based; SlideRowID 0 outside the item's slides).
  void GetScheduleInfo(int64_t PresRowID, int32_t SlideNum, TkvPresentationType& PresentationType, int64_t& SlideRowID,
                       bool& Interactive);
  // Texts of an item (SlideRowID 0) or slide; false with empty texts and TextStyle 300.
  bool GetScheduleInfo(int64_t PresRowID, int64_t SlideRowID, String& Title, String& ReferenceNum, String& Content,
                       String& Notes, int32_t& TextStyle);
  bool IsInteractive(int64_t SlideRowID);
  // A summary of exactly Revision (RecType 0 item, 1 slide), loading the item when needed;
  // PresInfo passed in is freed; the caller owns the new one.
  bool LoadPresentationIfNeeded(TkvPresentationType PresentationType, int32_t RecType, int64_t PresRowID,
                                int64_t SlideRowID, int64_t Revision,
                                std::unique_ptr<TkvPresentationsQuickInfo>& PresInfo);
  // 0 none, 1 every row, -1 some rows ticked (check view only).
  int32_t GetCheckBoxStatus();
  void SelectCheckBox(int64_t RowID, bool Checked);
  void SelectAllCheckBoxes();
  void DeSelectAllCheckBoxes();
  String GetActionStr(int64_t RowID);
  void GetThumbnailSize(int32_t& Width, int32_t& Height);
  void AddConnection(const Ref<IkvMsgHandle>& MsgHandler);
  void RemoveConnection(const Ref<IkvMsgHandle>& MsgHandler);
  // Sends 36909 to every registered handle.
  void NotifyConnections();
  // --- end of info ---

  // --- adding and updating items (LMctrl.ScheduleSelector.FMX.Adding.cpp) ---
  // Every add writes through a connection of its own to the schedule's "main.db" inside one
  // immediate transaction (rolled back and raised again on failure), then refreshes the list
  // at once under the selection lock. The library updates keep the copies they rewrote
  // before a failure (each copy in a savepoint of its own, so a failing copy stays as it
  // was), commit, refresh and then raise.
  //
  // External files added as items at the end, by type: media, PowerPoint files, schedule
  // packages (".lmsx", ".lmpx"). Starts a schedule when none is open. Locked, unknown, empty
  // and missing files and folders are refused in one warning; theme files are ignored. The
  // drop mode stays "new item".
  void AddFilesFromList(const std::vector<String>& FileList);
  // One item of a video, picture or audio file at OrderIndex (room made); 1, or 0 when the
  // file gives no resource.
  int32_t AddMediaFile(TkvSQLDB& DB, const String& FileName, TkvPresentationType FileType, int32_t OrderIndex);
  // Presentation (kept by the caller) as a new item where Index points; only while the drop
  // mode is "new item".
  void AddPresentation(TkvPresentation* Presentation, int32_t Index);
  // The selected rows of a library list at a drag index, or at a target given by row ids
  // (Index -1 then leaves the selection as the refresh restores it). MediaSelector is the
  // media list (its data source's database is the media library).
  void AddMediaFromSelector(TkvBaseSelector* MediaSelector, int32_t Index);
  void AddMediaFromSelector(TkvBaseSelector* MediaSelector, int64_t PresRowId, int64_t SlideRowID, int32_t Index);
  void AddSongsFromSelector(TkvSongSelector* SongSelector, int32_t Index);
  void AddSongsFromSelector(TkvSongSelector* SongSelector, int64_t PresRowId, int64_t SlideRowID, int32_t Index);
  void AddScripturesFromSelector(TkvScriptureSelector* ScriptureSelector, int32_t Index);
  void AddScripturesFromSelector(TkvScriptureSelector* ScriptureSelector, int64_t PresRowId, int64_t SlideRowID,
                                 int32_t Index);
  void AddPresentationFromSelector(TkvPresentationSelector* PresentationSelector, int32_t Index);
  void AddPresentationFromSelector(TkvPresentationSelector* PresentationSelector, int64_t PresRowId, int64_t SlideRowID,
                                   int32_t Index);
  // Rewrite the schedule's copies of library items from a fresh build (DstList: only those
  // schedule items; nil: every copy of the item's uid), keeping their places and row ids.
  void UpdateSongsFromSelector(TkvSongSelector* SongSelector);
  void UpdateSongsFromRowID(int64_t RowID, TkvInt64List* DstList, bool LyricsOnly);
  void UpdateSongsFromList(const TkvInt64List* List, TkvInt64List* DstList, bool LyricsOnly);
  void UpdateSongsFromPresentation(TkvPresentation* Presentation);
  void UpdateMediaFromSelector(TkvBaseSelector* MediaSelector);
  void UpdateMediaFromRowID(int64_t RowID, TkvInt64List* DstList);
  void UpdatePresentationsFromSelector(TkvPresentationSelector* PresentationSelector);
  // RowID: a presentation library row (file_item).
  void UpdatePresentationsFromRowID(int64_t RowID, TkvInt64List* DstList);
  void UpdatePresentationsFromList(const TkvInt64List* List, TkvPresentationType PresentationType,
                                   TkvInt64List* DstList);
  void UpdatePresentationsFromPresentation(TkvPresentation* Presentation);
  // The core of every update, inside an open schedule update: the new content built once
  // (from aPresentation when given, else from library row PresentationID of PresDB) and
  // written over every target; a theme's further copies merge into its first.
  void UpdatePresentationsFromPresentationLow(TkvSQLDB& DB, TkvSQLDB* PresDB, TkvPresentation* aPresentation,
                                              int64_t PresentationID, const String& aUID,
                                              TkvPresentationType PresentationType, TkvInt64List* DstList,
                                              bool LyricsOnly);
  // Writes an edited copy of the selected item back and brings the cached item up to date;
  // nothing without a schedule or a cached item.
  void UpdatePresentation(TkvPresentation* Presentation);
  // Item PresID positioned at slide SlideNum, owned by the caller: a copy of the cached item
  // (its row ids and the list's slide selection) when it is that item, else a fresh load;
  // nil when there is no such item.
  std::unique_ptr<TkvPresentation> LoadFromSchedule(int64_t PresID, int32_t SlideNum);
  // LoadFromScheduleDB through DB, the connection of an open add, update or move: the reader's
  // refresh of changed media rows writes, which on the list's reading connection would wait
  // for ever for the transaction that DB holds.
  std::unique_ptr<TkvPresentation> LoadFromScheduleDB(TkvSQLDB& DB, int64_t PresID);
  // Presentation's current slide and slide selection from the list's selection.
  void UpdatePresentationSelected(TkvPresentation* Presentation);
  // Loads each selected item and opens its library's database, then ends the update with a
  // clean-up and a refresh; nothing is read from the libraries.
  void UpdateSelectedFromResource();

 private:
  // Locks the selection report, opens the schedule's database (and the library database of
  // LibraryType when LibDB is given) and begins an immediate transaction.
  void BeginScheduleUpdate(std::unique_ptr<TkvSQLDB>& DB, std::unique_ptr<TkvSQLDB>* LibDB,
                           TkvPresentationType LibraryType);
  // Clean-up (themes, resources), commit, refresh at once with SelectionList (owned from the
  // call on), repaint; a failure there rolls back and is raised. The selection report is
  // unlocked and both databases are freed on every way out.
  void EndScheduleUpdate(std::unique_ptr<TkvSQLDB>& DB, std::unique_ptr<TkvSQLDB>& LibDB,
                         std::unique_ptr<TkvBucketList> SelectionList, bool Cleanup);
  // BeginScheduleUpdate (with the library database of LibraryType), Body(schedule DB, library
  // DB or nil), then EndScheduleUpdate with clean-up and no selection list, also when Body
  // raises (that failure goes on after the end).
  // Body(schedule DB) in an immediate transaction on the schedule's database, committed, or
  // rolled back when Body raises (the failure goes on).
  template <class TBody>
  void InScheduleTransaction(TBody&& Body);
  template <class TBody>
  void RunScheduleUpdate(TkvPresentationType LibraryType, TBody&& Body);
  // Under the selection lock: refresh at once; unless Index is -1, rows max(Index, 1) to
  // max(Index, 1) + Count - 1 selected, the first focused. Then a repaint.
  void SelectAfterAdding(int32_t Index, int32_t Count);
  // The list's theme reference, taken under FPresLock.
  TkvPresentationRef ThemeRef(const TkvPresentationRef& Theme) const;

 public:
  // --- end of adding and updating items ---

 protected:
  // --- views ---
  void DoInitSelector() override;
  // Applies the zoom and the aspect ratio to every view.
  virtual void UpdateLayouts();
  void FirePreSelChange() override;
  // After loading from a form stream the owner learns the zoom, the open state and the
  // modified flag once, in that order.
  void Loaded() override;
  // --- info ---
  void NewDataApplied(TkvDataSourceData* Data) override;
  void DoCheckChange();
  // --- documents ---
  void DoActiveChange();
  void DoModifiedChange();
  void DoFileNameChange();
  void DoZoomChange();
  bool DoCloseSchedule();

 private:
  friend class TkvDataSourceSchedule;
  // --- documents ---
  bool OpenPackageSchedule(const String& FileName);
  // A legacy file imported into a new package database; the next save asks for a name.
  bool OpenLegacySchedule(const String& FileName);
  // --- views ---
  // Builds one view of the "Thumbnail" layout.
  void BuildView(TkvSelectorLayout* Layout, TkvScheduleViewType ViewType);
  void RefreshThumbnailItem(TkvSQLDB& DB, int64_t RowID);

  // --- the list's state, in declaration order ---
  String FDBLocation;
  String FDBFile;
  TkvDataSourceSchedule* FDataSourceSchedule = nullptr;  // owned as the list's data source
  std::unique_ptr<TkvPresentationFile> FPresentationFile;
  String FImageCollectionName;
  TRect FOutputSize{0, 0, 640, 480};
  double FScreenAspectRatio = 640.0 / 480.0;
  float FImageWidth = 0;
  float FImageHeight = 0;
  bool FPreferDBGlobal = false;
  bool FCancelled = false;
  bool FBusy = false;
  int32_t FIconSize = 0;
  // FPresLock (recursive) guards FPresentation, FLastHash and the four theme references.
  std::unique_ptr<TkvPresentation> FPresentation;
  String FLastHash;
  Ref<TkvCriticalSection> FPresLock;
  bool FPackFiles = false;
  int32_t FErrorIconSize = 0;
  bool FScheduleCheckView = false;
  std::unique_ptr<TkvInt64List> FScheduleCheckList;
  TNotifyEvent FOnCheckChange;
  TkvGetActionStrEvent FOnGetActionStr;
  TkvActionToggleEvent FOnActionToggle;
  TkvSelectorImageCollectionCell* FErrorIcon = nullptr;  // owned by the layout
  TkvPresentationRef FIGlobalTheme;
  TkvPresentationRef FISongTheme;
  TkvPresentationRef FIScriptureTheme;
  TkvPresentationRef FIPresentationTheme;
  int32_t FUserZoom = 0;
  bool FModified = false;
  bool FForceSaveAs = false;
  TNotifyEvent FOnZoomChange;
  TNotifyEvent FOnActiveChange;
  TNotifyEvent FOnModifiedChange;
  TNotifyEvent FOnFileNameChange;
  TkvCanCloseEvent FOnCloseSchedule;
  std::unique_ptr<TkvPresentationsQuickInfoList> FPresenationInfo;
  std::unique_ptr<TkvShowController> FShowController;
  String FFileName;
  Ref<IkvMsgHandle> FUpdateHandle;
  // FConnectionsLock guards FConnectionHandles.
  Ref<TkvCriticalSection> FConnectionsLock;
  std::vector<Ref<IkvMsgHandle>> FConnectionHandles;
};
