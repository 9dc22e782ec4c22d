// The ways the program names a display, and the translations between them:
//  - display index: the 0-based position in the class library's list of displays (Screen());
//  - output-monitor number (stored in settings): display index + 1; 0 the first display that
//    is not the primary one; -1 none;
//  - monitor device id: what stays with a physical monitor when the numbering changes. Here
//    the display's connector name, its EDID maker and its EDID serial number, joined by "/"
//    ("DP-1/DEL/7ABC123"), at most 128 characters; empty when the display tells none of them.
//    Device ids that a Windows installation stored never match one, so the stored number
//    decides for them.
// PrimaryIndex is the first display marked primary (0 when none is). OpenDisplaySettings
// starts the desktop's display settings, chosen by XDG_CURRENT_DESKTOP (GNOME, KDE, XFCE,
// MATE, Cinnamon, LXQt; nothing happens on another desktop), without a shell and without
// waiting. Main thread only: the displays belong to the user interface.
#pragma once

#include <cstdint>
#include <vector>

#include "FMX.Platform.h"
#include "System.h"

struct TkvOutputMonitorSettings {
  int32_t OutputMonitor = -1;
  bool PrimaryValid = false;
  bool Primary = false;
  String DeviceID;
};

class TkvMonitors {
 public:
  static int32_t OutputMonitorToIndex(int32_t OutputMonitor);
  static int32_t DeviceIDToIndex(const String& DeviceID);
  static TkvOutputMonitorSettings IndexToMonitorSettings(int32_t Index);
  static int32_t PrimaryIndex();
  static TDisplay PrimaryDisplay();
  static void OpenDisplaySettings();

  // The device id of a display (the rule above).
  static String DeviceIDOf(const TDisplay& Display);
  // The device id of the display at Index; empty beyond the displays.
  static String DeviceIDAt(int32_t Index);
  // The program and arguments of the display settings of a desktop as XDG_CURRENT_DESKTOP
  // names it (a list separated by ":", the first known one counts); empty when none is known.
  static std::vector<String> DisplaySettingsCommand(const String& CurrentDesktop);
};
