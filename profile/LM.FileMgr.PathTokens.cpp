/*
 * Turns absolute file paths into token-based references and back, splits such references into
 * folder and name parts, and does the same kind of swap for web addresses. Two constant tables tie
 * each token to a member of a folder set, and nearly every path function finds its token through
 * one shared lookup and then works on the rest behind it. The profile and file manager overloads
 * only gather the folders and hand on to the folder-set forms. Web base paths live apart in one
 * lazily built object shared by the process, whose strings are read and replaced under its mutex.
 */
#include "LM.FileMgr.PathTokens.h"

#include <mutex>

#include "KV.FileUtils.h"
#include "KV.WebUtils.h"
#include "LM.FileMgr.h"
#include "System.IOUtils.h"

namespace {

// ASCII case folding only: the tokens are ASCII, and a locale's lower-casing (a Turkish
// dotless i) must not decide whether a stored reference resolves.
Char FoldASCII(Char C) { return C >= u'A' && C <= u'Z' ? static_cast<Char>(C + 32) : C; }

bool StartsTextASCII(std::u16string_view Prefix, std::u16string_view S) {
  // Keeps the loop below from reading past the end of S; an empty prefix matches any text.
  if (Prefix.size() > S.size()) return false;
  for (size_t I = 0; I < Prefix.size(); ++I)
    if (FoldASCII(Prefix[I]) != FoldASCII(S[I])) return false;
  return true;
}

bool IsDelimiter(Char C) { return C == u'/' || C == u'\\'; }

// Everything up to and including the last delimiter ("/" or "\").
String FolderPart(const String& S) {
  for (size_t I = S.size(); I > 0; --I)
    if (IsDelimiter(S[I - 1])) return S.substr(0, I);
  return String();
}

String FileNamePart(const String& S) {
  for (size_t I = S.size(); I > 0; --I)
    if (IsDelimiter(S[I - 1])) return S.substr(I);
  return S;
}

String BackslashesToSlashes(String S) {
  for (Char& C : S)
    if (C == u'\\') C = u'/';
  return S;
}

// Folder is a pointer to member, so the constant tables hold no paths and serve whichever folder
// set is passed in.
struct TToken {
  const Char* Token;
  String TlmPathTokenFolders::*Folder;
  const Char* CurrentToken;  // what ExtractRelativePath writes for it
};

// In the order they are tried: the seven folder tokens, then the older tokens (which
// carry their delimiter).
const TToken kTokens[] = {
    {u"<videos>", &TlmPathTokenFolders::Videos, u"<videos>"},
    {u"<images>", &TlmPathTokenFolders::Images, u"<images>"},
    {u"<audio>", &TlmPathTokenFolders::Audio, u"<audio>"},
    {u"<presentations>", &TlmPathTokenFolders::Presentations, u"<presentations>"},
    {u"<themes>", &TlmPathTokenFolders::Themes, u"<themes>"},
    {u"<schedules>", &TlmPathTokenFolders::Schedules, u"<schedules>"},
    {u"<media>", &TlmPathTokenFolders::Media, u"<media>"},
};
// The backslash belongs to the token: "<VideoResourcesDir>\Nature" leaves "Nature". Without it the
// rest would begin with a delimiter and double the one that ends the folder.
const TToken kOldTokens[] = {
    {u"<VideoResourcesDir>\\", &TlmPathTokenFolders::Videos, u"<videos>"},
    {u"<ImageResourcesDir>\\", &TlmPathTokenFolders::Images, u"<images>"},
    {u"<AudioResourcesDir>\\", &TlmPathTokenFolders::Audio, u"<audio>"},
};

// The token that begins Path (current tokens first), or null.
// True when a "/"-separated path has a ".." segment.
bool HasParentSegment(const String& Path) {
  size_t Start = 0;
  // Using <= lets an empty last segment be looked at too; after the last segment Start becomes
  // size + 1 and the loop ends. In "a/.." the second pass has Start 2 and End 4, which is a match,
  // while "a..b" is one segment of four characters and is not.
  while (Start <= Path.size()) {
    size_t End = Path.find(u'/', Start);
    if (End == String::npos) End = Path.size();
    if (End - Start == 2 && Path[Start] == u'.' && Path[Start + 1] == u'.') return true;
    Start = End + 1;
  }
  return false;
}

// The result points into a static table, so it stays valid and is not the caller's to free.
const TToken* MatchToken(const String& Path) {
  for (const TToken& T : kTokens)
    if (StartsTextASCII(T.Token, Path)) return &T;
  for (const TToken& T : kOldTokens)
    if (StartsTextASCII(T.Token, Path)) return &T;
  return nullptr;
}

// T must be the token that MatchToken found for this Path; substr throws when Path is shorter than
// the token.
String RestAfter(const TToken& T, const String& Path) { return Path.substr(std::char_traits<Char>::length(T.Token)); }

const String kIntegratedToken = u"[integrated]";
const String kWebSiteToken = u"[lmr]";

struct TWebPaths {
  std::mutex Lock;
  // Lock guards the base URL and the rebuilding of the derived paths.
  String WebBaseURL;
  String ExtensionsWebPath;
  String UpdatesWebPath;
  String BetaUpdatesWebPath;
  String BiblesWebPath;

