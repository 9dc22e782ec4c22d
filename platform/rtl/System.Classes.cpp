/*
 * Turns component trees into text and back, on top of the encodings, streams, lists, collections
 * and class registry that this work needs. Reading goes from ParseText's tree through
 * ReadRootComponent, ReadState and ReadBody to ApplyProp, which sets properties and queues
 * references; Finish then binds the queue and calls Loaded, so a reader has to be finished after
 * its last root. Writing runs WriteDescendent, WriteState and WriteProperties, which put down what
 * differs from an ancestor or a default. TDirectCopy repeats both halves without the text, so a
 * change of rule in the writer or the reader has to be made there too. The class registry, the
 * registered streams, the global lookup hooks and the cache of parsed texts are shared by the
 * whole process.
 */
#include "System.Classes.h"

#include <cxxabi.h>
#include <iconv.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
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

// The rounding in both Realloc methods masks with ~(MemoryDelta - 1), which works for a power of 2
// and nothing else. A request for 1 byte becomes 8192, 8192 stays 8192 and 8193 becomes 16384.
constexpr int64_t MemoryDelta = 0x2000;  // a power of 2

// Opens an update batch for the scope (Delphi's BeginUpdate ... finally EndUpdate).
class TUpdateScope {
 public:
  // The destructor runs on an exception as well, so a method that throws halfway still closes its
  // batch and FUpdateCount returns to what it was.
  explicit TUpdateScope(TStrings& S) : FS(S) { FS.BeginUpdate(); }
  ~TUpdateScope() { FS.EndUpdate(); }
  TUpdateScope(const TUpdateScope&) = delete;
  TUpdateScope& operator=(const TUpdateScope&) = delete;

 private:
  TStrings& FS;
};

// An empty signature matches nothing. Without that test an encoding that has no preamble would be
// recognised in any buffer.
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
  // The whole buffer is tested before a decoder is chosen, so one byte that breaks UTF-8 sends all
  // of the text through Windows-1252. The bytes 63 61 66 E9 are such a case and give "café"; 63 61
  // 66 C3 A9 are valid UTF-8 and give the same word.
  String GetString(const uint8_t* Bytes, size_t Count) const override {
    std::string_view V(reinterpret_cast<const char*>(Bytes), Count);
    return IsValidUTF8(V) ? UTF8ToUTF16(V) : Windows1252ToString(V);
  }
  using TEncoding::GetString;
};

