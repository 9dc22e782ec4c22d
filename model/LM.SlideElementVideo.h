// A video file shown by an element; the base of audio and build-video resources. Playing,
// poster frames and storage join with the item that builds the kind; here are the persistent
// facts of the clip.
#pragma once

#include "KV.Thread.Queue.h"
#include "KV.VideoAlphaChannelTypes.h"
#include "KV.VideoPlayerWrapper.h"
#include "LM.SlideElementImage.h"

class TkvDVDListBase;

class TkvVideoResource : public TkvImageResource {
 public:
  // Of type rtVideo.
  TkvVideoResource();

  // Every getter and setter runs under the resource lock. Positions are in 100-ns units, -1
  // for none.
  // A different clip start, clip end or poster-frame position leaves the resource unprepared
  // and stales both hashes.
  int64_t StartPos();
  void SetStartPos(int64_t Value);
  int64_t EndPos();
  void SetEndPos(int64_t Value);
  int64_t PosterFramePos();
  void SetPosterFramePos(int64_t Value);
  // The stored length of the whole media when the start or the end is -1, else the clip's.
  int64_t Duration();
  void SetDuration(int64_t Value);
  bool Repeating();
  void SetRepeating(bool Value);
  bool Interactive();
  void SetInteractive(bool Value);
  int32_t vStreamCount();
  void SetvStreamCount(int32_t Value);
  int32_t aStreamCount();
  void SetaStreamCount(int32_t Value);
  // Codec types, -1 when not known.
  int32_t vStreamType();
  void SetvStreamType(int32_t Value);
  int32_t aStreamType();
  void SetaStreamType(int32_t Value);
  int32_t aStreamProfile();
  void SetaStreamProfile(int32_t Value);
  // 0 to 100.
  int32_t Volume();
  void SetVolume(int32_t Value);
  bool Mute();
  void SetMute(bool Value);
  TkvTriState RepeatingType();
  void SetRepeatingType(TkvTriState Value);
  // A different mode stales the resource hash.
  TkvVideoAlphaChannelMode AlphaChannelMode();
  void SetAlphaChannelMode(TkvVideoAlphaChannelMode Value);

  // The stored size with the alpha half left out: the width halved (integer division) for
  // side-by-side alpha, the height for top-to-bottom alpha.
  int32_t Width() override;
  int32_t Height() override;

  using TkvImageResource::AssignTo;
  // The image part, then the painter's mute, volume and repeat type become the resource's.
  void AssignTo(TkvElementPainter* Painter) override;

  // --- Content, sharing and copying ---------------------------------------------------------
  // The image part, then the clip start, end and poster-frame position (8 bytes each), the
  // repeat flag (1 byte) and the alpha mode (1 byte) unless it is automatic.
  void UpdateResourceHash(uint32_t& Hash) override;
  // The image part, then start, end, the repeat and interactive flags and the alpha mode on the
  // same rule.
  void UpdateDataHash(uint32_t& Hash) override;
  // The data hash and the painter's type: a background and a foreground painter of one video
  // never share a running player.
  uint32_t PainterDataHash(TkvElementPainter* Painter) override;
  TkvPlayBackAttributes PlayBackAttributes() const override;
  // An audio stream, a volume above 0 and not muted.
  bool HasAudio() override;
  // An animated picture (GIF or APNG) with a length above 0.
  bool IsAnimatedType();
  using TkvImageResource::Assign;
  // With both locked: the image part, then every field of another video resource.
  void Assign(TkvShowResource* Src) override;
  // The image part, then the clip columns of the kind's row (the volume, mute and repeat type
  // only from a media-library row). A start below -1 reads as 0; an end below -1 clears both.
  void Assign(TlmFileMgr* FileMgr, const std::vector<TkvDataSet*>& Src, bool MediaData, TkvSQLiteDB* DB,
              const String& MediaPath, const String& MediaPathAlt) override;
  // Video data for the controller of this resource (nil without one), with ADataHash.
  TkvShowResourceData* CreateResourceData(uint32_t ADataHash) override;

  // --- Writing rows -------------------------------------------------------------------------
  // The image part, then the columns Assign reads into the same row: the sound settings (the
  // painter's, else the resource's) only into a media-library row; a DVD's clip into its row
  // sets and its still picture into the kind's "thumbnail".
  void AssignTo(const std::vector<TkvDataSet*>& Dest, bool MediaData, TkvSQLiteDB* DB,
                TkvElementPainter* Painter) override;

