#include "KV.ShapeList.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "KV.Int64List.h"
#include "KV.SQLDB.h"
#include "ShapeListTestSupport.h"
#include "System.Classes.h"
#include "TestXvfb.h"

using namespace shapelisttest;

namespace {

std::string Ids(const TkvInt64List& L) {
  std::string R;
  for (int32_t i = 0; i < L.Count(); ++i) R += (i ? "," : "") + std::to_string(static_cast<int64_t>(L.Items()[i]));
  return R;
}

std::string ShapeIdsOf(TkvShapeList& L, int64_t CategoryRowID) {
  TkvInt64List A;
  A.Add(99);  // replaced, not appended to
  L.LoadCategoryArray(CategoryRowID, A);
  return Ids(A);
}

bool Exists(const std::string& Path) { return std::filesystem::exists(Path); }

// Every table and index the gallery's database is made of.
const char* const kSchemaObjects =
    "category,category_Index01,file,file_Index01,file_category,file_category_Index01,file_category_Index02,"
    "file_category_Index03,shape_item,shape_item_Index01,shape_item_Index02,word_key,word_key_Index01,"
    "word_key_Index02,word_key_Index03,word_list,word_list_Index01,word_list_Index02";

std::string SchemaObjects(TkvSQLBase& DB) {
  return Rows(DB, u"SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name");
}

}  // namespace

// A first opening makes the database and imports the main list as file 1, the further
// lists in name order after it; a category used in two lists (named in another case) is
// one category row listed once per list; shapes keep the XML of their element.
TEST(KvShapeList, FirstOpeningImportsTheListsInOrder) {
  TGalleryFolder G;
  G.WriteStandardLists();
  auto L = G.Open();
  TkvSQLDB& DB = *L->DB();
  EXPECT_EQ(L->DBFileName(), G.DBFile());
  EXPECT_EQ(Rows(DB, u"SELECT rowid, filename FROM file ORDER BY rowid"),
            "1|KV.ShapesList.xml,2|a.List.xml,3|b.List.xml");
  EXPECT_EQ(Rows(DB, u"SELECT rowid, name FROM category ORDER BY rowid"), "1|Basic,2|Arrows,3|Flowchart");
  EXPECT_EQ(Categories(*L), "Basic=1,Arrows=2,Basic=1,Flowchart=3");
  EXPECT_EQ(Rows(DB, u"SELECT file_id, category_id, order_index FROM file_category ORDER BY rowid"),
            "1|1|1,1|2|2,2|1|1,3|3|1");
  EXPECT_EQ(Rows(DB, u"SELECT rowid, name, type, order_index FROM shape_item ORDER BY rowid"),
            "1|Square|0|1,2|Star|1|2,3|Triangle|0|3,4|Right|0|1,5|Circle|0|1,6|Process|0|1");
  EXPECT_EQ(Rows(DB, u"SELECT xml FROM shape_item WHERE rowid IN (1, 2, 3) ORDER BY rowid"),
            "<spPr><prstGeom prst=\"rect\"/></spPr>,"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect width=\"10\" "
            "height=\"10\"/></svg>,"
            "<SPPR><prstGeom prst=\"triangle\"/></SPPR>");
  const int64_t Stored = DB.ExecSQLResultInt(u"SELECT modified_date FROM file WHERE rowid=2");
  TDateTime Local = 0;
  ASSERT_TRUE(FileAge(UTF8ToUTF16(G.Path("a.List.xml")), Local));
  EXPECT_EQ(Stored, DateTimeToSQLTime(Local));

  // One category: its shapes by file, then by position. All: by file, then by position
  // only, so the first shape of the second category comes before the second of the first.
  EXPECT_EQ(ShapeIdsOf(*L, 1), "1,2,3,5");
  const std::string All = ShapeIdsOf(*L, 0);
  EXPECT_TRUE(All == "1,4,2,3,5,6" || All == "4,1,2,3,5,6") << All;
  EXPECT_EQ(ShapeIdsOf(*L, 77), "");
  // Out of range: 0 and empty.
  EXPECT_EQ(L->GetCategoryID(-1), 0);
  EXPECT_EQ(L->GetCategoryID(4), 0);
  EXPECT_EQ(L->GetCategoryName(4), u"");

  TStringList Names;
  Names.Add(u"old");
  int32_t Changes = 0;
  Names.OnChange = [&](TObject*) { ++Changes; };
  L->SetCategories(Names);
  EXPECT_EQ(UTF16ToUTF8(Names.CommaText()), "Basic,Arrows,Basic,Flowchart");
  EXPECT_EQ(Changes, 1);
}

