// File, folder and shell utilities: lock files between processes, the standard
// folders, unique names, file-name checks, existence, sizes, dates and attributes,
// copying and moving, text files, digests, the desktop's open and show-in-folder, and
// shortcut (.lnk) files. Runs on POSIX and std::filesystem; folders end in '/'.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "System.h"

class TStream;

// ---------------------------------------------------------------------------
// Lock files
// ---------------------------------------------------------------------------
// A lock file is held through an open-file-description lock on the whole file:
// exclusive holders take a write lock, shared holders a read lock, so an exclusive
// holder excludes everyone and shared holders exclude only exclusive ones, across
// processes and within one process alike. The kernel drops the lock when a holder dies.
// The last holder deletes the file on close.

struct TkvLockFileInfo {
  bool Locked = false;
  int LockFP = -1;  // the open descriptor; -1 when not held
  String Filename;
  bool Exclusive = false;
};

// Opens or creates FileName and locks it (a missing folder is created once, at
// once); while another holder has it locked, retries after random pauses of 50 to
// 499 ms until TimeoutMs has passed (0: no retry; 0xFFFFFFFF waits without limit). A
// file that cannot be created (a read-only folder) fails within a second whatever the
// time-out. A record that is Locked must be closed first. On failure LockFP is -1 and
// the rest is unchanged. The file's mode and the deletion rule are OS.FileLock's.
bool OpenLockFile(const String& FileName, TkvLockFileInfo& Info, uint32_t TimeoutMs, bool Exclusive);
// OpenLockFile in exclusive mode.
bool CreateLockFile(const String& FileName, TkvLockFileInfo& Info, uint32_t TimeoutMs);
// Releases the file and deletes it when no other holder has it locked; true when it
// was deleted (or when Info was not locked at all).
bool CloseLockFile(TkvLockFileInfo& Info);

// ---------------------------------------------------------------------------
// Folders (each ends in '/')
// ---------------------------------------------------------------------------

String GetHomeDir();             // the user's roaming application data
String GetPublicDir();           // the all-users application data
String GetCommonDocumentsDir();  // the public documents
String GetTempDir();             // the user's temporary folder
String GetOwnTempDir();          // GetTempDir + "krvan/"
String GetProgramFilesDir();     // empty: Linux has no program-files folder
// The folder for a shell folder number (CSIDL_APPDATA 0x1A, CSIDL_COMMON_APPDATA
// 0x23, CSIDL_COMMON_DOCUMENTS 0x2E), without a trailing '/'; empty for the others.
String GetShellFolderPath(int32_t CSIDL);
String GetProgramFileName();  // the running program file
String GetProgramDir();       // its folder

// ---------------------------------------------------------------------------
// Unique names
// ---------------------------------------------------------------------------

// Creates Folder/Prefix<base-36 tick> (parents as needed) and returns it without a
// trailing '/'. The folder itself is made with one mkdir that fails when it exists,
// so two processes never get the same folder.
String CreateUniqueSubDir(const String& Folder, const String& Prefix);
// CreateUniqueSubDir(GetOwnTempDir(), Prefix) with a trailing '/'.
String CreateUniqueTempDir(const String& Prefix);
// Folder/Prefix<base-36 tick>Ext, the first such name that is not an existing file.
String UniqueFileName(const String& Folder, const String& Prefix, const String& Ext);
// Folder/Name<number>Ext for n = 0, 1, ...: the number is empty for n = 0 when
// FirstWithoutNumber, else NumberFormat ("(%d)") formatted with n. The first free name.
String NextFreeFileName(const String& Folder, const String& Name, const String& Ext, bool FirstWithoutNumber,
                        const String& NumberFormat);

// ---------------------------------------------------------------------------
// File names
// ---------------------------------------------------------------------------
// Invalid in a file name (kept portable): control characters 0 to 31 and " * / : < > ? \ |

bool IsValidFileName(const String& Name);
// A name that stays inside the folder it is joined to: not empty, not "." or "..", and
// without "/" or "\" (a stored name from a file made elsewhere is checked with this
// before it is read, copied or dated).
bool IsBareFileName(const String& Name);
String SanitizeFileName(const String& Name);  // each invalid character becomes '-'
String RemoveFileExt(const String& Path);
String ExtractFileNameNoExt(const String& Path);
String RemoveFileDrive(const String& Path);             // Linux paths have no drive: unchanged
String IncludeTrailingDelimiterEx(const String& Path);  // '/' unless empty or ending in '/' or '>'
// A stored Windows path, which names nothing here: a drive letter ("C:\Music", "c:") or a
// network name ("\\server\share").
bool IsForeignPath(const String& Path);

// ---------------------------------------------------------------------------
// Existence, size, dates, attributes
// ---------------------------------------------------------------------------

// Windows attribute bits as stored and passed around by the program.
inline constexpr uint32_t kvFileAttrReadOnly = 0x01;
inline constexpr uint32_t kvFileAttrHidden = 0x02;
inline constexpr uint32_t kvFileAttrNormal = 0x80;

bool FileOrFolderExists(const String& Path);  // links followed
int64_t GetFileSize64(const String& Path);    // 0 when missing or not a file
bool IsFolderEmpty(const String& Folder);     // sub-folders count as content
// True when the file is missing, cannot be opened for reading, or is held by a writer
// that denies others (an exclusive lock file, a file stream opened exclusively).
bool IsFileInUse(const String& Path);
TDateTime GetFileOrFolderDate(const String& Path);             // local time; 0 when missing
void SetFileOrFolderDate(const String& Path, TDateTime Time);  // local time; nothing when missing
// Read-only clears the write bits, anything else (kvFileAttrNormal) gives the owner
// write access back; hidden has no counterpart and is ignored. False on failure.
bool SetFileAttrSafe(const String& Path, uint32_t Attributes);
// "#.## GB" / "MB" / "KB" / "bytes" with the user's decimal separator; 0 gives "0 bytes".
String FormatByteSize(int64_t Size);
bool FlushFile(int Handle);  // fsync
// dlopen of Name (RTLD_NOW); nullptr when it cannot be loaded.
void* SafeLoadLibraryQuiet(const String& Name);

