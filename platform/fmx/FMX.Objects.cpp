/*
 * Draws the basic visual primitives of the class library (rectangles, lines, ellipses, vector
 * paths, callout boxes and text) and publishes their properties. The shapes take a fill and a
 * stroke brush from TShape and lay out their outline in ShapeRect, which leaves room for the
 * stroke. Setters store a value only when it differs and then ask for a repaint, so the drawing
 * happens later in Paint, on the canvas current at that time. TPath keeps a transformed copy of
 * its data between paints, while TCalloutRectangle builds its outline anew each time. TText pushes
 * its settings into one text layout object that serves both measuring and drawing, so the layout
 * has to be refreshed before each use.
 */
#include "FMX.Objects.h"

#include <algorithm>
#include <cmath>

#include "FMX.TextLayout.h"
#include "System.Math.h"
#include "System.TypInfo.h"

// ===========================================================================
// TShape
// ===========================================================================

TShape::TShape(TComponent* AOwner)
    : TControl(AOwner),
      FFill(std::make_unique<TBrush>(TBrushKind::Solid, 0xFFE0E0E0)),
      FStroke(std::make_unique<TStrokeBrush>(TBrushKind::Solid, TAlphaColors::Black)) {
  // The brushes report their own changes, so editing a colour through Fill() or Stroke() reaches
  // this control without a setter here. The handlers capture this and must be detached before the
  // control goes away.
  FFill->OnChanged = [this](TObject* S) { FillChanged(S); };
  FStroke->OnChanged = [this](TObject* S) { StrokeChanged(S); };
}

// The handlers are cleared first because the brushes are members and outlive this body; a
// notification sent after it would call into a half-destroyed control.
TShape::~TShape() {
  FFill->OnChanged = nullptr;
  FStroke->OnChanged = nullptr;
}

void TShape::FillChanged(TObject* /*Sender*/) { Repaint(); }

void TShape::StrokeChanged(TObject* /*Sender*/) { Repaint(); }

// A stroke of kind None or of zero thickness counts as absent: the painters then skip the outline
// and ShapeRect keeps the full size.
bool TShape::StrokeVisible() const { return FStroke->Kind() != TBrushKind::None && FStroke->Thickness() > 0; }

// A stroke is centred on its outline, so half of it falls outside. Moving the outline in by half
// the thickness keeps it within the control: with a thickness of 4, a 100 x 50 control gives (2,
// 2) to (98, 48).
TRectF TShape::ShapeRect() const {
  TRectF R = LocalRect();
  if (StrokeVisible()) {
    const float Half = FStroke->Thickness() / 2;
    R.Inflate(-Half, -Half);
  }
  return R;
}

// ===========================================================================
// TRectangle
// ===========================================================================

void TRectangle::SetXRadius(float Value) {
  // SameValue compares with a tolerance, so a change within rounding error is neither stored nor
  // repainted.
  if (SameValue(Value, FXRadius)) return;
  FXRadius = Value;
  Repaint();
}

void TRectangle::SetYRadius(float Value) {
  if (SameValue(Value, FYRadius)) return;
  FYRadius = Value;
  Repaint();
}

void TRectangle::SetCorners(const TCorners& Value) {
  if (Value == FCorners) return;
  FCorners = Value;
  Repaint();
}

void TRectangle::SetCornerType(TCornerType Value) {
  if (Value == FCornerType) return;
  FCornerType = Value;
  Repaint();
}

void TRectangle::SetSides(const TSides& Value) {
  if (Value == FSides) return;
  FSides = Value;
  Repaint();
}

// The fill goes first so that the stroke lies on top of its edge. Both use the same rectangle and
// radii, which keeps the corners aligned.
void TRectangle::Paint() {
  TCanvas* C = Canvas();
  if (!C) return;
  const TRectF R = ShapeRect();
  const float Opacity = AbsoluteOpacity();
  C->FillRect(R, FXRadius, FYRadius, FCorners, Opacity, Fill(), FCornerType);
  if (!StrokeVisible()) return;
  // The complete outline is drawn in one call; the per-side call is needed only when some side is
  // left out. Sides affects the stroke alone, the fill still covers the whole shape.
  if (FSides == AllSides)
    C->DrawRect(R, FXRadius, FYRadius, FCorners, Opacity, Stroke(), FCornerType);
  else
    C->DrawRectSides(R, FXRadius, FYRadius, FCorners, Opacity, FSides, Stroke(), FCornerType);
}

