/*
 * Opening a file creates the decoder, hands its active streams to the three renderers and
 * publishes them for other threads; opening the readers then starts the codecs and derives the
 * frame timing, reading through the file where its duration cannot be relied on. Closing goes the
 * other way: the published view first, then codecs, streams and decoder, because the renderers
 * only borrow streams the decoder owns. The clip getters compute their answers from the stored
 * start and end on each call, and the setters re-derive the mode actually in force.
 */
#include "KV.FFmpeg.Player.h"

#include <algorithm>

#include "KV.MediaUtils.h"
#include "System.Math.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

// The renderers and clip properties exist from here until destruction, which is why the methods
// below use them without null checks; FDecoder, in contrast, may be null.
TkvFFmpegFileHandle::TkvFFmpegFileHandle()
    : FVideoRenderer(std::make_unique<TkvFFmpegPlayerVideoRenderer>()),
      FAudioRenderer(std::make_unique<TkvFFmpegPlayerAudioRenderer>()),
      FSubpicRenderer(std::make_unique<TkvFFmpegPlayerSubpictureRenderer>()),
      FDVDClipProps(std::make_unique<TkvDVDClipProps>()) {
  FVideoRenderer->SetName(u"Video");
  FAudioRenderer->SetName(u"Audio");
  FSubpicRenderer->SetName(u"Subpicture");
}

TkvFFmpegFileHandle::~TkvFFmpegFileHandle() {
  // A virtual call in a destructor runs this class's version, so an override's extra work has to
  // be done by the derived destructor.
  CloseFile();
  FVideoRenderer.reset();
  FAudioRenderer.reset();
  FSubpicRenderer.reset();
}

std::unique_ptr<TkvFFmpegFileHandle> TkvFFmpegFileHandle::OpenFile(const String& FileName, bool DisableAudio) {
  auto H = std::make_unique<TkvFFmpegFileHandle>();
  // Set before opening, because InitStreams selects the audio stream while the file opens.
  H->SetDisableAudio(DisableAudio);
  if (!H->OpenFile(FileName)) return nullptr;
  return H;
}

bool TkvFFmpegFileHandle::OpenFile(const String& FileName) {
  CloseFile();
  FDecoder = TkvFFmpegDecoder::Open(FileName);
  // InitStreams also refuses a file with neither video nor audio; closing again then drops the
  // decoder that had opened.
  if (!FDecoder || !InitStreams()) {
    CloseFile();
    return false;
  }
  return true;
}

void TkvFFmpegFileHandle::CloseFile() {
  // Nothing is published before the streams go with the decoder.
  {
    // The lock covers just the published fields and is released before the teardown: the stream
    // queries take the same non-recursive mutex.
    std::lock_guard<std::mutex> L(FStreamViewLock);
    FPublishedVideo = nullptr;
    FPublishedAudio = nullptr;
    FPublishedAudioFile = false;
  }
  // Codecs close while their streams still exist, and the renderers let go of the streams before
  // FDecoder.reset frees them.
  DeInitReader();
  FVideoRenderer->SetStream(nullptr);
  FAudioRenderer->SetStream(nullptr);
  FSubpicRenderer->SetStream(nullptr);
  FFileDuration = 0;
  FDecoder.reset();
  FFileName.clear();
}

bool TkvFFmpegFileHandle::InitStreams() {
  if (!FDecoder || (FDecoder->VideoStreamCount() == 0 && FDecoder->AudioStreamCount() == 0)) return false;
  FVideoRenderer->SafeStop();
  FAudioRenderer->SafeStop();
  FSubpicRenderer->SafeStop();
  FFileName = FDecoder->FileName();
  FAudioFile = FDecoder->AudioFile();
  // Exactly one of video and audio is primary; ActiveRenderer, and through it the timing, follows
  // this choice.
  FVideoRenderer->SetPrimary(!FAudioFile);
  FAudioRenderer->SetPrimary(FAudioFile);
  FSubpicRenderer->SetPrimary(false);
  FVideoRenderer->SetStream(FDecoder->ActiveVideoStream());
  // SelectAudioStream publishes again, but returns early when audio is disabled, so the video
  // stream has to be published here.
  PublishStreams();
  SelectAudioStream();
  SelectSubpictureStream();
  const int64_t D = FDecoder->Duration();
  // 0 stands for an unknown duration, which UpdateTiming takes as one reason to probe.
  FFileDuration = D == NoMediaTime ? 0 : D;
  // After a fresh open the readers are closed and InitReaderWithThreads does this later; here it
  // serves streams replaced under open readers.
  if (FReaderInited) UpdateTiming();
  return true;
}

