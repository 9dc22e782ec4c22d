// The list control's paint pass (straight onto a canvas that clips, else through an off-screen
// buffer), quick painting, scrolling and scrolling items into view, repaints asked from other
// threads, and drag and drop: the drag of the pressed item with its picture, and drops before,
// after, onto or into items, shown by a line or a highlight, with auto-scroll at the edges and
// auto-expand of hovered tree items.
#include "KVctrl.BaseSelector.FMX.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "FMX.CanvasStyles.h"
#include "FMX.DragDrop.h"
#include "FMX.Platform.h"
#include "KV.Bitmap.h"
#include "KV.DataSet.h"
#include "KV.Forms.FMX.h"
#include "KV.HighResTickCount.h"
#include "KV.SelectorNodes.h"
#include "KVctrl.PopupEdit.FMX.h"
#include "System.Classes.h"
#include "System.Thread.h"

namespace {

// Auto-scroll: how near an edge a drag must be.
constexpr float kDragScrollZone = 14.0f;
// A drag picture is at most this wide.
constexpr int32_t kMaxDragImageWidth = 600;
// A hover expands a collapsed item after more than this.
constexpr uint32_t kHoverExpandMs = 1920;

// The data of a list's own drag: the drop target finds the list as the drag's source.
class TSelectorDragData : public TInterfacedObject, public IFMXDragData {
 public:
  // The drag offers no formats and GetFormat always fails: a target can only learn about the drag
  // from its source object.
  std::vector<String> FormatNames() override { return {}; }
  bool GetFormat(const String&, TBytes&) override { return false; }
};

// Puts the edges in order, so that a rectangle whose corners were swapped by a coordinate
// conversion still intersects correctly.
TRectF Normalized(const TRectF& R) {
  return TRectF(std::min(R.Left, R.Right), std::min(R.Top, R.Bottom), std::max(R.Left, R.Right),
                std::max(R.Top, R.Bottom));
}

// Rectangles that only touch or lie apart give the empty TRectF(), never one with swapped edges.
TRectF Intersection(const TRectF& A, const TRectF& B) {
  const TRectF R(std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
                 std::min(A.Bottom, B.Bottom));
  return R.Right > R.Left && R.Bottom > R.Top ? R : TRectF();
}

// Written as a negation so that a rectangle with a NaN edge counts as empty too.
bool IsEmptyRect(const TRectF& R) { return !(R.Right > R.Left && R.Bottom > R.Top); }

// The dataset a view draws from for one item, given back whatever happens.
class TViewDataSet {
 public:
  // The view's current dataset is remembered before the new one is set. The new dataset must
  // outlive this object, since the view points at it until the destructor runs.
  TViewDataSet(TkvSelectorView* View, TkvDataSet* DataSet) : FView(View), FSaved(View->DataSet()) {
    View->SetDataSet(DataSet);
  }
  ~TViewDataSet() { FView->SetDataSet(FSaved); }
  TViewDataSet(const TViewDataSet&) = delete;
  TViewDataSet& operator=(const TViewDataSet&) = delete;

 private:
  TkvSelectorView* FView;
  TkvDataSet* FSaved;
};

}  // namespace

// --- Handlers ----------------------------------------------------------------------------------

void TkvBaseSelector::ConnectPaintHandlers() {
  // The timers made by CreateTimers and both scroll bar infos must exist before this runs. The
  // handlers capture this, so they must not fire after the list is gone.
  FQuickPaintTimer->SetOnTimer([this](TObject*) { QuickPaintTimerFired(); });
  FTimerEdit->SetOnTimer([this](TObject*) { EditTimerFired(); });
  // Passing the index already being hovered keeps its start time, so the ticks add up to the
  // expand delay instead of restarting it.
  FDragOverTimer->SetOnTimer([this](TObject*) { DragHoverExpand(FDragOverIndex); });
  FDragScrollTimer->SetOnTimer([this](TObject*) { DragScroll(); });
  FHScrollBarInfo->OnChange = [this](TObject*) { ScrollBarChanged(false); };
  FVScrollBarInfo->OnChange = [this](TObject*) { ScrollBarChanged(true); };
}

void TkvBaseSelector::ContentPaint(TControl* Part, TCanvas* Canvas) {
  if (!Part || !Canvas) return;
  // The canvas maps the part's coordinates: the pass draws in the list's.
  const TPointF O = AbsoluteToLocal(Part->LocalToAbsolute(TPointF(0, 0)));
  TCanvasSaveState* State = Canvas->SaveState();
  // O is the part's origin in the list's coordinates. With the part 24 below the list's top, O.Y
  // is 24 and a row at list position 24 is drawn at the part's 0.
  Canvas->MultiplyMatrix(TMatrix::CreateTranslation(-O.X, -O.Y));
  try {
    PaintContentPass(Canvas);
  } catch (...) {
    // The canvas belongs to the caller, so its matrix is put back before the exception travels on.
    Canvas->RestoreState(State);
    throw;
  }
  Canvas->RestoreState(State);
}

// --- Invalidation ------------------------------------------------------------------------------

void TkvBaseSelector::Repaint() {
  if (!IsMainThread()) {
    // The handle drops the call once the list is gone.
    TkvMsgHandler::Queue(FMsgHandle, TkvMsgMethod([this] { Repaint(); }));
    return;
  }
  // A full repaint marks the whole visible area, because PaintContentPass redraws only
  // FInvalidatedRect when it can reuse its buffer.
  FInvalidatedRect = GetClipRect();
  TStyledControl::Repaint();
}

// Requests collect into one bounding rectangle until the next pass takes it. Rows at 0 to 20 and
// 60 to 80 become 0 to 80, so the rows between are painted again as well.
void TkvBaseSelector::InvalidateRect(const TRectF& R) {
  if (IsEmptyRect(R)) return;
  FInvalidatedRect =
      IsEmptyRect(FInvalidatedRect)
          ? R
          : TRectF(std::min(R.Left, FInvalidatedRect.Left), std::min(R.Top, FInvalidatedRect.Top),
                   std::max(R.Right, FInvalidatedRect.Right), std::max(R.Bottom, FInvalidatedRect.Bottom));
  TStyledControl::InvalidateRect(R);
}

