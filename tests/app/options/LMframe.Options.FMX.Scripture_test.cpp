// The Scripture page of the output options on the Qt host (offscreen) over real profile themes
// and real preview output frames painting on llvmpipe: the sample passage rebuilt from the
// page's controls (byte for byte, with its text styles), the enable rules of the loader, the
// reference margins, the minimum font size, the main page's "Break on new verse" on every
// page, the font buttons' popups and the live preview's copy of the sample. The window is a
// recording stand-in that relays to the pages as the options window does.
#include "LMframe.Options.FMX.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../../common/TestXvfb.h"
#include "KV.AdvEditTextData.h"
#include "KV.DPIHelper.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.CheckBox.FMX.h"
#include "KVctrl.ComboBox.FMX.h"
#include "KVctrl.HandleControl.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "KVctrl.SpinBox.FMX.h"
#include "LM.Presentations.h"
#include "LM.ShowController.h"
#include "LM.SlideElementText.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMform.LiveOutput.FMX.h"
#include "LMframe.InspectorCard.FMX.h"
#include "LMframe.LiveOutput.FMX.h"
#include "LMframe.PopupFontOptions.FMX.h"
#include "OptionsFrameFixture.h"
#include "System.SysUtils.h"

namespace {

using lmrtest::Num;
using lmrtest::TMainWindowProbe;

// The window's relays as the options window makes them: the window path into every page, the
// sample rebuilt on every page, and the main page's theme copy.
class TRelayingOptionsWindow : public lmrtest::TWritingOptionsWindow {
 public:
  TkvPresentation* GetLiveGlobalTheme() override { return Pages.empty() ? nullptr : Pages[0]->PrevGlobalTheme(); }
  void CreateScripturePreview() override {
    ++ScripturePreviews;
    for (TFrame_Options* P : Pages) P->CreateScripturePreview();
  }
};

class ScripturePage : public lmrtest::OptionsFrameQt {
 protected:
  void SetUp() override {
    OptionsFrameQt::SetUp();
    Relay = new TRelayingOptionsWindow;
    WindowRef = Relay;
    Window = Relay;
    SetActiveOptionsForm(Relay);
  }
  // A page of Kind on its Scripture tab, made the window's active page and its page list's
  // next entry; its output enabled.
  TFrame_Options* ScripturePageOf(TkvOptionsType Kind) {
    TkvPresentation* G = Kind == fotLive ? Live.get() : Kind == fotAlt ? Alt.get() : FoldBack.get();
    const String Prefix = Kind == fotLive ? u"Live" : Kind == fotAlt ? u"Alt" : u"FoldBack";
    SetMonitor(G, Prefix, u"Enabled", dtBoolean, Variant(true));
    SetMonitor(G, Prefix, u"Width", dtInt, Variant(int32_t(1920)));
    SetMonitor(G, Prefix, u"Height", dtInt, Variant(int32_t(1080)));
    bool Ok = false;
    TFrame_Options* F = InitPage(Kind, &Ok);
    EXPECT_TRUE(Ok);
    Relay->Pages.push_back(F);
    F->TabControl_Main->SetTabIndex(2);
    Relay->ActiveTab = int32_t(Kind) * 100 + 2;
    Relay->Context = pcScripture;
    F->UpdatePreview();
    return F;
  }
  static TkvSlideElement* SampleElement(TkvPresentation* P) {
    TkvSlide* S = P ? P->FindSlideByUID(u"SCRIPTURE") : nullptr;
    return S ? S->FindElementByUID(u"CONTENT_SCRIPTURE") : nullptr;
  }
  // The sample's paragraphs joined by "|", each run written "[style]text".
  static std::string Runs(TkvPresentation* P) {
    TkvSlideElement* E = SampleElement(P);
    auto* R = E ? dynamic_cast<TkvTextResource*>(E->ForegroundPainter()->Resource()) : nullptr;
    if (!R) return "(no text)";
    std::string Out;
    TaeTextData* D = R->LockTextData();
    for (int32_t I = 0; I < D->ParagraphCount(); ++I) {
      if (I > 0) Out += "|";
      const TaeRawParagraph* Para = D->Paragraphs(I);
      // Run offsets count from 1; the paragraph's separator is left out.
      String Text = Para->Text();
      if (Para->EndsWithParaSeparator()) Text.pop_back();
      const TaeTextRunAttributeList& L = Para->RunAttributeList();
      for (int32_t K = 0; K < L.RunCount(); ++K) {
        const size_t From = size_t(L.GetRunOffset(K) - 1);
        const size_t To = K + 1 < L.RunCount() ? size_t(L.GetRunOffset(K + 1) - 1) : Text.size();
        if (To <= From) continue;
        Out += "[" + std::to_string(L.GetRunAttributes(K)->TemplateStyle()) + "]" +
               UTF16ToUTF8(Text.substr(From, To - From));
      }
    }
    R->UnLockTextData();
    return Out;
  }
  static double Style(TkvSlideElement* E, int32_t No, const char16_t* Key) {
    return Num(E->GetStylePropertyValue(u"Text_Style_" + IntToStr(No), Key));
  }
  static Variant Profile(TFrame_Options* F, const char16_t* Section, const char16_t* Key) {
    return F->PrevGlobalTheme()->GetGlobalStylePropertyValue(u"P", Section, Key);
  }

