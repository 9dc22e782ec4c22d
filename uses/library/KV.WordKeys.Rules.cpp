// The rule evaluation of collections through the word index and the library table.
#include "KV.WordKeys.h"

#include "KV.Collections.h"
#include "KV.DataSet.h"
#include "KV.DataSourceDataBase.h"
#include "KV.Int64List.h"
#include "KV.SQLiteDB.h"
#include "KV.SearchUtils.h"
#include "KV.Thread.h"
#include "System.SysUtils.h"

namespace {

// The part of a field name after its first "."; the whole name when it has none.
String FieldPart(const String& Name) {
  const size_t Dot = Name.find(u'.');
  return Dot == String::npos ? Name : Name.substr(Dot + 1);
}

bool Aborted(const TkvThread* Thread) { return Thread && Thread->AbortThread(); }

}  // namespace

bool SameFieldName(const String& A, const String& B) { return SameText(A, B) || SameText(FieldPart(A), FieldPart(B)); }

bool EvaluateWordRule(const TkvThread* Thread, TkvSQLiteDB& DB, const String& Table, const TkvDataSourceDataBase& Data,
                      int32_t Condition, const String& FieldName, const String& Value1, bool MatchAll,
                      TkvInt64List& Results, const TkvWordKeyFlags WordKeyFlags[], int32_t High) {
  int32_t Flags = 255;
  for (int32_t i = 0; i <= High; ++i)
    if (SameFieldName(WordKeyFlags[i].Field, FieldName)) {
      Flags = WordKeyFlags[i].Flag;
      break;
    }
  const TkvSearchData Search(Value1, 255);
  TkvInt64List Found;
  if (Data.VisibleIDs) Found.Assign(*Data.VisibleIDs);
  SearchWordKeys(Thread, DB, Table, Search, Flags, Found, WordKeyFlags, High);
  if (Aborted(Thread)) return false;
  if (Condition == ccDoesNotContain) {
    TkvInt64List Missing;
    if (Data.VisibleIDs) Missing.Assign(*Data.VisibleIDs);
    Missing.Assign(Found, slaSubSrc);
    Results.Assign(Missing, MatchAll ? slaAnd : slaOr);
  } else {
    Results.Assign(Found, MatchAll ? slaAnd : slaOr);
  }
  return true;
}

void EvaluateWordKeyRules(const TkvThread* Thread, TkvSQLiteDB& DB, const String& Table,
                          const TkvDataSourceDataBase& Data, TkvDataSet& Details, TkvDataSet& Rules,
                          TkvInt64List& Results, const TkvWordKeyFlags WordKeyFlags[], int32_t High) {
  const int32_t MatchType = Details.FieldByName(u"match_type") ? Details.FieldByName(u"match_type")->AsInteger() : 0;
  const bool MatchAll = MatchType == 0;
  Results.Clear();
  if (MatchAll && Data.VisibleIDs) Results.Assign(*Data.VisibleIDs);
  String SQL, MediaTypes;
  for (bool More = Rules.First(); More; More = Rules.Next()) {
    if (Aborted(Thread)) return;
    const String Field = Rules.FieldByName(u"field")->AsString();
    int32_t Condition = Rules.FieldByName(u"condition")->AsInteger();
    // A number that names no condition (a file from elsewhere) counts as "is".
    if (Condition < ccIs || Condition > ccEndsWith) Condition = ccIs;
    if (Condition == ccContains || Condition == ccDoesNotContain) {
      if (!EvaluateWordRule(Thread, DB, Table, Data, Condition, Field, Rules.FieldByName(u"value1")->AsString(),
                            MatchAll, Results, WordKeyFlags, High))
        return;
    } else if (SameText(Field, u"media_types")) {
      MediaTypes = Rules.FieldByName(u"value1")->AsString();
    } else {
      TkvCollectionRules::BuildSQL(SQL, Condition, Field, Rules.FieldByName(u"value1")->AsString(),
                                   Rules.FieldByName(u"value2")->AsString(), MatchType);
    }
    if (MatchAll && Results.Count() == 0) return;
  }
  if (SQL.empty()) return;
  String Where = u"(" + SQL + u")";
  // The stored text never enters the statement: a well-formed value is made again from its
  // numbers, anything else counts as all types (as the media list reads it).
  std::vector<int32_t> Parsed;
  String Types;
  if (!MediaTypes.empty() && ParseMediaTypesText(MediaTypes, Parsed, Types)) Where += u" AND media_type IN " + Types;
  TkvInt64List Rows;
  DB.ExecSQLWithIntArray(SQLFormat(u"SELECT rowid FROM %s WHERE %s", {Table, Where}), Rows, false, slaCopy);
  if (Aborted(Thread)) return;
  Results.Assign(Rows, MatchAll ? slaAnd : slaOr);
}
