// TkvSlideSelectorBase, the ledger layout and the slide data sources: layouts by editor mode
// and zoom, the next-item indicator, the song-part label keys, and the rows (label colours,
// durations, icons, thumbnails from the handle or built on its thread).
#include "LMctrl.SlideSelector.FMX.h"

#include <cmath>

#include "FMX.Graphics.h"
#include "KV.Bitmap.h"
#include "KV.DataSet.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.SelectorNodes.h"
#include "KV.StyleResource.FMX.h"
#include "KV.Utils.h"
#include "LM.LabelInfo.h"
#include "LM.Presentations.h"
#include "LM.PresentationsQuickInfo.h"
#include "LM.PresentationsRenderer.h"
#include "LM.ShowController.h"
#include "LM.SlideThumbnailBuilder.h"
#include "System.Math.h"
#include "System.Messaging.h"
#include "System.SyncObjs.h"
#include "System.SysUtils.h"

namespace {

using T = TlmSelectorType;

// In these two modes the rows form a node tree and the picture size follows the list's width; in
// the other two the rows are a flat list and the size follows the zoom.
bool OutlineMode(TkvSlideSelectorEditorMode Mode) { return Mode == emEdit || Mode == emThemeEdit; }

// Lock and UnLock of a slide list for the length of a scope.
class TListLock {
 public:
  explicit TListLock(TkvSlideSelectorBase* S) : FS(S) { FS->Lock(); }
  ~TListLock() { FS->UnLock(); }
  TListLock(const TListLock&) = delete;
  TListLock& operator=(const TListLock&) = delete;

 private:
  TkvSlideSelectorBase* FS;
};

// The same for the threads of a list of one presentation, called without the virtual look-up:
// a call the list's end waits for may still run while the end has begun.
class TCopyLock {
 public:
  explicit TCopyLock(TkvSlideSelector* S) : FS(S) { FS->TkvSlideSelector::Lock(); }
  ~TCopyLock() { FS->TkvSlideSelector::UnLock(); }
  TCopyLock(const TCopyLock&) = delete;
  TCopyLock& operator=(const TCopyLock&) = delete;

 private:
  TkvSlideSelector* FS;
};

}  // namespace

// One second is 10,000,000 units, and a part of a second is dropped, not rounded. 37,250,000,000
// units are 3725 s: Sec 5, Min 62 % 60 = 2, Hours (3725 - 120 - 5) / 3600 = 1, so "1:02:05".
// 599,999,999 units give "00:59".
String FormatDuration(int64_t Duration) {
  const int64_t S = Duration / 10000000;
  const int64_t Sec = S % 60;
  const int64_t Min = ((S - Sec) / 60) % 60;
  const int64_t Hours = (S - 60 * Min - Sec) / 3600;
  if (Hours > 0) return Format(u"%d:%.2d:%.2d", {Hours, Min, Sec});
  return Format(u"%.2d:%.2d", {Min, Sec});
}

// --- TlmSlideSelectorLayoutLedger ----------------------------------------------------------------

TlmSlideSelectorLayoutLedger::TlmSlideSelectorLayoutLedger(TkvBaseSelector* aSelector, TlmSelectorType aSelectorType)
    : TlmSelectorLayout(aSelector, aSelectorType) {
  if (FTitleCell) FTitleCell->SetFontStyle(TFontStyles{TFontStyle::fsBold});
  if (FTextOuterHolder) {
    FContentCell = new TkvSelectorTextCell(FTextOuterHolder, u"content");
    FContentCell->SetAlign(TAlignLayout::Top);
    FContentCell->SetAlignVert(taAlignTop);
    FContentCell->Padding()->SetTop(-2);
  }
  // DoInitSelector sets options only on the first layout it builds, so the ledger takes its own
  // from the list here. They are read once: IconCentering or IconSpreadPadding set later does not
  // reach a layout that exists.
  TkvSelectorLayoutOptions Options;
  if (auto* S = dynamic_cast<TkvSlideSelectorBase*>(aSelector)) {
    if (S->IconCentering()) Options.Include(sloIconCentering);
    if (S->IconSpreadPadding()) Options.Include(sloIconSpreadPaddingFirstRow);
  }
  SetOptions(Options);
}

// DoInitSelector hands this function to the layout helper, so that the ledger kind is built as
// this class, with its content cell.
TlmSelectorLayout* TlmSlideSelectorLayoutLedger::Create(TkvBaseSelector* aSelector, TlmSelectorType aSelectorType) {
  return new TlmSlideSelectorLayoutLedger(aSelector, aSelectorType);
}

void TlmSlideSelectorLayoutLedger::AdjustLayout(int32_t aImageWidth, int32_t aImageHeight, float ZoomR) {
  TlmSelectorLayout::AdjustLayout(aImageWidth, aImageHeight, ZoomR);
  if (!FContentCell) return;
  // Read again at each measuring, because a change of the interface colours reaches the layouts
  // through UpdateLayouts.
  FContentCell->SetTextColor(TkvStyleResource::GetColor(u"kv.window.text.clr", String()));
  auto* S = dynamic_cast<TkvSlideSelectorBase*>(Selector());
  const float D = S ? S->DefaultHeight() : 22.0f;
  // The text gets the picture's height less one default row, which leaves room for the title. With
  // a default height of 22 and zoom 50, UpdateLayouts passes 44 + (192 - 44) * 0.5 = 118, so the
  // text is at least 96 high. At zoom 0 it is one default row.
  FContentCell->SetMinHeight(S && S->UserZoom() != 0 ? float(aImageHeight) - D : D);
}

