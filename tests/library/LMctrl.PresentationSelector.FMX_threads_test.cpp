// The presentation and theme lists' thumbnails with a real builder thread: pictures rendered on
// the handle's thread through the list's own show controller (llvmpipe, Mesa's surfaceless EGL)
// and painted into the list's rows (test-output/library/presentation-list.png and
// theme-list.png); the thread empties the controller only under its lock; a render that fails
// is tried once more after a reset; and renders running while the main thread replaces the
// list's themes and paints.
#include "LMctrl.PresentationSelector.FMX.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "../platform/gpu/GpuTestSupport.h"
#include "../uses/ui/KitTestStyles.h"
#include "FMX.Platform.Fakes.h"
#include "KV.Bitmap.h"
#include "KV.Context.DX9.h"
#include "LM.Selector.Helper.FMX.h"
#include "LM.ShowController.h"
#include "LM.SlideThumbnailBuilder.h"
#include "PresentationListSupport.h"
#include "TestPixels.h"
#include "TestScene.h"
#include "TestShowController.h"

namespace {

using namespace prestest;

// The list's data source with its renders scripted: each answer in turn (true: the real
// render), counting renders and resets.
class TScriptedSource : public TkvDataSourcePresentation {
 public:
  using TkvDataSourcePresentation::TkvDataSourcePresentation;
  std::vector<bool> Renders;
  bool ResetGood = true;
  std::atomic<int32_t> RenderCalls{0}, ResetCalls{0};

 protected:
  bool RenderThumbnail(TkvShowController* SC, float Aspect, TkvSlideThumbnailInfo* Info) override {
    const size_t Call = size_t(RenderCalls.fetch_add(1));
    const bool Good = Call < Renders.size() ? Renders[Call] : true;
    if (Good) return TkvDataSourcePresentation::RenderThumbnail(SC, Aspect, Info);
    return false;
  }
  bool ResetContext(TkvShowController*) override {
    ResetCalls.fetch_add(1);
    return ResetGood;
  }
};

class TScriptedList : public TkvPresentationSelector {
 public:
  using TkvPresentationSelector::TkvPresentationSelector;
  TScriptedSource* Source() const { return static_cast<TScriptedSource*>(DataSourcePresentation()); }

 protected:
  std::unique_ptr<TkvDataSourcePresentation> CreateDataSource() override {
    return std::make_unique<TScriptedSource>(this);
  }
};

class PresentationThumbnails : public PresentationLibraryTest {
 protected:
  void SetUp() override {
    PresentationLibraryTest::SetUp();
    ASSERT_NE(gputest::SoftwareDisplay(), nullptr) << TGpuDisplay::Error();
    StartContextDX9();
    Builder = std::make_unique<TkvSlideThumbnailBuilder>();
    Builder->Init(*FM);
  }
  void TearDown() override {
    Builder.reset();
    PresentationLibraryTest::TearDown();
  }
  template <class TList = TkvPresentationSelector>
  std::unique_ptr<TList> MakeThumbList(TkvLibraryResourceType Kind) {
    auto S = std::make_unique<TList>(nullptr);
    S->SetThumbnailBuilderOwner(Builder.get());
    S->SetLibraryID(8);
    S->SetOutputSize(TRect(0, 0, 1920, 1080));
    S->Init(Kind, ptNone);
    S->SetGlobals(nullptr, nullptr);
    S->RefreshDataInline(nullptr);
    return S;
  }
  // The row's thumbnail as the list fills it; Rev its revision (0 while it is being built).
  static std::unique_ptr<TkvDataSet> Row(TkvBaseSelector& S, int32_t Index) {
    auto R = std::make_unique<TkvDataSet>();
    TStringList Fields;
    Fields.Add(u"title");
    Fields.Add(u"thumbnail");
    EXPECT_TRUE(S.DataSource()->FillRowData(Index, &Fields, R.get()));
    return R;
  }
  bool AllBuilt(TkvBaseSelector& S) {
    for (int32_t I = 1; I <= S.GetCount(); ++I)
      if (Row(S, I)->FindField(u"$cache_rev_thumbnail")->AsInt64() == 0) return false;
    return true;
  }
  static uint32_t Middle(TkvDataSet& R) {
    TkvBitmap* B = R.FindField(u"thumbnail")->GetBitmap();
    TBitmapData Map;
    if (!B->Map(TMapAccess::Read, Map)) return 0;
    const uint32_t P = Map.GetPixel(B->Width() / 2, B->Height() / 2);
    B->Unmap(Map);
    return P;
  }

