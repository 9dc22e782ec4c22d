/*
 * Prepares sample reports, sends them to PDF, printer, picture and fake devices, and reads the
 * results back. PDF files are examined from outside with the command line tools pdfinfo,
 * pdftotext, pdffonts and pdftoppm, run through Shell, and rendered pages are checked pixel by
 * pixel. PrepareReport comes before any export or print, since both work on the prepared pages.
 * Files under test go to the fixture's temporary folder, while the pictures stay in the build
 * folder.
 */
#include "FMX.Printer.Qt.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>

#include "FMX.Graphics.h"
#include "FMX.Printer.Fakes.h"
#include "Report.Export.Pdf.h"
#include "SVG.Document.h"
#include "TestProcess.h"
#include "TestReports.h"

using namespace lmrtest;
namespace fs = std::filesystem;

namespace {

// Single quotes keep the shell from expanding anything in the path; S must not contain a single
// quote itself.
std::string Quote(const std::string& S) { return "'" + S + "'"; }

// Returns the whole standard output. Error output and exit status are dropped, so a command that
// fails or is not installed reads as an empty string and shows up in the caller's text checks.
std::string Shell(const std::string& Cmd) {
  std::string Out;
  FILE* P = popen((Cmd + " 2>/dev/null").c_str(), "r");
  if (!P) return Out;
  char B[4096];
  size_t N;
  while ((N = fread(B, 1, sizeof B, P)) > 0) Out.append(B, N);
  pclose(P);
  return Out;
}

std::string PageText(const std::string& Pdf, int Page) {
  // The same number as first and last page limits the output to one page, -layout keeps the cells
  // of a row on one line, and the final dash sends the text to standard output.
  return Shell("pdftotext -layout -f " + std::to_string(Page) + " -l " + std::to_string(Page) + " " + Quote(Pdf) +
               " -");
}

std::string OutputDir() {
  std::string D = std::string(LMR_TEST_BINARY_DIR) + "/test-output/report";
  fs::create_directories(D);
  return D;
}

// Page Page of Pdf as a PNG at 96 dots per inch, kept in the build folder for a person to look at.
std::string KeepPicture(const std::string& Pdf, int Page, const std::string& Name) {
  const std::string Base = OutputDir() + "/" + Name;
  // With -singlefile the tool adds no page number to the name, only ".png", so the path returned
  // below is the file it wrote.
  Shell("pdftoppm -r 96 -png -singlefile -f " + std::to_string(Page) + " -l " + std::to_string(Page) + " " +
        Quote(Pdf) + " " + Quote(Base));
  return Base + ".png";
}

// R has to be prepared already. A file that cannot be created or written comes out as an
// exception, not as false.
bool ExportPdf(TReport& R, const std::string& Path) {
  TReportPdfExport E;
  E.FileName = UTF8ToUTF16(Path);
  E.Title = u"Song List";
  E.Author = u"Lumorascene";
  E.Subject = u"Lumorascene PDF export";
  E.Creator = u"Lumorascene";
  return E.Export(R.Prepared());
}

// The search resumes one character after each hit, so overlapping occurrences count too: "aa" is
// found twice in "aaa".
size_t Count(const std::string& S, const std::string& What) {
  size_t N = 0;
  for (size_t P = S.find(What); P != std::string::npos; P = S.find(What, P + 1)) ++N;
  return N;
}

class PrinterQt : public ::testing::Test {
 protected:
  TPrinterServiceQt Service;
  std::string Dir = MakeTempDir("pdf");
};

}  // namespace