// ===========================================================================
// TLine
// ===========================================================================

void TLine::SetLineType(TLineType Value) {
  if (Value == FLineType) return;
  FLineType = Value;
  Repaint();
}

// A line has no fill, so without a visible stroke there is nothing to draw. The edge cases shift
// the line inwards by half its thickness: in a control 20 high with a thickness of 4, Bottom draws
// at y = 18 and covers 16 to 20.
void TLine::Paint() {
  TCanvas* C = Canvas();
  if (!C || !StrokeVisible()) return;
  const float Half = Stroke()->Thickness() / 2;
  const float W = Width(), H = Height();
  const float Opacity = AbsoluteOpacity();
  switch (FLineType) {
    case TLineType::Diagonal: {
      // The diagonal runs from the top-left to the bottom-right corner of the inset rectangle, not
      // of the control itself.
      const TRectF R = ShapeRect();
      C->DrawLine(R.TopLeft(), R.BottomRight(), Opacity, Stroke());
      break;
    }
    case TLineType::Top: C->DrawLine(TPointF(0, Half), TPointF(W, Half), Opacity, Stroke()); break;
    case TLineType::Bottom: C->DrawLine(TPointF(0, H - Half), TPointF(W, H - Half), Opacity, Stroke()); break;
    case TLineType::Left: C->DrawLine(TPointF(Half, 0), TPointF(Half, H), Opacity, Stroke()); break;
    case TLineType::Right: C->DrawLine(TPointF(W - Half, 0), TPointF(W - Half, H), Opacity, Stroke()); break;
  }
}

// ===========================================================================
// TEllipse, TCircle
// ===========================================================================

bool TEllipse::PointInObjectLocal(float X, float Y) const {
  // The hit area is the ellipse that fills the control's rectangle after each side is grown by its
  // touch expansion. Left and top are negated because the rectangle grows towards negative
  // coordinates there.
  const TBounds& E = *TouchTargetExpansion();
  const TRectF R(-E.Left(), -E.Top(), Width() + E.Right(), Height() + E.Bottom());
  const float RX = R.Width() / 2, RY = R.Height() / 2;
  // An area without width or height contains no point; leaving here also avoids the division by
  // zero below.
  if (RX <= 0 || RY <= 0) return false;
  // The offset from the centre is measured in radii, which turns the ellipse into a unit circle.
  // In a 100 x 50 control without expansion, (50, 0) gives 0 and -1, sum 1, a hit; (5, 5) gives
  // -0.9 and -0.8, sum 1.45, a miss.
  const float DX = (X - (R.Left + RX)) / RX, DY = (Y - (R.Top + RY)) / RY;
  return DX * DX + DY * DY <= 1;
}

void TEllipse::Paint() {
  TCanvas* C = Canvas();
  if (!C) return;
  const TRectF R = EllipseRect();
  const float Opacity = AbsoluteOpacity();
  C->FillEllipse(R, Opacity, Fill());
  if (StrokeVisible()) C->DrawEllipse(R, Opacity, Stroke());
}

// Supplies the largest centred square to the painting inherited from TEllipse. A 100 x 50
// rectangle gives a side of 50 starting at x = 25. The lower limit of 0 covers a stroke thicker
// than the control, where the inset rectangle has a negative size.
TRectF TCircle::EllipseRect() const {
  const TRectF R = ShapeRect();
  const float Side = std::max(0.f, std::min(R.Width(), R.Height()));
  const float X = R.Left + (R.Width() - Side) / 2, Y = R.Top + (R.Height() - Side) / 2;
  return TRectF(X, Y, X + Side, Y + Side);
}

// ===========================================================================
// TPath
// ===========================================================================

