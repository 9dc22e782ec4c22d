/*
 * Tests the bitmap class from loading and saving through cached measurements, resizing, rotating
 * and flipping to mapped access and use on several threads. A typical file test paints a bitmap,
 * encodes it into a memory stream and feeds the bytes back whole, cut short or wrapped in a
 * length-prefixed record. Pixels are written directly between Map and Unmap, and results are read
 * after the mapping is closed. Tests that create the safe and local kinds call Registered first,
 * because the classes for these kinds are set for the whole process.
 */
#include "KV.Bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "System.Classes.h"
#include "TestPixels.h"
#include "TestRoot.h"

namespace {

using lmrtest::PixelAt;

// Colour ramps, opaque.
void Paint(TBitmap& B) {
  TBitmapData D;
  // A failed ASSERT leaves Paint but not the test that called it, which would go on with an
  // unpainted bitmap.
  ASSERT_TRUE(B.Map(TMapAccess::Write, D));
  for (int32_t Y = 0; Y < D.Height(); ++Y)
    for (int32_t X = 0; X < D.Width(); ++X) {
      // Red rises by 7 per column, green by 5 per row and blue by 1 along both, so a shifted or
      // transposed picture differs from the right one.
      const uint32_t P =
          0xFF000000u | uint32_t(X * 7 % 256) << 16 | uint32_t(Y * 5 % 256) << 8 | uint32_t((X + Y) % 256);
      std::memcpy(D.GetPixelAddr(X, Y), &P, 4);
    }
  B.Unmap(D);
}

// Takes the whole content from the first byte, whatever the stream's position.
std::string Bytes(TMemoryStream& S) { return std::string(static_cast<const char*>(S.Memory()), size_t(S.Size())); }

// Adds nothing to its base; its distinct type lets typeid tell which registered class a factory
// picked.
class TSafeBitmap : public TkvBitmap {
 public:
  using TkvBitmap::TkvBitmap;
};
class TLocalBitmap : public TkvBitmap {
 public:
  using TkvBitmap::TkvBitmap;
};

// The classes are registered once, before any test makes bitmaps on threads.
struct TRegisterClasses {
  TRegisterClasses() {
    TkvBitmap::SetSafeBitmapClass(TkvBitmapClass::Of<TSafeBitmap>());
    TkvBitmap::SetLocalBitmapClass(TkvBitmapClass::Of<TLocalBitmap>());
  }
};
// The local static runs the registering constructor once, even if several threads get here
// together; later calls do nothing.
const TRegisterClasses& Registered() {
  static TRegisterClasses R;
  return R;
}

// LoadType is what the bitmap reports after loading and can differ from the extension used for
// saving: ".tif" comes back as ".tiff". Magic is measured with strlen, so it must not contain a
// zero byte.
struct TFormatCase {
  const char16_t* SaveAs;
  const char16_t* LoadType;
  const char* Magic;
};
const TFormatCase Formats[] = {
    {u".png", u".png", "\x89PNG"}, {u".jpg", u".jpg", "\xFF\xD8\xFF"}, {u".bmp", u".bmp", "BM"},
    {u".gif", u".gif", "GIF"},     {u".tif", u".tiff", "II*"},
};

TEST(KvBitmap, EachFormatLoadsFromARealFileAndSavesInTheFormatItCameIn) {
  const std::string Dir = lmrtest::MakeTempDir("kvbmp");
  for (const TFormatCase& F : Formats) {
    SCOPED_TRACE(UTF16ToUTF8(F.SaveAs));
    TkvBitmap Src(24, 16);
    Paint(Src);
    TMemoryStream Encoded;
    Src.SaveToStream(Encoded, F.SaveAs);
    // Stored under a misleading name: the content decides.
    const std::string Path = Dir + "/picture" + UTF16ToUTF8(F.SaveAs) + ".png";
    lmrtest::WriteFileBytes(Path, Bytes(Encoded));
    TkvBitmap B;
    ASSERT_TRUE(B.LoadFromFile(UTF8ToUTF16(Path)));
    EXPECT_EQ(B.LoadDataType(), F.LoadType);
    EXPECT_EQ(B.Width(), 24);
    EXPECT_EQ(B.Height(), 16);
    TMemoryStream Again;
    // Without a type, the bitmap is saved in the format it was loaded from, which the first bytes
    // prove.
    B.SaveToStream(Again);
    EXPECT_EQ(Bytes(Again).substr(0, std::strlen(F.Magic)), F.Magic);
    // The same through a stream, and through a copy, which takes the load type along.
    Encoded.SetPosition(0);
    TkvBitmap C;
    ASSERT_TRUE(C.LoadFromStream(Encoded));
    EXPECT_EQ(C.LoadDataType(), F.LoadType);
    TkvBitmap D;
    D.Assign(&C);
    EXPECT_EQ(D.LoadDataType(), F.LoadType);
  }
  // Never loaded: PNG.
  TkvBitmap Fresh(4, 4);
  TMemoryStream S;
  Fresh.SaveToStream(S);
  EXPECT_EQ(Bytes(S).substr(0, 4), "\x89PNG");
}

TEST(KvBitmap, UnknownContentFailsAsTheLibraryDoes) {
  const std::string Dir = lmrtest::MakeTempDir("kvbad");
  const String Name = UTF8ToUTF16(Dir + "/x.bmp");
  lmrtest::WriteFileBytes(UTF16ToUTF8(Name), "hello, this is text");
  TkvBitmap B(3, 3);
  try {
    // Content that is not recognised falls back on the name's extension, and a known one such as
    // .bmp leads to an exception. A name without an extension gives plain false further down.
    B.LoadFromFile(Name);
    FAIL();
  } catch (const EBitmapLoadingFailed& E) {
    EXPECT_EQ(E.Message(), u"Loading bitmap failed (" + Name + u").");
  }
  // The load type taken from the extension stays set although loading failed.
  EXPECT_EQ(B.LoadDataType(), u".bmp");
  const String NoExt = UTF8ToUTF16(Dir + "/noext");
  lmrtest::WriteFileBytes(UTF16ToUTF8(NoExt), "hello");
  EXPECT_FALSE(B.LoadFromFile(NoExt));
  TStringStream Text(u"plain words");
  EXPECT_FALSE(B.LoadFromStream(Text));
  // The stream is back where it was, so a caller can hand it to another reader.
  EXPECT_EQ(Text.Position(), 0);
  EXPECT_EQ(B.LoadDataType(), u"");
  EXPECT_EQ(B.Width(), 3);  // pixels unchanged
  TkvBitmap Empty;
  TMemoryStream Out;
  try {
    // A bitmap without pixels cannot be encoded even in a known format.
    Empty.SaveToStream(Out, u".png");
    FAIL();
  } catch (const EBitmapSavingFailed& E) {
    EXPECT_EQ(E.Message(), u"Saving bitmap failed.");
  }
  EXPECT_THROW(B.SaveToStream(Out, u".xyz"), EBitmapSavingFailed);
}

TEST(KvBitmap, JpegStartingWithAnyMarkerIsRecognised) {
  TkvBitmap Src(16, 16);
  Paint(Src);
  TMemoryStream J;
  Src.SaveToStream(J, u".jpg");
  std::string B = Bytes(J);
  // Bytes 4 and 5 hold the segment's length, high byte first, and that length counts itself but
  // not the two marker bytes. A length of 16 therefore means erasing 18 bytes after the SOI.
  const size_t App0 = size_t(uint8_t(B[4])) << 8 | uint8_t(B[5]);
  B.erase(2, 2 + App0);  // SOI, then DQT (FF DB)
  // Confirms that a quantisation table now follows directly, so the content has to be recognised
  // without an APP0 marker.
  ASSERT_EQ(uint8_t(B[3]), 0xDB);
  TBytesStream S(TBytes(B.begin(), B.end()));
  TkvBitmap L;
  ASSERT_TRUE(L.LoadFromStream(S));
  EXPECT_EQ(L.LoadDataType(), u".jpg");
  EXPECT_EQ(L.Width(), 16);
}

// Every cut-off prefix of every format, through the bitmap: false or "Loading bitmap
// failed.", the pixels never half-replaced, no crash.
TEST(KvBitmap, CutOffPicturesNeverCrash) {
  for (const TFormatCase& F : Formats) {
    SCOPED_TRACE(UTF16ToUTF8(F.SaveAs));
    TkvBitmap Src(20, 12);
    Paint(Src);
    TMemoryStream Encoded;
    Src.SaveToStream(Encoded, F.SaveAs);
    const std::string All = Bytes(Encoded);
    int Loaded = 0;
    // Starts with the empty stream and stops one byte short of the complete picture.
    for (size_t Len = 0; Len < All.size(); ++Len) {
      TBytesStream S(TBytes(All.begin(), All.begin() + long(Len)));
      // The 2 × 2 start size differs from the picture's 20 × 12, so the width tells whether the
      // pixels were replaced.
      TkvBitmap B(2, 2);
      try {
        if (B.LoadFromStream(S)) {
          ++Loaded;
          EXPECT_EQ(B.Width(), 20);
        } else {
          EXPECT_EQ(B.Width(), 2);
        }
      } catch (const EBitmapLoadingFailed& E) {
        EXPECT_EQ(E.Message(), u"Loading bitmap failed.");
        EXPECT_EQ(B.Width(), 2);
      }
    }
    // A decoder may accept a picture that lacks just its last few bytes, so some prefixes can
    // load, but no more than 16 per format.
    EXPECT_LE(Loaded, 16);
  }
}

TEST(KvBitmap, ReadDataMovesPastThePictureAlsoOnFailure) {
  TkvBitmap Src(5, 4);
  Paint(Src);
  TMemoryStream Pic;
  Src.SaveToStream(Pic, u".png");
  const std::string P = Bytes(Pic);
  // Builds the layout that ReadData expects: a four-byte length, low byte first, then the picture.
  // "broken!" becomes 07 00 00 00 and its seven characters.
  auto Record = [](const std::string& Body) {
    std::string R(4, '\0');
    for (int I = 0; I < 4; ++I) R[size_t(I)] = char(uint32_t(Body.size()) >> (8 * I));
    return R + Body;
  };
  const std::string All = Record(P) + Record("broken!") + "tail";
  // A memory stream and a file stream.
  const std::string Path = lmrtest::MakeTempDir("rd") + "/data.bin";
  lmrtest::WriteFileBytes(Path, All);
  TBytesStream Mem(TBytes(All.begin(), All.end()));
  TFileStream File(UTF8ToUTF16(Path), fmOpenRead);
  for (TStream* S : {static_cast<TStream*>(&Mem), static_cast<TStream*>(&File)}) {
    TkvBitmap B;
    B.ReadData(*S);
    EXPECT_EQ(B.Width(), 5);
    EXPECT_EQ(PixelAt(B, 4, 3), PixelAt(Src, 4, 3));
    EXPECT_EQ(S->Position(), int64_t(4 + P.size()));
    EXPECT_THROW(B.ReadData(*S), EBitmapLoadingFailed);
    // Even after the exception the position is at "tail", past the bad record, so whatever follows
    // a picture in the stream can still be read.
    EXPECT_EQ(S->Position(), int64_t(All.size() - 4));
  }
  // A length past the end is refused before anything is read.
  const std::string Huge = std::string("\xFF\xFF\xFF\x7F", 4) + "\x89PNG";
  // The record claims 0x7FFFFFFF bytes while four follow.
  TBytesStream H(TBytes(Huge.begin(), Huge.end()));
  TkvBitmap B;
  EXPECT_THROW(B.ReadData(H), EBitmapLoadingFailed);
}

TEST(KvBitmap, TransparencyCache) {
  TkvBitmap B;
  // A bitmap without pixels counts as transparent, and its coverage is 0.
  EXPECT_TRUE(B.IsTransparent());
  EXPECT_EQ(B.LuminaceCoverage(), 0);
  B.SetSize(4, 4);
  // Clear refreshes the cached answer, so no invalidation is needed after it.
  B.Clear(0xFF123456);
  EXPECT_FALSE(B.IsTransparent());
  B.Clear(0x80123456);
  EXPECT_TRUE(B.IsTransparent());
  // Written pixels are analysed on Unmap only when asked for; otherwise on the next read
  // after invalidation.
  B.Clear(0xFF000000);
  TBitmapData D;
  ASSERT_TRUE(B.Map(TMapAccess::Write, D));
  // A single zero pixel is enough to make the picture transparent, yet the cached "opaque" from
  // Clear stays until it is invalidated.
  std::memset(D.GetPixelAddr(1, 1), 0, 4);
  B.Unmap(D);
  EXPECT_FALSE(B.IsTransparent());
  B.InvalidateIsTransparent();
  EXPECT_TRUE(B.IsTransparent());
  B.SetWantIsTransparent(true);
  B.Clear(0xFF000000);
  ASSERT_TRUE(B.Map(TMapAccess::Write, D));
  std::memset(D.GetPixelAddr(2, 2), 0, 4);
  B.Unmap(D);
  EXPECT_TRUE(B.IsTransparent());
}

TEST(KvBitmap, LuminanceCoverage) {
  TkvBitmap One(10, 10);
  One.Clear(0xFF3366AA);
  One.InvalidateLuminaceCoverage();
  // The coverage is the percentage of pixels in the fullest run of 16 neighbouring grey levels. A
  // single colour puts them all into one level.
  EXPECT_EQ(One.LuminaceCoverage(), 100);
  // Grey levels 0..255, one pixel each: any 16 levels hold 16 / 256 = 6 %.
  TkvBitmap Spread(256, 1);
  TBitmapData D;
  ASSERT_TRUE(Spread.Map(TMapAccess::Write, D));
  for (uint32_t X = 0; X < 256; ++X) {
    // For equal channels the level is (3X + 4X + X) >> 3 = X, so each level gets exactly one
    // pixel.
    const uint32_t P = 0xFF000000u | X << 16 | X << 8 | X;
    std::memcpy(D.GetPixelAddr(int32_t(X), 0), &P, 4);
  }
  Spread.Unmap(D);
  Spread.InvalidateLuminaceCoverage();
  EXPECT_EQ(Spread.LuminaceCoverage(), 6);
  // Asked for, it is computed on load.
  TMemoryStream S;
  One.SaveToStream(S, u".png");
  S.SetPosition(0);
  TkvBitmap L;
  L.SetWantLuminaceCoverage(true);
  ASSERT_TRUE(L.LoadFromStream(S));
  EXPECT_EQ(L.LuminaceCoverage(), 100);
}

TEST(KvBitmap, LuminanceCoverageCountsEveryPixelOfEveryLayout) {
  // Seeded pictures, mostly in one band of levels with noise around it, of widths that leave
  // every remainder of a four-pixel step, in 3- and 4-byte layouts with padded rows: the
  // coverage equals a plain count of the same formula's levels.
  std::mt19937 Rng(1234);
  struct TLayout {
    TPixelFormat Format;
    int32_t Bytes;
  } Layouts[] = {{TPixelFormat::BGRA, 4}, {TPixelFormat::BGR, 3}, {TPixelFormat::RGBA, 4}};
  for (const TLayout& L : Layouts)
    for (const int32_t W : {1, 2, 3, 4, 5, 7, 37, 640}) {
      SCOPED_TRACE(std::to_string(int(L.Format)) + " width " + std::to_string(W));
      // The five padding bytes per row hold the same kind of noise as the pixels, so counting them
      // by mistake would change the result.
      const int32_t H = 9, Pitch = W * L.Bytes + 5;
      std::vector<uint8_t> Pixels(size_t(Pitch) * H);
      const int Centre = int(Rng() % 200), Spread = 1 + int(Rng() % 60);
      // The sum can reach 199 + 59 = 258, so it is clamped before the cast, which would otherwise
      // wrap it to 2.
      for (uint8_t& P : Pixels) P = uint8_t(std::clamp(Centre + int(Rng() % uint32_t(Spread)), 0, 255));
      TkvBitmapData D;
      D.FPixelFormat = L.Format;
      D.Data = Pixels.data();
      D.Pitch = Pitch;
      D.Width = W;
      D.Height = H;
      D.BytesPerPixel = L.Bytes;
      uint64_t Hist[256] = {};
      for (int32_t Y = 0; Y < H; ++Y)
        for (int32_t X = 0; X < W; ++X) {
          const uint8_t* P = &Pixels[size_t(Y) * Pitch + size_t(X) * L.Bytes];
          const bool Bgr = L.Format != TPixelFormat::RGBA;
          const uint32_t R = Bgr ? P[2] : P[0], G = P[1], B = Bgr ? P[0] : P[2];
          // The weights add up to 8, so after the shift the largest level is 255 and the index
          // stays inside Hist.
          ++Hist[(3 * R + 4 * G + B) >> 3];
        }
      uint64_t Best = 0;
      for (int S = 0; S < 256; ++S) {
        uint64_t Sum = 0;
        // Runs that start above level 240 are cut off at the end of the table.
        for (int K = S; K < std::min(S + 16, 256); ++K) Sum += Hist[K];
        Best = std::max(Best, Sum);
      }
      EXPECT_EQ(LuminanceCoverage(D), int32_t(std::lround(100.0 * double(Best) / double(W * H))));
    }
}

TEST(KvBitmap, ResizeAndResizeMaintainScale) {
  TkvBitmap E;
  // There is nothing to scale in an empty bitmap; it just takes the new size.
  E.Resize(30, 20);
  EXPECT_EQ(E.Width(), 30);
  TkvBitmap B(100, 50);
  B.Clear(0xFF204060);
  B.Resize(50, 25);
  EXPECT_EQ(B.Width(), 50);
  EXPECT_EQ(B.Height(), 25);
  EXPECT_EQ(PixelAt(B, 25, 12), 0xFF204060u);
  TkvBitmap H(1920, 1080);
  H.ResizeMaintainScale(1000, 550);
  EXPECT_EQ(H.Width(), 1000);
  EXPECT_EQ(H.Height(), 550);
  TkvBitmap Same(800, 450);
  // The image itself is compared, not its pixels: the factor is the smaller of 800 / 800 and 600 /
  // 450, which is 1, so no new image may be made.
  auto Img = Same.Image();
  Same.ResizeMaintainScale(800, 600);  // fits as 800 × 450 already
  EXPECT_EQ(Same.Image(), Img);
}

TEST(KvBitmap, Rotate) {
  TkvBitmap B(200, 100);
  B.Clear(0xFFFF0000);
  B.Rotate(0);
  EXPECT_EQ(B.Width(), 200);
  B.Rotate(90);
  EXPECT_EQ(B.Width(), 100);
  EXPECT_EQ(B.Height(), 200);
  EXPECT_EQ(PixelAt(B, 50, 100), 0xFFFF0000u);
  TkvBitmap S(100, 100);
  S.Clear(0xFF00FF00);
  S.Rotate(45);
  // The bounding box of a square turned by 45 degrees is 100 × √2 = 141.4 wide, cut to 141. Its
  // corners lie outside the turned square and stay transparent.
  EXPECT_EQ(S.Width(), 141);
  EXPECT_EQ(S.Height(), 141);
  EXPECT_EQ(PixelAt(S, 0, 0), 0u);
  EXPECT_EQ(PixelAt(S, 140, 140), 0u);
  EXPECT_EQ(PixelAt(S, 70, 70), 0xFF00FF00u);
  EXPECT_TRUE(BitmapHasTransparency(S));
  // Clockwise on screen: the top-left quarter of a 2:1 picture ends at the top right.
  TkvBitmap Q(40, 20);
  Q.Clear(0xFF000000);
  Q.ClearRect(TRect(0, 0, 20, 10), 0xFFFFFFFF);
  Q.Rotate(90);
  // A clockwise quarter turn of the 40 × 20 picture sends (x, y) to (19 - y, x). This pixel comes
  // from (5, 4) in the white quarter, the next one from (5, 14) below it.
  EXPECT_EQ(PixelAt(Q, 15, 5), 0xFFFFFFFFu);
  EXPECT_EQ(PixelAt(Q, 5, 5), 0xFF000000u);
}

TEST(KvBitmap, FlipHorizontalMirrorsRowsOfAnyPixelSize) {
  // Odd and even widths in 1-, 3- and 4-byte formats, rows padded to 16 bytes: pixel bytes
  // keep their order, the padding is left alone.
  for (TPixelFormat F : {TPixelFormat::L, TPixelFormat::BGR, TPixelFormat::BGRA})
    for (int32_t W : {1, 3, 4}) {
      const int32_t Bpp = PixelFormatBytesPerPixel(F), Pitch = 16, H = 2;
      SCOPED_TRACE(testing::Message() << "bpp " << Bpp << " width " << W);
      std::vector<uint8_t> Mem(size_t(Pitch * H));
      // Numbering the bytes makes each one's origin visible after the flip.
      for (size_t i = 0; i < Mem.size(); ++i) Mem[i] = uint8_t(i);
      const std::vector<uint8_t> Before = Mem;
      FlipBitmapDataHorizontal(TkvBitmapData::Create(Mem.data(), Pitch, W, H, F));
      for (int32_t Y = 0; Y < H; ++Y)
        for (int32_t I = 0; I < Pitch; ++I) {
          const size_t At = size_t(Y * Pitch + I);
          const int32_t X = I / Bpp, Byte = I % Bpp;
          // A pixel byte comes from the mirrored pixel at the same offset within it: with BGR and
          // width 3, byte 1 comes from (3 - 1 - 0) × 3 + 1 = 7. Bytes beyond the last pixel are
          // padding and map to themselves.
          const size_t From = X < W ? size_t(Y * Pitch + (W - 1 - X) * Bpp + Byte) : At;
          ASSERT_EQ(Mem[At], Before[From]) << "row " << Y << " byte " << I;
        }
    }
  TkvBitmap B(3, 2);
  B.Clear(0xFF000000);
  B.ClearRect(TRect(0, 0, 1, 1), 0xFFFF0000);
  B.FlipHorizontal();
  EXPECT_EQ(PixelAt(B, 2, 0), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(B, 0, 0), 0xFF000000u);
  EXPECT_EQ(PixelAt(B, 2, 1), 0xFF000000u);
}

TEST(KvBitmap, KindsAndTheirClasses) {
  Registered();
  auto G = TkvBitmap::CreateBitmap(btGUI, 4, 4);
  auto S = TkvBitmap::CreateBitmap(btSafe, 4, 4);
  auto L = TkvBitmap::CreateBitmap(btLocal);
  // The GUI kind is the base class itself; the other two give the registered classes.
  EXPECT_EQ(typeid(*G), typeid(TkvBitmap));
  EXPECT_EQ(typeid(*S), typeid(TSafeBitmap));
  EXPECT_EQ(typeid(*L), typeid(TLocalBitmap));
  EXPECT_EQ(S->BitmapType(), btSafe);
  // Thumbnails, same-kind bitmaps and rotated bitmaps must keep the class of their source, or a
  // safe bitmap would quietly turn into another kind.
  auto T = S->CreateThumbnail(2, 2, rqHigh);
  EXPECT_EQ(typeid(*T), typeid(TSafeBitmap));
  auto Same = TkvBitmap::CreateSameBitmap(*L);
  EXPECT_EQ(typeid(*Same), typeid(TLocalBitmap));
  // CreateSameBitmap takes over the kind but neither size nor pixels.
  EXPECT_TRUE(Same->IsEmpty());
  S->Clear(0xFF000000);
  S->Rotate(30);
  EXPECT_EQ(typeid(*S), typeid(TSafeBitmap));
  EXPECT_EQ(TkvBitmap::MaxBitmapRectF().Right, float(TCanvasManager::MaxBitmapSize()));
}

TEST(KvBitmap, GDIMappingHoldsTheLockAndCopiesBack) {
  TkvBitmap B(6, 4);
  B.Clear(0xFF0000FF);
  // From here until UnMapVCLBitmap the bitmap's lock is held. Changes made to the GDI bitmap reach
  // the pixels when the mapping is closed.
  TVCLBitmap* V = B.MapVCLBitmap(TMapAccess::ReadWrite);
  ASSERT_NE(V, nullptr);
  EXPECT_EQ(V->Width(), 6);
  EXPECT_EQ(V->ScanLine(0)[0], 255);  // blue
  // The lock is tried from another thread because this one already owns it. If it were free, it is
  // released again so that the test can go on to report the failure.
  const bool Other = std::async(std::launch::async, [&] {
                       const bool Got = B.Monitor().try_lock();
                       if (Got) B.Monitor().unlock();
                       return Got;
                     }).get();
  EXPECT_FALSE(Other);
  V->Clear(0xFFFF0000);
  B.UnMapVCLBitmap();
  EXPECT_EQ(PixelAt(B, 3, 3), 0xFFFF0000u);
  B.UnMapVCLBitmap();  // closed: nothing
  // Read access leaves the pixels alone.
  V = B.MapVCLBitmap(TMapAccess::Read);
  // This paints over the GDI bitmap, which read access must discard on closing.
  V->Clear(0xFF00FF00);
  B.UnMapVCLBitmap();
  EXPECT_EQ(PixelAt(B, 3, 3), 0xFFFF0000u);
  // Saved to and loaded from a GDI bitmap of our own.
  TVCLBitmap Own;
  B.SaveToVCLBitmap(Own);
  TkvBitmap C;
  C.LoadFromVCLBitmap(Own);
  EXPECT_EQ(PixelAt(C, 5, 0), 0xFFFF0000u);
}

TEST(KvBitmap, DrawerAndImageMappings) {
  TkvBitmap B(20, 20);
  B.Clear(0xFF000000);
  std::unique_ptr<TkvAgg2DBase> A = B.MapAgg(TMapAccess::ReadWrite);
  ASSERT_NE(A, nullptr);
  A->DrawRectangle(TkvAgg2DBase::ColorToAggColor(0xFFFFFFFF), TkvAgg2DBase::ColorToAggColor(0xFFFFFFFF),
                   TRectF(0, 0, 10, 10), 1, 0);
  // Closing the mapping takes the pointer by reference and empties it, so the drawer cannot be
  // used on pixels that are no longer mapped.
  B.UnMapAgg(A);
  EXPECT_EQ(A, nullptr);
  EXPECT_EQ(PixelAt(B, 5, 5), 0xFFFFFFFFu);
  EXPECT_EQ(PixelAt(B, 15, 15), 0xFF000000u);
  std::unique_ptr<TkvAggImage> I = B.MapAggImg(TMapAccess::Read);
  ASSERT_NE(I, nullptr);
  EXPECT_EQ(I->Width, 20u);
  // 20 pixels of four bytes, without padding.
  EXPECT_EQ(I->Stride, 80);
  B.UnMapAggImg(I);
  TkvBitmap Empty;
  // Without pixels both mappings return null, so callers have to check before drawing.
  EXPECT_EQ(Empty.MapAgg(TMapAccess::Read), nullptr);
  EXPECT_EQ(Empty.MapAggImg(TMapAccess::Read), nullptr);
}

// Safe and local bitmaps are made, loaded, drawn, resized, rotated, saved and freed on
// worker threads; one shared safe bitmap is read and written by all of them under its lock.
TEST(KvBitmap, SafeAndLocalKindsOnWorkerThreads) {
  Registered();
  auto Shared = TkvBitmap::CreateBitmap(btSafe, 64, 32);
  Shared->Clear(0xFF336699);
  TMemoryStream Pic;
  Shared->SaveToStream(Pic, u".png");
  // The threads share these bytes read-only; each makes its own stream, since a stream has a
  // position that cannot be shared.
  const std::string PicBytes = Bytes(Pic);
  // The threads count mismatches here, and the main thread checks the sum after joining them.
  std::atomic<int> Bad{0};
  std::vector<std::thread> Threads;
  // T is captured by value because the loop goes on changing it while the threads run.
  for (int T = 0; T < 8; ++T)
    Threads.emplace_back([&, T] {
      for (int I = 0; I < 10; ++I) {
        TBytesStream S(TBytes(PicBytes.begin(), PicBytes.end()));
        auto B = TkvBitmap::CreateBitmapFromStream(T % 2 ? btSafe : btLocal, S);
        if (B->LoadDataType() != u".png" || B->Width() != 64) ++Bad;
        B->Resize(32, 16);
        B->Rotate(90);
        // 64 × 32 is resized to 32 × 16, and the quarter turn swaps the sides.
        if (B->Width() != 16 || B->Height() != 32) ++Bad;
        TMemoryStream Out;
        B->SaveToStream(Out);
        // The shared bitmap: a GDI bracket, a thumbnail and a resize, each under its lock.
        TVCLBitmap* V = Shared->MapVCLBitmap(TMapAccess::Read);
        // Compared before the mapping is closed: the lock it holds keeps another thread from
        // resizing the shared bitmap between the two reads.
        if (V->Width() != Shared->Width()) ++Bad;
        Shared->UnMapVCLBitmap();
        auto Th = Shared->CreateThumbnail(8, 4, rqMedium);
        const uint32_t P = PixelAt(*Th, 1, 1);  // the scaler may round a channel by one
        // Compares alpha, red, green and blue separately, with a tolerance of two levels because
        // the resizes and the thumbnail may each round.
        for (int Sh : {0, 8, 16, 24})
          if (std::abs(int((P >> Sh) & 0xFF) - int((0xFF336699u >> Sh) & 0xFF)) > 2) ++Bad;
        std::lock_guard L(Shared->Monitor());
        // Switches between 64 × 32 and 32 × 16. The picture has one colour, so the thumbnail's
        // expected colour does not depend on which size another thread finds.
        Shared->Resize(I % 2 ? 64 : 32, I % 2 ? 32 : 16);
      }
    });
  for (auto& T : Threads) T.join();
  EXPECT_EQ(Bad.load(), 0);
}

}  // namespace
