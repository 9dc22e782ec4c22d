#include "KV.Globals.h"

#include <gtest/gtest.h>

#include "KV.LogList.h"
#include "OS.ClipboardFormats.h"
#include "System.SysUtils.h"
#include "TestRoot.h"

namespace {

// Restores the process's own parameters after each test.
class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override { FSaved = CommandLineParams(); }
  void TearDown() override { SetCommandLineParams(FSaved); }
  std::vector<String> FSaved;
};

TEST(PowerPointFiles, ExtensionsWithoutCase) {
  struct Case {
    const char16_t* Name;
    bool Any, XML;
  } Cases[] = {
      {u"/a/Show.PPSX", true, true}, {u"talk.ppt", true, false}, {u"talk.PPS", true, false},
      {u"x.pptm", true, true},       {u"x.ppsm", true, true},    {u"x.pptx", true, true},
      {u"x.potx", false, false},     {u"pptx", false, false},    {u"x.ppt.bak", false, false},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(IsPowerPointFile(C.Name), C.Any) << UTF16ToUTF8(C.Name);
    EXPECT_EQ(IsPowerPointXMLFile(C.Name), C.XML) << UTF16ToUTF8(C.Name);
  }
}

TEST_F(CommandLine, GetParamValueOnATableOfCommandLines) {
  struct Case {
    std::vector<String> Params;
    const char16_t* Name;
    const char16_t* Expected;
  } Cases[] = {
      {{u"profilename=My Church"}, u"ProfileName", u"My Church"},
      {{u"ProfileName"}, u"ProfileName", u""},
      {{u"ProfileName=a=b"}, u"ProfileName", u"a=b"},
      {{u"=x"}, u"ProfileName", u"x"},
      {{u"=x"}, u"Anything", u"x"},
      {{u"Prof=short"}, u"ProfileName", u"short"},
      {{u"ProfileNameX=long"}, u"ProfileName", u""},
      {{u"other=1", u"closehelperonexit", u"PROFILENAME=second"}, u"ProfileName", u"second"},
      {{u"ProfileName=first", u"ProfileName=second"}, u"ProfileName", u"first"},
      {{u"\u00C4rger=1"}, u"\u00E4rger", u"1"},  // case folded beyond ASCII
      {{}, u"ProfileName", u""},
  };
  for (const Case& C : Cases) {
    SetCommandLineParams(C.Params);
    EXPECT_EQ(GetParamValue(C.Name, u"="), String(C.Expected)) << UTF16ToUTF8(C.Name);
  }
  SetCommandLineParams({u"a:b", u"k=v"});
  EXPECT_EQ(GetParamValue(u"a", u":"), u"b");
  EXPECT_EQ(GetParamValue(u"k", u":"), u"");
}

TEST_F(CommandLine, SwitchesTakeAMinusOrASlashInAnyCase) {
  SetCommandLineParams({u"-restart", u"/CONVERTDATABASE", u"RebuildSongKeys", u"--RebuildDatabase", u"-"});
  EXPECT_TRUE(FindCmdLineSwitch(u"Restart"));
  EXPECT_TRUE(FindCmdLineSwitch(u"ConvertDatabase"));
  EXPECT_FALSE(FindCmdLineSwitch(u"RebuildSongKeys"));  // no switch character
  EXPECT_FALSE(FindCmdLineSwitch(u"RebuildDatabase"));  // two of them
  EXPECT_FALSE(FindCmdLineSwitch(u"Rest"));
  EXPECT_FALSE(FindCmdLineSwitch(u""));
  SetCommandLineParams({});
}

