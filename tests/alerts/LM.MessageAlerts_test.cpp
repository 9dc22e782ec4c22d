// The running message alerts through the message element of a slide, painted on a render
// thread of its own, with a test clock: the passes, removal, priority and next choices, hiding;
// then the notifications, batches and the global lists.
#include "LM.MessageAlerts.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "KV.AdvEditRTF.h"
#include "LM.Alerts.h"
#include "LM.Presentations.h"
#include "LM.PresentationsDefaults.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.SlideElementText.h"
#include "LM.TokenData.h"
#include "ModelTestSupport.h"
#include "System.Clock.h"
#include "System.Thread.h"
#include "TestExceptions.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TextOf;

std::string U8(const String& S) { return UTF16ToUTF8(S); }

class RunningAlerts : public ::testing::Test {
 public:
  void SetUp() override { Fresh(); }
  // A new list and a new presentation with its message element on it.
  void Fresh() {
    if (P) P->SetOrUpdateMessageAlerts(nullptr);
    List = std::make_unique<TkvMessageAlerts>();
    P = SC.List()->CreatePresentation(ptSong);
    Global = P->Themes()->CreatePresentation(ptSongTheme);
    Global->SetUID(u"GLOBAL");
    E = TkvPresentationsLoaderOps::CreateTextElement(AddSlide(P), u"MESSAGE_ALERT");
    E->SetStylePropertyValue(TextStyleKey(600), u"Font_Name", dtStr, Variant(String(u"DejaVu Sans")));
    P->SetOrUpdateMessageAlerts(List.get());
  }
  void TearDown() override { P->SetOrUpdateMessageAlerts(nullptr); }

  // One paint of the message layer on the render thread, then the main thread takes what the
  // paint queued for it.
  void Paint() {
    std::thread([this] {
      if (E->WantMessageTimer()) E->StartMessageTimer();
      E->MessageAlertOffset(100);
      E->RefreshMessageAlerts();
    }).join();
    CheckSynchronize();
  }
  // The layer saw the end of a scroll pass.
  void Pass() {
    E->SetScrollCompleted(true);
    Paint();
  }
  void Add(const String& ID, int32_t RepeatCount = -1, TkvAlertDisplayType Display = dtScrolling) {
    List->AddMessageAlert(ID, PlainTextToRTF(ID), RepeatCount, nullptr);
    List->ItemByID(ID)->SetDisplayType(Display);
  }
  // An item with a time token T that ends it.
  void AddTimed(const String& ID) {
    TkvTokenData Tokens;
    TkvTokenItem T;
    T.UID = u"T";
    T.Name = u"T";
    Tokens.AddUpdate(T);
    List->AddMessageAlert(ID, PlainTextToRTF(ID), -1, &Tokens);
    List->ItemByID(ID)->SetExpirationType(etTimeToken);
    List->ItemByID(ID)->SetEndToken(u"T");
  }
  std::string Shown() { return U8(TextOf(E)->PlainText()); }
  // Runs one step of a case: "paint", "pass", "remove X", "priority X", "unpriority X", "next X",
  // "hide", "show", "expire".
  void Run(const std::string& Op) {
    const std::string Verb = Op.substr(0, Op.find(' '));
    const String Arg = Op.size() > Verb.size() ? UTF8ToUTF16(Op.substr(Verb.size() + 1)) : String();
    if (Verb == "paint") {
      Paint();
    } else if (Verb == "pass") {
      Pass();
    } else if (Verb == "remove") {
      List->RemoveMessageAlert(Arg);
      Paint();
    } else if (Verb == "priority" || Verb == "unpriority") {
      List->ItemByID(Arg)->SetPriority(Verb == "priority");
    } else if (Verb == "next") {
      List->ItemByID(Arg)->SetNext(true);
    } else if (Verb == "hide") {
      List->SetVisible(false);
      Paint();
      Clock.Advance(1600);
      Paint();
    } else if (Verb == "show") {
      List->SetVisible(true);
      Paint();
    } else if (Verb == "expire") {
      TkvTokenDictionary& D = P->TokenData()->LockData();
      D.at(u"T")->Expired = true;
      P->TokenData()->UnLockData();
    } else {
      FAIL() << Op;
    }
  }

