// The Song page of the output options on the Qt host (offscreen) over real profile themes and
// real preview output frames painting on llvmpipe: the copyright band that follows the font
// size, the copyright card mirrored to the other pages through the window (a small relaying
// IkvFormOptions here; the options window's own relay is tested with the window), the sample
// copyright text after each keystroke of a licence number, the label switch on its own page,
// what loading shows, the live preview's copies, and the preview's pixels after a font change.
#include "LMframe.Options.FMX.h"

#include <QTimer>
#include <filesystem>
#include <string>
#include <memory>
#include <vector>

#include "KVctrl.Button.FMX.h"
#include "KVctrl.CheckBox.FMX.h"
#include "KVctrl.Edit.FMX.h"
#include "KVctrl.ScrollBox.FMX.h"
#include "LM.Presentations.h"
#include "LM.PresentationsShared.h"
#include "LM.ShowController.h"
#include "LM.SlideElementText.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMform.LiveOutput.FMX.h"
#include "LMframe.FontOptions.Font.FMX.h"
#include "LMframe.InspectorCard.FMX.h"
#include "LMframe.LiveOutput.FMX.h"
#include "LMframe.PopupFontOptions.FMX.h"
#include "../../platform/fmx/qt/QtHostFixture.h"
#include "../../uses/render/ContextDX9TestSupport.h"
#include "LM.PresentationsRenderer.h"
#include "OptionsFrameFixture.h"
#include "System.UITypes.h"

namespace {

using lmrtest::Num;
using lmrtest::OptionsFrameQt;
using lmrtest::TMainWindowProbe;

const String cAttributes = u"Song_Copyright_Attributes";
const String cCopyrightLine = u"\u00A9 2014 Publishing Company Copyright";

class SongPage : public OptionsFrameQt {
 protected:
  // A page of Kind with its output enabled, listed with the window's relay.
  TFrame_Options* Page(TkvOptionsType Kind) {
    TkvPresentation* G = Kind == fotLive ? Live.get() : Kind == fotAlt ? Alt.get() : FoldBack.get();
    const char16_t* Prefix = Kind == fotLive ? u"Live" : Kind == fotAlt ? u"Alt" : u"FoldBack";
    SetMonitor(G, Prefix, u"Enabled", dtBoolean, Variant(true));
    TFrame_Options* F = InitPage(Kind);
    EXPECT_TRUE(F->OutputEnabled());
    Window->Pages.push_back(F);
    return F;
  }
  // The plain text of the copyright block of the sample presentation's "SONG" slide.
  static String SampleText(TkvPresentation* P) {
    TkvSlide* S = P ? P->FindSlideByUID(u"SONG") : nullptr;
    TkvSlideElement* E = S ? S->FindElementByUID(u"COPYRIGHT") : nullptr;
    TkvElementPainter* Painter = E ? E->ForegroundPainter() : nullptr;
    auto* T = Painter ? dynamic_cast<TkvTextResource*>(Painter->Resource()) : nullptr;
    if (!T) return u"(no text)";
    TaeTextData* D = T->LockTextData();
    const String Result = TextDataToPlainText(D, -1, false);
    T->UnLockTextData();
    return Result;
  }
  // Each channel within 2.
  static bool NearColor(uint32_t A, uint32_t B) {
    for (int S = 0; S < 32; S += 8) {
      const int X = int((A >> S) & 0xFF), Y = int((B >> S) & 0xFF);
      if (X - Y > 2 || Y - X > 2) return false;
    }
    return true;
  }
  // The renderer's picture into the build folder's test-output/options/.
  static void SaveRendererPicture(TkvPresentationsRenderer* R, const std::string& Name) {
    const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "options";
    std::filesystem::create_directories(Dir);
    R->Lock();
    const Ref<IkvContext> C = R->Context();
    C->LockPaint();
    if (const Ref<IkvSwapChain> SC = C->GetMainSwapChain().Get())
      SC->GetTexture()->SaveToFile(UTF8ToUTF16((Dir / Name).string()));
    C->UnLockPaint();
    R->UnLock();
  }
  static double FontSize(TkvSlideElement* E) { return Num(E->GetStylePropertyValue(u"Text_Style_103", u"Font_Size")); }
  static void ExpectBand(TkvSlideElement* E, double Y, double H) {
    EXPECT_NEAR(E->Y(), Y, 1e-6);
    EXPECT_NEAR(E->Height(), H, 1e-6);
  }
};

// The band at the bottom of the slide is twice the font size high; a size above 0.15 is cut to
// 0.15 and the band to 0.3; a hidden block has no height and sits on the bottom edge. The left
// edge and the width stay.
TEST_F(SongPage, TheCopyrightBandFollowsTheFontSize) {
  TFrame_Options* F = Page(fotLive);
  TkvSlideElement* E = F->PrevCopyrightElement();
  ASSERT_NE(E, nullptr);
  E->SetPosition(0.1f, 0.5f, 0.8f, 0.1f);
  struct TCase {
    double Size;
    bool Visible;
    double StoredSize, Y, H;
  };
  const TCase Cases[] = {
      {0.2, true, 0.15, 0.7, 0.3},     {0.05, true, 0.05, 0.9, 0.1}, {0.15, true, 0.15, 0.7, 0.3},
      {0.151, true, 0.15, 0.7, 0.3},   {0.1, false, 0.1, 1.0, 0.0},  {0.04, true, 0.04, 0.92, 0.08},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << "size " << C.Size << (C.Visible ? " shown" : " hidden"));
    F->CopyrightVisibleChanged(C.Visible);
    F->SetElementTextStyleValue(E, nullptr, 103, u"Font_Size", dtNumeric, Variant(C.Size));
    F->CopyrightFontEdited(nullptr);
    EXPECT_EQ(E->Hidden(), !C.Visible);
    EXPECT_NEAR(FontSize(E), C.StoredSize, 1e-9);
    ExpectBand(E, C.Y, C.H);
    EXPECT_NEAR(E->X(), 0.1, 1e-6);
    EXPECT_NEAR(E->Width(), 0.8, 1e-6);
  }
}

