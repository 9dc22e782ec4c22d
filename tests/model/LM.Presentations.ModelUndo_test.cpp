// Undo and redo of the slide's and the presentation's actions through a real undo stack: each
// kind is logged (by its command where the model has it, else as the command writes its record),
// undone, redone and undone again, and the model must stand where it stood each time.
#include "LM.Presentations.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KV.UndoStack.h"
#include "LM.PresentationsUndo.h"
#include "LM.SlideElementColor.h"
#include "ModelTestSupport.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TModelController;

std::string U8(const String& S) { return UTF16ToUTF8(S); }

// Names are joined with a trailing space. A new slide already has two elements, so after adding A
// and B the string is "BACKGROUND AUDIO A B " and A sits at index 2.
std::string ElementOrder(const TkvSlide* S) {
  std::string R;
  for (int32_t I = 0; I < S->ElementCount(); ++I) R += U8(S->Elements(I)->UID()) + " ";
  return R;
}

// Same format as ElementOrder. The fixture's presentation starts as "S ", so slides added by a
// test follow at index 1 and up.
std::string SlideOrder(TkvPresentation* P) {
  std::string R;
  for (int32_t I = 0; I < P->SlideList()->Count(); ++I) R += U8(P->SlideList()->Items(I)->UID()) + " ";
  return R;
}

class ModelUndo : public ::testing::Test {
 protected:
  // The stack is owned by P and handed to the list, to P and to S separately. A slide or theme
  // that a test adds later gets the stack by its own InitUndoStackInfo call, which is why the
  // tests repeat that call.
  void SetUp() override {
    P = SC.List()->CreatePresentation(ptPresentation);
    Stack = CreateUndoStack(P);
    SC.List()->SetUndoStack(Stack);
    P->InitUndoStackInfo(Stack);
    S = AddSlide(P, u"S");
    S->InitUndoStackInfo(Stack);
  }
  // Cuts the stack from its owner and from the list while both still exist. The members are
  // destroyed after this in reverse order of declaration, so the fixture's Stack reference goes
  // before SC.
  void TearDown() override {
    Stack->SetOwner(nullptr);
    SC.List()->SetUndoStack(nullptr);
  }
  // One sequence of the slide holding one action of Kind that Fill completes.
  Ref<IkvUndoActionPropSet> LogSlide(const String& Kind, const std::function<void(IkvUndoActionPropSet*)>& Fill) {
    // Within RoundTrip this bracket is nested in the "test-command" one, so the record belongs to
    // the same step and a single Undo reaches it.
    EXPECT_TRUE(S->BeginUndoLog(false, Kind, Kind));
    Ref<IkvUndoActionPropSet> A;
    EXPECT_TRUE(S->CreateUndoAction(Kind, Kind, A));
    // A stays empty when the action could not be created. The EXPECT above has then already failed
    // the test, and Fill must not be called with null.
    if (A) Fill(A.get());
    S->EndUndoLog();
    return A;
  }
  // The counterpart of LogSlide for actions addressed to P. Called from RoundTrip it runs inside a
  // bracket opened by S; P and S share one stack, so the action still lands in that step.
  Ref<IkvUndoActionPropSet> LogPresentation(const String& Kind,
                                            const std::function<void(IkvUndoActionPropSet*)>& Fill) {
    EXPECT_TRUE(P->BeginUndoLog(false, Kind, Kind));
    Ref<IkvUndoActionPropSet> A;
    EXPECT_TRUE(P->CreateUndoAction(Kind, Kind, A));
    if (A) Fill(A.get());
    P->EndUndoLog();
    return A;
  }

  // One line of a round-trip table. State turns the part of the model under test into text, so
  // that states can be compared with == and a failure prints both. It has to show everything the
  // undo must restore, including the far end of a link.
  struct Row {
    const char* Name;
    std::function<void()> Setup;  // unlogged preparation
    std::function<void()> Do;     // the logged change
    std::function<std::string()> State;
    // For a record logged without its command: the states its undo and redo lead to.
    const char* UndoState = nullptr;
    const char* RedoState = nullptr;
  };
  // Do, as one command of the slide, then undo, redo and undo: the state before, after, before.
  // Nothing is logged meanwhile.
  void RoundTrip(const Row& R) {
    SCOPED_TRACE(R.Name);
    if (R.Setup) R.Setup();
    // Setup may call commands that log. Clearing after it leaves only what Do logs, so the first
    // Undo cannot reach back into the preparation.
    Stack->Clear();
    std::string Before = R.State();
    // The outer bracket joins whatever Do logs, one action or many, into one step.
    S->BeginUndoLog(false, u"test-command", u"Command");
    R.Do();
    S->EndUndoLog();
    std::string After = R.State();
    // A record written by hand does not change the model, so the states read around Do are equal
    // and useless. For "save theme" the row id is 10 both times, while undo must lead to "10
    // saved" and redo to "20 modified"; the row supplies those two instead.
    if (R.UndoState) Before = R.UndoState;
    if (R.RedoState) After = R.RedoState;
    // Without a difference the comparisons below would hold even if undo and redo did nothing.
    EXPECT_NE(Before, After) << "the row changes nothing";
    ASSERT_TRUE(Stack->CanUndo());
    // The baseline for the two counts below: replaying a step runs model code that can log, and
    // must add no action to the stack.
    const int32_t Actions = Stack->ActionCount();
    ASSERT_TRUE(Stack->Undo());
    EXPECT_EQ(R.State(), Before);
    ASSERT_TRUE(Stack->Redo());
    EXPECT_EQ(R.State(), After);
    ASSERT_TRUE(Stack->Undo());
    EXPECT_EQ(R.State(), Before);
    EXPECT_EQ(Stack->ActionCount(), Actions);
    // The round trip ends redone, so the model keeps the row's change. Rows of one table therefore
    // build on each other, and their order matters.
    ASSERT_TRUE(Stack->Redo());
    EXPECT_EQ(Stack->ActionCount(), Actions);
  }

  TModelController SC;
  // P comes from the controller's list and S from P; the fixture only points at them and deletes
  // neither.
  TkvPresentation* P = nullptr;
  TkvSlide* S = nullptr;
  Ref<IkvUndoStack> Stack;
};