void TkvFFmpegFileHandle::SelectAudioStream() {
  if (FDisableAudio || !FDecoder) return;
  FAudioRenderer->SetStream(FDecoder->ActiveAudioStream());
  // Published before the hook runs, so whatever the hook starts already finds the new stream in
  // the queries.
  PublishStreams();
  AudioStreamSelected();
}

void TkvFFmpegFileHandle::SelectSubpictureStream() {
  if (!FDecoder) return;
  FSubpicRenderer->SetStream(FDecoder->ActiveSubTitleStream());
  FSubpicRenderer->SetForcedOnly(FDecoder->ActiveSubTitleForcedOnly());
  SubpictureStreamSelected();
}

void TkvFFmpegFileHandle::UpdateStreams(bool Audio, bool Subpicture) {
  if (Audio) SelectAudioStream();
  if (Subpicture) SelectSubpictureStream();
}

bool TkvFFmpegFileHandle::InitReader() { return InitReaderWithThreads(0); }

bool TkvFFmpegFileHandle::InitInfoReader() {
  if (!InitReaderWithThreads(1)) return false;
  // Set last, because InitReaderWithThreads begins with DeInitReader, which clears it.
  FInfoReader = true;
  return true;
}

bool TkvFFmpegFileHandle::InitReaderWithThreads(int32_t Threads) {
  DeInitReader();
  FVideoRenderer->SetDecodeThreads(Threads);
  FAudioRenderer->SetDecodeThreads(Threads);
  FSubpicRenderer->SetDecodeThreads(Threads);
  if (FVideoRenderer->Stream()) FVideoRenderer->InitReader();
  if (FAudioRenderer->Stream()) FAudioRenderer->InitReader();
  // One working codec of the two is enough. A subpicture codec that fails to open, further down,
  // does not fail the whole.
  if (!FVideoRenderer->Valid() && !FAudioRenderer->Valid()) {
    DeInitReader();
    return false;
  }
  if (FSubpicRenderer->Stream()) FSubpicRenderer->InitReader();
  // FReaderInited follows the timing, so StartPos and EndPos begin clamping only when a probed
  // duration is in place.
  UpdateTiming();
  FReaderInited = true;
  return true;
}

void TkvFFmpegFileHandle::DeInitReader() {
  FFirstPictureTime = 0;
  FVideoRenderer->DeInitReader();
  FAudioRenderer->DeInitReader();
  FSubpicRenderer->DeInitReader();
  FReaderInited = false;
  FInfoReader = false;
}

// A reader made for information decodes on one thread: playback opens its decoders again.
bool TkvFFmpegFileHandle::InitReaderIfNeeded() { return (FReaderInited && !FInfoReader) || InitReader(); }

int32_t TkvFFmpegFileHandle::ReadFrame(AVPacket* Packet) {
  // Without a decoder callers see an ordinary end of file.
  return FDecoder ? FDecoder->ReadFrame(Packet) : AVERROR_EOF;
}

void TkvFFmpegFileHandle::WaitForSafeEvent() {
  for (TkvFFmpegPlayerBaseRenderer* R : {static_cast<TkvFFmpegPlayerBaseRenderer*>(FVideoRenderer.get()),
                                         static_cast<TkvFFmpegPlayerBaseRenderer*>(FAudioRenderer.get()),
                                         static_cast<TkvFFmpegPlayerBaseRenderer*>(FSubpicRenderer.get())})
    if (R->Valid()) R->WaitForSafeEvent();
}

// Clearing the positions turns the actual mode Off but keeps FPlayClipMode, which applies again
// once both positions are set.
void TkvFFmpegFileHandle::ResetClip() {
  FStartPos = -1;
  FEndPos = -1;
  FPausePos = -1;
  UpdateActualPlayClipMode();
}

