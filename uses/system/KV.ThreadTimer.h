// TkvThreadTimer: a timer whose OnTimer event fires on a thread of its own, named "ThreadTimer".
// Each interval counts from the moment the previous OnTimer call returned (or a setting
// changed), so the time between two firings is the interval plus the time the handler took.
// The thread lives from the first enable to the destruction of the timer. A timer must not be
// destroyed from its own OnTimer: the destruction waits for the timer thread to end.
#pragma once

#include "KV.ThreadMsg.h"
#include "System.Classes.h"

#include <cstdint>
#include <mutex>

class TkvThreadTimer : public TObject {
 public:
  // Interval 1000 ms, disabled, no thread.
  TkvThreadTimer();
  // Disables the timer, ends its thread and waits (without limit) until it has ended.
  ~TkvThreadTimer() override;
  TkvThreadTimer(const TkvThreadTimer&) = delete;
  TkvThreadTimer& operator=(const TkvThreadTimer&) = delete;

  bool Enabled() const;
  // Enabling the first time creates the timer thread; disabling keeps it, waiting.
  void SetEnabled(bool Value);
  uint32_t Interval() const;
  // A change restarts the running interval at once.
  void SetInterval(uint32_t Value);
  TNotifyEvent OnTimer() const;
  // Fired on the timer thread with the timer as sender. An exception from it is swallowed.
  void SetOnTimer(TNotifyEvent Value);

 private:
  // Runs on the timer thread until the thread is aborted.
  void TimerProc(TkvThreadMsg* Thread);
  // The end of the timer thread's run: forgets the thread, then sets FThreadDone.
  void ThreadEnded(TkvThreadMsg* Thread, const Ref<IkvEventObj>& Done);

  // FLock guards the fields below it.
  mutable std::mutex FLock;
  TkvThreadMsg* FThread = nullptr;  // frees itself when it ends
  bool FEnabled = false;
  uint32_t FInterval = 1000;
  TNotifyEvent FOnTimer;
  const Ref<IkvEventObj> FChangeEvent;
  // Reset while a timer thread exists, set when it has ended.
  const Ref<IkvEventObj> FThreadDone;
};
