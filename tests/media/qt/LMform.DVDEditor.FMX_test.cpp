// The DVD clip editor on the Qt host over a real X server (Xvfb, xcb, in a child process; GL on
// llvmpipe), on a profile's real media library, with the authored disc's ISO image as the
// drive of a real drive list (its monitor polling the test's drives): a new clip marked, the
// three OK warnings, OK writing the clip's row with its 329-byte bookmark read back; an
// existing clip whose disc is in no drive asking for it, the editor following the disc's
// insertion or closing on Cancel; a clip of another bookmark version edited as a new one. Its
// picture goes to test-output/media/.
#include "LMform.DVDEditor.FMX.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "../../common/TestDVDDisc.h"
#include "../../common/TestMediaLibrary.h"
#include "../../common/TestPulse.h"
#include "../../common/TestXvfb.h"
#include "../../platform/fmx/qt/QtHostFixture.h"
#include "../../platform/gpu/GpuTestSupport.h"
#include "../../uses/richtext/qt/ModalFormAnswers.h"
#include "KV.Context.DX9.Host.h"
#include "KV.Context.DX9.h"
#include "KV.DVD.h"
#include "KV.DVDList.Linux.h"
#include "KV.FFmpeg.Dependecies.h"
#include "KV.MessageDlg.h"
#include "KV.SQLDB.h"
#include "KV.VideoPlayerWrapper.h"
#include "KVform.MessageDlg.FMX.h"
#include "LM.PresentationsLoader.h"
#include "LM.ShowController.h"
#include "LM.SlideElementVideo.h"
#include "LMctrl.FileSelector.FMX.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMframe.VideoControls.FMX.h"
#include "RecordingDialogs.h"
#include "TestRoot.h"

using namespace lmrtest;

namespace {

constexpr int64_t Second = 10000000;

String U(const std::string& S) { return UTF8ToUTF16(S); }

// The drives the list sees; changed by the test, read by the list's monitor thread too.
class TDrives {
 public:
  std::vector<String> Get() {
    std::lock_guard<std::mutex> L(FLock);
    return FDrives;
  }
  void Set(std::vector<String> D) {
    std::lock_guard<std::mutex> L(FLock);
    FDrives = std::move(D);
  }

 private:
  std::mutex FLock;
  std::vector<String> FDrives;
};

class DVDEditorXcb : public QtHostTest {
 protected:
  void SetUp() override {
    if (!std::getenv("LMR_TEST_QT_PLATFORM")) GTEST_SKIP() << "runs on the X server only";
    QtHostTest::SetUp();
    ASSERT_NE(gputest::SoftwareDisplay(), nullptr) << TGpuDisplay::Error();
    StartContextDX9();
    StartContextDX9Host();
    ASSERT_TRUE(TkvFFmpegDependecies::Load());
    ASSERT_TRUE(Pulse.Start());
    InitPresentationsLoader();
    Image = U(AuthoredDVDImage());
    Empty = U(MakeTempDir("no-disc"));
    DiscID = String(TkvDVDVideo(U(AuthoredDVDDisc())).DiscID());
    Drives.Set({Image});
    List = std::make_unique<TkvDVDListLinux>([this] { return Drives.Get(); }, 50);
    TkvVideoResourceData::SetDVDList(List.get());
    Lib = std::make_unique<TMediaLibrary>();
    Data = IncludeTrailingPathDelimiter(Lib->FM->DataPath());
    ASSERT_TRUE(TlmDatabase::CreateDB(4, Data + u"MediaKeys.db", u""));
    TkvMessageDlg::RegisterDefaultCreateMethod([this] { return Ref<IkvMessageDlg>(new TRecordingDialogs(&Shown)); });
  }
  void TearDown() override {
    if (!std::getenv("LMR_TEST_QT_PLATFORM")) return;
    Close();
    DropSelector();
    TkvMessageDlg::RegisterDefaultCreateMethod(nullptr);
    TkvVideoResourceData::SetDVDList(nullptr);
    List.reset();
    Lib.reset();
    QtHostTest::TearDown();
  }

