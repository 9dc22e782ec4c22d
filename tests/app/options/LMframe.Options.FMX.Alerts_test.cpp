// The Alerts (fold-back: Alerts and Clocks) page of the options page over real profile themes
// and a real preview output frame (Qt offscreen, GL on llvmpipe): what each layer loads from
// the theme copies (locations, formats, the remove-after delay, colours, the off state), what
// its controls write back, the font size cap of the five layers and the next-item band.
#include "LMframe.Options.FMX.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "../../common/TestXvfb.h"
#include "../../platform/fmx/qt/QtHostFixture.h"
#include "../../platform/gpu/GpuTestSupport.h"
#include "FMX.TabControl.h"
#include "KV.Types.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.CheckBox.FMX.h"
#include "KVctrl.ColorCombo.FMX.h"
#include "KVctrl.ComboBox.FMX.h"
#include "KVctrl.Edit.FMX.h"
#include "KVctrl.SpinBox.FMX.h"
#include "KVctrl.TimeEdit.FMX.h"
#include "KVctrl.TrackBar.FMX.h"
#include "LM.MessageAlerts.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.SlideElementColor.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMform.LiveOutput.FMX.h"
#include "LMframe.LiveOutput.FMX.h"
#include "OptionsFrameFixture.h"
#include "System.Variants.h"

