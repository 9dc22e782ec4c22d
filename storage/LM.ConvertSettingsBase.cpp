/*
 * Decides by marker files which parts are still to be taken over, has the file manager find the
 * older layout and hands both managers to the converter for its version. The copy helpers here
 * serve the converters and drop the names the destination already has before anything is copied.
 */
#include "LM.ConvertSettingsBase.h"

#include <memory>

#include "KV.FileList.h"
#include "KV.FileSearch.h"
#include "LM.ConvertSettings5.h"
#include "LM.ConvertSettings6.h"
#include "LM.FileMgr.h"
#include "OS.CaselessPath.h"
#include "System.Classes.h"
#include "System.IOUtils.h"

namespace {

bool MarkerExists(const String& Folder) { return FileExists(Folder + cConvertedMarkerName); }

// Any file of that name goes, an empty one takes its place.
void WriteMarker(const String& Folder) {
  const String Name = Folder + cConvertedMarkerName;
  if (FileExists(Name)) DeleteFile(Name);
  // The folder may still be missing when nothing was copied into it, and fmCreate makes the file
  // but not its folder.
  ForceDirectories(Folder);
  TFileStream Marker(Name, fmCreate);
}

std::unique_ptr<TlmConvertSettingsBase> ConverterFor(int32_t Version) {
  if (Version == 5) return std::make_unique<TlmConvertSettings5>();
  if (Version == 6 || Version == 7) return std::make_unique<TlmConvertSettings6>();
  return nullptr;
}

}  // namespace

void TlmConvertSettingsBase::ConvertSettings(TlmFileMgr& FileMgr) {
  const bool ComputerDue = !MarkerExists(FileMgr.ComputerPath());
  const bool UserDue = !MarkerExists(FileMgr.LocalUserPath());
  if (!ComputerDue && !UserDue) return;
  std::unique_ptr<TlmFileMgr> Older = TlmFileMgr::CreateLastVersion(FileMgr);
  if (!Older) return;
  std::unique_ptr<TlmConvertSettingsBase> Converter = ConverterFor(Older->Version());
  if (!Converter) return;
  if (ComputerDue) {
    Converter->ConvertComputerSettings(FileMgr, *Older);
    // Written only after the converter returns: if it throws, the part stays due and is tried
    // again at a later start.
    WriteMarker(FileMgr.ComputerPath());
  }
  if (UserDue) {
    Converter->ConvertUserSettings(FileMgr, *Older);
    WriteMarker(FileMgr.LocalUserPath());
  }
}

void TlmConvertSettingsBase::CopyFilesIfNeeded(const String& DstPath, const String& SrcFiles) {
  TkvFileList Files;
  Files.AddSource(SrcFiles, kvFileAttrAnyFile, false);
  const String Dst = IncludeTrailingPathDelimiter(DstPath);
  // Backwards, because a deletion moves the later entries down: of entries 0 to 2, deleting 2
  // leaves 0 and 1 in place.
  for (int32_t I = Files.Count() - 1; I >= 0; --I) {
    const String Name = ExtractFileName(Files.GetItem(I)->FullName);
    if (!OSCaselessPath(Dst + Name).empty()) Files.Delete(I);
  }
  if (Files.Count() > 0) Files.CopyFilesTo(Dst);
}

void TlmConvertSettingsBase::CopyProfiles(TlmFileMgr& Current, TlmFileMgr& Older) {
  CopyFilesIfNeeded(Current.ProfilesPath(), Older.ProfilesPath() + u"*.lmp");
}

void InitConvertSettings() { TlmFileMgr::RegisterConvertSettingsMethod(&TlmConvertSettingsBase::ConvertSettings); }
