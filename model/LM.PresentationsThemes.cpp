/*
 * Builds complete presentations in code, one for each theme kind, and fills them with sample
 * texts. The TlmThemeBase constructor looks its kind up in ThemeKinds, opens a load and hands
 * itself to TThemeBuilder, which appends slides and elements in an order that later steps rely on.
 * Slides and elements are tied together by uid strings: the same uids link slides to the "MASTER"
 * slide, choose which elements keep their own rectangle and select sample texts through
 * SampleElements. ThemeContextChanged walks a finished presentation under lock and load, builds
 * each sample in a TaeTextBuilder and attaches it through TkvPresentation::CreateTextResource.
 * ThemeClassOf turns a stored ordinal into the function that creates that kind.
 */
#include "LM.PresentationsThemes.h"

#include <array>
#include <memory>

#include "KV.AdvEditTextBuilder.h"
#include "KV.FileUtils.h"
#include "KV.Utils.h"
#include "LM.PresentationsDefaults.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.SlideElementImage.h"
#include "LM.SlideElementText.h"
#include "LM.TokenData.h"
#include "System.ResStrings.h"
#include "System.Variants.h"

namespace {

// Titles the whole presentation, as SThemeBlank does; the SThemeSlide... entries below title
// single slides.
constexpr TResStringRec SThemeGlobal{u"SThemeGlobal", u"Global"};
constexpr TResStringRec SThemeBlank{u"SThemeBlank", u"Blank"};
constexpr TResStringRec SThemeSlideMaster{u"SThemeSlideMaster", u"Master"};
constexpr TResStringRec SThemeSlideSong{u"SThemeSlideSong", u"Song"};
constexpr TResStringRec SThemeSlideScripture{u"SThemeSlideScripture", u"Scripture"};
constexpr TResStringRec SThemeSlidePresentation{u"SThemeSlidePresentation", u"Presentation"};
constexpr TResStringRec SThemeSlideTitle{u"SThemeSlideTitle", u"Title"};
constexpr TResStringRec SThemeSlideTitleContent{u"SThemeSlideTitleContent", u"Title & Content"};
constexpr TResStringRec SThemeSlideContentOnly{u"SThemeSlideContentOnly", u"Content Only"};
// Has the same text as SThemeBlank but is a resource of its own, so a slide title and a theme
// title can change independently.
constexpr TResStringRec SThemeSlideBlank{u"SThemeSlideBlank", u"Blank"};
constexpr TResStringRec SThemeSlideNurseryAlert{u"SThemeSlideNurseryAlert", u"Nursery Alert"};
constexpr TResStringRec SThemeSlideMessageAlert{u"SThemeSlideMessageAlert", u"Message Alert"};

// The sample texts; the spaces written \u00A0 are no-break spaces.
constexpr TResStringRec SSampleTitle{u"SSampleTitle", u"title style"};
constexpr TResStringRec SSampleSubtitle{u"SSampleSubtitle", u"subtitle style"};
constexpr TResStringRec SSampleVerse{u"SSampleVerse", u"verse\u00A01"};
constexpr TResStringRec SSampleSongLine1{u"SSampleSongLine1", u"song text line one"};
constexpr TResStringRec SSampleSongLine2{u"SSampleSongLine2", u"song text line two"};
constexpr TResStringRec SSampleSongLine3{u"SSampleSongLine3", u"song text line three"};
constexpr TResStringRec SSampleSongLine4{u"SSampleSongLine4", u"song text line four"};
constexpr TResStringRec SSampleVerseNo1{u"SSampleVerseNo1", u"1\u00A0"};
// BuildSample writes both verses as one paragraph, so the no-break space at the end is what
// separates this text from the number of verse 2.
constexpr TResStringRec SSampleVerseText1{u"SSampleVerseText1",
                                          u"In the beginning God created the heaven and the earth.\u00A0"};
constexpr TResStringRec SSampleVerseNo2{u"SSampleVerseNo2", u"2\u00A0"};
constexpr TResStringRec SSampleVerseText2{
    u"SSampleVerseText2",
    u"And the earth was without form, and void; and darkness was upon the face of the deep. And the Spirit of "
    u"God moved upon the face of the waters."};
constexpr TResStringRec SSampleReference{u"SSampleReference", u"Genesis 1:1-2\u00A0(KJV)"};
constexpr TResStringRec SSampleContent{u"SSampleContent", u"content style"};
// BuildSample passes this through Format with one integer, so a changed text has to keep exactly
// one %d.
constexpr TResStringRec SSampleLevel{u"SSampleLevel", u"level\u00A0%d"};
constexpr TResStringRec SSampleNextLine{u"SSampleNextLine", u"next line"};
constexpr TResStringRec SSampleNextLine1{u"SSampleNextLine1", u"next line 1"};
constexpr TResStringRec SSampleNextLine2{u"SSampleNextLine2", u"next line 2"};
constexpr TResStringRec SSampleNurseryAlert{u"SSampleNurseryAlert", u"12, 5"};
constexpr TResStringRec SSampleMessageAlert{u"SSampleMessageAlert", u"message alert"};
constexpr TResStringRec SSampleSongTitle{u"SSampleSongTitle", u"Song Title Example"};
constexpr TResStringRec SSampleAuthor{u"SSampleAuthor", u"Author"};
constexpr TResStringRec SSampleCopyright{u"SSampleCopyright", u"\u00A9 2014 Publishing Company Copyright"};
// The lyric lines of the options samples.
constexpr TResStringRec SOptionsLyric1{u"SOptionsLyric1", u"Morning has come and the light is new"};
constexpr TResStringRec SOptionsLyric2{u"SOptionsLyric2", u"We lift our voices and sing to you"};
constexpr TResStringRec SOptionsLyric3{u"SOptionsLyric3", u"All of the earth and the sky above"};
constexpr TResStringRec SOptionsLyric4{u"SOptionsLyric4", u"Tell of your goodness and of your love"};

// Rectangles are fractions of the slide, from 0 to 1 on both axes. With a margin of 0.02 on each
// side an element is 1 - 2 * 0.02 = 0.96 wide.
constexpr float Margin = 0.02f;      // horizontal margin m
// The clock starts at 1 - 0.24 = 0.76 and ends at the right edge; the interval takes the same
// width from the left edge.
constexpr float ClockWidth = 0.24f;  // width of the fold-back clock and service interval

struct TThemeKindInfo {
  TkvPresentationType PresentationType;
  bool Global;   // uid "GLOBAL", title "Global"
  bool Display;  // a fresh uid, title "Blank"; else "BLANK" / "Blank"
};

// Indexed by the theme type's ordinal.
constexpr std::array<TThemeKindInfo, ThemeTypeCount> ThemeKinds = {{
    {ptTheme, true, false},               // ttLiveGlobals
    {ptFoldBack, true, false},            // ttFoldBackGlobals
    {ptTheme, true, false},               // ttNurseryGlobals
    {ptSongTheme, false, false},          // ttSongTheme
    {ptScriptureTheme, false, false},     // ttScriptureTheme
    {ptPresentationTheme, false, false},  // ttPresentationTheme
    {ptTheme, false, false},              // ttLiveOptions
    {ptTheme, false, false},              // ttFoldBackOptions
    {ptTheme, false, false},              // ttNurseryOptions
    {ptNursery, false, true},             // ttNurseryDisplay
    {ptTheme, true, false},               // ttMessageGlobals
    {ptTheme, false, false},              // ttMessageOptions
    {ptMessage, false, true},             // ttMessageDisplay
    {ptTheme, true, false},               // ttAltGlobals
    {ptTheme, false, false},              // ttAltOptions
}};

// Used in the constructor's initializer list, where the controller may be null; a null list then
// reaches the base class.
TkvPresentationList* OwnerListOf(TkvShowControllerBase* ShowController) {
  return ShowController ? ShowController->PresentationList() : nullptr;
}

// The two uids must stay equal to those BuildSample passes to AddTag, as the uid is what ties a
// tag in the text to its token.
void AddFoldBackTokens(TkvTokenData* Tokens) {
  TkvTokenItem Clock;
  Clock.UID = u"CLOCK";
  Clock.Name = LoadResString(SClockTokenCaption);
  Clock.TokenType = ttClock;
  Clock.Format = u"hh:nn";
  Tokens->AddUpdate(Clock);
  TkvTokenItem Interval;
  Interval.UID = u"SERVICE_INTERVAL";
  Interval.Name = LoadResString(SServiceIntervalTokenCaption);
  Interval.TokenType = ttServiceAuto;
  Interval.Format = u"hh:nn{ss}";
  Tokens->AddUpdate(Interval);
}

// The song sample: style 102 "verse 1", a new line, then the lines in style 101.
void BuildSongSample(TaeTextBuilder& B, std::initializer_list<const TResStringRec*> Lines) {
  B.TemplateStyleNo(102);
  B.AddText(LoadResString(SSampleVerse));
  B.NewLine();
  B.TemplateStyleNo(101);
  bool First = true;
  for (const TResStringRec* L : Lines) {
    // The break goes before each line except the first, so four lyric lines give three breaks here
    // plus the one after the verse label, and no empty line at the end.
    if (!First) B.NewLine();
    First = false;
    B.AddText(LoadResString(*L));
  }
}

// The copyright line of the samples, with the licence the element's style gives (clear: none).
void SetCopyrightSample(TkvTextResource* R, TkvSlideElement* E) {
  // The licence is read from the element's style, so this needs a non-null element and cannot be
  // done in BuildSample, which sees only the text builder.
  const String Licence = VarToStr(E->GetStylePropertyValue(u"Song_Copyright_Attributes", u"License_Info"));
  SetCopyrightElementText(R, LoadResString(SSampleSongTitle), LoadResString(SSampleAuthor),
                          LoadResString(SSampleCopyright), Licence);
}

// Builds the slides of one theme kind into its presentation, in their order.
class TThemeBuilder {
 public:
  // Scaling by the aspect (width over height) makes the vertical margin as many pixels as the
  // horizontal one. At 1920 x 1080 FV is 0.02 * 1.778 = 0.0356, and both 0.02 * 1920 and 0.0356 *
  // 1080 come to about 38 pixels.
  TThemeBuilder(TlmThemeBase* Theme, TkvThemeType Kind, double Aspect)
      : FTheme(Theme), FKind(Kind), FV(float(0.02 * Aspect)) {}

