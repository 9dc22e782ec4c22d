/*
 * Implements the control tree: geometry, alignment, focus, input, painting and styling. Absolute
 * matrices and update rectangles are cached and worked out on request; a change marks matrices
 * stale down the tree and rectangles stale up it. TRootControls holds the focused, captured and
 * hovered controls and the drag target of one root, finds the control under a point and hands it
 * events in its own coordinates. Controls are prepared before painting, which is when a styled
 * control swaps in a pending look, and those that touch an update rectangle are then painted. Most
 * setters repaint the old place before a change and the new one after it.
 */
#include "FMX.Controls.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <optional>

#include "FMX.Ani.h"
#include "FMX.Effects.h"
#include "FMX.Graphics.h"
#include "FMX.Styles.h"
#include "System.Math.h"
#include "System.TypInfo.h"

namespace {

// Differences up to a thousandth of a unit count as no change, so an alignment that arrives at the
// same bounds again notifies nobody.
constexpr float SizeEpsilon = 1e-3f;

std::atomic<uint64_t>& PaintCounter() {
  static std::atomic<uint64_t> Count{0};
  return Count;
}

// Content stamps are handed out once each, process-wide (controls may be built on any
// thread that paints into a bitmap).
uint64_t NextContentStamp() {
  // fetch_add returns the value before the addition, so the first stamp is 1 and 0 is not handed
  // out.
  static std::atomic<uint64_t> Last{0};
  return Last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The bounding box of R's corners under M.
TRectF TransformedBounds(const TRectF& R, const TMatrix& M) {
  const TPointF P[4] = {TPointF(R.Left, R.Top) * M, TPointF(R.Right, R.Top) * M, TPointF(R.Right, R.Bottom) * M,
                        TPointF(R.Left, R.Bottom) * M};
  // Seeded with the first corner, then widened by all four, because under a rotation any corner
  // may be the extreme one. A 10 by 4 rectangle turned by 90 degrees gives a box 4 wide and 10
  // high.
  TRectF B(P[0].X, P[0].Y, P[0].X, P[0].Y);
  for (const TPointF& Q : P) {
    B.Left = std::min(B.Left, Q.X);
    B.Top = std::min(B.Top, Q.Y);
    B.Right = std::max(B.Right, Q.X);
    B.Bottom = std::max(B.Bottom, Q.Y);
  }
  return B;
}

TRectF UnionOf(const TRectF& A, const TRectF& B) {
  // An empty rectangle takes no part; otherwise one lying at the origin would stretch the result
  // to (0, 0).
  if (A.IsEmpty()) return B;
  if (B.IsEmpty()) return A;
  return {std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right), std::max(A.Bottom, B.Bottom)};
}

bool RectsMeet(const TRectF& A, const TRectF& B) {
  // The comparisons are strict: 0 to 10 and 10 to 20 share an edge but do not meet.
  return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
}

// The update rectangles of the paint that TRootControls::PaintRects runs (main thread).
const std::vector<TRectF>* PaintingRects = nullptr;

// The rectangles of a running PaintRects come before the scene's own. With neither list nor scene
// everything counts as touched, while a scene that has no update rectangles gives false.
bool MeetsUpdateRects(const IScene* Scene, const TRectF& R) {
  if (PaintingRects)
    return std::any_of(PaintingRects->begin(), PaintingRects->end(), [&](const TRectF& U) { return RectsMeet(U, R); });
  if (!Scene) return true;
  for (int32_t I = 0; I < Scene->GetUpdateRectsCount(); ++I)
    if (RectsMeet(Scene->GetUpdateRect(I), R)) return true;
  return false;
}

// Saves the canvas's state and gives it back at the end of the scope; a null canvas (a
// scene without one) does nothing here or in the operations below.
class TSavedState {
 public:
  explicit TSavedState(TCanvas* ACanvas) : FCanvas(ACanvas), FState(ACanvas ? ACanvas->SaveState() : nullptr) {}
  ~TSavedState() {
    if (FCanvas) FCanvas->RestoreState(FState);
  }
  // A copy would restore the same saved state a second time.
  TSavedState(const TSavedState&) = delete;
  TSavedState& operator=(const TSavedState&) = delete;

 private:
  TCanvas* FCanvas;
  TCanvasSaveState* FState;
};

void SetCanvasMatrix(TCanvas* ACanvas, const TMatrix& M) {
  if (ACanvas) ACanvas->SetMatrix(M);
}

void IntersectCanvasClip(TCanvas* ACanvas, const TRectF& R) {
  if (ACanvas) ACanvas->IntersectClipRect(R);
}

// The frame of a control a drag is over: 3 units wide inside its edge.
void DrawHighlightFrame(TCanvas* ACanvas, const TRectF& R, float Opacity) {
  if (!ACanvas) return;
  TStrokeBrush Frame(TBrushKind::Solid, 0xB2005ACC);
  Frame.SetThickness(3);
  TRectF Inner = R;
  Inner.Inflate(-1.5f, -1.5f);
  ACanvas->DrawRect(Inner, 1, 1, AllCorners, Opacity, &Frame);
}

TControl* AsControl(TFmxObject* O) { return O ? O->AsControlObject() : nullptr; }

TControl* AsControl(IControl* C) { return C ? dynamic_cast<TControl*>(C->GetObject()) : nullptr; }

// Whether C is AControl or inside it.
bool IsSelfOrInside(const TControl* AControl, IControl* C) {
  TControl* Ctl = AsControl(C);
  return Ctl && (Ctl == AControl || AControl->IsChild(Ctl));
}

// The child controls of O, in child order.
std::vector<TControl*> ChildControls(const TFmxObject* O) {
  // The result is a list of its own, so callers can sort it, or walk it while handlers change the
  // child list.
  std::vector<TControl*> L;
  for (TFmxObject* Child : O->Children())
    if (auto* C = AsControl(Child)) L.push_back(C);
  return L;
}

// Runs Do for every enabled effect among O's children, in child order. Controls are
// passed over without a type search: a list's content may hold thousands of them.
template <typename F>
void ForEachEnabledEffect(const TFmxObject* O, F&& Do) {
  for (TFmxObject* Child : O->Children())
    if (!Child->AsControlObject())
      if (TEffect* E = Child->AsEffectObject(); E && E->Enabled()) Do(E);
}

// Whether the controls' tab orders are 0 .. n - 1, each once.
bool TabOrdersDense(const std::vector<TControl*>& L) {
  std::vector<bool> Seen(L.size());
  for (const TControl* C : L) {
    const int32_t T = C->TabOrder();
    // A number out of range or seen before ends the test. If all n pass, n different values below
    // n must fill 0 to n - 1: {2, 0, 1} passes, {0, 0, 1} fails at the second.
    if (T < 0 || size_t(T) >= L.size() || Seen[size_t(T)]) return false;
    Seen[size_t(T)] = true;
  }
  return true;
}

bool ByTabOrder(const TControl* A, const TControl* B) {
  if (A->TabOrder() != B->TabOrder()) return A->TabOrder() < B->TabOrder();
  // Equal tab orders fall back to the child order, which keeps the result definite.
  return A->Index() < B->Index();
}

void AddTabList(const TFmxObject* O, std::vector<TControl*>& L) {
  std::vector<TControl*> Kids = ChildControls(O);
  std::stable_sort(Kids.begin(), Kids.end(), ByTabOrder);
  for (TControl* C : Kids) {
    // A hidden or disabled control takes its whole branch out of the list. One that is merely no
    // tab stop still has its children visited, and a parent stands before its children.
    if (!C->Visible() || !C->Enabled()) continue;
    if (C->TabStop() && C->CanFocus()) L.push_back(C);
    AddTabList(C, L);
  }
}

}  // namespace

// ===========================================================================
// TControlSize
// ===========================================================================

TControlSize::TControlSize(const TSizeF& ADefaultValue)
    : FWidth(ADefaultValue.cx), FHeight(ADefaultValue.cy), FDefaultValue(ADefaultValue) {}

void TControlSize::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TControlSize*>(Source)) {
    // Going through SetSize makes an assignment notify like any other change.
    SetSize(S->Size());
    return;
  }
  TPersistent::Assign(Source);
}

void TControlSize::SetWidth(float Value) { SetSize(TSizeF(Value, FHeight)); }

void TControlSize::SetHeight(float Value) { SetSize(TSizeF(FWidth, Value)); }

void TControlSize::SetSize(const TSizeF& Value) {
  const float W = std::max(0.f, Value.cx), H = std::max(0.f, Value.cy);
  // Compared after the clamp, so setting -5 on a width of 0 is no change. Both fields are written
  // before the one notification, so a handler sees the finished size.
  if (SameValue(W, FWidth, SizeEpsilon) && SameValue(H, FHeight, SizeEpsilon)) return;
  FWidth = W;
  FHeight = H;
  if (OnChange) OnChange(this);
}

// The caller takes over what OnChange would have done; ApplyDefaultSize, for one, updates the last
// size and the matrix itself.
void TControlSize::SetSizeWithoutNotification(const TSizeF& Value) {
  FWidth = std::max(0.f, Value.cx);
  FHeight = std::max(0.f, Value.cy);
}

// ===========================================================================
// TControl
// ===========================================================================

TControl::TControl(TComponent* AOwner)
    : TFmxObject(AOwner),
      FPosition(std::make_unique<TPosition>()),
      FSize(std::make_unique<TControlSize>(TSizeF(50, 50))),
      FScale(std::make_unique<TPosition>(TPointF(1, 1))),
      FRotationCenter(std::make_unique<TPosition>(TPointF(0.5f, 0.5f))),
      FMargins(std::make_unique<TBounds>()),
      FPadding(std::make_unique<TBounds>()),
      FTouchTargetExpansion(std::make_unique<TBounds>()),
      FContentStamp(NextContentStamp()) {
  FScale->SetPoint(TPointF(1, 1));
  FRotationCenter->SetPoint(TPointF(0.5f, 0.5f));
  // The handlers are attached after the initial values are set, so those notify nobody. The
  // MatrixChanged at the end builds the first local matrix.
  FPosition->OnChange = [this](TObject* S) { PositionChanged(S); };
  FSize->OnChange = [this](TObject* S) { SizeChanged(S); };
  FScale->OnChange = [this](TObject* S) {
    MatrixChanged();
    DoMatrixChanged(S);
  };
  FRotationCenter->OnChange = [this](TObject* S) {
    MatrixChanged();
    DoMatrixChanged(S);
  };
  FMargins->OnChange = [this](TObject* S) { MarginsChanged(S); };
  FPadding->OnChange = [this](TObject* S) { PaddingChanged(S); };
  MatrixChanged();
}

TControl::~TControl() {
  // What this control showed goes with it (unless its parent goes too).
  if (TFmxObject* P = Parent(); P && !P->ComponentState().Contains(csDestroying)) Repaint();
  // Repaint does nothing once csDestroying is set, which is why the request above comes before
  // this call.
  Destroying();
  // The root lets go of this control and of anything inside it. That needs the children still in
  // place, because ForgetControl finds them through IsChild.
  if (FRootControls) DropFromRoot(FRootControls);
  // The children go while this object is still a control, so that they can leave it.
  DeleteChildren();
  if (TFmxObject* P = Parent(); P && !P->ComponentState().Contains(csDestroying)) P->RemoveObject(this);
  // Needed here as well for a control whose parent is going too, since the removal above is then
  // skipped.
  LeaveWorkedOut();
  // Children still listed lose their slot, so a later LeaveWorkedOut of theirs returns at once
  // instead of reaching into this control's list.
  for (TControl* C : FWorkedOutChildren) C->FWorkedOutSlot = -1;
}

TCanvas* TControl::Canvas() const {
  // The nearest canvas set by PaintTo wins over the scene's, so the children of a control painted
  // into a bitmap draw there too.
  for (const TControl* C = this; C; C = C->FParentControl)
    if (C->FPaintToCanvas) return C->FPaintToCanvas;
  return FScene ? FScene->GetCanvas() : nullptr;
}

// --- Geometry ---------------------------------------------------------------

void TControl::SetSize(float AWidth, float AHeight) { SetBounds(Position()->X(), Position()->Y(), AWidth, AHeight); }

