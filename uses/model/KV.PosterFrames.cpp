/*
 * Keeps one picture per uid in a folder and uses its file name as the record of the media's
 * details. A request first searches the folder; on a miss it takes the uid's lock, has
 * BitmapFromFile make the picture, and saves it under a name built from the details. The instance
 * methods copy the folder path under FLock and pass it to the static ones, which do the work and
 * share no memory. SavePosterFrame takes no lock itself, so the locking is left to its callers.
 */
#include "KV.PosterFrames.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include "KV.Bitmap.h"
#include "KV.BitmapFromFile.h"
#include "KV.BitmapFromMediaDetailFFmpeg.h"
#include "KV.FileSearch.h"
#include "KV.Utils.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

// The callers append names directly to the result and treat an empty one as no cache.
String Folder(const String& Path) { return IncludeTrailingDelimiterEx(Path); }

// The name (without folder) of the first stored frame of UID with extension Ext ("png",
// "jpg"), or empty. Folders are passed over: they are no pictures.
String FindFrame(const String& Dir, const String& UID, const char16_t* Ext) {
  // The dot after the uid keeps longer uids out: "ab12.*.png" does not match a frame of "ab123".
  TkvFileSearch Search(Dir + UID + u".*." + Ext, kvFileAttrAnyFile);
  for (bool Found = Search.Found(); Found; Found = Search.FindNext())
    if (!(Search.Attr() & kvFileAttrDirectory)) return Search.Name();
  return {};
}

void DeleteFrames(const String& Dir, const String& UID) {
  for (const char16_t* Ext : {u"jpg", u"png"}) {
    // Names are collected first and deleted once the search has closed, so the folder does not
    // change while it is being walked.
    std::vector<String> Names;
    {
      TkvFileSearch Search(Dir + UID + u".*." + Ext, kvFileAttrAnyFile);
      for (bool Found = Search.Found(); Found; Found = Search.FindNext())
        if (!(Search.Attr() & kvFileAttrDirectory)) Names.push_back(Search.Name());
    }
    for (const String& N : Names) DeleteFile(Dir + N);
  }
}

// Holds the uid's lock file for a scope (nothing when it could not be taken).
class TUIDLock {
 public:
  // The result of LockUID is dropped on purpose of the scope: without a lock the work still goes
  // on, and FInfo.Locked tells the destructor whether there is anything to release.
  TUIDLock(const String& Dir, const String& UID) { TkvPosterFrames::LockUID(Dir, UID, FInfo); }
  ~TUIDLock() { TkvPosterFrames::UnLockUID(FInfo); }
  TUIDLock(const TUIDLock&) = delete;
  TUIDLock& operator=(const TUIDLock&) = delete;

 private:
  TkvLockFileInfo FInfo;
};

// Loads the stored frame Dir + Name into Bitmap; a file that cannot be read is deleted.
bool LoadStoredFrame(const String& Dir, const String& Name, TkvBitmap& Bitmap) {
  try {
    if (Bitmap.LoadFromFile(Dir + Name)) return true;
  } catch (...) {
    // An unreadable frame is made again.
  }
  // A failed load may have left something in Bitmap; the caller goes on with an empty one.
  Bitmap.SetSize(0, 0);
  DeleteFile(Dir + Name);
  return false;
}

}  // namespace

bool ParsePosterFrameName(const String& Name, TkvMediaDetailInfo& Info) {
  // Work is done on a copy, so a name that fails halfway leaves Info untouched.
  TkvMediaDetailInfo Parsed = Info;
  int Count = 0;
  size_t Start = 0;
  // "u.d=5.png" splits into "u", "d=5" and "png". After the last part Start is one past the size,
  // which ends the loop.
  while (Start <= Name.size()) {
    size_t End = Name.find(u'.', Start);
    if (End == String::npos) End = Name.size();
    const String Part = Name.substr(Start, End - Start);
    Start = End + 1;
    const size_t Eq = Part.find(u'=');
    // Parts without "=", such as the uid or the extension, are passed over, as are parts with more
    // than one.
    if (Eq == String::npos || Part.find(u'=', Eq + 1) != String::npos) continue;
    const String Key = Part.substr(0, Eq);
    const int64_t V = StrToInt64Def(Part.substr(Eq + 1), 0);
    if (Key == u"d") {
      Parsed.Duration = V;
    } else if (Key == u"w") {
      Parsed.Width = int32_t(V);
    } else if (Key == u"h") {
      Parsed.Height = int32_t(V);
    } else if (Key == u"v") {
      Parsed.vStreamCount = int32_t(V);
    } else if (Key == u"a") {
      Parsed.aStreamCount = int32_t(V);
    } else if (Key == u"tv") {
      Parsed.vStreamType = int32_t(V);
    } else if (Key == u"ta") {
      Parsed.aStreamType = int32_t(V);
    } else if (Key == u"pa") {
      Parsed.aStreamProfile = int32_t(V);
    } else {
      continue;
    }
    ++Count;
  }
  // Parts are counted, not distinct keys: a repeated key makes nine and the name is refused.
  if (Count != 8) return false;
  Info = Parsed;
  return true;
}

