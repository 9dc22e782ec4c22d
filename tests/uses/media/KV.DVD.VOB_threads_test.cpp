#include "KV.DVD.VOB.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "TestRoot.h"
#include "TestVOBFiles.h"

namespace {

// Two readers on the same files, each with its own handles, used from two threads at once
// in opposite orders, read every pack as it is on disk.
TEST(KVDVDVOBThreads, TwoReadersOnTheSameFilesReadTheSameBytes) {
  const std::string Dir = lmrtest::MakeTempDir("vob");
  lmrtest::WriteVOBFile(Dir + "/VTS_01_1.VOB", 1, 1000);
  lmrtest::WriteVOBFile(Dir + "/VTS_01_2.VOB", 2, 500);
  lmrtest::WriteVOBFile(Dir + "/VTS_01_3.VOB", 3, 250);
  const String Folder = UTF8ToUTF16(Dir);
  auto A = TkvDVD_VTS_VOB::CreateForTitles(Folder, 1);
  auto B = TkvDVD_VTS_VOB::CreateForTitles(Folder, 1);
  ASSERT_EQ(A->SectorCount(), 1750);
  ASSERT_EQ(B->SectorCount(), 1750);

  std::vector<TkvRawVOBPack_Raw> FromA(1750), FromB(1750);
  std::thread TA([&] {
    for (int64_t S = 0; S < 1750; ++S) A->GetRawPackBuf(S, FromA[size_t(S)].FData);
  });
  std::thread TB([&] {
    for (int64_t S = 1749; S >= 0; --S) B->GetRawPackBuf(S, FromB[size_t(S)].FData);
  });
  TA.join();
  TB.join();
  for (int64_t S = 0; S < 1750; ++S) {
    const uint32_t File = S < 1000 ? 1 : S < 1500 ? 2 : 3;
    const uint32_t Pack = uint32_t(S < 1000 ? S : S < 1500 ? S - 1000 : S - 1500);
    const std::string Want = lmrtest::NumberedPack(File, Pack);
    ASSERT_EQ(std::memcmp(FromA[size_t(S)].FData, Want.data(), kDVDSectorSize), 0) << S;
    ASSERT_EQ(std::memcmp(FromB[size_t(S)].FData, Want.data(), kDVDSectorSize), 0) << S;
  }
}

}  // namespace