// The main page's copyright card reaches the other pages through the window: visibility, the
// font and its band, the copyright's layout sections, the licence number and first slide only.
// The fold-back theme has no copyright block: its page does nothing.
TEST_F(SongPage, TheCopyrightCardReachesThePagesThroughTheWindow) {
  TFrame_Options* Main = Page(fotLive);
  TFrame_Options* AltPage = Page(fotAlt);
  TFrame_Options* FoldBackPage = Page(fotFoldBack);
  ASSERT_EQ(FoldBackPage->PrevCopyrightElement(), nullptr);
  TkvSlideElement* M = Main->PrevCopyrightElement();
  TkvSlideElement* A = AltPage->PrevCopyrightElement();
  ASSERT_NE(M, nullptr);
  ASSERT_NE(A, nullptr);
  ASSERT_TRUE(Main->CheckBox_SongCopyrightVisible->IsChecked());

  Main->CheckBox_SongCopyrightVisible->SetIsChecked(false);
  for (TkvSlideElement* E : {M, A}) {
    EXPECT_TRUE(E->Hidden());
    ExpectBand(E, 1, 0);
  }
  for (TControl* C : std::initializer_list<TControl*>{Main->Button_CopyrightFont, Main->Edit_CopyrightInfo,
                                                      Main->CheckBox_CopyrightFirstSlideOnly})
    EXPECT_FALSE(C->Enabled()) << UTF16ToUTF8(C->Name());
  Main->CheckBox_SongCopyrightVisible->SetIsChecked(true);
  EXPECT_FALSE(A->Hidden());
  EXPECT_TRUE(Main->Edit_CopyrightInfo->Enabled());

  // A font edit on the main page (the popup writes the main page's elements, then reports).
  Main->SetElementTextStyleValue(M, nullptr, 103, u"Font_Size", dtNumeric, Variant(0.2));
  Main->SetElementStyleValue(M, nullptr, u"Text_Margins_Copyright", u"Left", dtNumeric, Variant(0.05));
  Main->CopyrightFontEdited(nullptr);
  for (TkvSlideElement* E : {M, A}) {
    EXPECT_NEAR(FontSize(E), 0.15, 1e-9);
    EXPECT_NEAR(Num(E->GetStylePropertyValue(u"Text_Margins_Copyright", u"Left")), 0.05, 1e-9);
    ExpectBand(E, 0.7, 0.3);
  }

  for (char16_t Key : {u'4', u'2'}) Main->Edit_CopyrightInfo->InsertKey(0, Key, {});
  Main->CheckBox_CopyrightFirstSlideOnly->SetIsChecked(true);
  for (TkvSlideElement* E : {M, A}) {
    EXPECT_EQ(VarToStr(E->GetStylePropertyValue(cAttributes, u"License_Info")), u"42");
    EXPECT_TRUE(E->GetStylePropertyValue(cAttributes, u"First_Slide_Only").AsBoolean());
  }
  EXPECT_EQ(SampleText(AltPage->PrevPresentation()), u"Song Title Example - Author; 42\r\n" + cCopyrightLine);
}

