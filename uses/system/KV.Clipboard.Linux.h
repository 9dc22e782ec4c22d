// The program's clipboard on Linux, over the class library's clipboard service (the Qt host
// serves it from this process; platform/fmx/qt maps format names to MIME types).
//
// One TkvClipboardWin stands for one opening of the clipboard: CreateClipBoard opens it by
// taking the platform's clipboard service, trying 11 times with 10 ms between tries; with no
// service (the helper program, tests without a host) it answers nullptr and callers do
// nothing. A read asks the service each time. Writes are gathered and set together, replacing
// everything on the clipboard, when the object's last reference goes: other programs see one
// change with every format of the object at once, never a partial one.
//
// Encodings, by data type (the service carries bytes under the format's name: "CF_TEXT",
// "CF_UNICODETEXT" or the registered name):
//   CF_TEXT, "Rich Text Format"   UTF-8 written (the system's ANSI code page here); read as
//                                 UTF-8, else Windows-1252 when the bytes are not valid UTF-8
//   CF_UNICODETEXT                the same (other programs' plain text is UTF-8 on Linux)
//   "Lumorascene Presentation Data"  UTF-16LE with a two-byte terminator
// Reading stops at the first terminator (a NUL byte, or a NUL unit for UTF-16); a format that
// is absent, or whose data the service cannot fetch, reads empty. Other types read empty and
// are not written.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "FMX.Platform.h"
#include "KV.Clipboard.h"

class TkvClipboardWin : public TInterfacedObject, public IkvClipboard {
 public:
  // Opens the clipboard; nullptr when it cannot be opened.
  static Ref<IkvClipboard> CreateClipBoard();
  // Sets what was written (when anything was) and closes the clipboard.
  ~TkvClipboardWin() override;

  String GetAsString(uint16_t DataType) override;
  void SetAsString(uint16_t DataType, const String& Value) override;
  bool IsValidType(uint16_t DataType) override;
  bool IsValidType(const std::vector<uint16_t>& DataTypes) override;

  // The service's name of a data type: "CF_TEXT", "CF_UNICODETEXT", "CF_HDROP" or the name
  // a registered id was registered with; empty for any other id.
  static String FormatName(uint16_t DataType);

 private:
  TkvClipboardWin() = default;
  bool Open();

  bool FOpened = false;   // this object took the clipboard
  bool FEmptied = false;  // this object's first write happened: the clipboard is replaced when it goes
  Ref<IFMXClipboardService> FService;
  // What this object wrote, in order, by format name (one entry per name, the last value).
  std::vector<std::pair<String, TBytes>> FWritten;
};

// The module's start-up step: registers TkvClipboardWin::CreateClipBoard as the default
// clipboard factory. Called once at start by the programs' main (and by the tests).
void InitClipboardLinux() noexcept;
