// The media properties dialog on the Qt host over a real X server (Xvfb, xcb, in a child
// process; GL on llvmpipe), on a profile's real media library with the test's own media files:
// the one-second rule of the clip marks, Reset, an image's layout, OK as one transaction with
// the poster frame after it (and nothing of it when a trigger raises), Cancel, and a file that
// does not open. Its picture goes to test-output/media/.
#include "LMform.VideoProperties.FMX.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QScreen>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "../../common/TestMediaFiles.h"
#include "../../common/TestMediaLibrary.h"
#include "../../common/TestPulse.h"
#include "../../common/TestWait.h"
#include "../../common/TestXvfb.h"
#include "../../platform/fmx/qt/QtHostFixture.h"
#include "../../platform/gpu/GpuTestSupport.h"
#include "FMX.Codecs.h"
#include "KV.Context.DX9.Host.h"
#include "KV.Context.DX9.h"
#include "KV.FFmpeg.Dependecies.h"
#include "KV.MessageDlg.h"
#include "KV.PosterFrames.h"
#include "KV.SQLDB.h"
#include "KV.VideoPlayerWrapper.h"
#include "LM.Presentations.h"
#include "LM.ShowController.h"
#include "LM.SlideElementVideo.h"
#include "LMctrl.FileSelector.FMX.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMframe.VideoControls.FMX.h"
#include "RecordingDialogs.h"
#include "TestRoot.h"

using namespace lmrtest;
using namespace lmrtest::media_detail;

namespace {

constexpr int64_t Second = 10000000;

std::string U8(const String& S) { return UTF16ToUTF8(S); }

class VideoPropertiesXcb : public QtHostTest {
 protected:
  void SetUp() override {
    if (!std::getenv("LMR_TEST_QT_PLATFORM")) GTEST_SKIP() << "runs on the X server only";
    QtHostTest::SetUp();
    ASSERT_NE(gputest::SoftwareDisplay(), nullptr) << TGpuDisplay::Error();
    StartContextDX9();
    StartContextDX9Host();
    ASSERT_TRUE(TkvFFmpegDependecies::Load());
    ASSERT_TRUE(Pulse.Start());
    Lib = std::make_unique<TMediaLibrary>();
    Data = IncludeTrailingPathDelimiter(Lib->FM->DataPath());
    ASSERT_TRUE(TlmDatabase::CreateDB(4, Data + u"MediaKeys.db", u""));
    ForceDirectories(Lib->FM->PosterFramePath());
    TkvMessageDlg::RegisterDefaultCreateMethod([this] { return Ref<IkvMessageDlg>(new TRecordingDialogs(&Shown)); });
  }
  void TearDown() override {
    if (!std::getenv("LMR_TEST_QT_PLATFORM")) return;
    if (Form) {
      Form->Hide();
      delete Form;
      Form = nullptr;
    }
    Selector.reset();
    TkvMessageDlg::RegisterDefaultCreateMethod(nullptr);
    Lib.reset();
    QtHostTest::TearDown();
  }