  void Build() {
    // Each of the fifteen kinds has a case and there is no default, so a kind added to the enum
    // without a case here would be built with no slides.
    switch (FKind) {
      case ttLiveGlobals:
      case ttAltGlobals: {
        TkvSlide* M = MasterSlide();
        // "CONTENT" is not listed in SampleElements, so ThemeContextChanged puts no sample text
        // into this element.
        AddElement(M, etText, estDefault, u"CONTENT", 0, 0, 1, 1);
        SongSlide(SThemeSlideSong, u"SONG", true);
        ScriptureSlide();
        PresentationSlide();
        break;
      }
      case ttFoldBackGlobals: {
        TkvSlide* M = MasterSlide();
        AddElement(M, etText, estDefault, u"CONTENT", 0, 0, 1, 1);
        FoldBackLines(M, true);
        FoldBackSlides();
        break;
      }
      case ttNurseryGlobals:
      case ttMessageGlobals: {
        TkvSlide* M = MasterSlide();
        TkvSlideElement* E = AlertElement(M, FKind == ttNurseryGlobals);
        TkvPresentationsLoaderOps::SetElementColor(E, TColor(255), true, false);
        break;
      }
      case ttSongTheme: {
        TkvSlide* M = MasterSlide();
        // The element is created like the others and hidden afterwards; it stays on the master
        // under the uid that scripture slides use for their text.
        AddElement(M, etText, estScripture, u"CONTENT_SCRIPTURE", 0, 0, 1, 1)->SetHidden(true);
        AddElement(M, etText, estSong, u"CONTENT_SONG", 0, 0, 1, 1);
        AddElement(M, etText, estCopyright, u"COPYRIGHT", 0, 0.92f, 1, 0.08f);
        break;
      }
      case ttScriptureTheme: AddElement(MasterSlide(), etText, estScripture, u"CONTENT_SCRIPTURE", 0, 0, 1, 1); break;
      case ttPresentationTheme: PresentationThemeSlides(); break;
      case ttLiveOptions:
      case ttAltOptions: {
        SongSlide(SThemeSlideSong, u"SONG", true);
        ScriptureSlide();
        PresentationSlide();
        // Has to run before the "TRANSITION1" slide exists: starting from slide 0 it covers the
        // song, scripture and presentation slides made so far, and the later slide gets the second
        // picture instead.
        OptionsBackground(0, NewGUIDString(), 0);
        TkvSlide* S = SongSlide(SThemeSlideSong, u"TRANSITION1", true);
        // SlideCount() - 1 is the slide just appended, so the second picture goes to that slide
        // alone.
        OptionsBackground(1, u"OPTIONSBK", FTheme->SlideCount() - 1);
        TaeTextBuilder B;
        BuildSongSample(B, {&SOptionsLyric1, &SOptionsLyric2, &SOptionsLyric3, &SOptionsLyric4});
        // This slide gets its lyrics while it is built, with the SOptionsLyric lines in place of
        // the SSampleSongLine ones that BuildSample uses.
        TkvPresentation::CreateTextResource(S->FindElementByUID(u"CONTENT_SONG"), NewGUIDString(), &B);
        TkvSlideElement* Copyright = S->FindElementByUID(u"COPYRIGHT");
        TaeTextBuilder Empty;
        Empty.TemplateStyleNo(103);
        SetCopyrightSample(TkvPresentation::CreateTextResource(Copyright, NewGUIDString(), &Empty), Copyright);
        break;
      }
      case ttFoldBackOptions:
        // The tokens come before the slides whose clock and interval elements show them. For
        // ttFoldBackGlobals the constructor adds the same tokens itself.
        AddFoldBackTokens(FTheme->TokenData());
        FoldBackSlides();
        break;
      case ttNurseryOptions:
      case ttNurseryDisplay: AlertSlide(true); break;
      case ttMessageOptions:
      case ttMessageDisplay: AlertSlide(false); break;
    }
  }

