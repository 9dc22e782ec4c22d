// The render thread asks the running list for its message on every paint, marks it scrolling
// and ends passes, while the main thread adds, removes, chooses next and priority and moves a
// duration item's count: no plus, minus or pass is lost.
#include "LM.MessageAlerts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "KV.AdvEditRTF.h"
#include "System.Thread.h"
#include "TestWait.h"

TEST(RunningAlertsThreads, RenderPassesAndOperatorChangesKeepExactCounts) {
  TkvMessageAlerts List;
  constexpr int32_t Start = 1000000;
  List.AddMessageAlert(u"D", PlainTextToRTF(u"counted"), Start, nullptr);
  Ref<IkvMessageAlertItem> D = List.ItemByID(u"D");
  std::atomic<bool> Stop{false};
  std::atomic<int64_t> Passes{0};
  std::thread Render([&] {
    uint32_t Frame = 0;
    while (!Stop.load()) {
      Ref<IkvMessageAlertItemBase> Item = List.GetNextMessage();
      if (!Item) continue;
      Item->SetScrolling(true);
      if (++Frame % 3 == 0) {
        if (Item.get() == static_cast<IkvMessageAlertItemBase*>(D.get())) Passes.fetch_add(1);
        Item->FinishedScrolling();
        List.GetNextMessage();
      }
      if (Frame % 97 == 0) List.ResetCurrent();
      List.Showing();
    }
  });
  // The render thread is running passes before the operator starts.
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return Passes.load() > 0; }));
  std::mt19937 Rng(7);
  int64_t Plus = 0, Minus = 0;
  for (int32_t I = 0; I < 3000; ++I) {
    const String ID = u"M" + IntToStr(int32_t(Rng() % 5));
    switch (Rng() % 7) {
      case 0: List.AddMessageAlert(ID, PlainTextToRTF(ID), int32_t(Rng() % 3), nullptr); break;
      case 1: List.RemoveMessageAlert(ID); break;
      case 2:
        if (auto Item = List.ItemByID(ID)) Item->SetNext(true);
        break;
      case 3: D->SetPriority(Rng() % 2 == 0); break;
      case 4:
        D->AdjustRepeatCount(+1, 1);
        ++Plus;
        break;
      case 5:
        D->AdjustRepeatCount(-1, 1);
        ++Minus;
        break;
      default: List.SetVisible(Rng() % 4 != 0); break;
    }
    CheckSynchronize();
  }
  Stop.store(true);
  Render.join();
  CheckSynchronize();
  EXPECT_EQ(int64_t(D->RepeatCount()), Start - Passes.load() + Plus - Minus);
  EXPECT_NE(List.IndexOfID(u"D"), -1);
}

// The items a render pass changes are told once the list's lock is free: a row told of the
// change reads the list from the main thread, and when the dispatcher's queue is full the
// render thread waits there for the main thread (a lock held across the telling would hold
// both threads for good). Here another thread reads the list while the item is told.
TEST(RunningAlertsThreads, ARenderPassTellsItsItemsWithTheListsLockFree) {
  TkvMessageAlerts List;
  List.AddMessageAlert(u"A", PlainTextToRTF(u"a"), 5, nullptr);
  List.AddMessageAlert(u"B", PlainTextToRTF(u"b"), 5, nullptr);
  std::atomic<int32_t> Told{0}, ReadWhileTold{0};
  // Joined once the pass is over: a reader the lock holds ends when the pass lets it go.
  std::vector<std::thread> Readers;
  for (const char16_t* ID : {u"A", u"B"})
    List.ItemByID(ID)->SetOnChange([&](TObject*) {
      ++Told;
      auto Read = std::make_shared<std::atomic<bool>>(false);
      Readers.emplace_back([&List, Read] {
        (void)List.Count();
        *Read = true;
      });
      if (lmrtest::WaitUntil([&] { return Read->load(); }, std::chrono::seconds(5))) ++ReadWhileTold;
    });
  std::thread Render([&] {
    for (int32_t Pass = 0; Pass < 4; ++Pass) {
      Ref<IkvMessageAlertItemBase> Item = List.GetNextMessage();
      if (!Item) continue;
      Item->SetScrolling(true);
      Item->FinishedScrolling();
    }
  });
  Render.join();
  for (std::thread& R : Readers) R.join();
  CheckSynchronize();
  EXPECT_GT(Told.load(), 0);
  EXPECT_EQ(ReadWhileTold.load(), Told.load());
  for (const char16_t* ID : {u"A", u"B"}) List.ItemByID(ID)->SetOnChange(nullptr);
}
