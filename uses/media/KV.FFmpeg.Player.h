// The media player's file side: TkvFFmpegFileHandle owns the decoder of one media file and the
// video, audio and subpicture renderers, gives each its stream, opens their codecs, works out the
// frame timing and the real duration (probing MPEG-1 video and animated images), and keeps the
// clip range (start, end and pause positions, clip mode, repeat) the player plays within.
//
// TkvFFmpegPlayer adds what makes a file play: the presentation clock (the monotonic clock
// scaled by the playback speed), the transport (play, pause, stop, frame steps, seeks,
// scrubbing, fast seek), end of media and the seamless repeat, volume and the frame notices.
// TkvFFmpegPlayerDecodeThread reads the packets and hands a copy of each to its renderer's
// queue, carries out seeks and resyncs and marks the end of the stream.
//
// Rules:
//  - positions are microseconds from the file's first frame; -1 means not set;
//  - the clip positions are clamped to the file's duration only while the codecs are open;
//  - an audio file (also one with a cover picture, whose picture stream the video renderer
//    holds) plays with the audio renderer primary;
//  - the thread that changes the streams (the opener, or the decode thread when a disc moves to
//    another chain and the decoder swaps its demuxer) publishes the renderers' new streams under
//    a lock of their own once each renderer holds its stream; the decoder frees the old streams
//    only after that. The stream queries below read that published view under the same lock, so
//    another thread (a paint asking whether the player is valid) never reads a stream that is
//    being replaced or freed.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "KV.DVD.PlayerIntf.h"
#include "KV.DVDClipProps.h"
#include "KV.EventObj.h"
#include "KV.FFmpeg.Decoder.h"
#include "KV.FFmpeg.Renderer.Audio.h"
#include "KV.FFmpeg.Renderer.Subpicture.h"
#include "KV.FFmpeg.Renderer.Video.h"
#include "KV.ThreadLoop.h"
#include "KV.VideoAlphaChannelTypes.h"
#include "System.h"

class TkvBitmap;

enum class TkvVideoPlayerPlayClipMode : uint8_t { Off, On, ABMode };

// The first picture of an open that did not wait for it (QueueFirstFrame given one of these):
// its owner waits later, outside the locks the open ran under. It holds the event, not the
// player, which may be closed or freed meanwhile.
struct TkvFirstFrameWait {
  Ref<IkvEventObj> Event;
  uint32_t TimeOut = 0;
  // True once the picture is there; false when the time-out passed first, nothing was asked,
  // or Abandoned (asked every few milliseconds) answered true: the open was undone meanwhile.
  bool Wait(const std::function<bool()>& Abandoned = nullptr) const;
};

class TkvFFmpegFileHandle : public TObject {
 public:
  TkvFFmpegFileHandle();
  ~TkvFFmpegFileHandle() override;

  // A new handle opened on FileName; nullptr when it cannot be opened.
  static std::unique_ptr<TkvFFmpegFileHandle> OpenFile(const String& FileName, bool DisableAudio);
  // Closes what is open, then opens FileName; false (and closed) on failure.
  virtual bool OpenFile(const String& FileName);
  virtual void CloseFile();

  bool InitReaderIfNeeded();
  bool InitReader();
  // The readers for a picture or two at a position (poster frames, GetBitmapAtPos): each
  // decoder on one thread, which for one picture after a seek is quicker than a pool of frame
  // threads and starts none. InitReaderIfNeeded (playback) replaces them.
  bool InitInfoReader();
  void DeInitReader();
  int32_t ReadFrame(AVPacket* Packet);
  void WaitForSafeEvent();
  void ResetClip();

