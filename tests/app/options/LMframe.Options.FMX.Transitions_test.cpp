// The Presentations and Transitions pages of an output page on the Qt host (offscreen) over
// real profile themes, a preview whose renderer paints on llvmpipe and, where the live preview
// is asked for, a real output window: slide samples alternating between the two sample
// slides, a black sample ending after its duration and 750 ms, the logo type only with a logo,
// the content font copied into the deeper levels (screen copy included), through the real
// font popup too, and the preview's pixels after a content font change. The two pages' pictures
// go to test-output/options-window/presentations.png and transitions.png.
#include "LMframe.Options.FMX.h"

#include <QElapsedTimer>
#include <QTimer>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "../../uses/render/ContextDX9TestSupport.h"
#include "FMX.TabControl.h"
#include "FMX.Types.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.SpinBox.FMX.h"
#include "LM.Presentations.h"
#include "LM.PresentationsRenderer.h"
#include "LM.ShowController.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMform.LiveOutput.FMX.h"
#include "LMframe.LiveOutput.FMX.h"
#include "LM.Main.h"
#include "LMframe.OptionsTransition.FMX.h"
#include "LMframe.PopupFontOptions.FMX.h"
#include "OptionsFrameFixture.h"
#include "System.SysUtils.h"

namespace {

using lmrtest::Num;
using lmrtest::OptionsFrameQt;
using lmrtest::TMainWindowProbe;

class TransitionPages : public OptionsFrameQt {
 protected:
  void TearDown() override {
    SetMainIntf(nullptr);
    OptionsFrameQt::TearDown();
  }
  // The live page on its Transitions tab, as the window shows it, its output enabled.
  TFrame_Options* TransitionsPage() {
    SetMonitor(Live.get(), u"Live", u"Enabled", dtBoolean, Variant(true));
    Window->ActiveTab = 4;
    Window->Context = pcTransition;
    TFrame_Options* F = InitPage(fotLive);
    F->TabControl_Main->SetTabIndex(4);
    F->UpdatePreview();
    return F;
  }
  static bool IsInside(TControl* C, TControl* Parent) {
    for (TControl* P = C ? C->ParentControl() : nullptr; P; P = P->ParentControl())
      if (P == Parent) return true;
    return false;
  }
  static TkvShowController* PreviewController(TFrame_Options* F) {
    return F->FramePreviewOutput()->PresentationWin()->ShowController();
  }
  // Runs the event loop until Done or Ms have passed; false on the time-out.
  bool RunUntil(const std::function<bool()>& Done, int Ms) {
    QElapsedTimer T;
    T.start();
    while (!Done()) {
      if (T.elapsed() > Ms) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      while (CheckSynchronize(0)) {
      }
    }
    return true;
  }
  // The form's picture as test-output/options-window/Name.
  void SaveWindowPicture(const std::string& Name) {
    Pump();
    const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "options-window";
    std::filesystem::create_directories(Dir);
    EXPECT_TRUE(Widget()->grab().save(QString::fromStdString((Dir / Name).string())));
  }
  // A real output window of the live kind in the main window probe.
  TForm_LiveOutput* MakeLiveOutput() {
    TForm_LiveOutput* Out = TForm_LiveOutput::CreateWithTag(Form.get(), 1);
    Out->Init(dtMain, nullptr);
    Main.LiveOutput = Out;
    SetMainIntf(&Main);
    return Out;
  }

