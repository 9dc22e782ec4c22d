// The gallery database behind the picker's lists as a cache: a file that is truncated,
// garbage, empty or half-made is built again from the list files when the gallery opens, so
// the lists show the presets; a build that fails part-way (the file-size limit of a child
// process stops its writes) leaves no half-made file and the old file untouched.
#include "LMctrl.ShapeSelector.FMX.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "KV.SQLDB.h"
#include "ShapeGalleryFixture.h"
#include "System.SysUtils.h"
#include "TestRoot.h"
#include "TestXvfb.h"

namespace {

using namespace shapegallerytest;

std::string ReadBytes(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}

bool Exists(const std::string& Path) { return std::filesystem::exists(Path); }

// The bytes of a complete gallery database of the preset gallery.
std::string WholeDatabase() {
  shapelisttest::TGalleryFolder G("picker-whole");
  WritePresetGallery(G);
  OpenShared(G);
  return ReadBytes(G.Path("shapes.1.db"));
}

TEST(ShapePickerGallery, BadDatabaseIsBuiltAgainAndTheListsShowThePresets) {
  const std::string Whole = WholeDatabase();
  ASSERT_GT(Whole.size(), 8192u);
  // A database of the first three tables only, as an older interrupted build left it.
  std::string HalfMade;
  {
    shapelisttest::TGalleryFolder H("picker-half");
    TkvSQLDB DB(UTF8ToUTF16(H.Path("half.db")), false, String());
    for (size_t i = 0; i < 3; ++i) DB.ExecSQL(TkvShapeList::SchemaStatements()[i]);
    DB.ExecSQL(u"INSERT INTO category (name) VALUES ('Left over')");
    HalfMade = ReadBytes(H.Path("half.db"));
  }
  struct TCase {
    const char* Name;
    std::string Bytes;
  };
  const TCase Cases[] = {
      {"truncated", Whole.substr(0, Whole.size() / 3)},
      {"garbage", std::string(20000, '\x5a')},
      {"empty", std::string()},
      {"half-made", HalfMade},
      {"header only", Whole.substr(0, 100)},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    shapelisttest::TGalleryFolder G("picker-bad");
    WritePresetGallery(G);
    lmrtest::WriteFileBytes(G.Path("shapes.1.db"), C.Bytes);
    std::shared_ptr<TkvShapeList> Gallery;
    ASSERT_NO_THROW(Gallery = OpenShared(G));
    EXPECT_EQ(Gallery->CategoryCount(), int32_t(CategoryCount()));
    EXPECT_EQ(shapelisttest::Rows(*Gallery->DB(), u"PRAGMA integrity_check"), "ok");
    EXPECT_FALSE(Exists(G.Path("shapes.1.db.tmp")));
    TkvShapeSelector S(nullptr);
    S.SetShapeList(Gallery);
    S.RefreshDataInline(nullptr);
    EXPECT_EQ(S.GetCount(), int32_t(Presets().size()));
  }
}

// Runs in a process of its own, started by the test below: opens the gallery in
// LMR_PICKER_CHILD_DIR with its file size limited to LMR_PICKER_CHILD_FSIZE bytes. Exits 3
// when the opening raised, 0 when it did not.
TEST(ShapePickerGalleryChild, DISABLED_BuildUnderAFileSizeLimit) {
  const char* Dir = std::getenv("LMR_PICKER_CHILD_DIR");
  const char* Limit = std::getenv("LMR_PICKER_CHILD_FSIZE");
  if (!Dir || !Limit) GTEST_SKIP() << "started by ShapePickerGallery.BuildFailingPartWayLeavesNoHalfMadeFile";
  // Writes past the limit fail with EFBIG instead of ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  const rlim_t Bytes = static_cast<rlim_t>(std::strtoull(Limit, nullptr, 10));
  const rlimit R{Bytes, Bytes};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &R), 0);
  const std::string Folder = Dir;
  TkvShapeList L(UTF8ToUTF16(Folder + "/KV.ShapesList.xml"), UTF8ToUTF16(Folder + "/*.List.xml"));
  try {
    L.Init();
  } catch (...) {
    std::_Exit(3);
  }
  std::_Exit(0);
}

TEST(ShapePickerGallery, BuildFailingPartWayLeavesNoHalfMadeFile) {
  const std::string Whole = WholeDatabase();
  // The schema alone: a gallery whose main list holds nothing to import.
  size_t SchemaOnly = 0;
  {
    shapelisttest::TGalleryFolder E("picker-schema");
    E.Write("KV.ShapesList.xml", shapelisttest::kDecl + "<shapes><shapelist><x/></shapelist></shapes>\n");
    OpenShared(E);
    SchemaOnly = ReadBytes(E.Path("shapes.1.db")).size();
  }
  ASSERT_LT(SchemaOnly + 8192, Whole.size()) << "the content must need more pages than the schema";
  const size_t Limit = (SchemaOnly + Whole.size()) / 2;
  for (const char* Before : {"missing", "garbage"}) {
    SCOPED_TRACE(Before);
    shapelisttest::TGalleryFolder G("picker-fsize");
    WritePresetGallery(G);
    const std::string Garbage(5000, '\x33');
    if (std::string(Before) == "garbage") lmrtest::WriteFileBytes(G.Path("shapes.1.db"), Garbage);
    const int Rc = lmrtest::RunSelf("ShapePickerGalleryChild.DISABLED_BuildUnderAFileSizeLimit",
                                    {{"LMR_PICKER_CHILD_DIR", G.Dir},
                                     {"LMR_PICKER_CHILD_FSIZE", std::to_string(Limit)},
                                     {"GTEST_ALSO_RUN_DISABLED_TESTS", "1"}},
                                    {});
    EXPECT_EQ(Rc, 3) << "the opening raises when its build cannot be written";
    EXPECT_FALSE(Exists(G.Path("shapes.1.db.tmp")));
    EXPECT_FALSE(Exists(G.Path("shapes.1.db.tmp-journal")));
    if (std::string(Before) == "garbage")
      EXPECT_EQ(ReadBytes(G.Path("shapes.1.db")), Garbage) << "the old file is not replaced by a half-made one";
    else
      EXPECT_FALSE(Exists(G.Path("shapes.1.db")));
    // Without the limit the next opening builds it whole.
    std::shared_ptr<TkvShapeList> Gallery = OpenShared(G);
    EXPECT_EQ(Gallery->CategoryCount(), int32_t(CategoryCount()));
  }
}

}  // namespace
