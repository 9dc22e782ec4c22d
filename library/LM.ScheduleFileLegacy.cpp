/*
 * Reads schedule files of an older binary layout and turns their items, one index at a time, into
 * presentations of the current model. A caller opens the file, may set a progress handler, checks
 * signature and version, asks for the count and converts items by index. Conversion loads a
 * fixed-size record and then follows its data position through length-prefixed blocks (words,
 * thumbnails, pictures), which have to be consumed in stored order because one block's length
 * locates the next. Embedded files and pictures are written below the destination folder, and a
 * map from target path to hash, kept while the file is open, spares a second extraction. An item
 * that cannot be converted comes back as null, with flags telling of skipped feeds, skipped DVDs
 * and failed saves.
 */
#include "LM.ScheduleFileLegacy.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "KV.Bitmap.h"
#include "KV.CompressUtils.h"
#include "KV.ConvertOldRTF.h"
#include "KV.FileSearch.h"
#include "KV.FileUtils.h"
#include "KV.HighResTickCount.h"
#include "KV.Utils.h"
#include "KV.SQLiteDB.h"
#include "KV.Types.h"
#include "LM.FileMgr.PathTokens.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsDefaults.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.RTFSong.h"
#include "LM.SlideElementAudio.h"
#include "LM.SlideElementImage.h"
#include "LM.SlideElementVideo.h"
#include "OS.FileLock.h"
#include "System.DateUtils.h"
#include "System.Hash.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

constexpr char16_t kSignature[] = u"Lumorascene Schedule File Version ";
// The length of the signature in characters and, as it is ASCII, in bytes, trailing space
// included; the version digits follow at bytes 34 to 37.
constexpr int32_t kSignatureSize = 34;
// The version, right-aligned in four characters; it is compared by bytes, so it carries no
// terminating zero.
constexpr char kVersionDigits[4] = {' ', ' ', ' ', '5'};
constexpr char16_t kProgressStatus[] = u"Opening legacy schedule file. Please wait...";
// Embedded files are copied in blocks of at most 1 MiB, which bounds the memory used and sets how
// often progress is reported.
constexpr int64_t kCopyBlock = 1048576;
// How deep a search for a media file by name goes below its resource folder.
constexpr int32_t kMaxSearchDepth = 16;

// Item kinds of the record's byte 820.
enum : uint8_t {
  kKindSong = 1,
  kKindScripture = 2,
  kKindPowerPoint = 3,
  kKindVideo = 4,
  kKindFeed = 5,
  kKindDVD = 6,
  kKindImage = 7,
  kKindAudio = 8,
  kKindWeb = 9
};

// A single-byte text: UTF-8 when the bytes are valid UTF-8, else Windows-1252.
String SingleByteToString(std::string_view Bytes) {
  // ASCII gives the same text either way. A lone byte E9 is not valid UTF-8 and so becomes "é"
  // through Windows-1252.
  if (IsValidUTF8(Bytes)) return UTF8ToUTF16(Bytes);
  return Windows1252ToString(Bytes);
}

// The file-name part of a stored Windows or Linux path: after the last "\" or "/".
String StoredFileNamePart(const String& Stored) {
  // "C:\Clips\intro.mp4" gives "intro.mp4"; a path that ends in a separator gives an empty name.
  const size_t Cut = Stored.find_last_of(u"\\/");
  return Cut == String::npos ? Stored : Stored.substr(Cut + 1);
}

// The first file named Name (letters without regard to case) in Folder or below it.
String FindFileBelow(const String& Folder, const String& Name, int32_t Depth) {
  // The starting folder is depth 0, so folders down to depth 16 are searched; the limit also ends
  // a descent through links that lead back up.
  if (Folder.empty() || Name.empty() || Depth > kMaxSearchDepth) return String();
  const String Dir = IncludeTrailingPathDelimiter(Folder);
  // Subfolders are collected first and entered later, so a match directly in this folder wins over
  // a deeper one. The inner scope also ends the directory search before the recursion starts.
  std::vector<String> SubFolders;
  {
    TkvFileSearch Search(Dir + u"*", kvFileAttrAnyFile);
    for (bool Ok = Search.Found(); Ok; Ok = Search.FindNext()) {
      const String Found = Search.Name();
      if (Found == u"." || Found == u"..") continue;
      if (Search.Attr() & kvFileAttrDirectory) {
        SubFolders.push_back(Dir + Found);
      } else if (SameText(Found, Name)) {
        return Dir + Found;
      }
    }
  }
  // Depth first, in the order the folder listed them; the first hit ends the whole search.
  for (const String& Sub : SubFolders) {
    String Hit = FindFileBelow(Sub, Name, Depth + 1);
    if (!Hit.empty()) return Hit;
  }
  return String();
}

int32_t GetI32(const uint8_t* P) {
  // Little-endian, put together byte by byte, so neither the alignment of P nor the byte order of
  // the machine matters: 01 02 00 00 gives 513. Widening to unsigned before the shift keeps the
  // top byte from being shifted into the sign of an int.
  return int32_t(uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24));
}
uint32_t GetU32(const uint8_t* P) { return uint32_t(GetI32(P)); }
int64_t GetI64(const uint8_t* P) {
  uint64_t V = 0;
  // Runs from the highest byte down, so P[0] ends as the lowest byte of the result.
  for (int I = 7; I >= 0; --I) V = (V << 8) | P[I];
  return int64_t(V);
}
double GetDouble(const uint8_t* P) {
  const uint64_t Bits = uint64_t(GetI64(P));
  double D;
  // The bits are copied because reading them through a double pointer would break the aliasing
  // rules.
  std::memcpy(&D, &Bits, sizeof D);
  return D;
}

// Record fields.
constexpr int32_t fTitle = 0, fFileName = 51, fAuthor = 307, fCopyright = 358, fAdministrator = 459;
// Byte offsets into the record. The fields from fBackgroundKind to fBackgroundFile are used for a
// song or passage when fDefaultBackground is 0.
constexpr int32_t fDefaultBackground = 511, fBackgroundKind = 512, fBackgroundColor = 516, fGradientA = 520,
                  fGradientB = 524, fGradientDirection = 528, fGradientStyle = 529, fBackgroundFile = 536;
