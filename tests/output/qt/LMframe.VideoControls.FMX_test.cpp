// The transport bars on the Qt host over a real X server (Xvfb, xcb, in a child process; GL
// on llvmpipe), bound to a presentation window whose show controller shows timed slides:
// binding and unbinding, the time text, the layout per attribute set with its collapse order,
// press-and-hold seeking with the chapter delay (its timer fired by the test), the previous
// and next buttons, the black-screen rule, volume, the feed warnings, and the DVD menu of the
// authored disc. The bars' picture goes to test-output/media/.
#include "LMframe.VideoControls.FMX.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../../common/TestDVDCopy.h"
#include "../../common/TestDVDDisc.h"
#include "../../common/TestPulse.h"
#include "../../common/TestWait.h"
#include "../../common/TestXvfb.h"
#include "../../model/FeedTestDevices.h"
#include "../../platform/fmx/qt/QtHostFixture.h"
#include "../../platform/gpu/GpuTestSupport.h"
#include "FMX.Objects.h"
#include "KV.Context.DX9.Host.h"
#include "KV.Context.DX9.h"
#include "KV.ControlStyles.FMX.h"
#include "KV.DVD.PlayerIntf.h"
#include "KV.FFmpeg.Dependecies.h"
#include "KV.FFmpeg.Player.h"
#include "KV.StyleResource.FMX.h"
#include "KV.VideoPlayerWrapper.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "KVctrl.TrackBar.FMX.h"
#include "LM.MediaKindNames.h"
#include "LM.Presentations.h"
#include "LM.PresentationsRenderer.h"
#include "LM.ShowController.h"
#include "LM.SlideElementColor.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMframe.VideoControlsMini.FMX.h"
#include "LMframe.VolumePopup.FMX.h"
#include "TestRoot.h"

using namespace lmrtest;

namespace {

constexpr int64_t Second = 10000000;

const TkvPlayBackAttributes AllAttributes{pbaSeeking,  pbaNextPrev, pbaProgress,  pbaProgressEnabled, pbaPlayPause,
                                          pbaChapters, pbaMenu,     pbaRepeating, pbaAudio,           pbaTime};

// A slide of P covered by one colour that advances by itself after DelayMs.
TkvSlide* TimedSlide(TkvPresentation* P, int32_t DelayMs) {
  auto* S = new TkvSlide(P->SlideList());
  P->SlideList()->Add(S);
  TkvSlideElement* E = S->CreateElement(etImage, -1);
  E->SetPositionLow(0, 0, 1, 1);
  auto* C = new TkvColorResource();
  C->SetColor(0x403020);
  E->BackgroundPainter()->SetResource(C);
  E->AddMasterOverride(mofBackground, false);
  if (DelayMs > 0) {
    S->SetStylePropertyValue(u"SlideAdvance", u"Action", dtInt, Variant(int32_t(saAuto)));
    S->SetStylePropertyValue(u"SlideAdvance", u"Delay", dtInt, Variant(DelayMs));
  }
  return S;
}

class VideoControlsXcb : public QtHostTest {
 protected:
  void SetUp() override {
    if (!std::getenv("LMR_TEST_QT_PLATFORM")) GTEST_SKIP() << "runs on the X server only";
    QtHostTest::SetUp();
    ASSERT_NE(gputest::SoftwareDisplay(), nullptr) << TGpuDisplay::Error();
    StartContextDX9();
    StartContextDX9Host();
    RegisterLMframeVideoControlsClasses();
    WinForm = NewForm();
    WinForm->SetBoundsF(40, 40, 400, 300);
    Win = new TkvPresentationWin(WinForm);
    Win->SetDisplayMode(dmPreview);
    Win->SetOutputSize(TRect(0, 0, 320, 240));
    Win->SetBounds(10, 10, 320, 240);
    Win->SetParent(WinForm);
    QtHostTest::Shown(WinForm);
    ASSERT_TRUE(RunUntil([&] { return Win->Inited() && Win->Handle() && Win->Handle()->GetHandle() != 0; }));
    Win->Init(dtMain, nullptr);
    SC = Win->ShowController();
    ASSERT_NE(SC, nullptr);
  }
  void TearDown() override {
    if (!std::getenv("LMR_TEST_QT_PLATFORM")) return;
    QtHostTest::TearDown();
  }
  // A full bar of Width on a form of its own, bound to the window.
  TFrame_VideoControls* FullBar(float Width = 480, TCommonCustomForm* F = nullptr) {
    if (!F) F = NewForm(460, 40);
    auto* B = new TFrame_VideoControls(F);
    B->SetParent(F);
    B->SetBounds(0, 0, Width, 72);
    B->SetPresentationWin(Win);
    return B;
  }
  // Shows a presentation of Count slides (the first advancing after DelayMs) and waits until
  // its first slide is current; its attribute set is then Attributes.
  TkvPresentation* ShowSlides(int32_t Count, int32_t DelayMs, TkvPlayBackAttributes Attributes = AllAttributes,
                              TkvPresentationType Type = ptPresentation) {
    TkvPresentation* P = nullptr;
    TkvSlide* First = nullptr;
    {
      TkvShowControllerLock G(SC);
      P = SC->CreatePresentation(Type);
      for (int32_t I = 0; I < Count; ++I) {
        TkvSlide* S = TimedSlide(P, I == 0 ? DelayMs : 0);
        if (!First) First = S;
      }
    }
    SC->GoLive(lsNextPresentation, First, false, true);
    EXPECT_TRUE(RunUntil([&] { return SC->CurrentSlide() == First && First->Prepared(); }));
    Pump(100);
    P->SetPlayBackAttributes(Attributes);
    return P;
  }
  // The controller's progress as Seconds of the shown timed slide.
  void SetSeconds(TkvPresentation* P, int64_t Seconds) {
    P->CurrentSlide()->SetProgress(Seconds * Second);
    P->UpdateProgress(true, true);
  }
  void Pump(int Ms) {
    QElapsedTimer T;
    T.start();
    while (T.elapsed() < Ms) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  }
  static std::string Text(TkvLabel* L) { return U8(L->Text()); }

