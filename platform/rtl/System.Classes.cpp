#include "System.Classes.h"

#include <cxxabi.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "System.TypInfo.h"

namespace {

const char16_t* const SReadError = u"Stream read error";
const char16_t* const SWriteError = u"Stream write error";
const char16_t* const SMemoryStreamError = u"Out of memory while expanding memory stream";
const char16_t* const SListIndexError = u"List index out of bounds (%d)";
const char16_t* const SListCapacityError = u"List capacity out of bounds (%d)";
const char16_t* const SListCountError = u"List count out of bounds (%d)";
const char16_t* const SSortedListError = u"Operation not allowed on sorted list";
const char16_t* const SDuplicateString = u"String list does not allow duplicates";

constexpr int64_t MemoryDelta = 0x2000;  // a power of 2

// Opens an update batch for the scope (Delphi's BeginUpdate ... finally EndUpdate).
class TUpdateScope {
 public:
  explicit TUpdateScope(TStrings& S) : FS(S) { FS.BeginUpdate(); }
  ~TUpdateScope() { FS.EndUpdate(); }
  TUpdateScope(const TUpdateScope&) = delete;
  TUpdateScope& operator=(const TUpdateScope&) = delete;

 private:
  TStrings& FS;
};

bool StartsWith(const TBytes& Buffer, const TBytes& Signature) {
  return !Signature.empty() && Buffer.size() >= Signature.size() &&
         std::equal(Signature.begin(), Signature.end(), Buffer.begin());
}

TBytes ToBytes(const std::string& S) { return TBytes(S.begin(), S.end()); }

// The system's ANSI code page stand-in: UTF-8 out, UTF-8 or Windows-1252 in.
class TAnsiStandInEncoding : public TEncoding {
 public:
  TBytes GetPreamble() const override { return TBytes(); }
  TBytes GetBytes(const String& S) const override { return ToBytes(UTF16ToUTF8(S)); }
  String GetString(const uint8_t* Bytes, size_t Count) const override {
    std::string_view V(reinterpret_cast<const char*>(Bytes), Count);
    return IsValidUTF8(V) ? UTF8ToUTF16(V) : Windows1252ToString(V);
  }
  using TEncoding::GetString;
};

class TUTF16Encoding : public TEncoding {
 public:
  explicit TUTF16Encoding(bool BigEndian) : FBigEndian(BigEndian) {}
  TBytes GetPreamble() const override {
    return FBigEndian ? TBytes{0xFE, 0xFF} : TBytes{0xFF, 0xFE};
  }
  TBytes GetBytes(const String& S) const override {
    TBytes B;
    B.reserve(S.size() * 2);
    for (Char C : S) {
      uint8_t Lo = static_cast<uint8_t>(C & 0xFF), Hi = static_cast<uint8_t>(C >> 8);
      if (FBigEndian) { B.push_back(Hi); B.push_back(Lo); }
      else { B.push_back(Lo); B.push_back(Hi); }
    }
    return B;
  }
  String GetString(const uint8_t* Bytes, size_t Count) const override {
    return UTF16BytesToString(std::string_view(reinterpret_cast<const char*>(Bytes), Count), FBigEndian);
  }
  using TEncoding::GetString;

 private:
  bool FBigEndian;
};

// Delphi's AnsiExtractQuotedStr on a position: S[P] is the opening quote; the text up to
// the closing quote (doubled quotes undoubled, the whole rest when it is not closed).
// P ends after the closing quote.
String ExtractQuoted(const String& S, size_t End, size_t& P, Char Quote) {
  String Result;
  ++P;
  while (P < End) {
    Char C = S[P];
    if (C == Quote) {
      if (P + 1 < End && S[P + 1] == Quote) {
        Result.push_back(Quote);
        P += 2;
        continue;
      }
      ++P;
      return Result;
    }
    Result.push_back(C);
    ++P;
  }
  return Result;
}

// Text routines read up to the first NUL, as the class library's PChar loops do.
size_t TextEnd(const String& S) {
  size_t N = S.find(u'\0');
  return N == String::npos ? S.size() : N;
}

bool IsBlank(Char C) { return C >= 1 && C <= u' '; }

}  // namespace

// ---------------------------------------------------------------------------
// Encodings
// ---------------------------------------------------------------------------

String TEncoding::GetString(const TBytes& Bytes, size_t Index, size_t Count) const {
  if (Index > Bytes.size()) return String();
  Count = std::min(Count, Bytes.size() - Index);
  return GetString(Bytes.data() + Index, Count);
}

TEncoding* TEncoding::UTF8() {
  static TUTF8Encoding E(true);
  return &E;
}

TEncoding* TEncoding::UTF8NoBOM() {
  static TUTF8Encoding E(false);
  return &E;
}

TEncoding* TEncoding::Default() {
  static TAnsiStandInEncoding E;
  return &E;
}

TEncoding* TEncoding::Unicode() {
  static TUTF16Encoding E(false);
  return &E;
}

TEncoding* TEncoding::BigEndianUnicode() {
  static TUTF16Encoding E(true);
  return &E;
}

size_t TEncoding::GetBufferEncoding(const TBytes& Buffer, TEncoding*& AEncoding, TEncoding* ADefaultEncoding) {
  if (AEncoding == nullptr) {
    if (StartsWith(Buffer, UTF8()->GetPreamble())) AEncoding = UTF8();
    else if (StartsWith(Buffer, Unicode()->GetPreamble())) AEncoding = Unicode();
    else if (StartsWith(Buffer, BigEndianUnicode()->GetPreamble())) AEncoding = BigEndianUnicode();
    else {
      AEncoding = ADefaultEncoding;
      return 0;  // the default encoding's own preamble is not looked for
    }
    return AEncoding->GetPreamble().size();
  }
  TBytes Preamble = AEncoding->GetPreamble();
  return StartsWith(Buffer, Preamble) ? Preamble.size() : 0;
}

TBytes TUTF8Encoding::GetPreamble() const { return FEmitBOM ? TBytes{0xEF, 0xBB, 0xBF} : TBytes(); }

TBytes TUTF8Encoding::GetBytes(const String& S) const { return ToBytes(UTF16ToUTF8(S)); }

String TUTF8Encoding::GetString(const uint8_t* Bytes, size_t Count) const {
  return UTF8ToUTF16(std::string_view(reinterpret_cast<const char*>(Bytes), Count));
}

// ---------------------------------------------------------------------------
// TStream
// ---------------------------------------------------------------------------

int64_t TStream::Read(void*, int64_t) { return 0; }

int64_t TStream::Write(const void*, int64_t) { return 0; }

int64_t TStream::Read(TBytes& Buffer, int64_t Offset, int64_t Count) {
  if (Offset < 0 || Count <= 0 || static_cast<uint64_t>(Offset) >= Buffer.size()) return 0;
  Count = std::min<int64_t>(Count, static_cast<int64_t>(Buffer.size()) - Offset);
  return Read(Buffer.data() + Offset, Count);
}

int64_t TStream::Write(const TBytes& Buffer, int64_t Offset, int64_t Count) {
  if (Offset < 0 || Count <= 0 || static_cast<uint64_t>(Offset) >= Buffer.size()) return 0;
  Count = std::min<int64_t>(Count, static_cast<int64_t>(Buffer.size()) - Offset);
  return Write(Buffer.data() + Offset, Count);
}

int64_t TStream::Size() {
  int64_t Pos = Seek(0, soCurrent);
  int64_t Result = Seek(0, soEnd);
  Seek(Pos, soBeginning);
  return Result;
}

void TStream::SetSize(int64_t) {}

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
  int64_t Total = 0;
  auto* P = static_cast<uint8_t*>(Buffer);
  while (Total < Count) {
    int64_t N = Read(P + Total, Count - Total);
    if (N <= 0) throw EReadError(SReadError);
    Total += N;
  }
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
  int64_t Total = 0;
  auto* P = static_cast<const uint8_t*>(Buffer);
  while (Total < Count) {
    int64_t N = Write(P + Total, Count - Total);
    if (N <= 0) throw EWriteError(SWriteError);
    Total += N;
  }
}

int64_t TStream::CopyFrom(TStream& Source, int64_t Count, int64_t BufferSize) {
  constexpr int64_t MaxBufSize = 0xF000;
  if (Count <= 0) {
    Source.SetPosition(0);
    Count = Source.Size();
  }
  int64_t Result = Count;
  if (BufferSize <= 0) BufferSize = std::min(Count, MaxBufSize);
  TBytes Buffer(static_cast<size_t>(std::max<int64_t>(BufferSize, 1)));
  while (Count > 0) {
    int64_t N = std::min(Count, BufferSize);
    Source.ReadBuffer(Buffer.data(), N);
    WriteBuffer(Buffer.data(), N);
    Count -= N;
  }
  return Result;
}