// The list report as a PDF: three pages of 95 rows, header and heads on each, the summary
// once at the end, the footer's date and page number on each; the document information.
TEST_F(PrinterQt, ListReportAsPdf) {
  auto T = MakeListReport(TestSongs(95));
  T->Report->PrepareReport();
  const std::string Pdf = Dir + "/list.pdf";
  ASSERT_TRUE(ExportPdf(*T->Report, Pdf));
  const std::string Info = Shell("pdfinfo " + Quote(Pdf));
  EXPECT_NE(Info.find("Pages:           3"), std::string::npos) << Info;
  // A letter page of 8.5 by 11 inches at 72 points each. The spaces belong to the match, as
  // pdfinfo pads its labels to a column.
  EXPECT_NE(Info.find("Page size:       612 x 792 pts (letter)"), std::string::npos) << Info;
  EXPECT_NE(Info.find("Title:           Song List"), std::string::npos) << Info;
  EXPECT_NE(Info.find("Creator:         Lumorascene"), std::string::npos) << Info;
  const std::string Meta = Shell("pdfinfo -meta " + Quote(Pdf));
  EXPECT_NE(Meta.find("<dc:creator><rdf:Seq><rdf:li>Lumorascene</rdf:li></rdf:Seq></dc:creator>"), std::string::npos)
      << Meta;
  EXPECT_NE(Meta.find(">Lumorascene PDF export</rdf:li>"), std::string::npos) << Meta;
  int Rows = 0;
  for (int P = 1; P <= 3; ++P) {
    SCOPED_TRACE(P);
    const std::string Text = PageText(Pdf, P);
    EXPECT_EQ(Count(Text, "Song List"), P == 1 ? 1u : 0u);
    EXPECT_NE(Text.find("Title"), std::string::npos);
    EXPECT_NE(Text.find("Author"), std::string::npos);
    EXPECT_NE(Text.find("Page " + std::to_string(P)), std::string::npos);
    EXPECT_NE(Text.find("12/30/2026"), std::string::npos);
    EXPECT_EQ(Count(Text, "95 Total Songs"), P == 3 ? 1u : 0u);
    // With 95 songs each number has a leading zero, as in "Song 030", so "Song 0" hits each row
    // once and never the heading "Song List".
    Rows += int(Count(Text, "Song 0"));
  }
  EXPECT_EQ(Rows, 95);
  // Every record once, in order.
  const std::string All = Shell("pdftotext -layout " + Quote(Pdf) + " -");
  size_t At = 0;
  for (int I = 1; I <= 95; ++I) {
    const std::string Row = UTF16ToUTF8(T->Records[size_t(I - 1)].Title);
    // Searching on from the previous hit proves the order as well: a row printed too early would
    // not be found again.
    size_t P = All.find(Row, At);
    ASSERT_NE(P, std::string::npos) << Row;
    At = P;
  }
  KeepPicture(Pdf, 1, "page-columns");
  EXPECT_TRUE(fs::exists(OutputDir() + "/page-columns.png"));
}

TEST_F(PrinterQt, EmptyListAndLiteralTitle) {
  auto T = MakeListReport({});
  // The value looks like an expression and a tag. It has to be printed as it stands, which shows
  // that the result of [ReportTitle] is not evaluated a second time.
  T->Report->SetVariable(u"ReportTitle", u"[Page#] & <b>");
  T->Title->Text = u"[ReportTitle]";
  T->Report->PrepareReport();
  const std::string Pdf = Dir + "/empty.pdf";
  ASSERT_TRUE(ExportPdf(*T->Report, Pdf));
  const std::string Text = PageText(Pdf, 1);
  EXPECT_NE(Text.find("0 Total Songs"), std::string::npos) << Text;
  EXPECT_NE(Text.find("[Page#] & <b>"), std::string::npos) << Text;
}

// A record taller than a page continues under the header with its own footer; landscape
// pages are 792 x 612 points.
TEST_F(PrinterQt, SplitAndLandscape) {
  // The 8 lines of the first record fit on page 1; the 120 lines of the second spread over at
  // least two more pages.
  std::vector<TTestRecord> Recs = {{u"Short", u"Ann", TestWords(u"Short", 8)},
                                   {u"Long", u"Bob", TestWords(u"Long", 120)}};
  auto T = MakeDetailsReport(Recs);
  T->Report->PrepareReport();
  const std::string Pdf = Dir + "/split.pdf";
  ASSERT_TRUE(ExportPdf(*T->Report, Pdf));
  const int Pages = T->Report->Prepared().Count();
  ASSERT_GE(Pages, 3);
  const std::string First = PageText(Pdf, 1);
  EXPECT_NE(First.find("Line 8 of Short"), std::string::npos);
  EXPECT_NE(First.find("Ann"), std::string::npos);
  // The second record begins on a page of its own, so nothing of it may appear on page 1.
  EXPECT_EQ(First.find("Long"), std::string::npos);
  for (int P = 2; P <= Pages; ++P) {
    const std::string Text = PageText(Pdf, P);
    EXPECT_NE(Text.find("Schedule Detail"), std::string::npos) << P;
    EXPECT_NE(Text.find("Bob"), std::string::npos) << P;
    EXPECT_NE(Text.find("Page " + std::to_string(P)), std::string::npos) << P;
  }
  EXPECT_NE(PageText(Pdf, Pages).find("Line 120 of Long"), std::string::npos);
  KeepPicture(Pdf, 3, "page-split");

  auto L = MakeListReport(TestSongs(30));
  // Set before PrepareReport, because the page breaks are made there from the page's size.
  L->Report->Orientation = poLandscape;
  L->Report->PrepareReport();
  const std::string Land = Dir + "/land.pdf";
  ASSERT_TRUE(ExportPdf(*L->Report, Land));
  const std::string Info = Shell("pdfinfo " + Quote(Land));
  EXPECT_NE(Info.find("Page size:       792 x 612 pts"), std::string::npos) << Info;
  EXPECT_NE(PageText(Land, 1).find("Song 030"), std::string::npos);
  KeepPicture(Land, 1, "page-landscape");
}

