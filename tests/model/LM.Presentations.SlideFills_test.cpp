// The inspector's fill commands on one slide, with a real undo stack: colours, gradients,
// media from the selection's styles or from a media-library row in a real SQLite file, no
// fill and opacity; which elements they reach, what they record, how they undo; and a slide
// filled by them painted on real GL (llvmpipe).
#include "LM.Presentations.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "FMX.Codecs.h"
#include "FMX.Surfaces.h"
#include "KV.SQLDB.h"
#include "KV.Types.h"
#include "KV.UndoStack.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.SlideElementColor.h"
#include "LM.SlideElementFeed.h"
#include "LM.SlideElementGradient.h"
#include "LM.SlideElementText.h"
#include "LM.SlideElementVideo.h"
#include "ModelTestSupport.h"
#include "TestExceptions.h"
#include "TestRoot.h"
#include "TestShowController.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TTestRenderer;

// The slide size given to the controller, the size rendered and the row stride used to pick pixels
// are all taken from this pair, so they have to change together. At these sizes one pixel row
// holds 640 values and a frame 230400.
constexpr int32_t OutW = 640, OutH = 360;

// A selection style set: Section's values as the inspector left them.
class TStyles {
 public:
  // Returning the object itself lets calls be chained on a temporary. A named set such as `Red` is
  // copied from that temporary before it dies, and the copy shares the same property set, so the
  // values survive.
  TStyles& Set(const String& Section, const String& Key, TkvFieldType Type, const Variant& V) {
    FSet->Field(Section, Key, true, Type)->SetAsVariant(V);
    return *this;
  }
  // Colours, opacities, positions and enumeration ordinals all go in as 64-bit integers, so a file
  // size such as 5000000000 fits and an ordinal may be out of range or negative on purpose.
  TStyles& Int(const String& Section, const String& Key, int64_t V) { return Set(Section, Key, dtInt64, Variant(V)); }
  TStyles& Text(const String& Section, const String& Key, const String& V) {
    return Set(Section, Key, dtStr, Variant(V));
  }
  // Key differs among the selected elements.
  TStyles& Differs(const String& Section, const String& Key) {
    // The mark is a separate field whose name has a leading "$", beside the value and not in place
    // of it. `Differs(u"Background", u"Color")` writes "$Color", and "Color" keeps whatever number
    // it held.
    return Set(Section, u"$" + Key, dtBoolean, Variant(true));
  }
  // The reference points into the shared property set. In `*TStyles().Int(...)` passed as an
  // argument, the temporary lives until the whole call has ended, so the command can read it;
  // storing the reference from such an expression would leave it dangling.
  const TkvPropertySet& operator*() const { return *FSet; }

 private:
  // Shared by copies: a set built in one expression is kept by a copy.
  std::shared_ptr<TkvPropertySet> FSet = std::make_shared<TkvPropertySet>();
};

// A null resource and one of another class both give 0xDEADBEEF, a value no test here fills with.
// A wrong or absent fill therefore shows as a failed comparison instead of a null access, and
// black (0) stays distinct from no fill.
TColor ColorOf(TkvShowResource* R) {
  auto* C = dynamic_cast<TkvColorResource*>(R);
  return C ? C->Color() : TColor(0xDEADBEEF);
}

struct TStop {
  TColor From, To;
};

// The angle and stops of a gradient, as GDI colours.
struct TGradient {
  // Stays -1 when the resource is no gradient, which tells that case from a real gradient at angle
  // 0.
  int32_t Angle = -1;
  std::vector<TStop> Stops;
};

// Reads a gradient back for comparison with the numbers put into a style set. The resource holds
// alpha colours, so each stop is converted to the colour order the sets use. A null or other
// resource gives angle -1 and no stops, and tests that index `Stops` assert the count first.
TGradient GradientOf(TkvShowResource* R) {
  TGradient G;
  auto* Gr = dynamic_cast<TkvGradientResource*>(R);
  if (!Gr) return G;
  G.Angle = Gr->Angle();
  TkvGradientColors Colors;
  Gr->GetGradientColors(Colors);
  for (int32_t I = 0; I < Colors.Count(); ++I)
    G.Stops.push_back(
        {AlphaColorToGDIColor(Colors.GetItems(I)->ColorFrom), AlphaColorToGDIColor(Colors.GetItems(I)->ColorTo)});
  return G;
}

// Holds one open presentation with one slide and its undo stack. The raw pointers are borrowed:
// nothing here deletes them, and `Open` points them at new objects when a test calls it again.
class SlideFills : public ::testing::Test {
 protected:
  void SetUp() override { Open(ptPresentation); }
  void TearDown() override {
    // Releasing is paired with the acquiring done by a test, so it happens just when the flag says
    // so.
    if (Acquired) S->ReleaseResourceData();
    // The stack's link to the presentation and the list's link to the stack are both cut while all
    // three still exist. The members are destroyed afterwards, with `Stack` released before `SC`.
    Stack->SetOwner(nullptr);
    SC.List()->SetUndoStack(nullptr);
  }
  // Builds everything in dependency order: sizes, presentation, a stack owned by that
  // presentation, then the slide. A second call, as in the song tests, adds another presentation
  // and redirects every pointer, so elements fetched earlier belong to the earlier slide.
  void Open(TkvPresentationType Type) {
    SC.SetSizes(OutW, OutH);
    P = SC.List()->CreatePresentation(Type);
    Stack = CreateUndoStack(P);
    SC.List()->SetUndoStack(Stack);
    P->InitUndoStackInfo(Stack);
    S = AddSlide(P, u"S");
    // The slide is added after the presentation got its stack, and it is attached separately. The
    // loop that makes further slides in the first test repeats this call for the same reason.
    S->InitUndoStackInfo(Stack);
    Background = S->FindElementByUID(u"BACKGROUND");
    Audio = S->FindElementByUID(u"AUDIO");
  }
  // An element with a colour in its background part, selected or not.
  TkvSlideElement* Add(const String& UID, bool Selected, TColor Color = 0x808080) {
    // The kind is etImage although the colour sits in the background part, so tests can see
    // whether a fill leaves the kind alone.
    TkvSlideElement* E = S->CreateElement(etImage, -1);
    E->SetUID(UID);
    E->SetPositionLow(0.1f, 0.1f, 0.3f, 0.3f);
    // Besides putting in the colour this records mofBackground as an override;
    // `AMissingRowChangesNothing` counts on exactly that set being there before its commands run.
    TkvPresentationsLoaderOps::SetElementColor(E, Color, true, false);
    E->SetSelected(Selected);
    return E;
  }
  // The resource pointer itself is returned, null for an empty part. Comparing pointers shows
  // whether a command put in a new object or left the old one, even where the contents would look
  // equal.
  static TkvShowResource* Bg(TkvSlideElement* E) { return E->BackgroundPainter()->Resource(); }
  static TkvShowResource* Fg(TkvSlideElement* E) { return E->ForegroundPainter()->Resource(); }

