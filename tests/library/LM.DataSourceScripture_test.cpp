// The scripture list's data on test-made translations: the word search with its phrase check,
// a sort change that keeps the search, the order by translation, and scripture collections
// evaluated over the translations' word indexes.
#include "LM.DataSourceScripture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "BibleTestSupport.h"
#include "KV.DataSet.h"
#include "KV.LibraryConsts.h"
#include "KV.SQLDB.h"
#include "KV.SearchUtils.h"
#include "KV.WordWrapUtils.Linux.h"
#include "LM.Database.h"
#include "LMctrl.ScriptureSelector.FMX.h"
#include "System.Classes.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "System.Thread.h"

namespace {

using lmrtest::TBibleFixture;
using lmrtest::TBibleFixtureContent;

std::vector<uint64_t> IDsOf(const TkvInt64List& L) {
  std::vector<uint64_t> V;
  for (int32_t I = 0; I < L.Count(); ++I) V.push_back(L.Items()[I]);
  return V;
}

TBibleFixture Translation(int64_t Header, const String& Abbrev) {
  TBibleFixture F = lmrtest::ThreeBookBible();
  F.HeaderID = Header;
  F.AbbrevName = Abbrev;
  F.Name = Abbrev + u" Bible";
  return F;
}

class ScriptureData : public lmrtest::BibleFolderTest {
 protected:
  void SetUp() override {
    BibleFolderTest::SetUp();
    InitWordWrapUtilsLinux();
    One = Write(u"one.lmb", Translation(1, u"ZED"));
    Two = Write(u"two.lmb", Translation(2, u"ABC"));
    Init();
    DataPath = UTF8ToUTF16(lmrtest::MakeTempDir("scripturedata")) + u"/";
    ASSERT_TRUE(TlmDatabase::CreateDB(5, DataPath + cCollectionsDBFileName, String()));
  }
  void TearDown() override {
    List.reset();
    BibleFolderTest::TearDown();
  }

  TkvScriptureSelector& Shown(int32_t LibraryID, int64_t CollectionID = 0) {
    List = std::make_unique<TkvScriptureSelector>(nullptr);
    List->SetLibraryID(LibraryID);
    if (CollectionID) List->SetCollectionID(CollectionID);
    List->SetDataPath(DataPath);
    List->RefreshDataInline(nullptr);
    Settle();
    return *List;
  }
  // Lets the refresh thread finish what was asked and hands its data over.
  void Settle() {
    for (int I = 0; I < 5; ++I) {
      List->DataSource()->WaitRefreshIdle();
      while (CheckSynchronize(0)) {
      }
    }
  }
  std::vector<uint64_t> Visible() { return IDsOf(*List->DataSource()->Data()->VisibleIDs); }
  void Search(const String& Text) {
    List->SetSearchText(Text, 255);
    Settle();
  }
  void Sort(const String& Field, TkvSortOrder Order) {
    List->DataSource()->SetSort(Field, Order);
    Settle();
  }
  // The ids of the verses of a translation whose text passes Keep, ascending.
  static std::vector<uint64_t> Where(const TBibleFixtureContent& C, const std::function<bool(const String&)>& Keep) {
    std::vector<uint64_t> R;
    for (size_t I = 0; I < C.IDs.size(); ++I)
      if (Keep(LowerCase(C.Texts[I]))) R.push_back(C.IDs[I]);
    return R;
  }
  static bool Has(const String& Text, const String& Word) {
    return (u" " + TkvSearchData::TextToPlainPaddedText(Text) + u" ").find(u" " + Word + u" ") != String::npos;
  }

  int64_t Collection(int32_t MatchType, const std::vector<std::tuple<String, int32_t, String>>& Rules,
                     const std::vector<uint64_t>& Inclusions = {}) {
    TkvSQLDB Coll(DataPath + cCollectionsDBFileName, false, String());
    Coll.ExecSQL(u"INSERT INTO collection (parent_id, collection_type, name) VALUES (-1004, 1, 'c')");
    const int64_t ID = Coll.GetLastInsertRowID();
    Coll.ExecSQL(
        SQLFormat(u"INSERT INTO detail (collection_id, use_rules, match_type) VALUES (%d, 1, %d)", {ID, MatchType}));
    const int64_t Detail = Coll.GetLastInsertRowID();
    for (const auto& [Field, Condition, Value] : Rules)
      Coll.ExecSQL(SQLFormat(u"INSERT INTO condition (detail_id, field, condition, value1) VALUES (%d, %s, %d, %s)",
                             {Detail, QuotedStr(Field), Condition, QuotedStr(Value)}));
    if (!Inclusions.empty()) {
      TkvInt64List L;
      L.Assign(Inclusions);
      TMemoryStream M;
      L.SaveToStream(M);
      M.SetPosition(0);
      Coll.UpdateBlob(SQLFormat(u"UPDATE detail SET inclusions=? WHERE collection_id=%d", {ID}), M);
    }
    return ID;
  }

