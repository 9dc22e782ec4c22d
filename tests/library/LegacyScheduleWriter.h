// Test support: writes older single-file schedules (".lms") from their layout table, so that
// the reader's tests build every file they read (no binary fixtures).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FMX.Codecs.h"
#include "FMX.Surfaces.h"
#include "System.SysUtils.h"
#include "TestRoot.h"

namespace legacytest {

// Record fields of the layout table.
enum : int32_t {
  fTitle = 0,
  fFileName = 51,
  fAuthor = 307,
  fCopyright = 358,
  fAdministrator = 459,
  fDefaultBackground = 511,
  fBackgroundKind = 512,
  fBackgroundColor = 516,
  fGradientA = 520,
  fGradientB = 524,
  fGradientDirection = 528,
  fGradientStyle = 529,
  fBackgroundFile = 536,
  fDataPosition = 800,
  fKind = 820,
  fTextFormat = 844,
  fFontDefault = 852,
  fFontName = 853,
  fFontColorDefault = 1108,
  fShadowColorDefault = 1116,
  fOutlineColorDefault = 1124,
  fShadowOn = 1132,
  fOutlineOn = 1133,
  fBold = 1134,
  fItalic = 1135,
  fAlignment = 1136,
  fVerticalAlignment = 1137,
  fMarginsDefault = 1138,
  fMarginLeft = 1139,
  fMarginTop = 1143,
  fMarginRight = 1147,
  fMarginBottom = 1151,
  fNotes = 1155,
  fReferenceNumber = 1410,
  fEmbedded = 1422,
  fMediaSize = 1480,
  fMediaDate = 1488,
  fMediaPosition = 1496,
  fAspectRatio = 1520,
  fAudioFile = 1528,
  fAudioSize = 1784,
  fAudioDate = 1792,
  fAudioPosition = 1800,
  fRemoveScrollBars = 1808
};

inline void PutLE(std::string& B, size_t At, uint64_t V, int Bytes) {
  for (int I = 0; I < Bytes; ++I) B[At + size_t(I)] = char((V >> (8 * I)) & 0xFF);
}
inline std::string LE(uint64_t V, int Bytes) {
  std::string S(size_t(Bytes), '\0');
  PutLE(S, 0, V, Bytes);
  return S;
}

// One item record, zero-filled, with setters by field offset.
struct TLegacyRecord {
  explicit TLegacyRecord(size_t Size = 1816) : B(Size, '\0') {}
  TLegacyRecord& Text(int32_t Off, const std::string& S) {
    std::memcpy(&B[size_t(Off)], S.data(), S.size());  // the caller keeps within the field
    return *this;
  }
  TLegacyRecord& Byte(int32_t Off, uint8_t V) {
    B[size_t(Off)] = char(V);
    return *this;
  }
  TLegacyRecord& I32(int32_t Off, int64_t V) {
    PutLE(B, size_t(Off), uint64_t(V), 4);
    return *this;
  }
  TLegacyRecord& I64(int32_t Off, int64_t V) {
    PutLE(B, size_t(Off), uint64_t(V), 8);
    return *this;
  }
  std::string B;
};

// A file of Count records of RecordSize bytes; blocks appended behind the records get their
// absolute offsets.
class TLegacyWriter {
 public:
  TLegacyWriter(uint32_t Count, uint16_t RecordSize = 1816) : FCount(Count), FSize(RecordSize) {}

  // Offset of the data area.
  int64_t DataStart() const { return 62 + int64_t(FCount) * FSize; }
  int64_t Append(const std::string& Block) {
    const int64_t At = DataStart() + int64_t(FData.size());
    FData += Block;
    return At;
  }
  // A 32-bit length and the words.
  int64_t AppendWords(const std::string& Words) { return Append(LE(Words.size(), 4) + Words); }
  // A 32-bit length and an encoded picture.
  int64_t AppendBitmap(const std::string& Encoded) { return Append(LE(Encoded.size(), 4) + Encoded); }
  // A 64-bit length and the file's bytes.
  int64_t AppendEmbedded(const std::string& Bytes) { return Append(LE(Bytes.size(), 8) + Bytes); }
  void Add(const TLegacyRecord& R) { FRecords.push_back(R); }

  std::string Bytes(const std::string& Signature = "Lumorascene Schedule File Version ",
                    const std::string& Digits = "   5", double Version = 5.0) const {
    std::string H(62, '\0');
    std::memcpy(&H[0], Signature.data(), std::min<size_t>(34, Signature.size()));
    std::memcpy(&H[34], Digits.data(), std::min<size_t>(4, Digits.size()));
    uint64_t Bits;
    std::memcpy(&Bits, &Version, 8);
    PutLE(H, 40, Bits, 8);
    PutLE(H, 56, FCount, 4);
    PutLE(H, 60, FSize, 2);
    std::string Out = H;
    for (uint32_t I = 0; I < FCount; ++I) {
      std::string R = I < FRecords.size() ? FRecords[I].B : std::string();
      R.resize(FSize, '\0');
      Out += R;
    }
    return Out + FData;
  }
  // Offsets where the records begin and end (for truncation).
  std::vector<size_t> RecordBoundaries() const {
    std::vector<size_t> R;
    for (uint32_t I = 0; I <= FCount; ++I) R.push_back(size_t(62 + int64_t(I) * FSize));
    return R;
  }

 private:
  uint32_t FCount;
  uint16_t FSize;
  std::vector<TLegacyRecord> FRecords;
  std::string FData;
};

// An encoded PNG of one colour.
inline std::string PngBytes(int Width, int Height, uint32_t Color) {
  const std::string Path = lmrtest::MakeTempDir("legacy-png") + "/p.png";
  TBitmapSurface Pixels(Width, Height);
  Pixels.Clear(Color);
  TBitmapCodecManager::SaveToFile(UTF8ToUTF16(Path), Pixels.Data());
  return lmrtest::ReadFileBytes(Path);
}

}  // namespace legacytest
