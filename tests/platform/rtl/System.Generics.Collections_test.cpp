/*
 * Checks the generic containers: who frees stored objects, how comparers decide equality and
 * order, and which exceptions bad indexes, duplicate keys and empty containers raise. The
 * ownership tests share one static count of live objects, which the fixture zeroes before each
 * test and expects back at zero afterwards, so a missing delete and a surplus one both shift it.
 * Counts checked in the middle of a test pin down the exact call that frees. The remaining tests
 * hold plain values and need no fixture.
 */
#include "System.Generics.Collections.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// An object that counts the live instances, so ownership mistakes show as a count
// (and as a leak or double free under AddressSanitizer).
struct TTracked : TObject {
  static inline int Live = 0;
  int Id;
  explicit TTracked(int AId) : Id(AId) { ++Live; }
  ~TTracked() override { --Live; }
};

class Ownership : public ::testing::Test {
 protected:
  void SetUp() override { TTracked::Live = 0; }
  // Runs after the locals of the test body are destroyed, so stack objects such as A and B have
  // already counted themselves out.
  void TearDown() override { EXPECT_EQ(TTracked::Live, 0); }
};

TEST_F(Ownership, ObjectListFreesWhatLeavesItButNotWhatIsExtracted) {
  {
    TObjectList<TTracked> L;
    for (int i = 0; i < 5; ++i) L.Add(new TTracked(i));
    L.Delete(0);
    EXPECT_EQ(TTracked::Live, 4);
    // With object 0 deleted the list holds 1, 2, 3, 4, so this is object 2. Remove returns its
    // former index and frees it, which leaves Third dangling.
    TTracked* Third = L[1];
    EXPECT_EQ(L.Remove(Third), 1);
    EXPECT_EQ(TTracked::Live, 3);
    // Extract hands object 1 over without freeing it, so the count stays at 3 while the list
    // shrinks to objects 3 and 4. The unique_ptr is now the sole owner.
    std::unique_ptr<TTracked> Taken(L.Extract(L[0]));
    EXPECT_EQ(Taken->Id, 1);
    EXPECT_EQ(TTracked::Live, 3);
    EXPECT_EQ(L.Count(), 2);
    L.SetItems(0, L[0]);  // the same object stored again stays alive
    EXPECT_EQ(L[0]->Id, 3);
    L.SetItems(0, new TTracked(9));  // the replaced one is freed
    EXPECT_EQ(TTracked::Live, 3);
    EXPECT_THROW(L.Delete(2), EArgumentOutOfRangeException);
    EXPECT_THROW(L.Items(-1), EArgumentOutOfRangeException);
  }  // destruction frees the rest; Taken frees its own
  EXPECT_EQ(TTracked::Live, 0);

  // These live on the stack, so only a list that doesn't own its items may hold them; an owning
  // one would call delete on them.
  TTracked A(1), B(2);
  {
    TObjectList<TTracked> NotOwning(false);
    NotOwning.Add(&A);
    NotOwning.Add(&B);
    NotOwning.Delete(0);
    NotOwning.Clear();
  }
  EXPECT_EQ(TTracked::Live, 2);
}

TEST_F(Ownership, ObjectDictionaryFreesReplacedRemovedAndClearedValues) {
  {
    TObjectDictionary<String, TTracked*> D({doOwnsValues});
    D.Add(u"a", new TTracked(1));
    D.Add(u"b", new TTracked(2));
    auto* Dup = new TTracked(3);
    EXPECT_THROW(D.Add(u"a", Dup), EListError);  // the caller keeps what was refused
    delete Dup;
    D.AddOrSetValue(u"a", new TTracked(4));  // frees 1
    EXPECT_EQ(TTracked::Live, 2);
    D.AddOrSetValue(u"a", D[u"a"]);  // the same pointer again: kept
    EXPECT_EQ(D[u"a"]->Id, 4);
    // Extraction passes ownership of the value to the caller, hence the delete by hand.
    auto Pair = D.ExtractPair(u"b");
    EXPECT_EQ(Pair.second->Id, 2);
    delete Pair.second;
    D.Add(u"c", new TTracked(5));
    D.Remove(u"c");
    D.Remove(u"missing");
    // Only object 4 is left: 2 was deleted by hand, 5 was freed by Remove, and removing an absent
    // key did nothing.
    EXPECT_EQ(TTracked::Live, 1);
    D.Add(u"d", new TTracked(6));
  }
  EXPECT_EQ(TTracked::Live, 0);

  {
    TObjectDictionary<TTracked*, TTracked*> KV({doOwnsKeys, doOwnsValues});
    auto* K = new TTracked(10);
    KV.Add(K, new TTracked(11));
    KV.Add(new TTracked(12), new TTracked(13));
    // K is both the key to look up and an object the dictionary owns, so the pointer must not be
    // used after this call. Objects 10 and 11 go, 12 and 13 stay.
    KV.Remove(K);
    EXPECT_EQ(TTracked::Live, 2);
    KV.Clear();
    EXPECT_EQ(TTracked::Live, 0);
    // A null value is allowed even when values are owned; destruction still has to free key 14,
    // which TearDown confirms.
    KV.Add(new TTracked(14), nullptr);
  }
}

