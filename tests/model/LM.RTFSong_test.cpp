// A song text split into slides: where slides start, the separators it marks or inserts, the
// template styles it gives, and single slides handed out as documents and plain lines.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "LM.LabelInfo.h"
#include "LM.RTFSong.h"
#include "System.SysUtils.h"

namespace {

// The song labels the style test recognises, in the global set for the duration of a test.
class LMRTFSong : public ::testing::Test {
 protected:
  void SetUp() override {
    FSaved.TakeList(GetLabelInfos());
    GetLabelInfos().AddLabelInfo(u"Verse", 0xFF3366FF, 0xFFFFFFFF, 0, 0, u"86");
    GetLabelInfos().AddLabelInfo(u"Chorus", 0xFF993366, 0xFFFFFFFF, 0, 0, u"67");
  }
  void TearDown() override { GetLabelInfos().TakeList(FSaved); }

  // "start+count" of each slide, and the indices of the marked paragraphs.
  static String Ranges(const TaeRTFSong& S) {
    String R;
    for (int32_t I = 0; I < S.SlideCount(); ++I) {
      int32_t Start = 0, Count = 0;
      S.GetSlideParagraphRange(I, Start, Count);
      R += IntToStr(Start) + u"+" + IntToStr(Count) + u" ";
    }
    return R;
  }
  static String Marked(TaeRTFSong& S) {
    String R;
    for (int32_t I = 0; I < S.TextData().ParagraphCount(); ++I)
      if (S.TextData().Paragraphs(I)->ParagraphAttributes().SlideMarker()) R += IntToStr(I) + u" ";
    return R;
  }
  static String Styles(TaeRTFSong& S) {
    String R;
    for (int32_t I = 0; I < S.TextData().ParagraphCount(); ++I) {
      const TaeRawParagraph* P = S.TextData().Paragraphs(I);
      R += IntToStr(P->ParagraphAttributes().TemplateStyle());
      for (int32_t Run = 0; Run < P->RunCount(); ++Run)
        if (P->GetRunAttributes(Run)->TemplateStyle() != P->ParagraphAttributes().TemplateStyle()) R += u"!";
      R += u" ";
    }
    return R;
  }

