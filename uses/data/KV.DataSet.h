// In-memory record sets: the value types of fields and property values, the typed value
// cell with every conversion between types, the record-set base with its cursor and field
// list, the in-memory table that keeps each row in one memory block, and the list of
// blob parameters bound to the "?" markers of a statement.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KV.Base.h"
#include "KV.Bitmap.h"
#include "System.Classes.h"
#include "System.Variants.h"
#include "System.h"

class TkvInt32List;
class TkvInt64List;

// ---------------------------------------------------------------------------
// Value types
// ---------------------------------------------------------------------------

// The value types of data-set fields and property values. The ordinals are stored.
enum TkvFieldType : uint8_t {
  dtInt,       // 0: signed 32-bit integer
  dtInt64,     // 1: signed 64-bit integer
  dtNumeric,   // 2: double
  dtStr,       // 3: text
  dtNull,      // 4: no value
  dtBoolean,   // 5
  dtByte,      // 6: unsigned byte
  dtDateTime,  // 7: 100-ns units since 1601-01-01, UTC
  dtBlob,      // 8: memory stream
  dtInt32a,    // 9: list of 32-bit integers
  dtInt64a,    // 10: list of 64-bit ids
  dtJPEG,      // 11: picture, saved as ".jpg"
  dtBMP,       // 12: picture, saved as ".bmp"
  dtPNG,       // 13: picture, saved as ".png"
  dtPropSet,   // 14: property set (property values only)
  dtRTF,       // 15: rich text kept as UTF-8 text
  dtIMG,       // 16: picture, ".png" when transparent, else ".jpg"
  dtFloat2,    // 17: property values only
  dtMatrix,    // 18: property values only
};
using TkvFieldTypes = TSet<TkvFieldType>;

inline constexpr int32_t kvFieldTypeCount = 19;

// The identifier text of a type ("dtInt", "dtDateTime"); empty for an ordinal out of range.
String FieldTypeName(TkvFieldType AType);
// Bytes of the value in a data-set row (0 for dtNull, dtPropSet, dtFloat2, dtMatrix).
int32_t FieldTypeDataSize(TkvFieldType AType);
// dtBlob..dtPropSet and dtIMG (not dtRTF).
bool IsBlobFieldType(TkvFieldType AType);
// dtJPEG, dtBMP, dtPNG, dtIMG.
bool IsImageFieldType(TkvFieldType AType);

// ---------------------------------------------------------------------------
// Pictures
// ---------------------------------------------------------------------------
// The picture object that picture fields and picture property values own: a bitmap of the
// user-interface kind (btGUI), the kind they make on first use. Assign from a reference
// and Empty are conveniences of the settings code.
class TkvFieldBitmap : public TkvBitmap {
 public:
  using TkvBitmap::Assign;
  using TkvBitmap::TkvBitmap;
  void Assign(const TkvBitmap& Source) { Assign(const_cast<TkvBitmap*>(&Source)); }
  bool Empty() const { return IsEmpty(); }
};

// ---------------------------------------------------------------------------
// Fields
// ---------------------------------------------------------------------------
// The buffer of GetData/SetData holds the value in its row form, by type:
//   dtInt int32_t; dtInt64, dtDateTime int64_t (dtDateTime: 100-ns count, UTC);
//   dtNumeric double; dtBoolean bool; dtByte uint8_t;
//   dtStr, dtRTF std::string (UTF-8; SetData keeps the text up to its first NUL);
//   dtBlob TMemoryStream*; dtInt32a TkvInt32List*; dtInt64a TkvInt64List*;
//   dtJPEG, dtBMP, dtPNG, dtIMG TkvFieldBitmap*  (the buffer points to the pointer variable).
// SetData with a pointer type hands the object to the field (which frees it when FreeData).
// dtNull, dtPropSet, dtFloat2, dtMatrix have no row form.

class TkvBaseField : public TkvObject {
 public:
  TkvBaseField();
  explicit TkvBaseField(TkvFieldType AFieldType);
  // A subclass that holds a value must call ClearLow() in its own destructor: by the time
  // this one runs, the subclass's SetData is gone.
  ~TkvBaseField() override;