  TLoggingForm* WinForm = nullptr;
  TkvPresentationWin* Win = nullptr;
  TkvShowController* SC = nullptr;
};

// The controller reports to the bar bound last; a bar that unbinds, or is freed, clears the
// controller's events only while they are its own, so a freed compact bar is never called
// (it used to keep the events pointing at itself); a freed window unbinds its bars.
TEST_F(VideoControlsXcb, TheLastBarBoundHearsTheControllerAndAFreedBarLeavesNothingBehind) {
  TFrame_VideoControls* Full = FullBar();
  ASSERT_TRUE(bool(SC->OnPlayBackStateChange));
  ASSERT_TRUE(bool(SC->OnAfterStateChange));
  auto* Mini = new TFrame_VideoControlsMini(Full->Owner());
  Mini->SetParent(static_cast<TFmxObject*>(Full->Owner()));
  Mini->SetPresentationWin(Win);
  const auto OwnerOf = [](const TNotifyEvent& E) -> const void* {
    const auto* H = E.target<TkvTransportBarEvent>();
    return H ? H->Owner : nullptr;
  };
  EXPECT_EQ(OwnerOf(SC->OnPlayBackStateChange), Mini);
  EXPECT_EQ(OwnerOf(SC->OnProgressChange), Mini);
  EXPECT_EQ(OwnerOf(SC->OnPlayBackTypeChange), Mini);
  EXPECT_EQ(OwnerOf(SC->OnAfterStateChange), Full) << "the compact bar takes three events";

  Full->SetPresentationWin(nullptr);
  EXPECT_EQ(OwnerOf(SC->OnPlayBackStateChange), Mini) << "the full bar leaves the compact bar's events";
  EXPECT_FALSE(bool(SC->OnAfterStateChange)) << "and clears its own";

  delete Mini;
  EXPECT_FALSE(bool(SC->OnPlayBackStateChange));
  EXPECT_FALSE(bool(SC->OnProgressChange));
  EXPECT_FALSE(bool(SC->OnPlayBackTypeChange));
  // The reports that follow reach nobody.
  SC->SetMute(true);
  SC->PlayBackTypeChanged();
  Pump(100);
  SC->SetMute(false);

  // The window freed: both kinds of bar forget it.
  TFrame_VideoControls* Again = FullBar();
  auto* Mini2 = new TFrame_VideoControlsMini(Again->Owner());
  Mini2->SetPresentationWin(Win);
  delete Win;
  Win = nullptr;
  SC = nullptr;
  EXPECT_EQ(Again->PresentationWin(), nullptr);
  EXPECT_EQ(Mini2->PresentationWin(), nullptr);
  Again->RefreshState();
  Again->FrameResize();
  Mini2->FrameResize();
}

// The time text (elapsed / total, or elapsed / -remaining after a click) as the controller
// reports a timed slide: seconds truncated, hours only when there are some, the elapsed time
// never past the total.
TEST_F(VideoControlsXcb, TheTimeTextFollowsTheControllersProgress) {
  TFrame_VideoControls* Bar = FullBar();
  TkvPresentation* P = ShowSlides(1, 7200 * 1000);
  Bar->FrameResize();
  struct TCase {
    int64_t Seconds;
    bool Remaining;
    const char* Text;
  };
  const TCase Cases[] = {
      {0, false, "0:00 / 2:00:00"},       {3725, false, "1:02:05 / 2:00:00"}, {3725, true, "1:02:05 / -57:55"},
      {59, true, "0:59 / -1:59:01"},      {7200, true, "2:00:00 / -0:00"},    {9000, true, "2:00:00 / -0:00"},
      {9000, false, "2:00:00 / 2:00:00"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    if ((Bar->Layout_Time->Tag() == 1) != C.Remaining) Bar->Layout_TimeClick(Bar->Layout_Time);
    SetSeconds(P, C.Seconds);
    Bar->UpdateTimeText();
    EXPECT_EQ(Text(Bar->Label_Time), C.Text);
  }
  EXPECT_GT(Bar->Layout_Time->Width(), 0) << "sized for the widest text of this total";

  // A slide without a duration: 0:00 / 0:00 and the slider at 0, disabled.
  TkvPresentation* Untimed = ShowSlides(1, 0);
  (void)Untimed;
  if (Bar->Layout_Time->Tag() == 1) Bar->Layout_TimeClick(Bar->Layout_Time);
  SC->Play();
  Pump(100);
  Bar->RefreshState();
  EXPECT_EQ(SC->Duration(), 0);
  EXPECT_EQ(Text(Bar->Label_Time), "0:00 / 0:00");
  EXPECT_EQ(Bar->Progress->Value(), 0);
  EXPECT_FALSE(Bar->Progress->Enabled());
  EXPECT_FALSE(Bar->Button_Forward->Enabled()) << "seeking follows the slider";
}

// MinHeight per layout set (an empty set hides the bar at height 0), and the order in which a
// narrowing bar gives its buttons up: (a) the short volume pair for the slider, (b) repeat,
// (c) rewind and forward, (d) the DVD menu, (e) volume, (f) play/pause.
TEST_F(VideoControlsXcb, TheLayoutFollowsTheSetAndCollapsesInItsOrder) {
  TFrame_VideoControls* Bar = FullBar();
  struct THeight {
    const char* Name;
    TkvPlayBackAttributes Set;
    float Height;
  };
  const float Pos = 24, Buttons = 40;
  const THeight Heights[] = {
      {"empty", {}, 0},
      {"position only", {pbaProgress}, Pos},
      {"volume only", {pbaAudio}, Buttons},
      {"next and previous", {pbaNextPrev}, Buttons},
      {"everything", AllAttributes, Pos + Buttons},
  };
  for (const THeight& C : Heights) {
    SCOPED_TRACE(C.Name);
    Bar->SetInitialPlayBackAttributes(C.Set);
    Bar->FrameResize();
    EXPECT_EQ(Bar->MinHeight(), C.Height);
    EXPECT_EQ(Bar->Height(), C.Height);
    EXPECT_EQ(Bar->Visible(), C.Height > 0);
  }
  EXPECT_EQ(Bar->SnapHeight(), Pos + Buttons);

  Bar->SetInitialPlayBackAttributes(AllAttributes);
  const auto Level = [&] {
    if (!Bar->Button_PlayPause->Visible()) return 6;
    if (!Bar->Layout_Volume->Visible() && !Bar->Layout_VolumeShort->Visible()) return 5;
    if (!Bar->Button_Menu->Visible()) return 4;
    if (!Bar->Button_Forward->Visible() && !Bar->Button_Rewind->Visible()) return 3;
    if (!Bar->Button_Repeating->Visible()) return 2;
    if (Bar->Layout_VolumeShort->Visible()) return 1;
    return 0;
  };
  std::vector<int> Seen;
  int Last = 0;
  for (float W = 700; W >= Bar->MinWidth() - 20; W -= 2) {
    Bar->SetBounds(0, 0, W, 72);
    Bar->FrameResize();
    const int L = Level();
    ASSERT_GE(L, Last) << "at width " << W << " a step came back";
    if (Seen.empty() || Seen.back() != L) Seen.push_back(L);
    Last = L;
    EXPECT_FALSE(Bar->Layout_Volume->Visible() && Bar->Layout_VolumeShort->Visible()) << "one volume group at most";
  }
  EXPECT_EQ(Seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6})) << "each step, in order";
  EXPECT_EQ(Bar->Width(), Bar->MinWidth()) << "never narrower than MinWidth";

