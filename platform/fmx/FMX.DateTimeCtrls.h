// The class library's date and time fields: the formatter of parts, the date-time edit
// (TCustomDateTimeEdit) and its two kinds, TTimeEdit and TDateEdit (with a drop-down
// calendar).
//
// Formatter (TDateTimeFormatter): a Format is split into parts, each a field of the
// date-time or literal text (kind Unknown). Tokens, in any letter case:
//   y yy: Year, the last two digits; yyy yyyy: Year, four digits;
//   m mm: Month (Minute right after an hour part); mmm mmmm: Month by name;
//   d dd: Day; ddd dddd: the day's name (literal text that follows the date);
//   h hh: Hour24, Hour12 when the format has an AM/PM part; n nn: Minute; s ss: Sec;
//   z zzz: MSec; am/pm a/p (the format's own letters) ampm (the settings' texts): AMPM;
//   c, ddddd, dddddd, t, tt: the settings' short date and long time, short date, long
//   date, short time and long time formats, split in turn;
//   "/" and ":": the settings' date and time separators; text in '...' or "...": as it
//   stands; anything else is literal text.
// The one-letter tokens show the number without leading zeros, the others padded to
// their width. A part's range: Year 1 … 9999, Month 1 … 12, Day 1 … the days of the
// month, Hour24 0 … 23, Hour12 1 … 12, Minute and Sec 0 … 59, MSec 0 … 999, AMPM 0 (AM)
// … 1 (PM). The formatter keeps the whole date-time, also the fields its format does not
// show. Setting a part's value clamps it to the range; a Year or Month change that leaves
// the Day past the month's end lowers the Day to the month's last day. Whenever the
// date-time changes (a part's value or SetDateTime), the formatter's change handler
// (OnChanged, assignable) runs once; setting what it holds already runs nothing.
//
// Edit (TCustomDateTimeEdit): a styled control showing the formatter's text in its
// style's "text" object. One part at a time is current (FormatPartIndex, −1 for none; a
// literal part is never current); its rectangle (relative to the text object, from the
// text object's own layout) is drawn as the selection while the edit has the focus, can
// take input and the picker is closed (DrawSelection, called after the text object
// paints: the selection colour, then the part's text in the selection text colour).
// Entering the edit makes the first part current when none is; a press on the text
// makes the part under it (or the nearest one) current.
//
// Input (while CanInput: enabled and not ReadOnly):
// - digits are typed into the current part: the typed digits so far make its value
//   (clamped to the range; a value below the range, and a year of four digits until all
//   four are typed, wait for the next digit); when the part has as many digits as it
//   shows at most, or one more digit could only go past its maximum, the typed digits
//   are forgotten and the next part becomes current. Other characters are refused.
// - Left and Right make the previous and the next part current; Up and Down step the
//   current part (StepUp, StepDown: one up or down, round from the maximum to the minimum
//   and back); each forgets the typed digits.
// - Backspace takes the last typed digit back; with none left the edit becomes empty
//   (IsEmpty): every part but the literal ones shows MaskChar to its width, and the
//   value stays. Typing a digit, stepping or pasting fills it again.
// - Ctrl+C copies the whole text (CopyToClipboard), Ctrl+V pastes (PasteFromClipboard):
//   the clipboard's text, trimmed, is taken only when it reads as a whole date-time text
//   in the edit's format (literal parts as they stand, numbers of up to the part's width,
//   names and AM/PM texts without regard to case); anything else is ignored.
// - With a picker, F4 and Alt+Down open it.
// The clipboard is the platform's IFMXClipboardService; without one copy and paste do
// nothing. OnChange (DoDateTimeChanged) fires once per change of the value and when
// IsEmpty changes.
//
// Style buttons: the style's "arrow", "upbutton" and "downbutton" elements, when there,
// take presses for the edit (the arrow shows only in a kind with a picker): a left press
// and release on one runs its OnClick (the edit sets the arrow's to open the picker, or
// close it when open, and the step buttons' to DoUpButtonClick and DoDownButtonClick,
// which step the current part); their OnMouseDown, OnMouseUp, OnMouseEnter and
// OnMouseLeave run as the mouse presses and moves over them.
//
// Picker: OpenPicker opens the picker of a kind that has one (TDateEdit), calling
// HandlerPickerOpened; its closing calls HandlerPickerClosed. TTimeEdit has no picker.
//
// TDateEdit's picker is a TCalendar on a TPopup below the edit: it opens on the edit's
// date and takes the focus; choosing a day (a click on it, Enter or Space) sets the
// edit's date (the time of day kept), with one OnChange when it differs, and closes the
// popup; Escape closes it without a change.
//
// Everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "FMX.Calendar.h"
#include "FMX.Controls.Popup.h"
#include "FMX.Controls.h"
#include "FMX.Objects.h"
#include "System.SysUtils.h"

