// The lists' settings store on a real collections database made by the profile: what the
// first and later saves write, the sort and layouts a second list reads back, the shared
// settings ids, and documents from elsewhere (foreign, damaged, hostile) that must change
// nothing.
#include "KVctrl.BaseSelector.FMX.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "KV.DataSet.h"
#include "KV.LibraryConsts.h"
#include "KV.SQLiteDB.h"
#include "LM.Database.h"
#include "System.Classes.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "TestRoot.h"

namespace {

// A list data source whose inline passes give every collection three rows and record the
// order each pass was asked for.
class TSettingsSource : public TkvDataSourceSelector {
 public:
  explicit TSettingsSource(TkvBaseSelector* S) : TkvDataSourceSelector(S, false) {}
  std::vector<String> Orders;
  void RequestRefresh(TkvSelectorRefreshOptions Options, bool) override {
    TkvDataSourceSelector::RequestRefresh(Options, true);
  }
  void LoadDataOnThread(TkvThread*, TkvSelectorRefreshOptions, const String&, int32_t,
                        TkvDataSourceData* NewData) override {
    Orders.push_back(OrderByClause(*NewData));
    for (int32_t I = 1; I <= 3; ++I) NewData->VisibleIDs->Add(NewData->CollectionID * 100 + I);
  }
};

// A song list on the settings file with the layouts "Details" (columns a, b, c, and d, which
// may not be hidden), "Compact" (column a) and "Icons" (no columns); it keeps a zoom of its own in the layout
// document, as the thumbnail lists do.
class TSettingsList : public TkvBaseSelector {
 public:
  explicit TSettingsList(const String& File, int64_t User = 5) : TkvBaseSelector(nullptr) {
    SetDataSettingsFile(File);
    SetUserID(User);
    SetLibraryResourceType(lrtSongs);
    Source = new TSettingsSource(this);
    SetDataSource(Source);
    Details = new TkvSelectorLayout(this, u"Details", sltList);
    Details->SetAutoResizeColumnFlag(arcfNone);
    for (const char16_t* Name : {u"a", u"b", u"c"})
      new TkvSelectorColumn(Details, Name, Name, DefaultHeaderColumnOptions);
    new TkvSelectorColumn(Details, u"d", u"d", TkvHeaderColumnOptions{hcoResizable});
    Compact = new TkvSelectorLayout(this, u"Compact", sltList);
    new TkvSelectorColumn(Compact, u"a", u"a", DefaultHeaderColumnOptions);
    Icons = new TkvSelectorLayout(this, u"Icons", sltIcon);
  }

  std::vector<String> Shown() const {
    std::vector<String> Out;
    for (int32_t I = 0; I < Details->ColumnCount(); ++I)
      if (!Details->GetColumn(I)->Hidden()) Out.push_back(Details->GetColumn(I)->Name());
    return Out;
  }
  std::vector<String> Order() const {
    std::vector<String> Out;
    for (int32_t I = 0; I < Details->ColumnCount(); ++I) Out.push_back(Details->GetColumn(I)->Name());
    return Out;
  }
  TkvSelectorColumn* Column(const String& Name) const { return Details->FindColumnByName(Name); }
  void Hide(const String& Name, bool Hidden) {
    TkvSelectorColumn* C = Column(Name);
    C->SetOptions(Hidden ? C->Options() + TkvHeaderColumnOptions{hcoHidden}
                         : C->Options() - TkvHeaderColumnOptions{hcoHidden});
  }
  void Open(int32_t LibraryID, int64_t CollectionID) {
    SetLibraryID(LibraryID);
    SetCollectionID(CollectionID);
    RefreshDataInline(nullptr);
  }

  using TkvBaseSelector::LoadSettingsDocument;
  TSettingsSource* Source;
  TkvSelectorLayout* Details;
  TkvSelectorLayout* Compact;
  TkvSelectorLayout* Icons;
  String UserZoom = u"100";
  String ReadZoom;

