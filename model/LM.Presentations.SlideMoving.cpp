// The editor's commands that place the selected elements of a slide: snapping a drag onto the
// guides, moving, sizing, rotating, cloning and typed dimensions, and the arrange commands
// (layer order, flips, alignment, distribution, locking). All run on the main thread under
// the controller's lock, which the render and prepare threads take too, so a frame never
// sees a half-moved selection. Each command is one undo step of the slide; a drag extends
// its step with every mouse move.
#include "LM.Presentations.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "KV.Context.h"
#include "KV.Types.h"
#include "KV.Utils.h"
#include "LM.PresentationsShared.h"
#include "LM.ShowControllerBase.h"
#include "LM.SlideElementText.h"

namespace {

// Snap distance in screen units at window scale 1; the tolerance within which an edge counts
// as lying on a guide (and so draws its line, and is left alone by align and distribute).
constexpr float SnapDistance = 8.0f;
constexpr float OnGuideTolerance = 0.49f;
constexpr TAlphaColor GuideLineColor = 0xFFF7F77F;

bool InLeftSet(TkvSlideElementSizer S) { return S == esTopLeft || S == esBottomLeft || S == esLeftCenter; }
bool InRightSet(TkvSlideElementSizer S) { return S == esTopRight || S == esRightCenter || S == esBottomRight; }
bool InTopSet(TkvSlideElementSizer S) { return S == esTopLeft || S == esTopCenter || S == esTopRight; }
bool InBottomSet(TkvSlideElementSizer S) { return S == esBottomRight || S == esBottomCenter || S == esBottomLeft; }

float RectRight(const TkvVectorRectF& R) { return R.Left + R.Width; }
float RectBottom(const TkvVectorRectF& R) { return R.Top + R.Height; }
float CentreX(const TkvVectorRectF& R) { return R.Left + R.Width / 2; }
float CentreY(const TkvVectorRectF& R) { return R.Top + R.Height / 2; }

bool IsMovableSelected(const TkvSlideElement* E) { return E->Selected() && !E->StaticElement(); }
bool IsBackground(const TkvSlideElement* E) { return E->UID() == u"BACKGROUND"; }

bool HasPushRole(const TkvSlideElement* E) {
  // Only a theme element has a row (the element keeps its row's index).
  if (!E->IsThemeType()) return false;
  const TkvTextPushType T = GetThemeElementInfo(E->UID()).PushType;
  return T == tptTarget || T == tptSource;
}

// Rounds to the nearest integer, halves to even.
double RoundHalfEven(double V) { return std::nearbyint(V); }

// Sets the element's in-change flag for the length of a scope, cleared also when the scope is
// left by an exception.
class TInDimsChange {
 public:
  explicit TInDimsChange(TkvSlideElement* E) : FElement(E) { FElement->SetInDimsChange(true); }
  ~TInDimsChange() { FElement->SetInDimsChange(false); }
  TInDimsChange(const TInDimsChange&) = delete;
  TInDimsChange& operator=(const TInDimsChange&) = delete;

 private:
  TkvSlideElement* FElement;
};

// The controller's update batch, the slide's, and the slide's undo step, closed in reverse
// order also when the command raises. Without Name no undo step is opened.
class TEditCommand {
 public:
  TEditCommand(TkvSlide* Slide, TkvShowControllerBase* SC, const char16_t* Name, const char16_t* Caption, bool Extend)
      : FControllerBatch(SC), FSlideBatch(Slide), FSlide(Slide), FLogged(Name != nullptr) {
    if (FLogged) FSlide->BeginUndoLog(Extend, Name, Caption);
  }
  ~TEditCommand() {
    if (FLogged) FSlide->EndUndoLog();
  }
  TEditCommand(const TEditCommand&) = delete;
  TEditCommand& operator=(const TEditCommand&) = delete;

 private:
  TkvUpdateBatch FControllerBatch;
  TkvUpdateBatch FSlideBatch;
  TkvSlide* FSlide;
  bool FLogged;
};

// The slide's lock, its update batch and its undo step (the arrange commands), closed in
// reverse order also when the command raises.
class TArrangeCommand {
 public:
  TArrangeCommand(TkvSlide* Slide, const String& Name, const String& Caption, bool Extend)
      : FLock(Slide), FBatch(Slide), FSlide(Slide) {
    FSlide->BeginUndoLog(Extend, Name, Caption);
  }
  ~TArrangeCommand() { FSlide->EndUndoLog(); }
  TArrangeCommand(const TArrangeCommand&) = delete;
  TArrangeCommand& operator=(const TArrangeCommand&) = delete;