  TRelayingOptionsWindow* Relay = nullptr;
};

// The verse texts and numbers, with their no-break spaces.
const std::string V1 = "[203]1\u00A0[201]In the beginning God created the heaven and the earth.\u00A0";
const std::string V2 =
    "[203]2\u00A0[201]And the earth was without form, and void; and darkness was upon the face of the deep. And "
    "the Spirit of God moved upon the face of the waters.";

// Every placement rule of the sample, set through the page's own controls.
TEST_F(ScripturePage, TheSamplePassageFollowsTheControls) {
  TFrame_Options* F = ScripturePageOf(fotLive);
  struct TCase {
    const char* Name;
    bool ShowRef;
    int32_t Location;
    bool OnlyRef, Abbreviate, OneVerse, Complete;
    std::string Expected;
  };
  const TCase Cases[] = {
      {"after each slide (default)", true, 1, false, false, false, false, V1 + V2 + "|[202]Genesis 1:1-2 (KJV)"},
      {"before each slide", true, 0, false, false, false, false, "[202]Genesis 1:1-2 (KJV)|" + V1 + V2},
      {"after each passage", true, 2, false, false, false, false, V1 + V2 + "|[202]Genesis 1:1-2 (KJV)"},
      {"reference only, after", true, 1, true, false, false, false, "[202]Genesis 1:1-2 (KJV)"},
      {"reference only, before", true, 0, true, false, false, false, "[202]Genesis 1:1-2 (KJV)"},
      {"reference off: only-reference has no effect", false, 1, true, false, false, false, V1 + V2},
      {"one verse per slide", true, 1, false, false, true, false, V1 + "|[202]Genesis 1:1 (KJV)"},
      {"one verse, abbreviated", true, 1, false, true, true, false, V1 + "|[202]GEN 1:1 (KJV)"},
      {"one verse, complete passage", true, 1, false, false, true, true, V1 + "|[202]Genesis 1:1-2 (KJV)"},
      {"abbreviated, before", true, 0, false, true, false, false, "[202]GEN 1:1-2 (KJV)|" + V1 + V2},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The reference on first, so that its options take their clicks; then the case's values.
    F->CheckBox_ScriptureShowReference->SetIsChecked(true);
    F->ComboBox_ScriptureRefLocation->SetItemIndex(C.Location);
    F->CheckBox_ScriptureOnlyShowReference->SetIsChecked(C.OnlyRef);
    F->CheckBox_ScriptureAbbreviateBookNames->SetIsChecked(C.Abbreviate);
    F->CheckBox_ScriptureBreakOnNewVerse->SetIsChecked(C.OneVerse);
    if (C.Location != 2) F->CheckBox_ScriptureShowCompletePassage->SetIsChecked(C.Complete);
    F->CheckBox_ScriptureShowReference->SetIsChecked(C.ShowRef);
    EXPECT_EQ(Runs(F->PrevPresentation()), C.Expected);
    EXPECT_EQ(VarToStr(Profile(F, u"Scripture_Attributes", u"Show_Reference")), C.ShowRef ? u"True" : u"False");
  }
  EXPECT_EQ(F->PreviewSlide()->UID(), u"SCRIPTURE");
  SavePicture("scripture-page.png");
}

// The sample goes into the sample presentation's own slide: the theme copy that SaveChanges
// writes back keeps its own sample text, and a page not shown builds nothing.
TEST_F(ScripturePage, TheSampleLeavesTheThemeAndHiddenPagesAlone) {
  TFrame_Options* F = ScripturePageOf(fotLive);
  TkvSlideElement* ThemeSample = SampleElement(F->PrevGlobalTheme());
  ASSERT_NE(ThemeSample, nullptr);
  auto* ThemeText = dynamic_cast<TkvTextResource*>(ThemeSample->ForegroundPainter()->Resource());
  ASSERT_NE(ThemeText, nullptr);
  const String Before = ThemeText->Text();
  F->CheckBox_ScriptureAbbreviateBookNames->SetIsChecked(true);
  EXPECT_NE(Runs(F->PrevPresentation()).find("GEN 1:1-2"), std::string::npos);
  EXPECT_EQ(ThemeText->Text(), Before) << "the theme copy's own sample is untouched";

  const std::string Shown = Runs(F->PrevPresentation());
  Relay->ActiveTab = 100;  // another output's page shows
  F->CheckBox_ScriptureAbbreviateBookNames->SetIsChecked(false);
  EXPECT_EQ(Runs(F->PrevPresentation()), Shown) << "no sample while another page shows";
  Relay->ActiveTab = 2;
  F->TabControl_Main->SetTabIndex(1);
  F->CreateScripturePreview();
  EXPECT_EQ(Runs(F->PrevPresentation()), Shown) << "no sample while the Song tab shows";
  F->TabControl_Main->SetTabIndex(2);
  F->CreateScripturePreview();
  EXPECT_NE(Runs(F->PrevPresentation()), Shown);
}

// The loader: "After Each Passage" shows the complete passage checked and fixed, whatever is
// stored; loading writes nothing; the enabled states follow their boxes.
TEST_F(ScripturePage, LoadingShowsTheStoredStateAndWritesNothing) {
  TFrame_Options* F = ScripturePageOf(fotLive);
  F->ComboBox_ScriptureRefLocation->SetItemIndex(2);
  EXPECT_FALSE(F->CheckBox_ScriptureShowCompletePassage->Enabled());
  // A disabled kit box reads unchecked; its own state is the forced check.
  EXPECT_TRUE(F->CheckBox_ScriptureShowCompletePassage->TCheckBox::IsChecked());
  EXPECT_FALSE(Profile(F, u"Scripture_Attributes", u"Show_Complete_Passage").AsBoolean())
      << "the shown check is not written";
  EXPECT_EQ(Num(Profile(F, u"Scripture_Attributes", u"Reference_Location")), 2);
  F->ComboBox_ScriptureRefLocation->SetItemIndex(0);
  EXPECT_TRUE(F->CheckBox_ScriptureShowCompletePassage->Enabled());
  EXPECT_FALSE(F->CheckBox_ScriptureShowCompletePassage->IsChecked());

  const String Rev = F->PrevGlobalTheme()->RevUID();
  const Variant Stored = Profile(F, u"Scripture_Attributes", u"Show_Reference");
  const int32_t Previews = Relay->ScripturePreviews;
  F->LoadScripturePage();
  EXPECT_EQ(F->PrevGlobalTheme()->RevUID(), Rev);
  EXPECT_EQ(VarToStr(Profile(F, u"Scripture_Attributes", u"Show_Reference")), VarToStr(Stored));
  EXPECT_EQ(Relay->ScripturePreviews, Previews) << "loading asks for no sample";

  struct TFollow {
    TkvCheckBox* Box;
    std::vector<TControl*> Followers;
  };
  const TFollow Follows[] = {
      {F->CheckBox_ScriptureShowVesreNumbers, {F->Button_ScriptureVerseFont}},
      {F->CheckBox_ScriptureShowReference, {F->Button_ScriptureReferenceFont, F->Layout_ScriptureShowReferenceOptions}},
      {F->CheckBox_ScriptureFlow, {F->Layout_ScriptureMinFontSize}},
  };
  for (const TFollow& Fo : Follows) {
    SCOPED_TRACE(UTF16ToUTF8(Fo.Box->Name()));
    for (const bool On : {false, true}) {
      Fo.Box->SetIsChecked(On);
      for (TControl* C : Fo.Followers) EXPECT_EQ(C->Enabled(), On) << UTF16ToUTF8(C->Name());
    }
  }
  // Verse numbers off hides style 203 of the scripture element.
  F->CheckBox_ScriptureShowVesreNumbers->SetIsChecked(false);
  EXPECT_TRUE(F->PrevScriptureElement()->GetStylePropertyValue(u"Text_Style_203", u"Hidden").AsBoolean());
  F->CheckBox_ScriptureShowVesreNumbers->SetIsChecked(true);
  EXPECT_FALSE(F->PrevScriptureElement()->GetStylePropertyValue(u"Text_Style_203", u"Hidden").AsBoolean());
}

// Scripture support off disables the layout card (no location, no size shown) on the pages
// that show the support box; the alternate page has none and keeps its card.
TEST_F(ScripturePage, SupportOffDisablesTheCardWhereTheBoxShows) {
  TFrame_Options* Main = ScripturePageOf(fotLive);
  TFrame_Options* Alt = ScripturePageOf(fotAlt);
  TFrame_Options* FoldBack = ScripturePageOf(fotFoldBack);
  Main->CheckBox_ScriptureEnabled->SetIsChecked(false);
  for (TFrame_Options* P : {Main, Alt, FoldBack})
    EXPECT_FALSE(
        P->PrevGlobalTheme()->GetGlobalStylePropertyValue(u"U", u"User_Settings", u"Scriptures_Enabled").AsBoolean())
        << "the window writes it into every page";
  struct TCase {
    TFrame_Options* Page;
    bool CardEnabled;
  };
  for (const TCase& C : {TCase{Main, false}, TCase{Alt, true}, TCase{FoldBack, false}}) {
    SCOPED_TRACE(UTF16ToUTF8(C.Page->Name()));
    C.Page->LoadScripturePage();
    EXPECT_EQ(C.Page->Frame_ScriptureLayout->Enabled(), C.CardEnabled);
    EXPECT_EQ(C.Page->ComboBox_ScriptureRefLocation->ItemIndex(), C.CardEnabled ? 1 : -1);
    EXPECT_EQ(C.Page->SpinEdit_ScriptureMinFontSize->IsUndefined(), !C.CardEnabled);
  }
  Main->CheckBox_ScriptureEnabled->SetIsChecked(true);
  EXPECT_TRUE(Main->Frame_ScriptureLayout->Enabled());
  EXPECT_EQ(Main->ComboBox_ScriptureRefLocation->ItemIndex(), 1);
  Main->SetOutputEnabled(false);
  EXPECT_FALSE(Main->Frame_ScriptureLayout->Enabled()) << "a disabled output disables the card";
}

// Indent and additional spacing write 0.06 to both margins of the reference style when
// checked and 0 to both when cleared; the loader shows them back.
TEST_F(ScripturePage, ReferenceMarginsWriteBothSides) {
  TFrame_Options* F = ScripturePageOf(fotLive);
  TkvSlideElement* E = F->PrevScriptureElement();
  struct TCase {
    TkvCheckBox* Box;
    const char16_t* First;
    const char16_t* Second;
  };
  for (const TCase& C : {TCase{F->CheckBox_ScriptureRefIndent, u"Left_Margin", u"Right_Margin"},
                         TCase{F->CheckBox_ScriptureReferenceSpace, u"Top_Margin", u"Bottom_Margin"}}) {
    SCOPED_TRACE(UTF16ToUTF8(C.First));
    for (const bool On : {true, false}) {
      C.Box->SetIsChecked(On);
      EXPECT_DOUBLE_EQ(Style(E, 202, C.First), On ? 0.06 : 0);
      EXPECT_DOUBLE_EQ(Style(E, 202, C.Second), On ? 0.06 : 0);
      C.Box->SetCheckedNoChange(!On);
      F->LoadScripturePage();
      EXPECT_EQ(C.Box->IsChecked(), On) << "loaded back";
    }
  }
}

// The minimum size is written as a fraction of the output height from a whole number of
// points; a box text that is empty, blank, letters or not whole writes nothing.
TEST_F(ScripturePage, MinimumFontSizeWritesOnlyWholePoints) {
  TFrame_Options* F = ScripturePageOf(fotLive);
  Ref<IkvDPIHelper> DPI = F->FramePreviewOutput()->PresentationWin()->ShowController()->DPIHelper();
  ASSERT_TRUE(DPI);
  const double Stored = Num(Profile(F, u"Text_Attributes", u"Minimum_Size_Limit"));
  EXPECT_EQ(F->SpinEdit_ScriptureMinFontSize->Value(), std::round(DPI->PercentToPoint(Stored))) << "shown in points";
  struct TCase {
    const char16_t* Text;
    bool Writes;
  };
  const TCase Cases[] = {{u"", false}, {u"   ", false}, {u"abc", false}, {u"12.5", false}, {u" 30 ", true}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(C.Text));
    const double Before = Num(Profile(F, u"Text_Attributes", u"Minimum_Size_Limit"));
    const int32_t Previews = Relay->ScripturePreviews;
    // The text as the box holds it when its change event comes.
    TNotifyEvent Change = F->SpinEdit_ScriptureMinFontSize->OnChange;
    F->SpinEdit_ScriptureMinFontSize->OnChange = nullptr;
    F->SpinEdit_ScriptureMinFontSize->SetText(C.Text);
    F->SpinEdit_ScriptureMinFontSize->OnChange = Change;
    ASSERT_EQ(F->SpinEdit_ScriptureMinFontSize->Text(), String(C.Text));
    F->SpinEdit_ScriptureMinFontSizeChange(F->SpinEdit_ScriptureMinFontSize);
    const double After = Num(Profile(F, u"Text_Attributes", u"Minimum_Size_Limit"));
    if (C.Writes) {
      EXPECT_NEAR(After, DPI->PointToPercent(30), 1e-9);
      EXPECT_EQ(Relay->ScripturePreviews, Previews + 1) << "every page's sample rebuilt";
      EXPECT_EQ(F->SpinEdit_ScriptureMinFontSize->Value(), 30);
    } else {
      EXPECT_EQ(After, Before);
      EXPECT_EQ(Relay->ScripturePreviews, Previews);
    }
  }
}

