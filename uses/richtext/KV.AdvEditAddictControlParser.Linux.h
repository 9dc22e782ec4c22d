// TaeAddictControlParser: the speller's control parser (platform/spell's TControlParser) over
// one input manager's document, so that the speller's parsing engine can walk the engine's
// documents word by word.
//
// The cursor is a 1-based text position of the whole document (ParseTextDataPos, 1 after
// Initialize). The speller's positions are (X, Y): Y the paragraph index, X the 0-based index
// in that paragraph. GetChar reads #0 where a word must not be: a position the input manager
// does not let the user edit (a tag, a hidden paragraph), a superscript or subscript number
// (verse numbers), a paragraph the formatter leaves out of spell checking, and past the end.
// MoveNext stops at the end position when one is set (ptEnd), else at the text's end.
// SetCharPosition(P) puts the cursor just after text position P.
//
// OnLock fires before and OnUnLock after (also when it fails) each operation that reads the
// document or the editor: GetChar, GetLine, GetPosition, ReplaceWord, IgnoreWord,
// CenterSelection, GetCursorPosition, GetSelectionPosition, GetControlScreenPosition,
// GetSelectionScreenPosition, and MoveNext's reading of the text length. The program leaves
// both unassigned.
//
// A read session (TReadSession, opened by the speller adapter around each search for a
// suspect word) promises that the document does not change until it closes. Within one,
// GetChar answers the rest of a run from what it learnt at the run's first question: a
// run in an excluded paragraph or one the input manager does not let the user edit reads
// #0 throughout, a run that is neither superscript nor subscript reads its characters;
// superscript and subscript runs are asked character by character.
//
// User-interface thread only; the input manager must outlive the parser's use.
#pragma once

#include <cstdint>

#include "Spell.Parser.h"
#include "System.Classes.h"
#include "System.Types.h"

class TaeInputManager;
class TaeTextData;

class TaeAddictControlParser : public TControlParser {
 public:
  TaeAddictControlParser();
  ~TaeAddictControlParser() override;

  // EditControl is the input manager (anything else leaves the parser without one).
  void Initialize(TObject* EditControl) override;
  Char GetChar() override;
  String GetLine() override;
  bool MoveNext() override;
  bool MovePrevious() override;
  void SetPosition(int32_t X, int32_t Y, TPositionType PosType) override;
  void GetPosition(int32_t& X, int32_t& Y) override;
  void SelectWord(int32_t Length) override;
  void ReplaceWord(const String& Replacement, int32_t State) override;
  void IgnoreWord(int32_t State) override;
  void CenterSelection() override;
  void GetCursorPosition(int32_t& X, int32_t& Y) override;
  void GetSelectionPosition(int32_t& XStart, int32_t& YStart, int32_t& XEnd, int32_t& YEnd) override;
  void GetControlScreenPosition(TRect& R) override;
  void GetSelectionScreenPosition(TRect& R) override;
  // Does nothing here: it is a speller dialog's undo of its own last step, and no dialog here
  // keeps such steps; a replacement goes through the input manager into the editor's undo
  // history, which takes it back.
  void UndoLast(int32_t UndoState, int32_t UndoAction, int32_t& UndoData) override;

  void SetCharPosition(int32_t CharPos);

  // Opens a read session for its lifetime (sessions do not nest).
  class TReadSession {
   public:
    explicit TReadSession(TaeAddictControlParser& Parser);
    ~TReadSession();
    TReadSession(const TReadSession&) = delete;
    TReadSession& operator=(const TReadSession&) = delete;

   private:
    TaeAddictControlParser& FParser;
  };

  TaeInputManager* InputManager() const { return FInputManager; }
  // Unique among the parsers of the process.
  uint64_t Serial() const { return FSerial; }
  int32_t ParseTextDataPos() const { return FParsePos; }
  void SetParseTextDataPos(int32_t Value) { FParsePos = Value; }
  const TNotifyEvent& OnLock() const { return FOnLock; }
  void SetOnLock(TNotifyEvent Value) { FOnLock = std::move(Value); }
  const TNotifyEvent& OnUnLock() const { return FOnUnLock; }
  void SetOnUnLock(TNotifyEvent Value) { FOnUnLock = std::move(Value); }

 private:
  class TLock;
  // Text position -> (X, Y).
  void PositionOf(int32_t TextPos, int32_t& X, int32_t& Y) const;
  // GetChar's answer asked of the document and the input manager; in a read session it
  // also fills FSpan when the answer holds for the positions after this one.
  Char ReadChar(const TaeTextData& Text);

  // Positions First..Last of document Text (at TextStamp Stamp) read the same way: #0
  // without Chars, else (*Chars)[Pos - CharsFirst].
  struct TSpan {
    const TaeTextData* Text = nullptr;
    uint64_t Stamp = 0;
    int32_t First = 1, Last = 0;
    const String* Chars = nullptr;
    int32_t CharsFirst = 0;
  };
  bool FReading = false;
  TSpan FSpan;

  uint64_t FSerial;
  TaeInputManager* FInputManager = nullptr;
  int32_t FParsePos = 1;
  int32_t FParsePosEnd = -1;  // -1: the end of the text
  TNotifyEvent FOnLock;
  TNotifyEvent FOnUnLock;
};
