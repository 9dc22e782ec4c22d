#include "KV.ICU.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The converters of every Windows ANSI code page that older data is read in, in Debian's
// ICU data, and the locale of a Windows locale identifier.
TEST(ICU, ConvertersOfTheWindowsAnsiCodePages) {
  ASSERT_TRUE(ICULoaded());
  ASSERT_NE(ICU::ucnv_open, nullptr);
  for (int CodePage : {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 932, 936, 949, 950}) {
    SCOPED_TRACE(CodePage);
    const std::string Name = "windows-" + std::to_string(CodePage);
    ICU::UErrorCode Err = ICU::U_ZERO_ERROR;
    ICU::UConverter* C = ICU::ucnv_open(Name.c_str(), &Err);
    ASSERT_NE(C, nullptr);
    EXPECT_TRUE(ICUSuccess(Err));
    ICU::UChar U[4] = {};
    Err = ICU::U_ZERO_ERROR;
    EXPECT_EQ(ICU::ucnv_toUChars(C, U, 4, "A", 1, &Err), 1);
    EXPECT_EQ(U[0], u'A');
    ICU::ucnv_close(C);
  }
  // A stopping converter tells an unmappable byte and an unfinished double-byte character.
  ICU::UErrorCode Err = ICU::U_ZERO_ERROR;
  ICU::UConverter* C = ICU::ucnv_open("windows-932", &Err);
  ASSERT_NE(C, nullptr);
  ICU::ucnv_setToUCallBack(C, ICU::UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &Err);
  ICU::UChar U[4] = {};
  Err = ICU::U_ZERO_ERROR;
  ICU::ucnv_toUChars(C, U, 4, "\x82", 1, &Err);
  EXPECT_EQ(Err, ICU::U_TRUNCATED_CHAR_FOUND);
  Err = ICU::U_ZERO_ERROR;
  EXPECT_EQ(ICU::ucnv_toUChars(C, U, 4, "\x82\xA0", 2, &Err), 1);
  EXPECT_EQ(U[0], 0x3042);
  ICU::ucnv_close(C);

  char Locale[64] = {};
  Err = ICU::U_ZERO_ERROR;
  ICU::uloc_getLocaleForLCID(0x0419, Locale, 63, &Err);
  EXPECT_STREQ(Locale, "ru_RU");
}

// The character entry points against Debian's real ICU, loaded by the module's table.
TEST(ICU, CharacterEntryPointsThroughTheLoader) {
  ASSERT_TRUE(ICULoaded());
  ASSERT_NE(ICU::u_charType, nullptr);

  struct TCase {
    ICU::UChar32 C;
    int8_t Type;
    ICU::UChar32 Lower, Upper;
  };
  const std::vector<TCase> cases = {
      {0x0130, ICU::U_UPPERCASE_LETTER, 0x0069, 0x0130},     // İ: the simple mapping is i
      {0x00DF, ICU::U_LOWERCASE_LETTER, 0x00DF, 0x00DF},     // ß has no simple upper case
      {0x10400, ICU::U_UPPERCASE_LETTER, 0x10428, 0x10400},  // Deseret, outside the BMP
      {0x0663, ICU::U_DECIMAL_DIGIT_NUMBER, 0x0663, 0x0663}, {0x2029, ICU::U_PARAGRAPH_SEPARATOR, 0x2029, 0x2029},
      {0x00A0, ICU::U_SPACE_SEPARATOR, 0x00A0, 0x00A0},      {0x02BC, ICU::U_MODIFIER_LETTER, 0x02BC, 0x02BC},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.C);
    EXPECT_EQ(ICU::u_charType(c.C), c.Type);
    EXPECT_EQ(ICU::u_tolower(c.C), c.Lower);
    EXPECT_EQ(ICU::u_toupper(c.C), c.Upper);
  }
  EXPECT_TRUE(ICU::u_isUWhiteSpace(0x2029));
  EXPECT_TRUE(ICU::u_isUWhiteSpace(0x0009));
  EXPECT_FALSE(ICU::u_isUWhiteSpace(0x200B));  // zero width space is a format character
  EXPECT_FALSE(ICU::u_isUWhiteSpace(u'x'));
  // Java's whitespace leaves the no-break spaces out; Unicode's counts them.
  EXPECT_TRUE(ICU::u_isUWhiteSpace(0x00A0));
  EXPECT_FALSE(ICU::u_isWhitespace(0x00A0));
  EXPECT_TRUE(ICU::u_isWhitespace(0x2029));

  // Full upper-casing changes the length: ß becomes SS.
  ICU::UErrorCode status = ICU::U_ZERO_ERROR;
  char16_t out[8] = {};
  const char16_t in[] = u"stra\u00DFe";
  const int32_t n = ICU::u_strToUpper(out, 8, in, 6, "", &status);
  EXPECT_TRUE(ICUSuccess(status)) << UTF16ToUTF8(ICUErrorName(status));
  EXPECT_EQ(String(out, static_cast<size_t>(n)), u"STRASSE");
}

}  // namespace
