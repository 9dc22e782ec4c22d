/*
 * Checks the tables that tie capture devices to media, first as text and then at work in a
 * database. One test compares the schema that TlmDeviceDB::BuildSQL puts into a string list with a
 * fixed list of lines. The other creates a real Media.db in a temporary folder, fills it with two
 * feeds that share one video and one audio device, and deletes rows to see what the foreign keys
 * do to the links. The two tests share no data.
 */
#include "LM.Devices.DB.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LM.Database.h"
#include "LibrarySchemaCheck.h"
#include "System.Classes.h"
#include "TestRoot.h"

namespace {

TEST(DeviceDB, SchemaLines) {
  TStringList sql;
  TlmDeviceDB::BuildSQL(sql);
  // One entry for each line of SQL, in the order they are built. Column padding and the embedded
  // SQL comments are compared too, so a change of spacing alone fails the test.
  const std::vector<String> expected = {u"CREATE TABLE device_video (",
                                        u"\"rowid\"            integer PRIMARY KEY NOT NULL UNIQUE,",
                                        u"device_uid         text,",
                                        u"connection_id      integer,",
                                        u"device_name        text,",
                                        u"width              integer,",
                                        u"height             integer,",
                                        u"frame_rate         integer,",
                                        u"field_dominance    int8,",
                                        u"color_space        text,",
                                        u"video_standard     integer",
                                        u");",
                                        u"CREATE INDEX device_video_device_uid_connection_id",
                                        u"ON device_video",
                                        u"(device_uid, connection_id);",
                                        u"CREATE TABLE device_audio (",
                                        u"\"rowid\"            integer PRIMARY KEY NOT NULL UNIQUE,",
                                        u"device_uid         text,",
                                        u"connection_id      integer,",
                                        u"device_name        text",
                                        u");",
                                        u"CREATE INDEX device_audio_device_uid_connection_id",
                                        u"ON device_audio",
                                        u"(device_uid, connection_id);",
                                        u"CREATE TABLE device_link (",
                                        u"\"rowid\"            integer PRIMARY KEY NOT NULL UNIQUE,",
                                        u"media_id           integer,",
                                        u"computer_id        integer,",
                                        u"device_video_id    integer,",
                                        u"device_audio_id    integer,",
                                        u"/* Foreign keys */",
                                        u"FOREIGN KEY (media_id)",
                                        u"REFERENCES media(\"rowid\")",
                                        u"ON DELETE CASCADE",
                                        u"ON UPDATE CASCADE",
                                        u"/* Foreign keys */",
                                        u"FOREIGN KEY (device_video_id)",
                                        u"REFERENCES device_video(\"rowid\")",
                                        u"ON DELETE SET NULL",
                                        u"ON UPDATE CASCADE,",
                                        u"FOREIGN KEY (device_audio_id)",
                                        u"REFERENCES device_audio(\"rowid\")",
                                        u"ON DELETE SET NULL",
                                        u"ON UPDATE CASCADE",
                                        u");",
                                        u"CREATE INDEX device_link_media_id",
                                        u"ON device_link",
                                        u"(media_id);",
                                        u"CREATE INDEX device_link_media_id_computer_id",
                                        u"ON device_link",
                                        u"(media_id, computer_id);"};
  // Fatal on purpose: the loop below indexes expected by the built list's count, and a longer list
  // would run past the end of the vector.
  ASSERT_EQ(sql.Count(), static_cast<int32_t>(expected.size()));
  // The streamed index names the line that differs, since a bare mismatch would not tell which of
  // the repeated lines it was.
  for (int32_t i = 0; i < sql.Count(); ++i) EXPECT_EQ(sql.Get(i), expected[static_cast<size_t>(i)]) << i;
}

// In Media.db: a feed's links go with its media row; a device row that goes leaves the
// link with a null reference.
TEST(DeviceDB, CascadesInMediaDB) {
  InitDevicesDB();
  const String file = UTF8ToUTF16(lmrtest::MakeTempDir("devices")) + u"/Media.db";
  ASSERT_TRUE(TlmDatabase::CreateDB(3, file, String()));
  TkvSQLDB db(file, false, String());
  // SQLite enforces foreign keys per connection and normally starts with them off. Without this
  // line the deletes below would leave the links untouched.
  db.ExecSQL(u"PRAGMA foreign_keys=ON");
  db.ExecSQL(u"INSERT INTO media (rowid, title, media_type) VALUES (1, 'feed', 3)");
  db.ExecSQL(u"INSERT INTO media (rowid, title, media_type) VALUES (2, 'feed 2', 3)");
  db.ExecSQL(u"INSERT INTO device_video (rowid, device_uid, connection_id) VALUES (1, 'v4l2:/dev/video0', -1)");
  db.ExecSQL(u"INSERT INTO device_audio (rowid, device_uid, connection_id) VALUES (1, 'pulse:mic', -1)");
  // Both links point to the same two device rows, so one device delete has to change both, while
  // one media delete has to remove just one. The schema puts no foreign key on computer_id, so 7
  // needs no row anywhere.
  db.ExecSQL(u"INSERT INTO device_link (media_id, computer_id, device_video_id, device_audio_id) VALUES (1, 7, 1, 1)");
  db.ExecSQL(u"INSERT INTO device_link (media_id, computer_id, device_video_id, device_audio_id) VALUES (2, 7, 1, 1)");
  db.ExecSQL(u"DELETE FROM device_video WHERE rowid=1");
  // ifnull turns the cleared reference into text that can be compared. The audio reference stays
  // 1, which shows that SET NULL touches just the column whose device went.
  EXPECT_EQ(lmrtest::QueryRows(db,
                               "SELECT media_id, ifnull(device_video_id, 'null'), device_audio_id FROM device_link "
                               "ORDER BY media_id"),
            (std::vector<std::vector<std::string>>{{"1", "null", "1"}, {"2", "null", "1"}}));
  db.ExecSQL(u"DELETE FROM media WHERE rowid=1");
  // group_concat folds the remaining links into one value: a link of media 1 left behind would
  // show up beside the 2.
  EXPECT_EQ(lmrtest::QueryColumn(db, "SELECT group_concat(media_id) FROM device_link"), std::vector<std::string>{"2"});
  // The cascade runs from media to link and stops there; a device outlives the links that used it.
  EXPECT_EQ(db.ExecSQLResultInt(u"SELECT count(*) FROM device_audio"), 1);
}

}  // namespace
