// What every export of prepared pages shares: the target file, the overwrite prompt, the
// progress callback and the begin-export event. Export asks OnOverwritePrompt (when the
// target exists, OverwritePrompt is on and the callback is set) and writes nothing when it
// answers false; otherwise it calls OnBeginExport and writes the file under a temporary
// name beside the target, renamed into place when complete, so that a failure at any point
// leaves the old file (or none) and no temporary. OnProgress is called once per page when
// ShowProgress is on.
// Errors: those of the file (EFCreateError naming it, EWriteError "Stream write error").
#pragma once

#include <functional>

#include "Report.Prepared.h"

class TOSAtomicFile;

class TReportExportFilter {
 public:
  virtual ~TReportExportFilter() = default;
  String FileName;
  bool OverwritePrompt = true;
  bool ShowProgress = true;
  std::function<bool(const String& FileName)> OnOverwritePrompt;
  std::function<void(int32_t Page, int32_t Count)> OnProgress;
  std::function<void(TReportExportFilter&)> OnBeginExport;

  // False when the overwrite was refused.
  bool Export(const TPreparedReport& Report);

 protected:
  // Writes the whole file; PageDone(n) after page n (from 1).
  virtual void DoExport(const TPreparedReport& Report, const std::function<void(int32_t)>& PageDone) = 0;
};

// An export whose file is bytes made page by page.
class TReportBytesExportFilter : public TReportExportFilter {
 protected:
  void DoExport(const TPreparedReport& Report, const std::function<void(int32_t)>& PageDone) override;
  virtual void Begin(const TPreparedReport&, std::string&) {}
  virtual void Page(const TPreparedReport& Report, int32_t Index, std::string& Out) = 0;
  virtual void End(const TPreparedReport&, std::string&) {}
};
