/*
 * Sweeps key codes and modifier states through KeyBinding and compares what it calls with a
 * hand-written table. For each combination the test works out the expected operation name from
 * BoundKeys, hands KeyBinding a fresh recording responder, then checks both the returned flag and
 * the recorded calls. The table and the recorder are linked only by text: a name in a table cell
 * has to be spelled exactly as the string the matching override records. An empty cell and a key
 * absent from the table mean the same thing, namely no call and a false result.
 */
#include "KV.AdvEditKeyBindings.Linux.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// Records the name of every operation called.
class TRecordingResponder : public IaeKeyBindingResponder {
 public:
  // No count is kept and nothing is deleted here: the test holds the responder as a local
  // variable, so its lifetime ends with the enclosing scope, whatever reference calls are made.
  int32_t _AddRef() noexcept override { return -1; }
  int32_t _Release() noexcept override { return -1; }
  // Names in call order, repeats included, so a key that triggers an operation twice or triggers
  // two of them gives a different vector from the single expected entry.
  std::vector<std::string> Calls;

  // Each override from here on records its own method name and does nothing else. A new operation
  // needs the same form, since a mistyped string would look like a wrong binding.
  void Cut() override { Calls.push_back("Cut"); }
  void Copy() override { Calls.push_back("Copy"); }
  void Paste() override { Calls.push_back("Paste"); }
  void SelectAll() override { Calls.push_back("SelectAll"); }
  void ToggleOverwriteMode() override { Calls.push_back("ToggleOverwriteMode"); }
  void BackspaceWholeCharacter() override { Calls.push_back("BackspaceWholeCharacter"); }
  void BackspaceByDecomposing() override { Calls.push_back("BackspaceByDecomposing"); }
  void Delete() override { Calls.push_back("Delete"); }
  void CenterSelectionInVisibleArea() override { Calls.push_back("CenterSelectionInVisibleArea"); }
  void DeleteToBeginningOfLine() override { Calls.push_back("DeleteToBeginningOfLine"); }
  void DeleteToEndOfParagraph() override { Calls.push_back("DeleteToEndOfParagraph"); }
  void DeleteWordBackward() override { Calls.push_back("DeleteWordBackward"); }
  void DeleteWordForward() override { Calls.push_back("DeleteWordForward"); }
  void InsertLineBreak() override { Calls.push_back("InsertLineBreak"); }
  void InsertNewline() override { Calls.push_back("InsertNewline"); }
  void InsertBacktab() override { Calls.push_back("InsertBacktab"); }
  void InsertTab() override { Calls.push_back("InsertTab"); }
  void MoveDown() override { Calls.push_back("MoveDown"); }
  void MoveDownAndModifySelection() override { Calls.push_back("MoveDownAndModifySelection"); }
  void MoveLeft() override { Calls.push_back("MoveLeft"); }
  void MoveLeftAndModifySelection() override { Calls.push_back("MoveLeftAndModifySelection"); }
  void MoveBackward() override { Calls.push_back("MoveBackward"); }
  void MoveBackwardAndModifySelection() override { Calls.push_back("MoveBackwardAndModifySelection"); }
  void MoveRight() override { Calls.push_back("MoveRight"); }
  void MoveRightAndModifySelection() override { Calls.push_back("MoveRightAndModifySelection"); }
  void MoveForward() override { Calls.push_back("MoveForward"); }
  void MoveForwardAndModifySelection() override { Calls.push_back("MoveForwardAndModifySelection"); }
  void MoveUp() override { Calls.push_back("MoveUp"); }
  void MoveUpAndModifySelection() override { Calls.push_back("MoveUpAndModifySelection"); }
  void MoveToBeginningOfDocument() override { Calls.push_back("MoveToBeginningOfDocument"); }
  void MoveToBeginningOfDocumentAndModifySelection() override {
    Calls.push_back("MoveToBeginningOfDocumentAndModifySelection");
  }
  void MoveToEndOfDocument() override { Calls.push_back("MoveToEndOfDocument"); }
  void MoveToEndOfDocumentAndModifySelection() override { Calls.push_back("MoveToEndOfDocumentAndModifySelection"); }
  void MoveToBeginningOfLine() override { Calls.push_back("MoveToBeginningOfLine"); }
  void MoveToBeginningOfLineAndModifySelection() override {
    Calls.push_back("MoveToBeginningOfLineAndModifySelection");
  }
  void MoveToBeginningOfParagraph() override { Calls.push_back("MoveToBeginningOfParagraph"); }
  void MoveToBeginningOfParagraphAndModifySelection() override {
    Calls.push_back("MoveToBeginningOfParagraphAndModifySelection");
  }
  void MoveToEndOfLine() override { Calls.push_back("MoveToEndOfLine"); }
  void MoveToEndOfLineAndModifySelection() override { Calls.push_back("MoveToEndOfLineAndModifySelection"); }
  void MoveToEndOfParagraph() override { Calls.push_back("MoveToEndOfParagraph"); }
  void MoveToEndOfParagraphAndModifySelection() override { Calls.push_back("MoveToEndOfParagraphAndModifySelection"); }
  void MoveToLeftEndOfLine() override { Calls.push_back("MoveToLeftEndOfLine"); }
  void MoveToLeftEndOfLineAndModifySelection() override { Calls.push_back("MoveToLeftEndOfLineAndModifySelection"); }
  void MoveToRightEndOfLine() override { Calls.push_back("MoveToRightEndOfLine"); }
  void MoveToRightEndOfLineAndModifySelection() override { Calls.push_back("MoveToRightEndOfLineAndModifySelection"); }
  void MoveParagraphBackward() override { Calls.push_back("MoveParagraphBackward"); }
  void MoveParagraphBackwardAndModifySelection() override {
    Calls.push_back("MoveParagraphBackwardAndModifySelection");
  }
  void MoveParagraphForward() override { Calls.push_back("MoveParagraphForward"); }
  void MoveParagraphForwardAndModifySelection() override { Calls.push_back("MoveParagraphForwardAndModifySelection"); }
  void MoveWordBackward() override { Calls.push_back("MoveWordBackward"); }
  void MoveWordBackwardAndModifySelection() override { Calls.push_back("MoveWordBackwardAndModifySelection"); }
  void MoveWordForward() override { Calls.push_back("MoveWordForward"); }
  void MoveWordForwardAndModifySelection() override { Calls.push_back("MoveWordForwardAndModifySelection"); }
  void MoveWordLeft() override { Calls.push_back("MoveWordLeft"); }
  void MoveWordLeftAndModifySelection() override { Calls.push_back("MoveWordLeftAndModifySelection"); }
  void MoveWordRight() override { Calls.push_back("MoveWordRight"); }
  void MoveWordRightAndModifySelection() override { Calls.push_back("MoveWordRightAndModifySelection"); }
  void PageDown() override { Calls.push_back("PageDown"); }
  void PageDownAndModifySelection() override { Calls.push_back("PageDownAndModifySelection"); }
  void PageUp() override { Calls.push_back("PageUp"); }
  void PageUpAndModifySelection() override { Calls.push_back("PageUpAndModifySelection"); }
};

