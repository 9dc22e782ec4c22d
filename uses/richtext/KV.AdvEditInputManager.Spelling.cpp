// TaeInputManager's live spelling marks and the commands on marked words: the check over the
// whole document, replacing and ignoring words, the word at the caret or a point, and
// overwrite mode.
#include "KV.AdvEditInputManager.h"

#include <algorithm>

#include "System.SysUtils.h"

// ---------------------------------------------------------------------------
// Live marks
// ---------------------------------------------------------------------------

void TaeInputManager::SetLiveSpeller(const Ref<IaeSpeller>& Value) {
  FLiveSpeller = Value;
  // A new speller is only stored here; marks appear when DoLiveSpellcheck next runs. Taking the
  // speller away removes the marks at once.
  if (Value || !FTextFormatter || !FTextFormatter->Formatted()) return;
  if (!ClearLiveSpelling()) return;
  TaeSavedSelectionPos Pos;
  // Selection points refer to layout items, which the layout pass may replace, so the selection is
  // kept in a saved form across CheckParagraph and turned back into points afterwards.
  SaveSelectionPos(Pos);
  CheckParagraph(false);
  if (Pos.Valid) LoadSelectionPos(Pos);
  DoTextChange();
  DoCaretMove(true);
  DoSelChange();
}

bool TaeInputManager::ClearLiveSpelling() {
  // The two lists run in parallel and the marks in the document are indexes into them, so all
  // three must be cleared together. The result tells whether the document had marks to remove.
  FMisspelledWords.clear();
  FMisspelledWordPositions.clear();
  return FTextData && FTextData->ClearMisspellings();
}

bool TaeInputManager::MarkMisspelledWords() {
  Ref<IaeSpellerParser> Parser = FLiveSpeller->ParsingEngine_New(this);
  FLiveSpeller->ParsingEngine_InitializeForLiveSpelling(Parser);
  bool Marked = false;
  // A mark of 0 or more is an index into FMisspelledWords, -1 means no mark and -2 means the word
  // is ignored.
  auto MarkOf = [this](int32_t Pos) {
    const TaeTextAttributes* A = FTextData->GetAttributesAtPos(Pos);
    return A ? A->Misspelled() : -1;
  };
  for (;;) {
    int32_t Position = 0;
    const String Word = FLiveSpeller->ParsingEngine_NextSuspectWord(Parser, Position);
    if (Word.empty()) break;
    const int32_t Length = int32_t(Word.size());
    // Text positions start at 1. The word still being typed is passed over, so it is not marked
    // while half written.
    if (Position < 1 || UserIsTypingWordInPosition(Position, Length)) continue;
    // Both ends must carry the ignore mark: for a word of 4 characters at position 5, characters 5
    // and 8 are looked at. A word with only one such end is judged anew.
    const bool Ignored = MarkOf(Position) == -2 && MarkOf(Position + Length - 1) == -2;
    if (Ignored) continue;
    int32_t Mark = -2;
    if (SpellingIgnoredByWord(Word)) {
      FListIgnoredWords.emplace_back(Word, Position);
    } else {
      // The index is taken before the word is added, so the third word found gets mark 2 and sits
      // at index 2 in both lists.
      Mark = int32_t(FMisspelledWords.size());
      FMisspelledWords.push_back(Word);
      FMisspelledWordPositions.push_back(Position);
      Marked = true;
    }
    for (TaeTextAttributes* A : FTextData->AttributeModificationRunArray(Position, Length)) A->SetMisspelled(Mark);
  }
  return Marked;
}

