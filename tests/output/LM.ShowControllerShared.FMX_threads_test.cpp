// The shared controller with a real builder thread: pictures rendered on the handle's thread
// through the controller's own thumbnail renderer (llvmpipe), the held copy refreshed in place,
// and both running at once.
#include "LM.ShowControllerShared.FMX.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "KV.Bitmap.h"
#include "KV.SQLDB.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.SlideElementColor.h"
#include "RendererTestSupport.h"
#include "TestRoot.h"
#include "TestWait.h"

namespace {

using lmrtest::WaitUntil;
using rendertest::Near;

constexpr int64_t kPresRow = 7;
constexpr int64_t kRedRow = 70, kGreenRow = 71;
// 0x00BBGGRR colours of the slides and the 0xAARRGGBB words they paint.
constexpr TColor RedSlide = 0x0000FF, GreenSlide = 0x00FF00;
constexpr uint32_t RedPx = 0xFFFF0000, GreenPx = 0xFF00FF00;

// A slide of P covered by one colour element.
TkvSlide* ColourSlide(TkvPresentation* P, TColor Colour, int64_t RowID, const String& UID) {
  TkvSlide* S = lmrtest::AddSlide(P, UID);
  S->SetRowID(RowID);
  TkvSlideElement* E = S->CreateElement(etImage, -1);
  E->SetPositionLow(0, 0, 1, 1);
  auto* C = new TkvColorResource();
  C->SetColor(Colour);
  E->BackgroundPainter()->SetResource(C);
  E->AddMasterOverride(mofBackground, false);
  return S;
}

// A picture as the handle's thread delivered it.
struct TDelivered {
  int64_t SlideRowID = 0;
  int32_t Width = 0, Height = 0;
  std::vector<uint32_t> Px;
  std::thread::id Thread;
};

// The real controller, counting its renders.
class TWatchedController : public TkvShowControllerShared {
 public:
  using TkvShowControllerShared::TkvShowControllerShared;
  std::atomic<int32_t> Renders{0};

 protected:
  bool RenderThumbnail(TkvSlideThumbnailInfo* Info) override {
    const bool Good = TkvShowControllerShared::RenderThumbnail(Info);
    Renders.fetch_add(1);
    return Good;
  }
};

// A profile of its own under a fresh root with the libraries the builder opens, an open
// builder, a source presentation of a red and a green slide (the green one current), and a
// shared controller set up as its creators do, its output 16:9.
class SharedController : public rendertest::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    const char* Old = std::getenv("LUMORASCENE_ROOT");
    OldRoot = Old ? Old : "";
    ::setenv("LUMORASCENE_ROOT", lmrtest::MakeTempDir("sharedroot").c_str(), 1);
    TlmFileMgr::RegisterProfileCheckMethod([](TlmFileMgr&, TlmProfile&) { return true; });
    Mgr = std::make_unique<TlmFileMgr>(0);
    ASSERT_EQ(Mgr->LoadDefaultProfile(), plrLoaded);
    const String Data = Mgr->DataPath();
    ForceDirectories(Data);
    ASSERT_TRUE(TlmDatabase::CreateDB(0, Data + u"Songs.db", String()));
    ASSERT_TRUE(TlmDatabase::CreateDB(2, Data + u"SongWords.db", String()));
    TlmDatabase::RegisterBuildSQLMethod(TlmSchemaAddition::DeviceTables, [](TStringList&) {});
    ASSERT_TRUE(TlmDatabase::CreateDB(3, Data + u"Media.db", String()));
    {
      // The layouts library the cache lookups read, empty.
      TkvSQLDB L(Data + u"PresentationLayouts.db", false, String());
      L.ExecSQL(
          u"CREATE TABLE presentation (rowid integer PRIMARY KEY NOT NULL, presentation_type int8, presentation_uid "
          u"text, presentation_rev_uid text, thumbnail_desired_rev integer)");
      L.ExecSQL(
          u"CREATE TABLE slide (rowid integer PRIMARY KEY NOT NULL, presentation_id integer, slide_uid text, "
          u"thumbnail_desired_rev integer)");
    }
    Builder = std::make_unique<TkvSlideThumbnailBuilder>();
    Builder->Init(*Mgr);

    Src = Source.CreatePresentation(ptPresentation);
    Src->SetUID(u"P");
    Src->Setdbid(kPresRow);
    ColourSlide(Src, RedSlide, kRedRow, u"RED");
    ColourSlide(Src, GreenSlide, kGreenRow, u"GREEN");
    Src->SetCurrentSlideNumLow(2);

