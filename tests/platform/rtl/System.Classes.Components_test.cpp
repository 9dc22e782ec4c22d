// Persistent objects, components (ownership, names, notifications) and the class
// registry.
#include "System.Classes.h"
#include "TestExceptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using lmrtest::MessageOf;

// A component that writes its life into a shared log: "free <name>" when freed and
// "<op> <name> at <own name>" for each notification it receives.
class TLogged : public TComponent {
 public:
  TLogged(TComponent* AOwner, std::vector<String>* Log, const String& AName = String())
      : TComponent(AOwner), FLog(Log) {
    SetName(AName);
  }
  ~TLogged() override {
    if (FLog) FLog->push_back(u"free " + Name());
  }
  // What the component saw of its owner while being freed.
  bool OwnerWasDestroying = false;
  TComponent* Watched = nullptr;

  void Watch(TComponent* C) {
    Watched = C;
    if (C) C->FreeNotification(this);
  }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (FLog)
      FLog->push_back(String(Operation == opInsert ? u"insert " : u"remove ") + AComponent->Name() + u" at " + Name());
    if (Operation == opRemove && AComponent == Watched) Watched = nullptr;
  }

 private:
  std::vector<String>* FLog;
};

class TFreedLast : public TLogged {
 public:
  using TLogged::TLogged;
  ~TFreedLast() override {
    if (Owner()) OwnerWasDestroying = Owner()->ComponentState().Contains(csDestroying);
    if (Probe) *Probe = Owner() ? Owner()->ComponentState().Contains(csDestroying) : false;
  }
  bool* Probe = nullptr;
};

// ---------------------------------------------------------------------------
// Ownership
// ---------------------------------------------------------------------------

TEST(Component, OwnerFreesOwnedComponentsLastFirstAndDepthFirst) {
  std::vector<String> Log;
  {
    TLogged Root(nullptr, nullptr, u"Root");
    auto* A = new TLogged(&Root, &Log, u"A");
    new TLogged(A, &Log, u"A1");
    new TLogged(A, &Log, u"A2");
    new TLogged(&Root, &Log, u"B");
    new TLogged(&Root, &Log, u"C");
    ASSERT_EQ(Root.ComponentCount(), 3);
    EXPECT_EQ(Root.Components(0), A);
    EXPECT_EQ(A->ComponentIndex(), 0);
    EXPECT_EQ(Root.FindComponent(u"c"), Root.Components(2));
    EXPECT_EQ(Root.FindComponent(u"A1"), nullptr) << "only the owned components are searched";
    Log.clear();  // the insert notifications
  }
  // Silent removals: nobody watches these, so the owner frees them without notifying.
  // A component logs as its destructor starts, before it frees what it owns.
  EXPECT_EQ(Log, (std::vector<String>{u"free C", u"free B", u"free A", u"free A2", u"free A1"}));
}

TEST(Component, OwnedComponentSeesItsOwnerDestroying) {
  bool Probe = false;
  {
    TComponent Root(nullptr);
    auto* Child = new TFreedLast(&Root, nullptr, u"Child");
    Child->Probe = &Probe;
  }
  EXPECT_FALSE(Probe) << "the owner takes the component out of its list before freeing it";
  // The state itself, seen from the component while the owner is on its way out.
  auto Root = std::make_unique<TComponent>(nullptr);
  auto* Child = new TLogged(Root.get(), nullptr, u"Child");
  Root->Destroying();
  EXPECT_TRUE(Child->ComponentState().Contains(csDestroying));
}

TEST(Component, FreeingAnOwnedComponentTakesItOutOfItsOwner) {
  std::vector<String> Log;
  TLogged Root(nullptr, &Log, u"Root");
  auto* A = new TLogged(&Root, &Log, u"A");
  auto* B = new TLogged(&Root, &Log, u"B");
  // Inserts are announced from TComponent's constructor, before the name is set.
  EXPECT_EQ(Log, (std::vector<String>{u"insert  at Root", u"insert  at A", u"insert  at Root"}));
  Log.clear();
  delete A;
  // The owner hears of it, and passes it on to the components it still owns.
  EXPECT_EQ(Log, (std::vector<String>{u"free A", u"remove A at B", u"remove A at Root"}));
  ASSERT_EQ(Root.ComponentCount(), 1);
  EXPECT_EQ(Root.Components(0), B);
  EXPECT_THROW(Root.Components(1), EListError);
  Log.clear();
}

