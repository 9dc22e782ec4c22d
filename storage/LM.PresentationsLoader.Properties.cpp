/*
 * Loads, saves and looks up properties kept in a pair of tables, where a group row hangs on a
 * link_id and its property rows on the group's rowid. Whole sets go through the shared group
 * loader and saver, with older key names translated on reading. A single value is fetched by two
 * direct queries.
 */
#include "LM.PresentationsLoader.h"

#include <memory>

#include "KV.DataSet.h"
#include "KV.PropertySet.DB.h"
#include "KV.PropertySet.h"
#include "KV.SQLBase.h"
#include "KV.SQLFilter.h"
#include "System.SysUtils.h"

namespace {

// Older data kept the auto-size settings of "Text_Format" under names the text engine now
// reads with a leading "!".
void RenameOlderKey(const String& GroupName, String& Key) {
  if (GroupName != u"Text_Format") return;
  if (Key == u"AutoSizeFactor" || Key == u"AutoSizeBaseLine" || Key == u"AutoSizeTextStyle") Key = u"!" + Key;
}

}  // namespace

// The set is emptied first, so nothing from an earlier read remains.
void TkvPresentationsLoader::ReadProperties(TkvSQLBase& DB, const String& GroupTable, const String& PropertyTable,
                                            int64_t LinkID, TkvPropertySet& PropertySet, bool WantChangeFlag) {
  PropertySet.Clear();
  LoadPropertyGroups(DB, GroupTable, PropertyTable, LinkID, PropertySet, WantChangeFlag, &RenameOlderKey);
}

void TkvPresentationsLoader::WriteProperties(TkvSQLBase& DB, const String& GroupTable, const String& PropertyTable,
                                             int64_t LinkID, TkvPropertySet& PropertySet) {
  SavePropertyGroups(DB, GroupTable, PropertyTable, LinkID, PropertySet);
}

Variant TkvPresentationsLoader::ReadProperty(TkvSQLBase& DB, const String& GroupTable, const String& PropertyTable,
                                             int64_t LinkID, const String& Section, const String& FieldName) {
  // Table names go into the SQL unquoted, so they are checked before use; section and key are
  // quoted as values.
  CheckSQLName(GroupTable);
  CheckSQLName(PropertyTable);
  const int64_t GroupID = DB.ExecSQLResultInt(SQLFormat(u"SELECT rowid FROM %s WHERE link_id=%d AND group_name=%s;",
                                                        {GroupTable, LinkID, QuotedStr(Section)}));
  // Row id 0 means no such group; the result is then an empty Variant, as for a missing key.
  if (GroupID == 0) return Variant();
  std::unique_ptr<TkvDataSet> Row =
      DB.ExecSQLResultTable(SQLFormat(u"SELECT key, value, value_type FROM %s WHERE group_id=%d AND key=%s;",
                                      {PropertyTable, GroupID, QuotedStr(FieldName)}));
  if (Row->FieldCount() < 2 || Row->RecordCount() < 1) return Variant();
  Row->SetRecNo(1);
  return Row->GetField(1)->AsVariant();
}
