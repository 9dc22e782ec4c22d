// Taking over an older installation's settings at the first start: files of versions 6 and 7
// copied where missing, version 5's INI settings converted key by key, once per computer and
// user folder.
#include "LM.ConvertSettingsBase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "FMX.Platform.Fakes.h"
#include "KV.FileUtils.h"
#include "KV.OptionsFile.h"
#include "LM.FileMgr.h"
#include "LM.FileMgrTestSupport.h"
#include "LM.Options.h"
#include "System.IOUtils.h"
#include "System.IniFiles.h"

using lmrtest::PathExists;
using lmrtest::ReadFileBytes;
using lmrtest::S8;
using lmrtest::TScopedRoot;
using lmrtest::WriteFileBytes;

namespace {

// Creates the missing parent folders first, so a test can place a file in a folder that no manager
// has made yet. Folders that already exist are accepted, so several files can go into the same
// one.
void Write(const String& File, const std::string& Bytes) {
  std::filesystem::create_directories(std::filesystem::path(S8(File)).parent_path());
  WriteFileBytes(S8(File), Bytes);
}

class ConvertSettingsTest : public ::testing::Test {
 protected:
  // The older version's layout with its profiles folder, so that it counts as installed.
  std::unique_ptr<TlmFileMgr> Older(int32_t Version) {
    // The profiles folder is made by hand here. A test that leaves out this helper has no older
    // installation to find, which the no-marker test relies on.
    auto M = TlmFileMgr::CreateQuick(Version);
    ForceDirectories(M->ProfilesPath());
    return M;
  }
  // The name is appended as it stands, so Folder has to end with its path delimiter. The
  // conversion keeps one marker in ComputerPath and another in LocalUserPath, and each half is due
  // on its own.
  static String Marker(const String& Folder) { return Folder + cConvertedMarkerName; }

