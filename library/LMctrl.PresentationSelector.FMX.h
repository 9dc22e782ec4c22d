// The presentation library list and the theme library list (one class, the kind chosen by
// Init): the items of the active profile's presentation library (".lmpx" packages and
// PowerPoint files) or theme library (".lmtx" packages), or of one collection of it, as
// thumbnails in the four zoomable standard layouts (Icon, List, Tiles, Details). It imports
// dropped files, exports the selected items as package files (PowerPoint files copied),
// makes new themes from selected media, renews thumbnails and ready state, tells whether an
// item can be edited, deletes items or removes them from a collection, and adds the selected
// items to another presentation.
//
// Thumbnails: each painted row asks the list's handle on the slide thumbnail builder for the
// picture of its presentation; what is not cached is rendered on the handle's thread through a
// show controller of the list's own (thumbnail mode, its renderer on the GPU back end with a
// context of the back end's share group, Mesa's surfaceless EGL headless). The thread takes
// the show controller's lock before it empties the controller's presentations, so the main
// thread's SetGlobals and paints never see them half replaced; a render that fails is tried
// once more after a successful reset of the rendering context, then given up.
//
// TkvDataSourcePresentation keeps one connection to the library (Presentations.db with
// PresentationKeys.db, PresentationLayouts.db and Media.db attached; or Themes.db with
// ThemeKeys.db, PresentationLayouts.db and Media.db) that the main thread, the refresh thread
// and the thumbnail thread share (the SQL layer serialises them).
//
// Main thread, but for LoadDataOnThread (refresh thread) and ThreadBuildImage (the thumbnail
// handle's thread).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "KV.CriticalSection.h"
#include "KV.WordKeysTypes.h"
#include "KVctrl.BaseSelector.FMX.h"
#include "LM.Database.h"
#include "LM.PresentationsLoader.h"

class TkvDataSet;
class TkvPresentation;
class TkvShowController;
class TkvSlideThumbnailBuilder;
class TkvSlideThumbnailBuilderHandle;
class TkvSlideThumbnailInfo;
class TkvSQLDB;
class TkvPresentationSelector;
class TlmSelectorLayout;

// The indexed fields of a library item: title 2, author 4, copyright 8, description 16, tags
// 32, file name 64, the slide words 1 (rich text, joined from the slides) and the folder 128.
inline constexpr int32_t PresentationWordKeyFlagsHigh = 7;

class TkvDataSourcePresentation : public TkvDataSourceSelector {
 public:
  // Opens the library of the list's kind in the global file manager's data folder and makes
  // the list's handle on its thumbnail builder (none without a builder: rows then show black).
  explicit TkvDataSourcePresentation(TkvPresentationSelector* ParentSelector);
  // Ends the thumbnail handle (its thread renders through this source), stops the refresh
  // thread, removes the revision monitors and closes the connection.
  ~TkvDataSourcePresentation() override;

  // The presentation type of the visible item at Index (1-based), or of the library row RowID:
  // for presentations the type of its presentation row, for themes the row's own; ptNone when
  // the row is not there.
  TkvPresentationType GetPresentationType(int32_t Index);
  TkvPresentationType GetPresentationTypeFromId(int64_t RowID);
  // Every row id of the library for the collection operations: the loaded base ids when the
  // whole library (8) or a collection (-1) is shown, else all rows of the table.
  std::shared_ptr<const TkvInt64List> GetAllIDs();

  void IncludeIdsInCollection(int64_t CollectionId, const TkvInt64List* IncludeIds) override;
  void ExcludeIdsInCollection(int64_t CollectionId, const TkvInt64List* ExcludeIds) override;
  TkvSQLiteDB* GetDB() override;
  String GetDataPath() override;
  void LoadDataOnThread(TkvThread* Thread, TkvSelectorRefreshOptions Options, const String& SearchText,
                        int32_t SearchFlag, TkvDataSourceData* NewData) override;
  // After each paint pass the handle drops its waiting requests of rows no longer in view.
  void DoPrepareEnd() override;
  void RevisionChanged(int64_t Data, int64_t Revision) override;
  // The row of the visible id at Index: the requested columns that are SQL names, "$enabled"
  // (ready on this computer), "filepath", and for "thumbnail" the picture with
  // "$cache_rev_thumbnail" (0 while it is being built).
  bool FillRowData(int32_t Index, TStrings* Fields, TkvBaseDataSet* DataSet) override;
  // The in-place edit of one library row and of its presentation row; raises (after the
  // rollback) when it fails.
  bool SaveRowData(TkvBaseDataSet* DataSet, int64_t RowID) override;
  bool LookUpValue(int32_t Cell, String& Text, int32_t& NewSelStart) override;
  void UpdateLocatorValue() override;

  // The handle's build of one thumbnail (its thread): under the show controller's lock the
  // controller's presentations are emptied, the item's presentation loaded and rendered; a
  // failed render is tried once more after a successful reset of the rendering context.
  void ThreadBuildImage(TkvSlideThumbnailInfo* ThumbnailInfo);