  lmrtest::TCollectorDrain Drain;
  std::unique_ptr<TkvSlideThumbnailBuilder> Builder;
};

bool Near(uint32_t A, uint32_t B) {
  for (int Shift : {0, 8, 16}) {
    const int D = int((A >> Shift) & 0xFF) - int((B >> Shift) & 0xFF);
    if (D > 24 || D < -24) return false;
  }
  return true;
}

// Each row's picture is its first slide rendered on the handle's thread (16:9 at the builder's
// height); asked again it comes from the handle; painted in Tiles and Icon the rows show them.
TEST_F(PresentationThumbnails, RowsShowTheirFirstSlideRenderedOnTheHandlesThread) {
  TFakePlatform Platform;
  std::unique_ptr<TStyleBook> Kit, Controls;
  lmrtest::LoadKitStyles(Kit, Controls);
  struct TKind {
    TkvLibraryResourceType Kind;
    TkvPresentationType Type;
    const char* File;
    int32_t Zoom;
  };
  for (const TKind& K : {TKind{lrtPresentations, ptPresentation, "presentation-list.png", -2},
                         TKind{lrtThemes, ptSongTheme, "theme-list.png", 40}}) {
    SCOPED_TRACE(K.File);
    AddItem(K.Type, u"Red", 0x0000FF);
    AddItem(K.Type, u"Green", 0x00FF00);
    AddItem(K.Type, u"Blue", 0xFF0000);
    {
      lmrtest::TTestScene Scene;
      auto* S = MakeThumbList(K.Kind).release();
      S->SetParent(&Scene);
      S->SetBounds(0, 0, 900, 260);
      S->SetUserZoom(K.Zoom);
      ASSERT_EQ(S->GetCount(), 3);
      // The first fill queues the builds; the handle's thread renders them.
      EXPECT_EQ(Row(*S, 1)->FindField(u"$cache_rev_thumbnail")->AsInt64(), 0);
      ASSERT_TRUE(PumpUntil([&] { return AllBuilt(*S); }));
      const uint32_t Want[] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000};  // Blue, Green, Red by title
      for (int32_t I = 1; I <= 3; ++I) {
        SCOPED_TRACE(I);
        std::unique_ptr<TkvDataSet> R = Row(*S, I);
        TkvBitmap* B = R->FindField(u"thumbnail")->GetBitmap();
        EXPECT_EQ(B->Height(), S->ThumbnailSize());
        EXPECT_EQ(B->Width(), 683) << "384 high at 16:9";
        EXPECT_TRUE(Near(Middle(*R), Want[I - 1])) << std::hex << Middle(*R);
      }
      S->UpdateLayoutFull();
      TBitmap Target(900, 260);
      Scene.Canvas = Target.Canvas();
      ASSERT_TRUE(Scene.Canvas->BeginScene());
      Scene.Canvas->Clear(0xFFFFFFFF);
      Scene.UpdateRects = {TRectF(0, 0, 900, 260)};
      Scene.PaintUpdateRects();
      Scene.Canvas->EndScene();
      const std::filesystem::path Dir = std::filesystem::current_path() / "test-output" / "library";
      std::filesystem::create_directories(Dir);
      Target.SaveToFile(S16((Dir / K.File).string()));
      // Each row's picture lies in its thumbnail box.
      auto* L = dynamic_cast<TlmSelectorLayout*>(S->ActiveLayout());
      ASSERT_NE(L, nullptr);
      for (int32_t I = 1; I <= 3; ++I) {
        SCOPED_TRACE(I);
        L->View()->AlignItem(I);
        const TRectF T = L->ThumbHolder()->Thumbnail()->GetClientRect(I);
        const uint32_t P = lmrtest::PixelAt(Target, int32_t(T.Left + T.Width() / 2), int32_t(T.Top + T.Height() / 2));
        EXPECT_TRUE(Near(P, Want[I - 1])) << std::hex << P;
      }
      Scene.DeleteChildren();
    }
  }
  lmrtest::FreeKitStyles(Kit, Controls);
}

