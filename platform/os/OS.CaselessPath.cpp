/*
 * An exact match is answered without reading the folder; otherwise its entries are scanned for a
 * caseless match to the last part.
 */
#include "OS.CaselessPath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "System.IOUtils.h"
#include "System.SysUtils.h"

String OSCaselessPath(const String& Path) {
  if (Path.empty()) return String();
  struct stat St;
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  if (::lstat(UTF16ToUTF8(Path).c_str(), &St) == 0) return Path;
  const String Name = ExtractFileName(Path);
  if (Name.empty()) return String();
  const String Folder = ExtractFilePath(Path);
  const std::string Folder8 = UTF16ToUTF8(Folder.empty() ? String(u".") : Folder);
  std::unique_ptr<DIR, int (*)(DIR*)> Dir(::opendir(Folder8.c_str()), ::closedir);
  if (!Dir) return String();
  std::string Best;
  bool Found = false;
  while (const dirent* Entry = ::readdir(Dir.get())) {
    const std::string Entry8 = Entry->d_name;
    if (Entry8 == "." || Entry8 == "..") continue;
    if (!SameText(UTF8ToUTF16(Entry8), Name)) continue;
    // readdir gives no fixed order, so the scan continues after a match: "README" beats "Readme"
    // because 'E' sorts before 'e'.
    if (!Found || Entry8 < Best) Best = Entry8;
    Found = true;
  }
  return Found ? Folder + UTF8ToUTF16(Best) : String();
}
