// TkvIncEdit: an edit typed cell by cell (presentation "kvIncEdit-Style", TkvStyledIncEdit;
// model TkvIncEditModel). The locate edit of the library lists' search box: "A" for a
// title prefix, "A nn:nn\-nn)" for book, chapter, verse and an optional verse range.
//
// The format string divides the text into cells. Each format character has a class:
//   "A"  letters; a character that does not fit moves on to the next cell
//   "a"  letters; a character that does not fit is refused
//   "N"  an integer; moves on
//   "n"  an integer; refuses
//   codes 32-47 and 58-64: a separator, copied from the format (map letter ":")
//   anything else: class "?"
// A backslash is skipped (except one at the very end); a change of class starts a new
// cell; cells count from 1. The first cell holding a backslash ends the mandatory part:
// the cells after it are optional ("-nn)" above). The model keeps one class letter per
// character of the text (the format map), so the cells of the text are found the same way.
//
// Typing: a character goes into the current cell, replacing what is selected there; a
// numeric cell must stay an integer; OnLookupValue may complete the candidate (the part of
// the cell up to the typed character) and move the selection start, so that the completed
// rest stays selected and the next key overwrites it; OnValidateData sees every result.
// A character that does not fit the cell: a separator moves on when the format has a
// separator next (filling it in), otherwise an "A" or "N" cell moves on and tries the next
// cell; anything else is refused. A selection covering a separator takes no character.
// Emptying an optional cell drops the whole optional tail and selects the last mandatory
// cell.
//
// Keys (the presentation replaces the class library edit's own keys): Backspace grows the
// selected rest by one character, or from a wholly selected cell goes to the end of the
// previous one; Delete empties the selection inside the cell; Enter and Home select cell
// 1, End the last; Left and Right move by cells (skipping separators, wrapping); Tab and
// Shift+Tab move by cells and leave the edit at either end; Up and Down do nothing; there
// is no paste and no cut (keys, menus or code). OnProcessKeyDown and OnProcessKeyUp see
// the keys first (a list drives its selection from here). With AllowEditing the text is
// typed freely with a caret (End, Home, Left and Right switch to that state); with
// AllowPartialSelect Shift+arrows and drags select parts of a cell. A click selects by
// cells. A read-only edit consumes every key.
//
// CurrentCell: read, the current cell (1 while the text is empty); written, -1 selects the
// whole text, 0 the last cell, a number beyond the last cell cell 1. Nothing is written
// while a key is being applied (LockChange).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "KV.Edit.Style.FMX.h"
#include "KVctrl.Edit.FMX.h"

// (CellNumber, var aText, var NewSelStart): false refuses the candidate.
using TkvIncEditLookupValueEvent = std::function<bool(int32_t CellNumber, String& aText, int32_t& NewSelStart)>;
using TkvIncEditValidateDataEvent = std::function<void(String& aText, String& aFormatMap, int32_t& NewSelStart)>;
// True when the key was handled.
using TkvIncEditProcessKeyEvent = std::function<bool(uint16_t& Key, char16_t& KeyChar, TShiftState Shift)>;

class TkvIncEditModel : public TkvEditModel {
 public:
  explicit TkvIncEditModel(TComponent* AOwner) : TkvEditModel(AOwner) {}

  bool LockChange() const { return FLockChange; }
  bool AllowEditing() const { return FAllowEditing; }
  void SetAllowEditing(bool Value) { FAllowEditing = Value; }
  bool AllowPartialSelect() const { return FAllowPartialSelect; }
  void SetAllowPartialSelect(bool Value) { FAllowPartialSelect = Value; }
  // Free typing with the caret shown (turning it on clears the selection).
  bool Editing() const { return FEditing; }
  void SetEditing(bool Value);
  const String& Format() const { return FFormat; }
  // A new format clears the text.
  void SetFormat(const String& Value);
  const String& FormatMap() const { return FFormatMap; }
  int32_t OptionalCellNumber() const { return FOptionalCellNumber; }
  int32_t CurrentCell() const;
  void SetCurrentCell(int32_t Value);
  bool AtStart() const;

