/*
 * Lays out a row of columns that the user can sort by clicking, resize by narrow edge strips,
 * reorder by dragging and hide through a menu. Columns handle the mouse and hand drags to the
 * header, which holds the drag state; most changes end in a realign that places the columns from
 * left to right in child order. During a drag an invisible placeholder holds the free slot while
 * the dragged column follows the mouse and the others slide. Two internal columns, a background
 * and a filler for the space on the right, are not counted in column indexes, which are cached and
 * must be cleared when the children change.
 */
#include "KVctrl.Header.FMX.h"

#include <algorithm>
#include <cmath>

#include "FMX.Forms.h"
#include "FMX.Objects.h"
#include "KV.Forms.FMX.h"
#include "KV.Messages.FMX.h"
#include "System.Classes.h"
#include "System.TypInfo.h"

namespace {

constexpr float StripWidth = 3;
constexpr float DragThreshold = 6;
constexpr float SlideSeconds = 0.2f;

TCommonCustomForm* FormOf(const TFmxObject* AObject) {
  IRoot* R = AObject ? AObject->Root() : nullptr;
  return R ? dynamic_cast<TCommonCustomForm*>(R->GetObject()) : nullptr;
}

// Animated positions are floats, so arrival is tested with a tolerance and not by equality.
bool SamePos(float A, float B) { return std::fabs(A - B) < 0.001f; }

}  // namespace

// ---------------------------------------------------------------------------
// TkvHeaderColumn
// ---------------------------------------------------------------------------

void TkvHeaderColumn::TLeftSplitterControl::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  auto* Column = dynamic_cast<TkvHeaderColumn*>(Parent());
  TkvHeaderColumn* Previous = Column && Button == mbLeft ? Column->PreviousColumn() : nullptr;
  // Without a column to its left, or for another button, the press gets the ordinary handling and
  // no resize starts.
  if (!Previous) {
    TControl::MouseDown(Button, Shift, X, Y);
    return;
  }
  // The previous column's right strip takes the press (and, capturing, the drag).
  const TPointF P = Previous->FSplitter->ConvertLocalPointFrom(this, TPointF(X, Y));
  Previous->FSplitter->MouseDown(Button, Shift, P.X, P.Y);
}

TkvHeaderColumn::TkvHeaderColumn(TComponent* AOwner) : TkvSpeedButton(AOwner) {
  SetHitTest(true);
  SetCanFocus(false);
  SetStyleLookup(u"kv.headercolumn.style");
  TextSettings()->SetHorzAlign(TTextAlign::Leading);
  FSplitter = new TControl(nullptr);
  FSplitter->SetWidth(StripWidth);
  FSplitter->SetAlign(TAlignLayout::Right);
  FLeftSplitter = new TLeftSplitterControl(nullptr);
  FLeftSplitter->SetWidth(StripWidth);
  FLeftSplitter->SetAlign(TAlignLayout::Left);
  for (TControl* S : {FSplitter, static_cast<TControl*>(FLeftSplitter)}) {
    S->SetLocked(true);
    // The constructor makes the strips anew, so they must not be streamed with the column as well.
    S->SetStored(false);
    S->SetHitTest(true);
    S->SetCursor(crSizeWE);
    S->SetParent(this);
  }
  // Capture keeps the moves coming once the pointer leaves the strip, which is only three units
  // wide. The handlers sit on this strip alone, since the left one forwards its press.
  FSplitter->SetAutoCapture(true);
  FSplitter->OnMouseDown = [this](TObject* S, TMouseButton B, TShiftState Sh, float X, float Y) {
    SplitterMouseDown(S, B, Sh, X, Y);
  };
  FSplitter->OnMouseMove = [this](TObject* S, TShiftState Sh, float X, float Y) { SplitterMouseMove(S, Sh, X, Y); };
  FSplitter->OnMouseUp = [this](TObject* S, TMouseButton B, TShiftState Sh, float X, float Y) {
    SplitterMouseUp(S, B, Sh, X, Y);
  };
}

TkvHeaderColumn::~TkvHeaderColumn() { Destroying(); }

void TkvHeaderColumn::Free() {
  // This throws for an internal column that has not been released for deletion, and the delete
  // below is then not reached.
  CheckCanFree();
  delete this;
}

void TInternalColumn::CheckCanFree() {
  if (FIsCanFree) return;
  // The column leaves its parent before the exception, so it survives the refused deletion but is
  // no longer part of the header.
  if (Parent()) Parent()->RemoveObject(this);
  throw EComponentError(u"You cannot delete a column by default");
}

