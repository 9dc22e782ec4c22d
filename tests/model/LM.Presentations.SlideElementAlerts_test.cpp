// The message-alert element on a small real list of running messages and a test clock: which
// element follows the list, the slide-in and slide-out and their reversal (across the 32-bit
// wrap of the tick count too), a message that scrolled through giving way to the next, the
// message's text, scrolling and tokens, and the slide's forwarding.
#include "LM.Presentations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "KV.AdvEditRTF.h"
#include "KV.AdvEditTextBuilder.h"
#include "LM.MessageAlertsBase.h"
#include "LM.PresentationsDefaults.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.PresentationsUtils.h"
#include "LM.SlideElementText.h"
#include "LM.TokenData.h"
#include "ModelTestSupport.h"
#include "System.Clock.h"
#include "TestMessageAlerts.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TModelController;
using lmrtest::TTestMessageAlerts;

class TFullHDController : public TModelController {
 public:
  TFullHDController() {
    FTargetSize = TRect(0, 0, 1920, 1080);
    FActualTargetSize = FTargetSize;
    SetOutputSize(FTargetSize);
  }
  int32_t Count(const std::string& Name) const {
    int32_t N = 0;
    for (const std::string& C : CallNames()) N += C == Name;
    return N;
  }
};

TkvTextResource* TextOf(TkvSlideElement* E) {
  return dynamic_cast<TkvTextResource*>(E->ForegroundPainter()->Resource());
}

class Alerts : public ::testing::Test {
 protected:
  void SetUp() override {
    P = SC.List()->CreatePresentation(ptSong);
    Global = P->Themes()->CreatePresentation(ptSongTheme);
    Global->SetUID(u"GLOBAL");
    E = NewAlert(AddSlide(P));
  }
  TkvSlideElement* NewAlert(TkvSlide* S) {
    TkvSlideElement* A = TkvPresentationsLoaderOps::CreateTextElement(S, u"MESSAGE_ALERT");
    A->SetStylePropertyValue(TextStyleKey(600), u"Font_Name", dtStr, Variant(String(u"DejaVu Sans")));
    return A;
  }
  // What the painter does each frame: the clock starts once the new text is laid out, and the
  // progress follows the clock. Answers the offset of an element H pixels high.
  int32_t PaintFrame(TkvSlideElement* A, int32_t H = 100) {
    if (A->WantMessageTimer()) A->StartMessageTimer();
    return A->MessageAlertOffset(H);
  }
  // Attached and slid fully in.
  void ShowFully(TkvSlideElement* A) {
    A->UpdateMessageAlerts(&List);
    PaintFrame(A);
    Clock.Advance(1600);
    PaintFrame(A);
    A->RefreshMessageAlerts();
    ASSERT_TRUE(A->MessageShowing());
    ASSERT_FALSE(A->MessageTransitioning());
  }

  TTestClock Clock{5000};
  TTestMessageAlerts List;
  TFullHDController SC;
  TkvPresentation* P = nullptr;
  TkvPresentation* Global = nullptr;
  TkvSlideElement* E = nullptr;
};

}  // namespace

TEST_F(Alerts, OnlyTheAlertElementWithATextFollowsTheList) {
  List.Add(PlainTextToRTF(u"Car lights on"));
  TkvSlideElement* Content = TkvPresentationsLoaderOps::CreateTextElement(E->Slide(), u"CONTENT");
  Content->UpdateMessageAlerts(&List);
  Content->RefreshMessageAlerts();
  EXPECT_EQ(Content->MessageAlerts(), nullptr);
  EXPECT_FALSE(Content->MessageTransitioning());
  EXPECT_EQ(List.GetNextCalls(), 0);

  E->ForegroundPainter()->SetResource(nullptr);
  ASSERT_FALSE(E->HasText());
  E->UpdateMessageAlerts(&List);
  EXPECT_EQ(E->MessageAlerts(), &List) << "attached all the same";
  EXPECT_EQ(List.GetNextCalls(), 0) << "without a text the list is not asked";
  EXPECT_FALSE(E->MessageShowing());
}

