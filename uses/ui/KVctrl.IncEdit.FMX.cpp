/*
 * Edits a text in cells laid out by a format: a typed key is tried in the current cell, may be
 * completed by a lookup handler, and can spill into the next cell. TkvIncEditModel keeps
 * FFormatMap beside the text, one class letter per character; one scanner cuts both format and
 * map, and cell n of the map stands for cell n of the format. A key runs from
 * TkvStyledIncEdit::KeyDown through HandleKeyDown, TypeKey and TryCell to ApplyResult, which
 * stores text, map, cell and selection. FLockChange keeps handlers from changing cells meanwhile.
 */
#include "KVctrl.IncEdit.FMX.h"

#include <algorithm>
#include <vector>

#include "FMX.Controls.Presentation.h"
#include "System.SysUtils.h"
#include "System.TypInfo.h"

namespace {

// The value indexes ClassLetters, so the order of both must agree. The Move kinds differ from
// their partners in TypeKey: a key they refuse is carried over to the next cell.
enum : uint8_t { clLetterMove, clLetter, clNumberMove, clNumber, clSeparator, clOther };

const char16_t ClassLetters[] = u"AaNn:?";

// Covers space to '/' and ':' to '@', so digits, letters and the backslash are no separators.
bool IsSeparatorChar(char16_t C) { return (C >= 32 && C <= 47) || (C >= 58 && C <= 64); }

uint8_t CharClass(char16_t C) {
  switch (C) {
    case u'A': return clLetterMove;
    case u'a': return clLetter;
    case u'N': return clNumberMove;
    case u'n': return clNumber;
    default: return IsSeparatorChar(C) ? clSeparator : clOther;
  }
}

bool IsNumeric(uint8_t Class) { return Class == clNumberMove || Class == clNumber; }

// The limit is a signed 32-bit number: "2147483647" passes, "2147483648" fails, and so do an empty
// text and a lone "-".
bool IsInteger(const String& S) {
  int32_t V;
  return TryStrToInt(S, V);
}

// A cell of a format or a map: [Start, End) in 0-based positions.
struct TCell {
  int32_t Start;
  int32_t End;
  uint8_t Class;
};

// Backslashes are skipped (but one in the last position) and belong to the cell before
// them; each change of class starts a cell, the class before the first character being
// "other".
std::vector<TCell> ScanCells(const String& S) {
  // The format "NN:NN\:NN" gives [0,2), [2,3), [3,6), [6,7) and [7,9); the backslash at 5 falls
  // into the third cell.
  std::vector<TCell> Cells;
  uint8_t Prev = clOther;
  const int32_t N = int32_t(S.size());
  for (int32_t I = 0; I < N; ++I) {
    if (S[size_t(I)] == u'\\' && I != N - 1) continue;
    const uint8_t C = CharClass(S[size_t(I)]);
    // Classes are compared, not characters: "Nn" makes two cells, ":-" only one. End is N until
    // the loop below corrects it.
    if (C != Prev) Cells.push_back({I, N, C});
    Prev = C;
  }
  for (size_t I = 0; I + 1 < Cells.size(); ++I) Cells[I].End = Cells[I + 1].Start;
  return Cells;
}

bool HasCell(const std::vector<TCell>& Cells, int32_t Cell) { return Cell >= 1 && Cell <= int32_t(Cells.size()); }

// Cell numbers start at 1 and are not checked here; ask HasCell first or bound the loop.
const TCell& CellAt(const std::vector<TCell>& Cells, int32_t Cell) { return Cells[size_t(Cell - 1)]; }

// The number of the cell holding position I (0 before the first cell or without one).
int32_t CellOf(const std::vector<TCell>& Cells, int32_t I) {
  // A position at or past the end of the text belongs to no cell and gives 0 too.
  for (size_t K = Cells.size(); K-- > 0;)
    if (I >= Cells[K].Start) return I < Cells[K].End ? int32_t(K) + 1 : 0;
  return 0;
}

String WithoutBackslashes(const String& S) {
  String R;
  for (char16_t C : S)
    if (C != u'\\') R += C;
  return R;
}

}  // namespace

// ---------------------------------------------------------------------------
// TkvIncEditModel
// ---------------------------------------------------------------------------

void TkvIncEditModel::SetEditing(bool Value) {
  if (FEditing == Value) return;
  FEditing = Value;
  // Entering free editing collapses the selection to the caret; leaving it touches no selection.
  if (Value) {
    const int32_t C = CaretPosition();
    SetSelection(C, 0, C);
  }
}

void TkvIncEditModel::SetFormat(const String& Value) {
  if (FFormat == Value) return;
  FFormat = Value;
  SetText(String());
  FFormatMap.clear();
  FOptionalCellNumber = 0;
  const std::vector<TCell> Cells = ScanCells(FFormat);
  for (size_t I = 0; I < Cells.size(); ++I)
    if (FFormat.substr(size_t(Cells[I].Start), size_t(Cells[I].End - Cells[I].Start)).find(u'\\') != String::npos) {
      FOptionalCellNumber = int32_t(I) + 2;
      break;
    }
}