void TkvBaseSelector::InvalidateIndex(int32_t Index) {
  if (ParentedVisible()) InvalidateRect(GetItemRect(Index));
}

void TkvBaseSelector::InvalidateCellForIndex(int32_t Index, const String& CellName) {
  // Item indexes run from 1 to GetCount(); 0 stands for no item.
  if (!FActiveLayout || !FDataSource || Index < 1 || Index > GetCount()) return;
  TkvSelectorView* View = FActiveLayout->GetViewByRecType(FDataSource->GetRecType(Index));
  if (!View) return;
  TkvSelectorContainer* Box = View->GetItemByName(CellName);
  if (!Box) return;
  // The box belongs to the view and not to one item, so the view is aligned for this item before
  // the box's rectangle is read.
  View->AlignItem(Index);
  InvalidateRect(Box->GetClientRect(Index));
}

TRectF TkvBaseSelector::GetClipRect() const {
  const TRectF U = Normalized(AbsoluteToLocal(UpdateRect()));
  TRectF L = LocalRect();
  // The rows start below a visible header. A header taller than the list moves the top no further
  // than the bottom, which leaves an empty area and not an inverted one.
  if (FHeader && FHeader->Visible()) L.Top = std::min(L.Bottom, L.Top + FHeader->Height());
  return Intersection(U, L);
}

// --- Geometry ------------------------------------------------------------------------------------

TRectF TkvBaseSelector::GetItemRect(int32_t Index) {
  // Without a layout the rectangle is empty. ScrollInView takes equal top and bottom as nothing to
  // scroll to, and PaintItem as the end of the pass.
  if (!FActiveLayout) return TRectF();
  TRectF R = FActiveLayout->GetItemRect(Index);
  // While the layout sizes its columns the header leads: the rows follow its position.
  const float DX = FActiveLayout->HeaderSizing() && FHeader ? FHeader->Position()->X() : -FHScrollBarInfo->Value();
  // The layout works in content coordinates and the result is in the list's. An item at 500 with
  // the bar at 480 is returned at 20; an item scrolled off the top gets a negative Top.
  R.Offset(DX, -FVScrollBarInfo->Value());
  return R;
}

namespace {

TPointF ClampedInto(const TControl* C, const TPointF& P) {
  // The inner max keeps the upper bound from falling below 0, since std::clamp is undefined when
  // its bounds are reversed.
  return TPointF(std::clamp(P.X, 0.0f, std::max(0.0f, C->Width())), std::clamp(P.Y, 0.0f, std::max(0.0f, C->Height())));
}

}  // namespace

int32_t TkvBaseSelector::GetItemIndexFromPos(const TPointF& Pos) {
  if (!FActiveLayout) return 0;
  // A point outside the list counts as the nearest point on its edge; the scroll values are added
  // after that to reach content coordinates.
  TPointF P = ClampedInto(this, Pos);
  P.X += FHScrollBarInfo->Value();
  P.Y += FVScrollBarInfo->Value();
  const int32_t I = FActiveLayout->GetItemIndexFromScreenPos(P);
  // A position the layout maps past the last item is reported as 0, no item.
  return I > GetCount() ? 0 : I;
}

// Unlike GetItemIndexFromPos, an index beyond GetCount() is passed on as it is. UpdateDropPosition
// relies on this to recognise a pointer below the last item.
int32_t TkvBaseSelector::GetNearestItemIndexFromPos(const TPointF& Pos) {
  if (!FActiveLayout) return 0;
  TPointF P = ClampedInto(this, Pos);
  P.X += FHScrollBarInfo->Value();
  P.Y += FVScrollBarInfo->Value();
  return FActiveLayout->GetNearestItemIndexFromOffset(P);
}

// --- The paint pass ------------------------------------------------------------------------------

TBitmap* TkvBaseSelector::Buffer() const noexcept { return FBuffer.get(); }

// Hook called once the items of a completed pass are painted, with the list's coordinates and the
// clip still set. It draws nothing here.
void TkvBaseSelector::PaintOverlay(TCanvas*) {}

