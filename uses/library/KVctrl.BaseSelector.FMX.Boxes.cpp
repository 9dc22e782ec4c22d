// The boxes of a list item: containers, views and text cells.
#include "KVctrl.BaseSelector.FMX.h"

#include <algorithm>
#include <cmath>

#include "KV.AdvEditRTF.h"
#include "KV.Bitmap.h"
#include "KV.DataSet.h"
#include "KV.ImageList.h"
#include "KV.PolygonWrap.h"
#include "KV.ThumbnailCache.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "System.DateUtils.h"
#include "System.SysUtils.h"

namespace {

void HashText(const String& Text, uint32_t& Hash) {
  // A zero-length update would leave the hash as it was, so an empty text feeds four fixed bytes
  // instead. A sequence of texts with an empty one in it then hashes differently from the same
  // sequence without it.
  if (Text.empty()) {
    static const uint8_t Empty[4] = {0xFF, 0xFF, 0x1F, 0x00};
    FNVHashUpdate(Empty, 4, Hash);
    return;
  }
  // UTF-16 code units as little-endian byte pairs.
  std::vector<uint8_t> Bytes;
  // Two bytes for each UTF-16 unit, low byte first: u"A" gives 0x41, 0x00. Splitting by hand keeps
  // the hash independent of the machine's byte order.
  Bytes.reserve(Text.size() * 2);
  for (char16_t C : Text) {
    Bytes.push_back(static_cast<uint8_t>(C & 0xFF));
    Bytes.push_back(static_cast<uint8_t>(C >> 8));
  }
  FNVHashUpdate(Bytes.data(), static_cast<int32_t>(Bytes.size()), Hash);
}

// What the selector repaints, in its own coordinates: the control's rectangle.
TRectF SelectorClipRect(TkvSelectorLayout* L) { return TRectF(0, 0, L->Selector()->Width(), L->Selector()->Height()); }

// Left and top on the canvas's pixel grid, the size rounded to whole device pixels.
TRectF AlignRect(TCanvas* Canvas, const TRectF& R) {
  // A canvas that reports no positive scale counts as 1, which keeps the divisions below defined.
  const float Scale = Canvas->Scale() > 0 ? Canvas->Scale() : 1.0f;
  const TPointF P = Canvas->AlignToPixel(R.TopLeft());
  // The size is rounded in device pixels and divided back into canvas units. At scale 1.5 a width
  // of 10.2 is 15.3 pixels, rounds to 15 and comes back as 10.
  return TRectF(P.X, P.Y, P.X + std::round(R.Width() * Scale) / Scale, P.Y + std::round(R.Height() * Scale) / Scale);
}

}  // namespace

// ---------------------------------------------------------------------------
// TkvSelectorContainer
// ---------------------------------------------------------------------------

TkvSelectorContainer::TkvSelectorContainer(TkvSelectorContainer* aParent, const String& aName) : FParent(aParent) {
  // Init comes before AddChild because the parent files the child under its Name(), which Init
  // sets.
  Init(aName);
  if (FParent) FParent->AddChild(this);
  FFill = std::make_unique<TBrush>(TBrushKind::None, 0);
  FStroke = std::make_unique<TStrokeBrush>(TBrushKind::None, 0);
  // The view pointer is handed down from parent to child, so a box reaches its layout without
  // walking up the tree. A box created without a parent has no view, and Layout() returns null for
  // it.
  FView = FParent ? FParent->FView : nullptr;
}

// Constructor for the root of a tree: the view passes itself as aSelfView, and FView == this is
// the test used throughout to recognise the root. The view is still under construction at this
// point, so the pointer is stored and not used.
TkvSelectorContainer::TkvSelectorContainer(const String& aName, TkvSelectorView* aSelfView) {
  Init(aName);
  FFill = std::make_unique<TBrush>(TBrushKind::None, 0);
  FStroke = std::make_unique<TStrokeBrush>(TBrushKind::None, 0);
  FView = aSelfView;
}

// Shared by both constructors. Margins and padding report to the same handler, so changing either
// one asks the layout for a new pass. The effect list gets the box it belongs to.
void TkvSelectorContainer::Init(const String& aName) {
  FName = aName;
  FChildList = std::make_unique<TkvBSSelectorContainerList>();
  FMargins = std::make_unique<TBounds>();
  FMargins->OnChange = [this](TObject* Sender) { BoundsChanged(Sender); };
  FPadding = std::make_unique<TBounds>();
  FPadding->OnChange = [this](TObject* Sender) { BoundsChanged(Sender); };
  FEffects = std::make_unique<TkvSelectorEffectList>(this);
}

// Leaves the parent first, while the name needed to find the entry is still there. The child list
// is then moved into a local, so that FChildList is null for whatever reaches this box from here
// on, and the children lose their parent pointer before the list goes. A child destroyed after
// that skips RemoveChild and does not call back into a half-destroyed parent.
TkvSelectorContainer::~TkvSelectorContainer() {
  if (FParent) FParent->RemoveChild(this);
  std::unique_ptr<TkvBSSelectorContainerList> Children = std::move(FChildList);
  if (Children)
    for (int32_t I = 0; I < Children->ItemCount(); ++I) Children->GetItem(I)->FParent = nullptr;
  Children.reset();
}

void TkvSelectorContainer::BoundsChanged(TObject*) { ReAlignLayout(); }

// Null for a box without a view, so callers test the result before they use it.
TkvSelectorLayout* TkvSelectorContainer::Layout() const { return FView ? FView->Layout() : nullptr; }

void TkvSelectorContainer::ReAlignLayout() {
  if (TkvSelectorLayout* L = Layout()) L->ReAlign();
}

// Passes the message down the whole subtree. The container holds no component itself, but
// descendants such as the button cell rely on this to drop a pointer to a control that is being
// freed.
void TkvSelectorContainer::Notification(TComponent* AComponent, TOperation Operation) {
  for (int32_t I = 0; I < ChildCount(); ++I) GetChild(I)->Notification(AComponent, Operation);
}

// The rectangle carries four side widths here, not a position: Left + Right is the total
// horizontal margin. ClientPadding uses the same form.
TRectF TkvSelectorContainer::ClientMargins() const { return FMargins->Rect(); }

TRectF TkvSelectorContainer::ClientPadding() const { return FPadding->Rect(); }

// Keys are upper-cased on adding, removing and finding, so lookup by name ignores case. A name
// must not change while the box is in the list, or RemoveChild would search under another key.
void TkvSelectorContainer::AddChild(TkvSelectorContainer* Child) {
  FChildList->Add(AnsiUpperCase(Child->Name()), Child);
  ReAlignLayout();
  FEffects->UpdateEffects();
}

void TkvSelectorContainer::RemoveChild(TkvSelectorContainer* Child) {
  // The list is null once the destructor has moved it out, and then there is nothing to take the
  // child from.
  if (!FChildList) return;
  // The child calls this from its own destructor, so the entry is extracted and the child must not
  // be deleted a second time.
  FChildList->Extract(AnsiUpperCase(Child->Name()));
  ReAlignLayout();
  if (FEffects) FEffects->UpdateEffects();
}

TkvSelectorContainer* TkvSelectorContainer::GetChild(int32_t Index) const {
  if (!FChildList) throw EArgumentOutOfRangeException(u"Argument out of range");
  return FChildList->GetItem(Index);
}

TkvSelectorContainer* TkvSelectorContainer::FindContainer(const String& aName) const {
  return FChildList ? FChildList->Find(AnsiUpperCase(aName)) : nullptr;
}

// Looks among the direct children first, then goes depth-first through each child's subtree in
// list order. A direct child therefore wins over a deeper box of the same name, and among deeper
// ones the earliest subtree wins. Returns null when the name is not found.
TkvSelectorContainer* TkvSelectorContainer::GetItemByName(const String& aName) const {
  if (TkvSelectorContainer* Direct = FindContainer(aName)) return Direct;
  for (int32_t I = 0; I < ChildCount(); ++I)
    if (TkvSelectorContainer* Found = GetChild(I)->GetItemByName(aName)) return Found;
  return nullptr;
}

