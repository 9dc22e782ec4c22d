#include "System.ZLib.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// The output limit is exact: a stream of MaxOutput bytes inflates, one byte more raises,
// whatever the first-guess size says.
TEST(ZDecompressStr, OutputLimitIsExact) {
  struct TCase {
    size_t Plain, Hint, Max;
    bool Raises;
  } const Cases[] = {
      {1000, 0, 1000, false},   {1001, 0, 1000, true},     {1000, 1000, 1000, false},
      {1001, 1001, 1000, true}, {100000, 10, 99999, true}, {100000, 1 << 20, 100000, false},
      {0, 0, 0, false},         {1, 0, 0, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Plain << " bytes, hint " << C.Hint << ", limit " << C.Max);
    const std::string Plain(C.Plain, 'a');
    const RawByteString Z = ZCompressStr(Plain);
    if (C.Raises) {
      EXPECT_THROW(ZDecompressStr(Z, C.Hint, 64u << 20, C.Max), EZDecompressionError);
    } else {
      EXPECT_EQ(ZDecompressStr(Z, C.Hint, 64u << 20, C.Max), Plain);
    }
  }
}

// A few kilobytes that inflate to gigabytes stop at the default limit.
TEST(ZDecompressStr, BombStopsAtTheDefaultLimit) {
  const std::string Chunk(size_t(1) << 20, '\0');
  // 300 MiB of zeros, compressed chunk by chunk into one stream.
  z_stream Z{};
  ASSERT_EQ(deflateInit(&Z, 9), Z_OK);
  std::string Out(size_t(1) << 20, '\0');
  std::string Bomb;
  for (int I = 0; I < 300; ++I) {
    Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Chunk.data()));
    Z.avail_in = uInt(Chunk.size());
    const int Flush = I == 299 ? Z_FINISH : Z_NO_FLUSH;
    do {
      Z.next_out = reinterpret_cast<Bytef*>(Out.data());
      Z.avail_out = uInt(Out.size());
      deflate(&Z, Flush);
      Bomb.append(Out.data(), Out.size() - Z.avail_out);
    } while (Z.avail_out == 0);
  }
  deflateEnd(&Z);
  ASSERT_LT(Bomb.size(), size_t(1) << 20);
  try {
    ZDecompressStr(Bomb, 0xFFFFFFFFu);
    FAIL() << "a 300 MiB stream inflated";
  } catch (const EZDecompressionError& E) {
    EXPECT_EQ(E.Message(), u"decompressed data exceeds the limit");
  }
}

}  // namespace
