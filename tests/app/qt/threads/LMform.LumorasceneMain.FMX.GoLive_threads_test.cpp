// Going live again and again while the outputs work: two songs go live in turn, 200 times (60
// under the thread sanitizer), while the live, alternate and fold-back controllers prepare and
// paint on their threads and the shared controller builds slide pictures for the remote
// clients on its handle's thread.
#include "LMform.LumorasceneMain.FMX.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>

#include "../GoLiveFixture.h"
#include "LM.ShowControllerShared.FMX.h"

namespace {

using lmrtest::RunUntil;
using MainWindowGoLiveThreads = lmrtest::GoLiveTest;

TEST_F(MainWindowGoLiveThreads, TwoSongsInTurnWhileTheOutputsPaintAndPicturesAreBuilt) {
  TkvPresentation* Songs[] = {MakeSong(u"Song A", 4), MakeSong(u"Song B", 3)};
  Form->SetAltEnabled(true);
  Form->SetFoldBackEnabled(true);
  Form->SetLiveShowing(true);
  TkvShowControllerShared* Shared = Form->ShowControllerShared();
  ASSERT_NE(Shared, nullptr);
  // Set before any request, and kept until the controller goes with the window.
  static std::atomic<int> Images;
  Images = 0;
  Shared->SetOnThreadNewImage([](TkvShowControllerShared*, TkvSlideThumbnailInfo*) { ++Images; });
  // A request is answered at once when another list's builder already holds that picture, and
  // the next go-live drops the builds still waiting: either counts as the controller's answer.
  int Served = 0;
  auto Request = [&](int Size) {
    if (TkvPresentation* Held = Shared->Presentation()) {
      TkvSlide* S = Held->CurrentSlide();
      if (Shared->RequestThumbnail(Held->dbid(), S ? S->RowID() : 0, float(Size))) ++Served;
    }
  };

#if defined(__SANITIZE_THREAD__)
  // Each go-live costs the instrumented build seconds on a busy machine.
  constexpr int kGoLives = 60;
#else
  constexpr int kGoLives = 200;
#endif
  for (int I = 0; I < kGoLives; ++I) {
    TkvPresentation* P = Songs[I % 2];
    P->SetCurrentSlideNumLow(1 + I % 3);
    Form->GoLivePresentation(P, false, false, false);
    ASSERT_EQ(Form->LockSlideSelector_LiveSelChange(), 0);
    Request(64 + I % 5);
    // Slide changes and the outputs' messages run between go-lives.
    QCoreApplication::processEvents();
    CheckSynchronize();
  }
  // No go-live follows this request, so it is served or built.
  Request(72);
  ASSERT_TRUE(RunUntil([&] { return Images > 0 || Served > 0; }, 20000)) << "the shared controller gave pictures";
  TkvPresentation* Last = Songs[(kGoLives - 1) % 2];
  for (TkvShowController* C : {Live(), Alt(), FoldBack()}) {
    ASSERT_NE(C->CurrentPresentation(), nullptr);
    EXPECT_EQ(C->CurrentPresentation()->UID(), Last->UID());
  }
  ASSERT_TRUE(RunUntil([&] {
    return Form->LastLiveHash() == TkvPresentationsLoader::PresentationToHash(Live()->CurrentPresentation());
  }, 20000));
  Form->SetLiveShowing(false);
  Form->SetAltEnabled(false);
  Form->SetFoldBackEnabled(false);
}

}  // namespace