  void Close() {
    if (!Form) return;
    Form->Hide();
    delete Form;
    Form = nullptr;
    // The preview's data lets its player go on the delayed-stop queue.
    RunUntil([] { return false; }, 200);
  }
  // The list goes once the refresh that OK started has paused.
  void DropSelector() {
    if (Selector) {
      EXPECT_TRUE(Selector->DataSource()->WaitRefreshIdle());
    }
    Selector.reset();
  }
  // The disc list as the drives now are.
  void DrivesAre(std::vector<String> D, bool DiscPresent) {
    Drives.Set(std::move(D));
    ASSERT_TRUE(RunUntil([&] { return List->GetDrive(DiscID).empty() != DiscPresent; }, 10000));
  }
  // The editor on the disc rows of the library, the clip of RowID selected when Edit.
  void Open(bool Edit, int64_t RowID = 0) {
    Close();
    DropSelector();
    Selector = std::make_unique<TkvFileSelector>(nullptr);
    Selector->Init(String(), Data, String(), {mtDVD});
    Selector->RefreshDataInline(nullptr);
    if (Edit) {
      Selector->SetSelectedIndex(Selector->DataSource()->GetIndex(RowID));
      ASSERT_EQ(Selector->SelectedMediaType(), mtDVD);
    }
    Form = TForm_DVDEditor::Create(nullptr, TRect(0, 0, 640, 360), Selector.get(), Edit, nullptr);
    Form->SetBoundsF(20, 20, 1000, 560);
    QtHostTest::Shown(Form);
    ASSERT_NE(Form->PresentationWin(), nullptr);
  }
  // Waits for the load (which runs once the form shows) and its prepare message.
  bool Loaded() {
    return RunUntil(
        [&] { return Form->ModalResult() != mrNone || (Form->Presentation() && !Form->PrepareNotifyPending()); },
        20000);
  }
  TkvVideoPlayerWrapper* Player() { return Form->DVDResourceData()->VideoPlayer(); }
  // The player's answers under the data lock (the controller's threads use the player too).
  template <typename F>
  auto Locked(F&& Read) {
    TkvVideoResourceData* D = Form->DVDResourceData();
    D->Lock();
    auto Result = Read(D->VideoPlayer());
    D->UnLock();
    return Result;
  }
  int64_t Pos() {
    return Locked([](TkvVideoPlayerWrapper* P) { return P->Position(); });
  }
  int32_t Title() {
    return Locked([](TkvVideoPlayerWrapper* P) { return P->DVDTitle(); });
  }
  int32_t Chapter() {
    return Locked([](TkvVideoPlayerWrapper* P) { return P->DVDChapter(); });
  }
  bool SetTitle(int32_t T) {
    return Locked([T](TkvVideoPlayerWrapper* P) { return P->DVDSetTitle(T); });
  }
  // Title 1 playing, its segment reported.
  void InTitleOne() {
    ASSERT_TRUE(Form->Playing());
    ASSERT_TRUE(RunUntil([&] { return SetTitle(1); }, 10000));
    ASSERT_TRUE(RunUntil(
        [&] { return Title() == 1 && Form->CurSegmentBookmark().Valid && Form->LastDuration() >= 3 * Second; }, 20000))
        << Title() << " " << Form->LastDuration();
  }
  // Plays until the player is past T.
  void PlayPast(int64_t T) {
    ASSERT_TRUE(RunUntil([&] { return Pos() > T; }, 20000)) << Pos();
  }
  // A new clip from title 1, marked from its start to past 2.5 s and saved as "Opening" on
  // "Our Disc"; its row id.
  int64_t MakeClip() {
    Open(false);
    EXPECT_TRUE(Loaded());
    InTitleOne();
    PlayPast(2 * Second + Second / 2);
    Form->SpeedButton_MarkOutClick(nullptr);
    Form->Edit_ClipName->SetText(u"Opening");
    Form->Edit_DiscName->SetText(u"Our Disc");
    Form->Button_OKClick(nullptr);
    EXPECT_EQ(Form->ModalResult(), mrOk);
    const int64_t Row = Lib->DB->ExecSQLResultInt(u"SELECT max(rowid) FROM media WHERE media_type = 4");
    Close();
    return Row;
  }
  int64_t Int(const String& SQL) { return Lib->DB->ExecSQLResultInt(SQL); }
  String Text(const String& SQL) { return Lib->DB->ExecSQLResultString(SQL); }