  // Declared before the controller, which is given its address: members are destroyed in reverse
  // order, so the renderer outlives the controller.
  TTestRenderer Renderer;
  lmrtest::TModelController SC{&Renderer};
  TkvPresentation* P = nullptr;
  TkvSlide* S = nullptr;
  TkvSlideElement* Background = nullptr;
  TkvSlideElement* Audio = nullptr;
  Ref<IkvUndoStack> Stack;
  bool Acquired = false;
};

// ---------------------------------------------------------------------------------------------
// Which elements a fill reaches
// ---------------------------------------------------------------------------------------------

// Every command reaches the selected elements (or the internally selected ones), never the
// unselected, static or hidden ones, nor the background element or audio; fsBackground reaches
// only the background element, selected or not, and not when it is hidden.
TEST_F(SlideFills, EveryCommandReachesTheSelectedAndLeavesStaticHiddenAndAudioAlone) {
  // Each set carries its value under two sections because the same command runs twice: fsElement
  // reads "Background" and fsBackground reads "SlideBackground". With one section missing, the
  // matching run would have no value to apply.
  const TStyles Red = TStyles().Int(u"Background", u"Color", 0x0000FF).Int(u"SlideBackground", u"Color", 0x0000FF);
  const TStyles Media = TStyles().Int(u"Background", u"Type", rtImage).Int(u"SlideBackground", u"Type", rtImage);
  const TStyles Half = TStyles().Int(u"Background", u"Opacity", 50).Int(u"SlideBackground", u"Opacity", 50);
  // The lambdas take the slide as a parameter, since `S` changes on each round, and hold the style
  // sets by reference, so the sets must be declared first and outlive the table.
  struct TCommand {
    const char* Name;
    std::function<void(TkvSlide*, TkvFillSection)> Run;
  } Commands[] = {
      {"off", [](TkvSlide* Sl, TkvFillSection F) { Sl->SetSelectedFillOff(F); }},
      {"colour", [&](TkvSlide* Sl, TkvFillSection F) { Sl->SetSelectedFillColor(F, *Red); }},
      {"gradient", [&](TkvSlide* Sl, TkvFillSection F) { Sl->SetSelectedFillGradient(F, *Red); }},
      {"media", [&](TkvSlide* Sl, TkvFillSection F) { Sl->SetSelectedFillMedia(F, *Media); }},
      {"opacity", [&](TkvSlide* Sl, TkvFillSection F) { Sl->SetSelectedFillOpacity(F, *Half); }},
  };
  for (const TCommand& C : Commands) {
    SCOPED_TRACE(C.Name);
    // A new slide for each command keeps the fills of the previous one out of the comparison, and
    // lets the same UIDs be used again. `Background` and `Audio` have to be fetched anew from it.
    S = AddSlide(P);
    S->InitUndoStackInfo(Stack);
    Background = S->FindElementByUID(u"BACKGROUND");
    Audio = S->FindElementByUID(u"AUDIO");
    // Both get a colour in advance so that switching the fill off would be visible. With an empty
    // part, null before and null after would pass whether or not the command had reached the
    // element.
    TkvPresentationsLoaderOps::SetElementColor(Background, 0x00FF00, true, false);
    TkvPresentationsLoaderOps::SetElementColor(Audio, 0x00FF00, true, false);
    // Audio is selected deliberately: it has to be passed over for being audio, not for lack of a
    // selection.
    Audio->SetSelected(true);
    TkvSlideElement* Picked = Add(u"PICKED", true);
    TkvSlideElement* Inner = Add(u"INNER", false);
    Inner->SetInternalSelected(true);
    TkvSlideElement* Plain = Add(u"PLAIN", false);
    TkvSlideElement* Locked = Add(u"LOCKED", true);
    Locked->SetStaticElement(true);
    TkvSlideElement* Gone = Add(u"GONE", true);
    Gone->SetHidden(true);
    std::vector<TkvShowResource*> Before;
    // The order of this list fixes the indices given to `Touched`: background 0, audio 1, then
    // picked, inner, plain, locked and gone as 2 to 6. A new element belongs at the end, or the
    // numbers below shift.
    for (TkvSlideElement* E : {Background, Audio, Picked, Inner, Plain, Locked, Gone}) Before.push_back(Bg(E));
    // Four of the commands replace or remove the resource, which changes the pointer. The opacity
    // command keeps it, so the value 50 is looked for as well, both in the background part and on
    // the element itself, because the two sections store opacity in different places.
    auto Touched = [&](TkvSlideElement* E, size_t I) {
      return Bg(E) != Before[I] || E->BackgroundPainter()->Opacity() == 50 || E->Opacity() == 50;
    };

    C.Run(S, fsElement);
    EXPECT_FALSE(Touched(Background, 0)) << "the background element";
    EXPECT_FALSE(Touched(Audio, 1)) << "audio";
    EXPECT_TRUE(Touched(Picked, 2)) << "selected";
    EXPECT_TRUE(Touched(Inner, 3)) << "internally selected";
    EXPECT_FALSE(Touched(Plain, 4)) << "unselected";
    EXPECT_FALSE(Touched(Locked, 5)) << "static";
    EXPECT_FALSE(Touched(Gone, 6)) << "hidden";

    // The background is deselected for both runs that follow. The first finds it hidden and must
    // pass it by; the second finds it shown and must fill it, so the selection can't be what
    // decides.
    Background->SetSelected(false);
    Background->SetHidden(true);
    // Taken before the hidden run and used again after the visible one. That works because the
    // hidden run is first checked to have left the resource as it was.
    TkvShowResource* HiddenBefore = Fg(Background);
    const int32_t OpacityBefore = Background->Opacity();
    C.Run(S, fsBackground);
    EXPECT_EQ(Fg(Background), HiddenBefore) << "a hidden background";
    EXPECT_EQ(Background->Opacity(), OpacityBefore);
    Background->SetHidden(false);
    // Taken again after the hidden run, so the last check of the unselected element covers the
    // visible background run alone.
    Before[4] = Bg(Plain);
    C.Run(S, fsBackground);
    // One condition serves all five commands. Colour, gradient and media show in the foreground,
    // switching off shows as the green background part going, and opacity shows as 50 on the
    // element itself.
    EXPECT_TRUE(Fg(Background) != HiddenBefore || Bg(Background) != Before[0] || Background->Opacity() == 50)
        << "the background, not selected";
    EXPECT_FALSE(Touched(Plain, 4));
  }
}

// ---------------------------------------------------------------------------------------------
// Colours and gradients
// ---------------------------------------------------------------------------------------------

