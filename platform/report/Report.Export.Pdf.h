// Prepared pages as a PDF file through the printing service's PDF device (Qt's PDF writer on
// the Qt host): the document information's title and creator, and author and subject in its
// XMP metadata. Without a printing service it raises EPrinter "No printing service".
#pragma once

#include "Report.Export.h"

class TReportPdfExport : public TReportExportFilter {
 public:
  String Title;
  String Author;
  String Subject;
  String Creator;

 protected:
  void DoExport(const TPreparedReport& Report, const std::function<void(int32_t)>& PageDone) override;
};