  const String& FileName() const { return FFileName; }
  TkvFFmpegDecoder* Decoder() const { return FDecoder.get(); }
  bool AudioFile() const { return FAudioFile.load(); }
  bool ReaderInited() const { return FReaderInited; }
  TkvFFmpegPlayerVideoRenderer* VideoRenderer() const { return FVideoRenderer.get(); }
  TkvFFmpegPlayerAudioRenderer* AudioRenderer() const { return FAudioRenderer.get(); }
  TkvFFmpegPlayerSubpictureRenderer* SubpicRenderer() const { return FSubpicRenderer.get(); }
  bool DisableAudio() const { return FDisableAudio; }
  void SetDisableAudio(bool Value) { FDisableAudio = Value; }

  TkvFFmpegMediaType MediaType() const;
  int32_t VideoStreamCount() const { return FDecoder ? FDecoder->VideoStreamCount() : 0; }
  int32_t AudioStreamCount() const { return FDecoder ? FDecoder->AudioStreamCount() : 0; }
  int32_t VideoStreamType() const;
  int32_t AudioStreamType() const;
  int32_t AudioStreamProfile() const;
  // The published active stream (the audio stream of an audio file or of a file without
  // video); only its identity may be used outside the thread that changes the streams.
  AVStream* ActiveStream() const;
  TkvFFmpegPlayerBaseRenderer* ActiveRenderer() const;
  TAVRational VideoSAR() const { return FVideoRenderer->SampleAspectRatio(); }
  TPointF VideoStretch() const { return FVideoRenderer->Stretch(); }
  bool NativeAlpha() const { return FVideoRenderer->NativeAlpha(); }
  int32_t Rotation() const { return FVideoRenderer->Rotation(); }
  int32_t VideoWidth() const { return FVideoRenderer->Width(); }
  int32_t VideoHeight() const { return FVideoRenderer->Height(); }
  bool PreMultiplied() const { return !FVideoRenderer->StraightAlphaType(); }
  float FramesPerSec() const { return FFrameRateValid ? FFrameRate : 60; }
  int64_t GOPDelay() const { return FGOPDelay; }
  int64_t FrameDelay() const { return FFrameDelay; }
  int64_t FrameDelayM() const { return FFrameDelayM; }
  float FrameRate() const { return FFrameRate; }
  bool FrameRateValid() const { return FFrameRateValid; }
  // Where the active video stream's first picture starts: the origin of its frame grid (beside a
  // sound that starts first, a few milliseconds into the file); 0 when unknown.
  int64_t FirstPictureTime() const { return FFirstPictureTime; }

  TkvVideoPlayerPlayClipMode PlayClipMode() const { return FPlayClipMode; }
  void SetPlayClipMode(TkvVideoPlayerPlayClipMode Value);
  TkvVideoPlayerPlayClipMode ActualPlayClipMode() const { return FActualPlayClipMode; }
  void SetActualPlayClipMode(TkvVideoPlayerPlayClipMode Value);
  int64_t StartPos() const;
  void SetStartPos(int64_t Value);
  int64_t EndPos() const;
  void SetEndPos(int64_t Value);
  int64_t PausePos() const { return FPausePos.load(); }
  void SetPausePos(int64_t Value) { FPausePos.store(Value); }
  int64_t StartPosOffset() const;
  int64_t Duration() const;
  int64_t ActualStartPos() const;
  int64_t ActualEndPos() const;
  int64_t FileDuration() const { return FFileDuration.load(); }
  bool Repeating() const { return FRepeating.load(); }
  void SetRepeating(bool Value);
  bool ActualRepeating() const;
  bool CanPreLoad() const { return FActualPlayClipMode == TkvVideoPlayerPlayClipMode::Off; }

  void SelectAudioStream();
  void SelectSubpictureStream();
  void UpdateStreams(bool Audio, bool Subpicture);
  void UpdateTiming();
  int64_t ProbeDuration(AVStream* Stream, int64_t ADuration, bool StopAtFirst);
  int64_t StreamTimeToPosition(int64_t Time, const AVStream* Stream) const;

