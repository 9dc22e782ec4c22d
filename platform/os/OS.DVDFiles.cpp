#include "OS.DVDFiles.h"

#include <dvdread/dvd_reader.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "OS.CaselessPath.h"
#include "OS.Fd.h"
#include "OS.LogSink.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

constexpr int64_t kBlock = DVD_VIDEO_LB_LEN;

// ---------------------------------------------------------------------------
// Hooks
// ---------------------------------------------------------------------------

struct THooks {
  std::mutex Lock;  // guards ReadHook
  TOSDVDReadHook ReadHook;
  TOSLogSink Log;
};

THooks& Hooks() {
  static THooks H;
  return H;
}

void Log(const String& Line) { Hooks().Log.Write(Line); }

bool HookFails(const String& Path, int64_t Offset, int64_t Len) {
  TOSDVDReadHook Hook;
  {
    std::lock_guard<std::mutex> L(Hooks().Lock);
    Hook = Hooks().ReadHook;
  }
  return Hook && Hook(Path, Offset, Len);
}

void LogFromLibrary(void*, dvd_logger_level_t Level, const char* Fmt, va_list Args) {
  if (Level == DVD_LOGGER_LEVEL_DEBUG) return;
  char Buf[1024];
  std::vsnprintf(Buf, sizeof Buf, Fmt, Args);
  Log(u"libdvdread: " + UTF8ToUTF16(Buf));
}

[[noreturn]] void RaiseOpen(const String& Path, int Err) {
  throw EFOpenError(u"Cannot open file \"" + ExpandFileName(Path) + u"\". " + FileErrorMessage(Err, Path));
}

// ---------------------------------------------------------------------------
// Images
// ---------------------------------------------------------------------------

// One open image; every libdvdread call on it or its files runs under Lock.
struct TImage {
  dvd_reader_t* Reader = nullptr;
  std::mutex Lock;

  ~TImage() {
    if (Reader) DVDClose(Reader);
  }
};

struct TImages {
  std::mutex Lock;  // guards Open
  std::map<std::string, std::weak_ptr<TImage>> Open;
};

TImages& Images() {
  static TImages I;
  return I;
}

std::shared_ptr<TImage> AcquireImage(const String& Image) {
  const std::string Image8 = UTF16ToUTF8(Image);
  std::lock_guard<std::mutex> L(Images().Lock);
  auto& Slot = Images().Open[Image8];
  if (auto Held = Slot.lock()) return Held;
  static const dvd_logger_cb Logger{&LogFromLibrary};
  auto Opened = std::make_shared<TImage>();
  Opened->Reader = DVDOpen2(nullptr, &Logger, Image8.c_str());
  if (!Opened->Reader) {
    Images().Open.erase(Image8);
    return nullptr;
  }
  Slot = Opened;
  return Opened;
}

// A name of a DVD-Video volume: title set (0 the video manager), domain and, for title
// VOBs, the part (1..9).
struct TVolumeName {
  int Title = 0;
  dvd_read_domain_t Domain = DVD_READ_INFO_FILE;
  int Part = 0;
};

bool Digit(char16_t C) { return C >= u'0' && C <= u'9'; }

bool ParseVolumeName(const String& Name, TVolumeName& Out) {
  const String N = UpperCase(Name);
  if (N.size() != 12 || N[8] != u'.') return false;
  const String Ext = N.substr(9);
  int Part;
  if (N.compare(0, 8, u"VIDEO_TS") == 0) {
    Out.Title = 0;
    Part = 0;
  } else if (N.compare(0, 4, u"VTS_") == 0 && Digit(N[4]) && Digit(N[5]) && N[6] == u'_' && Digit(N[7])) {
    Out.Title = (N[4] - u'0') * 10 + (N[5] - u'0');
    Part = N[7] - u'0';
    if (Out.Title == 0) return false;
  } else {
    return false;
  }
  Out.Part = 0;
  if (Ext == u"IFO" || Ext == u"BUP") {
    if (Part != 0) return false;
    Out.Domain = Ext == u"IFO" ? DVD_READ_INFO_FILE : DVD_READ_INFO_BACKUP_FILE;
    return true;
  }
  if (Ext != u"VOB") return false;
  if (Part == 0) {
    Out.Domain = DVD_READ_MENU_VOBS;
  } else {
    Out.Domain = DVD_READ_TITLE_VOBS;
    Out.Part = Part;
  }
  return true;
}

