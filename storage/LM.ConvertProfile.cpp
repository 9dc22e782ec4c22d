/*
 * Decides how a profile's settings databases are brought to the current version and creates the
 * single files this needs. DecideConvertType weighs the version file, the locale and the files
 * present, keeps its first verdict in FPureConvertType and may return ctConvertOldData instead.
 * ConvertOldData picks the base class routine from that kept verdict, so it has to run after
 * DecideConvertType on the same object. CreateItemDB makes one file: a copied legacy settings
 * file, a theme filled through the registered filler, or a fresh database.
 */
#include "LM.ConvertProfile.h"

#include <atomic>
#include <filesystem>

#include "KV.FileUtils.h"
#include "KV.Globals.h"
#include "KV.LogList.h"
#include "KV.VersionInfo.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

// A missing database of index 7 to 9 does not make DecideConvertType ask for a repair.
bool IsOptional(int32_t Index) { return Index >= 7 && Index <= 9; }

// A folder that is missing or cannot be read counts as holding no database. The extension is
// compared without regard to letter case.
bool AnyDatabaseIn(const String& Folder) {
  std::error_code EC;
  std::filesystem::directory_iterator It(std::filesystem::path(UTF16ToUTF8(Folder)), EC);
  if (EC) return false;
  for (const auto& E : It) {
    std::error_code FE;
    if (!E.is_regular_file(FE)) continue;
    const String Name = UTF8ToUTF16(E.path().filename().string());
    if (Name.size() >= 3 && SameText(Name.substr(Name.size() - 3), u".db")) return true;
  }
  return false;
}

// A version text that cannot be converted counts as 0 and so sorts below the application version,
// which leads DecideConvertType to an upgrade.
uint64_t Packed(const String& S) {
  try {
    return VersionStringToInt64(S);
  } catch (const EConvertError&) {
    return 0;
  }
}

std::atomic<TlmConvertProfile::TlmOldOptionsFiller> GOldOptionsFiller{nullptr};

// Called from catch handlers, so it must not raise itself: CreateOldOptionsThemeDB still has to
// return false afterwards.
void LogOldOptionsFailure(const String& FileName, const String& Why) noexcept {
  try {
    TroubleshootingLog().AddListFromString(u"Creating " + FileName + u" from the older options failed: " + Why);
  } catch (...) {
    // Logging is best effort; the caller reports the failure.
  }
}

}  // namespace

void TlmConvertProfile::RegisterOldOptionsFiller(TlmOldOptionsFiller Filler) noexcept { GOldOptionsFiller = Filler; }

TlmConvertProfile::TlmOldOptionsFiller TlmConvertProfile::OldOptionsFiller() noexcept {
  return GOldOptionsFiller.load();
}

TlmConvertProfile::TlmConvertProfile(TlmFileMgr* AlmFileMgr, TlmProfile* AProfile)
    : TlmConvertBase(AlmFileMgr, AProfile) {
  SetAppDBVersion(u"8.0.7.0");
  SetAppDBMinVersion(u"6.5.1.0");
  if (AProfile) {
    SetDataPath(AProfile->SharedDataOptionsProfileDataPath());
    SetTempPath(IncludeTrailingPathDelimiter(AProfile->SharedDataOptionsProfilePath()) + u"$conversion_temp/");
    SetArchivePath(AProfile->SharedDataOptionsProfileArchivePath());
    SetOptionsPath(AProfile->SharedDataOptionsProfilePath());
    FOldDataOptionsFile = AProfile->OldDataOptionsFile();
  }
}

void TlmConvertProfile::SetOptionsPath(const String& Value) { FOptionsPath = IncludeTrailingPathDelimiter(Value); }

String TlmConvertProfile::LegacySettingsFileName(int32_t Index) {
  switch (Index) {
    case 0: return u"LiveSettings.db";
    case 1: return u"LiveMessageSettings.db";
    case 2: return u"LiveNurserySettings.db";
    case 3: return u"FoldbackSettings.db";
    default: return String();
  }
}

String TlmConvertProfile::GetItems(int32_t Index) { return TlmDatabase::ProfileDBFileName(Index); }

int32_t TlmConvertProfile::ItemCount() { return TlmDatabase::ProfileDBCount; }

bool TlmConvertProfile::OldDataExists() { return !FOldDataOptionsFile.empty() && FileExists(FOldDataOptionsFile); }

