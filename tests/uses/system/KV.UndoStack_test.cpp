#include "KV.UndoStack.h"

#include <memory>

#include "System.Clock.h"

#include "UndoTestModel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

using namespace undotest;

namespace {

uint32_t GNow = 1000;
uint32_t TestClock() { return GNow; }

// An action for an id that no object answers to.
class TGhostAction : public TInterfacedObject, public IkvUndoAction {
 public:
  TGUID UndoObjectID() override { return FID; }
  String Caption() override { return u"Ghost"; }

 private:
  TGUID FID = TGUID::NewGuid();
};

// A bare action; nothing performs it.
class TPlainAction : public TInterfacedObject, public IkvUndoAction {
 public:
  explicit TPlainAction(const TGUID& AID) : FID(AID) {}
  TGUID UndoObjectID() override { return FID; }
  String Caption() override { return u"Plain"; }

 private:
  TGUID FID;
};

// Records, when destroyed, what the stack looked like.
class TProbeAction : public TInterfacedObject, public IkvUndoAction {
 public:
  TProbeAction(IkvUndoStack* AStack, std::vector<std::pair<int32_t, bool>>* ASeen) : FStack(AStack), FSeen(ASeen) {}
  ~TProbeAction() override { FSeen->push_back({FStack->ActionCount(), FStack->CanAdd()}); }
  TGUID UndoObjectID() override { return FID; }
  String Caption() override { return u"Probe"; }

 private:
  TGUID FID = TGUID::NewGuid();
  IkvUndoStack* FStack;
  std::vector<std::pair<int32_t, bool>>* FSeen;
};

template <typename F>
String RaisedMessage(F&& Fn) {
  try {
    Fn();
  } catch (const Exception& E) {
    return E.Message();
  }
  return u"<no exception>";
}

struct TUndoStackTest : ::testing::Test {
  std::vector<String> Journal;
  TTestModel Model{3, &Journal};
  Ref<IkvUndoStack> Stack = CreateUndoStack(&Model);
  int Changes = 0, Befores = 0, Afters = 0;

  void SetUp() override {
    GNow = 1000;
    FClock = std::make_unique<TClockOverride>([] { return uint64_t{TestClock()}; });
    Model.InitUndoStackInfo(Stack);
    Stack->SetOnChange([this](TObject* S) {
      EXPECT_EQ(S, dynamic_cast<TObject*>(Stack.get()));
      ++Changes;
    });
    Stack->SetOnBeforeProcessSequence([this](TObject*) { ++Befores; });
    Stack->SetOnAfterProcessSequence([this](TObject*) {
      EXPECT_TRUE(Stack->ProcessingActions()) << "still processing when the event fires";
      ++Afters;
    });
  }
  void TearDown() override { FClock.reset(); }
  std::unique_ptr<TClockOverride> FClock;

