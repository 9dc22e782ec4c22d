#include "KV.BitmapFromFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "KV.Bitmap.h"
#include "KV.FFmpeg.Dependecies.h"
#include "TestExifJpeg.h"
#include "TestMediaFiles.h"
#include "TestPixels.h"
#include "TestRoot.h"

namespace {

String U(const std::string& S) { return UTF8ToUTF16(S); }

std::string OutputPath(const std::string& Name) {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / Name).string();
}

// Fills W x H through Colour(X, Y).
void Paint(TkvBitmap& B, int32_t W, int32_t H, const std::function<TAlphaColor(int32_t, int32_t)>& Colour) {
  B.SetSize(W, H);
  TBitmapData D;
  ASSERT_TRUE(B.Map(TMapAccess::Write, D));
  for (int32_t Y = 0; Y < H; ++Y)
    for (int32_t X = 0; X < W; ++X) D.SetPixel(X, Y, Colour(X, Y));
  B.Unmap(D);
}

// The four blocks of an upright picture: red top left, green top right, blue bottom left,
// yellow bottom right.
constexpr TAlphaColor Blocks[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
TAlphaColor BlockAt(int32_t X, int32_t Y, int32_t W, int32_t H) { return Blocks[(Y >= H / 2) * 2 + (X >= W / 2)]; }

// Where a stored pixel (C, R) shows on screen under each EXIF orientation, from the tag's own
// description: the side the stored row 0 and column 0 are seen on. W x H is the screen size.
void StoredToScreen(int Orientation, int32_t C, int32_t R, int32_t W, int32_t H, int32_t& X, int32_t& Y) {
  switch (Orientation) {
    case 2: X = W - 1 - C, Y = R; break;          // row 0 top, column 0 right
    case 3: X = W - 1 - C, Y = H - 1 - R; break;  // row 0 bottom, column 0 right
    case 4: X = C, Y = H - 1 - R; break;          // row 0 bottom, column 0 left
    case 5: X = R, Y = C; break;                  // row 0 left, column 0 top
    case 6: X = W - 1 - R, Y = C; break;          // row 0 right, column 0 top
    case 7: X = W - 1 - R, Y = H - 1 - C; break;  // row 0 right, column 0 bottom
    case 8: X = R, Y = H - 1 - C; break;          // row 0 left, column 0 bottom
    default: X = C, Y = R; break;
  }
}

// The bytes of a JPEG that shows the four blocks upright at W x H once turned by Orientation
// (no EXIF block for 0).
std::string BlocksJpeg(int Orientation, int32_t W, int32_t H, bool BigEndian = false) {
  const bool Swapped = Orientation >= 5;
  const int32_t SW = Swapped ? H : W, SH = Swapped ? W : H;
  TkvBitmap B;
  Paint(B, SW, SH, [&](int32_t C, int32_t R) {
    int32_t X, Y;
    StoredToScreen(Orientation, C, R, W, H, X, Y);
    return BlockAt(X, Y, W, H);
  });
  const std::string Jpeg = lmrtest::JpegBytes(B);
  return Orientation == 0 ? Jpeg
                          : lmrtest::InsertAfterSOI(Jpeg, lmrtest::ExifOrientationSegment(Orientation, BigEndian));
}

std::string PlainJpeg(int32_t W, int32_t H) {
  TkvBitmap B;
  Paint(B, W, H, [&](int32_t X, int32_t Y) { return BlockAt(X, Y, W, H); });
  return lmrtest::JpegBytes(B);
}

bool Near(uint32_t A, uint32_t B, int Tolerance = 48) {
  for (int S = 0; S < 32; S += 8)
    if (std::abs(int((A >> S) & 0xFF) - int((B >> S) & 0xFF)) > Tolerance) return false;
  return true;
}

// The colour at each block's centre of B, in Blocks' order.
std::vector<uint32_t> BlockCentres(TkvBitmap& B) {
  const int32_t W = B.Width(), H = B.Height();
  return {lmrtest::PixelAt(B, W / 4, H / 4), lmrtest::PixelAt(B, 3 * W / 4, H / 4),
          lmrtest::PixelAt(B, W / 4, 3 * H / 4), lmrtest::PixelAt(B, 3 * W / 4, 3 * H / 4)};
}

// A shell-link file whose link-info block names Target as its local base path.
std::string ShortcutTo(const std::string& Target) {
  auto Put32 = [](std::string& S, size_t At, uint32_t V) {
    for (int I = 0; I < 4; ++I) S[At + I] = char((V >> (8 * I)) & 0xFF);
  };
  std::string S(76, '\0');
  S[0] = 0x4C;
  const unsigned char Clsid[16] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
  std::memcpy(&S[4], Clsid, 16);
  Put32(S, 20, 0x2);  // link info, no id list
  std::string Info(0x1C + 0x11, '\0');
  Put32(Info, 4, 0x1C);
  Put32(Info, 0x1C, 0x11);
  Info += Target;
  Info.push_back('\0');
  Put32(Info, 0, uint32_t(Info.size()));
  return S + Info + std::string(8, '\0');
}

class KVBitmapFromFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TkvFFmpegDependecies::Load());
    FDir = lmrtest::MakeTempDir("bff");
  }
  std::string Write(const std::string& Name, const std::string& Bytes) {
    lmrtest::WriteFileBytes(FDir + "/" + Name, Bytes);
    return FDir + "/" + Name;
  }
  std::string FDir;
};