TPath::TPath(TComponent* AOwner)
    : TShape(AOwner), FData(std::make_unique<TPathData>()), FCurrent(std::make_unique<TPathData>()) {
  // FCurrent is derived from FData, so an edit of the data must drop the cached copy before the
  // repaint, or Paint would show the old figure.
  FData->OnChanged = [this](TObject*) {
    FCurrentValid = false;
    Repaint();
  };
}

TPath::~TPath() { FData->OnChanged = nullptr; }

void TPath::SetWrapMode(TPathWrapMode Value) {
  if (Value == FWrapMode) return;
  FWrapMode = Value;
  FCurrentValid = false;
  Repaint();
}

// The wrap modes other than Original depend on the control's size, so the cached path is dropped
// before the inherited code runs and will be rebuilt on the next use.
void TPath::Resize() {
  FCurrentValid = false;
  TShape::Resize();
}

// Builds the path on demand and returns the cached one while it is valid. The result refers to
// FCurrent, so its contents change at the next rebuild; callers should not keep it.
const TPathData& TPath::CurrentPath() const {
  if (FCurrentValid) return *FCurrent;
  FCurrent->Clear();
  // The transformations work on a copy; FData keeps the coordinates it was given, so repeated
  // resizing does not add up rounding errors.
  FCurrent->AddPath(FData.get());
  const TRectF R = ShapeRect();
  const TRectF B = FData->GetBounds();
  switch (FWrapMode) {
    case TPathWrapMode::Original: break;
    case TPathWrapMode::Fit:
      if (!FData->IsEmpty()) FCurrent->FitToRect(R);
      break;
    case TPathWrapMode::Stretch:
      // Both extents are divisors, so a path without width or height is not scaled.
      if (B.Width() > 0 && B.Height() > 0) {
        // The path is moved to the origin first because scaling works from there, then moved to
        // its place. With bounds (10, 10) to (30, 20) and a target of (0, 0) to (100, 50), both
        // factors are 5 and the corner (30, 20) becomes (20, 10), then (100, 50).
        FCurrent->Translate(-B.Left, -B.Top);
        FCurrent->Scale(R.Width() / B.Width(), R.Height() / B.Height());
        FCurrent->Translate(R.Left, R.Top);
      }
      break;
    case TPathWrapMode::Tile:
      if (B.Width() > 0 && B.Height() > 0) {
        // The plain copy made above is dropped, since the tiles include the one at the top left.
        FCurrent->Clear();
        // Tiles are added while their left or top edge is still inside, so the last ones may stick
        // out: a 30 wide tile in a width of 100 is placed at 0, 30, 60 and 90, and Paint clips the
        // rest. The positive extents checked above are what moves the loops forward.
        for (float Y = R.Top; Y < R.Bottom; Y += B.Height())
          for (float X = R.Left; X < R.Right; X += B.Width()) {
            TPathData Tile;
            Tile.AddPath(FData.get());
            // Subtracting the bounds' corner places the visible figure, not the path's own origin,
            // at the tile position.
            Tile.Translate(X - B.Left, Y - B.Top);
            FCurrent->AddPath(&Tile);
          }
      }
      break;
  }
  FCurrentValid = true;
  return *FCurrent;
}

void TPath::Paint() {
  TCanvas* C = Canvas();
  if (!C) return;
  const TPathData& P = CurrentPath();
  if (P.IsEmpty()) return;
  const float Opacity = AbsoluteOpacity();
  if (FWrapMode == TPathWrapMode::Tile) {
    // The tiles stay inside the control.
    TCanvasSaveState* State = C->SaveState();
    // The clip belongs to the saved state; the restore below must be reached, or later drawing on
    // this canvas would stay clipped.
    C->IntersectClipRect(LocalRect());
    C->FillPath(&P, Opacity, Fill());
    if (StrokeVisible()) C->DrawPath(&P, Opacity, Stroke());
    C->RestoreState(State);
    return;
  }
  C->FillPath(&P, Opacity, Fill());
  if (StrokeVisible()) C->DrawPath(&P, Opacity, Stroke());
}

// ===========================================================================
// TCalloutRectangle
// ===========================================================================

