// Compact SQL conditions that select a set of row ids on one column: runs of consecutive
// ids become BETWEEN ranges, the remaining ids one IN list.
#pragma once

#include <memory>

#include "KV.Int64List.h"
#include "System.h"

class TkvSQLiteDB;

// The condition on FieldName that selects exactly the ids of IDs (IDs is not changed):
// "f IN ()" for no id, "f=n" for one, else "(f BETWEEN a AND b OR f IN (x,y))". Duplicate
// ids are kept as the sorted copy has them (they select nothing extra).
// FieldName must be an SQL name (see CheckSQLName).
String IDListToSQLFilter(const TkvInt64List& IDs, const String& FieldName);

// Runs SQL, whose first column gives the ids, and turns its ids into the condition on
// FieldName. Filter is empty when the query found no id. When IDs is given it receives the
// list of ids (as the query returned them).
void SQLQueryToIDFilter(TkvSQLiteDB& DB, const String& SQL, const String& FieldName, String& Filter,
                        std::unique_ptr<TkvInt64List>* IDs = nullptr);

// Whether Name can stand in SQL text as a table or column name: one or more parts joined
// by ".", each a plain name (ASCII letter or "_", then letters, digits, "_" or "$") or a
// double-quoted name with inner double quotes doubled.
bool IsValidSQLName(const String& Name);
// Raises ESQLException "Invalid SQL name: <name>" unless IsValidSQLName(Name).
void CheckSQLName(const String& Name);
