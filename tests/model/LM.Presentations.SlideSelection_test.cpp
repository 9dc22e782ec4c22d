// The inspector's view of one slide's selection: the merged style set (difference markers, set
// levels, what each kind of element and fill contributes), the hot values, values written back
// into the selected elements with one undo step, and the slide's selection flag. A controller
// with a 1920 x 1080 target on real GL (llvmpipe) and a real undo stack.
#include "LM.Presentations.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KV.UndoStack.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.SlideElementAudio.h"
#include "LM.SlideElementColor.h"
#include "LM.SlideElementGradient.h"
#include "LM.SlideElementVideo.h"
#include "ModelTestSupport.h"
#include "System.SysUtils.h"
#include "System.Variants.h"
#include "TestMediaKind.h"
#include "TestShowController.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TTestMediaData;
using lmrtest::TTestMediaLog;
using lmrtest::TTestMediaResource;
using lmrtest::TTestRenderer;

// The keys of a section but its set level, in the set's order: "A B C".
std::string Keys(TkvPropertySet* Set, const String& Section) {
  // A section that is absent and one holding nothing but its set level both give "", so an
  // expected "" covers either case.
  TkvPropertyValue* V = Set->Field(Section);
  if (V == nullptr) return "";
  std::string R;
  for (const auto& [Name, Value] : V->GetPropSet()->Dictionary()) {
    // Difference markers are not skipped: a marked key would show up as an extra word such as
    // "$Opacity", so comparing the whole string also shows that nothing in the section is marked.
    if (Name == u"$set_level$") continue;
    R += (R.empty() ? "" : " ") + UTF16ToUTF8(Name);
  }
  return R;
}

std::string Text(TkvPropertySet* Set, const String& Section, const String& Key) {
  TkvPropertyValue* V = Set->Field(Section, Key);
  // "-" stands for a key that is not there, which keeps it apart from a value that is present but
  // empty. Numbers and booleans are compared as their text, "80" or "True".
  return V == nullptr ? "-" : UTF16ToUTF8(VarToStr(V->AsVariant()));
}

bool Marked(TkvPropertySet* Set, const String& Section, const String& Key) {
  // The marker is a key of its own beside the value: for "Opacity" it is "$Opacity" in the same
  // section. Only its presence is tested, not what it holds.
  return Set->Contains(Section, u"$" + Key);
}

TkvColorResource* NewColor(TColor Value) {
  auto* C = new TkvColorResource();
  C->SetColor(Value);
  return C;
}

// Data that calls back when its volume changed, so a test can look at the elements then.
class TVolumeWatchResource : public TTestMediaResource {
 public:
  // The data a painter holds for this resource. It keeps its own copy of the callback, so it does
  // not reach back to the resource when the volume changes.
  struct TData : TTestMediaData {
    using TTestMediaData::TTestMediaData;
    std::function<void()> OnVolume;
    void VolumeChanged() override {
      // The base class takes the change first; the callback then runs inside the notification and
      // sees the elements exactly as they are at that moment.
      TTestMediaData::VolumeChanged();
      if (OnVolume) OnVolume();
    }
  };
  explicit TVolumeWatchResource(const String& Content) : TTestMediaResource(rtVideo, Content) {}
  // Copied into the data when that is created, so it has to be set before the painter's
  // InitResourceData; a later assignment does not reach data that already exists.
  std::function<void()> OnVolume;
  TkvShowResourceData* CreateResourceData(uint32_t ADataHash) override {
    // Without a controller there is no data list to own the data, so none is made and the caller
    // gets null.
    TkvShowControllerBase* Controller = ShowController();
    if (Controller == nullptr) return nullptr;
    auto* Data = new TData(Controller->ResourceDataList(), Log());
    Data->OnVolume = OnVolume;
    Data->SetDataHash(ADataHash);
    Data->Assign(this);
    return Data;
  }
};