constexpr int32_t fDataPosition = 800, fKind = 820, fPowerPointDate = 824;
// In this group a "Default" byte of 0 lets the stored value beside it through. The margins start
// at odd offsets such as 1139, so these integers have to go through the byte readers.
constexpr int32_t fTextFormat = 844, fFontDefault = 852, fFontName = 853, fFontColorDefault = 1108, fFontColor = 1112,
                  fShadowColorDefault = 1116, fShadowColor = 1120, fOutlineColorDefault = 1124, fOutlineColor = 1128,
                  fShadowOn = 1132, fOutlineOn = 1133, fBold = 1134, fItalic = 1135, fAlignment = 1136,
                  fVerticalAlignment = 1137, fMarginsDefault = 1138, fMarginLeft = 1139, fMarginTop = 1143,
                  fMarginRight = 1147, fMarginBottom = 1151;
// fMediaSize has a second use: for a PowerPoint item it is the distance from the data position to
// the block of slide images.
constexpr int32_t fNotes = 1155, fReferenceNumber = 1410, fEmbedded = 1422, fMediaSize = 1480, fMediaDate = 1488,
                  fMediaPosition = 1496, fAspectRatio = 1520, fAudioFile = 1528, fAudioSize = 1784,
                  fAudioDate = 1792, fAudioPosition = 1800, fRemoveScrollBars = 1808;

// A failure that ends the item being read (a block outside the file, a bad length).
class ELegacyItem : public Exception {
 public:
  using Exception::Exception;
};

// A byte beyond the last known ratio falls back to arAuto instead of becoming an enum value
// without a name.
TAspectRatio AspectRatioOf(uint8_t V) { return V <= arZoom ? TAspectRatio(V) : arAuto; }

}  // namespace

// ---------------------------------------------------------------------------
// TExposedFileStream
// ---------------------------------------------------------------------------

TExposedFileStream::TExposedFileStream(const String& FileName) {
  // Other programs may read the file meanwhile but not open it for writing; the size taken next is
  // the total that progress is measured against.
  Open(FileName, fmOpenRead | fmShareDenyWrite, 0);
  FSize = Size();
}

int64_t TExposedFileStream::Read(void* Buffer, int64_t Count) {
  // FTotalRead counts the bytes delivered, not the stream position, so jumping about in the file
  // does not move progress backwards. A read of nothing still reports.
  const int64_t Got = TFileStream::Read(Buffer, Count);
  if (Got > 0) FTotalRead += Got;
  Report();
  return Got;
}

void TExposedFileStream::Report() {
  if (FOnProgress) FOnProgress(nullptr, kProgressStatus, FSize, FTotalRead);
}

void TExposedFileStream::ForceProgressUpdate() { Report(); }

void TExposedFileStream::SetOnProgress(TkvPresentationFileProgressEvent Value) {
  FOnProgress = std::move(Value);
  // Counting restarts from the current position, so reads made before the handler was set are not
  // credited to it.
  FTotalRead = Position();
}

// ---------------------------------------------------------------------------
// TlmLegacyScheduleFile
// ---------------------------------------------------------------------------

struct TlmLegacyScheduleFile::TRecord {
  // Zero-filled, so a record shorter than the buffer leaves its missing fields at zero: with
  // records of 1155 bytes the notes at offset 1155 read as empty text.
  std::array<uint8_t, kRecordBufferSize> B{};
  // The item's next sequential block.
  int64_t DataPos = 0;

  // Offsets are not range-checked here or in the readers below; a new field must end within
  // kRecordBufferSize.
  uint8_t Byte(int32_t Off) const { return B[size_t(Off)]; }
  int32_t I32(int32_t Off) const { return GetI32(&B[size_t(Off)]); }
  int64_t I64(int32_t Off) const { return GetI64(&B[size_t(Off)]); }
  // A zero-terminated text of the field; a field without its zero ends at the field's end.
  String Text(int32_t Off, int32_t Size) const {
    const char* P = reinterpret_cast<const char*>(&B[size_t(Off)]);
    // The length is capped at the field size, so a text that fills its field does not run on into
    // the next one.
    const size_t Len = strnlen(P, size_t(Size));
    return SingleByteToString(std::string_view(P, Len));
  }
};

TlmLegacyScheduleFile::~TlmLegacyScheduleFile() { CloseFile(); }

// Uses a reader of its own without a destination folder and closes it on return. A file that
// cannot be opened counts as invalid.
bool TlmLegacyScheduleFile::IsValidFile(const String& FileName) {
  TlmLegacyScheduleFile F;
  return F.OpenFile(FileName, String()) && F.IsValidFile();
}

// Asks for the binary version number and not for the text signature; the two checks are
// independent, so a caller who needs both has to make both calls.
bool TlmLegacyScheduleFile::IsValidVersion(const String& FileName) {
  TlmLegacyScheduleFile F;
  return F.OpenFile(FileName, String()) && F.IsValidVersion();
}

bool TlmLegacyScheduleFile::OpenFile(const String& FileName, const String& DestDir) {
  // The previous file is closed before anything can fail, so after a false result the object holds
  // no file at all. Success means the file could be opened; its content has not been checked yet.
  CloseFile();
  if (FileName.empty() || !FileExists(FileName)) return false;
  try {
    FFileStream = std::make_unique<TExposedFileStream>(FileName);
  } catch (const Exception&) {
    return false;
  }
  FFileSize = FFileStream->Size();
  // A read lock over the file's bytes as well: writers that honour locks stay away (the share
  // registration lies beyond them).
  if (FFileSize > 0) OSSetLock(FFileStream->Handle(), TOSLock::Shared, 0, FFileSize, false);
  // An empty destination stays empty, because later code tests for that to learn that no files may
  // be written.
  FDestDir = DestDir.empty() ? String() : IncludeTrailingPathDelimiter(DestDir);
  FFileHashList = std::make_unique<std::map<String, String>>();
  // The feed and DVD flags gather over the items converted from this file, while FSaveFailed is
  // cleared again for each item.
  FFeedNotLoaded = false;
  FDVDNotLoaded = false;
  FSaveFailed = false;
  return true;
}