void TControl::SetBounds(float X, float Y, float AWidth, float AHeight) {
  const bool Moved = !SameValue(X, FPosition->X(), SizeEpsilon) || !SameValue(Y, FPosition->Y(), SizeEpsilon);
  // Compared with the clamped size, so a negative width asked for a control of width 0 is not a
  // change.
  const bool Sized = !SameValue(std::max(0.f, AWidth), Width(), SizeEpsilon) ||
                     !SameValue(std::max(0.f, AHeight), Height(), SizeEpsilon);
  if (!Moved && !Sized) return;
  Repaint();
  // Both changes first, then one matrix update and one notification of each kind.
  auto PosChange = std::move(FPosition->OnChange);
  // With both handlers moved out, the two setters below notify nobody. The handlers go back before
  // Resize runs, so changes made by its event are noticed again.
  auto SizeChange = std::move(FSize->OnChange);
  FPosition->SetPoint(TPointF(X, Y));
  FSize->SetSize(TSizeF(AWidth, AHeight));
  FPosition->OnChange = std::move(PosChange);
  FSize->OnChange = std::move(SizeChange);
  // Kept in step by hand, since SizeChanged did not run; it later serves to find the place a
  // control had before a resize.
  FLastSize = FSize->Size();
  MatrixChanged();
  if (Moved) DoMatrixChanged(FPosition.get());
  if (Sized) {
    Resize();
    Realign();
    DoResized();
  }
  // A move alone does not disturb the layout. When the parent's own alignment made this call,
  // ParentRealign sees FDisableAlign and does nothing.
  if (Align() != TAlignLayout::None && Sized) ParentRealign();
  Repaint();
}

void TControl::PositionChanged(TObject* Sender) {
  // The matrix is still the old one: this repaints the old place.
  Repaint();
  MatrixChanged();
  DoMatrixChanged(Sender);
  Repaint();
}

void TControl::SizeChanged(TObject* /*Sender*/) {
  // The size has already changed, so the old place comes from the cached rectangle or, if that is
  // stale, from FLastSize. A control shrunk from 100 to 60 wide would otherwise leave the last 40
  // units on screen.
  if (FScene && ParentedVisible()) FScene->AddUpdateRect(FRecalcUpdateRect ? UpdateRectFor(FLastSize) : FUpdateRect);
  FLastSize = FSize->Size();
  MatrixChanged();
  Resize();
  Realign();
  DoResized();
  // A new size may shift the aligned siblings, or be overruled by the parent's alignment.
  if (Align() != TAlignLayout::None) ParentRealign();
  Repaint();
}

void TControl::SetRotationAngle(float Value) {
  if (SameValue(Value, FRotationAngle, SizeEpsilon)) return;
  // Uses the old matrix; the Repaint after the change covers the new place.
  Repaint();
  FRotationAngle = Value;
  MatrixChanged();
  DoMatrixChanged(this);
  Repaint();
}

void TControl::ContentChanged() {
  // The control and its ancestors all get the same new stamp, so a change deep inside shows in the
  // stamp of each one above it, while siblings keep theirs.
  const uint64_t Stamp = NextContentStamp();
  for (TControl* C = this; C; C = C->FParentControl) C->FContentStamp = Stamp;
}

void TControl::MatrixChanged() {
  ContentChanged();
  const float SX = FScale->X(), SY = FScale->Y();
  TMatrix M = TMatrix::CreateScaling(SX, SY);
  if (FRotationAngle != 0) {
    // The centre is a fraction of the size, in scaled units: a 100 by 50 control at scale 2 with
    // centre 0.5 turns about (100, 50). Points are multiplied from the left, so the scale acts
    // first, then the move to the centre, the turn and the move back.
    const float CX = FRotationCenter->X() * Width() * SX, CY = FRotationCenter->Y() * Height() * SY;
    M = M * TMatrix::CreateTranslation(-CX, -CY) * TMatrix::CreateRotation(float(FRotationAngle * M_PI / 180.0)) *
        TMatrix::CreateTranslation(CX, CY);
  }
  // The position comes last, so that scale and rotation do not alter it.
  FLocalMatrix = M * TMatrix::CreateTranslation(FPosition->X(), FPosition->Y());
  RecalcAbsolute();
}

void TControl::DoMatrixChanged(TObject* /*Sender*/) {}

void TControl::RecalcAbsolute() {
  // Done even when the matrix is already stale, because the rectangle may have been worked out in
  // the meantime or a parent's may still be cached.
  RecalcUpdateRect();
  if (FRecalcAbsolute) return;  // the controls inside are already marked
  FRecalcAbsolute = true;
  // Only the children that worked something out since their last marking have anything to
  // mark (the others, a list's rows out of view among them, are not visited); marking takes
  // them off the list. Marking calls nothing that could change the list meanwhile.
  for (size_t I = 0; I < FWorkedOutChildren.size(); ++I) {
    TControl* C = FWorkedOutChildren[I];
    // The slot is given up before the list is cleared below. The child enters itself again the
    // next time it works out a matrix or a rectangle.
    C->FWorkedOutSlot = -1;
    if (!(C->FRecalcAbsolute && C->FRecalcUpdateRect)) C->RecalcAbsolute();
  }
  FWorkedOutChildren.clear();
}

void TControl::NoteWorkedOut() const {
  // A slot of -1 means not listed; otherwise it is this control's index in the parent's list. The
  // test keeps a control from being listed twice when both of its caches are filled.
  if (FWorkedOutSlot >= 0 || !FParentControl) return;
  FWorkedOutSlot = int32_t(FParentControl->FWorkedOutChildren.size());
  // The caches are filled from const getters, while the list holds plain pointers that
  // RecalcAbsolute later changes through.
  FParentControl->FWorkedOutChildren.push_back(const_cast<TControl*>(this));
}

void TControl::LeaveWorkedOut() {
  if (FWorkedOutSlot < 0) return;
  assert(FParentControl && "a worked-out control has a parent control");
  auto& L = FParentControl->FWorkedOutChildren;
  assert(size_t(FWorkedOutSlot) < L.size() && L[size_t(FWorkedOutSlot)] == this && "the parent's list holds its place");
  // The last entry moves into the gap, so leaving takes the same time however long the list is. In
  // [A, B, C], B leaving gives [A, C] and C's slot becomes 1. For the last entry itself this is a
  // self-assignment, and the slot is reset afterwards.
  TControl* Last = L.back();
  L[size_t(FWorkedOutSlot)] = Last;
  Last->FWorkedOutSlot = FWorkedOutSlot;
  L.pop_back();
  FWorkedOutSlot = -1;
}

void TControl::RecalcUpdateRect() {
  // Climbs until it meets a control already marked. If this one was marked before, as when it has
  // just joined a new parent, the loop ends at once and the second loop still marks that parent.
  for (TControl* C = this; C && !C->FRecalcUpdateRect; C = C->FParentControl) C->FRecalcUpdateRect = true;
  // A marked control's ancestors are marked (a parent's rectangle holds its children's).
  for (TControl* C = FParentControl; C && !C->FRecalcUpdateRect; C = C->FParentControl) C->FRecalcUpdateRect = true;
}

const TMatrix& TControl::AbsoluteMatrix() const {
  if (FRecalcAbsolute) {
    // The recursion brings the ancestors up to date first, so a control with a valid matrix has
    // valid ones above it. That is why a stale control can be passed over in RecalcAbsolute.
    FAbsoluteMatrix = FParentControl ? FLocalMatrix * FParentControl->AbsoluteMatrix() : FLocalMatrix;
    FInvAbsoluteValid = false;
    FRecalcAbsolute = false;
    // Enters this control in the parent's list, without which the next change of the parent would
    // not reach it.
    NoteWorkedOut();
  }
  return FAbsoluteMatrix;
}

const TMatrix& TControl::InvertAbsoluteMatrix() const {
  // Called for its effect: it refreshes a stale matrix and, in doing so, clears FInvAbsoluteValid.
  AbsoluteMatrix();
  if (!FInvAbsoluteValid) {
    FInvAbsoluteMatrix = FAbsoluteMatrix.Inverse();
    FInvAbsoluteValid = true;
  }
  return FInvAbsoluteMatrix;
}

TPointF TControl::AbsoluteScale() const {
  // Multiplies the scale factors alone and leaves rotations out: scale 2 inside scale 1.5 gives 3.
  TPointF S(FScale->X(), FScale->Y());
  for (const TControl* C = FParentControl; C; C = C->FParentControl) {
    S.X *= C->FScale->X();
    S.Y *= C->FScale->Y();
  }
  return S;
}

TRectF TControl::BoundsRect() const {
  // In the parent's coordinates and without scale or rotation; AbsoluteRect takes those into
  // account.
  return TRectF(FPosition->X(), FPosition->Y(), FPosition->X() + Width(), FPosition->Y() + Height());
}

TRectF TControl::AbsoluteRect() const { return TransformedBounds(LocalRect(), AbsoluteMatrix()); }

TPointF TControl::AbsoluteToLocal(const TPointF& Point) const { return Point * InvertAbsoluteMatrix(); }

TPointF TControl::LocalToAbsolute(const TPointF& Point) const { return Point * AbsoluteMatrix(); }

TRectF TControl::AbsoluteToLocal(const TRectF& R) const { return TransformedBounds(R, InvertAbsoluteMatrix()); }

TRectF TControl::LocalToAbsolute(const TRectF& R) const { return TransformedBounds(R, AbsoluteMatrix()); }

TPointF TControl::ScreenToLocal(const TPointF& Point) const {
  // Without a scene the screen point is taken as absolute already.
  return AbsoluteToLocal(FScene ? FScene->ScreenToLocal(Point) : Point);
}

TPointF TControl::LocalToScreen(const TPointF& Point) const {
  const TPointF P = LocalToAbsolute(Point);
  return FScene ? FScene->LocalToScreen(P) : P;
}

TPointF TControl::ConvertLocalPointFrom(const TControl* AControl, const TPointF& AControlLocalPoint) const {
  // A null control means that the point is given in absolute coordinates.
  return AbsoluteToLocal(AControl ? AControl->LocalToAbsolute(AControlLocalPoint) : AControlLocalPoint);
}

TPointF TControl::ConvertLocalPointTo(const TControl* AControl, const TPointF& ALocalPoint) const {
  const TPointF P = LocalToAbsolute(ALocalPoint);
  return AControl ? AControl->AbsoluteToLocal(P) : P;
}

bool TControl::PointInObject(float X, float Y) const {
  const TPointF P = AbsoluteToLocal(TPointF(X, Y));
  return PointInObjectLocal(P.X, P.Y);
}

bool TControl::PointInObjectLocal(float X, float Y) const {
  const TBounds& E = *FTouchTargetExpansion;
  // Positive expansions enlarge the target and the edges belong to it: with a width of 50 and a
  // right expansion of 10, an X of 60 still hits.
  return X >= -E.Left() && X <= Width() + E.Right() && Y >= -E.Top() && Y <= Height() + E.Bottom();
}

TRectF TControl::UpdateRect() const {
  if (FRecalcUpdateRect) {
    // Worked out once and kept until RecalcUpdateRect marks it. Asking for it also fills the
    // caches of visible children when this control does not clip.
    FUpdateRect = DoGetUpdateRect();
    FRecalcUpdateRect = false;
    NoteWorkedOut();
  }
  return FUpdateRect;
}

TRectF TControl::DoGetUpdateRect() const { return UpdateRectFor(FSize->Size()); }

TRectF TControl::UpdateRectFor(const TSizeF& S) const {
  TRectF R(0, 0, S.cx, S.cy);
  // The effects widen the local rectangle before it is transformed, and each one gets the result
  // of the one before.
  if (FHadEffectChild) ForEachEnabledEffect(this, [&](TEffect* E) { R = E->GetRect(R); });
  R = TransformedBounds(R, AbsoluteMatrix());
  // One pixel more each way: antialiased edges reach into the next pixel.
  R = TRectF(std::floor(R.Left) - 1, std::floor(R.Top) - 1, std::ceil(R.Right) + 1, std::ceil(R.Bottom) + 1);
  // Working out a rectangle changes no children: they are walked in place.
  if (!FClipChildren)
    for (TFmxObject* Child : Children())
      if (TControl* C = Child->AsControlObject(); C && C->Visible()) R = UnionOf(R, C->UpdateRect());
  return R;
}

void TControl::ApplyDefaultSize() {
  const TSizeF S = GetDefaultSize();
  // Set without events or realigning. The matrix still has to follow, because the rotation centre
  // depends on the size.
  FSize->SetSizeWithoutNotification(S);
  FLastSize = S;
  MatrixChanged();
}

// --- Alignment ---------------------------------------------------------------

void TControl::SetAlign(TAlignLayout Value) {
  if (Value == FAlign) return;
  FAlign = Value;
  // The parent does the moving. Going back to None leaves the control where it is, while its
  // siblings take over the space.
  ParentRealign();
}

