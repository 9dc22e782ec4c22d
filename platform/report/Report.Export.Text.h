// Prepared pages as plain text (UTF-8, CR LF): each page's texts set into a character grid
// by their positions (a column per CharWidth units; a text that would overlap the one before
// it moves right behind it with one space between), lines from the texts' tops; frames,
// lines and pictures are left out. EmptyLines keeps the empty lines that stand for vertical
// gaps (a gap of one line height or more) and empty texts; DeleteEmptyColumns removes the
// columns that are blank on every line of a page, keeping one blank between texts.
// PageBreaks puts a form feed before every page after the first.
#pragma once

#include "Report.Export.h"

class TReportTextExport : public TReportBytesExportFilter {
 public:
  bool EmptyLines = false;
  bool DeleteEmptyColumns = true;
  bool PageBreaks = true;
  float CharWidth = 7.5f;

  // One page's text (for tests and the CSV of a page).
  String PageText(const TPreparedPage& Page) const;

 protected:
  void Page(const TPreparedReport& Report, int32_t Index, std::string& Out) override;
};
