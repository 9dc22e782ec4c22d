// What the shape gallery tests share: a gallery folder below the test root with list files
// written by the test (modification times set explicitly), a gallery opened on it, and
// queries of its database as text.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "KV.DataSet.h"
#include "KV.SQLDB.h"
#include "KV.ShapeList.h"
#include "System.SysUtils.h"
#include "TestRoot.h"

namespace shapelisttest {

// An even second, so that a time up to 1.999 s later falls into the same two-second step.
inline constexpr int64_t kT0 = 1700000000;

inline const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// The main list: one category whose items start at order 1 again in the second one.
inline const std::string kMainList = kDecl +
                                     "<shapes>\n"
                                     " <shapelist>\n"
                                     "  <category name=\"Basic\">\n"
                                     "   <item name=\"Square\" tags=\"Square box, BOX\"><spPr><prstGeom "
                                     "prst=\"rect\"/></spPr></item>\n"
                                     "   <item name=\"Star\" tags=\"star five\"><svg "
                                     "xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect "
                                     "width=\"10\" height=\"10\"/></svg></item>\n"
                                     "   <item name=\"Triangle\" tags=\"triangle\"><SPPR><prstGeom "
                                     "prst=\"triangle\"/></SPPR></item>\n"
                                     "  </category>\n"
                                     "  <category name=\"Arrows\">\n"
                                     "   <item name=\"Right\" tags=\"arrow right\"><spPr><prstGeom "
                                     "prst=\"rightArrow\"/></spPr></item>\n"
                                     "  </category>\n"
                                     " </shapelist>\n"
                                     "</shapes>\n";

// A further list sharing the main list's first category (named in another case).
inline const std::string kListA =
    kDecl +
    "<shapes><shapelist>"
    "<category name=\"basic\"><item name=\"Circle\" tags=\"circle round\"><spPr><prstGeom "
    "prst=\"ellipse\"/></spPr></item></category>"
    "</shapelist></shapes>\n";

inline const std::string kListB = kDecl +
                                  "<shapes><shapelist>"
                                  "<category name=\"Flowchart\"><item name=\"Process\" tags=\"process box\"><spPr>"
                                  "<prstGeom prst=\"flowChartProcess\"/></spPr></item></category>"
                                  "</shapelist></shapes>\n";

inline void SetMTime(const std::string& Path, int64_t Sec, long NSec = 0) {
  const timespec t[2] = {{static_cast<time_t>(Sec), NSec}, {static_cast<time_t>(Sec), NSec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, Path.c_str(), t, 0), 0) << Path;
}

class TGalleryFolder {
 public:
  explicit TGalleryFolder(const std::string& Prefix = "gallery") : Dir(lmrtest::MakeTempDir(Prefix)) {}

  std::string Path(const std::string& Name) const { return Dir + "/" + Name; }
  String MainFile() const { return UTF8ToUTF16(Path("KV.ShapesList.xml")); }
  String FurtherMask() const { return UTF8ToUTF16(Path("*.List.xml")); }
  String DBFile() const { return UTF8ToUTF16(Path("shapes.1.db")); }

  void Write(const std::string& Name, const std::string& Text, int64_t Sec = kT0, long NSec = 0) const {
    lmrtest::WriteFileBytes(Path(Name), Text);
    SetMTime(Path(Name), Sec, NSec);
  }
  void WriteStandardLists() const {
    Write("KV.ShapesList.xml", kMainList);
    Write("a.List.xml", kListA);
    Write("b.List.xml", kListB);
  }

  // A gallery opened anew, as each picker popup does.
  std::unique_ptr<TkvShapeList> Open() const {
    auto L = std::make_unique<TkvShapeList>(MainFile(), FurtherMask());
    EXPECT_TRUE(L->Init());
    return L;
  }

  std::string Dir;
};

// The rows of SQL as text: columns joined by "|", rows by ",".
inline std::string Rows(TkvSQLBase& DB, const String& SQL) {
  std::unique_ptr<TkvDataSet> T = DB.ExecSQLResultTable(SQL);
  std::string R;
  for (bool Ok = T->First(); Ok; Ok = T->Next()) {
    if (!R.empty()) R += ",";
    for (int32_t c = 0; c < T->FieldCount(); ++c) R += (c ? "|" : "") + UTF16ToUTF8(T->GetField(c)->AsString());
  }
  return R;
}

inline std::string Categories(TkvShapeList& L) {
  std::string R;
  for (int32_t i = 0; i < L.CategoryCount(); ++i)
    R += (i ? "," : "") + UTF16ToUTF8(L.GetCategoryName(i)) + "=" + std::to_string(L.GetCategoryID(i));
  return R;
}

}  // namespace shapelisttest
