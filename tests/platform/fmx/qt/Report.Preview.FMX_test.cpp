/*
 * Drives the report preview form through a real Qt widget and checks what it shows, prints and
 * writes to disk. The fixture builds a list report of 95 songs and gives it to a new form before
 * each form test, so page counts, labels and file contents can be stated exactly. Printing and
 * saving would open dialogs, so a fake printer and a scripted dialog service stand in for them,
 * the latter registered with the platform services for the length of one test. The last test needs
 * no form: it checks only which export filter a file name selects.
 */
#include "Report.Preview.FMX.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <filesystem>

#include "FMX.Graphics.h"
#include "FMX.Layouts.h"
#include "FMX.Printer.Fakes.h"
#include "FMX.StdCtrls.h"
#include "QtHostFixture.h"
#include "Report.Export.Csv.h"
#include "Report.Export.Pdf.h"
#include "Report.Export.Rtf.h"
#include "Report.Export.Text.h"
#include "TestReports.h"
#include "TestRoot.h"

using namespace lmrtest;
namespace fs = std::filesystem;

namespace {

// A save dialog that answers with the next scripted name (empty: cancelled).
class TScriptedDialogs : public TInterfacedObject, public IFMXDialogService {
 public:
  std::vector<String> Answers;
  std::vector<String> Filters;
  bool DialogOpenFiles(const String&, const String&, const String&, bool, std::vector<String>&) override {
    return false;
  }
  // The filter is recorded before the answer is looked up, so a cancelled dialog leaves its entry
  // in Filters too. An empty answer is used up like any other and returns false; with no answers
  // left the call also returns false, but AFileName stays untouched.
  bool DialogSaveFile(const String&, const String&, const String& AFilter, const String&, String& AFileName) override {
    Filters.push_back(AFilter);
    if (Answers.empty()) return false;
    AFileName = Answers.front();
    Answers.erase(Answers.begin());
    return !AFileName.empty();
  }
  bool SelectDirectory(const String&, const String&, String&) override { return false; }
};

class ReportPreviewTest : public QtHostTest {
 protected:
  // The base set-up runs first, and Songs is filled before the form is given its report. The form
  // gets only the pointer from get(), so Songs has to hold the report for as long as the form uses
  // it.
  void SetUp() override {
    QtHostTest::SetUp();
    Songs = MakeListReport(TestSongs(95));
    Form = TCommonCustomForm::CreateNew<TReportPreviewForm>(nullptr);
    Forms.push_back(Form);
    Form->SetReport(Songs->Report.get());
  }
  std::unique_ptr<TTestListReport> Songs;
  TReportPreviewForm* Form = nullptr;
};

}  // namespace

