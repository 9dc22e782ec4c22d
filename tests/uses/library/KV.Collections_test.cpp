// Collections on a real profile's databases: a small song library (Songs.db, its word keys)
// and the collections database the profile creates. What a collection or folder shows under
// its rules, inclusions and exclusions; the rule model's conditions and SQL; the inclusion and
// exclusion changes (a folder's collections among them); an aborted walk; and stored lists and
// rules from elsewhere (damaged id lists, hostile fields and values, unknown conditions).
#include "KV.Collections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "KV.AdvEditUtils.h"
#include "KV.DataSet.h"
#include "KV.DataSourceDataBase.h"
#include "KV.Int64List.h"
#include "KV.LibraryConsts.h"
#include "KV.SQLDB.h"
#include "KV.Thread.h"
#include "KV.WordKeys.h"
#include "KVctrl.BaseSelector.FMX.h"
#include "LM.Database.h"
#include "SongCorpus.h"
#include "System.Classes.h"
#include "System.SysUtils.h"
#include "TestRoot.h"

namespace {

using Ids = std::vector<int64_t>;

// The word-key fields of the song library: title 2, author 4, lyrics 1.
const TkvWordKeyFlags SongFlags[] = {
    {2, u"title", false, true, u"Title", String()},
    {4, u"author", false, true, u"Author", String()},
    {1, u"word.words", true, true, u"Words", u"LEFT JOIN word ON song.rowid=word.song_id"},
};
// The highest index of SongFlags, not the number of entries: the three entries are 0 to 2. It has
// to be raised when an entry is added, or the new one stays outside the range handed to
// EvaluateWordKeyRules.
constexpr int32_t SongFlagsHigh = 2;

// ID becomes the rowid in song and the song_id in word, so the id lists the tests expect can name
// a song by its number here.
struct TSong {
  int64_t ID;
  const char16_t* Title;
  const char16_t* Author;
  const char16_t* Lyrics;
};

// Songs 1 to 8. Lyrics with "amazing" and a word beginning with "gr": 1 and 6 (4 has "amazing"
// alone, 2 "great" alone); "amazing" in any field: 1, 4, 5 (title), 6.
const TSong SongRows[] = {
    {1, u"Amazing Grace", u"John Newton", u"amazing grace how sweet the sound"},
    {2, u"Great Is Thy Faithfulness", u"Thomas Chisholm", u"great is thy faithfulness o god my father"},
    {3, u"How Great Thou Art", u"Carl Boberg", u"o lord my god when i in awesome wonder"},
    {4, u"And Can It Be", u"Charles Wesley", u"amazing love how can it be"},
    {5, u"Amazing Love", u"Billy Foote", u"my chains fell off my heart was free"},
    {6, u"Grace Alone", u"Scott Dean", u"every promise we can make amazing grace"},
    {7, u"It Is Well", u"Horatio Spafford", u"when peace like a river attendeth my way"},
    {8, u"Holy Holy Holy", u"Reginald Heber", u"holy holy holy lord god almighty"},
};
// Both the candidate rows that Load uses by default and the AllIds list of rows that still exist.
// It is in ascending order because results are compared after Sorted.
const Ids AllSongs = {1, 2, 3, 4, 5, 6, 7, 8};

// The loader and the evaluator want a thread object, which also carries the abort flag. Nothing
// has to run on it: the tests call the loader directly, so the walk happens in the calling thread
// and Execute stays empty.
class TIdleThread : public TkvThread {
 public:
  TIdleThread() : TkvThread(true) {}

