/*
 * Runs an export from the overwrite question to the finished file: the page loop hands one buffer
 * to the Begin, Page and End hooks and writes it out after each page.
 */
#include "Report.Export.h"

#include <sys/stat.h>

#include "OS.AtomicFile.h"

bool TReportExportFilter::Export(const TPreparedReport& Report) {
  struct stat St;
  if (OverwritePrompt && OnOverwritePrompt && ::stat(UTF16ToUTF8(FileName).c_str(), &St) == 0 &&
      !OnOverwritePrompt(FileName))
    return false;
  if (OnBeginExport) OnBeginExport(*this);
  const int32_t Count = Report.Count();
  DoExport(Report, [&](int32_t N) {
    if (ShowProgress && OnProgress) OnProgress(N, Count);
  });
  return true;
}

void TReportBytesExportFilter::DoExport(const TPreparedReport& Report, const std::function<void(int32_t)>& PageDone) {
  TOSAtomicFile F(FileName);
  std::string Buf;
  Begin(Report, Buf);
  for (int32_t I = 0; I < Report.Count(); ++I) {
    // Page one is appended behind what Begin left, so both go out in one write.
    Page(Report, I, Buf);
    F.Write(Buf);
    Buf.clear();
    PageDone(I + 1);
  }
  End(Report, Buf);
  F.Write(Buf);
  F.Commit();
}