TEST_F(ModelUndo, SlideKindsRoundTrip) {
  TkvSlide* Master = AddSlide(P, u"M");
  TkvSlide* Child = AddSlide(P, u"C");
  Master->InitUndoStackInfo(Stack);
  Child->InitUndoStackInfo(Stack);
  // The slide now holds BACKGROUND, AUDIO, A and B at indexes 0 to 3; the reorder row relies on
  // index 3 being B.
  for (const char16_t* UID : {u"A", u"B"}) S->CreateElement(etText, -1)->SetUID(UID);
  TkvPresentation* Theme = P->Themes()->CreatePresentation(ptPresentationTheme);
  Theme->InitUndoStackInfo(Stack);
  // Shows whether the slide has a value of its own as well as what it resolves to. In the
  // inherited row the master's 7 is overlaid by 5, and undo must remove the slide's own field
  // again, not merely write 7 into it.
  auto Own = [this] {
    TkvPropertyValue* V = S->StyleProperties()->Field(u"Test", u"Value");
    return (V ? "own " + std::to_string(V->AsInteger()) : std::string("inherited ")) + " resolves " +
           std::to_string(S->GetStylePropertyValue(u"Test", u"Value").AsInteger());
  };
  const Row Rows[] = {
      {"select", nullptr,
       [&] {
         // Only the record is made and the selection itself is not touched, so the row names the
         // states: undo applies the "before" value and selects, redo applies the "after" value and
         // deselects.
         LogSlide(u"sl-select", [](IkvUndoActionPropSet* A) {
           A->PropSet()->SetPropertyValue(u"sl-selected-before", dtBoolean, Variant(true));
           A->PropSet()->SetPropertyValue(u"sl-selected-after", dtBoolean, Variant(false));
         });
       },
       [&] { return std::string(S->Selected() ? "selected" : "not selected"); }, "selected", "not selected"},
      {"own style value", [&] { S->SetStylePropertyValue(u"Test", u"Value", dtInt, Variant(3)); },
       [&] { S->SetStylePropertyValue(u"Test", u"Value", dtInt, Variant(5)); }, Own},
      {"inherited style value",
       [&] {
         // The row before ended redone, with an own value of 5. That value has to go, or the
         // master's 7 would stay hidden.
         S->StyleProperties()->Remove(u"Test", u"Value");
         Master->StyleProperties()->Field(u"Test", u"Value", true, dtInt)->SetAsInteger(7);
         // The master stays set after this row, which is why the "master slide" row starts by
         // clearing it.
         S->SetMasterSlideLow(Master);
       },
       [&] { S->SetStylePropertyValue(u"Test", u"Value", dtInt, Variant(5)); }, Own},
      {"reorder 3 to 1", nullptr,
       [&] {
         // The record alone moves nothing, so the list is moved by hand right after it. B goes
         // from index 3 to 1, giving "BACKGROUND B AUDIO A ", and the states can be read from the
         // model.
         LogSlide(u"sl-reorder-element-low", [](IkvUndoActionPropSet* A) {
           A->PropSet()->SetPropertyValue(u"curindex", dtInt, Variant(3));
           A->PropSet()->SetPropertyValue(u"newindex", dtInt, Variant(1));
         });
         S->ElementList()->Move(3, 1);
       },
       [&] { return ElementOrder(S); }},
      {"master slide", [&] { S->SetMasterSlideLow(nullptr); }, [&] { S->SetMasterSlideLow(Master); },
       [&] { return std::string(S->MasterSlide() == Master ? "master" : "none"); }},
      {"child slide added", nullptr, [&] { S->AddChildSlide(Child); },
       [&] { return std::to_string(S->ChildSlides().size()); }},
      {"theme", nullptr, [&] { S->SetThemeLow(Theme); },
       [&] {
         // Counts the theme's users too, so an undo that clears the slide's theme but leaves the
         // slide among the theme's children is noticed.
         return std::string(S->Theme() == Theme ? "theme" : "none") + " users " +
                std::to_string(Theme->ChildSlides().size());
       }},
      {"save theme", [&] { S->SetRowID(10); },
       [&] {
         // Besides the row id, this kind carries the modified mark: undo gives 10 and clears the
         // mark, redo gives 20 and sets it. The restore record below works the other way round,
         // with the mark set by undo and cleared by redo.
         LogSlide(u"sl-save-theme", [](IkvUndoActionPropSet* A) {
           A->PropSet()->SetPropertyValue(u"rowid-before", dtInt64, Variant(int64_t(10)));
           A->PropSet()->SetPropertyValue(u"rowid-after", dtInt64, Variant(int64_t(20)));
         });
       },
       [&] { return std::to_string(S->RowID()) + (S->IsModifiedTheme() ? " modified" : " saved"); }, "10 saved",
       "20 modified"},
      {"restore theme", [&] { S->SetHidden(true); },
       [&] {
         // Hidden is kept out of the state because undo does not bring it back; it is checked once
         // after the loop.
         LogSlide(u"sl-restore-theme", [](IkvUndoActionPropSet* A) {
           A->PropSet()->SetPropertyValue(u"rowid-before", dtInt64, Variant(int64_t(30)));
           A->PropSet()->SetPropertyValue(u"rowid-after", dtInt64, Variant(int64_t(40)));
         });
       },
       // Undo leaves the slide shown once the redo has shown it.
       [&] { return std::to_string(S->RowID()) + (S->IsModifiedTheme() ? " modified" : " saved"); }, "30 modified",
       "40 saved"},
  };
  for (const Row& R : Rows) RoundTrip(R);
  EXPECT_FALSE(S->Hidden());  // the restore's redo showed it
}

TEST_F(ModelUndo, SlideHandsAFreedThemeElementBack) {
  TkvSlideElement* A = S->CreateElement(etText, -1);
  A->SetUID(u"A");
  TkvSlideElement* B = S->CreateElement(etText, -1);
  B->SetUID(u"B");
  // Names the element's owner as well as the order. While the element is out of the list, the undo
  // action must hold it.
  auto Where = [&] { return ElementOrder(S) + (A->OwnedByUndoAction() ? "held" : "in the slide"); };
  const Row Rows[] = {
      // The element list keeps the element in the action while it is out.
      {"theme element freed", nullptr,
       [&] {
         LogSlide(u"sl-hide-theme-element-free", [&](IkvUndoActionPropSet* Act) {
           // The index is read before the element leaves the list, since IndexOf could not find it
           // afterwards. A is at 2, between AUDIO and B, and undo puts it back there.
           Act->PropSet()->SetPropertyValue(u"sel-element-idx", dtInt, Variant(S->ElementList()->IndexOf(A)));
           Act->ObjectRefDictionary()->AddOrSetValue(u"sel-element-ref", A);
           ASSERT_TRUE(S->ElementList()->MoveElementToUndo(A, Ref<IkvUndoActionPropSet>(Act)));
         });
       },
       Where},
  };
  RoundTrip(Rows[0]);
  // RoundTrip ends with a redo, so the element is out of the slide again and belongs to the
  // action.
  EXPECT_TRUE(A->OwnedByUndoAction());
}

