// The older version's Paradox tables (".DB", with a ".MB" file for memo and binary values)
// read straight from the file, read-only, as an in-memory record set by field name. The
// file is outside input: every size and offset in it is bounded before it is used.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "KV.DataSet.h"
#include "System.Classes.h"
#include "System.h"

class TFileStream;

// One field of a Paradox table.
class TkvParadoxField : public TkvField {
 public:
  TkvParadoxField();
  ~TkvParadoxField() override;

  // Set by the user of the table: the field holds the older version's rich text, which is
  // rewritten when it is read.
  bool RichTextFormat() const { return FRichTextFormat; }
  void SetRichTextFormat(bool Value) { FRichTextFormat = Value; }

 private:
  friend class TkvDataSetParadox;
  // The last value read of a memo or binary field; made at the first read.
  std::unique_ptr<TMemoryStream> FBlobStream;
  bool FRichTextFormat = false;
  // The field's place in a record: its Paradox type, its bytes and where they start.
  uint8_t FParadoxType = 0;
  int32_t FParadoxSize = 0;
  int32_t FRecordOffset = 0;
};

class TkvDataSetParadox : public TkvBaseDataSet {
 public:
  explicit TkvDataSetParadox(const String& aTableName);
  ~TkvDataSetParadox() override;

  // True when the table is open afterwards. A file that cannot be opened or fails a bound
  // leaves the set closed.
  bool OpenTable();
  void CloseTable();

  bool Active() const { return FDBStream && FHeader; }
  void SetActive(bool Value);
  int32_t AnsiCodePage() const { return FAnsiCodePage; }
  void SetAnsiCodePage(int32_t Value) { FAnsiCodePage = Value; }
  const String& TableName() const { return FTableName; }
  // A different name closes the table first.
  void SetTableName(const String& Value);
  // Why the last OpenTable refused a table that it could read but does not take (a table
  // without the extended header); empty otherwise.
  const String& LastError() const { return FLastError; }

  int32_t GetRecordCount() const override { return Active() ? FNumRecords : 0; }
  bool GetFieldData(TkvField* Field, void* Buffer) override;
  // The set is read-only: nothing is stored.
  bool SetFieldData(TkvField* Field, const void* Buffer) override;
  std::unique_ptr<TkvField> CreateField() override;

 private:
  bool DoOpenTable();
  // The block holding record n (1-based) in the block buffer; false when none holds it.
  bool LocateRecordBlock(int64_t n);
  bool ReadMemo(TkvParadoxField& F, const uint8_t* Data);
  bool ReadMemoFile(int64_t Pos, int64_t Count, TMemoryStream& Out);

  String FTableName;
  std::unique_ptr<TFileStream> FDBStream;
  std::unique_ptr<TFileStream> FMBStream;
  std::unique_ptr<std::vector<uint8_t>> FHeader;  // the 654 header bytes while open
  int32_t FAnsiCodePage = 0;
  int32_t FCachedRecOffset = -1;  // block index of the block buffer; -1 when none
  std::unique_ptr<std::vector<uint8_t>> FCachedBlockData;
  // Running record totals: records in blocks 0 to i.
  std::vector<int64_t> FCachedRecCounts;
  int32_t FCachedRecCountsLen = 0;
  String FLastError;

  // The header's values, bounded when the table is opened.
  int32_t FRecordSize = 0;
  int32_t FHeaderSize = 0;
  int32_t FBlockSize = 0;
  int32_t FNumRecords = 0;
  int64_t FDBSize = 0;
  int64_t FMBSize = 0;
};