TEST_F(SlideFills, AColourFillsTheSelectedBackgroundsOrRemovesThemWhenTheSelectionDiffers) {
  // The two start with different colours, so equal results come from the command and not from the
  // setup.
  TkvSlideElement* A = Add(u"A", true, 0x111111);
  TkvSlideElement* B = Add(u"B", true, 0x222222);
  S->SetSelectedFillColor(fsElement, *TStyles().Int(u"Background", u"Color", 0x00FF00));
  for (TkvSlideElement* E : {A, B}) {
    EXPECT_EQ(ColorOf(Bg(E)), TColor(0x00FF00));
    // Colour fills carry this fixed uid, not a fresh one for each fill; gradients likewise carry
    // "GRADIENT".
    EXPECT_EQ(Bg(E)->UID(), u"COLOR");
    EXPECT_TRUE(E->IsMasterOverride(mofBackground));
    EXPECT_EQ(Fg(E), nullptr) << "the foreground stays";
  }
  // Two colours in the selection: the inspector marks the value, and both fills go.
  S->SetSelectedFillColor(fsElement,
                          *TStyles().Int(u"Background", u"Color", 0x0000FF).Differs(u"Background", u"Color"));
  // The mark wins over the value beside it: the set does hold 0x0000FF, yet neither element turns
  // to that colour.
  EXPECT_EQ(Bg(A), nullptr);
  EXPECT_EQ(Bg(B), nullptr);
  // Values of another section are not the fill's.
  S->SetSelectedFillColor(fsElement, *TStyles().Int(u"Foreground", u"Color", 0x0000FF));
  // The part was already empty, so what this shows is that the colour under "Foreground" is not
  // picked up and no fill is made from it.
  EXPECT_EQ(Bg(A), nullptr);
}

// A background colour goes into the background element's foreground; the element's own
// background part, its "Background" style and its media kind go.
TEST_F(SlideFills, ABackgroundColourReplacesTheMediaOfTheBackgroundElement) {
  // Deselected to show that the background section finds its element without a selection.
  Background->SetSelected(false);
  Background->SetElementType(etImage);
  // The image, the black background part and the opacity of 40 below are three leftovers of an
  // earlier media background. The colour command has to clear each of them, and each has a check
  // of its own.
  Background->ForegroundPainter()->SetResource(new TkvImageResource());
  TkvPresentationsLoaderOps::SetElementColor(Background, 0, true, false);
  Background->SetStylePropertyValue(u"Background", u"Opacity", dtByte, Variant(40));
  S->SetSelectedFillColor(fsBackground, *TStyles().Int(u"SlideBackground", u"Color", 0x336699));
  EXPECT_EQ(ColorOf(Fg(Background)), TColor(0x336699));
  EXPECT_EQ(Bg(Background), nullptr);
  EXPECT_EQ(Background->ElementType(), etNone);
  EXPECT_TRUE(Background->IsMasterOverride(mofForeground));
  EXPECT_TRUE(Background->IsMasterOverride(mofBackground));
  // Compared with the planted 40 alone, so the test does not tie itself to the default the style
  // falls back to.
  EXPECT_NE(AsInt(Background->GetStylePropertyValue(u"Background", u"Opacity")), 40) << "the background style is reset";
}

TEST_F(SlideFills, GradientsStartFromThePartsGradientOrFromRedToBlack) {
  TkvSlideElement* E = Add(u"E", true);
  // No gradient yet and no gradient keys: 0xFF0000 to 0 at angle 0, one stop.
  S->SetSelectedFillGradient(fsElement, *TStyles());
  TGradient G = GradientOf(Bg(E));
  EXPECT_EQ(Bg(E)->UID(), u"GRADIENT");
  EXPECT_EQ(G.Angle, 0);
  ASSERT_EQ(G.Stops.size(), 1u);
  // `TColor` has red in its lowest byte and blue in its third, so 0xFF0000 is drawn as blue.
  // `FilledSlidePaints` looks for blue at the start of this default gradient.
  EXPECT_EQ(G.Stops[0].From, TColor(0xFF0000));
  EXPECT_EQ(G.Stops[0].To, TColor(0));

  // The set's values over the current ones; mirrored gives two stops meeting in the middle.
  S->SetSelectedFillGradient(fsElement, *TStyles()
                                             .Int(u"Background", u"GradientAngle", 45)
                                             .Set(u"Background", u"GradientMirror", dtBoolean, Variant(true))
                                             .Int(u"Background", u"GradientFromColor", 0x0000FF)
                                             .Int(u"Background", u"GradientToColor", 0x00FF00));
  G = GradientOf(Bg(E));
  EXPECT_EQ(G.Angle, 45);
  // The number of stops tells whether the gradient is mirrored: one stop when plain, two when
  // mirrored. Here they run 0x0000FF to 0x00FF00 and back to 0x0000FF.
  ASSERT_EQ(G.Stops.size(), 2u);
  EXPECT_EQ(G.Stops[0].From, TColor(0x0000FF));
  EXPECT_EQ(G.Stops[0].To, TColor(0x00FF00));
  EXPECT_EQ(G.Stops[1].From, TColor(0x00FF00));
  EXPECT_EQ(G.Stops[1].To, TColor(0x0000FF));

  // Only the angle changes: colours and mirroring are taken from the part.
  S->SetSelectedFillGradient(fsElement, *TStyles().Int(u"Background", u"GradientAngle", 90));
  G = GradientOf(Bg(E));
  EXPECT_EQ(G.Angle, 90);
  // The set has no mirror key, so two stops show that mirroring was read back from the existing
  // gradient and not reset to plain.
  ASSERT_EQ(G.Stops.size(), 2u);
  EXPECT_EQ(G.Stops[0].From, TColor(0x0000FF));

  // The swap key exchanges the current colours, whatever colours the set holds.
  S->SetSelectedFillGradient(fsElement, *TStyles()
                                             .Set(u"Background", u"$GradientSwapColors", dtBoolean, Variant(false))
                                             .Int(u"Background", u"GradientFromColor", 0x123456)
                                             .Int(u"Background", u"GradientToColor", 0x654321));
  G = GradientOf(Bg(E));
  ASSERT_EQ(G.Stops.size(), 2u);
  EXPECT_EQ(G.Stops[0].From, TColor(0x00FF00));
  EXPECT_EQ(G.Stops[0].To, TColor(0x0000FF));
  EXPECT_EQ(G.Angle, 90);

  // Into the background element's foreground, as a colour.
  S->SetSelectedFillGradient(fsBackground, *TStyles());
  // A single stop means the defaults were used: the mirrored gradient of the selected element does
  // not carry over to the background element.
  EXPECT_EQ(GradientOf(Fg(Background)).Stops.size(), 1u);
  EXPECT_EQ(Background->ElementType(), etNone);
}

// Two colour commands in a row are one undo step, which gives the element back the very
// resource object it had; redo brings the last colour again.
TEST_F(SlideFills, RepeatedColoursAreOneUndoStepThatReturnsTheOldResource) {
  TkvSlideElement* E = Add(u"E", true, 0x445566);
  TkvShowResource* Old = Bg(E);
  // Adding the element and its first colour may have left steps behind. Clearing here makes the
  // count of steps below depend on the commands alone.
  Stack->Clear();
  S->SetSelectedFillColor(fsElement, *TStyles().Int(u"Background", u"Color", 0x0000FF));
  S->SetSelectedFillColor(fsElement, *TStyles().Int(u"Background", u"Color", 0x00FF00));
  EXPECT_EQ(Stack->UndoCaption(), u"Slide Selected Fill Color");
  ASSERT_TRUE(Stack->Undo());
  EXPECT_FALSE(Stack->CanUndo()) << "one step";
  // The pointer is compared before the colour: an equal colour in a new object would not be
  // enough, because the step keeps the replaced resource itself and puts it back.
  EXPECT_EQ(Bg(E), Old);
  EXPECT_EQ(ColorOf(Bg(E)), TColor(0x445566));
  ASSERT_TRUE(Stack->Redo());
  // Redo goes straight to 0x00FF00. The colour in between, 0x0000FF, is in neither direction of
  // the merged step.
  EXPECT_EQ(ColorOf(Bg(E)), TColor(0x00FF00));

  // Another command starts a step of its own.
  Stack->Clear();
  S->SetSelectedFillColor(fsElement, *TStyles().Int(u"Background", u"Color", 0x0000FF));
  S->SetSelectedFillGradient(fsElement, *TStyles());
  ASSERT_TRUE(Stack->Undo());
  // Only the gradient was taken back, so the colour set just before it shows again and still has a
  // step of its own to undo.
  EXPECT_EQ(ColorOf(Bg(E)), TColor(0x0000FF));
  EXPECT_TRUE(Stack->CanUndo());
}