// ---------------------------------------------------------------------------
// Streams
// ---------------------------------------------------------------------------

TkvFFmpegMediaType TkvFFmpegFileHandle::MediaType() const { return FDecoder ? FDecoder->MediaType() : fmtNone; }

void TkvFFmpegFileHandle::PublishStreams() {
  std::lock_guard<std::mutex> L(FStreamViewLock);
  FPublishedVideo = FVideoRenderer->Stream();
  FPublishedAudio = FAudioRenderer->Stream();
  FPublishedAudioFile = FAudioFile.load();
}

int32_t TkvFFmpegFileHandle::VideoStreamType() const {
  std::lock_guard<std::mutex> L(FStreamViewLock);
  return FPublishedVideo ? FPublishedVideo->codecpar->codec_id : 0;
}

int32_t TkvFFmpegFileHandle::AudioStreamType() const {
  std::lock_guard<std::mutex> L(FStreamViewLock);
  return FPublishedAudio ? FPublishedAudio->codecpar->codec_id : 0;
}

int32_t TkvFFmpegFileHandle::AudioStreamProfile() const {
  std::lock_guard<std::mutex> L(FStreamViewLock);
  // Shifted by one so that profile 0 differs from "no stream": AAC LC, 1 in FFmpeg, is answered as
  // 2.
  return FPublishedAudio ? FPublishedAudio->codecpar->profile + 1 : 0;
}

AVStream* TkvFFmpegFileHandle::ActiveStream() const {
  std::lock_guard<std::mutex> L(FStreamViewLock);
  // An audio file with a cover has both streams published, and the flag makes the audio one win.
  // The answer is null when nothing is published.
  return FPublishedAudioFile || !FPublishedVideo ? FPublishedAudio : FPublishedVideo;
}

TkvFFmpegPlayerBaseRenderer* TkvFFmpegFileHandle::ActiveRenderer() const {
  // Valid and primary are both required: if the primary renderer's codec did not open, the other
  // one does not step in and the answer is nullptr.
  if (FVideoRenderer->Valid() && FVideoRenderer->Primary()) return FVideoRenderer.get();
  if (FAudioRenderer->Valid() && FAudioRenderer->Primary()) return FAudioRenderer.get();
  return nullptr;
}

// ---------------------------------------------------------------------------
// Timing and duration
// ---------------------------------------------------------------------------

void TkvFFmpegFileHandle::UpdateTiming() {
  TkvFFmpegPlayerBaseRenderer* R = ActiveRenderer();
  if (!R) return;
  FGOPDelay = R->GOPDelay();
  FFrameDelay = R->FrameDelay();
  // The whole-millisecond delay below comes from this rate: 25 gives 40, 29.97 gives 33.
  FFrameRate = R->FrameRate();
  FFrameRateValid = R->FrameRateValid();
  // No rate (an audio file) is no frame length.
  FFrameDelayM = FFrameRate != 0 ? Round(1000.0 / FFrameRate) : 0;
  if (FDecoder) FDecoder->SetGOPDelay(FGOPDelay);
  // The pictures' own times, which the renderer judges them by, count from the file's start.
  const AVStream* V = FVideoRenderer->Stream();
  FFirstPictureTime = 0;
  // Only a plain file with video as the active renderer gets an origin. A start_time of 3600 at
  // 1/90000 is 40,000 microseconds, less the file's first-frame offset.
  if (R == FVideoRenderer.get() && V && V->start_time != AV_NOPTS_VALUE && MediaType() == fmtFile)
    FFirstPictureTime = std::max<int64_t>(StreamTimeToPosition(V->start_time, V), 0);

  const int32_t VideoType = VideoStreamType();
  // MPEG-1 video is probed even when a duration is known, animated images only when it is 0, and
  // other streams only when neither file nor stream gives one.
  const bool Probe = VideoType == AV_CODEC_ID_MPEG1VIDEO || (IsAnimatedImageCodec(VideoType) && FFileDuration == 0) ||
                     (FFileDuration == 0 && StreamDurationMicroseconds(ActiveStream()) == NoMediaTime);
  if (!Probe) return;
  // This result is dropped, since with StopAtFirst the duration comes back unchanged; what counts
  // is that the start has been read and decoded and the file rewound.
  ProbeDuration(ActiveStream(), FFileDuration, true);
  FFileDuration = ProbeDuration(ActiveStream(), FFileDuration, false);
  if (ActiveStream() && ActiveStream() == FVideoRenderer->Stream())
    FVideoRenderer->SetDuration(FFileDuration);
  else if (ActiveStream() && ActiveStream() == FAudioRenderer->Stream())
    FAudioRenderer->SetDuration(FFileDuration);
}

