// The printing service on Qt: while a TPrinterServiceQt lives, TPrinterService's devices are
// Qt's (TPlatformLinux keeps one for its lifetime):
//   PDF file   QPdfWriter at 96 dots per inch into memory, written when the document ends
//              under a temporary name beside the target and renamed into place (the
//              temporary file is made when the device is, so that a target that cannot be
//              created raises at once, leaving nothing). Its title and creator go into the
//              document information; Qt 6.4 writes no author or subject there, so the device
//              writes the whole XMP packet itself (title, author as dc:creator, subject as
//              dc:description, creator as xmp:CreatorTool). Qt chooses how pictures are
//              compressed.
//   printer    QPrinter (CUPS through Qt's plug-in, or Qt's PDF output when the settings
//              name an output file) at 96 dots per inch, with the copies, range and
//              orientation of the settings; the print and page set-up dialogs are Qt's.
//   pictures   each page drawn into a QImage (white, premultiplied BGRA) at the scale asked.
// All three measure with one measurer: QFontMetricsF at 96 dots per inch without hinting,
// so that pages laid out for one break alike on the others.
// Needs a QGuiApplication; main thread only. This header includes no Qt header.
#pragma once

#include "FMX.Printer.h"

class TPrinterServiceQt {
 public:
  TPrinterServiceQt();
  // Removes the hooks (the service is absent again).
  ~TPrinterServiceQt();
  TPrinterServiceQt(const TPrinterServiceQt&) = delete;
  TPrinterServiceQt& operator=(const TPrinterServiceQt&) = delete;
};

// The XMP packet the PDF device writes (for tests).
std::string PdfXmpPacket(const TPdfDocumentInfo& Info);
