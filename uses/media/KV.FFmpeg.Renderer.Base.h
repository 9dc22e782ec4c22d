// TkvFFmpegPlayerBaseRenderer: what the media player's video, audio and subpicture renderers
// share: the binding to one FFmpeg 5.1 stream and its decoder, four nested initialisation levels
// (basic information, reader, renderer, player), the message queue from the decode thread, the
// state flags and events through which the player, the decode thread and the renderer thread
// coordinate, the message loop with draining, end of stream and the pre-load of a loop restart,
// and the rules that show, wait for or drop a frame against the player's clock. The player is
// reached through TkvFFmpegRendererHost. Times are media positions in microseconds.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

#include "KV.Context.h"
#include "KV.CriticalSection.h"
#include "KV.EventObj.h"
#include "KV.FFmpeg.CodecCtx.h"
#include "KV.FFmpeg.Queue.h"
#include "KV.SafeIntf.h"
#include "System.h"

struct AVFrame;
struct AVPacket;
struct AVStream;

// The members of the media player that its renderers use. The player derives from it (and from
// TObject); SetPlayer finds it by dynamic_cast.
class TkvFFmpegRendererHost {
 public:
  virtual ~TkvFFmpegRendererHost() = default;

  // The media clock: the playback position now.
  virtual int64_t CurrentPosition() = 0;
  // The end of the part of the file being played.
  virtual int64_t ActualEndPos() = 0;
  // A timestamp of Stream as a media position.
  virtual int64_t StreamTimeToPosition(const AVStream* Stream, int64_t Timestamp) = 0;
  // The file's duration, NoMediaTime when unknown.
  virtual int64_t FileDuration() = 0;
  virtual bool CanPreLoad() = 0;
  // The start follows the end (a repeat, an AB loop).
  virtual bool RepeatsAtEnd() { return false; }
  // How far the clock goes back when the start follows the end.
  virtual int64_t RoundLength() { return 0; }
  // The player's own seek-target flag: while set, no renderer plays.
  virtual bool WantSeekTarget() = 0;
  virtual void UpdateSeekTargetEvent() = 0;
  virtual void UpdateWantEOFEvent() = 0;
  // The decoder's AllowResync.
  virtual bool AllowResync() = 0;
  // The shared events.
  virtual Ref<IkvEventObj> DequeueEvent() = 0;
  virtual Ref<IkvEventObj> WantResyncEvent() = 0;
  virtual Ref<IkvEventObj> WantSeekEvent() = 0;
  virtual Ref<IkvEventObj> InSeekingEvent() = 0;
  virtual Ref<IkvEventObj> OnSeekTargetEvent() = 0;

  // What the audio renderer plays with: the effective volume (0..100), the playback speed, the
  // pitch ratio and the semitone offset.
  virtual int32_t ActualVolume() = 0;
  virtual double PlaybackSpeed() = 0;
  virtual double AudioPitch() = 0;
  virtual double SemiToneOffset() = 0;
  // Moves the media clock to the frame a renderer presented.
  virtual void SetRendererPosition(int64_t Value) = 0;

  // What the video renderer presents with: the rendering context its textures belong to (none:
  // no texture is made), the slot of the current video texture, whether the video's geometry is
  // kept over a stream change, whether pictures are flipped, and the notice of every presented
  // frame.
  virtual Ref<IkvContext> RenderContext() = 0;
  virtual TkvSafeIntf<IkvTexture>& VideoTexture() = 0;
  virtual bool PersistVideoProperties() = 0;
  virtual bool VideoFlip() = 0;
  virtual void FrameUpdated() = 0;
};

class TkvFFmpegPlayerBaseRenderer : public TObject {
 public:
  TkvFFmpegPlayerBaseRenderer();
  // Leaves every level and lets go of the player. A derived class with a thread stops it in its
  // own destructor (or BeforeDestroy) first.
  ~TkvFFmpegPlayerBaseRenderer() override;

  // The levels; each enters the ones below it first.
  bool InitBasicInfo();
  bool InitReader();
  bool InitRenderer();
  bool InitPlayer();
  void DeInitPlayer();
  void DeInitRenderer();
  void DeInitReader();
  void DeInitBasicInfo();

