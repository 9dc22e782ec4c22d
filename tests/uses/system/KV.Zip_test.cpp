#include "KV.Zip.h"

#include "KV.Zip2.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "TestRoot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using lmrtest::MakeTempDir;
using lmrtest::ReadFileBytes;
using lmrtest::WriteFileBytes;

String S16(const std::string& S) { return UTF8ToUTF16(S); }

// ---------------------------------------------------------------------------
// Masks
// ---------------------------------------------------------------------------

struct MaskCase {
  const char* Mask;
  const char* Name;
  bool Match;
};

class ZipMask : public ::testing::TestWithParam<MaskCase> {};

TEST_P(ZipMask, MatchesLikeTheArchiveService) {
  const MaskCase& C = GetParam();
  TkvFileMaskList Masks(S16(C.Mask));
  EXPECT_EQ(Masks.Matches(S16(C.Name)), C.Match) << C.Mask << " vs " << C.Name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ZipMask,
    ::testing::Values(
        MaskCase{"*.*", "README", true},                        // "*.*" alone: any non-empty name
        MaskCase{"*", "a/b/c.txt", true},                        // no folder part: every folder
        MaskCase{"slide*.xml", "SLIDE12.XML", true},             // ASCII without case
        MaskCase{"ppt\\slides\\slide*.xml", "ppt/slides/slide3.xml", true},
        MaskCase{"ppt\\slides\\slide*.xml", "ppt/slides/old/slide3.xml", false},
        MaskCase{"ppt\\slides\\slide*.xml", "slide3.xml", false},
        MaskCase{"*.xml", "ppt/slides/_rels/slide1.xml", true},
        MaskCase{"docProps\\core.xml", "docprops/core.xml", true},
        MaskCase{"a*b*c", "abc", true}, MaskCase{"a*b*c", "aXbYc", true}, MaskCase{"a*b*c", "abbc", true},
        MaskCase{"a*b*c", "abcd", false}, MaskCase{"a?c", "ac", false}, MaskCase{"a?c", "abc", true},
        MaskCase{"ab?", "ab", false},                            // "?" never matches past the end
        MaskCase{"*.txt; *.xml ", "x.xml", true},                // pieces trimmed
        MaskCase{"*.txt;;", "x.xml", false},                     // empty pieces match only empty names
        MaskCase{"sub\\*", "sub/", false},                       // the folder entry itself: file part empty
        MaskCase{"*", "sub/", true},                             // a folder entry by its name
        MaskCase{"\xC3\x89t\xC3\xA9.txt", "\xC3\x89t\xC3\xA9.txt", false},  // "Été": the mask is lower-cased
        MaskCase{"\xC3\xA9t\xC3\xA9.txt", "\xC3\xA9T\xC3\xA9.TXT", true},
        MaskCase{"", "a.txt", false}));

TEST(ZipMaskList, BuildsTrimmedLowerCasePieces) {
  TkvFileMaskList Masks(u" *.TXT ;Docs\\*.Xml;");
  ASSERT_EQ(Masks.Count(), 3);
  EXPECT_EQ(Masks.Get(0), u"*.txt");
  EXPECT_EQ(Masks.Get(1), u"docs\\*.xml");
  EXPECT_EQ(Masks.Get(2), u"");
  EXPECT_EQ(TkvFileMaskList(u"").Count(), 0);
  EXPECT_EQ(TkvZip::AddFileMask(u"", u"*.a"), u"*.a");
  EXPECT_EQ(TkvZip::AddFileMask(u"*.b", u"*.a"), u"*.b;*.a");
}

// ---------------------------------------------------------------------------
// Archives on disk
// ---------------------------------------------------------------------------

struct EntryInfo {
  int Method = -1;
  uint64_t Size = 0;
};