// The bound keys: key, then the operation in the plain, Shift, Ctrl and Ctrl+Shift columns
// ("" where the key does nothing).
struct TBoundKey {
  uint16_t Key;
  // Indexed by the Column value computed in the test: 0 plain, 1 Shift, 2 Ctrl, 3 Ctrl+Shift. An
  // unused cell must be "" and not null, because the cell is assigned to a std::string.
  const char* Columns[4];
};
// Cells can't be derived from their neighbours: key 37 with Ctrl gives MoveWordBackward, but with
// Ctrl+Shift it gives MoveWordLeftAndModifySelection, not the Backward form. One operation may
// also sit under several keys, as Paste does under 45 with Shift and 'V' with Ctrl.
const TBoundKey BoundKeys[] = {
    {8, {"BackspaceByDecomposing", "", "DeleteWordBackward", ""}},
    {9, {"InsertTab", "InsertBacktab", "", ""}},
    {13, {"InsertNewline", "InsertLineBreak", "", ""}},
    {33, {"PageUp", "PageUpAndModifySelection", "", ""}},
    {34, {"PageDown", "PageDownAndModifySelection", "", ""}},
    {35,
     {"MoveToEndOfLine", "MoveToEndOfLineAndModifySelection", "MoveToEndOfDocument",
      "MoveToEndOfDocumentAndModifySelection"}},
    {36,
     {"MoveToBeginningOfLine", "MoveToBeginningOfLineAndModifySelection", "MoveToBeginningOfDocument",
      "MoveToBeginningOfDocumentAndModifySelection"}},
    {37, {"MoveBackward", "MoveBackwardAndModifySelection", "MoveWordBackward", "MoveWordLeftAndModifySelection"}},
    {38, {"MoveUp", "MoveUpAndModifySelection", "MoveParagraphBackward", "MoveParagraphBackwardAndModifySelection"}},
    {39, {"MoveForward", "MoveForwardAndModifySelection", "MoveWordForward", "MoveWordRightAndModifySelection"}},
    {40, {"MoveDown", "MoveDownAndModifySelection", "MoveParagraphForward", "MoveParagraphForwardAndModifySelection"}},
    {45, {"ToggleOverwriteMode", "Paste", "", ""}},
    {46, {"Delete", "Cut", "DeleteWordForward", ""}},
    {'A', {"", "", "SelectAll", ""}},
    {'C', {"", "", "Copy", ""}},
    {'V', {"", "", "Paste", ""}},
    {'X', {"", "", "Cut", ""}},
};