TlmDatabaseConvertType TlmConvertProfile::DecideConvertType() {
  ReadVersionFile();
  ReadLocaleInfo();
  TlmDatabaseConvertType Result = ctNone;
  if (FMissingVerFile) {
    if (AnyDatabaseIn(DataPath())) {
      Result = ctConvertUP;
    } else {
      int32_t Legacy = 0;
      for (int32_t I = 0; I < 4; ++I) Legacy += FileExists(FOptionsPath + LegacySettingsFileName(I)) ? 1 : 0;
      // A single legacy settings file is enough for ctNoDB, because CreateItemDB copies those
      // files under that type; the older options are imported only when there are none.
      Result = Legacy == 0 && OldDataExists() ? ctConvertOldData : ctNoDB;
    }
  } else if (FInvalidLocale) {
    // A wanted locale alone does not rebuild the settings databases.
    Result = ctConvertLocale;
  } else if (Packed(DataVersion()) < Packed(u"8.0.7.0")) {
    Result = ctConvertUP;
  } else if (Packed(u"8.0.7.0") < Packed(DataMinVersion())) {
    Result = ctConvertUpgradeReq;
  } else {
    for (int32_t I = 0; I < ItemCount(); ++I)
      if (!IsOptional(I) && !FileExists(DataPath() + GetItems(I))) {
        Result = ctConvertFIX;
        break;
      }
  }
  // Kept before the switch to an import below, since ConvertOldData chooses its routine by it.
  FPureConvertType = Result;
  if ((Result == ctConvertUP || Result == ctConvertFIX) && OldDataExists()) {
    int32_t Present = 0;
    for (int32_t I = 0; I < 4; ++I) Present += FileExists(DataPath() + GetItems(I)) ? 1 : 0;
    if (Present < 4) Result = ctConvertOldData;
  }
  return Result;
}

bool TlmConvertProfile::CreateItemDB(int32_t Index, const String& FileName, TlmDatabaseConvertType AConvertType) {
  if (Index >= 0 && Index <= 3 && AConvertType == ctNoDB) {
    const String Legacy = FOptionsPath + LegacySettingsFileName(Index);
    if (FileExists(Legacy)) return CopyFileWithProgress(Legacy, FileName, nullptr);
  }
  // Only a theme absent from the data folder is filled from the older options; one that exists
  // there goes on to the plain creation below.
  if (Index >= 0 && Index <= 4 && AConvertType == ctConvertOldData && !FileExists(DataPath() + GetItems(Index))) {
    // The global theme of the index with what the older version's options held, written as
    // the presentations loader writes a profile's themes; without a registered filler the
    // theme keeps its defaults.
    const TlmOldOptionsFiller Filler = GOldOptionsFiller.load();
    // The pointer was loaded once, so the one tested here is the one called, even if another
    // thread registers or unregisters a filler meanwhile.
    if (Filler == nullptr) return TlmDatabase::CreateProfileThemeDB(Index, FileName);
    return CreateOldOptionsThemeDB(Filler, Index, FileName);
  }
  if (Index == 5 || Index == 6 || Index > 9) return TlmDatabase::CreateProfileDB(Index, FileName);
  if (AConvertType != ctNone) return TlmDatabase::CreateThemeDB(FileName);
  return TlmDatabase::CreateDB(11, FileName, LocaleDesired());
}

bool TlmConvertProfile::CreateOldOptionsThemeDB(TlmOldOptionsFiller Filler, int32_t Index, const String& FileName) {
  try {
    TlmFileMgr* FM = lmFileMgr() ? lmFileMgr() : GetFileMgr();
    std::unique_ptr<TkvPresentation> Theme = ProfileGlobalTheme(Index);
    Filler(Index, Theme.get(), FOldDataOptionsFile, FM ? FM->OldComputerSettingsFile() : String());
    ForceDirectories(ExtractFilePath(FileName));
    TkvPresentationsLoader::PresentationToDBFile(FM, FileName, Theme.get(), 0, 0, true, true);
    return true;
  } catch (const Exception& E) {
    LogOldOptionsFailure(FileName, E.Message());
  } catch (const std::exception& E) {
    LogOldOptionsFailure(FileName, UTF8ToUTF16(E.what()));
  }
  return false;
}

bool TlmConvertProfile::UpgradeStep() {
  for (int32_t I : {0, 1, 2, 3, 4, 7, 8, 9}) UpdateVersionInfo(TempPath() + GetItems(I), u"8.0.7.0", u"6.5.1.0");
  return true;
}

// The argument is ignored: FPureConvertType selects repair, upgrade or full import. All three pass
// ctConvertOldData on, the type under which CreateItemDB fills missing themes.
bool TlmConvertProfile::ConvertOldData(TlmDatabaseConvertType) {
  FErrorResult.clear();
  switch (FPureConvertType) {
    case ctConvertFIX: return CreateMissingDatabases(ctConvertOldData);
    case ctConvertUP: return UpgradeDatabases(ctConvertOldData);
    default: return TlmConvertBase::ConvertOldData(ctConvertOldData);
  }
}