// What libzip itself reads from an archive file.
std::map<std::string, EntryInfo> ReadEntries(const std::string& Path) {
  std::map<std::string, EntryInfo> R;
  int Err = 0;
  zip_t* Za = zip_open(Path.c_str(), ZIP_RDONLY, &Err);
  if (!Za) return R;
  for (zip_int64_t I = 0; I < zip_get_num_entries(Za, 0); ++I) {
    zip_stat_t St;
    zip_stat_index(Za, static_cast<zip_uint64_t>(I), 0, &St);
    R[St.name] = EntryInfo{St.comp_method, St.size};
  }
  zip_close(Za);
  return R;
}

// The general-purpose flags of the central-directory record naming Name.
int CentralFlags(const std::string& Archive, const std::string& Name) {
  const std::string B = ReadFileBytes(Archive);
  for (size_t P = B.find("PK\x01\x02"); P != std::string::npos; P = B.find("PK\x01\x02", P + 4)) {
    const auto U16 = [&](size_t O) { return static_cast<uint8_t>(B[P + O]) | (static_cast<uint8_t>(B[P + O + 1]) << 8); };
    const size_t Len = U16(28);
    if (B.compare(P + 46, Len, Name) == 0) return U16(8);
  }
  return -1;
}

class ZipFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = MakeTempDir("zip");
    Src = Dir + "/src";
    fs::create_directories(Src + "/sub/deep");
    fs::create_directories(Src + "/media");
    WriteFileBytes(Src + "/a.txt", std::string(300000, 'a'));
    WriteFileBytes(Src + "/sub/b.xml", "<b/>");
    WriteFileBytes(Src + "/sub/deep/c.xml", std::string(100000, 'c'));
    WriteFileBytes(Src + "/media/clip.bin", std::string(50000, 'm'));
    WriteFileBytes(Src + "/empty.txt", "");
    WriteFileBytes(Src + "/\xC3\xA9t\xC3\xA9.txt", "summer");
    Archive = Dir + "/out.zip";
  }

  // Compresses all of Src recursively; returns the percentages reported.
  std::vector<int32_t> Compress(const std::function<void(int32_t, bool&)>& Hook = nullptr) {
    std::vector<int32_t> Seen;
    Ref<TkvZip> Zip = TkvZip::Create();
    Zip->StoreDirNames().Add(u"media");
    EXPECT_TRUE(Zip->Open(S16(Archive), fmCreate));
    Zip->SetBaseDir(S16(Src));
    Zip->AddFilesRecursive(u"*", false);
    Zip->SetOnProgress([&](TObject*, int32_t P, bool& Abort) {
      Seen.push_back(P);
      if (Hook) Hook(P, Abort);
    });
    Zip->CompressFiles();
    Zip->Close();
    return Seen;
  }

  std::string Dir, Src, Archive;
};

TEST_F(ZipFiles, RoundTripWithProgressMethodsAndNames) {
  const std::vector<int32_t> Seen = Compress();
  ASSERT_FALSE(Seen.empty());
  EXPECT_EQ(Seen.back(), 100);
  for (size_t I = 0; I < Seen.size(); ++I) {
    EXPECT_GT(Seen[I], 0);
    if (I > 0) {
      EXPECT_GT(Seen[I], Seen[I - 1]) << "no percentage twice, none going back";
    }
  }

  const auto Entries = ReadEntries(Archive);
  ASSERT_EQ(Entries.count("sub/deep/c.xml"), 1u);
  EXPECT_EQ(Entries.at("sub/deep/c.xml").Method, ZIP_CM_DEFLATE);
  EXPECT_EQ(Entries.at("media/clip.bin").Method, ZIP_CM_STORE);  // inside a store-only folder
  EXPECT_EQ(Entries.at("a.txt").Size, 300000u);
  EXPECT_EQ(Entries.count("sub/"), 1u);  // folders are entries too
  EXPECT_EQ(Entries.count("empty.txt"), 1u);
  EXPECT_TRUE(CentralFlags(Archive, "\xC3\xA9t\xC3\xA9.txt") & 0x0800) << "UTF-8 name flag";

  // Everything back, through a reading archive.
  const std::string Out = Dir + "/all";
  Ref<TkvZip> Zip = TkvZip::Create();
  ASSERT_TRUE(Zip->Open(S16(Archive), fmShareDenyWrite));
  Zip->SetBaseDir(S16(Out));
  EXPECT_TRUE(fs::is_directory(Out));
  std::vector<std::string> Files;
  Zip->SetOnFileProgress([&](TObject*, const String& Name, int32_t, bool&) { Files.push_back(UTF16ToUTF8(Name)); });
  Zip->ExtractFiles(u"*");
  for (const char* F : {"/a.txt", "/sub/b.xml", "/sub/deep/c.xml", "/media/clip.bin", "/empty.txt",
                        "/\xC3\xA9t\xC3\xA9.txt"})
    EXPECT_EQ(ReadFileBytes(Out + F), ReadFileBytes(Src + F)) << F;
  EXPECT_TRUE(fs::exists(Out + "/empty.txt"));
  EXPECT_FALSE(Files.empty());
}