// Every key code with every combination of Shift, Alt and Ctrl, also with mouse-button and
// double-click bits that must not matter: exactly the bound keys call exactly one operation,
// Alt never, Ctrl+Shift only in its own column.
TEST(AdvEditKeyBindings, EveryKeyAndModifierCallsOnlyItsOwnOperation) {
  std::map<uint16_t, const TBoundKey*> Bound;
  // The map points into the static table, so nothing is copied. A key listed twice would keep only
  // its last row, hence one row per key.
  for (const TBoundKey& B : BoundKeys) Bound[B.Key] = &B;
  // No extra bits, then two mixes of button and double-click bits. The expected result is computed
  // without looking at these.
  const TShiftState Noise[] = {TShiftState{}, TShiftState{ssLeft, ssDouble}, TShiftState{ssRight, ssMiddle}};
  // Codes 0 to 511 are tested one by one, which covers every bound key (the highest is 'X', 88).
  // After that the step is 251: 512, 763 and so on up to 65521, 772 codes in all. The counter is
  // 32 bits wide because a uint16_t could never exceed 0xFFFF and the loop would not end.
  for (uint32_t Key = 0; Key <= 0xFFFF; Key += (Key < 512 ? 1 : 251)) {
    // Mods is a bit set: 1 is Shift, 2 is Alt, 4 is Ctrl. So 5 means Ctrl+Shift and 7 means all
    // three.
    for (int Mods = 0; Mods < 8; ++Mods) {
      for (const TShiftState& Extra : Noise) {
        // Works on a copy, so modifiers included for one combination don't carry over into the
        // next.
        TShiftState Shift = Extra;
        if (Mods & 1) Shift.Include(ssShift);
        if (Mods & 2) Shift.Include(ssAlt);
        if (Mods & 4) Shift.Include(ssCtrl);
        // Stays empty for an unbound key and for any combination with Alt, which is how "nothing
        // may happen" is expressed below.
        std::string Expected;
        auto It = Bound.find(uint16_t(Key));
        if (It != Bound.end() && !(Mods & 2)) {
          // Ctrl+Shift has to be tested first, or it would fall into the Ctrl column. Key 46 with
          // Mods 1 picks column 1, "Cut"; with Mods 4 column 2, "DeleteWordForward"; with Mods 5
          // column 3, which is empty.
          const int Column = (Mods & 4) && (Mods & 1) ? 3 : (Mods & 4) ? 2 : (Mods & 1) ? 1 : 0;
          Expected = It->second->Columns[Column];
        }
        // Created anew for every combination, so Calls holds only what this one KeyBinding call
        // did.
        TRecordingResponder R;
        const bool Handled = KeyBinding(R, uint16_t(Key), Shift);
        // Adds the key and modifier bits to a failure of the two checks below; without it, a
        // failure among thousands of combinations couldn't be located.
        SCOPED_TRACE("key " + std::to_string(Key) + " modifiers " + std::to_string(Mods));
        // The result must be true exactly when an operation is expected, so a key that does
        // nothing is also reported as not handled.
        EXPECT_EQ(Handled, !Expected.empty());
        // Comparing the whole vector rejects a missing, a wrong and an additional call in a single
        // check.
        EXPECT_EQ(R.Calls, Expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{Expected});
      }
    }
  }
}

}  // namespace
