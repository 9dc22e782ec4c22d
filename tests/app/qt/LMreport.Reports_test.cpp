// The four reports through the main window's File menu actions, under the Qt host on the
// fixture profile with real databases: each saved as PDF, CSV, TXT and RTF (the save dialog
// answered by the class library's scripted dialog service) and read back with poppler-utils,
// the previews' first pages kept as pictures in test-output/reports/, the schedule reports of
// a schedule of songs whose words hold "<", ">" and "&".
#include <gtest/gtest.h>

#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <string>

#include "FMX.Menus.h"
#include "FMX.Platform.Fakes.h"
#include "FMX.Platform.h"
#include "GoLiveFixture.h"
#include "KV.ImageList.h"
#include "KV.PleaseWaitDlg.h"
#include "KV.SQLDB.h"
#include "KV.SVGImage.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMform.LumorasceneMain.FMX.h"
#include "LMreport.ScheduleDetails.h"
#include "LMreport.ScheduleSummary.h"
#include "Report.Preview.FMX.h"
#include "System.Actions.h"
#include "TestRoot.h"

namespace fs = std::filesystem;

namespace {

using lmrtest::RunUntil;

// Returns what the command printed. Error output is dropped and the exit status ignored, so a
// command that fails or cannot start gives a short or empty string and shows up in the callers'
// text checks.
std::string Shell(const std::string& Cmd) {
  std::string Out;
  FILE* P = popen((Cmd + " 2>/dev/null").c_str(), "r");
  if (!P) return Out;
  char B[4096];
  // Appends exactly the N bytes read, so a short last block adds no leftovers from the buffer.
  size_t N;
  while ((N = fread(B, 1, sizeof B, P)) > 0) Out.append(B, N);
  pclose(P);
  return Out;
}

// Quotes a path for the shell so that blanks in it do not split it. S must not hold a single
// quote, which would end the quoting early.
std::string Q(const std::string& S) { return "'" + S + "'"; }

// The closing "-" sends the text to standard output, where Shell collects it; -layout keeps a
// row's columns on one line.
std::string PdfText(const std::string& Pdf) { return Shell("pdftotext -layout " + Q(Pdf) + " -"); }

// The value of a "Name:" line of pdfinfo's answer.
std::string InfoField(const std::string& Answer, const std::string& Name) {
  // The added line break lets the first line match like the others, and ties the name to the start
  // of a line.
  const std::string Info = "\n" + Answer;
  const size_t P = Info.find("\n" + Name + ":");
  if (P == std::string::npos) return std::string();
  // Skips the line break and the colon as well as the name: for "Title" found at 0 this is 0 + 5 +
  // 2 = 7, the first character after the colon. The blanks that pad the value are skipped next.
  size_t B = P + Name.size() + 2;
  while (B < Info.size() && Info[B] == ' ') ++B;
  // If the last line has no line break, find gives npos and substr simply runs to the end of the
  // text.
  return Info.substr(B, Info.find('\n', B) - B);
}

std::string PicturesDir() {
  const std::string D = std::string(LMR_TEST_BINARY_DIR) + "/test-output/reports";
  fs::create_directories(D);
  return D;
}

// Each test gets the scripted save dialog in place of the host's and a folder of its own, so
// counting the files in Dir, or finding it empty, tells exactly what the exports wrote.
class Reports : public lmrtest::GoLiveTest {
 protected:
  void SetUp() override {
    lmrtest::GoLiveTest::SetUp();
    // Fetched before the service is removed, so that TearDown can put the same one back.
    Host = TPlatformServices::Current().GetPlatformService<IFMXDialogService>();
    Script = new TFakeDialogService();
    TPlatformServices::Current().RemovePlatformService<IFMXDialogService>();
    TPlatformServices::Current().AddPlatformService<IFMXDialogService>(Script);
    Dir = lmrtest::MakeTempDir("reports");
  }
  void TearDown() override {
    // Tests leave the schedules they build unsaved; the mark is cleared before the base fixture
    // tears down. Form is tested first, as it may not have been made.
    if (Form && Form->ScheduleSelector->Active()) Form->ScheduleSelector->SetModified(false);
    TPlatformServices::Current().RemovePlatformService<IFMXDialogService>();
    // Without a host service at the start there is nothing to put back.
    if (Host) TPlatformServices::Current().AddPlatformService<IFMXDialogService>(Host);
    lmrtest::GoLiveTest::TearDown();
  }
  // Opens the database anew on each call and hands it to the caller. Used as a temporary, as in
  // AQueryErrorWritesNoFile, it is closed again at the end of the statement.
  std::unique_ptr<TkvSQLDB> Songs() { return TlmDatabase::OpenFileTypeDB(FM->DataPath(), std::vector<int32_t>{0}); }
  // The library holds exactly these songs (title, author).
  void SetLibrary(const std::vector<std::pair<String, String>>& Rows) {
    auto DB = Songs();
    ASSERT_NE(DB, nullptr);
    // Emptied first, so that totals such as "3 Total Songs" count only the rows given here.
    DB->ExecSQL(u"DELETE FROM song");
    for (const auto& [Title, Author] : Rows)
      DB->ExecSQL(
          SQLFormat(u"INSERT INTO song (title, author) VALUES (%s, %s)", {QuotedStr(Title), QuotedStr(Author)}));
  }
  // Saves through Action into Name (in Dir); the path.
  std::string SaveAs(TCustomAction* Action, const std::string& Name) {
    const std::string Path = Dir + "/" + Name;
    // The answer must be in place before Execute, which asks for the file name while it runs. The
    // extension in Name chooses the format. The path is returned without a check that a file was
    // written.
    Script->Answers.push_back({true, {UTF8ToUTF16(Path)}});
    Action->Execute();
    return Path;
  }
  // Runs Action's preview, keeping its first page as Picture; the page count.
  int Preview(TCustomAction* Action, const std::string& Picture) {
    // Stays -1 if no preview appeared, which no real page count can equal.
    int Pages = -1;
    // Execute does not return while the preview is open, so the timer looks for the window from
    // within the preview's own event loop.
    QTimer Poll;
    Poll.setInterval(20);
    QObject::connect(&Poll, &QTimer::timeout, [&] {
      for (int32_t I = 0; I < Screen()->FormCount(); ++I) {
        auto* P = dynamic_cast<TReportPreviewForm*>(Screen()->Forms(I));
        // Passes over windows that are hidden, already closing or without a drawn page yet; the
        // next tick tries again. The modal result test also keeps a closing preview from being
        // handled twice.
        if (!P || !P->Visible() || P->ModalResult() != mrNone || !P->PageView()->Picture()) continue;
        Pages = P->PageCount();
        P->PageView()->Picture()->SaveToFile(UTF8ToUTF16(PicturesDir() + "/" + Picture));
        // Set last, because it ends the preview whose page count and picture are read above.
        P->SetModalResult(mrClose);
      }
    });
    Poll.start();
    Action->Execute();
    Poll.stop();
    return Pages;
  }
  // A new schedule of songs (words: the title and " line n" per slide).
  void ScheduleOf(const std::vector<std::pair<String, int32_t>>& Items) {
    TkvScheduleSelector* S = Form->ScheduleSelector;
    ASSERT_TRUE(S->CreateNewSchedule());
    S->SetDropMode(true, false, false);
    int32_t N = 0;
    for (const auto& [Title, Slides] : Items) {
      // Positions start at 1: with N still 0 the first item goes to 1, the second to 2.
      S->AddPresentation(MakeSong(Title, Slides), N + 1);
      ++N;
      // Waits until the item has arrived before adding the next, so that the items stand in the
      // order given.
      ASSERT_TRUE(RunUntil([&] { return S->PresentationCount() == N; }));
    }
  }

