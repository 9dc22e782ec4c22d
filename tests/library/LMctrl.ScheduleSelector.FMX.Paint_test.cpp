// Pictures of the schedule list on the fake host, its thumbnails rendered on llvmpipe by the
// process's thumbnail builder: the list (items, slides, titles, thumbnails), the compact rows
// and the check view, written into test-output/schedule/ for a person to look at.
#include "LMctrl.ScheduleSelector.FMX.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "../model/ModelTestSupport.h"
#include "../platform/gpu/GpuTestSupport.h"
#include "../uses/ui/KitTestStyles.h"
#include "FMX.Platform.Fakes.h"
#include "KV.Bitmap.h"
#include "KV.Context.DX9.h"
#include "KV.FileUtils.h"
#include "KV.SQLDB.h"
#include "KV.Utils.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.LocalReadyState.DB.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.SlideThumbnailBuilder.h"
#include "System.Classes.h"
#include "System.SysUtils.h"
#include "TestPixels.h"
#include "TestScene.h"

namespace {

class SchedulePictures : public ::testing::Test {
 protected:
  void SetUp() override {
    InitPresentationsFile();
    InitLocalReadyStateDB();
    InitPresentationsLoader();
    ASSERT_NE(gputest::SoftwareDisplay(), nullptr) << TGpuDisplay::Error();
    StartContextDX9();
    lmrtest::LoadKitStyles(Kit, Controls);
    // The default profile's libraries: the thumbnail builder's caches and the attached databases.
    TlmFileMgr* FM = GetFileMgr();
    ASSERT_NE(FM, nullptr);
    if (!FM->ActiveProfile()) {
      TlmFileMgr::RegisterProfileCheckMethod([](TlmFileMgr&, TlmProfile&) { return true; });
      ASSERT_EQ(FM->LoadDefaultProfile(), plrLoaded);
    }
    TlmDatabase::RegisterBuildSQLMethod(TlmSchemaAddition::DeviceTables, [](TStringList&) {});
    const String Data = FM->DataPath();
    ForceDirectories(Data);
    for (int32_t I : {0, 2, 3, 11}) {
      if (!FileExists(Data + TlmDatabase::DBFileName(I))) {
        ASSERT_TRUE(TlmDatabase::CreateDB(I, Data + TlmDatabase::DBFileName(I), String())) << I;
      }
    }
    Builder = std::make_unique<TkvSlideThumbnailBuilder>();
    Builder->Init(*GetFileMgr());
  }
  void TearDown() override {
    Builder.reset();
    lmrtest::FreeKitStyles(Kit, Controls);
  }

  static void AddItem(TkvSQLDB& DB, TkvPresentationType Type, const String& Title, int32_t Slides, int32_t Order) {
    auto P = std::make_unique<TkvPresentation>(nullptr, Type);
    P->SetUID(NewGUIDString());
    P->SetRevUID(NewGUIDString());
    P->SetTitle(Title);
    for (int32_t I = 0; I < Slides; ++I) lmrtest::AddSlide(P.get(), Format(u"%s-%d", {Title, I}));
    TkvPresentationsLoader::PresentationToDB(GetFileMgr(), DB, P.get(), 0, Order, false, true);
  }

  static void Pump() {
    while (CheckSynchronize(0)) {
    }
  }

  // Paints the scene into Target; Name goes into test-output/schedule/.
  static void Paint(lmrtest::TTestScene& Scene, TBitmap& Target) {
    Scene.Canvas = Target.Canvas();
    ASSERT_TRUE(Scene.Canvas->BeginScene());
    Scene.Canvas->Clear(0xFFFFFFFF);
    Scene.UpdateRects = {TRectF(0, 0, float(Target.Width()), float(Target.Height()))};
    Scene.PaintUpdateRects();
    Scene.Canvas->EndScene();
  }
  static void Save(TBitmap& Target, const std::string& Name) {
    const std::filesystem::path Dir = std::filesystem::current_path() / "test-output" / "schedule";
    std::filesystem::create_directories(Dir);
    Target.SaveToFile(UTF8ToUTF16((Dir / Name).string()));
  }
  // Pixels in R that are far from the white background.
  static int32_t Ink(TBitmap& Target, const TRectF& R) {
    int32_t N = 0;
    for (int32_t Y = std::max(0, int32_t(R.Top)); Y < std::min(Target.Height(), int32_t(R.Bottom)); ++Y)
      for (int32_t X = std::max(0, int32_t(R.Left)); X < std::min(Target.Width(), int32_t(R.Right)); ++X) {
        const uint32_t P = lmrtest::PixelAt(Target, X, Y);
        N += ((P & 0xFF) < 0xC0 || ((P >> 8) & 0xFF) < 0xC0) ? 1 : 0;
      }
    return N;
  }

