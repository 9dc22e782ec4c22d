/*
 * Divides a panel between two items with a bar, by percentage, and can slide one item out as a
 * popup. A drag runs MoveStep, which leaves the bar's new position in FSplit, then ApplyStep,
 * which turns it into a percentage or a popup length; SetPercent on a showing panel takes the same
 * way through the panel's own bar. ResizePanels then lets CalcPercent apply snaps and limits
 * before the items and the bar get their bounds. One static pointer names the panel whose popup is
 * shown, and message hooks close it.
 */
#include "KVctrl.SplitterPanel.FMX.h"

#include <algorithm>
#include <cmath>

#include "FMX.Ani.h"
#include "FMX.Effects.h"
#include "FMX.Forms.h"
#include "FMX.Objects.h"
#include "FMX.Platform.h"
#include "KV.Forms.FMX.h"
#include "KV.MessageHook.FMX.h"
#include "KV.Messages.FMX.h"
#include "System.TypInfo.h"

namespace {

// A thinner bar still takes the mouse over this thickness, by way of its touch expansion.
constexpr float MinHitThickness = 8;
constexpr double SlideSeconds = 0.3;
// Lengths come back from the percentage with a little rounding noise.
constexpr float LengthEpsilon = 0.001f;

// The one popup of the whole program.
TkvSplitterPanel*& ShownPopupRef() {
  static TkvSplitterPanel* Shown = nullptr;
  return Shown;
}

bool Terminating() {
  Ref<IFMXApplicationService> S = TPlatformServices::Current().GetPlatformService<IFMXApplicationService>();
  return S ? S->Terminated() : Application()->Terminated();
}

// Null for an object without a root and for a root that is not a form.
TCommonCustomForm* FormOf(const TFmxObject* AObject) {
  IRoot* R = AObject ? AObject->Root() : nullptr;
  return R ? dynamic_cast<TCommonCustomForm*>(R->GetObject()) : nullptr;
}

// Quadratic in and out from 0 to 1.
double EaseInOutQuad(double T) { return T < 0.5 ? 2 * T * T : 1 - 2 * (1 - T) * (1 - T); }

// The first splitter bar among AItem's descendants.
TkvSplitterBar* FirstBar(const TFmxObject* AItem) {
  // Depth first: a child is tested before its own descendants.
  if (!AItem) return nullptr;
  for (TFmxObject* Child : AItem->Children()) {
    if (auto* B = dynamic_cast<TkvSplitterBar*>(Child)) return B;
    if (TkvSplitterBar* B = FirstBar(Child)) return B;
  }
  return nullptr;
}

// The snap of a proposed item length V with a bar length B inside the item and the snap
// length S; Snapped is set when the item is held at the result.
float SnapDecision(float V, float B, float S, float& Snapped) {
  // Above the larger of the two lengths V is free. From there down to a third of it V is pulled to
  // that length, the smaller one works likewise, and below its third the item closes. With B 30
  // and S 90, 100 stays, 40 gives 90, 20 gives 30 and 8 gives 0.
  const float Lo = std::min(B, S);
  const float Hi = std::max(B, S);
  float R;
  if (V > Hi)
    R = V;
  else if (V > Hi / 3)
    R = Hi;
  else if (V > Lo / 3)
    R = Lo;
  else
    R = 0;
  // Only an item that is closed or shrunk to its own bar counts as held. Otherwise Snapped keeps
  // what the caller put there, which is -1 for not held.
  if (R == 0 || R == B) Snapped = R;
  return R;
}

}  // namespace

// ===========================================================================
// TkvSplitterItem
// ===========================================================================

TkvSplitterItem::TkvSplitterItem(TComponent* AOwner) : TStyledControl(AOwner) {
  SetClipChildren(true);
  SetHitTest(false);
  SetLocked(true);
  SetVisible(true);
}

TkvSplitterItem::~TkvSplitterItem() = default;

void TkvSplitterItem::SetBounds(float X, float Y, float AWidth, float AHeight) {
  // Inside a panel direct bounds are ignored. The panel uses SetBoundsFromPanel instead, so a
  // caller does not undo its layout.
  if (dynamic_cast<TkvSplitterPanel*>(Parent())) return;
  TStyledControl::SetBounds(X, Y, AWidth, AHeight);
}

// Paints the item once into a bitmap of physical pixels (100 by 50 at scale 1.5 is 150 by 75).
// DoPaint then draws that picture until UnLockBackground, which spares Slide a painting of all the
// children at each step.
void TkvSplitterItem::LockBackground() {
  // DoPaint draws the picture whenever there is one, so an old one has to go before the live
  // content can be painted.
  FBackground.reset();
  const float S = Scene() ? Scene()->GetSceneScale() : 1;
  const int32_t W = int32_t(std::ceil(Width() * S));
  const int32_t H = int32_t(std::ceil(Height() * S));
  // An item without area gets no picture and goes on painting live.
  if (W <= 0 || H <= 0) return;
  auto B = std::make_unique<TBitmap>(W, H);
  B->SetBitmapScale(S);
  if (TCanvas* C = B->Canvas(); C && C->BeginScene()) {
    C->Clear(0);
    PaintTo(C, TRectF(0, 0, float(W), float(H)));
    C->EndScene();
  }
  // Stored only now: set before PaintTo, it would make DoPaint draw the unfinished bitmap into
  // itself.
  FBackground = std::move(B);
}

void TkvSplitterItem::UnLockBackground() {
  if (!FBackground) return;
  FBackground.reset();
  Repaint();
}

void TkvSplitterItem::DoPaint() {
  if (!FBackground) {
    TStyledControl::DoPaint();
    return;
  }
  if (TCanvas* C = Canvas())
    C->DrawBitmap(FBackground.get(), TRectF(0, 0, float(FBackground->Width()), float(FBackground->Height())),
                  LocalRect(), AbsoluteOpacity(), true);
}

void TkvSplitterItem::PaintChildren() {
  // The picture already holds the children.
  if (!FBackground) TStyledControl::PaintChildren();
}

// ===========================================================================
// TkvSplitterBar
// ===========================================================================