// Tests this box alone, not its ancestors; painting and field collection stop at a hidden box and
// so never reach its children. A direct child of the view also follows its column's Hidden state.
// A column name that matches no column does not hide the box here.
bool TkvSelectorContainer::IsShowing() const {
  if (!FVisible) return false;
  if (FParent && FParent == FView && !FColumnName.empty())
    if (TkvSelectorLayout* L = Layout())
      if (TkvSelectorColumn* C = L->FindColumnByName(FColumnName)) return !C->Hidden();
  return true;
}

void TkvSelectorContainer::SetAlign(TAlignLayout Value) {
  // The view's own alignment is fixed, since the selector gives it its place.
  if (FAlign == Value || this == FView) return;
  TkvSelectorLayout* L = Layout();
  // Outside the icon layout a box tied to a column accepts just Client and None. Its horizontal
  // place comes from the column, so docking it to a side is ignored without a message.
  if (!FColumnName.empty() && L && L->LayoutType() != sltIcon && Value != TAlignLayout::Client &&
      Value != TAlignLayout::None)
    return;
  FAlign = Value;
  ReAlignLayout();
}

// As in the setters that follow, an unchanged value returns early and costs no layout pass.
void TkvSelectorContainer::SetOptions(TkvSelectorContainerOptions Value) {
  if (FOptions == Value) return;
  FOptions = Value;
  ReAlignLayout();
}

void TkvSelectorContainer::SetMinWidth(float Value) {
  if (FMinWidth == Value) return;
  FMinWidth = Value;
  ReAlignLayout();
}

void TkvSelectorContainer::SetMinHeight(float Value) {
  if (FMinHeight == Value) return;
  FMinHeight = Value;
  ReAlignLayout();
}

void TkvSelectorContainer::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  ReAlignLayout();
}

void TkvSelectorContainer::SetFill(const TBrush* Value) { FFill->Assign(const_cast<TBrush*>(Value)); }

void TkvSelectorContainer::SetStroke(const TStrokeBrush* Value) { FStroke->Assign(const_cast<TStrokeBrush*>(Value)); }

// A plain container has no text of its own to measure, so it just forwards the call. The Index
// goes down unchanged, including -1, which text cells take as a reset.
void TkvSelectorContainer::MeasureVarDims(int32_t Index) {
  for (int32_t I = 0; I < ChildCount(); ++I) GetChild(I)->MeasureVarDims(Index);
}

// The result tells AlignItem whether the height changed; a plain container has no variable height,
// so the answer is no.
bool TkvSelectorContainer::UpdateVarHeight(int32_t) { return false; }

// The depth is counted from zero and one step is added, so top-level items are indented too. With
// an outline width of 20, depth 0 gives 20 and depth 2 gives 60.
float TkvSelectorContainer::OutlineIndent() const {
  TkvSelectorLayout* L = Layout();
  if (!L || !FView) return 0;
  return static_cast<float>(FView->OutlineDepth() + 1) * L->Selector()->OutlineWidth();
}

// The measuring half of the layout: works from the children up and fills FCalcWidth and
// FCalcHeight, which ArrangeChildren then reads. It must run before SetBounds whenever sizes may
// have changed.
void TkvSelectorContainer::CalcSize() {
  // An invisible box measures zero, so it takes up no room in its parent.
  if (!FVisible) {
    FCalcWidth = FCalcHeight = 0;
    return;
  }
  const TRectF M = ClientMargins(), P = ClientPadding();
  TkvSelectorLayout* L = Layout();
  // The box's own wish: the larger of the fixed minimum and the size measured from text, plus
  // margins. Zoom scales this wish with its margins; the children's sums below are not multiplied
  // again, because each child applies its own zoom options.
  float W = std::max(FMinWidth, FVarWidth) + M.Left + M.Right;
  float H = std::max(FMinHeight, FVarHeight) + M.Top + M.Bottom;
  if (L && FOptions.Contains(scoZoomX)) W *= L->ZoomSingle();
  if (L && FOptions.Contains(scoZoomY)) H *= L->ZoomSingle();
  // Side* gathers Left and Right children, Stack* gathers Top and Bottom ones, and each takes
  // account of what was docked earlier. A Top child of 100x20 followed by a Left one of 30x40
  // gives StackW 100, StackH 20, SideW 30 and SideH 20 + 40 = 60.
  float SideW = 0, SideH = 0, StackW = 0, StackH = 0, ClientW = 0, ClientH = 0, ColH = 0;
  for (int32_t I = 0; I < ChildCount(); ++I) {
    TkvSelectorContainer* C = GetChild(I);
    switch (C->FAlign) {
      case TAlignLayout::Left:
      case TAlignLayout::Right:
        C->CalcSize();
        SideW += C->FCalcWidth;
        SideH = std::max(SideH, StackH + C->FCalcHeight);
        break;
      case TAlignLayout::Top:
      case TAlignLayout::Bottom:
        C->CalcSize();
        StackW = std::max(StackW, SideW + C->FCalcWidth);
        StackH += C->FCalcHeight;
        break;
      default: break;
    }
  }
  // Second pass, for the children that take what docking leaves over. Cells tied to columns stand
  // side by side in one row, so they add their greatest height, not a sum.
  const bool IsView = this == FView;
  for (int32_t I = 0; I < ChildCount(); ++I) {
    TkvSelectorContainer* C = GetChild(I);
    if (IsView && !C->FColumnName.empty() && L && L->ColumnCount() > 0) {
      C->CalcSize();
      ColH = std::max(ColH, C->FCalcHeight);
      ClientW = std::max(ClientW, C->FCalcWidth);
    } else if (C->FAlign == TAlignLayout::Client || C->FAlign == TAlignLayout::None) {
      C->CalcSize();
      ClientW = std::max(ClientW, C->FCalcWidth);
      ClientH = std::max(ClientH, C->FCalcHeight);
    }
  }
  // The largest of the competing demands wins. Continuing the example with a 50x10 Client child
  // and no padding: the width is max(30 + 50, 100) = 100 and the height is max(60, 20 + 10) = 60,
  // unless the box's own wish is larger.
  FCalcWidth = std::max({W, SideW + ClientW + P.Left + P.Right, std::max(StackW, ClientW) + P.Left + P.Right});
  FCalcHeight = std::max(
      {H, std::max(SideH, ClientH) + P.Top + P.Bottom, StackH + ClientH + P.Top + P.Bottom, ColH + P.Top + P.Bottom});
  // Added after the maximum, because the indent comes on top of the content; ArrangeChildren moves
  // its left edge by the same amount.
  if (IsView && L && L->LayoutType() == sltOutline) FCalcWidth += OutlineIndent();
}

// Left and top are relative to the parent's box. The children are arranged at once, so one call on
// the view places the whole tree. There is no early return for equal bounds, because the
// children's measured sizes may have changed even when this box's have not.
void TkvSelectorContainer::SetBounds(float ALeft, float ATop, float AWidth, float AHeight) {
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  ArrangeChildren(AWidth, AHeight);
}

