// The word-wrap cache of the Bible connections: built, stored, read back and rebuilt.
#include <gtest/gtest.h>

#include "BibleTestSupport.h"
#include "KV.DataSet.h"
#include "KV.SQLiteDB.h"
#include "KV.WordWrapUtils.Linux.h"
#include "LM.BibleConnections.h"

namespace {

const String cFont = u"DejaVu Sans";

class BibleWordWrap : public lmrtest::BibleFolderTest {
 protected:
  void SetUp() override {
    BibleFolderTest::SetUp();
    InitWordWrapUtilsLinux();
    // Written before Init, because the scan in Init is what makes translation 1 known to OpenSet.
    Content = Write(u"test.lmb", lmrtest::ThreeBookBible());
    Init();
  }
  // Each call gives a fresh set with no lists in memory, so a second set can only take them from
  // the cache file or measure again. The check is an EXPECT because the ASSERT macros need a
  // function returning void.
  std::unique_ptr<TkvBibleConnections> OpenSet() {
    auto Set = std::make_unique<TkvBibleConnections>();
    EXPECT_TRUE(Set->OpenBibleTranslation(1));
    return Set;
  }
  // The database is a temporary: in CacheInt and CacheText it is closed at the end of the
  // statement.
  TkvSQLiteDB Cache() { return TkvSQLiteDB(BibleTranslations()->BibleCachePath(), false, u""); }
  int64_t CacheInt(const String& SQL) { return Cache().ExecSQLResultInt(SQL); }
  String CacheText(const String& SQL) { return Cache().ExecSQLResultString(SQL); }

