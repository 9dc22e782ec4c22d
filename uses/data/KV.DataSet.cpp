#include "KV.DataSet.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "KV.DateUtils.h"
#include "KV.Int32List.h"
#include "KV.Int64List.h"
#include "KV.Utils.h"
#include "System.DateUtils.h"
#include "System.Math.h"
#include "System.SysUtils.h"

// ---------------------------------------------------------------------------
// Value types
// ---------------------------------------------------------------------------

namespace {

constexpr const char16_t* kFieldTypeNames[kvFieldTypeCount] = {
    u"dtInt",      u"dtInt64", u"dtNumeric", u"dtStr",    u"dtNull",  u"dtBoolean", u"dtByte",
    u"dtDateTime", u"dtBlob",  u"dtInt32a",  u"dtInt64a", u"dtJPEG",  u"dtBMP",     u"dtPNG",
    u"dtPropSet",  u"dtRTF",   u"dtIMG",     u"dtFloat2", u"dtMatrix"};

constexpr int32_t kFieldTypeSizes[kvFieldTypeCount] = {4, 8, 8, 8, 0, 1, 1, 8, 8, 8, 8, 8, 8, 8, 0, 8, 8, 0, 0};

// Integer text as the setters parse it: the run time's conversion error when it is no number.
int64_t ParseInt64(const String& S) { return StrToInt64(S); }

// A float text with a decimal point, else with the user's settings.
bool TryParseFloatPointOrLocale(const String& S, double& V) {
  static const TFormatSettings Point = TFormatSettings::Invariant();
  if (TryStrToFloat(S, V, Point)) return true;
  return TryStrToFloat(S, V, FormatSettings());
}

// The file time of the clock now. The local clock carries no zone shift; the UTC clock
// is what a dtDateTime field stores.
int64_t NowAsFileTime(bool UTC) { return FileTimeToInt64(DateTimeToFileTime(UTC ? NowUTC() : Now())); }

// A blob's bytes as text: UTF-8, else the ANSI code page; cut at the first NUL.
String BlobBytesToText(const TMemoryStream& Stream) {
  std::string_view Bytes(static_cast<const char*>(Stream.Memory()),
                         static_cast<size_t>(const_cast<TMemoryStream&>(Stream).Size()));
  String S = IsValidUTF8(Bytes) ? UTF8ToUTF16(Bytes) : Windows1252ToString(Bytes);
  size_t Nul = S.find(u'\0');
  if (Nul != String::npos) S.resize(Nul);
  return S;
}

void DeleteOwnedObject(TkvFieldType T, void* P) {
  if (!P) return;
  switch (T) {
    case dtBlob: delete static_cast<TMemoryStream*>(P); break;
    case dtInt32a: delete static_cast<TkvInt32List*>(P); break;
    case dtInt64a: delete static_cast<TkvInt64List*>(P); break;
    case dtJPEG:
    case dtBMP:
    case dtPNG:
    case dtIMG: delete static_cast<TkvFieldBitmap*>(P); break;
    default: break;
  }
}

}  // namespace

String FieldTypeName(TkvFieldType AType) {
  auto i = static_cast<size_t>(AType);
  return i < kvFieldTypeCount ? String(kFieldTypeNames[i]) : String();
}

int32_t FieldTypeDataSize(TkvFieldType AType) {
  auto i = static_cast<size_t>(AType);
  return i < kvFieldTypeCount ? kFieldTypeSizes[i] : 0;
}

bool IsBlobFieldType(TkvFieldType AType) { return (AType >= dtBlob && AType <= dtPropSet) || AType == dtIMG; }

bool IsImageFieldType(TkvFieldType AType) {
  return AType == dtJPEG || AType == dtBMP || AType == dtPNG || AType == dtIMG;
}

namespace {

// A new picture of the user-interface kind (a plain TkvBitmap's class, as btGUI makes).
TkvFieldBitmap* NewFieldBitmap() { return new TkvFieldBitmap(); }

}  // namespace

// ---------------------------------------------------------------------------
// TkvBaseField
// ---------------------------------------------------------------------------

TkvBaseField::TkvBaseField() = default;

TkvBaseField::TkvBaseField(TkvFieldType AFieldType) : TkvBaseField() { FFieldType = AFieldType; }

TkvBaseField::~TkvBaseField() = default;

void TkvBaseField::WriteEmptyValue(TkvFieldType AType, void* Buffer) {
  if (!Buffer) return;
  switch (AType) {
    case dtInt: *static_cast<int32_t*>(Buffer) = 0; break;
    case dtInt64:
    case dtDateTime: *static_cast<int64_t*>(Buffer) = 0; break;
    case dtNumeric: *static_cast<double*>(Buffer) = 0; break;
    case dtStr:
    case dtRTF: static_cast<std::string*>(Buffer)->clear(); break;
    case dtBoolean: *static_cast<bool*>(Buffer) = false; break;
    case dtByte: *static_cast<uint8_t*>(Buffer) = 0; break;
    case dtBlob:
    case dtInt32a:
    case dtInt64a:
    case dtJPEG:
    case dtBMP:
    case dtPNG:
    case dtIMG: *static_cast<void**>(Buffer) = nullptr; break;
    default: break;
  }
}

bool TkvBaseField::GetData(void* Buffer) {
  WriteEmptyValue(FFieldType, Buffer);
  return false;
}

bool TkvBaseField::SetData(const void* Buffer) {
  (void)Buffer;
  return false;
}

