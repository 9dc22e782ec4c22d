// The property set of a capture device's audio input: its connection.
#pragma once

#include <cstdint>
#include <memory>

#include "KV.Devices.Props.h"

class TkvDeviceAudioProps : public TkvDeviceProps {
 public:
  TkvDeviceAudioProps();

  // Folds the connection (4 bytes little-endian).
  void UpdateHash(uint32_t& Hash);

  // A new set filled from Src without change events (Src nil: at the defaults).
  static std::unique_ptr<TkvDeviceAudioProps> Clone(TkvDeviceAudioProps* Src);
  std::unique_ptr<TkvDeviceAudioProps> Clone() { return Clone(this); }

 protected:
  void ClearPropsLow() override;
  void UpdateHashLow(uint32_t& Hash) override { UpdateHash(Hash); }
  void AssignLow(TkvDeviceProps* Src) override;
  // The column connection_id.
  void AssignFromDataSetLow(TkvDataSet& Src) override;
  void AssignToDataSetLow(TkvDataSet& Src) override;
};