// The HTML runs keep their faces in the PDF, and their colours.
TEST_F(PrinterQt, HtmlRunsKeepTheirFaces) {
  TReport R;
  R.Clock = TestReportNow;
  TReportBand* B = R.AddBand(rbkReportTitle, u"T");
  auto* M = B->Add<TReportMemo>(u"Html", 0, 0, 700, 40);
  M->AllowHTMLTags = true;
  M->Font.Size = 24;
  M->Text = u"plain <b>bold</b> <i>italic</i> <b><i>both</i></b><br><font color=\"#FF0000\">red</font> &lt;&amp;&gt;";
  R.PrepareReport();
  const std::string Pdf = Dir + "/html.pdf";
  ASSERT_TRUE(ExportPdf(R, Pdf));
  const std::string Fonts = Shell("pdffonts " + Quote(Pdf));
  // The trailing space ends the font name, so "DejaVuSans-BoldOblique" cannot pass for the bold
  // face, nor any styled face for the regular one below.
  EXPECT_NE(Fonts.find("DejaVuSans-Bold "), std::string::npos) << Fonts;
  EXPECT_NE(Fonts.find("DejaVuSans-Oblique"), std::string::npos) << Fonts;
  EXPECT_NE(Fonts.find("DejaVuSans-BoldOblique"), std::string::npos) << Fonts;
  EXPECT_NE(Fonts.find("DejaVuSans "), std::string::npos) << Fonts;
  const std::string Text = PageText(Pdf, 1);
  EXPECT_NE(Text.find("plain bold italic both"), std::string::npos) << Text;
  EXPECT_NE(Text.find("red <&>"), std::string::npos) << Text;
  // The red run is red.
  const std::string Png = KeepPicture(Pdf, 1, "page-html");
  TBitmap Bm(UTF8ToUTF16(Png));
  TBitmapData D;
  ASSERT_TRUE(Bm.Map(TMapAccess::Read, D));
  int Red = 0;
  for (int Y = 0; Y < D.Height(); ++Y)
    for (int X = 0; X < D.Width(); ++X) {
      // Pitch is in bytes and the pixels are 32 bits wide, hence the division by 4.
      uint32_t C = static_cast<const uint32_t*>(D.Data)[size_t(Y) * size_t(D.Pitch) / 4 + size_t(X)];
      if (((C >> 16) & 0xFF) > 200 && ((C >> 8) & 0xFF) < 60 && (C & 0xFF) < 60) ++Red;
    }
  Bm.Unmap(D);
  EXPECT_GT(Red, 30);
}