void TkvBaseField::SetModified(bool Value) { FModified = Value; }

namespace {

template <typename T>
T ReadNative(TkvBaseField& F) {
  T V{};
  F.GetData(&V);
  return V;
}

template <typename T>
void WriteNative(TkvBaseField& F, T V) {
  F.SetData(&V);
}

std::string ReadText(TkvBaseField& F) {
  std::string S;
  F.GetData(&S);
  return S;
}

}  // namespace

int32_t TkvBaseField::AsInteger() {
  switch (FFieldType) {
    case dtInt: return ReadNative<int32_t>(*this);
    case dtInt64:
    case dtDateTime: return static_cast<int32_t>(static_cast<uint32_t>(AsInt64()));
    case dtNumeric: return static_cast<int32_t>(static_cast<uint64_t>(Trunc(AsDouble())));
    case dtStr:
    case dtRTF: return StrToIntDef(AsString(), 0);
    case dtBoolean: return ReadNative<bool>(*this) ? 1 : 0;
    case dtByte: return ReadNative<uint8_t>(*this);
    default: return 0;
  }
}

// Every type stores a 32-bit value as it stores the same 64-bit one.
void TkvBaseField::SetAsInteger(int32_t Value) { SetAsInt64(Value); }

int64_t TkvBaseField::AsInt64() {
  switch (FFieldType) {
    case dtInt64:
    case dtDateTime: return ReadNative<int64_t>(*this);
    case dtInt: return AsInteger();
    case dtNumeric: return Trunc(AsDouble());
    case dtStr:
    case dtRTF: return StrToInt64Def(AsString(), 0);
    case dtBoolean: return ReadNative<bool>(*this) ? 1 : 0;
    case dtByte: return ReadNative<uint8_t>(*this);
    default: return 0;
  }
}

void TkvBaseField::SetAsInt64(int64_t Value) {
  switch (FFieldType) {
    case dtInt64:
    case dtDateTime: WriteNative<int64_t>(*this, Value); break;
    case dtInt: WriteNative<int32_t>(*this, static_cast<int32_t>(static_cast<uint32_t>(Value))); break;
    case dtNumeric: SetAsDouble(static_cast<double>(Value)); break;
    case dtStr:
    case dtRTF: SetAsString(IntToStr(Value)); break;
    case dtBoolean: WriteNative<bool>(*this, static_cast<uint8_t>(Value) != 0); break;
    case dtByte: WriteNative<uint8_t>(*this, static_cast<uint8_t>(Value)); break;
    default: break;
  }
  SetModified(true);
}

double TkvBaseField::AsDouble() {
  switch (FFieldType) {
    case dtNumeric: return ReadNative<double>(*this);
    case dtInt: return AsInteger();
    case dtInt64:
    case dtDateTime: return static_cast<double>(AsInt64());
    case dtStr:
    case dtRTF: {
      String S = AsString();
      double V = 0;
      if (TryParseFloatPointOrLocale(S, V)) return V;
      TFormatSettings Comma = TFormatSettings::Invariant();
      Comma.DecimalSeparator = u',';
      Comma.ThousandSeparator = u'.';
      if (TryStrToFloat(S, V, Comma)) return V;
      return 0;
    }
    case dtBoolean: return ReadNative<bool>(*this) ? 1 : 0;
    case dtByte: return ReadNative<uint8_t>(*this);
    default: return 0;
  }
}

void TkvBaseField::SetAsDouble(double Value) {
  switch (FFieldType) {
    case dtNumeric: WriteNative<double>(*this, Value); break;
    case dtInt: WriteNative<int32_t>(*this, static_cast<int32_t>(static_cast<uint64_t>(Trunc(Value)))); break;
    case dtInt64:
    case dtDateTime: WriteNative<int64_t>(*this, Trunc(Value)); break;
    case dtStr:
    case dtRTF: SetAsString(FormatFloatG(Value)); break;
    case dtBoolean: WriteNative<bool>(*this, static_cast<uint8_t>(static_cast<uint64_t>(Trunc(Value))) != 0); break;
    case dtByte: WriteNative<uint8_t>(*this, static_cast<uint8_t>(static_cast<uint64_t>(Trunc(Value)))); break;
    default: break;
  }
  SetModified(true);
}

String TkvBaseField::AsString() {
  switch (FFieldType) {
    case dtInt: return IntToStr(AsInteger());
    case dtInt64: return IntToStr(AsInt64());
    case dtByte: return IntToStr(static_cast<int32_t>(AsByte()));
    case dtNumeric: return FormatFloatG(AsDouble());
    case dtStr:
    case dtRTF: return UTF8ToUTF16(ReadText(*this));
    case dtBoolean: return AsBoolean() ? u"True" : u"False";
    case dtDateTime: {
      if (IsNull()) return String();
      TDateTime V = AsDateTime();
      const TFormatSettings& FS = FormatSettings();
      return FormatDateTime(FS.LongTimeFormat, V, FS) + u", " + FormatDateTime(FS.ShortDateFormat, V, FS);
    }
    case dtBlob: {
      TMemoryStream* S = ReadNative<TMemoryStream*>(*this);
      return S ? BlobBytesToText(*S) : String();
    }
    default: return String();
  }
}

