#include "FMX.Codecs.h"

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>
#include <turbojpeg.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include <jpeglib.h>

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

TBytes EncodeSurface(TBitmapSurface& S, const String& Ext) { return TBitmapCodecManager::Encode(S.Data(), Ext); }

struct TCodecCase {
  const char16_t* Ext;
  const char16_t* Detected;
  bool Flat;      // few colours (GIF)
  int OpaqueTol;  // per channel
  int AlphaTol;   // per channel, transparent picture; -1: alpha not kept
};

const TCodecCase CodecCases[] = {
    {u".png", u".png", false, 0, 1}, {u".bmp", u".bmp", false, 0, 1},   {u".tiff", u".tiff", false, 0, 0},
    {u".gif", u".gif", true, 0, 0},  {u".jpg", u".jpg", false, 12, -1},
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
  auto P32 = [&](size_t At, uint32_t V) {
    for (int I = 0; I < 4; ++I) B[At + I] = uint8_t(V >> (8 * I));
  };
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
  // Run-length data that ends (five line ends) long before its 100 rows.
  std::vector<uint8_t> Rle = BmpHeader(1, 100, 8, 1, 54, 0);
  Rle.resize(64);
  // GIF whose logical screen is 65535 × 65535.
  std::vector<uint8_t> Gif = {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0,
                              0,   ',', 0,   0,   0,   0,   0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x08};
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
  EXPECT_EQ(Out.Pixel(10, 0) >> 24, 0u);     // alpha 0 row stays transparent
  EXPECT_EQ(Out.Pixel(10, 47) >> 24, 255u);  // opaque row stays opaque
  const uint32_t P = Out.Pixel(63, 47), Q = In.Pixel(63, 47);
  for (int Shift : {0, 8, 16}) EXPECT_NEAR(int((P >> Shift) & 0xFF), int((Q >> Shift) & 0xFF), 48);
}

}  // namespace

// ---------------------------------------------------------------------------
// Real-world files: PNGs written here with libpng's own writer, run-length and 2-bit BMPs
// built byte by byte, a 4:1:0 JPEG from libjpeg's compressor
// ---------------------------------------------------------------------------

namespace {

// Decoded pictures go to test-output/codecs/ in the build folder (the tests' working
// folder) for a person to look at.
void KeepForViewing(TBitmapSurface& S, const std::string& Name) {
  std::filesystem::create_directories("test-output/codecs");
  TBitmapCodecManager::SaveToFile(UTF8ToUTF16("test-output/codecs/" + Name + ".png"), S.Data());
}

struct TPngSpec {
  int ColorType;  // PNG_COLOR_TYPE_*
  int BitDepth;
  bool Interlaced;
  double Gamma = 0;   // gAMA chunk when > 0
  bool Srgb = false;  // sRGB chunk
};

int PngChannels(int ColorType) {
  switch (ColorType) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    default: return 4;
  }
}

// Sample C of pixel (X, Y) as 8 bits: every row, column and channel differs, so a row put in
// the wrong place shows; alpha includes 0 and 255.
uint8_t Sample8(int X, int Y, int C, int Channels) {
  const bool Alpha = (Channels == 2 && C == 1) || (Channels == 4 && C == 3);
  if (Alpha) return X == 0 ? 0 : X == 1 ? 255 : uint8_t((X * 29 + Y * 13) % 256);
  return uint8_t((X * 37 + Y * 91 + C * 53) % 256);
}

