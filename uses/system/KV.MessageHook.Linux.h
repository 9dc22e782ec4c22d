// The sources of the window message hooks (KV.MessageHook.FMX) on the Qt host: one event filter
// of the host's event filter service (FMX.Platform.h), present while anyone needs it.
//
// AddHook(HookType) / RemHook(HookType): a table of 15 use counts, by Windows hook type 0 ... 14
// (other types are ignored). WH_MOUSE (7) is the mouse hook: while its count is above 0, the
// filter hands mouse input (moves, buttons, wheels) to TkvMessageHook::ProcessMessageGlobal and
// swallows what that answers false for. The other types are counted and do nothing.
// AttachWindowProc / DetachWindowProc count the users of the window procedure's path (every
// subscription of TkvMessageHook): while there are any, the filter hands the leave and the
// activation records to ProcessMessage and the keys to ProcessMessageKey. The filter is added
// to the event filter service when the first of either need arises and removed when the last
// goes; without a service (no host yet) nothing is installed and nothing arrives, as when a
// Windows hook fails to install. CloseAllHooks sets every count to 0 and removes the filter.
//
// Exact texts: none; nothing here raises. The table is guarded by its own lock, so subscriptions
// may come from any thread; events pass on the main thread.
#pragma once

#include <cstdint>

#include "System.Types.h"

constexpr int32_t WH_MOUSE = 7;

class TkvMessageHookLinux {
 public:
  static void AddHook(int32_t HookType);
  static void RemHook(int32_t HookType);
  static void CloseAllHooks();
  static void AttachWindowProc();
  static void DetachWindowProc();

  // Whether a hook of HookType is in force (WH_MOUSE only), and the count of a type.
  static bool HookInstalled(int32_t HookType);
  static int32_t HookCount(int32_t HookType);
  // Whether the host filter is installed.
  static bool FilterInstalled();

  // The shift state (alt among it) of the host event being handled on this thread; empty
  // outside one. The mouse messages take alt from it, as Windows' key state of the current
  // message.
  static TShiftState CurrentInputShift() { return FCurrentShift; }
  // Whether alt is down in that state (every mouse message asks).
  static bool CurrentInputAlt() { return FCurrentShift.Contains(ssAlt); }
  // The mouse position of the mouse service ((0, 0) without one).
  static TPointF CursorPos();

 private:
  friend class TkvCurrentInputShift;
  // Set by the host filter for the event it passes on.
  static inline thread_local TShiftState FCurrentShift;
};