  // The decoder's DVD interfaces; nullptr when it is no DVD decoder.
  IkvDVDPlayer* DVDPlayer() const;
  IkvDVDControl* DVDControl() const;
  IkvDVDInfo* DVDInfo() const;
  IkvDVDState* DVDState() const;
  // The clip properties of a DVD element; never nil.
  TkvDVDClipProps* DVDClipProps() const { return FDVDClipProps.get(); }
  // A DVD menu's input; false when there is no DVD or the point lies outside the picture.
  // Points are in the video renderer's picture size.
  bool KeyDown(uint16_t& Key, TShiftState Shift);
  bool MouseDown(TMouseButton Button, TShiftState Shift, TPointF pt, TCursor& Cursor);
  bool MouseMove(TShiftState Shift, TPointF pt, TCursor& Cursor);
  bool MouseUp(TMouseButton Button, TShiftState Shift, TPointF pt, TCursor& Cursor);

 protected:
  virtual void DoPlayClipModeChanged() {}
  virtual void DoRepeatingChanged() {}
  virtual bool InitStreams();
  // The decoder's duration as the file's (0 when it has none).
  void UpdateFileDuration();
  // A subpicture stream chosen after the readers were opened (a DVD's streams appear while it
  // is read) is opened to the level of the others.
  virtual void SubpictureStreamSelected();
  // Likewise an audio stream that first appears with a later part of a DVD (its menu without
  // sound, then a title with it).
  virtual void AudioStreamSelected();

 private:
  bool InitReaderWithThreads(int32_t Threads);
  void UpdateActualPlayClipMode();
  // The renderers' current streams into the view other threads read.
  void PublishStreams();
  // pt from the picture to the DVD's storage resolution; false when it lies outside.
  bool MapDVDPoint(TPointF& pt) const;

  String FFileName;
  std::unique_ptr<TkvFFmpegDecoder> FDecoder;
  // Written by the thread that changes the streams, read by the decode thread's loop.
  std::atomic<bool> FAudioFile{false};
  // The published view of the streams (see the rules above).
  mutable std::mutex FStreamViewLock;
  AVStream* FPublishedVideo = nullptr;
  AVStream* FPublishedAudio = nullptr;
  bool FPublishedAudioFile = false;
  int64_t FGOPDelay = 0;
  int64_t FFrameDelay = 0;
  float FFrameRate = 0;
  int64_t FFrameDelayM = 0;
  bool FFrameRateValid = false;
  int64_t FFirstPictureTime = 0;
  bool FReaderInited = false;
  bool FInfoReader = false;  // the readers are InitInfoReader's
  std::unique_ptr<TkvFFmpegPlayerVideoRenderer> FVideoRenderer;
  std::unique_ptr<TkvFFmpegPlayerAudioRenderer> FAudioRenderer;
  std::unique_ptr<TkvFFmpegPlayerSubpictureRenderer> FSubpicRenderer;
  std::atomic<TkvVideoPlayerPlayClipMode> FActualPlayClipMode{TkvVideoPlayerPlayClipMode::Off};
  TkvVideoPlayerPlayClipMode FPlayClipMode = TkvVideoPlayerPlayClipMode::Off;
  std::atomic<int64_t> FStartPos{-1};
  std::atomic<int64_t> FEndPos{-1};
  std::atomic<int64_t> FPausePos{-1};
  bool FDisableAudio = false;
  std::atomic<int64_t> FFileDuration{0};
  // Read by the renderers' threads (a repeat turned off while they queue the start behind the end).
  std::atomic<bool> FRepeating{false};
  std::unique_ptr<TkvDVDClipProps> FDVDClipProps;
};

enum class TkvVideoPlayerState : uint8_t { Stopped, Paused, Playing };

// End of media. Duration is in 100-ns units; clearing DoDefault prevents the repeat.
using TOnGraphComplete = std::function<void(TObject* Sender, int64_t Duration, bool& DoDefault)>;

class TkvFFmpegPlayer;