void TlmLegacyScheduleFile::CloseFile() {
  // The flags are left alone, so a caller can still read them after closing. With the size at 0,
  // Remaining gives 0 and reads fail cleanly.
  FFileStream.reset();
  FFileHashList.reset();
  FFileSize = 0;
}

void TlmLegacyScheduleFile::SetOnProgress(TkvPresentationFileProgressEvent Value) {
  // The handler lives in the stream: without an open file it is dropped, and after opening another
  // file it has to be set again.
  if (FFileStream) FFileStream->SetOnProgress(std::move(Value));
}

int64_t TlmLegacyScheduleFile::Remaining(int64_t Pos) const noexcept {
  // With a file of 1000 bytes, position 990 gives 10, while 1000 or a negative position gives 0.
  // The length checks of the block readers rest on this.
  if (Pos < 0 || Pos >= FFileSize) return 0;
  return FFileSize - Pos;
}

bool TlmLegacyScheduleFile::ReadAt(int64_t Pos, void* Buffer, int64_t Count) {
  // Count is compared with what remains, not Pos + Count with the size, since positions come from
  // the file and the sum could overflow.
  if (!FFileStream || Pos < 0 || Count < 0 || Count > Remaining(Pos)) return false;
  const int64_t Old = FFileStream->Position();
  FFileStream->SetPosition(Pos);
  const int64_t Got = FFileStream->Read(Buffer, Count);
  // Putting the position back lets header checks and record reads happen without disturbing other
  // use of the stream. A result of true means the full count was read.
  FFileStream->SetPosition(Old);
  return Got == Count;
}

bool TlmLegacyScheduleFile::IsValidFile() {
  uint8_t Head[kSignatureSize + 4];
  if (!ReadAt(0, Head, sizeof Head)) return false;
  const String Signature = UTF8ToUTF16(std::string_view(reinterpret_cast<const char*>(Head), kSignatureSize));
  // The signature text may differ in letter case, but the four version characters must match
  // exactly.
  if (!SameText(Signature, kSignature)) return false;
  return std::memcmp(Head + kSignatureSize, kVersionDigits, 4) == 0;
}

bool TlmLegacyScheduleFile::IsValidVersion() {
  uint8_t V[16];
  // The version is a double in the first 8 of these 16 bytes; the comparison can be exact because
  // 5.0 has an exact binary form.
  if (!ReadAt(40, V, sizeof V)) return false;
  return GetDouble(V) == 5.0;
}

uint32_t TlmLegacyScheduleFile::ItemCount() {
  uint8_t H[6];
  // Six bytes at 56: the item count in four and the record size in two, so the size at 60 is the
  // one FileItemToPresentation reads for itself.
  if (!ReadAt(56, H, sizeof H)) return 0;
  const uint32_t Count = GetU32(H);
  const uint32_t Size = uint32_t(H[4]) | (uint32_t(H[5]) << 8);
  // A size of zero would divide by zero below, and such a file has no records to address.
  if (Size == 0) return 0;
  // Records that reach past the end are not there: the count never exceeds what the file holds.
  const int64_t Fit = Remaining(kHeaderSize) / int64_t(Size);
  // With a stored count of 10, records of 2000 bytes and 5000 bytes left, this gives 2. The result
  // is at most Count, so narrowing it loses nothing.
  return uint32_t(std::min<int64_t>(Count, Fit));
}

RawByteString TlmLegacyScheduleFile::ReadWords(TRecord& R) {
  uint8_t L[4];
  if (!ReadAt(R.DataPos, L, 4)) throw ELegacyItem(u"The words lie outside the file.");
  const uint32_t Len = GetU32(L);
  // The length is checked before the buffer is allocated, so a damaged length ends the item
  // instead of asking for up to 4 GB.
  if (int64_t(Len) > Remaining(R.DataPos + 4) && Len != 0) throw ELegacyItem(u"The words lie outside the file.");
  RawByteString Words(Len, '\0');
  if (Len > 0 && !ReadAt(R.DataPos + 4, Words.data(), Len)) throw ELegacyItem(u"The words could not be read.");
  // Steps over the length and the bytes, which leaves DataPos at the block that follows the words.
  R.DataPos += 4 + int64_t(Len);
  return Words;
}

std::unique_ptr<TkvBitmap> TlmLegacyScheduleFile::ReadBitmap(TRecord& R) {
  uint8_t L[4];
  if (!ReadAt(R.DataPos, L, 4)) throw ELegacyItem(u"The picture lies outside the file.");
  const uint32_t Len = GetU32(L);
  if (int64_t(Len) > Remaining(R.DataPos + 4) && Len != 0) throw ELegacyItem(u"The picture lies outside the file.");
  const int64_t Old = FFileStream->Position();
  // The stream is set to the length prefix, not behind it, so ReadData receives the block with its
  // length.
  FFileStream->SetPosition(R.DataPos);
  std::unique_ptr<TkvBitmap> Bitmap;
  try {
    Bitmap = TkvBitmap::CreateBitmap(btSafe);
    Bitmap->ReadData(*FFileStream);
  } catch (...) {
    FFileStream->SetPosition(Old);
    throw;
  }
  FFileStream->SetPosition(Old);
  // The next block is found from the stored length, not from where the decoder stopped reading.
  R.DataPos += 4 + int64_t(Len);
  return Bitmap;
}

// Steps over a picture without decoding it. The picture behind a thumbnail can be reached only
// through the thumbnail's length, so this comes before ReadBitmap for records that hold both.
void TlmLegacyScheduleFile::SkipBitmap(TRecord& R) {
  uint8_t L[4];
  if (!ReadAt(R.DataPos, L, 4)) throw ELegacyItem(u"The thumbnail lies outside the file.");
  const uint32_t Len = GetU32(L);
  if (int64_t(Len) > Remaining(R.DataPos + 4) && Len != 0) throw ELegacyItem(u"The thumbnail lies outside the file.");
  R.DataPos += 4 + int64_t(Len);
}