    SC = std::make_unique<TWatchedController>(*Builder, true);
    SC->SetDisplayMode(dmThumbs);
    SC->SetOutputSize(TRect(0, 0, 192, 108));
    Handles.push_back(rendertest::WindowlessHandle(192, 108));
    ASSERT_NE(SC->CreateRenderer(Handles.back(), TRect(0, 0, 192, 108), false), nullptr);
    SC->SetOnThreadNewImage([this](TkvShowControllerShared* Sender, TkvSlideThumbnailInfo* Info) {
      EXPECT_EQ(Sender, SC.get());
      TDelivered D;
      D.SlideRowID = Info->SlideRowID;
      D.Thread = std::this_thread::get_id();
      TkvBitmap* B = Info->Image();
      D.Width = B->Width();
      D.Height = B->Height();
      TBitmapData Map;
      if (B->Map(TMapAccess::Read, Map)) {
        for (int32_t Y = 0; Y < D.Height; ++Y)
          for (int32_t X = 0; X < D.Width; ++X) D.Px.push_back(Map.GetPixel(X, Y));
        B->Unmap(Map);
      }
      std::lock_guard<std::mutex> L(DeliveredLock);
      Delivered.push_back(std::move(D));
    });
  }
  void TearDown() override {
    SC.reset();
    Builder.reset();
    Mgr.reset();
    TlmFileMgr::RegisterProfileCheckMethod(nullptr);
    ::setenv("LUMORASCENE_ROOT", OldRoot.c_str(), 1);
  }

  size_t DeliveredCount() {
    std::lock_guard<std::mutex> L(DeliveredLock);
    return Delivered.size();
  }
  TDelivered LastDelivered() {
    std::lock_guard<std::mutex> L(DeliveredLock);
    return Delivered.back();
  }

  std::string OldRoot;
  std::unique_ptr<TlmFileMgr> Mgr;
  std::unique_ptr<TkvSlideThumbnailBuilder> Builder;
  lmrtest::TCollectorDrain Drain;
  TkvShowController Source;
  TkvPresentation* Src = nullptr;
  std::unique_ptr<TWatchedController> SC;
  std::mutex DeliveredLock;
  std::vector<TDelivered> Delivered;
};

// A slide picture not cached yet is rendered on the handle's thread with the slide's own
// pixels, 16:9 at the asked height; asked again, it comes from the handle at once.
TEST_F(SharedController, APictureIsRenderedOnTheHandlesThreadWithTheSlidesPixels) {
  std::vector<int64_t> Announced;
  SC->SetOnNewImages([&](TkvShowControllerShared* Sender, TkvInt64List& List) {
    EXPECT_EQ(Sender, SC.get());
    for (int32_t I = 0; I < List.Count(); ++I) Announced.push_back(int64_t(List.Items()[I]));
  });
  ASSERT_NE(SC->LoadFromPresentation(Src), nullptr);
  struct TCase {
    int64_t Row;
    uint32_t Colour;
  } Cases[] = {{kRedRow, RedPx}, {kGreenRow, GreenPx}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Row);
    const size_t Before = DeliveredCount();
    EXPECT_EQ(SC->RequestThumbnail(kPresRow, C.Row, 45.4f), nullptr) << "not built yet";
    ASSERT_TRUE(WaitUntil([&] { return DeliveredCount() > Before; }));
    const TDelivered D = LastDelivered();
    EXPECT_NE(D.Thread, std::this_thread::get_id());
    EXPECT_EQ(D.SlideRowID, C.Row);
    EXPECT_EQ(D.Width, 80);
    EXPECT_EQ(D.Height, 45);
    ASSERT_EQ(D.Px.size(), size_t(80 * 45));
    for (const std::pair<int32_t, int32_t>& At : {std::pair{40, 22}, std::pair{0, 0}, std::pair{79, 44}})
      EXPECT_TRUE(Near(D.Px[size_t(At.second * 80 + At.first)], C.Colour))
          << std::hex << D.Px[size_t(At.second * 80 + At.first)] << " at " << std::dec << At.first << "," << At.second;
    if (C.Row == kGreenRow) {
      std::unique_ptr<TkvBitmap> Out = TkvBitmap::CreateBitmap(btLocal, D.Width, D.Height);
      TBitmapData Map;
      ASSERT_TRUE(Out->Map(TMapAccess::Write, Map));
      for (int32_t Y = 0; Y < D.Height; ++Y)
        for (int32_t X = 0; X < D.Width; ++X) Map.SetPixel(X, Y, D.Px[size_t(Y * D.Width + X)]);
      Out->Unmap(Map);
      const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "showcontroller";
      std::filesystem::create_directories(Dir);
      Out->SaveToFile(UTF8ToUTF16((Dir / "shared-thumbnail.png").string()));
    }
    // Built once: the same request is answered from the handle.
    std::unique_ptr<TkvBitmap> Cached;
    ASSERT_TRUE(WaitUntil([&] { return (Cached = SC->RequestThumbnail(kPresRow, C.Row, 45)) != nullptr; }));
    ASSERT_EQ(Cached->Width(), 80);
    TBitmapData Map;
    ASSERT_TRUE(Cached->Map(TMapAccess::Read, Map));
    EXPECT_TRUE(Near(Map.GetPixel(40, 22), C.Colour)) << std::hex << Map.GetPixel(40, 22);
    Cached->Unmap(Map);
    // The main thread hears of the new picture through the controller.
    EXPECT_TRUE(lmrtest::PumpUntil([&] { return std::count(Announced.begin(), Announced.end(), C.Row) > 0; }));
  }
}

