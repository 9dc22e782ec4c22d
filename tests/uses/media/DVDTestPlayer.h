// Test support for the DVD navigation machine's tests: a volume with a machine on it that
// delivers packs as the DVD decoder asks for them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "KV.DVD.VM.h"
#include "KV.DVD.h"
#include "System.SysUtils.h"

namespace lmrtest {

struct TDVDTestPlayer {
  std::unique_ptr<TkvDVDVideo> DVD;
  TkvDVD_VM VM;
  explicit TDVDTestPlayer(const std::string& Path) : DVD(std::make_unique<TkvDVDVideo>(UTF8ToUTF16(Path))) {
    VM.InsertDVD(DVD.get());
  }
  // One delivery; its status.
  TkvDVD_VM_Pack_Status Next() {
    const uint8_t* Pack;
    int32_t Size;
    TkvDVD_VM_Pack_Status Status = psError;
    EXPECT_TRUE(VM.NavGetNextPack(Pack, Size, Status, false));
    return Status;
  }
  // Delivers up to and including the first NAV pack.
  void ToNav() {
    for (int i = 0; i < 100; ++i)
      if (Next() == psNav) return;
    ADD_FAILURE() << "no NAV pack";
  }
};

}  // namespace lmrtest