class TUTF16Encoding : public TEncoding {
 public:
  explicit TUTF16Encoding(bool BigEndian) : FBigEndian(BigEndian) {}
  TBytes GetPreamble() const override { return FBigEndian ? TBytes{0xFE, 0xFF} : TBytes{0xFF, 0xFE}; }
  // Code units are split one by one, so a surrogate pair is written as its two units in their
  // order. The letter A (0x0041) gives 41 00 in little-endian order and 00 41 in big-endian order.
  TBytes GetBytes(const String& S) const override {
    TBytes B;
    B.reserve(S.size() * 2);
    for (Char C : S) {
      uint8_t Lo = static_cast<uint8_t>(C & 0xFF), Hi = static_cast<uint8_t>(C >> 8);
      if (FBigEndian) {
        B.push_back(Hi);
        B.push_back(Lo);
      } else {
        B.push_back(Lo);
        B.push_back(Hi);
      }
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

// UTF-7 as RFC 2152 writes it, with the optional direct characters written encoded.
class TUTF7Encoding : public TEncoding {
 public:
  TBytes GetPreamble() const override { return TBytes(); }

  // A run of characters that are not direct is packed as 16-bit units into 6-bit digits between
  // '+' and '-'. U+00E9 is 0000000011101001 in bits, cut into 000000, 001110 and 1001 padded to
  // 100100, which are the digits A, O and k: the output is "+AOk-". A literal '+' becomes "+-".
  TBytes GetBytes(const String& S) const override {
    TBytes B;
    B.reserve(S.size());
    size_t I = 0;
    while (I < S.size()) {
      Char C = S[I];
      if (C == u'+') {
        B.push_back('+');
        B.push_back('-');
        ++I;
      } else if (IsDirect(C)) {
        B.push_back(static_cast<uint8_t>(C));
        ++I;
      } else {
        B.push_back('+');
        uint32_t Bits = 0;
        int NBits = 0;
        // The run also ends at a '+', which is left to the outer loop and its "+-" form instead of
        // being packed into the digits.
        while (I < S.size() && S[I] != u'+' && !IsDirect(S[I])) {
          Bits = (Bits << 16) | S[I];
          NBits += 16;
          while (NBits >= 6) {
            NBits -= 6;
            B.push_back(static_cast<uint8_t>(Base64Chars[(Bits >> NBits) & 0x3F]));
          }
          // Keeps just the bits not yet written. At most 4 remain after a unit (16 bits leave 4,
          // 20 leave 2, 18 leave none), so the next shift by 16 stays well inside 32 bits.
          Bits &= (1u << NBits) - 1;
          ++I;
        }
        // Left-over bits are moved to the top of a last digit and filled up with zeros, which
        // GetString drops again.
        if (NBits > 0) B.push_back(static_cast<uint8_t>(Base64Chars[(Bits << (6 - NBits)) & 0x3F]));
        // The end mark is written whatever follows. A direct letter or digit after the run would
        // otherwise be read as one more Base64 digit.
        B.push_back('-');
      }
    }
    return B;
  }

  // Outside a shift each byte becomes the character of the same value. Inside one, digits are
  // gathered until 16 bits are there: "+AOk-" brings 0, 14 and 36, together 18 bits, of which the
  // upper 16 are U+00E9 and the last 2 are dropped as padding. Input that ends inside a shift
  // keeps the characters completed so far.
  String GetString(const uint8_t* Bytes, size_t Count) const override {
    String S;
    S.reserve(Count);
    size_t I = 0;
    while (I < Count) {
      uint8_t C = Bytes[I++];
      if (C != '+') {
        S.push_back(static_cast<Char>(C));
        continue;
      }
      // "+-" stands for a plain '+'. It has to be caught before the digit loop, which would take
      // it for an empty shift and yield nothing.
      if (I < Count && Bytes[I] == '-') {
        S.push_back(u'+');
        ++I;
        continue;
      }
      uint32_t Bits = 0;
      int NBits = 0;
      int V;
      while (I < Count && (V = Base64Value(Bytes[I])) >= 0) {
        Bits = (Bits << 6) | static_cast<uint32_t>(V);
        NBits += 6;
        if (NBits >= 16) {
          NBits -= 16;
          S.push_back(static_cast<Char>((Bits >> NBits) & 0xFFFF));
        }
        Bits &= (1u << NBits) - 1;
        ++I;
      }
      if (I < Count && Bytes[I] == '-') ++I;  // the shift's end mark is absorbed
    }
    return S;
  }
  using TEncoding::GetString;

 private:
  static constexpr const char* Base64Chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

  // '+' is missing on purpose, because it opens a shift; GetBytes tests for it before it comes
  // here. '-' is direct, and that works since a shift's own end mark is consumed with the shift.
  static bool IsDirect(Char C) {
    if ((C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z') || (C >= u'0' && C <= u'9')) return true;
    switch (C) {
      case u' ':
      case u'\t':
      case u'\r':
      case u'\n':
      case u'\'':
      case u'(':
      case u')':
      case u',':
      case u'-':
      case u'.':
      case u'/':
      case u':':
      case u'?': return true;
      default: return false;
    }
  }

  // The -1 for a byte outside the alphabet is what ends the digit loop in GetString, whether that
  // byte is the '-' mark or ordinary text.
  static int Base64Value(uint8_t C) {
    if (C >= 'A' && C <= 'Z') return C - 'A';
    if (C >= 'a' && C <= 'z') return C - 'a' + 26;
    if (C >= '0' && C <= '9') return C - '0' + 52;
    if (C == '+') return 62;
    if (C == '/') return 63;
    return -1;
  }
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
      // Two quotes in a row stand for one and do not end the text. From "a""b",c with P on the
      // first quote the result is a"b, and P stops on the comma.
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

// NUL is left out, so it does not count as white space; the blanks are the codes 1 to 32.
bool IsBlank(Char C) { return C >= 1 && C <= u' '; }

}  // namespace

// ---------------------------------------------------------------------------
// Encodings
// ---------------------------------------------------------------------------

String TEncoding::GetString(const TBytes& Bytes, size_t Index, size_t Count) const {
  // The start is checked before the count is clamped, since Bytes.size() - Index would wrap around
  // for an index past the end. An index equal to the size is allowed and decodes zero bytes.
  if (Index > Bytes.size()) return String();
  Count = std::min(Count, Bytes.size() - Index);
  return GetString(Bytes.data() + Index, Count);
}

// This and the accessors below hand out a function-local static, so each call returns the same
// pointer. Callers may compare and keep it but must not delete it.
TEncoding* TEncoding::UTF8() {
  static TUTF8Encoding E(true);
  return &E;
}

// Differs from UTF8 in the preamble alone: GetPreamble gives no bytes, so a writer using it puts
// no mark at the start and GetBufferEncoding skips none.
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

TEncoding* TEncoding::UTF7() {
  static TUTF7Encoding E;
  return &E;
}

namespace {

// A Windows code page through iconv. Each direction keeps one descriptor, opened at its
// first use and used under the encoding's lock (a descriptor holds conversion state);
// descriptors are opened under one process-wide lock and never closed before exit, so the
// converter modules are loaded once.
class TCodePageEncoding : public TEncoding {
 public:
  // iconv names Mac Roman (Windows' 10000) by name, the others by number.
  explicit TCodePageEncoding(int32_t CodePage)
      : FName(CodePage == 10000 ? std::string("MACINTOSH") : "CP" + std::to_string(CodePage)) {}
  ~TCodePageEncoding() override {
    if (FToUnicode != kNone) iconv_close(FToUnicode);
    if (FFromUnicode != kNone) iconv_close(FFromUnicode);
  }
  TBytes GetPreamble() const override { return {}; }
  TBytes GetBytes(const String& S) const override {
    const std::lock_guard<std::mutex> guard(FLock);
    // The target is opened with //TRANSLIT, which lets iconv put a similar character where the
    // code page has none. The source is named UTF-16LE without a mark, because the string's units
    // are passed as they lie in memory.
    iconv_t cd = Open(FFromUnicode, (FName + "//TRANSLIT").c_str(), "UTF-16LE");
    // When iconv does not offer the code page the text goes through the default encoding, so the
    // caller gets bytes rather than an exception.
    if (cd == kNone) return TEncoding::Default()->GetBytes(S);
    TBytes r;
    char* in = const_cast<char*>(reinterpret_cast<const char*>(S.data()));
    size_t inLeft = S.size() * 2;
    char buf[256];
    // One pass fills at most 256 bytes. E2BIG means just that buf was full: its content has been
    // appended and the loop goes on from where iconv stopped.
    while (inLeft > 0) {
      char* out = buf;
      size_t outLeft = sizeof buf;
      const size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
      r.insert(r.end(), buf, out);
      if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
        // Less than one whole unit is left, so there is nothing to skip; subtracting 2 from the
        // unsigned inLeft would wrap around.
        if (inLeft < 2) break;
        r.push_back('?');  // a character the code page lacks
        in += 2;
        inLeft -= 2;
      }
    }
    // Brings the descriptor back to its initial state. It is kept for later calls, and what this
    // text left in it would otherwise reach the next one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return r;
  }
  // Decodes into 128 units at a time, with E2BIG again meaning a full buffer. A byte that cannot
  // be decoded yields U+FFFD and is skipped alone, so decoding picks up at the very next byte; an
  // incomplete sequence at the end yields one U+FFFD and stops.
  String GetString(const uint8_t* Bytes, size_t Count) const override {
    const std::lock_guard<std::mutex> guard(FLock);
    iconv_t cd = Open(FToUnicode, "UTF-16LE", FName.c_str());
    if (cd == kNone) return TEncoding::Default()->GetString(Bytes, Count);
    String r;
    char* in = const_cast<char*>(reinterpret_cast<const char*>(Bytes));
    size_t inLeft = Count;
    char16_t buf[128];
    while (inLeft > 0) {
      char* out = reinterpret_cast<char*>(buf);
      size_t outLeft = sizeof buf;
      const size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
      r.append(buf, static_cast<size_t>(reinterpret_cast<char16_t*>(out) - buf));
      if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
        r.push_back(u'\uFFFD');  // undecodable (EILSEQ) or cut short at the end (EINVAL)
        if (errno == EINVAL) break;
        ++in;
        --inLeft;
      }
      // After a bad byte the state is reset before the loop goes on, so the next byte is decoded
      // as the start of a new sequence.
      if (rc == static_cast<size_t>(-1) && errno != E2BIG) iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return r;
  }
  using TEncoding::GetString;

 private:
  // iconv_open returns this same value on failure, so one test covers both "not opened yet" and
  // "could not be opened". A failed open leaves the slot as it was and is tried again at the next
  // call.
  inline static const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
  // Called with FLock held, which guards Slot. openLock is taken inside FLock, and that order has
  // to stay the same everywhere.
  static iconv_t Open(iconv_t& Slot, const char* To, const char* From) {
    if (Slot == kNone) {
      static std::mutex openLock;  // the converter modules are loaded one at a time
      const std::lock_guard<std::mutex> guard(openLock);
      Slot = iconv_open(To, From);
    }
    return Slot;
  }

  std::string FName;
  // FLock guards both descriptors and their conversion state.
  mutable std::mutex FLock;
  // Mutable, as are the lock and the other descriptor, because the const conversion methods open
  // them at first use.
  mutable iconv_t FToUnicode = kNone;
  mutable iconv_t FFromUnicode = kNone;
};

}  // namespace

// UTF-8 (65001) maps to the encoding without a mark, and a number outside the table is served as
// 1252. The number is replaced before the map is searched, so such a request shares 1252's object
// and makes no entry of its own.
TEncoding* TEncoding::GetEncoding(int32_t CodePage) {
  static const int32_t kKnown[] = {437,  850,  874,  932,  936,  949,  950,  1250, 1251,
                                   1252, 1253, 1254, 1255, 1256, 1257, 1258, 10000};
  if (CodePage == 65001) return UTF8NoBOM();
  if (std::find(std::begin(kKnown), std::end(kKnown), CodePage) == std::end(kKnown)) CodePage = 1252;
  static std::mutex lock;
  static std::map<int32_t, std::unique_ptr<TCodePageEncoding>> encodings;
  const std::lock_guard<std::mutex> guard(lock);
  // operator[] makes an empty slot for a new code page, filled on the next line. The map holds
  // pointers, so an encoding's address stays valid while other entries are added, and the map
  // keeps ownership.
  auto& e = encodings[CodePage];
  if (!e) e = std::make_unique<TCodePageEncoding>(CodePage);
  return e.get();
}

// Returns how many bytes to skip before decoding. With AEncoding null it is chosen by the preamble
// and set for the caller: EF BB BF 41 gives UTF8 and 3. With AEncoding set it is left alone, and
// its own preamble is skipped if the buffer begins with it.
size_t TEncoding::GetBufferEncoding(const TBytes& Buffer, TEncoding*& AEncoding, TEncoding* ADefaultEncoding) {
  if (AEncoding == nullptr) {
    if (StartsWith(Buffer, UTF8()->GetPreamble()))
      AEncoding = UTF8();
    else if (StartsWith(Buffer, Unicode()->GetPreamble()))
      AEncoding = Unicode();
    else if (StartsWith(Buffer, BigEndianUnicode()->GetPreamble()))
      AEncoding = BigEndianUnicode();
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

// The range is clamped to the vector, which is never resized here: with 10 bytes, offset 8 and
// count 5 the stream is asked for 2. An offset at or past the end, a negative offset or a count
// below 1 gives 0 without touching the stream.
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

// Measures by seeking to the end and then goes back to the old position, so a call between two
// reads does not disturb them.
int64_t TStream::Size() {
  int64_t Pos = Seek(0, soCurrent);
  int64_t Result = Seek(0, soEnd);
  Seek(Pos, soBeginning);
  return Result;
}

void TStream::SetSize(int64_t) {}

// A false result does not undo anything: the bytes that did arrive are in Buffer and the stream
// has moved past them. A count of 0 succeeds without a read.
bool TStream::TryReadBuffer(void* Buffer, int64_t Count) {
  int64_t Total = 0;
  auto* P = static_cast<uint8_t*>(Buffer);
  while (Total < Count) {
    // A stream may hand out less than asked (a pipe, a file that is still growing).
    int64_t N = Read(P + Total, Count - Total);
    // Covers the end of the data (0) and the -1 with which a handle stream reports an error.
    if (N <= 0) return false;
    Total += N;
  }
  return true;
}

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
  if (!TryReadBuffer(Buffer, Count)) throw EReadError(SReadError);
}

// A short write is continued from where it stopped, so the stream may take the data in pieces.
// When it throws, the earlier pieces have already been written.
void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
  int64_t Total = 0;
  auto* P = static_cast<const uint8_t*>(Buffer);
  while (Total < Count) {
    int64_t N = Write(P + Total, Count - Total);
    if (N <= 0) throw EWriteError(SWriteError);
    Total += N;
  }
}

// A count of 0 or less means the whole source from its beginning; a positive count copies from the
// source's current position. A source that ends early makes ReadBuffer throw, with the earlier
// blocks already written here.
int64_t TStream::CopyFrom(TStream& Source, int64_t Count, int64_t BufferSize) {
  constexpr int64_t MaxBufSize = 0xF000;
  if (Count <= 0) {
    Source.SetPosition(0);
    Count = Source.Size();
  }
  int64_t Result = Count;
  // The block is as large as the data but at most 61440 bytes: 100000 bytes go over as 61440 and
  // then 38560.
  if (BufferSize <= 0) BufferSize = std::min(Count, MaxBufSize);
  // At least one byte is allocated, so that an empty source does not lead to an empty vector; the
  // copy loop then does not run at all.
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

// The position is not checked here: it may go below zero or past the end. Read gives 0 in both
// cases, and TMemoryStream's Write refuses the first and fills the gap for the second.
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

// A borrowed block belongs to whoever passed it to SetPointer and is left alone. An own block is
// freed by asking for capacity 0. In a destructor the call reaches this class's Realloc and not a
// descendant's, which is why TBytesStream clears the pointer in its own destructor.
TMemoryStream::~TMemoryStream() {
  if (FBorrowed) return;
  int64_t Zero = 0;
  FMemory = Realloc(Zero);
}

// Forgets the block without freeing it. The position is not changed here; Clear resets it itself.
void TMemoryStream::GiveBackBorrowed() {
  FMemory = nullptr;
  FSize = 0;
  FCapacity = 0;
  FBorrowed = false;
}

// Returns the block for NewCapacity and rounds the caller's variable up, so the caller has to
// store both, as SetCapacity does. FMemory and FCapacity are not changed here.
void* TMemoryStream::Realloc(int64_t& NewCapacity) {
  if (NewCapacity < 0) throw EStreamError(SMemoryStreamError);
  // A request equal to the current size is kept exact, which allows trimming a block to its
  // content. Other sizes go up to the next multiple of 8192.
  if (NewCapacity > 0 && NewCapacity != FSize) NewCapacity = (NewCapacity + (MemoryDelta - 1)) & ~(MemoryDelta - 1);
  void* Result = FMemory;
  if (NewCapacity != FCapacity) {
    if (NewCapacity == 0) {
      std::free(FMemory);
      return nullptr;
    }
    if (static_cast<uint64_t>(NewCapacity) > SIZE_MAX) throw EStreamError(SMemoryStreamError);
    Result = std::realloc(FMemory, static_cast<size_t>(NewCapacity));
    // A failed realloc leaves the old block alive. FMemory still points to it, because the caller
    // assigns after a normal return, so the content survives the exception.
    if (Result == nullptr) throw EStreamError(SMemoryStreamError);
    // realloc leaves the added bytes undefined; they are zeroed so that capacity not yet written
    // holds no leftovers of the heap.
    if (NewCapacity > FCapacity)
      std::memset(static_cast<uint8_t*>(Result) + FCapacity, 0, static_cast<size_t>(NewCapacity - FCapacity));
  }
  return Result;
}

void TMemoryStream::SetCapacity(int64_t NewCapacity) {
  if (FBorrowed) {
    // A borrowed block is never reallocated.
    if (NewCapacity > FCapacity || NewCapacity < 0) throw EStreamError(SMemoryStreamError);
    // A request that fits into a borrowed block counts as met, without shrinking anything.
    return;
  }
  FMemory = Realloc(NewCapacity);
  FCapacity = NewCapacity;
  // Shrinking below the content cuts the content. The size is reduced here, so FSize never exceeds
  // FCapacity afterwards.
  if (FSize > FCapacity) FSize = FCapacity;
}

void TMemoryStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) throw EStreamError(SMemoryStreamError);
  int64_t OldPosition = FPosition;
  SetCapacity(NewSize);
  // Bytes between the old and the new size can hold content from before an earlier shrink, since
  // that capacity may have been kept. They are zeroed so that growing shows zeros and not old
  // data.
  if (NewSize > FSize && FMemory != nullptr && !FBorrowed)
    std::memset(static_cast<uint8_t*>(FMemory) + FSize, 0, static_cast<size_t>(NewSize - FSize));
  FSize = NewSize;
  // A position past the new end moves to the end; a position inside the new size stays.
  if (OldPosition > NewSize) Seek(0, soEnd);
}

// Writes at the position and extends size and capacity as needed. Over a borrowed block it
// overwrites existing bytes and stops at FSize, returning the shorter count; WriteBuffer turns
// that into an exception once nothing more fits.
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
    // Grows by at least a quarter, so many small writes do not each reallocate. With capacity 8192
    // and a write ending at 8200 the request is max(8200, 10240), which Realloc rounds to 16384.
    if (Pos > FCapacity) SetCapacity(std::max(Pos, FCapacity + FCapacity / 4));
    // A seek past the end leaves a gap. With size 10 and position 20 the bytes 10 to 19 become
    // zero before the new data is copied in behind them.
    if (FPosition > FSize)
      std::memset(static_cast<uint8_t*>(FMemory) + FSize, 0, static_cast<size_t>(FPosition - FSize));
    FSize = Pos;
  }
  std::memcpy(static_cast<uint8_t*>(FMemory) + FPosition, Buffer, static_cast<size_t>(Count));
  FPosition = Pos;
  return Count;
}

void TMemoryStream::Clear() {
  if (FBorrowed)
    GiveBackBorrowed();
  else
    SetCapacity(0);
  FSize = 0;
  FPosition = 0;
}

// Takes the source from its beginning, wherever it stood. This stream's own position is kept if it
// still lies inside the new size and is not rewound.
void TMemoryStream::LoadFromStream(TStream& Stream) {
  // A borrowed block has to go first: SetSize would refuse to grow it, and a smaller load would
  // write into memory that belongs to someone else.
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

// Frees an own block and then refers to Ptr without copying it. The caller keeps ownership and has
// to keep the memory alive until Clear, a load, another SetPointer or the end of the stream. A
// null pointer counts as size 0, as does a negative size.
void TMemoryStream::SetPointer(void* Ptr, int64_t Size) {
  if (!FBorrowed) SetCapacity(0);
  FMemory = Ptr;
  FSize = Ptr ? std::max<int64_t>(Size, 0) : 0;
  FCapacity = FSize;
  FBorrowed = true;
}

// Works on its own copy of the bytes; the caller's array is not changed by later writes.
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

// Same rounding as the base class, with the vector as the block. resize fills added bytes with
// zero. The vector is as long as the capacity and not as the content, so Bytes() has to be cut to
// Size() by whoever wants the content alone.
void* TBytesStream::Realloc(int64_t& NewCapacity) {
  if (NewCapacity < 0) throw EStreamError(SMemoryStreamError);
  if (NewCapacity > 0 && NewCapacity != FSize) NewCapacity = (NewCapacity + (MemoryDelta - 1)) & ~(MemoryDelta - 1);
  if (NewCapacity != FCapacity) {
    // The vector's own exceptions become the stream error that callers of a memory stream already
    // expect.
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

// Decodes the whole content, whatever the position is.
String TStringStream::DataString() const {
  return UTF8ToUTF16(std::string_view(static_cast<const char*>(FMemory), static_cast<size_t>(FSize)));
}

void TStringStream::WriteString(const String& AString) {
  std::string B = UTF16ToUTF8(AString);
  WriteBuffer(B.data(), static_cast<int64_t>(B.size()));
}

// Count is in UTF-8 bytes, not characters: reading one "é" takes 2. It is clamped to what lies
// between the position and the end, so a larger count reads the rest, and a position past the end
// gives an empty string.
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
    // A signal that interrupts the call before any data has moved is no failure, so the call is
    // repeated.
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
  // Indexed by TSeekOrigin's value, so the order here has to follow the enumeration: beginning,
  // current, end.
  static const int Whence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
  return ::lseek(FHandle, static_cast<off_t>(Offset), Whence[Origin]);
}

// Leaves the position at the new end, because it seeks there before it truncates or extends the
// file.
void THandleStream::SetSize(int64_t NewSize) {
  Seek(NewSize, soBeginning);
  if (NewSize < 0 || ::ftruncate(FHandle, static_cast<off_t>(NewSize)) != 0)
    throw EStreamError(u"Stream.SetSize error");
}

TFileStream::TFileStream(const String& AFileName, uint16_t Mode, uint32_t Rights)
    : THandleStream(INVALID_HANDLE_VALUE) {
  Open(AFileName, Mode, Rights);
}

// Used by the constructor and for a stream that holds no handle yet. Opening over a live handle
// would lose it, hence the assertion. The name is stored last, so it is set after success alone.
void TFileStream::Open(const String& AFileName, uint16_t Mode, uint32_t Rights) {
  assert(FHandle == INVALID_HANDLE_VALUE && "TFileStream::Open on an open stream");
  if ((Mode & fmCreate) == fmCreate) {
    // When creating, the low byte of Mode carries the share mode, which FileCreate takes apart
    // from the create flag.
    uint32_t ShareMode = Mode & 0xFF;
    if (ShareMode == 0xFF) ShareMode = fmShareExclusive;  // $FFFF passed as Mode
    FHandle = FileCreate(AFileName, ShareMode, Rights);
    if (FHandle == INVALID_HANDLE_VALUE) {
      // errno is saved at once, since building the message calls ExpandFileName, which may change
      // it.
      int E = errno;
      throw EFCreateError(u"Cannot create file \"" + ExpandFileName(AFileName) + u"\". " +
                          FileErrorMessage(E, AFileName));
    }
  } else {
    FHandle = FileOpen(AFileName, Mode);
    if (FHandle == INVALID_HANDLE_VALUE) {
      int E = errno;
      throw EFOpenError(u"Cannot open file \"" + ExpandFileName(AFileName) + u"\". " + FileErrorMessage(E, AFileName));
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
  // With OwnsStream the writer deletes the stream at Close or in its destructor, so it has to be
  // on the heap and have no other owner.
  if (OwnsStream) FOwned.reset(&Stream);
  Init();
}

TStreamWriter::TStreamWriter(const String& FileName, bool Append, TEncoding* Encoding)
    : FStream(nullptr), FEncoding(Encoding ? Encoding : TEncoding::UTF8()) {
  // Appending to a file that does not exist falls through to creating it, so the caller need not
  // check first.
  if (Append && FileExists(FileName)) {
    FOwned = std::make_unique<TFileStream>(FileName, fmOpenWrite | fmShareDenyWrite);
    FOwned->Seek(0, soEnd);
  } else {
    FOwned = std::make_unique<TFileStream>(FileName, fmCreate | fmShareDenyWrite);
  }
  FStream = FOwned.get();
  Init();
}

// The preamble is written at position 0 and nowhere else. A file opened for appending stands at
// its end and gets none, unless it was empty.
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

// Encodes at once but sends on in portions of 4096 bytes or more, or each time with FAutoFlush.
// Until then the text is in FBuffer alone, so somebody else using the same stream has to wait for
// Flush. After Close the call does nothing.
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
  // The buffer is emptied before the write. If the write throws, the destructor's Close finds
  // nothing left and does not send the same bytes a second time.
  B.swap(FBuffer);
  FStream->WriteBuffer(B.data(), static_cast<int64_t>(B.size()));
}

// Flushes while the stream is still there, then forgets the pointer and lets go of an owned
// stream. A second call finds no stream and does nothing.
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

// The first read of any kind brings in the rest of the stream and decodes it; later calls work on
// FText. The stream is therefore at its end after the first line has been read, and anything added
// to it later is not seen.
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
  // An encoding given to the constructor is kept; without one the preamble decides and the default
  // encoding fills in. FEncoding is set by this call, which is why CurrentEncoding loads first.
  size_t Skip = TEncoding::GetBufferEncoding(Bytes, FEncoding, TEncoding::Default());
  FText = FEncoding->GetString(Bytes, Skip, Bytes.size() - Skip);
}

// CR LF, a lone LF and a lone CR each end a line and are not returned: "a", CR, LF, "b" gives "a"
// and then "b". At the end the result is empty, just as for a blank line, so callers have to ask
// EndOfStream to tell the two apart.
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

// Built from Delete and InsertObject, so a descendant with nothing more than the basic operations
// has a working Put. The object is fetched first and goes back with the new text.
void TStrings::Put(int32_t Index, const String& S) {
  TObject* TempObject = GetObject(Index);
  TUpdateScope U(*this);
  Delete(Index);
  InsertObject(Index, S, TempObject);
}

// The base keeps no objects: reading gives null and PutObject ignores the value, so AddObject also
// works on lists that hold text alone.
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

// Both entries of Index1 are saved before they are overwritten, and the whole exchange is one
// update batch, so listeners hear of it once.
void TStrings::Exchange(int32_t Index1, int32_t Index2) {
  TUpdateScope U(*this);
  String TempString = Get(Index1);
  TObject* TempObject = GetObject(Index1);
  Put(Index1, Get(Index2));
  PutObject(Index1, GetObject(Index2));
  Put(Index2, TempString);
  PutObject(Index2, TempObject);
}

// NewIndex counts in the list without the moved item. In A, B, C, D, Move(0, 2) first leaves B, C,
// D and then inserts at 2, giving B, C, A, D.
void TStrings::Move(int32_t CurIndex, int32_t NewIndex) {
  if (CurIndex == NewIndex) return;
  TUpdateScope U(*this);
  String TempString = Get(CurIndex);
  TObject* TempObject = GetObject(CurIndex);
  PutObject(CurIndex, nullptr);  // so that an owning list does not free it
  Delete(CurIndex);
  InsertObject(NewIndex, TempString, TempObject);
}

// Equality is what the virtual CompareStrings says, so the base search ignores case and a
// descendant can change that without a search of its own.
int32_t TStrings::IndexOf(const String& S) const {
  for (int32_t I = 0, N = GetCount(); I < N; ++I)
    if (CompareStrings(Get(I), S) == 0) return I;
  return -1;
}

// The name is the text before the first separator; items without a separator are passed over. In
// "A=B=C" the name is A, and Values returns "B=C".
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

// The settings go over together with the items. A list assigned to itself returns at once, since
// Clear would empty the source.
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

// Compares the exact texts, unlike IndexOf, which goes through CompareStrings and may ignore case.
// Attached objects are not compared.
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

// The result is empty both when the name is missing and when its value is empty; IndexOfName tells
// the two apart.
String TStrings::Values(const String& Name) const {
  int32_t I = IndexOfName(Name);
  if (I < 0) return String();
  String S = Get(I);
  return S.substr(S.find(FNameValueSeparator) + 1);
}

// An empty value removes the line; any other value replaces the line of that name or adds one at
// the end. With '=' as the separator, "Width" and "10" become "Width=10".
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

// Follows SetValues with a position in place of a name: a negative index adds a line, and an empty
// value deletes the line at the index. The name is read from the line before it is replaced.
void TStrings::SetValueFromIndex(int32_t Index, const String& Value) {
  if (!Value.empty()) {
    if (Index < 0) Index = Add(String());
    Put(Index, Names(Index) + FNameValueSeparator + Value);
  } else if (Index >= 0) {
    Delete(Index);
  }
}

// Each item is followed by a line break, the last one too: a and b give a, break, b, break.
// SetTextStr counts on this and does not add an empty item for the final break.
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
  // With the usual break, or an empty one, CR LF, CR and LF are all accepted and can be mixed in
  // one text. "a", CR, LF, CR, LF, "b" gives three items, the middle one empty.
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
      // A break set by the user has to match as a whole. One found past the first NUL does not
      // count, and the item then runs to End.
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
  // One empty item would give empty text, which reads back as a list with no items; a pair of
  // quotes keeps the two apart.
  if (N == 1 && Get(0).empty()) return String(2, Quote);
  String Result;
  for (int32_t I = 0; I < N; ++I) {
    String S = Get(I);
    bool NeedsQuotes = false;
    for (Char C : S) {
      if (C == u'\0') break;
      // An item is quoted when the reader would otherwise split or misread it. With comma, double
      // quote and FStrictDelimiter off, the items a b and c give "a b",c; with it on, the blank is
      // ordinary text and the result is a b,c.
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
  // Blanks around items are dropped, but in strict mode they belong to the items and nothing is
  // skipped.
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
      // Without strict mode a blank ends an item just as the delimiter does, so "a b,c" gives
      // three items. Two delimiters in a row give an empty item between them, because this scan
      // then stops where it starts.
      size_t Start = P;
      while (P < End && (FStrictDelimiter || Value[P] > u' ') && Value[P] != FDelimiter) ++P;
      S = Value.substr(Start, P - Start);
    }
    Add(S);
    SkipBlanks();
    if (P < End && Value[P] == FDelimiter) {
      // A delimiter at the very end stands for one more, empty item: "a," gives "a" and "". The
      // loop would end without it.
      if (P + 1 >= End) Add(String());
      ++P;
      SkipBlanks();
    }
  }
}

// Delimiter and quote as the comma form has them, StrictDelimiter as set.
String TStrings::CommaText() const { return BuildDelimitedText(u',', u'"'); }

// Sets the list's own delimiter and quote, and they stay set: DelimitedText uses the comma form
// afterwards.
void TStrings::SetCommaText(const String& Value) {
  FDelimiter = u',';
  FQuoteChar = u'"';
  SetDelimitedText(Value);
}

void TStrings::BeginUpdate() {
  // Called before the count goes up, because TStringList's Changing stays silent once FUpdateCount
  // is above 0. EndUpdate lowers the count first for the same reason, so the outermost pair gives
  // one Changing and one Changed.
  if (FUpdateCount == 0) SetUpdateState(true);
  ++FUpdateCount;
}

void TStrings::EndUpdate() {
  assert(FUpdateCount > 0 && "EndUpdate without BeginUpdate");
  --FUpdateCount;
  if (FUpdateCount == 0) SetUpdateState(false);
}

void TStrings::SetUpdateState(bool) {}

// Reads from the stream's current position to its end and accepts less than Size promised. The
// encoding passed in wins; without one the preamble decides, then FDefaultEncoding.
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
  // The caller's encoding comes first, then the one the last load found, then the default.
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
  // The handlers are dropped first, so that an owned object whose destructor touches the list
  // raises no event on a list that is going away.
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

// A sorted list refuses a new text at a fixed place, because it could break the order that Find's
// binary search needs. Both checks come before Changing, so a refused call raises no event.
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

// Inserts without asking whether the list is sorted. AddObject uses it with the place found by
// Find; InsertObject, where the caller picks the place, refuses sorted lists first.
void TStringList::InsertItem(int32_t Index, const String& S, TObject* AObject) {
  Changing();
  FList.insert(FList.begin() + Index, TStringItem{S, AObject});
  Changed();
}

void TStringList::Delete(int32_t Index) {
  CheckIndex(Index);
  Changing();
  // An owned object is deleted after its entry has left the list and before Changed, so neither
  // its destructor nor a handler finds the dead pointer in the list.
  TObject* Obj = FOwnsObjects ? FList[static_cast<size_t>(Index)].FObject : nullptr;
  FList.erase(FList.begin() + Index);
  delete Obj;
  Changed();
}

void TStringList::Clear() {
  if (FList.empty()) return;
  Changing();
  std::vector<TStringItem> Temp;
  // The items are moved out first, so the list is already empty while the owned objects are being
  // deleted.
  Temp.swap(FList);
  if (FOwnsObjects)
    for (auto& It : Temp) delete It.FObject;
  Changed();
}

// Goes to the end of an unsorted list, and to the place Find gives in a sorted one. FDuplicates
// counts for sorted lists alone. With dupIgnore the index of the existing item is returned and
// AObject is not stored, so it stays with the caller.
int32_t TStringList::AddObject(const String& S, TObject* AObject) {
  int32_t Result = GetCount();
  if (FSorted && Find(S, Result)) {
    switch (FDuplicates) {
      case dupIgnore: return Result;
      // Error throws, so this case does not run on into dupAccept.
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

// Binary search that needs a sorted list. Index is where S is or, when the result is false, where
// it has to be inserted to keep the order.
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

// A sorted list is searched by halves, any other from the front; both use the list's
// CompareStrings and so agree about case.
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
    // The pivot is kept as a position, not as a value, because Compare takes two indexes into the
    // list.
    int32_t I = L, J = R, P = static_cast<int32_t>(static_cast<uint32_t>(L + R) >> 1);
    do {
      // The bounds only matter for a compare that is not consistent (item P against
      // itself not 0); they keep such a sort inside the list.
      while (I < R && Compare(*this, I, P) < 0) ++I;
      while (J > L && Compare(*this, J, P) > 0) --J;
      if (I <= J) {
        if (I != J) ExchangeItems(I, J);
        // When the exchange has moved the pivot item, P follows it to its new place. Otherwise the
        // rest of the pass would compare with a different item.
        if (P == I)
          P = J;
        else if (P == J)
          P = I;
        ++I;
        --J;
      }
    } while (I <= J);
    // Recurses into the smaller part and loops over the larger one, which keeps the recursion to
    // about log2 of the item count even for unlucky input.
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
  // A list that keeps itself sorted is not reordered, since any other order would break Find.
  // Lists of 0 or 1 items raise no event.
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
  // Sorting comes before the flag is set, because CustomSort does nothing on a list already marked
  // as sorted.
  if (Value) Sort();
  FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
  if (FCaseSensitive == Value) return;
  FCaseSensitive = Value;
  if (FSorted) {
    // The comparison has changed, so the old order may no longer fit. The flag is cleared to make
    // SetSorted sort again instead of returning at once.
    FSorted = false;
    SetSorted(true);
  }
}

void TStringList::Assign(const TStrings& Source) {
  if (&Source == this) return;
  if (auto* SL = dynamic_cast<const TStringList*>(&Source)) {
    FCaseSensitive = SL->FCaseSensitive;
    FDuplicates = SL->FDuplicates;
    // The flag is copied without a sort because the base Assign clears the items next and then
    // adds the source's, each going to its place through AddObject.
    FSorted = SL->FSorted;
  }
  TStrings::Assign(Source);
}

// Silent inside an update batch; EndUpdate brings the one event for the whole batch.
void TStringList::Changed() {
  if (FUpdateCount == 0 && OnChange) OnChange(this);
}

void TStringList::Changing() {
  if (FUpdateCount == 0 && OnChanging) OnChanging(this);
}

void TStringList::SetUpdateState(bool Updating) {
  if (Updating)
    Changing();
  else
    Changed();
}

// ---------------------------------------------------------------------------
// TPointerList
// ---------------------------------------------------------------------------

void TPointerList::Error(const String& Msg, int32_t Data) { throw EListError(Format(Msg, {Data})); }

// Small lists grow by 4, middle ones by 16, those above 64 by a quarter. Starting empty the
// capacities are 4, 8, 12, 28, 44, 60, 76 and 95.
void TPointerList::Grow() {
  int32_t Delta = FCapacity > 64 ? FCapacity / 4 : (FCapacity > 8 ? 16 : 4);
  SetCapacity(FCapacity + Delta);
}

// FCapacity is the figure the list reports and grows by; the vector may hold more. A capacity
// below the item count is an error, so no item can be lost this way.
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
  // Growing adds null entries; shrinking drops the items at the end without freeing what they
  // point to.
  FList.resize(static_cast<size_t>(NewCount), nullptr);
}

int32_t TPointerList::Add(void* Item) {
  int32_t Result = Count();
  if (Result == FCapacity) Grow();
  FList.push_back(Item);
  return Result;
}

// An index equal to Count is allowed and appends.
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

// Returns where the item was, or -1 when it is not in the list. The first of equal pointers goes;
// later ones stay.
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
  // The target is checked before the item is taken out, and Get checks the source, so a refused
  // move leaves the list whole. As in TStrings, NewIndex is the item's final position.
  if (NewIndex < 0 || NewIndex >= Count()) Error(SListIndexError, NewIndex);
  void* Item = Get(CurIndex);
  FList.erase(FList.begin() + CurIndex);
  FList.insert(FList.begin() + NewIndex, Item);
}

// The remaining items keep their order and FCapacity stays as it was.
void TPointerList::Pack() { FList.erase(std::remove(FList.begin(), FList.end(), nullptr), FList.end()); }

void TPointerList::Sort(const TListSortCompare& Compare) {
  // Delphi's quicksort on the pivot's value.
  std::function<void(int32_t, int32_t)> QuickSort = [&](int32_t L, int32_t R) {
    int32_t I;
    do {
      I = L;
      int32_t J = R;
      // The pivot is copied out, so the exchanges below may move its entry without harm. Positions
      // need no correction here, unlike in TStringList::QuickSort.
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
      // The left part has been handled by recursion; the right one is done by the next round of
      // this loop.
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
  // The buffer comes from malloc and has to be freed here; on failure it is null and free accepts
  // that. The raw type name then stands in for the demangled one.
  char* Name = abi::__cxa_demangle(Type.name(), nullptr, nullptr, &Status);
  std::string S = Status == 0 && Name ? Name : Type.name();
  std::free(Name);
  // The search for the last "::" stops at the first '<', so a namespace inside template arguments
  // is not taken for the type's own: ns::TBox<other::T> gives TBox<other::T>.
  size_t Template = S.find('<');
  size_t Colon = S.rfind("::", Template);
  if (Colon != std::string::npos) S.erase(0, Colon + 2);
  return UTF8ToUTF16(S);
}

template <typename T>
void EraseOne(std::vector<T*>& List, const T* Item) {
  // Takes out the first match and ignores an item that is not there, so callers can remove without
  // asking first.
  auto It = std::find(List.begin(), List.end(), Item);
  if (It != List.end()) List.erase(It);
}

}  // namespace

// ---------------------------------------------------------------------------
// TFiler, TPersistent
// ---------------------------------------------------------------------------

void TFiler::CallDefineProperties(TPersistent& Instance, TFiler& Filer) { Instance.DefineProperties(Filer); }

// The work is offered to the source. A class that knows how to take a source overrides Assign and
// passes the rest on to this one; a class that knows how to fill others overrides AssignTo.
void TPersistent::Assign(TPersistent* Source) {
  if (Source)
    Source->AssignTo(this);
  else
    AssignError(nullptr);
}

// Neither side could do it. The error is raised on Dest, so that the message names the source's
// class first and the target's class second.
void TPersistent::AssignTo(TPersistent* Dest) { Dest->AssignError(this); }

void TPersistent::AssignError(TPersistent* Source) {
  String SourceName = Source ? Source->ClassName() : String(u"nil");
  throw EConvertError(Format(SAssignError, {SourceName, ClassName()}));
}

void TPersistent::DefineProperties(TFiler&) {}

TPersistent* TPersistent::GetOwner() { return nullptr; }

// Walks up the owners and joins their paths with dots. An owner with an empty path adds nothing,
// so the result always holds at least the class name.
String TPersistent::GetNamePath() {
  String Result = ClassName();
  if (TPersistent* Owner = GetOwner()) {
    String S = Owner->GetNamePath();
    if (!S.empty()) Result = S + u"." + Result;
  }
  return Result;
}

String TPersistent::ClassName() const { return ClassNameOf(typeid(*this)); }

// A registered class answers with the name it was registered under, which can differ from its C++
// name; others fall back to the demangled type name.
String ClassNameOf(const std::type_info& Type) {
  if (TPersistentClass Meta = ClassOf(Type)) return Meta->ClassName();
  return DemangledName(Type);
}

// ---------------------------------------------------------------------------
// TComponent
// ---------------------------------------------------------------------------

bool IsValidIdent(const String& Ident, bool AllowDots) {
  if (Ident.empty()) return false;
  // Start is true wherever a new part has to begin, so a digit cannot open a part after a dot
  // either: "A.B2" passes with AllowDots, "A.2B" does not.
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
  // Still waiting for a part means that the text ended with a dot, so "A." is refused.
  return !Start;
}

TComponent::TComponent(TComponent* AOwner) {
  // Runs before any descendant's constructor, so the virtual calls that InsertComponent makes on
  // this object reach TComponent's versions, and its name is still empty.
  if (AOwner) AOwner->InsertComponent(this);
}

// The order matters. The whole subtree is marked as being destroyed first, listeners are told
// while owner and children are still in place, then the children go, and last the owner forgets
// this component. Descendants' destructors have already run, so overridden methods are not reached
// from here.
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

// Values outside the range are clamped: among 3 siblings 10 means 2 and -5 means 0. The index is
// the position in the owner's list and thus the order in which FindComponent and Notification go
// through it.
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

// Looks at directly owned components and ignores case. An empty name finds nothing, although many
// components may have none.
TComponent* TComponent::FindComponent(const String& AName) const {
  if (AName.empty()) return nullptr;
  for (TComponent* C : FComponents)
    if (SameText(C->FName, AName)) return C;
  return nullptr;
}

// All checks come before any change, so a refused name leaves the old one in place. The two
// SetReference calls bracket the change, so that an override which ties something to the name can
// let go of the old name and take up the new one.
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

// Gives the new owner and the component a say: an override here can check the container, and by
// default the component's own ValidateInsert is asked.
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

// The checks that may throw come before the component leaves its old owner, so a refused insertion
// changes nothing. Inserting where it already belongs does nothing. The insert notification goes
// out last, with the owner link and the design state in place.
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

// The notification goes out while the component is still in the list and knows its owner, so
// others can let go of it in that state; the link is cut afterwards.
void TComponent::RemoveComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->FOwner != this) return;
  ValidateRename(AComponent, AComponent->FName, String());
  Notification(AComponent, opRemove);
  AComponent->SetReference(false);
  Remove(AComponent);
}

void TComponent::DestroyComponents() {
  // Takes the last child each time and looks at the list afresh, as one child's destructor may
  // free others. Both branches clear FOwner before the delete, so the child's destructor does not
  // call back into this owner.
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
  // The flag stops a second walk through the subtree when a child's own destructor calls this
  // again.
  if (FComponentState.Contains(csDestroying)) return;
  FComponentState.Include(csDestroying);
  for (TComponent* C : FComponents) C->Destroying();
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  // A component that is going away is also taken off the free-notification lists on both sides, so
  // neither keeps a dead pointer.
  if (Operation == opRemove && AComponent) RemoveFreeNotification(AComponent);
  int32_t I = ComponentCount() - 1;
  while (I >= 0) {
    FComponents[static_cast<size_t>(I)]->Notification(AComponent, Operation);
    --I;
    // A notified component may have freed others.
    if (I >= ComponentCount()) I = ComponentCount() - 1;
  }
}

// Asks for AComponent to be told when this component is freed. Components with the same owner need
// no list entry, since the owner's Notification reaches both. Otherwise each is entered with the
// other; the call back ends because the entry is already there.
void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this) return;
  if (!FOwner || AComponent->FOwner != FOwner) {
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end()) {
      FFreeNotifies.push_back(AComponent);
      AComponent->FreeNotification(this);
    }
  }
  // The flag makes DestroyComponents send a notification for this component instead of dropping it
  // silently.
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
    // The entry goes before the listener is called, so the loop comes to its end even if the
    // listener changes this list while it handles the removal.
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

