#include "KV.Registry.h"

#include <sys/utsname.h>
#include <unistd.h>

#include "FMX.Platform.h"
#include "OS.X11.h"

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

bool IsDesktopCompositionEnabled() { return osx11::CompositorRunning(); }

// ---------------------------------------------------------------------------
// Window attributes and styles
// ---------------------------------------------------------------------------

namespace {

const char* const CloakedProperty = "_LMR_CLOAKED";

}  // namespace

uint64_t FormWindow(TCommonCustomForm* FormHandle) {
  if (!FormHandle) return 0;
  Ref<IFMXWindowService> W = TPlatformServices::Current().GetPlatformService<IFMXWindowService>();
  return W && W->HasWindow(FormHandle) ? W->GetX11WindowId(FormHandle) : 0;
}

bool SetWindowDwmAttribute(uint64_t Window, uint32_t Attribute, uint32_t Value) {
  if (!osx11::WindowExists(Window)) return false;
  switch (Attribute) {
    case DWMWA_CLOAK:
      if (Value != 0) return osx11::SetCardinalProperty(Window, CloakedProperty, 1) && osx11::UnmapWindow(Window);
      return osx11::DeleteProperty(Window, CloakedProperty) && osx11::MapWindow(Window);
    case DWMWA_FLIP3D_POLICY:
    case DWMWA_DISALLOW_PEEK:
    case DWMWA_EXCLUDED_FROM_PEEK: return true;
    default: return false;
  }
}

bool SetWindowDwmAttributeBool(uint64_t Window, uint32_t Attribute, bool Value) {
  return SetWindowDwmAttribute(Window, Attribute, Value ? 1 : 0);
}

bool SetFormDwmAttribute(TCommonCustomForm* FormHandle, uint32_t Attribute, bool Value) {
  return SetWindowDwmAttributeBool(FormWindow(FormHandle), Attribute, Value);
}

bool GetWindowDwmAttributeBool(uint64_t Window, uint32_t Attribute, bool& Value) {
  if (Attribute != DWMWA_CLOAK && Attribute != DWMWA_CLOAKED) return false;
  if (!osx11::WindowExists(Window)) return false;
  uint32_t Mark = 0;
  Value = osx11::GetCardinalProperty(Window, CloakedProperty, Mark) && Mark != 0;
  return true;
}

bool GetFormDwmAttribute(TCommonCustomForm* FormHandle, uint32_t Attribute, bool& Value) {
  return GetWindowDwmAttributeBool(FormWindow(FormHandle), Attribute, Value);
}

uint32_t CaptionColorRef(uint32_t Color) { return ((Color >> 16) & 0xFF) | (Color & 0xFF00) | ((Color & 0xFF) << 16); }

bool SetWindowCaptionColor(uint64_t Window, uint32_t Color) {
  if (OSVersionCode() != 8) return false;
  return SetWindowDwmAttribute(Window, DWMWA_CAPTION_COLOR, CaptionColorRef(Color));
}

bool ChangeWindowExStyle(uint64_t Window, const std::vector<uint32_t>& AddBits,
                         const std::vector<uint32_t>& RemoveBits) {
  if (!osx11::WindowExists(Window)) return false;
  uint32_t Add = 0, Remove = 0;
  for (uint32_t B : AddBits) Add |= B;
  for (uint32_t B : RemoveBits) Remove |= B;
  // A bit both added and removed ends removed, as the Windows style word would.
  Add &= ~Remove;
  bool Ok = true;
  if (Add & WS_EX_TOOLWINDOW)
    Ok = osx11::SetWindowType(Window, "_NET_WM_WINDOW_TYPE_UTILITY") &&
         osx11::SetWindowState(Window, "_NET_WM_STATE_SKIP_TASKBAR", true) && Ok;
  if (Remove & WS_EX_TOOLWINDOW)
    Ok = osx11::SetWindowType(Window, "_NET_WM_WINDOW_TYPE_NORMAL") &&
         osx11::SetWindowState(Window, "_NET_WM_STATE_SKIP_TASKBAR", false) && Ok;
  if (Add & WS_EX_TRANSPARENT) Ok = osx11::SetEmptyInputShape(Window) && Ok;
  return Ok;
}

bool SetToolWindowStyle(uint64_t Window) { return ChangeWindowExStyle(Window, {WS_EX_TOOLWINDOW}, {WS_EX_APPWINDOW}); }

bool SetOutputWindowStyle(uint64_t Window) {
  if (!SetToolWindowStyle(Window)) return false;
  // DWMFLIP3D_EXCLUDEABOVE
  if (IsOSVersionIn(0x30) && !SetWindowDwmAttribute(Window, DWMWA_FLIP3D_POLICY, 2)) return false;
  if (!SetWindowDwmAttributeBool(Window, DWMWA_EXCLUDED_FROM_PEEK, true)) return false;
  return SetWindowDwmAttributeBool(Window, DWMWA_DISALLOW_PEEK, true);
}

bool SetWindowClickThrough(uint64_t Window) { return ChangeWindowExStyle(Window, {WS_EX_TRANSPARENT}, {}); }