  lmrtest::TBibleFixtureContent Content;
};

TEST_F(BibleWordWrap, ABuiltListIsStoredAndReadBackByTheNextConnection) {
  auto Set = OpenSet();
  TkvBibleConnection& C = *Set->Items(1);
  Set->LoadWordWrapListCache(1, cFont, 12, 1);
  const TkvWordWrapEntries& Built = C.WordWrapList();
  // One entry for each verse ID in the same order, so a position in Content.IDs is also a position
  // in the list.
  ASSERT_EQ(Built.size(), Content.IDs.size());
  for (const TkvWordWrapEntry& E : Built) EXPECT_FALSE(E->empty());
  // A longer verse has more words than a short one.
  const size_t J16 =
      size_t(std::find(Content.IDs.begin(), Content.IDs.end(), Content.IDOf(1, 3, 16)) - Content.IDs.begin());
  EXPECT_GT(Built[J16]->size(), Built[0]->size());
  EXPECT_EQ(CacheInt(u"SELECT translation_version FROM word_wrap_cache WHERE translation = 1"), 1);
  EXPECT_EQ(CacheText(u"SELECT font_name FROM word_wrap_cache WHERE translation = 1"), cFont);

  auto Next = OpenSet();
  TkvBibleConnection& D = *Next->Items(1);
  Next->LoadWordWrapListCache(1, cFont, 12, 1);
  EXPECT_EQ(D.BookStreamReads(), 0) << "read from the cache, nothing measured";
  ASSERT_EQ(D.WordWrapList().size(), Built.size());
  // Compared by content, as the two sets hold entries of their own. Built refers into Set, which
  // has to stay alive up to here.
  for (size_t I = 0; I < Built.size(); ++I) EXPECT_EQ(*D.WordWrapList()[I], *Built[I]);

  // The lists of an id list share the connection's entries.
  TkvInt64List Some;
  Some.Add(int64_t(Content.IDOf(1, 3, 16)));
  Some.Add(int64_t(Content.IDOf(3, 1, 1)));
  const TkvWordWrapEntries Dims = Next->UpdateVarDims(Some);
  ASSERT_EQ(Dims.size(), 2u);
  EXPECT_EQ(Dims[0].get(), D.WordWrapList()[J16].get());
  // Romans ends the file with chapters of 3 and 2 verses, so its 1:1 is the fifth entry from the
  // end.
  EXPECT_EQ(*Dims[1], *D.WordWrapList()[Content.IDs.size() - 5]);
}

TEST_F(BibleWordWrap, AFontNameDifferingInCaseRebuildsNothing) {
  auto Set = OpenSet();
  TkvBibleConnection& C = *Set->Items(1);
  Set->LoadWordWrapListCache(1, cFont, 12, 1);
  const int32_t Reads = C.BookStreamReads();
  // A copy of the pointer, not a reference into the list. It keeps the old entry alive through the
  // rebuild below, so its address cannot be reused and comparing addresses stays meaningful.
  const TkvWordWrapEntry First = C.WordWrapList()[0];
  Set->LoadWordWrapListCache(1, u"dejavu sans", 12, 1);
  EXPECT_EQ(C.BookStreamReads(), Reads) << "no verse measured again";
  EXPECT_EQ(C.WordWrapList()[0].get(), First.get()) << "the lists in memory are kept";
  EXPECT_EQ(CacheText(u"SELECT font_name FROM word_wrap_cache WHERE translation = 1"), cFont);
  // Another size rebuilds.
  Set->LoadWordWrapListCache(1, cFont, 20, 1);
  EXPECT_NE(C.WordWrapList()[0].get(), First.get());
  EXPECT_EQ(CacheText(u"SELECT font_size FROM word_wrap_cache WHERE translation = 1"), u"20");
  EXPECT_FALSE(First->empty()) << "an entry handed out outlives the rebuild";
}

TEST_F(BibleWordWrap, ANewPluginVersionRebuildsTheRowAndCompactsTheFile) {
  OpenSet()->LoadWordWrapListCache(1, cFont, 12, 1);
  {
    // Free pages in the cache file.
    TkvSQLiteDB DB = Cache();
    DB.ExecSQL(u"INSERT INTO word_wrap_cache (translation, word_wrap_list) VALUES (99, zeroblob(200000))");
    DB.ExecSQL(u"DELETE FROM word_wrap_cache WHERE translation = 99");
    // Without free pages at this point the zero expected at the end would prove nothing.
    ASSERT_GT(DB.ExecSQLResultInt(u"PRAGMA freelist_count"), 0);
  }
  lmrtest::TBibleFixture F = lmrtest::ThreeBookBible();
  F.PluginVersion = 2;
  Write(u"test.lmb", F);
  // File name and header ID are unchanged, only the version differs. The rescan has to come before
  // OpenSet so that the table holds version 2.
  BibleTranslations()->Refresh();
  auto Set = OpenSet();
  Set->LoadWordWrapListCache(1, cFont, 12, 1);
  EXPECT_GT(Set->Items(1)->BookStreamReads(), 0);
  EXPECT_EQ(CacheInt(u"SELECT translation_version FROM word_wrap_cache WHERE translation = 1"), 2);
  EXPECT_EQ(CacheInt(u"PRAGMA freelist_count"), 0);
}

TEST_F(BibleWordWrap, AShortBlobFillsWhatItHoldsAndLeavesTheRestEmpty) {
  auto Set = OpenSet();
  Set->LoadWordWrapListCache(1, cFont, 12, 1);
  const TkvWordWrapEntries Built = Set->Items(1)->WordWrapList();
  // An entry is stored as a two-byte length followed by one byte per element.
  const size_t FirstTwo = 2 + Built[0]->size() + 2 + Built[1]->size();
  // Cut inside the third entry, then after one byte of its length.
  for (const size_t Cut : {FirstTwo + 3, FirstTwo + 1}) {
    Cache().ExecSQL(Format(u"UPDATE word_wrap_cache SET word_wrap_list = substr(word_wrap_list, 1, %d)", {int(Cut)}));
    auto Next = OpenSet();
    Next->LoadWordWrapListCache(1, cFont, 12, 1);
    const TkvWordWrapEntries& Read = Next->Items(1)->WordWrapList();
    ASSERT_EQ(Read.size(), Built.size());
    EXPECT_EQ(*Read[0], *Built[0]);
    EXPECT_EQ(*Read[1], *Built[1]);
    // With Cut at FirstTwo + 3 one byte remains after the length, so the size is 1. With FirstTwo
    // + 1 the unsigned subtraction wraps to a huge value, and the second condition is what selects
    // 0.
    EXPECT_EQ(Read[2]->size(), Cut - FirstTwo - 2 > 0 && Cut > FirstTwo + 2 ? Cut - FirstTwo - 2 : 0u);
    for (size_t I = 3; I < Read.size(); ++I) EXPECT_TRUE(Read[I]->empty()) << I;
  }
}

}  // namespace
