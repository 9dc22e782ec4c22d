// The class library's drawing model, in plain C++: brushes (solid, gradient, bitmap and
// style-resource fills; strokes with caps, joins and dashes), fonts and text settings,
// paths and polygons, the bitmap and the abstract canvas with its registry.
//
// A bitmap is a block of
// premultiplied BGRA pixels (its image record), shared copy-on-write between bitmaps of
// the same canvas class; pixels are read and written through Map/Unmap, loaded and saved
// with the image codecs (FMX.Codecs.h). The canvas that draws on a bitmap comes from a
// canvas class that the drawing layers register; without one a bitmap has no canvas.
// Every operation of a bitmap takes the bitmap's own recursive lock, so a bitmap may be
// used from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "FMX.Codecs.h"
#include "FMX.Surfaces.h"
#include "FMX.Types.h"
#include "System.Classes.h"
#include "System.Math.Vectors.h"
#include "System.Types.h"
#include "System.UITypes.h"

class TBitmap;
class TCanvas;
class TBrush;

LMR_DECLARE_EXCEPTION(EBitmapLoadingFailed, Exception);
LMR_DECLARE_EXCEPTION(EBitmapSavingFailed, Exception);

// ---------------------------------------------------------------------------
// Gradients
// ---------------------------------------------------------------------------

enum class TGradientStyle : uint8_t { Linear, Radial };

// One stop of a gradient: a colour at an offset from 0 (start) to 1 (stop).
class TGradientPoint : public TCollectionItem {
 public:
  explicit TGradientPoint(TCollection* Collection);
  void Assign(TPersistent* Source) override;

  TAlphaColor Color() const noexcept { return FColor; }
  void SetColor(TAlphaColor Value);
  float Offset() const noexcept { return FOffset; }
  void SetOffset(float Value);

 private:
  TAlphaColor FColor = 0;
  float FOffset = 0;
};

// The stops of a gradient, in the order they were added (InterpolateColor does not need
// them sorted). A change of any stop changes the gradient.
class TGradientPoints : public TCollection {
 public:
  explicit TGradientPoints(TPersistent* AOwner);
  TGradientPoint* Points(int32_t Index) const { return static_cast<TGradientPoint*>(Items(Index)); }
  TGradientPoint* AddPoint(TAlphaColor AColor, float AOffset);

 protected:
  TPersistent* GetOwner() override { return FOwner; }
  void Update(TCollectionItem* Item) override;

 private:
  TPersistent* FOwner;
};

// A linear gradient runs from StartPosition to StopPosition (fractions of the filled
// rectangle, default (0, 0) to (0, 1): top to bottom); a radial one from the centre of
// the rectangle (offset 0) to its edge (offset 1). New gradients hold two stops: black at
// 0 and white at 1. OnChanged fires once per change of style, stops or positions.
class TGradient : public TPersistent {
 public:
  TGradient();
  ~TGradient() override;

  void Assign(TPersistent* Source) override;
  // Same style, positions and stops (colour and offset, in order).
  bool Equal(const TGradient& Other) const;
  // The colour at Offset (clamped to 0..1) between the neighbouring stops, channel by
  // channel in straight (not premultiplied) ARGB; below the first stop the first colour,
  // above the last the last; no stops: transparent black.
  TAlphaColor InterpolateColor(float Offset) const;
  void Change();

  TGradientStyle Style() const noexcept { return FStyle; }
  void SetStyle(TGradientStyle Value);
  TGradientPoints* Points() const noexcept { return FPoints.get(); }
  void SetPoints(TGradientPoints* Value) { FPoints->Assign(Value); }
  TPosition* StartPosition() const noexcept { return FStartPosition.get(); }
  void SetStartPosition(TPosition* Value);
  TPosition* StopPosition() const noexcept { return FStopPosition.get(); }
  void SetStopPosition(TPosition* Value);
  // The first stop's colour and the last one's (setting either adds stops as needed).
  TAlphaColor Color() const;
  void SetColor(TAlphaColor Value);
  TAlphaColor Color1() const;
  void SetColor1(TAlphaColor Value);

  TNotifyEvent OnChanged;

 private:
  TGradientStyle FStyle = TGradientStyle::Linear;
  std::unique_ptr<TGradientPoints> FPoints;
  std::unique_ptr<TPosition> FStartPosition;
  std::unique_ptr<TPosition> FStopPosition;
};

// ---------------------------------------------------------------------------
// Brushes
// ---------------------------------------------------------------------------

enum class TBrushKind : uint8_t { None, Solid, Gradient, Bitmap, Resource };
// Tile: the bitmap repeated at its own size from the filled area's top-left;
// TileOriginal: drawn once at its own size; TileStretch: stretched over the whole area.
enum class TWrapMode : uint8_t { Tile, TileOriginal, TileStretch };

// The bitmap of a bitmap brush (owned: SetBitmap copies, sharing the pixels).
class TBrushBitmap : public TInterfacedPersistent {
 public:
  TBrushBitmap();
  ~TBrushBitmap() override;

  void Assign(TPersistent* Source) override;
  TBitmap* Bitmap() const noexcept { return FBitmap.get(); }
  void SetBitmap(TBitmap* Value);
  TWrapMode WrapMode() const noexcept { return FWrapMode; }
  void SetWrapMode(TWrapMode Value);
  // OnChanged: the wrap mode or the bitmap's pixels changed.
  void Change();