 protected:
  void SaveLayoutSettingsExtra(TkvXMLDocument& Document, const IXMLNodeRef& Root) override {
    Document.AddElement(Root, u"userzoom", UserZoom);
  }
  void LoadLayoutSettingsExtra(TkvXMLDocument&, const IXMLNodeRef& Root) override {
    ReadZoom = VarToStr(Root->ChildValues(u"userzoom"));
  }
};

class SelectorSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = UTF8ToUTF16(lmrtest::MakeTempDir("settings")) + u"/";
    File = Dir + cCollectionsDBFileName;
    ASSERT_TRUE(TlmDatabase::CreateDB(5, File, String()));
  }
  int64_t Count(const String& SQL) {
    TkvSQLiteDB DB(File, true, String());
    return DB.ExecSQLResultInt(SQL);
  }
  String Document(int64_t LibraryID, int32_t DataType, int64_t User = 5) {
    TkvSQLiteDB DB(File, true, String());
    std::unique_ptr<TkvDataSet> T = DB.ExecSQLResultTable(
        Format(u"SELECT d.data FROM setting_data d JOIN setting s ON s.rowid = d.setting_id WHERE s.library_id=%d "
               u"AND s.user_id=%d AND d.data_type=%d",
               {LibraryID, User, DataType}));
    if (T->RecordCount() == 0) return String();
    T->First();
    TMemoryStream* M = T->FieldByName(u"data")->GetBlobStream();
    return UTF8ToUTF16(std::string_view(static_cast<const char*>(M->Memory()), size_t(M->Size())));
  }
  // Replaces what is stored for (LibraryID, user 5) by the given documents, byte for byte.
  void Store(int64_t LibraryID, const std::string& Sort, const std::string& Layout) {
    TkvSQLiteDB DB(File, false, String());
    DB.BeginTransaction();
    DB.ExecSQL(Format(u"DELETE FROM setting WHERE library_id=%d", {LibraryID}));
    DB.ExecSQL(Format(u"INSERT INTO setting (library_id, user_id) VALUES (%d, 5)", {LibraryID}));
    const int64_t Row = DB.GetLastInsertRowID();
    const std::string* Docs[] = {&Sort, &Layout};
    for (int32_t Type = 0; Type < 2; ++Type) {
      TMemoryStream M;
      M.WriteBuffer(Docs[Type]->data(), int64_t(Docs[Type]->size()));
      DB.UpdateBlob(Format(u"INSERT INTO setting_data (setting_id, data_type, data) VALUES (%d, %d, ?)", {Row, Type}),
                    M);
    }
    DB.Commit();
  }
  String Dir;
  String File;
};

std::string SortDocument(const std::string& Field, const std::string& Order) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><settings version=\"1.0\" src=\"PC\"><sortfield>" + Field +
         "</sortfield><sortorder>" + Order + "</sortorder></settings>";
}

std::string LayoutDocument(const std::string& Columns,
                           const std::string& Root = "settings version=\"1.0\" src=\"PC\"") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + Root +
         "><layouts activelayout=\"details\"><layout name=\"Details\" resizesnapped=\"0\"><columns>" + Columns +
         "</columns></layout></layouts></" + Root.substr(0, Root.find(' ')) + ">";
}