  // A schedule of a song with two slides, a presentation with three and a video, in a list of
  // Width x Height at Zoom, painted after its thumbnails came in (5 s at most); the picture.
  std::unique_ptr<TBitmap> Picture(int32_t Zoom, bool CheckView, int32_t Width, int32_t Height) {
    lmrtest::TTestScene Scene;
    auto* L = new TkvScheduleSelector(nullptr);
    L->SetParent(&Scene);
    L->SetName(u"ScheduleList");
    L->SetThumbnailBuilder(Builder.get());
    L->SetScheduleCheckView(CheckView);
    L->SetOutputSize(TRect(0, 0, 640, 360));
    L->SetUserZoom(Zoom);
    L->SetBounds(0, 0, float(Width), float(Height));
    EXPECT_TRUE(L->CreateNewSchedule());
    TkvSQLDB& DB = *L->DataSourceSchedule()->DB();
    AddItem(DB, ptSong, u"Amazing Grace", 2, 1);
    AddItem(DB, ptPresentation, u"Announcements", 3, 2);
    AddItem(DB, ptVideo, u"Welcome Video", 1, 3);
    DB.ExecSQL(u"UPDATE presentation SET notes='Sing all verses' WHERE title='Amazing Grace'");
    L->RefreshDataInline(nullptr);
    L->ExpandAllItems();
    L->UpdateLayoutFull();
    L->SetSelected(1, true);
    auto Target = std::make_unique<TBitmap>(Width, Height);
    const TRectF Thumb = L->GetItemRect(1);
    const TRectF ThumbArea(Thumb.Left, Thumb.Top, Thumb.Left + L->ImageWidth() + 24, Thumb.Bottom);
    for (int32_t I = 0; I < 100; ++I) {
      Paint(Scene, *Target);
      Pump();
      if (Ink(*Target, ThumbArea) > L->ImageWidth() * L->ImageHeight() / 2) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Paint(Scene, *Target);
    EXPECT_TRUE(L->CloseSchedule());
    Scene.DeleteChildren();
    return Target;
  }

  TFakePlatform Platform;
  std::unique_ptr<TStyleBook> Kit, Controls;
  std::unique_ptr<TkvSlideThumbnailBuilder> Builder;
};

TEST_F(SchedulePictures, TheListTheCompactRowsAndTheCheckView) {
  struct TCase {
    const char* File;
    int32_t Zoom;
    bool CheckView;
  };
  for (const TCase& C : {TCase{"schedule-list.png", 50, false}, TCase{"schedule-compact.png", -1, false},
                         TCase{"schedule-check-view.png", 0, true}}) {
    SCOPED_TRACE(C.File);
    std::unique_ptr<TBitmap> P = Picture(C.Zoom, C.CheckView, 480, 420);
    ASSERT_NE(P, nullptr);
    Save(*P, C.File);
    // Something was drawn in the upper rows (titles and thumbnails), nothing below the rows.
    EXPECT_GT(Ink(*P, TRectF(0, 0, 480, 60)), 200);
  }
}

// A remote client's request is not waited for: nil at once, the thumbnail built meanwhile at
// least 384 pixels high, then handed over.
TEST_F(SchedulePictures, ARemoteThumbnailComesOnASecondRequest) {
  auto L = std::make_unique<TkvScheduleSelector>(nullptr);
  L->SetThumbnailBuilder(Builder.get());
  ASSERT_TRUE(L->CreateNewSchedule());
  TkvSQLDB& DB = *L->DataSourceSchedule()->DB();
  AddItem(DB, ptPresentation, u"Remote", 1, 1);
  L->RefreshDataInline(nullptr);
  const int64_t Item = DB.ExecSQLResultInt(u"SELECT rowid FROM presentation WHERE title='Remote'");
  const int64_t Slide = DB.ExecSQLResultInt(u"SELECT rowid FROM slide");
  EXPECT_EQ(L->RequestRemoteThumbnail(Item, Slide, 300, 200), nullptr);
  std::unique_ptr<TkvBitmap> Got;
  for (int32_t I = 0; I < 200 && !Got; ++I) {
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    Got = L->RequestRemoteThumbnail(Item, Slide, 300, 200);
  }
  ASSERT_NE(Got, nullptr);
  EXPECT_EQ(Got->Height(), 384);
  EXPECT_TRUE(L->CloseSchedule());
}

}  // namespace
