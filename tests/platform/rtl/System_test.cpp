/*
 * Checks the runtime's basic pieces: UTF-8 and UTF-16 conversion, GUID layout, counted references,
 * sets and exceptions. The reference tests give their objects a pointer to a counter that lives in
 * the test, so an object freed too early, twice or not at all shows as a wrong number. The set and
 * GUID tests also fix the stored bits and bytes, not only the behaviour.
 */
#include "System.h"
#include "System.UITypes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(UTFConversion, RoundTripsAndReplacesMalformedInput) {
  // Covers UTF-8 sequences of one to four bytes. The last character takes two units in UTF-16.
  const String s = u"Psalm 23 \u00e9\u4e2d \U0001F600";
  EXPECT_EQ(UTF8ToUTF16(UTF16ToUTF8(s)), s);
  struct Case {
    std::string Bytes;
    String Expect;
    bool Valid;
  };
  // A malformed sequence gives one replacement character here, not one for each byte: C0 AF is two
  // bytes and one U+FFFD. The last literal is split because "b" is a hex digit and would otherwise
  // join the \xFF escape.
  const Case cases[] = {
      {"abc", u"abc", true},
      {"\xC3\xA9", u"\u00e9", true},
      {"\xC0\xAF", u"\uFFFD", false},      // overlong
      {"\xED\xA0\x80", u"\uFFFD", false},  // encoded surrogate
      {"\xE4\xB8", u"\uFFFD", false},      // truncated
      {"a\xFF"
       "b",
       u"a\uFFFDb", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UTF8ToUTF16(c.Bytes), c.Expect) << c.Bytes;
    EXPECT_EQ(IsValidUTF8(c.Bytes), c.Valid) << c.Bytes;
  }
  // A lone surrogate has no UTF-8 form, so the bytes of U+FFFD are written.
  EXPECT_EQ(UTF16ToUTF8(String(1, u'\xD800')), "\xEF\xBF\xBD");
}

TEST(UTFConversion, CodePointAtDecodesPairsAndKeepsLoneSurrogates) {
  struct TCase {
    const char16_t* Text;
    // Counts UTF-16 units, not characters, so it can point into the middle of a pair.
    size_t Index;
    char32_t Expected;
    // The units the character occupies, which is the step to the next one.
    size_t Units;
  } const Cases[] = {
      {u"a", 0, U'a', 1},
      {u"\U0001F389x", 0, U'\U0001F389', 2},  // a pair
      {u"\U0001F389x", 1, 0xDF89, 1},         // its trail alone
      {u"x\xD83C", 1, 0xD83C, 1},             // a lead at the end
      {u"\xD83Cx", 0, 0xD83C, 1},             // a lead before no trail
      {u"\xDF89\xD83C", 0, 0xDF89, 1},        // trail before lead is no pair
  };
  for (const TCase& C : Cases) {
    // Starts at 0, a value no row expects, so a call that leaves it unset fails.
    size_t Units = 0;
    EXPECT_EQ(CodePointAt(C.Text, C.Index, Units), C.Expected) << C.Index;
    EXPECT_EQ(Units, C.Units) << C.Index;
  }
}

TEST(GUID, TextAndByteLayout) {
  TGUID g = StringToGUID(u"{00112233-4455-6677-8899-aabbccddeeff}");
  EXPECT_EQ(g.D1, 0x00112233u);
  EXPECT_EQ(g.D2, 0x4455);
  EXPECT_EQ(g.D3, 0x6677);
  EXPECT_EQ(GUIDToString(g), u"{00112233-4455-6677-8899-AABBCCDDEEFF}");
  uint8_t b[16];
  g.ToBytes(b);
  // The first three fields are stored low byte first: D1 0x00112233 becomes 33 22 11 00. The last
  // eight bytes keep the order of the text.
  const uint8_t expect[16] = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                              0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  EXPECT_EQ(0, memcmp(b, expect, 16));
  EXPECT_EQ(TGUID::FromBytes(b), g);
  TGUID out;
  // The braces are required. The Try form returns false where StringToGUID raises.
  EXPECT_FALSE(TryStringToGUID(u"00112233-4455-6677-8899-aabbccddeeff", out));
  EXPECT_FALSE(TryStringToGUID(u"{0011223G-4455-6677-8899-aabbccddeeff}", out));
  EXPECT_THROW(StringToGUID(u"{}"), EConvertError);
  TGUID a = TGUID::NewGuid(), c = TGUID::NewGuid();
  EXPECT_NE(a, c);
  // The top four bits of D3 hold the version, and 4 marks a random GUID.
  EXPECT_EQ((a.D3 >> 12), 4);
}

// Adds one to the test's counter when destroyed. The counter is a plain int, so this type is for
// use from one thread only.
struct Counted : TInterfacedObject {
  explicit Counted(int* D) : Dead(D) {}
  ~Counted() override { ++*Dead; }
  int* Dead;
};