TkvSplitterBar::TkvSplitterBar(TComponent* AOwner) : TStyledControl(AOwner) {
  SetHitTest(true);
  SetVisible(true);
}

TkvInternalSplitterBar::TkvInternalSplitterBar(TComponent* AOwner) : TkvSplitterBar(AOwner) {
  SetLocked(true);
  SetStored(false);
}

// The panel's own bar uses the panel's style, a custom one if it is set, because the bar elements
// are part of that style.
String TkvInternalSplitterBar::GetDefaultStyleLookupName() const {
  auto* P = dynamic_cast<TkvSplitterPanel*>(Parent());
  if (!P) return u"kv.splitterpanel.style";
  return P->StyleLookup().empty() ? P->GetDefaultStyleLookupName() : P->StyleLookup();
}

// A vertical layout stacks the items, so its bar lies flat: slVertical shows the h elements and
// slHorizontal the v ones. A bar with no panel is drawn open, as in a vertical layout, with a line
// of 1.
void TkvSplitterBar::ApplyStyle() {
  TStyledControl::ApplyStyle();
  auto* P = dynamic_cast<TkvSplitterPanel*>(Parent());
  if (!P) P = FindPanel();
  const bool Vertical = !P || P->SplitterLayout() == slVertical;
  const bool Closed = P && P->IsClosed();
  const char16_t* Shown = Vertical ? (Closed ? u"hsplitterbarclosed" : u"hsplitterbar")
                                   : (Closed ? u"vsplitterbarclosed" : u"vsplitterbar");
  for (const char16_t* Name : {u"hsplitterbar", u"hsplitterbarclosed", u"vsplitterbar", u"vsplitterbarclosed"})
    if (auto* C = dynamic_cast<TControl*>(FindStyleResource(Name))) {
      C->SetVisible(String(Name) == Shown);
      C->SetAlign(TAlignLayout::Contents);
    }
  const float Size = P ? P->SplitterSize() : 1;
  if (auto* L = dynamic_cast<TControl*>(FindStyleResource(u"hsplitterbarline"))) L->SetHeight(Size);
  if (auto* L = dynamic_cast<TControl*>(FindStyleResource(u"vsplitterbarline"))) L->SetWidth(Size);
}

// Finds the panel this bar sizes: the parent, or for a bar placed inside an item the panel of the
// nearest such item above it. The search ends at that item even when the alignment does not fit,
// so the bar never drives a panel further out.
TkvSplitterPanel* TkvSplitterBar::FindPanel() const {
  if (auto* P = dynamic_cast<TkvSplitterPanel*>(Parent())) return P;
  for (TFmxObject* A = Parent(); A; A = A->Parent()) {
    auto* Item = dynamic_cast<TkvSplitterItem*>(A);
    auto* P = Item ? dynamic_cast<TkvSplitterPanel*>(Item->Parent()) : nullptr;
    if (!P) continue;
    // The bar must sit on the item's edge that faces the other item.
    const bool Vertical = P->SplitterLayout() == slVertical;
    if (Item == P->SplitterItem1() && Align() == (Vertical ? TAlignLayout::Bottom : TAlignLayout::Right)) return P;
    if (Item == P->SplitterItem2() && (Align() == TAlignLayout::Top || Align() == TAlignLayout::Left)) return P;
    return nullptr;
  }
  return nullptr;
}

// 0 is a bar directly on the panel, 1 one inside item 1. Everything else is taken to be inside
// item 2.
int32_t TkvSplitterBar::Place(TkvSplitterPanel* APanel) const {
  if (Parent() == APanel) return 0;
  return APanel->SplitterItem1() && APanel->SplitterItem1()->IsChild(this) ? 1 : 2;
}

void TkvSplitterBar::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  TkvSplitterPanel* P = Button == mbLeft ? FindPanel() : nullptr;
  if (!P) {
    TStyledControl::MouseDown(Button, Shift, X, Y);
    return;
  }
  FSplitterPanel = P;
  // MouseUp sends the matching end message when the drag is over.
  TMessageManager::DefaultManager().SendMessage(this, new TkvMessageSizeBegin(FormOf(this)));
  Capture();
  FSizing = true;
  // The grab point in the bar's own coordinates. MoveStep measures from it, so the bar does not
  // jump to the pointer.
  FDownPoint = TPointF(X, Y);
  // This computes FSplit and the snap state only. The layout waits for the first move or the
  // release.
  MoveStep(X, Y);
}

void TkvSplitterBar::MouseMove(TShiftState Shift, float X, float Y) {
  TStyledControl::MouseMove(Shift, X, Y);
  if (!FSizing || !FSplitterPanel) return;
  TkvSplitterPanel* P = FSplitterPanel;
  // While this is set, ResizePanels repaints the panel when its layout is done.
  P->FInSplitterMove = true;
  MoveStep(X, Y);
  ApplyStep(P);
  P->FInSplitterMove = false;
}

void TkvSplitterBar::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  if (Button != mbLeft || !FSizing || !FSplitterPanel) {
    TStyledControl::MouseUp(Button, Shift, X, Y);
    return;
  }
  TkvSplitterPanel* P = FSplitterPanel;
  // The release point is applied as one last step before OnAfterSize, so the handler sees the
  // final size.
  MoveStep(X, Y);
  FSizing = false;
  ApplyStep(P);
  if (P->OnAfterSize) P->OnAfterSize(P);
  FSplitterPanel = nullptr;
  ReleaseCapture();
  TMessageManager::DefaultManager().SendMessage(this, new TkvMessageSizeEnd(FormOf(this)));
}

void TkvSplitterBar::MoveStep(float X, float Y) {
  TkvSplitterPanel* P = FSplitterPanel;
  if (!P) return;
  // The origin is read again at each step, because X and Y are relative to where the bar is now.
  // With the bar at 200, grabbed at 2 and the pointer now at 12, the proposed position is 210.
  const TPointF Origin = P->AbsoluteToLocal(LocalToAbsolute(TPointF(0, 0)));
  const bool Vertical = P->SplitterLayout() == slVertical;
  const float Pos = Vertical ? Origin.Y + (Y - FDownPoint.Y) : Origin.X + (X - FDownPoint.X);
  DragCompute(P, Pos);
}