void TkvIncEditModel::SetText(const String& Value) {
  TkvEditModel::SetText(Value);
  // Callers that set FSettingText store their own map right after the text, so it must not be
  // rebuilt here.
  if (!FSettingText) SyncMap();
}

void TkvIncEditModel::SyncMap() {
  const String& T = Text();
  // Only lengths are compared, so a new text of the same length keeps the old cells. Otherwise the
  // whole text becomes one cell: with the format "NN:NN", "12:30" set over an empty text gets the
  // map "NNNNN".
  if (FFormatMap.size() == T.size()) return;
  if (T.empty()) {
    FFormatMap.clear();
    return;
  }
  // A text from code is taken as the first cell's kind.
  FFormatMap.assign(T.size(), ClassLetters[FormatCellClass(1)]);
}

// An existing map is left alone even if its length no longer fits; the next SyncMap settles that.
String TkvIncEditModel::DoValidating(const String& Value) {
  String S = TkvEditModel::DoValidating(Value);
  if (S.empty())
    FFormatMap.clear();
  else if (FFormatMap.empty())
    FFormatMap.assign(S.size(), ClassLetters[FormatCellClass(1)]);
  return S;
}

uint8_t TkvIncEditModel::FormatCellClass(int32_t Cell) const {
  const std::vector<TCell> Cells = ScanCells(FFormat);
  return HasCell(Cells, Cell) ? CellAt(Cells, Cell).Class : uint8_t(clOther);
}

// -1, left by SetCurrentCell when it selects the whole text, passes through while there is a text.
int32_t TkvIncEditModel::CurrentCell() const { return FCurrentCell != 0 && !Text().empty() ? FCurrentCell : 1; }

// The caret goes to A, the start of the range. A negative B selects from A back to the start of
// the text.
void TkvIncEditModel::SelectRange(int32_t A, int32_t B) {
  A = std::max(A, 0);
  SetSelection(A, B < 0 ? -A : B - A, A);
}

void TkvIncEditModel::SelectCell(int32_t Cell) {
  const std::vector<TCell> Cells = ScanCells(FFormatMap);
  if (Cells.empty()) {
    SelectRange(0, 0);
  } else {
    if (Cell <= 0 || Cell > int32_t(Cells.size())) Cell = Cell == 0 ? int32_t(Cells.size()) : int32_t(1);
    SelectRange(CellAt(Cells, Cell).Start, CellAt(Cells, Cell).End);
  }
  FCurrentCell = Cell;
}

// -1 selects the whole text, 0 the last cell, and other numbers out of range the first. Cells are
// counted in the map, so one not typed yet cannot be reached: with "12" under "NN:NN", asking for
// cell 3 gives cell 1. While FLockChange is set the call does nothing.
void TkvIncEditModel::SetCurrentCell(int32_t Value) {
  if (FLockChange) return;
  SyncMap();
  if (Value == -1) {
    const int32_t N = int32_t(Text().size());
    SetSelection(N, -N, 0);
    FCurrentCell = Value;
    return;
  }
  const std::vector<TCell> Cells = ScanCells(FFormatMap);
  if (Value == 0) Value = std::max<int32_t>(int32_t(Cells.size()), 1);
  if (Value > int32_t(Cells.size()) || Value < 0) Value = 1;
  SelectCell(Value);
}

// True when the first cell is current and the selection covers exactly it, in either direction;
// false for an empty text.
bool TkvIncEditModel::AtStart() const {
  if (CurrentCell() != 1) return false;
  const std::vector<TCell> Cells = ScanCells(FFormatMap);
  if (Cells.empty()) return false;
  const int32_t A = std::min(SelStart(), SelStart() + SelLength());
  return A == Cells[0].Start && std::abs(SelLength()) == Cells[0].End - Cells[0].Start;
}

// AFormat may be a format or a map. Both ends are cut to the text, which can be shorter: cell 3 of
// "NN:NN" in "12:3" gives "3".
String TkvIncEditModel::GetCellValue(int32_t CellNumber, const String& AText, const String& AFormat) {
  const std::vector<TCell> Cells = ScanCells(AFormat);
  if (!HasCell(Cells, CellNumber)) return String();
  const TCell& C = CellAt(Cells, CellNumber);
  const int32_t A = std::min<int32_t>(C.Start, int32_t(AText.size()));
  const int32_t B = std::min<int32_t>(C.End, int32_t(AText.size()));
  return AText.substr(size_t(A), size_t(B - A));
}

