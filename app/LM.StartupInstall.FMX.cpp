/*
 * Brings the installed plug-ins up to date from the archive. CheckPluginsInstall compares file
 * dates, takes the lock file, has the helper closed and calls Unpack, while CheckInstall wraps it
 * for the start-up and goes on to the helper's own check. The marker's file date is the state kept
 * from one run to the next, so it is set as the last step of unpacking.
 */
#include "LM.StartupInstall.FMX.h"

#include <mutex>

#include "KV.FileUtils.h"
#include "KV.Zip.h"
#include "LM.FileMgr.h"
#include "LM.HelperConnection.h"
#include "LM.SlideElementShape.h"
#include "System.DateUtils.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

// A function-local static is constructed on first use, so the override does not depend on the
// order of static initialisation.
String& ProgramFolderOverride() {
  static String Folder;
  return Folder;
}

String ProgramFolder() {
  const String& Folder = ProgramFolderOverride();
  return IncludeTrailingPathDelimiter(Folder.empty() ? GetProgramDir() : Folder);
}

// Extracts every entry and writes the marker; the caller holds the lock file.
void Unpack(const String& ZipFile, const String& BaseFolder, const String& Marker, int32_t ZipAge) {
  Ref<TkvZip> Zip = TkvZip::Create();
  Zip->SetBaseDir(BaseFolder);
  if (!Zip->Open(ZipFile, fmShareDenyWrite)) throw EZipException(Format(u"Cannot open \"%s\"", {ZipFile}));
  Zip->ExtractFiles(u"*.*");
  Zip->Close();
  const String Text = IntToStr(ZipAge) + u"\r\n" + DateTimeToStr(FileDateToDateTime(ZipAge)) + u"\r\n";
  SaveTextFile(Text, Marker);
  // The marker gets the archive's date instead of the time of writing. A later archive with a
  // newer date is then noticed even if it was built before this install ran.
  if (const int32_t Error = FileSetDate(Marker, ZipAge); Error != 0)
    throw EInOutError(Format(u"Cannot date \"%s\" (%d)", {Marker, Error}));
}

}  // namespace

void TkvLMStartupInstall::SetProgramFolder(const String& Folder) { ProgramFolderOverride() = Folder; }

String TkvLMStartupInstall::GetPluginZipFilePath() { return ProgramFolder() + u"Plugins.zip"; }

String TkvLMStartupInstall::GetPluginDatFilePath() {
  return IncludeTrailingPathDelimiter(GetFileMgr()->ComputerPath()) + u"Plugins.ver";
}

void TkvLMStartupInstall::CheckInstall() {
  // A failed unpack must not keep the helper check below from running.
  try {
    CheckPluginsInstall();
  } catch (...) {
    // The next start tries again: the marker keeps its old state.
  }
  // Getting the connection makes it, which starts the main program's pipe server.
  GetHelperConnection().CheckHelperInstall();
}

void TkvLMStartupInstall::CheckPluginsInstall() {
  TlmFileMgr* FileMgr = GetFileMgr();
  const String BaseFolder = FileMgr->AppPluginsBasePath();
  if (!DirectoryExists(BaseFolder)) return;
  const String ZipFile = GetPluginZipFilePath();
  if (!FileExists(ZipFile)) return;
  const int32_t ZipAge = FileAge(ZipFile);
  const String Marker = GetPluginDatFilePath();
  const int32_t MarkerAge = FileAge(Marker);
  // FileAge gives -1 for a missing file. With an archive age of 500, a marker at 500 counts as
  // current, while 400 or -1 leads to unpacking.
  if (MarkerAge != -1 && MarkerAge >= ZipAge && FileExists(FileMgr->ShapesPresetFile()) &&
      FileExists(FileMgr->ShapesListFile()))
    return;

  TkvLockFileInfo Lock;
  if (!CreateLockFile(Marker + u".lck", Lock, 0)) return;
  try {
    GetHelperConnection().CloseHelper();
    Unpack(ZipFile, BaseFolder, Marker, ZipAge);
  } catch (...) {
    // The lock is released on this path too, or the next attempt could find it still held.
    CloseLockFile(Lock);
    throw;
  }
  CloseLockFile(Lock);
  TkvShapeResource::InitPresets();
}
