// File-name and file routines of the run-time library on POSIX (PathDelim '/').
// Names and results follow the Delphi routines; String in and out, UTF-8 only at
// the system-call edge. Also the file open/create routines with Windows-like
// share modes that TFileStream builds on.
#pragma once

#include "System.SysUtils.h"

#include <cerrno>

constexpr Char PathDelim = u'/';
constexpr Char PathSep = u':';

// ---------------------------------------------------------------------------
// File names (pure text operations)
// ---------------------------------------------------------------------------

// True when S[Index] (1-based) is PathDelim.
bool IsPathDelimiter(const String& S, int32_t Index);
// "/a/b/c.txt" -> "/a/b/"
String ExtractFilePath(const String& FileName);
// "/a/b/c.txt" -> "/a/b"; "/c.txt" -> "/"
String ExtractFileDir(const String& FileName);
// "/a/b/c.txt" -> "c.txt"
String ExtractFileName(const String& FileName);
// "/a/b/c.txt" -> ".txt"; no extension -> ""
String ExtractFileExt(const String& FileName);
// Replaces (or appends) the extension; Extension includes its dot.
String ChangeFileExt(const String& FileName, const String& Extension);
// Appends PathDelim unless S already ends in one (so "" gives "/", as Delphi's does).
String IncludeTrailingPathDelimiter(const String& S);
// Removes one trailing PathDelim.
String ExcludeTrailingPathDelimiter(const String& S);
// The absolute form of FileName: relative names are taken from the current folder,
// "." and ".." segments and doubled delimiters are folded. Symbolic links are not resolved.
String ExpandFileName(const String& FileName);

// ---------------------------------------------------------------------------
// File system
// ---------------------------------------------------------------------------

// An existing entry that is not a folder (links followed).
bool FileExists(const String& FileName);
bool DirectoryExists(const String& Directory);
// Creates one folder; false when it fails (existing folder included, as Delphi's).
bool CreateDir(const String& Dir);
// Creates Dir with all missing parents; true when Dir exists afterwards.
// Raises EInOutError "Unable to create directory" for an empty name.
bool ForceDirectories(const String& Dir);
bool RemoveDir(const String& Dir);
bool DeleteFile(const String& FileName);
// Renames or moves a file or folder. As on Windows, fails (false) when NewName exists.
bool RenameFile(const String& OldName, const String& NewName);
String GetCurrentDir();
bool SetCurrentDir(const String& Dir);
// Local modification time of the file; false when it does not exist.
bool FileAge(const String& FileName, TDateTime& FileDateTime);
// The file's local modification time as a DOS file date (System.DateUtils); -1 when it
// does not exist, is a folder or its date has no DOS form.
int32_t FileAge(const String& FileName);
// Sets the file's modification time to the DOS file date Age (its access time is kept);
// 0, else the error number.
int32_t FileSetDate(const String& FileName, int32_t Age);
// Size in bytes of the file; -1 when it does not exist or is a folder.
int64_t FileSize(const String& FileName);
// The variable's value; "" when unset.
String GetEnvironmentVariable(const String& Name);

// ---------------------------------------------------------------------------
// File handles with Delphi's open modes
// ---------------------------------------------------------------------------
// Access: the low two bits. Share: bits 4..7. fmCreate creates or truncates.
constexpr uint16_t fmCreate = 0xFF00;
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareCompat = 0x0000;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyRead = 0x0030;
constexpr uint16_t fmShareDenyNone = 0x0040;

using THandle = int;
constexpr THandle INVALID_HANDLE_VALUE = -1;

// The errno that FileOpen/FileCreate leave when another open of the file refuses
// to share it (Windows' sharing violation).
constexpr int ESHARINGVIOLATION = EBUSY;

// Windows' share rules on Linux. Every open registers what it does and what it
// denies as shared open-file-description locks on four bytes far past any real
// data ("reads", "writes", "denies reading", "denies writing"), then checks the
// opposite bytes for locks of other open file descriptions. So two opens that
// Windows would refuse are refused here too, across processes, and the kernel
// drops the registration when the descriptor closes or the process dies:
//   fmShareCompat and fmShareExclusive: deny reading and writing (Windows gives
//     both share mode 0), so plain fmOpenRead is exclusive, as on Windows;
//   fmShareDenyWrite: deny writing; fmShareDenyRead: deny reading;
//   fmShareDenyNone: deny nothing.
// An open that loses a race against a simultaneous conflicting open may be refused
// even though the other one also gives up; two conflicting opens never both succeed.
// Any process that tries an exclusive lock on the whole file sees it as in use.
// A write-only open registers through a second, read-only descriptor of the same
// file; when the file cannot be read at all it registers nothing.
// Descriptors are close-on-exec. On failure the result is INVALID_HANDLE_VALUE and
// errno tells why (ESHARINGVIOLATION for a share conflict).
THandle FileOpen(const String& FileName, uint32_t Mode);
// Creates or truncates FileName for reading and writing; the share bits of Mode
// (Delphi passes Mode and $FF) apply as in FileOpen. An existing file that another
// open refuses to share is left untouched.
THandle FileCreate(const String& FileName, uint32_t Mode = fmShareExclusive, uint32_t Rights = 0666);
void FileClose(THandle Handle);

// The operating-system message for an errno in the words Windows uses for the
// file errors the program shows ("The system cannot find the file specified",
// "Access is denied", "The process cannot access the file because it is being
// used by another process"); strerror's text for the rest. No trailing period,
// as Delphi's SysErrorMessage trims it.
String FileErrorMessage(int Err, const String& FileName = String());
