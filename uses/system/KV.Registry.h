// Registry reads with defaults, and the version and bitness of the running system. On
// Linux the registry is the INI store of TRegistry (OS.Registry.h), empty unless code of
// this program wrote to it; the system is no Windows version, so OSVersionCode is 0.
#pragma once

#include <cstdint>
#include <vector>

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

// ---------------------------------------------------------------------------
// Window attributes and styles
// ---------------------------------------------------------------------------
// Windows are X11 window ids; a form handle is the form, whose window the window service
// names (GetX11WindowId). Without a display, for window 0 or a window that is gone, every
// function answers false; nothing raises. What the desktop-composition attributes and the
// extended styles become on X11:
//  - DWMWA_CLOAK (13) true unmaps the window and marks it cloaked (property
//    "_LMR_CLOAKED"), false maps it again and drops the mark; the toolkit still counts the
//    window shown. DWMWA_CLOAKED (14) reads the mark.
//  - DWMWA_FLIP3D_POLICY (8), DWMWA_DISALLOW_PEEK (11) and DWMWA_EXCLUDED_FROM_PEEK (12):
//    there is no such view; setting them succeeds and does nothing.
//  - every other attribute (DWMWA_CAPTION_COLOR among them) fails.
//  - WS_EX_TOOLWINDOW (0x80) added: window type _NET_WM_WINDOW_TYPE_UTILITY and state
//    _NET_WM_STATE_SKIP_TASKBAR (removed: normal type, the state dropped);
//    WS_EX_TRANSPARENT (0x20) added: an empty input shape (the mouse passes through);
//    other bits, WS_EX_APPWINDOW among them, change nothing.
constexpr uint32_t DWMWA_FLIP3D_POLICY = 8;
constexpr uint32_t DWMWA_DISALLOW_PEEK = 11;
constexpr uint32_t DWMWA_EXCLUDED_FROM_PEEK = 12;
constexpr uint32_t DWMWA_CLOAK = 13;
constexpr uint32_t DWMWA_CLOAKED = 14;
constexpr uint32_t DWMWA_CAPTION_COLOR = 35;
constexpr uint32_t WS_EX_TRANSPARENT = 0x20;
constexpr uint32_t WS_EX_TOOLWINDOW = 0x80;
constexpr uint32_t WS_EX_APPWINDOW = 0x40000;

class TCommonCustomForm;

bool SetWindowDwmAttribute(uint64_t Window, uint32_t Attribute, uint32_t Value);
bool SetWindowDwmAttributeBool(uint64_t Window, uint32_t Attribute, bool Value);
bool SetFormDwmAttribute(TCommonCustomForm* FormHandle, uint32_t Attribute, bool Value);
bool GetWindowDwmAttributeBool(uint64_t Window, uint32_t Attribute, bool& Value);
bool GetFormDwmAttribute(TCommonCustomForm* FormHandle, uint32_t Attribute, bool& Value);
// The X11 window of a form (0 without one).
uint64_t FormWindow(TCommonCustomForm* FormHandle);

// Only on Windows 11 (OSVersionCode 8), which this never is: false, nothing done.
bool SetWindowCaptionColor(uint64_t Window, uint32_t Color);
// The colour reference of an alpha colour 0xAARRGGBB: red in the low byte, then green, then
// blue, alpha dropped.
uint32_t CaptionColorRef(uint32_t Color);

// Adds AddBits and then removes RemoveBits (the X11 meanings above); true when every
// change that means something succeeded.
bool ChangeWindowExStyle(uint64_t Window, const std::vector<uint32_t>& AddBits,
                         const std::vector<uint32_t>& RemoveBits);
// A tool window: no task-bar entry.
bool SetToolWindowStyle(uint64_t Window);
// The tool-window style, then (on Vista and 7 only, so never here) the Flip3D policy, then
// both peek attributes; stops at the first failing step.
bool SetOutputWindowStyle(uint64_t Window);
// The mouse passes through the window.
bool SetWindowClickThrough(uint64_t Window);

// Whether desktop composition is on: a compositing manager runs on the X screen of the
// process's display. False without a display (headless).
bool IsDesktopCompositionEnabled();