bool TlmLegacyScheduleFile::ExtractEmbeddedFile(int64_t Position, const String& Target, int32_t FileDate,
                                                String& Hash) {
  // There are three outcomes: true with a hash when the file was written, true with an empty hash
  // when the stored length is 0, and false when writing raised an exception. A length that does
  // not fit the file, or a copy that stops early, throws instead.
  Hash.clear();
  uint8_t L[8];
  if (!ReadAt(Position, L, 8)) throw ELegacyItem(u"The embedded file lies outside the file.");
  const int64_t Len = GetI64(L);
  if (Len == 0) return true;
  if (Len < 0 || Len > Remaining(Position + 8)) throw ELegacyItem(u"The embedded file lies outside the file.");
  // "Normal attributes": the owner may write the target.
  if (FileExists(Target)) {
    const std::string Target8 = UTF16ToUTF8(Target);
    struct stat St {};
    // Keeps the permission bits and adds write access for the owner, so 0444 becomes 0644 and the
    // target can be created anew.
    if (::stat(Target8.c_str(), &St) == 0) ::chmod(Target8.c_str(), (St.st_mode & 07777) | S_IWUSR);
  }
  ForceDirectories(ExtractFilePath(Target));
  // The hash is built from the blocks as they are written, so the target need not be read a second
  // time.
  THashDigest Digest = THashSHA2::Create();
  const int64_t Old = FFileStream->Position();
  bool Complete = false;
  try {
    TFileStream Out(Target, fmCreate);
    FFileStream->SetPosition(Position + 8);
    // A file of 2,500,000 bytes passes through as 1,048,576, 1,048,576 and 402,848 bytes; one of
    // 10 bytes gets a buffer of 10.
    std::vector<uint8_t> Block(size_t(std::min<int64_t>(Len, kCopyBlock)));
    int64_t Left = Len;
    while (Left > 0) {
      const int64_t Want = std::min<int64_t>(Left, kCopyBlock);
      const int64_t Got = FFileStream->Read(Block.data(), Want);
      if (Got <= 0) break;  // a short read ends the copy
      Out.WriteBuffer(Block.data(), Got);
      Digest.Update(Block.data(), size_t(Got));
      FFileStream->ForceProgressUpdate();
      Left -= Got;
    }
    Complete = Left == 0;
  } catch (const Exception&) {
    FFileStream->SetPosition(Old);
    return false;
  }
  FFileStream->SetPosition(Old);
  // Tested after the try block, where Out is already closed, so the delete does not hit an open
  // file.
  if (!Complete) {
    DeleteFile(Target);  // no half file stays behind
    throw ELegacyItem(u"The embedded file could not be read.");
  }
  // Both excluded values leave the target's own date alone. The date is set after the stream has
  // closed, since later writing would change it again.
  if (FileDate != 0 && FileDate != 2147483647) FileSetDate(Target, FileDate);
  Hash = Digest.HashAsString();
  return true;
}

String TlmLegacyScheduleFile::ResolveMediaFile(const String& StoredName, const String& ResourceFolder,
                                               int64_t Position, int32_t FileDate, bool Embedded, String& Hash) {
  // Hash comes back filled only for an embedded file; a file found on disk returns its path with
  // an empty hash, and MakeFileResource tells the two apart by that.
  Hash.clear();
  const String NamePart = StoredFileNamePart(StoredName);
  if (Embedded) {
    if (FDestDir.empty()) return String();
    // The position in the name keeps embedded files of the same name apart: "C:\Clips\intro.mp4"
    // stored at 4096 becomes "media/4096.intro.mp4". Items that share one position share one
    // target, which the map then answers.
    const String Target = FDestDir + u"media/" + IntToStr(Position) + u"." + NamePart;
    if (auto It = FFileHashList->find(Target); It != FFileHashList->end()) {
      Hash = It->second;
      return Target;
    }
    if (!ExtractEmbeddedFile(Position, Target, FileDate, Hash)) {
      // Sets a failed write apart from damaged data, which throws inside ExtractEmbeddedFile and
      // leaves the flag unset.
      FSaveFailed = true;
      throw ELegacyItem(u"Unable to save the file to your computer!");
    }
    if (Hash.empty()) return String();  // no file stored
    (*FFileHashList)[Target] = Hash;
    return Target;
  }
  if (StoredName.empty()) return String();
  if (!IsForeignPath(StoredName)) {
    const String Local = StringReplace(StoredName, u"\\", u"/", {rfReplaceAll});
    // Only an absolute path that exists is taken as it stands; a relative one would depend on the
    // current directory.
    if (!Local.empty() && Local[0] == u'/' && FileExists(Local)) return Local;
  }
  // Otherwise the bare file name is looked for below the resource folder, and an empty result
  // means it was not found.
  return FindFileBelow(ResourceFolder, NamePart, 0);
}

String TlmLegacyScheduleFile::SaveBitmap(TkvBitmap& Bitmap, const String& NameForExt, String& Hash) {
  Hash.clear();
  if (FDestDir.empty()) return String();
  const String Folder = FDestDir + u"media/";
  ForceDirectories(Folder);
  // The stored name supplies only the extension, which SaveToStream receives to choose the format;
  // a name without one is saved as PNG.
  String Ext = ExtractFileExt(StoredFileNamePart(NameForExt));
  if (Ext.empty()) Ext = u".png";
  // The name comes from a tick counter, and should that file exist already, another unique name is
  // asked for so that it is not overwritten.
  const String Target = Folder + IntToBase36(HighResTickCount64()) + Ext;
  const String Unique = FileExists(Target) ? UniqueFileName(Folder, String(), Ext) : Target;
  try {
    TFileStream Out(Unique, fmCreate);
    Bitmap.SaveToStream(Out, Ext);
  } catch (const Exception&) {
    FSaveFailed = true;
    throw ELegacyItem(u"Unable to save the file to your computer!");
  }
  // Failure to hash does not fail the save: the path is returned with an empty hash.
  if (!HashFile(2, Unique, Hash)) Hash.clear();
  return Unique;
}

