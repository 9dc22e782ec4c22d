#include "LM.Options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "KV.Registry.h"
#include "LM.FileMgr.h"
#include "LM.LabelInfos.h"
#include "LM.Presentation.Look.h"
#include "System.IOUtils.h"
#include "TestRoot.h"

namespace {

std::string S8(const String& S) { return UTF16ToUTF8(S); }

// A fresh installation below its own root, a file manager for it, and the global label
// set put back afterwards.
class LMOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* Old = std::getenv("LUMORASCENE_ROOT");
    FOldRoot = Old ? Old : "";
    FRoot = lmrtest::MakeTempDir("options");
    ::setenv("LUMORASCENE_ROOT", FRoot.c_str(), 1);
    FMgr = TlmFileMgr::CreateQuick(0);
  }
  void TearDown() override {
    TlmLabelInfos Empty;
    GetLabelInfos().TakeList(Empty);
    FMgr.reset();
    ::setenv("LUMORASCENE_ROOT", FOldRoot.c_str(), 1);
  }

  void WriteIni(const String& File, const std::string& Text) { lmrtest::WriteFileBytes(S8(File), Text); }
  std::string ReadText(const String& File) { return lmrtest::ReadFileBytes(S8(File)); }

  std::string FRoot, FOldRoot;
  std::unique_ptr<TlmFileMgr> FMgr;
};

Variant Value(TkvPropertySet* Set, const String& Section, const String& Key) {
  TkvPropertyValue* V = Set->Field(Section, Key);
  return V ? V->AsVariant() : Variant();
}

TkvFieldType TypeOf(TkvPropertySet* Set, const String& Section, const String& Key) {
  TkvPropertyValue* V = Set->Field(Section, Key);
  return V ? V->FieldType() : dtNull;
}

TEST_F(LMOptions, FirstStartCreatesOnlyTheHotKeyAndRemoteControlFiles) {
  TlmOptions Options(*FMgr);
  EXPECT_TRUE(FileExists(FMgr->HotKeySettingsFile()));
  EXPECT_TRUE(FileExists(FMgr->RemoteControlSettingsFile()));
  for (const String& F :
       {FMgr->ComputerSettingsFile(), FMgr->UserSettingsFile(), FMgr->WindowSettingsFile(), FMgr->HistoryFile()})
    EXPECT_FALSE(FileExists(F)) << S8(F);
  const String UID = Options.RemoteControlSettings()->GetPropertyValue(u"Settings", u"UID", u"").AsString();
  EXPECT_EQ(UID.size(), 38u);
  EXPECT_TRUE(UID.starts_with(u"1-"));
  EXPECT_NE(ReadText(FMgr->RemoteControlSettingsFile()).find("UID=" + S8(UID)), std::string::npos);
  EXPECT_NE(ReadText(FMgr->HotKeySettingsFile()).find("SlideNextKeys=78, 39, 32"), std::string::npos);

  // A second start reads what the first wrote and writes nothing new.
  WriteIni(FMgr->HotKeySettingsFile(), "[HotKeys]\r\nSlideFirstKeys=C-36\r\n");
  TlmOptions Second(*FMgr);
  EXPECT_EQ(Second.RemoteControlSettings()->GetPropertyValue(u"Settings", u"UID", u"").AsString(), UID);
  EXPECT_EQ(Value(Second.HotKeySettings(), u"HotKeys", u"SlideFirstKeys").AsString(), u"C-36");
  EXPECT_EQ(Value(Second.HotKeySettings(), u"HotKeys", u"SlideLastKeys").AsString(), u"35");  // default kept
  EXPECT_EQ(ReadText(FMgr->HotKeySettingsFile()), "[HotKeys]\r\nSlideFirstKeys=C-36\r\n");
}

