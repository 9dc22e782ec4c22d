// The font page's writes on the main thread while the show controller's render thread paints
// the slide of the elements (GL on llvmpipe): every frame sees the relative size and the font
// size of one write, never one without the other.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "../FontOptionsFixture.h"
#include "KVctrl.TrackBar.FMX.h"
#include "LMframe.FontOptions.Font.FMX.h"

namespace {

using lmrtest::FontOptionsQt;

class FontPagesThreads : public FontOptionsQt {};

TEST_F(FontPagesThreads, RelativeSizeWritesWhileTheRenderThreadPaints) {
  ASSERT_TRUE(Renderer.FContext);
  constexpr double Source = 0.08;
  auto* Page = new TFrame_FontOptionsFont(Form.get());
  Page->SetParent(Form.get());
  Page->InitElements({E1, E2});
  Page->SetTextStyle(0);
  Page->FRelSrcFontSize = Source;
  Page->SetFontSizeOption(fsoRelative);
  Page->UpdateUI();
  // One consistent pair before the render thread starts (the bar shows 50 for no relative
  // size, so 60 is a change).
  Page->TrackBar_RelativeSize->SetValue(60);
  const String Section = TextStyleKey(0);
  for (TkvSlideElement* E : {E1, E2})
    ASSERT_DOUBLE_EQ(E->GetStylePropertyValue(Section, u"Font_Relative_Size").AsDouble(), 0.6);
  std::atomic<int32_t> Frames{0}, Torn{0};
  TkvSlide* S = Slide;
  Controller->OnRender = [&] {
    for (TkvSlideElement* E : {E1, E2}) {
      const double Rel = E->GetStylePropertyValue(Section, u"Font_Relative_Size").AsDouble();
      const double Size = E->GetStylePropertyValue(Section, u"Font_Size").AsDouble();
      if (std::abs(Size - Source * Rel) > 1e-9) ++Torn;
    }
    Renderer.Render(192, 108, 0xFF000000, [S] { S->Paint(false, 0); });
    ++Frames;
  };
  std::atomic<bool> Stop{false};
  std::thread Painter([&] {
    while (!Stop.load())
      if (!Controller->RenderOnce()) break;
  });
  // Writes go on until the render thread has painted a good number of frames among them.
  int32_t Writes = 0;
  for (; Writes < 200000 && (Writes < 200 || Frames.load() < 40); ++Writes)
    Page->TrackBar_RelativeSize->SetValue(float(50 + (Writes * 7) % 101));
  Stop = true;
  Painter.join();
  Controller->OnRender = nullptr;
  EXPECT_GE(Frames.load(), 40);
  EXPECT_EQ(Torn.load(), 0);
  const double Rel = E2->GetStylePropertyValue(Section, u"Font_Relative_Size").AsDouble();
  EXPECT_DOUBLE_EQ(E2->GetStylePropertyValue(Section, u"Font_Size").AsDouble(), Source * Rel);
}

}  // namespace
