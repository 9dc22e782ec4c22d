// The media library list: the videos, images, feeds, DVD titles and audio of the active
// profile's media library, one media type at a time or all the list's types inside a
// collection, as thumbnails in four zoomable standard layouts (Icon, List, Tiles, Details).
// It imports dropped files, deletes media or removes them from a collection, renews the
// thumbnails and media facts of chosen items, edits their usage, aspect and repeating
// properties from the context menu, opens a file's folder, and turns the selected media
// into slides of another presentation.
//
// TkvDataSourceFiles keeps a connection to the media databases (Media.db with MediaKeys.db
// attached as "mediakeys") through which the main thread reads rows, edits, looks up and
// checks revisions, and a second one to the same files through which the refresh thread
// loads (as the song list does). Each painted row carries whether the item can be used now
// (ready, its capture devices present, its disc in a drive) and its thumbnail from the
// list's handle on the thumbnail builder.
//
// Main thread, but for LoadDataOnThread (refresh thread) and the thumbnail handle's builds.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "KV.Collections.h"
#include "KV.CriticalSection.h"
#include "KV.WordKeysTypes.h"
#include "KVctrl.BaseSelector.FMX.h"
#include "LM.LibraryPanes.h"
#include "LM.PresentationsTypes.h"
#include "LM.Selector.Helper.FMX.h"

class TkvDataSet;
class TkvDVDListBase;
class TkvFileBuilder6;
class TkvFileSelector;
class TkvFileSelectorPropertyHelper;
class TkvPresentation;
class TkvSlide;
class TkvSlideThumbnailBuilder;
class TkvSQLDB;
class TlmSTBFileSelectorHandle;

// The indexed fields of a media item: title 2, author 4, copyright 8, description 16,
// tags 32, file name 64 and folder 128.
inline constexpr int32_t MediaWordKeyFlagsHigh = 6;

// Converts a stored path (a relative one, with folder tokens) into an absolute one.
using TkvPathConversionEvent = std::function<String(TObject* Sender, const String& Path)>;

class TkvDataSourceFiles : public TkvDataSourceSelector {
 public:
  // Opens the media databases of the list's data folder (a trailing delimiter is added) and
  // registers main.media for revision updates; takes a handle of the list's thumbnail
  // builder when it has one.
  explicit TkvDataSourceFiles(TkvFileSelector* ParentSelector);
  // Frees the thumbnail handle, stops the refresh thread, removes the revision monitors.
  ~TkvDataSourceFiles() override;

  TkvSQLiteDB* GetDB() override;
  String GetDataPath() override { return FDataPath; }
  // The media of one type (the library id) or of the list's types inside a collection, in
  // the sort order; then the collection's ids and the search narrow them.
  void LoadDataOnThread(TkvThread* Thread, TkvSelectorRefreshOptions Options, const String& SearchText,
                        int32_t SearchFlag, TkvDataSourceData* NewData) override;
  // The thumbnail handle forgets the wanted thumbnails of rows no longer in view.
  void DoPrepareEnd() override;
  // Reloads only when Revision differs from the revision of the last full load.
  void RevisionChanged(int64_t Data, int64_t Revision) override;
  // The row of the visible id at Index with the requested columns and the computed fields
  // "$enabled", "filepath", "thumbnail", "$aspect_ratio", "$cache_rev_thumbnail" and
  // "$HasBlackBars".
  bool FillRowData(int32_t Index, TStrings* Fields, TkvBaseDataSet* DataSet) override;
  // The in-place edit of one media row with its word keys; raises (after the rollback) when
  // it fails.
  bool SaveRowData(TkvBaseDataSet* DataSet, int64_t RowID) override;
  // Type-ahead: the first visible item whose sort field starts with Text.
  bool LookUpValue(int32_t Cell, String& Text, int32_t& NewSelStart) override;
  void UpdateLocatorValue() override;
  void IncludeIdsInCollection(int64_t CollectionId, const TkvInt64List* IncludeIds) override;
  void ExcludeIdsInCollection(int64_t CollectionId, const TkvInt64List* ExcludeIds) override;

