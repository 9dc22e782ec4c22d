/*
 * Gives the kit's forms their shared behaviour and offers free functions for lookup, geometry,
 * focus, painting and layout of controls. The lookups climb from an object to its root and then
 * treat that root as a form or as the holder of the focus. TkvForm works through a message handle
 * and the default message manager: its constructor subscribes, the first paint after showing posts
 * the message that starts loading, and its destructor takes the subscriptions back. Window
 * operations go through the platform's window service and are skipped where it or the window is
 * absent.
 */
#include "KV.Forms.FMX.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <cassert>

#include "FMX.Graphics.h"
#include "FMX.Platform.h"
#include "FMX.StdCtrls.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.MenuUtils.FMX.h"
#include "KV.Messages.FMX.h"
#include "KV.MsgHandler.h"
#include "KV.StyleResource.FMX.h"
#include "KVctrl.Popup.FMX.h"
#include "System.SysUtils.h"
#include "System.Thread.h"
#include "System.TypInfo.h"
#include "System.UITypes.h"

namespace {

TFmxObject* RootObject(TFmxObject* AObject) {
  // Null input and an object without a root both give null, and the lookups built on this rely on
  // that instead of checking first.
  if (!AObject) return nullptr;
  IRoot* R = AObject->Root();
  return R ? R->GetObject() : nullptr;
}

IRootControls* RootControlsOf(TFmxObject* AObject) { return dynamic_cast<IRootControls*>(RootObject(AObject)); }

bool InSet(TAlignLayout A, std::initializer_list<TAlignLayout> Set) {
  return std::find(Set.begin(), Set.end(), A) != Set.end();
}

// Trims R by a covering rectangle C: only a C that spans R's whole width or whole height
// takes something off.
void TrimBy(TRectF& R, const TRectF& C) {
  if (R.IsEmpty()) return;
  if (C.Left <= R.Left && C.Right >= R.Right) {
    if (C.Top <= R.Top && C.Bottom >= R.Bottom) {
      R = TRectF();
      return;
    }
    // The cover must reach one edge of R, since the result has to stay a single rectangle. With R
    // from 0 to 100 in height, a full-width cover from 80 to 120 sets Bottom to 80, while one from
    // 40 to 60 changes nothing.
    if (C.Top > R.Top && C.Top < R.Bottom && C.Bottom >= R.Bottom)
      R.Bottom = C.Top;
    else if (C.Top <= R.Top && C.Bottom > R.Top && C.Bottom < R.Bottom)
      R.Top = C.Bottom;
  }
  if (C.Top <= R.Top && C.Bottom >= R.Bottom) {
    if (C.Left <= R.Left && C.Right >= R.Right) {
      R = TRectF();
      return;
    }
    if (C.Left > R.Left && C.Left < R.Right && C.Right >= R.Right)
      R.Right = C.Left;
    else if (C.Left <= R.Left && C.Right > R.Left && C.Right < R.Right)
      R.Left = C.Right;
  }
}

// Whether a sibling counts as something drawn over the rectangle.
bool CoversAsSibling(TFmxObject* Parent, TFmxObject* Sibling) {
  // A true answer also proves that the sibling is a TControl, which is what allows the callers
  // their static_cast.
  auto* C = dynamic_cast<TControl*>(Sibling);
  if (!C || !C->Visible()) return false;
  // The parent's own style object is part of its look and not something laid over it.
  if (auto* Styled = dynamic_cast<TStyledControl*>(Parent))
    if (Styled->ResourceLink() == Sibling) return false;
  return true;
}

void TrimByControl(TRectF& R, TControl* C) {
  TrimBy(R, C->AbsoluteRect());
  // A clipping control shows nothing outside the rectangle just taken off. Without clipping its
  // children may reach further, so each of them is trimmed as well.
  if (R.IsEmpty() || C->ClipChildren()) return;
  for (TFmxObject* Child : C->Children()) {
    if (!CoversAsSibling(C, Child)) continue;
    TrimByControl(R, static_cast<TControl*>(Child));
    if (R.IsEmpty()) return;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Lookup and state
// ---------------------------------------------------------------------------

TCommonCustomForm* GetParentForm(TFmxObject* AObject) { return dynamic_cast<TCustomForm*>(RootObject(AObject)); }

uintptr_t GetControlWindowHandle(TFmxObject* AObject) {
  TCommonCustomForm* F = GetParentForm(AObject);
  // The answer is 0 for an object without a form and for a form whose handle is not allocated yet.
  return F && F->HandleAllocated() ? F->GetContextHandle() : 0;
}

float GetControlScale(TFmxObject* AObject) {
  TCommonCustomForm* F = GetParentForm(AObject);
  if (!F || !F->HandleAllocated()) return 1.0f;
  return F->WindowScale();
}

bool IsControlShowing(TFmxObject* AObject) {
  if (auto* F = dynamic_cast<TCommonCustomForm*>(AObject)) return F->Visible();
  if (auto* C = dynamic_cast<TControl*>(AObject)) {
    // Visible parents are not enough: the question then passes to the form, so a visible control
    // on a hidden form answers false.
    if (!C->ParentedVisible()) return false;
    TCommonCustomForm* F = GetParentForm(C);
    return F && IsControlShowing(F);
  }
  return false;
}

TControl* GetRootFocused(TFmxObject* AObject) {
  IRootControls* R = RootControlsOf(AObject);
  if (!R || !R->GetFocused()) return nullptr;
  return dynamic_cast<TControl*>(R->GetFocused()->GetObject());
}

bool ContainsFocus(TControl* AControl) {
  TControl* F = GetRootFocused(AControl);
  // IsChildOf counts the object itself as its own child, so a control that has the focus also
  // contains it.
  return F && IsChildOf(F, AControl);
}

bool IsFocusedControl(TControl* AControl) { return AControl && GetRootFocused(AControl) == AControl; }

bool IsChildOf(const TFmxObject* AObject, const TFmxObject* AParent) {
  if (!AParent) return false;
  for (const TFmxObject* O = AObject; O; O = O->Parent())
    if (O == AParent) return true;
  return false;
}

TPointF GetMousePos() {
  Ref<IFMXMouseService> S = TPlatformServices::Current().GetPlatformService<IFMXMouseService>();
  return S ? S->GetMousePos() : TPointF(0, 0);
}

bool IsKeyDownPending() {
  Ref<IFMXInputQueueService> S = TPlatformServices::Current().GetPlatformService<IFMXInputQueueService>();
  return S && S->PendingKeyDowns() > 0;
}

int32_t GetScrollBarWidth() {
  Ref<IDeviceBehavior> S = TPlatformServices::Current().GetPlatformService<IDeviceBehavior>();
  if (S) {
    TDeviceClass C = S->GetDeviceClass(nullptr);
    if (C == TDeviceClass::Phone || C == TDeviceClass::MediaPlayer || C == TDeviceClass::Tablet) return 7;
  }
  return 18;
}

TSizeF GetDefaultEditSize(TControl* /*AControl*/) {
  Ref<IFMXDefaultMetricsService> S = TPlatformServices::Current().GetPlatformService<IFMXDefaultMetricsService>();
  if (S && S->SupportsDefaultSize(TComponentKind::Edit)) {
    TSize Size = S->GetDefaultSize(TComponentKind::Edit);
    return TSizeF(float(Size.cx), float(Size.cy));
  }
  // Used when there is no metrics service or it has no default size for an edit.
  return TSizeF(150, 22);
}

float GetCaptionTextWidth(TControl* AControl) {
  auto* Caption = dynamic_cast<ICaption*>(AControl);
  IScene* Scene = AControl ? AControl->Scene() : nullptr;
  TCanvas* Canvas = Scene ? Scene->GetCanvas() : nullptr;
  if (!Caption || !Canvas) return 0;
  // The control's own font has to be set before measuring, or the width would follow whatever font
  // the canvas held last. Controls without text settings are measured with that font.
  if (auto* T = dynamic_cast<ITextSettings*>(AControl)) Canvas->SetFont(T->GetResultingTextSettings()->Font());
  return Canvas->TextWidth(Caption->GetText());
}

String UniqueComponentName(TComponent* AOwner, const String& APrefix) {
  // Numbers start at 1 and rise until neither a form nor a component of AOwner has the name. With
  // the prefix "Panel" and an existing form Panel1, the answer is Panel2. Without an owner only
  // the forms are checked.
  for (int32_t N = 1;; ++N) {
    String Name = Format(u"%s%d", {APrefix, N});
    if (Screen()->FindForm(Name)) continue;
    if (AOwner && AOwner->FindComponent(Name)) continue;
    return Name;
  }
}

// ---------------------------------------------------------------------------
// Geometry of one control
// ---------------------------------------------------------------------------

float GetOuterWidth(const TControl* C) { return C->Width() + C->Margins()->Left() + C->Margins()->Right(); }
float GetOuterHeight(const TControl* C) { return C->Height() + C->Margins()->Top() + C->Margins()->Bottom(); }
TSizeF GetOuterSize(const TControl* C) { return TSizeF(GetOuterWidth(C), GetOuterHeight(C)); }
float GetInnerWidth(const TControl* C) { return C->Width() - C->Padding()->Left() - C->Padding()->Right(); }
float GetInnerHeight(const TControl* C) { return C->Height() - C->Padding()->Top() - C->Padding()->Bottom(); }
float GetOuterRight(const TControl* C) { return C->BoundsRect().Right + C->Margins()->Right(); }
float GetOuterBottom(const TControl* C) { return C->BoundsRect().Bottom + C->Margins()->Bottom(); }

void PlaceRightOf(const TControl* AAnchor, TControl* AControl) {
  // Both margins count towards the gap: an anchor at 10 with width 50 and right margin 4 puts a
  // control with left margin 6 at X 70. The two controls need the same parent, because bounds and
  // position are in parent coordinates.
  AControl->Position()->SetX(GetOuterRight(AAnchor) + AControl->Margins()->Left());
}

void PlaceBelow(const TControl* AAnchor, TControl* AControl) {
  AControl->Position()->SetY(GetOuterBottom(AAnchor) + AControl->Margins()->Top());
}

void PlaceLeftOf(const TControl* AAnchor, TControl* AControl) {
  // Position is the left edge, so the control's width is taken off too: an anchor at 100 with left
  // margin 5 puts a control of width 30 and right margin 2 at X 63.
  float AnchorOuterLeft = AAnchor->BoundsRect().Left - AAnchor->Margins()->Left();
  AControl->Position()->SetX(AnchorOuterLeft - AControl->Width() - AControl->Margins()->Right());
}

bool ChildOverflowsRight(const TControl* AControl) {
  if (!AControl->Visible()) return false;
  const TControl* P = AControl->ParentControl();
  if (!P) return false;
  // The comparison is strict, so a child whose outer edge meets the parent's inner edge exactly
  // still fits.
  return AControl->Position()->X() + AControl->Width() + AControl->Margins()->Right() >
         P->Width() - P->Padding()->Right();
}

bool AnyChildOverflows(const TControl* ALayout) {
  for (TFmxObject* Child : ALayout->Children())
    if (auto* C = dynamic_cast<TControl*>(Child); C && ChildOverflowsRight(C)) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Forms
// ---------------------------------------------------------------------------

void CenterOnScreen(TCommonCustomForm* AForm) { CenterInDisplay(AForm, TRectF()); }

void CenterInDisplay(TCommonCustomForm* AForm, const TRectF& ARect) {
  // Designed makes the form keep the bounds set below instead of having a position chosen for it
  // when it is shown.
  AForm->SetPosition(TFormPosition::Designed);
  TRectF Work = Screen()->DisplayFromRect(ARect).WorkArea;
  float W = float(AForm->Width());
  float H = float(AForm->Height());
  // Whole units are needed for SetBounds: a form 801 wide in a work area from 0 to 1920 would
  // start at 559.5 and is placed at 560.
  float L = std::round(Work.Left + (Work.Width() - W) / 2);
  float T = std::round(Work.Top + (Work.Height() - H) / 2);
  AForm->SetBounds(int32_t(L), int32_t(T), int32_t(W), int32_t(H));
}

bool IsOutsideWorkArea(const TControl* AControl) {
  TRectF R = AControl->AbsoluteRect();
  // Absolute coordinates belong to the scene, not the screen, so the corner goes through the
  // control's local coordinates before it is compared with a display's work area.
  TPointF TL = AControl->LocalToScreen(AControl->AbsoluteToLocal(R.TopLeft()));
  TRectF S(TL, R.Width(), R.Height());
  TRectF Work = Screen()->DisplayFromRect(S).WorkArea;
  return !Work.Contains(S);
}

void SizeFormInWorkArea(TCommonCustomForm* AForm, TSizeF AClientSize) {
  AClientSize.cx = std::max(AClientSize.cx, 300.0f);
  AClientSize.cy = std::max(AClientSize.cy, 300.0f);
  TSizeF Client = AForm->ClientSize();
  // The requested size is for the client area, so the frame is added as the difference between
  // outer and client size. A form 816 wide with a client width of 800 adds 16.
  float W = AClientSize.cx + (float(AForm->Width()) - Client.cx);
  float H = AClientSize.cy + (float(AForm->Height()) - Client.cy);
  TPointF Centre = AForm->BoundsF().CenterPoint();
  // The form grows or shrinks around its present centre, and is shifted only if that leaves the
  // work area.
  TRectF R(Centre.X - W / 2, Centre.Y - H / 2, Centre.X + W / 2, Centre.Y + H / 2);
  TRectF Work = Screen()->DisplayFromForm(AForm).WorkArea;
  if (!Work.IsEmpty()) {
    // Shrinking comes first: once R is no larger than the work area, the shifts below can bring
    // all four edges inside.
    if (R.Width() > Work.Width()) R.SetWidth(Work.Width());
    if (R.Height() > Work.Height()) R.SetHeight(Work.Height());
    if (R.Right > Work.Right) R.Offset(Work.Right - R.Right, 0);
    if (R.Bottom > Work.Bottom) R.Offset(0, Work.Bottom - R.Bottom);
    if (R.Left < Work.Left) R.Offset(Work.Left - R.Left, 0);
    if (R.Top < Work.Top) R.Offset(0, Work.Top - R.Top);
  }
  AForm->SetBoundsF(R);
}

// ---------------------------------------------------------------------------
// Painting and focus
// ---------------------------------------------------------------------------

void InvalidateControl(TControl* AControl) {
  TCommonCustomForm* F = GetParentForm(AControl);
  // A control without a form leaves F null, and dynamic_cast of null is null again, so nothing is
  // called on it.
  if (dynamic_cast<IPaintControl*>(F)) F->AddUpdateRect(AControl->UpdateRect());
}

void PaintFormNow(TControl* AControl) {
  TCommonCustomForm* F = GetParentForm(AControl);
  if (dynamic_cast<IPaintControl*>(F)) F->PaintUpdateRects();
}

void SafeSetFocusControl(TControl* AControl) {
  if (!AControl) return;
  // The base form and the overlay form add their own deferred focus; every other root
  // focuses from the main-thread call queue.
  TCommonCustomForm* Form = GetParentForm(AControl);
  if (auto* F = dynamic_cast<TkvForm*>(Form)) {
    F->SafeSetFocus(AControl);
    return;
  }
  if (auto* F = dynamic_cast<TkvOverlayForm*>(Form)) {
    F->SafeSetFocus(AControl);
    return;
  }
  // The queued call may run after the control is gone, so it holds a watch instead of the bare
  // pointer and reads the control only when it runs.
  auto Watch = std::make_shared<TkvControlFreeWatch>(AControl);
  TThread::ForceQueue(nullptr, [Watch] {
    TControl* C = Watch->Control;
    if (C && !C->ComponentState().Contains(csDestroying)) C->SetFocus();
  });
}

void DrawDragHighlightFrame(TControl* AControl, const TRectF& ARect, bool AKeepStrokeColour) {
  TCanvas* Canvas = AControl->Canvas();
  if (!Canvas) return;
  TCanvasSaveState* State = Canvas->SaveState();
  // With this matrix ARect is read in the control's own coordinates.
  Canvas->SetMatrix(AControl->AbsoluteMatrix());
  TStrokeBrush* S = Canvas->Stroke();
  S->SetKind(TBrushKind::Solid);
  S->SetThickness(3);
  S->SetCap(TStrokeCap::Flat);
  S->SetJoin(TStrokeJoin::Miter);
  S->SetDash(TStrokeDash::Solid);
  if (!AKeepStrokeColour) S->SetColor(0xB2005ACC);
  TRectF R = ARect;
  // A stroke 3 thick lies half on each side of its line, so moving the line in by 1.5 keeps the
  // whole frame inside ARect.
  R.Inflate(-1.5f, -1.5f);
  Canvas->DrawRect(R, 1, 1, AllCorners, 1);
  Canvas->RestoreState(State);
}

// ---------------------------------------------------------------------------
// Layout operations
// ---------------------------------------------------------------------------

bool CalcContentSize(TFmxObject* AContainer, float& AWidth, float& AHeight) {
  using A = TAlignLayout;
  auto* Container = dynamic_cast<TControl*>(AContainer);
  // A container that takes its size from its surroundings, or has no children, answers false and
  // leaves the caller's width and height untouched.
  if (!Container || InSet(Container->Align(), {A::Client, A::Contents, A::Scale}) || Container->ChildrenCount() == 0)
    return false;
  float MaxW = 0, MaxH = 0, SumW = 0, SumH = 0;
  for (TFmxObject* Child : Container->Children()) {
    auto* C = dynamic_cast<TControl*>(Child);
    if (!C || !C->Visible()) continue;
    A Al = C->Align();
    // These children take their size from the container, so counting them would make its present
    // size the least it could ever need.
    if (InSet(Al, {A::Client, A::Contents, A::Fit, A::FitLeft, A::FitRight})) continue;
    // An automatically sized label already has the size its text takes.
    float W = GetOuterWidth(C);
    float H = GetOuterHeight(C);
    if (Al == A::None) {
      MaxW = std::max(MaxW, C->Position()->X() + W + C->Margins()->Right());
      MaxH = std::max(MaxH, C->Position()->Y() + H + C->Margins()->Bottom());
    }
    // Alignments listed here stack downwards: heights add up while the widest child sets the
    // width. Two Top children of 100 by 20 and 80 by 30 need 100 by 50. Center and Scale stand in
    // both lists and count along both axes.
    bool Vertical =
        InSet(Al, {A::Top, A::Bottom, A::MostTop, A::MostBottom, A::HorzCenter, A::Vertical, A::Center, A::Scale});
    bool Horizontal =
        InSet(Al, {A::Left, A::Right, A::MostLeft, A::MostRight, A::VertCenter, A::Horizontal, A::Center, A::Scale});
    if (Vertical) {
      SumH += H;
      MaxW = std::max(MaxW, W);
    }
    if (Horizontal) {
      SumW += W;
      MaxH = std::max(MaxH, H);
    }
  }
  // The larger of the row's sum and the widest single child wins: Left children adding up to 40
  // beside a Top child 100 wide need 100, plus the padding.
  float NeededW = std::max(SumW, MaxW) + Container->Padding()->Left() + Container->Padding()->Right();
  float NeededH = std::max(SumH, MaxH) + Container->Padding()->Top() + Container->Padding()->Bottom();
  A Own = Container->Align();
  bool Result = false;
  // The container's own alignment decides which axis it may set. A Top container, for example,
  // gets a new height but keeps the width that came in.
  if (InSet(Own, {A::None, A::Left, A::Right, A::MostLeft, A::MostRight, A::Center, A::Vertical, A::Fit, A::FitLeft,
                  A::FitRight})) {
    Result = Result || NeededW != AWidth;
    AWidth = NeededW;
  }
  if (InSet(Own, {A::None, A::Top, A::Bottom, A::MostTop, A::MostBottom, A::Center, A::Horizontal, A::Fit, A::FitLeft,
                  A::FitRight})) {
    Result = Result || NeededH != AHeight;
    AHeight = NeededH;
  }
  // The result is already settled here. Snapping to whole pixels applies to both values, including
  // one the alignment left alone.
  TCanvas* Canvas = Container->Canvas();
  if (Canvas) {
    TPointF P = Container->Position()->Point();
    TRectF R = Canvas->AlignToPixel(TRectF(P, AWidth, AHeight));
    AWidth = R.Width();
    AHeight = R.Height();
  } else {
    AWidth = std::round(AWidth);
    AHeight = std::round(AHeight);
  }
  return Result;
}

void DistributeChildWidths(TControl* ALayout) {
  // Objects with a style name are left out, both as the layout and among its children.
  if (!ALayout || !ALayout->StyleName().empty()) return;
  std::vector<TControl*> Children;
  for (TFmxObject* Child : ALayout->Children()) {
    auto* C = dynamic_cast<TControl*>(Child);
    if (C && C->StyleName().empty() && C->Visible()) Children.push_back(C);
  }
  if (Children.empty()) return;
  ALayout->BeginUpdate();
  float Margins = 0;
  for (TControl* C : Children) Margins += C->Margins()->Left() + C->Margins()->Right();
  // Cutting to whole units keeps the row from growing past the inner width. Three children with 12
  // of margins in 310 get 99 each, and the remaining 1 stays free at the right.
  float Width = std::trunc((GetInnerWidth(ALayout) - Margins) / float(Children.size()));
  float X = ALayout->Padding()->Left();
  for (TControl* C : Children) {
    C->SetAlign(TAlignLayout::Left);
    C->SetBounds(X + C->Margins()->Left(), C->Position()->Y(), Width, C->Height());
    // The next child starts after this one's right margin, so the positions keep rising and the
    // Left alignment keeps the children in list order.
    X = GetOuterRight(C);
  }
  ALayout->EndUpdate();
}

// AEdge 2 means the left edge and 3 the right; AExtreme 2 takes the largest edge value as the
// target and 3 the smallest. AStretch tells for each control whether only that edge moves or the
// whole control shifts. Other codes, lists of unequal length and empty lists change nothing.
void AlignControlEdges(const std::vector<TControl*>& AControls, const std::vector<bool>& AStretch, int32_t AEdge,
                       int32_t AExtreme) {
  if ((AEdge != 2 && AEdge != 3) || (AExtreme != 2 && AExtreme != 3) || AControls.size() != AStretch.size() ||
      AControls.empty())
    return;
  auto EdgeOf = [AEdge](const TRectF& R) { return AEdge == 2 ? R.Left : R.Right; };
  size_t Ref = 0;
  for (size_t I = 1; I < AControls.size(); ++I) {
    float V = EdgeOf(AControls[I]->AbsoluteRect());
    float Best = EdgeOf(AControls[Ref]->AbsoluteRect());
    // Left edges of 10, 30 and 20 with AExtreme 2 make the second control the reference. On a tie
    // the earlier control stays, and the reference itself is never moved.
    if (AExtreme == 2 ? V > Best : V < Best) Ref = I;
  }
  TRectF RefRect = AControls[Ref]->AbsoluteRect();
  for (size_t I = 0; I < AControls.size(); ++I) {
    if (I == Ref) continue;
    TControl* C = AControls[I];
    TRectF R = C->AbsoluteRect();
    if (AEdge == 2) {
      if (AStretch[I])
        R.Left = RefRect.Left;
      else
        R.Offset(RefRect.Left - R.Left, 0);
    } else {
      if (AStretch[I])
        R.Right = RefRect.Right;
      else
        R.Offset(RefRect.Right - R.Right, 0);
    }
    // Stretching an edge past the opposite one leaves no width, and such a control keeps its old
    // place and alignment.
    if (!(R.Width() > 0)) continue;
    // The alignment has to go first, or the parent's layout would put the control back where it
    // was.
    C->SetAlign(TAlignLayout::None);
    TRectF P = R;
    // The edges were compared in absolute coordinates so that controls of different parents can be
    // lined up; the bounds are set in those of each parent.
    if (TControl* Parent = C->ParentControl()) P = Parent->AbsoluteToLocal(R);
    C->SetBoundsRect(P);
  }
}

// Starts from the layout's whole rectangle, cuts it to the client area and to clipping ancestors,
// then trims it by what is drawn above it. The answer is in the layout's own coordinates, and an
// empty one means nothing shows. Covers that take off no full band are ignored, so the answer can
// still contain covered spots.
TRectF GetVisibleRect(TControl* ALayout) {
  if (!ALayout || !ALayout->Visible()) return TRectF();
  TRectF R = ALayout->AbsoluteRect();
  if (auto* Form = dynamic_cast<TCommonCustomForm*>(RootObject(ALayout))) {
    TSizeF Client = Form->ClientSize();
    R.Intersect(TRectF(0, 0, Client.cx, Client.cy));
    if (R.IsEmpty()) return TRectF();
  }
  std::vector<TControl*> Chain{ALayout};
  for (TControl* P = ALayout->ParentControl(); P; P = P->ParentControl()) {
    if (!P->Visible()) return TRectF();
    if (P->ClipChildren() && !dynamic_cast<IContent*>(P)) {
      R.Intersect(P->AbsoluteRect());
      if (R.IsEmpty()) return TRectF();
    }
    Chain.push_back(P);
  }
  // Every level of the chain is checked, from the outermost ancestor inwards, because a sibling of
  // an ancestor can cover the layout just as its own siblings can.
  for (auto It = Chain.rbegin(); It != Chain.rend(); ++It) {
    TControl* C = *It;
    TFmxObject* Parent = C->Parent();
    if (!Parent) continue;
    const TFmxChildrenList& Siblings = Parent->Children();
    // Later children are drawn over earlier ones, so only siblings with a higher index than C can
    // hide it.
    for (int32_t I = Siblings.Count() - 1; I > C->Index(); --I) {
      if (!CoversAsSibling(Parent, Siblings[I])) continue;
      TrimByControl(R, static_cast<TControl*>(Siblings[I]));
      if (R.IsEmpty()) return TRectF();
    }
  }
  return ALayout->AbsoluteToLocal(R);
}

// ===========================================================================
// TkvForm
// ===========================================================================

namespace {

TkvForm*& CurrentModalFormRef() {
  static TkvForm* Current = nullptr;
  return Current;
}

Ref<IFMXWindowService> KvWindowService() {
  return TPlatformServices::Current().GetPlatformService<IFMXWindowService>();
}

// The modal run asks the form (a TkvForm) and then the popup that opened it (a
// TkvPopupForm's) before it shows the window: one callback, once per process, so that the
// order holds whichever kind of form comes first.
void InstallFormModalCallBack() {
  // The static initialiser makes the registration happen once however often this is called. The
  // popup form is asked only when the first call answers false.
  static const int32_t Id = AddModalCallBack(
      [](TCommonCustomForm* F) { return TkvForm::InModalCallBack(F) || TkvPopupForm::InModalCallBack(F); });
  (void)Id;
}

// The drop target below a control (or the control), for FindTarget.
TControl* FindDragTarget(TControl* C, const TPointF& AbsolutePoint, bool Designing) {
  if (!C->Visible() || !(C->AbsoluteEnabled() || Designing)) return nullptr;
  const TPointF P = C->AbsoluteToLocal(AbsolutePoint);
  const bool Inside = C->PointInObjectLocal(P.X, P.Y);
  // Nothing below a clipping control can be hit outside it. Without clipping the search goes on,
  // since a child may lie beyond its parent's edges.
  if (C->ClipChildren() && !Inside) return nullptr;
  const TFmxChildrenList& Children = C->Children();
  // The last child is drawn on top and is asked first. A control answers for itself only after all
  // its descendants have failed to.
  for (int32_t I = Children.Count() - 1; I >= 0; --I)
    if (auto* Child = dynamic_cast<TControl*>(Children[I]))
      if (TControl* Hit = FindDragTarget(Child, AbsolutePoint, Designing)) return Hit;
  if (Inside && C->HitTest() && (C->OnDragOver || C->HandlesDragOver())) return C;
  return nullptr;
}

}  // namespace

TkvForm* TkvForm::CurrentModalForm() { return CurrentModalFormRef(); }
void TkvForm::SetCurrentModalForm(TkvForm* Value) { CurrentModalFormRef() = Value; }

TkvForm::TkvForm(TComponent* AOwner) : TForm(AOwner) {
  InstallFormModalCallBack();
  // This callback and the two subscriptions below capture the bare form pointer, which is why the
  // destructor has to remove all three.
  FMsgHandle = TkvMsgHandler::CreateMsgHandle([this](const Ref<IkvMsgHandleMsg>& Msg) { MsgEvent(Msg); });
  TMessageManager& M = TMessageManager::DefaultManager();
  FBeforeShownId =
      M.SubscribeToMessage<TFormBeforeShownMessage>([this](TObject*, TMessageBase* Msg) { FormBeforeShown(Msg); });
  FColorChangedId = M.SubscribeToMessage<TkvInterfaceColorChangedMessage>([this](TObject*, TMessageBase*) {
    ApplyCaptionColor();
    InterfaceColorChanged();
  });
  ApplyCaptionColor();
}

TkvForm::~TkvForm() {
  TMessageManager& M = TMessageManager::DefaultManager();
  M.Unsubscribe<TFormBeforeShownMessage>(FBeforeShownId, true);
  M.Unsubscribe<TkvInterfaceColorChangedMessage>(FColorChangedId, true);
  TkvMsgHandler::RemoveHandle(FMsgHandle);
  FPendingFocus.clear();
}

void TkvForm::FormBeforeShown(TMessageBase* M) {
  auto* Msg = dynamic_cast<TFormBeforeShownMessage*>(M);
  // The message reaches every subscribed form, so each one picks out its own. The flag is set
  // before BeforeShown runs, so a repeated message does not call it again.
  if (!Msg || Msg->Value() != this || FBeforeShown || !FormState().Contains(TFmxFormState::Showing)) return;
  FBeforeShown = true;
  BeforeShown();
}

void TkvForm::MsgEvent(const Ref<IkvMsgHandleMsg>& Msg) {
  switch (Msg->Msg()) {
    case MsgInitialShown:
      if (FInitialShown) return;
      FInitialShown = true;
      StartLoading();
      break;
    case MsgFocusControl: {
      const int64_t Serial = Msg->wParam();
      auto It = std::find_if(FPendingFocus.begin(), FPendingFocus.end(),
                             [Serial](const auto& P) { return P.first == Serial; });
      // A number that is no longer in the list belongs to a request already dropped or served.
      if (It == FPendingFocus.end()) return;
      // The entry is moved out and erased before SetFocus, whose handlers may call SafeSetFocus
      // again and change the list, which would make the iterator invalid.
      std::shared_ptr<TObject> Watch = std::move(It->second);
      FPendingFocus.erase(It);
      TControl* C = static_cast<TkvControlFreeWatch*>(Watch.get())->Control;
      if (C && !C->ComponentState().Contains(csDestroying)) C->SetFocus();
      break;
    }
    default: break;
  }
}

void TkvForm::SafeSetFocus(TControl* Control) {
  if (!Control) return;
  // The message carries a number, not the control: a control freed before it arrives is
  // forgotten by its watch.
  const int64_t Serial = ++FFocusSerial;
  FPendingFocus.emplace_back(Serial, std::make_shared<TkvControlFreeWatch>(Control));
  FMsgHandle->PostMessage(MsgFocusControl, Serial, 0);
}

void TkvForm::ApplyCaptionColor() {
  if (!InterfaceColorSet()) return;
  // The window layer has no caption colour of its own here: the colour is read so that a
  // window service that offers one can take it.
  (void)TkvStyleResource::GetColor(u"kv.window.bk2.clr", u"");
}

void TkvForm::CreateHandle() {
  TForm::CreateHandle();
  ApplyCaptionColor();
}

void TkvForm::DoShow() {
  // PrepareForPaint waits for this flag, so paints that come before the form is shown do not start
  // the initial state.
  FShown = true;
  if (WindowState() == wsMaximized && !FWindowPlacementRect.IsEmpty()) {
    if (Ref<IFMXWindowService> W = KvWindowService(); W && W->HasWindow(this)) {
      const TRect& R = FWindowPlacementRect;
      // The normal bounds are given before the maximised state, so that restoring the window later
      // returns it to the stored rectangle.
      W->SetNormalBounds(this, TRectF(float(R.Left), float(R.Top), float(R.Right), float(R.Bottom)));
      W->SetWindowState(this, wsMaximized);
    }
    // The rectangle is used up by the first maximised show, even when no window service took it.
    FWindowPlacementRect = TRect();
  }
  TForm::DoShow();
}

void TkvForm::PrepareForPaint() {
  TForm::PrepareForPaint();
  if (!FShown || FInitialState) return;
  // The flag is set first, so a paint caused by SetInitialState does not enter here again.
  FInitialState = true;
  SetInitialState();
  // Posting instead of calling lets this paint go on; StartLoading runs when MsgEvent receives the
  // message.
  TkvMsgHandler::PostMessage(FMsgHandle, MsgInitialShown, 0, 0);
}

bool TkvForm::DoModalCallBack() {
  if (!OnModalCallBack) return false;
  // A handler that leaves Wait alone therefore answers true. Without a handler the answer is
  // false, which passes the question on to the popup form's callback.
  bool Wait = true;
  OnModalCallBack(this, Wait);
  return Wait;
}

bool TkvForm::InModalCallBack(TCommonCustomForm* Form) {
  auto* F = dynamic_cast<TkvForm*>(Form);
  return F ? F->DoModalCallBack() : false;
}

bool TkvForm::CanShowModal() const { return !Visible() && !FormState().Contains(TFmxFormState::Modal); }

TModalResult TkvForm::ShowModal() {
  // Remembers the form that was current before this one and puts it back on return as well as on
  // an exception. When modal form A opens modal form B, A is current again after B closes.
  struct TRestore {
    TkvForm* Previous = TkvForm::CurrentModalForm();
    ~TRestore() { TkvForm::SetCurrentModalForm(Previous); }
  } Restore;
  SetCurrentModalForm(this);
  TModalResult Result = mrNone;
  TkvMenuUtils::DisableAppMenuForMacDuring([&] { Result = TForm::ShowModal(); });
  return Result;
}

void TkvForm::FreeFormLater(TkvForm* Form) {
  if (!Form) return;
  Form->DestroyHandle();
  // The form's destructors unsubscribe from the main thread's message manager and drop
  // free notifications the main thread may be using: they run there, from its call queue
  // (and not at all when an owner frees the form first).
  Form->Release();
}

void TkvForm::LockPaint() {
  // Locks nest, and only the first one reaches the window service.
  if (++FLockPaintCount != 1) return;
  Ref<IFMXWindowService> W = KvWindowService();
  if (W && W->HasWindow(this) && W->IsWindowVisible(this)) {
    W->BeginPaintSuppression(this);
    // A form locked while it had no visible window never began a suppression; this flag keeps
    // UnLockPaint from ending one that was not started.
    FPaintSuppressed = true;
  }
}

bool TkvForm::UnLockPaint() {
  assert(FLockPaintCount > 0 && "UnLockPaint without LockPaint");
  // Only the call that releases the last lock answers true.
  if (--FLockPaintCount > 0) return false;
  FLockPaintCount = 0;
  if (FPaintSuppressed) {
    FPaintSuppressed = false;
    if (Ref<IFMXWindowService> W = KvWindowService(); W && W->HasWindow(this)) W->EndPaintSuppression(this);
  }
  return true;
}

// Also true before the first-shown message has been handled, even when nobody has called
// LockPaint.
bool TkvForm::IsPaintLocked() const { return !(FInitialShown && FLockPaintCount <= 0); }

void TkvForm::CheckFitInMonitorWorkArea() {
  if (WindowState() != wsNormal) return;
  const TDisplay D = Screen()->DisplayFromForm(this);
  TRectF B = BoundsF();
  const TRectF Work = D.WorkArea;
  TRectF Wide = Work;
  if (Ref<IFMXWindowService> W = KvWindowService(); W && W->HasWindow(this)) {
    const TWindowBorder M = W->GetFrameMargins(this);
    // The left, right and bottom limits are widened by the frame margins, so those margins may
    // hang over the work area. The top is not widened, so the form's top edge has to stay inside.
    Wide.Left -= M.Left;
    Wide.Right += M.Right;
    Wide.Bottom += M.Bottom;
  }
  if (Wide.Contains(B.TopLeft()) && Wide.Contains(B.BottomRight())) return;
  // The size is held to the work area itself, which is never larger than the widened one, so the
  // shifts below can always succeed. With a work area from 0 to 1000 and side margins of 8, a form
  // at 900 and 300 wide moves left by 192 to 708.
  const float Wd = std::min(B.Width(), Work.Width());
  const float Ht = std::min(B.Height(), Work.Height());
  B = TRectF(B.Left, B.Top, B.Left + Wd, B.Top + Ht);
  if (B.Right > Wide.Right) B.Offset(Wide.Right - B.Right, 0);
  if (B.Bottom > Wide.Bottom) B.Offset(0, Wide.Bottom - B.Bottom);
  if (B.Left < Wide.Left) B.Offset(Wide.Left - B.Left, 0);
  if (B.Top < Wide.Top) B.Offset(0, Wide.Top - B.Top);
  SetBoundsF(B);
}

void TkvForm::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  TForm::MouseDown(Button, Shift, X, Y);
}

void TkvForm::MouseMove(TShiftState Shift, float X, float Y) { TForm::MouseMove(Shift, X, Y); }

void TkvForm::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  TForm::MouseUp(Button, Shift, X, Y);  // remembers the release point as the mouse position
  if (FResizing) {
    // Clearing the flag before sending means each resize begun by StartWindowResize ends with one
    // message, and ordinary mouse releases send none.
    FResizing = false;
    TkvMessageSizeEnd Msg(this);
    TMessageManager::DefaultManager().SendMessage(this, Msg);
  }
}

void TkvForm::MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) {
  TForm::MouseWheel(Shift, WheelDelta, Handled);
}

void TkvForm::MouseLeave() {
  // While a control holds the mouse, leaving the form is not reported, so a drag can go on outside
  // it.
  if (!Captured()) TForm::MouseLeave();
}

void TkvForm::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  TForm::KeyDown(Key, KeyChar, Shift);
  // The form's controls have had the key by now; clearing it keeps Escape and Return from being
  // handled further up.
  if (Key == vkEscape || Key == vkReturn) Key = 0;
}