TEST(Interfaces, LastReferenceFreesTheObject) {
  int dead = 0;
  {
    Ref<Counted> a = MakeRef<Counted>(&dead);
    EXPECT_EQ(a->RefCount(), 1);
    Ref<Counted> b = a;
    EXPECT_EQ(a->RefCount(), 2);
    // The count falls from 2 to 1, and b keeps the object alive until the block ends.
    a = nullptr;
    EXPECT_EQ(dead, 0);
  }
  EXPECT_EQ(dead, 1);
}

// An object counting its destruction atomically, for the threaded exchange.
struct CountedAtomic : TInterfacedObject {
  explicit CountedAtomic(std::atomic<int>* D) : Dead(D) {}
  ~CountedAtomic() override { ++*Dead; }
  std::atomic<int>* Dead;
};

TEST(Interfaces, AdoptTakesOverADetachedReference) {
  int dead = 0;
  Ref<Counted> a = MakeRef<Counted>(&dead);
  // Detaching empties a without lowering the count, so raw still carries one reference that
  // somebody has to release.
  Counted* raw = a.detach();
  EXPECT_EQ(raw->RefCount(), 1);
  {
    Ref<Counted> b = Ref<Counted>::Adopt(raw);
    EXPECT_EQ(b->RefCount(), 1);  // not counted twice
  }
  EXPECT_EQ(dead, 1);
  EXPECT_FALSE(Ref<Counted>::Adopt(nullptr));
}

// Many threads exchange objects through one reference: every object is freed exactly once
// and none is lost or kept alive.
TEST(Interfaces, AtomicExchangeUnderConcurrentLoad) {
  constexpr int kThreads = 8, kRounds = 20000;
  std::atomic<int> dead{0};
  // Declared after dead, so it is destroyed first and its object can still count itself.
  Ref<CountedAtomic> shared = MakeRef<CountedAtomic>(&dead);
  {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
          // Every third round stores null, so shared is sometimes empty and old may be too.
          Ref<CountedAtomic> old = shared.exchange(i % 3 == 0 ? nullptr : MakeRef<CountedAtomic>(&dead));
          if (old) {
            EXPECT_EQ(old->RefCount(), 1);  // the only reference: it came out of shared
          }
        }
      });
    for (auto& t : threads) t.join();
  }
  // One object from before the threads plus those made inside. Of 20000 rounds 6667 store null, so
  // a thread makes 13333 and the total is 1 + 8 * 13333 = 106665.
  int made = 1;
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kRounds; ++i) made += i % 3 == 0 ? 0 : 1;
  // The last exchange decides whether an object is left in shared, and this varies from run to
  // run.
  const int alive = shared ? 1 : 0;
  if (shared) {
    EXPECT_EQ(shared->RefCount(), 1);
  }
  EXPECT_EQ(dead.load(), made - alive);
  // The returned reference is a temporary, so the last object is freed at the end of this
  // statement.
  shared.exchange(nullptr);
  EXPECT_EQ(dead.load(), made);
}

// 200 is a multiple of 8, so a set that mixed up its bytes would confuse fC with fA.
enum TFlag : uint8_t { fA, fB, fC = 200 };

TEST(Sets, MembershipAndOperators) {
  TSet<TFlag> s{fA, fC};
  EXPECT_TRUE(s.Contains(fA));
  EXPECT_FALSE(s.Contains(fB));
  EXPECT_TRUE(s.Contains(fC));
  EXPECT_EQ((s - TSet<TFlag>{fA}), TSet<TFlag>{fC});
  EXPECT_EQ((s * TSet<TFlag>{fA, fB}), TSet<TFlag>{fA});
  EXPECT_TRUE(TSet<TFlag>{fA} <= s);
  // Bit n stands for the value n, so 3 is fA and fB.
  EXPECT_EQ(TSet<TFlag>::FromBits(3), (TSet<TFlag>{fA, fB}));
  EXPECT_TRUE(TSet<TFlag>().Empty());
}

TEST(Sets, FontStylesAreOneByteWithTheStoredBits) {
  static_assert(sizeof(TFontStyles) == 1);
  TFontStyles s{fsBold, fsStrikeOut};
  EXPECT_EQ(s.ToBits(), 1 | 8);
  // Both calls change the set and can be chained: 1|8 gains 4 and loses 1.
  s.Include(fsUnderline).Exclude(fsBold);
  EXPECT_EQ(s.ToBits(), 4 | 8);
  EXPECT_EQ(TFontStyles::FromBits(2), TFontStyles{fsItalic});
  EXPECT_EQ((TFontStyles{fsBold, fsItalic} * TFontStyles{fsItalic}), TFontStyles{fsItalic});
  EXPECT_TRUE(TFontStyles{}.Empty());
}

TEST(Exceptions, MessageAndClassName) {
  try {
    throw EListError(u"List index out of bounds (5)");
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"List index out of bounds (5)");
    EXPECT_STREQ(e.what(), "List index out of bounds (5)");
    // Caught as the base class, the exception still names the class that was thrown.
    EXPECT_EQ(String(e.ClassName()), u"EListError");
  }
}

}  // namespace