  // The characters of AText at the positions of cell CellNumber of AFormat (a format or
  // a format map); empty beyond its last cell.
  static String GetCellValue(int32_t CellNumber, const String& AText, const String& AFormat);
  // Puts Value into cell CellNumber of AText and its map, filling in the separators up
  // to it; nothing when the cells before it cannot be reached.
  void SetCellValue(int32_t CellNumber, const String& Value, String& AText, String& AFormatMap) const;
  void SetCellValue(int32_t CellNumber, const String& Value);
  void SetCellValueNoChange(int32_t CellNumber, const String& Value);
  // Drops the optional tail.
  void ClearOptional();
  void ClearOptional(String& AText, String& AFormatMap) const;
  // Types Key as a locate call from a list does (cell 1 first when LastValue is empty);
  // true when the text or the selection start changed.
  bool LocateValue(char16_t Key, const String& LastValue);

  // The presentation's input. KeyDown clears Key and KeyChar of a consumed key and
  // answers whether an unconsumed key is one the class library's editor should move the
  // caret for (free typing, partial selection).
  bool HandleKeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  void HandleKeyUp(uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  // Tab and Shift+Tab between cells; Key cleared when it stays in the edit.
  void HandleTab(uint16_t& Key, TShiftState Shift);
  // After a click or drag: the selection made by cells.
  void SelectClickedCells();
  // Types one character (a key, or a character the input method committed); true when
  // it was consumed (applied or refused).
  bool TypeKey(char16_t Key);
  // Deletes the selection (one character when none) inside the current cell.
  void DeleteInCell();

  // No paste and no cut: characters that fit no cell would come in with them.
  void PasteFromClipboard() override {}
  void CutToClipboard() override {}
  void SetText(const String& Value) override;

  TkvIncEditLookupValueEvent OnLookupValue;
  TkvIncEditValidateDataEvent OnValidateData;
  TkvIncEditProcessKeyEvent OnProcessKeyDown;
  TkvIncEditProcessKeyEvent OnProcessKeyUp;

 protected:
  virtual bool DoLookupValue(int32_t CellNumber, String& aText, int32_t& NewSelStart);
  virtual void DoValidateData(String& aText, String& aFormatMap, int32_t& NewSelStart);
  virtual bool DoProcessKeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  virtual bool DoProcessKeyUp(uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  String DoValidating(const String& Value) override;

 private:
  // SetCellValue and SetCellValueNoChange: the text set with or without its change event.
  void StoreCellValue(int32_t CellNumber, const String& Value, bool Announce);
  struct TTryResult {
    String Text;
    String Map;
    int32_t SelStart = 0;
    int32_t Cell = 0;
    bool Editing = false;
    // The result selects the whole cell (an emptied optional tail).
    bool WholeCell = false;
  };
  bool TryCell(int32_t Cell, const String& Value, const String& AText, const String& AMap, int32_t ASelStart,
               int32_t ASelLength, TTryResult& R);
  void ApplyResult(TTryResult R);
  // Moves from Cell into the next cell of the format, writing the separators between;
  // gives the cell reached and the selection that covers it.
  int32_t Advance(int32_t Cell, String& AText, String& AMap, int32_t& ASelStart, int32_t& ASelLength) const;
  // The caret-and-selection step: caret and selection start at A, the selection to B
  // (-A when B is negative).
  void SelectRange(int32_t A, int32_t B);
  void SelectCell(int32_t Cell);
  uint8_t FormatCellClass(int32_t Cell) const;
  // A map for the text when the one kept does not fit it.
  void SyncMap();
  void MoveByCell(bool Forward);

  bool FLockChange = false;
  bool FAllowEditing = false;
  bool FAllowPartialSelect = false;
  bool FEditing = false;
  int32_t FCurrentCell = 0;
  String FFormat;
  String FFormatMap;
  int32_t FOptionalCellNumber = 0;
  // SetText from inside the model keeps the map it stores next.
  bool FSettingText = false;
};

class TkvStyledIncEdit : public TkvStyledEdit {
 public:
  explicit TkvStyledIncEdit(TComponent* AOwner) : TkvStyledEdit(AOwner) {}

  TkvIncEditModel* IncModel() const { return dynamic_cast<TkvIncEditModel*>(Model()); }
  bool WasFocused() const { return FWasFocused; }
  void SetWasFocused(bool Value) { FWasFocused = Value; }

  // The click selects by cells (every click in cell mode, the focusing one in free
  // typing; the edit records WasFocused before its press focuses it).
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;
  void KeyUp(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;
  void DialogKey(uint16_t& Key, TShiftState Shift) override;
  void DoEnter() override;
  // Committed input-method text is typed character by character, as keys are.
  void CommitText(const String& AText) override;

 private:
  bool FWasFocused = false;
};

class TkvIncEdit : public TkvEdit {
 public:
  explicit TkvIncEdit(TComponent* AOwner) : TkvEdit(AOwner) {}

  TkvIncEditModel* Model() { return static_cast<TkvIncEditModel*>(TkvEdit::Model()); }
  const TkvIncEditModel* Model() const { return const_cast<TkvIncEdit*>(this)->Model(); }
  TDataModelClass DefineModelClass() const override { return DataModelClass<TkvIncEditModel>(); }
  String DefinePresentationName() const override;

  bool AlwaysShowHighlight() const { return FAlwaysShowHighlight; }
  void SetAlwaysShowHighlight(bool Value);
  bool AllowEditing() const { return Model()->AllowEditing(); }
  void SetAllowEditing(bool Value) { Model()->SetAllowEditing(Value); }
  bool AllowPartialSelect() const { return Model()->AllowPartialSelect(); }
  void SetAllowPartialSelect(bool Value) { Model()->SetAllowPartialSelect(Value); }
  String Format() const { return Model()->Format(); }
  void SetFormat(const String& Value) { Model()->SetFormat(Value); }
  bool AtStart() const { return Model()->AtStart(); }
  int32_t CurrentCell() const { return Model()->CurrentCell(); }
  void SetCurrentCell(int32_t Value) { Model()->SetCurrentCell(Value); }
  bool LockChange() const { return Model()->LockChange(); }
  const TkvIncEditLookupValueEvent& OnLookupValue() const { return Model()->OnLookupValue; }
  void SetOnLookupValue(TkvIncEditLookupValueEvent Value) { Model()->OnLookupValue = std::move(Value); }
  const TkvIncEditValidateDataEvent& OnValidateData() const { return Model()->OnValidateData; }
  void SetOnValidateData(TkvIncEditValidateDataEvent Value) { Model()->OnValidateData = std::move(Value); }
  const TkvIncEditProcessKeyEvent& OnProcessKeyDown() const { return Model()->OnProcessKeyDown; }
  void SetOnProcessKeyDown(TkvIncEditProcessKeyEvent Value) { Model()->OnProcessKeyDown = std::move(Value); }
  const TkvIncEditProcessKeyEvent& OnProcessKeyUp() const { return Model()->OnProcessKeyUp; }
  void SetOnProcessKeyUp(TkvIncEditProcessKeyEvent Value) { Model()->OnProcessKeyUp = std::move(Value); }

  bool LocateValue(char16_t Key, const String& LastValue) { return Model()->LocateValue(Key, LastValue); }
  String GetCellValue(int32_t CellNumber, const String& AText, const String& AFormat) const {
    return TkvIncEditModel::GetCellValue(CellNumber, AText, AFormat);
  }
  void SetCellValue(int32_t CellNumber, const String& Value) { Model()->SetCellValue(CellNumber, Value); }
  void SetCellValue(int32_t CellNumber, const String& Value, String& AText, String& AFormatMap) const {
    Model()->SetCellValue(CellNumber, Value, AText, AFormatMap);
  }
  void SetCellValueNoChange(int32_t CellNumber, const String& Value) {
    Model()->SetCellValueNoChange(CellNumber, Value);
  }
  void ClearOptional() { Model()->ClearOptional(); }
  void ClearOptional(String& AText, String& AFormatMap) const { Model()->ClearOptional(AText, AFormatMap); }

  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;

 private:
  bool FAlwaysShowHighlight = false;
};

// Registers TkvIncEdit, its published properties and its styled presentation, once.
void RegisterKVIncEditClasses();