// Paints the visible items in the list's coordinates. With a canvas that clips, they go straight
// onto it; otherwise into FBuffer, which is kept between passes so that only the invalidated part
// is redrawn before the whole buffer is copied out.
void TkvBaseSelector::PaintContentPass(TCanvas* Canvas) {
  if (!Canvas || !FActiveLayout || FActiveLayout->ViewCount() == 0 || !FDataSource || GetCount() == 0) return;
  const float Scale = Scene() ? Scene()->GetSceneScale() : (Canvas->Scale() > 0 ? Canvas->Scale() : 1.0f);
  const TRectF ClipR = GetClipRect();
  const bool Direct = CanvasSupportsClipRects(Canvas);
  TCanvas* Target = Canvas;
  TRectF ClipArea = ClipR;
  int32_t BufW = 0, BufH = 0;
  if (!Direct) {
    // The buffer is in pixels and rounded up so no partial pixel is lost: 300.5 wide at scale 1.5
    // is 450.75, which gives 451.
    BufW = static_cast<int32_t>(std::ceil(ClipR.Width() * Scale));
    BufH = static_cast<int32_t>(std::ceil(ClipR.Height() * Scale));
    if (BufW <= 0 || BufH <= 0) {
      FInvalidatedRect = TRectF();
      return;
    }
    if (!FBuffer || FBuffer->Width() != BufW || FBuffer->Height() != BufH) {
      // A new buffer has no earlier picture to keep, so ClipArea stays the full clip rectangle in
      // this branch.
      FBuffer = TkvBitmap::CreateBitmap(btGUI, BufW, BufH);
      FBuffer->SetBitmapScale(Scale);
    } else {
      // The size still fits, so only what was invalidated since the last pass is drawn again.
      ClipArea = Intersection(FInvalidatedRect, ClipR);
    }
    Target = FBuffer->Canvas();
  }
  // Emptied before the items are painted, so that an invalidation raised while painting is kept
  // for the next pass.
  FInvalidatedRect = TRectF();
  if (!Target || !Target->BeginScene()) return;
  TCanvasSaveState* State = Target->SaveState();
  // The buffer holds the clip rectangle from its top-left corner on.
  if (!Direct) Target->SetMatrix(TMatrix::CreateTranslation(-ClipR.Left, -ClipR.Top));
  // With nothing invalidated the items are skipped, but the buffer is still copied to the canvas
  // below.
  if (!IsEmptyRect(ClipArea)) {
    // The old pixels go first, because items may be drawn with transparent parts over them.
    if (!Direct) Target->ClearRect(ClipArea, 0);
    // PrepareBegin and PrepareEnd bracket all row loading of the pass; an aborted pass reaches
    // PrepareEnd too.
    FDataSource->PrepareBegin();
    FScrollIndex = FActiveLayout->ScrollItemIndex();
    auto DataSet = std::make_unique<TkvDataSet>();
    // Only the area repainted now: the rest of the buffer keeps what it shows.
    Target->IntersectClipRect(ClipArea);
    BeginQuickPaint();
    const int32_t Count = GetCount();
    // Painting starts at the scrolled top item and not at item 1, so the cost depends on what is
    // visible. The max keeps an index of 0 out of the loop.
    const int32_t Top = std::max(1, FScrollIndex);
    const int32_t Focus = FSelectedIndex;
    bool Aborted = false;
    // The focused item first: what the user works on shows before the rest.
    if (Focus >= Top && Focus <= Count) Aborted = PaintItem(Focus, Target, ClipArea, DataSet.get()) == pirAbort;
    for (int32_t I = Top; !Aborted && I <= Count; ++I) {
      // The focused item was painted ahead of the loop. With Top 10 and Focus 12 the order is 12,
      // 10, 11, 13 and so on.
      if (I == Focus) continue;
      const TPaintItemResult R = PaintItem(I, Target, ClipArea, DataSet.get());
      // pirStop means the rest lies below the list and the pass is complete, so the overlay is
      // still drawn. pirAbort means row data was missing, and the overlay is left out.
      if (R == pirStop) break;
      Aborted = R == pirAbort;
    }
    if (!Aborted) PaintOverlay(Target);
    EndQuickPaint();
    FDataSource->PrepareEnd();
  }
  // The state goes back before EndScene, which drops the translation and the clip from the target.
  Target->RestoreState(State);
  Target->EndScene();
  if (!Direct)
    Canvas->DrawBitmap(
        FBuffer.get(), TRectF(0, 0, static_cast<float>(BufW), static_cast<float>(BufH)),
        TRectF(ClipR.Left, ClipR.Top, ClipR.Left + std::ceil(ClipR.Width()), ClipR.Top + std::ceil(ClipR.Height())),
        1.0f, true);
}

// Paints one item if it shows, and tells the caller whether to go on, stop because the bottom was
// reached, or abort because its data could not be loaded.
TkvBaseSelector::TPaintItemResult TkvBaseSelector::PaintItem(int32_t Index, TCanvas* Canvas, const TRectF& ClipRect,
                                                             TkvDataSet* DataSet) {
  const TRectF R = GetItemRect(Index);
  if (Index == FScrollIndex) {
    // The scroll bookmark follows what is painted at the top.
    FScrollOffset = R.Top - FActiveLayout->MinItemSpacing();
    FScrollBookMark = FDataSource->MakeBookMark(Index);
  }
  // The item lies wholly above the list; a later one may still show, so the pass continues.
  if (R.Bottom <= 0) return pirContinue;
  // Items are laid out downwards, so the first one that starts below the list ends the pass. An
  // item without height ends it as well.
  if (R.Top == R.Bottom || R.Top > Height()) return pirStop;
  if (!R.IntersectsWith(ClipRect)) {
    // Visible but outside the area painted now: an entry it already has for the later full repaint
    // is kept alive, but none is added.
    MarkQuickPaintIndex(Index, false);
    FDataSource->ValidateRowData(Index);
    return pirContinue;
  }
  TkvSelectorView* View = FActiveLayout->GetViewByRecType(FDataSource->GetRecType(Index));
  if (!View) return pirContinue;
  MarkQuickPaintIndex(Index, true);
  // One dataset serves all items of the pass, so the values of the previous row must go first.
  DataSet->ClearData();
  TStringList Fields;
  // Only the fields of cells that show are asked for, which spares loading columns that are
  // scrolled out of view.
  for (const String& F : View->GetFieldsWithinClipRegion(Canvas, R)) Fields.Add(F);
  if (!FDataSource->PrepareRowData(Index, &Fields, DataSet)) {
    // The refresh is posted and not run here, because changing the data in the middle of a paint
    // pass would pull the items from under the loop.
    if (FMsgHandle) FMsgHandle->PostMessage(KVSELECTOR_MSG_REFRESH_DATA, 0, 0);
    return pirAbort;
  }
  TViewDataSet Using(View, DataSet);
  TkvField* Enabled = DataSet->FindField(u"$enabled");
  // A row without an $enabled field counts as enabled; it is passed as disabled only when the
  // field exists and is false.
  FActiveLayout->PaintItem(Canvas, Index, R, View, false, Enabled && !Enabled->AsBoolean());
  return pirContinue;
}

// --- Quick paint ---------------------------------------------------------------------------------

void TkvBaseSelector::RequestQuickPaint() {
  // Only sets a wish for the next pass, and only where the layout has the option. BeginQuickPaint
  // turns it into FInQuickPaint, and EndQuickPaint clears both.
  if (FActiveLayout && FActiveLayout->Options().Contains(sloQuickPaint)) FQuickPaint = true;
}