  TNotifyEvent OnChanged;

 private:
  std::unique_ptr<TBitmap> FBitmap;
  TWrapMode FWrapMode = TWrapMode::Tile;
};

// Finds the style object a style lookup name stands for (the style book's resources).
// Installed by the style layer; until then nothing resolves.
using TStyleResourceLookup = std::function<TFmxObject*(const String& AStyleLookup)>;
void SetStyleResourceLookup(TStyleResourceLookup Lookup);
// The installed lookup (empty without one), so that code that stands in for it can put it back.
TStyleResourceLookup GetStyleResourceLookup();
// The object found by the installed lookup; nullptr without one.
TFmxObject* LookupStyleResource(const String& AStyleLookup);

// A brush named by style lookup: Brush() is the TBrushObject's brush that the lookup
// resolves StyleLookup to at the time of the call, nullptr when there is none.
class TBrushResource : public TInterfacedPersistent {
 public:
  TBrushResource() = default;
  void Assign(TPersistent* Source) override;

  const String& StyleLookup() const noexcept { return FStyleLookup; }
  void SetStyleLookup(const String& Value);
  TBrush* Brush() const;

  TNotifyEvent OnChanged;

 private:
  String FStyleLookup;
};

// How an area is filled. Kind picks which of Color, Gradient, Bitmap and Resource is
// used; a brush of kind None fills nothing. OnChanged fires once per change of any of
// them (a gradient, bitmap or resource change included).
class TBrush : public TInterfacedPersistent {
 public:
  TBrush(TBrushKind ADefaultKind, TAlphaColor ADefaultColor);
  ~TBrush() override;

  // From another brush: kind, colour, gradient, bitmap and resource (one OnChanged).
  void Assign(TPersistent* Source) override;

  TBrushKind Kind() const noexcept { return FKind; }
  void SetKind(TBrushKind Value);
  TAlphaColor Color() const noexcept { return FColor; }
  void SetColor(TAlphaColor Value);
  TGradient* Gradient() const noexcept { return FGradient.get(); }
  void SetGradient(TGradient* Value);
  TBrushBitmap* Bitmap() const noexcept { return FBitmap.get(); }
  void SetBitmap(TBrushBitmap* Value);
  TBrushResource* Resource() const noexcept { return FResource.get(); }
  void SetResource(TBrushResource* Value);
  TBrushKind DefaultKind() const noexcept { return FDefaultKind; }
  void SetDefaultKind(TBrushKind Value) { FDefaultKind = Value; }
  TAlphaColor DefaultColor() const noexcept { return FDefaultColor; }
  void SetDefaultColor(TAlphaColor Value) { FDefaultColor = Value; }
  // The brush that draws: the resolved resource brush for kind Resource (nullptr when
  // it does not resolve), this brush otherwise.
  const TBrush* Effective() const;
  bool IsKindStored() const noexcept { return FKind != FDefaultKind; }
  bool IsColorStored() const noexcept { return FColor != FDefaultColor; }

  TNotifyEvent OnChanged;

 protected:
  virtual void DoChanged();
  void BeginChange() noexcept { ++FChanging; }
  // Fires OnChanged once when the outermost change ends with something changed.
  void EndChange();
  void Changed();

 private:
  TBrushKind FDefaultKind;
  TAlphaColor FDefaultColor;
  TBrushKind FKind;
  TAlphaColor FColor;
  std::unique_ptr<TGradient> FGradient;
  std::unique_ptr<TBrushBitmap> FBitmap;
  std::unique_ptr<TBrushResource> FResource;
  int32_t FChanging = 0;
  bool FPendingChange = false;
};

enum class TStrokeCap : uint8_t { Flat, Round };
enum class TStrokeJoin : uint8_t { Miter, Round, Bevel };
enum class TStrokeDash : uint8_t { Solid, Dash, Dot, DashDot, DashDotDot, Custom };
// Dash and gap lengths in units of the stroke's thickness, dash first.
using TDashArray = std::vector<float>;

// A brush that strokes outlines. Dash sets DashArray to its pattern (Solid: empty; Dash:
// 3 1; Dot: 1 1; DashDot: 3 1 1 1; DashDotDot: 3 1 1 1 1 1); SetCustomDash sets an own
// pattern and the kind Custom. DashOffset shifts the pattern's start (thickness units).
class TStrokeBrush : public TBrush {
 public:
  TStrokeBrush(TBrushKind ADefaultKind, TAlphaColor ADefaultColor);

  // From a stroke brush: the brush and the stroke settings; from a brush: the brush.
  void Assign(TPersistent* Source) override;

  float Thickness() const noexcept { return FThickness; }
  void SetThickness(float Value);
  TStrokeCap Cap() const noexcept { return FCap; }
  void SetCap(TStrokeCap Value);
  TStrokeJoin Join() const noexcept { return FJoin; }
  void SetJoin(TStrokeJoin Value);
  TStrokeDash Dash() const noexcept { return FDash; }
  void SetDash(TStrokeDash Value);
  const TDashArray& DashArray() const noexcept { return FDashArray; }
  float DashOffset() const noexcept { return FDashOffset; }
  void SetCustomDash(const TDashArray& Dash, float Offset);
  // The pattern for a dash kind (Custom: empty).
  static TDashArray StdDash(TStrokeDash Dash);

