// The process-wide device registry slot: none until a registry is registered, a replaced
// registry released once nobody holds it, and threads asking while it is replaced always get
// a whole, living registry.
#include "KV.Devices.Intf.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "KV.MsgHandler.h"

namespace {

class TFakeDevice : public TInterfacedObject, public IkvDevice {
 public:
  Ref<IkvDeviceVideoInput> AquireVideoInput(const Ref<IkvContext>&) override { return nullptr; }
  Ref<IkvDeviceAudioInput> AquireAudioInput() override { return nullptr; }
};

// A registry of a fixed device list that says when it is gone.
class TFakeRegistry : public TInterfacedObject, public IkvDeviceRegistry {
 public:
  explicit TFakeRegistry(std::atomic<int>* Alive) : FAlive(Alive) {
    ++*FAlive;
    FDevices[u"luFN:Camera"] = Ref<IkvDevice>(new TFakeDevice);
  }
  ~TFakeRegistry() override {
    FGone = true;
    --*FAlive;
  }
  Ref<IkvDevice> GetDevice(const String& DeviceID) override {
    EXPECT_FALSE(FGone.load()) << "a registry was used after it was released";
    auto It = FDevices.find(DeviceID);
    return It == FDevices.end() ? nullptr : It->second;
  }
  void LockInputs() override { ++FInputLocks; }
  void UnLockInputs() override { --FInputLocks; }
  void AddNotifyHandle(const Ref<IkvMsgHandle>&, TkvDeviceTypes) override {}
  void RemoveNotifyHandle(const Ref<IkvMsgHandle>&) override {}
  int InputLocks() const { return FInputLocks; }

 private:
  std::atomic<int>* FAlive;
  std::atomic<bool> FGone{false};
  std::map<String, Ref<IkvDevice>> FDevices;
  int FInputLocks = 0;
};

TEST(KVDevicesIntf, TheRegistrySlotAnswersNoneUntilOneIsRegisteredAndReleasesWhatItReplaces) {
  ASSERT_EQ(DeviceRegistry(), nullptr);
  std::atomic<int> Alive{0};
  {
    Ref<TFakeRegistry> A(new TFakeRegistry(&Alive));
    RegisterDeviceRegistry(A);
    Ref<IkvDeviceRegistry> R = DeviceRegistry();
    ASSERT_EQ(R.get(), static_cast<IkvDeviceRegistry*>(A.get()));
    EXPECT_NE(R->GetDevice(u"luFN:Camera"), nullptr);
    EXPECT_EQ(R->GetDevice(u"luFN:camera"), nullptr);
    R->LockInputs();
    EXPECT_EQ(A->InputLocks(), 1);
    R->UnLockInputs();
  }
  EXPECT_EQ(Alive, 1);  // the slot holds it
  RegisterDeviceRegistry(Ref<IkvDeviceRegistry>(new TFakeRegistry(&Alive)));
  EXPECT_EQ(Alive, 1);  // the first went with the exchange
  RegisterDeviceRegistry(nullptr);
  EXPECT_EQ(Alive, 0);
  EXPECT_EQ(DeviceRegistry(), nullptr);
}

TEST(KVDevicesIntf, ThreadsAskingWhileTheRegistryIsReplacedGetALivingOne) {
  std::atomic<int> Alive{0};
  std::atomic<bool> Stop{false};
  std::atomic<int> Found{0};
  RegisterDeviceRegistry(Ref<IkvDeviceRegistry>(new TFakeRegistry(&Alive)));
  std::vector<std::thread> Readers;
  for (int t = 0; t < 3; ++t)
    Readers.emplace_back([&] {
      while (!Stop) {
        if (Ref<IkvDeviceRegistry> R = DeviceRegistry()) {
          std::this_thread::yield();  // hold it across a replacement now and then
          if (R->GetDevice(u"luFN:Camera")) ++Found;
        }
      }
    });
  // Replaces it until the readers have looked up plenty, at least 2000 times.
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int i = 0; (i < 2000 || Found < 1000) && std::chrono::steady_clock::now() < Deadline; ++i)
    RegisterDeviceRegistry(i % 5 == 4 ? nullptr : Ref<IkvDeviceRegistry>(new TFakeRegistry(&Alive)));
  Stop = true;
  for (std::thread& T : Readers) T.join();
  RegisterDeviceRegistry(nullptr);
  EXPECT_GE(Found, 1000);
  EXPECT_EQ(Alive, 0);
}

}  // namespace
