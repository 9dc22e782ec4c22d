// A live capture device's picture and sound shown by an element. The run-time data, the device
// inputs and storage join with the item that builds the kind; here are the persistent facts
// of the feed.
#pragma once

#include <memory>

#include "KV.Devices.Audio.Props.h"
#include "KV.Devices.Video.Props.h"
#include "LM.Presentations.h"

class TkvFeedResource : public TkvShowResource {
 public:
  // Of type rtFeed.
  TkvFeedResource();
  ~TkvFeedResource() override;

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

  // The wanted properties of the video and audio inputs, owned by the resource for its
  // lifetime. A change of either set (from any thread, outside the set's lock) leaves the
  // resource unprepared and stales both hashes. The setters copy Value's properties (nil:
  // the defaults) under the resource lock; an equal set changes nothing.
  TkvDeviceVideoProps* VideoProps() const { return FVideoProps.get(); }
  void SetVideoProps(TkvDeviceVideoProps* Value);
  TkvDeviceAudioProps* AudioProps() const { return FAudioProps.get(); }
  void SetAudioProps(TkvDeviceAudioProps* Value);

  // Unprepared, both hashes stale.
  void ResourceChanged();

  // The base part, then the video device id, the feed type (4 bytes little-endian), the video
  // properties' fold with field dominance and the audio properties' fold.
  void UpdateResourceHash(uint32_t& Hash) override;
  // Without the base part: the video device id and the connection ids of the video and audio
  // properties (4 bytes little-endian each).
  void UpdateDataHash(uint32_t& Hash) override;

  using TkvShowResource::Assign;
  // With both resources locked: the base part, then from a feed the four device ids and names
  // (through their setters), priority, modified date, volume, mute, aspect ratio, feed type
  // and both property sets (one change each when they differ).
  void Assign(TkvShowResource* Src) override;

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

  // Made in the constructor, their change events bound to ResourceChanged; each guarded by
  // its own lock, taken after the resource lock where both are held.
  std::unique_ptr<TkvDeviceVideoProps> FVideoProps;
  std::unique_ptr<TkvDeviceAudioProps> FAudioProps;
};