 private:
  float FThickness = 1;
  TStrokeCap FCap = TStrokeCap::Flat;
  TStrokeJoin FJoin = TStrokeJoin::Miter;
  TStrokeDash FDash = TStrokeDash::Solid;
  TDashArray FDashArray;
  float FDashOffset = 0;
};

// ---------------------------------------------------------------------------
// Fonts and text settings
// ---------------------------------------------------------------------------

// A font by family, size in points of the canvas (1/96 inch at scale 1) and style.
// OnChanged fires once per change.
class TFont : public TPersistent {
 public:
  TFont();
  void Assign(TPersistent* Source) override;
  bool Equals(const TFont& Other) const noexcept;

  const String& Family() const noexcept { return FFamily; }
  void SetFamily(const String& Value);
  float Size() const noexcept { return FSize; }
  void SetSize(float Value);
  TFontStyles Style() const noexcept { return FStyle; }
  void SetStyle(TFontStyles Value);
  bool IsFamilyStored() const { return FFamily != DefaultFamily(); }
  bool IsSizeStored() const noexcept { return FSize != DefaultSize(); }

  // The family of a new font, "DejaVu Sans", and its size, 12.
  static String DefaultFamily();
  static constexpr float DefaultSize() noexcept { return 12; }

  TNotifyEvent OnChanged;

 protected:
  void Change();

 private:
  String FFamily;
  float FSize;
  TFontStyles FStyle;
};

// The text look of a control: font, colour, alignments, wrapping and trimming.
// Each change fires OnChanged at once, except inside BeginUpdate/EndUpdate, where the
// outermost EndUpdate fires it once when something changed. IsChanged says that
// something changed since the batch began; IsAdjustChanged that something changed that
// moves or resizes the text (the font, alignments, WordWrap or Trimming; not FontColor).
class TTextSettings : public TPersistent {
 public:
  explicit TTextSettings(TPersistent* AOwner = nullptr);
  ~TTextSettings() override;

  void Assign(TPersistent* Source) override;
  bool Equals(const TTextSettings& Other) const;
  void BeginUpdate() noexcept { ++FUpdateCount; }
  void EndUpdate();
  int32_t UpdateCount() const noexcept { return FUpdateCount; }
  bool IsChanged() const noexcept { return FIsChanged; }
  void SetIsChanged(bool Value) noexcept { FIsChanged = Value; }
  bool IsAdjustChanged() const noexcept { return FIsAdjustChanged; }
  void SetIsAdjustChanged(bool Value) noexcept { FIsAdjustChanged = Value; }
  TPersistent* Owner() const noexcept { return FOwner; }

  TFont* Font() const noexcept { return FFont.get(); }
  void SetFont(TFont* Value) { FFont->Assign(Value); }
  TAlphaColor FontColor() const noexcept { return FFontColor; }
  void SetFontColor(TAlphaColor Value);
  TTextAlign HorzAlign() const noexcept { return FHorzAlign; }
  void SetHorzAlign(TTextAlign Value);
  TTextAlign VertAlign() const noexcept { return FVertAlign; }
  void SetVertAlign(TTextAlign Value);
  bool WordWrap() const noexcept { return FWordWrap; }
  void SetWordWrap(bool Value);
  TTextTrimming Trimming() const noexcept { return FTrimming; }
  void SetTrimming(TTextTrimming Value);

  TNotifyEvent OnChanged;

 protected:
  TPersistent* GetOwner() override { return FOwner; }
  // Records the change (AAdjust: one that moves or resizes the text) and fires
  // OnChanged unless inside a batch.
  void Change(bool AAdjust);
  virtual void DoChanged();

 private:
  TPersistent* FOwner;
  std::unique_ptr<TFont> FFont;
  TAlphaColor FFontColor = TAlphaColors::Black;
  TTextAlign FHorzAlign = TTextAlign::Leading;
  TTextAlign FVertAlign = TTextAlign::Center;
  bool FWordWrap = false;
  TTextTrimming FTrimming = TTextTrimming::None;
  int32_t FUpdateCount = 0;
  bool FIsChanged = false;
  bool FIsAdjustChanged = false;
};

// ---------------------------------------------------------------------------
// Paths and polygons
// ---------------------------------------------------------------------------

// A polygon: points joined in order. PolygonPointBreak separates figures (no edge joins
// the points either side of it); ClosePolygon follows the closing point of a closed
// figure.
using TPolygon = std::vector<TPointF>;
inline constexpr TPointF PolygonPointBreak{16777215, 16777215};
inline constexpr TPointF ClosePolygon{65535, 65535};

enum class TPathPointKind : uint8_t { MoveTo, LineTo, CurveTo, Close };

// One element of a path. A cubic curve is three CurveTo points: two control points and
// the end point.
struct TPathPoint {
  TPathPointKind Kind = TPathPointKind::MoveTo;
  TPointF Point;
  constexpr bool operator==(const TPathPoint&) const noexcept = default;
};