// ---------------------------------------------------------------------------
// Memory streams
// ---------------------------------------------------------------------------

int64_t TCustomMemoryStream::Read(void* Buffer, int64_t Count) {
  if (FPosition >= 0 && Count >= 0) {
    int64_t Result = FSize - FPosition;
    if (Result > 0) {
      if (Result > Count) Result = Count;
      std::memcpy(Buffer, static_cast<uint8_t*>(FMemory) + FPosition, static_cast<size_t>(Result));
      FPosition += Result;
      return Result;
    }
  }
  return 0;
}

int64_t TCustomMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  switch (Origin) {
    case soBeginning: FPosition = Offset; break;
    case soCurrent: FPosition += Offset; break;
    case soEnd: FPosition = FSize + Offset; break;
  }
  return FPosition;
}

void TCustomMemoryStream::SaveToStream(TStream& Stream) {
  if (FSize != 0) Stream.WriteBuffer(FMemory, FSize);
}

void TCustomMemoryStream::SaveToFile(const String& FileName) {
  TFileStream Stream(FileName, fmCreate);
  SaveToStream(Stream);
}

TMemoryStream::~TMemoryStream() {
  if (FBorrowed) return;
  int64_t Zero = 0;
  FMemory = Realloc(Zero);
}

void TMemoryStream::GiveBackBorrowed() {
  FMemory = nullptr;
  FSize = 0;
  FCapacity = 0;
  FBorrowed = false;
}

void* TMemoryStream::Realloc(int64_t& NewCapacity) {
  if (NewCapacity < 0) throw EStreamError(SMemoryStreamError);
  if (NewCapacity > 0 && NewCapacity != FSize) NewCapacity = (NewCapacity + (MemoryDelta - 1)) & ~(MemoryDelta - 1);
  void* Result = FMemory;
  if (NewCapacity != FCapacity) {
    if (NewCapacity == 0) {
      std::free(FMemory);
      return nullptr;
    }
    if (static_cast<uint64_t>(NewCapacity) > SIZE_MAX) throw EStreamError(SMemoryStreamError);
    Result = std::realloc(FMemory, static_cast<size_t>(NewCapacity));
    if (Result == nullptr) throw EStreamError(SMemoryStreamError);
    if (NewCapacity > FCapacity)
      std::memset(static_cast<uint8_t*>(Result) + FCapacity, 0, static_cast<size_t>(NewCapacity - FCapacity));
  }
  return Result;
}

void TMemoryStream::SetCapacity(int64_t NewCapacity) {
  if (FBorrowed) {
    // A borrowed block is never reallocated.
    if (NewCapacity > FCapacity || NewCapacity < 0) throw EStreamError(SMemoryStreamError);
    return;
  }
  FMemory = Realloc(NewCapacity);
  FCapacity = NewCapacity;
  if (FSize > FCapacity) FSize = FCapacity;
}

void TMemoryStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) throw EStreamError(SMemoryStreamError);
  int64_t OldPosition = FPosition;
  SetCapacity(NewSize);
  if (NewSize > FSize && FMemory != nullptr && !FBorrowed)
    std::memset(static_cast<uint8_t*>(FMemory) + FSize, 0, static_cast<size_t>(NewSize - FSize));
  FSize = NewSize;
  if (OldPosition > NewSize) Seek(0, soEnd);
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (FPosition < 0 || Count < 0) return 0;
  if (FBorrowed) {
    if (FPosition >= FSize) return 0;
    int64_t N = std::min(Count, FSize - FPosition);
    std::memcpy(static_cast<uint8_t*>(FMemory) + FPosition, Buffer, static_cast<size_t>(N));
    FPosition += N;
    return N;
  }
  int64_t Pos = FPosition + Count;
  if (Pos <= 0) return 0;
  if (Pos > FSize) {
    if (Pos > FCapacity) SetCapacity(std::max(Pos, FCapacity + FCapacity / 4));
    if (FPosition > FSize)
      std::memset(static_cast<uint8_t*>(FMemory) + FSize, 0, static_cast<size_t>(FPosition - FSize));
    FSize = Pos;
  }
  std::memcpy(static_cast<uint8_t*>(FMemory) + FPosition, Buffer, static_cast<size_t>(Count));
  FPosition = Pos;
  return Count;
}

void TMemoryStream::Clear() {
  if (FBorrowed) GiveBackBorrowed();
  else SetCapacity(0);
  FSize = 0;
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& Stream) {
  if (FBorrowed) GiveBackBorrowed();
  Stream.SetPosition(0);
  int64_t Count = Stream.Size();
  SetSize(Count);
  if (Count != 0) Stream.ReadBuffer(FMemory, Count);
}

void TMemoryStream::LoadFromFile(const String& FileName) {
  TFileStream Stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(Stream);
}

void TMemoryStream::SetPointer(void* Ptr, int64_t Size) {
  if (!FBorrowed) SetCapacity(0);
  FMemory = Ptr;
  FSize = Ptr ? std::max<int64_t>(Size, 0) : 0;
  FCapacity = FSize;
  FBorrowed = true;
}

TBytesStream::TBytesStream(const TBytes& ABytes) : FBytes(ABytes) {
  FMemory = FBytes.data();
  FSize = static_cast<int64_t>(FBytes.size());
  FCapacity = FSize;
}

TBytesStream::~TBytesStream() {
  // The vector frees the block; the base destructor must find nothing to free.
  if (!FBorrowed) {
    FMemory = nullptr;
    FCapacity = 0;
  }
}

void* TBytesStream::Realloc(int64_t& NewCapacity) {
  if (NewCapacity < 0) throw EStreamError(SMemoryStreamError);
  if (NewCapacity > 0 && NewCapacity != FSize) NewCapacity = (NewCapacity + (MemoryDelta - 1)) & ~(MemoryDelta - 1);
  if (NewCapacity != FCapacity) {
    try {
      FBytes.resize(static_cast<size_t>(NewCapacity));
    } catch (const std::bad_alloc&) {
      throw EStreamError(SMemoryStreamError);
    } catch (const std::length_error&) {
      throw EStreamError(SMemoryStreamError);
    }
  }
  return NewCapacity == 0 ? nullptr : FBytes.data();
}

TStringStream::TStringStream(const String& AString) : TBytesStream(ToBytes(UTF16ToUTF8(AString))) {}

String TStringStream::DataString() const {
  return UTF8ToUTF16(std::string_view(static_cast<const char*>(FMemory), static_cast<size_t>(FSize)));
}

void TStringStream::WriteString(const String& AString) {
  std::string B = UTF16ToUTF8(AString);
  WriteBuffer(B.data(), static_cast<int64_t>(B.size()));
}

String TStringStream::ReadString(int64_t Count) {
  int64_t Avail = std::max<int64_t>(0, FSize - FPosition);
  Count = std::clamp<int64_t>(Count, 0, Avail);
  std::string B(static_cast<size_t>(Count), '\0');
  if (Count > 0) Read(B.data(), Count);
  return UTF8ToUTF16(B);
}

// ---------------------------------------------------------------------------
// Handle and file streams
// ---------------------------------------------------------------------------

int64_t THandleStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  size_t N = static_cast<size_t>(std::min<int64_t>(Count, SSIZE_MAX));
  for (;;) {
    ssize_t R = ::read(FHandle, Buffer, N);
    if (R >= 0) return R;
    if (errno != EINTR) return -1;
  }
}

int64_t THandleStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  size_t N = static_cast<size_t>(std::min<int64_t>(Count, SSIZE_MAX));
  for (;;) {
    ssize_t R = ::write(FHandle, Buffer, N);
    if (R >= 0) return R;
    if (errno != EINTR) return -1;
  }
}

int64_t THandleStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  static const int Whence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
  return ::lseek(FHandle, static_cast<off_t>(Offset), Whence[Origin]);
}

void THandleStream::SetSize(int64_t NewSize) {
  Seek(NewSize, soBeginning);
  if (NewSize < 0 || ::ftruncate(FHandle, static_cast<off_t>(NewSize)) != 0)
    throw EStreamError(u"Stream.SetSize error");
}

TFileStream::TFileStream(const String& AFileName, uint16_t Mode, uint32_t Rights)
    : THandleStream(INVALID_HANDLE_VALUE) {
  if ((Mode & fmCreate) == fmCreate) {
    uint32_t ShareMode = Mode & 0xFF;
    if (ShareMode == 0xFF) ShareMode = fmShareExclusive;  // $FFFF passed as Mode
    FHandle = FileCreate(AFileName, ShareMode, Rights);
    if (FHandle == INVALID_HANDLE_VALUE) {
      int E = errno;
      throw EFCreateError(u"Cannot create file \"" + ExpandFileName(AFileName) + u"\". " +
                          FileErrorMessage(E, AFileName));
    }
  } else {
    FHandle = FileOpen(AFileName, Mode);
    if (FHandle == INVALID_HANDLE_VALUE) {
      int E = errno;
      throw EFOpenError(u"Cannot open file \"" + ExpandFileName(AFileName) + u"\". " +
                        FileErrorMessage(E, AFileName));
    }
  }
  FFileName = AFileName;
}

