// The slide's main text and the texts derived from it: titles and contents by presentation
// type, the text announcing the next slide (hidden slides included), mirrored texts and the
// generated fold-back elements, on real text resources.
#include "LM.Presentations.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "FMX.Codecs.h"
#include "FMX.Surfaces.h"
#include "KV.AdvEditTextData.h"
#include "KV.WordWrapUtils.Linux.h"
#include "LM.PresentationsDefaults.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.PresentationsShared.h"
#include "LM.SlideElementText.h"
#include "LM.SlideElementVideo.h"
#include "LM.TokenData.h"
#include "ModelTestSupport.h"
#include "TestShowController.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TextOf;
using lmrtest::TModelController;

// Paragraphs of (template style, text).
std::unique_ptr<TaeTextData> Doc(const std::vector<std::pair<int32_t, String>>& Paragraphs) {
  auto D = std::make_unique<TaeTextData>();
  for (const auto& [Style, Text] : Paragraphs) {
    TaeRawParagraph* Para = D->NewParagraph(-1, paNew);
    // No run attributes are given, so the tests set fonts and sizes through the style properties
    // of the paragraph's template style.
    Para->AppendText(Text, nullptr, false);
    Para->SetTemplateStyleNo(Style);
  }
  return D;
}

// An empty Text leaves the new resource untouched; callers use that for elements which get a
// styled document next or are meant to be filled by the code under test.
TkvSlideElement* AddText(TkvSlide* S, const String& UID, const String& Text) {
  TkvSlideElement* E = TkvPresentationsLoaderOps::CreateTextElement(S, UID);
  if (!Text.empty()) TextOf(E)->SetPlainText(Text);
  return E;
}

// Each test gets its own controller, so presentations made by one test are not seen by another.
// The pointers Make returns belong to the controller's list and are not deleted by the tests.
class SlideText : public ::testing::Test {
 protected:
  TkvPresentation* Make(TkvPresentationType Type) { return SC.List()->CreatePresentation(Type); }
  TModelController SC;
};

}  // namespace

TEST(SlideTextPlain, ParagraphsBySyleFlattenedAndTrimmed) {
  auto D = Doc({{102, u" Verse 1 "}, {101, u"A"}, {101, u" B\u2028C "}, {102, u""}});
  struct Case {
    int32_t Style;
    bool Exclude;
    const char16_t* Text;
  } Cases[] = {
      {-1, false, u"Verse 1\r\nA\r\nB\r\nC"},
      {102, false, u"Verse 1"},
      {102, true, u"A\r\nB\r\nC"},
      {300, false, u""},
  };
  for (const Case& C : Cases) EXPECT_EQ(TextDataToPlainText(D.get(), C.Style, C.Exclude), C.Text);
  // Null data is accepted and reads as an empty text.
  EXPECT_EQ(TextDataToPlainText(nullptr, -1, false), u"");
  EXPECT_EQ(TextDataToPlainText(Doc({{101, u"A"}, {101, u" B "}}).get(), -1, false), u"A\r\nB");
}

TEST_F(SlideText, MainTextByPresentationType) {
  // The style decides the roles in songs and scriptures: 102 is the title and 101 the content of a
  // song, 202 the title and 201 the content of a scripture. In a presentation, the roles depend on
  // what is filled: with content "C" the title becomes "T - S", but with empty content the title
  // is "T" alone and the subtitle "S" takes the content's place.
  struct Case {
    const char* Name;
    TkvPresentationType Type;
    std::vector<std::pair<String, String>> Texts;  // element uid, plain text
    std::vector<std::pair<int32_t, String>> Main;  // styled paragraphs of the first element
    const char16_t *Title, *Content;
    int32_t Style;
  } Cases[] = {
      {"song",
       ptSong,
       {{u"CONTENT_SONG", u""}},
       {{102, u"Verse 1"}, {101, u"Amazing grace"}, {101, u"how sweet"}},
       u"Verse 1",
       u"Amazing grace\r\nhow sweet",
       102},
      {"scripture",
       ptScripture,
       {{u"CONTENT_SCRIPTURE", u""}},
       {{201, u"For God so loved"}, {202, u"John 3:16"}},
       u"John 3:16",
       u"For God so loved",
       202},
      {"title and subtitle",
       ptPresentation,
       {{u"TITLE", u"T"}, {u"SUBTITLE", u"S"}, {u"CONTENT_PRESENTATION", u""}},
       {},
       u"T",
       u"S",
       300},
      {"title, subtitle and content",
       ptPresentation,
       {{u"TITLE", u"T"}, {u"SUBTITLE", u"S"}, {u"CONTENT_PRESENTATION", u"C"}},
       {},
       u"T - S",
       u"C",
       300},
      {"empty title",
       ptPresentation,
       {{u"TITLE", u""}, {u"SUBTITLE", u"S"}, {u"CONTENT_PRESENTATION", u"C"}},
       {},
       u"S",
       u"C",
       300},
      {"subtitle alone", ptPresentation, {{u"SUBTITLE", u"S"}, {u"CONTENT_PRESENTATION", u"C"}}, {}, u"S", u"C", 300},
      {"other elements' texts only count in presentations",
       ptSongTheme,
       {{u"TITLE", u"T"}, {u"SUBTITLE", u"S"}},
       {},
       u"T",
       u"",
       300},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TkvPresentation* P = Make(C.Type);
    TkvSlide* S = AddSlide(P);
    for (const auto& [UID, Text] : C.Texts) AddText(S, UID, Text);
    // The styled cases replace the text of their first element, which AddText left empty. Plain
    // text would not do here, as the title and the content are told apart by paragraph style.
    if (!C.Main.empty()) TextOf(S->FindElementByUID(C.Texts[0].first))->SetTextFromTextData(*Doc(C.Main));
    // The outputs start with a value that no case expects, so a call that leaves one of them unset
    // fails, also where the expected content is empty.
    String Title = u"x", Content = u"x";
    int32_t Style = 0;
    S->GetMainText(Title, Content, Style);
    EXPECT_EQ(Title, C.Title);
    EXPECT_EQ(Content, C.Content);
    EXPECT_EQ(Style, C.Style);
  }

  // The third slide of a slide show without titles is named by its number.
  TkvPresentation* Show = Make(ptPowerPoint);
  for (int32_t I = 0; I < 3; ++I) AddSlide(Show);
  String Title, Content;
  int32_t Style;
  // Slides() counts from 0, so index 2 is the slide named "Slide 3".
  Show->Slides(2)->GetMainText(Title, Content, Style);
  EXPECT_EQ(Title, u"Slide 3");
  // A video is its presentation's title, whatever its elements hold.
  TkvPresentation* Video = Make(ptVideo);
  Video->SetTitle(u"Welcome loop");
  // The element holds "T", which must show up neither as the title nor as the content.
  AddText(AddSlide(Video), u"TITLE", u"T")->Slide()->GetMainText(Title, Content, Style);
  EXPECT_EQ(Title, u"Welcome loop");
  EXPECT_EQ(Content, u"");
}

TEST_F(SlideText, TheMainElementPrefersAVisibleTextThatIsNotEmpty) {
  TkvPresentation* P = Make(ptPresentation);
  TkvSlide* S = AddSlide(P);
  TkvSlideElement* Title = AddText(S, u"TITLE", u"");
  TkvSlideElement* Content = AddText(S, u"CONTENT_PRESENTATION", u"Welcome");
  // The title comes first among the candidates but is empty, so the search goes on to the content.
  EXPECT_EQ(S->GetMainTextElement(true), Content);
  TextOf(Content)->SetPlainText(u"");
  EXPECT_EQ(S->GetMainTextElement(true), Title) << "no text holds anything: the first candidate";
  Title->SetHidden(true);
  Content->SetHidden(true);
  EXPECT_EQ(S->GetMainTextElement(true), Title) << "all hidden: looked for again without the test";
  EXPECT_EQ(S->GetMainTextResource(false), TextOf(Title));
  // The title is hidden and empty at this point. Unlike the search for the main text, this lookup
  // has no second try and gives null.
  EXPECT_EQ(S->GetValidTextElement(u"TITLE", true), nullptr);
  // Looking up a text resource by uid takes no notice of the hidden flag: the content is still
  // hidden here. The background element exists but holds no text resource, so its lookup gives
  // null.
  EXPECT_EQ(S->GetTextResource(u"CONTENT_PRESENTATION"), TextOf(Content));
  EXPECT_EQ(S->GetTextResource(u"BACKGROUND"), nullptr);
  // A song without its song content falls to the scripture content.
  TkvSlide* Song = AddSlide(Make(ptSong));
  TkvSlideElement* Scripture = AddText(Song, u"CONTENT_SCRIPTURE", u"Psalm 23");
  AddText(Song, u"TITLE", u"Title");
  // The scripture content wins although the slide also has a visible title with text.
  EXPECT_EQ(Song->GetMainTextElement(true), Scripture);
  // Words: the visible texts in element order.
  Title->SetHidden(false);
  TextOf(Title)->SetPlainText(u"Hello");
  TextOf(Content)->SetPlainText(u"World");
  // The content is still hidden from the steps above, so only the title counts. A line break
  // follows each text, the last one included.
  EXPECT_EQ(S->Words(), u"Hello\r\n");
  Content->SetHidden(false);
  EXPECT_EQ(S->Words(), u"Hello\r\nWorld\r\n");
}