// The player's demultiplexing thread "FFmpegPlayer.Decode": one pass runs until AbortThread.
class TkvFFmpegPlayerDecodeThread : public TkvThreadLoop {
 public:
  explicit TkvFFmpegPlayerDecodeThread(TkvFFmpegPlayer* Player);

 protected:
  void DoLoop() override { LoopProcedure(); }

 private:
  enum { rVideo, rAudio, rSubpic };
  void LoopProcedure();
  bool CheckWantSeek();
  void DoSeek();
  void DoEndOfMedia();
  void SendToRenderer(int32_t Which, const TOmniMessage& Msg, bool ProcessNow);
  // The message to all three renderers, video, audio, subpicture.
  void SendToAll(const TOmniMessage& Msg);
  bool WaitForRendererRoom();
  uint32_t WaitForDecodeEvents(uint32_t Timeout, const Ref<IkvEventObj>& Event, bool WithStill);
  uint32_t WaitForIdle(uint32_t Timeout, bool WithGraphRunning, bool WithEOF);
  uint32_t WaitForStill(uint32_t Timeout);
  void ClearPendingMessages();
  // A DVD navigation change; true when the loop starts its next round at once.
  bool ProcessDVDStateChange();
  void ApplyDVDBookmark();
  TkvFFmpegPlayerBaseRenderer* Renderer(int32_t Which) const;
  bool StepPending() const;
  // The DVD decoder reports a navigation change the thread has not finished with.
  bool DVDChangePending() const;

 public:
  // The seeks carried out since the thread was made (a repeat from the preloaded start is none).
  int32_t SeekCount() const { return FSeekCount.load(); }

 private:
  std::atomic<int32_t> FSeekCount{0};

  TkvFFmpegPlayer* const FPlayer;
  // The state of one pass (this thread's only).
  TOmniMessage FPending[3];
  bool FSentSinceDrain = false;
  bool FAtEOF = false;
  bool FFirstStateHandled = false;
  int32_t FStreamCount = 0;
};

class TkvFFmpegPlayer : public TkvFFmpegFileHandle, public TkvFFmpegRendererHost, public TkvFFmpegSubpictureHost {
 public:
  TkvFFmpegPlayer();
  // Closes the file, which stops the threads. A derived class that overrides what the threads
  // call closes the file in its own destructor.
  ~TkvFFmpegPlayer() override;

  using TkvFFmpegFileHandle::OpenFile;
  bool OpenFileInfoOnly(const String& FileName);
  bool OpenFileNoStart(const String& FileName);
  bool OpenFile(const String& FileName) override;
  bool PlayFile(const String& FileName);
  // Drive is a mount point or the folder holding VIDEO_TS.
  bool OpenDVDNoStart(const String& Drive);
  bool OpenDVD(const String& Drive);
  void CloseFile() override;
  bool InitPlayerNoStart();
  bool InitPlayer();
  // Starts the threads towards the first picture and waits for it (up to 500 ms, 10 s for a
  // disc). Given Deferred, it does not wait: Deferred says what to wait on, and the open counts
  // as under way until EndOpenMedia.
  void QueueFirstFrame(TkvFirstFrameWait* Deferred = nullptr);
  void EndOpenMedia() { FInOpenMedia = false; }
  void DeInitPlayer();
  bool ValidPlayer() const { return ActiveStream() != nullptr; }

  void Play();
  void Pause();
  void Stop();
  void GotoStart();
  void ForceGotoStart() { SetPosition(0); }
  void StepToNextFrame();
  void StepToPrevFrame();
  void ProgressStart();
  void ProgressEnd();
  // Fast forward or rewind by a timer of the user-interface library; answers Grouped (true: the
  // owner moves the position itself).
  bool SeekStart(bool Rewinding, bool Grouped);
  void SeekEnd();
  bool InSeek() const { return FInSeek; }
  void FlushQueues();
  int64_t FixPosition(int64_t Value) const;
  // 1 when the value was kept for when the player is initialised, else 0.
  int32_t TrySetPosition(int64_t Value);