void TControl::MarginsChanged(TObject* /*Sender*/) {
  if (FAlign != TAlignLayout::None) ParentRealign();
}

void TControl::PaddingChanged(TObject* /*Sender*/) { Realign(); }

void TControl::ParentRealign() {
  // A change the parent's own alignment makes asks for nothing more.
  if (FParentControl && !FParentControl->FDisableAlign) FParentControl->Realign();
}

void TControl::Realign() {
  if (ComponentState().Contains(csDestroying)) return;
  // The request is remembered instead of lost. The loop below picks it up when the control is
  // already aligning, DoEndUpdate after an update, and Loaded realigns after loading.
  if (FDisableAlign || IsUpdating() || ComponentState().Contains(csLoading)) {
    FNeedAlign = true;
    return;
  }
  FDisableAlign = true;
  // A realign that asks for another (a handler changing the layout) gets a few more
  // passes, not an endless loop.
  int32_t Passes = 0;
  // At most four passes run: the count is raised after each one, and the fourth makes the test
  // fail. A request that is still open then waits in FNeedAlign.
  do {
    FNeedAlign = false;
    DoRealign();
  } while (FNeedAlign && !IsUpdating() && ++Passes < 4);
  FDisableAlign = false;
}

void TControl::DoRealign() { AlignObjects(); }

// FLastAlignSize goes along to be updated, since children aligned with Scale need the size of the
// previous alignment.
void TControl::AlignObjects() { AlignChildren(this, TSizeF(Width(), Height()), *FPadding, FLastAlignSize); }

void TControl::AlignChildren(TFmxObject* AParent, const TSizeF& ASize, const TBounds& APadding, TSizeF& ALastSize) {
  const TRectF Whole(0, 0, ASize.cx, ASize.cy);
  // R is the space still free: it starts inside the padding and shrinks as children dock to its
  // edges. Whole ignores the padding and does not shrink.
  TRectF R(APadding.Left(), APadding.Top(), ASize.cx - APadding.Right(), ASize.cy - APadding.Bottom());
  auto Aligned = [](TFmxObject* O) {
    TControl* C = O->AsControlObject();
    return C && C->Visible() && C->Align() != TAlignLayout::None ? C : nullptr;
  };
  // One aligned child (a look in its control) has no order to keep: no lists are made.
  const auto& Children = AParent->Children();
  const auto First = std::find_if(Children.begin(), Children.end(), Aligned);
  // With a single aligned child the order of the layouts does not matter, so it is placed
  // directly.
  if (First != Children.end() && std::none_of(std::next(First), Children.end(), Aligned)) {
    TControl* C = Aligned(*First);
    AlignChild(C, C->Align(), R, Whole, ASize, ALastSize);
    ALastSize = ASize;
    return;
  }
  std::vector<TControl*> Kids;
  for (TFmxObject* O : Children)
    if (TControl* C = Aligned(O)) Kids.push_back(C);
  if (!Kids.empty()) {
    // The layouts are worked through in this order, and children of one layout in child order.
    // MostTop thus gets the full width before the left and right layouts take their part, and
    // Client fills what all the docked ones leave. Client does not reduce R, so two such children
    // cover each other.
    static constexpr TAlignLayout Order[] = {
        TAlignLayout::MostTop,    TAlignLayout::MostBottom, TAlignLayout::MostLeft, TAlignLayout::MostRight,
        TAlignLayout::Top,        TAlignLayout::Bottom,     TAlignLayout::Left,     TAlignLayout::Right,
        TAlignLayout::Client,     TAlignLayout::Contents,   TAlignLayout::Center,   TAlignLayout::VertCenter,
        TAlignLayout::HorzCenter, TAlignLayout::Horizontal, TAlignLayout::Vertical, TAlignLayout::Scale,
        TAlignLayout::Fit,        TAlignLayout::FitLeft,    TAlignLayout::FitRight};
    for (TAlignLayout L : Order)
      for (TControl* C : Kids)
        if (C->Align() == L) AlignChild(C, L, R, Whole, ASize, ALastSize);
  }
  // Written after the children are placed, because Scale compares the new size with this one.
  ALastSize = ASize;
}

void TControl::AlignChild(TControl* C, TAlignLayout Layout, TRectF& R, const TRectF& Whole, const TSizeF& Size,
                          const TSizeF& LastSize) {
  const TBounds& M = *C->Margins();
  const float W = C->Width(), H = C->Height();
  // Clamped at 0, so margins wider than the space do not produce a negative size.
  const float AvailW = std::max(0.f, R.Width() - M.Left() - M.Right());
  const float AvailH = std::max(0.f, R.Height() - M.Top() - M.Bottom());
  auto Fit = [&](float& FW, float& FH) {
    // A child without area has no proportions to keep and fills the space instead.
    if (W <= 0 || H <= 0) {
      FW = AvailW;
      FH = AvailH;
      return;
    }
    // The smaller ratio lets both sides fit: 100 by 50 in a space of 200 by 80 gives 1.6, hence
    // 160 by 80.
    const float K = std::min(AvailW / W, AvailH / H);
    FW = W * K;
    FH = H * K;
  };
  switch (Layout) {
    case TAlignLayout::MostTop:
    case TAlignLayout::Top:
      C->SetBounds(R.Left + M.Left(), R.Top + M.Top(), AvailW, H);
      // With a height of 20 and margins of 5 above and below, the child sits at 5 and the free
      // space now starts at 30. The min keeps the top from passing the bottom when space runs out.
      R.Top = std::min(R.Bottom, R.Top + H + M.Top() + M.Bottom());
      break;
    case TAlignLayout::MostBottom:
    case TAlignLayout::Bottom:
      // Placed upwards from the lower edge, so the first child of this layout ends up lowest.
      C->SetBounds(R.Left + M.Left(), R.Bottom - M.Bottom() - H, AvailW, H);
      R.Bottom = std::max(R.Top, R.Bottom - H - M.Top() - M.Bottom());
      break;
    case TAlignLayout::MostLeft:
    case TAlignLayout::Left:
      C->SetBounds(R.Left + M.Left(), R.Top + M.Top(), W, AvailH);
      R.Left = std::min(R.Right, R.Left + W + M.Left() + M.Right());
      break;
    case TAlignLayout::MostRight:
    case TAlignLayout::Right:
      C->SetBounds(R.Right - M.Right() - W, R.Top + M.Top(), W, AvailH);
      R.Right = std::max(R.Left, R.Right - W - M.Left() - M.Right());
      break;
    case TAlignLayout::Client: C->SetBounds(R.Left + M.Left(), R.Top + M.Top(), AvailW, AvailH); break;
    // Measured on the whole parent: neither its padding nor docked siblings count, just the
    // child's own margins.
    case TAlignLayout::Contents:
      C->SetBounds(Whole.Left + M.Left(), Whole.Top + M.Top(), std::max(0.f, Whole.Width() - M.Left() - M.Right()),
                   std::max(0.f, Whole.Height() - M.Top() - M.Bottom()));
      break;
    case TAlignLayout::Center:
      // The size is kept. A child of 60 in a space of 40 gets an offset of -10 and sticks out by
      // the same amount on both sides.
      C->SetBounds(R.Left + M.Left() + (AvailW - W) / 2, R.Top + M.Top() + (AvailH - H) / 2, W, H);
      break;
    case TAlignLayout::VertCenter:
      C->SetBounds(R.Left + M.Left(), R.Top + M.Top() + (AvailH - H) / 2, AvailW, H);
      break;
    case TAlignLayout::HorzCenter:
      C->SetBounds(R.Left + M.Left() + (AvailW - W) / 2, R.Top + M.Top(), W, AvailH);
      break;
    // Stretched across the free width at its own height and vertical position; Vertical does the
    // same the other way round.
    case TAlignLayout::Horizontal: C->SetBounds(R.Left + M.Left(), C->Position()->Y(), AvailW, H); break;
    case TAlignLayout::Vertical: C->SetBounds(C->Position()->X(), R.Top + M.Top(), W, AvailH); break;
    case TAlignLayout::Scale:
      // The first alignment finds no earlier size and just lets it be recorded. When the parent
      // later grows from 100 to 150 wide, a child at 20 with width 40 goes to 30 with width 60.
      if (LastSize.cx > 0 && LastSize.cy > 0) {
        const float KX = Size.cx / LastSize.cx, KY = Size.cy / LastSize.cy;
        C->SetBounds(C->Position()->X() * KX, C->Position()->Y() * KY, W * KX, H * KY);
      }
      break;
    case TAlignLayout::Fit:
    case TAlignLayout::FitLeft:
    case TAlignLayout::FitRight: {
      float FW, FH;
      Fit(FW, FH);
      // Centred first; FitLeft and FitRight then replace the horizontal position and keep the
      // vertical centring.
      float X = R.Left + M.Left() + (AvailW - FW) / 2;
      if (Layout == TAlignLayout::FitLeft) X = R.Left + M.Left();
      if (Layout == TAlignLayout::FitRight) X = R.Right - M.Right() - FW;
      C->SetBounds(X, R.Top + M.Top() + (AvailH - FH) / 2, FW, FH);
      break;
    }
    case TAlignLayout::None: break;
  }
}

void TControl::DoEndUpdate() {
  TFmxObject::DoEndUpdate();
  // Catches up on the alignment that Realign put off while the update was running.
  if (FNeedAlign) Realign();
}

void TControl::Loaded() {
  TFmxObject::Loaded();
  // The base call has to come first, because Realign just notes the need while csLoading is set.
  MatrixChanged();
  Realign();
}

void TControl::Resize() {
  // Runs before the children are aligned to the new size; OnResized runs after that.
  if (OnResize) OnResize(this);
}

void TControl::DoResized() {
  // By now the children have been aligned, unless the alignment was put off, so a handler can read
  // their new bounds.
  if (OnResized) OnResized(this);
}

// --- Tree hooks --------------------------------------------------------------

void TControl::DoAddObject(TFmxObject* AObject) {
  // Set before the base call, so that a rectangle worked out meanwhile takes the effect into
  // account. The flag spares controls that never had an effect the walk over their children.
  if (AObject->AsEffectObject()) FHadEffectChild = true;
  TFmxObject::DoAddObject(AObject);
  // Alignment and repaint follow only if the object really ended up directly under this control.
  if (auto* C = AsControl(AObject); C && C->Parent() == this) {
    if (C->Align() != TAlignLayout::None) Realign();
    C->Repaint();
  }
  if (AObject->AsEffectObject()) {
    // The effect may widen this control's rectangle, so the old one is dropped before the repaint
    // asks for it.
    RecalcUpdateRect();
    Repaint();
  }
}

void TControl::DoInsertObject(int32_t Index, TFmxObject* AObject) {
  // The flag is raised before the insertion here too, for the same reason as in DoAddObject.
  if (AObject->AsEffectObject()) FHadEffectChild = true;
  TFmxObject::DoInsertObject(Index, AObject);
  if (auto* C = AsControl(AObject); C && C->Parent() == this) {
    if (C->Align() != TAlignLayout::None) Realign();
    C->Repaint();
  }
}

void TControl::DoRemoveObject(TFmxObject* AObject) {
  // FDenseTabOrders is the number of child controls known to be numbered 0, 1, 2 and so on without
  // gaps, or -1 when that is not known. With 4 known, the control with order 3 leaves 3 behind;
  // any other leaves a gap and gives -1.
  auto* C = AsControl(AObject);
  // The others keep 0 .. n - 2 when the last in tab order leaves.
  if (C)
    FDenseTabOrders = FDenseTabOrders > 0 && C->FTabOrder == FDenseTabOrders - 1 ? FDenseTabOrders - 1 : -1;
  else if (AObject->ComponentState().Contains(csDestroying))
    FDenseTabOrders = -1;  // a control may be going, already no longer one
  // The child's area is reported while it is still linked to this control, since the base call
  // below takes it out. A valid cached rectangle is used as it is.
  if (C && FScene && !C->FRecalcUpdateRect)
    FScene->AddUpdateRect(C->FUpdateRect);
  else if (C)
    C->Repaint();
  TFmxObject::DoRemoveObject(AObject);
  // Afterwards this control's rectangle no longer has to cover the child, and aligned siblings may
  // take its space.
  RecalcUpdateRect();
  if (C && C->Align() != TAlignLayout::None) Realign();
}