// The next slide's title (or content), "NEXT SLIDE" for one without text, nothing on the last
// slide; a hidden slide announces the slide after it in the list.
TEST_F(SlideText, TheNextSlideIsAnnouncedByItsPlaceInTheList) {
  TkvPresentation* P = Make(ptSong);
  std::vector<TkvSlide*> S;
  // Only S[1] and S[2] get a text. S[0] and S[3] stay empty, which makes S[3] the case of a next
  // slide without text and also the last slide.
  for (int32_t I = 0; I < 4; ++I) S.push_back(AddSlide(P));
  TextOf(AddText(S[1], u"CONTENT_SONG", u""))->SetTextFromTextData(*Doc({{101, u"Line one"}, {101, u"Line two"}}));
  TextOf(AddText(S[2], u"CONTENT_SONG", u""))->SetTextFromTextData(*Doc({{102, u"Chorus"}, {101, u"Sing"}}));
  // Nothing has set a line count yet, so only the first of the two lines of S[1] is announced.
  EXPECT_EQ(S[0]->GetNextBuildText(), u"Line one");
  EXPECT_EQ(S[1]->GetNextBuildText(), u"Sing") << "a song's content before its label";
  EXPECT_EQ(S[2]->GetNextBuildText(), u"NEXT SLIDE");
  EXPECT_EQ(S[3]->GetNextBuildText(), u"");
  S[1]->SetHidden(true);
  // A hidden slide has the number 0, so counting on from its number would lead back to the start
  // of the list. Its successor has to be found by list position: after S[1] comes S[2], with
  // "Sing".
  EXPECT_EQ(S[1]->SlideNo(), 0);
  EXPECT_EQ(S[1]->GetNextBuildText(), u"Sing") << "not the first slide's";
  S[3]->SetHidden(true);
  EXPECT_EQ(S[3]->GetNextBuildText(), u"") << "hidden and last";

  // The global line count: 1 keeps one line, more keep two.
  TkvPresentation* Global = P->Themes()->CreatePresentation(ptSongTheme);
  // The line count is read from the theme with this uid. The value sits in its globals under P and
  // NextLine_Attributes, so both levels are fetched before Line_Count can be set.
  Global->SetUID(u"GLOBAL");
  TkvPropertySet* Lines = Global->GlobalsPtr()
                              ->Field(u"P", true, dtPropSet)
                              ->GetPropSet()
                              ->Field(u"NextLine_Attributes", true, dtPropSet)
                              ->GetPropSet();
  for (const auto& [Count, Text] : std::vector<std::pair<int32_t, String>>{
           {1, u"Line one"}, {3, u"Line one\r\nLine two"}, {2, u"Line one\r\nLine two"}}) {
    Lines->SetPropertyValue(u"Line_Count", dtInt, Variant(Count));
    // S[1] is still hidden here and S[0] announces it all the same. The loop goes from 1 to 3 and
    // back to 2, so a new count has to take effect at each call and not just the first time.
    EXPECT_EQ(S[0]->GetNextBuildText(), Text) << Count;
  }
}

TEST_F(SlideText, DuplicateTextCopiesIntoTheBaseAndItsHashMirrorsOnly) {
  TkvSlide* S = AddSlide(Make(ptSong));
  // A mirror is recognised by the part of its uid before the "#", without regard to case:
  // "content_song#2" belongs to CONTENT_SONG. "CONTENT_SONG2" has no "#" and is a different
  // element, and "TITLE#2" mirrors another base.
  TkvSlideElement* Source = AddText(S, u"CONTENT_SONG#1", u"Amazing grace");
  TkvSlideElement* Base = AddText(S, u"CONTENT_SONG", u"old");
  TkvSlideElement* Mirror = AddText(S, u"content_song#2", u"old");
  TkvSlideElement* NotAMirror = AddText(S, u"CONTENT_SONG2", u"old");
  TkvSlideElement* Other = AddText(S, u"TITLE#2", u"old");
  Mirror->SetTextAutoSize(tasText);
  // The flag and the revision are set up before the copy, so a cleared flag and a different
  // revision afterwards can only come from DuplicateText.
  Mirror->SetPreparedTree(true);
  const int64_t Revision = RevisionFromVariant(Mirror->GetStylePropertyValue(u"Text_Format", u"$revision$"));
  S->DuplicateText(Source);
  EXPECT_EQ(TextOf(Base)->PlainText(), u"Amazing grace");
  EXPECT_EQ(TextOf(Mirror)->PlainText(), u"Amazing grace");
  EXPECT_EQ(TextOf(NotAMirror)->PlainText(), u"old");
  EXPECT_EQ(TextOf(Other)->PlainText(), u"old");
  EXPECT_FALSE(Mirror->PreparedFlag());
  EXPECT_NE(RevisionFromVariant(Mirror->GetStylePropertyValue(u"Text_Format", u"$revision$")), Revision)
      << "its auto-sized text is measured again";
  // From the base the mirrors are reached as well, the source among them.
  TextOf(Base)->SetPlainText(u"How sweet");
  // The source of the first copy is now a target: starting from the base, the text goes to each
  // "#" element of that name, while the first call went from one mirror to the base and to the
  // other mirror.
  S->DuplicateText(Base);
  EXPECT_EQ(TextOf(Source)->PlainText(), u"How sweet");
  EXPECT_EQ(TextOf(Mirror)->PlainText(), u"How sweet");
}

TEST_F(SlideText, FoldBackElementsAreAddedOnceEachWithAText) {
  TkvSlide* S = AddSlide(Make(ptSong));
  TkvSlideElement* Next = AddText(S, u"NEXT_SLIDE", u"kept");
  // CreateElement makes a bare element, unlike the loader's CreateTextElement that AddText uses.
  // The call below has to notice that the element exists and give it the text resource it lacks,
  // not add a second clock.
  TkvSlideElement* Clock = S->CreateElement(etText, -1);  // without a text resource
  Clock->SetUID(u"FOLDBACK_CLOCK");
  const int32_t Before = S->ElementCount();
  S->CreateFoldBackResources();
  // The fold-back set is the next-slide line, the clock and the service information. Two of them
  // are already on the slide, so the count grows by one.
  EXPECT_EQ(S->ElementCount(), Before + 1) << "only the service information is new";
  EXPECT_EQ(S->FindElementByUID(u"NEXT_SLIDE"), Next);
  EXPECT_EQ(TextOf(Next)->PlainText(), u"kept");
  EXPECT_TRUE(Clock->HasText());
  TkvSlideElement* SI = S->FindElementByUID(u"FOLDBACK_SI");
  ASSERT_NE(SI, nullptr);
  EXPECT_TRUE(SI->HasText());
  EXPECT_EQ(SI->ElementStyleType(), estFoldBackSI);
  EXPECT_EQ(SI->Width(), 1.0f);
  // A second call finds all three and must add nothing, so the call can be repeated on the same
  // slide.
  S->CreateFoldBackResources();
  EXPECT_EQ(S->ElementCount(), Before + 1);
}

// ---------------------------------------------------------------------------------------------
// Text auto-size across the slides of one master, and scripture elements
// ---------------------------------------------------------------------------------------------

