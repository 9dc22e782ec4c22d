/*
 * Prepares whole reports and checks the resulting pages as data: the text, bounds, font and
 * picture of each item, with nothing drawn. Most tests take a list or details report from a
 * helper, change its memos, records or events, call PrepareReport, and then read the pages through
 * Prepared(). Others build a band by hand to look at wrapping and styles. The tests share one
 * measurer, so their layouts rest on the same text measurements.
 */
#include "Report.Engine.h"

#include <gtest/gtest.h>

#include "FMX.Graphics.h"
#include "TestReports.h"

using namespace lmrtest;

namespace {

// Compares the whole text of an item, so "Page 1" is not found in "Page 10", and a wrapped memo
// matches only by the text of a single line.
bool PageHas(const TPreparedPage& P, const String& Text) {
  for (const auto& It : P.Items)
    if (It.Kind == rikText && It.Text == Text) return true;
  return false;
}

// Counts over all pages, which shows that something printed exactly once; PageHas cannot tell one
// item from two.
int CountOn(const TPreparedReport& R, const String& Text) {
  int N = 0;
  for (const auto& P : R.Pages())
    for (const auto& It : P.Items)
      if (It.Kind == rikText && It.Text == Text) ++N;
  return N;
}

// Returns the first match or null. The pointer leads into the page's own items, so it must not be
// kept once the report is prepared again.
const TPreparedItem* Find(const TPreparedPage& P, const String& Text) {
  for (const auto& It : P.Items)
    if (It.Kind == rikText && It.Text == Text) return &It;
  return nullptr;
}

TMeasuringPageMeasurer& Measurer() {
  static TMeasuringPageMeasurer M;
  return M;
}

}  // namespace

// Small list reports: pages, heads on each page, the summary once, the count, the walks.
TEST(ReportEngine, ListReportsPageTheirRecords) {
  struct TCase {
    int Records;
    // The way the records are stepped through. SkippingMoves prints every second record, so 95
    // records give 48 rows (indexes 0, 2, up to 94), and the total must count the rows printed and
    // not the records held.
    TWalk Walk;
    int Pages;
    const char16_t* Total;
    int Printed;
  };
  // With no records there is still one page, with its heads, its footer and a total of 0.
  const TCase Cases[] = {
      {95, TWalk::CheckEndAlone, 3, u"95 Total Songs", 95},
      {95, TWalk::Moves, 3, u"95 Total Songs", 95},
      {95, TWalk::SkippingMoves, 2, u"48 Total Songs", 48},
      {0, TWalk::CheckEndAlone, 1, u"0 Total Songs", 0},
      {0, TWalk::Moves, 1, u"0 Total Songs", 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Records);
    SCOPED_TRACE(int(C.Walk));
    auto T = MakeListReport(TestSongs(C.Records), C.Walk);
    T->Report->PrepareReport(Measurer());
    const TPreparedReport& R = T->Report->Prepared();
    ASSERT_EQ(R.Count(), C.Pages);
    for (int P = 0; P < R.Count(); ++P) {
      const TPreparedPage& Pg = R.Pages()[size_t(P)];
      EXPECT_TRUE(PageHas(Pg, u"Title")) << P;
      EXPECT_TRUE(PageHas(Pg, u"Author")) << P;
      EXPECT_TRUE(PageHas(Pg, u"Page " + IntToStr(P + 1))) << P;
      EXPECT_TRUE(PageHas(Pg, u"12/30/2026")) << P;
      // The footer sits at the bottom, below every row.
      const TPreparedItem* Foot = Find(Pg, u"Page " + IntToStr(P + 1));
      // The titles run from "Song 001" to at most "Song 095" here, so the prefix "Song 0" finds
      // each row but not the heading "Song List".
      for (const auto& It : Pg.Items)
        if (It.Kind == rikText && It.Text.starts_with(u"Song 0")) {
          EXPECT_LT(It.Bounds.Bottom, Foot->Bounds.Top);
        }
      // The footer has to start within the last 63 units of the page height, even on a last page
      // that is only partly filled.
      EXPECT_GT(Foot->Bounds.Top, Pg.Height - 38 - 25);
    }
    EXPECT_EQ(CountOn(R, u"Song List"), 1);
    EXPECT_TRUE(PageHas(R.Pages()[0], u"Song List"));
    EXPECT_EQ(CountOn(R, C.Total), 1);
    EXPECT_TRUE(PageHas(R.Pages().back(), C.Total));
    int Rows = 0;
    for (const auto& P : R.Pages())
      for (const auto& It : P.Items)
        if (It.Kind == rikText && It.Text.starts_with(u"Song 0")) ++Rows;
    EXPECT_EQ(Rows, C.Printed);
    // Each record printed had its two fields read once.
    for (size_t I = 0; I < T->Records.size(); ++I) {
      // A printed record is read twice, once for its title and once for its author. A skipped one
      // must not be read at all, so an odd index expects 0 under SkippingMoves.
      bool Printed = C.Walk != TWalk::SkippingMoves || I % 2 == 0;
      EXPECT_EQ(T->ValueReads[I], Printed ? 2 : 0) << I;
    }
  }
}

