// Registry reads with defaults, and the version and bitness of the running system. On
// Linux the registry is the INI store of TRegistry (OS.Registry.h), empty unless code of
// this program wrote to it; the system is no Windows version, so OSVersionCode is 0.
#pragma once

#include <cstdint>

#include "OS.Registry.h"
#include "System.h"

class TkvRegistry : public TRegistry {
 public:
  using TRegistry::ReadBool;
  using TRegistry::ReadCurrency;
  using TRegistry::ReadInteger;
  using TRegistry::ReadString;
  using TRegistry::TRegistry;

  // The value when it exists, else Default. Only existence is tested: a value of another
  // type still raises ERegistryException.
  bool ReadBool(const String& Name, bool Default);
  int32_t ReadInteger(const String& Name, int32_t Default);
  String ReadString(const String& Name, const String& Default);
  Currency ReadCurrency(const String& Name, Currency Default);
};

// The Windows version code of the running system, fixed once: 0 unknown, 1 Windows 98,
// 2 2000, 3 XP or Server 2003, 4 Vista, 5 7, 6 8 or 8.1, 7 10, 8 11. Linux gives 0.
uint8_t OSVersionCode();
// The code for a Windows version number.
uint8_t OSVersionCodeFor(uint32_t Major, uint32_t Minor, uint32_t Build);
// 64 when the processor architecture is x86-64, 32 for every other one (ARM included).
int32_t OSBits();
// The bits for a machine name as uname reports it ("x86_64" -> 64).
int32_t OSBitsForMachine(const String& Machine);

bool IsOSVersion(uint8_t Code);

// The computer's network name (gethostname; at most 260 characters), or an empty string
// when the system call fails.
String GetComputerNameStr();
// Code < 16 and bit Code of Set is set (0x30: Vista or 7).
bool IsOSVersionIn(uint16_t Set);

// Whether desktop composition is on: a compositing manager runs on the X screen of the
// process's display. False without a display (headless).
bool IsDesktopCompositionEnabled();
