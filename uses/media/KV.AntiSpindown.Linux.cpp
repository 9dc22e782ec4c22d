/*
 * Picks one whole sector at a random position on a device or image and reads it into a throwaway
 * buffer. DoReadDrive passes the path to the String overload, which opens it and hands the
 * descriptor to the int overload, where sizing and reading happen. No state is kept between calls.
 */
#include "KV.AntiSpindown.Linux.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "OS.Fd.h"
#include "System.Math.h"

namespace {

constexpr int64_t ImageSectorSize = 2048;
constexpr size_t PageSize = 4096;

struct TFreeDeleter {
  // Memory from aligned_alloc must go back through free, not delete.
  void operator()(void* P) const noexcept { std::free(P); }
};

}  // namespace

bool TkvAntiSpindownWin::ReadRandomCDSector(const String& Drive) {
  const std::string Path = UTF16ToUTF8(Drive);
  if (Path.empty()) return false;
  TOSFd Fd(open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_DIRECT | O_CLOEXEC));
  // File systems without direct I/O (tmpfs) refuse O_DIRECT: read through the cache there.
  if (!Fd && errno == EINVAL) Fd.Reset(open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!Fd) return false;
  return ReadRandomCDSector(Fd.Get());
}

// Leaves Handle open for the caller.
bool TkvAntiSpindownWin::ReadRandomCDSector(int Handle) {
  struct stat St {};
  if (fstat(Handle, &St) != 0) return false;
  int64_t Length = 0;
  int64_t SectorSize = 0;
  if (S_ISBLK(St.st_mode)) {
    uint64_t Bytes = 0;
    int Sector = 0;
    if (ioctl(Handle, BLKGETSIZE64, &Bytes) != 0 || ioctl(Handle, BLKSSZGET, &Sector) != 0) return false;
    Length = int64_t(Bytes);
    SectorSize = Sector;
  } else if (S_ISREG(St.st_mode)) {
    Length = St.st_size;
    SectorSize = ImageSectorSize;
  } else {
    return false;
  }
  if (SectorSize <= 0) return false;
  // Rounds down, so a partial last sector is not counted: 5000 bytes at 2048 give 2.
  const int64_t Sectors = Length / SectorSize;
  if (Sectors <= 0) return false;
  const int64_t Sector = Random(Sectors);
  const size_t Size = size_t(SectorSize);
  // O_DIRECT needs an aligned buffer, and the size is rounded up to whole pages: 2048 becomes
  // 4096.
  std::unique_ptr<void, TFreeDeleter> Buf(std::aligned_alloc(PageSize, (Size + PageSize - 1) / PageSize * PageSize));
  if (!Buf) return false;
  const ssize_t Got = OSPreadAll(Handle, Buf.get(), Size, off_t(Sector * SectorSize));
  // A short read counts as failure.
  return Got == ssize_t(Size);
}

void TkvAntiSpindownWin::DoReadDrive(const String& Drive) { ReadRandomCDSector(Drive); }
