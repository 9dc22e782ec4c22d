// The slide lists: one presentation's slides as thumbnails, one item per visible slide, the
// list's selection kept in step with the presentation's own. TkvSlideSelectorBase carries
// what every slide list has (zoom, editor mode, output size, the ledger layout with each
// slide's text, the next-item indicator, the song-part label keys); TkvSlideSelector is the
// list of one presentation: it holds a copy of the presentation in an off-screen show
// controller of its own (thumbnail mode, its renderer on the GPU back end without a window,
// Mesa's surfaceless EGL headless), renders the thumbnails through it, edits the copy (add,
// delete and move slides; drops from the library lists) and reports each change through
// OnChange. A slide list never sends anything live: the owner decides what a chosen slide
// does.
//
// Threads: the main thread, but for LoadDataOnThread (the list's refresh thread) and
// ThreadBuildImage, FindImage and ThreadQuickAddImage (the thumbnail handle's thread). Each of
// them reads the shown presentation only between Lock and UnLock, the show controller's
// recursive lock (its renderer's first), which the main thread takes around every change of
// the shown presentation.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "KVctrl.BaseSelector.FMX.h"
#include "LM.HotKeys.h"
#include "LM.Selector.Helper.FMX.h"

class TkvBucketList;
class TkvFileSelector;
class TkvPresentation;
class TkvPresentationSelector;
class TkvPresentationsQuickInfo;
class TkvScheduleSelector;
class TkvScriptureSelector;
class TkvShowController;
class TkvSlideSelector;
class TkvSlideSelectorBase;
class TkvSlideSelectorSchedule;
class TkvSlideThumbnailBuilder;
class TkvSlideThumbnailBuilderHandle;
class TkvSlideThumbnailInfo;
class TkvSongSelector;
class TkvSQLDB;

enum TkvSlideSelectorEditorMode : uint8_t { emNone, emEdit, emThemeEdit, emPartial };
enum TkvNextIndicator : uint8_t { niNone, niFirst, niLast };

// The show-changed notification, private to each slide list's message handle.
inline constexpr uint32_t KVSLIDESELECTOR_MSG_SHOW_CHANGED = 36880;

// "0:00"-style text of a duration in 100-nanosecond units: "%d:%.2d:%.2d" with hours, else
// "%.2d:%.2d".
String FormatDuration(int64_t Duration);

// The rows of a slide list: their label colours, text, icons, durations and thumbnails.
class TkvDataSourceSlideBase : public TkvDataSourceSelector {
 public:
  // A tree snapshot in the outline modes; a handle on the list's thumbnail builder when the
  // list names one.
  explicit TkvDataSourceSlideBase(TkvSlideSelectorBase* ParentSelector);
  ~TkvDataSourceSlideBase() override;

  // A new summary of item Index (1-based), or none.
  virtual std::unique_ptr<TkvPresentationsQuickInfo> GetQuickInfo(int32_t Index) = 0;
  virtual void LoadThumbnail(int32_t Index, int32_t ThumbWidth, int32_t ThumbHeight, TkvBaseDataSet* DataSet) = 0;
  // The handle's build of one request (its thread); nothing here.
  virtual void ThreadBuildImage(TkvSlideThumbnailBuilderHandle* Sender, TkvSlideThumbnailInfo* ThumbnailInfo);
  // Ends the handle's calls into these rows: the call its thread runs ends (however long a
  // render takes), and a call that comes later does nothing. The list calls it before it
  // frees the rows; the rows' end calls it too.
  void EndThreadCalls();

  int32_t GetRecType(int32_t Index) override;
  int32_t GetMaxDepth() override;
  bool FillVarDimsRowData(int32_t Index, TkvBaseDataSet* DataSet) override;
  // "SlideNo", "Title", "content" and "thumbnail" when asked for, "Duration" when shown; the
  // label colours on the title cell (ledger) or the slide holder; false without a summary.
  bool FillRowData(int32_t Index, TStrings* Fields, TkvBaseDataSet* DataSet) override;

  TkvSlideSelectorBase* SlideSelectorBase() const noexcept { return FSlideSelector; }
  TkvSlideThumbnailBuilderHandle* ThumbnailBuilder() const noexcept { return FThumbnailBuilder.load(); }

  // The handle's calls into the rows, shared with the calls so that one that comes after the
  // rows' end finds them closed.
  class TThreadCalls;

