#include "KV.FileList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "KV.FileUtils.h"
#include "KV.Utils.h"
#include "OS.AtomicFile.h"
#include "OS.Fd.h"
#include "System.IOUtils.h"
#include "System.RegularExpressions.h"
#include "System.SysUtils.h"

namespace {

// Match(EntryAttr, Mask) of the list's attribute filter.
bool MatchAttr(uint32_t EntryAttr, uint32_t Mask) {
  if ((Mask & kvFileAttrAnyFile) == kvFileAttrAnyFile) return true;
  if (EntryAttr & Mask) return true;
  constexpr uint32_t kNotNormal =
      kvFileAttrReadOnly | kvFileAttrHidden | kvFileAttrSystem | kvFileAttrDirectory | kvFileAttrArchive;
  return (Mask & kvFileAttrNormal) && !(EntryAttr & kNotNormal);
}

bool IsDotName(const String& Name) { return Name == u"." || Name == u".."; }

bool EnsureFolderOf(const String& Target) {
  try {
    return ForceDirectories(ExtractFilePath(Target));
  } catch (const Exception&) {
    return false;
  }
}

// The entry's path below its source folder.
String RelativeName(const TkvFileListObject& Entry) {
  return Entry.RootPathLen < Entry.FullName.size() ? Entry.FullName.substr(Entry.RootPathLen) : String();
}

}  // namespace

int32_t TkvFileListObjectComparer::Compare(const TkvFileListObject* Left, const TkvFileListObject* Right) const {
  return NaturalCompare(Left->FullName, Right->FullName);
}

TkvFileListObject* TkvFileList::GetItem(int32_t Index) const {
  if (Index < 0 || Index >= Count()) throw EArgumentOutOfRangeException(u"Argument out of range");
  return FItems[static_cast<size_t>(Index)].get();
}

void TkvFileList::PutItem(int32_t Index, std::unique_ptr<TkvFileListObject> Entry) {
  if (Index < 0 || Index >= Count()) throw EArgumentOutOfRangeException(u"Argument out of range");
  FItems[static_cast<size_t>(Index)] = std::move(Entry);
}

void TkvFileList::Delete(int32_t Index) {
  if (Index < 0 || Index >= Count()) throw EArgumentOutOfRangeException(u"Argument out of range");
  FItems.erase(FItems.begin() + Index);
}

int32_t TkvFileList::AddSource(const String& WildPath, uint32_t Attr, bool Recursive) {
  const uint32_t rootLen = static_cast<uint32_t>(WildPath.size() - ExtractFileName(WildPath).size());
  return Scan(WildPath, rootLen, Attr, Recursive);
}

int32_t TkvFileList::Scan(const String& Path, uint32_t RootLen, uint32_t Attr, bool Recursive) {
  int32_t count = 0;
  const String name = ExtractFileName(Path);
  const String searchPath = name.empty() ? ExcludeTrailingPathDelimiter(Path) : Path;
  if (searchPath.empty()) return 0;
  const String folder = ExtractFilePath(searchPath);

  if (Recursive || name.empty() || (Attr & kvFileAttrDirectory)) {
    TkvFileSearch search(searchPath, Attr | kvFileAttrDirectory);
    for (bool found = search.Found(); found && !LimitReached(count); found = search.FindNext()) {
      if (IsDotName(search.Name()) || !(search.Attr() & kvFileAttrDirectory)) continue;
      if (MatchAttr(search.Attr(), Attr)) {
        FItems.push_back(std::make_unique<TkvFileListObject>(folder + search.Name(), search.SearchRec(), RootLen));
        ++count;
      }
      // A link to a folder is listed but never entered, so no walk leaves the tree
      // or runs in circles.
      if (Recursive && !name.empty() && !(search.Attr() & kvFileAttrReparsePoint))
        count += Scan(folder + search.Name() + u"/" + name, RootLen, Attr, Recursive);
    }
  }

  TkvFileSearch search(searchPath, Attr | kvFileAttrArchive | kvFileAttrNormal);
  for (bool found = search.Found(); found && !LimitReached(count); found = search.FindNext()) {
    if (IsDotName(search.Name())) continue;
    if (MatchAttr(search.Attr(), Attr) && !(search.Attr() & kvFileAttrDirectory)) {
      FItems.push_back(std::make_unique<TkvFileListObject>(folder + search.Name(), search.SearchRec(), RootLen));
      ++count;
    }
  }
  return count;
}

int32_t TkvFileList::IndexOfFile(const String& FileName) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (AnsiSameText(FItems[i]->SearchRec.Name, FileName)) return static_cast<int32_t>(i);
  return -1;
}

int32_t TkvFileList::IndexOfFileRegex(const String& Pattern) const {
  const TRegEx re(Pattern, {roIgnoreCase});
  for (size_t i = 0; i < FItems.size(); ++i)
    if (re.IsMatch(FItems[i]->SearchRec.Name)) return static_cast<int32_t>(i);
  return -1;
}

