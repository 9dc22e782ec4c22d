// Text tags on the fake timer service: the collection's timer runs only while a clock is
// watched, subscriptions are kept once, renames tell the subscribers, who may read the tag.
#include "LM.Tags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FMX.Platform.h"
#include "FMX.Types.h"
#include "LM.NurseryAlerts.h"

namespace {

// A clock whose times the test gives.
class TScriptedClock : public TkvTagItem_Clock {
 public:
  explicit TScriptedClock(const String& GUID) : TkvTagItem_Clock(GUID) {}
  // A tick takes whatever the test last put in Next, so leaving Next alone plays a tick on which
  // the time has not changed. The override is not in effect while the base constructor runs, so
  // the first caption does not come from Next.
  void UpdateCaption() override { FCaption = Next; }
  String Next = u"10:00:00";
};

// The fake timer service stands in for the platform's, so time moves only through Timers->Advance
// and TimerCount shows whether a timer is running.
class Tags : public ::testing::Test {
 protected:
  void SetUp() override {
    TPlatformServices::Current().AddPlatformService<IFMXTimerService>(Ref<IFMXTimerService>(Timers.get()));
  }
  void TearDown() override { TPlatformServices::Current().RemovePlatformService<IFMXTimerService>(); }
  // Data and Code together identify a subscriber; the lambda is made anew on each call. Calling
  // Watch again with the same Log and Code therefore gives an event that unsubscribes the earlier
  // one. Code must be 0 to 3, and Log must outlive the subscription, since the lambda keeps the
  // bare pointer.
  TkvTagNotifyEvent Watch(int32_t Code, std::vector<std::string>* Log, const char* Name) {
    TkvTagNotifyEvent E;
    E.Data = Log;
    E.Code = &Codes[Code];
    E.Event = [Log, Name](TObject* Sender) {
      Log->push_back(Name + std::string(":") + UTF16ToUTF8(static_cast<TkvCustomTagItem*>(Sender)->Name()));
    };
    return E;
  }
  Ref<TFakeTimerService> Timers = MakeRef<TFakeTimerService>();
  // Only the addresses matter, as distinct method identities; the values are not read.
  char Codes[4] = {};
};

}  // namespace

TEST_F(Tags, TheGlobalTagsAndTheTimerWhileAClockIsWatched) {
  InitAlerts();
  TkvTagCollection* C = TagCollection();
  ASSERT_NE(C, nullptr);
  TkvCustomTagItem* Clock = nullptr;
  TkvCustomTagItem* Next = nullptr;
  ASSERT_TRUE(C->FindTagItemByGUID(u"CURRENT_TIME", Clock));
  ASSERT_TRUE(C->FindTagItemByGUID(u"NEXT_ITEM", Next));
  // Starts non-null so that the check below proves a failed search clears the variable.
  TkvCustomTagItem* None = Clock;
  EXPECT_FALSE(C->FindTagItemByGUID(u"NOTHING", None));
  EXPECT_EQ(None, nullptr);
  EXPECT_EQ(Clock->Name(), u"CURRENT TIME");
  EXPECT_EQ(Next->Name(), u"NEXT ITEM");
  EXPECT_TRUE(Clock->IsGlobalTag());
  EXPECT_EQ(Clock->Owner(), C);
  // Eight characters with colons at 2 and 5, the shape of 10:00:00; the time itself depends on the
  // real clock and is not compared.
  const String Time = Clock->Caption();
  ASSERT_EQ(Time.size(), 8u);
  EXPECT_EQ(Time[2], u':');
  EXPECT_EQ(Time[5], u':');
  EXPECT_EQ(Next->Caption(), u"");

  std::vector<std::string> Log;
  EXPECT_FALSE(C->TimerEnabled());
  C->SubscribeToChanges(u"NEXT_ITEM", Watch(0, &Log, "next"));
  EXPECT_FALSE(C->TimerEnabled()) << "only a clock needs the timer";
  C->SubscribeToChanges(u"CURRENT_TIME", Watch(1, &Log, "clock"));
  EXPECT_TRUE(C->TimerEnabled());
  EXPECT_EQ(Timers->TimerCount(), 1);
  C->UnSubscribeFromChanges(u"CURRENT_TIME", Watch(1, &Log, "clock"));
  EXPECT_FALSE(C->TimerEnabled());
  EXPECT_EQ(Timers->TimerCount(), 0);
  DeInitAlerts();
  EXPECT_EQ(TagCollection(), nullptr);
}

