// Element painters on a recording controller: which resource a painter shows, what it owns,
// how acquisitions follow its binding, where playback goes, the volume mix, and the readers
// of painters on elements and slides.
#include "LM.Presentations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "LM.SlideElementAudio.h"
#include "LM.SlideElementBuildVideo.h"
#include "LM.SlideElementColor.h"
#include "LM.SlideElementFeed.h"
#include "LM.SlideElementFoldBackTarget.h"
#include "LM.SlideElementGradient.h"
#include "LM.SlideElementImage.h"
#include "LM.SlideElementPowerPoint.h"
#include "LM.SlideElementShape.h"
#include "LM.SlideElementText.h"
#include "LM.SlideElementVideo.h"
#include "LM.SlideElementWeb.h"
#include "ModelTestSupport.h"
#include "TestMediaKind.h"
#include "TestWait.h"

namespace {

using lmrtest::TTestMediaResource;

std::vector<std::string> Names(const std::vector<std::string>& Calls, const std::string& Prefix) {
  std::vector<std::string> Out;
  for (const std::string& C : Calls)
    if (C.rfind(Prefix, 0) == 0) Out.push_back(C);
  return Out;
}

TkvColorResource* NewColor(TColor Value) {
  auto* C = new TkvColorResource();
  C->SetColor(Value);
  return C;
}

TColor ColorOf(TkvShowResource* R) {
  auto* C = dynamic_cast<TkvColorResource*>(R);
  return C != nullptr ? C->Color() : TColor(0xDEAD);
}

class Painter : public ::testing::Test {
 protected:
  lmrtest::TModelController SC;
  TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
  TkvSlide* S = lmrtest::AddSlide(P);

  // A video resource of its own on the element's background painter, set interactive or not.
  TTestMediaResource* ShowMedia(TkvSlideElement* E, const String& Content, bool Interactive) {
    auto* R = new TTestMediaResource(rtVideo, Content);
    E->BackgroundPainter()->SetResource(R);
    E->AddMasterOverride(mofBackground, false);
    if (Interactive) E->SetStylePropertyValue(u"Background", u"Interactive", dtBoolean, Variant(true));
    return R;
  }
};

// Which resource a painter shows: its own for the shape, for an overridden part and for the
// foreground of text, shape and comment elements, else its master element's painter's.
TEST_F(Painter, ShowsItsOwnOrItsMastersResourceByOverrideAndType) {
  TkvSlide* MS = lmrtest::AddSlide(P);
  struct TCase {
    TkvSlideElementType Type;
    TkvElementPainterType Part;
    std::vector<TkvMasterOverrideFlag> Overrides;
    bool WithMaster;
    bool Own;
  } Cases[] = {
      {etImage, eptBackground, {}, true, false},
      {etImage, eptBackground, {mofBackground}, true, true},
      {etImage, eptBackground, {mofForeground}, true, false},
      {etImage, eptForeground, {}, true, false},
      {etImage, eptForeground, {mofForeground}, true, true},
      {etImage, eptForeground, {mofText}, true, true},
      {etImage, eptForeground, {mofBackground}, true, false},
      {etText, eptForeground, {}, true, true},
      {etShape, eptForeground, {}, true, true},
      {etComment, eptForeground, {}, true, true},
      {etText, eptBackground, {}, true, false},
      {etImage, eptShape, {}, true, true},
      {etImage, eptBackground, {}, false, true},
      {etImage, eptForeground, {}, false, true},
  };
  int Row = 0;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(Row++);
    TkvSlideElement* M = MS->CreateElement(C.Type, -1);
    TkvSlideElement* E = S->CreateElement(C.Type, -1);
    auto PainterOf = [&](TkvSlideElement* X) {
      return C.Part == eptBackground   ? X->BackgroundPainter()
             : C.Part == eptForeground ? X->ForegroundPainter()
                                       : X->ShapePainter();
    };
    PainterOf(M)->SetResource(NewColor(0x111111));
    PainterOf(E)->SetResource(NewColor(0x222222));
    for (TkvMasterOverrideFlag F : C.Overrides) E->AddMasterOverride(F, false);
    if (C.WithMaster) E->SetMasterElement(M);
    EXPECT_EQ(ColorOf(PainterOf(E)->Resource()), C.Own ? TColor(0x222222) : TColor(0x111111));
    EXPECT_EQ(PainterOf(E)->ResourceOverriden(), C.Own);
    E->SetMasterElement(nullptr);
  }