void TkvBaseField::SetAsString(const String& Value) {
  switch (FFieldType) {
    case dtInt: WriteNative<int32_t>(*this, StrToInt(Value)); break;
    case dtByte: WriteNative<uint8_t>(*this, static_cast<uint8_t>(StrToInt(Value))); break;
    case dtInt64:
    case dtDateTime: WriteNative<int64_t>(*this, ParseInt64(Value)); break;
    case dtNumeric: {
      double V = 0;
      if (!TryParseFloatPointOrLocale(Value, V)) V = StrToFloat(Value, FormatSettings());
      WriteNative<double>(*this, V);
      break;
    }
    case dtStr:
    case dtRTF: {
      std::string S = UTF16ToUTF8(Value);
      SetData(&S);
      break;
    }
    case dtBlob: {
      if (TMemoryStream* S = ReadNative<TMemoryStream*>(*this)) {
        std::string U = UTF16ToUTF8(Value);
        S->Clear();
        if (!U.empty()) S->WriteBuffer(U.data(), static_cast<int64_t>(U.size()));
        S->SetPosition(0);
      }
      break;
    }
    case dtBoolean: {
      bool B = false;
      if (!TryStrToBool(Value, B)) B = false;
      WriteNative<bool>(*this, B);
      break;
    }
    default: break;
  }
  SetModified(true);
}

RawByteString TkvBaseField::AsUTF8String() {
  switch (FFieldType) {
    case dtStr:
    case dtRTF: return ReadText(*this);
    case dtByte:
    case dtDateTime: return RawByteString();
    default: return UTF16ToUTF8(AsString());
  }
}

void TkvBaseField::SetAsUTF8String(const RawByteString& Value) {
  switch (FFieldType) {
    case dtStr:
    case dtRTF:
      SetData(&Value);
      SetModified(true);
      break;
    case dtByte:
    case dtDateTime: SetModified(true); break;
    default: SetAsString(UTF8ToUTF16(Value)); break;
  }
}

bool TkvBaseField::AsBoolean() {
  switch (FFieldType) {
    case dtBoolean: return ReadNative<bool>(*this);
    case dtInt:
    case dtInt64:
    case dtDateTime:
    case dtNumeric: return static_cast<uint8_t>(AsInt64()) != 0;
    case dtStr:
    case dtRTF: {
      bool B = false;
      return TryStrToBool(AsString(), B) && B;
    }
    default: return false;
  }
}

void TkvBaseField::SetAsBoolean(bool Value) {
  switch (FFieldType) {
    case dtBoolean: WriteNative<bool>(*this, Value); break;
    case dtInt: WriteNative<int32_t>(*this, Value ? 1 : 0); break;
    case dtInt64:
    case dtDateTime: WriteNative<int64_t>(*this, Value ? 1 : 0); break;
    case dtNumeric: WriteNative<double>(*this, Value ? 1 : 0); break;
    case dtStr:
    case dtRTF: SetAsString(Value ? u"True" : u"False"); break;
    default: break;
  }
  SetModified(true);
}

uint8_t TkvBaseField::AsByte() {
  switch (FFieldType) {
    case dtByte: return ReadNative<uint8_t>(*this);
    case dtInt: return static_cast<uint8_t>(AsInteger());
    case dtInt64: return static_cast<uint8_t>(AsInt64());
    case dtNumeric: return static_cast<uint8_t>(static_cast<uint64_t>(Round(AsDouble())));
    case dtStr: return static_cast<uint8_t>(StrToIntDef(AsString(), 0));
    case dtBoolean: return ReadNative<bool>(*this) ? 1 : 0;
    default: return 0;
  }
}

void TkvBaseField::SetAsByte(uint8_t Value) {
  switch (FFieldType) {
    case dtByte: WriteNative<uint8_t>(*this, Value); break;
    case dtInt: SetAsInteger(Value); break;
    case dtInt64: SetAsInt64(Value); break;
    case dtNumeric: SetAsDouble(Value); break;
    case dtStr: SetAsString(IntToStr(static_cast<int32_t>(Value))); break;
    case dtBoolean: WriteNative<bool>(*this, Value != 0); break;
    default: break;
  }
  SetModified(true);
}

int64_t TkvBaseField::AsSQLTime() {
  if (FFieldType != dtInt64 && FFieldType != dtDateTime) return 0;
  int64_t V = ReadNative<int64_t>(*this);
  // 0 stands for "now". A dtDateTime value is UTC, so it takes the UTC clock (the local
  // clock would be shifted from UTC a second time when read as local time).
  if (V == 0) V = NowAsFileTime(FFieldType == dtDateTime);
  return V;
}

void TkvBaseField::SetAsSQLTime(int64_t Value) {
  if (FFieldType != dtInt64 && FFieldType != dtDateTime) return;
  WriteNative<int64_t>(*this, Value);
  SetModified(true);
}

TDateTime TkvBaseField::AsDateTime() {
  TFileTime FT = Int64ToFileTime(AsSQLTime());
  if (FFieldType == dtInt64) return FileTimeToDateTime(FT);
  return FileTimeToLocalDateTime(FT);
}

void TkvBaseField::SetAsDateTime(TDateTime Value) {
  if (FFieldType == dtInt64)
    SetAsSQLTime(FileTimeToInt64(DateTimeToFileTime(Value)));
  else if (FFieldType == dtDateTime)
    SetAsSQLTime(FileTimeToInt64(LocalDateTimeToFileTime(Value)));
}

TDateTime TkvBaseField::AsDateTimeUTC() { return FileTimeToDateTime(Int64ToFileTime(AsSQLTime())); }

