// The schedule's summaries: a presentation and its slides summarised from the real model (text
// resources, styles, media with audio), refreshed in place when added again, found by kind,
// row id and revision, and copied rather than shared.
#include "LM.PresentationsQuickInfo.h"

#include <gtest/gtest.h>

#include "LM.Presentations.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.SlideElementPowerPoint.h"
#include "LM.SlideElementText.h"
#include "ModelTestSupport.h"
#include "TestMediaKind.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TModelController;

// Creates a text element under the given UID and sets its text in the resource of the foreground
// painter. It counts on CreateTextElement having put a text resource there, since the result of
// the cast is used unchecked.
TkvSlideElement* AddText(TkvSlide* S, const String& UID, const String& Text) {
  TkvSlideElement* E = TkvPresentationsLoaderOps::CreateTextElement(S, UID);
  dynamic_cast<TkvTextResource*>(E->ForegroundPainter()->Resource())->SetPlainText(Text);
  return E;
}

// Media content that carries sound.
class TAudioResource : public lmrtest::TTestMediaResource {
 public:
  TAudioResource() : TTestMediaResource(rtAudio, u"hymn.ogg") {}
  // Fixed to true, so that a summary saying otherwise must have its reason elsewhere, such as a
  // muted painter.
  bool HasAudio() override { return true; }
};

// A presentation of two slides held by a controller: slide 11 a title and subtitle, slide 12
// a scripture text with its range and a sounding medium, advancing by itself and looping.
class QuickInfo : public ::testing::Test {
 protected:
  // Row ids are set by hand, 7 for the presentation and 11 and 12 for its slides, so the tests can
  // look summaries up by known numbers. Other values differ from each other to show which field a
  // summary took.
  void SetUp() override {
    P = SC.List()->CreatePresentation(ptPresentation);
    P->Setdbid(7);
    P->SetTitle(u"Sunday");
    P->SetReferenceNumber(u"R-1");
    P->SetNotes(u"bring the choir");
    P->SetErrorNo(3);
    P->SetpptState(2);
    A = AddSlide(P);
    A->SetRowID(11);
    A->SetTitle(u"Welcome");
    AddText(A, u"TITLE", u"Hello");
    AddText(A, u"SUBTITLE", u"friends");
    B = AddSlide(P);
    B->SetRowID(12);
    TkvSlideElement* Text = AddText(B, u"CONTENT_SCRIPTURE", u"In the beginning");
    Text->SetStylePropertyValue(u"Element", u"ScriptureRangeID", dtInt64, Variant(int64_t(1001001)));
    // Created after the text, so it is the last element of the slide; the first test finds it at
    // ElementCount() - 1.
    TkvSlideElement* Media = B->CreateElement(etAudio, -1);
    Media->ForegroundPainter()->SetResource(new TAudioResource);
    // Slide A is given no such value, and its summary is expected to read saClick.
    B->SetStylePropertyValue(u"SlideAdvance", u"Action", dtInt, Variant(int32_t(saAuto)));
    B->SetLooping(true);
  }
  // The controller holds the presentation; P, A and B merely point into it. Members are destroyed
  // in reverse order, so List goes before the controller.
  TModelController SC;
  TkvPresentation* P = nullptr;
  TkvSlide* A = nullptr;
  TkvSlide* B = nullptr;
  TkvPresentationsQuickInfoList List;
};

}  // namespace

