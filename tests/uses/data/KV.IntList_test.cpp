// Behaviour shared by TkvInt64List and TkvInt32List, run on both.
#include "KV.IntList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "KV.Int32List.h"
#include "KV.Int64List.h"
#include "System.Classes.h"
#include "System.IOUtils.h"
#include "TestRoot.h"

namespace {

// Each test below is instantiated once per list type. The fixture is then a dependent base class,
// which is why the bodies reach its static helpers through this->.
template <typename L>
class IntListTest : public ::testing::Test {
 public:
  using TItem = typename L::TItem;

  static void Fill(L& List, std::initializer_list<TItem> Values) {
    for (TItem V : Values) List.Add(V);
  }
  // Copies just the Count() live values, so comparisons check values and their order but never
  // spare capacity.
  static std::vector<TItem> Items(const L& List) {
    return std::vector<TItem>(List.Items(), List.Items() + List.Count());
  }
  // The little-endian stream form of the values.
  static std::string Bytes(std::initializer_list<TItem> Values) {
    std::string Out;
    // Shifting the value makes the result independent of the host's byte order: 258 gives 02 01
    // followed by zero bytes up to sizeof(TItem). Widening to uint64_t first keeps the largest
    // shift, 56, in range.
    for (TItem V : Values)
      for (size_t B = 0; B < sizeof(TItem); ++B) Out.push_back(char((uint64_t(V) >> (8 * B)) & 0xFF));
    return Out;
  }
  static std::string Content(TMemoryStream& M) {
    return std::string(static_cast<const char*>(M.Memory()), static_cast<size_t>(M.Size()));
  }
  // Fails when Call returns normally and when the message differs. An exception of another type is
  // not caught here and passes on to the test framework. Both failures are non-fatal, so the
  // checks after the call still run.
  static void ExpectListError(auto&& Call, const String& Message) {
    try {
      Call();
      ADD_FAILURE() << "no EListError";
    } catch (const EListError& E) {
      EXPECT_EQ(E.Message(), Message);
    }
  }
};

using ListTypes = ::testing::Types<TkvInt64List, TkvInt32List>;
TYPED_TEST_SUITE(IntListTest, ListTypes);

TYPED_TEST(IntListTest, CapacityGrowsLikeAddsFromEmpty) {
  TypeParam List;
  std::vector<int32_t> Seen;
  // The capacity steps are 4 three times (4, 8, 12), then 16 four times (28 to 76), then a quarter
  // of the capacity rounded down: 76 + 19 = 95. A value is recorded only when the capacity
  // changes.
  for (int I = 0; I < 95; ++I) {
    List.Add(static_cast<typename TypeParam::TItem>(I));
    if (Seen.empty() || Seen.back() != List.Capacity()) Seen.push_back(List.Capacity());
  }
  EXPECT_EQ(Seen, (std::vector<int32_t>{4, 8, 12, 28, 44, 60, 76, 95}));
  // The 95 adds filled the list exactly, so one more must grow it: 95 / 4 gives 23, and 95 + 23 =
  // 118.
  List.Add(1);
  EXPECT_EQ(List.Capacity(), 118);
  // Clear gives the capacity back as well, whereas deleting items one by one leaves it as it is.
  List.Clear();
  EXPECT_EQ(List.Count(), 0);
  EXPECT_EQ(List.Capacity(), 0);
}

TYPED_TEST(IntListTest, IndexOfUnsortedFindsFirstAndSortedBisects) {
  TypeParam List;
  // Adding leaves the list unsorted, so IndexOf must report the first of the two sevens, and it
  // must find 9 although it follows a smaller 7.
  this->Fill(List, {7, 3, 7, 9});
  EXPECT_FALSE(List.Sorted());
  EXPECT_EQ(List.IndexOf(7), 0);
  EXPECT_EQ(List.IndexOf(9), 3);
  EXPECT_EQ(List.IndexOf(4), -1);

  TypeParam Dups;
  this->Fill(Dups, {3, 9, 3, 1, 3, 12});
  Dups.Sort();
  ASSERT_TRUE(Dups.Sorted());
  EXPECT_EQ(this->Items(Dups), (std::vector<typename TypeParam::TItem>{1, 3, 3, 3, 9, 12}));
  // With three equal items in a sorted list, bisection may land on any of them. The test therefore
  // accepts any index from 1 that holds a 3 and does not ask for the first.
  int32_t I = Dups.IndexOf(3);
  ASSERT_GE(I, 1);
  EXPECT_EQ(Dups.Items()[I], 3u);
  EXPECT_EQ(Dups.IndexOf(1), 0);
  EXPECT_EQ(Dups.IndexOf(12), 5);
  EXPECT_EQ(Dups.IndexOf(2), -1);
  EXPECT_EQ(Dups.IndexOf(13), -1);
  // Sorting an empty list must work, and the search after it must report -1 without reading an
  // item.
  TypeParam Empty;
  Empty.Sort();
  EXPECT_EQ(Empty.IndexOf(0), -1);
}

TYPED_TEST(IntListTest, BisectionAnswersTheDocumentedIndex) {
  using T = typename TypeParam::TItem;
  struct Case {
    std::vector<T> Items;
    T Value;
    int32_t Expect;
  };
  // Duplicates pin down the exact answer, not just some match: {5, 5, 5} must give 1 although
  // index 0 also holds a 5, while {1, 5, 5, 5, 9} gives 1, its first 5. A search that probes in
  // another order can return a different equal item and fail here.
  const Case Cases[] = {
      {{}, 1, -1},
      {{5}, 5, 0},
      {{5}, 4, -1},
      {{10, 20, 30}, 10, 0},
      {{10, 20, 30}, 20, 1},
      {{10, 20, 30}, 30, 2},
      {{10, 20, 30}, 25, -1},
      {{10, 20, 30}, 35, -1},
      {{5, 5, 5}, 5, 1},
      {{1, 5, 5, 5, 9}, 5, 1},
      {{1, 2, 3, 4, 5, 6, 7, 8}, 8, 7},
  };
  // For the empty case data() may be null, so Find must return -1 from the count of 0 alone.
  for (const Case& C : Cases)
    EXPECT_EQ(TypeParam::Find(C.Items.data(), static_cast<int32_t>(C.Items.size()), C.Value), C.Expect)
        << "value " << C.Value << " in " << C.Items.size() << " items";
}

TYPED_TEST(IntListTest, SetOperationsOnSmallLists) {
  using T = typename TypeParam::TItem;
  struct Case {
    TkvListAssignOp Op;
    std::vector<T> Expect;
    bool Sorted;
  };
  // With {5, 1, 3} and source {3, 4}: slaAnd keeps the shared 3, slaOr appends the lacking 4,
  // slaXor drops 3 and appends 4, slaSubSrc removes the source's values from the list, and
  // slaSubDest leaves the source's values that the list lacks.
  const Case Cases[] = {
      {slaCopy, {3, 4}, false},   {slaAnd, {3}, false},       {slaOr, {5, 1, 3, 4}, false},
      {slaXor, {5, 1, 4}, false}, {slaSubSrc, {5, 1}, false}, {slaSubDest, {4}, false},
  };
  for (const Case& C : Cases) {
    TypeParam List, Source;
    this->Fill(List, {5, 1, 3});
    this->Fill(Source, {3, 4});
    List.Assign(Source, C.Op);
    EXPECT_EQ(this->Items(List), C.Expect) << "operator " << int(C.Op);
    EXPECT_EQ(List.Sorted(), C.Sorted) << "operator " << int(C.Op);
    // The array form gives the same items.
    TypeParam FromArray;
    this->Fill(FromArray, {5, 1, 3});
    // The array holds the source values in reverse, so only slaCopy, which takes them in array
    // order, may give a different result from the list form.
    const T Arr[] = {4, 3};
    FromArray.Assign(Arr, 2, C.Op);
    const std::vector<T> ArrayExpect = C.Op == slaCopy ? std::vector<T>{4, 3} : C.Expect;
    EXPECT_EQ(this->Items(FromArray), ArrayExpect) << "array, operator " << int(C.Op);
    EXPECT_FALSE(FromArray.Sorted());
  }
}

TYPED_TEST(IntListTest, SetOperationsWithAnEmptySource) {
  using T = typename TypeParam::TItem;
  struct Case {
    TkvListAssignOp Op;
    std::vector<T> Expect;
    int32_t Capacity;
  };
  // Three adds leave a capacity of 4. Three operators end with no items, but only slaAnd also
  // drops the capacity to 0; slaCopy and slaSubDest keep the 4.
  const Case Cases[] = {
      {slaCopy, {}, 4},       {slaAnd, {}, 0},           {slaOr, {5, 1, 3}, 4},
      {slaXor, {5, 1, 3}, 4}, {slaSubSrc, {5, 1, 3}, 4}, {slaSubDest, {}, 4},
  };
  for (const Case& C : Cases) {
    TypeParam List, Empty;
    this->Fill(List, {5, 1, 3});
    List.Assign(Empty, C.Op);
    EXPECT_EQ(this->Items(List), C.Expect) << "operator " << int(C.Op);
    EXPECT_EQ(List.Capacity(), C.Capacity) << "operator " << int(C.Op);
  }
}

TYPED_TEST(IntListTest, SetOperationsKeepTheSortedFlagWhereNothingIsAppended) {
  TypeParam List, Source;
  this->Fill(List, {1, 3, 5, 7});
  List.Sort();
  this->Fill(Source, {3, 7, 9});
  TypeParam And;
  // Assign without an operator copies the values and takes over the source's sorted flag.
  And.Assign(List);
  EXPECT_TRUE(And.Sorted());
  // Removing items cannot disturb an ascending order, so the flag survives although Source itself
  // was never sorted.
  And.Assign(Source, slaAnd);
  EXPECT_EQ(this->Items(And), (std::vector<typename TypeParam::TItem>{3, 7}));
  EXPECT_TRUE(And.Sorted());
  TypeParam Or;
  Or.Assign(List);
  Or.Assign(And, slaOr);  // nothing missing: stays sorted
  EXPECT_TRUE(Or.Sorted());
  // Appending 9 to {1, 3, 5, 7} happens to leave the values ascending, yet the flag must be
  // cleared: any append clears it, whatever the values are.
  Or.Assign(Source, slaOr);
  EXPECT_EQ(this->Items(Or), (std::vector<typename TypeParam::TItem>{1, 3, 5, 7, 9}));
  EXPECT_FALSE(Or.Sorted());
}

TYPED_TEST(IntListTest, SetOperationsWithItselfAsTheSource) {
  using T = typename TypeParam::TItem;
  // The value 1 occurs twice, so the operators that keep items must keep both copies, and those
  // that remove shared values must remove both.
  const std::pair<TkvListAssignOp, std::vector<T>> Cases[] = {
      {slaCopy, {5, 1, 3, 1}}, {slaAnd, {5, 1, 3, 1}}, {slaOr, {5, 1, 3, 1}}, {slaXor, {}},
      {slaSubSrc, {}},         {slaSubDest, {}},
  };
  for (const auto& [Op, Expect] : Cases) {
    TypeParam List;
    this->Fill(List, {5, 1, 3, 1});
    // Source and destination are one object here. The outcome must be the same as with a separate
    // copy, so the list may not overwrite values it still has to read as the source.
    List.Assign(List, Op);
    EXPECT_EQ(this->Items(List), Expect) << "operator " << int(Op);
    // The array form with the list's own array.
    TypeParam Own;
    this->Fill(Own, {5, 1, 3, 1});
    // The pointer leads into the list's own storage. Were that storage released or reallocated
    // before the source had been read, the pointer would dangle.
    Own.Assign(Own.Items(), Own.Count(), Op);
    EXPECT_EQ(this->Items(Own), Expect) << "array, operator " << int(Op);
  }
}

// Every operator against a plain model of the stated results: this list's order is kept,
// appended values come in ascending order, duplicates are treated one by one.
TYPED_TEST(IntListTest, RandomSetOperationsMatchAReferenceModel) {
  using T = typename TypeParam::TItem;
  // A fixed seed makes each run use the same lists, so a failing round number can be reproduced.
  std::mt19937_64 Rng(20240611);
  const TkvListAssignOp Ops[] = {slaCopy, slaAnd, slaOr, slaXor, slaSubSrc, slaSubDest};
  for (int Round = 0; Round < 400; ++Round) {
    // Lengths run from 0 to 59, so empty lists on either side can occur. Drawing the values from
    // at most 80 numbers makes duplicates and shared values frequent.
    const int NA = int(Rng() % 60), NS = int(Rng() % 60);
    const T Range = T(1 + Rng() % 80);
    // High values check that the order is unsigned.
    auto Pick = [&]() {
      // About one value in five is inverted and lands near the top of the range. Read as signed,
      // ~3 would be -4 and sort before 0, so a signed comparison would give another order than the
      // model.
      T V = T(Rng() % Range);
      return Rng() % 5 == 0 ? T(~V) : V;
    };
    std::vector<T> A(static_cast<size_t>(NA)), Src(static_cast<size_t>(NS));
    for (T& V : A) V = Pick();
    for (T& V : Src) V = Pick();
    const bool SortA = Rng() % 2, SortS = Rng() % 2;
    // The model's A is sorted along with the list, so A always shows the order the list has before
    // Assign. Src stays in its original order even when Source is sorted; the slaCopy case makes
    // up for that by choosing S.
    if (SortA) std::sort(A.begin(), A.end());
    for (TkvListAssignOp Op : Ops) {
      TypeParam List, Source;
      for (T V : A) List.Add(V);
      if (SortA) List.Sort();
      for (T V : Src) Source.Add(V);
      if (SortS) Source.Sort();
      // Taken before Assign, to check later that the operators that only remove items leave the
      // storage size alone.
      const int32_t Capacity = List.Capacity();

      std::vector<T> S = Src;
      std::sort(S.begin(), S.end());
      // A sorted copy serves the lookups, because A itself must keep the list's order for the
      // expected result.
      std::vector<T> TS = A;
      std::sort(TS.begin(), TS.end());
      auto InS = [&](T V) { return std::binary_search(S.begin(), S.end(), V); };
      std::vector<T> Missing;  // S's values that A lacks, ascending, duplicates kept
      for (T V : S)
        if (!std::binary_search(TS.begin(), TS.end(), V)) Missing.push_back(V);
      std::vector<T> Expect, Kept, Dropped;
      // One pass splits A by membership in the source. Both parts keep A's order, as the in-place
      // operators must.
      for (T V : A) (InS(V) ? Kept : Dropped).push_back(V);
      bool ExpectSorted = SortA;
      switch (Op) {
        case slaCopy:
          Expect = SortS ? S : Src;
          ExpectSorted = SortS;
          break;
        case slaAnd: Expect = Kept; break;
        case slaSubSrc: Expect = Dropped; break;
        case slaOr:
          Expect = A;
          Expect.insert(Expect.end(), Missing.begin(), Missing.end());
          // The flag is lost only if something is really appended; with nothing missing the list
          // keeps the flag it had.
          if (!Missing.empty()) ExpectSorted = false;
          break;
        case slaXor:
          Expect = Dropped;
          Expect.insert(Expect.end(), Missing.begin(), Missing.end());
          if (!Missing.empty()) ExpectSorted = false;
          break;
        case slaSubDest:
          Expect = Missing;
          // slaSubDest clears the flag even when the result is empty, and even though the missing
          // values are ascending.
          ExpectSorted = false;
          break;
      }
      List.Assign(Source, Op);
      ASSERT_EQ(this->Items(List), Expect) << "round " << Round << " operator " << int(Op);
      ASSERT_EQ(List.Sorted(), ExpectSorted) << "round " << Round << " operator " << int(Op);
      if (Op == slaOr) {
        // The capacity is the one appending the values one by one gives.
        TypeParam OneByOne;
        // Growth has to follow the same steps as Add and not fit exactly: three items plus two
        // missing ones end at capacity 8, not 5.
        for (T V : A) OneByOne.Add(V);
        for (T V : Missing) OneByOne.Add(V);
        ASSERT_EQ(List.Capacity(), OneByOne.Capacity()) << "round " << Round;
      } else if (Op == slaAnd || Op == slaSubSrc) {
        // The condition groups as (slaAnd with an empty source) ? 0 : Capacity. In all other
        // cases, filtering must leave the capacity unchanged.
        ASSERT_EQ(List.Capacity(), Op == slaAnd && S.empty() ? 0 : Capacity);
      }
    }
  }
}

TYPED_TEST(IntListTest, CapacityAndCountBounds) {
  TypeParam List;
  this->Fill(List, {1, 2, 3});
  // A capacity below the three items held would cut off data, so it is refused, and the items and
  // the capacity of 4 must be untouched after the exception.
  this->ExpectListError([&] { List.SetCapacity(2); }, u"List capacity out of bounds (2)");
  EXPECT_EQ(this->Items(List), (std::vector<typename TypeParam::TItem>{1, 2, 3}));
  EXPECT_EQ(List.Capacity(), 4);
  this->ExpectListError([&] { List.SetCount(-1); }, u"List count out of bounds (-1)");
  EXPECT_EQ(List.Count(), 3);

  // A capacity equal to the count is the smallest one accepted.
  List.SetCapacity(3);
  EXPECT_EQ(List.Capacity(), 3);
  // Slots that come back into the list keep what they held; new slots are zero.
  List.SetCount(1);
  // Growing the count from 1 to 5 exceeds the capacity of 3 and sets it to exactly 5, without the
  // step Add would take. The reallocation has to carry over the 2 and 3 that lie beyond the
  // current count; copying only the one live item would lose them.
  List.SetCount(5);
  EXPECT_EQ(List.Capacity(), 5);
  EXPECT_EQ(this->Items(List), (std::vector<typename TypeParam::TItem>{1, 2, 3, 0, 0}));
}

TYPED_TEST(IntListTest, DeleteChecksTheIndexAndKeepsTheSortedFlag) {
  TypeParam List;
  this->Fill(List, {1, 2, 3});
  List.Sort();
  this->ExpectListError([&] { List.Delete(-1); }, u"List index out of bounds (-1)");
  // An index equal to the count is already out of bounds.
  this->ExpectListError([&] { List.Delete(3); }, u"List index out of bounds (3)");
  List.Delete(1);
  EXPECT_EQ(this->Items(List), (std::vector<typename TypeParam::TItem>{1, 3}));
  EXPECT_TRUE(List.Sorted());
  // Taking the last item first keeps index 0 valid for the second call. The emptied list still has
  // its capacity of 4.
  List.Delete(1);
  List.Delete(0);
  EXPECT_EQ(List.Count(), 0);
  EXPECT_EQ(List.Capacity(), 4);
}

TYPED_TEST(IntListTest, CachedDeleteRemovesRunsWalkingDown) {
  using T = typename TypeParam::TItem;
  TypeParam List;
  for (T V = 0; V < 10; ++V) List.Add(V);
  const std::vector<T> Drop = {9, 6, 5, 4, 1};
  int32_t DelStart = -1, DelEnd = -1;
  // Walking down is essential: a removal shifts only items above the run, so the indexes still to
  // be visited stay valid. The marks at 6, 5 and 4 join into one run, which is removed in a single
  // step when index 3 turns out to be kept.
  for (int32_t I = List.Count() - 1; I >= 0; --I) {
    if (std::find(Drop.begin(), Drop.end(), List.Items()[I]) != Drop.end())
      TypeParam::AddCachedDelete(I, DelStart, DelEnd);
    else
      List.CachedDelete(DelStart, DelEnd);
  }
  // A run that reaches index 0 has no kept item after it to trigger its removal, so the walk needs
  // this last call. Here item 0 is kept, so the call finds no pending run.
  List.CachedDelete(DelStart, DelEnd);
  EXPECT_EQ(DelStart, -1);
  EXPECT_EQ(this->Items(List), (std::vector<T>{0, 2, 3, 7, 8}));
  List.CachedDelete(DelStart, DelEnd);  // no run: nothing
  EXPECT_EQ(List.Count(), 5);
  // Either order of the run's ends; a run beyond the list is refused.
  DelStart = 1;
  // Indexes 1 to 3 of {0, 2, 3, 7, 8} hold 2, 3 and 7, which leaves {0, 8}.
  DelEnd = 3;
  List.CachedDelete(DelStart, DelEnd);
  EXPECT_EQ(this->Items(List), (std::vector<T>{0, 8}));
  DelStart = 1;
  // Index 1 exists but 2 does not. The whole run must be refused, without removing item 1 first.
  DelEnd = 2;
  this->ExpectListError([&] { List.CachedDelete(DelStart, DelEnd); }, u"List index out of bounds (2)");
  EXPECT_EQ(this->Items(List), (std::vector<T>{0, 8}));
}

TYPED_TEST(IntListTest, LoadFromStreamReadsWholeValuesFromTheFirstByte) {
  using T = typename TypeParam::TItem;
  const T Big = T(~T(0) - 1);
  // Two values and a partial third one.
  std::string Data = this->Bytes({7, Big}) + std::string(sizeof(T) / 2, '\x55');
  TMemoryStream M;
  // Reading from the current position would find nothing here, so the loads below succeed only if
  // they start at the first byte. The half value at the end must be dropped.
  M.WriteBuffer(Data.data(), int64_t(Data.size()));  // position at the end

  TypeParam List;
  this->Fill(List, {1, 2, 3});
  List.Sort();
  // Loading replaces the old items and clears the sorted flag, although 7 and Big happen to be
  // ascending.
  List.LoadFromStream(M);
  EXPECT_EQ(this->Items(List), (std::vector<T>{7, Big}));
  EXPECT_FALSE(List.Sorted());
  // Nothing rewinds the stream between the two loads, so the second must go back to the start on
  // its own.
  List.LoadFromStream(M, true);
  EXPECT_EQ(this->Items(List), (std::vector<T>{7, Big, 7, Big}));
  // With an operator the values are combined by Assign; Append has no effect.
  TypeParam Combined;
  this->Fill(Combined, {9, 7, 4});
  Combined.Sort();
  // {4, 7, 9} combined with {7, Big} leaves 7. Had Append been honoured, more items would remain.
  // The flag is cleared here, unlike in a list-to-list Assign with slaAnd.
  Combined.LoadFromStream(M, true, slaAnd);
  EXPECT_EQ(this->Items(Combined), (std::vector<T>{7}));
  EXPECT_FALSE(Combined.Sorted());
  Combined.LoadFromStream(M, false, slaOr);
  EXPECT_EQ(this->Items(Combined), (std::vector<T>{7, Big}));

  // A file stream is read from its first byte too, whatever its position.
  const String Path = UTF8ToUTF16(lmrtest::MakeTempDir("intlist") + "/values.bin");
  lmrtest::WriteFileBytes(UTF16ToUTF8(Path), Data);
  TFileStream F(Path, fmOpenRead);
  // Position 3 lies inside the first value, so a read from there would produce misaligned numbers.
  F.SetPosition(3);
  TypeParam FromFile;
  this->Fill(FromFile, {5});
  FromFile.LoadFromStream(F, true);
  EXPECT_EQ(this->Items(FromFile), (std::vector<T>{5, 7, Big}));
  TypeParam Empty;
  TMemoryStream None;
  Empty.LoadFromStream(None);
  EXPECT_EQ(Empty.Count(), 0);
}

TYPED_TEST(IntListTest, SaveToStreamWritesExactlyTheValues) {
  using T = typename TypeParam::TItem;
  const T Big = T(~T(0) - 1);
  TypeParam List;
  this->Fill(List, {Big, 1, 258});
  // A memory stream gets exactly that content, whatever it held before.
  TMemoryStream M;
  // The 100 old bytes are longer than three values of either size (24 or 12 bytes), so a save that
  // forgets to shrink the stream leaves a tail of x.
  const std::string Old(100, 'x');
  M.WriteBuffer(Old.data(), int64_t(Old.size()));
  List.SaveToStream(M);
  EXPECT_EQ(this->Content(M), this->Bytes({Big, 1, 258}));
  TypeParam Empty;
  // An empty list must still replace the content, which brings the stream down to size 0.
  Empty.SaveToStream(M);
  EXPECT_EQ(M.Size(), 0);

  // Any other stream gets the bytes at its position.
  const std::string File = lmrtest::MakeTempDir("intlist") + "/values.bin";
  {
    // The inner scope destroys the stream, and so closes the file, before its bytes are read back.
    TFileStream F(UTF8ToUTF16(File), fmCreate);
    F.WriteBuffer("AB", 2);
    List.SaveToStream(F);
  }
  EXPECT_EQ(lmrtest::ReadFileBytes(File), "AB" + this->Bytes({Big, 1, 258}));

  // And it reads back.
  TypeParam Back;
  M.SetSize(0);
  List.SaveToStream(M);
  Back.LoadFromStream(M);
  EXPECT_EQ(this->Items(Back), this->Items(List));
}

}  // namespace