TkvHeaderColumnOptions TkvHeaderColumn::EffectiveOptions(bool UseHitTest) const {
  TkvHeaderColumnOptions R = FOptions;
  // The header can only take abilities away: a column with hcoMovable in a header without
  // hoMovable is not movable, and its own set stays unchanged.
  if (FHeader) {
    if (!FHeader->FOptions.Contains(hoClickable)) R.Exclude(hcoClickable);
    if (!FHeader->FOptions.Contains(hoMovable)) R.Exclude(hcoMovable);
    if (!FHeader->FOptions.Contains(hoResizable)) R.Exclude(hcoResizable);
  }
  // Actual visibility decides the hidden flag here, whatever the stored options say.
  if (Visible())
    R.Exclude(hcoHidden);
  else
    R.Include(hcoHidden);
  // DoRealign derives the hit test from these options and therefore passes false. With true, a
  // column whose hit test was once off would lose both flags and could never get it back.
  if (UseHitTest && !HitTest()) {
    R.Exclude(hcoMovable);
    R.Exclude(hcoClickable);
  }
  return R;
}

void TkvHeaderColumn::SetOptions(const TkvHeaderColumnOptions& Value) {
  if (Value == FOptions) return;
  FOptions = Value;
  SetVisible(!Value.Contains(hcoHidden));
  // The strips' and the column's hit tests follow the options.
  if (FHeader) FHeader->Realign();
  if (FHeader && FHeader->OnColumnOptions) FHeader->OnColumnOptions(FHeader, this);
}

int32_t TkvHeaderColumn::ColumnIndex() const {
  // -1 marks an unknown index. The result counts ordinary columns only, so it differs from the
  // child index. Without a header the child index is returned and not cached, and a dragged column
  // with no cached index gives -1.
  if (FColumnIndex != -1) return FColumnIndex;
  if (!FHeader) return Index();
  const std::vector<TkvHeaderColumn*> L = FHeader->Columns();
  auto It = std::find(L.begin(), L.end(), this);
  if (It == L.end()) return -1;
  FColumnIndex = int32_t(It - L.begin());
  return FColumnIndex;
}

// --- Sorting ---

void TkvHeaderColumn::SetIsSelected(bool Value) {
  // Selection changes asked for while the button base handles a release are ignored, so a click
  // selects through SetSortOrder, which writes the field itself.
  if (FInButtonMouseUp) return;
  if (!Options().Contains(hcoClickable) || Value == FIsSelected) return;
  FIsSelected = Value;
  ApplyTriggers();
}

void TkvHeaderColumn::SetIsDragging(bool Value) {
  if (!Options().Contains(hcoMovable) || Value == FIsDragging) return;
  FIsDragging = Value;
  ApplyTriggers();
}

void TkvHeaderColumn::SetSortOrder(TkvSortOrder Value) {
  // The same order is still accepted on an unselected column, because the call also makes it the
  // sort column.
  if ((Value == FSortOrder && FIsSelected) || !Options().Contains(hcoSortable)) return;
  FSortOrder = Value;
  FIsSelected = true;
  // The handler runs before the other columns are deselected, so the previous sort column can
  // still read as selected in it.
  if (FHeader && FHeader->OnColumnSort) FHeader->OnColumnSort(FHeader, this);
  if (FHeader) FHeader->SelectColumn(this);
  ApplyTriggers();
}

void TkvHeaderColumn::Click() {
  // The release that ends a drag must not sort; the flag stays set until the next left press.
  if (FDragged || !Options().Contains(hcoClickable)) return;
  // The first click on an unselected column keeps its stored order and later clicks flip it.
  // Starting from ascending, three clicks give ascending, descending, ascending.
  SetSortOrder(FIsSelected ? (FSortOrder == soAscending ? soDescending : soAscending) : FSortOrder);
  TkvSpeedButton::Click();
}

void TkvHeaderColumn::ApplyTriggers() {
  TkvSpeedButton::ApplyTriggers();
  // Styles react to these properties by name, so a state change shows only after this call, and
  // renaming a property affects the styles too.
  for (const char16_t* T : {u"IsSelected", u"IsDragging", u"IsSorting", u"IsSortingAsc", u"IsSortingDes"}) {
    StartTriggerAnimation(this, T);
    ApplyTriggerEffect(this, T);
  }
}

void TkvHeaderColumn::ApplySidesToStyle() {
  for (const char16_t* Name : {u"background", u"dragging"}) {
    TRectangle* R = nullptr;
    // A style may lack either rectangle; that one is then skipped.
    if (!FindStyleResource<TRectangle>(Name, R)) continue;
    R->SetCorners({});
    R->SetXRadius(0);
    R->SetYRadius(0);
    R->SetSides(FSides);
  }
}

void TkvHeaderColumn::ApplyStyle() {
  TkvSpeedButton::ApplyStyle();
  // A newly applied style brings its own rectangles, so the sides and the trigger states have to
  // be put on them again.
  ApplySidesToStyle();
  ApplyTriggers();
}

void TkvHeaderColumn::SetSides(const TSides& Value) {
  if (Value == FSides) return;
  FSides = Value;
  ApplySidesToStyle();
}

// --- Tree ---

void TkvHeaderColumn::Loaded() {
  TkvSpeedButton::Loaded();
  // ParentChanged skips the group name while a column is loading, so it is supplied here.
  if (FHeader) FHeader->SetGroupNames();
}