  // Without audio, step (a) changes nothing and the next one goes first.
  Bar->SetInitialPlayBackAttributes(AllAttributes - TkvPlayBackAttributes{pbaAudio});
  bool ShortSeen = false;
  for (float W = 700; W >= Bar->MinWidth(); W -= 2) {
    Bar->SetBounds(0, 0, W, 72);
    Bar->FrameResize();
    ShortSeen = ShortSeen || Bar->Layout_VolumeShort->Visible();
  }
  EXPECT_FALSE(ShortSeen);
}

// Rewind and forward: on a title with chapters (playing, in the full bar) the press waits for
// the 800 ms timer (fired here by the test): a release before it skips, a hold seeks until
// release. Paused, the full bar seeks at once and the compact bar still waits; without
// chapters both seek at once. Stopped, nothing happens.
TEST_F(VideoControlsXcb, SeekingWaitsForTheChapterDelayOnlyWhereItShould) {
  TFrame_VideoControls* Bar = FullBar();
  auto* Mini = new TFrame_VideoControlsMini(Bar->Owner());
  Mini->SetParent(static_cast<TFmxObject*>(Bar->Owner()));
  Mini->SetBounds(0, 80, 320, 32);
  TkvPresentation* P = ShowSlides(2, 60 * 1000);
  ASSERT_EQ(Bar->SeekDelayTimer()->Interval(), 800u);
  // Half-way, so that both directions have room.
  SetSeconds(P, 30);

  Bar->Button_ForwardMouseDown(Bar->Button_Forward);
  EXPECT_FALSE(SC->InSeek()) << "stopped: nothing";
  Bar->Button_ForwardMouseUp(Bar->Button_Forward);

  SC->Play();
  ASSERT_EQ(SC->PlayState(), pbsPlaying);
  // A quick release skips (no seek starts, the timer stops).
  Bar->Button_ForwardMouseDown(Bar->Button_Forward);
  EXPECT_TRUE(Bar->SeekDelayTimer()->Enabled());
  EXPECT_FALSE(SC->InSeek());
  Bar->Button_ForwardMouseUp(Bar->Button_Forward);
  EXPECT_FALSE(Bar->SeekDelayTimer()->Enabled());
  EXPECT_FALSE(SC->InSeek());
  // Held past the delay: seeking until release.
  Bar->Button_RewindMouseDown(Bar->Button_Rewind);
  Bar->SeekDelayTimerFired(Bar->SeekDelayTimer());
  EXPECT_FALSE(Bar->SeekDelayTimer()->Enabled());
  EXPECT_TRUE(SC->InSeek());
  Bar->Button_RewindMouseUp(Bar->Button_Rewind);
  EXPECT_FALSE(SC->InSeek());

  SC->Pause();
  ASSERT_EQ(SC->PlayState(), pbsPaused);
  Bar->Button_RewindMouseDown(Bar->Button_Rewind);
  EXPECT_TRUE(SC->InSeek()) << "paused, the full bar seeks at once";
  EXPECT_FALSE(Bar->SeekDelayTimer()->Enabled());
  Bar->Button_RewindMouseUp(Bar->Button_Rewind);
  EXPECT_FALSE(SC->InSeek());
  Mini->SetPresentationWin(Win);
  Mini->Button_RewindMouseDown(Mini->Button_Rewind);
  EXPECT_FALSE(SC->InSeek()) << "the compact bar still waits";
  EXPECT_TRUE(Mini->SeekDelayTimer()->Enabled());
  Mini->SeekDelayTimerFired(Mini->SeekDelayTimer());
  EXPECT_TRUE(SC->InSeek());
  Mini->Button_RewindMouseUp(Mini->Button_Rewind);
  EXPECT_FALSE(SC->InSeek());

  SC->CurrentPresentation()->SetPlayBackAttributes(AllAttributes - TkvPlayBackAttributes{pbaChapters});
  SC->Play();
  for (bool Compact : {false, true}) {
    SCOPED_TRACE(Compact ? "compact" : "full");
    if (Compact)
      Mini->Button_ForwardMouseDown(Mini->Button_Forward);
    else
      Bar->Button_ForwardMouseDown(Bar->Button_Forward);
    EXPECT_TRUE(SC->InSeek()) << "without chapters, at once";
    if (Compact)
      Mini->Button_ForwardMouseUp(Mini->Button_Forward);
    else
      Bar->Button_ForwardMouseUp(Bar->Button_Forward);
    EXPECT_FALSE(SC->InSeek());
  }
  SC->Stop();
}