 private:
  // The global and blank themes follow their own master slide; the options themes and the
  // alert displays follow none.
  bool FollowsOwnMaster() const {
    // A kind not listed here counts as following its master, so a new kind that builds no "MASTER"
    // slide has to be added to the false cases.
    switch (FKind) {
      case ttLiveOptions:
      case ttAltOptions:
      case ttFoldBackOptions:
      case ttNurseryOptions:
      case ttMessageOptions:
      case ttNurseryDisplay:
      case ttMessageDisplay: return false;
      default: return true;
    }
  }

  TkvSlideElement* AddElement(TkvSlide* S, TkvSlideElementType Type, TkvSlideElementStyleType StyleType,
                              const String& UID, float X, float Y, float W, float H) {
    TkvSlideElement* E = S->CreateElement(Type, -1);
    // Groups the position, uid, overrides and style into one update of the element, which ends
    // when the method returns.
    TkvUpdateBatch Batch(E);
    E->SetPosition(X, Y, W, H);
    E->SetUID(UID);
    bool Dims = true;
    // True where every element keeps its own rectangle. For the fold-back globals this holds only
    // on the master slide, which is recognised by its uid, so that uid must be set before elements
    // are added.
    const bool GlobalKind = FKind == ttLiveGlobals || FKind == ttAltGlobals || FKind == ttNurseryGlobals ||
                            FKind == ttMessageGlobals || (FKind == ttFoldBackGlobals && S->UID() == u"MASTER");
    if (!GlobalKind &&
        (FKind == ttNurseryOptions || FKind == ttMessageOptions || UID == u"COPYRIGHT" || UID == u"NEXT_SLIDE"))
      Dims = false;
    E->SetMasterOverrides(Dims ? TkvMasterOverrides{mofDims} : TkvMasterOverrides{});
    E->SetElementStyleType(StyleType);
    return E;
  }