void TCalloutRectangle::SetCalloutWidth(float Value) {
  if (SameValue(Value, FCalloutWidth)) return;
  FCalloutWidth = Value;
  Repaint();
}

void TCalloutRectangle::SetCalloutLength(float Value) {
  if (SameValue(Value, FCalloutLength)) return;
  FCalloutLength = Value;
  Repaint();
}

void TCalloutRectangle::SetCalloutPosition(TCalloutPosition Value) {
  if (Value == FCalloutPosition) return;
  FCalloutPosition = Value;
  Repaint();
}

void TCalloutRectangle::SetCalloutOffset(float Value) {
  if (SameValue(Value, FCalloutOffset)) return;
  FCalloutOffset = Value;
  Repaint();
}

void TCalloutRectangle::BuildPath(TPathData& Path) const {
  Path.Clear();
  TRectF R = ShapeRect();
  const float Len = std::max(0.f, FCalloutLength);
  switch (FCalloutPosition) {
    case TCalloutPosition::Top: R.Top += Len; break;
    case TCalloutPosition::Left: R.Left += Len; break;
    case TCalloutPosition::Bottom: R.Bottom -= Len; break;
    case TCalloutPosition::Right: R.Right -= Len; break;
  }
  // When the pointer takes up the whole extent no body remains. The path was cleared above, so
  // Paint finds it empty and draws nothing.
  if (R.IsEmpty()) return;
  // Radii are limited to half the body, so opposite arcs meet at most in the middle. If either
  // radius is 0, all corners become square.
  const float RX = std::min(std::max(0.f, XRadius()), R.Width() / 2);
  const float RY = std::min(std::max(0.f, YRadius()), R.Height() / 2);
  const bool Rounded = RX > 0 && RY > 0;
  auto HasCorner = [&](TCorner C) { return Rounded && Corners().Contains(C); };
  // The pointer's base along a side of length L, from that side's start (in the drawing
  // direction the outline takes: clockwise).
  auto Base = [&](float L, float& From, float& To) {
    const float W = std::min(std::max(0.f, FCalloutWidth), L);
    // A positive offset counts from the left or top end, a negative one from the far end, and 0
    // centres the base. For a side of 100 and a width of 23, offset 10 gives 10 to 33, offset -10
    // gives 67 to 90, and 0 gives 38.5 to 61.5.
    float Start = FCalloutOffset > 0 ? FCalloutOffset : FCalloutOffset < 0 ? L + FCalloutOffset - W : (L - W) / 2;
    // A large offset is held at the end of the side. The upper limit cannot be negative because
    // the width was already cut down to the length of the side.
    Start = std::clamp(Start, 0.f, L - W);
    From = Start;
    To = Start + W;
  };
  float A, B;
  // Top side, left to right.
  Path.MoveTo(TPointF(R.Left + (HasCorner(TCorner::TopLeft) ? RX : 0), R.Top));
  if (FCalloutPosition == TCalloutPosition::Top && Len > 0) {
    Base(R.Width(), A, B);
    Path.LineTo(TPointF(R.Left + A, R.Top));
    Path.LineTo(TPointF(R.Left + (A + B) / 2, R.Top - Len));
    Path.LineTo(TPointF(R.Left + B, R.Top));
  }
  if (HasCorner(TCorner::TopRight)) {
    Path.LineTo(TPointF(R.Right - RX, R.Top));
    // Angles run clockwise from the right-hand point, so 270 is the top of the corner's ellipse
    // and a sweep of 90 ends at its right. The line before it ends exactly where the arc starts;
    // the other corners follow the same pattern from 0, 90 and 180.
    Path.AddArc(TPointF(R.Right - RX, R.Top + RY), TPointF(RX, RY), 270, 90);
  } else {
    Path.LineTo(TPointF(R.Right, R.Top));
  }
  // Right side, top to bottom.
  if (FCalloutPosition == TCalloutPosition::Right && Len > 0) {
    Base(R.Height(), A, B);
    Path.LineTo(TPointF(R.Right, R.Top + A));
    Path.LineTo(TPointF(R.Right + Len, R.Top + (A + B) / 2));
    Path.LineTo(TPointF(R.Right, R.Top + B));
  }
  if (HasCorner(TCorner::BottomRight)) {
    Path.LineTo(TPointF(R.Right, R.Bottom - RY));
    Path.AddArc(TPointF(R.Right - RX, R.Bottom - RY), TPointF(RX, RY), 0, 90);
  } else {
    Path.LineTo(TPointF(R.Right, R.Bottom));
  }
  // Bottom side, right to left: the offset counts from the left all the same.
  if (FCalloutPosition == TCalloutPosition::Bottom && Len > 0) {
    Base(R.Width(), A, B);
    // The outline runs leftwards here, so the far end of the base comes first; taking A first
    // would make the outline cross itself. The left side does the same upwards.
    Path.LineTo(TPointF(R.Left + B, R.Bottom));
    Path.LineTo(TPointF(R.Left + (A + B) / 2, R.Bottom + Len));
    Path.LineTo(TPointF(R.Left + A, R.Bottom));
  }
  if (HasCorner(TCorner::BottomLeft)) {
    Path.LineTo(TPointF(R.Left + RX, R.Bottom));
    Path.AddArc(TPointF(R.Left + RX, R.Bottom - RY), TPointF(RX, RY), 90, 90);
  } else {
    Path.LineTo(TPointF(R.Left, R.Bottom));
  }
  // Left side, bottom to top: the offset counts from the top.
  if (FCalloutPosition == TCalloutPosition::Left && Len > 0) {
    Base(R.Height(), A, B);
    Path.LineTo(TPointF(R.Left, R.Top + B));
    Path.LineTo(TPointF(R.Left - Len, R.Top + (A + B) / 2));
    Path.LineTo(TPointF(R.Left, R.Top + A));
  }
  if (HasCorner(TCorner::TopLeft)) {
    Path.LineTo(TPointF(R.Left, R.Top + RY));
    Path.AddArc(TPointF(R.Left + RX, R.Top + RY), TPointF(RX, RY), 180, 90);
  }
  // With a square top-left corner this also draws the remaining left edge back to the starting
  // point.
  Path.ClosePath();
}