  const String& Name() const { return FName; }
  // The decoding threads the next InitReader opens the codec with (0: FFmpeg's choice).
  int32_t DecodeThreads() const { return FDecodeThreads; }
  void SetDecodeThreads(int32_t Value) { FDecodeThreads = Value; }
  void SetName(const String& Value);
  TkvFFmpegRendererHost* Player() const { return FPlayer; }
  // Only a TkvFFmpegRendererHost counts; anything else counts as nullptr.
  void SetPlayer(TObject* Value);
  bool PlayerInited() const { return FPlayerInited; }
  bool Primary() const { return FPrimary; }
  void SetPrimary(bool Value) { FPrimary = Value; }
  AVStream* Stream() const { return FStream; }
  // Stops the renderer, changes the stream and comes back to the level it was at.
  void SetStream(AVStream* Value);
  int32_t StreamIndex() const;
  int32_t StreamType() const;
  TkvFFmpegStreamCodec* CodecCtx() const { return FCodecCtx.get(); }
  TkvFFmpegMessageQueue* Queue() const { return FQueue.get(); }
  int64_t Duration() const { return FDuration; }
  // The file handle's probed duration replaces the stream's.
  void SetDuration(int64_t Value) { FDuration = Value; }
  int64_t GOPDelay() const { return FGOPDelay; }
  int64_t FrameDelay() const { return FFrameDelay; }
  float FrameRate() const { return FFrameRate; }
  bool FrameRateValid() const { return FFrameRateValid; }
  // A stream with its decoder open. Read from any thread: the other renderers' threads ask it
  // while the decode thread changes this renderer's stream.
  bool Valid() const { return FValid; }
  TkvCriticalSection& Lock() const { return *FLock; }
  int64_t LastRenderTime() const { return FLastRenderTime; }
  int64_t LastFrameTime() const { return FLastFrameTime.load(); }
  // The time of the last frame presented; LastFrameTime also moves on with frames dropped as late.
  int64_t LastShownFrameTime() const { return FLastShownFrameTime.load(); }
  void SetLastShownFrameTime(int64_t Value) { FLastShownFrameTime.store(Value); }
  // Stores Value, answers the time before (a frame rendered).
  int64_t ExchangeLastFrameTime(int64_t Value) {
    FRenderedSinceReset = true;
    return FLastFrameTime.exchange(Value);
  }
  // Where the stream's data ended (the last frame rendered before its end mark, with its
  // duration), in microseconds; INT64_MAX while not at the end, or when no frame was
  // rendered since the last seek target. A file cut short ends there, not at the length
  // its header gives.
  int64_t EndOfData() const { return FEndOfData.load(); }
  bool PreLoadReady() const { return FPreLoadReady; }
  bool Pending() const { return FPending; }
  int64_t PendingPacketTime() const { return FPendingPacketTime; }
  bool Playing() const { return FPlaying; }
  void SetPlaying(bool Value);
  // The end of stream flag (EOF is the C library's macro).
  bool IsEOF() const { return FEOF; }
  bool Ready() const { return FReady; }
  void SetReady(bool Value);
  bool WantSeekTarget() const { return FWantSeekTarget; }
  void SetWantSeekTarget(bool Value);
  // False when unchanged; true on a change (the events then follow).
  bool ChangeWantSeekTarget(bool Value);
  bool WantPreLoad() const { return FWantPreLoad; }
  void SetWantPreLoad(bool Value);
  bool PreLoadCompleted() const { return FPreLoadCompleted; }
  void SetPreLoadCompleted(bool Value);
  TkvDrainState DrainState() const { return FDrainState; }
  void SetDrainState(TkvDrainState Value) { FDrainState = Value; }
  bool InSeekTarget() const { return FInSeekTarget; }
  int64_t SeekTarget() const { return FSeekTarget; }
  bool NeedDrain() const { return FNeedDrain; }
  bool WantAdjustForLoop() const { return FWantAdjustForLoop; }
  int64_t LastFrameDuration() const { return FLastFrameDuration; }

  void GotoStartWakeup();
  void ResetEvents();
  void ClearSeekTarget();