 protected:
  void Execute() override {}
};

// Puts the ids in ascending order, so comparisons do not depend on the order in which a walk found
// them. Duplicates are kept, so an id listed twice makes a comparison fail.
Ids Sorted(const TkvInt64List& L) {
  Ids Out;
  for (int32_t I = 0; I < L.Count(); ++I) Out.push_back(static_cast<int64_t>(L.Items()[I]));
  std::sort(Out.begin(), Out.end());
  return Out;
}

// An id list with Values in their order.
struct List : TkvInt64List {
  explicit List(const Ids& Values) {
    for (int64_t V : Values) Add(V);
  }
};

// The columns of one condition row except detail_id, which Collection() fills in. Condition is a
// plain int32_t so that a test can also store numbers that stand for no known condition.
struct TRule {
  String Field;
  int32_t Condition;
  String Value1;
  String Value2;
};

// Songs and Coll stay open on the databases in Dir for the whole test. Tests write nodes, lists
// and rules through Coll, then let the loader find them through Dir, and compare the sorted ids or
// the stored lists.
class Collections : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = UTF8ToUTF16(lmrtest::MakeTempDir("collections")) + u"/";
    // A failed creation is a fatal failure in SetUp, after which googletest skips the test body,
    // so no test runs with Songs or Coll still null.
    for (int32_t I : {0, 1, 2, 5}) ASSERT_TRUE(TlmDatabase::CreateDB(I, Dir + TlmDatabase::DBFileName(I), String()));
    Songs = TlmDatabase::OpenFileTypeDB(Dir, ptSong);
    // One transaction covers every song, its lyrics row and its word keys, which spares SQLite a
    // commit for each statement.
    Songs->BeginTransaction();
    for (const TSong& S : SongRows) {
      Songs->ExecSQL(SQLFormat(u"INSERT INTO song (rowid, title, author) VALUES (%d, %s, %s)",
                               {S.ID, QuotedStr(S.Title), QuotedStr(S.Author)}));
      Songs->ExecSQL(SQLFormat(u"INSERT INTO word (song_id, words) VALUES (%d, %s)", {S.ID, QuotedStr(S.Lyrics)}));
      // A new list for each song gathers the words of all three fields before AddWordKeys stores
      // them. The numbers 2, 4 and 1 must agree with those in SongFlags, which tell the evaluator
      // which field a key came from.
      TStringList Words;
      SplitWordsToList(S.Title, 2, Words);
      SplitWordsToList(S.Author, 4, Words);
      SplitWordsToList(S.Lyrics, 1, Words);
      AddWordKeys(*Songs, S.ID, Words, u"songkeys");
    }
    Songs->Commit();
    Coll = std::make_unique<TkvSQLDB>(Dir + cCollectionsDBFileName, false, String());
    Thread = TThread::Create<TIdleThread>();
  }

  // Adds the node row only and returns its rowid. That is enough for a folder; a collection also
  // needs the detail row that Collection() adds, because its lists and rules hang on that row.
  int64_t AddNode(int64_t Parent, TkvLibraryType Type, const String& Name) {
    Coll->ExecSQL(SQLFormat(u"INSERT INTO collection (parent_id, collection_type, name) VALUES (%d, %d, %s)",
                            {Parent, int32_t(Type), QuotedStr(Name)}));
    return Coll->GetLastInsertRowID();
  }
  // The tests use the parent -1001 for nodes that lie in none of their own folders.
  int64_t Folder(int64_t Parent = -1001) { return AddNode(Parent, ltFolder, u"folder"); }

  // Stores the list in the form TkvInt64List itself saves. Column goes into the SQL text as it
  // stands, so it has to be a column name of detail; the bytes are bound to the question mark.
  void WriteList(int64_t CollectionID, const String& Column, const Ids& Values) {
    List L(Values);
    TMemoryStream M;
    L.SaveToStream(M);
    // Saving leaves the position at the end of the stream. Without going back to 0 there would be
    // nothing left to read for the blob.
    M.SetPosition(0);
    Coll->UpdateBlob(SQLFormat(u"UPDATE detail SET %s=? WHERE collection_id=%d", {Column, CollectionID}), M);
  }

  // A collection with its detail row, its lists and its rules.
  int64_t Collection(int64_t Parent, const Ids& Inclusions, const Ids& Exclusions, bool UseRules = false,
                     int32_t MatchType = 0, const std::vector<TRule>& Rules = {}) {
    const int64_t ID = AddNode(Parent, ltCollection, u"collection");
    // This row has to exist before WriteList runs, since an UPDATE that matches no row stores
    // nothing and raises no error.
    Coll->ExecSQL(SQLFormat(u"INSERT INTO detail (collection_id, use_rules, match_type) VALUES (%d, %d, %d)",
                            {ID, int32_t(UseRules), MatchType}));
    // Read before any rule is inserted, because each further INSERT changes the last rowid. Rules
    // refer to this detail rowid, while the lists are found by collection_id.
    const int64_t Detail = Coll->GetLastInsertRowID();
    WriteList(ID, u"inclusions", Inclusions);
    WriteList(ID, u"exclusions", Exclusions);
    // Rows go in in the order of Rules. The case where a contains rule without matches ends the
    // rules relies on it standing before the broken one.
    for (const TRule& R : Rules)
      Coll->ExecSQL(
          SQLFormat(u"INSERT INTO condition (detail_id, field, condition, value1, value2) VALUES (%d, %s, %d, %s, %s)",
                    {Detail, QuotedStr(R.Field), R.Condition, QuotedStr(R.Value1), QuotedStr(R.Value2)}));
    return ID;
  }

  // Reads a list straight from the detail row, past the loader, to show what a change really
  // wrote. A missing row, a column without a list and an empty list all give an empty result, so a
  // test cannot tell them apart here.
  Ids Stored(int64_t CollectionID, const String& Column) {
    std::unique_ptr<TkvDataSet> T =
        Coll->ExecSQLResultTable(SQLFormat(u"SELECT %s FROM detail WHERE collection_id=%d", {Column, CollectionID}));
    if (T->RecordCount() == 0 || !T->FieldByName(Column)->GetInt64List()) return {};
    return Sorted(*T->FieldByName(Column)->GetInt64List());
  }

  // The song list's evaluator.
  TkvCollectionLoadResultsProc Evaluator() {
    // The lambda captures the fixture by pointer and uses its Songs, so it must not be kept beyond
    // the test.
    return [this](TkvThread* T, TkvDataSourceDataBase& Data, TkvDataSet& Details, TkvDataSet& Rules,
                  TkvInt64List& Results) {
      ++Evaluations;
      EvaluateWordKeyRules(T, *Songs, u"song", Data, Details, Rules, Results, SongFlags, SongFlagsHigh);
    };
  }

  // Starts from a fresh Data each time, so nothing carries over from an earlier load. Visible
  // holds the candidate rows that rules may pick from; stored inclusions are shown even when they
  // are not among them.
  Ids Load(int64_t Node, TkvCollectionLoadContext Ctx = clcAll, const Ids& Visible = AllSongs) {
    TkvDataSourceDataBase Data(false);
    Data.CollectionID = Node;
    Data.CollectionLoadCtx = Ctx;
    for (int64_t V : Visible) Data.VisibleIDs->Add(V);
    TkvCollectionLoader::LoadCollectionResults(Thread.get(), Dir, Data, Evaluator());
    return Sorted(*Data.CollectionIDs);
  }

  // Ends in a slash, so file names are simply appended. The loader gets this directory and not the
  // open Coll, so what a test writes through Coll must be in the database before the load.
  String Dir;
  std::unique_ptr<TkvSQLDB> Songs;
  std::unique_ptr<TkvSQLDB> Coll;
  TThreadPtr<TIdleThread> Thread;
  int32_t Evaluations = 0;
};

// What a node shows: each case builds its collections under a fresh top group and loads one.
struct TShowCase {
  const char* Name;
  // Runs in the loop, right before the load, not when the table is built. The cases cast the
  // fixture to CollectionsShow, which holds because EdgeCases passes its own object.
  std::function<int64_t(Collections& F)> Build;  // returns the node to load
  TkvCollectionLoadContext Ctx;
  Ids Visible;
  Ids Expected;
};

// The lambdas in the case table get a Collections reference, through which protected members
// cannot be reached. These public wrappers, used after a cast, make the helpers available to them.
class CollectionsShow : public Collections {
 public:
  // Collection() with the fixture's protected helpers, for the case table.
  int64_t C(int64_t Parent, const Ids& I, const Ids& E, bool Rules = false, int32_t Match = 0,
            const std::vector<TRule>& R = {}) {
    return Collection(Parent, I, E, Rules, Match, R);
  }
  int64_t F(int64_t Parent = -1001) { return Folder(Parent); }
  // Writes bytes as given instead of going through List, so a blob can have a length that is no
  // multiple of 8.
  void Raw(int64_t ID, const std::string& Bytes) {
    TMemoryStream M;
    M.WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
    M.SetPosition(0);
    Coll->UpdateBlob(SQLFormat(u"UPDATE detail SET inclusions=? WHERE collection_id=%d", {ID}), M);
  }
  void Include(int64_t ID, const Ids& Add, const Ids& All) {
    List A(All);
    TkvCollectionLoader::IncludeCollectionIds(ID, List(Add), &A, Dir, lrtSongs);
  }
};