// An inline component, such as a frame, owns the children read inside it, and it is written with
// the keyword "inline" when it has no ancestor.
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

// The defaults for a component without streamed children or a visual parent. A null child owner
// makes the reader fall back to its root as the owner, and the child parent is the component
// itself.
void TComponent::GetChildren(const TGetChildProc&, TComponent*) {}
TComponent* TComponent::GetChildOwner() { return nullptr; }
TComponent* TComponent::GetChildParent() { return this; }
void TComponent::SetChildOrder(TComponent*, int32_t) {}
TComponent* TComponent::GetParentComponent() const { return nullptr; }
bool TComponent::HasParent() const { return false; }
void TComponent::SetParentComponent(TComponent*) {}

String TComponent::GetNamePath() { return FName; }

TPersistent* TComponent::GetOwner() { return FOwner; }

// ---------------------------------------------------------------------------
// The global component lookup
// ---------------------------------------------------------------------------

namespace {
// Kept inside a function so that it exists at the first registration, even one made by another
// module's static initialisers.
std::vector<TFindGlobalComponent>& FindGlobalComponentProcs() {
  static std::vector<TFindGlobalComponent> Procs;
  return Procs;
}
}  // namespace

// A null hook or one already in the list is ignored, so registering twice does not make it run
// twice. Hooks are asked in the order of registration, and the first one to find something wins.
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
  // A class may be registered without a factory: it can be looked up and compared, but asking for
  // an instance is an error.
  if (!FFactory) throw EFilerError(Format(SNoFactory, {FClassName}));
  return FFactory(Owner);
}

bool TMetaClass::InheritsFrom(TPersistentClass Other) const {
  if (!Other) return false;
  if (Other == this || *Other->FType == *FType) return true;
  // The answer of the throw and catch, dear and asked for every registered stream each
  // time a frame is made, is kept per pair and thread; metaclasses are never freed, so a
  // pair never names other classes later.
  struct TPairHash {
    size_t operator()(const std::pair<const TMetaClass*, const TMetaClass*>& P) const {
      return std::hash<const void*>{}(P.first) * 31 + std::hash<const void*>{}(P.second);
    }
  };
  thread_local std::unordered_map<std::pair<const TMetaClass*, const TMetaClass*>, bool, TPairHash> Known;
  const auto Key = std::make_pair(this, Other);
  auto It = Known.find(Key);
  // The direction counts: this class's FThrowNull is given to Other's FCatches, so the answer is
  // whether this derives from Other. The map is per thread and needs no lock.
  if (It == Known.end()) It = Known.emplace(Key, Other->FCatches(FThrowNull)).first;
  return It->second;
}

// FClasses owns the metaclasses; the other tables point into it. A name maps to several classes
// because classes in different groups may share one, and FRules decides which group a class
// belongs to.
class TClassRegistry {
 public:
  static TClassRegistry& Instance() {
    static TClassRegistry R;
    return R;
  }

  // Registering the same type under the same name again returns the first metaclass and drops the
  // new one, so registration can be repeated. The group is worked out before the clash test,
  // because two types may share a name if their groups differ.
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
    // emplace keeps an entry that is already there, so a type registered under a second name is
    // still known by its first metaclass.
    FByType.emplace(std::type_index(*M->FType), M);
    return M;
  }

  // Adds another name for an existing metaclass under the same rule as Register, one class for
  // each name and group. The class still reports its own name.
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
    // Goes through all names, as the class may also be known by aliases.
    for (auto& [Name, Named] : FByName) EraseOne(Named, M);
    auto It = FByType.find(std::type_index(*M->FType));
    if (It != FByType.end() && It->second == M) FByType.erase(It);
    // The metaclass itself stays: callers may still hold it.
  }

  TPersistentClass Get(const String& Name) const {
    auto It = FByName.find(Name);
    if (It == FByName.end() || It->second.empty()) return nullptr;
    const auto& Named = It->second;
    // With an active group its own class comes first, then one without a group; a class of a
    // different group is never returned. Without an active group a class that has no group is
    // preferred, and failing that the first one registered.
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
    // If AGroup belongs to a group, that group's root is meant, so naming any member leads to the
    // same group.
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

  // There is one rule for each class: a second call replaces its group. Groups are stored in the
  // metaclasses, so they have to be worked out again after each change.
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
    // The nearest rule is the one with the most derived class. With rules for a base class and for
    // a class derived from it, a descendant of the second matches both and takes the second,
    // because that rule's class inherits from the first's.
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

// The throwing form of GetClass, for callers that cannot go on without the class.
TPersistentClass FindClass(const String& AClassName) {
  TPersistentClass C = GetClass(AClassName);
  if (!C) throw EClassNotFound(Format(SClassNotFound, {AClassName}));
  return C;
}

// Finds the exact type. An object whose own class is not registered gives null, even if an
// ancestor of it is registered.
TPersistentClass ClassOf(const std::type_info& Type) { return TClassRegistry::Instance().OfType(Type); }
TPersistentClass ClassTypeOf(const TPersistent* Instance) { return Instance ? ClassOf(typeid(*Instance)) : nullptr; }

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

// The qualified call says what would happen anyway: inside this constructor the object is still a
// plain TCollectionItem. TCollection::Add therefore creates items with no collection and inserts
// them when they are complete.
TCollectionItem::TCollectionItem(TCollection* Collection) { TCollectionItem::SetCollection(Collection); }

// An item deleted directly takes itself out of its collection, so FItems is left without a dead
// pointer.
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

// Clamped to the valid range like a component's index. All items are reported as changed, since
// the move shifts the others as well.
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

// The argument of Update tells a change of one item (the item) from a change of the whole
// collection (null). During a batch nothing is sent; EndUpdate reports the whole collection.
void TCollectionItem::Changed(bool AllItems) {
  if (FCollection && FCollection->FUpdateCount == 0) FCollection->Update(AllItems ? nullptr : this);
}

TPersistent* TCollectionItem::GetOwner() { return FCollection; }

TCollection::TCollection(TCollectionItemClass ItemClass) : FItemClass(std::move(ItemClass)) {
  assert(FItemClass.Create && FItemClass.IsInstance && "a collection needs its item class");
}

TCollection::~TCollection() {
  // Set so that freeing the items does not call Update on a collection that is already being
  // destroyed.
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
    // An item the collection refused belongs to nobody yet and has to be freed here.
    delete Item;
    throw;
  }
  return Item;
}

// The item is appended first, so an override of Notify sees it at the end; it then moves to Index,
// which is clamped.
TCollectionItem* TCollection::Insert(int32_t Index) {
  TCollectionItem* Item = Add();
  Item->SetIndex(Index);
  return Item;
}

void TCollection::Delete(int32_t Index) {
  TCollectionItem* Item = Items(Index);
  // Sent on this path alone. FreeItem adds cnItemExtracting, so an override sees both for Delete
  // but just the second for Clear or for an item deleted directly.
  Notify(Item, cnItemDeleting);
  FreeItem(Item);
}

