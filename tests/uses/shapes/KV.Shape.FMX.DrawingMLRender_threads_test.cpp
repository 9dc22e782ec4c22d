#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "KV.Bitmap.Agg.FMX.h"
#include "KV.Shape.BitmapFactory.h"
#include "KV.Shape.DrawingML.PresetGeom.h"
#include "KV.Shape.DrawingML.Shape.h"
#include "KV.Shape.FMX.DrawingMLRender.h"
#include "LmrPresetShapes.h"
#include "System.SysUtils.h"

namespace {

std::vector<uint8_t> Bytes(TBitmap& B) {
  TBitmapData D;
  EXPECT_TRUE(B.TBitmap::Map(TMapAccess::Read, D));
  std::vector<uint8_t> Out;
  for (int32_t Y = 0; Y < B.Height(); ++Y) {
    const auto* Row = static_cast<const uint8_t*>(D.GetScanline(Y));
    Out.insert(Out.end(), Row, Row + size_t(B.Width()) * 4);
  }
  B.TBitmap::Unmap(D);
  return Out;
}

// Render threads each draw a shape of their own made from the same XML (a shape is never
// shared: evaluating its guides writes its cache); the pictures come out byte for byte the
// same.
TEST(DrawingMLRenderThreads, ShapesFromTheSameXMLRenderIdentically) {
  InitPresetGeom(UTF8ToUTF16(LMR_PRESET_SHAPES_FILE));
  const char16_t* const Names[] = {u"cloud", u"star32", u"gear9", u"circularArrow"};
  for (const char16_t* Name : Names) {
    SCOPED_TRACE(UTF16ToUTF8(Name));
    const std::unique_ptr<TXMLDocument> Doc = PresetShapeXMLDocument(Name, true);
    const String XML = Doc->XML();
    std::vector<std::vector<uint8_t>> Results(4);
    std::vector<std::thread> Workers;
    for (size_t T = 0; T < Results.size(); ++T)
      Workers.emplace_back([&, T] {
        try {
          TXMLDocument D;
          D.LoadFromXML(XML);
          Ref<IkvShape> S = NewDrawingMLShapeFromDocument(D);
          S->SetSize(TSizeF(180, 140));
          auto B = std::make_unique<TkvBitmapAgg>(200, 160);
          for (int Round = 0; Round < 5; ++Round)
            NewBitmapShapeRenderer(B.get())->Render(S, TPointF(10, 10), {srlFill, srlStroke}, 1, 1);
          Results[T] = Bytes(*B);
        } catch (const Exception&) {
          Results[T].clear();  // told apart below
        }
      });
    for (auto& W : Workers) W.join();
    for (const auto& R : Results) ASSERT_FALSE(R.empty());
    EXPECT_NE(std::count(Results[0].begin(), Results[0].end(), uint8_t(0)), std::ptrdiff_t(Results[0].size()));
    for (size_t T = 1; T < Results.size(); ++T) EXPECT_TRUE(Results[T] == Results[0]) << "thread " << T;
  }
}

}  // namespace

namespace {

// Render threads size and draw one bitmap while a reader maps it, all under its monitor:
// every picture the reader sees is whole (one of the shapes, fully drawn).
TEST(ShapeBitmapFactoryThreads, RendersIntoOneBitmapAreSerialisedByItsMonitor) {
  InitPresetGeom(UTF8ToUTF16(LMR_PRESET_SHAPES_FILE));
  TkvBitmapAgg Shared(1, 1);
  std::atomic<int32_t> Running{4};
  std::atomic<int32_t> Failures{0};
  std::vector<std::thread> Workers;
  for (int32_t T = 0; T < 4; ++T)
    Workers.emplace_back([&] {
      try {
        Ref<IkvShape> S = CreatePresetShape(u"rect", false);
        S->SetSize(TSizeF(40, 30));
        for (int Round = 0; Round < 20; ++Round)
          TkvShapeBitmapFactory::RenderShapeAndSizeBitmap(S, TPointF(0, 0), &Shared, false, {srlFill, srlStroke},
                                                          nullptr, 1, 1);
      } catch (const Exception&) {
        ++Failures;
      }
      --Running;
    });
  int32_t Seen = 0;
  while (Running.load() > 0 || Seen == 0) {
    std::lock_guard<std::recursive_mutex> Hold(Shared.Monitor());
    if (Shared.Width() > 1) {
      // The rect's centre is filled whenever the bitmap has its measured size.
      TBitmapData D;
      ASSERT_TRUE(Shared.TBitmap::Map(TMapAccess::Read, D));
      uint32_t P;
      std::memcpy(&P, D.GetPixelAddr(Shared.Width() / 2, Shared.Height() / 2), 4);
      Shared.TBitmap::Unmap(D);
      EXPECT_EQ(P >> 24, 255u);
      ++Seen;
    }
    if (Running.load() == 0 && Seen == 0) break;
  }
  for (auto& W : Workers) W.join();
  EXPECT_EQ(Failures.load(), 0);
  EXPECT_EQ(Shared.Width(), 42);
  EXPECT_EQ(Shared.Height(), 32);
}

}  // namespace
