// The speller's walk over an editor's text.
//
// TControlParser is what an editor offers the speller: a cursor over its characters with
// positions as (X, Y), Y the paragraph index and X the 0-based index in it, and the
// operations a spelling dialog needs (select, replace, ignore, screen rectangles). GetChar
// answers #0 for a character that must not be part of a word. MoveNext answers whether the
// cursor was before the end and then steps on, so after the last character it answers false
// with the cursor just past it; MovePrevious steps back when it can.
//
// TSpellParsingEngine reads words from a control parser. The text is taken in chunks of
// characters between blanks (white space, #0, line and paragraph breaks); a chunk that is an
// Internet or e-mail address ("://" in it, "www." at its start, or name@host.domain) is
// skipped whole when soInternetAddresses is set; the other chunks are split into words:
// letters, digits and combining marks, starting with a letter or digit, with apostrophes
// (' U+2019 U+02BC) and the word characters set with SetWordCharacters (the dictionaries'
// WORDCHARS: '"' joins the Hebrew acronym צה"ל, and so do the gershayim U+05F4 and the
// closing quote U+201D in its place) inside but not at either end: each only
// between a character of the word and a letter or digit. Words without a letter are
// skipped, and so are words with a digit under soIgnoreNumbers and, under soIgnoreUpperCase,
// words whose cased letters are all capitals ("NASA"; a word of a script without case is
// checked).
// NextWord answers the next word with the parser's cursor just past its last character (so
// the word starts at the cursor less its length), or "" at the end. Under soRepeatedWords,
// LastWordRepeated tells that the word repeats the previous one (compared without case) with
// only spaces or tabs between them.
//
// SetPosition on the control parser (or Restart) makes the engine forget where it was.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "Spell.Config.h"
#include "System.Types.h"
#include "System.h"

// Text without the characters of Unicode's punctuation categories (connector, dash, open,
// close, initial and final quote, other) and soft hyphens at its end and then at its start:
// "(word)," gives "word".
String SpellStripPunctuation(const String& Text);

// The forms a double quote takes inside a word besides '"': the Hebrew gershayim U+05F4 of an
// acronym, and the closing quote U+201D a word processor makes of a typed '"'. A dictionary
// whose word characters hold '"' reads either as '"'.
inline bool SpellIsDoubleQuoteForm(char32_t C) { return C == 0x05F4 || C == 0x201D; }

enum TPositionType : uint8_t { ptCurrent, ptEnd };

class TControlParser : public TObject {
 public:
  virtual void Initialize(TObject* EditControl) = 0;
  virtual Char GetChar() = 0;
  virtual String GetLine() = 0;
  virtual bool MoveNext() = 0;
  virtual bool MovePrevious() = 0;
  virtual void SetPosition(int32_t X, int32_t Y, TPositionType PosType) = 0;
  virtual void GetPosition(int32_t& X, int32_t& Y) = 0;
  virtual void SelectWord(int32_t Length) = 0;
  virtual void ReplaceWord(const String& Replacement, int32_t State) = 0;
  virtual void IgnoreWord(int32_t State) = 0;
  virtual void CenterSelection() = 0;
  virtual void GetCursorPosition(int32_t& X, int32_t& Y) = 0;
  virtual void GetSelectionPosition(int32_t& XStart, int32_t& YStart, int32_t& XEnd, int32_t& YEnd) = 0;
  virtual void GetControlScreenPosition(TRect& R) = 0;
  virtual void GetSelectionScreenPosition(TRect& R) = 0;
  virtual void UndoLast(int32_t UndoState, int32_t UndoAction, int32_t& UndoData) = 0;
};

// How a check walks the text: ctAll and ctLive from where the parser stands to its end
// (ctLive is the silent check of live spelling), ctSelected likewise (the editor sets the
// parser's end).
enum TSpellCheckType : uint8_t { ctAll, ctSelected, ctLive };

class TSpellParsingEngine : public TObject {
 public:
  TSpellParsingEngine();
  ~TSpellParsingEngine() override;

  // Parser is not owned and must outlive its use here (until the next Initialize).
  void Initialize(TControlParser* Parser, TSpellCheckType CheckType);
  TControlParser* Parser() const { return FParser; }
  TSpellCheckType CheckType() const { return FCheckType; }
  // The options that decide what is skipped (the speller's).
  void SetOptions(uint32_t Options) { FOptions = Options; }
  uint32_t Options() const { return FOptions; }
  // Characters that join letters into one word besides the apostrophes (the speller's).
  void SetWordCharacters(const String& Characters) { FWordCharacters = Characters; }
  const String& WordCharacters() const { return FWordCharacters; }

  String NextWord();
  bool LastWordRepeated() const { return FLastRepeated; }
  // Forgets the chunk being read (the parser's cursor was moved).
  void Restart();

  static bool IsInternetAddress(const String& Chunk);

 private:
  struct TWord {
    int32_t Offset;  // in the chunk
    int32_t Length;
    bool Repeated;
  };
  bool Has(TSpellOption O) const { return (FOptions >> O) & 1u; }
  bool ReadChunk();
  void SplitChunk();
  void MoveTo(int32_t ChunkOffset);
  bool IsJoiner(int32_t C) const;  // C a code point

  TControlParser* FParser = nullptr;
  TSpellCheckType FCheckType = ctAll;
  uint32_t FOptions = 0;
  String FWordCharacters;
  bool FAtEnd = false;
  String FChunk;
  int32_t FCursor = 0;  // the parser's cursor as an offset into FChunk
  std::vector<TWord> FWords;
  size_t FNextWord = 0;
  String FPrevWord;        // the last word read, when only spaces may follow it
  bool FPrevOpen = false;  // FPrevWord may be repeated by the next word
  bool FLastRepeated = false;
};
