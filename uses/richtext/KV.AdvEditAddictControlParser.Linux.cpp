/*
 * Gives the speller a cursor over an input manager's document. Initialize comes first; without a
 * manager, characters read as zero, lines as empty and positions as (0, 0). FParsePos is the
 * shared state: GetChar reads there without moving it, MoveNext and MovePrevious step it, and
 * SelectWord counts back from it. The document is asked of the manager at each call, and only a
 * read session lets GetChar reuse an earlier answer, kept in FSpan.
 */
#include "KV.AdvEditAddictControlParser.Linux.h"

#include <algorithm>
#include <atomic>
#include <cassert>

#include "KV.AdvEditFormat.Linux.h"
#include "KV.AdvEditInputManager.h"
#include "KV.AdvEditTextData.h"

// Fires OnLock now and OnUnLock when it goes out of scope, also when the operation throws.
class TaeAddictControlParser::TLock {
 public:
  explicit TLock(TaeAddictControlParser& P) : FParser(P) {
    if (FParser.FOnLock) FParser.FOnLock(&FParser);
  }
  ~TLock() {
    if (FParser.FOnUnLock) FParser.FOnUnLock(&FParser);
  }
  // A copy would fire OnUnLock a second time for one OnLock.
  TLock(const TLock&) = delete;
  TLock& operator=(const TLock&) = delete;

 private:
  TaeAddictControlParser& FParser;
};

TaeAddictControlParser::TaeAddictControlParser() {
  static std::atomic<uint64_t> Serials{0};
  // Incremented before use, so the first parser gets 1; the atomic counter keeps serials distinct
  // even when parsers are created on several threads.
  FSerial = ++Serials;
}

TaeAddictControlParser::~TaeAddictControlParser() = default;

void TaeAddictControlParser::Initialize(TObject* EditControl) {
  FInputManager = dynamic_cast<TaeInputManager*>(EditControl);
  FParsePos = 1;
  FParsePosEnd = -1;
}

TaeAddictControlParser::TReadSession::TReadSession(TaeAddictControlParser& Parser) : FParser(Parser) {
  assert(!FParser.FReading && "read sessions do not nest");
  FParser.FReading = true;
  FParser.FSpan = TSpan();
}

// The span points into a paragraph's own text, which may change or go away once the session is
// over, so it is dropped here.
TaeAddictControlParser::TReadSession::~TReadSession() {
  FParser.FReading = false;
  FParser.FSpan = TSpan();
}

Char TaeAddictControlParser::GetChar() {
  TLock Lock(*this);
  TaeTextData* Text = FInputManager ? FInputManager->TextData() : nullptr;
  if (!Text) return 0;
  // The empty default span (First 1, Last 0) matches no position. The document and its stamp are
  // compared too, so a span learnt from other text is not used. With CharsFirst 21, position 25
  // reads index 4.
  if (FReading && FParsePos >= FSpan.First && FParsePos <= FSpan.Last && Text == FSpan.Text &&
      Text->TextStamp() == FSpan.Stamp)
    return FSpan.Chars ? (*FSpan.Chars)[size_t(FParsePos - FSpan.CharsFirst)] : Char(0);
  return ReadChar(*Text);
}

Char TaeAddictControlParser::ReadChar(const TaeTextData& Text) {
  const int32_t Pos = FParsePos;
  // The cursor can stand at 0 after MovePrevious or past the end after MoveNext; both read as
  // zero.
  if (Pos < 1 || Pos > Text.TextLength()) return 0;
  // The paragraph and the place in it found once, for the exclusion and the character.
  int32_t InPara = 0;
  const TaeRawParagraph& Para = *Text.Paragraphs(Text.LocatePos(Pos, InPara));
  if (InPara < 1 || InPara > Para.TextLength()) return 0;
  // Pos 25 at place 5 of a 10-character paragraph gives ParaFirst 21 and ParaLast 30.
  const int32_t ParaFirst = Pos - InPara + 1, ParaLast = ParaFirst + Para.TextLength() - 1;
  auto Span = [&](int32_t Last, const String* Chars) {
    // The span starts at Pos and not at the run's start, so stepping back before Pos asks the
    // document again.
    if (FReading) FSpan = TSpan{&Text, Text.TextStamp(), Pos, Last, Chars, ParaFirst};
  };
  if (const TaeTextFormatterWin* F = FInputManager->TextFormatter())
    if (F->ShouldExcludeParagraphFromSpellCheck(Para)) {
      Span(ParaLast, nullptr);
      return 0;
    }
  // The rest of the run answers as this position does when nothing but the run and its
  // paragraph decide: whether the user may edit it, and (outside superscript and
  // subscript, where numbers read #0) its characters. A position where the next run
  // starts ends the span.
  const int32_t Run = Para.GetRunIndexAtPos(InPara);
  int32_t RunLast = Pos - 1;  // no span without a run
  if (Run >= 0) {
    // Places are 1-based: a next run starting at 8 ends this one at 7, which with ParaFirst 21
    // makes RunLast 27.
    const int32_t LastInPara = Run + 1 < Para.RunCount() ? Para.GetRunOffset(Run + 1) - 1 : Para.TextLength();
    RunLast = ParaFirst + std::min(LastInPara, Para.TextLength()) - 1;
  }
  if (!FInputManager->PositionIsEditable(Pos)) {
    Span(RunLast, nullptr);
    return 0;
  }
  // No span is stored, because the next character of the same run may read differently.
  if (FInputManager->PositionIsSuperSubNumber(Pos)) return 0;
  const TaeTextAttributes* A = Run >= 0 ? Para.GetRunAttributes(Run) : nullptr;
  if (A && !A->IsSuperscript() && !A->IsSubscript()) Span(RunLast, &Para.Text());
  return Para.Text()[size_t(InPara - 1)];
}

