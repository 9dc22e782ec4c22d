/*
 * Turns the records of a Paradox table into typed field values. Opening checks the header, makes
 * one field per descriptor with its offset in the record, and adds up a running record total per
 * block. A read takes the current record number, finds its block through those totals, loads that
 * block into the single block buffer and decodes the field's bytes by their Paradox type. Memo
 * values may lead on into the memo file. The block buffer, the totals and the positions of both
 * streams are shared by all reads, and the totals must exist before the first record is located.
 */
#include "KV.DataSetParadox.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "KV.ConvertOldRTF.h"
#include "KV.DateUtils.h"
#include "OS.CaselessPath.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

constexpr int32_t cHeaderBytes = 654;
constexpr int32_t cBlockHeaderBytes = 6;
// Size of the block buffer: the largest block DoOpenTable accepts, 4 * 1024 bytes.
constexpr int32_t cMaxBlockBytes = 4096;
// The end of a memo field's bytes in the record: a 4-byte offset, a 4-byte length and two bytes
// that are not read here.
constexpr int32_t cMemoDescriptorBytes = 10;
constexpr int64_t cCopyPiece = 1024 * 1024;
constexpr uint8_t cTypeBCD = 0x17;

// Low byte first: the bytes 8E 02 give 0x028E = 654. Going byte by byte also works at odd
// addresses.
uint16_t U16(const uint8_t* P) { return static_cast<uint16_t>(P[0] | (P[1] << 8)); }
uint32_t U32(const uint8_t* P) {
  return static_cast<uint32_t>(P[0]) | (static_cast<uint32_t>(P[1]) << 8) | (static_cast<uint32_t>(P[2]) << 16) |
         (static_cast<uint32_t>(P[3]) << 24);
}

// The type chosen here must agree with what GetFieldData stores through its untyped buffer:
// int32_t for dtInt, int64_t for dtInt64 and dtDateTime, double for dtNumeric, bool for dtBoolean.
// Change both together.
TkvFieldType ParadoxFieldType(uint8_t fType) {
  switch (fType) {
    case 0x01: return dtStr;
    case 0x02:
    case 0x14:
    case 0x15: return dtDateTime;
    case 0x03: return dtInt;
    case 0x04:
    case 0x16: return dtInt64;
    case 0x05:
    case 0x06:
    case 0x17: return dtNumeric;
    case 0x09: return dtBoolean;
    case 0x0C:
    case 0x0D:
    case 0x0E:
    case 0x0F:
    case 0x10:
    case 0x18: return dtBlob;
    default: return dtStr;
  }
}

// The width a decoded number must have; 0 for types that are not numbers.
int32_t NumberWidth(uint8_t fType) {
  switch (fType) {
    case 0x03: return 2;
    case 0x04:
    case 0x16: return 4;
    case 0x05:
    case 0x06:
    case 0x15: return 8;
    case 0x09: return 1;
    default: return 0;
  }
}

// A stored number: most significant byte first with its top bit inverted. False (Out all
// zero) when every byte is zero, the empty value.
bool DecodeNumber(const uint8_t* P, int32_t Width, uint8_t (&Out)[8]) {
  std::memset(Out, 0, sizeof(Out));
  bool Any = false;
  // A stored 0 is 80 00, so all-zero bytes are free to mean "no value".
  for (int32_t i = 0; i < Width; ++i) Any = Any || P[i] != 0;
  if (!Any) return false;
  // Reversed into little-endian order, then the sign bit is turned back. With Width 2, 80 05
  // becomes 05 00 = 5, and 7F FF becomes FF FF = -1.
  for (int32_t i = 0; i < Width; ++i) Out[i] = P[Width - 1 - i];
  Out[Width - 1] ^= 0x80;
  return true;
}

