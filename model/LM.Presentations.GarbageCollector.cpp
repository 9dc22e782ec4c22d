#include "LM.Presentations.h"

namespace {

TkvGarbageCollector* Collector() {
  static const TThreadPtr<TkvGarbageCollector> Instance = TThread::Create<TkvGarbageCollector>();
  return Instance.get();
}

}  // namespace

void TkvGarbageCollector::Delete(TObject* aObject) {
  if (aObject == nullptr) return;
  // Enqueue refuses a full queue instead of waiting for room: a caller holding a controller
  // or list lock must not wait for the collector, which may be freeing data that takes them.
  if (!Collector()->Enqueue(TOmniMessage(DeleteMsgID, TOmniValue(aObject)))) delete aObject;
}

void TkvGarbageCollector::ProcessMessage(const TOmniMessage& Msg) {
  if (Msg.MsgID != DeleteMsgID) return;
  delete Msg.MsgData.AsObject();
}