void TkvHeaderColumn::ParentChanged() {
  TkvSpeedButton::ParentChanged();
  // Under any other parent the cast gives null, and the column then works without a header.
  FHeader = dynamic_cast<TkvHeader*>(Parent());
  FColumnIndex = -1;
  // A header that has no name yet sets the group later, in SetName.
  if (FHeader && !FHeader->Name().empty() && !ComponentState().Contains(csLoading)) {
    SetGroupName(u"hig_" + FHeader->Name());
    SetStaysSelected(true);
  }
}

void TkvHeaderColumn::ChangeOrder() {
  TkvSpeedButton::ChangeOrder();
  if (FHeader)
    FHeader->ClearColumnIndexes();
  else
    FColumnIndex = -1;
}

void TkvHeaderColumn::DoSetVisible(bool Value) {
  // Compared before the base call, which updates the visibility.
  const bool Changed = Value != Visible();
  TkvSpeedButton::DoSetVisible(Value);
  if (Changed && FHeader) FHeader->Realign();
}

void TkvHeaderColumn::SetMinWidth(float Value) {
  if (Value == FMinWidth) return;
  FMinWidth = Value;
  if (Width() < Value) SetWidth(Value);
}

void TkvHeaderColumn::Resize() {
  if (Width() < FMinWidth) {
    SetWidth(FMinWidth);
    return;  // the new width resizes again
  }
  TkvSpeedButton::Resize();
  if (FHeader) FHeader->Realign();
}

void TkvHeaderColumn::DoMatrixChanged(TObject* Sender) {
  TkvSpeedButton::DoMatrixChanged(Sender);
  // The slide drives the position, so its end is noticed here, when the target is reached. The
  // divider lines are then redrawn for a column at rest.
  if (FIsAnimating && SamePos(Position()->X(), FNewX)) {
    FIsAnimating = false;
    if (FHeader) FHeader->UpdateColumnSides();
  }
}

void TkvHeaderColumn::SlideTo(float X) {
  const float Left = Position()->X();
  // Each realign during a drag calls this again. A slide already heading for X must go on, since
  // restarting it every time would keep it from arriving.
  if (SamePos(X, FNewX) && (FIsAnimating || SamePos(X, Left))) return;
  FNewX = X;
  if (SamePos(X, Left)) {
    StopSlide();
    return;
  }
  if (!FSlide) {
    FSlide = new TFloatAnimation(nullptr);
    FSlide->SetStored(false);
    FSlide->SetParent(this);
    FSlide->SetPropertyName(u"Position.X");
    FSlide->SetDuration(SlideSeconds);
    FSlide->SetAnimationType(TAnimationType::In);
    FSlide->SetInterpolation(TInterpolationType::Sinusoidal);
  }
  // Halts a running slide where it stands, so the new one starts from the visible position without
  // a jump.
  FSlide->StopAtCurrent();
  FSlide->SetStartValue(Left);
  FSlide->SetStopValue(X);
  // Set before the start, so a position change made by Start already counts as part of the slide.
  FIsAnimating = true;
  FSlide->Start();
}

void TkvHeaderColumn::StopSlide() {
  if (FSlide && FSlide->Running()) FSlide->Stop();
  FIsAnimating = false;
}

TkvHeaderColumn* TkvHeaderColumn::PreviousColumn() const {
  if (!FHeader) return nullptr;
  // The filler is created with the header, ahead of later columns, so its child position does not
  // tell its neighbour; the last counted column is used.
  if (this == FHeader->FLastColumn) {
    const int32_t N = FHeader->Count();
    return N > 0 ? FHeader->GetHeaderColumn(N - 1) : nullptr;
  }
  for (int32_t I = Index() - 1; I >= 0; --I)
    if (auto* C = dynamic_cast<TkvHeaderColumn*>(FHeader->Children()[I])) return C;
  return nullptr;
}

// --- Mouse ---

void TkvHeaderColumn::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  // Cleared before the base call, so that the click belonging to this press counts again.
  if (Button == mbLeft) FDragged = false;
  TkvSpeedButton::MouseDown(Button, Shift, X, Y);
  if (Button == mbLeft) {
    FMouseDown = true;
    FDownPos = TPointF(X, Y);
  }
}

void TkvHeaderColumn::MouseMove(TShiftState Shift, float X, float Y) {
  TkvSpeedButton::MouseMove(Shift, X, Y);
  if (!FHeader) return;
  // The dragged column moves under the pointer, so its local coordinates shift with it; only
  // header coordinates give a steady distance.
  const TPointF InHeader = ConvertLocalPointTo(FHeader, TPointF(X, Y));
  if (FHeader->FDragging) {
    if (FHeader->FDragColumn == this) FHeader->ColumnDragMove(InHeader.X);
    return;
  }
  const float Dx = X - FDownPos.X;
  const float Dy = Y - FDownPos.Y;
  // The distance must exceed 6 in a straight line: a move of 3 and 4 gives 5 and remains a click,
  // while 5 and 4 gives about 6.4 and starts a drag.
  if (!Shift.Contains(ssLeft) || !FMouseDown || std::sqrt(Dx * Dx + Dy * Dy) <= DragThreshold) return;
  if (!FHeader->FOptions.Contains(hoMovable) || !FOptions.Contains(hcoMovable) || FHeader->IsInternal(this)) return;
  SetIsPressed(false);
  FDragged = true;
  // The drag starts from the point of the press and not from the present one, so the column keeps
  // its grip under the pointer.
  FHeader->BeginColumnDrag(this, ConvertLocalPointTo(FHeader, FDownPos).X);
}