// --- TkvSlideSelectorBase -------------------------------------------------------------------------

TkvSlideSelectorBase::TkvSlideSelectorBase(TComponent* AOwner) : TkvBaseSelector(AOwner) {
  SetAllowsDelete(true);
  SetBackSpaceDelete(true);
  SetMultiSelect(true);
  // The handler captures this list, so the id is kept for the destructor to end the subscription.
  FColorChangedID = TMessageManager::DefaultManager().SubscribeToMessage<TkvInterfaceColorChangedMessage>(
      [this](TObject*, TMessageBase*) { UpdateLayouts(); });
}

TkvSlideSelectorBase::~TkvSlideSelectorBase() {
  // Ends the subscription before anything is freed: a colour message that came later would run
  // UpdateLayouts on a list that is gone.
  TMessageManager::DefaultManager().Unsubscribe<TkvInterfaceColorChangedMessage>(FColorChangedID);
  // The derived list frees its data source in its own destructor (its threads render through
  // what it owns); this one is for a list that did not.
  if (FDataSource) {
    // Cleared before the rows are freed, so that ThumbnailBuilder and the other users of this
    // pointer find none instead of an object that is ending.
    FDataSource = nullptr;
    SetDataSource(nullptr);
  }
}

// Without a data source the cast of the null pointer gives null, so a list that is not initialised
// yet has no handle.
TkvSlideThumbnailBuilderHandle* TkvSlideSelectorBase::ThumbnailBuilder() const {
  auto* DS = dynamic_cast<TkvDataSourceSlideBase*>(FDataSource);
  return DS ? DS->ThumbnailBuilder() : nullptr;
}

void TkvSlideSelectorBase::SetUserZoom(int32_t Value) {
  if (Value == FUserZoom) return;
  FUserZoom = Value >= 100 ? 100 : Value;
  // The layouts are measured before the event fires, so a handler of OnZoomChange reads the
  // picture size of the new zoom.
  UpdateLayouts();
  if (OnZoomChange) OnZoomChange(this);
}

void TkvSlideSelectorBase::SetEditorMode(TkvSlideSelectorEditorMode Value) {
  const TkvSlideSelectorEditorMode Old = FEditorMode.load();
  if (Value == Old) return;
  // The emEdit mode needs a layout of its own kind, and DoInitSelector builds layouts only while
  // the list has none. So a switch into or out of it is refused once a layout is active.
  if (ActiveLayout() && (Old == emEdit || Value == emEdit)) return;
  {
    // The refresh thread reads the mode once under the same lock in LoadDataOnThread, so the mode
    // does not change in the middle of a load. The lock is released again before the layouts are
    // measured.
    TListLock L(this);
    FEditorMode.store(Value);
  }
  const bool Multi = Value == emEdit || Value == emPartial;
  SetMultiSelect(Multi);
  SetCanDrag(Multi);
  UpdateLayouts();
}

void TkvSlideSelectorBase::SetNextIndicator(TkvNextIndicator Value) {
  if (Value == FNextIndicator) return;
  FNextIndicator = Value;
  Repaint();
}

TRect TkvSlideSelectorBase::GetOutputSizeLow() { return FOutputSize; }

void TkvSlideSelectorBase::SetOutputSizeLow(const TRect& Size) {
  FOutputSize = Size;
  // Before the data source exists the size is only stored; DoInitSelector measures the layouts at
  // its end and picks it up then.
  if (FDataSource) UpdateLayouts();
}

void TkvSlideSelectorBase::SetOutputSize(const TRect& Value) {
  // Both the comparison and the store go through the virtual pair, so a derived list that keeps
  // its size elsewhere is compared with its own value.
  if (Value == GetOutputSizeLow()) return;
  SetOutputSizeLow(Value);
}

// Only emNone and emPartial have a ledger to switch to; in the outline modes the flag is just
// stored. Before the first layout is active it is stored too, and DoInitSelector chooses the
// layout by it later.
void TkvSlideSelectorBase::SetShowText(bool Value) {
  if (Value != FShowText) FShowText = Value;
  const TkvSlideSelectorEditorMode Mode = EditorMode();
  if (Mode != emNone && Mode != emPartial) return;
  if (ActiveLayout()) {
    // DoInitSelector builds the ledger as the second layout, so a count above one shows that it is
    // there.
    const String Name = FShowText && LayoutCount() > 1 ? TlmSelectorLayoutValues::GetLayoutName(T::SlideLedger)
                                                       : TlmSelectorLayoutValues::GetLayoutName(T::Slide);
    if (TkvSelectorLayout* L = FindLayout(Name)) SetActiveLayout(L);
    UpdateLayouts();
  }
  if (!FShowText && ActiveLayout()) ActiveLayout()->UpdateVarDims();
}

void TkvSlideSelectorBase::SetThemeEditor(bool Value) {
  if (Value == FThemeEditor) return;
  FThemeEditor = Value;
  ThemeEditorChanged();
}

void TkvSlideSelectorBase::FreeDataSource() {
  // Whole until the handle's calls into it have ended.
  if (auto* Rows = dynamic_cast<TkvDataSourceSlideBase*>(FDataSource)) Rows->EndThreadCalls();
  FDataSource = nullptr;
  SetDataSource(nullptr);
}

void TkvSlideSelectorBase::Loaded() {
  TkvBaseSelector::Loaded();
  if (OnZoomChange) OnZoomChange(this);
}

