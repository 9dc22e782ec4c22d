// The text's threads at once: edits on one thread, prepares on the controller's prepare thread,
// renders on the text renderer thread and the result timer on its own, on a real GL context.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "KV.Context.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.SlideElementText.h"
#include "LM.TokenData.h"
#include "ModelTestSupport.h"
#include "TestShowController.h"
#include "TestWait.h"

namespace {

std::unique_ptr<TaeTextData> Line(const String& Text) {
  TaeTextAttributes A;
  A.SetFont(u"DejaVu Sans");
  A.SetSize(40);
  A.SetColor(0xFFFFFF);
  auto D = std::make_unique<TaeTextData>();
  TaeRawParagraph* P = D->NewParagraph(-1, paNew);
  P->AppendText(Text, &A, false);
  P->RunAttributeList().GetRunAttributes(0)->Assign(A);
  return D;
}

// A recording controller with a presentation list painting through Renderer at 1280 x 720.
class TController : public lmrtest::TTestShowController {
 public:
  explicit TController(lmrtest::TTestRenderer* Renderer) : TTestShowController(Renderer) {
    FPresentationList = new TkvPresentationList(this);
    FTargetSize = FActualTargetSize = TRect(0, 0, 1280, 720);
    RendererContext()->Resize(1280, 720, 1);
    SetOutputSize(FTargetSize);
  }
  ~TController() override { delete FPresentationList; }
  TkvPresentationList* List() const { return FPresentationList; }
};

template <typename F>
void Under(TkvShowControllerBase& SC, F&& Fn) {
  TkvShowControllerLock L(&SC);
  Fn();
}

}  // namespace

TEST(TextResourceThreads, EditsPreparesTheRendererThreadAndItsTimerAtOnce) {
  lmrtest::TTestRenderer Renderer;
  ASSERT_TRUE(Renderer.FContext);
  TController SC(&Renderer);
  SC.FDisplayMode = dmLive;
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  TkvSlide* S = lmrtest::AddSlide(P);
  TkvSlideElement* E = TkvPresentationsLoaderOps::CreateTextElement(S, u"LYRICS");
  auto* T = dynamic_cast<TkvTextResource*>(E->ForegroundPainter()->Resource());
  ASSERT_NE(T, nullptr);
  T->SetTextFromTextData(*Line(u"Verse 0"));
  E->ForegroundPainter()->InitResourceData();
  TkvTextResourceData* Data = T->ExistingResourceData();
  ASSERT_NE(Data, nullptr);

  std::atomic<int32_t> Threaded{0};
  SC.OnPrepare = [&] {
    if (!Data->Prepare(true, E, T)) ++Threaded;
  };
  ASSERT_TRUE(SC.PrepareOnce());
  std::atomic<bool> Stop{false};
  std::thread Editor([&] {
    for (int32_t I = 1; I <= 200; ++I) {
      T->SetTextFromTextData(*Line(u"Verse " + IntToStr(I)));
      std::this_thread::yield();
    }
    Stop = true;
  });
  while (!Stop) ASSERT_TRUE(SC.PrepareOnce());
  Editor.join();
  // The editor may have finished before the loop prepared at all: the last edit is prepared
  // here then, with the old texture still shown, so it goes to the thread too.
  ASSERT_TRUE(SC.PrepareOnce());
  EXPECT_GT(Threaded.load(), 0) << "some renders went to the text renderer thread";
  // Settles on the last text: the thread's last result is taken, no render waits.
  ASSERT_TRUE(lmrtest::WaitUntil([&] {
    SC.PrepareOnce();
    return Data->Prepared() && Data->TextureValid() && !T->WaitingOnThread();
  }));
  EXPECT_EQ(T->PlainText(), u"Verse 200");
  SC.OnPrepare = nullptr;
  Data->FreeResourceData();
  EXPECT_TRUE(T->ThreadDone()->IsSet());
}

