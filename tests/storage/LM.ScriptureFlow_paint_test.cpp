// John 3:16-18 (KJV) sent to slides with one verse per slide, through the loader and the real
// flow, and painted through the model's GL paint on a real context (Mesa's surfaceless EGL,
// the theme's font resolving to DejaVu Sans under the tests' font configuration): the three
// slides side by side in the build folder's test-output/scripture/flow-john-3-16-18.png for a
// person to look at, each slide showing its verse.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "FMX.Codecs.h"
#include "FMX.Surfaces.h"
#include "KV.DataSet.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsThemes.h"
#include "ScriptureTestSupport.h"
#include "System.SysUtils.h"
#include "TestPixels.h"
#include "TestShowController.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t OutW = 384, OutH = 216, Slides = 3;

class TPaintController : public lmrtest::TTestShowController {
 public:
  explicit TPaintController(lmrtest::TTestRenderer* Renderer) : TTestShowController(Renderer) {
    FPresentationList = new TkvPresentationList(this);
    FTargetSize = FActualTargetSize = TRect(0, 0, OutW, OutH);
    FDisplayMode = dmLive;
    RendererContext()->Resize(float(OutW), float(OutH), 1);
    SetOutputSize(FTargetSize);
    RendererContext()->GetDims()->SetOutputSize(TkvVectorRectF(TPointF(0, 0), float(OutW), float(OutH)));
    // Font sizes in percent of the output scale to this output, as a live output's do.
    DPIHelper()->SetOutputSize(FTargetSize);
  }
  ~TPaintController() override { delete FPresentationList; }
};

TEST(ScripturePaint, JohnThreeSixteenToEighteenOneVersePerSlide) {
  InitPresentationsLoader();
  lmrtest::TTestScriptureList List;
  List.AddChapter(lmrtest::cKJV, lmrtest::cJohn, 3, 16, 18);
  const String Verses[] = {
      u"For God so loved the world, that he gave his only begotten Son, that whosoever believeth in him should not "
      u"perish, but have everlasting life.",
      u"For God sent not his Son into the world to condemn the world; but that the world through him might be saved.",
      u"He that believeth on him is not condemned: but he that believeth not is condemned already, because he hath "
      u"not believed in the name of the only begotten Son of God."};
  for (int32_t K = 0; K < Slides; ++K) List.SetText(K + 1, Verses[K]);
  List.Select(lmrtest::cJohn, 3, 16, 18);

  lmrtest::TTestRenderer Renderer;
  ASSERT_TRUE(Renderer.FContext);
  TPaintController C(&Renderer);
  std::unique_ptr<TkvPresentation> Global(new TlmLiveGlobalTheme(nullptr));
  std::unique_ptr<TkvPresentation> Theme(new TlmScriptureTheme(nullptr));
  Global->SetGlobalStylePropertyValue(u"P", u"Scripture_Attributes", u"One_Verse_Per_Slide", dtBoolean, true);
  TkvPresentation* P = TkvPresentationsLoader::ScriptureToPresentation(C.PresentationList(), List, Global.get(),
                                                                       Theme.get(), TRect(), TRect());
  ASSERT_NE(P, nullptr);
  ASSERT_EQ(P->SlideCount(), Slides);

  TBitmapSurface Picture(OutW * Slides, OutH);
  for (int32_t I = 0; I < Slides; ++I) {
    SCOPED_TRACE(I);
    TkvSlide* S = P->Slides(I);
    EXPECT_EQ(S->Title(), Format(u"John 3:%d (KJV)", {16 + I}));
    S->UnPrepared();
    S->InitResourceData();
    S->AquireResourceData();
    C.OnPrepare = [&] { S->PrepareSlide(false); };
    ASSERT_TRUE(C.PrepareOnce());
    C.OnPrepare = nullptr;
    const std::vector<uint32_t> Px = Renderer.Render(OutW, OutH, 0xFF000000, [&] { S->Paint(false, 0); });
    S->ReleaseResourceData();
    ASSERT_EQ(Px.size(), size_t(OutW) * OutH);
    for (int32_t Y = 0; Y < OutH; ++Y)
      std::memcpy(reinterpret_cast<uint32_t*>(Picture.Scanline(Y)) + size_t(I) * OutW, &Px[size_t(Y) * OutW],
                  size_t(OutW) * 4);
    EXPECT_GT(lmrtest::Ink(Px, OutW, 0, OutH / 5, OutW, OutH * 4 / 5), 200) << "the slide's verse";
  }
  const fs::path Out = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "test-output" / "scripture";
  fs::create_directories(Out);
  EXPECT_TRUE(TBitmapCodecManager::SaveToFile(UTF8ToUTF16((Out / "flow-john-3-16-18.png").string()), Picture.Data()));
}

}  // namespace
