#include "System.Messaging.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class TTextMessage : public TMessage<String> {
 public:
  using TMessage<String>::TMessage;
};
class TOtherMessage : public TMessage<int32_t> {
 public:
  using TMessage<int32_t>::TMessage;
};

class TTrackedMessage : public TMessage<int32_t> {
 public:
  explicit TTrackedMessage(bool* Deleted) : TMessage<int32_t>(1), FDeleted(Deleted) {}
  ~TTrackedMessage() override { *FDeleted = true; }

 private:
  bool* FDeleted;
};

TEST(MessageManagerTest, DeliversByExactClassInSubscriptionOrder) {
  TMessageManager M;
  std::vector<String> Got;
  TObject Sender;
  int32_t A = M.SubscribeToMessage<TTextMessage>([&](TObject* S, TMessageBase* Msg) {
    EXPECT_EQ(S, &Sender);
    Got.push_back(u"a:" + dynamic_cast<TTextMessage*>(Msg)->Value());
  });
  int32_t B = M.SubscribeToMessage<TTextMessage>([&](TObject*, TMessageBase*) { Got.push_back(u"b"); });
  M.SubscribeToMessage<TMessage<String>>([&](TObject*, TMessageBase*) { Got.push_back(u"base"); });
  M.SubscribeToMessage<TOtherMessage>([&](TObject*, TMessageBase*) { Got.push_back(u"other"); });
  EXPECT_NE(A, B);
  M.SendMessage(&Sender, new TTextMessage(u"hi"));
  EXPECT_EQ(Got, (std::vector<String>{u"a:hi", u"b"}));
  Got.clear();
  M.Unsubscribe<TTextMessage>(A);
  TTextMessage Kept(u"again");
  M.SendMessage(&Sender, Kept);  // by reference: not disposed
  EXPECT_EQ(Got, (std::vector<String>{u"b"}));
  EXPECT_EQ(Kept.Value(), u"again");
}

TEST(MessageManagerTest, UnsubscribingAndSubscribingDuringASend) {
  TMessageManager M;
  std::vector<int> Got;
  int32_t Second = 0, Self = 0;
  // The first listener removes the second one and itself, and adds a new one.
  Self = M.SubscribeToMessage<TOtherMessage>([&](TObject*, TMessageBase*) {
    Got.push_back(1);
    M.Unsubscribe<TOtherMessage>(Second);
    M.Unsubscribe<TOtherMessage>(Self);
    M.SubscribeToMessage<TOtherMessage>([&](TObject*, TMessageBase*) { Got.push_back(3); });
  });
  Second = M.SubscribeToMessage<TOtherMessage>([&](TObject*, TMessageBase*) { Got.push_back(2); });
  M.SendMessage(nullptr, new TOtherMessage(0));
  EXPECT_EQ(Got, (std::vector<int>{1}));
  M.SendMessage(nullptr, new TOtherMessage(0));
  EXPECT_EQ(Got, (std::vector<int>{1, 3}));
  M.Unsubscribe<TOtherMessage>(12345);  // unknown ids are ignored
}

TEST(MessageManagerTest, DisposesTheMessageAlsoWhenAListenerRaises) {
  TMessageManager M;
  bool Deleted = false;
  M.SendMessage(nullptr, new TTrackedMessage(&Deleted));  // no listener at all
  EXPECT_TRUE(Deleted);
  M.SubscribeToMessage<TTrackedMessage>([](TObject*, TMessageBase*) { throw EAbort(u"no"); });
  Deleted = false;
  EXPECT_THROW(M.SendMessage(nullptr, new TTrackedMessage(&Deleted)), EAbort);
  EXPECT_TRUE(Deleted);
  Deleted = false;
  TTrackedMessage* Kept = new TTrackedMessage(&Deleted);
  EXPECT_THROW(M.SendMessage(nullptr, Kept, false), EAbort);
  EXPECT_FALSE(Deleted);
  delete Kept;
  EXPECT_EQ(&TMessageManager::DefaultManager(), &TMessageManager::DefaultManager());
}

}  // namespace
