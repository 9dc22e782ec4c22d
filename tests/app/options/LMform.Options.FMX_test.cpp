// The options window opened by the main window's Options command on the profile's themes,
// run modally with scripted clicks: the menu and the page codes, the preview box's
// paddings, the Advanced page written into all three output pages, OK and the open
// schedule's pack-files flag, "Preview Output" over the live output, and Init's failure.
// The window's pictures are taken on an X server (Xvfb, in a child process), where the
// preview box's GL output has a window of its own that the server's picture shows.
#include "LMform.Options.FMX.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "../../uses/ui/KitTestStyles.h"
#include "OptionsWindowFixture.h"
#include "FMX.TabControl.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.CheckBox.FMX.h"
#include "KVctrl.Edit.FMX.h"
#include "LM.Presentations.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMframe.InspectorCard.FMX.h"
#include "LMframe.Options.FMX.h"
#include "System.Actions.h"
#include "TestXvfb.h"

namespace {

class OptionsWindow : public lmrtest::OptionsWindowTest {
 protected:
  // The window as the X server shows it, the preview box's own window included (the form's
  // own picture leaves that out: it shows the box black).
  QImage ScreenPicture(TForm_Options& W) {
    QWidget* Host = Widget(&W);
    const QPoint At = Host->mapToGlobal(QPoint(0, 0));
    return QGuiApplication::primaryScreen()->grabWindow(0, At.x(), At.y(), Host->width(), Host->height()).toImage();
  }
  // The preview box of Picture shows the rendered slide: white text on the theme's black
  // (neither a box left black nor the box's own grey).
  static bool ShowsSlide(TForm_Options& W, const QImage& Picture) {
    const TRectF R = W.Rectangle_PreviewAspect->AbsoluteRect();
    int Text = 0, Black = 0;
    for (int Y = int(R.Top) + 1; Y < int(R.Bottom) - 1 && Y < Picture.height(); ++Y)
      for (int X = int(R.Left) + 1; X < int(R.Right) - 1 && X < Picture.width(); ++X) {
        const QRgb P = Picture.pixel(X, Y);
        const int Low = std::min({qRed(P), qGreen(P), qBlue(P)}), High = std::max({qRed(P), qGreen(P), qBlue(P)});
        if (Low > 0xE8) ++Text;
        if (High < 0x20) ++Black;
      }
    return Text > 50 && Black > 50;
  }
  // The window's picture as test-output/options-window/Name once its preview box shows the
  // rendered slide; false when it did not within a few seconds.
  bool Picture(TForm_Options& W, const char* Name) {
    QImage Img;
    const bool Rendered = lmrtest::RunUntil([&] {
      Img = ScreenPicture(W);
      return ShowsSlide(W, Img);
    }, 5000);
    const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "options-window";
    std::filesystem::create_directories(Dir);
    EXPECT_TRUE(Img.save(QString::fromStdString((Dir / Name).string())));
    return Rendered;
  }