// The first save of a collection makes one setting row and a sort and a layout row; later
// saves update those rows; nothing is kept for collection 0, without a resource type or
// settings file, or when the file is missing (no empty database is made in its place).
TEST_F(SelectorSettings, TheFirstSaveInsertsTheRowsLaterSavesUpdateThem) {
  TSettingsList L(File);
  L.Source->SetSortField(u"title");
  L.Open(-1, 7);
  L.SaveSettings(nullptr);
  EXPECT_EQ(Count(u"SELECT count(*) FROM setting"), 1);
  EXPECT_EQ(Count(u"SELECT count(*) FROM setting WHERE library_id=7 AND user_id=5"), 1);
  EXPECT_EQ(Count(u"SELECT count(*) FROM setting_data"), 2);
  EXPECT_EQ(Count(u"SELECT count(*) FROM setting_data WHERE data_type=0"), 1);
  const String Sort = Document(7, 0);
  EXPECT_NE(Sort.find(u"<sortfield>title</sortfield>"), String::npos) << UTF16ToUTF8(Sort);
  EXPECT_NE(Sort.find(u"<sortorder>0</sortorder>"), String::npos) << UTF16ToUTF8(Sort);
  EXPECT_EQ(Sort.rfind(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << UTF16ToUTF8(Sort);

  L.Source->SetSortOrder(soDescending);
  L.RefreshDataInline(nullptr);
  L.SaveSettings(nullptr);
  EXPECT_EQ(Count(u"SELECT count(*) FROM setting"), 1);
  EXPECT_EQ(Count(u"SELECT count(*) FROM setting_data"), 2);
  EXPECT_NE(Document(7, 0).find(u"<sortorder>1</sortorder>"), String::npos);

  // Another user of the profile has rows of their own.
  TSettingsList Other(File, 6);
  Other.Open(-1, 7);
  Other.SaveSettings(nullptr);
  EXPECT_EQ(Count(u"SELECT count(*) FROM setting"), 2);

  struct TCase {
    const char* Name;
    int64_t CollectionID;
    std::function<void(TSettingsList&)> Setup;
  };
  const TCase Cases[] = {
      {"collection 0", 0, [](TSettingsList&) {}},
      {"no resource type", 8, [](TSettingsList& S) { S.SetLibraryResourceType(lrtNone); }},
      {"no settings file", 8, [](TSettingsList& S) { S.SetDataSettingsFile(String()); }},
      {"the file is missing", 8, [this](TSettingsList& S) { S.SetDataSettingsFile(Dir + u"collections.db"); }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSettingsList S(File, 9);
    C.Setup(S);
    if (C.CollectionID != 0) {
      S.Open(-1, C.CollectionID);
      S.Open(-1, C.CollectionID + 1);  // leaving a collection stores its settings
    }
    S.SaveSettings(nullptr);
    EXPECT_EQ(Count(u"SELECT count(*) FROM setting"), 2);
    EXPECT_FALSE(FileExists(Dir + u"collections.db"));
  }
}

// With only "Collections.db" in the profile's folder, what one list stored as it left a
// collection is what a second list finds there: the sort (taken at once on its first load), the
// active layout, snapping, the shown columns in their order and widths, and the list's own
// element. Saved b, a of a, b, c load as b, a, c; the unsaved hidable c is hidden, the unsaved
// d (not hidable) stays, and a column hidden in the new list but saved shows again.
TEST_F(SelectorSettings, SettingsPersistAcrossTwoListInstances) {
  {
    TSettingsList First(File);
    First.Source->SetSortField(u"title");
    First.Source->SetSortOrder(soDescending);
    First.Open(-1, 7);
    First.Details->MoveColumn(1, 0);
    First.Details->SetColumnWidth(0, 150);
    First.Details->SetColumnWidth(1, 60.5f);
    First.Hide(u"c", true);
    First.Hide(u"d", true);
    First.Compact->SetResizeSnapped(false);
    First.UserZoom = u"140";
    First.SetActiveLayout(First.Details);
    First.UpdateLayoutFull();
    ASSERT_EQ(First.Shown(), (std::vector<String>{u"b", u"a"}));
    First.Open(-1, 8);  // leaving 7 stores its settings
  }
  std::vector<std::string> Files;
  for (const auto& E : std::filesystem::directory_iterator(UTF16ToUTF8(Dir)))
    if (E.path().extension() == ".db") Files.push_back(E.path().filename().string());
  EXPECT_EQ(Files, std::vector<std::string>{"Collections.db"});

  TSettingsList Second(File);
  Second.SetActiveLayout(Second.Icons);
  Second.Hide(u"a", true);
  Second.Open(-1, 7);
  EXPECT_EQ(Second.Source->Orders.back(), u" order by title desc");
  EXPECT_EQ(Second.Source->SortField(), u"title") << "the first load takes the stored sort directly";
  EXPECT_EQ(Second.ActiveLayout(), Second.Details);
  EXPECT_FALSE(Second.Compact->ResizeSnapped()) << "stored unsnapped; a new layout starts snapped";
  EXPECT_EQ(Second.Order(), (std::vector<String>{u"b", u"a", u"c", u"d"}));
  EXPECT_EQ(Second.Shown(), (std::vector<String>{u"b", u"a", u"d"}));
  EXPECT_EQ(Second.Column(u"b")->DesiredWidth(), 150);
  EXPECT_EQ(Second.Column(u"a")->DesiredWidth(), 60.5f);
  EXPECT_EQ(Second.ReadZoom, u"140");
  EXPECT_EQ(Second.LastRestoreDataSettingsID(), 7);

  // With every column sized automatically, a stored column that is hidden stays hidden.
  TSettingsList Third(File);
  Third.Details->SetAutoResizeColumnFlag(arcfAll);
  Third.Hide(u"a", true);
  Third.Open(-1, 7);
  EXPECT_EQ(Third.Shown(), (std::vector<String>{u"b", u"d"}));
}

// Widths are written in the user's decimal format; a document written under another separator
// reads back as no width, and the column keeps its own.
TEST_F(SelectorSettings, WidthsFollowTheLocalesDecimalSeparator) {
  TFormatSettings& FS = FormatSettings();
  const Char Saved = FS.DecimalSeparator;
  struct TCase {
    Char WriteSeparator, ReadSeparator;
    float Want;
  };
  const TCase Cases[] = {{u'.', u'.', 60.5f}, {u',', u',', 60.5f}, {u',', u'.', 100}, {u'.', u',', 100}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << char(C.WriteSeparator) << " then " << char(C.ReadSeparator));
    FS.DecimalSeparator = C.WriteSeparator;
    {
      TSettingsList First(File);
      First.Open(-1, 7);
      First.Details->SetColumnWidth(0, 60.5f);
      First.UpdateLayoutFull();
      First.SaveSettings(nullptr);
    }
    FS.DecimalSeparator = C.ReadSeparator;
    TSettingsList Second(File);
    Second.Open(-1, 7);
    EXPECT_EQ(Second.Column(u"a")->DesiredWidth(), C.Want);
  }
  FS.DecimalSeparator = Saved;
}

// Which ids the documents go under: the collection's, or the library kind's shared rows. Two
// nodes of one library share one layout document under the library's row id.
TEST_F(SelectorSettings, SharedSettingsIDsPickTheRowsTheDocumentsGoUnder) {
  const TkvLibrarySelectorRowIDConsts IDs = GetLibraryCollectionIDs(lrtSongs);
  struct TCase {
    const char* Name;
    TkvSelectorSettingsSaveFlags Flags;
    int32_t LibraryID;
    int64_t WantSort, WantLayout;
  };
  const TCase Cases[] = {
      {"own", {}, 3, 11, 11},
      {"library layout", {sfShareLibLayout}, 3, 11, IDs.RowIDLibrary},
      {"library sort", {sfShareLibSettings}, 3, IDs.RowIDLibrary, 11},
      {"collections' sort", {sfShareColSettings}, -1, IDs.RowIDCollections, 11},
      {"collections' layout", {sfShareColLayout}, -1, 11, IDs.RowIDCollections},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    {
      TkvSQLiteDB DB(File, false, String());
      DB.ExecSQL(u"DELETE FROM setting");
    }
    TSettingsList L(File);
    L.SetSettingsSaveFlags(C.Flags);
    L.Open(C.LibraryID, 11);
    L.SaveSettings(nullptr);
    EXPECT_FALSE(Document(C.WantSort, 0).empty());
    EXPECT_FALSE(Document(C.WantLayout, 1).empty());
    EXPECT_EQ(Count(u"SELECT count(*) FROM setting_data"), 2);
  }

  // Node 12 of the same library opens with the layouts node 11 stored.
  {
    TkvSQLiteDB DB(File, false, String());
    DB.ExecSQL(u"DELETE FROM setting");
  }
  TSettingsList First(File);
  First.SetSettingsSaveFlags({sfShareLibLayout});
  First.Open(3, 11);
  First.Details->MoveColumn(2, 0);
  First.Open(3, 12);
  TSettingsList Second(File);
  Second.SetSettingsSaveFlags({sfShareLibLayout});
  Second.Open(3, 12);
  EXPECT_EQ(Second.Order(), (std::vector<String>{u"c", u"a", u"b", u"d"}));
}

// Sort documents from elsewhere: only a plain column name (one "table." allowed) with an
// order of 0 or 1 in a document of this store is taken; anything else leaves the list's sort.
TEST_F(SelectorSettings, AStoredSortIsTakenOnlyWhenItIsAPlainColumnAndOrder) {
  struct TCase {
    const char* Name;
    std::string Document;
    String WantField;  // empty: ignored
  };
  const TCase Cases[] = {
      {"plain", SortDocument("title", "1"), u"title"},
      {"table prefix", SortDocument("s.title_2", "1"), u"s.title_2"},
      {"SQL after the name", SortDocument("title; DROP TABLE song", "1"), u""},
      {"two prefixes", SortDocument("a.b.c", "1"), u""},
      {"a bare dot", SortDocument("title.", "1"), u""},
      {"quote", SortDocument("ti'tle", "1"), u""},
      {"no integer order", SortDocument("title", "down"), u""},
      {"order out of range", SortDocument("title", "7"), u""},
      {"no order", "<settings version=\"1.0\" src=\"PC\"><sortfield>title</sortfield></settings>", u""},
      {"other version",
       "<settings version=\"2.0\" src=\"PC\"><sortfield>title</sortfield><sortorder>1</sortorder></settings>", u""},
      {"other source",
       "<settings version=\"1.0\" src=\"Mac\"><sortfield>title</sortfield><sortorder>1</sortorder></settings>", u""},
      {"other root", "<config version=\"1.0\" src=\"PC\"><sortfield>title</sortfield><sortorder>1</sortorder></config>",
       u""},
      {"malformed", "<settings version=\"1.0\" src=\"PC\"><sortfield>title</sortfield><sortorder>1</sort", u""},
      {"empty", "", u""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Store(21, C.Document, LayoutDocument(""));
    TSettingsList L(File);
    L.Source->SetSortField(u"author");
    String Field = u"x";
    TkvSortOrder Order = soAscending;
    L.LoadSortSettings(21, Field, Order);
    EXPECT_EQ(Field, C.WantField);
    EXPECT_EQ(L.Source->SortField(), C.WantField.empty() ? u"author" : C.WantField);
    EXPECT_EQ(Order, C.WantField.empty() ? soAscending : soDescending);
    EXPECT_EQ(L.LastRestoreDataSettingsID(), 21);
  }
}

// Layout documents from elsewhere: unknown and repeated column names, and widths that are
// negative, huge or no number, are passed over; a document that is not this store's changes
// nothing.
TEST_F(SelectorSettings, BadLayoutDocumentsAndValuesArePassedOver) {
  struct TCase {
    const char* Name;
    std::string Document;
    std::vector<String> WantOrder, WantShown;
    float WantWidthB;
  };
  const std::vector<String> Untouched{u"a", u"b", u"c", u"d"};
  const TCase Cases[] = {
      {"good",
       LayoutDocument("<column name=\"b\" width=\"70\"/><column name=\"a\" width=\"80\"/>"),
       {u"b", u"a", u"c", u"d"},
       {u"b", u"a", u"d"},
       70},
      {"unknown name",
       LayoutDocument("<column name=\"zz\" width=\"70\"/><column name=\"b\" width=\"70\"/>"),
       {u"b", u"a", u"c", u"d"},
       {u"b", u"d"},
       70},
      {"repeated name",
       LayoutDocument("<column name=\"b\" width=\"70\"/><column name=\"B\" width=\"90\"/>"),
       {u"b", u"a", u"c", u"d"},
       {u"b", u"d"},
       70},
      {"negative width",
       LayoutDocument("<column name=\"b\" width=\"-5\"/>"),
       {u"b", u"a", u"c", u"d"},
       {u"b", u"d"},
       100},
      {"huge width",
       LayoutDocument("<column name=\"b\" width=\"1e30\"/>"),
       {u"b", u"a", u"c", u"d"},
       {u"b", u"d"},
       100},
      {"no number", LayoutDocument("<column name=\"b\" width=\"wide\"/>"), {u"b", u"a", u"c", u"d"}, {u"b", u"d"}, 100},
      {"other root", LayoutDocument("<column name=\"b\" width=\"70\"/>", "config version=\"1.0\" src=\"PC\""),
       Untouched, Untouched, 100},
      {"other version", LayoutDocument("<column name=\"b\" width=\"70\"/>", "settings version=\"0.9\" src=\"PC\""),
       Untouched, Untouched, 100},
      {"malformed", LayoutDocument("<column name=\"b\" width=\"70\"/>").substr(0, 150), Untouched, Untouched, 100},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Store(22, SortDocument("title", "0"), C.Document);
    TSettingsList L(File);
    L.LoadLayoutSettings(22);
    EXPECT_EQ(L.Order(), C.WantOrder);
    EXPECT_EQ(L.Shown(), C.WantShown);
    EXPECT_EQ(L.Column(u"b")->DesiredWidth(), C.WantWidthB);
  }
}

// A saved pair of documents cut short at every length and with bytes changed at random goes
// through both loaders: nothing raises, the columns stay the layout's own, and a sort that is
// taken is a plain column name.
TEST_F(SelectorSettings, TruncatedAndMutatedDocumentsLoadSafely) {
  std::string Sort, Layout;
  {
    TSettingsList L(File);
    L.Source->SetSortField(u"s.title");
    L.Open(-1, 7);
    L.Details->MoveColumn(2, 0);
    L.SaveSettings(nullptr);
    Sort = UTF16ToUTF8(Document(7, 0));
    Layout = UTF16ToUTF8(Document(7, 1));
  }
  ASSERT_FALSE(Sort.empty());
  ASSERT_FALSE(Layout.empty());
  std::vector<std::pair<std::string, std::string>> Variants;
  for (size_t N = 0; N <= std::max(Sort.size(), Layout.size()); N += 5)
    Variants.emplace_back(Sort.substr(0, N), Layout.substr(0, N));
  std::mt19937 Random(1234);
  const char Bytes[] = {'<', '>', '"', '/', '=', '.', ';', '\'', '&', '\0', '\xff', 'a', '1', '-', ' '};
  for (int32_t I = 0; I < 150; ++I) {
    std::string S = Sort, L = Layout;
    for (int32_t K = 0; K < 3; ++K) {
      S[Random() % S.size()] = Bytes[Random() % sizeof(Bytes)];
      L[Random() % L.size()] = Bytes[Random() % sizeof(Bytes)];
    }
    Variants.emplace_back(S, L);
  }
  TSettingsList L(File);
  for (const auto& [S, Lay] : Variants) {
    Store(23, S, Lay);
    String Field;
    TkvSortOrder Order = soAscending;
    ASSERT_NO_THROW(L.LoadSortSettings(23, Field, Order));
    for (char16_t Ch : Field)
      ASSERT_TRUE(Ch == u'.' || Ch == u'_' || (Ch >= u'0' && Ch <= u'9') || (Ch >= u'a' && Ch <= u'z') ||
                  (Ch >= u'A' && Ch <= u'Z'))
          << UTF16ToUTF8(Field);
    ASSERT_NO_THROW(L.LoadLayoutSettings(23));
    std::vector<String> Names = L.Order();
    std::sort(Names.begin(), Names.end());
    ASSERT_EQ(Names, (std::vector<String>{u"a", u"b", u"c", u"d"}));
  }
}

// A write that fails is passed over and what was written before it commits.
TEST_F(SelectorSettings, AFailedWriteIsSwallowedAndTheRestCommits) {
  {
    TkvSQLiteDB DB(File, false, String());
    DB.ExecSQL(u"DROP TABLE setting_data");
  }
  TSettingsList L(File);
  L.Open(-1, 7);
  EXPECT_NO_THROW(L.SaveSettings(nullptr));
  EXPECT_EQ(Count(u"SELECT count(*) FROM setting WHERE library_id=7"), 1);
  EXPECT_EQ(L.LoadSettingsDocument(7, true), nullptr);
}

}  // namespace
