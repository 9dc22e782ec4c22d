#include "KV.Registry.h"

#include <sys/utsname.h>

#include "GPU.Display.h"
#include <unistd.h>

bool TkvRegistry::ReadBool(const String& Name, bool Default) { return ValueExists(Name) ? ReadBool(Name) : Default; }

int32_t TkvRegistry::ReadInteger(const String& Name, int32_t Default) {
  return ValueExists(Name) ? ReadInteger(Name) : Default;
}

String TkvRegistry::ReadString(const String& Name, const String& Default) {
  return ValueExists(Name) ? ReadString(Name) : Default;
}

Currency TkvRegistry::ReadCurrency(const String& Name, Currency Default) {
  return ValueExists(Name) ? ReadCurrency(Name) : Default;
}

uint8_t OSVersionCodeFor(uint32_t Major, uint32_t Minor, uint32_t Build) {
  switch (Major) {
    case 4: return Minor == 10 ? 1 : 0;
    case 5:
      if (Minor == 0) return 2;
      return Minor == 1 || Minor == 2 ? 3 : 0;
    case 6:
      if (Minor == 0) return 4;
      if (Minor == 1) return 5;
      return Minor == 2 || Minor == 3 ? 6 : 0;
    case 10: return Minor == 0 && Build <= 21999 ? 7 : 8;
    default: return 0;
  }
}

uint8_t OSVersionCode() {
  // Not a Windows system: no version of the table applies.
  return 0;
}

int32_t OSBitsForMachine(const String& Machine) { return Machine == u"x86_64" || Machine == u"amd64" ? 64 : 32; }

int32_t OSBits() {
  static const int32_t Bits = [] {
    struct utsname Name {};
    if (uname(&Name) != 0) return 32;
    return OSBitsForMachine(UTF8ToUTF16(Name.machine));
  }();
  return Bits;
}

bool IsOSVersion(uint8_t Code) { return OSVersionCode() == Code; }

bool IsOSVersionIn(uint16_t Set) {
  const uint8_t Code = OSVersionCode();
  return Code < 16 && (Set & (1u << Code)) != 0;
}

String GetComputerNameStr() {
  char Name[261] = {};
  if (gethostname(Name, sizeof Name - 1) != 0) return String();
  return UTF8ToUTF16(Name).substr(0, 260);
}

bool IsDesktopCompositionEnabled() {
  TGpuDisplay* D = TGpuDisplay::Get();
  return D && D->CompositingManagerRunning();
}