// A song slide S following the theme slide "SONG".
class SelectionStyles : public ::testing::Test {
 public:
  void SetUp() override {
    SC.SetSizes(1920, 1080);
    P = SC.List()->CreatePresentation(ptSong);
    Theme = new TkvPresentation(P->Themes(), ptSongTheme);
    ThemeSong = AddSlide(Theme, u"SONG");
    // One stack serves the list, the presentation and the slide, so commands on any of them land
    // in the same history and a test can count the steps.
    Stack = CreateUndoStack(P);
    SC.List()->SetUndoStack(Stack);
    P->InitUndoStackInfo(Stack);
    S = AddSlide(P, u"S");
    ThemeSong->AddChildSlide(S);
    S->InitUndoStackInfo(Stack);
    // The current slide reads as selected even when its flag is not set, so no slide is left
    // current; otherwise S->Selected() could be true before a test selects anything.
    P->SetCurrentSlideLow(nullptr);
  }
  void TearDown() override {
    // The stack and the list are parted here, before the fixture's members go: Stack is declared
    // last and is therefore released before the controller that owns the list.
    Stack->SetOwner(nullptr);
    SC.List()->SetUndoStack(nullptr);
  }
  // An element at the rectangle (slide units), selected unless told.
  TkvSlideElement* Add(const String& UID, TkvSlideElementType Type = etImage, bool Select = true) {
    // Text elements come from the loader's helper, the others straight from the slide; UID,
    // position and selection are then set alike for both.
    TkvSlideElement* E =
        Type == etText ? TkvPresentationsLoaderOps::CreateTextElement(S, UID) : S->CreateElement(Type, -1);
    E->SetUID(UID);
    E->SetPositionLow(0.1f, 0.1f, 0.5f, 0.5f);
    if (Select) E->SetSelected(true);
    return E;
  }
  // An element of the slide linked to one of the same uid on the theme slide.
  TkvSlideElement* AddLinked(const String& UID, bool Select) {
    TkvSlideElement* E = Add(UID, etImage, Select);
    TkvSlideElement* M = ThemeSong->CreateElement(etImage, -1);
    M->SetUID(UID);
    // The link to the master is what lets the element count for the set levels while nothing is
    // selected.
    E->SetMasterElement(M);
    return E;
  }
  std::unique_ptr<TkvPropertySet> Styles() {
    // Each call starts from an empty set, so no value or marker of an earlier read carries over.
    // Tests about what stays in a set call GetSelectedStyles on the same set again instead.
    auto Set = std::make_unique<TkvPropertySet>();
    S->GetSelectedStyles(Set.get());
    return Set;
  }

  // Declared before the controller, which is given its address, so that it is built first and
  // destroyed after it.
  TTestRenderer Renderer;
  lmrtest::TModelController SC{&Renderer};
  TkvPresentation *P = nullptr, *Theme = nullptr;
  TkvSlide *ThemeSong = nullptr, *S = nullptr;
  Ref<IkvUndoStack> Stack;
};

// ---------------------------------------------------------------------------------------------
// The merge
// ---------------------------------------------------------------------------------------------

TEST_F(SelectionStyles, EqualValuesStayUnmarkedADifferentOneIsMarkedAndTheLastStands) {
  // Add selects what it creates, so both elements take part in the merge.
  TkvSlideElement* A = Add(u"A");
  TkvSlideElement* B = Add(u"B");
  A->SetOpacity(80);
  B->SetOpacity(80);
  auto Set = Styles();
  EXPECT_EQ(Text(Set.get(), u"Element", u"Opacity"), "80");
  EXPECT_FALSE(Marked(Set.get(), u"Element", u"Opacity"));

  // C is merged after A and B: its 30 differs from the 80 already in the set, so the marker is set
  // and 30 replaces 80.
  Add(u"C")->SetOpacity(30);
  Set = Styles();
  EXPECT_EQ(Text(Set.get(), u"Element", u"Opacity"), "30");
  EXPECT_EQ(Text(Set.get(), u"Element", u"$Opacity"), "True");
  // The marker stays once set: a further slide with an equal value does not clear it.
  S->GetSelectedStyles(Set.get());
  EXPECT_TRUE(Marked(Set.get(), u"Element", u"Opacity"));
  EXPECT_FALSE(Marked(Set.get(), u"Element", u"ConstrainDims"));
}