// A vector outline of figures made of lines and cubic curves. A figure starts with
// MoveTo (a LineTo or CurveTo without one starts at (0, 0)); ClosePath joins it back to
// its start. Quadratic and arc segments are stored as cubic curves. OnChanged fires once
// per operation.
//
// Data is the SVG path text of the outline (M, L, C, Z and the other SVG commands, upper
// case absolute, lower case relative, with their implicit repeats); written as absolute
// M, L, C and Z. Text that does not parse gives an empty path.
class TPathData : public TPersistent {
 public:
  TPathData() = default;
  void Assign(TPersistent* Source) override;

  void MoveTo(const TPointF& P);
  void MoveToRel(const TPointF& P);
  void LineTo(const TPointF& P);
  void LineToRel(const TPointF& P);
  void HLineTo(float X);
  void HLineToRel(float X);
  void VLineTo(float Y);
  void VLineToRel(float Y);
  void CurveTo(const TPointF& ControlPoint1, const TPointF& ControlPoint2, const TPointF& EndPoint);
  void CurveToRel(const TPointF& ControlPoint1, const TPointF& ControlPoint2, const TPointF& EndPoint);
  // The first control point mirrors the previous curve's second one (the current point
  // when the previous element is not a curve).
  void SmoothCurveTo(const TPointF& ControlPoint2, const TPointF& EndPoint);
  void SmoothCurveToRel(const TPointF& ControlPoint2, const TPointF& EndPoint);
  void QuadCurveTo(const TPointF& ControlPoint, const TPointF& EndPoint);
  void ClosePath();
  void AddPath(const TPathData* APath);
  // A closed figure: the rectangle with the named corners shaped by the radii (each at
  // most half the side) and the corner type, starting at the top-left.
  void AddRectangle(const TRectF& ARect, float XRadius, float YRadius, const TCorners& ACorners,
                    TCornerType ACornerType = TCornerType::Round);
  // A closed figure: four quarter curves, clockwise from the right-most point.
  void AddEllipse(const TRectF& ARect);
  // An open arc of the ellipse with the radii around Center, angles in degrees clockwise
  // on screen from the positive x axis; starts a figure at its first point when the
  // path is empty or closed, otherwise joins the current point by a line.
  void AddArc(const TPointF& Center, const TPointF& Radius, float StartAngle, float SweepAngle);
  void Clear();

  bool IsEmpty() const noexcept { return FPoints.empty(); }
  int32_t Count() const noexcept { return int32_t(FPoints.size()); }
  const TPathPoint& Points(int32_t Index) const { return FPoints.at(size_t(Index)); }
  const std::vector<TPathPoint>& PointList() const noexcept { return FPoints; }
  // Takes Points as the whole path, with one change notice: for outlines made in bulk
  // elsewhere (each figure starting with MoveTo, a curve as three CurveTo points, a Close
  // holding its figure's start, as the calls above make them).
  void SetPointList(std::vector<TPathPoint> Points);
  // The last point ((0, 0) for an empty path); after a close, the figure's start.
  TPointF LastPoint() const;

  // The rectangle around every point, control points included ((0, 0, 0, 0) when empty).
  TRectF GetBounds() const;
  // Scales (aspect kept) and moves the outline so its bounds fit centred in ARect.
  void FitToRect(const TRectF& ARect);
  void ApplyMatrix(const TMatrix& M);
  void Translate(float DX, float DY);
  void Scale(float ScaleX, float ScaleY);
  // Replaces every curve by lines no farther than Flatness from it.
  void Flatten(float Flatness = 0.25f);
  // The outline as a polygon: lines no farther than Flatness from the curves, a
  // PolygonPointBreak before each figure after the first, and the start point again
  // followed by ClosePolygon for each closed figure. Returns the size of the polygon's
  // bounds.
  TPointF FlattenToPolygon(TPolygon& Polygon, float Flatness = 0.25f) const;

  String Data() const;
  void SetData(const String& Value);

  TNotifyEvent OnChanged;

 private:
  void Add(TPathPointKind Kind, const TPointF& P);
  void Changed();
  TPointF CurrentPoint() const;

  std::vector<TPathPoint> FPoints;
};

// ---------------------------------------------------------------------------
// Brush objects
// ---------------------------------------------------------------------------

// A brush as an element of a style: found by its StyleName; style streams create it by
// class name ("TBrushObject") and fill its published "Brush".
class TBrushObject : public TFmxObject {
 public:
  explicit TBrushObject(TComponent* AOwner);
  ~TBrushObject() override;

  TBrush* Brush() const noexcept { return FBrush.get(); }
  void SetBrush(TBrush* Value) { FBrush->Assign(Value); }

 private:
  std::unique_ptr<TBrush> FBrush;
};

// Type information for published properties: TAlphaColor (streams write a named colour
// as "cla" and its name, "claRed", any other as "x" and eight hex digits, "xFF102030")
// and this module's enumerations and sets.
class TTypeInfo;
const TTypeInfo* AlphaColorTypeInfo();
const TTypeInfo* BrushKindTypeInfo();
const TTypeInfo* GradientStyleTypeInfo();
const TTypeInfo* WrapModeTypeInfo();
const TTypeInfo* StrokeCapTypeInfo();
const TTypeInfo* StrokeJoinTypeInfo();
const TTypeInfo* StrokeDashTypeInfo();
const TTypeInfo* FontStylesTypeInfo();
const TTypeInfo* TextAlignTypeInfo();
const TTypeInfo* TextTrimmingTypeInfo();
const TTypeInfo* CornersTypeInfo();
const TTypeInfo* CornerTypeTypeInfo();
const TTypeInfo* SidesTypeInfo();
// The colour of a "cla" name (case ignored) or of "x"/"$"/"#" and hex digits; and a
// colour's text as streams write it.
bool IdentToAlphaColor(const String& Ident, TAlphaColor& Color);
String AlphaColorToIdent(TAlphaColor Color);