void TkvForm::StartWindowResize() {
  TForm::StartWindowResize();
  FResizing = true;
  TkvMessageSizeBegin Msg(this);
  TMessageManager::DefaultManager().SendMessage(this, Msg);
}

void TkvForm::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  TForm::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TkvForm::SetBoundsF(float ALeft, float ATop, float AWidth, float AHeight) {
  // The kit's popups close as their stack says (a close-locked one stays, and those below
  // it); the class library's own popup forms close all.
  TkvPopupForm::CloseActivePopups(nullptr, false, true);
  // (Closing may free or open forms: each is looked for again before it is closed.)
  std::vector<TCustomPopupForm*> Open = TCustomPopupForm::OpenPopupForms();
  while (!Open.empty()) {
    // The popup opened last is closed first.
    TCustomPopupForm* F = Open.back();
    Open.pop_back();
    const auto& Now = TCustomPopupForm::OpenPopupForms();
    if (std::find(Now.begin(), Now.end(), F) != Now.end() && !dynamic_cast<TkvPopupForm*>(F)) F->Close();
  }
  TForm::SetBoundsF(ALeft, ATop, AWidth, AHeight);
  const TRectF B = BoundsF();
  // Only a moved top left corner counts as a move. A resize that keeps the corner sends nothing.
  if (B.Left == FLastLeft && B.Top == FLastTop) return;
  FLastLeft = B.Left;
  FLastTop = B.Top;
  TMessageManager::DefaultManager().SendMessage(nullptr, new TkvFormMovedMessage(this));
}

