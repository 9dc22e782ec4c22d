// Random commands, button tables and operations on a machine over the authored disc: the
// machine may stop or refuse, but never reads outside its tables (run under the sanitizers).
#include "KV.DVD.VM.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "KV.DVD.h"
#include "System.SysUtils.h"
#include "TestDVDCopy.h"

namespace {

TEST(KVDVDVMFuzz, RandomCommandsButtonsAndOperationsKeepTheMachineInItsTables) {
  TkvDVDVideo DVD(UTF8ToUTF16(lmrtest::AuthoredDVDDisc()));
  TkvDVD_VM VM;
  VM.InsertDVD(&DVD);
  std::mt19937 Rng(20261228);
  auto Byte = [&] { return uint8_t(Rng()); };
  const uint8_t* Pack;
  int32_t Size;
  TkvDVD_VM_Pack_Status Status;
  int32_t Packs = 0, Stops = 0;
  for (int32_t i = 0; i < 30000; ++i) {
    TkvDVD_VM_Instruction C;
    for (uint8_t& B : C.FBytes) B = Byte();
    // Keep most commands away from endless chains so that the run stays short.
    if ((C.FBytes[0] >> 5) == 1 && (C.FBytes[7] & 31) == 9) C.FBytes[7] = 0;
    switch (Rng() % 8) {
      case 0: VM.ExecuteButtonCommand(C); break;
      case 1: {
        TkvDVD_PCI PCI;
        for (uint8_t& B : PCI.HLI.BTNI.BTN_IT[0]) B = Byte();
        PCI.HLI.HLI_GI.HLI_SS = TkvBigEndian16::Create(0, 1);
        PCI.HLI.HLI_GI.BTN_NS = Byte();
        for (int32_t k = 1; k < 36; ++k)
          for (uint8_t& B : PCI.HLI.BTNI.BTN_IT[k]) B = Byte();
        VM.NavButton_SelectByNumber(int32_t(Byte()) - 8, Rng() % 2, &PCI);
        VM.NavButton_SelectByPoint(TPoint(int32_t(Rng() % 800), int32_t(Rng() % 600)), &PCI);
        VM.NavButton_SelectLower(&PCI);
        if (Rng() % 4 == 0) VM.NavButton_Activate(&PCI);
        break;
      }
      case 2: VM.NavPlayTitle(int32_t(Rng() % 5) - 1, int32_t(Rng() % 6) - 1); break;
      case 3: VM.NavMenuCall(TkvDVD_VM_MenuID(Rng() % 9), Rng() % 2); break;
      case 4: {
        int64_t New;
        VM.NavSetPGCPosition(int64_t(Rng()) * 7, New, Rng() % 2, Rng() % 2);
        VM.NavSetBlockPosition(int64_t(Rng() % 4000) - 100, TSeekOrigin(Rng() % 3), Rng() % 2, New);
        break;
      }
      case 5:
        VM.NavSetActiveAudioPhysStream(int32_t(Rng() % 9), Rng() % 2);
        VM.NavSetActiveSubpicturesChannel(int32_t(Byte()), Rng() % 2);
        VM.NavSetActiveAngle(int32_t(Rng() % 4));
        break;
      default:
        for (int32_t k = 0; k < 20; ++k) {
          // A machine left without a chain ends the decoder's stream; the player resets it.
          if (!VM.NavGetNextPack(Pack, Size, Status, Rng() % 16 == 0)) {
            VM.ResetVM();
            break;
          }
          ++Packs;
          if (Status == psStop) ++Stops;
          if (Status == psWait) VM.NavWaitSkip();
          if (Status == psStill) VM.NavStillSkip();
        }
    }
  }
  EXPECT_GT(Packs, 1000);
  EXPECT_GT(Stops, 0);
}

// A copy whose title NAV packs are damaged: some wholly overwritten, some with random bytes in
// their PCI and DSI. Playing, seeking and pressing buttons over it may fail with psError, but
// reads nothing outside the machine's buffers.
TEST(KVDVDVMFuzz, DamagedNavPacksGiveErrorsAndNothingWorse) {
  const std::string VideoTS = lmrtest::CopyVideoTS("dvdvm-fuzz");
  std::mt19937 Rng(1228);
  for (const char* Name : {"VTS_01_1.VOB", "VTS_02_1.VOB"}) {
    std::string B;
    {
      std::ifstream In(VideoTS + Name, std::ios::binary);
      B.assign(std::istreambuf_iterator<char>(In), {});
    }
    int32_t Damaged = 0;
    for (size_t At = 0; At + 2048 <= B.size(); At += 2048) {
      // A NAV pack: pack header, system header, then private stream 2.
      if (B.compare(At + 38, 4, std::string("\0\0\x01\xBF", 4)) != 0 || Rng() % 2 != 0) continue;
      ++Damaged;
      if (Rng() % 4 == 0) {
        for (size_t i = 0; i < 2048; ++i) B[At + i] = char(Rng());
      } else {
        for (int32_t k = 0; k < 24; ++k) B[At + 45 + Rng() % (2048 - 45)] = char(Rng());
      }
    }
    ASSERT_GT(Damaged, 2) << Name;
    std::ofstream(VideoTS + Name, std::ios::binary | std::ios::trunc) << B;
  }
  TkvDVDVideo DVD(UTF8ToUTF16(VideoTS));
  TkvDVD_VM VM;
  VM.InsertDVD(&DVD);
  const uint8_t* Pack;
  int32_t Size;
  TkvDVD_VM_Pack_Status Status;
  int32_t Packs = 0, Errors = 0;
  for (int32_t i = 0; i < 20000; ++i) {
    switch (Rng() % 10) {
      case 0: VM.NavPlayTitle(int32_t(Rng() % 3) + 1, int32_t(Rng() % 4)); break;
      case 1: {
        int64_t New;
        VM.NavSetPGCPosition(int64_t(Rng() % 900000), New, Rng() % 2, Rng() % 2);
        break;
      }
      case 2:
        VM.NavButton_SelectByPoint(TPoint(int32_t(Rng() % 800), int32_t(Rng() % 600)));
        VM.NavButton_Activate();
        break;
      case 3:
        if (Rng() % 2)
          VM.NavChapterNext();
        else
          VM.NavChapterPrev();
        break;
      default:
        if (!VM.NavGetNextPack(Pack, Size, Status, false)) {
          if (Status == psError) ++Errors;
          VM.ResetVM();
          break;
        }
        ++Packs;
        if (Status == psWait) VM.NavWaitSkip();
        if (Status == psStill) VM.NavStillSkip();
    }
  }
  EXPECT_GT(Packs, 1000);
  EXPECT_GT(Errors, 0);
}

}  // namespace