TEST_F(ZipFiles, ExtractsOnlyWhatTheMasksSelect) {
  Compress();
  Ref<TkvZip> Zip = TkvZip::Create();
  ASSERT_TRUE(Zip->Open(S16(Archive), fmShareDenyWrite));
  const std::string Out = Dir + "/some";
  Zip->SetBaseDir(S16(Out));

  Zip->ExtractFiles();  // nothing added yet: nothing extracted
  EXPECT_TRUE(fs::is_empty(Out));

  Zip->AddExtractFileMask(u"sub\\*.xml");
  Zip->AddExtractFileMask(u"EMPTY.TXT");
  Zip->ExtractFiles();
  EXPECT_TRUE(fs::exists(Out + "/sub/b.xml"));
  EXPECT_TRUE(fs::exists(Out + "/empty.txt"));
  EXPECT_FALSE(fs::exists(Out + "/sub/deep/c.xml"));  // the folder part must match exactly
  EXPECT_FALSE(fs::exists(Out + "/a.txt"));

  fs::remove_all(Out);
  Zip->ExtractFiles();  // the masks were used up
  EXPECT_FALSE(fs::exists(Out + "/sub/b.xml"));
}

TEST_F(ZipFiles, CancelledCompressionKeepsTheFinishedEntriesAndListsTheRest) {
  Ref<TkvZip> Zip = TkvZip::Create();
  auto* Impl = dynamic_cast<TkvZip2*>(Zip.get());
  ASSERT_TRUE(Zip->Open(S16(Archive), fmCreate));
  Zip->SetBaseDir(S16(Src));
  Zip->AddFiles(u"a.txt", false);
  Zip->AddFiles(u"empty.txt", false);
  Zip->AddFiles(u"sub\\deep\\c.xml", true);
  ASSERT_EQ(Impl->FilesToAdd().Count(), 2);
  ASSERT_EQ(Impl->FilesToStore().Count(), 1);
  int Calls = 0;
  Zip->SetOnProgress([&](TObject*, int32_t, bool& Abort) {
    ++Calls;
    Abort = true;  // during a.txt: it is finished, nothing after it
  });
  Zip->CompressFiles();
  Zip->Close();
  EXPECT_GE(Calls, 1);
  const auto Entries = ReadEntries(Archive);
  ASSERT_EQ(Entries.size(), 1u);
  EXPECT_EQ(Entries.begin()->first, "a.txt");
  EXPECT_EQ(Impl->FilesToAdd().Count(), 1);
  EXPECT_EQ(ExtractFileName(Impl->FilesToAdd().GetItem(0)->FullName), u"empty.txt");
  EXPECT_EQ(Impl->FilesToStore().Count(), 1);
}