  // The label colours of item Index: its own label, else (a slide with content but no label)
  // those of the nearest item above it that has a label, has neither label nor content, or is
  // the first; Found false when none of them yields a label (both colours 0 then). Under the
  // list's lock.
  void GetLabelColors(int32_t Index, TAlphaColor& BKColor, TAlphaColor& TXColor, bool& Found);

 protected:
  const std::shared_ptr<TThreadCalls>& ThreadCalls() const noexcept { return FThreadCalls; }

 private:
  TkvSlideSelectorBase* FSlideSelector;
  std::shared_ptr<TThreadCalls> FThreadCalls;
  std::atomic<TkvSlideThumbnailBuilderHandle*> FThumbnailBuilder{nullptr};
};

class TkvDataSourceSlide : public TkvDataSourceSlideBase {
 public:
  explicit TkvDataSourceSlide(TkvSlideSelector* ParentSelector);

  std::unique_ptr<TkvPresentationsQuickInfo> GetQuickInfo(int32_t Index) override;
  // Refresh thread: the visible slides' row ids, or in the outline modes their tree.
  void LoadDataOnThread(TkvThread* Thread, TkvSelectorRefreshOptions Options, const String& SearchText,
                        int32_t SearchFlag, TkvDataSourceData* NewData) override;
  // The slide's in-memory picture at once; a better one from the handle, or a queued build.
  void LoadThumbnail(int32_t Index, int32_t ThumbWidth, int32_t ThumbHeight, TkvBaseDataSet* DataSet) override;
  // Under the list's lock: the requested slide rendered through the list's show controller; a
  // render that fails is tried once more after a successful reset of the rendering context.
  void ThreadBuildImage(TkvSlideThumbnailBuilderHandle* Sender, TkvSlideThumbnailInfo* ThumbnailInfo) override;
  virtual bool FindImage(TkvSlideThumbnailBuilderHandle* Sender, TkvSlideThumbnailInfo* ThumbnailInfo,
                         TkvBitmap* Image);
  virtual void ThreadQuickAddImage(TkvSlideThumbnailBuilderHandle* Sender, TkvSlideThumbnailInfo* ThumbnailInfo);

  TkvSlideSelector* SlideSelector() const noexcept { return FSlideSelector; }

 protected:
  // One render of the request (the list's lock held); virtual so that a test can make it fail.
  virtual bool RenderThumbnail(TkvShowController* ShowController, float AspectRatio,
                               TkvSlideThumbnailInfo* ThumbnailInfo);
  // Resets the show controller's rendering context: false when there is none or it failed.
  virtual bool ResetContext(TkvShowController* ShowController);

 private:
  TkvSlideSelector* FSlideSelector;
};

// The ledger layout: each slide's text beside its thumbnail, the label in bold above it.
class TlmSlideSelectorLayoutLedger : public TlmSelectorLayout {
 public:
  TlmSlideSelectorLayoutLedger(TkvBaseSelector* aSelector, TlmSelectorType aSelectorType);
  // The maker of this class, for TlmSelectorHelper::BuildLayout.
  static TlmSelectorLayout* Create(TkvBaseSelector* aSelector, TlmSelectorType aSelectorType);

  void AdjustLayout(int32_t aImageWidth, int32_t aImageHeight, float ZoomR) override;

  TkvSelectorTextCell* ContentCell() const noexcept { return FContentCell; }

 private:
  TkvSelectorTextCell* FContentCell = nullptr;  // owned by the text holder
};

class TkvSlideSelectorBase : public TkvBaseSelector {
 public:
  explicit TkvSlideSelectorBase(TComponent* AOwner);
  ~TkvSlideSelectorBase() override;

