// The options page of one output on the Qt host (offscreen) over real profile themes and a
// real preview output frame whose renderer paints on llvmpipe: what each output kind hides,
// the selector groups of three pages, the copies Init makes (loading changes nothing, a theme
// without a copyright element loads, a missing content element fails), the write paths, the
// nested preview-output lock, SaveChanges, and the preview's sample slide, simulated size and
// margins for the open window's page. The window is a small recording IkvFormOptions here:
// the options window itself is built beside this frame.
#include "LMframe.Options.FMX.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include "OptionsFrameFixture.h"
#include "FMX.Layouts.h"
#include "FMX.TabControl.h"
#include "KV.NewTekNDISend.h"
#include "KVctrl.Button.FMX.h"
#include "LM.MessageAlerts.h"
#include "LM.Presentations.h"
#include "LM.PresentationsRenderer.h"
#include "LM.PresentationsThemes.h"
#include "LM.ShowController.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMframe.InspectorCard.FMX.h"
#include "LMframe.LiveOutput.FMX.h"
#include "System.SysUtils.h"
#include "System.Variants.h"

namespace {

using lmrtest::Num;
using lmrtest::OptionsFrameQt;

// What each output kind hides, and the selector's names; everything not listed shows.
TEST_F(OptionsFrameQt, EachOutputKindHidesItsOwnControls) {
  struct TCase {
    TkvOptionsType Kind;
    const char16_t* Name;
    std::vector<const char16_t*> Hidden;
    std::vector<const char16_t*> Shown;
    const char16_t* AlertsText;
  };
  const TCase Cases[] = {
      {fotLive,
       u"FrameOptionsLive",
       {u"Frame_FoldBackEnabled", u"Frame_AltOutEnabled", u"Button_AlertsAndClocks", u"Frame_NextItem", u"Frame_Clock",
        u"Frame_ServiceInterval"},
       {u"Frame_SongCopyright", u"Frame_NurseryAlert", u"Button_Presentation", u"Button_Transition",
        u"Layout_DefaultOptionsLogo", u"LayoutGrid_AlphaChannel", u"Frame_ScriptureEnable", u"Layout_ScriptureFlow"},
       u"Alerts"},
      {fotAlt,
       u"FrameOptionsAlt",
       {u"Frame_FoldBackEnabled", u"Layout_DefaultOptionsLogo", u"Frame_SongCopyright", u"Frame_ScriptureEnable",
        u"Layout_ScriptureShowCompletePassage", u"Layout_ScriptureAbbreviateBookNames",
        u"Layout_ScriptureBreakOnNewVerse", u"Layout_ScriptureFlow", u"Layout_ScriptureMinFontSize",
        u"Button_AlertsAndClocks", u"Frame_NextItem", u"Frame_Clock", u"Frame_ServiceInterval"},
       {u"Frame_AltOutEnabled", u"LayoutGrid_AlphaChannel", u"Frame_NurseryAlert", u"Button_Presentation"},
       u"Alerts"},
      {fotFoldBack,
       u"FrameOptionsFoldBack",
       {u"Frame_AltOutEnabled", u"LayoutGrid_AlphaChannel", u"Layout_DefaultOptionsLogo", u"Frame_SongCopyright",
        u"Layout_ScriptureShowCompletePassage", u"Layout_ScriptureMinFontSize", u"Button_Presentation",
        u"TabItem_Presentation", u"Button_Transition", u"TabItem_Transitions", u"Button_AlertsAndClocks",
        u"Frame_NurseryAlert"},
       {u"Frame_FoldBackEnabled", u"Frame_ScriptureEnable", u"Frame_NextItem", u"Frame_Clock",
        u"Frame_ServiceInterval"},
       u"Alerts and Clocks"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(C.Name));
    TFrame_Options* F = MakePage(C.Kind);
    EXPECT_EQ(F->Name(), String(C.Name));
    for (const char16_t* N : C.Hidden) {
      auto* Ctl = dynamic_cast<TControl*>(F->FindComponent(N));
      ASSERT_NE(Ctl, nullptr) << UTF16ToUTF8(N);
      EXPECT_FALSE(Ctl->Visible()) << UTF16ToUTF8(N) << " hidden";
    }
    for (const char16_t* N : C.Shown) {
      auto* Ctl = dynamic_cast<TControl*>(F->FindComponent(N));
      ASSERT_NE(Ctl, nullptr) << UTF16ToUTF8(N);
      EXPECT_TRUE(Ctl->Visible()) << UTF16ToUTF8(N) << " shown";
    }
    EXPECT_EQ(F->Button_Alerts->Text(), String(C.AlertsText));
    EXPECT_EQ(F->Button_General->GroupName(), String(C.Name)) << "the page's buttons are a group of their own";
    EXPECT_FALSE(F->Frame_ScreenMargins->CanCollapse()) << "no card collapses";
    EXPECT_EQ(F->Frame_ScreenMargins->Button_Header->Text(), u"Screen Margins");
    delete F;
  }
}

// A page selected on one output page leaves the other two pages' selections alone, and the
// tab control follows the selector both ways.
TEST_F(OptionsFrameQt, SelectingAPageLeavesTheOtherOutputPagesAlone) {
  TFrame_Options* Pages[] = {MakePage(fotLive), MakePage(fotAlt), MakePage(fotFoldBack)};
  // Side by side, so that a click reaches the page it aims at.
  for (TFrame_Options* P : Pages) {
    P->SetAlign(TAlignLayout::Left);
    P->SetWidth(300);
  }
  ShowForm();
  for (TFrame_Options* P : Pages) ASSERT_TRUE(P->Button_General->IsSelected()) << "the first paint selects General";
  Click(Pages[1]->Button_Scripture);
  EXPECT_EQ(Pages[1]->TabControl_Main->TabIndex(), 2);
  EXPECT_FALSE(Pages[1]->Button_General->IsSelected());
  for (TFrame_Options* P : {Pages[0], Pages[2]}) {
    EXPECT_TRUE(P->Button_General->IsSelected());
    EXPECT_FALSE(P->Button_Scripture->IsSelected());
    EXPECT_EQ(P->TabControl_Main->TabIndex(), 0);
  }
  EXPECT_GE(Window->UpdatePreviews, 1) << "a selection asks the window for a new preview";
  // The window builds its page codes from the tabs' Tags.
  EXPECT_EQ(Pages[1]->TabControl_Main->ActiveTab()->Tag(), 2);
  EXPECT_EQ(Pages[1]->TabItem_Alerts->Tag(), 5);
  Pages[0]->TabControl_Main->SetTabIndex(5);
  EXPECT_TRUE(Pages[0]->Button_Alerts->IsSelected()) << "the tab presses its selector button";
}

// Init works on copies: the themes it was given stay as they were until SaveChanges, which
// writes the copies back with new revision ids.
TEST_F(OptionsFrameQt, InitEditsCopiesAndSaveChangesWritesThemBack) {
  const String LiveRev = Live->RevUID();
  const String NurseryRev = Nursery->RevUID();
  const Variant Before = Live->GetGlobalStylePropertyValue(u"U", u"Test_Section", u"Value");
  bool Ok = false;
  TFrame_Options* F = InitPage(fotLive, &Ok);
  ASSERT_TRUE(Ok);
  ASSERT_NE(F->PrevGlobalTheme(), nullptr);
  EXPECT_NE(F->PrevGlobalTheme(), Live.get());
  EXPECT_NE(F->PrevNurseryAlertElement(), nullptr);
  EXPECT_NE(F->PrevMessageAlertElement(), nullptr);
  EXPECT_EQ(Live->RevUID(), LiveRev) << "loading changes nothing";

  EXPECT_TRUE(F->SetGlobalStylePropertyValue(u"U", u"Test_Section", u"Value", dtInt, Variant(int32_t(7))));
  EXPECT_TRUE(F->SetElementTextStyleValue(F->PrevSongElement(), nullptr, 101, u"Font_Size", dtNumeric,
                                          Variant(0.25)));
  EXPECT_EQ(VarToStr(Live->GetGlobalStylePropertyValue(u"U", u"Test_Section", u"Value")), VarToStr(Before))
      << "the given theme is untouched until saved";
  EXPECT_FALSE(F->PreviewLiveOutput());

  F->SaveChanges();
  EXPECT_EQ(Num(Live->GetGlobalStylePropertyValue(u"U", u"Test_Section", u"Value")), 7);
  TkvSlide* Song = Live->FindSlideByUID(u"SONG");
  ASSERT_NE(Song, nullptr);
  EXPECT_DOUBLE_EQ(Num(Song->FindElementByUID(u"CONTENT_SONG")->GetStylePropertyValue(u"Text_Style_101", u"Font_Size")),
                   0.25);
  EXPECT_NE(Live->RevUID(), LiveRev);
  EXPECT_NE(Nursery->RevUID(), NurseryRev);
  EXPECT_FALSE(F->PreviewLiveOutput()) << "the flag set for the output window's update is cleared again";
}

// Missing content elements fail Init; a missing copyright element loads and its writes do
// nothing.
TEST_F(OptionsFrameQt, MissingElementsFailOrAreSkipped) {
  struct TCase {
    const char16_t* Slide;
    const char16_t* Element;
    bool InitOk;
  };
  const TCase Cases[] = {{u"SONG", u"COPYRIGHT", true},
                         {u"MASTER", u"CONTENT", false},
                         {u"SONG", u"CONTENT_SONG", false},
                         {u"SCRIPTURE", u"CONTENT_SCRIPTURE", false}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(C.Element));
    std::unique_ptr<TkvPresentation> Theme(new TlmLiveGlobalTheme(nullptr));
    TkvSlide* S = Theme->FindSlideByUID(C.Slide);
    ASSERT_NE(S, nullptr);
    TkvSlideElement* E = S->FindElementByUID(C.Element);
    ASSERT_NE(E, nullptr);
    E->SetUID(u"GONE");
    TFrame_Options* F = MakePage(fotLive);
    ShowForm();
    EXPECT_EQ(F->Init(MakePreview(), Theme.get(), Nursery.get(), Message.get()), C.InitOk);
    if (C.InitOk) {
      EXPECT_EQ(F->PrevCopyrightElement(), nullptr);
      EXPECT_FALSE(F->SetElementTextStyleValue(F->PrevCopyrightElement(), nullptr, 103, u"Font_Size", dtNumeric,
                                               Variant(0.2)));
    }
    delete F;
  }
}

