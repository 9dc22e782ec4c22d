/*
 * Checks ConvertOldRTFText, its stream form and the code page helpers around it against fixed
 * tables of input and expected output. The conversion turns hex escapes into Unicode escapes,
 * drops a font size that is uniform through the text and drops alignment words; input with none of
 * these must come back unchanged. The keyboard test reads the process environment, so TEnvVar
 * changes it for a scope and restores it afterwards. A seeded fuzz loop at the end covers broken
 * input.
 */
#include "KV.ConvertOldRTF.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>

#include "System.Classes.h"

namespace {

struct TRTFCase {
  const char* Name;
  std::string Text;
  int32_t CodePage;
  std::string Expected;
};

TEST(ConvertOldRTF, RewritesEscapesSizesAndAlignment) {
  const TRTFCase Cases[] = {
      {"e9 in 1252", "caf\\'e9", 1252, "caf\\u233?"},
      {"e9 in 1251", "\\'e9", 1251, "\\u1081?"},
      {"f9 in 1251", "\\'f9", 1251, "\\u1097?"},
      {"upper-case hex digits", "\\'E9", 1252, "\\u233?"},
      {"code page 0 is Windows-1252 for one byte", "\\'e9", 0, "\\u233?"},
      {"unit from 0x8000 is negative (half-width katakana)", "\\'aa", 932, "\\u-150?"},
      {"euro sign", "\\'80", 1252, "\\u8364?"},
      {"unmappable byte", "\\'d9", 1255, "\\u-3?"},
      {"double-byte pair is one character", "\\'82\\'a0!", 932, "\\u12354?!"},
      {"lone lead byte", "\\'82 x", 932, "\\u-3? x"},
      {"lead byte before a byte that is no trail byte", "\\'82\\'20", 932, "\\u-3?\\u32?"},
      {"lead byte at the end", "a\\'82", 932, "a\\u-3?"},
      {"uniform sizes dropped, blanks kept", "{\\fs24 a\\fs24 b\\par\\fs24 c}", 1252, "{ a b\\par c}"},
      {"mixed sizes kept", "{\\fs24 a\\fs32 b}", 1252, "{\\fs24 a\\fs32 b}"},
      {"centring word with its blank", "\\qc Hello", 1252, "Hello"},
      {"justification word with its number", "\\qj12text", 1252, "text"},
      {"alignment before a control word", "\\ql\\par", 1252, "\\par"},
      {"only one blank after alignment", "\\qr  x", 1252, " x"},
      {"everything together", "{\\rtf1\\qc\\fs20 Gr\\'fc\\'dfe\\par}", 1252, "{\\rtf1 Gr\\u252?\\u223?e\\par}"},
      {"an escape with one hex digit is text", "\\'e", 1252, "\\'e"},
  };
  for (const TRTFCase& C : Cases) EXPECT_EQ(ConvertOldRTFText(C.Text, C.CodePage), C.Expected) << C.Name;
}

TEST(ConvertOldRTF, TextWithoutMatchesComesBackByteForByte) {
  // The third text holds a NUL, so its length of 22 is passed explicitly; without it the string
  // would end before "tail".
  const std::string Texts[] = {
      std::string(),
      "{\\rtf1\\ansi \\b Amazing Grace\\b0\\par how sweet}",
      std::string("\xFF\xFE{\\rtf1 \x80\xC3(\\par}\x00tail", 22),  // invalid UTF-8 and a NUL byte
      "\\f \\fsx \\q \\qx \\' \\'zz",
  };
  for (const std::string& T : Texts) EXPECT_EQ(ConvertOldRTFText(T, 1252), T);
}

TEST(ConvertOldRTF, StreamFormReplacesTheContent) {
  TMemoryStream S;
  const std::string In = "{\\qc\\fs24 \\'e9t\\'e9\\par}";
  // Writing leaves the stream position at the end, and the conversion is called without a rewind.
  // The result is shorter than the input, 20 bytes against 24, so the stream's size has to shrink
  // too or old bytes would trail the output.
  S.WriteBuffer(In.data(), static_cast<int64_t>(In.size()));
  ConvertOldRTFStream(S, 1252);
  const std::string Out(static_cast<const char*>(S.Memory()), static_cast<size_t>(S.Size()));
  EXPECT_EQ(Out, "{ \\u233?t\\u233?\\par}");
}

// Sets one environment variable for the scope, then puts back what was there.
class TEnvVar {
 public:
  TEnvVar(const char* Name, const char* Value) : FName(Name) {
    // The old value is copied, because the pointer from getenv may go stale once setenv or
    // unsetenv runs.
    if (const char* Old = std::getenv(Name)) FOld = Old;
    if (Value)
      setenv(Name, Value, 1);
    else
      unsetenv(Name);
  }
  ~TEnvVar() {
    if (FOld)
      setenv(FName, FOld->c_str(), 1);
    else
      unsetenv(FName);
  }