TEST_F(CollectionsShow, EdgeCases) {
  const std::vector<TShowCase> Cases = {
      {"rules off: inclusions minus exclusions",
       [](Collections& X) {
         // With rules off the stored rule is ignored, though it would find songs 1, 4 and 6. What
         // is left is {2, 3, 5} less {3}.
         auto& S = static_cast<CollectionsShow&>(X);
         return S.C(-1001, {2, 3, 5}, {3}, false, 0, {{u"word.words", ccContains, u"amazing", u""}});
       },
       clcAll,
       AllSongs,
       {2, 5}},
      {"included and excluded: exclusions win over inclusions and rules",
       [](Collections& X) {
         // The rule finds 1 and 6, and the inclusions add 2 and 7. Exclusions are taken off last:
         // {1, 2, 6, 7} less {1, 7} leaves {2, 6}.
         auto& S = static_cast<CollectionsShow&>(X);
         return S.C(-1001, {2, 7}, {1, 7}, true, 0, {{u"words", ccContains, u"amazing gr", u""}});
       },
       clcAll,
       AllSongs,
       {2, 6}},
      {"a folder shows the union; an exclusion in either collection hides the row",
       [](Collections& X) {
         // Exclusions are gathered over the whole tree before they are applied. Song 2 is included
         // by the outer collection but excluded by the one in the inner folder, so it is hidden
         // from Top as well.
         auto& S = static_cast<CollectionsShow&>(X);
         const int64_t Top = S.F();
         S.C(Top, {1, 2}, {});
         const int64_t Inner = S.F(Top);
         S.C(Inner, {3, 4}, {2});
         return Top;
       },
       clcAll,
       AllSongs,
       {1, 3, 4}},
      {"a folder's inclusions only",
       [](Collections& X) {
         // Song 2 stays although the inner collection excludes it: in this context the inclusions
         // are joined and no exclusion is taken off.
         auto& S = static_cast<CollectionsShow&>(X);
         const int64_t Top = S.F();
         S.C(Top, {1, 2}, {5});
         S.C(S.F(Top), {3}, {2});
         return Top;
       },
       clcInclusions,
       AllSongs,
       {1, 2, 3}},
      {"a folder's exclusions only",
       [](Collections& X) {
         auto& S = static_cast<CollectionsShow&>(X);
         const int64_t Top = S.F();
         S.C(Top, {1, 2}, {5});
         S.C(S.F(Top), {3}, {2});
         return Top;
       },
       clcExclusions,
       AllSongs,
       {2, 5}},
      {"All: a first contains rule without matches ends the rules (the broken later one is never run)",
       [](Collections& X) {
         // If the second rule ran, its qualified name of a column that does not exist would raise
         // ESQLException and the load would fail instead of showing 7.
         auto& S = static_cast<CollectionsShow&>(X);
         return S.C(-1001, {7}, {}, true, 0,
                    {{u"words", ccContains, u"zzz", u""}, {u"nosuch.column", ccIs, u"x", u""}});
       },
       clcAll,
       AllSongs,
       {7}},
      {"Any without matching rules: only the inclusions less the exclusions",
       [](Collections& X) {
         // The 1 is the match type under which rules are joined by OR; with 0 they are joined by
         // AND. No song meets either rule, so {7, 8} less {7} remains.
         auto& S = static_cast<CollectionsShow&>(X);
         return S.C(-1001, {7, 8}, {7}, true, 1,
                    {{u"words", ccContains, u"zzz", u""}, {u"title", ccIs, u"No Such Song", u""}});
       },
       clcAll,
       AllSongs,
       {8}},
      {"contains on words: lyrics with amazing and a word beginning with gr",
       [](Collections& X) {
         return static_cast<CollectionsShow&>(X).C(-1001, {}, {}, true, 0,
                                                   {{u"words", ccContains, u"amazing gr", u""}});
       },
       clcAll,
       AllSongs,
       {1, 6}},
      {"does not contain on any field: the candidates without the word in any indexed field",
       [](Collections& X) {
         return static_cast<CollectionsShow&>(X).C(-1001, {}, {}, true, 0,
                                                   {{u"any field", ccDoesNotContain, u"amazing", u""}});
       },
       clcAll,
       AllSongs,
       {2, 3, 7, 8}},
      {"word rules only among the candidate rows",
       [](Collections& X) {
         // Songs 7 and 8 do not have the word either, but they are not among the visible rows 1 to
         // 3. Song 1 has it, which leaves 2 and 3.
         return static_cast<CollectionsShow&>(X).C(-1001, {}, {}, true, 0,
                                                   {{u"any field", ccDoesNotContain, u"amazing", u""}});
       },
       clcAll,
       Ids{1, 2, 3},
       {2, 3}},
      {"media types only, All: the candidate rows",
       [](Collections& X) {
         // A media_types rule adds no condition of its own. Under All nothing then limits the
         // candidates 2, 4 and 6, and the inclusion 1 joins them without being a candidate. Under
         // Any, in the next case, no rule picks a row, so only the inclusion is left.
         return static_cast<CollectionsShow&>(X).C(-1001, {1}, {}, true, 0, {{u"media_types", ccIs, u"(1,2)", u""}});
       },
       clcAll,
       Ids{2, 4, 6},
       {1, 2, 4, 6}},
      {"media types only, Any: the inclusions",
       [](Collections& X) {
         return static_cast<CollectionsShow&>(X).C(-1001, {1}, {}, true, 1, {{u"media_types", ccIs, u"(1,2)", u""}});
       },
       clcAll,
       Ids{2, 4, 6},
       {1}},
      {"SQL rules: All of starts with and a word rule",
       [](Collections& X) {
         // The title rule finds 1 and 5, the lyrics rule 1 and 6. Only song 1 meets both.
         return static_cast<CollectionsShow&>(X).C(
             -1001, {}, {}, true, 0,
             {{u"title", ccStartsWith, u"Amazing", u""}, {u"words", ccContains, u"grace", u""}});
       },
       clcAll,
       AllSongs,
       {1}},
      {"SQL rules: Any of ends with, is not, and a word rule",
       [](Collections& X) {
         // The title rule finds 8 and the lyrics rule 7. Percent signs in a value work as
         // wildcards, so the author rule finds names without an "e": Thomas Chisholm and Horatio
         // Spafford, songs 2 and 7.
         return static_cast<CollectionsShow&>(X).C(-1001, {}, {}, true, 1,
                                                   {{u"title", ccEndsWith, u"Holy", u""},
                                                    {u"author", ccIsNot, u"%e%", u""},
                                                    {u"words", ccContains, u"river", u""}});
       },
       clcAll,
       AllSongs,
       {2, 7, 8}},
      {"is between on a text column",
       [](Collections& X) {
         return static_cast<CollectionsShow&>(X).C(-1001, {}, {}, true, 0, {{u"title", ccIsBetween, u"H", u"J"}});
       },
       clcAll,
       AllSongs,
       {3, 7, 8}},
      {"an unknown condition number counts as is",
       [](Collections& X) {
         // The lower case value still finds "Amazing Grace", since SQLite's LIKE ignores the case
         // of ASCII letters.
         return static_cast<CollectionsShow&>(X).C(-1001, {}, {}, true, 0, {{u"title", 42, u"amazing grace", u""}});
       },
       clcAll,
       AllSongs,
       {1}},
      {"conditions without SQL (in the last) add no condition",
       [](Collections& X) {
         return static_cast<CollectionsShow&>(X).C(-1001, {}, {}, true, 0, {{u"title", ccIsInTheLast, u"7", u""}});
       },
       clcAll, AllSongs, AllSongs},
      {"a value with quotes is a literal",
       [](Collections& X) {
         // QuotedStr doubles the apostrophes, so the value is compared as one text that equals no
         // title. Were it read as SQL, '1'='1' would be true for every row and all eight songs
         // would show.
         return static_cast<CollectionsShow&>(X).C(-1001, {}, {}, true, 1, {{u"title", ccIs, u"x' OR '1'='1", u""}});
       },
       clcAll,
       AllSongs,
       {}},
      {"a field with quotes is one identifier",
       [](Collections& X) {
         // The inner quotes are doubled, which makes the field a single quoted name. No column has
         // that name, and SQLite then takes it as a string constant, which is not like 'x'. So no
         // row matches and no error is raised, unlike with a qualified name.
         return static_cast<CollectionsShow&>(X).C(-1001, {}, {}, true, 1,
                                                   {{u"title\" LIKE '%' OR \"title", ccIs, u"x", u""}});
       },
       clcAll,
       AllSongs,
       {}},
      {"an id list with a partial last value drops it",
       [](Collections& X) {
         auto& S = static_cast<CollectionsShow&>(X);
         const int64_t ID = S.C(-1001, {}, {});
         // Nineteen bytes: two whole 8-byte values and three bytes of a third. The lowest byte
         // comes first, so bytes 0 and 8 give the ids 4 and 6, while the 7 at byte 16 belongs to
         // the incomplete value.
         std::string Bytes(8 * 2 + 3, '\0');
         Bytes[0] = 4;
         Bytes[8] = 6;
         Bytes[16] = 7;
         S.Raw(ID, Bytes);
         return ID;
       },
       clcAll,
       AllSongs,
       {4, 6}},
      {"a missing node shows nothing", [](Collections&) { return int64_t(9999); }, clcAll, AllSongs, {}},
      {"including ids outside AllIds stores nothing for them",
       [](Collections& X) {
         // WriteList stores 99 unchecked. The change then joins {2, 99} with {3, 100} and keeps
         // only what AllSongs has, so ids already stored are filtered as well as the new ones.
         auto& S = static_cast<CollectionsShow&>(X);
         const int64_t ID = S.C(-1001, {2, 99}, {});
         S.Include(ID, {3, 100}, AllSongs);
         return ID;
       },
       clcInclusions,
       AllSongs,
       {2, 3}},
  };
  // Nodes of earlier cases stay in the database. They do not disturb later ones, because a load
  // covers only the given node and what lies below it.
  for (const TShowCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const int64_t Node = Case.Build(*this);
    EXPECT_EQ(Load(Node, Case.Ctx, Case.Visible), Case.Expected);
  }
}

