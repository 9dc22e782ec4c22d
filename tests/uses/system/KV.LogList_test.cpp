#include "KV.LogList.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

const String kStars(45, u'*');

TEST(LogList, HeadersNumberEntriesNewestFirst) {
  TkvLogList log(100);
  EXPECT_EQ(log.GetText(), u"");
  auto entry = std::make_unique<TStringList>();
  entry->Add(u"a");
  entry->Add(u"b");
  log.TakeList(std::move(entry));
  EXPECT_EQ(log.GetText(), kStars + u"[1]\r\na\r\nb");
  log.AddListFromString(u"first\r\nsecond\r\n");
  EXPECT_EQ(log.GetText(), kStars + u"[2]\r\nfirst\r\nsecond\r\n\r\n" + kStars + u"[1]\r\na\r\nb");
}

TEST(LogList, BoundDropsTheOldestAndNumberingGoesOn) {
  TkvLogList one(1);
  one.AddListFromString(u"x");
  one.AddListFromString(u"y");
  EXPECT_EQ(one.GetText(), kStars + u"[2]\r\ny");

  TkvLogList log(100);
  for (int i = 1; i <= 101; ++i) log.AddListFromString(u"entry");
  String text = log.GetText();
  EXPECT_EQ(text.find(kStars + u"[1]\r\n"), String::npos);
  EXPECT_EQ(text.find(kStars + u"[101]"), 0u);
  EXPECT_NE(text.find(kStars + u"[2]\r\n"), String::npos);
}

TEST(LogList, ConcurrentWritersGetDistinctNumbers) {
  TkvLogList log(1000);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i) {
        log.AddListFromString(u"line");
        if (i % 10 == 0) (void)log.GetText();
      }
    });
  for (auto& th : threads) th.join();
  String text = log.GetText();
  std::set<String> headers;
  size_t pos = 0;
  while ((pos = text.find(kStars + u"[", pos)) != String::npos) {
    size_t end = text.find(u']', pos);
    headers.insert(text.substr(pos + 46, end - pos - 46));
    pos = end;
  }
  EXPECT_EQ(headers.size(), 400u);
  EXPECT_TRUE(headers.count(u"400"));
}

}  // namespace