// "Break on new verse" lives on the main page: the alternate page's sample follows the main
// page's value, not its own copy's.
TEST_F(ScripturePage, BreakOnNewVerseOfTheMainPageRulesEveryPage) {
  TFrame_Options* Main = ScripturePageOf(fotLive);
  TFrame_Options* Alt = ScripturePageOf(fotAlt);
  EXPECT_FALSE(Alt->Layout_ScriptureBreakOnNewVerse->Visible());
  Main->CheckBox_ScriptureBreakOnNewVerse->SetIsChecked(true);
  EXPECT_EQ(Runs(Alt->PrevPresentation()), V1 + "|[202]Genesis 1:1 (KJV)") << "the alternate page (shown) rebuilt";
  EXPECT_FALSE(Profile(Alt, u"Scripture_Attributes", u"One_Verse_Per_Slide").AsBoolean());
  Alt->LoadScripturePage();
  EXPECT_TRUE(Alt->CheckBox_ScriptureBreakOnNewVerse->IsChecked()) << "the main page's value shows";
  Main->CheckBox_ScriptureBreakOnNewVerse->SetIsChecked(false);
  EXPECT_EQ(Runs(Alt->PrevPresentation()), V1 + V2 + "|[202]Genesis 1:1-2 (KJV)");
}

