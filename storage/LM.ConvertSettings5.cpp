/*
 * Carries the settings of an older installation, kept in INI files, into this version's property
 * set files. ConvertComputerSettings handles profiles, hot keys, outputs and margins;
 * ConvertUserSettings handles paths, the default profile, switches and label colors. For the files
 * built from an INI, conversion happens only when the current file does not exist and the older
 * one does, so a repeated call leaves finished files alone. Values are read over the ones
 * TlmOptions already holds, so a key the INI lacks mostly keeps its current value. The older files
 * are only read.
 */
#include "LM.ConvertSettings5.h"

#include <cmath>
#include <memory>

#include "KV.FileUtils.h"
#include "KV.Monitors.h"
#include "KV.OptionsFile.h"
#include "KV.PropertySet.h"
#include "LM.FileMgr.h"
#include "LM.Options.h"
#include "OS.CaselessPath.h"
#include "OS.Registry.h"
#include "System.IOUtils.h"
#include "System.IniFiles.h"

namespace {

// The older files were written on a file system that ignores letter case; copied here, their
// names may be spelled either way. Empty when there is none.
String OlderFile(const String& FileName) { return OSCaselessPath(FileName); }

// An older INI switch reads as its integer (not 0: on), as the older version wrote it.
bool ReadOlderBool(const TMemIniFile& Ini, const String& Section, const String& Key, bool Default) {
  // The default goes in as 1 or 0, so a missing key returns it unchanged. A stored 2 reads as on,
  // a stored 0 as off.
  return Ini.ReadInteger(Section, Key, Default ? 1 : 0) != 0;
}

// Gives a reference into the set itself, so what is written through it is part of what the caller
// later saves with WriteFile.
TkvPropertySet& Section(TkvPropertySet& Set, const String& Name) { return *TlmOptionsBase::ChildOf(Set, Name); }

// The current value serves as the default of the read. The key is therefore set in any case, with
// its old value when the INI has none.
void ConvertBool(TkvPropertySet& Set, const String& Key, const TMemIniFile& Ini, const String& OldSection,
                 const String& OldKey) {
  const bool Current = Set.GetPropertyValue(Key, Variant(false)).AsBoolean();
  Set.SetPropertyValue(Key, dtBoolean, ReadOlderBool(Ini, OldSection, OldKey, Current));
}

void ConvertInt(TkvPropertySet& Set, const String& Key, const TMemIniFile& Ini, const String& OldSection,
                const String& OldKey) {
  const int32_t Current = Set.GetPropertyValue(Key, Variant(int32_t(0))).AsInteger();
  Set.SetPropertyValue(Key, dtInt, Ini.ReadInteger(OldSection, OldKey, Current));
}

// Prefix selects the target sections, such as Live_Output_Monitor and Live_Screen_Margins, while
// OldSection names the INI section that holds both the position and the margins.
void ConvertOutput(TkvPropertySet& C, const String& Prefix, const TMemIniFile& Ini, const String& OldSection) {
  TkvPropertySet& Monitor = Section(C, Prefix + u"_Output_Monitor");
  for (const char16_t* Key : {u"Left", u"Top", u"Width", u"Height"}) ConvertInt(Monitor, Key, Ini, OldSection, Key);
  // The older numbers count from 0, this version's from 1 (0 and -1 keep their meaning of
  // "none" and "the primary display's window").
  int32_t Number = Ini.ReadInteger(OldSection, u"Monitor Number", 0);
  // A stored 0 becomes 1 and a stored 1 becomes 2, while -1 stays -1. A missing key reads as 0 and
  // so also ends as 1.
  if (Number != -1) ++Number;
  const TkvOutputMonitorSettings S = OutputMonitorToSettings(Number);
  Monitor.SetPropertyValue(u"Monitor_Number", dtInt, S.OutputMonitor);
  Monitor.SetPropertyValue(u"Primary", dtBoolean, S.Primary);
  Monitor.SetPropertyValue(u"DeviceID", dtStr, S.DeviceID);
  TkvPropertySet& Margins = Section(C, Prefix + u"_Screen_Margins");
  const struct {
    const char16_t* Key;
    const char16_t* OldKey;
  } kMargins[] = {{u"Left", u"Screen Left Margin %"},
                  {u"Top", u"Screen Top Margin %"},
                  {u"Right", u"Screen Right Margin %"},
                  {u"Bottom", u"Screen Bottom Margin %"}};
  // The INI holds whole percents, the property set fractions: 5 is stored as 0.05. The current
  // fraction is rounded rather than cut when it becomes the default, because 0.29 * 100 lands just
  // below 29 in floating point and a plain cast would give 28.
  for (const auto& M : kMargins) {
    const double Current = Margins.GetPropertyValue(M.Key, Variant(0.0)).AsDouble();
    const int32_t Percent = Ini.ReadInteger(OldSection, M.OldKey, static_cast<int32_t>(std::lround(Current * 100)));
    Margins.SetPropertyValue(M.Key, dtNumeric, Percent / 100.0);
  }
}

// The folder the older version was installed in: its uninstall entry's location, else the
// folder its installer chose by default.
String OlderInstallFolder() {
  String Folder;
  try {
    TRegistry Registry(KEY_READ);
    Registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (Registry.OpenKeyReadOnly(u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" +
                                 TlmConvertSettings5::OlderProductCode())) {
      if (Registry.ValueExists(u"InstallLocation")) Folder = Registry.ReadString(u"InstallLocation");
      Registry.CloseKey();
    }
  } catch (const Exception&) {
    // A registry failure is not reported; the cleared name sends it to the same default folder as
    // a missing or empty entry.
    Folder.clear();
  }
  if (Folder.empty()) Folder = GetProgramFilesDir() + u"Korvane\\" + u"Lumorascene" + u"\\";
  return Folder;
}

// Pairs of this version's key and the older INI key, in that order; ConvertUserSettings reads them
// by position.
const char16_t* const kLabelKeys[][2] = {
    {u"Label_Verse_Text_Color", u"Label Verse Text Color"},
    {u"Label_Chorus_Text_Color", u"Label Chorus Text Color"},
    {u"Label_Pre-Chorus_Text_Color", u"Label Pre-Chorus Text Color"},
    {u"Label_Bridge_Text_Color", u"Label Bridge Text Color"},
    {u"Label_Tag_Text_Color", u"Label Tag Text Color"},
    {u"Label_End_Text_Color", u"Label End Text Color"},
    {u"Label_Intro_Text_Color", u"Label Intro Text Color"},
    {u"Label_Verse_Background_Color", u"Label Verse Background Color"},
    {u"Label_Chorus_Background_Color", u"Label Chorus Background Color"},
    {u"Label_Pre-Chorus_Background_Color", u"Label Pre-Chorus Background Color"},
    {u"Label_Bridge_Background_Color", u"Label Bridge Background Color"},
    {u"Label_Tag_Background_Color", u"Label Tag Background Color"},
    {u"Label_End_Background_Color", u"Label End Background Color"},
    {u"Label_Intro_Background_Color", u"Label Intro Background Color"},
};

}  // namespace