// ---------------------------------------------------------------------------
// Copy, move, delete, text
// ---------------------------------------------------------------------------

// (Total, Done) byte counts; true asks the copy or hash to stop.
using TkvFileProgressFunc = std::function<bool(int64_t Total, int64_t Done)>;

// Copies Source (mode and times kept) over Target through a temporary file beside it, so a
// failed copy leaves an existing Target as it was and nothing beside it; false on failure
// (also for a file copied onto itself).
bool CopyFileReplacing(const String& Source, const String& Target);

// Copies Source over Target (mode and modification time kept); a stop asked by
// Progress removes the partial target. True on success.
bool CopyFileWithProgress(const String& Source, const String& Target, const TkvFileProgressFunc& Progress);
// Block copy that continues an interrupted copy when Resume: the target's length is
// the offset. Raises EFOpenError "Cannot open file %s", EFCreateError "Cannot create
// file %s", EWriteError "Stream write error" (EReadError when the source cannot be read).
void CopyFileResumable(const String& Source, const String& Target, const TkvFileProgressFunc& Progress, bool Resume);
// Moves Source to Target, replacing Target atomically (across file systems: a copy
// next to Target renamed over it, then Source is removed). True on success.
bool MoveFileReplace(const String& Source, const String& Target);
bool DeleteFileSafe(const String& Path);
// Deletes every file and folder matching Mask ("folder/*.*"), recursively, deepest
// first (read-only files too); then the mask's folder itself when RemoveFolder and it
// is empty. Nothing happens when Mask has no folder part.
void DeleteFilesAndFolder(const String& Mask, bool RemoveFolder);
// The whole file as UTF-8 (Windows-1252 when the bytes are not UTF-8); empty on error.
String LoadTextFile(const String& Path);
// Writes Text as UTF-8 without a byte-order mark, replacing the file atomically (the old
// file or the new one, never a mix). Raises EFCreateError or EWriteError (OS.AtomicFile's)
// when it cannot be written; the file is unchanged then.
void SaveTextFile(const String& Text, const String& Path);

// ---------------------------------------------------------------------------
// Desktop shell
// ---------------------------------------------------------------------------

// Opens File with the desktop's program for it (xdg-open, started without a shell) in
// WorkingFolder; the outcome is not reported.
void RunProgram(const String& File, const String& WorkingFolder);
// Tests set it to record what RunProgram would open (File, WorkingFolder) instead of starting
// xdg-open; empty (the default) starts it. Main thread.
using TRunProgramHook = std::function<void(const String& File, const String& WorkingFolder)>;
void SetRunProgramHook(TRunProgramHook Hook);
// Starts the program Argv[0] (looked up in PATH) with the arguments Argv[1...], without a
// shell, in WorkingFolder (the current folder when empty); the outcome is not reported.
void RunCommand(const std::vector<String>& Argv, const String& WorkingFolder);
// Shows an existing file selected in the file manager (its D-Bus ShowItems call),
// else opens the folder (Path itself or its folder part) when it exists.
void ShowInFolder(const String& Path);
// The label of the file system holding the path Drive; empty for an empty argument, a
// drive letter, or a file system without a label.
String GetVolumeLabel(const String& Drive);

// ---------------------------------------------------------------------------
// Hashes (kind 0 = MD5, 1 = SHA-1, 2 = SHA-256; lower-case hexadecimal)
// ---------------------------------------------------------------------------

bool HashFile(uint8_t Kind, const String& FileName, String& Hash);
// False (Hash unchanged) for an empty or unreadable file, another kind, or a stop
// asked by Progress (called before the first and after each 1 MiB block).
bool HashFileWithProgress(uint8_t Kind, const String& FileName, String& Hash, const TkvFileProgressFunc& Progress);
String HashString(uint8_t Kind, const String& Text);  // of the UTF-8 bytes; empty for another kind
String HashStream(uint8_t Kind, TStream& Stream);     // from the current position to the end

// ---------------------------------------------------------------------------
// Shortcuts (".lnk" files and " alias" names, suffixes without regard to case)
// ---------------------------------------------------------------------------

// A ".lnk" name: the shortcut's target when the file exists (its own name otherwise); a
// symbolic link of that name gives its target (a relative one from the link's folder),
// whether the target exists or not, and empty when it cannot be read. Any other name
// unchanged.
String ResolveLinkOrAlias(const String& Name, bool Resolve);
// Makes the ".lnk" name LinkName a symbolic link to Target: created when missing, else
// re-targeted through a new link renamed over it. False for any other name, an empty
// Target, a file of that name that is not a symbolic link, or a failure.
bool ResolveLinkOrAliasTo(const String& LinkName, const String& Target);
String StripLinkOrAliasSuffix(const String& Name);
// Reads the link's target: 0 (S_OK) on success, S_FALSE (1) when the link names no
// path, E_FAIL when it cannot be read, and with Resolve a not-found error when the
// target is missing (links cannot be re-resolved here).
int32_t GetShortcutTarget(const String& LinkName, String& Target, bool Resolve);
// The local base path of the link's link-info structure, read from the file with
// every size and offset checked; empty when the file is not such a link. Raises
// EFOpenError when the file cannot be read at all.
String ReadShortcutFileTarget(const String& LinkName);
// Shortcuts cannot be written here: false.
bool SetShortcutTarget(const String& LinkName, const String& Target);
