// Subpicture data on hand-made DVD subpicture units: the control sequences read into timed
// colour and contrast changes, the changes applied, a menu button cut out in its colours,
// premultiplied palettes, the texture's display window, and random and cut units.
#include "KV.FFmpeg.Renderer.Subpicture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// A packet over a copy of Bytes.
struct Packet {
  AVPacket* P = av_packet_alloc();
  explicit Packet(const std::vector<uint8_t>& Bytes) {
    av_new_packet(P, int(Bytes.size()));
    if (!Bytes.empty()) std::memcpy(P->data, Bytes.data(), Bytes.size());
  }
  ~Packet() { av_packet_free(&P); }
};

// A unit of display control sequences: each {delay, commands}; the sequences follow a
// 4-byte header (and Lead bytes standing for the pixel data), each pointing to the next,
// the last to itself.
std::vector<uint8_t> Unit(const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& Seqs, size_t Lead = 6) {
  std::vector<uint8_t> B(4 + Lead, 0x11);
  std::vector<size_t> Offsets;
  size_t Off = B.size();
  for (const auto& S : Seqs) {
    Offsets.push_back(Off);
    Off += 4 + S.second.size();
  }
  for (size_t i = 0; i < Seqs.size(); ++i) {
    const size_t Next = i + 1 < Seqs.size() ? Offsets[i + 1] : Offsets[i];
    B.push_back(uint8_t(Seqs[i].first >> 8));
    B.push_back(uint8_t(Seqs[i].first));
    B.push_back(uint8_t(Next >> 8));
    B.push_back(uint8_t(Next));
    B.insert(B.end(), Seqs[i].second.begin(), Seqs[i].second.end());
  }
  B[0] = uint8_t(B.size() >> 8);
  B[1] = uint8_t(B.size());
  B[2] = uint8_t(Offsets.empty() ? 0 : Offsets[0] >> 8);
  B[3] = uint8_t(Offsets.empty() ? 0 : Offsets[0]);
  return B;
}

TkvDVD_PGC_ColorTableRGB Table() {
  TkvDVD_PGC_ColorTableRGB T{};
  for (int32_t i = 0; i < 16; ++i) T[size_t(i)] = 0x010203 * (i + 1);
  return T;
}

// A valid 4 x 2 picture with a 256-entry palette.
TkvSubpicData Picture() {
  TkvSubpicData D;
  D.Valid = true;
  D.Area = TRect(10, 20, 14, 22);
  D.PixelData = {0, 1, 2, 3, 3, 2, 1, 0};
  D.PaletteData.assign(256, 0);
  for (uint32_t i = 0; i < 4; ++i) D.PaletteData[i] = 0x80000000u | (0x111111u * (i + 1));
  D.PaletteData[4] = 0x80FFFFFF;
  return D;
}

const std::vector<uint8_t> kColors = {0x03, 0x32, 0x10};    // e2 3, e1 2, pattern 1, background 0
const std::vector<uint8_t> kContrast = {0x04, 0xF8, 0x40};  // 15, 8, 4, 0