  // A slide appended with its title, uid and theme link, set in one update of the slide;
  // AddElements adds its elements inside that update.
  template <class TAdd>
  TkvSlide* AddSlide(const TResStringRec& Title, const String& UID, bool OwnMaster, TAdd AddElements) {
    TkvSlide* S = FTheme->CreateSlide();
    TkvUpdateBatch Batch(S);
    S->SetTitle(LoadResString(Title));
    // Must come before AddElements, because AddElement reads the slide's uid to decide on the
    // overrides.
    S->SetUID(UID);
    // Both conditions are needed: the caller's flag keeps a master slide from following itself,
    // and the kind check keeps the options themes and alert displays unlinked.
    const bool Follow = OwnMaster && FollowsOwnMaster();
    // The theme of a following slide is the presentation it belongs to; the uid set next names the
    // slide within it.
    S->SetTheme(Follow ? FTheme : nullptr);
    S->SetThemeSlideUID(Follow ? String(u"MASTER") : String());
    AddElements(S);
    return S;
  }

  // One picture of the options backgrounds (Index 0 or 1, beside the program) as the
  // background of the "BACKGROUND" element of every slide from First on: the first slide takes
  // the resource, the others a copy of it.
  void OptionsBackground(int32_t Index, const String& UID, int32_t First) {
    // Made owns the picture until an element takes it. If the resource is not an image, or no
    // slide from First on has a "BACKGROUND" element, it is freed on return.
    std::unique_ptr<TkvShowResource> Made(FTheme->CreateResource(rtImage, UID));
    auto* Image = dynamic_cast<TkvImageResource*>(Made.get());
    if (Image == nullptr) return;
    const String FileName = TlmThemeBase::OptionsBackgroundFileName(Index);
    Image->SetFileName(FileName);
    Image->SetOrgFileName(FileName);
    for (int32_t I = First; I < FTheme->SlideCount(); ++I) {
      TkvSlideElement* E = FTheme->Slides(I)->FindElementByUID(u"BACKGROUND");
      if (E == nullptr) continue;
      // Adds to the overrides already set instead of replacing them, so the element's other flags
      // survive.
      E->SetMasterOverrides(E->MasterOverrides() + TkvMasterOverrides{mofBackground});
      // The first element found takes ownership through release(), which empties Made; later
      // rounds therefore pass the plain Image pointer, which stays valid only as long as that
      // first element keeps the resource.
      E->BackgroundPainter()->SetResource(Made ? Made.release() : Image);
    }
  }

  TkvSlide* MasterSlide() {
    // The slide's update has ended by the time this returns, so elements that callers add to the
    // master are added outside it.
    return AddSlide(SThemeSlideMaster, u"MASTER", false, [](TkvSlide*) {});
  }