  // 0..100 (52 at first); 100 and more store 100, no lower bound. Fires OnZoomChange.
  int32_t UserZoom() const noexcept { return FUserZoom; }
  void SetUserZoom(int32_t Value);
  // Ignored while a layout exists when the old or the new mode is emEdit; else multi-select
  // and dragging follow the mode (on in emEdit and emPartial).
  TkvSlideSelectorEditorMode EditorMode() const noexcept { return FEditorMode.load(); }
  void SetEditorMode(TkvSlideSelectorEditorMode Value);
  TkvNextIndicator NextIndicator() const noexcept { return FNextIndicator; }
  void SetNextIndicator(TkvNextIndicator Value);
  TRect OutputSize() { return GetOutputSizeLow(); }
  void SetOutputSize(const TRect& Value);
  bool ShowText() const noexcept { return FShowText; }
  void SetShowText(bool Value);
  bool ThemeEditor() const noexcept { return FThemeEditor; }
  void SetThemeEditor(bool Value);
  bool IconSpreadPadding() const noexcept { return FIconSpreadPadding; }
  void SetIconSpreadPadding(bool Value) noexcept { FIconSpreadPadding = Value; }
  bool IconCentering() const noexcept { return FIconCentering; }
  void SetIconCentering(bool Value) noexcept { FIconCentering = Value; }
  // Under Lock on the other threads.
  TkvPresentation* CurrentPresentation() const noexcept { return FCurrentPresentation.load(); }
  bool HasMaster() const noexcept { return FHasMaster.load(); }
  // The data source's handle when it is a slide data source, else none.
  TkvSlideThumbnailBuilderHandle* ThumbnailBuilder() const;
  // The builder the list's handle is made on (not owned; set before the list initialises):
  // without one no thumbnail is requested.
  TkvSlideThumbnailBuilder* ThumbnailBuilderOwner() const noexcept { return FThumbnailBuilderOwner; }
  void SetThumbnailBuilderOwner(TkvSlideThumbnailBuilder* Value) noexcept { FThumbnailBuilderOwner = Value; }
  TNotifyEvent OnZoomChange;

  // The thumbnail size at the list's display scale and output aspect.
  void GetThumbnailSize(int32_t& Width, int32_t& Height);
  // The layouts measured for the zoom (icon modes) or the width (outline modes).
  virtual void UpdateLayouts();
  float ImageWidth() const noexcept { return FImageWidth; }
  float ImageHeight() const noexcept { return FImageHeight; }
  // Under Lock (the thumbnail thread reads it).
  float ScreenAspectRatio() const noexcept { return FScreenAspectRatio.load(); }
  float NextIndicatorLeftOffset() const noexcept { return FNextIndicatorLeftOffset; }
  float NextIndicatorRightOffset() const noexcept { return FNextIndicatorRightOffset; }
  // A thumbnail build finished while the list waited for cached ones: repaint at the next.
  bool NeedInvalidate() const noexcept { return FNeedInvalidate.load(); }
  void SetNeedInvalidate(bool Value) noexcept { FNeedInvalidate.store(Value); }

  // The state of the song-part label jump typed into the list.
  const TlmLabelKeyDownData& LabelKeyDownData() const noexcept { return FLabelKeyDownData; }

  // The show controller's recursive lock in a slide list; nothing here.
  virtual void Lock() {}
  virtual void UnLock() {}

  bool CanDelete() override;
  bool CanDragLow() override;

 protected:
  // Creates, installs and returns the list's data source.
  virtual TkvDataSourceSelector* CreateDataSource() = 0;
  virtual TRect GetOutputSizeLow();
  virtual void SetOutputSizeLow(const TRect& Size);
  virtual void ThemeEditorChanged() {}
  // Detaches and frees the data source.
  virtual void FreeDataSource();

  void Loaded() override;
  void Resize() override;
  void DoInitSelector() override;
  void NewDataApplied(TkvDataSourceData* Data) override;
  void PaintOverlay(TCanvas* Canvas) override;
  bool ProcessKeyDownLow(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;

  // The show controller's lock guards FCurrentPresentation's changes in a slide list.
  std::atomic<TkvPresentation*> FCurrentPresentation{nullptr};
  TkvDataSourceSelector* FDataSource = nullptr;  // owned as the list's data source
  TRect FOutputSize{0, 0, 640, 480};
  bool FThemeEditor = false;
  bool FIconSpreadPadding = false;
  bool FIconCentering = true;
  TlmLabelKeyDownData FLabelKeyDownData;

 private:
  int32_t FUserZoom = 52;
  std::atomic<TkvSlideSelectorEditorMode> FEditorMode{emNone};
  std::atomic<bool> FHasMaster{false};
  bool FShowText = false;
  std::atomic<bool> FNeedInvalidate{false};
  TkvNextIndicator FNextIndicator = niNone;
  float FNextIndicatorLeftOffset = 0;
  float FNextIndicatorRightOffset = 0;
  std::atomic<float> FScreenAspectRatio{640.0f / 480.0f};
  float FImageWidth = 0, FImageHeight = 0;
  float FLastWidth = 0, FLastHeight = 0;
  int32_t FColorChangedID = 0;
  TkvSlideThumbnailBuilder* FThumbnailBuilderOwner = nullptr;

  friend class TkvDataSourceSlide;
};

class TkvSlideSelector : public TkvSlideSelectorBase {
 public:
  explicit TkvSlideSelector(TComponent* AOwner);
  ~TkvSlideSelector() override;

