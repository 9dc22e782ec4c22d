// The global label set read by threads that colour and parse labels while it is refilled.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "LM.LabelInfo.h"

namespace {

void FillSet(TlmLabelInfos& Labels, TAlphaColor BK) {
  Labels.AddLabelInfo(u"Verse", BK, 0xFFFFFFFF, TlmLabelInfos::GetBKColorDK(BK), 0, u"86");
  Labels.AddLabelInfo(u"Chorus", BK, 0xFFFFFFFF, TlmLabelInfos::GetBKColorDK(BK), 0, u"67");
  Labels.AddLabelInfo(u"<other>", BK, 0xFFFFFFFF, 0, 0, u"");
  Labels.AddLabelInfo(u"<scripture>", BK, 0xFFFFFFFF, 0, 0, u"83");
}

TEST(LMLabelInfoThreads, ReadersParseWhileTheSetIsRefilled) {
  TlmLabelInfos Saved;
  Saved.TakeList(GetLabelInfos());
  FillSet(GetLabelInfos(), 0xFF3366FF);

  constexpr int Readers = 4;
  std::latch Start(Readers + 1);
  std::atomic<bool> Stop{false};
  std::atomic<int> BadNames{0};
  std::vector<std::thread> Threads;
  for (int T = 0; T < Readers; ++T) {
    Threads.emplace_back([&, T] {
      Start.arrive_and_wait();
      const Char* Lines[] = {u"Verse 2", u"Refrein", u"Chorus (x2)", u"Amazing grace", u"Interlude 3"};
      int Round = 0;
      while (!Stop.load(std::memory_order_relaxed)) {
        const Char* Line = Lines[(Round++ + T) % 5];
        String ShortCut, Number;
        auto L = ParseLabelInfo(Line, Round % 7 == 0 ? 202 : 0, ShortCut, Number, T % 2 == 0, true);
        // Whatever state the set is in, a found label carries a name.
        if (L && L->LabelName.empty()) BadNames.fetch_add(1);
        for (const auto& [Name, Info] : GetLabelInfos().ToArray(lisfLargestFirst))
          if (Name != Info.LabelName) BadNames.fetch_add(1);
        (void)TlmLabelInfos::GetBKColorDK(L ? L->FBKColor[0] : 0);
        (void)GetEmptyLabelInfo();
      }
    });
  }
  Start.arrive_and_wait();
  for (int I = 0; I < 500; ++I) {
    TlmLabelInfos Fresh;
    FillSet(Fresh, 0xFF000000u + TAlphaColor(I));
    GetLabelInfos().TakeList(Fresh);
    GetLabelInfos().AddLabelInfo(u"Bridge", 0xFF800080, 0xFFFFFFFF, 0, 0, u"66");
    EXPECT_EQ(Fresh.Count(), 0);
  }
  Stop = true;
  for (std::thread& T : Threads) T.join();
  EXPECT_EQ(BadNames.load(), 0);
  EXPECT_EQ(GetLabelInfos().Count(), 5);
  // Back through a set filled label by label: taking Saved straight back would lock the two
  // sets in the other order than the save did, which the sanitizer reports as a deadlock.
  TlmLabelInfos Back;
  for (const auto& [Name, Info] : Saved.ToArray())
    Back.AddLabelInfo(Name, Info.FBKColor[0], Info.FTXColor[0], Info.FBKColor[1], Info.FTXColor[1], Info.ShortCut);
  GetLabelInfos().TakeList(Back);
}

}  // namespace
