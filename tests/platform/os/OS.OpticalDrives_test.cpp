/*
 * Checks how optical drives, their mount points, labels and media changes are found. The two
 * parsers take the text of the kernel's tables as an argument, so fixed strings can stand for
 * different machines. The media state is a string compared for equality, and files in a temporary
 * folder play the disc. One test asks for the machine's real drives and expects little of them,
 * since the results vary.
 */
#include "OS.OpticalDrives.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestDVDDisc.h"
#include "TestRoot.h"

namespace {

String U(const std::string& S) { return UTF8ToUTF16(S); }

TEST(OSOpticalDrives, TheKernelsDriveFileGivesTheDrivesOldestFirst) {
  const std::string TwoDrives =
      "CD-ROM information, Id: cdrom.c 3.20 2003/12/17\n\n"
      "drive name:\t\tsr1\tsr0\n"
      "drive speed:\t\t24\t48\n"
      "Can play audio:\t\t1\t1\n";
  struct TCase {
    const char* Name;
    // The garbage text holds a NUL byte, so it needs a std::string with its length of 13 given; a
    // plain literal would end at the NUL.
    std::string Text;
    std::vector<String> Want;
  };
  const TCase Cases[] = {
      {"two drives", TwoDrives, {u"/dev/sr0", u"/dev/sr1"}},
      {"one drive", "drive name:\t\tsr0\ndrive speed:\t\t1\n", {u"/dev/sr0"}},
      {"no drives", "CD-ROM information, Id: cdrom.c 3.20 2003/12/17\n\ndrive name:\n", {}},
      {"no name line", "drive speed:\t\t24\n", {}},
      {"garbage", std::string("\x01\xff\n\n:::\0drive", 13), {}},
      {"names that leave /dev are skipped", "drive name:\t../../etc/passwd\t..\tsr2\n", {u"/dev/sr2"}},
      {"empty", "", {}},
  };
  for (const TCase& C : Cases) EXPECT_EQ(OSParseCDROMInfo(C.Text), C.Want) << C.Name;
}

TEST(OSOpticalDrives, MountPointsComeFromTheMountTable) {
  const std::string Table =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "40 22 11:0 / /media/user/MY\\040DISC ro,nosuid shared:20 master:3 - udf /dev/sr0 ro,utf8\n"
      "41 22 11:0 / /mnt/second ro - udf /dev/sr0 ro\n"
      "42 22 11:1 / /mnt/short\n"
      "garbage line without fields\n";
  struct TCase {
    String Device;
    String Want;
  } Cases[] = {
      {u"/dev/sr0", u"/media/user/MY DISC"},  // the first of two, escape decoded
      {u"/dev/sda1", u"/"},
      {u"/dev/sr1", u""},  // only on the line without its source field
      {u"/dev/sr9", u""},
  };
  for (const TCase& C : Cases) EXPECT_EQ(OSParseMountInfo(Table, C.Device), C.Want) << UTF16ToUTF8(C.Device);
  EXPECT_EQ(OSParseMountInfo("", u"/dev/sr0"), u"");
  // This process's own table holds its root.
  EXPECT_EQ(OSParseMountInfo("1 0 8:1 / / rw - ext4 /dev/x rw\n", u"/dev/x"), u"/");
}

TEST(OSOpticalDrives, TheMediaStateOfAFolderOrImageFollowsItsVideoManager) {
  const std::string Root = lmrtest::MakeTempDir("media-state");
  const std::string Folder = Root + "/disc";
  std::filesystem::create_directories(Folder + "/video_ts");
  lmrtest::WriteFileBytes(Folder + "/video_ts/video_ts.ifo", std::string(2048, 'a'));
  const std::string Image = Root + "/disc.iso";
  lmrtest::WriteFileBytes(Image, std::string(4096, 'b'));

  const std::string FolderState = OSOpticalMediaState(U(Folder));
  const std::string ImageState = OSOpticalMediaState(U(Image));
  EXPECT_FALSE(FolderState.empty());
  EXPECT_FALSE(ImageState.empty());
  // The VIDEO_TS folder itself answers as its parent does.
  EXPECT_EQ(OSOpticalMediaState(U(Folder + "/video_ts")), FolderState);
  EXPECT_EQ(OSOpticalMediaState(U(Folder)), FolderState) << "stable while nothing changes";

  // Same size, another time: a changed disc.
  struct timeval Times[2] = {{1000000, 0}, {1000000, 0}};
  // The size stays 2048 bytes, so the time alone has to change the state.
  ASSERT_EQ(utimes((Folder + "/video_ts/video_ts.ifo").c_str(), Times), 0);
  EXPECT_NE(OSOpticalMediaState(U(Folder)), FolderState);
  // Halving the image from 4096 to 2048 bytes makes it differ even if the file time is too coarse
  // to show the rewrite.
  lmrtest::WriteFileBytes(Image, std::string(2048, 'b'));
  EXPECT_NE(OSOpticalMediaState(U(Image)), ImageState);

  std::filesystem::remove_all(Folder + "/video_ts");
  EXPECT_EQ(OSOpticalMediaState(U(Folder)), "") << "a folder without a disc";
  EXPECT_EQ(OSOpticalMediaState(U(Root + "/missing.iso")), "");
}

TEST(OSOpticalDrives, TheRealDrivesAreDevicePathsWithLabels) {
  // Runs against the machine's own drives; a build machine usually has none.
  const std::vector<String> Drives = OSOpticalDriveNodes();
  for (const String& D : Drives) {
    // With position 0, rfind can match only at the start, which makes it a prefix test. Label and
    // mount point depend on the disc in the drive, so those results are dropped.
    EXPECT_EQ(D.rfind(u"/dev/", 0), 0u) << UTF16ToUTF8(D);
    (void)OSOpticalDriveLabel(D);
    (void)OSMountPointOf(D);
  }
  std::cout << "optical drives on this machine: " << Drives.size() << "\n";
}

TEST(OSOpticalDrives, TheLabelOfADiscImageIsItsUDFVolumeId) {
  // An image path is accepted in place of a drive node; a missing file gives an empty label.
  EXPECT_EQ(OSOpticalDriveLabel(U(lmrtest::AuthoredDVDImage())), u"MY_MOVIE_DISC_1");
  EXPECT_EQ(OSOpticalDriveLabel(U(lmrtest::MakeTempDir("no-disc") + "/none.iso")), u"");
}

}  // namespace