  const Ref<IkvEventObj>& PlayingEvent() const { return FPlayingEvent; }
  const Ref<IkvEventObj>& WantFrameEvent() const { return FWantFrameEvent; }
  const Ref<IkvEventObj>& WantSeekTargetEvent() const { return FWantSeekTargetEvent; }
  const Ref<IkvEventObj>& WantPreLoadEvent() const { return FWantPreLoadEvent; }
  const Ref<IkvEventObj>& SafeEvent() const { return FSafeEvent; }
  Ref<IkvEventObj> AbortEvent() { return GetAbortEvent(); }
  // The queue's own dequeue event.
  Ref<IkvEventObj> DequeueEvent() const;
  const Ref<IkvEventObj>& WantResyncEvent() const { return FWantResyncEvent; }
  const Ref<IkvEventObj>& WantSeekEvent() const { return FWantSeekEvent; }
  const Ref<IkvEventObj>& InSeekingEvent() const { return FInSeekingEvent; }
  const Ref<IkvEventObj>& OnSeekTargetEvent() const { return FOnSeekTargetEvent; }

  void UpdatePlayingEvent();
  void UpdateWantSeekTargetEvent();
  void UpdatePreLoadEvent();

  // False without a queue or when it is full; Ready becomes true either way.
  bool Enqueue(const TOmniMessage& Value);
  // At a seek target taken from the queue: ready when messages follow it.
  void MarkReadyBehindTarget();
  bool TryDequeue(TOmniMessage& Msg);
  void ResetQueueEvents();
  void LockQueue();
  void UnLockQueue();
  void FlushQueue();
  void FlushQueueAndCodec();
  void SafeStop();
  bool IsQueueEmpty();
  bool IsDoneRendering();
  static bool IsDoneRendering(TkvFFmpegPlayerBaseRenderer* R1, TkvFFmpegPlayerBaseRenderer* R2);
  static bool IsDoneRendering(TkvFFmpegPlayerBaseRenderer* R1, TkvFFmpegPlayerBaseRenderer* R2,
                              TkvFFmpegPlayerBaseRenderer* R3);
  static bool IsQueueEmpty(TkvFFmpegPlayerBaseRenderer* R1, TkvFFmpegPlayerBaseRenderer* R2);
  static bool IsQueueFull(TkvFFmpegPlayerBaseRenderer* R1, TkvFFmpegPlayerBaseRenderer* R2);
  static void SwapFrames(AVFrame*& dst, AVFrame*& src);

  // 0..4: the event that fired (0 the abort), WAIT_TIMEOUT, 0 at once when one is missing.
  uint32_t WaitForEvent(bool SeekEvents, uint32_t Timeout);
  bool ValidMessageLoop();
  bool WantFrameIsSet();
  void WaitForSafeEvent();

  // One step of the renderer thread; true when another step is due at once.
  bool ProcessMessages(bool CheckForValidLoop);
  void ProcessAllMessages();
  // The renderer thread's pass: waits and processes until aborted (Timeout for each wait).
  void RunMessageLoop(uint32_t Timeout);
  uint32_t GetEOFTimeout(bool Delayed);
  bool EOFTimeoutReached(bool Delayed) { return GetEOFTimeout(Delayed) == 0; }
  void SetEOFState(bool Value, bool FlushToMarker);
  void SetEOF(bool Value) { SetEOFState(Value, true); }
  void ResetEOF();
  bool CheckFrameTime(int64_t& FrameTime, int64_t FrameDuration, bool InSeekTarget, bool WantFrame);
  bool FrameNotLate(int64_t FrameTime);
  bool WaitForPresentTime(int64_t FrameTime, int32_t OffsetMs);

  static constexpr uint64_t QueueFullBytes = 15728640;

 protected:
  // The player starts and pauses the renderer threads.
  friend class TkvFFmpegPlayer;

  virtual int32_t GetQueueCapacity() { return 250; }
  virtual bool DoInitBasicInfo() { return true; }
  virtual void DoDeInitBasicInfo() {}
  virtual bool DoInitReader() { return true; }
  virtual void DoDeInitReader() {}
  virtual bool DoInitRenderer() { return true; }
  virtual void DoDeInitRenderer() {}
  virtual bool DoInitPlayer() { return true; }
  virtual void DoDeInitPlayer() {}
  // Starts the renderer thread; pauses it and waits for it.
  virtual void StartLoop() {}
  virtual void PauseLoop() {}
  virtual void AllocFrames();
  virtual void FreeFrames();
  virtual Ref<IkvEventObj> GetAbortEvent() { return nullptr; }
  // Decodes Packet (an empty one carrying the stream index while draining) and presents or keeps
  // what it yields; true when a frame was presented or consumed, else Result holds the decoder's
  // answer (AVERROR_EOF once a drain is complete).
  virtual bool RenderPacket(AVPacket* Packet, int32_t& Result, bool Timed, bool InSeekTarget, bool WantFrame) = 0;
  virtual void InvalidateLastFrame() {}
  virtual void ShowLastFrame() {}
  virtual bool ShowPreLoadedFrame() { return false; }
  virtual void ProcessCustomMessage(const TOmniMessage&) {}
  virtual void FlushBuffers();
  // The flush at the end of the stream: what was rendered before the end still plays out.
  virtual void FlushAtEnd() { FlushBuffers(); }

