// The class library's shapes: controls that paint one figure with their Fill and Stroke
// at their AbsoluteOpacity. A shape's figure lies in its shape rectangle (ShapeRect), the
// local rectangle less half the stroke's thickness on each side, so that the stroke stays
// inside the control. A change of the brushes or of a figure's settings repaints it.
// TText paints its Text with TextSettings through its text layout.
#pragma once

#include <cstdint>
#include <memory>

#include "FMX.Controls.h"
#include "FMX.Graphics.h"

class TShape : public TControl {
 public:
  explicit TShape(TComponent* AOwner);
  ~TShape() override;

  // Solid 0xFFE0E0E0 by default.
  TBrush* Fill() const { return FFill.get(); }
  void SetFill(TBrush* Value) { FFill->Assign(Value); }
  // Solid black, 1 wide, by default.
  TStrokeBrush* Stroke() const { return FStroke.get(); }
  void SetStroke(TStrokeBrush* Value) { FStroke->Assign(Value); }
  TRectF ShapeRect() const;

 protected:
  virtual void FillChanged(TObject* Sender);
  virtual void StrokeChanged(TObject* Sender);
  // Whether the stroke draws anything.
  bool StrokeVisible() const;

 private:
  std::unique_ptr<TBrush> FFill;
  std::unique_ptr<TStrokeBrush> FStroke;
};

class TRectangle : public TShape {
 public:
  explicit TRectangle(TComponent* AOwner) : TShape(AOwner) {}

  float XRadius() const { return FXRadius; }
  void SetXRadius(float Value);
  float YRadius() const { return FYRadius; }
  void SetYRadius(float Value);
  const TCorners& Corners() const { return FCorners; }
  void SetCorners(const TCorners& Value);
  TCornerType CornerType() const { return FCornerType; }
  void SetCornerType(TCornerType Value);
  // The sides the stroke draws.
  const TSides& Sides() const { return FSides; }
  void SetSides(const TSides& Value);

 protected:
  void Paint() override;

 private:
  float FXRadius = 0;
  float FYRadius = 0;
  TCorners FCorners = AllCorners;
  TCornerType FCornerType = TCornerType::Round;
  TSides FSides = AllSides;
};

// Diagonal: from the top-left to the bottom-right corner of the shape rectangle; Top,
// Left, Bottom, Right: along that edge of the control, inside it.
enum class TLineType : uint8_t { Diagonal, Top, Left, Bottom, Right };

class TLine : public TShape {
 public:
  explicit TLine(TComponent* AOwner) : TShape(AOwner) {}

  TLineType LineType() const { return FLineType; }
  void SetLineType(TLineType Value);

 protected:
  void Paint() override;

 private:
  TLineType FLineType = TLineType::Diagonal;
};

class TEllipse : public TShape {
 public:
  explicit TEllipse(TComponent* AOwner) : TShape(AOwner) {}
  // Inside the ellipse of the local rectangle (grown by the touch-target expansion).
  bool PointInObjectLocal(float X, float Y) const override;

 protected:
  void Paint() override;
  // The ellipse's rectangle.
  virtual TRectF EllipseRect() const { return ShapeRect(); }
};

// An ellipse in the largest square centred in the shape rectangle.
class TCircle : public TEllipse {
 public:
  explicit TCircle(TComponent* AOwner) : TEllipse(AOwner) {}

 protected:
  TRectF EllipseRect() const override;
};

// How a path's outline is placed in the shape rectangle: as it is, scaled to fit (aspect
// kept, centred), stretched to fill it, or repeated at its own size from the top-left.
enum class TPathWrapMode : uint8_t { Original, Fit, Stretch, Tile };

class TPath : public TShape {
 public:
  explicit TPath(TComponent* AOwner);
  ~TPath() override;

  TPathData* Data() const { return FData.get(); }
  void SetData(TPathData* Value) { FData->Assign(Value); }
  TPathWrapMode WrapMode() const { return FWrapMode; }
  void SetWrapMode(TPathWrapMode Value);
  // The outline as painted (local coordinates).
  const TPathData& CurrentPath() const;

 protected:
  void Paint() override;
  void Resize() override;

 private:
  std::unique_ptr<TPathData> FData;
  TPathWrapMode FWrapMode = TPathWrapMode::Stretch;
  mutable std::unique_ptr<TPathData> FCurrent;
  mutable bool FCurrentValid = false;
};

enum class TCalloutPosition : uint8_t { Top, Left, Bottom, Right };

// A rectangle with a pointer: a triangle CalloutWidth wide at its base and CalloutLength
// long on the CalloutPosition side, its base centred on that side moved by CalloutOffset
// (from the start of the side when positive, from its end when negative, centred when 0).
class TCalloutRectangle : public TRectangle {
 public:
  explicit TCalloutRectangle(TComponent* AOwner) : TRectangle(AOwner) {}