// Registers this module's classes (TBrushObject, TBitmap) with the class registry and
// publishes the properties of the brushes, gradient, font, text settings and path
// ("Kind", "Color", "Gradient", "Bitmap", "Resource"; "Thickness", "Cap", "Join", "Dash";
// "Style", "Points", "StartPosition", "StopPosition"; "Family", "Size"; "Font",
// "FontColor", "HorzAlign", "VertAlign", "WordWrap", "Trimming"; "Data"; "WrapMode";
// "StyleLookup"), once; later calls do nothing. Calls RegisterFmxTypesClasses.
void RegisterFmxGraphicsClasses();

// ---------------------------------------------------------------------------
// Canvas classes
// ---------------------------------------------------------------------------

// One kind of canvas: how it is made for a bitmap and the largest bitmap side it draws.
// Records live as long as the process (a function-local static of the registering module).
struct TCanvasClassRec {
  String Name;
  std::function<std::unique_ptr<TCanvas>(TBitmap&)> CreateFromBitmap;
  int32_t MaxBitmapSize = 16384;
};
using TCanvasClass = const TCanvasClassRec*;

class TCanvasManager {
 public:
  // The class that bitmaps draw with unless their image names another; nullptr until a
  // drawing layer registers one.
  static TCanvasClass DefaultCanvas() noexcept;
  static void SetDefaultCanvas(TCanvasClass Value) noexcept;
  // The default class's maximum bitmap side; 16384 without a registered class.
  static int32_t MaxBitmapSize() noexcept;
};

class TCanvasSaveState;

// The base of every canvas: the drawing state (Fill, Stroke, Font, Matrix, the clip of
// the canvas class) and the drawing operations. The public operations check their
// arguments and call the protected hooks that the canvas classes implement: nothing is
// drawn (no hook is called) for an opacity of 0 or less, a brush of kind None (or a
// resource brush that does not resolve), a stroke thinner than 0, a target rectangle of
// no width or no height, an empty path or polygon, or a bitmap that is empty or has an
// empty source rectangle. Opacity above 1 counts as 1. Rounded or cut rectangle corners
// and polygons go to the hooks as paths; rectangles, ellipses and lines go to their own
// hooks, whose defaults build the path and call DoFillPath/DoDrawPath.
//
// Coordinates are logical: the matrix maps them to the bitmap's device pixels, which are
// Scale() device pixels per logical unit along each axis beneath it.
class TCanvas : public TPersistent {
 public:
  TCanvas(TBitmap* ABitmap, TCanvasClass AClass);
  ~TCanvas() override;

  // Nested scenes: only the outermost pair calls DoBeginScene/DoEndScene.
  bool BeginScene();
  void EndScene();
  int32_t BeginSceneCount() const noexcept { return FBeginSceneCount; }
  TBitmap* Bitmap() const noexcept { return FBitmap; }
  TCanvasClass CanvasClass() const noexcept { return FClass; }
  // The target's size in device pixels and the device pixels per logical unit (the
  // bitmap's BitmapScale).
  int32_t Width() const;
  int32_t Height() const;
  float Scale() const;

  // The drawing state. The setters copy the given object's settings.
  TBrush* Fill() const noexcept { return FFill.get(); }
  void SetFill(const TBrush* Value);
  TStrokeBrush* Stroke() const noexcept { return FStroke.get(); }
  void SetStroke(const TStrokeBrush* Value);
  TFont* Font() const noexcept { return FFont.get(); }
  void SetFont(const TFont* Value);

  // The whole target / the device pixels under ARect (through the matrix; the bounding
  // box of the transformed rectangle) set to AColor, blending nothing.
  void Clear(TAlphaColor AColor);
  void ClearRect(const TRectF& ARect, TAlphaColor AColor = 0);

  // Rectangles: with XRadius and YRadius above 0 the corners in ACorners are shaped by
  // ACornerType. The forms without a brush use Fill (Stroke for the outlines).
  void FillRect(const TRectF& ARect, float XRadius, float YRadius, const TCorners& ACorners, float AOpacity,
                TCornerType ACornerType = TCornerType::Round);
  void FillRect(const TRectF& ARect, float XRadius, float YRadius, const TCorners& ACorners, float AOpacity,
                const TBrush* ABrush, TCornerType ACornerType = TCornerType::Round);
  void FillRect(const TRectF& ARect, float AOpacity);
  void FillRect(const TRectF& ARect, float AOpacity, const TBrush* ABrush);
  void DrawRect(const TRectF& ARect, float XRadius, float YRadius, const TCorners& ACorners, float AOpacity,
                TCornerType ACornerType = TCornerType::Round);
  void DrawRect(const TRectF& ARect, float XRadius, float YRadius, const TCorners& ACorners, float AOpacity,
                const TStrokeBrush* ABrush, TCornerType ACornerType = TCornerType::Round);
  void DrawRect(const TRectF& ARect, float AOpacity);
  void DrawRect(const TRectF& ARect, float AOpacity, const TStrokeBrush* ABrush);
  // Only the sides in ASides, each with its corners' curves where both of a corner's
  // sides are drawn; all four sides draw as DrawRect.
  void DrawRectSides(const TRectF& ARect, float XRadius, float YRadius, const TCorners& ACorners, float AOpacity,
                     const TSides& ASides, TCornerType ACornerType = TCornerType::Round);
  void DrawRectSides(const TRectF& ARect, float XRadius, float YRadius, const TCorners& ACorners, float AOpacity,
                     const TSides& ASides, const TStrokeBrush* ABrush, TCornerType ACornerType = TCornerType::Round);

