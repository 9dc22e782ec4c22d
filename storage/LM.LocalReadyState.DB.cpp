/*
 * Builds the table of per-computer results and the SQL that writes and reads it.
 * SQLAddOrUpdateState sends a failure to the computer's own row and a success to the shared
 * library row; GetReadyFlags later lays the two over each other for PowerPoint items. The value in
 * pptstate ties them together: pptStateForImages yields it, the failure or success statement
 * stores it, and SQLWhereWantVideoStr selects by it. InitLocalReadyStateDB hands the table to the
 * library schema.
 */
#include "LM.LocalReadyState.DB.h"

#include <memory>

#include "KV.DataSet.h"
#include "KV.GUID.h"
#include "KV.SQLBase.h"
#include "LM.Database.h"
#include "LM.SchemaText.h"
#include "System.Classes.h"
#include "System.SysUtils.h"

namespace {

// pptstate: the slide images exist and a video is still wanted.
constexpr int32_t kPPTStateImages = 1;

}  // namespace

void TlmLocalReadyStateDB::BuildSQL(TStringList& List) {
  using namespace lmschema;
  CreateTable(List, u"local_ready_state");
  RowID(List);
  Col(List, u"link_id", u"integer");
  Col(List, u"computer_id", u"integer");
  Col(List, u"error_no", u"integer");
  Col(List, u"error_msg", u"text");
  Col(List, u"pptstate", u"integer");
  ForeignKeys(List);
  FK(List, u"link_id", u"file_item", u"CASCADE", true);
  EndTable(List);
  Index(List, false, u"local_ready_state_link_id", u"local_ready_state", u"link_id");
  // The pair has to be unique, since the INSERT OR REPLACE in SQLAddOrUpdateState names no rowid
  // and finds the row to replace through this index. Without it, each failure would add another
  // row.
  Index(List, true, u"local_ready_state_link_id_computer_id", u"local_ready_state", u"link_id, computer_id");
}

void TlmLocalReadyStateDB::GetReadyFlags(TkvSQLBase& DB, TkvDataSet& DataSet, TkvPresentationType RecType, bool& Ready,
                                         int32_t& ErrorNo, int32_t& PPTState, int64_t ComputerRowID) {
  Ready = DataSet.FieldByName(u"ready")->AsBoolean();
  ErrorNo = DataSet.FieldByName(u"error_no")->AsInteger();
  PPTState = 0;
  if (RecType != ptPowerPoint) return;
  PPTState = DataSet.FieldByName(u"pptstate")->AsInteger();
  std::unique_ptr<TkvDataSet> Local = DB.ExecSQLResultTable(
      SQLFormat(u"SELECT error_no, pptState FROM local_ready_state WHERE link_id=%d AND computer_id=%d LIMIT 1",
                {DataSet.FieldByName(u"RowID")->AsInt64(), ComputerRowID}));
  if (!Local || Local->RecordCount() == 0) return;
  Local->First();
  const int32_t LocalState = Local->GetField(1)->AsInteger();
  // A local row that lags behind the library is ignored: with library state 1 and local state 0,
  // the library's ready and error number stand. With both at 0 and local error 5, the result is
  // error 5 and Ready false.
  if (LocalState < PPTState) return;
  PPTState = LocalState;
  ErrorNo = Local->GetField(0)->AsInteger();
  Ready = PPTState != 0;
}

bool TlmLocalReadyStateDB::LocalEntryExist(TkvSQLBase& DB, int64_t RowID, int64_t ComputerRowID) {
  return DB.ExecSQLResultInt(
             SQLFormat(u"SELECT count(*) FROM local_ready_state WHERE link_id=%d AND computer_id=%d LIMIT 1",
                       {RowID, ComputerRowID})) != 0;
}

String TlmLocalReadyStateDB::SQLWhereWantVideoStr() {
  return SQLFormat(u"ready<>0 AND pptstate=%d", {kPPTStateImages});
}

String TlmLocalReadyStateDB::SQLAddOrUpdateState(const String& TableName, int64_t RowID, int64_t PresentationID,
                                                 int64_t ComputerRowID, int32_t State, bool Ready, int32_t ErrorNo,
                                                 const String& ErrorMsg) {
  // TableName, PresentationID and Ready play no part in this branch.
  if (ErrorNo != 0)
    return SQLFormat(
        u"INSERT OR REPLACE INTO local_ready_state (link_id, computer_id, error_no, error_msg, pptstate) VALUES (%d, "
        u"%d, %d, %s, %d);",
        {RowID, ComputerRowID, ErrorNo, QuotedStr(ErrorMsg), State});
  String SQL = SQLFormat(u"UPDATE %s SET ready=%d, error_no=%d, error_msg=%s, revision=%d, pptstate=%d",
                         {TableName, Ready ? 1 : 0, 0, QuotedStr(ErrorMsg), GetGlobalGUID()->GetSeq64Int(), State});
  if (PresentationID != -1) SQL += SQLFormat(u", presentation_id=%d", {PresentationID});
  return SQL + SQLFormat(u" WHERE rowid=%d", {RowID});
}

int32_t TlmLocalReadyStateDB::pptStateForImages(bool Ready) { return Ready ? kPPTStateImages : 0; }

void InitLocalReadyStateDB() noexcept {
  TlmDatabase::RegisterBuildSQLMethod(TlmSchemaAddition::LocalReadyState, &TlmLocalReadyStateDB::BuildSQL);
}
