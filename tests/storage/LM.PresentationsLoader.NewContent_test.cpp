// New presentations, media elements and the resources the loader puts on element painters, on
// the real model with the test show controller.
#include <gtest/gtest.h>

#include <memory>

#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "LM.SlideElementAudio.h"
#include "LM.SlideElementColor.h"
#include "LM.SlideElementImage.h"
#include "LM.SlideElementVideo.h"
#include "TestShowController.h"

namespace {

// A controller with its own presentation list, so that tests can check what the loader files
// there. The list gets the controller as its owner and is deleted in this destructor, which runs
// before the base class is torn down. Presentations in the list end with it, so tests must not
// delete them.
class TListController : public lmrtest::TTestShowController {
 public:
  TListController() { FPresentationList = new TkvPresentationList(this); }
  ~TListController() override { delete FPresentationList; }
};

// InitPresentationsLoader runs before every test of the fixture, so it has to bear repeated calls
// within one process.
class LoaderNewContent : public ::testing::Test {
 protected:
  void SetUp() override { InitPresentationsLoader(); }
};

// Reads the colour that the loader put behind the media. A background painter with no resource, or
// with one that is no colour, gives clNone, because dynamic_cast yields null for both.
TColor BackgroundColor(TkvSlideElement* E) {
  auto* C = dynamic_cast<TkvColorResource*>(E->BackgroundPainter()->OwnResource());
  return C ? C->Color() : TColor(clNone);
}

// Each media kind gets one slide with its element; other kinds an empty slide.
TEST_F(LoaderNewContent, NewPresentationPerKind) {
  // One row per presentation kind. Element etNone means that no media element is expected, and
  // Resource is then not looked at.
  struct Case {
    TkvPresentationType Type;
    TkvSlideElementType Element;
    TkvShowResourceType Resource;
  };
  const Case Cases[] = {{ptVideo, etVideo, rtVideo},
                        {ptImage, etImage, rtImage},
                        {ptFeed, etFeed, rtFeed},
                        {ptDVD, etDVD, rtDVD},
                        {ptSong, etNone, rtNone}};
  // All five cases share this controller, so its list grows with each pass, and a presentation
  // left by one case is still there during the next.
  TListController C;
  auto Default = std::make_unique<TkvPresentation>(nullptr, ptPresentationTheme);
  Default->SetUID(u"DEFAULT");
  Default->CreateSlide();
  for (const Case& K : Cases) {
    SCOPED_TRACE(static_cast<int>(K.Type));
    TkvPresentation* P = TkvPresentationsLoader::CreateNewPresentation(&C, K.Type, nullptr, Default.get());
    ASSERT_TRUE(P);
    EXPECT_EQ(P->Owner(), C.PresentationList());
    EXPECT_EQ(P->PresentationType(), K.Type);
    EXPECT_EQ(P->Title(), u"");
    ASSERT_EQ(P->SlideList()->Count(), 1);
    TkvSlide* S = P->SlideList()->Items(0);
    ASSERT_TRUE(S->Theme());
    // The UID matches but the object differs: the slide refers to a copy of the theme, which is
    // why one Default can serve all the cases and stay owned by this test.
    EXPECT_EQ(S->Theme()->UID(), u"DEFAULT");
    EXPECT_NE(S->Theme(), Default.get());
    TkvSlideElement* Media = nullptr;
    // The search goes by exclusion: BACKGROUND and AUDIO are skipped and the last other element
    // wins. A media element filed under either of those UIDs would therefore count as missing.
    for (int32_t I = 0; I < S->ElementCount(); ++I)
      if (S->Elements(I)->UID() != u"BACKGROUND" && S->Elements(I)->UID() != u"AUDIO") Media = S->Elements(I);
    if (K.Element == etNone) {
      EXPECT_EQ(Media, nullptr) << "no media element";
      continue;
    }
    ASSERT_TRUE(Media);
    EXPECT_EQ(Media->ElementType(), K.Element);
    ASSERT_TRUE(Media->ForegroundPainter()->OwnResource());
    EXPECT_EQ(Media->ForegroundPainter()->OwnResource()->ResourceType(), K.Resource);
    EXPECT_TRUE(Media->ForegroundPainter()->Interactive());
    EXPECT_EQ(BackgroundColor(Media), TColor(0)) << "black bars";
    EXPECT_TRUE(Media->MasterOverrides().Contains(mofForeground));
    EXPECT_FLOAT_EQ(Media->Width(), 1.0f);
  }
  // Checked once after all five calls: an update begun by the loader and not ended would still
  // show here.
  EXPECT_FALSE(C.IsUpdating());
}

TEST_F(LoaderNewContent, BlankPresentationTakesTitleThemeSlide) {
  auto Global = std::make_unique<TkvPresentation>(nullptr, ptTheme);
  Global->SetUID(u"GLOBAL");
  auto Default = std::make_unique<TkvPresentation>(nullptr, ptPresentationTheme);
  Default->SetUID(u"DEFAULT");
  Default->CreateSlide()->SetUID(u"TITLE");
  // No controller is involved, so the result has no owner and the unique_ptr has to free it.
  std::unique_ptr<TkvPresentation> P(
      TkvPresentationsLoader::CreateBlankPresentation(ptPresentation, u"Untitled", Global.get(), Default.get()));
  ASSERT_TRUE(P);
  EXPECT_EQ(P->Owner(), nullptr);
  EXPECT_FALSE(P->UID().empty());
  EXPECT_EQ(P->Title(), u"Untitled");
  ASSERT_EQ(P->SlideList()->Count(), 1);
  // One theme comes from Global and one from Default; the slide must be tied to the second, as the
  // checks below show.
  EXPECT_EQ(P->Themes()->Count(), 2);
  EXPECT_TRUE(P->Themes()->FindGlobalTheme());
  TkvSlide* S = P->SlideList()->Items(0);
  ASSERT_TRUE(S->Theme());
  EXPECT_EQ(S->Theme()->UID(), u"DEFAULT");
  // The slide refers to its theme slide by UID, here the one given to Default's only slide above.
  EXPECT_EQ(S->ThemeSlideUID(), u"TITLE");
}

// A background video marks only the background, gets no black bars and is never interactive;
// a foreground one marks both parts and gets black bars. WantChange false ORs the marks in.
TEST_F(LoaderNewContent, VideoAndImageSetters) {
  auto P = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
  TkvSlide* S = P->CreateSlide();
  for (bool Background : {true, false}) {
    SCOPED_TRACE(Background);
    // Each pass needs a new element: marks left by the background pass would otherwise blur the
    // check that the foreground is marked only in the second.
    TkvSlideElement* E = S->CreateElement(etVideo, -1);
    auto* V = new TkvVideoResource();
    // Set beforehand so that the check below proves the setter clears it; without this line that
    // check could pass with the setter doing nothing.
    V->SetPrepared(true);
    TkvPresentationsLoader::SetElementVideoResource(E, V, 40, true, arStretch, true, Background, false);
    TkvElementPainter* Painter = Background ? E->BackgroundPainter() : E->ForegroundPainter();
    // The painter holds the very object passed in, not a copy, so the test does not delete V.
    EXPECT_EQ(Painter->OwnResource(), V);
    EXPECT_FALSE(V->Prepared());
    EXPECT_EQ(Painter->Volume(), 40);
    EXPECT_TRUE(Painter->Mute());
    EXPECT_EQ(Painter->AspectRatio(), arStretch);
    EXPECT_EQ(Painter->Interactive(), !Background);
    EXPECT_TRUE(E->MasterOverrides().Contains(mofBackground));
    EXPECT_EQ(E->MasterOverrides().Contains(mofForeground), !Background);
    if (!Background) {
      EXPECT_EQ(BackgroundColor(E), TColor(0));
    }
  }
  TkvSlideElement* E = S->CreateElement(etImage, -1);
  auto* I = new TkvImageResource();
  TkvPresentationsLoader::SetElementImageResource(E, I, arZoom, false, true);
  EXPECT_EQ(E->ForegroundPainter()->OwnResource(), I);
  EXPECT_EQ(E->ForegroundPainter()->AspectRatio(), arZoom);
  EXPECT_TRUE(E->MasterOverrides().Contains(mofBackground));
  EXPECT_TRUE(E->MasterOverrides().Contains(mofForeground));
  EXPECT_EQ(BackgroundColor(E), TColor(0));
}

TEST_F(LoaderNewContent, EmptyResourceAndGenericElement) {
  auto P = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
  TkvSlide* S = P->CreateSlide();
  TkvSlideElement* E = S->CreateElement(etImage, -1);
  TkvShowResource* R = TkvPresentationsLoader::CreateEmptyResource(E, rtImage, u"IMG", true);
  ASSERT_TRUE(R);
  // The returned pointer is the painter's own resource, so the caller may fill it in but must not
  // free it.
  EXPECT_EQ(E->BackgroundPainter()->OwnResource(), R);
  EXPECT_EQ(R->UID(), u"IMG");
  EXPECT_TRUE(E->MasterOverrides().Contains(mofBackground));
  // Kinds without black bars: no background colour, no interactive foreground.
  TkvSlideElement* Text = TkvPresentationsLoader::CreateGenericElement(S, etText, rtText);
  EXPECT_EQ(Text->BackgroundPainter()->OwnResource(), nullptr);
  EXPECT_FALSE(Text->ForegroundPainter()->Interactive());
  // Audio shows that black bars and interaction are decided separately: it is interactive without
  // bars, text has neither, and the media kinds tested above have both.
  TkvSlideElement* A = TkvPresentationsLoader::CreateGenericElement(S, etAudio, rtAudio);
  EXPECT_EQ(A->BackgroundPainter()->OwnResource(), nullptr);
  EXPECT_TRUE(A->ForegroundPainter()->Interactive());
  EXPECT_NE(A->UID(), Text->UID());
}

// Audio becomes a small "AUDIO" element that mutes the background; a picture's foreground usage
// makes it interactive unless the slide belongs to a theme or interaction is forced off.
TEST_F(LoaderNewContent, SlideWithResource) {
  auto P = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
  TkvSlide* S = P->CreateSlide();
  // Taken before the update, because only a change counts: the new value must differ, by whatever
  // amount, for the thumbnail to be seen as out of date.
  const int64_t Rev = S->ThumbDesiredRev();
  auto* A = new TkvAudioResource();
  TkvPresentationsLoader::UpdateSlideWithResource(S, A, false, false, false);
  TkvSlideElement* Audio = S->FindElementByUID(u"AUDIO");
  ASSERT_TRUE(Audio);
  EXPECT_EQ(Audio->ForegroundPainter()->OwnResource(), A);
  // Sizes are fractions, with 1.0 as the full width, so 0.08 is 8 percent of it.
  EXPECT_FLOAT_EQ(Audio->Width(), 0.08f);
  EXPECT_FLOAT_EQ(Audio->Height(), 0.08f);
  EXPECT_TRUE(Audio->MasterOverrides().Contains(mofDims));
  EXPECT_TRUE(Audio->MasterOverrides().Contains(mofForeground));
  ASSERT_TRUE(S->FindElementByUID(u"BACKGROUND"));
  EXPECT_TRUE(S->FindElementByUID(u"BACKGROUND")->InternalMute());
  EXPECT_NE(S->ThumbDesiredRev(), Rev);

  struct Case {
    bool ThemeEdit;
    bool Force;
    bool Interactive;
  };
  for (const Case& C : {Case{false, false, true}, Case{false, true, false}, Case{true, false, false}}) {
    // Numbers the cases in failure messages: neither flag gives 0, Force alone 1, ThemeEdit alone
    // 2.
    SCOPED_TRACE(C.ThemeEdit * 2 + C.Force);
    auto Outer = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
    // For a theme edit the slide's presentation lives in Outer's theme list, so Outer must stay
    // alive for the whole pass in either case.
    TkvPresentation* Owner = C.ThemeEdit ? Outer->Themes()->CreatePresentation(ptPresentationTheme) : Outer.get();
    TkvSlide* T = Owner->CreateSlide();
    auto* I = new TkvImageResource();
    // The usage type is what asks for interaction; the two cases expecting false show that a theme
    // slide or Force overrides it.
    I->SetUsageType(mutForeground);
    TkvPresentationsLoader::UpdateSlideWithResource(T, I, false, C.Force, false);
    TkvSlideElement* B = T->FindElementByUID(u"BACKGROUND");
    ASSERT_TRUE(B);
    EXPECT_EQ(B->ElementType(), etImage);
    EXPECT_EQ(B->ForegroundPainter()->Interactive(), C.Interactive);
    EXPECT_FLOAT_EQ(B->Width(), 1.0f);
    EXPECT_EQ(BackgroundColor(B), TColor(0)) << "black bars";
  }
}

// Another slide's media are taken over, except disc media.
TEST_F(LoaderNewContent, SlideWithSlideSkipsDiscs) {
  auto P = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
  TkvSlide* Src = P->CreateSlide();
  TkvSlide* Dst = P->CreateSlide();
  TkvSlide* Dvd = P->CreateSlide();
  auto* I = new TkvImageResource();
  // The UID lets the copy be recognised on the other slide, where the pointer is expected to
  // differ.
  I->SetUID(u"PIC");
  TkvPresentationsLoader::UpdateSlideWithResource(Src, I, false, false, false);
  TkvPresentationsLoader::UpdateSlideWithSlide(Dst, Src, false, false, false);
  TkvSlideElement* B = Dst->FindElementByUID(u"BACKGROUND");
  ASSERT_TRUE(B);
  ASSERT_TRUE(B->ForegroundPainter()->OwnResource());
  EXPECT_EQ(B->ForegroundPainter()->OwnResource()->UID(), u"PIC");
  EXPECT_NE(B->ForegroundPainter()->OwnResource(), I) << "a copy of the other slide's resource";

  // Nothing has been loaded into this slide, so the BACKGROUND element found here comes from
  // CreateSlide itself.
  TkvSlideElement* D = Dvd->FindElementByUID(u"BACKGROUND");
  ASSERT_TRUE(D);
  auto* Disc = new TkvVideoResource();
  // A disc is a TkvVideoResource like any video and differs by its resource type, so a skip based
  // on the class alone could not tell them apart.
  Disc->SetResourceType(rtDVD);
  D->ForegroundPainter()->SetResource(Disc);
  TkvSlide* Dst2 = P->CreateSlide();
  // A new slide already has elements, so the count is compared with its own starting value and not
  // with zero.
  const int32_t Before = Dst2->ElementCount();
  TkvPresentationsLoader::UpdateSlideWithSlide(Dst2, Dvd, false, false, false);
  EXPECT_EQ(Dst2->ElementCount(), Before);
}

}  // namespace