std::vector<int32_t> TkvBaseSelector::QuickPaintIndexes() const {
  std::vector<int32_t> Out;
  Out.reserve(FQuickPaintIndexes.size());
  for (const TQuickPaintIndex& E : FQuickPaintIndexes) Out.push_back(E.Index);
  return Out;
}

void TkvBaseSelector::BeginQuickPaint() {
  if (!FQuickPaint) return;
  // A quick pass during fast scrolling holds back the pending full repaint; EndQuickPaint starts
  // the wait again.
  FQuickPaintTimer->SetEnabled(false);
  // Each entry must be marked again in this pass to survive EndQuickPaint, which drops items that
  // have scrolled away.
  for (TQuickPaintIndex& E : FQuickPaintIndexes) E.Painted = 0;
  FInQuickPaint = true;
}

// Notes that an item was met in a quick pass. An index has one entry at most; Add decides whether
// a missing one is created.
void TkvBaseSelector::MarkQuickPaintIndex(int32_t Index, bool Add) {
  if (!FInQuickPaint) return;
  auto It = std::find_if(FQuickPaintIndexes.begin(), FQuickPaintIndexes.end(),
                         [Index](const TQuickPaintIndex& E) { return E.Index == Index; });
  if (It != FQuickPaintIndexes.end()) {
    // To the end: the entries not painted this pass gather at the front.
    std::rotate(It, It + 1, FQuickPaintIndexes.end());
    FQuickPaintIndexes.back().Painted = 1;
  } else if (Add) {
    FQuickPaintIndexes.push_back({Index, 1});
  }
}

void TkvBaseSelector::EndQuickPaint() {
  if (!FInQuickPaint) return;
  // Entries still at 0 were not met in this pass and need no later repaint.
  FQuickPaintIndexes.erase(std::remove_if(FQuickPaintIndexes.begin(), FQuickPaintIndexes.end(),
                                          [](const TQuickPaintIndex& E) { return E.Painted == 0; }),
                           FQuickPaintIndexes.end());
  FQuickPaint = false;
  FInQuickPaint = false;
  // The timer fires once scrolling pauses: with the 30 ms set in CreateTimers, quick passes that
  // follow each other faster keep pushing it back.
  if (!FQuickPaintIndexes.empty()) FQuickPaintTimer->SetEnabled(true);
}

void TkvBaseSelector::QuickPaintTimerFired() {
  FQuickPaintTimer->SetEnabled(false);
  std::vector<TQuickPaintIndex> Entries;
  // The list is emptied before anything is invalidated, so the next quick pass starts from a clean
  // list and no item is repainted twice for it.
  Entries.swap(FQuickPaintIndexes);
  for (const TQuickPaintIndex& E : Entries) InvalidateRect(GetItemRect(E.Index));
}

// --- Scrolling -----------------------------------------------------------------------------------

void TkvBaseSelector::ScrollInView(int32_t Index, bool AnchorTop) {
  if (!FActiveLayout || Index == 0) return;
  if (IsUpdating()) {
    // Positions are not final during an update, so the index is only noted. A later request
    // replaces an earlier one.
    FScrollInViewIndex = Index;
    return;
  }
  // A selection made with the mouse does not scroll unless FScrollOnMouseSelect allows it, so the
  // rows stay put under the pointer.
  if (!FScrollOnMouseSelect && FInMouseSelect) return;
  // The geometry of a layout realigned just now.
  FActiveLayout->UpdateDims();
  TRectF R = GetItemRect(Index);
  if (R.Top == R.Bottom) return;
  const float Spacing = FActiveLayout->MinItemSpacing();
  // The spacing above and below comes into view with the item: 190 to 220 with spacing 2 becomes
  // 188 to 222. In a list 200 high that scrolls by 22, not 20.
  R.Top -= Spacing;
  R.Bottom += Spacing;
  // The client rectangle already leaves out the horizontal bar.
  const TRectF C = ClientRect();
  const float Bottom = C.Bottom;
  TkvSelectorScrollBarInfo* V = FVScrollBarInfo.get();
  const float Pos = V->Value();
  float NewPos = Pos;
  if (R.Top < C.Top || R.Height() >= C.Height() || (AnchorTop && R.Bottom > Bottom))
    NewPos = std::min(Pos + (R.Top - C.Top), V->Max() - V->ViewportSize());
  else if (R.Bottom > Bottom)
    NewPos = Pos + (R.Bottom - Bottom);
  // An item already in full view causes no repaint and closes no popup.
  if (NewPos == Pos) return;
  V->SetValue(NewPos);
  VScrollChanged();
}

// Shows a range. The first item has priority: the last one's bottom is looked at only when the
// first is not above the top. Spacing is not added, and nothing is noted for later during an
// update.
void TkvBaseSelector::ScrollInView(int32_t FirstIndex, int32_t LastIndex, bool AnchorTop) {
  if (!FActiveLayout || FirstIndex == 0 || LastIndex == 0) return;
  if (!FScrollOnMouseSelect && FInMouseSelect) return;
  FActiveLayout->UpdateDims();
  const TRectF RF = GetItemRect(FirstIndex), RL = GetItemRect(LastIndex);
  const TRectF C = ClientRect();
  const float Bottom = Height() - FHScrollBarInfo->VisibleSpace();
  TkvSelectorScrollBarInfo* V = FVScrollBarInfo.get();
  const float Pos = V->Value();
  float NewPos = Pos;
  if (RF.Top < C.Top || (AnchorTop && RL.Bottom > Bottom))
    NewPos = std::min(Pos + (RF.Top - C.Top), V->Max() - V->ViewportSize());
  else if (RL.Bottom > Bottom)
    NewPos = Pos + (RL.Bottom - Bottom);
  if (NewPos == Pos) return;
  V->SetValue(NewPos);
  VScrollChanged();
}

void TkvBaseSelector::ScrollTop() { ScrollInView(1); }

// In an empty list this passes 0, which ScrollInView ignores.
void TkvBaseSelector::ScrollBottom() { ScrollInView(GetCount()); }