void TControl::ParentChanged() {
  TFmxObject::ParentChanged();
  // Has to happen while FParentControl is still the old parent, whose list holds the slot.
  LeaveWorkedOut();  // the new parent's marking reaches this control below
  FParentControl = AsControl(Parent());
  if (TFmxObject* P = Parent(); P && P->FHolder) {
    // Held out of sight, the control joins its next parent as a fresh one does; nothing
    // reads its matrices or its enabling meanwhile, which that parent works out anew.
    FTabOrder = -1;
    return;
  } else if (P) {
    // A new control joining siblings numbered 0 .. n - 2 is n - 1. Renumbering orders
    // by tab order and gives 0 .. n - 1: when the numbers are that already (a look
    // moving into a row, the one control there), it would change nothing. When the parent
    // knows its controls are so numbered, neither is looked at.
    const int32_t Known = P->FDenseTabOrders;
    // The child count already includes this control, hence the strict comparison. With 3 controls
    // known to be in order, a newcomer simply gets 3 and the count becomes 4.
    if (Known >= 0 && Known < P->ChildrenCount() && (FTabOrder < 0 || FTabOrder == Known)) {
      FTabOrder = Known;
    } else {
      // The long way: a control without a number takes the last one, and all are renumbered if the
      // numbers have gaps or repeats. A control coming back with its old number keeps its relative
      // place.
      const bool Fresh = FTabOrder < 0;
      std::vector<TControl*> Siblings = ChildControls(P);
      if (Fresh) FTabOrder = int32_t(Siblings.size()) - 1;
      if (!TabOrdersDense(Siblings)) RenumberTabOrders();
      P->FDenseTabOrders = int32_t(Siblings.size()) - 1;
    }
    // Both branches arrive here with the count that excludes this control, so one step makes it
    // right.
    ++P->FDenseTabOrders;
  }
  FRecalcAbsolute = false;  // so that RecalcAbsolute reaches the children
  RecalcAbsolute();
  // The enabled state is inherited, so a disabled parent switches off a control that joins it.
  RecalcEnabled();
  RecalcOpacity();
}

void TControl::ChangeOrder() {
  TFmxObject::ChangeOrder();
  // The child order decides who docks first within a layout, and also who is painted on top.
  if (FAlign != TAlignLayout::None) ParentRealign();
  Repaint();
}

void TControl::ChangeChildren() {
  TFmxObject::ChangeChildren();
  // Adding, removing or moving children changes what this control shows and the area it covers, so
  // the stamp and the rectangle both go stale.
  ContentChanged();
  RecalcUpdateRect();
}

void TControl::DoRootChanged() {
  TFmxObject::DoRootChanged();
  // The old root must forget the control before UpdateScene overwrites the pointer to it.
  if (FRootControls) DropFromRoot(FRootControls);
  UpdateScene();
}

void TControl::UpdateScene() {
  // Controls are never roots, so a control inside another has that one's root, which the
  // root-change walk has reached first: the parts of a look moving in take it from there.
  if (TControl* P = Parent() ? Parent()->AsControlObject() : nullptr) {
    FScene = P->FScene;
    FRootControls = P->FRootControls;
    FRoot = P->FRoot;
    FStyleBookOwner = P->FStyleBookOwner;
    return;
  }
  IRoot* R = Root();
  // The casts are done once per change of root and kept, so painting and input need none. Without
  // a root all these fields become null.
  FScene = dynamic_cast<IScene*>(R);
  FRootControls = dynamic_cast<IRootControls*>(R);
  FRoot = R;
  FStyleBookOwner = R ? dynamic_cast<IStyleBookOwner*>(R->GetObject()) : nullptr;
}

void TControl::DropFromRoot(IRootControls* R) {
  // The flags are cleared directly, so no exit or leave event runs for a control that is being
  // taken away.
  R->ForgetControl(this);
  FIsFocused = false;
  FIsMouseOver = false;
}

IRootControls* TControl::RootControls() const { return FRootControls; }

// --- State ---------------------------------------------------------------------

void TControl::DoSetVisible(bool Value) {
  if (Value == FVisible) return;
  // Hiding asks for the repaint while the control still counts as visible, because Repaint ignores
  // hidden ones. Showing asks at the end instead.
  if (!Value) Repaint();
  FVisible = Value;
  if (!Value && FRootControls) {
    // A hidden control keeps neither the focus nor the mouse.
    if (IsSelfOrInside(this, FRootControls->GetFocused())) FRootControls->SetFocused(nullptr);
    if (IsSelfOrInside(this, FRootControls->GetCaptured())) FRootControls->SetCaptured(nullptr);
    if (IsSelfOrInside(this, FRootControls->GetHovered())) FRootControls->SetHovered(nullptr);
  }
  // A parent's rectangle leaves out hidden children, so it has to be worked out again. The
  // parent's alignment passes over them too, which is why the siblings are realigned below.
  RecalcUpdateRect();
  for (TControl* C : ChildControls(this)) C->AncestorVisibleChanged(Value);
  if (FAlign != TAlignLayout::None) ParentRealign();
  if (Value) Repaint();
}

void TControl::AncestorVisibleChanged(bool Visible) {
  // Passed through the whole branch, including children that are hidden themselves; the value
  // tells of the ancestor and not of their own state.
  for (TControl* C : ChildControls(this)) C->AncestorVisibleChanged(Visible);
}

bool TControl::ParentedVisible() const {
  // One hidden ancestor is enough to make the answer false.
  for (const TControl* C = this; C; C = C->FParentControl)
    if (!C->FVisible) return false;
  return true;
}

void TControl::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  RecalcEnabled();
  Repaint();
}

void TControl::RecalcEnabled() {
  const bool Was = FAbsoluteEnabled;
  // A control is usable when its own flag and those of all its ancestors are set. The parent's
  // combined value is already up to date, because the walk goes from top to bottom.
  FAbsoluteEnabled = FEnabled && (!FParentControl || FParentControl->AbsoluteEnabled());
  if (Was && !FAbsoluteEnabled && FRootControls) {
    // Tested on this control alone: the ones inside it pass through here as well and give up the
    // focus or the capture themselves.
    if (FRootControls->GetFocused() == this) FRootControls->SetFocused(nullptr);
    if (FRootControls->GetCaptured() == this) FRootControls->SetCaptured(nullptr);
  }
  // Taking the focus away runs exit handlers, which may change the child list, so the walk goes
  // over a snapshot.
  for (TFmxObject* Child : TFmxChildrenSnapshot(this))
    if (TControl* C = Child->AsControlObject()) C->RecalcEnabled();
}

void TControl::SetClipChildren(bool Value) {
  if (Value == FClipChildren) return;
  // Covers the old area. Children sticking out count just while clipping is off, so the area is
  // worked out again before the second repaint.
  Repaint();
  FClipChildren = Value;
  RecalcUpdateRect();
  Repaint();
}

void TControl::SetOpacity(float Value) {
  Value = std::clamp(Value, 0.f, 1.f);
  // The tolerance is finer than for sizes, as the whole range is just 0 to 1.
  if (SameValue(Value, FOpacity, 1e-4f)) return;
  FOpacity = Value;
  RecalcOpacity();
  Repaint();
}

float TControl::AbsoluteOpacity() const {
  // The opacities multiply up the tree: 0.5 inside a parent of 0.5 paints at 0.25.
  float O = FOpacity;
  for (const TControl* C = FParentControl; C; C = C->FParentControl) O *= C->FOpacity;
  return O;
}

// Nothing is cached at this level, since AbsoluteOpacity multiplies on request.
void TControl::RecalcOpacity() {}

TCursor TControl::GetInheritedCursor() const {
  // crDefault stands for "as the parent", so the nearest control with another cursor decides.
  for (const TControl* C = this; C; C = C->FParentControl)
    if (C->FCursor != crDefault) return C->FCursor;
  return crDefault;
}

// --- Focus ---------------------------------------------------------------------

bool TControl::GetCanFocus() const { return FCanFocus && ParentedVisible() && FAbsoluteEnabled; }

std::vector<TControl*> TControl::SiblingControls() const {
  // The control itself is among its siblings here; the renumbering relies on that.
  return Parent() ? ChildControls(Parent()) : std::vector<TControl*>{};
}

void TControl::RenumberTabOrders() {
  std::vector<TControl*> L = SiblingControls();
  // The relative order stays and just gaps and repeats go: 5, 2, 9 becomes 1, 0, 2.
  std::stable_sort(L.begin(), L.end(), ByTabOrder);
  for (size_t I = 0; I < L.size(); ++I) L[I]->FTabOrder = int32_t(I);
  if (Parent()) Parent()->FDenseTabOrders = int32_t(L.size());
}

void TControl::SetTabOrder(int32_t Value) {
  // Without siblings there is nothing to place it among, so the number is kept as given until the
  // control joins a parent.
  if (!Parent()) {
    FTabOrder = Value;
    return;
  }
  std::vector<TControl*> L = SiblingControls();
  std::stable_sort(L.begin(), L.end(), ByTabOrder);
  // Taken out and put back at the wanted place, which shifts the others: with A, B, C, moving C to
  // 0 gives C, A, B. The largest value is therefore the number of the other controls.
  L.erase(std::remove(L.begin(), L.end(), this), L.end());
  Value = std::clamp(Value, 0, int32_t(L.size()));
  L.insert(L.begin() + Value, this);
  for (size_t I = 0; I < L.size(); ++I) L[I]->FTabOrder = int32_t(I);
  Parent()->FDenseTabOrders = int32_t(L.size());
}

void TControl::SetFocus() {
  // The root makes the change, so the control losing the focus gets its DoExit before this one
  // gets its DoEnter.
  if (FIsFocused || !GetCanFocus() || !FRootControls) return;
  FRootControls->SetFocused(this);
}

void TControl::ResetFocus() {
  if (FIsFocused && FRootControls) FRootControls->SetFocused(nullptr);
}

void TControl::DoEnter() {
  // Set before the event, so a handler already finds the control focused.
  FIsFocused = true;
  Repaint();
  if (OnEnter) OnEnter(this);
}

void TControl::DoExit() {
  FIsFocused = false;
  Repaint();
  if (OnExit) OnExit(this);
}

void TControl::Capture() {
  if (FRootControls) FRootControls->SetCaptured(this);
}

void TControl::ReleaseCapture() {
  // A capture held by another control is left alone.
  if (FRootControls && FRootControls->GetCaptured() == this) FRootControls->SetCaptured(nullptr);
}

// --- Popup menu ------------------------------------------------------------------

void TControl::SetPopupMenu(TCustomPopupMenu* Value) {
  if (Value == FPopupMenu) return;
  // The notification moves along with the pointer, so a menu freed elsewhere is dropped in
  // FreeNotification instead of being left dangling here.
  if (FPopupMenu) FPopupMenu->RemoveFreeNotify(this);
  FPopupMenu = Value;
  if (FPopupMenu) FPopupMenu->AddFreeNotify(this);
}

void TControl::FreeNotification(TObject* AObject) {
  TFmxObject::FreeNotification(AObject);
  if (AObject == FPopupMenu) FPopupMenu = nullptr;
}

bool TControl::ShowContextMenu(const TPointF& ScreenPosition) {
  // The nearest menu up the tree is shown, and its popup component is the control that carries it,
  // not the one that was asked.
  for (TControl* C = this; C; C = C->FParentControl)
    if (TCustomPopupMenu* Menu = C->FPopupMenu) {
      Menu->SetPopupComponent(C);
      Menu->Popup(ScreenPosition.X, ScreenPosition.Y);
      return true;
    }
  return false;
}

// --- Input ---------------------------------------------------------------------

bool TControl::ShouldTestMouseHits() const { return FVisible && FAbsoluteEnabled; }

IControl* TControl::ObjectAtPoint(const TPointF& AScreenPoint) {
  // A hidden or disabled control takes everything inside it out of the search.
  if (!ShouldTestMouseHits()) return nullptr;
  const TPointF P = FScene ? FScene->ScreenToLocal(AScreenPoint) : AScreenPoint;
  // Children that stick out of a clipping control are not visible there, so they are not hit there
  // either.
  if (FClipChildren && !PointInObject(P.X, P.Y)) return nullptr;
  std::vector<TControl*> Kids = ChildControls(this);
  // Searched from the last child back, because later children are painted over earlier ones. Each
  // child gets the screen point and converts it itself.
  for (auto It = Kids.rbegin(); It != Kids.rend(); ++It)
    if (IControl* Hit = (*It)->ObjectAtPoint(AScreenPoint)) return Hit;
  // The control comes after its children. With HitTest off it lets the point through, yet its
  // children can still be hit.
  if (FHitTest && PointInObject(P.X, P.Y)) return this;
  return nullptr;
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  // A control that cannot take the focus may pass it to the nearest ancestor that can, if
  // FCanParentFocus is set. This happens before OnMouseDown runs.
  if (!FIsFocused) {
    if (GetCanFocus())
      SetFocus();
    else if (FCanParentFocus)
      for (TControl* C = FParentControl; C; C = C->FParentControl)
        if (C->GetCanFocus()) {
          C->SetFocus();
          break;
        }
  }
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
  if (FAutoCapture) Capture();
  // The second press of a double click sets FDoubleClick and not FPressed, so
  // TRootControls::MouseUp sends no extra click after it.
  if (Shift.Contains(ssDouble)) {
    FDoubleClick = true;
    DblClick();
  } else if (Button == mbLeft) {
    FPressed = true;
  }
}