void TkvBaseField::SetAsDateTimeUTC(TDateTime Value) {
  if (FFieldType != dtInt64 && FFieldType != dtDateTime) return;
  SetAsSQLTime(FileTimeToInt64(DateTimeToFileTime(Value)));
}

Variant TkvBaseField::AsVariant() {
  switch (FFieldType) {
    case dtInt: return Variant(ReadNative<int32_t>(*this));
    case dtInt64: return Variant(static_cast<long long>(ReadNative<int64_t>(*this)));
    case dtNumeric: return Variant(ReadNative<double>(*this));
    case dtStr:
    case dtRTF: return Variant(UTF8ToUTF16(ReadText(*this)));
    case dtBoolean: return Variant(ReadNative<bool>(*this));
    case dtByte: return Variant(ReadNative<uint8_t>(*this));
    case dtDateTime: return Variant::FromDateTime(AsDateTime());
    default: return Variant();
  }
}

void TkvBaseField::SetAsVariant(const Variant& Value) {
  if (VarIsNull(Value)) {
    Clear();
    return;
  }
  switch (FFieldType) {
    case dtInt: SetAsInteger(Value.AsInteger()); break;
    case dtInt64: SetAsInt64(Value.AsInt64()); break;
    case dtNumeric: SetAsDouble(Value.AsDouble()); break;
    case dtStr:
    case dtRTF: SetAsString(Value.AsString()); break;
    case dtBoolean: SetAsBoolean(Value.AsBoolean()); break;
    case dtByte: SetAsByte(static_cast<uint8_t>(Value.AsInteger())); break;
    case dtDateTime: SetAsDateTime(Value.AsDouble()); break;
    default: SetModified(true); break;
  }
}

String TkvBaseField::AsDBString() {
  if (IsNull()) return u"null";
  String S;
  switch (FFieldType) {
    case dtBoolean: S = AsBoolean() ? u"1" : u"0"; break;
    case dtDateTime: S = IntToStr(AsInt64()); break;
    default: S = AsString(); break;
  }
  return QuotedStr(S);
}

void TkvBaseField::Clear() {
  SetData(nullptr);
  SetModified(true);
}

void TkvBaseField::ClearLow() { SetData(nullptr); }

namespace {

// The stored object of a pointer type, created and stored on first use.
template <typename T, typename MakeFn>
T* GetOrCreate(TkvBaseField& F, MakeFn Make) {
  T* P = nullptr;
  F.GetData(&P);
  if (P) return P;
  std::unique_ptr<T> N(Make());
  T* Raw = N.get();
  if (!F.SetData(&Raw)) return nullptr;
  return N.release();
}

}  // namespace

TMemoryStream* TkvBaseField::GetBlobStream() {
  if (FFieldType != dtBlob) return nullptr;
  TMemoryStream* S = GetOrCreate<TMemoryStream>(*this, [] { return new TMemoryStream(); });
  if (S) S->SetPosition(0);
  return S;
}

TkvInt32List* TkvBaseField::GetInt32List() {
  if (FFieldType != dtInt32a) return nullptr;
  return GetOrCreate<TkvInt32List>(*this, [] { return new TkvInt32List(); });
}

TkvInt64List* TkvBaseField::GetInt64List() {
  if (FFieldType != dtInt64a) return nullptr;
  return GetOrCreate<TkvInt64List>(*this, [] { return new TkvInt64List(); });
}

TkvFieldBitmap* TkvBaseField::GetBitmap() {
  if (!IsImageFieldType(FFieldType)) return nullptr;
  return GetOrCreate<TkvFieldBitmap>(*this, NewFieldBitmap);
}

String TkvBaseField::ImageExtension() {
  if (!IsImageFieldType(FFieldType)) return String();
  return GetImageExtension(GetBitmap(), FFieldType);
}

std::unique_ptr<TStringList> TkvBaseField::CreateStringList() {
  auto L = std::make_unique<TStringList>();
  L->SetDelimiter(u',');
  L->SetStrictDelimiter(true);
  L->SetDelimitedText(AsString());
  return L;
}

void TkvBaseField::SetUsingStringList(const TStrings& List) { SetAsString(List.Text()); }

void TkvBaseField::TakeData(TkvBaseField& Field) {
  if (&Field == this || FFieldType != Field.FFieldType || !IsImageFieldType(FFieldType)) return;
  TkvFieldBitmap* P = nullptr;
  Field.GetData(&P);
  if (SetData(&P)) Field.FFreeData = false;
}

String TkvBaseField::GetImageExtension(TBitmap* Bitmap, TkvFieldType AFieldType) {
  switch (AFieldType) {
    case dtJPEG: return u".jpg";
    case dtBMP: return u".bmp";
    case dtPNG: return u".png";
    case dtIMG: {
      bool Transparent = false;
      if (auto* K = dynamic_cast<TkvBitmap*>(Bitmap))
        Transparent = K->IsTransparent();
      else if (Bitmap)
        Transparent = BitmapHasTransparency(*Bitmap);
      return Transparent ? u".png" : u".jpg";
    }
    default: return String();
  }
}

// ---------------------------------------------------------------------------
// TkvField
// ---------------------------------------------------------------------------

TkvField::TkvField() = default;

TkvField::TkvField(TkvFieldType AFieldType) : TkvBaseField(AFieldType) {}

TkvField::~TkvField() { ClearLow(); }

