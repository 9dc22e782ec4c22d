/*
 * Runs the platform save dialog once per Execute call, with FIsExport picking both the title and
 * the options entry that supplies the start folder and receives the chosen one.
 */
#include "LM.ScheduleSaveDialog.FMX.h"

#include <memory>

#include "FMX.Dialogs.h"
#include "LM.Options.h"
#include "System.SysUtils.h"

bool TkvScheduleSaveDialog::Execute() {
  auto Dialog = std::make_unique<TSaveDialog>(FOwner);
  const String PathName = FIsExport ? u"last_export_path" : u"schedule_path";
  Dialog->SetTitle(FIsExport ? u"Export Schedule" : u"Save Lumorascene Schedule");
  Dialog->SetInitialDir(GetOptions()->LoadPath(PathName));
  Dialog->SetFilter(String(u"Lumorascene Schedule") + u"|*" + u".lmsx");
  Dialog->SetDefaultExt(u"lmsx");
  TOpenOptions Options = Dialog->Options();
  Options.Include(ofOverwritePrompt);
  Dialog->SetOptions(Options);
  const bool Chosen = Dialog->Execute();
  FFileName = Dialog->FileName();
  if (!Chosen) return false;
  // The test ignores letter case: "a.LMSX" stays as it is, "a.txt" becomes "a.txt.lmsx".
  if (!EndsText(u".lmsx", FFileName)) FFileName += u".lmsx";
  GetOptions()->SavePath(PathName, ExtractFilePath(FFileName));
  return true;
}
