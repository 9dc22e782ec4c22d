// A presentation document's slide show live on the main output: the slide finds the element
// only when its resource can run the show, prepares it alone, leaves the advance to it, hands
// it the builds while it plays and tells it the slide to show when it paints.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "LM.Presentations.h"
#include "LM.SlideElementPowerPoint.h"
#include "ModelTestSupport.h"
#include "TestMediaKind.h"

namespace {

using lmrtest::TTestMediaResource;

// What the slide asked of the running show.
struct TShowLog {
  std::vector<std::string> Calls;
  int32_t CurrentSlide = -1;
  int32_t Prepares = 0;
  bool Paused = false;
  bool Transitioning = false;
};

class TTestShowData : public TkvPowerPointResourceData {
 public:
  TTestShowData(const Ref<IkvShowResourceDataList>& Owner, TShowLog* Log)
      : TkvPowerPointResourceData(Owner), FLog(Log) {
    FTransitioning = Log->Transitioning;
  }
  // Marks the data prepared; the show itself runs outside.
  bool Prepare(bool Flag, TkvSlideElement* Element, TkvShowResource* Resource) override {
    ++FLog->Prepares;
    TkvShowResourceData::Prepare(Flag, Element, Resource);
    return true;
  }
  bool Paused() override { return FLog->Paused; }
  void PrevBuild() override { FLog->Calls.push_back("prev"); }
  void NextBuild() override { FLog->Calls.push_back("next"); }
  void SetCurrentSlide(int32_t Value) override { FLog->CurrentSlide = Value; }
  void AppActivated() override { FLog->Calls.push_back("activated"); }

 private:
  TShowLog* FLog;
};

class TTestShowResource : public TkvPowerPointResource {
 public:
  TTestShowResource(bool Valid, TShowLog* Log, String Document)
      : FValid(Valid), FLog(Log), FDocument(std::move(Document)) {}
  bool ValidPowerPointVersion() override { return FValid; }
  // Each document has data of its own (equal data would be shared between presentations).
  void UpdateDataHash(uint32_t& Hash) override { FNVHashUpdateResourceString(FDocument, Hash); }
  TkvShowResourceData* CreateResourceData(uint32_t ADataHash) override {
    TkvShowControllerBase* Controller = ShowController();
    if (Controller == nullptr) return nullptr;
    auto* Data = new TTestShowData(Controller->ResourceDataList(), FLog);
    Data->SetDataHash(ADataHash);
    Data->Assign(this);
    return Data;
  }

 private:
  bool FValid;
  TShowLog* FLog;
  String FDocument;
};

// A slide-show presentation of three slides, each with its "POWERPOINT" element and a picture
// beside it; the second slide is the one under test.
class LiveSlideShow : public ::testing::Test {
 protected:
  void Build(bool Valid) {
    P = SC.List()->CreatePresentation(ptPowerPoint);
    for (int32_t I = 0; I < 3; ++I) {
      TkvSlide* Slide = lmrtest::AddSlide(P);
      TkvSlideElement* Show = Slide->CreateElement(etPowerPoint, -1);
      Show->SetUID(u"POWERPOINT");
      Show->SetPositionLow(0, 0, 1, 1);
      Show->ForegroundPainter()->SetResource(
          new TTestShowResource(Valid, &Log, u"show " + IntToStr(++Documents) + u"." + IntToStr(I)));
      Show->AddMasterOverride(mofForeground, false);
      auto* Picture = new TTestMediaResource(rtImage, u"picture " + IntToStr(Documents) + u"." + IntToStr(I));
      Picture->Log()->HoldPrepare = true;
      Picture->Log()->PrepareReleased = true;
      TkvSlideElement* Other = Slide->CreateElement(etImage, -1);
      Other->SetPositionLow(0.25f, 0.25f, 0.5f, 0.5f);
      Other->BackgroundPainter()->SetResource(Picture);
      Other->AddMasterOverride(mofBackground, false);
      if (I == 1) {
        S = Slide;
        ShowElement = Show;
        PictureElement = Other;
        PictureResource = Picture;
      }
    }
    S->SetStylePropertyValue(u"SlideAdvance", u"Action", dtInt, Variant(int32_t(saAuto)));
    P->SetCurrentSlideNumLow(2);
  }
  void Prepare() {
    S->InitResourceData();
    S->AquireResourceData();
    Acquired = true;
    S->PrepareSlide(false);
  }
  void TearDown() override {
    if (Acquired) S->ReleaseResourceData();
  }