  // Copies the value into Buffer (when not null) and returns whether a value is present.
  // The base writes the type's empty value and returns false.
  virtual bool GetData(void* Buffer);
  // Stores the value from Buffer; a null Buffer clears the value (releasing an owned one).
  // Returns whether it stored. The base stores nothing.
  virtual bool SetData(const void* Buffer);
  virtual void SetModified(bool Value);

  TkvFieldType FieldType() const { return FFieldType; }
  bool Modified() const { return FModified; }
  bool FreeData() const { return FFreeData; }
  void SetFreeData(bool Value) { FFreeData = Value; }
  bool IsNull() { return !GetData(nullptr); }
  bool IsBlobType() const { return IsBlobFieldType(FFieldType); }
  // The picture's extension for image types (GetImageExtension of GetBitmap), else empty.
  String ImageExtension();

  int32_t AsInteger();
  void SetAsInteger(int32_t Value);
  int64_t AsInt64();
  void SetAsInt64(int64_t Value);
  double AsDouble();
  void SetAsDouble(double Value);
  String AsString();
  void SetAsString(const String& Value);
  RawByteString AsUTF8String();
  void SetAsUTF8String(const RawByteString& Value);
  bool AsBoolean();
  void SetAsBoolean(bool Value);
  uint8_t AsByte();
  void SetAsByte(uint8_t Value);
  // Local time; a dtInt64 field carries it without zone conversion.
  TDateTime AsDateTime();
  void SetAsDateTime(TDateTime Value);
  TDateTime AsDateTimeUTC();
  void SetAsDateTimeUTC(TDateTime Value);
  // The stored 64-bit count of dtInt64 and dtDateTime fields; a stored 0 means "now"
  // (dtDateTime: the UTC clock; dtInt64: the local clock without zone shift).
  int64_t AsSQLTime();
  void SetAsSQLTime(int64_t Value);
  Variant AsVariant();
  void SetAsVariant(const Variant& Value);
  // "null" when null; otherwise the value in single quotes with inner quotes doubled
  // ("0"/"1" for dtBoolean, the 100-ns count for dtDateTime, AsString otherwise).
  String AsDBString();

  // SetData(null) and Modified := true.
  void Clear();
  // SetData(null) only.
  void ClearLow();

  // The stored object, created on first use; null for other types or when it cannot be stored.
  TMemoryStream* GetBlobStream();  // dtBlob, positioned at 0
  TkvInt32List* GetInt32List();    // dtInt32a
  TkvInt64List* GetInt64List();    // dtInt64a
  TkvFieldBitmap* GetBitmap();     // image types

  // A new list with delimiter ",", strict delimiting, filled from AsString.
  std::unique_ptr<TStringList> CreateStringList();
  // AsString := the list's text, one line per item.
  void SetUsingStringList(const TStrings& List);
  // When both fields have the same image type: stores Field's bitmap object here; when
  // that succeeds Field no longer frees it.
  void TakeData(TkvBaseField& Field);

  // ".jpg", ".bmp", ".png" by type; dtIMG ".png" when Bitmap is transparent (a TkvBitmap's
  // cached test, the same pixel test for other bitmaps), else ".jpg"; empty for other types.
  static String GetImageExtension(TBitmap* Bitmap, TkvFieldType AFieldType);
  // The empty value of AType into Buffer when not null (0, empty text, false or a null
  // pointer; nothing for the types without a row form).
  static void WriteEmptyValue(TkvFieldType AType, void* Buffer);

 protected:
  TkvFieldType FFieldType = dtInt;
  bool FModified = false;
  bool FFreeData = true;
};

class TkvBaseDataSet;
class TkvDataSet;
class TkvFieldList;

// One column of a record set; its value is the one in the set's current record.
class TkvField : public TkvBaseField {
 public:
  TkvField();
  explicit TkvField(TkvFieldType AFieldType);
  ~TkvField() override;

  bool GetData(void* Buffer) override;
  bool SetData(const void* Buffer) override;
  // Ignored while the set is loading or when unchanged; otherwise fires OnFieldChange.
  void SetModified(bool Value) override;

