// What the presentations loader reads of the scripture list when it turns the selection into
// slides: the rows and their selection, each row's verse with the run of selected verses it
// belongs to, and the books, verse texts and translation abbreviations of the list's open
// translations. The scripture list implements it beside its list base.
#pragma once

#include <cstdint>

#include "LM.BibleTypes.h"
#include "System.h"

class TkvScriptureSelectorBase {
 public:
  virtual ~TkvScriptureSelectorBase() = default;

  // The number of rows; rows are numbered from 1.
  virtual int32_t ScriptureRowCount() = 0;
  virtual bool ScriptureRowSelected(int32_t Row) = 0;
  // The verse of row Index with VerseNo and ThruVerse spanning the run of consecutive selected
  // verses (one translation, book and chapter) it belongs to, ThruVerse 0 for a run of one;
  // SelStart and SelCount receive the run's first row and its number of rows. All zeros for a
  // row past the last, SelStart and SelCount untouched.
  virtual TkvBibleIDRec GetBibleIDRecFromIndex(int32_t Index, int32_t& SelStart, int32_t& SelCount) = 0;
  // The book's abbreviated name with WantAltName, else its full name; empty when the book or
  // its translation is not open.
  virtual String ScriptureBookName(const TkvBibleIDRec& BibleIDRec, bool WantAltName) = 0;
  // The verse's text; empty when its translation is not open.
  virtual String ScriptureVerseText(const TkvBibleIDRec& BibleIDRec) = 0;
  // The abbreviation of an installed translation; empty when the translation is not installed
  // or not valid.
  virtual String ScriptureTranslationAbbrevName(int32_t Translation) = 0;
};