enum class TDTFormatPartKind : uint8_t { Year, Month, Day, Hour24, Hour12, Minute, Sec, MSec, AMPM, Unknown };

class TDateTimeFormatter;

// One part of a format.
class TDTFormatPart {
 public:
  TDTFormatPartKind Kind() const { return FKind; }
  // The token ("hh", "mmmm", "am/pm") or, for a literal part, its text.
  const String& Format() const { return FFormat; }
  int32_t Index() const { return FIndex; }
  int32_t Value() const;
  // Clamped to Min … Max; runs the formatter's change handler when the date-time changes.
  void SetValue(int32_t AValue);
  int32_t Min() const;
  int32_t Max() const;
  // The text the part shows for the formatter's date-time.
  String DisplayText() const;
  // The most digits typed into the part before the next one becomes current (0: none).
  int32_t MaxDigits() const;
  bool IsLiteral() const { return FKind == TDTFormatPartKind::Unknown; }
  // Shows a name (months by name, the day's name); takes no digits of its own width.
  bool IsName() const { return FName; }
  // An AM/PM part's text for the morning or the afternoon.
  String AmPmText(bool PM) const;

 private:
  friend class TDateTimeFormatter;
  TDateTimeFormatter* FOwner = nullptr;
  TDTFormatPartKind FKind = TDTFormatPartKind::Unknown;
  String FFormat;
  int32_t FIndex = 0;
  bool FName = false;       // mmm, mmmm, ddd, dddd
  bool FWeekday = false;    // ddd, dddd
  bool FShortYear = false;  // y, yy
  bool FPadded = false;     // a token of two letters or more
};

class TDateTimeFormatter {
 public:
  explicit TDateTimeFormatter(const String& AFormat = String(),
                              const TFormatSettings& AFormatSettings = ::FormatSettings());
  TDateTimeFormatter(const TDateTimeFormatter&) = delete;
  TDateTimeFormatter& operator=(const TDateTimeFormatter&) = delete;

  const String& Format() const { return FFormat; }
  // Splits AFormat into parts (the value stays).
  void SetFormat(const String& AFormat);
  const TFormatSettings& FormatSettings() const { return FSettings; }
  void SetFormatSettings(const TFormatSettings& Value);

  TDateTime DateTime() const;
  void SetDateTime(TDateTime Value);

  int32_t Count() const { return int32_t(FParts.size()); }
  TDTFormatPart& Parts(int32_t Index) { return FParts[size_t(Index)]; }
  const TDTFormatPart& Parts(int32_t Index) const { return FParts[size_t(Index)]; }
  // Whether the format has a part of that kind; the first such part's index (−1: none).
  bool HasPart(TDTFormatPartKind AKind) const { return IndexOfPart(AKind) >= 0; }
  int32_t IndexOfPart(TDTFormatPartKind AKind) const;
  // The parts' display texts one after the other.
  String Text() const;
  // Each part's first unit in Text (0-based) and its length.
  int32_t PartTextStart(int32_t Index) const;
  // Reads AText as a whole text in the format into the date-time the formatter would hold
  // (the fields the format does not show taken from the current one); false, and
  // nothing changes, when it does not read.
  bool TryParse(const String& AText, TDateTime& AValue) const;

