// What the reader reads, painted: package rows written in plain SQL (resources through the
// resource writer) read into a controller's list and painted through the model's GL paint on a
// real context (Mesa's surfaceless EGL), so that a person can look at the pictures in the
// build folder's test-output/storage/ and the checks can see the mapping land where it should.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FMX.Codecs.h"
#include "FMX.Surfaces.h"
#include "KV.BitmapGradient.h"
#include "KV.FFmpeg.Dependecies.h"
#include "KV.FileUtils.h"
#include "KV.SQLDB.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.SlideElementColor.h"
#include "LM.SlideElementGradient.h"
#include "LM.SlideElementImage.h"
#include "TestRoot.h"
#include "TestShowController.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t OutW = 320, OutH = 180;

String S16(const std::string& S) { return UTF8ToUTF16(S); }

// A controller that paints through Renderer, with a presentation list and an output of
// OutW x OutH.
class TPaintController : public lmrtest::TTestShowController {
 public:
  explicit TPaintController(lmrtest::TTestRenderer* Renderer) : TTestShowController(Renderer) {
    FPresentationList = new TkvPresentationList(this);
    FTargetSize = TRect(0, 0, OutW, OutH);
    RendererContext()->Resize(float(OutW), float(OutH), 1);
    SetOutputSize(FTargetSize);
    RendererContext()->GetDims()->SetOutputSize(TkvVectorRectF(TPointF(0, 0), float(OutW), float(OutH)));
  }
  ~TPaintController() override { delete FPresentationList; }
};