// A PNG of W × H with Sample8's values; 16-bit samples are the 8-bit value × 257 plus
// Low16(X, Y, C), which a correct reader's scaling rounds away when it is small.
TBytes WritePng(const TPngSpec& Spec, int W, int H, int Low16 = 0) {
  TBytes Out;
  png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop Info = png_create_info_struct(Png);
  if (setjmp(png_jmpbuf(Png))) {
    png_destroy_write_struct(&Png, &Info);
    return {};
  }
  png_set_write_fn(
      Png, &Out,
      [](png_structp P, png_bytep D, size_t N) {
        auto* B = static_cast<TBytes*>(png_get_io_ptr(P));
        B->insert(B->end(), D, D + N);
      },
      nullptr);
  png_set_IHDR(Png, Info, png_uint_32(W), png_uint_32(H), Spec.BitDepth, Spec.ColorType,
               Spec.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (Spec.Gamma > 0) png_set_gAMA(Png, Info, Spec.Gamma);
  if (Spec.Srgb) png_set_sRGB(Png, Info, PNG_sRGB_INTENT_PERCEPTUAL);
  png_write_info(Png, Info);
  const int Channels = PngChannels(Spec.ColorType);
  const int Bytes = Spec.BitDepth / 8;
  std::vector<std::vector<uint8_t>> Rows(size_t(H), std::vector<uint8_t>(size_t(W * Channels * Bytes)));
  std::vector<png_bytep> Pointers;
  for (int Y = 0; Y < H; ++Y) {
    for (int X = 0; X < W; ++X)
      for (int C = 0; C < Channels; ++C) {
        const uint8_t V = Sample8(X, Y, C, Channels);
        uint8_t* P = Rows[size_t(Y)].data() + (X * Channels + C) * Bytes;
        if (Bytes == 1) {
          *P = V;
        } else {
          const int V16 = std::clamp(V * 257 + (Low16 ? ((X + Y + C) % 3 - 1) * Low16 : 0), 0, 65535);
          P[0] = uint8_t(V16 >> 8);  // big-endian
          P[1] = uint8_t(V16);
        }
      }
    Pointers.push_back(Rows[size_t(Y)].data());
  }
  png_write_image(Png, Pointers.data());
  png_write_end(Png, Info);
  png_destroy_write_struct(&Png, &Info);
  return Out;
}

TBitmapSurface DecodeOrFail(const TBytes& B) {
  TBitmapSurface S;
  EXPECT_TRUE(TBitmapCodecManager::LoadFromMemory(B.data(), B.size(), S));
  return S;
}

bool SamePixels(const TBitmapSurface& A, const TBitmapSurface& B) {
  return A.Width() == B.Width() && A.Height() == B.Height() && MaxChannelDiff(A, B) == 0;
}

// What the sample pattern decodes to: straight 8-bit values, grey repeated, premultiplied.
TBitmapSurface ExpectedPattern(int ColorType, int W, int H) {
  const int Channels = PngChannels(ColorType);
  TBitmapSurface S(W, H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      uint8_t R, G, B, A = 255;
      if (Channels <= 2) {
        R = G = B = Sample8(X, Y, 0, Channels);
        if (Channels == 2) A = Sample8(X, Y, 1, Channels);
      } else {
        R = Sample8(X, Y, 0, Channels);
        G = Sample8(X, Y, 1, Channels);
        B = Sample8(X, Y, 2, Channels);
        if (Channels == 4) A = Sample8(X, Y, 3, Channels);
      }
      uint8_t* P = S.Scanline(Y) + X * 4;
      P[0] = B;
      P[1] = G;
      P[2] = R;
      P[3] = A;
    }
  for (int Y = 0; Y < H; ++Y) {
    // The same premultiplication the decoder applies: C × A / 255, rounded.
    uint8_t* P = S.Scanline(Y);
    for (int X = 0; X < W; ++X, P += 4)
      for (int C = 0; C < 3; ++C) P[C] = uint8_t((P[C] * P[3] + 127) / 255);
  }
  return S;
}

TEST(PngFiles, Interlaced16BitDecodesLikeItsPlainTwinAndItsUntagged8BitForm) {
  struct TCase {
    const char* Name;
    int ColorType;
  } const Cases[] = {
      {"grey", PNG_COLOR_TYPE_GRAY},
      {"grey-alpha", PNG_COLOR_TYPE_GRAY_ALPHA},
      {"rgb", PNG_COLOR_TYPE_RGB},
      {"rgba", PNG_COLOR_TYPE_RGB_ALPHA},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    constexpr int W = 33, H = 19;  // odd sizes: Adam7's passes are uneven
    TBitmapSurface Interlaced16 = DecodeOrFail(WritePng({C.ColorType, 16, true}, W, H, 100));
    const TBitmapSurface Plain16 = DecodeOrFail(WritePng({C.ColorType, 16, false}, W, H, 100));
    TBitmapSurface Plain8 = DecodeOrFail(WritePng({C.ColorType, 8, false}, W, H));
    const TBitmapSurface Interlaced8 = DecodeOrFail(WritePng({C.ColorType, 8, true}, W, H));
    KeepForViewing(Interlaced16, std::string("png16-interlaced-") + C.Name);
    KeepForViewing(Plain8, std::string("png8-") + C.Name);
    EXPECT_TRUE(SamePixels(Interlaced16, Plain16)) << "differs by " << MaxChannelDiff(Interlaced16, Plain16);
    EXPECT_TRUE(SamePixels(Plain16, Plain8)) << "differs by " << MaxChannelDiff(Plain16, Plain8);
    EXPECT_TRUE(SamePixels(Interlaced8, Plain8));
    EXPECT_TRUE(SamePixels(Plain8, ExpectedPattern(C.ColorType, W, H)))
        << "differs by " << MaxChannelDiff(Plain8, ExpectedPattern(C.ColorType, W, H));
  }
}

// Colours change only when the file says its samples are not sRGB already.
TEST(PngFiles, GammaComesOnlyFromTheFilesOwnChunks) {
  auto Grey = [](const TPngSpec& Spec) {
    const TBitmapSurface S = DecodeOrFail(WritePng(Spec, 4, 2));
    return int(S.Scanline(1)[3 * 4]);  // pixel (3, 1): sample 202 as written
  };
  const int Written = Sample8(3, 1, 0, 1);
  ASSERT_EQ(Written, 202);
  EXPECT_EQ(Grey({PNG_COLOR_TYPE_GRAY, 16, false}), Written);           // untagged
  EXPECT_EQ(Grey({PNG_COLOR_TYPE_GRAY, 16, false, 0, true}), Written);  // sRGB
  EXPECT_EQ(Grey({PNG_COLOR_TYPE_GRAY, 8, false, 1 / 2.2}), Written);   // gamma 1/2.2
  // Linear samples (gamma 1.0): 202/255 is shown as 255 × (202/255)^(1/2.2) ≈ 229.
  EXPECT_NEAR(Grey({PNG_COLOR_TYPE_GRAY, 16, true, 1.0}), 229, 1);
  EXPECT_NEAR(Grey({PNG_COLOR_TYPE_GRAY, 8, false, 1.0}), 229, 1);
}

// A BMP of W × H with a palette and the given pixel bytes (already run-length coded when
// Compression is 1 or 2).
std::vector<uint8_t> PaletteBmp(int32_t W, int32_t H, uint16_t Bpp, uint32_t Compression,
                                const std::vector<uint32_t>& Palette, const std::vector<uint8_t>& Pixels) {
  std::vector<uint8_t> B =
      BmpHeader(W, H, Bpp, Compression, uint32_t(54 + Palette.size() * 4), 0, uint32_t(Palette.size()));
  for (uint32_t C : Palette)
    for (int I = 0; I < 4; ++I) B.push_back(uint8_t(C >> (8 * I)));  // B, G, R, 0
  B.insert(B.end(), Pixels.begin(), Pixels.end());
  return B;
}

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

// Rows are listed top first; 0 is a pixel the codes skipped (transparent).
void ExpectRows(const TBitmapSurface& S, const std::vector<std::vector<uint32_t>>& Rows) {
  ASSERT_EQ(S.Height(), int32_t(Rows.size()));
  for (size_t Y = 0; Y < Rows.size(); ++Y) {
    ASSERT_EQ(S.Width(), int32_t(Rows[Y].size()));
    for (size_t X = 0; X < Rows[Y].size(); ++X)
      EXPECT_EQ(S.Pixel(int32_t(X), int32_t(Y)), Rows[Y][X]) << "at " << X << ", " << Y;
  }
}

TEST(BmpFiles, RunLengthAndTwoBitPicturesAreRead) {
  const std::vector<uint32_t> Pal = {0x000000FF /* blue */, 0x0000FF00 /* green */, 0x00FF0000 /* red */, 0x00FFFFFF};
  struct TCase {
    const char* Name;
    int32_t W, H;
    uint16_t Bpp;
    uint32_t Compression;
    std::vector<uint8_t> Pixels;
    std::vector<std::vector<uint32_t>> Rows;  // top first
  } const Cases[] = {
      {"rle8 runs, literal, end of line, end of picture",
       5,
       2,
       8,
       1,
       {3, 2, /* literal of 3, padded */ 0, 3, 0, 1, 3, 0,  // bottom row: red red red blue green → cut at 5
        0, 0,                                               // end of line
        5, 1,                                               // top row: five green
        0, 1},
       {{kGreen, kGreen, kGreen, kGreen, kGreen}, {kRed, kRed, kRed, kBlue, kGreen}}},
      {"rle8 delta leaves transparent pixels",
       4,
       3,
       8,
       1,
       {1, 3, 0, 2, 2, 1,  // white at (0,bottom), then 2 right and 1 up
        1, 2,              // red at (3, middle)
        0, 0,              // end of line: top row next
        4, 0,              // four blue
        0, 1},
       {{kBlue, kBlue, kBlue, kBlue}, {0, 0, 0, kRed}, {kWhite, 0, 0, 0}}},
      {"rle8 end of picture early", 2, 2, 8, 1, {2, 1, 0, 1}, {{0, 0}, {kGreen, kGreen}}},
      {"rle4 alternating runs and an odd literal",
       5,
       2,
       4,
       2,
       {5, 0x12,                 // bottom: green red green red green
        0, 0,                    // end of line
        0, 3, 0x30, 0x10, 0, 0,  // top: literal white blue green, padded to 16 bits
        0, 0},                   // end of line after the last row ends the picture
       {{kWhite, kBlue, kGreen, 0, 0}, {kGreen, kRed, kGreen, kRed, kGreen}}},
      {"2-bit rows",
       5,
       2,
       2,
       0,
       {0b00011011, 0b00000000, 0, 0,   // bottom: blue green red white blue
        0b11100100, 0b11000000, 0, 0},  // top: white red green blue white
       {{kWhite, kRed, kGreen, kBlue, kWhite}, {kBlue, kGreen, kRed, kWhite, kBlue}}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::vector<uint8_t> B = PaletteBmp(C.W, C.H, C.Bpp, C.Compression, Pal, C.Pixels);
    TBitmapSurface S;
    ASSERT_TRUE(TBitmapCodecManager::LoadFromMemory(B.data(), B.size(), S));
    ExpectRows(S, C.Rows);
  }
}

TEST(BmpFiles, DamagedRunLengthDataIsRefused) {
  const std::vector<uint32_t> Pal = {0x000000FF, 0x0000FF00};
  const struct {
    const char* Name;
    int32_t H;
    uint32_t Compression;
    uint16_t Bpp;
    std::vector<uint8_t> Pixels;
  } Cases[] = {
      {"ends inside a literal", 1, 1, 8, {0, 5, 1, 1}},
      {"ends inside a delta", 2, 1, 8, {0, 2, 1}},
      {"ends before the last row", 3, 1, 8, {2, 1, 0, 0}},
      {"odd byte count", 1, 1, 8, {2}},
      {"run-length with 8 bits declared as RLE4", 1, 2, 8, {2, 1, 0, 1}},
      {"top-down run-length", -1, 1, 8, {2, 1, 0, 1}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::vector<uint8_t> B = PaletteBmp(2, C.H, C.Bpp, C.Compression, Pal, C.Pixels);
    TBitmapSurface S;
    EXPECT_FALSE(TBitmapCodecManager::LoadFromMemory(B.data(), B.size(), S));
  }
}

// A JPEG with luma sampled 4 × 2 against each chroma sample (4:1:0).
TBytes WriteJpeg410(const TBitmapSurface& In) {
  jpeg_compress_struct Info;
  jpeg_error_mgr Err;
  Info.err = jpeg_std_error(&Err);
  jpeg_create_compress(&Info);
  unsigned char* Buf = nullptr;
  unsigned long Size = 0;
  jpeg_mem_dest(&Info, &Buf, &Size);
  Info.image_width = JDIMENSION(In.Width());
  Info.image_height = JDIMENSION(In.Height());
  Info.input_components = 4;
  Info.in_color_space = JCS_EXT_BGRA;
  jpeg_set_defaults(&Info);
  jpeg_set_quality(&Info, 95, TRUE);
  Info.comp_info[0].h_samp_factor = 4;
  Info.comp_info[0].v_samp_factor = 2;
  for (int C = 1; C < 3; ++C) Info.comp_info[C].h_samp_factor = Info.comp_info[C].v_samp_factor = 1;
  jpeg_start_compress(&Info, TRUE);
  while (Info.next_scanline < Info.image_height) {
    JSAMPROW Row = const_cast<uint8_t*>(In.Scanline(int32_t(Info.next_scanline)));
    jpeg_write_scanlines(&Info, &Row, 1);
  }
  jpeg_finish_compress(&Info);
  TBytes Out(Buf, Buf + Size);
  jpeg_destroy_compress(&Info);
  free(Buf);
  return Out;
}

TEST(JpegFiles, SubsamplingTurboJpegCannotNameIsDecoded) {
  TBitmapSurface In(64, 48);  // smooth ramps in every channel
  for (int32_t Y = 0; Y < 48; ++Y)
    for (int32_t X = 0; X < 64; ++X) {
      uint8_t* P = In.Scanline(Y) + X * 4;
      P[0] = uint8_t(X * 2 + Y);
      P[1] = uint8_t(Y * 5);
      P[2] = uint8_t(X * 4);
      P[3] = 255;
    }
  const TBytes J = WriteJpeg410(In);
  ASSERT_FALSE(J.empty());
  {  // the fixture is what it claims: TurboJPEG's header call refuses it
    tjhandle T = tjInitDecompress();
    int W, H, Sub, Space;
    EXPECT_NE(tjDecompressHeader3(T, J.data(), static_cast<unsigned long>(J.size()), &W, &H, &Sub, &Space), 0);
    tjDestroy(T);
  }
  TBitmapSurface Out = DecodeOrFail(J);
  KeepForViewing(Out, "jpeg-410");
  ASSERT_EQ(Out.Width(), 64);
  ASSERT_EQ(Out.Height(), 48);
  // Smooth ramps survive a quarter of the chroma within a small error.
  EXPECT_LE(MaxChannelDiff(In, Out), 24);
  double Sum = 0;
  for (int32_t Y = 0; Y < 48; ++Y)
    for (int32_t X = 0; X < 64 * 4; ++X) Sum += std::abs(int(In.Scanline(Y)[X]) - int(Out.Scanline(Y)[X]));
  EXPECT_LT(Sum / (64 * 48 * 4), 4.0);
  for (int32_t Y = 0; Y < 48; ++Y)
    for (int32_t X = 0; X < 64; ++X) ASSERT_EQ(Out.Pixel(X, Y) >> 24, 255u);

  // Scaled by the decoder to fit a limit, aspect kept; and cut off, refused.
  TBitmapSurface Small;
  ASSERT_TRUE(TBitmapCodecManager::LoadFromMemory(J.data(), J.size(), Small, 16));
  EXPECT_EQ(Small.Width(), 16);
  EXPECT_EQ(Small.Height(), 12);
  TBitmapSurface Cut;
  EXPECT_FALSE(TBitmapCodecManager::LoadFromMemory(J.data(), J.size() / 2, Cut));

  // The same thread's next ordinary JPEG still decodes after each of those.
  const TBytes Plain = EncodeSurface(In, u".jpg");
  for (const TBytes* Before : {&J, &Plain}) {
    TBitmapSurface Ignored, Next;
    TBitmapCodecManager::LoadFromMemory(Before->data(), Before->size() / 2, Ignored);
    TBitmapCodecManager::LoadFromMemory(J.data(), J.size(), Ignored);
    EXPECT_TRUE(TBitmapCodecManager::LoadFromMemory(Plain.data(), Plain.size(), Next));
  }
}

}  // namespace

namespace {

// A photograph-like picture: smooth ramps in all three channels with a soft diagonal band,
// thousands of colours. Where Holes, a disc in the middle is fully transparent.
TBitmapSurface MakeManyColours(int32_t W, int32_t H, bool Holes) {
  TBitmapSurface S(W, H);
  for (int32_t Y = 0; Y < H; ++Y)
    for (int32_t X = 0; X < W; ++X) {
      uint8_t* P = S.Scanline(Y) + X * 4;
      const int Band = std::abs(X - Y * W / H) < W / 6 ? 60 : 0;
      P[0] = uint8_t(std::min(255, (X + Y) * 255 / (W + H) + Band));
      P[1] = uint8_t(Y * 255 / (H - 1));
      P[2] = uint8_t(255 - X * 255 / (W - 1));
      P[3] = 255;
      const int DX = X - W / 2, DY = Y - H / 2;
      if (Holes && DX * DX + DY * DY < (H / 4) * (H / 4)) std::memset(P, 0, 4);
    }
  return S;
}

// Mean absolute error per channel over the opaque pixels of In.
double MeanOpaqueError(const TBitmapSurface& In, const TBitmapSurface& Out) {
  double Sum = 0;
  int64_t Count = 0;
  for (int32_t Y = 0; Y < In.Height(); ++Y)
    for (int32_t X = 0; X < In.Width(); ++X) {
      const uint8_t* A = In.Scanline(Y) + X * 4;
      const uint8_t* B = Out.Scanline(Y) + X * 4;
      if (A[3] != 255) continue;
      for (int C = 0; C < 3; ++C) Sum += std::abs(int(A[C]) - int(B[C]));
      Count += 3;
    }
  return Count ? Sum / double(Count) : 0;
}

TEST(GifFiles, QuantisedColoursStayCloseAndTransparencyIsKept) {
  for (bool Holes : {false, true}) {
    SCOPED_TRACE(Holes ? "with transparent pixels" : "opaque");
    TBitmapSurface In = MakeManyColours(160, 120, Holes);
    const TBytes B = EncodeSurface(In, u".gif");
    TBitmapSurface Out = DecodeOrFail(B);
    ASSERT_EQ(Out.Width(), 160);
    KeepForViewing(Out, Holes ? "gif-quantised-holes" : "gif-quantised");
    const double Error = MeanOpaqueError(In, Out);
    std::printf("GIF quantisation, %s: mean error %.2f per channel\n", Holes ? "holes" : "opaque", Error);
    EXPECT_LT(Error, 4.0);
    for (int32_t Y = 0; Y < 120; ++Y)
      for (int32_t X = 0; X < 160; ++X)
        ASSERT_EQ(Out.Pixel(X, Y) >> 24, In.Pixel(X, Y) >> 24) << "alpha at " << X << ", " << Y;
  }
}

}  // namespace