  Ref<IFMXDialogService> Host;
  Ref<TFakeDialogService> Script;
  std::string Dir;
};

// The song list as PDF (Letter, title and creator, author and subject in the metadata), CSV
// (for ".CSV" in capitals), text, RTF and, for an unknown extension, PDF again; the save
// dialog's title, filter and default; a cancelled save writes nothing.
TEST_F(Reports, SongListInEveryFormat) {
  // Inserted out of title order, so the order found in the PDF must come from the report. The last
  // song has an empty author.
  SetLibrary({{u"Come Thou Fount", u"Robinson"}, {u"Amazing Grace", u"Newton"}, {u"Be Thou My Vision", u""}});
  const std::string Pdf = SaveAs(Form->Action_SaveSongList, "list.pdf");
  ASSERT_EQ(Script->Asked.size(), 1u);
  EXPECT_EQ(Script->Asked[0], u"Save Song List Report");
  EXPECT_EQ(Script->Requests[0].Filter, u"PDF (*.pdf)|*.pdf|CSV (*.csv)|*.csv|TXT (*.txt)|*.txt|RTF (*.rtf)|*.rtf");
  const std::string Text = PdfText(Pdf);
  EXPECT_NE(Text.find("Song List"), std::string::npos) << Text;
  const size_t A = Text.find("Amazing Grace"), B = Text.find("Be Thou My Vision"), C = Text.find("Come Thou Fount");
  ASSERT_NE(C, std::string::npos) << Text;
  // Checking C alone for npos is enough: npos is the largest value, so a missing A or B would
  // break this chain.
  EXPECT_TRUE(A < B && B < C) << "ordered by title:\n" << Text;
  EXPECT_NE(Text.find("Newton"), std::string::npos);
  EXPECT_NE(Text.find("3 Total Songs"), std::string::npos) << Text;
  const std::string Info = Shell("pdfinfo " + Q(Pdf));
  // In points of 1/72 inch, 612 x 792 is 8.5 x 11 inches.
  EXPECT_EQ(InfoField(Info, "Page size"), "612 x 792 pts (letter)") << Info;
  EXPECT_EQ(InfoField(Info, "Title"), "Lumorascene") << Info;
  EXPECT_EQ(InfoField(Info, "Creator"), "Lumorascene") << Info;
  const std::string Meta = Shell("pdfinfo -meta " + Q(Pdf));
  EXPECT_NE(Meta.find("Lumorascene PDF export"), std::string::npos) << Meta;
  EXPECT_NE(Meta.find(">Lumorascene<"), std::string::npos) << Meta;

  const std::string Csv = lmrtest::ReadFileBytes(SaveAs(Form->Action_SaveSongList, "list.CSV"));
  EXPECT_NE(Csv.find("Amazing Grace,Newton\r\n"), std::string::npos) << Csv;
  EXPECT_NE(Csv.find("3 Total Songs"), std::string::npos) << Csv;
  // Rules out the PDF fallback, which an extension compared by case would have led to.
  EXPECT_EQ(Csv.find("%PDF"), std::string::npos);
  const std::string Txt = lmrtest::ReadFileBytes(SaveAs(Form->Action_SaveSongList, "list.txt"));
  EXPECT_NE(Txt.find("Song List"), std::string::npos) << Txt;
  EXPECT_NE(Txt.find("Come Thou Fount"), std::string::npos) << Txt;
  EXPECT_EQ(Txt.find("\r\n\r\n"), std::string::npos) << "no empty lines:\n" << Txt;
  const std::string Rtf = lmrtest::ReadFileBytes(SaveAs(Form->Action_SaveSongList, "list.rtf"));
  // rfind with position 0 looks only at the start, so this asks whether the file begins with the
  // RTF signature.
  EXPECT_EQ(Rtf.rfind("{\\rtf", 0), 0u);
  EXPECT_NE(Rtf.find("Be Thou My Vision"), std::string::npos);
  const std::string Other = lmrtest::ReadFileBytes(SaveAs(Form->Action_SaveSongList, "list.dat"));
  EXPECT_EQ(Other.rfind("%PDF", 0), 0u) << "any other extension is a PDF";

  Script->Answers.push_back({false, {}});
  Form->Action_SaveSongList->Execute();
  size_t Files = 0;
  // Adds 1 for each regular file: the pdf, CSV, txt, rtf and dat saves above make 5.
  for (const auto& E : fs::directory_iterator(Dir)) Files += E.is_regular_file();
  EXPECT_EQ(Files, 5u) << "a cancelled save writes nothing";
}

// The File menu's report entries carry the eight actions with their captions.
TEST_F(Reports, FileMenuEntries) {
  const struct {
    const char16_t* Item;
    TCustomAction* Action;
    const char16_t* Text;
  } Cases[] = {
      {u"MItem_PrintSongList", Form->Action_PrintSongList, u"Print Song &List Report..."},
      {u"MItem_SaveSongList", Form->Action_SaveSongList, u"Save Song List Report..."},
      {u"MItem_PrintSongActivity", Form->Action_PrintSongActivity, u"Print Song &Activity Report..."},
      {u"MItem_SaveSongActivity", Form->Action_SaveSongActivity, u"Save Song Activity Report..."},
      {u"MItem_PrintScheduleSummary", Form->Action_PrintScheduleSummary, u"Print Schedule Report (&Summary)..."},
      {u"MItem_SaveScheduleSummary", Form->Action_SaveScheduleSummary, u"Save Schedule Report (Summary)..."},
      {u"MItem_PrintScheduleDetails", Form->Action_PrintScheduleDetails, u"&Print Schedule Report (Details)..."},
      {u"MItem_SaveScheduleDetails", Form->Action_SaveScheduleDetails, u"Save Schedule Report (Details)..."},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(C.Item));
    auto* Item = dynamic_cast<TMenuItem*>(Form->FindComponent(C.Item));
    ASSERT_NE(Item, nullptr);
    ASSERT_NE(C.Action, nullptr);
    EXPECT_EQ(Item->Parent(), Form->MItem_File);
    // Compares the object and not just its name, so the entry must run this very action. The texts
    // are compared with their "&", which marks the access key.
    EXPECT_EQ(Item->Action(), C.Action);
    EXPECT_EQ(Item->Text(), C.Text);
    EXPECT_EQ(C.Action->Category(), u"File");
    EXPECT_EQ(Form->FindAction(C.Action->Name()), C.Action);
  }
}