void TCollection::Clear() {
  if (FItems.empty()) return;
  BeginUpdate();
  while (!FItems.empty()) FreeItem(FItems.back());
  EndUpdate();
}

// Only here does the numbering start again; Clear by itself keeps FNextID, so that identifiers of
// removed items are not given out a second time.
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

// Replaces all items by copies: each source item is assigned to a new item of this collection's
// item class. A source that is no collection goes to the base, which asks the source to do the
// copying.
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
  // Keeps the count from going below zero in builds where assertions are off.
  if (FUpdateCount <= 0) return;
  --FUpdateCount;
  // Changed looks at the count itself, so inner EndUpdate calls of nested batches report nothing.
  Changed();
}

void TCollection::Changed() {
  if (FUpdateCount == 0) Update(nullptr);
}

void TCollection::Update(TCollectionItem*) {}
void TCollection::Notify(TCollectionItem*, TCollectionItemNotification) {}
void TCollection::SetItemName(TCollectionItem*) {}

String TCollection::PropName() {
  TPersistent* Owner = GetOwner();
  return Owner ? FindPropNameOfObject(Owner, this) : String();
}

// Gives the owner's path followed by the property that holds this collection. If the owner, its
// path or the property name is missing, the class name has to do.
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
  // Each inserted item takes the next number, also one that comes from another collection, so an
  // item's ID changes when it moves.
  Item->FID = FNextID++;
  SetItemName(Item);
  // Sent when the item is in the list and has its collection, ID and name, so an override can use
  // all of them.
  Notify(Item, cnItemAdded);
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* Item) {
  // Sent while the item is still in the list and still knows its collection; both links are cut
  // right after.
  Notify(Item, cnItemExtracting);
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
  // Withdraws from the action component, which would otherwise still hold this action on its list
  // of those to tell.
  SetActionComponent(nullptr);
}

bool TBasicAction::HandlesTarget(TObject*) { return false; }
void TBasicAction::UpdateTarget(TObject*) {}
void TBasicAction::ExecuteTarget(TObject*) {}

// The result says whether a handler ran, not whether it achieved anything. A suspended action
// reports false without calling the handler.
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

// Sets both directions, the link's FAction and the entry in FClients. The list does not own the
// links; a link takes itself out in its destructor.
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

// Follows the component with a free notification, so Notification can clear the pointer if the
// component is freed while the action still holds it.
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

// Leaves the old action before joining the new one; RegisterChanges sets FAction. The action's
// destructor relies on the null case to empty its client list.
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
    // The handler may have freed the action, whose destructor then set FAction to null through
    // SetAction. Hence the test here and again on the normal path.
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

// ===========================================================================
// The text form filer
// ===========================================================================

namespace {

const char16_t* const SParseErrorAt = u"%s on line %d, column %d";
const char16_t* const SReadErrorAt = u"Error reading %s: %s on line %d, column %d";
const char16_t* const SIdentifierExpected = u"Identifier expected";
const char16_t* const SStringExpected = u"String expected";
const char16_t* const SNumberExpected = u"Number expected";
const char16_t* const SCharExpected = u"'%s' expected";
const char16_t* const SInvalidBinary = u"Invalid binary value";
const char16_t* const SInvalidString = u"Invalid string constant";
const char16_t* const SInvalidNumber = u"Invalid number";
const char16_t* const SUnexpectedEnd = u"Unexpected end of stream";
const char16_t* const SInvalidPropertyValue = u"Invalid property value";
const char16_t* const SUnknownPropertyR = u"Property %s does not exist";
const char16_t* const SInheritedMissing = u"Ancestor for '%s' not found";
const char16_t* const SRootClassMismatch = u"Stream of class %s read into a %s";
const char16_t* const SNestedTooDeeply = u"Stream nested too deeply";

// How deep objects, lists and collection items may nest in a text form stream, counted
// together. Real forms and styles nest a few dozen levels; a deeper stream is damaged or
// made to exhaust the stack of the parser, the reader and the tree that recurse with it.
constexpr int32_t MaxTextFormDepth = 500;

}  // namespace

// Values hold collection items, items hold properties and properties hold values. The names are
// declared first so that TTextValue can have a vector of a type still incomplete.
struct TTextItem;
struct TTextProp;

// Kind tells which of the members below is in use; the others keep their initial values. Line and
// Column are where the value starts, counted from 1, so that errors found long after parsing can
// still point at it.
struct TTextValue {
  enum TKind : uint8_t { vkInteger, vkFloat, vkString, vkIdent, vkSet, vkList, vkCollection, vkBinary };
  TKind Kind = vkInteger;
  int32_t Line = 0, Column = 0;
  int64_t Int = 0;
  double Float = 0;
  String Str;                    // string, identifier
  std::vector<String> Names;     // set
  std::vector<TTextValue> List;  // list
  std::vector<TTextItem> Items;  // collection
  TBytes Binary;
};

struct TTextProp {
  String Name;
  int32_t Line = 0, Column = 0;
  TTextValue Value;
};

struct TTextItem {
  int32_t Line = 0, Column = 0;
  std::vector<TTextProp> Props;
};

struct TTextObject {
  enum TFlag : uint8_t { ofObject, ofInherited, ofInline };
  TFlag Flag = ofObject;
  String Name, ClassName;
  // The number in brackets after the class name, or -1 when the stream gives none; the reader
  // passes it to SetChildOrder if it is 0 or more.
  int32_t Position = -1;
  int32_t Line = 0, Column = 0;
  std::vector<TTextProp> Props;
  std::vector<TTextObject> Children;
};

namespace {

// ---------------------------------------------------------------------------
// Parser
// ---------------------------------------------------------------------------

class TTextParser {
 public:
  // Keeps a reference, so the text has to outlive the parser.
  explicit TTextParser(const String& Text) : S(Text) {}

  // One object and nothing but blanks after it; any other text behind the final "end" is an error
  // rather than ignored.
  TTextObject ParseRoot() {
    SkipBlanks();
    TTextObject Root = ParseObject();
    SkipBlanks();
    if (P < S.size()) Fail(Format(SCharExpected, {String(u"end of stream")}));
    return Root;
  }

 private:
  const String& S;
  size_t P = 0;
  int32_t Line = 1;
  // The index of the current line's first character. Columns are worked out from it, so whoever
  // moves P over a line end has to update it together with Line.
  size_t LineStart = 0;
  int32_t Depth = 0;  // objects, lists and collection items open around P

  // One level of nesting, opened at line L, column C, for the scope of the guard.
  class TNest {
   public:
    TNest(TTextParser& AParser, int32_t L, int32_t C) : FParser(AParser) {
      // Tested before counting, so 500 levels are accepted and the next one fails. The exception
      // leaves the constructor, the destructor then does not run, and Depth stays right because it
      // had not been raised yet.
      if (FParser.Depth >= MaxTextFormDepth) FParser.FailAt(SNestedTooDeeply, L, C);
      ++FParser.Depth;
    }
    ~TNest() { --FParser.Depth; }
    TNest(const TNest&) = delete;
    TNest& operator=(const TNest&) = delete;

   private:
    TTextParser& FParser;
  };

  int32_t Col() const { return static_cast<int32_t>(P - LineStart) + 1; }
  int32_t ColAt(size_t Pos) const { return static_cast<int32_t>(Pos - LineStart) + 1; }

  [[noreturn]] void FailAt(const String& Msg, int32_t L, int32_t C) {
    throw EReadError(Format(SParseErrorAt, {Msg, L, C}), L, C, String());
  }
  [[noreturn]] void Fail(const String& Msg) {
    // At the end of the text whatever was expected cannot come any more, so the message says that
    // instead.
    if (P >= S.size()) FailAt(SUnexpectedEnd, Line, Col());
    FailAt(Msg, Line, Col());
  }

  void SkipBlanks() {
    while (P < S.size()) {
      Char C = S[P];
      if (C == u'\n') {
        ++P;
        ++Line;
        LineStart = P;
      } else if (C == u' ' || C == u'\t' || C == u'\r' || C == 0xFEFF) {
        // A byte order mark left in the text counts as a blank.
        ++P;
      } else {
        break;
      }
    }
  }

  bool AtIdentStart() const { return P < S.size() && IsIdentStart(S[P]); }

  // A dot is taken when another part follows it directly, as in Font.Color; a dot before anything
  // else stays in the text and fails at the next step.
  String ReadIdent(bool AllowDots) {
    SkipBlanks();
    if (!AtIdentStart()) Fail(SIdentifierExpected);
    size_t B = P;
    while (P < S.size() &&
           (IsIdentChar(S[P]) || (AllowDots && S[P] == u'.' && P + 1 < S.size() && IsIdentStart(S[P + 1]))))
      ++P;
    return S.substr(B, P - B);
  }

  void Expect(Char C) {
    SkipBlanks();
    if (P >= S.size() || S[P] != C) Fail(Format(SCharExpected, {String(1, C)}));
    ++P;
  }

  // Skips blanks but leaves P in front of the word, so the caller consumes it. K has to be in
  // lower case, as the text alone is folded. The character after the word is tested too, so
  // "ending" is not "end".
  bool PeekKeyword(const char16_t* K) {
    SkipBlanks();
    size_t N = std::char_traits<char16_t>::length(K);
    if (P + N > S.size()) return false;
    for (size_t I = 0; I < N; ++I) {
      Char C = S[P + I];
      if (C >= u'A' && C <= u'Z') C = static_cast<Char>(C + 32);
      if (C != K[I]) return false;
    }
    return P + N == S.size() || !IsIdentChar(S[P + N]);
  }

  TTextObject ParseObject() {
    TTextObject O;
    SkipBlanks();
    O.Line = Line;
    O.Column = Col();
    TNest Nest(*this, O.Line, O.Column);
    if (PeekKeyword(u"object"))
      O.Flag = TTextObject::ofObject;
    else if (PeekKeyword(u"inherited"))
      O.Flag = TTextObject::ofInherited;
    else if (PeekKeyword(u"inline"))
      O.Flag = TTextObject::ofInline;
    else
      Fail(Format(SCharExpected, {String(u"object")}));
    // Steps over the keyword that PeekKeyword has just recognised.
    ReadIdent(false);
    String First = ReadIdent(false);
    SkipBlanks();
    // The colon shows that the first word was a name. "object Button1: TButton [2]" gives the name
    // Button1, class TButton and position 2; "object TButton" gives a class and no name.
    if (P < S.size() && S[P] == u':') {
      ++P;
      O.Name = First;
      O.ClassName = ReadIdent(false);
    } else {
      O.ClassName = First;
    }
    SkipBlanks();
    if (P < S.size() && S[P] == u'[') {
      ++P;
      TTextValue V = ParseNumber();
      if (V.Kind != TTextValue::vkInteger) FailAt(SNumberExpected, V.Line, V.Column);
      O.Position = static_cast<int32_t>(V.Int);
      Expect(u']');
    }
    while (true) {
      SkipBlanks();
      if (P >= S.size()) Fail(SUnexpectedEnd);
      if (PeekKeyword(u"end")) {
        P += 3;
        break;
      }
      if (PeekKeyword(u"object") || PeekKeyword(u"inherited") || PeekKeyword(u"inline")) {
        O.Children.push_back(ParseObject());
        continue;
      }
      // Properties come before the children, so after the first child nothing but more children or
      // the end is accepted. The reader depends on that order when it applies all properties
      // first.
      if (!O.Children.empty()) Fail(Format(SCharExpected, {String(u"end")}));
      O.Props.push_back(ParseProp());
    }
    return O;
  }

  TTextProp ParseProp() {
    TTextProp Prop;
    SkipBlanks();
    Prop.Line = Line;
    Prop.Column = Col();
    Prop.Name = ReadIdent(true);
    Expect(u'=');
    Prop.Value = ParseValue();
    return Prop;
  }

  TTextValue ParseValue() {
    SkipBlanks();
    if (P >= S.size()) Fail(SUnexpectedEnd);
    Char C = S[P];
    if (C == u'\'' || C == u'#') return ParseString();
    // A sign, '$' or digit starts a number. The kinds that start with a bracket or a word are
    // sorted out below.
    if (C == u'-' || C == u'+' || C == u'$' || (C >= u'0' && C <= u'9')) return ParseNumber();
    TTextValue V;
    V.Line = Line;
    V.Column = Col();
    if (IsIdentStart(C)) {
      V.Kind = TTextValue::vkIdent;
      V.Str = ReadIdent(true);
      return V;
    }
    ++P;
    switch (C) {
      case u'[': {
        V.Kind = TTextValue::vkSet;
        SkipBlanks();
        if (P < S.size() && S[P] == u']') {
          ++P;
          return V;
        }
        // Names are separated by commas, and one has to follow each comma, so "[a,]" fails in
        // ReadIdent. A set cannot contain other values and needs no depth count.
        while (true) {
          V.Names.push_back(ReadIdent(false));
          SkipBlanks();
          if (P < S.size() && S[P] == u',') {
            ++P;
            continue;
          }
          Expect(u']');
          return V;
        }
      }
      case u'(': {
        V.Kind = TTextValue::vkList;
        // Lists can hold lists, so each open one counts as a level. Their values are separated by
        // blanks alone.
        TNest Nest(*this, V.Line, V.Column);
        while (true) {
          SkipBlanks();
          if (P >= S.size()) Fail(SUnexpectedEnd);
          if (S[P] == u')') {
            ++P;
            return V;
          }
          V.List.push_back(ParseValue());
        }
      }
      case u'<': {
        V.Kind = TTextValue::vkCollection;
        while (true) {
          SkipBlanks();
          if (P >= S.size()) Fail(SUnexpectedEnd);
          if (S[P] == u'>') {
            ++P;
            return V;
          }
          TTextItem Item;
          Item.Line = Line;
          Item.Column = Col();
          if (!PeekKeyword(u"item")) Fail(Format(SCharExpected, {String(u"item")}));
          // Each item counts as one level while it is open; items side by side do not add up.
          TNest Nest(*this, Item.Line, Item.Column);
          P += 4;
          while (true) {
            SkipBlanks();
            if (PeekKeyword(u"end")) {
              P += 3;
              break;
            }
            if (P >= S.size()) Fail(SUnexpectedEnd);
            Item.Props.push_back(ParseProp());
          }
          V.Items.push_back(std::move(Item));
        }
      }
      case u'{': {
        V.Kind = TTextValue::vkBinary;
        // Holds the first digit of a byte until the second arrives, -1 when none is pending. The
        // digits 4 and A give 4 * 16 + 10 = 74. Blanks and line ends may stand between digits, but
        // a closing brace with a digit pending is an error.
        int Half = -1;
        while (true) {
          SkipBlanks();
          if (P >= S.size()) Fail(SUnexpectedEnd);
          if (S[P] == u'}') {
            if (Half >= 0) Fail(SInvalidBinary);
            ++P;
            return V;
          }
          int D = HexDigitValue(S[P]);
          if (D < 0) Fail(SInvalidBinary);
          ++P;
          if (Half < 0) {
            Half = D;
          } else {
            V.Binary.push_back(static_cast<uint8_t>(Half * 16 + D));
            Half = -1;
          }
        }
      }
      // Steps back over the character consumed above, so the error's column is that of the
      // character itself.
      default: --P; Fail(Format(SCharExpected, {String(u"value")}));
    }
  }

  // Joins quoted parts and character codes that follow each other into one string: 'It''s'#33
  // gives It's! with no separator in between.
  TTextValue ParseString() {
    TTextValue V;
    V.Kind = TTextValue::vkString;
    V.Line = Line;
    V.Column = Col();
    while (true) {
      if (P < S.size() && S[P] == u'\'') {
        ++P;
        while (true) {
          // A quoted part has to close on its own line; longer texts are split and joined with
          // '+'.
          if (P >= S.size() || S[P] == u'\n' || S[P] == u'\r') Fail(SInvalidString);
          if (S[P] == u'\'') {
            if (P + 1 < S.size() && S[P + 1] == u'\'') {
              V.Str += u'\'';
              P += 2;
              continue;
            }
            ++P;
            break;
          }
          V.Str += S[P++];
        }
      } else if (P < S.size() && S[P] == u'#') {
        ++P;
        uint32_t Code = 0;
        // Marks where the digits begin, after a '$' too, so that a '#' with no digit behind it can
        // be told from code 0.
        size_t B = P;
        if (P < S.size() && S[P] == u'$') {
          ++P;
          B = P;
          while (P < S.size() && HexDigitValue(S[P]) >= 0 && Code <= 0xFFFF) Code = Code * 16 + HexDigitValue(S[P++]);
        } else {
          while (P < S.size() && S[P] >= u'0' && S[P] <= u'9' && Code <= 0xFFFF) Code = Code * 10 + (S[P++] - u'0');
        }
        // The digit loops stop as soon as the code passes 0xFFFF, so a long run of digits cannot
        // overflow before it is refused here.
        if (P == B || Code > 0xFFFF) Fail(SInvalidString);
        V.Str += static_cast<Char>(Code);
      } else {
        // A '+' joins the next part, perhaps on the next line.
        size_t Save = P;
        int32_t SaveLine = Line;
        size_t SaveStart = LineStart;
        SkipBlanks();
        if (P < S.size() && S[P] == u'+') {
          ++P;
          SkipBlanks();
          if (P < S.size() && (S[P] == u'\'' || S[P] == u'#')) continue;
          Fail(SStringExpected);
        }
        // No '+' followed, so the string ended before the blanks. The place in the text is put
        // back together with the line data, as the three have to agree.
        P = Save;
        Line = SaveLine;
        LineStart = SaveStart;
        return V;
      }
    }
  }

