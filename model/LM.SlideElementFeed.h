// A live capture device's picture and sound shown by an element. The run-time data, the device
// inputs and storage join with the item that builds the kind; here are the persistent facts
// of the feed.
#pragma once

#include "LM.Presentations.h"

class TkvFeedResource : public TkvShowResource {
 public:
  // Of type rtFeed.
  TkvFeedResource();

  // Every getter and setter runs under the resource lock. A different device id or name
  // leaves the resource unprepared and stales both hashes (ResourceChanged).
  // The device inputs in use (empty: none) and their display names.
  String VideoDeviceID();
  void SetVideoDeviceID(const String& Value);
  String VideoDeviceName();
  void SetVideoDeviceName(const String& Value);
  String AudioDeviceID();
  void SetAudioDeviceID(const String& Value);
  String AudioDeviceName();
  void SetAudioDeviceName(const String& Value);
  int32_t Priority();
  void SetPriority(int32_t Value);
  double ModifiedDate();
  void SetModifiedDate(double Value);
  // 0 camera, 1 mixer, 2 dvd, 3 vcr, 99 a feed with its own stored picture.
  int32_t FeedType();
  void SetFeedType(int32_t Value);
  // 0 to 100.
  int32_t Volume();
  void SetVolume(int32_t Value);
  bool Mute();
  void SetMute(bool Value);
  TAspectRatio AspectRatio();
  void SetAspectRatio(TAspectRatio Value);

  // Unprepared, both hashes stale.
  void ResourceChanged();

  using TkvShowResource::AssignTo;
  // The painter's aspect ratio, mute and volume become the resource's.
  void AssignTo(TkvElementPainter* Painter) override;

 private:
  // Guarded by the resource lock.
  String FVideoDeviceID;
  String FVideoDeviceName;
  String FAudioDeviceID;
  String FAudioDeviceName;
  int32_t FPriority = 0;
  double FModifiedDate = 0;
  int32_t FFeedType = 0;
  int32_t FVolume = 100;
  bool FMute = false;
  TAspectRatio FAspectRatio = arAuto;

  void SetDeviceText(String& Field, const String& Value);
};
