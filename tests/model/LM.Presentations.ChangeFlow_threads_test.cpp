// Change flow across threads: the controller's threads read a slide's revision stamps without a
// lock while the interface thread changes the slide and its master; the render thread's alert
// refresh and the interface thread's edits meet in one batch of the slide.
#include "LM.Presentations.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ModelTestSupport.h"
#include "TestShowController.h"
#include "TestWait.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TModelController;

// Each round the interface thread makes one change (to the slide, its master slide, the
// master's thumbnail or the master's element that an element of the slide follows), then
// three readers read the slide's layout and thumbnail stamps at once. A spoil gives exactly one
// fresh stamp: every reader sees the stamp before the change or the one new stamp the slide
// settles on, and only a change of the layout gives a new layout stamp.
TEST(ChangeFlowThreads, ReadersSeeOneFreshStampPerChangeWhileTheInterfaceThreadEdits) {
  TModelController SC;
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  TkvPresentation* Theme = P->Themes()->CreatePresentation(ptSongTheme);
  TkvSlide* Master = AddSlide(Theme, u"MASTER");
  TkvSlide* S = AddSlide(P, u"S");
  Master->AddChildSlide(S);
  TkvSlideElement* ME = Master->CreateElement(etText, -1);
  ME->SetUID(u"TITLE");
  TkvSlideElement* E = S->CreateElement(etText, -1);
  E->SetUID(u"TITLE");
  E->SetMasterElement(ME);

  constexpr int Readers = 3;
  constexpr int Rounds = 400;
  struct TRead {
    int64_t Layout = 0, Thumb = 0;
  };
  std::vector<TRead> Reads(Readers);
  std::barrier Start(Readers + 1);
  std::barrier Done(Readers + 1);
  std::vector<std::thread> Threads;
  for (int R = 0; R < Readers; ++R)
    Threads.emplace_back([&, R] {
      for (int Round = 0; Round < Rounds; ++Round) {
        Start.arrive_and_wait();
        Reads[size_t(R)] = {S->LayoutRev(), S->ThumbDesiredRev()};
        Done.arrive_and_wait();
      }
    });

  int Bad = 0;
  for (int Round = 0; Round < Rounds; ++Round) {
    const int64_t OldLayout = S->LayoutRev();
    const int64_t OldThumb = S->ThumbDesiredRev();
    const int Kind = Round % 4;
    switch (Kind) {
      case 0: S->Changed(); break;
      case 1: Master->Changed(); break;
      case 2: Master->ThumbnailChanged(); break;
      default: ME->Changed(); break;
    }
    Start.arrive_and_wait();
    Done.arrive_and_wait();
    const int64_t Layout = S->LayoutRev();
    const int64_t Thumb = S->ThumbDesiredRev();
    const bool LayoutChanges = Kind != 2;
    if (LayoutChanges != (Layout != OldLayout) || Thumb == OldThumb) ++Bad;
    for (const TRead& Read : Reads) {
      if (Read.Layout != OldLayout && Read.Layout != Layout) ++Bad;
      if (Read.Thumb != OldThumb && Read.Thumb != Thumb) ++Bad;
    }
  }
  for (std::thread& T : Threads) T.join();
  EXPECT_EQ(Bad, 0);
  E->SetMasterElement(nullptr);
  Master->RemoveChildSlide(S);
}

// The interface thread holds the slide's batch open while it edits under the controller's lock
// and the render thread's passes refresh an alert on the slide (a repaint and a change): when
// the batch closes the controller hears one repaint and one change, and nothing before.
TEST(ChangeFlowThreads, TheRenderThreadsRefreshAndTheInterfaceThreadsEditsShareOneBatch) {
  TModelController SC;
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  TkvSlide* S = AddSlide(P, u"S");
  TkvSlideElement* Alert = S->CreateElement(etText, -1);
  Alert->SetUID(u"MESSAGE_ALERT");
  TkvSlideElement* Text = S->CreateElement(etText, -1);
  SC.GoLive(lsSlide, S, false, true);
  SC.ClearCalls();

  std::atomic<int> Refreshes{0};
  SC.OnRender = [&] {
    Alert->Invalidate1();
    Alert->Changed();
    Refreshes.fetch_add(1);
  };
  std::atomic<bool> Stop{false};
  S->BeginUpdate();
  std::thread RenderDriver([&] {
    while (!Stop.load()) ASSERT_TRUE(SC.RenderOnce());
  });
  for (int Round = 0; Round < 300; ++Round) {
    P->Lock();
    Text->SetPositionLow(0.1f, 0.01f * float(Round % 50), 0.5f, 0.2f);
    Text->Changed();
    Text->Invalidate1();
    P->UnLock();
  }
  // A refresh after the last edit.
  const int Seen = Refreshes.load();
  EXPECT_TRUE(lmrtest::WaitUntil([&] { return Refreshes.load() > Seen + 1; }));
  Stop.store(true);
  RenderDriver.join();
  SC.OnRender = nullptr;
  EXPECT_TRUE(SC.CallNames().empty());
  S->EndUpdate();
  EXPECT_EQ(SC.CallNames(), (std::vector<std::string>{"Invalidate", "RepaintIfSlideChanged"}));
  std::set<std::thread::id> From;
  for (const lmrtest::TTestControllerCall& Call : SC.Calls()) From.insert(Call.Thread);
  EXPECT_EQ(From, std::set<std::thread::id>{std::this_thread::get_id()});
}

}  // namespace
