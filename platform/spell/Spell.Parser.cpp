/*
 * Cuts the text behind a control parser into the words to be checked. NextWord hands out the words
 * waiting in FWords; when they run out, ReadChunk copies the next run of non-blank characters into
 * FChunk and SplitChunk records its words as offsets and lengths. FCursor mirrors where the
 * parser's cursor stands within FChunk, so a cursor moved from outside calls for Restart.
 * FPrevWord and FPrevOpen carry over from chunk to chunk to spot a repeated word.
 */
#include "Spell.Parser.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <string_view>

#include "System.SysUtils.h"

namespace {

// The code point at S[I] (0-based) and the units it takes.
UChar32 CodeAt(const String& S, int32_t I, int32_t& Units) {
  const Char C = S[static_cast<size_t>(I)];
  if (C >= 0xD800 && C < 0xDC00 && I + 1 < Length(S)) {
    const Char D = S[static_cast<size_t>(I) + 1];
    if (D >= 0xDC00 && D < 0xE000) {
      Units = 2;
      // For example D835 DC00 gives 0x10000 + (0x35 << 10) + 0 = 0x1D400.
      return 0x10000 + ((C - 0xD800) << 10) + (D - 0xDC00);
    }
  }
  // An unpaired surrogate comes back as itself; its category is neither letter, digit nor mark, so
  // it ends a word.
  Units = 1;
  return C;
}

// Of the numeric categories only decimal digits count, so a character such as U+00BD (one half)
// separates words.
bool IsLetterOrDigit(UChar32 C) { return (U_GET_GC_MASK(C) & (U_GC_L_MASK | U_GC_ND_MASK)) != 0; }
bool IsMark(UChar32 C) { return (U_GET_GC_MASK(C) & U_GC_M_MASK) != 0; }
bool IsApostrophe(UChar32 C) { return C == u'\'' || C == 0x2019 || C == 0x02BC; }

// Characters between chunks.
bool IsBlankChar(Char C) { return C == 0 || C == 0x2028 || C == 0x2029 || C == 0xFFFC || u_isUWhiteSpace(C); }
// Blanks that keep two words "next to each other" for the repeated-word check.
bool IsSpace(Char C) { return C == u' ' || C == u'\t' || C == 0xA0; }

bool IsPunctuation(UChar32 C) { return (U_GET_GC_MASK(C) & (U_GC_P_MASK | U_GC_S_MASK)) != 0; }

bool IsAsciiWordChar(Char C) {
  return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z') || (C >= u'0' && C <= u'9') || C == u'\'';
}
Char AsciiLower(Char C) { return C >= u'A' && C <= u'Z' ? Char(C + (u'a' - u'A')) : C; }

// AnsiSameText of two words. Words of ASCII letters, digits and apostrophes are compared
// without the collator: at its secondary strength each of those characters weighs on its
// own and only case is ignored, so such words are the same exactly when their lower-case
// forms are.
bool SameWordText(const String& A, const String& B) {
  if (std::all_of(A.begin(), A.end(), IsAsciiWordChar) && std::all_of(B.begin(), B.end(), IsAsciiWordChar))
    return A.size() == B.size() &&
           std::equal(A.begin(), A.end(), B.begin(), [](Char X, Char Y) { return AsciiLower(X) == AsciiLower(Y); });
  return AnsiSameText(A, B);
}

}  // namespace

String SpellStripPunctuation(const String& Text) {
  // Symbols stay, unlike in IsPunctuation: "$5" is left whole because the dollar sign is a
  // currency symbol.
  auto Stripped = [](Char C) { return C == 0x00AD || (U_GET_GC_MASK(C) & U_GC_P_MASK) != 0; };
  size_t First = 0, Last = Text.size();
  while (Last > First && Stripped(Text[Last - 1])) --Last;
  while (First < Last && Stripped(Text[First])) ++First;
  return Text.substr(First, Last - First);
}

TSpellParsingEngine::TSpellParsingEngine() = default;

TSpellParsingEngine::~TSpellParsingEngine() = default;

void TSpellParsingEngine::Initialize(TControlParser* Parser, TSpellCheckType CheckType) {
  FParser = Parser;
  FCheckType = CheckType;
  // Restart does not move the parser, so reading begins wherever its cursor stands. Options and
  // word characters are kept.
  Restart();
}

void TSpellParsingEngine::Restart() {
  FAtEnd = false;
  FChunk.clear();
  FCursor = 0;
  FWords.clear();
  FNextWord = 0;
  FPrevWord.clear();
  FPrevOpen = false;
  FLastRepeated = false;
}

String TSpellParsingEngine::NextWord() {
  FLastRepeated = false;
  if (!FParser) return String();
  for (;;) {
    if (FNextWord < FWords.size()) {
      const TWord W = FWords[FNextWord++];
      // ReadChunk left the cursor at the chunk's end, so this often steps back: in "one,two" it
      // goes from 7 to 3 for the first word, then forward to 7 for the second.
      MoveTo(W.Offset + W.Length);
      FLastRepeated = W.Repeated;
      return FChunk.substr(static_cast<size_t>(W.Offset), static_cast<size_t>(W.Length));
    }
    if (!ReadChunk()) return String();
    // May yield no words at all (an address, bare punctuation); the loop then reads the next
    // chunk.
    SplitChunk();
  }
}

