// The song activity report's options dialog under the Qt host on the fixture profile, with a
// real "SongHistory.db": the lines of the four report kinds read back from CSV files (runs of
// one song, or of songs sharing title and reference number, make one line; null texts print
// as empty cells), a cancelled save that keeps the dialog open, the time frames with an
// injected clock (1 Jan 1980 under a year-first date format), the month buttons and the
// added-only box.
#include "LMform.SongActivityReport.FMX.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <filesystem>
#include <string>

#include "../../uses/richtext/qt/ModalFormAnswers.h"
#include "FMX.DateTimeCtrls.h"
#include "FMX.Platform.Fakes.h"
#include "FMX.Platform.h"
#include "KV.SQLDB.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.CheckBox.FMX.h"
#include "KVctrl.RadioButton.FMX.h"
#include "ProfileWindowFixture.h"
#include "Report.Preview.FMX.h"
#include "System.Actions.h"
#include "System.DateUtils.h"
#include "TestRoot.h"

namespace fs = std::filesystem;

namespace {

using lmrtest::RunUntil;

std::string PicturesDir() {
  const std::string D = std::string(LMR_TEST_BINARY_DIR) + "/test-output/reports";
  fs::create_directories(D);
  return D;
}

class SongActivityReport : public lmrtest::ProfileWindowTest {
 protected:
  void SetUp() override {
    lmrtest::ProfileWindowTest::SetUp();
    Host = TPlatformServices::Current().GetPlatformService<IFMXDialogService>();
    Script = new TFakeDialogService();
    TPlatformServices::Current().RemovePlatformService<IFMXDialogService>();
    TPlatformServices::Current().AddPlatformService<IFMXDialogService>(Script);
    Dir = lmrtest::MakeTempDir("activity");
    RegisterLMformSongActivityReportClasses();
  }
  void TearDown() override {
    TPlatformServices::Current().RemovePlatformService<IFMXDialogService>();
    if (Host) TPlatformServices::Current().AddPlatformService<IFMXDialogService>(Host);
    lmrtest::ProfileWindowTest::TearDown();
  }
  // Songs 1 and 2 share title and reference; song 4 has a provider error; song 5 has no
  // texts (an empty title, no author or reference). Action 3 was reported already; action 8 is of today.
  void WriteHistory() {
    std::unique_ptr<TkvSQLDB> H = TlmDatabase::OpenFileTypeDB(FM->DataPath(), std::vector<int32_t>{12});
    ASSERT_NE(H, nullptr);
    H->ExecSQL(u"DELETE FROM action; DELETE FROM song;");
    H->ExecSQL(
        u"INSERT INTO song (rowid, song_uid, title, author, reference_number, provider_id, provider_error) VALUES "
        u"(1, 'a', 'Amazing Grace', 'Newton', '100', -1, 0), (2, 'b', 'Amazing Grace', 'Newton', '100', -1, 0), "
        u"(3, 'c', 'Be Still', 'Kolcaba', '200', -1, 0), (4, 'd', 'Come Thou', 'Robinson', '300', 7, 5), "
        u"(5, 'e', '', NULL, NULL, -1, 0)");
    const int64_t Past = DateTimeToSQLTimeUTC(Now() - 2);
    const int64_t Today = DateTimeToSQLTimeUTC(Now());
    H->ExecSQL(
        SQLFormat(u"INSERT INTO action (rowid, song_id, date, action_type, transmit_date) VALUES "
                  u"(1, 1, %d, 0, NULL), (2, 1, %d, 2, NULL), (3, 2, %d, 2, 12345), (4, 2, %d, 1, NULL), "
                  u"(5, 3, %d, 1, NULL), (6, 4, %d, 0, NULL), (7, 5, %d, 1, NULL), (8, 1, %d, 1, NULL)",
                  {Past, Past, Past, Past, Past, Past, Past, Today}));
  }
  // The dialog of Action answered by Act, then OK.
  void RunDialog(TCustomAction* Action, std::function<void(TForm_SongActivityReportOptions*)> Act) {
    lmrtest::TModalFormAnswers Answers;
    Answers.Then<TForm_SongActivityReportOptions>([Act](TForm_SongActivityReportOptions* D) {
      Act(D);
      D->Button_OK->Click();
    });
    Action->Execute();
  }
  std::string SaveCsv(const std::string& Name, std::function<void(TForm_SongActivityReportOptions*)> Act) {
    const std::string Path = Dir + "/" + Name;
    Script->Answers.push_back({true, {UTF8ToUTF16(Path)}});
    RunDialog(Form->Action_SaveSongActivity, std::move(Act));
    return lmrtest::ReadFileBytes(Path);
  }