  // The render size of the thumbnails; once set, the output size no longer moves it.
  TRect TargetSize() const noexcept { return FTargetSize; }
  void SetTargetSize(const TRect& Value);
  TkvShowController* ShowController() const noexcept { return FShowController.get(); }
  // A live list: loading never takes over the slides' selected flags.
  bool LiveWindow() const noexcept { return FLiveWindow; }
  void SetLiveWindow(bool Value) noexcept { FLiveWindow = Value; }
  // UpdatePresentation applies the presentation's current slide even while the list has the
  // focus.
  bool ForceSelection() const noexcept { return FForceSelection; }
  void SetForceSelection(bool Value) noexcept { FForceSelection = Value; }
  bool WantThumbnailSaveCache() const noexcept { return FWantThumbnailSaveCache; }
  void SetWantThumbnailSaveCache(bool Value) noexcept { FWantThumbnailSaveCache = Value; }
  // The slides of the shown presentation were changed through the list.
  TNotifyEvent OnChange;
  TkvDataSourceSlide* DataSourceSlide() const noexcept { return FDataSourceSlide; }

  void Lock() override;
  void UnLock() override;

  // Shows a copy of Presentation (with aCurrentPresentation, the theme of that uid and
  // revision inside the copy); returns what is shown now.
  TkvPresentation* LoadFromPresentation(TkvPresentation* Presentation, TkvPresentation* aCurrentPresentation,
                                        bool WantSelected);
  // Shows a presentation read from a presentation database; returns it.
  TkvPresentation* LoadFromDB(TkvSQLDB* SrcDB, TkvPresentation* GlobalTheme, TkvPresentation* DefaultTheme,
                              const String& MediaPath, const String& MediaPathAlt, int64_t PresentationRowID,
                              int32_t SlideNum, bool PreferDBGlobal);
  // Brings the copy up to date in place while the uid stays; another uid loads it afresh.
  // Ignored while OnChange runs.
  void UpdatePresentation(TkvPresentation* Presentation, TkvPresentation* aCurrentPresentation, bool WantSelected);
  // The list's selection written into Presentation (its current slide and selected flags).
  void UpdatePresentationSelected(TkvPresentation* Presentation);
  // Presentation's current and selected slides read into the list.
  void UpdateSelectorSelected(TkvPresentation* Presentation);

  // A new themed slide after the focused one (first when none is focused), selected.
  void AddSlide();
  // Index: the 0-based slide position.
  void DeleteSlide(int32_t Index);
  void ReOrderSlides(int32_t CurIndex, int32_t NewIndex);
  // The selected slides moved together, in list order, before the item at the 1-based drop
  // index.
  void MoveSelectedItems(int32_t Index);
  // Drops from the library lists at the 1-based drop index; the inserted slides end up
  // selected.
  void AddMedia(TkvFileSelector* MediaSelector, int32_t Index);
  void AddSongsFromSelector(TkvSongSelector* SongSelector, int32_t Index);
  void AddScripture(TkvScriptureSelector* ScriptureSelector, int32_t Index, TkvPresentation* GlobalTheme);
  void AddPresentationFromSelector(TkvPresentationSelector* PresentationSelector, int32_t Index);
  // The theme focused in a theme list applied to every slide (Index -1) or to item Index.
  void AddTheme(TkvPresentationSelector* PresentationSelector, int32_t Index);

  bool CanDelete() override;
  bool CanDragLow() override;
  bool DoDeleteSelected() override;

  // Thumbnails from the handle's cache into the shown slides; true when requests were queued.
  bool LoadCachedThumbnails();
  // Message 36880 on the list's own handle: DoShowChanged after the current event.
  void PostShowChanged();
  void DoShowChanged();

 protected:
  TkvDataSourceSelector* CreateDataSource() override;
  void DoInitSelector() override;
  void FreeDataSource() override;
  void ThemeEditorChanged() override;
  void SetOutputSizeLow(const TRect& Size) override;
  void FireSelChange() override;
  void HandleSelectorMessage(const Ref<IkvMsgHandleMsg>& Msg) override;
  // The data source the list installs (a test may give one that derives from it).
  virtual TkvDataSourceSlide* NewDataSource();

