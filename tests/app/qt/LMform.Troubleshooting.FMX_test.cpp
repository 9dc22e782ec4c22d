// The four troubleshooting windows opened through the shell front the program registers, on
// the Qt host: each shows its own log under its caption and heading, the PowerPoint window
// opened before any PowerPoint activity runs the detection once and shows what it found, and
// the copy commands follow the edit (nothing selected: only Copy All). The program log's
// window goes to test-output/windows/troubleshooting.png in the build folder.
#include "LMform.Troubleshooting.FMX.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <filesystem>

#include "../../uses/richtext/qt/ModalFormAnswers.h"
#include "KV.ControlStyles.FMX.h"
#include "KV.Globals.h"
#include "KV.LogList.h"
#include "KV.StyleResource.FMX.h"
#include "LM.ShellForms.Front.h"
#include "LMform.AutoReportTroubleshooting.FMX.h"
#include "LMform.PowerPointTroubleshooting.FMX.h"
#include "LMform.VideoCodecTroubleshooting.FMX.h"
#include "MainWindowFixture.h"

using namespace lmrtest;

namespace {

// The cloud part's reporting status, as a reporting run left it.
class TReportingFront : public IlmCloudFront {
 public:
  void Init() override {}
  void StartFileDownloads(std::function<void()> OnDone) override {
    if (OnDone) OnDone();
  }
  void AbortTransfers() override {}
  void SetPopupClosedHook(std::function<void()>) override {}
  void CloseDB() override {}
  void InitWebBrowser() override {}
  void StopWebBrowser() override {}
  String WebBaseAddress() override { return String(); }
  std::vector<String> ReportingStatusLines() override {
    return {u"Provider: Song Reports", u"Last reporting result: (none)", u"Last successful report sent: (none)"};
  }
};

class TroubleshootingQt : public MainWindowFixture {
 protected:
  // The kit's styles, as the program makes them at start-up: the pictures show the windows
  // as the user sees them.
  std::unique_ptr<TStyleBook> Kit{CreateKitStyleBook(nullptr)};
  std::unique_ptr<TStyleBook> Controls{CreateKitControlStyleBook(nullptr)};
  void SetUp() override {
    MainWindowFixture::SetUp();
    RegisterShellWindowsFront();
  }
  void TearDown() override {
    RegisterShellFormsFront(nullptr);
    TForm_PowerPointTroubleshooting::RegisterDetectMethod(nullptr);
    MainWindowFixture::TearDown();
  }
  struct TSeen {
    String Caption;
    String Heading;
    String Log;
    int32_t Width = 0;
    int32_t Height = 0;
  };
  // Opens Window through the front and reads it; Also runs on the open window.
  TSeen Open(TlmTroubleshootingWindow Window, std::function<void(TForm_Troubleshooting*)> Also = {}) {
    TSeen Seen;
    TModalFormAnswers Answers;
    Answers.Then<TForm_Troubleshooting>([&](TForm_Troubleshooting* F) {
      Seen.Caption = F->Caption();
      Seen.Heading = F->Label_Heading ? F->Label_Heading->Text() : String(u"(none)");
      Seen.Log = F->RichEdit_Log->Text();
      Seen.Width = F->ClientWidth();
      Seen.Height = F->ClientHeight();
      EXPECT_TRUE(F->RichEdit_Log->ReadOnly());
      EXPECT_EQ(F->Button_Close->Text(), u"Close");
      EXPECT_TRUE(F->Button_Close->Default());
      EXPECT_TRUE(F->Button_Close->Cancel());
      EXPECT_EQ(F->Button_Close->ModalResult(), mrOk);
      if (Also) Also(F);
      F->SetModalResult(mrOk);
    });
    EXPECT_TRUE(ShellFormsFront().ShowTroubleshooting(nullptr, Window));
    return Seen;
  }
  // The text without its line-break forms (the edit ends its paragraphs with U+2029).
  static String Lines(const String& S) {
    const String T = StringReplace(StringReplace(S, u"\x2029", u"", {rfReplaceAll}), u"\r\n", u"\n", {rfReplaceAll});
    return Trim(T);
  }
};

TEST_F(TroubleshootingQt, EachWindowShowsItsLog) {
  TroubleshootingLog().AddListFromString(u"Starting with default profile");
  VideoCodecLog().AddListFromString(u"h264 (H.264 / AVC / MPEG-4 part 10)");
  PowerPointLog().AddListFromString(u"Office: LibreOffice Impress 7.4");
  RegisterCloudFront(std::make_unique<TReportingFront>());
  struct TCase {
    TlmTroubleshootingWindow Window;
    const char16_t* Caption;
    const char16_t* Heading;
    const char16_t* Contains;
    int32_t Height;
  };
  for (const TCase& C : {
           TCase{twGeneral, u"Troubleshooting", u"(none)", u"Starting with default profile", 332},
           TCase{twVideoCodec, u"Video Codec Troubleshooting",
                 u"Below is a list of the last video codecs used for displaying videos, feeds, or DVD clips.",
                 u"h264 (H.264 / AVC / MPEG-4 part 10)", 332},
           TCase{twPowerPoint, u"PowerPoint Troubleshooting", u"PowerPoint Troubleshooting Log",
                 u"Office: LibreOffice Impress 7.4", 280},
           TCase{twAutoReport, u"Song Activity Auto-reporting Log", u"Song Activity Auto-reporting Log",
                 u"Provider: Song Reports\nLast reporting result: (none)\nLast successful report sent: (none)", 280},
       }) {
    SCOPED_TRACE(UTF16ToUTF8(C.Caption));
    const TSeen Seen = Open(C.Window);
    EXPECT_EQ(Seen.Caption, C.Caption);
    EXPECT_EQ(Seen.Heading, C.Heading);
    EXPECT_NE(Lines(Seen.Log).find(C.Contains), String::npos) << UTF16ToUTF8(Seen.Log);
    EXPECT_EQ(Seen.Width, 424);
    EXPECT_EQ(Seen.Height, C.Height);
  }
  // The general log is the program log as it reads, entry headers included.
  EXPECT_EQ(Lines(Open(twGeneral).Log), Lines(TroubleshootingLog().GetText()));
}

TEST_F(TroubleshootingQt, PowerPointDetectionRunsOnceWhenTheLogIsEmpty) {
  // No PowerPoint activity yet: the process-wide log has no entry (ctest runs each test in a
  // process of its own; in a run of the whole program an earlier test may have written it).
  if (!PowerPointLog().GetText().empty()) GTEST_SKIP() << "the PowerPoint log was written by an earlier test";
  int32_t Detections = 0;
  TForm_PowerPointTroubleshooting::RegisterDetectMethod([&] {
    ++Detections;
    PowerPointLog().AddListFromString(u"Impress found: /usr/bin/soffice");
  });
  const String First = Open(twPowerPoint).Log;
  // An entry: its numbered header line, then the finding.
  EXPECT_NE(First.find(u"Impress found: /usr/bin/soffice"), String::npos) << UTF16ToUTF8(First);
  EXPECT_EQ(Detections, 1);
  // The log has its finding now: no second detection.
  EXPECT_EQ(Open(twPowerPoint).Log, First);
  EXPECT_EQ(Detections, 1);
}

TEST_F(TroubleshootingQt, CopyCommandsFollowTheEdit) {
  TroubleshootingLog().AddListFromString(u"Startup profile by parameter = Evening");
  Open(twGeneral, [&](TForm_Troubleshooting* F) {
    ASSERT_NE(F->PopupMenu_Log, nullptr);
    EXPECT_EQ(F->RichEdit_Log->PopupMenu(), F->PopupMenu_Log);
    F->Action_CopySelected->Update();
    F->Action_CopyAll->Update();
    EXPECT_FALSE(F->Action_CopySelected->Enabled());
    EXPECT_TRUE(F->Action_CopyAll->Enabled());
    F->RichEdit_Log->SelectAll();
    F->Action_CopySelected->Update();
    EXPECT_TRUE(F->Action_CopySelected->Enabled());
    F->Invalidate();
    RunUntil([] { return false; }, 200);
    const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "windows";
    std::filesystem::create_directories(Dir);
    auto* W = static_cast<QWidget*>(Host->HostWidget(F));
    ASSERT_NE(W, nullptr);
    EXPECT_TRUE(W->grab().save(QString::fromStdString((Dir / "troubleshooting.png").string())));
  });
}

TEST_F(TroubleshootingQt, TheDefaultFrontOpensNothing) {
  RegisterShellFormsFront(nullptr);
  EXPECT_FALSE(ShellFormsFront().ShowTroubleshooting(nullptr, twGeneral));
  EXPECT_FALSE(ShellFormsFront().ShowOnboarding(nullptr, true));
  // (The registered front's profiles command opens the profile manager: the profile tests.)
  RegisterShellWindowsFront();
  EXPECT_FALSE(ShellFormsFront().WebGoLive());
}

}  // namespace
