/*
 * Exercises the object tree, its notifications, style lookup and cloning, then bounds and
 * positions, then timers. Many tree tests build small trees of objects whose overridden hooks
 * append to one log held by the fixture, and compare that log with an exact sequence. A parent
 * frees its children, so a test hands objects over with release() or a plain new, and deletes
 * those it has taken out again. Timer tests put a fake clock into the platform service registry,
 * and time moves when they call Advance. The last tests reach the same classes through published
 * properties and streamed text, which need their registration calls to run first.
 */
#include "FMX.Types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "FMX.Ani.h"
#include "FMX.Effects.h"
#include "FMX.Platform.h"
#include "System.Classes.h"
#include "System.TypInfo.h"

namespace {

// Writes every hook call into a shared log as "<name>.<hook>".
class TLogObject : public TFmxObject {
 public:
  // Leaves Log null, so an object built this way runs its hooks silently.
  explicit TLogObject(TComponent* AOwner) : TFmxObject(AOwner) {}
  TLogObject(TComponent* AOwner, std::string ATag, std::vector<std::string>* ALog)
      : TFmxObject(AOwner), LogTag(std::move(ATag)), Log(ALog) {}
  // This body runs before the base destructor, which frees the children, so a parent's entry comes
  // ahead of theirs: P.destroyed, then B.destroyed.
  ~TLogObject() override { Say("destroyed"); }

  std::string LogTag;
  std::vector<std::string>* Log = nullptr;
  int Weight = 0;
  // The pointers are kept for comparing identity; the objects behind them are gone once their
  // deletion finishes.
  std::vector<TObject*> FreedListened;

 protected:
  // The add, insert and remove hooks log before calling the base, so whatever the base call sets
  // off appears after its cause in the log.
  void DoAddObject(TFmxObject* AObject) override {
    Say("DoAddObject");
    TFmxObject::DoAddObject(AObject);
  }
  void DoInsertObject(int32_t Index, TFmxObject* AObject) override {
    Say("DoInsertObject " + std::to_string(Index));
    TFmxObject::DoInsertObject(Index, AObject);
  }
  void DoRemoveObject(TFmxObject* AObject) override {
    Say("DoRemoveObject");
    TFmxObject::DoRemoveObject(AObject);
  }
  // From here down the hooks log without calling the base version.
  void ParentChanged() override { Say("ParentChanged"); }
  void ChangeChildren() override { Say("ChangeChildren"); }
  void ChangeOrder() override { Say("ChangeOrder"); }
  void DoRootChanged() override { Say("DoRootChanged"); }
  void DoEndUpdate() override { Say("DoEndUpdate"); }
  void FreeNotification(TObject* AObject) override {
    FreedListened.push_back(AObject);
    Say("FreeNotification");
  }

