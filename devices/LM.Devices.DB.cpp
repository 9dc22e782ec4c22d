/*
 * Adds the video device, audio device and device link tables to the database schema: InitDevicesDB
 * registers BuildSQL with the database class, and BuildSQL appends the statements to the list it
 * is given.
 */
#include "LM.Devices.DB.h"

#include "LM.Database.h"
#include "LM.SchemaText.h"
#include "System.Classes.h"

void TlmDeviceDB::BuildSQL(TStringList& SQL) {
  using namespace lmschema;
  CreateTable(SQL, u"device_video");
  RowID(SQL);
  Col(SQL, u"device_uid", u"text");
  Col(SQL, u"connection_id", u"integer");
  Col(SQL, u"device_name", u"text");
  Col(SQL, u"width", u"integer");
  Col(SQL, u"height", u"integer");
  Col(SQL, u"frame_rate", u"integer");
  Col(SQL, u"field_dominance", u"int8");
  Col(SQL, u"color_space", u"text");
  // The closing flags run opposite ways: Col gets false for a table's last column, while FK gets
  // true for the last key of a group. The columns of device_link never pass false because
  // constraints follow them.
  Col(SQL, u"video_standard", u"integer", false);
  EndTable(SQL);
  Index(SQL, false, u"device_video_device_uid_connection_id", u"device_video", u"device_uid, connection_id");

  CreateTable(SQL, u"device_audio");
  RowID(SQL);
  Col(SQL, u"device_uid", u"text");
  Col(SQL, u"connection_id", u"integer");
  Col(SQL, u"device_name", u"text", false);
  EndTable(SQL);
  Index(SQL, false, u"device_audio_device_uid_connection_id", u"device_audio", u"device_uid, connection_id");

  // No comma between the two foreign-key groups: SQLite takes table constraints without
  // one, and the media databases in use were created with exactly these lines.
  CreateTable(SQL, u"device_link");
  RowID(SQL);
  Col(SQL, u"media_id", u"integer");
  Col(SQL, u"computer_id", u"integer");
  Col(SQL, u"device_video_id", u"integer");
  Col(SQL, u"device_audio_id", u"integer");
  ForeignKeys(SQL);
  // With foreign keys enforced, deleting a media row deletes its links, whereas deleting a device
  // row keeps the link and only clears that device's id. The computer_id column has no foreign
  // key.
  FK(SQL, u"media_id", u"media", u"CASCADE", true);
  ForeignKeys(SQL);
  FK(SQL, u"device_video_id", u"device_video", u"SET NULL", false);
  FK(SQL, u"device_audio_id", u"device_audio", u"SET NULL", true);
  EndTable(SQL);
  Index(SQL, false, u"device_link_media_id", u"device_link", u"media_id");
  Index(SQL, false, u"device_link_media_id_computer_id", u"device_link", u"media_id, computer_id");
}

void InitDevicesDB() noexcept {
  TlmDatabase::RegisterBuildSQLMethod(TlmSchemaAddition::DeviceTables, &TlmDeviceDB::BuildSQL);
}
