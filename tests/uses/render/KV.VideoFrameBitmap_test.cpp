#include "KV.VideoFrameBitmap.h"

#include <gtest/gtest.h>

#include <vector>

#include "ContextDX9TestSupport.h"
#include "KV.Bitmap.h"
#include "TestPixels.h"

namespace {

using gputest::Hex;
using gputest::PixelNear;
using lmrtest::PixelAt;

constexpr int32_t kBGRA = 28, kYUV420P = 0;

// A 1920 x 2160 frame in a texture: colour above, its alpha as the red of the lower half.
// Merged, it is the upper half premultiplied by that red; unmerged, the whole frame.
TEST(VideoFrameBitmap, TopToBottomFrameInATextureMergesItsLowerHalfAsAlpha) {
  Ref<IkvContext> C = dx9test::NewContext();
  Ref<IkvTexture> T = C->CreateTexture2(1920, 2160, TPixelFormat::BGRA, {rtTexture}, nullptr);
  ASSERT_NE(T, nullptr);
  std::vector<uint32_t> Px(size_t(1920) * 2160, 0xFF204080);
  for (size_t I = Px.size() / 2; I < Px.size(); ++I) Px[I] = 0xFF800000;
  Px[Px.size() / 2 + 1919] = 0xFF400000;  // the last alpha pixel of row 0
  dx9test::FillTexture(T, Px);
  TkvBitmap B(1, 1);
  ASSERT_TRUE(VideoFrameToBitmap(T, &B, false, acmTopToBottom, true));
  EXPECT_EQ(B.Width(), 1920);
  EXPECT_EQ(B.Height(), 1080);
  EXPECT_EQ(Hex(PixelAt(B, 0, 0)), "80102040");
  EXPECT_EQ(Hex(PixelAt(B, 1919, 0)), "40081020");
  ASSERT_TRUE(VideoFrameToBitmap(T, &B, false, acmTopToBottom, false));
  EXPECT_EQ(B.Width(), 1920);
  EXPECT_EQ(B.Height(), 2160);
  EXPECT_TRUE(PixelNear(PixelAt(B, 0, 2159), 0xFF800000, 2));
  // No texture, or one that cannot be locked (its context is gone): false.
  EXPECT_FALSE(VideoFrameToBitmap(nullptr, &B, false, acmAuto, false));
  C = nullptr;
  EXPECT_FALSE(VideoFrameToBitmap(T, &B, false, acmAuto, false));
}

// Side by side at an odd width: the output is half as wide (rounded down) and the alpha
// of column x is the red of column x + W div 2.
TEST(VideoFrameBitmap, SideBySidePlanesTakeAlphaFromTheRightHalf) {
  constexpr int32_t W = 1921, H = 2;
  std::vector<uint32_t> Px(size_t(W) * H, 0xFFFFFFFF);
  for (int32_t Y = 0; Y < H; ++Y)
    for (int32_t X = W / 2; X < W; ++X) Px[size_t(Y * W + X)] = 0xFF000000u | uint32_t((X - W / 2) & 0xFF) << 16;
  TkvVideoPlanes Planes;
  Planes.Data[0] = reinterpret_cast<const uint8_t*>(Px.data());
  Planes.LineSize[0] = W * 4;
  TkvBitmap B(1, 1);
  ConvertVideoPlanesToBitmap(Planes, kBGRA, &B, W, H, false, acmSideBySide, true, false);
  EXPECT_EQ(B.Width(), 960);
  EXPECT_EQ(B.Height(), 2);
  for (int32_t X : {0, 5, 200, 959}) {
    const uint32_t A = uint32_t(X & 0xFF), C = (255 * A) >> 8;
    EXPECT_EQ(Hex(PixelAt(B, X, 1)), Hex(A << 24 | C << 16 | C << 8 | C)) << X;
  }
}

// YUV 4:2:0 planes: grey converts to grey BGRA at the frame's size; with packed alpha the
// frame is converted first and merged from there.
TEST(VideoFrameBitmap, YUVPlanesConvertAndMergeThroughBGRA) {
  constexpr int32_t W = 8, H = 4;
  std::vector<uint8_t> Y(W * H, 235), U(W * H / 4, 128), V(W * H / 4, 128);
  for (int32_t I = W * H / 2; I < W * H; ++I) Y[size_t(I)] = 16;  // lower half black: alpha 0
  TkvVideoPlanes Planes;
  Planes.Data[0] = Y.data();
  Planes.Data[1] = U.data();
  Planes.Data[2] = V.data();
  Planes.LineSize[0] = W;
  Planes.LineSize[1] = Planes.LineSize[2] = W / 2;
  TkvBitmap B(1, 1);
  ConvertVideoPlanesToBitmap(Planes, kYUV420P, &B, W, H, false, acmAuto, true, false);
  EXPECT_EQ(B.Width(), W);
  EXPECT_EQ(B.Height(), H);
  EXPECT_TRUE(PixelNear(PixelAt(B, 3, 0), 0xFFFFFFFF, 2));
  EXPECT_TRUE(PixelNear(PixelAt(B, 3, 3), 0xFF000000, 2));
  ConvertVideoPlanesToBitmap(Planes, kYUV420P, &B, W, H, false, acmTopToBottom, true, false);
  EXPECT_EQ(B.Height(), H / 2);
  EXPECT_TRUE(PixelNear(PixelAt(B, 3, 0), 0x00000000, 2));
}

}  // namespace