class LoaderReadingPaint : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TkvFFmpegDependecies::Load());
    InitPresentationsFile();
    InitPresentationsLoader();
    TlmDatabase::RegisterBuildSQLMethod(TlmSchemaAddition::DeviceTables, [](TStringList&) {});
    FM = GetFileMgr();
    DB = TkvPresentationFile::CreateDBLow(S16(Dir + "/pkg/main.db"), true);
  }

  void Exec(const String& SQL) { DB->ExecSQL(SQL); }
  int64_t AddPresentation(const String& UID, int32_t Type, int32_t GroupLevel) {
    Exec(
        SQLFormat(u"INSERT INTO presentation (presentation_uid, presentation_rev_uid, presentation_type, group_level, "
                  u"title) VALUES (%s, %s, %d, %d, 'T')",
                  {QuotedStr(UID), QuotedStr(u"rev-" + UID), Type, GroupLevel}));
    return DB->GetLastInsertRowID();
  }
  int64_t AddSlide(int64_t Pres, const String& UID, int32_t Order, int64_t ThemeID, int64_t ModifiedThemeID,
                   const String& ThemeSlideUID) {
    Exec(
        SQLFormat(u"INSERT INTO slide (presentation_id, slide_uid, title, order_index, theme_id, modified_theme_id, "
                  u"theme_slide_uid) VALUES (%d, %s, 'title', %d, %d, %d, %s)",
                  {Pres, QuotedStr(UID), Order, ThemeID, ModifiedThemeID, QuotedStr(ThemeSlideUID)}));
    return DB->GetLastInsertRowID();
  }
  void AddElement(int64_t Slide, const String& UID, int32_t Order, TRectF Pos, int64_t Background, int64_t Foreground,
                  bool FromMaster = false) {
    auto Id = [](int64_t V) { return V == 0 ? String(u"NULL") : IntToStr(V); };
    Exec(SQLFormat(
        u"INSERT INTO element (slide_id, element_uid, element_type, element_style_type, order_index, x, y, width, "
        u"height, background_resource_id, foreground_resource_id, shape_resource_id, internal_mute, from_master) "
        u"VALUES (%d, %s, %d, 9, %d, %g, %g, %g, %g, %s, %s, NULL, 1, %d)",
        {Slide, QuotedStr(UID), int32_t(etImage), Order, double(Pos.Left), double(Pos.Top), double(Pos.Width()),
         double(Pos.Height()), Id(Background), Id(Foreground), FromMaster ? 1 : 0}));
  }
  int64_t Color(uint32_t BGR) {
    TkvColorResource R;
    R.SetUID(u"COLOR");
    R.SetColor(TColor(BGR));
    return TkvPresentationsLoader::ResourceToDB(FM, *DB, &R, true);
  }

  TkvPresentation* Read(TPaintController& C, int64_t RowID) {
    return TkvPresentationsLoader::DBToPresentation(FM, C.PresentationList(), DB.get(), String(), nullptr, nullptr,
                                                    S16(Dir + "/pkg/media/"), String(), RowID, false, true);
  }

  // Paints S into the picture Name and answers its pixels (0xAARRGGBB, top row first).
  std::vector<uint32_t> Paint(TPaintController& C, TkvSlide* S, const char* Name) {
    S->UnPrepared();
    S->InitResourceData();
    S->AquireResourceData();
    // Pictures become textures on the prepare thread.
    C.OnPrepare = [&] { S->PrepareSlide(false); };
    EXPECT_TRUE(C.PrepareOnce());
    C.OnPrepare = nullptr;
    std::vector<uint32_t> Px = Renderer.Render(OutW, OutH, 0xFF000000, [&] { S->Paint(false, 0); });
    S->ReleaseResourceData();
    const fs::path Out = fs::path(LMR_TEST_BINARY_DIR) / "test-output" / "storage";
    fs::create_directories(Out);
    TBitmapSurface Picture(OutW, OutH);
    for (int32_t Y = 0; Y < OutH && !Px.empty(); ++Y)
      std::memcpy(Picture.Scanline(Y), &Px[size_t(Y) * OutW], size_t(OutW) * 4);
    EXPECT_TRUE(TBitmapCodecManager::SaveToFile(S16((Out / Name).string()), Picture.Data()));
    return Px;
  }
  // The pixel at the centre of Pos (slide units).
  static uint32_t At(const std::vector<uint32_t>& Px, TRectF Pos) {
    const int32_t X = int32_t((Pos.Left + Pos.Right) / 2 * OutW), Y = int32_t((Pos.Top + Pos.Bottom) / 2 * OutH);
    return Px.empty() ? 0 : Px[size_t(Y) * OutW + size_t(X)];
  }
  static bool Near(uint32_t A, uint32_t B, int32_t Tolerance = 3) {
    for (int32_t Shift = 0; Shift < 32; Shift += 8)
      if (std::abs(int32_t((A >> Shift) & 0xFF) - int32_t((B >> Shift) & 0xFF)) > Tolerance) return false;
    return true;
  }

  TlmFileMgr* FM = nullptr;
  std::string Dir = lmrtest::MakeTempDir("readpaint");
  std::unique_ptr<TkvSQLDB> DB;
  lmrtest::TTestRenderer Renderer;
};