  TTestClock Clock{5000};
  std::unique_ptr<TkvMessageAlerts> List;
  lmrtest::TFullHDModelController SC;
  TkvPresentation* P = nullptr;
  TkvPresentation* Global = nullptr;
  TkvSlideElement* E = nullptr;
};

}  // namespace

// What the layer shows after each step, for every rule of the list.
TEST_F(RunningAlerts, TheLayerShowsWhatTheRulesChoose) {
  struct TCase {
    const char* Name;
    std::function<void(RunningAlerts&)> Setup;
    std::vector<std::string> Ops;
    std::vector<std::string> Shown;
    int32_t CountAfter;
  };
  const TCase Cases[] = {
      {"three passes, then removed and hidden", [](RunningAlerts& T) { T.Add(u"A", 3); },
       {"paint", "pass", "pass", "pass"}, {"A", "A", "A", ""}, 0},
      {"a manual item repeats until removed; removal lets the pass end", [](RunningAlerts& T) { T.Add(u"A"); },
       {"paint", "pass", "pass", "remove A", "paint", "pass"}, {"A", "A", "A", "A", "A", ""}, 0},
      {"a static item goes at the next paint", [](RunningAlerts& T) { T.Add(u"A", -1, dtStatic); },
       {"paint", "remove A"}, {"A", ""}, 0},
      {"a time token ends the pass it expired in", [](RunningAlerts& T) { T.AddTimed(u"A"); },
       {"paint", "pass", "expire", "paint", "pass"}, {"A", "A", "A", "A", ""}, 0},
      {"turns in list order", [](RunningAlerts& T) { T.Add(u"A"), T.Add(u"B"), T.Add(u"C"); },
       {"paint", "pass", "pass", "pass"}, {"A", "B", "C", "A"}, 3},
      {"removing B while A shows", [](RunningAlerts& T) { T.Add(u"A"), T.Add(u"B"), T.Add(u"C"); },
       {"paint", "remove B", "pass", "pass"}, {"A", "A", "C", "A"}, 2},
      {"priority after the pass, repeated until cleared",
       [](RunningAlerts& T) { T.Add(u"A"), T.Add(u"B"), T.Add(u"C"); },
       {"paint", "priority C", "paint", "pass", "pass", "unpriority C", "pass"}, {"A", "A", "A", "C", "C", "C", "A"},
       3},
      {"priority at once while nothing scrolls", [](RunningAlerts& T) { T.Add(u"A"), T.Add(u"B"); },
       {"priority B", "paint", "pass"}, {"", "B", "B"}, 2},
      {"next after the pass clears the priority", [](RunningAlerts& T) { T.Add(u"A"), T.Add(u"B"), T.Add(u"C"); },
       {"paint", "priority C", "next B", "pass", "pass", "pass"}, {"A", "A", "A", "B", "C", "A"}, 3},
      {"hidden, the reset moves on to the next item", [](RunningAlerts& T) { T.Add(u"A"), T.Add(u"B"); },
       {"paint", "next B", "hide", "show"}, {"A", "A", "B", "B"}, 2},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Fresh();
    C.Setup(*this);
    std::vector<std::string> Got;
    for (const std::string& Op : C.Ops) {
      Run(Op);
      Got.push_back(Shown());
    }
    EXPECT_EQ(Got, C.Shown);
    CheckSynchronize();
    EXPECT_EQ(List->Count(), C.CountAfter);
    if (C.CountAfter == 0) {
      EXPECT_FALSE(List->Showing());
      EXPECT_FALSE(List->HasMessageToShow());
    }
  }
}