// Nested preview-output locks take the renderer once; only the outermost unlock restores the
// renderer's lock-output flag, to what it was before the first lock.
TEST_F(OptionsFrameQt, NestedPreviewOutputLocksTakeTheRendererOnce) {
  TFrame_Options* F = InitPage(fotLive);
  TkvPresentationsRenderer* R = F->FramePreviewOutput()->PresentationWin()->Renderer();
  ASSERT_NE(R, nullptr);
  for (const bool Before : {false, true}) {
    SCOPED_TRACE(Before ? "flag set before" : "flag clear before");
    R->SetLockOutput(Before);
    const bool Outer = F->LockPreviewOutput();
    EXPECT_EQ(Outer, Before);
    EXPECT_TRUE(R->LockOutput());
    const bool Inner = F->LockPreviewOutput();
    EXPECT_FALSE(Inner) << "a nested lock answers false";
    EXPECT_EQ(F->LockPreviewOutputCount(), 2);
    // The renderer lock is held once: one more lock here is the second level.
    EXPECT_EQ(R->Lock(), 2);
    R->UnLock();
    F->UnLockPreviewOutput(Inner);
    EXPECT_TRUE(R->LockOutput()) << "the inner unlock keeps the flag";
    F->UnLockPreviewOutput(Outer);
    EXPECT_EQ(R->LockOutput(), Before);
    EXPECT_EQ(F->LockPreviewOutputCount(), 0);
    EXPECT_EQ(R->Lock(), 1) << "the renderer is free again";
    R->UnLock();
  }
}