TEST_F(LMOptions, EveryDefault) {
  TlmOptions Options(*FMgr);
  struct TCase {
    TkvPropertySet* Set;
    String Section;
    String Key;
    TkvFieldType Type;
    Variant Expected;
  };
  TkvPropertySet* C = Options.ComputerSettings();
  TkvPropertySet* U = Options.UserSettings();
  TkvPropertySet* H = Options.HistorySettings();
  TkvPropertySet* K = Options.HotKeySettings();
  TkvPropertySet* RC = Options.RemoteControlSettings();
  std::vector<TCase> Cases = {
      {C, u"Computer_Settings", u"Use_Automatic_DVD_Codecs", dtBoolean, false},
      {C, u"Computer_Settings", u"Prevent_DVD_Spindown", dtBoolean, false},
      {C, u"Computer_Settings", u"Disable_Shrink_Filter", dtBoolean, false},
      {C, u"Computer_Settings", u"Default_Pack_Files", dtBoolean, false},
      {C, u"Computer_Settings", u"Alt_Enabled", dtBoolean, false},
      {C, u"Computer_Settings", u"FoldBack_Enabled", dtBoolean, false},
      {C, u"Alt_Output_Monitor", u"Show_Background", dtBoolean, false},
      {C, u"Alt_Output_Monitor", u"Show_Foreground", dtBoolean, true},
      {U, u"User_Settings", u"Scriptures_Enabled", dtBoolean, true},
      {U, u"User_Settings", u"Show_Live_On_Startup", dtBoolean, true},
      {U, u"User_Settings", u"Advance_Schedule_Automatically", dtBoolean, true},
      {U, u"User_Settings", u"Use_Full_PowerPoint", dtBoolean, true},
      {U, u"User_Settings", u"Build_Thumbnails_with_PowerPoint", dtBoolean, true},
      {U, u"User_Settings", u"InterfaceMode", dtInt, int32_t(0)},
      {U, u"User_Settings", u"LivePreviewLocation", dtInt, int32_t(1)},
      {U, u"User_Settings", u"ContiguousScheduleEnabled", dtBoolean, false},
      {U, u"User_Settings", u"ScheduleItemAutoExpandDrag", dtBoolean, true},
      {U, u"User_Settings", u"ScheduleCheckPopup", dtBoolean, false},
      {U, u"User_Settings", u"ScheduleCheckLyricsOnly", dtBoolean, false},
      {U, u"User_Settings", u"LastBible", dtStr, u""},
      {U, u"User_Settings", u"LastAlertTab", dtInt, int32_t(0)},
      {U, u"User_Settings", u"Version", dtInt, int32_t(1)},  // raised from 0 after loading
      {U, u"User_Settings", u"EditorApplyToSchedule", dtBoolean, true},
      {U, u"User_Settings", u"EditorInspectorVisible", dtBoolean, false},
      {H, u"paths", u"last_resource_path", dtStr, u""},
      {H, u"paths", u"last_bible_path", dtStr, u""},
      {H, u"paths", u"schedule_path", dtStr, u"<schedules>"},
      {K, u"HotKeys", u"SlideFirstKeys", dtStr, u"36"},
      {K, u"HotKeys", u"SlideLastKeys", dtStr, u"35"},
      {K, u"HotKeys", u"GoLiveNextKeys", dtStr, u"34"},
      {K, u"HotKeys", u"GoLivePrevKeys", dtStr, u"33"},
      {K, u"HotKeys", u"BlackScreenKeys", dtStr, u"C-66"},
      {K, u"HotKeys", u"ClearScreenKeys", dtStr, u"C-67"},
      {K, u"HotKeys", u"LogoScreenKeys", dtStr, u"C-76"},
      {K, u"HotKeys", u"JumpVerseKeys", dtStr, u"86"},
      {K, u"HotKeys", u"JumpChorusKeys", dtStr, u"67"},
      {K, u"HotKeys", u"JumpBridgeKeys", dtStr, u"66"},
      {K, u"HotKeys", u"JumpTagKeys", dtStr, u"84"},
      {K, u"HotKeys", u"JumpSlideKeys", dtStr, u"83"},
      {K, u"HotKeys", u"JumpEndingKeys", dtStr, u"69"},
      {K, u"HotKeys", u"JumpIntroKeys", dtStr, u"73"},
      {K, u"HotKeys", u"JumpPreChorusKeys", dtStr, u"82"},
      {K, u"HotKeys", u"ScheduleNextKeys", dtStr, u"40"},
      {K, u"HotKeys", u"SchedulePrevKeys", dtStr, u"38"},
      {K, u"HotKeys", u"SlideNextKeys", dtStr, u"78, 39, 32"},
      {K, u"HotKeys", u"SlidePrevKeys", dtStr, u"80, 37, 8"},
      {K, u"Settings", u"Allow_Schedule_Navigation_From_Selector", dtBoolean, true},
      {K, u"Settings", u"Allow_Live_Navigation_From_Schedule", dtBoolean, true},
      {RC, u"Settings", u"Display_Name", dtStr, u"Lumorascene Remote (" + GetComputerNameStr() + u")"},
      {RC, u"Settings", u"Enabled", dtBoolean, true},
      {RC, u"Settings", u"Active", dtBoolean, false},
  };
  for (const Char* X : {u"Live", u"Alt", u"FoldBack"}) {
    const String M = String(X) + u"_Output_Monitor";
    const String S = String(X) + u"_Screen_Margins";
    const bool Live = String(X) == u"Live";
    const String& MS = M;
    const String& SS = S;
    Cases.push_back({C, MS, u"Monitor_Number", dtInt, int32_t(0)});
    Cases.push_back({C, MS, u"DeviceID", dtStr, u""});
    Cases.push_back({C, MS, u"Left", dtInt, int32_t(0)});
    Cases.push_back({C, MS, u"Top", dtInt, int32_t(0)});
    Cases.push_back({C, MS, u"Width", dtInt, int32_t(1024)});
    Cases.push_back({C, MS, u"Height", dtInt, int32_t(768)});
    Cases.push_back({C, MS, u"Enabled", dtBoolean, Live});
    Cases.push_back({C, MS, u"NewTek_Enabled", dtBoolean, false});
    Cases.push_back({C, MS, u"NewTek_Format", dtByte, uint8_t(2)});
    for (const Char* Edge : {u"Left", u"Top", u"Right", u"Bottom"}) Cases.push_back({C, SS, Edge, dtNumeric, 0.0});
  }
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(S8(Case.Section + u"." + Case.Key));
    EXPECT_EQ(TypeOf(Case.Set, Case.Section, Case.Key), Case.Type);
    EXPECT_EQ(Value(Case.Set, Case.Section, Case.Key), Case.Expected);
  }
  EXPECT_FALSE(C->Contains(u"Live_Output_Monitor", u"Show_Background"));  // only the Alt output has a look
  EXPECT_FALSE(C->Contains(u"Computer_Settings", u"Live_Enabled"));
  EXPECT_EQ(Options.Paths(), Options.HistorySettings()->Field(u"paths")->GetPropSet());
}

