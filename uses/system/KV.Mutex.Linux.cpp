#include "KV.Mutex.Linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "OS.FileLock.h"
#include "OS.KnownFolders.h"
#include "System.Clock.h"
#include "System.Thread.h"

namespace {

// The bytes of the lock file and what their locks mean.
constexpr off_t kOpenByte = 0;   // shared by every holder: the mutex exists
constexpr off_t kOwnerByte = 1;  // exclusive: the owner
constexpr off_t kGateByte = 2;   // exclusive for a moment: one opener at a time

constexpr size_t kMaxNameBytes = 250;  // with ".lock" within a file name's 255 bytes

bool SetLock(int Fd, TOSLock Type, off_t Byte, bool Wait) { return OSSetLock(Fd, Type, Byte, 1, Wait); }

// True when another open description holds any lock on Byte.
bool LockedByOthers(int Fd, off_t Byte) { return OSLockedByOthers(Fd, Byte, 1); }

bool IsValidMutexName(const String& Name) {
  if (Name.empty() || Name == u"." || Name.find(u"..") != String::npos) return false;
  for (Char c : Name)
    if (c == u'/' || c == 0) return false;
  return UTF16ToUTF8(Name).size() <= kMaxNameBytes;
}

}  // namespace

String TkvMutexLinux::MutexFileName(const String& MutexName) {
  if (!IsValidMutexName(MutexName)) return {};
  const String folder = OSRuntimeFolder();
  if (folder.empty()) return {};
  return folder + MutexName + u".lock";
}

Ref<TkvMutex> TkvMutexLinux::Create(const String& MutexName) { return Attach(MutexName, true); }

Ref<TkvMutex> TkvMutexLinux::Open(const String& MutexName) { return Attach(MutexName, false); }

Ref<TkvMutex> TkvMutexLinux::Attach(const String& MutexName, bool CreateIt) {
  const String path = MutexFileName(MutexName);
  if (path.empty()) return nullptr;
  const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | (CreateIt ? O_CREAT : 0);
  int fd = open(UTF16ToUTF8(path).c_str(), flags, 0600);
  if (fd < 0) return nullptr;
  struct stat st {};
  // Whether the mutex exists and holding it open happen as one step for every opener,
  // so of two processes creating it at once exactly one sees it existing.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !SetLock(fd, TOSLock::Exclusive, kGateByte, true)) {
    close(fd);
    return nullptr;
  }
  const bool existed = LockedByOthers(fd, kOpenByte);
  if ((!CreateIt && !existed) || !SetLock(fd, TOSLock::Shared, kOpenByte, false)) {
    close(fd);  // drops the gate too
    return nullptr;
  }
  SetLock(fd, TOSLock::Unlock, kGateByte, false);
  Ref<TkvMutexLinux> m(new TkvMutexLinux());
  m->FHandle = fd;
  m->SetAlreadyExisted(existed);
  return m;
}

TkvMutexLinux::~TkvMutexLinux() { CloseMutex(); }

void TkvMutexLinux::DoClose() {
  if (FHandle >= 0) close(FHandle);  // the kernel drops every lock of the description
  FHandle = -1;
}

bool TkvMutexLinux::IsValid() { return FHandle >= 0; }

bool TkvMutexLinux::DoLock(uint32_t WaitTime) {
  if (WaitTime == INFINITE) return SetLock(FHandle, TOSLock::Exclusive, kOwnerByte, true);
  // The kernel has no timed lock wait: poll, with pauses growing to 16 ms.
  const uint32_t start = ClockTicks();
  uint32_t pause = 1;
  for (;;) {
    if (SetLock(FHandle, TOSLock::Exclusive, kOwnerByte, false)) return true;
    if (errno != EAGAIN) return false;
    const uint32_t elapsed = ClockTicks() - start;
    if (elapsed >= WaitTime) return false;
    ClockSleep(std::min(pause, WaitTime - elapsed));
    pause = std::min<uint32_t>(pause * 2, 16);
  }
}

void TkvMutexLinux::DoUnLock() {
  if (FHandle >= 0) SetLock(FHandle, TOSLock::Unlock, kOwnerByte, false);
}