TEST_F(ZipFiles, CancelledExtractionStopsAfterTheCurrentEntry) {
  Compress();
  Ref<TkvZip> Zip = TkvZip::Create();
  ASSERT_TRUE(Zip->Open(S16(Archive), fmShareDenyWrite));
  const std::string Out = Dir + "/cancel";
  Zip->SetBaseDir(S16(Out));
  std::vector<std::string> Names;
  Zip->SetOnFileProgress([&](TObject*, const String& Name, int32_t, bool& Abort) {
    Names.push_back(UTF16ToUTF8(Name));
    Abort = true;
  });
  Zip->ExtractFiles(u"*.txt");
  ASSERT_FALSE(Names.empty());
  size_t Written = 0;
  for (const auto& E : fs::recursive_directory_iterator(Out))
    if (E.is_regular_file()) ++Written;
  EXPECT_EQ(Written, 1u);
  EXPECT_TRUE(fs::exists(Out + "/" + Names.front()));
}

TEST_F(ZipFiles, ZeroByteTotalReportsDoneOnce) {
  Compress();
  Ref<TkvZip> Zip = TkvZip::Create();
  ASSERT_TRUE(Zip->Open(S16(Archive), fmShareDenyWrite));
  Zip->SetBaseDir(S16(Dir + "/zero"));
  std::vector<int32_t> Seen;
  Zip->SetOnProgress([&](TObject*, int32_t P, bool&) { Seen.push_back(P); });
  Zip->ExtractFiles(u"empty.txt;sub");
  EXPECT_EQ(Seen, std::vector<int32_t>{100});
  EXPECT_TRUE(fs::is_directory(Dir + "/zero/sub"));
}

TEST_F(ZipFiles, UnreadableFileFailsAfterWritingTheEntriesBeforeIt) {
  Ref<TkvZip> Zip = TkvZip::Create();
  ASSERT_TRUE(Zip->Open(S16(Archive), fmCreate));
  Zip->SetBaseDir(S16(Src));
  Zip->AddFiles(u"a.txt", false);
  Zip->AddFiles(u"empty.txt", false);
  fs::remove(Src + "/empty.txt");  // listed, then gone
  EXPECT_THROW(Zip->CompressFiles(), EFOpenError);
  Zip->Close();
  const auto Entries = ReadEntries(Archive);
  ASSERT_EQ(Entries.size(), 1u);
  EXPECT_EQ(Entries.begin()->first, "a.txt");
}

TEST_F(ZipFiles, OpenAcceptsNewAndValidArchivesOnly) {
  Compress();
  EXPECT_TRUE(TkvZip::IsValid(S16(Archive)));

  // An empty new file is an archive to write.
  Ref<TkvZip> Zip = TkvZip::Create();
  EXPECT_TRUE(Zip->Open(S16(Dir + "/new.zip"), fmCreate));
  EXPECT_TRUE(Zip->Active());
  Zip->Close();
  EXPECT_FALSE(Zip->Active());

  // Truncated, not an archive, missing.
  Zip->SetBaseDir(S16(Dir + "/refused"));
  const std::string Whole = ReadFileBytes(Archive);
  WriteFileBytes(Dir + "/cut.zip", Whole.substr(0, Whole.size() / 2));
  WriteFileBytes(Dir + "/text.zip", "this is not an archive");
  for (const char* Name : {"/cut.zip", "/text.zip", "/missing.zip"}) {
    EXPECT_FALSE(Zip->Open(S16(Dir + Name), fmShareDenyWrite)) << Name;
    Zip->ExtractFiles(u"*");  // a refused archive extracts nothing
    Zip->Close();
    EXPECT_FALSE(Zip->Active()) << Name;
    EXPECT_FALSE(TkvZip::IsValid(S16(Dir + Name))) << Name;
  }
  EXPECT_FALSE(fs::exists(Dir + "/refused"));
}

TEST_F(ZipFiles, CallersStreamStaysTheirs) {
  TMemoryStream Stream;
  {
    Ref<TkvZip> Zip = TkvZip::Create();
    ASSERT_TRUE(Zip->Open(&Stream));
    Zip->SetBaseDir(S16(Src));
    Zip->AddFiles(u"sub\\b.xml", false);
    Zip->CompressFiles();
    Zip->Close();
    EXPECT_TRUE(Zip->Active()) << "a caller's stream stays attached until the next Open";
  }
  ASSERT_GT(Stream.Size(), 0);
  Ref<TkvZip> Zip = TkvZip::Create();
  ASSERT_TRUE(Zip->Open(&Stream));
  Zip->SetBaseDir(S16(Dir + "/mem"));
  Zip->ExtractFiles(u"*");
  EXPECT_EQ(ReadFileBytes(Dir + "/mem/sub/b.xml"), "<b/>");
}