TkvShowResource* TlmLegacyScheduleFile::MakeFileResource(TkvShowResourceType Type, const String& StoredName,
                                                         const String& FileName, const String& Hash,
                                                         int64_t FileSize, int32_t FileDate) {
  if (FileName.empty() && Hash.empty()) return nullptr;
  std::unique_ptr<TkvShowResource> Res(TkvPresentationsLoader::CreateResource(Type, NewGUIDString()));
  // Images, video and audio all pass through this cast; a resource that is no TkvImageResource is
  // freed and null returned. On success the caller owns the result.
  auto* File = dynamic_cast<TkvImageResource*>(Res.get());
  if (!File) return nullptr;
  TlmFileMgr* FM = GetFileMgr();
  // The title comes from the stored name and not from the generated one, so "C:\Clips\intro.mp4"
  // gives "intro". FileName is where the file is now, OrgFileName where the schedule said it was.
  File->SetTitle(ChangeFileExt(StoredFileNamePart(StoredName), String()));
  File->SetFileName(FileName);
  File->SetOrgFileName(FM ? AbsolutePathToRelativePath(*FM, StoredName) : StoredName);
  File->SetFileSize(FileSize);
  if (FileDate != 0 && FileDate != 2147483647) {
    try {
      File->SetModifiedDate(FileDateToDateTime(FileDate));
    } catch (const Exception&) {
      // no valid date stored: none set
    }
  }
  // A hash marks a file this reader wrote itself, and such a file gets the move and path-update
  // flags. A file found in place on disk has none and does not get them.
  if (!Hash.empty()) {
    File->SetFileHash(Hash);
    File->SetMoveFile(true);
    File->SetUpdatePath(true);
  }
  return Res.release();
}

// Returns the rowid of the media entry with this title. No file manager, no database, no match and
// a database error all give 0, which callers treat as no feed.
int64_t TlmLegacyScheduleFile::FindFeed(const String& Title) {
  TlmFileMgr* FM = GetFileMgr();
  if (!FM || FM->DataPath().empty()) return 0;
  const String DBName = IncludeTrailingPathDelimiter(FM->DataPath()) + u"Media.db";
  if (!FileExists(DBName)) return 0;
  try {
    TkvSQLiteDB DB(DBName, true, String());
    return DB.ExecSQLResultInt(SQLFormat(u"SELECT rowid FROM media WHERE title=%s LIMIT 1;", {QuotedStr(Title)}));
  } catch (const Exception&) {
    return 0;
  }
}

TkvPresentation* TlmLegacyScheduleFile::FileItemToPresentation(uint32_t Index, void* aParentHandle) {
  FSaveFailed = false;
  if (!FFileStream || Index >= ItemCount()) return nullptr;
  TRecord R;
  uint8_t S[2];
  if (!ReadAt(60, S, 2)) return nullptr;
  const int64_t Size = int64_t(S[0]) | (int64_t(S[1]) << 8);
  const int64_t Pos = kHeaderSize + int64_t(Index) * Size;
  // Records are spaced by the size the file states, but at most the buffer is filled: longer
  // records are cut, shorter ones keep a zero tail. Record 3 at 2000 bytes starts 6000 bytes
  // behind the header.
  const int64_t Take = std::min<int64_t>(Size, kRecordBufferSize);
  if (!ReadAt(Pos, R.B.data(), Take)) return nullptr;
  // Starting point for the block readers, which move it forward as they go.
  R.DataPos = R.I64(fDataPosition);
  std::unique_ptr<TkvPresentation> P;
  try {
    switch (R.Byte(fKind)) {
      case kKindSong: P.reset(SongToPresentation(R, false)); break;
      case kKindScripture: P.reset(SongToPresentation(R, true)); break;
      case kKindPowerPoint: P.reset(PowerPointToPresentation(R, aParentHandle)); break;
      case kKindVideo:
      case kKindImage:
      case kKindAudio: P.reset(MediaToPresentation(R, R.Byte(fKind))); break;
      case kKindFeed: P.reset(FeedToPresentation(R)); break;
      case kKindDVD: FDVDNotLoaded = true; return nullptr;
      case kKindWeb: P.reset(WebToPresentation(R)); break;
      default: return nullptr;
    }
  } catch (const std::exception&) {
    // A failure ends this item and not the file: the reader stays open and the next index can be
    // converted.
    return nullptr;
  }
  // Set here once for whichever kind produced a presentation, so the converters need not do it.
  if (P) P->SetNotes(R.Text(fNotes, 255));
  return P.release();
}

