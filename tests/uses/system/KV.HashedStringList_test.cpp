#include "KV.HashedStringList.h"

#include <gtest/gtest.h>

namespace {

TEST(TkvStringHashTest, HashOfAndChains) {
  TkvStringHash H(4);
  EXPECT_EQ(H.HashOf(u""), 0u);
  EXPECT_EQ(H.HashOf(u"A"), 65u);
  EXPECT_EQ(H.HashOf(u"AB"), 326u);
  EXPECT_EQ(H.HashOf(u"ABC"), 1371u);  // (326 rotated by 2) xor 67
  // The rotation carries the top bits round: 0xC000 rotated left by 30 bits is 0x3000.
  EXPECT_EQ(H.HashOf(String(u"\xC000") + String(15, u'\0')), 0x3000u);

  EXPECT_EQ(H.ValueOf(u"x"), -1);
  H.Add(u"x", 1);
  H.Add(u"x", 2);  // no duplicate check: the newer one is found first
  H.Add(u"X", 3);
  EXPECT_EQ(H.ValueOf(u"x"), 2);
  EXPECT_EQ(H.ValueOf(u"X"), 3);
  H.Remove(u"x");
  EXPECT_EQ(H.ValueOf(u"x"), 1);
  H.Remove(u"missing");
  H.Clear();
  EXPECT_EQ(H.ValueOf(u"X"), -1);
}

TEST(TkvHashedStringListTest, IndexOf) {
  TkvHashedStringList L;
  L.Add(u"C:\\Media\\a.mp4");
  EXPECT_EQ(L.IndexOf(u"c:\\media\\A.MP4"), 0);
  EXPECT_EQ(L.IndexOf(u"C:\\Media\\b.mp4"), -1);
  // Found right after a change: the hash is rebuilt.
  L.Add(u"Ärger.txt");
  EXPECT_EQ(L.IndexOf(u"ärger.TXT"), 1);
  L.Delete(0);
  EXPECT_EQ(L.IndexOf(u"ärger.txt"), 0);
  L.SetStrings(0, u"other");
  EXPECT_EQ(L.IndexOf(u"ärger.txt"), -1);
  EXPECT_EQ(L.IndexOf(u"OTHER"), 0);

  L.SetCaseSensitive(true);
  EXPECT_EQ(L.IndexOf(u"OTHER"), -1);
  EXPECT_EQ(L.IndexOf(u"other"), 0);

  // Duplicates: the last index, where the plain string list answers the first.
  TkvHashedStringList D;
  TStringList Plain;
  for (const char16_t* S : {u"x", u"y", u"x"}) {
    D.Add(S);
    Plain.Add(S);
  }
  EXPECT_EQ(D.IndexOf(u"x"), 2);
  EXPECT_EQ(Plain.IndexOf(u"x"), 0);

  // Many items, several to a bucket.
  TkvHashedStringList Big;
  for (int32_t I = 0; I < 1000; ++I) Big.Add(u"item" + IntToStr(I));
  for (int32_t I = 0; I < 1000; I += 37) ASSERT_EQ(Big.IndexOf(u"ITEM" + IntToStr(I)), I);
}

TEST(IndexOfObjectValueTest, Lookup) {
  TStringList L;
  EXPECT_EQ(IndexOfObjectValue(L, 5, 0), -1);
  L.AddObject(u"a", IntToObject(3));
  L.AddObject(u"b", IntToObject(4));
  L.AddObject(u"c", IntToObject(4));
  EXPECT_EQ(IndexOfObjectValue(L, 5, 0), 0);
  EXPECT_EQ(IndexOfObjectValue(L, 4, 0), 1);
  EXPECT_EQ(IndexOfObjectValue(L, 5, -7), -7);
  L.AddObject(u"d", IntToObject(static_cast<NativeInt>(0x100000000LL) | 9));  // low 32 bits count
  EXPECT_EQ(IndexOfObjectValue(L, 9, -1), 3);
  L.AddObject(u"e", IntToObject(static_cast<NativeInt>(0xFFFFFFFFLL)));
  EXPECT_EQ(IndexOfObjectValue(L, -1, 0), 4);
}

}  // namespace