// A database error of the report's query reaches the caller (the program's exception report)
// and leaves no file, not even a half-written one.
TEST_F(Reports, AQueryErrorWritesNoFile) {
  SetLibrary({{u"Amazing Grace", u"Newton"}});
  // With the table renamed the database still opens, but the report's query finds no song table
  // and fails.
  Songs()->ExecSQL(u"ALTER TABLE song RENAME TO song_gone");
  // The dialog is answered with a file, so the export gets past the question and the error comes
  // from the query itself.
  Script->Answers.push_back({true, {UTF8ToUTF16(Dir + "/broken.pdf")}});
  EXPECT_THROW(Form->Action_SaveSongList->Execute(), ESQLException);
  // Renamed back before the fixture tears down, so the library has its table again.
  Songs()->ExecSQL(u"ALTER TABLE song_gone RENAME TO song");
  EXPECT_TRUE(fs::is_empty(Dir));
}

// A please-wait window that records the progress it is given.
class TRecordingPleaseWait : public TkvPleaseWaitDlg {
 public:
  // Static because the export makes the windows through the registered function and the test never
  // holds one; the records outlive the windows.
  static inline std::vector<std::pair<int64_t, int64_t>> Steps;  // (position, maximum)
  static inline int Made = 0;
  TRecordingPleaseWait() { ++Made; }