namespace {

using lmrtest::Num;
using lmrtest::OptionsFrameQt;

class AlertsPage : public OptionsFrameQt {
 protected:
  // A page of Kind on an enabled output.
  TFrame_Options* EnabledPage(TkvOptionsType Kind) {
    TkvPresentation* G = Kind == fotLive ? Live.get() : Kind == fotAlt ? Alt.get() : FoldBack.get();
    const String Prefix = Kind == fotLive ? u"Live" : Kind == fotAlt ? u"Alt" : u"FoldBack";
    SetMonitor(G, Prefix, u"Enabled", dtBoolean, Variant(true));
    bool Ok = false;
    TFrame_Options* F = InitPage(Kind, &Ok);
    EXPECT_TRUE(Ok);
    EXPECT_TRUE(F->OutputEnabled());
    return F;
  }
  static double FontSize(TkvSlideElement* E, int32_t Style) {
    return Num(E->GetStylePropertyValue(u"Text_Style_" + IntToStr(Style), u"Font_Size"));
  }
  static Variant Profile(TFrame_Options* F, const String& Section, const String& Key) {
    return F->PrevGlobalTheme()->GetGlobalStylePropertyValue(u"P", Section, Key);
  }
};

// The message location list shows "Top" for stored 0 and 1 and "Bottom" for 2 and 3; a choice
// stores 0 or 2 in the message theme copy.
TEST_F(AlertsPage, MessageLocationMapsFourStoredPlacesOntoTwoItems) {
  TFrame_Options* F = EnabledPage(fotLive);
  TkvPresentation* T = F->PrevMessageGlobalTheme();
  ASSERT_NE(T, nullptr);
  ASSERT_TRUE(F->CheckBox_MessageEnabled->IsChecked()) << "message use is on by default";
  struct TCase {
    int32_t Stored;
    int32_t Shown;
  };
  for (const TCase& C : {TCase{0, 0}, {1, 0}, {2, 1}, {3, 1}, {7, -1}}) {
    SCOPED_TRACE(C.Stored);
    T->SetGlobalStylePropertyValue(u"P", u"Message_Attributes", u"Location", dtByte, Variant(C.Stored));
    F->LoadAlertsPage();
    EXPECT_EQ(F->ComboBox_MessageLocation->ItemIndex(), C.Shown);
  }
  F->ComboBox_MessageLocation->SetItemIndex(1);
  EXPECT_EQ(Num(T->GetGlobalStylePropertyValue(u"P", u"Message_Attributes", u"Location")), 2);
  F->ComboBox_MessageLocation->SetItemIndex(0);
  EXPECT_EQ(Num(T->GetGlobalStylePropertyValue(u"P", u"Message_Attributes", u"Location")), 0);

  // Scroll speed: the rounded track value becomes the copy's speed.
  F->TrackBar_MessageScrollSpeed->SetValue(37.6f);
  EXPECT_EQ(T->MessageScrollSpeed(), 38);

  // Message use off: the layer shows off, the copy's option is off.
  F->CheckBox_MessageEnabled->SetIsChecked(false);
  EXPECT_FALSE(MessageAlertsEnabled(T));
  EXPECT_FALSE(F->Button_MessageFont->Enabled());
  EXPECT_EQ(F->ComboBox_MessageLocation->ItemIndex(), -1);
  EXPECT_EQ(F->TrackBar_MessageScrollSpeed->Value(), 100);
  F->CheckBox_MessageEnabled->SetIsChecked(true);
  EXPECT_TRUE(MessageAlertsEnabled(T));
  EXPECT_EQ(F->TrackBar_MessageScrollSpeed->Value(), 38);
}

// Each layer's font is cut to a quarter of the output height; the nursery, clock and
// service-interval layers only while they are shown, the message layer always.
TEST_F(AlertsPage, AFontAboveAQuarterIsCutOnlyWhileTheLayerShows) {
  struct TCase {
    const char* Name;
    TkvOptionsType Kind;
    TkvSlideElement* (TFrame_Options::*Element)() const;
    TkvCheckBox* TFrame_Options::*Box;
    int32_t Style;
    void (TFrame_Options::*Changed)(TObject*);
  };
  const TCase Cases[] = {
      {"nursery", fotLive, &TFrame_Options::PrevNurseryAlertElement, &TFrame_Options::CheckBox_NurseryEnabled, 500,
       &TFrame_Options::NurseryFontChanged},
      {"clock", fotFoldBack, &TFrame_Options::PrevClockElement, &TFrame_Options::CheckBox_ClockEnabled, 401,
       &TFrame_Options::ClockFontChanged},
      {"service interval", fotFoldBack, &TFrame_Options::PrevSIElement,
       &TFrame_Options::CheckBox_ServiceIntervalEnabled, 402, &TFrame_Options::ServiceIntervalFontChanged},
      {"message", fotAlt, &TFrame_Options::PrevMessageAlertElement, nullptr, 600, &TFrame_Options::MessageFontChanged},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TFrame_Options* F = EnabledPage(C.Kind);
    TkvSlideElement* E = (F->*C.Element)();
    ASSERT_NE(E, nullptr);
    if (C.Box) {
      TkvCheckBox* Box = F->*C.Box;
      ASSERT_TRUE(Box->Enabled());
      Box->SetIsChecked(false);
      EXPECT_TRUE(E->Hidden()) << "the box hides the element";
      F->SetElementTextStyleValue(E, nullptr, C.Style, u"Font_Size", dtNumeric, Variant(0.3));
      (F->*C.Changed)(nullptr);
      EXPECT_DOUBLE_EQ(FontSize(E, C.Style), 0.3) << "a hidden layer keeps its size";
      EXPECT_FALSE(Box->IsChecked());
      Box->SetIsChecked(true);
      EXPECT_FALSE(E->Hidden());
      EXPECT_DOUBLE_EQ(FontSize(E, C.Style), 0.25) << "showing the layer cuts the size";
    } else {
      F->SetElementTextStyleValue(E, nullptr, C.Style, u"Font_Size", dtNumeric, Variant(0.3));
      (F->*C.Changed)(nullptr);
      EXPECT_DOUBLE_EQ(FontSize(E, C.Style), 0.25);
    }
    F->SetElementTextStyleValue(E, nullptr, C.Style, u"Font_Size", dtNumeric, Variant(0.2));
    (F->*C.Changed)(nullptr);
    EXPECT_DOUBLE_EQ(FontSize(E, C.Style), 0.2) << "a size within the cap stays";
    delete F;
  }
}

// The next-item element is a band at the bottom of the slide: one or two lines of its font
// size high (the size cut to 0.25 first); "Show Two Lines" writes the line count.
TEST_F(AlertsPage, TheNextItemBandIsOneOrTwoLinesHigh) {
  struct TCase {
    double Font;
    bool TwoLines;
    double Height;
  };
  TFrame_Options* F = EnabledPage(fotFoldBack);
  TkvSlideElement* E = F->PrevNextItemElement();
  ASSERT_NE(E, nullptr);
  ASSERT_TRUE(F->CheckBox_NextItemEnabled->IsChecked());
  for (const TCase& C : {TCase{0.2, true, 0.4}, {0.2, false, 0.2}, {0.3, true, 0.5}, {0.1, false, 0.1}}) {
    SCOPED_TRACE(testing::Message() << C.Font << (C.TwoLines ? " two lines" : " one line"));
    F->SetElementTextStyleValue(E, nullptr, 400, u"Font_Size", dtNumeric, Variant(C.Font));
    if (F->CheckBox_NextItemTwoLines->IsChecked() == C.TwoLines)
      F->NextItemFontChanged(nullptr);
    else
      F->CheckBox_NextItemTwoLines->SetIsChecked(C.TwoLines);
    EXPECT_EQ(Num(Profile(F, u"NextLine_Attributes", u"Line_Count")), C.TwoLines ? 2 : 1);
    EXPECT_NEAR(E->Height(), C.Height, 1e-6);
    EXPECT_NEAR(E->Y(), 1 - C.Height, 1e-6);
    EXPECT_EQ(F->CheckBox_NextItemTwoLines->IsChecked(), C.TwoLines) << "the reload shows the stored count";
  }
  // Hidden: nothing moves.
  F->CheckBox_NextItemEnabled->SetIsChecked(false);
  F->SetElementTextStyleValue(E, nullptr, 400, u"Font_Size", dtNumeric, Variant(0.05));
  F->NextItemFontChanged(nullptr);
  EXPECT_NEAR(E->Height(), 0.1, 1e-6);
  EXPECT_FALSE(F->Layout_NextItemTwoLines->Enabled());
}

// The clock and service-interval formats: an empty text the first item, a listed text its
// item (blanks around it ignored), anything else the last item; the clock's custom edit shows
// only with "custom" and holds the stored text.
TEST_F(AlertsPage, StoredFormatsSelectTheirItemOrTheLast) {
  TFrame_Options* F = EnabledPage(fotFoldBack);
  ASSERT_TRUE(F->CheckBox_ClockEnabled->IsChecked());
  F->CheckBox_ServiceIntervalEnabled->SetIsChecked(true);
  ASSERT_FALSE(F->PrevSIElement()->Hidden());
  ASSERT_EQ(F->ComboBox_ClockFormat->Count(), 7);
  ASSERT_EQ(F->ComboBox_ServiceIntervalFormat->Count(), 4);
  EXPECT_EQ(F->ComboBox_ClockFormat->Items()->Get(1), u"hh:nn:ss ");
  struct TCase {
    const char16_t* Stored;
    int32_t Clock;
    bool EditShown;
    int32_t SI;
  };
  for (const TCase& C : {TCase{u"h:mm", 6, true, 3},
                         {u"hh:nn", 0, false, 2},
                         {u"", 0, false, 0},
                         {u"  HH:NN ", 4, false, 3},
                         {u"hh:nn:ss", 1, false, 1},
                         {u"nn:ss", 6, true, 3},
                         {u"hh:nn{ss}", 6, true, 0}}) {
    SCOPED_TRACE(UTF16ToUTF8(C.Stored));
    F->SetProfileStylePropertyValue(u"FoldBack_Attributes", u"Clock_Format", dtStr, Variant(String(C.Stored)));
    F->SetProfileStylePropertyValue(u"FoldBack_Attributes", u"SI_Format", dtStr, Variant(String(C.Stored)));
    F->LoadAlertsPage();
    EXPECT_EQ(F->ComboBox_ClockFormat->ItemIndex(), C.Clock);
    EXPECT_EQ(F->Edit_ClockCustomFormat->Visible(), C.EditShown);
    EXPECT_EQ(F->Edit_ClockCustomFormat->Text(), C.Stored);
    EXPECT_EQ(F->ComboBox_ServiceIntervalFormat->ItemIndex(), C.SI);
  }

  // Choosing an item writes its text and hides the edit; "custom" opens the edit, whose
  // keystrokes write their text as typed.
  F->ComboBox_ClockFormat->SetItemIndex(2);
  EXPECT_EQ(Profile(F, u"FoldBack_Attributes", u"Clock_Format").AsString(), u"hh:nn am/pm");
  EXPECT_FALSE(F->Edit_ClockCustomFormat->Visible());
  F->ComboBox_ClockFormat->SetItemIndex(6);
  EXPECT_TRUE(F->Edit_ClockCustomFormat->Visible());
  EXPECT_EQ(F->ComboBox_ClockFormat->ItemIndex(), 6) << "custom stays chosen for the edit";
  F->Edit_ClockCustomFormat->SetText(u"h:mm");
  EXPECT_EQ(Profile(F, u"FoldBack_Attributes", u"Clock_Format").AsString(), u"h:mm");
  F->ComboBox_ServiceIntervalFormat->SetItemIndex(1);
  EXPECT_EQ(Profile(F, u"FoldBack_Attributes", u"SI_Format").AsString(), u"hh:nn:ss");
  F->CheckBox_ServiceIntervalAllowOverrun->SetIsChecked(true);
  EXPECT_TRUE(Profile(F, u"FoldBack_Attributes", u"SI_Allow_Overrun").AsBoolean());

  // Corners: the profile's place, one item per corner.
  F->ComboBox_ClockLocation->SetItemIndex(3);
  F->ComboBox_ServiceIntervalLocation->SetItemIndex(2);
  EXPECT_EQ(Num(Profile(F, u"FoldBack_Attributes", u"Clock_Location")), 3);
  EXPECT_EQ(Num(Profile(F, u"FoldBack_Attributes", u"SI_Location")), 2);
  F->LoadAlertsPage();
  EXPECT_EQ(F->ComboBox_ClockLocation->ItemIndex(), 3);
  EXPECT_EQ(F->ComboBox_ClockLocation->Items()->Get(3), u"Bottom Right");
}

// The nursery's remove-after edit shows the stored delay while auto-remove is on; turning it
// off stores false, disables the edit and shows 0; the delay itself stays stored.
TEST_F(AlertsPage, AutoRemoveOffShowsNoDelay) {
  TFrame_Options* F = EnabledPage(fotLive);
  TkvPresentation* T = F->PrevNurseryGlobalTheme();
  ASSERT_NE(T, nullptr);
  auto Ms = [&] { return std::lround(F->TimeEdit_NurseryRemoveAfter->Time() * 86400000.0); };
  ASSERT_TRUE(F->CheckBox_NurseryAutoRemove->IsChecked());
  EXPECT_EQ(Ms(), 60000) << "the default delay";
  T->SetGlobalStylePropertyValue(u"P", u"Nursery_Attributes", u"Delay", dtInt, Variant(int32_t(90000)));
  F->LoadAlertsPage();
  EXPECT_EQ(Ms(), 90000);
  EXPECT_TRUE(F->TimeEdit_NurseryRemoveAfter->Enabled());

  F->CheckBox_NurseryAutoRemove->SetIsChecked(false);
  EXPECT_FALSE(Num(T->GetGlobalStylePropertyValue(u"P", u"Nursery_Attributes", u"Auto_Remove")));
  EXPECT_FALSE(F->TimeEdit_NurseryRemoveAfter->Enabled());
  EXPECT_EQ(Ms(), 0);
  F->CheckBox_NurseryAutoRemove->SetIsChecked(true);
  EXPECT_EQ(Ms(), 90000) << "the delay was kept";

  // A step in the edit (reported as a spin change).
  F->TimeEdit_NurseryRemoveAfter->SetTimeNoChange(45.0 / 86400.0);
  F->TimeEdit_NurseryRemoveAfter->OnSpinChange(F->TimeEdit_NurseryRemoveAfter);
  EXPECT_EQ(Num(T->GetGlobalStylePropertyValue(u"P", u"Nursery_Attributes", u"Delay")), 45000);
  F->ComboBox_NurseryLocation->SetItemIndex(2);
  EXPECT_EQ(Num(T->GetGlobalStylePropertyValue(u"P", u"Nursery_Attributes", u"Location")), 2);
}

// Opacity: either control of the pair writes the element's "Background" / "Opacity" and the
// reload moves the other; the message layer writes both its elements.
TEST_F(AlertsPage, EitherOpacityControlWritesAndTheOtherFollows) {
  TFrame_Options* F = EnabledPage(fotFoldBack);
  F->CheckBox_ServiceIntervalEnabled->SetIsChecked(true);
  struct TCase {
    const char* Name;
    TkvSlideElement* E;
    TkvTrackBar* Track;
    TkvSpinBox* Spin;
  };
  for (const TCase& C :
       {TCase{"clock", F->PrevClockElement(), F->TrackBar_ClockOpacity, F->SpinEdit_ClockOpacity},
        {"service interval", F->PrevSIElement(), F->TrackBar_ServiceIntervalOpacity,
         F->SpinEdit_ServiceIntervalOpacity},
        {"message", F->PrevMessageAlertElement(), F->TrackBar_MessageOpacity, F->SpinEdit_MessageOpacity}}) {
    SCOPED_TRACE(C.Name);
    ASSERT_NE(C.E, nullptr);
    C.Track->SetValue(40);
    EXPECT_EQ(Num(C.E->GetStylePropertyValue(u"Background", u"Opacity")), 40);
    EXPECT_EQ(C.Spin->Value(), 40);
    C.Spin->SetValue(65);
    EXPECT_EQ(Num(C.E->GetStylePropertyValue(u"Background", u"Opacity")), 65);
    EXPECT_EQ(C.Track->Value(), 65);
  }
}

// A picked colour becomes the element's colour resource and shows in the combo; "None" takes
// the resource away and greys the combo; an image background greys it too.
TEST_F(AlertsPage, AColourPickedBecomesTheElementsBackground) {
  TFrame_Options* F = EnabledPage(fotFoldBack);
  TkvSlideElement* E = F->PrevClockElement();
  ASSERT_NE(E, nullptr);
  F->ClockColorSelected(nullptr, 0, 0xFF102030);
  auto* R = dynamic_cast<TkvColorResource*>(E->BackgroundPainter()->Resource());
  ASSERT_NE(R, nullptr);
  EXPECT_EQ(R->Color(), TColor(0x302010));
  EXPECT_FALSE(F->ColorCombo_ClockBKColor->IsGrayed());
  EXPECT_EQ(F->ColorCombo_ClockBKColor->SelectedColor(), 0xFF102030u);

  F->ClockColorSelected(nullptr, 0, 0);
  EXPECT_EQ(dynamic_cast<TkvColorResource*>(E->BackgroundPainter()->Resource()), nullptr);
  EXPECT_TRUE(F->ColorCombo_ClockBKColor->IsGrayed());

  F->NextItemColorSelected(nullptr, 0, 0xFF00FF00);
  auto* N = dynamic_cast<TkvColorResource*>(F->PrevNextItemElement()->BackgroundPainter()->Resource());
  ASSERT_NE(N, nullptr);
  EXPECT_EQ(N->Color(), TColor(0x00FF00));
  EXPECT_EQ(F->ColorCombo_NextItemBKColor->SelectedColor(), 0xFF00FF00u);
}

// While the live preview runs, the layer writes reach the real output's copies too: the
// hidden flag follows the preview's, the colour and the band move with it.
TEST_F(AlertsPage, LivePreviewWritesReachTheRealOutputsCopies) {
  lmrtest::TMainWindowProbe Main;
  TForm_LiveOutput* Out = TForm_LiveOutput::CreateWithTag(Form.get(), 1);
  Out->Init(dtMain, nullptr);
  Main.FoldBackOutput = Out;
  SetMainIntf(&Main);
  struct TClear {
    ~TClear() { SetMainIntf(nullptr); }
  } Clear;
  TFrame_Options* F = EnabledPage(fotFoldBack);
  F->StartLivePreview();
  ASSERT_TRUE(F->PreviewLiveOutput());
  TkvSlideElement* Screen = F->ScreenNextItemElement();
  ASSERT_NE(Screen, nullptr);
  ASSERT_NE(Screen, F->PrevNextItemElement());

  F->CheckBox_NextItemEnabled->SetIsChecked(false);
  EXPECT_TRUE(Screen->Hidden());
  F->CheckBox_NextItemEnabled->SetIsChecked(true);
  EXPECT_FALSE(Screen->Hidden());
  F->NextItemColorSelected(nullptr, 0, 0xFF0000FF);
  auto* R = dynamic_cast<TkvColorResource*>(Screen->BackgroundPainter()->Resource());
  ASSERT_NE(R, nullptr);
  EXPECT_EQ(R->Color(), TColor(0xFF0000));
  F->SetElementTextStyleValue(F->PrevNextItemElement(), Screen, 400, u"Font_Size", dtNumeric, Variant(0.15));
  F->CheckBox_NextItemTwoLines->SetIsChecked(true);
  EXPECT_NEAR(Screen->Height(), 0.3, 1e-6);
  EXPECT_NEAR(Screen->Y(), 0.7, 1e-6);
  EXPECT_EQ(Num(F->ScreenGlobalTheme()->GetGlobalStylePropertyValue(u"P", u"NextLine_Attributes", u"Line_Count")), 2);
  F->EndLivePreview();
  delete F;
  delete Out;
}

// A disabled output shows every layer off; a page whose theme lacks a layer's element (the
// fold-back page has no nursery) disables that layer's box.
TEST_F(AlertsPage, ADisabledOutputOrAMissingElementShowsTheLayerOff) {
  TFrame_Options* F = EnabledPage(fotFoldBack);
  EXPECT_FALSE(F->CheckBox_NurseryEnabled->Enabled());
  EXPECT_FALSE(F->CheckBox_NurseryEnabled->IsChecked());
  EXPECT_TRUE(F->CheckBox_ClockEnabled->Enabled());
  F->SetProfileStylePropertyValue(u"FoldBack_Attributes", u"Clock_Format", dtStr, Variant(String(u"h:mm")));
  F->LoadAlertsPage();
  ASSERT_TRUE(F->Edit_ClockCustomFormat->Visible());

  F->SetOutputEnabled(false);
  for (TkvCheckBox* B : {F->CheckBox_MessageEnabled, F->CheckBox_NextItemEnabled, F->CheckBox_ClockEnabled,
                         F->CheckBox_ServiceIntervalEnabled})
    EXPECT_FALSE(B->IsChecked()) << UTF16ToUTF8(B->Name());
  for (TControl* C : std::vector<TControl*>{F->Button_MessageFont, F->Layout_MessageAlertInner, F->Button_ClockFont,
                                            F->Layout_ClockInner, F->Layout_NextItemBKColor, F->Layout_NextItemTwoLines,
                                            F->Layout_ServiceIntervalInner})
    EXPECT_FALSE(C->Enabled()) << UTF16ToUTF8(C->Name());
  EXPECT_TRUE(F->ColorCombo_ClockBKColor->IsGrayed());
  EXPECT_EQ(F->TrackBar_ClockOpacity->Value(), 100);
  EXPECT_TRUE(F->SpinEdit_ClockOpacity->IsUndefined());
  EXPECT_EQ(F->ComboBox_ClockFormat->ItemIndex(), -1);
  EXPECT_EQ(F->ComboBox_ServiceIntervalLocation->ItemIndex(), -1);
  EXPECT_FALSE(F->Edit_ClockCustomFormat->Visible());
  EXPECT_EQ(F->Edit_ClockCustomFormat->Text(), u"");
  EXPECT_EQ(F->TrackBar_MessageScrollSpeed->Value(), 100);

  F->SetOutputEnabled(true);
  EXPECT_TRUE(F->CheckBox_ClockEnabled->IsChecked());
  EXPECT_EQ(F->ComboBox_ClockFormat->ItemIndex(), 6);
}

// The fold-back page's "Alerts and Clocks" tab with its four cards, for a person to look at:
// test-output/options-window/alerts.png.
TEST_F(AlertsPage, TheAlertsAndClocksTabPicture) {
  TFrame_Options* F = EnabledPage(fotFoldBack);
  Window->ActiveTab = 205;
  F->TabControl_Main->SetTabIndex(5);
  F->UpdatePreview();
  F->SetProfileStylePropertyValue(u"FoldBack_Attributes", u"Clock_Format", dtStr, Variant(String(u"h:mm")));
  F->LoadAlertsPage();
  Pump();
  const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "options-window";
  std::filesystem::create_directories(Dir);
  const QImage Img = Widget()->grab().toImage();
  ASSERT_FALSE(Img.isNull());
  EXPECT_TRUE(Img.save(QString::fromStdString((Dir / "alerts.png").string())));
  // The cards' first paint lined up their controls' left edges.
  EXPECT_FLOAT_EQ(F->Button_ClockFont->AbsoluteRect().Left, F->ComboBox_ClockFormat->AbsoluteRect().Left);
  EXPECT_FLOAT_EQ(F->Edit_ClockCustomFormat->AbsoluteRect().Left, F->ComboBox_ClockFormat->AbsoluteRect().Left);
  EXPECT_GE(F->SpinEdit_ClockOpacity->AbsoluteRect().Left, F->TrackBar_ClockOpacity->AbsoluteRect().Right);
}

}  // namespace

