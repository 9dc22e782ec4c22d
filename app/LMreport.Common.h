// What the four report forms share: the report save dialog, the export settings every form
// gives its filters, the preview, the save path (ask for a file, prepare, export by the
// file's extension) and the page footer with the date and the page number.
//
//   AskReportFileName     the save dialog (owned by Owner) with Title; the chosen file name,
//                         empty when cancelled.
//   ConfigureReportExport the settings of a filter: PDF title and creator "Lumorascene",
//                         author "Lumorascene", subject "Lumorascene PDF export"; RTF
//                         title and author "Lumorascene" with creator "Lumorascene"; text
//                         without empty lines (unless KeepEmptyLines) and without empty
//                         columns; CSV separated by ",". The save dialog has already asked
//                         before overwriting, so the filter does not ask again. Filters that
//                         show progress report each page written to a please-wait window
//                         ("Exporting"), which shows when the export takes long.
//   ShowReportPreview     the preview form, modal, its exports set up the same way (with
//                         OnBeginExport); Caption (when not empty) its caption.
//   SaveReport            asks FileNameCallback; an empty answer ends it with nothing
//                         prepared or written (false). Otherwise prepares Report and writes
//                         it with the filter of the name's extension (".txt" text, ".rtf"
//                         RTF, ".csv" CSV, any other PDF), OnBeginExport called as it begins.
//                         The file is written under a temporary name and renamed when
//                         complete, so that a failure leaves no half-written file; errors of
//                         preparing and writing pass on.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "Report.Engine.h"
#include "Report.Export.h"

class TComponent;

// The chosen file name, empty when the save was cancelled.
using TReportFileNameCallback = std::function<String()>;

// The title, author and creator of the exported documents.
inline constexpr const char16_t* cReportCreator = u"Lumorascene";
inline constexpr const char16_t* cReportPdfSubject = u"Lumorascene PDF export";

struct TReportExportOptions {
  // The text export keeps the empty lines that stand for gaps.
  bool KeepEmptyLines = false;
  // The RTF export reports its progress.
  bool RtfProgress = true;
};

String AskReportFileName(TComponent* Owner, const String& Title);
void ConfigureReportExport(TReportExportFilter& Filter, const TReportExportOptions& Options);
void ShowReportPreview(TReport& Report, const TReportExportOptions& Options, const String& Caption = String(),
                       const std::function<void(TReportExportFilter&)>& OnBeginExport = {});
bool SaveReport(TReport& Report, const TReportFileNameCallback& FileNameCallback, const TReportExportOptions& Options,
                const std::function<void(TReportExportFilter&)>& OnBeginExport = {});

// The page footer band "PageFooter1" across Width: the date ("mm/dd/yyyy") at the left and
// "Page [Page#]" at the right.
void AddReportPageFooter(TReport& Report, float Width);
// The width of the report's page inside its margins.
float ReportContentWidth(const TReport& Report);
