// Settings files on disk: the memory INI file with the waits, the lock and the atomic
// rewrite that settings files need when several processes share them.
//
// Every rewrite runs under the file's lock (an exclusive lock file ".<name>.lck" beside
// it, OS.FileLock, waited for up to 4 s) and replaces the file atomically (OS.AtomicFile):
// the text goes to a temporary file in the same folder, which is flushed to disk and
// renamed over the old file, so a crash leaves the old file or the new one, never a mix.
// The retries are timed with the program's clock (System.Clock). Readers need no lock: they see
// one whole file. A caller that reads, changes and rewrites a file (the property sets'
// writes) holds the lock from before the read until the rewrite is done.
//
// Values are written as they are, with one exception: a value that holds a line break (or
// starts with U+0001) is written as U+0001 followed by the text with "\" as "\\", CR as
// "\r", LF as "\n", other control characters and a last blank as "\xHH". Reading turns
// that back into the same text. Old files never start a value with U+0001 (reading
// trimmed it away), so they read as before.
#pragma once

#include "OS.Fd.h"
#include "System.Classes.h"
#include "System.IniFiles.h"

// The line list a settings file is written through: saving writes the text (with the
// encoding's byte-order mark) and flushes a file's buffers to disk.
class TkvMemIniFileList : public TStringList {
 public:
  void SaveToStream(TStream& Stream, TEncoding* Encoding = nullptr) override;
};

class TkvMemIniFile : public TMemIniFile {
 public:
  // Loads the file (an absent file gives an empty INI), trying again after random pauses
  // of 50 to 499 ms while the load fails for up to 4 s; then a last try whose error
  // propagates. With LockForUpdate the file's lock is taken first (up to 4 s, else
  // EFOpenError; EFCreateError when the lock file cannot be made, as in a missing or
  // read-only folder) and held until UpdateFile has finished or the object is destroyed.
  explicit TkvMemIniFile(const String& AFileName, TEncoding* AEncoding = TEncoding::UTF8(), bool LockForUpdate = false);
  ~TkvMemIniFile() override;

  // Writes all sections back atomically under the file's lock (taken here unless held),
  // retrying a failed write for up to 4 s; the last failure propagates (EFCreateError or
  // EWriteError), with the file on disk unchanged.
  void UpdateFile() override;
  bool HoldsLock() const { return FLock.Valid(); }

  // The lock file that guards FileName's rewrites: ".<name>.lck" in the same folder.
  static String LockFileName(const String& FileName);

 protected:
  String DecodeValue(const String& RawValue) const override;
  String EncodeValue(const String& Value) const override;

 private:
  void Lock();
  void Unlock();
  void WriteAtomically(TkvMemIniFileList& List);

  TOSFd FLock;
};
