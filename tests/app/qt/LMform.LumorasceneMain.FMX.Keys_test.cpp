// The main window's key dispatch under the Qt host, keys typed into its window: the default
// black key in the window and in a search edit, the go-live key and a changed key list acting
// on the very next press, the live output's F10, Esc and Ctrl+Space, Ctrl+Tab swallowed, the
// label jump typed into the preview slide list, and the go-live context following the focus
// (held back while a button is down).
#include "LMform.LumorasceneMain.FMX.h"

#include <gtest/gtest.h>
#include <QTest>

#include <memory>
#include <vector>

#include "FMX.Edit.h"
#include "FMX.Platform.WindowStack.h"
#include "FMX.Platform.h"
#include "FMX.TabControl.h"
#include "KV.AdvEditTextData.h"
#include "KVctrl.Edit.FMX.h"
#include "KVctrl.SearchLocator.FMX.h"
#include "LM.HotKeys.h"
#include "LM.LabelInfos.h"
#include "LM.Options.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.SlideElementText.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMctrl.SlideSelector.FMX.h"
#include "LMctrl.SongSelector.FMX.h"
#include "LMform.LiveOutput.FMX.h"
#include "LMform.LumorasceneMain.FMX.Hook.h"
#include "ProfileWindowFixture.h"
#include "System.Actions.h"

namespace {

// Restacking is recorded, so that no window of the test is activated behind its back.
class TRecordingStack : public TInterfacedObject, public IFMXWindowStackService {
 public:
  void RestackForms(const std::vector<TCommonCustomForm*>&, TCommonCustomForm*) override { ++Calls; }
  int32_t Calls = 0;
};

// A test may change the key lists freely: SetUp copies the stored settings before the test body
// runs and TearDown writes the copy back. It can also rely on the main window being shown and
// active.
class MainWindowKeys : public lmrtest::ProfileWindowTest {
 protected:
  void SetUp() override {
    lmrtest::ProfileWindowTest::SetUp();
    TPlatformServices& P = TPlatformServices::Current();
    // The reference kept here holds the host's stacking service while the recorder stands in its
    // place. The swap comes before Shown(Form), so the first showing already meets the recorder.
    FHostStack = P.GetPlatformService<IFMXWindowStackService>();
    P.RemovePlatformService<IFMXWindowStackService>();
    P.AddPlatformService<IFMXWindowStackService>(Ref<IFMXWindowStackService>(new TRecordingStack()));
    W = Shown(Form);
    ASSERT_TRUE(lmrtest::RunUntil([&] { return Form->InitialShownMain(); }));
    Form->Activate();
    ASSERT_EQ(Screen()->ActiveForm(), Form);
    // The live commands' own handlers belong to the window's commands; here they toggle.
    Form->Action_BackoutLiveOutput->OnExecute = [this](TObject*) { Form->SetIsBlackScreen(!Form->IsBlackScreen()); };
    // Counting instead of going live lets a test tell one press from two, and a key that was
    // passed on from one that acted.
    Form->Action_GoLive->OnExecute = [this](TObject*) { ++GoLives; };
    Settings = GetOptions()->HotKeySettings();
    Saved = std::make_unique<TkvPropertySet>();
    // A copy, because Settings points at the options' own set, which SetKeys writes into.
    Saved->Assign(Settings);
  }
  void TearDown() override {
    Settings->Assign(Saved.get());
    TPlatformServices& P = TPlatformServices::Current();
    // The recorder goes out before the host's service returns, mirroring SetUp; with no host
    // service at the start, nothing is put back.
    P.RemovePlatformService<IFMXWindowStackService>();
    if (FHostStack) P.AddPlatformService<IFMXWindowStackService>(FHostStack);
    FHostStack = nullptr;
    lmrtest::ProfileWindowTest::TearDown();
  }
  // A key typed into the main window, as the window system delivers it.
  void Type(Qt::Key Key, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
    // keyClick sends both press and release; the event loop then runs once so that posted work is
    // done before the test looks at the result.
    QTest::keyClick(W, Key, Mods);
    QCoreApplication::processEvents();
  }
  // The list is stored as one string of comma-separated key codes, each with an optional modifier
  // prefix: 78 is N, C-66 is Ctrl+B and CA-66 is Ctrl+Alt+B.
  void SetKeys(const String& Name, const String& List) {
    TlmOptionsBase::ChildOf(*Settings, u"HotKeys")->SetPropertyValue(Name, dtStr, List);
  }
  // A failed assertion here ends only this helper, not the test that called it.
  void Focus(TControl* C) {
    ASSERT_NE(C, nullptr);
    C->SetFocus();
    ASSERT_TRUE(C->IsFocused());
  }
  // The event goes straight to the form's hook handler, so the button state changes without a real
  // click that could move the focus.
  void Mouse(TMainHookEvent::TKind Kind) {
    TMainHookEvent E;
    E.Kind = Kind;
    E.Form = Form;
    Form->MessageHookHandler(E);
  }
  // Skips Qt and returns the dispatcher's own answer: true when the key was taken, false when it
  // passes on. Char comes last here but second in HotKeyDown.
  bool Down(uint16_t Key, TShiftState Shift, char16_t Char = 0) { return Form->HotKeyDown(Key, Char, Shift); }

