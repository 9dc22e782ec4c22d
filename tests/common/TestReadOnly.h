// Test support: a folder that cannot be written. As root (which permissions do not stop) the
// folder is covered by a read-only bind mount of itself, so writes fail with EROFS; otherwise
// its mode becomes 0555 and writes fail with EACCES. The destructor makes it writable again.
#pragma once

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace lmrtest {

class TReadOnlyFolder {
 public:
  explicit TReadOnlyFolder(const std::string& Folder) : FFolder(Folder) {
    if (::geteuid() == 0) {
      FMounted = ::mount(Folder.c_str(), Folder.c_str(), nullptr, MS_BIND, nullptr) == 0;
      if (FMounted && ::mount(nullptr, Folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        ::umount2(Folder.c_str(), MNT_DETACH);
        FMounted = false;
      }
      FActive = FMounted;
    } else {
      FActive = ::chmod(Folder.c_str(), 0555) == 0;
    }
  }
  ~TReadOnlyFolder() {
    if (FMounted)
      ::umount2(FFolder.c_str(), MNT_DETACH);
    else if (FActive)
      ::chmod(FFolder.c_str(), 0755);
  }
  TReadOnlyFolder(const TReadOnlyFolder&) = delete;
  TReadOnlyFolder& operator=(const TReadOnlyFolder&) = delete;

  // False when the folder could not be made read-only (the test should then skip).
  bool Active() const { return FActive; }
  // The errno a write in the folder fails with.
  int ExpectedError() const { return FMounted ? EROFS : EACCES; }

 private:
  std::string FFolder;
  bool FMounted = false;
  bool FActive = false;
};

}  // namespace lmrtest