// An SVG icon rendered at its own size prints at its place: red square, blue centre.
TEST_F(PrinterQt, IconAtItsSizeAndPlace) {
  const std::string Svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'><rect width='16' height='16' "
      "fill='#ff0000'/><rect x='4' y='4' width='8' height='8' fill='#0000ff'/></svg>";
  Ref<TSVGDocument> Doc = TSVGDocument::Parse(Svg.data(), Svg.size());
  auto T = MakeListReport(TestSongs(5));
  auto* Pic = T->Master->Add<TReportPicture>(u"Picture1", 600, 1, 16, 16);
  Pic->Stretch = false;
  Pic->Center = false;
  // Runs for each of the five rows while the report is prepared. The bitmap is unmapped before it
  // is handed over, so that the pixels written are in it.
  Pic->OnBeforePrint = [&](TReportObject& O) {
    TBitmap Bm(16, 16);
    Bm.Clear(0);
    TBitmapData D;
    ASSERT_TRUE(Bm.Map(TMapAccess::Write, D));
    Doc->RenderDocument(TSVGPixels{D.Data, 16, 16, D.Pitch}, TMatrix::Identity(), TSVGRect{0, 0, 16, 16});
    Bm.Unmap(D);
    static_cast<TReportPicture&>(O).SetBitmap(Bm);
  };
  T->Report->PrepareReport();
  std::vector<TRectF> Places;
  for (const auto& It : T->Report->Prepared().Pages()[0].Items)
    if (It.Kind == rikPicture) Places.push_back(It.Bounds);
  ASSERT_EQ(Places.size(), 5u);
  const std::string Pdf = Dir + "/icons.pdf";
  ASSERT_TRUE(ExportPdf(*T->Report, Pdf));
  const std::string Png = KeepPicture(Pdf, 1, "page-icons");
  TBitmap Page(UTF8ToUTF16(Png));
  // 8.5 inches at 96 dots make 816 pixels, so one report unit is one pixel and the prepared bounds
  // can be used directly as picture coordinates.
  ASSERT_EQ(Page.Width(), 816);
  TBitmapData D;
  ASSERT_TRUE(Page.Map(TMapAccess::Read, D));
  auto At = [&](float X, float Y) {
    return static_cast<const uint32_t*>(D.Data)[size_t(Y) * size_t(D.Pitch) / 4 + size_t(X)];
  };
  // Compares the three colour channels, leaves alpha out and allows each a difference of 2 for
  // rounding on the way through the PDF.
  auto Near = [](uint32_t C, uint32_t Want) {
    for (int S = 0; S < 24; S += 8)
      if (std::abs(int((C >> S) & 0xFF) - int((Want >> S) & 0xFF)) > 2) return false;
    return true;
  };
  for (const TRectF& R : Places) {
    EXPECT_EQ(R.Width(), 16);
    // The 600 given within the band plus the 38 by which the band is set in on the page.
    EXPECT_EQ(R.Left, 638);
    // The blue centre covers 4 to 12 of the 16 pixels, so 1.5 and 14.5 fall in the red border, 8.5
    // in the centre and 18.5 just outside the icon.
    EXPECT_TRUE(Near(At(R.Left + 1.5f, R.Top + 1.5f), 0xFF0000)) << std::hex << At(R.Left + 1.5f, R.Top + 1.5f);
    EXPECT_TRUE(Near(At(R.Left + 8.5f, R.Top + 8.5f), 0x0000FF)) << std::hex << At(R.Left + 8.5f, R.Top + 8.5f);
    EXPECT_TRUE(Near(At(R.Left + 14.5f, R.Top + 14.5f), 0xFF0000));
    EXPECT_TRUE(Near(At(R.Left + 18.5f, R.Top + 8.5f), 0xFFFFFF)) << "nothing beside it";
  }
  Page.Unmap(D);
}

// Printing through QPrinter with PDF output (the printer's road), and the recording fake.
TEST_F(PrinterQt, PrinterRoadAndFake) {
  auto T = MakeListReport(TestSongs(60));
  T->Report->PrepareReport();
  TPrintSettings S;
  S.OutputFileName = UTF8ToUTF16(Dir + "/printed.pdf");
  {
    // The inner block ends the device's life before pdfinfo opens the file.
    auto Dev = TPrinterService::CreatePrinterDevice(u"Song List", S);
    T->Report->Prepared().Print(*Dev);
  }
  const std::string Info = Shell("pdfinfo " + Quote(Dir + "/printed.pdf"));
  EXPECT_NE(Info.find("Pages:           2"), std::string::npos) << Info;
  EXPECT_NE(PageText(Dir + "/printed.pdf", 2).find("Song 060"), std::string::npos);

  // Once the fake exists, the same CreatePrinterDevice call is recorded by it and no longer writes
  // the PDF.
  TFakePrinter Fake;
  auto Dev = TPrinterService::CreatePrinterDevice(u"Song List", S);
  // Prints page 2 alone, so the recorded job holds a single page, which stands at index 0.
  T->Report->Prepared().Print(*Dev, 2, 2);
  ASSERT_EQ(Fake.Jobs().size(), 1u);
  const auto& Job = Fake.Jobs()[0];
  EXPECT_TRUE(Job.Ended);
  ASSERT_EQ(Job.Pages.size(), 1u);
  EXPECT_EQ(Job.Pages[0].Width, 816);
  bool Last = false, Bold = false;
  for (const auto& C : Job.Pages[0].Calls) {
    if (C.ends_with(": Song 060")) Last = true;
    if (C.find(" b: Title") != std::string::npos) Bold = true;
  }
  EXPECT_TRUE(Last);
  EXPECT_TRUE(Bold);
}