  TWebPaths() { Set(BuiltInWebBaseURL()); }

  void Set(const String& URL) {
    // The derived paths are joined by plain concatenation, so the slash must be in place before
    // they are built.
    WebBaseURL = IncludeTrailingSlash(URL);
    ExtensionsWebPath = WebBaseURL + u"extensions/8/";
    UpdatesWebPath = WebBaseURL + u"updates/8/";
    BetaUpdatesWebPath = WebBaseURL + u"updates/8b/";
    BiblesWebPath = WebBaseURL + u"bibles/6/";
  }
};

TWebPaths& WebPaths() {
  // Built on first use, and C++ makes that initialisation thread-safe, so the constructor can call
  // Set without taking Lock.
  static TWebPaths Paths;
  return Paths;
}

String ReadWebPath(String TWebPaths::*Field) {
  TWebPaths& P = WebPaths();
  std::lock_guard Guard(P.Lock);
  // The copy is made before Guard is released, so the caller's string is unaffected by a later
  // change of the base URL.
  return P.*Field;
}

}  // namespace

// Takes a snapshot: later changes to the profile do not reach the returned set. The profile
// overloads below build a new one for each call, so a caller with many paths can build it once and
// use the folder-set forms.
TlmPathTokenFolders TlmPathTokenFolders::FromProfile(const TlmProfile& Profile) {
  TlmPathTokenFolders F;
  F.Videos = Profile.ResVideoPath();
  F.Images = Profile.ResImagePath();
  F.Audio = Profile.ResAudioPath();
  F.Presentations = Profile.ResPresentationPath();
  F.Themes = Profile.ResThemePath();
  F.Schedules = Profile.ResSchedulePath();
  F.Media = Profile.MediaDataPath();
  return F;
}

String AbsolutePathToRelativePath(const TlmPathTokenFolders& Folders, const String& Path) {
  for (const TToken& T : kTokens) {
    const String& Folder = Folders.*T.Folder;
    // An empty folder would count as a prefix of every path, hence the first test. The folder's
    // trailing '/' keeps "/lib/Videos2/a.mp4" from matching "/lib/Videos/";
    // "/lib/Videos/Nature/a.mp4" becomes "<videos>Nature/a.mp4".
    if (!Folder.empty() && Path.starts_with(Folder)) return String(T.Token) + Path.substr(Folder.size());
  }
  return Path;
}

String RelativePathToAbsolutePath(const TlmPathTokenFolders& Folders, const String& Path) {
  const TToken* T = MatchToken(Path);
  if (!T) {
    // An absolute path outside the token folders is stored with "\" as its delimiter (the file
    // builder's keys, shortcut rows); it names a file here once turned back. A UNC name
    // ("\\server\share") stays as it is and so names nothing, as a drive-letter path does.
    if (Path.size() > 1 && Path[0] == u'\\' && Path[1] != u'\\') return BackslashesToSlashes(Path);
    return Path;
  }
  // Must come before the ".." check, which splits at '/' only: "x\..\y" would otherwise pass as a
  // single segment. With Videos as "/lib/Videos/", "<VIDEOS>Nature\a.mp4" ends up as
  // "/lib/Videos/Nature/a.mp4".
  const String Rest = BackslashesToSlashes(RestAfter(*T, Path));
  // Token paths come from package databases, which anyone may have written: a ".."
  // would reach outside the token's folder.
  if (HasParentSegment(Rest)) return String();
  return Folders.*T->Folder + Rest;
}

String AbsolutePathToRelativePath(const TlmProfile& Profile, const String& Path) {
  return AbsolutePathToRelativePath(TlmPathTokenFolders::FromProfile(Profile), Path);
}

String RelativePathToAbsolutePath(const TlmProfile& Profile, const String& Path) {
  return RelativePathToAbsolutePath(TlmPathTokenFolders::FromProfile(Profile), Path);
}

String AbsolutePathToRelativePath(const TlmFileMgr& FileMgr, const String& Path) {
  const TlmProfile* Profile = FileMgr.ActiveProfile();
  return Profile ? AbsolutePathToRelativePath(*Profile, Path) : Path;
}