TEST(KVSubpicData, ControlSequencesBecomeSortedTimedChanges) {
  TkvFFmpegPlayerSubpictureRenderer R;
  R.SetColorTable(Table());
  std::vector<uint8_t> ColorsAndContrast = kColors;
  ColorsAndContrast.insert(ColorsAndContrast.end(), kContrast.begin(), kContrast.end());
  // Skipped commands of every length around them, then the end.
  std::vector<uint8_t> WithSkips = {0x01, 0x05, 3, 3, 3, 3, 3, 3, 0x06, 4, 4, 4, 4};
  WithSkips.insert(WithSkips.end(), ColorsAndContrast.begin(), ColorsAndContrast.end());
  WithSkips.insert(WithSkips.end(), {0x86, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x85,
                                     0,    0,    0,    0,    0,    0,    0xFF, 0x04, 0xFF, 0xFF});
  struct Case {
    const char* Name;
    std::vector<uint8_t> Bytes;
    std::vector<int64_t> Starts;  // empty: no subframes
  };
  std::vector<uint8_t> PastEnd = Unit({{0, ColorsAndContrast}, {90, {0x04, 0x11, 0x11}}});
  PastEnd[2] = uint8_t((PastEnd.size() - 3) >> 8), PastEnd[3] = uint8_t(PastEnd.size() - 3);
  const Case Cases[] = {
      {"delay 90 is 1024 ms", Unit({{0, ColorsAndContrast}, {90, {0x04, 0x11, 0x11}}}), {0, 1024}},
      {"one sequence", Unit({{0, ColorsAndContrast}}), {}},
      {"a sequence without colours counts not", Unit({{0, ColorsAndContrast}, {45, {0x02}}}), {}},
      {"skipped commands", Unit({{0, WithSkips}, {200, {0x04, 0x11, 0x11}}}), {0, 200 * 1024 / 90}},
      {"sorted", Unit({{500, kContrast}, {0, kColors}, {100, kContrast}}), {0, 100 * 1024 / 90, 500 * 1024 / 90}},
      {"the first offset past the end", PastEnd, {}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TkvSubpicData D = Picture();
    Packet P(C.Bytes);
    R.DecodePacketSubframes(P.P, D);
    std::vector<int64_t> Starts;
    for (const TkvSubpicSubframe& S : D.Subframes) Starts.push_back(S.StartTime);
    EXPECT_EQ(Starts, C.Starts);
    if (C.Starts.empty()) {
      EXPECT_EQ(D.PaletteData, Picture().PaletteData);
    }
  }

  // The first change is applied at once: table colours of e2, e1, p, b and contrast x 17.
  TkvSubpicData D = Picture();
  Packet P(Unit({{0, ColorsAndContrast}, {90, {0x04, 0x11, 0x11}}}));
  R.DecodePacketSubframes(P.P, D);
  ASSERT_EQ(D.Subframes.size(), 2u);
  EXPECT_EQ(D.PaletteData[0], 0x00000000u | 0x010203u);
  EXPECT_EQ(D.PaletteData[1], 0x44000000u | 0x020406u);
  EXPECT_EQ(D.PaletteData[2], 0x88000000u | 0x030609u);
  EXPECT_EQ(D.PaletteData[3], 0xFF000000u | 0x04080Cu);
  EXPECT_EQ(D.PaletteData[4], 0x80FFFFFFu);
  // The second changes the contrast only: colours stay.
  ASSERT_TRUE(D.SetSubFrame(1, Table()));
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(D.PaletteData[i], 0x11000000u | (0x010203u * (i + 1))) << i;

  // A unit that ends inside a colour command (one parameter byte of two) leaves the
  // picture as it was, although its first two sequences were whole.
  const std::vector<uint8_t> Cut = Unit({{0, kContrast}, {9, {0x04, 0x11, 0x11}}, {10, {0x03, 0x21}}});
  TkvSubpicData E = Picture();
  Packet Q(Cut);
  R.DecodePacketSubframes(Q.P, E);
  EXPECT_TRUE(E.Subframes.empty());
  EXPECT_EQ(E.PaletteData, Picture().PaletteData);
  // Nor does anything happen to a picture that is not valid, or for a packet of 9 bytes.
  TkvSubpicData Invalid = Picture();
  Invalid.Valid = false;
  R.DecodePacketSubframes(P.P, Invalid);
  EXPECT_TRUE(Invalid.Subframes.empty());
}

TEST(KVSubpicData, SetSubFrameTakesWhatTheChangeGives) {
  TkvSubpicSubframe Both, AlphaOnly, ColorOnly, Neither;
  for (uint8_t i = 0; i < 4; ++i) {
    Both.ColorMap[i] = ColorOnly.ColorMap[i] = uint8_t(15 - i);
    Both.Alpha[i] = AlphaOnly.Alpha[i] = uint8_t(0x10 * (i + 1));
  }
  Both.SetColorMap = Both.SetAlpha = true;
  AlphaOnly.SetAlpha = true;
  ColorOnly.SetColorMap = true;
  TkvSubpicData D = Picture();
  D.Subframes = {Both, AlphaOnly, ColorOnly, Neither};
  const TkvDVD_PGC_ColorTableRGB T = Table();
  struct Case {
    int32_t Index;
    bool Ok;
    uint32_t Entry1;  // palette entry 1 after the change (from the starting picture)
  } Cases[] = {
      {0, true, 0x20000000u | uint32_t(T[14])},
      {1, true, 0x20000000u | 0x222222u},
      {2, true, 0x80000000u | uint32_t(T[14])},
      {3, false, 0x80222222u},
      {4, false, 0x80222222u},
      {-1, false, 0x80222222u},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Index);
    TkvSubpicData X = D;
    EXPECT_EQ(X.SetSubFrame(C.Index, T), C.Ok);
    EXPECT_EQ(X.PaletteData[1], C.Entry1);
    EXPECT_EQ(X.PaletteData[4], 0x80FFFFFFu);
  }
  TkvSubpicData Invalid = D;
  Invalid.Valid = false;
  EXPECT_FALSE(Invalid.SetSubFrame(0, T));
  TkvSubpicData Small = D;
  Small.PaletteData.resize(3);
  EXPECT_FALSE(Small.SetSubFrame(0, T));
}