  // The master's resource may itself come from its master.
  TkvSlide* GS = lmrtest::AddSlide(P);
  TkvSlideElement* G = GS->CreateElement(etImage, -1);
  TkvSlideElement* M = MS->CreateElement(etImage, -1);
  TkvSlideElement* E = S->CreateElement(etImage, -1);
  G->BackgroundPainter()->SetResource(NewColor(0x333333));
  M->SetMasterElement(G);
  E->SetMasterElement(M);
  EXPECT_EQ(ColorOf(E->BackgroundPainter()->Resource()), TColor(0x333333));
  E->SetMasterElement(nullptr);
  M->SetMasterElement(nullptr);
}

// A free resource is taken; one that belongs to another element is copied (same uid and
// content, owned here, the original left with its element); a text or shape part keeps the
// master override rules when assigned from a master.
TEST_F(Painter, TakesAFreeResourceAndCopiesOneOwnedElsewhere) {
  TkvSlideElement* A = S->CreateElement(etImage, -1);
  TkvSlideElement* B = S->CreateElement(etImage, -1);
  TkvColorResource* Free = NewColor(0x00ABCDEF);
  A->BackgroundPainter()->SetResource(Free);
  EXPECT_EQ(A->BackgroundPainter()->OwnResource(), Free);
  EXPECT_EQ(Free->Element(), A);

  B->BackgroundPainter()->SetResource(Free);
  TkvShowResource* Copy = B->BackgroundPainter()->OwnResource();
  ASSERT_NE(Copy, nullptr);
  EXPECT_NE(Copy, Free);
  EXPECT_EQ(Copy->Element(), B);
  EXPECT_EQ(Copy->UID(), Free->UID());
  EXPECT_EQ(ColorOf(Copy), TColor(0x00ABCDEF));
  EXPECT_EQ(Free->Element(), A);
  EXPECT_EQ(A->BackgroundPainter()->OwnResource(), Free);

  // Replacing frees the own resource (the sanitizer builds see a double free or a leak).
  B->BackgroundPainter()->SetResource(NewColor(0x10));
  B->BackgroundPainter()->SetResource(nullptr);
  EXPECT_EQ(B->BackgroundPainter()->OwnResource(), nullptr);

  // Assigned from a master, a part the element does not override follows the master again;
  // an overridden part keeps its resource; without the flag it takes the value.
  B->BackgroundPainter()->SetResource(NewColor(0x20));
  B->SetPreparedTree(true);
  B->BackgroundPainter()->AssignResource(Free, {patFromMaster});
  EXPECT_EQ(B->BackgroundPainter()->OwnResource(), nullptr);
  EXPECT_FALSE(B->PreparedFlag());
  B->AddMasterOverride(mofBackground, false);
  B->BackgroundPainter()->SetResource(NewColor(0x30));
  B->BackgroundPainter()->AssignResource(Free, {patFromMaster});
  EXPECT_EQ(ColorOf(B->BackgroundPainter()->OwnResource()), TColor(0x30));
  B->BackgroundPainter()->AssignResource(Free, {});
  EXPECT_EQ(ColorOf(B->BackgroundPainter()->OwnResource()), TColor(0x00ABCDEF));
  EXPECT_NE(B->BackgroundPainter()->OwnResource(), Free);
}