  TMainWindowProbe Main;
};

// Slide samples go back and forth between "TRANSITION1" and "SCRIPTURE"; the preview of the
// transitions context then shows the slide the last sample reached. Each sample runs the
// reset timer for the slide transition's duration and 750 ms.
TEST_F(TransitionPages, SlideSamplesAlternateBetweenTheTwoSampleSlides) {
  TFrame_Options* F = TransitionsPage();
  ASSERT_NE(F->PreviewSlide(), nullptr);
  ASSERT_EQ(F->PreviewSlide()->UID(), u"TRANSITION1");
  // The page selector's Transitions button shows the editor of the type its tabs show.
  F->TabControl_Main->SetTabIndex(0);
  Pump();
  ASSERT_EQ(F->TransitionFrame(0), nullptr);
  Click(F->Button_Transition);
  EXPECT_EQ(F->TabControl_Main->TabIndex(), 4);
  EXPECT_EQ(F->TransitionGoLiveState(), lsSlide);
  TFrame_OptionsTransition* Editor = F->TransitionFrame(0);
  ASSERT_NE(Editor, nullptr);
  EXPECT_TRUE(IsInside(Editor, F->TabItemTranSlide->Content()));
  EXPECT_EQ(Editor->CurrentSlide(), F->PrevThemeSlide()) << "the editor edits the preview's theme slide";
  EXPECT_EQ(Editor->TranInSection(), u"TransitionIn");
  Editor->WriteValue(nullptr, u"UID", dtStr, Variant(String(u"kvDXBlend")));
  Editor->WriteValue(nullptr, u"Duration", dtInt, Variant(int32_t(200)));

  struct TStep {
    const char16_t* Reached;
    bool Tran2;
  };
  const TStep Steps[] = {{u"SCRIPTURE", true}, {u"TRANSITION1", false}, {u"SCRIPTURE", true}};
  for (const TStep& S : Steps) {
    SCOPED_TRACE(UTF16ToUTF8(S.Reached));
    F->TransitionPreviewRequested(Editor);
    EXPECT_EQ(F->Tran2(), S.Tran2);
    TkvSlide* Current = PreviewController(F)->CurrentSlide();
    ASSERT_NE(Current, nullptr);
    EXPECT_EQ(Current->UID(), String(S.Reached));
    EXPECT_TRUE(F->Timer_TransitionReset->Enabled());
    EXPECT_EQ(F->Timer_TransitionReset->Interval(), 950u);
    Pump();
  }
  F->UpdatePreview();
  EXPECT_FALSE(F->Timer_TransitionReset->Enabled()) << "a preview update ends the sample";
  ASSERT_NE(F->PreviewSlide(), nullptr);
  EXPECT_EQ(F->PreviewSlide()->UID(), u"SCRIPTURE");
  EXPECT_EQ(PreviewController(F)->CurrentSlide(), F->PreviewSlide());
}

// A black sample of 1000 ms turns the preview black (the preview's copy of the output's black
// presentation) and lifts it 1750 ms later; the editor of each type gets the section of its
// type.
TEST_F(TransitionPages, ABlackSampleResetsAfterItsDurationAnd750Ms) {
  TForm_LiveOutput* Out = MakeLiveOutput();
  TkvShowController* OutSC = Out->Frame_LiveOutput->PresentationWin()->ShowController();
  OutSC->SetBlackPresentation(CreateEmptyBlackPresentation(OutSC, Live.get()));
  TFrame_Options* F = TransitionsPage();
  ASSERT_NE(PreviewController(F)->BlackPresentation(), nullptr);
  // The tab laid out and painted before the clicks.
  RunUntil([] { return false; }, 200);
  struct TType {
    int32_t Index;
    TkvSpeedButton* TFrame_Options::* Button;
    const char16_t* Section;
    TkvGoLiveState State;
    TTabItem* TFrame_Options::* Tab;
  };
  const TType Types[] = {
      {1, &TFrame_Options::Button_TranBlack, u"TransitionInBlack", lsBlack, &TFrame_Options::TabItemBlackSlide},
      {2, &TFrame_Options::Button_TranClear, u"TransitionInClear", lsClear, &TFrame_Options::TabItemClearSlide},
      {0, &TFrame_Options::Button_TranSlide, u"TransitionIn", lsSlide, &TFrame_Options::TabItemTranSlide},
      {1, &TFrame_Options::Button_TranBlack, u"TransitionInBlack", lsBlack, &TFrame_Options::TabItemBlackSlide}};
  for (const TType& T : Types) {
    SCOPED_TRACE(T.Index);
    Click(F->*T.Button);
    // Clicks closer together than the double-click time would make a double click.
    RunUntil([] { return false; }, 500);
    EXPECT_EQ(F->TransitionGoLiveState(), T.State);
    EXPECT_EQ(F->TabControl_Transitions->ActiveTab(), F->*T.Tab);
    ASSERT_NE(F->TransitionFrame(T.Index), nullptr);
    EXPECT_EQ(F->TransitionFrame(T.Index)->TranInSection(), String(T.Section));
    EXPECT_TRUE(IsInside(F->TransitionFrame(T.Index), (F->*T.Tab)->Content()));
  }
  EXPECT_EQ(F->TransitionFrame(3), nullptr) << "an editor is made on first use";

  TFrame_OptionsTransition* Black = F->TransitionFrame(1);
  Black->WriteValue(nullptr, u"UID", dtStr, Variant(String(u"kvDXBlend")));
  Black->WriteValue(nullptr, u"Duration", dtInt, Variant(int32_t(1000)));
  TkvShowController* SC = PreviewController(F);
  ASSERT_FALSE(SC->BlackScreen());
  QElapsedTimer Clock;
  Clock.start();
  F->TransitionPreviewRequested(Black);
  EXPECT_TRUE(SC->BlackScreen());
  // The black slide takes the transition from its theme, which has the edit.
  EXPECT_TRUE(RunUntil([&] { return SC->InTransition(); }, 900)) << "the edited black transition plays";
  EXPECT_EQ(F->Timer_TransitionReset->Interval(), 1750u);
  ASSERT_TRUE(F->Timer_TransitionReset->Enabled());
  ASSERT_TRUE(RunUntil([&] { return !F->Timer_TransitionReset->Enabled(); }, 10000)) << "the sample ends";
  // Qt may fire a coarse timer up to 5 % early.
  EXPECT_GE(Clock.elapsed(), 1650);
  EXPECT_FALSE(SC->BlackScreen()) << "the reset lifts black";
  SaveWindowPicture("transitions.png");
}

// The logo type can be edited only when the real output has a logo presentation; a logo
// sample shows the preview's copy of the logo with the edited theme and is lifted again.
TEST_F(TransitionPages, TheLogoTypeNeedsALogoPresentation) {
  for (const bool WithLogo : {false, true}) {
    SCOPED_TRACE(WithLogo);
    TForm_LiveOutput* Out = MakeLiveOutput();
    TkvShowController* OutSC = Out->Frame_LiveOutput->PresentationWin()->ShowController();
    if (WithLogo) OutSC->SetLogoPresentation(CreateEmptyBlackPresentation(OutSC, Live.get()));
    TFrame_Options* F = TransitionsPage();
    EXPECT_EQ(F->LiveLogoEnabled(), WithLogo);
    EXPECT_EQ(F->Button_TranLogo->Enabled(), WithLogo);
    EXPECT_EQ(F->TabItemLogoSlide->Enabled(), WithLogo);
    EXPECT_TRUE(F->Button_TranBlack->Enabled());
    if (WithLogo) {
      TkvShowController* SC = PreviewController(F);
      F->SetGlobalStylePropertyValue(u"U", u"Test_Section", u"Value", dtInt, Variant(int32_t(41)));
      F->SelectTransitionType(3);
      F->TransitionPreviewRequested(F->TransitionFrame(3));
      EXPECT_TRUE(SC->LogoScreen());
      ASSERT_NE(SC->LogoPresentation(), nullptr);
      ASSERT_NE(SC->LogoPresentation()->GlobalTheme(), nullptr);
      EXPECT_EQ(Num(SC->LogoPresentation()->GlobalTheme()->GetGlobalStylePropertyValue(u"U", u"Test_Section",
                                                                                        u"Value")),
                41)
          << "the logo's theme follows the edited theme";
      F->ResetTransitionPreview();
      EXPECT_FALSE(SC->LogoScreen());
    }
    delete F;
    SetMainIntf(nullptr);
    delete Out;
  }
}

// The content font's text style 302 is copied into 303 to 309 of the preview's content element
// and, while the live preview runs, of the screen's (from the preview's 302, replacing what the
// levels held); the transition editor shown edits the screen's theme slide too, and stops when
// the live preview ends.
TEST_F(TransitionPages, TheContentFontCopiesIntoTheLevelsOnTheScreenToo) {
  MakeLiveOutput();
  Window->ActiveTab = 4;
  TFrame_Options* F = InitPage(fotLive);
  F->TabControl_Main->SetTabIndex(4);
  F->SelectTransitionType(0);
  F->StartLivePreview();
  ASSERT_TRUE(F->PreviewLiveOutput());
  F->UpdatePreview();
  TkvSlideElement* Prev = F->PrevPresentationElement();
  TkvSlideElement* Screen = F->ScreenPresentationElement();
  ASSERT_NE(Prev, nullptr);
  ASSERT_NE(Screen, nullptr);
  ASSERT_NE(Prev, Screen);
  EXPECT_EQ(F->TransitionFrame(0)->CurrentScreenSlide(), F->ScreenThemeSlide()) << "the editor writes both";

  F->SetElementTextStyleValue(Prev, Screen, 305, u"Font_Size", dtNumeric, Variant(0.2));
  F->SetElementTextStyleValue(Prev, nullptr, 302, u"Font_Size", dtNumeric, Variant(0.07));
  F->SetElementTextStyleValue(Prev, nullptr, 302, u"Font_Name", dtStr, Variant(String(u"DejaVu Serif")));
  F->ContentFontChanged(nullptr);
  for (TkvSlideElement* E : {Prev, Screen})
    for (int32_t N = 303; N <= 309; ++N) {
      SCOPED_TRACE(N);
      const String Section = u"Text_Style_" + IntToStr(N);
      EXPECT_DOUBLE_EQ(Num(E->GetStylePropertyValue(Section, u"Font_Size")), 0.07);
      EXPECT_EQ(VarToStr(E->GetStylePropertyValue(Section, u"Font_Name")), u"DejaVu Serif");
    }
  EXPECT_NE(Num(Screen->GetStylePropertyValue(u"Text_Style_302", u"Font_Size")), 0.07)
      << "the screen's own 302 is not written by the copy";

  F->EndLivePreview();
  EXPECT_EQ(F->TransitionFrame(0)->CurrentScreenSlide(), nullptr) << "the screen's copies are gone";
  EXPECT_EQ(F->TransitionFrame(0)->CurrentSlide(), F->PrevThemeSlide());
  delete F;
}

// The content font button opens the font popup on the content elements; an edit in it
// reaches the deeper levels at once. The title button's popup edits the title's style 300.
TEST_F(TransitionPages, TheFontButtonsOpenThePopupOnTheirElements) {
  SetMonitor(Live.get(), u"Live", u"Enabled", dtBoolean, Variant(true));
  Window->ActiveTab = 3;
  Window->Context = pcPresentation;
  TFrame_Options* F = InitPage(fotLive);
  F->TabControl_Main->SetTabIndex(3);
  F->UpdatePreview();
  Pump();
  struct TCase {
    TkvButton* Button;
    TkvSlideElement* Element;
    int32_t Style;
    int32_t Follower;  // a style that follows the edit, 0 none
  };
  const TCase Cases[] = {{F->Button_PresentationContentFont, F->PrevPresentationElement(), 302, 306},
                         {F->Button_PresentationTitleFont, F->PrevTitleElement(), 300, 0}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Style);
    ASSERT_NE(C.Button, nullptr);
    ASSERT_NE(C.Element, nullptr);
    const String Section = u"Text_Style_" + IntToStr(C.Style);
    const double Before = Num(C.Element->GetStylePropertyValue(Section, u"Font_Size"));
    bool Ran = false;
    QTimer::singleShot(150, [&] {
      TFrame_PopupFontOptions* P = nullptr;
      for (int32_t I = 0; I < C.Button->ComponentCount() && !P; ++I)
        P = dynamic_cast<TFrame_PopupFontOptions*>(C.Button->Components(I));
      if (!P) {
        ADD_FAILURE() << "no popup";
        return;
      }
      Ran = true;
      EXPECT_EQ(P->TextStyle(), C.Style);
      EXPECT_EQ(P->GetElements(0), C.Element);
      P->FFrame_FontOptions->SpinBox_FontSize->SetValue(P->FFrame_FontOptions->SpinBox_FontSize->Value() + 12);
      P->SetPopupResult(mrCancel);
    });
    Click(C.Button);
    EXPECT_TRUE(Ran);
    Pump();
    const double After = Num(C.Element->GetStylePropertyValue(Section, u"Font_Size"));
    EXPECT_GT(After, Before) << "the popup wrote the larger size";
    if (C.Follower) {
      EXPECT_DOUBLE_EQ(Num(C.Element->GetStylePropertyValue(u"Text_Style_" + IntToStr(C.Follower), u"Font_Size")),
                       After);
    }
  }
  SaveWindowPicture("presentations.png");
}