// Changes only the strings passed in. Storing "30" in cell 3 of "12" under "NN:NN" first lets
// Advance append ":", then appends the value: "12:30" with the map "NN:NN".
void TkvIncEditModel::SetCellValue(int32_t CellNumber, const String& Value, String& AText, String& AFormatMap) const {
  if (CellNumber < 1) return;
  if (AFormatMap.empty()) AFormatMap.assign(AText.size(), ClassLetters[FormatCellClass(CellNumber)]);
  std::vector<TCell> Cells = ScanCells(AFormatMap);
  int32_t Count = int32_t(Cells.size());
  if (Count < CellNumber - 1) {
    // Fill in the cells before it, separators from the format.
    int32_t S = 0, L = 0;
    int32_t Reached = Count;
    while (Reached < CellNumber - 1) {
      const int32_t Next = Advance(Reached, AText, AFormatMap, S, L);
      // Advance returns its argument when the format has no further cell; without this test the
      // loop would not end.
      if (Next <= Reached) break;
      Reached = Next;
      Cells = ScanCells(AFormatMap);
      if (int32_t(Cells.size()) >= CellNumber - 1) break;
    }
    Count = int32_t(Cells.size());
    if (Count < CellNumber - 1) return;
  }
  const String Letters(Value.size(), ClassLetters[FormatCellClass(CellNumber)]);
  // Count is at least CellNumber - 1 here, so the new cell follows directly on the last one.
  if (CellNumber > Count) {
    AText += Value;
    AFormatMap += Letters;
    return;
  }
  const TCell& C = CellAt(Cells, CellNumber);
  AText.replace(size_t(C.Start), size_t(C.End - C.Start), Value);
  AFormatMap.replace(size_t(C.Start), size_t(C.End - C.Start), Letters);
}

void TkvIncEditModel::SetCellValue(int32_t CellNumber, const String& Value) { StoreCellValue(CellNumber, Value, true); }

void TkvIncEditModel::SetCellValueNoChange(int32_t CellNumber, const String& Value) {
  StoreCellValue(CellNumber, Value, false);
}

// Ignored while a key is being applied, so a handler cannot change the text under TypeKey. The new
// map goes in only after the text was taken: if setting it throws, the old map stays and
// FSettingText is cleared.
void TkvIncEditModel::StoreCellValue(int32_t CellNumber, const String& Value, bool Announce) {
  if (FLockChange) return;
  SyncMap();
  String T = Text(), M = FFormatMap;
  SetCellValue(CellNumber, Value, T, M);
  FSettingText = true;
  try {
    if (Announce)
      SetText(T);
    else
      SetTextNoChange(T);
  } catch (...) {
    FSettingText = false;
    throw;
  }
  FSettingText = false;
  FFormatMap = M;
}

// Cuts text and map at the start of the optional cell: "12:30:45" under "NN:NN\:NN" becomes
// "12:30". Without that cell in the map nothing changes.
void TkvIncEditModel::ClearOptional(String& AText, String& AFormatMap) const {
  if (FOptionalCellNumber == 0) return;
  const std::vector<TCell> Cells = ScanCells(AFormatMap);
  if (!HasCell(Cells, FOptionalCellNumber)) return;
  const int32_t Cut = CellAt(Cells, FOptionalCellNumber).Start;
  AText.resize(std::min(AText.size(), size_t(Cut)));
  AFormatMap.resize(size_t(Cut));
}

void TkvIncEditModel::ClearOptional() {
  SyncMap();
  const std::vector<TCell> Cells = ScanCells(FFormatMap);
  if (FOptionalCellNumber == 0 || !HasCell(Cells, FOptionalCellNumber)) return;
  String T = Text(), M = FFormatMap;
  ClearOptional(T, M);
  // The current cell must not point into the part cut off.
  if (FCurrentCell >= FOptionalCellNumber) FCurrentCell = FOptionalCellNumber - 1;
  FSettingText = true;
  try {
    SetText(T);
  } catch (...) {
    FSettingText = false;
    throw;
  }
  FSettingText = false;
  FFormatMap = M;
}

// Tells by text and selection start whether the key had an effect, since TypeKey also returns true
// for a key it refused.
bool TkvIncEditModel::LocateValue(char16_t Key, const String& LastValue) {
  if (LastValue.empty()) SetCurrentCell(1);
  const String OldText = Text();
  const int32_t OldStart = SelStart();
  TypeKey(Key);
  return Text() != OldText || SelStart() != OldStart;
}

// Without a handler each candidate is accepted as it is. A handler can refuse it, complete aText,
// or move NewSelStart, which counts from the start of the whole text, not of the cell.
bool TkvIncEditModel::DoLookupValue(int32_t CellNumber, String& aText, int32_t& NewSelStart) {
  return OnLookupValue ? OnLookupValue(CellNumber, aText, NewSelStart) : true;
}