  Ref<IFMXDialogService> Host;
  Ref<TFakeDialogService> Script;
  std::string Dir;
};

// The four kinds of report, each line counted as the log holds it.
TEST_F(SongActivityReport, LinesOfEachKind) {
  WriteHistory();
  struct TCase {
    const char* Name;
    int Style;  // 0 all, 1 manual, 2 auto
    bool AddedOnly;
    const char* Head;
    std::vector<std::string> Lines;  // in order
    std::vector<std::string> Absent;
  };
  const TCase Cases[] = {
      {"all",
       0,
       false,
       "Title,Author,Song #,Add,Print,Project,Provider",
       {"0,1,0", "Amazing Grace,Newton,100,1,2,2", "Be Still,Kolcaba,200,0,1,0", "Come Thou,Robinson,300,1,0,0"},
       {}},
      {"manual", 1, false, "Add", {"Amazing Grace,Newton,100,1,2,1", "Be Still,Kolcaba,200,0,1,0"}, {}},
      {"auto",
       2,
       false,
       "Title,Author,Song #,Error,Print,Project,Provider",
       {"Amazing Grace,Newton,100,0,0,1", "Come Thou,Robinson,300,1,0,0"},
       {"Be Still"}},
      {"added",
       0,
       true,
       "Add",
       {"Amazing Grace,Newton,100,1,2,2", "Come Thou,Robinson,300,1,0,0"},
       {"Be Still", "0,1,0\r\n"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Csv = SaveCsv(std::string(C.Name) + ".csv", [&](TForm_SongActivityReportOptions* D) {
      TkvRadioButton* Styles[] = {D->RadioButton_All, D->RadioButton_Manual, D->RadioButton_Auto};
      Styles[C.Style]->SetIsChecked(true);
      D->CheckBox_AddedOnly->SetIsChecked(C.AddedOnly);
    });
    EXPECT_NE(Csv.find("Song Activity Report"), std::string::npos) << Csv;
    EXPECT_NE(Csv.find(C.Head), std::string::npos) << Csv;
    size_t At = 0;
    for (const std::string& L : C.Lines) {
      const size_t P = Csv.find(L, At);
      EXPECT_NE(P, std::string::npos) << L << " after " << At << " in\n" << Csv;
      if (P != std::string::npos) At = P;
    }
    for (const std::string& L : C.Absent) EXPECT_EQ(Csv.find(L), std::string::npos) << L << " in\n" << Csv;
  }
}

// A cancelled save writes nothing and keeps the dialog open; the report printed as PDF is
// landscape Letter with the period in its header; its preview's page is kept as a picture.
TEST_F(SongActivityReport, CancelPdfAndPreview) {
  WriteHistory();
  {
    lmrtest::TModalFormAnswers Answers;
    Answers.Then<TForm_SongActivityReportOptions>([&](TForm_SongActivityReportOptions* D) {
      Script->Answers.push_back({false, {}});
      D->Button_OK->Click();
      EXPECT_EQ(D->ModalResult(), mrNone) << "the dialog stays open";
      EXPECT_EQ(Script->Asked.back(), u"Save Song Activity Report");
      D->SetModalResult(mrCancel);
    });
    Form->Action_SaveSongActivity->Execute();
  }
  EXPECT_TRUE(fs::is_empty(Dir));

  const std::string Pdf = Dir + "/activity.pdf";
  Script->Answers.push_back({true, {UTF8ToUTF16(Pdf)}});
  RunDialog(Form->Action_SaveSongActivity, [](TForm_SongActivityReportOptions* D) {
    D->DateEdit_From->SetDate(EncodeDate(2026, 3, 1));
    D->DateEdit_To->SetDate(Date());
  });
  FILE* P = popen(("pdfinfo '" + Pdf + "' 2>/dev/null").c_str(), "r");
  ASSERT_NE(P, nullptr);
  std::string Info;
  char B[1024];
  size_t N;
  while ((N = fread(B, 1, sizeof B, P)) > 0) Info.append(B, N);
  pclose(P);
  EXPECT_NE(Info.find("792 x 612 pts"), std::string::npos) << "landscape Letter:\n" << Info;

  bool Shown = false;
  QTimer Poll;
  Poll.setInterval(20);
  QObject::connect(&Poll, &QTimer::timeout, [&] {
    for (int32_t I = 0; I < Screen()->FormCount(); ++I) {
      auto* V = dynamic_cast<TReportPreviewForm*>(Screen()->Forms(I));
      if (!V || !V->Visible() || V->ModalResult() != mrNone || !V->PageView()->Picture()) continue;
      V->PageView()->Picture()->SaveToFile(UTF8ToUTF16(PicturesDir() + "/song-activity.png"));
      Shown = true;
      V->SetModalResult(mrClose);
    }
  });
  Poll.start();
  RunDialog(Form->Action_PrintSongActivity, [](TForm_SongActivityReportOptions*) {});
  Poll.stop();
  EXPECT_TRUE(Shown);
}

// Time frames with an injected clock, under a year-first date format too; the month buttons
// across month ends and a year; the added-only box off for auto-reported activity.
TEST_F(SongActivityReport, DatesAndOptions) {
  // The program's dates year first, separated by "-", for the whole test.
  struct TRestore {
    TFormatSettings Saved = FormatSettings();
    ~TRestore() { FormatSettings() = Saved; }
  } Restore;
  FormatSettings().ShortDateFormat = u"yyyy-mm-dd";
  FormatSettings().DateSeparator = u'-';
  std::unique_ptr<TForm_SongActivityReportOptions> D(
      TCommonCustomForm::Create<TForm_SongActivityReportOptions>(nullptr));
  const TDateTime Fixed = EncodeDate(2026, 12, 30) + EncodeTime(14, 5, 0, 0);
  D->Clock = [Fixed] { return Fixed; };
  D->ApplyTimeFrame(0);
  EXPECT_EQ(D->DateEdit_From->Date(), EncodeDate(2025, 12, 30));
  EXPECT_EQ(D->DateEdit_To->Date(), EncodeDate(2026, 12, 30));
  D->ApplyTimeFrame(1);
  EXPECT_EQ(D->DateEdit_From->Date(), EncodeDate(1980, 1, 1));
  EXPECT_EQ(D->DateEdit_To->Date(), EncodeDate(2026, 12, 30));
  D->DateEdit_From->SetDate(EncodeDate(2026, 5, 5));
  D->ApplyTimeFrame(2);
  EXPECT_EQ(D->DateEdit_From->Date(), EncodeDate(2026, 5, 5)) << "custom dates stay";

  const struct {
    TDateTime From, To;
    int Step;
    TDateTime WantFrom, WantTo;
  } Months[] = {
      {EncodeDate(2026, 3, 31), EncodeDate(2026, 3, 15), -1, EncodeDate(2026, 2, 1), EncodeDate(2026, 2, 28)},
      {EncodeDate(2026, 1, 10), EncodeDate(2026, 1, 31), -1, EncodeDate(2025, 12, 1), EncodeDate(2025, 12, 31)},
      {EncodeDate(2024, 1, 31), EncodeDate(2024, 1, 1), 1, EncodeDate(2024, 2, 1), EncodeDate(2024, 2, 29)},
      {EncodeDate(2026, 12, 2), EncodeDate(2026, 12, 2), 1, EncodeDate(2027, 1, 1), EncodeDate(2027, 1, 31)},
  };
  for (const auto& M : Months) {
    D->DateEdit_From->SetDate(M.From);
    D->DateEdit_To->SetDate(M.To);
    if (M.Step < 0)
      D->PrevMonth();
    else
      D->NextMonth();
    EXPECT_EQ(D->DateEdit_From->Date(), M.WantFrom) << UTF16ToUTF8(FormatDateTime(u"yyyy-mm-dd", M.From));
    EXPECT_EQ(D->DateEdit_To->Date(), M.WantTo);
  }

  EXPECT_TRUE(D->CheckBox_AddedOnly->Enabled());
  D->RadioButton_Auto->SetIsChecked(true);
  EXPECT_FALSE(D->CheckBox_AddedOnly->Enabled());
  D->RadioButton_Manual->SetIsChecked(true);
  EXPECT_TRUE(D->CheckBox_AddedOnly->Enabled());
}

}  // namespace
