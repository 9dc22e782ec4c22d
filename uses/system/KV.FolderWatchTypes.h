// The change kinds of folder watching: TkvFolderWatchFlag and its set TkvFolderWatchFlags.
// Member n stands for bit 1 shl n of the stored byte, which is also the change-filter value the
// kinds had as operating-system flags (fwFileName 0x01 ... fwCreate 0x40).
#pragma once

#include <cstdint>

#include "System.h"

enum TkvFolderWatchFlag : uint8_t {
  fwFileName,    // OS wake-up only
  fwDirName,     // OS wake-up only
  fwAttributes,  // OS wake-up only
  fwSize,        // a changed size counts as a change
  fwLastWrite,   // a changed last-write time counts as a change
  fwLastAccess,  // OS wake-up only
  fwCreate       // an entry that is new or gone counts as a change
};

using TkvFolderWatchFlags = TSet<TkvFolderWatchFlag>;

// The set as its stored byte (member n = bit n).
uint8_t FolderWatchFlagsToByte(const TkvFolderWatchFlags& Flags);
TkvFolderWatchFlags ByteToFolderWatchFlags(uint8_t Value);
