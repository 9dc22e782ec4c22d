// Test support: checks the schema of an open SQLite database against a table of expected
// tables (columns with their definitions as written, foreign keys), indexes and triggers,
// through sqlite_master and the table-info pragmas.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "KV.DataSet.h"
#include "KV.SQLDB.h"
#include "System.SysUtils.h"

namespace lmrtest {

// The two row-id column definitions of the library schemas.
inline const char* const kRowID = "integer PRIMARY KEY NOT NULL UNIQUE";
inline const char* const kRowIDAuto = "integer PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE";

struct TExpectedColumn {
  std::string Name;  // as written in the schema: "\"rowid\"", "[word]", "title"
  std::string Def;   // declared type, constraints and default, before the collation fix
};
struct TExpectedFK {
  std::string From, Table, OnDelete;  // ON UPDATE is always CASCADE
};
struct TExpectedTable {
  std::string Name;  // as SQLite names it (no quotes)
  std::vector<TExpectedColumn> Columns;
  std::vector<TExpectedFK> FKs;  // in declaration order
};
struct TExpectedIndex {
  std::string Name, Table;
  bool Unique;
  std::string Columns;  // "a,b"
};

inline std::vector<std::vector<std::string>> QueryRows(TkvSQLBase& DB, const std::string& SQL) {
  std::unique_ptr<TkvDataSet> t = DB.ExecSQLResultTable(UTF8ToUTF16(SQL));
  std::vector<std::vector<std::string>> rows;
  for (bool ok = t->First(); ok; ok = t->Next()) {
    std::vector<std::string> row;
    for (int32_t i = 0; i < t->FieldCount(); ++i)
      row.push_back(t->GetField(i)->IsNull() ? std::string("<null>") : UTF16ToUTF8(t->GetField(i)->AsString()));
    rows.push_back(std::move(row));
  }
  return rows;
}

inline std::vector<std::string> QueryColumn(TkvSQLBase& DB, const std::string& SQL) {
  std::vector<std::string> r;
  for (auto& row : QueryRows(DB, SQL)) r.push_back(row.at(0));
  return r;
}

inline std::string RegexEscape(const std::string& S) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(S, special, R"(\$&)");
}

inline std::string Unquote(const std::string& Name) {
  if (Name.size() >= 2 && (Name.front() == '"' || Name.front() == '[')) return Name.substr(1, Name.size() - 2);
  return Name;
}

inline std::string Lower(std::string S) {
  std::transform(S.begin(), S.end(), S.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return S;
}

// "text NOT NULL COLLATE NOCASE" as the database holds it.
inline std::string FixedDef(const std::string& Def) {
  return std::regex_replace(Def, std::regex("NOCASE", std::regex::icase), "UTF8_U_CI");
}

// Tables in creation order (SQLite's own sqlite_sequence left out), then every column's
// name, declared type and definition as written, and the foreign keys.
inline void ExpectTables(TkvSQLBase& DB, const std::vector<TExpectedTable>& Tables,
                         const std::string& Schema = "main") {
  std::vector<std::string> expectedNames;
  for (auto& t : Tables) expectedNames.push_back(t.Name);
  EXPECT_EQ(QueryColumn(DB, "SELECT name FROM " + Schema +
                                ".sqlite_master WHERE type='table' AND name<>'sqlite_sequence' ORDER BY rowid"),
            expectedNames);
  for (auto& t : Tables) {
    SCOPED_TRACE("table " + t.Name);
    const std::vector<std::string> sqlRows =
        QueryColumn(DB, "SELECT sql FROM " + Schema + ".sqlite_master WHERE type='table' AND name='" + t.Name + "'");
    ASSERT_EQ(sqlRows.size(), 1u);
    const std::string& sql = sqlRows[0];
    EXPECT_EQ(Lower(sql).find("nocase"), std::string::npos);
    auto info = QueryRows(DB, "PRAGMA " + Schema + ".table_info(\"" + t.Name + "\")");
    ASSERT_EQ(info.size(), t.Columns.size());
    for (size_t i = 0; i < info.size(); ++i) {
      const TExpectedColumn& c = t.Columns[i];
      SCOPED_TRACE("column " + c.Name);
      EXPECT_EQ(info[i][1], Unquote(c.Name));
      const std::string type = c.Def.substr(0, c.Def.find(' '));
      EXPECT_EQ(Lower(info[i][2]), Lower(type));
      // The definition as written: the name, blanks, the definition, then "," or ")" or
      // the end of the line.
      const std::regex line("(^|[\\s,(])" + RegexEscape(c.Name) + " +" + RegexEscape(FixedDef(c.Def)) +
                            " *(,|\\)|\\r|$)");
      EXPECT_TRUE(std::regex_search(sql, line)) << sql;
    }
    auto fks = QueryRows(DB, "PRAGMA " + Schema + ".foreign_key_list(\"" + t.Name + "\")");
    std::reverse(fks.begin(), fks.end());  // SQLite lists the last declared first
    ASSERT_EQ(fks.size(), t.FKs.size());
    for (size_t i = 0; i < fks.size(); ++i) {
      EXPECT_EQ(fks[i][3], t.FKs[i].From);
      EXPECT_EQ(fks[i][2], t.FKs[i].Table);
      EXPECT_EQ(fks[i][4], "rowid");
      EXPECT_EQ(fks[i][6], t.FKs[i].OnDelete) << t.FKs[i].From;
      EXPECT_EQ(fks[i][5], "CASCADE") << t.FKs[i].From;
    }
  }
}

// Indexes in creation order (SQLite's automatic ones left out) with table, uniqueness and
// columns.
inline void ExpectIndexes(TkvSQLBase& DB, const std::vector<TExpectedIndex>& Indexes,
                          const std::string& Schema = "main") {
  std::vector<std::string> expectedNames;
  for (auto& x : Indexes) expectedNames.push_back(x.Name);
  EXPECT_EQ(QueryColumn(DB, "SELECT name FROM " + Schema +
                                ".sqlite_master WHERE type='index' AND name NOT LIKE 'sqlite_autoindex%' "
                                "ORDER BY rowid"),
            expectedNames);
  for (auto& x : Indexes) {
    SCOPED_TRACE("index " + x.Name);
    EXPECT_EQ(QueryColumn(DB, "SELECT tbl_name FROM " + Schema + ".sqlite_master WHERE name='" + x.Name + "'"),
              std::vector<std::string>{x.Table});
    std::string unique;
    for (auto& row : QueryRows(DB, "PRAGMA " + Schema + ".index_list(\"" + x.Table + "\")"))
      if (row[1] == x.Name) unique = row[2];
    EXPECT_EQ(unique, x.Unique ? "1" : "0");
    std::string cols;
    for (auto& row : QueryRows(DB, "PRAGMA " + Schema + ".index_info(\"" + x.Name + "\")"))
      cols += (cols.empty() ? "" : ",") + row[2];
    EXPECT_EQ(cols, x.Columns);
  }
}

// The trigger texts as stored, in creation order.
inline void ExpectTriggers(TkvSQLBase& DB, const std::vector<std::string>& Triggers) {
  EXPECT_EQ(QueryColumn(DB, "SELECT sql FROM sqlite_master WHERE type='trigger' ORDER BY rowid"), Triggers);
}

}  // namespace lmrtest