TkvPresentation* TlmLegacyScheduleFile::SongToPresentation(TRecord& R, bool Scripture) {
  const TkvPresentationType Type = Scripture ? ptScripture : ptSong;
  TkvSongData D;
  D.Title = R.Text(fTitle, 51);
  D.Author = R.Text(fAuthor, 51);
  D.Copyright = R.Text(fCopyright, 101);
  D.Administrator = R.Text(fAdministrator, 51);
  D.ReferenceNumber = R.Text(fReferenceNumber, 12);
  {
    // Reading the words also moves DataPos to the block behind them, where ApplyBackground expects
    // a stored background picture; the words therefore have to be read first, even if they were
    // not needed.
    const RawByteString Stored = DecompressTrailerString(ReadWords(R));
    const std::string UTF8 = UTF16ToUTF8(SingleByteToString(Stored));
    D.Words = UTF8ToUTF16(ConvertOldRTFText(UTF8, GetKeyboardCodePage()));
  }
  if (!Scripture) {
    // A reference number alone decides the UID. Without one, a hash over the joined texts gives an
    // unchanged song the same UID on each import, so altering the fields or their order would give
    // existing songs new UIDs.
    if (!D.ReferenceNumber.empty()) {
      D.GlobalUID = u"CCLI-" + D.ReferenceNumber;
    } else {
      D.GlobalUID = u"PCI-" + HashString(1, D.Title + D.Author + D.Copyright + D.Administrator + D.ReferenceNumber +
                                                u"0" + D.Words);
    }
  } else {
    // Every slide of the passage carries its reference in the reference style.
    D.Title = D.Author;
    TaeRTFSong Passage;
    Passage.SetPresentationType(ptScripture);
    Passage.SetRTF(D.Words);
    // 202 is the same style number that ApplyTextFormat formats for scripture, so the record's
    // font settings reach these references too.
    for (int32_t I = 0; I < Passage.SlideCount(); ++I) Passage.AddReference(I, D.Author, 202);
    D.Words = Passage.RTF();
  }
  D.ItemUID = D.GlobalUID;

  TkvPresentation* Blank = BlankThemeForPresentationType(Type);
  TkvPresentation* Raw = nullptr;
  TkvPresentationsLoader::CreateUpdateSongPresentation(nullptr, Raw, nullptr, Blank, D, Type);
  // Owned from here on, so an exception in the later steps frees the presentation.
  std::unique_ptr<TkvPresentation> P(Raw);
  // The changes below go to the theme found among the presentation's own themes, looked up by the
  // UIDs of the blank theme.
  TkvPresentation* Theme = Blank ? P->Themes()->FindPresentationByUID(Blank->UID(), Blank->RevUID()) : nullptr;
  TkvSlide* Master = Theme ? Theme->FindSlideByUID(u"MASTER") : nullptr;
  // Without a master slide there is nothing to format, and the item is returned with its words
  // alone.
  if (!Master) return P.release();
  TkvSlideElement* Background = Master->FindElementByUID(u"BACKGROUND");
  TkvSlideElement* Audio = Master->FindElementByUID(u"AUDIO");
  TkvSlideElement* Content = Master->FindElementByUID(Scripture ? u"CONTENT_SCRIPTURE" : u"CONTENT_SONG");
  TkvUpdateBatch ThemeBatch(Theme);

  // Zero means the record brings its own background. It is applied before the audio, because the
  // audio step may mute it.
  if (R.Byte(fDefaultBackground) == 0 && Background) ApplyBackground(R, Background);

  const String AudioName = R.Text(fAudioFile, 256);
  if (!AudioName.empty() && Audio) {
    TlmFileMgr* FM = GetFileMgr();
    String Hash;
    // One fEmbedded byte covers both the audio and a background video; their separate position
    // fields tell the two files apart.
    const String File = ResolveMediaFile(AudioName, FM ? FM->ResAudioPath() : String(), R.I64(fAudioPosition),
                                         R.I32(fAudioDate), R.Byte(fEmbedded) != 0, Hash);
    if (TkvShowResource* Res =
            MakeFileResource(rtAudio, AudioName, File, Hash, R.I64(fAudioSize), R.I32(fAudioDate))) {
      // A video background (kind 4) is muted when the song has its own audio, so two soundtracks
      // do not play together.
      if (R.Byte(fBackgroundKind) == 4 && Background && R.Byte(fDefaultBackground) == 0)
        Background->ForegroundPainter()->SetMute(true);
      TkvPresentationsLoader::SetElementVideoResource(Audio, Res, 100, false, arAuto, false, false, true);
    }
  }

  if (R.Byte(fTextFormat) != 0 && Content) ApplyTextFormat(R, Content, Scripture);
  return P.release();
}

void TlmLegacyScheduleFile::ApplyBackground(TRecord& R, TkvSlideElement* Background) {
  TlmFileMgr* FM = GetFileMgr();
  const TAspectRatio Aspect = AspectRatioOf(R.Byte(fAspectRatio));
  const String BackgroundFile = R.Text(fBackgroundFile, 256);
  switch (R.Byte(fBackgroundKind)) {
    case 0: TkvPresentationsLoaderOps::SetElementColor(Background, TColor(R.I32(fBackgroundColor)), false, true); break;
    case 1: {
      // The style holds two choices: 1 and 3 swap the colours, while 2 and 3 pass true for the
      // flag before them. Style 3 therefore does both and style 0 neither.
      const uint8_t Style = R.Byte(fGradientStyle);
      TColor From = TColor(R.I32(fGradientA)), To = TColor(R.I32(fGradientB));
      if (Style == 1 || Style == 3) std::swap(From, To);
      int32_t Angle = 0;
      // Direction 1 has no case of its own and gets angle 0 through the default, as unknown values
      // do.
      switch (R.Byte(fGradientDirection)) {
        case 0: Angle = 270; break;
        case 2: Angle = 315; break;
        case 3: Angle = 45; break;
        default: Angle = 0; break;
      }
      TkvPresentationsLoaderOps::SetElementGradient(Background, Angle, Style >= 2, From, To, false, true);
      break;
    }
    case 3: {
      // Taken from DataPos, which is right only once ReadWords has passed the words.
      std::unique_ptr<TkvBitmap> Bitmap = ReadBitmap(R);
      String Hash;
      const String File = SaveBitmap(*Bitmap, BackgroundFile, Hash);
      // The size is that of the file just written, and the 0 means that no modified date is set.
      if (TkvShowResource* Res = MakeFileResource(rtImage, BackgroundFile, File, Hash, ::FileSize(File), 0))
        TkvPresentationsLoader::SetElementImageResource(Background, Res, Aspect, false, true);
      break;
    }
    case 4: {
      String Hash;
      const String File = ResolveMediaFile(BackgroundFile, FM ? FM->ResVideoPath() : String(),
                                           R.I64(fMediaPosition), R.I32(fMediaDate), R.Byte(fEmbedded) != 0, Hash);
      if (TkvShowResource* Res =
              MakeFileResource(rtVideo, BackgroundFile, File, Hash, R.I64(fMediaSize), R.I32(fMediaDate)))
        TkvPresentationsLoader::SetElementVideoResource(Background, Res, 100, false, Aspect, false, false, true);
      break;
    }
    case 5: {
      // For this kind the background field holds a feed's title, not a path. If no entry matches,
      // the theme's background stays.
      const int64_t Row = FindFeed(BackgroundFile);
      if (Row <= 0) break;
      // FM needs no null check here: a positive row means FindFeed had a file manager and found
      // this database.
      TkvSQLiteDB DB(IncludeTrailingPathDelimiter(FM->DataPath()) + u"Media.db", true, String());
      if (TkvShowResource* Res = TkvPresentationsLoader::MediaDBToResource(FM, DB, Row))
        TkvPresentationsLoader::SetElementVideoResource(Background, Res, 100, false, Aspect, false, false, true);
      break;
    }
    default: break;
  }
}

