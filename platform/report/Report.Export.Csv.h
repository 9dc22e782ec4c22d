// Prepared pages as comma-separated values (UTF-8, CR LF): one line per band printed (a band
// split across pages stays one line), its texts in the order of their objects' left edges;
// an object's lines joined by a space where a line wrapped and by CR LF where a paragraph
// broke. A value is quoted, quotes doubled, only when it holds the separator, a quote or a
// line break. Numbers and dates are written as the report printed them.
#pragma once

#include <vector>

#include "Report.Export.h"

class TReportCsvExport : public TReportBytesExportFilter {
 public:
  String Separator = u",";

  // The value as written into a line.
  String Quote(const String& Value) const;

 protected:
  void Begin(const TPreparedReport& Report, std::string& Out) override;
  void Page(const TPreparedReport& Report, int32_t Index, std::string& Out) override;
  void End(const TPreparedReport& Report, std::string& Out) override;

 private:
  struct TCell {
    int32_t Obj;
    float X;
    float Y;
    int32_t Line;
    String Text;
  };
  void Flush(std::string& Out);
  int32_t FRow = -1;
  std::vector<TCell> FCells;
};