 private:
  void Say(const std::string& What) {
    if (Log) Log->push_back(LogTag + "." + What);
  }
};

// A root of a tree (a form's stand-in).
class TLogRoot : public TLogObject, public IRoot {
 public:
  using TLogObject::TLogObject;
  // Leads from an IRoot pointer back to the tree object. The two addresses differ, as IRoot is a
  // second base.
  TFmxObject* GetObject() override { return this; }
};

class FmxObjectTest : public ::testing::Test {
 protected:
  // Clone refuses an unregistered class, so both logging classes are registered by name before the
  // first test. Weight is published with default 0, which lets a test follow a property value into
  // a copy.
  static void SetUpTestSuite() {
    RegisterFmxTypesClasses();
    Publish<TLogObject, TFmxObject>().Ordinal(u"Weight", &TLogObject::Weight, &TLogObject::Weight, 0);
    RegisterClass<TLogObject>(u"TLogObject");
    RegisterClass<TLogRoot>(u"TLogRoot");
  }
  // Belongs to the fixture, so it outlives the objects local to a test body, whose destructors
  // still write to it.
  std::vector<std::string> Log;
  // The object has no owner and the caller holds it. A caller that gives it to a parent for good
  // must release it, or the parent may free it first and leave the unique_ptr dangling.
  std::unique_ptr<TLogObject> Make(const std::string& Tag) { return std::make_unique<TLogObject>(nullptr, Tag, &Log); }
};

TEST_F(FmxObjectTest, ChildHooksRunInOrderAndIndicesFollowTheList) {
  auto A = Make("A");
  auto B = Make("B");
  TLogObject* X = Make("X").release();  // the parent frees its children
  TLogObject* Y = Make("Y").release();
  A->AddObject(X);
  EXPECT_EQ(Log, (std::vector<std::string>{"A.DoAddObject", "X.ParentChanged", "A.ChangeChildren"}));
  Log.clear();
  A->InsertObject(0, Y);
  EXPECT_EQ(Log, (std::vector<std::string>{"A.DoInsertObject 0", "Y.ParentChanged", "A.ChangeChildren"}));
  EXPECT_EQ(Y->Index(), 0);
  EXPECT_EQ(X->Index(), 1);
  Log.clear();

  // Moving X to B goes through A's removal first.
  X->SetParent(B.get());
  // X logs ParentChanged twice: once when A gives it up and it has no parent, and again when it
  // has joined B.
  EXPECT_EQ(Log, (std::vector<std::string>{"B.DoAddObject", "A.DoRemoveObject", "X.ParentChanged", "A.ChangeChildren",
                                           "X.ParentChanged", "B.ChangeChildren"}));
  EXPECT_EQ(X->Parent(), B.get());
  EXPECT_EQ(A->ChildrenCount(), 1);
  EXPECT_EQ(Y->Index(), 0);
  Log.clear();

  // An index beyond the end appends; the same parent again does nothing.
  B->InsertObject(7, Y);
  B->AddObject(Y);
  // B has one child at this point, so index 7 takes the DoAddObject path and no DoInsertObject
  // entry appears. The AddObject call after it leaves no trace here.
  EXPECT_EQ(Log, (std::vector<std::string>{"B.DoAddObject", "A.DoRemoveObject", "Y.ParentChanged", "A.ChangeChildren",
                                           "Y.ParentChanged", "B.ChangeChildren"}));
  EXPECT_EQ(B->Children()[1], Y);
  Log.clear();

  // The order changes inside B alone, so neither ParentChanged nor ChangeChildren is logged, while
  // X shifts from 0 to 1.
  Y->SetIndex(0);
  EXPECT_EQ(Log, (std::vector<std::string>{"Y.ChangeOrder"}));
  EXPECT_EQ(B->Children()[0], Y);
  EXPECT_EQ(X->Index(), 1);
  // Front is the end of the child list and back is its start, so with two children they are
  // indices 1 and 0.
  Y->BringToFront();
  EXPECT_EQ(Y->Index(), 1);
  Y->SendToBack();
  EXPECT_EQ(Y->Index(), 0);
  Log.clear();

  B->RemoveObject(0);
  EXPECT_EQ(Log, (std::vector<std::string>{"B.DoRemoveObject", "Y.ParentChanged", "B.ChangeChildren"}));
  EXPECT_EQ(Y->Parent(), nullptr);
  EXPECT_EQ(Y->Index(), -1);
  EXPECT_EQ(X->Index(), 0);
  // Removal hands the object back without freeing it, so Y has to be deleted here, while X still
  // goes with B.
  delete Y;
}

TEST_F(FmxObjectTest, CyclesAreRefused) {
  auto A = Make("A");
  TLogObject* B = Make("B").release();
  TLogObject* C = Make("C").release();
  A->AddObject(B);
  B->AddObject(C);
  // A holds B and B holds C, so putting A under C would close a loop. An object under itself is
  // the shortest loop and is refused the same way.
  EXPECT_THROW(C->AddObject(A.get()), EInvalidOperation);
  EXPECT_THROW(B->AddObject(B), EInvalidOperation);
  // The refusal comes before any relinking: A still has no parent and C is still under B.
  EXPECT_EQ(A->Parent(), nullptr);
  EXPECT_EQ(C->Parent(), B);
  EXPECT_TRUE(A->IsChild(C));
  EXPECT_FALSE(C->IsChild(A.get()));
}

TEST_F(FmxObjectTest, RootFollowsReparentingAndStopsAtInnerRoots) {
  auto Form1 = std::make_unique<TLogRoot>(nullptr, "F1", &Log);
  auto Form2 = std::make_unique<TLogRoot>(nullptr, "F2", &Log);
  auto Panel = Make("P");
  auto* Label = new TLogObject(nullptr, "L", &Log);
  auto* Popup = new TLogRoot(nullptr, "Q", &Log);  // a root inside the panel
  auto* Item = new TLogObject(nullptr, "I", &Log);
  Panel->AddObject(Label);
  Panel->AddObject(Popup);
  Popup->AddObject(Item);
  EXPECT_EQ(Panel->Root(), nullptr);
  // Popup is a root itself, so Item finds it although nothing above Panel is one.
  EXPECT_EQ(Item->Root(), static_cast<IRoot*>(Popup));
  Log.clear();

  Form1->AddObject(Panel.release());
  TLogObject* P = static_cast<TLogObject*>(Form1->Children()[0]);
  EXPECT_EQ(Log, (std::vector<std::string>{"F1.DoAddObject", "P.DoRootChanged", "L.DoRootChanged", "P.ParentChanged",
                                           "F1.ChangeChildren"}));
  EXPECT_EQ(Label->Root(), static_cast<IRoot*>(Form1.get()));
  EXPECT_EQ(Label->Root()->GetObject(), Form1.get());
  EXPECT_EQ(Item->Root(), static_cast<IRoot*>(Popup));
  Log.clear();

  P->SetParent(Form2.get());
  EXPECT_EQ(Label->Root(), static_cast<IRoot*>(Form2.get()));
  // Taken out of Form1 (root gone), then into Form2 (root again).
  EXPECT_EQ(std::count(Log.begin(), Log.end(), "L.DoRootChanged"), 2);
  EXPECT_EQ(std::count(Log.begin(), Log.end(), "I.DoRootChanged"), 0);
  Log.clear();

  // Reordering changes no root.
  Form2->AddObject(new TLogObject(nullptr, "Z", &Log));
  Log.clear();
  P->SetIndex(1);
  EXPECT_EQ(Log, (std::vector<std::string>{"P.ChangeOrder"}));
}

// A root whose root part sits further into the object than a TLogRoot's.
struct TPadding {
  virtual ~TPadding() = default;
  char Bytes[40] = {};
};
// Listing TPadding ahead of IRoot is what pushes the root part further in; with the two swapped,
// its place could match the one in TLogRoot.
class TPaddedRoot : public TLogObject, public TPadding, public IRoot {
 public:
  using TLogObject::TLogObject;
  TFmxObject* GetObject() override { return this; }
};

TEST_F(FmxObjectTest, RootIsRightWhateverClassWasAskedAboutBefore) {
  // Roots of two classes with their root parts at different places, one inside the
  // other, plain holders (passed over) and an object of a class that is no root.
  auto A = std::make_unique<TLogRoot>(nullptr, "A", &Log);
  auto B = std::make_unique<TPaddedRoot>(nullptr, "B", &Log);
  auto Lone = Make("Lone");
  auto* InA = new TFmxObject(nullptr);
  A->AddObject(InA);
  auto* InB = new TFmxObject(nullptr);
  B->AddObject(InB);
  auto* Inner = new TLogRoot(nullptr, "Inner", &Log);
  InB->AddObject(Inner);
  auto* InInner = new TFmxObject(nullptr);
  Inner->AddObject(InInner);
  auto* Deep = new TFmxObject(nullptr);
  InInner->AddObject(Deep);
  // Gives the distance in bytes from the TFmxObject part to the IRoot part of one object. The
  // static_casts apply the layout of the class O is declared with.
  const auto Offset = [](auto* O) {
    return reinterpret_cast<char*>(static_cast<IRoot*>(O)) - reinterpret_cast<char*>(static_cast<TFmxObject*>(O));
  };
  // Guards the test itself: were the distances equal, an offset carried over from one class to the
  // other would go unnoticed below.
  ASSERT_NE(Offset(A.get()), Offset(B.get()));

  // Each class asked about twice running and after each other class.
  const std::vector<std::pair<TFmxObject*, TFmxObject*>> Cases = {
      {InA, A.get()},        {InA, A.get()},        {InB, B.get()},        {B.get(), B.get()}, {Deep, Inner},
      {InInner, Inner},      {Lone.get(), nullptr}, {Lone.get(), nullptr}, {A.get(), A.get()}, {InB, B.get()},
      {Lone.get(), nullptr}, {Inner, Inner},        {InA, A.get()},        {Deep, Inner},      {InB, B.get()},
  };
  for (size_t I = 0; I < Cases.size(); ++I) {
    const auto& [Object, Expected] = Cases[I];
    SCOPED_TRACE(I);
    IRoot* R = Object->Root();
    if (!Expected) {
      EXPECT_EQ(R, nullptr);
      continue;
    }
    // dynamic_cast works from the run-time class, which gives a reference that does not depend on
    // how Root finds its answer.
    EXPECT_EQ(R, dynamic_cast<IRoot*>(Expected));
    ASSERT_NE(R, nullptr);
    EXPECT_EQ(R->GetObject(), Expected);
  }

  // Moved into the other root's tree: the new root is found.
  InInner->SetParent(A.get());
  // Deep was not moved itself; it came along beneath InInner, so its answer has to change with its
  // ancestor's.
  EXPECT_EQ(Deep->Root(), static_cast<IRoot*>(A.get()));
  EXPECT_EQ(InB->Root(), static_cast<IRoot*>(B.get()));
  EXPECT_EQ(Deep->Root()->GetObject(), A.get());
}

// An animation and an effect take no part in finding the root, but what sits below them
// still does: every object of the tree has the root it is moved under, and each is told
// when its root changed, through animations, effects and an inner root.
template <typename TBase>
class TLogRootChange : public TBase {
 public:
  TLogRootChange(std::string ATag, std::vector<std::string>* ALog) : TBase(nullptr), Tag(std::move(ATag)), Log(ALog) {}
  void DoRootChanged() override {
    // Unlike TLogObject's override this one calls the base, so what TBase does on a root change
    // stays part of the test.
    TBase::DoRootChanged();
    // The entry is the bare tag without a dot, which is how the test tells it from TLogObject's
    // entries in the same log.
    Log->push_back(Tag);
  }
  std::string Tag;
  std::vector<std::string>* Log;
};

TEST_F(FmxObjectTest, RootChangesPassThroughAnimationsAndEffects) {
  TLogRoot Form1(nullptr, "F1", &Log), Form2(nullptr, "F2", &Log);
  auto* Panel = new TLogRootChange<TFmxObject>("panel", &Log);
  auto* Anim = new TLogRootChange<TFloatAnimation>("anim", &Log);
  auto* UnderAnim = new TLogRootChange<TFmxObject>("under anim", &Log);
  auto* Effect = new TLogRootChange<TShadowEffect>("effect", &Log);
  auto* UnderEffect = new TLogRootChange<TFmxObject>("under effect", &Log);
  auto* Inner = new TLogRoot(nullptr, "Q", &Log);  // keeps its own root
  auto* UnderInner = new TLogRootChange<TFmxObject>("under inner", &Log);
  Panel->AddObject(Anim);
  Anim->AddObject(UnderAnim);
  Panel->AddObject(Effect);
  Effect->AddObject(UnderEffect);
  UnderEffect->AddObject(Inner);
  Inner->AddObject(UnderInner);
  const TFmxObject* Followers[] = {Panel, Anim, UnderAnim, Effect, UnderEffect};
  const std::vector<std::string> Once = {"panel", "anim", "under anim", "effect", "under effect"};
  // Moving between two forms makes two complete walks, one after the other: five tags, then the
  // same five again, not interleaved.
  std::vector<std::string> Twice = Once;
  Twice.insert(Twice.end(), Once.begin(), Once.end());
  for (TLogRoot* To : {&Form1, &Form2}) {
    Log.clear();
    Panel->SetParent(To);
    std::vector<std::string> Changed;
    // Keeps the entries without a dot. A tag of "under inner" among them would fail the
    // comparison, since the walk has to stop at Inner.
    std::copy_if(Log.begin(), Log.end(), std::back_inserter(Changed),
                 [](const std::string& S) { return S.find('.') == std::string::npos; });
    // Into the first form; out of it (no root) and into the second.
    EXPECT_EQ(Changed, To == &Form1 ? Once : Twice) << "the root-change walk, moved under " << To->LogTag;
    for (const TFmxObject* O : Followers) EXPECT_EQ(O->Root(), static_cast<IRoot*>(To)) << To->LogTag;
    EXPECT_EQ(UnderInner->Root(), static_cast<IRoot*>(Inner));
  }
  Panel->SetParent(nullptr);
  for (const TFmxObject* O : Followers) EXPECT_EQ(O->Root(), nullptr);
  // Panel was detached from Form2 just above, so no form frees it, and this delete takes the whole
  // tree with it.
  delete Panel;
}

TEST_F(FmxObjectTest, FreeingAParentFreesItsChildrenAndOwnedChildrenLeaveTheirParent) {
  {
    auto Owner = std::make_unique<TComponent>(nullptr);
    auto Parent = Make("P");
    auto* A = new TLogObject(Owner.get(), "A", &Log);
    auto* B = new TLogObject(Owner.get(), "B", &Log);
    Parent->AddObject(A);
    Parent->AddObject(B);
    delete A;  // leaves its parent and its owner
    EXPECT_EQ(Parent->ChildrenCount(), 1);
    EXPECT_EQ(Owner->ComponentCount(), 1);
    Log.clear();
    Parent.reset();  // frees B, which leaves its owner
    // A is absent because its entry was cleared from the log, and it was no longer in the parent's
    // list to be freed a second time.
    EXPECT_EQ(Log, (std::vector<std::string>{"P.destroyed", "B.destroyed"}));
    EXPECT_EQ(Owner->ComponentCount(), 0);
  }
  Log.clear();
  {
    // The owner goes first and frees a child still in a parent it does not own.
    auto Parent = Make("P");
    auto Owner = std::make_unique<TComponent>(nullptr);
    Parent->AddObject(new TLogObject(Owner.get(), "C", &Log));
    // C is still in Parent's list when its owner frees it. The list has to lose that entry, or
    // Parent's destructor would free C again.
    Owner.reset();
    EXPECT_EQ(Parent->ChildrenCount(), 0);
  }
}

TEST_F(FmxObjectTest, DeleteChildrenTakesEachOutThroughTheHooks) {
  auto P = Make("P");
  P->AddObject(new TLogObject(nullptr, "A", &Log));
  P->AddObject(new TLogObject(nullptr, "B", &Log));
  Log.clear();
  P->DeleteChildren();
  EXPECT_EQ(P->ChildrenCount(), 0);
  EXPECT_EQ(std::count(Log.begin(), Log.end(), "P.DoRemoveObject"), 2);
  // Deletion starts from the end of the list, so B goes before A. Its entry also precedes
  // P.DoRemoveObject, which shows that the removal hook runs after the child's destructor has
  // begun.
  EXPECT_EQ(Log.front(), "B.destroyed");
}

TEST_F(FmxObjectTest, FreeNotificationsGoBothWays) {
  auto Subject = Make("S");
  auto Listener = Make("L");
  auto Other = Make("O");
  Subject->AddFreeNotify(Listener.get());
  Subject->AddFreeNotify(Other.get());
  Subject->AddFreeNotify(Other.get());  // once only
  Other.reset();                        // the listener goes first: nothing calls it later
  Log.clear();
  // Read before the reset, because the pointer value is needed afterwards for the comparison; it
  // is not followed again.
  TFmxObject* Gone = Subject.get();
  Subject.reset();
  EXPECT_EQ(Listener->FreedListened, std::vector<TObject*>{Gone});
  EXPECT_EQ(std::count(Log.begin(), Log.end(), "L.FreeNotification"), 1);

  // Removed links are not called; a tree of notifications goes with the tree.
  auto A = Make("A");
  auto B = Make("B");
  A->AddFreeNotify(B.get());
  A->RemoveFreeNotify(B.get());
  A.reset();
  EXPECT_TRUE(B->FreedListened.empty());

  auto Tree = Make("T");
  auto* Child = new TLogObject(nullptr, "C", &Log);
  Tree->AddObject(Child);
  Child->AddFreeNotify(B.get());
  // Child and B now listen to each other, so freeing either one has to drop the links in both
  // directions.
  B->AddFreeNotify(Child);
  Tree.reset();
  EXPECT_EQ(B->FreedListened, std::vector<TObject*>{Child});
  B.reset();  // would touch the freed child were the link one way
}

// A listener that is no object of the tree: it records the order of the calls it gets.
class TOrderListener : public IFreeNotification {
 public:
  // The counting calls do nothing: the listeners are elements of a vector, and no reference count
  // may free them.
  int32_t _AddRef() noexcept override { return -1; }
  int32_t _Release() noexcept override { return -1; }
  // Records the call first, then may take another listener off the subject's list, so the list
  // changes while the subject is walking it.
  void FreeNotification(TObject* /*AObject*/) override {
    Calls->push_back(Id);
    if (Unlink) Subject->RemoveFreeNotify(Unlink);
  }
  int Id = 0;
  std::vector<int>* Calls = nullptr;
  TFmxObject* Subject = nullptr;
  IFreeNotification* Unlink = nullptr;  // taken off the subject's list during the call
};

// Against a reference list: random adds (repeats included) and removals, with as many
// listeners as a shared style element has, through the holes and compactions; freeing the
// subject then calls exactly the listeners still there, the last added first.
TEST_F(FmxObjectTest, FreeNotificationsMatchAReferenceListThroughManyAddsAndRemovals) {
  for (const int Listeners : {3, 40, 2000}) {
    std::vector<int> Calls;
    // Sized once and not resized, because the subject holds the addresses of the elements and a
    // reallocation would leave them dangling. Declared before the subject, the vector also
    // outlives it.
    std::vector<TOrderListener> L(static_cast<size_t>(Listeners));
    auto Subject = std::make_unique<TFmxObject>(nullptr);
    for (int I = 0; I < Listeners; ++I) {
      L[size_t(I)].Id = I;
      L[size_t(I)].Calls = &Calls;
    }
    std::vector<int> Model;
    uint32_t Seed = 12345u + uint32_t(Listeners);
    // A linear congruential generator whose modulus is the wrap-around of uint32_t. The fixed seed
    // repeats the same sequence, and callers shift out the low eight bits, which have the shortest
    // periods.
    auto Next = [&Seed] { return Seed = Seed * 1664525u + 1013904223u; };
    for (int Step = 0; Step < Listeners * 20; ++Step) {
      const int Id = int((Next() >> 8) % uint32_t(Listeners));
      auto It = std::find(Model.begin(), Model.end(), Id);
      // Adds outweigh removals early on, removals later, so the list grows and shrinks.
      const bool Add = (Next() >> 8) % 100 < (Step < Listeners * 10 ? 70u : 30u);
      if (Add) {
        Subject->AddFreeNotify(&L[size_t(Id)]);
        // A repeated add keeps the listener's old place; one that was removed and comes back goes
        // to the end.
        if (It == Model.end()) Model.push_back(Id);
      } else {
        Subject->RemoveFreeNotify(&L[size_t(Id)]);
        if (It != Model.end()) Model.erase(It);
      }
    }
    // The first listener called takes the one the model would call next off the list.
    std::vector<int> Expected(Model.rbegin(), Model.rend());
    if (Expected.size() >= 2) {
      L[size_t(Expected[0])].Subject = Subject.get();
      L[size_t(Expected[0])].Unlink = &L[size_t(Expected[1])];
      // The first listener unlinks the second before its turn, so the second must not be called:
      // from 5, 2, 9 the calls left are 5 and 9.
      Expected.erase(Expected.begin() + 1);
    }
    Subject.reset();
    EXPECT_EQ(Calls, Expected) << Listeners << " listeners";
  }
}

TEST_F(FmxObjectTest, UpdatesNestPassDownAndEndOnce) {
  auto P = Make("P");
  auto* C = new TLogObject(nullptr, "C", &Log);
  P->AddObject(C);
  P->BeginUpdate();
  P->BeginUpdate();
  EXPECT_TRUE(C->IsUpdating());
  auto* Late = new TLogObject(nullptr, "N", &Log);
  P->AddObject(Late);  // joins the batch
  EXPECT_TRUE(Late->IsUpdating());
  Log.clear();
  P->EndUpdate();
  // The first EndUpdate lowers the nesting from two to one, so no object may report an end yet.
  EXPECT_TRUE(Log.empty());
  P->EndUpdate();
  // Children end before their parent. N joined while P was two levels deep, so it had to take over
  // that depth to end together with the others.
  EXPECT_EQ(Log, (std::vector<std::string>{"C.DoEndUpdate", "N.DoEndUpdate", "P.DoEndUpdate"}));
  EXPECT_FALSE(Late->IsUpdating());

  // Taken out during a batch, a child leaves it.
  P->BeginUpdate();
  P->RemoveObject(Late);
  EXPECT_FALSE(Late->IsUpdating());
  P->EndUpdate();
  // Late was taken out of P above, so P no longer frees it.
  delete Late;
}

TEST_F(FmxObjectTest, EndUpdateWithoutBeginUpdateAssertsAndLeavesZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // other tests of this process start threads
  auto P = Make("P");
  // In a debug build the statement runs and dies in a child process; with NDEBUG it runs here, and
  // the checks below then see what it did to the count.
  EXPECT_DEBUG_DEATH(P->EndUpdate(), "EndUpdate without BeginUpdate");
  EXPECT_FALSE(P->IsUpdating());
  // Had the count been left at -1, this call would bring it to 0 and the object would not count as
  // updating.
  P->BeginUpdate();
  EXPECT_TRUE(P->IsUpdating());
}

TEST_F(FmxObjectTest, FindStyleResourceSearchesDepthFirstAndClones) {
  auto Style = Make("S");
  auto* Panel = new TLogObject(nullptr, "P", &Log);
  auto* Deep = new TLogObject(nullptr, "D", &Log);
  auto* Later = new TLogObject(nullptr, "Q", &Log);
  auto* Hidden = new TLogObject(nullptr, "H", &Log);
  Panel->SetStyleName(u"panel");
  Deep->SetStyleName(u"Text");
  Deep->Weight = 7;
  Later->SetStyleName(u"text");
  Hidden->SetStyleName(u"hidden");
  Hidden->SetStored(false);
  Style->AddObject(Panel);
  Panel->AddObject(Deep);
  Panel->AddObject(Hidden);
  Style->AddObject(Later);

  // Deep and Later both match when case is ignored. Deep wins because Panel's whole subtree is
  // searched before Style's second child.
  EXPECT_EQ(Style->FindStyleResource(u"TEXT"), Deep);
  EXPECT_EQ(Style->FindStyleResource(u"none"), nullptr);
  EXPECT_EQ(Style->FindStyleResource(u""), nullptr);

  // Passing true returns a new object that belongs to the caller, hence the unique_ptr.
  std::unique_ptr<TFmxObject> Copy(Style->FindStyleResource(u"panel", true));
  ASSERT_NE(Copy, nullptr);
  EXPECT_NE(Copy.get(), Panel);
  // The copy has the class of the original, not just that of the TFmxObject pointer it comes back
  // as.
  EXPECT_NE(dynamic_cast<TLogObject*>(Copy.get()), nullptr);
  EXPECT_EQ(Copy->StyleName(), u"panel");
  ASSERT_EQ(Copy->ChildrenCount(), 1);  // the unstored child stays behind
  auto* CopiedDeep = dynamic_cast<TLogObject*>(Copy->Children()[0]);
  ASSERT_NE(CopiedDeep, nullptr);
  EXPECT_EQ(CopiedDeep->Weight, 7);
  EXPECT_EQ(CopiedDeep->StyleName(), u"Text");
  EXPECT_EQ(Panel->ChildrenCount(), 2);
}

// A style searched again and again answers from its index of names: through 2,000 seeded
// changes (objects joining at any place, leaving, freed, moved among their siblings, into
// the other tree and back, renamed, and the top itself given a parent for a while) every
// lookup, asked twice after each change, finds what a depth-first walk finds.
TEST_F(FmxObjectTest, RepeatedStyleSearchesFindWhatAWalkFindsThroughEveryChange) {
  // The seed is fixed, so a failing step comes up again on the next run with the same standard
  // library.
  std::mt19937 Rng(29);
  // N must be at least 1, because N - 1 would wrap around for 0. Callers check for an empty list
  // or add to the count first.
  auto Pick = [&](size_t N) { return size_t(std::uniform_int_distribution<size_t>(0, N - 1)(Rng)); };
  // The names repeat in different casing and include an empty one, so a search meets duplicates,
  // where the first in tree order has to win, and unnamed objects. The lookup "missing" matches
  // none of them.
  const String Names[] = {u"text", u"Text", u"TEXT", u"check", u"selection", u"", u"glyph", u"Glyph"};
  const String Lookups[] = {u"text", u"tExt", u"check", u"CHECK", u"selection", u"glyph", u"missing"};
  // The reference answer: a child is tested before its descendants, and those before its next
  // sibling, while P itself is not tested. It is a std::function because the lambda calls itself.
  std::function<TFmxObject*(TFmxObject*, const String&)> Walk = [&](TFmxObject* P, const String& N) -> TFmxObject* {
    for (TFmxObject* C : P->Children()) {
      if (SameText(C->StyleName(), N)) return C;
      if (TFmxObject* F = Walk(C, N)) return F;
    }
    return nullptr;
  };
  TFmxObject Holder(nullptr), Style(nullptr), Other(nullptr);
  std::vector<TFmxObject*> All;  // below Style or Other
  // Counts O as below itself, so the move case also skips putting an object under itself.
  auto Below = [](TFmxObject* O, TFmxObject* Ancestor) {
    for (TFmxObject* P = O; P; P = P->Parent())
      if (P == Ancestor) return true;
    return false;
  };
  // Has to run before the delete: it follows Parent links through Gone and its descendants, which
  // must still exist.
  auto Forget = [&](TFmxObject* Gone) {
    All.erase(std::remove_if(All.begin(), All.end(), [&](TFmxObject* O) { return Below(O, Gone); }), All.end());
  };
  // The two numbers past the end of All stand for the tops: with 5 objects K runs from 0 to 6,
  // where 5 gives Style and 6 gives Other.
  auto AnyParent = [&]() -> TFmxObject* {
    const size_t K = Pick(All.size() + 2);
    return K == All.size() ? &Style : K == All.size() + 1 ? &Other : All[K];
  };
  for (int Step = 0; Step < 2000; ++Step) {
    // Of eight equal draws two add an object and 7 changes nothing, so the lookups also run on an
    // unchanged tree. Freeing needs a second draw of one in three, which makes it one step in 24
    // at the most.
    switch (Pick(8)) {
      case 0:
      case 1: {
        auto* O = new TFmxObject(nullptr);
        O->SetStyleName(Names[Pick(std::size(Names))]);
        TFmxObject* P = AnyParent();
        // The + 1 lets the position be one past the last child, which appends; it also keeps the
        // argument of Pick above zero for a childless parent.
        P->InsertObject(int32_t(Pick(size_t(P->ChildrenCount()) + 1)), O);
        All.push_back(O);
        break;
      }
      case 2:
        if (!All.empty()) All[Pick(All.size())]->SetStyleName(Names[Pick(std::size(Names))]);
        break;
      case 3:
        if (!All.empty()) {
          TFmxObject* O = All[Pick(All.size())];
          // Parent() is not null here, since whatever is in All hangs below Style or Other.
          // Without a + 1 the index stays among the places already taken.
          O->SetIndex(int32_t(Pick(size_t(O->Parent()->ChildrenCount()))));
        }
        break;
      case 4:
        if (!All.empty() && Pick(3) == 0) {
          TFmxObject* O = All[Pick(All.size())];
          Forget(O);
          delete O;
        }
        break;
      case 5:
        if (!All.empty()) {
          TFmxObject* O = All[Pick(All.size())];
          TFmxObject* To = AnyParent();
          // A move below the object itself would raise, as in CyclesAreRefused, so such draws are
          // skipped.
          if (!Below(To, O)) To->InsertObject(int32_t(Pick(size_t(To->ChildrenCount()) + 1)), O);
        }
        break;
      case 6:
        if (Style.Parent())
          Style.SetParent(nullptr);
        else
          Style.SetParent(&Holder);
        break;
      default: break;
    }
    for (const String& N : Lookups) {
      const TFmxObject* Want = Walk(&Style, N);
      for (int Ask = 0; Ask < 2; ++Ask)
        ASSERT_EQ(Style.FindStyleResource(N), Want) << "step " << Step << ", " << UTF16ToUTF8(N) << ", ask " << Ask;
      ASSERT_EQ(Other.FindStyleResource(N), Walk(&Other, N)) << "step " << Step;
    }
  }
  Style.SetParent(nullptr);
}

TEST_F(FmxObjectTest, CloneJoinsTheOwnerAndRefusesUnregisteredClasses) {
  auto Owner = std::make_unique<TComponent>(nullptr);
  auto* Source = new TLogObject(Owner.get(), "S", &Log);
  Source->SetName(u"Source");
  Source->Weight = 3;
  auto* Child = new TLogObject(Source, "C", &Log);
  Child->SetName(u"Child");
  Child->SetStyleName(u"childstyle");
  Source->AddObject(Child);
  auto* Grand = new TLogObject(nullptr, "G", &Log);  // unnamed, unowned
  Grand->Weight = 9;
  Child->AddObject(Grand);

  TFmxObject* Copy = Source->Clone(Owner.get());
  EXPECT_EQ(Source->Name(), u"Source");
  EXPECT_EQ(Copy->Owner(), Owner.get());
  // Source and Copy share an owner, and component names are unique within one owner, so the copy
  // comes out unnamed. CopiedChild can keep its name because its owner is Copy.
  EXPECT_EQ(Copy->Name(), u"");
  EXPECT_EQ(static_cast<TLogObject*>(Copy)->Weight, 3);
  ASSERT_EQ(Copy->ChildrenCount(), 1);
  TFmxObject* CopiedChild = Copy->Children()[0];
  EXPECT_EQ(CopiedChild->Name(), u"Child");
  EXPECT_EQ(CopiedChild->Owner(), Copy);
  EXPECT_EQ(CopiedChild->StyleName(), u"childstyle");
  ASSERT_EQ(CopiedChild->ChildrenCount(), 1);
  EXPECT_EQ(static_cast<TLogObject*>(CopiedChild->Children()[0])->Weight, 9);
  // Source and Copy are the two; Child belongs to Source, and its copy belongs to Copy.
  EXPECT_EQ(Owner->ComponentCount(), 2);
  Owner.reset();  // frees both trees, each object once

  // No RegisterClass call names this class, so Clone has to raise for it.
  class TUnregistered : public TFmxObject {
   public:
    using TFmxObject::TFmxObject;
  };
  TUnregistered Plain(nullptr);
  EXPECT_THROW(Plain.Clone(nullptr), EInvalidOperation);
}

TEST_F(FmxObjectTest, ParentlessStyledObjectsAreInTheResourcePool) {
  auto A = Make("A");
  A->SetStyleName(u"pooledstyle");
  // The free function searches the pool of parentless objects, unlike the method of the same name,
  // which searches below one object.
  EXPECT_EQ(FindStyleResource(u"PooledStyle"), A.get());
  auto P = Make("P");
  P->AddObject(A.get());
  EXPECT_EQ(FindStyleResource(u"pooledstyle"), nullptr);
  // Besides returning A to the pool, this keeps P from freeing an object the unique_ptr still
  // holds.
  P->RemoveObject(A.get());
  EXPECT_EQ(FindStyleResource(u"pooledstyle"), A.get());
  // Freeing has to take the entry out of the pool too, or the next lookup would return a dangling
  // pointer.
  A.reset();
  EXPECT_EQ(FindStyleResource(u"pooledstyle"), nullptr);
}

// ---------------------------------------------------------------------------
// TBounds, TPosition
// ---------------------------------------------------------------------------

TEST(FmxBoundsTest, ChangesNotifyOnceAndTinyChangesNotAtAll) {
  TPosition Pos(TPointF(1, 2));
  std::vector<std::string> Events;
  Pos.OnChange = [&](TObject*) { Events.push_back("change"); };
  Pos.OnChangeX = [&](TObject*) { Events.push_back("x"); };
  Pos.OnChangeY = [&](TObject*) { Events.push_back("y"); };
  Pos.SetX(5);
  Pos.SetX(5.0001f);
  Pos.SetPoint(TPointF(6, 7));
  Pos.SetY(7);
  // SetX(5) gives "x", "change"; 5.0001 is too close to 5 to count. SetPoint changes both
  // coordinates and gives "x", "y" and a single "change"; Y is then already 7, so SetY adds
  // nothing.
  EXPECT_EQ(Events, (std::vector<std::string>{"x", "change", "x", "y", "change"}));
  // Storing depends on the point given to the constructor: X is now 6 against 1, while the fresh
  // TPosition(3, 4) below has nothing to store.
  EXPECT_TRUE(Pos.StoreX());
  TPosition Other;
  Other.Assign(&Pos);
  EXPECT_EQ(Other.Point(), TPointF(6, 7));
  EXPECT_FALSE(TPosition(TPointF(3, 4)).StoreY());

  TBounds B(TRectF(1, 1, 1, 1));
  int Changes = 0;
  B.OnChange = [&](TObject*) { ++Changes; };
  B.SetRect(TRectF(2, 3, 4, 5));
  B.SetLeft(2);
  B.SetBottom(9);
  // SetRect counts once for its four sides, SetLeft(2) repeats the present value and does not
  // count, and SetBottom is the second change.
  EXPECT_EQ(Changes, 2);
  EXPECT_EQ(B.Rect(), TRectF(2, 3, 4, 9));
  EXPECT_TRUE(B.StoreLeft());
  EXPECT_FALSE(TBounds(TRectF(1, 1, 1, 1)).StoreTop());
  EXPECT_THROW(B.Assign(&Pos), EConvertError);
}

// ---------------------------------------------------------------------------
// TTimer
// ---------------------------------------------------------------------------

class FmxTimerTest : public ::testing::Test {
 protected:
  // The registry is shared by the whole process, so TearDown takes the clock out again and it does
  // not reach later tests.
  void SetUp() override {
    Clock = MakeRef<TFakeTimerService>();
    TPlatformServices::Current().AddPlatformService<IFMXTimerService>(Clock);
  }
  void TearDown() override { TPlatformServices::Current().RemovePlatformService<IFMXTimerService>(); }
  // This reference keeps the clock usable after a test has removed it from the registry.
  Ref<TFakeTimerService> Clock;
};

TEST_F(FmxTimerTest, FiresEveryIntervalWhileEnabled) {
  TTimer T(nullptr);
  std::vector<int64_t> Ticks;
  T.SetInterval(100);
  T.SetOnTimer([&](TObject* Sender) {
    EXPECT_EQ(Sender, &T);
    Ticks.push_back(Clock->Now());
  });
  Clock->Advance(350);
  EXPECT_EQ(Ticks, (std::vector<int64_t>{100, 200, 300}));
  // The 50 already waited since the tick at 300 are dropped by the restart, so the next ticks fall
  // at 350 + 200 = 550 and at 750.
  T.SetInterval(200);  // restarts from now (350)
  Clock->Advance(400);
  EXPECT_EQ(Ticks, (std::vector<int64_t>{100, 200, 300, 550, 750}));
  T.SetEnabled(false);
  Clock->Advance(1000);
  EXPECT_EQ(Ticks.size(), 5u);
  // A disabled timer gives up its timer on the service; it does not just ignore the ticks.
  EXPECT_EQ(Clock->TimerCount(), 0);
  T.SetEnabled(true);
  T.SetInterval(0);  // no interval, no timer
  EXPECT_EQ(Clock->TimerCount(), 0);
}

TEST_F(FmxTimerTest, TimerFreedOrDisabledInItsOwnHandlerIsNotCalledAgain) {
  int FreedCalls = 0, DisabledCalls = 0, OtherCalls = 0;
  auto* Freed = new TTimer(nullptr);
  Freed->SetInterval(10);
  Freed->SetOnTimer([&](TObject* Sender) {
    ++FreedCalls;
    // The timer is gone while its own handler is still running, so nothing after this line may use
    // Sender, and the tick code must not touch the timer once the handler returns.
    delete static_cast<TTimer*>(Sender);
  });
  TTimer Disabled(nullptr);
  Disabled.SetInterval(10);
  Disabled.SetOnTimer([&](TObject*) {
    ++DisabledCalls;
    Disabled.SetEnabled(false);
  });
  // A third timer due at the same moments keeps running.
  TTimer Other(nullptr);
  Other.SetInterval(10);
  Other.SetOnTimer([&](TObject*) { ++OtherCalls; });
  Clock->Advance(100);
  EXPECT_EQ(FreedCalls, 1);
  EXPECT_EQ(DisabledCalls, 1);
  EXPECT_EQ(OtherCalls, 10);
  // Other's is the one left: Freed and Disabled both gave up their service timers from inside
  // their handlers.
  EXPECT_EQ(Clock->TimerCount(), 1);
}

TEST_F(FmxTimerTest, AnotherTimerFreedBeforeItsTurnIsSkipped) {
  auto* Victim = new TTimer(nullptr);
  int VictimCalls = 0;
  Victim->SetInterval(50);
  Victim->SetOnTimer([&](TObject*) { ++VictimCalls; });
  TTimer Killer(nullptr);  // created later, so second among timers due together
  Killer.SetInterval(25);
  Killer.SetOnTimer([&](TObject*) {
    // Killer ticks again at 50, so without this check and the null below it would delete Victim
    // twice.
    if (Victim) {
      delete Victim;
      Victim = nullptr;
    }
  });
  Clock->Advance(50);  // Killer at 25 frees Victim before its first tick at 50
  EXPECT_EQ(VictimCalls, 0);
}

TEST_F(FmxTimerTest, StartingWithoutATimerServiceRaisesAndAServiceLaterIsUsed) {
  TPlatformServices::Current().RemovePlatformService<IFMXTimerService>();
  TTimer T(nullptr);
  // Interval and Enabled start out as 1000 and on, so assigning the handler is what starts the
  // timer, and that start needs the service.
  EXPECT_THROW(T.SetOnTimer([](TObject*) {}), EUnsupportedPlatformService);
  TPlatformServices::Current().AddPlatformService<IFMXTimerService>(Clock);
  // Switching off and on makes a new attempt to start, which now finds the service in the
  // registry.
  T.SetEnabled(false);
  T.SetEnabled(true);
  EXPECT_EQ(Clock->TimerCount(), 1);
}

}  // namespace