// Adding and removing notify once a batch on the main thread, the layer's presentation first;
// a change made on another thread arrives through the main thread. The reference changes reach
// the items, the new one before the old.
TEST(RunningAlertsNotify, ChangesNotifyOnTheMainThreadOnceABatch) {
  TkvMessageAlerts List;
  std::vector<std::string> Calls;
  bool OffMain = false;
  List.SetPresentationOnChanged([&](TObject* S) {
    EXPECT_EQ(S, &List);
    OffMain |= !IsMainThread();
    Calls.push_back("presentation");
  });
  List.SetOnChanged([&](TObject*) {
    OffMain |= !IsMainThread();
    Calls.push_back("list");
  });
  List.BeginUpdate();
  List.AddMessageAlert(u"A", PlainTextToRTF(u"a"), -1, nullptr);
  List.AddMessageAlert(u"B", PlainTextToRTF(u"b"), 2, nullptr);
  List.BeginUpdate();
  List.RemoveMessageAlert(u"nobody");
  List.EndUpdate();
  EXPECT_TRUE(Calls.empty());
  List.EndUpdate();
  EXPECT_EQ(Calls, (std::vector<std::string>{"presentation", "list"}));

  Calls.clear();
  List.RemoveMessageAlert(u"nobody");
  EXPECT_TRUE(Calls.empty()) << "nothing removed, nothing told";
  std::thread([&] { List.AddMessageAlert(u"C", PlainTextToRTF(u"c"), -1, nullptr); }).join();
  EXPECT_TRUE(Calls.empty());
  CheckSynchronize();
  EXPECT_EQ(Calls, (std::vector<std::string>{"presentation", "list"}));
  EXPECT_FALSE(OffMain);

  // Visibility tells the layer only.
  Calls.clear();
  List.SetVisible(false);
  List.SetVisible(false);
  EXPECT_EQ(Calls, (std::vector<std::string>{"presentation"}));
  EXPECT_FALSE(List.Showing());
  List.SetVisible(true);

  Calls.clear();
  for (const char16_t* ID : {u"A", u"B", u"C"}) {
    const std::string Name = UTF16ToUTF8(ID);
    List.ItemByID(ID)->SetOnChange([&Calls, Name](TObject*) { Calls.push_back(Name); });
  }
  List.SetCurrentMessage(List.ItemByID(u"A"));
  List.ItemByID(u"B")->SetCurrent(true);
  EXPECT_EQ(Calls, (std::vector<std::string>{"A", "B", "A"})) << "new, then old";
  EXPECT_TRUE(List.ItemByID(u"B")->Current());
  EXPECT_EQ(List.CurrentMessageRTF(), PlainTextToRTF(u"b"));

  EXPECT_EQ(UTF16ToUTF8(lmrtest::MessageOf<Exception>([&] { List.EndUpdate(); })), "Unbalanced BeginUpdate EndUpdate");
  List.AddMessageAlert(u"D", PlainTextToRTF(u"d"), -1, nullptr);  // the lock was not lost
  EXPECT_EQ(List.Count(), 4);
}

TEST(RunningAlertsItems, TemplateValuesRepeatCountsAndTheParentLink) {
  TTestClock Clock{123456};
  Ref<IkvMessageAlertItem> Kept;
  {
    TkvMessageAlerts List;
    TkvAlert Template(atFoldBack, u"Parking");
    Template.SetRTF(u"{\\rtf1\\ansi Car\\par\\par lights\\par on\\par}");
    Template.SetDisplayType(dtScrollIfNeeded);
    Template.SetTextAlignment(aepaCenter);
    Template.SetRepeatCount(2);
    Template.SetRowId(42);
    List.AddMessageAlert(u"P1", Template, nullptr);
    Kept = List.ItemByID(u"P1");
    EXPECT_EQ(Kept->Parent(), &List);
    EXPECT_EQ(Kept->RowId(), 42);
    EXPECT_EQ(Kept->AlertType(), atFoldBack);
    EXPECT_EQ(Kept->Name(), u"Parking");
    EXPECT_EQ(Kept->DisplayType(), dtScrollIfNeeded);
    EXPECT_EQ(Kept->TextAlignment(), 1);
    EXPECT_EQ(Kept->ExpirationType(), etDuration);
    EXPECT_EQ(Kept->RepeatCount(), 2);
    EXPECT_EQ(Kept->CreationTime(), 123456.0);
    EXPECT_EQ(Kept->TokenData()->EditMode(), temDisplay);
    EXPECT_EQ(UTF16ToUTF8(Kept->Caption()), "Car lights on");

    // Plus and minus with a floor, each one step; passes count down.
    int32_t Changes = 0;
    Kept->SetOnChange([&](TObject*) { ++Changes; });
    EXPECT_EQ(Kept->AdjustRepeatCount(+3, 1), 5);
    EXPECT_EQ(Kept->AdjustRepeatCount(-10, 1), 1);
    EXPECT_EQ(Kept->AdjustRepeatCount(-1, 1), 1);
    Kept->SetScrolling(true);
    Kept->FinishedScrolling();
    EXPECT_EQ(Kept->RepeatCount(), 0);
    EXPECT_FALSE(Kept->Scrolling());
    EXPECT_TRUE(Kept->ScrollCompleted());
    EXPECT_TRUE(Kept->MessageFinished());
    EXPECT_EQ(Changes, 3);

    // A plain text: manual, its id as the caption when it has no text; counts are ignored.
    List.AddMessageAlert(u"plain", PlainTextToRTF(u""), -1, nullptr);
    Ref<IkvMessageAlertItem> Plain = List.ItemByID(u"plain");
    EXPECT_EQ(Plain->ExpirationType(), etManual);
    EXPECT_EQ(Plain->Caption(), u"plain");
    Plain->SetRepeatCount(4);
    EXPECT_EQ(Plain->RepeatCount(), 0);
    EXPECT_EQ(Plain->AdjustRepeatCount(1, 1), 0);
    EXPECT_FALSE(Plain->MessageFinished());

    // Adding the same id again replaces it at the end.
    List.AddMessageAlert(u"P1", PlainTextToRTF(u"again"), 3, nullptr);
    EXPECT_EQ(List.Count(), 2);
    EXPECT_EQ(List.IndexOfID(u"P1"), 1);
    EXPECT_NE(List.ItemByID(u"P1"), Kept);
    EXPECT_EQ(List.IndexOfID(u"p1"), -1) << "ids compare case-sensitively";
  }
  // The list is gone; the item a row kept no longer names it.
  EXPECT_EQ(Kept->Parent(), nullptr);
  Kept->SetCurrent(true);
  EXPECT_FALSE(Kept->Current());
}