  TTestPulseServer Pulse;
  TDrives Drives;
  std::unique_ptr<TkvDVDListLinux> List;
  String Image, Empty, DiscID;
  std::unique_ptr<TMediaLibrary> Lib;
  String Data;
  std::unique_ptr<TkvFileSelector> Selector;
  TForm_DVDEditor* Form = nullptr;
  std::vector<String> Shown;
};

// A new clip: the disc plays and is named from its label; marks follow the segment; OK warns
// until there is a mark, a title and a disc name, and then writes the clip: its row, its
// bookmark of 329 bytes, its place in the disc and the disc's name, read back.
TEST_F(DVDEditorXcb, ANewClipIsMarkedAndWrittenWithItsBookmark) {
  Open(false);
  ASSERT_TRUE(Loaded());
  ASSERT_NE(Form->Presentation(), nullptr);
  ASSERT_NE(Form->DVDResource(), nullptr);
  ASSERT_NE(Form->DVDResourceData(), nullptr);
  ASSERT_TRUE(Form->Playing()) << UTF16ToUTF8(Form->Label_DiscStatus->Text());
  EXPECT_EQ(Form->Label_DiscStatus->Text(), u"");
  EXPECT_TRUE(Form->Panel_DiscName->Visible());
  EXPECT_EQ(Form->Edit_DiscName->Text(), u"MY MOVIE DISC 1") << "the cleaned volume label";
  ASSERT_EQ(Form->ComboBox_Drive->Count(), 1);
  EXPECT_EQ(Form->ComboBox_Drive->Items()->Strings(0), ExtractFileName(Image) + u": MY MOVIE DISC 1");
  EXPECT_EQ(Form->ComboBox_Drive->ItemIndex(), 0);
  EXPECT_FALSE(Form->EditClip());

  InTitleOne();
  EXPECT_FALSE(Form->Editing()) << "a new segment clears the marks";
  EXPECT_TRUE(Form->SpeedButton_MarkIn->Enabled());
  EXPECT_TRUE(Form->SpeedButton_MarkSegment->Enabled());
  EXPECT_FALSE(Form->SpeedButton_MarkOut->Enabled()) << "no marks yet";
  EXPECT_FALSE(Form->HMSFEdit_Start->Enabled());
  EXPECT_EQ(Form->HMSFEdit_End->MaxMediaTime(), Form->LastDuration());

  // The three warnings, each until its cause is mended; the form stays open.
  Form->Edit_ClipName->SetText(u"Opening");
  struct TStep {
    const char* What;
    std::function<void()> Before;
    const char16_t* Warning;
  } Steps[] = {
      {"no marks", [] {}, u"You have not marked or selected any clip positions to save."},
      {"no title",
       [&] {
         PlayPast(2 * Second + Second / 2);
         Form->SpeedButton_MarkOutClick(nullptr);
         Form->Edit_ClipName->SetText(u"  ");
       },
       u"Please enter a value for Title."},
      {"no disc name",
       [&] {
         Form->Edit_ClipName->SetText(u"Opening");
         Form->Edit_DiscName->SetText(u"");
       },
       u"Please enter a value for Disk Name."},
  };
  for (const TStep& S : Steps) {
    SCOPED_TRACE(S.What);
    S.Before();
    Shown.clear();
    Form->Button_OKClick(nullptr);
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0], S.Warning);
    EXPECT_EQ(Form->ModalResult(), mrNone);
    EXPECT_EQ(Int(u"SELECT count(*) FROM media"), 0);
  }
  // Mark Out as the first mark starts the clip at the segment's start.
  TkvVideoResourceData* D = Form->DVDResourceData();
  EXPECT_TRUE(Form->Editing());
  EXPECT_EQ(D->StartPos(), 0);
  EXPECT_GE(D->EndPos(), 2 * Second);
  EXPECT_TRUE(Form->SpeedButton_Reset->Enabled());
  EXPECT_TRUE(Form->HMSFEdit_End->Enabled());
  TkvTrackBar* Bar = Form->Frame_VideoControls->Progress;
  EXPECT_TRUE(Bar->SelectionVisible());
  EXPECT_EQ(Bar->SelectionStart(), 0);
  EXPECT_GT(Bar->SelectionEnd(), 0);
  const int64_t End = D->EndPos();

  // The picture, marks on the slider.
  Form->Edit_DiscName->SetText(u"Our Disc");
  Form->Invalidate();
  RunUntil([] { return false; }, 500);
  QWidget* W = QtHostTest::Widget(Form);
  const QImage Shot = W->screen()->grabWindow(W->winId()).toImage();
  std::filesystem::create_directories("test-output/media");
  EXPECT_TRUE(Shot.save("test-output/media/dvd-editor.png"));

  Shown.clear();
  Form->Button_OKClick(nullptr);
  EXPECT_TRUE(Shown.empty());
  EXPECT_EQ(Form->ModalResult(), mrOk);
  const String UID = Form->DVDResource()->UID();
  const int64_t Row = Int(u"SELECT rowid FROM media WHERE media_uid = '" + UID + u"'");
  ASSERT_GT(Row, 0);
  EXPECT_EQ(Selector->NextRowID(), Row) << "the list selects the new row";
  const String R = IntToStr(Row);
  EXPECT_EQ(Int(u"SELECT media_type FROM media WHERE rowid = " + R), 4);
  EXPECT_EQ(Text(u"SELECT title FROM media WHERE rowid = " + R), u"Opening");
  EXPECT_EQ(Int(u"SELECT start_pos FROM media WHERE rowid = " + R), 0);
  EXPECT_EQ(Int(u"SELECT end_pos FROM media WHERE rowid = " + R), End);
  EXPECT_EQ(Int(u"SELECT clip_title FROM media_dvd WHERE media_id = " + R), 1);
  EXPECT_EQ(Text(u"SELECT disk_name FROM dvd_disk WHERE rowid = (SELECT dvd_disk_id FROM media_dvd WHERE media_id = " +
                 R + u")"),
            u"Our Disc");
  EXPECT_EQ(Text(u"SELECT disk_uid FROM dvd_disk WHERE rowid = (SELECT dvd_disk_id FROM media_dvd WHERE media_id = " +
                 R + u")"),
            DiscID);
  EXPECT_EQ(Int(u"SELECT bookmark_os_ver FROM dvd_pc WHERE media_id = " + R),
            int64_t(TForm_DVDEditor::ClipBookMarkVersion));
  for (const char16_t* Column : {u"clip_bookmark", u"segment_bookmark"}) {
    SCOPED_TRACE(UTF16ToUTF8(Column));
    EXPECT_EQ(Int(u"SELECT length(" + String(Column) + u") FROM dvd_pc WHERE media_id = " + R),
              TkvDVD_VM_Bookmark::kStoredSize);
    std::unique_ptr<TkvDataSet> Set =
        Lib->DB->ExecSQLResultTable(u"SELECT " + String(Column) + u" FROM dvd_pc WHERE media_id = " + R);
    ASSERT_EQ(Set->RecordCount(), 1);
    Set->First();
    TMemoryStream* Blob = Set->FieldByName(Column)->GetBlobStream();
    ASSERT_NE(Blob, nullptr);
    Blob->SetPosition(0);
    TkvDVD_VM_Bookmark Mark;
    ASSERT_TRUE(TkvDVD_VM_Bookmark::ReadFromStream(Mark, Blob));
    EXPECT_TRUE(Mark.Valid);
    EXPECT_EQ(String(Mark.DiscID), DiscID);
  }
  TkvSQLDB Keys(Data + u"MediaKeys.db", false, String());
  EXPECT_GT(Keys.ExecSQLResultInt(u"SELECT count(*) FROM word_key WHERE link_id = " + R), 0) << "the title's words";

  // OK changed the clip the preview's resource holds: the painter's next preparation takes new
  // data for it and drops the editor's, which the editor still unbinds when it closes.
  TkvShowController* SC = Form->PresentationWin()->ShowController();
  TkvVideoResourceData* Held = Form->DVDResourceData();
  TkvElementPainter* Painter = nullptr;
  {
    TkvShowControllerLock Lock(SC);
    TkvSlide* Slide = SC->CurrentSlide();
    ASSERT_NE(Slide, nullptr);
    for (int32_t I = 0; I < Slide->ElementCount(); ++I)
      if (Slide->Elements(I)->ElementType() == etDVD) Painter = Slide->Elements(I)->ForegroundPainter();
    ASSERT_NE(Painter, nullptr);
    Painter->InitResourceData();
    EXPECT_NE(Painter->ResourceData(), Held) << "new data for the changed clip";
  }
  RunUntil([] { return false; }, 200);
  Close();
}