  void FillEllipse(const TRectF& ARect, float AOpacity);
  void FillEllipse(const TRectF& ARect, float AOpacity, const TBrush* ABrush);
  void DrawEllipse(const TRectF& ARect, float AOpacity);
  void DrawEllipse(const TRectF& ARect, float AOpacity, const TStrokeBrush* ABrush);
  // Angles in degrees, as TPathData::AddArc; the filled arc is closed through Center.
  void FillArc(const TPointF& Center, const TPointF& Radius, float StartAngle, float SweepAngle, float AOpacity);
  void DrawArc(const TPointF& Center, const TPointF& Radius, float StartAngle, float SweepAngle, float AOpacity);

  void FillPath(const TPathData* APath, float AOpacity);
  void FillPath(const TPathData* APath, float AOpacity, const TBrush* ABrush);
  void DrawPath(const TPathData* APath, float AOpacity);
  void DrawPath(const TPathData* APath, float AOpacity, const TStrokeBrush* ABrush);
  void DrawLine(const TPointF& APt1, const TPointF& APt2, float AOpacity);
  void DrawLine(const TPointF& APt1, const TPointF& APt2, float AOpacity, const TStrokeBrush* ABrush);
  // Polygons with PolygonPointBreak and ClosePolygon markers; FillPolygon closes every
  // figure, DrawPolygon only those with a ClosePolygon.
  void FillPolygon(const TPolygon& Points, float AOpacity);
  void DrawPolygon(const TPolygon& Points, float AOpacity);

  // SrcRect of ABitmap (its pixels, clipped to the bitmap) into DstRect; HighSpeed picks
  // the nearest source pixel instead of interpolating.
  void DrawBitmap(TBitmap* ABitmap, const TRectF& SrcRect, const TRectF& DstRect, float AOpacity,
                  bool HighSpeed = false);
  // ABitmap pixel for pixel with its top-left at device pixel (X, Y), blended over the
  // target through the clip: DrawBitmap of its bounds onto that device rectangle under the
  // identity matrix at opacity 1 with HighSpeed (the matrix is left as it was). A canvas
  // class may hold the draw back until its next operation, so that an opaque fill coming
  // next leaves out the pixels it paints over wholly (a shadow under the body its control
  // paints on it); the target's pixels come out the same. What is drawn is ABitmap as it
  // is now: later changes to it, or its end, do not reach the target.
  void DrawBitmapAt(TBitmap& ABitmap, int32_t X, int32_t Y);
  // Completes a draw held back (see DrawBitmapAt); mapping the canvas's own bitmap does it
  // too, so that the pixels read are the ones drawn so far.
  void Flush();

  // FillText and MeasureText lay AText out in ARect with Font and the flags (Fill's
  // colour; MeasureText sets ARect to the text's extent); TextWidth and TextHeight
  // measure one line in Font. Defined by the text layout module.
  void FillText(const TRectF& ARect, const String& AText, bool WordWrap, float AOpacity, TFillTextFlags Flags,
                TTextAlign ATextAlign, TTextAlign AVTextAlign = TTextAlign::Center);
  void MeasureText(TRectF& ARect, const String& AText, bool WordWrap, TFillTextFlags Flags, TTextAlign ATextAlign,
                   TTextAlign AVTextAlign);
  float TextWidth(const String& AText);
  float TextHeight(const String& AText);

  // Saves matrix, fill, stroke, font and clip; the state belongs to the canvas and is
  // valid until it is given back to RestoreState, which restores it (states nest, the
  // last saved first).
  TCanvasSaveState* SaveState();
  void RestoreState(TCanvasSaveState* State);

  const TMatrix& Matrix() const noexcept { return FMatrix; }
  void SetMatrix(const TMatrix& M);
  // Matrix := M × Matrix: M applies first, in the current coordinates.
  void MultiplyMatrix(const TMatrix& M);

  // Clip to the part of ARect (logical, under the matrix) / outside ARect. Restored by
  // RestoreState.
  virtual void IntersectClipRect(const TRectF& ARect);
  virtual void ExcludeClipRect(const TRectF& ARect);

  // Logical coordinates moved to the nearest device pixel boundary under the matrix's
  // scale and translation: a point, a rectangle (edges aligned, size rounded), single
  // coordinates along x or y, and a length.
  TPointF AlignToPixel(const TPointF& P) const;
  TRectF AlignToPixel(const TRectF& R) const;
  // A length (a line width, a size) rounded to whole device pixels at the canvas scale.
  float AlignToPixel(float Value) const;
  float AlignToPixelHorizontally(float Value) const;
  float AlignToPixelVertically(float Value) const;

