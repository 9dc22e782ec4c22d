// The colours that shapes are filled and stroked with: integer red, green, blue and alpha
// with conversions to and from ARGB and to and from hue, lightness and saturation (on the
// 0..240 scale of the system's colour dialog).
#pragma once
#include <cstdint>

#include "KV.Shape.Intf.h"
#include "System.UITypes.h"

// Components are nominally 0..255; nothing clamps them.
class TkvShapeColor : public TInterfacedObject, public IkvShapeColor {
 public:
  TkvShapeColor();  // black, alpha 255
  TkvShapeColor(int32_t R, int32_t G, int32_t B);
  TkvShapeColor(int32_t R, int32_t G, int32_t B, int32_t A);
  static Ref<IkvShapeColor> Color(uint8_t R, uint8_t G, uint8_t B, uint8_t A);

  bool GetIsClear() override;
  uint32_t GetAlphaColor() override;
  void SetAlphaColor(uint32_t Value) override;
  void SetRGB(int32_t R, int32_t G, int32_t B) override;
  void GetRGB(int32_t& R, int32_t& G, int32_t& B) override;
  void SetRGBA(int32_t R, int32_t G, int32_t B, int32_t A) override;
  void GetRGBA(int32_t& R, int32_t& G, int32_t& B, int32_t& A) override;
  void SetHLSA(int32_t H, int32_t L, int32_t S, int32_t A) override;
  void GetHLSA(int32_t& H, int32_t& L, int32_t& S, int32_t& A) override;
  Ref<IkvShapeColor> Clone() override;

 private:
  int32_t FRed = 0;
  int32_t FGreen = 0;
  int32_t FBlue = 0;
  int32_t FAlpha = 255;
};

// Color is a Windows colour value (0x00BBGGRR; system colours resolve to their current RGB).
Ref<IkvShapeColor> ShapeColorFromColor(TColor Color, uint32_t Alpha);
Ref<IkvShapeColor> ShapeColorFromAlphaColor(uint32_t AlphaColor);
Ref<IkvShapeColor> ShapeColorRGBA(int32_t R, int32_t G, int32_t B, int32_t A);
Ref<IkvShapeColor> ShapeColorHLSA(int32_t H, int32_t L, int32_t S, int32_t A);
Ref<IkvShapeColor> CopyShapeColor(const Ref<IkvShapeColor>& Colour);
