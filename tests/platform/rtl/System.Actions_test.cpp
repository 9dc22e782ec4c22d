// Actions and their clients: properties reaching clients through links, groups,
// automatic checking, the action list's say, and links outliving actions.
#include "System.Actions.h"

#include <gtest/gtest.h>

#include <memory>

#include "System.TypInfo.h"

namespace {

// A client (a check box, say) with its link, which copies what the action says.
class TTestClient : public TComponent {
 public:
  explicit TTestClient(TComponent* AOwner) : TComponent(AOwner), FLink(std::make_unique<TClientLink>(this)) {}
  void SetAction(TBasicAction* A) { FLink->SetAction(A); }
  TBasicActionLink* Link() const { return FLink.get(); }
  bool IsChecked = false;
  bool Enabled = true;
  String Text;
  TShortCut ShortCut = 0;
  bool FollowChecked = true;

 private:
  class TClientLink : public TContainedActionLink {
   public:
    explicit TClientLink(TTestClient* AClient) : TContainedActionLink(AClient) { AssignClient(AClient); }

   protected:
    void AssignClient(TObject* AClient) override { FClient = static_cast<TTestClient*>(AClient); }
    bool IsCheckedLinked() override { return TContainedActionLink::IsCheckedLinked() && FClient->FollowChecked; }
    void SetChecked(bool Value) override { FClient->IsChecked = Value; }
    void SetEnabled(bool Value) override { FClient->Enabled = Value; }
    void SetCaption(const String& Value) override { FClient->Text = Value; }
    void SetShortCut(TShortCut Value) override { FClient->ShortCut = Value; }