namespace {

// The verses have one, two and four paragraphs. They go into boxes of equal size, so the last one
// needs the smallest font and sets the size the whole group shares; the tests call it the long
// verse.
const std::vector<std::vector<String>> Verses = {
    {u"Amazing grace"},
    {u"Amazing grace, how sweet the sound", u"That saved a wretch like me"},
    {u"I once was lost, but now am found", u"Was blind, but now I see", u"Twas grace that taught my heart to fear",
     u"And grace my fears relieved"},
};

// A controller with a 1920 x 1080 target and output.
using TFullHDController = lmrtest::TFullHDModelController;

// Three song slides of one master slide of a song theme, each with a normalised song text.
class AutoSize : public ::testing::Test {
 protected:
  void SetUp() override {
    SC.FDisplayMode = dmEdit;
    P = SC.List()->CreatePresentation(ptSong);
    // The theme is created with the presentation's theme list as its owner, so the fixture does
    // not delete it.
    Theme = new TkvPresentation(P->Themes(), ptSongTheme);
    Theme->SetUID(u"SONGS");
    Master = AddSlide(Theme, u"VERSE");
    for (const auto& Lines : Verses) {
      TkvSlide* S = AddSlide(P);
      // The links are made by hand on both sides: the slide points to its theme and its master,
      // and the master lists the slide as a child. The slides under one master form the group that
      // shares a size, so a slide missing from the child list would not be part of it.
      S->SetThemeLow(Theme);
      S->SetMasterSlideLow(Master);
      Master->AddChildSlide(S);
      TkvSlideElement* E = TkvPresentationsLoaderOps::CreateTextElement(S, u"CONTENT_SONG");
      // On the 1920 x 1080 target this box is 1536 x 270 pixels, which is enough for the short
      // verse at the styled size but not for four paragraphs.
      E->SetPositionLow(0.1f, 0.1f, 0.8f, 0.25f);
      E->SetTextAutoSize(tasText);
      // Auto-size alone fits an element to its own box; this flag makes it take part in the common
      // size of the group.
      E->SetNormalizeText(true);
      std::vector<std::pair<int32_t, String>> Paras;
      for (const String& L : Lines) Paras.push_back({101, L});
      TextOf(E)->SetTextFromTextData(*Doc(Paras));
      E->SetStylePropertyValue(TextStyleKey(101), u"Font_Name", dtStr, Variant(String(u"DejaVu Sans")));
      E->SetStylePropertyValue(TextStyleKey(101), u"Font_Size", dtNumeric, Variant(0.2));  // 72 points
      Slides.push_back(S);
      Elements.push_back(E);
    }
  }
  // Gives the largest font size found in the text of slide I. It reads the shared text data, so
  // after a pass it shows the size that the pass wrote there and not the one in the style.
  int32_t Largest(int32_t I) {
    int32_t Min = 0, Max = 0;
    TextOf(Elements[size_t(I)])->SharedData()->TextData()->GetFontSizeIntMinMax(Min, Max);
    return Max;
  }
  // Sets the flags by hand without preparing anything. A flag found false later was therefore
  // cleared by the pass under test.
  void MarkPrepared() {
    for (TkvSlideElement* E : Elements) E->SetPreparedTree(true);
  }

  TFullHDController SC;
  TkvPresentation *P = nullptr, *Theme = nullptr;
  TkvSlide* Master = nullptr;
  std::vector<TkvSlide*> Slides;
  std::vector<TkvSlideElement*> Elements;
};

}  // namespace

TEST_F(AutoSize, TheSlidesOfAMasterShareOneSizeAndOnlyALaterChangeUnpreparesThem) {
  MarkPrepared();
  // The pass is started from one slide but sizes the whole group: the checks below find the new
  // size on all three, while only the element of the calling slide loses its prepared flag.
  EXPECT_TRUE(Slides[0]->AutoSizeTextElements()) << "in the editor the sized element is prepared again";
  EXPECT_FALSE(P->InAutoSizeTextElements());
  EXPECT_FALSE(Elements[0]->PreparedFlag());
  EXPECT_TRUE(Elements[1]->PreparedFlag()) << "a first pass over the group unprepares no other slide";
  EXPECT_TRUE(Elements[2]->PreparedFlag());
  EXPECT_LT(Largest(2), 60) << "the long verse had to shrink";
  // Sizes are compared with a tolerance of 1, since each text is measured on its own and stored as
  // a whole number.
  for (int32_t I = 0; I < 3; ++I) EXPECT_NEAR(Largest(I), Largest(2), 1) << I;
  for (TkvSlideElement* E : Elements) EXPECT_TRUE(E->WasNormalized());
  // Nothing changed: nothing is measured or invalidated.
  MarkPrepared();
  // The return value tells whether something was invalidated, so a pass over an unchanged group
  // gives false and leaves the flags alone.
  EXPECT_FALSE(Slides[0]->AutoSizeTextElements());
  EXPECT_TRUE(Elements[0]->PreparedFlag());
  // The long verse gets longer: the common size changes, and the other slides are unprepared.
  const int32_t Before = Largest(0);
  // Six paragraphs in place of four, in the same box, so the common size has to drop below the one
  // noted in Before.
  auto Longer = Doc({{101, u"I once was lost, but now am found"},
                     {101, u"Was blind, but now I see"},
                     {101, u"Twas grace that taught my heart to fear"},
                     {101, u"And grace my fears relieved"},
                     {101, u"How precious did that grace appear"},
                     {101, u"The hour I first believed"}});
  TextOf(Elements[2])->SetTextFromTextData(*Longer);
  // The text was replaced directly on the resource, so the element is told that its styles are out
  // of date before the next pass.
  Elements[2]->InvalidateTextStyles();
  EXPECT_TRUE(Slides[2]->AutoSizeTextElements());
  EXPECT_LT(Largest(0), Before);
  // This is the difference from the first pass: the other slides had been sized and shown at the
  // old size, so they have to be prepared again.
  EXPECT_FALSE(Elements[0]->PreparedFlag());
  EXPECT_FALSE(Elements[1]->PreparedFlag());
}

TEST_F(AutoSize, AnElementLeavingTheGroupReNormalisesTheOthersOnce) {
  // Each slide has a pass first, so the three elements are known as members of the group before
  // one of them leaves. Shared is then the size forced on them by the long verse.
  for (TkvSlide* S : Slides) S->AutoSizeTextElements();
  const int32_t Shared = Largest(0);
  MarkPrepared();
  // The long verse stops normalising: the two others grow to their own common size.
  Elements[2]->SetNormalizeText(false);
  Elements[2]->InvalidateTextStyles();
  EXPECT_TRUE(Slides[2]->AutoSizeTextElements());
  // The flag remembers that the element was in the group at the last pass. Clearing it is what
  // keeps the following pass from sizing the others again.
  EXPECT_FALSE(Elements[2]->WasNormalized());
  // Now the two-paragraph verse is the longest left, so it sets the common size, and the
  // one-paragraph verse grows only as far as that.
  EXPECT_GT(Largest(0), Shared);
  EXPECT_NEAR(Largest(0), Largest(1), 1);
  EXPECT_FALSE(Elements[0]->PreparedFlag());
  EXPECT_FALSE(Elements[1]->PreparedFlag());
  // Once: the next pass finds nothing to do.
  MarkPrepared();
  EXPECT_FALSE(Slides[2]->AutoSizeTextElements());
  EXPECT_TRUE(Elements[0]->PreparedFlag());
}

