/*
 * Tests bitmaps as holders of shared pixel records: assigned bitmaps use one record until a side
 * writes, and the record also names the canvas class that draws on it. Pixels are read and written
 * through mappings, which are unmapped again, and compared as stored, that is premultiplied. The
 * default canvas class is global, so the test that changes it puts the old one back.
 */
#include "FMX.Graphics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "System.Classes.h"
#include "TestRoot.h"

namespace {

// Returns the pixel as stored, with premultiplied colours. The bitmap must not be empty, as an
// empty one doesn't map, and (X, Y) has to lie inside it.
uint32_t PixelAt(TBitmap& B, int32_t X, int32_t Y) {
  TBitmapData D;
  EXPECT_TRUE(B.Map(TMapAccess::Read, D));
  uint32_t P;
  std::memcpy(&P, D.GetPixelAddr(X, Y), 4);
  B.Unmap(D);
  return P;
}

// Mapping for writing is what parts a bitmap from a record it shares.
void SetPixelAt(TBitmap& B, int32_t X, int32_t Y, uint32_t P) {
  TBitmapData D;
  ASSERT_TRUE(B.Map(TMapAccess::ReadWrite, D));
  std::memcpy(D.GetPixelAddr(X, Y), &P, 4);
  B.Unmap(D);
}

class TRecordingCanvas : public TCanvas {
 public:
  using TCanvas::TCanvas;
};

// Canvas classes are told apart by the address of their record, so both are statics that last for
// the whole run. The 64 of the first comes back as MaxBitmapSize; any Which but 0 gives the
// second.
const TCanvasClassRec& RecordingClass(int Which) {
  static const TCanvasClassRec A{u"A", [](TBitmap& B) { return std::make_unique<TRecordingCanvas>(&B, &A); }, 64};
  static const TCanvasClassRec B{u"B", [](TBitmap& Bm) { return std::make_unique<TRecordingCanvas>(&Bm, &B); }};
  return Which == 0 ? A : B;
}

TEST(Bitmap, NewPixelsAreTransparentAndEmptyBitmapsDoNotMap) {
  TBitmap B;
  TBitmapData D;
  EXPECT_TRUE(B.IsEmpty());
  EXPECT_FALSE(B.Map(TMapAccess::Read, D));
  B.SetSize(3, 2);
  EXPECT_EQ(PixelAt(B, 2, 1), 0u);
  B.Clear(0x80FF0000);  // half red, stored premultiplied
  // Alpha 0x80 scales the red of 0xFF down to 0x80.
  EXPECT_EQ(PixelAt(B, 0, 0), 0x80800000u);
  // Clipped to the bitmap, the rectangle leaves just pixel (0, 0), since its right and bottom
  // edges are exclusive.
  B.ClearRect(TRect(-5, -5, 1, 1), 0xFF00FF00);
  EXPECT_EQ(PixelAt(B, 0, 0), 0xFF00FF00u);
  EXPECT_EQ(PixelAt(B, 1, 0), 0x80800000u);
}

TEST(Bitmap, AssignSharesPixelsUntilOneSideWrites) {
  TBitmap A(4, 4), B;
  A.Clear(0xFF112233);
  B.Assign(&A);
  EXPECT_EQ(A.Image(), B.Image());
  SetPixelAt(B, 0, 0, 0xFFFFFFFF);
  EXPECT_NE(A.Image(), B.Image());
  EXPECT_EQ(PixelAt(A, 0, 0), 0xFF112233u);
  EXPECT_EQ(PixelAt(B, 0, 0), 0xFFFFFFFFu);
  // A mapping keeps its memory valid while the bitmap is emptied behind it.
  TBitmapData D;
  ASSERT_TRUE(A.Map(TMapAccess::Read, D));
  A.SetSize(0, 0);
  uint32_t P;
  std::memcpy(&P, D.GetPixelAddr(3, 3), 4);
  EXPECT_EQ(P, 0xFF112233u);
  A.Unmap(D);
}

TEST(Bitmap, CanvasComesFromTheRegisteredClassAndDifferentClassesCopyPixels) {
  const TCanvasClass Old = TCanvasManager::DefaultCanvas();
  TCanvasManager::SetDefaultCanvas(nullptr);
  TBitmap A(2, 2);
  // Without a default class there is no canvas, and that answer is not remembered: the same bitmap
  // gets one as soon as a class is set.
  EXPECT_EQ(A.Canvas(), nullptr);
  EXPECT_EQ(TCanvasManager::MaxBitmapSize(), 16384);
  TCanvasManager::SetDefaultCanvas(&RecordingClass(0));
  ASSERT_NE(A.Canvas(), nullptr);
  EXPECT_EQ(A.Canvas()->CanvasClass(), &RecordingClass(0));
  EXPECT_EQ(TCanvasManager::MaxBitmapSize(), 64);
  ASSERT_TRUE(A.Canvas()->BeginScene());
  EXPECT_TRUE(A.Canvas()->BeginScene());
  EXPECT_EQ(A.Canvas()->BeginSceneCount(), 2);
  A.Canvas()->EndScene();
  A.Canvas()->EndScene();

  A.Clear(0xFF445566);
  TBitmap B(1, 1);
  // A changed clone put back in place gives B another canvas class without touching the default.
  // Assign then copies the pixels, as the two classes don't share a record.
  auto Img = B.Image()->Clone();
  Img->CanvasClass = &RecordingClass(1);
  B.ReplaceImage(Img);
  B.Assign(&A);
  EXPECT_NE(A.Image(), B.Image());
  EXPECT_EQ(B.Width(), 2);
  EXPECT_EQ(PixelAt(B, 1, 1), 0xFF445566u);
  TCanvasManager::SetDefaultCanvas(Old);
}

TEST(Bitmap, LoadAndSaveFailuresRaiseTheLibraryMessages) {
  TBitmap B;
  TStringStream Junk(u"GIF89a but nothing else");
  try {
    B.LoadFromStream(Junk);
    FAIL();
  } catch (const EBitmapLoadingFailed& E) {
    EXPECT_EQ(E.Message(), u"Loading bitmap failed.");
  }
  const String Name = UTF8ToUTF16(lmrtest::MakeTempDir("bm") + "/x.png");
  lmrtest::WriteFileBytes(UTF16ToUTF8(Name), "\x89PNG broken");
  try {
    B.LoadFromFile(Name);
    FAIL();
  } catch (const EBitmapLoadingFailed& E) {
    EXPECT_EQ(E.Message(), u"Loading bitmap failed (" + Name + u").");
  }
  TMemoryStream Out;
  try {
    // B is still empty here, as neither failed load gave it pixels.
    B.SaveToStream(Out);  // empty
    FAIL();
  } catch (const EBitmapSavingFailed& E) {
    EXPECT_EQ(E.Message(), u"Saving bitmap failed.");
  }
  B.SetSize(5, 5);
  EXPECT_THROW(B.SaveToFile(Name + u".webp"), EBitmapSavingFailed);
  B.SaveToStream(Out);
  ASSERT_GT(Out.Size(), 8);
  // The second byte of the PNG signature: a stream is saved as PNG, while a file takes its format
  // from the extension.
  EXPECT_EQ(static_cast<const uint8_t*>(Out.Memory())[1], 'P');
  B.SaveToFile(Name + u".bmp");
  TBitmap C(Name + u".bmp");
  EXPECT_EQ(C.Width(), 5);
}

// A bitmap of canvas class B that tells when it is about to make its record its own.
class TCountingBitmap : public TBitmap {
 public:
  using TBitmap::TBitmap;
  int NewReferences = 0;