void TkvHeaderColumn::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  FInButtonMouseUp = true;
  try {
    TkvSpeedButton::MouseUp(Button, Shift, X, Y);
  } catch (...) {
    // The flag must fall on an exception too, or the column would refuse selection changes from
    // then on.
    FInButtonMouseUp = false;
    throw;
  }
  FInButtonMouseUp = false;
  if (Button != mbLeft) return;
  // Comes after the base call, so the click handling has already seen that this was a drag.
  if (FHeader && FHeader->FDragging) FHeader->EndColumnDrag();
  FMouseDown = false;
}

bool TkvHeaderColumn::ShowContextMenu(const TPointF& ScreenPosition) {
  if (FHeader) return FHeader->ShowContextMenu(ScreenPosition);
  return TkvSpeedButton::ShowContextMenu(ScreenPosition);
}

// --- Resizing by the strips ---

void TkvHeaderColumn::SplitterMouseDown(TObject* /*Sender*/, TMouseButton Button, TShiftState /*Shift*/, float /*X*/,
                                        float /*Y*/) {
  if (Button != mbLeft) return;
  FResizing = true;
  if (FHeader && FHeader->OnColumnTrack) {
    float W = Width();
    TMessageManager::DefaultManager().SendMessage(this, new TkvMessageSizeBegin(FormOf(this)));
    bool Allow = true;
    FHeader->OnColumnTrack(FHeader, this, W, ctsTrackBegin, Allow);
    // A refusal leaves the flag off, and the moves and the release that follow are then ignored.
    FResizing = Allow;
  }
}

void TkvHeaderColumn::SplitterMouseMove(TObject* /*Sender*/, TShiftState Shift, float X, float Y) {
  if (!Shift.Contains(ssLeft) || !FResizing || !FSplitter->Pressed()) return;
  const TPointF P = ConvertLocalPointFrom(FSplitter, TPointF(X, Y));
  // Measured from the column's left edge, the pointer position is itself the new width. In a
  // column 100 wide the strip starts at 97, so a pointer 10 into it gives 107; with a minimum of
  // 25, a pointer at 10 gives 25.
  float W = std::max({P.X, 0.0f, FMinWidth});
  if (FHeader && FHeader->OnColumnTrack) {
    bool Allow = true;
    FHeader->OnColumnTrack(FHeader, this, W, ctsTrackResize, Allow);
    // Refuses this step only; the resize stays active and the next move asks again.
    if (!Allow) return;
  }
  SetWidth(W);
  if (FHeader && FHeader->OnColumnResize) FHeader->OnColumnResize(FHeader, this);
  if (FHeader) FHeader->Realign();
}

void TkvHeaderColumn::SplitterMouseUp(TObject* /*Sender*/, TMouseButton Button, TShiftState /*Shift*/, float /*X*/,
                                      float /*Y*/) {
  if (Button != mbLeft || !FResizing) return;
  FResizing = false;
  if (FHeader && FHeader->OnColumnTrack) {
    float W = Width();
    TMessageManager::DefaultManager().SendMessage(this, new TkvMessageSizeEnd(FormOf(this)));
    bool Allow = true;
    FHeader->OnColumnTrack(FHeader, this, W, ctsTrackEnd, Allow);
  }
}

// ---------------------------------------------------------------------------
// TkvHeader
// ---------------------------------------------------------------------------

namespace {

TInternalColumn* MakeInternalColumn(TkvHeader* AHeader) {
  auto* C = new TInternalColumn(AHeader);
  C->SetStored(false);
  C->SetLocked(true);
  C->SetWidth(50);
  C->SetSides({});
  // With a larger minimum, Resize would widen the filler again when no room is left for it.
  C->SetMinWidth(0);
  C->Splitter()->SetVisible(false);
  C->SetParent(AHeader);
  return C;
}

}  // namespace

TkvHeader::TkvHeader(TComponent* AOwner) : TStyledControl(AOwner) {
  FColumnMenu = std::make_unique<TPopupMenu>(nullptr);
  FColumnMenu->SetStored(false);
  FColumnMenu->SetPopupComponent(this);
  FBKColumn = MakeInternalColumn(this);
  // Children are painted in order, so the first one lies behind the rest.
  FBKColumn->SetIndex(0);
  FLastColumn = MakeInternalColumn(this);
  FLastColumn->SetOptions({});
  ApplyDefaultSize();
}

