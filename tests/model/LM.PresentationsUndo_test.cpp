#include "LM.PresentationsUndo.h"

#include <gtest/gtest.h>

#include "KV.BaseUndo.h"
#include "KV.PropertySet.h"
#include "KV.UndoStack.h"

namespace {

// An undo-aware object that logs through a bracket, with the stack it owns or is handed.
class TLogger : public TkvUndoObject {
 public:
  TLogger() : Bracket(this, UndoLogState(), CreateSlideUndoAction, u"sl-undo-action", true) {}
  TkvUndoLogBracket Bracket;
};

class PresentationsUndoBracket : public ::testing::Test {
 protected:
  void SetUp() override {
    Stack = CreateUndoStack(&Logger);
    Logger.InitUndoStackInfo(Stack);
  }
  void TearDown() override {
    Stack->SetOwner(nullptr);
    Logger.InitUndoStackInfo(nullptr);
  }
  // One section that logs one action of Kind under Tag.
  void LogOne(bool Extend, const String& Tag, const String& Kind = u"k") {
    Logger.Bracket.Begin(false, Extend, Tag, u"Caption " + Tag);
    Ref<IkvUndoActionPropSet> A = Logger.Bracket.NewAction(false, Kind, u"(action)");
    ASSERT_TRUE(A);
    Logger.Bracket.End();
  }
  // The done sequences, each one undo step.
  size_t UndoSteps() { return Stack->GetAllUndoSeqInfosFromBookmarkDown().size(); }