// Copying a resource into a painter's own one: everything comes across from a presentation,
// while a theme's resource reaches a theme template element only without its content, and an
// element that overrides the part keeps its own unless it is static.
TEST_F(Painter, CopyingFromAThemeRespectsTemplatesAndOverrides) {
  auto* Theme = new TkvPresentation(P->Themes(), ptTheme);
  TkvSlideElement* Source = lmrtest::AddSlide(Theme)->CreateElement(etImage, -1);
  Source->BackgroundPainter()->SetResource(NewColor(0x00AAAAAA));
  TkvSlideElement* Plain = S->CreateElement(etImage, -1);
  Plain->BackgroundPainter()->SetResource(NewColor(0x00BBBBBB));
  TkvShowResource* FromTheme = Source->BackgroundPainter()->OwnResource();
  TkvShowResource* FromSlide = Plain->BackgroundPainter()->OwnResource();
  ASSERT_TRUE(FromTheme->Presentation()->IsThemeType());
  struct TCase {
    const char* Name;
    bool Template, Override, Static, FromATheme;
    TColor Expected;
  } Cases[] = {
      {"from a presentation", true, true, false, false, 0x00BBBBBB},
      {"theme into a plain element", false, false, false, true, 0x00AAAAAA},
      {"theme into a template", true, false, false, true, 0x00111111},
      {"theme into an overriding element", false, true, false, true, 0x00111111},
      {"theme into a static overriding element", false, true, true, true, 0x00AAAAAA},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TkvSlideElement* E = S->CreateElement(etImage, -1);
    if (C.Template) E->SetUID(u"TITLE");
    if (C.Override) E->AddMasterOverride(mofBackground, false);
    if (C.Static) E->SetStaticElement(true);
    E->BackgroundPainter()->SetResource(NewColor(0x00111111));
    E->BackgroundPainter()->CopyResource(C.FromATheme ? FromTheme : FromSlide);
    EXPECT_EQ(E->IsThemeType(), C.Template);
    EXPECT_EQ(ColorOf(E->BackgroundPainter()->OwnResource()), C.Expected);
  }
}

// A resource freed while a painter of its element shows it leaves that painter without a
// resource rather than with a dangling one; the other parts keep theirs.
TEST_F(Painter, AFreedResourceLeavesItsPainterWithout) {
  TkvSlideElement* E = S->CreateElement(etImage, -1);
  TkvColorResource* Fg = NewColor(0x10);
  E->ForegroundPainter()->SetResource(Fg);
  E->BackgroundPainter()->SetResource(NewColor(0x20));
  delete Fg;
  EXPECT_EQ(E->ForegroundPainter()->OwnResource(), nullptr);
  EXPECT_EQ(E->ForegroundPainter()->Resource(), nullptr);
  EXPECT_EQ(ColorOf(E->BackgroundPainter()->Resource()), TColor(0x20));
}

// The part's media settings: interactive and repeating only for media, out-of-range stored
// values read as automatic.
TEST_F(Painter, MediaSettingsApplyOnlyToMedia) {
  TkvSlideElement* E = S->CreateElement(etImage, -1);
  TkvElementPainter* Bg = E->BackgroundPainter();
  E->SetStylePropertyValue(u"Background", u"Interactive", dtBoolean, Variant(true));
  E->SetStylePropertyValue(u"Background", u"RepeatingType", dtByte, Variant(int32_t(tsTrue)));
  Bg->SetResource(NewColor(0x10));
  EXPECT_FALSE(Bg->Interactive());
  EXPECT_EQ(Bg->RepeatingType(), tsAutomatic);
  Bg->SetResource(new TTestMediaResource(rtImage, u"still"));
  EXPECT_TRUE(Bg->Interactive());
  EXPECT_EQ(Bg->RepeatingType(), tsAutomatic);
  Bg->SetResource(new TTestMediaResource(rtVideo, u"clip"));
  EXPECT_EQ(Bg->RepeatingType(), tsTrue);
  E->SetStylePropertyValue(u"Background", u"RepeatingType", dtByte, Variant(int32_t(9)));
  EXPECT_EQ(Bg->RepeatingType(), tsAutomatic);
  Bg->SetAspectRatio(arZoom);
  EXPECT_EQ(Bg->AspectRatio(), arZoom);
  EXPECT_EQ(E->ForegroundPainter()->AspectRatio(), arAuto);
  EXPECT_EQ(E->ShapePainter()->SectionName(), u"Shape");
}

