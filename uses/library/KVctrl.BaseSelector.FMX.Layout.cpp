// Layouts of the lists: columns, scroll bar state, the tile grid and item geometry.
#include "KVctrl.BaseSelector.FMX.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>

#include "KV.DataSet.h"
#include "KV.MsgHandler.h"
#include "KV.SelectorNodes.h"
#include "KV.ThumbnailCache.h"
#include "System.Classes.h"
#include "System.SysUtils.h"

namespace {

// Shared by every layout of the process: the first column ever added gets 1.
std::atomic<int64_t> GColumnID{0};

// Rounds up for counts that aren't negative: 7 items in 3 columns need (7 + 2) / 3 = 3 rows. A
// divisor of zero or less gives 0 instead of a division error.
int32_t CeilDiv(int32_t A, int32_t B) { return B <= 0 ? 0 : (A + B - 1) / B; }

}  // namespace

// ---------------------------------------------------------------------------
// TkvSelectorScrollBarInfo
// ---------------------------------------------------------------------------

TkvSelectorScrollBarInfo::~TkvSelectorScrollBarInfo() {
  // The scroll bar can outlive this object, and its handler captures this, so the handler has to
  // go first.
  if (FScrollBar) FScrollBar->OnChange = nullptr;
}

// The old bar loses its handler, and the new one takes over the whole state kept here. The bar
// isn't owned; null simply detaches.
void TkvSelectorScrollBarInfo::SetScrollBar(TScrollBar* Value) {
  if (FScrollBar && FScrollBar != Value) FScrollBar->OnChange = nullptr;
  FScrollBar = Value;
  UpdateScrollBar();
}

void TkvSelectorScrollBarInfo::SetAlign(TAlignLayout Value) {
  if (FAlign == Value) return;
  FAlign = Value;
  UpdateScrollBar();
}

void TkvSelectorScrollBarInfo::SetBounds(float X, float Y, float AWidth, float AHeight) {
  FBounds = TRectF(X, Y, X + AWidth, Y + AHeight);
  UpdateScrollBar();
}

void TkvSelectorScrollBarInfo::SetMin(float Value) {
  if (FMin == Value) return;
  FMin = Value;
  UpdateScrollBar();
}

void TkvSelectorScrollBarInfo::SetMax(float Value) {
  if (FMax == Value) return;
  FMax = Value;
  UpdateScrollBar();
}

void TkvSelectorScrollBarInfo::SetSmallChange(float Value) {
  if (FSmallChange == Value) return;
  FSmallChange = Value;
  UpdateScrollBar();
}

void TkvSelectorScrollBarInfo::SetViewportSize(float Value) {
  if (FViewportSize == Value) return;
  FViewportSize = Value;
  UpdateScrollBar();
}

// Only the lower limit is applied here. The upper one depends on the viewport, so UpdateVScrollBar
// and UpdateHScrollBar limit the value themselves.
void TkvSelectorScrollBarInfo::SetValue(float Value) {
  Value = std::max(Value, FMin);
  if (FValue == Value) return;
  FValue = Value;
  UpdateScrollBar();
}

void TkvSelectorScrollBarInfo::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  UpdateScrollBar();
}

bool TkvSelectorScrollBarInfo::IsVertical() const {
  return FScrollBar && FScrollBar->Orientation() == TOrientation::Vertical;
}

// The bar's thickness, whether it is shown or not: the width of a vertical bar, the height of a
// horizontal one. CheckDims needs it for bars that it is only considering.
float TkvSelectorScrollBarInfo::Size() const {
  if (!FScrollBar) return 0;
  return IsVertical() ? FScrollBar->Width() : FScrollBar->Height();
}

float TkvSelectorScrollBarInfo::VisibleSize() const { return FScrollBar && FScrollBar->Visible() ? Size() : 0; }

// Tells how much room a bar of this thickness takes from the items. A horizontal bar takes its
// full size; a vertical one does so in a list layout or without an active layout, and lies over
// the items elsewhere. A vertical bar 16 wide thus has size 16 but space 0 in an icon layout.
float TkvSelectorScrollBarInfo::SpaceOf(float ASize) const {
  if (!IsVertical()) return ASize;
  TkvSelectorLayout* Active = FSelector ? FSelector->ActiveLayout() : nullptr;
  return !Active || Active->LayoutType() == sltList ? ASize : 0;
}

float TkvSelectorScrollBarInfo::Space() const { return SpaceOf(Size()); }

float TkvSelectorScrollBarInfo::VisibleSpace() const { return SpaceOf(VisibleSize()); }

// Pushes the whole kept state to the bar. The handler is off meanwhile, because the setters could
// otherwise report half-updated values as scrolling by the user and overwrite FValue. Empty bounds
// are left out, so the bar keeps its place until SetBounds has been given a real area.
void TkvSelectorScrollBarInfo::UpdateScrollBar() {
  if (!FScrollBar) return;
  FScrollBar->OnChange = nullptr;
  FScrollBar->SetAlign(FAlign);
  FScrollBar->SetMin(FMin);
  FScrollBar->SetMax(FMax);
  FScrollBar->SetSmallChange(FSmallChange);
  FScrollBar->SetViewportSize(FViewportSize);
  FScrollBar->SetValue(FValue);
  FScrollBar->SetVisible(FVisible);
  if (!FBounds.IsEmpty()) FScrollBar->SetBounds(FBounds.Left, FBounds.Top, FBounds.Width(), FBounds.Height());
  FScrollBar->OnChange = [this](TObject* Sender) { ScrollBarChange(Sender); };
}

void TkvSelectorScrollBarInfo::ScrollBarChange(TObject* Sender) {
  // Takes the bar's position back into FValue before anyone is told, so that handlers reading
  // Value() and the next UpdateScrollBar see where the user has scrolled to.
  FValue = FScrollBar->Value();
  if (OnChange) OnChange(Sender);
}

// ---------------------------------------------------------------------------
// TkvSelectorColumn
// ---------------------------------------------------------------------------

TkvSelectorColumn::TkvSelectorColumn(TkvSelectorLayout* aLayout, const String& aName, const String& aText,
                                     float aMinWidth, float aDesiredWidth, TkvHeaderColumnOptions aOptions)
    : FLayout(aLayout), FName(aName) {
  // Joining the layout comes first: it hands out the ID by which the setters below find the header
  // column. From here on the layout owns the column.
  FLayout->AddColumn(this);
  SetText(aText);
  SetOptions(aOptions);
  SetMinWidth(aMinWidth);
  SetDesiredWidth(aDesiredWidth);
}

TkvSelectorColumn::~TkvSelectorColumn() {
  // A column deleted on its own takes itself out of the layout. The layout's destructor sets
  // FLayout to null beforehand, and then there is nothing to leave.
  if (FLayout) FLayout->RemoveColumn(this);
}

// Looks the column up by ID because positions in the header change when columns are dragged.
// Header columns of other classes are passed over, and null is returned without a header or a
// match.
TkvSelectorHeaderColumn* FindColumnByID(TkvHeader* Header, int64_t ID) {
  if (!Header) return nullptr;
  for (int32_t I = 0; I < Header->Count(); ++I)
    if (auto* C = dynamic_cast<TkvSelectorHeaderColumn*>(Header->GetHeaderColumn(I)); C && C->ID() == ID) return C;
  return nullptr;
}

// Null whenever GetHeader gives no header, for example while another layout is active. The getters
// then fall back on the column's own fields, and the setters change just those.
TkvSelectorHeaderColumn* TkvSelectorColumn::HeaderColumn() const {
  return FLayout ? FindColumnByID(FLayout->GetHeader(), FID) : nullptr;
}

String TkvSelectorColumn::Text() const {
  TkvSelectorHeaderColumn* H = HeaderColumn();
  return H ? H->Text() : FText;
}

void TkvSelectorColumn::SetText(const String& Value) {
  // The shown text is read before FText changes; without a header column Text() returns FText, and
  // the comparison would no longer see the old value.
  const String Current = Text();
  FText = Value;
  if (Current != Value)
    if (TkvSelectorHeaderColumn* H = HeaderColumn()) H->SetText(Value);
}

void TkvSelectorColumn::SetOptions(TkvHeaderColumnOptions Value) {
  FOptions = Value;
  if (TkvSelectorHeaderColumn* H = HeaderColumn()) H->SetOptions(Value);
}

float TkvSelectorColumn::Width() const {
  TkvSelectorHeaderColumn* H = HeaderColumn();
  return H ? H->Width() : FWidth;
}

void TkvSelectorColumn::SetWidth(float Value) {
  FWidth = Value;
  TkvSelectorHeaderColumn* H = HeaderColumn();
  if (H && H->Width() != Value) H->SetWidth(Value);
}

// Without a header column the position is the sum of the visible widths before this one: after
// columns of 100 and a hidden 50, the third one starts at 100.
float TkvSelectorColumn::Left() const {
  if (TkvSelectorHeaderColumn* H = HeaderColumn()) return H->Position()->X();
  float X = 0;
  for (int32_t I = 0; I < FLayout->ColumnCount(); ++I) {
    TkvSelectorColumn* C = FLayout->GetColumn(I);
    if (C == this) break;
    if (!C->Hidden()) X += C->Width();
  }
  return X;
}

void TkvSelectorColumn::SetMinWidth(float Value) {
  bool Changed = FMinWidth != Value;
  FMinWidth = Value;
  // The desired width may not lie below the minimum, so a higher minimum pulls it up: with a
  // desired width of 80, a minimum of 100 makes both 100.
  if (FMinWidth > FDesiredWidth) {
    FDesiredWidth = FMinWidth;
    Changed = true;
  }
  if (TkvSelectorHeaderColumn* H = HeaderColumn()) {
    // The header must not let the user drag the column narrower than its widest cell, which
    // CalcWidths left in FChildWidth.
    const float Min = std::max(FMinWidth, FChildWidth);
    if (H->MinWidth() != Min) {
      H->SetMinWidth(Min);
      Changed = true;
    }
  }
  if (Changed) FLayout->ReAlign();
}