// A stored floating-point number, which is not stored like the integers: a positive value
// has its sign bit set, a negative one has all its bits inverted (so that the bytes sort as
// the numbers do). Out: the double's bytes in machine order.
void DecodeFloat(const uint8_t* P, uint8_t (&Out)[8]) {
  // 1.0 (3F F0 and zeros) is stored as BF F0 and zeros, so only its sign bit is cleared. -1.0 (BF
  // F0 and zeros) is stored as 40 0F FF and so on, so every bit is inverted back.
  const bool Negative = (P[0] & 0x80) == 0;
  for (int32_t i = 0; i < 8; ++i) Out[i] = Negative ? static_cast<uint8_t>(~P[7 - i]) : P[7 - i];
  if (!Negative) Out[7] &= 0x7F;
}

}  // namespace

// ---------------------------------------------------------------------------
// TkvParadoxField
// ---------------------------------------------------------------------------

TkvParadoxField::TkvParadoxField() = default;

TkvParadoxField::~TkvParadoxField() { ClearLow(); }

// ---------------------------------------------------------------------------
// TkvDataSetParadox
// ---------------------------------------------------------------------------

TkvDataSetParadox::TkvDataSetParadox(const String& aTableName) : FTableName(aTableName) {}

TkvDataSetParadox::~TkvDataSetParadox() { CloseTable(); }

// DoOpenTable casts the fields it adds to TkvParadoxField without a check, so this must keep
// making that class.
std::unique_ptr<TkvField> TkvDataSetParadox::CreateField() { return std::make_unique<TkvParadoxField>(); }

// Setting true can still leave the set closed, because the result of OpenTable is dropped here;
// ask Active() afterwards.
void TkvDataSetParadox::SetActive(bool Value) {
  if (Value == Active()) return;
  if (Value)
    OpenTable();
  else
    CloseTable();
}

void TkvDataSetParadox::SetTableName(const String& Value) {
  if (Value == FTableName) return;
  CloseTable();
  FTableName = Value;
}

bool TkvDataSetParadox::OpenTable() {
  if (Active()) return true;
  FLastError.clear();
  if (FTableName.empty()) return false;
  bool Ok = false;
  try {
    Ok = DoOpenTable();
  } catch (const std::exception&) {
    Ok = false;
  }
  // DoOpenTable can stop halfway with streams open and some fields added, and CloseTable undoes
  // all of that. It leaves FLastError alone, so the reason for a refusal outlives the cleanup.
  if (!Ok) CloseTable();
  return Ok;
}