// ---------------------------------------------------------------------------
// Published properties
// ---------------------------------------------------------------------------

namespace reflection {

// A control's stand-in: a position and margins as sub-objects.
class TPlacedObject : public TFmxObject {
 public:
  explicit TPlacedObject(TComponent* AOwner) : TFmxObject(AOwner) {}
  // Both accessors hand out the object's own member, so a change made through a property path
  // fires the handlers set on it.
  TPosition* Position() { return &FPosition; }
  TBounds* Margins() { return &FMargins; }

 private:
  TPosition FPosition;
  TBounds FMargins;
};

TEST(FmxPublishedTest, DottedPathsReachPositionAndBounds) {
  RegisterFmxTypesClasses();
  Publish<TPlacedObject, TFmxObject>()
      .Object(u"Position", &TPlacedObject::Position, nullptr)
      .Object(u"Margins", &TPlacedObject::Margins, nullptr);
  TPlacedObject Obj(nullptr);
  int Moves = 0;
  Obj.Position()->OnChange = [&](TObject*) { ++Moves; };

  TPropertyPath X = ResolvePropertyPath(&Obj, u"Position.X");
  ASSERT_TRUE(X);
  // The path stops at the position, the object that has X; Obj itself has no such property.
  EXPECT_EQ(X.Instance, Obj.Position());
  SetFloatProp(X.Instance, X.PropInfo, 12.5);
  EXPECT_EQ(Obj.Position()->X(), 12.5f);
  EXPECT_EQ(Moves, 1);
  EXPECT_TRUE(IsStoredProp(X.Instance, X.PropInfo));
  TPropertyPath Y = ResolvePropertyPath(&Obj, u"position.y");
  ASSERT_TRUE(Y);
  // Name lookup ignores case. Y still has its starting value and is not stored, while X became
  // stored through the write above.
  EXPECT_FALSE(IsStoredProp(Y.Instance, Y.PropInfo));

  TPropertyPath Bottom = ResolvePropertyPath(&Obj, u"Margins.Bottom");
  ASSERT_TRUE(Bottom);
  SetFloatProp(Bottom.Instance, Bottom.PropInfo, 4);
  EXPECT_EQ(Obj.Margins()->Bottom(), 4.f);

  SetStrProp(&Obj, u"StyleName", u"placed");
  EXPECT_EQ(Obj.StyleName(), u"placed");
  // In turn: an unknown last name, a step past a plain number, an unknown first name, an empty
  // path, and a dot with nothing after it.
  for (const char16_t* Bad : {u"Position.Z", u"Position.X.Y", u"Size.X", u"", u"Position."})
    EXPECT_FALSE(ResolvePropertyPath(&Obj, Bad)) << UTF16ToUTF8(Bad);
}

}  // namespace reflection