void TkvSelectorColumn::SetDesiredWidth(float Value) {
  FDesiredWidth = Value;
  FLayout->ReAlign();
}

// Finds the narrowest width that holds the cells of this column in all views, matched by column
// name without regard to case. With a minimum of 40, cells of 55 and 60 and a desired width of 50,
// FChildWidth and FCalcWidth both become 60. Recalc makes the cells work out their sizes again;
// ReAlign passes false because it has just done that through the views.
void TkvSelectorColumn::CalcWidths(bool Recalc) {
  FChildWidth = FMinWidth;
  for (int32_t V = 0; V < FLayout->ViewCount(); ++V) {
    TkvSelectorView* View = FLayout->GetView(V);
    for (int32_t C = 0; C < View->ChildCount(); ++C) {
      TkvSelectorContainer* Child = View->GetChild(C);
      if (!SameText(Child->ColumnName(), FName)) continue;
      if (Recalc) Child->CalcSize();
      FChildWidth = std::max(FChildWidth, Child->CalcWidth());
    }
  }
  if (TkvSelectorHeaderColumn* H = HeaderColumn()) H->SetMinWidth(FChildWidth);
  FCalcWidth = std::max(FDesiredWidth, FChildWidth);
}

// ---------------------------------------------------------------------------
// TkvSelectorLayout
// ---------------------------------------------------------------------------

TkvSelectorLayout::TkvSelectorLayout(TkvBaseSelector* aSelector, const String& aName, TkvSelectorLayoutType aLayoutType)
    : FSelector(aSelector),
      FLayoutType(aLayoutType),
      FName(aName),
      FViewList(std::make_unique<TkvBSViewList>()),
      FThumbnailCache(std::make_unique<TkvThumbnailCache>()) {
  FSelector->AddLayout(this);
  FPadding = std::make_unique<TBounds>();
  FPadding->OnChange = [this](TObject* Sender) { PaddingChanged(Sender); };
}

TkvSelectorLayout::~TkvSelectorLayout() {
  // Set before anything is taken apart: GetHeader then returns null and ReAlign does nothing, so
  // the calls made during teardown can't reach half-freed columns or views.
  FDestroying = true;
  FSelector->RemoveLayout(this);
  FThumbnailCache.reset();
  // Columns and views find their lists gone while they are freed.
  std::vector<std::unique_ptr<TkvSelectorColumn>> Columns = std::move(FColumnList);
  FColumnList.clear();
  // With FLayout cleared, the column destructors don't call RemoveColumn on a layout that is going
  // away.
  for (auto& C : Columns) C->FLayout = nullptr;
  Columns.clear();
  std::unique_ptr<TkvBSViewList> Views = std::move(FViewList);
  Views.reset();
  FPadding.reset();
}

void TkvSelectorLayout::PaddingChanged(TObject*) { ReAlign(); }

void TkvSelectorLayout::Notification(TComponent* AComponent, TOperation Operation) {
  for (int32_t I = 0; I < ViewCount(); ++I) GetView(I)->Notification(AComponent, Operation);
}

TkvSelectorScrollBarInfo* TkvSelectorLayout::HScrollBarInfo() const { return FSelector->HScrollBarInfo(); }
TkvSelectorScrollBarInfo* TkvSelectorLayout::VScrollBarInfo() const { return FSelector->VScrollBarInfo(); }

void TkvSelectorLayout::SetAutoResizeColumnFlag(TkvAutoResizeColumnFlag Value) {
  if (FAutoResizeColumnFlag == Value) return;
  FAutoResizeColumnFlag = Value;
  ReAlign();
}

void TkvSelectorLayout::SetAutoResizeColumn(TkvSelectorColumn* Value) {
  if (FAutoResizeColumn == Value) return;
  FAutoResizeColumn = Value;
  ReAlign();
}

void TkvSelectorLayout::SetOptions(TkvSelectorLayoutOptions Value) {
  if (FOptions == Value) return;
  FOptions = Value;
  SetDimsChanged();
  FSelector->Repaint();
}

void TkvSelectorLayout::SetMinItemSpacing(float Value) {
  if (FMinItemSpacing == Value) return;
  FMinItemSpacing = Value;
  SetDimsChanged();
}

void TkvSelectorLayout::SetZoom(int32_t Value) {
  if (FZoom == Value) return;
  FZoom = Value;
  // Value is a percentage: 150 gives a factor of 1.5. The effect bitmaps are invalidated too, so
  // they are rendered again at the new zoom.
  FZoomSingle = static_cast<float>(Value) / 100.0f;
  ReAlign();
  InvalidateEffects();
}

void TkvSelectorLayout::ClearThumbnailCache(bool WipeRevisionOnly) {
  if (WipeRevisionOnly)
    FThumbnailCache->WipeRevisions();
  else
    FThumbnailCache->Clear();
}

void TkvSelectorLayout::ClearThumbnailCache(const TkvBucketList& RowIDList) { FThumbnailCache->Clear(RowIDList); }

// Gives the item at the top edge of the visible area. Item positions start below the header, so
// its height is added to the scroll value: a value of 100 under a header of 24 looks at y 124. The
// dimensions are brought up to date first.
int32_t TkvSelectorLayout::ScrollItemIndex() {
  UpdateDims();
  return GetNearestItemIndexFromOffset(TPointF(0, VScrollBarInfo()->Value() + FHeaderSize));
}

void TkvSelectorLayout::AddView(TkvSelectorView* View) {
  if (FViewList) FViewList->Add(View->Name(), View);
}

void TkvSelectorLayout::RemoveView(TkvSelectorView* View) {
  // The list is already gone while the layout's destructor frees the views, and a view leaving
  // then has nothing to be removed from.
  if (FViewList) FViewList->Extract(View->Name());
}

void TkvSelectorLayout::AddColumn(TkvSelectorColumn* Column) {
  // IDs come from a counter that all layouts share, so the same ID can't turn up in two layouts
  // that use the same header.
  Column->FID = GColumnID.fetch_add(1, std::memory_order_relaxed) + 1;
  // Takes ownership of the column, which calls this from its own constructor.
  FColumnList.emplace_back(Column);
  if (GetHeader()) AddHeaderColumn(Column);
}

void TkvSelectorLayout::RemoveColumn(TkvSelectorColumn* Column) {
  if (FAutoResizeColumn == Column) FAutoResizeColumn = nullptr;
  RemoveHeaderColumn(Column);
  for (auto It = FColumnList.begin(); It != FColumnList.end(); ++It)
    if (It->get() == Column) {
      (void)It->release();
      FColumnList.erase(It);
      break;
    }
}

TkvSelectorView* TkvSelectorLayout::GetView(int32_t Index) const {
  if (!FViewList) throw EArgumentOutOfRangeException(u"Argument out of range");
  return FViewList->GetItem(Index);
}

TkvSelectorColumn* TkvSelectorLayout::GetColumn(int32_t Index) const {
  if (Index < 0 || Index >= ColumnCount()) throw EArgumentOutOfRangeException(u"Argument out of range");
  return FColumnList[static_cast<size_t>(Index)].get();
}

TkvSelectorView* TkvSelectorLayout::FindView(const String& aName) const {
  return FViewList ? FViewList->Find(aName) : nullptr;
}

int32_t TkvSelectorLayout::IndexOfView(const String& ViewName) const {
  for (int32_t I = 0; I < ViewCount(); ++I)
    if (SameText(GetView(I)->Name(), ViewName)) return I;
  return -1;
}

int32_t TkvSelectorLayout::IndexOfColumnName(const String& aColumnName) const {
  for (int32_t I = 0; I < ColumnCount(); ++I)
    if (SameText(FColumnList[static_cast<size_t>(I)]->Name(), aColumnName)) return I;
  return -1;
}

TkvSelectorColumn* TkvSelectorLayout::FindColumnByName(const String& aColumnName) const {
  const int32_t I = IndexOfColumnName(aColumnName);
  return I < 0 ? nullptr : FColumnList[static_cast<size_t>(I)].get();
}

// The record type is used directly as the index of the view; a type without a view gives null.
TkvSelectorView* TkvSelectorLayout::GetViewByRecType(int32_t RecType) const {
  return RecType >= 0 && RecType < ViewCount() ? GetView(RecType) : nullptr;
}

// NewIndex is the place the column has afterwards: moving 0 to 2 turns A B C D into B C A D.
// Indexes out of range are ignored, and the header makes the same move.
void TkvSelectorLayout::MoveColumn(int32_t CurIndex, int32_t NewIndex) {
  if (CurIndex < 0 || CurIndex >= ColumnCount() || NewIndex < 0 || NewIndex >= ColumnCount()) return;
  std::unique_ptr<TkvSelectorColumn> C = std::move(FColumnList[static_cast<size_t>(CurIndex)]);
  FColumnList.erase(FColumnList.begin() + CurIndex);
  FColumnList.insert(FColumnList.begin() + NewIndex, std::move(C));
  MoveHeaderColumn(CurIndex, NewIndex);
}

// Ignores columns that aren't resizable. An index out of range throws from GetColumn.
void TkvSelectorLayout::SetColumnWidth(int32_t Index, float Width) {
  TkvSelectorColumn* C = GetColumn(Index);
  if (!C->Options().Contains(hcoResizable)) return;
  C->SetDesiredWidthLow(Width);
  SetHeaderColumnWidth(Index, Width);
}

void TkvSelectorLayout::SetHeaderOptions(TkvHeaderOptions Value) {
  if (FHeaderOptions == Value) return;
  FHeaderOptions = Value;
  if (TkvHeader* H = GetHeader()) H->SetOptions(Value);
}

// The selector has one header for all its layouts, so only the active layout may touch it. It is
// also withheld while a layout change waits for the end of an update; UpdateHeader builds the
// columns anew from the fields afterwards. Callers must be ready for null.
TkvHeader* TkvSelectorLayout::GetHeader() const {
  if (FDestroying || FSelector->ActiveLayout() != this) return nullptr;
  if (FSelector->IsUpdating() && FSelector->WantLayoutChanged()) return nullptr;
  return FSelector->Header();
}

