#include "LM.SchemaText.h"

#include "System.Classes.h"

namespace lmschema {

String ColumnLine(const String& Name, const String& Def, bool Comma) {
  String s = Name;
  do s += u' ';
  while (s.size() < 19);
  return s + Def + (Comma ? u"," : u"");
}

void Col(TStringList& SQL, const String& Name, const String& Def, bool Comma) { SQL.Add(ColumnLine(Name, Def, Comma)); }

void RowID(TStringList& SQL, const String& Def) { Col(SQL, u"\"rowid\"", Def); }

void CreateTable(TStringList& SQL, const String& Name) { SQL.Add(u"CREATE TABLE " + Name + u" ("); }

void EndTable(TStringList& SQL) { SQL.Add(u");"); }

void ForeignKeys(TStringList& SQL) { SQL.Add(u"/* Foreign keys */"); }

void FK(TStringList& SQL, const String& Column, const String& RefTable, const String& OnDelete, bool Last) {
  SQL.Add(u"FOREIGN KEY (" + Column + u")");
  SQL.Add(u"REFERENCES " + RefTable + u"(\"rowid\")");
  SQL.Add(u"ON DELETE " + OnDelete);
  SQL.Add(Last ? u"ON UPDATE CASCADE" : u"ON UPDATE CASCADE,");
}

void Index(TStringList& SQL, bool Unique, const String& Name, const String& Table, const String& Columns) {
  SQL.Add((Unique ? u"CREATE UNIQUE INDEX " : u"CREATE INDEX ") + Name);
  SQL.Add(u"ON " + Table);
  SQL.Add(u"(" + Columns + u");");
}

}  // namespace lmschema
