// The class library's platform services: a registry of service interfaces that the
// host (the Qt layer, or a test) fills at start-up and the controls query by interface,
// the timer service, and a hand-driven timer service for tests.
//
// Registry: AddPlatformService<I>(Service) registers Service as the provider of I and
// raises EServiceAlreadyRegistered "Service <name> already registered" when I has one;
// RemovePlatformService<I>() forgets it (nothing when there is none);
// GetPlatformService<I>() gives the provider or nil; SupportsPlatformService<I>(Out)
// says whether there is one. The registry holds a reference to each provider, so a
// counted service lives at least until it is removed. The registry may be used from any
// thread; the services themselves run on the main thread unless they say otherwise.
//
// Timer service: CreateTimer(Interval, Proc) calls Proc every Interval milliseconds on
// the main thread until DestroyTimer(handle); a handle is never 0 and never reused.
// DestroyTimer returns false for a handle it does not know. GetTick is a monotonic time
// in seconds.
//
// TFakeTimerService runs no time of its own: Advance moves its clock forward and calls
// every timer that falls due on the way, in the order of their due times (creation order
// among equal ones), each as often as it falls due. A timer destroyed while Advance runs
// (in its own callback or in another's) is not called again; a timer created during
// Advance first falls due one interval after the moment of its creation.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>
#include <typeinfo>

#include "System.h"

LMR_DECLARE_EXCEPTION(EServiceAlreadyRegistered, Exception);
LMR_DECLARE_EXCEPTION(EUnsupportedPlatformService, Exception);

using TFmxHandle = uintptr_t;
using TTimerProc = std::function<void()>;

class IFMXTimerService : public virtual IInterface {
 public:
  virtual TFmxHandle CreateTimer(int32_t Interval, TTimerProc TimerFunc) = 0;
  virtual bool DestroyTimer(TFmxHandle Timer) = 0;
  virtual double GetTick() = 0;
};

class TPlatformServices {
 public:
  // The process's registry.
  static TPlatformServices& Current();

  void AddPlatformService(const std::type_info& AServiceType, const Ref<IInterface>& AService);
  void RemovePlatformService(const std::type_info& AServiceType);
  Ref<IInterface> GetPlatformService(const std::type_info& AServiceType) const;

  template <typename I>
  void AddPlatformService(const Ref<I>& AService) {
    AddPlatformService(typeid(I), Ref<IInterface>(static_cast<IInterface*>(AService.get())));
  }
  template <typename I>
  void RemovePlatformService() {
    RemovePlatformService(typeid(I));
  }
  template <typename I>
  Ref<I> GetPlatformService() const {
    Ref<IInterface> S = GetPlatformService(typeid(I));
    return Ref<I>(dynamic_cast<I*>(S.get()));
  }
  template <typename I>
  bool SupportsPlatformService(Ref<I>& AService) const {
    AService = GetPlatformService<I>();
    return bool(AService);
  }
  template <typename I>
  bool SupportsPlatformService() const {
    return bool(GetPlatformService(typeid(I)));
  }

 private:
  // FLock guards FServices.
  mutable std::mutex FLock;
  std::map<std::type_index, Ref<IInterface>> FServices;
};

// A timer service whose clock moves only when told (tests).
class TFakeTimerService : public TInterfacedObject, public IFMXTimerService {
 public:
  TFmxHandle CreateTimer(int32_t Interval, TTimerProc TimerFunc) override;
  bool DestroyTimer(TFmxHandle Timer) override;
  double GetTick() override { return double(FNow) / 1000.0; }

  // Moves the clock forward by Milliseconds, calling the timers that fall due.
  void Advance(int64_t Milliseconds);
  // The clock in milliseconds since the service was created.
  int64_t Now() const { return FNow; }
  int32_t TimerCount() const { return int32_t(FTimers.size()); }

 private:
  struct TTimerEntry {
    int64_t Interval;
    int64_t Due;
    TTimerProc Proc;
  };
  int64_t FNow = 0;
  TFmxHandle FNextHandle = 1;
  // By handle, which is also the creation order.
  std::map<TFmxHandle, std::shared_ptr<TTimerEntry>> FTimers;
};
