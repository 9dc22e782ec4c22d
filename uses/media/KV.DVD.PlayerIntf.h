// What the media player and the DVD decoder say to each other: the state changes the decoder
// reports while a disc plays, the presentation times of a VOBU, the relative button moves,
// the player's two DVD notifications and the decoder's four interfaces (state, information,
// button control and navigation). The decoder does not count references to them: it is owned
// and freed by the player, and a Ref<> to one of them is held only while it lives.
#pragma once

#include <cstdint>
#include <functional>

#include "KV.DVD.BaseTypes.h"
#include "KV.DVD.PGCTypes.h"
#include "KV.DVD.VM.Types.h"
#include "System.Types.h"
#include "System.UITypes.h"
#include "System.h"

enum class TkvFFmpegDVDDecoderStateChangeType : uint8_t {
  None,
  StateChanged,
  Hop,
  AudioChanged,
  StillWait,
  NavWait,
  Jump,
  CellChange,
  SubTitleChanged,
  CLUTChanged,
  ButtonChanged,
  UOPSChanged,
};

struct TkvFFmpegDecoderStateChangeInfo {
  TkvFFmpegDVDDecoderStateChangeType State = TkvFFmpegDVDDecoderStateChangeType::None;
  // The player lets its renderers finish what is queued.
  bool WaitSync = false;
  // The player flushes its renderers.
  bool HopFlush = false;
  bool SetProgress = false;
  // Microseconds.
  int64_t SetProgressValue = 0;
  // Milliseconds; 0xFFFFFFFF for an endless still.
  uint32_t StillTimeMS = 0;
  bool SetCLUT = false;
  TkvDVD_PGC_ColorTableRGB SetCLUTValue{};
  bool SetButton = false;
  TkvDVD_VM_HilightState SetButtonValue;
  bool UOPSChanged = false;
  TkvDVD_UOPS UOPSChangedValue;
  // Set by the player when it abandoned a wait.
  bool NavWaitAborted = false;
  bool InButtonMenu = false;
};

struct TkvFFmpegDVDDecoderVOBUInfo {
  // The VOBU's presentation start and end as its PCI gives them, 90 kHz.
  int64_t StartPTS = 0;
  int64_t EndPTS = 0;
  // Added to the VOBU's presentation times to put them on the chain's time line.
  int64_t PTSOffset = 0;
};

enum TDVDRelativeButton : uint8_t {
  DVD_Relative_INVALID_0,
  DVD_Relative_Upper,
  DVD_Relative_Lower,
  DVD_Relative_Left,
  DVD_Relative_Right,
};

using TkvDVDBookmarkNotify = std::function<void(TObject* Sender, const TkvDVD_VM_Bookmark& SegmentBookmark)>;
using TkvDVDProhibitedUOPSChangeNotify = std::function<void(TObject* Sender, TkvDVD_UOPS ProhibitedUOPS)>;

class IkvDVDState : public virtual IInterface {
 public:
  // The pending state change; false when there is none. It stays pending until UpdateState.
  virtual bool CheckState(TkvFFmpegDecoderStateChangeInfo& Info) = 0;
  // Acts on the pending change as the player answered it, then clears it.
  virtual void UpdateState(const TkvFFmpegDecoderStateChangeInfo& Info,
                           const std::function<bool()>& StateChangedCallBack,
                           const std::function<void(bool, bool)>& StreamChangedCallBack) = 0;
};

class IkvDVDInfo : public virtual IInterface {
 public:
  virtual bool GetCurrentUOPS(TkvDVD_UOPS& ProhibitedUOPs) = 0;
  virtual bool GetCurrentTitleInfo(int32_t& TitleNum, int32_t& ChapterNum) = 0;
  virtual bool GetTitleCount(int32_t& TitleCount) = 0;
  virtual bool GetTitleChapterCount(int32_t TitleNum, int32_t& ChapterCount) = 0;
  virtual int32_t GetCurrentAngle() = 0;
  virtual TkvDVD_VM_AudioTracks GetCurrentAudioInfo() = 0;
  virtual bool GetAudioTrack(int32_t& ActiveTrackIndex, int32_t& TrackCount) = 0;
  virtual TkvDVD_VM_SubpicTracksInfo GetCurrentSubpicInfo() = 0;
  virtual bool GetSubPicTrack(int32_t& ActiveTrackIndex, int32_t& TrackCount) = 0;
  virtual TSize GetCurrentStorageResolution() = 0;
  virtual TkvDVD_VM_Position GetCurrentPos() = 0;
};

class IkvDVDControl : public virtual IInterface {
 public:
  virtual bool SelectRelativeButton(TDVDRelativeButton buttonDir) = 0;
  virtual bool ActivateButton() = 0;
  virtual bool ActivateAtPosition(TPoint point) = 0;
  virtual bool SelectAtPosition(TPoint point) = 0;
};

class IkvDVDPlayer : public virtual IInterface {
 public:
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  virtual void PopupMenuPos_Reset() = 0;
  virtual bool PopupMenuPos_Valid() = 0;
  virtual String GetDiscID() = 0;
  virtual bool CanGetBookmark() = 0;
  virtual bool GetBookmark(TkvDVD_VM_Bookmark& Bookmark) = 0;
  virtual bool SetBookmark(const TkvDVD_VM_Bookmark& Bookmark) = 0;
  virtual void ResetPlayer() = 0;
  virtual bool DVDShowMenu(TkvDVD_VM_MenuID MenuID) = 0;
  virtual bool DVDSetChapter(int32_t Chapter) = 0;
  virtual bool DVDSetTitle(int32_t TitleNum) = 0;
  virtual bool DVDSetAngle(int32_t AngleNum) = 0;
  virtual void SetDVDAudioByPhysIndex(int32_t PhysicalIndex) = 0;
  virtual void SetDVDAudioByTrack(int32_t TrackIndex) = 0;
  virtual void SetDVDSubpictureByChannelIndex(int32_t ChannelIndex) = 0;
  virtual void SetDVDSubpictureByTrack(int32_t TrackIndex) = 0;
  virtual void SetDVDSubpictureForcedOnly(bool Value) = 0;
  virtual void ForceEndPGC() = 0;
  virtual bool DVDNextChapter() = 0;
  virtual bool DVDPrevChapter() = 0;
  // Key codes: 13 Enter, 37 left, 38 up, 39 right, 40 down; a handled key becomes 0.
  virtual bool KeyDown(uint16_t& Key, TShiftState Shift) = 0;
  virtual bool MouseDown(TMouseButton Button, TShiftState Shift, TPointF pt, TCursor& Cursor) = 0;
  virtual bool MouseMove(TShiftState Shift, TPointF pt, TCursor& Cursor) = 0;
  virtual bool MouseUp(TMouseButton Button, TShiftState Shift, TPointF pt, TCursor& Cursor) = 0;
};