  TTextValue ParseNumber() {
    SkipBlanks();
    TTextValue V;
    V.Line = Line;
    V.Column = Col();
    size_t B = P;
    bool Negative = false;
    if (P < S.size() && (S[P] == u'-' || S[P] == u'+')) {
      Negative = S[P] == u'-';
      ++P;
    }
    if (P < S.size() && S[P] == u'$') {
      ++P;
      size_t D = P;
      uint64_t U = 0;
      while (P < S.size() && HexDigitValue(S[P]) >= 0) {
        // 16 hexadecimal digits fill 64 bits; one more would push the first out. "$FF" gives 255
        // and "-$10" gives -16.
        if (P - D >= 16) FailAt(SInvalidNumber, V.Line, V.Column);
        U = U * 16 + static_cast<uint64_t>(HexDigitValue(S[P++]));
      }
      if (P == D) FailAt(SNumberExpected, V.Line, V.Column);
      V.Kind = TTextValue::vkInteger;
      V.Int = Negative ? -static_cast<int64_t>(U) : static_cast<int64_t>(U);
      return V;
    }
    size_t D = P;
    while (P < S.size() && S[P] >= u'0' && S[P] <= u'9') ++P;
    if (P == D) FailAt(SNumberExpected, V.Line, V.Column);
    bool IsFloat = false;
    // The dot belongs to the number when a digit follows it.
    if (P + 1 < S.size() && S[P] == u'.' && S[P + 1] >= u'0' && S[P + 1] <= u'9') {
      IsFloat = true;
      ++P;
      while (P < S.size() && S[P] >= u'0' && S[P] <= u'9') ++P;
    }
    if (P < S.size() && (S[P] == u'e' || S[P] == u'E')) {
      // Looks ahead before committing: an 'e' without digits behind it is not taken as an
      // exponent, and the check for letters after the number then refuses the text.
      size_t E = P + 1;
      if (E < S.size() && (S[E] == u'-' || S[E] == u'+')) ++E;
      if (E < S.size() && S[E] >= u'0' && S[E] <= u'9') {
        IsFloat = true;
        P = E;
        while (P < S.size() && S[P] >= u'0' && S[P] <= u'9') ++P;
      }
    }
    std::string Text = UTF16ToUTF8(S.substr(B, P - B));
    if (!Text.empty() && Text[0] == '+') Text.erase(0, 1);
    // A float may carry a type letter (s, d, c, f).
    if (P < S.size() && (S[P] == u's' || S[P] == u'd' || S[P] == u'c' || S[P] == u'f') &&
        (P + 1 >= S.size() || !IsIdentChar(S[P + 1]))) {
      // The letter alone makes the value a float, so "7s" is the float 7 while "7" is an integer.
      // The letter itself is not part of Text.
      IsFloat = true;
      ++P;
    }
    // A number has to end here; "12ab" is an error and not 12 followed by a word.
    if (P < S.size() && IsIdentChar(S[P])) FailAt(SInvalidNumber, V.Line, V.Column);
    // strtod and strtoll set errno on failure but do not clear it on success, so an old value
    // would look like an error below.
    errno = 0;
    char* End = nullptr;
    if (IsFloat) {
      V.Kind = TTextValue::vkFloat;
      V.Float = std::strtod(Text.c_str(), &End);
    } else {
      V.Kind = TTextValue::vkInteger;
      V.Int = std::strtoll(Text.c_str(), &End, 10);
    }
    // A value outside the range of its type is refused and not cut to the limit.
    if (errno == ERANGE || !End || *End) FailAt(SInvalidNumber, V.Line, V.Column);
    return V;
  }
};

// Texts parsed lately, by their text: a stream read again (a frame's each time one is
// made, a style's copy each time a control takes the style) is not parsed again. The
// whole text is the key, so a changed stream is a new entry; the trees are never changed
// once made and are shared with the readers using them. Texts that fail to parse are not
// kept (they raise again when read again).
class TParsedTexts {
 public:
  // The text is parsed without the lock, so a long parse does not hold up other threads. Two
  // threads may then parse the same new text at once and both add it; later searches return the
  // first they meet.
  std::shared_ptr<const TTextObject> Parse(const String& Text) {
    const size_t Hash = std::hash<String>{}(Text);
    {
      std::lock_guard L(FLock);
      for (auto It = FEntries.begin(); It != FEntries.end(); ++It)
        if (It->Hash == Hash && It->Text == Text) {
          // Moves the entry found to the back, which keeps the list in order of use: after a hit
          // on A in A, B, C the order is B, C, A, and B is the next to be dropped.
          std::rotate(It, It + 1, FEntries.end());
          return FEntries.back().Tree;
        }
    }
    auto Tree = std::make_shared<const TTextObject>(TTextParser(Text).ParseRoot());
    // A text longer than the whole allowance is returned but not kept, as it would push out
    // everything else and still not fit.
    if (Text.size() > kMaxKeptChars) return Tree;
    std::lock_guard L(FLock);
    // Drops entries from the front until both limits hold with the new text counted in. A reader
    // still using a dropped tree keeps it alive through its shared pointer.
    while (!FEntries.empty() && (FEntries.size() >= kKept || FKeptChars + Text.size() > kMaxKeptChars)) {
      FKeptChars -= FEntries.front().Text.size();
      FEntries.erase(FEntries.begin());
    }
    FEntries.push_back({Hash, Text, Tree});
    FKeptChars += Text.size();
    return Tree;
  }

 private:
  // At most this many texts, of this many characters together.
  static constexpr size_t kKept = 64;
  static constexpr size_t kMaxKeptChars = 512 * 1024;
  struct TEntry {
    size_t Hash;
    String Text;
    std::shared_ptr<const TTextObject> Tree;
  };
  // FLock guards FEntries (the most recently used last) and FKeptChars, their texts' length.
  std::mutex FLock;
  std::vector<TEntry> FEntries;
  size_t FKeptChars = 0;
};

std::shared_ptr<const TTextObject> ParseText(const String& Text) {
  static TParsedTexts* Kept = new TParsedTexts;  // never freed: readers may run at exit
  return Kept->Parse(Text);
}

}  // namespace

// ---------------------------------------------------------------------------
// Reader
// ---------------------------------------------------------------------------

struct TReader::TImpl {
  // The values DefineProperty's readers walk: the property's value, then nested lists.
  struct TFrame {
    // Points into the parsed tree and copies nothing, so the tree has to stay alive while values
    // are read; ReadRootComponent and ReadOwnStreams hold it. Pos equal to Count means that all
    // values are used up.
    const TTextValue* Begin;
    size_t Count;
    size_t Pos;
  };
  // A reference waiting to be bound. It may name a component that comes later in the stream, so it
  // is kept with everything an error message will need and settled in Finish. Name and Where are
  // copies, because the tree may be gone by then.
  struct TFixup {
    TObject* Instance;
    const TPropInfo* Prop;
    String Name;
    TComponent* LookupRoot;
    int32_t Line, Column;
    String Where;  // "Component.Property" for errors
    bool Event;
  };
  std::vector<TFrame> Frames;
  const TTextProp* Prop = nullptr;
  TComponent* Component = nullptr;    // the component whose stream part is being read
  const TTextObject* Node = nullptr;  // the node ReadState reads
  // Created holds what the reader made and would have to free after a failure. Loaded holds
  // everything it touched, a given root and inherited components included, and gives the order of
  // the Loaded calls.
  std::vector<TComponent*> Created;
  std::vector<TComponent*> Loaded;
  std::vector<TFixup> Fixups;
  // The name that DefineProperty calls are compared with while an object's DefineProperties runs;
  // DefHandled tells whether one of them has claimed it.
  String DefName;
  bool DefHandled = false;
  bool Finished = false;
};

struct TReaderAccess {
  static void ReadData(TReader& R, TComponent* Instance);
};

TReader::TReader() : F(std::make_unique<TImpl>()) {}

TReader::~TReader() = default;

namespace {

// Gives the path for messages: the component's name, or its class name when it has none, then the
// property.
String Where(TComponent* C, const String& Prop) {
  String N = C ? C->Name() : String();
  if (N.empty() && C) N = C->ClassName();
  return Prop.empty() ? N : N + u"." + Prop;
}

[[noreturn]] void ReadErrorAt(const String& Path, const String& Msg, int32_t Line, int32_t Column,
                              const String& PropName) {
  throw EReadError(Format(SReadErrorAt, {Path, Msg, Line, Column}), Line, Column, PropName);
}

bool SameIdent(const String& A, const char16_t* B) { return SameText(A, String(B)); }

}  // namespace

// The reading proper, as free functions over the reader's state.
struct TReaderWork {
  TReader& R;
  TReader::TImpl& F;

  [[noreturn]] void FailProp(const TTextProp& P, const String& Msg) {
    ReadErrorAt(Where(F.Component, P.Name), Msg, P.Line, P.Column, P.Name);
  }
  [[noreturn]] void FailNode(const TTextObject& N, const String& Msg) {
    ReadErrorAt(N.Name.empty() ? N.ClassName : N.Name, Msg, N.Line, N.Column, String());
  }

  void AddLoaded(TComponent* C) {
    // A component enters the list once even if several streams are read into it, so its Loaded
    // runs once. The two state flags are set again each time, since reading the previous stream
    // has cleared csReading.
    if (std::find(F.Loaded.begin(), F.Loaded.end(), C) == F.Loaded.end()) F.Loaded.push_back(C);
    C->FComponentState.Include(csLoading);
    C->FComponentState.Include(csReading);
  }

  // The body of an object: its properties, then its children.
  void ReadBody(TComponent* Instance, const TTextObject& Node) {
    TComponent* SaveComponent = F.Component;
    F.Component = Instance;
    // All properties come before the first child, which matches the order the parser enforces.
    for (const TTextProp& P : Node.Props) ApplyProp(Instance, P);
    TComponent* SaveOwner = R.FOwner;
    TComponent* SaveParent = R.FParent;
    // Children belong to the nearest inline component, so that a frame owns its own parts;
    // otherwise to whatever GetChildOwner names, and by default to the root. The root itself may
    // be inline and is left out of the first test.
    TComponent* ChildOwner =
        Instance->FComponentState.Contains(csInline) && Instance != R.FRoot ? Instance : Instance->GetChildOwner();
    if (!ChildOwner) ChildOwner = R.FRoot;
    // Owner and parent apply while the children are read, and each child replaces them for its own
    // children; they are restored for the siblings that follow.
    R.FOwner = ChildOwner;
    R.FParent = Instance->GetChildParent();
    for (const TTextObject& Child : Node.Children) ReadChild(Child);
    R.FOwner = SaveOwner;
    R.FParent = SaveParent;
    F.Component = SaveComponent;
  }

  // An inherited child must already exist in the owner and is changed in place. Any other child is
  // created from the registry by its class name, then named and given its parent.
  void ReadChild(const TTextObject& Node) {
    TComponent* Owner = R.FOwner;
    TComponent* C = nullptr;
    if (Node.Flag == TTextObject::ofInherited) {
      C = Owner ? Owner->FindComponent(Node.Name) : nullptr;
      if (!C) FailNode(Node, Format(SInheritedMissing, {Node.Name}));
    } else {
      TPersistentClass Meta = GetClass(Node.ClassName);
      if (!Meta) FailNode(Node, Format(SClassNotFound, {Node.ClassName}));
      if (!Meta->IsComponent()) FailNode(Node, SInvalidPropertyValue);
      try {
        C = static_cast<TComponent*>(Meta->Create(Owner));
      } catch (const Exception& E) {
        FailNode(Node, E.Message());
      }
      // Recorded before it is named, so a name that is refused or a parent that throws still
      // leaves the new component where FreeCreated finds it.
      F.Created.push_back(C);
      AddLoaded(C);  // loading before it is named and parented
      try {
        C->SetName(Node.Name);
        if (R.FParent) C->SetParentComponent(R.FParent);
      } catch (const EReadError&) {
        // Such an error already has its place in the text; the other exceptions get this node's
        // line and column here.
        throw;
      } catch (const Exception& E) {
        FailNode(Node, E.Message());
      }
      if (Node.Flag == TTextObject::ofInline) {
        C->SetInline(true);
        // The frame class's own streams come first; the body read afterwards then overrides single
        // properties of the frame and its parts.
        ReadOwnStreams(C);
      }
    }
    AddLoaded(C);
    if (Node.Position >= 0 && R.FParent) R.FParent->SetChildOrder(C, Node.Position);
    const TTextObject* SaveNode = F.Node;
    // ReadState is virtual and gets nothing but the reader, so the node to read is passed on
    // through F.Node. An override that calls the inherited method reads this node.
    F.Node = &Node;
    C->ReadState(R);
    F.Node = SaveNode;
    C->FComponentState.Exclude(csReading);
  }

  // An inline component's own streams (its class's and its ancestors'), read with it as
  // the root.
  void ReadOwnStreams(TComponent* C);

  void ApplyProp(TPersistent* Instance, const TTextProp& P) {
    const TTextProp* SaveProp = F.Prop;
    F.Prop = &P;
    R.FPropName = P.Name;
    try {
      TObject* Obj = Instance;
      size_t Start = 0;
      const String& Name = P.Name;
      // Follows a dotted name one object at a time: for "Font.Color" the property Font gives the
      // object, and Color is then set on it.
      while (true) {
        size_t Dot = Name.find(u'.', Start);
        if (Dot == String::npos) break;
        String Part = Name.substr(Start, Dot - Start);
        const TPropInfo* PI = GetPropInfo(Obj, Part);
        TObject* Next = PI && PI->Kind() == tkClass ? PI->GetObj(Obj) : nullptr;
        // The part is no object property, or it gives no object. The rest of the name from here is
        // offered to the object reached so far, whose DefineProperties may know it as a whole.
        if (!Next) {
          Define(Obj, Name.substr(Start), P);
          F.Prop = SaveProp;
          return;
        }
        Obj = Next;
        Start = Dot + 1;
      }
      String Last = Name.substr(Start);
      // The name first: the cast is dear across the deep control classes.
      auto* Strings = Last.size() == 7 && SameIdent(Last, u"Strings") ? dynamic_cast<TStrings*>(Obj) : nullptr;
      if (Strings) {
        // A "Strings" line on a string list replaces its content and needs a list of strings. The
        // batch around it makes that one change for listeners.
        if (P.Value.Kind != TTextValue::vkList) FailProp(P, SInvalidPropertyValue);
        Strings->BeginUpdate();
        try {
          Strings->Clear();
          for (const TTextValue& V : P.Value.List) {
            if (V.Kind != TTextValue::vkString)
              ReadErrorAt(Where(F.Component, P.Name), SStringExpected, V.Line, V.Column, P.Name);
            Strings->Add(V.Str);
          }
        } catch (...) {
          Strings->EndUpdate();
          throw;
        }
        Strings->EndUpdate();
      } else if (const TPropInfo* PI = GetPropInfo(Obj, Last)) {
        ReadPropValue(Obj, PI, P);
      } else {
        Define(Obj, Last, P);
      }
    } catch (const EReadError& E) {
      // An error with a line has been placed by an inner value or property. One without a line
      // gets this property's place, and so does any other exception a setter throws.
      if (E.Line > 0) throw;
      FailProp(P, E.Message());
    } catch (const Exception& E) {
      FailProp(P, E.Message());
    }
    F.Prop = SaveProp;
  }

  // A name reflection does not know: DefineProperties of the object may claim it.
  void Define(TObject* Obj, const String& Name, const TTextProp& P) {
    // DefineProperties exists from TPersistent on, so for any other object the property is simply
    // unknown.
    auto* Persistent = dynamic_cast<TPersistent*>(Obj);
    if (!Persistent) FailProp(P, Format(SUnknownPropertyR, {P.Name}));
    // Saved because reading a defined property can lead to another one inside it, for example
    // through a collection's items.
    String SaveName = F.DefName;
    bool SaveHandled = F.DefHandled;
    F.DefName = Name;
    F.DefHandled = false;
    // The property's value becomes a frame with one entry, from which the object's read procedure
    // takes it.
    F.Frames.push_back({&P.Value, 1, 0});
    TReaderAccessDefine(*Persistent);
    F.Frames.pop_back();
    bool Handled = F.DefHandled;
    F.DefName = SaveName;
    F.DefHandled = SaveHandled;
    if (!Handled) FailProp(P, Format(SUnknownPropertyR, {P.Name}));
  }
  void TReaderAccessDefine(TPersistent& P);
  static void FreeCreated(TReader::TImpl& F);
  static TComponent* FindByPath(TComponent* LookupRoot, const String& Path);

  void ReadPropValue(TObject* Obj, const TPropInfo* PI, const TTextProp& P) {
    const TTextValue& V = P.Value;
    // Throws through FailProp, so the lines behind a call to it do not run with a wrong value.
    auto Bad = [&]() { FailProp(P, SInvalidPropertyValue); };
    switch (PI->Kind()) {
      case tkInteger:
      case tkInt64: {
        int64_t I = 0;
        // An integer may also be written as an identifier the type knows, as the writer does where
        // it can.
        if (V.Kind == TTextValue::vkInteger)
          I = V.Int;
        else if (V.Kind != TTextValue::vkIdent || !IdentToIntOf(PI->PropType, V.Str, I))
          Bad();
        if (!PI->SetOrd) Bad();
        PI->SetOrd(Obj, I);
        return;
      }
      case tkEnumeration: {
        if (V.Kind != TTextValue::vkIdent || !PI->SetOrd) Bad();
        int32_t E = GetEnumValue(PI->PropType, V.Str);
        if (E < 0) Bad();
        PI->SetOrd(Obj, E);
        return;
      }
      case tkSet: {
        if (V.Kind != TTextValue::vkSet || !PI->SetOrd) Bad();
        uint64_t Bits = 0;
        for (const String& N : V.Names) {
          int32_t E = GetEnumValue(PI->PropType->CompType, N);
          // The set travels as bits in an int64, so elements past 63 have no place. Elements with
          // the ordinals 0 and 2 give 1 + 4 = 5.
          if (E < 0 || E >= 64) Bad();
          Bits |= uint64_t(1) << E;
        }
        PI->SetOrd(Obj, static_cast<int64_t>(Bits));
        return;
      }
      case tkFloat: {
        if (!PI->SetFloat) Bad();
        // A whole number is accepted for a float property, because the shortest text of 2.0 has
        // neither a dot nor an exponent.
        if (V.Kind == TTextValue::vkFloat)
          PI->SetFloat(Obj, V.Float);
        else if (V.Kind == TTextValue::vkInteger)
          PI->SetFloat(Obj, static_cast<double>(V.Int));
        else
          Bad();
        return;
      }
      case tkString:
      case tkLString:
      case tkWString:
      case tkUString:
        if (V.Kind != TTextValue::vkString || !PI->SetStr) Bad();
        PI->SetStr(Obj, V.Str);
        return;
      case tkClass: {
        // The object's existing collection is filled; it is not replaced by a new one.
        if (V.Kind == TTextValue::vkCollection) {
          auto* Coll = dynamic_cast<TCollection*>(PI->GetObj(Obj));
          if (!Coll) Bad();
          ReadCollection(Coll, P);
          return;
        }
        if (V.Kind != TTextValue::vkIdent || !PI->SetObj) Bad();
        if (SameIdent(V.Str, u"nil")) {
          PI->SetObj(Obj, nullptr);
          return;
        }
        // The component may not exist yet. The message path is built now, as F.Component will have
        // moved on by the time Finish runs.
        F.Fixups.push_back({Obj, PI, V.Str, R.FLookupRoot, V.Line, V.Column, Where(F.Component, P.Name), false});
        return;
      }
      case tkMethod:
        if (V.Kind != TTextValue::vkIdent) Bad();
        if (SameIdent(V.Str, u"nil")) {
          SetMethodProp(Obj, PI, nullptr, String());
          return;
        }
        F.Fixups.push_back({Obj, PI, V.Str, R.FLookupRoot, V.Line, V.Column, Where(F.Component, P.Name), true});
        return;
      default: Bad();
    }
  }