// The whole course of a message from either edge: waiting for its text, sliding in, shown,
// sliding out, reset; one animation stop for each start.
TEST_F(Alerts, AMessageSlidesInFromItsEdgeAndOutAgain) {
  for (int32_t Location : {2, 0}) {
    SCOPED_TRACE(Location);
    Global->SetGlobalStylePropertyValue(u"P", u"Message_Attributes", u"Location", dtByte, Variant(Location));
    const int32_t Sign = Location == 0 ? -1 : 1;
    TkvSlideElement* A = NewAlert(AddSlide(P));
    TTestMessageAlerts Own;
    Own.Add(PlainTextToRTF(u"Car lights on"));
    SC.ClearCalls();

    A->UpdateMessageAlerts(&Own);
    EXPECT_EQ(TextOf(A)->PlainText(), u"Car lights on");
    EXPECT_FLOAT_EQ(A->Width(), 1) << "the full width";
    EXPECT_GT(A->Height(), 0);
    EXPECT_FLOAT_EQ(A->Y(), Location == 0 ? 0 : 1 - A->Height());
    EXPECT_TRUE(A->MessageShowing());
    EXPECT_TRUE(A->MessageTransitioning());
    EXPECT_TRUE(A->WantMessageTimer());
    EXPECT_FALSE(A->Hidden());
    EXPECT_EQ(A->MessageAlertOffset(100), Sign * 100) << "waiting for the text, it stays out of sight";

    EXPECT_EQ(PaintFrame(A), Sign * 100);
    Clock.Advance(800);
    EXPECT_EQ(PaintFrame(A), Sign * (100 - int32_t(std::lround(100 * EaseOutSine4(0.5f)))));
    Clock.Advance(800);
    EXPECT_EQ(PaintFrame(A), 0);
    EXPECT_EQ(A->MessageTranPercent(), 1.0f);
    A->RefreshMessageAlerts();
    EXPECT_FALSE(A->MessageTransitioning());
    A->RefreshMessageAlerts();
    EXPECT_EQ(SC.Count("StartAnimation"), 1);
    EXPECT_EQ(SC.Count("StopAnimation"), 1);

    Own.SetVisible(false);
    A->RefreshMessageAlerts();
    EXPECT_FALSE(A->MessageShowing());
    EXPECT_TRUE(A->MessageTransitioning());
    EXPECT_EQ(A->MessageTranPercent(), 0);
    EXPECT_EQ(A->MessageTranStart(), HighResTickCount());
    Clock.Advance(800);
    EXPECT_EQ(PaintFrame(A), Sign * int32_t(std::lround(100 * EaseInSine4(0.5f))));
    Clock.Advance(800);
    EXPECT_EQ(PaintFrame(A), Sign * 100);
    EXPECT_EQ(Own.Resets(), 0);
    A->RefreshMessageAlerts();
    EXPECT_FALSE(A->MessageTransitioning());
    EXPECT_TRUE(A->Hidden());
    EXPECT_EQ(A->ScrollDir(), kvNone);
    EXPECT_EQ(Own.Resets(), 1) << "the list moves on once the message is out";
    EXPECT_EQ(SC.Count("StartAnimation"), 2);
    EXPECT_EQ(SC.Count("StopAnimation"), 2);
    A->UpdateMessageAlerts(nullptr);
  }
}

// Hiding part way into a slide-in mirrors it: the progress becomes 1 - p and the clock counts
// the rest of the slide-in as already spent of the slide-out, also where the 32-bit tick count
// wraps in between.
TEST_F(Alerts, HidingInMidSlideInReversesFromTheMirroredPoint) {
  struct Case {
    const char* Name;
    uint64_t Start;
    uint64_t Before;
    float Percent;
    uint32_t Elapsed;
  } Cases[] = {
      {"480 ms in", 5000, 480, 1 - EaseOutSine4(0.3f), 1120},
      {"across the wrap", (uint64_t(1) << 32) - 200, 480, 1 - EaseOutSine4(0.3f), 1120},
      {"the clock starting just before the wrap", (uint64_t(1) << 32) - 1, 480, 1 - EaseOutSine4(0.3f), 1120},
      {"past its end but not yet ended", (uint64_t(1) << 32) - 1000, 2000, 0, 0},
  };
  auto Item = List.Add(PlainTextToRTF(u"Nursery: 123"));
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    List.SetVisible(true);
    TkvSlideElement* A = NewAlert(AddSlide(P));
    Clock.Set(C.Start);
    A->UpdateMessageAlerts(&List);
    PaintFrame(A);
    Clock.Advance(C.Before);
    PaintFrame(A);
    List.SetVisible(false);
    A->RefreshMessageAlerts();
    EXPECT_FALSE(A->MessageShowing());
    EXPECT_FLOAT_EQ(A->MessageTranPercent(), C.Percent);
    EXPECT_EQ(A->MessageElapsedMs(HighResTickCount()), C.Elapsed);
    Clock.Advance(1600 - C.Elapsed);
    EXPECT_EQ(PaintFrame(A), 100) << "out exactly at the end of the slide-out";
    A->RefreshMessageAlerts();
    EXPECT_FALSE(A->MessageTransitioning());
    EXPECT_TRUE(A->Hidden());
    A->UpdateMessageAlerts(nullptr);
  }
}