void TkvSlideSelectorBase::Resize() {
  TkvBaseSelector::Resize();
  // The outline modes derive the picture size from the content width, so a new size needs a new
  // measuring. In the icon modes the size depends on the zoom and the output aspect alone. The
  // last size is kept to skip a resize that changes nothing.
  if (OutlineMode(EditorMode()) && (Width() != FLastWidth || Height() != FLastHeight)) UpdateLayouts();
  FLastWidth = Width();
  FLastHeight = Height();
}

void TkvSlideSelectorBase::NewDataApplied(TkvDataSourceData* Data) {
  TkvBaseSelector::NewDataApplied(Data);
  UpdateLayouts();
}

bool TkvSlideSelectorBase::CanDelete() { return TkvBaseSelector::CanDelete(); }

bool TkvSlideSelectorBase::CanDragLow() { return TkvBaseSelector::CanDragLow(); }

void TkvSlideSelectorBase::GetThumbnailSize(int32_t& Width, int32_t& Height) {
  Height = TkvSlideThumbnailBuilder::GetThumbnailHeight(CurrentScale());
  // The height comes first and the width follows the output aspect: a height of 144 at 4:3 gives
  // 192.
  Width = static_cast<int32_t>(std::lround(double(Height) * double(ScreenAspectRatio())));
}

