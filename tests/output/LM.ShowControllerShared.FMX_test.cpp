/*
 * Checks how a shared controller queues thumbnail requests and how it builds one thumbnail. Both
 * tests load a copy of a small source presentation into the controller and call it directly on the
 * test thread. The first sends requests through the controller and reads the builder handle's
 * waiting list after each one. The second replaces rendering and context reset with scripted
 * answers, then counts the calls and new-image notifications one build makes.
 */
#include "LM.ShowControllerShared.FMX.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "KV.Bitmap.h"
#include "LM.Presentations.h"

namespace {

// Reads the handle's waiting requests, which it keeps to itself (no thread runs: the builder
// was never opened, so queued requests stay where the test can see them).
struct TWantedReader : TkvSlideThumbnailBuilderHandle {
  // Naming the field through the derived struct passes the access check, yet the pointer formed
  // belongs to the base class, so it can be applied to a handle that is no TWantedReader.
  static const std::vector<TkvSlideThumbnailInfo*>& Read(TkvSlideThumbnailBuilderHandle* H) {
    return H->*(&TWantedReader::FWantedList);
  }
};

constexpr int64_t kPresRow = 7;
constexpr int64_t kSlideRow = 70;

// A source presentation with two slides, the second current.
struct TSource {
  TkvShowController Owner;
  TkvPresentation* P = nullptr;
  TSource() {
    P = Owner.CreatePresentation(ptPresentation);
    P->SetUID(u"P");
    P->Setdbid(kPresRow);
    lmrtest::AddSlide(P, u"S1")->SetRowID(kSlideRow);
    lmrtest::AddSlide(P, u"S2")->SetRowID(kSlideRow + 1);
    // Being on the second slide lets the test see that the copy takes over the current slide
    // number.
    P->SetCurrentSlideNumLow(2);
  }
};

TEST(ShowControllerShared, RequestsQueueOnlyWhatTheHeldCopyHolds) {
  TkvSlideThumbnailBuilder Builder;
  TSource Src;
  TkvShowControllerShared SC(Builder, true);
  EXPECT_EQ(SC.RequestThumbnail(kPresRow, 0, 100), nullptr) << "nothing held";
  TkvPresentation* Copy = SC.LoadFromPresentation(Src.P);
  ASSERT_NE(Copy, nullptr);
  EXPECT_NE(Copy, Src.P);
  EXPECT_EQ(SC.Presentation(), Copy);
  EXPECT_EQ(Copy->CurrentSlideNum(), 2);

  TkvSlideThumbnailBuilderHandle* H = SC.ThumbnailBuilder();
  ASSERT_NE(H, nullptr);
  // A reference, not a copy: it shows each later change to the queue, and needs the handle to stay
  // alive.
  const auto& Wanted = TWantedReader::Read(H);

  struct Case {
    const char* Name;
    int64_t PresRow;
    int64_t SlideRow;
    float Size;
    size_t WantedAfter;
    int64_t LastSlideRow;
    int32_t LastSize;
  };
  // The cases share one queue, so their order matters and WantedAfter is a running total. Sizes
  // 100.4 and 99.6 both round to 100, so the second request finds its equal waiting and the count
  // stays 1; 384 for the same slide makes it 2.
  const Case Cases[] = {
      {"another presentation", kPresRow + 1, kSlideRow, 200, 0, 0, 0},
      {"unknown slide", kPresRow, 9999, 200, 0, 0, 0},
      {"slide, size rounded", kPresRow, kSlideRow, 100.4f, 1, kSlideRow, 100},
      {"same slide and size again", kPresRow, kSlideRow, 99.6f, 1, kSlideRow, 100},
      {"same slide, other size", kPresRow, kSlideRow, 384, 2, kSlideRow, 384},
      {"the presentation's own picture", kPresRow, 0, 384, 3, 0, 384},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(SC.RequestThumbnail(C.PresRow, C.SlideRow, C.Size), nullptr);
    ASSERT_EQ(Wanted.size(), C.WantedAfter);
    // The queue is still empty here, and back() on an empty vector is undefined.
    if (C.WantedAfter == 0) continue;
    const TkvSlideThumbnailInfo* Last = Wanted.back();
    EXPECT_EQ(Last->SlideRowID, C.LastSlideRow);
    EXPECT_EQ(Last->Size, C.LastSize);
    EXPECT_EQ(Last->PresRowID, kPresRow);
    EXPECT_EQ(Last->PresentationUID, u"P");
    EXPECT_EQ(Last->SlideUID, C.LastSlideRow ? String(u"S1") : String());
  }

  // A new load drops the waiting requests of the old contents.
  SC.LoadFromPresentation(Src.P);
  EXPECT_TRUE(Wanted.empty());
}

// Counts the renders and resets of a build; each render answers from a script.
class TScriptedController : public TkvShowControllerShared {
 public:
  using TkvShowControllerShared::ThreadBuildImage;
  using TkvShowControllerShared::TkvShowControllerShared;
  // One answer per render, in order. A render beyond the end makes at() throw, which fails the
  // test.
  std::vector<bool> Renders;
  bool ResetGood = true;
  int32_t RenderCalls = 0;
  int32_t ResetCalls = 0;
  // Stays -1 until a reset runs, so it can't be mistaken for a depth of 0.
  int32_t LockDepthAtReset = -1;