 protected:
  bool ProgressChanged() override {
    Steps.emplace_back(GetProgress(), GetProgressMax());
    return false;
  }
  void AllowCancelChanged(bool) override {}
};

// The export reports its pages to one please-wait window; the details report's RTF shows none.
TEST_F(Reports, ExportProgress) {
  // The records last for the whole process, so they are cleared before counting.
  TRecordingPleaseWait::Steps.clear();
  TRecordingPleaseWait::Made = 0;
  TkvPleaseWaitDlg::RegisterDefaultCreateMethod(
      [](const String&) { return Ref<IkvPleaseWaitDlg>(new TRecordingPleaseWait()); });
  // Its destructor unregisters the recorder on every way out of the test, including the early
  // return of a failed ASSERT.
  struct TUnregister {
    ~TUnregister() { TkvPleaseWaitDlg::RegisterDefaultCreateMethod(nullptr); }
  } Unregister;
  std::vector<std::pair<String, String>> Rows;
  // Names run from Song 1001 to Song 1120; with four digits throughout, text order is also number
  // order. The 120 rows fill three pages.
  for (int I = 1; I <= 120; ++I) Rows.push_back({u"Song " + IntToStr(1000 + I), u"Author"});
  SetLibrary(Rows);
  SaveAs(Form->Action_SaveSongList, "progress.pdf");
  EXPECT_EQ(TRecordingPleaseWait::Made, 1);
  ASSERT_FALSE(TRecordingPleaseWait::Steps.empty());
  // The last step must have position equal to maximum, so the progress ends complete.
  EXPECT_EQ(TRecordingPleaseWait::Steps.back(), (std::pair<int64_t, int64_t>{3, 3})) << "three pages written";

  ScheduleOf({{u"Only Song", 2}});
  TRecordingPleaseWait::Made = 0;
  SaveAs(Form->Action_SaveScheduleDetails, "details.rtf");
  EXPECT_EQ(TRecordingPleaseWait::Made, 0);
  // The same report as text does show a window, which proves that the recorder was still in use
  // when the RTF export made none.
  SaveAs(Form->Action_SaveScheduleDetails, "details.txt");
  EXPECT_EQ(TRecordingPleaseWait::Made, 1);
}