bool TkvField::GetData(void* Buffer) {
  if (!FBaseDataSet) return TkvBaseField::GetData(Buffer);
  return FBaseDataSet->GetFieldData(this, Buffer);
}

bool TkvField::SetData(const void* Buffer) {
  if (!FBaseDataSet) return TkvBaseField::SetData(Buffer);
  return FBaseDataSet->SetFieldData(this, Buffer);
}

void TkvField::SetModified(bool Value) {
  if ((FBaseDataSet && FBaseDataSet->LoadingData()) || Value == FModified) return;
  FModified = Value;
  if (FBaseDataSet && FBaseDataSet->OnFieldChange()) FBaseDataSet->OnFieldChange()(FBaseDataSet, this);
}

// ---------------------------------------------------------------------------
// TkvFieldList
// ---------------------------------------------------------------------------

void TkvFieldList::SetItem(int32_t Index, std::unique_ptr<TkvField> Field) {
  TkvField* Old = GetItem(Index);
  // A slot of another size would overlap its neighbours in every row.
  if (FieldTypeDataSize(Field->FFieldType) != Old->FDataSize)
    throw EListError(u"Field of another size cannot take the slot of " + Old->FFieldName);
  Field->FFieldNo = Old->FFieldNo;
  Field->FDataOffset = Old->FDataOffset;
  Field->FDataSize = Old->FDataSize;
  SetItems(Index, Field.get());
  Field.release();
}

TkvField* TkvFieldList::Add(std::unique_ptr<TkvField> Field) {
  TkvField* F = Field.get();
  TkvObjectList::Add(F);
  Field.release();
  F->FFieldNo = ++FLastFieldNo;
  F->FDataOffset = FNextDataOffset;
  F->FDataSize = FieldTypeDataSize(F->FFieldType);
  FNextDataOffset += F->FDataSize + 1;
  return F;
}

void TkvFieldList::Clear() {
  TkvObjectList::Clear();
  FLastFieldNo = 0;
  FNextDataOffset = 0;
}

// ---------------------------------------------------------------------------
// TkvBaseDataSet
// ---------------------------------------------------------------------------

TkvBaseDataSet::TkvBaseDataSet() : FFieldList(std::make_unique<TkvFieldList>()) {}

TkvBaseDataSet::~TkvBaseDataSet() {
  // The fields' destructors reach this set's (base) GetFieldData/SetFieldData only.
  FFieldList.reset();
}

bool TkvBaseDataSet::GetFieldData(TkvField* Field, void* Buffer) {
  if (Field) TkvBaseField::WriteEmptyValue(Field->FieldType(), Buffer);
  return false;
}

bool TkvBaseDataSet::SetFieldData(TkvField* Field, const void* Buffer) {
  (void)Field;
  (void)Buffer;
  return false;
}

std::unique_ptr<TkvField> TkvBaseDataSet::CreateField() { return std::make_unique<TkvField>(); }

void TkvBaseDataSet::ClearModified() {
  for (int32_t i = 0; i < FFieldList->Count(); ++i) {
    TkvField* F = FFieldList->GetItem(i);
    F->FDirty = false;
    F->FModified = false;
  }
}

TkvField* TkvBaseDataSet::GetField(int32_t Index) const {
  if (Index < 0 || Index >= FieldCount()) return nullptr;
  return FFieldList->GetItem(Index);
}

void TkvBaseDataSet::SetRecNo(int32_t Value) {
  if (Value == FRecNo || Value > RecordCount() + 1) return;
  FRecNo = Value;
  ClearModified();
}

bool TkvBaseDataSet::BOF() const { return RecordCount() == 0 || FRecNo < 1; }

bool TkvBaseDataSet::Eof() const { return RecordCount() == 0 || FRecNo > RecordCount(); }

TkvField* TkvBaseDataSet::AddField(const String& FieldName, TkvFieldType FieldType) {
  if (TkvField* F = FindField(FieldName)) return F;
  std::unique_ptr<TkvField> F = CreateField();
  F->FBaseDataSet = this;
  F->FFieldName = FieldName;
  F->FFieldType = FieldType;
  return FFieldList->Add(std::move(F));
}

TkvField* TkvBaseDataSet::AddCalculatedField(const String& FieldName, TkvFieldType FieldType) {
  TkvField* F = AddField(FieldName, FieldType);
  F->SetCalculated(true);
  return F;
}

TkvField* TkvBaseDataSet::AddDefaultField(const String& FieldName, TkvFieldType FieldType, bool Calculated) {
  TkvField* F = AddField(FieldName, FieldType);
  F->SetDefaultField(true);
  F->SetCalculated(Calculated);
  return F;
}

TkvField* TkvBaseDataSet::FindField(const String& FieldName) const {
  for (int32_t i = 0; i < FFieldList->Count(); ++i)
    if (SameText(FFieldList->GetItem(i)->FFieldName, FieldName)) return FFieldList->GetItem(i);
  return nullptr;
}

TkvField* TkvBaseDataSet::FindField(int32_t FieldNo) const {
  for (int32_t i = 0; i < FFieldList->Count(); ++i)
    if (FFieldList->GetItem(i)->FFieldNo == FieldNo) return FFieldList->GetItem(i);
  return nullptr;
}

bool TkvBaseDataSet::First() {
  SetRecNo(RecordCount() > 0 ? 1 : 0);
  return !BOF();
}

bool TkvBaseDataSet::Last() {
  SetRecNo(RecordCount() > 0 ? RecordCount() : RecordCount() + 1);
  return !Eof();
}