TkvHeader::~TkvHeader() {
  Destroying();
  for (TkvHeaderColumn* C : {FBKColumn, FLastColumn})
    if (auto* I = dynamic_cast<TInternalColumn*>(C)) I->SetIsCanFree(true);
  FColumnMenu.reset();
}

TSizeF TkvHeader::GetDefaultSize() const {
  TSizeF S = GetDefaultEditSize(const_cast<TkvHeader*>(this));
  S.cy += 2;
  return S;
}

std::vector<TkvHeaderColumn*> TkvHeader::Columns() const {
  std::vector<TkvHeaderColumn*> R;
  for (TFmxObject* Child : Children())
    if (auto* C = dynamic_cast<TkvHeaderColumn*>(Child); C && !IsInternal(C) && C != FDragColumn) R.push_back(C);
  return R;
}

TkvHeaderColumn* TkvHeader::GetHeaderColumn(int32_t Index) const {
  const std::vector<TkvHeaderColumn*> L = Columns();
  return Index >= 0 && Index < int32_t(L.size()) ? L[size_t(Index)] : nullptr;
}

void TkvHeader::ClearColumns() {
  // From the last child to the first.
  for (int32_t I = ChildrenCount() - 1; I >= 0; --I) {
    // A deletion can take other children along, so the position is checked against the present
    // count.
    if (I >= ChildrenCount()) continue;
    auto* C = dynamic_cast<TkvHeaderColumn*>(Children()[I]);
    if (!C || IsInternal(C)) continue;
    // The drag pointers are dropped before the column they refer to is deleted.
    if (C == FDragColumn) FDragColumn = nullptr;
    if (C == FEmptyColumn) FEmptyColumn = nullptr;
    delete C;
  }
  FDragging = false;
}

void TkvHeader::MoveColumn(int32_t CurIndex, int32_t NewIndex) {
  if (CurIndex == NewIndex) return;
  const std::vector<TkvHeaderColumn*> L = Columns();
  const int32_t N = int32_t(L.size());
  if (CurIndex < 0 || CurIndex >= N || NewIndex < 0 || NewIndex >= N) return;
  // Column indexes are translated to child indexes, which count the internal columns too. With
  // both of those in front, column 0 is child 2, so moving a column there calls SetIndex(2).
  L[size_t(CurIndex)]->SetIndex(L[size_t(NewIndex)]->Index());
}

void TkvHeader::ClearColumnIndexes() {
  for (TFmxObject* Child : Children())
    if (auto* C = dynamic_cast<TkvHeaderColumn*>(Child)) C->FColumnIndex = -1;
}

void TkvHeader::SelectColumn(TkvHeaderColumn* Column) {
  for (TFmxObject* Child : Children()) {
    auto* C = dynamic_cast<TkvHeaderColumn*>(Child);
    if (!C || C == Column || !C->FIsSelected) continue;
    // Directly: a column whose own options forbid clicks must not stay a second sort column.
    C->FIsSelected = false;
    C->ApplyTriggers();
  }
  // With null for the column, this only clears the selection of all others.
  if (Column) Column->SetIsSelected(true);
}

void TkvHeader::SetGroupNames() {
  for (TFmxObject* Child : Children())
    if (auto* C = dynamic_cast<TkvHeaderColumn*>(Child)) {
      C->SetGroupName(u"hig_" + Name());
      C->SetStaysSelected(true);
    }
}

void TkvHeader::SetName(const String& NewName) {
  TStyledControl::SetName(NewName);
  // The columns' group is built from the name, so a new name has to be passed on to them.
  SetGroupNames();
}

void TkvHeader::SetSides(const TSides& Value) {
  FSides = Value;
  if (FBKColumn) FBKColumn->SetSides(Value);
  if (FLastColumn) FLastColumn->SetSides(TSides(Value).Include(TSide::Left));
  Realign();
}

void TkvHeader::SetShowColumnDividers(bool Value) {
  if (Value == FShowColumnDividers) return;
  FShowColumnDividers = Value;
  Realign();
}

void TkvHeader::DoRemoveObject(TFmxObject* AObject) {
  TStyledControl::DoRemoveObject(AObject);
  if (AObject == FBKColumn) FBKColumn = nullptr;
  if (AObject == FLastColumn) FLastColumn = nullptr;
  // Losing the dragged column ends the drag here without OnColumnDrag, whoever removed it.
  if (AObject == FDragColumn) {
    FDragColumn = nullptr;
    FDragging = false;
  }
  if (AObject == FEmptyColumn) FEmptyColumn = nullptr;
}

void TkvHeader::ChangeChildren() {
  TStyledControl::ChangeChildren();
  ClearColumnIndexes();
  if (!ComponentState().Contains(csLoading) && !ComponentState().Contains(csDestroying)) Realign();
}

// --- Drag ---