void TkvBaseSelector::SetVScrollValue(float Value) {
  // Setting the same value again must not close an open edit popup or repaint the list.
  if (FVScrollBarInfo->Value() == Value) return;
  FVScrollBarInfo->SetValue(Value);
  VScrollChanged();
}

void TkvBaseSelector::SetHScrollValue(float Value) {
  if (FHScrollBarInfo->Value() == Value) return;
  FHScrollBarInfo->SetValue(Value);
  HScrollChanged();
}

// Must run after the bar has its new value: it works out the new top item from it and stores that
// item's index, offset and bookmark.
void TkvBaseSelector::VScrollChanged() {
  // The popup was placed at the item's old position, so it closes before the rows move.
  if (FEditDataPopup) FEditDataPopup->CloseUp();
  FLastVScrollPos = FVScrollBarInfo->Value();
  if (FActiveLayout) {
    // The layout must not pull the bar back to the old top item meanwhile.
    struct TInVScroll {
      bool& Flag;
      explicit TInVScroll(bool& F) : Flag(F) { Flag = true; }
      // The destructor clears the flag even if a call in this block throws; left set, it would
      // keep the layout from moving the bar from then on.
      ~TInVScroll() { Flag = false; }
    } InVScroll(FInVScroll);
    FScrollIndex = FActiveLayout->ScrollItemIndex();
    FScrollOffset = GetItemRect(FScrollIndex).Top - FActiveLayout->MinItemSpacing();
    if (FDataSource) FScrollBookMark = FDataSource->MakeBookMark(FScrollIndex);
  }
  Repaint();
}

void TkvBaseSelector::HScrollChanged() {
  if (FEditDataPopup) FEditDataPopup->CloseUp();
  // The header moves by the same amount as the rows: with the bar at 120 it stands at -120, which
  // keeps titles above their columns.
  if (FHeader && FHeader->Visible()) FHeader->Position()->SetX(-FHScrollBarInfo->Value());
  RequestQuickPaint();
  Repaint();
}

void TkvBaseSelector::ScrollBarChanged(bool Vertical) {
  // Moving a scroll bar counts as using the list, so it takes the focus if it can.
  if (!IsFocused() && CanFocus()) SetFocus();
  if (!FActiveLayout) return;
  if (!Vertical) {
    HScrollChanged();
    return;
  }
  // Vertical quick painting is asked for only here, when a bar reports a change; HScrollChanged
  // asks for it itself.
  RequestQuickPaint();
  VScrollChanged();
}

// --- The edit timer --------------------------------------------------------------------------

void TkvBaseSelector::EditTimerFired() {
  // The timer is used as a one-shot, so it is switched off before anything else.
  FTimerEdit->SetEnabled(false);
  if (!FWantEdit || FMouseIndex <= 0 || !FActiveLayout) return;
  // The wish is cleared before editing starts, so one press opens the editor once.
  FWantEdit = false;
  if (TkvSelectorContainer* Box = FActiveLayout->GetContainerFromPos(FMouseDownPos)) Box->EditData(FMouseIndex);
}

// --- Drag source -----------------------------------------------------------------------------

std::unique_ptr<TBitmap> TkvBaseSelector::CreateDragImage(int32_t Index) {
  if (!FActiveLayout || !FDataSource || Index < 1 || Index > GetCount()) return nullptr;
  TkvSelectorView* View = FActiveLayout->GetViewByRecType(FDataSource->GetRecType(Index));
  if (!View) return nullptr;
  const TRectF R = GetItemRect(Index);
  const float Scale = CurrentScale();
  float W = R.Width() * Scale, H = R.Height() * Scale;
  // Within the largest bitmap, then at most 600 pixels wide.
  const TRectF Max = TkvBitmap::MaxBitmapRectF();
  // Fit only ever shrinks, and the guards avoid dividing by an empty size.
  const float Fit = std::min({1.0f, W > 0 ? Max.Width() / W : 1.0f, H > 0 ? Max.Height() / H : 1.0f});
  W *= Fit;
  H *= Fit;
  // The 600 limit cuts off the right side and does not shrink: an 800 by 40 item at scale 1.5 is
  // 1200 by 60 pixels and gives a picture of 600 by 60.
  const int32_t PW = std::min(kMaxDragImageWidth, static_cast<int32_t>(std::round(W)));
  const int32_t PH = static_cast<int32_t>(std::round(H));
  if (PW <= 0 || PH <= 0) return nullptr;
  TStringList Fields;
  for (const String& F : View->Fields()) Fields.Add(F);
  auto DataSet = std::make_unique<TkvDataSet>();
  if (!FDataSource->PrepareRowData(Index, &Fields, DataSet.get())) return nullptr;
  std::unique_ptr<TkvBitmap> Picture = TkvBitmap::CreateBitmap(btGUI, PW, PH);
  // Fit goes into the bitmap's scale, so the item can be drawn in its usual coordinates and still
  // fills the reduced bitmap.
  Picture->SetBitmapScale(Scale * Fit);
  Picture->Clear(0);
  TCanvas* C = Picture->Canvas();
  if (C && C->BeginScene()) {
    TViewDataSet Using(View, DataSet.get());
    // Moves the item's top-left corner to the bitmap's origin, wherever it stands in the list.
    C->SetMatrix(TMatrix::CreateTranslation(-R.Left, -R.Top));
    FActiveLayout->PaintItem(C, Index, R, View, true, false);
    C->EndScene();
  }
  std::unique_ptr<TBitmap> Image(Picture.release());
  MakeStackedBitmap(Image, FMultiSelect ? FSelectedCount : 1);
  return Image;
}

