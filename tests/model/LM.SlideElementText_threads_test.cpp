// The text's threads at once: edits on one thread, prepares on the controller's prepare thread,
// renders on the text renderer thread and the result timer on its own, on a real GL context.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "KV.Context.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.SlideElementText.h"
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
class TController : public lmrtest::TCollectorDrain, public lmrtest::TTestShowController {
 public:
  explicit TController(lmrtest::TTestRenderer* Renderer) : TTestShowController(Renderer) {
    FPresentationList = new TkvPresentationList(this);
    FTargetSize = FActualTargetSize = TRect(0, 0, 1280, 720);
    FRenderer->FContext->Resize(1280, 720, 1);
    SetOutputSize(FTargetSize);
  }
  ~TController() override { delete FPresentationList; }
  TkvPresentationList* List() const { return FPresentationList; }
};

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