void TkvHeader::BeginColumnDrag(TkvHeaderColumn* Column, float X) {
  // Only one drag can be active, so an unfinished one is completed first.
  if (FDragging) EndColumnDrag();
  // Read before FDragColumn is set, because Columns() leaves the dragged column out from then on.
  const int32_t Index = Column->ColumnIndex();
  FDragColumn = Column;
  Column->SetIsDragging(true);
  // DoRealign does nothing during an update, so the placeholder is not laid out before it is
  // complete.
  BeginUpdate();
  FDragColumnIndex = Index;
  FDragColumnX = Column->Position()->X();
  FEmptyColumn = new TkvHeaderColumn(nullptr);
  FEmptyColumn->SetStored(false);
  // The placeholder takes the child position of the dragged column and, with its width, keeps the
  // gap open.
  InsertObject(Column->Index(), FEmptyColumn);
  FEmptyColumn->SetBounds(Column->Position()->X(), Column->Position()->Y(), Column->Width(), Column->Height());
  FEmptyColumn->FNewX = Column->Position()->X();
  // Transparent and not hidden, since the layout skips hidden columns and the gap would close.
  FEmptyColumn->SetOpacity(0);
  FMouseDownX = X;
  FLastMousePos = X;
  FMouseDir = 0;
  EndUpdate();
  FDragging = true;
  ColumnDragMove(FMouseDownX);
}

void TkvHeader::ColumnDragMove(float X) {
  if (!FDragging || !FDragColumn) return;
  // The direction changes only after more than 6 units from the last reference point, so a
  // trembling hand does not swap columns back and forth. From 100, a move to 104 changes nothing,
  // while 107 means rightward and becomes the new reference.
  if (std::fabs(FLastMousePos - X) > DragThreshold) {
    FMouseDir = X < FLastMousePos ? -1 : 1;
    FLastMousePos = X;
  }
  // The column moves by the distance travelled: one that began at 120, pressed at 200 with the
  // pointer now at 215, lies at 135.
  FMouseMoveX = FDragColumnX + (X - FMouseDownX);
  // Not left of the leading run of columns that cannot move.
  const std::vector<TkvHeaderColumn*> L = Columns();
  float Limit = -1e30f;
  // The run ends at the first movable column. With no left padding, two fixed columns of 50 give a
  // limit of 100. Target positions are used, since a column may still be sliding.
  for (size_t I = 0; I + 1 < L.size() && !L[I]->Options().Contains(hcoMovable); ++I)
    if (L[I]->Visible()) Limit = L[I]->FNewX + L[I]->Width();
  FMouseMoveX = std::max(FMouseMoveX, Limit);
  Realign();
}

void TkvHeader::EndColumnDrag() {
  TkvHeaderColumn* C = FDragColumn;
  if (!C) {
    FDragging = false;
    return;
  }
  // Cleared first, so that the column counts as an ordinary one again in Columns() and in the
  // layout.
  FDragColumn = nullptr;
  BeginUpdate();
  if (FEmptyColumn) {
    // The placeholder has followed the drag, so its position is where the column is dropped.
    C->SetIndex(FEmptyColumn->Index());
    TkvHeaderColumn* E = FEmptyColumn;
    FEmptyColumn = nullptr;
    delete E;
  }
  EndUpdate();
  ClearColumnIndexes();
  // The old index was saved at the start and the new one is worked out afresh. The event also
  // fires when the column was dropped where it began.
  if (OnColumnDrag) OnColumnDrag(this, FDragColumnIndex, C->ColumnIndex());
  C->SetIsDragging(false);
  // The slides are stopped and the flag is off before the last realign, which therefore puts the
  // columns straight into place.
  FDragging = false;
  for (TFmxObject* Child : Children())
    if (auto* Col = dynamic_cast<TkvHeaderColumn*>(Child)) Col->StopSlide();
  Realign();
}

void TkvHeader::DropStep() {
  // Until the pointer has moved far enough to have a direction, nothing changes places.
  if (!FDragging || !FEmptyColumn || FMouseDir == 0) return;
  const std::vector<TkvHeaderColumn*> L = Columns();
  const float B = FEmptyColumn->Width();
  const int32_t C = FEmptyColumn->ColumnIndex();
  int32_t Target = C;
  if (FMouseDir < 0) {
    // The scan starts at the far end, so a fast drag can pass several columns in one step.
    for (int32_t I = 0; I < C; ++I) {
      TkvHeaderColumn* Col = L[size_t(I)];
      if (!Col->Visible() || Col == FEmptyColumn) continue;
      // The left edge must enter a column by more than a quarter of the narrower width. For a
      // column from 0 to 100 and a dragged width of 60, the line is 100 - 15 = 85, so 84 takes the
      // slot.
      if (FMouseMoveX < Col->FNewX + Col->Width() - std::min(B, Col->Width()) / 4) {
        Target = I;
        break;
      }
    }
  } else {
    for (int32_t I = int32_t(L.size()) - 1; I > C; --I) {
      TkvHeaderColumn* Col = L[size_t(I)];
      if (!Col->Visible() || Col == FEmptyColumn) continue;
      // Mirrored for the right edge: with a column of 100 starting at 200 and a dragged width of
      // 60, it must pass 215.
      if (FMouseMoveX + B > Col->FNewX + std::min(B, Col->Width()) / 4) {
        Target = I;
        break;
      }
    }
  }
  // This moves the placeholder; the dragged column itself changes places only in EndColumnDrag.
  MoveColumn(C, Target);
}