TEST(Dictionary, CaseInsensitiveKeysFoldOnlyAscii) {
  TDictionary<String, int> D(TStringComparer::OrdinalIgnoreCase());
  D.Add(u"C:\\Media\\a.mp4", 1);
  int V = 0;
  EXPECT_TRUE(D.TryGetValue(u"c:\\media\\A.MP4", V));
  EXPECT_EQ(V, 1);
  try {
    D.Add(u"C:\\MEDIA\\A.mp4", 2);
    FAIL() << "no exception";
  } catch (const EListError& E) {
    EXPECT_EQ(E.Message(), u"Duplicates not allowed");
  }
  D.Add(u"\u00e9", 3);
  EXPECT_FALSE(D.ContainsKey(u"\u00c9"));  // only a-z fold
  D.AddOrSetValue(u"\u00c9", 4);
  // The path, the small é and the capital É make three entries, since the last two count as
  // different keys.
  EXPECT_EQ(D.Count(), 3);
  D.AddOrSetValue(u"C:\\media\\A.mp4", 5);
  EXPECT_EQ(D[u"c:\\MEDIA\\a.MP4"], 5);
  D.Remove(u"c:\\media\\a.mp4");
  EXPECT_FALSE(D.TryGetValue(u"C:\\Media\\a.mp4", V));
  // A failed lookup overwrites the output: V still held 1 from the successful one above.
  EXPECT_EQ(V, 0);
  try {
    D.Items(u"C:\\Media\\a.mp4");
    FAIL() << "no exception";
  } catch (const EListError& E) {
    EXPECT_EQ(E.Message(), u"Item not found");
  }
  int Sum = 0;
  for (const auto& [Key, Value] : D) Sum += Value;
  EXPECT_EQ(Sum, 7);
  EXPECT_EQ(D.Keys().size(), 2u);

  TDictionary<String, int> Exact;
  Exact.Add(u"A", 1);
  EXPECT_NO_THROW(Exact.Add(u"a", 2));
  EXPECT_EQ(Exact.Count(), 2);
}

TEST(Comparers, OrdinalIgnoreCaseOrdersAsUpperCase) {
  const auto& I = TStringComparer::OrdinalIgnoreCase();
  const auto& O = TStringComparer::Ordinal();
  EXPECT_EQ(I.Compare(u"abc", u"ABC"), 0);
  EXPECT_LT(I.Compare(u"a", u"_"), 0);  // 'A' (0x41) before '_' (0x5F)
  EXPECT_GT(O.Compare(u"a", u"_"), 0);
  EXPECT_LT(I.Compare(u"ab", u"ABC"), 0);
  // Keys that compare equal must hash equal too, or a hashed lookup could miss an entry spelled in
  // another case.
  EXPECT_EQ(I.GetHashCode(u"Psalm"), I.GetHashCode(u"pSALM"));
  EXPECT_NE(O.GetHashCode(u"Psalm"), O.GetHashCode(u"pSALM"));
}

TEST(List, SortSearchInsertAndIterate) {
  TList<int> L;
  L.AddRange({5, 3, 9, 3, 1});
  L.Sort();
  EXPECT_EQ(L.ToArray(), (std::vector<int>{1, 3, 3, 5, 9}));
  int32_t At = -1;
  EXPECT_TRUE(L.BinarySearch(3, At));
  EXPECT_EQ(At, 1);  // the first of equal items
  EXPECT_FALSE(L.BinarySearch(4, At));
  // On a miss the index is the insertion point that keeps the order: 1, 3, 3 come before 4, and 5
  // moves up.
  EXPECT_EQ(At, 3);  // where 4 would go
  EXPECT_FALSE(L.BinarySearch(10, At));
  EXPECT_EQ(At, 5);
  L.Sort([](const int& A, const int& B) { return B - A; });
  EXPECT_EQ(L.First(), 9);
  EXPECT_EQ(L.Last(), 1);
  // An index equal to Count appends; one more raises. The list becomes 10, 9, 5, 3, 3, 1, 0, and
  // the exchange then swaps the first two.
  L.Insert(L.Count(), 0);
  L.Insert(0, 10);
  EXPECT_THROW(L.Insert(L.Count() + 1, 0), EArgumentOutOfRangeException);
  L.Exchange(0, 1);
  EXPECT_EQ(L[0], 9);
  EXPECT_EQ(L.IndexOf(3), 3);
  EXPECT_EQ(L.LastIndexOf(3), 4);
  EXPECT_EQ(L.Remove(42), -1);
  int Sum = 0;
  for (int V : L) Sum += V;
  EXPECT_EQ(Sum, 31);
  L.Clear();
  EXPECT_THROW(L.First(), EArgumentOutOfRangeException);

  // A list's own comparer decides IndexOf as well as Sort.
  TList<String> S(TStringComparer::OrdinalIgnoreCase());
  S.AddRange({u"b.MP4", u"A.mp4"});
  S.Sort();
  EXPECT_EQ(S[0], u"A.mp4");
  EXPECT_EQ(S.IndexOf(u"B.mp4"), 1);
}

TEST(QueueAndStack, OrderAndUnbalancedOperations) {
  TQueue<int> Q;
  Q.Enqueue(1);
  Q.Enqueue(2);
  EXPECT_EQ(Q.Peek(), 1);
  EXPECT_EQ(Q.Dequeue(), 1);
  EXPECT_EQ(Q.Dequeue(), 2);
  EXPECT_THROW(Q.Dequeue(), EListError);
  TStack<String> S;
  S.Push(u"a");
  S.Push(u"b");
  EXPECT_EQ(S.Pop(), u"b");
  EXPECT_EQ(S.Count(), 1);
  S.Clear();
  EXPECT_THROW(S.Peek(), EListError);
}

}  // namespace