// The placing half of the layout. X0, Y0, X1 and Y1 bound the free area, and each docked child
// cuts its strip from it in list order, so an earlier child gets the corner.
void TkvSelectorContainer::ArrangeChildren(float AWidth, float AHeight) {
  const TRectF P = ClientPadding();
  TkvSelectorLayout* L = Layout();
  const bool IsView = this == FView;
  const bool Outline = IsView && L && L->LayoutType() == sltOutline;
  float X0 = P.Left + (Outline ? OutlineIndent() : 0.0f), Y0 = P.Top, X1 = AWidth - P.Right, Y1 = AHeight - P.Bottom;
  for (int32_t I = 0; I < ChildCount(); ++I) {
    TkvSelectorContainer* C = GetChild(I);
    // Cells tied to columns take nothing from the free area; the second loop places them.
    if (IsView && !C->FColumnName.empty() && L && L->ColumnCount() > 0) continue;
    const TRectF M = C->ClientMargins();
    const float MW = M.Left + M.Right, MH = M.Top + M.Bottom;
    // The measured size is taken as including margins, so they come off here and are added back
    // when the edge moves. An invisible child measures 0, which makes CW equal to -MW, and X0 +=
    // CW + MW then leaves the edge where it was.
    const float CW = C->FCalcWidth - MW, CH = C->FCalcHeight - MH;
    switch (C->FAlign) {
      // In a 200x100 box without padding or margins, a Top child 20 high moves Y0 to 20. A Left
      // child 30 wide then gets (0, 20) with size 30x80, and 170x80 remains for a Client child.
      case TAlignLayout::Top:
        C->SetBounds(X0 + M.Left, Y0 + M.Top, X1 - X0 - MW, CH);
        Y0 += CH + MH;
        break;
      case TAlignLayout::Left:
        C->SetBounds(X0 + M.Left, Y0 + M.Top, CW, Y1 - Y0 - MH);
        X0 += CW + MW;
        break;
      case TAlignLayout::Right: {
        const float R = X1 - CW - M.Right;
        C->SetBounds(R, Y0 + M.Top, CW, Y1 - Y0 - MH);
        X1 = R - M.Left;
        break;
      }
      case TAlignLayout::Bottom: {
        const float B = Y1 - CH - M.Bottom;
        C->SetBounds(X0 + M.Left, B, X1 - X0 - MW, CH);
        Y1 = B - M.Top;
        break;
      }
      default: break;
    }
  }
  // Runs after the docking loop because the free area is final only then. A Client child thus gets
  // the same rectangle wherever it stands in the list.
  for (int32_t I = 0; I < ChildCount(); ++I) {
    TkvSelectorContainer* C = GetChild(I);
    const TRectF M = C->ClientMargins();
    const float MW = M.Left + M.Right, MH = M.Top + M.Bottom;
    if (IsView && !C->FColumnName.empty() && L && L->ColumnCount() > 0) {
      TkvSelectorColumn* Col = L->FindColumnByName(C->FColumnName);
      // A cell whose column is not in the layout collapses to an empty rectangle, so it does not
      // keep the place of an earlier layout.
      if (!Col) {
        C->SetBounds(0, 0, 0, 0);
        continue;
      }
      const float ColLeft = Col->Left(), ColWidth = Col->Width();
      // In an outline the first column carries the indent, whatever the cell's alignment. The
      // cells of the other columns stay under their columns at every depth.
      if (Outline && L->IndexOfColumnName(C->FColumnName) == 0) {
        C->SetBounds(ColLeft + M.Left + OutlineIndent(), M.Top, ColWidth - MW, AHeight - MH);
      } else if (C->FAlign != TAlignLayout::None) {
        C->SetBounds(ColLeft + M.Left, M.Top, ColWidth - MW, AHeight - MH);
      } else {
        // A cell with alignment None keeps the column's width but its own measured height, centred
        // in the row. Without margins, a cell 20 high in a row of 60 starts at 20.
        const float W = ColWidth - MW, H = C->FCalcHeight - MH;
        const float AreaL = ColLeft + M.Left, AreaT = M.Top;
        const float AreaW = ColLeft + ColWidth - MW - AreaL, AreaH = AHeight - MH - AreaT;
        C->SetBounds(AreaL + (AreaW - W) / 2, AreaT + (AreaH - H) / 2, W, H);
      }
      continue;
    }
    // Several Client children all get this same area and lie on top of each other, the later ones
    // painted last.
    if (C->FAlign == TAlignLayout::Client) {
      C->SetBounds(X0 + M.Left, Y0 + M.Top, X1 - X0 - MW, Y1 - Y0 - MH);
    } else if (C->FAlign == TAlignLayout::None) {
      // A None child keeps its measured size and is centred in the free area. Without margins, a
      // 40x20 child in an area of 100x60 is offset by 30 and 20.
      const float W = C->FCalcWidth - MW, H = C->FCalcHeight - MH;
      const float AreaL = X0 + M.Left, AreaT = Y0 + M.Top;
      const float AreaW = X1 - MW - AreaL, AreaH = Y1 - MH - AreaT;
      C->SetBounds(AreaL + (AreaW - W) / 2, AreaT + (AreaH - H) / 2, W, H);
    }
  }
}

// Recurses up to the view, whose rectangle is the selector's rectangle for that item, and adds one
// box's offset at each level on the way back. A box with neither view nor parent starts from its
// own size at the origin.
TRectF TkvSelectorContainer::GetClientRect(int32_t Index) {
  TRectF Base;
  if (this == FView && Layout())
    Base = Layout()->Selector()->GetItemRect(Index);
  else if (FParent)
    Base = FParent->GetClientRect(Index);
  else
    Base = TRectF(0, 0, FWidth, FHeight);
  // The item rectangle already holds the view's place, so the view's FLeft and FTop are not added;
  // Paint treats them the same way.
  if (this == FView) return Base;
  return TRectF(Base.Left + FLeft, Base.Top + FTop, Base.Left + FLeft + FWidth, Base.Top + FTop + FHeight);
}

// Has nothing that varies by row, so the result is the plain starting hash. Cells with row content
// replace it.
uint32_t TkvSelectorContainer::GetPaintHash(TkvSelectorEffectList*) { return FNVHashInit(); }

// Combines this box's paint hash with those of its direct children, in list order; deeper boxes
// are not asked. Each hash goes in as decimal text. Null stands for the box's own effect list.
uint32_t TkvSelectorContainer::GetEffectHash(TkvSelectorEffectList* aEffects) {
  if (!aEffects) aEffects = FEffects.get();
  uint32_t Hash = FNVHashInit();
  HashText(IntToStr(GetPaintHash(aEffects)), Hash);
  for (int32_t I = 0; I < ChildCount(); ++I) HashText(IntToStr(GetChild(I)->GetPaintHash(aEffects)), Hash);
  return Hash;
}

void TkvSelectorContainer::DoPaint(TCanvas* Canvas, int32_t, const TRectF& R, bool, bool, float Opacity) {
  // The matrix is moved so that the box starts at 0,0, and restored afterwards so that siblings
  // are not shifted. The stroke follows the fill, or the fill would cover the inner part of the
  // border.
  TCanvasSaveState* State = Canvas->SaveState();
  Canvas->MultiplyMatrix(TMatrix::CreateTranslation(R.Left, R.Top));
  const TRectF Box(0, 0, R.Width(), R.Height());
  Canvas->FillRect(Box, FXRadius, FYRadius, FCorners, Opacity, FFill.get());
  Canvas->DrawRect(Box, FXRadius, FYRadius, FCorners, Opacity, FStroke.get());
  Canvas->RestoreState(State);
}

void TkvSelectorContainer::PaintContent(TCanvas* Canvas, int32_t Index, const TRectF& R, bool Highlighted, bool Focused,
                                        float Opacity, bool NoClip) {
  // The box itself is painted before the clip test, so just the children are left out when it lies
  // outside the selector. With NoClip, or without a layout, the children are painted wherever they
  // are.
  DoPaint(Canvas, Index, R, Highlighted, Focused, Opacity);
  if (!NoClip && Layout()) {
    // Children only where the box meets what the selector repaints.
    if (!R.IntersectsWith(SelectorClipRect(Layout()))) return;
  }
  for (int32_t I = 0; I < ChildCount(); ++I) {
    TkvSelectorContainer* C = GetChild(I);
    if (!C->IsShowing()) continue;
    // Each child paints inside its own saved state, so a font or matrix it changes does not reach
    // the next child.
    TCanvasSaveState* State = Canvas->SaveState();
    C->Paint(Canvas, Index, R, Highlighted, Focused, Opacity, NoClip);
    Canvas->RestoreState(State);
  }
}