TEST_F(AutoSize, OutsideTheEditorOrInAThemeNoInvalidationAndNoGroup) {
  SC.FDisplayMode = dmLive;
  MarkPrepared();
  // Live, the element is sized but the result is false and the flag stays. Clearing it here would
  // ask for another prepare from within the one that is running.
  EXPECT_FALSE(Slides[2]->AutoSizeTextElements());
  EXPECT_TRUE(Elements[2]->PreparedFlag()) << "the prepare in progress lays it out anyway";
  EXPECT_TRUE(Elements[2]->HasBeenAutoSized());

  // In a theme each slide's element is sized alone.
  SC.FDisplayMode = dmEdit;
  TkvSlide* ThemeSlide = AddSlide(Theme, u"CHORUS");
  // The slide hangs under the same master as the three song slides, so only its place in a theme
  // keeps it out of their group.
  ThemeSlide->SetMasterSlideLow(Master);
  Master->AddChildSlide(ThemeSlide);
  TkvSlideElement* E = TkvPresentationsLoaderOps::CreateTextElement(ThemeSlide, u"CONTENT_SONG");
  E->SetPositionLow(0.1f, 0.1f, 0.8f, 0.25f);
  E->SetTextAutoSize(tasText);
  E->SetNormalizeText(true);
  E->SetStylePropertyValue(TextStyleKey(101), u"Font_Name", dtStr, Variant(String(u"DejaVu Sans")));
  E->SetStylePropertyValue(TextStyleKey(101), u"Font_Size", dtNumeric, Variant(0.2));
  TextOf(E)->SetTextFromTextData(*Doc({{101, u"Short"}}));
  ThemeSlide->AutoSizeTextElements();
  EXPECT_TRUE(E->HasBeenAutoSized());
  // The element asks to be normalised, yet it is only auto-sized. A true value here would mean
  // that it had taken the size of the group.
  EXPECT_FALSE(E->WasNormalized());
  int32_t Min = 0, Max = 0;
  TextOf(E)->SharedData()->TextData()->GetFontSizeIntMinMax(Min, Max);
  // Largest(2) is the size the long verse got from the live pass above; "Short" has the same box
  // to itself and can stay larger.
  EXPECT_GT(Max, Largest(2)) << "not held down by the long verse";
}

TEST_F(SlideText, ScriptureSlidesShowTheirContentAndHideNumberedElements) {
  TkvPresentation* P = Make(ptScripture);
  TkvSlide* S = AddSlide(P);
  // HiddenBefore is the state set before each run, and the last two columns are the states
  // expected on a main and on a fold-back output. The scripture content and "PHOTO:x" are shown
  // even if they were hidden, "PHOTO:2" and the title are hidden on both, and the next-slide line
  // shows only on the fold-back.
  struct Case {
    const char16_t* UID;
    bool HiddenBefore, Hidden, HiddenOnFoldBack;
  } Cases[] = {
      {u"CONTENT_SCRIPTURE", true, false, false},
      {u"PHOTO:x", true, false, false},
      {u"PHOTO:2", false, true, true},
      {u"TITLE", false, true, true},
      {u"FOLDBACK_CLOCK", true, true, true},
      {u"NEXT_SLIDE", false, true, false},
  };
  for (const Case& C : Cases) AddText(S, C.UID, u"x")->SetHidden(C.HiddenBefore);
  TextOf(S->FindElementByUID(u"NEXT_SLIDE"))->SetPlainText(u"...Psalm 23");
  auto Run = [&](bool FoldBack) {
    // The flags are put back before each run, because the first run has changed them and the
    // second must start from the same state.
    for (const Case& C : Cases) S->FindElementByUID(C.UID)->SetHidden(C.HiddenBefore);
    SC.FDisplayType = FoldBack ? dtFoldBack : dtMain;
    S->FixScriptureElementsLow();
    for (const Case& C : Cases)
      EXPECT_EQ(S->FindElementByUID(C.UID)->Hidden(), FoldBack ? C.HiddenOnFoldBack : C.Hidden)
          << UTF16ToUTF8(C.UID) << (FoldBack ? " fold-back" : "");
  };
  Run(false);
  Run(true);
  EXPECT_EQ(TextOf(S->FindElementByUID(u"NEXT_SLIDE"))->PlainText(), u"...Psalm 23") << "its text kept";
  EXPECT_FALSE(S->Elements(0)->Hidden()) << "the background";
  // Without the property the id reads as 0. The value set next is read back through the same
  // getter.
  EXPECT_EQ(S->GetScriptureRangeID(), 0);
  S->FindElementByUID(u"CONTENT_SCRIPTURE")
      ->SetStylePropertyValue(u"Element", u"ScriptureRangeID", dtInt64, Variant(int64_t(19023001)));
  EXPECT_EQ(S->GetScriptureRangeID(), 19023001);
}

// Preparing a slide sizes its texts between the shapes and the painters: the slide's song text
// comes out at the size its master's other slides share.
TEST_F(AutoSize, PreparingASlideSizesItsTextsAcrossTheMaster) {
  // No sizing call comes before this one, so a size below the styled one can only come from the
  // prepare pass itself.
  Slides[1]->PrepareSlide(false);
  EXPECT_TRUE(Elements[1]->HasBeenAutoSized());
  EXPECT_LT(Largest(1), 60) << "held down by the long verse";
  // Slides[2] was never prepared here, yet its text has the common size too: preparing one slide
  // writes the size of the whole group.
  EXPECT_NEAR(Largest(1), Largest(2), 1);
}

// ---------------------------------------------------------------------------------------------
// Generated texts
// ---------------------------------------------------------------------------------------------

TEST(GeneratedText, DurationsLeftReadAsMinutesOrHours) {
  // The function takes units of which ten million make a second, so the 125 seconds of the first
  // row go in as 1,250,000,000 and read as 2:05. The hours appear from 3600 seconds on. The
  // leading part is not padded, and the parts after it have two digits.
  const struct {
    int64_t Seconds;
    const char16_t* Text;
  } Cases[] = {{125, u"2:05"}, {3725, u"1:02:05"}, {59, u"0:59"}, {3600, u"1:00:00"}, {0, u"0:00"}};
  for (const auto& C : Cases) EXPECT_EQ(FormatDurationLeft(C.Seconds * 10000000), C.Text) << C.Seconds;
}

TEST(GeneratedText, CopyrightLinesInTheirStyleOrNothing) {
  TFullHDController SC;
  TkvSlide* S = AddSlide(SC.List()->CreatePresentation(ptSong));
  TkvSlideElement* E = AddText(S, u"COPYRIGHT", u"old");
  TkvTextResource* T = TextOf(E);
  struct Case {
    const char16_t *Title, *Author, *Copyright, *Licence;
    bool Result;
    const char16_t* Text;
  } Cases[] = {
      {u"Amazing Grace", u"", u"Public domain", u"CCLI 123", true, u"Amazing Grace; CCLI 123\r\nPublic domain"},
      {u"Amazing Grace", u"John Newton", u"Public domain", u"", true, u"Amazing Grace - John Newton\r\nPublic domain"},
      {u"", u"John Newton", u"Public domain", u"", false, u""},
      {u"Amazing Grace", u"John Newton", u"", u"CCLI 123", false, u""},
  };
  for (const Case& C : Cases) {
    // Set again for each row, as every call clears it. That includes the rows that return false,
    // because the old text has to disappear from the screen as well.
    E->SetPreparedTree(true);
    EXPECT_EQ(SetCopyrightElementText(T, C.Title, C.Author, C.Copyright, C.Licence), C.Result);
    EXPECT_EQ(TextDataToPlainText(T->SharedData()->TextData(), -1, false), C.Text);
    EXPECT_FALSE(E->PreparedFlag());
    if (C.Result) {
      // The paragraphs are read between lock and unlock. The checks inside are EXPECT and not
      // ASSERT, so a failing one does not return and the unlock is reached.
      TaeTextData* D = T->LockTextData();
      for (int32_t I = 0; I < D->ParagraphCount(); ++I)
        EXPECT_EQ(D->Paragraphs(I)->ParagraphAttributes().TemplateStyle(), 103);
      T->UnLockTextData();
    }
  }
  SetNextItemElementText(T, u"Psalm 23");
  EXPECT_EQ(T->PlainText(), u"Psalm 23");
  // Reading with the filter 400 gives the text back only if it was written in that style.
  EXPECT_EQ(TextDataToPlainText(T->SharedData()->TextData(), 400, false), u"Psalm 23");
}