// A handler that changes the length of the text must change the map alike; otherwise the next
// SyncMap turns the whole text into one cell.
void TkvIncEditModel::DoValidateData(String& aText, String& aFormatMap, int32_t& NewSelStart) {
  if (OnValidateData) OnValidateData(aText, aFormatMap, NewSelStart);
}

bool TkvIncEditModel::DoProcessKeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  return OnProcessKeyDown ? OnProcessKeyDown(Key, KeyChar, Shift) : false;
}

bool TkvIncEditModel::DoProcessKeyUp(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  return OnProcessKeyUp ? OnProcessKeyUp(Key, KeyChar, Shift) : false;
}

bool TkvIncEditModel::TryCell(int32_t Cell, const String& Value, const String& AText, const String& AMap,
                              int32_t ASelStart, int32_t ASelLength, TTryResult& R) {
  // The attempt works on copies and writes R only on success, so after a refusal the model is
  // unchanged and TypeKey can use the same R again.
  if (ASelLength < 0) {
    ASelStart += ASelLength;
    ASelLength = -ASelLength;
  }
  String T = AText, M = AMap;
  ASelStart = std::clamp<int32_t>(ASelStart, 0, int32_t(T.size()));
  ASelLength = std::clamp<int32_t>(ASelLength, 0, int32_t(T.size()) - ASelStart);
  const uint8_t Class = FormatCellClass(Cell);
  // Text and map are cut and filled at the same positions, which keeps one letter per character.
  T.erase(size_t(ASelStart), size_t(ASelLength));
  M.erase(size_t(ASelStart), size_t(ASelLength));
  T.insert(size_t(ASelStart), Value);
  M.insert(size_t(ASelStart), String(Value.size(), ClassLetters[Class]));
  // Where the selection starts after the typed character.
  int32_t P = ASelStart + 1;
  std::vector<TCell> Cells = ScanCells(M);
  const String CellText = GetCellValue(Cell, T, M);
  const int32_t CellStart = HasCell(Cells, Cell) ? CellAt(Cells, Cell).Start : ASelStart;
  // Outside free editing only the part of the cell up to the typed character is looked up. Typing
  // "4" over the selected "30" of "12:30" gives T = "12:4", P = 4 and the candidate "4".
  String Candidate =
      FEditing ? T : CellText.substr(0, size_t(std::clamp<int32_t>(P - CellStart, 0, int32_t(CellText.size()))));

  if (Candidate.empty() && FOptionalCellNumber > 0 && Cell >= FOptionalCellNumber) {
    // An emptied optional cell drops the optional tail; the last mandatory cell is current.
    if (HasCell(Cells, FOptionalCellNumber)) {
      const int32_t Cut = CellAt(Cells, FOptionalCellNumber).Start;
      T.resize(size_t(Cut));
      M.resize(size_t(Cut));
    }
    R.Cell = FOptionalCellNumber - 1;
    Cells = ScanCells(M);
    R.SelStart = HasCell(Cells, R.Cell) ? CellAt(Cells, R.Cell).Start : int32_t(T.size());
    R.Text = std::move(T);
    R.Map = std::move(M);
    R.Editing = false;
    R.WholeCell = true;
    return true;
  }
  // An empty candidate is no integer either, so a mandatory number cell cannot be emptied.
  if (IsNumeric(Class) && !IsInteger(Candidate)) return false;

  const String Typed = Candidate;
  bool Found;
  // P lies beyond the text only after a deletion at its very end; there is nothing to look up
  // then.
  if (FEditing && P > int32_t(Candidate.size()))
    Found = false;
  else
    Found = DoLookupValue(Cell, Candidate, P);
  if (!Found) {
    if (!FEditing) return false;
    // Free typing keeps what was typed.
    R.Text = std::move(T);
    R.Map = std::move(M);
    R.SelStart = ASelStart + 1;
    R.Cell = Cell;
    R.Editing = true;
    return true;
  }
  // The handler completed the candidate: if "4" became "45", the text is now "12:45", and with P
  // still 4 ApplyResult selects the "5".
  if (Candidate != Typed) {
    T.replace(size_t(CellStart), CellText.size(), Candidate);
    M.replace(size_t(CellStart), CellText.size(), String(Candidate.size(), ClassLetters[Class]));
  } else if (IsNumeric(Class) && !IsInteger(CellText)) {
    return false;
  }
  R.Text = std::move(T);
  R.Map = std::move(M);
  R.SelStart = P;
  R.Cell = Cell;
  R.Editing = false;
  return true;
}