// A resource moved from one element's painter to another's goes back on undo, and the element
// it names follows it both ways.
TEST_F(ModelUndo, SlideHandsAMovedResourceBack) {
  TkvSlideElement* A = S->CreateElement(etText, -1);
  A->SetUID(u"A");
  TkvSlideElement* B = S->CreateElement(etText, -1);
  B->SetUID(u"B");
  auto* R = new TkvColorResource();
  A->BackgroundPainter()->SetResource(R);
  // Reads the move from three sides: what A's painter holds, what B's holds and which element the
  // resource names. It goes from "A holds B lacks named A" to "A lacks B holds named B".
  auto Where = [&] {
    std::string W;
    for (TkvSlideElement* E : {A, B})
      W += U8(E->UID()) + (E->BackgroundPainter()->OwnResource() == R ? " holds" : " lacks") + " ";
    return W + "named " + (R->Element() ? U8(R->Element()->UID()) : "-");
  };
  RoundTrip({"resource moved", nullptr,
             [&] {
               LogSlide(u"sl-move-element-resource", [&](IkvUndoActionPropSet* Act) {
                 // Painter 0 is the background painter, the same number ClearPainterResource
                 // takes; 1 is the foreground painter.
                 Act->PropSet()->SetPropertyValue(u"painter-type", dtInt, Variant(0));
                 Act->PropSet()->SetPropertyValue(u"source-owned-resource", dtBoolean, Variant(true));
                 Act->ObjectRefDictionary()->AddOrSetValue(u"source-element", A);
                 Act->ObjectRefDictionary()->AddOrSetValue(u"dest-element", B);
               });
               // The move as the command makes it: B's painter takes A's own resource.
               R->SetElement(nullptr);
               // B's painter takes the resource before A's lets go of it, so there is no moment at
               // which neither of them holds it.
               B->BackgroundPainter()->SetResource(R);
               A->BackgroundPainter()->SetResource(nullptr);
             },
             Where});
}

TEST_F(ModelUndo, PresentationKindsRoundTrip) {
  // With S this makes three slides. "create slide" adds a fourth and "delete slide" takes one
  // away, so three remain when the "current slide" row asks for number 3; the numbers count from
  // 1.
  for (const char16_t* UID : {u"T", u"U"}) AddSlide(P, UID)->InitUndoStackInfo(Stack);
  TkvSlide* Made = nullptr;
  TkvSlide* Deleted = nullptr;
  TkvPresentation* Unused = P->Themes()->CreatePresentation(ptPresentationTheme);
  Unused->InitUndoStackInfo(Stack);
  auto Slides = [&] { return SlideOrder(P); };
  const Row Rows[] = {
      {"title", [&] { P->SetTitle(u"Old"); }, [&] { P->SetTitle(u"New"); }, [&] { return U8(P->Title()); }},
      {"auto theme", nullptr,
       [&] {
         LogPresentation(u"p-set-autotheme", [](IkvUndoActionPropSet* A) {
           A->PropSet()->SetPropertyValue(u"autotheme-before", dtBoolean, Variant(false));
           A->PropSet()->SetPropertyValue(u"autotheme-after", dtBoolean, Variant(true));
         });
       },
       [&] { return std::string(P->AutoTheme() ? "auto" : "fixed"); }, "fixed", "auto"},
      {"create slide", nullptr, [&] { Made = P->CreateSlide(); }, Slides},
      {"move slide", nullptr, [&] { P->MoveSlide(0, 2); }, Slides},
      {"delete slide", nullptr,
       [&] {
         // The pointer is taken before the deletion, while the slide can still be found by index.
         // Undo and redo do not run this lambda again, so Deleted keeps naming the slide first
         // removed.
         Deleted = P->SlideList()->Items(1);
         P->DeleteSlide(1);
       },
       Slides},
      {"current slide", [&] { P->SetCurrentSlideNum(1); }, [&] { P->SetCurrentSlideNum(3); },
       [&] { return std::to_string(P->CurrentSlideNum()); }},
      {"theme limbo", nullptr, [&] { P->DeleteThemeIfNotUsed(Unused); },
       [&] {
         // Three separate facts about a theme: whether it is in the theme list, whether it waits
         // in limbo and whether its undo id still leads to the same object. A theme that is out of
         // the list but reads "lost" could not be brought back by its action.
         IkvUndoAwareObject* Found = nullptr;
         const bool Findable = P->FindUndoObject(Unused->UndoObjectID(), Found) && Found == Unused;
         return std::string(P->Themes()->IndexOf(Unused) >= 0 ? "listed" : "out") +
                (Unused->InUndoLimbo() ? " in limbo" : "") + (Findable ? " findable" : " lost");
       }},
      {"child link", nullptr, [&] { P->AddChildSlide(S); },
       [&] { return std::to_string(P->ChildSlides().size()) + (S->Theme() == P ? " linked" : " free"); }},
  };
  for (const Row& R : Rows) {
    RoundTrip(R);
    if (std::string(R.Name) == "create slide") {
      // The same object comes back at the same place.
      ASSERT_NE(Made, nullptr);
      // Compares the pointer, where the row's state compares only UIDs: a new slide with the same
      // UID would satisfy the string but not this.
      EXPECT_EQ(P->SlideList()->IndexOf(Made), P->SlideList()->Count() - 1);
    }
  }
  // Redone, the deletion left the slide to its action; undone once more, the same slide is
  // back at its index.
  EXPECT_EQ(P->SlideList()->IndexOf(Deleted), -1);
}

