// The scripture list's search locator on test-made translations: the book cell's completion
// with the blank of a numbered book and the caret beside it, the number cells, a reference
// typed into the real locate edit and selected, a verse found inside a combined entry and in
// a list sorted by translation, and the locator showing the selection and stepping between
// its runs.
#include "LM.DataSourceScripture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "../uses/ui/KitTestStyles.h"
#include "BibleTestSupport.h"
#include "FMX.Platform.Fakes.h"
#include "KV.LibraryConsts.h"
#include "KV.SQLDB.h"
#include "KV.WordWrapUtils.Linux.h"
#include "KVctrl.SearchLocator.FMX.h"
#include "LM.Database.h"
#include "LMctrl.ScriptureSelector.FMX.h"
#include "System.SysUtils.h"
#include "System.Thread.h"
#include "TestScene.h"

namespace {

using lmrtest::TBibleFixture;
using lmrtest::TBibleFixtureContent;

constexpr uint8_t cJohn = 1, cFirstJohn = 4;

// John, Acts, Romans and a fourth book of that name (5 chapters of 3 verses).
TBibleFixture Translation(int64_t Header, const String& Abbrev, const String& FourthBook,
                          bool CombineJohn3_16to18 = false) {
  TBibleFixture F = lmrtest::ThreeBookBible(1, CombineJohn3_16to18);
  F.HeaderID = Header;
  F.AbbrevName = Abbrev;
  F.Name = Abbrev + u" Bible";
  lmrtest::TBibleFixtureBook B;
  B.RowID = 4;
  B.Name = FourthBook;
  B.AbbrevName = u"1Jn";
  for (int C = 1; C <= 5; ++C) {
    std::vector<lmrtest::TBibleFixtureVerse> Ch;
    for (int V = 1; V <= 3; ++V) Ch.push_back({uint8_t(V), 0, Format(u"Verse %d of chapter %d.", {V, C})});
    B.Chapters.push_back(std::move(Ch));
  }
  F.Books.push_back(std::move(B));
  return F;
}

class ScriptureLocator : public lmrtest::BibleFolderTest {
 protected:
  void SetUp() override {
    BibleFolderTest::SetUp();
    InitWordWrapUtilsLinux();
    lmrtest::LoadKitStyles(Kit, Controls);
    // Numbers and abbreviations in different orders: "ABC" (2), "MID" (3), "ZED" (1).
    One = Write(u"one.lmb", Translation(1, u"ZED", u"1 John"));
    Two = Write(u"two.lmb", Translation(2, u"ABC", u"1. Johannes"));
    Three = Write(u"three.lmb", Translation(3, u"MID", u"1 John", true));
    Init();
    DataPath = UTF8ToUTF16(lmrtest::MakeTempDir("scripturelocator")) + u"/";
    ASSERT_TRUE(TlmDatabase::CreateDB(5, DataPath + cCollectionsDBFileName, String()));
  }
  void TearDown() override {
    Scene.DeleteChildren();
    L = nullptr;
    lmrtest::FreeKitStyles(Kit, Controls);
    BibleFolderTest::TearDown();
  }