// Each font button opens the popup on the scripture element with its text style and options;
// a font change there makes the reference and verse sizes follow the text's.
TEST_F(ScripturePage, FontButtonsOpenThePopupForTheirStyle) {
  TFrame_Options* F = ScripturePageOf(fotLive);
  TkvSlideElement* E = F->PrevScriptureElement();
  struct TCase {
    TkvButton* Button;
    int32_t Style;
    TkvFontSizeOption Size;
    double RelSrc;
    TkvFontHorzAlignOption Horz;
    TkvFontVertAlignOption Vert;
    bool Margins;
  };
  const TCase Cases[] = {
      {F->Button_ScriptureFont, 201, fsoNormal, 0, fhaoNormal, fvaoNormal, true},
      {F->Button_ScriptureVerseFont, 203, fsoRelative, 0.1, fhaoNone, fvaoNone, false},
      {F->Button_ScriptureReferenceFont, 202, fsoRelative, 0.1, fhaoNormal, fvaoNone, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Style);
    F->SetElementTextStyleValue(E, nullptr, 201, u"Font_Size", dtNumeric, Variant(0.1));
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
      EXPECT_EQ(P->FontSizeOption(), C.Size);
      EXPECT_DOUBLE_EQ(P->RelSrcFontSize(), C.RelSrc);
      EXPECT_EQ(P->HorzAlignOption(), C.Horz);
      EXPECT_EQ(P->VertAlignOption(), C.Vert);
      EXPECT_EQ(P->AllowMargins(), C.Margins);
      EXPECT_EQ(P->AllowFormatting(), C.Margins);
      EXPECT_TRUE(P->AllowReset());
      EXPECT_EQ(P->GetElements(0), E);
      // A change in the popup (its Reset) reaches the page: the dependent sizes follow.
      F->SetElementTextStyleValue(E, nullptr, 202, u"Font_Size", dtNumeric, Variant(0.9));
      P->Button_Reset->Click();
      EXPECT_NEAR(Style(E, 202, u"Font_Size"), Style(E, 201, u"Font_Size") * Style(E, 202, u"Font_Relative_Size"),
                  1e-9);
      P->SetPopupResult(mrCancel);
    });
    Click(C.Button);
    EXPECT_TRUE(Ran);
    Pump();
  }
  F->SetElementTextStyleValue(E, nullptr, 202, u"Font_Relative_Size", dtNumeric, Variant(0.5));
  F->SetElementTextStyleValue(E, nullptr, 203, u"Font_Relative_Size", dtNumeric, Variant(0.8));
  F->SetElementTextStyleValue(E, nullptr, 201, u"Font_Size", dtNumeric, Variant(0.2));
  F->ScriptureFontChanged(nullptr);
  EXPECT_NEAR(Style(E, 202, u"Font_Size"), 0.1, 1e-9);
  EXPECT_NEAR(Style(E, 203, u"Font_Size"), 0.16, 1e-9);
}