String TaeAddictControlParser::GetLine() {
  TLock Lock(*this);
  TaeTextData* Text = FInputManager ? FInputManager->TextData() : nullptr;
  if (!Text || FParsePos < 1 || FParsePos > Text->TextLength()) return String();
  const int32_t Para = Text->GetParagraphAtCharIndex(FParsePos);
  if (Para < 0 || Para >= Text->ParagraphCount()) return String();
  return Text->Paragraphs(Para)->Text();
}

bool TaeAddictControlParser::MoveNext() {
  int32_t End = FParsePosEnd;
  if (End < 0) {
    TLock Lock(*this);
    End = FInputManager && FInputManager->TextData() ? FInputManager->TextData()->TextLength() : 0;
  }
  // The cursor advances even when the answer is false. With End 5, a call at 4 returns true and
  // leaves 5; the next returns false and leaves 6.
  const bool Result = FParsePos < End;
  ++FParsePos;
  return Result;
}

bool TaeAddictControlParser::MovePrevious() {
  // Position 1 may still step back to 0, in front of the text; only from there does the call fail.
  if (FParsePos <= 0) return false;
  --FParsePos;
  return true;
}

void TaeAddictControlParser::SetPosition(int32_t X, int32_t Y, TPositionType PosType) {
  TaeTextData* Text = FInputManager ? FInputManager->TextData() : nullptr;
  if (!Text) return;
  // X counts from 0 and GetCharIndex from 1, hence the + 1, which PositionOf takes off again.
  const int32_t Pos = Text->GetCharIndex(Y, X + 1);
  if (PosType == ptCurrent)
    FParsePos = Pos;
  else
    FParsePosEnd = Pos;
}

// Takes no TLock of its own, since its callers already hold one and the events would otherwise
// fire twice.
void TaeAddictControlParser::PositionOf(int32_t TextPos, int32_t& X, int32_t& Y) const {
  TaeTextData* Text = FInputManager ? FInputManager->TextData() : nullptr;
  if (!Text) {
    X = 0;
    Y = 0;
    return;
  }
  Y = Text->GetParagraphAtCharIndex(TextPos);
  X = Text->GetIndexInParagraph(TextPos) - 1;
}

void TaeAddictControlParser::GetPosition(int32_t& X, int32_t& Y) {
  TLock Lock(*this);
  PositionOf(FParsePos, X, Y);
}

void TaeAddictControlParser::SetCharPosition(int32_t CharPos) {
  TaeTextData* Text = FInputManager ? FInputManager->TextData() : nullptr;
  if (!Text) return;
  // The 1-based index is passed as a 0-based X, which moves the cursor one further: place 5 of a
  // paragraph becomes place 6.
  SetPosition(Text->GetIndexInParagraph(CharPos), Text->GetParagraphAtCharIndex(CharPos), ptCurrent);
}

void TaeAddictControlParser::SelectWord(int32_t Length) {
  // The cursor stands just after the word: at 26 with Length 5, positions 21 to 25 are selected.
  // The cursor itself stays.
  if (FInputManager) FInputManager->SetSelection(FParsePos - Length, Length);
}

// Changes the document, so it must not run inside a read session.
void TaeAddictControlParser::ReplaceWord(const String& Replacement, int32_t) {
  TLock Lock(*this);
  if (!FInputManager) return;
  FInputManager->InsertText(false, Replacement, false);
  FParsePos += Length(Replacement);
}

void TaeAddictControlParser::IgnoreWord(int32_t) {
  TLock Lock(*this);
  if (FInputManager) FParsePos = FInputManager->CaretTextPos().TextDataCharIndex();
}

void TaeAddictControlParser::CenterSelection() {
  TLock Lock(*this);
  if (FInputManager) FInputManager->CenterCaretLineForSpellcheck();
}

void TaeAddictControlParser::GetCursorPosition(int32_t& X, int32_t& Y) {
  TLock Lock(*this);
  // Without a valid caret the parser's own cursor is reported instead.
  if (FInputManager && FInputManager->CaretValid())
    PositionOf(FInputManager->CaretTextPos().TextDataCharIndex(), X, Y);
  else
    PositionOf(FParsePos, X, Y);
}

void TaeAddictControlParser::GetSelectionPosition(int32_t& XStart, int32_t& YStart, int32_t& XEnd, int32_t& YEnd) {
  TLock Lock(*this);
  int32_t Start = 1, Len = 0;
  if (FInputManager) FInputManager->GetSelection(Start, Len);
  PositionOf(Start, XStart, YStart);
  // The end is the position after the last selected character; an empty selection gives equal
  // start and end.
  PositionOf(Start + Len, XEnd, YEnd);
}

void TaeAddictControlParser::GetControlScreenPosition(TRect& R) {
  TLock Lock(*this);
  // Preset to -1 on all sides, which is what the caller gets when there is no manager.
  TRectF F(-1, -1, -1, -1);
  if (FInputManager) FInputManager->GetScreenEditorBoundingRect(F);
  R = F.Round();
}

void TaeAddictControlParser::GetSelectionScreenPosition(TRect& R) {
  TLock Lock(*this);
  TRectF F(-1, -1, -1, -1);
  if (FInputManager) FInputManager->GetScreenSelectionRect(F);
  R = F.Round();
}

void TaeAddictControlParser::UndoLast(int32_t, int32_t, int32_t&) {}
