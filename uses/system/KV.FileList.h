// File lists: the files and folders matching wild-card paths (optionally recursive),
// found with TkvFileSearch, and bulk copy, move, rename and delete of them with
// progress reported through one event. Runs on the calling thread; a list belongs to
// one thread at a time. Paths use '/', folders end in '/'.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "KV.FileSearch.h"
#include "System.h"

class TkvFileListObject {
 public:
  TkvFileListObject() = default;
  TkvFileListObject(const String& AFullName, const TkvSearchRec& ASearchRec, uint32_t ARootPathLen)
      : FullName(AFullName), SearchRec(ASearchRec), RootPathLen(ARootPathLen) {}

  String FullName;         // the entry's folder (with '/') + its name
  TkvSearchRec SearchRec;  // the search result the entry was made from
  // Length of the folder part of the path given to AddSource: FullName from unit
  // RootPathLen + 1 (1-based) on is the path relative to that folder.
  uint32_t RootPathLen = 0;
  String Hash;  // empty when created; users keep a digest of the file here
};

// Orders entries by FullName in natural order (digit runs by value, letters without case).
class TkvFileListObjectComparer {
 public:
  int32_t Compare(const TkvFileListObject* Left, const TkvFileListObject* Right) const;
};

using TkvFileListProgressEvent = std::function<void(const String& FileName, const String& AltText, int32_t Progress)>;

class TkvFileList {
 public:
  TkvFileList() = default;
  virtual ~TkvFileList() = default;
  TkvFileList(const TkvFileList&) = delete;
  TkvFileList& operator=(const TkvFileList&) = delete;

  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // An index outside 0 .. Count - 1 raises EArgumentOutOfRangeException.
  TkvFileListObject* GetItem(int32_t Index) const;
  // Replaces an entry (the old one is freed).
  void PutItem(int32_t Index, std::unique_ptr<TkvFileListObject> Entry);

  // Adds the entries matching WildPath ("/photos/*.jpg"; a path ending in '/' names
  // the folder itself) whose attributes match Attr (kvFileAttrAnyFile: all); with
  // Recursive, folders whose names match the mask are entered with the same mask
  // (links to folders are listed, never entered). At each level the folders come
  // first, each followed by its contents, then the files. Returns how many were added.
  int32_t AddSource(const String& WildPath, uint32_t Attr, bool Recursive);
  // First entry whose name (not folder) equals FileName without regard to case; -1 if none.
  int32_t IndexOfFile(const String& FileName) const;
  // First entry whose name matches the regular expression Pattern, ignoring case; -1
  // if none. An invalid pattern raises ERegularExpressionError.
  int32_t IndexOfFileRegex(const String& Pattern) const;
  void Delete(int32_t Index);
  void Clear() { FItems.clear(); }
  // Natural order of FullName, so that a folder precedes everything inside it.
  void Sort();

  // The bulk operations never raise for a single file. Each file's target is written
  // in full before it replaces anything, and afterwards the list holds exactly the
  // files the operation could not handle (folder entries are not copied or moved and
  // leave the list). Progress ends at 100 also when an error escapes.
  //
  // Copies every file to DestPath + its relative path (folders created as needed); the list
  // stays as it was. A copy that fails leaves an existing target as it was and is logged.
  void CopyFilesTo(const String& DestPath);
  // Moves every file to DestPath + its relative path, replacing existing targets.
  void MoveFilesTo(const String& DestPath);
  // Renames every file to its name without extension + NewExt (".lmb").
  void RenameFilesTo(const String& NewExt);
  // Sorts, then deletes from the last entry to the first (files, then the folders
  // they were in; read-only files too; a folder only when it is empty), stopping
  // early when Cancelled. What could not be deleted stays in the list.
  void DeleteAllFiles();

  int32_t Limit() const { return FLimit; }  // -1: no limit
  void SetLimit(int32_t Value) { FLimit = Value; }
  bool Cancelled() const { return FCancelled; }  // never reset by the list
  void SetCancelled(bool Value) { FCancelled = Value; }
  const TkvFileListProgressEvent& OnProgressChanged() const { return FOnProgressChanged; }
  void SetOnProgressChanged(TkvFileListProgressEvent Value) { FOnProgressChanged = std::move(Value); }
  // Writing a different value stores it and calls DoProgressChanged.
  const String& ProgressFileName() const { return FProgressFileName; }
  void SetProgressFileName(const String& Value);
  const String& ProgressAltText() const { return FProgressAltText; }
  void SetProgressAltText(const String& Value);
  int32_t Progress() const { return FProgress; }
  void SetProgress(int32_t Value);

 protected:
  virtual void DoProgressChanged();

 private:
  int32_t Scan(const String& Path, uint32_t RootLen, uint32_t Attr, bool Recursive);
  bool LimitReached(int32_t Added) const { return FLimit != -1 && Added >= FLimit; }
  // Runs Handle on every file entry in order with progress; unless KeepAll, keeps the
  // entries it reports as failed and drops the rest.
  void ProcessFiles(const std::function<bool(const TkvFileListObject& Entry)>& Handle, bool KeepAll = false);

  std::vector<std::unique_ptr<TkvFileListObject>> FItems;
  bool FCancelled = false;
  int32_t FLimit = -1;
  String FProgressFileName;
  String FProgressAltText;
  int32_t FProgress = 0;
  TkvFileListProgressEvent FOnProgressChanged;
};
