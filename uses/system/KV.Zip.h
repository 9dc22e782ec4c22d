// Zip archives: the archive interface, its abstract base class and the list of extraction
// masks. The implementation (KV.Zip2) runs on libzip.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "System.Classes.h"
#include "System.h"

class TkvZip;

// Progress in percent; setting Abort ends the operation after the current entry.
using TkvZipProgress = std::function<void(TObject* Sender, int32_t Progress, bool& Abort)>;
using TkvZipFileProgress = std::function<void(TObject* Sender, const String& FileName, int32_t Progress, bool& Abort)>;

// Raised when an archive cannot be read or written.
LMR_DECLARE_EXCEPTION(EZipException, Exception);

// The masks of one extraction: the mask string cut at ";", each piece trimmed and lower-cased
// by the user locale's rules. Entry names are matched by the wildcard rule of Matches.
class TkvFileMaskList : public TStringList {
 public:
  TkvFileMaskList() = default;
  explicit TkvFileMaskList(const String& FileMask);

  // True when Name matches any of the masks.
  bool Matches(const String& Name) const;
  // One mask against an entry name: "/" counts as "\", a trailing delimiter of Name is
  // dropped, ASCII letters are compared without case; a mask with a folder part needs the
  // name's folder part to match it, one without matches in every folder.
  static bool MatchesMask(const String& Mask, const String& Name);
  // The wildcard rule for one name part against one mask part ("?" one character, "*" any
  // run; "*" and "*.*" alone match any non-empty part; an empty part matches only an empty
  // mask).
  static bool MatchesWild(const String& NamePart, const String& MaskPart);
};

class IkvZip : public virtual IInterface {
 public:
  virtual bool Active() = 0;
  virtual String FileName() = 0;
  virtual void SetFileName(const String& Value) = 0;
  virtual String BaseDir() = 0;
  virtual void SetBaseDir(const String& Value) = 0;
  virtual TkvZipProgress OnProgress() = 0;
  virtual void SetOnProgress(const TkvZipProgress& Value) = 0;
  // Mode: fmCreate (0xFF00) to write a new archive, fmShareDenyWrite (0x0020) to read.
  virtual bool Open(const String& AFileName, uint16_t Mode) = 0;
  // The caller's stream; it is never freed by the archive.
  virtual bool Open(TStream* Stream) = 0;
  virtual bool Open(uint16_t Mode) = 0;
  virtual void Close() = 0;
  virtual void AddExtractFileMask(const String& FileMask) = 0;
  virtual void ExtractFiles() = 0;
  virtual void ExtractFiles(const String& FileMask) = 0;
  virtual void AddFiles(const String& FileMask, bool StoreOnly) = 0;
  virtual void AddFilesRecursive(const String& FileMask, bool StoreOnly) = 0;
  virtual void CompressFiles() = 0;
};

class TkvZip : public TInterfacedObject, public IkvZip {
 public:
  ~TkvZip() override;

  // A new archive object of the implementation class.
  static Ref<TkvZip> Create();
  // The engine's validity test of a file.
  static bool IsValid(const String& FileName);
  // WildCard when FileMask is empty, else FileMask + ";" + WildCard.
  static String AddFileMask(const String& FileMask, const String& WildCard);

  bool Active() override { return FStream != nullptr; }
  String FileName() override { return FFileName; }
  void SetFileName(const String& Value) override { FFileName = Value; }
  String BaseDir() override { return FBaseDir; }
  // Stores the folder; while an archive is open the folder is created with its parents.
  void SetBaseDir(const String& Value) override;
  TkvZipProgress OnProgress() override { return FOnProgress; }
  void SetOnProgress(const TkvZipProgress& Value) override { FOnProgress = Value; }
  TkvZipFileProgress OnFileProgress() const { return FOnFileProgress; }
  void SetOnFileProgress(const TkvZipFileProgress& Value) { FOnFileProgress = Value; }
  // Folder names: a file whose path holds "/<name>/" is stored without compression.
  TStringList& StoreDirNames() { return FStoreDirNames; }

  // Every failure (missing, locked or damaged file) closes the object and gives false.
  bool Open(const String& AFileName, uint16_t Mode) override;
  bool Open(TStream* Stream) override;
  bool Open(uint16_t Mode) override;
  void Close() override;
  void AddExtractFileMask(const String& FileMask) override;
  // Extracts the entries matching the masks added so far, then forgets them; with no mask
  // added nothing is extracted.
  void ExtractFiles() override;
  void ExtractFiles(const String& FileMask) override;
  void AddFiles(const String& FileMask, bool StoreOnly) override;
  void AddFilesRecursive(const String& FileMask, bool StoreOnly) override;
  void CompressFiles() override;

 protected:
  TkvZip() = default;

  virtual bool DoOpenStream() = 0;
  virtual void DoCloseZip() = 0;
  virtual void DoBaseDirChanged() = 0;
  virtual void DoExtractFiles(const TkvFileMaskList& Masks) = 0;
  virtual void DoAddFiles(const String& FileMask, bool Recursive, bool StoreOnly) = 0;
  virtual void DoCompressFiles() = 0;
  virtual bool DoIsValid(const String& AFileName) = 0;

  TStream* FStream = nullptr;
  bool FOwnsStream = false;
  String FFileName;
  String FBaseDir;
  String FExtractFileMask;
  TkvZipProgress FOnProgress;
  TkvZipFileProgress FOnFileProgress;
  TStringList FStoreDirNames;
};
