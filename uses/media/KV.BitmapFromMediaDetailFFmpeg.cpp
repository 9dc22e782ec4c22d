#include "KV.BitmapFromMediaDetailFFmpeg.h"

#include <sys/stat.h>

#include "KV.DVD.h"
#include "OS.CaselessPath.h"
#include "OS.DVDFiles.h"
#include "OS.OpticalDrives.h"
#include "System.SysUtils.h"

String GetDVDDiscID(const String& Drive) {
  try {
    if (Drive.empty()) return {};
    String Root = Drive;
    struct stat St {};
    if (stat(UTF16ToUTF8(Drive).c_str(), &St) == 0 && S_ISBLK(St.st_mode)) {
      const String Mount = OSMountPointOf(Drive);
      if (!Mount.empty()) Root = Mount;
    }
    while (Root.size() > 1 && Root.back() == u'/') Root.pop_back();
    // A mounted disc may spell its folder in lower case.
    String Folder = OSCaselessPath(Root + u"/VIDEO_TS");
    if (Folder.empty()) Folder = Root + u"/VIDEO_TS";
    if (!OSDVDDirectoryExists(Folder)) return {};
    TkvDVDVideoManager VMG(Folder);
    if (!VMG.Valid()) return {};
    return String(VMG.DiscID());
  } catch (...) {
    return {};
  }
}

String CleanDVDVolumeName(const String& Name) {
  String S = StringReplace(Name, u"_", u" ", {rfReplaceAll});
  const size_t Open = S.find(u'(');
  const size_t Close = S.find(u')');
  if (Open != String::npos && Close != String::npos && Close == S.size() - 1) S.erase(Open);
  return Trim(S);
}