void TkvSelectorLayout::UpdateHeader() {
  TkvHeader* H = GetHeader();
  if (!H) {
    // Item positions are offset by FHeaderSize, so it has to be zero whenever no header is shown.
    FHeaderSize = 0;
    return;
  }
  const bool Show = FOptions.Contains(sloShowColumns);
  H->SetVisible(Show);
  FHeaderSize = Show ? H->Height() : 0;
  if (!Show) return;
  H->BeginUpdate();
  H->SetOptions(FHeaderOptions);
  // The header columns are thrown away and rebuilt in the order of FColumnList, which keeps both
  // lists index for index the same.
  H->ClearColumns();
  for (auto& C : FColumnList) AddHeaderColumn(C.get());
  H->EndUpdate();
}

void TkvSelectorLayout::AddHeaderColumn(TkvSelectorColumn* Column) {
  TkvHeader* H = GetHeader();
  if (!H) return;
  auto* HC = new TkvSelectorHeaderColumn(H);
  HC->SetStored(false);
  HC->SetID(Column->ID());
  HC->SetMinWidth(Column->MinWidth());
  // FWidth and FText are read directly, since Width() and Text() prefer a header column's values
  // when they find one.
  HC->SetWidth(Column->FWidth);
  HC->SetText(Column->FText);
  HC->SetOptions(Column->Options());
  HC->SetParent(H);
}

void TkvSelectorLayout::RemoveHeaderColumn(TkvSelectorColumn* Column) {
  // Deleting null does nothing, so a column without a counterpart in the header needs no check.
  delete FindColumnByID(GetHeader(), Column->ID());
}

void TkvSelectorLayout::MoveHeaderColumn(int32_t CurIndex, int32_t NewIndex) {
  if (TkvHeader* H = GetHeader()) H->MoveColumn(CurIndex, NewIndex);
}

void TkvSelectorLayout::SetHeaderColumnWidth(int32_t Index, float Width) {
  if (TkvSelectorHeaderColumn* HC = GetColumn(Index)->HeaderColumn()) HC->SetWidth(Width);
}

void TkvSelectorLayout::SetSortColumn(const String& SortField, TkvSortOrder SortOrder) {
  if (TkvSelectorColumn* C = FindColumnByName(SortField)) FSelector->SetHeaderSortOrder(C->ID(), SortOrder);
}

void TkvSelectorLayout::HeaderColumnDrag(TkvHeader*, int32_t FromIndex, int32_t ToIndex) {
  if (FromIndex < 0 || FromIndex >= ColumnCount() || ToIndex < 0 || ToIndex >= ColumnCount()) return;
  // The header has moved its own column already.
  std::unique_ptr<TkvSelectorColumn> C = std::move(FColumnList[static_cast<size_t>(FromIndex)]);
  FColumnList.erase(FColumnList.begin() + FromIndex);
  FColumnList.insert(FColumnList.begin() + ToIndex, std::move(C));
  // The realign is queued as a message instead of being run in the middle of the header's drag
  // event.
  TkvMsgHandler::Queue(FSelector->MsgHandle(), KVSELECTOR_MSG_REALIGN, 0, 0);
}

void TkvSelectorLayout::HeaderColumnResize(TkvHeader*, TkvHeaderColumn* Column) {
  const int32_t I = Column->ColumnIndex();
  if (I < 0 || I >= ColumnCount()) return;
  // SetDesiredWidth realigns the layout itself, so only the repaint is left to do.
  GetColumn(I)->SetDesiredWidth(Column->Width());
  FSelector->Repaint();
}

// Adjusts a width while the user drags a column's edge, when one column is meant to fill the row.
// Width and Allow go back to the header. Begin and end only switch FHeaderSizing and, at the end,
// realign and put the header back at the scroll position. With arcfNone or arcfAll the drag isn't
// touched.
void TkvSelectorLayout::HeaderColumnTrack(TkvHeader* Header, TkvHeaderColumn* Column, float& Width,
                                          TkvHeaderColumnTrackState State, bool& Allow) {
  switch (State) {
    case ctsTrackBegin: FHeaderSizing = true; return;
    case ctsTrackEnd:
      FHeaderSizing = false;
      ReAlign();
      if (Header) Header->Position()->SetX(-HScrollBarInfo()->Value());
      return;
    case ctsTrackResize: break;
  }
  if (FAutoResizeColumnFlag == arcfNone || FAutoResizeColumnFlag == arcfAll) return;
  const int32_t Tracked = Column->ColumnIndex();
  if (Tracked < 0 || Tracked >= ColumnCount()) return;
  const float Avail = AvailableWidth();
  float Others = 0;
  for (int32_t I = 0; I < ColumnCount(); ++I) {
    if (I == Tracked) continue;
    TkvSelectorColumn* C = GetColumn(I);
    TkvSelectorHeaderColumn* HC = C->HeaderColumn();
    // The header column's options decide where there is one; the column's own state stands in
    // otherwise.
    if (HC ? HC->Options().Contains(hcoHidden) : C->Hidden()) continue;
    Others += C->Width();
  }
  if (Avail >= Others + Width) {
    TkvSelectorColumn* TC = GetColumn(Tracked);
    // With 500 available, the others at 300 and a drag to 150, the column is set to 200 and so
    // fills the row, unless 200 is its desired width already.
    if (TC->DesiredWidth() != Avail - Others) {
      // The column snaps to fill the row.
      Width = Avail - Others;
      Allow = true;
    } else {
      // The slack goes to the next resizable visible column.
      Allow = false;
      // The column fills the row already and is being narrowed: at 500 available, others 300 and a
      // drag to 180, the slack of 20 goes to a column further right. Without one the drag is
      // refused.
      const float Slack = Avail - (Others + Width);
      for (int32_t I = Tracked + 1; I < ColumnCount(); ++I) {
        TkvSelectorColumn* C = GetColumn(I);
        TkvSelectorHeaderColumn* HC = C->HeaderColumn();
        if (!HC || !HC->Options().Contains(hcoResizable) || HC->Options().Contains(hcoHidden)) continue;
        HC->SetWidth(HC->Width() + Slack);
        C->SetDesiredWidth(HC->Width());
        Allow = true;
        break;
      }
    }
    FResizeSnapped = true;
  } else {
    // Here the columns no longer fit the row. A snapped column resists until the drag makes it
    // wider than it is now; then the snap is released.
    Allow = !FResizeSnapped || Width > Column->Width();
    if (Allow) FResizeSnapped = false;
  }
}

void TkvSelectorLayout::HeaderColumnSort(TkvHeader*, TkvHeaderColumn* Column) {
  TkvDataSourceSelector* DS = FSelector->DataSource();
  const int32_t I = Column->ColumnIndex();
  if (!DS || I < 0 || I >= ColumnCount()) return;
  // The column's name serves as the name of the sort field.
  DS->SetSort(GetColumn(I)->Name(), Column->SortOrder());
}

void TkvSelectorLayout::HeaderColumnVisibility(TkvHeader*, TkvHeaderColumn*) {
  ReAlign();
  UpdateDims();
  TkvHeader* H = FSelector->Header();
  // The header scrolls sideways with the items, so it is moved left by the scroll value. During a
  // drag of a column's edge this is left to the end of the drag.
  if (H && !FHeaderSizing) H->Position()->SetX(-HScrollBarInfo()->Value());
}

void TkvSelectorLayout::HeaderColumnOptions(TkvHeader*, TkvHeaderColumn* Column) {
  auto* HC = dynamic_cast<TkvSelectorHeaderColumn*>(Column);
  if (!HC) return;
  for (int32_t I = 0; I < ColumnCount(); ++I) {
    TkvSelectorColumn* C = GetColumn(I);
    // Matched by ID, and passed on only if the options differ: SetOptions writes back to the
    // header column, which could raise this event again without end.
    if (C->ID() != HC->ID()) continue;
    if (C->Options() != HC->Options()) C->SetOptions(HC->Options());
    return;
  }
}

// Picks the column that takes up the spare width. First and last skip hidden columns: with the
// last of three hidden, arcfLast gives the second. If all are hidden the result is null, as it is
// for arcfNone, arcfAll and a layout without columns.
TkvSelectorColumn* TkvSelectorLayout::GetAutoResizeColumn() const {
  const int32_t N = ColumnCount();
  if (N == 0) return nullptr;
  TkvSelectorColumn* Found = nullptr;
  switch (FAutoResizeColumnFlag) {
    case arcfSpecific:
      if (FAutoResizeColumn && !FAutoResizeColumn->Hidden()) return FAutoResizeColumn;
      return GetColumn(0);
    case arcfLast: {
      int32_t I = N - 1;
      while (I >= 1 && GetColumn(I)->Hidden()) --I;
      Found = GetColumn(I >= 1 ? I : 0);
      break;
    }
    case arcfFirst: {
      int32_t I = 0;
      while (I < N - 1 && GetColumn(I)->Hidden()) ++I;
      Found = GetColumn(I);
      break;
    }
    case arcfNone:
    case arcfAll: return nullptr;
  }
  return Found && !Found->Hidden() ? Found : nullptr;
}

int32_t TkvSelectorLayout::ItemCount() const { return FSelector->GetCount(); }

// Null means that there is no data source or no view for the item's record type; GetItemRect and
// the measuring code then treat the item as having no extent.
TkvSelectorView* TkvSelectorLayout::ViewOfItem(int32_t Index) const {
  TkvDataSourceSelector* DS = FSelector->DataSource();
  if (!DS) return nullptr;
  // Every record type an item reports has its view: with one view, all items are of type 0.
  if (ViewCount() == 1) return FViewList->GetItemSafe(0);
  return GetViewByRecType(DS->GetRecType(Index));
}

float TkvSelectorLayout::AvailableWidth() const {
  // While FScrollBarCrack is set, the vertical bar's space isn't taken off, so the columns may use
  // the full width.
  return FSelector->Width() - (FScrollBarCrack ? 0.0f : VScrollBarInfo()->VisibleSpace());
}