bool TkvDataSetParadox::DoOpenTable() {
  // Deny writers while the table is read: a shared lock that a writer's open respects.
  FDBStream = std::make_unique<TFileStream>(FTableName, fmOpenRead | fmShareDenyWrite);
  const String MBName = OSCaselessPath(ChangeFileExt(FTableName, u".MB"));
  // A table without a memo file still opens. FMBStream then stays null, and only memo values held
  // inside the record can be read.
  if (!MBName.empty() && FileExists(MBName)) {
    FMBStream = std::make_unique<TFileStream>(MBName, fmOpenRead | fmShareDenyWrite);
    FMBSize = FMBStream->Size();
  }
  FDBSize = FDBStream->Size();

  auto Header = std::make_unique<std::vector<uint8_t>>(cHeaderBytes);
  FDBStream->SetPosition(0);
  if (!FDBStream->TryReadBuffer(Header->data(), cHeaderBytes)) return false;
  const uint8_t* H = Header->data();

  const uint8_t maxTableSize = H[0x05];
  // The byte counts units of 1024 bytes. The limit of 4 keeps a whole block inside the block
  // buffer.
  if (maxTableSize < 1 || maxTableSize > 4) return false;
  FBlockSize = maxTableSize * 1024;
  const uint8_t fileType = H[0x04];
  const uint8_t fileVersionID = H[0x39];
  const bool Extended = (fileType == 0 || fileType == 2 || fileType == 3 || fileType == 5) && fileVersionID > 4;
  if (!Extended) {
    // The older version wrote every table with the extended header; where an older format
    // keeps its field names is not known, so such a table is not guessed at.
    FLastError =
        Format(u"The table \"%s\" has no extended header; tables of that older format cannot be read.", {FTableName});
    return false;
  }
  if (U32(H + 0x5C) != 0) return false;  // encrypted

  const int32_t numFields = static_cast<int16_t>(U16(H + 0x21));
  // With at most 255 fields the descriptor pairs end at 0x78 + 2 * 255 = 630, inside the 654
  // header bytes. Counts from 0x8000 up turn negative through the cast and fail here too.
  if (numFields < 1 || numFields > 255) return false;
  FRecordSize = U16(H + 0x00);
  // The lower bound prevents a division by zero in the block counts below; the upper one makes
  // sure at least one record fits in a block.
  if (FRecordSize < 1 || FRecordSize > FBlockSize - cBlockHeaderBytes) return false;
  FHeaderSize = U16(H + 0x02);
  const int32_t fileBlocks = U16(H + 0x0C);
  const int32_t numRecords = static_cast<int32_t>(U32(H + 0x06));

  // Field names, one zero-terminated byte string per field, after the table name.
  const int64_t NamesPos = 385 + 6 * static_cast<int64_t>(numFields);
  if (NamesPos >= FDBSize) return false;
  std::vector<uint8_t> Names(static_cast<size_t>(std::min<int64_t>(FDBSize - NamesPos, 256 * 256)));
  FDBStream->SetPosition(NamesPos);
  FDBStream->TryReadBuffer(Names.data(), static_cast<int64_t>(Names.size()));
  size_t p = 0;
  int32_t Offset = 0;
  const uint8_t* Desc = H + 0x78;
  for (int32_t i = 0; i < numFields; ++i) {
    // Each name byte becomes the character of the same number, without a code page: E9 gives
    // U+00E9.
    String Name;
    while (p < Names.size() && Names[p] != 0) Name += static_cast<char16_t>(Names[p++]);
    if (p >= Names.size()) return false;  // the names run past the end of the file
    ++p;
    const uint8_t fType = Desc[2 * i];
    // A 0x17 field takes 17 bytes in the record whatever its size byte says. Fields of 20 bytes,
    // type 0x17 and 8 bytes therefore start at 0, 20 and 37.
    const int32_t fSize = fType == cTypeBCD ? 17 : Desc[2 * i + 1];
    const int32_t Before = FieldCount();
    auto* F = static_cast<TkvParadoxField*>(AddDefaultField(Name, ParadoxFieldType(fType), false));
    // Tested before F is written to, so that a repeated name cannot change the place of the field
    // already there.
    if (FieldCount() == Before) return false;  // two fields of one name
    F->FParadoxType = fType;
    F->FParadoxSize = Desc[2 * i + 1];
    F->FRecordOffset = Offset;
    Offset += fSize;
    // This bound lets GetFieldData read a field's bytes without checking the block buffer again.
    if (Offset > FRecordSize) return false;  // the fields run past the record
  }

  // Running record totals of every block, each block's count bounded by the block and by
  // the end of the file, so that the record count never exceeds the records there are.
  FCachedRecCounts.assign(static_cast<size_t>(fileBlocks), 0);
  const int64_t PerBlock = (FBlockSize - cBlockHeaderBytes) / FRecordSize;
  int64_t Total = 0;
  for (int32_t i = 0; i < fileBlocks; ++i) {
    const int64_t Pos = FHeaderSize + static_cast<int64_t>(i) * FBlockSize;
    int64_t Count = 0;
    uint8_t BH[cBlockHeaderBytes];
    if (Pos + cBlockHeaderBytes <= FDBSize) {
      FDBStream->SetPosition(Pos);
      if (FDBStream->TryReadBuffer(BH, cBlockHeaderBytes)) {
        // The block stores the offset of its last record, not a count. With 100-byte records 1900
        // means 20 records, and -100 means an empty block.
        const int32_t addDataSize = static_cast<int16_t>(U16(BH + 4));
        Count = addDataSize / FRecordSize + 1;
        Count = std::clamp<int64_t>(Count, 0, PerBlock);
        Count = std::min<int64_t>(Count, (FDBSize - Pos - cBlockHeaderBytes) / FRecordSize);
      }
    }
    Total += Count;
    // A block that is empty or past the end of the file repeats the total before it, so the search
    // never picks it.
    FCachedRecCounts[static_cast<size_t>(i)] = Total;
  }
  FCachedRecCountsLen = fileBlocks;
  FNumRecords = static_cast<int32_t>(std::clamp<int64_t>(numRecords, 0, Total));
  FCachedRecOffset = -1;
  // Active() becomes true only here, once everything it promises is in place. First() has to
  // follow, since GetRecordCount gives 0 until then.
  FHeader = std::move(Header);
  First();
  return true;
}