// Every keystroke in the licence box fills the preview's sample again: the title, " - ", the
// author, "; " and the number, a new line and the copyright line; without a number the first
// line ends after the author.
TEST_F(SongPage, EachKeystrokeOfALicenceFillsTheSample) {
  TFrame_Options* F = Page(fotLive);
  TkvEdit* Edit = F->Edit_CopyrightInfo;
  ASSERT_TRUE(Edit->Enabled());
  EXPECT_EQ(SampleText(F->PrevPresentation()), u"Song Title Example - Author\r\n" + cCopyrightLine);
  struct TStep {
    uint16_t Key;
    char16_t Char;
    const char16_t* FirstLine;
  };
  const TStep Steps[] = {{0, u'1', u"Song Title Example - Author; 1"},
                         {0, u'2', u"Song Title Example - Author; 12"},
                         {0, u'3', u"Song Title Example - Author; 123"},
                         {vkBack, 0, u"Song Title Example - Author; 12"},
                         {vkBack, 0, u"Song Title Example - Author; 1"},
                         {vkBack, 0, u"Song Title Example - Author"}};
  for (const TStep& S : Steps) {
    SCOPED_TRACE(UTF16ToUTF8(S.FirstLine));
    Edit->InsertKey(S.Key, S.Char, {});
    EXPECT_EQ(SampleText(F->PrevPresentation()), String(S.FirstLine) + u"\r\n" + cCopyrightLine);
  }
  EXPECT_EQ(VarToStr(F->PrevCopyrightElement()->GetStylePropertyValue(cAttributes, u"License_Info")), u"");
}

// "Show Verse/Chorus Label" shows style 102 of this page's song element and enables "Label
// Font"; clearing it hides the style on this page only and disables the button.
TEST_F(SongPage, TheLabelSwitchActsOnItsPageOnly) {
  TFrame_Options* Main = Page(fotLive);
  TFrame_Options* AltPage = Page(fotAlt);
  auto Hidden = [](TFrame_Options* F) {
    const Variant V = F->PrevSongElement()->GetStylePropertyValue(u"Text_Style_102", u"Hidden");
    return !VarIsEmpty(V) && V.AsBoolean();
  };
  // The alternate theme hides its labels by default: the page shows that first.
  EXPECT_EQ(AltPage->CheckBox_SongShowLabels->IsChecked(), !Hidden(AltPage));
  AltPage->CheckBox_SongShowLabels->SetIsChecked(true);
  EXPECT_FALSE(Hidden(AltPage));
  EXPECT_TRUE(AltPage->Button_LabelFont->Enabled());
  const bool MainHidden = Hidden(Main);
  AltPage->CheckBox_SongShowLabels->SetIsChecked(false);
  EXPECT_TRUE(Hidden(AltPage));
  EXPECT_FALSE(AltPage->Button_LabelFont->Enabled());
  EXPECT_EQ(Hidden(Main), MainHidden) << "the other page keeps its labels";
  EXPECT_EQ(Main->Button_LabelFont->Enabled(), !MainHidden);
  EXPECT_EQ(Main->CheckBox_SongShowLabels->IsChecked(), !MainHidden);
}