  TkvSlide* SongSlide(const TResStringRec& Title, const String& UID, bool WithCopyright) {
    return AddSlide(Title, UID, true, [&](TkvSlide* S) {
      AddElement(S, etText, estSong, u"CONTENT_SONG", 0, 0, 1, 1);
      // Covers the bottom of the slide, from 0.92 to 1, on top of the song element, which spans
      // the full height.
      if (WithCopyright) AddElement(S, etText, estCopyright, u"COPYRIGHT", 0, 0.92f, 1, 0.08f);
    });
  }

  TkvSlide* ScriptureSlide() {
    return AddSlide(SThemeSlideScripture, u"SCRIPTURE", true, [&](TkvSlide* S) {
      AddElement(S, etText, estScripture, u"CONTENT_SCRIPTURE", 0, 0, 1, 1);
      // The link may take the hidden state of the master's scripture element along.
      FTheme->FixThemeConnection(false);
      // Must follow the re-link, or the master's state could hide the element again. In
      // ttPresentationTheme the master's "CONTENT_SCRIPTURE" is hidden, yet this slide has to show
      // its text.
      if (TkvSlideElement* E = S->FindElementByUID(u"CONTENT_SCRIPTURE")) E->SetHidden(false);
    });
  }

  // Title, subtitle and content below each other, each a margin below the one before.
  void PresentationElements(TkvSlide* S) {
    TkvSlideElement* T = AddElement(S, etText, estTitle, u"TITLE", Margin, FV, 1 - 2 * Margin, 0.15f);
    // Positions are read back from the element before, so a changed height moves everything below
    // it. With an aspect of 1.3333 FV is 0.0267: the title starts at 0.0267, the subtitle at
    // 0.0267 + 0.15 + 0.0267 = 0.2033 and the content at 0.2033 + 0.075 + 0.0267 = 0.305.
    const float Y1 = T->Y() + T->Height() + FV;
    TkvSlideElement* Sub = AddElement(S, etText, estSubTitle, u"SUBTITLE", Margin, Y1, 1 - 2 * Margin, 0.075f);
    const float Y2 = Sub->Y() + Sub->Height() + FV;
    // The height is what remains above a bottom margin: 1 - 0.0267 - 0.305 = 0.668 at an aspect of
    // 1.3333, so the element ends at 0.973.
    AddElement(S, etText, estPresentation, u"CONTENT_PRESENTATION", Margin, Y2, 1 - 2 * Margin, 1 - FV - Y2);
  }

  TkvSlide* PresentationSlide() {
    return AddSlide(SThemeSlidePresentation, u"PRESENTATION", true, [&](TkvSlide* S) { PresentationElements(S); });
  }

  void PresentationThemeSlides() {
    TkvSlide* M = MasterSlide();
    // The master carries title, subtitle and content together; the slides after it use the same
    // uids for whichever of them they show, with rectangles of their own.
    PresentationElements(M);
    AddElement(M, etText, estScripture, u"CONTENT_SCRIPTURE", 0, 0, 1, 1)->SetHidden(true);
    AddSlide(SThemeSlideTitle, u"TITLE", true, [&](TkvSlide* S) {
      // The title slide places the title a third of the way down, not at the top margin; the
      // subtitle follows one margin below it.
      TkvSlideElement* T = AddElement(S, etText, estTitle, u"TITLE", Margin, 0.33f, 1 - 2 * Margin, 0.15f);
      AddElement(S, etText, estSubTitle, u"SUBTITLE", Margin, T->Y() + T->Height() + FV, 1 - 2 * Margin, 0.075f);
    });
    AddSlide(SThemeSlideTitleContent, u"TITLE_CONTENT", true, [&](TkvSlide* S) {
      TkvSlideElement* T = AddElement(S, etText, estTitle, u"TITLE", Margin, FV, 1 - 2 * Margin, 0.15f);
      const float Y = T->Y() + T->Height() + FV;
      // Without a subtitle the content moves up and grows: at an aspect of 1.3333 it starts at
      // 0.2033 and is 1 - 0.2033 - 0.0267 = 0.77 high.
      AddElement(S, etText, estPresentation, u"CONTENT_PRESENTATION", T->X(), Y, T->Width(), 1 - Y - FV);
    });
    AddSlide(SThemeSlideContentOnly, u"CONTENT", true, [&](TkvSlide* S) {
      AddElement(S, etText, estPresentation, u"CONTENT_PRESENTATION", Margin, FV, 1 - 2 * Margin, 1 - 2 * FV);
    });
    AddSlide(SThemeSlideBlank, u"BLANK", true, [](TkvSlide*) {});
    ScriptureSlide();
  }