TEST_F(Collections, RuleModelConditionsAndSQL) {
  struct TRules : TkvCollectionRules {
    TRules() {
      AddFieldItem(u"title", u"Title", u"", u"", cftText, -1, {});
      // Value and position differ on purpose: Stretch has value 2 at index 1 and Maintain value 1
      // at index 2. Code that mixed up the two would pass with values in plain order.
      AddFieldItem(u"aspect_type", u"Aspect", u"", u"", cftList, 0,
                   {{u"Automatic", 0}, {u"Stretch", 2}, {u"Maintain", 1}});
    }
  } Rules;
  EXPECT_EQ(Rules.FieldCount(), 2);
  EXPECT_EQ(Rules.IndexOfField(u"ASPECT_TYPE"), 1);
  EXPECT_EQ(Rules.IndexOfField(u"words"), -1);
  TkvCollectionFieldItem Item = Rules.GetFieldItem(1);
  EXPECT_EQ(Item.ListValues.size(), 3u);
  EXPECT_EQ(TkvCollectionRules::ValueTypeToIndex(Item.ListValues, 1), 2);
  // The two directions treat unknown input differently: a value that is not in the list gives -1,
  // while an index past the end raises EListError.
  EXPECT_EQ(TkvCollectionRules::ValueTypeToIndex(Item.ListValues, 7), -1);
  EXPECT_EQ(TkvCollectionRules::IndexToValueType(Item.ListValues, 1), 2);
  EXPECT_THROW(TkvCollectionRules::IndexToValueType(Item.ListValues, 3), EListError);
  // Item is a copy, so the new name reaches Rules only through SetFieldItem.
  Item.DisplayName = u"Aspect Ratio";
  Rules.SetFieldItem(1, Item);
  EXPECT_EQ(Rules.GetFieldItem(1).DisplayName, u"Aspect Ratio");
  try {
    Rules.GetFieldItem(2);
    ADD_FAILURE() << "no error";
  } catch (const EListError& E) {
    EXPECT_EQ(E.Message(), u"List index out of bounds (2)");
  }
  EXPECT_THROW(Rules.SetFieldItem(-1, Item), EListError);

  TStringList Strings;
  // This entry must be gone afterwards. Three strings instead of four show that the list is
  // replaced, not added to.
  Strings.Add(u"old");
  TkvCollectionRules::AssignListValues(Strings, Item.ListValues);
  ASSERT_EQ(Strings.Count(), 3);
  EXPECT_EQ(Strings.Get(0), u"Automatic");
  EXPECT_EQ(Strings.Get(2), u"Maintain");

  using V = std::vector<String>;
  EXPECT_EQ(TkvCollectionRules::FieldTypeConditions(cftList), (V{u"is", u"is not"}));
  EXPECT_EQ(TkvCollectionRules::FieldTypeConditions(cftText),
            (V{u"contains", u"does not contain", u"is", u"is not", u"starts with", u"ends with"}));
  EXPECT_EQ(TkvCollectionRules::FieldTypeConditions(cftSearchText), (V{u"contains", u"does not contain"}));
  EXPECT_EQ(TkvCollectionRules::FieldTypeConditions(cftNumber),
            (V{u"is", u"is not", u"is less than", u"is greater than", u"is between"}));
  EXPECT_EQ(TkvCollectionRules::FieldTypeConditions(cftDate),
            (V{u"is", u"is not", u"is after", u"is before", u"is in the last", u"is not in the last", u"is between"}));
  EXPECT_TRUE(TkvCollectionRules::FieldTypeConditions(cftNone).empty());
  for (int32_t N = 0; N <= 12; ++N)
    EXPECT_EQ(TkvCollectionRules::StringToCondition(TkvCollectionRules::ConditionToString(N)), N);
  EXPECT_EQ(TkvCollectionRules::ConditionToString(13), u"");
  EXPECT_EQ(TkvCollectionRules::ConditionToString(-1), u"");
  // The comparison minds case: with a capital the text is not found and gives 0, just as
  // "whatever" does. So 0 can mean either "is" or a text that is not known.
  EXPECT_EQ(TkvCollectionRules::StringToCondition(u"Contains"), 0);
  EXPECT_EQ(TkvCollectionRules::StringToCondition(u"whatever"), 0);

  struct TSQLCase {
    int32_t Condition;
    String Expected;
  };
  // The first value has an apostrophe, which must come out doubled; the second is used by BETWEEN
  // alone. Wildcards in values are not escaped. Numbers with an empty result have no SQL form, and
  // callers have to cope with that.
  const TSQLCase SQLCases[] = {
      {0, u"\"title\" LIKE 'it''s'"},
      {1, u"\"title\" NOT LIKE 'it''s'"},
      {2, u"\"title\" < 'it''s'"},
      {3, u"\"title\" > 'it''s'"},
      {4, u"\"title\" BETWEEN 'it''s' AND 'b_%'"},
      {5, u""},
      {6, u""},
      {7, u""},
      {8, u""},
      {9, u"\"title\" LIKE '%it''s%'"},
      {10, u"\"title\" NOT LIKE '%it''s%'"},
      {11, u"\"title\" LIKE 'it''s%'"},
      {12, u"\"title\" LIKE '%it''s'"},
      {13, u""},
  };
  for (const TSQLCase& C : SQLCases)
    EXPECT_EQ(TkvCollectionRules::ConditionToSQL(C.Condition, u"title", u"it's", u"b_%"), C.Expected) << C.Condition;
  // The dot separates table and column, and each part is quoted on its own. Quoting the whole
  // would name a single column with a dot in it; a quote inside a part is doubled.
  EXPECT_EQ(TkvCollectionRules::ConditionToSQL(0, u"file_item.ti\"tle", u"x", u""),
            u"\"file_item\".\"ti\"\"tle\" LIKE 'x'");

  String SQL;
  // BuildSQL appends to the text it is given and puts the joining word in between. Condition 7 has
  // no SQL, so it must leave no stray OR between its neighbours. The text is cleared further down
  // because it would otherwise keep growing.
  TkvCollectionRules::BuildSQL(SQL, 0, u"a", u"1", u"", 1);
  TkvCollectionRules::BuildSQL(SQL, 7, u"b", u"1", u"", 1);
  TkvCollectionRules::BuildSQL(SQL, 11, u"c", u"2", u"", 1);
  EXPECT_EQ(SQL, u"\"a\" LIKE '1' OR \"c\" LIKE '2%'");
  SQL.clear();
  TkvCollectionRules::BuildSQL(SQL, 0, u"a", u"1", u"", 0);
  TkvCollectionRules::BuildSQL(SQL, 1, u"b", u"2", u"", 0);
  EXPECT_EQ(SQL, u"\"a\" LIKE '1' AND \"b\" NOT LIKE '2'");

  // Only the part after the last dot counts, and case does not. That is how a rule on "words"
  // meets the entry "word.words", and also why two fields of the same name in different tables are
  // taken as equal.
  EXPECT_TRUE(SameFieldName(u"words", u"word.words"));
  EXPECT_TRUE(SameFieldName(u"Word.Words", u"WORDS"));
  EXPECT_TRUE(SameFieldName(u"file_item.title", u"x.title"));
  EXPECT_FALSE(SameFieldName(u"any field", u"word.words"));
  EXPECT_FALSE(SameFieldName(u"title", u"author"));
}

