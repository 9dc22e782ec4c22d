// The files of the authored disc's VIDEO_TS folder read from the folder and from the ISO
// image made of it: the same names, sizes and bytes; the paths that lead into an image; the
// names an image does not hold; reads out of range and reads failed by the test hook.
#include "OS.DVDFiles.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include "System.SysUtils.h"
#include "TestDVDDisc.h"
#include "TestRoot.h"

namespace {

String U(const std::string& S) { return UTF8ToUTF16(S); }

std::vector<std::string> FolderNames(const std::string& Folder) {
  std::vector<std::string> Names;
  DIR* D = ::opendir(Folder.c_str());
  while (const dirent* E = D ? ::readdir(D) : nullptr)
    if (E->d_name[0] != '.') Names.push_back(E->d_name);
  if (D) ::closedir(D);
  std::sort(Names.begin(), Names.end());
  return Names;
}

std::string ReadAll(TOSDVDFile& F) {
  std::string Bytes(size_t(F.Size()), '\0');
  EXPECT_TRUE(F.ReadAt(0, Bytes.data(), Bytes.size())) << UTF16ToUTF8(F.Path());
  return Bytes;
}

// Restores the read hook when a test ends, pass or fail.
struct THookGuard {
  explicit THookGuard(TOSDVDReadHook Hook) { OSDVDSetReadHook(std::move(Hook)); }
  ~THookGuard() { OSDVDSetReadHook(nullptr); }
};

TEST(OSDVDFilesTest, ImageHoldsTheFolderFilesByteForByte) {
  const std::string Folder = lmrtest::AuthoredVideoTS();
  const std::string Image = lmrtest::AuthoredDVDImage();
  const std::vector<std::string> Names = FolderNames(Folder);
  ASSERT_GE(Names.size(), 9u);  // the manager's three files and two title sets
  for (const std::string& Name : Names) {
    SCOPED_TRACE(Name);
    auto Plain = OSDVDOpenFile(U(Folder + Name));
    const String InImage = U(Image + "/VIDEO_TS/" + Name);
    EXPECT_EQ(OSDVDFindFile(InImage), InImage);
    // Asked for in lower case, found as the disc spells it.
    EXPECT_EQ(OSDVDFindFile(U(Image + "/video_ts/") + LowerCase(U(Name))), U(Image + "/video_ts/") + U(Name));
    auto Packed = OSDVDOpenFile(InImage);
    ASSERT_EQ(Packed->Size(), Plain->Size());
    EXPECT_EQ(ReadAll(*Packed), ReadAll(*Plain));
    // A range that starts and ends inside sectors reads the same bytes.
    if (Plain->Size() > 5000) {
      std::string A(3000, '\0'), B(3000, '\0');
      ASSERT_TRUE(Packed->ReadAt(1000, A.data(), A.size()));
      ASSERT_TRUE(Plain->ReadAt(1000, B.data(), B.size()));
      EXPECT_EQ(A, B);
    }
  }
}

TEST(OSDVDFilesTest, PathsIntoAnImageAreSplitAtTheirVideoTSFolder) {
  const std::string Image = lmrtest::AuthoredDVDImage();
  const std::string Disc = lmrtest::AuthoredDVDDisc();
  struct TCase {
    std::string Path;
    bool InImage;
    std::string Name;
  };
  const TCase Cases[] = {
      {Image + "/VIDEO_TS/VIDEO_TS.IFO", true, "VIDEO_TS.IFO"},
      {Image + "/video_ts/vts_01_1.vob", true, "vts_01_1.vob"},
      {Image + "/VIDEO_TS", true, ""},
      {Image + "/VIDEO_TS/", true, ""},
      {Image, false, ""},
      {Disc + "/VIDEO_TS/VIDEO_TS.IFO", false, ""},
      {Disc + "/VIDEO_TS", false, ""},
      {"/VIDEO_TS/VIDEO_TS.IFO", false, ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Path);
    String ImagePart, Name;
    ASSERT_EQ(OSDVDSplitImagePath(U(C.Path), ImagePart, Name), C.InImage);
    if (!C.InImage) continue;
    EXPECT_EQ(ImagePart, U(Image));
    EXPECT_EQ(Name, U(C.Name));
  }
  EXPECT_TRUE(OSDVDDirectoryExists(U(Image + "/VIDEO_TS/")));
  EXPECT_TRUE(OSDVDDirectoryExists(U(Disc + "/VIDEO_TS/")));
  EXPECT_FALSE(OSDVDDirectoryExists(U(Disc + "/NO_SUCH/")));
}

TEST(OSDVDFilesTest, NamesAVolumeDoesNotHoldAreMissingEverywhere) {
  const std::string Image = lmrtest::AuthoredDVDImage();
  const std::string Folder = lmrtest::AuthoredVideoTS();
  // Title set 2 has no menus; there is no third set and a single part per set.
  for (const char* Name :
       {"VTS_02_0.VOB", "VTS_03_0.IFO", "VTS_01_2.VOB", "VTS_01_1.IFO", "README.TXT", "VTS_00_0.IFO", "VIDEO_TS.IF"}) {
    SCOPED_TRACE(Name);
    EXPECT_TRUE(OSDVDFindFile(U(Image + "/VIDEO_TS/" + Name)).empty());
    EXPECT_TRUE(OSDVDFindFile(U(Folder + Name)).empty());
    EXPECT_THROW(OSDVDOpenFile(U(Image + "/VIDEO_TS/" + Name)), EFOpenError);
    EXPECT_THROW(OSDVDOpenFile(U(Folder + Name)), EFOpenError);
  }
  // A folder is not a file.
  EXPECT_TRUE(OSDVDFindFile(U(lmrtest::AuthoredDVDDisc() + "/VIDEO_TS")).empty());
  EXPECT_THROW(OSDVDOpenFile(U(lmrtest::AuthoredDVDDisc() + "/VIDEO_TS")), EFOpenError);
}

TEST(OSDVDFilesTest, ReadsOutsideTheFileOrFailedByTheHookAreRefused) {
  const std::string Image = lmrtest::AuthoredDVDImage();
  for (const std::string& Path : {lmrtest::AuthoredVideoTS() + "VTS_02_1.VOB", Image + "/VIDEO_TS/VTS_02_1.VOB",
                                  Image + "/VIDEO_TS/VTS_02_0.IFO"}) {
    SCOPED_TRACE(Path);
    auto File = OSDVDOpenFile(U(Path));
    const int64_t Size = File->Size();
    char Buf[2048];
    EXPECT_TRUE(File->ReadAt(Size - 16, Buf, 16));
    EXPECT_FALSE(File->ReadAt(Size - 15, Buf, 16));
    EXPECT_FALSE(File->ReadAt(-1, Buf, 1));
    EXPECT_FALSE(File->ReadAt(INT64_MAX, Buf, 2));
    std::vector<std::pair<int64_t, int64_t>> Seen;
    THookGuard Guard([&](const String& P, int64_t Offset, int64_t Len) {
      if (P != File->Path()) return false;
      Seen.emplace_back(Offset, Len);
      return Offset == 2048;
    });
    EXPECT_TRUE(File->ReadAt(0, Buf, 2048));
    EXPECT_FALSE(File->ReadAt(2048, Buf, 2048));
    EXPECT_TRUE(File->ReadAt(4096, Buf, 100));
    const std::vector<std::pair<int64_t, int64_t>> Want{{0, 2048}, {2048, 2048}, {4096, 100}};
    EXPECT_EQ(Seen, Want);
    // A failed read of the whole file reports the end of the stream.
    if (EndsText(u".IFO", File->Path())) {
      OSDVDSetReadHook([](const String&, int64_t, int64_t) { return true; });
      EXPECT_THROW(OSDVDReadFile(File->Path()), EReadError);
    }
  }
}

TEST(OSDVDFilesTest, AnImageFileOutlivesTheHoldOfItsVolume) {
  const std::string Image = lmrtest::AuthoredDVDImage();
  auto Hold = OSDVDHoldVolume(U(Image + "/VIDEO_TS/"));
  ASSERT_NE(Hold, nullptr);
  EXPECT_EQ(OSDVDHoldVolume(U(lmrtest::AuthoredVideoTS())), nullptr);
  auto File = OSDVDOpenFile(U(Image + "/VIDEO_TS/VTS_01_1.VOB"));
  Hold.reset();
  const std::string Want = lmrtest::ReadFileBytes(lmrtest::AuthoredVideoTS() + "VTS_01_1.VOB").substr(2048 * 7, 2048);
  std::string Got(2048, '\0');
  ASSERT_TRUE(File->ReadAt(2048 * 7, Got.data(), Got.size()));
  EXPECT_EQ(Got, Want);
}

}  // namespace