  QWidget* W = nullptr;
  TkvPropertySet* Settings = nullptr;
  std::unique_ptr<TkvPropertySet> Saved;
  int32_t GoLives = 0;

 private:
  Ref<IFMXWindowStackService> FHostStack;
};

TEST_F(MainWindowKeys, CtrlBBlacksTheOutputButNotFromASearchEditUnlessAltIsHeld) {
  Focus(Form->ScheduleSelector);
  Type(Qt::Key_B, Qt::ControlModifier);
  EXPECT_TRUE(Form->IsBlackScreen());
  // The same key again turns the screen back, so each press must run the action exactly once.
  Type(Qt::Key_B, Qt::ControlModifier);
  EXPECT_FALSE(Form->IsBlackScreen());

  // A search box of the libraries (the program's edit control, as the search locators hold).
  auto* Search = new TkvEdit(Form);
  Search->SetParent(Form->Panel_Resources);
  Search->SetBounds(0, 0, 120, 22);
  Focus(Search);
  Type(Qt::Key_B, Qt::ControlModifier);
  EXPECT_FALSE(Form->IsBlackScreen()) << "Ctrl+B belongs to the edit";
  EXPECT_FALSE(Form->CanUseHotKey(TShiftState{ssCtrl}));
  EXPECT_TRUE(Form->CanUseHotKey(TShiftState{ssCtrl, ssAlt}));
  // C-66 stays in the list, and the added CA-66 gives the press below an entry that matches with
  // Alt held.
  SetKeys(u"BlackScreenKeys", u"C-66, CA-66");
  Type(Qt::Key_B, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_TRUE(Form->IsBlackScreen()) << "with Alt the hot key acts in the edit";
}

TEST_F(MainWindowKeys, ChangedKeyListsActOnTheNextPressAndGoLiveComesBeforeTheSlideKeys) {
  Focus(Form->ScheduleSelector);
  Type(Qt::Key_PageDown);
  EXPECT_EQ(GoLives, 1);
  EXPECT_TRUE(IsSlideNextKey(78, 0, {}));
  SetKeys(u"SlideNextKeys", u"77");
  EXPECT_FALSE(IsSlideNextKey(78, 0, {})) << "read anew at each press";
  EXPECT_TRUE(IsSlideNextKey(77, 0, {}));

  // N in both lists goes live.
  SetKeys(u"SlideNextKeys", u"78, 39, 32");
  // Code 78 now stands in both lists; the count rising to 2 shows that the go-live list is asked
  // first.
  SetKeys(u"GoLiveNextKeys", u"78, 34");
  Type(Qt::Key_N);
  EXPECT_EQ(GoLives, 2);
  // With only 71 (G) left, neither N nor Page Down goes live, so the count stays at 2 until G is
  // typed.
  SetKeys(u"GoLiveNextKeys", u"71");
  Type(Qt::Key_N);
  Type(Qt::Key_PageDown);
  EXPECT_EQ(GoLives, 2);
  Type(Qt::Key_G);
  EXPECT_EQ(GoLives, 3);
  // A malformed list matches nothing.
  for (const char16_t* Bad : {u"C-", u"66x", u"4294967367", u""}) {
    // 4294967367 is 2^32 + 71: cut to 32 bits it would become 71 and G would go live, so an
    // overflowing number must be refused, not wrapped.
    SetKeys(u"GoLiveNextKeys", Bad);
    Type(Qt::Key_G);
  }
  EXPECT_EQ(GoLives, 3);
}

TEST_F(MainWindowKeys, F10EscAndCtrlSpaceRestackTheShowingOutput) {
  EXPECT_FALSE(Down(vkSpace, {ssCtrl})) << "no output showing: nothing to restack";
  Form->SetLiveShowing(true);
  Type(Qt::Key_Space, Qt::ControlModifier);
  EXPECT_TRUE(Form->LiveOutputOnTop());
  Type(Qt::Key_Space, Qt::ControlModifier);
  EXPECT_FALSE(Form->LiveOutputOnTop());
  // Ctrl+Space has just left the output below, so it is raised again to give F10 something to
  // lower.
  Form->SetLiveOutputOnTop(true);
  Type(Qt::Key_F10);
  EXPECT_FALSE(Form->LiveOutputOnTop());
  EXPECT_FALSE(Down(vkEscape, {})) << "Esc passes while the output is below and the main window active";
  Form->SetLiveOutputOnTop(true);
  // The same key as above, but now the output is on top: Esc is taken and lowers it.
  EXPECT_TRUE(Down(vkEscape, {}));
  EXPECT_FALSE(Form->LiveOutputOnTop());
  EXPECT_FALSE(Down(vkF10, {ssShift})) << "F10 only without modifiers";
  Form->SetLiveShowing(false);
}

TEST_F(MainWindowKeys, CtrlTabIsSwallowed) {
  Focus(Form->ScheduleSelector);
  EXPECT_TRUE(Down(vkTab, {ssCtrl}));
  Type(Qt::Key_Tab, Qt::ControlModifier);
  // Had the key reached the normal tab handling, the focus could have moved off the schedule.
  EXPECT_TRUE(Form->ScheduleSelector->IsFocused());
  EXPECT_EQ(GoLives, 0);
}

// A song whose slides' label lines are style 102 (as the song loader writes them).
std::unique_ptr<TkvPresentation> LabelledSong(const std::vector<std::pair<const char16_t*, const char16_t*>>& Parts) {
  auto P = std::make_unique<TkvPresentation>(nullptr, ptSong);
  P->SetUID(u"LABELLED-SONG");
  for (const auto& [Label, Lyrics] : Parts) {
    auto* S = new TkvSlide(P->SlideList());
    P->SlideList()->Add(S);
    TkvSlideElement* E = TkvPresentationsLoaderOps::CreateTextElement(S, u"CONTENT_SONG");
    TaeTextData Doc;
    TaeRawParagraph* L = Doc.NewParagraph(-1, paNew);
    L->AppendText(Label, nullptr, false);
    L->SetTemplateStyleNo(102);
    TaeRawParagraph* T = Doc.NewParagraph(-1, paNew);
    T->AppendText(Lyrics, nullptr, false);
    T->SetTemplateStyleNo(101);
    // The cast gives null if the element's painter holds another kind of resource; the slide then
    // stays without text.
    auto* Text = dynamic_cast<TkvTextResource*>(E->ForegroundPainter()->Resource());
    if (Text) Text->SetTextFromTextData(Doc);
  }
  return P;
}

TEST_F(MainWindowKeys, ALabelKeyANumberAndEnterTypedIntoThePreviewListSelectThatPart) {
  // The last argument is the label's key code: 86 is V, 67 is C.
  GetLabelInfos().AddLabelInfo(u"Verse", 0xFF3366FF, 0xFFFFFFFF, 0, 0, u"86");
  GetLabelInfos().AddLabelInfo(u"Chorus", 0xFF993366, 0xFFFFFFFF, 0, 0, u"67");
  auto Song = LabelledSong({{u"Verse 1", u"Amazing grace"}, {u"Chorus", u"How sweet"}, {u"Verse 2", u"Was blind"}});
  TkvSlideSelector* Prev = Form->SlideSelector_Prev;
  Prev->LoadFromPresentation(Song.get(), nullptr, true);
  Form->TabControl_PreviewSelector->SetTabIndex(1);
  Focus(Prev);
  Type(Qt::Key_V);
  Type(Qt::Key_2);
  Type(Qt::Key_Return);
  // Slides count from 1 here: V, 2, Enter finds "Verse 2", the third slide.
  EXPECT_EQ(Prev->SelectedIndex(), 3);
  Type(Qt::Key_0);
  Type(Qt::Key_Return);
  EXPECT_EQ(Prev->SelectedIndex(), 2) << "0 and Enter: the first chorus";
  EXPECT_EQ(GoLives, 0) << "the label jump took Enter";
  // The list is emptied first because the song is a local that is freed at the end of this test,
  // while the form lives on until TearDown.
  Prev->LoadFromPresentation(nullptr, nullptr, true);
}

TEST_F(MainWindowKeys, TheGoLiveContextFollowsTheFocusOnceTheButtonIsReleased) {
  Form->SetGoLiveContext(glcSchedule);
  Focus(Form->SongSelector);
  EXPECT_EQ(Form->GoLiveContext(), glcResource) << "the song library";
  Form->SetGoLiveContext(glcSchedule);
  Mouse(TMainHookEvent::hkMouseDown);
  ASSERT_TRUE(Form->MouseIsDown());
  // The song list already has the focus, so it is dropped first; focusing it again is then a real
  // change made with the button down.
  Form->SongSelector->ResetFocus();
  Focus(Form->SongSelector);
  EXPECT_EQ(Form->GoLiveContext(), glcSchedule) << "held back while the button is down";
  // The wanted context is remembered separately while the button is held, and the release below
  // makes it the current one.
  EXPECT_EQ(Form->WantGoLiveContext(), glcResource);
  Mouse(TMainHookEvent::hkMouseUp);
  EXPECT_FALSE(Form->MouseIsDown());
  EXPECT_EQ(Form->GoLiveContext(), glcResource);
}

}  // namespace
