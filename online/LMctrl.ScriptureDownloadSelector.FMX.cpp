/*
 * Installs picked Bible files by a copy and a later rename, so that a half-written file does not
 * carry the extension under which new files are picked up.
 */
#include "LMctrl.ScriptureDownloadSelector.FMX.h"

#include "KV.FileUtils.h"
#include "LM.FileMgr.h"
#include "System.Classes.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

void TkvScriptureDownloadSelector::AddBiblePlugins(const std::vector<String>& FileList, bool) {
  TlmFileMgr* FM = GetFileMgr();
  if (!FM || FM->BiblePluginsPath().empty()) return;
  const String Folder = IncludeTrailingPathDelimiter(FM->BiblePluginsPath());
  for (const String& Source : FileList) {
    const String Target = Folder + ExtractFileName(Source);
    if (SameText(Source, Target)) continue;
    // The file's own extension is replaced: Genesis.dat is first written as Genesis.tmp and then
    // becomes Genesis.new.
    const String Temp = ChangeFileExt(Target, u".tmp");
    if (!CopyFileReplacing(Source, Temp)) continue;
    if (!RenameFile(Temp, ChangeFileExt(Target, u".new"))) DeleteFile(Temp);
  }
}

void RegisterLMctrlScriptureDownloadSelectorClasses() {
  RegisterClass<TkvScriptureDownloadSelector>(u"TkvScriptureDownloadSelector");
}
