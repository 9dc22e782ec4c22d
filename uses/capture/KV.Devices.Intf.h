// The contracts of the capture devices as their users see them: a device hands out video and
// audio inputs, an input carries its owner's wishes (properties, priority, connect, play) and
// its state, and the process-wide device registry finds devices by id, tells listeners when
// the devices change and batches the inputs' changes under its input lock.
//
// The registry is registered by the device subsystem when it starts; until one is registered
// DeviceRegistry() answers none, and every device counts as missing.
#pragma once

#include <cstdint>

#include "KV.Devices.Audio.Props.h"
#include "KV.Devices.Props.h"
#include "KV.Devices.Types.h"
#include "KV.Devices.Video.Props.h"
#include "System.h"

class IkvContext;
class IkvMsgHandle;
class IkvTexture;
class IkvDeviceVideoInput;
class IkvDeviceAudioInput;

// One client's claim on a capture device. The state flags may be read on any thread.
class IkvDeviceIOBase : public virtual IInterface {
 public:
  // The device exists and is usable.
  virtual bool Valid() = 0;
  // The device is taken (false while not valid).
  virtual bool DeviceInUse() = 0;
  // The device is connected for this input (false while not valid).
  virtual bool Connected() = 0;
  // Frames of this input's kind flow to it (false while not valid).
  virtual bool Playing() = 0;
  // Among the inputs of one device and kind that want a connection, the highest wins.
  virtual void SetPriority(int32_t Value) = 0;
  // The input's own property set (not a copy); the set's kind matches the input's.
  virtual TkvDeviceProps* Props() = 0;
  // Copies Value into the input's set (with its change event).
  virtual void SetProps(TkvDeviceProps* Value) = 0;
  // The owner's handle, which hears of property changes of the input; may be none.
  virtual void SetNotifyHandle(const Ref<IkvMsgHandle>& Value) = 0;
  // Record the wish and have the device arbitrate its inputs again.
  virtual void Connect() = 0;
  virtual void Disconnect() = 0;
  virtual void Play() = 0;
  virtual void Pause() = 0;
};

class IkvDeviceVideoInput : public virtual IkvDeviceIOBase {
 public:
  // The input's property set as video properties (frame size and the rest).
  virtual TkvDeviceVideoProps* VideoProps() = 0;
  // The texture of the latest frame in the input's rendering context; none before the first.
  virtual Ref<IkvTexture> Texture() = 0;
  // The device went away or changed; the input lets go of what it holds of it.
  virtual void DeviceLost() = 0;
  virtual void DeviceChanged() = 0;
};

class IkvDeviceAudioInput : public virtual IkvDeviceIOBase {
 public:
  // The wanted volume, 0 to 100.
  virtual void SetVolume(int32_t Value) = 0;
  // Mutes the input while its owner is paused.
  virtual void SetPauseMute(bool Value) = 0;
};

// A registered capture device.
class IkvDevice : public virtual IInterface {
 public:
  // A new video input of the device that makes its textures in aContext.
  virtual Ref<IkvDeviceVideoInput> AquireVideoInput(const Ref<IkvContext>& aContext) = 0;
  // A new audio input of the device.
  virtual Ref<IkvDeviceAudioInput> AquireAudioInput() = 0;
};

// The process-wide catalogue of capture devices. Its locks are re-entrant.
class IkvDeviceRegistry : public virtual IInterface {
 public:
  // The registered device with exactly this id (case and all), or none.
  virtual Ref<IkvDevice> GetDevice(const String& DeviceID) = 0;
  // The registry's input lock: the devices whose inputs changed inside the outermost pair
  // arbitrate once, at its UnLockInputs.
  virtual void LockInputs() = 0;
  virtual void UnLockInputs() = 0;
  // Handle is told (message 36916) when devices of these types are entered, refreshed or
  // removed; a handle already registered keeps its first types.
  virtual void AddNotifyHandle(const Ref<IkvMsgHandle>& Handle, TkvDeviceTypes DeviceTypes) = 0;
  // No effect when Handle is not registered.
  virtual void RemoveNotifyHandle(const Ref<IkvMsgHandle>& Handle) = 0;
};

// The registered registry, or none. Any thread may ask while another registers.
Ref<IkvDeviceRegistry> DeviceRegistry();
// Replaces the registered registry (none: unregisters); the one it replaces is released after
// the exchange.
void RegisterDeviceRegistry(const Ref<IkvDeviceRegistry>& Registry);
