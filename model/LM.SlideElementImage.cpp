/*
 * Keeps the facts of a picture or other media file, finds the file on disk when the facts are read
 * from rows, and turns the picture into a texture at run time. The resource classes hold what is
 * stored; CreateResourceData makes a data object that receives the file name and a copy of any
 * embedded picture. Its Prepare fills a bitmap through LoadBitmap, from the embedded picture or
 * else the file, makes a texture of it and then drops the bitmap. Fields are reached under the
 * object's lock, which must be re-entrant, since locked methods call others that lock again.
 */
#include "LM.SlideElementImage.h"

#include <vector>

#include "KV.BitmapFromFile.h"
#include "KV.DataSet.h"
#include "KV.DateUtils.h"
#include "KV.FileUtils.h"
#include "KV.GUID.h"
#include "KV.PolygonWrap.h"
#include "LM.FileMgr.PathTokens.h"
#include "LM.ShowControllerBase.h"
#include "System.IOUtils.h"

// Only the starting type: the row and hash code below asks for the type each time, because discs,
// audio and web resources take different paths through it.
TkvImageResource::TkvImageResource() { SetResourceType(rtImage); }

String TkvImageResource::FileName() { return Locked(this, FFileName); }
void TkvImageResource::SetFileName(const String& Value) {
  // The outer lock joins the store and the reset, so no other thread holding the lock finds the
  // new name together with the old prepared state.
  Lock();
  // StoreLocked tells whether the value changed; setting the same name again keeps the prepared
  // state.
  if (StoreLocked(this, FFileName, Value)) SetPrepared(false);
  UnLock();
}
String TkvImageResource::OrgFileName() { return Locked(this, FOrgFileName); }
void TkvImageResource::SetOrgFileName(const String& Value) {
  Lock();
  if (StoreLocked(this, FOrgFileName, Value)) {
    InvalidateResourceHash();
    InvalidateDataHash();
  }
  UnLock();
}
String TkvImageResource::FileHash() { return Locked(this, FFileHash); }
void TkvImageResource::SetFileHash(const String& Value) {
  Lock();
  if (StoreLocked(this, FFileHash, Value)) {
    InvalidateResourceHash();
    InvalidateDataHash();
  }
  UnLock();
}
String TkvImageResource::DBFileName() { return Locked(this, FDBFileName); }
void TkvImageResource::SetDBFileName(const String& Value) { StoreLocked(this, FDBFileName, Value); }
String TkvImageResource::SharedFileName() { return Locked(this, FSharedFileName); }
void TkvImageResource::SetSharedFileName(const String& Value) { StoreLocked(this, FSharedFileName, Value); }
int64_t TkvImageResource::FileSize() { return Locked(this, FFileSize); }
void TkvImageResource::SetFileSize(int64_t Value) { StoreLocked(this, FFileSize, Value); }
double TkvImageResource::ModifiedDate() { return Locked(this, FModifiedDate); }
void TkvImageResource::SetModifiedDate(double Value) { StoreLocked(this, FModifiedDate, Value); }
int32_t TkvImageResource::Width() { return Locked(this, FWidth); }
void TkvImageResource::SetWidth(int32_t Value) { StoreLocked(this, FWidth, Value); }
int32_t TkvImageResource::Height() { return Locked(this, FHeight); }
void TkvImageResource::SetHeight(int32_t Value) { StoreLocked(this, FHeight, Value); }
TAspectRatio TkvImageResource::AspectRatio() { return Locked(this, FAspectRatio); }
void TkvImageResource::SetAspectRatio(TAspectRatio Value) { StoreLocked(this, FAspectRatio, Value); }
TkvMediaUsageType TkvImageResource::UsageType() { return Locked(this, FUsageType); }
void TkvImageResource::SetUsageType(TkvMediaUsageType Value) { StoreLocked(this, FUsageType, Value); }
bool TkvImageResource::CopyFile() { return Locked(this, FCopyFile); }
void TkvImageResource::SetCopyFile(bool Value) { StoreLocked(this, FCopyFile, Value); }
bool TkvImageResource::MoveFile() { return Locked(this, FMoveFile); }
void TkvImageResource::SetMoveFile(bool Value) { StoreLocked(this, FMoveFile, Value); }
bool TkvImageResource::UpdatePath() { return Locked(this, FUpdatePath); }
void TkvImageResource::SetUpdatePath(bool Value) { StoreLocked(this, FUpdatePath, Value); }