TEST_F(FmxTimerTest, PublishedPropertiesDriveTheTimer) {
  RegisterFmxTypesClasses();
  TTimer T(nullptr);
  EXPECT_EQ(GetOrdProp(&T, u"Interval"), 1000);
  EXPECT_EQ(GetOrdProp(&T, u"Enabled"), 1);
  int Ticks = 0;
  T.SetOnTimer([&](TObject*) { ++Ticks; });
  // The write goes through to the running timer, which restarts at the new interval: 100 / 20
  // gives 5 ticks, where the default of 1000 would give none.
  SetOrdProp(&T, u"Interval", 20);
  Clock->Advance(100);
  EXPECT_EQ(Ticks, 5);
  SetOrdProp(&T, u"Enabled", 0);
  EXPECT_EQ(Clock->TimerCount(), 0);
}

TEST_F(FmxTimerTest, ATimerStopsOnTheServiceThatStartedIt) {
  TTimer T(nullptr);
  T.SetInterval(10);
  T.SetOnTimer([](TObject*) {});
  ASSERT_EQ(Clock->TimerCount(), 1);
  auto Second = MakeRef<TFakeTimerService>();
  TPlatformServices::Current().RemovePlatformService<IFMXTimerService>();
  TPlatformServices::Current().AddPlatformService<IFMXTimerService>(Second);
  // The old timer has to be stopped on Clock, which made it. Asking the registry at this point
  // would give Second and leave Clock's timer running.
  T.SetInterval(20);  // restarts on the registry's service now
  EXPECT_EQ(Clock->TimerCount(), 0);
  EXPECT_EQ(Second->TimerCount(), 1);
}