void TaeInputManager::DoLiveSpellcheck() {
  if (!FLiveSpeller || !FTextFormatter || !FTextFormatter->Formatted() || !FTextData ||
      FTextData->ParagraphCount() == 0)
    return;
  // Old marks go first because the indexes start again from 0 with each check.
  bool Cleared = ClearLiveSpelling();
  for (const auto& [Word, Position] : FListIgnoredWords) {
    // The stored position may be out of date after edits, so the mark is lifted only where the
    // same word still stands. A word of 3 characters at position 10 is compared with characters 10
    // to 12.
    const int32_t Last = Position + int32_t(Word.size()) - 1;
    if (SpellingIgnoredByWord(Word) || Last > FTextData->TextLength() ||
        FTextData->TextSpanPlain(Position, Last, false) != Word)
      continue;
    for (TaeTextAttributes* A : FTextData->AttributeModificationRunArray(Position, int32_t(Word.size())))
      if (A->Misspelled() == -2) A->SetMisspelled(-1);
    Cleared = true;
  }
  FListIgnoredWords.clear();
  const bool Marked = FLiveSpeller->WantLiveSpelling() && MarkMisspelledWords();
  // When nothing was removed or added, the layout is still right and the costly steps below are
  // skipped.
  if (!Cleared && !Marked) return;
  // Spelling marks are not edits, so nothing done here may enter the undo log. Logging must be
  // turned on again on both exits, or later edits would go unrecorded.
  DisableUndoLog();
  try {
    if (!CaretValid()) CaretMoveToStart();
    TaeSavedSelectionPos Pos;
    SaveSelectionPos(Pos);
    CheckParagraph(false);
    if (Pos.Valid) LoadSelectionPos(Pos);
    DoCaretMove(true);
  } catch (...) {
    EnableUndoLog();
    throw;
  }
  EnableUndoLog();
  DoForceInvalidate();
}

String TaeInputManager::GetMisspelledWord(int32_t WordIndex) const {
  // An index holds only until the next check, because ClearLiveSpelling empties the lists.
  if (WordIndex < 0 || WordIndex >= MisspelledWordCount())
    throw Exception(u"WordIndex out of range on call to GetMisspelledWord");
  return FMisspelledWords[size_t(WordIndex)];
}

int32_t TaeInputManager::GetMisspelledWordPosition(int32_t WordIndex) const {
  if (WordIndex < 0 || WordIndex >= MisspelledWordCount())
    throw Exception(u"WordIndex out of range on call to GetMisspelledWord");
  return FMisspelledWordPositions[size_t(WordIndex)];
}

int32_t TaeInputManager::MisspelledWordIndexAtCaret() const {
  if (!CaretValid()) return -1;
  const TaeTextAttributes* A = FSelectionInfo.CaretPos.Item->GetAttributes();
  // The result can be -2 for an ignored word as well as -1 for none, so a caller must test for a
  // negative value before using it as an index.
  return A ? A->Misspelled() : -1;
}

bool TaeInputManager::SpellingIgnoredByPosition(int32_t CharPos) const {
  if (!FTextData) return false;
  const TaeTextAttributes* A = FTextData->GetAttributesAtPos(CharPos);
  return A && A->Misspelled() == -2;
}

bool TaeInputManager::SpellingIgnoredByWord(const String& Text) const {
  return FTextData && FTextData->SpellIgnoreAllWords().IndexOf(Trim(Text)) >= 0;
}

void TaeInputManager::ClearIgnoredWordAtCaret() {
  if (!CaretValid() || !FTextData) return;
  // The caret item's run, read from the document: marks set since the last layout count.
  const Ref<IaeFormattedItem>& Item = FSelectionInfo.CaretPos.Item;
  // This is the character before the caret, or the item's first one when the caret stands at its
  // start. With an item at offset 20, AfterCharPos 3 gives 22, and 0 gives 20.
  const int32_t Pos = Item->GetOffsetInText() + std::max(FSelectionInfo.CaretPos.AfterCharPos - 1, 0);
  int32_t Para = 0, RunIndex = 0;
  PaeTextRunAttributes Run = FTextData->GetRunAtPos2(Pos, Para, RunIndex);
  if (!Run || !Run->Attributes || Run->Attributes->Misspelled() != -2) return;
  // Typed text takes its attributes from the caret, so the ignore mark must go from these too or
  // new characters would inherit it.
  FCaretTextAttributes->SetMisspelled(-1);
  if (Para < 0 || Para >= FTextData->ParagraphCount()) return;
  TaeTextRunAttributeList& Runs = FTextData->Paragraphs(Para)->RunAttributeList();
  if (RunIndex < 0 || RunIndex >= Runs.RunCount()) return;
  // A word with mixed formatting is split over several runs, so the search widens to both sides
  // while the ignore mark continues. For marks -1, -2, -2, -1 and a start at run 2, runs 1 and 2
  // are cleared.
  int32_t First = RunIndex, Last = RunIndex;
  while (First > 0 && Runs.GetRunAttributes(First - 1)->Misspelled() == -2) --First;
  while (Last + 1 < Runs.RunCount() && Runs.GetRunAttributes(Last + 1)->Misspelled() == -2) ++Last;
  for (int32_t K = First; K <= Last; ++K) Runs.GetRunAttributes(K)->SetMisspelled(-1);
}