namespace {

// The preview read back from its native window on an X server (a child process on Xvfb): a
// font change of the next-item line moves the top of its band, so a point above the old band
// takes the band's colour.
class AlertsPageXcb : public AlertsPage {
 protected:
  void SetUp() override {
    if (!std::getenv("LMR_TEST_QT_PLATFORM")) GTEST_SKIP() << "runs on the X server only";
    AlertsPage::SetUp();
  }
  void TearDown() override {
    if (!std::getenv("LMR_TEST_QT_PLATFORM")) return;
    AlertsPage::TearDown();
  }
  static QImage Grab(TkvPresentationWin* W) {
    QScreen* S = QGuiApplication::primaryScreen();
    return S ? S->grabWindow(WId(W->Handle()->GetHandle())).toImage() : QImage();
  }
};

TEST_F(AlertsPageXcb, ABiggerNextItemFontShowsInThePreview) {
  TFrame_Options* F = EnabledPage(fotFoldBack);
  Window->ActiveTab = 205;
  F->TabControl_Main->SetTabIndex(5);
  F->UpdatePreview();
  TkvPresentationWin* W = F->FramePreviewOutput()->PresentationWin();
  ASSERT_TRUE(lmrtest::RunUntil([&] { return W->Handle() && W->Handle()->GetHandle() != 0; }));
  TkvSlideElement* E = F->PrevNextItemElement();
  ASSERT_NE(E, nullptr);
  ASSERT_TRUE(F->CheckBox_NextItemEnabled->IsChecked());
  F->NextItemColorSelected(nullptr, 0, 0xFF00FF00);
  F->SetElementStyleValue(E, nullptr, u"Background", u"Opacity", dtInt, Variant(int32_t(100)));
  const uint32_t Green = 0xFF00FF00;
  // A point in the middle, a quarter of the height above the bottom.
  auto At = [&](const QImage& I) { return uint32_t(I.pixel(I.width() / 2, I.height() * 3 / 4)) | 0xFF000000u; };
  auto Shows = [&](bool WantGreen) {
    return lmrtest::RunUntil([&] {
      W->Repaint();
      Pump();
      const QImage I = Grab(W);
      return !I.isNull() && bool(gputest::PixelNear(At(I), Green, 2)) == WantGreen;
    });
  };
  // One line of 0.1: a band from 0.9 down.
  F->SetElementTextStyleValue(E, nullptr, 400, u"Font_Size", dtNumeric, Variant(0.1));
  F->NextItemFontChanged(nullptr);
  ASSERT_NEAR(E->Y(), 0.9, 1e-6);
  EXPECT_TRUE(Shows(false)) << "above the band";
  // Two lines of 0.3, cut to 0.25: a band from 0.5 down.
  F->SetElementTextStyleValue(E, nullptr, 400, u"Font_Size", dtNumeric, Variant(0.3));
  F->CheckBox_NextItemTwoLines->SetIsChecked(true);
  ASSERT_NEAR(E->Y(), 0.5, 1e-6);
  EXPECT_TRUE(Shows(true)) << "inside the band";
  const QImage I = Grab(W);
  const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "options-window";
  std::filesystem::create_directories(Dir);
  EXPECT_TRUE(I.save(QString::fromStdString((Dir / "alerts-preview.png").string())));
}

TEST(AlertsPageOnXvfb, ThePreviewCasesOnAnXServer) {
  if (std::getenv("LMR_TEST_QT_PLATFORM")) GTEST_SKIP() << "already on the X server";
  EXPECT_EQ(lmrtest::RunOnXvfb("AlertsPageXcb.*"), 0);
}

}  // namespace