TFileStream::~TFileStream() {
  if (FHandle != INVALID_HANDLE_VALUE) FileClose(FHandle);
}

// ---------------------------------------------------------------------------
// Text writer and reader
// ---------------------------------------------------------------------------

TStreamWriter::TStreamWriter(TStream& Stream, TEncoding* Encoding, bool OwnsStream)
    : FStream(&Stream), FEncoding(Encoding ? Encoding : TEncoding::UTF8()) {
  if (OwnsStream) FOwned.reset(&Stream);
  Init();
}

TStreamWriter::TStreamWriter(const String& FileName, bool Append, TEncoding* Encoding)
    : FStream(nullptr), FEncoding(Encoding ? Encoding : TEncoding::UTF8()) {
  if (Append && FileExists(FileName)) {
    FOwned = std::make_unique<TFileStream>(FileName, fmOpenWrite | fmShareDenyWrite);
    FOwned->Seek(0, soEnd);
  } else {
    FOwned = std::make_unique<TFileStream>(FileName, fmCreate | fmShareDenyWrite);
  }
  FStream = FOwned.get();
  Init();
}

void TStreamWriter::Init() {
  if (FStream->Position() == 0) {
    TBytes Preamble = FEncoding->GetPreamble();
    if (!Preamble.empty()) FStream->WriteBuffer(Preamble.data(), static_cast<int64_t>(Preamble.size()));
  }
}

TStreamWriter::~TStreamWriter() {
  try {
    Close();
  } catch (const std::exception&) {
    // A destructor cannot report a failed last write; Close and Flush can.
  }
}

void TStreamWriter::Write(const String& S) {
  if (!FStream) return;
  TBytes B = FEncoding->GetBytes(S);
  FBuffer.insert(FBuffer.end(), B.begin(), B.end());
  if (FAutoFlush || FBuffer.size() >= 4096) Flush();
}

void TStreamWriter::WriteLine(const String& S) { Write(S + FNewLine); }

void TStreamWriter::Flush() {
  if (!FStream || FBuffer.empty()) return;
  TBytes B;
  B.swap(FBuffer);
  FStream->WriteBuffer(B.data(), static_cast<int64_t>(B.size()));
}

void TStreamWriter::Close() {
  Flush();
  FStream = nullptr;
  FOwned.reset();
}

TStreamReader::TStreamReader(TStream& Stream, TEncoding* Encoding, bool OwnsStream)
    : FStream(&Stream), FEncoding(Encoding) {
  if (OwnsStream) FOwned.reset(&Stream);
}

TStreamReader::TStreamReader(const String& FileName, TEncoding* Encoding)
    : FOwned(std::make_unique<TFileStream>(FileName, fmOpenRead | fmShareDenyWrite)), FEncoding(Encoding) {
  FStream = FOwned.get();
}

TStreamReader::~TStreamReader() = default;

void TStreamReader::Load() {
  if (FLoaded) return;
  FLoaded = true;
  int64_t Avail = std::max<int64_t>(0, FStream->Size() - FStream->Position());
  TBytes Bytes(static_cast<size_t>(Avail));
  int64_t Got = 0;
  while (Got < Avail) {
    int64_t N = FStream->Read(Bytes.data() + Got, Avail - Got);
    if (N <= 0) break;
    Got += N;
  }
  Bytes.resize(static_cast<size_t>(Got));
  size_t Skip = TEncoding::GetBufferEncoding(Bytes, FEncoding, TEncoding::Default());
  FText = FEncoding->GetString(Bytes, Skip, Bytes.size() - Skip);
}

String TStreamReader::ReadLine() {
  Load();
  size_t Start = FPos, N = FText.size();
  while (FPos < N && FText[FPos] != u'\r' && FText[FPos] != u'\n') ++FPos;
  String Line = FText.substr(Start, FPos - Start);
  if (FPos < N && FText[FPos] == u'\r') ++FPos;
  if (FPos < N && FText[FPos] == u'\n') ++FPos;
  return Line;
}

String TStreamReader::ReadToEnd() {
  Load();
  String Rest = FText.substr(FPos);
  FPos = FText.size();
  return Rest;
}

bool TStreamReader::EndOfStream() {
  Load();
  return FPos >= FText.size();
}

TEncoding* TStreamReader::CurrentEncoding() {
  Load();
  return FEncoding;
}

// ---------------------------------------------------------------------------
// TStrings
// ---------------------------------------------------------------------------

void TStrings::Error(const String& Msg, int32_t Data) { throw EStringListError(Format(Msg, {Data})); }

void TStrings::Put(int32_t Index, const String& S) {
  TObject* TempObject = GetObject(Index);
  TUpdateScope U(*this);
  Delete(Index);
  InsertObject(Index, S, TempObject);
}

TObject* TStrings::GetObject(int32_t) const { return nullptr; }

void TStrings::PutObject(int32_t, TObject*) {}

void TStrings::InsertObject(int32_t Index, const String& S, TObject* AObject) {
  Insert(Index, S);
  PutObject(Index, AObject);
}

int32_t TStrings::Add(const String& S) {
  int32_t Result = GetCount();
  Insert(Result, S);
  return Result;
}

int32_t TStrings::AddObject(const String& S, TObject* AObject) {
  int32_t Result = Add(S);
  PutObject(Result, AObject);
  return Result;
}

void TStrings::Exchange(int32_t Index1, int32_t Index2) {
  TUpdateScope U(*this);
  String TempString = Get(Index1);
  TObject* TempObject = GetObject(Index1);
  Put(Index1, Get(Index2));
  PutObject(Index1, GetObject(Index2));
  Put(Index2, TempString);
  PutObject(Index2, TempObject);
}

void TStrings::Move(int32_t CurIndex, int32_t NewIndex) {
  if (CurIndex == NewIndex) return;
  TUpdateScope U(*this);
  String TempString = Get(CurIndex);
  TObject* TempObject = GetObject(CurIndex);
  PutObject(CurIndex, nullptr);  // so that an owning list does not free it
  Delete(CurIndex);
  InsertObject(NewIndex, TempString, TempObject);
}

int32_t TStrings::IndexOf(const String& S) const {
  for (int32_t I = 0, N = GetCount(); I < N; ++I)
    if (CompareStrings(Get(I), S) == 0) return I;
  return -1;
}

int32_t TStrings::IndexOfName(const String& Name) const {
  for (int32_t I = 0, N = GetCount(); I < N; ++I) {
    String S = Get(I);
    size_t P = S.find(FNameValueSeparator);
    if (P != String::npos && CompareStrings(S.substr(0, P), Name) == 0) return I;
  }
  return -1;
}

int32_t TStrings::IndexOfObject(const TObject* AObject) const {
  for (int32_t I = 0, N = GetCount(); I < N; ++I)
    if (GetObject(I) == AObject) return I;
  return -1;
}

void TStrings::Assign(const TStrings& Source) {
  if (&Source == this) return;
  TUpdateScope U(*this);
  Clear();
  FNameValueSeparator = Source.FNameValueSeparator;
  FQuoteChar = Source.FQuoteChar;
  FDelimiter = Source.FDelimiter;
  FLineBreak = Source.FLineBreak;
  FStrictDelimiter = Source.FStrictDelimiter;
  FWriteBOM = Source.FWriteBOM;
  FDefaultEncoding = Source.FDefaultEncoding;
  AddStrings(Source);
}

void TStrings::AddStrings(const TStrings& Strings) {
  TUpdateScope U(*this);
  // A copy first, so that adding a list to itself adds each item once.
  int32_t N = Strings.GetCount();
  std::vector<std::pair<String, TObject*>> Items;
  Items.reserve(static_cast<size_t>(N));
  for (int32_t I = 0; I < N; ++I) Items.emplace_back(Strings.Get(I), Strings.GetObject(I));
  for (auto& It : Items) AddObject(It.first, It.second);
}

int32_t TStrings::CompareStrings(const String& S1, const String& S2) const { return AnsiCompareText(S1, S2); }

bool TStrings::Equals(const TStrings& Other) const {
  int32_t N = GetCount();
  if (N != Other.GetCount()) return false;
  for (int32_t I = 0; I < N; ++I)
    if (Get(I) != Other.Get(I)) return false;
  return true;
}

