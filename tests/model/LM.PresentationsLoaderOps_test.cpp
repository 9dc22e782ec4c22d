#include "LM.PresentationsLoaderOps.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "TestExceptions.h"

namespace {

using Ops = TkvPresentationsLoaderOps;

// Stand-ins: the slots only pass the pointers on.
char Bytes[4];
TkvPresentation* const PresA = reinterpret_cast<TkvPresentation*>(&Bytes[0]);
TkvPresentation* const PresB = reinterpret_cast<TkvPresentation*>(&Bytes[1]);
TkvShowResource* const Resource = reinterpret_cast<TkvShowResource*>(&Bytes[2]);
TkvSQLiteDB* const DB = reinterpret_cast<TkvSQLiteDB*>(&Bytes[3]);

// Empties every slot for the test and puts back what was registered before.
class LoaderOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SavedAdd = Ops::RegisterAddPresentationAtIndex(nullptr);
    SavedMedia = Ops::RegisterMediaDBToResource(nullptr);
    SavedUpdate = Ops::RegisterUpdatePresentation(nullptr);
  }
  void TearDown() override {
    Ops::RegisterAddPresentationAtIndex(SavedAdd);
    Ops::RegisterMediaDBToResource(SavedMedia);
    Ops::RegisterUpdatePresentation(SavedUpdate);
  }
  Ops::TAddPresentationAtIndexMethod SavedAdd;
  Ops::TMediaDBToResourceMethod SavedMedia;
  Ops::TUpdatePresentationMethod SavedUpdate;
};

}  // namespace

TEST_F(LoaderOpsTest, AnEmptySlotRaisesNamingIt) {
  struct Case {
    const char16_t* Slot;
    std::function<void()> Call;
  };
  const Case Cases[] = {
      {u"AddPresentationAtIndex",
       [] {
         int32_t Index = 0;
         Ops::AddPresentationAtIndex(PresA, PresB, Index, false);
       }},
      {u"MediaDBToResource", [] { Ops::MediaDBToResource(nullptr, DB, 7); }},
      {u"UpdatePresentation", [] { Ops::UpdatePresentation(PresA, PresB); }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(C.Slot));
    EXPECT_EQ(lmrtest::MessageOf<EInvalidOperation>(C.Call),
              u"The presentations loader has no " + String(C.Slot) + u" operation");
  }
}

TEST_F(LoaderOpsTest, RegisteredMethodsRunWithTheCallersArguments) {
  Ops::RegisterAddPresentationAtIndex([](TkvPresentation* Src, TkvPresentation* Dest, int32_t& Index, bool ReUse) {
    EXPECT_EQ(Src, PresA);
    EXPECT_EQ(Dest, PresB);
    EXPECT_TRUE(ReUse);
    Index += 3;  // three slides inserted
  });
  Ops::RegisterMediaDBToResource([](TlmFileMgr*, TkvSQLiteDB* D, int64_t RowID) -> TkvShowResource* {
    return D == DB && RowID == 7 ? Resource : nullptr;
  });
  Ops::RegisterUpdatePresentation(
      [](TkvPresentation* Dst, TkvPresentation* Src) { return Dst == PresA && Src == PresB; });

  int32_t Index = 2;
  Ops::AddPresentationAtIndex(PresA, PresB, Index, true);
  EXPECT_EQ(Index, 5);
  EXPECT_EQ(Ops::MediaDBToResource(nullptr, DB, 7), Resource);
  EXPECT_EQ(Ops::MediaDBToResource(nullptr, DB, 8), nullptr);
  EXPECT_TRUE(Ops::UpdatePresentation(PresA, PresB));
  EXPECT_FALSE(Ops::UpdatePresentation(PresB, PresA));

  // Registering answers the method it replaces; an empty one empties the slot again.
  const Ops::TUpdatePresentationMethod Previous = Ops::RegisterUpdatePresentation(nullptr);
  ASSERT_TRUE(bool(Previous));
  EXPECT_TRUE(Previous(PresA, PresB));
  EXPECT_THROW(Ops::UpdatePresentation(PresA, PresB), EInvalidOperation);
}

TEST_F(LoaderOpsTest, AMethodMayCallTheLoaderAgain) {
  // The loader's own operations call each other: a call must not hold the registry's lock.
  Ops::RegisterUpdatePresentation([](TkvPresentation* Dst, TkvPresentation* Src) {
    int32_t Index = 0;
    Ops::AddPresentationAtIndex(Src, Dst, Index, false);
    return Index > 0;
  });
  Ops::RegisterAddPresentationAtIndex([](TkvPresentation*, TkvPresentation*, int32_t& Index, bool) { Index = 1; });
  EXPECT_TRUE(Ops::UpdatePresentation(PresA, PresB));
}