void TkvBaseSelector::BeginDragDrop(const TPointF& Point) {
  if (FOnBeforeDrag) FOnBeforeDrag(this);
  Ref<IFMXDragDropService> Service = TPlatformServices::Current().GetPlatformService<IFMXDragDropService>();
  // Left before FDragging is set, so there is nothing for DragFinished to undo.
  if (!Service) return;
  const int32_t Index = FMouseIndex > 0 ? FMouseIndex : GetItemIndexFromPos(Point);
  std::unique_ptr<TBitmap> Image = CreateDragImage(Index);
  const TRectF R = GetItemRect(Index);
  struct TFinish {
    TkvBaseSelector* S;
    // Runs however the drag ends, also by an exception, so FDragging cannot stay set.
    ~TFinish() { S->DragFinished(); }
  } Finish{this};
  FMouseIndex = 0;
  FDragging = true;
  // The hot spot is the pointer's place within the item in bitmap pixels. A press at (110, 45) on
  // an item at (0, 30) with scale 1.5 gives (165, 22.5).
  const float Scale = Image ? Image->BitmapScale() : 1.0f;
  RunDragFrom(*Service, this, Ref<IFMXDragData>(new TSelectorDragData), DragEffectCopy | DragEffectMove, Image.get(),
              TPointF((Point.X - R.Left) * Scale, (Point.Y - R.Top) * Scale));
}

void TkvBaseSelector::BeginDragDropDelayed() { BeginDragDrop(FMouseDownPos); }

// The press that started the drag ends, the selection saved by DragDropNoSelect coming back.
void TkvBaseSelector::DragFinished() {
  FDragging = false;
  EndMouseSelect(true);
}

void TkvBaseSelector::DragEnd() {
  // Ends the press the drag started from.
  MouseUp(mbLeft, TShiftState(), 65535, 65535);
  TStyledControl::DragEnd();
}

// --- Drop target -----------------------------------------------------------------------------

void TkvBaseSelector::DragEnter(const TDragObject& Data, const TPointF& Point) {
  TStyledControl::DragEnter(Data, Point);
  FCurDragDropFileList.clear();
  FInDragOver = true;
  FLastDragPos = Point;
  // Files are taken only from a drag without a source object, one that comes from outside the
  // program.
  if (FActiveLayout && FDataSource && !Data.Source) FCurDragDropFileList = Data.Files;
  StartDragScroll();
}

void TkvBaseSelector::DragOver(const TDragObject& Data, const TPointF& Point, TDragOperation& Operation) {
  TStyledControl::DragOver(Data, Point, Operation);
  FInDragOver = true;
  // DragScroll reads this position on its timer, so scrolling continues while the pointer rests
  // near an edge and no further DragOver arrives.
  FLastDragPos = Point;
  if (FActiveLayout && FDataSource) UpdateDropPosition(Data, Point, Operation);
}

void TkvBaseSelector::DragDrop(const TDragObject& Data, const TPointF& Point) {
  TStyledControl::DragDrop(Data, Point);
  // With this off, the next tick of the scroll timer hides the drop indicator and stops itself.
  // The inherited call comes first, while the file list is still filled.
  FInDragOver = false;
  DragHoverExpand(-1);
  FCurDragDropFileList.clear();
}

void TkvBaseSelector::DragLeave() {
  TStyledControl::DragLeave();
  FInDragOver = false;
  FCurDragDropFileList.clear();
  DragHoverExpand(-1);
  HideDropIndicator();
}

void TkvBaseSelector::DoMouseLeave() {
  TStyledControl::DoMouseLeave();
  HideDropIndicator();
}

void TkvBaseSelector::DrawDragHighlight() {
  bool Handled = false;
  if (OnDrawDragHighlight) {
    TRectF R = LocalRect();
    OnDrawDragHighlight(this, R, Handled);
  }
  // The default frame is drawn unless the handler sets Handled. The handler gets a copy of the
  // rectangle, so changing it does not move this frame.
  if (!Handled) DrawDragHighlightFrame(this, LocalRect());
}

void TkvBaseSelector::DoDragOverEx(const TDragObject& Data, const TPointF& Point, int32_t Index, bool& AcceptNew,
                                   bool& AcceptOver, bool& AcceptNode) {
  // Without a handler the flags keep the false that UpdateDropPosition starts them with, and no
  // drop position is offered.
  if (OnDragOverEx) OnDragOverEx(this, Data, Point, Index, AcceptNew, AcceptOver, AcceptNode);
}

void TkvBaseSelector::HideDropIndicator() {
  // Taken before the lines are hidden, because the repaint at the end depends on what was showing.
  const bool LineShown = (FHDragLine && FHDragLine->Visible()) || (FVDragLine && FVDragLine->Visible());
  if (LineShown) {
    if (FHDragLine) FHDragLine->SetVisible(false);
    if (FVDragLine) FVDragLine->SetVisible(false);
  }
  const bool Highlighted = FDragHightlightIndex != -1;
  FDragHightlightIndex = -1;
  // Nothing shown now: the next drop position draws again whatever it is.
  FLastDragLineIndex = 0;
  FLastDragLineKind = dkNone;
  // This is called on many moves and ticks with nothing showing, so it repaints only when
  // something went away.
  if (LineShown || Highlighted) Repaint();
}

void TkvBaseSelector::StartDragScroll() {
  // Called for every pointer move: a running timer is left alone, or the indicator would be hidden
  // each time.
  if (FDragScrollTimer->Enabled()) return;
  HideDropIndicator();
  FDragScrollTimer->SetEnabled(true);
}