TEST_F(KVBitmapFromFile, PicturesAreTurnedUprightThenFittedAndReportTheirSize) {
  struct TCase {
    const char* What;
    std::string Bytes;
    int32_t MaxW, MaxH;
    TkvVideoAlphaChannelMode Acm;
    int32_t W, H;          // the bitmap
    int32_t InfoW, InfoH;  // the details
  };
  const TCase Cases[] = {
      {"a 4000 x 3000 photograph on its side", BlocksJpeg(6, 3000, 4000), 0, 0, acmAuto, 810, 1080, 3000, 4000},
      {"odd sides turned clockwise", BlocksJpeg(6, 61, 41), 0, 0, acmAuto, 61, 41, 61, 41},
      {"sides of both parities turned counter-clockwise", BlocksJpeg(8, 60, 41), 0, 0, acmAuto, 60, 41, 60, 41},
      {"odd sides turned half round", BlocksJpeg(3, 61, 41), 0, 0, acmAuto, 61, 41, 61, 41},
      {"a size asked above the cap", PlainJpeg(3840, 2160), 3840, 2160, acmAuto, 1920, 1080, 3840, 2160},
      {"no size asked, small", PlainJpeg(640, 360), 0, 0, acmAuto, 640, 360, 640, 360},
      {"a size asked is filled, also upwards", PlainJpeg(640, 360), 1280, 1280, acmAuto, 1280, 720, 640, 360},
      {"side-by-side alpha", PlainJpeg(400, 200), 0, 0, acmSideBySide, 400, 200, 200, 200},
      {"top-to-bottom alpha", PlainJpeg(400, 200), 0, 0, acmTopToBottom, 400, 200, 400, 100},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    const std::string Path = Write("pic.jpg", C.Bytes);
    TkvBitmap B;
    TkvMediaDetailInfo Info;
    Info.vStreamCount = 7;  // zeroed by the load
    BitmapFromFile(U(Path), B, C.MaxW, C.MaxH, C.Acm, -1, &Info);
    EXPECT_EQ(B.Width(), C.W);
    EXPECT_EQ(B.Height(), C.H);
    EXPECT_EQ(Info.Width, C.InfoW);
    EXPECT_EQ(Info.Height, C.InfoH);
    EXPECT_EQ(Info.vStreamCount, 0) << "a picture is no media";
    EXPECT_FALSE(BitmapHasTransparency(B)) << "every pixel of the picture is filled";
    // Upright: the blocks are where the picture has them.
    const std::vector<uint32_t> Got = BlockCentres(B);
    for (int I = 0; I < 4; ++I) EXPECT_TRUE(Near(Got[I], Blocks[I])) << "block " << I << ": " << std::hex << Got[I];
  }
}

TEST_F(KVBitmapFromFile, EachOrientationShowsTheBlocksUpright) {
  constexpr int32_t W = 96, H = 64, Gap = 8;
  TkvBitmap Sheet;
  Paint(Sheet, 8 * (W + Gap), H, [](int32_t, int32_t) { return TAlphaColor(0xFF808080); });
  struct TCase {
    int Orientation;
    const char* Ext;
    bool BigEndian;
  };
  const TCase Cases[] = {{1, ".jpg", false}, {2, ".jpeg", false}, {3, ".JPG", false}, {4, ".jpg", true},
                         {5, ".jpg", false}, {6, ".Jpeg", true},  {7, ".jpg", false}, {8, ".jpg", true}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE("orientation " + std::to_string(C.Orientation) + C.Ext);
    const std::string Path = Write(std::string("o") + C.Ext, BlocksJpeg(C.Orientation, W, H, C.BigEndian));
    int32_t Angle = 1;
    bool Mirror = true;
    EXPECT_EQ(ReadExifOrientation(U(Path), Angle, Mirror), C.Orientation != 1);
    TkvBitmap B;
    BitmapFromFile(U(Path), B, 0, 0, acmAuto, -1, nullptr);
    ASSERT_EQ(B.Width(), W);
    ASSERT_EQ(B.Height(), H);
    EXPECT_FALSE(BitmapHasTransparency(B)) << "every pixel of the turned picture is filled";
    const std::vector<uint32_t> Got = BlockCentres(B);
    for (int I = 0; I < 4; ++I) EXPECT_TRUE(Near(Got[I], Blocks[I])) << "block " << I << ": " << std::hex << Got[I];
    TBitmapData S, D;
    ASSERT_TRUE(B.Map(TMapAccess::Read, S));
    ASSERT_TRUE(Sheet.Map(TMapAccess::ReadWrite, D));
    for (int32_t Y = 0; Y < H; ++Y)
      std::memcpy(D.GetPixelAddr((C.Orientation - 1) * (W + Gap), Y), S.GetPixelAddr(0, Y), size_t(W) * 4);
    Sheet.Unmap(D);
    B.Unmap(S);
  }
  Sheet.SaveToFile(U(OutputPath("exif-orientations.png")));
}

