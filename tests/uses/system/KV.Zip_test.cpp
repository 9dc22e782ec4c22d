#include "KV.Zip.h"

#include "AtomicWriteFaultLoop.h"
#include "KV.Zip2.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "TestRoot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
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
    ::testing::Values(MaskCase{"*.*", "README", true},              // "*.*" alone: any non-empty name
                      MaskCase{"*", "a/b/c.txt", true},             // no folder part: every folder
                      MaskCase{"slide*.xml", "SLIDE12.XML", true},  // ASCII without case
                      MaskCase{"ppt\\slides\\slide*.xml", "ppt/slides/slide3.xml", true},
                      MaskCase{"ppt\\slides\\slide*.xml", "ppt/slides/old/slide3.xml", false},
                      MaskCase{"ppt\\slides\\slide*.xml", "slide3.xml", false},
                      MaskCase{"*.xml", "ppt/slides/_rels/slide1.xml", true},
                      MaskCase{"docProps\\core.xml", "docprops/core.xml", true}, MaskCase{"a*b*c", "abc", true},
                      MaskCase{"a*b*c", "aXbYc", true}, MaskCase{"a*b*c", "abbc", true},
                      MaskCase{"a*b*c", "abcd", false}, MaskCase{"a?c", "ac", false}, MaskCase{"a?c", "abc", true},
                      MaskCase{"ab?", "ab", false},              // "?" never matches past the end
                      MaskCase{"*.txt; *.xml ", "x.xml", true},  // pieces trimmed
                      MaskCase{"*.txt;;", "x.xml", false},       // empty pieces match only empty names
                      MaskCase{"sub\\*", "sub/", false},         // the folder entry itself: file part empty
                      MaskCase{"*", "sub/", true},               // a folder entry by its name
                      MaskCase{"\xC3\x89t\xC3\xA9.txt", "\xC3\x89t\xC3\xA9.txt",
                               false},  // "Été": the mask is lower-cased
                      MaskCase{"\xC3\xA9t\xC3\xA9.txt", "\xC3\xA9T\xC3\xA9.TXT", true}, MaskCase{"", "a.txt", false}));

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
    const auto U16 = [&](size_t O) {
      return static_cast<uint8_t>(B[P + O]) | (static_cast<uint8_t>(B[P + O + 1]) << 8);
    };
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
  for (const char* F :
       {"/a.txt", "/sub/b.xml", "/sub/deep/c.xml", "/media/clip.bin", "/empty.txt", "/\xC3\xA9t\xC3\xA9.txt"})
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
                         // "\\" separates folders: these leave the target like their "/" twins.
                         ::testing::Values(HostileCase{"../evil.txt", false}, HostileCase{"x/../../evil.txt", false},
                                           HostileCase{"/tmp/evil.txt", false}, HostileCase{"..\\evil.txt", false},
                                           HostileCase{"C:/evil.txt", false}, HostileCase{"x\\..\\..\\evil.txt", false},
                                           HostileCase{"\\tmp\\evil.txt", false}, HostileCase{"link", true}));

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

// ---------------------------------------------------------------------------
// Archives built byte by byte
// ---------------------------------------------------------------------------

struct RawEntry {
  std::string Name;
  std::string Plain;  // the content
  bool Deflate = false;
  int64_t Declared = -1;  // the uncompressed size the headers state; -1: the real one
};

void Put16(std::string& B, uint32_t V) {
  B.push_back(char(V & 0xFF));
  B.push_back(char((V >> 8) & 0xFF));
}
void Put32(std::string& B, uint32_t V) {
  Put16(B, V & 0xFFFF);
  Put16(B, V >> 16);
}

std::string RawDeflate(const std::string& Plain) {
  z_stream Z{};
  deflateInit2(&Z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string Out(deflateBound(&Z, uLong(Plain.size())), '\0');
  Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Plain.data()));
  Z.avail_in = uInt(Plain.size());
  Z.next_out = reinterpret_cast<Bytef*>(Out.data());
  Z.avail_out = uInt(Out.size());
  deflate(&Z, Z_FINISH);
  Out.resize(Z.total_out);
  deflateEnd(&Z);
  return Out;
}