// The handler has its say first, on text, map and selection start together. FEditing is assigned
// directly because SetEditing would move the selection.
void TkvIncEditModel::ApplyResult(TTryResult R) {
  DoValidateData(R.Text, R.Map, R.SelStart);
  FSettingText = true;
  try {
    SetText(R.Text);
  } catch (...) {
    FSettingText = false;
    throw;
  }
  FSettingText = false;
  FFormatMap = R.Map;
  FCurrentCell = R.Cell;
  FEditing = R.Editing;
  if (FEditing) {
    SetSelection(R.SelStart, 0, R.SelStart);
    return;
  }
  // The untyped rest of the cell stays selected: the next key overwrites it.
  const std::vector<TCell> Cells = ScanCells(FFormatMap);
  const int32_t End = HasCell(Cells, FCurrentCell) ? CellAt(Cells, FCurrentCell).End : R.SelStart;
  // The end is never below the start, even if a handler moved SelStart past the cell.
  SelectRange(R.SelStart, std::max(End, std::max(R.SelStart, 0)));
}

// Goes to the next cell that is no separator, writing the format's separators into text and map on
// the way. From cell 1 of "12" under "NN:NN" it makes "12:" and returns 3 with the caret at 3. The
// result equals Cell when the format ends there.
int32_t TkvIncEditModel::Advance(int32_t Cell, String& AText, String& AMap, int32_t& ASelStart,
                                 int32_t& ASelLength) const {
  const std::vector<TCell> Format = ScanCells(FFormat);
  if (Cell < int32_t(Format.size())) ++Cell;
  while (HasCell(Format, Cell) && CellAt(Format, Cell).Class == clSeparator) {
    const TCell& F = CellAt(Format, Cell);
    const String Sep = WithoutBackslashes(FFormat.substr(size_t(F.Start), size_t(F.End - F.Start)));
    const std::vector<TCell> Cells = ScanCells(AMap);
    if (HasCell(Cells, Cell)) {
      const TCell& C = CellAt(Cells, Cell);
      AText.replace(size_t(C.Start), size_t(C.End - C.Start), Sep);
      AMap.replace(size_t(C.Start), size_t(C.End - C.Start), String(Sep.size(), u':'));
    } else {
      AText += Sep;
      AMap += String(Sep.size(), u':');
    }
    ++Cell;
  }
  const std::vector<TCell> Cells = ScanCells(AMap);
  // What the cell already holds is selected, so the next key replaces it; a cell not there yet
  // starts at the end of the text.
  if (HasCell(Cells, Cell)) {
    ASelStart = CellAt(Cells, Cell).Start;
    ASelLength = CellAt(Cells, Cell).End - ASelStart;
  } else {
    ASelStart = int32_t(AText.size());
    ASelLength = 0;
  }
  return Cell;
}

// False only for control characters; true means the key is used up, even if it changed nothing.
// The current cell is tried first, then a jump over a separator, then the next cell.
bool TkvIncEditModel::TypeKey(char16_t Key) {
  if (Key < 32) return false;
  if (ReadOnly()) return true;
  SyncMap();
  const String T = Text(), M = FFormatMap;
  int32_t A = SelStart(), L = SelLength();
  if (L < 0) {
    A += L;
    L = -L;
  }
  // A selection that includes a ":" of the map would destroy a separator, so the key is dropped
  // unless the whole text is being replaced.
  if (L != int32_t(T.size()) &&
      M.substr(size_t(std::min<int32_t>(A, int32_t(M.size()))), size_t(L)).find(u':') != String::npos)
    return true;
  // The lookup and validation handlers run below; until this is released, SetCurrentCell and the
  // setters of cell values do nothing. TUnlock releases it on each return and on an exception.
  FLockChange = true;
  struct TUnlock {
    bool& Flag;
    ~TUnlock() { Flag = false; }
  } Unlock{FLockChange};
  const int32_t Cell = CurrentCell();
  TTryResult R;
  if (TryCell(Cell, String(1, Key), T, M, A, L, R)) {
    ApplyResult(std::move(R));
    return true;
  }
  String T2 = T, M2 = M;
  int32_t S2 = 0, L2 = 0;
  // Any separator key will do, the format's own is written: "." after "1" under "NN:NN" gives "1:"
  // and makes cell 3 current.
  if (IsSeparatorChar(Key) && FormatCellClass(Cell + 1) == clSeparator) {
    R.Cell = Advance(Cell, T2, M2, S2, L2);
    R.Text = std::move(T2);
    R.Map = std::move(M2);
    R.SelStart = S2;
    R.Editing = false;
    ApplyResult(std::move(R));
    return true;
  }
  // Cells of 'a' and 'n' keep the user in place. From an 'N' cell the key moves on: if the lookup
  // refuses "123" in cell 1 of "NN:NN", the "3" lands in cell 3 and the text is "12:3". T2 and M2
  // are copies, so a second refusal leaves no stray separator.
  const uint8_t Class = FormatCellClass(Cell);
  if (Class != clLetter && Class != clNumber) {
    const int32_t Next = Advance(Cell, T2, M2, S2, L2);
    if (Next != Cell && TryCell(Next, String(1, Key), T2, M2, S2, L2, R)) ApplyResult(std::move(R));
  }
  return true;
}

