// The class library's drag service on Qt (FMX.DragDrop), and the drag data of the host's
// incoming drags. Formats travel as MIME data by the clipboard's mapping (FMX.MimeFormats.Qt).
//
// Outgoing: BeginDragDrop offers the drag data's formats, in order, as one QMimeData
// (DragMimeData), with copy (1) and move (2) as Qt's copy and move actions, the image as the
// drag's pixmap with the hot spot rounded to whole pixels, and runs Qt's drag loop (QDrag::exec)
// from the window holding the mouse (else the active one): Escape cancels (DragEffectNone),
// releasing the button drops, the cursors are the desktop's. The answer is the action the
// target took, limited to the allowed ones. A mouse grab of a host window is let go first: the
// drag loop grabs the pointer itself.
//
// Incoming: MimeDragData wraps the QMimeData of a drag event as drag data, its formats by
// name (MimeFormatNames). It reads through to the QMimeData while that lives (the source
// program's offer); once Qt has deleted it, no format is there.
//
// Main thread only. This header includes no Qt header.
#pragma once

#include <cstdint>

#include "FMX.DragDrop.h"

class QDrag;
class QMimeData;
class QObject;

namespace fmx_qt_detail {

class TDragDropServiceQt : public TInterfacedObject, public IFMXDragDropService {
 public:
  TDragDropServiceQt();
  ~TDragDropServiceQt() override;
  uint32_t BeginDragDrop(const Ref<IFMXDragData>& Data, uint32_t AllowedEffects, const TBitmap* Image,
                         const TPointF& HotSpot) override;

 private:
  // The drag's source when no window holds the mouse or is active.
  QObject* FFallbackSource;
};

// A new QMimeData with Data's formats (the caller owns it): what an outgoing drag offers.
QMimeData* DragMimeData(const Ref<IFMXDragData>& Data);
// The drag BeginDragDrop runs, before its loop: Data's MIME data, Image (none when null or
// empty) as its pixmap with HotSpot rounded to whole pixels. Source owns it.
QDrag* NewDrag(QObject* Source, const Ref<IFMXDragData>& Data, const TBitmap* Image, const TPointF& HotSpot);
// M as drag data (none for a null M).
Ref<IFMXDragData> MimeDragData(const QMimeData* M);

}  // namespace fmx_qt_detail