// Finds the latest end time among the packets of Stream. ADuration comes back unchanged if there
// is no stream, decoder, packet or matching renderer, or if the renderer cannot be initialised.
int64_t TkvFFmpegFileHandle::ProbeDuration(AVStream* Stream, int64_t ADuration, bool StopAtFirst) {
  if (!Stream || !FDecoder) return ADuration;
  TkvFFmpegPlayerBaseRenderer* R = nullptr;
  const bool IsVideo = Stream == FVideoRenderer->Stream();
  if (IsVideo)
    R = FVideoRenderer.get();
  else if (Stream == FAudioRenderer->Stream())
    R = FAudioRenderer.get();
  if (!R) return ADuration;
  AVPacket* Packet = av_packet_alloc();
  if (!Packet) return ADuration;
  int64_t Result = ADuration;
  if (R->InitRenderer()) {
    // Starting at the presumed end leaves only the tail to read; with ADuration 0 the whole file
    // is read.
    if (!StopAtFirst) FDecoder->SeekFile(ADuration, false);
    R->FlushQueueAndCodec();
    int64_t End = 0;
    bool Stop = false;
    while (!Stop) {
      const int32_t Rc = FDecoder->ReadFrame(Packet);
      if (Rc == AVERROR_EOF || Rc == -1) break;
      if (Rc < 0) break;
      if (Packet->stream_index != Stream->index) {
        av_packet_unref(Packet);
        continue;
      }
      if (!Packet->data && Packet->size == 0) break;
      // Packets arrive in decoding order, so the last one need not end last: times 0, 3, 1, 2 with
      // duration 1 give 1, 4, 4, 4.
      if (Packet->pts != AV_NOPTS_VALUE) End = std::max(End, Packet->pts + Packet->duration);
      if (StopAtFirst) {
        if (IsVideo) {
          TkvFPVRDecodeData D;
          if (FVideoRenderer->DecodePacket(Packet, D, false) && D.pts != AV_NOPTS_VALUE) {
            End = D.pts + D.pkt_duration;
            Stop = true;
          }
        } else {
          int32_t Len = 0, Res = 0;
          if (FAudioRenderer->DecodePacket(Packet, Len, Res) && FAudioRenderer->GetCurrentPTS() != AV_NOPTS_VALUE)
            End = FAudioRenderer->GetCurrentPTS() + FAudioRenderer->GetCurrentPKTDuration();
        }
      }
      av_packet_unref(Packet);
    }
    // An End of 900,000 at 1/90000 is 10,000,000 microseconds; with a first-frame offset of
    // 500,000 the result is 9,500,000.
    if (!StopAtFirst) Result = av_rescale_q(End, Stream->time_base, AV_TIME_BASE_Q) - FDecoder->FirstFrameOffset();
  }
  // Probing moved the shared read position, so the file goes back to its start and the codec drops
  // what it holds, also when InitRenderer failed.
  FDecoder->SeekFile(0, true);
  R->FlushQueueAndCodec();
  av_packet_free(&Packet);
  return Result;
}

int64_t TkvFFmpegFileHandle::StreamTimeToPosition(int64_t Time, const AVStream* Stream) const {
  const int64_t Offset = FDecoder ? FDecoder->FirstFrameOffset() : 0;
  // Time must be a real timestamp: UpdateTiming tests for AV_NOPTS_VALUE first. 270,000 at 1/90000
  // with an offset of 1,000,000 gives 2,000,000.
  return av_rescale_q(Time, Stream->time_base, AV_TIME_BASE_Q) - Offset;
}

