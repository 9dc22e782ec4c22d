#include "LM.LocalReadyState.DB.h"

#include "LM.Database.h"
#include "LM.SchemaText.h"
#include "System.Classes.h"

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
  Index(List, true, u"local_ready_state_link_id_computer_id", u"local_ready_state", u"link_id, computer_id");
}

void InitLocalReadyStateDB() noexcept {
  TlmDatabase::RegisterBuildSQLMethod(TlmSchemaAddition::LocalReadyState, &TlmLocalReadyStateDB::BuildSQL);
}