// Edits faster than the text renderer thread renders: only the newest waiting snapshot is kept,
// so however many renders are asked for, no more than one snapshot waits beside the one being
// rendered and the one parked (each holds the text's shared scrolling state, which counts
// them). Once the thread is done, its result has the live text's inputs and is taken as it is.
TEST(TextResourceThreads, OnlyTheNewestWaitingSnapshotIsRendered) {
  lmrtest::TTestRenderer Renderer;
  ASSERT_TRUE(Renderer.FContext);
  TController SC(&Renderer);
  SC.FDisplayMode = dmLive;
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  TkvSlide* S = lmrtest::AddSlide(P);
  TkvSlideElement* E = TkvPresentationsLoaderOps::CreateTextElement(S, u"LYRICS");
  auto* T = dynamic_cast<TkvTextResource*>(E->ForegroundPainter()->Resource());
  ASSERT_NE(T, nullptr);
  // Long enough that laying it out takes far longer than taking a snapshot of it.
  auto Long = [](int32_t Verse) {
    auto D = Line(u"Verse " + IntToStr(Verse));
    for (int32_t I = 0; I < 150; ++I)
      D->NewParagraph(-1, paPrior)
          ->AppendText(u"Amazing grace, how sweet the sound that saved a wretch", nullptr, false);
    return D;
  };
  T->SetTextFromTextData(*Long(0));
  E->ForegroundPainter()->InitResourceData();
  TkvTextResourceData* Data = T->ExistingResourceData();
  ASSERT_TRUE(Data->Prepare(false, E, T)) << "the first render is synchronous";
  auto* Scroll = dynamic_cast<TInterfacedObject*>(T->SharedData()->FTextScrollData.get());
  ASSERT_NE(Scroll, nullptr);
  const int32_t Alone = Scroll->RefCount();
  int32_t Most = Alone;
  for (int32_t Verse = 1; Verse <= 30; ++Verse) {
    T->SetTextFromTextData(*Long(Verse));
    T->RequestThreadRender();
    Most = std::max(Most, Scroll->RefCount());
  }
  EXPECT_LE(Most, Alone + 3) << "snapshots were queued instead of replaced";
  EXPECT_GT(Most, Alone) << "the thread had work";
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return !T->WaitingOnThread(); }));
  EXPECT_TRUE(T->ThreadDone()->IsSet());
  EXPECT_LE(Scroll->RefCount(), Alone + 1) << "only the parked result is left";
  // The parked result is the newest text: taken as the live text without another render.
  const int64_t Revision = Data->Revision();
  ASSERT_TRUE(Data->Prepare(false, E, T));
  EXPECT_FALSE(T->WaitingOnThread()) << "no further render was needed";
  EXPECT_EQ(Data->Revision(), Revision + 1);
  EXPECT_TRUE(Data->TextureValid());
  EXPECT_EQ(Scroll->RefCount(), Alone);
}

// Two threads updating the styles after an invalidation: the controller's and the resource's
// locks, taken together, let exactly one of them apply the styles.
TEST(TextResourceThreads, OneOfTwoThreadsAppliesInvalidatedStyles) {
  lmrtest::TTestRenderer Renderer;
  ASSERT_TRUE(Renderer.FContext);
  TController SC(&Renderer);
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  TkvSlide* S = lmrtest::AddSlide(P);
  TkvSlideElement* E = TkvPresentationsLoaderOps::CreateTextElement(S, u"LYRICS");
  auto* T = dynamic_cast<TkvTextResource*>(E->ForegroundPainter()->Resource());
  ASSERT_NE(T, nullptr);
  auto D = std::make_unique<TaeTextData>();
  TaeRawParagraph* Para = D->NewParagraph(-1, paNew);
  Para->AppendText(u"Amazing grace", nullptr, false);
  Para->SetTemplateStyleNo(101);
  T->SetTextFromTextData(*D);
  ASSERT_TRUE(T->UpdateTextStyles(E));
  for (int32_t Round = 0; Round < 20; ++Round) {
    T->InvalidateTextStyles();
    std::atomic<int32_t> Applied{0};
    std::thread A([&] { Applied += T->UpdateTextStyles(E); });
    std::thread B([&] { Applied += T->UpdateTextStyles(E); });
    A.join();
    B.join();
    EXPECT_EQ(Applied.load(), 1) << Round;
  }
}

// A resource destroyed right after it handed a render to its thread joins the thread first, so
// the thread never renders a freed resource (the sanitizer builds watch it).
TEST(TextResourceThreads, DestroyedRightAfterHandingARenderToItsThread) {
  for (int32_t I = 0; I < 1000; ++I) {
    auto R = std::make_unique<TkvTextResource>();
    R->SetTextFromTextData(*Line(u"Quick"));
    R->RequestThreadRender();
  }
}

