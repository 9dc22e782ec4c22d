/*
 * Shares one 32-bit number through a mapped file. Create and Open check the file and hand its
 * descriptor to MapFd; Load and Exchange then work on the mapping alone, which the destructor
 * removes.
 */
#include "OS.SharedIndex.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "OS.Fd.h"

namespace {
constexpr size_t kSize = sizeof(uint32_t);
}  // namespace

// The mapping outlives the descriptor, so the callers may close theirs on return.
std::unique_ptr<TOSSharedIndex> TOSSharedIndex::MapFd(int Fd) {
  void* P = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, Fd, 0);
  if (P == MAP_FAILED) return nullptr;
  return std::unique_ptr<TOSSharedIndex>(new TOSSharedIndex(static_cast<uint32_t*>(P)));
}

std::unique_ptr<TOSSharedIndex> TOSSharedIndex::Create(const String& Path) {
  TOSFd Fd(open(UTF16ToUTF8(Path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!Fd) return nullptr;
  struct stat St {};
  if (fstat(Fd.Get(), &St) != 0 || !S_ISREG(St.st_mode)) return nullptr;
  // Cutting to 0 first discards an old index; growing the file again fills it with zero bytes.
  if (ftruncate(Fd.Get(), 0) != 0 || ftruncate(Fd.Get(), off_t(kSize)) != 0) return nullptr;
  return MapFd(Fd.Get());
}

std::unique_ptr<TOSSharedIndex> TOSSharedIndex::Open(const String& Path) {
  TOSFd Fd(open(UTF16ToUTF8(Path).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
  if (!Fd) return nullptr;
  struct stat St {};
  // A shorter file would fault on the read of the mapped page past its end.
  if (fstat(Fd.Get(), &St) != 0 || !S_ISREG(St.st_mode) || St.st_size < off_t(kSize)) return nullptr;
  return MapFd(Fd.Get());
}

TOSSharedIndex::~TOSSharedIndex() { munmap(FMap, kSize); }

// Acquire pairs with the release in Exchange: whoever sees an index also sees what was written
// before it was published.
uint32_t TOSSharedIndex::Load() const noexcept {
  return std::atomic_ref<uint32_t>(*FMap).load(std::memory_order_acquire);
}

uint32_t TOSSharedIndex::Exchange(uint32_t Value) noexcept {
  return std::atomic_ref<uint32_t>(*FMap).exchange(Value, std::memory_order_acq_rel);
}