void TCalloutRectangle::Paint() {
  TCanvas* C = Canvas();
  if (!C) return;
  TPathData Path;
  BuildPath(Path);
  if (Path.IsEmpty()) return;
  const float Opacity = AbsoluteOpacity();
  C->FillPath(&Path, Opacity, Fill());
  if (StrokeVisible()) C->DrawPath(&Path, Opacity, Stroke());
}

// ===========================================================================
// TText
// ===========================================================================

TText::TText(TComponent* AOwner)
    : TControl(AOwner),
      FTextSettings(std::make_unique<TTextSettings>(this)),
      FDefaultTextSettings(std::make_unique<TTextSettings>(this)),
      FLayout(TTextLayoutManager::DefaultTextLayout()->Create(nullptr)) {
  // The defaults are set before OnChanged is attached, so they cause no measuring or repaint
  // during construction. FDefaultTextSettings receives the same centred, wrapping state.
  FTextSettings->SetHorzAlign(TTextAlign::Center);
  FTextSettings->SetWordWrap(true);
  FDefaultTextSettings->Assign(FTextSettings.get());
  FTextSettings->OnChanged = [this](TObject* S) { SettingsChanged(S); };
}

TText::~TText() { FTextSettings->OnChanged = nullptr; }

void TText::SetText(const String& Value) {
  if (Value == FText) return;
  FText = Value;
  DoTextChanged();
}

// The size is adjusted before the repaint is requested; without AutoSize the first step does
// nothing.
void TText::DoTextChanged() {
  AdjustSize();
  Repaint();
}

// Handles every change reported by FTextSettings, including those made through the small setters
// below. Changes that arrive while the control is measuring or painting are ignored, which
// prevents recursion.
void TText::SettingsChanged(TObject* /*Sender*/) {
  if (FIsChanging) return;
  // A colour alone moves no glyph: measuring again would lay the text out twice for
  // nothing (once unbounded to measure, once in its box at the next paint), which a
  // scheme switch does for every caption on the form.
  if (FTextSettings->IsAdjustChanged()) AdjustSize();
  Repaint();
}