// Turns the pointer's position and the kinds of drop the handler accepts into one drop kind,
// stores it in the FDrop fields with FDragIndex as target or insertion index, and shows it.
void TkvBaseSelector::UpdateDropPosition(const TDragObject& Data, const TPointF& Point, TDragOperation& Operation) {
  const int32_t Count = GetCount();
  int32_t I = GetNearestItemIndexFromPos(Point);
  const bool Past = I > Count;
  if (Past) I = Count;
  FDragIndex = I;
  FDropNew = FDropOver = FDropNode = FDropNodeBot = false;
  FDropNodeParent = nullptr;
  StartDragScroll();
  // Hover expand: the hover of a collapsed item starts now.
  if (I != FDragOverIndex) {
    FDragOverIndex = -1;
    FDragOverTimer->SetEnabled(false);
    if (I > 0 && FDataSource->HasButton(I) && !FDataSource->IsExpanded(I)) {
      FDragOverIndex = I;
      FDragOverTime = HighResTickCount();
      FDragOverTimer->SetEnabled(true);
    }
  }
  // A drag from outside the program selects the item under it, where the data source lets it.
  if (!Data.Source && I > 0 && FDataSource->CanSelect(I)) SelectIndexClamped(I, {}, false);
  bool AcceptNew = false, AcceptOver = false, AcceptNode = false;
  DoDragOverEx(Data, Point, FDragIndex, AcceptNew, AcceptOver, AcceptNode);
  if (!AcceptNew && !AcceptOver && !AcceptNode) {
    HideDropIndicator();
    return;
  }
  const TRectF R = GetItemRect(I);
  // Only icons in two or more columns are divided from left to right; other layouts are divided
  // from top to bottom.
  const bool Horizontal = FActiveLayout->LayoutType() == sltIcon && FActiveLayout->Cols() >= 2;
  const float Position = Horizontal ? Point.X : Point.Y;
  const float Start = Horizontal ? R.Left : R.Top;
  const float Size = Horizontal ? R.Width() : R.Height();
  // For an item 40 high at 100, Q is 10 and H is 20: from 111 to 129 a drop goes onto it if
  // accepted, up to 120 the upper half applies, and beyond 140 the pointer is past the item.
  const float Q = Size / 4, H = Size / 2;
  // Tree facts.
  bool Tree = false, TopLevel = true, CanFollow = true;
  TkvSelectorNode* Node = FActiveLayout->LayoutType() == sltOutline && FDataSource->Data()->RootNode && I > 0
                              ? FDataSource->GetNodeAtIndex(I)
                              : nullptr;
  if (Node) {
    Tree = true;
    TkvSelectorNode* Parent = Node->ParentNode();
    TopLevel = !Parent || Parent == FDataSource->Data()->RootNode.get();
    if (TopLevel) {
      FDropNodeParent = Node;
      // An expanded node is followed by its own children, so a line below it would not mean a
      // place after it on the same level.
      CanFollow = !(Node->ChildCount() > 0 && Node->Expanded());
    } else {
      FDropNodeParent = Parent;
      // A nested node may be followed only when it is the last child; otherwise the next row is
      // its sibling.
      CanFollow = Node->IsLastChild();
    }
  }
  const auto AfterTheEnd = [&] {
    // The order is a preference: a new item after this one, then a place at the bottom of a node,
    // then onto the item.
    if (CanFollow && AcceptNew) return dkAfter;
    if (Tree && AcceptNode) return dkNodeBottom;
    if (AcceptOver) return dkOnto;
    return dkNone;
  };
  TDropKind Kind = dkNone;
  if (Count == 0) {
    // With no items there is no rectangle to compare against, so the accepted kinds alone decide.
    Kind = AcceptNew ? dkBefore : AcceptOver ? dkOnto : dkNone;
  } else if (Past) {
    Kind = AfterTheEnd();
  } else if (Position >= Start + Q + 1 && Position <= Start + 3 * Q - 1 && AcceptOver) {
    Kind = dkOnto;
  } else if (Position <= Start + H) {
    if (AcceptNode && Tree && !TopLevel)
      Kind = dkNodeTop;
    else if (TopLevel && AcceptNew)
      Kind = dkBefore;
    else if (AcceptOver)
      Kind = dkOnto;
  } else if (Position > Start + Size) {
    Kind = AfterTheEnd();
  } else if (Tree && AcceptNode) {
    // The lower half of a tree item: after it only with the pointer in the outline column.
    Kind = CanFollow && AcceptNew && Point.X < FOutlineWidth ? dkAfter : dkNodeBottom;
  } else if (CanFollow && AcceptNew) {
    Kind = dkAfter;
  } else if (AcceptOver) {
    Kind = dkOnto;
  }
  if (Kind != dkNone) {
    // Set only when a drop kind was found; otherwise the operation stays as the inherited DragOver
    // left it.
    Operation = TDragOperation::Copy;
    FDropNew = Kind == dkBefore || Kind == dkAfter;
    FDropNode = Kind == dkNodeTop || Kind == dkNodeBottom;
    FDropOver = Kind == dkOnto;
    if ((AcceptNew || AcceptNode) && Kind != dkOnto) {
      if (Kind == dkNodeBottom && FDropNodeParent && Node) {
        const bool Closed = Node->ChildCount() == 0 || !Node->Expanded();
        // Marks a drop below a closed or childless top-level node, or below the last child of a
        // nested one.
        FDropNodeBot = AcceptNode && ((TopLevel && Closed) || (!TopLevel && Node->IsLastChild()));
      }
      if ((Kind == dkNodeBottom || Kind == dkAfter) && FDragIndex != 0) ++FDragIndex;
    }
    ShowDropLine(FDragIndex, R, Kind);
  }
  // Only a drop onto an item lets it expand by hovering; for the other kinds -1 stops the hover
  // timer.
  DragHoverExpand(FDropOver ? GetItemIndexFromPos(Point) : -1);
}