void TkvImageResource::Assign(TkvShowResource* Src) {
  if (Src == nullptr) return;
  // Try-locks with a way back, so two threads assigning in opposite directions do not block each
  // other for good.
  LockTwo([this] { return TryLock(); }, [this] { UnLock(); }, [Src] { return Src->TryLock(); });
  try {
    TkvShowResource::Assign(Src);
    // A source of another class gives its base part only. The database file name and the copy,
    // move and update-path flags are not taken over.
    if (auto* Image = dynamic_cast<TkvImageResource*>(Src)) {
      FFileName = Image->FFileName;
      FFileHash = Image->FFileHash;
      FOrgFileName = Image->FOrgFileName;
      FSharedFileName = Image->FSharedFileName;
      FFileSize = Image->FFileSize;
      FModifiedDate = Image->FModifiedDate;
      FWidth = Image->FWidth;
      FHeight = Image->FHeight;
      FAspectRatio = Image->FAspectRatio;
      FUsageType = Image->FUsageType;
      // A source without an embedded picture must leave none here.
      FInternalBitmap.reset();
      if (Image->FInternalBitmap) {
        // Each resource owns its bitmap alone, so the copy gets an object of its own instead of a
        // shared pointer.
        FInternalBitmap = TkvBitmap::CreateBitmap(btSafe);
        FInternalBitmap->Assign(Image->FInternalBitmap.get());
      }
    }
  } catch (...) {
    // There is no scope guard here: both locks have to be given back by hand before the exception
    // goes on.
    UnLock();
    Src->UnLock();
    throw;
  }
  UnLock();
  Src->UnLock();
}

void TkvImageResource::AssignTo(TkvElementPainter* Painter) {
  if (Painter == nullptr) return;
  TkvShowResource::AssignTo(Painter);
  // Read under the lock, written outside it: the painter's setter takes the element's locks,
  // which a prepare thread holding them may be waiting on this resource's lock under.
  Painter->SetAspectRatio(AspectRatio());
}

// ---------------------------------------------------------------------------
// Embedded picture, hashes and storage
// ---------------------------------------------------------------------------

namespace {

// A local date-time column; missing or unreadable reads as 0.
double DateField(TkvDataSet* Set, const String& Name) {
  TkvField* Field = Set->FindField(Name);
  if (Field == nullptr) return 0;
  // One unreadable date does not stop the whole resource from loading. For a package row, the 0
  // then differs from the date of the file on disk and leads to a refresh.
  try {
    return Field->AsDateTime();
  } catch (const Exception&) {
    return 0;
  }
}

// An ordinal of an enumeration from the first value to Last; anything else reads as the first.
template <class TEnum>
TEnum OrdinalField(TkvDataSet* Set, const String& Name, TEnum Last) {
  const int64_t Value = ResourceFieldInt64(Set, Name);
  // Checked as a 64-bit number before the cast, so a large value cannot be cut down into the valid
  // range. With a Last of 3, 3 is kept, while 4 and -1 give the first value.
  return Value >= 0 && Value <= static_cast<int64_t>(Last) ? static_cast<TEnum>(Value) : TEnum{};
}

// "path" and "filename" of a row joined into one name. Rows written on Windows end their path
// in a backslash, which counts as the delimiter it was there.
String JoinedFileName(TkvDataSet* Set) {
  const String Path = ResourceFieldText(Set, u"path");
  const String Name = ResourceFieldText(Set, u"filename");
  // Adding the platform's own delimiter as well would put two in a row where that is a slash.
  // "Art\" and "a.jpg" give "Art\a.jpg".
  if (!Path.empty() && Path.back() == u'\\') return Path + Name;
  return IncludeTrailingDelimiterEx(Path) + Name;
}

// Whether Name has a ".." segment ("/" and "\\" both delimit).
bool ClimbsOut(const String& Name) {
  size_t Start = 0;
  // Runs up to and including the end, so a last empty segment is looked at too; after it, Start
  // lies past the size and the loop stops. An empty name has one empty segment and gives false.
  while (Start <= Name.size()) {
    size_t End = Name.find_first_of(u"/\\", Start);
    if (End == String::npos) End = Name.size();
    // Whole segments are compared: "a/../b" climbs out, "a..b/c" does not.
    if (Name.compare(Start, End - Start, u"..") == 0) return true;
    Start = End + 1;
  }
  return false;
}

String MadeAbsolute(TlmFileMgr* FileMgr, const String& Name) {
  if (Name.empty() || FileMgr == nullptr) return Name;
  return RelativePathToAbsolutePath(*FileMgr, Name);
}

// The file name without folder and extension.
String BareFileName(const String& Name) {
  String Result = Name;
  const size_t Slash = Result.find_last_of(u"/\\");
  if (Slash != String::npos) Result.erase(0, Slash + 1);
  const size_t Dot = Result.find_last_of(u'.');
  // A dot in first place is part of the name: ".cover" stays whole, while "Art/song.v2.mp3" gives
  // "song.v2".
  if (Dot != String::npos && Dot > 0) Result.erase(Dot);
  return Result;
}

void HashSizeAndDate(int64_t Size, double Date, uint32_t& Hash) {
  uint8_t Bytes[8];
  // Low byte first, so a size of 258 starts with the bytes 2 and 1. The unsigned cast keeps the
  // shift well defined for a negative size.
  for (int I = 0; I < 8; ++I) Bytes[I] = static_cast<uint8_t>(static_cast<uint64_t>(Size) >> (8 * I));
  FNVHashUpdate(Bytes, 8, Hash);
  FNVHashUpdate(&Date, 8, Hash);  // the double as it lies in memory (little-endian)
}

}  // namespace

