// The slide's text tools on one thread while the controller's prepare thread prepares the same
// texts and its render thread reads their textures, on a real GL context: the commands hold the
// controller's lock, so every prepare sees a whole command, and the texts settle on the last.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "LM.Presentations.h"
#include "LM.PresentationsDefaults.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.SlideElementText.h"
#include "ModelTestSupport.h"
#include "System.Classes.h"
#include "TestShowController.h"
#include "TestWait.h"

namespace {

// Builds a one-paragraph text with explicit font attributes on its run. The run and the paragraph
// carry the same style number, so with 101 the text belongs to the style that the theme checks at
// the end read through TextStyleKey(101).
std::unique_ptr<TaeTextData> Line(const String& Text, int32_t Style) {
  TaeTextAttributes A;
  A.SetFont(u"DejaVu Sans");
  A.SetSize(40);
  A.SetColor(0xFFFFFF);
  A.SetBoldOff();
  auto D = std::make_unique<TaeTextData>();
  TaeRawParagraph* P = D->NewParagraph(-1, paNew);
  P->AppendText(Text, &A, false);
  TaeTextAttributes* Run = P->RunAttributeList().GetRunAttributes(0);
  Run->Assign(A);
  Run->SetTemplateStyle(Style);
  P->SetTemplateStyleNo(Style);
  return D;
}

TkvTextResource* TextOf(TkvSlideElement* E) {
  return dynamic_cast<TkvTextResource*>(E->ForegroundPainter()->Resource());
}

}  // namespace

TEST(SlideTextAttributesThreads, CommandsWhileThePrepareAndRenderThreadsWork) {
  lmrtest::TTestRenderer Renderer;
  ASSERT_TRUE(Renderer.FContext);
  lmrtest::TModelController SC(&Renderer);
  SC.SetSizes(1280, 720);
  SC.FDisplayMode = dmEdit;
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  TkvSlide* S = lmrtest::AddSlide(P, u"S");
  auto* Theme = new TkvPresentation(P->Themes(), ptTheme);
  Theme->SetUID(u"THEME");
  TkvSlide* TS = lmrtest::AddSlide(Theme, u"SONG");
  std::vector<TkvSlideElement*> Texts;
  // S stands twice in the list, so Texts[0] and Texts[1] are on the presentation's slide and
  // Texts[2] is on the theme's; the checks at the end index by this order.
  for (TkvSlide* On : {S, S, TS}) {
    TkvSlideElement* E = TkvPresentationsLoaderOps::CreateTextElement(On, On->NextUID(u"CONTENT_SONG"));
    TextOf(E)->SetTextFromTextData(*Line(u"Amazing grace", 101));
    // The data has to exist before a pass starts, because both callbacks use
    // ExistingResourceData() without a null test.
    E->ForegroundPainter()->InitResourceData();
    ASSERT_NE(TextOf(E)->ExistingResourceData(), nullptr);
    E->SetInternalSelected(true);
    Texts.push_back(E);
  }
  std::atomic<int32_t> Prepares{0};
  SC.OnPrepare = [&] {
    for (TkvSlideElement* E : Texts) {
      TkvTextResource* T = TextOf(E);
      Prepares += T->ExistingResourceData()->Prepare(true, E, T);
    }
  };
  SC.OnRender = [&] {
    for (TkvSlideElement* E : Texts) {
      TkvTextResourceData* Data = TextOf(E)->ExistingResourceData();
      // The texture is read under the data's own lock, as the prepare thread may be replacing it;
      // the value itself is not needed.
      Data->Lock();
      (void)Data->Texture();
      Data->UnLock();
    }
  };
  // Asserted before the editor thread starts, so a failure can still return from the test without
  // leaving a joinable thread behind.
  ASSERT_TRUE(SC.PrepareOnce());

  constexpr int32_t Rounds = 200;
  std::atomic<bool> Stop{false};
  std::thread Editor([&] {
    for (int32_t I = 0; I < Rounds; ++I) {
      const bool Bold = I % 2 == 0;
      S->SetSelectedTextAttribute(0, avBold, Variant(Bold));
      S->SetSelectedTextAttribute(0, avSize, Variant(20.0 + I % 7));
      TS->SetSelectedTextAttribute(0, avBold, Variant(Bold));
      TS->SetSelectedTextAttribute(0, avShadowOffset, Variant(double(I)));
      (void)S->CanFontSizeDec();
      TaeTextAttributes Sel;
      TaeParagraphAttributes Para;
      S->GetSelectedTextAttributes(Sel, Para);
      std::this_thread::yield();
    }
    // Set after the last command, so the loop below keeps passes running during every round.
    Stop = true;
  });
  bool Passes = true;
  while (!Stop && Passes) {
    Passes = SC.PrepareOnce() && SC.RenderOnce();
    CheckSynchronize();
  }
  // A failed pass is kept in Passes and asserted only after the join: ASSERT_TRUE returns, and
  // destroying a joinable std::thread ends the program.
  Editor.join();
  ASSERT_TRUE(Passes);
  EXPECT_GT(Prepares.load(), 0);

  // The last round: plain text at 26 pt in the presentation, the theme's style not bold with
  // its shadow at 199 pixels.
  for (TkvSlideElement* E : {Texts[0], Texts[1]}) {
    const TaeTextAttributes* A =
        TextOf(E)->SharedData()->TextData()->Paragraphs(0)->RunAttributeList().GetRunAttributes(0);
    EXPECT_FALSE(A->IsBold());
    EXPECT_FLOAT_EQ(A->Size(), 20 + (Rounds - 1) % 7);
  }
  EXPECT_FALSE(Texts[2]->GetTextStylePropertyValue(TextStyleKey(101), u"Font_Bold").AsBoolean());
  EXPECT_NEAR(Texts[2]->GetTextStylePropertyValue(TextStyleKey(101), u"Shadow_Offset").AsDouble(),
              (Rounds - 1) / double(P->TargetArea()), 1e-12);
  // Every text settles prepared on its last state.
  ASSERT_TRUE(lmrtest::WaitUntil([&] {
    if (!SC.PrepareOnce()) return false;
    for (TkvSlideElement* E : Texts)
      if (!TextOf(E)->ExistingResourceData()->Prepared() || TextOf(E)->WaitingOnThread()) return false;
    return true;
  }));
  // The callbacks capture locals declared after SC, which are destroyed before it, so they are
  // taken off while those locals still live.
  SC.OnPrepare = nullptr;
  SC.OnRender = nullptr;
  for (TkvSlideElement* E : Texts) TextOf(E)->ExistingResourceData()->FreeResourceData();
}
