// The render thread refreshes the message alert and moves it as the painter does (under the
// controller's lock) while the interface thread changes the running messages, the message
// speed and direction and re-attaches the list, and a prepare pass runs the text auto-size in
// its gap with the controller's lock given up while the interface thread edits the song texts.
#include "LM.Presentations.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <utility>
#include <vector>

#include "KV.AdvEditRTF.h"
#include "KV.AdvEditTextData.h"
#include "LM.MessageAlertsBase.h"
#include "LM.PresentationsDefaults.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.PresentationsUtils.h"
#include "LM.SlideElementText.h"
#include "ModelTestSupport.h"
#include "TestMessageAlerts.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TextOf;
using lmrtest::TModelController;
using lmrtest::TTestMessageAlerts;

using TFullHDController = lmrtest::TFullHDModelController;

const String Verses[] = {u"Amazing grace, how sweet the sound\r\nThat saved a wretch like me",
                         u"I once was lost, but now am found\r\nWas blind, but now I see",
                         u"'Twas grace that taught my heart to fear\r\nAnd grace my fears relieved"};

}  // namespace

TEST(AlertThreads, AlertsRefreshAndTextsAutoSizeWhileTheInterfaceChangesThem) {
  TTestMessageAlerts List;
  TFullHDController SC;
  SC.FDisplayMode = dmLive;
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  TkvPresentation* Global = P->Themes()->CreatePresentation(ptSongTheme);
  Global->SetUID(u"GLOBAL");
  auto* Theme = new TkvPresentation(P->Themes(), ptSongTheme);
  Theme->SetUID(u"SONGS");
  TkvSlide* Master = AddSlide(Theme, u"VERSE");
  std::vector<TkvSlide*> Slides;
  std::vector<TkvSlideElement*> Songs;
  for (const String& Verse : Verses) {
    TkvSlide* S = AddSlide(P);
    S->SetThemeLow(Theme);
    S->SetMasterSlideLow(Master);
    Master->AddChildSlide(S);
    TkvSlideElement* E = TkvPresentationsLoaderOps::CreateTextElement(S, u"CONTENT_SONG");
    E->SetPositionLow(0.1f, 0.1f, 0.8f, 0.25f);
    E->SetTextAutoSize(tasText);
    E->SetNormalizeText(true);
    E->SetStylePropertyValue(TextStyleKey(101), u"Font_Name", dtStr, Variant(String(u"DejaVu Sans")));
    TextOf(E)->SetPlainText(Verse);
    Slides.push_back(S);
    Songs.push_back(E);
  }
  TkvSlideElement* Alert = TkvPresentationsLoaderOps::CreateTextElement(Slides[0], u"MESSAGE_ALERT");
  Alert->SetStylePropertyValue(TextStyleKey(600), u"Font_Name", dtStr, Variant(String(u"DejaVu Sans")));
  auto First = List.Add(PlainTextToRTF(u"Car lights on"), dtScrolling);
  auto Second = List.Add(PlainTextToRTF(u"Nursery: 123"), dtStatic);
  Slides[0]->UpdateMessageAlerts(&List);

  std::atomic<bool> Done{false};
  std::atomic<int64_t> Frames{0}, Passes{0};
  std::atomic<bool> InRange{true};
  std::thread Render([&] {
    const Ref<IkvTextScrollingData> Scroll = MakeRef<TkvTextScrollingData>();
    Scroll->SetTextScrolling(tstScrolling);
    int64_t N = 0;
    while (!Done.load()) {
      TkvShowControllerLock Lock(&SC);
      Slides[0]->RefereshMessageAlerts();
      const int32_t D = Alert->MessageAlertOffset(80);
      if (D < -80 || D > 80) InRange.store(false);
      Scroll->SetTextChanged(++N % 5 == 0);
      TkvVectorRectF R(TPointF(0, 1000), 1920, 80);
      Alert->StepTextScrolling(R, Scroll.get(), 1920, 2);
      if (!std::isfinite(R.Left) || !std::isfinite(R.Top)) InRange.store(false);
      Frames.fetch_add(1);
    }
  });
  std::thread Prepare([&] {
    int32_t I = 0;
    while (!Done.load()) {
      TkvSlide* S = Slides[size_t(I++ % 3)];
      // The prepare pass's gap: the slide pinned under the controller's lock, the lock given up
      // around the auto-size.
      SC.Lock();
      {
        TkvSlidePreparePin Pin(S);
        SC.UnLock();
        S->AutoSizeTextElements();
        SC.Lock();
      }
      SC.UnLock();
      Passes.fetch_add(1);
    }
  });
  const TkvScrollDir Dirs[] = {kvHorz, kvStatic, kvVert, kvNone};
  for (int32_t I = 0; I < 600; ++I) {
    List.SetVisible(I % 5 != 0);
    if (I % 7 == 0) First->Renew();
    if (I % 11 == 0) Second->FinishedScrolling();
    if (I % 13 == 0) Alert->SetScrollSpeed(I % 120);
    if (I % 3 == 0) {
      TkvShowControllerLock Lock(&SC);
      Alert->SetScrollDir(Dirs[(I / 3) % 4]);
    }
    if (I % 17 == 0) Slides[0]->UpdateMessageAlerts(I % 34 == 0 ? nullptr : &List);
    // Edits of the song texts and margins while the auto-size may run.
    TkvSlideElement* Song = Songs[size_t(I % 3)];
    TextOf(Song)->SetPlainText(Verses[(I + 1) % 3] + (I % 2 ? u" again" : u""));
    Song->SetStylePropertyValue(u"Text_Margins", u"Left", dtNumeric, Variant(0.01 * (I % 4)));
  }
  Slides[0]->UpdateMessageAlerts(&List);
  // Both threads have their turns before they stop.
  const int64_t SeenFrames = Frames.load(), SeenPasses = Passes.load();
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return Frames.load() > SeenFrames + 2 && Passes.load() > SeenPasses + 2; }));
  Done.store(true);
  Render.join();
  Prepare.join();
  EXPECT_TRUE(InRange.load());
  EXPECT_EQ(Alert->MessageAlerts(), &List);
  Slides[0]->UpdateMessageAlerts(nullptr);
}