// The slide text and the previous/next buttons per slide; the black screen disables a live
// bar's slider but not the fold-back bar's; the inline volume is ignored while stopped, the
// popup's always applies.
TEST_F(VideoControlsXcb, SlideButtonsBlackScreenAndVolume) {
  TFrame_VideoControls* Bar = FullBar();
  TkvPresentation* P = ShowSlides(3, 60 * 1000);
  Bar->RefreshState();
  EXPECT_EQ(Text(Bar->Label_SlideInfo), "Slide 1 of 3");
  EXPECT_FALSE(Bar->Button_Prev->Enabled());
  EXPECT_TRUE(Bar->Button_Next->Enabled());
  P->SetPresentationType(ptPowerPoint);
  Bar->RefreshState();
  EXPECT_TRUE(Bar->Button_Prev->Enabled()) << "a slide show keeps both";
  EXPECT_TRUE(Bar->Button_Next->Enabled());
  P->SetPresentationType(ptPresentation);
  Bar->Button_NextClick(Bar->Button_Next);
  ASSERT_TRUE(RunUntil([&] { return P->CurrentSlideNum() == 2; }));
  Bar->RefreshState();
  EXPECT_EQ(Text(Bar->Label_SlideInfo), "Slide 2 of 3");
  EXPECT_TRUE(Bar->Button_Prev->Enabled());
  Bar->Button_PrevClick(Bar->Button_Prev);
  ASSERT_TRUE(RunUntil([&] { return P->CurrentSlideNum() == 1; }));
  Pump(100);

  // Volume: the inline slider only while playing or paused.
  ASSERT_EQ(SC->PlayState(), pbsStopped);
  Bar->VolumeBar->SetValueNoChange(30);
  Bar->VolumeBarChange(Bar->VolumeBar);
  EXPECT_EQ(SC->Volume(), 100) << "stopped: ignored";
  auto* Popup = TFrame::Create<TFrame_VolumePopup>(nullptr);
  int32_t Heard = -1;
  Popup->SetOnVolumeChange([&](TObject*, int32_t V) {
    Heard = V;
    SC->SetVolume(V);
  });
  Popup->SetVolume(40);
  EXPECT_EQ(Heard, -1) << "written without events";
  Popup->VolumeBar->SetValue(45.4f);
  EXPECT_EQ(Heard, 45);
  EXPECT_EQ(SC->Volume(), 45) << "the popup applies while stopped";
  Popup->VolumeBarMouseUp(Popup->VolumeBar);
  EXPECT_EQ(Popup->PopupResult(), 1);
  delete Popup;
  SC->Play();
  Bar->VolumeBar->SetValueNoChange(30);
  Bar->VolumeBarChange(Bar->VolumeBar);
  EXPECT_EQ(SC->Volume(), 30);

  // The black screen.
  TkvPresentation* Black = nullptr;
  {
    TkvShowControllerLock G(SC);
    Black = SC->CreatePresentation(ptPresentation);
    TimedSlide(Black, 0);
    Black->SetCurrentSlideNum(1);
  }
  SC->SetBlackPresentation(Black);
  Bar->RefreshState();
  ASSERT_TRUE(Bar->Progress->Enabled());
  SC->SetBlackScreen(true);
  ASSERT_TRUE(RunUntil([&] { return SC->BlackScreen(); }));
  Bar->RefreshState();
  EXPECT_FALSE(Bar->Progress->Enabled()) << "the live bar";
  Bar->SetFoldBack(true);
  EXPECT_TRUE(Bar->Progress->Enabled()) << "the fold-back bar";
  SC->SetBlackScreen(false);
  ASSERT_TRUE(RunUntil([&] { return !SC->BlackScreen(); }));
  SC->Stop();
}