String TStrings::ExtractName(const String& S) const {
  size_t P = S.find(FNameValueSeparator);
  return P == String::npos ? String() : S.substr(0, P);
}

String TStrings::Names(int32_t Index) const { return ExtractName(Get(Index)); }

String TStrings::Values(const String& Name) const {
  int32_t I = IndexOfName(Name);
  if (I < 0) return String();
  String S = Get(I);
  return S.substr(S.find(FNameValueSeparator) + 1);
}

void TStrings::SetValues(const String& Name, const String& Value) {
  int32_t I = IndexOfName(Name);
  if (!Value.empty()) {
    if (I < 0) I = Add(String());
    Put(I, Name + FNameValueSeparator + Value);
  } else if (I >= 0) {
    Delete(I);
  }
}

String TStrings::ValueFromIndex(int32_t Index) const {
  if (Index < 0) return String();
  String S = Get(Index);
  size_t P = S.find(FNameValueSeparator);
  return P == String::npos ? String() : S.substr(P + 1);
}

void TStrings::SetValueFromIndex(int32_t Index, const String& Value) {
  if (!Value.empty()) {
    if (Index < 0) Index = Add(String());
    Put(Index, Names(Index) + FNameValueSeparator + Value);
  } else if (Index >= 0) {
    Delete(Index);
  }
}

String TStrings::GetTextStr() const {
  String Result;
  int32_t N = GetCount();
  for (int32_t I = 0; I < N; ++I) {
    Result += Get(I);
    Result += FLineBreak;
  }
  return Result;
}

void TStrings::SetTextStr(const String& Value) {
  TUpdateScope U(*this);
  Clear();
  size_t End = TextEnd(Value), P = 0;
  if (FLineBreak == u"\r\n" || FLineBreak.empty()) {
    while (P < End) {
      size_t Start = P;
      while (P < End && Value[P] != u'\n' && Value[P] != u'\r') ++P;
      Add(Value.substr(Start, P - Start));
      if (P < End && Value[P] == u'\r') ++P;
      if (P < End && Value[P] == u'\n') ++P;
    }
  } else {
    while (P < End) {
      size_t LB = Value.find(FLineBreak, P);
      if (LB == String::npos || LB >= End) LB = End;
      Add(Value.substr(P, LB - P));
      P = LB < End ? LB + FLineBreak.size() : End;
    }
  }
}

String TStrings::DelimitedText() const { return BuildDelimitedText(FDelimiter, FQuoteChar); }

String TStrings::BuildDelimitedText(Char Delim, Char Quote) const {
  int32_t N = GetCount();
  if (N == 1 && Get(0).empty()) return String(2, Quote);
  String Result;
  for (int32_t I = 0; I < N; ++I) {
    String S = Get(I);
    bool NeedsQuotes = false;
    for (Char C : S) {
      if (C == u'\0') break;
      if (C == Quote || C == Delim || (!FStrictDelimiter && IsBlank(C))) {
        NeedsQuotes = true;
        break;
      }
    }
    if (NeedsQuotes) S = AnsiQuotedStr(S, Quote);
    if (I > 0) Result += Delim;
    Result += S;
  }
  return Result;
}

void TStrings::SetDelimitedText(const String& Value) {
  TUpdateScope U(*this);
  Clear();
  size_t End = TextEnd(Value), P = 0;
  auto SkipBlanks = [&] {
    if (!FStrictDelimiter)
      while (P < End && IsBlank(Value[P])) ++P;
  };
  SkipBlanks();
  while (P < End) {
    String S;
    if (Value[P] == FQuoteChar) {
      S = ExtractQuoted(Value, End, P, FQuoteChar);
    } else {
      size_t Start = P;
      while (P < End && (FStrictDelimiter || Value[P] > u' ') && Value[P] != FDelimiter) ++P;
      S = Value.substr(Start, P - Start);
    }
    Add(S);
    SkipBlanks();
    if (P < End && Value[P] == FDelimiter) {
      if (P + 1 >= End) Add(String());
      ++P;
      SkipBlanks();
    }
  }
}

// Delimiter and quote as the comma form has them, StrictDelimiter as set.
String TStrings::CommaText() const { return BuildDelimitedText(u',', u'"'); }

void TStrings::SetCommaText(const String& Value) {
  FDelimiter = u',';
  FQuoteChar = u'"';
  SetDelimitedText(Value);
}

void TStrings::BeginUpdate() {
  if (FUpdateCount == 0) SetUpdateState(true);
  ++FUpdateCount;
}

void TStrings::EndUpdate() {
  assert(FUpdateCount > 0 && "EndUpdate without BeginUpdate");
  --FUpdateCount;
  if (FUpdateCount == 0) SetUpdateState(false);
}

void TStrings::SetUpdateState(bool) {}

void TStrings::LoadFromStream(TStream& Stream, TEncoding* Encoding) {
  TUpdateScope U(*this);
  int64_t Avail = std::max<int64_t>(0, Stream.Size() - Stream.Position());
  TBytes Buffer(static_cast<size_t>(Avail));
  int64_t Got = 0;
  while (Got < Avail) {
    int64_t N = Stream.Read(Buffer.data() + Got, Avail - Got);
    if (N <= 0) break;
    Got += N;
  }
  Buffer.resize(static_cast<size_t>(Got));
  size_t Skip = TEncoding::GetBufferEncoding(Buffer, Encoding, FDefaultEncoding);
  FEncoding = Encoding;  // kept, so that saving writes the file back as it was
  SetTextStr(Encoding->GetString(Buffer, Skip, Buffer.size() - Skip));
}

void TStrings::SaveToStream(TStream& Stream, TEncoding* Encoding) {
  if (Encoding == nullptr) Encoding = FEncoding ? FEncoding : FDefaultEncoding;
  TBytes Buffer = Encoding->GetBytes(GetTextStr());
  if (FWriteBOM) {
    TBytes Preamble = Encoding->GetPreamble();
    if (!Preamble.empty()) Stream.WriteBuffer(Preamble.data(), static_cast<int64_t>(Preamble.size()));
  }
  Stream.WriteBuffer(Buffer.data(), static_cast<int64_t>(Buffer.size()));
}

void TStrings::LoadFromFile(const String& FileName, TEncoding* Encoding) {
  TFileStream Stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(Stream, Encoding);
}

void TStrings::SaveToFile(const String& FileName, TEncoding* Encoding) {
  TFileStream Stream(FileName, fmCreate);
  SaveToStream(Stream, Encoding);
}

// ---------------------------------------------------------------------------
// TStringList
// ---------------------------------------------------------------------------

TStringList::~TStringList() {
  OnChange = nullptr;
  OnChanging = nullptr;
  if (FOwnsObjects)
    for (auto& It : FList) delete It.FObject;
  FList.clear();
}

void TStringList::CheckIndex(int32_t Index) const {
  if (Index < 0 || Index >= GetCount()) Error(SListIndexError, Index);
}

String TStringList::Get(int32_t Index) const {
  CheckIndex(Index);
  return FList[static_cast<size_t>(Index)].FString;
}

void TStringList::Put(int32_t Index, const String& S) {
  if (FSorted) Error(SSortedListError, 0);
  CheckIndex(Index);
  Changing();
  FList[static_cast<size_t>(Index)].FString = S;
  Changed();
}

TObject* TStringList::GetObject(int32_t Index) const {
  CheckIndex(Index);
  return FList[static_cast<size_t>(Index)].FObject;
}

void TStringList::PutObject(int32_t Index, TObject* AObject) {
  CheckIndex(Index);
  Changing();
  FList[static_cast<size_t>(Index)].FObject = AObject;
  Changed();
}

void TStringList::InsertObject(int32_t Index, const String& S, TObject* AObject) {
  if (FSorted) Error(SSortedListError, 0);
  if (Index < 0 || Index > GetCount()) Error(SListIndexError, Index);
  InsertItem(Index, S, AObject);
}

void TStringList::InsertItem(int32_t Index, const String& S, TObject* AObject) {
  Changing();
  FList.insert(FList.begin() + Index, TStringItem{S, AObject});
  Changed();
}

void TStringList::Delete(int32_t Index) {
  CheckIndex(Index);
  Changing();
  TObject* Obj = FOwnsObjects ? FList[static_cast<size_t>(Index)].FObject : nullptr;
  FList.erase(FList.begin() + Index);
  delete Obj;
  Changed();
}

void TStringList::Clear() {
  if (FList.empty()) return;
  Changing();
  std::vector<TStringItem> Temp;
  Temp.swap(FList);
  if (FOwnsObjects)
    for (auto& It : Temp) delete It.FObject;
  Changed();
}

int32_t TStringList::AddObject(const String& S, TObject* AObject) {
  int32_t Result = GetCount();
  if (FSorted && Find(S, Result)) {
    switch (FDuplicates) {
      case dupIgnore: return Result;
      case dupError: Error(SDuplicateString, 0);
      case dupAccept: break;
    }
  }
  InsertItem(Result, S, AObject);
  return Result;
}