  // --- DVD clips ----------------------------------------------------------------------------
  // The part of a disc a DVD element plays; a disc uid marks a DVD clip. Never nil; read and
  // changed under the resource lock.
  TkvDVDClipProps* DVDClipProps() const { return FDVDClipProps.get(); }
  bool IsDVDClip();
  // Dest becomes a copy of the clip, under the resource lock.
  void GetDVDClipProps(TkvDVDClipProps& Dest);
  // The still picture of a DVD clip, copied out (empty when there is none) or in (nil clears
  // it), under the resource lock.
  void GetDVDPosterFrame(TkvBitmap& Bitmap);
  void SetDVDPosterFrame(TkvBitmap* Bitmap);

 private:
  // Guarded by the resource lock.
  int64_t FStartPos = -1;
  int64_t FEndPos = -1;
  int64_t FPosterFramePos = -1;
  int64_t FDuration = 0;
  bool FRepeating = false;
  bool FInteractive = false;
  int32_t FvStreamCount = 0;
  int32_t FaStreamCount = 0;
  int32_t FvStreamType = -1;
  int32_t FaStreamType = -1;
  int32_t FaStreamProfile = -1;
  int32_t FVolume = 100;
  bool FMute = false;
  TkvTriState FRepeatingType = tsAutomatic;
  TkvVideoAlphaChannelMode FAlphaChannelMode = acmAuto;

  // Stores a clip position; a different one unprepares and stales both hashes.
  void SetClipPosition(int64_t& Field, int64_t Value);
  // Under the resource lock: a DVD's clip and still picture from the row sets; other kinds
  // keep no still picture.
  void ReadDVDColumns(const std::vector<TkvDataSet*>& Src, bool MediaData);

  // Guarded by the resource lock; owned.
  const std::unique_ptr<TkvDVDClipProps> FDVDClipProps = std::make_unique<TkvDVDClipProps>();
  const std::unique_ptr<TkvBitmap> FDVDPosterFrame = TkvBitmap::CreateBitmap(btSafe);
};

// The run-time half of a video, audio or build-video element on one controller. In the
// editor's static views, previews, fold-back outputs and thumbnails it shows the media's poster
// frame; on live outputs, in the interactive preview and while an editor plays it, it drives a
// player whose current frame is the texture. Releasing it stops the player later on one
// process-wide queue thread, so no caller waits for the player's threads; a data prepared again
// before that cancels the stop and opens the media again on the same player.
class TkvVideoResourceData : public TkvImageResourceDataBase {
 public:
  explicit TkvVideoResourceData(const Ref<IkvShowResourceDataList>& Owner);
  // Cancels a queued stop, drops the textures and frees the player.
  ~TkvVideoResourceData() override;

  TkvVideoPlayerWrapper* VideoPlayer() const { return FVideoPlayer.get(); }
  // The process's queue of delayed stops (a full one makes a release wait for room), made on
  // first use.
  static TkvThreadQueue* DelayedFreeQueue();
  // The player is not stopped.
  bool PlayerActive();
  // The controller plays media here: its interactive preview, a live output, the preview
  // editor, or the editor while the player runs.
  bool KeepsPlayer();

  // The clip facts live in the player wrapper.
  int64_t StartPos();
  void SetStartPos(int64_t Value);
  int64_t EndPos();
  void SetEndPos(int64_t Value);
  virtual bool Repeating();
  virtual void SetRepeating(bool Value);
  bool PlayClip();
  void SetPlayClip(bool Value);
  int64_t FileDuration();
  bool UsingAlpha();
  TkvVideoAlphaChannelMode AlphaChannelMode();
  int32_t vStreamType();
  int32_t aStreamType();
  int32_t aStreamProfile();
  void SetStreamTypes(int32_t V, int32_t A, int32_t AProfile);
  // The media file the data opens or takes its poster frame of (under the data lock).
  String FileName();

  // --- Render data --------------------------------------------------------------------------
  void DeviceLost() override;
  void DeviceChanged() override;
  // While the player runs its current frame (under the data lock), else the poster frame.
  Ref<IkvTexture> Texture() override;
  bool SupportsResize() override;
  // With a player: opens the media (the clip only on a live output) and pauses on its first
  // frame unless the data plays. Else the poster frame: an audio element in the editor shows
  // the controller's audio icon, everything else the cached frame of the media.
  bool Prepare(bool Flag, TkvSlideElement* Element, TkvShowResource* Resource) override;
  // Drops the textures at once and queues the player's stop.
  void UnPrepare() override;
  int32_t Width() override;
  int32_t Height() override;
  bool Transparent() override;
  // Extended by the player's position when that is not 0.
  uint32_t HotDataHash() override;
  // The player's frame number while it plays or pauses before its end, else -1.
  int32_t FrameCounter() override;
  TkvPlayBackAttributes PlayBackAttributes() override;
  int64_t Duration() override;
  int64_t Progress() override;
  void SetProgress(int64_t Value) override;