// "Font_Size" of the target style becomes the source style's size times the target's relative
// size.
TEST_F(OptionsFrameQt, RelativeFontSizeIsTheProduct) {
  TFrame_Options* F = InitPage(fotLive);
  TkvSlideElement* E = F->PrevScriptureElement();
  ASSERT_NE(E, nullptr);
  F->SetElementTextStyleValue(E, nullptr, 201, u"Font_Size", dtNumeric, Variant(0.1));
  F->SetElementTextStyleValue(E, nullptr, 203, u"Font_Relative_Size", dtNumeric, Variant(0.5));
  F->UpdateRelativeFontSize(E, nullptr, 201, 203);
  EXPECT_NEAR(Num(E->GetStylePropertyValue(u"Text_Style_203", u"Font_Size")), 0.05, 1e-9);
}

// The sample slide follows the window's preview context; the fold-back page shows "SONG" for
// everything but scripture.
TEST_F(OptionsFrameQt, TheSampleSlideFollowsThePreviewContext) {
  TFrame_Options* LivePage = InitPage(fotLive);
  TFrame_Options* FoldBackPage = InitPage(fotFoldBack);
  struct TCase {
    TkvPreviewContext Context;
    const char16_t* LiveSlide;
    const char16_t* FoldBackSlide;
  };
  const TCase Cases[] = {{pcSong, u"SONG", u"SONG"},
                         {pcScripture, u"SCRIPTURE", u"SCRIPTURE"},
                         {pcPresentation, u"PRESENTATION", u"SONG"},
                         {pcTransition, u"TRANSITION1", u"SONG"}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(int(C.Context));
    Window->Context = C.Context;
    LivePage->UpdatePreview();
    FoldBackPage->UpdatePreview();
    ASSERT_NE(LivePage->PreviewSlide(), nullptr);
    ASSERT_NE(FoldBackPage->PreviewSlide(), nullptr);
    EXPECT_EQ(LivePage->PreviewSlide()->UID(), String(C.LiveSlide));
    EXPECT_EQ(FoldBackPage->PreviewSlide()->UID(), String(C.FoldBackSlide));
    EXPECT_EQ(LivePage->FramePreviewOutput()->PresentationWin()->ShowController()->CurrentSlide(),
              LivePage->PreviewSlide())
        << "the preview shows the picked slide";
  }
}