 protected:
  // The hooks of the canvas classes. Opacity is in 0..1; brushes are the effective ones
  // (never kind None or Resource).
  virtual bool DoBeginScene() { return true; }
  virtual void DoEndScene() {}
  virtual void DoClear(TAlphaColor /*AColor*/) {}
  virtual void DoClearRect(const TRectF& /*ARect*/, TAlphaColor /*AColor*/) {}
  virtual void DoFillRect(const TRectF& ARect, float AOpacity, const TBrush& ABrush);
  virtual void DoFillEllipse(const TRectF& ARect, float AOpacity, const TBrush& ABrush);
  virtual void DoFillPath(const TPathData& /*APath*/, float /*AOpacity*/, const TBrush& /*ABrush*/) {}
  virtual void DoDrawRect(const TRectF& ARect, float AOpacity, const TStrokeBrush& ABrush);
  virtual void DoDrawEllipse(const TRectF& ARect, float AOpacity, const TStrokeBrush& ABrush);
  virtual void DoDrawLine(const TPointF& APt1, const TPointF& APt2, float AOpacity, const TStrokeBrush& ABrush);
  virtual void DoDrawPath(const TPathData& /*APath*/, float /*AOpacity*/, const TStrokeBrush& /*ABrush*/) {}
  virtual void DoDrawBitmap(TBitmap& /*ABitmap*/, const TRectF& /*SrcRect*/, const TRectF& /*DstRect*/,
                            float /*AOpacity*/, bool /*HighSpeed*/) {}
  // DrawBitmapAt: this one draws at once through DrawBitmap; DoFlush completes a draw a
  // canvas class held back.
  virtual void DoDrawBitmapAt(TBitmap& ABitmap, int32_t X, int32_t Y);
  virtual void DoFlush() {}
  // Called after the matrix changed.
  virtual void DoSetMatrix(const TMatrix& /*M*/) {}
  // The clip as the canvas class keeps it, saved with the state and given back by
  // RestoreState (nullptr: nothing to restore).
  virtual std::shared_ptr<void> DoSaveClip() { return nullptr; }
  virtual void DoRestoreClip(const std::shared_ptr<void>& /*Clip*/) {}

 private:
  friend class TCanvasSaveState;

  TBitmap* FBitmap;
  TCanvasClass FClass;
  int32_t FBeginSceneCount = 0;
  std::unique_ptr<TBrush> FFill;
  std::unique_ptr<TStrokeBrush> FStroke;
  std::unique_ptr<TFont> FFont;
  TMatrix FMatrix;
  std::vector<std::unique_ptr<TCanvasSaveState>> FSaveStates;  // saved, the last on top
  // States given back, made again by the next saves instead of new ones (a paint saves
  // and restores a few at every control that clips).
  static constexpr size_t kSpareStates = 8;
  std::vector<std::unique_ptr<TCanvasSaveState>> FSpareStates;
};

// A canvas's drawing state: matrix, fill, stroke, font and the canvas class's clip.
// Assign from a canvas takes its state; AssignTo a canvas gives it back.
class TCanvasSaveState : public TPersistent {
 public:
  TCanvasSaveState();
  ~TCanvasSaveState() override;

  void Assign(TPersistent* Source) override;
  bool Assigned() const noexcept { return FAssigned; }
  const TMatrix& Matrix() const noexcept { return FMatrix; }
  TBrush* Fill() const noexcept { return FFill.get(); }
  TStrokeBrush* Stroke() const noexcept { return FStroke.get(); }
  TFont* Font() const noexcept { return FFont.get(); }

 protected:
  void AssignTo(TPersistent* Dest) override;

 private:
  friend class TCanvas;
  bool FAssigned = false;
  TMatrix FMatrix;
  std::unique_ptr<TBrush> FFill;
  std::unique_ptr<TStrokeBrush> FStroke;
  std::unique_ptr<TFont> FFont;
  std::shared_ptr<void> FClip;
};

// ---------------------------------------------------------------------------
// Image record
// ---------------------------------------------------------------------------

// The pixels behind one or more bitmaps. Immutable while shared: a bitmap that maps a
// shared record for writing first takes a copy of its own.
struct TBitmapImage {
  int32_t Width = 0;
  int32_t Height = 0;
  TPixelFormat PixelFormat = TPixelFormat::BGRA;
  std::unique_ptr<uint8_t[]> Bits;     // Width × Height × 4 bytes, top row first
  TCanvasClass CanvasClass = nullptr;  // nullptr: the owning bitmap's class

  int32_t Pitch() const noexcept { return Width * PixelFormatBytesPerPixel(PixelFormat); }
  std::shared_ptr<TBitmapImage> Clone() const;
};

// ---------------------------------------------------------------------------
// TBitmap
// ---------------------------------------------------------------------------

// A persistent, so that it streams as a class property (a style's bitmap brush, a
// control's picture) and classes derived from it take part in Assign/AssignTo.
class TBitmap : public TPersistent {
 public:
  TBitmap() = default;
  TBitmap(int32_t AWidth, int32_t AHeight);
  // Decoded from the rest of the stream / from the file; raises as LoadFromStream and
  // LoadFromFile do.
  explicit TBitmap(TStream& AStream);
  explicit TBitmap(const String& AFileName);
  ~TBitmap() override;