// The loader's update operation as the presentation loader supplies it; restores the one
// before.
class TUpdateSlot {
 public:
  explicit TUpdateSlot(TkvPresentationsLoaderOps::TUpdatePresentationMethod M)
      : FOld(TkvPresentationsLoaderOps::RegisterUpdatePresentation(std::move(M))) {}
  ~TUpdateSlot() { TkvPresentationsLoaderOps::RegisterUpdatePresentation(std::move(FOld)); }

 private:
  TkvPresentationsLoaderOps::TUpdatePresentationMethod FOld;
};

// The same uid refreshes the held copy in place through the loader (current slide taken
// over); another uid replaces it with a copy.
TEST_F(SharedController, AnUpdateRefreshesTheHeldCopyInPlaceOnlyForTheSameUid) {
  std::vector<std::pair<TkvPresentation*, TkvPresentation*>> Calls;
  TUpdateSlot Slot([&](TkvPresentation* Dst, TkvPresentation* Src) {
    Calls.emplace_back(Dst, Src);
    Dst->SetTitle(Src->Title());
    return true;
  });
  TkvPresentation* Held = SC->LoadFromPresentation(Src);
  ASSERT_NE(Held, nullptr);
  Src->SetTitle(u"Renamed");
  Src->SetCurrentSlideNumLow(1);
  EXPECT_EQ(SC->UpdatePresentation(Src), Held);
  EXPECT_EQ(SC->Presentation(), Held);
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_EQ(Calls[0], std::make_pair(Held, Src));
  EXPECT_EQ(Held->Title(), u"Renamed");
  EXPECT_EQ(Held->CurrentSlideNum(), 1);

  TkvPresentation* Other = Source.CreatePresentation(ptPresentation);
  Other->SetUID(u"Q");
  Other->Setdbid(kPresRow + 1);
  ColourSlide(Other, RedSlide, 80, u"A");
  ColourSlide(Other, GreenSlide, 81, u"B");
  Other->SetCurrentSlideNumLow(2);
  TkvPresentation* Replaced = SC->UpdatePresentation(Other);
  ASSERT_NE(Replaced, nullptr);
  EXPECT_EQ(SC->Presentation(), Replaced);
  EXPECT_EQ(Replaced->UID(), u"Q");
  EXPECT_EQ(Replaced->CurrentSlideNum(), 2);
  EXPECT_EQ(Calls.size(), 1u) << "another uid is loaded, not updated";
  EXPECT_EQ(SC->RequestThumbnail(kPresRow, kRedRow, 45), nullptr) << "the old presentation is not held";
}

// Requests and updates on the main thread while the handle's thread renders: every picture
// that arrives is one of the two slides' colours at its size.
TEST_F(SharedController, RequestsAndUpdatesRunBesideTheRenders) {
  std::atomic<int32_t> Updates{0};
  TUpdateSlot Slot([&](TkvPresentation* Dst, TkvPresentation* Src) {
    Dst->SetTitle(Src->Title());
    Updates.fetch_add(1);
    return true;
  });
  ASSERT_NE(SC->LoadFromPresentation(Src), nullptr);
  for (int32_t I = 0; I < 40; ++I) {
    const int64_t Row = I % 2 ? kRedRow : kGreenRow;
    (void)SC->RequestThumbnail(kPresRow, Row, float(40 + I % 3));
    (void)SC->RequestThumbnail(kPresRow, 0, 40);
    if (I % 4 == 3) {
      Src->SetTitle(u"T" + IntToStr(I));
      ASSERT_NE(SC->UpdatePresentation(Src), nullptr);
    }
    if (I % 10 == 9) {
      ASSERT_TRUE(WaitUntil([&] { return DeliveredCount() > 0; }));
    }
  }
  // The last request is built even after all the resets.
  (void)SC->RequestThumbnail(kPresRow, kRedRow, 50);
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> L(DeliveredLock);
    for (const TDelivered& D : Delivered)
      if (D.SlideRowID == kRedRow && D.Height == 50) return true;
    return false;
  }));
  EXPECT_EQ(Updates.load(), 10);
  EXPECT_GT(SC->Renders.load(), 1);
  std::lock_guard<std::mutex> L(DeliveredLock);
  for (const TDelivered& D : Delivered) {
    ASSERT_EQ(D.Px.size(), size_t(D.Width) * size_t(D.Height));
    ASSERT_FALSE(D.Px.empty());
    const uint32_t Centre = D.Px[size_t(D.Height / 2 * D.Width + D.Width / 2)];
    EXPECT_TRUE(Near(Centre, RedPx) || Near(Centre, GreenPx)) << std::hex << Centre;
  }
}

}  // namespace