void TStringList::ExchangeItems(int32_t Index1, int32_t Index2) {
  std::swap(FList[static_cast<size_t>(Index1)], FList[static_cast<size_t>(Index2)]);
}

void TStringList::Exchange(int32_t Index1, int32_t Index2) {
  CheckIndex(Index1);
  CheckIndex(Index2);
  Changing();
  ExchangeItems(Index1, Index2);
  Changed();
}

void TStringList::Move(int32_t CurIndex, int32_t NewIndex) {
  // Refused before the item leaves the list, so a sorted list loses nothing.
  if (CurIndex != NewIndex && FSorted) Error(SSortedListError, 0);
  TStrings::Move(CurIndex, NewIndex);
}

bool TStringList::Find(const String& S, int32_t& Index) const {
  bool Result = false;
  int32_t L = 0, H = GetCount() - 1;
  while (L <= H) {
    int32_t I = static_cast<int32_t>(static_cast<uint32_t>(L + H) >> 1);
    int32_t C = CompareStrings(FList[static_cast<size_t>(I)].FString, S);
    if (C < 0) {
      L = I + 1;
    } else {
      H = I - 1;
      if (C == 0) {
        Result = true;
        if (FDuplicates != dupAccept) L = I;
      }
    }
  }
  Index = L;
  return Result;
}

int32_t TStringList::IndexOf(const String& S) const {
  if (!FSorted) return TStrings::IndexOf(S);
  int32_t Result;
  return Find(S, Result) ? Result : -1;
}

int32_t TStringList::CompareStrings(const String& S1, const String& S2) const {
  return FCaseSensitive ? AnsiCompareStr(S1, S2) : AnsiCompareText(S1, S2);
}

void TStringList::QuickSort(int32_t L, int32_t R, const TStringListSortCompare& Compare) {
  while (L < R) {
    if (R - L == 1) {
      if (Compare(*this, L, R) > 0) ExchangeItems(L, R);
      break;
    }
    int32_t I = L, J = R, P = static_cast<int32_t>(static_cast<uint32_t>(L + R) >> 1);
    do {
      // The bounds only matter for a compare that is not consistent (item P against
      // itself not 0); they keep such a sort inside the list.
      while (I < R && Compare(*this, I, P) < 0) ++I;
      while (J > L && Compare(*this, J, P) > 0) --J;
      if (I <= J) {
        if (I != J) ExchangeItems(I, J);
        if (P == I) P = J;
        else if (P == J) P = I;
        ++I;
        --J;
      }
    } while (I <= J);
    if (J - L > R - I) {
      if (I < R) QuickSort(I, R, Compare);
      R = J;
    } else {
      if (L < J) QuickSort(L, J, Compare);
      L = I;
    }
  }
}

void TStringList::CustomSort(const TStringListSortCompare& Compare) {
  if (FSorted || GetCount() <= 1) return;
  Changing();
  QuickSort(0, GetCount() - 1, Compare);
  Changed();
}

void TStringList::Sort() {
  CustomSort([](TStringList& List, int32_t I, int32_t J) {
    return List.CompareStrings(List.FList[static_cast<size_t>(I)].FString, List.FList[static_cast<size_t>(J)].FString);
  });
}

void TStringList::SetSorted(bool Value) {
  if (FSorted == Value) return;
  if (Value) Sort();
  FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
  if (FCaseSensitive == Value) return;
  FCaseSensitive = Value;
  if (FSorted) {
    FSorted = false;
    SetSorted(true);
  }
}

void TStringList::Assign(const TStrings& Source) {
  if (&Source == this) return;
  if (auto* SL = dynamic_cast<const TStringList*>(&Source)) {
    FCaseSensitive = SL->FCaseSensitive;
    FDuplicates = SL->FDuplicates;
    FSorted = SL->FSorted;
  }
  TStrings::Assign(Source);
}

void TStringList::Changed() {
  if (FUpdateCount == 0 && OnChange) OnChange(this);
}

void TStringList::Changing() {
  if (FUpdateCount == 0 && OnChanging) OnChanging(this);
}

void TStringList::SetUpdateState(bool Updating) {
  if (Updating) Changing();
  else Changed();
}

// ---------------------------------------------------------------------------
// TPointerList
// ---------------------------------------------------------------------------

void TPointerList::Error(const String& Msg, int32_t Data) { throw EListError(Format(Msg, {Data})); }

void TPointerList::Grow() {
  int32_t Delta = FCapacity > 64 ? FCapacity / 4 : (FCapacity > 8 ? 16 : 4);
  SetCapacity(FCapacity + Delta);
}

void TPointerList::SetCapacity(int32_t NewCapacity) {
  if (NewCapacity < Count()) Error(SListCapacityError, NewCapacity);
  if (NewCapacity != FCapacity) {
    if (NewCapacity < FCapacity) FList.shrink_to_fit();
    FList.reserve(static_cast<size_t>(NewCapacity));
    FCapacity = NewCapacity;
  }
}

void TPointerList::SetCount(int32_t NewCount) {
  if (NewCount < 0) Error(SListCountError, NewCount);
  if (NewCount > FCapacity) SetCapacity(NewCount);
  FList.resize(static_cast<size_t>(NewCount), nullptr);
}

int32_t TPointerList::Add(void* Item) {
  int32_t Result = Count();
  if (Result == FCapacity) Grow();
  FList.push_back(Item);
  return Result;
}

void TPointerList::Insert(int32_t Index, void* Item) {
  if (Index < 0 || Index > Count()) Error(SListIndexError, Index);
  if (Count() == FCapacity) Grow();
  FList.insert(FList.begin() + Index, Item);
}

void* TPointerList::Get(int32_t Index) const {
  if (Index < 0 || Index >= Count()) Error(SListIndexError, Index);
  return FList[static_cast<size_t>(Index)];
}

void TPointerList::Put(int32_t Index, void* Item) {
  if (Index < 0 || Index >= Count()) Error(SListIndexError, Index);
  FList[static_cast<size_t>(Index)] = Item;
}

void TPointerList::Delete(int32_t Index) {
  if (Index < 0 || Index >= Count()) Error(SListIndexError, Index);
  FList.erase(FList.begin() + Index);
}

int32_t TPointerList::Remove(void* Item) {
  int32_t Result = IndexOf(Item);
  if (Result >= 0) Delete(Result);
  return Result;
}

void* TPointerList::Extract(void* Item) {
  int32_t I = IndexOf(Item);
  if (I < 0) return nullptr;
  Delete(I);
  return Item;
}

void TPointerList::Clear() {
  FList.clear();
  SetCapacity(0);
}

int32_t TPointerList::IndexOf(const void* Item) const {
  for (size_t I = 0; I < FList.size(); ++I)
    if (FList[I] == Item) return static_cast<int32_t>(I);
  return -1;
}

void TPointerList::Exchange(int32_t Index1, int32_t Index2) {
  if (Index1 < 0 || Index1 >= Count()) Error(SListIndexError, Index1);
  if (Index2 < 0 || Index2 >= Count()) Error(SListIndexError, Index2);
  std::swap(FList[static_cast<size_t>(Index1)], FList[static_cast<size_t>(Index2)]);
}

void TPointerList::Move(int32_t CurIndex, int32_t NewIndex) {
  if (CurIndex == NewIndex) return;
  if (NewIndex < 0 || NewIndex >= Count()) Error(SListIndexError, NewIndex);
  void* Item = Get(CurIndex);
  FList.erase(FList.begin() + CurIndex);
  FList.insert(FList.begin() + NewIndex, Item);
}

void TPointerList::Pack() {
  FList.erase(std::remove(FList.begin(), FList.end(), nullptr), FList.end());
}

void TPointerList::Sort(const TListSortCompare& Compare) {
  // Delphi's quicksort on the pivot's value.
  std::function<void(int32_t, int32_t)> QuickSort = [&](int32_t L, int32_t R) {
    int32_t I;
    do {
      I = L;
      int32_t J = R;
      void* P = FList[static_cast<size_t>(static_cast<uint32_t>(L + R) >> 1)];
      do {
        while (I < R && Compare(FList[static_cast<size_t>(I)], P) < 0) ++I;
        while (J > L && Compare(FList[static_cast<size_t>(J)], P) > 0) --J;
        if (I <= J) {
          if (I != J) std::swap(FList[static_cast<size_t>(I)], FList[static_cast<size_t>(J)]);
          ++I;
          --J;
        }
      } while (I <= J);
      if (L < J) QuickSort(L, J);
      L = I;
    } while (I < R);
  };
  if (Count() > 1) QuickSort(0, Count() - 1);
}