// ---------------------------------------------------------------------------
// Commands on marked words
// ---------------------------------------------------------------------------

void TaeInputManager::ReplaceMisspelledWord(int32_t WordIndex, const String& NewWord) {
  if (WordIndex < 0 || WordIndex >= MisspelledWordCount())
    throw Exception(u"WordIndex out of bounds on call to ReplaceMisspelledWord");
  const int32_t Start = FMisspelledWordPositions[size_t(WordIndex)];
  const int32_t Length = int32_t(FMisspelledWords[size_t(WordIndex)].size());
  // The word must still fit in the text: with 10 characters, a word of 3 at position 8 passes, and
  // one of 4 does not.
  if (!FTextData || FTextData->TextLength() + 1 < Start + Length) return;
  BeginUndoSeq(false, u"im-replaceword", u"Replace Word");
  try {
    // InsertText replaces whatever is selected, so selecting the old word is what removes it, and
    // the outer sequence joins both changes.
    SetSelection(Start, Length);
    InsertText(false, NewWord, false);
    // The caret goes after the last new character: four characters put in at position 5 end at
    // position 8.
    SetCaretTextPos(TaeSelectionPos{Start + int32_t(NewWord.size()) - 1, true});
  } catch (...) {
    EndUndoSeq();
    throw;
  }
  EndUndoSeq();
}

void TaeInputManager::IgnoreMisspelledWordOnce(int32_t WordIndex) {
  // Negative indexes are as far outside the list as those past its end.
  if (WordIndex < 0 || WordIndex >= MisspelledWordCount() || !FTextData) return;
  const int32_t Start = FMisspelledWordPositions[size_t(WordIndex)];
  const int32_t Length = int32_t(FMisspelledWords[size_t(WordIndex)].size());
  // Only this occurrence gets the ignore mark; the same word elsewhere keeps its own.
  // MarkMisspelledWords later passes over it because both ends carry -2.
  for (TaeTextAttributes* A : FTextData->AttributeModificationRunArray(Start, Length)) A->SetMisspelled(-2);
}

void TaeInputManager::IgnoreMisspelledWordAll(const String& IgnoreWord) {
  // Only the document's list changes here. Marks already set stay until the next check.
  if (FTextData) FTextData->SpellIgnoreAllWords().Add(IgnoreWord);
}

void TaeInputManager::IgnoreSpellingSelected(bool All) {
  int32_t First = 0, Last = 0;
  bool Reversed = false;
  if (!SelectionExists() || !FTextData ||
      !FTextFormatter->GetSelectionCharsFromSelectionInfo(FSelectionInfo, First, Last, Reversed))
    return;
  if (All) {
    const String Word = Trim(SelectedText(false));
    if (!Word.empty()) FTextData->SpellIgnoreAllWords().Add(Word);
    return;
  }
  // The range is inclusive, so characters 4 to 6 make a length of 3.
  for (TaeTextAttributes* A : FTextData->AttributeModificationRunArray(First, Last - First + 1)) A->SetMisspelled(-2);
}