// Records whose values lie outside the model or are missing are not handled: the step answers
// false, raising nothing (the stack then reports the failure) and the model is as it was.
TEST_F(ModelUndo, RecordsOutsideTheListOrWithoutTheirValuesChangeNothing) {
  struct Case {
    const char* Name;
    bool Slide;
    const char16_t* Kind;
    // The integer values stored in the record. A key left out here is missing from the record,
    // which is how the "without" cases are made.
    std::vector<std::pair<const char16_t*, int32_t>> Ints;
  };
  // The slide has only BACKGROUND and AUDIO, and P has S and T, so valid indexes are 0 and 1 in
  // both lists. 9, 7 and -1 all lie outside.
  const Case Cases[] = {
      {"reorder without newindex", true, u"sl-reorder-element-low", {{u"curindex", 1}}},
      {"reorder past the end", true, u"sl-reorder-element-low", {{u"curindex", 1}, {u"newindex", 9}}},
      {"reorder below 0", true, u"sl-reorder-element-low", {{u"curindex", -1}, {u"newindex", 0}}},
      {"select without its values", true, u"sl-select", {}},
      {"selection value without key", true, u"sl-setselectionval", {}},
      {"save theme without row ids", true, u"sl-save-theme", {}},
      {"unknown slide kind", true, u"sl-no-such-kind", {{u"curindex", 0}}},
      {"move slide past the end", false, u"p-move-slide", {{u"cur-index", 0}, {u"new-index", 7}}},
      {"move slide without new index", false, u"p-move-slide", {{u"cur-index", 0}}},
      {"current slide without its values", false, u"p-current-slide", {}},
      {"unknown presentation kind", false, u"p-no-such-kind", {}},
  };
  AddSlide(P, u"T")->InitUndoStackInfo(Stack);
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Name);
    Stack->Clear();
    // Joins element order, slide order and current slide number, so one comparison covers what
    // these records could have changed.
    const std::string Before = ElementOrder(S) + SlideOrder(P) + std::to_string(P->CurrentSlideNum());
    auto Fill = [&](IkvUndoActionPropSet* A) {
      for (const auto& [Key, Value] : K.Ints) A->PropSet()->SetPropertyValue(Key, dtInt, Variant(Value));
    };
    Ref<IkvUndoActionPropSet> A = K.Slide ? LogSlide(K.Kind, Fill) : LogPresentation(K.Kind, Fill);
    ASSERT_TRUE(A);
    // The cast gives both branches of the conditional a common type; P then converts to the base
    // pointer by itself.
    IkvUndoAwareObject* Owner = K.Slide ? static_cast<IkvUndoAwareObject*>(S) : P;
    // Called on the object directly, an unhandled record answers false without raising. The stack
    // turns the same answer into an exception, which the check further down expects.
    EXPECT_FALSE(Owner->UndoAction(A));
    EXPECT_FALSE(Owner->RedoAction(A));
    // Through the stack an unhandled step is an error.
    EXPECT_THROW(Stack->Undo(), Exception);
    EXPECT_EQ(ElementOrder(S) + SlideOrder(P) + std::to_string(P->CurrentSlideNum()), Before);
    // A step that was refused must still leave undo processing, or the slide would stop logging
    // from here on.
    EXPECT_EQ(S->UndoLogState()->CanLogAction(), true);
  }
}

TEST_F(ModelUndo, ElementPutBackOutsideTheListIsAppended) {
  TkvSlideElement* E = S->CreateElement(etText, -1);
  E->SetUID(u"E");
  S->CreateElement(etText, -1)->SetUID(u"F");
  struct Case {
    const char* Name;
    bool HasIndex;
    int32_t Index;
  };
  const Case Cases[] = {{"no index", false, 0}, {"past the end", true, 9}, {"below 0", true, -5}};
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Name);
    Stack->Clear();
    // Builds the record by hand so that its index can be absent or wrong; E really sits at index
    // 2. The element itself is moved into the action in the normal way.
    LogSlide(u"sl-hide-theme-element-free", [&](IkvUndoActionPropSet* A) {
      if (K.HasIndex) A->PropSet()->SetPropertyValue(u"sel-element-idx", dtInt, Variant(K.Index));
      A->ObjectRefDictionary()->AddOrSetValue(u"sel-element-ref", E);
      ASSERT_TRUE(S->ElementList()->MoveElementToUndo(E, Ref<IkvUndoActionPropSet>(A)));
    });
    EXPECT_EQ(ElementOrder(S), "BACKGROUND AUDIO F ");
    ASSERT_TRUE(Stack->Undo());
    // With no usable index the element goes behind F instead of being lost. 9 is not cut down to
    // some inner place and -5 does not put it at the front.
    EXPECT_EQ(ElementOrder(S), "BACKGROUND AUDIO F E ");
    ASSERT_TRUE(Stack->Redo());
    EXPECT_TRUE(E->OwnedByUndoAction());
    // This second undo takes the element back from the action, so the next case again starts with
    // E in the list.
    ASSERT_TRUE(Stack->Undo());
    // Back where it was, the element is last again and the list's own.
    S->ElementList()->Move(3, 2);
  }
}

// A creation or a deletion on the stack names its element by its undo id: once the element has
// been freed without an undo step (the list cleared), undoing the creation or redoing the
// deletion finds no element and touches nothing (a kept pointer read freed memory).
TEST_F(ModelUndo, AnElementFreedBesideItsCreationOrDeletionIsNotReached) {
  struct Case {
    const char* Name;
    bool Deleted;
  };
  for (const Case K : {Case{"creation undone", false}, Case{"deletion redone", true}}) {
    SCOPED_TRACE(K.Name);
    Stack->Clear();
    // Creating an element logs a step of its own. In the first case that step is the one undone
    // below.
    TkvSlideElement* E = S->CreateElement(etText, -1);
    E->SetUID(u"E");
    if (K.Deleted) {
      // Deleting and undoing leaves the deletion waiting as the step to redo, with the element
      // back in the list. Clearing the list then frees the element that step names.
      S->ElementList()->DeleteElement(S->ElementList()->IndexOf(E));
      ASSERT_TRUE(Stack->Undo());
      ASSERT_EQ(S->ElementList()->IndexOf(E), S->ElementCount() - 1);
    }
    // E points to a freed element from here on and is not used again in this round.
    S->ElementList()->Clear();
    // The stack may report the step it could not carry out.
    try {
      if (K.Deleted)
        Stack->Redo();
      else
        Stack->Undo();
    } catch (const Exception&) {
    }
    // Clear took BACKGROUND and AUDIO too, so the second case starts from an empty list. The index
    // check above therefore uses ElementCount() - 1 and no fixed number.
    EXPECT_EQ(S->ElementCount(), 0);
  }
}

TEST_F(ModelUndo, ActionsOfAnotherObjectOrClassAreRefused) {
  TkvSlide* Other = AddSlide(P, u"O");
  struct Case {
    const char* Name;
    Ref<IkvUndoAction> Action;
  };
  // The first action has the right class but another slide's id; the other two carry this slide's
  // id but the wrong class. The id alone must not be enough.
  const Case Cases[] = {
      {"another slide's", CreateSlideUndoAction(Other->UndoObjectID(), u"x")},
      {"a presentation action with the slide's id", CreatePresentationUndoAction(S->UndoObjectID(), u"x")},
      {"an element action with the slide's id", CreateSlideElementUndoAction(S->UndoObjectID(), u"x")},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Name);
    for (bool Undo : {true, false}) {
      try {
        // Has to throw. ADD_FAILURE on the next line is reached only if the action was accepted.
        Undo ? S->UndoAction(K.Action) : S->RedoAction(K.Action);
        ADD_FAILURE() << "accepted";
      } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), u"Incorrect undo object");
      }
      // Undo processing was left: the slide logs again.
      EXPECT_TRUE(S->UndoLogState()->CanLogAction());
    }
  }
  // The presentation checks the class as well: the id is its own, but the action is a slide's.
  EXPECT_THROW(P->UndoAction(CreateSlideUndoAction(P->UndoObjectID(), u"x")), Exception);
}

