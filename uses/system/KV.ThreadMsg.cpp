#include "KV.ThreadMsg.h"

TkvThreadMsg::TkvThreadMsg() : TkvThreadLoop(true) { SetPriority(tpNormal); }

TkvThreadMsg::~TkvThreadMsg() = default;

void TkvThreadMsg::Add(const std::shared_ptr<TkvMsgObject>& Entry, bool Unique) {
  std::shared_ptr<TkvMsgObject> Removed;
  {
    std::lock_guard<std::recursive_mutex> L(FLock);
    if (Unique) {
      for (auto It = FMsgList.begin(); It != FMsgList.end(); ++It) {
        if ((*It)->Proc.SameCode(Entry->Proc)) {
          Removed = std::move(*It);
          FMsgList.erase(It);
          break;
        }
      }
    }
    FMsgList.push_back(Entry);
  }
  // A caller waiting for the removed call is released: the new call stands in for it.
  if (Removed && Removed->Event) Removed->Event->SetEvent();
  UnPauseThread();
}

void TkvThreadMsg::RunNoWait(TkvThreadMsgMethod Proc, bool Unique) {
  auto Entry = std::make_shared<TkvMsgObject>();
  Entry->Proc = std::move(Proc);
  Add(Entry, Unique);
}

void TkvThreadMsg::RunWait(TkvThreadMsgMethod Proc, bool Unique) {
  auto Entry = std::make_shared<TkvMsgObject>();
  Entry->Proc = std::move(Proc);
  Entry->Event = Ref<IkvEventObj>(new TkvEventObj(false));
  TkvEventObjArray Events;
  Events[0] = Entry->Event;
  Events[1] = AbortEvent();
  Add(Entry, Unique);
  // Only what this call holds is used from here on: the entry and both events stay valid
  // whatever the thread does with its list.
  TkvEventObj::WaitForMultipleObjects(2, Events, false, INFINITE);
}

int32_t TkvThreadMsg::IndexOfMsg(const TkvThreadMsgMethod& Proc) {
  std::lock_guard<std::recursive_mutex> L(FLock);
  for (size_t i = 0; i < FMsgList.size(); ++i)
    if (FMsgList[i]->Proc.SameCode(Proc)) return static_cast<int32_t>(i);
  return -1;
}

void TkvThreadMsg::DoLoop() {
  for (;;) {
    std::shared_ptr<TkvMsgObject> Entry;
    {
      std::lock_guard<std::recursive_mutex> L(FLock);
      if (FMsgList.empty()) return;
      Entry = std::move(FMsgList.front());
      FMsgList.pop_front();
    }
    // Terminated: the call does not run; a waiter is released by the abort event.
    if (Terminated()) return;
    try {
      if (Entry->Proc) Entry->Proc();
    } catch (...) {
      // The calls behind it still run.
    }
    if (Entry->Event) Entry->Event->SetEvent();
    Entry.reset();
    if (Terminated()) return;
  }
}