// Turns a proposed bar position X into FSplit, the position after limits and snaps. In between it
// works on item 1's length U, which is what the limits and snaps are about, and M converts there
// and back. Without a popup it also sets the panel's snapped lengths, which CalcPercent obeys in
// the layout that follows.
void TkvSplitterBar::DragCompute(TkvSplitterPanel* APanel, float X) {
  TkvSplitterPanel* P = APanel;
  const float L = P->LayoutSize();
  const float Bar = P->ActualSplitterSize();
  const int32_t Where = Place(P);
  const bool Vertical = P->SplitterLayout() == slVertical;
  // A bar inside item 1 adds its own thickness, as the item ends behind it; one inside item 2
  // takes off the panel's bar in front of it. A bar 20 thick at 180 in item 1 means a length of
  // 200.
  const float B = Where == 0 ? Bar : (Vertical ? Height() : Width());
  // From the bar's position to item 1's length.
  const float M = Where == 0 ? 0 : (Where == 1 ? B : -Bar);
  const bool Shown = P->FPopupPanel != nullptr;
  if (!Shown) {
    // -1 is not held. Each step decides anew, so dragging away from a snap releases it.
    P->FSplitterSnapped1 = -1;
    P->FSplitterSnapped2 = -1;
  }
  float U = X + M;
  // With the popup shown the snap lengths are plain minimums: nothing is pulled or closed.
  if (Shown) {
    if (U < P->FSplitterSnap1)
      U = P->FSplitterSnap1;
    else if (U > L - P->FSplitterSnap2 - Bar)
      U = L - P->FSplitterSnap2 - Bar;
  }
  U = P->ApplyLimits(U, L, Bar);
  float Result = U;
  if (!Shown) {
    TkvSplitterBar* Bar1 = FirstBar(P->SplitterItem1());
    TkvSplitterBar* Bar2 = FirstBar(P->SplitterItem2());
    const float Len1 = Bar1 ? (Vertical ? Bar1->Height() : Bar1->Width()) : 0;
    const float Len2 = Bar2 ? (Vertical ? Bar2->Height() : Bar2->Width()) : 0;
    const float B1 = SnapDecision(U, Len1, P->FSplitterSnap1, P->FSplitterSnapped1);
    // Item 2 is judged by what item 1's decision leaves it, and its own result then fixes the
    // split. With L 400, a bar of 2 and B1 0 it is offered 398; if it keeps that, Result is 0.
    const float B2 = SnapDecision(L - Bar - B1, Len2, P->FSplitterSnap2, P->FSplitterSnapped2);
    if (Vertical && Bar2) P->FBarSnapped = P->FSplitterSnapped2 >= 0;
    Result = L - Bar - B2;
  }
  FSplit = std::clamp(Result - M, 0.0f, std::max(0.0f, L - B));
  // CalcPercent takes this off L to get item 1's length, so the bar has to be counted in. Item 2
  // closed with a bar of 10 goes from 0 to 10, and item 1 gets L - 10.
  if (!Shown && P->FSplitterSnapped2 >= 0) P->FSplitterSnapped2 += Bar;
}

// Hands FSplit to the panel, as a percentage or, during a popup, as the popup's length. E is the
// same shift as M in DragCompute and gives item 1's length. With L 402, the panel's own bar of 2
// and FSplit 100, the percentage is 100 / 400 = 0.25.
void TkvSplitterBar::ApplyStep(TkvSplitterPanel* APanel) {
  TkvSplitterPanel* P = APanel;
  const float L = P->LayoutSize();
  const float Bar = P->ActualSplitterSize();
  if (!P->FPopupPanel) {
    float E = 0;
    if (Place(P) != 0) {
      if (Align() == TAlignLayout::Bottom)
        E = Height();
      else if (Align() == TAlignLayout::Right)
        E = Width();
      else
        E = -Bar;
    }
    // A layout no longer than the bar yields no percentage and keeps the one it has.
    if (L - Bar > 0) P->InternalSetPercent((FSplit + E) / (L - Bar));
  } else if (P->FPopupPanel == P->SplitterItem1()) {
    P->SetPopupSize(FSplit);
  } else {
    P->SetPopupSize(L - FSplit);
  }
}

// ===========================================================================
// TkvSplitterPanel
// ===========================================================================

TkvSplitterPanel::TkvSplitterPanel(TComponent* AOwner) : TStyledControl(AOwner) {
  auto* Bar = new TkvInternalSplitterBar(AOwner);
  Bar->SetName(FreeName(u"TkvInternalSplitterBar"));
  FSplitterBar = Bar;
  Bar->SetParent(this);
  if (!AOwner || !AOwner->ComponentState().Contains(csLoading)) EnsureItems();
}

TkvSplitterPanel::~TkvSplitterPanel() {
  // Sets csDestroying first, so that CloseUp lets go of the hooks and the popup without a slide, a
  // layout or OnClose.
  Destroying();
  if (ShownPopupRef() == this) CloseUp();
}

TkvSplitterPanel* TkvSplitterPanel::ShownPopup() { return ShownPopupRef(); }

// The thickness follows FPercent: with sizes 1 and 10 it is 1 while both items are open and 10 at
// 0 or 1. A value read before FPercent changes may be out of date after it.
float TkvSplitterPanel::ActualSplitterSize() const {
  if (FSplitterType == stPopup) return 0;
  return (FPercent == 0 || FPercent == 1) ? FSplitterSizeClosed : FSplitterSize;
}

float TkvSplitterPanel::MouseSplitterSize() const {
  if (FSplitterType == stPopup) return 0;
  return std::max(ActualSplitterSize(), MinHitThickness);
}

void TkvSplitterPanel::SetLength(float& Field, float Value) {
  if (Field == Value) return;
  Field = Value;
  ResizePanels(false);
}

void TkvSplitterPanel::SetSplitterLayout(TkvSplitterLayout Value) {
  if (Value == FSplitterLayout) return;
  FSplitterLayout = Value;
  // The bar shows a different style element for each layout, so it has to fetch its look again.
  if (FSplitterBar) FSplitterBar->NeedStyleLookup();
  ResizePanels(false);
}