  int64_t Position();
  void SetPosition(int64_t Value) { TrySetPosition(Value); }
  void SetPlaybackSpeed(double Value);
  void SetAudioPitch(double Value) { FAudioPitch.store(Value); }
  void SetSemiToneOffset(double Value) { FSemiToneOffset.store(Value); }
  bool GraphComplete() const { return !TkvEventObj::IsSet(FGraphRunningEvent); }
  // The end of media (EOF is the C library's macro).
  bool IsEOF();
  void SetEOF(bool Value);
  TkvVideoPlayerState State() const { return FState.load(); }
  TkvVideoPlayerState TruePlayState() const { return FTruePlayState.load(); }
  bool PlayerInited() const { return FPlayerInited; }
  bool SeekLock() const { return FSeekLock.load(); }
  bool Flip() const { return FFlip.load(); }
  void SetFlip(bool Value) { FFlip.store(Value); }
  TkvVideoAlphaChannelMode AlphaChannelMode() const { return FAlphaChannelMode; }
  void SetAlphaChannelMode(TkvVideoAlphaChannelMode Value) { FAlphaChannelMode = Value; }
  const Ref<IkvContext>& Context() const { return FContext; }
  void SetContext(const Ref<IkvContext>& Value) { FContext = Value; }
  Ref<IkvTexture> Texture() { return FTexture.Get(); }
  int32_t FrameCounter() const { return FFrameCounter.load(); }
  const TOnGraphComplete& OnGraphComplete() const { return FOnGraphComplete; }
  void SetOnGraphComplete(TOnGraphComplete Value) { FOnGraphComplete = std::move(Value); }
  TkvFFmpegPlayerDecodeThread* DecodeThread() const { return FDecodeThread.get(); }

  // Volume 0..100, mute, the mute held while scrubbing, and the fade factor (above 1.0 it
  // raises the volume).
  int32_t Volume() const { return FVolume.load(); }
  void SetVolume(int32_t Value);
  bool Mute() const { return FMute.load(); }
  void SetMute(bool Value);
  bool LockMute() const { return FLockMute.load(); }
  void SetLockMute(bool Value);
  double VolumeFade() const { return FVolumeFade.load(); }
  void SetVolumeFade(double Value);

  // Frame events: each is set at every presented frame.
  Ref<IkvEventObj> CreateOnFrameEvent();
  void AddOnFrameEvent(const Ref<IkvEventObj>& Event);
  void RemOnFrameEvent(const Ref<IkvEventObj>& Event);
  void DoOnFrameEvents();

  // Whether pictures carry alpha: packed alpha chosen, or an alpha plane in the video.
  bool UsingAlpha() const;
  // The frame on screen (the current texture) into Bitmap.
  bool GetCurrentBitmap(TkvBitmap* Bitmap, bool AlphaRasterize);
  // Decodes the picture at Pos (microseconds) into Bitmap without playing: only for a file
  // opened for information with its readers initialised. False for cover art (the cover is
  // still drawn) and for the last picture when Pos lies past it.
  bool GetBitmapAtPos(TkvBitmap* Bitmap, int64_t Pos, bool AlphaRasterize);

  // A codec's name for the stream log: the decoder's name with its long name in brackets;
  // without a decoder "mpeg2ts" for the transport-stream pseudo codec, the tag's four
  // characters (lowest byte first) and " / 0x" with the tag in hexadecimal when all are
  // printable, else the tag in hexadecimal.
  static String CodecDisplayName(int32_t CodecId, uint32_t CodecTag);
  // The stream-information entry of the diagnostic log that an initialisation writes: Title,
  // the file, its size, duration and stream counts, and each valid renderer's stream.
  std::unique_ptr<TStringList> StreamInfoLines(const String& Title);

  // The rendering device is gone: the position is remembered, the renderer loops pause, the
  // decode thread stops and the texture goes.
  void DeviceLost();
  // A new device is ready: a player that was not stopped runs its loops and its decode thread
  // again and seeks back to where the device was lost.
  void DeviceChanged();