  const String& FieldName() const { return FFieldName; }
  TkvBaseDataSet* BaseDataSet() const { return FBaseDataSet; }
  int32_t FieldNo() const { return FFieldNo; }
  int32_t DataOffset() const { return FDataOffset; }
  int32_t DataSize() const { return FDataSize; }
  bool Calculated() const { return FCalculated; }
  void SetCalculated(bool Value) { FCalculated = Value; }
  bool DefaultField() const { return FDefaultField; }
  void SetDefaultField(bool Value) { FDefaultField = Value; }
  bool Dirty() const { return FDirty; }
  void SetDirty(bool Value) { FDirty = Value; }
  bool WantIsTransparent() const { return FWantIsTransparent; }
  void SetWantIsTransparent(bool Value) { FWantIsTransparent = Value; }

 protected:
  friend class TkvBaseDataSet;
  friend class TkvDataSet;
  friend class TkvFieldList;

  String FFieldName;
  TkvBaseDataSet* FBaseDataSet = nullptr;
  int32_t FFieldNo = 0;
  int32_t FDataOffset = 0;
  int32_t FDataSize = 0;
  bool FCalculated = false;
  bool FDefaultField = false;
  bool FDirty = false;
  bool FWantIsTransparent = false;
};

// The owning list of a record set's fields; it numbers the fields and lays out their slots.
class TkvFieldList : public TkvObjectList {
 public:
  TkvFieldList() = default;

  // Raises EListError "List index out of bounds (%d)" outside 0..Count-1.
  TkvField* GetItem(int32_t Index) const { return static_cast<TkvField*>(Items(Index)); }
  // Replaces (and destroys) the field at Index; the new one takes its number and slot, which
  // must be of the same size (EListError otherwise).
  void SetItem(int32_t Index, std::unique_ptr<TkvField> Field);
  // Appends: FieldNo := LastFieldNo + 1, DataOffset := NextDataOffset, DataSize from the
  // type, then NextDataOffset grows by DataSize + 1.
  TkvField* Add(std::unique_ptr<TkvField> Field);
  // Destroys every field; the counters start again at 0.
  void Clear() override;
  int32_t LastFieldNo() const { return FLastFieldNo; }
  int32_t NextDataOffset() const { return FNextDataOffset; }

 private:
  int32_t FLastFieldNo = 0;
  int32_t FNextDataOffset = 0;
};

using TkvFieldChangeEvent = std::function<void(TkvBaseDataSet* DataSet, TkvField* Field)>;

// A record set: fields by name, a 1-based cursor and the current record's values.
class TkvBaseDataSet : public TkvObject {
 public:
  TkvBaseDataSet();
  ~TkvBaseDataSet() override;

  virtual int32_t GetRecordCount() const = 0;
  // The value of Field in the current record (the base: the empty value, false).
  virtual bool GetFieldData(TkvField* Field, void* Buffer);
  // Stores the value of Field in the current record (the base stores nothing).
  virtual bool SetFieldData(TkvField* Field, const void* Buffer);
  virtual TkvFieldList* GetFieldList() const { return FFieldList.get(); }
  virtual std::unique_ptr<TkvField> CreateField();
  // Every field's Dirty and Modified become false, without events.
  virtual void ClearModified();

  TkvFieldList* FieldList() const { return GetFieldList(); }
  int32_t FieldCount() const { return FFieldList->Count(); }
  // Null when Index is not below FieldCount (or negative).
  TkvField* GetField(int32_t Index) const;
  int32_t RecordCount() const { return GetRecordCount(); }
  int32_t RecNo() const { return FRecNo; }
  // Ignored when Value equals RecNo or exceeds RecordCount + 1; else ClearModified.
  void SetRecNo(int32_t Value);
  bool BOF() const;
  bool Eof() const;  // "EOF" is a macro of the C library
  bool Empty() const { return RecordCount() == 0; }
  bool LoadingData() const { return FLoadingData; }
  void SetLoadingData(bool Value) { FLoadingData = Value; }
  const TkvFieldChangeEvent& OnFieldChange() const { return FOnFieldChange; }
  void SetOnFieldChange(TkvFieldChangeEvent Value) { FOnFieldChange = std::move(Value); }

  // The existing field of that name (any case, its type kept) or a new one.
  TkvField* AddField(const String& FieldName, TkvFieldType FieldType);
  TkvField* AddCalculatedField(const String& FieldName, TkvFieldType FieldType);
  TkvField* AddDefaultField(const String& FieldName, TkvFieldType FieldType, bool Calculated);
  // The first field of that name (ASCII letters without case) or null.
  TkvField* FindField(const String& FieldName) const;
  TkvField* FieldByName(const String& FieldName) const { return FindField(FieldName); }
  TkvField* FindField(int32_t FieldNo) const;