void TkvSelectorContainer::Paint(TCanvas* Canvas, int32_t Index, const TRectF& ItemRect, bool Highlighted, bool Focused,
                                 float Opacity, bool NoClip) {
  if (!IsShowing()) return;
  // The view is painted exactly at ItemRect. A descendant adds its offset to its parent's
  // rectangle, which PaintContent passes on as ItemRect.
  const float L = this == FView ? 0.0f : FLeft, T = this == FView ? 0.0f : FTop;
  const TRectF R = AlignRect(
      Canvas, TRectF(ItemRect.Left + L, ItemRect.Top + T, ItemRect.Left + L + FWidth, ItemRect.Top + T + FHeight));
  // Effects get two turns, with false before the content, so beneath it, and true after it, so on
  // top.
  PaintEffects(false, Canvas, Index, R, Highlighted, Focused, Opacity);
  PaintContent(Canvas, Index, R, Highlighted, Focused, Opacity, NoClip);
  PaintEffects(true, Canvas, Index, R, Highlighted, Focused, Opacity);
}

void TkvSelectorContainer::DrawBitmap(TCanvas* Canvas, TBitmap* Bitmap, const TRectF& SrcRect, const TRectF& DstRect,
                                      TAspectRatio AspectRatio, float Opacity) {
  if (!Bitmap || Bitmap->IsEmpty()) return;
  TCanvasSaveState* State = Canvas->SaveState();
  // Whatever rectangle the fitting below returns, nothing is drawn outside DstRect.
  Canvas->IntersectClipRect(DstRect);
  const TRectF D = FitSizeInRectF(
      DstRect, TSizeF(static_cast<float>(Bitmap->Width()), static_cast<float>(Bitmap->Height())), AspectRatio, 4);
  // Square corners allow a direct draw from SrcRect. Rounded ones need a shape filled with a
  // bitmap brush, which stretches the whole bitmap over the shape and does not use SrcRect.
  if (FXRadius <= 0 && FYRadius <= 0) {
    Canvas->DrawBitmap(Bitmap, SrcRect, AlignRect(Canvas, D), Opacity, false);
  } else {
    TBrush Brush(TBrushKind::Bitmap, 0);
    Brush.Bitmap()->SetBitmap(Bitmap);  // a copy
    Brush.Bitmap()->SetWrapMode(TWrapMode::TileStretch);
    Canvas->MultiplyMatrix(TMatrix::CreateTranslation(D.Left, D.Top));
    Canvas->FillRect(TRectF(0, 0, D.Width(), D.Height()), FXRadius, FYRadius, FCorners, Opacity, &Brush);
  }
  Canvas->RestoreState(State);
}

// ---------------------------------------------------------------------------
// TkvSelectorView
// ---------------------------------------------------------------------------

TkvSelectorView::TkvSelectorView(TkvSelectorLayout* aLayout, const String& aName)
    : TkvSelectorContainer(aName, this), FLayout(aLayout) {
  // The view registers itself with the layout, and the destructor takes it out again, so the
  // layout is not left with a pointer to a dead view.
  FLayout->AddView(this);
}

TkvSelectorView::~TkvSelectorView() {
  if (FLayout) FLayout->RemoveView(this);
}

void TkvSelectorView::MeasureVarDims(int32_t Index) { TkvSelectorContainer::MeasureVarDims(Index); }

// Fits the view to one item before it is shown: cells with variable height look up their value for
// Index, and the tree is measured and placed again if needed.
void TkvSelectorView::AlignItem(int32_t Index) {
  bool Changed = false;
  // Depth-first, each box before its children; the first change ends the walk.
  std::vector<TkvSelectorContainer*> Stack;
  // Pushed in reverse because the stack hands back the last one first; the boxes are then visited
  // in list order.
  for (int32_t C = ChildCount() - 1; C >= 0; --C) Stack.push_back(GetChild(C));
  while (!Stack.empty() && !Changed) {
    TkvSelectorContainer* B = Stack.back();
    Stack.pop_back();
    Changed = B->UpdateVarHeight(Index);
    for (int32_t C = B->ChildCount() - 1; C >= 0; --C) Stack.push_back(B->GetChild(C));
  }
  const bool Outline = FLayout->LayoutType() == sltOutline;
  // When no height changed, the present arrangement still fits. An outline is arranged every time,
  // because the indent depends on the item's depth.
  if (!Changed && !Outline) return;
  TkvDataSourceSelector* DS = FLayout->Selector()->DataSource();
  // Must be set before CalcSize and SetBounds, which both read it through OutlineIndent. Outside
  // an outline, or without a data source, the depth is 0.
  FOutlineDepth = Outline && DS ? DS->GetItemDepth(Index) : 0;
  CalcSize();
  // Position and width stay as they are; just the height follows the new measurement.
  SetBounds(FLeft, FTop, FWidth, FCalcHeight);
}

namespace {

// Adds the field a box reads, if it reads one. Plain containers are not cells and add nothing, and
// a text cell with static text never looks at its field. With VarOnly, just cells with variable
// width or height count. A field used by two cells is listed twice.
void CollectOwnField(TkvSelectorContainer* Box, bool VarOnly, std::vector<String>& Out) {
  if (auto* Cell = dynamic_cast<TkvSelectorCell*>(Box)) {
    auto* Text = dynamic_cast<TkvSelectorTextCell*>(Box);
    const bool Static = Text && !Text->StaticText().empty();
    if (!Static && !Cell->FieldName().empty() && (!VarOnly || Cell->UseVarHeight() || Cell->UseVarWidth()))
      Out.push_back(Cell->FieldName());
  }
}

void CollectFields(TkvSelectorContainer* Box, bool VarOnly, std::vector<String>& Out) {
  // A hidden box drops its whole subtree, since nothing below it is painted.
  if (!Box->IsShowing()) return;
  CollectOwnField(Box, VarOnly, Out);
  for (int32_t I = 0; I < Box->ChildCount(); ++I) CollectFields(Box->GetChild(I), VarOnly, Out);
}

// Box's field, then its children's where R, the box's rectangle, meets Clip.
void CollectClippedFields(TkvSelectorContainer* Box, const TRectF& R, const TRectF& Clip, std::vector<String>& Out) {
  // The box's own field is added even when R misses Clip, matching PaintContent, which paints the
  // box before it tests the clip. The two must stay in step, or a painted cell could lack its
  // data.
  CollectOwnField(Box, false, Out);
  if (!R.IntersectsWith(Clip)) return;
  for (int32_t I = 0; I < Box->ChildCount(); ++I) {
    TkvSelectorContainer* C = Box->GetChild(I);
    if (!C->IsShowing()) continue;
    CollectClippedFields(
        C,
        TRectF(R.Left + C->Left(), R.Top + C->Top(), R.Left + C->Left() + C->Width(), R.Top + C->Top() + C->Height()),
        Clip, Out);
  }
}

}  // namespace

// Rebuilt on every call, so changes of visibility or columns show at once. The reference is to a
// member whose content the next call replaces; copy it to keep it. VarFields works the same way
// with its own list.
const std::vector<String>& TkvSelectorView::Fields() {
  FFields.clear();
  for (int32_t I = 0; I < ChildCount(); ++I) CollectFields(GetChild(I), false, FFields);
  return FFields;
}

// ItemRect must be in the selector's coordinates, because it is compared with the selector's own
// rectangle.
std::vector<String> TkvSelectorView::GetFieldsWithinClipRegion(TCanvas*, const TRectF& ItemRect) {
  std::vector<String> Out;
  CollectClippedFields(this, ItemRect, SelectorClipRect(FLayout), Out);
  return Out;
}