TEST_F(SlideFills, NoFillAndOpacity) {
  TkvSlideElement* E = Add(u"E", true);
  S->SetSelectedFillOff(fsElement);
  EXPECT_EQ(Bg(E), nullptr);
  EXPECT_TRUE(E->IsMasterOverride(mofBackground));

  // Media in the foreground, a colour in the background part and a media kind: switching the
  // background off has to empty both parts and reset the kind, not merely clear one of them.
  Background->ForegroundPainter()->SetResource(new TkvImageResource());
  Background->SetElementType(etImage);
  TkvPresentationsLoaderOps::SetElementColor(Background, 0, true, false);
  S->SetSelectedFillOff(fsBackground);
  EXPECT_EQ(Fg(Background), nullptr);
  EXPECT_EQ(Bg(Background), nullptr);
  EXPECT_EQ(Background->ElementType(), etNone);
  EXPECT_TRUE(Background->IsMasterOverride(mofForeground));

  // Opacity: the background element's own, the others' background parts; a differing value
  // keeps what each has.
  Stack->Clear();
  S->SetSelectedFillOpacity(fsElement, *TStyles().Int(u"Background", u"Opacity", 30));
  EXPECT_EQ(E->BackgroundPainter()->Opacity(), 30);
  // The element's own opacity is left alone here. For fsBackground it is the other way round: the
  // element's own value is the one that becomes 60.
  EXPECT_NE(E->Opacity(), 30);
  S->SetSelectedFillOpacity(fsBackground, *TStyles().Int(u"SlideBackground", u"Opacity", 60));
  EXPECT_EQ(Background->Opacity(), 60);
  S->SetSelectedFillOpacity(fsElement,
                            *TStyles().Int(u"Background", u"Opacity", 90).Differs(u"Background", u"Opacity"));
  // The value 90 is in the set but marked as differing, so the 30 from the first command stays.
  EXPECT_EQ(E->BackgroundPainter()->Opacity(), 30);
  ASSERT_TRUE(Stack->Undo()) << "the setters log their own undo";
}

// ---------------------------------------------------------------------------------------------
// Media from the selection's styles
// ---------------------------------------------------------------------------------------------

// A kind that is not media (or an ordinal beyond the kinds) gives an empty image with a fresh
// uid: no title and no file of the set's.
TEST_F(SlideFills, AMediaFillOfAnotherKindIsAnEmptyImage) {
  // The first three are real resource kinds that a fill does not take as media; 99 and -3 lie
  // outside the enumeration, one on each side. The casts give the list one element type.
  for (int64_t Type : {int64_t(rtAudio), int64_t(rtDVD), int64_t(rtColor), int64_t(99), int64_t(-3)}) {
    SCOPED_TRACE(Type);
    TkvSlideElement* E = Add(u"E" + IntToStr(Type), true);
    S->SetSelectedFillMedia(fsElement, *TStyles()
                                            .Int(u"Background", u"Type", Type)
                                            .Text(u"Background", u"UID", u"{set}")
                                            .Text(u"Background", u"Title", u"Hymn")
                                            .Text(u"Background", u"FileName", u"/media/hymn.mp3"));
    auto* Image = dynamic_cast<TkvImageResource*>(Bg(E));
    ASSERT_NE(Image, nullptr);
    EXPECT_EQ(Image->ResourceType(), rtImage);
    // A video resource would pass the cast above as well, since it derives from the image class.
    // Comparing the type ids pins the exact class.
    EXPECT_EQ(typeid(*Image), typeid(TkvImageResource));
    EXPECT_NE(Image->UID(), u"{set}");
    // A braced GUID string has 32 hex digits, 4 hyphens and 2 braces, which makes 38 characters.
    EXPECT_EQ(Image->UID().size(), 38u) << "a fresh GUID string";
    EXPECT_EQ(Image->Title(), u"");
    EXPECT_EQ(Image->FileName(), u"");
    EXPECT_EQ(E->ElementType(), etImage) << "a background part leaves the element's kind";
    // Deselected so that the next round's command reaches its own element and not this one too.
    E->SetSelected(false);
  }
}