// While the live preview runs on the real output, each change rebuilds the output's sample and
// writes the output's copy of the scripture element too.
TEST_F(ScripturePage, TheLivePreviewShowsTheSampleOnTheOutput) {
  TMainWindowProbe Probe;
  TForm_LiveOutput* Out = TForm_LiveOutput::CreateWithTag(Form.get(), 1);
  Out->Init(dtMain, nullptr);
  Probe.LiveOutput = Out;
  SetMainIntf(&Probe);
  struct TClear {
    ~TClear() { SetMainIntf(nullptr); }
  } Clear;
  TFrame_Options* F = ScripturePageOf(fotLive);
  F->StartLivePreview();
  ASSERT_TRUE(F->PreviewLiveOutput());
  TkvShowController* OutSC = Out->Frame_LiveOutput->PresentationWin()->ShowController();
  TkvPresentation* Screen = OutSC->CurrentPresentation();
  ASSERT_NE(Screen, nullptr);
  ASSERT_NE(Screen, F->PrevPresentation());
  F->CheckBox_ScriptureAbbreviateBookNames->SetIsChecked(true);
  EXPECT_EQ(Runs(Screen), V1 + V2 + "|[202]GEN 1:1-2 (KJV)");
  EXPECT_EQ(Runs(F->PrevPresentation()), V1 + V2 + "|[202]GEN 1:1-2 (KJV)");
  F->CheckBox_ScriptureRefIndent->SetIsChecked(true);
  TkvSlideElement* ScreenElement = SampleElement(F->ScreenGlobalTheme());
  ASSERT_NE(ScreenElement, nullptr);
  EXPECT_DOUBLE_EQ(Style(ScreenElement, 202, u"Left_Margin"), 0.06);
  F->EndLivePreview();
  delete F;
  delete Out;
}