// Removing rows from a folder view: every collection below it gets its own row written and the
// rows leave the view; the revision of the collection table for songs goes up once per change.
TEST_F(Collections, ChangesWriteEveryCollectionOfTheNode) {
  // Top holds A and an inner folder with B, while Other lies outside. That shows both that a
  // change goes down through nested folders and that it stops at the node it was given.
  const int64_t Top = Folder();
  const int64_t A = Collection(Top, {1, 2, 3}, {});
  const int64_t Inner = Folder(Top);
  const int64_t B = Collection(Inner, {2, 4}, {});
  const int64_t Other = Collection(-1001, {2}, {});
  EXPECT_EQ(Load(Top), (Ids{1, 2, 3, 4}));
  const int32_t Revision = Coll->GetRevision(u"collection", lrtSongs);
  const List All(AllSongs);

  TkvCollectionLoader::ExcludeCollectionIds(Top, List(Ids{2, 3}), &All, Dir, lrtSongs);
  EXPECT_EQ(Stored(A, u"inclusions"), (Ids{1}));
  EXPECT_EQ(Stored(A, u"exclusions"), (Ids{2, 3}));
  EXPECT_EQ(Stored(B, u"inclusions"), (Ids{4}));
  // B never included 3 but gets it as an exclusion all the same: both ids are written to each
  // collection, whatever it held before.
  EXPECT_EQ(Stored(B, u"exclusions"), (Ids{2, 3}));
  EXPECT_EQ(Stored(Other, u"inclusions"), (Ids{2}));
  EXPECT_EQ(Load(Top), (Ids{1, 4}));
  EXPECT_EQ(Load(Top, clcExclusions), (Ids{2, 3}));
  EXPECT_GT(Coll->GetRevision(u"collection", lrtSongs), Revision);

  // The exclusions view of the folder: taking 3 out of the exclusions.
  TkvCollectionLoader::UnExcludeCollectionIds(Top, List(Ids{3}), nullptr, Dir, lrtSongs);
  EXPECT_EQ(Load(Top, clcExclusions), (Ids{2}));
  // Taking 3 out of the exclusions does not bring it back into A's inclusions, where it stood
  // before it was excluded. The two lists are not an undo of each other.
  EXPECT_EQ(Stored(A, u"inclusions"), (Ids{1}));

  // Dropping rows on the folder: they join every collection and leave its exclusions; AllIds
  // drops ids of rows that no longer exist from both lists.
  TkvCollectionLoader::IncludeCollectionIds(Top, List(Ids{2, 5}), &All, Dir, lrtSongs);
  // A goes from {1} to {1, 2, 5} and loses its exclusion of 2. B becomes {2, 4, 5}, so the folder
  // shows {1, 2, 4, 5}; song 3 is in no inclusion list any more.
  EXPECT_EQ(Stored(A, u"inclusions"), (Ids{1, 2, 5}));
  EXPECT_EQ(Stored(A, u"exclusions"), (Ids{}));
  EXPECT_EQ(Load(Top), (Ids{1, 2, 4, 5}));
  TkvCollectionLoader::UnIncludeCollectionIds(B, List(Ids{4}), &All, Dir, lrtSongs);
  EXPECT_EQ(Stored(B, u"inclusions"), (Ids{2, 5}));
  EXPECT_EQ(Stored(A, u"inclusions"), (Ids{1, 2, 5}));

  // A change on a node that does not exist writes nothing, so the revision must not move and tell
  // its readers of a change.
  const int32_t Before = Coll->GetRevision(u"collection", lrtSongs);
  TkvCollectionLoader::IncludeCollectionIds(424242, List(Ids{1}), &All, Dir, lrtSongs);
  EXPECT_EQ(Coll->GetRevision(u"collection", lrtSongs), Before);
}

