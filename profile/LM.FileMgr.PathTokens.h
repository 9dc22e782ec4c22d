// Stored file references that stay valid when a library moves: a path inside one of the
// active profile's resource folders is stored with a folder token ("<videos>" followed
// directly by the rest) in place of the folder. References to the maker's web servers
// are stored with web tokens ("[integrated]", "[lmr]") the same way. Also the
// process-wide web resource base URL and the web paths derived from it.
//
// Tokens are ASCII and are matched with ASCII case folding, so "<VIDEOS>" reads like
// "<videos>" under every locale. Folders are matched exactly: on Linux two paths that
// differ in letter case name different files. A stored rest may use "\" (references
// written on Windows); it becomes "/" when the reference is resolved.
#pragma once

#include <cstdint>

#include "System.h"

class TlmFileMgr;
class TlmProfile;

enum TkvRelativePathType : uint8_t { rptNone, rptVideos, rptImages, rptAudio, rptPresentations, rptThemes, rptMedia };

// The folders that the folder tokens stand for (each with a trailing '/'; empty when not
// known).
struct TlmPathTokenFolders {
  String Videos;
  String Images;
  String Audio;
  String Presentations;
  String Themes;
  String Schedules;
  String Media;

  static TlmPathTokenFolders FromProfile(const TlmProfile& Profile);
};

// Path with the first token folder that begins it replaced by its token; unchanged when
// none does.
String AbsolutePathToRelativePath(const TlmPathTokenFolders& Folders, const String& Path);
// Path with a leading token (or one of the three older tokens) replaced by its folder and
// its "\" turned into "/"; unchanged when it begins with no token. Empty when the rest
// after the token has a ".." segment: a stored path never leaves its token's folder.
String RelativePathToAbsolutePath(const TlmPathTokenFolders& Folders, const String& Path);

// The profile's forms.
String AbsolutePathToRelativePath(const TlmProfile& Profile, const String& Path);
String RelativePathToAbsolutePath(const TlmProfile& Profile, const String& Path);
// The file manager's forms, through its active profile; without one Path is returned.
String AbsolutePathToRelativePath(const TlmFileMgr& FileMgr, const String& Path);
String RelativePathToAbsolutePath(const TlmFileMgr& FileMgr, const String& Path);

// The kind of folder a stored path's token names; rptNone for "<schedules>", the older
// tokens and everything else.
TkvRelativePathType GetRelativePathType(const String& Path);
// The token (older tokens as their current form) followed by the folder part of the rest;
// without a token the folder part of Path.
String ExtractRelativePath(const String& Path);
// The file-name part of the rest after a token; without one the file-name part of Path.
String ExtractRelativeFileName(const String& Path);
// The folder of Path inside its token folder (or of Path itself outside them), without a
// drive and without a trailing delimiter: the search words of library items.
String ExtractPathExcludingRelative(const TlmFileMgr& FileMgr, const String& Path);

// A leading integrated-content server or web site base URL (either case) as its token.
String AbsoluteWebPathToRelativeWebPath(const String& WebPath);
String RelativeWebPathToAbsoluteWebPath(const String& WebPath);
// The fixed base URLs behind "[integrated]" and "[lmr]", each ending in "/".
String IntegratedContentBaseURL();
String WebSiteBaseURL();
// The application-resources base URL in force before the web layer resolves redirects.
String BuiltInWebBaseURL();

// Sets the base URL (a "/" is added when missing) and rebuilds the derived paths.
void SetWebBaseURL(const String& URL);
String GetWebBaseURL();
// The base URL + "extensions/8/", "updates/8/", "updates/8b/", "bibles/6/".
String ExtensionsWebPath();
String UpdatesWebPath();
String BetaUpdatesWebPath();
String BiblesWebPath();
// BetaUpdatesWebPath when the computer settings folder holds "beta-updates.txt", else
// UpdatesWebPath.
String GetUpdatesWebPath(const TlmFileMgr& FileMgr);
// The "file:///" URL of the file manager's local web folder.
String WebPathURL(const TlmFileMgr& FileMgr);
