/*
 * Checks that TkvBitmapAgg draws with the AGG canvas while the process default is another canvas
 * class, and that InitBitmapAggFMX makes the safe and local bitmap kinds use it. The default
 * canvas and the two kinds' classes are process-wide state, so the fixture saves and restores them
 * around each test. A test that needs the AGG kinds calls InitBitmapAggFMX itself, after SetUp has
 * swapped the default canvas. Results are read back with PixelAt or by comparing canvas class
 * pointers.
 */
#include "KV.Bitmap.Agg.FMX.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "FMX.Canvas.AggPas.h"
#include "System.SysUtils.h"
#include "TestPixels.h"
#include "TestRoot.h"

namespace {

using lmrtest::PixelAt;

// A canvas class of its own, standing for the window host's canvas as the default, so
// that "draws with AGG" is told apart from "draws with the default".
class TOtherCanvas : public TCanvas {
 public:
  using TCanvas::TCanvas;
};
// The record is a function-local static, so each call returns the same address and tests can
// compare classes by pointer. The factory lambda calls this function again, which works because it
// runs only once Rec has been initialised.
TCanvasClass OtherCanvasClass() {
  static const TCanvasClassRec Rec{
      u"TOtherCanvas",
      [](TBitmap& B) -> std::unique_ptr<TCanvas> { return std::make_unique<TOtherCanvas>(&B, OtherCanvasClass()); },
      16384};
  return &Rec;
}
TCanvasClass Agg() { return TCanvasAggPas::CanvasClassRec(); }

// Each test runs with another default canvas and puts the default and the bitmap kinds'
// classes back afterwards.
class KvBitmapAgg : public ::testing::Test {
 protected:
  // The old values are read before the default is replaced; in the other order TearDown would put
  // the substitute canvas back and leak it into later tests.
  void SetUp() override {
    FDefault = TCanvasManager::DefaultCanvas();
    FSafe = TkvBitmap::SafeBitmapClass();
    FLocal = TkvBitmap::LocalBitmapClass();
    TCanvasManager::SetDefaultCanvas(OtherCanvasClass());
  }
  void TearDown() override {
    TCanvasManager::SetDefaultCanvas(FDefault);
    TkvBitmap::SetSafeBitmapClass(FSafe);
    TkvBitmap::SetLocalBitmapClass(FLocal);
  }