// Gives the percentage that holds the fixed item of a growing type at its snap length, if it is
// marked as snapped by default. For stGrow1 with L 500, SplitterSnap2 100 and a bar of 2 that is
// 398 / 500 = 0.796. An argument of -1 asks for the current percentage, and a layout without
// length gives the argument back.
float TkvSplitterPanel::SnapPercent(float DefaultPercent) const {
  if (DefaultPercent == -1) return FPercent;
  const float L = LayoutSize();
  if (L <= 0) return DefaultPercent;
  if (FSplitterType == stGrow1 && FSplitterSnap2 != 0 && FDefaultSnapped2)
    return (L - FSplitterSnap2 - ActualSplitterSize()) / L;
  if (FSplitterType == stGrow2 && FSplitterSnap1 != 0 && FDefaultSnapped1) return FSplitterSnap1 / L;
  return DefaultPercent;
}

// --- Items ---

void TkvSplitterPanel::ResolveItems() const {
  // The first two item children, in child order, are item 1 and item 2. The answer is cached until
  // the flag is cleared, and a missing item is cached as null.
  if (FSplitterItemsResolved) return;
  FSplitterItem1 = nullptr;
  FSplitterItem2 = nullptr;
  for (TFmxObject* Child : Children())
    if (auto* I = dynamic_cast<TkvSplitterItem*>(Child)) {
      if (!FSplitterItem1)
        FSplitterItem1 = I;
      else if (!FSplitterItem2) {
        FSplitterItem2 = I;
        break;
      }
    }
  FSplitterItemsResolved = true;
}

TkvSplitterItem* TkvSplitterPanel::SplitterItem1() const {
  ResolveItems();
  return FSplitterItem1;
}

TkvSplitterItem* TkvSplitterPanel::SplitterItem2() const {
  ResolveItems();
  return FSplitterItem2;
}

String TkvSplitterPanel::FreeName(const String& Prefix) const {
  TComponent* O = Owner();
  // Counts up from 1 to the first free name: with kvSplitterItem1 taken, the next is
  // kvSplitterItem2.
  for (int32_t N = 1;; ++N) {
    const String Name = Prefix + IntToStr(N);
    if (O ? O->FindComponent(Name) == nullptr : true) {
      // Without an owner the names only need to differ among the panel's children.
      bool Used = false;
      if (!O)
        for (TFmxObject* Child : Children()) Used = Used || SameText(Child->Name(), Name);
      if (!Used) return Name;
    }
  }
}

void TkvSplitterPanel::EnsureItems() {
  // Adding an item can set off ChangeChildren, which asks for missing items too. FEnsuring keeps
  // that from nesting.
  if (ComponentState().Contains(csDestroying) || FEnsuring) return;
  FEnsuring = true;
  ResolveItems();
  bool Made = false;
  while (!FSplitterItem1 || !FSplitterItem2) {
    auto* I = new TkvSplitterItem(Owner());
    I->SetName(FreeName(u"kvSplitterItem"));
    AddObject(I);
    // A single item left over counts as item 1, whichever it was before, so the new one takes
    // index 1 and not 0.
    I->SetIndex(FSplitterItem1 ? 1 : 0);
    FSplitterItemsResolved = false;
    ResolveItems();
    Made = true;
  }
  FEnsuring = false;
  if (Made) ResizePanels(false);
}

// Picks the item that a control added to the panel belongs in, by the control's position in panel
// coordinates. Null means it stays on the panel.
TkvSplitterItem* TkvSplitterPanel::RedirectTarget(TFmxObject* AObject) const {
  auto* C = dynamic_cast<TControl*>(AObject);
  // Effects, animations, the bars, the look and the items stay on the panel; so does a
  // control that is locked and not stored (the look and the panel's own bar are so).
  if (!C || dynamic_cast<TkvSplitterItem*>(C) || dynamic_cast<TkvSplitterBar*>(C) || C->Parent() == this ||
      (C->Locked() && !C->Stored()) || ComponentState().Contains(csDestroying))
    return nullptr;
  const TPointF P = C->Position()->Point();
  for (TkvSplitterItem* I : {SplitterItem1(), SplitterItem2()})
    if (I && I->BoundsRect().Contains(P)) return I;
  // A control in neither item goes into the first.
  return SplitterItem1();
}

void TkvSplitterPanel::DoAddObject(TFmxObject* AObject) {
  if (TkvSplitterItem* I = RedirectTarget(AObject)) {
    auto* C = static_cast<TControl*>(AObject);
    // The position changes from the panel's coordinates to the item's, so the control stays where
    // it was: at 130, with the item at 100, it goes to 30.
    const TPointF P = C->Position()->Point() - I->Position()->Point();
    I->AddObject(C);
    C->Position()->SetPoint(P);
    return;
  }
  TStyledControl::DoAddObject(AObject);
}

void TkvSplitterPanel::DoInsertObject(int32_t Index, TFmxObject* AObject) {
  if (TkvSplitterItem* I = RedirectTarget(AObject)) {
    auto* C = static_cast<TControl*>(AObject);
    const TPointF P = C->Position()->Point() - I->Position()->Point();
    // Index was meant for the panel's child list, so it is fitted to the item's, which may be
    // shorter.
    I->InsertObject(std::clamp(Index, 0, I->ChildrenCount()), C);
    C->Position()->SetPoint(P);
    return;
  }
  TStyledControl::DoInsertObject(Index, AObject);
}

void TkvSplitterPanel::DoRemoveObject(TFmxObject* AObject) {
  TStyledControl::DoRemoveObject(AObject);
  // Later code tests these pointers for null before use, so they must not outlast the child.
  if (AObject == FSplitterBar) FSplitterBar = nullptr;
  if (AObject == FPopupPanel) FPopupPanel = nullptr;
  FSplitterItemsResolved = false;
}

void TkvSplitterPanel::ChangeChildren() {
  TStyledControl::ChangeChildren();
  FSplitterItemsResolved = false;
  // An item freed leaves the list without DoRemoveObject: it is made again here. Not while
  // a stream is read (the panel's own, or its owner's when the constructor adds the bar):
  // the stream's items come after the bar, and Loaded makes what is still missing.
  const bool Loading =
      ComponentState().Contains(csLoading) || (Owner() && Owner()->ComponentState().Contains(csLoading));
  if (!FEnsuring && FSplitterBar && !ComponentState().Contains(csDestroying) && !Loading &&
      (!SplitterItem1() || !SplitterItem2()))
    EnsureItems();
}