void TkvIncEditModel::DeleteInCell() {
  if (ReadOnly() || FCurrentCell == 0) return;
  SyncMap();
  int32_t A = SelStart(), L = SelLength();
  if (L < 0) {
    A += L;
    L = -L;
  }
  // Without a selection the character after the caret goes; at the end of the text there is none
  // and nothing happens.
  if (L == 0) L = 1;
  if (A + L > int32_t(Text().size())) return;
  FLockChange = true;
  struct TUnlock {
    bool& Flag;
    ~TUnlock() { Flag = false; }
  } Unlock{FLockChange};
  TTryResult R;
  if (!TryCell(CurrentCell(), String(), Text(), FFormatMap, A, L, R)) return;
  // The caret at the deletion point (the start is the one after a typed character).
  if (!R.WholeCell) R.SelStart = std::max(R.SelStart - 1, 0);
  ApplyResult(std::move(R));
}

void TkvIncEditModel::MoveByCell(bool Forward) {
  const std::vector<TCell> Cells = ScanCells(FFormatMap);
  const int32_t N = int32_t(Text().size());
  int32_t A = SelStart(), L = SelLength();
  if (L < 0) {
    A += L;
    L = -L;
  }
  // With everything selected there is no cell to start from, so both directions go to the first.
  if (N > 0 && L == N) {
    SetCurrentCell(1);
    return;
  }
  const int32_t Count = int32_t(Cells.size());
  // A bare caret counts as in the cell of the character before it: in "12:30" at 2 that is cell 1,
  // and a step forward selects cell 3. Past either end the move wraps round, 0 standing for the
  // last cell.
  const int32_t At = CellOf(Cells, L > 0 ? A : CaretPosition() - 1);
  int32_t C = At;
  if (Forward) {
    ++C;
    while (C <= Count && CellAt(Cells, C).Class == clSeparator) ++C;
    SetCurrentCell(C > Count ? 1 : C);
  } else {
    --C;
    while (C >= 1 && CellAt(Cells, C).Class == clSeparator) --C;
    SetCurrentCell(C < 1 ? 0 : C);
  }
}

// True means the caller must pass the key to the editor. False means it was used up, with Key and
// KeyChar zeroed, or that it is left untouched for others.
bool TkvIncEditModel::HandleKeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  SyncMap();
  bool Consumed = false;
  bool ToEditor = false;
  const bool Arrow = Key == vkLeft || Key == vkRight;
  if (FAllowEditing && (Key == vkEnd || Key == vkHome || Arrow)) {
    SetEditing(true);
    ToEditor = true;
  } else {
    // Arrows are not offered to the handler. Cells and selection are read after it, as it may have
    // changed them.
    if (!Arrow && DoProcessKeyDown(Key, KeyChar, Shift)) Consumed = true;
    const std::vector<TCell> Cells = ScanCells(FFormatMap);
    int32_t A = SelStart(), L = SelLength();
    if (L < 0) {
      A += L;
      L = -L;
    }
    const bool Ctrl = Shift.Contains(ssCtrl);
    if (Consumed) {
    } else if (Key == vkBack) {
      Consumed = true;
      if (FAllowEditing) {
        if (A > 0 || L > 0) {
          // Moves the caret before the character to remove, as DeleteInCell deletes forwards.
          if (L == 0) SetSelection(A - 1, 0, A - 1);
          DeleteInCell();
        }
      } else if (!ReadOnly()) {
        const int32_t C = CurrentCell();
        if (HasCell(Cells, C)) {
          const TCell& Cur = CellAt(Cells, C);
          // Without free editing Backspace deletes nothing: it stretches the selection left, then
          // leaves the cell. In "12:30" with the caret at 5 it selects [4,5), then [3,5), then
          // puts the caret at 2 in cell 1.
          if (!(A == Cur.Start && L == Cur.End - Cur.Start)) {
            SelectRange(std::max(Cur.Start, std::min(A - 1, Cur.End)), Cur.End);
          } else if (C != 1) {
            int32_t P = C - 1;
            while (P >= 1 && CellAt(Cells, P).Class == clSeparator) --P;
            if (P < 1) P = int32_t(Cells.size());
            const int32_t E = CellAt(Cells, P).End;
            SetSelection(E, 0, E);
            FCurrentCell = P;
          }
        }
      }
    } else if (Key == vkReturn || Key == vkHome) {
      Consumed = true;
      SetCurrentCell(1);
    } else if (Key == vkEnd) {
      Consumed = true;
      SetCurrentCell(0);
    } else if (Key == vkUp || Key == vkDown) {
      Consumed = true;
    } else if (Arrow) {
      const int32_t Caret = CaretPosition();
      // Tells whether the caret stands on the start or end edge of a cell, where a Shift selection
      // must stop. In "12:30" from 5, Shift+Left can reach 3, and the next press is swallowed.
      auto OnBoundary = [&](bool End) {
        if (Caret == 0) return !End;
        for (const TCell& C : Cells)
          if ((End ? C.End : C.Start) == Caret) return true;
        return End && Caret == int32_t(Text().size());
      };
      if (Shift.Contains(ssShift) && FAllowPartialSelect) {
        if (Key == vkLeft ? (Caret == A && OnBoundary(false)) : (Caret == A + L && OnBoundary(true)))
          Consumed = true;
        else
          ToEditor = true;
      } else {
        Consumed = true;
        MoveByCell(Key == vkRight);
      }
    } else if (Key == vkDelete) {
      Consumed = true;
      DeleteInCell();
    } else if (Ctrl && (Key == u'V' || Key == u'X')) {
      Consumed = true;
    }
  }
  // Read-only swallows whatever is left, even keys meant for the editor; moves between cells have
  // been done by now.
  if (!Consumed && ReadOnly()) Consumed = true;
  if (!Consumed && !ToEditor && KeyChar != 0) Consumed = TypeKey(KeyChar);
  if (Consumed) {
    Key = 0;
    KeyChar = 0;
    return false;
  }
  return ToEditor;
}