// ===========================================================================
// The object model
// ===========================================================================

namespace {

const char16_t* const SAssignError = u"Cannot assign a %s to a %s";
const char16_t* const SInvalidName = u"'%s' is not a valid component name";
const char16_t* const SDuplicateName = u"A component named %s already exists";
const char16_t* const SDuplicateClass = u"A class named %s already exists";
const char16_t* const SClassNotFound = u"Class %s not found";
const char16_t* const SNoFactory = u"Cannot create an instance of %s";

bool IsIdentStart(Char C) { return (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z') || C == u'_'; }
bool IsIdentChar(Char C) { return IsIdentStart(C) || (C >= u'0' && C <= u'9'); }

// The C++ name of a type without its namespaces.
String DemangledName(const std::type_info& Type) {
  int Status = 0;
  char* Name = abi::__cxa_demangle(Type.name(), nullptr, nullptr, &Status);
  std::string S = Status == 0 && Name ? Name : Type.name();
  std::free(Name);
  size_t Template = S.find('<');
  size_t Colon = S.rfind("::", Template);
  if (Colon != std::string::npos) S.erase(0, Colon + 2);
  return UTF8ToUTF16(S);
}

template <typename T>
void EraseOne(std::vector<T*>& List, const T* Item) {
  auto It = std::find(List.begin(), List.end(), Item);
  if (It != List.end()) List.erase(It);
}

}  // namespace

// ---------------------------------------------------------------------------
// TFiler, TPersistent
// ---------------------------------------------------------------------------

void TFiler::CallDefineProperties(TPersistent& Instance, TFiler& Filer) { Instance.DefineProperties(Filer); }

void TPersistent::Assign(TPersistent* Source) {
  if (Source)
    Source->AssignTo(this);
  else
    AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* Dest) { Dest->AssignError(this); }

void TPersistent::AssignError(TPersistent* Source) {
  String SourceName = Source ? Source->ClassName() : String(u"nil");
  throw EConvertError(Format(SAssignError, {SourceName, ClassName()}));
}

void TPersistent::DefineProperties(TFiler&) {}

TPersistent* TPersistent::GetOwner() { return nullptr; }

String TPersistent::GetNamePath() {
  String Result = ClassName();
  if (TPersistent* Owner = GetOwner()) {
    String S = Owner->GetNamePath();
    if (!S.empty()) Result = S + u"." + Result;
  }
  return Result;
}

String TPersistent::ClassName() const { return ClassNameOf(typeid(*this)); }

String ClassNameOf(const std::type_info& Type) {
  if (TPersistentClass Meta = ClassOf(Type)) return Meta->ClassName();
  return DemangledName(Type);
}

// ---------------------------------------------------------------------------
// TComponent
// ---------------------------------------------------------------------------

bool IsValidIdent(const String& Ident, bool AllowDots) {
  if (Ident.empty()) return false;
  bool Start = true;
  for (Char C : Ident) {
    if (Start) {
      if (!IsIdentStart(C)) return false;
      Start = false;
    } else if (C == u'.' && AllowDots) {
      Start = true;
    } else if (!IsIdentChar(C)) {
      return false;
    }
  }
  return !Start;
}

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  Destroying();
  RemoveFreeNotifications();
  DestroyComponents();
  if (FOwner) FOwner->RemoveComponent(this);
}

TComponent* TComponent::Components(int32_t Index) const {
  if (Index < 0 || Index >= ComponentCount()) throw EListError(Format(SListIndexError, {Index}));
  return FComponents[static_cast<size_t>(Index)];
}

int32_t TComponent::ComponentIndex() const {
  if (!FOwner) return -1;
  auto& L = FOwner->FComponents;
  auto It = std::find(L.begin(), L.end(), this);
  return It == L.end() ? -1 : static_cast<int32_t>(It - L.begin());
}

void TComponent::SetComponentIndex(int32_t Value) {
  if (!FOwner) return;
  int32_t Cur = ComponentIndex();
  if (Cur < 0) return;
  int32_t Count = FOwner->ComponentCount();
  if (Value < 0) Value = 0;
  if (Value >= Count) Value = Count - 1;
  if (Value == Cur) return;
  auto& L = FOwner->FComponents;
  L.erase(L.begin() + Cur);
  L.insert(L.begin() + Value, this);
}

TComponent* TComponent::FindComponent(const String& AName) const {
  if (AName.empty()) return nullptr;
  for (TComponent* C : FComponents)
    if (SameText(C->FName, AName)) return C;
  return nullptr;
}

void TComponent::SetName(const String& NewName) {
  if (FName == NewName) return;
  if (!NewName.empty() && !IsValidIdent(NewName)) throw EComponentError(Format(SInvalidName, {NewName}));
  if (FOwner)
    FOwner->ValidateRename(this, FName, NewName);
  else
    ValidateRename(nullptr, FName, NewName);
  SetReference(false);
  ChangeName(NewName);
  SetReference(true);
}

void TComponent::ValidateRename(TComponent* AComponent, const String& CurName, const String& NewName) {
  // Inserting a component checks its name too, so the owner's names stay unique.
  if (AComponent && !SameText(CurName, NewName)) {
    TComponent* Other = FindComponent(NewName);
    if (Other && Other != AComponent) throw EComponentError(Format(SDuplicateName, {NewName}));
  }
}

void TComponent::ValidateContainer(TComponent* AComponent) { AComponent->ValidateInsert(this); }

void TComponent::ValidateInsert(TComponent*) {}

void TComponent::SetReference(bool) {}

void TComponent::Insert(TComponent* AComponent) {
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
}

void TComponent::Remove(TComponent* AComponent) {
  EraseOne(FComponents, AComponent);
  AComponent->FOwner = nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent) {
  assert(AComponent && AComponent != this && "a component cannot own itself");
  if (AComponent->FOwner == this) return;
  AComponent->ValidateContainer(this);
  ValidateRename(AComponent, String(), AComponent->FName);
  if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
  Insert(AComponent);
  AComponent->SetReference(true);
  if (FComponentState.Contains(csDesigning)) AComponent->SetDesigning(true);
  Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->FOwner != this) return;
  ValidateRename(AComponent, AComponent->FName, String());
  Notification(AComponent, opRemove);
  AComponent->SetReference(false);
  Remove(AComponent);
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    TComponent* Instance = FComponents.back();
    // Components that others watch leave with a notification; the rest silently, since
    // their owner goes with them.
    if (Instance->FComponentState.Contains(csFreeNotification) ||
        (FComponentState.Contains(csDesigning) && FComponentState.Contains(csInline)))
      RemoveComponent(Instance);
    else
      Remove(Instance);
    delete Instance;
  }
}

void TComponent::Destroying() {
  if (FComponentState.Contains(csDestroying)) return;
  FComponentState.Include(csDestroying);
  for (TComponent* C : FComponents) C->Destroying();
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  if (Operation == opRemove && AComponent) RemoveFreeNotification(AComponent);
  int32_t I = ComponentCount() - 1;
  while (I >= 0) {
    FComponents[static_cast<size_t>(I)]->Notification(AComponent, Operation);
    --I;
    // A notified component may have freed others.
    if (I >= ComponentCount()) I = ComponentCount() - 1;
  }
}

void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this) return;
  if (!FOwner || AComponent->FOwner != FOwner) {
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end()) {
      FFreeNotifies.push_back(AComponent);
      AComponent->FreeNotification(this);
    }
  }
  FComponentState.Include(csFreeNotification);
}

void TComponent::RemoveNotification(TComponent* AComponent) { EraseOne(FFreeNotifies, AComponent); }

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (!AComponent) return;
  RemoveNotification(AComponent);
  AComponent->RemoveNotification(this);
}

void TComponent::RemoveFreeNotifications() {
  while (!FFreeNotifies.empty()) {
    TComponent* Listener = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    Listener->Notification(this, opRemove);
    // Also when the listener's Notification did not reach TComponent's.
    Listener->RemoveNotification(this);
  }
}

void TComponent::Updating() { FComponentState.Include(csUpdating); }
void TComponent::Updated() { FComponentState.Exclude(csUpdating); }

void TComponent::SetSubComponent(bool IsSubComponent) {
  if (IsSubComponent)
    FComponentStyle.Include(csSubComponent);
  else
    FComponentStyle.Exclude(csSubComponent);
}

void TComponent::SetDesigning(bool Value, bool SetChildren) {
  if (Value)
    FComponentState.Include(csDesigning);
  else
    FComponentState.Exclude(csDesigning);
  if (SetChildren)
    for (TComponent* C : FComponents) C->SetDesigning(Value);
}

void TComponent::SetInline(bool Value) {
  if (Value)
    FComponentState.Include(csInline);
  else
    FComponentState.Exclude(csInline);
}

