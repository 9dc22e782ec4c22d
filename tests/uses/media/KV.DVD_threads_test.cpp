// Two volumes on one ISO image used on two threads at once, and a third thread reading a
// title reader whose volume is gone: the image's one libdvdread handle serves them all, and
// every sector read equals the folder's file.
#include "KV.DVD.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "System.SysUtils.h"
#include "TestDVDDisc.h"
#include "TestRoot.h"

namespace {

String U(const std::string& S) { return UTF8ToUTF16(S); }

// What one thread saw: the disc id, title 1's cells, and whether every sector matched.
struct TSeen {
  String DiscID;
  size_t Cells = 0;
  int64_t Sectors = 0;
  int64_t Mismatches = 0;
};

int64_t CompareSectors(TkvDVD_VTS_VOB& VOB, const std::string& Want) {
  int64_t Bad = 0;
  for (int64_t S = 0; S < VOB.SectorCount(); ++S)
    Bad += std::memcmp(VOB.GetRawPack(S).FData, Want.data() + S * 2048, 2048) != 0;
  return Bad;
}

TEST(KVDVDVideoThreads, TwoVolumesOnOneImageAndAReaderThatOutlivedItsVolume) {
  const std::string Image = lmrtest::AuthoredDVDImage();
  const std::string Title1 = lmrtest::ReadFileBytes(lmrtest::AuthoredVideoTS() + "VTS_01_1.VOB");
  const std::string Title2 = lmrtest::ReadFileBytes(lmrtest::AuthoredVideoTS() + "VTS_02_1.VOB");
  std::unique_ptr<TkvDVD_VTS_VOB> Orphan;
  {
    TkvDVDVideo Gone(U(Image));
    ASSERT_TRUE(Gone.Valid());
    Orphan = Gone.CreateVOB(2, dVTS);
  }
  TSeen Seen[3];
  auto Volume = [&](TSeen& Out) {
    for (int Round = 0; Round < 3; ++Round) {
      TkvDVDVideo V(U(Image));
      Out.DiscID = String(V.DiscID());
      Out.Cells = V.DVDTitleRipInfo(0).Cells.size();
      auto VOB = V.CreateVOB(1, dVTS);
      Out.Sectors = VOB->SectorCount();
      Out.Mismatches += CompareSectors(*VOB, Title1);
    }
  };
  std::thread A(Volume, std::ref(Seen[0]));
  std::thread B(Volume, std::ref(Seen[1]));
  std::thread C([&] {
    for (int Round = 0; Round < 3; ++Round) {
      Seen[2].Sectors = Orphan->SectorCount();
      Seen[2].Mismatches += CompareSectors(*Orphan, Title2);
    }
  });
  A.join();
  B.join();
  C.join();
  const String Folder = String(TkvDVDVideo(U(lmrtest::AuthoredDVDDisc())).DiscID());
  for (int T = 0; T < 2; ++T) {
    SCOPED_TRACE(T);
    EXPECT_EQ(Seen[T].DiscID, Folder);
    EXPECT_EQ(Seen[T].Cells, 4u);
    EXPECT_EQ(Seen[T].Sectors * 2048, int64_t(Title1.size()));
    EXPECT_EQ(Seen[T].Mismatches, 0);
  }
  EXPECT_EQ(Seen[2].Sectors * 2048, int64_t(Title2.size()));
  EXPECT_EQ(Seen[2].Mismatches, 0);
}

}  // namespace