// A part's angle is kept relative to the element's, so it turns with the element; the shape
// part paints unturned and unmirrored, the others mirrored when their flip differs.
TEST_F(Painter, RotationIsKeptRelativeToTheElement) {
  TkvSlideElement* E = S->CreateElement(etImage, -1);
  TkvElementPainter* Bg = E->BackgroundPainter();
  struct TCase {
    int32_t Element, Set, Stored;
  } Cases[] = {{10, 30, 20}, {0, 30, 30}, {90, 30, 300}, {350, 10, 20}, {10, -30, 320}, {0, 725, 5}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Set);
    E->SetRotation(C.Element);
    Bg->SetRotation(C.Set);
    EXPECT_EQ(AsInt(E->GetStylePropertyValue(u"Background", u"Rotation")), C.Stored);
    EXPECT_EQ(Bg->Rotation(), ((C.Set % 360) + 360) % 360);
    EXPECT_EQ(Bg->PaintRotation(), Bg->Rotation());
  }
  E->SetRotation(10);
  Bg->SetRotation(30);
  E->SetRotation(40);
  EXPECT_EQ(Bg->Rotation(), 60);
  EXPECT_EQ(E->ShapePainter()->PaintRotation(), 0);
  EXPECT_EQ(E->ShapePainter()->Rotation(), 40);

  EXPECT_FALSE(Bg->IsPaintFlipped());
  E->SetIsFlipped(true);
  EXPECT_TRUE(Bg->IsPaintFlipped());
  Bg->SetIsFlipped(true);
  EXPECT_FALSE(Bg->IsPaintFlipped());
  E->SetIsFlipped(false);
  EXPECT_TRUE(Bg->IsPaintFlipped());
  E->ShapePainter()->SetIsFlipped(true);
  EXPECT_FALSE(E->ShapePainter()->IsPaintFlipped());
}

// What a painter makes of each content kind: which kinds are media (interactive, repeating),
// which keep their own data, and which override flag a kind stands for.
TEST_F(Painter, ContentKindsDecideMediaSettingsAndOverrideFlags) {
  struct TCase {
    std::function<TkvShowResource*()> Make;
    TkvShowResourceType Type;
    bool Image, Video, TextOrShape, Interactive, Repeats;
    TkvMasterOverrideFlag Flag;
  } Cases[] = {
      {[] { return new TkvImageResource(); }, rtImage, true, false, false, true, false, mofBackground},
      {[] { return new TkvVideoResource(); }, rtVideo, true, true, false, true, true, mofBackground},
      {[] { return new TkvAudioResource(); }, rtAudio, true, true, false, true, true, mofBackground},
      {[] { return new TkvBuildVideoResource(); }, rtBuildVideo, true, true, false, false, false, mofBackground},
      {[] { return new TkvPowerPointResource(); }, rtPowerPoint, true, false, false, false, false, mofBackground},
      {[] { return new TkvFeedResource(); }, rtFeed, false, false, false, true, false, mofBackground},
      {[] { return new TkvWebResource(); }, rtWeb, false, false, false, false, false, mofBackground},
      {[] { return new TkvFoldBackTargetResource(); }, rtFoldBackTarget, false, false, false, false, false,
       mofBackground},
      {[] { return new TkvBuildVideoControlResource(); }, rtBuildVideoControl, false, false, false, false, false,
       mofBackground},
      {[] { return new TkvColorResource(); }, rtColor, false, false, false, false, false, mofBackground},
      {[] { return new TkvGradientResource(); }, rtGradient, false, false, false, false, false, mofBackground},
      {[] { return new TkvTextResource(); }, rtText, false, false, true, false, false, mofText},
      {[] { return new TkvShapeResource(); }, rtShape, false, false, true, false, false, mofShape},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(int(C.Type));
    TkvSlideElement* E = S->CreateElement(etImage, -1);
    E->SetStylePropertyValue(u"Background", u"Interactive", dtBoolean, Variant(true));
    E->SetStylePropertyValue(u"Background", u"RepeatingType", dtByte, Variant(int32_t(tsFalse)));
    TkvShowResource* R = C.Make();
    EXPECT_EQ(R->ResourceType(), C.Type);
    EXPECT_EQ(dynamic_cast<TkvImageResource*>(R) != nullptr, C.Image);
    EXPECT_EQ(dynamic_cast<TkvVideoResource*>(R) != nullptr, C.Video);
    EXPECT_EQ(TkvShowResource::IsTextOrShape(R), C.TextOrShape);
    TkvElementPainter* Bg = E->BackgroundPainter();
    EXPECT_EQ(Bg->MasterOverrideFlag(R), C.Flag);
    EXPECT_EQ(E->ShapePainter()->MasterOverrideFlag(R), C.Type == rtText ? mofText : mofShape);
    Bg->SetResource(R);
    EXPECT_EQ(Bg->Interactive(), C.Interactive);
    EXPECT_EQ(Bg->RepeatingType(), C.Repeats ? tsFalse : tsAutomatic);
    // The setters write only for the kinds that take the setting; the others keep what is stored.
    Bg->SetInteractive(false);
    Bg->SetRepeatingType(tsTrue);
    EXPECT_EQ(AsBool(E->GetStylePropertyValue(u"Background", u"Interactive")), !C.Interactive);
    EXPECT_EQ(AsInt(E->GetStylePropertyValue(u"Background", u"RepeatingType")),
              int32_t(C.Repeats ? tsTrue : tsFalse));
    EXPECT_FALSE(E->UpdateRepeating()) << "no video data holds the slide";
  }
  // Without a resource both are written.
  TkvSlideElement* E = S->CreateElement(etImage, -1);
  E->BackgroundPainter()->SetInteractive(true);
  E->BackgroundPainter()->SetRepeatingType(tsFalse);
  EXPECT_TRUE(AsBool(E->GetStylePropertyValue(u"Background", u"Interactive")));
  EXPECT_EQ(AsInt(E->GetStylePropertyValue(u"Background", u"RepeatingType")), int32_t(tsFalse));
}