const std::vector<String>& TkvSelectorView::VarFields() {
  FVarFields.clear();
  for (int32_t I = 0; I < ChildCount(); ++I) CollectFields(GetChild(I), true, FVarFields);
  return FVarFields;
}

// ---------------------------------------------------------------------------
// TkvSelectorCell
// ---------------------------------------------------------------------------

TkvSelectorCell::TkvSelectorCell(TkvSelectorContainer* aParent, const String& aName)
    : TkvSelectorContainer(aParent, aName), FFieldName(aName) {
  // A cell placed directly in the view becomes a column cell, except in the icon layout, and its
  // name serves as both column and field name. The alignment is written directly, so no layout
  // pass is started from the constructor.
  TkvSelectorLayout* L = Layout();
  if (L && L->LayoutType() != sltIcon && aParent == FView) {
    FAlign = TAlignLayout::Client;
    FColumnName = aName;
  }
}

// ---------------------------------------------------------------------------
// TkvSelectorTextCell
// ---------------------------------------------------------------------------

namespace {

constexpr const char16_t* DefaultDateTimeFormat = u"mm/dd/yy hh:nn am/pm";

// 22 stands in when there is no layout to ask.
float RowHeightOf(TkvSelectorLayout* L) { return L ? L->Selector()->DefaultHeight() : 22.0f; }

}  // namespace

TkvSelectorTextCell::TkvSelectorTextCell(TkvSelectorContainer* aParent, const String& aName)
    : TkvSelectorCell(aParent, aName) {
  // A text cell is at least one default row high; CalcSize takes the larger of this and the
  // variable height.
  FMinHeight = RowHeightOf(Layout());
  FAlignment = TTextAlign::Leading;
}

TkvSelectorTextCell::~TkvSelectorTextCell() = default;

// Word wrap cannot work without variable height, so turning the latter off also ends wrapping and
// forgets the measured height.
void TkvSelectorTextCell::SetUseVarHeight(bool Value) {
  FUseVarHeight = Value;
  if (!Value && FWordWrap) {
    FWordWrap = false;
    FVarHeight = 0;
  }
}

void TkvSelectorTextCell::SetWordWrap(bool Value) {
  if (FWordWrap == Value) return;
  FWordWrap = Value;
  SetUseVarHeight(Value);
  // Needed although SetUseVarHeight was just called: FWordWrap is already false by then, so that
  // method skips its own reset.
  if (!Value) FVarHeight = 0;
}

void TkvSelectorTextCell::SetEmptyText(const String& Value) {
  if (FEmptyText == Value) return;
  FEmptyText = Value;
  // The placeholder affects drawing and not size, so a repaint is enough and no layout pass is
  // needed.
  if (TkvSelectorLayout* L = Layout()) L->Selector()->Repaint();
}

// Reports whether the value changed and leaves the repaint to the caller. SetFontStyle is the
// variant that repaints; the text colour has the same pair.
bool TkvSelectorTextCell::SetFontStyleLow(TFontStyles Value) {
  if (FFontStyle == Value) return false;
  FFontStyle = Value;
  return true;
}

void TkvSelectorTextCell::SetFontStyle(TFontStyles Value) {
  if (SetFontStyleLow(Value))
    if (TkvSelectorLayout* L = Layout()) L->Selector()->Repaint();
}

bool TkvSelectorTextCell::SetTextColorLow(TAlphaColor Value) {
  if (FTextColor == Value) return false;
  FTextColor = Value;
  return true;
}

void TkvSelectorTextCell::SetTextColor(TAlphaColor Value) {
  if (SetTextColorLow(Value))
    if (TkvSelectorLayout* L = Layout()) L->Selector()->Repaint();
}

// The 6 is the inset of 3 on either side that PaintText applies. A cell 100 wide with padding 2
// left and right has 100 - 4 - 6 = 90 for text. Line counting and painting both wrap at this
// width, so they must use the same value.
float TkvSelectorTextCell::TextWidth() const {
  const TRectF P = ClientPadding();
  return FWidth - P.Left - P.Right - 6;
}

String TkvSelectorTextCell::GetText(TkvBaseDataSet* DataSet) {
  // Static text wins over the field and is returned without the suffix.
  if (!FStaticText.empty()) return FStaticText;
  TkvField* Field = DataSet ? DataSet->FindField(FFieldName) : nullptr;
  // A missing or empty field shows nothing (the empty text, when set, is the painter's).
  if (!Field || Field->IsNull()) return String();
  String Text;
  // A handler receives the raw field text and may replace it. It takes the place of the number,
  // date and rich-text formatting below, but the suffix is still added.
  if (OnFormatText) {
    Text = Field->AsString();
    OnFormatText(this, Field, Text);
  } else {
    switch (Field->FieldType()) {
      case dtInt:
      case dtInt64:
      case dtNumeric: Text = FFormatStr.empty() ? Field->AsString() : FormatFloat(FFormatStr, Field->AsDouble()); break;
      case dtDateTime:
        Text = FormatDateTime(FFormatStr.empty() ? String(DefaultDateTimeFormat) : FFormatStr, Field->AsDateTime());
        break;
      // Rich text is reduced to plain text here, so measuring, painting and hashing all see the
      // same characters.
      default: Text = FTextFormat == stfRich ? RTFToPlainText(Field->AsString(), false) : Field->AsString(); break;
    }
  }
  // The suffix goes on for a field that is not null, even when its text is empty. A field holding
  // "" with the suffix " MB" yields " MB", and the placeholder then does not appear.
  return Text + FSufix;
}

namespace {

// Measures on the selector's canvas, or in the default font without one.
template <typename F>
auto WithMeasurer(TkvSelectorLayout* L, F&& Fn) {
  // Fn is instantiated for both kinds of measurer, and since the return type is deduced, it must
  // return the same type for both. The cast to float in the width measurement keeps to that.
  TCanvas* Canvas = L ? L->Selector()->Canvas() : nullptr;
  if (Canvas) return Fn(*Canvas);
  TkvMeasureText M;
  return Fn(M);
}

}  // namespace

void TkvSelectorTextCell::MeasureVarDims(int32_t Index) {
  // Index -1 starts a new measuring round. Without it FVarWidth could never shrink, because each
  // row can only raise it.
  if (Index == -1) {
    FVarWidth = FVarHeight = 0;
    FWordWrapList.clear();
    FLineCountList.clear();
    return;
  }
  TkvSelectorLayout* L = Layout();
  TkvDataSourceSelector* DS = L ? L->Selector()->DataSource() : nullptr;
  // Item numbers start at 1 and the lists at 0, hence the Index - 1 below. Cells with fixed
  // dimensions are skipped.
  if (!DS || !(FUseVarHeight || FUseVarWidth) || Index < 1) return;
  const int32_t Count = DS->GetRecordCount();
  if (FWordWrap) {
    if (static_cast<int32_t>(FWordWrapList.size()) < Count) FWordWrapList.resize(static_cast<size_t>(Count));
  } else if (FUseVarHeight) {
    FLineCountList.resize(static_cast<size_t>(Count));
  }
  // Uses the view's current row if there is one; otherwise the data source fills a temporary row
  // for this measurement.
  TkvBaseDataSet* Row = FView ? FView->DataSet() : nullptr;
  TkvDataSet Scratch;
  if (!Row) {
    // With no row data, a wrapping cell falls back on the break data the source holds, if any, and
    // is done, as there is no text to measure.
    if (!DS->FillVarDimsRowData(Index, &Scratch) && FWordWrap) {
      if (const TBytes* Data = DS->GetWordWrapData(Index - 1))
        if (Index <= static_cast<int32_t>(FWordWrapList.size())) FWordWrapList[static_cast<size_t>(Index - 1)] = *Data;
      return;
    }
    Row = &Scratch;
  }
  const String Text = GetText(Row);
  float Measured = 0;
  // What is stored for wrapped text is break data, not a line count. The width is applied later in
  // UpdateVarHeight, so a resized column can be recounted without reading the text again.
  if (FWordWrap) {
    if (Index <= static_cast<int32_t>(FWordWrapList.size()))
      FWordWrapList[static_cast<size_t>(Index - 1)] =
          WithMeasurer(L, [&](auto& M) { return BuildWordWrapList(Text, M); });
  } else if (FUseVarHeight) {
    int32_t Lines = 0;
    WithMeasurer(L, [&](auto& M) {
      GetTextLinesExtent(Text, M, Lines, Measured);
      return 0;
    });
    if (Index <= static_cast<int32_t>(FLineCountList.size())) FLineCountList[static_cast<size_t>(Index - 1)] = Lines;
  } else {
    // The 6 makes room for the insets that TextWidth subtracts, so the widest text still fits.
    Measured = WithMeasurer(L, [&](auto& M) { return static_cast<float>(M.TextWidth(Text)); }) + 6;
  }
  // Keeps the widest row of the round. Wrapped text leaves Measured at 0 and so does not widen the
  // cell.
  if (FUseVarWidth) FVarWidth = std::max(FVarWidth, Measured);
}

