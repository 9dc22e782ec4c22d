// A 32-bit index that one side publishes and another reads, kept in a 4-byte file mapped into
// both (threads of one process or two processes): the producer creates the file, the reader
// opens it. Written by atomic exchange and read by atomic load, so no lock is needed.
#pragma once

#include <cstdint>
#include <memory>

#include "System.h"

class TOSSharedIndex {
 public:
  // The producer's side: the file at Path made (or cut back) to 4 bytes holding 0, mode 0600.
  // nullptr on failure.
  static std::unique_ptr<TOSSharedIndex> Create(const String& Path);
  // The reader's side: nullptr when the file is absent, not a regular file or shorter than
  // 4 bytes.
  static std::unique_ptr<TOSSharedIndex> Open(const String& Path);

  ~TOSSharedIndex();
  TOSSharedIndex(const TOSSharedIndex&) = delete;
  TOSSharedIndex& operator=(const TOSSharedIndex&) = delete;

  uint32_t Load() const noexcept;
  // Stores Value and returns the index it replaced.
  uint32_t Exchange(uint32_t Value) noexcept;

 private:
  explicit TOSSharedIndex(uint32_t* Map) noexcept : FMap(Map) {}
  static std::unique_ptr<TOSSharedIndex> MapFd(int Fd);

  uint32_t* const FMap;
};