void TControl::MouseMove(TShiftState Shift, float X, float Y) {
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  // Given up first, so that a handler of OnMouseUp finds the mouse free and may capture it anew.
  ReleaseCapture();
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
  // Cleared after the event, so a handler still sees the pressed state. TRootControls::MouseUp
  // reads it before calling here.
  FPressed = false;
  FDoubleClick = false;
}

void TControl::MouseClick(TMouseButton Button, TShiftState /*Shift*/, float X, float Y) {
  // A click needs the left button and a release inside the control, the touch expansion included.
  if (Button == mbLeft && PointInObjectLocal(X, Y)) Click();
}

void TControl::MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) {
  // Unless the handler sets Handled, TRootControls::MouseWheel offers the turn to the parent next.
  if (OnMouseWheel) OnMouseWheel(this, Shift, WheelDelta, Handled);
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TControl::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  // Key and KeyChar are references: a handler uses up the key by setting both to 0, and
  // TRootControls::KeyDown then stops.
  if (OnKeyDown) OnKeyDown(this, Key, KeyChar, Shift);
}

void TControl::KeyUp(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  if (OnKeyUp) OnKeyUp(this, Key, KeyChar, Shift);
}

void TControl::DialogKey(uint16_t& Key, TShiftState Shift) {
  std::vector<TControl*> Kids = ChildControls(this);
  // The offer goes to the children, the last one first, and ends as soon as one of them sets Key
  // to 0.
  for (auto It = Kids.rbegin(); It != Kids.rend() && Key != 0; ++It)
    if ((*It)->Visible() && (*It)->AbsoluteEnabled()) (*It)->DialogKey(Key, Shift);
}

void TControl::AfterDialogKey(uint16_t& Key, TShiftState Shift) {
  std::vector<TControl*> Kids = ChildControls(this);
  // A second round in the same order, for keys that no control took in DialogKey.
  for (auto It = Kids.rbegin(); It != Kids.rend() && Key != 0; ++It)
    if ((*It)->Visible() && (*It)->AbsoluteEnabled()) (*It)->AfterDialogKey(Key, Shift);
}

void TControl::DoMouseEnter() {
  FIsMouseOver = true;
  if (OnMouseEnter) OnMouseEnter(this);
}

void TControl::DoMouseLeave() {
  FIsMouseOver = false;
  if (OnMouseLeave) OnMouseLeave(this);
}

void TControl::DragEnter(const TDragObject& Data, const TPointF& Point) {
  // The flag makes DoPaint draw the highlight, so each change of it comes with a repaint.
  FIsDragOver = true;
  Repaint();
  if (OnDragEnter) OnDragEnter(this, Data, Point);
}

void TControl::DragOver(const TDragObject& Data, const TPointF& Point, TDragOperation& Operation) {
  if (OnDragOver) OnDragOver(this, Data, Point, Operation);
}

void TControl::DragDrop(const TDragObject& Data, const TPointF& Point) {
  // Reset before the handler runs, which may take long or open something over the control.
  FIsDragOver = false;
  Repaint();
  if (OnDragDrop) OnDragDrop(this, Data, Point);
}

void TControl::DragLeave() {
  FIsDragOver = false;
  Repaint();
  if (OnDragLeave) OnDragLeave(this);
}

void TControl::DragEnd() {
  if (OnDragEnd) OnDragEnd(this);
}

// --- Painting --------------------------------------------------------------------

void TControl::PrepareForPaint() {}

void TControl::InvalidateRect(const TRectF& ARect) {
  ContentChanged();
  // The rectangle is in local coordinates and the scene expects absolute ones. The stamp above
  // changes even when the control is not visible.
  if (FScene && ParentedVisible()) FScene->AddUpdateRect(LocalToAbsolute(ARect));
}

bool TControl::IsInUpdateRects(const TRectF& ARect) const { return MeetsUpdateRects(FScene, LocalToAbsolute(ARect)); }

void TControl::Repaint() {
  // The stamp moves in any case, so a control without a scene or a hidden one still counts as
  // changed. The scene hears of it only if the control can be seen and is not being destroyed.
  ContentChanged();
  if (FScene && ParentedVisible() && !ComponentState().Contains(csDestroying)) FScene->AddUpdateRect(UpdateRect());
}

void TControl::UpdateEffects() {
  // The first repaint covers the area with the old effects, the second the area with the new ones.
  Repaint();
  RecalcUpdateRect();
  Repaint();
}

uint64_t TControl::PaintedCount() { return PaintCounter().load(std::memory_order_relaxed); }

void TControl::Painting() {
  if (OnPainting) OnPainting(this, Canvas(), LocalRect());
}

void TControl::DoPaint() {
  // The highlight lies over the control's own drawing but under its children, which PaintInternal
  // paints later.
  Paint();
  if (OnPaint) OnPaint(this, Canvas(), LocalRect());
  if (FIsDragOver) DrawDragHighlight();
}

void TControl::DrawDragHighlight() { DrawHighlightFrame(Canvas(), LocalRect(), AbsoluteOpacity()); }

void TControl::PaintInternal() {
  if (!FVisible) return;
  TCanvas* C = Canvas();
  PaintCounter().fetch_add(1, std::memory_order_relaxed);
  // While PaintTo runs, its matrix replaces the one that leads to the scene.
  const TMatrix M = FPaintToMatrix ? *FPaintToMatrix : AbsoluteMatrix();
  // Effects draw first, so that they end up behind the control.
  if (FHadEffectChild) ForEachEnabledEffect(this, [&](TEffect* E) { E->PaintBehind(this, C, M); });
  SetCanvasMatrix(C, M);
  Painting();
  DoPaint();
  PaintChildren();
  // Each child has set its own matrix by now, so it is set back for AfterPaint.
  SetCanvasMatrix(C, M);
  AfterPaint();
}

void TControl::PaintChildControl(TControl* Child) {
  if (FPaintToMatrix) {
    // PaintTo: the children follow this control's matrix, not the scene's.
    const TMatrix M = Child->FLocalMatrix * *FPaintToMatrix;
    // The matrix lives in this block only, so the child's pointer to it is cleared before the
    // block ends.
    Child->FPaintToMatrix = &M;
    Child->PaintInternal();
    Child->FPaintToMatrix = nullptr;
    return;
  }
  Child->PaintInternal();
}

void TControl::PaintChildren() {
  std::vector<TControl*> Kids = ChildControls(this);
  if (Kids.empty()) return;
  TCanvas* C = Canvas();
  // Only a clip needs the state saved: every control sets its own matrix.
  std::optional<TSavedState> Saved;
  TRectF Clip;
  // The clip must not outlast the children; Saved gives the old state back when the method ends.
  // The matrix is set first because LocalRect is in local units.
  if (FClipChildren) {
    Saved.emplace(C);
    SetCanvasMatrix(C, FPaintToMatrix ? *FPaintToMatrix : AbsoluteMatrix());
    IntersectCanvasClip(C, LocalRect());
    Clip = UpdateRect();
  }
  for (TControl* Child : Kids) {
    if (!Child->Visible()) continue;
    // In PaintTo nothing is skipped: update rectangles belong to the scene and say nothing about
    // what another canvas needs.
    if (!FPaintToMatrix) {
      // The first test skips children wholly outside this control's clip, the second those that no
      // update rectangle touches.
      if (FClipChildren && !RectsMeet(Child->UpdateRect(), Clip)) continue;
      if (FScene && !MeetsUpdateRects(FScene, Child->UpdateRect())) continue;
    }
    PaintChildControl(Child);
  }
}

void TControl::PaintTo(TCanvas* ACanvas, const TRectF& ARect, TFmxObject* /*AParent*/) {
  // The size is a divisor below, so a control without area is not painted.
  if (!ACanvas || Width() <= 0 || Height() <= 0) return;
  // The control is stretched to fill ARect: 100 by 50 painted into 200 by 100 at (10, 20) takes
  // the corner (100, 50) to (210, 120).
  const TMatrix M = TMatrix::CreateScaling(ARect.Width() / Width(), ARect.Height() / Height()) *
                    TMatrix::CreateTranslation(ARect.Left, ARect.Top);
  // Kept and put back at the end, since a PaintTo may run inside another one.
  TCanvas* OldCanvas = FPaintToCanvas;
  const TMatrix* OldMatrix = FPaintToMatrix;
  const bool WasVisible = FVisible;
  FPaintToCanvas = ACanvas;
  FPaintToMatrix = &M;
  // PaintInternal ignores hidden controls, so a hidden one counts as visible for the duration.
  FVisible = true;
  PaintInternal();
  FVisible = WasVisible;
  FPaintToMatrix = OldMatrix;
  FPaintToCanvas = OldCanvas;
}

// ===========================================================================
// TRootControls
// ===========================================================================

TRootControls::~TRootControls() {
  // The root's controls outlive this half of it when the root leaves them to its base to
  // free: they forget the root now.
  IRootControls* Mine = dynamic_cast<IRootControls*>(FRoot);
  IScene* Scene = dynamic_cast<IScene*>(FRoot);
  // An explicit stack walks the whole tree, passing through objects that are not controls, as
  // these may hold some.
  std::vector<TFmxObject*> Stack(FRoot->Children().begin(), FRoot->Children().end());
  while (!Stack.empty()) {
    TFmxObject* O = Stack.back();
    Stack.pop_back();
    if (auto* C = AsControl(O)) {
      // Pointers to another root or scene are left as they are.
      if (C->FRootControls == Mine) C->FRootControls = nullptr;
      if (C->FScene == Scene) C->FScene = nullptr;
    }
    Stack.insert(Stack.end(), O->Children().begin(), O->Children().end());
  }
}

std::vector<TControl*> TRootControls::RootControlsList() const { return ChildControls(FRoot); }

void TRootControls::SetFocused(IControl* Value) {
  if (Value == FFocused) return;
  IControl* Old = FFocused;
  // Stored before any handler runs, so a handler that asks finds the new owner, and setting the
  // same control again returns at once.
  FFocused = Value;
  if (Old) Old->DoExit();
  // DoExit may have moved the focus elsewhere.
  if (FFocused == Value && Value) Value->DoEnter();
}

void TRootControls::SetCaptured(IControl* Value) { FCaptured = Value; }

void TRootControls::SetHovered(IControl* Value) {
  if (Value == FHovered) return;
  IControl* Old = FHovered;
  // The same order as for the focus: store, leave the old one, then enter the new one if a handler
  // has not changed it since.
  FHovered = Value;
  if (Old) Old->DoMouseLeave();
  if (FHovered == Value && Value) Value->DoMouseEnter();
}

IControl* TRootControls::ObjectAtPoint(const TPointF& P) const {
  IScene* Scene = dynamic_cast<IScene*>(FRoot);
  // The controls' own ObjectAtPoint expects screen coordinates, so the root's point is converted
  // once here.
  const TPointF Screen = Scene ? Scene->LocalToScreen(P) : P;
  std::vector<TControl*> L = RootControlsList();
  for (auto It = L.rbegin(); It != L.rend(); ++It)
    if (IControl* Hit = (*It)->ObjectAtPoint(Screen)) return Hit;
  return nullptr;
}

void TRootControls::MouseMove(TShiftState Shift, float X, float Y) {
  FMousePos = TPointF(X, Y);
  // A captured control gets the move wherever the pointer is, and the hovered control stays as it
  // was until the capture ends.
  if (TControl* C = AsControl(FCaptured)) {
    const TPointF L = C->AbsoluteToLocal(FMousePos);
    C->MouseMove(Shift, L.X, L.Y);
    return;
  }
  IControl* Obj = ObjectAtPoint(FMousePos);
  // Leave and enter come before the move, so a control hears of the mouse being over it first.
  SetHovered(Obj);
  if (TControl* C = AsControl(Obj)) {
    const TPointF L = C->AbsoluteToLocal(FMousePos);
    C->MouseMove(Shift, L.X, L.Y);
  }
}