// Turns the line count of one item into FVarHeight and returns true just when the height changed.
// FVarHeight belongs to the cell, not the row, so it must be updated for each item before that
// item is placed.
bool TkvSelectorTextCell::UpdateVarHeight(int32_t Index) {
  if (!FUseVarHeight || Index < 1) return false;
  TkvSelectorLayout* L = Layout();
  int32_t Lines = 0;
  // The count comes from one of three places: the cell's own break data when the layout measures
  // by itself, the data source's break data otherwise, or the stored line count for text that does
  // not wrap. An item not measured yet leaves the height alone.
  if (FWordWrap && L && L->AutoVarDims()) {
    if (static_cast<int32_t>(FWordWrapList.size()) < Index) return false;
    Lines = CountWordWrapLines(FWordWrapList[static_cast<size_t>(Index - 1)], TextWidth(), 5);
  } else if (FWordWrap) {
    TkvDataSourceSelector* DS = L ? L->Selector()->DataSource() : nullptr;
    const TBytes* Data = DS ? DS->GetWordWrapData(Index - 1) : nullptr;
    // Missing data counts as no lines; the cell's minimum height still applies in CalcSize.
    Lines = Data ? CountWordWrapLines(*Data, TextWidth(), 5) : 0;
  } else {
    if (static_cast<int32_t>(FLineCountList.size()) < Index) return false;
    Lines = FLineCountList[static_cast<size_t>(Index - 1)];
  }
  const float H = RowHeightOf(L);
  // Lines are H - 4 apart, the same step as in PaintText, plus 4 once. With H = 22, one line gives
  // 22 and three give 3 * 18 + 4 = 58.
  const float Height = static_cast<float>(Lines) * (H - 4) + 4;
  if (FVarHeight == Height) return false;
  FVarHeight = Height;
  return true;
}