void TkvSplitterPanel::Loaded() {
  TStyledControl::Loaded();
  EnsureItems();
  // Layouts asked for while csLoading was set did nothing, so one is due even when no item had to
  // be made.
  ResizePanels(false);
}

// --- Style ---

void TkvSplitterPanel::ApplyStyleLookup() {
  TStyledControl::ApplyStyleLookup();
  if (FSplitterBar) FSplitterBar->NeedStyleLookup();
}

// The panel and its own bar load the same style. The panel hides its copy of the bar elements, so
// only the bar shows them.
void TkvSplitterPanel::HideStyleElements() {
  for (const char16_t* Name : {u"hsplitterbar", u"hsplitterbarclosed", u"vsplitterbar", u"vsplitterbarclosed"})
    if (auto* C = dynamic_cast<TControl*>(FindStyleResource(Name))) C->SetVisible(false);
}

void TkvSplitterPanel::ApplyStyle() {
  TStyledControl::ApplyStyle();
  HideStyleElements();
}

void TkvSplitterPanel::SetIsClosed(bool Value) {
  if (Value == FIsClosed) return;
  FIsClosed = Value;
  // Switches between the open and closed elements at once, without a new style lookup.
  if (FSplitterBar) FSplitterBar->ApplyStyle();
  StartTriggerAnimation(this, u"IsClosed");
  ApplyTriggerEffect(this, u"IsClosed");
}

// --- Layout ---

bool TkvSplitterPanel::Showing() const { return Root() != nullptr && ParentedVisible(); }

// Fits item 1's length Pos to the limits. The minimums come before the maximums, and item 1's
// minimum before item 2's. With L 400, no bar and SplitterMin2 100, High is 300 and a Pos of 350
// becomes 300. A maximum of 0 is no limit.
float TkvSplitterPanel::ApplyLimits(float Pos, float L, float Bar) const {
  const float High = L - FSplitterMin2 - Bar;
  // A length already at one of the minimums' limits keeps it: when the two minimums do
  // not fit, the lowered length is below SplitterMin1 and would be raised again by the
  // next layout, and the raised one lowered by the next drag.
  const bool AtLimit = std::fabs(Pos - FSplitterMin1) < LengthEpsilon || std::fabs(Pos - High) < LengthEpsilon;
  if (Pos < FSplitterMin1 && !AtLimit) return FSplitterMin1;
  if (Pos > High && !AtLimit) return High;
  if (AtLimit) return Pos;
  if (FSplitterMax1 != 0 && Pos > FSplitterMax1) return FSplitterMax1;
  // Item 2's maximum is a lower bound for item 1: with L 400, no bar and SplitterMax2 150, a Pos
  // of 200 becomes 250.
  if (FSplitterMax2 != 0 && Pos < L - FSplitterMax2 - Bar) return L - FSplitterMax2 - Bar;
  return Pos;
}

void TkvSplitterPanel::Remember(float L, float Result) {
  const float Bar = ActualSplitterSize();
  FLastPercent = Result;
  // Item 1's own length (the layout less the bar, times the percentage), so a window
  // resize that keeps it keeps the very pixels.
  FLastPos = std::max(0.0f, L - Bar) * Result;
  FLastOFB = L - (FLastPos + Bar);
}

// Gives the percentage for a layout length L. A snapped item keeps its length first; then, on a
// window resize, a growing type keeps the other item's; otherwise the percentage holds. The limits
// come last. For stGrow1 with item 2 remembered at 300 and a bar of 2, an L of 602 gives Pos 300
// and 300 / 600 = 0.5.
float TkvSplitterPanel::CalcPercent(float L) {
  const float Bar = ActualSplitterSize();
  // Negative means nothing is remembered yet. Any change but a window resize makes the current
  // percentage the new base.
  if (FLastPercent < 0)
    Remember(L, FPercent);
  else if (!FScreenSizing)
    FLastPercent = FPercent;
  if (L - Bar <= 0) return FLastPercent;
  const float Start = (L - Bar) * FLastPercent;
  float Pos = Start;
  if (FSplitterType == stPopup) return FLastPercent;
  const bool Snapped1 = FSplitterSnapped1 >= 0;
  const bool Snapped2 = FSplitterSnapped2 >= 0;
  if (Snapped1)
    Pos = FSplitterSnapped1;
  else if (Snapped2)
    Pos = L - FSplitterSnapped2;
  else if (FScreenSizing) {
    if (FSplitterType == stGrow1)
      Pos = L - (FLastOFB + Bar);
    else if (FSplitterType == stGrow2)
      Pos = FLastPos;
  }
  if (!Snapped1 && !Snapped2) {
    if (Pos < FSplitterSnap1)
      Pos = FSplitterSnap1;
    else if (Pos > L - FSplitterSnap2 - Bar)
      Pos = L - FSplitterSnap2 - Bar;
  }
  Pos = ApplyLimits(Pos, L, Bar);
  // If nothing moved the length, the stored percentage goes back as it is, so repeated layouts add
  // no rounding error.
  const float Result = Pos != Start ? std::clamp(Pos / (L - Bar), 0.0f, 1.0f) : FLastPercent;
  // A window resize leaves the remembered split alone. A window narrowed until a limit takes hold
  // gets its old split back when it is widened.
  if (!FScreenSizing) Remember(L, Result);
  return Result;
}

// Rounds to a whole physical pixel of the scene, not of the panel, which may itself start between
// pixels. With the panel at 0.5, P 10.2 and scale 2, 21.4 rounds to 21, which is 10.5 in the scene
// and 10 in the panel. Without a scene or a scale P is unchanged.
float TkvSplitterPanel::AlignToPixel(float P) const {
  IScene* S = Scene();
  if (!S) return P;
  const float Scale = S->GetSceneScale();
  if (Scale <= 0) return P;
  const TPointF A = LocalToAbsolute(TPointF(0, 0));
  const float O = FSplitterLayout == slHorizontal ? A.X : A.Y;
  return std::round((O + P) * Scale + 0.0001f) / Scale - O;
}

