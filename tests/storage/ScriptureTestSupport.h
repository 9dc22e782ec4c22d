// A scripture list double for the loader's tests: rows of verses of a small translation in
// list order with a selection, the runs of selected verses found as the scripture list finds
// them, and each row's text found by its Offset, as a Bible file's is. Translation 3 is
// installed as "KJV"; any other counts as not installed.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "LM.BibleTypes.h"
#include "LM.ScriptureSelectorBase.h"
#include "System.SysUtils.h"

namespace lmrtest {

constexpr uint8_t cKJV = 3, cJohn = 43, cRomans = 45;

// Rows of verses in list order; a row's text is found by its Offset, as a Bible file's is.
class TTestScriptureList : public TkvScriptureSelectorBase {
 public:
  void AddChapter(uint8_t Translation, uint8_t Book, uint8_t Chapter, int32_t First, int32_t Last) {
    for (int32_t V = First; V <= Last; ++V) {
      TkvBibleIDRec R{Translation, Book, Chapter, uint8_t(V), 0, int32_t(FRows.size()), 1};
      FRows.push_back(R);
      FSelected.push_back(false);
      FTexts.push_back(Format(u"Verse %d of %d:%d.", {V, int32_t(Book), int32_t(Chapter)}));
    }
  }
  int32_t RowOf(uint8_t Book, uint8_t Chapter, int32_t Verse, uint8_t Translation = cKJV) const {
    for (size_t I = 0; I < FRows.size(); ++I)
      if (FRows[I].Translation == Translation && FRows[I].BookNo == Book && FRows[I].ChapterNo == Chapter &&
          FRows[I].VerseNo == Verse)
        return int32_t(I) + 1;
    ADD_FAILURE() << "no row";
    return 0;
  }
  void Select(uint8_t Book, uint8_t Chapter, int32_t First, int32_t Last, uint8_t Translation = cKJV) {
    for (int32_t V = First; V <= Last; ++V) FSelected[size_t(RowOf(Book, Chapter, V, Translation) - 1)] = true;
  }
  void SelectRow(int32_t Row) { FSelected[size_t(Row - 1)] = true; }
  void SetText(int32_t Row, const String& Text) { FTexts[size_t(Row - 1)] = Text; }
  void ClearSelection() { std::fill(FSelected.begin(), FSelected.end(), false); }

  int32_t ScriptureRowCount() override { return int32_t(FRows.size()); }
  bool ScriptureRowSelected(int32_t Row) override { return FSelected[size_t(Row - 1)]; }
  TkvBibleIDRec GetBibleIDRecFromIndex(int32_t Index, int32_t& SelStart, int32_t& SelCount) override {
    if (Index < 1 || Index > int32_t(FRows.size())) return {};
    auto Follows = [this](size_t A, size_t B) {
      return FSelected[A] && FSelected[B] && FRows[A].Translation == FRows[B].Translation &&
             FRows[A].BookNo == FRows[B].BookNo && FRows[A].ChapterNo == FRows[B].ChapterNo &&
             FRows[A].VerseNo + 1 == FRows[B].VerseNo;
    };
    size_t First = size_t(Index - 1), Last = First;
    while (First > 0 && Follows(First - 1, First)) --First;
    while (Last + 1 < FRows.size() && Follows(Last, Last + 1)) ++Last;
    SelStart = int32_t(First) + 1;
    SelCount = int32_t(Last - First) + 1;
    TkvBibleIDRec R = FRows[size_t(Index - 1)];
    R.VerseNo = FRows[First].VerseNo;
    R.ThruVerse = Last > First ? FRows[Last].VerseNo : 0;
    return R;
  }
  String ScriptureBookName(const TkvBibleIDRec& Rec, bool WantAltName) override {
    switch (Rec.BookNo) {
      case cJohn: return WantAltName ? u"Jn" : u"John";
      case cRomans: return WantAltName ? u"Rom" : u"Romans";
      case 70: return WantAltName ? u"Lg" : u"Long";
      default: return String();
    }
  }
  String ScriptureVerseText(const TkvBibleIDRec& Rec) override {
    return Rec.Offset >= 0 && size_t(Rec.Offset) < FTexts.size() ? FTexts[size_t(Rec.Offset)] : String();
  }
  String ScriptureTranslationAbbrevName(int32_t Translation) override {
    return Translation == cKJV ? u"KJV" : String();
  }

 private:
  std::vector<TkvBibleIDRec> FRows;
  std::vector<bool> FSelected;
  std::vector<String> FTexts;
};

}  // namespace lmrtest