  // The media type of the visible item at Index (1-based) or of a row; 0 for none.
  int32_t GetMediaType(int32_t Index);
  int32_t GetMediaTypeFromId(int64_t RowID);
  String GetMediaUIDFromId(int64_t RowID);
  // Media and usage types of the visible item at Index or of a row; both 0 for none.
  void GetMediaAndUsageType(int32_t Index, int32_t& MediaType, int32_t& UsageType);
  void GetMediaAndUsageTypeFromId(int64_t RowID, int32_t& MediaType, int32_t& UsageType);
  // The presentation types of the rows WhereSQL selects, in one query.
  TkvPresentationTypes GetPresentationTypes(const String& WhereSQL);
  // Every media id: the shown base ids when a collection is shown, else all rows.
  std::shared_ptr<const TkvInt64List> GetAllMediaIDs();

  // The order clause of Data with "media_type" sorting by type, then title, and "path" by
  // folder, then file name.
  String MediaOrderClause(TkvDataSourceData& Data);

  TkvFileSelector* ParentSelector() const noexcept { return FFileSelector; }
  TkvSQLDB* DB() const noexcept { return FDB.get(); }
  TkvSQLDB* ThreadDB() const noexcept { return FThreadDB.get(); }
  TlmSTBFileSelectorHandle* ThumbnailHandle() const noexcept { return FThumbnailBuilder; }
  // The revision of main.media read by the last full load (under the list's revision lock).
  int64_t LastRevision() const;

 private:
  friend class TkvFileSelector;
  // The collection rule evaluator of the media library: a "media_types" rule picks the
  // candidates, the word rules narrow them.
  void EvaluateCollectionRules(TkvThread* Thread, TkvDataSourceDataBase& Data, TkvDataSet& Details, TkvDataSet& Rules,
                               TkvInt64List& Results);
  // Whether the feed's devices (this computer's link) are all present, or the DVD's disc is
  // in a drive.
  bool FeedAvailable(int64_t RowID);
  bool DVDAvailable(int64_t RowID);
  void HandleNewImages(TkvInt64List& List);

  TkvFileSelector* FFileSelector;
  std::unique_ptr<TkvSQLDB> FDB;
  std::unique_ptr<TkvSQLDB> FThreadDB;
  String FDataPath;
  String FLocalDataCache;
  String FResourcePath;
  // Guarded by the parent's revision lock.
  int64_t FLastRevision = 0;
  // Owned; registered with the builder, which may close it first (OnDestroy).
  TlmSTBFileSelectorHandle* FThumbnailBuilder = nullptr;
  // Whether the cached thumbnail of a row (by its revision) has transparent pixels (main
  // thread).
  std::unordered_map<int64_t, std::pair<int64_t, bool>> FTransparency;
};

// The Details layout: the file name beside the title.
class TlmFSSelectorLayoutDetails : public TlmSelectorLayout {
 public:
  TlmFSSelectorLayoutDetails(TkvBaseSelector* aSelector, TlmSelectorType aSelectorType);
  static TlmSelectorLayout* Create(TkvBaseSelector* aSelector, TlmSelectorType aSelectorType);
  TkvSelectorTextCell* FileNameTxtCell() const noexcept { return FFileNameTxtCell; }

 private:
  TkvSelectorTextCell* FFileNameTxtCell = nullptr;  // owned by the view
};

// The Tiles layout: the media type and the file size under the title.
class TlmFSSelectorLayoutTiles : public TlmSelectorLayout {
 public:
  TlmFSSelectorLayoutTiles(TkvBaseSelector* aSelector, TlmSelectorType aSelectorType);
  static TlmSelectorLayout* Create(TkvBaseSelector* aSelector, TlmSelectorType aSelectorType);
  TkvSelectorTextCell* MediaTypeTxtCell() const noexcept { return FMediaTypeTxtCell; }
  TkvSelectorTextCell* FileSizeTxtCell() const noexcept { return FFileSizeTxtCell; }

 private:
  TkvSelectorTextCell* FMediaTypeTxtCell = nullptr;  // owned by the text holder
  TkvSelectorTextCell* FFileSizeTxtCell = nullptr;
};

