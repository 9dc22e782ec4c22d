#include "KV.CompressUtils.h"

#include "System.ZLib.h"

#include <gtest/gtest.h>

namespace {

std::string Trailer(uint32_t Len, uint16_t HeaderLen = 8) {
  std::string t = "\x51\x4B\x03\x04";
  for (int i = 0; i < 4; ++i) t.push_back(static_cast<char>((Len >> (8 * i)) & 0xFF));
  t.push_back(static_cast<char>(HeaderLen & 0xFF));
  t.push_back(static_cast<char>(HeaderLen >> 8));
  return t;
}

std::string Packed(const std::string& Plain) {
  return ZCompressStr(Plain) + Trailer(static_cast<uint32_t>(Plain.size()));
}

TEST(CompressedStrings, TrailerIsReadBack) {
  std::string s = Packed("abc");
  EXPECT_EQ(TrailerUncompressedSize(s.data(), static_cast<int32_t>(s.size())), 3u);
  EXPECT_EQ(DecompressTrailerString(s), "abc");
}

TEST(CompressedStrings, PlainBytesComeBackUnchanged) {
  const std::string cases[] = {
      "",
      "short",
      std::string("plain text\x02\x00", 12),              // header position before the start
      std::string("xxxxxxxxxxxx\x04\x00", 14),            // points inside the text, no magic there
      std::string("\x51\x4B\x03\x04\0\0\0\0\x08\0", 10),  // stored length 0
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TrailerUncompressedSize(c.data(), static_cast<int32_t>(c.size())), 0u);
    EXPECT_EQ(DecompressTrailerString(c), c);
  }
}

TEST(CompressedStrings, DamagedStreamRaises) {
  std::string s = Packed("some text that compresses");
  s[3] = static_cast<char>(s[3] ^ 0x55);
  EXPECT_THROW(DecompressTrailerString(s), EZDecompressionError);
  // Truncated zlib data with a valid trailer.
  std::string z = ZCompressStr(std::string(1000, 'q'));
  std::string cut = z.substr(0, z.size() / 2) + Trailer(1000);
  EXPECT_THROW(DecompressTrailerString(cut), EZDecompressionError);
}

TEST(CompressedStrings, HostileStoredLengthIsOnlyAHint) {
  // Claims 4 GiB; must inflate to what the stream holds without allocating that.
  std::string s = ZCompressStr("tiny") + Trailer(0xFFFFFFFFu);
  EXPECT_EQ(DecompressTrailerString(s), "tiny");
  // Claims less than the real size: the result is still everything.
  std::string big(200000, 'z');
  std::string t = ZCompressStr(big) + Trailer(10);
  EXPECT_EQ(DecompressTrailerString(t), big);
}

TEST(CompressedStrings, ExSplitsTheHeader) {
  std::string s = Packed(std::string("\x01\x00", 2) + "In the beginning");
  TBytes header(2, 0xEE);
  EXPECT_EQ(DecompressTrailerStringEx(s.data(), static_cast<int32_t>(s.size()), header), "In the beginning");
  EXPECT_EQ(header, (TBytes{0x01, 0x00}));

  // Inflated result shorter than the header: empty, header untouched.
  std::string shortOne = Packed("\x07");
  TBytes h2(2, 0xEE);
  EXPECT_EQ(DecompressTrailerStringEx(shortOne.data(), static_cast<int32_t>(shortOne.size()), h2), "");
  EXPECT_EQ(h2, (TBytes{0xEE, 0xEE}));

  // Not compressed: the bytes after the header, header untouched.
  std::string plain = std::string("\x01\x00", 2) + "plain chapter";
  TBytes h3(2, 0xEE);
  EXPECT_EQ(DecompressTrailerStringEx(plain.data(), static_cast<int32_t>(plain.size()), h3), "plain chapter");
  EXPECT_EQ(h3, (TBytes{0xEE, 0xEE}));
}

}  // namespace

namespace {

// A compressed string that claims a small length but inflates past the fixed maximum raises
// instead of filling memory; one of exactly the maximum still inflates.
TEST(CompressedStrings, InflatedSizeIsCapped) {
  const std::string AtLimit(kMaxInflatedSize, 'x');
  const std::string Packed1 = ZCompressStr(AtLimit, 1) + Trailer(10);
  EXPECT_EQ(DecompressTrailerString(Packed1).size(), kMaxInflatedSize);

  const std::string Bomb = ZCompressStr(AtLimit + "x", 1) + Trailer(10);
  EXPECT_THROW(DecompressTrailerString(Bomb), EZDecompressionError);
  TBytes Header(2);
  EXPECT_THROW(DecompressTrailerStringEx(Bomb.data(), int32_t(Bomb.size()), Header), EZDecompressionError);
}

}  // namespace