TEST_F(CommandLine, HasParamAndFirstFileParam) {
  const std::string Dir = lmrtest::MakeTempDir("params");
  const std::string File = Dir + "/service.lmsx";
  lmrtest::WriteFileBytes(File, "x");
  SetCommandLineParams({u"CLOSEHELPERONEXIT", UTF8ToUTF16(Dir), UTF8ToUTF16(Dir + "/missing.lmsx"), UTF8ToUTF16(File)});
  EXPECT_TRUE(HasParam(u"closehelperonexit"));
  EXPECT_FALSE(HasParam(u"closehelper"));
  // A folder is not a file; the missing file is skipped.
  EXPECT_EQ(FirstFileParam(), UTF8ToUTF16(File));
  SetCommandLineParams({});
  EXPECT_EQ(FirstFileParam(), u"");
  EXPECT_FALSE(HasParam(u""));
}

TEST(CommandLineOwn, TheProcessParametersAreReadWithoutTheProgram) {
  // The test program runs with gtest's own arguments or none; the program path is never
  // among them.
  for (const String& P : CommandLineParams()) EXPECT_EQ(P.find(u"uses_tests"), String::npos) << UTF16ToUTF8(P);
}

TEST(PendingFile, SetReplacesTheStartValue) {
  SetPendingOpenFile(u"/tmp/a.lmsx");
  EXPECT_EQ(PendingOpenFile(), u"/tmp/a.lmsx");
  SetPendingOpenFile(u"");
  EXPECT_EQ(PendingOpenFile(), u"");
}

TEST(Cursor, SwapReturnsThePreviousCursor) {
  const TCursor Start = SwapCursor(crHourGlass);
  EXPECT_EQ(SwapCursor(Start), crHourGlass);
  TCursor Shown = 7;
  RegisterCursorService([&] { return Shown; }, [&](TCursor C) { Shown = C; });
  EXPECT_EQ(SwapCursor(crHourGlass), 7);
  EXPECT_EQ(Shown, crHourGlass);
  RegisterCursorService(nullptr, nullptr);
}

TEST(Logs, PowerPointLogKeepsOneEntryTroubleshootingAHundred) {
  PowerPointLog().AddListFromString(u"first report");
  PowerPointLog().AddListFromString(u"second report");
  const String P = PowerPointLog().GetText();
  EXPECT_EQ(P.find(u"first report"), String::npos);
  EXPECT_NE(P.find(u"second report"), String::npos);

  for (int I = 0; I < 101; ++I) TroubleshootingLog().AddListFromString(Format(u"line %d", {I}));
  const String T = TroubleshootingLog().GetText();
  // Newest first: entry 100 leads, entry 1 is the oldest kept, entry 0 was dropped.
  EXPECT_NE(T.find(u"line 100"), String::npos);
  EXPECT_TRUE(T.size() > 6 && T.substr(T.size() - 7) == u"\nline 1") << UTF16ToUTF8(T.substr(T.size() - 20));
  EXPECT_EQ(T.find(u"line 0"), String::npos);
}

TEST(ClipboardFormats, RegisteredByNameOnce) {
  const uint16_t RTF = ClipboardFormatRTF();
  EXPECT_GE(RTF, 0xC000);
  EXPECT_EQ(RegisterClipboardFormat(u"rich text format"), RTF);
  EXPECT_EQ(GetClipboardFormatName(RTF), u"Rich Text Format");
  const uint16_t Ids[] = {RTF, ClipboardFormatShellIDList(), ClipboardFormatPresentationData(),
                          ClipboardFormatSourceID()};
  for (int I = 0; I < 4; ++I)
    for (int J = I + 1; J < 4; ++J) EXPECT_NE(Ids[I], Ids[J]);
  EXPECT_EQ(GetClipboardFormatName(ClipboardFormatSourceID()), u"Lumorascene Clipboard Source ID");
  EXPECT_EQ(GetClipboardFormatName(ClipboardFormatPresentationData()), u"Lumorascene Presentation Data");
  EXPECT_EQ(GetClipboardFormatName(ClipboardFormatShellIDList()), u"Shell IDList Array");
  EXPECT_EQ(RegisterClipboardFormat(u""), 0);
  EXPECT_EQ(GetClipboardFormatName(1), u"");
}

}  // namespace