// The main window reads the selected item's media type through IlmMediaList.
class TkvFileSelector : public TkvBaseSelector, public IlmMediaList {
 public:
  // Message numbers the list handles besides the base's.
  static constexpr uint32_t MsgDiscsChanged = 36889;
  static constexpr uint32_t MsgDevicesChanged = 36916;
  static constexpr uint32_t MsgOpenFileLocation = 36917;
  // Context-menu tags: the property menus, the separator and item of "&Open File Location",
  // and the item the property menus follow.
  static constexpr int64_t MenuTagProperties = 9997;
  static constexpr int64_t MenuTagOpenLocation = 9998;
  static constexpr int64_t MenuTagOpenLocationLine = 9999;
  static constexpr int64_t MenuTagPropertiesAfter = 8888;
  static constexpr int32_t DefaultZoom = 26;

  explicit TkvFileSelector(TComponent* AOwner);
  ~TkvFileSelector() override;

  // Stores the folders and the media types the list shows (library id: the first of them),
  // then initialises the list.
  void Init(const String& ResourcePath, const String& DataPath, const String& LocalDataCache,
            const std::vector<int32_t>& MediaTypes);
  bool ValuesInited() const noexcept { return FValuesInited; }
  const String& ResourcePath() const noexcept { return FResourcePath; }
  const String& DataPath() const noexcept { return FDataPath; }
  const String& LocalDataCache() const noexcept { return FLocalDataCache; }
  const std::vector<int32_t>& FolderTypes() const noexcept { return FFolderTypes; }
  // The folder types as SQL text: "(", the numbers joined by ",", ")".
  const String& AllFolderTypes() const noexcept { return FAllFolderTypes; }
  int32_t FolderType() const noexcept { return FFolderType; }
  void SetFolderType(int32_t Value) noexcept { FFolderType = Value; }

  // The output rectangle that thumbnails imitate (one screen, rounded).
  const TRect& OutputSize() const noexcept { return FOutputSize; }
  void SetOutputSize(const TRectF& Value);
  // 1 to 100, -1 (Details) or -2 (Tiles); above 100 stored as 100.
  int32_t UserZoom() const noexcept { return FUserZoom; }
  void SetUserZoom(int32_t Value);
  TNotifyEvent OnZoomChange;
  const String& ImageCollectionName() const noexcept { return FImageCollectionName; }
  void SetImageCollectionName(const String& Value);
  float ImageWidth() const noexcept { return FImageWidth; }
  float ImageHeight() const noexcept { return FImageHeight; }
  float ScreenAspectRatio() const noexcept { return FScreenAspectRatio; }
  int32_t ErrorIconSize() const noexcept { return FErrorIconSize; }
  bool HideHeader() const noexcept { return FHideHeader; }
  void SetHideHeader(bool Value) noexcept { FHideHeader = Value; }

  // The builder the list's thumbnail handle comes from (not owned; none: no thumbnails are
  // requested and painted rows show black). Set it before Init.
  TkvSlideThumbnailBuilder* ThumbnailBuilder() const noexcept { return FThumbnailBuilder; }
  void SetThumbnailBuilder(TkvSlideThumbnailBuilder* Value) noexcept { FThumbnailBuilder = Value; }

  // The file builder imports and deletes go through (not owned; none: the process-wide one).
  TkvFileBuilder6* FileBuilder() const;
  void SetFileBuilder(TkvFileBuilder6* Value) noexcept { FFileBuilder = Value; }

  // The media type of the single selected item, else mtNone (IlmMediaList).
  TkvMediaType SelectedMediaType() override { return FSelectedMediaType; }
  // The media type of a media row through the data source, mtNone without one (IlmMediaList).
  TkvMediaType GetMediaTypeFromId(int64_t RowID) override;
  // The usage type of the single selected item (else mutAutomatic), and the presentation
  // types of the selected items.
  TkvMediaUsageType SelectedUsageType() const noexcept { return FSelectedUsageType; }
  TkvPresentationTypes SelectedTypes() const noexcept { return FSelectedTypes; }
  const String& PopupMenuFilePath() const noexcept { return FPopupMenuFilePath; }
  TkvFileSelectorPropertyHelper* PropertyHelper() const noexcept { return FPropertyHelper.get(); }

  TNotifyEvent OnRefreshMediaThumbnails;
  TkvPathConversionEvent OnRelativePathToAbsolutePath;
  TkvPathConversionEvent OnAbsolutePathToRelativePath;
  // Path made absolute by OnRelativePathToAbsolutePath (unchanged without a handler).
  String RelativePathToAbsolute(const String& Path);