// A feed's device warning: a device in use, or named but not connected; an audio warning
// replaces a video one. Other presentations leave the text as it is.
TEST_F(VideoControlsXcb, TheFeedWarningNamesOneDevice) {
  auto IconOwner = std::make_unique<TComponent>(nullptr);
  CreateFeedIconCollections(IconOwner.get());
  Ref<TFakeRegistry> Registry(new TFakeRegistry);
  Ref<TFakeDevice> Cam = Registry->Add(u"cam");
  Ref<TFakeDevice> Mic = Registry->Add(u"mic");
  RegisterDeviceRegistry(Registry);
  TFrame_VideoControls* Bar = FullBar();
  ShowSlides(1, 0, {pbaAudio}, ptFeed);
  struct TCase {
    const char16_t *Video, *Audio;
    bool VideoInUse, AudioInUse;
    const char* Text;
  };
  const TCase Cases[] = {
      {u"cam", u"", true, false, "Video device in use!"},
      {u"gone", u"", false, false, "Video device not connected!"},
      {u"cam", u"gone", false, false, "Audio device not connected!"},
      {u"gone", u"mic", false, true, "Audio device in use!"},
      {u"cam", u"mic", true, true, "Audio device in use!"},
      {u"cam", u"mic", false, false, ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    TkvFeedResource Resource;
    Resource.SetVideoDeviceID(C.Video);
    Resource.SetAudioDeviceID(C.Audio);
    auto D = std::make_unique<TkvFeedResourceData>(SC->ResourceDataList());
    D->Assign(&Resource);
    SC->ResourceDataList()->Add(D.get());
    D->Prepare(true, nullptr, &Resource);
    for (TFakeDevice* Dev : {Cam.get(), Mic.get()}) {
      std::lock_guard<std::mutex> L(Dev->InputsLock);
      for (auto& V : Dev->Videos) V->FInUse = C.VideoInUse;
      for (auto& A : Dev->Audios) A->FInUse = C.AudioInUse;
    }
    Bar->RefreshMessage();
    EXPECT_EQ(Text(Bar->Label_Message), C.Text);
    EXPECT_EQ(Bar->Layout_Message->Visible(), *C.Text != 0);
    SC->ResourceDataList()->RemoveResource(D.get());
    D->StopFeed();
    D.reset();
  }
  // A presentation of another kind keeps the text.
  Bar->Label_Message->SetText(u"earlier");
  ShowSlides(1, 0, {pbaAudio});
  Bar->RefreshMessage();
  EXPECT_EQ(Text(Bar->Label_Message), "earlier");
  EXPECT_TRUE(Bar->Layout_Message->Visible());
  EXPECT_EQ(Bar->MinHeight(), 40 + Bar->Layout_Message->Height()) << "the warning row counts";
  RegisterDeviceRegistry(nullptr);
}

// The bars at three widths and the compact bar, painted by the host, in
// test-output/media/transport-bars.png.
TEST_F(VideoControlsXcb, ThePictureOfTheBars) {
  std::unique_ptr<TStyleBook> Kit(CreateKitStyleBook(nullptr));
  std::unique_ptr<TStyleBook> Controls(CreateKitControlStyleBook(nullptr));
  TLoggingForm* F = NewForm(40, 360);
  F->SetBoundsF(40, 360, 720, 330);
  auto* Back = new TRectangle(F);
  Back->SetParent(F);
  Back->SetAlign(TAlignLayout::Contents);
  Back->Fill()->SetColor(0xFF3C3F44);
  Back->Stroke()->SetKind(TBrushKind::None);
  ShowSlides(3, 7200 * 1000);
  SetSeconds(SC->CurrentPresentation(), 3725);
  std::vector<TFrame_VideoControls*> Bars;
  float Y = 4;
  for (float W : {700.f, 380.f, 200.f}) {
    TFrame_VideoControls* B = FullBar(W, F);
    B->Position()->SetY(Y);
    B->FrameResize();
    Y += B->Height() + 12;
    Bars.push_back(B);
  }
  auto* Mini = new TFrame_VideoControlsMini(F);
  Mini->SetParent(F);
  Mini->SetBounds(0, Y, 360, 32);
  Mini->SetPresentationWin(Win);
  Mini->FrameResize();
  QtHostTest::Shown(F);
  Pump(200);
  const QImage Img = Widget(F)->grab().toImage();
  std::filesystem::create_directories("test-output/media");
  ASSERT_TRUE(Img.save("test-output/media/transport-bars.png"));
  EXPECT_EQ(Text(Bars[0]->Label_Time), "1:02:05 / 2:00:00");
}

// The DVD menu of the authored disc: items, tags, checks and enabling in title 1 and title 2
// (which has no subpictures: only "Subtitles Menu" under "Subtitles"), and a choice made after
// the disc moved to another chain is ignored.
TEST_F(VideoControlsXcb, TheDVDMenuOfTheAuthoredDisc) {
  ASSERT_TRUE(TkvFFmpegDependecies::Load());
  TTestPulseServer Pulse;
  ASSERT_TRUE(Pulse.Start());
  TFrame_VideoControls* Bar = FullBar();
  TkvVideoPlayerWrapper W;
  W.SetContext(Win->Renderer()->Context());
  ASSERT_TRUE(W.OpenDVD(UTF8ToUTF16(AuthoredDVDDisc())));
  W.Play();
  ASSERT_TRUE(
      WaitUntil([&] { return W.SubPicTexture() && W.SubPicTexture()->GetTexture(); }, std::chrono::seconds(10)));
  uint16_t Enter = 13;
  ASSERT_TRUE(WaitUntil([&] { return W.KeyDown(Enter, {}); }, std::chrono::seconds(10)));
  ASSERT_TRUE(WaitUntil([&] { return W.DVDTitle() == 1; }, std::chrono::seconds(20)));
  ASSERT_TRUE(WaitUntil([&] {
    int32_t T = 0, C = 0;
    return W.PlayerObj()->DVDInfo()->GetCurrentTitleInfo(T, C) && T == 1 && C >= 1;
  }));
  const auto PlayerOf = [&]() -> TkvFFmpegPlayer* { return W.PlayerObj(); };
  // "text tag enabled checked" per item; sub-items indented.
  const auto Describe = [](TPopupMenu* M) {
    std::vector<std::string> R;
    std::function<void(TMenuItem*, const std::string&)> Walk = [&](TMenuItem* I, const std::string& Indent) {
      R.push_back(Indent + U8(I->Text()) + " " + std::to_string(I->Tag()) + (I->Enabled() ? "" : " off") +
                  (I->IsChecked() ? " checked" : ""));
      for (int32_t K = 0; K < I->ItemsCount(); ++K) Walk(I->Items(K), Indent + "  ");
    };
    for (int32_t K = 0; K < M->ItemsCount(); ++K) Walk(M->Items(K), "");
    return R;
  };
  Bar->BuildDVDMenu(PlayerOf);
  std::vector<std::string> Title1 = Describe(Bar->PopupMenu_Menu);
  // The track names come from the disc's attributes; the rest is fixed.
  ASSERT_GE(Title1.size(), 20u) << ::testing::PrintToString(Title1);
  const std::vector<std::string> Head = {"Title Menu 2", "Root Menu 3", "Subtitles 0", "  Subtitles Menu 4", "  - 0"};
  EXPECT_EQ(std::vector<std::string>(Title1.begin(), Title1.begin() + 5), Head) << ::testing::PrintToString(Title1);
  const auto Find = [&](const std::vector<std::string>& L, const std::string& Prefix) {
    return std::find_if(L.begin(), L.end(), [&](const std::string& S) { return S.rfind(Prefix, 0) == 0; }) != L.end();
  };
  EXPECT_TRUE(Find(Title1, "  1. ")) << "the first subtitle track";
  EXPECT_TRUE(Find(Title1, "  2. ")) << "the second";
  EXPECT_TRUE(Find(Title1, "  None 62"));
  EXPECT_TRUE(Find(Title1, "  Forced Only -2"));
  EXPECT_TRUE(Find(Title1, "  Audio Menu 5"));
  EXPECT_TRUE(Find(Title1, "Chapter Menu 7"));
  EXPECT_TRUE(Find(Title1, "  Select Menu 7"));
  EXPECT_TRUE(Find(Title1, "  1 1 checked")) << "chapter 1 is current";
  EXPECT_TRUE(Find(Title1, "  3 3"));
  EXPECT_FALSE(Find(Title1, "  4 4")) << "three chapters";
  const std::vector<std::string> Tail = {"- 0", "Resume 0", "- 0", "Reset DVD 0"};
  EXPECT_EQ(std::vector<std::string>(Title1.end() - 4, Title1.end()), Tail);

  // The menu open on the screen, with its subtitle choices, in test-output/media/dvd-menu.png.
  {
    std::unique_ptr<TStyleBook> Kit(CreateKitStyleBook(nullptr));
    std::unique_ptr<TStyleBook> Controls(CreateKitControlStyleBook(nullptr));
    Bar->PopupMenu_Menu->OnPopup = nullptr;
    QImage Shot;
    QTimer::singleShot(400, [&] {
      // Down to "Subtitles" and open it.
      QWidget* Menu = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activePopupWidget();
      for (Qt::Key K : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Right})
        if (Menu) QTest::keyClick(Menu, K);
      QTimer::singleShot(300, [&] {
        Shot = QGuiApplication::primaryScreen()->grabWindow(0, 80, 80, 420, 360).toImage();
        Bar->PopupMenu_Menu->CloseMenu();
      });
    });
    Bar->PopupMenu_Menu->Popup(100, 100);
    std::filesystem::create_directories("test-output/media");
    EXPECT_TRUE(Shot.save("test-output/media/dvd-menu.png"));
  }

  // Title 2, then the old menu's chapter choice.
  TMenuItem* Chapter3 = nullptr;
  for (int32_t K = 0; K < Bar->PopupMenu_Menu->ItemsCount(); ++K)
    if (TMenuItem* I = Bar->PopupMenu_Menu->Items(K); I->Text() == u"Chapter Menu")
      for (int32_t J = 0; J < I->ItemsCount(); ++J)
        if (I->Items(J)->Text() == u"3") Chapter3 = I->Items(J);
  ASSERT_NE(Chapter3, nullptr);
  ASSERT_TRUE(W.DVDSetTitle(2));
  ASSERT_TRUE(WaitUntil([&] { return W.DVDTitle() == 2; }, std::chrono::seconds(20)));
  Chapter3->Click();
  Pump(200);
  EXPECT_EQ(W.DVDTitle(), 2) << "a choice made for the earlier chain is ignored";
  EXPECT_EQ(W.DVDChapter(), 1);

  Bar->BuildDVDMenu(PlayerOf);
  const std::vector<std::string> Title2 = Describe(Bar->PopupMenu_Menu);
  const std::vector<std::string> Subs = {"Subtitles 0", "  Subtitles Menu 4", "Audio 0"};
  auto At = std::find(Title2.begin(), Title2.end(), "Subtitles 0");
  ASSERT_NE(At, Title2.end()) << ::testing::PrintToString(Title2);
  EXPECT_EQ(std::vector<std::string>(At, At + 3), Subs) << ::testing::PrintToString(Title2);
  EXPECT_TRUE(Find(Title2, "  2 2")) << "title 2 has two chapters";
  EXPECT_FALSE(Find(Title2, "  3 3"));
  W.Stop();

  // A copy whose title-1 chain prohibits the title menu call (10) and the subpicture stream
  // change (21): "Title Menu" and the subtitle rows are disabled, the subtitle menu is not.
  const std::string Copy = CopyVideoTS("uop");
  for (const char* Name : {"VTS_01_0.IFO", "VTS_01_0.BUP"}) {
    std::string B = ReadFileBytes(Copy + Name);
    const size_t Pgcit = size_t(Get32(B, 0xCC)) * 2048;
    const size_t Pgc = Pgcit + Get32(B, Pgcit + 8 + 4);
    Put32(B, Pgc + 8, Get32(B, Pgc + 8) | (1u << 10) | (1u << 21));
    WriteFileBytes(Copy + Name, B);
  }
  TkvVideoPlayerWrapper U;
  U.SetContext(Win->Renderer()->Context());
  ASSERT_TRUE(U.OpenDVD(UTF8ToUTF16(Copy.substr(0, Copy.size() - std::string("VIDEO_TS/").size()))));
  U.Play();
  ASSERT_TRUE(
      WaitUntil([&] { return U.SubPicTexture() && U.SubPicTexture()->GetTexture(); }, std::chrono::seconds(10)));
  Enter = 13;
  ASSERT_TRUE(WaitUntil([&] { return U.KeyDown(Enter, {}); }, std::chrono::seconds(10)));
  ASSERT_TRUE(WaitUntil([&] { return U.DVDTitle() == 1; }, std::chrono::seconds(20)));
  ASSERT_TRUE(WaitUntil([&] {
    TkvDVD_UOPS Uops;
    return U.PlayerObj()->DVDInfo()->GetCurrentUOPS(Uops) && Uops.IsProhibited(10);
  }));
  Bar->BuildDVDMenu([&]() -> TkvFFmpegPlayer* { return U.PlayerObj(); });
  const std::vector<std::string> Locked = Describe(Bar->PopupMenu_Menu);
  EXPECT_EQ(Locked[0], "Title Menu 2 off") << ::testing::PrintToString(Locked);
  EXPECT_EQ(Locked[1], "Root Menu 3");
  EXPECT_EQ(Locked[2], "Subtitles 0") << "the subtitle menu call is still allowed";
  EXPECT_EQ(Locked[3], "  Subtitles Menu 4");
  int32_t Rows = 0;
  for (int32_t K = 0; K < Bar->PopupMenu_Menu->ItemsCount(); ++K)
    if (TMenuItem* I = Bar->PopupMenu_Menu->Items(K); I->Text() == u"Subtitles")
      for (int32_t J = 1; J < I->ItemsCount(); ++J)
        if (!I->Items(J)->IsSeparator()) {
          ++Rows;
          EXPECT_FALSE(I->Items(J)->Enabled()) << U8(I->Items(J)->Text());
        }
  EXPECT_EQ(Rows, 4) << "two tracks, None and Forced Only";
  U.Stop();
}

TEST(VideoControlsOnXvfb, TheTransportBarCasesOnAnXServer) {
  if (std::getenv("LMR_TEST_QT_PLATFORM")) GTEST_SKIP() << "already on the X server";
  TXvfb X;
  ASSERT_FALSE(X.Display().empty()) << "Xvfb did not start";
  const std::string Suppressions = MakeTempDir("lsan") + "/dbus.supp";
  WriteFileBytes(Suppressions, "leak:libdbus-1.so\n");
  EXPECT_EQ(RunTestInChild("VideoControlsXcb.*", {{"LMR_TEST_QT_PLATFORM", "xcb"},
                                                  {"DISPLAY", X.Display()},
                                                  {"WAYLAND_DISPLAY", ""},
                                                  {"LIBGL_ALWAYS_SOFTWARE", "1"},
                                                  {"LSAN_OPTIONS", "suppressions=" + Suppressions}}),
            0);
}

}  // namespace