  // A ten-second video (25 frames a second) in the library's video folder as row 1.
  void AddVideo(const std::string& Name = "ten.mp4") {
    const std::string Src = FixtureOnce("ten_seconds.mp4", Join({Pattern("160x120", 25, "10"), H264, {"-f", "mp4"}}));
    ASSERT_FALSE(Src.empty());
    const std::string Dst = TMediaLibrary::In(Lib->FM->ResVideoPath(), Name);
    std::filesystem::copy_file(Src, Dst, std::filesystem::copy_options::overwrite_existing);
    Lib->AddMedia(1, mtVideo, Lib->FM->ResVideoPath(), UTF8ToUTF16(Name), 160, 120);
  }
  void AddImage() {
    ASSERT_TRUE(WriteTestPicture(TMediaLibrary::In(Lib->FM->ResImagePath(), "blue.png"), 64, 48, 0xFF2060A0));
    Lib->AddMedia(1, mtImage, Lib->FM->ResImagePath(), u"blue.png", 64, 48);
  }
  // The list of the library of Type with row 1 selected, and the dialog on it, shown.
  void Open(int32_t Type = mtVideo) {
    Selector = std::make_unique<TkvFileSelector>(nullptr);
    Selector->Init(String(), Data, String(), {Type});
    Selector->RefreshDataInline(nullptr);
    Selector->SetSelectedIndex(Selector->DataSource()->GetIndex(1));
    ASSERT_NE(Selector->SelectedMediaType(), mtNone);
    Form = TForm_VideoProperties::Create(nullptr, TRect(0, 0, 640, 360), Selector.get(), nullptr);
    Form->SetBoundsF(20, 20, 900, 560);
    QtHostTest::Shown(Form);
    ASSERT_NE(Form->PresentationWin(), nullptr);
    ASSERT_TRUE(RunUntil([&] { return Form->Resource() != nullptr; }, 10000));
  }
  // The player paused at T (the controller's position), once the frame there is shown.
  void PlayerAt(int64_t T) {
    TkvVideoResourceData* D = Form->VideoData();
    ASSERT_NE(D, nullptr);
    TkvVideoPlayerWrapper* P = D->VideoPlayer();
    P->Pause(true);
    P->SetPosition(T);
    ASSERT_TRUE(RunUntil([&] { return std::llabs(P->Position() - T) < Second / 20; }, 10000)) << "at " << P->Position();
  }
  int64_t Column(const char* Name) {
    return Lib->DB->ExecSQLResultInt(UTF8ToUTF16(std::string("SELECT ") + Name + " FROM media WHERE rowid = 1"));
  }
  String Text(const char* Name) {
    return Lib->DB->ExecSQLResultString(UTF8ToUTF16(std::string("SELECT ") + Name + " FROM media WHERE rowid = 1"));
  }
  int64_t WordKeys() {
    TkvSQLDB Keys(Data + u"MediaKeys.db", false, String());
    return Keys.ExecSQLResultInt(u"SELECT count(*) FROM word_key WHERE link_id = 1");
  }
  bool PosterFrameSaved() {
    for (const auto& E : std::filesystem::directory_iterator(U8(Lib->FM->PosterFramePath())))
      if (E.path().filename().string().rfind("M1", 0) == 0) return true;
    return false;
  }
  void DropPosterFrames() {
    for (const auto& E : std::filesystem::directory_iterator(U8(Lib->FM->PosterFramePath())))
      std::filesystem::remove(E.path());
  }