  TkvPresentationSelector* ParentSelector() const noexcept { return FPresentationSelector; }
  TkvSQLDB* DB() const noexcept { return FDB.get(); }
  // The library table with its database prefix ("presentations.file_item", "themes.file_item").
  const String& TableName() const noexcept { return FTableName; }
  TkvSlideThumbnailBuilderHandle* ThumbnailBuilder() const noexcept { return FThumbnailBuilder.load(); }
  int64_t LastRevision() const;

 protected:
  // One render of the request through the show controller (its lock held); virtual so that a
  // test can make it fail.
  virtual bool RenderThumbnail(TkvShowController* ShowController, float AspectRatio,
                               TkvSlideThumbnailInfo* ThumbnailInfo);
  // Resets the show controller's rendering context: false when there is none or it failed.
  virtual bool ResetContext(TkvShowController* ShowController);

 private:
  friend class TkvPresentationSelector;
  bool Themes() const;
  // The presentation type condition of a themes list for library id LibraryID ("" for none).
  int32_t ThemeTypeFilter(int32_t LibraryID) const;
  void EvaluateCollectionRules(TkvThread* Thread, TkvDataSourceDataBase& Data, TkvDataSet& Details, TkvDataSet& Rules,
                               TkvInt64List& Results);

  TkvPresentationSelector* FPresentationSelector;
  std::unique_ptr<TkvSQLDB> FDB;
  // Guarded by the parent's revision lock.
  int64_t FLastRevision = 0;
  String FTableName;
  String FDataPath;
  std::atomic<TkvSlideThumbnailBuilderHandle*> FThumbnailBuilder{nullptr};
};

class TkvPresentationSelector : public TkvBaseSelector {
 public:
  // Zoom above which the layouts stop growing (a stored zoom stays as it was).
  static constexpr int32_t DefaultUserZoom = 26;

  explicit TkvPresentationSelector(TComponent* AOwner);
  ~TkvPresentationSelector() override;

  // lrtPresentations shows the presentation library, lrtThemes the theme library;
  // SpecificType (not ptNone) limits a themes list to that kind. Initialises the list.
  void Init(TkvLibraryResourceType LibraryResourceType, TkvPresentationType SpecificType);
  // Replaces the list's own copies of the global and presentation themes (deep copies, under
  // the show controller's lock; nil: none) and repaints an initialised list.
  void SetGlobals(TkvPresentation* GlobalTheme, TkvPresentation* PresentationTheme);

  // The builder the list's thumbnail handle is made on (not owned; set before Init). Without
  // one no thumbnail is requested and rows show black.
  TkvSlideThumbnailBuilder* ThumbnailBuilderOwner() const noexcept { return FThumbnailBuilderOwner; }
  void SetThumbnailBuilderOwner(TkvSlideThumbnailBuilder* Value) noexcept { FThumbnailBuilderOwner = Value; }

  // The output size the thumbnails imitate (default 0, 0, 640, 480).
  TRect OutputSize() const;
  void SetOutputSize(const TRect& Value);
  // -1 Details, -2 Tiles, 1 to 20 List, above that Icon; kept as given.
  int32_t UserZoom() const noexcept { return FUserZoom; }
  void SetUserZoom(int32_t Value);
  TNotifyEvent OnZoomChange;
  const String& ImageCollectionName() const noexcept { return FImageCollectionName; }
  void SetImageCollectionName(const String& Value);
  bool HideHeader() const noexcept { return FHideHeader; }
  void SetHideHeader(bool Value) noexcept { FHideHeader = Value; }
  bool SelectOnLoad() const noexcept { return FSelectOnLoad; }
  void SetSelectOnLoad(bool Value) noexcept { FSelectOnLoad = Value; }
  TNotifyEvent OnRefreshThumbnails;
  // Stored paths with a folder token to absolute ones and back (none: kept as stored).
  std::function<String(const String&)> OnRelativePathToAbsolutePath;
  std::function<String(const String&)> OnAbsolutePathToRelativePath;
  // The keys held now (the host's keyboard state; none set: no keys): Alt makes a drop a link.
  std::function<TShiftState()> OnGetShiftState;