void TText::SetTextSettings(TTextSettings* Value) { FTextSettings->Assign(Value); }

// These accessors keep no state of their own: they forward to FTextSettings, whose change
// notification takes care of measuring and repainting.
TFont* TText::Font() const { return FTextSettings->Font(); }
void TText::SetFont(TFont* Value) { FTextSettings->SetFont(Value); }
TAlphaColor TText::Color() const { return FTextSettings->FontColor(); }
void TText::SetColor(TAlphaColor Value) { FTextSettings->SetFontColor(Value); }
bool TText::WordWrap() const { return FTextSettings->WordWrap(); }
void TText::SetWordWrap(bool Value) { FTextSettings->SetWordWrap(Value); }
TTextTrimming TText::Trimming() const { return FTextSettings->Trimming(); }
void TText::SetTrimming(TTextTrimming Value) { FTextSettings->SetTrimming(Value); }
TTextAlign TText::HorzTextAlign() const { return FTextSettings->HorzAlign(); }
void TText::SetHorzTextAlign(TTextAlign Value) { FTextSettings->SetHorzAlign(Value); }
TTextAlign TText::VertTextAlign() const { return FTextSettings->VertAlign(); }
void TText::SetVertTextAlign(TTextAlign Value) { FTextSettings->SetVertAlign(Value); }

// Switching AutoSize on fits the control at once; switching it off leaves the present size, as
// AdjustSize then returns immediately.
void TText::SetAutoSize(bool Value) {
  if (Value == FAutoSize) return;
  FAutoSize = Value;
  AdjustSize();
}

void TText::SetFillTextFlags(const TFillTextFlags& Value) {
  if (Value == FFillTextFlags) return;
  FFillTextFlags = Value;
  Repaint();
}

void TText::SetAcceleratorKeyInfo(char16_t AKey, int32_t AKeyIndex) {
  FAcceleratorChar = AKey;
  // An index outside the present text is stored as -1, meaning no accelerator. The text should
  // therefore be set before this call.
  FAcceleratorIndex = AKeyIndex >= 0 && AKeyIndex < int32_t(FText.size()) ? AKeyIndex : -1;
  Repaint();
}

// Copies text, settings and the padded box into the layout. It is called before every use because
// AdjustSize leaves measuring values behind. The calls between BeginUpdate and EndUpdate form one
// batch. A width of 100 with paddings of 8 and 8 leaves 84 for the text; padding larger than the
// control leaves 0.
void TText::UpdateLayout() const {
  const TBounds& P = *Padding();
  FLayout->BeginUpdate();
  FLayout->SetText(FText);
  FLayout->SetFont(FTextSettings->Font());
  FLayout->SetColor(FTextSettings->FontColor());
  FLayout->SetOpacity(AbsoluteOpacity());
  FLayout->SetTopLeft(TPointF(P.Left(), P.Top()));
  FLayout->SetMaxSize(
      TPointF(std::max(0.f, Width() - P.Left() - P.Right()), std::max(0.f, Height() - P.Top() - P.Bottom())));
  FLayout->SetWordWrap(FTextSettings->WordWrap());
  FLayout->SetHorizontalAlign(FTextSettings->HorzAlign());
  FLayout->SetVerticalAlign(FTextSettings->VertAlign());
  FLayout->SetTrimming(FTextSettings->Trimming());
  FLayout->SetRightToLeft(FFillTextFlags.Contains(TFillTextFlag::RightToLeft));
  FLayout->EndUpdate();
}

TTextLayout* TText::Layout() const {
  UpdateLayout();
  return FLayout.get();
}

