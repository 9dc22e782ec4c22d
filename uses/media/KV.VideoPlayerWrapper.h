// The player object that every video, audio and DVD element owns: it keeps the playback
// settings (the DVD clip among them) while no media player exists, makes the player when a file
// or disc is opened and hands the settings on, converts positions between the elements' 100-ns
// units and the player's microseconds, holds a position or bookmark request made before the
// first frame and replays it at the open, and answers every query with a fixed default while
// there is no player. Its owner serialises calls.
#pragma once

#include <cstdint>
#include <memory>

#include "KV.Context.h"
#include "KV.DVDClipProps.h"
#include "KV.FFmpeg.Player.h"
#include "KV.VideoAlphaChannelTypes.h"
#include "System.Types.h"
#include "System.h"

class TkvBitmap;

// Events an element keeps for the media transport; the wrapper never raises them.
using TkvPositionChangedEvent = std::function<void(TObject* Sender, int64_t Position)>;
using TkvDVDDomainChangedEvent = std::function<void(TObject* Sender, TkvDVD_Domain Domain)>;
using TkvDVDUOPSChangeEvent = std::function<void(TObject* Sender, TkvDVD_UOPS ProhibitedUOPS)>;

enum TkvPlayerMediaType : uint8_t { pmtNone, pmtFile, pmtDVD };
class TkvVideoPlayerWrapper : public TObject {
 public:
  // Where the player goes once the media is open. Inside the class: the model spells its
  // presentation types with the same prefix.
  enum TvwPositionType : uint8_t { ptNone, ptGotoStart, ptPosition, ptBookMark };

  TkvVideoPlayerWrapper();
  ~TkvVideoPlayerWrapper() override;

  // A 100-ns value as the player's microseconds: v / 10 with halves to even; -1 stays -1.
  static int64_t ToPlayerTime(int64_t Value);

  // True when the file is open and the player initialised (not started). A MIDI file is
  // refused before any player is made; a file that cannot be opened frees the player. The
  // first frame is waited for, unless Deferred is given: then the caller waits on it (outside
  // its lock) and calls FirstFrameWaited.
  bool OpenFile(const String& FileName, TkvFirstFrameWait* Deferred = nullptr);
  // Drive is the folder that holds VIDEO_TS (a mount point, a disc folder). The player's
  // result; a failed open keeps the player. Deferred as for OpenFile.
  bool OpenDVD(const String& Drive, TkvFirstFrameWait* Deferred = nullptr);
  // The first frame of an open with Deferred came or was waited for long enough.
  void FirstFrameWaited() {
    if (FVideoPlayer2) FVideoPlayer2->EndOpenMedia();
  }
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
  // A DVD's chapters.
  void PlayPrev();
  void PlayNext();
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
  // The DVD element's clip; copied into each new player. Never nil.
  TkvDVDClipProps* DVDClipProps() const { return FDVDClipProps.get(); }
  const TkvDVDBookmarkNotify& OnDVDNewSegment() const { return FOnDVDNewSegment; }
  void SetOnDVDNewSegment(TkvDVDBookmarkNotify Value);
  const TkvDVDProhibitedUOPSChangeNotify& OnDVDProhibitedUOPSChange() const { return FOnDVDProhibitedUOPSChange; }
  void SetOnDVDProhibitedUOPSChange(TkvDVDProhibitedUOPSChangeNotify Value);
  // Kept for the element only.
  const TkvPositionChangedEvent& OnPositionChanged() const { return FOnPositionChanged; }
  void SetOnPositionChanged(TkvPositionChangedEvent Value) { FOnPositionChanged = std::move(Value); }
  const TkvDVDDomainChangedEvent& OnDomainChanged() const { return FOnDomainChanged; }
  void SetOnDomainChanged(TkvDVDDomainChangedEvent Value) { FOnDomainChanged = std::move(Value); }
  const TkvDVDUOPSChangeEvent& OnDVDUOPSChange() const { return FOnDVDUOPSChange; }
  void SetOnDVDUOPSChange(TkvDVDUOPSChangeEvent Value) { FOnDVDUOPSChange = std::move(Value); }
  // The stored flag is not reported: the read is always 0.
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
  // The DVD's subpicture (menu highlights, subtitles) on screen; nil without one.
  Ref<IkvSubpictureTexture> SubPicTexture() const;