void TkvIncEditModel::HandleKeyUp(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  const bool Arrow = Key == vkLeft || Key == vkRight;
  if (FAllowEditing && (Key == vkEnd || Key == vkHome || Arrow)) return;
  bool Consumed = false;
  // An arrow's release is offered to the handler only if there is at most one cell, as otherwise
  // arrows serve to change cells.
  if (!Arrow || ScanCells(FFormatMap).size() <= 1) Consumed = DoProcessKeyUp(Key, KeyChar, Shift);
  if (Consumed || ReadOnly()) {
    Key = 0;
    KeyChar = 0;
  }
}

// Zeroing Key keeps the focus here. It is left alone when no cell remains in that direction, so
// Tab then leaves the edit. Only cells present in the map count: "12" under "NN:NN" has no second
// stop.
void TkvIncEditModel::HandleTab(uint16_t& Key, TShiftState Shift) {
  if (Key != vkTab) return;
  SyncMap();
  const std::vector<TCell> Cells = ScanCells(FFormatMap);
  const int32_t Count = int32_t(Cells.size());
  const int32_t Cur = CurrentCell();
  if (Shift.Contains(ssShift)) {
    if (Cur == 1) return;
    // The current cell may not be in the map yet: after "12:" it is 3 while the map has two cells.
    // The limit keeps CellAt in range, and Shift+Tab goes to cell 1.
    int32_t C = std::min(Cur, Count + 1) - 1;
    while (C >= 1 && CellAt(Cells, C).Class == clSeparator) --C;
    if (C < 1) return;
    SetCurrentCell(C);
    Key = 0;
  } else {
    int32_t C = Cur + 1;
    while (C <= Count && CellAt(Cells, C).Class == clSeparator) ++C;
    if (C > Count) return;
    SetCurrentCell(C);
    Key = 0;
  }
}

void TkvIncEditModel::SelectClickedCells() {
  SyncMap();
  const std::vector<TCell> Cells = ScanCells(FFormatMap);
  if (Cells.empty()) return;
  const int32_t Count = int32_t(Cells.size());
  // The nearest cell that is not a separator, forwards first.
  auto NotSeparator = [&](int32_t C) {
    if (C < 1) C = 1;
    if (C > Count) C = Count;
    if (CellAt(Cells, C).Class != clSeparator) return C;
    for (int32_t K = C + 1; K <= Count; ++K)
      if (CellAt(Cells, K).Class != clSeparator) return K;
    for (int32_t K = C - 1; K >= 1; --K)
      if (CellAt(Cells, K).Class != clSeparator) return K;
    return C;
  };
  const int32_t Anchor = SelStart(), L = SelLength();
  const int32_t N = int32_t(Text().size());
  if (L == 0) {
    const int32_t Caret = CaretPosition();
    // A caret behind the last character counts as in the last cell. In "12:30" a click at 2 hits
    // the separator and selects cell 3.
    SetCurrentCell(NotSeparator(CellOf(Cells, std::min(Caret, N - 1))));
    return;
  }
  // The anchor's cell: the one the selection starts into from the anchor.
  const int32_t AtAnchor = CellOf(Cells, L > 0 ? Anchor : Anchor - 1);
  if (!FAllowPartialSelect || AtAnchor == 0 || CellAt(Cells, AtAnchor).Class == clSeparator) {
    SetCurrentCell(NotSeparator(AtAnchor));
    return;
  }
  const TCell& C = CellAt(Cells, AtAnchor);
  const int32_t A = std::min(Anchor, Anchor + L), B = std::max(Anchor, Anchor + L);
  // The selection is kept to the anchor's cell, and a drag inside it or to the right runs on to
  // the cell's end: from 1 to 4 in "12:30" leaves [1,2) selected.
  if (A >= C.Start && B <= C.End)
    SelectRange(A, C.End);
  else if (L > 0)
    SelectRange(Anchor, C.End);
  else
    SelectRange(C.Start, Anchor);
  // Set directly, because SetCurrentCell would select the whole cell again.
  FCurrentCell = AtAnchor;
}