// Must write the same eight keys that ParsePosterFrameName counts, or stored frames stop being
// recognised. Duration 50 and width 640 for uid "ab" start the name as "ab.d=50.w=640".
String PosterFrameFileName(const String& UID, const TkvMediaDetailInfo& Info, const String& Extension) {
  return UID + u".d=" + IntToStr(Info.Duration) + u".w=" + IntToStr(Info.Width) + u".h=" + IntToStr(Info.Height) +
         u".v=" + IntToStr(Info.vStreamCount) + u".a=" + IntToStr(Info.aStreamCount) + u".tv=" +
         IntToStr(Info.vStreamType) + u".ta=" + IntToStr(Info.aStreamType) + u".pa=" + IntToStr(Info.aStreamProfile) +
         u"." + Extension;
}

String TkvPosterFrames::PosterFramePath() const {
  // Returns a copy, so a call already running keeps its folder when another thread sets a new one.
  std::lock_guard<std::mutex> L(FLock);
  return FPosterFramePath;
}

void TkvPosterFrames::SetPosterFramePath(const String& Value) {
  std::lock_guard<std::mutex> L(FLock);
  FPosterFramePath = Folder(Value);
}

void TkvPosterFrames::GetPosterFrame(const String& FileName, const String& UID, int64_t StartPos,
                                     std::unique_ptr<TkvBitmap>& Bitmap, TkvVideoAlphaChannelMode AlphaChannelMode,
                                     TkvMediaDetailInfo* MediaDetailInfo) const {
  GetPosterFrame(PosterFramePath(), FileName, UID, StartPos, Bitmap, AlphaChannelMode, MediaDetailInfo);
}

void TkvPosterFrames::GetPosterFrame(const String& Path, const String& FileName, const String& UID, int64_t StartPos,
                                     std::unique_ptr<TkvBitmap>& Bitmap, TkvVideoAlphaChannelMode AlphaChannelMode,
                                     TkvMediaDetailInfo* MediaDetailInfo) {
  if (MediaDetailInfo) *MediaDetailInfo = TkvMediaDetailInfo();
  if (!Bitmap) Bitmap = TkvBitmap::CreateBitmap(btGUI);
  TkvBitmap& B = *Bitmap;
  B.SetSize(0, 0);
  const String Dir = Folder(Path);
  if (Dir.empty()) return;
  const bool OldWant = B.WantIsTransparent();
  B.SetWantIsTransparent(true);
  // The destructor puts the caller's setting back on every way out, exceptions included.
  struct TRestore {
    TkvBitmap& B;
    bool Want;
    ~TRestore() { B.SetWantIsTransparent(Want); }
  } Restore{B, OldWant};

  for (const char16_t* Ext : {u"png", u"jpg"}) {
    const String Name = FindFrame(Dir, UID, Ext);
    if (Name.empty()) continue;
    TkvMediaDetailInfo Stored;
    // Nothing is deleted here; such a file stays until a new frame is saved or the uid's frames
    // are deleted.
    if (MediaDetailInfo && !ParsePosterFrameName(Name, Stored)) continue;
    if (LoadStoredFrame(Dir, Name, B)) {
      if (MediaDetailInfo) *MediaDetailInfo = Stored;
      return;
    }
  }
  if (FileName.empty()) return;
  // Held until return, so that it covers both making the picture and saving it.
  TUIDLock Lock(Dir, UID);
  TkvMediaDetailInfo Details;
  // The details are requested even when the caller wants none, because the file name is built from
  // them.
  BitmapFromFile(FileName, B, 0, 0, AlphaChannelMode, StartPos, &Details);
  if (MediaDetailInfo) *MediaDetailInfo = Details;
  // With both limits 0, BitmapFromFile reports failure as a 0 x 0 bitmap, so a failed grab is not
  // stored as a frame.
  if (B.IsEmpty()) return;
  try {
    SavePosterFrame(Dir, UID, Details, B);
  } catch (const Exception&) {
    // A cache that cannot be written leaves the frame with the caller; it is made again
    // next time.
  }
}