TEST_F(LMOptions, FilesAreReadOverTheDefaultsAndOldOutputKeysAreMigrated) {
  WriteIni(FMgr->ComputerSettingsFile(),
           "\xEF\xBB\xBF[Computer_Settings]\r\nAlt_Enabled=1\r\nNewTek_Enabled=True\r\nNewTek_Format=5\r\n"
           "Prevent_DVD_Spindown=1\r\nSomething_New=abc\r\n"
           "[Live_Output_Monitor]\r\nWidth=1920\r\nHeight=1080\r\n"
           "[FoldBack_Output_Monitor]\r\nEnabled=1\r\nNewTek_Format=7\r\n"
           "[Alt_Screen_Margins]\r\nLeft=0.25\r\n");
  WriteIni(FMgr->UserSettingsFile(), "[User_Settings]\r\nVersion=3\r\nLastBible=KJV\r\n");
  WriteIni(FMgr->WindowSettingsFile(), "[Main_Window]\r\nWidth=1000\r\n");
  WriteIni(FMgr->HistoryFile(), "[paths]\r\nlast_bible_path=/bibles/\r\n[schedules]\r\ns1=Easter\r\n");
  TlmOptions Options(*FMgr);
  TkvPropertySet* C = Options.ComputerSettings();

  EXPECT_EQ(Value(C, u"Live_Output_Monitor", u"Width"), Variant(int32_t(1920)));
  EXPECT_EQ(TypeOf(C, u"Live_Output_Monitor", u"Width"), dtInt);
  EXPECT_EQ(Value(C, u"Live_Output_Monitor", u"Top"), Variant(int32_t(0)));
  EXPECT_EQ(Value(C, u"Computer_Settings", u"Prevent_DVD_Spindown"), Variant(true));
  EXPECT_EQ(TypeOf(C, u"Computer_Settings", u"Something_New"), dtStr);
  EXPECT_DOUBLE_EQ(Value(C, u"Alt_Screen_Margins", u"Left").AsDouble(), 0.25);

  // Older files kept the outputs' switches in "Computer_Settings".
  EXPECT_EQ(Value(C, u"Alt_Output_Monitor", u"Enabled"), Variant(true));
  EXPECT_EQ(Value(C, u"Live_Output_Monitor", u"Enabled"), Variant(true));
  EXPECT_EQ(Value(C, u"Live_Output_Monitor", u"NewTek_Enabled"), Variant(true));
  EXPECT_EQ(Value(C, u"Live_Output_Monitor", u"NewTek_Format"), Variant(uint8_t(5)));
  EXPECT_EQ(Value(C, u"Alt_Output_Monitor", u"NewTek_Enabled"), Variant(false));  // only the main output takes them
  EXPECT_EQ(Value(C, u"Alt_Output_Monitor", u"NewTek_Format"), Variant(uint8_t(2)));
  // Keys already in the section stay as read.
  EXPECT_EQ(Value(C, u"FoldBack_Output_Monitor", u"Enabled").AsBoolean(), true);
  EXPECT_EQ(Value(C, u"FoldBack_Output_Monitor", u"NewTek_Format").AsInteger(), 7);
  EXPECT_FALSE(C->Contains(u"Computer_Settings", u"FoldBack_Enabled"));  // not needed, not created

  EXPECT_EQ(Value(Options.UserSettings(), u"User_Settings", u"Version"), Variant(int32_t(3)));
  EXPECT_EQ(Value(Options.UserSettings(), u"User_Settings", u"LastBible").AsString(), u"KJV");
  EXPECT_EQ(Value(Options.WindowSettings(), u"Main_Window", u"Width").AsString(), u"1000");
  EXPECT_EQ(Options.LoadPath(u"last_bible_path"), u"/bibles/");
  EXPECT_EQ(Options.Schedules()->GetPropertyValue(u"s1", u"").AsString(), u"Easter");
}

