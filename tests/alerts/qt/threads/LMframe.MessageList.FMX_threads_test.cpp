// The message list frame under the Qt host while a render thread runs passes on the live
// running list: every pass counts an alert down and announces the change on the render
// thread, while the main thread rebuilds the rows, clicks plus and minus and removes rows.
// No change reaches a freed row (the sanitizers would see it), and the rows end showing the
// list's counts.
#include "LMframe.MessageList.FMX.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "../AlertListsQtFixture.h"
#include "KV.AdvEditRTF.h"
#include "LM.MessageAlertsItem.h"

namespace {

class MessageListThreadsQt : public lmrtest::AlertListsQt {};

TEST_F(MessageListThreadsQt, RenderPassesBesideRebuildsClicksAndRemovals) {
#if defined(__SANITIZE_THREAD__)
  // Under the thread sanitizer a paint of the form on the software canvas takes seconds (each
  // pixel's blend is instrumented), and every change the render thread announces asks for
  // one: the form stays hidden, so the rows are rebuilt, clicked and removed unpainted; and
  // fewer rounds, since each costs many times what it does uninstrumented.
  constexpr bool kShow = false;
  constexpr int kRounds = 60;
#else
  constexpr bool kShow = true;
  constexpr int kRounds = 200;
#endif
  TFrame_MessageList* Frame = TFrame_MessageList::Create(Form.get());
  Frame->SetParent(Form.get());
  Frame->SetAlign(TAlignLayout::Client);
  Frame->SetAlertType(atLive);
  if (kShow)
    ShowForm();
  else
    Pump();
  TkvMessageAlerts* Live = GetMessageAlerts(atLive);
  for (int I = 0; I < 4; ++I) Live->AddMessageAlert(u"A" + IntToStr(I), PlainTextToRTF(u"a"), 1000000, nullptr);
  Pump();

  std::atomic<bool> Stop{false};
  std::atomic<bool> Done{false};
  std::atomic<int64_t> Passes{0};
  std::thread Render([&] {
    while (!Stop.load()) {
      Ref<IkvMessageAlertItemBase> M = Live->GetNextMessage();
      if (!M) {
        std::this_thread::yield();
        continue;
      }
      M->SetScrolling(true);
      M->FinishedScrolling();
      ++Passes;
      // About one pass per frame of a fast output.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    Done = true;
  });

  int Added = 4;
  for (int Round = 0; Round < kRounds; ++Round) {
    if (Frame->Count() > 0) {
      Frame->SetSelectedIndex(0);
      TFrame_MessageListItem* Row = Frame->FrameList()->Items(0);
      Ref<IkvMessageAlertItem> A = Row->MessageItem();
      Frame->button_plusClick(nullptr);
      Frame->button_plusClick(nullptr);
      Frame->button_minusClick(nullptr);
      if (Round % 7 == 0) Frame->RemMessageID(Row);
    }
    if (Round % 3 == 0) Frame->FrameList()->AddItems();
    if (Round % 5 == 0) Live->AddMessageAlert(u"A" + IntToStr(Added++), PlainTextToRTF(u"b"), 1000000, nullptr);
    Pump();
  }
  Stop = true;
  // The render thread may wait for the main thread to drain the dispatcher's queue.
  while (!Done.load()) Pump();
  Render.join();
  Pump();
  EXPECT_GT(Passes.load(), 0);
  // The rows show the list as it ended.
  EXPECT_EQ(Frame->Count(), Live->Count());
  for (int32_t I = 0; I < Frame->Count(); ++I) {
    TFrame_MessageListItem* Row = Frame->FrameList()->Items(I);
    EXPECT_EQ(Row->FTextCount->Text(), IntToStr(Row->MessageItem()->RepeatCount()));
  }
}

}  // namespace