TEST(GeneratedText, FitToTextSizesToTheTextAndTakesACorner) {
  TFullHDController SC;
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  TkvSlideElement* E = AddText(AddSlide(P), u"NURSERY_ALERT", u"");
  // FitToText is given style 500 below, so the font has to be set under that style for the
  // measured size to be predictable.
  E->SetStylePropertyValue(TextStyleKey(500), u"Font_Name", dtStr, Variant(String(u"DejaVu Sans")));
  E->SetStylePropertyValue(TextStyleKey(500), u"Font_Size", dtNumeric, Variant(0.05));
  E->FitToText(u"Parents of 123", 500, 3, false);
  const float W = E->Width(), H = E->Height();
  EXPECT_GT(W, 0.1f);
  EXPECT_LT(W, 0.6f);
  EXPECT_GT(H, 0.04f);
  EXPECT_LT(H, 0.2f);
  // Location 3 is the bottom right corner. The element touches both edges, so its position follows
  // from its size: a width of 0.3 would put X at 0.7.
  EXPECT_FLOAT_EQ(E->X(), 1 - W);
  EXPECT_FLOAT_EQ(E->Y(), 1 - H);
  // The new size belongs to this element, so its dimensions are marked as its own and no longer
  // its master's.
  EXPECT_TRUE(E->IsMasterOverride(mofDims));
  // Locations 0 to 3 are top left, top right, bottom left and bottom right; the 7 shows that a
  // number outside this range ends up bottom left. With KeepWidth the element spans the full width
  // of 1 and not the W left by the row before, so X becomes 0 even for a right-hand corner.
  struct Case {
    int32_t Location;
    bool KeepWidth;
    float X, Y, Width;
  } Cases[] = {
      {0, false, 0, 0, W},    {1, false, 1 - W, 0, W}, {2, false, 0, 1 - H, W},
      {3, true, 0, 1 - H, 1}, {7, false, 0, 1 - H, W},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Location);
    E->FitToText(u"Parents of 123", 500, C.Location, C.KeepWidth);
    EXPECT_FLOAT_EQ(E->X(), C.X);
    EXPECT_FLOAT_EQ(E->Y(), C.Y);
    EXPECT_FLOAT_EQ(E->Width(), C.Width);
    // Each row has the same text and style, so the height must not drift when the fit is repeated
    // on an element that already has a size.
    EXPECT_FLOAT_EQ(E->Height(), H);
  }
  E->FitToText(u"Parents of 123 and 456, please come", 500, 0, false);
  EXPECT_GT(E->Width(), W) << "a longer text is wider";
  // An empty text collapses the element to nothing, so no empty box remains on the slide.
  E->FitToText(u"", 500, 0, false);
  EXPECT_EQ(E->Width(), 0);
  EXPECT_EQ(E->Height(), 0);
}

// The slide's copyright refresh writes the presentation's lines into its copyright element,
// which then pushes the content up; an untitled song shows the master's copyright text.
TEST(GeneratedText, TheCopyrightLineComesFromThePresentationOrTheMaster) {
  TFullHDController SC;
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  TkvSlide* Local = AddSlide(P, u"LOCAL");
  TkvSlide* S = AddSlide(P);
  S->SetMasterSlideLow(Local);
  Local->AddChildSlide(S);
  TkvSlideElement* M = AddText(Local, u"COPYRIGHT", u"Master line");
  M->SetElementStyleType(estCopyright);
  TkvSlideElement* E = AddText(S, u"COPYRIGHT", u"");
  E->SetElementStyleType(estCopyright);
  E->SetMasterElement(M);
  for (TkvSlideElement* X : {M, E}) X->SetPositionLow(0, 0.9f, 1, 0.1f);
  TkvSlideElement* Content = AddText(S, u"CONTENT_SONG", u"Amazing grace");
  Content->SetPositionLow(0.1f, 0.1f, 0.8f, 0.85f);
  E->SetStylePropertyValue(u"Song_Copyright_Attributes", u"License_Info", dtStr, Variant(String(u"CCLI 123")));
  P->SetTitle(u"Amazing Grace");
  P->SetCopyright(u"Public domain");
  S->UpdateCopyrightInfo();
  EXPECT_EQ(TextDataToPlainText(TextOf(E)->SharedData()->TextData(), 103, false),
            u"Amazing Grace; CCLI 123\r\nPublic domain");
  // The generated text is marked as the element's own, so the master's line does not take its
  // place.
  EXPECT_TRUE(E->IsMasterOverride(mofText));
  EXPECT_NEAR(Content->StyleProperties()->GetPropertyValue(u"Text_Margins", u"$bottom$", Variant()).AsDouble(), 0.05,
              1e-6)
      << "the margin limits are checked again";
  // Untitled: the master's text.
  P->SetTitle(u"");
  S->UpdateCopyrightInfo();
  EXPECT_EQ(dynamic_cast<TkvTextResource*>(E->ForegroundPainter()->Resource())->PlainText(), u"Master line");
}

// The fold-back next-item line: "..." and the next slide's text, the schedule's next item on
// the last slide with the time left, wrapped to the element and cut to the global line count.
TEST(GeneratedText, TheNextItemLineIsWrappedAndCutToTheLineCount) {
  InitWordWrapUtilsLinux();  // as the program's start does
  TFullHDController SC;
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  TkvPresentation* Global = P->Themes()->CreatePresentation(ptSongTheme);
  Global->SetUID(u"GLOBAL");
  SC.SetOutputSize(TRect(0, 0, 1920, 1080));
  std::vector<TkvSlide*> S;
  std::vector<TkvSlideElement*> Next;
  for (int32_t I = 0; I < 3; ++I) {
    S.push_back(AddSlide(P));
    Next.push_back(AddText(S.back(), u"NEXT_SLIDE", u""));
    Next.back()->SetStylePropertyValue(TextStyleKey(400), u"Font_Name", dtStr, Variant(String(u"DejaVu Sans")));
    Next.back()->SetStylePropertyValue(TextStyleKey(400), u"Font_Size", dtNumeric, Variant(0.05));
  }
  // Only S[1] has a content text. S[0] therefore has something to announce, S[1] is followed by a
  // slide without text, and S[2] has no slide after it.
  AddText(S[1], u"CONTENT_SONG", u"Amazing grace how sweet the sound that saved a wretch like me");
  auto Text = [&](int32_t I) {
    return TextDataToPlainText(TextOf(Next[size_t(I)])->SharedData()->TextData(), -1, false);
  };
  // S[1] is not the last slide, so the schedule's item "Offering" is passed in but does not
  // appear.
  S[1]->UpdateFoldBackNextItem(u"Offering", 0);
  EXPECT_EQ(Text(1), u"...NEXT SLIDE");
  // The time left is 125 seconds in units of a ten-millionth of a second. The schedule's item has
  // no "..." in front, and with a time of 0 no " in ..." part would be expected.
  S[2]->UpdateFoldBackNextItem(u"Offering", 125 * 10000000LL);
  EXPECT_EQ(Text(2), u"Offering in 2:05");
  EXPECT_TRUE(Next[2]->IsMasterOverride(mofText));
  // A narrow line: one wrapped line, or two with a line count above 1.
  Next[0]->SetPositionLow(0, 0.9f, 0.25f, 0.1f);
  TkvPropertySet* Lines = Global->GlobalsPtr()
                              ->Field(u"P", true, dtPropSet)
                              ->GetPropSet()
                              ->Field(u"NextLine_Attributes", true, dtPropSet)
                              ->GetPropSet();
  for (const auto& [Count, LineCount] : std::vector<std::pair<int32_t, size_t>>{{1, 1}, {3, 2}}) {
    Lines->SetPropertyValue(u"Line_Count", dtInt, Variant(Count));
    S[0]->UpdateFoldBackNextItem(u"", 0);
    const String T = TextOf(Next[0])->PlainText();
    size_t Breaks = 0;
    // Counts the line breaks, stepping over both characters of each pair; one more than that is
    // the number of lines.
    for (size_t At = T.find(u"\r\n"); At != String::npos; At = T.find(u"\r\n", At + 2)) ++Breaks;
    EXPECT_EQ(Breaks + 1, LineCount) << Count << ": " << UTF16ToUTF8(T);
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // beginning of the text.
    EXPECT_EQ(T.rfind(u"...Amazing", 0), 0u) << UTF16ToUTF8(T);
  }
}

