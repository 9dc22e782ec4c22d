// The message-alert element on a small real list of running messages and a test clock: which
// element follows the list, the slide-in and slide-out and their reversal (across the 32-bit
// wrap of the tick count too), a message that scrolled through giving way to the next, the
// message's text, scrolling and tokens, and the slide's forwarding.
#include "LM.Presentations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FMX.Codecs.h"
#include "FMX.Surfaces.h"
#include "KV.AdvEditRTF.h"
#include "KV.AdvEditTextBuilder.h"
#include "KV.UndoStack.h"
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
using lmrtest::TextOf;
using lmrtest::TModelController;
using lmrtest::TTestMessageAlerts;

class TFullHDController : public lmrtest::TFullHDModelController {
 public:
  int32_t Count(const std::string& Name) const {
    int32_t N = 0;
    for (const std::string& C : CallNames()) N += C == Name;
    return N;
  }
};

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

// An alert that goes mid-transition, freed with its slide, freed alone, taken into an undo step
// or with its slide into one, gives its controller back the animation it raised.
TEST_F(Alerts, AnAlertGoingMidTransitionStopsItsAnimation) {
  enum TWay { SlideFreed, ElementFreed, IntoUndo, SlideIntoUndo };
  for (TWay Way : {SlideFreed, ElementFreed, IntoUndo, SlideIntoUndo}) {
    SCOPED_TRACE(Way);
    TkvSlide* S = AddSlide(P);
    Ref<IkvUndoStack> Stack;
    if (Way == IntoUndo || Way == SlideIntoUndo) {
      Stack = CreateUndoStack(P);
      P->InitUndoStackInfo(Stack);
      S->InitUndoStackInfo(Stack);
    }
    TkvSlideElement* A = NewAlert(S);
    TTestMessageAlerts Own;
    Own.Add(PlainTextToRTF(u"Car lights on"));
    SC.ClearCalls();
    A->UpdateMessageAlerts(&Own);
    PaintFrame(A);
    Clock.Advance(800);
    PaintFrame(A);
    A->RefreshMessageAlerts();
    ASSERT_TRUE(A->MessageTransitioning());
    ASSERT_TRUE(A->MessageAnimationStarted());
    ASSERT_EQ(SC.Count("StartAnimation"), 1);
    ASSERT_EQ(SC.Count("StopAnimation"), 0);
    switch (Way) {
      case SlideFreed: P->RemoveSlide(P->SlideList()->IndexOf(S)); break;
      case ElementFreed: S->ElementList()->DeleteElement(S->ElementList()->IndexOf(A)); break;
      case IntoUndo:
        S->BeginUndoLog(false, u"test-command", u"Command");
        S->ElementList()->DeleteElement(S->ElementList()->IndexOf(A));
        S->EndUndoLog();
        ASSERT_TRUE(Stack->CanUndo());
        EXPECT_FALSE(A->MessageAnimationStarted());
        break;
      case SlideIntoUndo:
        P->DeleteSlide(P->SlideList()->IndexOf(S));
        ASSERT_TRUE(Stack->CanUndo());
        EXPECT_FALSE(A->MessageAnimationStarted());
        break;
    }
    EXPECT_EQ(SC.Count("StopAnimation"), 1) << "the controller animates no longer";
    if (Stack) {
      Stack->Clear();
      Stack->SetOwner(nullptr);
      P->InitUndoStackInfo(nullptr);
    }
    EXPECT_EQ(SC.Count("StartAnimation"), 1);
    EXPECT_EQ(SC.Count("StopAnimation"), 1);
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

// ---------------------------------------------------------------------------------------------
// Painting on a real context (llvmpipe)
// ---------------------------------------------------------------------------------------------

namespace {

using lmrtest::TTestRenderer;
using lmrtest::TTestShowController;

constexpr int32_t W = 1920, H = 1080;

class TPaintController : public TTestShowController {
 public:
  explicit TPaintController(TTestRenderer* Renderer) : TTestShowController(Renderer) {
    FPresentationList = new TkvPresentationList(this);
    FTargetSize = TRect(0, 0, W, H);
    FActualTargetSize = FTargetSize;
    FDisplayMode = dmLive;
    if (RendererContext()) RendererContext()->Resize(float(W), float(H), 1);
    SetOutputSize(FTargetSize);
  }
  ~TPaintController() override { delete FPresentationList; }
  TkvPresentationList* List() const { return FPresentationList; }
  void SetOutputSize(const TRect& Value) override {
    TTestShowController::SetOutputSize(Value);
    if (RendererContext())
      RendererContext()->GetDims()->SetOutputSize(TkvVectorRectF(TPointF(0, 0), Value.Width(), Value.Height()));
  }
};

void SavePng(const std::vector<uint32_t>& Px, const char* Name) {
  namespace fs = std::filesystem;
  const fs::path Dir = fs::path(LMR_TEST_BINARY_DIR) / "test-output" / "model";
  fs::create_directories(Dir);
  TBitmapSurface Out(W, H);
  for (int32_t Y = 0; Y < H; ++Y) std::memcpy(Out.Scanline(Y), &Px[size_t(Y) * size_t(W)], size_t(W) * 4);
  EXPECT_TRUE(TBitmapCodecManager::SaveToFile(UTF8ToUTF16((Dir / Name).string()), Out.Data()));
}

// The rows and columns that hold ink (white text on black); empty (-1) without any.
struct TInk {
  int32_t Top = -1, Bottom = -1, Left = -1, Right = -1;
};

TInk InkBox(const std::vector<uint32_t>& Px) {
  TInk B;
  for (int32_t Y = 0; Y < H; ++Y)
    for (int32_t X = 0; X < W; ++X) {
      if (((Px[size_t(Y) * W + X] >> 8) & 0xFF) <= 128) continue;
      if (B.Top < 0) B.Top = Y;
      B.Bottom = Y;
      B.Left = B.Left < 0 ? X : std::min(B.Left, X);
      B.Right = std::max(B.Right, X);
    }
  return B;
}

class AlertPaint : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Renderer.FContext);
    P = SC.List()->CreatePresentation(ptSong);
    Global = P->Themes()->CreatePresentation(ptSongTheme);
    Global->SetUID(u"GLOBAL");
  }
  TkvSlideElement* NewAlert() {
    TkvSlideElement* A = TkvPresentationsLoaderOps::CreateTextElement(AddSlide(P), u"MESSAGE_ALERT");
    const String Style = TextStyleKey(600);
    A->SetStylePropertyValue(Style, u"Font_Name", dtStr, Variant(String(u"DejaVu Sans")));
    A->SetStylePropertyValue(Style, u"Font_Size", dtNumeric, Variant(0.05));
    A->SetStylePropertyValue(Style, u"Font_Color", dtInt, Variant(0xFFFFFF));
    A->SetTextAutoSize(tasText);
    return A;
  }
  // Lays the alert's new text out, as the prepare pass does: auto-sized (which settles how it
  // scrolls), then rendered.
  void Prepare(TkvSlideElement* A) {
    A->Slide()->AutoSizeTextElements();
    A->ForegroundPainter()->InitResourceData();
    TkvTextResource* T = TextOf(A);
    ASSERT_TRUE(T->ExistingResourceData()->Prepare(false, A, T));
  }
  std::vector<uint32_t> Frame(TkvSlideElement* A) {
    return Renderer.Render(W, H, 0xFF000000, [&] { A->Paint(); });
  }

  TTestClock Clock{5000};
  TTestMessageAlerts List;
  TTestRenderer Renderer;
  TPaintController SC{&Renderer};
  TkvPresentation* P = nullptr;
  TkvPresentation* Global = nullptr;
};

}  // namespace