  // As a fixture member, Root is set up before the test body builds its first manager and goes
  // away only after the body's managers are destroyed.
  TScopedRoot Root;
};

// Runs the conversion three times on one pair of managers: with no markers, with both, and with
// only the computer marker left. The files deleted between the runs show which half ran again.
TEST_F(ConvertSettingsTest, VersionSixFilesAreCopiedWhereMissingAndOnlyOnce) {
  auto Old = Older(6);
  Write(Old->ProfilesPath() + u"Main.lmp", "profile");
  Write(Old->ComputerSettingsPath() + u"ComputerSettings.ini", "old computer");
  Write(Old->ComputerSettingsPath() + u"RemoteControlClients.1.db", "clients");
  // Other.txt here and kjv.txt below lie beside files that are taken over, so they show that files
  // are picked by name or type and folders are not copied whole.
  Write(Old->ComputerSettingsPath() + u"Other.txt", "not copied");
  Write(Old->BiblePluginsPath() + u"kjv.lmb", "bible");
  Write(Old->BiblePluginsPath() + u"kjv.txt", "not copied");
  Write(Old->ComputerAddictDictPath() + u"en_US.dic", "dictionary");
  Write(Old->ShapesPath() + u"Shapes.xml", "shapes");
  Write(Old->UserIDFile(), "user id");
  // Each file holds its own name in its content, so a copy that lands under the wrong name fails
  // the byte comparison.
  for (const char* Name : {"BibleSettings.ini", "History.ini", "UserSettings.ini", "WindowSettings.ini"})
    Write(Old->LocalUserSettingsPath() + UTF8ToUTF16(Name), std::string("old ") + Name);
  Write(Old->LocalUserSpellingPath() + u"custom.dic", "words");

  TlmFileMgr Current(0);
  // Has to be written before the conversion: a file that is already there wins over the older one,
  // so "mine" is expected back.
  Write(Current.UserSettingsFile(), "mine");
  // A name in another letter case counts as the same file.
  Write(Current.LocalUserSettingsPath() + u"WINDOWSETTINGS.INI", "mine too");
  TlmConvertSettingsBase::ConvertSettings(Current);

  const struct {
    String File;
    std::string Bytes;
  } kExpected[] = {
      {Current.ProfilesPath() + u"Main.lmp", "profile"},
      {Current.ComputerSettingsFile(), "old computer"},
      {Current.ComputerSettingsPath() + u"RemoteControlClients.1.db", "clients"},
      {Current.BiblePluginsPath() + u"kjv.lmb", "bible"},
      {Current.ComputerAddictDictPath() + u"en_US.dic", "dictionary"},
      {Current.ShapesPath() + u"Shapes.xml", "shapes"},
      {Current.LocalUserSettingsPath() + u"BibleSettings.ini", "old BibleSettings.ini"},
      {Current.HistoryFile(), "old History.ini"},
      {Current.UserSettingsFile(), "mine"},
      {Current.LocalUserSettingsPath() + u"WINDOWSETTINGS.INI", "mine too"},
      {Current.LocalUserSpellingPath() + u"custom.dic", "words"},
      {Marker(Current.ComputerPath()), ""},
      {Marker(Current.LocalUserPath()), ""},
  };
  for (const auto& E : kExpected) EXPECT_EQ(ReadFileBytes(S8(E.File)), E.Bytes) << S8(E.File);
  EXPECT_FALSE(PathExists(S8(Current.ComputerSettingsPath()) + "Other.txt"));
  EXPECT_FALSE(PathExists(S8(Current.BiblePluginsPath()) + "kjv.txt"));
  // Needs a file system that tells letter cases apart. There, an exact name comparison would have
  // put the older WindowSettings.ini beside WINDOWSETTINGS.INI as a second file.
  EXPECT_FALSE(PathExists(S8(Current.WindowSettingsFile())));
  // The manager made this version's user id before the conversion ran: it is kept.
  EXPECT_NE(ReadFileBytes(S8(Current.UserIDFile())), "user id");

  // With both markers there the older installation is not looked at again.
  DeleteFile(Current.ProfilesPath() + u"Main.lmp");
  // One file is now gone from each half, the profile from the computer part and the history from
  // the user part, so a rerun of either half would bring its file back.
  DeleteFile(Current.HistoryFile());
  TlmConvertSettingsBase::ConvertSettings(Current);
  EXPECT_FALSE(PathExists(S8(Current.ProfilesPath()) + "Main.lmp"));
  EXPECT_FALSE(PathExists(S8(Current.HistoryFile())));

  // Only the user part is due once its marker is gone.
  DeleteFile(Marker(Current.LocalUserPath()));
  // The computer marker is still there, so Main.lmp stays missing while the user part restores
  // History.ini.
  TlmConvertSettingsBase::ConvertSettings(Current);
  EXPECT_FALSE(PathExists(S8(Current.ProfilesPath()) + "Main.lmp"));
  EXPECT_EQ(ReadFileBytes(S8(Current.HistoryFile())), "old History.ini");
}

// Leaving no marker keeps the conversion due: once an older version 7 layout appears further down,
// the same manager converts and writes both markers.
TEST_F(ConvertSettingsTest, WithoutAnOlderInstallationNothingIsMarked) {
  TlmFileMgr Current(0);
  TlmConvertSettingsBase::ConvertSettings(Current);
  EXPECT_FALSE(PathExists(S8(Marker(Current.ComputerPath()))));
  EXPECT_FALSE(PathExists(S8(Marker(Current.LocalUserPath()))));
  // A marker file that is not empty is written anew.
  auto Old = Older(7);
  Write(Marker(Current.ComputerPath()), "stale");
  DeleteFile(Marker(Current.ComputerPath()));
  TlmConvertSettingsBase::ConvertSettings(Current);
  EXPECT_EQ(ReadFileBytes(S8(Marker(Current.ComputerPath()))), "");
  EXPECT_EQ(ReadFileBytes(S8(Marker(Current.LocalUserPath()))), "");
}

TEST_F(ConvertSettingsTest, VersionFiveSettingsAreConvertedKeyByKey) {
  TFakePlatform Platform;
  // The two displays lie side by side, the second starting at x = 1920 where the first ends.
  // Platform is declared first and therefore outlives the managers and options created below.
  Platform.Displays->AddDisplay(TRectF(0, 0, 1920, 1080), 1);
  Platform.Displays->AddDisplay(TRectF(1920, 0, 3840, 1080), 1);
  auto Old = Older(5);
  Write(Old->ProfilesPath() + u"Main.lmp", "profile");
  Write(Old->HotKeySettingsFile(), "[HotKeys]\r\nSlideNextKeys=39\r\n");
  // Written on a file system that ignores case: the name is spelled another way.
  Write(Old->ComputerSettingsPath() + u"COMPUTERSETTINGS.INI",
        "[Output]\r\nMonitor Number=0\r\nLeft=10\r\nWidth=1280\r\nScreen Left Margin %=5\r\n"
        "Screen Bottom Margin %=12\r\n"
        "[FoldBack]\r\nEnabled=1\r\nMonitor Number=-1\r\n"
        "[ComputerSettings]\r\nPrevent DVD Spindown=1\r\n");
  Write(
      Old->HistoryFile(),
      "[Paths]\r\nAdd Videos=\r\nAdd Images=/old/images/\r\nAdd Audio=/old/audio/\r\nSchedule Save=/old/schedules/\r\n"
      "[Korvane\\Lumorascene\\Lumorascene.exe]\r\nDefault Profile=Main.lmp\r\n");
  Write(Old->UserSettingsFile(),
        "[UserSettings]\r\nScriptures Enabled=0\r\nLast Bible=KJV\r\n"
        "[CheckForChanges]\r\nScheduleCheckPopup=1\r\n"
        "[LabelColors]\r\nLabel Verse Text Color=255\r\nLabel Intro Background Color=65280\r\n");

  TlmFileMgr Current(0);
  TlmConvertSettingsBase::ConvertSettings(Current);
  EXPECT_EQ(ReadFileBytes(S8(Current.ProfilesPath()) + "Main.lmp"), "profile");
  // Hot keys are carried over byte for byte, unlike the computer, history and user settings, whose
  // sections and keys get new names.
  EXPECT_EQ(ReadFileBytes(S8(Current.HotKeySettingsFile())), "[HotKeys]\r\nSlideNextKeys=39\r\n");

  // Loads the converted files through the program's own options class, so a key written under a
  // name that class does not read fails below.
  TlmOptions Read(Current);
  TkvPropertySet& C = *Read.ComputerSettings();
  // The fallback -99 is a value no check expects, so a missing property cannot pass for a
  // converted 0 or -1.
  auto Int = [](TkvPropertySet& S, const char16_t* Section, const char16_t* Key) {
    return S.GetPropertyValue(Section, Key, Variant(int32_t(-99))).AsInteger();
  };
  auto Num = [](TkvPropertySet& S, const char16_t* Section, const char16_t* Key) {
    return S.GetPropertyValue(Section, Key, Variant(-99.0)).AsDouble();
  };
  // The fallback is false, so only a true result shows that the property is there.
  auto Bool = [](TkvPropertySet& S, const char16_t* Section, const char16_t* Key) {
    return S.GetPropertyValue(Section, Key, Variant(false)).AsBoolean();
  };
  // The older display 0 is this version's display 1; -1 stays.
  EXPECT_EQ(Int(C, u"Live_Output_Monitor", u"Monitor_Number"), 1);
  EXPECT_EQ(Int(C, u"FoldBack_Output_Monitor", u"Monitor_Number"), -1);
  EXPECT_EQ(Int(C, u"Live_Output_Monitor", u"Left"), 10);
  EXPECT_EQ(Int(C, u"Live_Output_Monitor", u"Width"), 1280);
  EXPECT_EQ(Int(C, u"Live_Output_Monitor", u"Height"), 768);  // missing: this version's value
  // Older margins are whole percentages and become fractions: 5 turns into 0.05 and 12 into 0.12.
  EXPECT_DOUBLE_EQ(Num(C, u"Live_Screen_Margins", u"Left"), 0.05);
  EXPECT_DOUBLE_EQ(Num(C, u"Live_Screen_Margins", u"Bottom"), 0.12);
  EXPECT_DOUBLE_EQ(Num(C, u"Live_Screen_Margins", u"Top"), 0.0);
  // The single older Enabled=1 under FoldBack has to show up in two places, this switch and the
  // one of the fold-back monitor.
  EXPECT_TRUE(Bool(C, u"Computer_Settings", u"FoldBack_Enabled"));
  EXPECT_TRUE(Bool(C, u"FoldBack_Output_Monitor", u"Enabled")) << "the fold-back switch reads back on";
  EXPECT_TRUE(Bool(C, u"Computer_Settings", u"Prevent_DVD_Spindown"));
  EXPECT_FALSE(Bool(C, u"Computer_Settings", u"Use_Automatic_DVD_Codecs"));

  TkvPropertySet& Paths = *Read.Paths();
  // Add Videos is empty in the older file, so the path comes from Add Images; Add Audio, though
  // filled, is not the one used.
  EXPECT_EQ(Paths.GetPropertyValue(u"last_resource_path", Variant(String())).AsString(), u"/old/images/");
  EXPECT_EQ(Paths.GetPropertyValue(u"schedule_path", Variant(String())).AsString(), u"/old/schedules/");
  // The older Paths section has no import key, and no empty property is made in its place.
  EXPECT_FALSE(Paths.Contains(u"rtf_import"));
  TkvOptionsFile History(Current.HistoryFile(), false);
  // The default profile is stored per program folder, so the tree must be set to that folder, with
  // its trailing delimiter, before the read. The older file kept it in a section named after the
  // program file.
  History.SetTree(IncludeTrailingPathDelimiter(GetProgramDir()));
  EXPECT_EQ(History.ReadString(u"default_profile"), u"Main.lmp");

  TkvPropertySet& U = *Read.UserSettings();
  EXPECT_FALSE(Bool(U, u"User_Settings", u"Scriptures_Enabled"));
  EXPECT_TRUE(Bool(U, u"User_Settings", u"Show_Live_On_Startup"));  // missing: this version's value
  // This key moves: it stood in the older CheckForChanges section and is now found among the user
  // settings.
  EXPECT_TRUE(Bool(U, u"User_Settings", u"ScheduleCheckPopup"));
  EXPECT_EQ(U.GetPropertyValue(u"User_Settings", u"LastBible", Variant(String())).AsString(), u"KJV");
  EXPECT_EQ(Int(U, u"User_Settings", u"InterfaceMode"), 0);
  // The label colours are read into the song-part labels when the settings load; the file
  // holds them as converted.
  const TMemIniFile Written(Current.UserSettingsFile());
  EXPECT_EQ(Written.ReadString(u"Label_Colors", u"Label_Verse_Text_Color", String()), u"255");
  EXPECT_EQ(Written.ReadString(u"Label_Colors", u"Label_Intro_Background_Color", String()), u"65280");
  // A colour the older file does not name gets no key at all, not a default value.
  EXPECT_FALSE(Written.ValueExists(u"Label_Colors", u"Label_Tag_Text_Color"));
  EXPECT_EQ(ReadFileBytes(S8(Marker(Current.ComputerPath()))), "");
  EXPECT_EQ(ReadFileBytes(S8(Marker(Current.LocalUserPath()))), "");
}

// Settings files this version already has are never converted over.
TEST_F(ConvertSettingsTest, VersionFiveLeavesThisVersionsSettingsFilesAsTheyAre) {
  auto Old = Older(5);
  Write(Old->ComputerSettingsFile(), "[Output]\r\nMonitor Number=2\r\n");
  Write(Old->UserSettingsFile(), "[UserSettings]\r\nLast Bible=KJV\r\n");
  Write(Old->HistoryFile(), "[Paths]\r\nImport=/old/rtf/\r\n");
  TlmFileMgr Current(0);
  // The text "mine" is no INI section or key, so merging converted values into these files would
  // change their bytes and be noticed.
  for (const String& F : {Current.ComputerSettingsFile(), Current.UserSettingsFile(), Current.HistoryFile()})
    Write(F, "mine");
  TlmConvertSettingsBase::ConvertSettings(Current);
  for (const String& F : {Current.ComputerSettingsFile(), Current.UserSettingsFile(), Current.HistoryFile()})
    EXPECT_EQ(ReadFileBytes(S8(F)), "mine") << S8(F);
  // The marker is written even though the settings files were left alone, so the computer part is
  // not due again at the next start.
  EXPECT_TRUE(PathExists(S8(Marker(Current.ComputerPath()))));
}

}  // namespace
