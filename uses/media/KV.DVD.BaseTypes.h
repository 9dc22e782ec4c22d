// The value types of DVD-Video information files: big-endian numbers kept as their disc
// bytes (converted on access), the prohibited user operations, the format version (SPECVER),
// the disc id and the playback domains. Records are read field by field from a stream.
#pragma once

#include <cstdint>

#include "System.Classes.h"
#include "System.h"

// Reads one byte of a disc record; false when the stream ends first.
inline bool DVDReadByte(TStream& AStream, uint8_t& B) { return AStream.TryReadBuffer(&B, 1); }

// Reads one byte-array field of a disc record.
template <size_t N>
bool DVDReadField(TStream& AStream, uint8_t (&Field)[N]) {
  return AStream.TryReadBuffer(Field, N);
}

struct TkvBigEndian16 {
  uint8_t FBytes[2]{};

  static TkvBigEndian16 Create(uint8_t Byte0, uint8_t Byte1) { return TkvBigEndian16{{Byte0, Byte1}}; }
  int32_t ToInt32() const { return (int32_t(FBytes[0]) << 8) | FBytes[1]; }
  int64_t ToInt64() const { return ToInt32(); }
  operator int32_t() const { return ToInt32(); }
  operator int64_t() const { return ToInt64(); }
  bool ReadFromStream(TStream& AStream) { return DVDReadField(AStream, FBytes); }
};
static_assert(sizeof(TkvBigEndian16) == 2);

struct TkvBigEndian32 {
  uint8_t FBytes[4]{};

  static TkvBigEndian32 Create(uint8_t Byte0, uint8_t Byte1, uint8_t Byte2, uint8_t Byte3) {
    return TkvBigEndian32{{Byte0, Byte1, Byte2, Byte3}};
  }
  uint32_t ToUInt32() const {
    return (uint32_t(FBytes[0]) << 24) | (uint32_t(FBytes[1]) << 16) | (uint32_t(FBytes[2]) << 8) | FBytes[3];
  }
  int64_t ToInt64() const { return ToUInt32(); }
  operator uint32_t() const { return ToUInt32(); }
  operator int64_t() const { return ToInt64(); }
  bool ReadFromStream(TStream& AStream) { return DVDReadField(AStream, FBytes); }
};
static_assert(sizeof(TkvBigEndian32) == 4);

// The 32-bit big-endian set of prohibited user operations: byte 3 holds bits 0..7.
using TUOPBitField = uint8_t[4];

struct TkvDVD_UOPS {
  TUOPBitField FUOPValue{};

  static TkvDVD_UOPS EmptyUOPS() { return TkvDVD_UOPS{}; }
  uint32_t Value() const;
  // Indexes 0..24 test their bit; 5 (time search) needs bits 5 and 0, 25 (chapter
  // search) bits 5 and 1. Any other index is not prohibited.
  bool IsProhibited(int32_t Index) const;
  String ToString() const;
  bool ReadFromStream(TStream& AStream) { return DVDReadField(AStream, FUOPValue); }

  friend TkvDVD_UOPS operator|(const TkvDVD_UOPS& A, const TkvDVD_UOPS& B);
  friend bool operator==(const TkvDVD_UOPS& A, const TkvDVD_UOPS& B) { return A.Value() == B.Value(); }
  friend bool operator!=(const TkvDVD_UOPS& A, const TkvDVD_UOPS& B) { return A.Value() != B.Value(); }
};
static_assert(sizeof(TkvDVD_UOPS) == 4);

// Format version (SPECVER): byte 1's high nibble is the major, its low nibble the minor number.
struct TkvDVD_SPECVER {
  uint8_t FValue[2]{};

  // "1.1" for the bytes 00 11.
  operator String() const;
  bool ReadFromStream(TStream& AStream) { return DVDReadField(AStream, FValue); }
};
static_assert(sizeof(TkvDVD_SPECVER) == 2);

// A short string of 32 8-bit characters: byte 0 the length (always 32), bytes 1..32 the
// characters.
struct TkvDVD_DiscID {
  uint8_t Value[33]{};

  // All bytes cleared, the length byte 32, and the characters' low 8 bits stored only when
  // S has exactly 32 characters.
  static TkvDVD_DiscID FromString(const String& S);
  // The 32 characters, whatever the length byte says.
  operator String() const;
  bool ReadFromStream(TStream& AStream) { return DVDReadField(AStream, Value); }

  // Compares the characters only, never the length byte.
  friend bool operator==(const TkvDVD_DiscID& A, const TkvDVD_DiscID& B);
  friend bool operator!=(const TkvDVD_DiscID& A, const TkvDVD_DiscID& B) { return !(A == B); }
};
static_assert(sizeof(TkvDVD_DiscID) == 33);

// Menus and titles of the video manager and of a title set.
enum TkvDVD_Domain : uint8_t { dNone, dFirstPlay, dVMG, dVTS, dVTSM };
static_assert(sizeof(TkvDVD_Domain) == 1);
