#include "KV.FolderWatchTypes.h"

uint8_t FolderWatchFlagsToByte(const TkvFolderWatchFlags& Flags) { return static_cast<uint8_t>(Flags.ToBits() & 0xFF); }

TkvFolderWatchFlags ByteToFolderWatchFlags(uint8_t Value) { return TkvFolderWatchFlags::FromBits(Value & 0x7F); }
