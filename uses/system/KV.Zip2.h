// The archive implementation on libzip: the archive is read from and written to the attached
// stream through a libzip source of our own, entry names are UTF-8 with "/" separators, and
// compression is deflate (8) or stored (0). Entries are written with the source's Unix
// permissions less group and other write. An archive to read may follow a prefix (a
// self-extractor's program) whose length its offsets do not count.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>

#include "KV.FileList.h"
#include "KV.Zip.h"

class TkvZip2 : public TkvZip {
 public:
  static std::unique_ptr<TkvZip2> CreateLow();
  ~TkvZip2() override;

  // The lists of files to compress and to store, filled by AddFiles; what a cancelled or
  // failed compression did not write stays in them.
  TkvFileList& FilesToAdd() { return FFilesToAdd; }
  TkvFileList& FilesToStore() { return FFilesToStore; }

 protected:
  TkvZip2() = default;
  friend class TkvZip;

  bool DoOpenStream() override;
  void DoCloseZip() override;
  void DoBaseDirChanged() override;
  // Names are read with "\" as a folder separator. Entries whose names would leave BaseDir
  // ("..", an absolute path, a drive letter) or that are symbolic links, and a selection whose
  // declared sizes exceed the free space of BaseDir's file system, are refused before anything
  // is written: EZipException. An entry that inflates past its declared size fails the call,
  // with nothing of it written; the entries before it stay.
  void DoExtractFiles(const TkvFileMaskList& Masks) override;
  void DoAddFiles(const String& FileMask, bool Recursive, bool StoreOnly) override;
  // On a cancel (or a file that cannot be read) the archive is written again with the
  // entries finished before it, so that it holds exactly those.
  void DoCompressFiles() override;
  bool DoIsValid(const String& AFileName) override;

 public:
  // The engine's report: Position bytes of the entry FileName are done. Public for the
  // engine's callbacks only.
  void DoZipProgress(const String& FileName, int64_t Position);
  bool Aborted() const { return FAbort; }
  // The engine starts the next entry: the bytes done so far belong to finished entries.
  void EntryStarted() { FProgress = FLastProgress; }

 private:
  struct TEntry;
  // Writes a new archive of Entries[0 .. Count); returns the index of the entry that stopped
  // it (a cancel or an error, with the error in Failure), or Count.
  size_t WriteArchive(const std::vector<TEntry>& Entries, size_t Count, bool Report, std::exception_ptr& Failure);

  bool FZipFile = false;  // the engine accepted the stream
  TkvFileList FFilesToAdd;
  TkvFileList FFilesToStore;
  bool FAbort = false;
  int64_t FProgress = 0;
  int64_t FMaxProgress = 0;
  int64_t FLastProgress = 0;
  int32_t FLastPercent = 0;
};