// --- Layout ---

void TkvHeader::UpdateSides(TkvHeaderColumn* Column, TkvHeaderColumn* Previous) {
  TSides S = FSides;
  if (Column == FBKColumn) {
    S = FSides;
  } else if (Column == FDragColumn) {
    // The dragged column floats over the others, so it carries a line on both sides.
    S.Include(TSide::Left).Include(TSide::Right);
  } else if (!FShowColumnDividers) {
    S.Exclude(TSide::Left).Exclude(TSide::Right);
  } else {
    // At rest a column draws only its right line, as its left edge is the neighbour's right one.
    // While either of them slides, or when the neighbour is the transparent placeholder, that line
    // is missing there and the column draws its own.
    S.Exclude(TSide::Left);
    if (Column != FLastColumn) S.Include(TSide::Right);
    if (Column->FIsAnimating || (Previous && (Previous->FIsAnimating || Previous == FEmptyColumn)))
      S.Include(TSide::Left);
  }
  Column->SetSides(S);
}

void TkvHeader::UpdateColumnSides() {
  TkvHeaderColumn* Previous = nullptr;
  for (TFmxObject* Child : Children()) {
    auto* C = dynamic_cast<TkvHeaderColumn*>(Child);
    if (!C || (!C->Visible() && !IsInternal(C))) continue;
    UpdateSides(C, C == FBKColumn || C == FDragColumn ? nullptr : Previous);
    // The background and the dragged column lie outside the row and are nobody's neighbour.
    if (C != FBKColumn && C != FDragColumn) Previous = C;
  }
}

void TkvHeader::DoRealign() {
  if (ComponentState().Contains(csDestroying) || IsUpdating() || ChildrenCount() == 0) return;
  // Changes of bounds and order below ask for a realign again; during the update those requests
  // return at the check above.
  BeginUpdate();
  if (FBKColumn) FBKColumn->TControl::SetBounds(0, 0, Width(), Height());
  // The last child is painted on top. The test avoids reordering the children on every mouse move.
  if (FDragColumn && FDragColumn->Index() != ChildrenCount() - 1) FDragColumn->BringToFront();
  const TRectF R(Padding()->Left(), Padding()->Top(), Width() - Padding()->Right(), Height() - Padding()->Bottom());
  float X = R.Left;
  // Must run before the loop, which then lays out the new order. It judges by the target positions
  // of the previous pass.
  DropStep();
  TkvHeaderColumn* Previous = nullptr;  // the previous visible column
  for (TFmxObject* Child : Children()) {
    auto* C = dynamic_cast<TkvHeaderColumn*>(Child);
    if (!C || IsInternal(C) || !C->Visible()) continue;
    if (C == FDragColumn) {
      // Follows the mouse and takes no room in the row, because the placeholder already stands for
      // its width.
      C->SetBounds(FMouseMoveX, R.Top, C->Width(), R.Height());
    } else {
      if (FDragging && C != FEmptyColumn) {
        // Keeps the present horizontal position, which the slide then changes, and updates only
        // the vertical placement.
        C->SetBounds(C->Position()->X(), R.Top, C->Width(), R.Height());
        C->SlideTo(X);
      } else {
        C->StopSlide();
        C->FNewX = X;
        C->SetBounds(X, R.Top, C->Width(), R.Height());
      }
      X += C->Width();
    }
    const TkvHeaderColumnOptions O = C->EffectiveOptions(false);
    C->SetHitTest(O.Contains(hcoClickable) || O.Contains(hcoMovable));
    C->FSplitter->SetHitTest(O.Contains(hcoResizable));
    if (C != FDragColumn) {
      // The left strip resizes the column before it, so that column's option decides.
      C->FLeftSplitter->SetHitTest(Previous && Previous->EffectiveOptions(false).Contains(hcoResizable));
      Previous = C;
    }
  }
  if (FLastColumn) {
    FLastColumn->FLeftSplitter->SetHitTest(Previous && Previous->EffectiveOptions(false).Contains(hcoResizable));
    FLastColumn->FNewX = X;
    // Fills what is left: columns ending at 180 in a row ending at 300 give 120, and an overfull
    // row gives 0.
    FLastColumn->TControl::SetBounds(X, R.Top, std::max(0.0f, R.Right - X), R.Height());
  }
  UpdateColumnSides();
  EndUpdate();
}

// --- Column menu ---