void TlmLegacyScheduleFile::ApplyTextFormat(TRecord& R, TkvSlideElement* Content, bool Scripture) {
  TkvUpdateBatch Batch(Content);
  if (R.Byte(fMarginsDefault) == 0) {
    // Margins are stored in hundredths of the slide and turned into a position and size: left 10
    // and right 15 give a left edge of 0.10 and a width of 0.75.
    const float Left = float(R.I32(fMarginLeft)) / 100, Top = float(R.I32(fMarginTop)) / 100,
                Right = float(R.I32(fMarginRight)) / 100, Bottom = float(R.I32(fMarginBottom)) / 100;
    Content->SetPosition(Left, Top, 1 - Right - Left, 1 - Bottom - Top);
    Content->AddMasterOverride(mofDims, false);
  }
  auto OnOff = [&](const String& Key, int32_t Off, const char16_t* Property) {
    const uint8_t V = R.Byte(Off);
    // Three states: 0 switches the property off, 2 leaves the style's own setting, and other
    // values switch it on.
    if (V != 2) Content->SetStylePropertyValue(Key, Property, dtBoolean, Variant(V != 0));
  };
  auto Apply = [&](const String& Key, bool WithAlignments) {
    // Values whose "Default" byte is not 0 are skipped, so the theme's setting for this style
    // stays in force.
    if (R.Byte(fFontDefault) == 0)
      Content->SetStylePropertyValue(Key, u"Font_Name", dtStr, Variant(R.Text(fFontName, 255)));
    if (R.Byte(fFontColorDefault) == 0)
      Content->SetStylePropertyValue(Key, u"Font_Color", dtInt, Variant(R.I32(fFontColor)));
    OnOff(Key, fShadowOn, u"Shadow_Enabled");
    if (R.Byte(fShadowColorDefault) == 0)
      Content->SetStylePropertyValue(Key, u"Shadow_Color", dtInt, Variant(R.I32(fShadowColor)));
    OnOff(Key, fOutlineOn, u"Outline_Enabled");
    if (R.Byte(fOutlineColorDefault) == 0)
      Content->SetStylePropertyValue(Key, u"Outline_Color", dtInt, Variant(R.I32(fOutlineColor)));
    OnOff(Key, fBold, u"Font_Bold");
    OnOff(Key, fItalic, u"Font_Italic");
    if (!WithAlignments) return;
    const uint8_t Horizontal = R.Byte(fAlignment), Vertical = R.Byte(fVerticalAlignment);
    // 3 means no alignment of its own. The vertical one goes to the shared "Text_Layout" key and
    // not to a text style, which is why one Apply call per element is enough for alignments.
    if (Horizontal != 3) Content->SetStylePropertyValue(Key, u"Text_Alignment", dtByte, Variant(Horizontal));
    if (Vertical != 3) Content->SetStylePropertyValue(u"Text_Layout", u"Vertical_Alignment", dtByte, Variant(Vertical));
  };
  // The main style takes the alignments as well; the further styles below take font, colours and
  // effects but keep their own alignment.
  Apply(TextStyleKey(Scripture ? 201 : 101), true);
  if (Scripture) {
    Apply(TextStyleKey(202), false);
    Apply(TextStyleKey(203), false);
  } else {
    Apply(TextStyleKey(102), false);
  }
}

TkvPresentation* TlmLegacyScheduleFile::MediaToPresentation(TRecord& R, uint8_t Kind) {
  TlmFileMgr* FM = GetFileMgr();
  const String Name = R.Text(fFileName, 256);
  std::unique_ptr<TkvShowResource> Res;
  if (Kind == kKindImage) {
    // An image record holds a thumbnail and then the picture itself. The picture is saved anew
    // from the schedule, so the original path is not looked up.
    SkipBitmap(R);
    std::unique_ptr<TkvBitmap> Bitmap = ReadBitmap(R);
    String Hash;
    const String File = SaveBitmap(*Bitmap, Name, Hash);
    Res.reset(MakeFileResource(rtImage, Name, File, Hash, ::FileSize(File), R.I32(fMediaDate)));
  } else {
    const bool Audio = Kind == kKindAudio;
    String Hash;
    const String Folder = FM ? (Audio ? FM->ResAudioPath() : FM->ResVideoPath()) : String();
    // A file that cannot be found leaves both path and hash empty, so MakeFileResource returns
    // null and the item is dropped.
    const String File =
        ResolveMediaFile(Name, Folder, R.I64(fMediaPosition), R.I32(fMediaDate), R.Byte(fEmbedded) != 0, Hash);
    Res.reset(
        MakeFileResource(Audio ? rtAudio : rtVideo, Name, File, Hash, R.I64(fMediaSize), R.I32(fMediaDate)));
  }
  if (!Res) return nullptr;
  // The resource becomes the slide's "BACKGROUND" element ("AUDIO" for audio); video and
  // audio are interactive, a picture is not.
  std::unique_ptr<TkvPresentation> P(
      TkvPresentationsLoader::CreatePresentationFromResource(nullptr, Res.get(), nullptr, Kind == kKindImage));
  // Res still owns the resource at this point, so a failed creation frees it; ownership is given
  // up only after this check.
  if (!P) return nullptr;
  Res.release();  // the slide took it
  P->SetTitle(R.Text(fTitle, 51));
  P->SetAuthor(R.Text(fAuthor, 51));
  P->SetCopyright(R.Text(fCopyright, 101));
  P->SetAdministrator(R.Text(fAdministrator, 51));
  P->SetReferenceNumber(R.Text(fReferenceNumber, 12));
  return P.release();
}

