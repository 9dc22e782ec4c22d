#include "KV.Utils.h"

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

#include "System.DateUtils.h"
#include "System.Math.h"

namespace {

// Restores the caller's rounding mode when a computation that sets its own ends,
// also when it raises.
class TRoundModeScope {
 public:
  explicit TRoundModeScope(TRoundingMode Mode) : FSaved(SetRoundMode(Mode)) {}
  ~TRoundModeScope() { SetRoundMode(FSaved); }
  TRoundModeScope(const TRoundModeScope&) = delete;
  TRoundModeScope& operator=(const TRoundModeScope&) = delete;

 private:
  TRoundingMode FSaved;
};

// Keyboard shift state provider, registered by the user-interface host.
// guarded by ProviderLock()
TKeyboardShiftStateProvider& Provider() {
  static TKeyboardShiftStateProvider P;
  return P;
}
std::mutex& ProviderLock() {
  static std::mutex M;
  return M;
}

// ---------------------------------------------------------------------------
// Natural compare
// ---------------------------------------------------------------------------

enum TElemClass : uint8_t { ecEnd, ecPeriod, ecSymbol, ecNumber, ecLetter };

struct TCharKey {
  TElemClass Class;
  char16_t Primary;    // what the order is decided by
  char16_t Secondary;  // accent tie-break; equal for case variants of one letter
};

// Base letters of U+00C0..U+00FF; '*' marks the two symbols, '?' a letter of its own.
constexpr char kLatin1Base[] =
    "aaaaaaaceeeeiiiidnooooo*ouuuuy?s"
    "aaaaaaaceeeeiiiidnooooo*ouuuuy?y";
// Base letters of U+0100..U+017F.
constexpr char kLatinExtABase[] =
    "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiiiiijjkkklllllll"
    "lllnnnnnnnnnoooooooorrrrrrssssssssttttttuuuuuuuuuuuuwwyyyzzzzzzs";
static_assert(sizeof(kLatin1Base) == 64 + 1);
static_assert(sizeof(kLatinExtABase) == 128 + 1);

constexpr bool IsSymbolRange(char16_t C) {
  return (C >= 0x2000 && C <= 0x2BFF) || (C >= 0x3000 && C <= 0x303F) || (C >= 0xFF01 && C <= 0xFF0F);
}

TCharKey KeyOf(char16_t C) {
  if (C < 0x80) {
    if (C >= u'a' && C <= u'z') return {ecLetter, C, C};
    if (C >= u'A' && C <= u'Z') {
      char16_t L = C + 0x20;
      return {ecLetter, L, L};
    }
    if (C == u'.') return {ecPeriod, C, C};
    return {ecSymbol, C, C};  // digits never get here
  }
  if (C < 0xC0) return {ecSymbol, C, C};
  if (C < 0x100) {
    char B = kLatin1Base[C - 0xC0];
    if (B == '*') return {ecSymbol, C, C};
    char16_t L = (C <= 0xDE) ? char16_t(C + 0x20) : C;
    return {ecLetter, B == '?' ? L : char16_t(B), L};
  }
  if (C < 0x180) {
    char16_t Canon = C;
    if ((C <= 0x137) || (C >= 0x14A && C <= 0x177))
      Canon = C & ~1u;
    else if ((C >= 0x139 && C <= 0x148) || (C >= 0x179 && C <= 0x17E))
      Canon = C - ((C & 1) == 0);
    else if (C == 0x178)
      Canon = 0xFF;
    return {ecLetter, char16_t(kLatinExtABase[C - 0x100]), Canon};
  }
  if (IsSymbolRange(C)) return {ecSymbol, C, C};
  char16_t L = C;
  if (C >= 0x391 && C <= 0x3AB && C != 0x3A2)
    L = C + 0x20;  // Greek capitals
  else if (C >= 0x410 && C <= 0x42F)
    L = C + 0x20;  // Cyrillic capitals
  else if (C >= 0x400 && C <= 0x40F)
    L = C + 0x50;
  return {ecLetter, L, L};
}

constexpr bool IsDigit(char16_t C) { return C >= u'0' && C <= u'9'; }

}  // namespace

// ---------------------------------------------------------------------------
// Ids and base 36
// ---------------------------------------------------------------------------

String NewGUIDString() {
  TGUID G;
  CreateGUID(G);
  return GUIDToIdString(G);
}

String GUIDToIdString(const TGUID& G) {
  // The GUID's text without its braces.
  return u"1-" + GUIDToString(G).substr(1, 36);
}