// Values are never parsed again: a title holding brackets and tags prints as it is.
TEST(ReportEngine, ValuesPrintLiterally) {
  auto T = MakeListReport(TestSongs(2));
  T->Report->SetVariable(u"ReportTitle", u"[Page#] & <b>");
  T->Title->Text = u"[ReportTitle]";
  // If this value were parsed as memo text, its last bracket would be an unbalanced one and
  // preparing would throw.
  T->Records[0].Title = u"[Author] [";
  T->Report->PrepareReport(Measurer());
  const auto& P = T->Report->Prepared().Pages()[0];
  EXPECT_TRUE(PageHas(P, u"[Page#] & <b>"));
  EXPECT_TRUE(PageHas(P, u"[Author] ["));
}

TEST(ReportEngine, ExpressionFaultsNameTheirObject) {
  // Each message starts with the name of the memo at fault, then gives the reason. The rows cover
  // unknown names, a bracket left open, nested brackets and an expression of blanks only.
  struct TCase {
    const char16_t* Text;
    const char16_t* Message;
  } Cases[] = {
      {u"[Nobody]", u"MemoTotal: unknown name \"Nobody\""},
      {u"Total [COUNT(MasterData1)", u"MemoTotal: unbalanced bracket"},
      {u"[a[b]]", u"MemoTotal: unbalanced bracket"},
      {u"[ ]", u"MemoTotal: empty expression"},
      {u"[COUNT(MasterData9)]", u"MemoTotal: unknown name \"MasterData9\""},
      {u"[UserDataSet1.\"Composer\"]", u"MemoTotal: unknown name \"UserDataSet1.\"Composer\"\""},
  };
  for (const auto& C : Cases) {
    auto T = MakeListReport(TestSongs(3));
    T->Total->Text = C.Text;
    // Shows the order: the expressions are checked before OnBeginDoc is called, so a faulty report
    // runs no handler and leaves no pages.
    bool Begun = false;
    T->Report->OnBeginDoc = [&](TReport&) { Begun = true; };
    try {
      T->Report->PrepareReport(Measurer());
      ADD_FAILURE() << UTF16ToUTF8(C.Text);
    } catch (const EReportError& E) {
      EXPECT_EQ(UTF16ToUTF8(E.Message()), UTF16ToUTF8(C.Message));
    }
    EXPECT_FALSE(Begun) << "faults are found before preparing starts";
    EXPECT_EQ(T->Report->Prepared().Count(), 0);
  }
  // A stray closing bracket is text, and a data set's field can be named with its data set.
  auto T = MakeListReport(TestSongs(1));
  // The cast is unchecked and relies on the helper adding a memo as the band's first object.
  static_cast<TReportMemo*>(T->Master->Objects()[0].get())->Text = u"] [UserDataSet1.\"Title\"]";
  T->Report->PrepareReport(Measurer());
  EXPECT_EQ(CountOn(T->Report->Prepared(), u"] Song 001"), 1);
}