// Loading shows the values in force (set in the theme, read through the element's styles);
// a hidden block disables the card's other controls; a disabled output empties the licence.
TEST_F(SongPage, LoadingShowsTheValuesInForce) {
  TkvSlide* S = Live->FindSlideByUID(u"SONG");
  ASSERT_NE(S, nullptr);
  TkvSlideElement* C = S->FindElementByUID(u"COPYRIGHT");
  C->SetStylePropertyValue(cAttributes, u"License_Info", dtStr, Variant(String(u"CCLI 777")));
  C->SetStylePropertyValue(cAttributes, u"First_Slide_Only", dtBoolean, Variant(true));
  C->SetHidden(true);
  S->FindElementByUID(u"CONTENT_SONG")->SetStylePropertyValue(u"Text_Style_102", u"Hidden", dtBoolean, Variant(true));
  TFrame_Options* F = Page(fotLive);
  EXPECT_FALSE(F->CheckBox_SongShowLabels->IsChecked());
  EXPECT_FALSE(F->Button_LabelFont->Enabled());
  EXPECT_FALSE(F->CheckBox_SongCopyrightVisible->IsChecked());
  EXPECT_EQ(F->Edit_CopyrightInfo->Text(), u"CCLI 777");
  EXPECT_FALSE(F->Edit_CopyrightInfo->Enabled());
  EXPECT_FALSE(F->Button_CopyrightFont->Enabled());
  ExpectBand(F->PrevCopyrightElement(), 1, 0);

  F->CheckBox_SongCopyrightVisible->SetIsChecked(true);
  EXPECT_TRUE(F->CheckBox_CopyrightFirstSlideOnly->IsChecked()) << "enabled first, so that it reads its value";
  EXPECT_EQ(SampleText(F->PrevPresentation()), u"Song Title Example - Author; CCLI 777\r\n" + cCopyrightLine);

  F->SetOutputEnabled(false);
  EXPECT_FALSE(F->ScrollBox_Song->Enabled());
  EXPECT_EQ(F->Edit_CopyrightInfo->Text(), u"");
  EXPECT_EQ(VarToStr(F->PrevCopyrightElement()->GetStylePropertyValue(cAttributes, u"License_Info")), u"CCLI 777")
      << "emptying the box writes nothing";
}

// While the live preview runs, the real output's copies take every copyright edit: the cut
// font size and the band, the licence and the sample text the output shows.
TEST_F(SongPage, TheLivePreviewsCopiesTakeTheCopyrightEdits) {
  TMainWindowProbe Main;
  TForm_LiveOutput* Out = TForm_LiveOutput::CreateWithTag(Form.get(), 1);
  Out->Init(dtMain, nullptr);
  Main.LiveOutput = Out;
  SetMainIntf(&Main);
  struct TClear {
    ~TClear() { SetMainIntf(nullptr); }
  } Clear;
  TFrame_Options* F = Page(fotLive);
  F->StartLivePreview();
  ASSERT_TRUE(F->PreviewLiveOutput());
  TkvSlideElement* Screen = F->ScreenCopyrightElement();
  ASSERT_NE(Screen, nullptr);
  ASSERT_NE(Screen, F->PrevCopyrightElement());
  TkvShowController* Out0 = Out->Frame_LiveOutput->PresentationWin()->ShowController();
  TkvPresentation* Shown = Out0->CurrentPresentation();
  ASSERT_NE(Shown, nullptr);

  F->SetElementTextStyleValue(F->PrevCopyrightElement(), Screen, 103, u"Font_Size", dtNumeric, Variant(0.25));
  F->CopyrightFontEdited(nullptr);
  EXPECT_NEAR(FontSize(Screen), 0.15, 1e-9) << "the output shows the size that is kept";
  ExpectBand(Screen, 0.7, 0.3);
  F->Edit_CopyrightInfo->InsertKey(0, u'9', {});
  EXPECT_EQ(VarToStr(Screen->GetStylePropertyValue(cAttributes, u"License_Info")), u"9");
  EXPECT_EQ(SampleText(Shown), u"Song Title Example - Author; 9\r\n" + cCopyrightLine);
  F->CheckBox_SongCopyrightVisible->SetIsChecked(false);
  EXPECT_TRUE(Screen->Hidden());
  ExpectBand(Screen, 1, 0);
  F->EndLivePreview();
  EXPECT_EQ(F->ScreenCopyrightElement(), nullptr);
  F->CheckBox_SongCopyrightVisible->SetIsChecked(true);
  EXPECT_FALSE(F->PrevCopyrightElement()->Hidden()) << "after the preview, the page's own copy only";
  delete F;
  delete Out;
}

