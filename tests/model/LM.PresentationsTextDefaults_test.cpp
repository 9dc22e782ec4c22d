/*
 * Checks how sets of text defaults are hashed and how equal sets are shared between caches. Each
 * element keeps its sets by style number and revision in a TkvTextDefaultItems, and caches given
 * the same hash table swap equal sets for one common entry. That entry stays in the table until
 * the last cache using it lets go. The hash must be built after the values are set and before a
 * set is added, because the table finds candidates by hash and then compares their contents. The
 * last test checks that presentations and controllers each have a table of their own.
 */
#include "LM.PresentationsTextDefaults.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "LM.Presentations.h"
#include "TestShowController.h"

namespace {

// FNV-1a over the text-default values, written out by hand: each key's text as UTF-16 low
// byte first, a missing one as FF FF 1F 00.
uint32_t HandHash(const std::vector<std::u16string>& TextsInKeyOrder) {
  uint32_t H = 2166136261u;
  auto Byte = [&](uint8_t B) { H = (H ^ B) * 16777619u; };
  // The texts are not separated from one another; a missing one adds its four marker bytes
  // instead, so an empty place still changes the hash.
  for (const std::u16string& T : TextsInKeyOrder) {
    if (T.empty()) {
      for (uint8_t B : {0xFF, 0xFF, 0x1F, 0x00}) Byte(B);
      continue;
    }
    for (char16_t U : T) {
      Byte(static_cast<uint8_t>(U & 0xFF));
      Byte(static_cast<uint8_t>(U >> 8));
    }
  }
  return H;
}

Ref<IkvTextDefaultPropSet> MakeSet(const std::u16string& Font, int32_t Alignment) {
  Ref<IkvTextDefaultPropSet> S = TkvTextDefaultItems::CreatePropSet();
  S->GetObject()->SetPropertyValue(u"Font_Name", dtStr, Variant(String(Font)));
  S->GetObject()->SetPropertyValue(u"Text_Alignment", dtInt, Variant(Alignment));
  // Setting a property does not refresh the hash, so it is built last, over both values.
  S->GetObject()->BuildHash();
  return S;
}

TEST(TextDefaults, TheHashCoversThe31ValuesInOrder) {
  const std::vector<String>& Keys = TkvTextDefaultPropertySet::HashKeys();
  ASSERT_EQ(Keys.size(), 31u);
  EXPECT_EQ(Keys[10], u"Text_Alignment");
  // Text_Alignment stands in the key order twice, so its one value enters the hash at places 10
  // and 23. Removing the repetition would change the hash of every set that is built.
  EXPECT_EQ(Keys[23], u"Text_Alignment");

  TkvTextDefaultPropertySet Empty;
  EXPECT_EQ(Empty.Hash(), 0u) << "no hash before it is built";
  Empty.BuildHash();
  EXPECT_EQ(Empty.Hash(), HandHash(std::vector<std::u16string>(31)));

  Ref<IkvTextDefaultPropSet> S = MakeSet(u"DejaVu \u00C4", 2);
  S->GetObject()->SetPropertyValue(u"Bottom_Margin", dtStr, Variant(String(u"")));  // empty text: the marker
  S->GetObject()->SetPropertyValue(u"Not_Hashed", dtStr, Variant(String(u"x")));
  S->GetObject()->BuildHash();
  std::vector<std::u16string> Texts(31);
  Texts[0] = u"DejaVu \u00C4";
  Texts[10] = Texts[23] = u"2";
  EXPECT_EQ(S->GetObject()->Hash(), HandHash(Texts));

  EXPECT_NE(MakeSet(u"A", 1)->GetObject()->Hash(), MakeSet(u"A", 2)->GetObject()->Hash());
}

class TextDefaultSharing : public ::testing::Test {
 protected:
  TkvTextDefaultHashTable Table;
  TkvTextDefaultItems First;   // one element's cache
  TkvTextDefaultItems Second;  // another element's
  void SetUp() override {
    First.SetHashTable(&Table);
    Second.SetHashTable(&Table);
  }
};

TEST_F(TextDefaultSharing, EqualSetsShareOneEntryUntilTheLastUserLetsGo) {
  EXPECT_EQ(First.GetRevision(101), 0);
  EXPECT_EQ(First.GetPropSet(101), nullptr);

  Ref<IkvTextDefaultPropSet> A = MakeSet(u"Sans", 1);
  First.AddPropSet(A, 101, 5);
  // B is a separate object with the same values. AddPropSet takes the reference itself and
  // redirects it to A's object, which is why B equals A afterwards.
  Ref<IkvTextDefaultPropSet> B = MakeSet(u"Sans", 1);
  Second.AddPropSet(B, 101, 5);
  EXPECT_EQ(B, A) << "the equal set was swapped for the shared one";
  EXPECT_EQ(Second.GetPropSet(101), First.GetPropSet(101));
  EXPECT_EQ(First.GetRevision(101), 5);
  EXPECT_EQ(Table.Count(), 1);
  // The test's own references have to go first, because a set that is still held elsewhere is not
  // removed from the table.
  A = nullptr;
  B = nullptr;

  Ref<IkvTextDefaultPropSet> C = MakeSet(u"Serif", 1);
  First.AddPropSet(C, 101, 6);
  EXPECT_EQ(Table.Count(), 2) << "the second cache still uses the first set";
  Ref<IkvTextDefaultPropSet> D = MakeSet(u"Serif", 1);
  Second.AddPropSet(D, 101, 6);
  EXPECT_EQ(D, C);
  EXPECT_EQ(Table.Count(), 1) << "nobody uses the first set any more";
  C = nullptr;
  D = nullptr;

  First.Clear();
  EXPECT_EQ(Table.Count(), 1);
  EXPECT_EQ(Second.GetPropSet(101)->WrapperRefCount(), 3) << "the table's, the cache's and this copy";
  Second.Clear();
  EXPECT_EQ(Table.Count(), 0);
}

TEST_F(TextDefaultSharing, UnequalSetsOfOneHashStayApart) {
  Ref<IkvTextDefaultPropSet> X = MakeSet(u"One", 1);
  Ref<IkvTextDefaultPropSet> Y = MakeSet(u"Two", 1);
  // Two sets with different fonts get one hash by force, so only the comparison of their contents
  // can keep them apart.
  Y->GetObject()->SetHash(X->GetObject()->Hash());  // a collision
  First.AddPropSet(X, 1, 1);
  Second.AddPropSet(Y, 1, 1);
  EXPECT_NE(X, Y);
  EXPECT_EQ(Second.GetPropSet(1)->GetObject()->GetPropertyValue(u"Font_Name", Null()), Variant(String(u"Two")));
  EXPECT_EQ(Table.Count(), 2);

  // Each lets go of its own set only.
  X = nullptr;
  First.Clear();
  EXPECT_EQ(Table.Count(), 1);
  Ref<IkvTextDefaultPropSet> Z = MakeSet(u"Two", 1);
  Z->GetObject()->SetHash(Y->GetObject()->Hash());
  First.AddPropSet(Z, 1, 2);
  EXPECT_EQ(Z, Y) << "the equal set of that hash is found beside the other";

  // A set held elsewhere as well is not removed.
  Ref<IkvTextDefaultPropSet> Held = Second.GetPropSet(1);
  Table.ClearPropSet(Held);
  EXPECT_EQ(Table.Count(), 1);
  // A null set is accepted and does nothing.
  Table.ClearPropSet(nullptr);
}

}  // namespace

namespace {

TEST(TextDefaultOwners, PresentationsAndControllersEachHaveATable) {
  TkvPresentation A{nullptr, ptPresentation};
  TkvPresentation B{nullptr, ptPresentation};
  lmrtest::TTestShowController C;
  ASSERT_NE(A.TextDefaultHashTable(), nullptr);
  ASSERT_NE(C.TextDefaultHashTable(), nullptr);
  EXPECT_NE(A.TextDefaultHashTable(), B.TextDefaultHashTable());
  EXPECT_NE(A.TextDefaultHashTable(), C.TextDefaultHashTable());
  EXPECT_EQ(C.TextDefaultHashTable()->Count(), 0);
}

}  // namespace