// An existing clip whose disc is in no drive asks for it: putting the disc in closes the
// question by itself and the clip loads with its marks (the drive cannot be changed); Cancel
// closes the editor with result 2.
TEST_F(DVDEditorXcb, AnAbsentDiscIsAskedForAndTheEditorFollowsItsInsertion) {
  const int64_t Row = MakeClip();
  ASSERT_GT(Row, 0);
  const int64_t End = Int(u"SELECT end_pos FROM media WHERE rowid = " + IntToStr(Row));
  DrivesAre({Empty}, false);

  // The disc goes in while the question is open (from a timer: the question's own loop runs
  // the drive list's rescan); the question closes by itself.
  std::vector<std::string> Asked;
  {
    QTimer Insert;
    Insert.setInterval(10);
    QObject::connect(&Insert, &QTimer::timeout, [&] {
      TForm_MessageDlg* Dlg = Form ? Form->CheckingForValidDVD() : nullptr;
      if (!Dlg || !Asked.empty()) return;
      Asked.push_back(UTF16ToUTF8(Dlg->Caption()));
      Asked.push_back(UTF16ToUTF8(Dlg->Msg()));
      EXPECT_EQ(TkvForm::CurrentModalForm(), Dlg);
      Drives.Set({Empty, Image});
    });
    Insert.start();
    Open(true, Row);
    ASSERT_TRUE(Loaded());
  }
  ASSERT_EQ(Asked.size(), 2u);
  EXPECT_EQ(Asked[0], "Insert DVD");
  EXPECT_EQ(Asked[1], "Please insert the following DVD or press cancel to abort this edit.\n\nOur Disc");
  EXPECT_EQ(Form->CheckingForValidDVD(), nullptr);
  EXPECT_EQ(Form->ModalResult(), mrNone);
  EXPECT_TRUE(Form->EditClip());
  ASSERT_TRUE(Form->Playing());
  EXPECT_EQ(Form->SelectedDrive(), Image);
  EXPECT_TRUE(Form->Editing());
  ASSERT_TRUE(RunUntil([&] { return Form->CurSegmentBookmark().Valid; }, 20000));
  EXPECT_TRUE(Form->Editing()) << "the first segment after the load keeps the clip's marks";
  EXPECT_EQ(Form->DVDResourceData()->EndPos(), End);
  EXPECT_EQ(Form->HMSFEdit_Start->MediaTime(), 0);
  EXPECT_NEAR(double(Form->HMSFEdit_End->MediaTime()), double(End), double(Second) / 20);

  // While editing, the drive cannot be changed: a choice snaps back.
  ASSERT_EQ(Form->ComboBox_Drive->Count(), 2);
  EXPECT_FALSE(Form->ComboBox_Drive->HitTest());
  Form->ComboBox_Drive->SetItemIndex(0);
  EXPECT_EQ(Form->ComboBox_Drive->ItemIndex(), 1);
  EXPECT_EQ(Form->SelectedDrive(), Image);
  Close();

  DrivesAre({Empty}, false);
  {
    TModalFormAnswers Answers;
    Answers.Then<TForm_MessageDlg>([](TForm_MessageDlg* Dlg) { Dlg->SetModalResult(mrCancel); });
    Open(true, Row);
    EXPECT_TRUE(RunUntil([&] { return Form->ModalResult() != mrNone; }, 10000));
  }
  EXPECT_EQ(Form->ModalResult(), 2);
  EXPECT_EQ(Form->CheckingForValidDVD(), nullptr);
}

