// A text resource filled with one slide of a song text, and its document appended back to a
// song as a further slide.
#include <gtest/gtest.h>

#include "LM.LabelInfos.h"
#include "LM.RTFSong.h"
#include "LM.SlideElementText.h"
#include "System.SysUtils.h"

namespace {

const Char* const kSong =
    u"Verse 1\r\nAmazing grace\r\n\r\nChorus\r\nHow sweet\r\nthe sound\r\n\r\nVerse 2\r\nWas blind";

// The song labels that make the slides' first lines headings, in the global set for the test.
class TextResourceSong : public ::testing::Test {
 protected:
  void SetUp() override {
    FSaved.TakeList(GetLabelInfos());
    GetLabelInfos().AddLabelInfo(u"Verse", 0xFF3366FF, 0xFFFFFFFF, 0, 0, u"86");
    GetLabelInfos().AddLabelInfo(u"Chorus", 0xFF993366, 0xFFFFFFFF, 0, 0, u"67");
  }
  void TearDown() override { GetLabelInfos().TakeList(FSaved); }
  TlmLabelInfos FSaved;
};

// Each paragraph's text without its separator, joined by "|".
String Lines(const TaeTextData& Doc) {
  String R;
  for (int32_t I = 0; I < Doc.ParagraphCount(); ++I) R += Doc.Paragraphs(I)->TextNoObjs() + u"|";
  return R;
}

TEST_F(TextResourceSong, TheDocumentBecomesOneSlideAndGoesBackAsFurtherSlides) {
  TaeRTFSong Song;
  Song.SetText(kSong);
  ASSERT_EQ(Song.SlideCount(), 3);
  TkvTextResource R;
  R.SetPlainText(u"old text\r\nmore");
  R.RTFSongToResource(Song, 1);
  TaeTextData* Doc = R.SharedData()->TextData();
  EXPECT_EQ(Lines(*Doc), u"Chorus\u2029|How sweet\u2029|the sound\u2029|");
  ASSERT_EQ(Doc->ParagraphCount(), 3);
  EXPECT_EQ(Doc->Paragraphs(0)->ParagraphAttributes().TemplateStyle(), 102);
  EXPECT_EQ(Doc->Paragraphs(2)->ParagraphAttributes().TemplateStyle(), 101);

  TaeRTFSong Back;
  for (int32_t I = 0; I < Song.SlideCount(); ++I) {
    R.RTFSongToResource(Song, I);
    R.ResourceToRTFSong(Back);
  }
  ASSERT_EQ(Back.SlideCount(), 3);
  EXPECT_EQ(Back.SlideParaIndex(), Song.SlideParaIndex());
  EXPECT_EQ(Back.TextData().ParagraphCount(), Song.TextData().ParagraphCount());
  for (int32_t I = 0; I < 3; ++I) EXPECT_EQ(Back.GetSlidePlainText(I), Song.GetSlidePlainText(I)) << I;
  for (int32_t P : {2, 6}) EXPECT_TRUE(Back.TextData().Paragraphs(P)->ParagraphAttributes().SlideMarker()) << P;
  // The song's rich text read again finds the same slides.
  TaeRTFSong Again;
  Again.SetRTF(Back.RTF());
  EXPECT_EQ(Again.SlideParaIndex(), Song.SlideParaIndex());
}

TEST_F(TextResourceSong, ASlideWithoutParagraphsLeavesOneWithThePriorAttributes) {
  // One leading blank line separates an empty first slide; past the last slide is empty too.
  TaeRTFSong Song;
  Song.SetText(u" \r\nWords");
  ASSERT_EQ(Song.SlideCount(), 2);
  for (int32_t Slide : {0, 2}) {
    SCOPED_TRACE(Slide);
    TkvTextResource R;
    R.SetPlainText(u"first\r\nlast");
    TaeTextData* Doc = R.SharedData()->TextData();
    Doc->Paragraphs(1)->SetTemplateStyleNo(55);
    Doc->Paragraphs(1)->ParagraphAttributes().SetListLevel(3);
    R.RTFSongToResource(Song, Slide);
    ASSERT_EQ(Doc->ParagraphCount(), 1);
    EXPECT_TRUE(Doc->IsEmptyText());
    EXPECT_EQ(Doc->Paragraphs(0)->ParagraphAttributes().TemplateStyle(), 55);
    EXPECT_EQ(Doc->Paragraphs(0)->ParagraphAttributes().ListLevel(), 3);
    EXPECT_EQ(Doc->Paragraphs(0)->GetFirstRunAttribute()->TemplateStyle(), 55);
  }
  // A resource without a paragraph gets a new default one.
  TkvTextResource Bare;
  Bare.SharedData()->TextData()->Clear();
  Bare.RTFSongToResource(Song, 0);
  EXPECT_EQ(Bare.SharedData()->TextData()->ParagraphCount(), 1);
}

}  // namespace