TEST_F(QuickInfo, SummariesOfAPresentationAndItsSlides) {
  List.AddPresentation(P);
  ASSERT_EQ(List.Count(), 3);

  // A revision of 0 matches whatever revision the summary has; the last argument chooses between
  // presentation and slide.
  const TkvPresentationsQuickInfo& Pres = *List.Items(List.IndexOf(7, 0, true));
  EXPECT_TRUE(Pres.IsPres);
  EXPECT_EQ(Pres.Title, u"Sunday");
  EXPECT_EQ(Pres.ReferenceNum, u"R-1");
  EXPECT_EQ(Pres.Notes, u"bring the choir");
  EXPECT_EQ(Pres.TextStyle, 300);
  EXPECT_EQ(Pres.Revision, P->ThumbDesiredRev());
  // These two fields are for slides and stay empty in the summary of a presentation.
  EXPECT_TRUE(Pres.SlideTitle.empty() && Pres.Content.empty());
  EXPECT_EQ(Pres.ErrorNo, 3);
  EXPECT_EQ(Pres.pptState, 2);

  const TkvPresentationsQuickInfo& First = *List.Items(List.IndexOf(11, 0, false));
  EXPECT_FALSE(First.IsPres);
  // Three sources that are easily mixed up: SlideTitle is the slide's own title, Title the text of
  // its TITLE element, and Content the text of its SUBTITLE.
  EXPECT_EQ(First.SlideTitle, u"Welcome");
  EXPECT_EQ(First.Title, u"Hello");
  EXPECT_EQ(First.Content, u"friends");
  EXPECT_EQ(First.ScriptureRangeID, 0);
  EXPECT_FALSE(First.HasAudio);
  EXPECT_EQ(First.AdvanceAction, saClick);
  EXPECT_TRUE(First.Notes.empty()) << "the presentation's notes are not a slide's";
  EXPECT_EQ(First.ErrorNo, 3) << "the presentation's state";
  EXPECT_EQ(First.Revision, A->ThumbDesiredRev());

  const TkvPresentationsQuickInfo& Second = *List.Items(List.IndexOf(12, 0, false));
  // This slide has no subtitle; its content comes from the scripture text, and the range id from
  // that element's style value.
  EXPECT_EQ(Second.Content, u"In the beginning");
  EXPECT_EQ(Second.ScriptureRangeID, 1001001);
  EXPECT_TRUE(Second.HasAudio);
  EXPECT_EQ(Second.AdvanceAction, saAuto);
  EXPECT_TRUE(Second.Looping);
  EXPECT_EQ(Second.Duration, B->Duration());

  // Muted at the painter, the medium no longer sounds.
  B->Elements(B->ElementCount() - 1)->ForegroundPainter()->SetMute(true);
  // Built straight from the slide, so it reads the state after the mute without the list being
  // filled again.
  EXPECT_FALSE(TkvPresentationsQuickInfo(B).HasAudio);
}

TEST_F(QuickInfo, AddedAgainRefreshesInPlace) {
  List.AddPresentation(P);
  P->SetTitle(u"Sunday evening");
  dynamic_cast<TkvTextResource*>(A->FindElementByUID(u"TITLE")->ForegroundPainter()->Resource())
      ->SetPlainText(u"Good evening");
  // The ids 7, 11 and 12 are already listed, so their summaries are updated where they stand;
  // appending would give six.
  List.AddPresentation(P);
  ASSERT_EQ(List.Count(), 3) << "one summary for the presentation and one per slide";
  EXPECT_EQ(List.Items(0)->Title, u"Sunday evening");
  EXPECT_EQ(List.Items(1)->Title, u"Good evening");
  EXPECT_EQ(List.Items(2)->RowID, 12) << "insertion order kept";
}