namespace streamed {

class TTickForm : public TFmxObject, public IRoot {
 public:
  explicit TTickForm(TComponent* AOwner) : TFmxObject(AOwner) {}
  TFmxObject* GetObject() override { return this; }
  // The streamed text names this method as its handler. The cast relies on the sender being a
  // TComponent, as a TTimer is.
  void TimerTick(TObject* Sender) { Ticks.push_back(static_cast<TComponent*>(Sender)->Name()); }
  std::vector<String> Ticks;
};

TEST_F(FmxTimerTest, AStreamedTreeParentsItsObjectsAndStartsItsTimerOnceLoaded) {
  RegisterFmxTypesClasses();
  // Publishing the method lets the reader find it by name, and registering the class lets the
  // reader create the form, so both come before the text is read.
  Publish<TTickForm, TFmxObject>().Method(u"TimerTick", &TTickForm::TimerTick);
  RegisterClass<TTickForm>(u"TTickForm");
  const String Text =
      u"object Form: TTickForm\n"
      u"  object Panel: TFmxObject\n"
      u"    StyleName = 'panel'\n"
      u"    object Tick: TTimer\n"
      u"      Interval = 50\n"
      u"      OnTimer = TimerTick\n"
      u"    end\n"
      u"  end\n"
      u"end\n";
  std::unique_ptr<TComponent> Root(ReadComponentFromText(Text, nullptr));
  auto* Form = dynamic_cast<TTickForm*>(Root.get());
  ASSERT_NE(Form, nullptr);
  // Both objects are found through the form, which owns them; the nesting in the text decides the
  // parent instead, so Tick is owned by Form but sits under Panel.
  auto* Panel = dynamic_cast<TFmxObject*>(Form->FindComponent(u"Panel"));
  auto* Tick = dynamic_cast<TTimer*>(Form->FindComponent(u"Tick"));
  ASSERT_NE(Panel, nullptr);
  ASSERT_NE(Tick, nullptr);
  EXPECT_EQ(Panel->Parent(), Form);
  EXPECT_EQ(Tick->Parent(), Panel);
  EXPECT_EQ(Tick->Root(), static_cast<IRoot*>(Form));
  EXPECT_EQ(Panel->StyleName(), u"panel");
  // Interval and OnTimer were both set while reading, and this must leave one service timer, not
  // one for each property.
  EXPECT_EQ(Clock->TimerCount(), 1);
  Clock->Advance(120);
  // Advancing by 120 covers two full intervals of 50.
  EXPECT_EQ(Form->Ticks, (std::vector<String>{u"Tick", u"Tick"}));

  // Written back: what differs from the defaults, children inside their parents.
  const String Written = ComponentToText(Form);
  EXPECT_NE(Written.find(u"Interval = 50"), String::npos) << UTF16ToUTF8(Written);
  EXPECT_NE(Written.find(u"OnTimer = TimerTick"), String::npos) << UTF16ToUTF8(Written);
  EXPECT_EQ(Written.find(u"Enabled"), String::npos) << UTF16ToUTF8(Written);
  EXPECT_LT(Written.find(u"object Panel"), Written.find(u"object Tick"));
  // Freeing the form frees the timer two levels down, which has to give up its service timer as it
  // goes.
  Root.reset();
  EXPECT_EQ(Clock->TimerCount(), 0);
}

}  // namespace streamed
