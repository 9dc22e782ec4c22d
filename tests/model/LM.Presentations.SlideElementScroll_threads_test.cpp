// The render thread reads an element's scroll positions (under the controller's lock, as the
// painter does) while the user-interface thread changes its speed, direction and scrolling.
#include "LM.Presentations.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "LM.PresentationsLoaderOps.h"
#include "ModelTestSupport.h"
#include "TestShowController.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TModelController;

}  // namespace

TEST(ScrollThreads, PositionsReadWhileSpeedAndDirectionChange) {
  TModelController SC;
  SC.SetOutputSize(TRect(0, 0, 1920, 1080));
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  TkvPresentation* Global = P->Themes()->CreatePresentation(ptSongTheme);
  Global->SetUID(u"GLOBAL");
  TkvSlide* S = AddSlide(P);
  TkvSlideElement* Content = TkvPresentationsLoaderOps::CreateTextElement(S, u"CONTENT");
  TkvSlideElement* Message = TkvPresentationsLoaderOps::CreateTextElement(S, u"MESSAGE_ALERT");
  std::atomic<bool> Done{false};
  std::atomic<int64_t> Reads{0};
  std::atomic<bool> Finite{true};
  std::thread Render([&] {
    while (!Done.load()) {
      TkvShowControllerLock Lock(&SC);
      for (TkvSlideElement* E : {Content, Message}) {
        const float X = E->ScrollPos(), Y = E->ScrollVPos();
        if (!std::isfinite(X) || !std::isfinite(Y)) Finite.store(false);
      }
      Reads.fetch_add(1);
    }
  });
  const TkvScrollDir Dirs[] = {kvHorz, kvVert, kvStatic, kvNone};
  for (int32_t I = 0; I < 2000; ++I) {
    TkvSlideElement* E = I % 2 ? Message : Content;
    E->SetScrollSpeed(I % 160);
    E->SetScrollDir(Dirs[I % 4]);
    E->SetScrolling(I % 3 != 0);
    if (I % 7 == 0) E->RebaseScrollPos();
    if (I % 11 == 0) E->SetScrollCompleted(true);
  }
  // Let the reader have its turn before stopping it.
  const int64_t Seen = Reads.load();
  while (Reads.load() < Seen + 2) std::this_thread::yield();
  Done.store(true);
  Render.join();
  EXPECT_TRUE(Finite.load());
  EXPECT_GT(Reads.load(), 0);
}