// Tag words go into word_list once each, lower-cased, with keys of field flag 1; names
// with quotes are stored as written; items missing a part, and category elements without
// any item taken, make no rows and use up no position.
TEST(KvShapeList, WordsQuotesAndSkippedItems) {
  TGalleryFolder G;
  G.Write("KV.ShapesList.xml", kDecl +
                                   "<shapes><shapelist>"
                                   "<ignored><item name=\"Lost\"><spPr/></item></ignored>"
                                   "<category name=\"None taken\">"
                                   "<item name=\"\" tags=\"unnamed\"><spPr/></item>"
                                   "<item name=\"Empty\" tags=\"empty\"/>"
                                   "<item name=\"Prefixed\" tags=\"prefixed\"><a:spPr xmlns:a=\"urn:a\"/></item>"
                                   "<item name=\"Other\" tags=\"other\"><prstGeom/></item>"
                                   "<Item name=\"Capital\"><spPr/></Item>"
                                   "</category>"
                                   "<category name=\"O'Brien's &quot;&quot;\">"
                                   "<item name=\"Saint's &quot;cross&quot;\" tags=\"Cross cross, it's\"><spPr/></item>"
                                   "<item name=\"Plain\"><svg/></item>"
                                   "</category>"
                                   "</shapelist></shapes>");
  auto L = G.Open();
  TkvSQLDB& DB = *L->DB();
  EXPECT_EQ(Categories(*L), "O'Brien's \"\"=1");
  EXPECT_EQ(Rows(DB, u"SELECT name FROM category"), "O'Brien's \"\"");
  EXPECT_EQ(Rows(DB, u"SELECT order_index FROM file_category"), "1");
  EXPECT_EQ(Rows(DB, u"SELECT name, type, order_index FROM shape_item ORDER BY rowid"),
            "Saint's \"cross\"|0|1,Plain|1|2");
  EXPECT_EQ(Rows(DB, u"SELECT word FROM word_list ORDER BY word"), "cross,its");
  EXPECT_EQ(Rows(DB,
                 u"SELECT k.link_id, w.word, k.field_flag FROM word_key k JOIN word_list w ON w.rowid=k.word_list_id "
                 u"ORDER BY w.word"),
            "1|cross|1,1|its|1");
}

// Only a list whose time moved past its two-second step is imported again: under its old
// file row, with new shape rows; the words and categories only it used go, and the
// database is compacted.
TEST(KvShapeList, ChangedListIsImportedAgainUnderItsRow) {
  TGalleryFolder G;
  G.Write("KV.ShapesList.xml", kMainList);
  // A large first version, so that removing it frees pages.
  std::string Big = kDecl + "<shapes><shapelist><category name=\"Many\">";
  for (int i = 0; i < 200; ++i)
    Big += "<item name=\"M" + std::to_string(i) + "\" tags=\"many w" + std::to_string(i) +
           "\"><spPr><prstGeom prst=\"" + std::string(400, 'x') + "\"/></spPr></item>";
  Big += "</category></shapelist></shapes>";
  G.Write("a.List.xml", Big);
  G.Write("b.List.xml", kListB);
  G.Open();
  const int64_t SizeBefore = static_cast<int64_t>(std::filesystem::file_size(G.Path("shapes.1.db")));

  struct TCase {
    int64_t Sec;
    long NSec;
    bool Imported;
  };
  // Sub-seconds and an odd second stay in kT0's step; kT0 + 2 is the next one.
  const TCase Cases[] = {{kT0, 500000000, false}, {kT0 + 1, 999000000, false}, {kT0 + 2, 0, true}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Sec - kT0) + "." + std::to_string(C.NSec));
    G.Write("a.List.xml", kListA, C.Sec, C.NSec);
    auto L = G.Open();
    TkvSQLDB& DB = *L->DB();
    EXPECT_EQ(Rows(DB, u"SELECT rowid, filename FROM file ORDER BY rowid"),
              "1|KV.ShapesList.xml,2|a.List.xml,3|b.List.xml");
    if (!C.Imported) {
      EXPECT_EQ(DB.ExecSQLResultInt(u"SELECT count(*) FROM shape_item s JOIN file_category f ON "
                                    u"f.rowid=s.file_category_id WHERE f.file_id=2"),
                200);
      continue;
    }
    EXPECT_EQ(Rows(DB,
                   u"SELECT s.rowid, s.name FROM shape_item s JOIN file_category f ON "
                   u"f.rowid=s.file_category_id WHERE f.file_id=2"),
              "206|Circle");
    EXPECT_EQ(Rows(DB, u"SELECT name FROM category ORDER BY rowid"), "Basic,Arrows,Flowchart");
    EXPECT_EQ(Categories(*L), "Basic=1,Arrows=2,Basic=1,Flowchart=4");
    EXPECT_EQ(DB.ExecSQLResultInt(u"SELECT count(*) FROM word_list WHERE word='many' OR word LIKE 'w%'"), 0);
    EXPECT_EQ(DB.ExecSQLResultInt(u"SELECT count(*) FROM word_list WHERE word='round'"), 1);
    EXPECT_EQ(DB.ExecSQLResultInt(u"PRAGMA freelist_count"), 0);
    EXPECT_LT(static_cast<int64_t>(std::filesystem::file_size(G.Path("shapes.1.db"))), SizeBefore);
  }
}

