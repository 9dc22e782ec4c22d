// Sharing run-time data between painters through a controller's list: which painters share,
// running data taken over, the last painter freeing the data on the collector thread, and
// child controllers sharing their parent's list with the master election that follows.
#include "LM.Presentations.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "LM.SlideElementColor.h"
#include "ModelTestSupport.h"
#include "TestMediaKind.h"
#include "TestWait.h"

namespace {

using lmrtest::TModelController;
using lmrtest::TTestMediaResource;

// An element of the slide whose background shows R (owned by the painter from then on).
TkvSlideElement* ShowOn(TkvSlide* S, TkvSlideElementType Type, TkvShowResource* R, bool Interactive = false) {
  TkvSlideElement* E = S->CreateElement(Type, -1);
  E->BackgroundPainter()->SetResource(R);
  E->AddMasterOverride(mofBackground, false);
  if (Interactive) E->SetStylePropertyValue(u"Background", u"Interactive", dtBoolean, Variant(true));
  E->BackgroundPainter()->InitResourceData();
  return E;
}

TkvColorResource* NewColor(TColor Value) {
  auto* C = new TkvColorResource();
  C->SetColor(Value);
  return C;
}

TTestMediaResource* Forced(TkvShowResourceType Type, const String& Content, uint32_t Hash) {
  auto* R = new TTestMediaResource(Type, Content);
  R->ForceHash(Hash);
  return R;
}

struct TSide {
  TkvSlideElementType Type;
  std::function<TkvShowResource*()> Make;
  bool Interactive = false;
};

TEST(ResourceSharing, PaintersShareOnlyEqualContentOfOneTypeAndKey) {
  struct TCase {
    const char* Name;
    TSide A, B;
    bool SameMatchedUID;
    bool Shared;
  } Cases[] = {
      {"equal colours",
       {etImage, [] { return NewColor(0x123456); }},
       {etImage, [] { return NewColor(0x123456); }},
       false,
       true},
      {"other colours",
       {etImage, [] { return NewColor(0x123456); }},
       {etImage, [] { return NewColor(0x654321); }},
       false,
       false},
      {"plain videos",
       {etVideo, [] { return new TTestMediaResource(rtVideo, u"clip"); }},
       {etVideo, [] { return new TTestMediaResource(rtVideo, u"clip"); }},
       false,
       true},
      {"interactive videos of separate elements",
       {etVideo, [] { return new TTestMediaResource(rtVideo, u"clip"); }, true},
       {etVideo, [] { return new TTestMediaResource(rtVideo, u"clip"); }, true},
       false,
       false},
      {"interactive copies of one element",
       {etVideo, [] { return new TTestMediaResource(rtVideo, u"clip"); }, true},
       {etVideo, [] { return new TTestMediaResource(rtVideo, u"clip"); }, true},
       true,
       true},
      {"feeds of separate elements",
       {etFeed, [] { return new TTestMediaResource(rtFeed, u"cam"); }},
       {etFeed, [] { return new TTestMediaResource(rtFeed, u"cam"); }},
       false,
       false},
      {"copies of one feed",
       {etFeed, [] { return new TTestMediaResource(rtFeed, u"cam"); }},
       {etFeed, [] { return new TTestMediaResource(rtFeed, u"cam"); }},
       true,
       true},
      {"web pages",
       {etWeb, [] { return new TTestMediaResource(rtWeb, u"page"); }},
       {etWeb, [] { return new TTestMediaResource(rtWeb, u"page"); }},
       true,
       false},
      {"colliding hashes of other content",
       {etImage, [] { return Forced(rtImage, u"one", 0xC0111DE5u); }},
       {etImage, [] { return Forced(rtImage, u"two", 0xC0111DE5u); }},
       false,
       false},
      {"forced hashes of equal content",
       {etImage, [] { return Forced(rtImage, u"one", 0xC0111DE5u); }},
       {etImage, [] { return Forced(rtImage, u"one", 0xC0111DE5u); }},
       false,
       true},
      {"equal content of other types",
       {etImage, [] { return new TTestMediaResource(rtImage, u"same"); }},
       {etImage, [] { return new TTestMediaResource(rtVideo, u"same"); }},
       false,
       false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TModelController SC;
    TkvSlide* S = lmrtest::AddSlide(SC.List()->CreatePresentation(ptPresentation));
    TkvSlideElement* A = ShowOn(S, C.A.Type, C.A.Make(), C.A.Interactive);
    TkvSlideElement* B = S->CreateElement(C.B.Type, -1);
    if (C.SameMatchedUID) B->BackgroundPainter()->SetMatchedUID(A->BackgroundPainter()->MatchedUID());
    B->BackgroundPainter()->SetResource(C.B.Make());
    B->AddMasterOverride(mofBackground, false);
    if (C.B.Interactive) B->SetStylePropertyValue(u"Background", u"Interactive", dtBoolean, Variant(true));
    B->BackgroundPainter()->InitResourceData();
    TkvShowResourceData* DA = A->BackgroundPainter()->ResourceData();
    TkvShowResourceData* DB = B->BackgroundPainter()->ResourceData();
    ASSERT_NE(DA, nullptr);
    ASSERT_NE(DB, nullptr);
    EXPECT_EQ(DA == DB, C.Shared);
    EXPECT_EQ(SC.ResourceDataList()->Count(), C.Shared ? 1 : 2);
    EXPECT_EQ(DB->MatchedUID(), C.Shared ? A->BackgroundPainter()->MatchedUID() : B->BackgroundPainter()->MatchedUID());
  }
}

// Running data answering another hash and key is taken over by a painter asking for those,
// whatever its matched uid.
TEST(ResourceSharing, RunningDataIsTakenOverByItsHotHashAndKey) {
  TModelController SC;
  TkvSlide* S = lmrtest::AddSlide(SC.List()->CreatePresentation(ptPresentation));
  TkvSlideElement* A = ShowOn(S, etVideo, new TTestMediaResource(rtVideo, u"at 0 s"), true);
  auto* Running = dynamic_cast<lmrtest::TTestMediaData*>(A->BackgroundPainter()->ResourceData());
  ASSERT_NE(Running, nullptr);

  auto* Later = new TTestMediaResource(rtVideo, u"at 12 s");
  TkvSlideElement* B = S->CreateElement(etVideo, -1);
  B->BackgroundPainter()->SetResource(Later);
  B->AddMasterOverride(mofBackground, false);
  B->SetStylePropertyValue(u"Background", u"Interactive", dtBoolean, Variant(true));
  B->BackgroundPainter()->InitResourceData();
  EXPECT_NE(B->BackgroundPainter()->ResourceData(), Running);

  // The same painter asks again once the running data has reached that position.
  TkvSlideElement* C = S->CreateElement(etVideo, -1);
  auto* Again = new TTestMediaResource(rtVideo, u"at 12 s");
  C->BackgroundPainter()->SetResource(Again);
  C->AddMasterOverride(mofBackground, false);
  C->SetStylePropertyValue(u"Background", u"Interactive", dtBoolean, Variant(true));
  Running->SetHot(Again->PainterDataHash(C->BackgroundPainter()), Again->PainterDataKey(C->BackgroundPainter()));
  C->BackgroundPainter()->InitResourceData();
  EXPECT_EQ(C->BackgroundPainter()->ResourceData(), Running);
  // A colliding hot hash under another key is not taken.
  Running->SetHot(Again->PainterDataHash(C->BackgroundPainter()), 1);
  TkvSlideElement* D = ShowOn(S, etVideo, new TTestMediaResource(rtVideo, u"at 12 s"), true);
  EXPECT_NE(D->BackgroundPainter()->ResourceData(), Running);
}

// Data lives while any painter shows it; the last one leaving frees it on the collector
// thread, and the list forgets it.
TEST(ResourceSharing, TheLastPainterLeavingFreesTheDataOnTheCollectorThread) {
  TModelController SC;
  TkvSlide* S = lmrtest::AddSlide(SC.List()->CreatePresentation(ptPresentation));
  auto* R1 = new TTestMediaResource(rtImage, u"still");
  const std::shared_ptr<lmrtest::TTestMediaLog> Log = R1->Log();
  TkvSlideElement* A = ShowOn(S, etImage, R1);
  TkvSlideElement* B = ShowOn(S, etImage, new TTestMediaResource(rtImage, u"still", Log));
  ASSERT_EQ(A->BackgroundPainter()->ResourceData(), B->BackgroundPainter()->ResourceData());
  EXPECT_EQ(Log->Created.load(), 1);
  A->BackgroundPainter()->SetResourceData(nullptr);
  EXPECT_EQ(SC.ResourceDataList()->Count(), 1);
  EXPECT_EQ(Log->Destroyed.load(), 0);
  S->ElementList()->DeleteElement(S->ElementList()->IndexOf(B));
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return Log->Destroyed.load() == 1; }));
  EXPECT_NE(Log->DestroyedThread(), std::this_thread::get_id());
  EXPECT_EQ(SC.ResourceDataList()->Count(), 0);
}