TEST_F(LMOptions, LabelsOfFormatVersion1AreConvertedAndSavedAsVersion2) {
  WriteIni(FMgr->UserSettingsFile(),
           "[Label_Info]\r\n"
           "0=Verse,255,16777215,86\r\n"  // GDI red, white
           "1=Chorus,65280,0,67\r\n"      // no dark line: derived
           "2=Tag,1,2\r\n"                // three items: skipped
           "3=Bridge,x,2,66\r\n"          // not a number: skipped
           "4=Vamp,1,2,\"66, 110\"\r\n"   // dark line not numbers: skipped
           "[Label_Info_Dark]\r\n"
           "0=16711680,65535\r\n"
           "4=a,b\r\n");
  TlmOptions Options(*FMgr);
  TlmLabelInfos& Labels = GetLabelInfos();
  EXPECT_EQ(Labels.Count(), 2);
  TlmLabelInfo Verse, Chorus, None;
  ASSERT_TRUE(Labels.Find(u"verse", Verse));
  EXPECT_EQ(Verse.LabelName, u"VERSE");
  EXPECT_EQ(Verse.FBKColor[0], 0xFFFF0000u);
  EXPECT_EQ(Verse.FTXColor[0], 0xFFFFFFFFu);
  EXPECT_EQ(Verse.FBKColor[1], 0xFF0000FFu);
  EXPECT_EQ(Verse.FTXColor[1], 0xFFFFFF00u);
  EXPECT_EQ(Labels.VerseShortCut(), TShortCut(86));
  ASSERT_TRUE(Labels.Find(u"CHORUS", Chorus));
  EXPECT_EQ(Chorus.FBKColor[0], 0xFF00FF00u);
  EXPECT_EQ(Chorus.FTXColor[0], 0xFF000000u);
  EXPECT_EQ(Chorus.FBKColor[1], TlmLabelInfos::GetBKColorDK(0xFF00FF00u));
  EXPECT_EQ(Chorus.FTXColor[1], TlmLabelInfos::GetTXColorDK(0xFF000000u));
  EXPECT_FALSE(Labels.Find(u"TAG", None));

  Options.SaveOptions(Options);
  const std::string Text = ReadText(FMgr->UserSettingsFile());
  EXPECT_NE(Text.find("[Versions]\r\nLabel=2"), std::string::npos) << Text;
  EXPECT_NE(Text.find("0=CHORUS,4278255360,4278190080,67"), std::string::npos) << Text;
  EXPECT_NE(Text.find("1=VERSE,4294901760,4294967295,86"), std::string::npos) << Text;
  EXPECT_NE(Text.find("1=4278190335,4294967040"), std::string::npos) << Text;
  EXPECT_EQ(Text.find("TAG"), std::string::npos) << Text;

  // Read back as version 2: the same labels.
  TlmLabelInfos Again;
  LoadSongPartLabels(FMgr->UserSettingsFile(), nullptr, Again);
  ASSERT_EQ(Again.ToArray().size(), 2u);
  TlmLabelInfo V2;
  ASSERT_TRUE(Again.Find(u"VERSE", V2));
  EXPECT_EQ(V2.FBKColor[0], Verse.FBKColor[0]);
  EXPECT_EQ(V2.FBKColor[1], Verse.FBKColor[1]);
  EXPECT_EQ(V2.FTXColor[1], Verse.FTXColor[1]);
}