// Lays out both items and the bar from FPercent. ScreenSizing tells a change of the panel's size
// from a change of the split: only the first lets a growing type keep its other item's length.
void TkvSplitterPanel::ResizePanels(bool ScreenSizing) {
  // Setting bounds can lead back here; FInResize makes such a nested call do nothing.
  if (ComponentState().Contains(csLoading) || ComponentState().Contains(csDestroying) || FInResize) return;
  TkvSplitterItem* I1 = SplitterItem1();
  TkvSplitterItem* I2 = SplitterItem2();
  if (!I1 || !I2) return;
  FInResize = true;
  auto* Form = dynamic_cast<TkvForm*>(FormOf(this));
  bool RedrawLocked = false;
  if (Form && !Form->IsPaintLocked()) {
    // Painting is locked only if a listener sets RedrawLocked in answer. The same flag governs the
    // unlock below, which keeps the two paired.
    TMessageManager::DefaultManager().SendMessage(this,
                                                  new TkvSetRedrawMessage(this, TkvSetRedrawFlag::Lock, &RedrawLocked));
    if (RedrawLocked) Form->LockPaint();
  }
  BeginUpdate();
  FScreenSizing = ScreenSizing && (Showing() || (FSplitterType == stGrow1 && FDefaultSnapped2) ||
                                   (FSplitterType == stGrow2 && FDefaultSnapped1));
  // A popup type rests with its popup item at no length: PopupIndex 1 closes item 1, any other
  // value item 2.
  if (FSplitterType == stPopup) FPercent = FPopupIndex == 1 ? 0 : 1;
  const bool Vertical = FSplitterLayout == slVertical;
  if (FSplitterBar) FSplitterBar->SetCursor(Vertical ? crVSplit : crHSplit);
  const float L = LayoutSize();
  FPercent = CalcPercent(L);
  // Read after CalcPercent, which may have opened or closed an item and so changed the thickness.
  const float Bar = ActualSplitterSize();
  float P = AlignToPixel(std::max(0.0f, L - Bar) * FPercent);
  // Rounding to a pixel can carry the position past the end.
  P = std::clamp(P, 0.0f, std::max(0.0f, L - Bar));
  const float Q = std::max(0.0f, L - P - Bar);
  // A bar of 2 gets 3 more on either side, which makes the 8 of MinHitThickness.
  const float Extra = std::max(0.0f, MouseSplitterSize() - Bar) / 2;
  if (Vertical) {
    I1->SetBoundsFromPanel(TRectF(0, 0, Width(), P));
    I2->SetBoundsFromPanel(TRectF(0, Height() - Q, Width(), Height()));
    if (FSplitterBar) {
      FSplitterBar->SetBounds(0, P, Width(), Bar);
      FSplitterBar->TouchTargetExpansion()->SetRect(TRectF(0, Extra, 0, Extra));
    }
  } else {
    I1->SetBoundsFromPanel(TRectF(0, 0, P, Height()));
    I2->SetBoundsFromPanel(TRectF(Width() - Q, 0, Width(), Height()));
    if (FSplitterBar) {
      FSplitterBar->SetBounds(P, 0, Bar, Height());
      FSplitterBar->TouchTargetExpansion()->SetRect(TRectF(Extra, 0, Extra, 0));
    }
  }
  // The bar's touch area can overlap the items, so it has to be the last child to get the press.
  if (FSplitterBar && FSplitterBar->Index() != ChildrenCount() - 1) FSplitterBar->BringToFront();
  // InternalSetPercent compares with this to skip a layout that would move nothing.
  FLastSplitterPos = P;
  EndUpdate();
  if (FInSplitterMove) Repaint();
  if (RedrawLocked) {
    bool Flush = false;
    TMessageManager::DefaultManager().SendMessage(this,
                                                  new TkvSetRedrawMessage(this, TkvSetRedrawFlag::UnLock, &Flush));
    // Nothing to flush on this platform: the compositor paces itself.
    Form->UnLockPaint();
    if (FInSplitterMove) Repaint();
  }
  FInResize = false;
  // Raised after FInResize is cleared, so a handler that changes the split gets a layout of its
  // own.
  if (OnChange) OnChange(this);
}

void TkvSplitterPanel::InternalSetPercent(float Value) {
  const float X = std::clamp(Value, 0.0f, 1.0f);
  // Set before ActualSplitterSize is read below, so a closing percentage is measured with the
  // closed bar.
  FPercent = X;
  SetIsClosed(X == 0 || X == 1);
  if ((LayoutSize() - ActualSplitterSize()) * X != FLastSplitterPos) ResizePanels(false);
}

// A showing panel treats the value as a drag of its bar to that place, so limits and snaps apply:
// 0.25 with L 402 and a bar of 2 is position 100. A panel that is not showing stores the clamped
// value, and the limits wait for its next layout.
void TkvSplitterPanel::SetPercent(float Value) {
  if (Value == FPercent) return;
  const float L = LayoutSize();
  if (ComponentState().Contains(csLoading) || !FSplitterBar) {
    InternalSetPercent(Value);
  } else if (Showing()) {
    FSplitterBar->DragCompute(this, Value * (L - ActualSplitterSize()));
    FSplitterBar->ApplyStep(this);
  } else {
    FPercent = std::clamp(Value, 0.0f, 1.0f);
    SetIsClosed(FPercent == 0 || FPercent == 1);
  }
  // Whatever the limits made of the value is the split that later window resizes start from.
  Remember(L, FPercent);
}

void TkvSplitterPanel::Resize() {
  TStyledControl::Resize();
  // A hidden panel skips this; AncestorVisibleChanged makes up for it when the panel shows.
  if (Showing()) ResizePanels(true);
}

void TkvSplitterPanel::AncestorVisibleChanged(bool Visible) {
  TStyledControl::AncestorVisibleChanged(Visible);
  if (Showing()) ResizePanels(true);
}

// --- Popup ---