// Works from any stage of opening and on a closed set. The table name, code page and last error
// are kept; the fields are not, so SetRichTextFormat has to be called again after each opening.
void TkvDataSetParadox::CloseTable() {
  FRecNo = 0;
  FHeader.reset();
  FCachedBlockData.reset();
  FCachedRecOffset = -1;
  FCachedRecCounts.clear();
  FCachedRecCountsLen = 0;
  FMBStream.reset();
  FDBStream.reset();
  FNumRecords = 0;
  FMBSize = 0;
  FDBSize = 0;
  FFieldList->Clear();
}

bool TkvDataSetParadox::LocateRecordBlock(int64_t n) {
  // Block b holds the records after the total before it, up to its own total. With totals 20, 20,
  // 35, block 2 holds records 21 to 35 and block 1 none.
  const auto Holds = [this, n](int32_t b) {
    const int64_t Before = b > 0 ? FCachedRecCounts[static_cast<size_t>(b - 1)] : 0;
    return Before < n && FCachedRecCounts[static_cast<size_t>(b)] >= n;
  };
  if (FCachedRecOffset >= 0 && Holds(FCachedRecOffset)) return true;
  int32_t b = -1;
  if (FCachedRecOffset >= 0 && FCachedRecOffset + 1 < FCachedRecCountsLen && Holds(FCachedRecOffset + 1)) {
    b = FCachedRecOffset + 1;  // reading in record order
  } else {
    // The first total that reaches n: with 20, 20, 35, record 20 gives block 0 and record 21 gives
    // block 2. A record past the last total has no block.
    const auto It = std::lower_bound(FCachedRecCounts.begin(), FCachedRecCounts.begin() + FCachedRecCountsLen, n);
    if (It == FCachedRecCounts.begin() + FCachedRecCountsLen) return false;
    b = static_cast<int32_t>(It - FCachedRecCounts.begin());
  }
  if (!FCachedBlockData) FCachedBlockData = std::make_unique<std::vector<uint8_t>>(cMaxBlockBytes);
  // Clears the previous block's records, so that bytes the read does not supply decode as empty
  // values rather than as another record's data.
  std::fill(FCachedBlockData->begin(), FCachedBlockData->end(), 0);
  // No block counts as loaded during the read; if the read throws, the next call loads again.
  FCachedRecOffset = -1;
  FDBStream->SetPosition(FHeaderSize + static_cast<int64_t>(b) * FBlockSize);
  FDBStream->TryReadBuffer(FCachedBlockData->data(), FBlockSize);  // the counts keep records inside the file
  FCachedRecOffset = b;
  return true;
}

