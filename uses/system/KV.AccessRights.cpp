#include "KV.AccessRights.h"

#include "OS.KnownFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

// True when Path lies at or below Folder (both made absolute and normal, so ".."
// cannot lead out of the folder).
bool IsBelow(const std::filesystem::path& Path, const String& Folder) {
  if (Folder.empty()) return false;
  std::error_code ec;
  auto base = std::filesystem::weakly_canonical(std::filesystem::path(UTF16ToUTF8(Folder)), ec);
  if (ec) return false;
  auto rel = Path.lexically_relative(base);
  return !rel.empty() && *rel.begin() != "..";
}

bool IsSharedLocation(const std::filesystem::path& Path) {
  return IsBelow(Path, OSKnownFolder(TOSKnownFolder::ComputerData)) ||
         IsBelow(Path, OSKnownFolder(TOSKnownFolder::SharedDocuments));
}

}  // namespace

bool GrantFullAccess(const String& Path) {
  std::string p8 = UTF16ToUTF8(Path);
  struct stat st;
  if (p8.empty() || stat(p8.c_str(), &st) != 0) return false;
  std::error_code ec;
  auto canon = std::filesystem::weakly_canonical(std::filesystem::path(p8), ec);
  if (ec || !IsSharedLocation(canon)) return true;

  const bool dir = S_ISDIR(st.st_mode);
  mode_t want = S_IRGRP | S_IWGRP;
  if (dir)
    want |= S_IXGRP | S_ISGID;
  else if (st.st_mode & S_IXUSR)
    want |= S_IXGRP;
  if ((st.st_mode & want) == want) return true;
  // Never add world write; keep whatever else the mode holds.
  mode_t mode = (st.st_mode & 07777) | want;
  return chmod(p8.c_str(), mode) == 0;
}

bool CheckFileAccess(const String& Path) {
  std::string p8 = UTF16ToUTF8(Path);
  struct stat st;
  if (p8.empty() || stat(p8.c_str(), &st) != 0) return true;
  int mode = R_OK | W_OK;
  if (S_ISDIR(st.st_mode)) mode |= X_OK;
  if (access(p8.c_str(), mode) != 0) return false;
  // Deleting needs write and search access on the folder that holds the entry.
  std::filesystem::path abs = std::filesystem::absolute(std::filesystem::path(p8)).lexically_normal();
  if (!abs.has_filename()) abs = abs.parent_path();  // "dir/" names dir itself
  return access(abs.parent_path().c_str(), W_OK | X_OK) == 0;
}