void TkvSplitterPanel::PopupPositions(float& Start, float& End) const {
  const bool Vertical = FSplitterLayout == slVertical;
  const float T = Vertical ? FPopupPanel->Position()->Y() : FPopupPanel->Position()->X();
  const float H = Vertical ? FPopupPanel->Height() : FPopupPanel->Width();
  if (FPopupPanel == FSplitterItem1) {
    Start = H - FPopupSize;
    End = 0;
  } else {
    Start = T;
    End = Vertical ? T + H - FPopupSize : T - FPopupSize;
  }
}

// Puts the popup at V in its full PopupSize, moves the bar along and keeps FPopupAbsoluteRect as
// the area the two cover.
void TkvSplitterPanel::PlacePopup(float V, bool Events) {
  if (!FPopupPanel) return;
  const bool Vertical = FSplitterLayout == slVertical;
  const float Old = Vertical ? FPopupPanel->Position()->Y() : FPopupPanel->Position()->X();
  // Closing is told from opening by whether V is nearer to the start than the old position.
  const bool TowardsStart = std::fabs(V - FPopupStartPos) < std::fabs(Old - FPopupStartPos);
  if (Vertical)
    FPopupPanel->SetBoundsFromPanel(TRectF(0, V, Width(), V + FPopupSize));
  else
    FPopupPanel->SetBoundsFromPanel(TRectF(V, 0, V + FPopupSize, Height()));
  FPopupAbsoluteRect = FPopupPanel->AbsoluteRect();
  if (FSplitterBar) {
    const float Bar = ActualSplitterSize();
    // The bar sits on the popup's edge that faces the other item.
    const float B = FPopupPanel == FSplitterItem1 ? V + FPopupSize : V - Bar;
    if (Vertical)
      FSplitterBar->SetBounds(0, B, Width(), Bar);
    else
      FSplitterBar->SetBounds(B, 0, Bar, Height());
    FPopupAbsoluteRect = TRectF::Union(FPopupAbsoluteRect, FSplitterBar->AbsoluteRect());
  }
  // Moving back, the listener hears it before the repaint; moving out, after.
  if (Events && TowardsStart && OnAnimate) OnAnimate(this);
  Repaint();
  if (Events && !TowardsStart && OnAnimate) OnAnimate(this);
}

// Moves the popup in a loop that handles messages and returns when the slide is over. Other code
// runs meanwhile and may end the popup, hence the test of FPopupPanel in the loop.
void TkvSplitterPanel::Slide(float From, float To, bool PrePlace) {
  Ref<IFMXTimerService> Timer = TPlatformServices::Current().GetPlatformService<IFMXTimerService>();
  // Without a clock, or when the program is ending, the popup goes straight to its end position.
  if (!Timer || Terminating()) {
    PlacePopup(To, true);
    return;
  }
  // On opening the item still has its closed bounds. It is placed at full size first, so that
  // LockBackground has something to picture.
  if (PrePlace) PlacePopup(To, false);
  TkvSplitterItem* Items[2] = {SplitterItem1(), SplitterItem2()};
  for (TkvSplitterItem* I : Items)
    if (I) I->LockBackground();
  PlacePopup(From, true);
  const double Start = Timer->GetTick();
  float Last = From;
  while (true) {
    // The time is capped so that the last step reaches exactly 1. After 0.15 s the ratio is 0.5, G
    // is 0.5 and the popup is halfway.
    const double T = std::min(Timer->GetTick() - Start, SlideSeconds);
    const double G = EaseInOutQuad(T / SlideSeconds);
    const float V = AlignToPixel(From + (To - From) * float(G));
    // Steps that fall on the same pixel are skipped, and with them the repaint and OnAnimate.
    if (std::fabs(V - Last) >= 0.001f) {
      PlacePopup(V, true);
      Last = V;
    }
    if (G >= 1 || Terminating() || !FPopupPanel) break;
    Application()->ProcessMessages();
  }
  for (TkvSplitterItem* I : Items)
    if (I) I->UnLockBackground();
  // The steps were rounded to pixels; this sets the exact end.
  PlacePopup(To, false);
}

void TkvSplitterPanel::SetPopupSize(float Value) {
  if (Value == FPopupSize) return;
  const float Old = FPopupSize;
  FPopupSize = Value;
  if (!FPopupPanel) return;
  // Only the position that depends on the length moves: the start of item 1 (H - P), the
  // end of item 2 (T + H - P, or T - P).
  if (FPopupPanel == FSplitterItem1)
    FPopupStartPos += Old - Value;
  else
    FPopupEndPos += Old - Value;
  // An open popup is resized where it stands, without a slide or OnAnimate.
  PlacePopup(FPopupEndPos, false);
}

void TkvSplitterPanel::Popup() {
  if (ShownPopupRef() || ComponentState().Contains(csDestroying) || Terminating()) return;
  TkvSplitterItem* Panel = FPopupIndex == 1 ? SplitterItem1() : FPopupIndex == 2 ? SplitterItem2() : nullptr;
  if (!Panel) return;
  // Called before the positions are computed, so a PopupSize set by the handler still counts.
  if (OnPopup) OnPopup(this);
  FPopupPanel = Panel;
  // The popup slides over the other item, so it goes in front, and the bar in front of it.
  Panel->BringToFront();
  if (FSplitterBar) FSplitterBar->BringToFront();
  PopupPositions(FPopupStartPos, FPopupEndPos);
  FMouseHookId = TkvMessageHook::SubscribeMouse([this](TObject* S, TMessageBase* M) { HookMessage(S, M); });
  FActivateHookId =
      TkvMessageHook::SubscribeOther([this](TObject* S, TMessageBase* M) { HookMessage(S, M); }, etActivateApp);
  // HookMessage answers only for the panel named here, and the slide handles messages, so this is
  // set first.
  ShownPopupRef() = this;
  Slide(FPopupStartPos, FPopupEndPos, true);
}