// Decides how item positions are found. If all views have one fixed height, FUseCalcMethod is set
// and positions are computed from row and column; otherwise each item's height is kept in
// FHeightBuffer. The boxes are walked with a stack, since they nest to any depth.
void TkvSelectorLayout::UpdateVarDimsFlags() {
  FUseVarHeight = FUseVarWidth = FUseMultiViewHeight = false;
  float PrevHeight = -1;
  for (int32_t V = 0; V < ViewCount(); ++V) {
    TkvSelectorView* View = GetView(V);
    bool VH = false, VW = false;
    std::vector<TkvSelectorContainer*> Stack;
    for (int32_t C = View->ChildCount() - 1; C >= 0; --C) Stack.push_back(View->GetChild(C));
    while (!Stack.empty()) {
      TkvSelectorContainer* B = Stack.back();
      Stack.pop_back();
      VH = VH || B->UseVarHeight();
      VW = VW || B->UseVarWidth();
      for (int32_t C = B->ChildCount() - 1; C >= 0; --C) Stack.push_back(B->GetChild(C));
    }
    View->SetUseVarHeight(VH);
    View->SetUseVarWidth(VW);
    FUseVarHeight = FUseVarHeight || VH;
    FUseVarWidth = FUseVarWidth || VW;
    // A PrevHeight of -1 marks the first view, which has nothing to be compared with. Views of 20,
    // 20 and 30 set the flag.
    if (PrevHeight != -1 && View->Height() != PrevHeight) FUseMultiViewHeight = true;
    PrevHeight = View->Height();
  }
  // Varying heights already need a height for each item, so they take precedence over fixed
  // heights that differ by view.
  if (FUseVarHeight) FUseMultiViewHeight = false;
  FUseCalcMethod = !FUseVarHeight && !FUseMultiViewHeight;
}

void TkvSelectorLayout::MeasureItemHeight(int32_t Index) {
  TkvSelectorView* View = ViewOfItem(Index);
  if (!View) return;
  // Items count from 1 and the buffer from 0. The buffer must have been sized for the item before
  // this call.
  float& Entry = FHeightBuffer[static_cast<size_t>(Index - 1)];
  if (View->UseVarHeight()) {
    // A height measured before stays until the view wants new ones.
    if (!View->WantNewVarHeights() && Entry != 0) return;
    View->AlignItem(Index);
  }
  Entry = View->Height();
}

// Lays out everything that depends on widths: the views work out their sizes, the columns get
// their widths, the views are stretched to the content, and item heights are measured where they
// vary. During an update or without a data source the request is only noted. It ends by marking
// the dimensions as changed, so that columns, rows and scroll bars are worked out next by
// CheckDims.
void TkvSelectorLayout::ReAlign() {
  if (FDestroying) return;
  TkvDataSourceSelector* DS = FSelector->DataSource();
  if (FSelector->IsUpdating() || !DS) {
    FSelector->SetWantReAlign(true);
    return;
  }
  FSelector->SetWantReAlign(false);
  TkvHeader* Header = GetHeader();
  if (Header) Header->BeginUpdate();
  // Ends the header's update on an early way out, such as an exception; the normal path does so
  // itself further down.
  struct TEndHeader {
    TkvHeader* H;
    ~TEndHeader() {
      if (H) H->EndUpdate();
    }
  } EndHeader{Header};
  TkvSelectorColumn* AutoColumn = GetAutoResizeColumn();
  for (int32_t V = 0; V < ViewCount(); ++V) {
    TkvSelectorView* View = GetView(V);
    // The outline depth has to be known before CalcSize, which works out the view's sizes.
    View->SetOutlineDepth(FLayoutType == sltOutline ? DS->GetMaxDepth() : 0);
    View->CalcSize();
  }
  int32_t Visible = 0;
  float SumA = 0, SumCalc = 0;
  for (auto& C : FColumnList) {
    if (C->Hidden()) continue;
    ++Visible;
    C->CalcWidths(false);
    // SumA is the least width: the column that takes the slack counts only with its cells' width,
    // the others with their calculated one. SumCalc adds the calculated widths of all visible
    // columns.
    SumA += C.get() == AutoColumn || FAutoResizeColumnFlag == arcfAll ? C->ChildWidth() : C->CalcWidth();
    SumCalc += C->CalcWidth();
  }
  // Views of different widths: the value taken at the last view is kept.
  float Content = SumA;
  for (int32_t V = 0; V < ViewCount(); ++V) Content = std::max(GetView(V)->CalcWidth(), SumA);
  const float Avail = AvailableWidth();
  Content = std::max(Avail, Content);
  if (FAutoResizeColumnFlag == arcfAll) {
    for (auto& C : FColumnList)
      if (!C->Hidden()) C->SetWidth(Content > SumA ? Content / static_cast<float>(Visible) : C->ChildWidth());
  } else {
    if (AutoColumn && ((FResizeSnapped && Avail >= SumA) || Avail >= SumCalc)) {
      // With 500 available, 300 for the others and cells 80 wide, SumA is 380 and the column
      // becomes 80 + 120 = 200, which fills the row exactly.
      AutoColumn->SetWidth(AutoColumn->ChildWidth() + (Avail - SumA));
      AutoColumn->SetDesiredWidthLow(AutoColumn->Width());
      FResizeSnapped = true;
    } else {
      if (AutoColumn && FResizeSnapped && SumA > Avail) {
        // The row had been filled before but is too narrow now, so the column falls back to its
        // minimum and the rest is left to scrolling.
        AutoColumn->SetWidth(AutoColumn->MinWidth());
        AutoColumn->SetDesiredWidthLow(AutoColumn->Width());
      } else {
        Content = std::max(SumCalc, Content);
      }
      FResizeSnapped = false;
    }
    for (auto& C : FColumnList)
      if (!C->Hidden() && C.get() != AutoColumn) C->SetWidth(C->CalcWidth());
  }
  // The header places its columns before the cells take their extent.
  if (Header) {
    // Cleared so that the guard doesn't end the header's update a second time.
    EndHeader.H = nullptr;
    Header->EndUpdate();
  }
  for (int32_t V = 0; V < ViewCount(); ++V) {
    TkvSelectorView* View = GetView(V);
    // Tiles of an icon layout keep their own width; items of the other layouts span the content
    // inside the padding.
    if (FLayoutType == sltIcon)
      View->SetBounds(View->Left(), View->Top(), View->CalcWidth(), View->CalcHeight());
    else
      View->SetBounds(View->Left(), View->Top(), Content - FPadding->Left() - FPadding->Right(), View->CalcHeight());
  }
  // CheckDims compares this with the bar it decides on, to see whether the widths were worked out
  // for the right bar.
  FLastVScrollBarSize = VScrollBarInfo()->VisibleSize();
  FScrollWidth = Content + VScrollBarInfo()->VisibleSpace();
  if (Header && !Header->Dragging()) Header->SetWidth(FScrollWidth);
  UpdateVarDimsFlags();
  if (FUseVarHeight || FUseMultiViewHeight) {
    const int32_t Count = ItemCount();
    // Varying heights are looked at each time. Fixed heights that differ by view need measuring
    // again only when the number of items has changed.
    if (FUseVarHeight || static_cast<int32_t>(FHeightBuffer.size()) != Count) {
      FLastItemRectIndex = -1;
      // Heights already measured stay unless the view wants new ones.
      FHeightBuffer.resize(static_cast<size_t>(Count), 0.0f);
      if (FSelector->Sizing() > 0) {
        // While the form is drag-resized only the items on screen are measured; the rest
        // waits for the end of the resize.
        FSelector->SetWantFullRealign(true);
        // Starts at the item that tops the list during the resize, at the earliest at 1, and stops
        // below the lower edge of the list.
        for (TkvSelectorItemWalk W(FSelector, std::max(1, FSelector->SizeScrollIndex())); !W.Done(); W.Next()) {
          MeasureItemHeight(W.Index());
          const TRectF R = W.Rect();
          if (R.Bottom < 0 || R.Height() == 0 || R.Top > FSelector->Height()) break;
        }
      } else {
        for (int32_t I = 1; I <= Count; ++I) MeasureItemHeight(I);
        // Cleared only after all items were measured; a partial pass leaves the request standing
        // for the full realign.
        for (int32_t V = 0; V < ViewCount(); ++V) GetView(V)->SetWantNewVarHeights(false);
      }
    }
  }
  SetDimsChanged();
  FSelector->Repaint();
}

// Tries out one combination of scroll bars: works out columns, rows and total height as if the
// given bars were shown. The output values are the bars' size and space, zero for a bar left out,
// and the height that remains for items. CheckDims calls it with growing combinations until the
// content fits.
void TkvSelectorLayout::CalcColsRows(bool WithV, bool WithH, TkvSelectorView* View, const TRectF& LastRect,
                                     float& VSize, float& VSpace, float& HSize, float& HSpace, float& AvailHeight) {
  VSize = VSpace = HSize = HSpace = 0;
  if (WithV) {
    VSize = VScrollBarInfo()->Size();
    VSpace = VScrollBarInfo()->Space();
  }
  if (WithH) {
    HSize = HScrollBarInfo()->Size();
    HSpace = HScrollBarInfo()->Space();
  }
  const float Spacing = MinItemSpacing();
  const float PL = FPadding->Left(), PR = FPadding->Right();
  // The leading spacing is taken off, then each tile counts with its own: at width 640, tile 150,
  // spacing 10 and no padding, 630 / 160 gives 3 columns. Even a list narrower than a tile has one
  // column.
  FCols = static_cast<int32_t>(std::trunc(
      std::max(1.0f, (FSelector->Width() - Spacing - PL - PR - VSpace) / std::max(1.0f, View->Width() + Spacing))));
  const int32_t Count = ItemCount();
  FRows = CeilDiv(Count, std::max(FCols, 1));
  AvailHeight = FSelector->Height() - FHeaderSize - HSpace;
  // With equal heights the total is computed: 4 rows of 100 with spacing 10 make 4 * 110 + 10 =
  // 450 plus padding. Otherwise it ends at the bottom of the last item, less the header that its
  // rectangle includes.
  if (FUseCalcMethod)
    FTotalHeight =
        static_cast<float>(FRows) * (View->Height() + Spacing) + Spacing + FPadding->Top() + FPadding->Bottom();
  else
    FTotalHeight = LastRect.Bottom - FHeaderSize + FPadding->Bottom();
  FTotalHeight += std::max(4.0f - Spacing, 0.0f) + 1.0f;
  // A list that sizes itself to its content takes the height its items need.
  if (FSelector->AutoSize() && FTotalHeight != AvailHeight) {
    // The list grows or shrinks by just the difference. A Resize set off by this finds
    // FInDimsChanged set, and CheckDims leaves at once.
    FSelector->SetHeight(FSelector->Height() + FTotalHeight - AvailHeight);
    AvailHeight = FSelector->Height() - FHeaderSize - HSpace;
  }
}