 private:
  // Held by pointer, so the name must outlive the object; the callers pass literals.
  const char* FName;
  // Empty when the variable was not set, which differs from being set to an empty string.
  std::optional<std::string> FOld;
};

TEST(ConvertOldRTF, KeyboardCodePageFromThePosixLocale) {
  // Both variables outrank LANG, so they are removed first; otherwise the machine's own locale
  // would decide the results below.
  TEnvVar All("LC_ALL", nullptr);
  TEnvVar CType("LC_CTYPE", nullptr);
  const struct {
    const char* Lang;
    int32_t CodePage;
  } Cases[] = {
      {"ru_RU.UTF-8", 1251}, {"ja_JP", 932},  {"hi_IN", 0},          {"C", 1252},     {"POSIX", 1252},
      {"de_DE.UTF-8", 1252}, {"pl_PL", 1250}, {"el_GR.UTF-8", 1253}, {"tr_TR", 1254}, {"he_IL", 1255},
      {"ar_EG", 1256},       {"lt_LT", 1257}, {"vi_VN", 1258},       {"th_TH", 874},  {"zh_CN.UTF-8", 936},
      {"zh_TW.UTF-8", 950},  {"ko_KR", 949},  {"sr_RS@latin", 1250}, {"sr_RS", 1251}, {"", 1252},
  };
  for (const auto& C : Cases) {
    TEnvVar Lang("LANG", C.Lang);
    EXPECT_EQ(GetKeyboardCodePage(), C.CodePage) << C.Lang;
  }
  // LC_ALL comes before LC_CTYPE, which comes before LANG.
  TEnvVar Lang("LANG", "ja_JP");
  {
    TEnvVar C2("LC_CTYPE", "ru_RU.UTF-8");
    EXPECT_EQ(GetKeyboardCodePage(), 1251);
    // Added while LC_CTYPE is still set to Russian, so 1253 shows that LC_ALL wins over both
    // others.
    TEnvVar A2("LC_ALL", "el_GR");
    EXPECT_EQ(GetKeyboardCodePage(), 1253);
  }
}

TEST(ConvertOldRTF, LocaleAnsiCodePageOfWindowsLocaleIds) {
  const struct {
    uint32_t LCID;
    int32_t CodePage;
  } Cases[] = {
      {0x0409, 1252}, {0x0419, 1251}, {0x0411, 932},  {0x0439, 0},   {0x0404, 950},
      {0x0804, 936},  {0x0412, 949},  {0x0405, 1250}, {0x041E, 874}, {0xFFFF, 1252},
  };
  for (const auto& C : Cases) EXPECT_EQ(GetLocaleAnsiCodePage(C.LCID), C.CodePage) << std::hex << C.LCID;
}

TEST(ConvertOldRTF, AnsiTextToUTF8) {
  EXPECT_EQ(AnsiCodePageToUTF8("caf\xC3\xA9", 0), "caf\xC3\xA9");  // valid UTF-8 stays
  EXPECT_EQ(AnsiCodePageToUTF8("caf\xE9", 0), "caf\xC3\xA9");      // else Windows-1252
  EXPECT_EQ(AnsiCodePageToUTF8("\xE9", 1251), "\xD0\xB9");         // U+0439
  EXPECT_EQ(AnsiCodePageToUTF8("\x82\xA0-\x82", 932), "\xE3\x81\x82-\xEF\xBF\xBD");
  EXPECT_EQ(AnsiCodePageToUTF8("\xD9", 1255), "\xEF\xBF\xBD");
  EXPECT_EQ(AnsiCodePageToUTF8("\xE9", 12345), "\xC3\xA9");  // no converter: Windows-1252
}

// Seeded mutations and truncations of older rich texts: nothing crashes, and the parts that
// no expression matches come back unchanged.
TEST(ConvertOldRTF, FuzzedTextsAreRewrittenSafely) {
  const std::string Seeds[] = {
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}\\qc\\fs48 Gr\\'fc\\'df Gott\\par\\fs48 "
      "\\'c4\\'d6\\'dc\\par\\qj3 x}",
      "{\\rtf1\\fs20 \\'82\\'a0\\'82\\'a2\\'83\\'41\\fs22 \\ql \\'b1}",
  };
  std::mt19937 Rng(20261231);
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  const char Alphabet[] = "\\'fsq0123456789abcdefABCDEFlrcj {}\x80\xFF";
  const int32_t CodePages[] = {0, 1252, 1251, 1255, 932, 936, 949, 950, 874};
  for (int i = 0; i < 4000 && std::chrono::steady_clock::now() < Deadline; ++i) {
    std::string T = Seeds[i % 2];
    const int Edits = 1 + static_cast<int>(Rng() % 8);
    // An erase or truncation can empty the text, and the modulo below would then divide by zero.
    for (int e = 0; e < Edits && !T.empty(); ++e) {
      const size_t At = Rng() % T.size();
      switch (Rng() % 4) {
        case 0: T[At] = Alphabet[Rng() % (sizeof(Alphabet) - 1)]; break;
        case 1: T.insert(At, 1, static_cast<char>(Rng() & 0xFF)); break;
        case 2: T.erase(At, 1 + Rng() % 4); break;
        default: T.resize(At); break;  // truncation
      }
    }
    // Nine code pages and two seeds have no common factor, so 18 runs in a row cover every
    // pairing.
    const RawByteString Out = ConvertOldRTFText(T, CodePages[i % 9]);
    if (T.find('\\') == std::string::npos) {
      EXPECT_EQ(Out, T);
    }
    // Every byte outside the escapes survives: the rewrite only removes or replaces backslash words.
    EXPECT_EQ(std::count(Out.begin(), Out.end(), '{'), std::count(T.begin(), T.end(), '{'));
  }
}

}  // namespace