TEST(ReportEngine, EventsAndTextsSetBeforePreparing) {
  auto T = MakeListReport(TestSongs(3));
  std::vector<std::string> Log;
  T->Report->OnBeginDoc = [&](TReport&) { Log.push_back("begin"); };
  T->Report->OnEndDoc = [&](TReport& R) { Log.push_back("end " + std::to_string(R.Prepared().Count())); };
  T->Master->OnBeforePrint = [&](TReportBand&) { Log.push_back("row " + std::to_string(T->Pos)); };
  T->Title->Text = u"Error";
  T->Report->PrepareReport(Measurer());
  // Pos counts from 1 and already stands on the record when its band is about to print. The end
  // handler sees the finished pages, hence "end 1".
  EXPECT_EQ(Log, (std::vector<std::string>{"begin", "row 1", "row 2", "row 3", "end 1"}));
  EXPECT_EQ(CountOn(T->Report->Prepared(), u"Error"), 1);
  // Preparing again starts afresh.
  T->Report->PrepareReport(Measurer());
  EXPECT_EQ(T->Report->Prepared().Count(), 1);
  // A count carried over from the first run would print 6 here instead of 3.
  EXPECT_EQ(CountOn(T->Report->Prepared(), u"3 Total Songs"), 1);
}

// A record taller than a page continues under the next page's header, the footer showing
// that record; a record that fits starts a page of its own and is never split.
TEST(ReportEngine, DetailsSplitAcrossPages) {
  // The lengths are picked for the three cases: 10 lines leave room on the page, 130 need more
  // than one page, and 40 fit on one page but not in what is left below the long record.
  std::vector<TTestRecord> Recs = {{u"Short", u"Ann", {}}, {u"Long", u"Bob", {}}, {u"Tail", u"Cid", {}}};
  Recs[0].Words = TestWords(u"Short", 10);
  Recs[1].Words = TestWords(u"Long", 130);
  Recs[2].Words = TestWords(u"Tail", 40);
  auto T = MakeDetailsReport(Recs);
  T->Report->PrepareReport(Measurer());
  const TPreparedReport& R = T->Report->Prepared();
  // One page for Short, at least two for Long and one for Tail.
  ASSERT_GE(R.Count(), 4);
  // Page 1: Short only; pages 2..n-1: Long; the last: Tail.
  EXPECT_TRUE(PageHas(R.Pages()[0], u"Line 10 of Short"));
  EXPECT_TRUE(PageHas(R.Pages()[0], u"Ann"));
  int LongLines = 0;
  for (int P = 1; P < R.Count() - 1; ++P) {
    const auto& Pg = R.Pages()[size_t(P)];
    EXPECT_TRUE(PageHas(Pg, u"Schedule Detail")) << P;
    EXPECT_TRUE(PageHas(Pg, u"Bob")) << "the footer shows the record on its page " << P;
    EXPECT_TRUE(PageHas(Pg, u"Page " + IntToStr(P + 1)));
    const TPreparedItem* Foot = Find(Pg, u"Bob");
    for (const auto& It : Pg.Items)
      if (It.Kind == rikText && It.Text.starts_with(u"Line ")) {
        EXPECT_TRUE(It.Text.ends_with(u"of Long"));
        EXPECT_LE(It.Bounds.Bottom, Foot->Bounds.Top);
        ++LongLines;
      }
  }
  // Together with the checks on each page this shows that no line is lost or repeated where the
  // record is split.
  EXPECT_EQ(LongLines, 130) << "every line printed once";
  const auto& Last = R.Pages().back();
  EXPECT_TRUE(PageHas(Last, u"Line 1 of Tail"));
  // Finding both the first and the last line on this page shows the record was kept whole, and the
  // missing "Bob" shows the footer has moved on to the new record.
  EXPECT_TRUE(PageHas(Last, u"Line 40 of Tail"));
  EXPECT_TRUE(PageHas(Last, u"Cid"));
  EXPECT_FALSE(PageHas(Last, u"Bob"));
}

TEST(ReportEngine, LandscapeTurnsThePaper) {
  auto T = MakeListReport(TestSongs(60));
  T->Report->Orientation = poLandscape;
  T->Report->PrepareReport(Measurer());
  const TPreparedReport& R = T->Report->Prepared();
  ASSERT_GE(R.Count(), 2);
  // Only the orientation was set, so preparing itself has to lay the page out wider than high.
  EXPECT_EQ(R.Pages()[0].Width, 1056);
  EXPECT_EQ(R.Pages()[0].Height, 816);
  for (const auto& It : R.Pages()[0].Items) EXPECT_LE(It.Bounds.Bottom, 816 - 38 + 0.5f);
}