  void ReadCollection(TCollection* Coll, const TTextProp& P) {
    Coll->BeginUpdate();
    try {
      // The stream's items replace those the collection has. Each one is added first and then gets
      // its properties, dotted names and nested collections included.
      Coll->Clear();
      for (const TTextItem& Item : P.Value.Items) {
        TCollectionItem* I = Coll->Add();
        for (const TTextProp& IP : Item.Props) ApplyProp(I, IP);
      }
    } catch (...) {
      Coll->EndUpdate();
      throw;
    }
    Coll->EndUpdate();
  }
};

void TReaderWork::TReaderAccessDefine(TPersistent& P) { P.DefineProperties(R); }

namespace {

struct TResource {
  String Name;
  String Text;
};

// Inside a function for the same reason as the lookup hooks: streams may be registered while
// static objects are still being set up.
std::vector<TResource>& Resources() {
  static std::vector<TResource> R;
  return R;
}

// The streams of Instance's class and of its registered ancestors below RootAncestor,
// the most basic first.
std::vector<const String*> StreamsOfClass(TComponent* Instance, TPersistentClass RootAncestor) {
  std::vector<std::pair<TPersistentClass, const String*>> Found;
  TPersistentClass Own = ClassTypeOf(Instance);
  String OwnName = Instance->ClassName();
  for (const TResource& Res : Resources()) {
    // A registered class matches the streams of itself and of its ancestors. An unregistered one
    // has no known ancestors and can be matched by its own name alone.
    if (Own) {
      TPersistentClass M = GetClass(Res.Name);
      if (!M) continue;
      if (!Own->InheritsFrom(M)) continue;
      // RootAncestor's own stream is left out, as are those of classes that do not derive from it;
      // with null all ancestors take part.
      if (RootAncestor && (M == RootAncestor || !M->InheritsFrom(RootAncestor))) continue;
      // Points at the registered text without copying it, so the pointer is good as long as no
      // stream is registered or replaced.
      Found.emplace_back(M, &Res.Text);
    } else if (SameText(Res.Name, OwnName)) {
      Found.emplace_back(nullptr, &Res.Text);
    }
  }
  // A class goes behind the classes it derives from. All entries are ancestors of one class, so
  // any two of them can be ordered this way.
  std::stable_sort(Found.begin(), Found.end(), [](const auto& A, const auto& B) {
    return A.first && B.first && A.first != B.first && B.first->InheritsFrom(A.first);
  });
  std::vector<const String*> R;
  for (auto& E : Found) R.push_back(E.second);
  return R;
}

}  // namespace

void TReaderWork::ReadOwnStreams(TComponent* C) {
  for (const String* Text : StreamsOfClass(C, nullptr)) {
    const std::shared_ptr<const TTextObject> Parsed = ParseText(*Text);
    const TTextObject& Tree = *Parsed;
    TComponent* SaveRoot = R.FRoot;
    TComponent* SaveLookup = R.FLookupRoot;
    // The frame becomes root and lookup root, so that names in its own streams are looked up
    // inside the frame and not in the form around it. Both are put back on an exception as well.
    R.FRoot = C;
    R.FLookupRoot = C;
    try {
      ReadBody(C, Tree);
    } catch (...) {
      R.FRoot = SaveRoot;
      R.FLookupRoot = SaveLookup;
      throw;
    }
    R.FRoot = SaveRoot;
    R.FLookupRoot = SaveLookup;
  }
}

void TReaderAccess::ReadData(TReader& R, TComponent* Instance) {
  const TTextObject* Node = R.F->Node;
  assert(Node && "ReadState is called by the reader");
  TReaderWork{R, *R.F}.ReadBody(Instance, *Node);
}

void TComponent::ReadState(TReader& Reader) { TReaderAccess::ReadData(Reader, this); }

// DefineProperties calls this for each name the object knows; all but the one being read are
// passed over. Once a call has claimed the value, later calls with the same name do nothing.
void TReader::DefineProperty(const String& Name, const TReaderProc& ReadData, const TWriterProc&, bool) {
  if (F->DefHandled || !SameText(Name, F->DefName)) return;
  F->DefHandled = true;
  if (ReadData)
    ReadData(*this);
  else
    SkipValue();
}

void TReader::DefineBinaryProperty(const String& Name, const TStreamProc& ReadData, const TStreamProc&, bool) {
  if (F->DefHandled || !SameText(Name, F->DefName)) return;
  F->DefHandled = true;
  // Taken before ReadData is tested, so a value that is not binary is an error even if nobody
  // wants the bytes.
  TBytes Bytes = ReadBinary();
  if (ReadData) {
    TBytesStream S(Bytes);
    S.SetPosition(0);
    ReadData(S);
  }
}

namespace {
// Null means that the innermost list is used up or that no value is being read.
const TTextValue* CurrentValue(TReader::TImpl& F) {
  if (F.Frames.empty()) return nullptr;
  auto& Fr = F.Frames.back();
  return Fr.Pos < Fr.Count ? &Fr.Begin[Fr.Pos] : nullptr;
}
}  // namespace

void TReader::Error(const String& Msg) {
  // Points at the value about to be read; when there is none it points at the property, and with
  // neither the line is 0, which ApplyProp replaces by its property's place.
  const TTextValue* V = CurrentValue(*F);
  int32_t Line = V ? V->Line : F->Prop ? F->Prop->Line : 0;
  int32_t Col = V ? V->Column : F->Prop ? F->Prop->Column : 0;
  String Prop = F->Prop ? F->Prop->Name : FPropName;
  ReadErrorAt(Where(F->Component, Prop), Msg, Line, Col, Prop);
}

TValueType TReader::NextValue() {
  const TTextValue* V = CurrentValue(*F);
  if (!V) return vaNull;
  switch (V->Kind) {
    // The text has one kind of integer, so its size is judged by the value: 2147483647 is vaInt32
    // and 2147483648 is vaInt64.
    case TTextValue::vkInteger: return V->Int >= INT32_MIN && V->Int <= INT32_MAX ? vaInt32 : vaInt64;
    case TTextValue::vkFloat: return vaExtended;
    case TTextValue::vkString: return vaWString;
    case TTextValue::vkIdent:
      // Three identifiers have types of their own; their case does not matter. The value is not
      // consumed.
      if (SameIdent(V->Str, u"True")) return vaTrue;
      if (SameIdent(V->Str, u"False")) return vaFalse;
      if (SameIdent(V->Str, u"nil")) return vaNil;
      return vaIdent;
    case TTextValue::vkSet: return vaSet;
    case TTextValue::vkList: return vaList;
    case TTextValue::vkCollection: return vaCollection;
    case TTextValue::vkBinary: return vaBinary;
  }
  return vaNull;
}

namespace {
const TTextValue& Take(TReader& R, TReader::TImpl& F, TTextValue::TKind Kind, const char16_t* Expected) {
  const TTextValue* V = CurrentValue(F);
  // Error throws, so V is valid and of the right kind below. The position advances after the
  // check, which lets the error point at the offending value. The reference returned lies in the
  // tree and outlives the step.
  if (!V || V->Kind != Kind) R.Error(Expected);
  ++F.Frames.back().Pos;
  return *V;
}
}  // namespace

bool TReader::EndOfList() { return CurrentValue(*F) == nullptr; }

void TReader::ReadListBegin() {
  const TTextValue& V = Take(*this, *F, TTextValue::vkList, u"'(' expected");
  // The list is consumed in the outer frame first; the new frame makes the reads that follow take
  // its elements. For (1 2) that is ReadListBegin, ReadInteger twice until EndOfList is true, then
  // ReadListEnd.
  F->Frames.push_back({V.List.data(), V.List.size(), 0});
}

void TReader::ReadListEnd() {
  // The first frame is the property's own value and is not a list that was opened, so at least two
  // are needed. Elements left unread are an error too.
  if (F->Frames.size() < 2 || !EndOfList()) Error(u"')' expected");
  F->Frames.pop_back();
}

bool TReader::ReadBoolean() {
  TValueType T = NextValue();
  if (T != vaTrue && T != vaFalse) Error(SInvalidPropertyValue);
  ++F->Frames.back().Pos;
  return T == vaTrue;
}

int64_t TReader::ReadInt64() { return Take(*this, *F, TTextValue::vkInteger, SNumberExpected).Int; }

int32_t TReader::ReadInteger() {
  const TTextValue* V = CurrentValue(*F);
  // The range is tested before the value is taken, so the error names its line; a number that does
  // not fit is refused and not cut to 32 bits.
  if (V && V->Kind == TTextValue::vkInteger && (V->Int < INT32_MIN || V->Int > INT32_MAX)) Error(SInvalidPropertyValue);
  return static_cast<int32_t>(ReadInt64());
}

double TReader::ReadFloat() {
  const TTextValue* V = CurrentValue(*F);
  if (V && V->Kind == TTextValue::vkInteger) return static_cast<double>(ReadInt64());
  return Take(*this, *F, TTextValue::vkFloat, SNumberExpected).Float;
}

String TReader::ReadString() { return Take(*this, *F, TTextValue::vkString, SStringExpected).Str; }
String TReader::ReadIdent() { return Take(*this, *F, TTextValue::vkIdent, SIdentifierExpected).Str; }
TBytes TReader::ReadBinary() { return Take(*this, *F, TTextValue::vkBinary, SInvalidBinary).Binary; }

void TReader::SkipValue() {
  if (!CurrentValue(*F)) Error(SInvalidPropertyValue);
  ++F->Frames.back().Pos;
}

// Frees what the reading made: the components it created that no other created
// component owns (those go with their owner), the latest first. The components that
// stay (a given root, inherited ones) lose their loading state without Loaded.
void TReaderWork::FreeCreated(TReader::TImpl& F) {
  // A component the caller passed in, or one found as inherited, stays alive, so its loading flags
  // are cleared by hand.
  for (TComponent* C : F.Loaded) {
    if (std::find(F.Created.begin(), F.Created.end(), C) != F.Created.end()) continue;
    C->FComponentState.Exclude(csLoading);
    C->FComponentState.Exclude(csReading);
  }
  std::vector<TComponent*> Top;
  // The owners are followed before anything is deleted, while all pointers are still good. A
  // component that has any created component above it is left to that one's destructor, and so is
  // not deleted twice.
  for (TComponent* C : F.Created) {
    bool OwnedByCreated = false;
    for (TComponent* O = C->Owner(); O; O = O->Owner())
      if (std::find(F.Created.begin(), F.Created.end(), O) != F.Created.end()) {
        OwnedByCreated = true;
        break;
      }
    if (!OwnedByCreated) Top.push_back(C);
  }
  for (auto It = Top.rbegin(); It != Top.rend(); ++It) delete *It;
  F.Created.clear();
  F.Loaded.clear();
  F.Fixups.clear();
}

// With no Root the class named in the stream is created under Owner; a given Root is filled.
// Several streams may be read into the same root one after another. References stay open and the
// components stay in the loading state until Finish.
TComponent* TReader::ReadRootComponent(const String& Text, TComponent* Root, TComponent* Owner) {
  const std::shared_ptr<const TTextObject> Parsed = ParseText(Text);
  const TTextObject& Tree = *Parsed;
  TReaderWork W{*this, *F};
  try {
    if (!Root) {
      TPersistentClass Meta = GetClass(Tree.ClassName);
      if (!Meta) W.FailNode(Tree, Format(SClassNotFound, {Tree.ClassName}));
      if (!Meta->IsComponent()) W.FailNode(Tree, SInvalidPropertyValue);
      try {
        Root = static_cast<TComponent*>(Meta->Create(Owner));
      } catch (const Exception& E) {
        W.FailNode(Tree, E.Message());
      }
      F->Created.push_back(Root);
      try {
        Root->SetName(Tree.Name);
      } catch (const Exception& E) {
        W.FailNode(Tree, E.Message());
      }
    } else if (Root->Name().empty() && !Tree.Name.empty()) {
      // A second instance of a form under the same owner takes the first free name of
      // Name_1, Name_2, ...
      String Name = Tree.Name;
      if (TComponent* O = Root->Owner())
        for (int32_t I = 1; O->FindComponent(Name); ++I) Name = Tree.Name + u"_" + IntToStr(I);
      try {
        Root->SetName(Name);
      } catch (const Exception& E) {
        W.FailNode(Tree, E.Message());
      }
    }
    FRoot = Root;
    FLookupRoot = Root;
    // The root is the default owner and the parent of the children directly below it.
    FOwner = Root;
    FParent = Root;
    W.AddLoaded(Root);
    const TTextObject* SaveNode = F->Node;
    F->Node = &Tree;
    Root->ReadState(*this);
    F->Node = SaveNode;
    Root->FComponentState.Exclude(csReading);
  } catch (...) {
    F->Node = nullptr;
    // Frees what this reader has created so far, from earlier streams as well, and drops the open
    // references, whose instances may be gone.
    TReaderWork::FreeCreated(*F);
    throw;
  }
  return Root;
}

TComponent* TReaderWork::FindByPath(TComponent* LookupRoot, const String& Path) {
  // The first part is looked for among the root's components, then as the root's own name, then
  // through the global hooks. Each further part is looked for in the component found before it, so
  // "Form2.Edit1" needs Form2 from a hook or the root.
  size_t Dot = Path.find(u'.');
  String First = Path.substr(0, Dot);
  TComponent* C = nullptr;
  if (LookupRoot) {
    C = LookupRoot->FindComponent(First);
    if (!C && SameText(LookupRoot->Name(), First)) C = LookupRoot;
  }
  if (!C) C = FindGlobalComponent(First);
  while (C && Dot != String::npos) {
    size_t Next = Path.find(u'.', Dot + 1);
    C = C->FindComponent(Path.substr(Dot + 1, Next == String::npos ? String::npos : Next - Dot - 1));
    Dot = Next;
  }
  return C;
}

// Binds the references in the order they were read and then calls Loaded. A second call does
// nothing. If a reference fails, everything the reader created is freed.
void TReader::Finish() {
  if (F->Finished) return;
  try {
    for (const TImpl::TFixup& X : F->Fixups) {
      if (X.Event) {
        if (!SetMethodProp(X.Instance, X.Prop, X.LookupRoot, X.Name))
          ReadErrorAt(X.Where, SInvalidPropertyValue, X.Line, X.Column, X.Prop->Name);
        continue;
      }
      TComponent* C = TReaderWork::FindByPath(X.LookupRoot, X.Name);
      if (!C) {
        // A reference into another form that is not there stays empty; a name of this
        // stream that names nothing is an error.
        if (X.Name.find(u'.') != String::npos) continue;
        ReadErrorAt(X.Where, SInvalidPropertyValue, X.Line, X.Column, X.Prop->Name);
      }
      try {
        X.Prop->SetObj(X.Instance, C);
      } catch (const Exception& E) {
        ReadErrorAt(X.Where, E.Message(), X.Line, X.Column, X.Prop->Name);
      }
    }
  } catch (...) {
    TReaderWork::FreeCreated(*F);
    throw;
  }
  F->Finished = true;
  F->Fixups.clear();
  // Moved out before the calls, so the reader's state is settled when component code runs.
  std::vector<TComponent*> Loaded = std::move(F->Loaded);
  F->Created.clear();
  // The reading flag is cleared on all components before the first Loaded runs, so none of them
  // sees another still marked as being read.
  for (TComponent* C : Loaded) C->FComponentState.Exclude(csReading);
  for (TComponent* C : Loaded) C->Loaded();
}

// ---------------------------------------------------------------------------
// Streams by name, and the entry points
// ---------------------------------------------------------------------------

void RegisterComponentResource(const String& Name, std::string_view Utf8Text) {
  String Text = UTF8ToUTF16(Utf8Text);
  // A second text under the same name, in any case, replaces the first; trees already made from
  // the old text are not affected.
  for (TResource& R : Resources())
    if (SameText(R.Name, Name)) {
      R.Text = std::move(Text);
      return;
    }
  Resources().push_back({Name, std::move(Text)});
}

bool FindComponentResource(const String& Name, String& Text) {
  for (const TResource& R : Resources())
    if (SameText(R.Name, Name)) {
      Text = R.Text;
      return true;
    }
  return false;
}

TComponent* ReadComponentFromText(const String& Text, TComponent* Root, TComponent* Owner) {
  TReader Reader;
  Root = Reader.ReadRootComponent(Text, Root, Owner);
  Reader.Finish();
  return Root;
}

// Reads from the current position to the end. The preamble chooses the encoding, and text without
// one is taken as UTF-8.
TComponent* ReadComponentFromStream(TStream& Stream, TComponent* Root, TComponent* Owner) {
  TBytes Bytes(static_cast<size_t>(Stream.Size() - Stream.Position()));
  if (!Bytes.empty()) Stream.ReadBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  TEncoding* Enc = nullptr;
  size_t Skip = TEncoding::GetBufferEncoding(Bytes, Enc, TEncoding::UTF8());
  return ReadComponentFromText(Enc->GetString(Bytes, Skip, Bytes.size() - Skip), Root, Owner);
}

// False means that there is no stream of that name; errors in a stream that exists come as
// exceptions.
bool ReadComponentRes(const String& ResName, TComponent* Instance) {
  String Text;
  if (!FindComponentResource(ResName, Text)) return false;
  ReadComponentFromText(Text, Instance);
  return true;
}

bool InitInheritedComponent(TComponent* Instance, TPersistentClass RootAncestor) {
  std::vector<const String*> Texts = StreamsOfClass(Instance, RootAncestor);
  if (Texts.empty()) return false;
  // Copies: reading may register nothing, but the list must not change under us.
  std::vector<String> Copies;
  for (const String* T : Texts) Copies.push_back(*T);
  // One reader takes all the streams, the most basic first, so a descendant's stream overrides
  // what its ancestor's set. References are bound and Loaded runs once, after the last stream.
  TReader Reader;
  for (const String& T : Copies) Reader.ReadRootComponent(T, Instance);
  Reader.Finish();
  return true;
}