  // The DVD's place and streams, through the player's DVD interfaces: 0 (or nothing done)
  // without a player or a DVD. Titles, chapters and angles count from 1, tracks from 0. The title
  // and chapter are those of the picture shown.
  int32_t DVDTitle() const;
  void SetDVDTitle(int32_t Value);
  int32_t DVDChapter() const;
  void SetDVDChapter(int32_t Value);
  int32_t DVDAngle() const;
  void SetDVDAngle(int32_t Value);
  int32_t DVDAudio() const;
  void SetDVDAudio(int32_t Value);
  int32_t DVDSubPicture() const;
  void SetDVDSubPicture(int32_t Value);
  int32_t DVDNumTitles() const;
  // Of the current title.
  int32_t DVDNumChapters() const;
  bool DVDSetTitle(int32_t Title);
  // Always 0 here: the player keeps no such codes.
  int32_t DVDUOPS() const { return 0; }
  int32_t DVDError() const { return 0; }
  int32_t DVDGetLocation() const { return 0; }
  // Where the DVD plays, as a bookmark stream the caller owns; nil without a DVD.
  std::unique_ptr<TMemoryStream> GetDVDBookMark();
  // Starts the DVD at the bookmark in Stream (the clip's angle and streams with it when
  // SetClipProps); held until the open without a player. False when refused or held; with a
  // player the player's answer.
  bool SetDVDBookMark(TMemoryStream* Stream, bool SetClipProps);

  // A DVD menu's input, in the picture's coordinates; the player's answer, false without one.
  bool KeyDown(uint16_t& Key, TShiftState Shift);
  bool MouseDown(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor);
  bool MouseMove(TShiftState Shift, TPointF Point, TCursor& Cursor);
  bool MouseUp(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor);

  Ref<IkvEventObj> CreateOnFrameEvent();
  void AddOnFrameEvent(const Ref<IkvEventObj>& Event);
  void RemOnFrameEvent(const Ref<IkvEventObj>& Event);

 private:
  void EnsurePlayer();
  void ApplySettings(TkvFFmpegPlayer& Player);
  void PrepareFirstFrame(TkvFirstFrameWait* Deferred);
  void ClearPositionRequest();
  IkvDVDInfo* DVDInfo() const { return FVideoPlayer2 ? FVideoPlayer2->DVDInfo() : nullptr; }
  IkvDVDPlayer* DVDPlayer() const { return FVideoPlayer2 ? FVideoPlayer2->DVDPlayer() : nullptr; }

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
  std::unique_ptr<TkvDVDClipProps> FDVDClipProps;
  uint32_t FDVDFPSFlag = 0;
  bool FLockMute = false;
  int32_t FVolume = 100;
  TOnGraphComplete FOnGraphComplete;
  TkvPositionChangedEvent FOnPositionChanged;
  TkvDVDDomainChangedEvent FOnDomainChanged;
  TkvDVDUOPSChangeEvent FOnDVDUOPSChange;
  TkvDVDBookmarkNotify FOnDVDNewSegment;
  TkvDVDProhibitedUOPSChangeNotify FOnDVDProhibitedUOPSChange;
  int64_t FLastPosition = 0;
  bool FLastGotoStart = false;
  std::unique_ptr<TMemoryStream> FLastDVDBookMark;
  TvwPositionType FPositionType = ptNone;
  bool FLastSetClipProps = false;
  bool FWantingFirstFrame = false;
};