// Where a volume name lies in the image: its size and, for VOBs, its first block within the
// domain's file. False when the image has no such file.
bool LocateInImage(TImage& Image, const TVolumeName& Name, int64_t& Size, int64_t& FirstBlock) {
  dvd_stat_t St{};
  if (DVDFileStat(Image.Reader, Name.Title, Name.Domain, &St) != 0) return false;
  FirstBlock = 0;
  if (Name.Domain != DVD_READ_TITLE_VOBS) {
    Size = St.size;
    return Size > 0 || Name.Domain != DVD_READ_MENU_VOBS;
  }
  if (Name.Part > St.nr_parts || Name.Part > 9) return false;
  for (int I = 0; I + 1 < Name.Part; ++I) FirstBlock += St.parts_size[I] / kBlock;
  Size = St.parts_size[Name.Part - 1];
  return true;
}

class TImageFile : public TOSDVDFile {
 public:
  TImageFile(std::shared_ptr<TImage> Image, const String& Path, const TVolumeName& Name, int64_t Size,
             int64_t FirstBlock)
      : FImage(std::move(Image)),
        FFirstBlock(FirstBlock),
        FBlocks(Name.Domain == DVD_READ_MENU_VOBS || Name.Domain == DVD_READ_TITLE_VOBS) {
    FPath = Path;
    FSize = Size;
    std::lock_guard<std::mutex> L(FImage->Lock);
    FFile = DVDOpenFile(FImage->Reader, Name.Title, Name.Domain);
  }
  ~TImageFile() override {
    if (!FFile) return;
    std::lock_guard<std::mutex> L(FImage->Lock);
    DVDCloseFile(FFile);
  }
  bool Opened() const { return FFile != nullptr; }

 protected:
  bool DoReadAt(int64_t Offset, void* Buf, size_t Len) override {
    std::lock_guard<std::mutex> L(FImage->Lock);
    if (!FBlocks) {
      if (Offset > INT32_MAX) return false;
      return DVDFileSeek(FFile, int32_t(Offset)) == int32_t(Offset) && DVDReadBytes(FFile, Buf, Len) == ssize_t(Len);
    }
    // Sectors are read whole; a range that does not fill them goes through a bounce buffer.
    const int64_t First = Offset / kBlock;
    const int64_t Last = (Offset + int64_t(Len) - 1) / kBlock;
    const size_t Count = size_t(Last - First + 1);
    if (FFirstBlock + Last > INT_MAX) return false;
    const int Block = int(FFirstBlock + First);
    if (Offset % kBlock == 0 && Len % kBlock == 0)
      return DVDReadBlocks(FFile, Block, Count, static_cast<unsigned char*>(Buf)) == ssize_t(Count);
    std::vector<unsigned char> Bounce(Count * kBlock);
    if (DVDReadBlocks(FFile, Block, Count, Bounce.data()) != ssize_t(Count)) return false;
    std::memcpy(Buf, Bounce.data() + (Offset - First * kBlock), Len);
    return true;
  }

 private:
  std::shared_ptr<TImage> FImage;
  dvd_file_t* FFile = nullptr;
  int64_t FFirstBlock;
  bool FBlocks;
};

// ---------------------------------------------------------------------------
// Files of the file system
// ---------------------------------------------------------------------------

class TFolderFile : public TOSDVDFile {
 public:
  TFolderFile(TOSFd Fd, const String& Path, int64_t Size) : FFd(std::move(Fd)) {
    FPath = Path;
    FSize = Size;
  }

 protected:
  bool DoReadAt(int64_t Offset, void* Buf, size_t Len) override {
    return OSPreadAll(FFd.Get(), Buf, Len, off_t(Offset)) == ssize_t(Len);
  }

 private:
  TOSFd FFd;
};

bool IsImageOrDevice(const String& Path) {
  struct stat St;
  if (::stat(UTF16ToUTF8(Path).c_str(), &St) != 0) return false;
  return S_ISREG(St.st_mode) || S_ISBLK(St.st_mode);
}

bool IsRegularFile(const String& Path) {
  struct stat St;
  return ::stat(UTF16ToUTF8(Path).c_str(), &St) == 0 && S_ISREG(St.st_mode);
}

}  // namespace

bool TOSDVDFile::ReadAt(int64_t Offset, void* Buf, size_t Len) {
  if (Offset < 0 || Offset > FSize || int64_t(Len) > FSize - Offset) return false;
  if (HookFails(FPath, Offset, int64_t(Len))) return false;
  if (Len == 0) return true;
  return DoReadAt(Offset, Buf, Len);
}