  lmrtest::TTestRenderer Renderer;
  lmrtest::TModelController SC{&Renderer};
  TShowLog Log;
  TkvPresentation* P = nullptr;
  TkvSlide* S = nullptr;
  TkvSlideElement* ShowElement = nullptr;
  TkvSlideElement* PictureElement = nullptr;
  TTestMediaResource* PictureResource = nullptr;
  bool Acquired = false;
  int32_t Documents = 0;
};

// Whether the slide show runs live decides what the slide prepares and how it advances.
TEST_F(LiveSlideShow, OnlyAShowThatCanRunIsTheLiveElement) {
  struct Case {
    const char* Name;
    bool Valid;
    TkvPresentationDisplayMode Mode;
    bool LiveElement;  // the valid live element, with its data, prepared alone
  } Cases[] = {
      {"valid, live", true, dmLive, true},
      {"outdated version, live", false, dmLive, false},
      {"valid, in the editor", true, dmEdit, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TearDown();
    Acquired = false;
    Log = TShowLog();
    SC.FDisplayMode = C.Mode;
    Build(C.Valid);
    EXPECT_EQ(S->GetValidLivePowerPointElement(), C.LiveElement ? ShowElement : nullptr);
    Prepare();
    EXPECT_EQ(S->GetLivePowerPointResourceData() != nullptr, C.LiveElement);
    EXPECT_EQ(Log.Prepares, C.LiveElement ? 1 : 0);
    EXPECT_EQ(PictureResource->Log()->PrepareEntered.load(), !C.LiveElement) << "the other elements";
    EXPECT_EQ(PictureElement->BackgroundPainter()->ResourceData() != nullptr, !C.LiveElement);
    // Live, the slide is prepared without the show element unless it is the live element.
    if (C.Mode == dmLive) {
      EXPECT_TRUE(S->Prepared());
    }
    // The running show advances by itself: the slide waits for a click.
    EXPECT_EQ(S->GetEffectiveSlideAdvanceAction(), C.LiveElement ? saClick : saAuto);
    // Live with an outdated version the show element is left out of the slide's prepare and
    // of its prepared state.
    if (!C.Valid) {
      EXPECT_FALSE(ShowElement->PreparedFlag());
    }
  }
}

// While the controller plays, a show that is not paused takes the builds; otherwise the
// presentation moves on.
TEST_F(LiveSlideShow, TheRunningShowTakesTheBuildsUnlessPausedOrStopped) {
  SC.FDisplayMode = dmLive;
  Build(true);
  Prepare();
  struct Case {
    const char* Name;
    TkvPlayBackState State;
    bool Paused;
    bool Next;
    const char* Call;      // what the show was asked, or nothing
    int32_t CurrentAfter;  // the presentation's current slide number after the build
  } Cases[] = {
      {"playing, next", pbsPlaying, false, true, "next", 2},
      {"playing, previous", pbsPlaying, false, false, "prev", 2},
      {"paused by the operator", pbsPlaying, true, true, nullptr, 3},
      {"controller stopped", pbsStopped, false, false, nullptr, 1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    P->SetCurrentSlideNumLow(2);
    SC.FPlayState = C.State;
    Log.Paused = C.Paused;
    Log.Calls.clear();
    if (C.Next)
      S->NextBuild();
    else
      S->PrevBuild();
    EXPECT_EQ(Log.Calls, C.Call ? std::vector<std::string>{C.Call} : std::vector<std::string>{});
    EXPECT_EQ(P->CurrentSlideNum(), C.CurrentAfter);
  }
  SC.FPlayState = pbsStopped;
}

// Painting tells the show which slide to show, unless it is in its transition: then its
// element is painted first and the number is left alone.
TEST_F(LiveSlideShow, APaintTellsTheShowItsSlideOutsideItsTransition) {
  SC.FDisplayMode = dmLive;
  for (bool Transitioning : {false, true}) {
    SCOPED_TRACE(Transitioning);
    TearDown();
    Acquired = false;
    Log = TShowLog();
    Log.Transitioning = Transitioning;
    Build(true);
    Prepare();
    ASSERT_NE(S->GetLivePowerPointResourceData(), nullptr);
    (void)Renderer.Render(64, 36, 0xFF000000, [&] { S->Paint(false, 0); });
    EXPECT_EQ(Log.CurrentSlide, Transitioning ? -1 : 2);
  }
}

}  // namespace
