#include "LM.LocalReadyState.DB.h"

#include "LM.Database.h"
#include "System.Classes.h"

void TlmLocalReadyStateDB::BuildSQL(TStringList& List) {
  List.Add(u"CREATE TABLE local_ready_state (");
  List.Add(u"\"rowid\"            integer PRIMARY KEY NOT NULL UNIQUE,");
  List.Add(u"link_id            integer,");
  List.Add(u"computer_id        integer,");
  List.Add(u"error_no           integer,");
  List.Add(u"error_msg          text,");
  List.Add(u"pptstate           integer,");
  List.Add(u"/* Foreign keys */");
  List.Add(u"FOREIGN KEY (link_id)");
  List.Add(u"REFERENCES file_item(\"rowid\")");
  List.Add(u"ON DELETE CASCADE");
  List.Add(u"ON UPDATE CASCADE");
  List.Add(u");");
  List.Add(u"CREATE INDEX local_ready_state_link_id");
  List.Add(u"ON local_ready_state");
  List.Add(u"(link_id);");
  List.Add(u"CREATE UNIQUE INDEX local_ready_state_link_id_computer_id");
  List.Add(u"ON local_ready_state");
  List.Add(u"(link_id, computer_id);");
}

void InitLocalReadyStateDB() noexcept {
  TlmDatabase::RegisterBuildSQLMethod(TlmSchemaAddition::LocalReadyState, &TlmLocalReadyStateDB::BuildSQL);
}