  bool First();
  bool Last();
  bool Next();
  bool Prev();

  // Every field but "rowid" becomes modified, without events.
  void SetModified();
  // Every present field becomes a default field.
  void LockFieldNames();
  // Copies the values of Src's current record into this set's current record.
  void Assign(TkvBaseDataSet& Src);
  // Appends AsInt64 of the field in every record to List, then sorts List (and drops
  // adjacent equal values when Distinct). RecNo is restored.
  void AssignToInt64List(const String& FieldName, TkvInt64List& List, bool Distinct);

 protected:
  std::unique_ptr<TkvFieldList> FFieldList;
  int32_t FRecNo = 0;
  bool FLoadingData = false;
  TkvFieldChangeEvent FOnFieldChange;
};

// The in-memory table: one memory block per row, in record order.
class TkvDataSet : public TkvBaseDataSet {
 public:
  TkvDataSet();
  ~TkvDataSet() override;

  int32_t GetRecordCount() const override { return static_cast<int32_t>(FRowBuffer.size()); }
  bool GetFieldData(TkvField* Field, void* Buffer) override;
  bool SetFieldData(TkvField* Field, const void* Buffer) override;

  // Appends an all-null row and makes it current; true.
  bool AddRecord();
  // Removes the current record (false at BOF or EOF).
  bool DelRecord();
  // Frees every row and every field that is not a default field; the kept fields are
  // re-packed in list order.
  void ClearData();
  bool LocateID(int64_t ID);
  bool LocateFieldData(const String& FieldName, int64_t Data);
  bool LocateFieldData(const String& FieldName, const String& Data);
  void Sort(const String& FieldName, bool SortAscending, bool HandleNumbers);
  // Sorts by FieldName, then every run of records with equal FieldName text by AltFieldName
  // (ascending).
  void Sort(const String& FieldName, bool SortAscending, bool HandleNumbers, const String& AltFieldName,
            bool AltHandleNumbers);
  // Swaps two rows by 1-based record number.
  void Exchange(int32_t Rec1, int32_t Rec2);

 private:
  uint8_t* CurrentRow() const;
  void ReleaseRow(uint8_t* Row);
  void QuickSort(TkvField* Field, int32_t L, int32_t R, bool SortAscending, bool HandleNumbers);

  // Each block: int32_t length L, then L data bytes (malloc'ed).
  std::vector<uint8_t*> FRowBuffer;
};

// ---------------------------------------------------------------------------
// Blob parameters
// ---------------------------------------------------------------------------

class TkvBlobListItem : public TkvObject {
 public:
  TkvBlobListItem(void* ABlobPtr, TkvFieldType AFieldType) : FBlobPtr(ABlobPtr), FFieldType(AFieldType) {}
  ~TkvBlobListItem() override;
  void* BlobPtr() const { return FBlobPtr; }
  TkvFieldType FieldType() const { return FFieldType; }
  // The stream to bind (null: bind NULL). A dtBlob item's stream belongs to the field.
  TStream* BlobStream() const { return FBlobStream; }

 private:
  friend class TkvBlobList;
  void* FBlobPtr = nullptr;
  TkvFieldType FFieldType;
  std::unique_ptr<TStream> FOwnedStream;  // the stream Prepare made, if any
  TStream* FBlobStream = nullptr;         // FOwnedStream, a dtBlob field's own stream, or null
};

// The blob values of a statement, in the order of its "?" markers.
class TkvBlobList : public TkvObject {
 public:
  TkvBlobList() = default;
  // Adds an item for a blob-typed field's stored object (possibly null); false otherwise.
  bool AddField(TkvBaseField& Field);
  void AddBlob(void* BlobPtr, TkvFieldType FieldType);
  // Makes each item's stream: a picture encoded by its type, an id list saved, a dtBlob's
  // own stream; others none.
  void Prepare();
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  TkvBlobListItem* Items(int32_t Index) const { return FItems.at(static_cast<size_t>(Index)).get(); }
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::unique_ptr<TkvBlobListItem>> FItems;
};
