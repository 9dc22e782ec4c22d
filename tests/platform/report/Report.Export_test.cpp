/*
 * Exports prepared reports as CSV and as plain text and checks the bytes that reach the disk. The
 * CSV is read back by a small strict parser written here, so the exporter is not judged by its own
 * code, and some rows are also looked up as raw bytes because parsing hides the quoting. The text
 * tests check how items are placed on a grid of characters. The last test makes exports fail in
 * several ways and checks that the file already there survives.
 */
#include "Report.Export.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "OS.AtomicFile.h"
#include "Report.Export.Csv.h"
#include "Report.Export.Text.h"
#include "TestProcess.h"
#include "TestReports.h"

using namespace lmrtest;

namespace {

TMeasuringPageMeasurer& Measurer() {
  static TMeasuringPageMeasurer M;
  return M;
}

// A plain RFC 4180 reader: records of fields, CR LF between records.
std::vector<std::vector<std::string>> ParseCsv(const std::string& S) {
  std::vector<std::vector<std::string>> Rows;
  std::vector<std::string> Row;
  std::string F;
  bool Quoted = false, Any = false;
  for (size_t I = 0; I < S.size(); ++I) {
    char C = S[I];
    // Inside quotes, commas and line ends are data, and two quotes stand for one: "Say ""Amen"""
    // is read as Say "Amen".
    if (Quoted) {
      if (C == '"' && I + 1 < S.size() && S[I + 1] == '"') {
        F += '"';
        ++I;
      } else if (C == '"') {
        Quoted = false;
      } else {
        F += C;
      }
      continue;
    }
    // A quote opens a quoted field only where nothing of the field has been read yet; further in,
    // it is reported as a fault below.
    if (C == '"' && F.empty()) {
      Quoted = true;
      Any = true;
    } else if (C == ',') {
      Row.push_back(F);
      F.clear();
    } else if (C == '\r' && I + 1 < S.size() && S[I + 1] == '\n') {
      // CR LF outside quotes ends both the field and the record; the extra step skips the LF.
      Row.push_back(F);
      Rows.push_back(Row);
      Row.clear();
      F.clear();
      ++I;
    } else {
      // These two checks make malformed output fail the test instead of being read leniently.
      EXPECT_NE(C, '"') << "a quote inside an unquoted field";
      EXPECT_NE(C, '\n') << "a bare line feed";
      F += C;
    }
  }
  (void)Any;
  // A record is stored only at its CR LF, so anything still held here means the last line end is
  // missing.
  EXPECT_TRUE(F.empty() && Row.empty()) << "the file ends with CR LF";
  return Rows;
}

std::string ReadAll(const std::string& P) { return ReadFileBytes(P); }

// Looks only at the folder itself, not at folders inside it.
int TempFilesIn(const std::string& Dir) {
  int N = 0;
  for (const auto& E : std::filesystem::directory_iterator(Dir))
    if (E.path().filename().string().ends_with(".tmp")) ++N;
  return N;
}

}  // namespace

TEST(ReportCsvExport, RowsRoundTripAndQuoteOnlyWhereNeeded) {
  auto T = MakeListReport(TestSongs(50));
  T->Records[0].Title = u"Comma, in title";
  T->Records[1].Title = u"Say \"Amen\"";
  T->Records[2].Author = u"Plain author";
  T->Records[3].Title = u"Übung & 1.5";
  T->Records[4].Title = u"";  // an empty cell keeps the row's later cells in their columns
  T->Report->PrepareReport(Measurer());
  const std::string Dir = MakeTempDir("csv");
  TReportCsvExport E;
  E.FileName = UTF8ToUTF16(Dir + "/list.csv");
  std::vector<int> Progress;
  // Packs the page and the page count into one number: 102 is page 1 of 2 and 202 is page 2 of 2.
  E.OnProgress = [&](int32_t P, int32_t N) { Progress.push_back(P * 100 + N); };
  ASSERT_TRUE(E.Export(T->Report->Prepared()));
  EXPECT_EQ(Progress, (std::vector<int>{102, 202})) << "once per page";
  const std::string Csv = ReadAll(Dir + "/list.csv");
  auto Rows = ParseCsv(Csv);
  // Title, heads, 50 rows, the total, the footers of the two pages, the second page's heads.
  std::vector<std::vector<std::string>> Songs;
  // The blank after "Author" keeps song rows such as "Author 7" and leaves out the heads, whose
  // field is just "Author".
  for (const auto& R : Rows)
    if (R.size() == 2 && R[1].starts_with("Author ")) Songs.push_back(R);
  ASSERT_EQ(Songs.size(), 49u);  // record 3 has another author
  EXPECT_EQ(Songs[0], (std::vector<std::string>{"Comma, in title", "Author 1"}));
  EXPECT_EQ(Songs[1], (std::vector<std::string>{"Say \"Amen\"", "Author 2"}));
  // The third record was filtered out above, so from here on the index lags by one: Songs[2] is
  // the fourth record.
  EXPECT_EQ(Songs[2], (std::vector<std::string>{"Übung & 1.5", "Author 4"}));
  EXPECT_EQ(Songs[3], (std::vector<std::string>{"", "Author 5"}));
  EXPECT_EQ(Rows[0], (std::vector<std::string>{"Song List"}));
  EXPECT_EQ(Rows[1], (std::vector<std::string>{"Title", "Author"}));
  // Searched in the raw bytes, with the line ends on both sides: only the field holding the comma
  // is quoted, and the row has nothing before or after it.
  EXPECT_NE(Csv.find("\r\n\"Comma, in title\",Author 1\r\n"), std::string::npos);
  EXPECT_NE(Csv.find("\r\n\"Say \"\"Amen\"\"\",Author 2\r\n"), std::string::npos);
  EXPECT_NE(Csv.find("\r\nSong 003,Plain author\r\n"), std::string::npos) << "no quotes elsewhere";
  EXPECT_NE(Csv.find("\r\n50 Total Songs\r\n"), std::string::npos);
  EXPECT_NE(Csv.find("\r\n12/30/2026,Page 1\r\n"), std::string::npos);
}