TEST_F(Alerts, SwitchedOffInTheOptionsTheAlertHidesAndSlidesOut) {
  List.Add(PlainTextToRTF(u"Car lights on"));
  ShowFully(E);
  const int32_t Calls = List.GetNextCalls();
  P->SetMessageAlertOptionEnabled(false);
  E->RefreshMessageAlerts();
  EXPECT_EQ(List.GetNextCalls(), Calls) << "the list is not asked";
  EXPECT_TRUE(E->Hidden());
  EXPECT_FALSE(E->MessageShowing());
  EXPECT_TRUE(E->MessageTransitioning());
  EXPECT_EQ(E->MessageTranPercent(), 0);
  Clock.Advance(1600);
  PaintFrame(E);
  E->RefreshMessageAlerts();
  EXPECT_FALSE(E->MessageTransitioning());
  EXPECT_EQ(List.Resets(), 1);
}

// The same showing of a message keeps its text; a new showing puts it in again.
TEST_F(Alerts, ANewInstanceOfTheMessageIsAppliedAgain) {
  auto Item = List.Add(PlainTextToRTF(u"First text"));
  ShowFully(E);
  EXPECT_EQ(E->LastMessageAlert(), Item->InstanceID());
  Item->SetRTF(PlainTextToRTF(u"Second text"));
  E->RefreshMessageAlerts();
  EXPECT_EQ(TextOf(E)->PlainText(), u"First text");
  Item->Renew();
  E->RefreshMessageAlerts();
  EXPECT_EQ(TextOf(E)->PlainText(), u"Second text");
  EXPECT_TRUE(Item->Scrolling());

  // Without a message the element empties its text once.
  List.Remove(Item);
  E->RefreshMessageAlerts();
  EXPECT_EQ(E->LastMessageAlert(), E->NoMessageAlert());
  EXPECT_EQ(TextOf(E)->PlainText(), u"");
}

// A message that has run through gives way to the next without a transition, and keeps the
// token values it was shown with.
TEST_F(Alerts, AMessageThatScrolledThroughGivesWayToTheNext) {
  auto First = List.Add(PlainTextToRTF(u"First message"), dtScrolling);
  auto Second = List.Add(PlainTextToRTF(u"Second message"), dtScrolling);
  TkvTokenItem Room;
  Room.UID = u"Room";
  Room.Name = u"Room";
  Room.Value = Variant(String(u"101"));
  First->TokenData()->AddUpdate(Room);
  ShowFully(E);
  ASSERT_EQ(TextOf(E)->PlainText(), u"First message");
  ASSERT_TRUE(P->TokenData()->ValueExists(u"Room"));
  P->TokenData()->UpdateTokenValue(Variant(String(u"Room")), Variant(String(u"202")));
  const int32_t Starts = SC.Count("StartAnimation");

  E->SetScrollCompleted(true);
  E->RefreshMessageAlerts();
  EXPECT_EQ(First->FinishedCount(), 1);
  EXPECT_EQ(List.Current(), Second);
  EXPECT_EQ(TextOf(E)->PlainText(), u"Second message");
  EXPECT_TRUE(E->MessageChanged()) << "the painter restarts the scrolling";
  EXPECT_FALSE(E->ScrollCompleted());
  EXPECT_FALSE(E->MessageTransitioning()) << "no transition between messages";
  EXPECT_EQ(SC.Count("StartAnimation"), Starts);
  TkvTokenItem* Kept = First->TokenData()->FindTokenItem(u"Room");
  ASSERT_NE(Kept, nullptr);
  EXPECT_EQ(VarToStr(Kept->Value), u"202");
  EXPECT_FALSE(P->TokenData()->ValueExists(u"Room")) << "the presentation shows the second message's tokens";
}