void TkvImageResource::SetInternalBitmap(TkvBitmap* Bitmap) {
  std::unique_ptr<TkvBitmap> Copy;
  // Copied before the lock is taken, so other threads do not wait for the pixels. Null removes the
  // embedded picture.
  if (Bitmap != nullptr) {
    Copy = TkvBitmap::CreateBitmap(btSafe);
    Copy->Assign(Bitmap);
  }
  Lock();
  FInternalBitmap = std::move(Copy);
  // What was prepared came from the former picture or from the file.
  SetPrepared(false);
  UnLock();
}

std::unique_ptr<TkvBitmap> TkvImageResource::CopyInternalBitmap() {
  Lock();
  // The caller owns the result and can use it without the lock; null means there is no embedded
  // picture.
  std::unique_ptr<TkvBitmap> Copy;
  try {
    if (FInternalBitmap) {
      Copy = TkvBitmap::CreateBitmap(btSafe);
      Copy->Assign(FInternalBitmap.get());
    }
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
  return Copy;
}

// Hashes use this coarser date, so a difference below the precision of DOS file times, which count
// in steps of two seconds, need not make the same file look like another.
double TkvImageResource::ModifiedDateNormalized() { return DateTimeToDosPrecision(ModifiedDate()); }

void TkvImageResource::UpdateResourceHash(uint32_t& Hash) {
  TkvShowResource::UpdateResourceHash(Hash);
  // A disc has no file of its own, so the base part is its whole hash.
  if (ResourceType() == rtDVD) return;
  FNVHashUpdateResourceString(FFileName, Hash);
  HashSizeAndDate(FFileSize, ModifiedDateNormalized(), Hash);
}

void TkvImageResource::UpdateDataHash(uint32_t& Hash) {
  TkvShowResource::UpdateDataHash(Hash);
  if (ResourceType() == rtDVD) return;
  // Unlike in the resource hash, an empty name is not passed on at all; size and date are.
  if (!FFileName.empty()) FNVHashUpdateResourceString(FFileName, Hash);
  HashSizeAndDate(FFileSize, ModifiedDateNormalized(), Hash);
}

// Reads one of two layouts. A library row has everything in the first set. A package has its facts
// in the second set, the file's names in the third (not needed for a disc) and perhaps a library
// item in the fourth; the file is then looked for in this order: package copy, shared copy,
// library item, original name.
void TkvImageResource::Assign(TlmFileMgr* FileMgr, const std::vector<TkvDataSet*>& Src, bool MediaData,
                              TkvSQLiteDB* DB, const String& MediaPath, const String& MediaPathAlt) {
  Lock();
  try {
    const TkvShowResourceType Type = ResourceType();
    // The row sets are checked first: a list too short raises before anything is read.
    TkvDataSet* Row = ResourceRowSet(Src, MediaData ? 0 : 1);
    if (!MediaData && Type != rtDVD) (void)ResourceRowSet(Src, 2);
    TkvShowResource::Assign(FileMgr, Src, MediaData, DB, MediaPath, MediaPathAlt);
    if (MediaData) {
      FOrgFileName = JoinedFileName(Row);
      // The original name stays as the row has it; only the working name is made absolute.
      FFileName = MadeAbsolute(FileMgr, FOrgFileName);
      FFileHash = ResourceFieldText(Row, u"file_hash");
      FFileSize = ResourceFieldInt64(Row, u"filesize");
      FModifiedDate = DateField(Row, u"modified_date");
      FUsageType = OrdinalField(Row, u"usage_type", mutForeground);
      FAspectRatio = OrdinalField(Row, u"aspect_type", arZoom);
      FWidth = static_cast<int32_t>(ResourceFieldInt64(Row, u"width"));
      FHeight = static_cast<int32_t>(ResourceFieldInt64(Row, u"height"));
    } else {
      TkvDataSet* TypeRow = Row;
      FModifiedDate = DateField(TypeRow, u"modified_date");
      if (Type != rtDVD) {
        TkvDataSet* FileRow = ResourceRowSet(Src, 2);
        FOrgFileName = ResourceFieldText(TypeRow, u"original_filename");
        FFileSize = ResourceFieldInt64(TypeRow, u"filesize");
        FDBFileName = ResourceFieldText(FileRow, u"filename");
        FFileHash = ResourceFieldText(FileRow, u"file_hash");
        FSharedFileName = ResourceFieldText(FileRow, u"shared_filename");
        // From here on an empty name means "not found yet", and each step below runs only while it
        // is empty.
        FFileName.clear();
        // The package's own copy, in the loader's media folder or its alternative; a name that
        // climbs out of the folder (a damaged or foreign file) is not the package's copy.
        if (!FDBFileName.empty() && !ClimbsOut(FDBFileName)) {
          // The order matters: a file present in both folders is taken from MediaPath.
          for (const String& Folder : {MediaPath, MediaPathAlt}) {
            if (Folder.empty()) continue;
            const String Candidate = IncludeTrailingDelimiterEx(Folder) + FDBFileName;
            if (FileExists(Candidate)) {
              FFileName = Candidate;
              break;
            }
          }
        }
        // The copy in the shared media folder.
        if (FFileName.empty()) {
          FFileName = MadeAbsolute(FileMgr, FSharedFileName);
          // A name without a file behind it is emptied again, otherwise the library step below
          // would be skipped.
          if (!FFileName.empty() && !FileExists(FFileName)) FFileName.clear();
        }
        // Neither copy: the library item the package refers to, if any.
        if (FFileName.empty()) {
          // These describe copies that were not found. Cleared, they are written back empty by the
          // next AssignTo and do not point at missing files.
          FDBFileName.clear();
          FFileHash.clear();
          FSharedFileName.clear();
          TkvDataSet* Library = Src.size() > 3 ? Src[3] : nullptr;
          // A rowid of 0 stands for no library item, even if the set is there.
          if (Library != nullptr && ResourceFieldInt64(Library, u"rowid") != 0)
            FFileName = MadeAbsolute(FileMgr, JoinedFileName(Library));
        }
        // The last resort is not checked for existence, so a resource whose file is missing still
        // carries a name.
        if (FFileName.empty() || !FileExists(FFileName)) FFileName = MadeAbsolute(FileMgr, FOrgFileName);
        // A file changed since it was stored gives its facts and asks for a refresh.
        TDateTime OnDisk = 0;
        // The leading colons choose the free function; the member of the same name returns the
        // stored size. A negative result means the size could not be had.
        const int64_t Size = ::FileSize(FFileName);
        // Size and date are both compared: 1000 bytes stored and 1200 on disk is a change, and so
        // is an equal size with another date. If the file cannot be read, the stored facts stay.
        if (!FFileName.empty() && Size >= 0 && FileAge(FFileName, OnDisk) &&
            (Size != FFileSize || CompareFileDates(OnDisk, FModifiedDate) != 0)) {
          FFileSize = Size;
          FModifiedDate = OnDisk;
          SetNeedsRefresh(true);
        }
      }
      // Audio and web rows have no dimensions to read; their fields keep what they had.
      if (Type != rtAudio && Type != rtWeb) {
        FWidth = static_cast<int32_t>(ResourceFieldInt64(TypeRow, u"width"));
        FHeight = static_cast<int32_t>(ResourceFieldInt64(TypeRow, u"height"));
      }
      // Only when the base part brought no title: an original name "Art/Sunset.jpg" gives
      // "Sunset".
      if (Title().empty()) SetTitle(BareFileName(MadeAbsolute(FileMgr, FOrgFileName)));
    }
    // The fields above were written directly, past the setters, so the hashes have to be renewed
    // here, still under the lock.
    InvalidateResourceHash();
    InvalidateDataHash();
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
}

void TkvImageResource::AssignTo(const std::vector<TkvDataSet*>& Dest, bool MediaData, TkvSQLiteDB* DB,
                                TkvElementPainter* Painter) {
  // The painter's aspect ratio is read before the lock: its getter takes the element's locks.
  const TAspectRatio Aspect = Painter != nullptr ? Painter->AspectRatio() : AspectRatio();
  Lock();
  try {
    const TkvShowResourceType Type = ResourceType();
    // The row sets are checked first: a list too short raises before anything is written.
    TkvDataSet* First = ResourceRowSet(Dest, 0);
    if (!MediaData) (void)ResourceRowSet(Dest, Type != rtDVD ? 2 : 1);
    TkvShowResource::AssignTo(Dest, MediaData, DB, Painter);
    if (MediaData) {
      // The original name is split into the two columns that JoinedFileName puts together again.
      First->AddField(u"path", dtStr)->SetAsString(ExtractRelativePath(FOrgFileName));
      First->AddField(u"filename", dtStr)->SetAsString(ExtractRelativeFileName(FOrgFileName));
      First->AddField(u"file_hash", dtStr)->SetAsString(FFileHash);
      First->AddField(u"filesize", dtInt64)->SetAsInt64(FFileSize);
      First->AddField(u"modified_date", dtDateTime)->SetAsDateTime(FModifiedDate);
      First->AddField(u"usage_type", dtInt)->SetAsInteger(FUsageType);
      First->AddField(u"aspect_type", dtInt)->SetAsInteger(Aspect);
      First->AddField(u"width", dtInt)->SetAsInteger(FWidth);
      First->AddField(u"height", dtInt)->SetAsInteger(FHeight);
      First->AddField(u"revision", dtInt64)->SetAsInt64(GetGlobalGUID()->GetSeq64Int());
    } else {
      // The package layout, column for column what the row reader expects: facts in the second
      // set, the file's names in the third.
      TkvDataSet* TypeRow = ResourceRowSet(Dest, 1);
      // A disc has no file: its row keeps no size (nor has the column for one).
      if (Type != rtDVD) TypeRow->AddField(u"filesize", dtInt64)->SetAsInt64(FFileSize);
      TypeRow->AddField(u"modified_date", dtDateTime)->SetAsDateTime(FModifiedDate);
      if (Type != rtAudio && Type != rtWeb) {
        TypeRow->AddField(u"width", dtInt)->SetAsInteger(FWidth);
        TypeRow->AddField(u"height", dtInt)->SetAsInteger(FHeight);
      }
      if (Type != rtDVD) {
        TypeRow->AddField(u"original_filename", dtStr)->SetAsString(FOrgFileName);
        TkvDataSet* FileRow = ResourceRowSet(Dest, 2);
        FileRow->AddField(u"file_hash", dtStr)->SetAsString(FFileHash);
        // Empty if the last read found neither the package's copy nor the shared one.
        FileRow->AddField(u"filename", dtStr)->SetAsString(FDBFileName);
        FileRow->AddField(u"shared_filename", dtStr)->SetAsString(FSharedFileName);
      }
    }
    // Written in both layouts, always into the first set: the name that was settled on, not the
    // original one. The row reader of this class does not take it back.
    First->AddField(u"resource_filename", dtStr)->SetAsString(FFileName);
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
}

TkvShowResourceData* TkvImageResource::CreateResourceData(uint32_t ADataHash) {
  TkvShowControllerBase* Controller = ShowController();
  if (Controller == nullptr) return nullptr;
  auto* Data = new TkvImageResourceData(Controller->ResourceDataList());
  Data->SetDataHash(ADataHash);
  // Copies the file name and any embedded picture, so the data can load without this resource.
  Data->Assign(this);
  return Data;
}

TkvImageResourceDataBase::TkvImageResourceDataBase(const Ref<IkvShowResourceDataList>& Owner)
    : TkvShowResourceData(Owner) {}

TkvImageResourceDataBase::~TkvImageResourceDataBase() = default;

void TkvImageResourceDataBase::SetInternalBitmap(TkvBitmap* Bitmap) {
  std::unique_ptr<TkvBitmap> Copy;
  // Copied outside the lock. The prepared state is left alone, so a texture already made stays
  // until the data is unprepared and prepared again.
  if (Bitmap != nullptr) {
    Copy = TkvBitmap::CreateBitmap(btSafe);
    Copy->Assign(Bitmap);
  }
  Lock();
  FInternalBitmap = std::move(Copy);
  UnLock();
}

bool TkvImageResourceDataBase::HasInternalBitmap() {
  Lock();
  const bool Result = FInternalBitmap != nullptr;
  UnLock();
  return Result;
}

bool TkvImageResourceDataBase::Transparent() {
  Lock();
  // Audio counts as transparent whatever its pixels say; otherwise the answer is what the last
  // Prepare found.
  const bool Result = FTransparent || ResourceType() == rtAudio;
  UnLock();
  return Result;
}

// The common course for derived classes, which supply only the pixels through LoadBitmap. True
// means that it prepared now, false that there was nothing to do. The lock is taken just for the
// short stores, not for loading or texture making.
bool TkvImageResourceDataBase::Prepare(bool Flag, TkvSlideElement* Element, TkvShowResource* Resource) {
  (void)Flag;
  (void)Element;
  (void)Resource;
  if (Prepared()) return false;
  std::unique_ptr<TkvBitmap> Bitmap = TkvBitmap::CreateBitmap(btSafe);
  // Asked for before loading, so that the answer is available once the pixels are there.
  Bitmap->SetWantIsTransparent(true);
  LoadBitmap(*Bitmap);
  // Has to be read now: SetBitmapTexture below destroys the bitmap.
  const bool AnyTransparent = Bitmap->IsTransparent();
  Lock();
  FTransparent = AnyTransparent;
  UnLock();
  // Without a context this is nil, and the data still becomes prepared, with the bitmap's size but
  // no texture.
  const Ref<IkvTexture> Texture = CreateTextureFromBitmap(*Bitmap);
  SetBitmapTexture(std::move(Bitmap), Texture);
  return true;
}

void TkvImageResourceDataBase::UnPrepare() {
  Lock();
  try {
    TkvShowResourceData::UnPrepare();
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
}

void TkvImageResourceDataBase::Assign(TkvShowResourceData* Src) {
  if (Src == nullptr) return;
  TkvShowResourceData::Assign(Src);
  auto* Image = dynamic_cast<TkvImageResourceDataBase*>(Src);
  if (Image == nullptr) return;
  // The base part above is done before this pair of locks is taken; they cover only the fields of
  // this class.
  LockTwo([this] { return TryLock(); }, [this] { UnLock(); }, [Image] { return Image->TryLock(); });
  FInternalBitmap.reset();
  if (Image->FInternalBitmap) {
    FInternalBitmap = TkvBitmap::CreateBitmap(btSafe);
    FInternalBitmap->Assign(Image->FInternalBitmap.get());
  }
  // Taken over only by a data that is already prepared and holds no picture; an unprepared one
  // finds out for itself in its next Prepare.
  if (Prepared() && FInternalBitmap == nullptr) FTransparent = Image->FTransparent;
  UnLock();
  Image->UnLock();
}

Ref<IkvTexture> TkvImageResourceDataBase::CreateTextureFromBitmap(TkvBitmap& Bitmap) {
  const Ref<IkvContext> C = Context();
  if (!C) return nullptr;
  return C->CreateTexture(&Bitmap, {rtTexture}, nullptr);
}

void TkvImageResourceDataBase::SetBitmapTexture(std::unique_ptr<TkvBitmap> Bitmap, const Ref<IkvTexture>& Texture) {
  // Texture, size and prepared state change under one lock, so a reader holding it does not see a
  // new texture with an old size.
  Lock();
  SetTexture(Texture);
  // The size is the bitmap's, not the element's; a gradient reports its reduced bitmap here, for
  // example 32 x 16. Both values must be read before the reset below.
  SetWidth(Bitmap->Width());
  SetHeight(Bitmap->Height());
  // The texture carries the picture from here on, so the pixels need not stay in memory.
  Bitmap.reset();
  SetPrepared(true);
  UnLock();
}

void TkvImageResourceDataBase::Assign(TkvShowResource* Src) {
  if (Src == nullptr) return;
  TkvShowResourceData::Assign(Src);
  auto* Image = dynamic_cast<TkvImageResource*>(Src);
  if (Image == nullptr) return;
  // Taken under the resource's lock, stored under this one's, so the two are not held together
  // here. A resource without an embedded picture clears the one held.
  std::unique_ptr<TkvBitmap> Copy = Image->CopyInternalBitmap();
  Lock();
  FInternalBitmap = std::move(Copy);
  UnLock();
}

// ---------------------------------------------------------------------------
// TkvImageResourceData
// ---------------------------------------------------------------------------

String TkvImageResourceData::FileName() {
  Lock();
  const String Result = FFileName;
  UnLock();
  return Result;
}

void TkvImageResourceData::SetFileName(const String& Value) {
  Lock();
  FFileName = Value;
  UnLock();
}

bool TkvImageResourceData::Prepare(bool Flag, TkvSlideElement* Element, TkvShowResource* Resource) {
  if (Prepared()) return false;
  // Unlike the base alone, this holds the lock through the whole load. A second thread that passed
  // the check above waits here; the base then asks for the prepared state again and returns false,
  // so the file is not loaded twice.
  Lock();
  bool Result = false;
  try {
    Result = TkvImageResourceDataBase::Prepare(Flag, Element, Resource);
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
  return Result;
}

void TkvImageResourceData::Assign(TkvShowResourceData* Src) {
  if (Src == nullptr) return;
  TkvImageResourceDataBase::Assign(Src);
  // The getter has released the source's lock before the setter takes this one.
  if (auto* Image = dynamic_cast<TkvImageResourceData*>(Src)) SetFileName(Image->FileName());
}

void TkvImageResourceData::Assign(TkvShowResource* Src) {
  if (Src == nullptr) return;
  TkvImageResourceDataBase::Assign(Src);
  if (auto* Image = dynamic_cast<TkvImageResource*>(Src)) SetFileName(Image->FileName());
}

void TkvImageResourceData::LoadBitmap(TkvBitmap& Bitmap) {
  // An embedded picture wins over the file, which is not even opened then.
  if (!AssignInternalBitmapTo(Bitmap)) LoadBitmapFromFile(FileName(), Bitmap);
  // The copy carries the source's transparency facts and a loaded file may not have scanned
  // its pixels: the prepare asks for them afresh.
  Bitmap.SetWantIsTransparent(true);
  Bitmap.InvalidateIsTransparent();
}

void TkvImageResourceData::LoadBitmapFromFile(const String& AFileName, TkvBitmap& Bitmap) {
  BitmapFromFile(AFileName, Bitmap, 0, 0, acmAuto, -1, nullptr);
}

bool TkvImageResourceDataBase::AssignInternalBitmapTo(TkvBitmap& Bitmap) {
  Lock();
  bool Result = false;
  try {
    // Without an embedded picture the bitmap is left untouched and false tells LoadBitmap to turn
    // to the file.
    if (FInternalBitmap) {
      Bitmap.Assign(FInternalBitmap.get());
      Result = true;
    }
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
  return Result;
}