bool TkvDataSetParadox::GetFieldData(TkvField* Field, void* Buffer) {
  auto* F = dynamic_cast<TkvParadoxField*>(Field);
  // A foreign field, a closed set or a position outside the records is left to the base class.
  if (!F || !Active() || F->BaseDataSet() != this || BOF() || Eof() || F->DataSize() == 0)
    return TkvBaseDataSet::GetFieldData(Field, Buffer);
  // Written first, so that the early returns of false below leave a defined value in the buffer.
  // In most cases a null Buffer only asks whether there is a value.
  TkvBaseField::WriteEmptyValue(F->FieldType(), Buffer);
  const int64_t n = RecNo();
  if (!LocateRecordBlock(n)) return false;
  const int64_t Before = FCachedRecOffset > 0 ? FCachedRecCounts[static_cast<size_t>(FCachedRecOffset - 1)] : 0;
  // With totals 20, 20, 35 and 100-byte records, record 23 is the third of block 2 and starts at 6
  // + (23 - 20 - 1) * 100 = 206.
  const int64_t RecPos = cBlockHeaderBytes + (n - Before - 1) * FRecordSize;
  const uint8_t* Data = FCachedBlockData->data() + RecPos + F->FRecordOffset;
  const uint8_t fType = F->FParadoxType;
  const int32_t fSize = F->FParadoxSize;

  switch (fType) {
    case 0x01: {
      // Text that fills its field has no terminating zero, so the search stops at the field's
      // size.
      const uint8_t* End = static_cast<const uint8_t*>(std::memchr(Data, 0, static_cast<size_t>(fSize)));
      const std::string_view Bytes(reinterpret_cast<const char*>(Data),
                                   End ? static_cast<size_t>(End - Data) : static_cast<size_t>(fSize));
      if (Bytes.empty()) return false;
      if (Buffer) {
        RawByteString& Out = *static_cast<RawByteString*>(Buffer);
        // Rich text keeps its own escapes: the table's code page applies to those, while the bytes
        // around them are read with code page 0.
        Out = F->FRichTextFormat ? ConvertOldRTFText(AnsiCodePageToUTF8(Bytes, 0), FAnsiCodePage)
                                 : AnsiCodePageToUTF8(Bytes, FAnsiCodePage);
      }
      return true;
    }
    case 0x03:
    case 0x04:
    case 0x16:
    case 0x05:
    case 0x06:
    case 0x09:
    case 0x15: {
      const int32_t Width = NumberWidth(fType);
      if (fSize != Width) return false;  // a number of another width is not one
      uint8_t V[8];
      // For the floating-point types this call serves only as the test for the empty value;
      // DecodeFloat then overwrites V from the same bytes.
      if (!DecodeNumber(Data, Width, V)) return false;
      switch (fType) {
        case 0x03: {
          int16_t S;
          std::memcpy(&S, V, 2);
          if (Buffer) *static_cast<int32_t*>(Buffer) = S;
          return true;
        }
        case 0x04:
        case 0x16: {
          int32_t L;
          std::memcpy(&L, V, 4);
          if (Buffer) *static_cast<int64_t*>(Buffer) = L;
          return true;
        }
        case 0x09:
          if (Buffer) *static_cast<bool*>(Buffer) = V[0] != 0;
          return true;
        case 0x15: {
          double MS;
          DecodeFloat(Data, V);
          std::memcpy(&MS, V, 8);
          // Only a finite count inside the range of dates is converted.
          const int64_t FT = FileTimeToInt64(MSecSinceYear1ToFileTime(MS));
          if (FT == 0) return false;
          if (Buffer) *static_cast<int64_t*>(Buffer) = FT;
          return true;
        }
        default: {
          double D;
          DecodeFloat(Data, V);
          std::memcpy(&D, V, 8);
          if (Buffer) *static_cast<double*>(Buffer) = D;
          return true;
        }
      }
    }
    case 0x0C:
    case 0x0D: {
      // The field keeps the stream it hands out and refills it at its next read. A caller must not
      // free it, and must copy what it wants to keep.
      if (!F->FBlobStream) F->FBlobStream = std::make_unique<TMemoryStream>();
      TMemoryStream& S = *F->FBlobStream;
      S.Clear();
      // The size test keeps the count of bytes before the descriptor from going negative in
      // ReadMemo.
      if (fSize >= cMemoDescriptorBytes && ReadMemo(*F, Data)) {
        // Only type 0x0C is decoded as plain text; a 0x0D value not marked as rich text keeps its
        // bytes unchanged.
        if (F->FRichTextFormat) {
          ConvertOldRTFStream(S, FAnsiCodePage);
        } else if (fType == 0x0C && S.Size() > 0) {
          // The view points into the stream's own memory, so the converted copy must be complete
          // before the stream is cleared.
          const RawByteString U = AnsiCodePageToUTF8(
              std::string_view(static_cast<const char*>(S.Memory()), static_cast<size_t>(S.Size())), FAnsiCodePage);
          S.Clear();
          if (!U.empty()) S.WriteBuffer(U.data(), static_cast<int64_t>(U.size()));
        }
      }
      S.SetPosition(0);
      if (Buffer) *static_cast<TMemoryStream**>(Buffer) = &S;
      return S.Size() > 0;
    }
    default: return false;  // not decoded: the empty value
  }
}