TEST_F(QuickInfo, FoundByKindRowIDAndRevision) {
  // With the number 7 on both, only the kind tells the two summaries apart.
  A->SetRowID(7);  // the slide shares the presentation's number
  List.AddPresentation(P);
  const int64_t PresRev = List.Items(0)->Revision, SlideRev = List.Items(1)->Revision;
  // If the revisions were equal, the case that asks for the presentation with the slide's revision
  // would find it, and -1 would be the wrong expectation.
  ASSERT_NE(PresRev, SlideRev);
  // Row id and kind must both match, and so must the revision unless it is 0. Thus {7, SlideRev,
  // false} finds index 1, while {7, SlideRev, true} finds nothing and gives -1.
  struct Case {
    int64_t RowID, Revision;
    bool WantPres;
    int32_t Index;
  } Cases[] = {
      {7, 0, true, 0},         {7, 0, false, 1},        {7, PresRev, true, 0},
      {7, SlideRev, false, 1}, {7, SlideRev, true, -1}, {7, PresRev + 99, true, -1},
      {12, 0, false, 2},       {12, 0, true, -1},       {99, 0, false, -1},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(List.IndexOf(C.RowID, C.Revision, C.WantPres), C.Index)
        << C.RowID << " rev " << C.Revision << (C.WantPres ? " pres" : " slide");

  List.RemoveRowID(7, false);
  EXPECT_EQ(List.IndexOf(7, 0, false), -1);
  EXPECT_EQ(List.IndexOf(7, 0, true), 0) << "the presentation of that number stays";
}

TEST_F(QuickInfo, CopiesTitlesAndFileNames) {
  List.AddPresentation(P);
  // The caller owns the returned summary. Where no summary fits, as for row 11 asked for as a
  // presentation below, the pointer is empty.
  std::unique_ptr<TkvPresentationsQuickInfo> Copy = List.CreateInfo(11, 0, false);
  ASSERT_TRUE(Copy);
  Copy->Title = u"changed";
  EXPECT_EQ(List.Items(1)->Title, u"Hello") << "a copy, not the list's summary";
  EXPECT_FALSE(List.CreateInfo(11, 0, true));

  List.UpdateTitle(7, u"Renamed", true);
  // No summary has row id 8, so this must change nothing; index 0 keeps the title from the call
  // before.
  List.UpdateTitle(8, u"none", true);
  EXPECT_EQ(List.Items(0)->Title, u"Renamed");

  // Set on the summaries directly, on presentation and slides alike: the update goes by the stored
  // name, compared exactly.
  List.Items(0)->PowerPointFileName = u"Show.pptx";
  List.Items(1)->PowerPointFileName = u"show.pptx";
  List.Items(2)->PowerPointFileName = u"Show.pptx";
  List.UpdatePowerPointInfo(u"Show.pptx", u"New.pptx");
  EXPECT_EQ(List.Items(0)->PowerPointFileName, u"New.pptx");
  EXPECT_EQ(List.Items(1)->PowerPointFileName, u"show.pptx") << "case counts";
  EXPECT_EQ(List.Items(2)->PowerPointFileName, u"New.pptx");

  std::unique_ptr<TkvPresentationsQuickInfoList> Clone = List.Clone();
  ASSERT_EQ(Clone->Count(), 3);
  // Different addresses show that the clone has summaries of its own and not the pointers of the
  // original.
  EXPECT_NE(Clone->Items(0), List.Items(0));
  EXPECT_EQ(Clone->Items(0)->Title, u"Renamed");
  // An assignment that cleared the target before copying would lose everything here, as source and
  // target are the same list.
  List.Assign(&List);
  EXPECT_EQ(List.Count(), 3) << "assigned to itself it keeps its summaries";
}

TEST_F(QuickInfo, SlideShowResourceOnlyOfSlideShows) {
  TkvPresentation* Show = SC.List()->CreatePresentation(ptPowerPoint);
  TkvPresentation* Other = SC.List()->CreatePresentation(ptPresentation);
  EXPECT_EQ(TkvPresentationsLoaderOps::GetPowerPointResource(Show), nullptr) << "no slides";
  // Both presentations get the same element and resource, so their type is the only thing that can
  // make the answers differ.
  for (TkvPresentation* Pres : {Show, Other}) {
    TkvSlideElement* E = AddSlide(Pres)->CreateElement(etPowerPoint, -1);
    auto* R = new TkvPowerPointResource;
    R->SetUID(u"doc-1");
    E->ForegroundPainter()->SetResource(R);
  }
  TkvShowResource* R = TkvPresentationsLoaderOps::GetPowerPointResource(Show);
  ASSERT_NE(R, nullptr);
  // The very resource of the element is returned, not a copy. It was added last, hence the index.
  EXPECT_EQ(R, Show->Slides(0)->Elements(Show->Slides(0)->ElementCount() - 1)->ForegroundPainter()->Resource());
  EXPECT_EQ(TkvPresentationsLoaderOps::GetPowerPointResource(Other), nullptr) << "not a slide show";
  TkvSlideElement* Text = AddText(Other->Slides(0), u"TITLE", u"T");
  // The demand for a slide show applies to the default element kind; with etText given, an
  // ordinary presentation answers too.
  EXPECT_EQ(TkvPresentationsLoaderOps::GetPowerPointResource(Other, etText), Text->ForegroundPainter()->Resource())
      << "other kinds in any presentation";

  // Gives presentation and slide different row ids, 40 and 41, before they are summarised.
  Show->Setdbid(40);
  Show->Slides(0)->SetRowID(41);
  List.AddPresentation(Show);
  EXPECT_EQ(List.Items(0)->PowerPointUID, u"doc-1");
  EXPECT_EQ(List.Items(1)->PowerPointUID, u"doc-1") << "a slide names its presentation's document";
}