// Fits the control to its text. With word wrap the width is kept and only the height follows;
// without it both do: a text of 60 x 16 with 4 of padding left and right gives 68 x 16. Nothing
// happens while the component is loading, and Loaded makes up for it.
void TText::AdjustSize() {
  if (!FAutoSize || FIsChanging || ComponentState().Contains(csLoading)) return;
  // SetSize below can lead to Resize, which calls this method again; the flag ends that second
  // call at once.
  FIsChanging = true;
  const TBounds& P = *Padding();
  const bool Wrap = FTextSettings->WordWrap();
  UpdateLayout();
  FLayout->BeginUpdate();
  FLayout->SetTopLeft(TPointF(0, 0));
  // The measuring box has no practical height limit, and without wrapping no width limit either,
  // so the present size of the control cannot cut the result short.
  FLayout->SetMaxSize(TPointF(Wrap ? std::max(0.f, Width() - P.Left() - P.Right()) : TTextLayout::MaxLayoutSize.X,
                              TTextLayout::MaxLayoutSize.Y));
  // Alignment inside an unlimited box would move the text away from the origin.
  FLayout->SetHorizontalAlign(TTextAlign::Leading);
  FLayout->SetVerticalAlign(TTextAlign::Leading);
  FLayout->EndUpdate();
  const float W = FLayout->TextWidth(), H = FLayout->TextHeight();
  SetSize(Wrap ? Width() : W + P.Left() + P.Right(), H + P.Top() + P.Bottom());
  FIsChanging = false;
}

void TText::Resize() {
  TControl::Resize();
  // Only wrapped text depends on the width, so only then does a resize call for a new height.
  if (FAutoSize && FTextSettings->WordWrap()) AdjustSize();
}

// The inherited call comes first because it ends the loading state, during which AdjustSize
// refuses to work.
void TText::Loaded() {
  TControl::Loaded();
  AdjustSize();
}

void TText::Paint() {
  TCanvas* C = Canvas();
  if (!C || FText.empty()) return;
  // While the flag is set, change notifications from the settings start neither measuring nor
  // another repaint. The former value is put back instead of false, in case painting happens
  // inside AdjustSize.
  const bool WasChanging = FIsChanging;
  FIsChanging = true;
  UpdateLayout();
  FLayout->RenderLayout(C);
  // When the underline cannot be drawn, the stored index is dropped.
  if (HasAcceleratorKeyInfo() && !DrawAcceleratorUnderline(C, FTextSettings->FontColor(), AbsoluteOpacity()))
    FAcceleratorIndex = -1;
  FIsChanging = WasChanging;
}

// Returns true only when a line was drawn. It underlines the character at the stored index, using
// the layout's own region for it, so alignment, wrapping and font are taken into account.
bool TText::DrawAcceleratorUnderline(TCanvas* ACanvas, TAlphaColor AColor, float AOpacity) {
  if (!ACanvas || FAcceleratorIndex < 0 || FAcceleratorIndex >= int32_t(FText.size())) return false;
  // The text may have changed since the index was stored, so the character there must still match.
  // A stored character of 0 skips this comparison.
  if (FAcceleratorChar != 0 && FText[size_t(FAcceleratorIndex)] != FAcceleratorChar) return false;
  UpdateLayout();
  const TRegion R = FLayout->RegionForRange(TTextRange(FAcceleratorIndex, 1));
  if (R.empty() || R.front().Width() <= 0) return false;
  TStrokeBrush Line(TBrushKind::Solid, AColor);
  // The line grows with the font but is never thinner than 1: size 28 gives 2, size 12 gives 1.
  // Its centre lies half a thickness above the region's bottom, so the line stays inside the
  // region.
  const float Thickness = std::max(1.f, FTextSettings->Font()->Size() / 14);
  Line.SetThickness(Thickness);
  const float Y = R.front().Bottom - Thickness / 2;
  ACanvas->DrawLine(TPointF(R.front().Left, Y), TPointF(R.front().Right, Y), AOpacity, &Line);
  return true;
}

// ===========================================================================
// Registration
// ===========================================================================