namespace {

// What the filer treats apart among the objects an object property gives: kept per
// dynamic type and thread, as the failing casts through the deep control classes were
// the dearest part of writing a nested object. None of these classes is a virtual base,
// so an object known to be one is cast statically.
struct TFilerKind {
  bool Persistent = false;
  bool Collection = false;
  bool Strings = false;
};

TFilerKind FilerKindOf(TObject* Obj) {
  thread_local std::unordered_map<const std::type_info*, TFilerKind> Kinds;
  // Obj must not be null, as typeid on a null object throws. Should one type have two type_info
  // objects in different modules, it merely gets two entries.
  const std::type_info* Type = &typeid(*Obj);
  auto It = Kinds.find(Type);
  if (It == Kinds.end())
    It = Kinds
             .emplace(Type,
                      TFilerKind{dynamic_cast<TPersistent*>(Obj) != nullptr, dynamic_cast<TCollection*>(Obj) != nullptr,
                                 dynamic_cast<TStrings*>(Obj) != nullptr})
             .first;
  return It->second;
}

}  // namespace

// ---------------------------------------------------------------------------
// Writer
// ---------------------------------------------------------------------------

struct TWriter::TImpl {
  explicit TImpl(TStream& S) : Out(S) {}
  TStream& Out;
  String Text;
  // Belongs to the caller and is used for one WriteDescendent, which then sets it back to null.
  String* TextOut = nullptr;  // set: the text goes here, not to Out
  int32_t Indent = 0;         // of the property lines
  int32_t ListDepth = 0;      // inside a property's value
  String Prefix;              // of nested persistents' properties ("TextSettings.")
  TComponent* AncestorRoot = nullptr;
  // The ancestor of the component being written, and the component of the ancestor
  // tree in which its children's ancestors are found.
  TComponent* CurAncestor = nullptr;
  TComponent* CurAncestorOwner = nullptr;
};

struct TWriterAccess {
  static void WriteData(TWriter& W, TComponent* Instance);
  // The next WriteDescendent leaves its text in *Out instead of writing it to the stream.
  static void KeepText(TWriter& W, String* Out) { W.F->TextOut = Out; }
};

struct TWriterWork {
  TWriter& W;
  TWriter::TImpl& F;

  String Pad(int32_t N) const { return String(static_cast<size_t>(N), u' '); }

  void BeginProp(const String& Name) {
    // Prefix makes a nested object's property a dotted name, which ApplyProp follows back to the
    // object.
    F.Text += Pad(F.Indent) + F.Prefix + Name + u" = ";
    F.ListDepth = 0;
  }
  void EndProp() { F.Text += u'\n'; }
  // A value: after "Name = ", or on a line of its own inside a list.
  void Emit(const String& V) {
    // With Indent 2 and one open list a value starts on a new line after 4 spaces. Outside a list
    // it follows the equals sign.
    if (F.ListDepth > 0) F.Text += u'\n' + Pad(F.Indent + 2 * F.ListDepth);
    F.Text += V;
  }

  // Control characters leave the quotes as decimal codes, since the parser allows no line end
  // inside quotes: a, tab, b gives 'a'#9'b'. A quote inside the text is doubled.
  static String QuoteString(const String& S) {
    if (S.empty()) return u"''";
    String R;
    bool InQuote = false;
    for (Char C : S) {
      if (C < u' ') {
        if (InQuote) R += u'\'';
        InQuote = false;
        R.append(u"#").append(IntToStr(static_cast<int32_t>(C)));
      } else {
        if (!InQuote) R += u'\'';
        InQuote = true;
        if (C == u'\'') R += u'\'';
        R += C;
      }
    }
    if (InQuote) R += u'\'';
    return R;
  }

  // to_chars gives the shortest text that reads back as the same value of type T, so T matters:
  // 0.1 held in a float is "0.1", while the same value widened to double is "0.10000000149011612".
  template <typename T>
  static String FloatText(T V) {
    char Buf[64];
    auto Res = std::to_chars(Buf, Buf + sizeof(Buf), V);
    return UTF8ToUTF16(std::string(Buf, Res.ptr));
  }

  // The name a reference is written with, relative to the root it is read against.
  static String ReferenceName(TComponent* C, TComponent* LookupRoot) {
    if (!C) return String();
    // A component of the root itself is found by its name alone, and so is one without an owner;
    // any other needs its owner's name in front, which FindByPath takes apart.
    if (C == LookupRoot || C->Owner() == LookupRoot || !C->Owner()) return C->Name();
    return C->Owner()->Name() + u"." + C->Name();
  }

  String OrdinalText(const TPropInfo* P, int64_t V) {
    switch (P->Kind()) {
      case tkEnumeration: return GetEnumName(P->PropType, V);
      case tkSet: {
        String S = u"[";
        const TTypeInfo* E = P->PropType->CompType;
        bool First = true;
        // The elements come in the order of the type. Bits without a name are not written, and a
        // set with nothing set gives "[]".
        for (size_t I = 0; E && I < E->EnumNames.size() && I < 64; ++I)
          if (static_cast<uint64_t>(V) & (uint64_t(1) << I)) {
            if (!First) S += u", ";
            S += E->EnumNames[I];
            First = false;
          }
        return S + u"]";
      }
      default: {
        String Ident;
        if (IntToIdentOf(P->PropType, V, Ident)) return Ident;
        return IntToStr(V);
      }
    }
  }

  String FloatValueText(const TPropInfo* P, double V) {
    return P->PropType->FloatType == ftSingle ? FloatText(static_cast<float>(V)) : FloatText(V);
  }

  // The properties of Instance that are stored and differ from Ancestor's (or, without
  // one, from their defaults), then what DefineProperties adds.
  void WriteProperties(TObject* Instance, TObject* Ancestor) {
    const TPublishedClass* Own = GetPublishedClass(Instance);
    const TPublishedClass* Anc = Ancestor ? GetPublishedClass(Ancestor) : nullptr;
    for (const TPropInfo* P : PropertiesOf(Own)) {
      // A property that cannot be set is not written (it could not be read back); an
      // object property is written through the object it gives.
      if (P->Kind() != tkClass && !P->Writable()) continue;
      if (!IsStoredProp(Instance, P)) continue;
      // For an ancestor of another class the property is looked up by name; if it is missing or of
      // another kind, the value is compared with the default instead.
      const TPropInfo* AP = Anc == Own ? P : Anc ? Anc->FindProperty(P->Name) : nullptr;
      if (AP && AP->Kind() != P->Kind()) AP = nullptr;
      WriteProperty(Instance, P, AP ? Ancestor : nullptr, AP);
    }
    if (FilerKindOf(Instance).Persistent) {
      TPersistent* SaveAncestor = W.FAncestor;
      // DefineProperties compares with Filer.Ancestor(), so the ancestor has to be the one of this
      // very object; it is put back afterwards because nested objects pass through here too.
      W.FAncestor = dynamic_cast<TPersistent*>(Ancestor);
      static_cast<TPersistent*>(Instance)->DefineProperties(W);
      W.FAncestor = SaveAncestor;
    }
  }

  void WriteProperty(TObject* Instance, const TPropInfo* P, TObject* Ancestor, const TPropInfo* AP) {
    switch (P->Kind()) {
      case tkInteger:
      case tkInt64:
      case tkEnumeration:
      case tkSet:
      case tkChar:
      case tkWChar: {
        int64_t V = P->GetOrd(Instance);
        // With an ancestor its value decides, even if this one equals the default: a property put
        // back to its default over an ancestor that changed it has to be written.
        if (Ancestor ? AP->GetOrd(Ancestor) == V : IsDefaultPropValue(Instance, P)) return;
        BeginProp(P->Name);
        Emit(OrdinalText(P, V));
        EndProp();
        return;
      }
      case tkFloat: {
        double V = P->GetFloat(Instance);
        if (Ancestor ? AP->GetFloat(Ancestor) == V : IsDefaultPropValue(Instance, P)) return;
        BeginProp(P->Name);
        Emit(FloatValueText(P, V));
        EndProp();
        return;
      }
      case tkString:
      case tkLString:
      case tkWString:
      case tkUString: {
        String V = P->GetStr(Instance);
        if (Ancestor ? AP->GetStr(Ancestor) == V : IsDefaultPropValue(Instance, P)) return;
        BeginProp(P->Name);
        Emit(QuoteString(V));
        EndProp();
        return;
      }
      case tkMethod: {
        String Name = GetMethodName(Instance, P);
        String AncName = Ancestor ? GetMethodName(Ancestor, AP) : String();
        // When the ancestor has a handler and this instance has none, "nil" is written, so that
        // reading takes the inherited handler away.
        if (Name == AncName) return;
        BeginProp(P->Name);
        Emit(Name.empty() ? String(u"nil") : Name);
        EndProp();
        return;
      }
      case tkClass: WriteObjectProperty(Instance, P, Ancestor, AP); return;
      default: return;
    }
  }

  void WriteObjectProperty(TObject* Instance, const TPropInfo* P, TObject* Ancestor, const TPropInfo* AP) {
    TObject* Obj = P->GetObj(Instance);
    TObject* AncObj = Ancestor ? AP->GetObj(Ancestor) : nullptr;
    // A setter marks a reference to an object that lives elsewhere, written by name. Without a
    // setter the object belongs to the instance and its content is written.
    if (P->SetObj) {
      // A reference, by name.
      auto* C = dynamic_cast<TComponent*>(Obj);
      // A reference needs a name; an object that is no component, or one without a name, is left
      // out.
      if (Obj && (!C || C->Name().empty())) return;
      String Name = ReferenceName(C, W.FLookupRoot);
      // The ancestor's reference is named against the ancestor's root. Equal names then mean the
      // corresponding component in both trees, although the pointers differ.
      String AncName = ReferenceName(dynamic_cast<TComponent*>(AncObj), F.AncestorRoot);
      if (Ancestor ? Name == AncName : !C) return;
      BeginProp(P->Name);
      Emit(C ? Name : String(u"nil"));
      EndProp();
      return;
    }
    if (!Obj) return;
    const TFilerKind Kind = FilerKindOf(Obj);
    if (Kind.Collection) {
      auto* Coll = static_cast<TCollection*>(Obj);
      auto* AncColl = dynamic_cast<TCollection*>(AncObj);
      if (AncColl ? CollectionText(Coll, AncColl) == CollectionText(AncColl, nullptr) : Coll->Count() == 0) return;
      BeginProp(P->Name);
      W.WriteCollection(Coll, AncColl);
      EndProp();
      return;
    }
    if (Kind.Strings) {
      auto* Strings = static_cast<TStrings*>(Obj);
      auto* AncStrings = dynamic_cast<TStrings*>(AncObj);
      // The lines are written all or not at all: one changed line against the ancestor writes the
      // whole list, as the reader clears the list first.
      if (AncStrings ? AncStrings->Equals(*Strings) : Strings->Count() == 0) return;
      BeginProp(P->Name + u".Strings");
      W.WriteListBegin();
      for (int32_t I = 0; I < Strings->Count(); ++I) W.WriteString(Strings->Get(I));
      W.WriteListEnd();
      EndProp();
      return;
    }
    // A nested persistent: its properties under dotted names.
    String SavePrefix = F.Prefix;
    F.Prefix += P->Name + u".";
    WriteProperties(Obj, AncObj);
    F.Prefix = SavePrefix;
  }

  // A collection's value as it would be written (for comparing with an ancestor's).
  String CollectionText(TCollection* Coll, TCollection* Ancestor) {
    // Lets the normal writing code run into an empty F.Text, takes the result and puts the real
    // text back.
    String SaveText = std::move(F.Text);
    int32_t SaveDepth = F.ListDepth;
    F.Text.clear();
    F.ListDepth = 0;
    W.WriteCollection(Coll, Ancestor);
    String R = std::move(F.Text);
    F.Text = std::move(SaveText);
    F.ListDepth = SaveDepth;
    return R;
  }

  // One component with its properties and children. AncestorOwner: the component of the
  // ancestor tree in which the ancestors of this one's children are found.
  void WriteComponent(TComponent* C, TComponent* Ancestor, TComponent* AncestorOwner) {
    const char16_t* Keyword = Ancestor ? u"inherited" : C->ComponentState().Contains(csInline) ? u"inline" : u"object";
    std::unique_ptr<TComponent> FreshAncestor;
    if (!Ancestor && C->ComponentState().Contains(csInline)) {
      // A new frame: written against a frame fresh from its own streams.
      if (TPersistentClass Meta = ClassTypeOf(C); Meta && Meta->HasFactory()) {
        // The fresh instance stands in for the ancestor, so the frame is written with its
        // differences from its class alone. The keyword was chosen before this and stays "inline".
        // The instance lives until this component is written and is then freed.
        FreshAncestor.reset(static_cast<TComponent*>(Meta->Create(nullptr)));
        InitInheritedComponent(FreshAncestor.get());
        Ancestor = FreshAncestor.get();
      }
    }
    String Header = C->Name().empty() ? C->ClassName() : C->Name() + u": " + C->ClassName();
    F.Text += Pad(F.Indent) + Keyword + u" " + Header + u"\n";
    F.Indent += 2;
    TComponent* SaveAncestorOwner = F.CurAncestorOwner;
    // The parts of a frame have their counterparts inside the ancestor frame; for other components
    // the search stays in the tree it was in.
    F.CurAncestorOwner = C->ComponentState().Contains(csInline) ? Ancestor : AncestorOwner;
    TComponent* SaveAncestor = F.CurAncestor;
    F.CurAncestor = Ancestor;
    C->WriteState(W);
    F.CurAncestor = SaveAncestor;
    F.CurAncestorOwner = SaveAncestorOwner;
    F.Indent -= 2;
    F.Text += Pad(F.Indent) + u"end\n";
  }

  void WriteData(TComponent* C) {
    TComponent* Ancestor = F.CurAncestor;
    TComponent* AncestorOwner = F.CurAncestorOwner;
    WriteProperties(C, Ancestor);
    // The children are collected before the first is written, so the callback does no writing of
    // its own.
    std::vector<TComponent*> Children;
    C->GetChildren([&](TComponent* Child) { Children.push_back(Child); }, W.FRoot);
    for (TComponent* Child : Children) {
      TComponent* AncChild =
          AncestorOwner && !Child->Name().empty() ? AncestorOwner->FindComponent(Child->Name()) : nullptr;
      WriteComponent(Child, AncChild, AncestorOwner);
    }
  }
};

void TWriterAccess::WriteData(TWriter& W, TComponent* Instance) { TWriterWork{W, *W.F}.WriteData(Instance); }

void TComponent::WriteState(TWriter& Writer) { TWriterAccess::WriteData(Writer, this); }

TWriter::TWriter(TStream& Stream) : F(std::make_unique<TImpl>(Stream)) {}

TWriter::~TWriter() = default;

void TWriter::DefineProperty(const String& Name, const TReaderProc&, const TWriterProc& WriteData, bool HasData) {
  // HasData is the object's own word on whether the value differs from what a reader would assume;
  // without it no line is written.
  if (!HasData || !WriteData) return;
  TWriterWork Work{*this, *F};
  Work.BeginProp(Name);
  WriteData(*this);
  Work.EndProp();
}

void TWriter::DefineBinaryProperty(const String& Name, const TStreamProc&, const TStreamProc& WriteData, bool HasData) {
  if (!HasData || !WriteData) return;
  TBytesStream S;
  WriteData(S);
  // The stream's vector is as long as its capacity, which is rounded up, so the bytes are cut to
  // the size that was really written.
  TBytes Bytes(S.Bytes().begin(), S.Bytes().begin() + S.Size());
  TWriterWork Work{*this, *F};
  Work.BeginProp(Name);
  WriteBinary(Bytes);
  Work.EndProp();
}

// The whole text is built in memory and sent in one piece at the end, so an exception while
// writing the components leaves the target stream as it was.
void TWriter::WriteDescendent(TComponent* Root, TComponent* AncestorRoot) {
  FRoot = Root;
  FLookupRoot = Root;
  F->AncestorRoot = AncestorRoot;
  F->Text.clear();
  F->CurAncestor = nullptr;
  F->CurAncestorOwner = nullptr;
  String Header = Root->Name().empty() ? Root->ClassName() : Root->Name() + u": " + Root->ClassName();
  F->Text += String(AncestorRoot ? u"inherited " : u"object ") + Header + u"\n";
  F->Indent = 2;
  F->CurAncestor = AncestorRoot;
  F->CurAncestorOwner = AncestorRoot;
  Root->FComponentState.Include(csWriting);
  try {
    Root->WriteState(*this);
  } catch (...) {
    Root->FComponentState.Exclude(csWriting);
    throw;
  }
  Root->FComponentState.Exclude(csWriting);
  F->Indent = 0;
  F->Text += u"end\n";
  if (F->TextOut) {
    *F->TextOut = std::move(F->Text);
    F->TextOut = nullptr;
    F->Text.clear();
    return;
  }
  std::string Utf8 = UTF16ToUTF8(F->Text);
  F->Out.WriteBuffer(Utf8.data(), static_cast<int64_t>(Utf8.size()));
  F->Text.clear();
}

void TWriter::WriteListBegin() {
  // The bracket is placed at the outer depth, then the depth goes up for the values. WriteListEnd
  // puts the closing bracket straight behind the last value without a new line.
  TWriterWork{*this, *F}.Emit(u"(");
  ++F->ListDepth;
}

void TWriter::WriteListEnd() {
  assert(F->ListDepth > 0 && "WriteListEnd without WriteListBegin");
  --F->ListDepth;
  F->Text += u')';
}

void TWriter::WriteBoolean(bool Value) { TWriterWork{*this, *F}.Emit(Value ? u"True" : u"False"); }
void TWriter::WriteInteger(int64_t Value) { TWriterWork{*this, *F}.Emit(IntToStr(Value)); }
void TWriter::WriteFloat(double Value) { TWriterWork{*this, *F}.Emit(TWriterWork::FloatText(Value)); }
void TWriter::WriteSingle(float Value) { TWriterWork{*this, *F}.Emit(TWriterWork::FloatText(Value)); }
void TWriter::WriteString(const String& Value) { TWriterWork{*this, *F}.Emit(TWriterWork::QuoteString(Value)); }
void TWriter::WriteIdent(const String& Ident) { TWriterWork{*this, *F}.Emit(Ident); }