  TlmLabelInfos FSaved;
};

TEST_F(LMRTFSong, PlainTextsSplitAtBlankLinesAndMarkOneSeparatorEach) {
  struct TCase {
    const Char* Text;
    int32_t Paragraphs;
    const Char* Ranges;
    const Char* Marked;
  };
  const TCase Cases[] = {
      {u"One\r\n\r\nTwo", 3, u"0+1 2+1 ", u"1 "},
      // The first blank line is a trailing blank of the first slide.
      {u"One\r\n\r\n\r\nTwo", 4, u"0+1 3+1 ", u"2 "},
      // Leading blank lines: paragraph 0 alone is the first slide.
      {u"\r\n\r\nWords", 3, u"0+1 2+1 ", u"1 "},
      {u"One\r\nTwo", 2, u"0+2 ", u""},
      // One leading blank line is the separator of an empty first slide.
      {u"   \r\nOne\r\n\u00A0\r\nTwo\r\n\r\n", 6, u"0+0 1+1 3+1 ", u"0 2 "},
      // Nothing but one empty paragraph: one slide of one paragraph.
      {u"", 1, u"0+1 ", u""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(C.Text));
    TaeRTFSong S;
    S.SetText(C.Text);
    EXPECT_EQ(S.TextData().ParagraphCount(), C.Paragraphs);
    EXPECT_EQ(Ranges(S), C.Ranges);
    EXPECT_EQ(Marked(S), C.Marked);
    EXPECT_EQ(S.TextData().Version(), 2);
    // A second run finds the same slides and inserts nothing.
    const String RTF = S.RTF();
    S.IndexSlides();
    EXPECT_EQ(S.TextData().ParagraphCount(), C.Paragraphs);
    EXPECT_EQ(Ranges(S), C.Ranges);
    // The marks survive the rich text.
    TaeRTFSong Back;
    Back.SetRTF(RTF);
    EXPECT_EQ(Ranges(Back), C.Ranges);
    EXPECT_EQ(Marked(Back), C.Marked);
  }
}

TEST_F(LMRTFSong, MarkedDocumentsSplitOnlyAtMarksAndHeadingsGetASeparatorInserted) {
  // A version 2 document: a blank paragraph without a mark separates nothing.
  TaeRTFSong S;
  S.SetText(u"One\r\n\r\nTwo");
  S.TextData().Paragraphs(1)->ParagraphAttributes().SetSlideMarker(false);
  S.IndexSlides();
  EXPECT_EQ(Ranges(S), u"0+3 ");
  // A heading after body lines starts a slide; a marked separator is put before it, in a
  // marked document and in an older one alike.
  for (int32_t Version : {2, 0}) {
    SCOPED_TRACE(Version);
    TaeRTFSong H;
    H.SetText(u"Line a\r\nLine b\r\nTitle\r\nLine c");
    H.TextData().Paragraphs(2)->ParagraphAttributes().SetListLevel(-1);
    H.TextData().Paragraphs(2)->ParagraphAttributes().SetTemplateStyle(0);
    H.TextData().SetVersion(Version);
    H.IndexSlides();
    EXPECT_EQ(H.TextData().ParagraphCount(), 5);
    EXPECT_EQ(Ranges(H), u"0+2 3+2 ");
    EXPECT_EQ(Marked(H), u"2 ");
    EXPECT_EQ(H.TextData().Paragraphs(3)->TextNoObjs(), u"Title\u2029");
    EXPECT_EQ(Styles(H), u"101 101 101 102 101 ");
    EXPECT_EQ(H.TextData().Paragraphs(3)->ParagraphAttributes().ListLevel(), -1);
  }
}

TEST_F(LMRTFSong, SlideFirstLinesThatNameASongPartAreHeadingsInSongsOnly) {
  const String Text = u"Verse 1\r\nAmazing grace\r\n\r\nChorus\r\nHow sweet\r\n\r\nVerse at the end";
  TaeRTFSong Song;
  Song.SetText(Text);
  // A plain text has list level 0: its lines are not headings by themselves.
  for (int32_t I = 0; I < Song.TextData().ParagraphCount(); ++I)
    EXPECT_EQ(Song.TextData().Paragraphs(I)->ParagraphAttributes().ListLevel(), 0) << I;
  // The separators keep the style they had; a label line that is not first stays body text.
  EXPECT_EQ(Styles(Song), u"102 101 0 102 101 0 101 ");
  // Indexed again, the label lines are headings by their style and lose their list level.
  Song.IndexSlides();
  EXPECT_EQ(Styles(Song), u"102 101 0 102 101 0 101 ");
  EXPECT_EQ(Ranges(Song), u"0+2 3+2 6+1 ");
  for (int32_t I = 0; I < Song.TextData().ParagraphCount(); ++I)
    EXPECT_EQ(Song.TextData().Paragraphs(I)->ParagraphAttributes().ListLevel(), I == 0 || I == 3 ? -1 : 0) << I;
  TaeRTFSong Scripture;
  Scripture.SetPresentationType(ptScripture);
  Scripture.SetText(Text);
  EXPECT_EQ(Styles(Scripture), u"201 201 0 201 201 0 201 ");
  TaeRTFSong Other;
  Other.SetPresentationType(ptPresentation);
  Other.SetText(u"A\r\n\r\nB");
  EXPECT_EQ(Styles(Other), u"302 0 302 ");
  // A style already given is applied again, to the runs too.
  TaeRTFSong Given;
  Given.SetText(u"A\r\n\r\nB");
  Given.TextData().Paragraphs(2)->ParagraphAttributes().SetTemplateStyle(7);
  Given.IndexSlides();
  EXPECT_EQ(Styles(Given), u"101 0 7 ");
}

TEST_F(LMRTFSong, SlidesAreHandedOutAsDocumentsLinesAndText) {
  TaeRTFSong S;
  S.SetText(u"Verse 1\r\nAmazing grace\r\n\r\n\r\nChorus\r\nHow sweet");
  ASSERT_EQ(S.SlideCount(), 2);
  TaeTextData Doc;
  Doc.AppendText(u"stale", nullptr);
  S.SlideToTextData(1, Doc);
  ASSERT_EQ(Doc.ParagraphCount(), 2);
  EXPECT_EQ(Doc.Paragraphs(0)->TextNoObjs(), u"Chorus\u2029");
  EXPECT_EQ(Doc.Paragraphs(0)->ParagraphAttributes().TemplateStyle(), 102);
  EXPECT_EQ(Doc.Paragraphs(1)->TextNoObjs(), u"How sweet\u2029");
  TStringList Lines;
  S.SlideToPlainStringList(0, Lines);
  ASSERT_EQ(Lines.Count(), 2);
  EXPECT_EQ(Lines.Strings(1), u"Amazing grace");
  EXPECT_EQ(S.GetSlidePlainText(0), u"Verse 1\r\nAmazing grace\r\n");
  // Past the last slide: the targets are cleared and nothing is added.
  S.SlideToTextData(2, Doc);
  EXPECT_EQ(Doc.ParagraphCount(), 0);
  S.SlideToPlainStringList(2, Lines);
  EXPECT_EQ(Lines.Count(), 0);
  EXPECT_EQ(S.GetSlidePlainText(2), u"");
  int32_t Start = 0, Count = 0;
  EXPECT_THROW(S.SlideToTextData(-1, Doc), EArgumentOutOfRangeException);
  EXPECT_THROW(S.GetSlideParagraphRange(2, Start, Count), EArgumentOutOfRangeException);
  // A document without paragraphs has no slide and keeps its version.
  TaeRTFSong Bad;
  Bad.SetText(u"A\r\n\r\nB");
  Bad.TextData().Clear();
  Bad.TextData().SetVersion(1);
  Bad.IndexSlides();
  EXPECT_EQ(Bad.SlideCount(), 0);
  EXPECT_EQ(Bad.TextData().Version(), 1);
  EXPECT_EQ(Bad.GetSlidePlainText(0), u"");
}

TEST_F(LMRTFSong, AppendedDocumentsAndReferencesBecomePartsOfSlides) {
  TaeRTFSong S;
  TaeTextData Slide;
  Slide.SetText(u"Line a\r\nLine b");
  S.AppendTextData(Slide);  // the first slide: no separator before it
  S.AppendTextData(Slide);
  EXPECT_EQ(S.TextData().ParagraphCount(), 5);
  EXPECT_EQ(Ranges(S), u"0+2 3+2 ");
  EXPECT_EQ(Marked(S), u"2 ");
  S.AddReference(1, u"John 3:16", 202);
  EXPECT_EQ(Ranges(S), u"0+2 3+3 ");
  EXPECT_EQ(S.GetSlidePlainText(1), u"John 3:16\r\nLine a\r\nLine b\r\n");
  EXPECT_EQ(S.TextData().Paragraphs(3)->ParagraphAttributes().TemplateStyle(), 202);
  EXPECT_FALSE(S.TextData().Paragraphs(3)->ParagraphAttributes().SlideMarker());
  S.AddReference(2, u"ignored", 202);
  EXPECT_EQ(S.TextData().ParagraphCount(), 6);
}

TEST_F(LMRTFSong, LabelsInOtherLanguagesAndOfTheParserAloneAreHeadings) {
  TaeRTFSong Song;
  // "Refrein" is the set's chorus in another language; "Tussenspel 2" an interlude, which
  // the set has no label for; "Hello 2" no label at all.
  Song.SetText(u"Refrein\r\nA\r\n\r\nTussenspel 2\r\nB\r\n\r\nHello 2\r\nC");
  EXPECT_EQ(Styles(Song), u"102 101 0 102 101 0 101 101 ");
  // A heading paragraph of another kind of text takes its heading style.
  TaeRTFSong Other;
  Other.SetPresentationType(ptPresentation);
  Other.SetText(u"Body\r\nTitle");
  Other.TextData().Paragraphs(1)->ParagraphAttributes().SetListLevel(-1);
  Other.TextData().Paragraphs(1)->ParagraphAttributes().SetTemplateStyle(0);
  Other.IndexSlides();
  EXPECT_EQ(Ranges(Other), u"0+1 2+1 ");
  EXPECT_EQ(Marked(Other), u"1 ");
  EXPECT_EQ(Other.TextData().Paragraphs(0)->ParagraphAttributes().TemplateStyle(), 302);
  EXPECT_EQ(Other.TextData().Paragraphs(2)->ParagraphAttributes().TemplateStyle(), 300);
}

// A song's rich text comes from files and databases: mutated and cut-short texts leave a
// document (maybe empty) whose slides can all be handed out.
TEST_F(LMRTFSong, MutatedRichTextNeverBreaksTheSlides) {
  TaeRTFSong Source;
  String Text;
  for (int V = 1; V <= 12; ++V)
    Text += u"Verse " + IntToStr(V) + u"\r\nLine one of verse\r\n{braces} and \\ back\r\n\r\n";
  Source.SetText(Text);
  const String RTF = Source.RTF();
  ASSERT_EQ(Source.SlideCount(), 12);
  const String Alphabet = u"{}\\ ;abcpardfs0123456789'\r\n";
  std::mt19937 Rng(4711);
  const auto Started = std::chrono::steady_clock::now();
  for (int Round = 0; Round < 300; ++Round) {
    String M = RTF;
    const int Steps = 1 + int(Rng() % 8);
    for (int K = 0; K < Steps && !M.empty(); ++K) {
      const size_t At = Rng() % M.size();
      switch (Rng() % 3) {
        case 0: M[At] = Alphabet[Rng() % Alphabet.size()]; break;
        case 1: M.erase(At, 1 + Rng() % 16); break;
        default: M.insert(At, 1, Alphabet[Rng() % Alphabet.size()]); break;
      }
    }
    if (Rng() % 3 == 0) M.resize(Rng() % (M.size() + 1));
    TaeRTFSong Song;
    Song.SetRTF(M);
    Song.IndexSlides();
    TaeTextData Slide;
    for (int32_t I = 0; I <= Song.SlideCount(); ++I) {
      Song.SlideToTextData(I, Slide);
      (void)Song.GetSlidePlainText(I);
    }
    if (Song.TextData().ParagraphCount() == 0) {
      EXPECT_EQ(Song.SlideCount(), 0);
    }
  }
  EXPECT_LT(std::chrono::steady_clock::now() - Started, std::chrono::minutes(2));
}

}  // namespace