// The simulated output: NDI gives the format's size at the desktop origin and no margins;
// otherwise the stored position, the margins as fractions of the fitted box, and a key beside
// the output halves the width the box is fitted to.
TEST_F(OptionsFrameQt, ThePreviewSimulatesTheOutputsSizeAndMargins) {
  SetMonitor(Live.get(), u"Live", u"Enabled", dtBoolean, Variant(true));
  SetMonitor(Live.get(), u"Live", u"Width", dtInt, Variant(int32_t(1920)));
  SetMonitor(Live.get(), u"Live", u"Height", dtInt, Variant(int32_t(1080)));
  Live->SetGlobalStylePropertyValue(u"C", u"Live_Screen_Margins", u"Left", dtNumeric, Variant(0.1));
  Live->SetGlobalStylePropertyValue(u"C", u"Live_Screen_Margins", u"Bottom", dtNumeric, Variant(0.25));
  Window->ActiveTab = 0;
  TFrame_Options* F = InitPage(fotLive);
  ASSERT_TRUE(F->OutputEnabled());

  EXPECT_EQ(F->TargetWidth(), 1920);
  EXPECT_EQ(F->TargetHeight(), 1080);
  ASSERT_FALSE(Window->Aspects.empty());
  TRectF A = Window->Aspects.back();
  EXPECT_FLOAT_EQ(A.Width(), 160);
  EXPECT_FLOAT_EQ(A.Height(), 90);
  EXPECT_EQ(F->FramePreviewOutput()->ScreenMargins(), TRect(16, 0, 0, 23)) << "0.1 of 160, 0.25 of 90 rounded";
  EXPECT_FALSE(Window->Shown.empty());
  EXPECT_EQ(Window->Shown.back(), fotLive);

  F->SetAlphaSideBySide(true);
  F->UpdatePreviewTarget();
  A = Window->Aspects.back();
  EXPECT_FLOAT_EQ(A.Width(), 107) << "960 x 1080 fitted into 160 x 120";
  EXPECT_FLOAT_EQ(A.Height(), 120);
  F->SetAlphaSideBySide(false);

  F->SetGlobalStylePropertyValue(u"C", u"Live_Output_Monitor", u"NewTek_Enabled", dtBoolean, Variant(true));
  F->SetGlobalStylePropertyValue(u"C", u"Live_Output_Monitor", u"NewTek_Format", dtInt, Variant(int32_t(1)));
  F->UpdatePreviewTarget();
  const TkvNewTekSettings S = TkvNewTekNDISend::FormatToSettings(1);
  EXPECT_EQ(F->TargetWidth(), S.xres);
  EXPECT_EQ(F->TargetHeight(), S.yres);
  EXPECT_EQ(F->FramePreviewOutput()->TargetSize().Left, 0);
  EXPECT_EQ(F->FramePreviewOutput()->ScreenMargins(), TRect(0, 0, 0, 0)) << "NDI shows no margins";

  // Another output's page active: this page leaves the window's preview alone.
  const size_t Count = Window->Aspects.size();
  Window->ActiveTab = 100;
  F->UpdatePreviewTarget();
  EXPECT_EQ(Window->Aspects.size(), Count);
  SavePicture("options-frame-live.png");
}

}  // namespace
