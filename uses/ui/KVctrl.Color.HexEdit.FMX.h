// TkvHexColorEdit: the "Hex Value" field of the colour picker. It shows the colour as "#"
// and six upper-case hexadecimal digits (red, green, blue), eight when an alpha pair was
// entered, and takes short forms while the user types:
//   1 digit: six times (F → #FFFFFF); 2: the pair three times (AB → #ABABAB);
//   3 or 4: each digit doubled, RGB or RGBA (F00 → #FF0000, F008 → #FF000088);
//   5 or 7: the last digit once more (12345 → #123455).
// Only "#" and hexadecimal digits can be typed; a "#" anywhere but at the start is
// ignored. While typing and on commit the text is cleaned (trimmed, a "#" kept only in
// front, at most 8 digits, 6 without AllowOpacity) and parsed into the colour: each pair
// replaces its byte and the colour is taken with FromAlphaColor, so hue and saturation
// survive where they make no difference. Leaving the edit shows the colour's own text.
//
// Colour groups as the colour controls (KVctrl.Color.Base.FMX): every colour the edit
// takes goes to its group; a group's colour is shown without a change event.
//
// Main thread only.
#pragma once

#include "KV.Color.HSLA.h"
#include "KVctrl.Edit.FMX.h"

class TkvHexColorEdit : public TkvEdit {
 public:
  explicit TkvHexColorEdit(TComponent* AOwner);
  ~TkvHexColorEdit() override;

  const TkvColorHSLA& ColorHSLA() const { return FColorHSLA; }
  // Nothing when equal; else the text becomes FormatColor (with the edit's change event)
  // and the colour goes to the group. NoChange: the text is set without the change event.
  void SetColorHSLA(const TkvColorHSLA& Value);
  void SetColorHSLANoChange(const TkvColorHSLA& Value);
  bool AllowOpacity() const { return FAllowOpacity; }
  void SetAllowOpacity(bool Value) { FAllowOpacity = Value; }
  const String& GroupName() const { return FGroupName; }
  void SetGroupName(const String& Value) { FGroupName = Value; }
  bool GroupNameStored() const;
  // Whether the text carries an alpha pair.
  bool ShowingAlpha() const { return FShowingAlpha; }

  // The text cleaned as above; parsing it sets the colour.
  String CleanText(const String& Text);
  void ParseText(const String& Text);
  String FormatColor() const;

  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;
  void KeyUp(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;
  void DoExit() override;

  // Called with the cleaned text, which they may change further.
  TValidateTextEvent OnValidating;
  TValidateTextEvent OnValidate;

 private:
  void SetColor(const TkvColorHSLA& Value, bool FireChange);
  void SwallowMisplacedHash(uint16_t& Key, char16_t& KeyChar);
  void GroupMessage(TObject* Sender, TMessageBase* M);

  TkvColorHSLA FColorHSLA;
  bool FAllowOpacity = true;
  String FGroupName;
  bool FInGroupMessage = false;
  bool FShowingAlpha = false;
  // Set while the edit's own validation parses the text: the edit is about to take the
  // cleaned text itself, so the colour does not rewrite it.
  bool FInValidation = false;
  int32_t FGroupSubscription = 0;
};

void RegisterKVHexColorEditClasses();