  // --- Playback -----------------------------------------------------------------------------
  void Stop() override;
  // Flag 1 keeps the player muted.
  void Play(uint8_t Flags) override;
  // Flags 2, 8 or 16 pause; others leave the media running muted. In the editor it stops.
  void Pause(uint8_t Flags) override;
  void ProgressStart() override;
  void ProgressEnd() override;
  void PlayPrev() override;
  void PlayNext() override;
  bool SeekStart(bool Rewinding) override;
  void SeekEnd() override;
  void GotoStart() override;
  void SetAtEndOfSlide() override;
  void VolumeChanged() override;

  // --- Focus and input ----------------------------------------------------------------------
  bool CanFocus() override { return false; }
  bool CanDBLClickFocus() override { return Prepared(); }
  bool WantDBLClick() override { return false; }
  // A focused video plays in the editor.
  void FocusChanged(bool Focused) override;
  void HiddenChanged() override;
  // In the editor, outside the preview mode, a video that plays stops.
  void StopMediaPreview() override;
  bool KeyDown(uint16_t& Key, TShiftState Shift) override;
  bool MouseDown(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor) override;
  bool MouseMove(TShiftState Shift, TPointF Point, TCursor& Cursor) override;
  bool MouseUp(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor) override;

  // --- Copying ------------------------------------------------------------------------------
  using TkvImageResourceDataBase::Assign;
  void Assign(TkvShowResourceData* Src) override;
  void Assign(TkvShowResource* Src) override;

  // --- DVD clips ----------------------------------------------------------------------------
  // The optical-drive list a DVD clip's disc is looked for in: the process's list unless one
  // was set (nil goes back to it). Folders and disc images stand in for drives in such a list.
  static TkvDVDListBase* DVDList();
  static void SetDVDList(TkvDVDListBase* List);
  // The clip the data plays is the wrapper's; a disc uid marks a DVD clip.
  bool IsDVDClip();
  // The player has a disc open.
  bool PlaysDVD();
  // Where the disc plays, as a stream the caller owns; nil without a disc.
  std::unique_ptr<TMemoryStream> GetDVDBookMark();
  // The disc goes to the bookmark in Stream (with the clip's angle and streams when
  // SetClipProps); the player's answer.
  bool SetDVDBookMark(TMemoryStream* Stream, bool SetClipProps);
  // While the player runs, the disc's sub-picture on screen (menu highlights, subtitles),
  // under the data lock; else none.
  Ref<IkvTexture> SubPicTexture() override;

 private:
  // Opens the media on the player (PlayClip: only the clip between start and end).
  void OpenPlayer(bool APlayClip);
  // Run by the delayed-stop queue.
  void ClosePlayer();
  // Cancels a queued stop; waits when it is running.
  void DisconnectDelayedFree();
  // The end of the media, on the player's decode thread: what the controller does then comes
  // back to this data (GotoStart, SetAtEndOfSlide).
  void DoGraphComplete(TObject* Sender, int64_t ADuration, bool& DoDefault) override;
  // The data lock for GotoStart and SetAtEndOfSlide. On a decode thread reporting an end of
  // media (this data's or another's) it is not waited for while a stop or an open holds it: that
  // waits for this data's decode thread. False when not taken.
  bool LockForPlayerCall();

  const std::unique_ptr<TkvVideoPlayerWrapper> FVideoPlayer;
  // FHandleLock guards FThreadQueueHandle.
  std::mutex FHandleLock;
  Ref<IkvThreadQueueHandle> FThreadQueueHandle;
  std::atomic<bool> FOpen{false};
  // Stops of the player under way, opens too (each counted before it takes the data lock).
  std::atomic<int32_t> FStopping{0};
  // Opens and closes of the player so far (changed under the data lock): an open that waits
  // for its first frame without the lock finds out whether another came in between.
  std::atomic<uint32_t> FOpenCount{0};
  // Guarded by the data lock.
  TkvVideoAlphaChannelMode FAlphaChannelMode = acmAuto;
  String FFileName;
  String FUID;
  int32_t FvStreamType = -1;
  int32_t FaStreamType = -1;
  int32_t FaStreamProfile = -1;
};