const String& TlmConvertSettings5::OlderProductCode() {
  static const String Code = u"{6E3B0F52-5C1D-4B7A-9A05-4C2E8D1F0A55}";
  return Code;
}

// Profiles and hot keys are copied first, since the early return below would otherwise skip them
// whenever the computer settings already exist or there are no older ones.
void TlmConvertSettings5::ConvertComputerSettings(TlmFileMgr& Current, TlmFileMgr& Older) {
  CopyProfiles(Current, Older);
  CopyFilesIfNeeded(ExtractFilePath(Current.HotKeySettingsFile()), Older.HotKeySettingsFile());

  const String OldFile = OlderFile(Older.ComputerSettingsFile());
  if (FileExists(Current.ComputerSettingsFile()) || OldFile.empty()) return;
  const TMemIniFile Ini(OldFile);
  // Built from the current file manager, so the set starts with this version's values and the INI
  // only replaces those it holds.
  TlmOptions Options(Current);
  TkvPropertySet& C = *Options.ComputerSettings();
  TkvPropertySet& CS = Section(C, u"Computer_Settings");
  ConvertBool(CS, u"FoldBack_Enabled", Ini, u"FoldBack", u"Enabled");
  // This version keeps an output's switch in its monitor section, which the settings read
  // over the older key once it is there: the fold-back's switch goes there too, or the
  // converted value would read as off.
  Section(C, u"FoldBack_Output_Monitor")
      .SetPropertyValue(u"Enabled", dtBoolean, CS.GetPropertyValue(u"FoldBack_Enabled", Variant(false)).AsBoolean());
  ConvertBool(CS, u"Prevent_DVD_Spindown", Ini, u"ComputerSettings", u"Prevent DVD Spindown");
  ConvertBool(CS, u"Use_Automatic_DVD_Codecs", Ini, u"ComputerSettings", u"Use Preferred DVD Codecs");
  ConvertOutput(C, u"Live", Ini, u"Output");
  // Uses the same FoldBack_Output_Monitor section that received Enabled above, but sets other
  // keys, so the switch is kept.
  ConvertOutput(C, u"FoldBack", Ini, u"FoldBack");
  // Written last: the file's existence is what stops a later conversion, so an exception in an
  // earlier step leaves no file and the next call can try again.
  C.WriteFile(Current.ComputerSettingsFile());
}