void RegisterFmxObjectsClasses() {
  static bool Done = false;
  if (Done) return;
  // The flag is set before the work starts, so a nested call returns at once. The modules this one
  // builds on are registered next, ahead of the classes here that name TControl as their base.
  Done = true;
  RegisterFmxControlsClasses();
  RegisterFmxGraphicsClasses();
  const TTypeInfo* Corner = RegisterEnumTypeInfo(u"TCorner", {u"TopLeft", u"TopRight", u"BottomLeft", u"BottomRight"});
  const TTypeInfo* Side = RegisterEnumTypeInfo(u"TSide", {u"Top", u"Left", u"Bottom", u"Right"});
  const TTypeInfo* CornerType = RegisterEnumTypeInfo(u"TCornerType", {u"Round", u"Bevel", u"InnerRound", u"InnerLine"});
  // Fill and Stroke have no setter: the control owns these objects, and they are changed in place.
  Publish<TShape, TControl>().Object(u"Fill", &TShape::Fill, nullptr).Object(u"Stroke", &TShape::Stroke, nullptr);
  Publish<TRectangle, TShape>()
      .Float(u"XRadius", &TRectangle::XRadius, &TRectangle::SetXRadius)
      .Float(u"YRadius", &TRectangle::YRadius, &TRectangle::SetYRadius)
      .Enum(u"Corners", RegisterSetTypeInfo(Corner, u"TCorners"), &TRectangle::Corners, &TRectangle::SetCorners,
            AllCorners)
      .Enum(u"CornerType", CornerType, &TRectangle::CornerType, &TRectangle::SetCornerType, TCornerType::Round)
      .Enum(u"Sides", RegisterSetTypeInfo(Side, u"TSides"), &TRectangle::Sides, &TRectangle::SetSides, AllSides);
  Publish<TLine, TShape>().Enum(u"LineType",
                                RegisterEnumTypeInfo(u"TLineType", {u"Diagonal", u"Top", u"Left", u"Bottom", u"Right"}),
                                &TLine::LineType, &TLine::SetLineType, TLineType::Diagonal);
  Publish<TEllipse, TShape>();
  Publish<TCircle, TEllipse>();
  Publish<TPath, TShape>()
      .Object(u"Data", &TPath::Data, nullptr)
      .Enum(u"WrapMode", RegisterEnumTypeInfo(u"TPathWrapMode", {u"Original", u"Fit", u"Stretch", u"Tile"}),
            &TPath::WrapMode, &TPath::SetWrapMode, TPathWrapMode::Stretch);
  Publish<TCalloutRectangle, TRectangle>()
      .Float(u"CalloutWidth", &TCalloutRectangle::CalloutWidth, &TCalloutRectangle::SetCalloutWidth, 23)
      .Float(u"CalloutLength", &TCalloutRectangle::CalloutLength, &TCalloutRectangle::SetCalloutLength, 11)
      .Enum(u"CalloutPosition", RegisterEnumTypeInfo(u"TCalloutPosition", {u"Top", u"Left", u"Bottom", u"Right"}),
            &TCalloutRectangle::CalloutPosition, &TCalloutRectangle::SetCalloutPosition, TCalloutPosition::Top)
      .Float(u"CalloutOffset", &TCalloutRectangle::CalloutOffset, &TCalloutRectangle::SetCalloutOffset);
  // Color is another way to reach the font colour held in TextSettings, so it is marked as not
  // stored to keep the value from being written twice.
  Publish<TText, TControl>()
      .Str(u"Text", &TText::Text, &TText::SetText)
      .Object(u"TextSettings", &TText::TextSettings, nullptr)
      .Ordinal(u"AutoSize", &TText::AutoSize, &TText::SetAutoSize, false)
      // TextSettings carries it in streams.
      .Ordinal(u"Color", &TText::Color, &TText::SetColor)
      .Stored(false);
  // Only the concrete classes are registered by name. TShape is published above for the properties
  // its descendants inherit, but is not registered here.
  RegisterClass<TText>(u"TText");
  RegisterClass<TRectangle>(u"TRectangle");
  RegisterClass<TLine>(u"TLine");
  RegisterClass<TEllipse>(u"TEllipse");
  RegisterClass<TCircle>(u"TCircle");
  RegisterClass<TPath>(u"TPath");
  RegisterClass<TCalloutRectangle>(u"TCalloutRectangle");
}