// The display type becomes the text's scrolling, a static message keeps its alignment, and the
// text is one line in the alert's style whatever the message holds.
TEST_F(Alerts, TheMessageTextIsOneLineScrollingByItsDisplayType) {
  struct Case {
    const char* Name;
    TkvMessageAlertDisplayType Display;
    int32_t Alignment;
    TaeTextScrollType Scroll;
    TaeParagraphAlignment Paragraph;
  } Cases[] = {
      {"static, right", dtStatic, aepaRight, tstStatic, aepaRight},
      {"scrolling", dtScrolling, aepaRight, tstScrolling, aepaLeft},
      {"scroll if needed", dtScrollIfNeeded, aepaCenter, tstScrollIfNeeded, aepaLeft},
      {"a damaged display type", TkvMessageAlertDisplayType(7), aepaCenter, tstStatic, aepaCenter},
      {"a damaged alignment", dtStatic, 9, tstStatic, aepaLeft},
  };
  const String RTF = PlainTextToRTF(u"Welcome\r\nto the service\r\ntoday");
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto Item = MakeRef<lmrtest::TTestMessageAlertItem>(RTF, C.Display, C.Alignment);
    E->ApplyMessageAlertText(Item->RTF(), Item.get());
    TkvTextResource* T = TextOf(E);
    EXPECT_EQ(E->TextScrolling(), C.Scroll);
    EXPECT_TRUE(E->IsMasterOverride(mofText));
    TaeTextData* D = T->LockTextData();
    EXPECT_EQ(D->ParagraphCount(), 1);
    for (int32_t I = 0; I < D->ParagraphCount(); ++I) {
      EXPECT_EQ(D->Paragraphs(I)->ParagraphAttributes().TemplateStyle(), 600);
      EXPECT_EQ(D->Paragraphs(I)->ParagraphAttributes().Alignment(), C.Paragraph);
    }
    const Ref<IkvTextScrollingData> Scroll = T->SharedData()->FTextScrollData;
    T->UnLockTextData();
    ASSERT_TRUE(Scroll);
    EXPECT_EQ(Scroll->TextScrolling(), C.Scroll);
    EXPECT_TRUE(Scroll->TextChanged());
    EXPECT_EQ(P->TokenData()->EditMode(), temDisplay);
  }
  E->ApplyMessageAlertText(PlainTextToRTF(String()), nullptr);
  EXPECT_EQ(E->TextScrolling(), tstScrolling) << "without a message the empty text scrolls";
}

// Every cut of a message's rich text is taken without a fault (the sanitizer build checks the
// memory).
TEST_F(Alerts, EveryTruncationOfAMessagesRichTextIsTaken) {
  TaeTextBuilder Builder;
  Builder.BoldOn();
  Builder.AddText(u"Parking lot: ");
  Builder.BoldOff();
  Builder.Color(0x00FF00);
  Builder.AddText(u"lights on \u00e9\u4e2d");
  Builder.NewLine();
  Builder.AddText(u"second line {\\ }");
  const String RTF = Builder.RTF();
  ASSERT_GT(RTF.size(), 40u);
  auto Item = MakeRef<lmrtest::TTestMessageAlertItem>(RTF, dtScrolling);
  for (size_t N = 0; N <= RTF.size(); ++N) {
    E->ApplyMessageAlertText(RTF.substr(0, N), Item.get());
    TaeTextData* D = TextOf(E)->LockTextData();
    const int32_t Paragraphs = D->ParagraphCount();
    TextOf(E)->UnLockTextData();
    ASSERT_EQ(Paragraphs, 1) << N;
  }
  EXPECT_EQ(TextOf(E)->PlainText(), u"Parking lot: lights on \u00e9\u4e2d second line {\\ }");
}

TEST_F(Alerts, TheSlidePassesTheListToItsAlertAndRefreshesIt) {
  List.Add(PlainTextToRTF(u"Car lights on"));
  TkvSlide* S = E->Slide();
  TkvSlideElement* Content = TkvPresentationsLoaderOps::CreateTextElement(S, u"CONTENT");
  S->UpdateMessageAlerts(&List);
  EXPECT_EQ(E->MessageAlerts(), &List);
  EXPECT_EQ(Content->MessageAlerts(), nullptr);
  EXPECT_TRUE(E->MessageShowing());
  PaintFrame(E);
  Clock.Advance(1600);
  PaintFrame(E);
  S->RefereshMessageAlerts();
  EXPECT_FALSE(E->MessageTransitioning());
}