bool TSpellParsingEngine::IsJoiner(UChar32 C) const {
  if (C > 0xFFFF) return false;  // Hunspell keeps word characters as single UTF-16 units
  if (SpellIsDoubleQuoteForm(char32_t(C))) C = u'"';
  return FWordCharacters.find(Char(C)) != String::npos;
}

void TSpellParsingEngine::MoveTo(int32_t ChunkOffset) {
  while (FCursor < ChunkOffset) {
    FParser->MoveNext();
    ++FCursor;
  }
  while (FCursor > ChunkOffset) {
    FParser->MovePrevious();
    --FCursor;
  }
}

bool TSpellParsingEngine::ReadChunk() {
  // The cursor may still stand after the last word handed out, before trailing punctuation such as
  // the ")," of "word),". This must come before FChunk is cleared, as the distance is measured in
  // the old chunk.
  MoveTo(Length(FChunk));
  FChunk.clear();
  FCursor = 0;
  FWords.clear();
  FNextWord = 0;
  if (FAtEnd) return false;
  for (;;) {
    const Char C = FParser->GetChar();
    if (!IsBlankChar(C)) break;
    // A line break, #0 or other blank that is not a space or tab parts the words on its two sides,
    // so they cannot count as a repetition.
    if (!IsSpace(C)) FPrevOpen = false;
    if (!FParser->MoveNext()) {
      FAtEnd = true;
      return false;
    }
  }
  for (;;) {
    const Char C = FParser->GetChar();
    if (IsBlankChar(C)) break;
    FChunk += C;
    if (!FParser->MoveNext()) {
      FAtEnd = true;
      break;
    }
  }
  // The loop above moved the parser directly, without MoveTo, so the offset is brought into line
  // here. The last MoveNext has stepped past its character even when it answered false.
  FCursor = Length(FChunk);
  return true;
}

void TSpellParsingEngine::SplitChunk() {
  const bool Open = FPrevOpen;
  // Closed until a word reaches the end of this chunk, so an address or a lone dash between two
  // equal words prevents a repetition.
  FPrevOpen = false;
  if (Has(soInternetAddresses) && IsInternetAddress(FChunk)) return;
  const int32_t n = Length(FChunk);
  int32_t i = 0;
  while (i < n) {
    int32_t Units = 1;
    if (!IsLetterOrDigit(CodeAt(FChunk, i, Units))) {
      i += Units;
      continue;
    }
    const int32_t Start = i;
    bool HasLetter = false, HasDigit = false, HasUpper = false, HasLower = false;
    while (i < n) {
      const UChar32 C = CodeAt(FChunk, i, Units);
      if (IsLetterOrDigit(C) || IsMark(C)) {
        if (u_isdigit(C))
          HasDigit = true;
        else if (!IsMark(C))
          HasLetter = true;
        if (u_isupper(C) || u_istitle(C)) HasUpper = true;
        if (u_islower(C)) HasLower = true;
        i += Units;
        continue;
      }
      int32_t NextUnits = 1;
      // A joiner is taken only with a letter or digit right after it: "don't" stays one word,
      // "dogs'" ends after the s, and two joiners in a row end the word.
      if ((IsApostrophe(C) || IsJoiner(C)) && i + Units < n && IsLetterOrDigit(CodeAt(FChunk, i + Units, NextUnits))) {
        i += Units;
        continue;
      }
      break;
    }
    const String Word = FChunk.substr(static_cast<size_t>(Start), static_cast<size_t>(i - Start));
    // Only a word at the very start of the chunk can repeat the one before. In "the, the" the
    // first word ends at 3 of 4, which leaves FPrevOpen false. The comparison must precede the
    // update of FPrevWord.
    const bool Repeated = Has(soRepeatedWords) && Start == 0 && Open && SameWordText(Word, FPrevWord);
    // Recorded before the skips below, so that a skipped word still stands between its neighbours:
    // "the 12 the" is no repetition.
    FPrevWord = Word;
    FPrevOpen = i == n;
    if (!HasLetter) continue;
    if (Has(soIgnoreNumbers) && HasDigit) continue;
    if (Has(soIgnoreUpperCase) && HasUpper && !HasLower) continue;
    FWords.push_back({Start, i - Start, Repeated});
  }
}

bool TSpellParsingEngine::IsInternetAddress(const String& Chunk) {
  int32_t First = 0, Last = Length(Chunk);
  int32_t Units = 1;
  while (First < Last && IsPunctuation(CodeAt(Chunk, First, Units))) First += Units;
  while (Last > First && IsPunctuation(Chunk[static_cast<size_t>(Last) - 1])) --Last;
  const std::u16string_view S =
      std::u16string_view(Chunk).substr(static_cast<size_t>(First), static_cast<size_t>(Last - First));
  if (S.find(u"://") != std::u16string_view::npos) return true;
  // Only a "w" in any case (or a character outside ASCII, left to the case folding) can
  // start "www.".
  if (S.size() > 4 && (S[0] == u'w' || S[0] == u'W' || S[0] > 0x7F) && StartsText(u"www.", String(S))) return true;
  const size_t At = S.find(u'@');
  if (At == std::u16string_view::npos || At == 0) return false;
  const size_t Dot = S.find(u'.', At + 2);
  return Dot != std::u16string_view::npos && Dot + 1 < S.size();
}
