#include "KV.ConvertOldRTF.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "KV.ICU.h"
#include "System.Classes.h"
#include "System.RegularExpressions.h"
#include "System.SysUtils.h"

namespace {

// ---------------------------------------------------------------------------
// Code pages through ICU
// ---------------------------------------------------------------------------

enum TByteKind : uint8_t { bkMapped, bkLead, bkUnmapped };

// One code page: what each single byte gives, learnt once from ICU's converter.
struct TCodePageTable {
  int32_t CodePage = 0;
  std::string ICUName;  // empty: ICU has no converter for it (Windows-1252 then)
  bool DoubleByte = false;
  std::array<char16_t, 256> Units{};
  std::array<uint8_t, 256> Kinds{};
};

// A converter that stops at the first byte sequence it cannot convert.
struct TConverter {
  ICU::UConverter* Cnv = nullptr;
  explicit TConverter(const std::string& Name) {
    if (Name.empty() || !ICU::ucnv_open) return;
    ICU::UErrorCode Err = ICU::U_ZERO_ERROR;
    Cnv = ICU::ucnv_open(Name.c_str(), &Err);
    if (ICUFailure(Err) && Cnv) {
      ICU::ucnv_close(Cnv);
      Cnv = nullptr;
    }
    if (!Cnv) return;
    Err = ICU::U_ZERO_ERROR;
    ICU::ucnv_setToUCallBack(Cnv, ICU::UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &Err);
    if (ICUFailure(Err)) {
      ICU::ucnv_close(Cnv);
      Cnv = nullptr;
    }
  }
  ~TConverter() {
    if (Cnv) ICU::ucnv_close(Cnv);
  }
  TConverter(const TConverter&) = delete;
  TConverter& operator=(const TConverter&) = delete;