  TTestPulseServer Pulse;
  std::unique_ptr<TMediaLibrary> Lib;
  String Data;
  std::unique_ptr<TkvFileSelector> Selector;
  TForm_VideoProperties* Form = nullptr;
  std::vector<String> Shown;
};

// The clip is at least one second: a mark that would make it shorter is refused, an in-point
// past an end less than a second away moves the end to the file's end, and Reset goes back to
// the whole file; the position slider shows the clip.
TEST_F(VideoPropertiesXcb, TheClipMarksKeepOneSecondAndResetPlaysTheWholeFile) {
  AddVideo();
  Open();
  ASSERT_TRUE(Form->Playing());
  TkvVideoResourceData* D = Form->VideoData();
  ASSERT_NE(D, nullptr);
  const int64_t Length = D->FileDuration();
  ASSERT_NEAR(double(Length), double(10 * Second), double(Second) / 10);
  EXPECT_FALSE(Form->HMSFEdit_Start->Enabled()) << "no clip yet";
  EXPECT_TRUE(Form->SpeedButton_MarkIn->Enabled());

  struct Case {
    const char* What;
    bool In;
    int64_t At;
    int64_t Start, End;  // the data's positions afterwards (-2: the file's end)
  };
  const Case Cases[] = {
      {"Mark Out at 0.5 s with the start at 0", false, Second / 2, -1, -1},
      {"Mark In at 9.5 s of 10 s", true, 9 * Second + Second / 2, -1, -1},
      {"Mark Out at 5.5 s", false, 5 * Second + Second / 2, 0, 5 * Second + Second / 2},
      {"Mark In at 5 s with the end at 5.5 s", true, 5 * Second, 5 * Second, -2},
      {"Mark Out at 5.5 s with the start at 5 s", false, 5 * Second + Second / 2, 5 * Second, -2},
      {"Mark Out at 7 s", false, 7 * Second, 5 * Second, 7 * Second},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    PlayerAt(C.At);
    const int64_t Pos = D->VideoPlayer()->Position();
    if (C.In)
      Form->SpeedButton_MarkInClick(nullptr);
    else
      Form->SpeedButton_MarkOutClick(nullptr);
    const int64_t Tol = Second / 20;
    if (C.Start == -1) {
      EXPECT_EQ(D->StartPos(), -1);
    } else {
      EXPECT_NEAR(double(D->StartPos()), double(C.Start == 5 * Second && C.In ? Pos : C.Start), double(Tol));
    }
    if (C.End == -1)
      EXPECT_EQ(D->EndPos(), -1);
    else if (C.End == -2)
      EXPECT_EQ(D->EndPos(), Form->HMSFEdit_End->MaxMediaTime());
    else
      EXPECT_NEAR(double(D->EndPos()), double(C.End), double(Tol));
  }
  EXPECT_TRUE(Form->HMSFEdit_Start->Enabled()) << "a clip enables the time edits";
  EXPECT_TRUE(Form->SpeedButton_Reset->Enabled());
  TkvTrackBar* Bar = Form->Frame_VideoControls->Progress;
  EXPECT_TRUE(Bar->SelectionVisible());
  EXPECT_NEAR(Bar->SelectionStart(), Bar->Max() * 0.5, Bar->Max() * 0.01);
  EXPECT_NEAR(Bar->SelectionEnd(), Bar->Max() * 0.7, Bar->Max() * 0.01);

  // An end typed less than a second after the start comes back as the last accepted one.
  const int64_t SavedEnd = Form->HMSFEdit_End->MediaTime();
  Form->HMSFEdit_EndEnter(nullptr);
  Form->HMSFEdit_End->SetMediaTimeNoChange(5 * Second + Second / 4);
  uint16_t Enter = 13;
  char16_t Ch = 0;
  Form->HMSFEdit_EndKeyDown(nullptr, Enter, Ch, {});
  EXPECT_EQ(Form->HMSFEdit_End->MediaTime(), SavedEnd);
  Form->HMSFEdit_EndExit(nullptr);

  // The picture, with the clip's marks on the slider.
  Form->Frame_VideoControls->FrameResize();
  Form->Invalidate();
  RunUntil([] { return false; }, 500);
  EXPECT_NEAR(double(Form->HMSFEdit_Start->MediaTime()), double(5 * Second), double(Second) / 20)
      << "the edits keep the clip while the dialog paints";
  EXPECT_NEAR(double(Form->HMSFEdit_End->MediaTime()), double(7 * Second), double(Second) / 20);
  QWidget* W = QtHostTest::Widget(Form);
  const QImage Shot = W->screen()->grabWindow(W->winId()).toImage();
  std::filesystem::create_directories("test-output/media");
  EXPECT_TRUE(Shot.save("test-output/media/video-properties.png"));

  Form->SpeedButton_ResetClick(nullptr);
  EXPECT_EQ(D->StartPos(), -1);
  EXPECT_EQ(D->EndPos(), -1);
  EXPECT_EQ(Form->HMSFEdit_Start->MediaTime(), 0);
  EXPECT_EQ(Form->HMSFEdit_End->MediaTime(), Form->HMSFEdit_End->MaxMediaTime());
  EXPECT_FALSE(Form->HMSFEdit_Start->Enabled());
  EXPECT_FALSE(Form->HMSFEdit_End->Enabled());
  EXPECT_FALSE(Bar->SelectionVisible());
}

// OK writes the row and its search words in one transaction, then the poster frame; a trigger
// that raises inside it leaves the row, the words and the poster frame as they were; an empty
// title is refused.
TEST_F(VideoPropertiesXcb, OKWritesRowWordsAndPosterFrameOrNothing) {
  AddVideo();
  Lib->DB->ExecSQL(
      u"CREATE TRIGGER refuse BEFORE UPDATE ON media WHEN NEW.author = 'Refused' "
      u"BEGIN SELECT RAISE(ABORT, 'refused'); END");
  Open();
  DropPosterFrames();
  PlayerAt(2 * Second);
  Form->SpeedButton_MarkInClick(nullptr);
  PlayerAt(6 * Second);
  Form->SpeedButton_MarkOutClick(nullptr);

  // An empty title.
  Form->Edit_ClipName->SetText(u"  ");
  Form->Button_OKClick(nullptr);
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0], u"Please enter a valid title!");
  EXPECT_EQ(Form->ModalResult(), 0);

  // A raising trigger.
  Form->Edit_ClipName->SetText(u"Sunrise");
  Form->Edit_InfoAuthor->SetText(u"Refused");
  EXPECT_ANY_THROW(Form->Button_OKClick(nullptr));
  EXPECT_EQ(Text("title"), u"Item 1");
  EXPECT_EQ(Column("start_pos"), -1);
  EXPECT_EQ(WordKeys(), 0);
  EXPECT_FALSE(PosterFrameSaved());
  EXPECT_NE(Form->ModalResult(), mrOk);

  // Then it goes through.
  Form->Edit_InfoAuthor->SetText(u"Ann Lee");
  Form->Memo_Tags->Lines()->SetText(u"dawn\nsky, \"blue\"");
  Form->Memo_TagsChange(nullptr);
  Form->Button_OKClick(nullptr);
  EXPECT_EQ(Form->ModalResult(), mrOk);
  EXPECT_EQ(Text("title"), u"Sunrise");
  EXPECT_EQ(Text("author"), u"Ann Lee");
  EXPECT_EQ(Text("tags"), u"dawn,\"sky, \"\"blue\"\"\"");
  EXPECT_NEAR(double(Column("start_pos")), double(2 * Second), double(Second) / 20);
  EXPECT_NEAR(double(Column("end_pos")), double(6 * Second), double(Second) / 20);
  EXPECT_GT(WordKeys(), 0) << "the title, author and tags are indexed";
  EXPECT_TRUE(PosterFrameSaved());
}