TEST(KVSubpicData, AButtonIsCutOutInItsColoursOnlyWhenItLiesInside) {
  TkvSubpicData D;
  D.Valid = true;
  D.Area = TRect(100, 50, 108, 54);  // 8 x 4
  for (uint8_t i = 0; i < 32; ++i) D.PixelData.push_back(i);
  D.PaletteData.assign(256, 0xFF123456u);
  TkvDVD_VM_BtnHilightInfo B;
  B.Area = TRect(102, 51, 105, 53);  // 3 x 2 from column 2, row 1
  // e2 9, e1 8, pattern 7, background 6; contrasts 15, 10, 5, 0.
  B.Pallet.FBytes[0] = 0x98, B.Pallet.FBytes[1] = 0x76, B.Pallet.FBytes[2] = 0xFA, B.Pallet.FBytes[3] = 0x50;
  const TkvDVD_PGC_ColorTableRGB T = Table();
  const TkvSubpicData R = D.GetButton(B, T);
  ASSERT_TRUE(R.Valid);
  EXPECT_EQ(R.Area, B.Area);
  EXPECT_EQ(R.PixelData, (std::vector<uint8_t>{10, 11, 12, 18, 19, 20}));
  EXPECT_EQ(R.PaletteData[0], 0x00000000u | uint32_t(T[6]));
  EXPECT_EQ(R.PaletteData[1], 0x55000000u | uint32_t(T[7]));
  EXPECT_EQ(R.PaletteData[2], 0xAA000000u | uint32_t(T[8]));
  EXPECT_EQ(R.PaletteData[3], 0xFF000000u | uint32_t(T[9]));
  EXPECT_EQ(R.PaletteData[4], 0xFF123456u);
  EXPECT_EQ(D.PaletteData[0], 0xFF123456u);  // the source keeps its own palette

  const TRect Outside[] = {TRect(99, 51, 105, 53),  TRect(102, 49, 105, 53), TRect(102, 51, 109, 53),
                           TRect(102, 51, 105, 55), TRect(102, 51, 102, 53), TRect(102, 51, 105, 51)};
  for (const TRect& O : Outside) {
    SCOPED_TRACE(O.Left * 1000 + O.Right);
    TkvDVD_VM_BtnHilightInfo X = B;
    X.Area = O;
    EXPECT_FALSE(D.GetButton(X, T).Valid);
  }
  TkvSubpicData NoPixels = D;
  NoPixels.PixelData.clear();
  EXPECT_FALSE(NoPixels.GetButton(B, T).Valid);
}

TEST(KVSubpicData, PremultiplyingTouchesTheFirstFourEntriesAndPicturesSeeTheirPlanes) {
  TkvSubpicData D = Picture();
  D.PaletteData[0] = 0x80FF0000u;
  D.PaletteData[3] = 0x00FFFFFFu;
  D.PaletteData[5] = 0x80FF0000u;
  D.PremultiplyPalette();
  EXPECT_EQ(D.PaletteData[0], 0x807F0000u);
  EXPECT_EQ(D.PaletteData[1], 0x80000000u | 0x111111u);  // 0x22 * 128 >> 8 = 0x11
  EXPECT_EQ(D.PaletteData[3], 0x00000000u);
  EXPECT_EQ(D.PaletteData[5], 0x80FF0000u);
  TkvSubpicData Three;
  Three.PaletteData = {0x80FF0000u, 0x80FF0000u, 0x80FF0000u};
  Three.PremultiplyPalette();
  EXPECT_EQ(Three.PaletteData[0], 0x80FF0000u);

  const TAVPicture P = D.GetPict();
  EXPECT_EQ(P.data[0], D.PixelData.data());
  EXPECT_EQ(P.linesize[0], 4);
  EXPECT_EQ(P.data[1], reinterpret_cast<const uint8_t*>(D.PaletteData.data()));
  D.Valid = false;
  EXPECT_EQ(D.GetPict().data[0], nullptr);
  EXPECT_EQ(D.GetPict().data[1], nullptr);
}