  // The data source this list made (nil before initialisation).
  TkvDataSourceFiles* DataSourceFiles() const noexcept { return FDataSourceFiles; }
  static std::vector<TkvWordKeyFlags> GetWordKeyFlagsArray();
  static const TkvWordKeyFlags* MediaWordKeyFlags();

  // Whether any file of Files fits PresentationType by its extension; with DeleteOthers the
  // files that do not fit leave the list.
  static bool FilterFilesByPresentationType(std::vector<String>& Files, bool DeleteOthers,
                                            TkvPresentationType PresentationType);
  // Imports the files into the library folder of the list's media type (links with Alt in
  // ShiftState) and refreshes at once, selecting the new rows.
  void AddFilesFromList(const std::vector<String>& FileList, TShiftState ShiftState);
  // Each selected row in list order onto Dst: with DropNew as a new slide at Index, else
  // onto DstSlide when given; Index advances by one for each row. Nothing for an empty
  // selection, or for two or more rows without DropNew.
  void AddSelectedToPresentationAtIndex(TkvPresentation* Dst, int32_t& Index, bool DropNew, TkvSlide* DstSlide);
  // The file of the single selected video, image or audio item; empty otherwise or when its
  // resource does not build.
  String GetSelectedFilePath();
  void AppendPopupMenuItems(TPopupMenu* PopupMenu) override;
  // New revisions and a new scan of the media facts for the selected items, their poster
  // frames and thumbnails dropped; raises (after the rollback) when the write fails.
  void RefreshClick(TObject* Sender) override;
  bool DoDeleteSelected() override;
  // The question DoDeleteSelected asks for Count selected items.
  static String DeleteQuestion(bool CollectionShown, TkvCollectionLoadContext Context, int32_t Count);
  void RemoveSelectedFromCollection();
  // Deletes the selected media through the file builder; items still in use need a second
  // confirmation.
  void DeleteSelectedMedia();

  void DragOver(const TDragObject& Data, const TPointF& Point, TDragOperation& Operation) override;
  void DragDrop(const TDragObject& Data, const TPointF& Point) override;

  // The layouts' sizes for the zoom, and the active layout it picks.
  void UpdateLayouts();
  // The thumbnail height of a row at the list's display scale.
  int32_t ThumbnailHeight() const;

 protected:
  void DoInitSelector() override;
  void DoDeInitSelector() override;
  void AttachSearchLocator() override;
  void FirePreSelChange() override;
  void NewDataApplied(TkvDataSourceData* Data) override;
  void HandleSelectorMessage(const Ref<IkvMsgHandleMsg>& Msg) override;
  void SaveLayoutSettingsExtra(TkvXMLDocument& Document, const IXMLNodeRef& Root) override;
  void LoadLayoutSettingsExtra(TkvXMLDocument& Document, const IXMLNodeRef& Root) override;

 private:
  friend class TkvDataSourceFiles;
  void BuildLayouts();
  // The presentation type of the single media library shown (ptNone for a collection).
  TkvPresentationType ShownPresentationType() const;

  TkvDataSourceFiles* FDataSourceFiles = nullptr;  // owned as the list's data source
  TkvMediaType FSelectedMediaType = mtNone;
  TkvMediaUsageType FSelectedUsageType = mutAutomatic;
  bool FValuesInited = false;
  String FResourcePath;
  String FDataPath;
  String FLocalDataCache;
  std::vector<int32_t> FFolderTypes;
  String FAllFolderTypes;
  int32_t FFolderType = 0;
  float FImageWidth = 0;
  float FImageHeight = 0;
  TRect FOutputSize{0, 0, 640, 480};
  int32_t FUserZoom = DefaultZoom;
  String FImageCollectionName;
  // FRevisionLock guards FRevisionChanged and the data source's FLastRevision.
  Ref<TkvCriticalSection> FRevisionLock;
  bool FRevisionChanged = false;
  int32_t FErrorIconSize = 16;
  bool FHideHeader = false;
  TkvPresentationTypes FSelectedTypes;
  String FPopupMenuFilePath;
  std::unique_ptr<TkvFileSelectorPropertyHelper> FPropertyHelper;
  float FScreenAspectRatio = 640.0f / 480.0f;
  TkvSlideThumbnailBuilder* FThumbnailBuilder = nullptr;
  TkvFileBuilder6* FFileBuilder = nullptr;
};