TEST_F(KVBitmapFromFile, ExifBlocksThatCannotBeReadGiveNoOrientation) {
  const std::string Jpeg = PlainJpeg(64, 48);
  // The APP1 segment of orientation 6, little-endian: its TIFF header starts at byte 10.
  const std::string Good = lmrtest::ExifOrientationSegment(6);
  // Good with each (offset, bytes) pair written over it.
  auto With = [&](std::initializer_list<std::pair<size_t, std::string>> Changes) {
    std::string S = Good;
    for (const auto& [At, Bytes] : Changes) S.replace(At, Bytes.size(), Bytes);
    return S;
  };
  struct TCase {
    const char* What;
    std::string Segment;
  };
  const TCase Cases[] = {
      {"IFD 0 past the block", With({{14, std::string("\xF0\x00\x00\x00", 4)}})},
      {"IFD 0 at a huge offset", With({{14, std::string("\xF0\xFF\xFF\xFF", 4)}})},
      {"the values past the block", With({{24, std::string("\x03\x00\x00\x00", 4)}, {28, "\x00\x00\xF0\xFF"}})},
      {"the value as a LONG", With({{22, std::string("\x04\x00", 2)}})},
      {"orientation 0", With({{28, std::string("\x00\x00", 2)}})},
      {"orientation 9", With({{28, std::string("\x09\x00", 2)}})},
      {"no TIFF byte order", With({{10, "XX"}})},
      {"another tag", With({{20, std::string("\x13\x01", 2)}})},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    const std::string Path = Write("bad.jpg", lmrtest::InsertAfterSOI(Jpeg, C.Segment));
    int32_t Angle = 5;
    bool Mirror = true;
    EXPECT_FALSE(ReadExifOrientation(U(Path), Angle, Mirror));
    EXPECT_EQ(Angle, 0);
    EXPECT_FALSE(Mirror);
    TkvBitmap B;
    BitmapFromFile(U(Path), B, 0, 0, acmAuto, -1, nullptr);
    EXPECT_EQ(B.Width(), 64) << "left as loaded";
    EXPECT_EQ(B.Height(), 48);
  }
  const std::string Path = Write("good.jpg", lmrtest::InsertAfterSOI(Jpeg, Good));
  int32_t Angle = 0;
  bool Mirror = true;
  EXPECT_TRUE(ReadExifOrientation(U(Path), Angle, Mirror)) << "the unchanged block reads";
  EXPECT_EQ(Angle, 90);
  EXPECT_FALSE(Mirror);
}