void TComponent::SetAncestor(bool Value) {
  if (Value)
    FComponentState.Include(csAncestor);
  else
    FComponentState.Exclude(csAncestor);
  for (TComponent* C : FComponents) C->SetAncestor(Value);
}

void TComponent::Loaded() { FComponentState.Exclude(csLoading); }

void TComponent::GetChildren(const TGetChildProc&, TComponent*) {}
TComponent* TComponent::GetChildOwner() { return nullptr; }
TComponent* TComponent::GetChildParent() { return this; }
void TComponent::SetChildOrder(TComponent*, int32_t) {}
TComponent* TComponent::GetParentComponent() const { return nullptr; }
bool TComponent::HasParent() const { return false; }
void TComponent::SetParentComponent(TComponent*) {}

String TComponent::GetNamePath() { return FName; }

void TComponent::DefineProperties(TFiler& Filer) { TPersistent::DefineProperties(Filer); }
void TComponent::ReadState(TReader&) { throw ENotImplemented(u"TComponent::ReadState"); }
void TComponent::WriteState(TWriter&) { throw ENotImplemented(u"TComponent::WriteState"); }
TPersistent* TComponent::GetOwner() { return FOwner; }

// ---------------------------------------------------------------------------
// The global component lookup
// ---------------------------------------------------------------------------

namespace {
std::vector<TFindGlobalComponent>& FindGlobalComponentProcs() {
  static std::vector<TFindGlobalComponent> Procs;
  return Procs;
}
}  // namespace

void RegisterFindGlobalComponentProc(TFindGlobalComponent AFindGlobalComponent) {
  auto& Procs = FindGlobalComponentProcs();
  if (AFindGlobalComponent && std::find(Procs.begin(), Procs.end(), AFindGlobalComponent) == Procs.end())
    Procs.push_back(AFindGlobalComponent);
}

void UnregisterFindGlobalComponentProc(TFindGlobalComponent AFindGlobalComponent) {
  auto& Procs = FindGlobalComponentProcs();
  Procs.erase(std::remove(Procs.begin(), Procs.end(), AFindGlobalComponent), Procs.end());
}

TComponent* FindGlobalComponent(const String& Name) {
  // A copy: a hook may register or unregister others.
  std::vector<TFindGlobalComponent> Procs = FindGlobalComponentProcs();
  for (TFindGlobalComponent P : Procs)
    if (TComponent* C = P(Name)) return C;
  return nullptr;
}

// ---------------------------------------------------------------------------
// The class registry
// ---------------------------------------------------------------------------

TPersistent* TMetaClass::Create(TComponent* Owner) const {
  if (!FFactory) throw EFilerError(Format(SNoFactory, {FClassName}));
  return FFactory(Owner);
}

bool TMetaClass::InheritsFrom(TPersistentClass Other) const {
  if (!Other) return false;
  if (Other == this || *Other->FType == *FType) return true;
  return Other->FCatches(FThrowNull);
}

class TClassRegistry {
 public:
  static TClassRegistry& Instance() {
    static TClassRegistry R;
    return R;
  }

  TPersistentClass Register(std::unique_ptr<TMetaClass> Meta) {
    auto& Named = FByName[Meta->FClassName];
    for (TMetaClass* M : Named)
      if (*M->FType == *Meta->FType) return M;
    Meta->FGroup = GroupFor(Meta.get());
    for (TMetaClass* M : Named)
      if (M->FGroup == Meta->FGroup) throw EFilerError(Format(SDuplicateClass, {Meta->FClassName}));
    TMetaClass* M = Meta.get();
    FClasses.push_back(std::move(Meta));
    Named.push_back(M);
    FByType.emplace(std::type_index(*M->FType), M);
    return M;
  }

  void Alias(TPersistentClass AClass, const String& Alias) {
    TMetaClass* M = Find(AClass);
    if (!M) return;
    auto& Named = FByName[Alias];
    if (std::find(Named.begin(), Named.end(), M) != Named.end()) return;
    for (TMetaClass* Other : Named)
      if (Other->FGroup == M->FGroup) throw EFilerError(Format(SDuplicateClass, {Alias}));
    Named.push_back(M);
  }

  void Unregister(TPersistentClass AClass) {
    TMetaClass* M = Find(AClass);
    if (!M) return;
    for (auto& [Name, Named] : FByName) EraseOne(Named, M);
    auto It = FByType.find(std::type_index(*M->FType));
    if (It != FByType.end() && It->second == M) FByType.erase(It);
    // The metaclass itself stays: callers may still hold it.
  }

  TPersistentClass Get(const String& Name) const {
    auto It = FByName.find(Name);
    if (It == FByName.end() || It->second.empty()) return nullptr;
    const auto& Named = It->second;
    if (FActive) {
      for (TMetaClass* M : Named)
        if (M->FGroup == FActive) return M;
      for (TMetaClass* M : Named)
        if (!M->FGroup) return M;
      return nullptr;
    }
    for (TMetaClass* M : Named)
      if (!M->FGroup) return M;
    return Named.front();
  }

  TPersistentClass OfType(const std::type_info& Type) const {
    auto It = FByType.find(std::type_index(Type));
    return It == FByType.end() ? nullptr : It->second;
  }

  void StartGroup(TPersistentClass AClass) {
    if (!AClass) return;
    AddRule(AClass, AClass);
  }

  void GroupDescendents(TPersistentClass AClass, TPersistentClass AGroup) {
    if (!AClass || !AGroup) return;
    TPersistentClass Root = AGroup->FGroup ? AGroup->FGroup : AGroup;
    AddRule(AClass, Root);
  }

  void Activate(TPersistentClass AClass) { FActive = AClass ? AClass->FGroup : nullptr; }
  TPersistentClass Active() const { return FActive; }

 private:
  struct TRule {
    TPersistentClass FClass;
    TPersistentClass FGroup;
  };

  TMetaClass* Find(TPersistentClass AClass) const {
    for (const auto& M : FClasses)
      if (M.get() == AClass) return M.get();
    return nullptr;
  }

  void AddRule(TPersistentClass AClass, TPersistentClass AGroup) {
    for (TRule& R : FRules)
      if (R.FClass == AClass) {
        R.FGroup = AGroup;
        Regroup();
        return;
      }
    FRules.push_back({AClass, AGroup});
    Regroup();
  }

  void Regroup() {
    for (const auto& M : FClasses) M->FGroup = GroupFor(M.get());
    // A group root belongs to its own group.
    for (const TRule& R : FRules)
      if (TMetaClass* M = Find(R.FClass); M && R.FClass == R.FGroup) M->FGroup = M;
  }

  // The group of the nearest rule whose class M derives from.
  TPersistentClass GroupFor(const TMetaClass* M) const {
    const TRule* Best = nullptr;
    for (const TRule& R : FRules)
      if (M->InheritsFrom(R.FClass) && (!Best || R.FClass->InheritsFrom(Best->FClass))) Best = &R;
    return Best ? Best->FGroup : nullptr;
  }

  std::vector<std::unique_ptr<TMetaClass>> FClasses;
  std::unordered_map<String, std::vector<TMetaClass*>> FByName;
  std::unordered_map<std::type_index, TMetaClass*> FByType;
  std::vector<TRule> FRules;
  TPersistentClass FActive = nullptr;
};

TPersistentClass LmrClassRegistry::Register(std::unique_ptr<TMetaClass> Meta) {
  return TClassRegistry::Instance().Register(std::move(Meta));
}

void RegisterClassAlias(TPersistentClass AClass, const String& Alias) {
  TClassRegistry::Instance().Alias(AClass, Alias);
}
void UnRegisterClass(TPersistentClass AClass) { TClassRegistry::Instance().Unregister(AClass); }
TPersistentClass GetClass(const String& AClassName) { return TClassRegistry::Instance().Get(AClassName); }

TPersistentClass FindClass(const String& AClassName) {
  TPersistentClass C = GetClass(AClassName);
  if (!C) throw EClassNotFound(Format(SClassNotFound, {AClassName}));
  return C;
}

TPersistentClass ClassOf(const std::type_info& Type) { return TClassRegistry::Instance().OfType(Type); }
TPersistentClass ClassTypeOf(const TPersistent* Instance) {
  return Instance ? ClassOf(typeid(*Instance)) : nullptr;
}

void StartClassGroup(TPersistentClass AClass) { TClassRegistry::Instance().StartGroup(AClass); }
void GroupDescendentsWith(TPersistentClass AClass, TPersistentClass AClassGroup) {
  TClassRegistry::Instance().GroupDescendents(AClass, AClassGroup);
}
void ActivateClassGroup(TPersistentClass AClass) { TClassRegistry::Instance().Activate(AClass); }
TPersistentClass ActiveClassGroup() { return TClassRegistry::Instance().Active(); }
TPersistentClass ClassGroupOf(TPersistentClass AClass) { return AClass ? AClass->Group() : nullptr; }