TEST_F(ModelUndo, NothingIsLoggedWhileUndoing) {
  TkvSlide* Master = AddSlide(P, u"M");
  Master->InitUndoStackInfo(Stack);
  Stack->Clear();
  S->SetMasterSlideLow(Master);
  const int32_t Actions = Stack->ActionCount();
  // An undo step that runs logging commands (the style value) records nothing new.
  S->SetStylePropertyValue(u"Test", u"Value", dtInt, Variant(4));
  const int32_t AfterStyle = Stack->ActionCount();
  // Makes sure the style command logged a step. Otherwise the two undos below would not be one for
  // the style value and one for the master.
  ASSERT_GT(AfterStyle, Actions);
  ASSERT_TRUE(Stack->Undo());
  ASSERT_TRUE(Stack->Undo());
  EXPECT_EQ(Stack->ActionCount(), AfterStyle);
  ASSERT_TRUE(Stack->Redo());
  ASSERT_TRUE(Stack->Redo());
  EXPECT_EQ(Stack->ActionCount(), AfterStyle);
  // The default of 0 shows up if the field is missing, so 4 proves that the second redo wrote the
  // value back.
  EXPECT_EQ(S->StyleProperties()->GetPropertyValue(u"Test", u"Value", Variant(0)).AsInteger(), 4);
}

// Prints a missing value as "clear", so that a field undo has removed is told apart from one
// holding 0 or an empty string.
std::string Value(const Variant& V) { return VarIsClear(V) ? std::string("clear") : U8(VarToStr(V)); }

TEST_F(ModelUndo, ElementKindsRoundTrip) {
  TkvSlideElement* E = S->CreateElement(etText, -1);
  E->SetUID(u"E");
  TkvSlideElement* Other = S->CreateElement(etText, -1);
  Other->SetUID(u"O");
  TkvPropertySet* Styles = E->StyleProperties();
  auto Own = [&](const char16_t* Section, const char16_t* Field) {
    TkvPropertyValue* V = Styles->Field(Section, Field);
    return (V ? "own " + Value(V->AsVariant()) : std::string("inherited")) + " resolves " +
           Value(E->GetStylePropertyValue(Section, Field));
  };
  auto Rect = [&] {
    return std::to_string(E->X()) + " " + std::to_string(E->Y()) + " " + std::to_string(E->Width()) + " " +
           std::to_string(E->Height());
  };
  auto* Background = new TkvColorResource();
  E->BackgroundPainter()->SetResource(Background);
  const Row Rows[] = {
      {"hidden", nullptr, [&] { E->SetHidden(true); }, [&] { return std::string(E->Hidden() ? "hidden" : "shown"); }},
      {"element type", nullptr, [&] { E->SetElementType(etImage); },
       [&] { return std::to_string(int(E->ElementType())); }},
      {"position", nullptr, [&] { E->SetPosition(0.125f, 0.25f, 0.5f, 0.375f); }, Rect},
      {"position low",
       [&] {
         // E still has 0.125 0.25 0.5 0.375 from the row before. Taking over these dimensions
         // moves it to 0.5 0.5 0.25 0.25, so all four numbers change and all four must come back.
         Other->SetPosition(0.5f, 0.5f, 0.25f, 0.25f);
         Other->StyleProperties()->Field(u"Element", u"Test", true, dtInt)->SetAsInteger(1);
         Other->AddMasterOverride(mofDims, false);  // its dims are taken over
       },
       [&] { E->ApplyStyleProperties(u"Element", Other); }, Rect},
      {"master override and changed marks", nullptr, [&] { E->AddMasterOverride(mofBackground, true); },
       [&] {
         // The override also leaves marks in the Background section. Reading both marks with an
         // unassigned default shows whether undo removed them or left them behind with another
         // value.
         return std::string(E->IsMasterOverride(mofBackground) ? "override" : "none") + " " +
                Value(Styles->GetPropertyValue(u"Background", u"@changed", Unassigned())) + " " +
                Value(Styles->GetPropertyValue(u"Background", u"@mofChanged", Unassigned()));
       }},
      {"master element", nullptr, [&] { E->SetMasterElement(Other); },
       [&] {
         // Reads the link from both ends: E's master and the number of children the master counts.
         return std::string(E->MasterElement() == Other ? "linked" : "free") + " children " +
                std::to_string(Other->ChildElements().size());
       }},
      {"own style value", [&] { E->SetStylePropertyValue(u"Test", u"Value", dtInt, Variant(3)); },
       [&] { E->SetStylePropertyValue(u"Test", u"Value", dtInt, Variant(5)); }, [&] { return Own(u"Test", u"Value"); }},
      {"new style value", nullptr, [&] { E->SetStylePropertyValue(u"Test", u"Fresh", dtInt, Variant(8)); },
       [&] { return Own(u"Test", u"Fresh"); }},
      {"section snapshots", [&] { Styles->Field(u"Snap", u"Size", true, dtInt)->SetAsInteger(10); },
       [&] {
         // The direct field write logs nothing. The two calls around it store the whole section
         // before and after, so undo writes back the copy with 10 and redo the one with 20.
         E->LogProperties(u"Snap", true);
         Styles->Field(u"Snap", u"Size", true, dtInt)->SetAsInteger(20);
         E->LogProperties(u"Snap", false);
       },
       [&] { return Value(Styles->GetPropertyValue(u"Snap", u"Size", Unassigned())); }},
      {"painter resource cleared", nullptr, [&] { E->ClearPainterResource(0); },
       [&] {
         // Goes from "original in use of E" to "none held loose": the painter is empty, the action
         // holds the resource and the resource names no element. Undo must reverse all three.
         TkvShowResource* R = E->BackgroundPainter()->OwnResource();
         return std::string(R == nullptr      ? "none"
                            : R == Background ? "original"
                                              : "other") +
                (Background->OwnedByUndoAction() ? " held" : " in use") +
                (Background->Element() == E ? " of E" : " loose");
       }},
  };
  // The last row compares with this pointer, so the painter must hold exactly this resource before
  // the table starts.
  ASSERT_EQ(E->BackgroundPainter()->OwnResource(), Background);
  for (const Row& R : Rows) {
    // The element logs inside the command its slide opened.
    E->IncLoggingUndoAction();
    RoundTrip(R);
    // Runs even when an ASSERT in RoundTrip fails, because that only returns from RoundTrip. The
    // element's logging count stays balanced for the next row.
    E->DecLoggingUndoAction();
  }
}