// While the main thread holds the show controller's lock, the thumbnail thread does not touch
// the controller's presentations; once it is released the build empties them and renders.
TEST_F(PresentationThumbnails, TheThumbnailThreadEmptiesTheControllerOnlyUnderItsLock) {
  AddItem(ptPresentation, u"Red", 0x0000FF);
  std::unique_ptr<TkvPresentationSelector> S = MakeThumbList(lrtPresentations);
  TkvShowController* SC = S->ShowController();
  ASSERT_NE(SC, nullptr);
  SC->Lock();
  TkvPresentation* Sentinel = SC->PresentationList()->CreatePresentation(ptPresentation);
  Sentinel->SetUID(u"SENTINEL");
  EXPECT_EQ(Row(*S, 1)->FindField(u"$cache_rev_thumbnail")->AsInt64(), 0) << "queued";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(SC->PresentationList()->Count(), 1) << "emptied without the lock";
  EXPECT_EQ(SC->PresentationList()->Items(0)->UID(), u"SENTINEL");
  SC->UnLock();
  ASSERT_TRUE(PumpUntil([&] { return AllBuilt(*S); }));
  SC->Lock();
  for (int32_t I = 0; I < SC->PresentationList()->Count(); ++I)
    EXPECT_NE(SC->PresentationList()->Items(I)->UID(), u"SENTINEL");
  SC->UnLock();
}

// A failed render is tried once more after a successful reset, and given up after a second
// failure or a failed reset: an item that never renders does not hold the thread.
TEST_F(PresentationThumbnails, AFailedRenderIsRetriedOnceAfterASuccessfulReset) {
  AddItem(ptPresentation, u"Red", 0x0000FF);
  struct TCase {
    const char* Name;
    std::vector<bool> Renders;
    bool ResetGood;
    int32_t WantRenders, WantResets;
    bool Built;
  };
  const TCase Cases[] = {
      {"good at once", {true}, true, 1, 0, true},
      {"good after the reset", {false, true}, true, 2, 1, true},
      {"failing for ever", {false, false, false, false}, true, 2, 1, false},
      {"the reset failing", {false, true}, false, 1, 1, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Builder->ClearThumbnails();
    std::unique_ptr<TScriptedList> S = MakeThumbList<TScriptedList>(lrtPresentations);
    S->Source()->Renders = C.Renders;
    S->Source()->ResetGood = C.ResetGood;
    Row(*S, 1);
    ASSERT_TRUE(PumpUntil([&] { return S->Source()->RenderCalls.load() >= C.WantRenders; }));
    // The handle's thread is done with the request once it takes no more renders.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Pump();
    EXPECT_EQ(S->Source()->RenderCalls.load(), C.WantRenders);
    EXPECT_EQ(S->Source()->ResetCalls.load(), C.WantResets);
    if (C.Built) {
      EXPECT_TRUE(PumpUntil([&] { return AllBuilt(*S); }));
    }
  }
}

// Renders on the handle's thread while the main thread replaces the list's themes, asks for
// rows and paints them: the show controller's lock keeps them apart.
TEST_F(PresentationThumbnails, RendersRunWhileTheMainThreadReplacesThemesAndPaints) {
  for (int I = 0; I < 6; ++I) AddItem(ptPresentation, u"Item " + IntToStr(I), TColor(0x202020 * (I + 1)));
  std::unique_ptr<TkvPresentationSelector> S = MakeThumbList(lrtPresentations);
  TkvShowController Owner;
  TkvPresentation* Theme = Owner.CreatePresentation(ptPresentationTheme);
  ColourSlide(Theme, 0x808080);
  TFakePlatform Platform;
  std::unique_ptr<TStyleBook> Kit, Controls;
  lmrtest::LoadKitStyles(Kit, Controls);
  lmrtest::TTestScene Scene;
  TkvPresentationSelector* L = S.release();
  L->SetParent(&Scene);
  L->SetBounds(0, 0, 600, 300);
  TBitmap Target(600, 300);
  Scene.Canvas = Target.Canvas();
  Scene.UpdateRects = {TRectF(0, 0, 600, 300)};
  for (int Round = 0; Round < 20; ++Round) {
    // New sizes drop the built pictures, so the thread keeps rendering.
    L->SetOutputSize(Round % 2 ? TRect(0, 0, 1920, 1080) : TRect(0, 0, 1024, 768));
    L->SetGlobals(Round % 3 ? Theme : nullptr, Round % 2 ? Theme : nullptr);
    for (int32_t I = 1; I <= L->GetCount(); ++I) Row(*L, I);
    ASSERT_TRUE(Scene.Canvas->BeginScene());
    Scene.PaintUpdateRects();
    Scene.Canvas->EndScene();
    Pump();
  }
  EXPECT_TRUE(PumpUntil([&] { return AllBuilt(*L); }));
  Scene.DeleteChildren();
  lmrtest::FreeKitStyles(Kit, Controls);
}

}  // namespace