bool TaeInputManager::WordRangeAt(const TaeSelectionPoint& Point, int32_t& First, int32_t& Last,
                                  Ref<IaeFormattedItem>& FirstItem) {
  TaeSelectionPoint Left, Right;
  FTextFormatter->SelectionPointExpandToWord(Point, Left, Right);
  if (!Left.Item || !Right.Item) return false;
  // A temporary selection carries the word's ends through the same conversion that real selections
  // use, which leaves the user's own selection untouched. First and Last are meant for use only
  // when the result is true.
  TaeSelectionInfo Range;
  Range.SelectAnchor = Left;
  Range.CaretPos = Right;
  bool Reversed = false;
  if (!FTextFormatter->GetSelectionCharsFromSelectionInfo(Range, First, Last, Reversed) || Last < First) return false;
  // The word's first item: the left point's, or the next one when the point ends its item.
  FirstItem = Left.Item;
  if (Left.AfterCharPos >= int32_t(Left.Item->GetText().size()) && Left.Item->GetNextVisibleItem())
    FirstItem = Left.Item->GetNextVisibleItem();
  return true;
}

void TaeInputManager::GetWordAtCaret(String& Text, TPointF& BottomLeft) {
  Text.clear();
  BottomLeft = TPointF(0, 0);
  if (!CaretValid() || !FTextData) return;
  int32_t First = 0, Last = 0;
  Ref<IaeFormattedItem> FirstItem;
  if (!WordRangeAt(FSelectionInfo.CaretPos, First, Last, FirstItem)) return;
  Text = Trim(FTextData->TextSpanPlain(First, Last, false));
  BottomLeft = FirstItem->GetBottomLeftMenuPos();
}

void TaeInputManager::GetWordAtPoint(float X, float Y, bool RequireHit, String& Text, TPointF& BottomLeft,
                                     int32_t& MisspelledWordIndex) {
  Text.clear();
  BottomLeft = TPointF(0, 0);
  MisspelledWordIndex = -1;
  if (!FTextFormatter || !FTextFormatter->Formatted() || !FTextData) return;
  Ref<IaeFormattedItem> Item = FTextFormatter->GetItemPtrAtXY(X, Y);
  if (!Item) return;
  // A point past the end of a line can land on its break, which holds no word, so the item before
  // it is used.
  if (Item->GetIsLineBreak() && Item->GetPrevVisibleItem()) Item = Item->GetPrevVisibleItem();
  if (RequireHit) {
    TRectF R = Item->GetLayoutBounds();
    // A near miss still counts: with a line height of 20, the item's box grows by 10 on each side.
    // Without RequireHit whatever item was found is accepted.
    const float Pad = Item->GetLinePixelHeight() / 2;
    R = TRectF(R.Left - Pad, R.Top - Pad, R.Right + Pad, R.Bottom + Pad);
    if (!(X >= R.Left && X <= R.Right && Y >= R.Top && Y <= R.Bottom)) return;
  }
  int32_t First = 0, Last = 0;
  Ref<IaeFormattedItem> FirstItem;
  // The word is looked up from the item's start, so the exact X within the item does not matter.
  if (!WordRangeAt(TaeSelectionPoint{Item, 0}, First, Last, FirstItem)) return;
  Text = Trim(FTextData->TextSpanPlain(First, Last, false));
  BottomLeft = FirstItem->GetBottomLeftMenuPos();
  if (const TaeTextAttributes* A = FirstItem->GetAttributes()) MisspelledWordIndex = A->Misspelled();
}

// ---------------------------------------------------------------------------
// Overwrite mode
// ---------------------------------------------------------------------------

void TaeInputManager::SetOverwriteMode(bool Value) {
  if (Value == FOverwriteMode) return;
  FOverwriteMode = Value;
  // The caret has not moved, but the notification lets its listeners take up the changed mode.
  if (CaretValid()) DoCaretMove(true);
}

void TaeInputManager::ToggleOverwriteMode() {
  // The option limits only this command; SetOverwriteMode works regardless of it.
  if (FToggleOverwriteOnInsertKey) SetOverwriteMode(!FOverwriteMode);
}