bool TkvHeader::ShowContextMenu(const TPointF& ScreenPosition) {
  if (FDragging || !FColumnMenu) return false;
  FColumnMenu->DeleteChildren();
  bool AnyEnabled = false;
  for (TkvHeaderColumn* C : Columns()) {
    const TkvHeaderColumnOptions O = C->Options();
    if (O.Contains(hcoNotMenuable)) continue;
    auto* Item = new TMenuItem(nullptr);
    Item->SetText(C->Text());
    // Carries the column index to the click handler, which looks the column up by it.
    Item->SetTag(C->ColumnIndex());
    // A column that may not be hidden is listed but disabled. If that holds for every listed
    // column, no menu opens and the result is false.
    Item->SetEnabled(O.Contains(hcoHidable));
    Item->SetIsChecked(!O.Contains(hcoHidden));
    Item->OnClick = [this](TObject* Sender) { OnColumnShowHideMenuItemClick(Sender); };
    Item->SetParent(FColumnMenu.get());
    AnyEnabled = AnyEnabled || O.Contains(hcoHidable);
  }
  if (!AnyEnabled) return false;
  IRoot* RootObj = Root();
  if (RootObj) FColumnMenu->SetParent(RootObj->GetObject());
  FColumnMenu->Popup(ScreenPosition.X, ScreenPosition.Y);
  // Detached again, since a parent frees its children and the menu belongs to this header.
  if (FColumnMenu) FColumnMenu->SetParent(nullptr);
  return true;
}

void TkvHeader::OnColumnShowHideMenuItemClick(TObject* Sender) {
  auto* Item = dynamic_cast<TComponent*>(Sender);
  TkvHeaderColumn* C = Item ? GetHeaderColumn(int32_t(Item->Tag())) : nullptr;
  if (!C) return;
  // Starts from the column's own options, so limits set by the header are not written into them;
  // only the present state comes from the effective ones.
  TkvHeaderColumnOptions O = C->FOptions;
  if (C->Options().Contains(hcoHidden))
    O.Exclude(hcoHidden);
  else
    O.Include(hcoHidden);
  C->SetOptions(O);
  // Fires for changes made through the menu, after SetOptions has already run OnColumnOptions.
  if (OnColumnVisibility) OnColumnVisibility(this, C);
}

// ---------------------------------------------------------------------------

void RegisterKVHeaderClasses() {
  static bool Done = false;
  if (Done) return;
  // Set before the work, so a repeated call, even one from within, returns at once.
  Done = true;
  RegisterKVButtonClasses();
  RegisterFmxAniClasses();
  RegisterFmxObjectsClasses();
  const TTypeInfo* ColumnOption =
      RegisterEnumTypeInfo(u"TkvHeaderColumnOption", {u"hcoMovable", u"hcoResizable", u"hcoClickable", u"hcoSortable",
                                                      u"hcoHidden", u"hcoHidable", u"hcoNotMenuable"});
  const TTypeInfo* HeaderOption =
      RegisterEnumTypeInfo(u"TkvHeaderOption", {u"hoMovable", u"hoResizable", u"hoClickable"});
  // The dragging and sorting states have no setter here: they can be read by name, while the
  // column's own code changes them.
  Publish<TkvHeaderColumn, TkvSpeedButton>()
      .Ordinal(u"IsDragging", &TkvHeaderColumn::IsDragging, nullptr)
      .Ordinal(u"IsSorting", &TkvHeaderColumn::IsSorting, nullptr)
      .Ordinal(u"IsSortingAsc", &TkvHeaderColumn::IsSortingAsc, nullptr)
      .Ordinal(u"IsSortingDes", &TkvHeaderColumn::IsSortingDes, nullptr)
      .Float(u"MinWidth", &TkvHeaderColumn::MinWidth, &TkvHeaderColumn::SetMinWidth, 25)
      .Enum(u"Options", RegisterSetTypeInfo(ColumnOption, u"TkvHeaderColumnOptions"), &TkvHeaderColumn::Options,
            &TkvHeaderColumn::SetOptions, DefaultHeaderColumnOptions)
      .Str(u"StyleLookup", &TkvHeaderColumn::StyleLookup, &TkvHeaderColumn::SetStyleLookup, u"kv.headercolumn.style");
  Publish<TkvHeader, TStyledControl>()
      .Enum(u"Options", RegisterSetTypeInfo(HeaderOption, u"TkvHeaderOptions"), &TkvHeader::Options,
            &TkvHeader::SetOptions, DefaultHeaderOptions)
      .Ordinal(u"ShowColumnDividers", &TkvHeader::ShowColumnDividers, &TkvHeader::SetShowColumnDividers, true)
      .Event(u"OnColumnDrag", &TkvHeader::OnColumnDrag)
      .Event(u"OnColumnResize", &TkvHeader::OnColumnResize)
      .Event(u"OnColumnTrack", &TkvHeader::OnColumnTrack)
      .Event(u"OnColumnSort", &TkvHeader::OnColumnSort)
      .Event(u"OnColumnVisibility", &TkvHeader::OnColumnVisibility)
      .Event(u"OnColumnOptions", &TkvHeader::OnColumnOptions);
  RegisterClass<TkvHeaderColumn>(u"TkvHeaderColumn");
  RegisterClass<TkvHeader>(u"TkvHeader");
}
