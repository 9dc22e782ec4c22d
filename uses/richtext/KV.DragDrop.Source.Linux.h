// TkvDropSource: the program's own data behind an outgoing drag, an ordered store of formats
// with their bytes, and TkvEnumFormatEtc, the iterator over its formats. Runs on the class
// library's drag service (FMX.DragDrop), which reads it as drag data by format name.
//
// Setting a format replaces the entry of the same format (the new one goes to the end);
// getting copies the bytes. Only global memory (tymedHGlobal) is kept: a file, stream or
// storage medium is refused ("unsupported", SetData answers false). A request matches a stored
// entry when the entry's medium is among the requested ones and the format is the same; the
// first match wins. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "FMX.DragDrop.h"
#include "System.h"

// Storage kinds, as a set of bits.
inline constexpr uint32_t tymedHGlobal = 1;
inline constexpr uint32_t tymedFile = 2;
inline constexpr uint32_t tymedIStream = 4;
inline constexpr uint32_t tymedIStorage = 8;

struct TkvFormatEtc {
  uint16_t Format = 0;
  uint32_t Tymed = tymedHGlobal;
  bool operator==(const TkvFormatEtc&) const = default;
};

class TkvEnumFormatEtc : public TInterfacedObject {
 public:
  explicit TkvEnumFormatEtc(std::vector<TkvFormatEtc> FormatEtcArray) : FFormatEtcArray(std::move(FormatEtcArray)) {}
  // Up to Count entries from the current one on (appended to Out); true when Count were given.
  bool Next(int32_t Count, std::vector<TkvFormatEtc>& Out);
  // False when skipping passes the end.
  bool Skip(int32_t Count);
  void Reset() { FIndex = 0; }
  // A copy at the same place.
  Ref<TkvEnumFormatEtc> Clone() const;

 private:
  int32_t FIndex = 0;
  std::vector<TkvFormatEtc> FFormatEtcArray;
};

class TkvDropSource : public TInterfacedObject, public IFMXDragData {
 public:
  bool SetData(const TkvFormatEtc& FormatEtc, const TBytes& Data);
  // False when no stored entry matches.
  bool GetData(const TkvFormatEtc& FormatEtcIn, TBytes& Data) const;
  bool QueryGetData(const TkvFormatEtc& FormatEtc) const;
  Ref<TkvEnumFormatEtc> EnumFormatEtc() const { return new TkvEnumFormatEtc(FFormatEtcArray); }

  // As drag data: the formats by their clipboard names, in order.
  std::vector<String> FormatNames() override;
  bool GetFormat(const String& Name, TBytes& Data) override;

 private:
  int32_t Find(const TkvFormatEtc& Request) const;

  std::vector<TkvFormatEtc> FFormatEtcArray;
  std::vector<TBytes> FStgMediumArray;
};
