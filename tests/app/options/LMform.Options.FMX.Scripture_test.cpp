// The options window's Scripture pages, opened by the main window's Options command on the
// profile's themes and run modally with scripted clicks: the main page's sample passage on its
// Scripture tab, rebuilt after a change, and the main page's "Break on new verse" reaching the
// alternate page through the window's relay. Picture: test-output/options-window/scripture.png.
#include <gtest/gtest.h>

#include <QWidget>
#include <filesystem>
#include <functional>

#include "../../uses/ui/KitTestStyles.h"
#include "OptionsWindowFixture.h"
#include "FMX.Layouts.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.CheckBox.FMX.h"
#include "LM.SlideElementText.h"
#include "LMform.Options.FMX.h"
#include "LMframe.InspectorCard.FMX.h"
#include "LMframe.Options.FMX.h"
#include "System.Actions.h"

namespace {

class OptionsWindowScripture : public lmrtest::OptionsWindowTest {
 protected:
  void Picture(TForm_Options& W, const char* Name) {
    lmrtest::RunUntil([] { return false; }, 200);
    const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "options-window";
    std::filesystem::create_directories(Dir);
    EXPECT_TRUE(Widget(&W)->grab().save(QString::fromStdString((Dir / Name).string())));
  }
  // The text of a page's sample passage (paragraphs ended by CR LF).
  static String SampleText(TFrame_Options* Page) {
    TkvSlide* S = Page->PrevPresentation()->FindSlideByUID(u"SCRIPTURE");
    TkvSlideElement* E = S ? S->FindElementByUID(u"CONTENT_SCRIPTURE") : nullptr;
    auto* R = E ? dynamic_cast<TkvTextResource*>(E->ForegroundPainter()->Resource()) : nullptr;
    return R ? R->Text() : String(u"(no text)");
  }
};

TEST_F(OptionsWindowScripture, TheSampleFollowsThePagesAndTheMainPagesBreak) {
  Run([&](TForm_Options& W) -> TkvButton* {
    TFrame_Options* Main = W.FrameLiveOptions();
    TFrame_Options* Alt = W.FrameAltOptions();
    if (!Main || !Alt) {
      ADD_FAILURE() << "no output pages";
      return W.Button_Cancel;
    }
    Main->Button_Select(Main->Button_Scripture);
    EXPECT_EQ(W.GetActiveTab(), 2);
    EXPECT_EQ(W.GetPreviewContext(), pcScripture);
    EXPECT_TRUE(Main->PreviewSlide() && Main->PreviewSlide()->UID() == u"SCRIPTURE");
    EXPECT_NE(SampleText(Main).find(u"\r\nGenesis 1:1-2 (KJV)"), String::npos) << UTF16ToUTF8(SampleText(Main));
    Main->CheckBox_ScriptureAbbreviateBookNames->SetIsChecked(true);
    EXPECT_NE(SampleText(Main).find(u"GEN 1:1-2 (KJV)"), String::npos);
    Main->CheckBox_ScriptureBreakOnNewVerse->SetIsChecked(true);
    EXPECT_NE(SampleText(Main).find(u"GEN 1:1 (KJV)"), String::npos);
    Picture(W, "scripture.png");

    W.Button_AltOut->Click();
    Alt->Button_Select(Alt->Button_Scripture);
    EXPECT_EQ(W.GetActiveTab(), 102);
    // The alternate page has no support card and edits neither the flow nor the book names.
    EXPECT_FALSE(Alt->Frame_ScriptureEnable->Visible());
    EXPECT_FALSE(Alt->Layout_ScriptureAbbreviateBookNames->Visible());
    EXPECT_LT(Alt->Frame_ScriptureLayout->Height(), Main->Frame_ScriptureLayout->Height()) << "the card shrinks";
    Picture(W, "scripture-alternate.png");
    const String AltText = SampleText(Alt);
    EXPECT_NE(AltText.find(u"Genesis 1:1 (KJV)"), String::npos) << "the main page's break, the alternate's books";
    EXPECT_EQ(AltText.find(u"And the earth"), String::npos) << "one verse";
    Main->CheckBox_ScriptureBreakOnNewVerse->SetIsChecked(false);
    EXPECT_NE(SampleText(Alt).find(u"And the earth"), String::npos) << "the shown alternate page rebuilt";
    return W.Button_Cancel;
  });
}

}  // namespace