// An empty library prints the header and 0 songs; its preview shows one page.
TEST_F(Reports, EmptyLibraryAndPreview) {
  SetLibrary({});
  const std::string Text = PdfText(SaveAs(Form->Action_SaveSongList, "empty.pdf"));
  EXPECT_NE(Text.find("Song List"), std::string::npos) << Text;
  EXPECT_NE(Text.find("0 Total Songs"), std::string::npos) << Text;
  SetLibrary({{u"Amazing Grace", u"Newton"}, {u"Holy, Holy, Holy", u"Heber"}});
  EXPECT_EQ(Preview(Form->Action_PrintSongList, "song-list.png"), 1);
}

// The schedule actions follow the open schedule; the summary lists the items with their
// kinds' icons, the details show each song's words on pages of their own with "<", ">" and
// "&" as written, in PDF and CSV; saving the details logs one print per song; an untitled
// schedule is named "UNTITLED".
TEST_F(Reports, ScheduleReports) {
  for (TCustomAction* A : {Form->Action_PrintScheduleSummary, Form->Action_SaveScheduleSummary,
                           Form->Action_PrintScheduleDetails, Form->Action_SaveScheduleDetails})
    EXPECT_FALSE(A->Enabled()) << UTF16ToUTF8(A->Name());
  ScheduleOf({{u"Rock <&> Roll", 2}, {u"Second Song", 3}});
  for (TCustomAction* A : {Form->Action_PrintScheduleSummary, Form->Action_SaveScheduleSummary,
                           Form->Action_PrintScheduleDetails, Form->Action_SaveScheduleDetails})
    EXPECT_TRUE(A->Enabled()) << UTF16ToUTF8(A->Name());

  {
    // The reports are only set up here, not run, to see what the main window hands them. The block
    // ends both before the saves begin.
    TReport_ScheduleDetails Details(nullptr);
    Form->SetUpScheduleDetailsReport(&Details);
    EXPECT_EQ(Details.ReportTitle(), u"");
    EXPECT_EQ(Details.ScheduleName(), u"UNTITLED");
    EXPECT_EQ(Details.GlobalTheme(), Form->GetLiveGlobalTheme());
    TReport_ScheduleSummary Summary(nullptr);
    Form->SetUpScheduleSummaryReport(&Summary);
    EXPECT_EQ(Summary.ScheduleName(), u"UNTITLED");
    // The summary reads the open schedule's own database object, so it covers items that were
    // never saved.
    EXPECT_EQ(Summary.DB(), Form->ScheduleSelector->DataSourceSchedule()->DB());
  }

  // The kinds' icons, as the program's image collection would hold them.
  TComponent IconOwner(nullptr);
  // Owned by IconOwner, so it exists during the saves and previews below and is freed when the
  // test ends.
  auto* Icons = new TkvImageCollection(&IconOwner);
  Icons->SetName(u"buttons_small");
  TkvSVGImage Svg;
  TStringList Lines;
  Lines.Add(
      u"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\"><rect width=\"16\" height=\"16\" "
      u"fill=\"#0078D4\"/></svg>");
  Svg.SetSVG(Lines);
  Icons->Items()->Add(&Svg)->SetName(u"song");

  const std::string Summary = PdfText(SaveAs(Form->Action_SaveScheduleSummary, "summary.pdf"));
  EXPECT_EQ(Script->Asked.back(), u"Save Schedule Summary Report");
  EXPECT_NE(Summary.find("Schedule Summary"), std::string::npos) << Summary;
  EXPECT_NE(Summary.find("UNTITLED"), std::string::npos) << Summary;
  EXPECT_LT(Summary.find("Rock <&> Roll"), Summary.find("Second Song")) << Summary;
  const std::string SummaryCsv = lmrtest::ReadFileBytes(SaveAs(Form->Action_SaveScheduleSummary, "summary.csv"));
  EXPECT_NE(SummaryCsv.find("Rock <&> Roll"), std::string::npos) << SummaryCsv;
  const std::string SummaryRtf = lmrtest::ReadFileBytes(SaveAs(Form->Action_SaveScheduleSummary, "summary.rtf"));
  size_t Pictures = 0;
  // Each search starts one past the last hit, or it would find the same picture again. Both items
  // are songs, hence two pictures.
  for (size_t P = SummaryRtf.find("\\pngblip"); P != std::string::npos; P = SummaryRtf.find("\\pngblip", P + 1))
    ++Pictures;
  EXPECT_EQ(Pictures, 2u) << "each song's icon as a PNG picture";
  EXPECT_EQ(Preview(Form->Action_PrintScheduleSummary, "schedule-summary.png"), 1);

  // Taken after the summary exports, so only the details report is measured. Each details save
  // adds one use for each of the two songs: PDF to +2, CSV to +4, TXT to +6, RTF to +8.
  const int64_t PrintsBefore = LoggedUses(saPrint);
  const std::string Pdf = SaveAs(Form->Action_SaveScheduleDetails, "details.pdf");
  EXPECT_EQ(Script->Asked.back(), u"Save Schedule Details Report");
  EXPECT_EQ(LoggedUses(saPrint), PrintsBefore + 2) << "one print use per song";
  EXPECT_EQ(InfoField(Shell("pdfinfo " + Q(Pdf)), "Pages"), "2") << "each item on a page of its own";
  const std::string Details = PdfText(Pdf);
  EXPECT_NE(Details.find("Schedule Detail"), std::string::npos) << Details;
  EXPECT_NE(Details.find("for UNTITLED"), std::string::npos) << Details;
  EXPECT_NE(Details.find("Rock <&> Roll line 1"), std::string::npos) << Details;
  EXPECT_NE(Details.find("Rock <&> Roll line 2"), std::string::npos) << Details;
  EXPECT_NE(Details.find("Second Song line 3"), std::string::npos) << Details;
  EXPECT_EQ(Details.find("&amp;"), std::string::npos) << Details;
  const std::string Csv = lmrtest::ReadFileBytes(SaveAs(Form->Action_SaveScheduleDetails, "details.csv"));
  // Both slides of the song stand in one run of text, so the line breaks between them must have
  // become single blanks.
  EXPECT_NE(Csv.find("Rock <&> Roll line 1 Rock <&> Roll line 2"), std::string::npos)
      << "the words' lines joined by blanks:\n"
      << Csv;
  EXPECT_EQ(Csv.find("&lt;"), std::string::npos) << Csv;
  EXPECT_EQ(LoggedUses(saPrint), PrintsBefore + 4);
  const std::string Txt = lmrtest::ReadFileBytes(SaveAs(Form->Action_SaveScheduleDetails, "details.txt"));
  EXPECT_NE(Txt.find("Second Song line 2"), std::string::npos) << Txt;
  const std::string Rtf = lmrtest::ReadFileBytes(SaveAs(Form->Action_SaveScheduleDetails, "details.rtf"));
  EXPECT_EQ(Rtf.rfind("{\\rtf", 0), 0u);

  Script->Answers.push_back({false, {}});
  Form->Action_SaveScheduleDetails->Execute();
  // Still the 4 saves x 2 songs from above; the cancelled fifth adds none.
  EXPECT_EQ(LoggedUses(saPrint), PrintsBefore + 8) << "a cancelled save logs nothing";
  // Two pages again, one for each item as in the PDF. Preview ends the window with mrClose, so
  // nothing is printed.
  EXPECT_EQ(Preview(Form->Action_PrintScheduleDetails, "schedule-details.png"), 2);
  EXPECT_EQ(LoggedUses(saPrint), PrintsBefore + 8) << "a preview closed unprinted logs nothing";
}

}  // namespace