TEST(Component, MovingToAnotherOwnerAndReordering) {
  TComponent First(nullptr), Second(nullptr);
  auto* A = new TComponent(&First);
  auto* B = new TComponent(&First);
  auto* C = new TComponent(&First);
  C->SetComponentIndex(0);
  EXPECT_EQ(First.Components(0), C);
  EXPECT_EQ(First.Components(2), B);
  A->SetComponentIndex(99);
  EXPECT_EQ(First.Components(2), A);
  Second.InsertComponent(B);
  EXPECT_EQ(B->Owner(), &Second);
  EXPECT_EQ(First.ComponentCount(), 2);
  First.RemoveComponent(A);
  EXPECT_EQ(A->Owner(), nullptr);
  delete A;  // the remover owns it now
}

// ---------------------------------------------------------------------------
// Names
// ---------------------------------------------------------------------------

TEST(Component, NamesMustBeIdentifiers) {
  struct Case {
    String Name;
    bool Valid;
  };
  const Case Cases[] = {
      {u"Button1", true},    {u"_x", true},       {u"a_1_b", true}, {u"", true},   {u"1st", false},
      {u"has space", false}, {u"dot.ted", false}, {u"-", false},    {u"ä", false},
  };
  for (const Case& C : Cases) {
    TComponent X(nullptr);
    if (C.Valid) {
      EXPECT_NO_THROW(X.SetName(C.Name)) << UTF16ToUTF8(C.Name);
      EXPECT_EQ(X.Name(), C.Name);
    } else {
      EXPECT_EQ(MessageOf<EComponentError>([&] { X.SetName(C.Name); }),
                u"'" + C.Name + u"' is not a valid component name");
      EXPECT_EQ(X.Name(), u"");
    }
  }
  EXPECT_TRUE(IsValidIdent(u"TextSettings.FontColor", true));
  EXPECT_FALSE(IsValidIdent(u"TextSettings.", true));
  EXPECT_FALSE(IsValidIdent(u".X", true));
}

TEST(Component, NamesAreUniqueAmongTheOwnersComponentsIgnoringCase) {
  TComponent Root(nullptr);
  auto* A = new TComponent(&Root);
  A->SetName(u"Panel");
  auto* B = new TComponent(&Root);
  EXPECT_EQ(MessageOf<EComponentError>([&] { B->SetName(u"PANEL"); }), u"A component named PANEL already exists");
  EXPECT_EQ(B->Name(), u"");
  A->SetName(u"panel");  // its own name in another case
  EXPECT_EQ(Root.FindComponent(u"PaNeL"), A);
  B->SetName(u"Other");
  A->SetName(u"");  // an empty name never clashes
  B->SetName(u"");
  // A named component joining an owner that already has the name stays where it was.
  TComponent Elsewhere(nullptr);
  auto* C = new TComponent(&Elsewhere);
  C->SetName(u"Panel");
  A->SetName(u"Panel");
  EXPECT_THROW(Root.InsertComponent(C), EComponentError);
  EXPECT_EQ(C->Owner(), &Elsewhere);
  // Components without an owner and components of different owners may share names.
  TComponent Free1(nullptr), Free2(nullptr);
  Free1.SetName(u"Panel");
  EXPECT_NO_THROW(Free2.SetName(u"Panel"));
}

TEST(Component, NamePathAndAssignErrors) {
  TComponent Root(nullptr);
  Root.SetName(u"Form1");
  EXPECT_EQ(Root.GetNamePath(), u"Form1");
  TPersistent P;
  EXPECT_EQ(P.GetNamePath(), u"TPersistent");
  EXPECT_EQ(MessageOf<EConvertError>([&] { P.Assign(&Root); }), u"Cannot assign a TComponent to a TPersistent");
  EXPECT_EQ(MessageOf<EConvertError>([&] { Root.Assign(nullptr); }), u"Cannot assign a nil to a TComponent");
}

