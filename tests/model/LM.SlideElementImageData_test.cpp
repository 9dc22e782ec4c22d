// The picture data on a real GL context (llvmpipe): a picture file (or the embedded picture)
// loaded upright and fitted on the prepare thread, drawn on the render thread, and an image
// slide painted through the controller.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "FMX.Codecs.h"
#include "FMX.Surfaces.h"
#include "KV.FFmpeg.Dependecies.h"
#include "LM.ShowControllerBase.h"
#include "LM.SlideElementImage.h"
#include "ModelTestSupport.h"
#include "TestExifJpeg.h"
#include "TestRoot.h"
#include "TestShowController.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t Black = 0xFF000000;
// The four blocks of an upright picture: red top left, green top right, blue bottom left,
// yellow bottom right.
constexpr TAlphaColor Blocks[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
TAlphaColor BlockAt(int32_t X, int32_t Y, int32_t W, int32_t H) { return Blocks[(Y >= H / 2) * 2 + (X >= W / 2)]; }

bool Near(uint32_t A, uint32_t B, int32_t Tolerance = 40) {
  for (int Shift = 0; Shift < 32; Shift += 8) {
    const int32_t D = int32_t((A >> Shift) & 0xFF) - int32_t((B >> Shift) & 0xFF);
    if (D > Tolerance || D < -Tolerance) return false;
  }
  return true;
}

void Paint(TkvBitmap& B, int32_t W, int32_t H, const std::function<TAlphaColor(int32_t, int32_t)>& Colour) {
  B.SetSize(W, H);
  TBitmapData D;
  ASSERT_TRUE(B.Map(TMapAccess::Write, D));
  for (int32_t Y = 0; Y < H; ++Y)
    for (int32_t X = 0; X < W; ++X) D.SetPixel(X, Y, Colour(X, Y));
  B.Unmap(D);
}

// A JPEG that shows the four blocks upright at W x H: stored as is, or stored turned a quarter
// anticlockwise with EXIF orientation 6 (its row 0 is seen on the right).
std::string BlocksJpeg(int32_t W, int32_t H, bool Turned) {
  TkvBitmap B;
  if (Turned)
    Paint(B, H, W, [&](int32_t C, int32_t R) { return BlockAt(W - 1 - R, C, W, H); });
  else
    Paint(B, W, H, [&](int32_t X, int32_t Y) { return BlockAt(X, Y, W, H); });
  const std::string Jpeg = lmrtest::JpegBytes(B);
  return Turned ? lmrtest::InsertAfterSOI(Jpeg, lmrtest::ExifOrientationSegment(6)) : Jpeg;
}

// A PNG of W x H, its left half opaque red and its right half half-transparent blue.
std::string HalfTransparentPng(int32_t W, int32_t H) {
  TkvBitmap B;
  Paint(B, W, H, [&](int32_t X, int32_t) { return X < W / 2 ? 0xFFFF0000 : 0x800000FF; });
  TMemoryStream M;
  B.SaveToStream(M, u".png");
  return std::string(static_cast<const char*>(M.Memory()), size_t(M.Size()));
}

void SavePng(const std::vector<uint32_t>& Px, int32_t W, int32_t H, const char* Name) {
  const fs::path Dir = fs::path(LMR_TEST_BINARY_DIR) / "test-output" / "model";
  fs::create_directories(Dir);
  TBitmapSurface Out(W, H);
  for (int32_t Y = 0; Y < H; ++Y) std::memcpy(Out.Scanline(Y), &Px[size_t(Y) * W], size_t(W) * 4);
  EXPECT_TRUE(TBitmapCodecManager::SaveToFile(UTF8ToUTF16((Dir / Name).string()), Out.Data()));
}

// Draws the data's texture over a W x H target on the context's thread.
std::vector<uint32_t> DrawData(lmrtest::TTestRenderer& Renderer, TkvShowResourceData& Data, int32_t W, int32_t H) {
  Data.Lock();
  const Ref<IkvTexture> T = Data.Texture();
  Data.UnLock();
  return Renderer.Render(W, H, Black, [&] {
    if (T)
      Renderer.FContext->RenderTexture(
          T, Renderer.FContext->GetDims()->ScreenToWorldPaint(TkvVectorRectF(0, 0, float(W), float(H))), tsampv_Clamp);
  });
}

// The four blocks at their centres of a W x H picture.
void ExpectBlocks(const std::vector<uint32_t>& Px, int32_t W, int32_t H) {
  ASSERT_EQ(Px.size(), size_t(W) * size_t(H));
  for (int32_t Block = 0; Block < 4; ++Block) {
    const int32_t X = (Block % 2) * W / 2 + W / 4, Y = (Block / 2) * H / 2 + H / 4;
    EXPECT_TRUE(Near(Px[size_t(Y) * size_t(W) + size_t(X)], Blocks[Block]))
        << "block " << Block << " at " << X << "," << Y << ": " << std::hex << Px[size_t(Y) * size_t(W) + size_t(X)];
  }
}

}  // namespace

