#include "Vcl.Graphics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// 5 x 4 pixels of 32 bits in rows of 24 bytes (4 bytes of padding each), filled with 0x11.
struct TMemory {
  static constexpr int32_t W = 5, H = 4, Row = 24;
  std::vector<uint8_t> Bytes = std::vector<uint8_t>(size_t(Row) * H, 0x11);
  uint8_t* At(int32_t X, int32_t MemoryRow) { return &Bytes[size_t(MemoryRow) * Row + size_t(X) * 4]; }
};

}  // namespace

// The canvas draws into borrowed memory at the rows its pitch gives, either way up: colour
// bytes only, never the alpha byte or the padding between rows.
TEST(VclBitmap, BorrowedPixelsAreDrawnInPlace) {
  for (const bool BottomUp : {false, true}) {
    SCOPED_TRACE(BottomUp ? "bottom-up" : "top-down");
    TMemory M;
    Vcl::TBitmap B;
    uint8_t* Row0 = BottomUp ? M.At(0, TMemory::H - 1) : M.At(0, 0);
    B.BorrowPixels(Row0, BottomUp ? -TMemory::Row : TMemory::Row, TMemory::W, TMemory::H, Vcl::pf32bit);
    ASSERT_TRUE(B.Borrowed());
    EXPECT_EQ(B.BottomUp(), BottomUp);
    EXPECT_EQ(B.Width(), TMemory::W);
    EXPECT_EQ(B.RowBytes(), TMemory::Row);
    B.Canvas().Brush().Color = 0x332211;  // red 0x11, green 0x22, blue 0x33
    B.Canvas().FillRect(TRect(1, 0, 3, 1));
    B.Canvas().Pen().Color = 0x0000FF;
    B.Canvas().MoveTo(0, 3);
    B.Canvas().LineTo(5, 3);
    auto MemRow = [&](int32_t Y) { return BottomUp ? TMemory::H - 1 - Y : Y; };
    for (int32_t X = 0; X < TMemory::W; ++X) {
      const uint8_t* Top = M.At(X, MemRow(0));
      const std::vector<uint8_t> Want =
          X >= 1 && X < 3 ? std::vector<uint8_t>{0x33, 0x22, 0x11, 0x11} : std::vector<uint8_t>{0x11, 0x11, 0x11, 0x11};
      EXPECT_EQ(std::vector<uint8_t>(Top, Top + 4), Want) << X;
      const uint8_t* Bottom = M.At(X, MemRow(3));
      EXPECT_EQ(std::vector<uint8_t>(Bottom, Bottom + 4), (std::vector<uint8_t>{0x00, 0x00, 0xFF, 0x11})) << X;
    }
    for (int32_t Y = 0; Y < TMemory::H; ++Y)
      for (int32_t I = TMemory::W * 4; I < TMemory::Row; ++I)
        EXPECT_EQ(M.Bytes[size_t(Y) * TMemory::Row + size_t(I)], 0x11) << "padding of row " << Y;
  }
}

// Resizing, reformatting or assigning lets the memory go: the pixels move into the
// bitmap's own buffer and later drawing leaves the caller's memory alone.
TEST(VclBitmap, BorrowedPixelsMoveIntoTheBitmapWhenItChanges) {
  TMemory M;
  *M.At(2, 1) = 0x40;  // blue of pixel (2, 1)
  struct TChange {
    const char* Name;
    void (*Apply)(Vcl::TBitmap&);
    int32_t Width;
    Vcl::TPixelFormat Format;
  };
  const TChange Changes[] = {
      {"SetSize", [](Vcl::TBitmap& B) { B.SetSize(7, 4); }, 7, Vcl::pf32bit},
      {"SetPixelFormat", [](Vcl::TBitmap& B) { B.SetPixelFormat(Vcl::pf24bit); }, 5, Vcl::pf24bit},
      {"Assign", [](Vcl::TBitmap& B) { B.Assign(Vcl::TBitmap()); }, 0, Vcl::pf24bit},
  };
  for (const TChange& C : Changes) {
    SCOPED_TRACE(C.Name);
    TMemory Copy = M;
    Vcl::TBitmap B;
    B.BorrowPixels(Copy.At(0, 0), TMemory::Row, TMemory::W, TMemory::H, Vcl::pf32bit);
    C.Apply(B);
    EXPECT_FALSE(B.Borrowed());
    EXPECT_TRUE(B.BottomUp());
    EXPECT_EQ(B.Width(), C.Width);
    EXPECT_EQ(B.PixelFormat(), C.Format);
    if (C.Width > 0) {
      EXPECT_EQ(B.ScanLine(1)[2 * (C.Format == Vcl::pf24bit ? 3 : 4)], 0x40);
      B.Canvas().Brush().Color = 0;
      B.Canvas().FillRect(TRect(0, 0, 5, 4));
    }
    EXPECT_EQ(Copy.Bytes, M.Bytes) << "the caller's memory is left alone";
  }
  // A copy of a bitmap that borrows gets the pixels; the source keeps borrowing.
  Vcl::TBitmap Source, Target;
  Source.BorrowPixels(M.At(0, 0), TMemory::Row, TMemory::W, TMemory::H, Vcl::pf32bit);
  Target.Assign(Source);
  EXPECT_TRUE(Source.Borrowed());
  EXPECT_FALSE(Target.Borrowed());
  EXPECT_EQ(Target.ScanLine(1)[8], 0x40);
  EXPECT_EQ(Target.ScanLine(1)[9], 0x11);
  // Letting go without a change leaves an empty bitmap.
  Source.BorrowPixels(nullptr, 0, 0, 0, Vcl::pf24bit);
  EXPECT_FALSE(Source.Borrowed());
  EXPECT_TRUE(Source.Empty());
}