// A horizontal bar is needed when even a single tile with its spacing on both sides is wider than
// the room beside the vertical bar. An empty list needs none.
bool TkvSelectorLayout::NeedsHScrollBar(TkvSelectorView* View, float VSpace) const {
  const float Spacing = MinItemSpacing();
  return View->Width() + 2 * Spacing > FSelector->Width() - FPadding->Left() - FPadding->Right() - VSpace &&
         ItemCount() > 0;
}

// Works out columns, rows and scroll bars after something marked the dimensions as changed, and
// does nothing otherwise. During an update the request is noted for later. AUpdateScrollBars false
// leaves the bars as they are.
void TkvSelectorLayout::CheckDims(bool AUpdateScrollBars) {
  if (FLayoutType != sltIcon) FMinItemSpacing = 0;
  if (!FDimsChanged) return;
  if (ViewCount() == 0) {
    FCols = 0;
    return;
  }
  // ReAlign and a change of height can lead back here while a pass is running.
  if (FInDimsChanged) return;
  if (FSelector->IsUpdating()) {
    FSelector->SetWantCheckDims(true);
    return;
  }
  FSelector->SetWantCheckDims(false);
  FInDimsChanged = true;
  struct TExit {
    TkvSelectorLayout* L;
    // Both flags are cleared together at the end, so the mark that ReAlign sets during the pass
    // doesn't cause another round.
    ~TExit() { L->FDimsChanged = L->FInDimsChanged = false; }
  } Exit{this};

  TkvSelectorView* View = GetView(0);
  const int32_t Count = ItemCount();
  // The last item's bottom gives the total height where heights vary; with equal heights it isn't
  // needed.
  const TRectF LastRect = FUseCalcMethod ? TRectF() : GetItemRect(Count);
  const float Spacing = MinItemSpacing();
  float VSize = 0, VSpace = 0, HSize = 0, HSpace = 0, AvailHeight = 0;
  int32_t Pass = 0;
  for (;;) {
    ++Pass;
    bool TookH = false;
    // Tried without bars first. A vertical bar is added if the height doesn't suffice, and since
    // it can take width, the horizontal one is checked after it.
    CalcColsRows(false, false, View, LastRect, VSize, VSpace, HSize, HSpace, AvailHeight);
    if (FTotalHeight > AvailHeight) {
      CalcColsRows(true, false, View, LastRect, VSize, VSpace, HSize, HSpace, AvailHeight);
      if (NeedsHScrollBar(View, VSpace)) {
        CalcColsRows(true, true, View, LastRect, VSize, VSpace, HSize, HSpace, AvailHeight);
        TookH = true;
      }
    } else if (View->Width() + 2 * Spacing > FSelector->Width() - FPadding->Left() - FPadding->Right() && Count > 0) {
      // The horizontal bar takes height, which can make the vertical one necessary after all.
      CalcColsRows(false, true, View, LastRect, VSize, VSpace, HSize, HSpace, AvailHeight);
      if (FTotalHeight > AvailHeight)
        CalcColsRows(true, true, View, LastRect, VSize, VSpace, HSize, HSpace, AvailHeight);
    }
    // The calls above can have made another layout active, and the shared scroll bars belong to
    // that one then.
    if (FSelector->ActiveLayout() != this) return;
    if (AUpdateScrollBars) UpdateScrollBars(VSize, HSize, VSpace);
    // The widths were worked out with this very bar size, so they hold. Otherwise they are worked
    // out again, and a second pass follows only if the horizontal bar has become needless through
    // that. Pass limits this to two rounds, so that two states can't alternate forever.
    if (FLastVScrollBarSize == VSize) break;
    ReAlign();
    if (!(TookH && !NeedsHScrollBar(View, VSpace) && Pass < 2)) break;
  }
  if (TControl* Content = FSelector->Content()) {
    // Alignment is switched off so that the bounds set next stay: the content covers the list less
    // the space of the bars.
    Content->SetAlign(TAlignLayout::None);
    Content->SetBoundsRect(FSelector->ContentRect());
  }
}

// Sets up the vertical bar or hides it when VSize is 0. If it turns out that there is nothing to
// scroll, VSize is set to 0 for the caller and true is returned.
bool TkvSelectorLayout::UpdateVScrollBar(float& VSize, float HSize) {
  TkvSelectorScrollBarInfo* V = VScrollBarInfo();
  bool Dropped = false;
  if (VSize != 0) {
    // The viewport shrinks before the maximum does, so that it is at no time larger than the
    // range.
    if (V->ViewportSize() > FTotalHeight) V->SetViewportSize(FTotalHeight);
    V->SetMax(FTotalHeight);
    V->SetViewportSize(FSelector->Height() - HSize - FHeaderSize);
    V->SetSmallChange(FUseCalcMethod ? GetView(0)->Height() : FSelector->DefaultHeight());
    // The top item the list keeps, unless the list is scrolling itself.
    const int32_t Top = FSelector->ScrollIndex();
    if (!FSelector->InVScroll() && Top >= 1 && Top <= ItemCount())
      V->SetValue(GetItemRect(Top).Top - MinItemSpacing() - FSelector->ScrollOffset());
    // Limits the position to the end of the content: a maximum of 1000 and a viewport of 300 allow
    // at most 701.
    V->SetValue(std::min(V->Value(), V->Max() - V->ViewportSize() + 1));
    if (V->Max() == V->ViewportSize()) {
      VSize = 0;
      Dropped = true;
    } else {
      V->SetVisible(true);
      // The list is repainted only if the position has really moved since the last time.
      if (FSelector->LastVScrollPos() != V->Value()) {
        FSelector->SetLastVScrollPos(V->Value());
        FSelector->Repaint();
      }
    }
  }
  // Also reached when the bar was dropped just above. A list without a bar shows its start, so the
  // position goes back to 0.
  if (VSize == 0) {
    V->SetVisible(false);
    V->SetValue(0);
    FSelector->SetLastVScrollPos(0);
  }
  return Dropped;
}

bool TkvSelectorLayout::UpdateHScrollBar(float& HSize, float VSpace) {
  TkvSelectorScrollBarInfo* H = HScrollBarInfo();
  if (!H->ScrollBar()) return false;
  bool Dropped = false;
  if (HSize != 0) {
    // FScrollWidth includes the vertical bar's space, which is taken off again here; the range is
    // never narrower than a tile with its spacing.
    const float Max = std::max(GetView(0)->Width() + 2 * MinItemSpacing(), FScrollWidth - VSpace);
    if (H->ViewportSize() > Max) H->SetViewportSize(Max);
    H->SetMax(Max);
    H->SetViewportSize(FSelector->Width() - VSpace);
    H->SetSmallChange(10);
    H->SetValue(std::min(H->Value(), H->Max() - H->ViewportSize() + 1));
    if (H->Max() == H->ViewportSize()) {
      HSize = 0;
      Dropped = true;
    } else {
      H->SetVisible(true);
    }
  }
  if (HSize == 0) {
    if (H->Visible()) {
      H->SetVisible(false);
      FSelector->Repaint();
    }
    H->SetValue(0);
  }
  return Dropped;
}

void TkvSelectorLayout::UpdateScrollBars(float VSize, float HSize, float VSpace) {
  TkvSelectorScrollBarInfo* V = VScrollBarInfo();
  TkvSelectorScrollBarInfo* H = HScrollBarInfo();
  UpdateVScrollBar(VSize, HSize);
  // Once the horizontal bar is dropped, HSize is 0 and the vertical bar has a larger viewport, so
  // it is set up again and may go as well.
  if (UpdateHScrollBar(HSize, VSpace)) UpdateVScrollBar(VSize, HSize);
  // True when the content overflows by no more than the horizontal bar's height: a bar of 16, a
  // maximum of 510 and a viewport of 500 overflow by 10. AvailableWidth uses it at the next
  // realign.
  FScrollBarCrack = HSize >= V->Max() - V->ViewportSize();
  if (V->Visible()) {
    V->SetAlign(TAlignLayout::None);
    // The vertical bar starts below the header and ends above the horizontal one, which in turn
    // stops short of it, so the corner stays free.
    V->SetBounds(FSelector->Width() - VSize, FHeaderSize, VSize,
                 FSelector->Height() - FHeaderSize - (H->Visible() ? HSize : 0));
  }
  if (H->Visible()) {
    H->SetAlign(TAlignLayout::None);
    H->SetBounds(0, FSelector->Height() - HSize, FSelector->Width() - (V->Visible() ? VSize : 0), HSize);
  }
}