// The removed resource and the one that took its place change places at each undo and redo.
TEST_F(ModelUndo, ClearedResourceSwapsWithItsReplacement) {
  TkvSlideElement* E = S->CreateElement(etText, -1);
  auto* First = new TkvColorResource();
  First->SetColor(0x111111);
  E->ForegroundPainter()->SetResource(First);
  // Outside a logging section nothing is removed.
  E->ClearPainterResource(1);
  EXPECT_EQ(E->ForegroundPainter()->OwnResource(), First);

  Stack->Clear();
  S->BeginUndoLog(false, u"test-command", u"Command");
  E->IncLoggingUndoAction();
  // Between the increment and the decrement the same call does remove the resource and hands it to
  // the undo action.
  E->ClearPainterResource(1);
  E->DecLoggingUndoAction();
  S->EndUndoLog();
  EXPECT_EQ(E->ForegroundPainter()->OwnResource(), nullptr);
  EXPECT_TRUE(First->OwnedByUndoAction());
  auto* Second = new TkvColorResource();
  Second->SetColor(0x222222);
  // Set after the step was closed, and it adds no step of its own: the next Undo reaches the
  // clearing, which finds Second where it had left nothing.
  E->ForegroundPainter()->SetResource(Second);
  struct Step {
    bool Undo;
    TkvShowResource* Shown;
    TkvShowResource* Held;
  };
  // Undo shows First and the action keeps Second; redo swaps them, and the next undo swaps them
  // back. The action holds one resource at a time, the one not shown.
  const Step Steps[] = {{true, First, Second}, {false, Second, First}, {true, First, Second}};
  for (const Step& K : Steps) {
    ASSERT_TRUE(K.Undo ? Stack->Undo() : Stack->Redo());
    EXPECT_EQ(E->ForegroundPainter()->OwnResource(), K.Shown);
    EXPECT_EQ(K.Shown->Element(), E);
    EXPECT_FALSE(K.Shown->OwnedByUndoAction());
    EXPECT_TRUE(K.Held->OwnedByUndoAction());
    // The held resource must not go on naming E, since E's painter now has the other one.
    EXPECT_EQ(K.Held->Element(), nullptr);
  }
}

// An element's record without the values of its kind, or of a kind the element does not log,
// is not handled and leaves the element as it was; another object's action is refused.
TEST_F(ModelUndo, ElementRecordsWithoutTheirValues) {
  TkvSlideElement* E = S->CreateElement(etText, -1);
  E->SetPosition(0.25f, 0.25f, 0.5f, 0.5f);
  struct Case {
    const char* Name;
    const char16_t* Kind;
    std::vector<const char16_t*> Numbers;  // keys stored as 0.75
  };
  const Case Cases[] = {
      {"position without its height", u"se-set-position", {u"pos-before-x", u"pos-before-y", u"pos-before-w"}},
      {"low position without its height", u"se-set-position-low", {u"pos-before-x", u"pos-before-y", u"pos-before-w"}},
      {"hidden without its value", u"se-set-hidden", {}},
      {"master element without its link", u"se-set-master-element-low", {}},
      {"changed marks without a section", u"se-setchangedproperties", {u"se-cp-before"}},
      {"snapshot without its copy", u"se-log-properties", {u"lp-before"}},
      {"cleared resource without its slot", u"se-nil-resource", {}},
      {"unknown kind", u"se-no-such-kind", {u"pos-before-x"}},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Name);
    // Made directly and not put on any stack, so UndoAction and RedoAction see exactly the keys
    // set here. The kind is itself a property, "se-undo-action".
    Ref<IkvUndoActionPropSet> A = CreateSlideElementUndoAction(E->UndoObjectID(), u"x");
    A->PropSet()->SetPropertyValue(u"se-undo-action", dtStr, Variant(K.Kind));
    // 0.75 differs from the 0.25 and 0.5 the element was given. Had an incomplete record been
    // applied in part, X or Width would show it below.
    for (const char16_t* Key : K.Numbers) A->PropSet()->SetPropertyValue(Key, dtNumeric, Variant(0.75));
    EXPECT_FALSE(E->UndoAction(A));
    EXPECT_FALSE(E->RedoAction(A));
    EXPECT_EQ(E->X(), 0.25f);
    EXPECT_EQ(E->Width(), 0.5f);
    EXPECT_FALSE(E->Hidden());
    EXPECT_TRUE(E->UndoLogState()->CanLogAction());
  }
  // The first action has E's id but the slide class, the second the element class but S's id.
  // Either mismatch alone must be refused.
  for (const Ref<IkvUndoAction>& Foreign :
       {Ref<IkvUndoAction>(CreateSlideUndoAction(E->UndoObjectID(), u"x")),
        Ref<IkvUndoAction>(CreateSlideElementUndoAction(S->UndoObjectID(), u"x"))}) {
    try {
      E->UndoAction(Foreign);
      ADD_FAILURE() << "accepted";
    } catch (const Exception& Error) {
      EXPECT_EQ(Error.Message(), u"Incorrect undo object");
    }
    EXPECT_TRUE(E->UndoLogState()->CanLogAction());
  }
}

TEST_F(ModelUndo, PositionChangesJoinOneStepPerElement) {
  TkvSlideElement* A = S->CreateElement(etText, -1);
  TkvSlideElement* B = S->CreateElement(etText, -1);
  A->SetPosition(0, 0, 0.5f, 0.5f);
  B->SetPosition(0, 0, 0.5f, 0.5f);
  Stack->Clear();
  A->SetPosition(0.125f, 0, 0.5f, 0.5f);
  A->SetPosition(0.25f, 0, 0.5f, 0.5f);
  // Two moves of the same element in a row share one step. It keeps the position from before the
  // first move, so undo goes from 0.25 to 0 and skips 0.125.
  EXPECT_EQ(Stack->GetAllUndoSeqInfosFromBookmarkDown().size(), 1u);
  // A move of another element starts a new step, although the kind of change is the same.
  B->SetPosition(0.375f, 0, 0.5f, 0.5f);
  EXPECT_EQ(Stack->GetAllUndoSeqInfosFromBookmarkDown().size(), 2u);
  ASSERT_TRUE(Stack->Undo());
  EXPECT_EQ(B->X(), 0);
  EXPECT_EQ(A->X(), 0.25f);
  ASSERT_TRUE(Stack->Undo());
  EXPECT_EQ(A->X(), 0);  // both moves of A in one step
  ASSERT_TRUE(Stack->Redo());
  EXPECT_EQ(A->X(), 0.25f);
}

