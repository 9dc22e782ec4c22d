/*
 * Checks how paths inside a library are turned into short tokens for storage and back into
 * absolute paths, also after the library has moved. The first tests pass in a hand-made set of
 * folders and need no installation. Web addresses get the same treatment with tokens of their own,
 * and their base address is a setting shared by the whole process. The fixture further down
 * creates a file manager below a temporary root, so that the overloads which look up the active
 * profile can be compared with the plain ones.
 */
#include "LM.FileMgr.PathTokens.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "LM.FileMgr.h"
#include "System.IOUtils.h"
#include "TestRoot.h"

namespace {

// D must end with a slash, because the parts are simply joined: "/srv/library/" gives
// "/srv/library/Resources/Videos/". The folders end with a slash too, and the prefix comparison
// relies on that.
TlmPathTokenFolders FoldersBelow(const String& D) {
  const String R = D + u"Resources/";
  TlmPathTokenFolders F;
  F.Videos = R + u"Videos/";
  F.Images = R + u"Images/";
  F.Audio = R + u"Audio/";
  F.Presentations = R + u"Presentations/";
  F.Themes = R + u"Themes/";
  F.Schedules = R + u"Schedules/";
  F.Media = R + u"SharedMedia/";
  return F;
}

const String kLib = u"/srv/library/";
const String kMoved = u"/media/usb/Church Library/";

TEST(LMPathTokens, EveryFolderRoundTripsAndFollowsAMovedLibrary) {
  const TlmPathTokenFolders Old = FoldersBelow(kLib), New = FoldersBelow(kMoved);
  struct TCase {
    String Folder, NewFolder;
    const Char* Token;
    TkvRelativePathType Type;
  };
  const TCase Cases[] = {
      {Old.Videos, New.Videos, u"<videos>", rptVideos},
      {Old.Images, New.Images, u"<images>", rptImages},
      {Old.Audio, New.Audio, u"<audio>", rptAudio},
      {Old.Presentations, New.Presentations, u"<presentations>", rptPresentations},
      {Old.Themes, New.Themes, u"<themes>", rptThemes},
      {Old.Schedules, New.Schedules, u"<schedules>", rptNone},  // no type of its own
      {Old.Media, New.Media, u"<media>", rptMedia},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(C.Token));
    const String File = C.Folder + u"Worship/intro.mp4";
    // Stored once with the old folders, then resolved with both sets. The stored text holds
    // nothing of the library's location, which is why it still works after a move.
    const String Stored = AbsolutePathToRelativePath(Old, File);
    EXPECT_EQ(Stored, String(C.Token) + u"Worship/intro.mp4");
    EXPECT_EQ(RelativePathToAbsolutePath(Old, Stored), File);
    EXPECT_EQ(RelativePathToAbsolutePath(New, Stored), C.NewFolder + u"Worship/intro.mp4");
    EXPECT_EQ(GetRelativePathType(Stored), C.Type);
    // The folder itself becomes the bare token, and the bare token the folder.
    EXPECT_EQ(AbsolutePathToRelativePath(Old, C.Folder), C.Token);
    EXPECT_EQ(RelativePathToAbsolutePath(New, C.Token), C.NewFolder);
  }
}

TEST(LMPathTokens, PathsOutsideTheFoldersAndEmptyFoldersStayAsTheyAre) {
  const TlmPathTokenFolders F = FoldersBelow(kLib);
  // The third path is the videos folder without its final slash. It is not a match, since the
  // slash is part of the prefix.
  for (const String& P : {String(u"/home/ann/clip.mp4"), String(u"/srv/library/Resources/Other/x.png"),
                          String(u"/srv/library/Resources/Videos"), String(u"")})
    EXPECT_EQ(AbsolutePathToRelativePath(F, P), P);
  // Linux file names are case-sensitive: another case is another folder.
  EXPECT_EQ(AbsolutePathToRelativePath(F, u"/srv/library/Resources/VIDEOS/a.mp4"),
            u"/srv/library/Resources/VIDEOS/a.mp4");
  TlmPathTokenFolders NoVideos = F;
  // An empty folder has to be skipped. Taken as a prefix it would match every path, and "/a.mp4"
  // would be stored as "<videos>/a.mp4".
  NoVideos.Videos.clear();
  EXPECT_EQ(AbsolutePathToRelativePath(NoVideos, u"/a.mp4"), u"/a.mp4");
  // A token counts only at the very start of a path.
  EXPECT_EQ(RelativePathToAbsolutePath(F, u"/abs/<videos>x"), u"/abs/<videos>x");
}

