#include "KV.SQLFilter.h"

#include "KV.SQLBase.h"
#include "KV.SQLiteDB.h"

namespace {

bool IsNameStart(Char c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; }
bool IsNamePart(Char c) { return IsNameStart(c) || (c >= u'0' && c <= u'9') || c == u'$'; }

}  // namespace

bool IsValidSQLName(const String& Name) {
  size_t i = 0;
  const size_t n = Name.size();
  for (;;) {
    if (i >= n) return false;  // empty name or empty part
    if (Name[i] == u'"') {
      ++i;
      bool closed = false;
      while (i < n) {
        if (Name[i] == u'"') {
          if (i + 1 < n && Name[i + 1] == u'"') {
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        if (Name[i] == 0) return false;
        ++i;
      }
      if (!closed) return false;
    } else {
      if (!IsNameStart(Name[i])) return false;
      while (i < n && IsNamePart(Name[i])) ++i;
    }
    if (i == n) return true;
    if (Name[i] != u'.') return false;
    ++i;
  }
}

void CheckSQLName(const String& Name) {
  if (!IsValidSQLName(Name)) throw ESQLException(u"Invalid SQL name: " + Name);
}

String IDListToSQLFilter(const TkvInt64List& IDs, const String& FieldName) {
  CheckSQLName(FieldName);
  const TkvInt64List* list = &IDs;
  TkvInt64List sorted;
  if (!IDs.Sorted()) {
    sorted.Assign(IDs, slaCopy);
    sorted.Sort();
    list = &sorted;
  }
  if (list->Count() == 0) return SQLFormat(u"%s IN ()", {FieldName});
  if (list->Count() == 1) return SQLFormat(u"%s=%d", {FieldName, static_cast<int64_t>(list->Items()[0])});

  String ranges, singles;
  int64_t first = 0, last = 0;
  int32_t offset = 0;
  while (list->EnumRanges(first, last, offset)) {
    if (first == last) {
      if (!singles.empty()) singles += u",";
      singles += SQLFormat(u"%d", {first});
    } else {
      if (!ranges.empty()) ranges += u" OR ";
      ranges += SQLFormat(u"%s BETWEEN %d AND %d", {FieldName, first, last});
    }
  }
  String result = ranges;
  if (!singles.empty()) {
    if (!result.empty()) result += u" OR ";
    result += SQLFormat(u"%s IN (%s)", {FieldName, singles});
  }
  return u"(" + result + u")";
}

void SQLQueryToIDFilter(TkvSQLiteDB& DB, const String& SQL, const String& FieldName, String& Filter,
                        std::unique_ptr<TkvInt64List>* IDs) {
  CheckSQLName(FieldName);
  auto list = std::make_unique<TkvInt64List>();
  DB.ExecSQLWithIntArray(SQL, *list, false, slaCopy);
  Filter = list->Count() == 0 ? String() : IDListToSQLFilter(*list, FieldName);
  if (IDs) *IDs = std::move(list);
}
