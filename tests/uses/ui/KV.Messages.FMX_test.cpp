/*
 * Sends redraw messages through the global message manager to one receiver and checks in which
 * Boolean its answer arrives.
 */
#include "KV.Messages.FMX.h"

#include <gtest/gtest.h>

namespace {

// A receiver that acted sets the result: the caller's Boolean when given, else the
// message's own.
TEST(KvMessages, RedrawMessageResultGoesWhereTheSenderAsked) {
  TMessageManager& M = TMessageManager::DefaultManager();
  TFmxObject Parent(nullptr);
  int32_t Id = M.SubscribeToMessage<TkvSetRedrawMessage>([&](TObject*, TMessageBase* Msg) {
    auto* R = static_cast<TkvSetRedrawMessage*>(Msg);
    // Both the parent and the flag must match before the receiver answers; it writes through Value
    // without knowing whose Boolean that is.
    if (R->ParentControl == &Parent && R->RedrawFlag == TkvSetRedrawFlag::Lock) *R->Value() = true;
  });
  bool Mine = false;
  TkvSetRedrawMessage WithPointer(&Parent, TkvSetRedrawFlag::Lock, &Mine);
  M.SendMessage(nullptr, WithPointer);
  EXPECT_TRUE(Mine);
  // The caller's variable took the answer, so the message's own one stays untouched.
  EXPECT_FALSE(WithPointer.FTempResult);
  TkvSetRedrawMessage Own(&Parent, TkvSetRedrawFlag::Lock);
  M.SendMessage(nullptr, Own);
  EXPECT_TRUE(Own.FTempResult);
  TkvSetRedrawMessage Other(nullptr, TkvSetRedrawFlag::IsLocked);
  M.SendMessage(nullptr, Other);
  EXPECT_FALSE(*Other.Result());
  // The receiver captures the local Parent by reference, so it must not stay subscribed after this
  // test.
  M.Unsubscribe<TkvSetRedrawMessage>(Id);
}

}  // namespace