// A colour chosen in the song font popup reaches the lyrics of the preview: its renderer's
// picture has no red before and red lyrics after (within 2 per channel).
TEST_F(SongPage, TheSongFontPopupRecoloursThePreviewsLyrics) {
  for (const auto& [Key, V] : {std::pair{u"Monitor_Number", -1}, {u"Left", 0}, {u"Top", 0}, {u"Width", 1920},
                               {u"Height", 1080}})
    SetMonitor(Live.get(), u"Live", Key, dtInt, Variant(int32_t(V)));
  TFrame_Options* F = Page(fotLive);
  F->TabControl_Main->SetTabIndex(1);
  F->UpdatePreview();
  TkvPresentationsRenderer* R = F->FramePreviewOutput()->PresentationWin()->Renderer();
  ASSERT_NE(R, nullptr);
  constexpr uint32_t Red = 0xFFFF0000;
  auto RedPixels = [R] {
    R->Lock();
    const Ref<IkvContext> C = R->Context();
    C->LockPaint();
    std::vector<uint32_t> Px;
    int32_t W = 0;
    if (const Ref<IkvSwapChain> SC = C->GetMainSwapChain().Get()) {
      Px = dx9test::ReadTexture(SC->GetTexture());
      W = int32_t(SC->GetTexture()->GetWidth());
    }
    C->UnLockPaint();
    R->UnLock();
    // Left of the sample nursery alert's red box in the top right corner.
    int32_t N = 0;
    for (size_t I = 0; W > 0 && I < Px.size(); ++I)
      if (int32_t(I % size_t(W)) < W * 3 / 4) N += NearColor(Px[I], Red);
    return N;
  };
  // The sample's lyrics painted (white on the options background) before the change.
  lmrtest::RunUntil([] { return false; }, 300);
  EXPECT_EQ(RedPixels(), 0);

  bool Ran = false;
  QTimer::singleShot(150, [&] {
    TFrame_PopupFontOptions* P = nullptr;
    for (int32_t I = 0; I < F->Button_SongFont->ComponentCount() && !P; ++I)
      P = dynamic_cast<TFrame_PopupFontOptions*>(F->Button_SongFont->Components(I));
    if (!P) {
      ADD_FAILURE() << "no popup";
      return;
    }
    Ran = true;
    EXPECT_EQ(P->TextStyle(), 101);
    EXPECT_TRUE(P->AllowAutoSize());
    P->FFrame_FontOptions->ApplyFontColor(TAlphaColor(Red));
    P->SetPopupResult(mrCancel);
  });
  F->Button_SongFontSelect(nullptr);
  ASSERT_TRUE(Ran);
  EXPECT_TRUE(lmrtest::RunUntil([&] { return RedPixels() > 200; }, 5000)) << RedPixels() << " red pixels";
  SaveRendererPicture(R, "song-preview-red.png");
}

}  // namespace
