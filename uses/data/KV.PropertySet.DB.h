// The nested sets of a property set kept as groups in two SQL tables: a group table
// (rowid, link_id, group_name) with one row per nested set of an owning row, and a
// property table (group_id, key, value, value_type) with one row per value, its text and
// the ordinal of its value type. The caller names and creates both tables.
//
// Keys beginning with "$" are never stored or loaded; keys beginning with "@" are stored
// and loaded only on request. Values at the top level of the set are not stored. Values are
// kept in their text form, so only one level of nesting survives and types without a text
// form (pictures, lists, nested sets inside a group) come back empty.
#pragma once

#include <cstdint>
#include <functional>

#include "KV.PropertySet.h"
#include "KV.SQLBase.h"

// May change Key (a renamed setting); an empty Key skips the value.
using TkvPropertyGroupKeyCallback = std::function<void(const String& GroupName, String& Key)>;

// Adds the groups of LinkID (0: of every link) to PropertySet as nested sets, in row
// order: a group merges into a nested set of the same name, its values replacing values
// of the same key; a group whose name belongs to a value that is not a nested set is
// skipped. PropertySet is not cleared first. A stored null (or an empty text of a numeric
// type) arrives as a null value of its type; a row with an unknown value type is skipped.
void LoadPropertyGroups(TkvSQLBase& DB, const String& GroupTable, const String& PropertyTable, int64_t LinkID,
                        TkvPropertySet& PropertySet, bool WantChangeFlag,
                        const TkvPropertyGroupKeyCallback& KeyCallback = nullptr);

// Inserts one group row for LinkID per nested set of PropertySet and one property row per
// stored value, inside one transaction level (nested in the caller's when one is open):
// an SQL error propagates, and a save that was not inside the caller's transaction then
// leaves no row behind. Deletes nothing: the caller removes the old groups of LinkID first.
void SavePropertyGroups(TkvSQLBase& DB, const String& GroupTable, const String& PropertyTable, int64_t LinkID,
                        TkvPropertySet& PropertySet);