// The first paint of the card lines the three font buttons up at the right-most left edge,
// right of the longest label.
TEST_F(TransitionPages, TheFontButtonsLineUpAtTheFirstPaint) {
  TFrame_Options* F = InitPage(fotLive);
  F->TabControl_Main->SetTabIndex(3);
  Pump();
  Form->Invalidate();
  Pump();
  TkvButton* Buttons[] = {F->Button_PresentationTitleFont, F->Button_PresentationContentFont,
                          F->Button_PresentationSubTitleFont};
  auto* Longest = dynamic_cast<TControl*>(F->FindComponent(u"Label_PresentationSubTitleFont"));
  auto* Shortest = dynamic_cast<TControl*>(F->FindComponent(u"Label_PresentationTitleFont"));
  ASSERT_NE(Longest, nullptr);
  ASSERT_NE(Shortest, nullptr);
  ASSERT_LT(Shortest->Width() + 10, Longest->Width()) << "the labels fit their texts, so the rows differ";
  for (TkvButton* B : Buttons) {
    ASSERT_NE(B, nullptr);
    EXPECT_FLOAT_EQ(B->AbsoluteRect().Left, Buttons[2]->AbsoluteRect().Left) << UTF16ToUTF8(B->Name());
    EXPECT_GE(B->AbsoluteRect().Left, Longest->AbsoluteRect().Right);
  }
}

