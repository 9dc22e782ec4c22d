// TkvColorHSLA: the colour every colour-editing control holds, as hue, saturation,
// lightness and opacity (each 0 … 1; H is a fraction of a turn: 0 red, 1/3 green, 2/3
// blue). Controls edit colours in this form rather than as RGB so that hue and saturation
// survive while the colour passes through grey, black or white: FromAlphaColor keeps the
// previous hue and saturation wherever they make no difference to the colour.
//
// Conversions follow the standard HSL model. RGB → HSL: L = (max + min) / 2; H = S = 0 for
// a grey; else S = d / (2 − max − min) above L 0.5, d / (max + min) otherwise, and H from
// the largest channel. HSL → RGB: every channel L when S is 0; else the hue-to-channel
// function of (p, q) at H + 1/3, H, H − 1/3; channels and alpha are rounded to the nearest
// byte, halves to even.
//
// TkvHSLAGroupMessage: what the colour controls of one dialog send each other through the
// default message manager so that they all show the same colour (the message's value is
// the group name; see KVctrl.Color.Base.FMX).
//
// Value types; the message is sent on the main thread only.
#pragma once

#include "FMX.Types.h"
#include "System.Messaging.h"
#include "System.h"

struct TkvColorHSLA {
  float H = 0;
  float S = 0;
  float L = 0;
  float A = 0;

  constexpr TkvColorHSLA() = default;
  // The plain conversion of a colour: (H, S, L) from its red, green and blue, A = alpha / 255.
  explicit TkvColorHSLA(TAlphaColor Value);

  // Each component clamped to 0 … 1.
  static TkvColorHSLA Create(float H, float S, float L, float A);
  TkvColorHSLA Clamp() const { return Create(H, S, L, A); }
  // The opaque RGB of (H, S, L) with alpha Round(A × 255).
  TAlphaColor ToAlphaColor() const;
  // Takes Value, keeping the current hue and/or saturation when the colour they give is
  // exactly Value (black keeps both, a grey keeps the hue).
  void FromAlphaColor(TAlphaColor Value);

  bool operator==(const TkvColorHSLA& Other) const = default;
};

// The opaque colour of (H, S, L); H outside 0 … 1 is taken modulo one turn.
TAlphaColor HSLToAlphaColor(float H, float S, float L);
// Count opaque colours of hue H and lightness L, the saturations taken from Sats, into
// Pixels (one row of a saturation/lightness plane), as HSLToAlphaColor gives them.
void HSLRowToAlphaColors(float H, float L, const float* Sats, int32_t Count, uint32_t* Pixels);

class TkvHSLAGroupMessage : public TMessage<String> {
 public:
  TkvHSLAGroupMessage(const String& GroupName, const TkvColorHSLA& AColorHSLA)
      : TMessage<String>(GroupName), ColorHSLA(AColorHSLA) {}
  TkvColorHSLA ColorHSLA;
};