void TkvFileList::Sort() {
  const TkvFileListObjectComparer comparer;
  std::stable_sort(FItems.begin(), FItems.end(),
                   [&](const auto& A, const auto& B) { return comparer.Compare(A.get(), B.get()) < 0; });
}

void TkvFileList::SetProgressFileName(const String& Value) {
  if (Value == FProgressFileName) return;
  FProgressFileName = Value;
  DoProgressChanged();
}

void TkvFileList::SetProgressAltText(const String& Value) {
  if (Value == FProgressAltText) return;
  FProgressAltText = Value;
  DoProgressChanged();
}

void TkvFileList::SetProgress(int32_t Value) {
  if (Value == FProgress) return;
  FProgress = Value;
  DoProgressChanged();
}

void TkvFileList::DoProgressChanged() {
  if (FOnProgressChanged) FOnProgressChanged(FProgressFileName, FProgressAltText, FProgress);
}

void TkvFileList::ProcessFiles(const std::function<bool(const TkvFileListObject& Entry)>& Handle, bool KeepAll) {
  FProgressFileName.clear();
  FProgressAltText.clear();
  try {
    SetProgress(0);
    const size_t n = FItems.size();
    std::vector<bool> failed(n, false);
    // The progress event may not change the list; the bounds are checked anyway.
    for (size_t i = 0; i < n && i < FItems.size(); ++i) {
      const TkvFileListObject& entry = *FItems[i];
      if (!(entry.SearchRec.Attr & kvFileAttrDirectory)) {
        SetProgressFileName(entry.FullName);
        failed[i] = !Handle(entry);
      }
      SetProgress(static_cast<int32_t>(static_cast<int64_t>(i + 1) * 100 / static_cast<int64_t>(n)));
    }
    if (!KeepAll) {
      size_t kept = 0;
      for (size_t i = 0; i < FItems.size(); ++i)
        if (i < n && failed[i]) FItems[kept++] = std::move(FItems[i]);
      FItems.resize(kept);
    }
  } catch (...) {
    SetProgress(100);
    throw;
  }
  SetProgress(100);
}

void TkvFileList::CopyFilesTo(const String& DestPath) {
  const String dest = IncludeTrailingPathDelimiter(DestPath);
  ProcessFiles(
      [&](const TkvFileListObject& Entry) {
        const String target = dest + RelativeName(Entry);
        if (EnsureFolderOf(target) && CopyFileReplacing(Entry.FullName, target)) return true;
        const int err = errno;
        std::fprintf(stderr, "file list: copying \"%s\" to \"%s\" failed: %s\n", UTF16ToUTF8(Entry.FullName).c_str(),
                     UTF16ToUTF8(target).c_str(), std::strerror(err));
        return false;
      },
      /*KeepAll=*/true);
}

void TkvFileList::MoveFilesTo(const String& DestPath) {
  const String dest = IncludeTrailingPathDelimiter(DestPath);
  ProcessFiles([&](const TkvFileListObject& Entry) {
    const String target = dest + RelativeName(Entry);
    return EnsureFolderOf(target) && MoveFileReplace(Entry.FullName, target);
  });
}

void TkvFileList::RenameFilesTo(const String& NewExt) {
  ProcessFiles([&](const TkvFileListObject& Entry) {
    return MoveFileReplace(Entry.FullName, RemoveFileExt(Entry.FullName) + NewExt);
  });
}

void TkvFileList::DeleteAllFiles() {
  try {
    Sort();
    FProgressFileName.clear();
    FProgressAltText.clear();
    SetProgress(0);
    const int32_t n = Count();
    for (int32_t index = n - 1; index >= 0 && !FCancelled; --index) {
      if (index >= Count()) continue;  // the progress event may not change the list
      const TkvFileListObject& entry = *FItems[static_cast<size_t>(index)];
      const String name = entry.FullName;
      if (!name.empty()) {
        SetProgressFileName(name);
        const std::string name8 = UTF16ToUTF8(name);
        int rc;
        if (entry.SearchRec.Attr & kvFileAttrDirectory) {
          // A link to a folder goes as a link; the folder it names is left alone.
          rc = (entry.SearchRec.Attr & kvFileAttrReparsePoint) ? unlink(name8.c_str()) : rmdir(name8.c_str());
        } else {
          // (Never through a link: that would change the file it names.)
          if ((entry.SearchRec.Attr & (kvFileAttrReadOnly | kvFileAttrReparsePoint)) == kvFileAttrReadOnly)
            (void)SetFileAttrSafe(name, kvFileAttrNormal);
          rc = unlink(name8.c_str());
        }
        // Gone already counts as deleted: the list ends up naming what is on disk.
        if (rc == 0 || errno == ENOENT) FItems.erase(FItems.begin() + index);
      }
      SetProgress(static_cast<int32_t>(static_cast<int64_t>(n - index - 1) * 100 / n));
    }
  } catch (...) {
    SetProgress(100);
    throw;
  }
  SetProgress(100);
}
