// The raw baseline of a word-key search, shared by the library benchmarks: the search's words
// queried straight from a keys database with an std::unordered_set intersection of the link
// ids. A whole word by equality, a prefix by the range of its index (the corpora's words are
// ASCII), anything else by LIKE, each prepared once with bound values, so the baseline uses
// the index the same way the product's search does.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "KV.SQLite3.h"
#include "KV.SearchUtils.h"
#include "System.SysUtils.h"

namespace benchrawsearch {

using namespace SQLite3;

inline size_t RawWordSearch(sqlite3* DB, const TkvSearchData& Search, int32_t Mask, const std::vector<int64_t>& All) {
  std::vector<int64_t> Ids = All;
  if (!Search.SearchList) return Ids.size();
  const char16_t* const Head = u"SELECT k.link_id FROM word_list w JOIN word_key k ON w.rowid=k.word_list_id WHERE ";
  sqlite3_stmt* Equal = nullptr;
  sqlite3_stmt* Range = nullptr;
  sqlite3_stmt* Like = nullptr;
  sqlite3_prepare16_v2(DB, (String(Head) + u"w.word=?1 AND k.field_flag & ?3").c_str(), -1, &Equal, nullptr);
  sqlite3_prepare16_v2(DB, (String(Head) + u"w.word>=?1 AND w.word<?2 AND k.field_flag & ?3").c_str(), -1, &Range,
                       nullptr);
  sqlite3_prepare16_v2(DB, (String(Head) + u"w.word like ?1 AND k.field_flag & ?3").c_str(), -1, &Like, nullptr);
  for (int32_t I = 0; I < Search.SearchList->Count() && !Ids.empty(); ++I) {
    std::string W = UTF16ToUTF8(Search.SearchList->Get(I));
    const size_t Wild = W.find('%');
    sqlite3_stmt* St = Wild == std::string::npos ? Equal : Wild + 1 == W.size() && Wild > 0 ? Range : Like;
    std::string Upper;
    if (St == Range) {
      W.pop_back();
      Upper = W;
      ++Upper.back();
      sqlite3_bind_text(St, 2, Upper.data(), static_cast<int>(Upper.size()), SQLITE_STATIC);
    }
    sqlite3_bind_text(St, 1, W.data(), static_cast<int>(W.size()), SQLITE_STATIC);
    sqlite3_bind_int(St, 3, Mask);
    std::unordered_set<int64_t> Found;
    while (sqlite3_step(St) == SQLITE_ROW) Found.insert(sqlite3_column_int64(St, 0));
    sqlite3_reset(St);
    std::vector<int64_t> Kept;
    for (int64_t Id : Ids)
      if (Found.count(Id)) Kept.push_back(Id);
    Ids.swap(Kept);
  }
  for (sqlite3_stmt* St : {Equal, Range, Like}) sqlite3_finalize(St);
  return Ids.size();
}

}  // namespace benchrawsearch