TEST_F(LMOptions, DefaultLabelsTakeTheColoursOfOldLabelColorKeys) {
  WriteIni(FMgr->UserSettingsFile(),
           "[Label_Colors]\r\nLabel_Verse_Background_Color=255\r\nLabel_Verse_Text_Color=0\r\n"
           "Label_Chorus_Background_Color=255\r\n");  // without its text colour: ignored
  TlmOptions Options(*FMgr);
  TlmLabelInfos& Labels = GetLabelInfos();
  EXPECT_EQ(Labels.Count(), 16);
  TlmLabelInfo L;
  ASSERT_TRUE(Labels.Find(u"VERSE", L));
  EXPECT_EQ(L.FBKColor[0], 0xFFFF0000u);
  EXPECT_EQ(L.FTXColor[0], 0xFF000000u);
  EXPECT_EQ(L.FBKColor[1], TlmLabelInfos::GetBKColorDK(0xFFFF0000u));
  ASSERT_TRUE(Labels.Find(u"CHORUS", L));
  EXPECT_EQ(L.FBKColor[0], 0xFF993366u);
  ASSERT_TRUE(Labels.Find(u"BRIDGE", L));
  EXPECT_EQ(L.ShortCut, u"66, 110");
  ASSERT_TRUE(Labels.Find(u"<EMPTY>", L));
  EXPECT_EQ(L.FBKColor[0], 0u);
  EXPECT_EQ(L.FBKColor[1], 0u);
  EXPECT_EQ(L.FTXColor[0], 0xFF000000u);
  ASSERT_TRUE(Labels.Find(u"SLIDE", L));
  EXPECT_EQ(L.ShortCut, u"");
  EXPECT_EQ(Labels.ChorusShortCut(), TShortCut(67));
  EXPECT_FALSE(Options.UserSettings()->Contains(u"Label_Colors"));

  // A shortcut holding the delimiter survives a save and a load.
  SaveSongPartLabels(FMgr->UserSettingsFile(), Labels);
  EXPECT_NE(ReadText(FMgr->UserSettingsFile()).find(",\"66, 110\""), std::string::npos);
  TlmLabelInfos Again;
  LoadSongPartLabels(FMgr->UserSettingsFile(), nullptr, Again);
  ASSERT_TRUE(Again.Find(u"BRIDGE", L));
  EXPECT_EQ(L.ShortCut, u"66, 110");
  EXPECT_EQ(Again.Count(), 16);
}