// A list that is gone loses its rows at the next opening; without the main list nothing is
// synchronised at all and the gallery shows what it had.
TEST(KvShapeList, RemovedListsGoButNotWithoutTheMainList) {
  TGalleryFolder G;
  G.WriteStandardLists();
  G.Open();
  std::filesystem::remove(G.Path("b.List.xml"));
  {
    auto L = G.Open();
    TkvSQLDB& DB = *L->DB();
    EXPECT_EQ(Rows(DB, u"SELECT rowid FROM file ORDER BY rowid"), "1,2");
    EXPECT_EQ(Rows(DB, u"SELECT name FROM category ORDER BY rowid"), "Basic,Arrows");
    EXPECT_EQ(DB.ExecSQLResultInt(u"SELECT count(*) FROM shape_item WHERE name='Process'"), 0);
    EXPECT_EQ(DB.ExecSQLResultInt(u"SELECT count(*) FROM word_list WHERE word='process'"), 0);
    EXPECT_EQ(DB.ExecSQLResultInt(u"SELECT count(*) FROM word_list WHERE word='box'"), 1);  // Square's
    EXPECT_EQ(Rows(DB, u"PRAGMA foreign_key_check"), "");
  }
  std::filesystem::remove(G.Path("KV.ShapesList.xml"));
  std::filesystem::remove(G.Path("a.List.xml"));
  auto L = G.Open();
  EXPECT_EQ(Rows(*L->DB(), u"SELECT rowid FROM file ORDER BY rowid"), "1,2");
  EXPECT_EQ(Categories(*L), "Basic=1,Arrows=2,Basic=1");
}