TkvPresentation* TlmLegacyScheduleFile::FeedToPresentation(TRecord& R) {
  const String Title = R.Text(fTitle, 51);
  // The schedule holds only the feed's title; its content comes from the local media database. A
  // missing entry or an unreadable one sets the flag for the caller.
  const int64_t Row = FindFeed(Title);
  if (Row <= 0) {
    FFeedNotLoaded = true;
    return nullptr;
  }
  // The thumbnail is not used, but a length that runs past the file still ends the item here.
  SkipBitmap(R);
  TlmFileMgr* FM = GetFileMgr();
  TkvSQLiteDB DB(IncludeTrailingPathDelimiter(FM->DataPath()) + u"Media.db", true, String());
  std::unique_ptr<TkvShowResource> Res(TkvPresentationsLoader::MediaDBToResource(FM, DB, Row));
  if (!Res) {
    FFeedNotLoaded = true;
    return nullptr;
  }
  std::unique_ptr<TkvPresentation> P(
      TkvPresentationsLoader::CreatePresentationFromResource(nullptr, Res.get(), nullptr, false));
  if (!P) return nullptr;
  Res.release();  // the slide took it
  P->SetTitle(Title);
  P->SetAuthor(R.Text(fAuthor, 51));
  P->SetCopyright(R.Text(fCopyright, 101));
  P->SetAdministrator(R.Text(fAdministrator, 51));
  P->SetReferenceNumber(R.Text(fReferenceNumber, 12));
  return P.release();
}

TkvPresentation* TlmLegacyScheduleFile::WebToPresentation(TRecord& R) {
  SkipBitmap(R);
  // The snapshot follows the thumbnail, hence the skip before it. It stays owned here and is freed
  // once the presentation has been created.
  std::unique_ptr<TkvBitmap> Snapshot = ReadBitmap(R);
  return TkvPresentationsLoader::CreateWebPresentation(GetFileMgr(), R.Text(fTitle, 51), R.Text(fFileName, 256),
                                                       R.Byte(fRemoveScrollBars) != 0, Snapshot.get());
}

TkvPresentation* TlmLegacyScheduleFile::PowerPointToPresentation(TRecord& R, void* aParentHandle) {
  (void)aParentHandle;
  TlmFileMgr* FM = GetFileMgr();
  const String Name = R.Text(fFileName, 256);
  // Comparing the map's size before and after shows whether this call extracted the file or an
  // earlier item did; the cleanup at the end removes only what this call added.
  const size_t Extracted = FFileHashList->size();
  String Hash;
  // Embedded is passed as true whatever the record's flag says, so the file comes from the
  // schedule and the resource folder is not searched.
  const String File = ResolveMediaFile(Name, FM ? FM->ResPresentationPath() : String(), R.I64(fMediaPosition),
                                       R.I32(fPowerPointDate), true, Hash);
  if (File.empty()) return nullptr;
  const bool NewFile = FFileHashList->size() > Extracted;
  // The slide images: at the data position + field 1480, 8 bytes, then P1, 4 bytes, a block of
  // 48 bytes whose integer at 40 is the image count N, then N entries of 16 bytes whose first
  // 8 are an offset from P1 to a marker byte (1: a picture follows) and the picture.
  const String Thumbs = IncludeTrailingPathDelimiter(ChangeFileExt(File, String()) + u"/thumbs");
  // The folder takes the name of the extracted file: "media/4096.talk.ppt" gives
  // "media/4096.talk/thumbs".
  ForceDirectories(Thumbs);
  int64_t BlockStart = -1;
  // Both numbers come from the file, so the sum is checked for overflow; -1 then makes the test
  // below skip the images.
  if (__builtin_add_overflow(R.DataPos, R.I64(fMediaSize), &BlockStart)) BlockStart = -1;
  uint8_t Head[8 + 4 + 48];
  if (R.DataPos >= 0 && BlockStart >= 0 && ReadAt(BlockStart, Head, sizeof Head)) {
    const int64_t P1 = BlockStart + 8;
    // With the block at 1000, P1 is 1008, the count lies at 1052 and the entries start at 1060. An
    // entry with offset 500 has its marker at 1508 and its picture at 1509.
    const int32_t Count = GetI32(Head + 8 + 4 + 40);
    const int64_t P2 = P1 + 4 + 48;
    // Every entry must lie in the file: the count is bounded by the bytes that remain.
    const int64_t Entries = Count <= 0 ? 0 : std::min<int64_t>(Count, Remaining(P2) / 16);
    for (int64_t I = 0; I < Entries; ++I) {
      uint8_t Entry[16];
      if (!ReadAt(P2 + I * 16, Entry, 16)) break;
      const int64_t Offset = GetI64(Entry);
      // Limiting the offset to the file size keeps the addition below from overflowing; ReadAt
      // then checks the actual position.
      if (Offset < 0 || Offset > FFileSize) continue;
      const int64_t At = P1 + Offset;
      uint8_t Marker = 0;
      if (!ReadAt(At, &Marker, 1) || Marker != 1) continue;
      // An otherwise empty record that only carries the position ReadBitmap starts from.
      TRecord Picture;
      Picture.DataPos = At + 1;
      try {
        std::unique_ptr<TkvBitmap> Bitmap = ReadBitmap(Picture);
        // Numbered by entry, not by pictures saved, so a skipped entry leaves a gap and the other
        // names still match their slides.
        TFileStream Out(Thumbs + u"slide" + IntToStr(I + 1) + u".jpg", fmCreate);
        Bitmap->SaveToStream(Out, u".jpg");
      } catch (const Exception&) {
        // an image that does not decode or save is left out
      }
    }
  }
  // The slide timings come from the slide-show service, which this build does not have: the
  // reader reports them unreadable and the item is dropped, with what it extracted (a package
  // saved later would carry it otherwise).
  if (NewFile) {
    // Takes the whole folder with its thumbs; through the error code a failure to remove it does
    // not throw.
    std::error_code Ignored;
    std::filesystem::remove_all(UTF16ToUTF8(ChangeFileExt(File, String())), Ignored);
    DeleteFile(File);
    // Without this, a later item with the same position would be handed the path of the deleted
    // file instead of extracting it again.
    FFileHashList->erase(File);
  }
  return nullptr;
}