 private:
  // A bucket set of the row ids of the selected slides (MultiSelect), else of the current one.
  std::unique_ptr<TkvBucketList> BuildSlideSelectionList(TkvPresentation* Presentation);
  void BeginSlideEdit(int64_t& RowID);
  void EndSlideEdit(int64_t RowID, int32_t First, int32_t Count);
  // Steps 5 and 6 of a load: rows with the kept selection (or none), cached thumbnails.
  void ApplyLoadedSelection(bool WantSelected);
  void AfterLoadThumbnails();
  void ResetThumbnailHandle(bool WantSave);
  void CreateShowController();

  TkvDataSourceSlide* FDataSourceSlide = nullptr;  // the same object as FDataSource
  TRect FTargetSize;
  bool FTargetSizeSet = false;
  int32_t FLockSelChange = 0;
  bool FWantShowSelChange = false;
  bool FWantShowChanged = false;
  bool FLiveWindow = false;
  bool FLockUpdate = false;
  bool FForceSelection = false;
  bool FWantThumbnailSaveCache = true;
  std::unique_ptr<TkvShowController> FShowController;
};

// The rows of a schedule slide list: the slide nodes of one item of the schedule list's tree,
// their row data and thumbnails through the schedule list and its data source. Nothing (or
// none) while the list has no schedule list or that has no data source.
class TkvDataSourceSlideSchedule : public TkvDataSourceSlideBase {
 public:
  explicit TkvDataSourceSlideSchedule(TkvSlideSelectorSchedule* ParentSelector);

  std::unique_ptr<TkvPresentationsQuickInfo> GetQuickInfo(int32_t Index) override;
  // Inline (main thread): the item node's children, else the node alone; none when the item
  // is not in the schedule's tree. Any other thread keeps the rows shown now: the schedule's
  // tree is the main thread's.
  void LoadDataOnThread(TkvThread* Thread, TkvSelectorRefreshOptions Options, const String& SearchText,
                        int32_t SearchFlag, TkvDataSourceData* NewData) override;
  void LoadThumbnail(int32_t Index, int32_t ThumbWidth, int32_t ThumbHeight, TkvBaseDataSet* DataSet) override;
  // The handle's thread: the schedule data source renders the request.
  void ThreadBuildImage(TkvSlideThumbnailBuilderHandle* Sender, TkvSlideThumbnailInfo* ThumbnailInfo) override;

  TkvSlideSelectorSchedule* SlideSelector() const noexcept { return FSlideSelector; }

 private:
  TkvSlideSelectorSchedule* FSlideSelector;
};

// The slides of one schedule item straight from the open schedule (one per item frame of the
// contiguous strip): no presentation and no show controller of its own, so Lock and UnLock
// do nothing.
class TkvSlideSelectorSchedule : public TkvSlideSelectorBase {
 public:
  explicit TkvSlideSelectorSchedule(TComponent* AOwner);
  ~TkvSlideSelectorSchedule() override;

  int64_t PresRowID() const noexcept { return FPresRowID; }
  const String& Hash() const noexcept { return FHash; }
  // Any thread (the thumbnail builds read it).
  TkvScheduleSelector* ScheduleSelector() const noexcept { return FScheduleSelector.load(); }
  // Stops the refresh thread, moves the list's handle from the old schedule list's
  // connections to the new one's and forgets the shown item.
  void SetScheduleSelector(TkvScheduleSelector* Value);
  // The schedule list's output size; the rows reloaded at once (no kept selection) when the
  // pair differs from the shown one. A schedule list must be set.
  void Refresh(int64_t aPresRowID, const String& aHash);
  // The schedule database row id of the slide at item Index; 0 for an item row or none.
  int64_t SlideNumToRowID(int32_t Index);
  TkvDataSourceSlideSchedule* DataSourceSlideSchedule() const noexcept { return FDataSourceSlideSchedule; }

 protected:
  TkvDataSourceSelector* CreateDataSource() override;
  void FreeDataSource() override;
  // 36909 (the schedule closes): the refresh thread stops, and the thumbnail handle is reset
  // with its built images saved.
  void HandleSelectorMessage(const Ref<IkvMsgHandleMsg>& Msg) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TkvDataSourceSlideSchedule* FDataSourceSlideSchedule = nullptr;  // the same object as FDataSource
  std::atomic<TkvScheduleSelector*> FScheduleSelector{nullptr};
  int64_t FPresRowID = 0;
  String FHash;
};
