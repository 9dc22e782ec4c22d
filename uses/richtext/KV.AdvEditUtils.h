// Plain-text helpers of the rich-text engine: the Roman and letter numbering of list
// markers, trimming and flattening of engine text (paragraphs end with U+2029, lines
// break with U+2028, immutable objects stand in as U+FFFC), UTF-8 sniffing of streams and
// the word parser that fills the word lists used for searching and indexing.
//
// Character classes and lower-casing come from ICU through KV.ICU; without ICU the letter
// and digit tests and the lower-casing fall back to ASCII. White space, wherever it is
// tested here, is U+0009 to U+000D, U+0020, U+0085, U+00A0, and above U+00FF the
// characters of the space, line and paragraph separator categories. Lengths and indexes
// count UTF-16 code units; a lone surrogate stands for itself. Nothing here raises but
// StreamLooksLikeUTF8, which passes on a read error of its stream.
#pragma once

#include <cstdint>

#include "System.h"

class TStrings;
class TStream;

// The Roman numeral of Number in upper case ("MCMXCIV"); no upper bound (4000 is
// "MMMM"); a number below 1 gives its decimal text.
String IntToRoman(int32_t Number);
// The bijective base-26 letters of Number in lower case: 1 a, 26 z, 27 aa, 703 aaa; a
// number below 1 gives its decimal text.
String IntToLatinLetters(int32_t Number);

// Text without the characters at or below U+0020 at both ends, then without any run of
// U+2029, U+2028 and U+FFFC at its end and at its start (spaces those uncover stay).
String TrimParagraphText(const String& Text);
// Text without one final U+2029; unchanged when it does not end with one.
String RemoveTrailingParaSeparator(const String& Text);
// Whether the text holds a letter (Unicode categories Lu, Ll, Lt, Lm, Lo) or a decimal
// digit (Nd).
bool ContainsLetterOrDigit(const String& Text);
// Each U+2028 and U+2029 becomes CR LF; every other white-space character but the tab
// becomes one space (CR and LF included); the rest stays.
String TextToPlainText(const String& Text);
// The one-line form: the text up to its first NUL, each CR, LF, U+2028 and U+2029 made a
// space (CR LF gives two), without the characters at or below U+0020 at both ends.
String JoinLinesWithSpaces(const String& Text);
// Whether the text is not empty and ends with white space.
bool EndsWithWhiteSpace(const String& Text);
// White space as this module defines it.
bool IsWhiteSpaceChar(char16_t C);

// Whether the first bytes of Stream have the structure of UTF-8 (overlong forms and
// encoded surrogates pass). Examines Limit bytes, the stream size when Limit < 1, never
// more than 2,000,000 nor more than the stream holds; an empty stream passes. When the
// examined part is shorter than the stream, a sequence that the cut leaves incomplete in
// its last three bytes passes. Reads from the start and restores the stream's position,
// also before it passes a read error on.
bool StreamLooksLikeUTF8(TStream& Stream, int32_t Limit);

// A letter (Unicode categories Lu, Ll, Lt, Lm, Lo) or a decimal digit (Nd): the characters
// that words are made of.
bool IsWordLetterOrDigit(char32_t C);
// A character of the space, line or paragraph separator categories (Zs, Zl, Zp); below
// U+0100 only U+0020 and U+00A0.
bool IsSeparatorChar(char32_t C);
// U+0027, U+02BC and U+2019: dropped inside a word without ending it.
bool IsWordApostrophe(char32_t C);
// The simple, locale-independent lower-case mapping, code point by code point (İ gives
// i, so a word never changes its length but for the rare mapping across planes).
String LowerCaseSimple(const String& Text);

// Adds the words of Text to List: a word is a run of letters and decimal digits with the
// apostrophes dropped ("don't" is "dont"), lower-cased by LowerCaseSimple. A word not in
// List (by the list's own IndexOf) is added with Flag as its object value; for a word
// already there Flag is OR-ed into its object value.
void SplitWordsToList(const String& Text, int32_t Flag, TStrings& List);
// SplitWordsToList with the arguments in this order.
void ParseWordsToList(const String& Text, TStrings& List, int32_t Flag);

// The integer a word list keeps in the object slot of an item.
int32_t WordListFlag(const TStrings& List, int32_t Index);