String IntToBase36(uint64_t N) {
  static const char16_t Digits[] = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  char16_t Buf[16];  // 36^13 > 2^64
  int Pos = 16;
  while (N != 0) {
    Buf[--Pos] = Digits[N % 36];
    N /= 36;
  }
  return String(Buf + Pos, Buf + 16);
}

// ---------------------------------------------------------------------------
// Numbers
// ---------------------------------------------------------------------------

int64_t RoundWithMode(double X, TRoundingMode Mode) {
  TRoundModeScope Scope(Mode);
  return Round(X);
}

double RoundToDigits(double X, int8_t Digit) {
  TRoundModeScope Scope(rmNearest);
  return SimpleRoundTo(X, Digit);
}

int32_t CountBits(uint32_t N) { return std::popcount(N); }

double DivideNoExcept(int32_t A, int32_t B) {
  std::fenv_t Env;
  // feholdexcept saves the environment, clears the flags and stops traps; fesetenv
  // puts the saved environment back without raising what the division flagged.
  std::feholdexcept(&Env);
  volatile double VA = A;
  volatile double VB = B;
  volatile double R = VA / VB;
  std::fesetenv(&Env);
  return R;
}

bool IsBetween(float V, float A, float B) {
  if (A > B) std::swap(A, B);
  return V >= A && V <= B;
}

int32_t StepToGrid(int32_t V, int32_t Grid, int32_t Steps) {
  if (Grid == 0) return V;
  int64_t R = int64_t(V) % int64_t(Grid);  // sign of V
  int64_t W = V;
  int64_t S = Steps;
  if (R > 0) {
    W -= R;
    if (S < 0) ++S;
  }
  // wraps like 32-bit integer arithmetic without overflow checks
  return static_cast<int32_t>(static_cast<uint32_t>(W + int64_t(Grid) * S));
}

void ZeroFill(void* Buffer, NativeInt Count) {
  if (Buffer && Count > 0) std::memset(Buffer, 0, static_cast<size_t>(Count));
}

TRect RoundRectF(const TRectF& RF) {
  // 64-bit sums, wrapped to 32 bits like the run-time library's unchecked arithmetic
  auto Wrap = [](int64_t V) { return static_cast<int32_t>(static_cast<uint32_t>(V)); };
  const int64_t L = std::llrint(RF.Left), T = std::llrint(RF.Top);
  const int64_t W = std::llrint(RF.Right - RF.Left), H = std::llrint(RF.Bottom - RF.Top);
  return TRect(Wrap(L), Wrap(T), Wrap(L + W), Wrap(T + H));
}

TPointF PointToPointF(const TPoint& P) { return TPointF(static_cast<float>(P.X), static_cast<float>(P.Y)); }

// ---------------------------------------------------------------------------
// Keyboard
// ---------------------------------------------------------------------------

void SetKeyboardShiftStateProvider(TKeyboardShiftStateProvider P) {
  std::lock_guard<std::mutex> Lock(ProviderLock());
  Provider() = std::move(P);
}

TShiftState GetKeyboardShiftState() {
  TKeyboardShiftStateProvider P;
  {
    std::lock_guard<std::mutex> Lock(ProviderLock());
    P = Provider();
  }
  return P ? P() : TShiftState();
}

bool ShiftStateHasRight(const TShiftState& S) { return S.Contains(ssRight); }

// ---------------------------------------------------------------------------
// Strings
// ---------------------------------------------------------------------------

void SetStringsFromArray(TStrings& List, const std::vector<String>& Items) {
  List.BeginUpdate();
  try {
    List.Clear();
    for (const String& S : Items) List.Add(S);
  } catch (...) {
    List.EndUpdate();
    throw;
  }
  List.EndUpdate();
}

String QuoteArgument(const String& S) {
  String R;
  R.reserve(S.size() + 2);
  R.push_back(u'"');
  for (Char C : S) {
    if (C == u'\'')
      R.push_back(u'\'');
    else if (C == u'"')
      R.push_back(u'\\');
    R.push_back(C);
  }
  R.push_back(u'"');
  return R;
}

String QuoteString(const String& S) {
  String R;
  R.reserve(S.size() + 2);
  R.push_back(u'\'');
  for (Char C : S) {
    if (C == u'\'') R.push_back(u'\'');
    R.push_back(C);
  }
  R.push_back(u'\'');
  return R;
}