  // Copies the dropped or chosen files into the library folder of the list's kind (links
  // them when Alt is held) and selects the new rows.
  void AddFilesFromList(TStrings& FileList, TShiftState ShiftState);
  // Writes each selected item into ADirectory: presentations and themes as packages named
  // after their titles, PowerPoint items as copies of their files. Items whose facts or
  // presentation cannot be read are passed over; the titles of the items that could not be
  // written are named in one warning afterwards (none after a cancel).
  void ExportSelectedPresentations(const String& ADirectory);
  // New themes around the media selected in MediaSelector, one for each, written into this
  // library and selected; nothing when a drop (DragDrop) brings several items without a drop
  // as new.
  void AddThemeFromMediaSelector(TkvBaseSelector* MediaSelector, TkvPresentation* BlankTheme, bool DragDrop);
  bool GetFileInfo(int64_t RowID, TkvPresentationSelectorInfo& Info, bool Quick);
  // Exactly one item selected, ready without error, its file there (when file based) and its
  // presentation row present.
  bool CanEdit();
  // The selected items appended to Dst at Index (advanced past them), inside Dst's lock and
  // update batch.
  void AddSelectedToPresentationAtIndex(TkvPresentation* Dst, int32_t& Index);
  static std::vector<TkvWordKeyFlags> GetWordKeyFlagsArray();
  static const TkvWordKeyFlags* PresentationWordKeyFlags();
  // The files of Files (from the end) whose extension fits PresentationType; with
  // DeleteOthers the others leave the list. Whether any fits.
  static bool FilterFilesByPresentationType(std::vector<String>& Files, bool DeleteOthers,
                                            TkvPresentationType PresentationType);

  TkvDataSourcePresentation* DataSourcePresentation() const noexcept { return FDataSourcePresentation; }
  TkvShowController* ShowController() const noexcept { return FShowController.get(); }
  TkvPresentationType FolderType() const noexcept { return FFolderType; }
  TkvPresentationType SpecificType() const noexcept { return FSpecificType; }
  TkvPresentationType SelectedPresentationType() const noexcept { return FSelectedPresentationType; }
  TkvPresentationTypes SelectedTypes() const noexcept { return FSelectedTypes; }
  bool ValuesInited() const noexcept { return FValuesInited; }
  float ImageWidth() const noexcept { return FImageWidth; }
  float ImageHeight() const noexcept { return FImageHeight; }
  // Under the show controller's lock (the thumbnail thread reads them).
  float ScreenAspectRatio() const;
  TkvPresentation* GlobalTheme() const noexcept { return FGlobalTheme.get(); }
  TkvPresentation* PresentationTheme() const noexcept { return FPresentationTheme.get(); }
  // The theme a presentation of Type is loaded with: none for theme kinds, web and PowerPoint.
  TkvPresentation* DefaultThemeFor(TkvPresentationType Type) const;
  // The thumbnail height the list asks the builder for.
  int32_t ThumbnailSize() const;

  // The selected items' presentation types (one item: its own type as well).
  void FirePreSelChange() override;
  void RefreshClick(TObject* Sender) override;
  bool DoDeleteSelected() override;
  void DragOver(const TDragObject& Data, const TPointF& Point, TDragOperation& Operation) override;
  void DragDrop(const TDragObject& Data, const TPointF& Point) override;

 protected:
  void DoInitSelector() override;
  void DoDeInitSelector() override;
  void AttachSearchLocator() override;
  void NewDataApplied(TkvDataSourceData* Data) override;
  void SaveLayoutSettingsExtra(TkvXMLDocument& Document, const IXMLNodeRef& Root) override;
  void LoadLayoutSettingsExtra(TkvXMLDocument& Document, const IXMLNodeRef& Root) override;
  // The thumbnail sizes of the zoom, the layouts re-measured and the active one chosen.
  void UpdateLayouts();
  // The data source DoInitSelector attaches (a test may give one that derives from it).
  virtual std::unique_ptr<TkvDataSourcePresentation> CreateDataSource();

 private:
  friend class TkvDataSourcePresentation;
  void BuildLayouts();
  void CreateShowController();
  // The extension set of a drop: the list's library id as a presentation type.
  TkvPresentationType DropFileType() const;

  TkvDataSourcePresentation* FDataSourcePresentation = nullptr;  // owned as the list's data source
  bool FValuesInited = false;
  TkvPresentationType FFolderType = ptPresentation;
  TkvPresentationType FSpecificType = ptNone;
  TkvPresentationType FSelectedPresentationType = ptNone;
  TkvPresentationTypes FSelectedTypes;
  float FImageWidth = 0, FImageHeight = 0;
  // The show controller's lock guards FOutputSize and FScreenAspectRatio once it exists.
  TRect FOutputSize{0, 0, 640, 480};
  int32_t FUserZoom = DefaultUserZoom;
  String FImageCollectionName;
  // Replaced under the show controller's lock.
  std::unique_ptr<TkvPresentation> FGlobalTheme;
  std::unique_ptr<TkvPresentation> FPresentationTheme;
  // FRevisionLock guards FRevisionChanged and the data source's FLastRevision.
  Ref<TkvCriticalSection> FRevisionLock;
  bool FRevisionChanged = false;
  int32_t FErrorIconSize = 16;
  bool FHideHeader = false;
  bool FSelectOnLoad = true;
  float FScreenAspectRatio = 640.0f / 480.0f;
  std::unique_ptr<TkvShowController> FShowController;
  TkvSlideThumbnailBuilder* FThumbnailBuilderOwner = nullptr;
};
