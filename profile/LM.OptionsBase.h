// The program's settings outside the libraries: one property-set tree whose six children
// are each read over their defaults from their own settings file of the file manager
// (computer settings, history, user settings, window settings, hot keys, remote control),
// and the song-part labels kept in the user settings file.
#pragma once

#include <cstdint>

#include "FMX.Platform.h"
#include "KV.Monitors.h"
#include "KV.PropertySet.h"
#include "System.Types.h"
#include "System.h"

class TCommonCustomForm;
class TFmxObject;
class TkvForm;
class TlmFileMgr;
class TlmLabelInfos;

class TlmOptionsBase : public TkvPropertySet {
 public:
  // Builds the tree: each child's defaults, then its file read over them (see the .cpp
  // for the order). Only the hot-key file (when missing) and the remote-control file
  // (when it has no UID yet) are written.
  explicit TlmOptionsBase(TlmFileMgr& FileMgr);

  TlmFileMgr& FileMgr() const { return FlmFileMgr; }

  // The children, created empty when missing.
  TkvPropertySet* ComputerSettings() { return ChildOf(*this, u"C"); }
  TkvPropertySet* HistorySettings() { return ChildOf(*this, u"H"); }
  TkvPropertySet* UserSettings() { return ChildOf(*this, u"U"); }
  TkvPropertySet* WindowSettings() { return ChildOf(*this, u"W"); }
  TkvPropertySet* HotKeySettings() { return ChildOf(*this, u"K"); }
  TkvPropertySet* RemoteControlSettings() { return ChildOf(*this, u"RC"); }
  // H."paths" and H."schedules".
  TkvPropertySet* Paths() { return ChildOf(*HistorySettings(), u"paths"); }
  TkvPropertySet* Schedules() { return ChildOf(*HistorySettings(), u"schedules"); }

  // Writes Options' "C", "U" and "RC" to their files and the global song-part labels into
  // the user settings file; then this tree's three children become copies of Options'.
  void SaveOptions(TkvPropertySet& Options);
  // Writes Options' "W"; a tree other than this one is copied into this tree's "W".
  void SaveProgramOptions(TkvPropertySet& Options);
  // Writes this tree's "RC" and copies it into Options' "RC".
  void SaveRemoteControlSettings(TkvPropertySet& Options);
  // Takes Options' "U".Section into this tree and writes that section alone.
  void WriteUserSettings(TkvPropertySet& Options, const String& Section);
  // Writes the "schedules" section of the history file.
  void WriteSchedules();
  // The stored path PathName (created empty when missing) resolved through the path tokens.
  String LoadPath(const String& PathName);
  // Stores Path with path tokens and writes the "paths" section of the history file.
  void SavePath(const String& PathName, const String& Path);

  // Window positions: one section of "W" per window, named by the caller ("Main_Window"),
  // the position kept relative to the display the window was on with that display's
  // identity. LoadWindowRect is false, the outputs untouched, for a window other than
  // "Main_Window" that has no section; else it gives the stored rectangle moved onto its
  // display (centred on the main form's display, or the primary one, when that display is
  // gone or the title strip would be less than three quarters inside its work area) and
  // the stored state, and hands the stored normal rectangle to Window (or, without one, to
  // MainWindowPlacementRect for "Main_Window"), cleared when the window is centred.
  bool LoadWindowRect(const String& UniqueWindowName, TkvForm* Window, TRect& WindowRect, TWindowState& WindowState,
                      bool DefaultMaximized);
  // LoadWindowRect applied to Window: designed position, the bounds, then the state.
  void LoadWinPos(const String& UniqueWindowName, TkvForm* Window, bool DefaultMaximized);
  // Stores Window's state, display, bounds and normal rectangle and writes that section;
  // never raises.
  void SaveWinPos(const String& UniqueWindowName, TCommonCustomForm* Window);
  // Writes the nested set Section of "W" as that one section of the window settings file.
  void WriteWindowsSettings(const String& Section);
  // Sizes, split percentages and expanded flags: one section of "W" per unique name.
  // LoadWinSize applies the stored "Width" and "Height" (defaults: the current size) to a
  // control, keeping its left and top, or to a form, rounded to whole pixels; anything else is
  // left alone. The loads of a percent and a flag leave the caller's value where nothing
  // usable is stored. The saves write that one section and never raise; a failed write
  // leaves the file as it was.
  void LoadWinSize(const String& UniqueWindowName, TFmxObject* Window);
  void SaveWinSize(const String& UniqueWindowName, TFmxObject* Window);
  void LoadWinPercent(const String& UniqueWindowName, double& Percent);
  void SaveWinPercent(const String& UniqueWindowName, double Percent);
  void LoadIsExpanded(const String& UniqueWindowName, bool& IsExpanded);
  void SaveIsExpanded(const String& UniqueWindowName, bool IsExpanded);

  // The nested set Key of Set, created when missing.
  static TkvPropertySet* ChildOf(TkvPropertySet& Set, const String& Key);

 private:
  void LoadComputerSettings();
  void LoadUserSettings();
  void LoadWindowSettings();
  void LoadHistory();
  void LoadHotKeys();
  void LoadRemoteControlSettings();

  TlmFileMgr& FlmFileMgr;
};

// The main window's normal (restored) rectangle, filled by LoadWindowRect before the main
// window exists; the main window takes it as its own placement when it is created. Main
// thread only.
TRect MainWindowPlacementRect();
void SetMainWindowPlacementRect(const TRect& Value);

// The defaults of each child.
void SetDefaultComputerSettings(TkvPropertySet& C);
void SetDefaultUserSettings(TkvPropertySet& U);
void SetDefaultHistory(TkvPropertySet& H);
// The hot-key settings: section "HotKeys" (comma-separated key codes, "C-" for Ctrl) and
// the navigation switches of section "Settings".
void SetDefaultHotKeys(TkvPropertySet& Settings);
// "Display_Name" "Lumorascene Remote (<computer name>)", "Enabled" true, "Active" false.
void SetDefaultRemoteControlSettings(TkvPropertySet& RC);
// Gives each output section the keys "Enabled", "NewTek_Enabled" and "NewTek_Format"
// that older computer settings files kept in "Computer_Settings".
void AddOutputMonitorKeys(TkvPropertySet& C);

// An output's display as stored: Settings[Prefix + Name] the output-monitor number (Default
// when missing), Prefix + "Primary" whether it was the primary display (PrimaryValid when the
// key exists), Prefix + "DeviceID" its device id. A stored display number (above 0) follows
// its monitor when the numbering changed: to the primary display when it was the primary one,
// else to the display that has the stored device id, when one has.
TkvOutputMonitorSettings ReadOutputMonitorSettings(const TkvPropertySet& Settings, const String& Prefix,
                                                   const String& Name, int32_t Default);
// The record to store for an output-monitor number: 0 and -1 as they are (no other fields);
// another number the settings of its display, or of the first non-primary display when it
// names none, or 0 when there is neither.
TkvOutputMonitorSettings OutputMonitorToSettings(int32_t OutputMonitor);

// The song-part labels of the user settings file FileName into Labels (replacing what it
// held, also when reading fails): format version 1 (GDI colours) or 2 (alpha colours);
// the default labels when the file has none, with the colours of U's "Label_Colors".
void LoadSongPartLabels(const String& FileName, const TkvPropertySet* U, TlmLabelInfos& Labels);
// Writes Labels into FileName as format version 2, sorted by name.
void SaveSongPartLabels(const String& FileName, TlmLabelInfos& Labels);