// Cancel after editing leaves the library as it was.
TEST_F(VideoPropertiesXcb, CancelLeavesTheLibraryAsItWas) {
  AddVideo();
  Open();
  Form->Memo_Description->Lines()->SetText(u"changed");
  Form->Memo_DescriptionChange(nullptr);
  Form->Edit_ClipName->SetText(u"Other");
  Form->Button_Cancel->Click();
  EXPECT_EQ(Text("title"), u"Item 1");
  EXPECT_EQ(Text("description"), u"");
}

// An image hides the clip, repeat and audio panels and the thumbnail; its OK stores no poster
// frame.
TEST_F(VideoPropertiesXcb, AnImageHasNoClipAndNoPosterFrame) {
  AddImage();
  Open(mtImage);
  EXPECT_EQ(Form->MediaType(), mtImage);
  EXPECT_EQ(Form->Caption(), u"Image Properties");
  EXPECT_FALSE(Form->Layout_Clip->Visible());
  EXPECT_FALSE(Form->Layout_Repeating->Visible());
  EXPECT_FALSE(Form->Layout_Audio->Visible());
  EXPECT_FALSE(Form->Layout_BlackBars->Visible());
  EXPECT_TRUE(Form->Layout_Aspect->Visible());
  DropPosterFrames();
  Form->Edit_ClipName->SetText(u"Blue");
  Form->Button_OKClick(nullptr);
  EXPECT_EQ(Text("title"), u"Blue");
  EXPECT_FALSE(PosterFrameSaved());
}

// A file that does not open keeps the clip, audio and thumbnail controls off and still saves
// the descriptive fields.
TEST_F(VideoPropertiesXcb, AFileThatDoesNotOpenStillSavesTheDescriptiveFields) {
  WriteFileBytes(TMediaLibrary::In(Lib->FM->ResVideoPath(), "broken.mp4"), "not a video at all");
  Lib->AddMedia(1, mtVideo, Lib->FM->ResVideoPath(), u"broken.mp4");
  Open();
  EXPECT_FALSE(Form->Playing());
  EXPECT_FALSE(Form->Layout_Clip->Enabled());
  EXPECT_FALSE(Form->Layout_Audio->Enabled());
  EXPECT_FALSE(Form->Button_SelectThumbnail->Enabled());
  Form->Edit_InfoCopyright->SetText(u"2026 Parish");
  Form->Edit_ClipName->SetText(u"Broken");
  Form->Button_OKClick(nullptr);
  EXPECT_EQ(Text("title"), u"Broken");
  EXPECT_EQ(Text("copyright"), u"2026 Parish");
}

TEST(VideoPropertiesOnXvfb, TheDialogCasesOnAnXServer) {
  if (std::getenv("LMR_TEST_QT_PLATFORM")) GTEST_SKIP() << "already on the X server";
  TXvfb X;
  ASSERT_FALSE(X.Display().empty()) << "Xvfb did not start";
  const std::string Suppressions = MakeTempDir("lsan") + "/dbus.supp";
  WriteFileBytes(Suppressions, "leak:libdbus-1.so\n");
  EXPECT_EQ(RunTestInChild("VideoPropertiesXcb.*", {{"LMR_TEST_QT_PLATFORM", "xcb"},
                                                    {"DISPLAY", X.Display()},
                                                    {"WAYLAND_DISPLAY", ""},
                                                    {"LIBGL_ALWAYS_SOFTWARE", "1"},
                                                    {"LSAN_OPTIONS", "suppressions=" + Suppressions}}),
            0);
}

}  // namespace