// Gives the place of an item, counted from 1, with the header's height included but no scrolling
// taken off. Equal heights are computed from row and column, other ones summed from FHeightBuffer.
// Without views, data source or items the rectangle is empty.
TRectF TkvSelectorLayout::GetItemRect(int32_t Index) {
  if (ViewCount() == 0 || Index == 0) return TRectF();
  TkvSelectorView* View = ViewOfItem(Index);
  if (!View) return TRectF();
  const int32_t N = Index - 1;
  const float Spacing = MinItemSpacing();
  if (FUseCalcMethod) {
    if (FCols == 0 || ItemCount() == 0) return TRectF();
    // Item 6 in 4 columns has N = 5 and so stands in row 1, column 1, both counted from 0.
    const int32_t Row = N / FCols, Col = N % FCols;
    const float L = Spacing + (View->Width() + Spacing) * static_cast<float>(Col);
    const float T = Spacing + (View->Height() + Spacing) * static_cast<float>(Row) + FHeaderSize;
    TRectF R(L, T, L + View->Width(), T + View->Height());
    // The width left over beside the tiles: 640 less 3 * 160 + 10 leaves 150 without padding.
    const float Free = FSelector->Width() - VScrollBarInfo()->VisibleSpace() - FPadding->Left() - FPadding->Right() -
                       ((View->Width() + Spacing) * static_cast<float>(FCols) + Spacing);
    if (FLayoutType == sltIcon && FOptions.Contains(sloIconCentering) && FCols == 1) {
      // A single column is centred: half of the free width goes to its left, and nothing if the
      // tile is wider than the list.
      R.Offset(std::max(0.0f, Free / static_cast<float>(FCols + 1) * static_cast<float>(Col + 1)), 0);
    } else if (Col > 0 && !(FLayoutType == sltIcon && FRows == 1 && !FOptions.Contains(sloIconSpreadPaddingFirstRow))) {
      // The free width is spread over the columns: 150 in three columns moves the second tile by
      // 50 and the third by 100. A lone row of icons stays packed to the left unless the option
      // asks for spreading.
      R.Offset(Free / static_cast<float>(FCols) * static_cast<float>(Col), 0);
    }
    R.Offset(FPadding->Left(), FPadding->Top());
    return R;
  }
  // The heights of the items (none without items).
  const int32_t Len = static_cast<int32_t>(FHeightBuffer.size());
  if (Len == 0) return TRectF();
  // An item the buffer doesn't know yet is put right below the last known one, with that one's
  // height. The recursion goes one level deep, as Len is in the buffer.
  if (Index > Len) {
    TRectF R = GetItemRect(Len);
    R.Offset(0, R.Height());
    return R;
  }
  TRectF R;
  R.Left = FPadding->Left();
  R.Right = View->Width();
  // Walking the items in order takes the bottom of the previous one instead of summing all heights
  // again, which matters in long lists. Code that changes the heights has to set
  // FLastItemRectIndex to -1 first, or old positions live on.
  if (FLastItemRectIndex != -1 && Index == FLastItemRectIndex + 1) {
    R.Top = FLastItemRectBottom;
  } else {
    float Top = FHeaderSize;
    for (int32_t I = 0; I < N; ++I) Top += FHeightBuffer[static_cast<size_t>(I)];
    R.Top = Top;
  }
  R.Bottom = R.Top + FHeightBuffer[static_cast<size_t>(N)];
  FLastItemRectIndex = Index;
  FLastItemRectBottom = R.Bottom;
  return R;
}

// Turns a position into an item index counted from 1; 0 means no item can be named. It finds the
// nearest cell without checking that the point lies in the item. In a grid the index can exceed
// the item count, so callers have to check it.
int32_t TkvSelectorLayout::GetNearestItemIndexFromOffset(const TPointF& Pos) {
  UpdateDims();
  const int32_t Count = ItemCount();
  if (ViewCount() == 0 || Count == 0) return 0;
  if (!FUseCalcMethod) {
    const int32_t Len = static_cast<int32_t>(FHeightBuffer.size());
    // The buffer doesn't match the items until ReAlign has run, so no answer is possible.
    if (Len != Count) return 0;
    float Top = FHeaderSize;
    int32_t I = 0;
    // Adds up heights until the item holding the position is reached: with heights 20, 30 and 25,
    // no header and y 40, it stops after the first and returns 2. Below the last item the last one
    // is returned.
    while (Pos.Y >= Top && I < Len && Pos.Y > Top + FHeightBuffer[static_cast<size_t>(I)]) {
      Top += FHeightBuffer[static_cast<size_t>(I)];
      ++I;
    }
    // Top is the bottom of item I, added up as GetItemRect adds it: the hit-test's rectangle
    // of the next item then takes it instead of walking again.
    FLastItemRectIndex = I;
    FLastItemRectBottom = Top;
    return I + 1 <= Len ? I + 1 : Len;
  }
  if (FCols == 0) return 0;
  TkvSelectorView* View = GetView(0);
  const float Spacing = MinItemSpacing();
  const int32_t Row =
      static_cast<int32_t>(std::trunc((Pos.Y - FHeaderSize) / std::max(1.0f, View->Height() + Spacing)));
  const int32_t First = Row * FCols;
  const float Width = FSelector->Width() - VScrollBarInfo()->VisibleSpace();
  // Guards the division by the column's share of the width below.
  if (Width == 0) return First + 1;
  int32_t Col;
  // Mirrors the two placements in GetItemRect: packed tiles are found by tile width, spread ones
  // by equal shares of the list. At width 640 and 3 columns, x 450 falls into column 2, which in
  // row 1 makes item 3 + 2 + 1 = 6.
  if (FLayoutType == sltIcon && FRows == 1 && !FOptions.Contains(sloIconSpreadPaddingFirstRow))
    Col = static_cast<int32_t>(std::trunc(Pos.X / (View->Width() + Spacing)));
  else
    Col = static_cast<int32_t>(std::trunc(Pos.X / (Width / static_cast<float>(FCols))));
  return First + Col + 1;
}

// Narrows the nearest item down to a real hit: a point in the gap between tiles gives 0.
int32_t TkvSelectorLayout::GetItemIndexFromScreenPos(const TPointF& Pos) {
  const int32_t I = GetNearestItemIndexFromOffset(Pos);
  const TRectF R = GetItemRect(I);
  return Pos.X >= R.Left && Pos.X <= R.Right && Pos.Y >= R.Top && Pos.Y <= R.Bottom ? I : 0;
}

// Rows count from 1: item 5 in 4 columns is in row 2. No item counts as row 1.
int32_t TkvSelectorLayout::GetRow(int32_t Index) const {
  if (Index <= 0) return 1;
  return CeilDiv(Index, std::max(FCols, 1));
}

// Moving up from the first row ends at item 1, not at the same place: item 3 in 4 columns gives -1
// and so 1.
int32_t TkvSelectorLayout::GetPrevRowItemIndex(int32_t Index) const {
  const int32_t I = Index - FCols;
  return I > 0 ? I : 1;
}

// Moving down past the end stops at the last item; without items the result is 0.
int32_t TkvSelectorLayout::GetNextRowItemIndex(int32_t Index) { return std::min(Index + FCols, ItemCount()); }

// Finds the innermost box under a point. Child positions are relative to their parent, so the
// rectangle is carried down the recursion.
TkvSelectorContainer* TkvSelectorLayout::GetContainerFromPos(const TPointF& Point) {
  if (!FSelector->DataSource()) return nullptr;
  // Past the last tile the hit index runs beyond the items: no item there.
  const int32_t Index = FSelector->GetItemIndexFromPos(Point);
  if (Index <= 0 || Index > ItemCount()) return nullptr;
  TkvSelectorView* View = ViewOfItem(Index);
  if (!View) return nullptr;
  const TRectF Item = FSelector->GetItemRect(Index);
  // The boxes of a view are shared by all its items, so they have to be placed for this item
  // before their positions are read.
  View->AlignItem(Index);
  std::function<TkvSelectorContainer*(TkvSelectorContainer*, const TRectF&)> Find =
      [&](TkvSelectorContainer* Box, const TRectF& R) -> TkvSelectorContainer* {
    for (int32_t C = 0; C < Box->ChildCount(); ++C) {
      TkvSelectorContainer* Child = Box->GetChild(C);
      if (!Child->IsShowing()) continue;
      const TRectF CR(R.Left + Child->Left(), R.Top + Child->Top(), R.Left + Child->Left() + Child->Width(),
                      R.Top + Child->Top() + Child->Height());
      // The child's subtree is searched even if the point lies outside the child, so a box
      // reaching out of its parent is found too. The first hit in child order wins.
      if (TkvSelectorContainer* Hit = Find(Child, CR)) return Hit;
    }
    return Point.X >= R.Left && Point.X <= R.Right && Point.Y >= R.Top && Point.Y <= R.Bottom ? Box : nullptr;
  };
  return Find(View, Item);
}

// Works out the size a list with ACols columns would want, at most MaxHeight high. True means that
// a vertical bar is needed. False can also mean that nothing was calculated, with Width and Height
// untouched, when heights vary or there is no view.
bool TkvSelectorLayout::CalcDims(int32_t ACols, int32_t MinRows, float MaxHeight, float& Width, float& Height) {
  if (!FUseCalcMethod || ViewCount() == 0) return false;
  TkvSelectorView* View = GetView(0);
  const float Spacing = MinItemSpacing();
  const float CellW = View->Width() + Spacing, CellH = View->Height() + Spacing;
  bool Result = false;
  Width = FPadding->Left() + FPadding->Right();
  Height = FHeaderSize + std::max(4.0f - Spacing, 0.0f) + FPadding->Top() + FPadding->Bottom();
  const float Room = MaxHeight - Height - Spacing;
  int32_t RowCount = CeilDiv(ItemCount(), std::max(ACols, 1));
  // The minimum number of rows comes before the limit: a list filled up to MinRows isn't checked
  // against MaxHeight.
  if (RowCount < MinRows) {
    RowCount = MinRows;
  } else if (static_cast<float>(RowCount) * CellH > Room) {
    // Only whole rows are shown: with rows of 110 and room for 350, 4 rows become 3.
    RowCount = static_cast<int32_t>(std::trunc(Room / CellH));
    Width += VScrollBarInfo()->Space();
    Result = VScrollBarInfo()->Size() > 0;
  }
  Width += CellW * static_cast<float>(ACols) + Spacing;
  Height += CellH * static_cast<float>(RowCount) + Spacing;
  return Result;
}

