#include "KV.BaseUndo.h"

#include "UndoTestModel.h"

#include <gtest/gtest.h>

using namespace undotest;

namespace {

class TBeginEndThing : public TkvBeginEndUndoObject {
 protected:
  void ProcessUpdateFlags(uint32_t) override {}
};

// Both bases behave alike; each test runs on both.
template <typename T>
struct TBaseUndoTest : ::testing::Test {};
using TBaseTypes = ::testing::Types<TkvUndoObject, TBeginEndThing>;
TYPED_TEST_SUITE(TBaseUndoTest, TBaseTypes);

TYPED_TEST(TBaseUndoTest, FindsItselfByItsOwnIdOnly) {
  TypeParam A, B;
  EXPECT_FALSE(A.UndoObjectID().IsEmpty());
  EXPECT_NE(A.UndoObjectID(), B.UndoObjectID()) << "a fresh id per object";
  EXPECT_EQ(A.UndoStack(), nullptr);
  ASSERT_NE(A.UndoLogState(), nullptr);
  EXPECT_EQ(A.UndoLogState()->Owner(), &A);

  IkvUndoAwareObject* Found = nullptr;
  EXPECT_TRUE(A.FindUndoObject(A.UndoObjectID(), Found));
  EXPECT_EQ(Found, &A);

  IkvUndoAwareObject* Untouched = &B;
  EXPECT_FALSE(A.FindUndoObject(B.UndoObjectID(), Untouched));
  EXPECT_EQ(Untouched, &B) << "the variable is left as it was";
  TGUID OneByteOff = A.UndoObjectID();
  OneByteOff.D4[7] ^= 1;
  EXPECT_FALSE(A.FindUndoObject(OneByteOff, Untouched));

  EXPECT_FALSE(A.UndoAction(CreateUndoActionPropSet(A.UndoObjectID(), u"x")));
  EXPECT_FALSE(A.RedoAction(CreateUndoActionPropSet(A.UndoObjectID(), u"x")));
  EXPECT_EQ(A._AddRef(), -1);
  EXPECT_EQ(A._Release(), -1);
}

TYPED_TEST(TBaseUndoTest, InitWithAnIdTakesItBeforeAttaching) {
  TypeParam A;
  Ref<IkvUndoStack> Stack = CreateUndoStack(nullptr);
  TGUID Replaced = TGUID::NewGuid();
  A.InitUndoStackInfo(Stack, Replaced);
  EXPECT_EQ(A.UndoObjectID(), Replaced);
  EXPECT_EQ(A.UndoStack(), Stack);
  IkvUndoAwareObject* Found = nullptr;
  EXPECT_TRUE(A.FindUndoObject(Replaced, Found));
  EXPECT_EQ(Found, static_cast<IkvUndoAwareObject*>(&A));
  A.InitUndoStackInfo(nullptr);
  EXPECT_EQ(A.UndoStack(), nullptr);
}

TEST(BaseUndo, TwoArgumentInitReachesTheSubclassOverride) {
  // The container passes the stack on to its items in its override of the one-argument form.
  TTestModel Model(2);
  Ref<IkvUndoStack> Stack = CreateUndoStack(&Model);
  TGUID Id = TGUID::NewGuid();
  Model.InitUndoStackInfo(Stack, Id);
  EXPECT_EQ(Model.UndoObjectID(), Id);
  EXPECT_EQ(Model[0].UndoStack(), Stack);
  EXPECT_EQ(Model[1].UndoStack(), Stack);
  IkvUndoAwareObject* Found = nullptr;
  EXPECT_TRUE(Model.FindUndoObject(Model[1].UndoObjectID(), Found));
  EXPECT_EQ(Found, &Model[1]);
}

TEST(BaseUndo, AnOwnerThatGoesDetachesItsStack) {
  Ref<IkvUndoStack> Stack;
  {
    TTestModel Model(1);
    Stack = CreateUndoStack(&Model);
    Model.InitUndoStackInfo(Stack);
    Stack->BeginEventSequence(Model.UndoObjectID(), u"Edit", u"");
    Model[0].SetValue(u"a");
    Stack->EndEventSequence();
    EXPECT_TRUE(Stack->CanUndo());
  }
  EXPECT_EQ(Stack->Owner(), nullptr);
  EXPECT_FALSE(Stack->CanUndo());
  EXPECT_FALSE(Stack->Undo());
}

}  // namespace