// A failing write leaves every collection of the node as it was.
TEST_F(Collections, AFailedChangeRollsBackEveryRow) {
  const int64_t Top = Folder();
  const int64_t A = Collection(Top, {1}, {});
  const int64_t B = Collection(Top, {2}, {});
  // The trigger refuses B's row only. RAISE(ABORT) undoes just the statement that hit it, so an
  // update of A made before it would stay unless the whole change runs in one transaction that is
  // rolled back.
  Coll->ExecSQL(
      SQLFormat(u"CREATE TRIGGER fail_b BEFORE UPDATE ON detail WHEN old.collection_id=%d BEGIN "
                u"SELECT RAISE(ABORT, 'refused'); END",
                {B}));
  EXPECT_THROW(TkvCollectionLoader::ExcludeCollectionIds(Top, List(Ids{1, 2}), nullptr, Dir, lrtSongs), ESQLException);
  EXPECT_EQ(Stored(A, u"inclusions"), (Ids{1}));
  EXPECT_EQ(Stored(A, u"exclusions"), (Ids{}));
  EXPECT_EQ(Stored(B, u"inclusions"), (Ids{2}));
}

// A refresh pass of a list whose abort flag is set during the walk: the later collections are
// not evaluated and the pass is discarded (the list keeps what it showed).
class TCollectionSource : public TkvDataSourceSelector {
 public:
  explicit TCollectionSource(TkvBaseSelector* S) : TkvDataSourceSelector(S, false) {}
  String Dir;
  TkvCollectionLoadResultsProc Evaluate;
  // VisibleIDs serves twice: it holds the candidate rows while the loader fills CollectionIDs, and
  // is replaced by the result afterwards, so the order matters. The work goes into NewData, which
  // leaves what the list shows unchanged if the pass is discarded.
  void LoadDataOnThread(TkvThread* Thread, TkvSelectorRefreshOptions, const String&, int32_t,
                        TkvDataSourceData* NewData) override {
    for (int64_t ID : AllSongs) NewData->VisibleIDs->Add(ID);
    TkvCollectionLoader::LoadCollectionResults(Thread, Dir, *NewData, Evaluate);
    NewData->VisibleIDs->Assign(*NewData->CollectionIDs);
  }
};

class TCollectionList : public TkvBaseSelector {
 public:
  TCollectionList() : TkvBaseSelector(nullptr) {
    Source = new TCollectionSource(this);
    SetDataSource(Source);
  }
  // The refresh has ended when this returns, so a test can check Shown on the next line.
  void Open(int64_t CollectionID) {
    SetCollectionID(CollectionID);
    RefreshDataInline(nullptr);
  }
  Ids Shown() const { return Sorted(*Source->Data()->VisibleIDs); }
  TCollectionSource* Source;
};

// A media collection's "media_types" rule narrows its other rules to those types; a value that
// is not the editor's "(n,n,...)" counts as all types, as the media list reads it (a damaged
// part is not just passed over).
TEST_F(Collections, MediaTypesNarrowTheRulesAndADamagedValueCountsAsAllTypes) {
  // The evaluator takes the table's name, so a small media table beside the songs is enough.
  // Rowids follow the order of insertion, 1 to 4. Moon has type 1 but fails the title rule, so it
  // appears in no result.
  Songs->ExecSQL(u"CREATE TABLE media (title TEXT, media_type INTEGER)");
  Songs->ExecSQL(u"INSERT INTO media VALUES ('Sunrise', 1), ('Sunset', 2), ('Sunday', 3), ('Moon', 1)");
  // Spaces inside the brackets are accepted. A missing bracket, a part that is no number or text
  // after the closing bracket drops the whole filter, which leaves all three titles with "Sun".
  // "(4)" is well formed and names a type no row has, so it gives nothing rather than everything.
  const struct {
    const char16_t* Types;
    Ids Want;
  } Cases[] = {{u"(1,3)", {1, 3}}, {u"( 2 )", {2}}, {u"(1,x,3)", {1, 2, 3}}, {u"1,3", {1, 2, 3}}, {u"(1,3", {1, 2, 3}},
               {u"", {1, 2, 3}},   {u"(4)", {}},    {u"(1);--)", {1, 2, 3}}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(C.Types));
    const int64_t ID = Collection(-1001, {}, {}, true, 0,
                                  {{u"title", ccStartsWith, u"Sun", u""}, {u"media_types", ccIs, C.Types, u""}});
    TkvDataSourceDataBase Data(false);
    Data.CollectionID = ID;
    for (int64_t Row = 1; Row <= 4; ++Row) Data.VisibleIDs->Add(Row);
    TkvCollectionLoader::LoadCollectionResults(
        Thread.get(), Dir, Data,
        [&](TkvThread* T, TkvDataSourceDataBase& D, TkvDataSet& Details, TkvDataSet& Rules, TkvInt64List& Results) {
          EvaluateWordKeyRules(T, *Songs, u"media", D, Details, Rules, Results, SongFlags, SongFlagsHigh);
        });
    EXPECT_EQ(Sorted(*Data.CollectionIDs), C.Want);
  }
}

