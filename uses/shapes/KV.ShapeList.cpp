#include "KV.ShapeList.h"

#include <cstdio>
#include <cstring>

#include "KV.AdvEditUtils.h"
#include "KV.DataSet.h"
#include "KV.DateUtils.h"
#include "KV.FileList.h"
#include "KV.Int64List.h"
#include "KV.SQLDB.h"
#include "KV.WordKeys.h"
#include "KV.XMLDoc.h"
#include "System.Classes.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "System.Variants.h"

namespace {

// Normal or archive files: no folders, no hidden or system entries.
constexpr uint32_t kListFileAttr = 160;

// Whether the bytes start with an XML declaration (after a byte-order mark, in UTF-8 or
// UTF-16). The class library's DOM lists the declaration as the document's first node,
// libxml2 does not list it at all: the list files' layout counts it.
bool StartsWithXMLDeclaration(const uint8_t* P, int64_t Size) {
  static const char kDecl[] = "<?xml";
  const size_t N = sizeof(kDecl) - 1;
  auto isBlank = [](uint32_t C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; };
  if (Size >= 3 && P[0] == 0xEF && P[1] == 0xBB && P[2] == 0xBF) {
    P += 3;
    Size -= 3;
  }
  if (Size >= 2 && ((P[0] == 0xFF && P[1] == 0xFE) || (P[0] == 0xFE && P[1] == 0xFF))) {
    const bool LE = P[0] == 0xFF;
    P += 2;
    Size -= 2;
    if (Size < static_cast<int64_t>(2 * (N + 1))) return false;
    auto unit = [&](size_t I) -> uint32_t {
      return LE ? P[2 * I] | (P[2 * I + 1] << 8) : (P[2 * I] << 8) | P[2 * I + 1];
    };
    for (size_t i = 0; i < N; ++i)
      if (unit(i) != static_cast<uint32_t>(kDecl[i])) return false;
    return isBlank(static_cast<uint32_t>(unit(N)));
  }
  return Size > static_cast<int64_t>(N) && std::memcmp(P, kDecl, N) == 0 && isBlank(P[N]);
}

// The record of Files whose filename is Name (file names are compared exactly, as the
// file system does); the cursor is left on it.
bool LocateFileRow(TkvDataSet& Files, const String& Name) {
  TkvField* F = Files.FieldByName(u"filename");
  if (!F) return false;
  for (bool More = Files.First(); More && !Files.Eof(); More = Files.Next())
    if (F->AsString() == Name) return true;
  return false;
}

void RemoveDatabaseFiles(const String& FileName) {
  DeleteFile(FileName);
  DeleteFile(FileName + u"-journal");
}

// A list file that cannot be read or parsed: it abandons the synchronisation like any other
// error, but it says nothing about the database, so a rebuild goes on without its content.
class EShapeListFileFault : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace

TkvShapeList::TkvShapeList(const String& ShapeListFile, const String& ShapeListFileExt)
    : FPath(IncludeTrailingPathDelimiter(ExtractFilePath(ShapeListFile))),
      FShapeListFile(ShapeListFile),
      FShapeListFileExt(ShapeListFileExt),
      FCategoryDataSet(std::make_unique<TkvDataSet>()),
      FLock(MakeRef<TkvCriticalSection>()) {}

TkvShapeList::~TkvShapeList() {
  FCategoryDataSet.reset();
  FDB.reset();
}

const std::vector<String>& TkvShapeList::SchemaStatements() {
  static const std::vector<String> Statements = {
      u"CREATE TABLE category (\"rowid\" integer PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE, name text UNIQUE "
      u"COLLATE NOCASE);",
      u"CREATE TABLE \"file\" (\"rowid\" integer PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE, filename text, "
      u"modified_date datetime);",
      u"CREATE TABLE file_category (\"rowid\" integer PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE, file_id integer, "
      u"category_id integer, order_index integer, FOREIGN KEY (file_id) REFERENCES file(\"rowid\") ON DELETE CASCADE "
      u"ON UPDATE CASCADE, FOREIGN KEY (category_id) REFERENCES category(\"rowid\") ON DELETE CASCADE ON UPDATE "
      u"CASCADE);",
      u"CREATE TABLE shape_item (\"rowid\" integer PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE, file_category_id "
      u"integer, name text, xml text, type int8, order_index integer, FOREIGN KEY (file_category_id) REFERENCES "
      u"file_category(\"rowid\") ON DELETE CASCADE ON UPDATE CASCADE);",
      u"CREATE TABLE word_key (\"rowid\" integer PRIMARY KEY NOT NULL UNIQUE, link_id integer, word_list_id integer, "
      u"field_flag int8, FOREIGN KEY (word_list_id) REFERENCES word_list(\"rowid\") ON DELETE CASCADE ON UPDATE "
      u"CASCADE, FOREIGN KEY (link_id) REFERENCES shape_item(\"rowid\") ON DELETE CASCADE ON UPDATE CASCADE);",
      u"CREATE TABLE word_list (\"rowid\" integer PRIMARY KEY NOT NULL UNIQUE, word text NOT NULL);",
      u"CREATE INDEX category_Index01 ON category (name);",
      u"CREATE INDEX file_Index01 ON \"file\" (filename);",
      u"CREATE INDEX file_category_Index01 ON file_category (file_id);",
      u"CREATE INDEX file_category_Index02 ON file_category (category_id);",
      u"CREATE INDEX file_category_Index03 ON file_category (category_id, file_id, order_index);",
      u"CREATE INDEX shape_item_Index01 ON shape_item (file_category_id);",
      u"CREATE INDEX shape_item_Index02 ON shape_item (file_category_id, order_index);",
      u"CREATE UNIQUE INDEX word_key_Index01 ON word_key (link_id, word_list_id);",
      u"CREATE INDEX word_key_Index02 ON word_key (word_list_id, field_flag);",
      u"CREATE INDEX word_key_Index03 ON word_key (\"rowid\");",
      u"CREATE UNIQUE INDEX word_list_Index01 ON word_list (word);",
      u"CREATE INDEX word_list_Index02 ON word_list (\"rowid\");",
  };
  return Statements;
}

String TkvShapeList::SchemaScript() {
  String Script;
  for (const String& S : SchemaStatements()) {
    if (!Script.empty()) Script += u"\r\n";
    Script += S;
  }
  return Script;
}

// The database is built under a temporary name, from the schema through the content of the
// list files, and gets its own name only when complete: a run that fails or is killed on the
// way leaves no half-made cache under the name the next run opens. A left-over temporary
// file (and its journal, which would otherwise be rolled back into the new file) goes first,
// and so does a journal of the file replaced, which belongs to the old content. The gallery
// is opened by one program instance at a time, so the temporary name is fixed.
void TkvShapeList::BuildDatabase() {
  const String TempName = FDBFileName + u".tmp";
  RemoveDatabaseFiles(TempName);
  try {
    {
      TkvSQLDB TempDB(TempName, false, String());
      TempDB.BeginTransaction();
      const std::vector<String>& Statements = SchemaStatements();
      for (size_t i = 0; i < Statements.size(); ++i) {
        if (FSchemaHook) FSchemaHook(static_cast<int32_t>(i));
        TempDB.ExecSQL(Statements[i]);
      }
      TempDB.Commit();
    }
    FDB = std::make_unique<TkvSQLDB>(TempName, false, String());
    FInited = true;
    SyncShapeListFiles(true);
    FDB.reset();
    FInited = false;
    DeleteFile(FDBFileName + u"-journal");
    if (::rename(UTF16ToUTF8(TempName).c_str(), UTF16ToUTF8(FDBFileName).c_str()) != 0)
      throw EInOutError(u"Cannot rename " + TempName + u" to " + FDBFileName);
  } catch (...) {
    FDB.reset();
    FInited = false;
    RemoveDatabaseFiles(TempName);
    throw;
  }
}

// Whether the open database is a whole gallery: the engine reads it as sound and every
// table and index of the schema is there (a file made by hand or an interrupted older
// build may lack the last ones).
bool TkvShapeList::DatabaseIsWhole() {
  if (FDB->ExecSQLResultString(u"PRAGMA quick_check") != u"ok") return false;
  int64_t Expected = 0;
  String Names;
  for (const String& S : SchemaStatements()) {
    // "CREATE [UNIQUE ]TABLE|INDEX <name> ...", the name perhaps in double quotes.
    size_t At = S.find(u" TABLE ");
    if (At == String::npos) At = S.find(u" INDEX ");
    if (At == String::npos) continue;
    At += 7;
    String Name = S.substr(At, S.find(u' ', At) - At);
    if (Name.size() >= 2 && Name.front() == u'"') Name = Name.substr(1, Name.size() - 2);
    if (!Names.empty()) Names += u",";
    Names += QuotedStr(Name);
    ++Expected;
  }
  return FDB->ExecSQLResultInt(u"SELECT count(*) FROM sqlite_master WHERE name IN (" + Names + u")") == Expected;
}

bool TkvShapeList::Init() {
  FDBFileName = FPath + u"shapes" + u"." + u"1" + u".db";
  if (FileExists(FDBFileName)) {
    // A truncated, garbage or half-made file is a cache that can be built again.
    try {
      FDB = std::make_unique<TkvSQLDB>(FDBFileName, false, String());
      if (!DatabaseIsWhole()) FDB.reset();
    } catch (const Exception&) {
      FDB.reset();
    }
    if (FDB) {
      FInited = true;
      SyncShapeListFiles(false);
    }
  }
  if (!FDB) {
    BuildDatabase();
    FDB = std::make_unique<TkvSQLDB>(FDBFileName, false, String());
    FInited = true;
  }
  LoadCategories();
  return true;
}

void TkvShapeList::SyncShapeListFiles(bool Rebuild) {
  if (!FInited || !FileExists(FShapeListFile)) return;
  TkvFileList List;
  List.AddSource(FShapeListFile, kListFileAttr, false);
  const int32_t MainIndex = List.IndexOfFile(ExtractFileName(FShapeListFile));
  if (MainIndex < 0) return;
  List.AddSource(FShapeListFileExt, kListFileAttr, false);

  bool InTransaction = false;
  try {
    FDB->BeginTransactionImmediate();
    InTransaction = true;
    TkvDataSet Files;
    Files.AddDefaultField(u"touched", dtBoolean, false);
    FDB->ExecSQLWithTable(u"SELECT rowid, filename, modified_date FROM file", Files, false);

    bool Changed = false;
    const TkvFileListObject& Main = *List.GetItem(MainIndex);
    if (!ImportShapeListFile(Files, Main.FullName, Main.SearchRec.TimeStamp, true, Changed)) {
      InTransaction = false;
      FDB->Rollback();
      return;
    }
    for (int32_t i = 0; i < List.Count(); ++i) {
      if (i == MainIndex) continue;
      const TkvFileListObject& Entry = *List.GetItem(i);
      ImportShapeListFile(Files, Entry.FullName, Entry.SearchRec.TimeStamp, false, Changed);
    }

    TkvField* Touched = Files.FieldByName(u"touched");
    TkvField* RowID = Files.FieldByName(u"rowid");
    for (bool More = Files.First(); More && !Files.Eof(); More = Files.Next()) {
      if (Touched->AsBoolean() || RowID->AsInt64() == 1) continue;
      FDB->ExecSQL(SQLFormat(u"DELETE FROM file where rowid=%d", {RowID->AsInt64()}));
      Changed = true;
    }
    if (Changed) {
      FDB->ExecSQL(
          u"DELETE FROM word_list WHERE rowid IN (SELECT word_list.rowid FROM word_list LEFT JOIN word_key ON "
          u"word_List.rowid=word_key.word_list_id WHERE word_key.word_list_id IS NULL)");
      FDB->ExecSQL(
          u"DELETE FROM category WHERE rowid IN (SELECT category.rowid FROM category LEFT JOIN file_category ON "
          u"category.rowid=file_category.category_id WHERE file_category.category_id IS NULL)");
    }
    InTransaction = false;
    FDB->Commit();
    if (Changed) FDB->ExecSQL(u"VACUUM");
  } catch (const EShapeListFileFault&) {
    // The gallery keeps what it had: a bad list file is not reported.
    RollbackQuietly(InTransaction);
  } catch (...) {
    // Nor is a database error, but while the database is built it fails the build.
    RollbackQuietly(InTransaction);
    if (Rebuild) throw;
  }
}

void TkvShapeList::RollbackQuietly(bool InTransaction) {
  if (!InTransaction) return;
  try {
    FDB->Rollback();
  } catch (...) {
    // The connection has rolled back by itself when the engine gave up the transaction.
  }
}

bool TkvShapeList::ImportShapeListFile(TkvDataSet& Files, const String& FileName, TDateTime Modified, bool IsMainFile,
                                       bool& Changed) {
  const String Name = ExtractFileName(FileName);
  int64_t OldRowID = 0;
  if (LocateFileRow(Files, Name)) {
    Files.FieldByName(u"touched")->SetAsBoolean(true);
    int64_t Stored = 0;
    Files.FieldByName(u"modified_date")->GetData(&Stored);
    if (CompareFileDates(FileTimeToDateTime(Int64ToFileTime(Stored)), Modified) == 0) return true;
    OldRowID = Files.FieldByName(u"rowid")->AsInt64();
    FDB->ExecSQL(SQLFormat(u"DELETE FROM file where rowid=%d", {OldRowID}));
    Changed = true;
  }

  TMemoryStream Bytes;
  TkvXMLDocument Doc;
  bool HasDeclaration = false;
  try {
    Bytes.LoadFromFile(FileName);
    HasDeclaration = StartsWithXMLDeclaration(static_cast<const uint8_t*>(Bytes.Memory()), Bytes.Size());
    Bytes.SetPosition(0);
    Doc.LoadFromStream(Bytes);
  } catch (const Exception& E) {
    throw EShapeListFileFault(E.Message());
  } catch (const std::exception& E) {
    throw EShapeListFileFault(UTF8ToUTF16(E.what()));
  }
  IXMLNodeListRef Top = Doc.ChildNodes();
  if (Top->Count() + (HasDeclaration ? 1 : 0) < 2) return false;
  IXMLNodeRef Root = Top->Nodes(HasDeclaration ? 0 : 1);
  IXMLNodeRef ShapeList = Root->ChildNodes()->FindNode(u"shapelist");
  if (!ShapeList || !ShapeList->HasChildNodes()) return false;

  const int64_t FileTime = DateTimeToSQLTime(Modified);
  int64_t FileID = IsMainFile ? 1 : OldRowID;
  if (FileID != 0) {
    FDB->ExecSQL(SQLFormat(u"INSERT INTO file (rowid, filename, modified_date) VALUES (%d, %s, %d)",
                           {FileID, QuotedStr(Name), FileTime}));
  } else {
    FDB->ExecSQL(SQLFormat(u"INSERT INTO file (filename, modified_date) VALUES (%s, %d)", {QuotedStr(Name), FileTime}));
    FileID = FDB->GetLastInsertRowID();
  }

  int32_t CategoryIndex = 1;
  IXMLNodeListRef Categories = ShapeList->ChildNodes();
  for (int32_t c = 0; c < Categories->Count(); ++c) {
    IXMLNodeRef Category = Categories->Nodes(c);
    if (Category->NodeName() != u"category") continue;
    int64_t FileCategoryID = 0;
    int32_t ShapeIndex = 1;
    IXMLNodeListRef Items = Category->ChildNodes();
    for (int32_t i = 0; i < Items->Count(); ++i) {
      IXMLNodeRef Item = Items->Nodes(i);
      if (Item->NodeName() != u"item") continue;
      const String ItemName = VarToStr(Item->Attributes(u"name"));
      if (ItemName.empty() || !Item->HasChildNodes()) continue;
      IXMLNodeRef Shape = Item->ChildNodes()->First();
      const String Kind = LowerCase(Shape->NodeName());
      int32_t ShapeType;
      if (Kind == u"sppr")
        ShapeType = 0;
      else if (Kind == u"svg")
        ShapeType = 1;
      else
        continue;
      if (FileCategoryID == 0) {
        const int64_t CategoryID =
            FindOrInsertRowID(*FDB, u"category", u"name", VarToStr(Category->Attributes(u"name")));
        FDB->ExecSQL(SQLFormat(u"INSERT INTO file_category (file_id, category_id, order_index) VALUES (%d, %d, %d)",
                               {FileID, CategoryID, CategoryIndex}));
        FileCategoryID = FDB->GetLastInsertRowID();
        ++CategoryIndex;
      }
      FDB->ExecSQL(SQLFormat(
          u"INSERT INTO shape_item (file_category_id, name, xml, type, order_index) VALUES (%d, %s, %s, %d, %d)",
          {FileCategoryID, QuotedStr(ItemName), QuotedStr(Shape->XML()), ShapeType, ShapeIndex}));
      const int64_t ShapeID = FDB->GetLastInsertRowID();
      ++ShapeIndex;
      TStringList Words(dupIgnore, true, false);
      SplitWordsToList(VarToStr(Item->Attributes(u"tags")), 1, Words);
      AddWordKeys(*FDB, ShapeID, Words);
    }
  }
  return true;
}

void TkvShapeList::LoadCategories() {
  std::lock_guard<TkvCriticalSection> Guard(*FLock);
  FDB->ExecSQLWithTable(
      u"SELECT category.rowid, category.name FROM category INNER JOIN file_category ON "
      u"category.rowid=file_category.category_id ORDER BY file_category.file_id, file_category.order_index",
      *FCategoryDataSet, false);
}

int32_t TkvShapeList::CategoryCount() {
  std::lock_guard<TkvCriticalSection> Guard(*FLock);
  return FCategoryDataSet->RecordCount();
}

int64_t TkvShapeList::GetCategoryID(int32_t Index) {
  std::lock_guard<TkvCriticalSection> Guard(*FLock);
  if (Index < 0 || Index >= FCategoryDataSet->RecordCount()) return 0;
  FCategoryDataSet->SetRecNo(Index + 1);
  TkvField* F = FCategoryDataSet->FieldByName(u"rowid");
  return F ? F->AsInt64() : 0;
}

String TkvShapeList::GetCategoryName(int32_t Index) {
  std::lock_guard<TkvCriticalSection> Guard(*FLock);
  if (Index < 0 || Index >= FCategoryDataSet->RecordCount()) return String();
  FCategoryDataSet->SetRecNo(Index + 1);
  TkvField* F = FCategoryDataSet->FieldByName(u"name");
  return F ? F->AsString() : String();
}

void TkvShapeList::SetCategories(TStrings& List) {
  std::lock_guard<TkvCriticalSection> Guard(*FLock);
  List.BeginUpdate();
  try {
    List.Clear();
    TkvField* F = FCategoryDataSet->FieldByName(u"name");
    if (F)
      for (bool More = FCategoryDataSet->First(); More && !FCategoryDataSet->Eof(); More = FCategoryDataSet->Next())
        List.Add(F->AsString());
  } catch (...) {
    List.EndUpdate();
    throw;
  }
  List.EndUpdate();
}

void TkvShapeList::LoadCategoryArray(int64_t CategoryRowID, TkvInt64List& IDArray) {
  std::lock_guard<TkvCriticalSection> Guard(*FLock);
  if (!FDB) {
    IDArray.Clear();
    return;
  }
  String SQL;
  if (CategoryRowID != 0)
    SQL = SQLFormat(
        u"SELECT shape_item.rowid FROM shape_item INNER JOIN file_category on "
        u"shape_item.file_category_id=file_category.rowid WHERE file_category.category_id=%d order by "
        u"file_category.file_id, shape_item.order_index",
        {CategoryRowID});
  else
    SQL =
        u"SELECT shape_item.rowid FROM shape_item INNER JOIN file_category on "
        u"shape_item.file_category_id=file_category.rowid order by file_category.file_id, shape_item.order_index";
  FDB->ExecSQLWithIntArray(SQL, IDArray, false, slaCopy);
}