namespace {

// The word search's shape: 10,000 candidates in their own order against 100,000 unsorted
// link ids (and two unsorted 10,000-id lists): the list keeps its order, the results are
// those of the sorted standard algorithms.
TEST(IntListSetOperations, LargeUnsortedSourcesKeepTheListsOrder) {
  std::mt19937_64 Rng(77);
  std::vector<uint64_t> Ids(120000);
  // Multiplying by 7 makes the ids distinct, so the expected results contain no duplicates.
  for (size_t i = 0; i < Ids.size(); ++i) Ids[i] = i * 7 + 3;
  std::shuffle(Ids.begin(), Ids.end(), Rng);
  const std::vector<uint64_t> Candidates(Ids.begin(), Ids.begin() + 10000);
  // Candidates are ids 0 to 9,999 of the shuffled order and the links start at 5,000, so exactly
  // 5,000 candidates are shared. Other holds those same 5,000 and 5,000 foreign ids, which gives
  // 5,000 items left for slaSubSrc and 15,000 for slaOr.
  std::vector<uint64_t> Links(Ids.begin() + 5000, Ids.begin() + 105000);
  std::vector<uint64_t> Other(Ids.begin() + 5000, Ids.begin() + 10000);
  Other.insert(Other.end(), Ids.begin() + 105000, Ids.begin() + 110000);
  std::shuffle(Links.begin(), Links.end(), Rng);
  std::shuffle(Other.begin(), Other.end(), Rng);
  auto Fill = [](TkvInt64List& L, const std::vector<uint64_t>& V) {
    L.Clear();
    for (uint64_t X : V) L.Add(static_cast<int64_t>(X));
  };
  TkvInt64List LinkList, OtherList;
  Fill(LinkList, Links);
  Fill(OtherList, Other);
  auto ItemsOf = [](const TkvInt64List& L) { return std::vector<uint64_t>(L.Items(), L.Items() + L.Count()); };
  auto In = [](std::vector<uint64_t> V) {
    // V is a by-value parameter, so sorting it leaves the caller's vector in its shuffled order.
    // The sorted copy then moves into the returned closure, which owns it.
    std::sort(V.begin(), V.end());
    return [S = std::move(V)](uint64_t X) { return std::binary_search(S.begin(), S.end(), X); };
  };
  const auto InLinks = In(Links), InOther = In(Other), InCandidates = In(Candidates);

  TkvInt64List L;
  Fill(L, Candidates);
  L.Assign(LinkList, slaAnd);
  std::vector<uint64_t> Expect;
  for (uint64_t X : Candidates)
    if (InLinks(X)) Expect.push_back(X);
  EXPECT_EQ(ItemsOf(L), Expect);

  Fill(L, Candidates);
  L.Assign(OtherList, slaSubSrc);
  Expect.clear();
  for (uint64_t X : Candidates)
    if (!InOther(X)) Expect.push_back(X);
  EXPECT_EQ(ItemsOf(L), Expect);

  Fill(L, Candidates);
  L.Assign(OtherList, slaOr);
  Expect = Candidates;
  std::vector<uint64_t> Missing;
  for (uint64_t X : Other)
    if (!InCandidates(X)) Missing.push_back(X);
  // Appended values must come in ascending order, whatever order the source has them in.
  std::sort(Missing.begin(), Missing.end());
  Expect.insert(Expect.end(), Missing.begin(), Missing.end());
  EXPECT_EQ(ItemsOf(L), Expect);
}

}  // namespace
