// The themes built in code: each kind's slides, elements, rectangles, overrides, colours and
// tokens, with and without a controller; the sample texts of ThemeContextChanged; the options
// pictures beside the program; and the presentation and fold-back themes painted on llvmpipe.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FMX.Codecs.h"
#include "FMX.Surfaces.h"
#include "KV.AdvEditTextData.h"
#include "KV.Context.h"
#include "LM.PresentationsThemes.h"
#include "LM.SlideElementColor.h"
#include "LM.SlideElementImage.h"
#include "LM.SlideElementText.h"
#include "LM.TokenData.h"
#include "ModelTestSupport.h"
#include "TestShowController.h"

namespace {

using lmrtest::TModelController;
using lmrtest::TTestRenderer;
using lmrtest::TTestShowController;

std::string U8(const String& S) { return UTF16ToUTF8(S); }

// One line per slide: uid, title, its theme link and master, then its elements in order
// ("-h" when hidden).
std::string Describe(TkvPresentation* P) {
  std::string R;
  for (int32_t I = 0; I < P->SlideCount(); ++I) {
    TkvSlide* S = P->Slides(I);
    // A line such as "SONG(Song,self,MASTER,m=MASTER):" reads: uid, title, the theme is P itself,
    // the uid of the theme slide, and the uid of the master slide. Parts that a slide lacks are
    // left out, so "MASTER(Master):" is a slide with neither theme nor master.
    R += U8(S->UID()) + "(" + U8(S->Title()) +
         (S->Theme() == P ? ",self"
          : S->Theme()    ? ",other"
                          : "") +
         (S->ThemeSlideUID().empty() ? "" : "," + U8(S->ThemeSlideUID())) +
         (S->MasterSlide() ? ",m=" + U8(S->MasterSlide()->UID()) : "") + "):";
    for (int32_t J = 0; J < S->ElementCount(); ++J) {
      TkvSlideElement* E = S->Elements(J);
      R += " " + U8(E->UID()) + (E->Hidden() ? "-h" : "");
    }
    R += "\n";
  }
  return R;
}

// Gives null when either the slide or the element is missing, so a test has to assert the result
// before it reads from it.
TkvSlideElement* Find(TkvPresentation* P, const String& Slide, const String& Element) {
  TkvSlide* S = P->FindSlideByUID(Slide);
  return S ? S->FindElementByUID(Element) : nullptr;
}

// Looks at the element's own resource only. Null can mean no element, no resource of its own or a
// resource that is not text; the tests use it to show that a sample has not been filled in yet.
TkvTextResource* TextOf(TkvSlideElement* E) {
  return E ? dynamic_cast<TkvTextResource*>(E->ForegroundPainter()->OwnResource()) : nullptr;
}

// The paragraphs of a text: "<list level>:" then each run as "<template style>[<text>]".
std::vector<std::string> Runs(TkvSlideElement* E) {
  std::vector<std::string> Out;
  TkvTextResource* T = TextOf(E);
  if (!T) return Out;
  // The text data is read only between the lock and the unlock below; the lines are copied into
  // Out, so nothing returned points into it.
  TaeTextData* D = T->LockTextData();
  for (int32_t I = 0; I < D->ParagraphCount(); ++I) {
    TaeRawParagraph* P = D->Paragraphs(I);
    const TaeTextRunAttributeList& L = P->RunAttributeList();
    std::string Line = std::to_string(P->ParagraphAttributes().ListLevel()) + ":";
    for (int32_t R = 0; R < L.RunCount(); ++R) {
      const int32_t From = L.GetRunOffset(R);
      // Run offsets count from 1 and a run ends where the next begins; the last one ends just past
      // the text. With offsets 1 and 4 in a text of 5, the pieces are substr(0, 3) and substr(3,
      // 2).
      const int32_t To = R + 1 < L.RunCount() ? L.GetRunOffset(R + 1) : P->TextLength() + 1;
      const TaeTextRunAttributes* Run = L.GetRunPtr(R);
      String Piece = P->Text().substr(size_t(From - 1), size_t(To - From));
      // The separator that closes a paragraph is dropped from the output. A run that holds nothing
      // else still appears, with empty brackets, which is where the "401[]" after the clock tag
      // comes from.
      if (!Piece.empty() && Piece.back() == kaeParaSeparator) Piece.pop_back();
      Line += std::to_string(Run->Attributes->TemplateStyle()) + "[" + U8(Piece) + "]";
      // A run that stands for a token gets "#" and the token's uid after its text, so a tag can be
      // told from plain text with the same caption.
      if (!Run->TagGUID.empty()) Line += "#" + U8(Run->TagGUID);
    }
    Out.push_back(Line);
  }
  T->UnLockTextData();
  return Out;
}

// A controller of a 1920 x 1080 output.
using TWideController = lmrtest::TFullHDModelController;

// One row for each theme kind. Slides is compared with the whole output of Describe, so the order
// of slides and elements, the links and the hidden marks are all fixed by this one text.
struct TKindCase {
  TkvThemeType Kind;
  TkvPresentationType Type;
  const char* UID;  // nullptr: a fresh identifier
  const char* Title;
  const char* Slides;
};

// The global, song, scripture and presentation kinds start with a MASTER slide, and their other
// slides link back to it within the same theme. The options and display kinds have no master:
// their slides stand alone, which is why they show neither "self" nor "m=".
const TKindCase KindCases[] = {
    {ttLiveGlobals, ptTheme, "GLOBAL", "Global",
     "MASTER(Master): BACKGROUND AUDIO CONTENT\n"
     "SONG(Song,self,MASTER,m=MASTER): BACKGROUND AUDIO CONTENT_SONG COPYRIGHT\n"
     "SCRIPTURE(Scripture,self,MASTER,m=MASTER): BACKGROUND AUDIO CONTENT_SCRIPTURE\n"
     "PRESENTATION(Presentation,self,MASTER,m=MASTER): BACKGROUND AUDIO TITLE SUBTITLE CONTENT_PRESENTATION\n"},
    {ttAltGlobals, ptTheme, "GLOBAL", "Global",
     "MASTER(Master): BACKGROUND AUDIO CONTENT\n"
     "SONG(Song,self,MASTER,m=MASTER): BACKGROUND AUDIO CONTENT_SONG COPYRIGHT\n"
     "SCRIPTURE(Scripture,self,MASTER,m=MASTER): BACKGROUND AUDIO CONTENT_SCRIPTURE\n"
     "PRESENTATION(Presentation,self,MASTER,m=MASTER): BACKGROUND AUDIO TITLE SUBTITLE CONTENT_PRESENTATION\n"},
    // The slides take the master's lines first, in its order, their own content after.
    {ttFoldBackGlobals, ptFoldBack, "GLOBAL", "Global",
     "MASTER(Master): BACKGROUND AUDIO CONTENT NEXT_SLIDE FOLDBACK_CLOCK FOLDBACK_SI-h\n"
     "SONG(Song,self,MASTER,m=MASTER): BACKGROUND AUDIO CONTENT_SONG NEXT_SLIDE FOLDBACK_CLOCK FOLDBACK_SI-h\n"
     "SCRIPTURE(Scripture,self,MASTER,m=MASTER): BACKGROUND AUDIO CONTENT_SCRIPTURE NEXT_SLIDE FOLDBACK_CLOCK "
     "FOLDBACK_SI-h\n"
     "PRESENTATION(Presentation,self,MASTER,m=MASTER): BACKGROUND AUDIO NEXT_SLIDE FOLDBACK_CLOCK FOLDBACK_SI-h "
     "FOLDBACK_TARGET\n"},
    {ttNurseryGlobals, ptTheme, "GLOBAL", "Global", "MASTER(Master): BACKGROUND AUDIO NURSERY_ALERT\n"},
    {ttMessageGlobals, ptTheme, "GLOBAL", "Global", "MASTER(Master): BACKGROUND AUDIO MESSAGE_ALERT\n"},
    {ttSongTheme, ptSongTheme, "BLANK", "Blank",
     "MASTER(Master): BACKGROUND AUDIO CONTENT_SCRIPTURE-h CONTENT_SONG COPYRIGHT\n"},
    {ttScriptureTheme, ptScriptureTheme, "BLANK", "Blank", "MASTER(Master): BACKGROUND AUDIO CONTENT_SCRIPTURE\n"},
    {ttPresentationTheme, ptPresentationTheme, "BLANK", "Blank",
     "MASTER(Master): BACKGROUND AUDIO TITLE SUBTITLE CONTENT_PRESENTATION CONTENT_SCRIPTURE-h\n"
     "TITLE(Title,self,MASTER,m=MASTER): BACKGROUND AUDIO TITLE SUBTITLE\n"
     "TITLE_CONTENT(Title & Content,self,MASTER,m=MASTER): BACKGROUND AUDIO TITLE CONTENT_PRESENTATION\n"
     "CONTENT(Content Only,self,MASTER,m=MASTER): BACKGROUND AUDIO CONTENT_PRESENTATION\n"
     "BLANK(Blank,self,MASTER,m=MASTER): BACKGROUND AUDIO\n"
     "SCRIPTURE(Scripture,self,MASTER,m=MASTER): BACKGROUND AUDIO CONTENT_SCRIPTURE\n"},
    {ttLiveOptions, ptTheme, "BLANK", "Blank",
     "SONG(Song): BACKGROUND AUDIO CONTENT_SONG COPYRIGHT\n"
     "SCRIPTURE(Scripture): BACKGROUND AUDIO CONTENT_SCRIPTURE\n"
     "PRESENTATION(Presentation): BACKGROUND AUDIO TITLE SUBTITLE CONTENT_PRESENTATION\n"
     "TRANSITION1(Song): BACKGROUND AUDIO CONTENT_SONG COPYRIGHT\n"},
    {ttAltOptions, ptTheme, "BLANK", "Blank",
     "SONG(Song): BACKGROUND AUDIO CONTENT_SONG COPYRIGHT\n"
     "SCRIPTURE(Scripture): BACKGROUND AUDIO CONTENT_SCRIPTURE\n"
     "PRESENTATION(Presentation): BACKGROUND AUDIO TITLE SUBTITLE CONTENT_PRESENTATION\n"
     "TRANSITION1(Song): BACKGROUND AUDIO CONTENT_SONG COPYRIGHT\n"},
    {ttFoldBackOptions, ptTheme, "BLANK", "Blank",
     "SONG(Song): BACKGROUND AUDIO CONTENT_SONG NEXT_SLIDE FOLDBACK_CLOCK FOLDBACK_SI\n"
     "SCRIPTURE(Scripture): BACKGROUND AUDIO CONTENT_SCRIPTURE NEXT_SLIDE FOLDBACK_CLOCK FOLDBACK_SI\n"
     "PRESENTATION(Presentation): BACKGROUND AUDIO FOLDBACK_TARGET NEXT_SLIDE FOLDBACK_CLOCK FOLDBACK_SI\n"},
    {ttNurseryOptions, ptTheme, "BLANK", "Blank", "NURSERY_ALERT(Nursery Alert): BACKGROUND AUDIO NURSERY_ALERT\n"},
    {ttMessageOptions, ptTheme, "BLANK", "Blank", "MESSAGE_ALERT(Message Alert): BACKGROUND AUDIO MESSAGE_ALERT\n"},
    {ttNurseryDisplay, ptNursery, nullptr, "Blank", "NURSERY_ALERT(Nursery Alert): BACKGROUND AUDIO NURSERY_ALERT\n"},
    {ttMessageDisplay, ptMessage, nullptr, "Blank", "MESSAGE_ALERT(Message Alert): BACKGROUND AUDIO MESSAGE_ALERT\n"},
};

// What every kind shares, built through its class reference.
void CheckKind(const TKindCase& C, TlmThemeBaseType* T) {
  SCOPED_TRACE(int(C.Kind));
  EXPECT_EQ(T->ThemeType(), C.Kind);
  EXPECT_EQ(T->PresentationType(), C.Type);
  // A fresh identifier cannot be known in advance, so the check is that it is not empty and not
  // one of the two fixed names.
  if (C.UID)
    EXPECT_EQ(U8(T->UID()), C.UID);
  else
    EXPECT_TRUE(T->UID() != u"GLOBAL" && T->UID() != u"BLANK" && !T->UID().empty()) << U8(T->UID());
  EXPECT_EQ(U8(T->Title()), C.Title);
  EXPECT_EQ(Describe(T), C.Slides);
  EXPECT_EQ(T->RevUID(), u"6.0.7");
  EXPECT_EQ(T->ThumbDesiredRev(), 1);
  // Building the slides must not leave the theme in its loading state; ThemeContextChanged is held
  // to the same rule further down.
  EXPECT_FALSE(T->Loading());
  EXPECT_TRUE(TlmThemeBase::IsValidTheme(T));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The kinds
// ---------------------------------------------------------------------------------------------

TEST(Themes, EachKindBuildsItsSlidesAndElementsInOrderWithAndWithoutAController) {
  for (const TKindCase& C : KindCases) {
    TlmThemeClass Class = ThemeClassOf(C.Kind);
    // Stops here for a kind without a class, since the next statement calls through Class.
    ASSERT_NE(Class, nullptr);
    // Without a controller there is no list to own the theme, so the caller has to free it.
    std::unique_ptr<TlmThemeBaseType> Free(Class(nullptr));
    EXPECT_EQ(Free->Owner(), nullptr);
    CheckKind(C, Free.get());

    // For a controller the theme joins its list, which frees it.
    TModelController SC;
    TlmThemeBaseType* Listed = Class(&SC);
    EXPECT_EQ(Listed->Owner(), SC.List());
    // The controller is made anew for each kind, so its list must hold exactly the theme just
    // built.
    ASSERT_EQ(SC.List()->Count(), 1);
    EXPECT_EQ(SC.List()->Items(0), Listed);
    CheckKind(C, Listed);
  }
  // Stored ordinals outside the table name no class.
  EXPECT_EQ(ThemeClassOf(-1), nullptr);
  EXPECT_EQ(ThemeClassOf(ThemeTypeCount), nullptr);
}

TEST(Themes, DisplaysGetFreshUIDsWhileOptionsThemesShareBlank) {
  // A display's uid identifies one instance. An options theme's uid is a constant shared by all of
  // its kind, so it cannot be used to tell two of them apart.
  std::unique_ptr<TlmThemeBaseType> D1(TlmNurseryDisplay::Create(nullptr)), D2(TlmNurseryDisplay::Create(nullptr));
  std::unique_ptr<TlmThemeBaseType> M1(TlmMessageDisplay::Create(nullptr));
  EXPECT_NE(D1->UID(), D2->UID());
  EXPECT_NE(D1->UID(), M1->UID());
  std::unique_ptr<TlmThemeBaseType> O1(TlmLiveOptionsTheme::Create(nullptr)), O2(TlmLiveOptionsTheme::Create(nullptr));
  EXPECT_EQ(O1->UID(), u"BLANK");
  EXPECT_EQ(O2->UID(), u"BLANK");
}

// Rectangles in fractions of the slide: the vertical margin is the horizontal one (0.02) in
// pixels of the output's aspect, 1.3333 without a controller.
TEST(Themes, RectanglesKeepEqualMarginsInPixelsOfTheOutput) {
  struct TRect4 {
    float X, Y, W, H;
  };
  // The expected numbers follow from v. For the presentation slide at 4:3 the subtitle starts at v
  // + 0.15 + v = 0.203332, the content at 0.203332 + 0.075 + v = 0.304998, and its height is 1 -
  // 0.304998 - v = 0.668336. With v = 0.035556 the same sums give 0.221112, 0.331668 and 0.632776.
  // The width 0.96 is 1 minus two margins of 0.02.
  struct TCase {
    TkvThemeType Kind;
    const char16_t* Slide;
    const char16_t* Element;
    TRect4 At43;   // without a controller (v = 0.026666)
    TRect4 At169;  // on a 1920 x 1080 controller (v = 0.035556)
  } Cases[] = {
      {ttLiveGlobals, u"PRESENTATION", u"TITLE", {0.02f, 0.026666f, 0.96f, 0.15f}, {0.02f, 0.035556f, 0.96f, 0.15f}},
      {ttLiveGlobals,
       u"PRESENTATION",
       u"SUBTITLE",
       {0.02f, 0.203332f, 0.96f, 0.075f},
       {0.02f, 0.221112f, 0.96f, 0.075f}},
      {ttLiveGlobals,
       u"PRESENTATION",
       u"CONTENT_PRESENTATION",
       {0.02f, 0.304998f, 0.96f, 0.668336f},
       {0.02f, 0.331668f, 0.96f, 0.632776f}},
      {ttLiveGlobals, u"SONG", u"COPYRIGHT", {0, 0.92f, 1, 0.08f}, {0, 0.92f, 1, 0.08f}},
      {ttPresentationTheme, u"TITLE", u"TITLE", {0.02f, 0.33f, 0.96f, 0.15f}, {0.02f, 0.33f, 0.96f, 0.15f}},
      {ttPresentationTheme,
       u"TITLE",
       u"SUBTITLE",
       {0.02f, 0.506666f, 0.96f, 0.075f},
       {0.02f, 0.515556f, 0.96f, 0.075f}},
      {ttPresentationTheme,
       u"TITLE_CONTENT",
       u"CONTENT_PRESENTATION",
       {0.02f, 0.203332f, 0.96f, 0.770002f},
       {0.02f, 0.221112f, 0.96f, 0.743332f}},
      {ttPresentationTheme,
       u"CONTENT",
       u"CONTENT_PRESENTATION",
       {0.02f, 0.026666f, 0.96f, 0.946668f},
       {0.02f, 0.035556f, 0.96f, 0.928888f}},
      {ttPresentationTheme, u"MASTER", u"CONTENT_SCRIPTURE", {0, 0, 1, 1}, {0, 0, 1, 1}},
      {ttFoldBackGlobals, u"MASTER", u"NEXT_SLIDE", {0, 0.91f, 1, 0.09f}, {0, 0.91f, 1, 0.09f}},
      {ttFoldBackGlobals, u"SONG", u"FOLDBACK_CLOCK", {0.76f, 0, 0.24f, 0.09f}, {0.76f, 0, 0.24f, 0.09f}},
      {ttFoldBackOptions, u"SCRIPTURE", u"FOLDBACK_SI", {0, 0, 0.24f, 0.09f}, {0, 0, 0.24f, 0.09f}},
      {ttFoldBackOptions, u"PRESENTATION", u"FOLDBACK_TARGET", {0, 0, 1, 1}, {0, 0, 1, 1}},
      {ttNurseryGlobals, u"MASTER", u"NURSERY_ALERT", {1, 0, 0, 0.09f}, {1, 0, 0, 0.09f}},
      {ttMessageDisplay, u"MESSAGE_ALERT", u"MESSAGE_ALERT", {1, 0, 0, 0.09f}, {1, 0, 0, 0.09f}},
  };
  TWideController SC;
  // The aspect is the value rounded to four places, not the exact 16/9, and the expected margin
  // comes from it: 0.02 * 1.7778 = 0.035556.
  ASSERT_NEAR(SC.OutputAspect(), 1.7778, 1e-9);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(U8(C.Slide) + "/" + U8(C.Element) + " of kind " + std::to_string(int(C.Kind)));
    std::unique_ptr<TlmThemeBaseType> Free(ThemeClassOf(C.Kind)(nullptr));
    // The themes made for the controller pile up in its list during the loop. Equal uids among
    // them do no harm, because Find searches within one theme and not the list.
    TlmThemeBaseType* Listed = ThemeClassOf(C.Kind)(&SC);
    for (auto [T, R] : {std::pair{static_cast<TkvPresentation*>(Free.get()), C.At43},
                        std::pair{static_cast<TkvPresentation*>(Listed), C.At169}}) {
      TkvSlideElement* E = Find(T, C.Slide, C.Element);
      ASSERT_NE(E, nullptr);
      // The positions are floats and the expected values are rounded to six places, so they are
      // compared within two millionths of the slide.
      EXPECT_NEAR(E->X(), R.X, 2e-6);
      EXPECT_NEAR(E->Y(), R.Y, 2e-6);
      EXPECT_NEAR(E->Width(), R.W, 2e-6);
      EXPECT_NEAR(E->Height(), R.H, 2e-6);
    }
  }
}

TEST(Themes, OverridesHiddenStateTypesAndColoursOfTheElements) {
  // The three sets of overrides that occur in nearly all rows. An override says that the element
  // uses its own value for that part instead of the one from its master.
  const TkvMasterOverrides None{}, Dims{mofDims}, DimsBack{mofDims, mofBackground};
  // The rows compare the same line in different places, since its overrides depend on the theme
  // kind and on whether it sits on the master or on a slide: NEXT_SLIDE overrides two parts on the
  // fold-back master and nothing on the song slide.
  struct TCase {
    TkvThemeType Kind;
    const char16_t* Slide;
    const char16_t* Element;
    TkvMasterOverrides Overrides;
    bool Hidden;
    TColor Background;  // clNone: no background resource of its own
  } Cases[] = {
      // The fold-back master's lines have their own dims and dark grey backgrounds; the slides'
      // lines follow the master.
      {ttFoldBackGlobals, u"MASTER", u"NEXT_SLIDE", DimsBack, false, TColor(5329233)},
      {ttFoldBackGlobals, u"MASTER", u"FOLDBACK_CLOCK", DimsBack, false, TColor(5329233)},
      {ttFoldBackGlobals, u"MASTER", u"FOLDBACK_SI", DimsBack, true, TColor(5329233)},
      {ttFoldBackGlobals, u"MASTER", u"CONTENT", Dims, false, clNone},
      {ttFoldBackGlobals, u"SONG", u"NEXT_SLIDE", None, false, clNone},
      {ttFoldBackGlobals, u"SCRIPTURE", u"FOLDBACK_CLOCK", Dims, false, clNone},
      {ttFoldBackGlobals, u"PRESENTATION", u"FOLDBACK_TARGET", Dims, false, clNone},
      {ttFoldBackOptions, u"SONG", u"NEXT_SLIDE", None, false, clNone},
      {ttFoldBackOptions, u"SONG", u"FOLDBACK_SI", Dims, false, clNone},
      // The global kinds give every element its dims, the copyright too.
      {ttLiveGlobals, u"SONG", u"COPYRIGHT", Dims, false, clNone},
      {ttAltGlobals, u"SCRIPTURE", u"CONTENT_SCRIPTURE", Dims, false, clNone},
      {ttNurseryGlobals, u"MASTER", u"NURSERY_ALERT", DimsBack, false, TColor(255)},
      {ttMessageGlobals, u"MASTER", u"MESSAGE_ALERT", DimsBack, false, TColor(255)},
      // Elsewhere the copyright and next-item lines have none, nor anything of the alert options.
      {ttSongTheme, u"MASTER", u"COPYRIGHT", None, false, clNone},
      {ttSongTheme, u"MASTER", u"CONTENT_SCRIPTURE", Dims, true, clNone},
      {ttSongTheme, u"MASTER", u"CONTENT_SONG", Dims, false, clNone},
      {ttLiveOptions, u"TRANSITION1", u"COPYRIGHT", TkvMasterOverrides{mofText}, false, clNone},
      {ttLiveOptions, u"SONG", u"COPYRIGHT", None, false, clNone},
      {ttNurseryOptions, u"NURSERY_ALERT", u"NURSERY_ALERT", None, false, clNone},
      {ttMessageOptions, u"MESSAGE_ALERT", u"MESSAGE_ALERT", None, false, clNone},
      {ttNurseryDisplay, u"NURSERY_ALERT", u"NURSERY_ALERT", Dims, false, clNone},
      // The master's scripture stays hidden in a presentation theme, its scripture slide's shows.
      {ttPresentationTheme, u"MASTER", u"CONTENT_SCRIPTURE", Dims, true, clNone},
      {ttPresentationTheme, u"SCRIPTURE", u"CONTENT_SCRIPTURE", Dims, false, clNone},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(U8(C.Slide) + "/" + U8(C.Element) + " of kind " + std::to_string(int(C.Kind)));
    std::unique_ptr<TlmThemeBaseType> T(ThemeClassOf(C.Kind)(nullptr));
    TkvSlideElement* E = Find(T.get(), C.Slide, C.Element);
    ASSERT_NE(E, nullptr);
    EXPECT_TRUE(E->MasterOverrides() == C.Overrides);
    EXPECT_EQ(E->Hidden(), C.Hidden);
    // Only a resource of the element's own counts. A slide's line may well be painted on the
    // master's grey and still give null here, which is what clNone stands for in the table.
    auto* Colour = dynamic_cast<TkvColorResource*>(E->BackgroundPainter()->OwnResource());
    if (C.Background == clNone) {
      EXPECT_EQ(Colour, nullptr);
    } else {
      ASSERT_NE(Colour, nullptr);
      // 5329233 is 0x515151, which is 81 in each channel, the value the painted test at the end
      // reads back from the picture.
      EXPECT_EQ(Colour->Color(), C.Background);
    }
  }
  // Element and style types of the fold-back content and lines.
  std::unique_ptr<TlmThemeBaseType> F(TlmFoldBackGlobalTheme::Create(nullptr));
  // FOLDBACK_TARGET is the one row here that is not a text element. The master's CONTENT has the
  // default style, while the slides' content elements carry the style of their kind.
  const struct {
    const char16_t* Slide;
    const char16_t* Element;
    TkvSlideElementType Type;
    TkvSlideElementStyleType Style;
  } Types[] = {{u"PRESENTATION", u"FOLDBACK_TARGET", etFoldBackTarget, estFoldBack},
               {u"SONG", u"CONTENT_SONG", etText, estSong},
               {u"SCRIPTURE", u"NEXT_SLIDE", etText, estFoldBackNextItem},
               {u"MASTER", u"FOLDBACK_CLOCK", etText, estFoldBackClock},
               {u"MASTER", u"FOLDBACK_SI", etText, estFoldBackSI},
               {u"MASTER", u"CONTENT", etText, estDefault}};
  for (const auto& C : Types) {
    TkvSlideElement* E = Find(F.get(), C.Slide, C.Element);
    ASSERT_NE(E, nullptr) << U8(C.Element);
    EXPECT_EQ(E->ElementType(), C.Type) << U8(C.Element);
    EXPECT_EQ(E->ElementStyleType(), C.Style) << U8(C.Element);
  }
}

TEST(Themes, TheFoldBackKindsCarryTheClockAndServiceIntervalTokens) {
  // The live globals are the counterexample: they have no fold-back lines and must not carry the
  // tokens.
  for (TkvThemeType Kind : {ttFoldBackGlobals, ttFoldBackOptions, ttLiveGlobals}) {
    SCOPED_TRACE(int(Kind));
    std::unique_ptr<TlmThemeBaseType> T(ThemeClassOf(Kind)(nullptr));
    TkvTokenData* Tokens = T->TokenData();
    // The items are looked up and read while the token data is locked, and the pointers are not
    // used after the unlock.
    Tokens->LockData();
    TkvTokenItem* Clock = Tokens->FindTokenItem(u"CLOCK");
    TkvTokenItem* Interval = Tokens->FindTokenItem(u"SERVICE_INTERVAL");
    if (Kind == ttLiveGlobals) {
      EXPECT_EQ(Clock, nullptr);
      EXPECT_EQ(Interval, nullptr);
    } else {
      ASSERT_NE(Clock, nullptr);
      ASSERT_NE(Interval, nullptr);
      EXPECT_EQ(Clock->Name, u"CLOCK");
      EXPECT_EQ(Clock->TokenType, ttClock);
      EXPECT_EQ(Clock->Format, u"hh:nn");
      // The token is found by its uid with an underscore, but its name has a blank. The name is
      // what appears as the caption inside the tag, as the next-item test shows.
      EXPECT_EQ(Interval->Name, u"SERVICE INTERVAL");
      EXPECT_EQ(Interval->TokenType, ttServiceAuto);
      EXPECT_EQ(Interval->Format, u"hh:nn{ss}");
    }
    Tokens->UnLockData();
  }
}

// ---------------------------------------------------------------------------------------------
// Sample texts
// ---------------------------------------------------------------------------------------------

const std::vector<std::string> SongSample = {"0:102[verse\u00A01]", "0:101[song text line one]",
                                             "0:101[song text line two]", "0:101[song text line three]",
                                             "0:101[song text line four]"};
// Written in the notation of Runs. Both verses stand in one paragraph, where style 203 marks the
// verse numbers and 201 the text; the reference follows as a second paragraph in style 202. The
// hard blanks belong to the sample and are compared as well.
const std::vector<std::string> ScriptureSample = {
    "0:203[1\u00A0]201[In the beginning God created the heaven and the earth.\u00A0]203[2\u00A0]201[And the earth "
    "was without form, and void; and darkness was upon the face of the deep. And the Spirit of God moved upon the "
    "face of the waters.]",
    "0:202[Genesis 1:1-2\u00A0(KJV)]"};
// The list level and the style rise together: level 0 uses style 302, level 1 uses 303, and so on
// up to level 7 with 309.
const std::vector<std::string> ContentSample = {"0:302[content style]", "1:303[level\u00A02]", "2:304[level\u00A03]",
                                                "3:305[level\u00A04]",  "4:306[level\u00A05]", "5:307[level\u00A06]",
                                                "6:308[level\u00A07]",  "7:309[level\u00A08]"};
const std::vector<std::string> CopyrightSample = {"0:103[Song Title Example - Author]",
                                                  "0:103[\u00A9 2014 Publishing Company Copyright]"};

TEST(Themes, ThemeContextChangedFillsTheSamplesOfEverySlide) {
  std::unique_ptr<TlmThemeBaseType> T(TlmPresentationTheme::Create(nullptr));
  TkvSlideElement* MasterTitle = Find(T.get(), u"MASTER", u"TITLE");
  // Building the theme leaves this element without a text of its own; the samples come only with
  // the call below.
  EXPECT_EQ(TextOf(MasterTitle), nullptr);
  T->ThemeContextChanged();
  EXPECT_FALSE(T->Loading());
  // The master's CONTENT_SCRIPTURE is hidden in this theme and still expected to have its sample,
  // so the filling must not skip hidden elements.
  const struct {
    const char16_t* Slide;
    const char16_t* Element;
    std::vector<std::string> Text;
  } Cases[] = {
      {u"MASTER", u"TITLE", {"0:300[title style]"}},         {u"MASTER", u"SUBTITLE", {"0:301[subtitle style]"}},
      {u"MASTER", u"CONTENT_PRESENTATION", ContentSample},   {u"MASTER", u"CONTENT_SCRIPTURE", ScriptureSample},
      {u"TITLE", u"SUBTITLE", {"0:301[subtitle style]"}},    {u"TITLE_CONTENT", u"CONTENT_PRESENTATION", ContentSample},
      {u"SCRIPTURE", u"CONTENT_SCRIPTURE", ScriptureSample},
  };
  for (const auto& C : Cases) {
    TkvSlideElement* E = Find(T.get(), C.Slide, C.Element);
    ASSERT_NE(E, nullptr);
    EXPECT_EQ(Runs(E), C.Text) << U8(C.Slide) << "/" << U8(C.Element);
    // Filling in a sample also sets the text override. Without it the element would go on
    // following its master's text instead of the one it was just given.
    EXPECT_TRUE(E->IsMasterOverride(mofText));
  }
  // Each element has a text of its own.
  EXPECT_NE(TextOf(Find(T.get(), u"MASTER", u"TITLE")), TextOf(Find(T.get(), u"TITLE", u"TITLE")));

  std::unique_ptr<TlmThemeBaseType> Song(TlmSongTheme::Create(nullptr));
  Song->ThemeContextChanged();
  EXPECT_EQ(Runs(Find(Song.get(), u"MASTER", u"CONTENT_SONG")), SongSample);
  EXPECT_EQ(Runs(Find(Song.get(), u"MASTER", u"COPYRIGHT")), CopyrightSample);
}

TEST(Themes, TheNextItemSampleFollowsTheGlobalLineCountAndTheTagsAreFilled) {
  TModelController SC;
  TlmThemeBaseType* T = TlmFoldBackGlobalTheme::Create(&SC);
  const char16_t* Slides[] = {u"MASTER", u"SONG", u"SCRIPTURE", u"PRESENTATION"};
  // The rows run in order on one theme: no line count set, then 2, then 1. The last row shows that
  // a shorter sample replaces the longer one and that no line of it is left behind.
  const struct {
    Variant LineCount;
    std::vector<std::string> Next;
  } Cases[] = {{Variant(), {"0:400[next line]"}},
               {Variant(2), {"0:400[next line 1]", "0:400[next line 2]"}},
               {Variant(1), {"0:400[next line]"}}};
  for (const auto& C : Cases) {
    // An empty variant means that the property stays unset, which tests the built-in default of
    // one line without a number.
    if (!VarIsEmpty(C.LineCount)) {
      ASSERT_TRUE(T->SetGlobalStylePropertyValue(u"P", u"NextLine_Attributes", u"Line_Count", dtInt, C.LineCount));
    }
    // The global line count has no effect until the samples are filled again, so the call is
    // repeated after each change.
    T->ThemeContextChanged();
    for (const char16_t* S : Slides) {
      SCOPED_TRACE(U8(S));
      EXPECT_EQ(Runs(Find(T, S, u"NEXT_SLIDE")), C.Next);
      // A tag is its caption between object marks, in a run of its own.
      EXPECT_EQ(Runs(Find(T, S, u"FOLDBACK_CLOCK")), std::vector<std::string>{"0:401[\uFFFCCLOCK\uFFFC]#CLOCK401[]"});
      // The caption between the marks is the token's name, and its uid follows after "#". The
      // closing "402[]" is the run that holds no more than the paragraph separator. The line is
      // hidden on these slides and gets its tag all the same.
      EXPECT_EQ(Runs(Find(T, S, u"FOLDBACK_SI")),
                std::vector<std::string>{"0:402[\uFFFCSERVICE INTERVAL\uFFFC]#SERVICE_INTERVAL402[]"});
    }
  }
}

TEST(Themes, AlertDisplaysAreLeftAloneWhileAlertThemesGetTheirSamples) {
  for (TkvThemeType Kind : {ttMessageDisplay, ttNurseryDisplay}) {
    std::unique_ptr<TlmThemeBaseType> D(ThemeClassOf(Kind)(nullptr));
    const String UID = Kind == ttMessageDisplay ? u"MESSAGE_ALERT" : u"NURSERY_ALERT";
    TkvSlideElement* E = Find(D.get(), UID, UID);
    ASSERT_NE(E, nullptr);
    // The pointer is kept, not the text, so that a resource replaced by an equal one would also be
    // noticed. The overrides are copied for the same reason: a filled sample would add mofText.
    const TkvShowResource* Before = E->ForegroundPainter()->OwnResource();
    const TkvMasterOverrides Overrides = E->MasterOverrides();
    D->ThemeContextChanged();
    EXPECT_EQ(E->ForegroundPainter()->OwnResource(), Before);
    EXPECT_TRUE(E->MasterOverrides() == Overrides);
  }
  std::unique_ptr<TlmThemeBaseType> N(TlmNurseryGlobalTheme::Create(nullptr));
  std::unique_ptr<TlmThemeBaseType> M(TlmMessageOptionsTheme::Create(nullptr));
  N->ThemeContextChanged();
  M->ThemeContextChanged();
  // The nursery sample uses style 500 and the message sample 600. One is taken from a globals
  // theme and the other from an options theme, so both families are covered.
  EXPECT_EQ(Runs(Find(N.get(), u"MASTER", u"NURSERY_ALERT")), std::vector<std::string>{"0:500[12, 5]"});
  EXPECT_EQ(Runs(Find(M.get(), u"MESSAGE_ALERT", u"MESSAGE_ALERT")), std::vector<std::string>{"0:600[message alert]"});
}

TEST(Themes, TheOptionsTransitionSlideHasItsOwnSongAndCopyrightSamples) {
  std::unique_ptr<TlmThemeBaseType> T(TlmAltOptionsTheme::Create(nullptr));
  const std::vector<std::string> Song = Runs(Find(T.get(), u"TRANSITION1", u"CONTENT_SONG"));
  ASSERT_EQ(Song.size(), 5u);
  EXPECT_EQ(Song[0], "0:102[verse\u00A01]");
  // rfind with position 0 tests whether the line starts with the prefix. Just the level and style
  // of the four lyric lines are fixed here; their wording may differ from the usual song sample.
  for (size_t I = 1; I < Song.size(); ++I) EXPECT_EQ(Song[I].rfind("0:101[", 0), 0u) << Song[I];
  EXPECT_EQ(Runs(Find(T.get(), u"TRANSITION1", u"COPYRIGHT")), CopyrightSample);
  // The other slides stay without text until the context is set.
  EXPECT_EQ(TextOf(Find(T.get(), u"SONG", u"CONTENT_SONG")), nullptr);
}

// ---------------------------------------------------------------------------------------------
// The options pictures
// ---------------------------------------------------------------------------------------------

TEST(Themes, TheOptionsPicturesLieBesideTheProgram) {
  // Both pictures stay loaded so that they can be compared after the loop.
  TBitmapSurface Pictures[2];
  for (int32_t I = 0; I < 2; ++I) {
    const String Name = TlmThemeBase::OptionsBackgroundFileName(I);
    ASSERT_TRUE(TBitmapCodecManager::LoadFromFile(Name, Pictures[I])) << U8(Name);
    EXPECT_EQ(Pictures[I].Width(), 1920);
    EXPECT_EQ(Pictures[I].Height(), 1080);
  }
  // Compares the middle row, 1920 pixels of four bytes, to show that the two names do not lead to
  // the same picture.
  EXPECT_NE(std::memcmp(Pictures[0].Scanline(540), Pictures[1].Scanline(540), 1920 * 4), 0);
}

// The options themes show the first picture behind their first three slides, one resource and
// its copies under one uid, and the second behind the transition slide.
TEST(Themes, TheOptionsSlidesShowTheOptionsPictures) {
  for (TkvThemeType Kind : {ttLiveOptions, ttAltOptions}) {
    SCOPED_TRACE(int(Kind));
    std::unique_ptr<TlmThemeBaseType> T(ThemeClassOf(Kind)(nullptr));
    // Stays empty until the first slide has been seen. That slide sets the uid, and the two after
    // it must have the same one.
    String FirstUID;
    for (const char16_t* Slide : {u"SONG", u"SCRIPTURE", u"PRESENTATION", u"TRANSITION1"}) {
      SCOPED_TRACE(U8(Slide));
      // The conversion to String is needed: comparing the two character pointers directly would
      // compare addresses, not texts.
      const bool Transition = String(Slide) == u"TRANSITION1";
      TkvSlideElement* E = Find(T.get(), Slide, u"BACKGROUND");
      ASSERT_NE(E, nullptr);
      // Only the background override is asked for, so other overrides on the element do not matter
      // here.
      EXPECT_TRUE(E->MasterOverrides().Contains(mofBackground));
      auto* Image = dynamic_cast<TkvImageResource*>(E->BackgroundPainter()->OwnResource());
      ASSERT_NE(Image, nullptr);
      EXPECT_EQ(Image->ResourceType(), rtImage);
      EXPECT_EQ(Image->Element(), E) << "each element owns its resource";
      const String File = TlmThemeBase::OptionsBackgroundFileName(Transition ? 1 : 0);
      EXPECT_EQ(Image->FileName(), File);
      EXPECT_EQ(Image->OrgFileName(), File);
      // The slash belongs to the check, so the whole file name has to match while the folder
      // before it may be any.
      EXPECT_TRUE(File.ends_with(Transition ? u"/optionsbk2.jpg" : u"/optionsbk.jpg")) << U8(File);
      if (Transition) {
        EXPECT_EQ(Image->UID(), u"OPTIONSBK");
      } else if (FirstUID.empty()) {
        FirstUID = Image->UID();
        // 38 characters are 32 hex digits, 4 hyphens and 2 braces.
        EXPECT_EQ(FirstUID.size(), 38u) << "a fresh GUID string";
      } else {
        EXPECT_EQ(Image->UID(), FirstUID);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Painted
// ---------------------------------------------------------------------------------------------

namespace {

constexpr int32_t W = 1920, H = 1080;

// A controller with a full-size output that slides can be painted on. It creates its own
// presentation list, which the themes made for it join, and passes the output size on to the
// renderer's dims so that the slide's fractions turn into the right pixels.
class TPaintController : public TTestShowController {
 public:
  explicit TPaintController(TTestRenderer* Renderer) : TTestShowController(Renderer) {
    FPresentationList = new TkvPresentationList(this);
    FTargetSize = TRect(0, 0, W, H);
    FActualTargetSize = TRect(0, 0, W, H);
    RendererContext()->Resize(float(W), float(H), 1);
    // Runs this class's own override, since the object is already a TPaintController inside its
    // constructor body. A call from the base constructor would reach the base version only.
    SetOutputSize(FTargetSize);
  }
  // Frees the list, and with it the themes, before the base class parts are destroyed that they
  // were built on.
  ~TPaintController() override { delete FPresentationList; }
  void SetOutputSize(const TRect& Value) override {
    TTestShowController::SetOutputSize(Value);
    // The base class takes the size in any case; the dims can be updated only when there is a
    // renderer context.
    if (RendererContext())
      RendererContext()->GetDims()->SetOutputSize(TkvVectorRectF(TPointF(0, 0), Value.Width(), Value.Height()));
  }
};

// Writes the picture for a person to look at. The only thing tested is that saving works; what the
// picture shows is judged by the checks on its pixels.
void SavePng(const std::vector<uint32_t>& Px, const std::string& Name) {
  namespace fs = std::filesystem;
  const fs::path Dir = fs::path(LMR_TEST_BINARY_DIR) / "test-output" / "model";
  fs::create_directories(Dir);
  TBitmapSurface Out(W, H);
  // The pixels are copied row by row because each row of the surface has its own start address.
  for (int32_t Y = 0; Y < H; ++Y) std::memcpy(Out.Scanline(Y), &Px[size_t(Y) * size_t(W)], size_t(W) * 4);
  EXPECT_TRUE(TBitmapCodecManager::SaveToFile(UTF8ToUTF16((Dir / Name).string()), Out.Data()));
}

// Pixels in the band of rows [Y0, Y1) whose brightest channel is above 128.
int64_t Ink(const std::vector<uint32_t>& Px, int32_t Y0, int32_t Y1) {
  int64_t N = 0;
  for (int32_t Y = Y0; Y < Y1; ++Y)
    for (int32_t X = 0; X < W; ++X) {
      const uint32_t P = Px[size_t(Y) * W + size_t(X)];
      // The top byte, alpha, is left out, or each opaque black pixel would count. At a limit of
      // 128 the black background and the grey of 81 are not ink, while light text is.
      N += std::max({P & 0xFF, (P >> 8) & 0xFF, (P >> 16) & 0xFF}) > 128;
    }
  return N;
}

}  // namespace

TEST(ThemesPainted, ThePresentationAndFoldBackThemesAfterTheirContextIsSet) {
  TTestRenderer Renderer;
  // Without a graphics context nothing can be painted, so the test ends here.
  ASSERT_TRUE(Renderer.FContext);
  // Declared after the renderer, so it is destroyed first, while the renderer it points to still
  // exists.
  TPaintController SC(&Renderer);
  TlmThemeBaseType* Themes[] = {TlmPresentationTheme::Create(&SC), TlmFoldBackGlobalTheme::Create(&SC)};
  const char* Names[] = {"presentation", "foldback"};
  for (int32_t K = 0; K < 2; ++K) {
    TlmThemeBaseType* T = Themes[K];
    // Fills in the samples; before this call the text elements of these themes have nothing to
    // show.
    T->ThemeContextChanged();
    for (int32_t I = 0; I < T->SlideCount(); ++I) {
      TkvSlide* S = T->Slides(I);
      SCOPED_TRACE(std::string(Names[K]) + "/" + U8(S->UID()));
      // The order matters: an earlier preparation is dropped, the resource data is set up and
      // acquired, and only then is the slide prepared for painting. The data is released after the
      // pixels have been read, because painting still needs it.
      S->UnPrepared();
      S->InitResourceData();
      S->AquireResourceData();
      S->PrepareSlide(false);
      // Rendered over opaque black, so a slide that paints nothing has an ink count of exactly 0.
      const std::vector<uint32_t> Px = Renderer.Render(W, H, 0xFF000000, [&] { S->Paint(false, 0); });
      S->ReleaseResourceData();
      SavePng(Px, "theme-" + std::string(Names[K]) + "-" + U8(S->UID()) + ".png");
      const String UID = S->UID();
      if (K == 0 && UID == u"TITLE") {
        // The title sits a third down, its subtitle below it; nothing under them.
        EXPECT_GT(Ink(Px, H * 33 / 100, H * 48 / 100), 500);
        // The subtitle runs from 0.515556 to 0.590556 of the height, and rows 540 to 626 lie
        // within that range. The limits are low minimums, so they do not depend on the exact shape
        // of the letters.
        EXPECT_GT(Ink(Px, H * 50 / 100, H * 58 / 100), 200);
        // The band starts at row 669, below the subtitle's end near row 638, so text that grew or
        // moved down would show up here.
        EXPECT_EQ(Ink(Px, H * 62 / 100, H), 0);
      } else if (K == 0 && UID == u"BLANK") {
        // The blank slide has only its background and audio elements, so no sample text may appear
        // on it.
        EXPECT_EQ(Ink(Px, 0, H), 0);
      } else if (K == 0 && UID == u"CONTENT") {
        // The content starts at 0.035556 of the height, so the upper half holds several of the
        // sample's eight levels, hence the higher minimum.
        EXPECT_GT(Ink(Px, H * 4 / 100, H * 50 / 100), 2000);
      } else if (K == 1) {
        // The next-item line at the foot on dark grey, the clock at the top right.
        const uint32_t Grey = Px[size_t(H - 3) * W + 3];
        // The pixel lies three in from the lower left corner, on the next-item line's background
        // and away from its edge. 81 is 0x51, the channel value of the colour set on the master,
        // so the slides must have taken it over from there.
        EXPECT_NEAR(int32_t(Grey & 0xFF), 81, 3);
        EXPECT_NEAR(int32_t((Grey >> 8) & 0xFF), 81, 3);
        // The next-item line starts at 0.91 of the height. Its grey stays below the limit of Ink,
        // so only the text itself is counted.
        EXPECT_GT(Ink(Px, H * 91 / 100, H), 200);
        // The clock covers the right 0.24 of the width and the top 0.09 of the height, so the
        // upper right corner has to show its grey background as well.
        EXPECT_NEAR(int32_t(Px[size_t(3) * W + (W - 3)] & 0xFF), 81, 3);
      }
    }
  }
}