// A video into the slide background: every value of the set, the part's settings, black bars
// behind, the element's kind and the slide's media title.
TEST_F(SlideFills, AVideoBackgroundTakesTheSetsValuesBlackBarsAndTheMediaTitle) {
  // Replaces the presentation made by `SetUp` with a song, whose slides get the "TITLE" element
  // checked at the end.
  Open(ptSong);
  const String Sec = u"SlideBackground";
  S->SetSelectedFillMedia(fsBackground, *TStyles()
                                             .Int(Sec, u"Type", rtVideo)
                                             .Text(Sec, u"UID", u"{video}")
                                             .Text(Sec, u"Title", u"Sunrise")
                                             .Text(Sec, u"Author", u"Choir")
                                             .Text(Sec, u"FileName", u"/media/Sunrise.mp4")
                                             .Text(Sec, u"file_hash", u"c0ffee")
                                             .Int(Sec, u"filesize", 5000000000)
                                             .Set(Sec, u"modified_date", dtNumeric, Variant(46000.25))
                                             .Int(Sec, u"width", 1280)
                                             .Int(Sec, u"height", 720)
                                             .Int(Sec, u"StartPos", 10)
                                             .Int(Sec, u"EndPos", 50)
                                             .Int(Sec, u"PosterFramePos", 20)
                                             .Int(Sec, u"duration", 900)
                                             .Int(Sec, u"alpha_channel_mode", acmTopToBottom)
                                             .Int(Sec, u"video_stream_count", 1)
                                             .Int(Sec, u"audio_stream_count", 2)
                                             .Int(Sec, u"video_stream_type", 27)
                                             .Int(Sec, u"audio_stream_type", 86)
                                             .Int(Sec, u"audio_stream_profile", 3)
                                             .Int(Sec, u"Volume", 40)
                                             .Set(Sec, u"Mute", dtBoolean, Variant(true))
                                             .Int(Sec, u"AspectRatio", arZoom)
                                             .Set(Sec, u"Interactive", dtBoolean, Variant(true))
                                             .Int(Sec, u"RepeatingType", tsTrue));
  auto* V = dynamic_cast<TkvVideoResource*>(Fg(Background));
  ASSERT_NE(V, nullptr);
  EXPECT_EQ(V->UID(), u"{video}");
  EXPECT_EQ(V->Title(), u"Sunrise");
  EXPECT_EQ(V->Author(), u"Choir");
  EXPECT_EQ(V->FileName(), u"/media/Sunrise.mp4");
  EXPECT_EQ(V->OrgFileName(), u"/media/Sunrise.mp4") << "outside the library folders it stays as it is";
  EXPECT_EQ(V->FileHash(), u"c0ffee");
  // The size is beyond 32 bits: cut to an unsigned 32-bit number, 5000000000 would come back as
  // 705032704.
  EXPECT_EQ(V->FileSize(), 5000000000);
  EXPECT_EQ(V->ModifiedDate(), 46000.25);
  EXPECT_EQ(V->Width(), 1280);
  // The set gives 720 for a frame with picture and alpha stacked one above the other, so the
  // visible picture has half of it, 360. The width is not affected by this mode.
  EXPECT_EQ(V->Height(), 360) << "the top-to-bottom alpha half left out";
  EXPECT_EQ(V->StartPos(), 10);
  EXPECT_EQ(V->EndPos(), 50);
  EXPECT_EQ(V->PosterFramePos(), 20);
  // The length between the set's start and end, 50 - 10 = 40, and not the 900 given as duration.
  EXPECT_EQ(V->Duration(), 40);
  EXPECT_EQ(V->vStreamCount(), 1);
  EXPECT_EQ(V->aStreamCount(), 2);
  EXPECT_EQ(V->vStreamType(), 27);
  EXPECT_EQ(V->aStreamType(), 86);
  EXPECT_EQ(V->aStreamProfile(), 3);
  EXPECT_FALSE(V->Prepared());
  // Volume, mute, aspect ratio, interactivity and repeating are read from the part that shows the
  // video, not from the resource.
  TkvElementPainter* Fore = Background->ForegroundPainter();
  EXPECT_EQ(Fore->Volume(), 40);
  EXPECT_TRUE(Fore->Mute());
  EXPECT_EQ(Fore->AspectRatio(), arZoom);
  EXPECT_TRUE(Fore->Interactive());
  EXPECT_EQ(Fore->RepeatingType(), tsTrue);
  // Black is a real colour resource here: an empty part would give 0xDEADBEEF from `ColorOf` and
  // fail.
  EXPECT_EQ(ColorOf(Bg(Background)), TColor(0)) << "black bars";
  EXPECT_EQ(Background->ElementType(), etVideo);
  EXPECT_TRUE(Background->IsMasterOverride(mofForeground));
  TkvSlideElement* Title = S->FindElementByUID(u"TITLE");
  ASSERT_NE(Title, nullptr);
  EXPECT_TRUE(Title->Hidden());
  EXPECT_EQ(dynamic_cast<TkvTextResource*>(Fg(Title))->PlainText(), u"Sunrise");
}

// On a song slide the hidden "TITLE" carries the title of an interactive video background and
// goes once the video is no longer interactive.
TEST_F(SlideFills, OnASongSlideTheMediaTitleFollowsTheInteractiveVideoBackground) {
  Open(ptSong);
  S->SetSelectedFillMedia(fsBackground, *TStyles()
                                             .Int(u"SlideBackground", u"Type", rtVideo)
                                             .Text(u"SlideBackground", u"Title", u"Sunrise")
                                             .Set(u"SlideBackground", u"Interactive", dtBoolean, Variant(true)));
  // The element is looked up on each call because `CheckMediaTitle` can remove or recreate it, and
  // a pointer kept from before could be stale. "(none)" tells a removed element from one with
  // empty text.
  auto TitleText = [&]() -> String {
    TkvSlideElement* T = S->FindElementByUID(u"TITLE");
    if (T == nullptr) return u"(none)";
    EXPECT_TRUE(T->Hidden());
    return dynamic_cast<TkvTextResource*>(Fg(T))->PlainText();
  };
  EXPECT_EQ(TitleText(), u"Sunrise");
  // The test changes the state directly on the painter and the resource, without a command, so it
  // calls `CheckMediaTitle` itself each time to bring the title into line.
  Background->ForegroundPainter()->SetInteractive(false);
  S->CheckMediaTitle();
  EXPECT_EQ(TitleText(), u"(none)");
  Background->ForegroundPainter()->SetInteractive(true);
  Fg(Background)->SetTitle(u"Evening");
  S->CheckMediaTitle();
  EXPECT_EQ(TitleText(), u"Evening");
}

// fsMedia replaces the foreground media of the selected elements, audio included; the
// background fill command leaves audio alone.
TEST_F(SlideFills, ReplacingMediaReachesAudioAndFillingDoesNot) {
  Audio->SetSelected(true);
  auto* Sound = new TkvVideoResource();
  Audio->ForegroundPainter()->SetResource(Sound);
  Audio->AddMasterOverride(mofForeground, false);
  // Both sections say video, but the title is under "Foreground" alone. Finding "Anthem" in the
  // audio element therefore shows that fsMedia read the foreground section.
  const TStyles Video = TStyles()
                            .Int(u"Background", u"Type", rtVideo)
                            .Int(u"Foreground", u"Type", rtVideo)
                            .Text(u"Foreground", u"Title", u"Anthem");
  Stack->Clear();
  S->SetSelectedFillMedia(fsElement, *Video);
  EXPECT_EQ(Fg(Audio), Sound);
  EXPECT_EQ(Bg(Audio), nullptr);
  S->SetSelectedFillMedia(fsMedia, *Video);
  ASSERT_NE(Fg(Audio), Sound);
  EXPECT_EQ(Fg(Audio)->Title(), u"Anthem");
  // The caption belongs to the replace command, and a single undo is enough to get the old sound
  // back.
  EXPECT_EQ(Stack->UndoCaption(), u"Slide Replace Selected Media");
  ASSERT_TRUE(Stack->Undo());
  EXPECT_EQ(Fg(Audio), Sound) << "undo gives back the old resource";
}

