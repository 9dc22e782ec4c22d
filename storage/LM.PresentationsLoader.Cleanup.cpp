#include "LM.PresentationsLoader.h"

#include "KV.SQLBase.h"

void TkvPresentationsLoader::CleanupResources(TkvSQLBase& DB) {
  DB.ExecSQL(
      u"DELETE FROM resource WHERE rowid NOT in (SELECT DISTINCT background_resource_id AS id FROM element WHERE "
      u"background_resource_id <> 0 UNION SELECT DISTINCT foreground_resource_id AS id FROM element WHERE "
      u"foreground_resource_id <> 0 UNION SELECT DISTINCT shape_resource_id AS id FROM element WHERE "
      u"shape_resource_id <> 0)");
}

void TkvPresentationsLoader::CleanupFileHash(TkvSQLBase& DB) {
  DB.ExecSQL(
      u"DELETE FROM file WHERE rowid NOT in (SELECT DISTINCT file_id FROM resource_video WHERE file_id <> 0 UNION "
      u"SELECT DISTINCT file_id FROM resource_image WHERE file_id <> 0 UNION SELECT DISTINCT file_id FROM "
      u"resource_audio WHERE file_id <> 0 UNION SELECT DISTINCT file_id FROM resource_powerpoint WHERE file_id <> "
      u"0)");
}