// A slide with a gradient background, two colour boxes and a picture: each lands where its row
// puts it.
TEST_F(LoaderReadingPaint, SlideWithGradientColoursAndPicture) {
  // The picture: a 64 x 64 file of one colour, copied into the package's media folder.
  const std::string PictureFile = Dir + "/teal.png";
  {
    TBitmapSurface Pixels(64, 64);
    Pixels.Clear(0xFF008080);
    ASSERT_TRUE(TBitmapCodecManager::SaveToFile(S16(PictureFile), Pixels.Data()));
  }
  TkvImageResource Image;
  Image.SetUID(u"PICTURE");
  Image.SetFileName(S16(PictureFile));
  Image.SetOrgFileName(S16(PictureFile));
  String Hash;
  ASSERT_TRUE(HashFile(2, S16(PictureFile), Hash));
  Image.SetFileHash(Hash);
  Image.SetFileSize(::FileSize(S16(PictureFile)));
  TDateTime Age = 0;
  FileAge(S16(PictureFile), Age);
  Image.SetModifiedDate(Age);
  Image.SetWidth(64);
  Image.SetHeight(64);
  Image.SetCopyFile(true);
  const int64_t PictureID = TkvPresentationsLoader::ResourceToDB(FM, *DB, &Image, true);
  ASSERT_GT(PictureID, 0);

  TkvGradientResource Gradient;
  Gradient.SetUID(u"GRADIENT");
  Gradient.SetAngle(0);
  TkvGradientColors Stops;
  Stops.AddColor(0xFF200040, 0xFF402000, 0, 1);
  Gradient.SetGradientColors(Stops);
  const int64_t GradientID = TkvPresentationsLoader::ResourceToDB(FM, *DB, &Gradient, true);

  const int64_t P = AddPresentation(u"P", ptPresentation, 0);
  const int64_t S = AddSlide(P, u"S1", 1, 0, 0, String());
  const TRectF Full(0, 0, 1, 1), Red(0.05f, 0.1f, 0.3f, 0.4f), Blue(0.05f, 0.55f, 0.3f, 0.9f),
      Picture(0.5f, 0.2f, 0.9f, 0.8f);
  AddElement(S, u"BACKGROUND", 1, Full, GradientID, 0);
  AddElement(S, u"RED", 2, Red, Color(0x0000FF), 0);  // GDI order: 0x00BBGGRR
  AddElement(S, u"BLUE", 3, Blue, Color(0xFF0000), 0);
  AddElement(S, u"PICTURE", 4, Picture, 0, PictureID);

  TPaintController C(&Renderer);
  TkvPresentation* R = Read(C, P);
  ASSERT_TRUE(R);
  ASSERT_EQ(R->SlideList()->Count(), 1);
  const std::vector<uint32_t> Px = Paint(C, R->SlideList()->Items(0), "read-slide.png");
  ASSERT_EQ(Px.size(), size_t(OutW) * OutH);
  EXPECT_TRUE(Near(At(Px, Red), 0xFFFF0000)) << std::hex << At(Px, Red);
  EXPECT_TRUE(Near(At(Px, Blue), 0xFF0000FF)) << std::hex << At(Px, Blue);
  EXPECT_TRUE(Near(At(Px, Picture), 0xFF008080, 6)) << std::hex << At(Px, Picture);
  // The background: neither black nor one colour across the slide.
  const uint32_t Left = Px[size_t(OutH / 2) * OutW + 2], Right = Px[size_t(OutH / 2) * OutW + OutW - 3];
  EXPECT_FALSE(Near(Left, 0xFF000000, 8)) << std::hex << Left;
  EXPECT_FALSE(Near(Left, Right, 8)) << std::hex << Left << " " << Right;
}

// A slide on its theme slide as stored modified with the presentation: the slide shows the
// modified theme slide's element, not the theme's own.
TEST_F(LoaderReadingPaint, SlideOnItsModifiedThemeSlide) {
  const TRectF Box(0.2f, 0.2f, 0.8f, 0.8f);
  const int64_t Theme = AddPresentation(u"THEME", ptPresentationTheme, 1);
  const int64_t Master = AddSlide(Theme, u"MASTER", 1, 0, 0, String());
  AddElement(Master, u"BOX", 1, Box, Color(0x0000FF), 0);  // red in the theme
  const int64_t P = AddPresentation(u"P", ptPresentation, 0);
  const int64_t S = AddSlide(P, u"S1", 1, Theme, 0, u"MASTER");
  AddElement(S, u"BOX", 1, Box, 0, 0, true);
  const int64_t Mod = AddSlide(P, u"MASTER", 2, 0, Theme, String());
  AddElement(Mod, u"BOX", 1, Box, Color(0x00C000), 0);  // green in the modified theme slide

  TPaintController C(&Renderer);
  TkvPresentation* R = Read(C, P);
  ASSERT_TRUE(R);
  ASSERT_EQ(R->SlideList()->Count(), 1);
  TkvSlide* Slide = R->SlideList()->Items(0);
  ASSERT_TRUE(Slide->MasterSlide());
  EXPECT_TRUE(Slide->MasterSlide()->IsModifiedTheme());
  const std::vector<uint32_t> Px = Paint(C, Slide, "read-modified-theme.png");
  ASSERT_EQ(Px.size(), size_t(OutW) * OutH);
  EXPECT_TRUE(Near(At(Px, Box), 0xFF00C000)) << std::hex << At(Px, Box);
  EXPECT_TRUE(Near(Px[2 * OutW + 2], 0xFF000000)) << "outside the box";
}

}  // namespace