// A clip stored with another bookmark version, or with a bookmark that does not read back, is
// reported and edited as a new one: the first segment clears its marks.
TEST_F(DVDEditorXcb, AClipOfAnotherVersionIsReportedAndEditedAsNew) {
  const int64_t Row = MakeClip();
  ASSERT_GT(Row, 0);
  const String R = IntToStr(Row);
  struct TCase {
    const char* What;
    String SQL;
  } Cases[] = {
      {"another version", u"UPDATE dvd_pc SET bookmark_os_ver = 235339777 WHERE media_id = " + R},
      {"a short bookmark",
       u"UPDATE dvd_pc SET bookmark_os_ver = 235405313, clip_bookmark = x'0102' WHERE media_id = " + R},
  };
  ASSERT_EQ(TForm_DVDEditor::ClipBookMarkVersion, 235405313) << "0x0E080001";
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    Lib->DB->ExecSQL(C.SQL);
    Shown.clear();
    Open(true, Row);
    ASSERT_TRUE(Loaded());
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0], u"This DVD Clip is not compatible with this version of Windows and needs to be recreated!");
    EXPECT_FALSE(Form->EditClip());
    EXPECT_TRUE(Form->Playing());
    EXPECT_FALSE(Form->Editing());
    EXPECT_EQ(Form->UID(), Text(u"SELECT media_uid FROM media WHERE rowid = " + R)) << "the row is kept";
    Close();
  }
}