// Absolute paths outside the library are stored with "\" (a shortcut row's folder, the file
// builder's keys); resolving one must give the file's own path.
TEST(LMPathTokens, StoredAbsolutePathsOutsideTheFoldersResolveWithSlashes) {
  const TlmPathTokenFolders F = FoldersBelow(kLib);
  // A single leading backslash marks an absolute path whose delimiters are turned round. Two of
  // them mark a network name, which is left alone, and so is a backslash with nothing after it.
  const struct {
    const Char* Stored;
    const Char* Resolved;
  } Cases[] = {
      {u"\\tmp\\Clips\\", u"/tmp/Clips/"},
      {u"\\home\\ann\\clip.mp4", u"/home/ann/clip.mp4"},
      {u"\\", u"\\"},
      // A UNC name or a drive letter names nothing here and stays as stored.
      {u"\\\\server\\share\\x.png", u"\\\\server\\share\\x.png"},
      {u"C:\\Media\\x.png", u"C:\\Media\\x.png"},
      {u"/home/ann/clip.mp4", u"/home/ann/clip.mp4"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(RelativePathToAbsolutePath(F, C.Stored), String(C.Resolved)) << UTF16ToUTF8(C.Stored);
}

// Token paths come from package databases: none may climb out of its folder.
TEST(LMPathTokens, ParentSegmentsAfterATokenResolveToNothing) {
  const TlmPathTokenFolders F = FoldersBelow(kLib);
  // A ".." segment is refused wherever it stands and whichever delimiter surrounds it.
  // "<audio>x/..\\y.mp3" would end up inside the audio folder again and still gives an empty
  // string. Only whole segments count, so "a..b", "..c" and "..." are ordinary names.
  const struct {
    const Char* Stored;
    String Resolved;
  } Cases[] = {
      {u"<videos>..\\..\\..\\home\\user\\.ssh\\id_rsa", String()},
      {u"<images>a/../../b.png", String()},
      {u"<VideoResourcesDir>\\..", String()},
      {u"<media>..", String()},
      {u"<audio>x/..\\y.mp3", String()},
      // Names that merely contain dots stay.
      {u"<images>a..b/..c/d...png", F.Images + u"a..b/..c/d...png"},
      {u"<images>./x.png", F.Images + u"./x.png"},
      {u"<videos>.../x.mp4", F.Videos + u".../x.mp4"},
  };
  for (const auto& C : Cases) EXPECT_EQ(RelativePathToAbsolutePath(F, C.Stored), C.Resolved) << UTF16ToUTF8(C.Stored);
}

TEST(LMPathTokens, StoredReferencesResolveWhateverTheirCaseAndDelimiters) {
  const TlmPathTokenFolders F = FoldersBelow(kLib);
  struct TCase {
    const Char* Stored;
    String Resolved;
  };
  // The long tokens are followed by a backslash that belongs to the token. It is dropped, since
  // the folder already ends with a slash: "<AudioResourcesDir>\\hymn.mp3" gives the audio folder
  // plus "hymn.mp3".
  const TCase Cases[] = {
      {u"<VIDEOS>Worship\\intro.mp4", F.Videos + u"Worship/intro.mp4"},
      {u"<Images>a\\b\\c.jpg", F.Images + u"a/b/c.jpg"},
      {u"<VideoResourcesDir>\\Worship\\intro.mp4", F.Videos + u"Worship/intro.mp4"},
      {u"<imageresourcesdir>\\x.png", F.Images + u"x.png"},
      {u"<AudioResourcesDir>\\hymn.mp3", F.Audio + u"hymn.mp3"},
      {u"<MEDIA>pic.png", F.Media + u"pic.png"},
  };
  for (const TCase& C : Cases) EXPECT_EQ(RelativePathToAbsolutePath(F, C.Stored), C.Resolved) << UTF16ToUTF8(C.Stored);
  // Only ASCII letters fold: a dotless or dotted Turkish i is no "i".
  EXPECT_EQ(RelativePathToAbsolutePath(F, u"<\u0131mages>x.png"), u"<\u0131mages>x.png");
  EXPECT_EQ(RelativePathToAbsolutePath(F, u"<\u0130MAGES>x.png"), u"<\u0130MAGES>x.png");
  EXPECT_EQ(GetRelativePathType(u"<IMAGES>x.png"), rptImages);
  // The long token resolves to a path but has no type, so a type of none does not prove that a
  // path is free of tokens.
  EXPECT_EQ(GetRelativePathType(u"<VideoResourcesDir>\\x.mp4"), rptNone);
}

TEST(LMPathTokens, ExtractFolderAndFileParts) {
  struct TCase {
    const Char* Path;
    const Char* Folder;
    const Char* FileName;
  };
  // These functions work on the text alone, without any folders. The token comes back in its short
  // lower-case form, while delimiters in the rest stay as written: "<ImageResourcesDir>\\x\\y.png"
  // splits into "<images>x\\" and "y.png".
  const TCase Cases[] = {
      {u"<videos>a\\b.mp4", u"<videos>a\\", u"b.mp4"},
      {u"<videos>a/b.mp4", u"<videos>a/", u"b.mp4"},
      {u"<videos>b.mp4", u"<videos>", u"b.mp4"},
      {u"<VideoResourcesDir>\\b.mp4", u"<videos>", u"b.mp4"},
      {u"<ImageResourcesDir>\\x\\y.png", u"<images>x\\", u"y.png"},
      {u"<Schedules>Easter.lms", u"<schedules>", u"Easter.lms"},
      {u"/home/ann/clip.mp4", u"/home/ann/", u"clip.mp4"},
      {u"clip.mp4", u"", u"clip.mp4"},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(ExtractRelativePath(C.Path), C.Folder) << UTF16ToUTF8(C.Path);
    EXPECT_EQ(ExtractRelativeFileName(C.Path), C.FileName) << UTF16ToUTF8(C.Path);
  }
}

TEST(LMPathTokens, WebTokens) {
  const String Integrated = IntegratedContentBaseURL(), Site = WebSiteBaseURL();
  // The token replaces the base address together with its final slash, so "[lmr]help" needs no
  // delimiter between token and rest.
  ASSERT_EQ(Integrated.back(), u'/');
  ASSERT_EQ(Site.back(), u'/');
  EXPECT_TRUE(Integrated.starts_with(u"https://"));
  EXPECT_EQ(AbsoluteWebPathToRelativeWebPath(Integrated + u"songs/1.json"), u"[integrated]songs/1.json");
  // The base address is recognised in any case, and what follows it is kept as it was.
  EXPECT_EQ(AbsoluteWebPathToRelativeWebPath(UpperCase(Site) + u"help"), u"[lmr]help");
  EXPECT_EQ(AbsoluteWebPathToRelativeWebPath(u"https://other.example/x"), u"https://other.example/x");
  EXPECT_EQ(RelativeWebPathToAbsoluteWebPath(u"[INTEGRATED]songs/1.json"), Integrated + u"songs/1.json");
  EXPECT_EQ(RelativeWebPathToAbsoluteWebPath(u"[lmr]help"), Site + u"help");
  EXPECT_EQ(RelativeWebPathToAbsoluteWebPath(u"help"), u"help");
}

TEST(LMPathTokens, WebBaseURLAndDerivedPaths) {
  // The base address outlives this test, so it is remembered here and put back at the end. The
  // checks in between are EXPECTs, which let the test reach that last line even when one fails.
  const String Saved = GetWebBaseURL();
  EXPECT_EQ(Saved, BuiltInWebBaseURL());
  SetWebBaseURL(u"https://cdn.example/app");
  // A missing final slash is added, while the later address that already has one does not get a
  // second. The other addresses follow the current base without being set again.
  EXPECT_EQ(GetWebBaseURL(), u"https://cdn.example/app/");
  EXPECT_EQ(ExtensionsWebPath(), u"https://cdn.example/app/extensions/8/");
  EXPECT_EQ(UpdatesWebPath(), u"https://cdn.example/app/updates/8/");
  EXPECT_EQ(BetaUpdatesWebPath(), u"https://cdn.example/app/updates/8b/");
  EXPECT_EQ(BiblesWebPath(), u"https://cdn.example/app/bibles/6/");
  SetWebBaseURL(u"https://cdn.example/v2/");
  EXPECT_EQ(GetWebBaseURL(), u"https://cdn.example/v2/");
  SetWebBaseURL(Saved);
}

// A fresh installation below its own root for the tests that need a file manager.
class LMPathTokensFileMgr : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied into a string at once, because the pointer from getenv may no longer be
    // valid after setenv.
    const char* Old = std::getenv("LUMORASCENE_ROOT");
    FOldRoot = Old ? Old : "";
    FRoot = lmrtest::MakeTempDir("tokens");
    ::setenv("LUMORASCENE_ROOT", FRoot.c_str(), 1);
    // Created after the variable is set, so that the manager finds the temporary root and not a
    // real installation.
    FMgr = TlmFileMgr::CreateQuick(0);
  }
  void TearDown() override {
    // The manager goes first, while the variable still names the root it was created with.
    FMgr.reset();
    ::setenv("LUMORASCENE_ROOT", FOldRoot.c_str(), 1);
  }

  // Loads a profile whose library lies in Folder and makes it active.
  void ActivateLibrary(const String& Folder) {
    // An ASSERT that fails in this helper leaves only the helper, so the calling test would carry
    // on.
    TlmProfilesMgr Profiles(*FMgr);
    ASSERT_TRUE(Profiles.CreateNewProfile(u"Main", Folder, u"Main", u"", true));
    // The profile becomes active while still empty and is loaded in place afterwards.
    FMgr->TakeActiveProfile(std::make_unique<TlmProfile>(*FMgr));
    ASSERT_EQ(FMgr->ActiveProfile()->LoadByName(u"Main"), plrLoaded);
  }

  std::string FRoot, FOldRoot;
  std::unique_ptr<TlmFileMgr> FMgr;
};