void TkvSelectorTextCell::SetBounds(float ALeft, float ATop, float AWidth, float AHeight) {
  // Line breaks depend on the width, so a new width makes the heights out of date. The comparison
  // must come before the inherited call, which overwrites FWidth.
  if (AWidth != FWidth && FUseVarHeight && FView) FView->SetWantNewVarHeights(true);
  TkvSelectorCell::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TkvSelectorTextCell::Paint(TCanvas* Canvas, int32_t Index, const TRectF& ItemRect, bool Highlighted, bool Focused,
                                float Opacity, bool NoClip) {
  // The inherited part paints background, effects and children first, so the text lies on top. It
  // returns early for a hidden cell without telling, hence the second test.
  TkvSelectorCell::Paint(Canvas, Index, ItemRect, Highlighted, Focused, Opacity, NoClip);
  if (!IsShowing()) return;
  PaintText(
      Canvas,
      TRectF(ItemRect.Left + FLeft, ItemRect.Top + FTop, ItemRect.Left + FLeft + FWidth, ItemRect.Top + FTop + FHeight),
      Opacity);
}

void TkvSelectorTextCell::PaintText(TCanvas* Canvas, const TRectF& CellR, float Opacity) {
  TCanvasSaveState* State = Canvas->SaveState();
  const TRectF P = ClientPadding();
  TRectF R = CellR;
  // The offset is subtracted, so a positive value makes the text smaller: size 12 with offset 2
  // draws at 10. The changes to font and colour are undone by RestoreState at the end.
  Canvas->Font()->SetSize(Canvas->Font()->Size() - FTextSizeOffset);
  R.Left += P.Left + 3;
  R.Top += P.Top + 2;
  R.Right -= P.Right + 3;
  R.Bottom -= P.Bottom + 2;
  String Text = GetText(FView ? FView->DataSet() : nullptr);
  float TextOpacity = Opacity;
  TFontStyles Style = FFontStyle;
  // The placeholder is drawn in italics at half opacity. GetPaintHash repeats this choice of text
  // and style, so change the two together.
  if (Text.empty() && !FEmptyText.empty()) {
    Text = FEmptyText;
    Style.Include(fsItalic);
    TextOpacity = Opacity / 2;
  }
  Canvas->Font()->SetStyle(Style);
  // The colours 0 and 1 leave the canvas's fill colour as it is.
  if (FTextColor != 0 && FTextColor != 1) Canvas->Fill()->SetColor(FTextColor);
  const TTextAlign VAlign = FAlignVert == taAlignTop      ? TTextAlign::Leading
                            : FAlignVert == taAlignBottom ? TTextAlign::Trailing
                                                          : TTextAlign::Center;
  // Each line is drawn on its own at a fixed step: with H = 22 the tops are 0, 18 and 36 below
  // R.Top. The step must match the height computed in UpdateVarHeight, or the last lines would run
  // out of the cell.
  if (FUseVarHeight) {
    const float H = RowHeightOf(Layout());
    std::vector<String> Lines;
    if (FWordWrap) {
      // The measurer is built on this canvas after size and style have been set, so the breaks are
      // made for the font being drawn.
      TkvMeasureText M(Canvas);
      Lines = SplitTextLines(M.WordWrapText(Text, TextWidth()));
    } else {
      Lines = SplitTextLines(Text);
    }
    for (size_t I = 0; I < Lines.size(); ++I) {
      const float Top = R.Top + static_cast<float>(I) * (H - 4);
      Canvas->FillText(AlignRect(Canvas, TRectF(R.Left, Top, R.Right, Top + H - 2)), Lines[I], false, TextOpacity,
                       TFillTextFlags(), FAlignment, VAlign);
    }
  } else {
    // Text without variable height goes out in one call, and just top-aligned text is allowed to
    // wrap inside the cell.
    Canvas->FillText(AlignRect(Canvas, R), Text, FAlignVert == taAlignTop, TextOpacity, TFillTextFlags(), FAlignment,
                     VAlign);
  }
  Canvas->RestoreState(State);
}

// Hashes the text as it is shown, so rows with equal text in the same cell get equal hashes. The
// style byte tells the italic placeholder from a field that holds the same words in upright type.
uint32_t TkvSelectorTextCell::GetPaintHash(TkvSelectorEffectList*) {
  uint32_t Hash = FNVHashInit();
  String Text = GetText(FView ? FView->DataSet() : nullptr);
  TFontStyles Style = FFontStyle;
  if (Text.empty() && !FEmptyText.empty()) {
    Text = FEmptyText;
    Style.Include(fsItalic);
  }
  HashText(Text, Hash);
  HashText(FloatToStr(FTextSizeOffset), Hash);
  HashText(BoolToStr(FUseVarHeight), Hash);
  HashText(BoolToStr(FWordWrap), Hash);
  const uint8_t StyleByte = Style.ToBits();
  FNVHashUpdate(&StyleByte, 1, Hash);
  return Hash;
}

// ---------------------------------------------------------------------------
// TkvSelectorImageCell
// ---------------------------------------------------------------------------

namespace {

bool IsPictureType(TkvFieldType T) { return T == dtJPEG || T == dtBMP || T == dtPNG || T == dtIMG; }

// The key is the cell's size in device pixels, not the picture's: a 100x60 cell at scale 1.5 gives
// 150x90. Thumbnails for different scales are thus kept apart.
TPoint CacheKeyOf(float Width, float Height, float Scale) {
  return TPoint(static_cast<int32_t>(std::round(Width * Scale)), static_cast<int32_t>(std::round(Height * Scale)));
}

}  // namespace

bool TkvSelectorImageCell::ThumbnailExistsInCache(int64_t RowID, int64_t Revision) {
  TkvSelectorLayout* L = Layout();
  // Without caching or a layout there is no thumbnail to find.
  if (!FCacheImage || !L) return false;
  const float Scale = L->Selector()->CurrentScale();
  return L->ThumbnailCache()->ThumbnailExistsInCache(RowID, FFieldName, Revision, CacheKeyOf(FWidth, FHeight, Scale));
}

void TkvSelectorImageCell::DoPaint(TCanvas* Canvas, int32_t Index, const TRectF& R, bool Highlighted, bool Focused,
                                   float Opacity) {
  TkvSelectorCell::DoPaint(Canvas, Index, R, Highlighted, Focused, Opacity);
  TkvSelectorLayout* L = Layout();
  if (!IsShowing() || !L || !FView) return;
  TkvDataSet* Row = FView->DataSet();
  const float Scale = L->Selector()->CurrentScale();
  // The fitting is done in device pixels, so that the result can be compared with bitmap sizes.
  const TRectF P(0, 0, R.Width() * Scale, R.Height() * Scale);
  const TPoint Key = CacheKeyOf(R.Width(), R.Height(), Scale);
  TkvField* Field = Row ? Row->FindField(FFieldName) : nullptr;
  TkvThumbnailCache* Cache = L->ThumbnailCache();
  int64_t RowID = 0, Revision = 0;
  std::unique_ptr<TkvBitmap> Cached;
  bool ToCache = false;
  // Caching depends on a companion column that holds the picture's revision. When the row lacks
  // it, the cache is neither read nor written.
  TkvField* RevField = FCacheImage && Row ? Row->FindField(u"$cache_rev_" + FFieldName) : nullptr;
  if (RevField) {
    TkvDataSourceSelector* DS = L->Selector()->DataSource();
    RowID = DS ? DS->GetRowID(Index) : 0;
    // A null revision means no thumbnail may be kept, so the entry for this size is removed and
    // ToCache stays false.
    if (RevField->IsNull()) {
      Cache->RemoveThumbnailInCache(RowID, FFieldName, Key);
    } else {
      Revision = RevField->AsInt64();
      auto Hit = std::make_unique<TkvBitmap>();
      // The revision is part of the lookup, so a thumbnail made from an earlier revision is not
      // used. A miss marks the picture for storing later on.
      if (Cache->FindThumbnailInCache(RowID, FFieldName, Revision, Key, *Hit) && !Hit->IsEmpty())
        Cached = std::move(Hit);
      else
        ToCache = true;
    }
  }
  TkvBitmap* FieldPicture =
      Field && IsPictureType(Field->FieldType()) && !Field->IsNull() ? Field->GetBitmap() : nullptr;
  if (FieldPicture && FieldPicture->IsEmpty()) FieldPicture = nullptr;
  // This also covers a missing row: without one there is neither a field nor a cached picture. Row
  // can be used without a test from here on.
  if (!Field && !Cached) return;
  TBitmap* Source = Cached ? static_cast<TBitmap*>(Cached.get()) : FieldPicture;
  if (!Source) return;
  // The proportions come from the field's own picture when there is one, because a thumbnail's
  // sides have been rounded to whole pixels.
  const TSizeF PictureSize =
      FieldPicture ? TSizeF(static_cast<float>(FieldPicture->Width()), static_cast<float>(FieldPicture->Height()))
                   : TSizeF(static_cast<float>(Source->Width()), static_cast<float>(Source->Height()));
  TkvField* AspectField = Row->FindField(u"$aspect_ratio");
  const TAspectRatio Aspect =
      AspectField && !AspectField->IsNull() ? static_cast<TAspectRatio>(AspectField->AsByte()) : arAuto;
  const TRectF D = FitSizeInRectF(P, PictureSize, Aspect, 4);
  const int32_t DW = static_cast<int32_t>(std::round(D.Width())), DH = static_cast<int32_t>(std::round(D.Height()));
  std::unique_ptr<TkvBitmap> Resampled;
  // A difference of one pixel is put down to rounding, and the bitmap is used as it is.
  if (std::abs(Source->Width() - DW) > 1 || std::abs(Source->Height() - DH) > 1) {
    // A cached copy of another size gives way to the field's own picture.
    if (FieldPicture && Cached) {
      Source = FieldPicture;
      // Source must already point at the field's picture here, because this frees the bitmap it
      // pointed to before.
      Cached.reset();
    }
    // Resampling is kept for differences over 48 pixels; smaller ones are left to the stretching
    // in DrawBitmap. For a target width of 160, a picture 200 wide is stretched and one 400 wide
    // is resampled, if the heights agree.
    if (std::abs(Source->Width() - DW) > 48 || std::abs(Source->Height() - DH) > 48) {
      auto* Src = dynamic_cast<TkvBitmap*>(Source);
      if (Src && DW > 0 && DH > 0) {
        // While the list paints quickly: a cheap copy, not kept.
        const bool Quick = L->Selector()->InQuickPaint();
        Resampled = Src->CreateThumbnail(DW, DH, Quick ? rqLow : rqHigh);
        if (Resampled && !Resampled->IsEmpty()) {
          Source = Resampled.get();
          // Decided again here, because the thumbnail may replace a cached copy of the wrong size,
          // which was a hit and left ToCache false. Quick copies are never stored, or the low
          // quality would remain after scrolling ends.
          ToCache = !Quick && RevField != nullptr && !RevField->IsNull();
        }
      }
    }
  }
  // Stored only when this paint made a thumbnail; a picture drawn directly from the field is not
  // cached.
  if (ToCache && Resampled) Cache->AddOrUpdateThumbnailInCache(RowID, FFieldName, Revision, Key, *Resampled);
  TkvField* BlackBars = Row->FindField(u"$HasBlackBars");
  // The bars fill the whole cell beneath the picture. They appear just for the two modes that can
  // leave part of the cell uncovered, and the row's own flag can ask for them even in a
  // transparent cell.
  if ((!IsTransparent() || (BlackBars && BlackBars->AsBoolean())) && (Aspect == arAuto || Aspect == arMaintain)) {
    TBrush Black(TBrushKind::Solid, 0xFF000000);
    Canvas->FillRect(R, FXRadius, FYRadius, FCorners, Opacity, &Black);
  }
  DrawBitmap(Canvas, Source, TRectF(0, 0, static_cast<float>(Source->Width()), static_cast<float>(Source->Height())), R,
             Aspect, Opacity);
}

// ---------------------------------------------------------------------------
// TkvSelectorImagePanel
// ---------------------------------------------------------------------------

TRectF TkvSelectorImagePanel::ClientPadding() const {
  // The border's thickness is added to the padding, so children are measured and placed inside it:
  // padding 2 with thickness 3 gives 5 on each side.
  TRectF P = TkvSelectorContainer::ClientPadding();
  if (FStroke->Kind() != TBrushKind::None) {
    const float T = FStroke->Thickness();
    P = TRectF(P.Left + T, P.Top + T, P.Right + T, P.Bottom + T);
  }
  return P;
}

void TkvSelectorImagePanel::DoPaint(TCanvas* Canvas, int32_t Index, const TRectF& R, bool Highlighted, bool Focused,
                                    float Opacity) {
  // Just the panel's own fill and stroke depend on the highlight. Its children are painted by
  // PaintContent in every case.
  if (FPaintWhen == spwAlways || (FPaintWhen == spwHighlighted && Highlighted) ||
      (FPaintWhen == spwNotHighlighted && !Highlighted))
    TkvSelectorContainer::DoPaint(Canvas, Index, R, Highlighted, Focused, Opacity);
}

// ---------------------------------------------------------------------------
// TkvSelectorImageCollectionCell
// ---------------------------------------------------------------------------

TkvSelectorImageCollectionCell::TkvSelectorImageCollectionCell(TkvSelectorContainer* aParent, const String& aName)
    : TkvSelectorCell(aParent, aName) {
  // The inherited constructor took the cell's name as a field name. The picture comes from an
  // image collection, so the name is cleared and no field is requested for it.
  FFieldName.clear();
}

TkvSelectorImageCollectionCell::~TkvSelectorImageCollectionCell() = default;

void TkvSelectorImageCollectionCell::DoPaint(TCanvas* Canvas, int32_t, const TRectF& R, bool, bool, float Opacity) {
  TkvSelectorLayout* L = Layout();
  const float Scale = L ? L->Selector()->CurrentScale() : 1.0f;
  const TPoint Size = CacheKeyOf(R.Width(), R.Height(), Scale);
  // The bitmap is loaded at the first paint and again when the size in pixels changes; other items
  // reuse it. The inherited DoPaint is not called, so this cell shows no fill or stroke.
  if (!FBitmap || Size != FLastSize) {
    if (!FBitmap) FBitmap = std::make_unique<TkvBitmap>();
    // Size is already in device pixels, so the scale passed is 1; passing the real one would count
    // it twice.
    TkvImageCollectionList::LoadBitmap(*FBitmap, FCollectionName, FImageName,
                                       TSizeF(static_cast<float>(Size.X), static_cast<float>(Size.Y)), 1.0f);
    FLastSize = Size;
  }
  DrawBitmap(Canvas, FBitmap.get(),
             TRectF(0, 0, static_cast<float>(FBitmap->Width()), static_cast<float>(FBitmap->Height())), R, arMaintain,
             Opacity);
}

// ---------------------------------------------------------------------------
// TkvSelectorImageButton
// ---------------------------------------------------------------------------

TkvSelectorImageButton::TkvSelectorImageButton(TkvSelectorContainer* aParent, const String& aName)
    : TkvSelectorCell(aParent, aName) {
  TkvSelectorLayout* L = Layout();
  if (!L) return;
  // One real button serves every item: Paint loads it with the row's values and draws its picture
  // there. The selector is its owner and parent.
  FButton = new TkvSpeedButton(L->Selector());
  FButton->SetParent(L->Selector());
}

// The selector also owns the button and may free it first. Notification then sets FButton to null,
// and deleting null does nothing.
TkvSelectorImageButton::~TkvSelectorImageButton() { delete FButton; }

void TkvSelectorImageButton::Notification(TComponent* AComponent, TOperation Operation) {
  TkvSelectorCell::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FButton) FButton = nullptr;
}

