// Plain-text helpers of the rich-text engine: the word parser that fills the word lists
// used for searching and indexing. Character classes and lower-casing come from ICU.
#pragma once

#include <cstdint>

#include "System.h"

class TStrings;

// Whether the text holds a letter (Unicode categories Lu, Ll, Lt, Lm, Lo) or a decimal
// digit (Nd).
bool ContainsLetterOrDigit(const String& Text);
// U+0027, U+02BC and U+2019: dropped inside a word without ending it.
bool IsWordApostrophe(char32_t C);

// Adds the words of Text to List: a word is a run of letters and decimal digits with the
// apostrophes dropped ("don't" is "dont"), lower-cased by the simple, locale-independent
// mapping. A word not in List (by the list's own IndexOf) is added with Flag as its
// object value; for a word already there Flag is OR-ed into its object value.
void SplitWordsToList(const String& Text, int32_t Flag, TStrings& List);
// SplitWordsToList with the arguments in this order.
void ParseWordsToList(const String& Text, TStrings& List, int32_t Flag);

// The integer a word list keeps in the object slot of an item.
int32_t WordListFlag(const TStrings& List, int32_t Index);