// ---------------------------------------------------------------------------
// Clip range
// ---------------------------------------------------------------------------

int64_t TkvFFmpegFileHandle::StartPos() const {
  const int64_t S = FStartPos.load();
  // Only the answer changes, not the stored value, so the position counts again if a longer file
  // is opened.
  if (FReaderInited && S > FFileDuration.load()) return 0;
  return S;
}

int64_t TkvFFmpegFileHandle::EndPos() const {
  const int64_t E = FEndPos.load();
  // In a 10 s file, a start of 2 s with an end of 1 s, 12 s or -1 reads as an end of 10 s. With
  // both unset the answer stays -1.
  if (FReaderInited && (E < StartPos() || E > FFileDuration.load())) return FFileDuration.load();
  return E;
}

void TkvFFmpegFileHandle::SetStartPos(int64_t Value) {
  FStartPos = Value;
  if (FReaderInited && EndPos() < StartPos()) FEndPos = FFileDuration.load();
  UpdateActualPlayClipMode();
}

void TkvFFmpegFileHandle::SetEndPos(int64_t Value) {
  FEndPos = Value;
  // An end without a start means a clip from the beginning. The stored end is tested because
  // EndPos() could turn -1 into the duration; setting -1 leaves the start alone.
  if (FReaderInited && FEndPos.load() != -1 && (FStartPos.load() == -1 || EndPos() < StartPos())) FStartPos = 0;
  UpdateActualPlayClipMode();
}

void TkvFFmpegFileHandle::SetPlayClipMode(TkvVideoPlayerPlayClipMode Value) {
  FPlayClipMode = Value;
  UpdateActualPlayClipMode();
}

void TkvFFmpegFileHandle::SetActualPlayClipMode(TkvVideoPlayerPlayClipMode Value) {
  // DoPlayClipModeChanged runs on a real change only, though the setters above come through here
  // for each new value.
  if (FActualPlayClipMode.load() == Value) return;
  FActualPlayClipMode = Value;
  DoPlayClipModeChanged();
}

void TkvFFmpegFileHandle::UpdateActualPlayClipMode() {
  // The stored positions decide, not the clamped ones, and one that is unset is enough for Off.
  SetActualPlayClipMode(FStartPos.load() == -1 || FEndPos.load() == -1 ? TkvVideoPlayerPlayClipMode::Off
                                                                       : FPlayClipMode);
}

int64_t TkvFFmpegFileHandle::StartPosOffset() const {
  // ABMode answers 0 here, and Duration then gives the file's full length: it loops within the
  // file's own time line, whereas On makes the clip a time line of its own.
  return FActualPlayClipMode.load() == TkvVideoPlayerPlayClipMode::On ? StartPos() : 0;
}

int64_t TkvFFmpegFileHandle::Duration() const {
  // A clip from 2 s to 5 s of a 10 s file lasts 3 s when On and 10 s in ABMode.
  return FActualPlayClipMode.load() == TkvVideoPlayerPlayClipMode::On ? EndPos() - StartPos() : FFileDuration.load();
}

int64_t TkvFFmpegFileHandle::ActualStartPos() const {
  if (FActualPlayClipMode.load() == TkvVideoPlayerPlayClipMode::Off) return 0;
  // Unlike StartPosOffset this holds for On and ABMode alike. The min matters before the readers
  // open, when StartPos is not clamped.
  return std::min(StartPos(), FFileDuration.load());
}

int64_t TkvFFmpegFileHandle::ActualEndPos() const {
  if (FActualPlayClipMode.load() == TkvVideoPlayerPlayClipMode::Off) return FFileDuration.load();
  return std::min(EndPos(), FFileDuration.load());
}

void TkvFFmpegFileHandle::SetRepeating(bool Value) {
  // The exchange stores and compares in one step, so setting the same value again raises no
  // notice.
  if (FRepeating.exchange(Value) == Value) return;
  DoRepeatingChanged();
}

bool TkvFFmpegFileHandle::ActualRepeating() const {
  // ABMode repeats even with FRepeating off.
  return FActualPlayClipMode.load() == TkvVideoPlayerPlayClipMode::ABMode || FRepeating.load();
}