// --- On the X server: the preview's own pixels ----------------------------------------------

class ScripturePageXcb : public ScripturePage {
 protected:
  void SetUp() override {
    if (!std::getenv("LMR_TEST_QT_PLATFORM")) GTEST_SKIP() << "runs on the X server only";
    ScripturePage::SetUp();
  }
  // The preview's native window as the X server shows it (the renderer paints it itself).
  static QImage Shot(TkvPresentationWin* W) {
    if (!W->Handle() || W->Handle()->GetHandle() == 0) return QImage();
    return QGuiApplication::primaryScreen()->grabWindow(WId(W->Handle()->GetHandle())).toImage();
  }
  // Pixels within 2 per channel of Colour (0xRRGGBB).
  static int32_t Count(const QImage& Img, uint32_t Colour) {
    int32_t N = 0;
    for (int Y = 0; Y < Img.height(); ++Y)
      for (int X = 0; X < Img.width(); ++X) {
        const QRgb P = Img.pixel(X, Y);
        if (std::abs(qRed(P) - int((Colour >> 16) & 0xFF)) <= 2 &&
            std::abs(qGreen(P) - int((Colour >> 8) & 0xFF)) <= 2 && std::abs(qBlue(P) - int(Colour & 0xFF)) <= 2)
          ++N;
      }
    return N;
  }
};