TEST_F(ModelUndo, ASelectionExtendsTheSelectionAnotherObjectBegan) {
  TkvSlideElement* E = S->CreateElement(etText, -1);
  // Begun under the generic tag by the slide, the sequence takes the element's selection.
  Stack->Clear();
  ASSERT_TRUE(S->BeginUndoLog(false, GenericSelectionUndoTag, u"Selection"));
  Ref<IkvUndoActionPropSet> First;
  ASSERT_TRUE(S->CreateUndoAction(u"sl-select", u"Slide Selection", First));
  First->PropSet()->SetPropertyValue(u"sl-selected-before", dtBoolean, Variant(true));
  First->PropSet()->SetPropertyValue(u"sl-selected-after", dtBoolean, Variant(false));
  S->EndUndoLog();
  // Passing true lets the sequence join the latest one if the tags match. The tag is the one the
  // slide used, so the element's action is added to the slide's step although another object began
  // it.
  ASSERT_TRUE(E->BeginLoggingUndoAction(true, GenericSelectionUndoTag, u"Selection"));
  if (Ref<IkvUndoActionPropSet> A = E->NewUndoAction(u"se-set-hidden", u"Set Hidden"))
    A->PropSet()->SetPropertyValue(u"value", dtBoolean, Variant(false));
  E->EndLoggingUndoAction();
  EXPECT_EQ(Stack->GetAllUndoSeqInfosFromBookmarkDown().size(), 1u);
  // Another tag does not extend it.
  ASSERT_TRUE(E->BeginLoggingUndoAction(true, u"se-set-hidden", u"Set Hidden"));
  // This record says "hidden became true" and the earlier one "hidden became false". Undo applies
  // the opposite of the value, so undoing this one shows the element and undoing the joined step
  // then hides it, which is what the last check reads.
  if (Ref<IkvUndoActionPropSet> A = E->NewUndoAction(u"se-set-hidden", u"Set Hidden"))
    A->PropSet()->SetPropertyValue(u"value", dtBoolean, Variant(true));
  E->EndLoggingUndoAction();
  EXPECT_EQ(Stack->GetAllUndoSeqInfosFromBookmarkDown().size(), 2u);
  ASSERT_TRUE(Stack->Undo());
  ASSERT_TRUE(Stack->Undo());
  EXPECT_TRUE(S->Selected());  // the slide's part of the joined step
  EXPECT_TRUE(E->Hidden());    // and the element's
}

// A command begun before the object had a stack, which gets one during the command, closes
// only what it opened: the stack is balanced afterwards and the next command is a step of its
// own.
TEST_F(ModelUndo, ABracketBegunWithoutAStackStaysBalanced) {
  TkvPresentation* Theme = P->Themes()->CreatePresentation(ptPresentationTheme);
  Theme->InitUndoStackInfo(Stack);
  TkvSlide* Loose = AddSlide(P, u"L");
  Loose->InitUndoStackInfo(nullptr);
  Stack->Clear();
  // Answers false because there is no stack to log into, yet the caller still closes the bracket.
  // EndUndoLog must then remember that nothing was opened on a stack.
  EXPECT_FALSE(Loose->BeginUndoLog(false, u"test-command", u"Command"));
  Loose->SetThemeLow(Theme);  // attaches the theme's stack and logs into it
  EXPECT_NO_THROW(Loose->EndUndoLog());
  // The slide's own nesting count is back at 0 as well, so its next command opens a bracket of its
  // own.
  EXPECT_EQ(Loose->LoggingUndoAction(), 0);
  EXPECT_EQ(Loose->UndoStack(), Stack);
  const size_t Steps = Stack->GetAllUndoSeqInfosFromBookmarkDown().size();
  P->SetTitle(u"Next");
  // If the stack had been left with an open sequence, the title change would have joined it and
  // the count would not rise by exactly one.
  EXPECT_EQ(Stack->GetAllUndoSeqInfosFromBookmarkDown().size(), Steps + 1);
  ASSERT_TRUE(Stack->Undo());
  EXPECT_NE(P->Title(), u"Next");
  ASSERT_TRUE(Stack->Undo());
  EXPECT_EQ(Loose->Theme(), nullptr);
  EXPECT_TRUE(Theme->ChildSlides().empty());
}

// A theme made for the slide (its first user) waits in the presentation's limbo, owned by the
// action, while setting it is undone, and comes back into the theme list on redo.
TEST_F(ModelUndo, ASlidesOwnThemeWaitsInLimboWhileUndone) {
  TkvPresentation* Theme = P->Themes()->CreatePresentation(ptPresentationTheme);
  Theme->InitUndoStackInfo(Stack);
  Stack->Clear();
  S->SetThemeLow(Theme);
  // Runs undo and redo twice, because the second pass starts from a theme that has already been in
  // limbo and back.
  for (bool Undo : {true, false, true, false}) {
    SCOPED_TRACE(Undo ? "undone" : "redone");
    ASSERT_TRUE(Undo ? Stack->Undo() : Stack->Redo());
    IkvUndoAwareObject* Found = nullptr;
    // The id must lead to the theme in both states: redo depends on finding it while it is out of
    // the theme list.
    EXPECT_TRUE(P->FindUndoObject(Theme->UndoObjectID(), Found));
    EXPECT_EQ(Found, Theme);
    EXPECT_EQ(Theme->InUndoLimbo(), Undo);
    EXPECT_EQ(P->Themes()->IndexOf(Theme) >= 0, !Undo);
    EXPECT_EQ(S->Theme(), Undo ? nullptr : Theme);
    EXPECT_EQ(Theme->ChildSlides().size(), Undo ? 0u : 1u);
  }
}

// A section snapshot put back renews the section's revision, so copies of the section made
// meanwhile read as outdated.
TEST_F(ModelUndo, ASlideSectionPutBackIsNewer) {
  TkvPropertySet* Styles = S->StyleProperties();
  Styles->Field(u"Snap", u"Size", true, dtInt)->SetAsInteger(1);
  Stack->Clear();
  S->BeginUndoLog(false, u"test-command", u"Command");
  S->LogProperties(u"Snap", true);
  Styles->Field(u"Snap", u"Size", true, dtInt)->SetAsInteger(2);
  S->LogProperties(u"Snap", false);
  S->EndUndoLog();
  // Reads the counter kept in the section itself, with 0 if there is none.
  auto Revision = [&] { return Styles->GetPropertyValue(u"Snap", u"$revision$", Variant(int64_t(0))).AsInt64(); };
  int64_t Last = Revision();
  for (bool Undo : {true, false}) {
    ASSERT_TRUE(Undo ? Stack->Undo() : Stack->Redo());
    EXPECT_EQ(Styles->GetPropertyValue(u"Snap", u"Size", Variant(0)).AsInteger(), Undo ? 1 : 2);
    // The revision must not come back with the snapshot. After the redo Size is 2 again, but the
    // number is higher than the one the first 2 had, so a copy taken in between does not pass for
    // current.
    EXPECT_GT(Revision(), Last);
    Last = Revision();
  }
}