  // Runs after every change of the date-time.
  TNotifyEvent OnChanged;

 private:
  friend class TDTFormatPart;
  struct TFields {
    int32_t Year = 1899, Month = 12, Day = 30, Hour = 0, Minute = 0, Sec = 0, MSec = 0;
    bool operator==(const TFields&) const = default;
  };
  static TFields Decode(TDateTime Value);
  static TDateTime Encode(const TFields& F);
  static int32_t FieldValue(const TFields& F, TDTFormatPartKind Kind);
  static void SetField(TFields& F, TDTFormatPartKind Kind, int32_t Value);
  void Assign(const TFields& F);
  void Parse();

  String FFormat;
  TFormatSettings FSettings;
  std::vector<TDTFormatPart> FParts;
  TFields FFields;
};

class TCustomDateTimeEdit : public TStyledControl {
 public:
  explicit TCustomDateTimeEdit(TComponent* AOwner);
  ~TCustomDateTimeEdit() override;
  TSizeF GetDefaultSize() const override { return TSizeF(100, 22); }

  TDateTime DateTime() const { return FDateTimeFormatter->DateTime(); }
  void SetDateTime(TDateTime Value) { FDateTimeFormatter->SetDateTime(Value); }
  // The whole days of the value / its time of day; setting one keeps the other.
  TDateTime Date() const;
  void SetDate(TDateTime Value);
  TDateTime Time() const;
  void SetTime(TDateTime Value);
  // The format shown (empty: the kind's default, DefaultFormat).
  const String& Format() const { return FFormat; }
  void SetFormat(const String& Value);
  TDateTimeFormatter* Formatter() const { return FDateTimeFormatter.get(); }
  // The text shown (the mask in place of the parts while empty).
  String Text() const;

  bool IsEmpty() const { return FIsEmpty; }
  void SetIsEmpty(bool Value);
  char16_t MaskChar() const { return FMaskChar; }
  void SetMaskChar(char16_t Value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }

  // The current part (−1: none); a literal part or an index out of range gives none.
  int32_t FormatPartIndex() const { return FIndexCurrentFormatPart; }
  void SetFormatPartIndex(int32_t Value);
  // A part's rectangle relative to the text object (empty without one or out of range).
  TRectF FormatPartRect(int32_t Index) const;
  // The part under a point of the text object (or the nearest one), −1 for none.
  int32_t FormatPartAtPoint(const TPointF& P) const;
  // The digits typed into the current part since it became current.
  const String& TypedDigits() const { return FTypedDigits; }
  void ClearTypedDigits() { FTypedDigits.clear(); }
  // The display text of part Index as shown: the mask while empty.
  String PartDisplayText(int32_t Index) const;

  // The style's text object and arrow (nullptr without them).
  TText* TextObject() const { return FTextObject; }
  TControl* Arrow() const { return FArrow; }

  virtual bool CanInput() const;
  // Whether the edit takes keyboard input where it runs (always on the desktop).
  virtual bool IsKeyboardInputSupported() const { return true; }

  virtual void CopyToClipboard();
  virtual void PasteFromClipboard();

