/*
 * Tests the registry through which the model calls the presentations loader: named slots, each
 * holding one replaceable method. The tests check that an empty slot raises an error, that a
 * filled one gets the caller's arguments and hands back its result, and that a method may call
 * into the registry again. The slots are static and shared by the whole program, so the fixture
 * empties seven of them before a test and restores them after it. CreateResource has a slot of its
 * own, which its test saves and restores itself.
 */
#include "LM.PresentationsLoaderOps.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "LM.SlideElementAudio.h"
#include "LM.SlideElementFeed.h"
#include "LM.SlideElementShape.h"
#include "LM.SlideElementWeb.h"
#include "LM.SlideElementVideo.h"
#include "TestExceptions.h"

namespace {

using Ops = TkvPresentationsLoaderOps;

// Stand-ins: the slots only pass the pointers on.
char Bytes[4];
// Four bytes give four distinct addresses, enough to tell the arguments apart. No object lives
// there, so a method registered by these tests may compare the pointers but not follow them.
TkvPresentation* const PresA = reinterpret_cast<TkvPresentation*>(&Bytes[0]);
TkvPresentation* const PresB = reinterpret_cast<TkvPresentation*>(&Bytes[1]);
TkvShowResource* const Resource = reinterpret_cast<TkvShowResource*>(&Bytes[2]);
TkvSQLiteDB* const DB = reinterpret_cast<TkvSQLiteDB*>(&Bytes[3]);

// Empties every slot for the test and puts back what was registered before.
class LoaderOpsTest : public ::testing::Test {
 protected:
  // Registering returns the method that was there before, so one call both empties a slot and
  // saves its content.
  void SetUp() override {
    SavedAdd = Ops::RegisterAddPresentationAtIndex(nullptr);
    SavedMedia = Ops::RegisterMediaDBToResource(nullptr);
    SavedUpdate = Ops::RegisterUpdatePresentation(nullptr);
    SavedMediaToSlide = Ops::RegisterMediaToSlideLow(nullptr);
    SavedScripture = Ops::RegisterScriptureToElementLow(nullptr);
    SavedThemeLoad = Ops::RegisterPresentationSelectorToPresentationLow(nullptr);
    SavedThemeApply = Ops::RegisterThemeToPresentationLow(nullptr);
  }
  // GoogleTest runs this after a failed assertion too, so a failing test does not leave its
  // lambdas in the slots.
  void TearDown() override {
    Ops::RegisterAddPresentationAtIndex(SavedAdd);
    Ops::RegisterMediaDBToResource(SavedMedia);
    Ops::RegisterUpdatePresentation(SavedUpdate);
    Ops::RegisterMediaToSlideLow(SavedMediaToSlide);
    Ops::RegisterScriptureToElementLow(SavedScripture);
    Ops::RegisterPresentationSelectorToPresentationLow(SavedThemeLoad);
    Ops::RegisterThemeToPresentationLow(SavedThemeApply);
  }
  Ops::TAddPresentationAtIndexMethod SavedAdd;
  Ops::TMediaDBToResourceMethod SavedMedia;
  Ops::TUpdatePresentationMethod SavedUpdate;
  Ops::TMediaToSlideLowMethod SavedMediaToSlide;
  Ops::TScriptureToElementLowMethod SavedScripture;
  Ops::TPresentationSelectorToPresentationLowMethod SavedThemeLoad;
  Ops::TThemeToPresentationLowMethod SavedThemeApply;
};

}  // namespace

// Relies on SetUp having emptied the slots. The arguments hardly matter, as the error must come
// before any method is run.
TEST_F(LoaderOpsTest, AnEmptySlotRaisesNamingIt) {
  struct Case {
    const char16_t* Slot;
    std::function<void()> Call;
  };
  const Case Cases[] = {
      {u"AddPresentationAtIndex",
       [] {
         // The index is passed by reference, so the call needs a variable and not a literal.
         int32_t Index = 0;
         Ops::AddPresentationAtIndex(PresA, PresB, Index, false);
       }},
      {u"MediaDBToResource", [] { Ops::MediaDBToResource(nullptr, DB, 7); }},
      {u"UpdatePresentation", [] { Ops::UpdatePresentation(PresA, PresB); }},
      {u"MediaToSlideLow",
       [] { Ops::MediaToSlideLow(nullptr, nullptr, nullptr, DB, 7, TPointF(0.5f, 0.5f), true, false); }},
      {u"ScriptureToElementLow", [] { Ops::ScriptureToElementLow(nullptr, nullptr, nullptr); }},
      {u"PresentationSelectorToPresentationLow",
       [] {
         Ops::PresentationSelectorToPresentationLow(nullptr, nullptr, DB, ptTheme, 7, nullptr, nullptr, false, false,
                                                    true);
       }},
      {u"ThemeToPresentationLow", [] { Ops::ThemeToPresentationLow(PresA, PresB, 7, 1, u"", true); }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(C.Slot));
    // The whole text is compared, so the error must name the right slot: "The presentations loader
    // has no UpdatePresentation operation".
    EXPECT_EQ(lmrtest::MessageOf<EInvalidOperation>(C.Call),
              u"The presentations loader has no " + String(C.Slot) + u" operation");
  }
}