 protected:
  bool RenderThumbnail(TkvSlideThumbnailInfo* Info) override {
    const bool Good = Renders.at(static_cast<size_t>(RenderCalls++));
    if (Good) TkvShowControllerShared::RenderThumbnail(Info);
    return Good;
  }
  bool ResetContext() override {
    ++ResetCalls;
    LockDepthAtReset = LockDepth();
    return ResetGood;
  }
};

TEST(ShowControllerShared, AFailedRenderIsRetriedOnceAfterAReset) {
  struct Case {
    const char* Name;
    std::vector<bool> Renders;
    bool ResetGood;
    int32_t WantRenders;
    int32_t WantResets;
    int32_t WantNewImages;
  };
  // With {false, true} the first render fails, one reset follows and the second render succeeds,
  // giving one image. The third answer of "always failing" must stay unused, and a failed reset
  // must leave its second answer unused.
  const Case Cases[] = {
      {"first render good", {true}, true, 1, 0, 1},
      {"good after the reset", {false, true}, true, 2, 1, 1},
      {"always failing", {false, false, false}, true, 2, 1, 0},
      {"reset failing", {false, true}, false, 1, 1, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TkvSlideThumbnailBuilder Builder;
    TSource Src;
    TScriptedController SC(Builder, false);
    SC.LoadFromPresentation(Src.P);
    int32_t NewImages = 0;
    SC.SetOnThreadNewImage([&](TkvShowControllerShared* Sender, TkvSlideThumbnailInfo*) {
      EXPECT_EQ(Sender, &SC);
      ++NewImages;
    });
    SC.Renders = C.Renders;
    SC.ResetGood = C.ResetGood;
    // The slide is looked up in the held copy, and the info never enters the queue: the test owns
    // it and passes it to the build itself.
    std::unique_ptr<TkvSlideThumbnailInfo> Info(
        SC.ThumbnailBuilder()->CreateThumbnailInfo(SC.Presentation()->FindSlideByID(kSlideRow), 30));
    SC.ThreadBuildImage(Info.get());
    EXPECT_EQ(SC.RenderCalls, C.WantRenders);
    EXPECT_EQ(SC.ResetCalls, C.WantResets);
    EXPECT_EQ(NewImages, C.WantNewImages);
    if (C.WantResets) {
      EXPECT_EQ(SC.LockDepthAtReset, 0) << "the reset runs without the controller lock";
    }
  }

  // Without a held presentation nothing is rendered.
  TkvSlideThumbnailBuilder Builder;
  TScriptedController Empty(Builder, false);
  TkvSlideThumbnailInfo Info;
  Empty.ThreadBuildImage(&Info);
  EXPECT_EQ(Empty.RenderCalls, 0);
}

}  // namespace