// Each file becomes a texture on the prepare thread: upright by its EXIF orientation, a large
// picture fitted within 1920 x 1080, a PNG through the media path with its transparency seen;
// a missing or undecodable file gives an empty picture and no error.
TEST(ImageResourceData, AFileBecomesItsTextureUprightAndFittedOnThePrepareThread) {
  ASSERT_TRUE(TkvFFmpegDependecies::Load());
  lmrtest::TTestRenderer Renderer;
  ASSERT_TRUE(Renderer.FContext);
  lmrtest::TTestShowController Controller(&Renderer);
  const std::string Dir = lmrtest::MakeTempDir("image-data");
  struct TCase {
    const char* Name;
    std::string Bytes;
    int32_t WantW, WantH;
    bool Transparent, DrawsBlocks;
  } Cases[] = {
      {"upright.jpg", BlocksJpeg(320, 160, false), 320, 160, false, true},
      {"turned.jpg", BlocksJpeg(120, 240, true), 120, 240, false, true},
      {"large.jpg", BlocksJpeg(2400, 1200, false), 1920, 960, false, true},
      {"alpha.png", HalfTransparentPng(64, 32), 64, 32, true, false},
      // Nothing to show counts as transparent: what lies below shows through.
      {"damaged.jpg", std::string("\xFF\xD8\xFF\xE0") + " not a picture at all", 0, 0, true, false},
      {"missing.jpg", "", 0, 0, true, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Path = Dir + "/" + C.Name;
    if (!C.Bytes.empty()) lmrtest::WriteFileBytes(Path, C.Bytes);
    TkvImageResource Resource;
    Resource.SetFileName(UTF8ToUTF16(Path));
    TkvImageResourceData Data(Controller.ResourceDataList());
    Data.Assign(&Resource);
    EXPECT_EQ(Data.FileName(), UTF8ToUTF16(Path));
    EXPECT_EQ(Data.ResourceType(), rtImage);
    bool Painted = false;
    std::thread::id On;
    Controller.OnPrepare = [&] {
      On = std::this_thread::get_id();
      Painted = Data.Prepare(false, nullptr, &Resource);
    };
    ASSERT_TRUE(Controller.PrepareOnce());
    EXPECT_TRUE(Painted);
    EXPECT_NE(On, std::this_thread::get_id());
    EXPECT_TRUE(Data.Prepared());
    EXPECT_EQ(Data.Width(), C.WantW);
    EXPECT_EQ(Data.Height(), C.WantH);
    EXPECT_EQ(Data.Transparent(), C.Transparent);
    if (C.DrawsBlocks) {
      const std::vector<uint32_t> Px = DrawData(Renderer, Data, C.WantW, C.WantH);
      ExpectBlocks(Px, C.WantW, C.WantH);
      if (std::string(C.Name) == "turned.jpg") SavePng(Px, C.WantW, C.WantH, "image-data-turned.png");
    }
    // Prepared data is not loaded again.
    ASSERT_TRUE(Controller.PrepareOnce());
    EXPECT_FALSE(Painted);
    Controller.OnPrepare = nullptr;
    Data.UnPrepare();
    EXPECT_FALSE(Data.Prepared());
  }
}

// The embedded picture goes before the file; both the resource's and a data's copy are taken
// along, and a prepared data takes the transparency of the data it copies.
TEST(ImageResourceData, AnEmbeddedPictureGoesBeforeTheFileAndIsCopiedWithTheData) {
  ASSERT_TRUE(TkvFFmpegDependecies::Load());
  lmrtest::TTestRenderer Renderer;
  ASSERT_TRUE(Renderer.FContext);
  lmrtest::TTestShowController Controller(&Renderer);
  const std::string Dir = lmrtest::MakeTempDir("image-embedded");
  const std::string Path = Dir + "/file.jpg";
  lmrtest::WriteFileBytes(Path, BlocksJpeg(64, 32, false));
  TkvBitmap Picture;
  Paint(Picture, 16, 8, [](int32_t X, int32_t Y) { return BlockAt(X, Y, 16, 8); });

  TkvImageResource Resource;
  Resource.SetFileName(UTF8ToUTF16(Path));
  Resource.SetInternalBitmap(&Picture);
  TkvImageResourceData Data(Controller.ResourceDataList());
  Data.Assign(&Resource);
  EXPECT_TRUE(Data.HasInternalBitmap());
  Controller.OnPrepare = [&] { Data.Prepare(false, nullptr, &Resource); };
  ASSERT_TRUE(Controller.PrepareOnce());
  EXPECT_EQ(Data.Width(), 16) << "the embedded picture, not the 64 x 32 file";
  EXPECT_EQ(Data.Height(), 8);
  EXPECT_FALSE(Data.Transparent());
  ExpectBlocks(DrawData(Renderer, Data, 16, 8), 16, 8);

  // A copy of the data takes the file name and the picture.
  TkvImageResourceData Copy(Controller.ResourceDataList());
  Copy.Assign(&Data);
  EXPECT_EQ(Copy.FileName(), UTF8ToUTF16(Path));
  EXPECT_TRUE(Copy.HasInternalBitmap());
  // Without the picture the file is loaded.
  Resource.SetInternalBitmap(nullptr);
  TkvImageResourceData FromFile(Controller.ResourceDataList());
  FromFile.Assign(&Resource);
  EXPECT_FALSE(FromFile.HasInternalBitmap());
  Controller.OnPrepare = [&] { FromFile.Prepare(false, nullptr, &Resource); };
  ASSERT_TRUE(Controller.PrepareOnce());
  EXPECT_EQ(FromFile.Width(), 64);

  // A prepared data without picture takes the transparency of the data it copies.
  const std::string PngPath = Dir + "/alpha.png";
  lmrtest::WriteFileBytes(PngPath, HalfTransparentPng(8, 8));
  TkvImageResource PngResource;
  PngResource.SetFileName(UTF8ToUTF16(PngPath));
  TkvImageResourceData Png(Controller.ResourceDataList());
  Png.Assign(&PngResource);
  Controller.OnPrepare = [&] { Png.Prepare(false, nullptr, &PngResource); };
  ASSERT_TRUE(Controller.PrepareOnce());
  ASSERT_TRUE(Png.Transparent());
  EXPECT_FALSE(FromFile.Transparent());
  FromFile.Assign(&Png);
  EXPECT_TRUE(FromFile.Transparent());
  Controller.OnPrepare = nullptr;
  for (TkvImageResourceData* D : {&Data, &FromFile, &Png}) D->UnPrepare();
}

// A picture element of a slide on a 1920 x 1080 output: the resource makes picture data for
// the controller, the prepare thread loads it, the render thread paints the slide with it.
TEST(ImageResourceData, AnImageSlidePaintsThePictureThroughTheRenderer) {
  constexpr int32_t W = 1920, H = 1080;
  lmrtest::TTestRenderer Renderer;
  ASSERT_TRUE(Renderer.FContext);
  lmrtest::TModelController SC(&Renderer);
  SC.SetSizes(W, H);
  const std::string Dir = lmrtest::MakeTempDir("image-slide");
  const std::string Path = Dir + "/photo.jpg";
  lmrtest::WriteFileBytes(Path, BlocksJpeg(400, 300, true));  // shown 400 x 300 once turned

  TkvSlide* S = lmrtest::AddSlide(SC.List()->CreatePresentation(ptPresentation));
  TkvSlideElement* E = S->CreateElement(etImage, -1);
  E->SetPositionLow(0, 0, 1, 1);
  auto* Resource = new TkvImageResource();
  Resource->SetFileName(UTF8ToUTF16(Path));
  Resource->SetAspectRatio(arStretch);
  E->ForegroundPainter()->SetResource(Resource);
  Resource->AssignTo(E->ForegroundPainter());
  E->AddMasterOverride(mofForeground, false);
  S->InitResourceData();
  S->AquireResourceData();
  SC.OnPrepare = [&] { S->PrepareSlide(false); };
  ASSERT_TRUE(SC.PrepareOnce());
  SC.OnPrepare = nullptr;
  auto* Data = dynamic_cast<TkvImageResourceData*>(E->ForegroundPainter()->ResourceData());
  ASSERT_NE(Data, nullptr) << "an image resource makes picture data";
  EXPECT_EQ(Data->Owner().get(), static_cast<IkvShowResourceDataList*>(SC.ResourceDataList().get()));
  EXPECT_TRUE(Data->Prepared());
  EXPECT_EQ(Data->Width(), 400);
  EXPECT_EQ(Data->Height(), 300);

  std::vector<uint32_t> Px;
  SC.OnRender = [&] { Px = Renderer.Render(W, H, Black, [&] { S->Paint(false, 0); }); };
  ASSERT_TRUE(SC.RenderOnce());
  SC.OnRender = nullptr;
  ExpectBlocks(Px, W, H);
  SavePng(Px, W, H, "image-slide.png");
  S->ReleaseResourceData();
}