void TkvBaseSelector::ShowDropLine(int32_t Index, const TRectF& R, TDropKind Kind) {
  // The pointer moves far more often than the drop place changes, so an unchanged place is not
  // drawn again.
  if (Kind == FLastDragLineKind && Index == FLastDragLineIndex) return;
  if (Kind == dkOnto) {
    HideDropIndicator();
    // Set after HideDropIndicator, which resets both remembered values.
    FLastDragLineIndex = Index;
    FLastDragLineKind = Kind;
    FDragHightlightIndex = FDragIndex;
    Repaint();
    return;
  }
  FLastDragLineIndex = Index;
  FLastDragLineKind = Kind;
  FDragHightlightIndex = -1;
  Repaint();
  const int32_t Count = GetCount();
  if (FActiveLayout->LayoutType() == sltIcon && FActiveLayout->Cols() > 1) {
    const int32_t Cols = FActiveLayout->Cols();
    float X;
    if (Kind == dkBefore) {
      // Indexes start at 1, so with 4 columns item 5 gives 4 % 4 = 0 and is the first of its row.
      // It has no left neighbour, so the line goes into the margin.
      if ((FDragIndex - 1) % Cols == 0)
        X = R.Left / 2 + 1;
      else
        X = (GetItemRect(FDragIndex - 1).Right + R.Left) / 2;
    } else {
      // FDragIndex is already the following item here. If it starts a new row or is past the end,
      // the space up to the vertical bar takes the neighbour's place.
      const float Next = (FDragIndex - 1) % Cols == 0 || FDragIndex > Count ? Width() - FVScrollBarInfo->VisibleSpace()
                                                                            : GetItemRect(FDragIndex).Left;
      X = (R.Right + Next) / 2;
    }
    FLastDragLinePos = X;
    if (!FVDragLine) return;
    const float LineW = FVDragLine->Width();
    const float Top = std::max(R.Top, 4.0f);
    FVDragLine->SetBounds(std::max(X, 2.0f) - LineW / 2, Top, LineW, std::min(R.Bottom - Top, Height() - 2));
    FVDragLine->SetVisible(true);
    FVDragLine->BringToFront();
    return;
  }
  float Y;
  if (Kind == dkBefore || Kind == dkNodeTop) {
    if (FDragIndex <= 1)
      Y = R.Top == 0 ? 1 : R.Top / 2;
    else
      Y = (GetItemRect(FDragIndex - 1).Bottom + R.Top) / 2;
  } else {
    Y = FDragIndex > Count ? R.Bottom : (R.Bottom + GetItemRect(FDragIndex).Top) / 2;
  }
  FLastDragLinePos = Y;
  // A node drop indents the line by two outline widths, so it can be told from a line for a plain
  // insertion.
  const float Indent = Kind == dkNodeTop || Kind == dkNodeBottom ? 2 * FOutlineWidth : 0;
  const float Left = std::max(Indent, 2.0f);
  const float LineH = FHDragLine ? FHDragLine->Height() : 0;
  if (FHDragLine) {
    FHDragLine->SetBounds(Left, FHDragLine->Position()->Y(), Width() - Left - 2, LineH);
    FHDragLine->SetVisible(true);
    FHDragLine->BringToFront();
  }
  // Y is the line's centre, while the control is placed by its top edge.
  SetHDragLinePos(Y - LineH / 2);
}

void TkvBaseSelector::SetHDragLinePos(float Value) {
  // The value is kept unadjusted, because DragScroll subtracts the scrolled distance from it.
  FHDragLinePos = Value;
  if (!FHDragLine) return;
  const float H = FHDragLine->Height();
  // A line partly cut off at the top is moved to 1: with height 3, -0.5 becomes 1. One at -4 is
  // wholly outside and stays there.
  FHDragLine->Position()->SetY(Value < 1 && Value + H >= 2 ? 1 : Value);
}

// --- Hover expand and auto-scroll ------------------------------------------------------------

void TkvBaseSelector::DragHoverExpand(int32_t Index) {
  FDragOverTimer->SetEnabled(false);
  if (!FAutoExpandOnDragOver) return;
  // The waiting time starts again only for another item, so repeated calls for the same one let it
  // run on.
  if (Index != FDragOverIndex) {
    FDragOverIndex = Index;
    FDragOverTime = HighResTickCount();
  }
  if (Index < 1 || !FDataSource || !FDataSource->HasButton(Index) || FDataSource->IsExpanded(Index)) return;
  if (HighResTickCount() - FDragOverTime <= kHoverExpandMs) {
    // Too early: the timer is armed to look again. With ticks of 500 ms and a resting pointer,
    // 1500 is still within 1920 and the item expands at about 2000.
    FDragOverTimer->SetEnabled(true);
    return;
  }
  FDataSource->ExpandCollapseItem(Index);
  // The data source may leave the item collapsed, so the list scrolls and repaints only if it did
  // expand.
  if (FDataSource->IsExpanded(Index)) {
    ScrollInView(Index);
    Repaint();
  }
}

void TkvBaseSelector::DragScroll() {
  const TPointF P = FLastDragPos;
  const bool Inside = P.X >= 0 && P.Y >= 0 && P.X <= Width() && P.Y <= Height();
  // The timer stops itself here once the drag has ended or its last position is outside the list.
  if (!FInDragOver || !Inside) {
    HideDropIndicator();
    FDragScrollTimer->SetEnabled(false);
    return;
  }
  TkvSelectorScrollBarInfo* V = FVScrollBarInfo.get();
  if (V->Visible()) {
    const float Old = V->Value();
    float New = Old;
    const float FromBottom = Height() - P.Y;
    if (P.Y < kDragScrollZone)
      New = std::max(0.0f, Old - (kDragScrollZone - P.Y));
    else if (FromBottom < kDragScrollZone)
      New = std::min(V->Max() - V->ViewportSize(), Old + (kDragScrollZone - FromBottom));
    if (New != Old) {
      SetVScrollValue(New);
      // The distance is read back from the bar, which may not have taken the whole step.
      const float Moved = V->Value() - Old;
      if (FHDragLine && FHDragLine->Visible()) SetHDragLinePos(FHDragLinePos - Moved);
      // Forgetting the kind makes the next DragOver place the line again, since other items are
      // now under the pointer.
      FLastDragLineKind = dkNone;
    }
  }
  TkvSelectorScrollBarInfo* Hz = FHScrollBarInfo.get();
  if (Hz->Visible()) {
    const float Old = Hz->Value();
    float New = Old;
    const float FromRight = Width() - P.X;
    if (P.X < kDragScrollZone)
      New = std::max(0.0f, Old - (kDragScrollZone - P.X));
    else if (FromRight < kDragScrollZone)
      New = std::min(Hz->Max() - Hz->ViewportSize(), Old + (kDragScrollZone - FromRight));
    // The horizontal bar works the same way with the left and right edges, but a shown drop line
    // is not moved along.
    if (New != Old) SetHScrollValue(New);
  }
}