// ---------------------------------------------------------------------------
// Hostile archives
// ---------------------------------------------------------------------------

// Writes an archive with libzip itself: one harmless entry, then Name (a symbolic link when
// Link).
void WriteRawArchive(const std::string& Path, const std::string& Name, bool Link) {
  int Err = 0;
  zip_t* Za = zip_open(Path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &Err);
  ASSERT_NE(Za, nullptr);
  static const char Good[] = "fine";
  static const char Bad[] = "gotcha";
  zip_file_add(Za, "good.txt", zip_source_buffer(Za, Good, 4, 0), 0);
  const char* Data = Link ? "../../outside" : Bad;
  const zip_int64_t I = zip_file_add(Za, Name.c_str(), zip_source_buffer(Za, Data, strlen(Data), 0), ZIP_FL_ENC_RAW);
  ASSERT_GE(I, 0);
  if (Link)
    zip_file_set_external_attributes(Za, static_cast<zip_uint64_t>(I), 0, ZIP_OPSYS_UNIX,
                                     static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
  ASSERT_EQ(zip_close(Za), 0);
}

struct HostileCase {
  const char* Name;
  bool Link;
};

class ZipHostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(ZipHostile, RefusedWithoutWritingAnything) {
  const std::string Dir = MakeTempDir("hostile");
  const std::string Archive = Dir + "/evil.zip";
  WriteRawArchive(Archive, GetParam().Name, GetParam().Link);
  const std::string Target = Dir + "/a/b/target";
  Ref<TkvZip> Zip = TkvZip::Create();
  ASSERT_TRUE(Zip->Open(S16(Archive), fmShareDenyWrite));
  Zip->SetBaseDir(S16(Target));
  EXPECT_THROW(Zip->ExtractFiles(u"*"), EZipException);
  EXPECT_TRUE(fs::is_empty(Target)) << "not even the harmless entry";
  size_t Files = 0;
  for (const auto& E : fs::recursive_directory_iterator(Dir))
    if (!E.is_directory()) ++Files;
  EXPECT_EQ(Files, 1u) << "only the archive itself";
}

INSTANTIATE_TEST_SUITE_P(Names, ZipHostile,
                         ::testing::Values(HostileCase{"../evil.txt", false}, HostileCase{"x/../../evil.txt", false},
                                           HostileCase{"/tmp/evil.txt", false},
                                           HostileCase{"..\\evil.txt", false}, HostileCase{"C:/evil.txt", false},
                                           HostileCase{"link", true}));

TEST(ZipHostileDisk, ExistingLinkInTheTargetIsNotFollowed) {
  const std::string Dir = MakeTempDir("hostile");
  const std::string Outside = Dir + "/outside";
  const std::string Target = Dir + "/target";
  fs::create_directories(Outside);
  fs::create_directories(Target);
  fs::create_directory_symlink(Outside, Target + "/sub");
  int Err = 0;
  zip_t* Za = zip_open((Dir + "/x.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &Err);
  ASSERT_NE(Za, nullptr);
  zip_file_add(Za, "sub/evil.txt", zip_source_buffer(Za, "x", 1, 0), 0);
  ASSERT_EQ(zip_close(Za), 0);

  Ref<TkvZip> Zip = TkvZip::Create();
  ASSERT_TRUE(Zip->Open(S16(Dir + "/x.zip"), fmShareDenyWrite));
  Zip->SetBaseDir(S16(Target));
  EXPECT_THROW(Zip->ExtractFiles(u"*"), EZipException);
  EXPECT_TRUE(fs::is_empty(Outside));
}

}  // namespace