TEST_F(LMOptions, SavingEditedTrees) {
  TlmOptions Options(*FMgr);
  // The window settings of the tree itself: written, unchanged in memory.
  Options.WindowSettings()->Field(u"Main_Window", u"Width", true, dtInt)->SetAsInteger(900);
  Options.SaveProgramOptions(Options);
  EXPECT_EQ(Value(Options.WindowSettings(), u"Main_Window", u"Width").AsInteger(), 900);
  EXPECT_NE(ReadText(FMgr->WindowSettingsFile()).find("Width=900"), std::string::npos);

  // An edited copy comes back through SaveOptions and SaveProgramOptions.
  TkvPropertySet Edited;
  Edited.Assign(&Options);
  TlmOptionsBase::ChildOf(*TlmOptionsBase::ChildOf(Edited, u"U"), u"User_Settings")
      ->SetPropertyValue(u"LastBible", dtStr, u"ESV");
  TlmOptionsBase::ChildOf(*TlmOptionsBase::ChildOf(Edited, u"W"), u"Main_Window")
      ->SetPropertyValue(u"Width", dtInt, int32_t(1200));
  Options.SaveOptions(Edited);
  Options.SaveProgramOptions(Edited);
  EXPECT_EQ(Value(Options.UserSettings(), u"User_Settings", u"LastBible").AsString(), u"ESV");
  EXPECT_EQ(Value(Options.WindowSettings(), u"Main_Window", u"Width").AsInteger(), 1200);
  EXPECT_NE(ReadText(FMgr->UserSettingsFile()).find("LastBible=ESV"), std::string::npos);
  EXPECT_TRUE(FileExists(FMgr->ComputerSettingsFile()));

  // The next start reads the saved files.
  TlmOptions Next(*FMgr);
  EXPECT_EQ(Value(Next.UserSettings(), u"User_Settings", u"LastBible").AsString(), u"ESV");
  EXPECT_EQ(Value(Next.WindowSettings(), u"Main_Window", u"Width").AsString(), u"1200");

  // One user section alone.
  TkvPropertySet Other;
  TlmOptionsBase::ChildOf(*TlmOptionsBase::ChildOf(Other, u"U"), u"Editor")
      ->SetPropertyValue(u"Zoom", dtInt, int32_t(3));
  Options.WriteUserSettings(Other, u"Editor");
  const std::string Text = ReadText(FMgr->UserSettingsFile());
  EXPECT_NE(Text.find("[Editor]\r\nZoom=3"), std::string::npos) << Text;
  EXPECT_NE(Text.find("LastBible=ESV"), std::string::npos) << Text;

  // The remote-control settings go the other way.
  Options.RemoteControlSettings()->Field(u"Settings", u"Active")->SetAsBoolean(true);
  TkvPropertySet Copy;
  Options.SaveRemoteControlSettings(Copy);
  EXPECT_EQ(Value(TlmOptionsBase::ChildOf(Copy, u"RC"), u"Settings", u"Active"), Variant(true));
  EXPECT_NE(ReadText(FMgr->RemoteControlSettingsFile()).find("Active=1"), std::string::npos);
}

TEST_F(LMOptions, PathsAreStoredWithTokens) {
  const String Lib = UTF8ToUTF16(FRoot) + u"/library/";
  TlmProfilesMgr Profiles(*FMgr);
  ASSERT_TRUE(Profiles.CreateNewProfile(u"Main", Lib, u"Main", u"", true));
  FMgr->TakeActiveProfile(std::make_unique<TlmProfile>(*FMgr));
  ASSERT_EQ(FMgr->ActiveProfile()->LoadByName(u"Main"), plrLoaded);
  const TlmProfile& P = *FMgr->ActiveProfile();

  TlmOptions Options(*FMgr);
  EXPECT_EQ(Options.LoadPath(u"schedule_path"), P.ResSchedulePath());
  Options.SavePath(u"last_resource_path", P.ResImagePath() + u"Backgrounds/");
  EXPECT_EQ(Value(Options.HistorySettings(), u"paths", u"last_resource_path").AsString(), u"<images>Backgrounds/");
  EXPECT_NE(ReadText(FMgr->HistoryFile()).find("last_resource_path=<images>Backgrounds/"), std::string::npos);
  EXPECT_EQ(Options.LoadPath(u"last_resource_path"), P.ResImagePath() + u"Backgrounds/");
  EXPECT_EQ(Options.LoadPath(u"never_stored"), u"");

  Options.Schedules()->SetPropertyValue(u"last", dtStr, u"<schedules>Easter.lms");
  Options.WriteSchedules();
  EXPECT_NE(ReadText(FMgr->HistoryFile()).find("[schedules]\r\nlast=<schedules>Easter.lms"), std::string::npos);
}

TEST_F(LMOptions, TheRegistryStoreLiesInTheComputerSettingsFolder) {
  EXPECT_EQ(TRegistry::StoreFileName(), FMgr->ComputerSettingsPath() + u"Registry.ini");
}

TEST(LMPresentationLook, DefaultsOnlyForMissingKeys) {
  TkvPropertySet Main, Other;
  TlmPresentationLook::InitDefaultOptions(Main, true);
  TlmPresentationLook::InitDefaultOptions(Other, false);
  EXPECT_TRUE(TlmPresentationLook::GetOptions(Main).Show_Background);
  EXPECT_TRUE(TlmPresentationLook::GetOptions(Main).Show_Foreground);
  EXPECT_FALSE(TlmPresentationLook::GetOptions(Other).Show_Background);
  Other.SetPropertyValue(u"Show_Foreground", dtBoolean, false);
  TlmPresentationLook::InitDefaultOptions(Other, true);
  EXPECT_FALSE(TlmPresentationLook::GetOptions(Other).Show_Background);
  EXPECT_FALSE(TlmPresentationLook::GetOptions(Other).Show_Foreground);
}

}  // namespace