TEST_F(KVBitmapFromFile, MissingAndUndecodableFilesGiveABlankOfTheAskedSize) {
  const std::string Garbage = Write("broken.jpg", std::string(300, '\x5A'));
  const std::string GarbagePng = Write("broken.png", "\x89PNG\r\n\x1A\n" + std::string(100, '\x01'));
  const std::string Missing = FDir + "/none.jpg";
  const std::string LinkToMissing = Write("gone.lnk", ShortcutTo(Missing));
  struct TCase {
    const char* What;
    std::string Path;
    int32_t MaxW, MaxH;
    int32_t W, H;
    bool Missing;  // no details at all (a file that is there may have some as media)
  };
  const TCase Cases[] = {
      {"a missing file", Missing, 200, 100, 200, 100, true},
      {"a missing file, size above the cap", Missing, 3840, 2160, 1920, 1080, true},
      {"a missing file, no size", Missing, 0, 0, 0, 0, true},
      {"a shortcut to a missing file", LinkToMissing, 200, 100, 200, 100, true},
      {"a picture that does not decode nor play", Garbage, 50, 40, 50, 40, false},
      {"a PNG that does not decode", GarbagePng, 50, 40, 50, 40, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TkvBitmap B(10, 10);
    B.Clear(TAlphaColor(0xFFFFFFFF));
    TkvMediaDetailInfo Info;
    Info.Width = 99, Info.Duration = 99;
    BitmapFromFile(U(C.Path), B, C.MaxW, C.MaxH, acmAuto, -1, &Info);
    ASSERT_EQ(B.Width(), C.W);
    ASSERT_EQ(B.Height(), C.H);
    if (C.W > 0) {
      EXPECT_EQ(lmrtest::PixelAt(B, 0, 0), 0u);
      EXPECT_EQ(lmrtest::PixelAt(B, C.W - 1, C.H - 1), 0u);
    }
    if (C.Missing) {
      EXPECT_EQ(Info.Width, 0);
      EXPECT_EQ(Info.Duration, 0);
    }
  }
}

TEST_F(KVBitmapFromFile, PngAndGifFilesAndShortcutsTakeTheirRoads) {
  // PNG and GIF may be animated: they are read by the frame grab, which reports a video
  // stream; a JPEG with the same pixels is decoded as a picture and reports none.
  TkvBitmap Src;
  Paint(Src, 64, 48, [](int32_t X, int32_t Y) { return BlockAt(X, Y, 64, 48); });
  TMemoryStream Png;
  Src.SaveToStream(Png, u".png");
  const std::string PngPath =
      Write("still.png", std::string(static_cast<const char*>(Png.Memory()), size_t(Png.Size())));
  const std::string JpegPath = Write("still.jpg", lmrtest::JpegBytes(Src));
  const std::string Gif = lmrtest::MediaFixture("anim.gif");
  ASSERT_FALSE(Gif.empty());
  const std::string Link = Write("Still.LNK", ShortcutTo(JpegPath));
  // The bitmap's decoder refuses a cut JPEG; the frame grab shows what is there of it.
  const std::string Cut = Write("cut.jpg", lmrtest::JpegBytes(Src).substr(0, 400));
  struct TCase {
    const char* What;
    std::string Path;
    int32_t VideoStreams;
    bool Whole;  // all four blocks are there
  };
  const TCase Cases[] = {{"PNG", PngPath, 1, true},
                         {"GIF", Gif, 1, false},
                         {"JPEG", JpegPath, 0, true},
                         {"shortcut to the JPEG", Link, 0, true},
                         {"a cut JPEG", Cut, 1, false}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TkvBitmap B;
    TkvMediaDetailInfo Info;
    BitmapFromFile(U(C.Path), B, 0, 0, acmAuto, -1, &Info);
    EXPECT_EQ(B.Width(), 64);
    EXPECT_EQ(B.Height(), 48);
    EXPECT_EQ(Info.Width, 64);
    EXPECT_EQ(Info.Height, 48);
    EXPECT_EQ(Info.vStreamCount, C.VideoStreams);
    EXPECT_EQ(Info.vStreamType != 0, C.VideoStreams > 0);
    EXPECT_EQ(Info.Duration > 0, C.VideoStreams > 0) << "a picture has no duration";
    if (C.Whole) {
      const std::vector<uint32_t> Got = BlockCentres(B);
      for (int I = 0; I < 4; ++I) EXPECT_TRUE(Near(Got[I], Blocks[I])) << "block " << I;
    }
  }
}

// Every byte of the EXIF block changed, and the file cut at every length: the load never
// reads out of bounds (the sanitizer build checks), and a picture whose EXIF block alone is
// damaged still loads whole, turned or not.
TEST_F(KVBitmapFromFile, DamagedExifJpegsLoadOrGiveBlanksSafely) {
  const std::string Segment = lmrtest::ExifOrientationSegment(6);
  const std::string Jpeg = lmrtest::InsertAfterSOI(PlainJpeg(32, 24), Segment);
  const uint8_t Values[] = {0x00, 0x01, 0x7F, 0x80, 0xFF};
  // The body of APP1 starts after marker and length, at byte 6 of the file.
  for (size_t At = 2; At < 2 + Segment.size(); ++At)
    for (uint8_t V : Values) {
      std::string S = Jpeg;
      if (uint8_t(S[At]) == V) continue;
      S[At] = char(V);
      const std::string Path = Write("m.jpg", S);
      TkvBitmap B;
      BitmapFromFile(U(Path), B, 0, 0, acmAuto, -1, nullptr);
      if (At >= 6) {
        const bool Upright = B.Width() == 32 && B.Height() == 24, Turned = B.Width() == 24 && B.Height() == 32;
        EXPECT_TRUE(Upright || Turned) << "byte " << At << " = " << int(V) << ": " << B.Width() << "x" << B.Height();
      }
    }
  for (size_t Len = 0; Len < Jpeg.size(); Len += (Len < 2 + Segment.size() ? 1 : 37)) {
    const std::string Path = Write("t.jpg", Jpeg.substr(0, Len));
    TkvBitmap B;
    TkvMediaDetailInfo Info;
    BitmapFromFile(U(Path), B, 0, 0, acmAuto, -1, &Info);
    EXPECT_LE(B.Width(), 32) << Len;
    EXPECT_LE(B.Height(), 32) << Len;
  }
}

}  // namespace
