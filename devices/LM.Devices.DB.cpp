#include "LM.Devices.DB.h"

#include "LM.Database.h"
#include "System.Classes.h"

void TlmDeviceDB::BuildSQL(TStringList& SQL) {
  SQL.Add(u"CREATE TABLE device_video (");
  SQL.Add(u"\"rowid\"            integer PRIMARY KEY NOT NULL UNIQUE,");
  SQL.Add(u"device_uid         text,");
  SQL.Add(u"connection_id      integer,");
  SQL.Add(u"device_name        text,");
  SQL.Add(u"width              integer,");
  SQL.Add(u"height             integer,");
  SQL.Add(u"frame_rate         integer,");
  SQL.Add(u"field_dominance    int8,");
  SQL.Add(u"color_space        text,");
  SQL.Add(u"video_standard     integer");
  SQL.Add(u");");
  SQL.Add(u"CREATE INDEX device_video_device_uid_connection_id");
  SQL.Add(u"ON device_video");
  SQL.Add(u"(device_uid, connection_id);");

  SQL.Add(u"CREATE TABLE device_audio (");
  SQL.Add(u"\"rowid\"            integer PRIMARY KEY NOT NULL UNIQUE,");
  SQL.Add(u"device_uid         text,");
  SQL.Add(u"connection_id      integer,");
  SQL.Add(u"device_name        text");
  SQL.Add(u");");
  SQL.Add(u"CREATE INDEX device_audio_device_uid_connection_id");
  SQL.Add(u"ON device_audio");
  SQL.Add(u"(device_uid, connection_id);");

  // No comma between the two foreign-key groups: SQLite takes table constraints without
  // one, and the media databases in use were created with exactly these lines.
  SQL.Add(u"CREATE TABLE device_link (");
  SQL.Add(u"\"rowid\"            integer PRIMARY KEY NOT NULL UNIQUE,");
  SQL.Add(u"media_id           integer,");
  SQL.Add(u"computer_id        integer,");
  SQL.Add(u"device_video_id    integer,");
  SQL.Add(u"device_audio_id    integer,");
  SQL.Add(u"/* Foreign keys */");
  SQL.Add(u"FOREIGN KEY (media_id)");
  SQL.Add(u"REFERENCES media(\"rowid\")");
  SQL.Add(u"ON DELETE CASCADE");
  SQL.Add(u"ON UPDATE CASCADE");
  SQL.Add(u"/* Foreign keys */");
  SQL.Add(u"FOREIGN KEY (device_video_id)");
  SQL.Add(u"REFERENCES device_video(\"rowid\")");
  SQL.Add(u"ON DELETE SET NULL");
  SQL.Add(u"ON UPDATE CASCADE,");
  SQL.Add(u"FOREIGN KEY (device_audio_id)");
  SQL.Add(u"REFERENCES device_audio(\"rowid\")");
  SQL.Add(u"ON DELETE SET NULL");
  SQL.Add(u"ON UPDATE CASCADE");
  SQL.Add(u");");
  SQL.Add(u"CREATE INDEX device_link_media_id");
  SQL.Add(u"ON device_link");
  SQL.Add(u"(media_id);");
  SQL.Add(u"CREATE INDEX device_link_media_id_computer_id");
  SQL.Add(u"ON device_link");
  SQL.Add(u"(media_id, computer_id);");
}

void InitDevicesDB() noexcept {
  TlmDatabase::RegisterBuildSQLMethod(TlmSchemaAddition::DeviceTables, &TlmDeviceDB::BuildSQL);
}