// A content font change shows in the preview's picture: the content in red covers many more
// of the preview's pixels than before.
TEST_F(TransitionPages, AContentFontChangeShowsInThePreview) {
  SetMonitor(Live.get(), u"Live", u"Enabled", dtBoolean, Variant(true));
  SetMonitor(Live.get(), u"Live", u"Width", dtInt, Variant(int32_t(1280)));
  SetMonitor(Live.get(), u"Live", u"Height", dtInt, Variant(int32_t(720)));
  Window->ActiveTab = 3;
  Window->Context = pcPresentation;
  TFrame_Options* F = InitPage(fotLive);
  F->TabControl_Main->SetTabIndex(3);
  F->UpdatePreview();
  TkvPresentationsRenderer* R = F->FramePreviewOutput()->PresentationWin()->Renderer();
  ASSERT_NE(R, nullptr);
  auto RedPixels = [&] {
    R->Lock();
    const Ref<IkvContext> C = R->Context();
    C->LockPaint();
    const Ref<IkvSwapChain> SC = C->GetMainSwapChain().Get();
    std::vector<uint32_t> Px = SC ? dx9test::ReadTexture(SC->GetTexture()) : std::vector<uint32_t>{};
    C->UnLockPaint();
    R->UnLock();
    int32_t N = 0;
    for (uint32_t P : Px) {
      const int32_t Red = int32_t((P >> 16) & 0xFF), Green = int32_t((P >> 8) & 0xFF), Blue = int32_t(P & 0xFF);
      if (Red >= 253 && Green <= 2 && Blue <= 2) ++N;
    }
    return N;
  };
  auto Settle = [&] {
    PreviewController(F)->Invalidate();
    R->Paint();
    RunUntil([] { return false; }, 400);
  };
  Settle();
  const int32_t Before = RedPixels();
  TkvSlideElement* E = F->PrevPresentationElement();
  ASSERT_NE(E, nullptr);
  F->SetElementTextStyleValue(E, nullptr, 302, u"Font_Color", dtInt, Variant(int32_t(0x0000FF)));
  F->SetElementTextStyleValue(E, nullptr, 302, u"Font_Size", dtNumeric, Variant(0.12));
  F->ContentFontChanged(nullptr);
  Settle();
  const int32_t After = RedPixels();
  // The preview's picture beside the page's, for a person to look at.
  const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "options-window";
  std::filesystem::create_directories(Dir);
  R->Lock();
  R->Context()->LockPaint();
  if (const Ref<IkvSwapChain> SC = R->Context()->GetMainSwapChain().Get())
    SC->GetTexture()->SaveToFile(UTF8ToUTF16((Dir / "presentations-preview.png").string()));
  R->Context()->UnLockPaint();
  R->UnLock();
  EXPECT_GT(After, Before + 50) << "before " << Before << ", after " << After;
}

}  // namespace