  TLogger Logger;
  Ref<IkvUndoStack> Stack;
};

TEST(PresentationsUndo, EachCreatorMarksItsKindOnly) {
  using TCreate = Ref<IkvUndoActionPropSet> (*)(const TGUID&, const String&);
  using TIs = bool (*)(const Ref<IkvUndoAction>&);
  const TCreate Creators[] = {CreatePresentationUndoAction, CreateSlideUndoAction, CreateElementListUndoAction,
                              CreateSlideElementUndoAction};
  const TIs Testers[] = {IsPresentationUndoAction, IsSlideUndoAction, IsElementListUndoAction,
                         IsSlideElementUndoAction};
  const char16_t* Markers[] = {u"ActionFromPresentation", u"ActionFromSlide", u"ActionFromElementList",
                               u"ActionFromSlideElement"};
  TGUID ID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  for (int C = 0; C < 4; ++C) {
    Ref<IkvUndoActionPropSet> A = Creators[C](ID, u"Cap");
    EXPECT_TRUE(A->UndoObjectID() == ID);
    EXPECT_EQ(A->Caption(), u"Cap");
    for (int T = 0; T < 4; ++T) EXPECT_EQ(Testers[T](A), C == T) << C << " " << T;
    // A marker stored false is no marker.
    A->PropSet()->SetPropertyValue(Markers[C], dtBoolean, Variant(false));
    EXPECT_FALSE(Testers[C](A));
  }
  // A plain action of another interface is of none of the kinds.
  Ref<IkvUndoAction> Plain(new TkvDummyAction(ID, ID, u"h", u"t", 1));
  for (TIs Is : Testers) EXPECT_FALSE(Is(Plain));
}

TEST(PresentationsUndo, RectanglesNeedAllFourKeys) {
  Ref<IkvUndoActionPropSet> A = CreateSlideElementUndoAction(TGUID{}, u"x");
  StoreUndoRect(A, 0.25f, 0.5f, 0.125f, 2.0f, u"pos-after-");
  float X = -1, Y = -1, W = -1, H = -1;
  ASSERT_TRUE(ReadUndoRect(A, X, Y, W, H, u"pos-after-"));
  EXPECT_EQ(X, 0.25f);
  EXPECT_EQ(Y, 0.5f);
  EXPECT_EQ(W, 0.125f);
  EXPECT_EQ(H, 2.0f);

  A->PropSet()->SetPropertyValue(u"pos-before-x", dtNumeric, Variant(1.0));
  A->PropSet()->SetPropertyValue(u"pos-before-y", dtNumeric, Variant(1.0));
  A->PropSet()->SetPropertyValue(u"pos-before-w", dtNumeric, Variant(1.0));
  X = Y = W = H = 7;
  EXPECT_FALSE(ReadUndoRect(A, X, Y, W, H, u"pos-before-"));
  EXPECT_EQ(X, 7);
  EXPECT_EQ(Y, 7);
  EXPECT_EQ(W, 7);
  EXPECT_EQ(H, 7);
}

TEST_F(PresentationsUndoBracket, ExtendJoinsTheOwnersSequenceOfTheSameTagOnly) {
  LogOne(true, u"sl-move-elements");
  LogOne(true, u"sl-move-elements");   // joins
  LogOne(true, u"sl-size-elements");   // another tag
  LogOne(false, u"sl-size-elements");  // no extend asked
  EXPECT_EQ(UndoSteps(), 3u);
}

TEST_F(PresentationsUndoBracket, SelectionSequencesOfAnyObjectJoin) {
  TLogger Other;
  Other.InitUndoStackInfo(Stack);
  LogOne(true, GenericSelectionUndoTag);
  Other.Bracket.Begin(false, true, GenericSelectionUndoTag, u"Element Selection");
  ASSERT_TRUE(Other.Bracket.NewAction(false, u"k", u"(sel)"));
  Other.Bracket.End();
  // Without the selection rule another object's selection starts its own sequence.
  TkvUndoLogBracket NoRule(&Other, Other.UndoLogState(), CreateElementListUndoAction, u"sel-undo-action", false);
  NoRule.Begin(false, true, GenericSelectionUndoTag, u"Element Selection");
  ASSERT_TRUE(NoRule.NewAction(false, u"k", u"(sel)"));
  NoRule.End();
  EXPECT_EQ(UndoSteps(), 2u);
  Other.InitUndoStackInfo(nullptr);
}

TEST_F(PresentationsUndoBracket, NewActionCarriesKindAndMarkerOnlyInsideASection) {
  EXPECT_FALSE(Logger.Bracket.NewAction(false, u"sl-select", u"Slide Selection"));
  ASSERT_TRUE(Logger.Bracket.Begin(false, false, u"sl-select", u"Slide Selection"));
  EXPECT_EQ(Logger.Bracket.Depth(), 1);
  EXPECT_FALSE(Logger.Bracket.NewAction(true, u"sl-select", u"Slide Selection"));  // being destroyed
  Ref<IkvUndoActionPropSet> A = Logger.Bracket.NewAction(false, u"sl-select", u"Slide Selection");
  ASSERT_TRUE(A);
  EXPECT_TRUE(IsSlideUndoAction(A));
  EXPECT_TRUE(A->UndoObjectID() == Logger.UndoObjectID());
  EXPECT_EQ(A->PropSet()->GetPropertyValue(u"sl-undo-action", Variant(u"")).AsString(), u"sl-select");
  Logger.Bracket.End();
  EXPECT_EQ(Logger.Bracket.Depth(), 0);
  EXPECT_TRUE(Stack->CanUndo());
}

TEST_F(PresentationsUndoBracket, SectionsThatCannotLogStillCount) {
  // While undoing, during destruction and with logging disabled nothing opens, but the
  // section counts until its end.
  Logger.UndoLogState()->BeginProcessUndoAction();
  EXPECT_FALSE(Logger.Bracket.Begin(false, false, u"t", u"c"));
  EXPECT_EQ(Logger.Bracket.Depth(), 1);
  EXPECT_FALSE(Logger.Bracket.NewAction(false, u"k", u"c"));
  Logger.UndoLogState()->EndProcessUndoAction();
  Logger.Bracket.End();
  EXPECT_EQ(Logger.Bracket.Depth(), 0);

  EXPECT_FALSE(Logger.Bracket.Begin(true, false, u"t", u"c"));
  Logger.Bracket.End();
  Logger.UndoLogState()->DisableUndoLog();
  EXPECT_FALSE(Logger.Bracket.Begin(false, false, u"t", u"c"));
  Logger.Bracket.End();
  Logger.UndoLogState()->EnableUndoLog();
  EXPECT_FALSE(Stack->CanUndo());
  EXPECT_THROW(Logger.Bracket.End(), Exception);
  EXPECT_THROW(Logger.Bracket.Dec(), Exception);
}

TEST_F(PresentationsUndoBracket, ASectionThatOpenedNothingLogsIntoTheOneAroundIt) {
  ASSERT_TRUE(Logger.Bracket.Begin(false, false, u"outer", u"Outer"));
  Logger.UndoLogState()->DisableUndoLog();
  EXPECT_FALSE(Logger.Bracket.Begin(false, false, u"inner", u"Inner"));
  Logger.UndoLogState()->EnableUndoLog();
  EXPECT_TRUE(Logger.Bracket.NewAction(false, u"k", u"(inside)"));
  Logger.Bracket.End();
  Logger.Bracket.End();
  EXPECT_EQ(UndoSteps(), 1u);
  EXPECT_EQ(Stack->UndoCaption(), u"Outer");
}

TEST_F(PresentationsUndoBracket, AStackHandedOverInsideASectionLeavesBothBalanced) {
  // Handed a stack after the begin: the end closes nothing on it, and nothing is logged
  // into a sequence that was never opened.
  Logger.InitUndoStackInfo(nullptr);
  EXPECT_FALSE(Logger.Bracket.Begin(false, false, u"t", u"c"));
  Logger.InitUndoStackInfo(Stack);
  EXPECT_FALSE(Logger.Bracket.NewAction(false, u"k", u"c"));
  Logger.Bracket.End();
  LogOne(false, u"after");  // would raise in Push or End if the stack were out of balance
  EXPECT_EQ(UndoSteps(), 1u);

  // The reverse: the stack goes away inside the section; the end still closes the sequence
  // the begin opened, on the stack it opened it on.
  Logger.InitUndoStackInfo(Stack);
  ASSERT_TRUE(Logger.Bracket.Begin(false, false, u"t2", u"c2"));
  ASSERT_TRUE(Logger.Bracket.NewAction(false, u"k", u"c"));
  Logger.InitUndoStackInfo(nullptr);
  Logger.Bracket.End();
  Logger.InitUndoStackInfo(Stack);
  LogOne(false, u"after2");
  EXPECT_EQ(Stack->UndoCaption(), u"Caption after2");
  EXPECT_EQ(UndoSteps(), 3u);
}

TEST_F(PresentationsUndoBracket, IncLogsIntoASequenceOpenedElsewhere) {
  TLogger Opener;
  Opener.InitUndoStackInfo(Stack);
  ASSERT_TRUE(Opener.Bracket.Begin(false, false, u"outer", u"Outer"));
  Logger.Bracket.Inc();
  EXPECT_EQ(Logger.Bracket.Depth(), 1);
  ASSERT_TRUE(Logger.Bracket.NewAction(false, u"k", u"inner"));
  EXPECT_THROW(Logger.Bracket.End(), Exception);  // an Inc is closed by Dec only
  Logger.Bracket.Dec();
  Opener.Bracket.End();
  EXPECT_EQ(Stack->UndoCaption(), u"Outer");
  EXPECT_EQ(UndoSteps(), 1u);
  Opener.InitUndoStackInfo(nullptr);
}

}  // namespace