bool TkvBaseDataSet::Next() {
  if (!Eof()) SetRecNo(FRecNo + 1);
  return !Eof();
}

bool TkvBaseDataSet::Prev() {
  if (!BOF()) SetRecNo(FRecNo - 1);
  return !BOF();
}

void TkvBaseDataSet::SetModified() {
  for (int32_t i = 0; i < FFieldList->Count(); ++i) {
    TkvField* F = FFieldList->GetItem(i);
    if (!SameText(F->FFieldName, u"rowid")) F->FModified = true;
  }
}

void TkvBaseDataSet::LockFieldNames() {
  for (int32_t i = 0; i < FFieldList->Count(); ++i) FFieldList->GetItem(i)->FDefaultField = true;
}

void TkvBaseDataSet::Assign(TkvBaseDataSet& Src) {
  for (int32_t i = 0; i < FieldCount(); ++i) {
    TkvField* F = GetField(i);
    TkvField* S = Src.FindField(F->FieldName());
    if (!S) continue;
    if (IsImageFieldType(F->FieldType()) && S->FieldType() == F->FieldType()) {
      TkvFieldBitmap* DB = F->GetBitmap();
      TkvFieldBitmap* SB = S->GetBitmap();
      if (DB && SB) DB->Assign(SB);
    } else if (F->FieldType() == dtDateTime) {
      F->SetAsDateTime(S->AsDateTime());
    } else if (F->FieldType() == dtBoolean) {
      F->SetAsBoolean(S->AsBoolean());
    } else {
      F->SetAsString(S->AsString());
    }
  }
}

void TkvBaseDataSet::AssignToInt64List(const String& FieldName, TkvInt64List& List, bool Distinct) {
  TkvField* F = FindField(FieldName);
  if (!F) return;
  int32_t Saved = FRecNo;
  try {
    for (int32_t r = 1; r <= RecordCount(); ++r) {
      SetRecNo(r);
      List.Add(F->AsInt64());
    }
  } catch (...) {
    SetRecNo(Saved);
    throw;
  }
  SetRecNo(Saved);
  List.Sort();
  if (Distinct && List.Count() > 1) {
    uint64_t* Items = List.Items();
    int32_t W = 1;
    for (int32_t i = 1; i < List.Count(); ++i)
      if (Items[i] != Items[W - 1]) Items[W++] = Items[i];
    List.SetCount(W);
  }
}

// ---------------------------------------------------------------------------
// TkvDataSet
// ---------------------------------------------------------------------------

namespace {

int32_t RowLength(const uint8_t* Row) {
  int32_t L;
  std::memcpy(&L, Row, sizeof L);
  return L;
}

uint8_t* RowData(uint8_t* Row) { return Row + sizeof(int32_t); }

// A sort key: numbers by AsDouble, everything else by AsString.
struct TSortValue {
  double D = 0;
  String S;
};

bool SortsByNumber(TkvFieldType T) { return T == dtInt || T == dtInt64 || T == dtNumeric || T == dtDateTime; }

}  // namespace

TkvDataSet::TkvDataSet() = default;

TkvDataSet::~TkvDataSet() {
  ClearData();
  // The fields go while this is still a TkvDataSet, so that their last ClearLow reaches
  // this set's SetFieldData (which refuses: no rows are left).
  for (uint8_t* Row : FRowBuffer) std::free(Row);
  FRowBuffer.clear();
  FRecNo = 0;
  FFieldList->Clear();
}

uint8_t* TkvDataSet::CurrentRow() const {
  if (FRecNo < 1 || FRecNo > GetRecordCount()) return nullptr;
  return FRowBuffer[static_cast<size_t>(FRecNo - 1)];
}

bool TkvDataSet::GetFieldData(TkvField* Field, void* Buffer) {
  uint8_t* Row = CurrentRow();
  if (!Row || Field->FDataSize == 0) return TkvBaseDataSet::GetFieldData(Field, Buffer);
  int32_t L = RowLength(Row);
  if (L < Field->FDataOffset + Field->FDataSize + 1) return false;
  const uint8_t* Slot = RowData(Row) + Field->FDataOffset;
  bool Present = Slot[0] != 0;
  if (Buffer) {
    const uint8_t* V = Slot + 1;
    switch (Field->FFieldType) {
      case dtInt: std::memcpy(Buffer, V, 4); break;
      case dtInt64:
      case dtNumeric:
      case dtDateTime: std::memcpy(Buffer, V, 8); break;
      case dtBoolean: *static_cast<bool*>(Buffer) = V[0] != 0; break;
      case dtByte: std::memcpy(Buffer, V, 1); break;
      case dtStr:
      case dtRTF: {
        const char* P;
        std::memcpy(&P, V, sizeof P);
        if (P)
          static_cast<std::string*>(Buffer)->assign(P);
        else
          static_cast<std::string*>(Buffer)->clear();
        break;
      }
      default: std::memcpy(Buffer, V, sizeof(void*)); break;
    }
  }
  return Present;
}