TEST_F(SelectionStyles, EachKindOfSelectedElementContributesItsSections) {
  // One selected element at a time besides the slide's own two.
  const std::string AudioMedia =
      "Author Copyright Description FillType Interactive InternalMute IsAudio Media Mute RepeatingType "
      "RepeatingValid Tags Title Type UID Volume VolumeValid";
  // What one selected element must contribute, section by section; "" means no values there. Make
  // gets the fixture and reads its S when it runs, since SetUp puts a new slide there for each
  // case.
  const struct {
    const char* Name;
    std::function<void(SelectionStyles*)> Make;
    const char* Element;
    const char* Border;
    const char* Background;
    const char* Foreground;
    std::string Shape;
  } Cases[] = {
      {"static: only Static", [](SelectionStyles* T) { T->Add(u"A")->SetStaticElement(true); }, "Static", "", "", "",
       ""},
      {"audio: no looks, but its painters",
       [](SelectionStyles* T) {
         // The audio element is one the slide already has, so it is looked up by UID and only
         // given a resource and selected.
         TkvSlideElement* Audio = T->S->FindElementByUID(u"AUDIO");
         Audio->ForegroundPainter()->SetResource(new TkvAudioResource());
         Audio->AddMasterOverride(mofForeground, false);
         Audio->SetSelected(true);
       },
       "IsThemeType Selected Static", "", "", AudioMedia.c_str(), "FillType"},
      {"plain image element with a colour background",
       [](SelectionStyles* T) {
         // Nothing is set on the border, foreground or shape: the border then brings its Style
         // alone and the other two still bring FillType.
         TkvSlideElement* E = T->Add(u"A");
         E->BackgroundPainter()->SetResource(NewColor(0x123456));
         E->AddMasterOverride(mofBackground, false);
       },
       "ConstrainDims IsThemeType Opacity Selected Static", "Style", "Color FillType Opacity Type", "FillType",
       "FillType"},
      {"three gradient stops: type and opacity only",
       [](SelectionStyles* T) {
         TkvSlideElement* E = T->Add(u"A");
         auto* G = new TkvGradientResource();
         TkvGradientColors Stops;
         // Three equal stops are enough, as it is their number that matters: the two stops of the
         // next test do give an angle, a mirror flag and colours, while here even FillType is
         // absent.
         for (int I = 0; I < 3; ++I) Stops.AddColor(0xFF000000, 0xFFFFFFFF, 0, 1);
         G->SetGradientColors(Stops);
         E->BackgroundPainter()->SetResource(G);
         E->AddMasterOverride(mofBackground, false);
       },
       "ConstrainDims IsThemeType Opacity Selected Static", "Style", "Opacity Type", "FillType", "FillType"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Run by hand so that each case has a new slide and a new stack. The calls stay paired with
    // the framework's own: its SetUp came before the first TearDown here, and its TearDown follows
    // the last SetUp.
    TearDown();
    SetUp();
    Case.Make(this);
    auto Set = Styles();
    EXPECT_EQ(Keys(Set.get(), u"Element"), Case.Element);
    EXPECT_EQ(Keys(Set.get(), u"Border"), Case.Border);
    EXPECT_EQ(Keys(Set.get(), u"Background"), Case.Background);
    EXPECT_EQ(Keys(Set.get(), u"Foreground"), Case.Foreground);
    EXPECT_EQ(Keys(Set.get(), u"Shape"), Case.Shape);
    // The slide's own values are there whatever is selected.
    EXPECT_EQ(Keys(Set.get(), u"SlideAdvance"), "Action Delay Looping");
    EXPECT_EQ(Keys(Set.get(), u"SlideBackground"), "FillType");
  }
}

TEST_F(SelectionStyles, FlagsAndColoursReadAsTheInspectorShowsThem) {
  TkvSlideElement* A = Add(u"A");
  // Takes back the selection made by Add, leaving the internal one alone. The element still
  // contributes its sections, but its Selected value reads False.
  A->SetSelected(false);
  A->SetInternalSelected(true);
  // With a line border the section brings all its keys; the default border in the table above
  // brings only Style.
  A->SetBorder(ebLine);
  A->SetBorderColor(0x00ABCDEF);
  auto* G = new TkvGradientResource();
  TkvGradientColors Stops;
  // Red to blue over the first half, then blue back to red over the second. Such a pair reads as
  // one mirrored gradient, whose from and to colours are those of the first half.
  Stops.AddColor(0xFFFF0000, 0xFF0000FF, 0, 0.5f);
  Stops.AddColor(0xFF0000FF, 0xFFFF0000, 0.5f, 1);
  G->SetGradientColors(Stops);
  G->SetAngle(45);
  A->BackgroundPainter()->SetResource(G);
  A->AddMasterOverride(mofBackground, false);
  auto Set = Styles();
  EXPECT_EQ(Text(Set.get(), u"Element", u"Selected"), "False") << "only internally selected";
  EXPECT_EQ(Keys(Set.get(), u"Border"), "Color Join Opacity Position Size Style");
  // The border colour is a plain colour and comes back unchanged, as the text 11259375; no
  // channels are swapped as they are for the gradient.
  EXPECT_EQ(Text(Set.get(), u"Border", u"Color"), std::to_string(0x00ABCDEF));
  // Alpha colours come as 0x00BBGGRR: red is 0xFF, blue 0xFF0000.
  EXPECT_EQ(Text(Set.get(), u"Background", u"FillType"), "2");
  EXPECT_EQ(Text(Set.get(), u"Background", u"GradientMirror"), "True");
  EXPECT_EQ(Text(Set.get(), u"Background", u"GradientAngle"), "45");
  // Opaque red 0xFFFF0000 loses its alpha and has red and blue swapped, giving 0x0000FF, the text
  // 255. Blue 0xFF0000FF becomes 0xFF0000, the text 16711680.
  EXPECT_EQ(Text(Set.get(), u"Background", u"GradientFromColor"), std::to_string(0xFF));
  EXPECT_EQ(Text(Set.get(), u"Background", u"GradientToColor"), std::to_string(0xFF0000));
}

TEST_F(SelectionStyles, MediaOnceMergedBringsTheTextsOfLaterFills) {
  TkvSlideElement* A = Add(u"A");
  auto* Video = new TkvVideoResource();
  Video->SetTitle(u"Sunrise");
  A->BackgroundPainter()->SetResource(Video);
  A->AddMasterOverride(mofBackground, false);
  TkvSlideElement* B = Add(u"B");
  B->BackgroundPainter()->SetResource(NewColor(0x00FF00));
  B->AddMasterOverride(mofBackground, false);
  auto Set = Styles();
  // The video in A sets Media, and the colour fill in B leaves it standing. As the set now has
  // Media, B's title is merged as well: empty against "Sunrise", hence the marker below. A colour
  // fill on its own brings no Title at all.
  EXPECT_EQ(Text(Set.get(), u"Background", u"Media"), "True");
  EXPECT_EQ(Text(Set.get(), u"Background", u"Title"), "") << "the colour's empty title stands";
  EXPECT_TRUE(Marked(Set.get(), u"Background", u"Title"));
  EXPECT_EQ(Text(Set.get(), u"Background", u"FillType"), "1");
  EXPECT_TRUE(Marked(Set.get(), u"Background", u"FillType"));
  EXPECT_EQ(Text(Set.get(), u"Background", u"Color"), std::to_string(0x00FF00));
}

TEST_F(SelectionStyles, TheSlidesValuesAndAMissingEasingReadsTheRamp) {
  auto Set = Styles();
  // No easing of its own or inherited: the transition's ramp (2 by default).
  EXPECT_EQ(Text(Set.get(), u"TransitionIn", u"Easing"), "2");
  EXPECT_EQ(Keys(Set.get(), u"TransitionIn"), "AlwaysReset Duration Easing LockBackground MirrorEasing UID");
  S->SetSlideSectionValue(u"TransitionIn", u"Easing", dtInt, Variant(5));
  EXPECT_EQ(Text(Styles().get(), u"TransitionIn", u"Easing"), "5");
  // The setter of "always start from the beginning" writes the transition's reset.
  S->SetAlwaysStartFromBeginning(false);
  EXPECT_FALSE(S->AlwaysStartFromBeginning());
  EXPECT_EQ(Text(Styles().get(), u"TransitionIn", u"AlwaysReset"), "False");
  S->SetAlwaysStartFromBeginning(true);
  EXPECT_TRUE(S->AlwaysStartFromBeginning());
  // Takes back only the last call, the one that set true, so the false written before it shows
  // again.
  ASSERT_TRUE(Stack->Undo());
  EXPECT_FALSE(S->AlwaysStartFromBeginning());
}

TEST_F(SelectionStyles, SetLevelsComeFromTheSelectionOrWithoutOneFromEveryLinkedElement) {
  TkvSlideElement* Framed = AddLinked(u"FRAMED", false);
  TkvSlideElement* Plain = AddLinked(u"PLAIN", false);
  // An "@changed" entry in the element's own Border section is what raises that section's set
  // level from 0 to 1.
  Framed->StyleProperties()->Field(u"Border", u"@changed", true, dtBoolean)->SetAsBoolean(true);
  auto Set = Styles();
  EXPECT_EQ(Keys(Set.get(), u"Element"), "") << "nothing selected: the set levels alone";
  EXPECT_EQ(Text(Set.get(), u"Border", u"$set_level$"), "1");
  EXPECT_EQ(Text(Set.get(), u"Slide", u"$set_level$"), "1");
  // Once something is selected, only the selection is asked: Framed still has its border entry but
  // no longer counts.
  Plain->SetSelected(true);
  EXPECT_EQ(Text(Styles().get(), u"Border", u"$set_level$"), "0") << "the selected element sets no border";
  Framed->SetSelected(true);
  // With both selected, one element that sets the border is enough for 1, although the other does
  // not.
  EXPECT_EQ(Text(Styles().get(), u"Border", u"$set_level$"), "1");
}

TEST_F(SelectionStyles, HotValuesAreReplacedByTheLastSlidesRotatedTargetRectangle) {
  TkvSlideElement* A = Add(u"A");
  auto Set = Styles();
  S->GetSelectedStylesHot(Set.get());
  // The element's rectangle 0.1, 0.1, 0.5, 0.5 on the 1920 x 1080 target: 0.1 * 1920 = 192, 0.1 *
  // 1080 = 108, 0.5 * 1920 = 960 and 0.5 * 1080 = 540.
  EXPECT_EQ(Text(Set.get(), u"Element", u"Left"), "192");
  EXPECT_EQ(Text(Set.get(), u"Element", u"Top"), "108");
  EXPECT_EQ(Text(Set.get(), u"Element", u"Width"), "960");
  EXPECT_EQ(Text(Set.get(), u"Element", u"Height"), "540");
  // A second slide with a different rectangle marks it; the next hot read of this one alone
  // clears the values and their markers.
  TkvSlide* S2 = AddSlide(P, u"S2");
  TkvSlideElement* B = S2->CreateElement(etImage, -1);
  B->SetPositionLow(0, 0, 0.25f, 0.25f);
  B->SetSelected(true);
  S2->GetSelectedStylesHot(Set.get());
  // 0.25 * 1920 = 480. The set still held 960 from S, yet no marker appears, because a hot read
  // drops the old values before it writes its own.
  EXPECT_EQ(Text(Set.get(), u"Element", u"Width"), "480");
  EXPECT_FALSE(Marked(Set.get(), u"Element", u"Width"));
  // Turned a quarter about its centre (672, 378): the turned box's left-top, the unturned size.
  A->SetRotation(90);
  S->GetSelectedStylesHot(Set.get());
  EXPECT_EQ(Text(Set.get(), u"Element", u"Rotation"), "90");
  // The turned box is 540 wide and 960 high about the same centre: 672 - 540 / 2 = 402 and 378 -
  // 960 / 2 = -102. Width and height stay those of the unturned element.
  EXPECT_EQ(Text(Set.get(), u"Element", u"Left"), "402");
  EXPECT_EQ(Text(Set.get(), u"Element", u"Top"), "-102");
  EXPECT_EQ(Text(Set.get(), u"Element", u"Width"), "960");
  EXPECT_EQ(Text(Set.get(), u"Element", u"Height"), "540");
  // Static and audio elements give no hot values.
  A->SetStaticElement(true);
  S->FindElementByUID(u"AUDIO")->SetSelected(true);
  S->GetSelectedStylesHot(Set.get());
  // The 402 of the previous read is gone as well: the old values are cleared even when no element
  // supplies new ones.
  EXPECT_EQ(Text(Set.get(), u"Element", u"Left"), "-");
}

// ---------------------------------------------------------------------------------------------
// Writing a value into the selection
// ---------------------------------------------------------------------------------------------

TEST_F(SelectionStyles, AValueReachesTheSelectedElementsThatTakeIt) {
  TkvSlideElement* A = Add(u"A");
  TkvSlideElement* Locked = Add(u"LOCKED");
  Locked->SetStaticElement(true);
  TkvSlideElement* Gone = Add(u"GONE");
  Gone->SetHidden(true);
  TkvSlideElement* Other = Add(u"OTHER", etImage, false);
  // The background is only internally selected, which was enough to read an element's styles above
  // but does not let the opacity be written here.
  TkvSlideElement* Bk = S->FindElementByUID(u"BACKGROUND");
  Bk->SetInternalSelected(true);
  TkvSlideElement* Audio = S->FindElementByUID(u"AUDIO");
  Audio->SetSelected(true);
  const int32_t Before = A->Opacity();
  // If the default were 50 already, the elements that must keep their value could not be told from
  // the one that changes.
  ASSERT_NE(Before, 50);

  // Drops the steps logged while the elements were set up, so that the CanUndo check at the end
  // proves the two commands made exactly two steps.
  Stack->Clear();
  S->SetSelectedSectionValue(u"Element", u"Opacity", dtByte, Variant(50), false);
  EXPECT_EQ(A->Opacity(), 50);
  for (TkvSlideElement* E : {Locked, Gone, Other, Bk, Audio}) {
    SCOPED_TRACE(UTF16ToUTF8(E->UID()));
    EXPECT_EQ(E->Opacity(), Before);
  }
  // Only "Static" reaches a static element, so that it can be unlocked.
  S->SetSelectedSectionValue(u"Element", u"Static", dtBoolean, Variant(false), false);
  EXPECT_FALSE(Locked->StaticElement());
  // Both commands are one undo step each.
  ASSERT_TRUE(Stack->Undo());
  // The first undo takes back the unlocking alone; the opacity of the earlier command still stands
  // until the second.
  EXPECT_TRUE(Locked->StaticElement());
  EXPECT_EQ(A->Opacity(), 50);
  ASSERT_TRUE(Stack->Undo());
  EXPECT_EQ(A->Opacity(), Before);
  EXPECT_FALSE(Stack->CanUndo());
}

TEST_F(SelectionStyles, MarginsInTargetPixelsAndRotationsGoWhereTheyBelong) {
  TkvSlideElement* T = Add(u"T", etText);
  TkvSlideElement* Image = Add(u"IMG");
  // A text property leaves an element without text alone.
  S->SetSelectedSectionValue(u"Text_Margins", u"Top", dtInt, Variant(108), true);
  S->SetSelectedSectionValue(u"Text_Margins", u"Left", dtInt, Variant(192), true);
  // The top margin is divided by the target's height, 108 / 1080 = 0.1, and the left one by its
  // width, 192 / 1920 = 0.1. The default of -1 makes a property that was never written fail the
  // check.
  EXPECT_DOUBLE_EQ(T->StyleProperties()->GetPropertyValue(u"Text_Margins", u"Top", Variant(-1.0)).AsDouble(), 0.1);
  EXPECT_DOUBLE_EQ(T->StyleProperties()->GetPropertyValue(u"Text_Margins", u"Left", Variant(-1.0)).AsDouble(), 0.1);
  // The pixel value was passed as an integer, but the stored field is numeric, as a fraction such
  // as 0.1 needs.
  EXPECT_EQ(T->StyleProperties()->Field(u"Text_Margins", u"Top")->FieldType(), dtNumeric);
  EXPECT_FALSE(Image->StyleProperties()->Contains(u"Text_Margins", u"Top"));
  // A value that is no number raises, and the update and undo brackets are closed.
  EXPECT_THROW(S->SetSelectedSectionValue(u"Text_Margins", u"Top", dtInt, Variant(u"wide"), true), Exception);
  EXPECT_FALSE(S->IsUpdating());
  EXPECT_EQ(S->LoggingUndoAction(), 0);

  S->SetSelectedSectionValue(u"Background", u"Rotation", dtInt, Variant(90), false);
  // A rotation written to the Background or Foreground section turns that painter only; the
  // element's own angle stays 0 until the Element section is written.
  EXPECT_EQ(Image->BackgroundPainter()->Rotation(), 90);
  EXPECT_EQ(Image->Rotation(), 0);
  S->SetSelectedSectionValue(u"Foreground", u"Rotation", dtInt, Variant(270), false);
  EXPECT_EQ(Image->ForegroundPainter()->Rotation(), 270);
  EXPECT_EQ(Image->Rotation(), 0);
  S->SetSelectedSectionValue(u"Element", u"Rotation", dtInt, Variant(45), false);
  EXPECT_EQ(Image->Rotation(), 45);
  EXPECT_EQ(T->Rotation(), 45);
  // The painters turn with their element.
  EXPECT_EQ(Image->BackgroundPainter()->Rotation(), 135);
}

TEST_F(SelectionStyles, UndoAndRedoTellTheMediaOnceEveryValueIsBack) {
  // One entry for each volume notification, holding the foreground volumes of all listed elements
  // at that moment, such as "70 70 ".
  std::vector<std::string> Seen;
  std::vector<TkvSlideElement*> Elements;
  for (const char16_t* UID : {u"A", u"B"}) {
    TkvSlideElement* E = Add(UID);
    auto* R = new TVolumeWatchResource(UID);
    // Set before InitResourceData is called further down, since the data copies the callback when
    // it is created.
    R->OnVolume = [&Seen, &Elements] {
      std::string V;
      for (TkvSlideElement* X : Elements) V += std::to_string(X->ForegroundPainter()->Volume()) + " ";
      Seen.push_back(V);
    };
    E->ForegroundPainter()->SetResource(R);
    E->AddMasterOverride(mofForeground, false);
    E->ForegroundPainter()->SetVolume(70);
    E->ForegroundPainter()->SetMute(true);
    E->SetInternalMute(true);
    Elements.push_back(E);
  }
  for (TkvSlideElement* E : Elements) {
    E->ForegroundPainter()->InitResourceData();
    ASSERT_NE(E->ForegroundPainter()->ResourceData(), nullptr);
  }
  S->SetSelectedSectionValue(u"Foreground", u"Volume", dtInt, Variant(20), false);
  EXPECT_EQ(Elements[0]->ForegroundPainter()->Volume(), 20);
  EXPECT_EQ(Elements[1]->ForegroundPainter()->Volume(), 20);
  // Drops what the write itself reported, so that only the notifications of the undo are compared.
  Seen.clear();
  ASSERT_TRUE(Stack->Undo());
  // One notification of the slide, which each of the two data takes, with both values back.
  EXPECT_EQ(Seen, (std::vector<std::string>{"70 70 ", "70 70 "}));
  Seen.clear();
  ASSERT_TRUE(Stack->Redo());
  EXPECT_EQ(Seen, (std::vector<std::string>{"20 20 ", "20 20 "}));

  // Mute clears the elements' own mute too.
  S->SetSelectedSectionValue(u"Foreground", u"Mute", dtBoolean, Variant(false), false);
  for (TkvSlideElement* E : Elements) {
    EXPECT_FALSE(E->ForegroundPainter()->Mute());
    EXPECT_FALSE(E->InternalMute());
  }
  Elements.clear();
}

// ---------------------------------------------------------------------------------------------
// The slide's selection flag
// ---------------------------------------------------------------------------------------------

TEST_F(SelectionStyles, SelectingASlideIsOneUndoStepAndUnselectingClearsItsElements) {
  TkvSlideElement* A = Add(u"A");
  Stack->Clear();
  S->SetSelected(true);
  EXPECT_TRUE(S->Selected());
  EXPECT_TRUE(A->Selected()) << "selecting keeps the elements' selection";
  ASSERT_TRUE(Stack->Undo());
  EXPECT_FALSE(S->Selected());
  // Nothing is left to undo, so selecting the slide logged a single step.
  EXPECT_FALSE(Stack->CanUndo());
  ASSERT_TRUE(Stack->Redo());
  EXPECT_TRUE(S->Selected());

  // Unlike selecting, which left A as it was, unselecting the slide also unselects its elements.
  S->SetSelected(false);
  EXPECT_FALSE(A->Selected());
  // The same value again logs no selection of the slide, yet the elements are unselected (a
  // step of their own).
  A->SetSelected(true);
  A->SetInternalSelected(true);
  Stack->Clear();
  S->SetSelected(false);
  EXPECT_FALSE(A->Selected());
  EXPECT_FALSE(A->InternalSelected());
  TkvUndoSequenceInfo Info;
  ASSERT_TRUE(Stack->GetUndoSeqInfo(Info));
  EXPECT_EQ(UTF16ToUTF8(Info.Tag), "sl-unselect-elements");
  ASSERT_TRUE(Stack->Undo());
  EXPECT_TRUE(A->Selected());
  // The one step undone was the elements'; a logged selection of the slide would still be waiting
  // here.
  EXPECT_FALSE(Stack->CanUndo());
}

TEST_F(SelectionStyles, TheSingleSelectedElementAndItsForegroundData) {
  EXPECT_EQ(S->SelectedElement(), nullptr);
  EXPECT_EQ(S->SelectedResource(), nullptr);
  TkvSlideElement* A = Add(u"A");
  A->ForegroundPainter()->SetResource(new TTestMediaResource(rtImage, u"A"));
  A->AddMasterOverride(mofForeground, false);
  // SelectedResource gives the painter's data, not the resource assigned to it, so the data has to
  // exist before it can be compared.
  A->ForegroundPainter()->InitResourceData();
  ASSERT_NE(A->ForegroundPainter()->ResourceData(), nullptr);
  Add(u"LOCKED")->SetStaticElement(true);
  EXPECT_EQ(S->SelectedElement(), A) << "a static element does not count";
  EXPECT_EQ(S->SelectedResource(), A->ForegroundPainter()->ResourceData());
  // With two selected elements that both count there is no single one to give, so element and data
  // are both null rather than the first found.
  Add(u"B");
  EXPECT_EQ(S->SelectedElement(), nullptr) << "two of them";
  EXPECT_EQ(S->SelectedResource(), nullptr);
}

TEST_F(SelectionStyles, TheCurrentSlideCountsAsSelectedUnlessHidden) {
  TkvSlide* S2 = AddSlide(P, u"S2");
  EXPECT_FALSE(S2->Selected());
  // Being current is enough for Selected to be true; S2 was never selected itself.
  P->SetCurrentSlideLow(S2);
  EXPECT_TRUE(S2->Selected());
  EXPECT_FALSE(S->Selected());
  S2->SetHidden(true);
  EXPECT_FALSE(S2->Selected());
  S->SetSelected(true);
  // Hiding also overrides a selection made with SetSelected, not just the one that comes from
  // being current.
  S->SetHidden(true);
  EXPECT_FALSE(S->Selected());
  // S has been selected and S2 is current, but both are hidden, so the list counts neither.
  EXPECT_EQ(P->SlideList()->SelectedCount(), 0);
}

}  // namespace
