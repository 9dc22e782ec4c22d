// The options page's write paths on the main thread while the preview's render thread paints
// the same theme copies (GL on llvmpipe): element, theme and profile writes, nested inside
// preview-output locks and preview updates, all end within a bound (no lock-order deadlock
// between the page's locks and the render thread's), and the last write of each path is the
// one the copy holds.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "../OptionsFrameFixture.h"
#include "LM.PresentationsRenderer.h"
#include "LMctrl.PresentationWin.FMX.h"

namespace {

using lmrtest::Num;
using lmrtest::OptionsFrameQt;

class OptionsFrameThreads : public OptionsFrameQt {};

TEST_F(OptionsFrameThreads, WritesWhileThePreviewPaints) {
#if defined(__SANITIZE_THREAD__)
  // Under the thread sanitizer a paint of the form on the software canvas takes seconds, and
  // longer with each one (the sanitizer's check of the Qt pool threads' earlier reads of the
  // form's picture): the form stays hidden, as the message-list stress's does, and the
  // preview's renderer paints its target alone.
  ShowPage = false;
#endif
  bool Ok = false;
  TFrame_Options* F = InitPage(fotLive, &Ok);
  ASSERT_TRUE(Ok);
  TkvPresentationsRenderer* R = F->FramePreviewOutput()->PresentationWin()->Renderer();
  ASSERT_NE(R, nullptr);
  TkvSlideElement* Song = F->PrevSongElement();
  TkvSlideElement* Next = F->PrevNextItemElement();
  ASSERT_NE(Song, nullptr);

  lmrtest::TPaintRequester Painter({R});
  const auto Start = std::chrono::steady_clock::now();
#if defined(__SANITIZE_THREAD__)
  // Each round costs many times as much under the thread sanitizer: fewer rounds.
  constexpr int32_t Rounds = 60;
#else
  constexpr int32_t Rounds = 300;
#endif
  for (int32_t I = 0; I < Rounds; ++I) {
    const bool Saved = F->LockPreviewOutput();
    F->SetElementTextStyleValue(Song, nullptr, 101, u"Font_Size", dtNumeric, Variant(0.05 + I * 1e-4));
    F->SetElementTextStyleValue(Next, nullptr, 400, u"Font_Size", dtNumeric, Variant(0.02 + I * 1e-4));
    F->UnLockPreviewOutput(Saved);
    // The theme path as the window takes it: inside the page's presentation locks.
    F->LockPresentations();
    F->SetGlobalStylePropertyValue(u"U", u"Test_Section", u"Value", dtInt, Variant(I));
    F->UnLockPresentations();
    F->SetProfileStylePropertyValue(u"Test_Section", u"Value", dtInt, Variant(I));
    if (I % 50 == 0) {
      F->UpdatePreview();
      Pump();
    }
  }
  const auto Elapsed = std::chrono::steady_clock::now() - Start;
  Painter.Stop();
  EXPECT_LT(Elapsed, std::chrono::seconds(120)) << "the writes end within the bound";
  EXPECT_GT(Painter.Requests(), 0);
  EXPECT_EQ(F->LockPreviewOutputCount(), 0);
  EXPECT_NEAR(Num(Song->GetStylePropertyValue(u"Text_Style_101", u"Font_Size")), 0.05 + (Rounds - 1) * 1e-4, 1e-9);
  EXPECT_EQ(Num(F->PrevGlobalTheme()->GetGlobalStylePropertyValue(u"P", u"Test_Section", u"Value")), Rounds - 1);
}

}  // namespace
