// Test support: capture devices for the feed tests. A registry of fixed devices whose inputs
// record what their owner asks of them and make their frames as real textures of the context
// they are taken for; the device side can change an input's properties and tell the registry's
// listeners that the device list changed.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "KV.Bitmap.h"
#include "KV.Context.h"
#include "KV.Devices.Intf.h"
#include "KV.MsgHandler.h"
#include "LM.SlideElementFeed.h"

namespace lmrtest {

// What a fake input was asked to do.
struct TInputLog {
  int32_t Connects = 0, Disconnects = 0, Plays = 0, Pauses = 0, Volumes = 0, PauseMutes = 0;
  int32_t LastPriority = -1, LastVolume = -1;
  bool LastPauseMute = false;
};

template <class TIntf, class TProps>
class TFakeInput : public TInterfacedObject, public TIntf {
 public:
  bool Valid() override { return FValid; }
  bool DeviceInUse() override { return FInUse; }
  bool Connected() override { return FConnected; }
  bool Playing() override { return FConnected && FPlayWanted && FDelivering; }
  void SetPriority(int32_t Value) override { Log.LastPriority = Value; }
  TkvDeviceProps* Props() override { return &FProps; }
  void SetProps(TkvDeviceProps* Value) override { FProps.Assign(Value); }
  void SetNotifyHandle(const Ref<IkvMsgHandle>& Value) override {
    std::lock_guard<std::mutex> L(FNotifyLock);
    FNotify = Value;
  }
  void Connect() override {
    if (FailConnect) throw Exception(u"no signal");
    ++Log.Connects;
    FConnected = true;
  }
  void Disconnect() override {
    ++Log.Disconnects;
    FConnected = false;
  }
  void Play() override {
    ++Log.Plays;
    FPlayWanted = true;
  }
  void Pause() override {
    ++Log.Pauses;
    FPlayWanted = false;
  }
  // The device side: its properties change and it tells its owner.
  void DevicePropsChange(int32_t ConnectionID) {
    FProps.SetConnectionID(ConnectionID);
    // Posted outside the lock: a full message queue may hold the poster up.
    Ref<IkvMsgHandle> Notify;
    {
      std::lock_guard<std::mutex> L(FNotifyLock);
      Notify = FNotify;
    }
    TkvMsgHandler::PostMessage(Notify, TkvFeedResourceData::InputPropsChangedMsg, 0, 0);
  }
  TProps FProps;
  TInputLog Log;
  std::mutex FNotifyLock;
  Ref<IkvMsgHandle> FNotify;
  // The flags are read under the feed's data lock, written by the test between passes.
  bool FValid = true, FInUse = false, FConnected = false, FPlayWanted = false, FDelivering = false;
  bool FailConnect = false;
};

class TFakeVideoInput : public TFakeInput<IkvDeviceVideoInput, TkvDeviceVideoProps> {
 public:
  explicit TFakeVideoInput(const Ref<IkvContext>& C) {
    // The device's frames: 16 x 8 of opaque red.
    auto Frame = TkvBitmap::CreateBitmap(btLocal, 16, 8);
    Frame->Clear(TAlphaColor(0xFFFF0000));
    FTexture = C->CreateTexture(Frame.get(), {rtTexture}, nullptr);
  }
  TkvDeviceVideoProps* VideoProps() override { return &FProps; }
  Ref<IkvTexture> Texture() override { return FDelivering ? FTexture : nullptr; }
  void DeviceLost() override { ++Lost; }
  void DeviceChanged() override {}
  Ref<IkvTexture> FTexture;
  int32_t Lost = 0;
};

class TFakeAudioInput : public TFakeInput<IkvDeviceAudioInput, TkvDeviceAudioProps> {
 public:
  void SetVolume(int32_t Value) override {
    ++Log.Volumes;
    Log.LastVolume = Value;
  }
  void SetPauseMute(bool Value) override {
    ++Log.PauseMutes;
    Log.LastPauseMute = Value;
  }
};

class TFakeDevice : public TInterfacedObject, public IkvDevice {
 public:
  Ref<IkvDeviceVideoInput> AquireVideoInput(const Ref<IkvContext>& C) override {
    Ref<TFakeVideoInput> I(new TFakeVideoInput(C));
    I->FailConnect = FailConnect;
    std::lock_guard<std::mutex> L(InputsLock);
    Videos.push_back(I);
    return I;
  }
  Ref<IkvDeviceAudioInput> AquireAudioInput() override {
    Ref<TFakeAudioInput> I(new TFakeAudioInput);
    std::lock_guard<std::mutex> L(InputsLock);
    Audios.push_back(I);
    return I;
  }
  // The newest video input; none before the first.
  Ref<TFakeVideoInput> LastVideo() {
    std::lock_guard<std::mutex> L(InputsLock);
    return Videos.empty() ? nullptr : Videos.back();
  }
  // InputsLock guards both lists (the test reads them between passes).
  std::mutex InputsLock;
  std::vector<Ref<TFakeVideoInput>> Videos;
  std::vector<Ref<TFakeAudioInput>> Audios;
  bool FailConnect = false;
};

class TFakeRegistry : public TInterfacedObject, public IkvDeviceRegistry {
 public:
  Ref<IkvDevice> GetDevice(const String& DeviceID) override {
    auto It = Devices.find(DeviceID);
    return It == Devices.end() ? nullptr : It->second;
  }
  void LockInputs() override { ++InputLocks; }
  void UnLockInputs() override { --InputLocks; }
  void AddNotifyHandle(const Ref<IkvMsgHandle>& Handle, TkvDeviceTypes) override {
    std::lock_guard<std::mutex> L(ListenersLock);
    Listeners[Handle.get()] = Handle;
  }
  void RemoveNotifyHandle(const Ref<IkvMsgHandle>& Handle) override {
    std::lock_guard<std::mutex> L(ListenersLock);
    Listeners.erase(Handle.get());
  }
  // Tells every listener that the device list changed.
  void DevicesChanged() {
    // Posted outside the lock, which the feeds take while a full message queue may hold the
    // poster up.
    std::vector<Ref<IkvMsgHandle>> Handles;
    {
      std::lock_guard<std::mutex> L(ListenersLock);
      for (const auto& H : Listeners) Handles.push_back(H.second);
    }
    for (const auto& H : Handles) TkvMsgHandler::PostMessage(H, TkvFeedResourceData::DevicesChangedMsg, 1, 0);
  }
  size_t ListenerCount() {
    std::lock_guard<std::mutex> L(ListenersLock);
    return Listeners.size();
  }
  Ref<TFakeDevice> Add(const String& ID) {
    Ref<TFakeDevice> D(new TFakeDevice);
    Devices[ID] = D;
    return D;
  }
  std::map<String, Ref<TFakeDevice>> Devices;
  // Entered before any feed asks, read-only then.
  std::mutex ListenersLock;
  std::map<IkvMsgHandle*, Ref<IkvMsgHandle>> Listeners;
  std::atomic<int32_t> InputLocks{0};
};

}  // namespace lmrtest
