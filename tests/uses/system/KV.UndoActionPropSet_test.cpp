#include "KV.UndoActionPropSet.h"

#include <gtest/gtest.h>

namespace {

// Tells its flag when it is destroyed.
class TWatched : public TObject {
 public:
  explicit TWatched(bool& ADestroyed) : FDestroyed(ADestroyed) {}
  ~TWatched() override { FDestroyed = true; }

 private:
  bool& FDestroyed;
};

TEST(UndoActionPropSet, AnswersItsIdCaptionAndValues) {
  TGUID Owner = TGUID::NewGuid();
  Ref<IkvUndoActionPropSet> A = CreateUndoActionPropSet(Owner, u"Change colour");
  EXPECT_EQ(A->UndoObjectID(), Owner);
  EXPECT_EQ(A->Caption(), u"Change colour");
  ASSERT_NE(A->PropSet(), nullptr);
  EXPECT_TRUE(A->PropSet()->Dictionary().empty());
  A->PropSet()->SetPropertyValue(u"Colour", dtInt, Variant(int32_t(0xFF00FF)));
  EXPECT_EQ(A->PropSet()->GetPropertyValue(u"Colour", Variant(int32_t(0))).AsInteger(), 0xFF00FF);
  // Seen through the plain action interface, it is still the property-set action.
  Ref<IkvUndoAction> Plain = A;
  EXPECT_EQ(Supports<IkvUndoActionPropSet>(Plain), A);
}

TEST(UndoActionPropSet, OwnsTheObjectsOfOneDictionaryOnly) {
  bool OwnedGone = false, ReferencedGone = false, ReplacedGone = false;
  auto Referenced = std::make_unique<TWatched>(ReferencedGone);
  {
    Ref<IkvUndoActionPropSet> A = CreateUndoActionPropSet(TGUID::NewGuid(), u"Delete slide");
    EXPECT_EQ(A->ObjectDictionary(), A->ObjectDictionary()) << "made once, on first use";
    A->ObjectDictionary()->AddOrSetValue(u"slide", new TWatched(ReplacedGone));
    A->ObjectDictionary()->AddOrSetValue(u"slide", new TWatched(OwnedGone));
    EXPECT_TRUE(ReplacedGone) << "a replaced owned object is freed";
    A->ObjectRefDictionary()->Add(u"parent", Referenced.get());
    Ref<IkvUndoAction> Second = A;
    A = nullptr;
    EXPECT_FALSE(OwnedGone) << "another reference keeps the action";
  }
  EXPECT_TRUE(OwnedGone);
  EXPECT_FALSE(ReferencedGone);
}

}  // namespace