  static bool Setting(TFrame_Options* Page, const String& Group, const String& Section, const String& Key) {
    const Variant V = Page->PrevGlobalTheme()->GetGlobalStylePropertyValue(Group, Section, Key);
    return !VarIsEmpty(V) && V.AsBoolean();
  }
};

// The window as built, the menu's pages and their codes, and the preview box's paddings.
TEST_F(OptionsWindow, MenuPagesCodesAndPreviewBox) {
  Run([&](TForm_Options& W) -> TkvButton* {
    EXPECT_EQ(W.Caption(), u"Options");
    EXPECT_EQ(W.Width(), 716);
    EXPECT_EQ(W.Constraints()->MinHeight(), 470);
    EXPECT_EQ(W.TabControl_Options->TabIndex(), 0);
    EXPECT_EQ(W.GetActiveTab() / 100, 0);

    const struct {
      TkvSpeedButton* Button;
      int32_t Index;
      int32_t Code;
    } Menu[] = {{W.Button_Advanced, 6, 500}, {W.Button_ServiceIntervals, 3, 300}, {W.Button_Labels, 4, 400}};
    for (const auto& M : Menu) {
      SCOPED_TRACE(M.Code);
      M.Button->Click();
      EXPECT_EQ(W.TabControl_Options->TabIndex(), M.Index);
      EXPECT_EQ(W.GetActiveTab(), M.Code);
      EXPECT_EQ(W.GetPreviewContext(), pcSong);
      EXPECT_TRUE(W.GetShowDefaultPreview());
    }

    // The alternate page with its Presentations sub-page (Tag 3).
    W.Button_AltOut->Click();
    TFrame_Options* Alt = W.FrameAltOptions();
    if (!Alt) {
      ADD_FAILURE() << "no alternate page";
      return W.Button_Cancel;
    }
    for (int32_t I = 0; I < Alt->TabControl_Main->TabCount(); ++I)
      if (Alt->TabControl_Main->Tabs(I)->Tag() == 3) Alt->TabControl_Main->SetTabIndex(I);
    EXPECT_EQ(W.GetActiveTab(), 103);
    EXPECT_TRUE(Alt->IsActiveTab());
    EXPECT_FALSE(W.FrameLiveOptions()->IsActiveTab());
    EXPECT_FALSE(W.FrameFoldBackOptions()->IsActiveTab());
    // A page change by other means presses the menu button of that page.
    W.TabControl_Options->SetTabIndex(2);
    EXPECT_TRUE(W.Button_Foldback->IsSelected());

    const struct {
      float Width, Height;
      TRectF Padding;
    } Fits[] = {{160, 90, TRectF(0, 15, 0, 15)}, {120, 120, TRectF(20, 0, 20, 0)}, {160, 89, TRectF(0, 15, 0, 16)}};
    for (const auto& F : Fits) {
      W.SetPreviewAspect(TRectF(0, 0, F.Width, F.Height));
      const TRectF P = W.Panel_PreviewAspect->Padding()->Rect();
      EXPECT_EQ(P.Left, F.Padding.Left);
      EXPECT_EQ(P.Top, F.Padding.Top);
      EXPECT_EQ(P.Right, F.Padding.Right);
      EXPECT_EQ(P.Bottom, F.Padding.Bottom);
    }
    return W.Button_Cancel;
  });
}

// Every Advanced box writes into all three pages' edited themes and reloads the page; the
// remote-control name follows its switch, and switching off empties the name without
// storing an empty one. A cancel leaves the profile's themes as they were.
TEST_F(OptionsWindow, AdvancedPageWritesAllThreePages) {
  const bool WasAuto =
      VarIsEmpty(Live()->GetGlobalStylePropertyValue(u"U", u"User_Settings", u"Advance_Schedule_Automatically"))
          ? false
          : Live()->GetGlobalStylePropertyValue(u"U", u"User_Settings", u"Advance_Schedule_Automatically").AsBoolean();
  Run([&](TForm_Options& W) -> TkvButton* {
    W.Button_Advanced->Click();
    const struct {
      TkvCheckBox* Box;
      const char16_t *Group, *Section, *Key;
    } Boxes[] = {
        {W.CheckBox_AdvancedAutoAdvance, u"U", u"User_Settings", u"Advance_Schedule_Automatically"},
        {W.CheckBox_AdvancedShowLive, u"U", u"User_Settings", u"Show_Live_On_Startup"},
        {W.CheckBox_AdvancedPreventDVDSpinDown, u"C", u"Computer_Settings", u"Prevent_DVD_Spindown"},
        {W.CheckBox_AdvancedScheduleFilePackFiles, u"C", u"Computer_Settings", u"Default_Pack_Files"},
    };
    for (const auto& B : Boxes) {
      SCOPED_TRACE(UTF16ToUTF8(B.Key));
      const bool Want = !B.Box->IsChecked();
      B.Box->SetIsChecked(Want);
      for (TFrame_Options* Page : {W.FrameLiveOptions(), W.FrameAltOptions(), W.FrameFoldBackOptions()})
        EXPECT_EQ(Setting(Page, B.Group, B.Section, B.Key), Want);
      EXPECT_EQ(B.Box->IsChecked(), Want) << "the reload shows the stored value";
    }

    W.CheckBox_EnableRemoteControl->SetIsChecked(true);
    EXPECT_TRUE(W.Layout_RemoteControlName->Enabled());
    W.Edit_RemoteControlName->SetText(u"Stage Left");
    for (TFrame_Options* Page : {W.FrameLiveOptions(), W.FrameAltOptions(), W.FrameFoldBackOptions()})
      EXPECT_EQ(Page->PrevGlobalTheme()->GetGlobalStylePropertyValue(u"RC", u"Settings", u"Display_Name").AsString(),
                u"Stage Left");
    W.CheckBox_EnableRemoteControl->SetIsChecked(false);
    EXPECT_FALSE(W.Layout_RemoteControlName->Enabled());
    EXPECT_EQ(W.Edit_RemoteControlName->Text(), u"");
    EXPECT_EQ(W.LiveGlobalTheme()->GetGlobalStylePropertyValue(u"RC", u"Settings", u"Display_Name").AsString(),
              u"Stage Left")
        << "the emptied edit wrote nothing";
    return W.Button_Cancel;
  });
  const Variant After = Live()->GetGlobalStylePropertyValue(u"U", u"User_Settings", u"Advance_Schedule_Automatically");
  EXPECT_EQ(!VarIsEmpty(After) && After.AsBoolean(), WasAuto) << "a cancel keeps the profile's theme";
}

// OK: a schedule never saved takes the pack-files default; one saved before keeps its flag.
TEST_F(OptionsWindow, OkSetsThePackFlagOfAnUnsavedScheduleOnly) {
  ASSERT_NE(Form->ScheduleSelector, nullptr);
  for (const bool Saved : {false, true}) {
    SCOPED_TRACE(Saved);
    Form->ScheduleSelector->SetFileName(Saved ? String(u"/tmp/service.lmrsched") : String());
    Form->ScheduleSelector->SetPackFiles(false);
    Run([&](TForm_Options& W) -> TkvButton* {
      W.Button_Advanced->Click();
      W.CheckBox_AdvancedScheduleFilePackFiles->SetIsChecked(true);
      return W.Button_OK;
    });
    EXPECT_EQ(Form->ScheduleSelector->PackFiles(), !Saved);
    const Variant Stored = Live()->GetGlobalStylePropertyValue(u"C", u"Computer_Settings", u"Default_Pack_Files");
    EXPECT_TRUE(!VarIsEmpty(Stored) && Stored.AsBoolean()) << "OK saved the page into the profile's theme";
  }
  Form->ScheduleSelector->SetFileName(String());
}

// "Preview Output" shows the live output for the preview only when it was not showing, and
// unchecking hides only what the window showed.
TEST_F(OptionsWindow, PreviewOutputLeavesAShowingOutputShowing) {
  for (const bool ShowingBefore : {true, false}) {
    SCOPED_TRACE(ShowingBefore);
    Form->SetLiveShowing(ShowingBefore);
    ASSERT_EQ(Form->GetLiveShowing(), ShowingBefore);
    Run([&](TForm_Options& W) -> TkvButton* {
      W.CheckBox_Preview->SetIsChecked(true);
      EXPECT_TRUE(Form->GetLiveShowing());
      EXPECT_EQ(W.IEnabledLiveWin(), !ShowingBefore);
      W.CheckBox_Preview->SetIsChecked(false);
      EXPECT_EQ(Form->GetLiveShowing(), ShowingBefore);
      // Hiding the live output while the preview runs only ends the preview.
      W.CheckBox_Preview->SetIsChecked(true);
      EXPECT_TRUE(W.TryCloseLivePreview());
      EXPECT_FALSE(W.CheckBox_Preview->IsChecked());
      EXPECT_FALSE(W.TryCloseLivePreview());
      return W.Button_Cancel;
    });
    EXPECT_EQ(Form->GetLiveShowing(), ShowingBefore);
  }
  Form->SetLiveShowing(false);
}

// A theme a page cannot use fails Init without raising; the same window then opens on usable
// themes, as after the main window's reset.
TEST_F(OptionsWindow, AFailedInitCanBeRetried) {
  std::unique_ptr<TForm_Options> W(TForm_Options::Create(Form));
  EXPECT_EQ(ActiveOptionsForm(), W.get());
  TkvPresentation Empty(nullptr, ptTheme);
  TlmFormOptionsThemes Bad;
  Bad.Live = &Empty;
  Bad.Alt = &Empty;
  Bad.FoldBack = &Empty;
  EXPECT_FALSE(W->Init(Bad));
  EXPECT_TRUE(W->Init(TlmFormOptionsThemes::FromProfile()));
  EXPECT_NE(W->LiveGlobalTheme(), nullptr);
  W.reset();
  EXPECT_EQ(ActiveOptionsForm(), nullptr) << "freeing the window clears the reference";
}

// The Song page of the main output: its cards line up their buttons (and the licence edit) at
// the first paint, and its copyright card reaches the alternate page through the window's
// relays (the fold-back theme has no copyright block); the window's picture is song.png.
TEST_F(OptionsWindow, SongPageCopyrightReachesEveryPage) {
  for (const auto& [Context, Prefix] : {std::pair{ptcLive, u"Live"}, std::pair{ptcAlternate, u"Alt"}})
    TlmProfileThemes::GetTheme(Context, pttNormal)
        ->SetGlobalStylePropertyValue(u"C", String(Prefix) + u"_Output_Monitor", u"Enabled", dtBoolean, Variant(true));
  Run([&](TForm_Options& W) -> TkvButton* {
    TFrame_Options* Main = W.FrameLiveOptions();
    TFrame_Options* Alt = W.FrameAltOptions();
    if (!Main || !Alt || !Main->PrevCopyrightElement() || !Alt->PrevCopyrightElement()) {
      ADD_FAILURE() << "no pages with copyright blocks";
      return W.Button_Cancel;
    }
    Main->TabControl_Main->SetTabIndex(1);
    W.UpdatePreview();
    EXPECT_EQ(W.GetActiveTab(), 1);
    EXPECT_TRUE(Main->Button_Song->IsSelected());
    lmrtest::RunUntil([] { return false; }, 200);
    EXPECT_FLOAT_EQ(Main->Button_SongFont->AbsoluteRect().Left, Main->Button_LabelFont->AbsoluteRect().Left);
    EXPECT_FLOAT_EQ(Main->Button_CopyrightFont->AbsoluteRect().Right, Main->Edit_CopyrightInfo->AbsoluteRect().Right);
    EXPECT_FALSE(Alt->Frame_SongCopyright->Visible()) << "the card is the main page's";

    Main->CheckBox_SongCopyrightVisible->SetIsChecked(false);
    for (TFrame_Options* P : {Main, Alt}) {
      EXPECT_TRUE(P->PrevCopyrightElement()->Hidden());
      EXPECT_EQ(P->PrevCopyrightElement()->Height(), 0);
    }
    Main->CheckBox_SongCopyrightVisible->SetIsChecked(true);
    for (char16_t Key : {u'5', u'0'}) Main->Edit_CopyrightInfo->InsertKey(0, Key, {});
    Main->CheckBox_CopyrightFirstSlideOnly->SetIsChecked(true);
    for (TFrame_Options* P : {Main, Alt}) {
      TkvSlideElement* E = P->PrevCopyrightElement();
      EXPECT_FALSE(E->Hidden());
      EXPECT_EQ(VarToStr(E->GetStylePropertyValue(u"Song_Copyright_Attributes", u"License_Info")), u"50");
      EXPECT_TRUE(E->GetStylePropertyValue(u"Song_Copyright_Attributes", u"First_Slide_Only").AsBoolean());
    }
    Picture(W, "song.png");
    return W.Button_Cancel;
  });
}

// The window's pictures on an X server: the preview box shows the slide the preview output
// renders (on llvmpipe) on the main page and still on the Advanced page.
class OptionsWindowXcb : public OptionsWindow {
 protected:
  void SetUp() override {
    if (!std::getenv("LMR_TEST_QT_PLATFORM")) GTEST_SKIP() << "runs on the X server only";
    OptionsWindow::SetUp();
  }
  void TearDown() override {
    if (!std::getenv("LMR_TEST_QT_PLATFORM")) return;
    OptionsWindow::TearDown();
  }
};

TEST_F(OptionsWindowXcb, PicturesShowTheRenderedPreview) {
  Run([&](TForm_Options& W) -> TkvButton* {
    EXPECT_TRUE(Picture(W, "general.png")) << "the preview box shows no rendered slide";
    W.Button_Advanced->Click();
    EXPECT_TRUE(Picture(W, "advanced.png")) << "the preview box shows no rendered slide";
    return W.Button_Cancel;
  });
}

TEST(OptionsWindowOnXvfb, ThePictureCasesOnAnXServer) {
  if (std::getenv("LMR_TEST_QT_PLATFORM")) GTEST_SKIP() << "already on the X server";
  EXPECT_EQ(lmrtest::RunOnXvfb("OptionsWindowXcb.*"), 0);
}

}  // namespace