 private:
  TkvSlideLock FLock;
  TkvUpdateBatch FBatch;
  TkvSlide* FSlide;
};

// One axis value of the dragged rectangle matched against one guide value: draws the guide's
// line when asked and the value lies on it, and keeps the smallest correction within reach
// (a component of exactly 0 counts as not found yet).
struct TSnapMatcher {
  IkvContext* Context = nullptr;  // null: draw nothing
  float Distance = SnapDistance;
  TPointF Result{0, 0};

  void MatchX(float A, float G, bool Centre, const TkvVectorRectF& R, const TkvVectorRectF& M) {
    if (Context && G - OnGuideTolerance <= A && A <= G + OnGuideTolerance)
      Context->PaintLine(A, std::min(R.Top, M.Top), A, std::max(RectBottom(R), RectBottom(M)), GuideLineColor, 1.0f);
    Take(Result.X, A, G, Centre);
  }
  void MatchY(float A, float G, bool Centre, const TkvVectorRectF& R, const TkvVectorRectF& M) {
    if (Context && G - OnGuideTolerance <= A && A <= G + OnGuideTolerance)
      Context->PaintLine(std::min(R.Left, M.Left), A, std::max(RectRight(R), RectRight(M)), A, GuideLineColor, 1.0f);
    Take(Result.Y, A, G, Centre);
  }