  // The clock and what the decode thread and the renderers call.
  int64_t CurrentPosition() override;
  void SetPositionInternal(int64_t Value);
  void SetRendererPosition(int64_t Value) override { SetPositionInternal(Value); }
  void ResyncStartClock();
  void FrameUpdated() override;
  void UpdateWantEOFEvent() override;
  void ResetEOF();
  void UpdateSeekTargetEvent() override;
  void SetPlayLocked(bool Value);

  // The renderers' view of the file handle.
  int64_t ActualEndPos() override { return TkvFFmpegFileHandle::ActualEndPos(); }
  using TkvFFmpegFileHandle::StreamTimeToPosition;
  int64_t StreamTimeToPosition(const AVStream* Stream, int64_t Timestamp) override {
    return TkvFFmpegFileHandle::StreamTimeToPosition(Timestamp, Stream);
  }
  int64_t FileDuration() override { return TkvFFmpegFileHandle::FileDuration(); }
  bool CanPreLoad() override { return TkvFFmpegFileHandle::CanPreLoad(); }
  bool RepeatsAtEnd() override { return ActualRepeating(); }
  // WrappedPosition's step.
  int64_t RoundLength() override { return Duration() + 1; }
  bool WantSeekTarget() override { return FWantSeekTarget.load(); }
  bool AllowResync() override { return Decoder() && Decoder()->AllowResync(); }
  Ref<IkvEventObj> DequeueEvent() override { return FDequeueEvent; }
  Ref<IkvEventObj> WantResyncEvent() override { return FWantResyncEvent; }
  Ref<IkvEventObj> WantSeekEvent() override { return FWantSeekEvent; }
  Ref<IkvEventObj> InSeekingEvent() override { return FInSeekingEvent; }
  Ref<IkvEventObj> OnSeekTargetEvent() override { return FOnSeekTargetEvent; }
  int32_t ActualVolume() override { return FActualVolume.load(); }
  double PlaybackSpeed() override { return FPlaybackSpeed.load(); }
  double AudioPitch() override { return FAudioPitch.load(); }
  double SemiToneOffset() override { return FSemiToneOffset.load(); }
  Ref<IkvContext> RenderContext() override { return FContext; }
  TkvSafeIntf<IkvTexture>& VideoTexture() override { return FTexture; }
  bool PersistVideoProperties() override { return Decoder() && Decoder()->PersistVideoProperties(); }
  bool VideoFlip() override { return FFlip.load(); }

  // The subpicture renderer's view.
  using TkvFFmpegFileHandle::PreMultiplied;
  using TkvFFmpegFileHandle::VideoHeight;
  using TkvFFmpegFileHandle::VideoStretch;
  using TkvFFmpegFileHandle::VideoWidth;
  int32_t VideoWidth() override { return TkvFFmpegFileHandle::VideoWidth(); }
  int32_t VideoHeight() override { return TkvFFmpegFileHandle::VideoHeight(); }
  TPointF VideoStretch() override { return TkvFFmpegFileHandle::VideoStretch(); }
  bool PreMultiplied() override { return TkvFFmpegFileHandle::PreMultiplied(); }
  TkvSafeIntf<IkvSubpictureTexture>& SubpicTexture() override { return FSubpicTexture; }

  // A DVD's chapter skips, only while it plays, from the chapter shown.
  void PlayNext();
  void PlayPrev();
  // The DVD's title and chapter of the picture shown: the navigation machine stands where
  // reading is, ahead of the picture by what the renderers hold. False without a DVD.
  bool GetShownDVDTitleInfo(int32_t& Title, int32_t& Chapter);
  // Where the DVD plays now, as a bookmark stream (at 0, the caller's) whose position is the
  // clock's in 90 kHz units; nullptr without a DVD or when no bookmark can be taken.
  std::unique_ptr<TMemoryStream> GetDVDBookMarkStream();
  // Starts the DVD at the bookmark in Stream (read from its position), with the clip
  // properties' angle and streams when SetClipProps. An initialised player hands a valid
  // record to the decode thread (an invalid one is ignored) and drops any pending position;
  // before that the stream is kept for QueueFirstFrame. Always false: the result is not known
  // until the decode thread has applied it.
  bool SetDVDBookMarkStream(TStream* Stream, bool SetClipProps);