int32_t NaturalCompare(std::u16string_view A, std::u16string_view B) {
  const size_t NA = A.size(), NB = B.size();
  size_t i = 0, j = 0;
  int Accent = 0;  // first accent difference, decides only when all else is equal
  int Zeros = 0;   // first leading-zero difference, after accents
  for (;;) {
    const bool EndA = i >= NA, EndB = j >= NB;
    if (EndA || EndB) {
      if (!EndA) return 1;
      if (!EndB) return -1;
      break;
    }
    const char16_t CA = A[i], CB = B[j];
    const bool DA = IsDigit(CA), DB = IsDigit(CB);
    if (DA && DB) {
      // Two numbers: skip leading zeros, then the longer run of significant digits
      // is the larger; equal lengths compare digit by digit.
      size_t ZA = i, ZB = j;
      while (ZA < NA && A[ZA] == u'0') ++ZA;
      while (ZB < NB && B[ZB] == u'0') ++ZB;
      size_t EA = ZA, EB = ZB;
      while (EA < NA && IsDigit(A[EA])) ++EA;
      while (EB < NB && IsDigit(B[EB])) ++EB;
      const size_t LA = EA - ZA, LB = EB - ZB;
      if (LA != LB) return LA < LB ? -1 : 1;
      for (size_t k = 0; k < LA; ++k)
        if (A[ZA + k] != B[ZB + k]) return A[ZA + k] < B[ZB + k] ? -1 : 1;
      const size_t LeadA = ZA - i, LeadB = ZB - j;
      if (Zeros == 0 && LeadA != LeadB) Zeros = LeadA > LeadB ? -1 : 1;
      i = EA;
      j = EB;
      continue;
    }
    if (CA == CB) {
      ++i;
      ++j;
      continue;
    }
    const TCharKey KA = DA ? TCharKey{ecNumber, CA, CA} : KeyOf(CA);
    const TCharKey KB = DB ? TCharKey{ecNumber, CB, CB} : KeyOf(CB);
    if (KA.Class != KB.Class) return KA.Class < KB.Class ? -1 : 1;
    if (KA.Primary != KB.Primary) return KA.Primary < KB.Primary ? -1 : 1;
    if (Accent == 0 && KA.Secondary != KB.Secondary) Accent = KA.Secondary < KB.Secondary ? -1 : 1;
    ++i;
    ++j;
  }
  if (Accent != 0) return Accent;
  return Zeros;
}

int32_t NaturalStringListCompare(TStringList& List, int32_t Index1, int32_t Index2) {
  return NaturalCompare(List.Get(Index1), List.Get(Index2));
}

String FirstLine(const String& S) {
  size_t P = S.find_first_of(u"\r\n");
  return P == String::npos ? S : S.substr(0, P);
}

String ExtractQuotedField(const String& S, int32_t N, Char Delimiter) {
  String Field;
  int32_t Seen = 0;
  bool InQuotes = false;
  for (size_t i = 0; i < S.size(); ++i) {
    const Char C = S[i];
    if (C == u'"' && (i == 0 || S[i - 1] != u'\\')) {
      InQuotes = !InQuotes;
      continue;
    }
    if (C == Delimiter && !InQuotes) {
      if (++Seen > N) break;
      Field.clear();
      continue;
    }
    if (Seen == N) Field.push_back(C);
  }
  if (Seen < N) return String();
  return Trim(Field);
}

String LimitLines(const String& S, int32_t N) {
  String R;
  size_t i = 0;
  for (int32_t Line = 0; Line < N && i < S.size(); ++Line) {
    size_t E = S.find_first_of(u"\r\n", i);
    if (E == String::npos) E = S.size();
    R.append(S, i, E - i);
    R += u"\r\n";
    i = E;
    if (i < S.size() && S[i] == u'\r') ++i;
    if (i < S.size() && S[i] == u'\n') ++i;
  }
  return TrimRight(R);
}

namespace {

struct TFormatSafeSettings {
  TFormatSettings Dot;
  TFormatSettings Comma;
  explicit TFormatSafeSettings(const TFormatSettings& Base) : Dot(Base), Comma(Base) {
    Dot.DecimalSeparator = u'.';
    Comma.DecimalSeparator = u',';
  }
};

String FormatSafeChain(const TFormatSafeSettings& FS, const String& Fmt, TVarRecs Args) {
  try {
    return Format(Fmt, Args, FS.Dot);
  } catch (const Exception&) {
    // The next settings of the chain are tried; only the last one's error is reported.
  }
  try {
    return Format(Fmt, Args);
  } catch (const Exception&) {
    // As above: the "," settings get the last try.
  }
  return Format(Fmt, Args, FS.Comma);
}

}  // namespace

String FormatSafe(const String& Fmt, TVarRecs Args) {
  // made once, from the user's default locale
  static const TFormatSafeSettings Settings(TFormatSettings::Create());
  return FormatSafeChain(Settings, Fmt, Args);
}

String FormatSafeWith(const TFormatSettings& Base, const String& Fmt, TVarRecs Args) {
  return FormatSafeChain(TFormatSafeSettings(Base), Fmt, Args);
}

