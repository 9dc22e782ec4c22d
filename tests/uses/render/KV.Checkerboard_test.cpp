#include "KV.Checkerboard.h"

#include <string>

#include "KV.Bitmap.h"

#include <gtest/gtest.h>

namespace {

// The colours of every pixel, one letter each ('1', '2', '?'), row by row.
std::string Picture(TkvBitmap& B, TAlphaColor C1, TAlphaColor C2) {
  TBitmapData D;
  if (!B.Map(TMapAccess::Read, D)) return "unmapped";
  std::string S;
  for (int32_t Y = 0; Y < D.Height(); ++Y) {
    for (int32_t X = 0; X < D.Width(); ++X) {
      TAlphaColor P = D.GetPixel(X, Y);
      S += P == C1 ? '1' : P == C2 ? '2' : '?';
    }
    S += '/';
  }
  B.Unmap(D);
  return S;
}

TEST(KvCheckerboard, QuadrantsOfHalfTheCellSize) {
  struct Case {
    int32_t Size;
    const char* Expected;
  };
  const Case Cases[] = {
      {6, "111222/111222/111222/222111/222111/222111/"},
      // An odd size: the quadrants are CellSize div 2 wide, the second pair takes the rest.
      {5, "11222/11222/22111/22111/22111/"},
      {1, "1/"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Size);
    std::unique_ptr<TkvBitmap> B = CreateCheckerboardBitmap(C.Size, 0xFF141414, 0xFF7F7F7F);
    ASSERT_NE(B, nullptr);
    EXPECT_EQ(B->BitmapType(), btSafe);
    EXPECT_EQ(Picture(*B, 0xFF141414, 0xFF7F7F7F), C.Expected);
  }
}

TEST(KvCheckerboard, TheDefaultIsDarkGreyOnBlack) {
  std::unique_ptr<TkvBitmap> B = CreateDefaultCheckerboardBitmap(4);
  EXPECT_EQ(Picture(*B, 0xFF141414, 0xFF000000), "1122/1122/2211/2211/");
}

}  // namespace