TEST_F(Collections, AnAbortDuringTheWalkDiscardsThePass) {
  const int64_t Top = Folder();
  const int64_t First = Collection(Top, {1}, {}, true, 0, {{u"words", ccContains, u"amazing", u""}});
  Collection(Top, {2}, {}, true, 0, {{u"words", ccContains, u"holy", u""}});
  const int64_t Plain = Collection(-1001, {7}, {});
  TCollectionList ListControl;
  ListControl.Source->Dir = Dir;
  std::vector<int64_t> Evaluated;
  bool AbortAtFirst = false;
  ListControl.Source->Evaluate = [&](TkvThread* T, TkvDataSourceDataBase& Data, TkvDataSet& Details, TkvDataSet& Rules,
                                     TkvInt64List& Results) {
    // Notes which collections reach the evaluator, so that the last check can tell an early stop
    // from a full walk whose result was thrown away.
    Evaluated.push_back(Details.FieldByName(u"rowid")->AsInt64());
    EvaluateWordKeyRules(T, *Songs, u"song", Data, Details, Rules, Results, SongFlags, SongFlagsHigh);
    // What a new request does while the pass loads.
    if (AbortAtFirst) T->SetAbortThread(true);
  };
  ListControl.Open(Plain);
  EXPECT_EQ(ListControl.Shown(), (Ids{7}));
  ListControl.Open(Top);
  // The first rule finds 1, 4 and 6, the second finds 8 and its collection includes 2. This full
  // pass proves that both collections are evaluated when nothing aborts.
  EXPECT_EQ(ListControl.Shown(), (Ids{1, 2, 4, 6, 8}));
  Evaluated.clear();
  AbortAtFirst = true;
  // This collection has no rules, so the evaluator is not called and the flag stays unset even
  // though AbortAtFirst is true. It puts {7} on show, which the aborted pass must then leave in
  // place.
  ListControl.Open(Plain);  // no rules: shown as before
  AbortAtFirst = true;
  ListControl.Open(Top);
  EXPECT_EQ(Evaluated, (std::vector<int64_t>{First}));
  EXPECT_EQ(ListControl.Shown(), (Ids{7}));
}

// Stored id lists and rule rows of any shape: every load ends (by its result or an SQL error of
// a rule that names no column), shows no stored exclusion of the node, and shows only rows
// of the library and inclusions. Run under the address checker, nothing leaks.
TEST_F(Collections, MutatedStoredListsAndRules) {
  // The seed is fixed and Pick takes a plain remainder, since the standard distributions may
  // differ between libraries. A failing round therefore comes back on each run.
  std::mt19937 Rng(20261231);
  // N has to be above 0. The rounds pick from Colls, so the loop below must produce at least one
  // collection.
  auto Pick = [&](int32_t N) { return int32_t(Rng() % uint32_t(N)); };
  const int64_t Top = Folder();
  std::vector<int64_t> Nodes = {Top};
  std::vector<int64_t> Colls;
  // A parent may be any node made so far, a collection included, so the tree can have shapes that
  // no editor would make.
  for (int32_t I = 0; I < 6; ++I) {
    const int64_t Parent = Nodes[size_t(Pick(int32_t(Nodes.size())))];
    if (Pick(3) == 0) {
      Nodes.push_back(Folder(Parent));
    } else {
      Colls.push_back(Collection(Parent, {}, {}));
      Nodes.push_back(Colls.back());
    }
  }
  const std::vector<String> Fields = {u"title",  u"author", u"words",     u"word.words", u"any field",   u"media_types",
                                      u"nosuch", u"a.b.c",  u"title\"--", u"",           u"translation", u"TITLE"};
  const std::vector<String> Values = {u"amazing",
                                      u"gr%",
                                      u"%",
                                      u"_",
                                      u"'",
                                      u"\\",
                                      u"\"",
                                      u"a b c",
                                      u"(1,x,3)",
                                      u"",
                                      String(300, u'x'),
                                      u"'); DROP TABLE song; --",
                                      u"holy \"holy"};
  for (int32_t Round = 0; Round < 150; ++Round) {
    const int64_t C = Colls[size_t(Pick(int32_t(Colls.size())))];
    switch (Pick(4)) {
      case 0: {  // an id list of any bytes
        std::string Bytes(size_t(Pick(60)), '\0');
        // About a third of the bytes are arbitrary, a third are 0 to 9 and a third are 0. The
        // small and zero bytes are needed for some 8-byte values to come out as ids of real songs;
        // arbitrary bytes alone would hardly ever do so.
        for (char& B : Bytes) B = char(Pick(3) == 0 ? Pick(256) : (Pick(2) ? Pick(10) : 0));
        TMemoryStream M;
        M.WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
        M.SetPosition(0);
        Coll->UpdateBlob(
            SQLFormat(u"UPDATE detail SET %s=? WHERE collection_id=%d", {Pick(2) ? u"inclusions" : u"exclusions", C}),
            M);
        break;
      }
      case 1: {  // a rule row
        // Rules hang on the detail rowid, not on the collection's id, so it is looked up first.
        // They are never removed, so a collection gathers more of them over the rounds. Pick(20) -
        // 4 gives -4 to 15, which goes past the known numbers 0 to 12 on both sides.
        const int64_t Detail =
            Coll->ExecSQLResultInt(SQLFormat(u"SELECT rowid FROM detail WHERE collection_id=%d", {C}));
        Coll->ExecSQL(SQLFormat(
            u"INSERT INTO condition (detail_id, field, condition, value1, value2) VALUES (%d, %s, %d, %s, %s)",
            {Detail, QuotedStr(Fields[size_t(Pick(int32_t(Fields.size())))]), Pick(20) - 4,
             QuotedStr(Values[size_t(Pick(int32_t(Values.size())))]),
             QuotedStr(Values[size_t(Pick(int32_t(Values.size())))])}));
        break;
      }
      case 2:
        // Match type 2 is neither the All nor the Any value used elsewhere, so the evaluator also
        // meets a number it does not expect.
        Coll->ExecSQL(
            SQLFormat(u"UPDATE detail SET use_rules=%d, match_type=%d WHERE collection_id=%d", {Pick(2), Pick(3), C}));
        break;
      default: {  // any parent, loops among folders included
        const int64_t Node = Nodes[size_t(Pick(int32_t(Nodes.size())))];
        const int64_t Parent = Nodes[size_t(Pick(int32_t(Nodes.size())))];
        // A node can become its own ancestor this way, and the loader's walk still has to end. Top
        // alone keeps its parent.
        if (Node != Top) Coll->ExecSQL(SQLFormat(u"UPDATE collection SET parent_id=%d WHERE rowid=%d", {Parent, Node}));
        break;
      }
    }
    const int64_t Node = Nodes[size_t(Pick(int32_t(Nodes.size())))];
    const TkvCollectionLoadContext Ctx = TkvCollectionLoadContext(Pick(3));
    Ids Visible;
    for (int64_t ID : AllSongs)
      if (Pick(3)) Visible.push_back(ID);
    Ids Shown;
    try {
      Shown = Load(Node, Ctx, Visible);
    } catch (const ESQLException&) {
      continue;  // a rule naming a qualified column that is not there
    }
    // In the other two contexts it is enough that the load ends; the checks below compare with the
    // combined result.
    if (Ctx != clcAll) continue;
    // What the node's collections store, read as the loader reads it.
    TkvDataSourceDataBase Probe(false);
    // The same node is read again for its stored lists only. A null evaluator will do, because
    // these two contexts use no rules.
    Probe.CollectionID = Node;
    std::set<int64_t> Included, Excluded;
    for (TkvCollectionLoadContext C2 : {clcInclusions, clcExclusions}) {
      Probe.CollectionLoadCtx = C2;
      // Drops the list of the previous round, so that inclusions cannot be counted among the
      // exclusions.
      Probe.CollectionIDs.reset();
      TkvCollectionLoader::LoadCollectionResults(Thread.get(), Dir, Probe, nullptr);
      for (int64_t ID : Sorted(*Probe.CollectionIDs)) (C2 == clcInclusions ? Included : Excluded).insert(ID);
    }
    for (int64_t ID : Shown) {
      EXPECT_FALSE(Excluded.count(ID)) << "round " << Round << " shows excluded " << ID;
      // The rows an Any rule's SQL selects come from the whole table.
      EXPECT_TRUE(Included.count(ID) || std::count(AllSongs.begin(), AllSongs.end(), ID))
          << "round " << Round << " shows " << ID;
    }
  }
  // The library itself is untouched.
  EXPECT_EQ(Songs->ExecSQLResultInt(u"SELECT count(*) FROM song"), 8);
}