void TWriter::WriteBinary(const TBytes& Value) {
  TWriterWork Work{*this, *F};
  Work.Emit(u"{");
  static const char16_t Hex[] = u"0123456789ABCDEF";
  for (size_t I = 0; I < Value.size(); ++I) {
    // Starts a new line before every 32nd byte, so a line holds up to 64 digits, indented one step
    // deeper than the value. The parser skips the breaks as blanks.
    if (I % 32 == 0) F->Text += u'\n' + Work.Pad(F->Indent + 2 * F->ListDepth + 2);
    F->Text += Hex[Value[I] >> 4];
    F->Text += Hex[Value[I] & 15];
  }
  F->Text += u'}';
}

void TWriter::WriteCollection(TCollection* Value, TCollection* Ancestor) {
  TWriterWork Work{*this, *F};
  Work.Emit(u"<");
  // With Indent 2 and no open list, "item" and "end" stand at 4 spaces and the item's properties
  // at 6.
  int32_t Base = F->Indent + 2 * F->ListDepth;
  int32_t SaveIndent = F->Indent;
  int32_t SaveDepth = F->ListDepth;
  String SavePrefix = F->Prefix;
  for (int32_t I = 0; I < Value->Count(); ++I) {
    F->Text += u'\n' + Work.Pad(Base + 2) + u"item\n";
    F->Indent = Base + 4;
    F->ListDepth = 0;
    // Names inside an item are relative to the item, so the prefix of the object that holds the
    // collection must not appear in them.
    F->Prefix.clear();
    // Items are compared by position, not by ID; those beyond the ancestor's count are written
    // against their defaults.
    TCollectionItem* AncItem = Ancestor && I < Ancestor->Count() ? Ancestor->Items(I) : nullptr;
    Work.WriteProperties(Value->Items(I), AncItem);
    F->Indent = SaveIndent;
    F->ListDepth = SaveDepth;
    F->Prefix = SavePrefix;
    F->Text += Work.Pad(Base + 2) + u"end";
  }
  F->Text += u'>';
}

void TComponent::DefineProperties(TFiler& Filer) {
  // A non-visual component's place on the designer: "Left" and "Top" in its stream.
  auto* Ancestor = dynamic_cast<TComponent*>(Filer.Ancestor());
  // FDesignInfo packs two signed 16-bit numbers, Left in the low half and Top in the high half:
  // Left 10 and Top 20 are 20 * 65536 + 10 = 1310730. The casts to int16_t bring negative places
  // back.
  int32_t AncInfo = Ancestor ? Ancestor->FDesignInfo : 0;
  auto Lo = [](int32_t V) { return static_cast<int16_t>(V & 0xFFFF); };
  auto Hi = [](int32_t V) { return static_cast<int16_t>((V >> 16) & 0xFFFF); };
  Filer.DefineProperty(
      u"Left", [this](TReader& R) { FDesignInfo = (FDesignInfo & ~0xFFFF) | (R.ReadInteger() & 0xFFFF); },
      [this, Lo](TWriter& W) { W.WriteInteger(Lo(FDesignInfo)); }, Lo(FDesignInfo) != Lo(AncInfo));
  Filer.DefineProperty(
      u"Top",
      [this](TReader& R) {
        // Replaces the upper half and keeps the lower; the shift is done unsigned because the top
        // bit may be set.
        FDesignInfo = static_cast<int32_t>((static_cast<uint32_t>(FDesignInfo) & 0xFFFFu) |
                                           (static_cast<uint32_t>(R.ReadInteger() & 0xFFFF) << 16));
      },
      [this, Hi](TWriter& W) { W.WriteInteger(Hi(FDesignInfo)); }, Hi(FDesignInfo) != Hi(AncInfo));
}

String ComponentToText(TComponent* Root, TComponent* AncestorRoot) {
  // The writer's own text, without the trip through UTF-8 and back that the stream would
  // make; that trip changes only a lone surrogate (to U+FFFD), done here the same way.
  TBytesStream Unused;
  TWriter Writer(Unused);
  String Text;
  TWriterAccess::KeepText(Writer, &Text);
  Writer.WriteDescendent(Root, AncestorRoot);
  ReplaceLoneSurrogates(Text);
  return Text;
}

void WriteComponentToStream(TStream& Stream, TComponent* Root, TComponent* AncestorRoot) {
  TWriter Writer(Stream);
  Writer.WriteDescendent(Root, AncestorRoot);
}

// ---------------------------------------------------------------------------
// Copying a tree without its text
// ---------------------------------------------------------------------------

// Each step below is the writer's choice of what to write, followed by what the reader
// does with the line it would have written. Where the two would not meet again (the
// reader would fail, resolve a name, or call DefineProperties), the copy gives up and
// the caller takes the text instead.
struct TDirectCopy {
  // Thrown to abandon the copy from any depth and caught in Run. It never reaches the caller, who
  // sees a null result.
  struct TGiveUp {};

  TComponent* SourceRoot = nullptr;
  TComponent* Root = nullptr;
  std::vector<TComponent*> Created;  // the children made, in order
  std::vector<TComponent*> Loaded;   // the root, then the children, in order

  // What DefineProperties would write: anything at all ends the copy.
  class TProbe : public TFiler {
   public:
    explicit TProbe(TComponent* ARoot) {
      FRoot = ARoot;
      FLookupRoot = ARoot;
    }
    void DefineProperty(const String&, const TReaderProc&, const TWriterProc& WriteData, bool HasData) override {
      // Follows the writer's condition: a property offered without data, or without a procedure,
      // would produce no line and does not hinder the copy.
      if (HasData && WriteData) Writes = true;
    }
    void DefineBinaryProperty(const String&, const TStreamProc&, const TStreamProc& WriteData, bool HasData) override {
      if (HasData && WriteData) Writes = true;
    }
    bool Writes = false;
  };

  // The object a line goes to. The reader follows a dotted name through the copy's
  // object properties only for a line it has, so a nested object of the copy is asked
  // for when the first of its values is set; and it finds each name on that object's
  // class, which must be the source object's.
  struct TTarget {
    TObject* Obj = nullptr;
    TTarget* Outer = nullptr;  // else Obj is the object that holds Prop
    const TPropInfo* Prop = nullptr;
    TObject* Source = nullptr;
    const TPublishedClass* SourceClass = nullptr;
    bool Checked = false;
    TObject* Get() {
      if (!Obj) {
        // Outer is resolved first, so a chain of nested objects is fetched from the outside in,
        // and only when a value has to be set.
        Obj = Prop->GetObj(Outer->Get());
        if (!Obj) throw TGiveUp();
      }
      if (!Checked) {
        // Same type or same published properties: otherwise a name could lead to a different
        // property than in the source. One check is enough, since Obj does not change afterwards.
        if (typeid(*Source) != typeid(*Obj) && GetPublishedClass(Obj) != SourceClass) throw TGiveUp();
        Checked = true;
      }
      return Obj;
    }
  };

  static void AddLoaded(std::vector<TComponent*>& List, TComponent* C) {
    List.push_back(C);
    C->FComponentState.Include(csLoading);
    C->FComponentState.Include(csReading);
  }

  static String ReadBack(String S) {
    // The text's one change: a lone surrogate becomes U+FFFD.
    ReplaceLoneSurrogates(S);
    return S;
  }

  void CopyProperties(TObject* Src, TTarget& Dst) {
    const TPublishedClass* Class = GetPublishedClass(Src);
    Dst.Source = Src;
    Dst.SourceClass = Class;
    // The same two filters as in the writer's WriteProperties; a property skipped there has to be
    // skipped here as well.
    for (const TPropInfo* P : PropertiesOf(Class)) {
      if (P->Kind() != tkClass && !P->Writable()) continue;
      if (!IsStoredProp(Src, P)) continue;
      CopyProperty(Src, Dst, P);
    }
    if (FilerKindOf(Src).Persistent) {
      TProbe Probe(SourceRoot);
      static_cast<TPersistent*>(Src)->DefineProperties(Probe);
      // Values may already have been set at this point; Undo throws the whole copy away.
      if (Probe.Writes) throw TGiveUp();
    }
  }

  void CopyProperty(TObject* Src, TTarget& To, const TPropInfo* P) {
    // The reader takes a line of this name on a string list for the list's lines.
    auto Dst = [&]() {
      TObject* D = To.Get();
      if (P->Name.size() == 7 && SameIdent(P->Name, u"Strings") && FilerKindOf(D).Strings) throw TGiveUp();
      return D;
    };
    switch (P->Kind()) {
      case tkInteger:
      case tkInt64:
      case tkEnumeration:
      case tkSet: {
        const int64_t V = P->GetOrd(Src);
        // A value at its default makes no line in the text, so the target is not touched and keeps
        // what its own constructor gave it.
        if (P->HasDefault && V == P->Default) return;
        const int64_t R = OrdinalReadBack(P, V);
        P->SetOrd(Dst(), R);
        return;
      }
      case tkChar:
      case tkWChar:
        // Written, but the reader takes no such value.
        if (!(P->HasDefault && P->GetOrd(Src) == P->Default)) throw TGiveUp();
        return;
      case tkFloat: {
        const double V = P->GetFloat(Src);
        if (V == P->FloatDefault) return;
        // Written as the shortest text that reads back as the same Single or Double; zero
        // reads back without its sign. Texts that would not read as numbers, or whole
        // numbers past 2^53, are left to the reader.
        double R = P->PropType->FloatType == ftSingle ? static_cast<double>(static_cast<float>(V)) : V;
        // Turns a negative zero into a plain one, since both compare equal to 0.
        if (R == 0) R = 0;
        // Written as a negated "less than" so that a NaN, for which every such comparison is
        // false, gives up too, along with infinities and large numbers.
        if (!(std::fabs(R) < 9007199254740992.0)) throw TGiveUp();
        P->SetFloat(Dst(), R);
        return;
      }
      case tkString:
      case tkLString:
      case tkWString:
      case tkUString: {
        String V = P->GetStr(Src);
        if (V == P->StrDefault) return;
        P->SetStr(Dst(), ReadBack(std::move(V)));
        return;
      }
      case tkMethod:
        // A handler's name would have to be bound by the reader; no handler means no line and
        // nothing to do.
        if (!GetMethodName(Src, P).empty()) throw TGiveUp();
        return;
      case tkClass: CopyObjectProperty(Src, To, P, Dst); return;
      default: return;  // not written
    }
  }

  // The value the reader sets from the text the writer makes of V.
  static int64_t OrdinalReadBack(const TPropInfo* P, int64_t V) {
    switch (P->Kind()) {
      case tkEnumeration: {
        // Goes through the name as the text would, so a value whose name leads to another element
        // arrives as that element, and one with no usable name gives up.
        const int32_t E = GetEnumValue(P->PropType, GetEnumName(P->PropType, V));
        if (E < 0) throw TGiveUp();
        return E;
      }
      case tkSet: {
        const TTypeInfo* E = P->PropType->CompType;
        uint64_t Bits = 0;
        // Bits without a named element vanish here, just as they would in the text.
        for (size_t I = 0; E && I < E->EnumNames.size() && I < 64; ++I)
          if (static_cast<uint64_t>(V) & (uint64_t(1) << I)) {
            const int32_t N = GetEnumValue(E, E->EnumNames[I]);
            if (N < 0 || N >= 64) throw TGiveUp();
            Bits |= uint64_t(1) << N;
          }
        return static_cast<int64_t>(Bits);
      }
      default: {
        String Ident;
        // A value without an identifier would be written as a number and comes back unchanged.
        if (!IntToIdentOf(P->PropType, V, Ident)) return V;
        int64_t R = 0;
        if (!IdentToIntOf(P->PropType, Ident, R)) throw TGiveUp();
        return R;
      }
    }
  }

  // Handles references, collections, string lists and nested objects in the same order as the
  // writer's WriteObjectProperty. Obj is the source's object; the target's is fetched through Dst.
  template <typename TDst>
  void CopyObjectProperty(TObject* Src, TTarget& To, const TPropInfo* P, const TDst& Dst) {
    TObject* Obj = P->GetObj(Src);
    if (P->SetObj) {
      // A reference: one to a named component is written by name and found again only
      // once the whole stream is read.
      auto* C = dynamic_cast<TComponent*>(Obj);
      // The writer leaves out an object it cannot name, and a null reference makes no line either,
      // so in both cases the target keeps its own value.
      if (Obj && (!C || C->Name().empty())) return;
      if (C) throw TGiveUp();
      return;
    }
    if (!Obj) return;
    const TFilerKind Kind = FilerKindOf(Obj);
    if (Kind.Collection) {
      auto* Coll = static_cast<TCollection*>(Obj);
      // An empty collection is not written, so the target's items, if its constructor made some,
      // stay as they are.
      if (Coll->Count() == 0) return;
      auto* ToColl = dynamic_cast<TCollection*>(P->GetObj(Dst()));
      if (!ToColl) throw TGiveUp();
      ToColl->BeginUpdate();
      try {
        ToColl->Clear();
        for (int32_t I = 0; I < Coll->Count(); ++I) {
          // The new item is known at once, so it is set directly and needs no Outer or Prop to be
          // found by.
          TTarget Item;
          Item.Obj = ToColl->Add();
          CopyProperties(Coll->Items(I), Item);
        }
      } catch (...) {
        ToColl->EndUpdate();
        throw;
      }
      ToColl->EndUpdate();
      return;
    }
    if (Kind.Strings) {
      auto* Strings = static_cast<TStrings*>(Obj);
      if (Strings->Count() == 0) return;
      TObject* ToObj = P->GetObj(Dst());
      if (!ToObj || !FilerKindOf(ToObj).Strings) throw TGiveUp();
      auto* ToStrings = static_cast<TStrings*>(ToObj);
      ToStrings->BeginUpdate();
      try {
        ToStrings->Clear();
        // Replaces the target's lines, each passed through ReadBack because the text would change
        // a lone surrogate.
        for (int32_t I = 0; I < Strings->Count(); ++I) ToStrings->Add(ReadBack(Strings->Get(I)));
      } catch (...) {
        ToStrings->EndUpdate();
        throw;
      }
      ToStrings->EndUpdate();
      return;
    }
    // A nested persistent: its properties under dotted names.
    TTarget Nested;
    // Points to the caller's target on the stack, which outlives this call. The nested object of
    // the copy is fetched at the first value set, not here.
    Nested.Outer = &To;
    Nested.Prop = P;
    CopyProperties(Obj, Nested);
  }

  // The body of a component: its properties, then its children.
  void CopyBody(TComponent* Src, TComponent* Dst) {
    TTarget Self;
    Self.Obj = Dst;
    CopyProperties(Src, Self);
    std::vector<TComponent*> Children;
    Src->GetChildren([&](TComponent* Child) { Children.push_back(Child); }, SourceRoot);
    if (Children.empty()) return;
    // The same choice of owner as in ReadBody; the two have to agree or the copy's components
    // would end up under other owners.
    TComponent* Owner = Dst->FComponentState.Contains(csInline) && Dst != Root ? Dst : Dst->GetChildOwner();
    if (!Owner) Owner = Root;
    TComponent* Parent = Dst->GetChildParent();
    for (TComponent* Child : Children) {
      if (Child->FComponentState.Contains(csInline)) throw TGiveUp();
      TPersistentClass Meta = ClassTypeOf(Child);
      // The reader would look the class up by its name, so the registry must lead from that name
      // back to this very class; a class hidden by another of the same name gives up.
      if (!Meta || !Meta->IsComponent() || !Meta->HasFactory() || GetClass(Meta->ClassName()) != Meta) throw TGiveUp();
      auto* C = static_cast<TComponent*>(Meta->Create(Owner));
      // Recorded before the name and the parent are set, so Undo finds it if either of them
      // throws.
      Created.push_back(C);
      AddLoaded(Loaded, C);
      C->SetName(Child->Name());
      if (Parent) C->SetParentComponent(Parent);
      CopyBody(Child, C);
      C->FComponentState.Exclude(csReading);
    }
  }

  // Frees what the copy made, as the reader does when reading fails.
  void Undo(std::unique_ptr<TComponent>& Made) {
    // The root goes through Made, not through Created, so its flags are cleared here and it is
    // freed last, after the children.
    Root->FComponentState.Exclude(csLoading);
    Root->FComponentState.Exclude(csReading);
    std::vector<TComponent*> Top;
    for (TComponent* C : Created) {
      bool OwnedByCreated = false;
      for (TComponent* O = C->Owner(); O && !OwnedByCreated; O = O->Owner())
        OwnedByCreated = std::find(Created.begin(), Created.end(), O) != Created.end();
      if (!OwnedByCreated) Top.push_back(C);
    }
    for (auto It = Top.rbegin(); It != Top.rend(); ++It) delete *It;
    Made.reset();
  }

  // Returns a finished copy that belongs to the caller and has no owner, or null when the caller
  // has to take the way through the text. A class without a factory and an inline source are
  // turned down before anything is created.
  static TComponent* Run(TComponent* Source) {
    TPersistentClass Class = ClassTypeOf(Source);
    if (!Class || !Class->IsComponent() || !Class->HasFactory()) return nullptr;
    if (Source->FComponentState.Contains(csInline)) return nullptr;
    std::unique_ptr<TComponent> Made;
    TDirectCopy Copy;
    try {
      Made.reset(static_cast<TComponent*>(Class->Create(nullptr)));
    } catch (...) {
      return nullptr;
    }
    Copy.SourceRoot = Source;
    Copy.Root = Made.get();
    try {
      TDirectCopy::AddLoaded(Copy.Loaded, Copy.Root);
      Copy.CopyBody(Source, Copy.Root);
      Copy.Root->FComponentState.Exclude(csReading);
    } catch (...) {
      Copy.Undo(Made);
      return nullptr;
    }
    // As the reader's end: nothing to bind, then Loaded in reading order.
    std::vector<TComponent*> Loaded = std::move(Copy.Loaded);
    for (TComponent* C : Loaded) C->FComponentState.Exclude(csReading);
    // Outside the try block, so an exception from a component's Loaded goes to the caller and is
    // not turned into null; Made still owns the root then and frees it.
    for (TComponent* C : Loaded) C->Loaded();
    return Made.release();
  }
};

TComponent* CopyComponentDirect(TComponent* Source) { return TDirectCopy::Run(Source); }