bool TkvDataSet::SetFieldData(TkvField* Field, const void* Buffer) {
  if (!CurrentRow() || Field->FDataSize == 0) return false;
  uint8_t*& Row = FRowBuffer[static_cast<size_t>(FRecNo - 1)];
  int32_t L = RowLength(Row);
  int32_t Need = Field->FDataOffset + Field->FDataSize + 1;
  if (L < Need) {
    auto* Grown = static_cast<uint8_t*>(std::realloc(Row, sizeof(int32_t) + static_cast<size_t>(Need)));
    if (!Grown) throw std::bad_alloc();
    Row = Grown;
    std::memset(RowData(Row) + L, 0, static_cast<size_t>(Need - L));
    std::memcpy(Row, &Need, sizeof Need);
  }
  uint8_t* Slot = RowData(Row) + Field->FDataOffset;
  uint8_t* V = Slot + 1;
  Slot[0] = Buffer ? 1 : 0;
  switch (Field->FFieldType) {
    case dtInt:
    case dtInt64:
    case dtNumeric:
    case dtDateTime:
    case dtByte:
      if (Buffer)
        std::memcpy(V, Buffer, static_cast<size_t>(Field->FDataSize));
      else
        std::memset(V, 0, static_cast<size_t>(Field->FDataSize));
      break;
    case dtBoolean: V[0] = (Buffer && *static_cast<const bool*>(Buffer)) ? 1 : 0; break;
    case dtStr:
    case dtRTF: {
      char* Old;
      std::memcpy(&Old, V, sizeof Old);
      if (Field->FFreeData) std::free(Old);
      char* New = nullptr;
      if (Buffer) {
        const std::string& S = *static_cast<const std::string*>(Buffer);
        size_t N = std::strlen(S.c_str());  // text after an embedded NUL is not kept
        if (N > 0) {
          New = static_cast<char*>(std::malloc(N + 1));
          if (!New) throw std::bad_alloc();
          std::memcpy(New, S.data(), N);
          New[N] = '\0';
        }
      }
      std::memcpy(V, &New, sizeof New);
      break;
    }
    default: {
      void* Old;
      std::memcpy(&Old, V, sizeof Old);
      void* New = nullptr;
      if (Buffer) std::memcpy(&New, Buffer, sizeof New);
      // Storing the object the slot already holds must not free it.
      if (Field->FFreeData && Old != New) DeleteOwnedObject(Field->FFieldType, Old);
      std::memcpy(V, &New, sizeof New);
      break;
    }
  }
  return true;
}

bool TkvDataSet::AddRecord() {
  int32_t L = 0;
  if (FieldCount() > 0) {
    TkvField* F = GetField(FieldCount() - 1);
    L = F->FDataOffset + F->FDataSize + 1;
  }
  auto* Row = static_cast<uint8_t*>(std::calloc(1, sizeof(int32_t) + static_cast<size_t>(L)));
  if (!Row) throw std::bad_alloc();
  std::memcpy(Row, &L, sizeof L);
  try {
    FRowBuffer.push_back(Row);
  } catch (...) {
    std::free(Row);
    throw;
  }
  SetRecNo(GetRecordCount());
  return true;
}

bool TkvDataSet::DelRecord() {
  if (BOF() || Eof()) return false;
  for (int32_t i = 0; i < FieldCount(); ++i) GetField(i)->ClearLow();
  size_t Index = static_cast<size_t>(FRecNo - 1);
  uint8_t* Row = FRowBuffer[Index];
  FRowBuffer.erase(FRowBuffer.begin() + static_cast<std::ptrdiff_t>(Index));
  std::free(Row);
  if (GetRecordCount() == 0)
    FRecNo = 0;
  else if (FRecNo > GetRecordCount())
    FRecNo = FRecNo - 1;
  return true;
}

void TkvDataSet::ClearData() {
  if (FieldCount() == 0 || GetRecordCount() == 0) return;
  for (int32_t r = 1; r <= GetRecordCount(); ++r) {
    FRecNo = r;
    for (int32_t i = 0; i < FieldCount(); ++i) GetField(i)->ClearLow();
  }
  for (uint8_t* Row : FRowBuffer) std::free(Row);
  FRowBuffer.clear();
  for (int32_t i = FFieldList->Count() - 1; i >= 0; --i)
    if (!FFieldList->GetItem(i)->FDefaultField) FFieldList->Delete(i);
  int32_t Offset = 0;
  for (int32_t i = 0; i < FFieldList->Count(); ++i) {
    TkvField* F = FFieldList->GetItem(i);
    F->FFieldNo = i;
    F->FDataOffset = Offset;
    Offset += F->FDataSize + 1;
  }
  FRecNo = 0;
  ClearModified();
}

bool TkvDataSet::LocateID(int64_t ID) { return LocateFieldData(u"rowid", ID); }

bool TkvDataSet::LocateFieldData(const String& FieldName, int64_t Data) {
  TkvField* F = FindField(FieldName);
  if (!F) return false;
  if (!BOF() && !Eof() && F->AsInt64() == Data) return true;
  ClearModified();
  for (int32_t r = 1; r <= GetRecordCount(); ++r) {
    FRecNo = r;
    if (F->AsInt64() == Data) return true;
  }
  return false;
}

bool TkvDataSet::LocateFieldData(const String& FieldName, const String& Data) {
  TkvField* F = FindField(FieldName);
  if (!F) return false;
  if (!BOF() && !Eof() && SameText(F->AsString(), Data)) return true;
  ClearModified();
  for (int32_t r = 1; r <= GetRecordCount(); ++r) {
    FRecNo = r;
    if (SameText(F->AsString(), Data)) return true;
  }
  return false;
}

