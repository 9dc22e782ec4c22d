// TkvFFmpegPlayerAudioRenderer: the media player's renderer of the audio stream. Its thread
// "FFmpegPlayer.Audio" decodes each packet the decode thread queues, judges and waits for the
// frame against the player's clock, changes tempo and pitch through SoundTouch (Debian's C
// wrapper library) when the player asks for it, converts to the device format and pushes the
// block into its own queued audio context, whose "OSAudio" thread plays it on PulseAudio.
//
// Rules:
//  - the device gets the codec's rate and sample format with two channels, or one when two are
//    refused (the fallback table), floats for a down-mix of integer samples; a codec frame size
//    above one second of samples leaves the chunk at 1024;
//  - a frame the decoder hands out without taking the packet, and each frame of a drain, are
//    rendered and queued one after the other, and the packet is decoded again;
//  - at volume 0 frames are decoded and paced but nothing is queued;
//  - SoundTouch is made only when speed, pitch or semitones leave normal, and told again when the
//    channel count or rate of the stream changes;
//  - pausing and destroying the audio context run on the default thread pool, so the caller never
//    waits for the play thread;
//  - blocks are queued ahead of the clock (up to 120 ms, less when the output's queue would not
//    hold that much of the stream's blocks), so that the output always holds the next sound and
//    a renderer thread that wakes late does not leave the sink without it; the sound is heard at
//    its time all the same, since the output plays on from the first block at the play's start;
//  - what a seek reaches while the player does not play (a cue, a paused seek) is held, every
//    block of it in order, and queued when the play starts, each at its time;
//  - the end of the stream leaves what was queued to play out, with a chunk of silence behind it
//    (not when the start follows for a repeat);
//  - when the start follows the end (a repeat), the start's blocks are queued behind the end's
//    while the clock still runs towards the end, each as far ahead of its time one round on as a
//    played block is, so that the output goes on from the end to the start without a gap; the
//    clock's return to the start ends this; the repeat turned off ends it too, and the start's
//    blocks that the output has not passed on to the sink yet are dropped.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "KV.AudioContext.Intf.h"
#include "KV.AudioContextQueue.h"
#include "KV.FFmpeg.Renderer.Base.h"
#include "KV.FFmpegswr.h"
#include "KV.ThreadLoop.h"

class TkvFFmpegPlayerAudioRenderer : public TkvFFmpegPlayerBaseRenderer {
 public:
  TkvFFmpegPlayerAudioRenderer() = default;
  // Leaves every level first: the thread stops before the base goes.
  ~TkvFFmpegPlayerAudioRenderer() override;

  // The set-up succeeded; the player routes audio packets only to a valid renderer.
  bool AudioValid() const { return FAudioValid; }
  // The codec's decode step on Packet: Len and aResult both get its answer; true when a frame
  // came out.
  bool DecodePacket(AVPacket* Packet, int32_t& Len, int32_t& aResult);
  // The last decoded frame's pts (its best-effort time stamp without one); AV_NOPTS_VALUE
  // without a frame.
  int64_t GetCurrentPTS();
  // The last decoded frame's duration in the stream's time base.
  int64_t GetCurrentPKTDuration();

  // The device format, as the output plays it.
  TkvAudioContextFormat Format() const { return FFormat; }
  // This renderer's audio context (none when not set up).
  Ref<IkvAudioContextQueue> AudioContext() const { return FIAudioContext; }
  // Whether a SoundTouch instance exists.
  bool HasSoundTouch() const { return FSoundTouch != nullptr; }
  // All that was rendered has been played: no block is held for a play's start, and the audio
  // context played out its queue (true without one).
  bool PlayedOut();

 protected:
  bool DoInitRenderer() override;
  void DoDeInitRenderer() override;
  void StartLoop() override;
  void PauseLoop() override;
  Ref<IkvEventObj> GetAbortEvent() override;
  bool RenderPacket(AVPacket* Packet, int32_t& Result, bool Timed, bool InSeekTarget, bool WantFrame) override;
  void FlushBuffers() override;
  // The decoder only: the blocks queued before the end play out.
  void FlushAtEnd() override;