  // The units of Bytes; false (with the ICU error in Err) when they are no whole character.
  bool Convert(const char* Bytes, int32_t Count, char16_t* Units, int32_t Capacity, int32_t& Len,
               ICU::UErrorCode& Err) {
    Err = ICU::U_ZERO_ERROR;
    Len = ICU::ucnv_toUChars(Cnv, Units, Capacity, Bytes, Count, &Err);
    return ICUSuccess(Err) && Len > 0 && Len <= Capacity;
  }
};

std::unique_ptr<TCodePageTable> BuildTable(int32_t CodePage) {
  auto T = std::make_unique<TCodePageTable>();
  T->CodePage = CodePage;
  const String W =
      Windows1252ToString(std::string_view("\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F"
                                           "\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9D\x9E\x9F",
                                           32));
  for (int b = 0; b < 256; ++b) {
    T->Units[b] = b >= 0x80 && b < 0xA0 ? W[static_cast<size_t>(b - 0x80)] : static_cast<char16_t>(b);
    T->Kinds[b] = bkMapped;
  }
  if (!ICULoaded()) return T;
  const std::string Names[] = {"windows-" + std::to_string(CodePage), "ibm-" + std::to_string(CodePage),
                               "cp" + std::to_string(CodePage)};
  for (const std::string& N : Names) {
    TConverter C(N);
    if (!C.Cnv) continue;
    T->ICUName = N;
    for (int b = 0; b < 256; ++b) {
      const char Byte = static_cast<char>(b);
      char16_t U[4];
      int32_t Len = 0;
      ICU::UErrorCode Err = ICU::U_ZERO_ERROR;
      if (C.Convert(&Byte, 1, U, 4, Len, Err) && Len == 1) {
        T->Units[b] = U[0];
        T->Kinds[b] = bkMapped;
      } else if (Err == ICU::U_TRUNCATED_CHAR_FOUND) {
        T->Units[b] = 0xFFFD;
        T->Kinds[b] = bkLead;
        T->DoubleByte = true;
      } else {
        T->Units[b] = 0xFFFD;
        T->Kinds[b] = bkUnmapped;
      }
    }
    break;
  }
  return T;
}

// The table of a code page, made on first use and kept for the process (a handful of code
// pages at most). Code page 0 and unknown code pages read as Windows-1252.
const TCodePageTable& CodePageTable(int32_t CodePage) {
  static std::mutex Lock;
  // Lock guards Tables.
  static std::map<int32_t, std::unique_ptr<TCodePageTable>> Tables;
  std::lock_guard<std::mutex> G(Lock);
  std::unique_ptr<TCodePageTable>& T = Tables[CodePage];
  if (!T) T = BuildTable(CodePage);
  return *T;
}

void AppendUTF8(RawByteString& Out, char16_t U) {
  if (U < 0x80) {
    Out += static_cast<char>(U);
  } else if (U < 0x800) {
    Out += static_cast<char>(0xC0 | (U >> 6));
    Out += static_cast<char>(0x80 | (U & 0x3F));
  } else if (U >= 0xD800 && U <= 0xDFFF) {
    Out += "\xEF\xBF\xBD";  // a lone surrogate
  } else {
    Out += static_cast<char>(0xE0 | (U >> 12));
    Out += static_cast<char>(0x80 | ((U >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (U & 0x3F));
  }
}

// The units of a lead byte and its trail byte; false when the pair is no character.
bool ConvertPair(const TCodePageTable& T, std::unique_ptr<TConverter>& Conv, uint8_t Lead, uint8_t Trail,
                 char16_t (&Units)[4], int32_t& Len) {
  if (!Conv) Conv = std::make_unique<TConverter>(T.ICUName);
  if (!Conv->Cnv) return false;
  const char Pair[2] = {static_cast<char>(Lead), static_cast<char>(Trail)};
  ICU::UErrorCode Err = ICU::U_ZERO_ERROR;
  return Conv->Convert(Pair, 2, Units, 4, Len, Err);
}

// ---------------------------------------------------------------------------
// The rewrite expression
// ---------------------------------------------------------------------------

const TRegExScanPattern& RewriteExpression() {
  static const TRegExScanPattern P(u"(?:\\\\'([0-9a-fA-F]{2}))|(\\\\fs\\d+)|(?:\\\\q[lrcj]\\d* ?)");
  return P;
}

// A match of the rewrite expression: a code-page escape, a font-size word or an alignment word.
struct TRTFMatch {
  enum TKind : uint8_t { mkEscape, mkFontSize, mkAlignment };
  size_t Start = 0;
  size_t End = 0;
  TKind Kind = mkEscape;
};

int HexDigit(char16_t C) {
  if (C >= u'0' && C <= u'9') return C - u'0';
  if (C >= u'a' && C <= u'f') return C - u'a' + 10;
  if (C >= u'A' && C <= u'F') return C - u'A' + 10;
  return -1;
}

void AppendUnitEscape(RawByteString& Out, char16_t U) {
  // "\u", the unit as a signed 16-bit decimal, "?".
  char Buf[10];
  char* P = Buf + sizeof(Buf);
  *--P = '?';
  const int32_t V = static_cast<int16_t>(U);
  uint32_t A = static_cast<uint32_t>(V < 0 ? -V : V);
  do {
    *--P = static_cast<char>('0' + A % 10);
    A /= 10;
  } while (A);
  if (V < 0) *--P = '-';
  *--P = 'u';
  *--P = '\\';
  Out.append(P, static_cast<size_t>(Buf + sizeof(Buf) - P));
}

// The parts of a POSIX locale name ("sr_RS.UTF-8@latin") or an ICU one ("zh_Hant_TW"): the
// language in lower case, the script and region as written, the modifier after "@".
void SplitLocaleName(std::string_view Name, std::string& Language, std::string& Script, std::string& Region,
                     std::string& Modifier) {
  Language.clear();
  Script.clear();
  Region.clear();
  Modifier.clear();
  const size_t At = Name.find('@');
  if (At != std::string_view::npos) {
    Modifier = std::string(Name.substr(At + 1));
    Name = Name.substr(0, At);
  }
  Name = Name.substr(0, Name.find('.'));
  size_t Part = 0;
  size_t i = 0;
  while (i <= Name.size()) {
    size_t j = i;
    while (j < Name.size() && Name[j] != '_' && Name[j] != '-') ++j;
    const std::string_view P = Name.substr(i, j - i);
    if (Part == 0) {
      for (char C : P) Language += static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    } else if (P.size() == 4 && Script.empty() && Region.empty()) {
      Script = std::string(P);
    } else if (Region.empty()) {
      Region = std::string(P);
    }
    ++Part;
    i = j + 1;
  }
}

// Windows' default ANSI code page of a language (the table of Windows' locales; 0 for the
// languages Windows writes only in Unicode); 1252 for a language it does not list.
int32_t LanguageAnsiCodePage(std::string_view LocaleName) {
  std::string Lang, Script, Region, Modifier;
  SplitLocaleName(LocaleName, Lang, Script, Region, Modifier);
  if (Lang.empty() || Lang == "c" || Lang == "posix") return 1252;
  if (Lang == "zh") {
    if (Script == "Hans") return 936;
    return Script == "Hant" || Region == "TW" || Region == "HK" || Region == "MO" ? 950 : 936;
  }
  if (Lang == "sr") return Modifier == "latin" || Script == "Latn" ? 1250 : 1251;
  if (Lang == "az" || Lang == "uz") return Modifier == "cyrillic" || Script == "Cyrl" ? 1251 : 1254;
  struct TEntry {
    const char* Lang;
    int32_t CodePage;
  };
  static const TEntry Table[] = {
      // Central European
      {"cs", 1250},
      {"hu", 1250},
      {"pl", 1250},
      {"ro", 1250},
      {"hr", 1250},
      {"sk", 1250},
      {"sl", 1250},
      {"sq", 1250},
      {"bs", 1250},
      {"tk", 1250},
      {"hsb", 1250},
      {"dsb", 1250},
      // Cyrillic
      {"ru", 1251},
      {"uk", 1251},
      {"be", 1251},
      {"bg", 1251},
      {"mk", 1251},
      {"kk", 1251},
      {"ky", 1251},
      {"tt", 1251},
      {"mn", 1251},
      {"ba", 1251},
      {"sah", 1251},
      {"tg", 1251},
      // Greek, Turkish, Hebrew, Arabic script, Baltic, Vietnamese, Thai
      {"el", 1253},
      {"tr", 1254},
      {"he", 1255},
      {"iw", 1255},
      {"yi", 1255},
      {"ar", 1256},
      {"fa", 1256},
      {"ur", 1256},
      {"ps", 1256},
      {"ug", 1256},
      {"sd", 1256},
      {"et", 1257},
      {"lv", 1257},
      {"lt", 1257},
      {"vi", 1258},
      {"th", 874},
      // CJK
      {"ja", 932},
      {"ko", 949},
      // Only Unicode
      {"hi", 0},
      {"bn", 0},
      {"pa", 0},
      {"gu", 0},
      {"or", 0},
      {"ta", 0},
      {"te", 0},
      {"kn", 0},
      {"ml", 0},
      {"mr", 0},
      {"sa", 0},
      {"as", 0},
      {"ne", 0},
      {"kok", 0},
      {"si", 0},
      {"hy", 0},
      {"ka", 0},
      {"am", 0},
      {"ti", 0},
      {"km", 0},
      {"lo", 0},
      {"my", 0},
      {"bo", 0},
      {"dv", 0},
      {"syr", 0},
      {"iu", 0},
      {"chr", 0},
      {"ii", 0},
  };
  for (const TEntry& E : Table)
    if (Lang == E.Lang) return E.CodePage;
  return 1252;
}

}  // namespace

RawByteString AnsiCodePageToUTF8(std::string_view Bytes, int32_t CodePage) {
  if (CodePage == 0) {
    if (IsValidUTF8(Bytes)) return RawByteString(Bytes);
    CodePage = 1252;
  }
  const TCodePageTable& T = CodePageTable(CodePage);
  RawByteString Out;
  Out.reserve(Bytes.size() + Bytes.size() / 2);
  std::unique_ptr<TConverter> Conv;
  for (size_t i = 0; i < Bytes.size(); ++i) {
    const uint8_t B = static_cast<uint8_t>(Bytes[i]);
    if (B < 0x80) {
      Out += static_cast<char>(B);
      continue;
    }
    if (T.Kinds[B] == bkLead && i + 1 < Bytes.size()) {
      char16_t U[4];
      int32_t Len = 0;
      if (ConvertPair(T, Conv, B, static_cast<uint8_t>(Bytes[i + 1]), U, Len)) {
        Out += UTF16ToUTF8(String(U, static_cast<size_t>(Len)));
        ++i;
        continue;
      }
    }
    AppendUTF8(Out, T.Units[B]);
  }
  return Out;
}

RawByteString ConvertOldRTFText(const RawByteString& Text, int32_t CodePage) {
  // The bytes widened one to one: the expressions are ASCII, so every match and every byte
  // between matches is found at the same position in Text. Buffers are kept per thread.
  thread_local String Wide;
  thread_local std::vector<TRTFMatch> Matches;
  Wide.assign(Text.size(), u'\0');
  for (size_t i = 0; i < Text.size(); ++i) Wide[i] = static_cast<uint8_t>(Text[i]);

  // One walk of the rewrite expression. Its font-size matches are exactly the font-size
  // expression's matches (no other alternative holds a backslash past its first character,
  // so none can hide a "\fs"), which tells whether the sizes are uniform: none, or every
  // one carrying the first one's number.
  Matches.clear();
  bool Uniform = true;
  {
    TRegExScanner Re(RewriteExpression());
    Re.Start(Wide.data(), Wide.size());
    std::u16string_view First;
    bool HaveFirst = false;
    while (Re.Next()) {
      TRTFMatch M;
      M.Start = static_cast<size_t>(Re.GroupStart(0));
      M.End = static_cast<size_t>(Re.GroupEnd(0));
      if (Re.GroupMatched(1)) {
        M.Kind = TRTFMatch::mkEscape;
      } else if (Re.GroupMatched(2)) {
        M.Kind = TRTFMatch::mkFontSize;
        const std::u16string_view N(Wide.data() + M.Start + 3, M.End - M.Start - 3);
        if (!HaveFirst) {
          First = N;
          HaveFirst = true;
        } else if (Uniform && N != First) {
          Uniform = false;
        }
      } else {
        M.Kind = TRTFMatch::mkAlignment;
      }
      Matches.push_back(M);
    }
  }
  if (Matches.empty()) return Text;

  const TCodePageTable& T = CodePageTable(CodePage == 0 ? 1252 : CodePage);
  std::unique_ptr<TConverter> Conv;
  RawByteString Out;
  Out.reserve(Text.size() + Text.size() / 4);
  size_t Prev = 0;  // end of the previous match (or of an escape taken as a trail byte)
  for (const TRTFMatch& M : Matches) {
    if (M.Start < Prev) continue;  // the trail-byte escape of a pair already written
    Out.append(Text, Prev, M.Start - Prev);
    Prev = M.End;
    if (M.Kind == TRTFMatch::mkEscape) {
      const uint8_t B = static_cast<uint8_t>(HexDigit(Wide[M.Start + 2]) * 16 + HexDigit(Wide[M.Start + 3]));
      if (T.Kinds[B] != bkLead) {
        AppendUnitEscape(Out, T.Units[B]);
        continue;
      }
      // A lead byte: with a trail-byte escape right after it, the pair is one character.
      const size_t E = M.End;
      char16_t U[4];
      int32_t Len = 0;
      if (E + 4 <= Wide.size() && Wide[E] == u'\\' && Wide[E + 1] == u'\'' && HexDigit(Wide[E + 2]) >= 0 &&
          HexDigit(Wide[E + 3]) >= 0 &&
          ConvertPair(T, Conv, B, static_cast<uint8_t>(HexDigit(Wide[E + 2]) * 16 + HexDigit(Wide[E + 3])), U, Len)) {
        for (int32_t k = 0; k < Len; ++k) AppendUnitEscape(Out, U[k]);
        Prev = E + 4;
        continue;
      }
      AppendUnitEscape(Out, 0xFFFD);
    } else if (M.Kind == TRTFMatch::mkFontSize) {
      if (!Uniform) Out.append(Text, M.Start, M.End - M.Start);
    }
    // An alignment word is dropped with its number and one blank.
  }
  Out.append(Text, Prev, RawByteString::npos);
  return Out;
}

void ConvertOldRTFStream(TStream& Stream, int32_t CodePage) {
  Stream.SetPosition(0);
  const int64_t Size = Stream.Size();
  RawByteString Text(static_cast<size_t>(Size > 0 ? Size : 0), '\0');
  if (!Text.empty()) Stream.ReadBuffer(Text.data(), static_cast<int64_t>(Text.size()));
  const RawByteString Result = ConvertOldRTFText(Text, CodePage);
  Stream.SetSize(0);
  Stream.SetPosition(0);
  if (!Result.empty()) Stream.WriteBuffer(Result.data(), static_cast<int64_t>(Result.size()));
}

int32_t GetKeyboardCodePage() {
  for (const char* Name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* V = std::getenv(Name);
    if (V && *V) return LanguageAnsiCodePage(V);
  }
  return 1252;
}

int32_t GetLocaleAnsiCodePage(uint32_t Locale) {
  if (!ICULoaded() || !ICU::uloc_getLocaleForLCID) return 1252;
  char Name[160] = {};
  ICU::UErrorCode Err = ICU::U_ZERO_ERROR;
  const int32_t Len = ICU::uloc_getLocaleForLCID(Locale, Name, static_cast<int32_t>(sizeof(Name) - 1), &Err);
  if (ICUFailure(Err) || Len <= 0 || Len >= static_cast<int32_t>(sizeof(Name))) return 1252;
  return LanguageAnsiCodePage(std::string_view(Name, static_cast<size_t>(Len)));
}