bool TkvDataSetParadox::ReadMemo(TkvParadoxField& F, const uint8_t* Data) {
  TMemoryStream& S = *F.FBlobStream;
  // The descriptor takes the last 10 bytes: in a 30-byte field, Lead is 20. With an offset of 0
  // the value itself lies in those 20 bytes, and a greater length is cut to them.
  const int32_t Lead = F.FParadoxSize - cMemoDescriptorBytes;
  const uint8_t* D = Data + Lead;
  const uint32_t Offset = U32(D);
  const int64_t Length = U32(D + 4);
  if (Offset == 0) {
    const int64_t Count = std::min<int64_t>(Length, Lead);
    if (Count > 0) S.WriteBuffer(Data, Count);
    return true;
  }
  if (!FMBStream) return false;  // a value outside the record without a memo file
  // The low byte is an index and the rest a position in steps of 256: 0x1205 means entry 5 of the
  // block at 0x1200 = 4608. Index 0xFF means a block holding a single value.
  const uint32_t Index = Offset & 0xFF;
  const int64_t Pos = Offset & 0xFFFFFF00u;
  if (Index == 0xFF) {
    uint8_t BH[9];
    // The length is checked against the file before ReadMemoFile sizes its buffer or copies
    // anything.
    if (Pos + 9 > FMBSize || Length > FMBSize - Pos - 9) return false;
    FMBStream->SetPosition(Pos);
    if (!FMBStream->TryReadBuffer(BH, 9) || BH[0] != 2 || U32(BH + 3) != Length) return false;
    return ReadMemoFile(Pos + 9, Length, S);
  }
  uint8_t BH[12];
  uint8_t E[5];
  // Entries of 5 bytes follow a 12-byte block header: entry 5 of the block at 4608 lies at 4608 +
  // 12 + 25 = 4645.
  const int64_t EntryPos = Pos + 12 + 5 * static_cast<int64_t>(Index);
  if (EntryPos + 5 > FMBSize) return false;
  FMBStream->SetPosition(Pos);
  if (!FMBStream->TryReadBuffer(BH, 12) || BH[0] != 3) return false;
  FMBStream->SetPosition(EntryPos);
  if (!FMBStream->TryReadBuffer(E, 5)) return false;
  // The entry gives its length as 16-byte units and the bytes used in the last one: 3 units and 7
  // bytes are 48 + 7 - 16 = 39. It must equal the length in the record, or the entry belongs to
  // something else.
  if (static_cast<int64_t>(E[1]) * 16 + E[4] - 16 != Length) return false;
  const int64_t DataPos = Pos + 16 * static_cast<int64_t>(E[0]);
  if (DataPos > FMBSize || Length > FMBSize - DataPos) return false;
  return ReadMemoFile(DataPos, Length, S);
}

// The caller has already checked that the range lies inside the memo file. A Count of 0 reads
// nothing and succeeds.
bool TkvDataSetParadox::ReadMemoFile(int64_t Pos, int64_t Count, TMemoryStream& Out) {
  FMBStream->SetPosition(Pos);
  std::vector<uint8_t> Piece(static_cast<size_t>(std::min(Count, cCopyPiece)));
  while (Count > 0) {
    const int64_t N = std::min(Count, cCopyPiece);
    if (!FMBStream->TryReadBuffer(Piece.data(), N)) {
      // Drops the pieces already copied, so a failed read never passes for a shorter value.
      Out.Clear();
      return false;
    }
    Out.WriteBuffer(Piece.data(), N);
    Count -= N;
  }
  return true;
}

bool TkvDataSetParadox::SetFieldData(TkvField* Field, const void* Buffer) {
  (void)Field;
  (void)Buffer;
  return false;
}