// The nursery alert fits itself into the nursery corner; a theme's alert passes the text to
// the slides' alerts that follow it and keeps its own.
TEST(GeneratedText, TheNurseryAlertGoesToTheThemesChildrenOnly) {
  TFullHDController SC;
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  TkvPresentation* Theme = P->Themes()->CreatePresentation(ptSongTheme);
  TkvSlideElement* Own = AddText(AddSlide(P), u"NURSERY_ALERT", u"");
  Own->SetStylePropertyValue(TextStyleKey(500), u"Font_Name", dtStr, Variant(String(u"DejaVu Sans")));
  // Called on the slide, which finds its own alert element. The theme's case below calls the
  // element directly.
  Own->Slide()->UpdateNurseryAlert(u"Parents of 123");
  EXPECT_EQ(TextOf(Own)->PlainText(), u"Parents of 123");
  EXPECT_GT(Own->Width(), 0);
  EXPECT_FLOAT_EQ(Own->X(), 1 - Own->Width()) << "the default location is the top right";
  EXPECT_EQ(Own->Y(), 0);

  TkvSlideElement* ThemeAlert = AddText(AddSlide(Theme), u"NURSERY_ALERT", u"theme sample");
  TkvSlideElement* Child = AddText(AddSlide(P), u"NURSERY_ALERT", u"");
  // Setting the master also enters the child in the master's list, which is checked next because
  // the alert is passed on along that list.
  Child->SetMasterElement(ThemeAlert);
  ASSERT_EQ(ThemeAlert->ChildElements().size(), 1u);
  ThemeAlert->UpdateNurseryAlert(u"Parents of 456");
  EXPECT_EQ(TextOf(Child)->PlainText(), u"Parents of 456");
  EXPECT_EQ(TextOf(ThemeAlert)->PlainText(), u"theme sample");
  // The two elements are in different presentations, so the link is undone before the controller
  // is torn down and neither is left referring to the other.
  Child->SetMasterElement(nullptr);
}

// An interactive slide keeps its media's title in a hidden "TITLE" element that stands for the
// slide's text; the title follows the media, a visible title is the user's, and the media title
// goes from songs and scriptures once the slide no longer shows interactive media.
TEST_F(SlideText, TheMediaTitleFollowsTheInteractiveMedia) {
  TkvSlide* S = AddSlide(Make(ptScripture));
  TkvSlideElement* Bg = S->FindElementByUID(u"BACKGROUND");
  ASSERT_NE(Bg, nullptr);
  // The resource is handed to the background's painter and the test does not delete it. The
  // pointer is kept only to change the media title later.
  auto* Video = new TkvVideoResource();
  Video->SetTitle(u"Sunrise");
  Bg->BackgroundPainter()->SetResource(Video);
  Bg->AddMasterOverride(mofBackground, false);
  // This getter does more than read: calling it is what creates, updates or removes the element
  // with the media title. The checks below therefore call it after each change and only then look
  // at "TITLE".
  EXPECT_EQ(S->GetMainTextElement(true), nullptr) << "not interactive: no media title";
  EXPECT_EQ(S->FindElementByUID(u"TITLE"), nullptr);

  Bg->SetStylePropertyValue(u"Background", u"Interactive", dtBoolean, Variant(true));
  ASSERT_TRUE(S->Interactive());
  TkvSlideElement* T = S->GetMainTextElement(true);
  ASSERT_NE(T, nullptr);
  EXPECT_EQ(T->UID(), u"TITLE");
  // Hidden is the mark of a title that follows the media. The later steps depend on it, since
  // making the element visible turns the same element into the user's.
  EXPECT_TRUE(T->Hidden());
  EXPECT_EQ(T->ElementStyleType(), estTitle);
  EXPECT_TRUE(T->IsMasterOverride(mofText));
  EXPECT_EQ(TextOf(T)->PlainText(), u"Sunrise");
  String Title, Content;
  int32_t Style = 0;
  S->GetMainText(Title, Content, Style);
  EXPECT_EQ(Title, u"Sunrise");

  Video->SetTitle(u"Sunset");
  EXPECT_EQ(S->GetMainTextElement(true), T) << "the same element takes the new title";
  EXPECT_EQ(TextOf(T)->PlainText(), u"Sunset");

  T->SetHidden(false);
  TextOf(T)->SetPlainText(u"Morning worship");
  Video->SetTitle(u"Dusk");
  // Called only for its effect on the title; the text must come through unchanged.
  S->GetMainTextElement(true);
  EXPECT_EQ(TextOf(T)->PlainText(), u"Morning worship") << "a visible title is the user's";

  Bg->SetStylePropertyValue(u"Background", u"Interactive", dtBoolean, Variant(false));
  // The element goes although it is visible and holds the user's text, because a scripture has no
  // title of its own. T is not used after this call.
  EXPECT_EQ(S->GetMainTextElement(true), nullptr);
  EXPECT_EQ(S->FindElementByUID(u"TITLE"), nullptr) << "a scripture slide loses its title";

  // A presentation's own title stays when its slide shows no interactive media.
  TkvSlide* Own = AddSlide(Make(ptPresentation));
  // This title has the same uid as the media title, and the slide shows no interactive media
  // either. Only the type of the presentation decides that it stays.
  AddText(Own, u"TITLE", u"Announcements");
  EXPECT_EQ(Own->GetMainTextElement(true)->UID(), u"TITLE");
  EXPECT_EQ(TextOf(Own->FindElementByUID(u"TITLE"))->PlainText(), u"Announcements");
}

// ---------------------------------------------------------------------------------------------
// Tokens on the prepare pass
// ---------------------------------------------------------------------------------------------

namespace {

void AddToken(TkvPresentation* P, const String& UID, const String& Name, TkvTokenType Type,
              const Variant& Value = Variant()) {
  // Value is optional: the clock and service tokens are added without one.
  TkvTokenItem Item;
  Item.UID = UID;
  Item.Name = Name;
  Item.TokenType = Type;
  Item.Value = Value;
  P->TokenData()->AddUpdate(Item);
}

// "Speaker: " and a span of the token.
TkvSlideElement* AddTokenText(TkvSlide* S, const String& UID, const String& TokenUID) {
  TkvSlideElement* E = TkvPresentationsLoaderOps::CreateTextElement(S, UID);
  TaeTextData Text;
  Text.AppendText(u"Speaker: ", nullptr);
  // The span starts out with the word "caption", so a text whose tokens have not been merged reads
  // "Speaker: caption".
  Text.AppendImmutable(itTagText, u"caption", TokenUID, nullptr);
  TextOf(E)->SetTextFromTextData(Text);
  return E;
}

std::string Shown(TkvSlideElement* E) { return UTF16ToUTF8(TextOf(E)->PlainText()); }

void MarkPrepared(TkvSlide* S) {
  // Marks each element and, where there is one, its foreground resource. Both are needed, as the
  // tests look at the flag of the resource to tell which text was merged again.
  for (int32_t I = 0; I < S->ElementCount(); ++I) {
    S->Elements(I)->SetPreparedTree(true);
    if (TkvShowResource* R = S->Elements(I)->ForegroundPainter()->Resource()) R->SetPrepared(true);
  }
}

}  // namespace

// Live, the pass fills the visible texts' spans with the values; a later value change is merged
// on the next pass even though the slide was prepared, and only into the text that shows the
// token; a hidden text is left alone.
TEST_F(SlideText, ThePreparePassMergesTheTokensThatChangedEvenOnAPreparedSlide) {
  TkvPresentation* P = Make(ptPresentation);
  TkvSlide* S = AddSlide(P);
  AddToken(P, u"SPEAKER", u"Speaker", ttText, Variant(String(u"Anna")));
  AddToken(P, u"HOST", u"Host", ttText, Variant(String(u"Carl")));
  // In display mode the spans show the token's value and not its name.
  P->TokenData()->SetEditMode(temDisplay);
  TkvSlideElement* Speaker = AddTokenText(S, u"SPEAKER_TEXT", u"SPEAKER");
  TkvSlideElement* Host = AddTokenText(S, u"HOST_TEXT", u"HOST");
  TkvSlideElement* Hidden = AddTokenText(S, u"HIDDEN_TEXT", u"SPEAKER");
  Hidden->SetHidden(true);

  S->PrepareSlide(false);
  EXPECT_EQ(Shown(Speaker), "Speaker: Anna");
  // The words before the span are the same in all three texts; only the value tells which token
  // was merged.
  EXPECT_EQ(Shown(Host), "Speaker: Carl");
  EXPECT_EQ(Shown(Hidden), "Speaker: caption");
  EXPECT_TRUE(TextOf(Speaker)->TokensInited());
  // The hidden text uses the same token as the first one, so it is the hidden flag alone that kept
  // it from being merged.
  EXPECT_FALSE(TextOf(Hidden)->TokensInited());

  MarkPrepared(S);
  ASSERT_TRUE(S->Prepared());
  // The value is changed with everything marked as prepared. The next pass must find the change
  // through the token data, since the slide itself gives no reason for work.
  EXPECT_TRUE(P->TokenData()->UpdateTokenValue(Variant(String(u"SPEAKER")), Variant(String(u"Ben"))));
  S->PrepareSlide(false);
  EXPECT_EQ(Shown(Speaker), "Speaker: Ben");
  EXPECT_FALSE(TextOf(Speaker)->Prepared()) << "merged, so rendered again";
  EXPECT_TRUE(TextOf(Host)->Prepared()) << "its token did not change";
  EXPECT_EQ(Shown(Hidden), "Speaker: caption");
}

