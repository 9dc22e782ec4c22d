// The main window's live output under the Qt host: the black and logo state table and the two
// stacking orders (pure); on the window with its profile active, showing keeps the system
// awake and hiding stops the drives' keep-alive; black and logo reach each output and the
// remote delegate (a recording stand-in) as far as they change; the Live button blinks only
// while the output shows; restacking goes through the host's stacking service, a modal dialog
// being activated instead of the main window; on an X server of the test's own the main window
// ends up below every output window.
#include "LMform.LumorasceneMain.FMX.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "../../platform/fmx/qt/QtHostFixture.h"
#include "FMX.Forms.h"
#include "FMX.Menus.h"
#include "FMX.Platform.WindowStack.h"
#include "FMX.Platform.h"
#include "KV.DVDList.Linux.h"
#include "KVctrl.Button.FMX.h"
#include "LM.Main.Fronts.h"
#include "LM.PresentationsRenderer.h"
#include "LM.Profile.Themes.h"
#include "LM.ShowController.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMform.LiveOutput.FMX.h"
#include "LMframe.LiveOutput.FMX.h"
#include "ProfileWindowFixture.h"
#include "System.Actions.h"
#include "System.Thread.h"
#include "TestPower.h"
#include "TestXvfb.h"

// Last: Xlib's names clash with the class library's (Screen, Time) and its macros with others.
#define Screen XlibScreen
#define Time XlibTime
#include <X11/Xlib.h>
#undef Time
#undef Screen