// Token values changing on one thread while the slide's prepare pass merges them into its texts
// on the prepare thread and the texts render on their own threads; the editor's merges and the
// output's edit-mode switches come in between. The set's lock is taken before a text's
// everywhere, so nothing deadlocks (the sanitizer builds watch the rest), and the texts settle
// on the last value.
TEST(TextResourceThreads, TokenValuesChangeWhileTheSlideMergesAndRendersThem) {
  lmrtest::TTestRenderer Renderer;
  ASSERT_TRUE(Renderer.FContext);
  TController SC(&Renderer);
  SC.FDisplayMode = dmLive;
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  TkvTokenData* Tokens = P->TokenData();
  TkvTokenItem Speaker;
  Speaker.UID = u"SPEAKER";
  Speaker.Name = u"Speaker";
  Tokens->AddUpdate(Speaker);
  TkvTokenItem Clock;
  Clock.UID = u"CLOCK";
  Clock.Name = u"Clock";
  Clock.TokenType = ttClock;
  Clock.Format = u"HH:NN";
  Tokens->AddUpdate(Clock);
  Tokens->SetEditMode(temDisplay);
  TkvSlide* S = lmrtest::AddSlide(P);
  std::vector<TkvTextResource*> Texts;
  for (int32_t I = 0; I < 3; ++I) {
    TkvSlideElement* E = TkvPresentationsLoaderOps::CreateTextElement(S, u"TEXT" + IntToStr(I));
    auto Doc = Line(u"Now: ");
    Doc->AppendImmutable(itTagText, u"Speaker", u"SPEAKER", nullptr);
    if (I == 0) Doc->AppendImmutable(itTagText, u"Clock", u"CLOCK", nullptr);
    auto* T = dynamic_cast<TkvTextResource*>(E->ForegroundPainter()->Resource());
    ASSERT_NE(T, nullptr);
    T->SetTextFromTextData(*Doc);
    Texts.push_back(T);
  }
  S->InitResourceData();
  S->AquireResourceData();
  SC.OnPrepare = [&] { S->PrepareSlide(true); };
  ASSERT_TRUE(SC.PrepareOnce());

  std::atomic<bool> Stop{false};
  std::thread Values([&] {
    for (int32_t I = 1; I <= 200; ++I) {
      Tokens->UpdateTokenValue(Variant(String(u"SPEAKER")), Variant(u"Name " + IntToStr(I)));
      // The editor's own merges and parses hold the controller, as its commands do.
      TkvTextResource* T = Texts[size_t(I) % Texts.size()];
      if (I % 3 == 0) Under(SC, [T] { T->MergeTokens(); });
      if (I % 5 == 0) Under(SC, [T] { T->ParseTokens(); });
      if (I % 7 == 0) {
        Tokens->Lock();
        Tokens->SetEditMode(I % 2 ? temEdit : temDisplay);
        Tokens->UnLock();
      }
      std::this_thread::yield();
    }
    Tokens->Lock();
    Tokens->SetEditMode(temDisplay);
    Tokens->UnLock();
    Stop = true;
  });
  while (!Stop) ASSERT_TRUE(SC.PrepareOnce());
  Values.join();
  ASSERT_TRUE(lmrtest::WaitUntil([&] {
    SC.PrepareOnce();
    for (TkvTextResource* T : Texts)
      if (!T->Prepared() || T->WaitingOnThread() || T->PlainText().rfind(u"Now: Name 200", 0) != 0) return false;
    return true;
  }));
  SC.OnPrepare = nullptr;
  S->ReleaseResourceData();
}

// The text's prepared flag and its tokens-parsed flag are read without the text's lock by the
// painters and the prepare pass of many threads while one thread marks the text prepared and
// unprepared under the lock (as its data's preparation does) and another marks the tokens
// parsed under the lock and cleared without it (as the parse and the data's unprepare do). The
// thread sanitizer runs this; every reader sees only values that were written, and the last.
TEST(TextResourceThreads, ThePreparedAndTokenFlagsAreReadByManyThreadsWhileSetAndCleared) {
  lmrtest::TModelController SC;
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  TkvSlide* S = lmrtest::AddSlide(P);
  TkvSlideElement* E = TkvPresentationsLoaderOps::CreateTextElement(S, u"LYRICS");
  auto* T = dynamic_cast<TkvTextResource*>(E->ForegroundPainter()->Resource());
  ASSERT_NE(T, nullptr);
  constexpr int Readers = 8, Rounds = 20000;
  std::atomic<int> Reading{0};
  std::atomic<bool> Done{false};
  std::vector<std::thread> Threads;
  for (int R = 0; R < Readers; ++R)
    Threads.emplace_back([&] {
      Reading.fetch_add(1);
      while (!Done.load()) {
        const bool Prepared = T->Prepared(), Tokens = T->TokensInited();
        (void)Prepared;
        (void)Tokens;
      }
    });
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return Reading.load() == Readers; }));
  std::thread Preparer([&] {
    for (int I = 0; I < Rounds; ++I) {
      T->Lock();
      T->SetPrepared(I % 2 == 0);
      T->UnLock();
    }
    T->Lock();
    T->SetPrepared(true);
    T->UnLock();
  });
  std::thread Parser([&] {
    for (int I = 0; I < Rounds; ++I) {
      T->Lock();
      T->SetTokensInited(true);
      T->UnLock();
      T->SetTokensInited(false);
    }
  });
  Preparer.join();
  Parser.join();
  Done = true;
  for (std::thread& Th : Threads) Th.join();
  EXPECT_TRUE(T->Prepared());
  EXPECT_FALSE(T->TokensInited());
}