// The fold-back clock and service-interval texts: their tokens take the formats the outputs'
// settings give (the defaults when empty), an empty text gets the token's tag in its style, a
// text of its own is kept, and a text not prepared is fitted into its corner.
TEST_F(SlideText, FoldBackClockTextsTakeTheirTokenAndFormat) {
  TkvPresentation* P = Make(ptSong);
  TkvPresentation* Global = P->Themes()->CreatePresentation(ptSongTheme);
  Global->SetUID(u"GLOBAL");
  SC.SetOutputSize(TRect(0, 0, 1920, 1080));
  // The tokens have to be there before the prepare pass, which looks for them under these uids to
  // fill the clock and the service information.
  AddToken(P, u"CLOCK", u"Clock", ttClock);
  AddToken(P, u"SERVICE_INTERVAL", u"Service", ttServiceAuto);
  // The first row leaves both formats empty and expects the defaults; the second gives both and
  // expects them unchanged, upper case included.
  struct Case {
    String ClockFormat, SIFormat;
    bool AllowOverRun;
    const char* WantClock;
    const char* WantSI;
  };
  const Case Cases[] = {
      {u"", u"", false, "hh:nn", "hh:nn{ss}"},
      {u"HH:NN", u"nn:ss", true, "HH:NN", "nn:ss"},
  };
  // The marker stands on both sides of a tag in the raw text, so the clock's tag is the marker,
  // "Clock" and the marker again, followed by the paragraph end.
  const String M(1, kaeObjectMarker);
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.WantClock);
    P->SetGlobalStylePropertyValue(u"P", u"FoldBack_Attributes", u"Clock_Format", dtStr, Variant(C.ClockFormat));
    P->SetGlobalStylePropertyValue(u"P", u"FoldBack_Attributes", u"SI_Format", dtStr, Variant(C.SIFormat));
    P->SetGlobalStylePropertyValue(u"P", u"FoldBack_Attributes", u"SI_Allow_Overrun", dtBoolean,
                                   Variant(C.AllowOverRun));
    // Each row uses a new slide, because the texts of the first are already filled and prepared.
    // The tokens belong to the presentation, so the second row has to overwrite the formats the
    // first one left.
    TkvSlide* S = AddSlide(P);
    S->CreateFoldBackResources();
    TkvSlideElement* Clock = S->FindElementByUID(u"FOLDBACK_CLOCK");
    TkvSlideElement* SI = S->FindElementByUID(u"FOLDBACK_SI");
    Clock->SetStylePropertyValue(TextStyleKey(401), u"Font_Name", dtStr, Variant(String(u"DejaVu Sans")));
    Clock->SetStylePropertyValue(TextStyleKey(401), u"Font_Size", dtNumeric, Variant(0.05));
    // The service text gets words of its own before the pass, while the clock's stays empty, so
    // one pass shows both outcomes.
    TextOf(SI)->SetPlainText(u"Starts soon");
    S->PrepareSlide(false);

    TkvTokenItem* ClockToken = P->TokenData()->FindTokenItem(u"CLOCK");
    TkvTokenItem* SIToken = P->TokenData()->FindTokenItem(u"SERVICE_INTERVAL");
    EXPECT_EQ(UTF16ToUTF8(ClockToken->Format), C.WantClock);
    // Stays false in the second row as well, where the setting is true: overrunning applies to the
    // service token only.
    EXPECT_FALSE(ClockToken->AllowOverRun);
    EXPECT_EQ(UTF16ToUTF8(SIToken->Format), C.WantSI);
    EXPECT_EQ(SIToken->AllowOverRun, C.AllowOverRun);
    // In the editor the clock's tag shows the token's name, in the clock's style.
    TaeTextData* Text = TextOf(Clock)->SharedData()->TextData();
    EXPECT_EQ(Text->TextSpan(1, Text->TextLength(), false), M + u"Clock" + M + u"\u2029");
    // Positions in the text count from 1, so this run is the tag itself, and it carries the uid of
    // its token.
    EXPECT_EQ(Text->GetRunAtPos(1)->TagGUID, u"CLOCK");
    EXPECT_EQ(Text->Paragraphs(0)->ParagraphAttributes().TemplateStyle(), 401);
    EXPECT_EQ(TextOf(SI)->PlainText(), u"Starts soon");
    // Fitted to the name and put in the top right corner (the default location 1).
    EXPECT_GT(Clock->Width(), 0.02f);
    EXPECT_LT(Clock->Width(), 0.5f);
    EXPECT_FLOAT_EQ(Clock->X(), 1 - Clock->Width());
    EXPECT_FLOAT_EQ(Clock->Y(), 0);
  }
}

// The presentation's tokens are rolled up from the presentations that hold its master slides,
// and theirs from their masters' first, once the theme connection asked for it: a token of the
// same uid is overwritten (keeping the presentation's row id), others are added.
TEST_F(SlideText, TokensRollUpFromTheMastersPresentationsWhenAskedTo) {
  TkvPresentation* P = Make(ptSong);
  TkvPresentation* Theme = new TkvPresentation(P->Themes(), ptSongTheme);
  Theme->SetUID(u"SONGS");
  TkvPresentation* Global = new TkvPresentation(P->Themes(), ptSongTheme);
  Global->SetUID(u"GLOBAL");
  // Links a slide to its theme and master on both sides. The two calls below build a chain of
  // three levels: S follows VERSE in Theme, and VERSE follows SONG in Global.
  auto Follow = [](TkvSlide* S, TkvPresentation* T, TkvSlide* Master) {
    S->SetThemeLow(T);
    S->SetMasterSlideLow(Master);
    Master->AddChildSlide(S);
  };
  TkvSlide* GlobalMaster = AddSlide(Global, u"SONG");
  TkvSlide* Verse = AddSlide(Theme, u"VERSE");
  Follow(Verse, Global, GlobalMaster);
  TkvSlide* S = AddSlide(P);
  Follow(S, Theme, Verse);

  AddToken(P, u"SPEAKER", u"Own", ttText, Variant(String(u"Anna")));
  // The row id is set to a value the theme's token does not have, so the check at the end can tell
  // a kept id from a copied one.
  P->TokenData()->FindTokenItem(u"SPEAKER")->RowID = 7;
  AddToken(Theme, u"SPEAKER", u"Theme's", ttText);
  AddToken(Global, u"CLOCK", u"Clock", ttClock);
  // Called without a request, this does nothing; the roll-up has to be asked for first.
  P->FixTokens();
  EXPECT_EQ(P->TokenData()->FindTokenItem(u"CLOCK"), nullptr) << "not asked for";

  Theme->WantFixTokens();  // a theme asks for its owner too
  EXPECT_TRUE(P->WantsFixTokens());
  // The prepare pass carries out the request and clears it on both presentations.
  S->PrepareSlide(false);
  EXPECT_FALSE(P->WantsFixTokens());
  EXPECT_FALSE(Theme->WantsFixTokens());
  ASSERT_NE(P->TokenData()->FindTokenItem(u"CLOCK"), nullptr) << "from the master's master";
  // The theme has the global's token too, which shows the order: Theme is completed from Global
  // first, and P then takes the token from Theme.
  ASSERT_NE(Theme->TokenData()->FindTokenItem(u"CLOCK"), nullptr);
  TkvTokenItem* Speaker = P->TokenData()->FindTokenItem(u"SPEAKER");
  EXPECT_EQ(Speaker->Name, u"Theme's");
  EXPECT_EQ(Speaker->RowID, 7);
  EXPECT_EQ(Global->TokenData()->FindTokenItem(u"SPEAKER"), nullptr) << "nothing goes down";
}