void TkvPosterFrames::SavePosterFrame(const String& UID, const TkvMediaDetailInfo& MediaDetailInfo,
                                      TkvBitmap& Bitmap) const {
  SavePosterFrame(PosterFramePath(), UID, MediaDetailInfo, Bitmap);
}

void TkvPosterFrames::SavePosterFrame(const String& Path, const String& UID, const TkvMediaDetailInfo& MediaDetailInfo,
                                      TkvBitmap& Bitmap) {
  const String Dir = Folder(Path);
  if (Dir.empty()) return;
  const String Base = Dir + UID;
  // JPEG has no alpha channel, so a picture with transparency has to be a PNG.
  const String Ext = BitmapHasTransparency(Bitmap) ? u"png" : u"jpg";
  // Written under a name of its own first: the final name only ever holds a whole picture.
  const String Temp = ExtractFilePath(Base) + NewGUIDString() + u"." + Ext;
  try {
    Bitmap.SaveToFile(Temp);
  } catch (...) {
    DeleteFile(Temp);
    throw;
  }
  // Old frames go only after the new picture is completely written. The rename alone would not
  // replace them, since their names differ as soon as a detail does: "w=640" and "w=1280" would
  // lie side by side. The temporary file starts with a new GUID instead of the uid, so this does
  // not delete it.
  DeleteFrames(Dir, UID);
  const String Final = Dir + PosterFrameFileName(UID, MediaDetailInfo, Ext);
  // Both names are in the same folder, so the rename stays within one file system and needs no
  // copying.
  if (::rename(UTF16ToUTF8(Temp).c_str(), UTF16ToUTF8(Final).c_str()) != 0) {
    // Saved before DeleteFile, which may overwrite errno.
    const int Error = errno;
    DeleteFile(Temp);
    throw EFCreateError(u"Cannot create file " + Final + u". " + SysErrorMessage(Error));
  }
}

void TkvPosterFrames::DeletePosterFrame(const String& UID) const { DeletePosterFrame(PosterFramePath(), UID); }

void TkvPosterFrames::DeletePosterFrame(const String& Path, const String& UID) {
  const String Dir = Folder(Path);
  if (Dir.empty()) return;
  TUIDLock Lock(Dir, UID);
  DeleteFrames(Dir, UID);
}

void TkvPosterFrames::GetMediaDetailInfo(TkvMediaDetailInfo& MediaDetailInfo, const String& FileName, const String& UID,
                                         TkvVideoAlphaChannelMode AlphaChannelMode) const {
  GetMediaDetailInfo(PosterFramePath(), MediaDetailInfo, FileName, UID, AlphaChannelMode);
}

void TkvPosterFrames::GetMediaDetailInfo(const String& Path, TkvMediaDetailInfo& MediaDetailInfo,
                                         const String& FileName, const String& UID,
                                         TkvVideoAlphaChannelMode AlphaChannelMode) {
  MediaDetailInfo = TkvMediaDetailInfo();
  const String Dir = Folder(Path);
  if (!Dir.empty()) {
    String Name = FindFrame(Dir, UID, u"png");
    if (Name.empty()) Name = FindFrame(Dir, UID, u"jpg");
    // A name that does not parse leaves the details zeroed and leads on to the media.
    if (!Name.empty() && ParsePosterFrameName(Name, MediaDetailInfo)) return;
  }
  // The null bitmap asks for details alone.
  BitmapFromMediaFile(FileName, -1, nullptr, AlphaChannelMode, &MediaDetailInfo);
}

bool TkvPosterFrames::LockUID(const String& UID, TkvLockFileInfo& LockInfo) const {
  return LockUID(PosterFramePath(), UID, LockInfo);
}

bool TkvPosterFrames::LockUID(const String& Path, const String& UID, TkvLockFileInfo& LockInfo) {
  const String Dir = Folder(Path);
  if (Dir.empty()) return false;
  // The "pf." prefix and the "lck" extension keep the lock file out of the patterns that find and
  // delete frames.
  return CreateLockFile(Dir + u"pf." + UID + u".lck", LockInfo, 0xFFFFFFFF);
}

void TkvPosterFrames::UnLockUID(TkvLockFileInfo& LockInfo) {
  // The test lets callers pass a LockInfo whose LockUID failed.
  if (LockInfo.Locked) CloseLockFile(LockInfo);
}

TkvPosterFrames& GlobalPosterFrames() {
  // C++ initialises a local static once even when several threads make the first call together.
  static TkvPosterFrames Instance;
  return Instance;
}