TEST(ReportCsvExport, AMemoOfSeveralLinesIsOneQuotedValue) {
  // The <br> has to come out as a CR LF inside one quoted field. If it ended the record, the
  // parser would see two rows and the comma would add a field.
  auto T = MakeDetailsReport({{u"Song", u"Ann", u"first line<br>second, line"}});
  T->Report->PrepareReport(Measurer());
  const std::string Dir = MakeTempDir("csv2");
  TReportCsvExport E;
  E.FileName = UTF8ToUTF16(Dir + "/d.csv");
  ASSERT_TRUE(E.Export(T->Report->Prepared()));
  auto Rows = ParseCsv(ReadAll(Dir + "/d.csv"));
  bool Found = false;
  for (const auto& R : Rows)
    if (R.size() == 2 && R[0] == "Song") {
      EXPECT_EQ(R[1], "first line\r\nsecond, line");
      Found = true;
    }
  // Without this the test would pass when no row matched and the comparison never ran.
  EXPECT_TRUE(Found);
}

TEST(ReportTextExport, GridWithoutFramesEmptyLinesByOption) {
  TReport R;
  R.Clock = TestReportNow;
  TReportBand* B = R.AddBand(rbkReportTitle, u"T");
  B->Height = 200;
  auto* A = B->Add<TReportMemo>(u"A", 0, 0, 200, 20);
  A->Text = u"Left";
  // The frame and the box below are there to show that neither leaves a character in the text.
  A->Frame.Visible = true;
  B->Add<TReportMemo>(u"B", 400, 0, 200, 20)->Text = u"Right";
  B->Add<TReportMemo>(u"C", 0, 80, 200, 20)->Text = u"Below";
  B->Add<TReportMemo>(u"D", 400, 80, 200, 20)->Text = u"Far";
  B->Add<TReportShape>(u"Box", 0, 120, 600, 40);
  R.PrepareReport(Measurer());
  TReportTextExport E;
  // PageText returns one page as a string, so the grid can be checked without writing a file.
  const String Dropped = E.PageText(R.Prepared().Pages()[0]);
  // The columns blank on every line collapse to one ("Below" is one longer than "Left"); no
  // frame characters.
  EXPECT_EQ(UTF16ToUTF8(Dropped), "Left  Right\r\nBelow Far\r\n");
  E.EmptyLines = true;
  const std::string Kept = UTF16ToUTF8(E.PageText(R.Prepared().Pages()[0]));
  // Only the start and the end are compared, so the number of blank lines kept between the two
  // rows is left open.
  EXPECT_TRUE(Kept.starts_with("Left  Right\r\n\r\n")) << Kept;
  EXPECT_TRUE(Kept.ends_with("\r\nBelow Far\r\n")) << Kept;
  // The blank columns now stay, so the gap after "Left" grows from two spaces to at least six.
  E.DeleteEmptyColumns = false;
  const std::string Wide = UTF16ToUTF8(E.PageText(R.Prepared().Pages()[0]));
  EXPECT_NE(Wide.find("Left      "), std::string::npos) << Wide;
  EXPECT_EQ(Wide.find_first_of("|+-"), std::string::npos);
  // The whole file: pages separated by form feeds.
  auto T = MakeListReport(TestSongs(60));
  T->Report->PrepareReport(Measurer());
  const std::string Dir = MakeTempDir("txt");
  TReportTextExport F;
  F.FileName = UTF8ToUTF16(Dir + "/l.txt");
  ASSERT_TRUE(F.Export(T->Report->Prepared()));
  const std::string Txt = ReadAll(Dir + "/l.txt");
  // The 60 songs take two pages, and the form feed stands between pages and not after the last
  // one, hence one.
  EXPECT_EQ(std::count(Txt.begin(), Txt.end(), '\f'), 1);
  const size_t Row = Txt.find("\r\nSong 001 ");
  ASSERT_NE(Row, std::string::npos) << Txt.substr(0, 300);
  const size_t Heads = Txt.find("\r\nTitle ");
  ASSERT_NE(Heads, std::string::npos);
  // The author column lines up under its head.
  EXPECT_EQ(Txt.find("Author 1", Row) - Row, Txt.find("Author", Heads) - Heads);
  EXPECT_EQ(Txt.find("\r\n\r\n"), std::string::npos);
}