// The editor's transport bar on the playing disc (a title with chapters at 0, 2 and 4 s): a
// press of forward or rewind waits for the 800 ms timer (fired here by the test); a release
// before it skips a chapter, a hold seeks through the disc until the release.
TEST_F(DVDEditorXcb, OnThePlayingDiscAQuickReleaseSkipsAChapterAndAHoldSeeks) {
  Open(false);
  ASSERT_TRUE(Loaded());
  InTitleOne();
  TFrame_VideoControls* Bar = Form->Frame_VideoControls;
  TkvShowController* SC = Form->PresentationWin()->ShowController();
  ASSERT_EQ(SC->PlayState(), pbsPlaying);
  ASSERT_TRUE(SC->CurrentPresentation()->PlayBackAttributes().Contains(pbaChapters));
  ASSERT_EQ(Bar->SeekDelayTimer()->Interval(), 800u);
  ASSERT_TRUE(RunUntil([&] { return Chapter() == 1; }, 10000));

  struct TStep {
    const char* What;
    bool Forward;
    int32_t Chapter;  // afterwards
  } Steps[] = {{"forward, released at once", true, 2}, {"rewind, released at once", false, 1}};
  for (const TStep& S : Steps) {
    SCOPED_TRACE(S.What);
    TkvSpeedButton* B = S.Forward ? Bar->Button_Forward : Bar->Button_Rewind;
    if (S.Forward)
      Bar->Button_ForwardMouseDown(B);
    else
      Bar->Button_RewindMouseDown(B);
    EXPECT_TRUE(Bar->SeekDelayTimer()->Enabled());
    EXPECT_FALSE(SC->InSeek()) << "the press waits for the delay";
    if (S.Forward)
      Bar->Button_ForwardMouseUp(B);
    else
      Bar->Button_RewindMouseUp(B);
    EXPECT_FALSE(Bar->SeekDelayTimer()->Enabled());
    EXPECT_FALSE(SC->InSeek());
    EXPECT_TRUE(RunUntil([&] { return Title() == 1 && Chapter() == S.Chapter; }, 10000)) << "chapter " << Chapter();
  }

  // Held past the delay: the disc seeks forward, faster than it plays, until the release.
  ASSERT_TRUE(RunUntil([&] { return Pos() < 2 * Second; }, 10000));
  const int64_t From = Pos();
  Bar->Button_ForwardMouseDown(Bar->Button_Forward);
  Bar->SeekDelayTimerFired(Bar->SeekDelayTimer());
  EXPECT_FALSE(Bar->SeekDelayTimer()->Enabled());
  EXPECT_TRUE(SC->InSeek());
  QElapsedTimer Held;
  Held.start();
  EXPECT_TRUE(RunUntil([&] { return Pos() > From + 3 * Second; }, 10000)) << Pos();
  Bar->Button_ForwardMouseUp(Bar->Button_Forward);
  EXPECT_FALSE(SC->InSeek());
  EXPECT_LT(Held.elapsed(), 3000) << "three seconds of the disc in less time";
  EXPECT_EQ(Title(), 1) << "a seek, not a title change";
}

TEST(DVDEditorOnXvfb, TheEditorCasesOnAnXServer) {
  if (std::getenv("LMR_TEST_QT_PLATFORM")) GTEST_SKIP() << "already on the X server";
  TXvfb X;
  ASSERT_FALSE(X.Display().empty()) << "Xvfb did not start";
  const std::string Suppressions = MakeTempDir("lsan") + "/dbus.supp";
  WriteFileBytes(Suppressions, "leak:libdbus-1.so\n");
  EXPECT_EQ(RunTestInChild("DVDEditorXcb.*", {{"LMR_TEST_QT_PLATFORM", "xcb"},
                                              {"DISPLAY", X.Display()},
                                              {"WAYLAND_DISPLAY", ""},
                                              {"LIBGL_ALWAYS_SOFTWARE", "1"},
                                              {"LSAN_OPTIONS", "suppressions=" + Suppressions}}),
            0);
}

}  // namespace
