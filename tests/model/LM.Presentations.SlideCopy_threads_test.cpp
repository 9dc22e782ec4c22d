#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "LM.Presentations.h"
#include "ModelTestSupport.h"
#include "TestShowController.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TModelController;

// What a render pass reads of a presentation's slides: every element's rectangle and a value
// resolved along its master chain.
int64_t ReadSlides(TkvPresentation* P) {
  int64_t Seen = 0;
  for (int32_t I = 0; I < P->SlideList()->Count(); ++I) {
    TkvSlide* S = P->SlideList()->Items(I);
    for (int32_t E = 0; E < S->ElementCount(); ++E) {
      TkvSlideElement* El = S->Elements(E);
      Seen += El->Dims().Width > 0 ? 1 : 0;
      Seen += El->GetStylePropertyValue(u"Border", u"Size").AsInteger() >= 0 ? 1 : 0;
    }
  }
  return Seen;
}

void Fill(TkvPresentation* P, int32_t Elements) {
  for (int I = 0; I < 3; ++I) {
    TkvSlide* S = AddSlide(P);
    for (int32_t E = 0; E < Elements; ++E) {
      TkvSlideElement* El = S->CreateElement(etText, -1);
      El->SetUID(S->NextUID(u"TEXT"));
      El->SetPositionLow(0.1f, 0.1f, 0.5f, 0.5f);
    }
  }
}

// Two threads copy slides between the presentations of two controllers, one each way, while
// both controllers' render threads read the slides they show. A copy holds both controllers'
// locks through the paired lock, so neither render thread sees a half-made slide and the two
// copying threads never wait for each other's second lock while holding their first.
TEST(SlideCopyThreads, SlidesAreCopiedBothWaysBetweenTwoControllersWhileBothRender) {
  TModelController SC1;
  TModelController SC2;
  TkvPresentation* P1 = SC1.List()->CreatePresentation(ptSong);
  TkvPresentation* P2 = SC2.List()->CreatePresentation(ptSong);
  Fill(P1, 2);
  Fill(P2, 4);
  std::atomic<int64_t> Reads1{0}, Reads2{0};
  SC1.OnRender = [&] { Reads1.fetch_add(ReadSlides(P1) > 0 ? 1 : 0); };
  SC2.OnRender = [&] { Reads2.fetch_add(ReadSlides(P2) > 0 ? 1 : 0); };
  std::atomic<bool> Stop{false};
  std::thread Render1([&] {
    while (!Stop.load()) ASSERT_TRUE(SC1.RenderOnce());
  });
  std::thread Render2([&] {
    while (!Stop.load()) ASSERT_TRUE(SC2.RenderOnce());
  });
  constexpr int Rounds = 150;
  auto Copier = [](TkvPresentation* From, TkvPresentation* To) {
    for (int R = 0; R < Rounds; ++R) {
      TkvSlide* Dest = To->SlideList()->Items(R % 3);
      TkvSlide* Src = From->SlideList()->Items((R + 1) % 3);
      Dest->Assign(Src, {patWantTheme, patSelectionCopy});
    }
  };
  std::thread Forth(Copier, P1, P2);
  std::thread Back(Copier, P2, P1);
  Forth.join();
  Back.join();
  // Both render threads have read after the copies.
  for (std::atomic<int64_t>* Count : {&Reads1, &Reads2}) {
    const int64_t Seen = Count->load();
    while (Count->load() == Seen) std::this_thread::yield();
  }
  Stop.store(true);
  Render1.join();
  Render2.join();
  SC1.OnRender = nullptr;
  SC2.OnRender = nullptr;
  // Every slide is a whole copy of some slide: its two defaults and the copied elements.
  for (TkvPresentation* P : {P1, P2})
    for (int32_t I = 0; I < P->SlideCount(); ++I) {
      const int32_t N = P->Slides(I)->ElementCount();
      EXPECT_TRUE(N == 4 || N == 6) << N;
      EXPECT_EQ(P->Slides(I)->Presentation(), P);
    }
}

}  // namespace