  // The next-item line at the foot, the clock at the top right and the service interval at the
  // top left; on the master each has a dark grey background and the interval is hidden.
  void FoldBackLines(TkvSlide* S, bool Master) {
    // A braced list is evaluated from left to right, so the elements are created in this order,
    // and index 2 used below is the service interval.
    TkvSlideElement* Lines[] = {
        AddElement(S, etText, estFoldBackNextItem, u"NEXT_SLIDE", 0, 0.91f, 1, 0.09f),
        AddElement(S, etText, estFoldBackClock, u"FOLDBACK_CLOCK", 1 - ClockWidth, 0, ClockWidth, 0.09f),
        AddElement(S, etText, estFoldBackSI, u"FOLDBACK_SI", 0, 0, ClockWidth, 0.09f)};
    // Colour and hidden state are set on the master alone; the other slides get just the three
    // elements.
    if (!Master) return;
    for (TkvSlideElement* E : Lines) TkvPresentationsLoaderOps::SetElementColor(E, TColor(5329233), true, false);
    Lines[2]->SetHidden(true);
  }

  void FoldBackSlides() {
    AddSlide(SThemeSlideSong, u"SONG", true, [&](TkvSlide* S) {
      AddElement(S, etText, estSong, u"CONTENT_SONG", 0, 0, 1, 1);
      FoldBackLines(S, false);
    });
    AddSlide(SThemeSlideScripture, u"SCRIPTURE", true, [&](TkvSlide* S) {
      AddElement(S, etText, estScripture, u"CONTENT_SCRIPTURE", 0, 0, 1, 1);
      FoldBackLines(S, false);
    });
    AddSlide(SThemeSlidePresentation, u"PRESENTATION", true, [&](TkvSlide* S) {
      // Unlike the song and scripture slides, this one holds a target element in place of text.
      // Its uid is not in SampleElements, so it gets no sample.
      AddElement(S, etFoldBackTarget, estFoldBack, u"FOLDBACK_TARGET", 0, 0, 1, 1);
      FoldBackLines(S, false);
    });
  }

  // At the right edge with no width: the alert fits itself to its text.
  TkvSlideElement* AlertElement(TkvSlide* S, bool Nursery) {
    // Nursery and message alerts differ in uid and style type but share one rectangle.
    return Nursery ? AddElement(S, etText, estNurseryAlert, u"NURSERY_ALERT", 1, 0, 0, 0.09f)
                   : AddElement(S, etText, estMessageAlert, u"MESSAGE_ALERT", 1, 0, 0, 0.09f);
  }

  // The slide and its single element carry the same uid; ThemeContextChanged looks the uid up
  // among the slide's elements.
  void AlertSlide(bool Nursery) {
    AddSlide(Nursery ? SThemeSlideNurseryAlert : SThemeSlideMessageAlert, Nursery ? u"NURSERY_ALERT" : u"MESSAGE_ALERT",
             true, [&](TkvSlide* S) { AlertElement(S, Nursery); });
  }