// A feed fill carries its devices; devices the set does not give carry over from the element
// before within one command, the kind does not.
TEST_F(SlideFills, AFeedFillCarriesItsDevicesToTheNextElement) {
  // Camera is added before the element that has no feed, and the carry-over runs in that
  // direction: devices found on the first are offered to the second.
  TkvSlideElement* Camera = Add(u"CAM", true);
  auto* Feed = new TkvFeedResource();
  Feed->SetVideoDeviceID(u"/dev/video2");
  Feed->SetVideoDeviceName(u"Pulpit camera");
  Feed->SetAudioDeviceID(u"hw:1,0");
  Feed->SetAudioDeviceName(u"Lectern mic");
  Feed->SetFeedType(1);
  // `Wanted` points into the old feed and is still read after the fill has replaced that feed.
  // This relies on the undo step keeping the replaced resource alive, so clearing the stack in
  // between would break the comparison.
  TkvDeviceVideoProps* Wanted = Feed->VideoProps();
  Wanted->SetConnectionID(1);
  Wanted->SetWidth(1920);
  Wanted->SetHeight(1080);
  Wanted->SetFrameRate(333667);
  Wanted->SetFieldDominance(TkvFieldDominance::Upper);
  Wanted->SetColorSpace(u"{32595559-0000-0010-8000-00AA00389B71}");
  Wanted->SetVideoStandard(16);
  Feed->AudioProps()->SetConnectionID(4);
  Camera->BackgroundPainter()->SetResource(Feed);
  // Taken before the command, since afterwards the camera holds a new feed object. An equal hash
  // then shows that the copy has the same identity as the old one.
  const uint32_t FeedHash = Feed->ResourceHash();
  TkvSlideElement* Next = Add(u"NEXT", true);
  // The set names nothing but the kind, so each device and property found below must come from the
  // camera's earlier feed.
  S->SetSelectedFillMedia(fsElement, *TStyles().Int(u"Background", u"Type", rtFeed));
  for (TkvSlideElement* E : {Camera, Next}) {
    SCOPED_TRACE(UTF16ToUTF8(E->UID()));
    auto* F = dynamic_cast<TkvFeedResource*>(Bg(E));
    ASSERT_NE(F, nullptr);
    EXPECT_EQ(F->VideoDeviceID(), u"/dev/video2");
    EXPECT_EQ(F->VideoDeviceName(), u"Pulpit camera");
    EXPECT_EQ(F->AudioDeviceID(), u"hw:1,0");
    EXPECT_EQ(F->AudioDeviceName(), u"Lectern mic");
    EXPECT_TRUE(F->VideoProps()->IsSame(*Wanted)) << "the wanted video input";
    EXPECT_EQ(F->VideoProps()->FieldDominance(), TkvFieldDominance::Upper);
    EXPECT_EQ(F->AudioProps()->ConnectionID(), 4);
  }
  EXPECT_EQ(Bg(Camera)->ResourceHash(), FeedHash) << "same uid, devices and properties";
  EXPECT_EQ(dynamic_cast<TkvFeedResource*>(Bg(Camera))->FeedType(), 1);
  // Each element keeps to its own feed kind: the camera had 1, while the second element had a
  // plain colour before and gets 0, though it takes over the camera's devices.
  EXPECT_EQ(dynamic_cast<TkvFeedResource*>(Bg(Next))->FeedType(), 0);
  // The set's devices win.
  S->SetSelectedFillMedia(
      fsElement, *TStyles().Int(u"Background", u"Type", rtFeed).Text(u"Background", u"VideoDeviceID", u"/dev/video5"));
  EXPECT_EQ(dynamic_cast<TkvFeedResource*>(Bg(Next))->VideoDeviceID(), u"/dev/video5");
  // The two devices are decided separately: a video device in the set replaces the old one, and
  // the audio device, which the set leaves out, stays.
  EXPECT_EQ(dynamic_cast<TkvFeedResource*>(Bg(Next))->AudioDeviceID(), u"hw:1,0");
}

// The set's input properties win over the ones the element's feed had; the others stay, each
// written back through its setter (an empty colour space becomes the empty GUID's text). A
// field order beyond the enumeration is unknown; a colour space that is not a braced GUID
// raises and closes the command, leaving the feed as it was.
TEST_F(SlideFills, AFeedFillTakesTheSetsInputProperties) {
  using TProps = std::function<int64_t(TkvFeedResource*)>;
  // One row sets one property and reads it back. Expected equals the value except for a field
  // dominance of 9, which lies beyond the enumeration and comes back as 0.
  struct TCase {
    const char* Key;
    int64_t Value;
    TProps Read;
    int64_t Expected;
  };
  const TCase Cases[] = {
      {"VideoInputIndex", 3, [](TkvFeedResource* F) { return F->VideoProps()->ConnectionID(); }, 3},
      {"CaptureWidth", 1280, [](TkvFeedResource* F) { return F->VideoProps()->Width(); }, 1280},
      {"CaptureHeight", 720, [](TkvFeedResource* F) { return F->VideoProps()->Height(); }, 720},
      {"CaptureFrameRate", 166833, [](TkvFeedResource* F) { return F->VideoProps()->FrameRate(); }, 166833},
      {"FieldDominance", 3, [](TkvFeedResource* F) { return int64_t(F->VideoProps()->FieldDominance()); }, 3},
      {"FieldDominance", 9, [](TkvFeedResource* F) { return int64_t(F->VideoProps()->FieldDominance()); }, 0},
      {"VideoStandard", 32, [](TkvFeedResource* F) { return F->VideoProps()->VideoStandard(); }, 32},
      {"AudioInputIndex", 5, [](TkvFeedResource* F) { return F->AudioProps()->ConnectionID(); }, 5},
  };
  TkvSlideElement* E = Add(u"CAM", true);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Key << " " << C.Value);
    // A new feed each round undoes what the previous row changed. The width of 640, the lower
    // field order and the audio connection 1 are seeds that differ from the rows' values, so a
    // kept property can be told from an overwritten one.
    auto* Feed = new TkvFeedResource();
    Feed->VideoProps()->SetWidth(640);
    Feed->VideoProps()->SetFieldDominance(TkvFieldDominance::Lower);
    Feed->AudioProps()->SetConnectionID(1);
    E->BackgroundPainter()->SetResource(Feed);
    S->SetSelectedFillMedia(
        fsElement, *TStyles().Int(u"Background", u"Type", rtFeed).Int(u"Background", UTF8ToUTF16(C.Key), C.Value));
    auto* F = dynamic_cast<TkvFeedResource*>(Bg(E));
    ASSERT_NE(F, nullptr);
    // The command makes a new feed and does not edit the old one in place, which is what allows
    // undo to hand the old one back.
    ASSERT_NE(F, Feed);
    EXPECT_EQ(C.Read(F), C.Expected);
    // The seed has to survive in every row but the one that sets the width itself to 1280; the
    // audio connection below follows the same pattern.
    if (std::string(C.Key) != "CaptureWidth") {
      EXPECT_EQ(F->VideoProps()->Width(), 640);
    }
    if (std::string(C.Key) != "AudioInputIndex") {
      EXPECT_EQ(F->AudioProps()->ConnectionID(), 1);
    }
    EXPECT_EQ(F->VideoProps()->ColorSpace(), u"{00000000-0000-0000-0000-000000000000}")
        << "an unset colour space goes through its setter";
  }

  TkvShowResource* Before = Bg(E);
  EXPECT_THROW(
      S->SetSelectedFillMedia(
          fsElement, *TStyles().Int(u"Background", u"Type", rtFeed).Text(u"Background", u"ColorSpace", u"YUY2")),
      EConvertError);
  // The exception leaves the command midway, yet the slide's update frame must be closed. Left
  // open, it would make the slide count as updating for everything that follows.
  EXPECT_FALSE(S->IsUpdating());
  // The same pointer as before: the text is rejected before the new feed reaches the element.
  EXPECT_EQ(Bg(E), Before);
  S->SetSelectedFillMedia(fsElement,
                          *TStyles()
                               .Int(u"Background", u"Type", rtFeed)
                               .Text(u"Background", u"ColorSpace", u"{32595559-0000-0010-8000-00AA00389B71}"));
  EXPECT_EQ(dynamic_cast<TkvFeedResource*>(Bg(E))->VideoProps()->ColorSpace(),
            u"{32595559-0000-0010-8000-00AA00389B71}");
}