TEST_F(Tags, AClockTicksOnlyWhileWatchedAndTellsOnlyNewTimes) {
  TkvTagCollection C;
  auto* Clock = new TScriptedClock(u"CLOCK");
  Clock->SetOwner(&C);
  std::vector<std::string> Log;
  // Made with the time of day; from here on the test's times.
  const String First = Clock->Caption();
  Clock->Next = u"10:00:05";
  Timers->Advance(5000);
  EXPECT_EQ(Clock->Caption(), First) << "no subscriber, no tick";

  Clock->SubscribeToChanges(Watch(0, &Log, "a"));
  Clock->SubscribeToChanges(Watch(0, &Log, "a"));  // the same method of the same object
  Clock->SubscribeToChanges(Watch(1, &Log, "b"));
  Timers->Advance(500);
  EXPECT_EQ(Clock->Caption(), u"10:00:05");
  EXPECT_EQ(Log, (std::vector<std::string>{"a:CLOCK", "b:CLOCK"})) << "each once, in order; the empty name is the GUID";
  // Next is still 10:00:05, so this tick produces the caption already there and the log stays at
  // two.
  Timers->Advance(500);
  EXPECT_EQ(Log.size(), 2u) << "the same time tells nobody";

  // Code 2 matches no subscriber, so this removes nothing; the next line removes a. The tick to
  // 10:00:06 then adds one entry, from b, making three.
  Clock->UnSubscribeFromchanges(Watch(2, &Log, "never subscribed"));
  Clock->UnSubscribeFromchanges(Watch(0, &Log, "a"));
  Clock->Next = u"10:00:06";
  Timers->Advance(500);
  EXPECT_EQ(Log.back(), "b:CLOCK");
  EXPECT_EQ(Log.size(), 3u);
  // A tag freed on its own leaves the collection.
  delete Clock;
  // b was still subscribed when the clock was deleted, yet the timer must stop.
  TkvCustomTagItem* Found = nullptr;
  EXPECT_FALSE(C.FindTagItemByGUID(u"CLOCK", Found));
  EXPECT_FALSE(C.TimerEnabled());
}

TEST_F(Tags, RenamesTellTheSubscribersWhoMayReadTheTag) {
  TkvTagCollection C;
  auto* Tag = new TkvCustomTagItem(u"NEXT");
  Tag->SetOwner(&C);
  std::vector<std::string> Log;
  Tag->SubscribeToChanges(Watch(0, &Log, "reader"));
  Tag->SetName(u"Benediction");  // the subscriber reads Name under the rename's write lock
  Tag->SetName(u"Benediction");
  EXPECT_EQ(Log, (std::vector<std::string>{"reader:Benediction"})) << "the same name calls nobody";
  // An empty name falls back to the GUID, so going from Benediction to NEXT counts as a change and
  // is told.
  Tag->SetName(u"");
  EXPECT_EQ(Log.back(), "reader:NEXT");

  // Moving a tag to another collection.
  TkvTagCollection Other;
  Tag->SetOwner(&Other);
  TkvCustomTagItem* Found = nullptr;
  EXPECT_FALSE(C.FindTagItemByGUID(u"NEXT", Found));
  EXPECT_TRUE(Other.FindTagItemByGUID(u"NEXT", Found));
  EXPECT_EQ(Found, Tag);
}
