/*
 * Carries drags between the class library and Qt in both directions. Going out, BeginDragDrop
 * turns the allowed effects into Qt actions, chooses a source object, has NewDrag assemble the
 * MIME data and picture, and blocks in exec until the drag ends. Coming in, MimeDragData returns a
 * wrapper that reads the QMimeData on demand instead of copying it.
 */
#include "FMX.DragDrop.Qt.h"

#include <QApplication>
#include <QDrag>
#include <QImage>
#include <QMimeData>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <cmath>

#include "FMX.MimeFormats.Qt.h"

namespace fmx_qt_detail {

namespace {

class TMimeDragData : public TInterfacedObject, public IFMXDragData {
 public:
  explicit TMimeDragData(const QMimeData* M) : FMime(const_cast<QMimeData*>(M)) {}
  std::vector<String> FormatNames() override { return MimeFormatNames(FMime.data()); }
  bool GetFormat(const String& Name, TBytes& Data) override { return GetMimeFormat(FMime.data(), Name, Data); }

 private:
  // Becomes null when Qt deletes the QMimeData, so a holder may outlive the drag event: the MIME
  // helpers answer a null pointer with no names and false.
  QPointer<QMimeData> FMime;
};

// A copy of the bitmap's pixels (premultiplied BGRA, as Qt's ARGB32 in memory).
QPixmap PixmapOf(const TBitmap& Image) {
  TBitmapMapping Mapping;
  if (!Mapping.Map(const_cast<TBitmap&>(Image))) return QPixmap();
  const TBitmapData& D = Mapping.Data();
  const QImage View(static_cast<const uchar*>(D.Data), D.Width(), D.Height(), D.Pitch,
                    QImage::Format_ARGB32_Premultiplied);
  // View only borrows the mapped pixels, so the copy must be made before Mapping goes out of
  // scope.
  return QPixmap::fromImage(View.copy());
}

Qt::DropActions ActionsOf(uint32_t Effects) {
  Qt::DropActions A;
  if (Effects & DragEffectCopy) A |= Qt::CopyAction;
  if (Effects & DragEffectMove) A |= Qt::MoveAction;
  return A;
}

uint32_t EffectOf(Qt::DropAction A) {
  switch (A) {
    case Qt::CopyAction: return DragEffectCopy;
    case Qt::MoveAction: return DragEffectMove;
    // Also reached for a link or an ignored drop.
    default: return DragEffectNone;
  }
}

}  // namespace

QMimeData* DragMimeData(const Ref<IFMXDragData>& Data) {
  auto* M = new QMimeData();
  if (!Data) return M;
  for (const String& Name : Data->FormatNames()) {
    TBytes Bytes;
    // A format whose read fails is left out of the offer.
    if (Data->GetFormat(Name, Bytes)) SetMimeFormat(M, Name, Bytes);
  }
  return M;
}

Ref<IFMXDragData> MimeDragData(const QMimeData* M) {
  if (!M) return nullptr;
  return Ref<IFMXDragData>(new TMimeDragData(M));
}

QDrag* NewDrag(QObject* Source, const Ref<IFMXDragData>& Data, const TBitmap* Image, const TPointF& HotSpot) {
  auto* Drag = new QDrag(Source);
  Drag->setMimeData(DragMimeData(Data));
  if (Image && !Image->IsEmpty()) {
    const QPixmap P = PixmapOf(*Image);
    if (!P.isNull()) {
      Drag->setPixmap(P);
      // lround takes halves away from zero: 10.5 becomes 11 and -0.5 becomes -1.
      Drag->setHotSpot(QPoint(int(std::lround(HotSpot.X)), int(std::lround(HotSpot.Y))));
    }
  }
  return Drag;
}

TDragDropServiceQt::TDragDropServiceQt() : FFallbackSource(new QObject()) {}

TDragDropServiceQt::~TDragDropServiceQt() { delete FFallbackSource; }

uint32_t TDragDropServiceQt::BeginDragDrop(const Ref<IFMXDragData>& Data, uint32_t AllowedEffects, const TBitmap* Image,
                                           const TPointF& HotSpot) {
  const Qt::DropActions Actions = ActionsOf(AllowedEffects);
  if (!Data || !Actions) return DragEffectNone;
  QWidget* Grabber = QWidget::mouseGrabber();
  // The grabber was read first because releasing the mouse clears it, and it is still wanted as
  // the drag's source.
  if (Grabber) Grabber->releaseMouse();
  QObject* Source = Grabber ? Grabber : QApplication::activeWindow();
  if (!Source) Source = FFallbackSource;
  // Qt deletes the drag once its loop is over.
  QPointer<QDrag> Drag = NewDrag(Source, Data, Image, HotSpot);
  // With both actions allowed, move is the default one.
  const Qt::DropAction Default = Actions.testFlag(Qt::MoveAction) ? Qt::MoveAction : Qt::CopyAction;
  const Qt::DropAction Taken = Drag->exec(Actions, Default);
  // With only copy (1) allowed, a reported move (2) gives 2 & 1 = 0, no effect.
  return EffectOf(Taken) & AllowedEffects;
}

}  // namespace fmx_qt_detail