namespace {

using lmrtest::RunUntil;
using TStackWindows = TFormLumorasceneMain::TLiveOutputStackWindows;

TkvShowController* Controller(TForm_LiveOutput* W) {
  TkvPresentationWin* PW = W && W->Frame_LiveOutput ? W->Frame_LiveOutput->PresentationWin() : nullptr;
  return PW ? PW->ShowController() : nullptr;
}
TkvPresentationsRenderer* Renderer(TForm_LiveOutput* W) {
  TkvPresentationWin* PW = W && W->Frame_LiveOutput ? W->Frame_LiveOutput->PresentationWin() : nullptr;
  return PW ? PW->Renderer() : nullptr;
}

TEST(MainWindowBlackLogo, TheGoLiveStateOfEachRequestAndControllerState) {
  const struct {
    bool Black, Logo, ControllerBlack, ControllerLogo;
    TkvGoLiveState State;
  } Rows[] = {
      {true, false, false, false, lsBlack},   {true, false, true, false, lsNone},
      {true, true, false, true, lsBlack},     {false, true, false, false, lsLogo},
      {false, true, false, true, lsNone},     {false, true, true, false, lsLogo},
      {false, false, true, false, lsUnBlack}, {false, false, false, true, lsUnLogo},
      {false, false, false, false, lsNone},
  };
  for (const auto& R : Rows) {
    SCOPED_TRACE(testing::Message() << R.Black << R.Logo << R.ControllerBlack << R.ControllerLogo);
    EXPECT_EQ(TFormLumorasceneMain::BlackLogoGoLiveState(R.Black, R.Logo, R.ControllerBlack, R.ControllerLogo),
              R.State);
  }
}

// Stand-ins for the windows: distinct addresses, never dereferenced.
struct TFakeWindows {
  alignas(16) char Storage[16][16] = {};
  int Next = 0;
  TCommonCustomForm* Make() { return reinterpret_cast<TCommonCustomForm*>(Storage[Next++]); }
};

TEST(MainWindowStacking, TheTwoOrdersAndTheWindowActivated) {
  TFakeWindows F;
  TStackWindows W;
  W.Main = F.Make();
  W.Live = F.Make();
  W.LiveLayered = F.Make();
  W.FoldBack = F.Make();
  W.FoldBackLayered = F.Make();
  W.Alt = F.Make();
  W.AltLayered = F.Make();
  W.LiveAlpha = F.Make();
  TCommonCustomForm* Preview = F.Make();
  TCommonCustomForm* Dialog = F.Make();
  using V = std::vector<TCommonCustomForm*>;

  // On top, no live preview window and no alternate key window: the live output is activated.
  auto S = TFormLumorasceneMain::LiveOutputStackOrder(true, W);
  EXPECT_EQ(S.TopFirst,
            (V{W.LiveLayered, W.Live, W.FoldBackLayered, W.FoldBack, W.AltLayered, W.Alt, W.LiveAlpha, W.Main}));
  EXPECT_EQ(S.Activate, W.Live);
  // With the live preview window: first, and activated.
  TStackWindows P = W;
  P.LivePreview = Preview;
  S = TFormLumorasceneMain::LiveOutputStackOrder(true, P);
  EXPECT_EQ(S.TopFirst.front(), Preview);
  EXPECT_EQ(S.TopFirst.back(), W.Main);
  EXPECT_EQ(S.Activate, Preview);

  // Off: the main window first and activated; the live preview window next.
  S = TFormLumorasceneMain::LiveOutputStackOrder(false, P);
  EXPECT_EQ(S.TopFirst, (V{W.Main, Preview, W.LiveLayered, W.Live, W.FoldBackLayered, W.FoldBack, W.AltLayered, W.Alt,
                           W.LiveAlpha}));
  EXPECT_EQ(S.Activate, W.Main);
  // A modal dialog open: it is activated instead.
  TStackWindows M = W;
  M.Modal = Dialog;
  EXPECT_EQ(TFormLumorasceneMain::LiveOutputStackOrder(false, M).Activate, Dialog);
  // Off without a live output window: nothing.
  TStackWindows NoLive = W;
  NoLive.Live = nullptr;
  S = TFormLumorasceneMain::LiveOutputStackOrder(false, NoLive);
  EXPECT_TRUE(S.TopFirst.empty());
  EXPECT_EQ(S.Activate, nullptr);
}

// Records the restacks asked of the host.
class TRecordingStack : public TInterfacedObject, public IFMXWindowStackService {
 public:
  struct TCall {
    std::vector<TCommonCustomForm*> TopFirst;
    TCommonCustomForm* Activate;
  };
  void RestackForms(const std::vector<TCommonCustomForm*>& TopFirst, TCommonCustomForm* Activate) override {
    Calls.push_back({TopFirst, Activate});
  }
  std::vector<TCall> Calls;
};

// The remote delegate's flags, recorded.
class TRecordingRemote : public IlmRemoteControlFront {
 public:
  bool CreateDelegate(IkvMain*) override { return false; }
  void FreeDelegate() override {}
  void AddChangeHandle(const Ref<IkvMsgHandle>&) override {}
  void RemoveChangeHandle(const Ref<IkvMsgHandle>&) override {}
  bool Active() override { return IsActive; }
  int32_t ClientCount() override { return 0; }
  bool BlackScreen() override { return Black; }
  void SetBlackScreen(bool Value) override {
    Calls.push_back(Value ? "black on" : "black off");
    Black = Value;
    if (Value) Logo = false;
  }
  bool LogoScreen() override { return Logo; }
  void SetLogoScreen(bool Value) override {
    Calls.push_back(Value ? "logo on" : "logo off");
    Logo = Value;
    if (Value) Black = false;
  }
  bool LivePreview() override { return WantsPreview; }
  std::vector<std::string> Calls;
  bool Black = false, Logo = false, IsActive = false, WantsPreview = false;
};

class MainWindowLiveOutput : public lmrtest::ProfileWindowTest {
 protected:
  void SetUp() override {
    lmrtest::ProfileWindowTest::SetUp();
    TPlatformServices& P = TPlatformServices::Current();
    FHostStack = P.GetPlatformService<IFMXWindowStackService>();
    P.RemovePlatformService<IFMXWindowStackService>();
    Stack = Ref<TRecordingStack>(new TRecordingStack());
    P.AddPlatformService<IFMXWindowStackService>(Stack);
    auto R = std::make_unique<TRecordingRemote>();
    Remote = R.get();
    RegisterRemoteControlFront(std::move(R));
  }
  void TearDown() override {
    // The host's own service back before the host goes with the fixture.
    TPlatformServices& P = TPlatformServices::Current();
    P.RemovePlatformService<IFMXWindowStackService>();
    if (FHostStack) P.AddPlatformService<IFMXWindowStackService>(FHostStack);
    FHostStack = nullptr;
    lmrtest::ProfileWindowTest::TearDown();
    RegisterRemoteControlFront(nullptr);
  }
  // Something live on the live output, and the alternate output on with a copy of it.
  void GoLiveWithAlternate() {
    TkvShowController* Live = Controller(Form->FormLiveOutput());
    ASSERT_NE(Live, nullptr);
    TkvPresentation* Item = CreateEmptyBlackPresentation(Live, nullptr);
    Item->SetUID(u"LIVE-ITEM");
    Item->CreateSlide();
    Item->SetCurrentSlideNum(1);
    Live->SetCurrentSlide(Item->Slides(1));
    Form->SetAltEnabled(true);
    ASSERT_NE(Controller(Form->FormAltOutput())->CurrentPresentation(), nullptr);
  }

