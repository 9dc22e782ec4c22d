#include "FMX.Codecs.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <random>

#include "System.Classes.h"
#include "TestRoot.h"

namespace {

// A picture with smooth colour ramps; when Transparent, alpha runs from 0 to 255 across
// the rows (pixels premultiplied).
TBitmapSurface MakePicture(int32_t W, int32_t H, bool Transparent) {
  TBitmapSurface S(W, H);
  for (int32_t Y = 0; Y < H; ++Y)
    for (int32_t X = 0; X < W; ++X) {
      uint8_t* P = S.Scanline(Y) + X * 4;
      const uint32_t A = Transparent ? uint32_t(Y * 255 / (H - 1)) : 255;
      const uint32_t R = uint32_t(X * 255 / (W - 1)), G = uint32_t(Y * 255 / (H - 1)), B = uint32_t((X + Y) * 4 % 256);
      P[0] = uint8_t(B * A / 255);
      P[1] = uint8_t(G * A / 255);
      P[2] = uint8_t(R * A / 255);
      P[3] = uint8_t(A);
    }
  return S;
}

// A picture of a few flat colours (exact in a GIF palette), half of it fully transparent.
TBitmapSurface MakeFlatPicture(int32_t W, int32_t H, bool Transparent) {
  static constexpr uint32_t Colors[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF808080};
  TBitmapSurface S(W, H);
  for (int32_t Y = 0; Y < H; ++Y)
    for (int32_t X = 0; X < W; ++X) {
      uint32_t C = Colors[(X / 4 + Y / 4) % 4];
      if (Transparent && X < W / 2) C = 0;
      std::memcpy(S.Scanline(Y) + X * 4, &C, 4);
    }
  return S;
}

int MaxChannelDiff(const TBitmapSurface& A, const TBitmapSurface& B) {
  int Max = 0;
  for (int32_t Y = 0; Y < A.Height(); ++Y)
    for (int32_t X = 0; X < A.Width() * 4; ++X)
      Max = std::max(Max, std::abs(int(A.Scanline(Y)[X]) - int(B.Scanline(Y)[X])));
  return Max;
}

TBytes EncodeSurface(TBitmapSurface& S, const String& Ext) {
  return TBitmapCodecManager::Encode(S.Data(), Ext);
}

struct TCodecCase {
  const char16_t* Ext;
  const char16_t* Detected;
  bool Flat;         // few colours (GIF)
  int OpaqueTol;     // per channel
  int AlphaTol;      // per channel, transparent picture; -1: alpha not kept
};

const TCodecCase CodecCases[] = {
    {u".png", u".png", false, 0, 1},
    {u".bmp", u".bmp", false, 0, 1},
    {u".tiff", u".tiff", false, 0, 0},
    {u".gif", u".gif", true, 0, 0},
    {u".jpg", u".jpg", false, 12, -1},
};

class CodecRoundTrip : public ::testing::TestWithParam<TCodecCase> {};

TEST_P(CodecRoundTrip, DecodesWhatItEncodedAndDetectsTheFormat) {
  const TCodecCase& C = GetParam();
  for (bool Transparent : {false, true}) {
    if (Transparent && C.AlphaTol < 0) continue;
    SCOPED_TRACE(Transparent ? "transparent" : "opaque");
    TBitmapSurface In = C.Flat ? MakeFlatPicture(40, 24, Transparent) : MakePicture(40, 24, Transparent);
    const TBytes B = EncodeSurface(In, C.Ext);
    ASSERT_FALSE(B.empty());
    EXPECT_EQ(TBitmapCodecManager::TypeFromHeader(B.data(), B.size()), String(C.Detected));
    TBitmapSurface Out;
    ASSERT_TRUE(TBitmapCodecManager::LoadFromMemory(B.data(), B.size(), Out));
    ASSERT_EQ(Out.Width(), 40);
    ASSERT_EQ(Out.Height(), 24);
    EXPECT_LE(MaxChannelDiff(In, Out), Transparent ? C.AlphaTol : C.OpaqueTol);
  }
}

// Every prefix of a file cut short, and bytes damaged at random, must be refused (or, for
// a prefix that only lacks the closing bytes, decode to the full size); never crash.
TEST_P(CodecRoundTrip, CutOffAndDamagedFilesAreRefusedWithoutCrashing) {
  const TCodecCase& C = GetParam();
  TBitmapSurface In = C.Flat ? MakeFlatPicture(24, 16, true) : MakePicture(24, 16, C.AlphaTol >= 0);
  const TBytes B = EncodeSurface(In, C.Ext);
  ASSERT_FALSE(B.empty());
  int Accepted = 0;
  for (size_t Len = 0; Len < B.size(); ++Len) {
    TBitmapSurface Out;
    const TBytes Prefix(B.begin(), B.begin() + Len);
    if (TBitmapCodecManager::LoadFromMemory(Prefix.data(), Prefix.size(), Out)) {
      ++Accepted;
      EXPECT_GE(Len + 16, B.size()) << "a prefix of " << Len << " of " << B.size() << " bytes decoded";
      EXPECT_EQ(Out.Width(), 24);
      EXPECT_EQ(Out.Height(), 16);
    }
  }
  EXPECT_LE(Accepted, 16);
  std::mt19937 Rng(1234);
  for (int I = 0; I < 300; ++I) {
    TBytes D = B;
    const int Flips = 1 + int(Rng() % 4);
    for (int F = 0; F < Flips; ++F) D[Rng() % D.size()] = uint8_t(Rng());
    TBitmapSurface Out;
    if (TBitmapCodecManager::LoadFromMemory(D.data(), D.size(), Out)) {
      EXPECT_GT(Out.Width(), 0);
      EXPECT_GT(Out.Height(), 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, CodecRoundTrip, ::testing::ValuesIn(CodecCases),
                         [](const auto& I) { return UTF16ToUTF8(String(I.param.Ext).substr(1)); });

TEST(TypeFromHeader, RecognisesEachFormatByItsFirstBytes) {
  struct TCase {
    std::vector<uint8_t> Bytes;
    const char16_t* Type;
  } Cases[] = {
      {{'G', 'I', 'F', '8'}, u".gif"},
      {{'B', 'M', 0, 0}, u".bmp"},
      {{0x89, 'P', 'N', 'G'}, u".png"},
      {{'I', 'I', '*', 0}, u".tiff"},
      {{'M', 'M', 0, '*'}, u".tiff"},  // big-endian TIFF as every writer stores it
      {{'M', 'M', '*', 0}, u".tiff"},
      {{0xFF, 0xD8, 0xFF, 0xE0}, u".jpg"},
      {{0xFF, 0xD8, 0xFF, 0xE1}, u".jpg"},
      {{0xFF, 0xD8, 0xFF, 0xDB}, u".jpg"},  // no APP0/APP1 marker first
      {{0xFF, 0xD8, 0xFF, 0xEE}, u".jpg"},
      {{0xFF, 0xD8, 0xFF, 0xE2}, u".jpg"},
      {{'B', 'M', 0}, u""},  // shorter than four bytes
      {{0xFF, 0xD8, 0xFE, 0xE0}, u""},
      {{'R', 'I', 'F', 'F'}, u""},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(TBitmapCodecManager::TypeFromHeader(C.Bytes.data(), C.Bytes.size()), String(C.Type));
}

TEST(Codecs, JpegThatStartsWithAQuantisationTableLoads) {
  TBitmapSurface In = MakePicture(16, 16, false);
  TBytes B = EncodeSurface(In, u".jpg");
  ASSERT_GT(B.size(), 24u);
  // Drop the APP0 segment so that the first marker after SOI is the next one (DQT).
  ASSERT_EQ(B[3], 0xE0);
  const size_t App0Len = size_t(B[4]) << 8 | B[5];
  B.erase(B.begin() + 2, B.begin() + 2 + 2 + long(App0Len));
  ASSERT_EQ(B[3], 0xDB);
  TBitmapSurface Out;
  ASSERT_TRUE(TBitmapCodecManager::LoadFromMemory(B.data(), B.size(), Out));
  EXPECT_EQ(Out.Width(), 16);
}

TEST(Codecs, LargePicturesAreScaledDownToTheLimitKeepingTheAspect) {
  TBitmapSurface In = MakePicture(300, 100, false);
  for (const char16_t* Ext : {u".png", u".jpg", u".bmp"}) {
    SCOPED_TRACE(UTF16ToUTF8(Ext));
    const TBytes B = EncodeSurface(In, Ext);
    TBitmapSurface Out;
    ASSERT_TRUE(TBitmapCodecManager::LoadFromMemory(B.data(), B.size(), Out, 100));
    EXPECT_LE(Out.Width(), 100);
    EXPECT_LE(Out.Height(), 100);
    EXPECT_NEAR(double(Out.Width()) / Out.Height(), 3.0, 0.15);
    EXPECT_GE(Out.Width(), 75);
  }
}

std::vector<uint8_t> BmpHeader(int32_t W, int32_t H, uint16_t Bpp, uint32_t Compression, uint32_t OffBits,
                               uint32_t FileSize, uint32_t ClrUsed = 0) {
  std::vector<uint8_t> B(54, 0);
  auto P32 = [&](size_t At, uint32_t V) { for (int I = 0; I < 4; ++I) B[At + I] = uint8_t(V >> (8 * I)); };
  B[0] = 'B';
  B[1] = 'M';
  P32(2, FileSize);
  P32(10, OffBits);
  P32(14, 40);
  P32(18, uint32_t(W));
  P32(22, uint32_t(H));
  B[26] = 1;
  B[28] = uint8_t(Bpp);
  P32(30, Compression);
  P32(46, ClrUsed);
  return B;
}

TEST(Codecs, BmpPaletteBitfieldsAndTopDownRowsAreRead) {
  // 3 × 2, 8-bit palette of two colours, top-down.
  std::vector<uint8_t> B = BmpHeader(3, -2, 8, 0, 54 + 8, 0, 2);
  const uint8_t Pal[8] = {0, 0, 255, 0, /* red */ 255, 0, 0, 0 /* blue */};
  B.insert(B.end(), Pal, Pal + 8);
  const uint8_t Rows[8] = {0, 1, 0, 0, 1, 1, 1, 0};  // padded to 4 bytes
  B.insert(B.end(), Rows, Rows + 8);
  TBitmapSurface S;
  ASSERT_TRUE(TBitmapCodecManager::LoadFromMemory(B.data(), B.size(), S));
  ASSERT_EQ(S.Width(), 3);
  EXPECT_EQ(S.Pixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(S.Pixel(1, 0), 0xFF0000FFu);
  EXPECT_EQ(S.Pixel(0, 1), 0xFF0000FFu);

  // 2 × 1, 16-bit 5-6-5 bitfields, bottom-up.
  std::vector<uint8_t> C = BmpHeader(2, 1, 16, 3, 54 + 12, 0);
  const uint8_t Masks[12] = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
  C.insert(C.end(), Masks, Masks + 12);
  const uint8_t Px[4] = {0x00, 0xF8, 0x1F, 0x00};  // red, blue
  C.insert(C.end(), Px, Px + 4);
  ASSERT_TRUE(TBitmapCodecManager::LoadFromMemory(C.data(), C.size(), S));
  EXPECT_EQ(S.Pixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(S.Pixel(1, 0), 0xFF0000FFu);
}

TEST(Codecs, HostileSizesAreRefusedBeforeMemoryIsReserved) {
  // BMP claiming 2^31-1 × 2^31-1, one whose pixels lie past the end, and one whose offset does.
  std::vector<uint8_t> Huge = BmpHeader(0x7FFFFFFF, 0x7FFFFFFF, 24, 0, 54, 54);
  std::vector<uint8_t> Short = BmpHeader(100, 100, 24, 0, 54, 0);
  Short.resize(54 + 100);
  std::vector<uint8_t> Offset = BmpHeader(1, 1, 24, 0, 0xFFFFFFF0u, 0);
  Offset.resize(58);
  std::vector<uint8_t> Rle = BmpHeader(1, 1, 8, 1, 54, 0);
  Rle.resize(64);
  // GIF whose logical screen is 65535 × 65535.
  std::vector<uint8_t> Gif = {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0, 0,
                              ',', 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x08};
  for (const auto* V : {&Huge, &Short, &Offset, &Rle, &Gif}) {
    TBitmapSurface S;
    EXPECT_FALSE(TBitmapCodecManager::LoadFromMemory(V->data(), V->size(), S));
    EXPECT_EQ(S.Width(), 0);
  }
}

TEST(Codecs, BigEndianTiffIsRecognisedByItsContent) {
  const std::string Path = lmrtest::MakeTempDir("tiff") + "/be.tiff";
  TIFF* T = TIFFOpen(Path.c_str(), "wb");
  ASSERT_NE(T, nullptr);
  TIFFSetField(T, TIFFTAG_IMAGEWIDTH, 2u);
  TIFFSetField(T, TIFFTAG_IMAGELENGTH, 1u);
  TIFFSetField(T, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(T, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(T, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(T, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  uint8_t Row[6] = {255, 0, 0, 0, 0, 255};
  ASSERT_EQ(TIFFWriteScanline(T, Row, 0, 0), 1);
  TIFFClose(T);
  const std::string Bytes = lmrtest::ReadFileBytes(Path);
  ASSERT_EQ(Bytes.substr(0, 2), "MM");
  TBytesStream Stream(TBytes(Bytes.begin(), Bytes.end()));
  TBitmapSurface S;
  ASSERT_TRUE(TBitmapCodecManager::LoadFromStream(Stream, S));
  EXPECT_EQ(S.Pixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(S.Pixel(1, 0), 0xFF0000FFu);
}

TEST(Codecs, FilesFallBackToTheirExtensionAndUnknownContentIsRefused) {
  TBitmapSurface In = MakePicture(8, 8, false);
  const std::string Dir = lmrtest::MakeTempDir("codec");
  // A valid PNG named .jpg loads by content.
  const TBytes Png = EncodeSurface(In, u".png");
  lmrtest::WriteFileBytes(Dir + "/a.jpg", std::string(Png.begin(), Png.end()));
  TBitmapSurface S;
  EXPECT_TRUE(TBitmapCodecManager::LoadFromFile(UTF8ToUTF16(Dir + "/a.jpg"), S));
  lmrtest::WriteFileBytes(Dir + "/b.png", "not a picture at all");
  EXPECT_FALSE(TBitmapCodecManager::LoadFromFile(UTF8ToUTF16(Dir + "/b.png"), S));
  EXPECT_FALSE(TBitmapCodecManager::LoadFromFile(UTF8ToUTF16(Dir + "/missing.png"), S));
  TMemoryStream Empty;
  EXPECT_FALSE(TBitmapCodecManager::LoadFromStream(Empty, S));
  TMemoryStream Out;
  EXPECT_FALSE(TBitmapCodecManager::SaveToStream(Out, In.Data(), u".xyz"));
  EXPECT_EQ(Out.Size(), 0);
  EXPECT_TRUE(TBitmapCodecManager::CodecExists(u"x.TIF"));
  EXPECT_FALSE(TBitmapCodecManager::CodecExists(u".webp"));
}

}  // namespace

namespace {

TEST(Codecs, GifOfManyColoursIsQuantisedAndKeepsItsTransparentPixels) {
  TBitmapSurface In = MakePicture(64, 48, true);  // far more than 256 colours
  const TBytes B = EncodeSurface(In, u".gif");
  TBitmapSurface Out;
  ASSERT_TRUE(TBitmapCodecManager::LoadFromMemory(B.data(), B.size(), Out));
  ASSERT_EQ(Out.Width(), 64);
  EXPECT_EQ(Out.Pixel(10, 0) >> 24, 0u);       // alpha 0 row stays transparent
  EXPECT_EQ(Out.Pixel(10, 47) >> 24, 255u);    // opaque row stays opaque
  const uint32_t P = Out.Pixel(63, 47), Q = In.Pixel(63, 47);
  for (int Shift : {0, 8, 16}) EXPECT_NEAR(int((P >> Shift) & 0xFF), int((Q >> Shift) & 0xFF), 48);
}

}  // namespace
