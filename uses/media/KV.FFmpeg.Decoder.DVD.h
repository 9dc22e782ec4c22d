// TkvFFmpegDVDDecoder: plays a DVD-Video disc (a VIDEO_TS folder or image, opened by one of
// its ".ifo" names) with its navigation. It owns the volume and a navigation machine, and
// hands the sectors the machine delivers to FFmpeg 5.1's "mpeg" demuxer as one program stream
// through custom input callbacks; VOBU times are moved onto the current chain's time line.
// Navigation events halt reading as one pending state change that the player's decode thread
// takes (CheckState) and answers (UpdateState). The decoder and its machine are guarded by one
// re-entrant monitor: the input callbacks run inside ReadFrame and UpdateState, and the user
// interface calls in from its own thread. No exception crosses FFmpeg.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "KV.DVD.PlayerIntf.h"
#include "KV.DVD.VM.h"
#include "KV.DVD.h"
#include "KV.FFmpeg.Decoder.FileStream.h"

class TkvFFmpegDVDDecoder : public TkvFFmpegFileStreamDecoder,
                            public IkvDVDState,
                            public IkvDVDInfo,
                            public IkvDVDControl,
                            public IkvDVDPlayer {
 public:
  // What ReadStreamData answers while a state change is pending (FFmpeg never sees it).
  static constexpr int32_t kStateChangeCode = -999;

  TkvFFmpegDVDDecoder();
  ~TkvFFmpegDVDDecoder() override;

  // A decoder with FileName's disc open at its first chain with blocks, or nullptr.
  static std::unique_ptr<TkvFFmpegDVDDecoder> Open(const String& FileName);

  // Not counted: the owner deletes the decoder.
  int32_t _AddRef() noexcept override { return -1; }
  int32_t _Release() noexcept override { return -1; }

  bool OpenFile(const String& FileName) override;
  bool OpenInput(const String& FileName) override;
  void ScanStreams() override;
  bool OpenDVD(const String& FileName);
  void CloseDVD();

  // The custom input: one sector per read (AVERROR_BUFFER_TOO_SMALL under 2048 bytes).
  virtual int32_t ReadStreamData(uint8_t* Buffer, int32_t Size);
  virtual int64_t SeekStreamData(int64_t Offset, int32_t Whence);

  static int64_t FrameTimeToPTS(int64_t FrameTime) { return FrameTime * 90000 / 1000000; }
  static int64_t PTSToFrameTime(int64_t PTS) { return PTS * 1000000 / 90000; }

  bool IsSafeToSeek() override;
  int64_t Duration() override;
  AVStream* ActiveAudioStream() override;
  AVStream* ActiveSubTitleStream() override;
  bool ActiveSubTitleForcedOnly() override;
  bool PersistVideoProperties() override { return true; }
  void SetInProgressSeek(bool Value) override;

  TkvDVD_VM* VM() const { return FVM.get(); }
  TkvDVDVideo* DVD() const { return FDVD.get(); }

  // IkvDVDState
  bool CheckState(TkvFFmpegDecoderStateChangeInfo& Info) override;
  void UpdateState(const TkvFFmpegDecoderStateChangeInfo& Info, const std::function<bool()>& StateChangedCallBack,
                   const std::function<void(bool, bool)>& StreamChangedCallBack) override;

  // IkvDVDInfo
  bool GetCurrentUOPS(TkvDVD_UOPS& ProhibitedUOPs) override;
  bool GetCurrentTitleInfo(int32_t& TitleNum, int32_t& ChapterNum) override;
  bool GetTitleCount(int32_t& TitleCount) override;
  bool GetTitleChapterCount(int32_t TitleNum, int32_t& ChapterCount) override;
  int32_t GetCurrentAngle() override;
  TkvDVD_VM_AudioTracks GetCurrentAudioInfo() override;
  bool GetAudioTrack(int32_t& ActiveTrackIndex, int32_t& TrackCount) override;
  TkvDVD_VM_SubpicTracksInfo GetCurrentSubpicInfo() override;
  bool GetSubPicTrack(int32_t& ActiveTrackIndex, int32_t& TrackCount) override;
  TSize GetCurrentStorageResolution() override;
  TkvDVD_VM_Position GetCurrentPos() override;

  // IkvDVDControl
  bool SelectRelativeButton(TDVDRelativeButton buttonDir) override;
  bool ActivateButton() override;
  bool ActivateAtPosition(TPoint point) override;
  bool SelectAtPosition(TPoint point) override;

  // IkvDVDPlayer
  void Lock() override { FLock.lock(); }
  void Unlock() override { FLock.unlock(); }
  void PopupMenuPos_Reset() override;
  bool PopupMenuPos_Valid() override;
  String GetDiscID() override;
  bool CanGetBookmark() override;
  bool GetBookmark(TkvDVD_VM_Bookmark& Bookmark) override;
  bool SetBookmark(const TkvDVD_VM_Bookmark& Bookmark) override;
  void ResetPlayer() override;
  bool DVDShowMenu(TkvDVD_VM_MenuID MenuID) override;
  bool DVDSetChapter(int32_t Chapter) override;
  bool DVDSetTitle(int32_t TitleNum) override;
  bool DVDSetAngle(int32_t AngleNum) override;
  void SetDVDAudioByPhysIndex(int32_t PhysicalIndex) override;
  void SetDVDAudioByTrack(int32_t TrackIndex) override;
  void SetDVDSubpictureByChannelIndex(int32_t ChannelIndex) override;
  void SetDVDSubpictureByTrack(int32_t TrackIndex) override;
  void SetDVDSubpictureForcedOnly(bool Value) override;
  void ForceEndPGC() override;
  bool DVDNextChapter() override;
  bool DVDPrevChapter() override;
  bool KeyDown(uint16_t& Key, TShiftState Shift) override;
  bool MouseDown(TMouseButton Button, TShiftState Shift, TPointF pt, TCursor& Cursor) override;
  bool MouseMove(TShiftState Shift, TPointF pt, TCursor& Cursor) override;
  bool MouseUp(TMouseButton Button, TShiftState Shift, TPointF pt, TCursor& Cursor) override;

 protected:
  bool DoSeekFile(int64_t Pos, bool Force) override;
  int32_t DoReadFrame(AVPacket* Packet) override;

 private:
  using TLock = std::lock_guard<std::recursive_mutex>;

  void RunToFirstChain();
  void TakeChainChange(const uint8_t* Payload);
  bool CreateFormatContext();
  int32_t StateChangeResult(uint8_t* Buffer, int32_t Size);
  bool ControlAllowed() const;
  void WakeDecodeThread();
  void ResetVOBUInfos();

  String FOpenedFilename;
  // FLock guards everything below and the machine.
  std::recursive_mutex FLock;
  std::unique_ptr<TkvDVDVideo> FDVD;
  std::unique_ptr<TkvDVD_VM> FVM;
  int32_t FDVDAudioID = 0;
  int32_t FDVDSubPicID = 0;
  bool FDVDSubPicForcedOnly = false;
  TSize FCurStorageRes;
  bool FInButtonMenu = false;
  int32_t FCurFrameStillTime = 0;
  int64_t FJumpedTime = 0;
  int64_t FPGCDuration = 0;
  bool FProbing = false;
  int64_t FProbeBlock = 0;
  TkvDVD_VM_PGC_Blocks_Layout FProbeLayout;
  TkvFFmpegDVDDecoderStateChangeType FStateChangeFlag = TkvFFmpegDVDDecoderStateChangeType::None;
  TkvDVD_PGC_ColorTableRGB FStateChangeCLUT{};
  TkvDVD_VM_HilightState FStateChangeBtn;
  TkvDVD_UOPS FStateChangeUOPS;
  int64_t FLastFramePTS = 0;
  int64_t FCurPGCAVPackCount = 0;
  TkvDVD_VM_Position FPopupMenuPos;
  std::map<uint32_t, TkvFFmpegDVDDecoderVOBUInfo> FPendingVOBUInfos;
  TkvFFmpegDVDDecoderVOBUInfo FPrevVOBUInfo;
  TkvFFmpegDVDDecoderVOBUInfo FNextVOBUInfo;
  int64_t FFramePTSOffset = 0;
  // A scrambled data pack was met while probing: the open fails with one log line.
  bool FScrambled = false;
};