void TRootControls::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  FMousePos = TPointF(X, Y);
  TControl* C = AsControl(FCaptured);
  if (!C) {
    IControl* Obj = ObjectAtPoint(FMousePos);
    // A press may arrive without a move before it, so the hovered control is brought up to date
    // here too.
    SetHovered(Obj);
    C = AsControl(Obj);
  }
  if (!C) return;
  const TPointF L = C->AbsoluteToLocal(FMousePos);
  C->MouseDown(Button, Shift, L.X, L.Y);
}

void TRootControls::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  FMousePos = TPointF(X, Y);
  TControl* C = AsControl(FCaptured);
  if (!C) C = AsControl(ObjectAtPoint(FMousePos));
  if (C) {
    const TPointF L = C->AbsoluteToLocal(FMousePos);
    // Read beforehand, because C's MouseUp clears both flags.
    const bool WasPressed = C->Pressed() && !C->FDoubleClick;
    C->MouseUp(Button, Shift, L.X, L.Y);
    // MouseUp may have freed C (its handler closing a form): use it only if still known.
    if (AsControl(FCaptured) == C) SetCaptured(nullptr);
    // The click goes out only if the topmost control under the pointer is still the one that was
    // pressed. The comparison does not touch C, which may be gone, and L was worked out earlier.
    if (WasPressed && AsControl(ObjectAtPoint(FMousePos)) == C) C->MouseClick(Button, Shift, L.X, L.Y);
    if (Button == mbRight) {
      // Looked up anew, since the handlers above may have moved or removed controls. The menu
      // position is in screen coordinates.
      if (IControl* Target = ObjectAtPoint(FMousePos)) {
        IScene* Scene = dynamic_cast<IScene*>(FRoot);
        Target->ShowContextMenu(Scene ? Scene->LocalToScreen(FMousePos) : FMousePos);
      }
    }
  }
  AfterCaptureReleased(X, Y);
}

void TRootControls::AfterCaptureReleased(float X, float Y) {
  // The hovered control was frozen during the capture and is caught up now, unless a handler has
  // captured the mouse again.
  if (FCaptured) return;
  SetHovered(ObjectAtPoint(TPointF(X, Y)));
}

void TRootControls::MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) {
  // Starts at the captured control, else at the hovered one, and climbs until one sets Handled.
  // Disabled controls are passed over, but their parents still get their turn.
  for (TControl* C = AsControl(FCaptured ? FCaptured : FHovered); C && !Handled; C = C->ParentControl())
    if (C->AbsoluteEnabled()) C->MouseWheel(Shift, WheelDelta, Handled);
}

void TRootControls::MouseLeave() {
  // A captured control keeps receiving the mouse outside the root, so its hovered state is left
  // alone.
  if (!FCaptured) SetHovered(nullptr);
}

void TRootControls::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  if (FFocused) {
    FFocused->KeyDown(Key, KeyChar, Shift);
    // Both at 0 means the focused control used the key. If just Key is 0, the character has no use
    // as a dialog key and the next test ends the method.
    if (Key == 0 && KeyChar == 0) return;
  }
  if (Key == 0) return;
  std::vector<TControl*> L = RootControlsList();
  // The order is the focused control, DialogKey through all trees, AfterDialogKey through all
  // trees and finally Tab. Each stage runs only while Key is not 0.
  for (auto It = L.rbegin(); It != L.rend() && Key != 0; ++It)
    if ((*It)->Visible() && (*It)->AbsoluteEnabled()) (*It)->DialogKey(Key, Shift);
  for (auto It = L.rbegin(); It != L.rend() && Key != 0; ++It)
    if ((*It)->Visible() && (*It)->AbsoluteEnabled()) (*It)->AfterDialogKey(Key, Shift);
  // Tab with Ctrl or Alt is left for others, and Shift turns the direction round.
  if (Key == vkTab && !Shift.Contains(ssCtrl) && !Shift.Contains(ssAlt)) {
    SelectNext(Shift.Contains(ssShift));
    Key = 0;
  }
}

void TRootControls::KeyUp(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  if (FFocused) FFocused->KeyUp(Key, KeyChar, Shift);
}

std::vector<TControl*> TRootControls::TabList() const {
  std::vector<TControl*> L;
  AddTabList(FRoot, L);
  return L;
}

bool TRootControls::SelectNext(bool Backward) {
  std::vector<TControl*> L = TabList();
  if (L.empty()) return false;
  // With nothing focused, or the focused control not in the list, the search gives the end, and
  // the move starts at the first or last entry.
  const auto It = std::find(L.begin(), L.end(), AsControl(FFocused));
  size_t I;
  if (It == L.end())
    I = Backward ? L.size() - 1 : 0;
  else {
    const size_t Cur = size_t(It - L.begin());
    // Wraps round at both ends. Adding the size first keeps the unsigned value from going below 0:
    // with 3 entries, going back from 0 gives (0 + 3 - 1) % 3 = 2.
    I = Backward ? (Cur + L.size() - 1) % L.size() : (Cur + 1) % L.size();
  }
  L[I]->SetFocus();
  return true;
}

void TRootControls::DragOver(const TDragObject& Data, const TPointF& P, TDragOperation& Operation) {
  TControl* Target = nullptr;
  // The nearest control up the tree that handles drags becomes the target, so a label inside a
  // drop area does not get in its way.
  for (TControl* C = AsControl(ObjectAtPoint(P)); C; C = C->ParentControl())
    if (C->HandlesDragOver() || C->OnDragOver) {
      Target = C;
      break;
    }
  if (Target != FDragTarget) {
    // The old target is left before the new one is entered, and DragEnter comes before the first
    // DragOver of that control.
    if (FDragTarget) FDragTarget->DragLeave();
    FDragTarget = Target;
    if (Target) Target->DragEnter(Data, Target->AbsoluteToLocal(P));
  }
  // The field is tested again because the handlers above may have removed the target, in which
  // case ForgetControl has cleared it.
  if (FDragTarget)
    FDragTarget->DragOver(Data, FDragTarget->AbsoluteToLocal(P), Operation);
  else
    Operation = TDragOperation::None;
}

void TRootControls::DragDrop(const TDragObject& Data, const TPointF& P) {
  TControl* Target = FDragTarget;
  // Cleared before the handlers run, so a drop that starts something new does not find the old
  // target.
  FDragTarget = nullptr;
  if (Target) {
    Target->DragDrop(Data, Target->AbsoluteToLocal(P));
    Target->DragEnd();
  }
}

void TRootControls::DragLeave() {
  TControl* Target = FDragTarget;
  // Cleared first here too, which makes a repeated DragLeave harmless.
  FDragTarget = nullptr;
  if (Target) Target->DragLeave();
}

namespace {
void PushChildControls(const TFmxObject* O, std::vector<TControl*>& Stack) {
  const TFmxChildrenList& Kids = O->Children();
  // Pushed from last to first, so that the first child is on top and is taken next: A, B, C go in
  // as C, B, A.
  for (int32_t I = Kids.Count() - 1; I >= 0; --I)
    if (TControl* K = Kids[I]->AsControlObject()) Stack.push_back(K);
}
}  // namespace

void TControl::PushControlsToPrepare(std::vector<TControl*>& Stack) const { PushChildControls(this, Stack); }

void TRootControls::PrepareControlsForPaint() {
  // Depth first in child order. Each control's child controls go onto the one stack as
  // they are after it was prepared, without a list of its own.
  std::vector<TControl*> Stack;
  PushChildControls(FRoot, Stack);
  while (!Stack.empty()) {
    TControl* C = Stack.back();
    Stack.pop_back();
    C->PrepareForPaint();
    C->PushControlsToPrepare(Stack);
  }
}

void TRootControls::PaintRects(TCanvas* ACanvas, const std::vector<TRectF>& UpdateRects, bool APrepare) {
  // Preparing may restyle and resize controls, so it has to be finished before the control list
  // and the rectangles are read. It also runs when there is nothing to paint.
  if (APrepare) PrepareControlsForPaint();
  if (UpdateRects.empty()) return;
  std::vector<TControl*> L = RootControlsList();
  TSavedState Saved(ACanvas);
  // Pixels outside the update rectangles keep what they show.
  TRectF Bounds = UpdateRects.front();
  for (const TRectF& U : UpdateRects) Bounds = UnionOf(Bounds, U);
  // The update rectangles are in root coordinates, so the clip is set under the identity matrix.
  SetCanvasMatrix(ACanvas, TMatrix::Identity());
  IntersectCanvasClip(ACanvas, Bounds);
  // Remembered for a paint that starts inside another one. While the pointer is set,
  // MeetsUpdateRects checks against these rectangles instead of the scene's.
  const std::vector<TRectF>* Outer = PaintingRects;
  PaintingRects = &UpdateRects;
  for (TControl* C : L) {
    if (!C->Visible()) continue;
    const TRectF R = C->UpdateRect();
    if (std::none_of(UpdateRects.begin(), UpdateRects.end(), [&](const TRectF& U) { return RectsMeet(U, R); }))
      continue;
    C->PaintInternal();
  }
  PaintingRects = Outer;
}

void TRootControls::ForgetControl(TControl* AControl) {
  // Anything held inside AControl goes as well, and no handlers are called. The control must still
  // have its children, as IsChild is what finds them.
  if (IsSelfOrInside(AControl, FFocused)) {
    if (TControl* C = AsControl(FFocused)) C->FIsFocused = false;
    FFocused = nullptr;
  }
  if (IsSelfOrInside(AControl, FCaptured)) FCaptured = nullptr;
  if (IsSelfOrInside(AControl, FHovered)) {
    if (TControl* C = AsControl(FHovered)) C->FIsMouseOver = false;
    FHovered = nullptr;
  }
  // Without this the next DragOver would call DragLeave on a control that is no longer there.
  if (FDragTarget && (FDragTarget == AControl || AControl->IsChild(FDragTarget))) FDragTarget = nullptr;
}

// ===========================================================================
// Registration
// ===========================================================================

namespace {

const TTypeInfo* AlignLayoutTypeInfo() {
  // The position of a name is its ordinal, so the list has to follow the order of the TAlignLayout
  // enumeration.
  static const TTypeInfo* Info = RegisterEnumTypeInfo(
      u"TAlignLayout", {u"None",       u"Top",       u"Left",   u"Right",    u"Bottom",  u"MostTop",    u"MostBottom",
                        u"MostLeft",   u"MostRight", u"Client", u"Contents", u"Center",  u"VertCenter", u"HorzCenter",
                        u"Horizontal", u"Vertical",  u"Scale",  u"Fit",      u"FitLeft", u"FitRight"});
  return Info;
}

const TTypeInfo* CursorTypeInfo() {
  static const TTypeInfo* Info = [] {
    const TTypeInfo* T = RegisterIntegerTypeInfo(u"TCursor");
    struct TCursorName {
      TCursor Value;
      const char16_t* Name;
    };
    static constexpr TCursorName Names[] = {
        {crDefault, u"crDefault"},     {crNone, u"crNone"},           {crArrow, u"crArrow"},
        {crCross, u"crCross"},         {crIBeam, u"crIBeam"},         {crSizeNESW, u"crSizeNESW"},
        {crSizeNS, u"crSizeNS"},       {crSizeNWSE, u"crSizeNWSE"},   {crSizeWE, u"crSizeWE"},
        {crUpArrow, u"crUpArrow"},     {crHourGlass, u"crHourGlass"}, {crDrag, u"crDrag"},
        {crNoDrop, u"crNoDrop"},       {crHSplit, u"crHSplit"},       {crVSplit, u"crVSplit"},
        {crMultiDrag, u"crMultiDrag"}, {crSQLWait, u"crSQLWait"},     {crNo, u"crNo"},
        {crAppStart, u"crAppStart"},   {crHelp, u"crHelp"},           {crHandPoint, u"crHandPoint"},
        {crSizeAll, u"crSizeAll"}};
    // Two converters: the first turns a name into its value without regard to case, the second a
    // value into its name. Both return false for a cursor that is not in the table.
    RegisterIntegerConsts(
        T,
        [](const String& Ident, int64_t& Value) {
          for (const TCursorName& N : Names)
            if (SameText(Ident, N.Name)) {
              Value = N.Value;
              return true;
            }
          return false;
        },
        [](int64_t Value, String& Ident) {
          for (const TCursorName& N : Names)
            if (N.Value == Value) {
              Ident = N.Name;
              return true;
            }
          return false;
        });
    return T;
  }();
  return Info;
}

}  // namespace