// A zip archive with Entries, its offsets counted from its own first byte.
std::string ZipBytes(const std::vector<RawEntry>& Entries) {
  std::string Local, Central;
  for (const RawEntry& E : Entries) {
    const std::string Data = E.Deflate ? RawDeflate(E.Plain) : E.Plain;
    const uint32_t Crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(E.Plain.data()), uInt(E.Plain.size())));
    const uint32_t Size = uint32_t(E.Declared >= 0 ? E.Declared : int64_t(E.Plain.size()));
    const uint32_t Offset = uint32_t(Local.size());
    const uint16_t Method = E.Deflate ? 8 : 0;
    Local += "PK\x03\x04";
    Put16(Local, 20);
    Put16(Local, 0);
    Put16(Local, Method);
    Put16(Local, 0);
    Put16(Local, 0x21);
    Put32(Local, Crc);
    Put32(Local, uint32_t(Data.size()));
    Put32(Local, Size);
    Put16(Local, uint32_t(E.Name.size()));
    Put16(Local, 0);
    Local += E.Name + Data;
    Central += "PK\x01\x02";
    Put16(Central, 20);
    Put16(Central, 20);
    Put16(Central, 0);
    Put16(Central, Method);
    Put16(Central, 0);
    Put16(Central, 0x21);
    Put32(Central, Crc);
    Put32(Central, uint32_t(Data.size()));
    Put32(Central, Size);
    Put16(Central, uint32_t(E.Name.size()));
    Put16(Central, 0);
    Put16(Central, 0);
    Put16(Central, 0);
    Put16(Central, 0);
    Put32(Central, 0);
    Put32(Central, Offset);
    Central += E.Name;
  }
  std::string B = Local + Central;
  B += "PK\x05\x06";
  Put16(B, 0);
  Put16(B, 0);
  Put16(B, uint32_t(Entries.size()));
  Put16(B, uint32_t(Entries.size()));
  Put32(B, uint32_t(Central.size()));
  Put32(B, uint32_t(Local.size()));
  Put16(B, 0);
  return B;
}

// The regular files below Dir, by relative path, with their content.
std::map<std::string, std::string> FilesBelow(const std::string& Dir) {
  std::map<std::string, std::string> R;
  if (!fs::exists(Dir)) return R;
  for (const auto& E : fs::recursive_directory_iterator(Dir))
    if (E.is_regular_file()) R[fs::relative(E.path(), Dir).string()] = ReadFileBytes(E.path().string());
  return R;
}

// Extracts everything from the archive bytes Bytes into Dir/out; the error text, empty when none.
std::string ExtractAll(const std::string& Dir, const std::string& Bytes) {
  WriteFileBytes(Dir + "/in.zip", Bytes);
  Ref<TkvZip> Zip = TkvZip::Create();
  if (!Zip->Open(S16(Dir + "/in.zip"), fmShareDenyWrite)) return "not opened";
  Zip->SetBaseDir(S16(Dir + "/out"));
  try {
    Zip->ExtractFiles(u"*");
  } catch (const EZipException& E) {
    return UTF16ToUTF8(E.Message());
  }
  return "";
}

TEST(ZipBuilt, BackslashSeparatesFolders) {
  const std::string Dir = MakeTempDir("built");
  const std::string Error = ExtractAll(Dir, ZipBytes({{"songs\\psalms\\23.txt", "The Lord is my shepherd"},
                                                      {"plain.txt", "plain", true},
                                                      {"songs/hymns\\1.txt", "Holy", true}}));
  EXPECT_EQ(Error, "");
  EXPECT_EQ(
      FilesBelow(Dir + "/out"),
      (std::map<std::string, std::string>{
          {"songs/psalms/23.txt", "The Lord is my shepherd"}, {"plain.txt", "plain"}, {"songs/hymns/1.txt", "Holy"}}));
}

