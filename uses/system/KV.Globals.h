// Small process-wide services: the busy cursor, PowerPoint file names, the command
// line, the file the program was asked to open, the two diagnostic logs of the
// troubleshooting dialogs and the program's clipboard formats.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>
#include "System.UITypes.h"
#include "System.h"

class TkvLogList;

// ---------------------------------------------------------------------------
// Mouse cursor
// ---------------------------------------------------------------------------
// TCursor and its values come from System.UITypes.h.

// The user-interface library's cursor service registers its getter and setter at start;
// until then (and in programs without a user interface) the cursor is a stored value.
void RegisterCursorService(std::function<TCursor()> GetCursor, std::function<void(TCursor)> SetCursor);
// Sets Cursor and returns the cursor that was shown, for the caller to restore.
TCursor SwapCursor(TCursor Cursor);

// ---------------------------------------------------------------------------
// PowerPoint files (extensions compared without regard to case)
// ---------------------------------------------------------------------------
// ".ppt", ".pps" and the four of IsPowerPointXMLFile.
bool IsPowerPointFile(const String& FileName);
// ".pptx", ".pptm", ".ppsx", ".ppsm".
bool IsPowerPointXMLFile(const String& FileName);

// ---------------------------------------------------------------------------
// Command line
// ---------------------------------------------------------------------------
// The program's parameters without the program's own path: those main hands over, else
// the process's own command line (/proc/self/cmdline).
std::vector<String> CommandLineParams();
void SetCommandLineParams(std::vector<String> Params);
// The first parameter that names an existing file; empty when none does.
String FirstFileParam();
// The value of the first parameter of the form key + Separator + value whose key equals
// as many leading characters of Name as it has, without regard to case (so "prof=x"
// answers for "ProfileName" and "=x" for any name); everything after the first
// Separator. Parameters without Separator are skipped; empty when nothing matches.
String GetParamValue(const String& Name, const String& Separator);
// True when a parameter equals Text, ASCII letters compared without case.
bool HasParam(const String& Text);
// True when a parameter is "-" or "/" followed by Switch, letters in any case.
bool FindCmdLineSwitch(const String& Switch);

// ---------------------------------------------------------------------------
// Process-wide state
// ---------------------------------------------------------------------------
// The file the program was asked to open: FirstFileParam until someone sets it (a
// second instance hands its file over); the main window opens it. Thread-safe.
String PendingOpenFile();
void SetPendingOpenFile(const String& FileName);
// The pending file, read and cleared in one step, so that a hand-over arriving on another
// thread in between is never lost nor opened twice; the main window's only way to read it.
String TakePendingOpenFile();

// The latest report of PowerPoint detection and the helper's PowerPoint log: 1 entry.
TkvLogList& PowerPointLog();
// Start-up and profile paths, profile loading and the helper's logs: 100 entries.
TkvLogList& TroubleshootingLog();
// The video codecs last used for videos, feeds and DVD clips: 5 entries.
TkvLogList& VideoCodecLog();

// The program's clipboard formats, registered by name on first use.
uint16_t ClipboardFormatRTF();               // "Rich Text Format"
uint16_t ClipboardFormatShellIDList();       // "Shell IDList Array"
uint16_t ClipboardFormatPresentationData();  // "Lumorascene Presentation Data"
uint16_t ClipboardFormatSourceID();          // "Lumorascene Clipboard Source ID"