TEST_F(ModelUndo, ASlidePutBackPastTheEndIsAppended) {
  for (const char16_t* UID : {u"T", u"V", u"W"}) AddSlide(P, UID)->InitUndoStackInfo(Stack);
  Stack->Clear();
  // The list goes from S T V W to S T W, and the two removals below take W and then T, from the
  // end so that the indexes still fit.
  P->DeleteSlide(2);  // V, logged at index 2
  // Without undo records the list shrinks below that index.
  P->RemoveSlide(2);
  P->RemoveSlide(1);
  EXPECT_EQ(SlideOrder(P), "S ");
  ASSERT_TRUE(Stack->Undo());
  // Index 2 no longer exists in a list of one slide, so V goes to the end, at index 1.
  EXPECT_EQ(SlideOrder(P), "S V ");
  // The redo must find V at its present index 1; the logged index 2 is outside the list now.
  ASSERT_TRUE(Stack->Redo());
  EXPECT_EQ(SlideOrder(P), "S ");
}

// Commands that re-link a slide log many actions of many objects; one undo takes them all back
// and one redo does them all again.
class ModelUndoAcross : public ModelUndo {
 protected:
  void SetUp() override {
    // Must come first, because the theme below is built into P and the stack is made there.
    ModelUndo::SetUp();
    Theme = new TkvPresentation(P->Themes(), ptPresentationTheme);
    Theme->SetUID(u"THEME");
    M1 = AddSlide(Theme, u"M1");
    M1->CreateElement(etText, -1)->SetUID(u"TITLE");
    M2 = AddSlide(Theme, u"M2");
    M2->CreateElement(etText, -1)->SetUID(u"TITLE");
    M2->CreateElement(etText, -1)->SetUID(u"CONTENT");
    // P already has the stack from the base fixture, but that call came before the theme and its
    // slides existed. It is repeated now that they are in place.
    P->InitUndoStackInfo(Stack);
  }
  static std::string UIDOf(const TkvSlide* Sl) { return Sl ? U8(Sl->UID()) : std::string("-"); }
  // Describes the links from both sides: the slide's master and theme, the master element of the
  // slide's elements, and the child counts kept by M1, M2 and their elements. An undo that
  // restores only one end of a link changes this text.
  std::string Links() {
    std::string R = "master " + UIDOf(S->MasterSlide()) + " theme " + (S->Theme() ? U8(S->Theme()->UID()) : "-") + " |";
    for (int32_t I = 0; I < S->ElementCount(); ++I) {
      TkvSlideElement* E = S->Elements(I);
      TkvSlideElement* M = E->MasterElement();
      R += " " + U8(E->UID()) + ">" + (M ? UIDOf(M->Slide()) + "." + U8(M->UID()) : "-");
    }
    for (TkvSlide* Master : {M1, M2}) {
      R += " | " + UIDOf(Master) + " children " + std::to_string(Master->ChildSlides().size());
      for (int32_t I = 0; I < Master->ElementCount(); ++I)
        R += " " + std::to_string(Master->Elements(I)->ChildElements().size());
    }
    return R;
  }
  TkvPresentation* Theme = nullptr;
  TkvSlide *M1 = nullptr, *M2 = nullptr;
};

TEST_F(ModelUndoAcross, ReLinkingTheMasterSlideIsOneStep) {
  const Row Rows[] = {
      {"first master", nullptr, [&] { S->SetMasterSlide(M1); }, [&] { return Links(); }},
      {"another master", nullptr, [&] { S->SetMasterSlide(M2); }, [&] { return Links(); }},
      {"no master", nullptr, [&] { S->SetMasterSlide(nullptr); }, [&] { return Links(); }},
  };
  // The rows form a chain, since a round trip ends redone: no master to M1, M1 to M2, M2 to none.
  // The second row thus has to take down links as well as make them.
  for (const Row& R : Rows) {
    RoundTrip(R);
    // Slides and elements on both sides log their own actions, yet the command must leave a single
    // step.
    EXPECT_EQ(Stack->GetAllUndoSeqInfosFromBookmarkDown().size(), 1u);
  }
}

TEST_F(ModelUndoAcross, UpdatingTheThemeIsUndone) {
  S->SetMasterSlide(M1);
  // Stands outside P's theme list and logs into no stack set here. It is declared before the round
  // trip, so it outlives the undo and redo steps.
  TkvPresentation Source(nullptr, ptPresentationTheme);
  Source.SetUID(u"NEW-THEME");
  // Has a slide and an element with the same UIDs as M1 and its TITLE in the current theme, but no
  // counterpart to M2.
  AddSlide(&Source, u"M1")->CreateElement(etText, -1)->SetUID(u"TITLE");
  // Adds the UIDs of the listed themes to the links, so the theme's own change has to be undone
  // along with the links.
  auto State = [&] {
    std::string R = Links() + " | themes";
    for (int32_t I = 0; I < P->Themes()->Count(); ++I) R += " " + U8(P->Themes()->Items(I)->UID());
    return R;
  };
  RoundTrip({"update theme", nullptr, [&] { P->UpdateTheme(nullptr, &Source, false); }, State});
}

// The element list's move record with an index outside the list, or without one, moves nothing.
TEST_F(ModelUndo, ElementListMovesOnlyInsideTheList) {
  // Four elements with BACKGROUND and AUDIO, so the last valid index is 3 and the 4 below is the
  // first one outside.
  for (const char16_t* UID : {u"A", u"B"}) S->CreateElement(etText, -1)->SetUID(UID);
  TkvSlideElementList* L = S->ElementList();
  struct Case {
    const char* Name;
    std::vector<std::pair<const char16_t*, int32_t>> Ints;
    bool Handled;
  };
  const Case Cases[] = {
      {"without newindex", {{u"curindex", 1}}, false},
      {"past the end", {{u"curindex", 1}, {u"newindex", 4}}, false},
      {"below 0", {{u"curindex", -2}, {u"newindex", 1}}, false},
      {"inside", {{u"curindex", 3}, {u"newindex", 2}}, true},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Name);
    const std::string Before = ElementOrder(S);
    Ref<IkvUndoActionPropSet> A = CreateElementListUndoAction(L->UndoObjectID(), u"x");
    A->PropSet()->SetPropertyValue(u"sel-undo-action", dtStr, Variant(u"sel-move"));
    for (const auto& [Key, Value] : K.Ints) A->PropSet()->SetPropertyValue(Key, dtInt, Variant(Value));
    // The record describes a move that has not been made, so redo comes first. In the handled case
    // it takes B from 3 to 2, and the undo below takes it back.
    EXPECT_EQ(L->RedoAction(A), K.Handled);
    // Ties the answer to the effect: the order changes exactly when the record is reported as
    // handled.
    EXPECT_EQ(ElementOrder(S) != Before, K.Handled);
    EXPECT_EQ(L->UndoAction(A), K.Handled);
    EXPECT_EQ(ElementOrder(S), Before);
  }
}

}  // namespace