 private:
  bool InitAudio();
  void FreeAudio();
  void AudioLoop();
  // Queues the last converted block (unless the volume is 0) and forgets it; after the end, a
  // chunk of silence follows.
  void QueueLastScaledData();
  // The sound server holds back a stream's start, also its start again after it ran dry, until a
  // chunk is buffered: a tail shorter than that after a late write would never play. A chunk of
  // silence behind the last block lets it out.
  void QueueEndSilence();
  // While the player plays: queues the held blocks, each once the clock is within the lead of its
  // time; those a pause or a seek interrupts stay held. Under the renderer's lock.
  void QueueHeldBlocks();
  // How far ahead of the clock a block of Dur microseconds is queued.
  int64_t QueueLead(int64_t Dur);
  // The start is being queued behind the end (the clock has not come back to the start yet).
  bool LoopingAhead() const { return FLoopAhead.load() && IsEOF(); }
  // While looping ahead: waits until the clock is within Lead of T one round on (T + Round). False
  // when the wait was cut short (an abort, a seek, the repeat turned off): the block is dropped.
  bool WaitLoopAheadTime(int64_t T, int64_t Round, int64_t Lead);
  // The repeat was turned off while the start was queued behind the end: the end is the end. The
  // start's blocks already queued are taken back from the output, and a chunk of silence follows
  // the end as at any end.
  void EndLoopAheadForNoRepeat();
  int32_t RenderFrame(bool Timed, bool InSeekTarget, bool WantFrame);
  int32_t ProcessFrame();
  // May replace Block by SoundTouch's output; answers the byte count of what passes.
  int32_t ProcessTempoAndPitch(Ref<IkvAudioContextData>& Block);
  void DestroySoundTouch();
  // At the end of the stream: queues the last block and makes what SoundTouch still holds the
  // last block.
  void QueueSoundTouchTail();

  std::unique_ptr<TkvFFmpegswr> FSwrCtxDevice;
  std::unique_ptr<TkvFFmpegswr> FSwrCtxSoundTouch;
  Ref<IkvAudioContextData> FLastScaledData;
  // The blocks a seek reached while the player did not play (a cue, a paused seek), in order with
  // their times: they are queued when the play starts, each at its time as a played block is, so
  // that the play begins with them and nothing is heard before. Mostly one block; a decoder that
  // holds frames back hands out all of a short file at its drain.
  struct THeldBlock {
    int64_t Time;
    Ref<IkvAudioContextData> Block;
  };
  std::vector<THeldBlock> FHeldBlocks;
  Ref<IkvAudioContextQueue> FIAudioContext;
  // A pause runs on a pool thread, as it waits for the output thread; the next start does it first
  // if it has not run yet, so that a late pause never silences (and empties) the replay after it.
  struct TPendingPause {
    std::mutex Lock;
    Ref<IkvAudioContextQueue> Context;
  };
  std::shared_ptr<TPendingPause> FPendingPause = std::make_shared<TPendingPause>();
  TThreadPtr<TkvThreadLoopProc> FThread;
  TkvAudioContextFormat FFormat;
  int32_t FAudioResult = -1;
  std::atomic<bool> FAudioValid{false};
  void* FSoundTouch = nullptr;
  double FLastPitch = 0;
  double FLastTempo = 0;
  double FLastSemiToneOffset = 0;
  // What SoundTouch was last told of its input.
  uint32_t FSoundTouchChannels = 0;
  uint32_t FSoundTouchRate = 0;
  // The renderer thread's: the time the next frame of the same packet starts at (stream units),
  // and whether the frame being rendered came from the rest of a packet.
  int64_t FNextPts = INT64_MIN;
  bool FFromRemainder = false;
  // The end of the stream was reached (not for a repeat): the silence behind it is still due.
  std::atomic<bool> FEndSilence{false};
  // The end was reached with the start to follow (a repeat of a round long enough that the clock
  // before and after its return cannot be mistaken); cleared once the end mark is reset.
  std::atomic<bool> FLoopAhead{false};
  // Since the end mark: some of the start's blocks went to the output behind the end's (the output's
  // queue was marked before the first of them).
  std::atomic<bool> FLoopAheadQueued{false};
};