// A painter holding two acquisitions that moves to other data takes them along: the old data
// keeps only its other painter's and is unprepared when that goes; the new one gains two.
TEST_F(Painter, AcquisitionsMoveWithTheBinding) {
  TkvSlideElement* E = S->CreateElement(etImage, -1);
  TkvSlideElement* Other = S->CreateElement(etImage, -1);
  TTestMediaResource* R = ShowMedia(E, u"first", false);
  ShowMedia(Other, u"first", false);
  E->AquireResourceData();
  E->AquireResourceData();
  Other->AquireResourceData();
  E->BackgroundPainter()->InitResourceData();
  Other->BackgroundPainter()->InitResourceData();
  TkvShowResourceData* First = E->BackgroundPainter()->ResourceData();
  ASSERT_NE(First, nullptr);
  ASSERT_EQ(Other->BackgroundPainter()->ResourceData(), First);
  EXPECT_EQ(First->AquireCount(), 3);
  First->Prepare(false, E, R);

  R->SetContent(u"second");
  E->BackgroundPainter()->InitResourceData();
  TkvShowResourceData* Second = E->BackgroundPainter()->ResourceData();
  ASSERT_NE(Second, nullptr);
  EXPECT_NE(Second, First);
  EXPECT_EQ(First->AquireCount(), 1);
  EXPECT_TRUE(First->Prepared());
  EXPECT_EQ(Second->AquireCount(), 2);
  EXPECT_EQ(E->BackgroundPainter()->AquireCount(), 2);
  EXPECT_EQ(First->ElementPainterList(), std::vector<TkvElementPainter*>{Other->BackgroundPainter()});

  // Releases reach whatever data is bound; the last one unprepares.
  Other->ReleaseResourceData();
  EXPECT_FALSE(First->Prepared());
  E->ReleaseResourceData();
  E->ReleaseResourceData();
  EXPECT_EQ(Second->AquireCount(), 0);
  EXPECT_EQ(E->AquireCount(), 0);

  // A new element on an acquired list is acquired like its siblings.
  S->ElementList()->AquireResourceData();
  TkvSlideElement* Late = S->CreateElement(etImage, -1);
  EXPECT_EQ(Late->AquireCount(), 1);
  EXPECT_EQ(Late->BackgroundPainter()->AquireCount(), 1);
  S->ElementList()->ReleaseResourceData();
  EXPECT_EQ(Late->AquireCount(), 0);
}

