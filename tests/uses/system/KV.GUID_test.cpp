#include "KV.GUID.h"

#include <algorithm>
#include <memory>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A clock the test moves by hand.
struct TFakeClock {
  int64_t Wall = 63'850'000'000'000;  // a present-day wall-clock millisecond value
  uint32_t Tick = 1000;
  int64_t TickUS = 1'000'000;
  int WallReads = 0;

  TkvGUIDClock Clock() {
    return TkvGUIDClock{[this] {
                          ++WallReads;
                          return Wall;
                        },
                        [this] { return Tick; }, [this] { return TickUS; }};
  }
  // Time passes: the ticks and the wall clock move together.
  void Advance(int64_t Ms) {
    Tick += static_cast<uint32_t>(Ms);
    TickUS += Ms * 1000;
    Wall += Ms;
  }
};

TEST(TkvGUIDTest, BitLayoutAndSameMillisecond) {
  TFakeClock C;
  TkvGUID G(C.Clock());
  G.SetUserID(5);
  G.SetRunCount(3);
  const int64_t A = G.GetSeq64Int();
  const int64_t B = G.GetSeq64Int();
  EXPECT_EQ(A >> 16, C.Wall & 0xFFFFFFFFFFFF);
  EXPECT_EQ(A & 0xFFFF, 0x0C05);
  EXPECT_EQ(B - A, 65536);  // same millisecond: the millisecond part grows by one
  EXPECT_GT(A, 0);

  // The low bits keep UserID mod 1024 and RunCount mod 64.
  G.SetUserID(1024 + 7);
  G.SetRunCount(64 * 5 + 2);
  EXPECT_EQ(G.GetSeq64Int() & 0xFFFF, (2 << 10) | 7);

  C.Advance(250);
  const int64_t D = G.GetSeq64Int();
  EXPECT_EQ(D >> 16, C.Wall);  // carried forward by the tick count
}

TEST(TkvGUIDTest, StrictlyIncreasingWhenTheClockGoesBack) {
  TFakeClock C;
  TkvGUID G(C.Clock());
  int64_t Last = G.GetSeq64Int();
  String LastUID = G.GetSeqUID();
  // The wall clock jumps back an hour; a minute later the generator re-bases on it.
  C.Wall -= 3'600'000;
  C.Advance(61'000);
  for (int I = 0; I < 1000; ++I) {
    const int64_t Id = G.GetSeq64Int();
    ASSERT_GT(Id, Last);
    Last = Id;
    const String UID = G.GetSeqUID();
    ASSERT_GT(UID.substr(2, 18), LastUID.substr(2, 18));  // the time part as text
    LastUID = UID;
  }
}

TEST(TkvGUIDTest, RebasesAfterAMinuteAndWhenTheTickWraps) {
  TFakeClock C;
  TkvGUID G(C.Clock());
  (void)G.GetSeq64Int();
  const int Reads = C.WallReads;
  C.Advance(59'000);
  (void)G.GetSeq64Int();
  EXPECT_EQ(C.WallReads, Reads);  // within the minute: ticks only
  // The wall clock is set forward by a day; the ticks run on past the minute.
  C.Wall += 86'400'000;
  C.Advance(2'000);
  EXPECT_EQ(G.GetSeq64Int() >> 16, C.Wall);
  EXPECT_EQ(C.WallReads, Reads + 1);

  // A tick count below the base (the 32-bit count wrapped) re-bases too.
  C.Tick = 5;
  C.Wall += 10;
  EXPECT_EQ(G.GetSeq64Int() >> 16, C.Wall);
}

TEST(TkvGUIDTest, TextForms) {
  TFakeClock C;
  TkvGUID G(C.Clock());
  G.SetUserID(0x2AB);
  const String Hex = G.GetSeq64UID();
  ASSERT_EQ(Hex.size(), 16u);
  EXPECT_EQ(Hex.find_first_not_of(u"0123456789ABCDEF"), String::npos);
  EXPECT_EQ(static_cast<int64_t>(std::stoull(UTF16ToUTF8(Hex), nullptr, 16)) & 0x3FF, 0x2AB);

  const std::regex Form("3-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
  const String UID = G.GetSeqUID();
  ASSERT_EQ(UID.size(), 38u);
  EXPECT_TRUE(std::regex_match(UTF16ToUTF8(UID), Form)) << UTF16ToUTF8(UID);
  // The time part is the wall clock in microseconds.
  String Time = UID.substr(2, 18);
  Time.erase(std::remove(Time.begin(), Time.end(), u'-'), Time.end());
  EXPECT_EQ(static_cast<int64_t>(std::stoull(UTF16ToUTF8(Time), nullptr, 16)), C.Wall * 1000);
  // The random bytes are drawn from 0 to 254: never "FF".
  for (int I = 0; I < 200; ++I) {
    const String R = G.GetSeqUID().substr(20);
    for (size_t P = 1; P + 1 < R.size(); P += 2) {
      if (R[P] == u'-') ++P;
      ASSERT_FALSE(R[P] == u'F' && R[P + 1] == u'F') << UTF16ToUTF8(R);
    }
  }
}

TEST(TkvGUIDTest, GlobalInstanceIsSharedAndUniqueAcrossThreads) {
  TkvGUID* First = nullptr;
  std::vector<std::vector<int64_t>> Ids(4);
  std::vector<TkvGUID*> Seen(4);
  std::vector<std::thread> Threads;
  for (int T = 0; T < 4; ++T)
    Threads.emplace_back([&, T] {
      Seen[T] = GetGlobalGUID();
      for (int I = 0; I < 2000; ++I) Ids[T].push_back(Seen[T]->GetSeq64Int());
    });
  for (auto& T : Threads) T.join();
  First = GetGlobalGUID();
  std::set<int64_t> All;
  for (int T = 0; T < 4; ++T) {
    EXPECT_EQ(Seen[T], First);
    EXPECT_TRUE(std::is_sorted(Ids[T].begin(), Ids[T].end()));
    All.insert(Ids[T].begin(), Ids[T].end());
  }
  EXPECT_EQ(All.size(), 8000u);
}

}  // namespace
