#include "PresetShapesInstall.h"

#include <string>

#include "OS.AtomicFile.h"
#include "OS.KnownFolders.h"
#include "System.Classes.h"
#include "System.IOUtils.h"

namespace {

std::string ReadWholeFile(const String& FileName) {
  TFileStream S(FileName, fmOpenRead | fmShareDenyNone);
  std::string Bytes(static_cast<size_t>(S.Size()), '\0');
  S.ReadBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  return Bytes;
}

}  // namespace

TPresetShapesInstall InstallPresetShapes(const String& ShippedFile, const String& InstalledFile) {
  if (ShippedFile.empty() || !FileExists(ShippedFile)) return TPresetShapesInstall::NoSource;
  const std::string Shipped = ReadWholeFile(ShippedFile);
  if (FileExists(InstalledFile)) {
    // An installed copy that cannot be read is replaced like one that differs.
    try {
      if (ReadWholeFile(InstalledFile) == Shipped) return TPresetShapesInstall::UpToDate;
    } catch (const EFOpenError&) {
    } catch (const EReadError&) {
    }
  }
  // The file manager makes the shapes folder for the current version; an older layout may
  // lack it.
  ForceDirectories(ExtractFileDir(InstalledFile));
  OSWriteFileAtomic(InstalledFile, Shipped);
  return TPresetShapesInstall::Installed;
}

String ShippedPresetShapesFile() {
  const String Program = OSProgramFileName();
  if (Program.empty()) return {};
  return ExtractFilePath(Program) + u"Shapes/KV.PresetShapes.1.xml";
}