void TkvDataSet::Exchange(int32_t Rec1, int32_t Rec2) {
  int32_t N = GetRecordCount();
  if (Rec1 < 1 || Rec1 > N || Rec2 < 1 || Rec2 > N) return;
  std::swap(FRowBuffer[static_cast<size_t>(Rec1 - 1)], FRowBuffer[static_cast<size_t>(Rec2 - 1)]);
}

void TkvDataSet::QuickSort(TkvField* Field, int32_t L, int32_t R, bool SortAscending, bool HandleNumbers) {
  const bool ByNumber = SortsByNumber(Field->FieldType());
  auto ValueOf = [&](int32_t Rec) {
    SetRecNo(Rec);
    TSortValue V;
    if (ByNumber)
      V.D = Field->AsDouble();
    else
      V.S = Field->AsString();
    return V;
  };
  auto Compare = [&](const TSortValue& A, const TSortValue& B) -> int32_t {
    if (ByNumber) return A.D < B.D ? -1 : (A.D > B.D ? 1 : 0);
    return HandleNumbers ? NaturalCompare(A.S, B.S) : CompareStr(A.S, B.S);
  };
  // A sorts before B in the requested direction.
  auto Before = [&](const TSortValue& A, const TSortValue& B) {
    int32_t C = Compare(A, B);
    return SortAscending ? C < 0 : C > 0;
  };
  int32_t I;
  do {
    I = L;
    int32_t J = R;
    const TSortValue Pivot = ValueOf(L + (R - L) / 2);
    do {
      // The bounds only matter for an inconsistent order (NaN); they keep the walk in range.
      while (I < R && Before(ValueOf(I), Pivot)) ++I;
      while (J > L && Before(Pivot, ValueOf(J))) --J;
      if (I <= J) {
        if (I != J) Exchange(I, J);
        ++I;
        --J;
      }
    } while (I <= J);
    if (L < J) QuickSort(Field, L, J, SortAscending, HandleNumbers);
    L = I;
  } while (I < R);
}

void TkvDataSet::Sort(const String& FieldName, bool SortAscending, bool HandleNumbers) {
  TkvField* F = FindField(FieldName);
  if (!F || GetRecordCount() < 2) return;
  int32_t Saved = FRecNo;
  try {
    QuickSort(F, 1, GetRecordCount(), SortAscending, HandleNumbers);
  } catch (...) {
    SetRecNo(Saved);
    throw;
  }
  SetRecNo(Saved);
}

void TkvDataSet::Sort(const String& FieldName, bool SortAscending, bool HandleNumbers, const String& AltFieldName,
                      bool AltHandleNumbers) {
  if (GetRecordCount() > 0) Sort(FieldName, SortAscending, HandleNumbers);
  if (AltFieldName == FieldName) return;
  TkvField* F = FindField(FieldName);
  TkvField* Alt = FindField(AltFieldName);
  if (!F || !Alt) return;
  int32_t Saved = FRecNo;
  try {
    int32_t N = GetRecordCount();
    int32_t RunStart = 1;
    String RunValue;
    if (N > 0) {
      SetRecNo(1);
      RunValue = F->AsString();
    }
    for (int32_t r = 2; r <= N + 1; ++r) {
      String V;
      if (r <= N) {
        SetRecNo(r);
        V = F->AsString();
      }
      if (r > N || V != RunValue) {
        if (r - 1 > RunStart) QuickSort(Alt, RunStart, r - 1, true, AltHandleNumbers);
        RunStart = r;
        // The run's records were reordered among themselves only: record r is unchanged.
        RunValue = V;
      }
    }
  } catch (...) {
    SetRecNo(Saved);
    throw;
  }
  SetRecNo(Saved);
}

// ---------------------------------------------------------------------------
// TkvBlobList
// ---------------------------------------------------------------------------

TkvBlobListItem::~TkvBlobListItem() = default;

bool TkvBlobList::AddField(TkvBaseField& Field) {
  if (!Field.IsBlobType()) return false;
  void* P = nullptr;
  Field.GetData(&P);
  AddBlob(P, Field.FieldType());
  return true;
}

void TkvBlobList::AddBlob(void* BlobPtr, TkvFieldType FieldType) {
  FItems.push_back(std::make_unique<TkvBlobListItem>(BlobPtr, FieldType));
}

void TkvBlobList::Prepare() {
  for (auto& Item : FItems) {
    Item->FBlobStream = nullptr;
    Item->FOwnedStream.reset();
    if (Item->FFieldType == dtBlob) {
      Item->FBlobStream = static_cast<TMemoryStream*>(Item->FBlobPtr);
      continue;
    }
    if (!Item->FBlobPtr) continue;
    auto S = std::make_unique<TMemoryStream>();
    if (IsImageFieldType(Item->FFieldType)) {
      auto* B = static_cast<TkvFieldBitmap*>(Item->FBlobPtr);
      B->SaveToStream(*S, TkvBaseField::GetImageExtension(B, Item->FFieldType));
    } else if (Item->FFieldType == dtInt32a) {
      static_cast<TkvInt32List*>(Item->FBlobPtr)->SaveToStream(*S);
    } else if (Item->FFieldType == dtInt64a) {
      static_cast<TkvInt64List*>(Item->FBlobPtr)->SaveToStream(*S);
    } else {
      continue;  // e.g. dtPropSet: bound as NULL
    }
    S->SetPosition(0);
    Item->FOwnedStream = std::move(S);
    Item->FBlobStream = Item->FOwnedStream.get();
  }
}