  // Set by the renderer after each presented frame.
  void SetLastRenderTime(int64_t Value) { FLastRenderTime = Value; }
  void SetLastFrameDuration(int64_t Value) { FLastFrameDuration = Value; }
  // Cleared by the renderer once the first frame after a loop restart was judged.
  void SetWantAdjustForLoop(bool Value) { FWantAdjustForLoop = Value; }

 private:
  void ComputeStreamTimes();

  String FName;
  TkvFFmpegRendererHost* FPlayer = nullptr;
  bool FBasicInfoInited = false;
  bool FReaderInited = false;
  int32_t FDecodeThreads = 0;
  bool FRendererInited = false;
  bool FPlayerInited = false;
  AVStream* FStream = nullptr;
  std::unique_ptr<TkvFFmpegMessageQueue> FQueue;
  std::unique_ptr<TkvFFmpegStreamCodec> FCodecCtx;
  // FLock: message processing, flushing, stream changes, EOF changes.
  Ref<TkvCriticalSection> FLock;
  // FValueLock: the recomputation of the renderer's events.
  Ref<TkvCriticalSection> FValueLock;
  // The state below is mostly written under FLock or by the renderer thread, but the decode
  // thread (Enqueue: Ready, the end of stream) and the player (Playing, the seek-target flags)
  // write some of it without the lock: each field is an atomic of its own.
  std::atomic<bool> FPlaying{false};
  std::atomic<bool> FEOF{false};
  std::atomic<bool> FReady{false};
  std::atomic<bool> FWantSeekTarget{false};
  std::atomic<bool> FWantPreLoad{false};
  std::atomic<bool> FPreLoadCompleted{false};
  std::atomic<bool> FNeedDrain{false};
  std::atomic<TkvDrainState> FDrainState{dsNone};
  std::atomic<int64_t> FLastFrameTime{0};
  std::atomic<int64_t> FLastShownFrameTime{0};
  std::atomic<int64_t> FEndOfData{std::numeric_limits<int64_t>::max()};
  std::atomic<bool> FRenderedSinceReset{false};
  std::atomic<bool> FPending{false};
  std::atomic<int64_t> FPendingPacketTime{0};
  std::atomic<bool> FPreLoadReady{false};
  std::atomic<bool> FInSeekTarget{false};
  std::atomic<int64_t> FSeekTarget{0};
  std::atomic<bool> FPrimary{false};
  int64_t FDuration = 0;
  int64_t FGOPDelay = 0;
  int64_t FFrameDelay = 0;
  float FFrameRate = 0;
  bool FFrameRateValid = false;
  Ref<IkvEventObj> FPlayingEvent;
  Ref<IkvEventObj> FWantFrameEvent;
  Ref<IkvEventObj> FWantSeekTargetEvent;
  Ref<IkvEventObj> FWantPreLoadEvent;
  Ref<IkvEventObj> FSafeEvent;
  Ref<IkvEventObj> FWantResyncEvent;
  Ref<IkvEventObj> FWantSeekEvent;
  Ref<IkvEventObj> FInSeekingEvent;
  Ref<IkvEventObj> FOnSeekTargetEvent;
  std::atomic<bool> FWantAdjustForLoop{false};
  std::atomic<int64_t> FLastRenderTime{0};
  std::atomic<int64_t> FLastFrameDuration{0};
  // FStream && FCodecCtx, written with them (under FLock or by the owner) and cleared before the
  // codec goes.
  std::atomic<bool> FValid{false};
  void UpdateValid() { FValid = FStream && FCodecCtx; }
};