// A font change of the scripture text (the colour and size the popup writes, then its change
// handler) reaches the preview's picture: the sample's letters turn green (a colour nothing
// else in the sample uses; the nursery sample is red).
TEST_F(ScripturePageXcb, AFontChangeShowsInThePreviewsPixels) {
  TFrame_Options* F = ScripturePageOf(fotLive);
  F->FramePreviewOutput()->SetBounds(0, 0, 320, 180);
  TkvPresentationWin* W = F->FramePreviewOutput()->PresentationWin();
  ASSERT_NE(W, nullptr);
  auto Wait = [this](const std::function<bool()>& Done, int Ms = 10000) {
    QElapsedTimer T;
    T.start();
    while (T.elapsed() < Ms) {
      Pump();
      if (Done()) return true;
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return false;
  };
  const uint32_t Green = 0x00FF00;
  ASSERT_TRUE(Wait([&] { return !Shot(W).isNull(); })) << "the preview has its native window";
  Wait([] { return false; }, 500);  // a few frames
  const QImage Before = Shot(W);
  const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "options-window";
  std::filesystem::create_directories(Dir);
  EXPECT_TRUE(Before.save(QString::fromStdString((Dir / "scripture-preview-before.png").string())));
  EXPECT_EQ(Count(Before, Green), 0) << "no green before the change";

  TkvSlideElement* E = F->PrevScriptureElement();
  F->SetElementTextStyleValue(E, nullptr, 201, u"Font_Color", dtInt, Variant(int32_t(0x00FF00)));
  F->SetElementTextStyleValue(E, nullptr, 201, u"Outline_Enabled", dtBoolean, Variant(false));
  F->SetElementTextStyleValue(E, nullptr, 201, u"Shadow_Enabled", dtBoolean, Variant(false));
  F->ScriptureFontChanged(nullptr);
  QImage After;
  EXPECT_TRUE(Wait([&] {
    W->Repaint();
    After = Shot(W);
    return Count(After, Green) > 20;
  })) << "green pixels: "
      << Count(After, Green);
  EXPECT_TRUE(After.save(QString::fromStdString((Dir / "scripture-preview.png").string())));
}

TEST(ScripturePageOnXvfb, ThePixelCasesOnAnXServer) {
  if (std::getenv("LMR_TEST_QT_PLATFORM")) GTEST_SKIP() << "already on the X server";
  EXPECT_EQ(lmrtest::RunOnXvfb("ScripturePageXcb.*"), 0);
}

}  // namespace
