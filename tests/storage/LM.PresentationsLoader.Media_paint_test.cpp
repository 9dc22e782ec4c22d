// What the loader makes of media, painted: a large picture dropped onto a slide and fitted
// into the output, and the web presentation's still, painted through the model's GL paint on a
// real context (Mesa's surfaceless EGL), written into the build folder's test-output/storage/
// for a person to look at, with the checks reading the pixels where the media should land.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FMX.Codecs.h"
#include "FMX.Surfaces.h"
#include "KV.Bitmap.h"
#include "KV.FFmpeg.Dependecies.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "TestMediaLibrary.h"
#include "TestRoot.h"
#include "TestShowController.h"

namespace {

namespace fs = std::filesystem;

class TPaintController : public lmrtest::TTestShowController {
 public:
  TPaintController(lmrtest::TTestRenderer* Renderer, int32_t W, int32_t H) : TTestShowController(Renderer) {
    FPresentationList = new TkvPresentationList(this);
    FTargetSize = TRect(0, 0, W, H);
    RendererContext()->Resize(float(W), float(H), 1);
    SetOutputSize(FTargetSize);
    RendererContext()->GetDims()->SetOutputSize(TkvVectorRectF(TPointF(0, 0), float(W), float(H)));
  }
  ~TPaintController() override { delete FPresentationList; }
};

class LoaderMediaPaint : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TkvFFmpegDependecies::Load());
    InitPresentationsFile();
    InitPresentationsLoader();
  }

  // Paints S at W x H into the picture Name and answers its pixels (0xAARRGGBB, top row first).
  std::vector<uint32_t> Paint(TPaintController& C, TkvSlide* S, int32_t W, int32_t H, const char* Name) {
    S->UnPrepared();
    S->InitResourceData();
    S->AquireResourceData();
    C.OnPrepare = [&] { S->PrepareSlide(false); };
    EXPECT_TRUE(C.PrepareOnce());
    C.OnPrepare = nullptr;
    std::vector<uint32_t> Px = Renderer.Render(W, H, 0xFF000000, [&] { S->Paint(false, 0); });
    S->ReleaseResourceData();
    const fs::path Out = fs::path(LMR_TEST_BINARY_DIR) / "test-output" / "storage";
    fs::create_directories(Out);
    TBitmapSurface Picture(W, H);
    for (int32_t Y = 0; Y < H && !Px.empty(); ++Y)
      std::memcpy(Picture.Scanline(Y), &Px[size_t(Y) * size_t(W)], size_t(W) * 4);
    EXPECT_TRUE(TBitmapCodecManager::SaveToFile(UTF8ToUTF16((Out / Name).string()), Picture.Data()));
    return Px;
  }
  static uint32_t At(const std::vector<uint32_t>& Px, int32_t W, int32_t X, int32_t Y) {
    return Px.empty() ? 0 : Px[size_t(Y) * size_t(W) + size_t(X)];
  }
  static bool Near(uint32_t A, uint32_t B, int32_t Tolerance) {
    for (int32_t Shift = 0; Shift < 32; Shift += 8)
      if (std::abs(int32_t((A >> Shift) & 0xFF) - int32_t((B >> Shift) & 0xFF)) > Tolerance) return false;
    return true;
  }

  lmrtest::TTestRenderer Renderer;
};

// A 4000 x 3000 picture of the library dropped at the slide's centre on a 1920 x 1080 output:
// 1440 x 1080 in the middle, the slide's black on either side.
TEST_F(LoaderMediaPaint, LargePictureFittedIntoTheOutput) {
  constexpr int32_t W = 1920, H = 1080;
  lmrtest::TMediaLibrary Lib;
  const std::string File = lmrtest::TMediaLibrary::In(Lib.FM->ResImagePath(), "large.png");
  {
    // Teal with a white frame 40 pixels wide, so that the picture's edges show.
    TBitmapSurface Pixels(4000, 3000);
    Pixels.Clear(0xFFFFFFFF);
    for (int32_t Y = 40; Y < 3000 - 40; ++Y) {
      auto* Row = reinterpret_cast<uint32_t*>(Pixels.Scanline(Y));
      for (int32_t X = 40; X < 4000 - 40; ++X) Row[X] = 0xFF008080;
    }
    ASSERT_TRUE(TBitmapCodecManager::SaveToFile(UTF8ToUTF16(File), Pixels.Data()));
  }
  Lib.AddMedia(1, 2, u"<images>", u"large.png");  // no stored size: the file's own
  TPaintController C(&Renderer, W, H);
  TkvPresentation* P = C.PresentationList()->CreatePresentation(ptPresentation);
  TkvSlide* S = P->CreateSlide();
  TkvSlideElement* E =
      TkvPresentationsLoader().MediaToSlideLow(Lib.FM, &C, S, *Lib.DB, 1, TPointF(0.5f, 0.5f), false, true);
  ASSERT_TRUE(E);
  const TPointF Size = S->ElementToTargetVal(TPointF(E->Width(), E->Height()));
  EXPECT_NEAR(Size.X, 1440, 0.5f);
  EXPECT_NEAR(Size.Y, 1080, 0.5f);
  const std::vector<uint32_t> Px = Paint(C, S, W, H, "media-fit.png");
  ASSERT_EQ(Px.size(), size_t(W) * H);
  EXPECT_TRUE(Near(At(Px, W, W / 2, H / 2), 0xFF008080, 6)) << std::hex << At(Px, W, W / 2, H / 2);
  EXPECT_TRUE(Near(At(Px, W, 300, H / 2), 0xFF008080, 6)) << "inside the fitted picture";
  EXPECT_TRUE(Near(At(Px, W, 245, H / 2), 0xFFFFFFFF, 12)) << "its frame at the left edge";
  EXPECT_TRUE(Near(At(Px, W, 200, H / 2), 0xFF000000, 3)) << "outside it";
  EXPECT_TRUE(Near(At(Px, W, W - 200, H / 2), 0xFF000000, 3)) << "outside it";
}

// The web presentation shows its still over the whole slide (the page element is hidden).
TEST_F(LoaderMediaPaint, WebPresentationShowsItsStill) {
  constexpr int32_t W = 320, H = 180;
  lmrtest::TMediaLibrary Lib;
  TkvBitmap Still(W, H);
  Still.Clear(0xFFC04020);
  TPaintController C(&Renderer, W, H);
  TkvPresentation* P =
      TkvPresentationsLoader::CreateWebPresentation(Lib.FM, u"Page", u"https://example.org/", true, &Still);
  ASSERT_TRUE(P);
  {
    TkvShowControllerLock L(&C);
    P->MoveToList(C.PresentationList());
  }
  ASSERT_EQ(P->Owner(), C.PresentationList());
  const std::vector<uint32_t> Px = Paint(C, P->Slides(0), W, H, "web-presentation.png");
  ASSERT_EQ(Px.size(), size_t(W) * H);
  for (const auto& [X, Y] : {std::pair{W / 2, H / 2}, std::pair{4, 4}, std::pair{W - 5, H - 5}})
    EXPECT_TRUE(Near(At(Px, W, X, Y), 0xFFC04020, 8)) << X << "," << Y << " " << std::hex << At(Px, W, X, Y);
}

}  // namespace