// The painter starts the clock once the text is laid out and moves the alert in from its edge:
// at the bottom it rises into place, at the top it comes down.
TEST_F(AlertPaint, TheAlertSlidesInFromItsEdge) {
  // How long into the slide-in the frame is taken: the text stands at the top of its element, so
  // from above it shows only near the end.
  struct Case {
    int32_t Location;
    uint32_t Ms;
  } Cases[] = {{2, 100}, {0, 400}};
  for (const Case& C : Cases) {
    const int32_t Location = C.Location;
    SCOPED_TRACE(Location);
    Global->SetGlobalStylePropertyValue(u"P", u"Message_Attributes", u"Location", dtByte, Variant(Location));
    List.Add(PlainTextToRTF(u"Car lights on: ABC 123"), dtStatic, aepaCenter);
    TkvSlideElement* A = NewAlert();
    A->UpdateMessageAlerts(&List);
    Prepare(A);
    ASSERT_TRUE(A->WantMessageTimer());
    EXPECT_EQ(InkBox(Frame(A)).Top, -1) << "out of sight as the clock starts";
    EXPECT_FALSE(A->WantMessageTimer());
    EXPECT_EQ(A->MessageTranStart(), HighResTickCount());

    Clock.Advance(C.Ms);
    const std::vector<uint32_t> Half = Frame(A);
    const TInk Moving = InkBox(Half);
    if (Location == 2) SavePng(Half, "text-alert.png");
    Clock.Advance(1600 - C.Ms);
    const TInk Placed = InkBox(Frame(A));
    ASSERT_GE(Placed.Top, 0);
    ASSERT_GE(Moving.Top, 0) << "part of the text shows half way";
    const int32_t Height = int32_t(std::lround(A->ScreenDims().Height));
    const int32_t D = Height - int32_t(std::lround(Height * EaseOutSine4(float(C.Ms) / 1600)));
    if (Location == 2) {
      EXPECT_NEAR(Moving.Top - Placed.Top, D, 1);
      EXPECT_GT(Placed.Bottom, H - Height);
    } else {
      EXPECT_NEAR(Placed.Bottom - Moving.Bottom, D, 1);
      EXPECT_LT(Placed.Top, Height);
    }
    A->RefreshMessageAlerts();
    EXPECT_FALSE(A->MessageTransitioning());
    A->UpdateMessageAlerts(nullptr);
    List.Remove(List.Current());
  }
}

