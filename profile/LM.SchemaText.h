// Writing the CREATE statements of the program's database schemas, one clause a line, in
// the exact layout the existing databases were created with (SQLite keeps the text of
// every CREATE statement, and later versions compare against it).
#pragma once

#include "System.h"

class TStringList;

namespace lmschema {

// The name padded with blanks to 19 characters, its definition, and a comma unless it is
// the table's last clause.
String ColumnLine(const String& Name, const String& Def, bool Comma = true);

void Col(TStringList& SQL, const String& Name, const String& Def, bool Comma = true);
// The "rowid" column (followed by a comma).
void RowID(TStringList& SQL, const String& Def = u"integer PRIMARY KEY NOT NULL UNIQUE");
void CreateTable(TStringList& SQL, const String& Name);
void EndTable(TStringList& SQL);
// The comment line that opens a table's foreign keys.
void ForeignKeys(TStringList& SQL);
// One foreign key on Column referencing RefTable's rowid, with ON UPDATE CASCADE; a comma
// follows unless Last.
void FK(TStringList& SQL, const String& Column, const String& RefTable, const String& OnDelete, bool Last);
void Index(TStringList& SQL, bool Unique, const String& Name, const String& Table, const String& Columns);

}  // namespace lmschema
