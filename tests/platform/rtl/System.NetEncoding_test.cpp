#include "System.NetEncoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TBytes BytesOf(const std::string& S) { return TBytes(S.begin(), S.end()); }

// The standard alphabet and padding, both ways.
TEST(Base64Encoding, StandardVectorsBothWays) {
  struct TCase {
    const char* Plain;
    const char16_t* Encoded;
  } const Cases[] = {
      {"", u""},
      {"f", u"Zg=="},
      {"fo", u"Zm8="},
      {"foo", u"Zm9v"},
      {"foob", u"Zm9vYg=="},
      {"fooba", u"Zm9vYmE="},
      {"foobar", u"Zm9vYmFy"},
      {"\xfb\xff\xbf", u"+/+/"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Plain);
    EXPECT_EQ(Base64Encoding().EncodeBytesToString(BytesOf(C.Plain)), String(C.Encoded));
    EXPECT_EQ(Base64Encoding().DecodeStringToBytes(C.Encoded), BytesOf(C.Plain));
  }
}

// Lines of 76 characters joined by CR LF, no separator after the last line; every byte
// value comes back through the broken lines.
TEST(Base64Encoding, BreaksLinesOf76AndDecodesThroughThem) {
  for (const size_t Size : {size_t(56), size_t(57), size_t(58), size_t(114), size_t(115), size_t(1000)}) {
    SCOPED_TRACE(Size);
    TBytes Plain(Size);
    for (size_t I = 0; I < Size; ++I) Plain[I] = uint8_t(I * 37 + 11);
    const String Text = Base64Encoding().EncodeBytesToString(Plain);
    size_t Chars = 0, Start = 0;
    for (;;) {
      const size_t End = Text.find(u"\r\n", Start);
      const String Line = Text.substr(Start, End == String::npos ? String::npos : End - Start);
      EXPECT_EQ(Line.find_first_of(u"\r\n"), String::npos);
      Chars += Line.size();
      if (End == String::npos) {
        EXPECT_GT(Line.size(), 0u);
        EXPECT_LE(Line.size(), 76u);
        break;
      }
      EXPECT_EQ(Line.size(), 76u);
      Start = End + 2;
    }
    EXPECT_EQ(Chars, (Size + 2) / 3 * 4);
    EXPECT_EQ(Base64Encoding().DecodeStringToBytes(Text), Plain);
  }
  TBytes All(256);
  for (int I = 0; I < 256; ++I) All[size_t(I)] = uint8_t(I);
  EXPECT_EQ(Base64Encoding().DecodeStringToBytes(Base64Encoding().EncodeBytesToString(All)), All);
  // 0 characters per line: one line.
  EXPECT_EQ(TBase64Encoding(0).EncodeBytesToString(All).find(u'\n'), String::npos);
}

// Decoding ignores breaks, blanks and stray characters, stops at padding and keeps the
// whole bytes of a group cut short.
TEST(Base64Encoding, DecodingSkipsWhatIsNotBase64) {
  struct TCase {
    const char16_t* Encoded;
    const char* Plain;
  } const Cases[] = {
      {u"Zm9v\r\nYmFy", "foobar"},
      {u"Zm9v\nYmFy\n", "foobar"},
      {u" Zm 9v\tYm Fy ", "foobar"},
      {u"Zm9v*YmFy!", "foobar"},
      {u"Zg==Zm9v", "f"},
      {u"Zm9vYg", "foob"},
      {u"Zm9vY", "foo"},
      {u"\r\n", ""},
      {u"====", ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Plain);
    EXPECT_EQ(Base64Encoding().DecodeStringToBytes(C.Encoded), BytesOf(C.Plain));
  }
}

}  // namespace