void TkvForm::DoScaleChanged() {
  const float S = WindowScale();
  // A NaN on either side counts as a change, and an unchanged scale sends no message.
  if (S != FLastScale || std::isnan(S) || std::isnan(FLastScale)) {
    FLastScale = S;
    TMessageManager::DefaultManager().SendMessage(nullptr, new TkvScaleChangedMessage(this, S));
  }
  TForm::DoScaleChanged();
}

void TkvForm::DoClose(TCloseAction& CloseAction) {
  TForm::DoClose(CloseAction);
  // Sent after the inherited close handling, and whatever action that chose.
  TMessageManager::DefaultManager().SendMessage(nullptr, new TkvAfterFormCloseMessage(this));
}

IControl* TkvForm::FindTarget(const TPointF& AScreenPoint, const TDragObject& /*Data*/) {
  // The search below works in scene coordinates, so the screen point is converted once here. The
  // dragged data plays no part in the choice.
  const TPointF P = ScreenToClient(AScreenPoint);
  const bool Designing = ComponentState().Contains(csDesigning);
  const TFmxChildrenList& Children = this->Children();
  for (int32_t I = Children.Count() - 1; I >= 0; --I) {
    auto* C = dynamic_cast<TControl*>(Children[I]);
    if (!C || !C->Visible()) continue;
    if (TControl* Hit = FindDragTarget(C, P, Designing)) return Hit;
  }
  return nullptr;
}

void RegisterKVFormsClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  // The base form classes are registered before the class derived from them.
  RegisterFmxFormsClasses();
  InstallFormModalCallBack();
  RegisterClass<TkvForm>(u"TkvForm");
}
