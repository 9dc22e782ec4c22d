// The property set of a capture device's video input: connection, frame size, frame duration,
// field order, pixel format and analog video standard.
#pragma once

#include <cstdint>
#include <memory>

#include "KV.Devices.Props.h"
#include "KV.Devices.Types.h"
#include "System.h"

class TkvDeviceVideoProps : public TkvDeviceProps {
 public:
  TkvDeviceVideoProps();

  // Frame size in pixels; 0 = not set.
  int32_t Width() const { return ReadField(FWidth); }
  void SetWidth(int32_t Value) { SetField(FWidth, Value); }
  int32_t Height() const { return ReadField(FHeight); }
  void SetHeight(int32_t Value) { SetField(FHeight, Value); }
  // Duration of one frame in 100-nanosecond units (333667 for 29.97 frames per second);
  // 0 = not set.
  int64_t FrameRate() const { return ReadField(FFrameRate); }
  void SetFrameRate(int64_t Value) { SetField(FFrameRate, Value); }
  TkvFieldDominance FieldDominance() const { return ReadField(FFieldDominance); }
  void SetFieldDominance(TkvFieldDominance Value) { SetField(FFieldDominance, Value); }
  // The pixel format (media subtype) as a braced GUID; empty in a new set. An empty Value
  // stores the empty GUID's text; a text that is not a braced GUID raises EConvertError and
  // changes nothing.
  String ColorSpace() const { return ReadField(FColorSpace); }
  void SetColorSpace(const String& Value);
  TGUID ColorSpaceGUID() const { return ReadField(FColorSpaceGUID); }
  // Also sets ColorSpace to the GUID's text (braces, upper case).
  void SetColorSpaceGUID(const TGUID& Value);
  // Analog video standard code; 0 = none.
  int32_t VideoStandard() const { return ReadField(FVideoStandard); }
  void SetVideoStandard(int32_t Value) { SetField(FVideoStandard, Value); }

  // Folds, in this order: the video standard, width and height (4 bytes little-endian each),
  // the colour-space text's UTF-16 units (2 bytes little-endian each; FF FF 1F 00 for an
  // empty text), the connection (4 bytes), the frame duration (8 bytes) and, when
  // IncludeFieldDominance and the field order is known, the field order (1 byte).
  void UpdateHash(uint32_t& Hash, bool IncludeFieldDominance);

  // A new set filled from Src without change events (Src nil: at the defaults).
  static std::unique_ptr<TkvDeviceVideoProps> Clone(TkvDeviceVideoProps* Src);
  std::unique_ptr<TkvDeviceVideoProps> Clone() { return Clone(this); }

 protected:
  void ClearPropsLow() override;
  void UpdateHashLow(uint32_t& Hash) override { UpdateHash(Hash, true); }
  void AssignLow(TkvDeviceProps* Src) override;
  // The columns connection_id, frame_rate, field_dominance, color_space, video_standard,
  // width, height, in that order; a field order outside the enumeration reads as Unknown.
  void AssignFromDataSetLow(TkvDataSet& Src) override;
  // The columns frame_rate, field_dominance, color_space, video_standard, connection_id,
  // width, height, in that order.
  void AssignToDataSetLow(TkvDataSet& Src) override;

 private:
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  int64_t FFrameRate = 0;
  TkvFieldDominance FFieldDominance = TkvFieldDominance::Unknown;
  String FColorSpace;
  TGUID FColorSpaceGUID;
  int32_t FVideoStandard = 0;
};
