// Paces a test's program clock (a TClockOverride whose time the test moves) by a player's
// pictures, for tests that check every frame or where playback stops: the clock moves only up to
// the time the next picture is due until the video renderer has taken that picture up (shown or
// dropped). On a loaded machine a starved decode thread then cannot fall behind the clock: a
// picture that comes after its time is dropped as late, and a pause noticed late lands late.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace lmrtest {

class TFramePacer {
 public:
  // FrameUS: the stream's frame length in the player's microseconds. Gap: how long no picture
  // may be taken up before the clock goes on without one (a gap in the stream, or a player that
  // is not playing); a test whose stream has no gap and whose player plays throughout may give
  // it the whole of its wait, so that a loaded machine's stall is never taken for a gap.
  explicit TFramePacer(int64_t FrameUS, std::chrono::milliseconds Gap = std::chrono::seconds(2))
      : FFrameUS(FrameUS), FGap(Gap) {}

  // True when the clock may move a millisecond now. TPlayer has CurrentPosition(),
  // FrameCounter() and VideoRenderer()->LastFrameTime(), times in microseconds, and
  // VideoRenderer()->WantSeekTarget() and InSeekTarget().
  template <class TPlayer>
  bool MayAdvance(TPlayer& Player) {
    const int32_t Count = Player.FrameCounter();
    const int64_t Pos = Player.CurrentPosition();
    const int64_t Last = Player.VideoRenderer()->LastFrameTime();
    const auto Now = std::chrono::steady_clock::now();
    if (Last != FLast || Count != FCount) {
      FLast = Last;
      FSince = Now;
    }
    // The latest picture taken up. A position that went back (a seek, a loop) starts again
    // from there; a picture taken up earlier than the latest without one (the start preloaded
    // at the end of a repeating clip, which may replace the last picture's time before it is
    // read) is not yet the player's, but a picture shown is the one due at the position, since
    // the clock waited for it there. The renderer's last picture time read when the position
    // went back is the one before the seek (the seek's first picture may not have been taken
    // up yet), and a picture decoded before the seek and still held by the renderer may be taken
    // up (dropped) after it, later still: neither counts until the renderer has taken up another
    // that is the seek's, earlier than the picture before the seek or due within a frame.
    if (Pos < FPrevPos) {
      FHigh = Pos;
      if (FBeforeSeek == INT64_MIN) FBeforeSeek = Last;
    } else {
      if (Last != FBeforeSeek && (Last < FBeforeSeek || Last <= Pos + FFrameUS)) FBeforeSeek = INT64_MIN;
      FHigh = std::max({FHigh, FBeforeSeek == INT64_MIN ? Last : FHigh, Count != FCount ? Pos : FHigh});
    }
    FCount = Count;
    FPrevPos = Pos;
    if (Pos + 1000 <= FHigh + FFrameUS) return true;
    // A seek under way (a repeat's jump back, its decode from the key frame) is no gap, however
    // long a loaded machine takes for it: the pictures after its target would be late.
    if (Player.VideoRenderer()->WantSeekTarget() || Player.VideoRenderer()->InSeekTarget()) {
      FSince = Now;
      return false;
    }
    // No picture taken up for the gap's length: a gap in the stream, or a player that is not
    // playing; the clock goes on.
    return Now - FSince > FGap;
  }

 private:
  int64_t FFrameUS;
  std::chrono::milliseconds FGap;
  int64_t FLast = INT64_MIN;
  int32_t FCount = -1;
  int64_t FHigh = INT64_MIN / 2;
  int64_t FPrevPos = INT64_MIN;
  int64_t FBeforeSeek = INT64_MIN;
  std::chrono::steady_clock::time_point FSince = std::chrono::steady_clock::now();
};

}  // namespace lmrtest