  TBibleFixtureContent One, Two;
  String DataPath;
  std::unique_ptr<TkvScriptureSelector> List;
};

TEST_F(ScriptureData, WordsKeepVersesWithEveryWordAndPhrasesFollowTheWordFilter) {
  Shown(1);
  ASSERT_EQ(Visible().size(), One.IDs.size());
  // Two words: only verses with both (the last word is a prefix).
  Search(u"son world");
  EXPECT_EQ(Visible(), Where(One, [](const String& T) { return Has(T, u"son") && T.find(u" world") != String::npos; }));
  EXPECT_EQ(Visible().size(), 2u) << "3:16 and 3:17 hold both words; 3:18 has Son but no world";
  // A phrase: the words first, then the phrase in the lower-cased plain text.
  Search(u"\"only begotten son\"");
  const std::vector<uint64_t> Phrase = Visible();
  EXPECT_EQ(Phrase, Where(One, [](const String& T) { return T.find(u"only begotten son") != String::npos; }));
  EXPECT_EQ(Phrase.size(), 2u);
  Search(u"\"son of god\"");
  EXPECT_EQ(Visible(), std::vector<uint64_t>{One.IDOf(1, 3, 18)});
  // Words that no verse has together, and a text without words.
  Search(u"acts condemned");
  EXPECT_TRUE(Visible().empty());
}

TEST_F(ScriptureData, ASortChangeKeepsTheSearchAndTranslationOrderInterleaves) {
  // Both translations through a collection without rules but its inclusions.
  TkvScriptureSelector& L = Shown(1);
  auto* DS = L.DataSourceScripture();
  Search(u"world");
  const int32_t Searches = DS->SearchCount();
  const std::vector<uint64_t> Found = Visible();
  ASSERT_FALSE(Found.empty());
  Sort(u"reference", soDescending);
  EXPECT_EQ(DS->SearchCount(), Searches) << "a sort change reuses the search";
  std::vector<uint64_t> Reversed(Found.rbegin(), Found.rend());
  EXPECT_EQ(Visible(), Reversed);

  // Sorting by translation: abbreviation first ("ABC" of translation 2 before "ZED" of 1),
  // then the reference; descending reverses both.
  std::vector<uint64_t> Ids;
  TkvWordWrapEntries Wrap;
  for (uint64_t ID : {One.IDOf(1, 3, 16), Two.IDOf(1, 3, 17), Two.IDOf(1, 3, 16), One.IDOf(1, 1, 1)}) Ids.push_back(ID);
  for (size_t I = 0; I < Ids.size(); ++I) Wrap.push_back(std::make_shared<const TBytes>(TBytes{uint8_t(I)}));
  TkvInt64List List;
  List.Assign(Ids);
  TkvDataSourceScripture::SortBibles(List, Wrap, u"Translation", soAscending);
  EXPECT_EQ(IDsOf(List),
            (std::vector<uint64_t>{Two.IDOf(1, 3, 16), Two.IDOf(1, 3, 17), One.IDOf(1, 1, 1), One.IDOf(1, 3, 16)}));
  EXPECT_EQ((std::vector<uint8_t>{(*Wrap[0])[0], (*Wrap[1])[0], (*Wrap[2])[0], (*Wrap[3])[0]}),
            (std::vector<uint8_t>{2, 1, 3, 0}))
      << "the word-width entries move with their ids";
  TkvDataSourceScripture::SortBibles(List, Wrap, u"translation", soDescending);
  EXPECT_EQ(IDsOf(List),
            (std::vector<uint64_t>{One.IDOf(1, 3, 16), One.IDOf(1, 1, 1), Two.IDOf(1, 3, 17), Two.IDOf(1, 3, 16)}));
  // By reference: the same verse of the two translations side by side, "ABC" first.
  TkvDataSourceScripture::SortBibles(List, Wrap, u"reference", soAscending);
  EXPECT_EQ(IDsOf(List),
            (std::vector<uint64_t>{One.IDOf(1, 1, 1), Two.IDOf(1, 3, 16), One.IDOf(1, 3, 16), Two.IDOf(1, 3, 17)}));
}

TEST_F(ScriptureData, CollectionRules) {
  const auto WorldIn = [](const TBibleFixtureContent& C) {
    return Where(C, [](const String& T) { return T.find(u" world") != String::npos || T.rfind(u"world", 0) == 0; });
  };
  const auto Joined = [](std::vector<uint64_t> A, const std::vector<uint64_t>& B) {
    A.insert(A.end(), B.begin(), B.end());
    std::sort(A.begin(), A.end());
    return A;
  };
  const auto SortedVisible = [&] {
    std::vector<uint64_t> V = Visible();
    std::sort(V.begin(), V.end());
    return V;
  };
  // Match type 0, two translations named, one "contains": the matching verses of both.
  const String BothTranslations = u"ZED Bible,ZED,1\r\n\"ABC, the Bible\",ABC,2";
  Shown(-1, Collection(0, {{u"translation", 0, BothTranslations}, {u"scripture", 9, u"world"}}));
  EXPECT_EQ(SortedVisible(), Joined(WorldIn(One), WorldIn(Two)));
  // "does not contain": every verse of the translation without the word.
  Shown(-1, Collection(0, {{u"translation", 0, u"ZED Bible,ZED,1"}, {u"scripture", 0, u"world"}}));
  std::vector<uint64_t> Without;
  const std::vector<uint64_t> With = WorldIn(One);
  for (uint64_t ID : One.IDs)
    if (std::find(With.begin(), With.end(), ID) == With.end()) Without.push_back(ID);
  EXPECT_EQ(SortedVisible(), Without);
  // Match type 1 (any rule): either word.
  Shown(-1, Collection(
                1, {{u"translation", 0, u"ZED Bible,ZED,1"}, {u"scripture", 9, u"world"}, {u"scripture", 9, u"acts"}}));
  EXPECT_EQ(SortedVisible(), Joined(With, Where(One, [](const String& T) { return Has(T, u"acts"); })));
  // No translation rule: every visible installed translation.
  Shown(-1, Collection(0, {{u"scripture", 9, u"believeth"}}));
  EXPECT_EQ(SortedVisible(), Joined(Where(One, [](const String& T) { return Has(T, u"believeth"); }),
                                    Where(Two, [](const String& T) { return Has(T, u"believeth"); })));
  EXPECT_EQ(List->DataSourceScripture()->ShownExData()->TranslationList.Count(), int32_t(SortedVisible().size()));
}

TEST_F(ScriptureData, IdsOfATranslationNoLongerInstalledAreDropped) {
  // The rules find John 3:16 of both; the inclusions add Acts 1:1 of translation 2.
  const int64_t ID =
      Collection(0, {{u"translation", 0, u"a,ZED,1\r\nb,ABC,2"}, {u"scripture", 9, u"loved"}}, {Two.IDOf(2, 1, 1)});
  Shown(-1, ID);
  ASSERT_EQ(Visible().size(), 3u);
  // Translation 2 goes: its ids leave the rows, the inclusion among them.
  ASSERT_TRUE(DeleteFile(Plugins + u"two.lmb"));
  List.reset();
  BibleTranslations()->Refresh();
  Shown(-1, ID);
  EXPECT_EQ(Visible(), std::vector<uint64_t>{One.IDOf(1, 3, 16)});
  EXPECT_FALSE(List->DataSourceScripture()->BibleConnections().Items(2));
}

TEST_F(ScriptureData, RowsShowTranslationReferenceAndText) {
  TkvScriptureSelector& L = Shown(2);
  TkvDataSet Row;
  TStringList Fields;
  Fields.Add(u"rowid");
  const int32_t Index = L.DataSourceScripture()->GetIndex(int64_t(Two.IDOf(1, 3, 16)));
  ASSERT_GT(Index, 0);
  ASSERT_TRUE(L.DataSource()->FillRowData(Index, &Fields, &Row));
  ASSERT_EQ(Row.RecordCount(), 1);
  EXPECT_EQ(Row.FieldByName(u"translation")->AsString(), u"ABC");
  EXPECT_EQ(Row.FieldByName(u"reference")->AsString(), u"John 3:16");
  EXPECT_EQ(Row.FieldByName(u"scripture")->AsString(), Two.TextOf(1, 3, 16));
  EXPECT_EQ(uint64_t(Row.FieldByName(u"rowid")->AsInt64()), Two.IDOf(1, 3, 16));
  ASSERT_TRUE(L.DataSource()->FillRowData(Index, nullptr, &Row));
  EXPECT_EQ(Row.FieldByName(u"rowid"), nullptr) << "only when asked for";
  // One word-width list per row, none past the end.
  EXPECT_NE(L.DataSource()->GetWordWrapData(0), nullptr);
  EXPECT_EQ(L.DataSource()->GetWordWrapData(L.GetCount()), nullptr);
}

}  // namespace