// An entry that holds more than its headers declare stops the extraction with an error and
// leaves nothing of itself behind (no target, no temporary file).
TEST(ZipBuilt, EntryLargerThanDeclaredFails) {
  struct TCase {
    const char* What;
    RawEntry Liar;
  } const Cases[] = {
      {"deflated, 1 MiB declared as 10 bytes", {"big.bin", std::string(1 << 20, 'z'), true, 10}},
      {"deflated, one byte over", {"big.bin", std::string(70000, 'y'), true, 69999}},
      {"stored, declared empty", {"big.bin", "more than nothing", false, 0}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    const std::string Dir = MakeTempDir("liar");
    const std::string Error = ExtractAll(Dir, ZipBytes({{"first.txt", "kept"}, C.Liar}));
    EXPECT_NE(Error, "");
    const auto Files = FilesBelow(Dir + "/out");
    EXPECT_EQ(Files, (std::map<std::string, std::string>{{"first.txt", "kept"}}));
  }
}

TEST(ZipBuilt, DeclaredTotalBeyondTheFreeSpaceIsRefusedBeforeWriting) {
  const std::string Dir = MakeTempDir("space");
  // 3000 entries of one byte, each declaring almost 4 GiB: 12 TB in all.
  std::vector<RawEntry> Entries;
  Entries.push_back({"a-first.txt", "x"});
  for (int I = 0; I < 3000; ++I) Entries.push_back({"f" + std::to_string(I), "x", true, 0xFFFFFFF0});
  const std::string Error = ExtractAll(Dir, ZipBytes(Entries));
  EXPECT_NE(Error.find("Not enough free space"), std::string::npos) << Error;
  EXPECT_TRUE(FilesBelow(Dir + "/out").empty()) << "not even the first entry";
}

TEST(ZipBuilt, ArchiveAfterAProgramOpens) {
  const std::string Archive = ZipBytes({{"words/amazing.txt", "Amazing grace", true}, {"b.txt", "b"}});
  struct TCase {
    const char* What;
    std::string Prefix;
  } const Cases[] = {
      {"no prefix", ""},
      {"a program before it",
       "\x7F"
       "ELF" +
           std::string(5000, '\x90') + "PK\x05\x06 not a record"},
      {"one byte", "#"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    const std::string Dir = MakeTempDir("sfx");
    EXPECT_EQ(ExtractAll(Dir, C.Prefix + Archive), "");
    EXPECT_EQ(FilesBelow(Dir + "/out"),
              (std::map<std::string, std::string>{{"words/amazing.txt", "Amazing grace"}, {"b.txt", "b"}}));
  }
}

// What Info-ZIP's zipinfo prints for each entry of Archive: name → mode text.
std::map<std::string, std::string> ZipInfoModes(const std::string& Archive) {
  std::map<std::string, std::string> R;
  FILE* P = popen(("zipinfo -s '" + Archive + "' 2>&1").c_str(), "r");
  if (!P) return R;
  char Line[4096];
  while (fgets(Line, sizeof Line, P)) {
    std::string L(Line);
    if (L.size() < 11 || (L[0] != '-' && L[0] != 'd')) continue;
    while (!L.empty() && (L.back() == '\n' || L.back() == '\r')) L.pop_back();
    R[L.substr(L.rfind(' ') + 1)] = L.substr(0, 10);
  }
  EXPECT_EQ(pclose(P), 0) << "zipinfo (package unzip) must be installed";
  return R;
}

TEST_F(ZipFiles, WrittenModesHaveNoGroupOrWorldWrite) {
  const mode_t Old = umask(0);
  chmod((Src + "/a.txt").c_str(), 0666);
  chmod((Src + "/sub/b.xml").c_str(), 0775);
  chmod((Src + "/empty.txt").c_str(), 0600);
  chmod((Src + "/sub").c_str(), 0777);
  umask(Old);
  Compress();
  const auto Modes = ZipInfoModes(Archive);
  ASSERT_FALSE(Modes.empty());
  EXPECT_EQ(Modes.at("a.txt"), "-rw-r--r--");
  EXPECT_EQ(Modes.at("sub/b.xml"), "-rwxr-xr-x");
  EXPECT_EQ(Modes.at("empty.txt"), "-rw-------");
  EXPECT_EQ(Modes.at("sub/"), "drwxr-xr-x");
  for (const auto& [Name, Mode] : Modes) {
    EXPECT_NE(Mode[5], 'w') << Name;
    EXPECT_NE(Mode[8], 'w') << Name;
  }
}

// Archives made by Info-ZIP's zip: plain, with ZIP64 records forced, after a program prefix
// as they are concatenated, and after one with the offsets adjusted by "zip -A".
TEST_F(ZipFiles, InfoZipArchivesExtract) {
  struct TCase {
    const char* What;
    const char* Options;
    bool Prefix;
    bool Adjust;
  } const Cases[] = {
      {"plain", "", false, false},
      {"ZIP64 records", "-fz", false, false},
      {"after a prefix", "", true, false},
      {"after a prefix, ZIP64", "-fz", true, false},
      {"after a prefix, offsets adjusted", "", true, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    const std::string Work = MakeTempDir("infozip");
    const std::string Zip = Work + "/made.zip";
    const std::string Cmd = "cd '" + Src + "' && zip -q -r " + C.Options + " '" + Zip + "' a.txt sub";
    ASSERT_EQ(std::system(Cmd.c_str()), 0) << "zip (package zip) must be installed";
    if (C.Prefix) {
      WriteFileBytes(Zip,
                     "\x7F"
                     "ELF" +
                         std::string(3000, 'p') + ReadFileBytes(Zip));
      if (C.Adjust) {
        ASSERT_EQ(std::system(("zip -q -A '" + Zip + "'").c_str()), 0);
      }
    }
    EXPECT_EQ(ExtractAll(Work, ReadFileBytes(Zip)), "");
    const auto Files = FilesBelow(Work + "/out");
    EXPECT_TRUE(Files ==
                (std::map<std::string, std::string>{{"a.txt", ReadFileBytes(Src + "/a.txt")},
                                                    {"sub/b.xml", "<b/>"},
                                                    {"sub/deep/c.xml", ReadFileBytes(Src + "/sub/deep/c.xml")}}))
        << Files.size() << " files extracted";
  }
}

// Every failure while an entry replaces an existing file leaves that file as it was (there
// are no retries), and a failure leaves no temporary file beside it.
TEST_F(ZipFiles, ExtractionReplacesEachFileAtomically) {
  Compress();
  const std::string Out = Dir + "/atomic";
  const std::string Target = Out + "/sub/deep/c.xml";
  const std::string Old = "old content, not the archive's";
  const std::string New = ReadFileBytes(Src + "/sub/deep/c.xml");
  lmrtest::RunAtomicWriteFaultLoop(
      Out + "/sub/deep",
      [&] {
        fs::create_directories(Out + "/sub/deep");
        WriteFileBytes(Target, Old);
      },
      [&] {
        Ref<TkvZip> Zip = TkvZip::Create();
        ASSERT_TRUE(Zip->Open(S16(Archive), fmShareDenyWrite));
        Zip->SetBaseDir(S16(Out));
        Zip->ExtractFiles(u"sub\\deep\\c.xml");
      },
      [&](const lmrtest::TFaultRun& Run) {
        EXPECT_TRUE(Run.Threw);
        const std::string Got = ReadFileBytes(Target);
        EXPECT_TRUE(Got == Old) << Got.size() << " bytes";
      });
  // Without a fault, the archive's content.
  Ref<TkvZip> Zip = TkvZip::Create();
  ASSERT_TRUE(Zip->Open(S16(Archive), fmShareDenyWrite));
  Zip->SetBaseDir(S16(Out));
  Zip->ExtractFiles(u"sub\\deep\\c.xml");
  EXPECT_TRUE(ReadFileBytes(Target) == New);
}

}  // namespace
