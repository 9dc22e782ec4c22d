// The keep-alive thread's drive reads, on Linux block devices: one unbuffered read of a random
// sector. A disc image standing in for a drive is read the same way in 2048-byte sectors.
#pragma once

#include "KV.AntiSpindownBase.h"

class TkvAntiSpindownWin : public TkvAntiSpindownBase {
 public:
  using TkvAntiSpindownBase::TkvAntiSpindownBase;

  // Opens the drive's device path (or image) and reads one random sector; false when it
  // cannot be opened, sized or read. Never raises.
  static bool ReadRandomCDSector(const String& Drive);
  // The same on an open descriptor.
  static bool ReadRandomCDSector(int Handle);

 protected:
  void DoReadDrive(const String& Drive) override;
};