 private:
  TCanvasClass FDefault = nullptr;
  const TkvBitmapClass* FSafe = nullptr;
  const TkvBitmapClass* FLocal = nullptr;
};

// A failed ASSERT returns only from this helper: the calling test goes on and then fails on its
// pixel checks as well.
void Fill(TBitmap& B, const TRectF& R, TAlphaColor Color) {
  TCanvas* C = B.Canvas();
  ASSERT_NE(C, nullptr);
  ASSERT_TRUE(C->BeginScene());
  C->Fill()->SetKind(TBrushKind::Solid);
  C->Fill()->SetColor(Color);
  C->FillRect(R, 1);
  C->EndScene();
}

// Red follows the column and blue the row, so a swapped or shifted pixel shows up: pixel (4, 2) is
// 0xFFA00078. Widths up to 7 and heights up to 5 keep each product within its byte.
TBytes PngOf(int32_t W, int32_t H) {
  TkvBitmap B(W, H);
  TBitmapData D;
  EXPECT_TRUE(B.Map(TMapAccess::Write, D));
  for (int32_t Y = 0; Y < H; ++Y)
    for (int32_t X = 0; X < W; ++X) D.SetPixel(X, Y, 0xFF000000u | uint32_t(X * 40) << 16 | uint32_t(Y * 60));
  B.Unmap(D);
  TBytesStream S;
  B.SaveToStream(S, u".png");
  // Only the first Size() bytes are taken, because the stream's buffer may be longer than the data
  // written to it.
  return TBytes(S.Bytes().begin(), S.Bytes().begin() + S.Size());
}

TEST_F(KvBitmapAgg, KeepsItsCanvasClassWhateverHappensToItsPixels) {
  TkvBitmapAgg B(30, 20);
  EXPECT_EQ(B.Width(), 30);
  EXPECT_EQ(B.Height(), 20);
  EXPECT_EQ(B.CanvasClass(), Agg());
  EXPECT_NE(dynamic_cast<TCanvasAggPas*>(B.Canvas()), nullptr);
  // The control case: a plain bitmap takes the substituted default, so the AGG results above
  // cannot come from the default canvas.
  TkvBitmap Plain(30, 20);
  EXPECT_EQ(Plain.CanvasClass(), OtherCanvasClass());
  // Emptied, resized, thumbnailed, turned: still AGG.
  B.SetSize(0, 0);
  EXPECT_EQ(B.CanvasClass(), Agg());
  B.SetSize(8, 4);
  EXPECT_EQ(B.CanvasClass(), Agg());
  B.Rotate(90);
  EXPECT_EQ(B.Width(), 4);
  EXPECT_EQ(B.CanvasClass(), Agg());
  EXPECT_EQ(B.CreateThumbnail(2, 2, rqLow)->CanvasClass(), Agg());
  TkvBitmapAgg Empty;
  EXPECT_TRUE(Empty.IsEmpty());
  EXPECT_EQ(Empty.CanvasClass(), Agg());
}

TEST_F(KvBitmapAgg, AModifiedCopyLeavesTheOriginal) {
  TkvBitmapAgg A(4, 4);
  A.Clear(0xFFFF0000);
  TkvBitmapAgg B;
  B.Assign(&A);
  EXPECT_EQ(B.Image(), A.Image());  // one record until either is written
  // Drawing is what separates the two: B gets a record of its own before the blue square lands in
  // it, and A keeps its red.
  Fill(B, TRectF(0, 0, 2, 2), 0xFF0000FF);
  EXPECT_NE(B.Image(), A.Image());
  EXPECT_EQ(PixelAt(B, 0, 0), 0xFF0000FFu);
  EXPECT_EQ(PixelAt(A, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(B.CanvasClass(), Agg());
  EXPECT_EQ(A.CanvasClass(), Agg());
  // Into a bitmap of the default canvas the pixels are copied; its changes stay its own.
  TkvBitmap Gui;
  Gui.Assign(&A);
  // Unlike the AGG to AGG copy above, this one has its own image at once, before anything is
  // written to it.
  EXPECT_NE(Gui.Image(), A.Image());
  EXPECT_EQ(PixelAt(Gui, 3, 3), 0xFFFF0000u);
  Gui.Clear(0xFF00FF00);
  EXPECT_EQ(PixelAt(A, 3, 3), 0xFFFF0000u);
  EXPECT_EQ(Gui.CanvasClass(), OtherCanvasClass());
  // Through a surface too.
  TBitmapSurface S;
  S.Assign(&A);
  EXPECT_EQ(S.Pixel(3, 3), 0xFFFF0000u);
}

TEST_F(KvBitmapAgg, StartMakesTheSafeAndLocalKindsDrawWithAgg) {
  InitBitmapAggFMX();
  for (TkvBitmapType Kind : {btSafe, btLocal}) {
    std::unique_ptr<TkvBitmap> B = TkvBitmap::CreateBitmap(Kind, 6, 6);
    EXPECT_NE(dynamic_cast<TkvBitmapAgg*>(B.get()), nullptr) << int(Kind);
    EXPECT_EQ(B->BitmapType(), Kind);
    EXPECT_EQ(B->CanvasClass(), Agg());
    // The thumbnail is a temporary that lives to the end of the full expression, so the raw
    // pointer is still valid when it is compared.
    EXPECT_NE(dynamic_cast<TkvBitmapAgg*>(B->CreateThumbnail(3, 3, rqLow).get()), nullptr);
    EXPECT_NE(dynamic_cast<TkvBitmapAgg*>(TkvBitmap::CreateSameBitmap(*B).get()), nullptr);
  }
  std::unique_ptr<TkvBitmap> Gui = TkvBitmap::CreateBitmap(btGUI, 6, 6);
  EXPECT_EQ(dynamic_cast<TkvBitmapAgg*>(Gui.get()), nullptr);
  EXPECT_EQ(Gui->CanvasClass(), OtherCanvasClass());
}

TEST_F(KvBitmapAgg, MadeFromAStreamOrFileHoldsThePicture) {
  InitBitmapAggFMX();
  const TBytes Png = PngOf(5, 3);
  // The expected pixels come from a plain bitmap that decodes the same PNG, so the comparison
  // covers loading and not the encoder.
  TkvBitmap Want;
  {
    TBytesStream S(Png);
    S.SetPosition(0);
    ASSERT_TRUE(Want.LoadFromStream(S));
  }
  const std::string Dir = lmrtest::MakeTempDir("agg");
  const std::string File = Dir + "/picture.png";
  lmrtest::WriteFileBytes(File, std::string(Png.begin(), Png.end()));
  TBytesStream S(Png);
  S.SetPosition(0);
  std::vector<std::unique_ptr<TkvBitmap>> Made;
  Made.push_back(TkvBitmap::CreateBitmapFromStream(btSafe, S));
  Made.push_back(TkvBitmap::CreateBitmapFromFile(btLocal, UTF8ToUTF16(File)));
  for (const auto& B : Made) {
    ASSERT_NE(dynamic_cast<TkvBitmapAgg*>(B.get()), nullptr);
    ASSERT_EQ(B->Width(), 5);
    ASSERT_EQ(B->Height(), 3);
    // The stream carries no file name, so for that bitmap the type can only come from the content.
    EXPECT_EQ(B->LoadDataType(), u".png");
    EXPECT_EQ(B->CanvasClass(), Agg());
    for (int32_t Y = 0; Y < 3; ++Y)
      for (int32_t X = 0; X < 5; ++X) EXPECT_EQ(PixelAt(*B, X, Y), PixelAt(Want, X, Y)) << X << "," << Y;
  }
  // Unreadable content fails as the plain bitmap's constructors do.
  TBytesStream Junk(TBytes{1, 2, 3, 4, 5, 6});
  Junk.SetPosition(0);
  try {
    TkvBitmapAgg Bad(Junk);
    // FAIL returns from the test instead of throwing, so it never reaches the catch below.
    FAIL() << "no error";
  } catch (const EBitmapLoadingFailed& E) {
    EXPECT_EQ(E.Message(), u"Loading bitmap failed.");
  }
  const String Missing = UTF8ToUTF16(Dir + "/missing.png");
  try {
    TkvBitmapAgg Bad(Missing);
    FAIL() << "no error";
  } catch (const EBitmapLoadingFailed& E) {
    EXPECT_EQ(E.Message(), u"Loading bitmap failed (" + Missing + u").");
  }
}

TEST_F(KvBitmapAgg, FourThreadsDrawOnTheirOwnSafeBitmaps) {
  // Every thread unshares a copy of one source again and again and draws on it with its own
  // canvas; the source is never changed.
  InitBitmapAggFMX();
  TkvBitmapAgg Source(32, 32);
  Source.Clear(0xFF808080);
  constexpr int kThreads = 4, kRounds = 40;
  // Workers only count failures in this atomic; the test's own checks run on the main thread after
  // the joins.
  std::atomic<int> Bad{0};
  std::vector<std::thread> Threads;
  for (int T = 0; T < kThreads; ++T)
    Threads.emplace_back([&, T] {
      // The green byte is 0x30, 0x60, 0x90 or 0xC0 depending on the thread, so a colour leaking
      // from another thread's canvas would be noticed.
      const TAlphaColor Color = 0xFF000000u | uint32_t(0x30 * (T + 1)) << 8;
      for (int R = 0; R < kRounds; ++R) {
        std::unique_ptr<TkvBitmap> B = TkvBitmap::CreateBitmap(btSafe);
        B->Assign(&Source);
        TCanvas* C = B->Canvas();
        if (!C || !C->BeginScene()) {
          ++Bad;
          continue;
        }
        C->Fill()->SetKind(TBrushKind::Solid);
        C->Fill()->SetColor(Color);
        C->FillRect(TRectF(0, 0, 16, 32), 1);
        C->EndScene();
        // Column 4 lies in the painted left half and column 24 in the right half, which must still
        // show the source's grey.
        if (PixelAt(*B, 4, 4) != Color || PixelAt(*B, 24, 4) != 0xFF808080u) ++Bad;
      }
    });
  // The threads hold references to Source and Bad, so they must all end before either is read here
  // or destroyed.
  for (std::thread& T : Threads) T.join();
  EXPECT_EQ(Bad.load(), 0);
  for (int32_t X : {0, 15, 31}) EXPECT_EQ(PixelAt(Source, X, 10), 0xFF808080u);
}

}  // namespace