// The history and the user settings are converted independently, each with its own test for an
// existing file; one may be skipped while the other is done.
void TlmConvertSettings5::ConvertUserSettings(TlmFileMgr& Current, TlmFileMgr& Older) {
  std::unique_ptr<TlmOptions> Options;
  auto NeedOptions = [&]() -> TlmOptions& {
    // Created on first need and then shared by both halves, so no options are loaded when there is
    // nothing to convert.
    if (!Options) Options = std::make_unique<TlmOptions>(Current);
    return *Options;
  };

  const String OldHistory = OlderFile(Older.HistoryFile());
  if (!FileExists(Current.HistoryFile()) && !OldHistory.empty()) {
    const TMemIniFile Ini(OldHistory);
    TkvPropertySet& Paths = *NeedOptions().Paths();
    String Resource;
    // The older version kept one path per kind of resource, this one takes a single path: the
    // first that is not empty, in this order. With no video path but an image path, the image path
    // is used.
    for (const char16_t* Key : {u"Add Videos", u"Add Images", u"Add Audio", u"PowerPoint"}) {
      Resource = Ini.ReadString(u"Paths", Key, String());
      if (!Resource.empty()) break;
    }
    const struct {
      const char16_t* Key;
      String Value;
    } kPaths[] = {{u"last_resource_path", Resource},
                  {u"rtf_import", Ini.ReadString(u"Paths", u"Import", String())},
                  {u"schedule_path", Ini.ReadString(u"Paths", u"Schedule Save", String())}};
    // An empty path is skipped so that it does not replace the value already in the set.
    for (const auto& P : kPaths)
      if (!P.Value.empty()) Paths.SetPropertyValue(P.Key, dtStr, P.Value);
    // Has to come before the default profile is added, because that step opens this file again and
    // saves its own entry into it.
    Options->HistorySettings()->WriteFile(Current.HistoryFile());
    // The default profile lives in the section of the program's folder, which the older
    // version named by its own program file.
    const String DefaultProfile =
        Ini.ReadString(OlderInstallFolder() + u"Lumorascene.exe", u"Default Profile", String());
    if (!DefaultProfile.empty()) {
      TkvOptionsFile History(Current.HistoryFile(), false);
      // The entry is filed under this program's own folder, with the trailing delimiter as part of
      // the name.
      History.SetTree(IncludeTrailingPathDelimiter(GetProgramDir()));
      History.WriteString(u"default_profile", DefaultProfile);
      History.SaveChanges();
    }
  }

  const String OldUser = OlderFile(Older.UserSettingsFile());
  if (!FileExists(Current.UserSettingsFile()) && !OldUser.empty()) {
    const TMemIniFile Ini(OldUser);
    TkvPropertySet& U = *NeedOptions().UserSettings();
    TkvPropertySet& S = Section(U, u"User_Settings");
    const struct {
      const char16_t* Key;
      const char16_t* OldSection;
      const char16_t* OldKey;
    } kSwitches[] = {
        {u"Advance_Schedule_Automatically", u"UserSettings", u"Advance Schedule Automatically"},
        {u"Use_Full_PowerPoint", u"UserSettings", u"Use Full PowerPoint"},
        {u"Build_Thumbnails_with_PowerPoint", u"UserSettings", u"Build Thumbnails with PowerPoint"},
        {u"Scriptures_Enabled", u"UserSettings", u"Scriptures Enabled"},
        {u"Show_Live_On_Startup", u"UserSettings", u"Show Live On Startup"},
        {u"ScheduleCheckPopup", u"CheckForChanges", u"ScheduleCheckPopup"},
    };
    for (const auto& K : kSwitches) ConvertBool(S, K.Key, Ini, K.OldSection, K.OldKey);
    const String LastBible = S.GetPropertyValue(u"LastBible", Variant(String())).AsString();
    S.SetPropertyValue(u"LastBible", dtStr, Ini.ReadString(u"UserSettings", u"Last Bible", LastBible));
    // Set to 0 whatever the older file says; the INI is not asked.
    S.SetPropertyValue(u"InterfaceMode", dtInt, int32_t(0));
    TkvPropertySet& Labels = Section(U, u"Label_Colors");
    // A color found in neither place is left out. Without this test ConvertInt would fall back to
    // its default and store 0 as if it were a chosen color.
    for (const auto& L : kLabelKeys)
      if (Labels.Contains(L[0]) || Ini.ValueExists(u"LabelColors", L[1]))
        ConvertInt(Labels, L[0], Ini, u"LabelColors", L[1]);
    U.WriteFile(Current.UserSettingsFile());
  }
}