void TkvSelectorImageButton::Paint(TCanvas* Canvas, int32_t Index, const TRectF& ItemRect, bool Highlighted,
                                   bool Focused, float Opacity, bool NoClip) {
  TkvSelectorCell::Paint(Canvas, Index, ItemRect, Highlighted, Focused, Opacity, NoClip);
  TkvDataSet* Row = FView ? FView->DataSet() : nullptr;
  if (!IsShowing() || !FButton || !Row) return;
  // Optional companion columns control the button. When they are missing it counts as visible, not
  // checked and enabled.
  TkvField* Shown = Row->FindField(FFieldName + u":visible");
  if (Shown && !Shown->AsBoolean()) return;
  TkvField* Field = Row->FindField(FFieldName);
  if (!Field) return;
  TkvField* Selected = Row->FindField(FFieldName + u":selected");
  TkvField* Enabled = Row->FindField(FFieldName + u":enabled");
  // The real control is parked just outside the selector's top-left corner, so it does not appear
  // over the items. An 80x24 button covers -80 to 0 across and -24 to 0 down.
  FButton->SetBounds(-FWidth, -FHeight, FWidth, FHeight);
  FButton->SetText(Field->AsString());
  FButton->SetIsChecked(Selected ? Selected->AsBoolean() : false);
  FButton->SetEnabled(Enabled ? Enabled->AsBoolean() : true);
  // The cell's top-left through the canvas matrix.
  const TPointF P = TPointF(ItemRect.Left + FLeft, ItemRect.Top + FTop) * Canvas->Matrix();
  // Just the corner goes through the matrix; the width and height are used as they stand.
  FButton->PaintTo(Canvas, TRectF(P.X, P.Y, P.X + FWidth, P.Y + FHeight));
}

// ---------------------------------------------------------------------------
// TkvSelectorStyledLayout
// ---------------------------------------------------------------------------

TkvSelectorStyledLayout::TkvSelectorStyledLayout(TkvSelectorContainer* aParent, const String& aName)
    : TkvSelectorCell(aParent, aName) {
  TkvSelectorLayout* L = Layout();
  if (!L) return;
  FStyledLayout = new TkvStyledLayout(L->Selector());
  FStyledLayout->SetParent(L->Selector());
  // Stays hidden until Paint meets a row that shows it.
  FStyledLayout->SetVisible(false);
}

TkvSelectorStyledLayout::~TkvSelectorStyledLayout() { delete FStyledLayout; }

void TkvSelectorStyledLayout::Notification(TComponent* AComponent, TOperation Operation) {
  TkvSelectorCell::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FStyledLayout) FStyledLayout = nullptr;
}

String TkvSelectorStyledLayout::StyleLookup() const { return FStyledLayout ? FStyledLayout->StyleLookup() : String(); }

// Without a layout no control was created, and the call does nothing.
void TkvSelectorStyledLayout::SetStyleLookup(const String& Value) {
  if (FStyledLayout) FStyledLayout->SetStyleLookup(Value);
}

void TkvSelectorStyledLayout::Paint(TCanvas* Canvas, int32_t Index, const TRectF& ItemRect, bool Highlighted,
                                    bool Focused, float Opacity, bool NoClip) {
  TkvSelectorCell::Paint(Canvas, Index, ItemRect, Highlighted, Focused, Opacity, NoClip);
  if (!FStyledLayout) return;
  TkvDataSet* Row = FView ? FView->DataSet() : nullptr;
  TkvField* Shown = Row ? Row->FindField(FFieldName + u":visible") : nullptr;
  // One control serves all items, so a row that hides it must switch it off explicitly, or it
  // would keep the state left by the previous row.
  if (!IsShowing() || (Shown && !Shown->AsBoolean())) {
    FStyledLayout->SetVisible(false);
    return;
  }
  if (!Row || !Row->FindField(FFieldName)) return;
  TkvField* Enabled = Row->FindField(FFieldName + u":enabled");
  // Parked off the selector like the button, and made visible before PaintTo draws it at the
  // item's place.
  FStyledLayout->SetBounds(-FWidth, -FHeight, FWidth, FHeight);
  FStyledLayout->SetEnabled(Enabled ? Enabled->AsBoolean() : true);
  FStyledLayout->SetVisible(true);
  // The cell's top-left through the canvas matrix.
  const TPointF P = TPointF(ItemRect.Left + FLeft, ItemRect.Top + FTop) * Canvas->Matrix();
  FStyledLayout->PaintTo(Canvas, TRectF(P.X, P.Y, P.X + FWidth, P.Y + FHeight));
}