// The PDF is replaced whole or not at all.
TEST_F(PrinterQt, PdfWriteFailuresLeaveTheOldFile) {
  auto T = MakeListReport(TestSongs(400));
  T->Report->PrepareReport();
  const std::string Target = Dir + "/old.pdf";
  WriteFileBytes(Target, "old content");
  // Runs in a child process because the file size limit would otherwise hold for the rest of the
  // test program.
  int Rc = RunChild([&] {
    // Passing the limit raises SIGXFSZ, which would end the process. Ignored, it lets the write
    // fail with an error instead, and that has to arrive as EWriteError. Exit code 7 stands for
    // that; 0 would mean the export went through despite the 4096 bytes.
    signal(SIGXFSZ, SIG_IGN);
    rlimit L{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &L);
    try {
      ExportPdf(*T->Report, Target);
    } catch (const EWriteError&) {
      return 7;
    }
    return 0;
  });
  EXPECT_EQ(Rc, 7);
  EXPECT_EQ(ReadFileBytes(Target), "old content");
  for (const auto& E : fs::directory_iterator(Dir)) EXPECT_FALSE(E.path().string().ends_with(".tmp"));
  try {
    // The folder does not exist: creating the file has to fail with its name in the message, and
    // the export must not make the folder.
    ExportPdf(*T->Report, Dir + "/none/x.pdf");
    ADD_FAILURE();
  } catch (const EFCreateError& E) {
    EXPECT_NE(E.Message().find(u"x.pdf"), String::npos);
  }
  EXPECT_FALSE(fs::exists(Dir + "/none"));
  // The packet is XML, so a raw "<" from a title would break it; it has to be escaped.
  EXPECT_EQ(PdfXmpPacket({u"A<B", u"C&D", u"E", u"F"}).find("A<B"), std::string::npos);
}

// Preview, print and PDF break alike: every device measures with the same metrics.
TEST_F(PrinterQt, OneMeasurerForEveryDevice) {
  TPrintFont F;
  F.Size = 12;
  auto Pdf = TPrinterService::CreatePdfDevice(UTF8ToUTF16(Dir + "/m.pdf"), {});
  auto Pic = TPrinterService::CreatePictureDevice(1, nullptr);
  TPrintSettings S;
  S.OutputFileName = UTF8ToUTF16(Dir + "/m2.pdf");
  auto Prn = TPrinterService::CreatePrinterDevice(u"m", S);
  const float W = TPrinterService::Measurer().TextWidth(u"Amazing Grace", F);
  EXPECT_GT(W, 80);
  // Compared for exact equality, as even a tiny difference in width could break a line elsewhere
  // on another device.
  EXPECT_EQ(Pdf->Canvas().TextWidth(u"Amazing Grace", F), W);
  EXPECT_EQ(Pic->Canvas().TextWidth(u"Amazing Grace", F), W);
  EXPECT_EQ(Prn->Canvas().TextWidth(u"Amazing Grace", F), W);
  // A picture device draws each page.
  auto T = MakeListReport(TestSongs(3));
  T->Report->PrepareReport();
  std::vector<TPagePicture> Pages;
  // At half scale the page of 816 by 1056 becomes 408 by 528.
  auto Dev = TPrinterService::CreatePictureDevice(0.5f, [&](int32_t, TPagePicture&& P) { Pages.push_back(P); });
  T->Report->Prepared().Print(*Dev);
  ASSERT_EQ(Pages.size(), 1u);
  EXPECT_EQ(Pages[0].Width, 408);
  EXPECT_EQ(Pages[0].Height, 528);
  size_t Dark = 0;
  // Steps through the pixels four bytes at a time and judges each by its first byte; more than 100
  // dark ones show that text was drawn and the page is not blank.
  for (size_t I = 0; I + 3 < Pages[0].Pixels.size(); I += 4)
    if (uint8_t(Pages[0].Pixels[I]) < 100) ++Dark;
  EXPECT_GT(Dark, 100u);
}