TEST_F(ReportPreviewTest, NavigatorZoomAndThumbnails) {
  QWidget* W = Shown(Form);
  // Asserted, not just expected: the page indexes and labels below all assume three pages, indexes
  // 0 to 2.
  ASSERT_EQ(Form->PageCount(), 3);
  EXPECT_EQ(Form->ThumbnailCount(), 3);
  EXPECT_EQ(Form->PageLabel()->Text(), u"Page 1 of 3");
  EXPECT_FALSE(Form->Button(u"Prior")->Enabled());
  Form->Button(u"Next")->Click();
  EXPECT_EQ(Form->PageIndex(), 1);
  Form->Button(u"Last")->Click();
  EXPECT_EQ(Form->PageIndex(), 2);
  EXPECT_EQ(Form->PageLabel()->Text(), u"Page 3 of 3");
  EXPECT_FALSE(Form->Button(u"Next")->Enabled());
  // An index past the end is clamped to the last page: 7 becomes 2 here.
  Form->SetPageIndex(7);
  EXPECT_EQ(Form->PageIndex(), 2);
  Form->Button(u"Prior")->Click();
  EXPECT_EQ(Form->PageIndex(), 1);
  Form->Button(u"First")->Click();
  EXPECT_EQ(Form->PageIndex(), 0);
  // Thumbnails: small pages; a click shows that page.
  auto* Thumb = Form->Thumbnail(2);
  ASSERT_TRUE(Thumb->Picture());
  EXPECT_EQ(Thumb->Picture()->Width(), 122);
  Thumb->Click();
  EXPECT_EQ(Form->PageIndex(), 2);
  Form->First();
  // Zoom: the page picture is drawn anew at the scale.
  EXPECT_EQ(Form->PageView()->Picture()->Width(), 816);
  Form->Button(u"ZoomIn")->Click();
  EXPECT_EQ(Form->Zoom(), 1.25f);
  // 816 × 1.25 = 1020. The view takes the same width as its picture, so the page is not stretched.
  EXPECT_EQ(Form->PageView()->Picture()->Width(), 1020);
  EXPECT_EQ(Form->PageView()->Width(), 1020);
  // Zoom moves in steps of 0.25: two steps down from 1.25 pass 1 and reach 0.75.
  Form->Button(u"ZoomOut")->Click();
  Form->Button(u"ZoomOut")->Click();
  EXPECT_EQ(Form->Zoom(), 0.75f);
  // Two steps would reach 0.25; the other eight must leave the zoom at that lower limit.
  for (int I = 0; I < 10; ++I) Form->ZoomOut();
  EXPECT_EQ(Form->Zoom(), 0.25f);
  Form->SetZoom(1);
  // The form as a person sees it.
  ASSERT_TRUE(RunUntil([&] {
    QCoreApplication::processEvents();
    return true;
  }));
  Form->Invalidate();
  QCoreApplication::processEvents();
  const QImage Shot = W->grab().toImage();
  const std::string Dir = std::string(LMR_TEST_BINARY_DIR) + "/test-output/report";
  fs::create_directories(Dir);
  EXPECT_TRUE(Shot.save(QString::fromStdString(Dir + "/preview.png")));
  // Some page text is drawn (dark pixels in the page area beside the thumbnails).
  int Dark = 0;
  // The std::min bounds keep pixel() inside the image when the grabbed form is smaller than the
  // sampled area.
  for (int Y = 60; Y < std::min(Shot.height(), 400); ++Y)
    for (int X = 200; X < std::min(Shot.width(), 700); ++X)
      if (qGray(Shot.pixel(X, Y)) < 90) ++Dark;
  EXPECT_GT(Dark, 200);
  // Thumbnails off and on.
  Form->Button(u"Thumbnails")->Click();
  EXPECT_FALSE(Form->Thumbnails()->Visible());
  Form->Button(u"Thumbnails")->Click();
  EXPECT_TRUE(Form->Thumbnails()->Visible());
}

TEST_F(ReportPreviewTest, FullScreenAndBack) {
  Shown(Form);
  const TRectF Before = Form->BoundsF();
  Form->Button(u"FullScreen")->Click();
  EXPECT_TRUE(Form->FullScreen());
  auto D = TPlatformServices::Current().GetPlatformService<IFMXMultiDisplayService>();
  EXPECT_EQ(Form->BoundsF(), D->GetDisplay(0).Bounds);
  EXPECT_FALSE(Form->ToolBar()->Visible());
  EXPECT_FALSE(Form->Thumbnails()->Visible());
  // Left through the setter, since the tool bar with its button is hidden in full screen.
  Form->SetFullScreen(false);
  EXPECT_EQ(Form->BoundsF(), Before);
  EXPECT_TRUE(Form->ToolBar()->Visible());
  EXPECT_TRUE(Form->Thumbnails()->Visible());
}

// Printing goes to the printer the dialog chose (the fake), the pages it chose; page set-up
// prepares the report again in the orientation chosen.
TEST_F(ReportPreviewTest, PrintAndPageSetup) {
  Shown(Form);
  TFakePrinter Fake;
  int AfterPrint = 0;
  Songs->Report->OnAfterPrint = [&](TReport&) { ++AfterPrint; };
  TPrintSettings Range;
  Range.FromPage = 2;
  Range.ToPage = 3;
  Fake.PrintAnswer = Range;
  Form->Button(u"Print")->Click();
  ASSERT_EQ(Fake.Jobs().size(), 1u);
  EXPECT_EQ(Fake.Jobs()[0].Pages.size(), 2u);
  EXPECT_TRUE(Fake.Jobs()[0].Ended);
  // The second printed page must still carry the footer of page 3: a range keeps the report's own
  // page numbers and does not count again from 1.
  bool Footer3 = false;
  for (const auto& C : Fake.Jobs()[0].Pages[1].Calls)
    if (C.ends_with(": Page 3")) Footer3 = true;
  EXPECT_TRUE(Footer3);
  EXPECT_EQ(AfterPrint, 1);
  // A cancelled print dialog prints nothing.
  Fake.PrintAnswer.reset();
  EXPECT_FALSE(Form->PrintReport());
  EXPECT_EQ(Fake.Jobs().size(), 1u);
  EXPECT_EQ(AfterPrint, 1);

  TPrintSettings Land;
  Land.Orientation = poLandscape;
  Fake.PageSetupAnswer = Land;
  Form->Button(u"PageSetup")->Click();
  EXPECT_EQ(Fake.PageSetupDialogs, 1);
  EXPECT_EQ(Songs->Report->Orientation, poLandscape);
  // Landscape pages may break the list differently, so the exact count is left open and the
  // thumbnails and label are compared with PageCount().
  ASSERT_GE(Form->PageCount(), 3);
  EXPECT_EQ(Songs->Report->Prepared().Pages()[0].Width, 1056);
  EXPECT_EQ(Form->ThumbnailCount(), Form->PageCount());
  EXPECT_EQ(Form->PageView()->Picture()->Width(), 1056);
  EXPECT_EQ(Form->PageLabel()->Text(), u"Page 1 of " + IntToStr(Form->PageCount()));
}