// The song list's word rules on the seeded corpus of 500 songs, beside what the songs' own texts
// say: "contains amazing gr" on the lyrics, "does not contain amazing" on any field.
TEST(CollectionsCorpus, WordRulesMatchTheSongsTexts) {
  const String Dir = songcorpus::CopyCorpus(500, UTF8ToUTF16(lmrtest::MakeTempDir("corpus")) + u"/");
  std::unique_ptr<TkvSQLDB> Songs = TlmDatabase::OpenFileTypeDB(Dir, ptSong);
  const TkvWordKeyFlags Flags[] = {
      {2, u"title", false, true, u"Title", String()},
      {4, u"author", false, true, u"Author", String()},
      {8, u"copyright", false, true, u"Copyright", String()},
      {64, u"administrator", false, true, u"Administrator", String()},
      {128, u"reference_number", false, true, u"Song Number", String()},
      {1, u"word.words", true, true, u"Words", u"LEFT JOIN word ON song.rowid=word.song_id"},
  };
  Ids WithAmazingGr, WithoutAmazing;
  for (int32_t I = 1; I <= 500; ++I) {
    const songcorpus::TCorpusSong Song = songcorpus::MakeSong(I);
    TStringList Lyrics, All;
    for (const String& Line : Song.Lines) SplitWordsToList(Line, 1, Lyrics);
    // The number 2 is given for all five fields because All is only searched for a word, never for
    // the field it came from. With the lyrics added below, All covers the same texts as "any
    // field".
    for (const String& Text : {Song.Title, Song.Author, Song.Copyright, Song.Administrator, Song.ReferenceNumber})
      SplitWordsToList(Text, 2, All);
    for (int32_t W = 0; W < Lyrics.Count(); ++W) All.Add(Lyrics.Get(W));
    bool Gr = false;
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // word begins with "gr"; "grace" counts and "ingrate" does not.
    for (int32_t W = 0; W < Lyrics.Count(); ++W) Gr = Gr || Lyrics.Get(W).rfind(u"gr", 0) == 0;
    if (Gr && Lyrics.IndexOf(u"amazing") >= 0) WithAmazingGr.push_back(I);
    if (All.IndexOf(u"amazing") < 0) WithoutAmazing.push_back(I);
  }
  // Also guards the call of front() below, which needs a list that is not empty, and keeps the
  // comparison from passing on next to nothing.
  ASSERT_GE(WithAmazingGr.size(), 20u);  // songs 7 and 13 of every 25 at least

  TkvSQLDB Coll(Dir + cCollectionsDBFileName, false, String());
  // Does the work of the fixture's Collection() for a collection with exactly one rule, rules on
  // and match type 0.
  auto AddCollection = [&](const String& Field, int32_t Condition, const String& Value, const Ids& Inclusions,
                           const Ids& Exclusions) {
    Coll.ExecSQL(u"INSERT INTO collection (parent_id, collection_type, name) VALUES (-1001, 1, 'c')");
    const int64_t ID = Coll.GetLastInsertRowID();
    Coll.ExecSQL(SQLFormat(u"INSERT INTO detail (collection_id, use_rules, match_type) VALUES (%d, 1, 0)", {ID}));
    const int64_t Detail = Coll.GetLastInsertRowID();
    Coll.ExecSQL(SQLFormat(u"INSERT INTO condition (detail_id, field, condition, value1) VALUES (%d, %s, %d, %s)",
                           {Detail, QuotedStr(Field), Condition, QuotedStr(Value)}));
    for (const auto& [Column, Values] : {std::pair{u"inclusions", Inclusions}, std::pair{u"exclusions", Exclusions}}) {
      List L(Values);
      TMemoryStream M;
      L.SaveToStream(M);
      M.SetPosition(0);
      Coll.UpdateBlob(SQLFormat(u"UPDATE detail SET %s=? WHERE collection_id=%d", {String(Column), ID}), M);
    }
    return ID;
  };
  auto Thread = TThread::Create<TIdleThread>();
  auto Load = [&](int64_t Node) {
    TkvDataSourceDataBase Data(false);
    Data.CollectionID = Node;
    // All 500 rows are candidates. A "does not contain" rule picks from the candidates, so a
    // shorter list here would no longer equal WithoutAmazing.
    Songs->ExecSQLWithIntArray(u"SELECT rowid FROM song", *Data.VisibleIDs, false, slaCopy);
    TkvCollectionLoader::LoadCollectionResults(
        Thread.get(), Dir, Data,
        [&](TkvThread* T, TkvDataSourceDataBase& D, TkvDataSet& Details, TkvDataSet& Rules, TkvInt64List& Results) {
          // The 5 is the last index of the six entries in Flags and has to change together with
          // them.
          EvaluateWordKeyRules(T, *Songs, u"song", D, Details, Rules, Results, Flags, 5);
        });
    return Sorted(*Data.CollectionIDs);
  };

  const int64_t Excluded = WithAmazingGr.front();
  Ids Expected = WithAmazingGr;
  Expected.erase(std::find(Expected.begin(), Expected.end(), Excluded));
  // Song 3 comes from the inclusions and is added without a look, so it must be one the rule does
  // not find, or it would stand here twice. The sort matches the ascending order that Load
  // returns.
  Expected.push_back(3);
  std::sort(Expected.begin(), Expected.end());
  EXPECT_EQ(Load(AddCollection(u"words", ccContains, u"amazing gr", {3}, {Excluded})), Expected);
  EXPECT_EQ(Load(AddCollection(u"any field", ccDoesNotContain, u"amazing", {}, {})), WithoutAmazing);
}

}  // namespace