TEST_F(SlideFills, AMediaValueThatDoesNotConvertRaisesAndClosesTheCommand) {
  Add(u"E", true);
  // "large" is no number, so reading the file size raises. This is the variant's own cast error, a
  // different class from the one a malformed colour space gives.
  EXPECT_THROW(S->SetSelectedFillMedia(fsElement, *TStyles().Text(u"Background", u"filesize", u"large")),
               EVariantTypeCastError);
  EXPECT_FALSE(S->IsUpdating());
  // The slide takes the next command as usual.
  S->SetSelectedFillColor(fsElement, *TStyles().Int(u"Background", u"Color", 0x00FF00));
  EXPECT_EQ(ColorOf(Bg(S->FindElementByUID(u"E"))), TColor(0x00FF00));
}

// ---------------------------------------------------------------------------------------------
// Media from a library row
// ---------------------------------------------------------------------------------------------

// A media library in a real SQLite file, and a loader that answers for its rows.
class SlideFillsLibrary : public SlideFills {
 protected:
  // The base comes first because it opens the presentation; the database and the loader operation
  // are added on top and taken down in the reverse order.
  void SetUp() override {
    SlideFills::SetUp();
    File = UTF8ToUTF16(lmrtest::MakeTempDir("fills")) + u"/Media.db";
    DB = std::make_unique<TkvSQLDB>(File, false, String());
    DB->ExecSQL(
        u"CREATE TABLE media (rowid INTEGER PRIMARY KEY, kind INTEGER, uid TEXT, title TEXT, "
        u"filename TEXT, aspect INTEGER, volume INTEGER, mute INTEGER)");
    // Kind 1 is what the loader below treats as video, and aspect 3 is expected back as arZoom;
    // the picture row has aspect 1 for arMaintain. The Cyrillic title shows that text beyond ASCII
    // comes through the database and the text resource whole.
    DB->ExecSQL(u"INSERT INTO media VALUES (7, 1, '{clip}', 'Процессия', '/media/clip.mp4', 3, 25, 1)");
    DB->ExecSQL(u"INSERT INTO media VALUES (8, 2, '{photo}', 'Lake', '/media/lake.jpg', 1, 0, 0)");
    // The operation is registered for the whole process, so the previous one is kept for
    // `TearDown` to put back. The lambda holds `this` and must not stay registered after the
    // fixture is gone.
    Saved = TkvPresentationsLoaderOps::RegisterMediaDBToResource(
        [this](TlmFileMgr*, TkvSQLiteDB* D, int64_t RowID) -> TkvShowResource* {
          EXPECT_EQ(D, DB.get()) << "the caller's connection";
          auto Row = D->ExecSQLResultTable(u"SELECT * FROM media WHERE rowid = " + IntToStr(RowID));
          // Null is how the loader reports a row that is gone; `AMissingRowChangesNothing` rests
          // on this answer.
          if (!Row->First()) return nullptr;
          const int32_t Kind = Row->FieldByName(u"kind")->AsInteger();
          TkvImageResource* R = Kind == rtVideo ? new TkvVideoResource() : new TkvImageResource();
          R->SetUID(Row->FieldByName(u"uid")->AsString());
          R->SetTitle(Row->FieldByName(u"title")->AsString());
          R->SetFileName(Row->FieldByName(u"filename")->AsString());
          R->SetAspectRatio(static_cast<TAspectRatio>(Row->FieldByName(u"aspect")->AsInteger()));
          // Volume and mute exist on the video class alone, so the picture's columns for them are
          // read by nobody.
          if (auto* V = dynamic_cast<TkvVideoResource*>(R)) {
            V->SetVolume(Row->FieldByName(u"volume")->AsInteger());
            V->SetMute(Row->FieldByName(u"mute")->AsInteger() != 0);
          }
          // Set on purpose: the test below expects the resource in the slide to be unprepared, so
          // the command has to reset the flag that the loader hands over.
          R->SetPrepared(true);
          return R;
        });
  }
  void TearDown() override {
    // The lambda uses `DB`, so it is taken out of the registry before the database closes.
    TkvPresentationsLoaderOps::RegisterMediaDBToResource(Saved);
    DB.reset();
    SlideFills::TearDown();
  }
  String File;
  std::unique_ptr<TkvSQLDB> DB;
  TkvPresentationsLoaderOps::TMediaDBToResourceMethod Saved;
};

TEST_F(SlideFillsLibrary, ALibraryRowBecomesTheBackgroundWithItsSettingsBlackBarsAndTitle) {
  Open(ptSong);
  // The row has no column for interactivity, and the media title appears for an interactive video
  // alone. The setting is put on the foreground beforehand and has to survive the fill.
  Background->SetStylePropertyValue(u"Foreground", u"Interactive", dtBoolean, Variant(true));
  Stack->Clear();
  S->SetSelectedFillMedia(fsBackground, DB.get(), 7);
  auto* V = dynamic_cast<TkvVideoResource*>(Fg(Background));
  ASSERT_NE(V, nullptr);
  EXPECT_EQ(V->UID(), u"{clip}");
  EXPECT_FALSE(V->Prepared());
  TkvElementPainter* Fore = Background->ForegroundPainter();
  // The row's settings travel on the loaded resource, and the command moves them to the part that
  // shows it: aspect 3, volume 25 and mute 1 from the table.
  EXPECT_EQ(Fore->AspectRatio(), arZoom);
  EXPECT_EQ(Fore->Volume(), 25);
  EXPECT_TRUE(Fore->Mute());
  EXPECT_EQ(ColorOf(Bg(Background)), TColor(0)) << "black bars";
  EXPECT_EQ(Background->ElementType(), etVideo);
  TkvSlideElement* Title = S->FindElementByUID(u"TITLE");
  ASSERT_NE(Title, nullptr);
  EXPECT_EQ(dynamic_cast<TkvTextResource*>(Fg(Title))->PlainText(), u"Процессия");
  EXPECT_EQ(Stack->UndoCaption(), u"Slide Selected Fill Media");

  // A picture row into a selected element's background part.
  TkvSlideElement* E = Add(u"E", true);
  S->SetSelectedFillMedia(fsElement, DB.get(), 8);
  ASSERT_NE(dynamic_cast<TkvImageResource*>(Bg(E)), nullptr);
  EXPECT_EQ(Bg(E)->UID(), u"{photo}");
  EXPECT_EQ(E->BackgroundPainter()->AspectRatio(), arMaintain);
  // As with media from styles, a fill of the background part leaves the element's kind alone.
  EXPECT_EQ(E->ElementType(), etImage);
}