// A child controller shows through its parent's list: painters of both share one data object,
// whose playback obeys the parent while its own painter shows it, else the oldest controller.
TEST(ResourceSharing, ChildControllersShareTheListAndTheParentOrTheOldestIsMaster) {
  TModelController Older;  // a child made before its parent
  TModelController Parent;
  TModelController Younger;
  ASSERT_LT(Older.Index(), Parent.Index());
  Older.SetMaster(&Parent);
  Younger.SetMaster(&Parent);
  Older.TakeResourceDataList(&Parent);
  Younger.TakeResourceDataList(&Parent);
  EXPECT_EQ(Older.ResourceDataList(), Parent.ResourceDataList());
  EXPECT_EQ(Parent.ResourceDataList()->ShowController(), &Parent);

  auto Slide = [](TModelController& C) { return lmrtest::AddSlide(C.List()->CreatePresentation(ptPresentation)); };
  auto* RO = new TTestMediaResource(rtVideo, u"clip");
  const std::shared_ptr<lmrtest::TTestMediaLog> Log = RO->Log();
  TkvSlideElement* EO = ShowOn(Slide(Older), etVideo, RO);
  TkvSlideElement* EY = ShowOn(Slide(Younger), etVideo, new TTestMediaResource(rtVideo, u"clip", Log));
  TkvShowResourceData* D = EO->BackgroundPainter()->ResourceData();
  ASSERT_NE(D, nullptr);
  ASSERT_EQ(EY->BackgroundPainter()->ResourceData(), D);
  EXPECT_EQ(Log->Created.load(), 1);
  EXPECT_TRUE(D->IsMasterController(&Older));
  EXPECT_FALSE(D->IsMasterController(&Younger));
  EXPECT_FALSE(D->IsMasterController(&Parent));  // none of its painters shows the data
  EXPECT_FALSE(D->IsMasterController(nullptr));

  TkvSlideElement* EP = ShowOn(Slide(Parent), etVideo, new TTestMediaResource(rtVideo, u"clip", Log));
  ASSERT_EQ(EP->BackgroundPainter()->ResourceData(), D);
  EXPECT_TRUE(D->IsMasterController(&Parent));
  EXPECT_FALSE(D->IsMasterController(&Older));

  // A shown slide reaches the data once, from the master's painter.
  Log->Taken();
  for (TkvSlideElement* E : {EO, EY, EP}) E->BackgroundPainter()->Play(2);
  EXPECT_EQ(Log->Taken(), std::vector<std::string>{"Play 2"});
  EXPECT_EQ(D->PlayCount(), 1);

  // Without the parent's painter the oldest controller leads again.
  EP->BackgroundPainter()->SetResourceData(nullptr);
  EXPECT_TRUE(D->IsMasterController(&Older));
  for (TkvSlideElement* E : {EO, EY}) E->BackgroundPainter()->Pause(2);
  EXPECT_EQ(Log->Taken(), std::vector<std::string>{"Pause 2"});
  EO->BackgroundPainter()->SetResourceData(nullptr);
  EY->BackgroundPainter()->SetResourceData(nullptr);
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return Log->Destroyed.load() == 1; }));
  // The parent goes first: the children lock themselves again.
  Older.SetMaster(nullptr);
  Younger.SetMaster(nullptr);
}

}  // namespace
