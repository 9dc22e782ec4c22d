// Test support for players of the authored DVD: the frame code a presented picture carries
// (16 squares of 32 px along the top edge of the 720-pixel-wide coded picture, square k light
// for bit k), a player that records the code of every frame it presents, and the menu steps
// a viewer takes to reach title 1.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <vector>

#include "../render/ContextDX9TestSupport.h"
#include "KV.FFmpeg.Player.h"
#include "TestWait.h"

namespace lmrtest {

// The code of a picture of the authored disc's clips (A1 from 0, A2 from 150, B from 1000, the
// menus 0); -1 without a picture. The texture may be wider than coded (16:9).
inline int32_t DVDFrameCode(const Ref<IkvTexture>& T) {
  if (!T) return -1;
  const std::vector<uint32_t> Px = dx9test::ReadTexture(T);
  const uint32_t W = T->GetWidth();
  int32_t Code = 0;
  for (uint32_t K = 0; K < 16; ++K)
    if (((Px[16 * W + (32 * K + 16) * W / 720] >> 8) & 0xFF) > 128) Code |= 1 << K;
  return Code;
}

// A player that records the code of every frame it presents.
class TDVDCodePlayer : public TkvFFmpegPlayer {
 public:
  ~TDVDCodePlayer() override { CloseFile(); }
  void FrameUpdated() override {
    {
      std::lock_guard<std::mutex> L(CodesLock);
      Codes.push_back(DVDFrameCode(VideoTexture().Get()));
    }
    TkvFFmpegPlayer::FrameUpdated();
  }
  std::vector<int32_t> TakeCodes() {
    std::lock_guard<std::mutex> L(CodesLock);
    return std::move(Codes);
  }
  // The code of the last presented frame (-1 before the first).
  int32_t LastCode() {
    std::lock_guard<std::mutex> L(CodesLock);
    return Codes.empty() ? -1 : Codes.back();
  }
  // The first recorded code within [From, To), or -1.
  int32_t FirstCodeIn(int32_t From, int32_t To) {
    std::lock_guard<std::mutex> L(CodesLock);
    for (int32_t C : Codes)
      if (C >= From && C < To) return C;
    return -1;
  }

 private:
  std::mutex CodesLock;  // guards Codes
  std::vector<int32_t> Codes;
};

// Waits until Player has presented a frame of code From <= code < To.
inline bool WaitForCode(TDVDCodePlayer& Player, int32_t From, int32_t To,
                        std::chrono::milliseconds Limit = std::chrono::seconds(20)) {
  return WaitUntil(
      [&] {
        const int32_t C = Player.LastCode();
        return C >= From && C < To;
      },
      Limit);
}

// From the title menu, Enter on its first button plays title 1; true once a frame of title 1's
// first clip (above the menu's code 0) is presented. The key is pressed once the menu's
// highlight shows, as a viewer would, and again until the menu takes it.
inline bool EnterTitleOne(TDVDCodePlayer& Player) {
  const bool Highlight = WaitUntil(
      [&] {
        const Ref<IkvSubpictureTexture> S = Player.SubpicTexture().Get();
        return S && S->GetTexture();
      },
      std::chrono::seconds(10));
  if (!Highlight) return false;
  uint16_t Enter = 13;
  if (!WaitUntil([&] { return Player.KeyDown(Enter, {}); }, std::chrono::seconds(10))) return false;
  return WaitForCode(Player, 1, 150);
}

}  // namespace lmrtest