   private:
    TTestClient* FClient = nullptr;
  };
  std::unique_ptr<TClientLink> FLink;
};

TEST(Actions, PropertiesReachTheClientsThroughTheirLinks) {
  TComponent Form(nullptr);
  auto* Action = new TCustomAction(&Form);
  auto* Box1 = new TTestClient(&Form);
  auto* Box2 = new TTestClient(&Form);
  Box1->SetAction(Action);
  Box2->SetAction(Action);
  Box2->FollowChecked = false;
  int Changes = 0;
  Action->OnChange = [&](TObject*) { ++Changes; };
  Action->SetChecked(true);
  EXPECT_TRUE(Box1->IsChecked);
  EXPECT_FALSE(Box2->IsChecked) << "its link does not follow Checked";
  Action->SetCaption(u"Blank screen");
  Action->SetEnabled(false);
  Action->SetShortCut(scCtrl | 'B');
  for (TTestClient* B : {Box1, Box2}) {
    EXPECT_EQ(B->Text, u"Blank screen");
    EXPECT_FALSE(B->Enabled);
    EXPECT_EQ(B->ShortCut, scCtrl | 'B');
  }
  EXPECT_EQ(Changes, 4);
  Action->SetChecked(true);  // no change, no report
  EXPECT_EQ(Changes, 4);
  EXPECT_EQ(Action->ClientCount(), 2);
}

TEST(Actions, CheckingOneOfAGroupUnchecksTheOthersAndTheirClients) {
  TComponent Form(nullptr);
  TContainedActionList List(nullptr);
  TCustomAction* A[3];
  TTestClient* Clients[3];
  for (int I = 0; I < 3; ++I) {
    A[I] = new TCustomAction(&Form);
    A[I]->SetActionList(&List);
    A[I]->SetGroupIndex(I < 2 ? 1 : 2);
    Clients[I] = new TTestClient(&Form);
    Clients[I]->SetAction(A[I]);
  }
  A[0]->SetChecked(true);
  A[2]->SetChecked(true);
  A[1]->SetChecked(true);
  EXPECT_FALSE(A[0]->Checked());
  EXPECT_FALSE(Clients[0]->IsChecked);
  EXPECT_TRUE(Clients[1]->IsChecked);
  EXPECT_TRUE(A[2]->Checked()) << "another group";
  // AutoCheck: a checked member of a group stays checked; a lone action toggles.
  A[1]->SetAutoCheck(true);
  A[1]->OnExecute = [](TObject*) {};
  A[1]->Execute();
  EXPECT_TRUE(A[1]->Checked());
  A[2]->SetGroupIndex(0);
  A[2]->SetAutoCheck(true);
  A[2]->OnExecute = [](TObject*) {};
  A[2]->Execute();
  EXPECT_FALSE(A[2]->Checked());
  EXPECT_FALSE(Clients[2]->IsChecked);
  EXPECT_EQ(List.ActionCount(), 3);
  EXPECT_EQ(A[1]->Index(), 1);
}

TEST(Actions, ExecutionAsksTheListAndRespectsEnabledAndSuspension) {
  TComponent Form(nullptr);
  TContainedActionList List(&Form);
  auto* Action = new TCustomAction(&Form);
  Action->SetActionList(&List);
  auto* Button = new TTestClient(&Form);
  Button->SetAction(Action);
  int Runs = 0;
  TComponent* SeenComponent = nullptr;
  Action->OnExecute = [&](TObject*) {
    ++Runs;
    SeenComponent = Action->ActionComponent();
  };
  int Updates = 0;
  Action->OnUpdate = [&](TObject*) { ++Updates; };
  EXPECT_TRUE(Button->Link()->Execute(Button));
  EXPECT_EQ(Runs, 1);
  EXPECT_EQ(SeenComponent, Button);
  EXPECT_EQ(Action->ActionComponent(), nullptr) << "only while executing";
  EXPECT_EQ(Updates, 1) << "a command updates before it runs";
  Action->SetEnabled(false);
  EXPECT_FALSE(Action->Execute());
  EXPECT_EQ(Runs, 1);
  Action->SetEnabled(true);
  bool ListHandles = true;
  List.OnExecute = [&](TBasicAction* A, bool& Handled) {
    EXPECT_EQ(A, Action);
    Handled = ListHandles;
  };
  EXPECT_TRUE(Action->Execute());
  EXPECT_EQ(Runs, 1) << "the list handled it";
  ListHandles = false;
  EXPECT_TRUE(Action->Execute());
  EXPECT_EQ(Runs, 2);
  List.SetState(asSuspended);
  EXPECT_FALSE(Action->Execute());
  EXPECT_EQ(Runs, 2);
  Action->SetEnabled(false);
  List.SetState(asSuspendedEnabled);
  EXPECT_TRUE(Action->Enabled());
}

TEST(Actions, LinksAndListsOutliveTheirActionsAndTheOtherWayRound) {
  TComponent Form(nullptr);
  TComponent OtherForm(nullptr);
  auto List = std::make_unique<TContainedActionList>(&OtherForm);
  auto* Action = new TCustomAction(&Form);
  Action->SetActionList(List.get());
  auto* Client = new TTestClient(&Form);
  Client->SetAction(Action);
  auto* Executor = new TComponent(&OtherForm);
  Action->SetActionComponent(Executor);
  delete Executor;
  EXPECT_EQ(Action->ActionComponent(), nullptr);
  delete Action;
  EXPECT_EQ(Client->Link()->Action(), nullptr);
  EXPECT_EQ(List->ActionCount(), 0);
  EXPECT_FALSE(Client->Link()->Execute());
  // A list freed before its actions; a client freed before its action.
  auto* A2 = new TCustomAction(&Form);
  A2->SetActionList(List.get());
  List.reset();
  EXPECT_EQ(A2->ActionList(), nullptr);
  auto* C2 = new TTestClient(&Form);
  C2->SetAction(A2);
  delete C2;
  EXPECT_EQ(A2->ClientCount(), 0);
  A2->SetChecked(true);  // reaches no freed link
}

TEST(Actions, PublishedForStreams) {
  RegisterActionClasses();
  TComponent Form(nullptr);
  TCustomAction* Action = static_cast<TCustomAction*>(FindClass(u"TCustomAction")->Create(&Form));
  SetOrdProp(Action, u"Checked", 1);
  SetStrProp(Action, u"Caption", u"Go");
  SetOrdProp(Action, u"ShortCut", scShift | 0x74);
  EXPECT_TRUE(Action->Checked());
  EXPECT_EQ(Action->Caption(), u"Go");
  EXPECT_EQ(Action->ShortCut(), scShift | 0x74);
  EXPECT_TRUE(IsDefaultPropValue(Action, GetPropInfo(Action, u"Enabled")));
  EXPECT_TRUE(IsDefaultPropValue(Action, GetPropInfo(Action, u"ImageIndex")));
}

}  // namespace
