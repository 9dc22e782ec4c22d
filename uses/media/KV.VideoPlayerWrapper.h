// The player object that every video and audio element owns: it keeps the playback settings
// while no media player exists, makes the player when a file is opened and hands the settings
// on, converts positions between the elements' 100-ns units and the player's microseconds,
// holds a position request made before the first frame and replays it at the open, and answers
// every query with a fixed default while there is no player. Its owner serialises calls.
#pragma once

#include <cstdint>
#include <memory>

#include "KV.Context.h"
#include "KV.FFmpeg.Player.h"
#include "KV.VideoAlphaChannelTypes.h"
#include "System.Types.h"
#include "System.h"

class TkvBitmap;

enum TkvPlayerMediaType : uint8_t { pmtNone, pmtFile, pmtDVD };
enum TvwPositionType : uint8_t { ptNone, ptGotoStart, ptPosition, ptBookMark };

class TkvVideoPlayerWrapper : public TObject {
 public:
  TkvVideoPlayerWrapper();
  ~TkvVideoPlayerWrapper() override;

  // A 100-ns value as the player's microseconds: v / 10 with halves to even; -1 stays -1.
  static int64_t ToPlayerTime(int64_t Value);

  // True when the file is open and the player initialised (not started). A MIDI file is
  // refused before any player is made; a file that cannot be opened frees the player.
  bool OpenFile(const String& FileName);
  // Closes the media; the player object stays for the next open.
  void Stop();
  bool ValidPlayer() const { return FVideoPlayer2 && FVideoPlayer2->ValidPlayer(); }
  bool ValidDVDPlayer() const { return FVideoPlayer2 != nullptr; }
  TkvPlayerMediaType MediaType() const { return ValidPlayer() ? pmtFile : pmtNone; }
  // Forwarded: the player lets its textures go and remembers its position; it makes them again
  // and seeks back.
  void DeviceLost() {
    if (FVideoPlayer2) FVideoPlayer2->DeviceLost();
  }
  void DeviceChanged() {
    if (FVideoPlayer2) FVideoPlayer2->DeviceChanged();
  }
  const Ref<IkvContext>& Context() const { return FContext; }
  void SetContext(const Ref<IkvContext>& Value);

  // Transport: nothing without a player.
  void Play();
  // True pauses, false plays on.
  void Pause(bool Flag);
  void ProgressStart();
  void ProgressEnd();
  bool SeekStart(bool Rewinding, bool Grouped);
  void SeekEnd();
  void StepToNextFrame();
  void GotoStart();
  int64_t Position() const;
  void SetPosition(int64_t Value);
  int32_t TrySetPosition(int64_t Value);
  bool IsEOF() const;
  void SetEOF(bool Value);
  bool InSeek() const { return FVideoPlayer2 && FVideoPlayer2->InSeek(); }

  // Settings: kept here, and copied into a player at once.
  TkvVideoAlphaChannelMode AlphaChannelMode() const { return FAlphaChannelMode; }
  void SetAlphaChannelMode(TkvVideoAlphaChannelMode Value);
  TkvVideoPlayerPlayClipMode PlayClipMode() const { return FPlayClipMode; }
  void SetPlayClipMode(TkvVideoPlayerPlayClipMode Value);
  bool PlayClip() const { return FPlayClip; }
  void SetPlayClip(bool Value);
  int64_t StartPos() const { return FStartPos; }
  void SetStartPos(int64_t Value);
  int64_t EndPos() const { return FEndPos; }
  void SetEndPos(int64_t Value);
  int64_t PausePos() const { return FPausePos; }
  void SetPausePos(int64_t Value);
  bool Repeating() const { return FRepeating; }
  void SetRepeating(bool Value);
  bool LockMute() const { return FLockMute; }
  void SetLockMute(bool Value);
  int32_t Volume() const { return FVolume; }
  void SetVolume(int32_t Value);
  const TOnGraphComplete& OnGraphComplete() const { return FOnGraphComplete; }
  void SetOnGraphComplete(TOnGraphComplete Value);
  uint32_t DVDFPSFlag() const { return 0; }
  void SetDVDFPSFlag(uint32_t Value) { FDVDFPSFlag = Value; }

  // Stream codec types recorded at the open; -1 not known.
  int32_t vStreamType() const { return FvStreamType; }
  int32_t aStreamType() const { return FaStreamType; }
  int32_t aStreamProfile() const { return FaStreamProfile; }

  // Queries, with their defaults without a player.
  Ref<IkvTexture> Texture();
  int32_t FrameCounter() const;
  int32_t VideoWidth() const;
  int32_t VideoHeight() const;
  TPointF VideoStretch() const;
  float FramesPerSec() const;
  bool PreMultiplied() const;
  bool UsingAlpha() const;
  TkvVideoPlayerState State() const;
  int64_t FileDuration() const;
  int64_t Duration() const;
  TkvFFmpegDecoder* DecoderObj() const { return FVideoPlayer2 ? FVideoPlayer2->Decoder() : nullptr; }
  TkvFFmpegPlayer* PlayerObj() const { return FVideoPlayer2.get(); }
  bool GetCurrentBitmap(TkvBitmap* Bitmap, bool AlphaRasterize);
  int32_t LastResult() const { return 0; }

  Ref<IkvEventObj> CreateOnFrameEvent();
  void AddOnFrameEvent(const Ref<IkvEventObj>& Event);
  void RemOnFrameEvent(const Ref<IkvEventObj>& Event);

 private:
  void EnsurePlayer();
  void ApplySettings(TkvFFmpegPlayer& Player);
  void PrepareFirstFrame();
  void ClearPositionRequest();

  std::unique_ptr<TkvFFmpegPlayer> FVideoPlayer2;
  Ref<IkvContext> FContext;
  TkvVideoAlphaChannelMode FAlphaChannelMode = acmAuto;
  int32_t FvStreamType = -1;
  int32_t FaStreamType = -1;
  int32_t FaStreamProfile = -1;
  TkvVideoPlayerPlayClipMode FPlayClipMode = TkvVideoPlayerPlayClipMode::Off;
  bool FPlayClip = false;
  int64_t FStartPos = 0;
  int64_t FEndPos = 0;
  int64_t FPausePos = -1;
  bool FRepeating = false;
  uint32_t FDVDFPSFlag = 0;
  bool FLockMute = false;
  int32_t FVolume = 100;
  TOnGraphComplete FOnGraphComplete;
  int64_t FLastPosition = 0;
  bool FLastGotoStart = false;
  TvwPositionType FPositionType = ptNone;
  bool FWantingFirstFrame = false;
};
