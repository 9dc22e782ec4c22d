// Paradox tables written through pxlib, the fixtures of the older-version readers' tests.
#pragma once

#include <gtest/gtest.h>
// pxlib's header declares its C functions without C linkage.
extern "C" {
#include <paradox.h>
}

#include <cstring>
#include <string>
#include <vector>

namespace lmrtest {

struct TPxField {
  const char* Name;
  int Type;
  int Len;
};

struct TPxValue {
  bool Null = false;
  long L = 0;
  double D = 0;
  std::string S;
};

inline TPxValue PxL(long V) {
  TPxValue R;
  R.L = V;
  return R;
}
inline TPxValue PxD(double V) {
  TPxValue R;
  R.D = V;
  return R;
}
inline TPxValue PxS(std::string V) {
  TPxValue R;
  R.S = std::move(V);
  return R;
}
inline TPxValue PxNull() {
  TPxValue R;
  R.Null = true;
  return R;
}

inline char* PxDup(pxdoc_t* Doc, const std::string& S) {
  char* R = static_cast<char*>(Doc->malloc(Doc, S.size() + 1, "name"));
  std::memcpy(R, S.c_str(), S.size() + 1);
  return R;
}

// Writes a table (and its ".MB" file when MBPath is given) through pxlib. MaxTableSize (the
// block size in KiB), when given, replaces the one pxlib picks (16 for records of 128 bytes
// and more, which the older version never wrote).
inline void WritePxTable(const std::string& Path, const std::vector<TPxField>& Fields,
                         const std::vector<std::vector<TPxValue>>& Rows, const std::string& MBPath = {},
                         int MaxTableSize = 0) {
  pxdoc_t* Doc = PX_new();
  ASSERT_NE(Doc, nullptr);
  const int N = static_cast<int>(Fields.size());
  auto* F = static_cast<pxfield_t*>(Doc->malloc(Doc, sizeof(pxfield_t) * Fields.size(), "fields"));
  for (int i = 0; i < N; ++i) {
    F[i].px_fname = PxDup(Doc, Fields[i].Name);
    F[i].px_ftype = static_cast<char>(Fields[i].Type);
    F[i].px_flen = Fields[i].Len;
    F[i].px_fdc = 0;
  }
  ASSERT_GE(PX_create_file(Doc, F, N, Path.c_str(), pxfFileTypNonIndexDB), 0);
  if (MaxTableSize > 0) Doc->px_head->px_maxtablesize = MaxTableSize;
  if (!MBPath.empty()) {
    ASSERT_GE(PX_set_blob_file(Doc, MBPath.c_str()), 0);
  }
  for (const auto& Row : Rows) {
    std::vector<pxval_t> Vals(Fields.size());
    std::vector<pxval_t*> Ptrs(Fields.size());
    std::vector<std::string> Keep(Fields.size());
    for (int i = 0; i < N; ++i) {
      pxval_t& V = Vals[i];
      std::memset(&V, 0, sizeof(V));
      V.type = Fields[i].Type;
      V.isnull = Row[i].Null ? 1 : 0;
      V.value.lval = Row[i].L;
      if (Fields[i].Type == pxfNumber || Fields[i].Type == pxfTimestamp || Fields[i].Type == pxfCurrency)
        V.value.dval = Row[i].D;
      if (Fields[i].Type == pxfAlpha || Fields[i].Type == pxfMemoBLOb || Fields[i].Type == pxfBLOb ||
          Fields[i].Type == pxfGraphic) {
        Keep[i] = Row[i].S;
        V.value.str.val = Keep[i].data();
        V.value.str.len = static_cast<int>(Keep[i].size());
        if (Keep[i].empty()) V.isnull = 1;
      }
      Ptrs[i] = &V;
    }
    ASSERT_GE(PX_insert_record(Doc, Ptrs.data()), 0);
  }
  PX_close(Doc);
  PX_delete(Doc);
}

}  // namespace lmrtest