String FormatFloatG(double X) { return FormatSafe(u"%g", {X}); }

// ---------------------------------------------------------------------------
// Values as text
// ---------------------------------------------------------------------------

namespace {

// ANSI text: UTF-8 when valid, else Windows-1252.
String AnsiBytesToString(std::string_view Bytes) {
  return IsValidUTF8(Bytes) ? UTF8ToUTF16(Bytes) : Windows1252ToString(Bytes);
}

template <typename T>
T ReadAs(const void* P) {
  T V;
  std::memcpy(&V, P, sizeof V);
  return V;
}

int64_t ReadOrdinal(const void* P, TOrdType OrdType) {
  switch (OrdType) {
    case otSByte: return ReadAs<int8_t>(P);
    case otUByte: return ReadAs<uint8_t>(P);
    case otSWord: return ReadAs<int16_t>(P);
    case otUWord: return ReadAs<uint16_t>(P);
    case otSLong: return ReadAs<int32_t>(P);
    case otULong: return ReadAs<uint32_t>(P);
  }
  return 0;
}

}  // namespace

bool VariantToText(const Variant& V, String& Text) {
  switch (V.VType()) {
    case varEmpty: Text.clear(); return true;
    case varNull: Text = NullAsStringValue(); return true;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varInt64: Text = IntToStr(V.AsInt64()); return true;
    case varByte:
    case varWord:
    case varLongWord:
    case varUInt64: Text = IntToStr(V.AsUInt64()); return true;
    case varSingle:
    case varDouble: Text = FloatToStr(V.AsDouble()); return true;
    case varCurrency: Text = CurrToStr(V.AsCurrency()); return true;
    case varDate: Text = DateToStr(VarToDateTime(V)); return true;
    case varOleStr:
    case varString:
    case varUString: Text = V.AsString(); return true;
    case varBoolean: Text = V.AsBoolean() ? u"True" : u"False"; return true;
    case varAny: return false;
    default:
      // A reference reads through to its target; other types get the run time's text.
      try {
        Text = VarToStr(V);
        return true;
      } catch (const Exception&) {
        return false;
      }
  }
}

bool RttiValueToString(const void* Value, PTypeInfo TypeInfo, String& Text) {
  if (!TypeInfo) return false;
  if (TypeInfo->Kind == tkUnknown) {
    Text = u"<unknown>";
    return true;
  }
  if (!Value) return false;
  switch (TypeInfo->Kind) {
    case tkInteger: {
      int64_t V = ReadOrdinal(Value, TypeInfo->OrdType);
      if (V < INT32_MIN || V > INT32_MAX) return false;
      Text = IntToStr(static_cast<int32_t>(V));
      return true;
    }
    case tkEnumeration: {
      int64_t V = ReadOrdinal(Value, TypeInfo->OrdType);
      if (V < 0 || V >= static_cast<int64_t>(TypeInfo->EnumNames.size())) return false;
      Text = TypeInfo->EnumNames[static_cast<size_t>(V)];
      return true;
    }
    case tkChar: {
      char C = ReadAs<char>(Value);
      Text = AnsiBytesToString(std::string_view(&C, 1));
      return true;
    }
    case tkWChar: Text = String(1, ReadAs<Char>(Value)); return true;
    case tkFloat: {
      double V = 0;
      switch (TypeInfo->FloatType) {
        case ftSingle: V = ReadAs<float>(Value); break;
        case ftDouble:
        case ftExtended: V = ReadAs<double>(Value); break;
        case ftComp: V = static_cast<double>(ReadAs<int64_t>(Value)); break;
        case ftCurr: V = static_cast<double>(ReadAs<int64_t>(Value)) / 10000.0; break;
      }
      Text = FloatToStr(V);
      return true;
    }
    case tkString: {
      const auto* P = static_cast<const char*>(Value);
      Text = AnsiBytesToString(std::string_view(P + 1, static_cast<uint8_t>(P[0])));
      return true;
    }
    case tkLString: Text = AnsiBytesToString(*static_cast<const RawByteString*>(Value)); return true;
    case tkWString:
    case tkUString: Text = *static_cast<const String*>(Value); return true;
    case tkVariant: return VariantToText(*static_cast<const Variant*>(Value), Text);
    case tkInt64:
      if (TypeInfo->MinInt64Value >= 0) {
        uint64_t V = ReadAs<uint64_t>(Value);
        if (V > uint64_t(INT64_MAX)) return false;
        Text = IntToStr(static_cast<int64_t>(V));
      } else {
        Text = IntToStr(ReadAs<int64_t>(Value));
      }
      return true;
    default: return false;
  }
}
