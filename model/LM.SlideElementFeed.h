// A live capture device's picture and sound shown by an element: the persistent facts of the
// feed (which device inputs, their wanted properties, kind, stored picture, media settings) and
// the run-time half that takes the inputs from the process-wide device registry, plays them
// while the feed is on screen and shows a placeholder while the device is missing, not wanted
// in the display mode, or failed.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "KV.Devices.Audio.Props.h"
#include "KV.Devices.Intf.h"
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

  // --- Stored rows ------------------------------------------------------------------------
  // The row sets: the media row (library mode only), the feed row, the video device row and the
  // audio device row; a list too short raises before anything is read or written. Reading
  // assigns the fields directly (no device id change is raised): from the media row the sound
  // settings, aspect ratio and date, from the feed row the kind, the stored picture and (outside
  // library mode) the date, from each device row its id, name and properties. A stored aspect
  // ratio or feed kind that is not one of ours reads as the default.
  void Assign(TlmFileMgr* FileMgr, const std::vector<TkvDataSet*>& Src, bool MediaData, TkvSQLiteDB* DB,
              const String& MediaPath, const String& MediaPathAlt) override;
  // The columns Assign reads; in library mode the sound settings and aspect ratio are the
  // painter's (else the resource's), the video size and a new sequence number as "revision"
  // go into the media row too.
  void AssignTo(const std::vector<TkvDataSet*>& Dest, bool MediaData, TkvSQLiteDB* DB,
                TkvElementPainter* Painter) override;

  // --- The stored picture and the run-time half -------------------------------------------
  // Under the resource lock: Bitmap becomes a copy of the stored picture, and the stored
  // picture a copy of Bitmap (nil empties it); neither raises a change.
  void GetPosterFrame(TkvBitmap& Bitmap);
  void SetPosterFrame(TkvBitmap* Bitmap);
  // A feed plays sound only through its audio input.
  TkvPlayBackAttributes PlayBackAttributes() const override { return TkvPlayBackAttributes{pbaAudio}; }
  // A feed data owned by the controller's resource-data list, with that data hash, assigned
  // from this resource; nil without a controller.
  TkvShowResourceData* CreateResourceData(uint32_t ADataHash) override;

 private:
  // A safe bitmap; guarded by the resource lock.
  std::unique_ptr<TkvBitmap> FPosterFrame;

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

// The run-time half of a feed for one show controller. Device messages reach it through its
// message handle (on the dispatcher's thread): 36913 when a held input's properties changed,
// 36916 when the registry's device list changed; every one is passed on to the notify handles.
//
// Lock order: the data lock before the registry's input lock; inputs being replaced are let go
// only after both are left.
class TkvFeedResourceData : public TkvShowResourceData {
 public:
  static constexpr int64_t InputPropsChangedMsg = 36913;
  static constexpr int64_t DevicesChangedMsg = 36916;

  explicit TkvFeedResourceData(const Ref<IkvShowResourceDataList>& Owner);
  // Stops the feed, lets go of the inputs and disconnects the message handle.
  ~TkvFeedResourceData() override;

  using TkvShowResourceData::Assign;
  // Both locked together: the base part, device names, priority, modified date, feed type, the
  // wanted properties and the stored picture (from a resource also whether its video
  // properties know a field dominance); then the devices of the source's ids are taken.
  void Assign(TkvShowResourceData* Src) override;
  void Assign(TkvShowResource* Src) override;

  // Receivers every device message of this feed is passed on to; added once.
  void AddNotifyHandle(const Ref<IkvMsgHandle>& Handle);
  void RemoveNotifyHandle(const Ref<IkvMsgHandle>& Handle);
  // Posts (Msg, wParam, lParam) to every notify handle.
  void Notify(int64_t Msg, int64_t wParam, int64_t lParam);

  // A device id is set and its input exists and is valid; the input's device is taken.
  bool VideoDeviceFound();
  bool AudioDeviceFound();
  bool VideoDeviceInUse();
  bool AudioDeviceInUse();

  String VideoDeviceID();
  String AudioDeviceID();
  int32_t Priority();
  int32_t FeedType();
  // The wanted properties; a change while an input is held goes into the input's set at once
  // (without its change event) and reconnects the input at the next acquisition.
  TkvDeviceVideoProps* VideoProps() const { return FVideoProps.get(); }
  TkvDeviceAudioProps* AudioProps() const { return FAudioProps.get(); }
  Ref<IkvDeviceVideoInput> VideoInput();
  Ref<IkvDeviceAudioInput> AudioInput();
  // The feed was started and not stopped.
  bool FeedRunning();
  bool DeviceAquireErrored();

  // Started: the inputs are taken, connected (again when Force or their wanted properties
  // changed) and played.
  void PreparePlay(bool Force);
  // Stopped: both inputs let go, the registration dropped, the texture cleared; the device
  // ids stay, so that the feed can start again. Errors are logged, never raised.
  void StopFeed();

  void DeviceLost() override;
  void DeviceChanged() override;
  // Playing video: the input's latest frame; a held input before its first frame: a 5 x 5
  // opaque black picture, once.
  Ref<IkvTexture> Texture() override;
  bool SupportsResize() override { return !ValidVideoType(); }
  // Plays where live video is wanted, else (or when the device fails) shows the placeholder.
  bool Prepare(bool Flag, TkvSlideElement* Element, TkvShowResource* Resource) override;
  // The base release, then the feed stops.
  void UnPrepare() override;
  // Of the playing input's picture, else the output's.
  int32_t Width() override;
  int32_t Height() override;
  uint32_t HotDataHash() override;
  void Play(uint8_t Flags) override;
  void Pause(uint8_t Flags) override;
  void VolumeChanged() override;
  bool WantDBLClick() override { return Prepared(); }
  // In the editor a double click starts the feed.
  bool MouseDown(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor) override;
  // In the editor a feed that runs stops when its element is hidden.
  void HiddenChanged() override { ElementHidden(); }
  void ElementHidden();
  // So does a feed that runs when the editor stops its media previews.
  void StopMediaPreview() override { ElementHidden(); }

 private:
  void AquireDevices(const String& VideoID, const String& AudioID, bool Force);
  void HandleDeviceMessage(const Ref<IkvMsgHandleMsg>& Msg);
  bool VideoPlaying();
  // Live video is wanted in the controller's display mode.
  bool ValidVideoType();
  void ShowPlaceholder(TkvSlideElement* Element);
  void PlayInputs();

  // Guarded by the data lock.
  Ref<IkvDeviceVideoInput> FVideoInputDevice;
  Ref<IkvDeviceAudioInput> FAudioInputDevice;
  // FNotifyLock guards FNotifyHandles.
  std::mutex FNotifyLock;
  std::vector<Ref<IkvMsgHandle>> FNotifyHandles;
  std::unique_ptr<TkvDeviceVideoProps> FVideoProps;
  std::unique_ptr<TkvDeviceAudioProps> FAudioProps;
  // Guarded by the data lock.
  std::unique_ptr<TkvBitmap> FPosterFrame;
  bool FVideoPropsChanged = false;
  bool FAudioPropsChanged = false;
  Ref<IkvMsgHandle> FMsgHandle;
  String FVideoDeviceID;
  String FVideoDeviceName;
  String FAudioDeviceID;
  String FAudioDeviceName;
  int32_t FPriority = 1;
  double FModifiedDate = 0;
  bool FNeedFirstTexture = false;
  bool FPlaying = false;
  bool FDeviceAquireErrored = false;
  bool FResourceKnownFieldDominance = false;
  // The placeholder's icon kind (99: the stored picture).
  int32_t FFeedType = 0;
};