// ---------------------------------------------------------------------------------------------
// Pictures on a real context (llvmpipe)
// ---------------------------------------------------------------------------------------------

namespace {

constexpr int32_t PW = 1920, PH = 1080;

// A live controller that draws through the test renderer. The target, the actual target and the
// output all have the same size, so a fraction of the slide is the same fraction of the picture:
// 0.9 of the height is row 972.
class TPictureController : public lmrtest::TTestShowController {
 public:
  explicit TPictureController(lmrtest::TTestRenderer* Renderer) : TTestShowController(Renderer) {
    FPresentationList = new TkvPresentationList(this);
    FTargetSize = FActualTargetSize = TRect(0, 0, PW, PH);
    FDisplayMode = dmLive;
    RendererContext()->Resize(float(PW), float(PH), 1);
    RendererContext()->GetDims()->SetOutputSize(TkvVectorRectF(TPointF(0, 0), float(PW), float(PH)));
    SetOutputSize(FTargetSize);
  }
  // The list was created with this controller as its owner argument, so it is deleted here, while
  // the base class is still whole.
  ~TPictureController() override { delete FPresentationList; }
  TkvPresentationList* List() const { return FPresentationList; }
};

class TextPictures : public ::testing::Test {
 protected:
  // A failed assertion in SetUp keeps the test body from running, so no test draws without a
  // context.
  void SetUp() override { ASSERT_TRUE(Renderer.FContext); }
  // The slide prepared and painted on black.
  std::vector<uint32_t> Picture(TkvSlide* S, const char* Name) {
    S->PrepareSlide(false);
    std::vector<uint32_t> Px = Renderer.Render(PW, PH, 0xFF000000, [&] { S->Paint(false, 0); });
    namespace fs = std::filesystem;
    const fs::path Dir = fs::path(LMR_TEST_BINARY_DIR) / "test-output" / "model";
    fs::create_directories(Dir);
    TBitmapSurface Out(PW, PH);
    // Copied row by row through Scanline, because a row of the surface may be longer in memory
    // than its pixels.
    for (int32_t Y = 0; Y < PH; ++Y) std::memcpy(Out.Scanline(Y), &Px[size_t(Y) * size_t(PW)], size_t(PW) * 4);
    EXPECT_TRUE(TBitmapCodecManager::SaveToFile(UTF8ToUTF16((Dir / Name).string()), Out.Data()));
    return Px;
  }
  // Rows from Top to Bottom (exclusive) that hold ink (white text on black).
  static int32_t InkRows(const std::vector<uint32_t>& Px, int32_t Top, int32_t Bottom) {
    // Tests the middle colour byte of each pixel and leaves a row at its first bright one, so the
    // result counts rows and not pixels. Faint edge pixels of 128 or less do not count.
    int32_t N = 0;
    for (int32_t Y = Top; Y < Bottom; ++Y)
      for (int32_t X = 0; X < PW; ++X)
        if (((Px[size_t(Y) * PW + X] >> 8) & 0xFF) > 128) {
          ++N;
          break;
        }
    return N;
  }
  // Fixes the font and a white colour for one style. The white matters, as InkRows looks for
  // bright pixels on black.
  static void DejaVu(TkvSlideElement* E, int32_t Style, double Size) {
    E->SetStylePropertyValue(TextStyleKey(Style), u"Font_Name", dtStr, Variant(String(u"DejaVu Sans")));
    E->SetStylePropertyValue(TextStyleKey(Style), u"Font_Size", dtNumeric, Variant(Size));
    E->SetStylePropertyValue(TextStyleKey(Style), u"Font_Color", dtInt, Variant(0xFFFFFF));
  }

  // The renderer is declared before the controller that holds a pointer to it, so it is built
  // first and destroyed last.
  lmrtest::TTestRenderer Renderer;
  TPictureController SC{&Renderer};
};

}  // namespace

// Two verses of one master at one common size above the copyright line, which pushes them up.
TEST_F(TextPictures, SongLyricsAtOneSizeAboveTheCopyright) {
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  P->SetTitle(u"Amazing Grace");
  P->SetAuthor(u"John Newton");
  P->SetCopyright(u"Public domain");
  auto* Theme = new TkvPresentation(P->Themes(), ptSongTheme);
  Theme->SetUID(u"SONGS");
  TkvSlide* Master = AddSlide(Theme, u"VERSE");
  std::vector<TkvSlide*> Slides;
  std::vector<TkvSlideElement*> Songs;
  // Takes the first two verses, with one and two paragraphs, so a common size has to be found for
  // texts of different length.
  for (size_t V = 0; V < 2; ++V) {
    TkvSlide* S = AddSlide(P);
    S->SetThemeLow(Theme);
    S->SetMasterSlideLow(Master);
    Master->AddChildSlide(S);
    TkvSlideElement* E = TkvPresentationsLoaderOps::CreateTextElement(S, u"CONTENT_SONG");
    E->SetPositionLow(0.05f, 0.05f, 0.9f, 0.85f);
    E->SetTextAutoSize(tasText);
    E->SetNormalizeText(true);
    std::vector<std::pair<int32_t, String>> Paras;
    for (const String& L : Verses[V]) Paras.push_back({101, L});
    TextOf(E)->SetTextFromTextData(*Doc(Paras));
    DejaVu(E, 101, 0.2);
    TkvSlideElement* C = AddText(S, u"COPYRIGHT", u"");
    C->SetElementStyleType(estCopyright);
    C->SetPositionLow(0, 0.9f, 1, 0.1f);
    DejaVu(C, 103, 0.03);
    S->UpdateCopyrightInfo();
    Slides.push_back(S);
    Songs.push_back(E);
  }
  int32_t Min = 0, Max0 = 0, Max1 = 0;
  // One call on the first slide must size the second as well, before the second is ever prepared.
  Slides[0]->AutoSizeTextElements();
  TextOf(Songs[0])->SharedData()->TextData()->GetFontSizeIntMinMax(Min, Max0);
  TextOf(Songs[1])->SharedData()->TextData()->GetFontSizeIntMinMax(Min, Max1);
  EXPECT_NEAR(Max0, Max1, 1) << "one size across the master's slides";
  const std::vector<uint32_t> Px = Picture(Slides[1], "text-song.png");
  // The limits are pixel rows: 0.9 of 1080 is 972, 0.85 is 918 and 0.86 is cut to 928. The last
  // check therefore wants rows 928 to 971 black.
  EXPECT_GT(InkRows(Px, int32_t(PH * 0.9), PH), 10) << "the copyright line";
  EXPECT_GT(InkRows(Px, 0, int32_t(PH * 0.85)), 200) << "the lyrics";
  EXPECT_EQ(InkRows(Px, int32_t(PH * 0.86), int32_t(PH * 0.9)), 0) << "the lyrics stay above the pushed margin";
}

// A fold-back slide's next-item line along the bottom: "..." and the next slide's text.
TEST_F(TextPictures, TheFoldBackNextItemLine) {
  InitWordWrapUtilsLinux();
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  TkvSlide* S = AddSlide(P);
  TkvSlide* After = AddSlide(P);
  AddText(After, u"CONTENT_SONG", u"Amazing grace how sweet the sound");
  S->CreateFoldBackResources();
  TkvSlideElement* Next = S->FindElementByUID(u"NEXT_SLIDE");
  ASSERT_NE(Next, nullptr);
  Next->SetPositionLow(0, 0.9f, 1, 0.1f);
  DejaVu(Next, 400, 0.05);
  // The clock and the service information are hidden so that the next-item line is the only ink;
  // the last check wants every row above 972 black.
  for (const char16_t* UID : {u"FOLDBACK_CLOCK", u"FOLDBACK_SI"}) S->FindElementByUID(UID)->SetHidden(true);
  S->UpdateFoldBackNextItem(u"Offering", 0);
  // At the full width the text fits on one line and is not cut. "Offering" is not used, because
  // another slide follows.
  EXPECT_EQ(TextOf(Next)->PlainText(), u"...Amazing grace how sweet the sound");
  const std::vector<uint32_t> Px = Picture(S, "text-foldback.png");
  EXPECT_GT(InkRows(Px, int32_t(PH * 0.9), PH), 10);
  EXPECT_EQ(InkRows(Px, 0, int32_t(PH * 0.9)), 0);
}