void TkvSplitterPanel::CloseUp() {
  if (ShownPopupRef() != this || !FPopupPanel) return;
  if (FMouseHookId) TkvMessageHook::UnsubscribeMouse(FMouseHookId);
  if (FActivateHookId) TkvMessageHook::UnsubscribeOther(FActivateHookId, etActivateApp);
  FMouseHookId = 0;
  FActivateHookId = 0;
  // Cleared before the slide, whose message loop could bring another CloseUp; the test at the top
  // then turns it away.
  ShownPopupRef() = nullptr;
  if (!ComponentState().Contains(csDestroying)) Slide(FPopupEndPos, FPopupStartPos, false);
  FPopupPanel = nullptr;
  FPopupAbsoluteRect = TRectF();
  if (ComponentState().Contains(csDestroying)) return;
  // The slide leaves the item at full size in its start position; the layout gives it its resting
  // bounds again.
  ResizePanels(false);
  if (OnClose) OnClose(this);
}

// Closes the popup on an application message or on a press outside it. A press on the bar, the
// popup item or anything within the item leaves it open.
void TkvSplitterPanel::HookMessage(TObject* /*Sender*/, TMessageBase* M) {
  if (ShownPopupRef() != this || !FPopupPanel) return;
  if (dynamic_cast<TkvHookMsgActApp*>(M)) {
    CloseUp();
    return;
  }
  auto* Mouse = dynamic_cast<TkvHookMsgMouse*>(M);
  if (!Mouse || Mouse->FMouseState != msDown) return;
  TFmxObject* Control = Mouse->Control();
  if (Control && (Control == FSplitterBar || Control == FPopupPanel || FPopupPanel->IsChild(Control))) return;
  // The items take no mouse themselves: a press on the popup's bare area is inside too.
  if (Mouse->Form() == FormOf(this) && FPopupPanel->AbsoluteRect().Contains(Mouse->FFormPos)) return;
  // The handler is asked about the pressed control and then its parents in turn, so excusing a
  // container covers what lies inside it.
  if (OnCloseupException && Control)
    for (TFmxObject* C = Control; C; C = C->Parent())
      if (auto* Ctl = dynamic_cast<TControl*>(C); Ctl && OnCloseupException(this, Ctl)) return;
  CloseUp();
}

// ---------------------------------------------------------------------------

void RegisterKVSplitterPanelClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterFmxControlsClasses();
  const TTypeInfo* Layout = RegisterEnumTypeInfo(u"TkvSplitterLayout", {u"slVertical", u"slHorizontal"});
  const TTypeInfo* Type = RegisterEnumTypeInfo(u"TkvSplitterType", {u"stPercent", u"stGrow1", u"stGrow2", u"stPopup"});
  Publish<TkvSplitterItem, TStyledControl>().Ordinal(u"LayoutIndex", &TkvSplitterItem::LayoutIndex,
                                                     &TkvSplitterItem::SetLayoutIndex, -1);
  Publish<TkvSplitterBar, TStyledControl>();
  Publish<TkvInternalSplitterBar, TkvSplitterBar>();
  // IsClosed is published without a setter, because it follows from Percent.
  Publish<TkvSplitterPanel, TStyledControl>()
      .Ordinal(u"IsClosed", &TkvSplitterPanel::IsClosed, nullptr)
      .Ordinal(u"DefaultSnapped1", &TkvSplitterPanel::DefaultSnapped1, &TkvSplitterPanel::SetDefaultSnapped1, false)
      .Ordinal(u"DefaultSnapped2", &TkvSplitterPanel::DefaultSnapped2, &TkvSplitterPanel::SetDefaultSnapped2, false)
      .Float(u"Percent", &TkvSplitterPanel::Percent, &TkvSplitterPanel::SetPercent, 0.5)
      .Ordinal(u"PopupIndex", &TkvSplitterPanel::PopupIndex, &TkvSplitterPanel::SetPopupIndex, 0)
      .Float(u"PopupSize", &TkvSplitterPanel::PopupSize, &TkvSplitterPanel::SetPopupSize, 0)
      .Ordinal(u"SplitterColor", &TkvSplitterPanel::SplitterColor, &TkvSplitterPanel::SetSplitterColor, 0u)
      .Enum(u"SplitterLayout", Layout, &TkvSplitterPanel::SplitterLayout, &TkvSplitterPanel::SetSplitterLayout,
            slVertical)
      .Float(u"SplitterMin1", &TkvSplitterPanel::SplitterMin1, &TkvSplitterPanel::SetSplitterMin1)
      .Float(u"SplitterMin2", &TkvSplitterPanel::SplitterMin2, &TkvSplitterPanel::SetSplitterMin2)
      .Float(u"SplitterMax1", &TkvSplitterPanel::SplitterMax1, &TkvSplitterPanel::SetSplitterMax1)
      .Float(u"SplitterMax2", &TkvSplitterPanel::SplitterMax2, &TkvSplitterPanel::SetSplitterMax2)
      .Float(u"SplitterSize", &TkvSplitterPanel::SplitterSize, &TkvSplitterPanel::SetSplitterSize, 1)
      .Float(u"SplitterSizeClosed", &TkvSplitterPanel::SplitterSizeClosed, &TkvSplitterPanel::SetSplitterSizeClosed, 10)
      .Float(u"SplitterSnap1", &TkvSplitterPanel::SplitterSnap1, &TkvSplitterPanel::SetSplitterSnap1)
      .Float(u"SplitterSnap2", &TkvSplitterPanel::SplitterSnap2, &TkvSplitterPanel::SetSplitterSnap2)
      .Enum(u"SplitterType", Type, &TkvSplitterPanel::SplitterType, &TkvSplitterPanel::SetSplitterType, stPercent)
      .Event(u"OnChange", &TkvSplitterPanel::OnChange)
      .Event(u"OnPopup", &TkvSplitterPanel::OnPopup)
      .Event(u"OnClose", &TkvSplitterPanel::OnClose)
      .Event(u"OnAnimate", &TkvSplitterPanel::OnAnimate)
      .Event(u"OnAfterSize", &TkvSplitterPanel::OnAfterSize);
  // Registration by name lets a form's stream create these classes.
  RegisterClass<TkvSplitterItem>(u"TkvSplitterItem");
  RegisterClass<TkvSplitterBar>(u"TkvSplitterBar");
  RegisterClass<TkvInternalSplitterBar>(u"TkvInternalSplitterBar");
  RegisterClass<TkvSplitterPanel>(u"TkvSplitterPanel");
}