// Measures anew the items whose size depends on their data. The kept heights are dropped first,
// and the ReAlign at the end fills them again, also when nothing was measured here.
void TkvSelectorLayout::UpdateVarDims() {
  TkvDataSourceSelector* DS = FSelector->DataSource();
  if (!DS) return;
  FLastItemRectIndex = -1;
  FHeightBuffer.clear();
  if (FAutoVarDims && (FUseVarHeight || FUseVarWidth)) {
    const auto ToStrings = [](const std::vector<String>& Names) {
      auto L = std::make_unique<TStringList>();
      for (const String& N : Names) L->Add(N);
      return L;
    };
    if (ViewCount() == 1) {
      TkvSelectorView* View = GetView(0);
      auto Fields = ToStrings(View->VarFields());
      // BeginVarDims and EndVarDims belong together, so the exception path ends the run as well
      // before it passes the error on.
      DS->BeginVarDims(Fields.get(), FSelector->Canvas());
      TkvDataSet* Kept = View->DataSet();
      try {
        View->MeasureVarDims(-1);
        // The view goes without its own data set during the run and gets it back on both ways out.
        View->SetDataSet(nullptr);
        const int32_t Count = ItemCount();
        for (int32_t I = 1; I <= Count; ++I) View->MeasureVarDims(I);
      } catch (...) {
        View->SetDataSet(Kept);
        DS->EndVarDims();
        throw;
      }
      View->SetDataSet(Kept);
      DS->EndVarDims();
    } else {
      TkvDataSet Scratch;
      for (int32_t V = 0; V < ViewCount(); ++V) GetView(V)->MeasureVarDims(-1);
      const int32_t Count = DS->GetRecordCount();
      for (int32_t I = 1; I <= Count; ++I) {
        TkvSelectorView* View = ViewOfItem(I);
        if (!View || !(View->UseVarHeight() || View->UseVarWidth())) continue;
        // One scratch row serves all items; clearing it keeps the values of the previous item from
        // being measured with this one.
        Scratch.ClearData();
        auto Fields = ToStrings(View->VarFields());
        DS->FillRowData(I, Fields.get(), &Scratch);
        TkvDataSet* Kept = View->DataSet();
        View->SetDataSet(&Scratch);
        View->MeasureVarDims(I);
        View->SetDataSet(Kept);
      }
    }
  }
  ReAlign();
}

// ---------------------------------------------------------------------------
// The selector's layout list and geometry forwarding
// ---------------------------------------------------------------------------

int32_t TkvBaseSelector::LayoutCount() const { return FLayoutList ? FLayoutList->ItemCount() : 0; }

TkvSelectorLayout* TkvBaseSelector::GetLayouts(int32_t Index) const {
  if (!FLayoutList) throw EArgumentOutOfRangeException(u"Argument out of range");
  return FLayoutList->GetItem(Index);
}

TkvSelectorLayout* TkvBaseSelector::FindLayout(const String& Name) const {
  // AddLayout files the layouts under upper-case names, so the search has to use the same form.
  return FLayoutList ? FLayoutList->Find(AnsiUpperCase(Name)) : nullptr;
}

int32_t TkvBaseSelector::IndexOfLayout(const String& Name) const {
  for (int32_t I = 0; I < LayoutCount(); ++I)
    if (AnsiSameText(FLayoutList->GetItem(I)->Name(), Name)) return I;
  return -1;
}

void TkvBaseSelector::AddLayout(TkvSelectorLayout* Layout) {
  if (!FLayoutList) return;
  FLayoutList->Add(AnsiUpperCase(Layout->Name()), Layout);
  // The first layout added becomes the active one by itself.
  if (!FActiveLayout) FActiveLayout = Layout;
}

void TkvBaseSelector::RemoveLayout(TkvSelectorLayout* Layout) {
  if (!FLayoutList) return;
  FLayoutList->Extract(AnsiUpperCase(Layout->Name()));
  // Chosen after the extraction, so the layout that is leaving can't be picked again.
  if (FActiveLayout == Layout) FActiveLayout = FLayoutList->GetItemSafe(0);
}

void TkvBaseSelector::SetActiveLayout(TkvSelectorLayout* Value) {
  if (FActiveLayout == Value) return;
  FActiveLayout = Value;
  LayoutChanged();
}

// Brings header, scroll bars and widths in line with the active layout. During an update it is
// only noted, and GetHeader gives out no header until then. The header's columns must be built
// before SetSortColumn, which marks one of them.
void TkvBaseSelector::LayoutChanged() {
  if (IsUpdating()) {
    FWantLayoutChanged = true;
    return;
  }
  FWantLayoutChanged = false;
  if (!FActiveLayout) return;
  UpdateHeaderVisibility();
  UpdateScrollBars();
  if (FDataSource) FActiveLayout->SetSortColumn(FDataSource->SortField(), FDataSource->SortOrder());
  FActiveLayout->ReAlign();
}

void TkvBaseSelector::UpdateHeaderVisibility() {
  if (!FActiveLayout) return;
  // Only list layouts have column headings; other layouts hide the header but keep it for later.
  if (FActiveLayout->LayoutType() == sltList)
    FActiveLayout->UpdateHeader();
  else if (FHeader)
    FHeader->SetVisible(false);
}

void TkvBaseSelector::UpdateScrollBars() {
  if (FActiveLayout) {
    // With an active layout the bars follow from its dimensions, so these are only marked as
    // outdated here.
    FActiveLayout->InvalidateDims();
    return;
  }
  FHScrollBarInfo->SetVisible(false);
  FVScrollBarInfo->SetVisible(false);
}

void TkvBaseSelector::UpdateLayoutFull() {
  if (!FActiveLayout) {
    FWantReAlign = false;
    return;
  }
  FActiveLayout->ReAlign();
  FActiveLayout->CheckDims(true);
}

void TkvBaseSelector::Resize() {
  UpdateLayoutFull();
  // The new size can have changed the scroll position, so the header is moved along before
  // painting.
  if (FHeader) FHeader->Position()->SetX(-FHScrollBarInfo->Value());
  RequestQuickPaint();
  TStyledControl::Resize();
}

int32_t TkvBaseSelector::GetRow(int32_t Index) { return FActiveLayout ? FActiveLayout->GetRow(Index) : 1; }

int32_t TkvBaseSelector::GetPrevRowItemIndex(int32_t Index) {
  return FActiveLayout ? FActiveLayout->GetPrevRowItemIndex(Index) : 1;
}

int32_t TkvBaseSelector::GetNextRowItemIndex(int32_t Index) {
  return FActiveLayout ? FActiveLayout->GetNextRowItemIndex(Index) : 1;
}

void TkvBaseSelector::SetHeader(TkvHeader* Value) {
  if (FHeader == Value) return;
  // The handlers capture this selector, so a header that is given up must lose them. Those set
  // below look up the active layout at each event, so a change of layout needs no new handlers.
  if (FHeader) {
    FHeader->OnColumnDrag = nullptr;
    FHeader->OnColumnResize = nullptr;
    FHeader->OnColumnTrack = nullptr;
    FHeader->OnColumnSort = nullptr;
    FHeader->OnColumnVisibility = nullptr;
    FHeader->OnColumnOptions = nullptr;
  }
  FHeader = Value;
  if (!FHeader) return;
  FHeader->OnColumnDrag = [this](TkvHeader* H, int32_t From, int32_t To) {
    if (FActiveLayout) FActiveLayout->HeaderColumnDrag(H, From, To);
  };
  FHeader->OnColumnResize = [this](TkvHeader* H, TkvHeaderColumn* C) {
    if (FActiveLayout) FActiveLayout->HeaderColumnResize(H, C);
  };
  FHeader->OnColumnTrack = [this](TkvHeader* H, TkvHeaderColumn* C, float& W, TkvHeaderColumnTrackState St,
                                  bool& Allow) {
    if (FActiveLayout) FActiveLayout->HeaderColumnTrack(H, C, W, St, Allow);
  };
  FHeader->OnColumnSort = [this](TkvHeader* H, TkvHeaderColumn* C) {
    if (FActiveLayout) FActiveLayout->HeaderColumnSort(H, C);
  };
  FHeader->OnColumnVisibility = [this](TkvHeader* H, TkvHeaderColumn* C) {
    if (FActiveLayout) FActiveLayout->HeaderColumnVisibility(H, C);
  };
  FHeader->OnColumnOptions = [this](TkvHeader* H, TkvHeaderColumn* C) {
    if (FActiveLayout) FActiveLayout->HeaderColumnOptions(H, C);
  };
}

void TkvBaseSelector::SetHeaderSortOrder(int64_t ID, TkvSortOrder Order) {
  if (TkvSelectorHeaderColumn* C = FindColumnByID(FHeader, ID)) C->SetSortOrder(Order);
}

// Uses the bars' space, not their size: a vertical bar lying over the tiles takes nothing from the
// content.
TRectF TkvBaseSelector::ContentRect() const {
  return TRectF(0, 0, Width() - FVScrollBarInfo->VisibleSpace(), Height() - FHScrollBarInfo->VisibleSpace());
}

TRectF TkvBaseSelector::ClientRect() const {
  TRectF R = ContentRect();
  if (FHeader && FHeader->Visible()) R.Top += FHeader->Height();
  return R;
}

bool TkvBaseSelector::IsRowIDInView(int64_t RowID) {
  if (!FDataSource) return false;
  const int32_t Index = FDataSource->GetIndex(RowID);
  // An item that is only partly visible counts as being in view; an unknown row has no index above
  // 0.
  return Index > 0 && GetItemRect(Index).IntersectsWith(ClientRect());
}

int32_t TkvBaseSelector::Zoom() const { return FActiveLayout ? FActiveLayout->Zoom() : 100; }

void TkvBaseSelector::SetZoom(int32_t Value) {
  if (!FActiveLayout) return;
  FActiveLayout->SetZoom(Value);
  Repaint();
}

bool TkvBaseSelector::AtRowStart() const {
  if (!FActiveLayout) return true;
  const int32_t Cols = std::max(FActiveLayout->Cols(), 1);
  // In 4 columns, items 1, 5 and 9 start a row. Without a selection the answer is true.
  return FSelectedIndex <= 0 || (FSelectedIndex - 1) % Cols == 0;
}

bool TkvBaseSelector::AtRowEnd() {
  if (!FActiveLayout) return true;
  const int32_t Cols = std::max(FActiveLayout->Cols(), 1);
  // In 4 columns, items 4 and 8 end a row, and so does the last item even if its row isn't full.
  return FSelectedIndex <= 0 || FSelectedIndex % Cols == 0 || FSelectedIndex >= GetCount();
}

