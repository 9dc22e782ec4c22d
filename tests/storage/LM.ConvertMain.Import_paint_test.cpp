// The themes an older library's backgrounds became, read back from the new library and painted
// through the model's GL paint on a real context (Mesa's surfaceless EGL, DejaVu fonts): the
// Color, Gradient (variant 3, shading 2) and Image themes side by side in the build folder's
// test-output/storage/old-themes.png for a person to look at, each showing its background.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FMX.Codecs.h"
#include "FMX.Surfaces.h"
#include "KV.FFmpeg.Dependecies.h"
#include "KV.SQLDB.h"
#include "LM.ConvertMain.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "System.SysUtils.h"
#include "TestOldLibrary.h"
#include "TestRoot.h"
#include "TestShowController.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t OutW = 320, OutH = 180, Themes = 3;

class TPaintController : public lmrtest::TTestShowController {
 public:
  explicit TPaintController(lmrtest::TTestRenderer* Renderer) : TTestShowController(Renderer) {
    FPresentationList = new TkvPresentationList(this);
    FTargetSize = FActualTargetSize = TRect(0, 0, OutW, OutH);
    FDisplayMode = dmLive;
    RendererContext()->Resize(float(OutW), float(OutH), 1);
    SetOutputSize(FTargetSize);
    RendererContext()->GetDims()->SetOutputSize(TkvVectorRectF(TPointF(0, 0), float(OutW), float(OutH)));
  }
  ~TPaintController() override { delete FPresentationList; }
};

bool Near(uint32_t A, uint32_t B, int32_t Tolerance) {
  for (int32_t Shift = 0; Shift < 32; Shift += 8)
    if (std::abs(int32_t((A >> Shift) & 0xFF) - int32_t((B >> Shift) & 0xFF)) > Tolerance) return false;
  return true;
}

class OldImportPaint : public ::testing::Test, public lmrtest::TOldLibrary {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TkvFFmpegDependecies::Load());
    ASSERT_NO_FATAL_FAILURE(SetUpLibrary("oldpaint"));
  }
  void TearDown() override { TearDownLibrary(); }
};

TEST_F(OldImportPaint, ColorGradientAndImageThemesSideBySide) {
  WriteSongs({});
  WriteHistory({});
  WriteBackgrounds();
  TlmConvertMain Conv(FM, Profile.get());
  ASSERT_EQ(Conv.ConvertType(), ctConvertOldData);
  ASSERT_TRUE(Conv.Convert(ctConvertOldData)) << UTF16ToUTF8(Conv.ErrorResult());

  lmrtest::TTestRenderer Renderer;
  ASSERT_TRUE(Renderer.FContext);
  TPaintController C(&Renderer);
  std::unique_ptr<TkvSQLDB> DB =
      TlmConvertMain::OpenConvertDB(IncludeTrailingPathDelimiter(Conv.DataPath()), {9, 10, 11});
  TBitmapSurface Picture(OutW * Themes, OutH);
  std::vector<std::vector<uint32_t>> Painted;
  // The song themes of the colour, gradient and picture rows.
  const int32_t Rows[Themes] = {0, 2, 4};
  for (int32_t I = 0; I < Themes; ++I) {
    SCOPED_TRACE(I);
    const int64_t ID = DB->ExecSQLResultInt(
        SQLFormat(u"SELECT presentation_id FROM file_item ORDER BY rowid LIMIT 1 OFFSET %d", {Rows[I]}));
    TkvPresentation* P =
        TkvPresentationsLoader::DBToPresentation(FM, C.PresentationList(), DB.get(), String(), nullptr, nullptr,
                                                 FM->MediaDataPath(), String(), ID, false, false);
    ASSERT_TRUE(P);
    TkvSlide* S = P->FindSlideByUID(u"MASTER");
    ASSERT_TRUE(S);
    S->UnPrepared();
    S->InitResourceData();
    S->AquireResourceData();
    C.OnPrepare = [&] { S->PrepareSlide(false); };
    ASSERT_TRUE(C.PrepareOnce());
    C.OnPrepare = nullptr;
    Painted.push_back(Renderer.Render(OutW, OutH, 0xFF000000, [&] { S->Paint(false, 0); }));
    S->ReleaseResourceData();
    ASSERT_EQ(Painted.back().size(), size_t(OutW) * OutH);
    for (int32_t Y = 0; Y < OutH; ++Y)
      std::memcpy(reinterpret_cast<uint32_t*>(Picture.Scanline(Y)) + size_t(I) * OutW,
                  &Painted.back()[size_t(Y) * OutW], size_t(OutW) * 4);
  }
  const fs::path Out = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "test-output" / "storage";
  fs::create_directories(Out);
  EXPECT_TRUE(TBitmapCodecManager::SaveToFile(UTF8ToUTF16((Out / "old-themes.png").string()), Picture.Data()));

  auto At = [](const std::vector<uint32_t>& Px, int32_t X, int32_t Y) { return Px[size_t(Y) * OutW + size_t(X)]; };
  // Colour: green (stored 0x00FF00) across the slide, also under the hidden text.
  EXPECT_TRUE(Near(At(Painted[0], 8, 8), 0xFF00FF00, 3)) << std::hex << At(Painted[0], 8, 8);
  // Gradient along a diagonal, mirrored: the two ends of one diagonal alike (the first colour),
  // the middle the other colour.
  const uint32_t Middle = At(Painted[1], OutW / 2, OutH / 2);
  const uint32_t BL = At(Painted[1], 2, OutH - 3), TR = At(Painted[1], OutW - 3, 2), TL = At(Painted[1], 2, 2),
                 BR = At(Painted[1], OutW - 3, OutH - 3);
  const bool Rising = Near(BL, TR, 40) && !Near(BL, Middle, 60), Falling = Near(TL, BR, 40) && !Near(TL, Middle, 60);
  EXPECT_TRUE(Rising || Falling) << std::hex << BL << " " << TR << " " << TL << " " << BR << " " << Middle;
  // Image: the teal picture fills the slide.
  EXPECT_TRUE(Near(At(Painted[2], OutW / 2, OutH / 2), 0xFF008080, 8))
      << std::hex << At(Painted[2], OutW / 2, OutH / 2);
}

}  // namespace