  void OpenPicker();
  void ClosePicker();
  bool IsPickerOpened() const { return FPickerOpened; }
  // Whether the kind has a picker.
  virtual bool HasPicker() const { return false; }

  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseMove(TShiftState Shift, float X, float Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void DoMouseLeave() override;
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;
  void DoEnter() override;
  void DoExit() override;

  TNotifyEvent OnChange;
  TNotifyEvent OnOpenPicker;
  TNotifyEvent OnClosePicker;

 protected:
  // The format an empty Format stands for.
  virtual String DefaultFormat() const = 0;
  void ApplyStyle() override;
  void FreeStyle() override;
  // The value changed (or IsEmpty did): OnChange.
  virtual void DoDateTimeChanged();
  // The current part one up / down.
  virtual void StepUp();
  virtual void StepDown();
  virtual void DoUpButtonClick() { StepUp(); }
  virtual void DoDownButtonClick() { StepDown(); }
  // The selection of the current part (see the top of this file); the canvas is set to
  // the text object's coordinates.
  virtual void DrawSelection(TCanvas* ACanvas);
  // Opens and closes the picker of a kind that has one; true when it opened.
  virtual bool DoOpenPicker() { return false; }
  virtual void DoClosePicker() {}
  // The picker opened / closed (OnOpenPicker / OnClosePicker).
  virtual void HandlerPickerOpened(TObject* Sender);
  virtual void HandlerPickerClosed(TObject* Sender);
  // A digit typed into the current part.
  virtual void InputDigit(char16_t Digit);
  // The value the typed digits make for the current part.
  int32_t TypedValue() const;
  // The formatter's own change handler: the text anew, then DoDateTimeChanged.
  void FormatterChanged(TObject* Sender);
  // Puts the text into the text object.
  void UpdateText();
  // Splits Format (or DefaultFormat) into the formatter's parts.
  void ApplyFormat();

  std::unique_ptr<TDateTimeFormatter> FDateTimeFormatter;
  int32_t FIndexCurrentFormatPart = -1;
  String FTypedDigits;
  bool FIsEmpty = false;
  char16_t FMaskChar = u'_';

 private:
  void MoveToPart(int32_t Step);
  void TextObjectPaint(TObject* Sender, TCanvas* ACanvas, const TRectF& ARect);
  void ArrowClick(TObject* Sender);
  // The arrow or step button under a local point (nullptr: none).
  TControl* StylePartAt(float X, float Y) const;
  void SetHotPart(TControl* Part);

  String FFormat;
  bool FReadOnly = false;
  bool FPickerOpened = false;
  TText* FTextObject = nullptr;      // in the clone
  TControl* FArrow = nullptr;        // in the clone
  TControl* FUpButton = nullptr;     // in the clone
  TControl* FDownButton = nullptr;   // in the clone
  TControl* FPressedPart = nullptr;  // the left press began on it
  TControl* FHotPart = nullptr;      // the mouse is over it
};

class TTimeEdit : public TCustomDateTimeEdit {
 public:
  explicit TTimeEdit(TComponent* AOwner);

 protected:
  // The settings' short time format.
  String DefaultFormat() const override;
};

class TDateEdit : public TCustomDateTimeEdit {
 public:
  explicit TDateEdit(TComponent* AOwner);
  ~TDateEdit() override;
  bool HasPicker() const override { return true; }
  // The picker's popup and calendar, made when the picker first opens (nullptr before).
  TPopup* Popup() const { return FPopup; }
  TCalendar* Calendar() const { return FCalendar; }
  TCalDayOfWeek FirstDayOfWeek() const { return FFirstDayOfWeek; }
  void SetFirstDayOfWeek(TCalDayOfWeek Value) { FFirstDayOfWeek = Value; }

 protected:
  // The settings' short date format.
  String DefaultFormat() const override;
  bool DoOpenPicker() override;
  void DoClosePicker() override;

 private:
  void PopupClosed(TObject* Sender);
  void DateSelected(TObject* Sender);

  TCalDayOfWeek FFirstDayOfWeek = dowLocaleDefault;
  TPopup* FPopup = nullptr;        // a hidden child while closed
  TCalendar* FCalendar = nullptr;  // in the popup
};

// Registers the edits with the class registry and publishes their properties, once.
void RegisterFmxDateTimeCtrlsClasses();
