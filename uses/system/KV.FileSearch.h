// One directory search with Windows-style wild cards and attributes: the current
// result's size, attributes, name and last-write time. Runs on readdir/lstat; the
// attributes stand in as: read-only = no owner write bit, hidden = a name starting
// with ".", system = anything that is neither a regular file nor a folder (devices,
// pipes, sockets), archive = a regular file, reparse point = a symbolic link.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "KV.FileUtils.h"
#include "System.h"

// The attribute bits beyond those KV.FileUtils names (Windows' values).
inline constexpr uint32_t kvFileAttrSystem = 0x04;
inline constexpr uint32_t kvFileAttrDirectory = 0x10;
inline constexpr uint32_t kvFileAttrArchive = 0x20;
inline constexpr uint32_t kvFileAttrReparsePoint = 0x400;
inline constexpr uint32_t kvFileAttrAnyFile = 0x1FF;  // every attribute allowed

struct TkvSearchRec {
  int64_t Size = 0;
  uint32_t Attr = 0;
  String Name;
  TDateTime TimeStamp = 0;     // last write, local time
  TDateTime TimeStampUTC = 0;  // last write, UTC
};

// Windows-style match of one name against a mask: "*" any run, "?" any one
// character, letters without regard to case. MaskUpper must be AnsiUpperCase'd.
bool kvMatchesFileMask(const String& MaskUpper, const String& Name);

class TkvFileSearch {
 public:
  // Every "*.*" in Path becomes "*"; then the search starts on Path, a folder followed
  // by a name or mask ("/music/*.mp3", "/music/a.mp3", "/music" for the folder itself).
  // An entry is skipped when it carries the hidden, system or directory attribute and
  // that attribute is not in Attr; the other bits of Attr do not filter. "." and ".."
  // are results like other folders. Entries come in name order (ASCII letters without
  // case); names that are not valid UTF-8 are skipped, as no String path can name them.
  TkvFileSearch(const String& Path, uint32_t Attr);
  ~TkvFileSearch();
  TkvFileSearch(const TkvFileSearch&) = delete;
  TkvFileSearch& operator=(const TkvFileSearch&) = delete;

  bool FindNext();
  void FindClose();

  bool Found() const { return FFound; }
  // The folder of a wild-card search could not be read (missing, not a folder, no access):
  // unlike an empty folder, it lists nothing because it cannot be listed.
  bool ListFailed() const { return FSearch.ListFailed; }
  int64_t Size() const { return FSearch.Size; }
  uint32_t Attr() const { return FSearch.Attr; }
  const String& Name() const { return FSearch.Name; }
  uint32_t ExcludeAttr() const { return FSearch.ExcludeAttr; }
  // Changes which attributes the following results skip.
  void SetExcludeAttr(uint32_t Value) { FSearch.ExcludeAttr = Value; }
  TDateTime TimeStamp() const;
  TDateTime TimeStampUTC() const;
  TkvSearchRec SearchRec() const;

 private:
  // The platform search: a snapshot of the folder's names taken when the search
  // starts (the "find handle"), the position in it and the current result.
  struct TPlatformSearch {
    std::string Folder8;             // the folder searched, "" for the current one
    std::vector<std::string> Names;  // candidates still to be looked at, in order
    size_t Next = 0;
    bool Open = false;
    bool ListFailed = false;
    String Name;
    int64_t Size = 0;
    uint32_t Attr = 0;
    uint32_t ExcludeAttr = 0;
    int64_t MTimeSec = 0;  // last write, seconds and nanoseconds since 1970 UTC
    int64_t MTimeNSec = 0;
  };

  bool Advance();

  TPlatformSearch FSearch;
  bool FFound = false;
};