TEST_F(LMPathTokensFileMgr, WithoutAProfilePathsPassThrough) {
  ASSERT_EQ(FMgr->ActiveProfile(), nullptr);
  EXPECT_EQ(AbsolutePathToRelativePath(*FMgr, u"/srv/a.mp4"), u"/srv/a.mp4");
  EXPECT_EQ(RelativePathToAbsolutePath(*FMgr, u"<videos>a.mp4"), u"<videos>a.mp4");
  // The folder comes back without its final delimiter, here "/Clips".
  EXPECT_EQ(ExtractPathExcludingRelative(*FMgr, u"/Clips/a.mp4"), u"/Clips");
}

TEST_F(LMPathTokensFileMgr, ThroughTheActiveProfile) {
  const String Lib = UTF8ToUTF16(FRoot) + u"/library/";
  ActivateLibrary(Lib);
  const TlmProfile& P = *FMgr->ActiveProfile();
  ASSERT_EQ(P.ResVideoPath(), Lib + u"Resources/Videos/");
  EXPECT_EQ(AbsolutePathToRelativePath(P, P.ResVideoPath() + u"Worship/intro.mp4"), u"<videos>Worship/intro.mp4");
  // The overload taking the manager uses the folders of its active profile, so it has to agree
  // with the one given the profile directly.
  EXPECT_EQ(AbsolutePathToRelativePath(*FMgr, P.ResSchedulePath() + u"Easter.lms"), u"<schedules>Easter.lms");
  EXPECT_EQ(RelativePathToAbsolutePath(*FMgr, u"<Themes>Dark\\t.lmt"), P.ResThemePath() + u"Dark/t.lmt");
  EXPECT_EQ(RelativePathToAbsolutePath(P, u"<media>x.png"), P.MediaDataPath() + u"x.png");

  // The path is reduced to what lies below the token's folder: "<videos>Worship/intro.mp4" leaves
  // "Worship", and a file directly in the folder leaves nothing. Given a token path, the function
  // keeps its backslashes.
  EXPECT_EQ(ExtractPathExcludingRelative(*FMgr, P.ResVideoPath() + u"Worship/intro.mp4"), u"Worship");
  EXPECT_EQ(ExtractPathExcludingRelative(*FMgr, P.ResVideoPath() + u"intro.mp4"), u"");
  EXPECT_EQ(ExtractPathExcludingRelative(*FMgr, u"<images>a\\b\\c.png"), u"a\\b");
  EXPECT_EQ(ExtractPathExcludingRelative(*FMgr, u"/Clips/a.mp4"), u"/Clips");
}

TEST_F(LMPathTokensFileMgr, BetaMarkerFileSwitchesTheUpdateChannel) {
  EXPECT_EQ(GetUpdatesWebPath(*FMgr), UpdatesWebPath());
  const String Marker = FMgr->ComputerSettingsPath() + u"beta-updates.txt";
  // The file is empty because only its presence counts. The same manager answers differently right
  // afterwards, so the file is looked for on each call and not just at the start.
  lmrtest::WriteFileBytes(UTF16ToUTF8(Marker), "");
  EXPECT_EQ(GetUpdatesWebPath(*FMgr), BetaUpdatesWebPath());
  EXPECT_NE(BetaUpdatesWebPath(), UpdatesWebPath());
}

TEST_F(LMPathTokensFileMgr, WebPathURLIsAFileURLOfTheWebFolder) {
  const String URL = WebPathURL(*FMgr);
  EXPECT_EQ(URL, u"file:///" + FMgr->WebPath().substr(1));
  EXPECT_TRUE(URL.ends_with(u"/Plugins/Web/"));
}

}  // namespace
