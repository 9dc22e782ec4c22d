#include "KV.Zip2.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <vector>

#include "KV.FileUtils.h"
#include "OS.AtomicFile.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

struct TkvZip2::TEntry {
  String FullName;
  String ArchiveName;
  bool Folder = false;
  bool Store = false;
  int64_t Size = 0;
  bool FromStoreList = false;
};

namespace {

constexpr zip_uint64_t kChunk = 64 * 1024;

// ---------------------------------------------------------------------------
// A libzip source over one of our streams (the archive itself)
// ---------------------------------------------------------------------------

// Start is where the archive begins in the stream: 0, or the length of a prefix (a
// self-extractor's program) whose archive's offsets count from after it.
struct TStreamSource {
  TStream* Stream = nullptr;
  int64_t Start = 0;
  zip_error_t Error;
  TStreamSource() { zip_error_init(&Error); }
  ~TStreamSource() { zip_error_fini(&Error); }
};

zip_int64_t StreamSourceCallback(void* UserData, void* Data, zip_uint64_t Len, zip_source_cmd_t Cmd) {
  auto* S = static_cast<TStreamSource*>(UserData);
  try {
    switch (Cmd) {
      case ZIP_SOURCE_OPEN: S->Stream->SetPosition(S->Start); return 0;
      case ZIP_SOURCE_READ: {
        const int64_t N = S->Stream->Read(Data, static_cast<int64_t>(Len));
        if (N < 0) {
          zip_error_set(&S->Error, ZIP_ER_READ, EIO);
          return -1;
        }
        return N;
      }
      case ZIP_SOURCE_CLOSE:
      case ZIP_SOURCE_COMMIT_WRITE:
      case ZIP_SOURCE_ROLLBACK_WRITE: return 0;
      case ZIP_SOURCE_STAT: {
        auto* St = ZIP_SOURCE_GET_ARGS(zip_stat_t, Data, Len, &S->Error);
        if (!St) return -1;
        zip_stat_init(St);
        St->size = static_cast<zip_uint64_t>(S->Stream->Size() - S->Start);
        St->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR: return zip_error_to_data(&S->Error, Data, Len);
      case ZIP_SOURCE_FREE: delete S; return 0;
      case ZIP_SOURCE_SEEK:
      case ZIP_SOURCE_SEEK_WRITE: {
        const zip_int64_t Pos = zip_source_seek_compute_offset(
            static_cast<zip_uint64_t>(S->Stream->Position() - S->Start),
            static_cast<zip_uint64_t>(S->Stream->Size() - S->Start), Data, Len, &S->Error);
        if (Pos < 0) return -1;
        S->Stream->SetPosition(S->Start + Pos);
        return 0;
      }
      case ZIP_SOURCE_TELL:
      case ZIP_SOURCE_TELL_WRITE: return S->Stream->Position() - S->Start;
      case ZIP_SOURCE_BEGIN_WRITE:
        // A new archive replaces whatever the stream held.
        S->Stream->SetSize(0);
        S->Stream->SetPosition(0);
        return 0;
      case ZIP_SOURCE_WRITE: {
        const int64_t N = S->Stream->Write(Data, static_cast<int64_t>(Len));
        if (N != static_cast<int64_t>(Len)) {
          zip_error_set(&S->Error, ZIP_ER_WRITE, ENOSPC);
          return -1;
        }
        return N;
      }
      case ZIP_SOURCE_REMOVE:
        // An archive without entries: the stream stays empty.
        S->Stream->SetSize(0);
        return 0;
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                                              ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE,
                                              ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
      default: zip_error_set(&S->Error, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
  } catch (...) {
    zip_error_set(&S->Error, Cmd == ZIP_SOURCE_WRITE ? ZIP_ER_WRITE : ZIP_ER_READ, EIO);
    return -1;
  }
}

uint32_t Le32(const uint8_t* P) {
  return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}

// The length of the bytes before the archive when Stream holds a program (or anything else)
// followed by an archive whose offsets count from its own start, as a self-extractor built
// by concatenation does; 0 for a plain archive or one whose offsets were adjusted to the
// whole file (libzip reads those as they are). Found from the end-of-central-directory
// record: the central directory ends where that record starts, so it starts at the
// record's position less its size, and the prefix is that less the stored offset.
int64_t ArchiveStart(TStream* Stream) {
  const int64_t Size = Stream->Size();
  constexpr int64_t kEocd = 22;
  if (Size < kEocd) return 0;
  const int64_t Tail = std::min<int64_t>(Size, kEocd + 0xFFFF);  // the record and its comment
  std::vector<uint8_t> B(static_cast<size_t>(Tail));
  Stream->SetPosition(Size - Tail);
  if (Stream->Read(B.data(), Tail) != Tail) return 0;
  for (int64_t P = Tail - kEocd; P >= 0; --P) {
    const uint8_t* R = B.data() + P;
    if (!(R[0] == 'P' && R[1] == 'K' && R[2] == 5 && R[3] == 6)) continue;
    if (int64_t(R[20] | R[21] << 8) != Tail - kEocd - P) continue;  // the comment must end the file
    // A ZIP64 archive has a locator just before this record, naming where its own
    // end record starts; that record (56 bytes without extensions) lies just before the
    // locator, so the prefix is its position less the stored one.
    if (P >= 20 && R[-20] == 'P' && R[-19] == 'K' && R[-18] == 6 && R[-17] == 7) {
      if (P < 76) return 0;
      const uint8_t* E64 = R - 76;
      if (!(E64[0] == 'P' && E64[1] == 'K' && E64[2] == 6 && E64[3] == 6) || Le32(E64 + 4) != 44 || Le32(E64 + 8) != 0)
        return 0;  // a record with extensions: read as it is
      const uint64_t Stored = uint64_t(Le32(R - 12)) | uint64_t(Le32(R - 8)) << 32;
      const int64_t Prefix = (Size - Tail + P - 76) - int64_t(Stored);
      return Prefix > 0 && Stored < uint64_t(Size) ? Prefix : 0;
    }
    if (P < 20 && Size - Tail + P >= 20) return 0;  // a locator could lie unseen: read as it is
    const uint32_t CdSize = Le32(R + 12), CdOffset = Le32(R + 16);
    if (CdSize == 0xFFFFFFFFu || CdOffset == 0xFFFFFFFFu) return 0;
    const int64_t Prefix = (Size - Tail + P) - int64_t(CdSize) - int64_t(CdOffset);
    return Prefix > 0 ? Prefix : 0;
  }
  return 0;
}

// Opens the archive on Stream; null with Message set when libzip refuses it. An archive
// for reading may follow a prefix (see ArchiveStart).
zip_t* OpenArchive(TStream* Stream, int Flags, String& Message) {
  const int64_t Start = (Flags & ZIP_TRUNCATE) ? 0 : ArchiveStart(Stream);
  auto* State = new TStreamSource;
  State->Stream = Stream;
  State->Start = Start;
  zip_error_t Err;
  zip_error_init(&Err);
  zip_source_t* Src = zip_source_function_create(StreamSourceCallback, State, &Err);
  if (!Src) {
    delete State;
    Message = UTF8ToUTF16(zip_error_strerror(&Err));
    zip_error_fini(&Err);
    return nullptr;
  }
  zip_t* Za = zip_open_from_source(Src, Flags, &Err);
  if (!Za) {
    Message = UTF8ToUTF16(zip_error_strerror(&Err));
    zip_source_free(Src);  // frees State too
  }
  zip_error_fini(&Err);
  return Za;
}

String ArchiveError(zip_t* Za) { return UTF8ToUTF16(zip_error_strerror(zip_get_error(Za))); }

// ---------------------------------------------------------------------------
// A libzip source over one file to compress, reporting the bytes read
// ---------------------------------------------------------------------------

struct TFileSource {
  TkvZip2* Owner = nullptr;
  String FullName;
  String ArchiveName;
  size_t Index = 0;
  size_t* StopIndex = nullptr;  // set to Index when this entry stopped the archive
  std::exception_ptr* Failure = nullptr;
  bool Report = true;
  int Fd = -1;
  int64_t Done = 0;
  zip_error_t Error;
  TFileSource() { zip_error_init(&Error); }
  ~TFileSource() {
    if (Fd >= 0) close(Fd);
    zip_error_fini(&Error);
  }
  int Stop(int ZipError, int Errno, std::exception_ptr E) {
    if (*StopIndex > Index) *StopIndex = Index;
    if (E && !*Failure) *Failure = E;
    zip_error_set(&Error, ZipError, Errno);
    return -1;
  }
};

zip_int64_t FileSourceCallback(void* UserData, void* Data, zip_uint64_t Len, zip_source_cmd_t Cmd) {
  auto* S = static_cast<TFileSource*>(UserData);
  try {
    switch (Cmd) {
      case ZIP_SOURCE_OPEN:
        // A cancel ends the archive before the next entry.
        if (S->Report && S->Owner->Aborted()) return S->Stop(ZIP_ER_CANCELLED, 0, nullptr);
        S->Fd = open(UTF16ToUTF8(S->FullName).c_str(), O_RDONLY | O_CLOEXEC);
        if (S->Fd < 0) {
          const int E = errno;
          return S->Stop(ZIP_ER_OPEN, E,
                         std::make_exception_ptr(
                             EFOpenError(Format(u"Cannot open file \"%s\". %s", {S->FullName, SysErrorMessage(E)}))));
        }
        S->Done = 0;
        if (S->Report) S->Owner->EntryStarted();
        return 0;
      case ZIP_SOURCE_READ: {
        ssize_t N;
        do N = read(S->Fd, Data, Len);
        while (N < 0 && errno == EINTR);
        if (N < 0) {
          const int E = errno;
          return S->Stop(ZIP_ER_READ, E, std::make_exception_ptr(EReadError(u"Stream read error")));
        }
        S->Done += N;
        if (S->Report && N > 0) S->Owner->DoZipProgress(S->ArchiveName, S->Done);
        return N;
      }
      case ZIP_SOURCE_CLOSE:
        if (S->Fd >= 0) close(S->Fd);
        S->Fd = -1;
        // A 0-byte file is reported once, when it is done.
        if (S->Report && S->Done == 0) S->Owner->DoZipProgress(S->ArchiveName, 0);
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* St = ZIP_SOURCE_GET_ARGS(zip_stat_t, Data, Len, &S->Error);
        if (!St) return -1;
        struct stat Info {};
        if (stat(UTF16ToUTF8(S->FullName).c_str(), &Info) != 0) {
          const int E = errno;
          return S->Stop(ZIP_ER_OPEN, E,
                         std::make_exception_ptr(
                             EFOpenError(Format(u"Cannot open file \"%s\". %s", {S->FullName, SysErrorMessage(E)}))));
        }
        zip_stat_init(St);
        St->size = static_cast<zip_uint64_t>(Info.st_size);
        St->mtime = Info.st_mtime;
        St->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR: return zip_error_to_data(&S->Error, Data, Len);
      case ZIP_SOURCE_FREE: delete S; return 0;
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SUPPORTS, -1);
      default: zip_error_set(&S->Error, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
  } catch (...) {
    // Whatever a progress handler raised goes to the caller of CompressFiles.
    return S->Stop(ZIP_ER_INTERNAL, 0, std::current_exception());
  }
}

// ---------------------------------------------------------------------------
// Entry names on extraction
// ---------------------------------------------------------------------------

// An entry name with "\" read as a folder separator, as archives made on Windows store them.
String SlashedName(String Name) {
  for (auto& C : Name)
    if (C == u'\\') C = u'/';
  return Name;
}

// The entry's path below the target folder, with "/" separators; false for names that would
// leave the folder: absolute, a drive letter, ".." or nothing but separators. Name has "/"
// separators only (SlashedName).
bool SafeRelativeName(const String& Name, String& Relative) {
  if (Name.empty() || Name[0] == u'/') return false;
  if (Name.size() >= 2 && Name[1] == u':') return false;
  if (Name.find(u'\0') != String::npos) return false;
  Relative.clear();
  size_t Start = 0;
  while (Start <= Name.size()) {
    size_t P = Name.find(u'/', Start);
    if (P == String::npos) P = Name.size();
    const String Part = Name.substr(Start, P - Start);
    if (Part == u"..") return false;
    if (!Part.empty() && Part != u".") {
      if (!Relative.empty()) Relative += u'/';
      Relative += Part;
    }
    Start = P + 1;
  }
  return !Relative.empty();
}

bool IsSymlinkEntry(zip_t* Za, zip_uint64_t Index) {
  zip_uint8_t OpSys = 0;
  zip_uint32_t Attr = 0;
  if (zip_file_get_external_attributes(Za, Index, 0, &OpSys, &Attr) != 0) return false;
  return OpSys == ZIP_OPSYS_UNIX && ((Attr >> 16) & S_IFMT) == S_IFLNK;
}

// Creates Base + Relative's folders one by one, refusing any that is a symbolic link (which
// could lead outside Base).
void ForceSafeFolders(const String& Base, const String& Relative) {
  String Path = ExcludeTrailingPathDelimiter(Base);
  size_t Start = 0;
  while (Start < Relative.size()) {
    size_t P = Relative.find(u'/', Start);
    if (P == String::npos) P = Relative.size();
    Path.append(u"/").append(Relative, Start, P - Start);
    const std::string Path8 = UTF16ToUTF8(Path);
    struct stat Info {};
    if (lstat(Path8.c_str(), &Info) == 0) {
      if (S_ISLNK(Info.st_mode)) throw EZipException(Format(u"Refused to extract through the link \"%s\"", {Path}));
      if (!S_ISDIR(Info.st_mode)) throw EZipException(Format(u"Cannot create folder \"%s\"", {Path}));
    } else if (mkdir(Path8.c_str(), 0777) != 0 && errno != EEXIST) {
      throw EZipException(Format(u"Cannot create folder \"%s\". %s", {Path, SysErrorMessage(errno)}));
    }
    Start = P + 1;
  }
}

// The folder entries are extracted into and named relative to; the working folder when none
// was set (never the root).
String BaseFolder(const String& BaseDir) {
  return IncludeTrailingPathDelimiter(BaseDir.empty() ? GetCurrentDir() : BaseDir);
}

// Refuses, before anything is written, an archive whose entries need more than the free
// space of the file system holding Base (which exists: SetBaseDir made it).
void CheckFreeSpace(const String& Base, int64_t Needed) {
  if (Needed <= 0) return;
  struct statvfs Fs {};
  if (statvfs(UTF16ToUTF8(ExcludeTrailingPathDelimiter(Base)).c_str(), &Fs) != 0) {
    const int E = errno;
    throw EZipException(Format(u"Cannot create folder \"%s\". %s", {Base, SysErrorMessage(E)}));
  }
  const unsigned __int128 Free = static_cast<unsigned __int128>(Fs.f_bavail) * Fs.f_frsize;
  if (static_cast<unsigned __int128>(Needed) > Free)
    throw EZipException(
        Format(u"Not enough free space to extract the archive into \"%s\": %d bytes needed", {Base, Needed}));
}

// The Unix mode stored for an entry: the source's permissions without write for group and
// others, so that no unpacker restores a world-writable file (libzip's default is 0666 and
// 0777); 0644 or 0755 when the source cannot be read.
zip_uint32_t StoredMode(const String& FullName, bool Folder) {
  struct stat Info {};
  mode_t Perm = Folder ? 0755 : 0644;
  if (stat(UTF16ToUTF8(ExcludeTrailingPathDelimiter(FullName)).c_str(), &Info) == 0)
    Perm = Info.st_mode & 0755;  // no set-id or sticky bits either
  return static_cast<zip_uint32_t>((Folder ? S_IFDIR : S_IFREG) | Perm);
}

}  // namespace

// ---------------------------------------------------------------------------
// TkvZip2
// ---------------------------------------------------------------------------

std::unique_ptr<TkvZip2> TkvZip2::CreateLow() { return std::unique_ptr<TkvZip2>(new TkvZip2()); }

TkvZip2::~TkvZip2() { Close(); }

bool TkvZip2::DoOpenStream() {
  if (FStream->Size() != 0) {
    String Message;
    zip_t* Za = OpenArchive(FStream, ZIP_RDONLY, Message);
    if (!Za) return false;
    zip_discard(Za);
  }
  FZipFile = true;
  return true;
}

void TkvZip2::DoCloseZip() { FZipFile = false; }

void TkvZip2::DoBaseDirChanged() {
  if (FZipFile && !FBaseDir.empty()) ForceDirectories(ExcludeTrailingPathDelimiter(FBaseDir));
}

bool TkvZip2::DoIsValid(const String& AFileName) {
  try {
    TFileStream Stream(AFileName, fmOpenRead | fmShareDenyWrite);
    String Message;
    zip_t* Za = OpenArchive(&Stream, ZIP_RDONLY, Message);
    if (!Za) return false;
    zip_discard(Za);
    return true;
  } catch (...) {
    // A file that cannot be opened or read is not a valid archive.
    return false;
  }
}

void TkvZip2::DoZipProgress(const String& FileName, int64_t Position) {
  FLastProgress = FProgress + Position;
  int32_t Percent = 100;  // nothing to do counts as done
  if (FMaxProgress > 0)
    Percent = static_cast<int32_t>(
        std::nearbyint(static_cast<double>(FLastProgress) / static_cast<double>(FMaxProgress) * 100.0));
  if (Percent == FLastPercent) return;
  if (FOnFileProgress) FOnFileProgress(this, FileName, Percent, FAbort);
  if (FOnProgress) FOnProgress(this, Percent, FAbort);
  FLastPercent = Percent;
}

void TkvZip2::DoExtractFiles(const TkvFileMaskList& Masks) {
  if (!FZipFile || Masks.Count() == 0) return;
  String Message;
  zip_t* Za = OpenArchive(FStream, ZIP_RDONLY, Message);
  if (!Za) throw EZipException(Message);
  try {
    struct TSelected {
      zip_uint64_t Index;
      String Name;
      String Relative;
      bool Folder;
      int64_t Size;
    };
    std::vector<TSelected> Selected;
    FMaxProgress = 0;
    const zip_int64_t Count = zip_get_num_entries(Za, 0);
    for (zip_int64_t I = 0; I < Count; ++I) {
      const auto Index = static_cast<zip_uint64_t>(I);
      const char* Name8 = zip_get_name(Za, Index, ZIP_FL_ENC_GUESS);
      if (!Name8) throw EZipException(ArchiveError(Za));
      const String Name = SlashedName(UTF8ToUTF16(Name8));
      if (!Masks.Matches(Name)) continue;
      zip_stat_t St;
      if (zip_stat_index(Za, Index, 0, &St) != 0) throw EZipException(ArchiveError(Za));
      if (!(St.valid & ZIP_STAT_SIZE)) throw EZipException(ArchiveError(Za));
      String Relative;
      if (!SafeRelativeName(Name, Relative) || IsSymlinkEntry(Za, Index))
        throw EZipException(Format(u"Refused to extract the entry \"%s\": it would leave the target folder", {Name}));
      const bool Folder = Name.back() == u'/';
      const int64_t Size = Folder ? 0 : static_cast<int64_t>(St.size);
      Selected.push_back({Index, Name, Relative, Folder, Size});
      FMaxProgress += Size;
    }

    const String Base = BaseFolder(FBaseDir);
    CheckFreeSpace(Base, FMaxProgress);

    FAbort = false;
    FLastPercent = 0;
    FProgress = 0;
    FLastProgress = 0;
    std::vector<uint8_t> Buffer(kChunk);
    for (const auto& E : Selected) {
      if (FAbort) break;
      if (E.Folder) {
        ForceSafeFolders(Base, E.Relative);
        DoZipProgress(E.Name, 0);
        FProgress = FLastProgress;
        continue;
      }
      const String Folder = ExtractFilePath(E.Relative);
      if (!Folder.empty()) ForceSafeFolders(Base, ExcludeTrailingPathDelimiter(Folder));
      const String Target = Base + E.Relative;
      struct stat Info {};
      if (lstat(UTF16ToUTF8(Target).c_str(), &Info) == 0 && S_ISLNK(Info.st_mode))
        throw EZipException(Format(u"Refused to extract through the link \"%s\"", {Target}));
      // The entry replaces its target atomically once complete, so a damaged entry or a failed
      // write never leaves a part of a file in place of a good one.
      zip_file_t* Zf = zip_fopen_index(Za, E.Index, 0);
      if (!Zf) throw EZipException(ArchiveError(Za));
      try {
        TOSAtomicFile Out(Target);
        {
          int64_t Done = 0;
          bool Reported = false;
          while (true) {
            const zip_int64_t N = zip_fread(Zf, Buffer.data(), kChunk);
            if (N < 0) throw EZipException(UTF8ToUTF16(zip_error_strerror(zip_file_get_error(Zf))));
            if (N == 0) break;
            // An entry that inflates past its declared size is damaged or hostile: nothing
            // of it is kept.
            if (N > E.Size - Done)
              throw EZipException(Format(u"The entry \"%s\" holds more than its declared %d bytes", {E.Name, E.Size}));
            Out.Write(Buffer.data(), static_cast<size_t>(N));
            Done += N;
            DoZipProgress(E.Name, Done);
            Reported = true;
          }
          if (!Reported) DoZipProgress(E.Name, 0);
        }
        zip_fclose(Zf);
        Zf = nullptr;
        Out.Commit();
      } catch (...) {
        // The uncommitted replacement removes its temporary file itself.
        if (Zf) zip_fclose(Zf);
        throw;
      }
      FProgress = FLastProgress;
    }
  } catch (...) {
    zip_discard(Za);
    throw;
  }
  zip_discard(Za);
}

void TkvZip2::DoAddFiles(const String& FileMask, bool Recursive, bool StoreOnly) {
  // Masks may name folders with "\" as stored paths do.
  String Mask = FileMask;
  for (auto& C : Mask)
    if (C == u'\\') C = u'/';
  const String Path = BaseFolder(FBaseDir) + Mask;
  (StoreOnly ? FFilesToStore : FFilesToAdd).AddSource(Path, kvFileAttrAnyFile, Recursive);
}

size_t TkvZip2::WriteArchive(const std::vector<TEntry>& Entries, size_t Count, bool Report,
                             std::exception_ptr& Failure) {
  String Message;
  zip_t* Za = OpenArchive(FStream, ZIP_CREATE | ZIP_TRUNCATE, Message);
  if (!Za) throw EZipException(Message);
  size_t StopIndex = Count;
  try {
    for (size_t I = 0; I < Count; ++I) {
      const TEntry& E = Entries[I];
      const std::string Name8 = UTF16ToUTF8(E.ArchiveName);
      zip_int64_t Index;
      if (E.Folder) {
        Index = zip_dir_add(Za, Name8.c_str(), ZIP_FL_ENC_UTF_8);
      } else {
        auto* State = new TFileSource;
        State->Owner = this;
        State->FullName = E.FullName;
        State->ArchiveName = E.ArchiveName;
        State->Index = I;
        State->StopIndex = &StopIndex;
        State->Failure = &Failure;
        State->Report = Report;
        zip_error_t Err;
        zip_error_init(&Err);
        zip_source_t* Src = zip_source_function_create(FileSourceCallback, State, &Err);
        zip_error_fini(&Err);
        if (!Src) {
          delete State;
          throw EZipException(ArchiveError(Za));
        }
        Index = zip_file_add(Za, Name8.c_str(), Src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (Index < 0) {
          zip_source_free(Src);
          throw EZipException(ArchiveError(Za));
        }
        if (zip_set_file_compression(Za, static_cast<zip_uint64_t>(Index), E.Store ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                     0) != 0)
          throw EZipException(ArchiveError(Za));
      }
      if (Index < 0) throw EZipException(ArchiveError(Za));
      if (zip_file_set_external_attributes(Za, static_cast<zip_uint64_t>(Index), 0, ZIP_OPSYS_UNIX,
                                           StoredMode(E.FullName, E.Folder) << 16) != 0)
        throw EZipException(ArchiveError(Za));
    }
  } catch (...) {
    zip_discard(Za);
    throw;
  }
  // The progress runs while the archive is written out.
  if (zip_close(Za) != 0) {
    const String Error = ArchiveError(Za);
    zip_discard(Za);
    if (StopIndex < Count) return StopIndex;
    throw EZipException(Error);
  }
  return Count;
}

void TkvZip2::DoCompressFiles() {
  if (!FZipFile) return;
  const String Base = BaseFolder(FBaseDir);
  std::vector<TEntry> Entries;
  FMaxProgress = 0;
  for (TkvFileList* List : {&FFilesToAdd, &FFilesToStore}) {
    const bool StoreList = List == &FFilesToStore;
    for (int32_t I = 0; I < List->Count(); ++I) {
      const TkvFileListObject* Item = List->GetItem(I);
      TEntry E;
      E.FullName = Item->FullName;
      E.ArchiveName = Item->FullName.compare(0, Base.size(), Base) == 0 ? Item->FullName.substr(Base.size())
                                                                        : ExtractFileName(Item->FullName);
      E.Folder = (Item->SearchRec.Attr & kvFileAttrDirectory) != 0;
      E.Size = E.Folder ? 0 : Item->SearchRec.Size;
      E.FromStoreList = StoreList;
      E.Store = StoreList;
      for (int32_t D = 0; !E.Store && D < FStoreDirNames.Count(); ++D)
        if (E.FullName.find(String(u"/").append(FStoreDirNames.Get(D)).append(u"/")) != String::npos) E.Store = true;
      FMaxProgress += E.Size;
      Entries.push_back(std::move(E));
    }
  }
  FAbort = false;
  FLastPercent = 0;
  FProgress = 0;
  FLastProgress = 0;

  // libzip writes every entry when the archive is closed; the entry sources keep FProgress
  // at the start of the entry being written.
  std::exception_ptr Failure;
  size_t Done = WriteArchive(Entries, Entries.size(), true, Failure);
  if (Done < Entries.size()) {
    // Stopped by a cancel or an error: the archive is written again with the finished entries.
    std::exception_ptr Ignored;
    WriteArchive(Entries, Done, false, Ignored);
  }
  size_t FromAdd = 0, FromStore = 0;
  for (size_t I = 0; I < Done; ++I) (Entries[I].FromStoreList ? FromStore : FromAdd)++;
  for (size_t I = 0; I < FromAdd; ++I) FFilesToAdd.Delete(0);
  for (size_t I = 0; I < FromStore; ++I) FFilesToStore.Delete(0);
  if (Failure) std::rethrow_exception(Failure);
}