// Once in place a scrolling message runs in from the right edge, one screen width per period
// of the message speed, and completes when it has left on the left.
TEST_F(AlertPaint, AScrollingMessageRunsAcrossOnceInPlace) {
  List.Add(PlainTextToRTF(u"Car lights on"), dtScrolling);
  TkvSlideElement* A = NewAlert();
  A->SetScrollSpeed(50);
  A->UpdateMessageAlerts(&List);
  Prepare(A);
  Frame(A);
  Clock.Advance(1600);
  Frame(A);
  A->RefreshMessageAlerts();
  ASSERT_FALSE(A->MessageTransitioning());
  EXPECT_EQ(A->ScrollDir(), kvHorz);
  EXPECT_EQ(InkBox(Frame(A)).Left, -1) << "it starts beyond the right edge";
  EXPECT_TRUE(A->Scrolling());
  Clock.Advance(4000);
  const TInk Running = InkBox(Frame(A));
  EXPECT_GE(Running.Left, 960);
  EXPECT_LT(Running.Left, 1000);
  EXPECT_FALSE(A->ScrollCompleted());
  Clock.Advance(8000 * 2);
  EXPECT_EQ(InkBox(Frame(A)).Left, -1);
  EXPECT_TRUE(A->ScrollCompleted()) << "gone past the left edge";
  EXPECT_FALSE(A->Scrolling());
}

// In a theme the alert passes the message to the alerts that follow it and keeps its own text.
TEST_F(Alerts, AThemesAlertPassesTheMessageToItsChildren) {
  TkvPresentation* Theme = P->Themes()->CreatePresentation(ptSongTheme);
  TkvSlideElement* ThemeAlert = NewAlert(AddSlide(Theme));
  TextOf(ThemeAlert)->SetPlainText(u"theme sample");
  E->SetMasterElement(ThemeAlert);
  ASSERT_EQ(ThemeAlert->ChildElements().size(), 1u);
  auto Item = MakeRef<lmrtest::TTestMessageAlertItem>(PlainTextToRTF(u"Car lights on"), dtStatic);
  ThemeAlert->ApplyMessageAlertText(Item->RTF(), Item.get());
  EXPECT_EQ(TextOf(E)->PlainText(), u"Car lights on");
  EXPECT_TRUE(E->IsMasterOverride(mofText));
  EXPECT_EQ(TextOf(ThemeAlert)->PlainText(), u"theme sample");
  E->SetMasterElement(nullptr);
}