// A row gone leaves every element as it was: no override recorded, no kind changed, nothing to
// undo.
TEST_F(SlideFillsLibrary, AMissingRowChangesNothing) {
  TkvSlideElement* E = Add(u"E", true, 0x0000FF);
  TkvShowResource* Old = Bg(E);
  Background->SetElementType(etImage);
  auto* Photo = new TkvImageResource();
  Background->ForegroundPainter()->SetResource(Photo);
  // Copied by value before the commands, since the element's own set is what they might change.
  const TkvMasterOverrides Overrides = Background->MasterOverrides();
  Stack->Clear();
  // No row has this number. The three calls cover the three sections, each of which could
  // otherwise empty a part or record an override before noticing that nothing was loaded.
  S->SetSelectedFillMedia(fsBackground, DB.get(), 404);
  S->SetSelectedFillMedia(fsElement, DB.get(), 404);
  S->SetSelectedFillMedia(fsMedia, DB.get(), 404);
  EXPECT_EQ(Fg(Background), Photo);
  EXPECT_EQ(Background->ElementType(), etImage);
  EXPECT_EQ(Background->MasterOverrides(), Overrides);
  EXPECT_EQ(Bg(E), Old);
  EXPECT_EQ(E->MasterOverrides(), TkvMasterOverrides{mofBackground});
  EXPECT_FALSE(Stack->CanUndo());
}

TEST_F(SlideFillsLibrary, WithoutTheLoadersOperationTheCommandRaisesAndClosesItsFrame) {
  Add(u"E", true);
  // The operation registered by `SetUp` is taken away for this test; `TearDown` then puts the
  // earlier one back whatever is registered now.
  TkvPresentationsLoaderOps::RegisterMediaDBToResource(nullptr);
  EXPECT_EQ(lmrtest::MessageOf<EInvalidOperation>([&] { S->SetSelectedFillMedia(fsElement, DB.get(), 7); }),
            u"The presentations loader has no MediaDBToResource operation");
  EXPECT_FALSE(S->IsUpdating());
}

// ---------------------------------------------------------------------------------------------
// Painted
// ---------------------------------------------------------------------------------------------

bool Near(uint32_t A, uint32_t B, int32_t Tolerance) {
  for (int32_t Shift : {0, 8, 16, 24})
    if (std::abs(int32_t((A >> Shift) & 0xFF) - int32_t((B >> Shift) & 0xFF)) > Tolerance) return false;
  return true;
}

std::string Hex(uint32_t V) {
  // Eight digits and the terminating zero need 9 characters, so 16 leave room.
  char B[16];
  std::snprintf(B, sizeof B, "%08X", V);
  return B;
}

// A background colour, a colour fill and the default gradient, as the output shows them.
TEST_F(SlideFills, FilledSlidePaints) {
  TkvSlideElement* Left = S->CreateElement(etImage, -1);
  // The boxes cover 0.05 to 0.45 and 0.55 to 0.95 of the width and start at 0.1 from the top. The
  // strip between and above them shows the slide background, which is where it is sampled.
  Left->SetPositionLow(0.05f, 0.1f, 0.4f, 0.8f);
  Left->SetSelected(true);
  S->SetSelectedFillColor(fsElement, *TStyles().Int(u"Background", u"Color", 0x00C0FF));  // orange
  // Without this the gradient command would reach the left box as well and replace its colour.
  Left->SetSelected(false);
  TkvSlideElement* Right = S->CreateElement(etImage, -1);
  Right->SetPositionLow(0.55f, 0.1f, 0.4f, 0.8f);
  Right->SetSelected(true);
  S->SetSelectedFillGradient(fsElement, *TStyles());
  S->SetSelectedFillColor(fsBackground, *TStyles().Int(u"SlideBackground", u"Color", 0x804020));

  // Painting needs the resources set up, acquired and prepared in this sequence, after the slide
  // has been marked unprepared because its fills have just changed.
  S->UnPrepared();
  S->InitResourceData();
  S->AquireResourceData();
  // Set directly after acquiring, so `TearDown` releases the data even when an assertion further
  // down leaves the test early.
  Acquired = true;
  S->PrepareSlide(false);
  const std::vector<uint32_t> Px = Renderer.Render(OutW, OutH, 0xFF000000, [&] { S->Paint(false, 0); });
  // An assertion and not an expectation: the sampling below indexes the buffer without a check of
  // its own.
  ASSERT_EQ(Px.size(), size_t(OutW) * OutH);
  // Takes fractions of the output, which must stay below 1. The row is cut to a whole number
  // before it is multiplied by the width: (0.25, 0.5) gives row 180 and column 160, index 180 *
  // 640 + 160 = 115360.
  auto At = [&](float X, float Y) { return Px[size_t(Y * OutH) * OutW + size_t(X * OutW)]; };
  // Fill colours have red in the lowest byte and the pixels have blue there, so 0x804020 is
  // expected as 0xFF204080. The orange 0x00C0FF becomes 0xFFFFC000 in the same way.
  EXPECT_TRUE(Near(At(0.5f, 0.05f), 0xFF204080, 3)) << Hex(At(0.5f, 0.05f)) << " background";
  EXPECT_TRUE(Near(At(0.25f, 0.5f), 0xFFFFC000, 3)) << Hex(At(0.25f, 0.5f)) << " colour fill";
  // The gradient: blue at its start, black at its end, nothing of red or green on the way.
  const uint32_t Start = At(0.56f, 0.5f), Mid = At(0.75f, 0.5f), End = At(0.94f, 0.5f);
  // The samples lie just inside the box's edges, 0.01 from each side of a width of 0.4, or 2.5
  // percent in. An even run from 255 to 0 would give about 249 and 6 there, so the limits 200 and
  // 60 leave room for rounding and filtering.
  EXPECT_GT(int32_t(Start & 0xFF), 200) << Hex(Start);
  EXPECT_LT(int32_t(End & 0xFF), 60) << Hex(End);
  // The middle has to lie strictly between the ends, which a hard step from blue to black or a
  // reversed gradient would not give.
  EXPECT_LT(int32_t(End & 0xFF), int32_t(Mid & 0xFF)) << Hex(Mid);
  EXPECT_LT(int32_t(Mid & 0xFF), int32_t(Start & 0xFF)) << Hex(Mid);
  for (uint32_t C : {Start, Mid, End}) {
    EXPECT_LT(int32_t((C >> 16) & 0xFF), 8) << Hex(C);
    EXPECT_LT(int32_t((C >> 8) & 0xFF), 8) << Hex(C);
  }

  namespace fs = std::filesystem;
  const fs::path Dir = fs::path(LMR_TEST_BINARY_DIR) / "test-output" / "model";
  fs::create_directories(Dir);
  TBitmapSurface Out(OutW, OutH);
  // Copied row by row, each to the address the surface gives for it, so nothing is assumed about
  // how its rows are laid out. One row is 640 * 4 = 2560 bytes.
  for (int32_t Y = 0; Y < OutH; ++Y) std::memcpy(Out.Scanline(Y), &Px[size_t(Y) * OutW], size_t(OutW) * 4);
  // The picture stays in the build folder for looking at; the test itself checks that it could be
  // written, not what the file contains.
  EXPECT_TRUE(TBitmapCodecManager::SaveToFile(UTF8ToUTF16((Dir / "fills.png").string()), Out.Data()));
}

}  // namespace