TEST_F(ReportPreviewTest, ExportThroughTheSaveDialog) {
  Shown(Form);
  // Host keeps a reference to the real service while it is unregistered, so that it can be put
  // back at the end.
  Ref<IFMXDialogService> Host = TPlatformServices::Current().GetPlatformService<IFMXDialogService>();
  Ref<TScriptedDialogs> Script = new TScriptedDialogs();
  TPlatformServices::Current().RemovePlatformService<IFMXDialogService>();
  TPlatformServices::Current().AddPlatformService<IFMXDialogService>(Script);
  const std::string Dir = MakeTempDir("preview");
  // One answer for each export below, in order: an upper-case extension, a cancel, and a name
  // without an extension.
  Script->Answers = {UTF8ToUTF16(Dir + "/songs.CSV"), u"", UTF8ToUTF16(Dir + "/songs")};
  int Configured = 0;
  Form->OnConfigureExport = [&](TReportExportFilter& F) {
    ++Configured;
    if (auto* P = dynamic_cast<TReportPdfExport*>(&F)) P->Title = u"Song List";
  };
  Form->Button(u"Export")->Click();
  const std::string Csv = ReadFileBytes(Dir + "/songs.CSV");
  // The last song with its line breaks on both sides shows that the export runs to the end of the
  // report, not just the page in view.
  EXPECT_NE(Csv.find("\r\nSong 095,Author 95\r\n"), std::string::npos);
  EXPECT_FALSE(Form->ExportReport()) << "cancelled";
  // No extension: the dialog adds "pdf", and a PDF is written.
  EXPECT_TRUE(Form->ExportReport());
  EXPECT_EQ(ReadFileBytes(Dir + "/songs.pdf").substr(0, 5), "%PDF-");
  // Two, not three: the cancelled export never reaches the configure handler.
  EXPECT_EQ(Configured, 2);
  ASSERT_FALSE(Script->Filters.empty());
  EXPECT_NE(Script->Filters[0].find(u"*.pdf"), String::npos);
  TPlatformServices::Current().RemovePlatformService<IFMXDialogService>();
  TPlatformServices::Current().AddPlatformService<IFMXDialogService>(Host);
}

// Only the extension of the last path part counts, so "/a.csv/b" has none. A missing or unknown
// extension, such as ".doc", falls back to PDF.
TEST(ReportExportFilters, ChosenByExtensionWithoutRegardToCase) {
  struct {
    const char16_t* Name;
    const char* Kind;
  } Cases[] = {{u"/a/b.txt", "text"}, {u"/a/b.TXT", "text"}, {u"/a/b.Rtf", "rtf"}, {u"/a/b.CSV", "csv"},
               {u"/a/b.pdf", "pdf"},  {u"/a/b", "pdf"},      {u"/a.csv/b", "pdf"}, {u"/a/b.doc", "pdf"}};
  for (const auto& C : Cases) {
    auto F = ExportFilterFor(C.Name);
    const char* K = dynamic_cast<TReportTextExport*>(F.get())  ? "text"
                    : dynamic_cast<TReportRtfExport*>(F.get()) ? "rtf"
                    : dynamic_cast<TReportCsvExport*>(F.get()) ? "csv"
                    : dynamic_cast<TReportPdfExport*>(F.get()) ? "pdf"
                                                               : "?";
    EXPECT_STREQ(K, C.Kind) << UTF16ToUTF8(C.Name);
    // The filter takes the name as given: "/a/b" selects PDF but gets no ".pdf" added here.
    EXPECT_EQ(F->FileName, C.Name);
  }
}