  lmrtest::TRecordingPowerScope Power;
  Ref<TRecordingStack> Stack;
  TRecordingRemote* Remote = nullptr;

 private:
  Ref<IFMXWindowStackService> FHostStack;
};

TEST_F(MainWindowLiveOutput, TheLiveMenuShowsTheOutputKeptAwakeAndHidingStopsTheDrivesEvenWhenTheyAreKeptSpinning) {
  TkvPresentation* LiveGlobal = TlmProfileThemes::GetTheme(ptcLive, pttNormal);
  ASSERT_NE(LiveGlobal, nullptr);
  ASSERT_TRUE(
      LiveGlobal->SetGlobalStylePropertyValue(u"C", u"Computer_Settings", u"Prevent_DVD_Spindown", dtBoolean, true));
  auto* Menu = dynamic_cast<TMenuItem*>(Form->FindComponent(u"MItem_Live"));
  auto* Item = dynamic_cast<TMenuItem*>(Form->FindComponent(u"MItem_ShowLiveOutput"));
  ASSERT_NE(Menu, nullptr);
  ASSERT_NE(Item, nullptr);
  EXPECT_EQ(Menu->Text(), u"&Live");
  EXPECT_EQ(Item->Text(), u"Show Li&ve Output");
  EXPECT_EQ(Item->Action(), Form->Action_ShowLiveOutput);

  Item->Click();
  EXPECT_TRUE(Form->GetLiveShowing());
  EXPECT_TRUE(Form->Action_ShowLiveOutput->Checked());
  EXPECT_TRUE(Form->FormLiveOutput()->IsVisible());
  // The alternate and fold-back outputs are off: they stay hidden.
  EXPECT_FALSE(Form->FormAltOutput()->IsVisible());
  EXPECT_FALSE(Form->FormFoldBackOutput()->IsVisible());
  EXPECT_EQ(Power.Calls, std::vector<bool>{true});
  EXPECT_TRUE(GetDVDList()->AntiSpinDown());
  ASSERT_FALSE(Stack->Calls.empty());
  // Not on top: the main window first and activated.
  EXPECT_EQ(Stack->Calls.back().TopFirst.front(), Form);
  EXPECT_EQ(Stack->Calls.back().Activate, Form);
  EXPECT_FALSE(Form->BlockZOrderCheck());

  Stack->Calls.clear();
  Form->Action_ShowLiveOutput->Execute();
  EXPECT_FALSE(Form->GetLiveShowing());
  EXPECT_FALSE(Form->FormLiveOutput()->IsVisible());
  EXPECT_EQ(Power.Calls, (std::vector<bool>{true, false}));
  EXPECT_FALSE(GetDVDList()->AntiSpinDown());
  EXPECT_EQ(Stack->Calls.size(), 1u);
}

TEST_F(MainWindowLiveOutput, BlackAndLogoReachEachOutputAsFarAsTheyChange) {
  GoLiveWithAlternate();
  TkvShowController* Live = Controller(Form->FormLiveOutput());
  TkvShowController* Alt = Controller(Form->FormAltOutput());
  Form->SetMainCanLogoScreen(true);
  Form->SetAltCanLogoScreen(true);

  // The live output is black already, the alternate is not: only the alternate goes black.
  Form->GoLiveSlide(lsBlack, lsNone, lsNone, nullptr, nullptr, nullptr);
  ASSERT_TRUE(Live->BlackScreen());
  ASSERT_FALSE(Alt->BlackScreen());
  Form->SetIsBlackScreen(true);
  EXPECT_TRUE(Live->BlackScreen());
  EXPECT_TRUE(Alt->BlackScreen());
  EXPECT_EQ(Remote->Calls, std::vector<std::string>{"black on"});

  // Black off: both come back, and so does the delegate.
  Form->SetIsBlackScreen(false);
  EXPECT_FALSE(Live->BlackScreen());
  EXPECT_FALSE(Alt->BlackScreen());
  EXPECT_EQ(Remote->Calls, (std::vector<std::string>{"black on", "black off"}));

  // A logo only the live output may show.
  Form->SetAltCanLogoScreen(false);
  Remote->Calls.clear();
  Form->SetIsLogoScreen(true);
  EXPECT_TRUE(Live->LogoScreen());
  EXPECT_FALSE(Alt->LogoScreen());
  EXPECT_EQ(Remote->Calls, std::vector<std::string>{"logo on"});
  Form->SetIsLogoScreen(false);
  EXPECT_FALSE(Live->LogoScreen());
  EXPECT_EQ(Remote->Calls, (std::vector<std::string>{"logo on", "logo off"}));
}

TEST_F(MainWindowLiveOutput, ALogoNoOutputMayShowSendsNothing) {
  GoLiveWithAlternate();
  TkvShowController* Live = Controller(Form->FormLiveOutput());
  TkvShowController* Alt = Controller(Form->FormAltOutput());
  Form->SetMainCanLogoScreen(false);
  Form->SetAltCanLogoScreen(false);
  TkvPresentation* LiveShown = Live->CurrentPresentation();
  Remote->Calls.clear();
  // Checked directly: the logo button is hidden, the state is sent as if it were pressed.
  Form->Action_LogoOnLiveOutput->SetChecked(true);
  Form->ApplyBlackLogoState();
  EXPECT_FALSE(Live->LogoScreen());
  EXPECT_FALSE(Alt->LogoScreen());
  EXPECT_EQ(Live->CurrentPresentation(), LiveShown);
  EXPECT_TRUE(Remote->Calls.empty());
  Form->Action_LogoOnLiveOutput->SetChecked(false);
}

TEST_F(MainWindowLiveOutput, TheRemoteStreamRunsOnlyForAnActiveDelegateWantingThePreviewWithoutBlackOrLogo) {
  TkvPresentationsRenderer* R = Renderer(Form->FormLiveOutput());
  ASSERT_NE(R, nullptr);
  const struct {
    bool Active, Preview, Black;
    bool Stream;
  } Rows[] = {
      {true, true, false, true}, {true, true, true, false}, {false, true, false, false}, {true, false, false, false}};
  for (const auto& Row : Rows) {
    SCOPED_TRACE(testing::Message() << Row.Active << Row.Preview << Row.Black);
    Remote->IsActive = Row.Active;
    Remote->WantsPreview = Row.Preview;
    Form->SetIsBlackScreen(Row.Black);
    EXPECT_EQ(Form->WantRemoteStream(), Row.Stream);
    EXPECT_EQ(R->EnableRemoteStream(), Row.Stream);
  }
  Form->SetIsBlackScreen(false);
}

TEST_F(MainWindowLiveOutput, TheLiveButtonBlinksOnlyWhileTheOutputShows) {
  ASSERT_NE(Form->ToolButton_Live, nullptr);
  std::vector<String> Texts;
  for (int I = 0; I < 2; ++I) {
    Form->Timer_LiveTimer(nullptr);
    Texts.push_back(Form->ToolButton_Live->Text());
  }
  EXPECT_EQ(Texts, (std::vector<String>{u"Live ", u"Live "}));
  Form->SetLiveShowing(true);
  Texts.clear();
  for (int I = 0; I < 2; ++I) {
    Form->Timer_LiveTimer(nullptr);
    Texts.push_back(Form->ToolButton_Live->Text());
  }
  std::sort(Texts.begin(), Texts.end());
  EXPECT_EQ(Texts, (std::vector<String>{u"", u"Live "}));
  Form->SetLiveShowing(false);
}

TEST_F(MainWindowLiveOutput, OnTopActivatesTheLiveOutputAndAnActivatedMainWindowGoesOnTopAgain) {
  Form->SetLiveShowing(true);
  Stack->Calls.clear();
  Form->SetLiveOutputOnTop(true);
  ASSERT_EQ(Stack->Calls.size(), 1u);
  const auto& On = Stack->Calls.back();
  EXPECT_EQ(On.Activate, Form->FormLiveOutput());
  EXPECT_EQ(On.TopFirst.back(), Form);
  EXPECT_NE(std::find(On.TopFirst.begin(), On.TopFirst.end(), Form->FormLiveOutput()), On.TopFirst.end());
  // The same value again restacks nothing.
  Form->SetLiveOutputOnTop(true);
  EXPECT_EQ(Stack->Calls.size(), 1u);

  // The main window activated: the outputs go below it.
  Form->Deactivate();
  Form->Activate();
  EXPECT_FALSE(Form->LiveOutputOnTop());
  ASSERT_GE(Stack->Calls.size(), 2u);
  EXPECT_EQ(Stack->Calls.back().TopFirst.front(), Form);
  // An output window activated: on top again.
  Form->FormLiveOutput()->Deactivate();
  Form->FormLiveOutput()->Activate();
  EXPECT_TRUE(Form->LiveOutputOnTop());
  EXPECT_EQ(Stack->Calls.back().TopFirst.back(), Form);
  Form->SetLiveShowing(false);
}

TEST_F(MainWindowLiveOutput, WithAModalDialogAndNotOnTopTheDialogIsActivated) {
  Form->SetLiveShowing(true);
  auto* Dialog = TCommonCustomForm::Create<TForm>(nullptr);
  Dialog->SetBounds(10, 10, 200, 100);
  TRecordingStack::TCall Seen{{}, nullptr};
  TThread::ForceQueue(nullptr, [&] {
    Stack->Calls.clear();
    Form->UpdateLiveOutputZOrder();
    if (!Stack->Calls.empty()) Seen = Stack->Calls.back();
    Dialog->SetModalResult(mrOk);
  });
  Dialog->ShowModal();
  EXPECT_EQ(Seen.Activate, Dialog);
  ASSERT_FALSE(Seen.TopFirst.empty());
  EXPECT_EQ(Seen.TopFirst.front(), Form);
  delete Dialog;
  Form->SetLiveShowing(false);
}

// On the X server: the window and its outputs shown, the outputs on top.
class MainWindowStackingXcb : public lmrtest::ProfileWindowTest {
 protected:
  void SetUp() override {
    if (!std::getenv("LMR_TEST_QT_PLATFORM")) GTEST_SKIP() << "runs on the X server only";
    lmrtest::ProfileWindowTest::SetUp();
  }
  void TearDown() override {
    if (!std::getenv("LMR_TEST_QT_PLATFORM")) return;
    lmrtest::ProfileWindowTest::TearDown();
  }
  lmrtest::TRecordingPowerScope Power;
};

// The root window's children, bottom first.
std::vector<uint64_t> StackingOrder(Display* Dpy) {
  ::Window Root = 0, Parent = 0, *Children = nullptr;
  unsigned N = 0;
  std::vector<uint64_t> R;
  if (XQueryTree(Dpy, DefaultRootWindow(Dpy), &Root, &Parent, &Children, &N)) {
    for (unsigned I = 0; I < N; ++I) R.push_back(Children[I]);
    XFree(Children);
  }
  return R;
}

TEST_F(MainWindowStackingXcb, OnTopPutsTheMainWindowBelowEveryOutputWindow) {
  Form->Show();
  ASSERT_TRUE(RunUntil([&] { return Form->InitialShownMain(); }));
  Form->SetAltEnabled(true);
  Form->SetFoldBackEnabled(true);
  Form->SetLiveShowing(true);
  Form->SetLiveOutputOnTop(true);
  auto Windows = TPlatformServices::Current().GetPlatformService<IFMXWindowService>();
  ASSERT_TRUE(Windows);
  const std::vector<TCommonCustomForm*> Outputs{Form->FormLiveOutput(), Form->FormAltOutput(),
                                                Form->FormFoldBackOutput()};
  // Places in the X server's stacking order, bottom first (-1: not there).
  auto Places = [&] {
    std::vector<int> R;
    Display* Dpy = XOpenDisplay(nullptr);
    if (!Dpy) return R;
    const std::vector<uint64_t> Order = StackingOrder(Dpy);
    XCloseDisplay(Dpy);
    for (TCommonCustomForm* F : std::initializer_list<TCommonCustomForm*>{Form, Outputs[0], Outputs[1], Outputs[2]}) {
      const uint64_t Id = Windows->GetX11WindowId(F);
      auto It = std::find(Order.begin(), Order.end(), Id);
      R.push_back(Id && It != Order.end() ? int(It - Order.begin()) : -1);
    }
    return R;
  };
  // The server restacks when it gets to the requests: the order is awaited, not timed.
  auto MainBelowAll = [&] {
    const std::vector<int> P = Places();
    return P.size() == 4 && P[0] >= 0 && P[0] < P[1] && P[0] < P[2] && P[0] < P[3];
  };
  auto MainAboveAll = [&] {
    const std::vector<int> P = Places();
    return P.size() == 4 && P[0] > P[1] && P[0] > P[2] && P[0] > P[3] && std::min({P[1], P[2], P[3]}) >= 0;
  };
  EXPECT_TRUE(RunUntil(MainBelowAll, 10000)) << "on top: every output above the main window";
  // And off: the main window above them all.
  Form->SetLiveOutputOnTop(false);
  EXPECT_TRUE(RunUntil(MainAboveAll, 10000)) << "not on top: the main window above every output";
  Form->SetLiveShowing(false);
}

TEST(MainWindowStackingOnXvfb, TheStackingCasesOnAnXServer) {
  if (std::getenv("LMR_TEST_QT_PLATFORM")) GTEST_SKIP() << "already on the X server";
  EXPECT_EQ(lmrtest::RunOnXvfb("MainWindowStackingXcb.*", "3200x1080x24"), 0);
}

}  // namespace