// A list that cannot be read as XML abandons the whole synchronisation, as does a main list
// that cannot be imported; a further list without the declaration only loses its old rows.
TEST(KvShapeList, BadListsRollBackOrDropOnlyThemselves) {
  const std::string Malformed = kDecl + "<shapes><shapelist><category name=\"X\">";
  const std::string NoDeclaration = kListA.substr(kDecl.size());
  const std::string NoShapeList = kDecl + "<shapes><other/></shapes>";
  const std::string CommentFirst = kDecl + "<!-- a comment -->" + kListA.substr(kDecl.size());
  struct TCase {
    const char* Name;
    std::string File;
    std::string Text;
    const char* Files;  // file rows after the next opening
  };
  const TCase Cases[] = {
      {"malformed main", "KV.ShapesList.xml", Malformed, "1,2,3"},
      {"main without declaration", "KV.ShapesList.xml", NoDeclaration, "1,2,3"},
      {"main without shapelist", "KV.ShapesList.xml", NoShapeList, "1,2,3"},
      {"malformed further", "a.List.xml", Malformed, "1,2,3"},
      {"further without declaration", "a.List.xml", NoDeclaration, "1"},
      {"further with a comment second", "a.List.xml", CommentFirst, "1"},
      {"further without shapelist", "a.List.xml", NoShapeList, "1"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TGalleryFolder G;
    G.WriteStandardLists();
    G.Open();
    // Besides the bad list, b goes: that part of the change is kept only when the
    // synchronisation goes through.
    std::filesystem::remove(G.Path("b.List.xml"));
    G.Write(C.File, C.Text, kT0 + 10);
    auto L = G.Open();
    TkvSQLDB& DB = *L->DB();
    EXPECT_EQ(Rows(DB, u"SELECT rowid FROM file ORDER BY rowid"), C.Files);
    EXPECT_EQ(Rows(DB, u"PRAGMA foreign_key_check"), "");
    EXPECT_EQ(DB.TransCount(), 0);
    if (std::string(C.Files) == "1,2,3") {
      EXPECT_EQ(Categories(*L), "Basic=1,Arrows=2,Basic=1,Flowchart=3");
    }
  }
}

// The declaration is found behind a byte-order mark, in UTF-8 and in UTF-16 of either
// byte order; without it such a list is not imported either.
TEST(KvShapeList, DeclarationBehindAByteOrderMark) {
  auto UTF16 = [](const std::string& Text, bool LittleEndian) {
    std::string R = LittleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t C : UTF8ToUTF16(Text)) {
      const char Lo = char(C & 0xFF), Hi = char(C >> 8);
      R += LittleEndian ? std::string{Lo, Hi} : std::string{Hi, Lo};
    }
    return R;
  };
  const std::string Body = kListA.substr(kDecl.size());
  const std::string Decl16 = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n";
  struct TCase {
    const char* Name;
    std::string Bytes;
    const char* Files;
  } Cases[] = {
      {"UTF-8", "\xEF\xBB\xBF" + kListA, "1,2"},
      {"UTF-16LE", UTF16(Decl16 + Body, true), "1,2"},
      {"UTF-16BE", UTF16(Decl16 + Body, false), "1,2"},
      {"UTF-16LE without declaration", UTF16(Body, true), "1"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TGalleryFolder G;
    G.Write("KV.ShapesList.xml", kMainList);
    G.Write("a.List.xml", C.Bytes);
    auto L = G.Open();
    EXPECT_EQ(Rows(*L->DB(), u"SELECT rowid FROM file ORDER BY rowid"), C.Files);
    if (std::string(C.Files) == "1,2") {
      EXPECT_EQ(Rows(*L->DB(), u"SELECT name FROM shape_item WHERE rowid=5"), "Circle");
    }
  }
}

// A main list the gallery cannot import on its first opening leaves the database empty.
TEST(KvShapeList, FirstOpeningWithoutImportableMainList) {
  TGalleryFolder G;
  G.Write("KV.ShapesList.xml", kMainList.substr(kDecl.size()));
  G.Write("a.List.xml", kListA);
  auto L = G.Open();
  EXPECT_EQ(Rows(*L->DB(), u"SELECT count(*) FROM file"), "0");
  EXPECT_EQ(L->CategoryCount(), 0);
  EXPECT_EQ(SchemaObjects(*L->DB()), kSchemaObjects);
}

// When any schema statement fails, the first opening raises and leaves no database; the
// next one builds the whole schema and imports the lists.
TEST(KvShapeList, FailedSchemaStatementLeavesNoDatabase) {
  const int32_t N = static_cast<int32_t>(TkvShapeList::SchemaStatements().size());
  for (int32_t Fail = 0; Fail < N; ++Fail) {
    SCOPED_TRACE("statement " + std::to_string(Fail));
    TGalleryFolder G;
    G.WriteStandardLists();
    {
      TkvShapeList L(G.MainFile(), G.FurtherMask());
      L.SetSchemaStatementHookForTesting([Fail](int32_t Index) {
        if (Index == Fail) throw Exception(u"disk full");
      });
      EXPECT_THROW(L.Init(), Exception);
    }
    EXPECT_FALSE(Exists(G.Path("shapes.1.db")));
    EXPECT_FALSE(Exists(G.Path("shapes.1.db.tmp")));
    auto L = G.Open();
    EXPECT_EQ(SchemaObjects(*L->DB()), kSchemaObjects);
    EXPECT_EQ(Rows(*L->DB(), u"SELECT rowid FROM file ORDER BY rowid"), "1,2,3");
  }
}

// Runs in a process of its own, started by KilledFirstOpeningLeavesNoDatabase: a first
// opening of the gallery in LMR_SHAPELIST_CHILD_DIR that is killed just before schema
// statement LMR_SHAPELIST_CHILD_KILL_AT.
TEST(KvShapeListChild, DISABLED_KilledWhileMakingTheSchema) {
  const char* Dir = std::getenv("LMR_SHAPELIST_CHILD_DIR");
  const char* At = std::getenv("LMR_SHAPELIST_CHILD_KILL_AT");
  if (!Dir || !At) GTEST_SKIP() << "started by KvShapeList.KilledFirstOpeningLeavesNoDatabase";
  const std::string Folder = Dir;
  TkvShapeList L(UTF8ToUTF16(Folder + "/KV.ShapesList.xml"), UTF8ToUTF16(Folder + "/*.List.xml"));
  const int32_t KillAt = std::atoi(At);
  L.SetSchemaStatementHookForTesting([KillAt](int32_t Index) {
    if (Index == KillAt) ::kill(::getpid(), SIGKILL);
  });
  L.Init();
}

// A first opening killed part-way through the schema leaves no database under its name
// (only the temporary file and its journal); the next opening builds it whole.
TEST(KvShapeList, KilledFirstOpeningLeavesNoDatabase) {
  const int32_t N = static_cast<int32_t>(TkvShapeList::SchemaStatements().size());
  for (int32_t KillAt : {1, N / 2, N - 1}) {
    SCOPED_TRACE("killed at statement " + std::to_string(KillAt));
    TGalleryFolder G;
    G.WriteStandardLists();
    // Handed over in the child's own environment: the shape list opened by the last round may
    // still run threads that read this one.
    const int Rc = lmrtest::RunSelf("KvShapeListChild.DISABLED_KilledWhileMakingTheSchema",
                                    {{"LMR_SHAPELIST_CHILD_DIR", G.Dir},
                                     {"LMR_SHAPELIST_CHILD_KILL_AT", std::to_string(KillAt)},
                                     {"GTEST_ALSO_RUN_DISABLED_TESTS", "1"}},
                                    {});
    ASSERT_EQ(Rc, 128 + SIGKILL);
    EXPECT_FALSE(Exists(G.Path("shapes.1.db")));
    EXPECT_TRUE(Exists(G.Path("shapes.1.db.tmp")));
    auto L = G.Open();
    EXPECT_EQ(SchemaObjects(*L->DB()), kSchemaObjects);
    EXPECT_EQ(Rows(*L->DB(), u"SELECT rowid FROM file ORDER BY rowid"), "1,2,3");
    EXPECT_EQ(Rows(*L->DB(), u"PRAGMA integrity_check"), "ok");
    EXPECT_FALSE(Exists(G.Path("shapes.1.db.tmp")));
    EXPECT_FALSE(Exists(G.Path("shapes.1.db.tmp-journal")));
  }
}

// Truncated and mangled further lists: the opening never raises and the database stays
// whole. A truncated list does not parse, so the gallery keeps the list's previous rows
// until the whole text is there.
TEST(KvShapeList, TruncatedAndMangledListsNeverBreakTheGallery) {
  TGalleryFolder G;
  G.WriteStandardLists();
  G.Open();
  const std::string Source = kDecl +
                             "<shapes><shapelist>"
                             "<category name=\"Fuzz\"><item name=\"One\" tags=\"one &amp; only\"><spPr><prstGeom "
                             "prst=\"rect\"/></spPr></item><item name=\"Two\"><svg width=\"1\"/></item></category>"
                             "<category name=\"More\"><item name=\"Three\" tags=\"three\"><spPr/></item></category>"
                             "</shapelist></shapes>";
  int64_t Sec = kT0;
  // Opens the gallery over Text as list b; the names of b's shapes afterwards.
  auto Open = [&](const std::string& Text) -> std::string {
    Sec += 2;
    G.Write("b.List.xml", Text, Sec);
    std::unique_ptr<TkvShapeList> L;
    EXPECT_NO_THROW(L = G.Open());
    if (!L) return "raised";
    TkvSQLDB& DB = *L->DB();
    EXPECT_EQ(DB.TransCount(), 0);
    EXPECT_EQ(Rows(DB, u"PRAGMA foreign_key_check"), "");
    EXPECT_EQ(Rows(DB, u"SELECT rowid FROM file WHERE rowid IN (1, 2)"), "1,2");
    EXPECT_EQ(Rows(DB, u"SELECT name FROM shape_item WHERE rowid<=5 ORDER BY rowid"),
              "Square,Star,Triangle,Right,Circle");
    return Rows(DB,
                u"SELECT s.name FROM shape_item s JOIN file_category f ON f.rowid=s.file_category_id "
                u"WHERE f.file_id=3 ORDER BY s.rowid");
  };
  for (size_t Cut = 0; Cut < Source.size(); Cut += 3) {
    SCOPED_TRACE("cut at " + std::to_string(Cut));
    ASSERT_EQ(Open(Source.substr(0, Cut)), "Process");
  }
  ASSERT_EQ(Open(Source), "One,Two,Three");
  std::mt19937 Rng(7);
  for (int i = 0; i < 150; ++i) {
    std::string Text = Source;
    for (int k = 0; k < 3; ++k) Text[Rng() % Text.size()] = "<>/=\"&' \x01\xC3"[Rng() % 10];
    SCOPED_TRACE(Text);
    Open(Text);
  }
}