// ---------------------------------------------------------------------------
// Free notifications
// ---------------------------------------------------------------------------

// Each case frees one of a linked pair first; the other must hear of it exactly once
// and must not be called after it is gone itself (ASan watches the second free).
TEST(Component, FreeNotificationsWorkBothWaysWhicheverGoesFirst) {
  struct Case {
    const char* What;
    bool ListenerFirst;
    bool SameOwner;
  };
  const Case Cases[] = {
      {"watched component freed first", false, false},
      {"listener freed first", true, false},
      {"siblings, watched first", false, true},
      {"siblings, listener first", true, true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    std::vector<String> Log;
    TComponent Form1(nullptr), Form2(nullptr);
    auto* Watched = new TLogged(&Form1, &Log, u"Watched");
    auto* Listener = new TLogged(C.SameOwner ? &Form1 : &Form2, &Log, u"Listener");
    Listener->Watch(Watched);
    EXPECT_TRUE(Watched->ComponentState().Contains(csFreeNotification));
    Log.clear();
    if (C.ListenerFirst) {
      delete Listener;
      EXPECT_EQ(std::count(Log.begin(), Log.end(), u"remove Listener at Watched"), 1);
      Log.clear();
      delete Watched;
      EXPECT_EQ(std::count(Log.begin(), Log.end(), u"remove Watched at Listener"), 0);
    } else {
      delete Watched;
      EXPECT_EQ(std::count(Log.begin(), Log.end(), u"remove Watched at Listener"), 1);
      EXPECT_EQ(Listener->Watched, nullptr);
      Log.clear();
      delete Listener;
      EXPECT_EQ(std::count(Log.begin(), Log.end(), u"remove Listener at Watched"), 0);
    }
  }
}

TEST(Component, FreeNotificationWhenTheWholeOwnerGoes) {
  // The watched component is freed with its owner; the listener elsewhere hears of it,
  // and a watched component whose owner goes first tells listeners before its own owned
  // components go.
  std::vector<String> Log;
  auto Form1 = std::make_unique<TComponent>(nullptr);
  TComponent Form2(nullptr);
  auto* Watched = new TLogged(Form1.get(), &Log, u"Watched");
  new TLogged(Watched, &Log, u"Inner");
  auto* Listener = new TLogged(&Form2, &Log, u"Listener");
  auto* Other = new TLogged(&Form2, &Log, u"Other");
  Listener->Watch(Watched);
  Other->Watch(Watched);
  Log.clear();
  Form1.reset();
  EXPECT_EQ(Listener->Watched, nullptr);
  EXPECT_EQ(Other->Watched, nullptr);
  auto Pos = [&](const String& S) { return std::find(Log.begin(), Log.end(), S) - Log.begin(); };
  EXPECT_LT(Pos(u"remove Watched at Listener"), Pos(u"free Inner"));
  EXPECT_LT(Pos(u"remove Watched at Other"), Pos(u"free Inner"));
  // Unlinking by hand: no notification afterwards.
  auto* W2 = new TLogged(&Form2, &Log, u"W2");
  TLogged Far(nullptr, &Log, u"Far");
  Far.Watch(W2);
  W2->RemoveFreeNotification(&Far);
  Log.clear();
  delete W2;
  EXPECT_EQ(std::count(Log.begin(), Log.end(), u"remove W2 at Far"), 0);
}

// ---------------------------------------------------------------------------
// The global component lookup
// ---------------------------------------------------------------------------

TComponent* GlobalForm = nullptr;
TComponent* FindFormHook(const String& Name) {
  return GlobalForm && SameText(GlobalForm->Name(), Name) ? GlobalForm : nullptr;
}
TComponent* NeverFinds(const String&) { return nullptr; }

TEST(Component, FindGlobalComponentAsksTheHooks) {
  TComponent Form(nullptr);
  Form.SetName(u"MainForm");
  GlobalForm = &Form;
  EXPECT_EQ(FindGlobalComponent(u"MainForm"), nullptr);
  RegisterFindGlobalComponentProc(NeverFinds);
  RegisterFindGlobalComponentProc(FindFormHook);
  EXPECT_EQ(FindGlobalComponent(u"mainform"), &Form);
  EXPECT_EQ(FindGlobalComponent(u"Other"), nullptr);
  UnregisterFindGlobalComponentProc(FindFormHook);
  UnregisterFindGlobalComponentProc(NeverFinds);
  EXPECT_EQ(FindGlobalComponent(u"MainForm"), nullptr);
  GlobalForm = nullptr;
}

// ---------------------------------------------------------------------------
// The class registry
// ---------------------------------------------------------------------------

class TRegBase : public TComponent {
 public:
  using TComponent::TComponent;
};
class TRegDerived : public TRegBase {
 public:
  using TRegBase::TRegBase;
};
class TRegOther : public TComponent {
 public:
  using TComponent::TComponent;
};
class TRegAbstract : public TComponent {
 public:
  using TComponent::TComponent;
  virtual void Paint() = 0;
};
class TRegPlain : public TPersistent {};

TEST(ClassRegistry, FindsByExactNameAndCreatesWithAnOwner) {
  TPersistentClass Base = RegisterClass<TRegBase>(u"TRegBase");
  TPersistentClass Derived = RegisterClass<TRegDerived>(u"TRegDerived");
  TPersistentClass Plain = RegisterClass<TRegPlain>(u"TRegPlain");
  EXPECT_EQ(RegisterClass<TRegBase>(u"TRegBase"), Base) << "registering again changes nothing";
  EXPECT_EQ(FindClass(u"TRegDerived"), Derived);
  EXPECT_EQ(GetClass(u"tregderived"), nullptr) << "class names are exact";
  EXPECT_EQ(MessageOf<EClassNotFound>([] { FindClass(u"TRegMissing"); }), u"Class TRegMissing not found");
  EXPECT_EQ(ClassOf<TRegDerived>(), Derived);

  TComponent Owner(nullptr);
  TPersistent* Made = Derived->Create(&Owner);
  ASSERT_NE(dynamic_cast<TRegDerived*>(Made), nullptr);
  EXPECT_EQ(static_cast<TComponent*>(Made)->Owner(), &Owner) << "owned, so the owner frees it";
  EXPECT_EQ(Made->ClassName(), u"TRegDerived");
  EXPECT_EQ(ClassTypeOf(Made), Derived);
  EXPECT_TRUE(Base->IsInstance(Made));
  EXPECT_FALSE(Plain->IsInstance(Made));
  std::unique_ptr<TPersistent> P(Plain->Create());
  EXPECT_NE(dynamic_cast<TRegPlain*>(P.get()), nullptr);

  TPersistentClass Abstract = RegisterClass<TRegAbstract>(u"TRegAbstract");
  EXPECT_FALSE(Abstract->HasFactory());
  EXPECT_EQ(MessageOf<EFilerError>([&] { Abstract->Create(&Owner); }), u"Cannot create an instance of TRegAbstract");

  // Another class under a taken name.
  EXPECT_EQ(MessageOf<EFilerError>([] { RegisterClass<TRegOther>(u"TRegBase"); }),
            u"A class named TRegBase already exists");
  // An alias reads old streams.
  RegisterClassAlias(Derived, u"TRegOldName");
  EXPECT_EQ(FindClass(u"TRegOldName"), Derived);
  UnRegisterClass(Derived);
  EXPECT_EQ(GetClass(u"TRegDerived"), nullptr);
  EXPECT_EQ(GetClass(u"TRegOldName"), nullptr);
  EXPECT_EQ(ClassOf<TRegDerived>(), nullptr);
  EXPECT_EQ(RegisterClass<TRegDerived>(u"TRegDerived")->ClassName(), u"TRegDerived");
}

TEST(ClassRegistry, InheritsFrom) {
  TPersistentClass Base = RegisterClass<TRegBase>(u"TRegBase");
  TPersistentClass Derived = RegisterClass<TRegDerived>(u"TRegDerived");
  TPersistentClass Other = RegisterClass<TRegOther>(u"TRegOther");
  TPersistentClass Persistent = RegisterClass<TPersistent>(u"TPersistent");
  TPersistentClass Component = RegisterClass<TComponent>(u"TComponent");
  struct Case {
    TPersistentClass Class, Ancestor;
    bool Expected;
  };
  const Case Cases[] = {
      {Derived, Base, true},       {Derived, Derived, true},       {Derived, Component, true},
      {Derived, Persistent, true}, {Base, Derived, false},         {Other, Base, false},
      {Component, Derived, false}, {Persistent, Component, false}, {Derived, nullptr, false},
  };
  // Twice (the second time from what the first kept, each pair both ways round), and on
  // a thread of its own, which keeps its own answers.
  auto AskAll = [&](const char* Where) {
    for (int Round = 0; Round < 2; ++Round)
      for (const Case& C : Cases)
        EXPECT_EQ(C.Class->InheritsFrom(C.Ancestor), C.Expected)
            << UTF16ToUTF8(C.Class->ClassName()) << " from "
            << (C.Ancestor ? UTF16ToUTF8(C.Ancestor->ClassName()) : "nil") << ", " << Where << " round " << Round;
  };
  AskAll("main thread");
  std::thread Other2([&] { AskAll("another thread"); });
  Other2.join();
  EXPECT_TRUE(Derived->IsComponent());
  EXPECT_FALSE(Persistent->IsComponent());
}

// Two families that both have a class named TGrpButton.
class TGrpRootA : public TComponent {
 public:
  using TComponent::TComponent;
};
class TGrpRootB : public TComponent {
 public:
  using TComponent::TComponent;
};
class TGrpButtonA : public TGrpRootA {
 public:
  using TGrpRootA::TGrpRootA;
};
class TGrpButtonB : public TGrpRootB {
 public:
  using TGrpRootB::TGrpRootB;
};
class TGrpExtraB : public TComponent {
 public:
  using TComponent::TComponent;
};

TEST(ClassRegistry, GroupsKeepFamiliesApart) {
  RegisterClass<TComponent>(u"TComponent");  // an ungrouped class
  TPersistentClass RootA = RegisterClass<TGrpRootA>(u"TGrpRootA");
  TPersistentClass RootB = RegisterClass<TGrpRootB>(u"TGrpRootB");
  TPersistentClass ButtonA = RegisterClass<TGrpButtonA>(u"TGrpButton");  // before its group exists
  StartClassGroup(RootA);
  StartClassGroup(RootB);
  TPersistentClass ButtonB = RegisterClass<TGrpButtonB>(u"TGrpButton");
  TPersistentClass ExtraB = RegisterClass<TGrpExtraB>(u"TGrpExtraB");
  GroupDescendentsWith(ExtraB, RootB);
  EXPECT_EQ(ClassGroupOf(ButtonA), RootA);
  EXPECT_EQ(ClassGroupOf(ButtonB), RootB);
  EXPECT_EQ(ClassGroupOf(ExtraB), RootB);
  EXPECT_EQ(ClassGroupOf(RootA), RootA);

  ActivateClassGroup(RootB);
  EXPECT_EQ(ActiveClassGroup(), RootB);
  EXPECT_EQ(FindClass(u"TGrpButton"), ButtonB);
  EXPECT_EQ(GetClass(u"TGrpRootA"), nullptr) << "another group's classes are out of sight";
  EXPECT_NE(GetClass(u"TComponent"), nullptr) << "ungrouped classes stay in sight";
  ActivateClassGroup(ButtonA);  // the group of a member
  EXPECT_EQ(FindClass(u"TGrpButton"), ButtonA);
  EXPECT_EQ(GetClass(u"TGrpExtraB"), nullptr);
  ActivateClassGroup(nullptr);
  EXPECT_NE(GetClass(u"TGrpButton"), nullptr);
  EXPECT_EQ(GetClass(u"TGrpExtraB"), ExtraB);
}

TEST(Persistent, ClassNameOfUnregisteredClassesIsTheirOwn) {
  TRegOther O(nullptr);  // may be registered by another test; either way the name holds
  EXPECT_EQ(O.ClassName(), u"TRegOther");
  TInterfacedPersistent IP;
  EXPECT_EQ(IP.ClassName(), u"TInterfacedPersistent");
  EXPECT_EQ(IP._AddRef(), -1);
  EXPECT_EQ(IP._Release(), -1);
}

}  // namespace
