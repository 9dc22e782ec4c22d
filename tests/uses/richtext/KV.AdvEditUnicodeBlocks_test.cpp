/*
 * Checks the Unicode block table against the system's character database, then the lookups that
 * use it. The first test parses the block and age files with one reader, keeps the blocks that
 * overlap an age range of version 8.0 or earlier, and compares them with the table index by index.
 * The second test feeds code points, texts and names to the lookups, where -1 stands for no block.
 */
#include "KV.AdvEditUnicodeBlocks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "System.SysUtils.h"

namespace {

// Both ends are inclusive; the overlap condition in the table test depends on that.
struct TRange {
  uint32_t First, Last;
};

// The ranges of one of the character database's files ("0000..007F; name" or
// "00AD ; 1.1"), with the field after the semicolon.
std::vector<std::pair<TRange, std::string>> ReadUcdFile(const std::string& Path) {
  std::ifstream In(Path);
  std::vector<std::pair<TRange, std::string>> Out;
  // The third group is lazy, so white space and a "#" comment after the field stay out of it.
  // Blank lines and pure comment lines do not match and are skipped.
  std::regex Line(R"(^([0-9A-F]+)(?:\.\.([0-9A-F]+))?\s*;\s*([^#]*?)\s*(#.*)?$)");
  std::string L;
  std::smatch M;
  while (std::getline(In, L))
    if (std::regex_match(L, M, Line)) {
      uint32_t First = uint32_t(std::stoul(M[1], nullptr, 16));
      // A line without ".." is a single code point: "00AD" gives First = Last = 0xAD.
      uint32_t Last = M[2].matched ? uint32_t(std::stoul(M[2], nullptr, 16)) : First;
      Out.push_back({{First, Last}, M[3]});
    }
  return Out;
}

bool AgeAtMost8(const std::string& Age) {
  // stoi stops at the dot, so "10.0" gives 10 and is refused, where a comparison of strings would
  // sort it before "8.0". "8.0" passes, "8.1" does not.
  int Major = std::stoi(Age);
  return Major < 8 || (Major == 8 && std::stoi(Age.substr(Age.find('.') + 1)) == 0);
}

TEST(UnicodeBlocks, AreTheBlocksOfDebiansDatabaseThatHaveACodePointOfVersion8) {
  auto Blocks = ReadUcdFile("/usr/share/unicode/Blocks.txt");
  auto Ages = ReadUcdFile("/usr/share/unicode/DerivedAge.txt");
  // A file that cannot be opened yields an empty list, so this stops the test before the
  // comparisons.
  ASSERT_GT(Blocks.size(), 300u) << "unicode-data is not installed";
  std::vector<std::pair<TRange, std::string>> Want;
  for (const auto& B : Blocks) {
    for (const auto& A : Ages)
      if (AgeAtMost8(A.second) && A.first.First <= B.first.Last && A.first.Last >= B.first.First) {
        Want.push_back(B);
        // Several age ranges can overlap one block; leaving at the first keeps the block from
        // being added twice.
        break;
      }
  }
  // Must be fatal: the loop below indexes the table by the size of Want.
  ASSERT_EQ(Want.size(), size_t(UnicodeBlockCount));
  for (size_t I = 0; I < Want.size(); ++I) {
    EXPECT_EQ(UTF16ToUTF8(String(UnicodeBlocks[I].Name)), Want[I].second) << I;
    EXPECT_EQ(UnicodeBlocks[I].FirstCodePoint, Want[I].first.First) << Want[I].second;
    EXPECT_EQ(UnicodeBlocks[I].LastCodePoint, Want[I].first.Last) << Want[I].second;
  }
  EXPECT_EQ(UnicodeBlocks[0].Name, u"Basic Latin");
  EXPECT_EQ(UnicodeBlocks[145].Name, u"High Surrogates");
  EXPECT_EQ(UnicodeBlocks[146].Name, u"High Private Use Surrogates");
  EXPECT_EQ(UnicodeBlocks[147].Name, u"Low Surrogates");
  EXPECT_EQ(UnicodeBlocks[261].Name, u"Supplementary Private Use Area-B");
  for (int32_t I = 0; I < UnicodeBlockCount; ++I) EXPECT_EQ(IsNonSurrogateUnicodeBlock(I), I < 145 || I > 147) << I;
}

TEST(UnicodeBlocks, LookUpByCodePointTextAndName) {
  struct {
    uint32_t CodePoint;
    int32_t Want;
  } CodePoints[] = {
      {0x0000, 0},    {0x007F, 0},      {0x0080, 1},   {0x05D0, UnicodeBlockIndexOfName(u"Hebrew")},
      {0x0860, -1},  // between Mandaic and Arabic Extended-A
      {0xD800, 145},  {0xDBFF, 146},    {0xDFFF, 147}, {0x10FFFF, 261},
      {0x110000, -1}, {0xFFFFFFFF, -1},
  };
  for (const auto& C : CodePoints)
    EXPECT_EQ(UnicodeBlockIndexOfCodePoint(C.CodePoint), C.Want) << std::hex << C.CodePoint;

  // U+1D49C is the pair D835 DC9C in UTF-16; the broken texts below reuse these two units alone or
  // reversed.
  int32_t Math = UnicodeBlockIndexOfName(u"Mathematical Alphanumeric Symbols");
  ASSERT_GE(Math, 0);
  struct {
    String Text;
    int32_t Want;
  } Texts[] = {
      {u"", -1},
      {u"abc", 0},
      {u"\u05D0a", UnicodeBlockIndexOfName(u"Hebrew")},
      {u"a\u05D0", 0},  // only the first code point counts
      {u"\U0001D49C", Math},
      {String(1, char16_t(0xD835)), -1},                 // a high surrogate alone
      {String{char16_t(0xD835), u'a'}, -1},              // not followed by a low one
      {String{char16_t(0xDC9C), char16_t(0xD835)}, -1},  // a low surrogate first
  };
  for (const auto& T : Texts) EXPECT_EQ(UnicodeBlockIndexOfText(T.Text), T.Want) << UTF16ToUTF8(T.Text);

  for (const String& N : {String(u"Basic Latin"), String(u"basic latin"), String(u"BASIC LATIN")})
    EXPECT_EQ(UnicodeBlockIndexOfName(N), 0) << UTF16ToUTF8(N);
  EXPECT_EQ(UnicodeBlockIndexOfName(u"Supplementary Private Use Area-B"), 261);
  // Case is ignored in names, but spacing is not: the doubled space finds nothing.
  EXPECT_EQ(UnicodeBlockIndexOfName(u"Basic  Latin"), -1);
  EXPECT_EQ(UnicodeBlockIndexOfName(u""), -1);
  EXPECT_FALSE(IsNonSurrogateUnicodeBlock(-1));
  EXPECT_FALSE(IsNonSurrogateUnicodeBlock(UnicodeBlockCount));
}

}  // namespace
