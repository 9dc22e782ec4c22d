#include "KV.Collections.h"

#include <cassert>
#include <set>

#include "KV.DataSet.h"
#include "KV.DataSourceDataBase.h"
#include "KV.Int64List.h"
#include "KV.SQLDB.h"
#include "KV.Thread.h"
#include "System.Classes.h"
#include "System.IOUtils.h"
#include "System.ResStrings.h"
#include "System.SysUtils.h"

namespace {

bool IsDigit(char16_t C) { return C >= u'0' && C <= u'9'; }
bool IsBlank(char16_t C) { return C == u' ' || C == u'\t'; }

}  // namespace

bool ParseMediaTypesText(const String& Value, std::vector<int32_t>& Types, String& Rebuilt) {
  Types.clear();
  Rebuilt.clear();
  const size_t N = Value.size();
  if (N < 3 || Value.front() != u'(' || Value.back() != u')') return false;
  std::vector<int32_t> Parsed;
  size_t I = 1;
  for (;;) {
    while (I < N - 1 && IsBlank(Value[I])) ++I;
    const size_t Start = I;
    // At most nine digits: every value fits an integer.
    while (I < N - 1 && IsDigit(Value[I]) && I - Start < 9) ++I;
    if (I == Start || (I < N - 1 && IsDigit(Value[I]))) return false;
    Parsed.push_back(StrToInt(Value.substr(Start, I - Start)));
    while (I < N - 1 && IsBlank(Value[I])) ++I;
    if (I == N - 1) break;
    if (Value[I] != u',') return false;
    ++I;
  }
  String Text = u"(";
  for (size_t K = 0; K < Parsed.size(); ++K) {
    if (K > 0) Text += u',';
    Text += IntToStr(Parsed[K]);
  }
  Text += u')';
  Types = std::move(Parsed);
  Rebuilt = std::move(Text);
  return true;
}