// ---------------------------------------------------------------------------
// TkvStyledIncEdit
// ---------------------------------------------------------------------------

void TkvStyledIncEdit::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  TkvStyledEdit::MouseUp(Button, Shift, X, Y);
  TkvIncEditModel* M = IncModel();
  if (!M || Button != mbLeft) return;
  if (M->ReadOnly()) {
    M->SelectAll();
    return;
  }
  // The click that brings the focus selects a cell even with AllowEditing; later clicks then leave
  // the caret where it was put.
  if (!FWasFocused || !M->AllowEditing()) M->SelectClickedCells();
}

void TkvStyledIncEdit::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  // The class library edit's own keys do not run: the model decides.
  TStyledPresentation::KeyDown(Key, KeyChar, Shift);
  if (Key == 0 && KeyChar == 0) return;
  TkvIncEditModel* M = IncModel();
  if (!M) return;
  // The editor sees only the keys the model hands on.
  if (M->HandleKeyDown(Key, KeyChar, Shift)) Editor()->KeyDown(Key, KeyChar, Shift);
}

void TkvStyledIncEdit::KeyUp(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  TkvStyledEdit::KeyUp(Key, KeyChar, Shift);
  if (Key == 0 && KeyChar == 0) return;
  if (TkvIncEditModel* M = IncModel()) M->HandleKeyUp(Key, KeyChar, Shift);
}

void TkvStyledIncEdit::DialogKey(uint16_t& Key, TShiftState Shift) {
  TControl* E = PresentedControl();
  // The model gets Tab before the base class; if it moved to another cell, Key is 0 and the base
  // class is not called.
  if (Key == vkTab && E && E->IsFocused())
    if (TkvIncEditModel* M = IncModel()) M->HandleTab(Key, Shift);
  if (Key != 0) TkvStyledEdit::DialogKey(Key, Shift);
}

void TkvStyledIncEdit::DoEnter() {
  TkvStyledEdit::DoEnter();
  // Done after the base class, so that the first cell is what ends up selected.
  if (TkvIncEditModel* M = IncModel()) M->SetCurrentCell(1);
}

void TkvStyledIncEdit::CommitText(const String& AText) {
  TkvIncEditModel* M = IncModel();
  if (!M) return;
  // Each character passes the same checks as a typed one; refused ones are dropped and the rest go
  // on.
  for (char16_t C : AText) M->TypeKey(C);
}

// ---------------------------------------------------------------------------
// TkvIncEdit
// ---------------------------------------------------------------------------

String TkvIncEdit::DefinePresentationName() const {
  // The result must match a name registered with the factory; RegisterKVIncEditClasses adds
  // "kvIncEdit-Style".
  return u"kvIncEdit-" + TPresentationProxyFactory::PresentationSuffix(ControlType());
}

void TkvIncEdit::SetAlwaysShowHighlight(bool Value) {
  if (FAlwaysShowHighlight == Value) return;
  FAlwaysShowHighlight = Value;
  Repaint();
}

void TkvIncEdit::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  // Before the press focuses the edit.
  if (auto* P = dynamic_cast<TkvStyledIncEdit*>(Presentation())) P->SetWasFocused(IsFocused());
  TkvEdit::MouseDown(Button, Shift, X, Y);
}

void RegisterKVIncEditClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  // The base class goes first, since the properties below are published on top of those of
  // TkvEdit.
  RegisterKVEditClasses();
  Publish<TkvIncEdit, TkvEdit>()
      .Ordinal(u"AlwaysShowHighlight", &TkvIncEdit::AlwaysShowHighlight, &TkvIncEdit::SetAlwaysShowHighlight, false)
      .Ordinal(u"AllowEditing", &TkvIncEdit::AllowEditing, &TkvIncEdit::SetAllowEditing, false)
      .Ordinal(u"AllowPartialSelect", &TkvIncEdit::AllowPartialSelect, &TkvIncEdit::SetAllowPartialSelect, false)
      .Str(u"Format", &TkvIncEdit::Format, &TkvIncEdit::SetFormat);
  RegisterClass<TkvIncEdit>(u"TkvIncEdit");
  TPresentationProxyFactory::Current().Register(u"kvIncEdit-Style",
                                                PresentationProxyClass<TStyledPresentationProxy<TkvStyledIncEdit>>());
}