// Where Play and Pause go for plain and interactive parts, by flags and controller state.
TEST_F(Painter, PlayAndPauseAreRoutedByInteractivityAndFlags) {
  struct TCase {
    bool Interactive;
    TkvSlideElementType Type;
    bool Play;
    uint8_t Flags;
    TkvPlayBackState State;
    bool Waiting;
    std::string Expected;  // empty: nothing reaches the data
  } Cases[] = {
      {false, etImage, true, 1, pbsStopped, false, "Play 1"},
      {false, etAudio, true, 1, pbsStopped, false, ""},
      {false, etImage, true, 2, pbsStopped, false, "Play 2"},
      {false, etImage, true, 4, pbsPlaying, false, ""},
      {false, etImage, true, 1 | 8, pbsStopped, false, "Play 1"},
      {false, etImage, false, 1, pbsStopped, false, "Pause 1"},
      {false, etImage, true, 16, pbsPlaying, false, "Play 24"},
      {true, etImage, true, 2, pbsPlaying, false, "Play 10"},
      {true, etImage, true, 2, pbsStopped, false, ""},
      {true, etImage, true, 4, pbsPlaying, true, ""},
      {true, etImage, true, 4, pbsPlaying, false, "Play 12"},
      {true, etImage, true, 1, pbsPlaying, false, ""},
      {true, etImage, false, 4, pbsStopped, false, "Pause 12"},
      {true, etImage, false, 1, pbsStopped, false, ""},
  };
  int Row = 0;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(Row++);
    TkvSlideElement* E = S->CreateElement(C.Type, -1);
    TTestMediaResource* R = ShowMedia(E, u"clip " + IntToStr(Row), C.Interactive);
    E->BackgroundPainter()->InitResourceData();
    SC.FPlayState = C.State;
    S->SetWaitingForUserAction(C.Waiting);
    if (C.Play)
      E->BackgroundPainter()->Play(C.Flags);
    else
      E->BackgroundPainter()->Pause(C.Flags);
    const std::vector<std::string> Got = Names(R->Log()->Taken(), "P");
    EXPECT_EQ(Got, C.Expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{C.Expected});
  }
  // Without data nothing happens.
  TkvSlideElement* Bare = S->CreateElement(etImage, -1);
  Bare->BackgroundPainter()->Play(2);
  EXPECT_EQ(Bare->BackgroundPainter()->ResourceData(), nullptr);
}

// Transport and seeking reach the data only from interactive parts, and only from the
// controller that is the data's master; keys and stops need no interactivity.
TEST_F(Painter, TransportReachesTheDataOnlyFromInteractiveMasterParts) {
  for (bool Interactive : {false, true}) {
    SCOPED_TRACE(Interactive);
    TkvSlideElement* E = S->CreateElement(etVideo, -1);
    TTestMediaResource* R = ShowMedia(E, Interactive ? u"interactive" : u"plain", Interactive);
    TkvElementPainter* Bg = E->BackgroundPainter();
    Bg->InitResourceData();
    ASSERT_NE(Bg->ResourceData(), nullptr);
    Bg->ResourceData()->SetDuration(900);
    Bg->SetProgress(300);
    EXPECT_EQ(Bg->Progress(), Interactive ? 300 : 0);
    EXPECT_EQ(Bg->Duration(), Interactive ? 900 : 0);
    EXPECT_EQ(Bg->SeekStart(true), Interactive);
    Bg->PlayNext();
    uint16_t Key = 13;
    EXPECT_TRUE(Bg->KeyDown(Key, {}));
    Bg->Stop();
    const std::vector<std::string> Want =
        Interactive
            ? std::vector<std::string>{"SetProgress 300", "SeekStart rewinding", "PlayNext", "KeyDown 13", "Stop"}
            : std::vector<std::string>{"KeyDown 13", "Stop"};
    EXPECT_EQ(R->Log()->Taken(), Want);
  }
  // A part of a controller that is not the data's master moves nothing.
  lmrtest::TModelController Child;
  Child.SetMaster(&SC);
  Child.TakeResourceDataList(&SC);
  TkvSlideElement* Mine = S->CreateElement(etVideo, -1);
  TTestMediaResource* R = ShowMedia(Mine, u"shared", true);
  TkvSlideElement* Theirs =
      lmrtest::AddSlide(Child.List()->CreatePresentation(ptPresentation))->CreateElement(etVideo, -1);
  TTestMediaResource* RC = ShowMedia(Theirs, u"shared", true);
  Mine->BackgroundPainter()->InitResourceData();
  Theirs->BackgroundPainter()->SetMatchedUID(Mine->BackgroundPainter()->MatchedUID());
  Theirs->BackgroundPainter()->InitResourceData();
  ASSERT_EQ(Theirs->BackgroundPainter()->ResourceData(), Mine->BackgroundPainter()->ResourceData());
  Theirs->BackgroundPainter()->SetProgress(5);
  Theirs->BackgroundPainter()->Stop();
  EXPECT_TRUE(R->Log()->Taken().empty());
  EXPECT_TRUE(RC->Log()->Taken().empty());
  Mine->BackgroundPainter()->SetProgress(5);
  EXPECT_EQ(R->Log()->Taken(), std::vector<std::string>{"SetProgress 5"});
  Theirs->BackgroundPainter()->SetResourceData(nullptr);
  Child.SetMaster(nullptr);
}

