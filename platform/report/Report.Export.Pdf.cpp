/*
 * Prints the prepared report onto a PDF device and passes the page numbers it reports to PageDone.
 */
#include "Report.Export.Pdf.h"

void TReportPdfExport::DoExport(const TPreparedReport& Report, const std::function<void(int32_t)>& PageDone) {
  std::unique_ptr<TPageDevice> Device = TPrinterService::CreatePdfDevice(FileName, {Title, Author, Subject, Creator});
  Report.Print(*Device, 0, 0, [&](int32_t Page, int32_t) { PageDone(Page); });
}