 private:
  void Take(float& Component, float A, float G, bool Centre) const {
    // Sizing moves one edge, so the centre moves half as far: it is caught within half the
    // distance and its correction doubled.
    const float K = Centre ? 2.0f : 1.0f;
    if (G - Distance / K <= A && A <= G + Distance / K) {
      const float Offset = (G - A) * K;
      if (Component == 0 || std::fabs(Component) > std::fabs(Offset)) Component = Offset;
    }
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Element list: the selection as a group
// ---------------------------------------------------------------------------------------------

std::vector<TkvSlideElement*> TkvSlideElementList::CreateSelectedList() const {
  std::vector<TkvSlideElement*> Result;
  for (int32_t I = 0; I < Count(); ++I)
    if (IsMovableSelected(Items(I))) Result.push_back(Items(I));
  return Result;
}

TkvVectorRectF TkvSlideElementList::ScreenOuterAngleDimsSelected(bool Hot) const {
  TkvVectorRectF Result;
  bool First = true;
  for (int32_t I = 0; I < Count(); ++I) {
    TkvSlideElement* E = Items(I);
    if (!E->Selected()) continue;
    const TkvVectorRectF R = E->ScreenOuterAngleDims(Hot);
    if (First)
      Result = R;
    else
      UnionVectorRect(Result, R);
    First = false;
  }
  return Result;
}

// ---------------------------------------------------------------------------------------------
// Slide: snapping a drag onto the guides
// ---------------------------------------------------------------------------------------------

TPointF TkvSlide::SnapToGuides(bool DrawGuides) {
  TkvShowControllerBase* SC = ShowController();
  if (!SC || !SC->FMouseDragging) return {0, 0};
  const TkvSlideElementSizer Sizer = SC->FMouseSizer == esNone ? esMove : SC->FMouseSizer;
  const bool Moving = Sizer == esMove;
  TkvSlideElement* Down = SC->FMouseDownElement;
  if (!Moving && Down && Down->Rotation() % 90 != 0) return {0, 0};

  TSnapMatcher Match;
  Match.Distance = SnapDistance * WindowScale();
  // Kept for the match, which holds the context uncounted.
  const Ref<IkvContext> GuideContext =
      DrawGuides && !SC->FShiftState.Contains(ssCtrl) ? SC->RendererContext() : nullptr;
  Match.Context = GuideContext.get();

  const TkvVectorRectF M =
      (!Moving && Down) ? Down->ScreenOuterAngleDims(true) : FElementList->ScreenOuterAngleDimsSelected(true);
  const bool Centre = !Moving;
  const bool XAxis = Moving || InLeftSet(Sizer) || InRightSet(Sizer);
  const bool YAxis = Moving || InTopSet(Sizer) || InBottomSet(Sizer);
  const bool LeftEdge = Moving || InLeftSet(Sizer);
  const bool RightEdge = Moving || InRightSet(Sizer);
  const bool TopEdge = Moving || InTopSet(Sizer);
  const bool BottomEdge = Moving || InBottomSet(Sizer);

  // The screens of a wall side by side give vertical guides at their edges and centres. A
  // zero-width output has no screens to divide.
  const TkvVectorRectF O = OutputRect();
  const TRectF S = SingleScreenRect(TRectF(O.Left, O.Top, O.Left + O.Width, O.Top + O.Height));
  if (S.Width() > 0 && std::isfinite(O.Width)) {
    const double N = RoundHalfEven(static_cast<double>(O.Width) / static_cast<double>(S.Width()));
    if (N > 1 && N < 64) {
      const int32_t Steps = static_cast<int32_t>(N) * 2;
      for (int32_t G = 0; G <= Steps; ++G) {
        const float X = O.Left + O.Width * static_cast<float>(G) / static_cast<float>(Steps);
        if (LeftEdge) Match.MatchX(M.Left, X, false, O, M);
        if (RightEdge) Match.MatchX(RectRight(M), X, false, O, M);
        if (XAxis) Match.MatchX(CentreX(M), X, Centre, O, M);
      }
    }
  }

  // The other elements give guides at their edges and centres; the background's are the
  // output's own. An element whose span on an axis lies farther from the dragged one's than
  // the snap distance (or the line tolerance) gives that axis nothing: it is passed over.
  const float Reach = std::max(Match.Distance, OnGuideTolerance);
  auto OutOfReach = [Reach](float A1, float A2, float B1, float B2) {
    return std::min(B1, B2) > std::max(A1, A2) + Reach || std::max(B1, B2) < std::min(A1, A2) - Reach;
  };
  for (int32_t I = 0; I < FElementList->Count(); ++I) {
    TkvSlideElement* E = FElementList->Items(I);
    if (E->Selected()) continue;
    if (E->UID() == u"AUDIO" && !E->AnyPainterHasResource()) continue;
    const TkvVectorRectF R = E->ScreenOuterAngleDims(true);
    const bool NearX = XAxis && !OutOfReach(M.Left, RectRight(M), R.Left, RectRight(R));
    const bool NearY = YAxis && !OutOfReach(M.Top, RectBottom(M), R.Top, RectBottom(R));
    // Whether it is hidden is asked only of those within reach.
    if ((!NearX && !NearY) || E->Hidden()) continue;
    if (NearX) {
      const float Guides[3] = {R.Left, RectRight(R), CentreX(R)};
      if (LeftEdge)
        for (float G : Guides) Match.MatchX(M.Left, G, false, R, M);
      if (RightEdge)
        for (float G : Guides) Match.MatchX(RectRight(M), G, false, R, M);
      for (float G : Guides) Match.MatchX(CentreX(M), G, Centre, R, M);
    }
    if (NearY) {
      const float Guides[3] = {R.Top, RectBottom(R), CentreY(R)};
      if (TopEdge)
        for (float G : Guides) Match.MatchY(M.Top, G, false, R, M);
      if (BottomEdge)
        for (float G : Guides) Match.MatchY(RectBottom(M), G, false, R, M);
      for (float G : Guides) Match.MatchY(CentreY(M), G, Centre, R, M);
    }
  }
  return Match.Result;
}

// ---------------------------------------------------------------------------------------------
// Slide: copies and clones
// ---------------------------------------------------------------------------------------------

TkvSlideElement* TkvSlide::CopyElement(TkvSlideElement* SourceElement) {
  TkvSlideElement* E = CreateElement(SourceElement->ElementType(), -1);
  const TkvSlideElementStyleType StyleType = E->ElementStyleType();
  E->Assign(SourceElement, TkvPresentationAssignFlags{patFlatten});
  TkvPresentation* P = Presentation();
  if (E->HasText() && P && P->IsThemeType() && E->IsThemeType()) {
    // A copy of a theme's text element starts empty.
    if (auto* Text = dynamic_cast<TkvTextResource*>(E->ForegroundPainter()->Resource())) Text->SetPlainText(u"");
  }
  E->SetElementStyleType(StyleType);
  E->SetMasterElement(nullptr);
  E->SetFromMaster(false);
  E->InvalidateTextStyles();
  E->SetUID(NewGUIDString());
  return E;
}

void TkvSlide::CloneSelectedElements() {
  TkvShowControllerBase* SC = ShowController();
  if (!SC) return;
  TEditCommand Command(this, SC, nullptr, nullptr, false);
  std::vector<int32_t> Indexes;
  for (int32_t I = 0; I < FElementList->Count(); ++I) {
    TkvSlideElement* E = FElementList->Items(I);
    if (!IsMovableSelected(E)) continue;
    Indexes.push_back(I);
    E->SetSelected(false);
  }
  for (int32_t I : Indexes) {
    TkvSlideElement* Source = FElementList->Items(I);
    TkvSlideElement* C = CopyElement(Source);
    C->SetSelected(true);
    C->SaveBookMarkDims();
    if (SC->FMouseDownElement == Source) SC->FMouseDownElement = C;
  }
  FixThemeElements();
}

// ---------------------------------------------------------------------------------------------
// Slide: moving, sizing, typed dimensions and rotating
// ---------------------------------------------------------------------------------------------

void TkvSlide::MoveSelectedElements(TPointF Distance, bool WantSnap) {
  TkvShowControllerBase* SC = ShowController();
  if (!SC) return;
  TEditCommand Command(this, SC, u"sl-move-elements", u"Move", true);
  bool PushRole = false;
  // The snap pass places the same elements again: their push roles are noted once.
  auto Place = [&](TPointF D, bool NotePushRole) {
    for (int32_t I = 0; I < FElementList->Count(); ++I) {
      TkvSlideElement* E = FElementList->Items(I);
      if (!IsMovableSelected(E)) continue;
      if (NotePushRole) PushRole = PushRole || HasPushRole(E);
      TkvVectorRectF R = SC->FMouseDown ? E->BookMarkDims() : E->ScreenDims();
      R.Left += D.X;
      R.Top += D.Y;
      TInDimsChange InChange(E);
      SaveThemeIfNeeded();
      E->SetDims(ScreenToElement(R));
    }
  };
  Place(Distance, true);
  if (WantSnap) {
    const TPointF S = SnapToGuides(false);
    // Without a mouse-down element there is no start to measure the drag from: no snap.
    if ((S.X != 0 || S.Y != 0) && SC->FMouseDownElement) {
      TkvSlideElement* Down = SC->FMouseDownElement;
      const TkvVectorRectF Now = Down->ScreenDims();
      const TkvVectorRectF& Start = Down->BookMarkDims();
      Place(TPointF(Now.Left - Start.Left + S.X, Now.Top - Start.Top + S.Y), false);
    }
  }
  if (PushRole) CheckAllMarginLimits();
}

bool TkvSlide::SizeElementLow(TkvSlideElement* E, TPointF& Delta, TkvSlideElementSizer Sizer, TShiftState Shift,
                              bool SnapPass, bool& PushRole) {
  if (E->ElementType() == etAudio || !E->Selected() || E->StaticElement()) return false;
  const int32_t Rho = E->Rotation();
  const TkvSlideElementSizer H = RotateSizer(Sizer, -Rho);
  // A handle that is no resize handle sizes nothing and marks nothing.
  if (H < esTopLeft) return false;
  PushRole = PushRole || HasPushRole(E);
  E->SetResizing(true);
  bool Constrain = Shift.Contains(ssShift) != E->ConstrainDims();
  const float K = Shift.Contains(ssAlt) ? 2.0f : 1.0f;
  const bool Alt = Shift.Contains(ssAlt);
  TPointF D = RotatePointF(static_cast<float>(-Rho), Delta);

  const TkvVectorRectF& Bm = E->BookMarkDims();
  TkvVectorRectF B;
  double A;
  if (SnapPass) {
    B = E->ScreenDims();
    A = static_cast<double>(B.Width) / static_cast<double>(B.Height);
  } else {
    B = Bm;
    A = E->BookMarkAspect();
  }
  // A start rectangle with a side of zero has no aspect to keep: it is sized unconstrained
  // (constrained, the other side would become infinite or NaN and be saved so).
  if (!std::isfinite(A) || A <= 0) Constrain = false;
  const float Af = static_cast<float>(A);

  TInDimsChange InChange(E);
  TkvVectorRectF R = B;
  const bool Right = InRightSet(H), Bottom = InBottomSet(H);
  if (H == esRightCenter || H == esLeftCenter) {
    const float h = Right ? -D.X : D.X;
    R.Left = (Right && !Alt) ? B.Left : B.Left + h;
    R.Width = B.Width - K * h;
    if (Constrain) {
      R.Height = R.Width / Af;
      R.Top = B.Top - (R.Height - B.Height) / 2;
    } else {
      R.Top = B.Top;
      R.Height = B.Height;
    }
    D.X = Right ? B.Width + D.X - Bm.Width : B.Left + D.X - Bm.Left;
    D.Y = 0;
  } else if (H == esTopCenter || H == esBottomCenter) {
    const float h = Bottom ? -D.Y : D.Y;
    R.Top = (Bottom && !Alt) ? B.Top : B.Top + h;
    R.Height = B.Height - K * h;
    if (Constrain) {
      R.Width = R.Height * Af;
      R.Left = B.Left - (R.Width - B.Width) / 2;
    } else {
      R.Left = B.Left;
      R.Width = B.Width;
    }
    D.Y = Bottom ? B.Height + D.Y - Bm.Height : B.Top + D.Y - Bm.Top;
    D.X = 0;
  } else {
    const float Ex = Right ? -D.X : D.X;
    const float Ey = Bottom ? -D.Y : D.Y;
    if (!Constrain) {
      R.Left = B.Left + Ex;
      R.Top = B.Top + Ey;
      R.Width = B.Width - K * Ex;
      R.Height = B.Height - K * Ey;
    } else {
      auto ByWidth = [&](float e) {
        TkvVectorRectF X = B;
        X.Left = B.Left + e;
        X.Top = B.Top + e / Af;
        X.Width = B.Width - K * e;
        X.Height = X.Width / Af;
        return X;
      };
      auto ByHeight = [&](float e) {
        TkvVectorRectF Y = B;
        Y.Top = B.Top + e;
        Y.Left = B.Left + e * Af;
        Y.Height = B.Height - K * e;
        Y.Width = Y.Height * Af;
        return Y;
      };
      if (SnapPass && (Ex == 0 || Ey == 0)) {
        R = Ey != 0 ? ByHeight(Ey) : ByWidth(Ex);
      } else {
        const TkvVectorRectF X = ByWidth(Ex), Y = ByHeight(Ey);
        R = (X.Width * X.Height > Y.Width * Y.Height) ? X : Y;
      }
    }
    D.X = Right ? R.Width - Bm.Width : R.Left - Bm.Left;
    D.Y = Bottom ? R.Height - Bm.Height : R.Top - Bm.Top;
    if (!Alt) {
      if (Right) R.Left = B.Left;
      if (Bottom) R.Top = B.Top;
    }
  }
  if (Rho != 0) {
    D = RotatePointF(static_cast<float>(Rho), D);
    // R was found in the element's unturned frame: its centre moves about B's centre by the
    // element's rotation, so the side that stays put stays put on the screen.
    const TPointF Shifted =
        RotatePointF(static_cast<float>(Rho), TPointF(CentreX(R) - CentreX(B), CentreY(R) - CentreY(B)));
    R.Left = CentreX(B) + Shifted.X - R.Width / 2;
    R.Top = CentreY(B) + Shifted.Y - R.Height / 2;
  }
  Delta = D;
  E->SetDims(ScreenToElement(R));
  return E->ElementType() == etText;
}

void TkvSlide::SizeSelectedElements(TPointF Distance, TkvSlideElementSizer Sizer, TShiftState Shift) {
  TkvShowControllerBase* SC = ShowController();
  if (!SC || !SC->FMouseDownElement) return;
  TkvSlideElement* M = SC->FMouseDownElement;
  bool NeedsPrepare = false;
  {
    TEditCommand Command(this, SC, u"sl-size-elements", u"Size", true);
    bool PushRole = false;
    TPointF Applied = Distance;
    NeedsPrepare = SizeElementLow(M, Applied, Sizer, Shift, false, PushRole) || NeedsPrepare;
    if (!Shift.Contains(ssCtrl)) {
      TPointF S = SnapToGuides(false);
      if (S.X != 0 || S.Y != 0) {
        NeedsPrepare = SizeElementLow(M, S, Sizer, Shift, true, PushRole) || NeedsPrepare;
        Applied = S;
      }
    }
    for (int32_t I = 0; I < FElementList->Count(); ++I) {
      TkvSlideElement* E = FElementList->Items(I);
      if (E == M) continue;
      TPointF D = Applied;
      NeedsPrepare = SizeElementLow(E, D, Sizer, Shift, false, PushRole) || NeedsPrepare;
    }
    if (PushRole) CheckAllMarginLimits();
  }
  if (NeedsPrepare) PrepareSlide(false);
}

void TkvSlide::SetTargetDimsSelectedElements(float Value, int32_t Position) {
  TkvShowControllerBase* SC = ShowController();
  if (!SC) return;
  TEditCommand Command(this, SC, u"sl-dims-elements", u"Dimensions", true);
  bool PushRole = false;
  for (int32_t I = 0; I < FElementList->Count(); ++I) {
    TkvSlideElement* E = FElementList->Items(I);
    if (!IsMovableSelected(E)) continue;
    PushRole = PushRole || HasPushRole(E);
    TInDimsChange InChange(E);
    const TkvVectorRectF Screen = E->ScreenDims();
    const float A = Screen.Width / Screen.Height;
    // A zero side leaves the other side as it is.
    const bool KeepAspect = E->ConstrainDims() && std::isfinite(A) && A > 0;
    TkvVectorRectF T = E->TargetDimsRotated();
    switch (Position) {
      case 0: T.Left = Value; break;
      case 1: T.Top = Value; break;
      case 2:
        T.Width = Value;
        if (KeepAspect) T.Height = Value / A;
        break;
      case 3:
        T.Height = Value;
        if (KeepAspect) T.Width = Value * A;
        break;
      default: break;
    }
    E->SetTargetDimsRotated(T);
  }
  if (PushRole) CheckAllMarginLimits();
}

void TkvSlide::RotateSelectedElements(TPointF Distance, TkvSlideElementSizer Sizer, TShiftState Shift) {
  (void)Sizer;
  TkvShowControllerBase* SC = ShowController();
  if (!SC) return;
  TEditCommand Command(this, SC, u"sl-rotate-elements", u"Rotate", true);
  TkvSlideElement* M = SC->FMouseDownElement;
  if (!M) return;
  const TkvVectorRectF Dims = M->ScreenDims();
  const TPointF P(SC->FMouseDownPos.X + Distance.X - Dims.Left, SC->FMouseDownPos.Y + Distance.Y - Dims.Top);
  double Theta = std::atan2(static_cast<double>(Dims.Width) / 2 - P.X, static_cast<double>(Dims.Height) / 2 - P.Y);
  if (Theta < 0) Theta += 2 * M_PI;
  int64_t A = static_cast<int64_t>(RoundHalfEven(Theta * 57.29577951308232));
  if (!Shift.Contains(ssCtrl)) {
    if (A <= 5 || A >= 355) {
      A = 0;
    } else {
      for (int64_t Snap : {45, 90, 135, 180, 225, 270, 315})
        if (A >= Snap - 5 && A <= Snap + 5) A = Snap;
    }
  }
  // Stored rotations are outside input: the sums are taken in 64 bits.
  const int64_t RhoM = M->Rotation();
  bool PushRole = false;
  for (int32_t I = 0; I < FElementList->Count(); ++I) {
    TkvSlideElement* E = FElementList->Items(I);
    if (!IsMovableSelected(E)) continue;
    PushRole = PushRole || HasPushRole(E);
    SaveThemeIfNeeded();
    // The remainder keeps the sign of the sum.
    E->SetRotation(static_cast<int32_t>((A + static_cast<int64_t>(E->Rotation()) - RhoM) % 360));
  }
  if (PushRole) CheckAllMarginLimits();
}

// ---------------------------------------------------------------------------------------------
// Slide: flips and layer order
// ---------------------------------------------------------------------------------------------

void TkvSlide::FlipSelected(bool Elements, TkvFillSection FillSection, bool FlipVert) {
  TkvShowControllerBase* SC = ShowController();
  if (!SC) return;
  TEditCommand Command(this, SC, FlipVert ? u"sl-flip-vert-elements" : u"sl-flip-horz-elements",
                       FlipVert ? u"Flip Vertically" : u"Flip Horizontally", false);
  const bool BackgroundFill = !Elements && FillSection == fsBackground;
  for (int32_t I = 0; I < FElementList->Count(); ++I) {
    TkvSlideElement* E = FElementList->Items(I);
    if (E->ElementType() == etAudio) continue;
    if (!Elements && (BackgroundFill != IsBackground(E))) continue;
    if (E->Hidden() || E->StaticElement()) continue;
    if (!E->Selected() && !E->InternalSelected() && !(BackgroundFill && IsBackground(E))) continue;
    SaveThemeIfNeeded();
    if (Elements) {
      E->SetIsFlipped(!E->IsFlipped());
      if (FlipVert) E->SetRotation(static_cast<int32_t>((static_cast<int64_t>(E->Rotation()) + 180) % 360));
    } else {
      TkvElementPainter* Painter = FillSection == fsElement ? E->BackgroundPainter() : E->ForegroundPainter();
      if (!Painter) continue;
      Painter->SetIsFlipped(!Painter->IsFlipped());
      if (FlipVert) Painter->SetRotation(static_cast<int32_t>((static_cast<int64_t>(Painter->Rotation()) + 180) % 360));
    }
  }
}

TkvElementSelectionMoveFlags TkvSlide::GetSelectionMoveFlags() {
  TkvSlideLock L(this);
  TkvElementSelectionMoveFlags Result;
  if (FElementList->SelectedCountValid() == 0) return Result;
  const int32_t N = FElementList->Count();
  bool PassedSelected = true;
  for (int32_t I = 2; I < N; ++I) {
    TkvSlideElement* E = FElementList->Items(I);
    if (E->Hidden()) continue;
    if (IsMovableSelected(E)) {
      if (!PassedSelected) Result = Result + TkvElementSelectionMoveFlags{esmfSendToBack, esmfMoveDown};
      PassedSelected = true;
    } else {
      PassedSelected = false;
    }
  }
  PassedSelected = true;
  for (int32_t I = N - 1; I >= 2; --I) {
    TkvSlideElement* E = FElementList->Items(I);
    if (E->Hidden()) continue;
    if (IsMovableSelected(E)) {
      if (!PassedSelected) Result = Result + TkvElementSelectionMoveFlags{esmfBringToFront, esmfMoveUp};
      PassedSelected = true;
    } else {
      PassedSelected = false;
    }
  }
  return Result;
}

void TkvSlide::MoveElementInLayers(int32_t From, int32_t To) {
  TkvSlideElement* E = FElementList->Items(From);
  E->IncLoggingUndoAction();
  try {
    E->AddMasterOverride(mofLayerOrder, false);
  } catch (...) {
    E->DecLoggingUndoAction();
    throw;
  }
  E->DecLoggingUndoAction();
  ReorderElementLow(From, To);
}

void TkvSlide::ReorderInChildSlides(const String& UID1, const String& UID2) {
  TkvSlideLock L(this);
  // The child slides follow, unless an element there keeps its own layer order.
  for (TkvSlide* Child : FChildSlides) {
    const int32_t I = Child->IndexOfElementByUID(UID1);
    const int32_t J = Child->IndexOfElementByUID(UID2);
    if (I < 0 || J < 0 || I >= Child->ElementCount() || J >= Child->ElementCount()) continue;
    if (Child->Elements(I)->IsMasterOverride(mofLayerOrder) || Child->Elements(J)->IsMasterOverride(mofLayerOrder))
      continue;
    Child->ReorderElementLow(I, J);
  }
}

namespace {
// A visible element that is not movable selected: what a layer step moves past.
bool IsBlocker(const TkvSlideElement* E) { return !E->Hidden() && !IsMovableSelected(E); }
}  // namespace

void TkvSlide::SelectedMoveUp() {
  TArrangeCommand Command(this, u"sl-move-elements-up", u"Move Up", true);
  if (FElementList->SelectedCountValid() == 0) return;
  for (int32_t I = FElementList->Count() - 2; I >= 2; --I) {
    if (!IsMovableSelected(FElementList->Items(I))) continue;
    for (int32_t J = I + 1; J < FElementList->Count(); ++J)
      if (IsBlocker(FElementList->Items(J))) {
        MoveElementInLayers(I, J);
        break;
      }
  }
}

void TkvSlide::SelectedMoveDown() {
  TArrangeCommand Command(this, u"sl-move-elements-down", u"Move Down", true);
  if (FElementList->SelectedCountValid() == 0) return;
  for (int32_t I = 3; I < FElementList->Count(); ++I) {
    if (!IsMovableSelected(FElementList->Items(I))) continue;
    for (int32_t J = I - 1; J >= 2; --J)
      if (IsBlocker(FElementList->Items(J))) {
        MoveElementInLayers(I, J);
        break;
      }
  }
}

void TkvSlide::SelectedBringToFront() {
  TArrangeCommand Command(this, u"sl-move-elements-front", u"Bring to Front", true);
  if (FElementList->SelectedCountValid() == 0) return;
  int32_t T = FElementList->Count() - 1;
  for (int32_t I = FElementList->Count() - 1; I >= 2; --I) {
    if (!IsMovableSelected(FElementList->Items(I))) continue;
    MoveElementInLayers(I, T);
    --T;
  }
}

void TkvSlide::SelectedSendToBack() {
  TArrangeCommand Command(this, u"sl-move-elements-back", u"Send to Back", true);
  if (FElementList->SelectedCountValid() == 0) return;
  int32_t T = 2;
  for (int32_t I = 2; I < FElementList->Count(); ++I) {
    if (!IsMovableSelected(FElementList->Items(I))) continue;
    MoveElementInLayers(I, T);
    ++T;
  }
}

// ---------------------------------------------------------------------------------------------
// Slide: alignment, distribution and locking
// ---------------------------------------------------------------------------------------------

void TkvSlide::SelectedAlignLow(int32_t Kind) {
  static const char16_t* const Captions[6] = {u"Align Left", u"Align Center", u"Align Right",
                                              u"Align Top",  u"Align Middle", u"Align Bottom"};
  TkvSlideLock SlideLock(this);
  const int32_t Valid = FElementList->SelectedCountValid();
  if (Valid < 1) return;
  TArrangeCommand Command(this, u"sl-align-elements", Captions[Kind], false);
  const TkvVectorRectF Ref = Valid == 1 ? OutputRect() : FElementList->ScreenOuterAngleDimsSelected(true);
  bool PushRole = false;
  for (int32_t I = 0; I < FElementList->Count(); ++I) {
    TkvSlideElement* E = FElementList->Items(I);
    if (!IsMovableSelected(E)) continue;
    PushRole = PushRole || HasPushRole(E);
    TInDimsChange InChange(E);
    SaveThemeIfNeeded();
    const TkvVectorRectF R = E->ScreenOuterAngleDims(true);
    float Diff = 0;
    switch (Kind) {
      case 0: Diff = Ref.Left - R.Left; break;
      case 1: Diff = CentreX(Ref) - CentreX(R); break;
      case 2: Diff = RectRight(Ref) - RectRight(R); break;
      case 3: Diff = Ref.Top - R.Top; break;
      case 4: Diff = CentreY(Ref) - CentreY(R); break;
      default: Diff = RectBottom(Ref) - RectBottom(R); break;
    }
    if (!(std::fabs(Diff) > OnGuideTolerance)) continue;
    TkvVectorRectF S = E->ScreenDims();
    if (Kind < 3) {
      S.Left += Diff;
      E->SetDimsValue(0, ScreenToElement(S).Left);
    } else {
      S.Top += Diff;
      E->SetDimsValue(1, ScreenToElement(S).Top);
    }
  }
  if (PushRole) CheckAllMarginLimits();
}

void TkvSlide::SelectedAlignLeft() { SelectedAlignLow(0); }
void TkvSlide::SelectedAlignCenter() { SelectedAlignLow(1); }
void TkvSlide::SelectedAlignRight() { SelectedAlignLow(2); }
void TkvSlide::SelectedAlignTop() { SelectedAlignLow(3); }
void TkvSlide::SelectedAlignMiddle() { SelectedAlignLow(4); }
void TkvSlide::SelectedAlignBottom() { SelectedAlignLow(5); }

void TkvSlide::SelectedDistributeHorz() { SelectedDistributeLow(u"Distribute Horizontally", true, false); }
void TkvSlide::SelectedDistributeVert() { SelectedDistributeLow(u"Distribute Vertically", false, true); }
void TkvSlide::SelectedDistributeEvenly() { SelectedDistributeLow(u"Distribute Evenly", true, true); }

void TkvSlide::SelectedDistributeLow(const String& Caption, bool Horz, bool Vert) {
  if (!Horz && !Vert) return;
  TkvSlideLock SlideLock(this);
  if (FElementList->SelectedCountValid() < 3) return;
  TArrangeCommand Command(this, u"sl-distribute-elements", Caption, false);
  const TkvVectorRectF Ref = FElementList->ScreenOuterAngleDimsSelected(true);
  bool PushRole = false;
  for (const bool Horizontal : {true, false}) {
    if (Horizontal ? !Horz : !Vert) continue;
    auto Centre = [Horizontal](TkvSlideElement* E) {
      const TkvVectorRectF R = E->ScreenOuterAngleDims(true);
      return Horizontal ? CentreX(R) : CentreY(R);
    };
    const float Low = Horizontal ? Ref.Left : Ref.Top;
    const float High = Horizontal ? RectRight(Ref) : RectBottom(Ref);
    std::vector<TkvSlideElement*> L = FElementList->CreateSelectedList();
    // The count above takes in elements selected only internally (by the outline), which
    // this list leaves out: fewer than two have no outer pair to distribute between.
    if (L.size() < 2) continue;
    std::stable_sort(L.begin(), L.end(), [Horizontal](TkvSlideElement* A, TkvSlideElement* B) {
      const float CA = Horizontal ? A->X() + A->Width() / 2 : A->Y() + A->Height() / 2;
      const float CB = Horizontal ? B->X() + B->Width() / 2 : B->Y() + B->Height() / 2;
      return CA < CB;
    });
    // The element nearest to Target, taken out of L; ties keep the earlier one unless Later.
    auto TakeNearest = [&](float Target, bool Later) {
      size_t Best = 0;
      float BestDiff = std::numeric_limits<float>::infinity();
      for (size_t K = 0; K < L.size(); ++K) {
        const float Diff = std::fabs(Centre(L[K]) - Target);
        if (Diff < BestDiff || (Later && Diff == BestDiff)) {
          Best = K;
          BestDiff = Diff;
        }
      }
      TkvSlideElement* E = L[Best];
      L.erase(L.begin() + static_cast<std::ptrdiff_t>(Best));
      return E;
    };
    const float C1 = Centre(TakeNearest(Low, false));
    const float C2 = Centre(TakeNearest(High, true));
    const size_t N = L.size();
    const float Step = std::fabs(C2 - C1) / static_cast<float>(N + 1);
    for (size_t K = 1; K <= N; ++K) {
      const float Target = C1 + static_cast<float>(K) * Step;
      TkvSlideElement* E = TakeNearest(Target, false);
      const float Diff = Target - Centre(E);
      if (!(std::fabs(Diff) > OnGuideTolerance)) continue;
      PushRole = PushRole || HasPushRole(E);
      TInDimsChange InChange(E);
      SaveThemeIfNeeded();
      TkvVectorRectF S = E->ScreenDims();
      if (Horizontal) {
        S.Left += Diff;
        E->SetDimsValue(0, ScreenToElement(S).Left);
      } else {
        S.Top += Diff;
        E->SetDimsValue(1, ScreenToElement(S).Top);
      }
    }
  }
  if (PushRole) CheckAllMarginLimits();
}

void TkvSlide::SelectedLockLow(const String& Name, const String& Caption, bool Lock) {
  TkvSlideLock SlideLock(this);
  if (FElementList->SelectedCount() == 0) return;
  TArrangeCommand Command(this, Name, Caption, false);
  for (int32_t I = 0; I < FElementList->Count(); ++I) {
    TkvSlideElement* E = FElementList->Items(I);
    if (!E->Selected() || E->StaticElement() == Lock) continue;
    SaveThemeIfNeeded();
    E->SetStylePropertyValue(u"Element", u"Static", dtBoolean, Variant(Lock));
  }
}

void TkvSlide::SelectedLockElement() { SelectedLockLow(u"sl-lock-elements", u"Lock Element", true); }
void TkvSlide::SelectedUnLockElement() { SelectedLockLow(u"sl-unlock-elements", u"Unlock Element", false); }