// The volume a painter gives its data: its volume scaled by the controller's and the slide's
// share, halves to even, 0 while anything mutes it or for other data.
TEST_F(Painter, VolumeMixScalesAndMutes) {
  TkvSlideElement* E = S->CreateElement(etVideo, -1);
  TkvElementPainter* Bg = E->BackgroundPainter();
  ShowMedia(E, u"clip", false);
  Bg->InitResourceData();
  TkvShowResourceData* D = Bg->ResourceData();
  ASSERT_NE(D, nullptr);
  S->SetViewPercent(1.0f);
  struct TCase {
    int32_t Volume;
    int32_t ControllerVolume;
    float View;
    bool Mute, InternalMute, ControllerMute;
    int32_t Expected;
  } Cases[] = {
      {80, 50, 1.0f, false, false, false, 40}, {5, 50, 1.0f, false, false, false, 2},
      {7, 50, 1.0f, false, false, false, 4},   {100, 100, 0.5f, false, false, false, 50},
      {80, 50, 1.0f, true, false, false, 0},   {80, 50, 1.0f, false, true, false, 0},
      {80, 50, 1.0f, false, false, true, 0},
  };
  int Row = 0;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(Row++);
    Bg->SetVolume(C.Volume);
    Bg->SetMute(C.Mute);
    E->SetInternalMute(C.InternalMute);
    SC.SetVolume(C.ControllerVolume);
    SC.SetMute(C.ControllerMute);
    S->SetViewPercent(C.View);
    EXPECT_EQ(Bg->GetVolumeMix(D), C.Expected);
  }
  SC.SetMute(false);
  E->SetInternalMute(false);
  Bg->SetMute(false);
  EXPECT_GT(Bg->GetVolumeMix(D), 0);
  EXPECT_EQ(E->ForegroundPainter()->GetVolumeMix(D), 0);
  EXPECT_EQ(Bg->GetVolumeMix(nullptr), 0);
  // Setting the mute clears the element's own mute; volume changes reach the master's data.
  E->SetInternalMute(true);
  auto* R = dynamic_cast<TTestMediaResource*>(Bg->Resource());
  R->Log()->Taken();
  Bg->SetMute(false);
  EXPECT_FALSE(E->InternalMute());
  S->SetViewPercent(0.25f);
  EXPECT_EQ(Names(R->Log()->Taken(), "Volume"), (std::vector<std::string>{"VolumeChanged", "VolumeChanged"}));
}

// Prepared reads the resource and the data; hidden elements count as prepared; the slide is
// prepared when every element is, and ready when every bound data is.
TEST_F(Painter, PreparedAndReadyFollowResourcesAndData) {
  TkvSlideElement* E = S->CreateElement(etImage, -1);
  TTestMediaResource* R = ShowMedia(E, u"clip", false);
  E->BackgroundPainter()->InitResourceData();
  TkvShowResourceData* D = E->BackgroundPainter()->ResourceData();
  ASSERT_NE(D, nullptr);
  EXPECT_FALSE(E->BackgroundPainter()->Prepared());
  EXPECT_TRUE(E->ForegroundPainter()->Prepared());
  for (int32_t I = 0; I < S->ElementCount(); ++I) S->Elements(I)->SetPreparedTree(true);
  EXPECT_FALSE(S->Prepared());
  E->SetHidden(true);
  EXPECT_TRUE(E->Prepared());
  EXPECT_TRUE(S->Prepared());
  E->SetHidden(false);
  for (int32_t I = 0; I < S->ElementCount(); ++I) S->Elements(I)->SetPreparedTree(true);
  EXPECT_FALSE(E->Prepared());
  EXPECT_TRUE(E->BackgroundPainter()->Prepare(false));
  EXPECT_TRUE(R->Prepared());
  EXPECT_TRUE(E->Prepared());
  EXPECT_TRUE(S->Prepared());

  // Ready: a data object not ready holds the slide back; becoming ready checks the slide once.
  EXPECT_TRUE(S->Ready());
  D->SetReady(false);
  EXPECT_FALSE(S->Ready());
  SC.ClearCalls();
  D->SetReady(true);
  D->SetReady(true);
  const std::vector<std::string> Calls = SC.CallNames();
  EXPECT_EQ(std::count(Calls.begin(), Calls.end(), "SlidePrepared"), 1);
  EXPECT_TRUE(S->Ready());
}

