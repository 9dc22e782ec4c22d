// The main window as the remote-control delegate reaches it: the status changes, the
// navigation and transport actions of a remote client and its slide information and image
// requests. Implemented by the main window; every call arrives on the main thread.
#pragma once

#include <cstdint>

#include "System.h"

struct TkvRSSlideInfo;
enum TkvRSRecordType : uint8_t;

class IkvMain_Remote : public virtual IInterface {
 public:
  virtual void RemoteLogoChange(bool Value) = 0;
  virtual void RemoteBlackChange(bool Value) = 0;
  virtual void RemoteClearChange(bool Value) = 0;
  virtual void RemotePrevSchedule() = 0;
  virtual void RemoteNextSchedule() = 0;
  virtual void RemotePrevSlide() = 0;
  virtual void RemoteNextSlide() = 0;
  virtual void RemotePrevBuild() = 0;
  virtual void RemoteNextBuild() = 0;
  virtual void RemoteGotoStartOfPres() = 0;
  virtual void RemoteGotoStartOfSlide() = 0;
  virtual void RemotePlayPauseToggle() = 0;
  virtual void RemotePlay() = 0;
  virtual void RemotePause() = 0;
  virtual void RemoteGotoScheduleNo(int32_t Value) = 0;
  virtual void RemoteGotoSlideNo(int32_t Value) = 0;
  virtual void RemoteGotoSlideRowID(TkvRSRecordType RecType, int64_t PresRowID, int64_t SlideRowID) = 0;
  // Fills the slide's texts and label colours; false when there is no such slide.
  virtual bool RemoteGetSlideInfo(TkvRSSlideInfo& SlideInfo) = 0;
  virtual void RemoteGetSlideImage(TkvRSSlideInfo& SlideInfo) = 0;
  virtual void RemoteGetSlideImageByRowID(TkvRSRecordType RecType, int64_t PresRowID, int64_t SlideRowID, int32_t Width,
                                          int32_t Height) = 0;
  virtual bool GetRemoteControlActive() = 0;
  virtual void SetRemoteControlActive(bool Value) = 0;
};