// ===========================================================================
// TStyleBook
// ===========================================================================

TStyleBook::TStyleBook(TComponent* AOwner) : TFmxObject(AOwner) {}

TStyleBook::~TStyleBook() {
  // The manager holds a plain pointer to the merged style, so it is withdrawn before FStyle is
  // freed.
  if (FStyle && FUseStyleManager) TStyleManager::RemoveMergedStyle(FStyle.get());
}

void TStyleBook::SetUseStyleManager(bool Value) {
  if (Value == FUseStyleManager) return;
  // A style loaded later follows the new setting in SetStyle; one that is already loaded is merged
  // or withdrawn right here.
  FUseStyleManager = Value;
  if (!FStyle) return;
  if (Value)
    TStyleManager::AddMergedStyle(FStyle.get());
  else
    TStyleManager::RemoveMergedStyle(FStyle.get());
}

void TStyleBook::SetStyle(std::unique_ptr<TFmxObject> AStyle) {
  // The old style is kept alive while the new one takes its place, so the manager can still be
  // told which one to remove.
  std::unique_ptr<TFmxObject> Old = std::move(FStyle);
  FStyle = std::move(AStyle);
  if (FUseStyleManager) {
    if (Old) TStyleManager::RemoveMergedStyle(Old.get());
    if (FStyle) TStyleManager::AddMergedStyle(FStyle.get());
  } else {
    TStyleManager::NotifyStyleChanged();
  }
  // Freed after the message, which listeners may answer by looking at the old style.
  Old.reset();
}

void TStyleBook::LoadFromText(const String& Text) { SetStyle(TStyleStreaming::LoadFromText(Text)); }

void TStyleBook::LoadFromStream(TStream& Stream) { SetStyle(TStyleStreaming::LoadFromStream(Stream)); }

void TStyleBook::LoadFromFile(const String& FileName) { SetStyle(TStyleStreaming::LoadFromFile(FileName)); }

bool TStyleBook::LoadFromResource(const String& ResourceName) {
  std::unique_ptr<TFmxObject> Style = TStyleStreaming::LoadFromResource(ResourceName);
  // A resource that is not found leaves the present style in place.
  if (!Style) return false;
  SetStyle(std::move(Style));
  return true;
}

void TStyleBook::SetResourceName(const String& Value) {
  if (Value == FResourceName) return;
  FResourceName = Value;
  // While loading, just the name is stored; Loaded does the work once all properties have been
  // read.
  if (!ComponentState().Contains(csLoading) && !Value.empty()) LoadFromResource(Value);
}

void TStyleBook::SetFileName(const String& Value) {
  if (Value == FFileName) return;
  FFileName = Value;
  if (!ComponentState().Contains(csLoading) && !Value.empty()) LoadFromFile(Value);
}

void TStyleBook::Loaded() {
  TFmxObject::Loaded();
  if (!FResourceName.empty()) LoadFromResource(FResourceName);
  // Comes second, so with both names set the style from the file replaces the one from the
  // resource.
  if (!FFileName.empty()) LoadFromFile(FFileName);
}

// ===========================================================================
// TStyledControl
// ===========================================================================

namespace {

// Depth first by style name, not into styled controls that keep their parts to themselves.
TFmxObject* FindStylePart(TFmxObject* Parent, const String& AStyleLookup) {
  for (TFmxObject* Child : Parent->Children()) {
    // A child is compared before the test that may skip its inside, so a styled control can be
    // found even if its parts cannot.
    if (SameText(Child->StyleName(), AStyleLookup)) return Child;
    if (TControl* C = Child->AsControlObject())
      if (TStyledControl* S = C->AsStyledControlObject(); S && !S->SearchInto()) continue;
    if (TFmxObject* Found = FindStylePart(Child, AStyleLookup)) return Found;
  }
  return nullptr;
}

bool IsStringKind(TTypeKind K) { return K == tkString || K == tkLString || K == tkWString || K == tkUString; }

}  // namespace

TStyledControl::TStyledControl(TComponent* AOwner) : TControl(AOwner) {
  RegisterFmxStylesClasses();
  // The callback holds this control's address, which is why the destructor has to unsubscribe.
  FStyleChangedId = TMessageManager::DefaultManager().SubscribeToMessage<TStyleChangedMessage>(
      [this](TObject*, TMessageBase* M) { StyleChanged(M); });
}

TStyledControl::~TStyledControl() {
  TMessageManager::DefaultManager().Unsubscribe<TStyleChangedMessage>(FStyleChangedId);
  // The look is a child and is freed by TControl's destructor. The notification is withdrawn
  // because this object is no longer a styled control by then.
  if (FResourceLink) FResourceLink->RemoveFreeNotify(this);
  FResourceLink = nullptr;
}

void TStyledControl::SetStyleLookup(const String& Value) {
  if (Value == FStyleLookup) return;
  FStyleLookup = Value;
  // The restyle waits for the next preparation, so several changes in a row cost one clone.
  NeedStyleLookup();
}

std::vector<String> TStyledControl::ClassStyleNames(const TObject* AObject) {
  std::vector<String> Names;
  if (!AObject) return Names;
  // Each name is built in one string ("T" dropped, ASCII letters lowered as LowerCase
  // does, "style" added): a row asks for them at every restyle.
  // A name already there (the class's own type is met again up the chain) is not built.
  auto Lower = [](Char C) { return C >= u'A' && C <= u'Z' ? static_cast<Char>(C + 32) : C; };
  auto Add = [&Names, &Lower](const String& ClassName) {
    // "TEdit" starts at 1 with a length of 4, and the result takes 9 characters: "editstyle".
    const size_t From = !ClassName.empty() && (ClassName[0] == u'T' || ClassName[0] == u't') ? 1 : 0;
    const size_t Length = ClassName.size() - From;
    // Lengths are compared first, then the letters with the case lowered on the fly, so a repeated
    // name costs no new string.
    for (const String& Had : Names)
      if (Had.size() == Length + 5 &&
          std::equal(ClassName.begin() + std::ptrdiff_t(From), ClassName.end(), Had.begin(),
                     [&Lower](Char C, Char H) { return Lower(C) == H; }) &&
          Had.compare(Length, 5, u"style") == 0)
        return;
    String N(Length + 5, u'\0');
    for (size_t I = 0; I < Length; ++I) N[I] = Lower(ClassName[From + I]);
    N.replace(Length, 5, u"style");
    Names.push_back(std::move(N));
  };
  Names.reserve(4);
  // Only persistent classes are registered: the dynamic type is looked up without a cast.
  if (TPersistentClass Own = ClassOf(typeid(*AObject))) {
    // A plain TStyledControl has no style name of its own, so the list stays empty.
    if (Own->TypeInfo() == typeid(TStyledControl)) return Names;
    Add(Own->ClassName());
  }
  for (const TPublishedClass* P = GetPublishedClass(AObject); P; P = P->Parent()) {
    // The general base classes end the walk: every styled control has them, and their names would
    // say nothing about this one.
    if (P->Type() == typeid(TStyledControl) || P->Type() == typeid(TControl)) break;
    if (TPersistentClass C = ClassOf(P->Type())) Add(C->ClassName());
  }
  return Names;
}

TObject* TStyledControl::StyleScene() const {
  // The root the root-change walk left here: no search up the tree.
  return FRoot ? FRoot->GetObject() : nullptr;
}

TFmxObject* TStyledControl::GetStyleObject(bool Clone) {
  // The names in order: the lookup, the default name, then the class's own names, made
  // only when those find nothing (a restyled row finds its default name at once).
  const String Default = GetDefaultStyleLookupName();
  TFmxObject* BookStyle = nullptr;
  // The root's style-book owner was found when the root changed; another scene (an
  // override of StyleScene) is cast here.
  TObject* Scene = StyleScene();
  // The stored owner is valid only for the root it was taken from, hence the comparison with the
  // scene.
  IStyleBookOwner* Owner =
      FRoot && Scene == FRoot->GetObject() ? FStyleBookOwner : dynamic_cast<IStyleBookOwner*>(Scene);
  if (Owner)
    if (TStyleBook* Book = Owner->GetStyleBook(); Book && !Book->UseStyleManager()) BookStyle = Book->Style();
  // The root's own style book comes before the manager's styles. A book that uses the style
  // manager is left out above, since its style is merged there.
  auto Search = [BookStyle](const String& N) {
    TFmxObject* F = BookStyle ? BookStyle->FindStyleResource(N) : nullptr;
    return F ? F : TStyleManager::FindStyleResource(N, false);
  };
  TFmxObject* Found = nullptr;
  if (!FStyleLookup.empty()) Found = Search(FStyleLookup);
  if (!Found && !Default.empty()) Found = Search(Default);
  std::vector<String> ClassNames;
  if (!Found) {
    ClassNames = ClassStyleLookupNames();
    for (const String& N : ClassNames)
      if ((Found = Search(N))) break;
  }
  // The last resort is the platform style, searched in the same order of names. ClassNames was
  // filled above, because nothing had been found.
  if (!Found) {
    TFmxObject* Platform = TStyleManager::PlatformStyle();
    if (!FStyleLookup.empty()) Found = Platform->FindStyleResource(FStyleLookup);
    if (!Found && !Default.empty()) Found = Platform->FindStyleResource(Default);
    for (size_t I = 0; !Found && I < ClassNames.size(); ++I) Found = Platform->FindStyleResource(ClassNames[I]);
  }
  if (!Found) return nullptr;
  // Without Clone the caller gets the shared resource itself, which it must not change or free.
  if (!Clone) return Found;
  // Left for ApplyStyleLookup, which keeps it to find out later whether the same resource would be
  // chosen again.
  FFoundSource = Found;
  return CloneStyleResource(Found);
}

TFmxObject* TStyledControl::DetachResourceLink(TFmxObject*& Source, TFmxObject* AHolder) {
  Source = nullptr;
  if (!FResourceLink) return nullptr;
  // Runs while the look is still linked, so that references into it can be dropped in time.
  FreeStyle();
  TFmxObject* Link = FResourceLink;
  // The look is handed over, not freed. With a holder it becomes the holder's child; without one
  // it has no parent and belongs to the caller.
  FResourceLink = nullptr;
  Source = FResourceSource;
  FResourceSource = nullptr;
  Link->RemoveFreeNotify(this);
  if (AHolder)
    AHolder->AddObject(Link);
  else
    RemoveObject(Link);
  return Link;
}

void TStyledControl::FreeResourceLink() {
  if (!FResourceLink) return;
  FreeStyle();
  TFmxObject* Link = FResourceLink;
  // Both fields are cleared and the notification is withdrawn before the delete, so nothing finds
  // the look half destroyed.
  FResourceLink = nullptr;
  FResourceSource = nullptr;
  Link->RemoveFreeNotify(this);
  delete Link;
}

void TStyledControl::ApplyStyleLookup() {
  // A handler that asks for a restyle during a restyle is ignored, as the look it runs in would be
  // freed under it.
  if (FApplyingStyle) return;
  FApplyingStyle = true;
  // Cleared at the start, so that a request made while the style is being applied stays pending
  // for the next paint.
  FIsNeedStyleLookup = false;
  const bool KeepLook = std::exchange(FKeepLook, false);
  try {
    // A reapply keeps the present look if the search still ends at the resource it was cloned
    // from. The references are then refreshed without a new clone. FResourceSource is just
    // compared here, not followed.
    if (KeepLook && FResourceLink && FResourceSource && GetStyleObject(false) == FResourceSource) {
      FreeStyle();
      ApplyStyle();
      DoApplyStyleLookup();
      FApplyingStyle = false;
      Repaint();
      return;
    }
    FFoundSource = nullptr;
    // The new look is built before the old one goes, so an exception from the search or the
    // cloning leaves the control as it was.
    std::unique_ptr<TFmxObject> NewStyle(GetStyleObject(true));
    TFmxObject* Source = std::exchange(FFoundSource, nullptr);
    FreeResourceLink();
    FResourceSource = NewStyle ? Source : nullptr;
    if (NewStyle) {
      if (TControl* C = NewStyle->AsControlObject()) {
        // The look covers the whole control, ignoring its padding, and takes no mouse hits of its
        // own.
        C->SetAlign(TAlignLayout::Contents);
        C->SetLocked(true);
        C->SetHitTest(false);
      }
      // The look is made anew from the style each time, so it is not written to streams with the
      // control.
      NewStyle->SetStored(false);
      TFmxObject* Link = NewStyle.release();
      // Index 0 puts the look beneath the control's other children. From here on the tree owns it,
      // which is why the unique_ptr gave it up.
      InsertObject(0, Link);
      FResourceLink = Link;
      Link->AddFreeNotify(this);
      // Called after FResourceLink is set, since FindStyleResource searches through that link.
      ApplyStyle();
    }
    DoApplyStyleLookup();
  } catch (...) {
    // Without this reset the control would ignore every later restyle.
    FApplyingStyle = false;
    throw;
  }
  FApplyingStyle = false;
  Repaint();
}