 protected:
  TCanvasClass DefaultCanvasClass() const override { return &RecordingClass(1); }
  void CreateNewReference() override {
    ++NewReferences;
    TBitmap::CreateNewReference();
  }
};

TEST(Bitmap, CopyOnWriteKeepsTheOriginalAndEveryonesCanvasClass) {
  const TCanvasClassRec& Class = RecordingClass(1);
  // A plain bitmap whose record names the class.
  TBitmap A(3, 3);
  A.Clear(0xFF102030);
  auto Img = A.Image()->Clone();
  Img->CanvasClass = &Class;
  A.ReplaceImage(Img);

  TCountingBitmap B;
  B.Assign(&A);
  ASSERT_EQ(A.Image(), B.Image());
  // Assign may already have called the hook, so only a rise from here on counts.
  const int Before = B.NewReferences;
  SetPixelAt(B, 1, 1, 0xFFFFFFFF);
  EXPECT_GT(B.NewReferences, Before) << "called before the shared record is written";
  EXPECT_NE(A.Image(), B.Image());
  EXPECT_EQ(PixelAt(A, 1, 1), 0xFF102030u);
  EXPECT_EQ(PixelAt(B, 1, 1), 0xFFFFFFFFu);
  EXPECT_EQ(A.CanvasClass(), &Class);
  EXPECT_EQ(B.Image()->CanvasClass, &Class) << "the copy keeps the record's class";
  ASSERT_NE(B.Canvas(), nullptr);
  EXPECT_EQ(B.Canvas()->CanvasClass(), &Class);

  // Loading into a bitmap keeps the class its record had.
  TMemoryStream S;
  B.SaveToStream(S);
  S.SetPosition(0);
  A.LoadFromStream(S);
  EXPECT_EQ(A.CanvasClass(), &Class);
  EXPECT_EQ(PixelAt(A, 1, 1), 0xFFFFFFFFu);

  EXPECT_TRUE(A.HandleAllocated());
  A.FreeHandle();
  EXPECT_FALSE(A.HandleAllocated());
  EXPECT_TRUE(A.IsEmpty());
  EXPECT_EQ(PixelAt(B, 1, 1), 0xFFFFFFFFu) << "the other bitmap keeps its pixels";
}

TEST(Bitmap, AssignsThroughThePersistentRules) {
  TBitmap B(2, 2);
  TBitmapSurface Surface;
  Surface.Assign(&B);  // the bitmap's AssignTo fills the surface
  EXPECT_EQ(Surface.Width(), 2);
  TBrush NotAPicture(TBrushKind::Solid, 0);
  EXPECT_THROW(B.Assign(&NotAPicture), EConvertError);
  B.Assign(nullptr);
  EXPECT_TRUE(B.IsEmpty());
}

// Bitmaps made, filled, encoded and decoded on many threads at once, while one shared
// source is assigned and written from all of them.
TEST(Bitmap, WorksOnManyThreadsAtOnce) {
  TBitmap Shared(32, 32);
  Shared.Clear(0xFF0000FF);
  std::vector<std::thread> Threads;
  std::atomic<int> Failures{0};
  for (int T = 0; T < 8; ++T)
    Threads.emplace_back([&, T] {
      for (int I = 0; I < 20; ++I) {
        TBitmap Mine;
        Mine.Assign(&Shared);
        TBitmapData D;
        // Parts Mine from Shared. Though mapped for writing only, the pixels not written have to
        // keep the source's blue, which the check at (5, 5) relies on.
        if (!Mine.Map(TMapAccess::Write, D)) {
          ++Failures;
          continue;
        }
        const uint32_t Mark = 0xFF000000u | uint32_t(T * 30 + I);
        std::memcpy(D.GetScanline(0), &Mark, 4);
        Mine.Unmap(D);
        TMemoryStream S;
        Mine.SaveToStream(S);
        S.SetPosition(0);
        TBitmap Back(S);
        if (PixelAt(Back, 0, 0) != Mark) ++Failures;
        if (PixelAt(Back, 5, 5) != 0xFF0000FFu) ++Failures;
      }
    });
  for (auto& T : Threads) T.join();
  EXPECT_EQ(Failures.load(), 0);
  EXPECT_EQ(PixelAt(Shared, 0, 0), 0xFF0000FFu);
}

}  // namespace