  // The decode thread calls these; the notices run on the main thread, each with the handler
  // set when it runs (none: nothing), so a handler taken off is never called afterwards.
  void DoOnDVDNewSegment();
  void DoOnDVDNewProhibitedUOPS(const TkvDVD_UOPS& UOPS);
  // Copies, read under the handlers' lock.
  TkvDVDBookmarkNotify OnDVDNewSegment() const;
  void SetOnDVDNewSegment(TkvDVDBookmarkNotify Value);
  TkvDVDProhibitedUOPSChangeNotify OnDVDProhibitedUOPSChange() const;
  void SetOnDVDProhibitedUOPSChange(TkvDVDProhibitedUOPSChangeNotify Value);

 protected:
  void DoPlayClipModeChanged() override;
  void DoRepeatingChanged() override;
  void SubpictureStreamSelected() override;
  void AudioStreamSelected() override;

 private:
  friend class TkvFFmpegPlayerDecodeThread;

  int64_t ClockNow() const;
  void FreezeClock();
  void UnfreezeClock();
  int64_t WrappedPosition();
  int32_t NearEnd();
  void SetTruePlayState(TkvVideoPlayerState Value);
  void UpdatePlaying();
  void PausePlayback();
  void ResumePlayback();
  void StopDecodeThread();
  void UpdateActualVolume();
  void SeekTimerTick(TObject* Sender);
  void AccelerateSeek();
  // Video, audio, subpicture.
  std::vector<TkvFFmpegPlayerBaseRenderer*> Renderers() const;
  // Drops a DVD bookmark stream kept for QueueFirstFrame.
  void FreeWantDVDBookMark();

