// TkvColorBaseCtrl: the base of the colour controls (the saturation/lightness quad, the
// swatch grid, the swatch). It holds one TkvColorHSLA (opaque white at creation) and
// keeps the other colour controls of its dialog in step through colour groups.
//
// Changing the colour (SetColors): the value is clamped; each component that differs is
// stored and flagged (H 1, S 2, L 4, A 8). When any changed: ColorChanged(flags, fire),
// the linked TColorBox takes Color, the colour goes to the group, OnChange fires when
// asked, and the control repaints. A nested change from inside that work (a handler
// setting the colour again) is dropped.
//
// Colour groups: a control whose GroupName is not blank sends TkvHSLAGroupMessage with
// its colour through the default message manager, synchronously, on every change. A
// control takes a group message (with ColorHSLANoChange, so it fires no OnChange and
// sends nothing back) when its GroupName equals the message's ignoring case, it did not
// send it, it lies in a scene, and a sending control lies in the same scene: controls of
// one dialog follow each other, dialogs do not, and only the control the user touched
// raises OnChange.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "KV.Color.HSLA.h"
#include "KVctrl.Styled.Bitmap.FMX.h"

class TColorBox;

// Which components a change touched.
using TkvColorChangeFlags = uint8_t;
inline constexpr TkvColorChangeFlags cfHue = 1;
inline constexpr TkvColorChangeFlags cfSat = 2;
inline constexpr TkvColorChangeFlags cfLum = 4;
inline constexpr TkvColorChangeFlags cfAlpha = 8;

class TkvColorBaseCtrl : public TkvStyledBitmapCtrl {
 public:
  explicit TkvColorBaseCtrl(TComponent* AOwner);
  ~TkvColorBaseCtrl() override;

  float Hue() const { return FColorHSLA.H; }
  void SetHue(float Value);
  float Sat() const { return FColorHSLA.S; }
  void SetSat(float Value);
  float Lum() const { return FColorHSLA.L; }
  void SetLum(float Value);
  float Alpha() const { return FColorHSLA.A; }
  void SetAlpha(float Value);

  // Reads ToAlphaColor; writing keeps hue and saturation where they make no difference.
  TAlphaColor Color() const { return FColorHSLA.ToAlphaColor(); }
  void SetColor(TAlphaColor Value);
  void SetColorNoChange(TAlphaColor Value);
  const TkvColorHSLA& ColorHSLA() const { return FColorHSLA; }
  void SetColorHSLA(const TkvColorHSLA& Value);
  void SetColorHSLANoChange(const TkvColorHSLA& Value);

  // A swatch that follows the colour; forgotten when it is freed.
  TColorBox* ColorBox() const { return FColorBox; }
  void SetColorBox(TColorBox* Value);

  const String& GroupName() const { return FGroupName; }
  void SetGroupName(const String& Value) { FGroupName = Value; }
  bool GroupNameStored() const;

  TNotifyEvent OnChange;

 protected:
  void SetColors(float H, float S, float L, float A, bool FireChange);
  // After the stored colour changed (Flags say which components).
  virtual void ColorChanged(TkvColorChangeFlags /*Flags*/, bool /*FireChange*/) {}
  void BroadcastColor();
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  void GroupMessage(TObject* Sender, TMessageBase* M);

  TColorBox* FColorBox = nullptr;
  TkvColorHSLA FColorHSLA = TkvColorHSLA::Create(0, 0, 1, 1);
  bool FInSetColors = false;
  String FGroupName;
  bool FInGroupMessage = false;
  int32_t FGroupSubscription = 0;
};

// Whether a group message sent by Sender is for Receiver by the rules above; shared with
// the other controls that take part in colour groups.
bool AcceptsHSLAGroupMessage(TControl* Receiver, const String& GroupName, bool InGroupMessage, TObject* Sender,
                             const TkvHSLAGroupMessage& M);
// Sends Color to GroupName's group with Sender as the sender (nothing for a blank name).
void SendHSLAGroupMessage(TObject* Sender, const String& GroupName, const TkvColorHSLA& Color);

// Sets a guard flag for a scope and restores it on the way out, also when a step raises;
// the colour controls' re-entry guards.
class TkvFlagScope {
 public:
  explicit TkvFlagScope(bool& AFlag) : FFlag(AFlag), FOld(AFlag) { FFlag = true; }
  ~TkvFlagScope() { FFlag = FOld; }
  TkvFlagScope(const TkvFlagScope&) = delete;
  TkvFlagScope& operator=(const TkvFlagScope&) = delete;

 private:
  bool& FFlag;
  bool FOld;
};

// Registers the class library's parts of the colour controls and publishes the base
// class's properties, once.
void RegisterKVColorBaseClasses();