  int32_t Width() const;
  int32_t Height() const;
  void SetWidth(int32_t Value) { SetSize(Value, Height()); }
  void SetHeight(int32_t Value) { SetSize(Width(), Value); }
  // New pixels are transparent black; the old ones are dropped. Negative sizes count as 0.
  // EArgumentOutOfRangeException "Bitmap size too big (WxH)" where SizeAllowed is false.
  void SetSize(int32_t AWidth, int32_t AHeight);
  // Whether SetSize takes AWidth x AHeight (at most TBitmapCodecManager::MaxPixels pixels).
  static bool SizeAllowed(int32_t AWidth, int32_t AHeight) noexcept;
  bool IsEmpty() const { return Width() <= 0 || Height() <= 0; }
  TPixelFormat PixelFormat() const noexcept { return TPixelFormat::BGRA; }
  TSize Size() const { return {Width(), Height()}; }
  TRectF BoundsF() const { return {0, 0, float(Width()), float(Height())}; }
  float BitmapScale() const;
  void SetBitmapScale(float Value);

  // The class this bitmap's canvas is made of: its image's class when set, else
  // DefaultCanvasClass().
  TCanvasClass CanvasClass() const;
  // Made on first use with the canvas class; nullptr when no class is registered.
  TCanvas* Canvas();

  // Pixel access. False (Data untouched) for an empty bitmap. Write and ReadWrite make the
  // pixels this bitmap's own first. The memory stays valid until Unmap, whatever happens
  // to the bitmap meanwhile.
  bool Map(TMapAccess Access, TBitmapData& Data);
  virtual void Unmap(TBitmapData& Data);

  // Source: a TBitmap (its pixels; shared when both draw with the same canvas class,
  // copied otherwise), a TBitmapSurface (copied) or nullptr (empties this one). Other
  // sources go to their AssignTo. Raises EConvertError when nobody can assign.
  void Assign(TPersistent* Source) override;
  virtual void Clear(TAlphaColor AColor);
  void ClearRect(const TRect& ARect, TAlphaColor AColor);

  // Raise EBitmapLoadingFailed "Loading bitmap failed." / "Loading bitmap failed (%s).";
  // pictures larger than the canvas class's maximum size are scaled down to fit.
  void LoadFromStream(TStream& Stream);
  void LoadFromFile(const String& FileName);
  // PNG; raises EBitmapSavingFailed "Saving bitmap failed.".
  void SaveToStream(TStream& Stream);
  // The format of the file name's extension; raises EBitmapSavingFailed.
  void SaveToFile(const String& FileName, const TBitmapCodecSaveParams* SaveParams = nullptr);

  // True while the bitmap holds an image record (pixels); FreeHandle drops this
  // bitmap's reference to it and its canvas (the size becomes 0).
  bool HandleAllocated() const;
  void FreeHandle();

  // The bitmap's lock, which every operation takes; callers may hold it across several.
  std::recursive_mutex& Monitor() const noexcept { return FLock; }

  // The shared image record (nullptr for an empty bitmap) and its replacement; for the
  // canvas layers, which keep their own records.
  std::shared_ptr<TBitmapImage> Image() const;
  void ReplaceImage(std::shared_ptr<TBitmapImage> AImage);

  // Called after the pixels changed (an Unmap after writing, a load, an assign).
  std::function<void(TBitmap&)> OnChange;

 protected:
  // Dest: a TBitmapSurface gets a copy of the pixels; anything else raises EConvertError.
  void AssignTo(TPersistent* Dest) override;
  // The pixels stream as the binary property "PNG" (a PNG file), written when the bitmap
  // is not empty.
  void DefineProperties(TFiler& Filer) override;
  // Makes this bitmap's image record its own (a copy when it is shared) before its pixels
  // are written; the copy keeps the record's canvas class. Called with the lock held.
  virtual void CreateNewReference();
  // The class of canvases made for this bitmap when its image names none.
  virtual TCanvasClass DefaultCanvasClass() const { return TCanvasManager::DefaultCanvas(); }
  // Takes the decoded pixels (moved, not copied).
  void AssignSurface(TBitmapSurface&& Surface);
  void BitmapChanged();

 private:
  void CopyPixelsFrom(TBitmap& Source);

  // FLock guards every field below.
  mutable std::recursive_mutex FLock;
  std::shared_ptr<TBitmapImage> FImage;
  float FBitmapScale = 1;
  std::unique_ptr<TCanvas> FCanvas;
  std::vector<std::shared_ptr<TBitmapImage>> FMapped;  // records kept alive while mapped
};

// A bitmap mapped for the length of a scope: Map maps it (false, and nothing held, when it
// cannot be mapped); the destructor unmaps it.
class TBitmapMapping {
 public:
  TBitmapMapping() = default;
  TBitmapMapping(const TBitmapMapping&) = delete;
  TBitmapMapping& operator=(const TBitmapMapping&) = delete;
  ~TBitmapMapping() {
    if (FBitmap) FBitmap->Unmap(FData);
  }
  bool Map(TBitmap& B, TMapAccess Access = TMapAccess::Read) {
    if (!B.Map(Access, FData)) return false;
    FBitmap = &B;
    return true;
  }
  const TBitmapData& Data() const noexcept { return FData; }

 private:
  TBitmap* FBitmap = nullptr;
  TBitmapData FData;
};