  // One sequence that sets item I to each of Values.
  void Edit(const String& Caption, size_t I, std::initializer_list<const char16_t*> Values, const String& Tag = u"") {
    Stack->BeginEventSequence(Model.UndoObjectID(), Caption, Tag);
    for (const char16_t* V : Values) Model[I].SetValue(V, Caption);
    Stack->EndEventSequence();
  }
  // Sets every item back to empty without logging.
  void Reset() {
    for (auto& Item : Model.Items) {
      Item->UndoLogState()->DisableUndoLog();
      Item->SetValue(u"");
      Item->UndoLogState()->EnableUndoLog();
    }
  }
  // One sequence of N bare actions.
  void PushPlain(const String& Caption, int N) {
    Stack->BeginEventSequence(Model.UndoObjectID(), Caption, u"");
    for (int I = 0; I < N; ++I) Stack->Push(Ref<IkvUndoAction>(new TPlainAction(Model[0].UndoObjectID())));
    Stack->EndEventSequence();
  }
  std::vector<String> Values() { return {Model[0].Value(), Model[1].Value(), Model[2].Value()}; }
};

using Vals = std::vector<String>;

TEST_F(TUndoStackTest, UndoAndRedoProcessWholeSequencesAndRestoreTheValues) {
  Stack->BeginEventSequence(Model.UndoObjectID(), u"First", u"");
  Model[0].SetValue(u"a");
  Model[1].SetValue(u"b");
  Stack->EndEventSequence();
  Edit(u"Second", 0, {u"c", u"d"});
  EXPECT_EQ(Stack->ActionCount(), 6);
  EXPECT_EQ(Values(), Vals({u"d", u"b", u""}));

  ASSERT_TRUE(Stack->Undo());
  EXPECT_EQ(Values(), Vals({u"a", u"b", u""}));
  EXPECT_EQ(Stack->ActionCount(), 6) << "undone entries stay for redo";
  ASSERT_TRUE(Stack->Undo());
  EXPECT_EQ(Values(), Vals({u"", u"", u""}));
  EXPECT_FALSE(Stack->CanUndo());
  EXPECT_FALSE(Stack->Undo());

  ASSERT_TRUE(Stack->Redo());
  EXPECT_EQ(Values(), Vals({u"a", u"b", u""}));
  ASSERT_TRUE(Stack->Redo());
  EXPECT_EQ(Values(), Vals({u"d", u"b", u""}));
  EXPECT_FALSE(Stack->CanRedo());
  EXPECT_FALSE(Stack->Redo());

  // Undo runs the newest action first, redo in push order; nothing was logged again meanwhile.
  EXPECT_EQ(Journal, Vals({u"undo Second", u"undo Second", u"undo Set value", u"undo Set value", u"redo Set value",
                           u"redo Set value", u"redo Second", u"redo Second"}));
  EXPECT_EQ(Stack->ActionCount(), 6);
  EXPECT_EQ(Befores, 4);
  EXPECT_EQ(Afters, 4);
  EXPECT_EQ(Changes, 2 + 4);
}

TEST_F(TUndoStackTest, NestedBeginsMakeOneSequenceWithTheOutermostCaptionAndTag) {
  Stack->BeginEventSequence(Model[0].UndoObjectID(), u"Outer", u"outer-tag");
  Model[0].SetValue(u"a");
  Stack->BeginEventSequence(Model[1].UndoObjectID(), u"Inner", u"inner-tag");
  Model[1].SetValue(u"b");
  Stack->EndEventSequence();
  EXPECT_EQ(Changes, 0) << "an inner end only closes its nesting";
  Model[2].SetValue(u"c");
  Stack->EndEventSequence();
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(Stack->ActionCount(), 4);
  EXPECT_EQ(Stack->UndoCaption(), u"Outer");

  TkvUndoSequenceInfo Info;
  ASSERT_TRUE(Stack->GetUndoSeqInfo(Info));
  EXPECT_EQ(Info.Tag, u"outer-tag");
  EXPECT_EQ(Info.BeginSeqObjectID, Model[0].UndoObjectID());
  EXPECT_EQ(Info.LastInSequence->Caption(), u"Set value");

  ASSERT_TRUE(Stack->Undo());
  EXPECT_EQ(Values(), Vals({u"", u"", u""}));
  EXPECT_FALSE(Stack->CanUndo());
}

TEST_F(TUndoStackTest, AnEmptySequenceLeavesNothingButDropsTheRedoPart) {
  Edit(u"Edit", 0, {u"a"});
  ASSERT_TRUE(Stack->Undo());
  ASSERT_TRUE(Stack->CanRedo());
  Changes = 0;
  Stack->BeginEventSequence(Model.UndoObjectID(), u"Nothing", u"");
  Stack->EndEventSequence();
  EXPECT_EQ(Stack->ActionCount(), 0);
  EXPECT_FALSE(Stack->CanRedo());
  EXPECT_FALSE(Stack->CanUndo());
  EXPECT_EQ(Changes, 2) << "once for the dropped redo part, once at the end";
}

TEST_F(TUndoStackTest, CaptionsNameTheNextSequenceEachWay) {
  EXPECT_EQ(Stack->UndoCaption(), u"Can't Undo");
  EXPECT_EQ(Stack->RedoCaption(), u"Can't Redo");
  Edit(u"Type text", 0, {u"a"});
  Edit(u"Bold", 1, {u"b"});
  EXPECT_EQ(Stack->UndoCaption(), u"Bold");
  EXPECT_EQ(Stack->RedoCaption(), u"Can't Redo");
  Stack->Undo();
  EXPECT_EQ(Stack->UndoCaption(), u"Type text");
  EXPECT_EQ(Stack->RedoCaption(), u"Bold");
  Stack->Undo();
  EXPECT_EQ(Stack->UndoCaption(), u"Can't Undo");
  EXPECT_EQ(Stack->RedoCaption(), u"Type text");
}

TEST_F(TUndoStackTest, NothingToUndoOrNoOwnerAnswersFalseWithoutEvents) {
  EXPECT_FALSE(Stack->Undo());
  EXPECT_FALSE(Stack->Redo());
  Edit(u"Edit", 0, {u"a"});
  Stack->Undo();
  Stack->SetOwner(nullptr);
  Changes = Befores = Afters = 0;
  EXPECT_FALSE(Stack->CanUndo());
  EXPECT_FALSE(Stack->CanRedo());
  EXPECT_FALSE(Stack->Redo());
  EXPECT_FALSE(Stack->Undo());
  EXPECT_EQ(Changes + Befores + Afters, 0);
  EXPECT_EQ(Stack->ActionCount(), 2);
}

TEST_F(TUndoStackTest, KeepsTheNewestHundredSequences) {
  struct TCase {
    int Sequences;
    int Entries;
    const char16_t* Oldest;
  };
  for (TCase C : {TCase{99, 198, u"S0"}, TCase{100, 200, u"S0"}, TCase{101, 200, u"S1"}, TCase{150, 200, u"S50"}}) {
    SCOPED_TRACE(C.Sequences);
    Stack->Clear();
    Reset();
    for (int I = 0; I < C.Sequences; ++I) {
      Stack->BeginEventSequence(Model.UndoObjectID(), u"S" + IntToStr(I), u"");
      Model[0].SetValue(u"v" + IntToStr(I));
      Stack->EndEventSequence();
    }
    EXPECT_EQ(Stack->ActionCount(), C.Entries);
    EXPECT_EQ(Stack->GetAllUndoSeqInfosFromBookmarkDown().size(), static_cast<size_t>(C.Entries / 2));
    while (Stack->CanUndo()) Stack->Undo();
    EXPECT_EQ(Stack->RedoCaption(), C.Oldest);
  }
}

TEST_F(TUndoStackTest, ManyActionsTrimWholeOlderSequencesOnly) {
  // The 100000-action limit falls inside "B": everything below B's header goes, B stays whole.
  PushPlain(u"A", 3);
  PushPlain(u"B", 60000);
  EXPECT_EQ(Stack->ActionCount(), 4 + 60001) << "a limit inside the oldest sequence trims nothing";
  PushPlain(u"C", 60000);
  EXPECT_EQ(Stack->ActionCount(), 2 * 60001);
  std::vector<TkvUndoSequenceInfo> Infos = Stack->GetAllUndoSeqInfosFromBookmarkDown();
  ASSERT_EQ(Infos.size(), 2u);
  Stack->SetOwner(nullptr);  // bare actions cannot be undone; only the captions are read
  Stack->SetOwner(&Model);
  EXPECT_EQ(Stack->UndoCaption(), u"C");
}

TEST_F(TUndoStackTest, ExtendingJoinsTheLastSequenceWithinFiveSeconds) {
  EXPECT_EQ(RaisedMessage([&] { Stack->ExtendLastEventSequence(); }), u"Can't extend non-existing sequence");

  Edit(u"Typing", 0, {u"a"});
  TkvUndoSequenceInfo Info;
  ASSERT_TRUE(Stack->GetUndoSeqInfo(Info));
  EXPECT_TRUE(Info.CanExtend);
  EXPECT_FALSE(Info.NextSeqForcedNew);
  const int64_t RevBefore = Info.RevID;

  GNow += 4999;
  Stack->ExtendLastEventSequence();
  Model[0].SetValue(u"ab");
  Stack->EndEventSequence();
  EXPECT_EQ(Stack->ActionCount(), 3);
  ASSERT_TRUE(Stack->GetUndoSeqInfo(Info));
  EXPECT_NE(Info.RevID, RevBefore) << "a bookmark taken before the extension no longer matches";
  EXPECT_EQ(Info.LastInSequence->Caption(), u"Set value");

  ASSERT_TRUE(Stack->Undo());
  EXPECT_EQ(Model[0].Value(), u"") << "one undo takes back the extended sequence";
  EXPECT_EQ(RaisedMessage([&] { Stack->ExtendLastEventSequence(); }), u"Can't extend event sequence with Redo");
}

TEST_F(TUndoStackTest, NextSequenceIsForcedNewAfterFiveSecondsOrAnExplicitBreak) {
  struct TCase {
    const char* Name;
    uint32_t PushTime;
    std::function<void()> After;
    bool ForcedNew;
  };
  const TCase Cases[] = {
      {"4999 ms", 1000, [] { GNow += 4999; }, false},
      {"5000 ms", 1000, [] { GNow += 5000; }, true},
      {"4999 ms across the 32-bit wrap", 0xFFFFF000u, [] { GNow += 4999; }, false},
      {"5000 ms across the 32-bit wrap", 0xFFFFF000u, [] { GNow += 5000; }, true},
      {"bookmark", 1000, [&] { Stack->GetCurrentBookmarkRevID(); }, true},
      {"forced", 1000, [&] { Stack->SetForceNewSequenceNext(); }, true},
      {"undo and redo", 1000,
       [&] {
         Stack->Undo();
         Stack->Redo();
       },
       true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    GNow = C.PushTime;
    Stack->Clear();
    Reset();
    Edit(u"Edit", 0, {u"a", u"b"});
    C.After();
    TkvUndoSequenceInfo Info;
    ASSERT_TRUE(Stack->GetUndoSeqInfo(Info));
    EXPECT_EQ(Info.NextSeqForcedNew, C.ForcedNew);
    EXPECT_EQ(Info.CanExtend, !C.ForcedNew);
  }
}

TEST_F(TUndoStackTest, BookmarksUndoBackToTheirSequence) {
  EXPECT_EQ(Stack->GetCurrentBookmarkRevID(), -1);
  Edit(u"One", 0, {u"1"});
  const int64_t B1 = Stack->GetCurrentBookmarkRevID();
  Edit(u"Two", 1, {u"2"});
  Edit(u"Three", 2, {u"3"});
  const int64_t B3 = Stack->GetCurrentBookmarkRevID();
  EXPECT_GT(B3, B1);
  Stack->BeginEventSequence(Model.UndoObjectID(), u"x", u"");
  EXPECT_EQ(RaisedMessage([&] { Stack->GetCurrentBookmarkRevID(); }), u"Invalid operation: Sequence is being added");
  Stack->EndEventSequence();

  for (int64_t Nothing : {int64_t(0), B3, int64_t(123456789)}) {
    Stack->UndoToBookmarkID(Nothing);
    EXPECT_EQ(Values(), Vals({u"1", u"2", u"3"})) << Nothing;
  }
  Stack->UndoToBookmarkID(B1);
  EXPECT_EQ(Values(), Vals({u"1", u"", u""}));
  EXPECT_EQ(Stack->GetCurrentBookmarkRevID(), B1);

  Stack->UndoToBookmarkID(B3);
  EXPECT_EQ(Values(), Vals({u"1", u"", u""})) << "a bookmark only in the redo part changes nothing";

  Stack->UndoToBookmarkID(-1);
  EXPECT_EQ(Values(), Vals({u"", u"", u""}));
  EXPECT_FALSE(Stack->CanUndo());
  EXPECT_EQ(Stack->GetCurrentBookmarkRevID(), -1);
}

TEST_F(TUndoStackTest, AFailedUndoRaisesAndDropsTheHistory) {
  struct TCase {
    const char* Name;
    std::function<void()> Break;
    const char16_t* Message;
  };
  const TCase Cases[] = {
      {"object reports failure", [&] { Model[1].FailUndo = true; },
       u"An undo action could not be successfully processed."},
      {"no object has the id",
       [&] {
         Stack->ExtendLastEventSequence();
         Stack->Push(Ref<IkvUndoAction>(new TGhostAction));
         Stack->EndEventSequence();
       },
       u"Failed to find undo object for Ghost"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Stack->Clear();
    Reset();
    Model[1].FailUndo = false;
    Edit(u"Old", 0, {u"a"});
    Stack->BeginEventSequence(Model.UndoObjectID(), u"New", u"");
    Model[0].SetValue(u"b");
    Model[1].SetValue(u"c");
    Stack->EndEventSequence();
    C.Break();
    Afters = 0;
    EXPECT_EQ(RaisedMessage([&] { Stack->Undo(); }), C.Message);
    EXPECT_EQ(Afters, 1) << "completion runs also on failure";
    EXPECT_EQ(Stack->ActionCount(), 0);
    EXPECT_FALSE(Stack->CanUndo());
    EXPECT_FALSE(Stack->ProcessingActions());
    EXPECT_TRUE(Stack->CanAdd());
    Model[1].FailUndo = false;
    Edit(u"Later", 2, {u"z"});
    EXPECT_TRUE(Stack->Undo());
    EXPECT_EQ(Stack->ActionCount(), 2) << "the stack works on afterwards";
  }
}

TEST_F(TUndoStackTest, AFailedRedoAnswersFalseAndDropsTheHistory) {
  Stack->BeginEventSequence(Model.UndoObjectID(), u"Edit", u"");
  Model[0].SetValue(u"a");
  Model[1].SetValue(u"b");
  Stack->EndEventSequence();
  Stack->Undo();
  Model[1].FailRedo = true;
  Changes = Afters = 0;
  EXPECT_FALSE(Stack->Redo());
  EXPECT_EQ(Values(), Vals({u"a", u"", u""})) << "the actions before the failing one were redone";
  EXPECT_EQ(Stack->ActionCount(), 0);
  EXPECT_FALSE(Stack->ProcessingActions());
  EXPECT_EQ(Afters, 1);
  EXPECT_EQ(Changes, 2);
}

TEST_F(TUndoStackTest, ARedoThatRaisesDropsTheHistoryToo) {
  Edit(u"Edit", 0, {u"a", u"b"});
  Stack->Undo();
  Model[0].OnApply = [] { throw EConvertError(u"bad value"); };
  EXPECT_EQ(RaisedMessage([&] { Stack->Redo(); }), u"bad value");
  EXPECT_EQ(Stack->ActionCount(), 0);
  EXPECT_FALSE(Stack->ProcessingActions());
}

TEST_F(TUndoStackTest, FirstRevisionIdOfAProcessIsTwo) {
  // A fresh process, where no stack has issued an id yet: the death test's child runs this
  // executable anew (the "fast" style would fork this process, ids issued and all). The
  // style is the process's: it is put back after.
  const std::string Style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TTestModel M(1);
        Ref<IkvUndoStack> S = CreateUndoStack(&M);
        M.InitUndoStackInfo(S);
        S->BeginEventSequence(M.UndoObjectID(), u"Edit", u"");
        M[0].SetValue(u"a");
        TkvUndoSequenceInfo Info;
        S->GetUndoSeqInfo(Info);
        const int64_t AtBegin = Info.RevID;
        S->EndEventSequence();
        const int64_t AtEnd = S->GetCurrentBookmarkRevID();
        std::_Exit(AtBegin == 2 && AtEnd == 3 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, Style);
}

TEST_F(TUndoStackTest, RefusesOperationsOutOfOrder) {
  EXPECT_EQ(RaisedMessage([&] { Stack->Push(CreateUndoActionPropSet(Model.UndoObjectID(), u"x")); }),
            u"Not inside an event sequence");
  EXPECT_EQ(RaisedMessage([&] { Stack->EndEventSequence(); }), u"unbalanced Begin/EndEventSequence");
  EXPECT_EQ(RaisedMessage([&] { Stack->EndBlockNewActions(); }), u"Unbalanced Begin/EndBlockNewActions");
  EXPECT_EQ(RaisedMessage([&] {
              Stack->NotifyOnCurrentSequenceComplete({this, [](auto&, auto) {}});
            }),
            u"A sequence is not currently being processed.");
  EXPECT_EQ(RaisedMessage([&] { Stack->ForceRemoveUndoActionFromSeq(nullptr); }),
            u"You can only remove an undo action while building a sequence");

  // After the unbalanced end the depth is 0 again: a pair builds a normal sequence.
  Edit(u"Edit", 0, {u"a"});
  EXPECT_EQ(Stack->ActionCount(), 2);

  Stack->BeginEventSequence(Model.UndoObjectID(), u"Open", u"");
  for (auto Op :
       std::initializer_list<std::function<void()>>{[&] { Stack->Undo(); }, [&] { Stack->Redo(); },
                                                    [&] { Stack->Clear(); }, [&] { Stack->UndoToBookmarkID(-1); }})
    EXPECT_EQ(RaisedMessage(Op), u"Invalid operation: Sequence is being added");
  Stack->EndEventSequence();

  Stack->Undo();
  EXPECT_EQ(RaisedMessage([&] { Stack->DeleteLastAction(); }), u"Invalid operation") << "with a redo part";
}

TEST_F(TUndoStackTest, WhileProcessingNothingCanBeLoggedOrBegun) {
  Edit(u"Edit", 0, {u"a"});
  std::vector<String> Seen;
  Model[0].OnApply = [&] {
    Seen.push_back(Stack->CanAdd() ? u"can add" : u"cannot add");
    Seen.push_back(RaisedMessage([&] { Stack->BeginEventSequence(Model.UndoObjectID(), u"x", u""); }));
    Seen.push_back(RaisedMessage([&] { Stack->Clear(); }));
    Seen.push_back(RaisedMessage([&] { Stack->GetCurrentBookmarkRevID(); }));
  };
  ASSERT_TRUE(Stack->Undo());
  const String Busy = u"Invalid operation: Undo/Redo/Clear operation in progress";
  EXPECT_EQ(Seen, Vals({u"cannot add", Busy, Busy, Busy}));
  Stack->Redo();
  EXPECT_EQ(Stack->ActionCount(), 2);
}

TEST_F(TUndoStackTest, BlockingStopsLoggingButNotPush) {
  Stack->BeginBlockNewActions();
  Stack->BeginBlockNewActions();
  Stack->EndBlockNewActions();
  EXPECT_FALSE(Stack->CanAdd());
  Edit(u"Blocked", 0, {u"a"});
  EXPECT_EQ(Stack->ActionCount(), 0) << "the item asked CanLogAction and logged nothing";
  Stack->BeginEventSequence(Model.UndoObjectID(), u"Pushed", u"");
  Stack->Push(CreateUndoActionPropSet(Model[0].UndoObjectID(), u"x"));
  Stack->EndEventSequence();
  EXPECT_EQ(Stack->ActionCount(), 2);
  Stack->EndBlockNewActions();
  EXPECT_TRUE(Stack->CanAdd());
}

struct TListener {
  std::vector<String>* Log;
  String Name;
  void Done(const Ref<IkvUndoStack>&, TkvUndoSequenceType T) {
    Log->push_back(Name + (T == uscUndo ? u" undo" : u" redo"));
  }
};

TEST_F(TUndoStackTest, CompletionProceduresRunOnceInRegistrationOrder) {
  Edit(u"Edit", 0, {u"a", u"b"});
  std::vector<String> Log;
  TListener First{&Log, u"first"}, Second{&Log, u"second"};
  size_t AtStart = 0;
  Model[0].OnApply = [&] {
    Stack->NotifyOnCurrentSequenceComplete({&First, &TListener::Done});
    Stack->NotifyOnCurrentSequenceComplete({&Second, &TListener::Done});
    Stack->NotifyOnCurrentSequenceComplete({&First, &TListener::Done});
    EXPECT_EQ(Log.size(), AtStart) << "not before the sequence completes";
  };
  Stack->Undo();
  EXPECT_EQ(Log, Vals({u"first undo", u"second undo"}));
  AtStart = Log.size();
  Stack->Redo();
  EXPECT_EQ(Log, Vals({u"first undo", u"second undo", u"first redo", u"second redo"}));
  Model[0].OnApply = nullptr;
  Stack->Undo();
  EXPECT_EQ(Log.size(), 4u) << "the list is discarded after each sequence";
}

TEST_F(TUndoStackTest, DeletedEntriesAreReleasedOnlyOnceTheListIsConsistent) {
  std::vector<std::pair<int32_t, bool>> Seen;
  Stack->BeginEventSequence(Model.UndoObjectID(), u"Edit", u"");
  for (int I = 0; I < 3; ++I) Stack->Push(Ref<IkvUndoAction>(new TProbeAction(Stack.get(), &Seen)));
  Stack->EndEventSequence();
  Edit(u"Other", 0, {u"a"});
  Stack->Clear();
  EXPECT_EQ(Seen, (std::vector<std::pair<int32_t, bool>>{{0, false}, {0, false}, {0, false}}));
  EXPECT_TRUE(Stack->CanAdd());
  EXPECT_FALSE(Stack->CanUndo());
}

TEST_F(TUndoStackTest, ForceRemoveTakesAnActionOutOfTheOpenSequenceOnly) {
  Edit(u"Old", 0, {u"a"});
  TkvUndoSequenceInfo Info;
  Stack->GetUndoSeqInfo(Info);
  Ref<IkvUndoAction> OfOldSequence = Info.LastInSequence;

  Stack->BeginEventSequence(Model.UndoObjectID(), u"New", u"");
  Model[1].SetValue(u"b");
  Stack->GetUndoSeqInfo(Info);
  Ref<IkvUndoAction> First = Info.LastInSequence;
  Model[2].SetValue(u"c");
  EXPECT_EQ(RaisedMessage([&] { Stack->ForceRemoveUndoActionFromSeq(OfOldSequence); }),
            u"Undo action not found in current sequence");
  Stack->ForceRemoveUndoActionFromSeq(First);
  Stack->EndEventSequence();
  EXPECT_EQ(Stack->ActionCount(), 4);
  Stack->Undo();
  EXPECT_EQ(Values(), Vals({u"a", u"b", u""})) << "the removed action is not undone";
}

TEST_F(TUndoStackTest, SequenceInfosListTheDoneSequencesNewestFirst) {
  Edit(u"One", 0, {u"1", u"11"}, u"t1");
  Edit(u"Two", 1, {u"2"}, u"t2");
  Edit(u"Three", 2, {u"3"}, u"t3");
  Stack->Undo();
  std::vector<TkvUndoSequenceInfo> Infos = Stack->GetAllUndoSeqInfosFromBookmarkDown();
  ASSERT_EQ(Infos.size(), 2u);
  EXPECT_EQ(Infos[0].Tag, u"t2");
  EXPECT_EQ(Infos[1].Tag, u"t1");
  EXPECT_EQ(Infos[0].RevID, Stack->GetCurrentBookmarkRevID());
  auto NewValue = [](const TkvUndoSequenceInfo& I) {
    return Supports<IkvUndoActionPropSet>(I.LastInSequence)
        ->PropSet()
        ->GetPropertyValue(u"New", Variant(String()))
        .AsString();
  };
  EXPECT_EQ(NewValue(Infos[0]), u"2");
  EXPECT_EQ(NewValue(Infos[1]), u"11") << "an older sequence's last entry is the one below the newer header";
  EXPECT_TRUE(Infos[0].NextSeqForcedNew && Infos[1].NextSeqForcedNew) << "the stack's present state in every record";
  EXPECT_FALSE(Infos[1].CanExtend);
}

TEST_F(TUndoStackTest, StateHashFollowsTheHistory) {
  const int32_t Empty = Stack->GetStateHash();
  EXPECT_EQ(Stack->GetStateHash(), Empty);
  Edit(u"One", 0, {u"1"});
  const int32_t Pushed = Stack->GetStateHash();
  EXPECT_NE(Pushed, Empty);
  TkvUndoSequenceInfo Info;
  Stack->GetUndoSeqInfo(Info);
  Stack->UndoCaption();
  EXPECT_EQ(Stack->GetStateHash(), Pushed) << "reading changes nothing";
  Stack->Undo();
  const int32_t Undone = Stack->GetStateHash();
  EXPECT_NE(Undone, Pushed);
  Stack->Redo();
  EXPECT_NE(Stack->GetStateHash(), Undone);

  Ref<IkvUndoStack> Other = CreateUndoStack(&Model);
  EXPECT_NE(Other->GetStateHash(), Empty) << "the stack's identity is part of the state";
}

TEST(UndoStackHash, HashLittleMatchesTheReferenceValues) {
  // The published self-test values of lookup3.
  EXPECT_EQ(HashLittle("", 0, 0), 0xdeadbeefu);
  EXPECT_EQ(HashLittle("", 0, 0xdeadbeefu), 0xbd5b7ddeu);
  const char* Text = "Four score and seven years ago";
  EXPECT_EQ(HashLittle(Text, 30, 0), 0x17770551u);
  EXPECT_EQ(HashLittle(Text, 30, 1), 0xcd628161u);
  // Every tail length from 1 to 12 bytes after a full block, at any alignment, gives the same
  // value as the same bytes aligned.
  alignas(8) char Buf[40];
  for (size_t Len = 13; Len <= 24; ++Len) {
    std::memcpy(Buf + 1, Text, Len);
    EXPECT_EQ(HashLittle(Buf + 1, Len, 7), HashLittle(Text, Len, 7)) << Len;
  }
}

}  // namespace