void TkvSlideSelectorBase::DoInitSelector() {
  // The data source marks a list as initialised, so a second call does nothing. If creating it
  // throws, the pointer stays null and a later call tries again, with the layouts that were built
  // kept by the test of LayoutCount.
  if (FDataSource) return;
  BeginUpdate();
  try {
    // Reached only with FDataSource null, so a source found here was not installed by this method;
    // it is freed before the list's own takes its place.
    if (DataSource()) FreeDataSource();
    const TkvSlideSelectorEditorMode Mode = EditorMode();
    if (LayoutCount() == 0) {
      TkvSelectorLayoutOptions Options;
      TlmSelectorType Kind = T::Slide;
      if (Mode == emEdit) {
        Kind = T::SlideOutline;
      } else if (Mode == emThemeEdit) {
        Kind = T::ThemeOutline;
        Options = TkvSelectorLayoutOptions{sloOutlineLines, sloIconCentering, sloOutlineNoDblClk};
        if (FIconSpreadPadding) Options.Include(sloIconSpreadPaddingFirstRow);
      } else {
        if (FIconCentering) Options.Include(sloIconCentering);
        if (FIconSpreadPadding) Options.Include(sloIconSpreadPaddingFirstRow);
      }
      // The layouts come before the data source because FillRowData writes label colours, icons
      // and durations into the active layout's cells.
      TlmSelectorHelper::BuildLayout(this, Kind)->SetOptions(Options);
      if (Mode == emNone || Mode == emPartial)
        TlmSelectorHelper::BuildLayout(this, T::SlideLedger, &TlmSlideSelectorLayoutLedger::Create);
    }
    TlmSelectorType Active = Mode == emEdit ? T::SlideOutline : Mode == emThemeEdit ? T::ThemeOutline : T::Slide;
    // The outline modes build a single layout, so the count keeps them on it even when ShowText is
    // set.
    if (FShowText && LayoutCount() > 1) Active = T::SlideLedger;
    if (TkvSelectorLayout* L = FindLayout(TlmSelectorLayoutValues::GetLayoutName(Active))) SetActiveLayout(L);
    FDataSource = CreateDataSource();
    RefreshData();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  UpdateLayouts();
  TkvBaseSelector::DoInitSelector();
}

// Measures the layouts for the current mode, then brings the selection into view and stores where
// PaintOverlay puts its arrow. Does nothing until a layout exists, so the setters may call it at
// any time on the main thread.
void TkvSlideSelectorBase::UpdateLayouts() {
  if (LayoutCount() == 0) return;
  const TRect Out = GetOutputSizeLow();
  const float A = float(DivideNoExcept(Out.Width(), Out.Height()));
  {
    // A thumbnail render reads the aspect under this lock, so one render works with one value from
    // start to end.
    TListLock L(this);
    FScreenAspectRatio.store(A);
  }
  auto* Active = dynamic_cast<TlmSelectorLayout*>(ActiveLayout());
  const TkvSlideSelectorEditorMode Mode = EditorMode();
  if (OutlineMode(Mode)) {
    const T Kind = Mode == emEdit ? T::SlideOutline : T::ThemeOutline;
    // An output without a usable aspect gives 0 here, since the division by A is made only when A
    // is positive. The same test guards the second pass below.
    FImageHeight = A > 0 ? ContentRect().Width() / A : 0;
    FImageWidth = FImageHeight * A;
    // The inverse of the icon modes' height formula, so that both kinds of layout scale alike: a
    // content width of 256 at 4:3 is 192 high, which gives (192 - 64) / 128 = 1. Heights under 64
    // give 0; there is no upper limit, so wider lists go above 1.
    const float ZoomR = std::max(FImageHeight - 64.0f, 0.0f) / 128.0f;
    BeginUpdate();
    try {
      TlmSelectorHelper::AdjustLayout(this, Kind, int32_t(std::lround(FImageWidth)), int32_t(std::lround(FImageHeight)),
                                      ZoomR);
      if (Active) {
        // The minimum sizes are dropped so that the thumbnail can shrink to the width the
        // alignment leaves it, which is read back below.
        Active->SetMinItemSpacing(0);
        if (Active->ThumbHolder() && Active->ThumbHolder()->Thumbnail()) {
          Active->ThumbHolder()->Thumbnail()->SetMinWidth(0);
          Active->ThumbHolder()->Thumbnail()->SetMinHeight(0);
        }
      }
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
    if (Active) {
      // The first pass assumes that the picture has the whole content width. The alignment then
      // shows what the thumbnail really gets, and the second pass measures with that: at 4:3 a
      // content width of 320 starts as 320 x 240, and a cell that ends up 280 wide is measured
      // again as 280 x 210.
      Active->ReAlign();
      if (Active->ThumbHolder() && Active->ThumbHolder()->Thumbnail())
        FImageWidth = Active->ThumbHolder()->Thumbnail()->Width();
    }
    BeginUpdate();
    try {
      TlmSelectorHelper::AdjustLayout(this, Kind, int32_t(std::lround(FImageWidth)),
                                      int32_t(std::lround(A > 0 ? FImageWidth / A : 0)), ZoomR);
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
  } else {
    const float ZoomR = float(FUserZoom) / 100.0f;
    // Zoom 0 to 100 maps to heights of 64 to 192. The first zoom of 52 gives 0.52 * 128 + 64 =
    // 130.56, and 174.08 for the width at 4:3, which are passed on as 131 and 174.
    FImageHeight = ZoomR * 128.0f + 64.0f;
    FImageWidth = FImageHeight * A;
    BeginUpdate();
    try {
      if (FShowText) {
        // The ledger starts at two default rows, one for the title and one for text, and reaches
        // the same 192 at zoom 100. The outline width grows along with it from 16 to 32.
        const float D = 2.0f * DefaultHeight();
        SetOutlineWidth(16.0f * (ZoomR + 1.0f));
        FImageHeight = D + (192.0f - D) * ZoomR;
        FImageWidth = FImageHeight * A;
        TlmSelectorHelper::AdjustLayout(this, T::SlideLedger, int32_t(std::lround(FImageWidth)),
                                        int32_t(std::lround(FImageHeight)), ZoomR);
      } else {
        TlmSelectorHelper::AdjustLayout(this, T::Slide, int32_t(std::lround(FImageWidth)),
                                        int32_t(std::lround(FImageHeight)), ZoomR);
      }
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
  }
  // Items count from 1, so an index above 0 means there is a selection. The item heights may have
  // changed, which can move the selected item out of view.
  if (SelectedIndex() > 0) ScrollInView(SelectedIndex(), false);
  Active = dynamic_cast<TlmSelectorLayout*>(ActiveLayout());
  if (Active && Active->SlideHolder()) {
    // The arrow keeps 4 units away from the slide holder on either side. PaintOverlay adds these
    // offsets to the item's left edge.
    FNextIndicatorLeftOffset = Active->SlideHolder()->Left() - 4;
    FNextIndicatorRightOffset = Active->SlideHolder()->Left() + Active->SlideHolder()->Width() + 4;
  }
  Repaint();
}

// Draws a triangle in the selection colour that points at a slide: from the left at the first
// item, or from the right at the last one. An empty list has neither item, so it returns before
// the look-up of a rectangle.
void TkvSlideSelectorBase::PaintOverlay(TCanvas* Canvas) {
  if (!SelectionBrush() || FNextIndicator == niNone || !Canvas) return;
  const int32_t Count = GetCount();
  if (Count == 0) return;
  const TRectF R = GetItemRect(FNextIndicator == niFirst ? 1 : Count);
  // Nothing is drawn for an item that lies wholly above the view or below the part the horizontal
  // scroll bar leaves free.
  if (!(R.Top <= Height() - HScrollBarInfo()->VisibleSize() && R.Bottom >= 0)) return;
  // The arrow is a quarter of the item high, a third of that wide and centred: an item 120 high
  // with its top at 0 gets one 30 high and 10 wide, from 45 to 75 with its tip at 60.
  const float H = R.Height() / 4.0f;
  const float W = H / 3.0f;
  const float Top = R.Top + (R.Height() - H) / 2.0f;
  const float Middle = Top + H / 2.0f;
  const float Bottom = Top + H;
  TPolygon P;
  if (FNextIndicator == niFirst) {
    // Moved left by the arrow's width, so that the tip and not the base ends at the offset.
    const float L = R.Left + FNextIndicatorLeftOffset - W;
    P = {TPointF(L, Top), TPointF(L + W, Middle), TPointF(L, Bottom)};
  } else {
    float L = R.Left + FNextIndicatorRightOffset;
    const float Limit = Width() - VScrollBarInfo()->VisibleSize() - W;
    // When the slide reaches to the right edge, the arrow moves left over it instead of under the
    // vertical scroll bar.
    if (L > Limit) L = Limit;
    P = {TPointF(L + W, Top), TPointF(L, Middle), TPointF(L + W, Bottom)};
  }
  Canvas->Fill()->Assign(SelectionBrush());
  Canvas->Stroke()->Assign(SelectionBrush());
  Canvas->FillPolygon(P, 1.0f);
}

// The base class sees the key first; the song-part labels get only what it left, and only while a
// presentation is shown. FLabelKeyDownData carries the typed state from one key to the next.
bool TkvSlideSelectorBase::ProcessKeyDownLow(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  bool Handled = TkvBaseSelector::ProcessKeyDownLow(Key, KeyChar, Shift);
  TkvPresentation* P = CurrentPresentation();
  if (Handled || !P) return Handled;
  // Stays -1 when the look-up takes the key without naming a slide; the key then counts as handled
  // but the selection does not move.
  int32_t Number = -1;
  Handled = FindLabelJumpSlide(Key, KeyChar, Shift, P, FLabelKeyDownData, Number);
  // The upper bound is at least 1 because std::clamp needs bounds in order, which an empty list
  // would break. In a list of 12 items, 40 selects item 12.
  if (Handled && Number != -1) SelectIndexClamped(std::clamp(Number, 1, std::max(GetCount(), 1)), TShiftState(), true);
  return Handled;
}

// --- TkvDataSourceSlideBase -----------------------------------------------------------------------

// The handle's calls run as readers; closing waits as the writer for those that run, so a
// render still going when the handle's own stop gave up on its thread ends before the rows
// (and the list's show controller it renders through) go.
class TkvDataSourceSlideBase::TThreadCalls {
 public:
  // Fn's result, or Refused once closed.
  template <class R, class F>
  R Run(R Refused, F&& Fn) {
    FSync.BeginRead();
    // Releases the read lock on each way out, also when Fn throws; a lock left behind would keep
    // Close waiting for ever.
    TEndRead End{FSync};
    // Tested with the read lock held until Fn returns, so Close cannot come between the test and
    // the call.
    if (FClosed) return Refused;
    return Fn();
  }
  template <class F>
  void Run(F&& Fn) {
    FSync.BeginRead();
    TEndRead End{FSync};
    if (!FClosed) Fn();
  }
  // The write lock is granted only when no reader is left, so on return no call is running and
  // each later one finds the flag set. Closing twice does no harm.
  void Close() {
    FSync.BeginWrite();
    FClosed = true;
    FSync.EndWrite();
  }

 private:
  struct TEndRead {
    TMultiReadExclusiveWriteSynchronizer& Sync;
    ~TEndRead() { Sync.EndRead(); }
  };
  TMultiReadExclusiveWriteSynchronizer FSync;
  bool FClosed = false;  // written under the write lock, read under a read lock
};

TkvDataSourceSlideBase::TkvDataSourceSlideBase(TkvSlideSelectorBase* ParentSelector)
    : TkvDataSourceSelector(nullptr, OutlineMode(ParentSelector->EditorMode())),
      FSlideSelector(ParentSelector),
      FThreadCalls(std::make_shared<TThreadCalls>()) {
  // Without a builder there is no handle: the rows still work, and LoadThumbnail shows the slides'
  // in-memory pictures.
  if (TkvSlideThumbnailBuilder* Builder = ParentSelector->ThumbnailBuilderOwner()) {
    TkvSlideThumbnailBuilderHandle* H = Builder->CreateHandle();
    H->SetWantAllOnChange(true);
    // The handle can end before the rows do. Clearing the pointer keeps the rows' destructor from
    // deleting it a second time.
    H->SetOnDestroy([this](TkvSlideThumbnailBuilderHandle*) { FThumbnailBuilder.store(nullptr); });
    H->SetOnThreadBuildImage(
        [this, Calls = FThreadCalls](TkvSlideThumbnailBuilderHandle* Sender, TkvSlideThumbnailInfo* Info) {
          Calls->Run([&] { ThreadBuildImage(Sender, Info); });
        });
    H->SetOnChange([this](TkvSlideThumbnailBuilderHandle* Sender) {
      // The list holds row ids of slides whose picture changed. An id that is not among the rows
      // now has index 0 and is skipped; for the others only the thumbnail cell is redrawn, not the
      // whole list.
      const std::unique_ptr<TkvInt64List> Changed = Sender->GetAndClearChangeList();
      if (!Changed) return;
      for (int32_t I = 0; I < Changed->Count(); ++I) {
        const int32_t Index = GetIndex(static_cast<int64_t>(Changed->Items()[I]));
        if (Index != 0) FSlideSelector->InvalidateCellForIndex(Index, u"thumbnailholder");
      }
    });
    FThumbnailBuilder.store(H);
  }
}

TkvDataSourceSlideBase::~TkvDataSourceSlideBase() {
  // The handle's thread renders through the list's show controller: it ends first.
  EndThreadCalls();
  delete FThumbnailBuilder.exchange(nullptr);
  StopRefreshThread();
}

// Must not be called while holding the list's lock: a running build may be waiting for that lock,
// and this call waits for the build.
void TkvDataSourceSlideBase::EndThreadCalls() {
  // As the handle's own end drops its events: the requests its thread still takes build
  // nothing. (No abort here: the handle's abort waits under its thread's lock, which the list's
  // cached-picture look-up takes after the list's lock.)
  FThreadCalls->Close();
}

void TkvDataSourceSlideBase::ThreadBuildImage(TkvSlideThumbnailBuilderHandle*, TkvSlideThumbnailInfo*) {}

int32_t TkvDataSourceSlideBase::GetRecType(int32_t) { return 0; }

int32_t TkvDataSourceSlideBase::GetMaxDepth() { return -1; }

// Gives the item number only. No slide summary is made here, which keeps it cheaper than
// FillRowData.
bool TkvDataSourceSlideBase::FillVarDimsRowData(int32_t Index, TkvBaseDataSet* DataSet) {
  auto* Table = dynamic_cast<TkvDataSet*>(DataSet);
  if (!Table) return false;
  TkvField* F = Table->AddField(u"SlideNo", dtInt);
  Table->AddRecord();
  F->SetAsInteger(Index);
  return true;
}

// A slide that continues a song part takes the colours of the part's start. With item 1 labelled
// "Verse 1" and items 2 and 3 holding text without a label, item 3 goes back over 2 to 1 and gets
// that label's colours.
void TkvDataSourceSlideBase::GetLabelColors(int32_t Index, TAlphaColor& BKColor, TAlphaColor& TXColor, bool& Found) {
  BKColor = 0;
  TXColor = 0;
  Found = false;
  const bool ThemeEdit = FSlideSelector->EditorMode() == emThemeEdit;
  // Back from Index to the first item that decides: one with a label, one with neither label
  // nor content, or the first item.
  for (int32_t I = Index; I >= 1; --I) {
    const std::unique_ptr<TkvPresentationsQuickInfo> Q = GetQuickInfo(I);
    if (!Q) return;
    const String Title = ThemeEdit ? Q->SlideTitle : Q->Title;
    const int32_t Style = ThemeEdit ? 300 : Q->TextStyle;
    // Theme editing leaves the content empty, so the walk never passes an item there: each one is
    // decided by its own title or gets the empty label.
    const String Content = ThemeEdit ? String() : Q->Content;
    std::unique_ptr<TlmLabelInfo> Label;
    if (!Title.empty()) {
      // Item 1 has nothing above it, so with text but no label it falls through to the empty
      // label.
      Label = GetLabelInfo(Title, Style, false);
    } else if (!Content.empty() && I > 1) {
      continue;
    } else {
      Label = GetEmptyLabelInfo();
    }
    if (Label) {
      BKColor = Label->BKColor();
      TXColor = Label->TXColor();
      Found = true;
    }
    return;
  }
}

bool TkvDataSourceSlideBase::FillRowData(int32_t Index, TStrings* Fields, TkvBaseDataSet* DataSet) {
  auto* Table = dynamic_cast<TkvDataSet*>(DataSet);
  if (!Table) return false;
  TkvSlideSelectorBase* S = FSlideSelector;
  // Held for the whole row, because the summary, the colours and the thumbnail are all read from
  // the shown presentation and must belong to the same state of it. LoadThumbnail relies on it as
  // well.
  TListLock Guard(S);
  TkvDataSourceSelector::FillRowData(Index, Fields, DataSet);
  const std::unique_ptr<TkvPresentationsQuickInfo> Q = GetQuickInfo(Index);
  if (!Q) return false;
  bool WantThumbnail = false, WantContent = false;
  // Without a field list neither the content nor the thumbnail is added, which saves the picture
  // look-up.
  if (Fields)
    for (int32_t I = 0; I < Fields->Count(); ++I) {
      if (SameText(Fields->Strings(I), u"thumbnail")) WantThumbnail = true;
      if (SameText(Fields->Strings(I), u"content")) WantContent = true;
    }
  Table->ClearData();
  TkvField* SlideNo = Table->AddField(u"SlideNo", dtInt);
  TkvField* TitleField = Table->AddField(u"Title", dtStr);
  TkvField* ContentField = WantContent ? Table->AddCalculatedField(u"content", dtStr) : nullptr;
  if (WantThumbnail) Table->AddField(u"thumbnail", dtPNG);
  Table->AddRecord();

  const bool ThemeEdit = S->EditorMode() == emThemeEdit;
  const String Title = ThemeEdit ? Q->SlideTitle : Q->Title;
  const String Content = ThemeEdit ? String() : Q->Content;
  TAlphaColor BK = 0, TX = 0;
  bool HasLabel = false;
  GetLabelColors(Index, BK, TX, HasLabel);
  if (ContentField) ContentField->SetAsString(Content);
  SlideNo->SetAsInteger(Index);
  // The title cell shows one line, while the label look-up uses the whole title.
  TitleField->SetAsString(FirstLine(Title));

  // The active layout's cells serve one row after another. Each visibility is therefore set both
  // ways and the fill is always given a colour; a state set only for some rows would stay on for
  // the next one.
  auto* L = dynamic_cast<TlmSelectorLayout*>(S->ActiveLayout());
  if (L) {
    // In the ledger the label colour fills the title above the text; otherwise it fills the holder
    // around the slide.
    TkvSelectorContainer* Box = S->ShowText() ? static_cast<TkvSelectorContainer*>(L->TitleCell()) : L->SlideHolder();
    if (Box) {
      Box->Fill()->SetKind(TBrushKind::Solid);
      // A colour of 0 stands for no label colour, so the style's background is used.
      Box->Fill()->SetColor(BK != 0 ? BK : TkvStyleResource::GetColor(u"kv.window.bk2.clr", String()));
    }
    if (TkvSelectorTextCell* TitleCell = L->TitleCell()) {
      // A slide with text but no label keeps an empty title; only one with neither shows its
      // number, such as "Slide 4".
      if (!Title.empty() || !Content.empty()) {
        TitleCell->SetTextColorNoChange(TX);
        TitleCell->SetEmptyTextNoChange(String());
      } else {
        TitleCell->SetTextColorNoChange(1);
        TitleCell->SetEmptyTextNoChange(u"Slide " + IntToStr(Index));
      }
    }
    if (TlmSelectorThumbHolder* Holder = L->ThumbHolder()) {
      if (Holder->AdvanceIcon()) Holder->AdvanceIcon()->SetVisible(Q->AdvanceAction != 0);
      if (Holder->RepeatIcon()) Holder->RepeatIcon()->SetVisible(Q->Looping);
      if (Holder->VolumeIcon()) Holder->VolumeIcon()->SetVisible(Q->HasAudio);
      // A slide that advances by itself or loops shows its duration even when that is zero, as
      // "00:00".
      const bool ShowDuration = Q->Duration != 0 || Q->AdvanceAction != 0 || Q->Looping;
      if (TkvSelectorTextCell* D = Holder->Duration()) {
        D->SetVisible(ShowDuration);
        if (ShowDuration) {
          const String Text = FormatDuration(Q->Duration);
          D->SetStaticText(Text);
          // Two spaces of room are added to the measured text; without a canvas the old minimum
          // width stays.
          if (TCanvas* C = S->Canvas()) D->SetMinWidth(C->TextWidth(Text + u"  "));
          Table->AddField(u"Duration", dtStr)->SetAsString(Text);
        }
      }
    }
  }
  if (WantThumbnail) {
    int32_t W = 0, H = 0;
    S->GetThumbnailSize(W, H);
    LoadThumbnail(Index, W, H, Table);
  }
  return true;
}

// --- TkvDataSourceSlide ---------------------------------------------------------------------------

TkvDataSourceSlide::TkvDataSourceSlide(TkvSlideSelector* ParentSelector)
    : TkvDataSourceSlideBase(ParentSelector), FSlideSelector(ParentSelector) {
  // These events are set here and not in the base class because they end in methods that only this
  // class has. They pass the same gate as the build event, so EndThreadCalls stops them too.
  if (TkvSlideThumbnailBuilderHandle* H = ThumbnailBuilder()) {
    H->SetWantSaveCache(ParentSelector->WantThumbnailSaveCache());
    H->SetOnFindImage([this, Calls = ThreadCalls()](TkvSlideThumbnailBuilderHandle* Sender, TkvSlideThumbnailInfo* Info,
                                                    TkvBitmap* Image) {
      // Once the gate is closed the answer is false, so the handle is told that no image was
      // found.
      return Calls->Run(false, [&] { return FindImage(Sender, Info, Image); });
    });
    H->SetOnThreadQuickAddImage(
        [this, Calls = ThreadCalls()](TkvSlideThumbnailBuilderHandle* Sender, TkvSlideThumbnailInfo* Info) {
          Calls->Run([&] { ThreadQuickAddImage(Sender, Info); });
        });
  }
}

std::unique_ptr<TkvPresentationsQuickInfo> TkvDataSourceSlide::GetQuickInfo(int32_t Index) {
  TkvPresentation* P = FSlideSelector->CurrentPresentation();
  // Items count from 1 and the presentation's slides from 0, hence the bound test on both sides
  // before Index - 1 is used.
  if (!P || Index < 1 || P->SlideCount() < Index) return nullptr;
  return std::make_unique<TkvPresentationsQuickInfo>(P->Slides(Index - 1));
}

void TkvDataSourceSlide::LoadDataOnThread(TkvThread* Thread, TkvSelectorRefreshOptions, const String&, int32_t,
                                          TkvDataSourceData* NewData) {
  // On an aborted refresh, or without a show controller, the new data stays as it came. The
  // controller is tested before the lock is taken.
  if ((Thread && Thread->AbortThread()) || !FSlideSelector->ShowController()) return;
  TCopyLock Guard(FSlideSelector);
  TkvPresentation* P = FSlideSelector->CurrentPresentation();
  if (!P) return;
  const TkvSlideSelectorEditorMode Mode = FSlideSelector->EditorMode();
  if (OutlineMode(Mode)) {
    TkvSelectorRootNode* Root = NewData->RootNode.get();
    if (!Root) return;
    Root->BeginUpdate();
    // Closes the root's update on every way out, also when a node cannot be created.
    struct TEndUpdate {
      TkvSelectorRootNode* R;
      ~TEndUpdate() { R->EndUpdate(); }
    } End{Root};
    const bool HasMaster = Mode == emThemeEdit && P->SlideCount() > 0 && P->Slides(0)->UID() == u"MASTER";
    // Stored at each load, and reset to false by a load outside the outline modes, so HasMaster
    // always tells about the last rows read.
    FSlideSelector->FHasMaster.store(HasMaster);
    TkvSelectorNode* Top = nullptr;
    for (int32_t I = 0; I < P->SlideCount(); ++I) {
      TkvSlide* Slide = P->Slides(I);
      if (Slide->Hidden()) continue;
      // With a master, Top is set once and the later slides hang under it: MASTER, A and B give
      // one root with two children. Without one, each visible slide becomes a root of its own.
      if (Top && HasMaster) {
        Top->AddChild(new TkvSelectorNode(Slide->RowID()));
      } else {
        Top = Root->AddChild(new TkvSelectorNode(Slide->RowID()));
        Top->SetOptions(TkvSelectorNodeOptions{snoAlwaysExpanded, snoAlwaysHideButton});
      }
    }
    return;
  }
  FSlideSelector->FHasMaster.store(false);
  for (int32_t I = 0; I < P->SlideCount(); ++I) {
    TkvSlide* Slide = P->Slides(I);
    if (!Slide->Hidden()) NewData->BaseIDs->Add(Slide->RowID());
  }
  // This list ignores the search arguments, so all the base rows are visible ones.
  NewData->VisibleIDs->Assign(*NewData->BaseIDs);
}

void TkvDataSourceSlide::LoadThumbnail(int32_t Index, int32_t, int32_t ThumbHeight, TkvBaseDataSet* DataSet) {
  auto* Table = dynamic_cast<TkvDataSet*>(DataSet);
  TkvPresentation* P = FSlideSelector->CurrentPresentation();
  if (!Table || !P || Index < 1 || P->SlideCount() < Index) return;
  TkvSlide* Slide = P->Slides(Index - 1);
  TkvField* ThumbField = Table->AddField(u"thumbnail", dtPNG);
  TkvBitmap* Image = ThumbField->GetBitmap();
  TkvField* Rev = Table->AddField(u"$cache_rev_thumbnail", dtInt64);
  // For these types the presentation's own revision decides whether a picture is current; for the
  // others each slide has its own.
  switch (P->PresentationType()) {
    case ptVideo:
    case ptImage:
    case ptFeed:
    case ptDVD:
    case ptAudio: Rev->SetAsInt64(P->ThumbDesiredRev()); break;
    default: Rev->SetAsInt64(Slide->ThumbDesiredRev()); break;
  }
  // The slide's in-memory picture, which the row shows until a better one is there.
  auto InMemory = [&] {
    if (Slide->Thumbnail())
      Image->Assign(Slide->Thumbnail());
    else
      Image->SetSize(0, 0);
  };
  TkvSlideThumbnailBuilderHandle* H = ThumbnailBuilder();
  const std::unique_ptr<TkvSlideThumbnailInfo> Info(H ? H->CreateThumbnailInfo(Slide, ThumbHeight) : nullptr);
  // Without a handle, or without a request from it, the in-memory picture is all there is and no
  // build is queued.
  if (!Info) {
    InMemory();
    return;
  }
  // The layout's cell holds the picture at this revision already: the field's image is not
  // drawn, so nothing is copied or looked up.
  auto* L = dynamic_cast<TlmSelectorLayout*>(FSlideSelector->ActiveLayout());
  TkvSelectorImageCell* Cell = L && L->ThumbHolder() ? L->ThumbHolder()->Thumbnail() : nullptr;
  if (Cell && Cell->ThumbnailExistsInCache(GetRowID(Index), Info->Revision)) return;
  // The handle's picture goes straight into the field (one copy); only without one does the
  // in-memory picture stand in while the build is queued.
  if (!H->GetThumbnail(Info.get(), Image, false)) {
    InMemory();
    Rev->SetAsInt64(0);
    H->BuildThumbnail(Info.get());
  }
}

bool TkvDataSourceSlide::RenderThumbnail(TkvShowController* ShowController, float AspectRatio,
                                         TkvSlideThumbnailInfo* ThumbnailInfo) {
  return TkvSlideThumbnailBuilderHandle::BuildThumbnailForShowController(ShowController, AspectRatio, ThumbnailInfo);
}

bool TkvDataSourceSlide::ResetContext(TkvShowController* ShowController) {
  TkvPresentationsRenderer* R = ShowController->Renderer();
  // Without a renderer or a context there is nothing to reset, and the false makes
  // ThreadBuildImage give up after its first attempt.
  if (R == nullptr || !R->Context()) return false;
  return R->Context()->ResetNow();
}

void TkvDataSourceSlide::ThreadBuildImage(TkvSlideThumbnailBuilderHandle*, TkvSlideThumbnailInfo* ThumbnailInfo) {
  TkvSlideSelector* S = FSlideSelector;
  TkvShowController* SC = S->ShowController();
  if (!SC || !ThumbnailInfo) return;
  // One reset between two attempts: a slide that keeps failing would otherwise hold this
  // thread for ever (the GL back end's reset succeeds).
  for (int32_t Attempt = 0; Attempt < 2; ++Attempt) {
    bool Good = false;
    {
      // Taken afresh for each attempt and released before the reset, so the main thread can change
      // the presentation in between. That is why the current presentation is tested again each
      // time.
      TCopyLock Guard(S);
      if (!S->CurrentPresentation()) return;
      Good = RenderThumbnail(SC, S->ScreenAspectRatio(), ThumbnailInfo);
      if (S->NeedInvalidate()) {
        S->Repaint();
        S->SetNeedInvalidate(false);
      }
    }
    if (Good) return;
    // If the first render fails and the reset succeeds, the loop renders once more; a second
    // failure just ends it, and the request stays without a picture.
    if (Attempt == 0 && !ResetContext(SC)) return;
  }
}

bool TkvDataSourceSlide::FindImage(TkvSlideThumbnailBuilderHandle*, TkvSlideThumbnailInfo* ThumbnailInfo,
                                   TkvBitmap* Image) {
  // The presentation is read only after the lock is held, and the lock lasts through the search,
  // so the main thread cannot replace it meanwhile.
  TCopyLock Guard(FSlideSelector);
  return TkvSlideThumbnailBuilderHandle::FindImageInPresentation(FSlideSelector->CurrentPresentation(), ThumbnailInfo,
                                                                 Image);
}

void TkvDataSourceSlide::ThreadQuickAddImage(TkvSlideThumbnailBuilderHandle*, TkvSlideThumbnailInfo* ThumbnailInfo) {
  // The same rule as in FindImage, but here the picture goes into the shown presentation, so the
  // lock also keeps the main thread from reading it half changed.
  TCopyLock Guard(FSlideSelector);
  TkvSlideThumbnailBuilderHandle::QuickAddImageToPresentation(FSlideSelector->CurrentPresentation(), ThumbnailInfo);
}
