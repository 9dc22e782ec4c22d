// The report layer's RTF export read back by the rich-text reader: the texts in page order,
// the bold runs, one PNG picture per icon.
#include <gtest/gtest.h>

#include "FMX.Graphics.h"
#include "KV.AdvEditRTF.h"
#include "Report.Export.Rtf.h"
#include "TestReports.h"
#include "TestRoot.h"

using namespace lmrtest;

// Prints a 60-record report, exports it to an RTF file, inspects the raw RTF text and then parses
// that text back to compare order and bold attributes.
TEST(RTFReaderReports, ReportExportReadsBack) {
  auto T = MakeListReport(TestSongs(60));
  // Braces and backslash are RTF syntax and the other two characters lie outside ASCII, so this
  // title survives only if writer and reader agree on escaping.
  T->Records[4].Title = u"Caf\u00E9 {braces} \\ \u3042";
  auto* Pic = T->Master->Add<TReportPicture>(u"Picture1", 600, 1, 16, 16);
  Pic->Stretch = false;
  Pic->OnBeforePrint = [&](TReportObject& O) {
    TBitmap Bm(16, 16);
    // Alternates the colour by record position, so neighbouring rows carry different pictures.
    Bm.Clear(T->Pos % 2 ? TAlphaColors::Red : TAlphaColors::Blue);
    static_cast<TReportPicture&>(O).SetBitmap(Bm);
  };
  TMeasuringPageMeasurer M;
  T->Report->PrepareReport(M);
  // The two pages are the basis for the progress values 1 and 2 and for the single page break
  // checked below.
  ASSERT_EQ(T->Report->Prepared().Count(), 2);
  const std::string Dir = MakeTempDir("rtf");
  TReportRtfExport E;
  E.FileName = UTF8ToUTF16(Dir + "/list.rtf");
  E.Title = u"Song List";
  E.Creator = u"Lumorascene";
  std::vector<int32_t> Progress;
  E.OnProgress = [&](int32_t P, int32_t) { Progress.push_back(P); };
  ASSERT_TRUE(E.Export(T->Report->Prepared()));
  EXPECT_EQ(Progress, (std::vector<int32_t>{1, 2}));
  const String Rtf = UTF8ToUTF16(ReadFileBytes(Dir + "/list.rtf"));
  ASSERT_TRUE(Rtf.starts_with(u"{\\rtf1"));
  EXPECT_NE(Rtf.find(u"{\\info{\\title Song List}{\\operator Lumorascene}}"), String::npos);
  // RTF sizes are in twips, 1440 to the inch: 12240 is 8.5 inches and 15840 is 11.
  EXPECT_NE(Rtf.find(u"\\paperw12240\\paperh15840"), String::npos);
  // One PNG per icon printed.
  size_t Pngs = 0;
  for (size_t At = Rtf.find(u"\\pngblip"); At != String::npos; At = Rtf.find(u"\\pngblip", At + 1)) {
    ++Pngs;
    // The hex data starts on the line after the picture's control words; the 2 skips the line
    // break itself.
    const size_t Data = Rtf.find(u"\r\n", At) + 2;
    // Sixteen hex digits are the eight bytes of the PNG signature.
    EXPECT_EQ(Rtf.substr(Data, 16), u"89504e470d0a1a0a") << "a PNG file";
  }
  EXPECT_EQ(Pngs, 60u);
  size_t Breaks = 0;
  // Including the line end in the search keeps longer control words that begin with \page from
  // being counted.
  for (size_t At = Rtf.find(u"\\page\r\n"); At != String::npos; At = Rtf.find(u"\\page\r\n", At + 1)) ++Breaks;
  EXPECT_EQ(Breaks, 1u);

  auto D = std::make_unique<TaeTextData>();
  TaeRTFParser Parser;
  ASSERT_TRUE(Parser.RTFToTextData(Rtf, D.get(), nullptr, nullptr));
  String All;
  for (int32_t I = 0; I < D->ParagraphCount(); ++I) All += D->Paragraphs(I)->Text();
  // Every record in order, the second page after the first.
  size_t At = 0;
  for (const auto& R : T->Records) {
    // Searching from the previous hit makes this a check of order as well as presence.
    const size_t P = All.find(R.Title, At);
    ASSERT_NE(P, String::npos) << UTF16ToUTF8(R.Title);
    At = P;
  }
  const size_t Page1 = All.find(u"Page 1"), Page2 = All.find(u"Page 2"), Last = All.find(u"Song 060");
  ASSERT_NE(Page2, String::npos);
  // npos is the largest size_t, so with Page2 known to be found this also fails if "Page 1" is
  // missing.
  EXPECT_LT(Page1, Page2);
  EXPECT_LT(All.find(u"Song 001"), Page1);
  EXPECT_LT(Page1, Last);
  EXPECT_NE(All.find(u"60 Total Songs"), String::npos);
  // The heads and the title are bold, the rows are not.
  const size_t Head = All.find(u"Title");
  const size_t Row = All.find(u"Song 001");
  EXPECT_TRUE(D->GetAttributesAtPos(int32_t(Head) + 1)->IsBold());
  EXPECT_TRUE(D->GetAttributesAtPos(int32_t(All.find(u"Song List")) + 1)->IsBold());
  EXPECT_FALSE(D->GetAttributesAtPos(int32_t(Row) + 1)->IsBold());
  EXPECT_EQ(D->GetAttributesAtPos(int32_t(Row) + 1)->Font(), u"DejaVu Sans");
}