TEST_F(LoaderOpsTest, RegisteredMethodsRunWithTheCallersArguments) {
  Ops::RegisterAddPresentationAtIndex([](TkvPresentation* Src, TkvPresentation* Dest, int32_t& Index, bool ReUse) {
    EXPECT_EQ(Src, PresA);
    EXPECT_EQ(Dest, PresB);
    EXPECT_TRUE(ReUse);
    // The index goes through by reference: the caller starts with 2, the method adds 3, and the
    // caller must see 5.
    Index += 3;  // three slides inserted
  });
  Ops::RegisterMediaDBToResource([](TlmFileMgr*, TkvSQLiteDB* D, int64_t RowID) -> TkvShowResource* {
    // Answers the resource for exactly these arguments, so a lost or altered one shows up as
    // nullptr in the checks below.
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
  // The same pointers swapped give false, which proves that destination and source keep their
  // order on the way.
  EXPECT_FALSE(Ops::UpdatePresentation(PresB, PresA));

  // Registering answers the method it replaces; an empty one empties the slot again.
  const Ops::TUpdatePresentationMethod Previous = Ops::RegisterUpdatePresentation(nullptr);
  // Checked first because calling an empty method would throw. The returned copy still works
  // although its slot is now empty.
  ASSERT_TRUE(bool(Previous));
  EXPECT_TRUE(Previous(PresA, PresB));
  EXPECT_THROW(Ops::UpdatePresentation(PresA, PresB), EInvalidOperation);
}

TEST_F(LoaderOpsTest, AMethodMayCallTheLoaderAgain) {
  // The loader's own operations call each other: a call must not hold the registry's lock.
  Ops::RegisterUpdatePresentation([](TkvPresentation* Dst, TkvPresentation* Src) {
    // Runs while UpdatePresentation is still being carried out. With a plain lock held across the
    // outer call, this inner one would block forever.
    int32_t Index = 0;
    Ops::AddPresentationAtIndex(Src, Dst, Index, false);
    return Index > 0;
  });
  // Registered after the method that uses it: the slot is looked up when the call is made. Setting
  // the index to 1 makes the outer method answer true.
  Ops::RegisterAddPresentationAtIndex([](TkvPresentation*, TkvPresentation*, int32_t& Index, bool) { Index = 1; });
  EXPECT_TRUE(Ops::UpdatePresentation(PresA, PresB));
}

// The media kinds are the model's own; an ordinal beyond the kinds reaches the loader as no kind.
TEST_F(LoaderOpsTest, CreateResourceMakesTheMediaKindsAndAsksNoKindForABadOrdinal) {
  std::vector<uint8_t> Asked;
  // The lambda refers to the local Asked, so the former method has to be put back before this
  // function ends.
  const Ops::TCreateResourceMethod Saved = Ops::RegisterCreateResource([&Asked](uint8_t Type, const String&) {
    Asked.push_back(Type);
    return static_cast<TkvShowResource*>(nullptr);
  });
  // typeid compares the exact class of the object, so a resource of a derived class would not pass
  // for its base kind.
  struct TCase {
    uint8_t Type;
    std::function<bool(TkvShowResource*)> IsKind;
  } Cases[] = {
      {rtImage, [](TkvShowResource* R) { return typeid(*R) == typeid(TkvImageResource); }},
      {rtVideo, [](TkvShowResource* R) { return typeid(*R) == typeid(TkvVideoResource); }},
      {rtFeed, [](TkvShowResource* R) { return typeid(*R) == typeid(TkvFeedResource); }},
      {rtAudio, [](TkvShowResource* R) { return typeid(*R) == typeid(TkvAudioResource); }},
      {rtShape, [](TkvShowResource* R) { return typeid(*R) == typeid(TkvShapeResource); }},
      {rtWeb, [](TkvShowResource* R) { return typeid(*R) == typeid(TkvWebResource); }},
  };
  for (const TCase& C : Cases) {
    // The created resource belongs to the caller; the unique_ptr frees it at the end of the round.
    std::unique_ptr<TkvShowResource> R(Ops::CreateResource(C.Type, u"{uid}"));
    ASSERT_NE(R, nullptr) << int(C.Type);
    EXPECT_TRUE(C.IsKind(R.get())) << int(C.Type);
    EXPECT_EQ(R->ResourceType(), C.Type);
    EXPECT_EQ(R->UID(), u"{uid}");
  }
  EXPECT_TRUE(Asked.empty()) << "the loader is not asked for the model's kinds";
  // One past rtBuildVideo, one in between, and 255, the largest value a uint8_t holds.
  for (uint8_t Bad : {uint8_t(rtBuildVideo + 1), uint8_t(200), uint8_t(255)})
    EXPECT_EQ(Ops::CreateResource(Bad, u"x"), nullptr);
  // Three bad ordinals, three requests, each changed to rtNone; the original number must not reach
  // the loader.
  EXPECT_EQ(Asked, (std::vector<uint8_t>{rtNone, rtNone, rtNone}));
  Ops::RegisterCreateResource(Saved);
}