TEST(KVSubpictureTexture, VisibilityFollowsTheWindowInWholeMilliseconds) {
  struct Case {
    int64_t Start, End, Now;
    bool Visible;
    uint32_t MS;
  } Cases[] = {
      {2000000, 0, 1999999, false, 1},        // 1999 ms: 1 ms to go
      {2000000, 0, 2000000, true, INFINITE},  // end 0: from the start on forever
      {2000000, 0, 900000000000, true, INFINITE},
      {0, 5000000, 4999900, true, 1},          // 4999.9 ms
      {0, 5000000, 5000000, false, INFINITE},  // expired
      {0, 5000000, 1000, true, 4999},
      {1000000, 5000000, 0, false, 1000},
      {1000000, 1001999, 1000999, true, 1},  // in whole milliseconds: 1001 - 1000
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Now);
    Ref<IkvSubpictureTexture> T = TkvSubpictureTexture::CreateSubpictureTexture(nullptr, C.Start, C.End, Picture(), 0);
    uint32_t MS = 7;
    EXPECT_EQ(T->GetVisibility(C.Now, MS), C.Visible);
    EXPECT_EQ(MS, C.MS);
  }
  TkvSubpicData WithSubframes = Picture();
  WithSubframes.Subframes.resize(2);
  Ref<IkvSubpictureTexture> T = TkvSubpictureTexture::CreateSubpictureTexture(nullptr, 0, 0, WithSubframes, 1);
  EXPECT_TRUE(T->GetHasSubframes());
  EXPECT_EQ(T->GetActiveSubframe(), 1);
  EXPECT_FALSE(TkvSubpictureTexture::CreateSubpictureTexture(nullptr, 0, 0, Picture(), 0)->GetHasSubframes());
  auto* Own = dynamic_cast<TkvSubpictureTexture*>(T.get());
  ASSERT_NE(Own, nullptr);
  EXPECT_EQ(Own->GetArea(), Picture().Area);
}

// Random units, and every cut of a well-formed one, read without a fault (run under the
// address and undefined-behaviour sanitizers); whatever is found is sorted.
TEST(KVSubpicData, RandomAndCutUnitsReadSafely) {
  TkvFFmpegPlayerSubpictureRenderer R;
  R.SetColorTable(Table());
  std::mt19937 Rng(82);
  std::vector<uint8_t> Good =
      Unit({{0, {0x03, 0x32, 0x10, 0x04, 0xF8, 0x40, 0x05, 1, 2, 3, 4, 5, 6, 0xFF}}, {90, kContrast}, {180, kColors}});
  auto Check = [&](const std::vector<uint8_t>& Bytes) {
    TkvSubpicData D = Picture();
    Packet P(Bytes);
    R.DecodePacketSubframes(P.P, D);
    for (size_t i = 1; i < D.Subframes.size(); ++i) ASSERT_LE(D.Subframes[i - 1].StartTime, D.Subframes[i].StartTime);
    D.GetButton(TkvDVD_VM_BtnHilightInfo{}, Table());
  };
  for (size_t n = 0; n <= Good.size(); ++n) Check(std::vector<uint8_t>(Good.begin(), Good.begin() + long(n)));
  for (int Round = 0; Round < 20000; ++Round) {
    std::vector<uint8_t> B(size_t(Rng() % 80));
    for (uint8_t& X : B) X = uint8_t(Rng());
    // Offsets that point inside the unit more often than chance would.
    if (B.size() > 4 && Rng() % 2) B[2] = 0, B[3] = uint8_t(Rng() % B.size());
    Check(B);
    std::vector<uint8_t> Flipped = Good;
    Flipped[Rng() % Flipped.size()] = uint8_t(Rng());
    Check(Flipped);
  }
}

}  // namespace