namespace {

const TResStringRec SCollectionCondIs{u"SCollectionCondIs", u"is"};
const TResStringRec SCollectionCondIsNot{u"SCollectionCondIsNot", u"is not"};
const TResStringRec SCollectionCondIsLessThan{u"SCollectionCondIsLessThan", u"is less than"};
const TResStringRec SCollectionCondIsGreaterThan{u"SCollectionCondIsGreaterThan", u"is greater than"};
const TResStringRec SCollectionCondIsBetween{u"SCollectionCondIsBetween", u"is between"};
const TResStringRec SCollectionCondIsAfter{u"SCollectionCondIsAfter", u"is after"};
const TResStringRec SCollectionCondIsBefore{u"SCollectionCondIsBefore", u"is before"};
const TResStringRec SCollectionCondIsInTheLast{u"SCollectionCondIsInTheLast", u"is in the last"};
const TResStringRec SCollectionCondIsNotInTheLast{u"SCollectionCondIsNotInTheLast", u"is not in the last"};
const TResStringRec SCollectionCondContains{u"SCollectionCondContains", u"contains"};
const TResStringRec SCollectionCondDoesNotContain{u"SCollectionCondDoesNotContain", u"does not contain"};
const TResStringRec SCollectionCondStartsWith{u"SCollectionCondStartsWith", u"starts with"};
const TResStringRec SCollectionCondEndsWith{u"SCollectionCondEndsWith", u"ends with"};

// The captions by condition number.
const TResStringRec* const ConditionCaptions[] = {&SCollectionCondIs,
                                                  &SCollectionCondIsNot,
                                                  &SCollectionCondIsLessThan,
                                                  &SCollectionCondIsGreaterThan,
                                                  &SCollectionCondIsBetween,
                                                  &SCollectionCondIsAfter,
                                                  &SCollectionCondIsBefore,
                                                  &SCollectionCondIsInTheLast,
                                                  &SCollectionCondIsNotInTheLast,
                                                  &SCollectionCondContains,
                                                  &SCollectionCondDoesNotContain,
                                                  &SCollectionCondStartsWith,
                                                  &SCollectionCondEndsWith};
constexpr int32_t ConditionCount = static_cast<int32_t>(std::size(ConditionCaptions));

const char16_t* const SListIndexError = u"List index out of bounds (%d)";

// A column of the library table as a quoted identifier; each part of "table.column" on its own.
String QuotedColumn(const String& FieldName) {
  String Result;
  size_t Start = 0;
  for (;;) {
    const size_t Dot = FieldName.find(u'.', Start);
    Result += SQLQuotedName(FieldName.substr(Start, Dot == String::npos ? String::npos : Dot - Start));
    if (Dot == String::npos) return Result;
    Result += u'.';
    Start = Dot + 1;
  }
}

String CollectionsFile(const String& DataPath) {
  return IncludeTrailingPathDelimiter(DataPath) + cCollectionsDBFileName;
}

// Fills T with the node NodeID first (nothing when it does not exist) and then, depth first,
// the children of the node and of every folder among them. Columns are the detail columns
// after "detail.". A folder met twice (a parent chain that loops, in a file from elsewhere)
// is expanded once.
void CollectNode(TkvSQLiteDB& DB, const String& Columns, int64_t NodeID, TkvDataSet& T) {
  const String Base = SQLFormat(
      u"SELECT collection.rowid, collection.parent_id, collection.collection_type, detail.%s FROM collection LEFT "
      u"JOIN detail ON detail.collection_id=collection.rowid WHERE ",
      {Columns});
  DB.ExecSQLWithTable(Base + SQLFormat(u"collection.rowid=%d", {NodeID}), T, false);
  if (T.RecordCount() == 0) return;
  std::set<int64_t> Expanded;
  std::function<void(int64_t)> Expand = [&](int64_t ParentID) {
    if (!Expanded.insert(ParentID).second) return;
    const int32_t First = T.RecordCount() + 1;
    DB.ExecSQLWithTable(Base + SQLFormat(u"parent_id=%d", {ParentID}), T, true);
    const int32_t Last = T.RecordCount();
    for (int32_t Rec = First; Rec <= Last; ++Rec) {
      T.SetRecNo(Rec);
      if (T.FieldByName(u"collection_type")->AsInteger() == ltFolder) Expand(T.FieldByName(u"rowid")->AsInt64());
    }
  };
  Expand(NodeID);
}

bool IsCollectionRow(TkvDataSet& T) { return T.FieldByName(u"collection_type")->AsInteger() == ltCollection; }

// The sorted copy of an id-list column of the current record (empty when null).
void ReadIDList(TkvDataSet& T, const String& Column, TkvInt64List& List) {
  List.Clear();
  if (TkvField* F = T.FieldByName(Column))
    if (TkvInt64List* Stored = F->GetInt64List()) List.Assign(*Stored);
  List.Sort();
}

// How a change treats the two id lists of each collection of the node.
struct TIdChange {
  const char16_t* Target;  // the ids join (Both) or leave (not Both) this list
  const char16_t* Other;   // with Both, the ids leave this list
  bool Both;
};

void ChangeCollectionIds(int64_t CollectionId, const TkvInt64List& Ids, const TkvInt64List* AllIds,
                         const String& DataPath, TkvLibraryResourceType ResourceType, const TIdChange& Change) {
  TkvSQLDB DB(CollectionsFile(DataPath), false, String());
  TkvDataSet T;
  CollectNode(DB, Change.Both ? SQLFormat(u"%s, detail.%s", {Change.Target, Change.Other}) : String(Change.Target),
              CollectionId, T);
  if (T.RecordCount() == 0) return;
  DB.BeginTransactionImmediate();
  try {
    for (int32_t Rec = 1; Rec <= T.RecordCount(); ++Rec) {
      T.SetRecNo(Rec);
      if (!IsCollectionRow(T)) continue;
      // Each collection's own detail row: for a folder node the rows of every collection below it.
      const int64_t RowID = T.FieldByName(u"rowid")->AsInt64();
      TkvInt64List Target, Other;
      ReadIDList(T, Change.Target, Target);
      Target.Assign(Ids, Change.Both ? slaOr : slaSubSrc);
      if (AllIds) Target.Assign(*AllIds, slaAnd);
      TkvBlobList Blobs;
      Blobs.AddBlob(&Target, dtInt64a);
      if (Change.Both) {
        ReadIDList(T, Change.Other, Other);
        Other.Assign(Ids, slaSubSrc);
        if (AllIds) Other.Assign(*AllIds, slaAnd);
        Blobs.AddBlob(&Other, dtInt64a);
        DB.ExecSQLBlob(SQLFormat(u"UPDATE detail SET %s = ?, %s = ? WHERE collection_id = %d",
                                 {Change.Target, Change.Other, RowID}),
                       &Blobs);
      } else {
        DB.ExecSQLBlob(SQLFormat(u"UPDATE detail SET %s = ? WHERE collection_id = %d", {Change.Target, RowID}), &Blobs);
      }
      DB.ForceRevisionTableToUpdate(u"collection", ResourceType);
    }
    DB.Commit();
  } catch (...) {
    DB.Rollback();
    throw;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// TkvCollectionRules
// ---------------------------------------------------------------------------

TkvCollectionRules::~TkvCollectionRules() = default;

TkvCollectionFieldItem TkvCollectionRules::GetFieldItem(int32_t Index) const {
  if (Index < 0 || Index >= FieldCount()) throw EListError(Format(SListIndexError, {Index}));
  return FFieldItems[static_cast<size_t>(Index)];
}

void TkvCollectionRules::SetFieldItem(int32_t Index, const TkvCollectionFieldItem& Value) {
  if (Index < 0 || Index >= FieldCount()) throw EListError(Format(SListIndexError, {Index}));
  FFieldItems[static_cast<size_t>(Index)] = Value;
}

int32_t TkvCollectionRules::IndexOfField(const String& FieldName) const {
  for (int32_t i = 0; i < FieldCount(); ++i)
    if (SameText(FFieldItems[static_cast<size_t>(i)].FieldName, FieldName)) return i;
  return -1;
}

void TkvCollectionRules::AddFieldItem(const String& FieldName, const String& DisplayName, const String& DefaultValue1,
                                      const String& DefaultValue2, TkvCollectionFieldType FieldType,
                                      int32_t DefaultListIdx, const TkvCollectionValueItems& ListValues) {
  TkvCollectionFieldItem Item;
  Item.FieldName = FieldName;
  Item.DisplayName = DisplayName;
  Item.DefaultValue1 = DefaultValue1;
  Item.DefaultValue2 = DefaultValue2;
  Item.FieldType = FieldType;
  Item.ListValues = ListValues;
  Item.DefaultListIdx = DefaultListIdx;
  FFieldItems.push_back(std::move(Item));
}

void TkvCollectionRules::AssignListValues(TStrings& StringList, const TkvCollectionValueItems& List) {
  StringList.BeginUpdate();
  try {
    StringList.Clear();
    for (const TkvCollectionValueItem& Item : List) StringList.Add(Item.Value);
  } catch (...) {
    StringList.EndUpdate();
    throw;
  }
  StringList.EndUpdate();
}

std::vector<String> TkvCollectionRules::FieldTypeConditions(TkvCollectionFieldType FieldType) {
  std::vector<int32_t> Numbers;
  switch (FieldType) {
    case cftList: Numbers = {ccIs, ccIsNot}; break;
    case cftText: Numbers = {ccContains, ccDoesNotContain, ccIs, ccIsNot, ccStartsWith, ccEndsWith}; break;
    case cftSearchText: Numbers = {ccContains, ccDoesNotContain}; break;
    case cftNumber: Numbers = {ccIs, ccIsNot, ccIsLessThan, ccIsGreaterThan, ccIsBetween}; break;
    case cftDate: Numbers = {ccIs, ccIsNot, ccIsAfter, ccIsBefore, ccIsInTheLast, ccIsNotInTheLast, ccIsBetween}; break;
    case cftNone: break;
  }
  std::vector<String> Result;
  Result.reserve(Numbers.size());
  for (int32_t N : Numbers) Result.push_back(ConditionToString(N));
  return Result;
}

String TkvCollectionRules::ConditionToString(int32_t Condition) {
  if (Condition < 0 || Condition >= ConditionCount) return String();
  return LoadResString(*ConditionCaptions[Condition]);
}

int32_t TkvCollectionRules::StringToCondition(const String& Value) {
  for (int32_t i = 0; i < ConditionCount; ++i)
    if (Value == ConditionToString(i)) return i;
  return ccIs;
}

int32_t TkvCollectionRules::ValueTypeToIndex(const TkvCollectionValueItems& ListValues, int32_t ValueType) {
  for (size_t i = 0; i < ListValues.size(); ++i)
    if (ListValues[i].ValueType == ValueType) return static_cast<int32_t>(i);
  return -1;
}

int32_t TkvCollectionRules::IndexToValueType(const TkvCollectionValueItems& ListValues, int32_t Index) {
  if (Index < 0 || Index >= static_cast<int32_t>(ListValues.size())) throw EListError(Format(SListIndexError, {Index}));
  return ListValues[static_cast<size_t>(Index)].ValueType;
}

String TkvCollectionRules::ConditionToSQL(int32_t Condition, const String& FieldName, const String& Value1,
                                          const String& Value2) {
  const String Column = QuotedColumn(FieldName);
  switch (Condition) {
    case ccIs: return Column + u" LIKE " + QuotedStr(Value1);
    case ccIsNot: return Column + u" NOT LIKE " + QuotedStr(Value1);
    case ccIsLessThan: return Column + u" < " + QuotedStr(Value1);
    case ccIsGreaterThan: return Column + u" > " + QuotedStr(Value1);
    case ccIsBetween: return Column + u" BETWEEN " + QuotedStr(Value1) + u" AND " + QuotedStr(Value2);
    case ccContains: return Column + u" LIKE " + QuotedStr(u"%" + Value1 + u"%");
    case ccDoesNotContain: return Column + u" NOT LIKE " + QuotedStr(u"%" + Value1 + u"%");
    case ccStartsWith: return Column + u" LIKE " + QuotedStr(Value1 + u"%");
    case ccEndsWith: return Column + u" LIKE " + QuotedStr(u"%" + Value1);
    default: return String();  // 5 to 8 and unknown numbers: no condition
  }
}

void TkvCollectionRules::BuildSQL(String& SQL, int32_t Condition, const String& FieldName, const String& Value1,
                                  const String& Value2, int32_t MatchType) {
  const String Cond = ConditionToSQL(Condition, FieldName, Value1, Value2);
  if (Cond.empty()) return;
  if (!SQL.empty()) SQL += MatchType != 0 ? u" OR " : u" AND ";
  SQL += Cond;
}

// ---------------------------------------------------------------------------
// TkvCollectionLoader
// ---------------------------------------------------------------------------

void TkvCollectionLoader::LoadCollectionResults(TkvThread* Thread, const String& DataPath, TkvDataSourceDataBase& Data,
                                                const TkvCollectionLoadResultsProc& LoadConditionResults) {
  assert(Thread && "LoadCollectionResults needs the list's refresh thread");
  TkvSQLDB DB(CollectionsFile(DataPath), true, String());
  TkvDataSet T;
  CollectNode(DB,
              u"rowid detail_id, detail.use_rules, detail.match_type, detail.inclusions, detail.exclusions, "
              u"detail.condition_results, detail.condition_results_ver",
              Data.CollectionID, T);
  if (!Data.CollectionIDs) Data.CollectionIDs = std::make_shared<TkvInt64List>();
  TkvInt64List& Target = *Data.CollectionIDs;
  TkvInt64List Stored;
  if (Data.CollectionLoadCtx != clcAll) {
    const String Column = Data.CollectionLoadCtx == clcInclusions ? u"inclusions" : u"exclusions";
    for (int32_t Rec = 1; Rec <= T.RecordCount(); ++Rec) {
      if (Thread->AbortThread()) break;
      T.SetRecNo(Rec);
      if (!IsCollectionRow(T)) continue;
      ReadIDList(T, Column, Stored);
      Target.Assign(Stored, slaOr);
    }
    return;
  }
  TkvInt64List Included, Excluded, RuleRows, Results;
  TkvDataSet Rules;
  for (int32_t Rec = 1; Rec <= T.RecordCount(); ++Rec) {
    if (Thread->AbortThread()) break;
    T.SetRecNo(Rec);
    if (!IsCollectionRow(T)) continue;
    ReadIDList(T, u"inclusions", Stored);
    Included.Assign(Stored, slaOr);
    ReadIDList(T, u"exclusions", Stored);
    Excluded.Assign(Stored, slaOr);
    TkvField* DetailID = T.FieldByName(u"detail_id");
    if (DetailID->IsNull() || !T.FieldByName(u"use_rules")->AsBoolean()) continue;
    DB.ExecSQLWithTable(
        SQLFormat(u"SELECT field, condition, value1, value2 FROM condition WHERE detail_id=%d", {DetailID->AsInt64()}),
        Rules, false);
    if (Rules.RecordCount() == 0 || !LoadConditionResults) continue;
    Results.Clear();
    LoadConditionResults(Thread, Data, T, Rules, Results);
    T.SetRecNo(Rec);
    Results.Sort();
    RuleRows.Assign(Results, slaOr);
  }
  RuleRows.Assign(Included, slaOr);
  RuleRows.Assign(Excluded, slaSubSrc);
  RuleRows.Sort();
  Target.Assign(RuleRows, slaOr);
}

void TkvCollectionLoader::IncludeCollectionIds(int64_t CollectionId, const TkvInt64List& IncludeIds,
                                               const TkvInt64List* AllIds, const String& DataPath,
                                               TkvLibraryResourceType ResourceType) {
  ChangeCollectionIds(CollectionId, IncludeIds, AllIds, DataPath, ResourceType, {u"inclusions", u"exclusions", true});
}

void TkvCollectionLoader::ExcludeCollectionIds(int64_t CollectionId, const TkvInt64List& ExcludeIds,
                                               const TkvInt64List* AllIds, const String& DataPath,
                                               TkvLibraryResourceType ResourceType) {
  ChangeCollectionIds(CollectionId, ExcludeIds, AllIds, DataPath, ResourceType, {u"exclusions", u"inclusions", true});
}

void TkvCollectionLoader::UnIncludeCollectionIds(int64_t CollectionId, const TkvInt64List& IncludeIds,
                                                 const TkvInt64List* AllIds, const String& DataPath,
                                                 TkvLibraryResourceType ResourceType) {
  ChangeCollectionIds(CollectionId, IncludeIds, AllIds, DataPath, ResourceType, {u"inclusions", nullptr, false});
}

void TkvCollectionLoader::UnExcludeCollectionIds(int64_t CollectionId, const TkvInt64List& ExcludeIds,
                                                 const TkvInt64List* AllIds, const String& DataPath,
                                                 TkvLibraryResourceType ResourceType) {
  ChangeCollectionIds(CollectionId, ExcludeIds, AllIds, DataPath, ResourceType, {u"exclusions", nullptr, false});
}