  // Not owned: the builder is a temporary inside the theme's constructor and works on the theme
  // still under construction.
  TlmThemeBase* FTheme;
  TkvThemeType FKind;
  float FV;  // vertical margin v: the horizontal one in pixels of the output's aspect
};

// The samples, by the element uid they fill.
enum TSampleKind : uint8_t {
  skTitle,
  skSubtitle,
  skSong,
  skScripture,
  skPresentation,
  // The order of this enum matters: ThemeContextChanged compares with skCopyright, and kinds below
  // it need nothing beyond the text from BuildSample. A new kind that needs its element for
  // further steps belongs after this one.
  skCopyright,
  skNextSlide,
  skNurseryAlert,
  skMessageAlert,
  skClock,
  skServiceInterval
};

struct TSampleElement {
  const char16_t* UID;
  TSampleKind Kind;
};

// In the order the samples are filled; those from "COPYRIGHT" on inside an update of the element.
constexpr TSampleElement SampleElements[] = {
    {u"TITLE", skTitle},
    {u"SUBTITLE", skSubtitle},
    {u"CONTENT_SONG", skSong},
    {u"CONTENT_SCRIPTURE", skScripture},
    {u"CONTENT_PRESENTATION", skPresentation},
    {u"COPYRIGHT", skCopyright},
    {u"NEXT_SLIDE", skNextSlide},
    {u"NURSERY_ALERT", skNurseryAlert},
    {u"MESSAGE_ALERT", skMessageAlert},
    {u"FOLDBACK_CLOCK", skClock},
    {u"FOLDBACK_SI", skServiceInterval},
};

// Appends to B without clearing it, so a caller that reuses a builder has to call Clear first.
void BuildSample(TaeTextBuilder& B, TSampleKind Kind) {
  auto Run = [&B](int32_t Style, const TResStringRec& Text) {
    B.TemplateStyleNo(Style);
    B.AddText(LoadResString(Text));
  };
  switch (Kind) {
    case skTitle: Run(300, SSampleTitle); break;
    case skSubtitle: Run(301, SSampleSubtitle); break;
    case skSong:
      BuildSongSample(B, {&SSampleSongLine1, &SSampleSongLine2, &SSampleSongLine3, &SSampleSongLine4});
      break;
    case skScripture:
      Run(203, SSampleVerseNo1);
      Run(201, SSampleVerseText1);
      Run(203, SSampleVerseNo2);
      Run(201, SSampleVerseText2);
      B.NewLine();
      Run(202, SSampleReference);
      break;
    case skPresentation:
      B.ListLevel(0);
      Run(302, SSampleContent);
      // The first line is list level 0 in style 302. Each round goes one deeper: K = 1 gives level
      // 1, style 303 and "level 2"; K = 7 gives level 7, style 309 and "level 8".
      for (int32_t K = 1; K <= 7; ++K) {
        B.NewLine();
        B.ListLevel(K);
        B.TemplateStyleNo(302 + K);
        B.AddText(Format(LoadResString(SSampleLevel), {K + 1}));
      }
      break;
    // Sets only the style. The text needs the element's licence, so ThemeContextChanged adds it
    // through SetCopyrightSample once the resource exists; the next-slide text is likewise added
    // later, as it depends on the presentation.
    case skCopyright: B.TemplateStyleNo(103); break;
    case skNextSlide: B.TemplateStyleNo(400); break;
    case skNurseryAlert: Run(500, SSampleNurseryAlert); break;
    case skMessageAlert: Run(600, SSampleMessageAlert); break;
    case skClock:
      B.TemplateStyleNo(401);
      // A tag, not plain text: the caption is paired with the token uid that AddFoldBackTokens
      // registers.
      B.AddTag(LoadResString(SClockTokenCaption), u"CLOCK");
      break;
    case skServiceInterval:
      B.TemplateStyleNo(402);
      B.AddTag(LoadResString(SServiceIntervalTokenCaption), u"SERVICE_INTERVAL");
      break;
  }
}

// "next line", or two lines when the global next-item line count is above 1.
String NextSlideSample(TkvPresentation* P) {
  const Variant Lines = P->GetGlobalStylePropertyValue(u"P", u"NextLine_Attributes", u"Line_Count");
  // The numeric check comes first, so a value that is no number is never converted and gives the
  // single line. A count of 1 also gives one line; 2 or more gives two lines, not that many.
  if (!(VarIsNumeric(Lines) && Lines.AsDouble() > 1)) return LoadResString(SSampleNextLine);
  return LoadResString(SSampleNextLine1) + u"\r\n" + LoadResString(SSampleNextLine2);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The theme constructor
// ---------------------------------------------------------------------------------------------

TlmThemeBase::TlmThemeBase(TkvShowControllerBase* ShowController, TkvThemeType ThemeType)
    : TlmThemeBase(ShowController, ThemeType, ShowController ? ShowController->OutputAspect() : 1.3333) {}

// ThemeType indexes ThemeKinds without a range check, so an ordinal from storage has to go through
// ThemeClassOf, which does check it.
TlmThemeBase::TlmThemeBase(TkvShowControllerBase* ShowController, TkvThemeType ThemeType, double Aspect)
    : TkvPresentation(OwnerListOf(ShowController), ThemeKinds[ThemeType].PresentationType), FThemeType(ThemeType) {
  const TThemeKindInfo& Info = ThemeKinds[ThemeType];
  if (ThemeType == ttFoldBackGlobals) AddFoldBackTokens(TokenData());
  BeginLoad();
  try {
    FThemeType = ThemeType;
    SetUID(Info.Global ? String(u"GLOBAL") : Info.Display ? NewGUIDString() : String(u"BLANK"));
    SetTitle(LoadResString(Info.Global ? SThemeGlobal : SThemeBlank));
    TThemeBuilder(this, ThemeType, Aspect).Build();
    SetRevUID(u"6.0.7");
    SetThumbDesiredRev(1);
  } catch (...) {
    // Runs before the base class is destroyed during unwinding, so the load is balanced even when
    // the builder fails half-way.
    EndLoad();
    throw;
  }
  EndLoad();
}

bool TlmThemeBase::IsValidTheme(TkvPresentation* Theme) {
  (void)Theme;
  return true;
}

String TlmThemeBase::OptionsBackgroundFileName(int32_t Index) {
  // Index 0 gives the first picture and every other value the second. The name is appended
  // directly, so the directory has to end with its separator.
  return GetProgramDir() + (Index == 0 ? u"optionsbk.jpg" : u"optionsbk2.jpg");
}

TlmThemeClass ThemeClassOf(int32_t ThemeTypeOrdinal) {
  // Indexed by ordinal, so the order must match TkvThemeType and not the order in which the class
  // aliases are declared.
  static constexpr std::array<TlmThemeClass, ThemeTypeCount> Classes = {
      &TlmLiveGlobalTheme::Create,  &TlmFoldBackGlobalTheme::Create,  &TlmNurseryGlobalTheme::Create,
      &TlmSongTheme::Create,        &TlmScriptureTheme::Create,       &TlmPresentationTheme::Create,
      &TlmLiveOptionsTheme::Create, &TlmFoldBackOptionsTheme::Create, &TlmNurseryOptionsTheme::Create,
      &TlmNurseryDisplay::Create,   &TlmMessageGlobalTheme::Create,   &TlmMessageOptionsTheme::Create,
      &TlmMessageDisplay::Create,   &TlmAltGlobalTheme::Create,       &TlmAltOptionsTheme::Create};
  if (ThemeTypeOrdinal < 0 || ThemeTypeOrdinal >= ThemeTypeCount) return nullptr;
  return Classes[size_t(ThemeTypeOrdinal)];
}

// ---------------------------------------------------------------------------------------------
// Sample texts
// ---------------------------------------------------------------------------------------------

void TlmThemeBase::ThemeContextChanged(TkvPresentation* Presentation) {
  if (!Presentation || !Presentation->IsThemeType()) return;
  TkvPresentation* P = Presentation;
  // Lock and load nest: the load is opened inside the lock and closed before it is released, on
  // the normal path and in both catch blocks.
  P->Lock();
  try {
    P->BeginLoad();
    try {
      if (P->SlideCount() > 0) {
        TaeTextBuilder B;
        for (int32_t I = 0; I < P->SlideCount(); ++I) {
          TkvSlide* S = P->Slides(I);
          for (const TSampleElement& Sample : SampleElements) {
            TkvSlideElement* E = S->FindElementByUID(Sample.UID);
            // A slide without a scripture element falls back to the one on the "SCRIPTURE" slide.
            // In the live globals the master, song and presentation slides all lead there, so that
            // element is filled again for each of them.
            if (!E && Sample.Kind == skScripture)
              if (TkvSlide* Scripture = P->FindSlideByUID(u"SCRIPTURE")) E = Scripture->FindElementByUID(Sample.UID);
            if (!E) continue;
            // One builder serves all samples; without this the text of the previous element would
            // run into the next.
            B.Clear();
            BuildSample(B, Sample.Kind);
            if (Sample.Kind < skCopyright) {
              TkvPresentation::CreateTextResource(E, NewGUIDString(), &B);
              continue;
            }
            // Keeps the new resource and the text written into it afterwards within one update of
            // the element. CreateTextResource opens its own update on the same element inside this
            // one.
            TkvUpdateBatch Batch(E);
            TkvTextResource* R = TkvPresentation::CreateTextResource(E, NewGUIDString(), &B);
            if (Sample.Kind == skCopyright)
              SetCopyrightSample(R, E);
            else if (Sample.Kind == skNextSlide)
              SetNextItemElementText(R, NextSlideSample(P));
          }
        }
        // Done once, after every slide has its samples, and skipped for a presentation without
        // slides.
        P->FixThemeConnection(true);
      }
    } catch (...) {
      P->EndLoad();
      throw;
    }
    P->EndLoad();
  } catch (...) {
    P->UnLock();
    throw;
  }
  P->UnLock();
}

// ---------------------------------------------------------------------------------------------
// The presentation's side
// ---------------------------------------------------------------------------------------------

TkvTextResource* TkvPresentation::CreateTextResource(TkvSlideElement* Element, const String& UID,
                                                     TaeTextBuilder* TextBuilder) {
  // Lets callers pass the result of FindElementByUID directly; they get null back when there is no
  // such element.
  if (!Element) return nullptr;
  TkvUpdateBatch Batch(Element);
  TkvPresentation* P = Element->Presentation();
  // An element that belongs to no presentation still gets a resource, made by the loader functions
  // instead.
  TkvShowResource* Made = P ? P->CreateResource(rtText, UID) : TkvPresentationsLoaderOps::CreateResource(rtText, UID);
  auto* R = dynamic_cast<TkvTextResource*>(Made);
  if (!R) {
    // A resource of another type has not been attached to anything yet, so it is deleted here.
    delete Made;
    return nullptr;
  }
  // The text goes in before the painter gets the resource. With a null builder the new resource is
  // attached without text being set.
  if (TextBuilder) R->SetTextFromTextData(TextBuilder->TextData());
  Element->AddMasterOverride(mofText, false);
  Element->ForegroundPainter()->SetResource(R);
  // Comes after SetResource, so the text styles are invalidated once the resource is attached to
  // its element.
  if (TextBuilder) R->InvalidateTextStyles();
  return R;
}

// The argument selects the static overload, which does the work; it returns at once if this
// presentation is not a theme type.
void TkvPresentation::ThemeContextChanged() { TlmThemeBase::ThemeContextChanged(this); }