  TkvScriptureSelector& Shown(int32_t LibraryID, int64_t CollectionID = 0) {
    Scene.DeleteChildren();
    L = new TkvScriptureSelector(nullptr);
    L->SetParent(&Scene);
    L->SetLibraryID(LibraryID);
    if (CollectionID) L->SetCollectionID(CollectionID);
    L->SetDataPath(DataPath);
    L->RefreshDataInline(nullptr);
    Settle();
    L->ClearSelection();  // the list focuses its first row when data arrives
    DS = L->DataSourceScripture();
    DS->FLookupBibleIDRec = TkvBibleIDRec{};
    return *L;
  }
  void Settle() {
    for (int I = 0; I < 5; ++I) {
      L->DataSource()->WaitRefreshIdle();
      while (CheckSynchronize(0)) {
      }
    }
  }
  void Sort(const String& Field, TkvSortOrder Order = soAscending) {
    L->DataSource()->SetSort(Field, Order);
    Settle();
  }
  // The real search box in locate mode, linked to the list.
  TkvSearchLocator& Locator() {
    auto* S = new TkvSearchLocator(nullptr);
    S->SetParent(&Scene);
    S->ApplyStyleLookup();
    S->SetMode(slmLocate);
    L->SetSearchLocator(S);
    EXPECT_NE(S->Locator(), nullptr);
    return *S;
  }
  static void Type(TkvSearchLocator& S, const String& Keys) {
    for (char16_t C : Keys) S.Locator()->Model()->TypeKey(C);
  }
  // A scripture collection of every installed translation's verses holding the word.
  int64_t CollectionOf(const String& Word) {
    TkvSQLDB Coll(DataPath + cCollectionsDBFileName, false, String());
    Coll.ExecSQL(u"INSERT INTO collection (parent_id, collection_type, name) VALUES (-1004, 1, 'c')");
    const int64_t ID = Coll.GetLastInsertRowID();
    Coll.ExecSQL(SQLFormat(u"INSERT INTO detail (collection_id, use_rules, match_type) VALUES (%d, 1, 0)", {ID}));
    const int64_t Detail = Coll.GetLastInsertRowID();
    Coll.ExecSQL(
        SQLFormat(u"INSERT INTO condition (detail_id, field, condition, value1) VALUES (%d, 'scripture', 9, %s)",
                  {Detail, QuotedStr(Word)}));
    return ID;
  }
  int32_t Row(const TBibleFixtureContent& C, int32_t Book, int32_t Chapter, int32_t Verse) {
    return L->DataSource()->GetIndex(int64_t(C.IDOf(Book, Chapter, Verse)));
  }
  // The selected rows as "translation:chapter:verse".
  std::vector<String> Selection() {
    std::vector<String> R;
    for (int32_t I = 1; I <= L->GetCount(); ++I)
      if (L->GetSelected(I)) {
        const TkvBibleIDRec Rec = ParseBibleID(uint64_t(L->DataSource()->GetRowID(I)));
        R.push_back(Format(u"%d:%d:%d", {int32_t(Rec.Translation), int32_t(Rec.ChapterNo), int32_t(Rec.VerseNo)}));
      }
    return R;
  }