String RelativePathToAbsolutePath(const TlmFileMgr& FileMgr, const String& Path) {
  const TlmProfile* Profile = FileMgr.ActiveProfile();
  return Profile ? RelativePathToAbsolutePath(*Profile, Path) : Path;
}

TkvRelativePathType GetRelativePathType(const String& Path) {
  static const struct {
    const Char* Token;
    TkvRelativePathType Type;
  } kTypes[] = {
      {u"<videos>", rptVideos}, {u"<images>", rptImages},
      {u"<audio>", rptAudio},   {u"<presentations>", rptPresentations},
      {u"<themes>", rptThemes}, {u"<media>", rptMedia},
  };
  for (const auto& T : kTypes)
    if (StartsTextASCII(T.Token, Path)) return T.Type;
  return rptNone;
}

String ExtractRelativePath(const String& Path) {
  const TToken* T = MatchToken(Path);
  if (!T) return FolderPart(Path);
  // Delimiters in the rest are kept as stored: "<VideoResourcesDir>\Nature\a.mp4" gives
  // "<videos>Nature\".
  return String(T->CurrentToken) + FolderPart(RestAfter(*T, Path));
}

String ExtractRelativeFileName(const String& Path) {
  const TToken* T = MatchToken(Path);
  return FileNamePart(T ? RestAfter(*T, Path) : Path);
}

String ExtractPathExcludingRelative(const TlmFileMgr& FileMgr, const String& Path) {
  // Tokenising first lets absolute and already stored paths take the same route. For a file in the
  // videos folder, "<videos>Nature/a.mp4" loses its token, then its file name, then the last
  // delimiter, leaving "Nature"; a file directly in the token folder gives an empty string.
  const String R = AbsolutePathToRelativePath(FileMgr, Path);
  const TToken* T = MatchToken(R);
  String Folder = FolderPart(RemoveFileDrive(T ? RestAfter(*T, R) : Path));
  if (!Folder.empty() && IsDelimiter(Folder.back())) Folder.pop_back();
  return Folder;
}

String IntegratedContentBaseURL() { return u"https://integrated.lumorascene.com/"; }
String WebSiteBaseURL() { return u"https://lumorascene.com/"; }
String BuiltInWebBaseURL() { return u"https://app-resources.lumorascene.com/"; }

String AbsoluteWebPathToRelativeWebPath(const String& WebPath) {
  const String Integrated = IntegratedContentBaseURL();
  // The base's closing slash goes with it, so the rest follows the token directly and the reverse
  // function can simply join the two. Letter case in the base is not preserved by a round trip.
  if (StartsTextASCII(Integrated, WebPath)) return kIntegratedToken + WebPath.substr(Integrated.size());
  const String Site = WebSiteBaseURL();
  if (StartsTextASCII(Site, WebPath)) return kWebSiteToken + WebPath.substr(Site.size());
  return WebPath;
}

String RelativeWebPathToAbsoluteWebPath(const String& WebPath) {
  if (StartsTextASCII(kIntegratedToken, WebPath))
    return IntegratedContentBaseURL() + WebPath.substr(kIntegratedToken.size());
  if (StartsTextASCII(kWebSiteToken, WebPath)) return WebSiteBaseURL() + WebPath.substr(kWebSiteToken.size());
  return WebPath;
}

void SetWebBaseURL(const String& URL) {
  TWebPaths& P = WebPaths();
  // Held for the whole rebuild, so no reader sees a half-assigned string. Two separate getter
  // calls can still fall on either side of a change.
  std::lock_guard Guard(P.Lock);
  P.Set(URL);
}

String GetWebBaseURL() { return ReadWebPath(&TWebPaths::WebBaseURL); }
String ExtensionsWebPath() { return ReadWebPath(&TWebPaths::ExtensionsWebPath); }
String UpdatesWebPath() { return ReadWebPath(&TWebPaths::UpdatesWebPath); }
String BetaUpdatesWebPath() { return ReadWebPath(&TWebPaths::BetaUpdatesWebPath); }
String BiblesWebPath() { return ReadWebPath(&TWebPaths::BiblesWebPath); }

String GetUpdatesWebPath(const TlmFileMgr& FileMgr) {
  // The file is looked for on each call, so adding or removing it takes effect at the next call.
  return FileExists(FileMgr.ComputerSettingsPath() + u"beta-updates.txt") ? BetaUpdatesWebPath() : UpdatesWebPath();
}

String WebPathURL(const TlmFileMgr& FileMgr) { return FilePathToFileURL(FileMgr.WebPath()); }
