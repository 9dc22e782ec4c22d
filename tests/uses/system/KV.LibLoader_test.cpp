#include "KV.LibLoader.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "KV.FileUtils.h"
#include "KV.ICU.h"
#include "KV.SQLite3.h"
#include "TestRoot.h"

namespace {

namespace fs = std::filesystem;

const String kHead = u"\r\nUnable to load library(s). ";

const std::vector<std::string> kIcuInNames = {"ucol_open_72",
                                              "ucol_close_72",
                                              "ucol_strcoll_72",
                                              "ucol_strcollUTF8_72",
                                              "ucol_setAttribute_72",
                                              "ucol_getAttribute_72",
                                              "ucol_getLocaleByType_72",
                                              "ucol_getDisplayName_72",
                                              "ucol_getAvailable_72",
                                              "ucol_countAvailable_72",
                                              "ucol_getKeywords_72",
                                              "ucol_getKeywordValues_72",
                                              "ucol_getKeywordValuesForLocale_72",
                                              "ucol_openAvailableLocales_72"};
const std::vector<std::string> kIcuUcNames = {"uloc_canonicalize_72",
                                              "uloc_getName_72",
                                              "uloc_forLanguageTag_72",
                                              "uenum_close_72",
                                              "uenum_count_72",
                                              "uenum_unext_72",
                                              "uenum_next_72",
                                              "uenum_reset_72",
                                              "u_errorName_72",
                                              "u_charType_72",
                                              "u_tolower_72",
                                              "u_toupper_72",
                                              "u_strToUpper_72",
                                              "u_isUWhiteSpace_72",
                                              "u_strToLower_72",
                                              "u_isWhitespace_72",
                                              "ubrk_open_72",
                                              "ubrk_close_72",
                                              "ubrk_first_72",
                                              "ubrk_next_72",
                                              "ucnv_open_72",
                                              "ucnv_close_72",
                                              "ucnv_toUChars_72",
                                              "ucnv_setToUCallBack_72",
                                              "UCNV_TO_U_CALLBACK_STOP_72",
                                              "uloc_getLocaleForLCID_72"};
const std::vector<std::string> kSQLiteNames = {
    "sqlite3_free",
    "sqlite3_clear_bindings",
    "sqlite3_sleep",
    "sqlite3_get_table",
    "sqlite3_free_table",
    "sqlite3_prepare",
    "sqlite3_prepare16",
    "sqlite3_prepare16_v2",
    "sqlite3_last_insert_rowid",
    "sqlite3_changes",
    "sqlite3_total_changes",
    "sqlite3_close",
    "sqlite3_busy_timeout",
    "sqlite3_interrupt",
    "sqlite3_errmsg",
    "sqlite3_errmsg16",
    "sqlite3_errcode",
    "sqlite3_open",
    "sqlite3_open_v2",
    "sqlite3_open16",
    "sqlite3_finalize",
    "sqlite3_reset",
    "sqlite3_global_recover",
    "sqlite3_get_autocommit",
    "sqlite3_complete",
    "sqlite3_complete16",
    "sqlite3_exec",
    "sqlite3_expired",
    "sqlite3_value_blob",
    "sqlite3_value_bytes",
    "sqlite3_value_bytes16",
    "sqlite3_value_double",
    "sqlite3_value_int",
    "sqlite3_value_int64",
    "sqlite3_value_text",
    "sqlite3_value_text16",
    "sqlite3_value_text16be",
    "sqlite3_value_text16le",
    "sqlite3_value_type",
    "sqlite3_step",
    "sqlite3_user_data",
    "sqlite3_aggregate_context",
    "sqlite3_aggregate_count",
    "sqlite3_column_count",
    "sqlite3_data_count",
    "sqlite3_column_blob",
    "sqlite3_column_bytes",
    "sqlite3_column_bytes16",
    "sqlite3_column_double",
    "sqlite3_column_int",
    "sqlite3_column_int64",
    "sqlite3_column_text",
    "sqlite3_column_text16",
    "sqlite3_column_type",
    "sqlite3_column_name",
    "sqlite3_column_name16",
    "sqlite3_column_decltype",
    "sqlite3_column_decltype16",
    "sqlite3_bind_double",
    "sqlite3_bind_int",
    "sqlite3_bind_int64",
    "sqlite3_bind_null",
    "sqlite3_bind_text",
    "sqlite3_bind_text16",
    "sqlite3_bind_parameter_count",
    "sqlite3_bind_parameter_name",
    "sqlite3_bind_parameter_index",
    "sqlite3_db_handle",
    "sqlite3_create_collation",
    "sqlite3_create_collation_v2",
    "sqlite3_create_collation16",
    "sqlite3_update_hook",
    "sqlite3_bind_blob",
    "sqlite3_progress_handler",
    "sqlite3_db_mutex",
    "sqlite3_mutex_enter",
    "sqlite3_mutex_leave",
    "sqlite3_db_config"};  // sqlite3_libversion is written by the stub builder itself

// Builds a shared library at Dir/File exporting the given empty functions, with the
// C compiler the build uses. False when it does not compile.
bool BuildStub(const std::string& Dir, const std::string& File, const std::vector<std::string>& Names,
               const std::string& Extra = "") {
  const std::string src = Dir + "/" + File + ".c";
  std::string text = Extra;
  for (const std::string& n : Names) text += "void " + n + "(void) {}\n";
  lmrtest::WriteFileBytes(src, text);
  const std::string cmd = "cc -shared -fPIC -o '" + Dir + "/" + File + "' '" + src + "'";
  return std::system(cmd.c_str()) == 0;
}

std::vector<std::string> Without(std::vector<std::string> Names, const std::string& Name) {
  std::erase(Names, Name);
  return Names;
}

bool IsLoaded(const std::string& Path) {
  void* h = dlopen(Path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

String Message(void (*Check)()) {
  try {
    Check();
  } catch (const LibraryLoadException& E) {
    return E.Message();
  }
  return u"<no exception>";
}

const std::string kVersion3 = "const char* sqlite3_libversion(void) { return \"3.40.1\"; }\n";

// Points the modules at stub libraries, built with the C compiler, and always restores the
// system's libraries.
class DependencyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v cc >/dev/null 2>&1") != 0) GTEST_SKIP() << "no C compiler (cc) to build stub libraries";
  }
  void TearDown() override {
    ICULoadLibraries(u"");
    SQLite3LoadLibraries(u"");
  }
  void RequireStub(const std::string& File, const std::vector<std::string>& Names, const std::string& Extra = "") {
    ASSERT_TRUE(BuildStub(Dir, File, Names, Extra)) << "the stub library " << File << " did not compile";
  }
  std::string Dir = lmrtest::MakeTempDir("libs");
  String Dir16 = UTF8ToUTF16(Dir);
};

TEST(LibLoader, LibraryPathRules) {
  const String prog = GetProgramDir();
  ASSERT_FALSE(prog.empty());
  const String progSlash = prog.back() == u'/' ? prog : prog + u"/";
  EXPECT_EQ(TkvLibLoader::LibraryPath(u"", u"NDI"), progSlash + u"NDI.so");
  EXPECT_EQ(TkvLibLoader::LibraryPath(u"", u"libsqlite3.so.0"), u"libsqlite3.so.0");
  EXPECT_EQ(TkvLibLoader::LibraryPath(u"ndi/lib", u"NDI"), progSlash + u"ndi/lib/NDI.so");
  EXPECT_EQ(TkvLibLoader::LibraryPath(u"/opt/ndi", u"NDI"), u"/opt/ndi/NDI.so");
  EXPECT_EQ(TkvLibLoader::LibraryPath(u"/opt/ndi/", u"libndi.so.5"), u"/opt/ndi/libndi.so.5");
}

TEST_F(DependencyTest, TableRulesCanLoadCanFailAndNoBindingAfterAFailure) {
  RequireStub("liba.so", {"a_entry"});
  int fixups = 0, unfixes = 0;
  void* bound = nullptr;
  auto fix = [&](void* H) {
    ++fixups;
    return TkvLibLoader::FixupStub(H, u"a_entry", bound);
  };
  auto unfix = [&] {
    ++unfixes;
    bound = nullptr;
  };
  TkvLibHandles handles;
  String errors = u"stale";

  // A skipped item and a tolerated missing one leave the table intact.
  TkvLibItems ok = {{u"liba.so", fix, unfix, {}, {}},
                    {u"libskipped.so", {}, {}, [](int32_t) { return false; }, {}},
                    {u"libmissing.so", {}, {}, {}, [](int32_t I) { return I == 2; }}};
  ASSERT_TRUE(TkvLibLoader::Load(Dir16, handles, ok, errors));
  EXPECT_EQ(errors, u"");
  EXPECT_NE(handles[0], nullptr);
  EXPECT_EQ(handles[1], nullptr);
  EXPECT_EQ(handles[2], nullptr);
  EXPECT_NE(bound, nullptr);
  TkvLibLoader::Unload(handles, ok);
  EXPECT_EQ(bound, nullptr);
  EXPECT_FALSE(IsLoaded(Dir + "/liba.so"));

  // After a failed item later libraries load unbound and are freed with the rest.
  fixups = unfixes = 0;
  TkvLibItems bad = {{u"libmissing", {}, unfix, {}, {}}, {u"liba.so", fix, unfix, {}, {}}};
  EXPECT_FALSE(TkvLibLoader::Load(Dir16, handles, bad, errors));
  EXPECT_EQ(errors, u"\r\n" + Dir16 + u"/libmissing.so");
  EXPECT_EQ(fixups, 0);
  EXPECT_EQ(unfixes, 2);
  EXPECT_EQ(handles, TkvLibHandles(2, nullptr));
  EXPECT_FALSE(IsLoaded(Dir + "/liba.so"));
}

TEST_F(DependencyTest, SystemLibrariesLoadAndBothChecksPass) {
  ASSERT_TRUE(ICULoadLibraries(u""));
  ASSERT_TRUE(SQLite3LoadLibraries(u""));
  EXPECT_NO_THROW(TkvICUDependecies::CheckForErrors());
  EXPECT_NO_THROW(TkvSQLite3Dependecies::CheckForErrors());
  EXPECT_NE(ICU::u_errorName, nullptr);
  EXPECT_NE(ICU::ucol_openAvailableLocales, nullptr);
  EXPECT_NE(SQLite3::sqlite3_bind_blob, nullptr);
  EXPECT_EQ(std::string(SQLite3::sqlite3_libversion()).substr(0, 2), "3.");
  EXPECT_EQ(ICUErrorName(ICU::U_BUFFER_OVERFLOW_ERROR), u"U_BUFFER_OVERFLOW_ERROR");
}

TEST_F(DependencyTest, MissingIcuLibraryIsListedAndTheOthersAreFreed) {
  RequireStub("libicudata.so.72", {"icudt72_dat"});
  RequireStub("libicuuc.so.72", kIcuUcNames);
  EXPECT_FALSE(ICULoadLibraries(Dir16));
  EXPECT_EQ(Message(TkvICUDependecies::CheckForErrors), kHead + u"\r\n" + Dir16 + u"/libicui18n.so.72");
  EXPECT_FALSE(IsLoaded(Dir + "/libicuuc.so.72"));
  EXPECT_FALSE(IsLoaded(Dir + "/libicudata.so.72"));
  EXPECT_EQ(ICU::uloc_getName, nullptr);
  EXPECT_EQ(ICU::u_errorName, nullptr);
  EXPECT_EQ(ICU::ucol_open, nullptr);
}

TEST_F(DependencyTest, EveryIcuNameIsRequiredEvenTheUncalledOnes) {
  RequireStub("libicudata.so.72", {"icudt72_dat"});
  RequireStub("libicui18n.so.72", kIcuInNames);
  RequireStub("libicuuc.so.72", kIcuUcNames);
  EXPECT_TRUE(ICULoadLibraries(Dir16));  // the complete stub set binds
  EXPECT_NE(ICU::uenum_reset, nullptr);
  for (const char* missing : {"uenum_reset_72", "u_errorName_72"}) {
    SCOPED_TRACE(missing);
    RequireStub("libicuuc.so.72", Without(kIcuUcNames, missing));
    EXPECT_FALSE(ICULoadLibraries(Dir16));
    EXPECT_EQ(Message(TkvICUDependecies::CheckForErrors), kHead);
    EXPECT_FALSE(IsLoaded(Dir + "/libicui18n.so.72"));
    EXPECT_FALSE(IsLoaded(Dir + "/libicuuc.so.72"));
    EXPECT_EQ(ICU::ucol_open, nullptr);
    EXPECT_EQ(ICU::uloc_getName, nullptr);
  }
  RequireStub("libicuuc.so.72", kIcuUcNames);
  RequireStub("libicui18n.so.72", Without(kIcuInNames, "ucol_openAvailableLocales_72"));
  EXPECT_FALSE(ICULoadLibraries(Dir16));
  EXPECT_EQ(Message(TkvICUDependecies::CheckForErrors), kHead);
}

TEST_F(DependencyTest, SQLiteLibraryMissingOrIncompleteOrNotVersion3) {
  EXPECT_FALSE(SQLite3LoadLibraries(Dir16));
  EXPECT_EQ(Message(TkvSQLite3Dependecies::CheckForErrors), kHead + u"\r\n" + Dir16 + u"/libsqlite3.so.0");

  RequireStub("libsqlite3.so.0", kSQLiteNames, kVersion3);
  EXPECT_TRUE(SQLite3LoadLibraries(Dir16));
  EXPECT_NO_THROW(TkvSQLite3Dependecies::CheckForErrors());

  for (const char* missing : {"sqlite3_expired", "sqlite3_global_recover", "sqlite3_bind_blob"}) {
    SCOPED_TRACE(missing);
    RequireStub("libsqlite3.so.0", Without(kSQLiteNames, missing), kVersion3);
    EXPECT_FALSE(SQLite3LoadLibraries(Dir16));
    EXPECT_EQ(Message(TkvSQLite3Dependecies::CheckForErrors), kHead);
    EXPECT_EQ(SQLite3::sqlite3_free, nullptr);
    EXPECT_FALSE(IsLoaded(Dir + "/libsqlite3.so.0"));
  }

  RequireStub("libsqlite3.so.0", kSQLiteNames, "const char* sqlite3_libversion(void) { return \"2.8.17\"; }\n");
  EXPECT_FALSE(SQLite3LoadLibraries(Dir16));
  EXPECT_EQ(Message(TkvSQLite3Dependecies::CheckForErrors), kHead);
}

TEST(SQLite3Module, ResultCodeTexts) {
  EXPECT_EQ(SQLiteErrorToStr(0), u"Successful result");
  EXPECT_EQ(SQLiteErrorToStr(19), u"Abort due to contraint violation");
  EXPECT_EQ(SQLiteErrorToStr(101), u"sqlite_step() has finished executing");
  EXPECT_EQ(SQLiteErrorToStr(24), u"Unknown DB error (24)");
  EXPECT_EQ(SQLiteErrorToStr(-1), u"Unknown DB error (-1)");
}

}  // namespace