  TFakePlatform Platform;
  lmrtest::TTestScene Scene;
  std::unique_ptr<TStyleBook> Kit, Controls;
  TBibleFixtureContent One, Two, Three;
  String DataPath;
  TkvScriptureSelector* L = nullptr;  // owned by the scene
  TkvDataSourceScripture* DS = nullptr;
};

TEST_F(ScriptureLocator, TheBookCellSpacesANumberedBookAndKeepsTheCaretBehindTheTypedLetters) {
  struct TCase {
    int32_t Translation;
    const char16_t* Typed;
    int32_t Caret;
    bool Accepted;
    const char16_t* Text;
    int32_t CaretAfter;
    uint8_t Book;
  };
  const TCase Cases[] = {
      {1, u"jo", 2, true, u"John", 2, cJohn},
      {1, u"ro", 2, true, u"Romans", 2, 3},
      // "1j" is typed "1 j"; a name without the dot a typed "1.j" had moves the caret back.
      {1, u"1j", 2, true, u"1 John", 3, cFirstJohn},
      {1, u"1.j", 3, true, u"1 John", 3, cFirstJohn},
      // A name with the dot the typed text lacks moves it on.
      {2, u"1j", 2, true, u"1. Johannes", 4, cFirstJohn},
      {2, u"1.j", 3, true, u"1. Johannes", 4, cFirstJohn},
      {1, u"1 ", 2, true, u"1 John", 2, cFirstJohn},
      // Only books 1 to 5 are numbered: "6j" stays as typed and finds nothing.
      {1, u"6j", 2, false, u"6j", 2, 0},
      {1, u"jx", 2, false, u"jx", 2, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(String(C.Typed)) + " in translation " + std::to_string(C.Translation));
    Shown(C.Translation);
    String Text = C.Typed;
    int32_t Caret = C.Caret;
    EXPECT_EQ(DS->ValidateLocatorCell(1, Text, Caret), C.Accepted);
    EXPECT_EQ(Text, C.Text);
    EXPECT_EQ(Caret, C.CaretAfter);
    EXPECT_EQ(DS->FLookupBibleIDRec.BookNo, C.Book);
  }
}

TEST_F(ScriptureLocator, NumberCellsTakeIntegersAndOtherSortsTakeNothing) {
  Shown(1);
  String Book = u"jo";
  int32_t Caret = 2;
  ASSERT_TRUE(DS->ValidateLocatorCell(1, Book, Caret));
  String Text = u"x";
  EXPECT_FALSE(DS->ValidateLocatorCell(3, Text, Caret));
  Text = u"2";
  EXPECT_TRUE(DS->ValidateLocatorCell(3, Text, Caret));
  EXPECT_EQ(DS->FLookupBibleIDRec.ChapterNo, 2);
  Text = u"4";
  EXPECT_TRUE(DS->ValidateLocatorCell(5, Text, Caret));
  EXPECT_EQ(DS->FLookupBibleIDRec.VerseNo, 4);
  Text = u"9";
  EXPECT_FALSE(DS->ValidateLocatorCell(7, Text, Caret)) << "John 2 has 4 verses";
  Text = u"4";
  EXPECT_FALSE(DS->ValidateLocatorCell(2, Text, Caret)) << "a separator cell";
  Sort(u"scripture");
  Text = u"jo";
  EXPECT_FALSE(DS->ValidateLocatorCell(1, Text, Caret));

  // Sorted by translation the one cell completes an abbreviation among the visible verses.
  Shown(-1, CollectionOf(u"world"));
  Sort(u"translation");
  Text = u"mi";
  EXPECT_TRUE(DS->ValidateLocatorCell(1, Text, Caret));
  EXPECT_EQ(Text, u"MID");
  EXPECT_EQ(DS->FLookupBibleIDRec.Translation, 3);
}

TEST_F(ScriptureLocator, AReferenceTypedIntoTheLocatorIsCompletedAndSelected) {
  Shown(1);
  TkvSearchLocator& S = Locator();
  EXPECT_EQ(S.Format(), u"A nn:nn\\-nn)");
  Type(S, u"jo3:16");
  EXPECT_EQ(S.Locator()->Text(), u"John 3:16");
  EXPECT_EQ(Selection(), std::vector<String>{u"1:3:16"});
  Type(S, u"-18");
  EXPECT_EQ(S.Locator()->Text(), u"John 3:16-18");
  EXPECT_EQ(Selection(), (std::vector<String>{u"1:3:16", u"1:3:17", u"1:3:18"}));
  EXPECT_EQ(L->SelectedIndex(), Row(One, cJohn, 3, 18)) << "the focus on the last verse";

  // A book alone fills in its first visible chapter and verse; "1j" becomes "1 John" with the
  // untyped rest selected.
  S.SetCurrentCell(1);
  Type(S, u"1j");
  EXPECT_EQ(S.Locator()->Text(), u"1 John 1:1");
  EXPECT_EQ(S.Locator()->SelStart(), 3);
  EXPECT_EQ(Selection(), std::vector<String>{u"1:1:1"});
  EXPECT_EQ(L->SelectedIndex(), Row(One, cFirstJohn, 1, 1));
}

TEST_F(ScriptureLocator, AVerseInsideACombinedEntryAndAVerseOfAListSortedByTranslationAreFound) {
  // Translation 3 holds John 3:16-18 as one entry.
  for (TkvSortOrder Order : {soAscending, soDescending}) {
    SCOPED_TRACE(Order == soAscending ? "ascending" : "descending");
    Shown(3);
    Sort(u"reference", Order);
    TkvBibleIDRec R = ParseBibleID(Three.IDOf(cJohn, 3, 16));
    R.VerseNo = 17;
    R.ThruVerse = 0;
    DS->SelectBibleRange(R);
    EXPECT_EQ(Selection(), std::vector<String>{u"3:3:16"});
    // A range from inside the entry to 3:20: the entry and the rows up to 3:20.
    R.ThruVerse = 20;
    DS->SelectBibleRange(R);
    std::vector<String> Rows = Selection();
    std::sort(Rows.begin(), Rows.end());
    EXPECT_EQ(Rows, (std::vector<String>{u"3:3:16", u"3:3:19", u"3:3:20"}));
    const int32_t Entry = Row(Three, cJohn, 3, 16), Last = Row(Three, cJohn, 3, 20);
    EXPECT_EQ(L->SelectedIndex(), std::max(Entry, Last));
  }
  // Sorted by translation the rows follow the abbreviations, not the numbers: translation 1
  // ("ZED") comes last and is still found.
  Shown(-1, CollectionOf(u"world"));
  Sort(u"translation");
  for (const TBibleFixtureContent* C : {&One, &Two}) {
    DS->SelectBibleRange(ParseBibleID(C->IDOf(cJohn, 3, 17)));
    const TkvBibleIDRec Want = ParseBibleID(C->IDOf(cJohn, 3, 17));
    EXPECT_EQ(Selection(), std::vector<String>{Format(u"%d:3:17", {int32_t(Want.Translation)})});
  }
}

TEST_F(ScriptureLocator, TheLocatorShowsTheFocusedRunAndStepsBetweenRuns) {
  Shown(1);
  TkvSearchLocator& S = Locator();
  const int32_t V16 = Row(One, cJohn, 3, 16), V17 = V16 + 1, V20 = V16 + 4;
  L->SetMultiSelectIndex(V20, TShiftState(), false, false);
  L->SetMultiSelectIndex(V16, TShiftState{ssCtrl}, false, false);
  L->SetMultiSelectIndex(V17, TShiftState{ssCtrl}, false, false);
  ASSERT_EQ(L->SelectedIndex(), V17);
  DS->SyncLocatorFromSelection();
  EXPECT_EQ(S.Locator()->Text(), u"John 3:16-17");
  EXPECT_TRUE(S.GroupMode()) << "the run is not the whole selection";
  EXPECT_EQ(std::abs(S.Locator()->SelLength()), int32_t(S.Locator()->Text().size())) << "all selected";

  struct TStep {
    TkvLookupGroupNavOp Op;
    int32_t Focus, Anchor;
    const char16_t* Text;
  };
  const TStep Steps[] = {
      {noNext, V20, V20, u"John 3:20"},
      {noNext, V17, V16, u"John 3:16-17"},  // wraps to the first run from the top
      {noPrev, V20, V20, u"John 3:20"},     // wraps to the last run from the bottom
      {noPrev, V17, V16, u"John 3:16-17"},
  };
  for (const TStep& St : Steps) {
    DS->NavigateSelection(St.Op);
    EXPECT_EQ(L->SelectedIndex(), St.Focus);
    EXPECT_EQ(L->LastShiftSelect(), St.Anchor);
    EXPECT_EQ(S.Locator()->Text(), St.Text);
    EXPECT_EQ(DS->FLookupBibleIDRec.VerseNo, 16 + (St.Focus == V17 ? 0 : 4));
  }
  EXPECT_EQ(Selection().size(), 3u) << "stepping keeps the selection";
  // Clearing the group keeps the focused run alone.
  DS->NavigateSelection(noClear);
  EXPECT_EQ(Selection(), (std::vector<String>{u"1:3:16", u"1:3:17"}));
  EXPECT_EQ(L->SelectedIndex(), V17);
  EXPECT_FALSE(S.GroupMode());
  EXPECT_EQ(S.CurrentCell(), 1);
  // One verse: the optional cells go.
  L->SetMultiSelectIndex(V20, TShiftState(), false, false);
  DS->SyncLocatorFromSelection();
  EXPECT_EQ(S.Locator()->Text(), u"John 3:20");
}

}  // namespace