// Interactive and stand-alone slides: nothing but interactive media shows.
TEST_F(Painter, StandAloneSlidesShowOnlyInteractiveMedia) {
  TkvSlideElement* Bg = S->FindElementByUID(u"BACKGROUND");
  TkvSlideElement* Audio = S->FindElementByUID(u"AUDIO");
  ASSERT_NE(Bg, nullptr);
  ASSERT_NE(Audio, nullptr);
  EXPECT_FALSE(S->Interactive());
  EXPECT_FALSE(S->StandAlone());
  ShowMedia(Bg, u"clip", true);
  EXPECT_TRUE(S->Interactive());
  EXPECT_FALSE(S->StandAlone());  // the audio element shows nothing interactive
  ShowMedia(Audio, u"song", true);
  EXPECT_TRUE(S->StandAlone());
  TkvSlideElement* Text = S->CreateElement(etText, -1);
  EXPECT_FALSE(S->StandAlone());
  Text->SetHidden(true);
  EXPECT_TRUE(S->StandAlone());
  Bg->SetHidden(true);
  EXPECT_TRUE(S->Interactive());  // the audio element still is
  TkvPresentation* Media = SC.List()->CreatePresentation(ptVideo);
  EXPECT_TRUE(lmrtest::AddSlide(Media)->StandAlone());
}

// An element shows something through a background with an opacity or a foreground; a colour
// of value 0 shows nothing.
TEST_F(Painter, IsShowingNeedsAVisibleColourOrContent) {
  TkvSlideElement* E = S->CreateElement(etImage, -1);
  E->SetOpacity(100);
  E->SetStylePropertyValue(u"Background", u"Opacity", dtByte, Variant(100));
  E->SetStylePropertyValue(u"Foreground", u"Opacity", dtByte, Variant(100));
  EXPECT_FALSE(E->IsShowing());
  E->BackgroundPainter()->SetResource(NewColor(0));
  E->AddMasterOverride(mofBackground, false);
  EXPECT_FALSE(E->IsShowing());
  E->BackgroundPainter()->SetResource(NewColor(0xFF102030));
  EXPECT_TRUE(E->IsShowing());
  E->SetOpacity(0);
  EXPECT_FALSE(E->IsShowing());
  E->ForegroundPainter()->SetResource(new TTestMediaResource(rtImage, u"still"));
  E->AddMasterOverride(mofForeground, false);
  EXPECT_TRUE(E->IsShowing());
  E->SetStylePropertyValue(u"Foreground", u"Opacity", dtByte, Variant(0));
  EXPECT_FALSE(E->IsShowing());
}

// An element shows default text until one of its sections (its parts and its text included)
// is set at its own slide's level.
TEST_F(Painter, DefaultTextUntilASectionIsSetOnTheSlide) {
  for (const char16_t* Section : {u"Element", u"Background", u"Text_Layout", u"Text"}) {
    SCOPED_TRACE(UTF16ToUTF8(Section));
    TkvSlideElement* E = S->CreateElement(etImage, -1);
    EXPECT_TRUE(E->IsDefaultText());
    E->SetStylePropertyValue(Section, u"Probe", dtInt, Variant(7));
    EXPECT_FALSE(E->IsDefaultText());
  }
  TkvSlideElement* E = S->CreateElement(etImage, -1);
  E->SetStylePropertyValue(u"Unrelated", u"Probe", dtInt, Variant(7));
  EXPECT_TRUE(E->IsDefaultText());
}

}  // namespace
