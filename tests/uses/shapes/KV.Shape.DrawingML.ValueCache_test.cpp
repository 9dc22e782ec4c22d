#include "KV.Shape.DrawingML.ValueCache.h"

#include <gtest/gtest.h>

#include <set>

#include "System.SysUtils.h"

namespace {

// The names a cache still holds, of those given.
std::set<String> Present(IMLValueCache& Cache, std::initializer_list<String> Names) {
  std::set<String> R;
  Ref<ICachedMLValue> V;
  for (const String& N : Names)
    if (Cache.TryGetValue(N, V)) R.insert(N);
  return R;
}

TEST(MLValueCache, RemovalIsTransitive) {
  // w, h and adj are inputs; x1 = f(adj), x2 = f(x1, w), y1 = f(h), z = f(x2, y1).
  struct Case {
    std::vector<String> Remove;
    std::set<String> Left;
  } Cases[] = {
      {{u"adj"}, {u"w", u"h", u"y1"}},
      {{u"x2"}, {u"w", u"h", u"adj", u"x1", u"y1"}},
      {{u"h"}, {u"w", u"adj", u"x1", u"x2"}},
      {{u"w"}, {u"h", u"adj", u"x1", u"y1"}},
      {{u"z"}, {u"w", u"h", u"adj", u"x1", u"x2", u"y1"}},
      {{u"missing"}, {u"w", u"h", u"adj", u"x1", u"x2", u"y1", u"z"}},
      {{u""}, {u"w", u"h", u"adj", u"x1", u"x2", u"y1", u"z"}},
      {{}, {u"w", u"h", u"adj", u"x1", u"x2", u"y1", u"z"}},
      {{u"", u"w"}, {u"h", u"adj", u"x1", u"y1"}},
      {{u"adj", u"h"}, {u"w"}},
      // Keys are exact text.
      {{u"ADJ"}, {u"w", u"h", u"adj", u"x1", u"x2", u"y1", u"z"}},
  };
  for (const Case& C : Cases) {
    Ref<IMLValueCache> Cache = NewMLValueCache();
    Cache->Add(u"w", 100, {});
    Cache->Add(u"h", 50, {});
    Cache->Add(u"adj", 25000, {});
    Cache->Add(u"x1", 1, {u"adj", u"100000"});
    Cache->Add(u"x2", 2, {u"x1", u"w", u"x1"});
    Cache->Add(u"y1", 3, {u"h"});
    Cache->Add(u"z", 4, {u"x2", u"y1"});
    Cache->Remove(C.Remove);
    EXPECT_EQ(Present(*Cache, {u"w", u"h", u"adj", u"x1", u"x2", u"y1", u"z"}), C.Left)
        << (C.Remove.empty() ? std::string("{}") : UTF16ToUTF8(C.Remove[0]));
  }
}

TEST(MLValueCache, ACycleEndsAndReAddedValuesAreTrackedAgain) {
  Ref<IMLValueCache> Cache = NewMLValueCache();
  Cache->Add(u"a", 1, {u"b"});
  Cache->Add(u"b", 2, {u"a"});
  Cache->Add(u"c", 3, {});
  Cache->Remove({u"a"});
  EXPECT_EQ(Present(*Cache, {u"a", u"b", u"c"}), std::set<String>{u"c"});
  // Entries made after a removal depend on their inputs as before.
  Cache->Add(u"a", 5, {u"c"});
  Cache->Add(u"b", 6, {u"a"});
  Cache->Remove({u"c"});
  EXPECT_TRUE(Present(*Cache, {u"a", u"b", u"c"}).empty());
}

TEST(MLValueCache, ValuesAndDependenciesComeBackAsAdded) {
  Ref<IMLValueCache> Cache = NewMLValueCache();
  Cache->Add(u"x1", 12.5f, {u"adj", u"w"});
  Ref<ICachedMLValue> V;
  ASSERT_TRUE(Cache->TryGetValue(u"x1", V));
  EXPECT_EQ(V->GetValue(), 12.5f);
  EXPECT_EQ(V->GetDependencies(), (TCacheDependencyList{u"adj", u"w"}));
  // A miss clears the out parameter.
  EXPECT_FALSE(Cache->TryGetValue(u"x2", V));
  EXPECT_FALSE(V);
  Cache->Clear();
  EXPECT_FALSE(Cache->TryGetValue(u"x1", V));
}

TEST(MLValueCache, DuplicateAddRaisesAndKeepsTheOldEntry) {
  Ref<IMLValueCache> Cache = NewMLValueCache();
  Cache->Add(u"x1", 1, {u"adj"});
  try {
    Cache->Add(u"x1", 2, {u"h"});
    FAIL() << "no exception";
  } catch (const EListError& E) {
    EXPECT_EQ(E.Message(), u"Duplicates not allowed");
  }
  Ref<ICachedMLValue> V;
  ASSERT_TRUE(Cache->TryGetValue(u"x1", V));
  EXPECT_EQ(V->GetValue(), 1);
  // The refused entry left no trace in the dependency index: removing h keeps x1.
  Cache->Remove({u"h"});
  EXPECT_TRUE(Cache->TryGetValue(u"x1", V));
  Cache->Remove({u"adj"});
  EXPECT_FALSE(Cache->TryGetValue(u"x1", V));
}

}  // namespace
