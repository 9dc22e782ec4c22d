// Drag and drop between the program and the desktop. A drag carries data as formats by name
// with their bytes, in the order offered (the clipboard's format names: "CF_TEXT",
// "CF_UNICODETEXT", "CF_HDROP", registered names; the Qt host maps them to MIME types as it
// does for the clipboard). The drag service runs an outgoing drag: the platform's own drag
// loop, in which Escape cancels, releasing the button drops and the cursors are the
// platform's. Incoming drags are offered to the program as IFMXDragData too (the
// TDragObject's PlatformData of the form's drag events).
// Main thread only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "FMX.Graphics.h"
#include "System.Types.h"
#include "System.h"

// The data of one drag.
class IFMXDragData : public virtual IInterface {
 public:
  virtual std::vector<String> FormatNames() = 0;
  // False when the format is absent.
  virtual bool GetFormat(const String& Name, TBytes& Data) = 0;
};

// The effects a drag may have, as a set of bits.
inline constexpr uint32_t DragEffectNone = 0;
inline constexpr uint32_t DragEffectCopy = 1;
inline constexpr uint32_t DragEffectMove = 2;

class IFMXDragDropService : public virtual IInterface {
 public:
  // Runs the drag until the user drops or cancels; the effect the target took (one of
  // AllowedEffects), DragEffectNone when cancelled. Image, when given, follows the pointer
  // with HotSpot under it.
  virtual uint32_t BeginDragDrop(const Ref<IFMXDragData>& Data, uint32_t AllowedEffects, const TBitmap* Image,
                                 const TPointF& HotSpot) = 0;
};

// The object a drag of the program runs from while RunDragFrom runs it (nil otherwise): the
// host gives it as the Source of the drags it delivers, so that a drop inside the program
// knows its source. Main thread only.
TObject* ActiveDragSource() noexcept;
// Service's drag with Source as the drag's source object (see ActiveDragSource).
uint32_t RunDragFrom(IFMXDragDropService& Service, TObject* Source, const Ref<IFMXDragData>& Data,
                     uint32_t AllowedEffects, const TBitmap* Image, const TPointF& HotSpot);

// A drag service without a desktop, for tests: it keeps what the last drag offered and
// answers Result.
class TFakeDragDropService : public TInterfacedObject, public IFMXDragDropService {
 public:
  uint32_t BeginDragDrop(const Ref<IFMXDragData>& Data, uint32_t AllowedEffects, const TBitmap* Image,
                         const TPointF& HotSpot) override;
  Ref<IFMXDragData> LastData;
  uint32_t LastEffects = 0;
  bool LastHadImage = false;
  TPointF LastHotSpot;
  int32_t Drags = 0;
  uint32_t Result = DragEffectCopy;
};
