// A renderer standing in for the output's browser, for the web kind's tests.
#pragma once

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "KV.Bitmap.h"
#include "TestShowController.h"

namespace webtest {

// A renderer standing in for a browser: records the addresses sent and answers, for the
// browser's picture, the one a producer showed, else Still (when set).
class TWebRenderer : public lmrtest::TTestRenderer {
 public:
  void GoLiveWeb(const String& URL, bool RemoveScrollBars) override {
    Sent.push_back(URL);
    LastNoBars = RemoveScrollBars;
  }
  std::unique_ptr<TkvBitmap> CreateBitmapFromBrowser() override {
    Asked.fetch_add(1);
    if (OnAsk) OnAsk();
    {
      std::lock_guard<std::mutex> L(FPictureLock);
      if (!FPicture.empty()) return ToBitmap(FPicture, FPictureWidth);
    }
    if (StillWidth == 0) return nullptr;
    auto B = std::make_unique<TkvBitmap>();
    B->SetSize(StillWidth, StillHeight);
    B->Clear(0xFF3366CC);
    return B;
  }
  // The browser's latest picture (0xAARRGGBB words, top row first), set by a producer thread.
  void ShowPicture(std::vector<uint32_t> Px, int32_t Width) {
    std::lock_guard<std::mutex> L(FPictureLock);
    FPicture = std::move(Px);
    FPictureWidth = Width;
  }
  static std::unique_ptr<TkvBitmap> ToBitmap(const std::vector<uint32_t>& Px, int32_t Width) {
    const int32_t Height = int32_t(Px.size()) / Width;
    std::unique_ptr<TkvBitmap> B = TkvBitmap::CreateBitmap(btLocal, Width, Height);
    TBitmapData D;
    if (!B->Map(TMapAccess::Write, D)) return nullptr;
    for (int32_t Y = 0; Y < Height; ++Y)
      std::memcpy(static_cast<uint8_t*>(D.Data) + ptrdiff_t(Y) * D.Pitch, &Px[size_t(Y) * size_t(Width)],
                  size_t(Width) * 4);
    B->Unmap(D);
    return B;
  }

  std::vector<String> Sent;
  bool LastNoBars = false;
  int32_t StillWidth = 0;
  int32_t StillHeight = 0;
  // Asks for the browser's picture, and what each ask runs first (on the asking thread).
  std::atomic<int32_t> Asked{0};
  std::function<void()> OnAsk;

 private:
  std::mutex FPictureLock;
  std::vector<uint32_t> FPicture;
  int32_t FPictureWidth = 0;
};

}  // namespace webtest