void TStyledControl::DoApplyStyleLookup() {
  if (OnApplyStyleLookup) OnApplyStyleLookup(this);
}

void TStyledControl::NeedStyleLookup() {
  // Just a mark and a repaint; the work is done by PrepareForPaint before the next painting.
  FIsNeedStyleLookup = true;
  FKeepLook = false;
  Repaint();
}

void TStyledControl::NeedStyleReapply() {
  // A full restyle already due stays a full one.
  const bool Keep = !FIsNeedStyleLookup || FKeepLook;
  // Keep was worked out first because this call clears FKeepLook. With nothing pending, or just a
  // reapply, it is true; with a full restyle pending it is false.
  NeedStyleLookup();
  FKeepLook = Keep;
}

void TStyledControl::PrepareForPaint() {
  TControl::PrepareForPaint();
  if (!FIsNeedStyleLookup) return;
  // Cleared here too, because an override of ApplyStyleLookup such as TPresentedControl's does not
  // clear it.
  FIsNeedStyleLookup = false;
  ApplyStyleLookup();
}

void TStyledControl::DoRootChanged() {
  TControl::DoRootChanged();
  // Another root may bring another style book, so the names have to be searched again.
  NeedStyleLookup();
}

void TStyledControl::FreeNotification(TObject* AObject) {
  TControl::FreeNotification(AObject);
  // Something else freed the look. Descendants drop their references through FreeStyle before the
  // pointers go.
  if (AObject && AObject == FResourceLink) {
    FreeStyle();
    FResourceLink = nullptr;
    FResourceSource = nullptr;
  }
}

void TStyledControl::StyleChanged(TMessageBase* M) {
  auto* S = dynamic_cast<TStyleChangedMessage*>(M);
  if (!S) return;
  // A message that names a scene concerns the controls of that scene; one without a scene concerns
  // them all.
  if (S->Scene() && S->Scene() != StyleScene()) return;
  NeedStyleLookup();
}

TFmxObject* TStyledControl::FindStyleResource(const String& AStyleLookup, bool Clone) {
  if (!FResourceLink || AStyleLookup.empty()) return nullptr;
  TFmxObject* Found = FindStylePart(FResourceLink, AStyleLookup);
  // The copy has no owner and belongs to the caller, while the part returned otherwise still
  // belongs to the look.
  if (Found && Clone) return Found->Clone(nullptr);
  return Found;
}

Variant TStyledControl::StylesData(const String& Index) {
  // The first dot separates the part from the property path: "text.Font.Size" means the part
  // "text" and its "Font.Size". Without a dot, part or property the result is an empty Variant.
  const size_t Dot = Index.find(u'.');
  if (Dot == String::npos) return Variant();
  TFmxObject* Part = FindStyleResource(Index.substr(0, Dot));
  if (!Part) return Variant();
  try {
    TPropertyPath P = ResolvePropertyPath(Part, Index.substr(Dot + 1));
    if (!P) return Variant();
    const TTypeKind K = P.PropInfo->Kind();
    if (K == tkFloat) return Variant(GetFloatProp(P.Instance, P.PropInfo));
    if (IsStringKind(K)) return Variant(GetStrProp(P.Instance, P.PropInfo));
    if (K == tkSet) return Variant(GetSetProp(P.Instance, P.PropInfo));
    if (K == tkEnumeration) {
      // Booleans count as enumerations here and are picked out first, so they come back as true or
      // false and not as a name.
      if (P.PropInfo->PropType == TypeInfoBoolean()) return Variant(GetOrdProp(P.Instance, P.PropInfo) != 0);
      return Variant(GetEnumProp(P.Instance, P.PropInfo));
    }
    if (P.PropInfo->IsOrdinal()) return Variant(static_cast<long long>(GetOrdProp(P.Instance, P.PropInfo)));
  } catch (const EPropertyError&) {
  }
  return Variant();
}

void TStyledControl::SetStylesData(const String& Index, const Variant& Value) {
  const size_t Dot = Index.find(u'.');
  if (Dot == String::npos) return;
  TFmxObject* Part = FindStyleResource(Index.substr(0, Dot));
  if (!Part) return;
  TPropertyPath P;
  // An unknown property is ignored. The conversions of Value further down are outside the try, so
  // their exceptions reach the caller.
  try {
    P = ResolvePropertyPath(Part, Index.substr(Dot + 1));
  } catch (const EPropertyError&) {
    return;
  }
  if (!P || !P.PropInfo->Writable()) return;
  // The order of the tests matters: a string sets any enumeration by name, Booleans included, and
  // other values reach the Boolean or the ordinal branch.
  const TTypeKind K = P.PropInfo->Kind();
  if (K == tkFloat)
    SetFloatProp(P.Instance, P.PropInfo, Value.AsDouble());
  else if (IsStringKind(K))
    SetStrProp(P.Instance, P.PropInfo, Value.AsString());
  else if (K == tkSet)
    SetSetProp(P.Instance, P.PropInfo, Value.AsString());
  else if (K == tkEnumeration && VarIsStr(Value))
    SetEnumProp(P.Instance, P.PropInfo, Value.AsString());
  else if (K == tkEnumeration && P.PropInfo->PropType == TypeInfoBoolean())
    SetOrdProp(P.Instance, P.PropInfo, Value.AsBoolean() ? 1 : 0);
  else if (P.PropInfo->IsOrdinal())
    SetOrdProp(P.Instance, P.PropInfo, Value.AsInt64());
}

// The call below is qualified because this method's name hides the free function of the same name.
void TStyledControl::StartTriggerAnimation(TFmxObject* AInstance, const String& ATrigger) {
  ::StartTriggerAnimation(this, AInstance, ATrigger);
}

void TStyledControl::ApplyTriggerEffect(TFmxObject* AInstance, const String& ATrigger) {
  ::ApplyTriggerEffect(this, AInstance, ATrigger);
}

IControl* TStyledControl::ObjectAtPoint(const TPointF& AScreenPoint) {
  IControl* Hit = TControl::ObjectAtPoint(AScreenPoint);
  // Children placed on the control by others are returned as they are. Just hits inside the look
  // are turned into hits on the control, or into none if its HitTest is off.
  if (Hit && FResourceLink) {
    TFmxObject* O = Hit->GetObject();
    // The parts of the look take the point for the control.
    if (O == FResourceLink || FResourceLink->IsChild(O)) return HitTest() ? this : nullptr;
  }
  return Hit;
}

void TStyledControl::DoEnter() {
  // The base call sets the state first, so the triggers see the new value of IsFocused.
  TControl::DoEnter();
  StartTriggerAnimation(this, u"IsFocused");
  ApplyTriggerEffect(this, u"IsFocused");
}

void TStyledControl::DoExit() {
  TControl::DoExit();
  // The same trigger name as on entering; IsFocused is false by now, which selects the opposite
  // direction.
  StartTriggerAnimation(this, u"IsFocused");
  ApplyTriggerEffect(this, u"IsFocused");
}

void TStyledControl::DoMouseEnter() {
  // IsMouseOver is set by the base call before the triggers look at it.
  TControl::DoMouseEnter();
  StartTriggerAnimation(this, u"IsMouseOver");
  ApplyTriggerEffect(this, u"IsMouseOver");
}

void TStyledControl::DoMouseLeave() {
  // Cleared by the base call first, again so that the triggers find the new state.
  TControl::DoMouseLeave();
  StartTriggerAnimation(this, u"IsMouseOver");
  ApplyTriggerEffect(this, u"IsMouseOver");
}

void RegisterFmxControlsClasses() {
  static bool Done = false;
  if (Done) return;
  // Set before the work starts, so a call made from inside the registrations returns at once.
  Done = true;
  RegisterFmxTypesClasses();
  Publish<TControlSize, TPersistent>()
      .Float(u"Width", &TControlSize::Width, &TControlSize::SetWidth)
      .Float(u"Height", &TControlSize::Height, &TControlSize::SetHeight);
  // Properties published with a null setter cannot be assigned as a whole; Margins, Position and
  // the like are changed through their own properties. Those marked as not stored can be read by
  // name, as the triggers do, but stay out of streams.
  Publish<TControl, TFmxObject>()
      .Enum(u"Align", AlignLayoutTypeInfo(), &TControl::Align, &TControl::SetAlign, TAlignLayout::None)
      .Ordinal(u"CanFocus", &TControl::FCanFocus, &TControl::FCanFocus, false)
      .Ordinal(u"CanParentFocus", &TControl::GetCanParentFocus, &TControl::SetCanParentFocus, false)
      .Ordinal(u"ClipChildren", &TControl::ClipChildren, &TControl::SetClipChildren, false)
      .Enum(u"Cursor", CursorTypeInfo(), &TControl::Cursor, &TControl::SetCursor, crDefault)
      .Ordinal(u"Enabled", &TControl::Enabled, &TControl::SetEnabled, true)
      .Ordinal(u"HitTest", &TControl::HitTest, &TControl::SetHitTest, true)
      .Ordinal(u"Locked", &TControl::Locked, &TControl::SetLocked, false)
      .Ordinal(u"AutoCapture", &TControl::AutoCapture, &TControl::SetAutoCapture, false)
      .Object(u"Margins", &TControl::Margins, nullptr)
      .Object(u"Padding", &TControl::Padding, nullptr)
      .Object(u"Position", &TControl::Position, nullptr)
      .Object(u"Size", &TControl::Size, nullptr)
      .Object(u"Scale", &TControl::Scale, nullptr)
      .Object(u"RotationCenter", &TControl::RotationCenter, nullptr)
      .Object(u"TouchTargetExpansion", &TControl::TouchTargetExpansion, nullptr)
      .Float(u"RotationAngle", &TControl::RotationAngle, &TControl::SetRotationAngle)
      .Float(u"Opacity", &TControl::Opacity, &TControl::SetOpacity, 1)
      // Size carries them in streams.
      .Float(u"Width", &TControl::Width, &TControl::SetWidth)
      .Stored(false)
      .Float(u"Height", &TControl::Height, &TControl::SetHeight)
      .Stored(false)
      .Ordinal(u"TabOrder", &TControl::TabOrder, &TControl::SetTabOrder, -1)
      .Ordinal(u"TabStop", &TControl::TabStop, &TControl::SetTabStop, true)
      .Ordinal(u"Visible", &TControl::Visible, &TControl::SetVisible, true)
      .Stored(&TControl::VisibleStored)
      .Ordinal(u"IsMouseOver", &TControl::IsMouseOver, nullptr)
      .Stored(false)
      .Ordinal(u"IsFocused", &TControl::IsFocused, nullptr)
      .Stored(false)
      .Ordinal(u"IsDragOver", &TControl::IsDragOver, nullptr)
      .Stored(false)
      .Ordinal(u"Pressed", &TControl::Pressed, nullptr)
      .Stored(false)
      .Event(u"OnClick", &TControl::OnClick)
      .Event(u"OnDblClick", &TControl::OnDblClick)
      .Event(u"OnResize", &TControl::OnResize)
      .Event(u"OnEnter", &TControl::OnEnter)
      .Event(u"OnExit", &TControl::OnExit)
      .Event(u"OnMouseEnter", &TControl::OnMouseEnter)
      .Event(u"OnMouseLeave", &TControl::OnMouseLeave);
  RegisterClass<TControl>(u"TControl");
  Publish<TStyledControl, TControl>().Str(u"StyleLookup", &TStyledControl::StyleLookup,
                                          &TStyledControl::SetStyleLookup);
  RegisterClass<TStyledControl>(u"TStyledControl");
  Publish<TStyleBook, TFmxObject>()
      .Ordinal(u"UseStyleManager", &TStyleBook::UseStyleManager, &TStyleBook::SetUseStyleManager, false)
      .Str(u"ResourceName", &TStyleBook::ResourceName, &TStyleBook::SetResourceName)
      .Str(u"FileName", &TStyleBook::FileName, &TStyleBook::SetFileName);
  RegisterClass<TStyleBook>(u"TStyleBook");
}