void TkvBaseSelector::ClearThumbnailCache(bool WipeRevisionOnly) {
  for (int32_t I = 0; I < LayoutCount(); ++I) FLayoutList->GetItem(I)->ClearThumbnailCache(WipeRevisionOnly);
}

void TkvBaseSelector::ClearThumbnailCache(const TkvBucketList& RowIDList) {
  for (int32_t I = 0; I < LayoutCount(); ++I) FLayoutList->GetItem(I)->ClearThumbnailCache(RowIDList);
}

void TkvBaseSelector::SetAutoSize(bool Value) {
  FAutoSize = Value;
  if (!FActiveLayout) return;
  FActiveLayout->InvalidateDims();
  FActiveLayout->UpdateDims();
}

// Reads the fields that the item's view uses. The result is never null: for an index outside 1 to
// the record count, or without data source, layout or view, it is an empty data set.
std::unique_ptr<TkvDataSet> TkvBaseSelector::GetRowData(int32_t Index) {
  auto DataSet = std::make_unique<TkvDataSet>();
  if (!FDataSource || !FActiveLayout || Index < 1 || Index > FDataSource->GetRecordCount()) return DataSet;
  TkvSelectorView* View = FActiveLayout->ViewOfItem(Index);
  if (!View) return DataSet;
  TStringList Fields;
  for (const String& F : View->Fields()) Fields.Add(F);
  FDataSource->PrepareRowData(Index, &Fields, DataSet.get());
  return DataSet;
}

bool TkvBaseSelector::GetDims(int32_t ACols, int32_t MinRows, float MaxHeight, float& Width, float& Height) {
  return FActiveLayout && FActiveLayout->CalcDims(ACols, MinRows, MaxHeight, Width, Height);
}

// ---------------------------------------------------------------------------
// Painting one item
// ---------------------------------------------------------------------------

void TkvSelectorLayout::PaintItem(TCanvas* Canvas, int32_t Index, const TRectF& ItemRect, TkvSelectorView* View,
                                  bool NoClip, bool Disabled) {
  const float Opacity = (Disabled ? 0.6f : 1.0f) * FSelector->AbsoluteOpacity();
  const bool Focused = FSelector->IsFocused() || FSelector->InPopupEdit() || FSelector->AlwaysShowFocused() ||
                       Index == FSelector->DragHightlightIndex();
  // While something is dragged over the list from elsewhere, the selected items lose their
  // highlight, so that only the item marked for the drop stands out.
  FHighlighted = (FSelector->GetSelected(Index) && (FSelector->Dragging() || FSelector->DragOverIndex() == -1)) ||
                 Index == FSelector->DragHightlightIndex();
  if (FHighlighted) {
    TBrush* Brush = Focused ? FSelector->SelectionBrush() : FSelector->SelectionBrushInActive();
    if (Brush) {
      TCanvasSaveState* State = Canvas->SaveState();
      Canvas->MultiplyMatrix(TMatrix::CreateTranslation(ItemRect.Left, ItemRect.Top));
      Canvas->FillRect(TRectF(0, 0, ItemRect.Width(), ItemRect.Height()), FHighlightRadiusX, FHighlightRadiusY,
                       AllCorners, Opacity, Brush);
      Canvas->RestoreState(State);
    }
  }
  PaintLines(Canvas, Index, ItemRect, View, NoClip);
  // Each brush that exists replaces the one before: plain text, then selected, then selected
  // without focus. A missing one leaves the previous brush in use.
  if (TBrush* B = FSelector->TextBrush()) Canvas->SetFill(B);
  if (FHighlighted) {
    if (TBrush* B = FSelector->SelectionTextBrush()) Canvas->SetFill(B);
    if (!Focused)
      if (TBrush* B = FSelector->SelectionTextBrushInActive()) Canvas->SetFill(B);
  }
  // Without a view the highlight and the lines are painted all the same.
  if (!View) return;
  // The view is shared by many items, so its boxes are placed for this one right before it paints.
  View->AlignItem(Index);
  View->Paint(Canvas, Index, ItemRect, FHighlighted, Focused, Opacity, NoClip);
}

// Draws grid lines, and for outline layouts the tree's lines and expand buttons, in the strip left
// of the text. The canvas state is saved and restored around it, as both fill and stroke are
// changed.
void TkvSelectorLayout::PaintLines(TCanvas* Canvas, int32_t Index, const TRectF& ItemRect, TkvSelectorView* View,
                                   bool NoClip) {
  TBrush* LineBrush = FSelector->LineBrush();
  if (!LineBrush) return;
  TCanvasSaveState* State = Canvas->SaveState();
  const auto TakeBrush = [Canvas](const TBrush* B) {
    Canvas->SetFill(B);
    Canvas->Stroke()->SetKind(B->Kind());
    Canvas->Stroke()->SetColor(B->Color());
  };
  TakeBrush(LineBrush);
  Canvas->Stroke()->SetThickness(1);
  if (FOptions.Contains(sloVertLines))
    for (int32_t I = 1; I < ColumnCount(); ++I) {
      TkvSelectorColumn* C = GetColumn(I);
      if (C->Hidden()) continue;
      // The line stands one pixel left of each visible column except the one at index 0.
      const float X = C->Left() + ItemRect.Left - 1;
      Canvas->DrawLine(TPointF(X, ItemRect.Top), TPointF(X, ItemRect.Bottom), 1.0f);
    }
  // The last item gets no line below it.
  if (FOptions.Contains(sloHorzLines) && Index != ItemCount())
    Canvas->DrawLine(TPointF(ItemRect.Left, ItemRect.Bottom - 1), TPointF(ItemRect.Right, ItemRect.Bottom - 1), 1.0f);
  TkvDataSourceSelector* DS = FSelector->DataSource();
  if (FLayoutType == sltOutline && DS) {
    const float OW = FSelector->OutlineWidth();
    const float Q = OW / 4;
    // L is the strip of one tree level and moves right by the outline width for each depth.
    // Buttons and lines are placed in it by quarters of that width.
    TRectF L(ItemRect.Left, ItemRect.Top, ItemRect.Left + OW, ItemRect.Bottom);
    const int32_t Depth = DS->GetItemDepth(Index);
    TkvSelectorNode* Node = DS->GetNodeAtIndex(Index);
    const bool Lines = FOptions.Contains(sloOutlineLines);
    const auto Mid = [](const TRectF& R) { return R.Top + R.Height() / 2; };
    if (Depth == -1 && !NoClip && Lines && Node && Node->ChildCount() > 0) {
      // This is the x that depth 1 uses further down, before pixel alignment: with an outline
      // width of 16, both give 24 from the item's left edge.
      const float X = L.Left + Q + 4 + OW;
      Canvas->DrawLine(TPointF(X, Mid(L)), TPointF(X, L.Bottom), 1.0f);
    }
    const TVerticalAlignment ButtonAlign = View ? View->OutlineButtonAlign() : taVerticalCenter;
    for (int32_t K = 0; K <= Depth; ++K) {
      // The ancestor at depth K, searching up from the parent; the topmost when none is.
      TkvSelectorNode* Ancestor = nullptr;
      for (TkvSelectorNode* A = Node ? Node->ParentNode() : nullptr; A && A->ParentNode(); A = A->ParentNode()) {
        Ancestor = A;
        if (A->Depth() == K) break;
      }
      // If that ancestor has siblings below it, its line has to run through this item's row to
      // reach them.
      const bool Continues = Ancestor && !Ancestor->IsLastChild();
      float ButtonTop;
      switch (ButtonAlign) {
        case taAlignTop: ButtonTop = L.Top; break;
        case taAlignBottom:
          // The strip shrinks to the bottom default height, so the middle used for the lines moves
          // down together with the button.
          L.Top = L.Bottom - FSelector->DefaultHeight();
          ButtonTop = L.Top + L.Height() / 2 - Q;
          break;
        default: ButtonTop = L.Top + L.Height() / 2 - Q; break;
      }
      const TRectF B = Canvas->AlignToPixel(TRectF(L.Left + Q + 2, ButtonTop, L.Right, L.Bottom));
      if (!NoClip) {
        // Only the item's own level has a button, and it takes the place of the lines there.
        if (K == Depth && DS->HasButton(Index)) {
          if (TBrush* T = FSelector->TextBrush()) TakeBrush(T);
          TPolygon Tri;
          if (DS->IsExpanded(Index))
            Tri = {TPointF(B.Left + Q + 1, B.Top + 1), TPointF(B.Left, B.Top + Q + 2),
                   TPointF(B.Left + Q + 1, B.Top + Q + 2), TPointF(B.Left + Q + 1, B.Top + 1)};
          else
            Tri = {TPointF(B.Left + 1, B.Top), TPointF(B.Left + Q + 1, B.Top + Q), TPointF(B.Left + 1, B.Top + 2 * Q),
                   TPointF(B.Left + 1, B.Top)};
          Canvas->DrawPolygon(Tri, 1.0f);
          Canvas->FillPolygon(Tri, 1.0f);
          // The button was drawn in the text's colour; lines of the deeper code path need their
          // own brush back.
          TakeBrush(LineBrush);
        } else if (Lines && K > 0) {
          const float X = B.Left + 2;
          // On the levels above the item only a through line is drawn. On its own level the line
          // comes down to the middle, goes on if siblings follow, and branches right to the text.
          if (K < Depth) {
            if (Continues) Canvas->DrawLine(TPointF(X, L.Top), TPointF(X, L.Bottom), 1.0f);
          } else {
            Canvas->DrawLine(TPointF(X, L.Top), TPointF(X, Mid(L)), 1.0f);
            if (!DS->IsLastChild(Index)) Canvas->DrawLine(TPointF(X, Mid(L)), TPointF(X, L.Bottom), 1.0f);
            Canvas->DrawLine(TPointF(X, Mid(L)), TPointF(L.Right + FOutlineOverDrawX, Mid(L)), 1.0f);
          }
        }
      }
      L.Offset(OW, 0);
    }
  }
  Canvas->RestoreState(State);
}