  float CalloutWidth() const { return FCalloutWidth; }
  void SetCalloutWidth(float Value);
  float CalloutLength() const { return FCalloutLength; }
  void SetCalloutLength(float Value);
  TCalloutPosition CalloutPosition() const { return FCalloutPosition; }
  void SetCalloutPosition(TCalloutPosition Value);
  float CalloutOffset() const { return FCalloutOffset; }
  void SetCalloutOffset(float Value);
  // The outline: the rectangle (less the pointer's length) with the pointer.
  void BuildPath(TPathData& Path) const;

 protected:
  void Paint() override;

 private:
  float FCalloutWidth = 23;
  float FCalloutLength = 11;
  TCalloutPosition FCalloutPosition = TCalloutPosition::Top;
  float FCalloutOffset = 0;
};

class TTextLayout;

// A text in its local rectangle less its Padding, laid out by a text layout with its
// TextSettings (font, colour, alignments, WordWrap, Trimming) and FillTextFlags. With
// AutoSize the control takes the size of its laid-out text plus Padding (the width stays
// and the text wraps in it when WordWrap is on). An accelerator key (SetAcceleratorKeyInfo)
// is underlined under its character in the text colour. TText has no style: its
// resulting text settings are its own.
class TText : public TControl, public ITextSettings, public ICaption {
 public:
  explicit TText(TComponent* AOwner);
  ~TText() override;

  const String& Text() const { return FText; }
  void SetText(const String& Value) override;
  String GetText() const override { return FText; }
  TTextSettings* TextSettings() const { return FTextSettings.get(); }
  TFont* Font() const;
  void SetFont(TFont* Value);
  TAlphaColor Color() const;
  void SetColor(TAlphaColor Value);
  bool WordWrap() const;
  void SetWordWrap(bool Value);
  TTextTrimming Trimming() const;
  void SetTrimming(TTextTrimming Value);
  TTextAlign HorzTextAlign() const;
  void SetHorzTextAlign(TTextAlign Value);
  TTextAlign VertTextAlign() const;
  void SetVertTextAlign(TTextAlign Value);
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  const TFillTextFlags& FillTextFlags() const { return FFillTextFlags; }
  void SetFillTextFlags(const TFillTextFlags& Value);
  // The accelerator character and its index in Text (-1: none).
  void SetAcceleratorKeyInfo(char16_t AKey, int32_t AKeyIndex);
  char16_t AcceleratorChar() const { return FAcceleratorChar; }
  int32_t AcceleratorCharIndex() const { return FAcceleratorIndex; }
  bool HasAcceleratorKeyInfo() const { return FAcceleratorIndex >= 0; }
  void RemoveAcceleratorKeyInfo() { SetAcceleratorKeyInfo(0, -1); }
  // Underlines the accelerator character as laid out, in AColor at AOpacity; false when
  // there is none or the layout shows no such character (the text changed meanwhile).
  bool DrawAcceleratorUnderline(TCanvas* ACanvas, TAlphaColor AColor, float AOpacity);
  // The layout, up to date with the text, settings and size.
  TTextLayout* Layout() const;

  // ITextSettings.
  TTextSettings* GetDefaultTextSettings() const override { return FDefaultTextSettings.get(); }
  TTextSettings* GetTextSettings() const override { return FTextSettings.get(); }
  void SetTextSettings(TTextSettings* Value) override;
  TTextSettings* GetResultingTextSettings() const override { return FTextSettings.get(); }
  TStyledSettings GetStyledSettings() const override { return FStyledSettings; }
  void SetStyledSettings(const TStyledSettings& Value) override { FStyledSettings = Value; }

 protected:
  void Paint() override;
  void Resize() override;
  void Loaded() override;
  // The size the text needs with AutoSize on, applied.
  virtual void AdjustSize();
  // A change is being processed: settings changed meanwhile start no layout pass or size
  // adjustment of their own.
  bool IsChanging() const { return FIsChanging; }
  void SetIsChanging(bool Value) { FIsChanging = Value; }
  virtual void DoTextChanged();

 private:
  void SettingsChanged(TObject* Sender);
  void UpdateLayout() const;

  String FText;
  std::unique_ptr<TTextSettings> FTextSettings;
  std::unique_ptr<TTextSettings> FDefaultTextSettings;
  TStyledSettings FStyledSettings;
  bool FAutoSize = false;
  TFillTextFlags FFillTextFlags;
  char16_t FAcceleratorChar = 0;
  int32_t FAcceleratorIndex = -1;
  std::unique_ptr<TTextLayout> FLayout;
  bool FIsChanging = false;
};

// Registers and publishes the shapes, once.
void RegisterFmxObjectsClasses();