// ---------------------------------------------------------------------------
// Collections
// ---------------------------------------------------------------------------

namespace {
const char16_t* const SInvalidProperty = u"Invalid property value";
}

TCollectionItem::TCollectionItem(TCollection* Collection) { TCollectionItem::SetCollection(Collection); }

TCollectionItem::~TCollectionItem() {
  if (FCollection) FCollection->RemoveItem(this);
}

void TCollectionItem::SetCollection(TCollection* Value) {
  if (FCollection == Value) return;
  // Refused before it leaves its collection, so that it stays where it was.
  if (Value && !Value->FItemClass.IsInstance(this)) throw EListError(SInvalidProperty);
  if (FCollection) FCollection->RemoveItem(this);
  if (Value) Value->InsertItem(this);
}

int32_t TCollectionItem::Index() const {
  if (!FCollection) return -1;
  auto& L = FCollection->FItems;
  auto It = std::find(L.begin(), L.end(), this);
  return It == L.end() ? -1 : static_cast<int32_t>(It - L.begin());
}

void TCollectionItem::SetIndex(int32_t Value) {
  int32_t Cur = Index();
  if (Cur < 0) return;
  int32_t Last = FCollection->Count() - 1;
  if (Value < 0) Value = 0;
  if (Value > Last) Value = Last;
  if (Value == Cur) return;
  auto& L = FCollection->FItems;
  L.erase(L.begin() + Cur);
  L.insert(L.begin() + Value, this);
  Changed(true);
}

void TCollectionItem::SetDisplayName(const String&) { Changed(false); }

String TCollectionItem::GetDisplayName() { return ClassName(); }

String TCollectionItem::GetNamePath() {
  if (!FCollection) return ClassName();
  return Format(u"%s[%d]", {FCollection->GetNamePath(), Index()});
}

void TCollectionItem::Changed(bool AllItems) {
  if (FCollection && FCollection->FUpdateCount == 0) FCollection->Update(AllItems ? nullptr : this);
}

TPersistent* TCollectionItem::GetOwner() { return FCollection; }

TCollection::TCollection(TCollectionItemClass ItemClass) : FItemClass(std::move(ItemClass)) {
  assert(FItemClass.Create && FItemClass.IsInstance && "a collection needs its item class");
}

TCollection::~TCollection() {
  FUpdateCount = 1;
  while (!FItems.empty()) FreeItem(FItems.back());
}

void TCollection::FreeItem(TCollectionItem* Item) {
  // Out of the list first, so that Notify sees the whole item.
  RemoveItem(Item);
  delete Item;
}

TCollectionItem* TCollection::Add() {
  // Built outside the collection, then inserted, so that Notify sees a whole item.
  TCollectionItem* Item = FItemClass.Create(nullptr);
  try {
    Item->SetCollection(this);
  } catch (...) {
    delete Item;
    throw;
  }
  return Item;
}

TCollectionItem* TCollection::Insert(int32_t Index) {
  TCollectionItem* Item = Add();
  Item->SetIndex(Index);
  return Item;
}

void TCollection::Delete(int32_t Index) {
  TCollectionItem* Item = Items(Index);
  Notify(Item, cnDeleting);
  FreeItem(Item);
}

void TCollection::Clear() {
  if (FItems.empty()) return;
  BeginUpdate();
  while (!FItems.empty()) FreeItem(FItems.back());
  EndUpdate();
}

void TCollection::ClearAndResetID() {
  Clear();
  FNextID = 0;
}

void TCollection::Move(int32_t CurIndex, int32_t NewIndex) { Items(CurIndex)->SetIndex(NewIndex); }

TCollectionItem* TCollection::FindItemID(int32_t ID) const {
  for (TCollectionItem* I : FItems)
    if (I->FID == ID) return I;
  return nullptr;
}

TCollectionItem* TCollection::Items(int32_t Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(Format(SListIndexError, {Index}));
  return FItems[static_cast<size_t>(Index)];
}

void TCollection::SetItem(int32_t Index, TCollectionItem* Value) { Items(Index)->Assign(Value); }

void TCollection::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TCollection*>(Source);
  if (!S) {
    TPersistent::Assign(Source);
    return;
  }
  if (S == this) return;
  BeginUpdate();
  try {
    Clear();
    for (TCollectionItem* I : S->FItems) Add()->Assign(I);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TCollection::BeginUpdate() { ++FUpdateCount; }

void TCollection::EndUpdate() {
  assert(FUpdateCount > 0 && "EndUpdate without BeginUpdate");
  if (FUpdateCount <= 0) return;
  --FUpdateCount;
  Changed();
}

void TCollection::Changed() {
  if (FUpdateCount == 0) Update(nullptr);
}

void TCollection::Update(TCollectionItem*) {}
void TCollection::Notify(TCollectionItem*, TCollectionNotification) {}
void TCollection::SetItemName(TCollectionItem*) {}

String TCollection::PropName() {
  TPersistent* Owner = GetOwner();
  return Owner ? FindPropNameOfObject(Owner, this) : String();
}

String TCollection::GetNamePath() {
  String Result = ClassName();
  TPersistent* Owner = GetOwner();
  if (!Owner) return Result;
  String S = Owner->GetNamePath();
  if (S.empty()) return Result;
  String P = PropName();
  if (P.empty()) return Result;
  return S + u"." + P;
}

void TCollection::InsertItem(TCollectionItem* Item) {
  if (!FItemClass.IsInstance(Item)) throw EListError(SInvalidProperty);
  FItems.push_back(Item);
  Item->FCollection = this;
  Item->FID = FNextID++;
  SetItemName(Item);
  Notify(Item, cnAdded);
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* Item) {
  Notify(Item, cnExtracting);
  EraseOne(FItems, Item);
  Item->FCollection = nullptr;
  Changed();
}

// ---------------------------------------------------------------------------
// Actions
// ---------------------------------------------------------------------------

TBasicAction::TBasicAction(TComponent* AOwner) : TComponent(AOwner) {}

TBasicAction::~TBasicAction() {
  while (!FClients.empty()) FClients.back()->SetAction(nullptr);
  SetActionComponent(nullptr);
}

bool TBasicAction::HandlesTarget(TObject*) { return false; }
void TBasicAction::UpdateTarget(TObject*) {}
void TBasicAction::ExecuteTarget(TObject*) {}

bool TBasicAction::Execute() {
  if (Suspended() || !OnExecute) return false;
  OnExecute(this);
  return true;
}

bool TBasicAction::Update() {
  if (!OnUpdate) return false;
  OnUpdate(this);
  return true;
}

void TBasicAction::RegisterChanges(TBasicActionLink* Value) {
  if (!Value || std::find(FClients.begin(), FClients.end(), Value) != FClients.end()) return;
  Value->FAction = this;
  FClients.push_back(Value);
}

void TBasicAction::UnRegisterChanges(TBasicActionLink* Value) {
  if (!Value) return;
  EraseOne(FClients, Value);
  if (Value->FAction == this) Value->FAction = nullptr;
}

void TBasicAction::SetActionComponent(TComponent* Value) {
  if (FActionComponent == Value) return;
  if (FActionComponent) FActionComponent->RemoveFreeNotification(this);
  FActionComponent = Value;
  if (Value) Value->FreeNotification(this);
}

void TBasicAction::Change() {
  if (OnChange) OnChange(this);
}

void TBasicAction::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FActionComponent) FActionComponent = nullptr;
}

TBasicActionLink::TBasicActionLink(TObject* AClient) { TBasicActionLink::AssignClient(AClient); }

TBasicActionLink::~TBasicActionLink() {
  if (FAction) FAction->UnRegisterChanges(this);
}

void TBasicActionLink::SetAction(TBasicAction* Value) {
  if (Value == FAction) return;
  if (FAction) FAction->UnRegisterChanges(this);
  FAction = nullptr;
  if (Value) Value->RegisterChanges(this);
}

bool TBasicActionLink::Execute(TComponent* AComponent) {
  if (!FAction) return false;
  FAction->SetActionComponent(AComponent);
  bool Result;
  try {
    Result = FAction->Execute();
  } catch (...) {
    if (FAction) FAction->SetActionComponent(nullptr);
    throw;
  }
  if (FAction) FAction->SetActionComponent(nullptr);
  return Result;
}

bool TBasicActionLink::Update() { return FAction && FAction->Update(); }
void TBasicActionLink::SetOnExecute(const TNotifyEvent&) {}
void TBasicActionLink::AssignClient(TObject*) {}

void TBasicActionLink::Change() {
  if (OnChange) OnChange(this);
}
