/*
 * Keeps the process-wide registry reference in one holder, built on first use, so callers need no
 * start-up order.
 */
#include "KV.Devices.Intf.h"

#include "KV.SafeIntf.h"

namespace {

TkvSafeIntf<IkvDeviceRegistry>& RegistryHolder() {
  static TkvSafeIntf<IkvDeviceRegistry> Holder;
  return Holder;
}

}  // namespace

Ref<IkvDeviceRegistry> DeviceRegistry() { return RegistryHolder().Get(); }

void RegisterDeviceRegistry(const Ref<IkvDeviceRegistry>& Registry) { RegistryHolder().Set(Registry); }