TEST(RunningAlertsGlobal, OneListPerOutputKind) {
  TkvMessageAlerts* Live = GetMessageAlerts(atLive);
  ASSERT_NE(Live, nullptr);
  EXPECT_EQ(GetMessageAlerts(atLive), Live);
  EXPECT_NE(GetMessageAlerts(atFoldBack), Live);
  EXPECT_NE(GetMessageAlerts(atAlt), nullptr);
  EXPECT_EQ(GetMessageAlerts(TkvAlertType(3)), nullptr);
  FreeMessageAlerts();
}

// The two plain functions reach the presentation's option and its message element.
TEST_F(RunningAlerts, TheOptionSwitchesTheLayersUse) {
  SetMessageAlertsEnabled(P, false, List.get());
  EXPECT_FALSE(MessageAlertsEnabled(P));
  EXPECT_FALSE(MessageAlertsEnabled(nullptr));
  SetMessageAlertsEnabled(P, true, List.get());
  EXPECT_TRUE(MessageAlertsEnabled(P));
  EXPECT_EQ(E->MessageAlerts(), List.get());
  P->SetOrUpdateMessageAlerts(nullptr);
  EXPECT_EQ(E->MessageAlerts(), nullptr);
}

// Without auto-removal a finished alert stays listed; switching it on removes it at once on the
// main thread.
TEST(RunningAlertsItems, AutoRemovalSwitchedOnRemovesTheFinished) {
  TkvMessageAlerts List;
  List.SetAutoRemoveFinishedMessages(false);
  List.AddMessageAlert(u"A", PlainTextToRTF(u"a"), 1, nullptr);
  List.AddMessageAlert(u"B", PlainTextToRTF(u"b"), -1, nullptr);
  Ref<IkvMessageAlertItemBase> Shown = List.GetNextMessage();
  ASSERT_EQ(Shown.get(), static_cast<IkvMessageAlertItemBase*>(List.ItemByID(u"A").get()));
  Shown->SetScrolling(true);
  Shown->FinishedScrolling();
  EXPECT_TRUE(List.ItemByID(u"A")->MessageFinished());
  List.GetNextMessage();
  EXPECT_EQ(List.Count(), 2) << "kept while auto-removal is off";
  EXPECT_EQ(List.CurrentMessage(), List.ItemByID(u"B"));
  int32_t Told = 0;
  List.SetOnChanged([&](TObject*) { ++Told; });
  List.SetAutoRemoveFinishedMessages(true);
  EXPECT_EQ(List.Count(), 1);
  EXPECT_EQ(List.IndexOfID(u"A"), -1);
  EXPECT_EQ(Told, 1);
  EXPECT_EQ(List.CurrentMessageRTF(), PlainTextToRTF(u"b"));
}