bool OSDVDSplitImagePath(const String& Path, String& Image, String& Name) {
  // The last "/VIDEO_TS" that ends the path or is followed by a delimiter.
  for (size_t End = Path.size(); End >= 9;) {
    const size_t Pos = Path.rfind(u'/', End - 1);
    if (Pos == String::npos) break;
    const size_t CompEnd = Path.find(u'/', Pos + 1);
    const String Comp = Path.substr(Pos + 1, (CompEnd == String::npos ? Path.size() : CompEnd) - Pos - 1);
    if (SameText(Comp, u"VIDEO_TS") && Pos > 0) {
      const String Prefix = Path.substr(0, Pos);
      if (!IsImageOrDevice(Prefix)) return false;
      Image = Prefix;
      Name = CompEnd == String::npos ? String() : Path.substr(CompEnd + 1);
      return true;
    }
    if (Pos == 0) break;
    End = Pos;
  }
  return false;
}

String OSDVDFindFile(const String& Path) {
  String Image, Name;
  if (OSDVDSplitImagePath(Path, Image, Name)) {
    TVolumeName V;
    if (!ParseVolumeName(Name, V)) return String();
    auto Held = AcquireImage(Image);
    if (!Held) return String();
    int64_t Size, First;
    bool Found;
    {
      std::lock_guard<std::mutex> L(Held->Lock);
      Found = LocateInImage(*Held, V, Size, First);
    }
    return Found ? Path.substr(0, Path.size() - Name.size()) + UpperCase(Name) : String();
  }
  const String Found = OSCaselessPath(Path);
  return !Found.empty() && IsRegularFile(Found) ? Found : String();
}

bool OSDVDFileExists(const String& Path) { return !OSDVDFindFile(Path).empty(); }

bool OSDVDDirectoryExists(const String& Folder) {
  const String F = ExcludeTrailingPathDelimiter(Folder);
  String Image, Name;
  if (OSDVDSplitImagePath(F, Image, Name)) return Name.empty() && AcquireImage(Image) != nullptr;
  return DirectoryExists(F);
}

std::unique_ptr<TOSDVDFile> OSDVDOpenFile(const String& Path) {
  String Image, Name;
  if (OSDVDSplitImagePath(Path, Image, Name)) {
    TVolumeName V;
    if (!ParseVolumeName(Name, V)) RaiseOpen(Path, ENOENT);
    auto Held = AcquireImage(Image);
    if (!Held) RaiseOpen(Path, EIO);
    int64_t Size, First;
    bool Found;
    {
      std::lock_guard<std::mutex> L(Held->Lock);
      Found = LocateInImage(*Held, V, Size, First);
    }
    if (!Found) RaiseOpen(Path, ENOENT);
    auto File =
        std::make_unique<TImageFile>(Held, Path.substr(0, Path.size() - Name.size()) + UpperCase(Name), V, Size, First);
    if (!File->Opened()) RaiseOpen(Path, EIO);
    return File;
  }
  String Found = OSCaselessPath(Path);
  if (Found.empty()) Found = Path;
  TOSFd Fd(::open(UTF16ToUTF8(Found).c_str(), O_RDONLY | O_CLOEXEC));
  if (!Fd) RaiseOpen(Path, errno);
  struct stat St;
  if (::fstat(Fd.Get(), &St) != 0) RaiseOpen(Path, errno);
  if (S_ISDIR(St.st_mode)) RaiseOpen(Path, EISDIR);
  return std::make_unique<TFolderFile>(std::move(Fd), Found, int64_t(St.st_size));
}

TBytes OSDVDReadFile(const String& Path) {
  auto File = OSDVDOpenFile(Path);
  TBytes Bytes(size_t(File->Size()));
  if (!File->ReadAt(0, Bytes.data(), Bytes.size())) throw EReadError(u"Unexpected end of stream");
  return Bytes;
}

std::shared_ptr<void> OSDVDHoldVolume(const String& Folder) {
  String Image, Name;
  if (!OSDVDSplitImagePath(ExcludeTrailingPathDelimiter(Folder), Image, Name)) return nullptr;
  return AcquireImage(Image);
}

void OSDVDSetLogSink(TOSDVDLogSink Sink) { Hooks().Log.Set(std::move(Sink)); }

TOSDVDReadHook OSDVDSetReadHook(TOSDVDReadHook Hook) {
  std::lock_guard<std::mutex> L(Hooks().Lock);
  std::swap(Hooks().ReadHook, Hook);
  return Hook;
}
