// TkvTimeEdit: the program's time entry field, the class library's TTimeEdit with
//   - the style "kv.timeedit.style" (StyleLookup stored only when it differs), whose
//     brush "foreground.selection" redraws the current part's text over the selection;
//   - rolling (Rolling, on by default): the up and down keys and buttons step the current
//     part with carry and borrow between neighbouring parts (10:59:30 minutes up is
//     11:00:30); a step that cannot carry stops at the part's maximum, one that cannot
//     borrow puts that part and every later one at its minimum. The millisecond part
//     steps on the grid of MillisecInc (250 by default: 130 up is 250, down is 0);
//   - copy and paste of the current part: a paste takes the clipboard's text when it is a
//     whole number once trimmed, and ignores anything else;
//   - OnSpinChange for user steps: after each roll and paste, and for Enter in the
//     focused edit (which goes no further);
//   - DateTimeNoChange, DateNoChange and TimeNoChange, which change the value without
//     OnChange, and AcceptDateTime, through which a descendant may adjust or refuse a new
//     value before it is taken (a step or paste of which it refuses any part leaves the
//     value as it was).
// OnChange fires from DoDateTimeChanged only for a value (to the millisecond) other than
// the one last recorded; every value the formatter takes is recorded as it is taken, so
// the user's steps are reported through OnSpinChange.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "FMX.DateTimeCtrls.h"
#include "FMX.Objects.h"

class TkvTimeEdit : public TTimeEdit {
 public:
  explicit TkvTimeEdit(TComponent* AOwner);

  bool Rolling() const { return FRolling; }
  void SetRolling(bool Value) { FRolling = Value; }
  int32_t MillisecInc() const { return FMillisecInc; }
  void SetMillisecInc(int32_t Value);
  bool StyleLookupStored() const { return StyleLookup() != GetDefaultStyleLookupName(); }

  // The kind of the current part (Unknown for none); setting a kind makes the first part
  // of that kind current (Unknown does nothing).
  TDTFormatPartKind FormatPart() const;
  void SetFormatPart(TDTFormatPartKind Value);

  TDateTime DateTimeNoChange() const { return DateTime(); }
  void SetDateTimeNoChange(TDateTime Value);
  TDateTime DateNoChange() const { return Date(); }
  void SetDateNoChange(TDateTime Value);
  TDateTime TimeNoChange() const { return Time(); }
  void SetTimeNoChange(TDateTime Value);

  void CopyToClipboard() override;
  void PasteFromClipboard() override;
  void DialogKey(uint16_t& Key, TShiftState Shift) override;
  String GetDefaultStyleLookupName() const override { return u"kv.timeedit.style"; }

  // The style's brush for the selected part's text (nullptr without a style or one).
  TBrushObject* SelBrushObject() const { return FSelBrushObject; }

  TNotifyEvent OnSpinChange;

  // Sets part Index to Value with carry into and borrow from the parts before it (see the
  // top of this file); false when the value had to be limited.
  virtual bool SetPartValue(int32_t Index, int32_t Value);
  // Steps the part at Index (or the nearest one before it that is not literal text) by
  // Delta: on the MillisecInc grid for milliseconds, by one otherwise.
  virtual bool AdjustPart(int32_t Index, int32_t Delta);

 protected:
  void ApplyStyle() override;
  void FreeStyle() override;
  void DrawSelection(TCanvas* ACanvas) override;
  void DoDateTimeChanged() override;
  void StepUp() override;
  void StepDown() override;
  // May change NewDateTime, or answer false to keep the value recorded last.
  virtual bool AcceptDateTime(TDateTime& NewDateTime);
  virtual void DoSpinChange();
  virtual void MillisecIncChanged() {}
  void RollPart(int32_t Delta);
  void FormatterChanged(TObject* Sender);

  TDateTime FLastDateTime = 0;

 private:
  bool FRolling = true;
  bool FIsEdit = true;
  TBrushObject* FSelBrushObject = nullptr;  // in the clone
  int32_t FMillisecInc = 250;
  TNotifyEvent FSavFDTChanged;
  bool FInDateTimeChanged = false;
  bool FRefused = false;  // AcceptDateTime refused a value since the flag was cleared
};

// Registers TkvTimeEdit with the class registry and publishes its properties, once.
void RegisterKVTimeEditClasses();