// Word wrap, alignment and the HTML subset as prepared runs.
TEST(ReportEngine, MemosWrapAlignAndStyle) {
  TReport R;
  // A fixed clock keeps the result independent of the day the test runs.
  R.Clock = TestReportNow;
  TReportBand* B = R.AddBand(rbkReportTitle, u"T");
  // The five words do not fit a width of 120, so the memo becomes several items, one for each
  // line, which run on past its height of 10.
  auto* M = B->Add<TReportMemo>(u"Wrap", 0, 0, 120, 10);
  M->Text = u"alpha beta gamma delta epsilon";
  auto* Right = B->Add<TReportMemo>(u"Right", 200, 0, 200, 20);
  Right->Text = u"end";
  Right->HAlign = haRight;
  auto* H = B->Add<TReportMemo>(u"Html", 0, 200, 500, 20);
  H->AllowHTMLTags = true;
  H->Text = u"plain <b>bold</b> <i>it</i> <u>un</u> <font color=\"#FF0000\" size=\"20\">big</font><br>&lt;x&gt; &amp;";
  R.PrepareReport(Measurer());
  const auto& P = R.Prepared().Pages()[0];
  std::vector<const TPreparedItem*> Lines;
  for (const auto& It : P.Items)
    if (It.Obj == 0) Lines.push_back(&It);
  ASSERT_GE(Lines.size(), 3u);
  for (const auto* L : Lines) EXPECT_LE(L->Bounds.Right, 38 + 120 - 2 + 0.01f) << UTF16ToUTF8(L->Text);
  EXPECT_TRUE(Lines[1]->Bounds.Top > Lines[0]->Bounds.Top);
  // False marks a line made by wrapping. The line after the <br> further down expects true, so the
  // two kinds of break can be told apart.
  EXPECT_FALSE(Lines[1]->ParaStart);
  const TPreparedItem* E = Find(P, u"end");
  ASSERT_TRUE(E);
  // The memo starts at 200 and is 200 wide, so right-aligned text has to end near 400, whatever
  // the width of the word.
  EXPECT_NEAR(E->Bounds.Right, 38 + 400 - 2, 0.5f);
  const TPreparedItem* Bold = Find(P, u"bold");
  ASSERT_TRUE(Bold);
  EXPECT_TRUE(Bold->Font.Style.Contains(fsBold));
  EXPECT_TRUE(Find(P, u"it")->Font.Style.Contains(fsItalic));
  EXPECT_TRUE(Find(P, u"un")->Font.Style.Contains(fsUnderline));
  const TPreparedItem* Big = Find(P, u"big");
  // The tag gives only red, green and blue; the full alpha is put in front, so #FF0000 becomes
  // 0xFFFF0000.
  EXPECT_EQ(Big->Font.Color, 0xFFFF0000u);
  EXPECT_EQ(Big->Font.Size, 20);
  EXPECT_GT(Big->Bounds.Left, Bold->Bounds.Right);
  // The entities are decoded after the tags are recognised, so the "<x>" they yield is printed and
  // not taken for a tag.
  const TPreparedItem* Ent = Find(P, u"<x> &");
  ASSERT_TRUE(Ent);
  EXPECT_GT(Ent->Bounds.Top, Big->Bounds.Top);
  EXPECT_TRUE(Ent->ParaStart);
}

TEST(ReportEngine, PicturesFilledBeforeEachPrint) {
  auto T = MakeListReport(TestSongs(3));
  auto* Pic = T->Master->Add<TReportPicture>(u"Picture1", 740, 0, 16, 16);
  Pic->Stretch = false;
  std::vector<int> Filled;
  // Called before each row prints, so a single picture object can show another bitmap for each
  // record.
  Pic->OnBeforePrint = [&](TReportObject& O) {
    Filled.push_back(T->Pos);
    TBitmap Bm(16, 16);
    Bm.Clear(T->Pos == 2 ? TAlphaColors::Red : TAlphaColors::Blue);
    static_cast<TReportPicture&>(O).SetBitmap(Bm);
  };
  T->Report->PrepareReport(Measurer());
  EXPECT_EQ(Filled, (std::vector<int>{1, 2, 3}));
  int Pics = 0;
  for (const auto& It : T->Report->Prepared().Pages()[0].Items)
    if (It.Kind == rikPicture) {
      ++Pics;
      EXPECT_EQ(It.Bounds.Width(), 16);
      EXPECT_EQ(It.Bounds.Height(), 16);
      // A PNG file starts with one non-text byte followed by the letters PNG, so the check skips
      // the first byte.
      EXPECT_EQ(It.PNG.substr(1, 3), "PNG");
    }
  EXPECT_EQ(Pics, 3);
}
