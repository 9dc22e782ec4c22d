#include "KV.PropertySet.DB.h"

#include <memory>

#include "KV.DataSet.h"
#include "KV.SQLFilter.h"
#include "System.SysUtils.h"

namespace {

bool IsNumericType(TkvFieldType T) {
  return T == dtInt || T == dtInt64 || T == dtNumeric || T == dtByte || T == dtDateTime;
}

// Whether a key is left out: empty, "$" (never kept) or "@" (only on request).
bool SkipKey(const String& Key, bool WantChangeFlag) {
  if (Key.empty() || Key[0] == u'$') return true;
  return Key[0] == u'@' && !WantChangeFlag;
}

}  // namespace

void LoadPropertyGroups(TkvSQLBase& DB, const String& GroupTable, const String& PropertyTable, int64_t LinkID,
                        TkvPropertySet& PropertySet, bool WantChangeFlag,
                        const TkvPropertyGroupKeyCallback& KeyCallback) {
  CheckSQLName(GroupTable);
  CheckSQLName(PropertyTable);
  String sql = SQLFormat(u"SELECT rowid, group_name FROM %s", {GroupTable});
  if (LinkID != 0) sql += SQLFormat(u" WHERE link_id=%d;", {LinkID});
  std::unique_ptr<TkvDataSet> groups = DB.ExecSQLResultTable(sql);
  if (groups->FieldCount() < 2) return;
  // Columns by position: a table whose rowid has an alias names the first column after it.
  TkvField* groupID = groups->GetField(0);
  TkvField* groupName = groups->GetField(1);

  for (int32_t g = 1; g <= groups->RecordCount(); ++g) {
    groups->SetRecNo(g);
    const String name = groupName->AsString();
    TkvPropertyValue* section = PropertySet.Field(name, true, dtPropSet);
    if (section->FieldType() != dtPropSet) continue;
    TkvPropertySet* target = section->GetPropSet();

    std::unique_ptr<TkvDataSet> props = DB.ExecSQLResultTable(
        SQLFormat(u"SELECT key, value, value_type FROM %s WHERE group_id=%d;", {PropertyTable, groupID->AsInt64()}));
    if (props->FieldCount() < 3) continue;
    TkvField* keyField = props->GetField(0);
    TkvField* valueField = props->GetField(1);
    TkvField* typeField = props->GetField(2);
    for (int32_t p = 1; p <= props->RecordCount(); ++p) {
      props->SetRecNo(p);
      String key = keyField->AsString();
      if (KeyCallback) KeyCallback(name, key);
      if (SkipKey(key, WantChangeFlag)) continue;
      // The type comes from the file: an ordinal this program does not know is left out.
      if (typeField->IsNull()) continue;
      const int64_t ordinal = typeField->AsInt64();
      if (ordinal < 0 || ordinal >= kvFieldTypeCount) continue;
      const auto type = static_cast<TkvFieldType>(ordinal);
      auto value = std::make_unique<TkvPropertyValue>(type);
      // A null value is saved as NULL; it comes back null instead of failing the text
      // conversion of a numeric type (and with it the rest of the load).
      if (!valueField->IsNull()) {
        const String text = valueField->AsString();
        // A blob value takes its text only into a stream of its own.
        if (type == dtBlob) (void)value->GetBlobStream();
        if (!(text.empty() && IsNumericType(type))) value->SetAsString(text);
      }
      target->SetField(key, std::move(value));
    }
  }
}

void SavePropertyGroups(TkvSQLBase& DB, const String& GroupTable, const String& PropertyTable, int64_t LinkID,
                        TkvPropertySet& PropertySet) {
  CheckSQLName(GroupTable);
  CheckSQLName(PropertyTable);
  // One transaction level around the whole save: the group's id is read right after its
  // INSERT, before any commit (whose revision-counter writes would change the last row id).
  DB.BeginTransaction();
  const bool outermost = DB.TransCount() == 1;
  try {
    for (const auto& [name, section] : PropertySet.Dictionary()) {
      if (section->FieldType() != dtPropSet) continue;
      DB.ExecSQL(
          SQLFormat(u"INSERT INTO %s (link_id, group_name) VALUES (%d, %s)", {GroupTable, LinkID, QuotedStr(name)}));
      const int64_t groupID = DB.GetLastInsertRowID();
      TkvPropertySet* values = section->GetPropSet();
      for (const auto& [key, value] : values->Dictionary()) {
        if (key.empty() || key[0] == u'$') continue;
        DB.ExecSQL(SQLFormat(
            u"INSERT INTO %s (group_id, key, value, value_type) VALUES (%d, %s, %s, %d)",
            {PropertyTable, groupID, QuotedStr(key), value->AsDBString(), static_cast<int32_t>(value->FieldType())}));
      }
    }
  } catch (...) {
    DB.Rollback();
    throw;
  }
  try {
    DB.Commit();
  } catch (...) {
    // A failed commit of our own level leaves it open: end it.
    if (outermost && DB.TransCount() == 1) DB.Rollback();
    throw;
  }
}
