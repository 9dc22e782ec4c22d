// The ordered dictionary of the lists' layouts, views and boxes: insertion order kept through
// removal, extraction and replacement, owned values freed exactly once.
#include "KV.Generic.Colletions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "System.SysUtils.h"

namespace {

// Counts the live objects of a test.
struct TItem {
  // Live is a reference to the test's own counter, so that counter must outlive every item,
  // including those a dictionary frees in its destructor.
  TItem(int32_t aValue, int32_t& aLive) : Value(aValue), Live(aLive) { ++Live; }
  ~TItem() { --Live; }
  int32_t Value;
  int32_t& Live;
};

// Reads by position, so the result shows the dictionary's order as well as its contents; a null
// value would be dereferenced here.
std::vector<int32_t> ValuesOf(const TkvObjectDictionaryOrdered<TItem>& D) {
  std::vector<int32_t> Out;
  for (int32_t I = 0; I < D.ItemCount(); ++I) Out.push_back(D.GetItem(I)->Value);
  return Out;
}

TEST(ObjectDictionaryOrdered, KeepsInsertionOrderAndFreesWhatItOwns) {
  int32_t Live = 0;
  {
    TkvObjectDictionaryOrdered<TItem> D;
    for (int32_t V : {30, 10, 20, 40}) D.Add(u"K" + IntToStr(V), new TItem(V, Live));
    EXPECT_EQ(ValuesOf(D), (std::vector<int32_t>{30, 10, 20, 40}));
    EXPECT_EQ(D.Items(u"K20")->Value, 20);
    // The rejected value is null so that nothing is left to free when Add throws.
    EXPECT_THROW(D.Add(u"K20", nullptr), EListError);
    EXPECT_THROW(D.Items(u"k20"), EListError) << "keys are compared exactly";
    EXPECT_EQ(D.Find(u"K99"), nullptr);

    D.Remove(u"K10");
    EXPECT_EQ(Live, 3);
    EXPECT_EQ(ValuesOf(D), (std::vector<int32_t>{30, 20, 40}));
    TItem* Out = D.Extract(u"K30");
    ASSERT_NE(Out, nullptr);
    EXPECT_EQ(Live, 3) << "an extracted value is handed back, not freed";
    delete Out;
    EXPECT_EQ(D.Extract(u"K30"), nullptr);
    // The new item exists before the old one is freed: Live goes from 2 to 3, then back to 2.
    D.AddOrSetValue(u"K20", new TItem(21, Live));
    EXPECT_EQ(Live, 2);
    EXPECT_EQ(ValuesOf(D), (std::vector<int32_t>{21, 40})) << "a replaced value keeps its place";
    EXPECT_EQ(D.GetKey(1), u"K40");
    EXPECT_EQ(D.IndexOfValue(D.Items(u"K40")), 1);

    EXPECT_THROW(D.GetItem(2), EArgumentOutOfRangeException);
    EXPECT_THROW(D.GetItem(-1), EArgumentOutOfRangeException);
    EXPECT_EQ(D.GetItemSafe(2), nullptr);
    EXPECT_EQ(D.GetItemSafe(-1), nullptr);
  }
  EXPECT_EQ(Live, 0);

  // Kept lives on the stack, so a dictionary that freed it on Remove or on destruction would
  // delete memory that never came from new.
  TItem Kept(1, Live);
  {
    TkvObjectDictionaryOrdered<TItem> NotOwning(false);
    NotOwning.Add(u"A", &Kept);
    NotOwning.Remove(u"A");
    NotOwning.Add(u"A", &Kept);
  }
  EXPECT_EQ(Live, 1);
}

// Seeded steps against a model of an ordered map.
TEST(ObjectDictionaryOrdered, RandomStepsAgreeWithAListOfPairs) {
  std::mt19937 Rng(99);
  // Declared before D and so destroyed after it, because item destructors still write to it.
  int32_t Live = 0;
  TkvObjectDictionaryOrdered<TItem> D;
  std::vector<std::pair<String, int32_t>> Model;
  for (int32_t Step = 0; Step < 3000; ++Step) {
    // Just 40 keys over 3000 steps make present and absent keys both common.
    const String Key = u"N" + IntToStr(static_cast<int32_t>(Rng() % 40));
    auto It = std::find_if(Model.begin(), Model.end(), [&](const auto& P) { return P.first == Key; });
    switch (Rng() % 3) {
      case 0:
        // Add throws on a duplicate key, so this step is skipped when the model already holds it.
        if (It == Model.end()) {
          D.Add(Key, new TItem(Step, Live));
          Model.emplace_back(Key, Step);
        }
        break;
      case 1:
        // Called for absent keys too, which must leave the dictionary unchanged.
        D.Remove(Key);
        if (It != Model.end()) Model.erase(It);
        break;
      default:
        D.AddOrSetValue(Key, new TItem(Step, Live));
        if (It != Model.end())
          It->second = Step;
        else
          Model.emplace_back(Key, Step);
    }
    ASSERT_EQ(D.ItemCount(), static_cast<int32_t>(Model.size()));
    // One live item per entry: a leak would raise Live above the count.
    ASSERT_EQ(Live, D.ItemCount());
  }
  for (size_t I = 0; I < Model.size(); ++I) {
    EXPECT_EQ(D.GetKey(static_cast<int32_t>(I)), Model[I].first);
    EXPECT_EQ(D.GetItem(static_cast<int32_t>(I))->Value, Model[I].second);
  }
  // Checked while D still exists, so Clear itself must free the values, not the destructor.
  D.Clear();
  EXPECT_EQ(Live, 0);
}

}  // namespace
