// Prepared pages as RTF laid out as printed: the paper size and orientation, a font table and
// a colour table of what the pages use, the info group (title, author and the creator as
// operator), then per page a frame positioned on the page for each object (a memo's lines
// as its paragraphs, each run with its font, size, bold, italic, underline and colour), each
// picture in a frame of its own as a PNG (\pngblip), rectangles and lines as drawing objects,
// and \page between pages. Text outside ASCII is written as \uN? with the signed 16-bit unit.
#pragma once

#include <vector>

#include "Report.Export.h"

class TReportRtfExport : public TReportBytesExportFilter {
 public:
  String Title;
  String Author;
  String Creator;

 protected:
  void Begin(const TPreparedReport& Report, std::string& Out) override;
  void Page(const TPreparedReport& Report, int32_t Index, std::string& Out) override;
  void End(const TPreparedReport& Report, std::string& Out) override;

 private:
  int32_t FontIndex(const String& Family) const;
  int32_t ColorIndex(TAlphaColor Color) const;
  std::vector<String> FFonts;
  std::vector<TAlphaColor> FColors;
};