// The file is replaced whole or not at all; a refused overwrite writes nothing.
TEST(ReportExport, FailuresLeaveTheOldFile) {
  // Enough rows to make the text file larger than the 8192 bytes the child may write.
  auto T = MakeListReport(TestSongs(400));
  T->Report->PrepareReport(Measurer());
  const std::string Dir = MakeTempDir("fail");
  const std::string Target = Dir + "/old.csv";
  WriteFileBytes(Target, "old content");
  // Refused overwrite.
  {
    TReportCsvExport E;
    E.FileName = UTF8ToUTF16(Target);
    int Asked = 0;
    bool Began = false;
    E.OnOverwritePrompt = [&](const String& N) {
      ++Asked;
      EXPECT_EQ(N, E.FileName);
      return false;
    };
    E.OnBeginExport = [&](TReportExportFilter&) { Began = true; };
    // A refusal is reported by returning false and not by an exception. The question comes before
    // OnBeginExport, so that handler must not have run.
    EXPECT_FALSE(E.Export(T->Report->Prepared()));
    EXPECT_EQ(Asked, 1);
    EXPECT_FALSE(Began);
    EXPECT_EQ(ReadAll(Target), "old content");
  }
  // A child whose file size limit stops the write part-way.
  int Rc = RunChild([&] {
    // By default this signal ends the process. Ignored, it lets the write fail with an error the
    // exporter can report.
    signal(SIGXFSZ, SIG_IGN);
    rlimit L{8192, 8192};
    // Set in a child because this lowers the hard limit too, which an ordinary process cannot
    // raise again; later tests would keep it.
    setrlimit(RLIMIT_FSIZE, &L);
    TReportTextExport E;
    E.FileName = UTF8ToUTF16(Target);
    try {
      E.Export(T->Report->Prepared());
    } catch (const EWriteError&) {
      // A code of its own sets the expected write error apart from an export that succeeded, which
      // returns 0.
      return 7;
    }
    return 0;
  });
  EXPECT_EQ(Rc, 7);
  EXPECT_EQ(ReadAll(Target), "old content");
  // The part written before the limit was hit must be removed as well, not just kept away from the
  // target.
  EXPECT_EQ(TempFilesIn(Dir), 0);
  // A folder that does not exist: the error names the file, nothing is left.
  TReportCsvExport E;
  E.FileName = UTF8ToUTF16(Dir + "/missing/x.csv");
  try {
    E.Export(T->Report->Prepared());
    ADD_FAILURE();
  } catch (const EFCreateError& X) {
    EXPECT_NE(X.Message().find(u"x.csv"), String::npos) << UTF16ToUTF8(X.Message());
  }
  // The exporter must not create the missing folder on its own.
  EXPECT_FALSE(std::filesystem::exists(Dir + "/missing"));
  // Progress switched off.
  TReportCsvExport P;
  P.FileName = UTF8ToUTF16(Target);
  P.ShowProgress = false;
  int Calls = 0;
  P.OnProgress = [&](int32_t, int32_t) { ++Calls; };
  P.OnOverwritePrompt = [](const String&) { return true; };
  EXPECT_TRUE(P.Export(T->Report->Prepared()));
  EXPECT_EQ(Calls, 0);
  // The last record is in the file, so an allowed overwrite replaced the old content with the
  // complete export.
  EXPECT_NE(ReadAll(Target).find("Song 400"), std::string::npos);
}