  bool FPlayerInited = false;
  Ref<IkvContext> FContext;
  TkvSafeIntf<IkvTexture> FTexture;
  std::atomic<int32_t> FFrameCounter{0};
  // FStartClock and FLockPosInternal are written by the owner's thread and the decode thread.
  std::atomic<int64_t> FStartClock{0};
  TThreadPtr<TkvFFmpegPlayerDecodeThread> FDecodeThread;
  bool FPlayLocked = false;
  // Where the device was lost (the owner's thread only).
  int64_t FDeviceLostPos = 0;
  // FPlayLock guards the play-state changes.
  const Ref<TkvCriticalSection> FPlayLock{new TkvCriticalSection};
  // FEventLock guards the end-of-media and seek-target bookkeeping (re-entered on one thread).
  const Ref<TkvCriticalSection> FEventLock{new TkvCriticalSection};
  Ref<IkvEventObj> FPlayingEvent;
  Ref<IkvEventObj> FInSeekingEvent;
  Ref<IkvEventObj> FWantSeekEvent;
  Ref<IkvEventObj> FWantResyncEvent;
  Ref<IkvEventObj> FWantEOFEvent;
  Ref<IkvEventObj> FWantExternalEOFEvent;
  Ref<IkvEventObj> FGraphRunningEvent;
  Ref<IkvEventObj> FDequeueEvent;
  std::atomic<bool> FDecodeThreadRunning{false};
  std::atomic<bool> FInOpenMedia{false};
  std::atomic<bool> FWantSeekTarget{false};
  bool FLockWantEOFEvent = false;
  std::atomic<int32_t> FLockPosInternal{0};
  std::atomic<int64_t> FWantPosition{-1};
  std::atomic<bool> FFlip{false};
  TkvVideoAlphaChannelMode FAlphaChannelMode = acmAuto;
  std::atomic<int32_t> FActualVolume{100};
  std::atomic<bool> FLockMute{false};
  std::atomic<bool> FMute{false};
  std::atomic<int32_t> FVolume{100};
  std::atomic<double> FVolumeFade{0};
  std::atomic<int64_t> FPosition{0};
  std::atomic<double> FPlaybackSpeed{1.0};
  std::atomic<double> FAudioPitch{1.0};
  std::atomic<double> FSemiToneOffset{0};
  std::atomic<TkvVideoPlayerState> FState{TkvVideoPlayerState::Stopped};
  std::atomic<TkvVideoPlayerState> FTruePlayState{TkvVideoPlayerState::Stopped};
  std::atomic<bool> FSeekLock{false};
  TOnGraphComplete FOnGraphComplete;
  // FFrameEventLock guards FOnFrameEventList (the owner changes it, renderer threads set them).
  std::mutex FFrameEventLock;
  std::vector<Ref<IkvEventObj>> FOnFrameEventList;
  Ref<IkvEventObj> FOnSeekTargetEvent;
  TkvSafeIntf<IkvSubpictureTexture> FSubpicTexture;
  // The DVD bookmark hand-over: a stream kept until the player is initialised, and the record
  // (with a copy of the clip properties) the decode thread takes when FWantDVDBookmarkEvent is
  // set. FDVDBookmarkLock guards the fields below it.
  const Ref<IkvEventObj> FWantDVDBookmarkEvent{new TkvEventObj(false)};
  const Ref<TkvCriticalSection> FDVDBookmarkLock{new TkvCriticalSection};
  std::unique_ptr<TMemoryStream> FWantDVDBookMark;
  bool FWantSetClipProps = false;
  TkvDVD_VM_Bookmark FWantDVDBookMarkLow;
  bool FWantSetClipPropsLow = false;
  std::unique_ptr<TkvDVDClipProps> FDVDSetClipPropsLow;
  // Where the pictures read from a DVD start another title or chapter (positions on the clock),
  // oldest first, and the place of the picture shown. The decode thread notes each change as it
  // reads a picture's packet; a reader takes the marks the last picture has reached as shown; at a
  // navigation change the marks of pictures flushed are dropped, those of pictures played out
  // are taken (a new time line may follow). FDVDPlaceLock guards the fields below it.
  struct TDVDPlace {
    int64_t Position = 0;
    int32_t Title = -1;  // -1: none known yet
    int32_t Chapter = -1;
  };
  void NoteDVDPlace(const AVPacket* Packet);
  void SettleDVDPlaces(bool Flushed);
  void ClearDVDPlaces();
  // The chapter on screen when the navigation machine has read on into a later chapter of the
  // same title; 0 otherwise (the machine's own chapter steps hold then).
  int32_t ShownChapterBehindTheMachine();
  std::mutex FDVDPlaceLock;
  std::deque<TDVDPlace> FDVDPlaceMarks;
  TDVDPlace FDVDShownPlace;
  TDVDPlace FDVDReadPlace;
  // The DVD's colour table last reported; the subpicture renderer gets it again with every new
  // subpicture stream (a stream change drops what was queued for the old one).
  std::mutex FDVDColorTableLock;
  bool FDVDColorTableValid = false;
  TkvDVD_PGC_ColorTableRGB FDVDColorTable{};
  // FDVDNotifyLock guards the two handlers: the decode thread looks at them, the main thread
  // and the opening thread set them.
  mutable std::mutex FDVDNotifyLock;
  TkvDVDBookmarkNotify FOnDVDNewSegment;
  TkvDVDProhibitedUOPSChangeNotify FOnDVDProhibitedUOPSChanged;
  // The fast seek's state (the owner's thread only).
  bool FInSeek = false;
  std::unique_ptr<TTimer> FSeekTimer;
  float FSeekSpeed = 0;
  int32_t FSeekCount = 0;
  uint32_t FSeekStart = 0;
  bool FSeekRewinding = false;
};
