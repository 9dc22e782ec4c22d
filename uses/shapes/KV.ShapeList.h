// The shape gallery's index: an SQLite cache ("shapes.1.db", next to the list files) of the
// main shape list file and the further list files (categories, files, shapes with their
// XML and the search words of their tags). A list file is imported again only when its
// modification time changed; the cache can be deleted at any time and is rebuilt. Readers
// on other threads take Lock around every query of DB() and every use of the categories.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "KV.CriticalSection.h"
#include "System.h"

class TkvSQLDB;
class TkvDataSet;
class TkvInt64List;
class TStrings;

class TkvShapeList : public TObject {
 public:
  // Paths only: nothing is opened until Init.
  TkvShapeList(const String& ShapeListFile, const String& ShapeListFileExt);
  ~TkvShapeList() override;

  // Opens the database and brings it up to date with the list files, then loads the
  // categories. A database that is missing, does not open or is not whole (truncated,
  // garbage, tables or indexes missing) is built again from the list files under a
  // temporary name and renamed over it once complete. An error while building raises and
  // leaves no temporary file (nor a new database); an error while bringing an open
  // database up to date is swallowed, the database keeping its previous content.
  bool Init();

  void Lock() { FLock->Enter(); }
  void UnLock() { FLock->Leave(); }

  // The category rows: a category used by several list files once per file, in file order.
  int32_t CategoryCount();
  // 0 (or empty) when Index (0-based) is out of range.
  int64_t GetCategoryID(int32_t Index);
  String GetCategoryName(int32_t Index);
  // List receives the category names in order, inside one update of the list.
  void SetCategories(TStrings& List);
  // The shape ids of a category (0: of every category) ordered by file, then by their
  // position in their category element.
  void LoadCategoryArray(int64_t CategoryRowID, TkvInt64List& IDArray);

  const String& DBFileName() const { return FDBFileName; }
  // The open database (null before Init); queries from other threads run under Lock.
  TkvSQLDB* DB() const { return FDB.get(); }

  // The statements that create the database, in order, and the script they make.
  static const std::vector<String>& SchemaStatements();
  static String SchemaScript();

  // Tests only: called with the 0-based index of each schema statement before it runs;
  // it may throw to make that statement fail.
  void SetSchemaStatementHookForTesting(std::function<void(int32_t Index)> Hook) { FSchemaHook = std::move(Hook); }

 private:
  void BuildDatabase();
  bool DatabaseIsWhole();
  // Rebuild: a database error raises (a bad list file is still passed over).
  void SyncShapeListFiles(bool Rebuild);
  void RollbackQuietly(bool InTransaction);
  bool ImportShapeListFile(TkvDataSet& Files, const String& FileName, TDateTime Modified, bool IsMainFile,
                           bool& Changed);
  void LoadCategories();

  String FPath;
  String FShapeListFile;
  String FShapeListFileExt;
  String FDBFileName;
  std::unique_ptr<TkvSQLDB> FDB;
  bool FInited = false;
  // FLock guards the database reads of other threads and FCategoryDataSet.
  std::unique_ptr<TkvDataSet> FCategoryDataSet;
  Ref<TkvCriticalSection> FLock;
  std::function<void(int32_t Index)> FSchemaHook;
};
