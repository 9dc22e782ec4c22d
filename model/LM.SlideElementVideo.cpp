/*
 * Keeps the settings of a video, audio or DVD clip on a slide and plays it. TkvVideoResource holds
 * the settings under its own lock, moves them to and from database rows and creates a
 * TkvVideoResourceData that copies them. The data shows either a live player or a still poster
 * frame, as KeepsPlayer() decides from the controller's display mode. Prepare() sets up one of the
 * two, Play(), Pause() and Stop() drive the player, and UnPrepare() leaves the closing to a queue
 * thread. FOpenCount tells an open still waiting for its first frame that a later open, stop or
 * close has replaced it.
 */
#include "LM.SlideElementVideo.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>

#include "KV.DVDList.Linux.h"
#include "KV.MediaUtils.h"
#include "KV.PolygonWrap.h"
#include "KV.PosterFrames.h"
#include "LM.ShowControllerBase.h"
#include "OS.OpticalDrives.h"
#include "System.Clock.h"

// rtVideo is only the starting type. The class also handles rtAudio and rtDVD, and the row code
// below picks its columns by ResourceType().
TkvVideoResource::TkvVideoResource() { SetResourceType(rtVideo); }

// Field must be a member of this object, since only this object's lock guards the compare and the
// write. A real change drops the prepared state and both hashes; storing the value already there
// keeps them, so nothing is prepared again for it.
void TkvVideoResource::SetClipPosition(int64_t& Field, int64_t Value) {
  Lock();
  if (Field != Value) {
    Field = Value;
    SetPrepared(false);
    InvalidateResourceHash();
    InvalidateDataHash();
  }
  UnLock();
}

int64_t TkvVideoResource::StartPos() { return Locked(this, FStartPos); }
void TkvVideoResource::SetStartPos(int64_t Value) { SetClipPosition(FStartPos, Value); }
int64_t TkvVideoResource::EndPos() { return Locked(this, FEndPos); }
void TkvVideoResource::SetEndPos(int64_t Value) { SetClipPosition(FEndPos, Value); }
int64_t TkvVideoResource::PosterFramePos() { return Locked(this, FPosterFramePos); }
void TkvVideoResource::SetPosterFramePos(int64_t Value) { SetClipPosition(FPosterFramePos, Value); }

// A position of -1 means not set. With both set the clip's length counts: start 2000 and end 5000
// give 3000. With either one at -1 the stored FDuration is returned.
int64_t TkvVideoResource::Duration() {
  Lock();
  const int64_t Result = FStartPos == -1 || FEndPos == -1 ? FDuration : FEndPos - FStartPos;
  UnLock();
  return Result;
}
void TkvVideoResource::SetDuration(int64_t Value) { StoreLocked(this, FDuration, Value); }

bool TkvVideoResource::Repeating() { return Locked(this, FRepeating); }
void TkvVideoResource::SetRepeating(bool Value) { StoreLocked(this, FRepeating, Value); }
bool TkvVideoResource::Interactive() { return Locked(this, FInteractive); }
void TkvVideoResource::SetInteractive(bool Value) { StoreLocked(this, FInteractive, Value); }
int32_t TkvVideoResource::vStreamCount() { return Locked(this, FvStreamCount); }
void TkvVideoResource::SetvStreamCount(int32_t Value) { StoreLocked(this, FvStreamCount, Value); }
int32_t TkvVideoResource::aStreamCount() { return Locked(this, FaStreamCount); }
void TkvVideoResource::SetaStreamCount(int32_t Value) { StoreLocked(this, FaStreamCount, Value); }
int32_t TkvVideoResource::vStreamType() { return Locked(this, FvStreamType); }
void TkvVideoResource::SetvStreamType(int32_t Value) { StoreLocked(this, FvStreamType, Value); }
int32_t TkvVideoResource::aStreamType() { return Locked(this, FaStreamType); }
void TkvVideoResource::SetaStreamType(int32_t Value) { StoreLocked(this, FaStreamType, Value); }
int32_t TkvVideoResource::aStreamProfile() { return Locked(this, FaStreamProfile); }
void TkvVideoResource::SetaStreamProfile(int32_t Value) { StoreLocked(this, FaStreamProfile, Value); }
int32_t TkvVideoResource::Volume() { return Locked(this, FVolume); }
void TkvVideoResource::SetVolume(int32_t Value) { StoreLocked(this, FVolume, Value); }
bool TkvVideoResource::Mute() { return Locked(this, FMute); }
void TkvVideoResource::SetMute(bool Value) { StoreLocked(this, FMute, Value); }
TkvTriState TkvVideoResource::RepeatingType() { return Locked(this, FRepeatingType); }
void TkvVideoResource::SetRepeatingType(TkvTriState Value) { StoreLocked(this, FRepeatingType, Value); }
TkvVideoAlphaChannelMode TkvVideoResource::AlphaChannelMode() { return Locked(this, FAlphaChannelMode); }

void TkvVideoResource::SetAlphaChannelMode(TkvVideoAlphaChannelMode Value) {
  Lock();
  if (FAlphaChannelMode != Value) {
    FAlphaChannelMode = Value;
    InvalidateResourceHash();
  }
  UnLock();
}

// In acmSideBySide the stored frame is two pictures wide, so the element counts as half of it: a
// stored width of 3840 gives 1920. Other modes, acmTopToBottom included, keep the full width.
int32_t TkvVideoResource::Width() {
  Lock();
  const int32_t Result = FAlphaChannelMode == acmSideBySide ? TkvImageResource::Width() / 2 : TkvImageResource::Width();
  UnLock();
  return Result;
}

// The counterpart of Width() for acmTopToBottom: a stored height of 2160 gives 1080, and an odd
// height rounds down.
int32_t TkvVideoResource::Height() {
  Lock();
  const int32_t Result =
      FAlphaChannelMode == acmTopToBottom ? TkvImageResource::Height() / 2 : TkvImageResource::Height();
  UnLock();
  return Result;
}

void TkvVideoResource::AssignTo(TkvElementPainter* Painter) {
  if (Painter == nullptr) return;
  TkvImageResource::AssignTo(Painter);
  // The three values are copied under one lock, so the painter gets a set that belongs together
  // even if another thread is changing them.
  Lock();
  const bool M = FMute;
  const int32_t V = FVolume;
  const TkvTriState R = FRepeatingType;
  UnLock();
  // Written outside the lock, as the image part does.
  Painter->SetMute(M);
  Painter->SetVolume(V);
  Painter->SetRepeatingType(R);
}

// ---------------------------------------------------------------------------
// Content, sharing and copying
// ---------------------------------------------------------------------------

namespace {

// Hashes the raw bytes of the value, so T must have no padding or pointers whose bytes differ
// between equal values. The calls here pass int64_t. The running hash depends on the order of the
// calls, so reordering them changes the result.
template <class T>
void HashValue(const T& Value, uint32_t& Hash) {
  FNVHashUpdate(&Value, int32_t(sizeof(Value)), Hash);
}

void HashByte(uint8_t Value, uint32_t& Hash) { FNVHashUpdate(&Value, 1, Hash); }

}  // namespace

void TkvVideoResource::UpdateResourceHash(uint32_t& Hash) {
  TkvImageResource::UpdateResourceHash(Hash);
  HashValue(FStartPos, Hash);
  HashValue(FEndPos, Hash);
  HashValue(FPosterFramePos, Hash);
  HashByte(FRepeating ? 1 : 0, Hash);
  FDVDClipProps->UpdateHash(Hash);
  // The mode is mixed in only when it is not acmAuto, so a resource left on automatic hashes as if
  // there were no such setting.
  if (FAlphaChannelMode != acmAuto) HashByte(uint8_t(FAlphaChannelMode), Hash);
}

// Differs from the resource hash in what this class adds: FInteractive counts here, while the
// poster frame position does not.
void TkvVideoResource::UpdateDataHash(uint32_t& Hash) {
  TkvImageResource::UpdateDataHash(Hash);
  HashValue(FStartPos, Hash);
  HashValue(FEndPos, Hash);
  HashByte(FRepeating ? 1 : 0, Hash);
  HashByte(FInteractive ? 1 : 0, Hash);
  FDVDClipProps->UpdateHash(Hash);
  if (FAlphaChannelMode != acmAuto) HashByte(uint8_t(FAlphaChannelMode), Hash);
}

// Mixes in the painter's type, so that one resource shown by two types of painter gets two
// different data hashes. Without a painter the base hash stands.
uint32_t TkvVideoResource::PainterDataHash(TkvElementPainter* Painter) {
  uint32_t Hash = TkvImageResource::PainterDataHash(Painter);
  if (Painter != nullptr) HashByte(uint8_t(Painter->PainterType()), Hash);
  return Hash;
}

TkvPlayBackAttributes TkvVideoResource::PlayBackAttributes() const {
  // A DVD clip also steps through chapters and opens the disc's menus.
  if (const_cast<TkvVideoResource*>(this)->IsDVDClip())
    return {pbaSeeking, pbaProgress, pbaPlayPause, pbaChapters, pbaMenu, pbaRepeating, pbaAudio, pbaTime};
  return {pbaSeeking, pbaProgress, pbaPlayPause, pbaRepeating, pbaAudio, pbaTime};
}

// Asks whether anything would be heard, not whether a sound track exists: a clip with two audio
// streams still gives false at volume 0 or when muted.
bool TkvVideoResource::HasAudio() {
  Lock();
  const bool Result = FaStreamCount > 0 && FVolume > 0 && !FMute;
  UnLock();
  return Result;
}

bool TkvVideoResource::IsAnimatedType() { return IsAnimatedImageCodec(vStreamType()) && Duration() > 0; }

// The base part is copied from whatever resource is given. The fields below follow only when the
// source is a video resource too; null changes nothing.
void TkvVideoResource::Assign(TkvShowResource* Src) {
  if (Src == nullptr) return;
  TkvImageResource::Assign(Src);
  auto* Video = dynamic_cast<TkvVideoResource*>(Src);
  if (Video == nullptr) return;
  // Both locks are held for the whole copy. LockTwo gets only try-locks, plus a way to let go of
  // this object's lock, so two threads that assign in opposite directions need not block on each
  // other while holding one lock each. Both are released at the end of the method.
  LockTwo([this] { return TryLock(); }, [this] { UnLock(); }, [Video] { return Video->TryLock(); });
  FStartPos = Video->FStartPos;
  FEndPos = Video->FEndPos;
  FPosterFramePos = Video->FPosterFramePos;
  FDuration = Video->FDuration;
  FRepeating = Video->FRepeating;
  FVolume = Video->FVolume;
  FMute = Video->FMute;
  FRepeatingType = Video->FRepeatingType;
  FvStreamCount = Video->FvStreamCount;
  FaStreamCount = Video->FaStreamCount;
  FvStreamType = Video->FvStreamType;
  FaStreamType = Video->FaStreamType;
  FaStreamProfile = Video->FaStreamProfile;
  FAlphaChannelMode = Video->FAlphaChannelMode;
  FDVDClipProps->Assign(*Video->FDVDClipProps);
  FDVDPosterFrame->Assign(Video->FDVDPosterFrame.get());
  InvalidateResourceHash();
  InvalidateDataHash();
  UnLock();
  Video->UnLock();
}

// Loads the fields from row sets. The lock is held across the whole load, so no other thread sees
// a half-read resource, and the catch block releases it before passing an exception on.
void TkvVideoResource::Assign(TlmFileMgr* FileMgr, const std::vector<TkvDataSet*>& Src, bool MediaData, TkvSQLiteDB* DB,
                              const String& MediaPath, const String& MediaPathAlt) {
  Lock();
  try {
    TkvImageResource::Assign(FileMgr, Src, MediaData, DB, MediaPath, MediaPathAlt);
    // Media data is read from row set 0, and the resource's own rows from row set 1. AssignTo()
    // writes by the same choice, so the two must change together.
    TkvDataSet* Row = ResourceRowSet(Src, MediaData ? 0 : 1);
    if (MediaData) {
      FVolume = int32_t(ResourceFieldInt64(Row, u"volume"));
      FMute = ResourceFieldInt64(Row, u"mute") != 0;
      const int64_t R = ResourceFieldInt64(Row, u"repeating_type");
      // An ordinal out of range reads as the default.
      FRepeatingType = R >= tsAutomatic && R <= tsFalse ? TkvTriState(R) : tsAutomatic;
    }
    FStartPos = ResourceFieldInt64(Row, u"start_pos");
    FEndPos = ResourceFieldInt64(Row, u"end_pos");
    FDuration = ResourceFieldInt64(Row, u"duration");
    // For a DVD the stream columns exist only in the media data. In the other case the fields keep
    // the values they had, and AssignTo() leaves the same columns out.
    if (MediaData || ResourceType() != rtDVD) {
      FvStreamCount = int32_t(ResourceFieldInt64(Row, u"video_stream_count"));
      FaStreamCount = int32_t(ResourceFieldInt64(Row, u"audio_stream_count"));
      FvStreamType = int32_t(ResourceFieldInt64(Row, u"video_stream_type"));
      FaStreamType = int32_t(ResourceFieldInt64(Row, u"audio_stream_type"));
      FaStreamProfile = int32_t(ResourceFieldInt64(Row, u"audio_stream_profile"));
    }
    if (ResourceType() != rtAudio) FPosterFramePos = ResourceFieldInt64(Row, u"poster_frame_pos");
    if (ResourceType() == rtVideo) {
      const int64_t M = ResourceFieldInt64(Row, u"alpha_channel_mode");
      FAlphaChannelMode = M >= acmAuto && M <= acmSideBySide ? TkvVideoAlphaChannelMode(M) : acmAuto;
    }
    ReadDVDColumns(Src, MediaData);
    // Positions below -1 are brought back into range. Start -5 with end 9000 becomes 0 to 9000;
    // start 2000 with end -7 becomes -1 and -1, which makes Duration() fall back on the stored
    // length. The end is tested last, so a bad end also undoes a start just set to 0.
    if (FStartPos < -1) FStartPos = 0;
    if (FEndPos < -1) {
      FStartPos = -1;
      FEndPos = -1;
    }
    InvalidateResourceHash();
    InvalidateDataHash();
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
}

// Returns null when there is no show controller, because the data needs the controller's list as
// its owner. Assign() then reads this resource through its locking getters, so no lock is taken
// here.
TkvShowResourceData* TkvVideoResource::CreateResourceData(uint32_t ADataHash) {
  TkvShowControllerBase* Controller = ShowController();
  if (Controller == nullptr) return nullptr;
  auto* Data = new TkvVideoResourceData(Controller->ResourceDataList());
  Data->SetDataHash(ADataHash);
  Data->Assign(this);
  return Data;
}

// ---------------------------------------------------------------------------
// Writing rows
// ---------------------------------------------------------------------------

void TkvVideoResource::AssignTo(const std::vector<TkvDataSet*>& Dest, bool MediaData, TkvSQLiteDB* DB,
                                TkvElementPainter* Painter) {
  // The painter's sound settings are read before the lock: its getters take the element's locks.
  const bool FromPainter = MediaData && Painter != nullptr;
  const int32_t PainterVolume = FromPainter ? Painter->Volume() : 0;
  const bool PainterMute = FromPainter && Painter->Mute();
  const TkvTriState PainterRepeat = FromPainter ? Painter->RepeatingType() : tsAutomatic;
  // The base class writes its own columns before this class takes the lock; the fields below are
  // then written in one locked step.
  TkvImageResource::AssignTo(Dest, MediaData, DB, Painter);
  Lock();
  try {
    const TkvShowResourceType Type = ResourceType();
    TkvDataSet* Row = ResourceRowSet(Dest, MediaData ? 0 : 1);
    if (MediaData) {
      // For media data a painter's own sound settings win over the resource's. With a painter at
      // volume 40 and FVolume at 100, the row gets 40.
      Row->AddField(u"volume", dtInt)->SetAsInteger(FromPainter ? PainterVolume : FVolume);
      Row->AddField(u"mute", dtBoolean)->SetAsBoolean(FromPainter ? PainterMute : FMute);
      Row->AddField(u"repeating_type", dtInt)->SetAsInteger(FromPainter ? PainterRepeat : FRepeatingType);
    }
    Row->AddField(u"start_pos", dtInt64)->SetAsInt64(FStartPos);
    Row->AddField(u"end_pos", dtInt64)->SetAsInt64(FEndPos);
    Row->AddField(u"duration", dtInt64)->SetAsInt64(FDuration);
    // The same condition as in the reading Assign(): a column written here but not read there, or
    // the other way round, would lose its value on a round trip.
    if (MediaData || Type != rtDVD) {
      Row->AddField(u"video_stream_count", dtInt)->SetAsInteger(FvStreamCount);
      Row->AddField(u"audio_stream_count", dtInt)->SetAsInteger(FaStreamCount);
      Row->AddField(u"video_stream_type", dtInt)->SetAsInteger(FvStreamType);
      Row->AddField(u"audio_stream_type", dtInt)->SetAsInteger(FaStreamType);
      Row->AddField(u"audio_stream_profile", dtInt)->SetAsInteger(FaStreamProfile);
    }
    if (Type != rtAudio) Row->AddField(u"poster_frame_pos", dtInt64)->SetAsInt64(FPosterFramePos);
    if (Type == rtDVD) {
      // The list is built with false so that it does not own the sets. They belong to the caller
      // and must outlive this temporary list.
      TObjectList<TkvDataSet> Sets(false);
      for (TkvDataSet* Set : Dest) Sets.Add(Set);
      FDVDClipProps->AssignTo(Sets, MediaData);
      // The still picture goes to row set 1 whatever MediaData says, which is also where
      // ReadDVDColumns() looks for it.
      TkvField* Thumbnail = ResourceRowSet(Dest, 1)->AddField(u"thumbnail", dtJPEG);
      // No still picture is stored as none: an empty picture has no encoding.
      if (FDVDPosterFrame->IsEmpty()) {
        Thumbnail->Clear();
      } else if (TkvFieldBitmap* Picture = Thumbnail->GetBitmap()) {
        Picture->Assign(FDVDPosterFrame.get());
        // The picture is changed through the field's own bitmap and not through a setter of the
        // field, so the field is marked as modified by hand.
        Thumbnail->SetModified(true);
      }
    }
    if (Type == rtVideo) Row->AddField(u"alpha_channel_mode", dtInt)->SetAsInteger(FAlphaChannelMode);
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
}

// ---------------------------------------------------------------------------
// DVD clips of the resource
// ---------------------------------------------------------------------------

bool TkvVideoResource::IsDVDClip() {
  // A disc identifier decides this, not the resource type: an rtDVD resource with no disc chosen
  // yet gives false.
  Lock();
  const bool Result = !FDVDClipProps->DVDClipDiskUID().empty();
  UnLock();
  return Result;
}

// Hands out a copy made under the lock, so the caller can read it without holding any lock of the
// resource.
void TkvVideoResource::GetDVDClipProps(TkvDVDClipProps& Dest) {
  Lock();
  Dest.Assign(*FDVDClipProps);
  UnLock();
}

void TkvVideoResource::GetDVDPosterFrame(TkvBitmap& Bitmap) {
  Lock();
  Bitmap.Assign(FDVDPosterFrame.get());
  UnLock();
}

// Null drops the picture by shrinking it to 0 by 0, the same state that a row without a thumbnail
// leads to.
void TkvVideoResource::SetDVDPosterFrame(TkvBitmap* Bitmap) {
  Lock();
  if (Bitmap != nullptr)
    FDVDPosterFrame->Assign(Bitmap);
  else
    FDVDPosterFrame->SetSize(0, 0);
  UnLock();
}

// Takes no lock itself and must be called with the resource's lock held, as Assign() does. For
// other types it only clears the still picture, so that a resource loaded again under another type
// shows no old one.
void TkvVideoResource::ReadDVDColumns(const std::vector<TkvDataSet*>& Src, bool MediaData) {
  if (ResourceType() != rtDVD) {
    FDVDPosterFrame->SetSize(0, 0);
    return;
  }
  // The clip reads the clip's numbers, the disc and the bookmarks from row sets 1 to 3.
  TObjectList<TkvDataSet> Sets(false);
  for (TkvDataSet* Set : Src) Sets.Add(Set);
  FDVDClipProps->Assign(Sets, MediaData);
  TkvField* Thumbnail = ResourceRowSet(Src, 1)->FieldByName(u"thumbnail");
  // The bitmap is asked for only when the column exists and is not null; otherwise the picture is
  // emptied below.
  TkvFieldBitmap* Picture = Thumbnail != nullptr && !Thumbnail->IsNull() ? Thumbnail->GetBitmap() : nullptr;
  if (Picture != nullptr)
    FDVDPosterFrame->Assign(Picture);
  else
    FDVDPosterFrame->SetSize(0, 0);
}

// ---------------------------------------------------------------------------
// TkvVideoResourceData
// ---------------------------------------------------------------------------

namespace {

// The folder that holds a drive's VIDEO_TS: a block device's mount point (empty when it is not
// mounted); a folder stands for itself.
String DiscFolderOf(const String& Drive) {
  if (Drive.empty()) return {};
  struct stat St {};
  // A device such as /dev/sr0 is turned into its mount point, while a folder comes back unchanged.
  // So does a path that stat() cannot read, which leaves the failure to the player's open.
  if (stat(UTF16ToUTF8(Drive).c_str(), &St) == 0 && S_ISBLK(St.st_mode)) return OSMountPointOf(Drive);
  return Drive;
}

// One pointer shared by all the data objects, atomic because any thread may open a player while it
// is being set. Null means that no replacement is in force.
std::atomic<TkvDVDListBase*>& DVDListOverride() {
  static std::atomic<TkvDVDListBase*> List{nullptr};
  return List;
}

// The data whose end-of-media notice this thread is running (the player's decode thread).
TkvShowResourceData*& GraphCompleteData() {
  // Returns a reference to the thread's slot, so DoGraphComplete() can both set it and put it
  // back. On a thread that is not running such a notice the slot is null.
  thread_local TkvShowResourceData* Data = nullptr;
  return Data;
}

// Counts a stop of the player for a scope, from before it takes the data lock.
class TStopping {
 public:
  // Declare it before the lock guard in the same scope. It is then counted while the stop still
  // waits for the lock, and destroyed only after the lock has been released.
  explicit TStopping(std::atomic<int32_t>& C) : FCount(C) { ++FCount; }
  ~TStopping() { --FCount; }
  TStopping(const TStopping&) = delete;
  TStopping& operator=(const TStopping&) = delete;

 private:
  std::atomic<int32_t>& FCount;
};

// Gives back, at the end of a scope, a data's lock taken before it.
class TAdoptedDataLock {
 public:
  explicit TAdoptedDataLock(TkvShowResourceData* D) : FData(D) {}
  ~TAdoptedDataLock() { FData->UnLock(); }
  TAdoptedDataLock(const TAdoptedDataLock&) = delete;
  TAdoptedDataLock& operator=(const TAdoptedDataLock&) = delete;

 private:
  TkvShowResourceData* FData;
};

// Holds a data's lock for a scope.
class TVideoDataLock {
 public:
  explicit TVideoDataLock(TkvShowResourceData* D) : FData(D) { FData->Lock(); }
  ~TVideoDataLock() { FData->UnLock(); }
  TVideoDataLock(const TVideoDataLock&) = delete;
  TVideoDataLock& operator=(const TVideoDataLock&) = delete;

 private:
  TkvShowResourceData* FData;
};

}  // namespace

// One queue thread serves all the data objects. The local static is created on first use, and the
// language makes that creation happen once even when several threads arrive together.
TkvThreadQueue* TkvVideoResourceData::DelayedFreeQueue() {
  static const TThreadPtr<TkvThreadQueue> Instance = TThread::Create<TkvThreadQueue>();
  return Instance.get();
}

TkvVideoResourceData::TkvVideoResourceData(const Ref<IkvShowResourceDataList>& Owner)
    : TkvImageResourceDataBase(Owner), FVideoPlayer(std::make_unique<TkvVideoPlayerWrapper>()) {
  // Set once, before any player is made: a running player's decode thread reads it unlocked,
  // and the wrapper hands it to each player it makes before that player's threads run.
  FVideoPlayer->SetOnGraphComplete(
      [this](TObject* Sender, int64_t ADuration, bool& DoDefault) { DoGraphComplete(Sender, ADuration, DoDefault); });
}

TkvVideoResourceData::~TkvVideoResourceData() {
  // The queued close holds a bare pointer to this object, so it has to be taken off the queue
  // before anything is torn down.
  DisconnectDelayedFree();
  // The player's threads end before the data they report to goes.
  TStopping Stopping(FStopping);
  Lock();
  ++FOpenCount;
  FVideoPlayer->Stop();
  UnLock();
  // Calls the base version by name. This class's own DeviceLost() would first ask KeepsPlayer()
  // and might hand the matter to the player instead.
  TkvShowResourceData::DeviceLost();
}

// A paused player counts as active; only Stopped does not. It is often called with the data lock
// already held, so that lock must allow the same thread to take it again.
bool TkvVideoResourceData::PlayerActive() {
  TVideoDataLock L(this);
  return FVideoPlayer->State() != TkvVideoPlayerState::Stopped;
}

// Chooses between a live player and a still picture. Preview, dmLive and dmPreviewEdit want a
// player at any time, but dmEdit only while one is already active: an edited slide shows the
// poster until FocusChanged() starts playback, and shows it again after a stop. Without an owner
// or controller the answer is false.
bool TkvVideoResourceData::KeepsPlayer() {
  TkvShowControllerBase* SC = Owner() ? ShowController() : nullptr;
  if (SC == nullptr) return false;
  const TkvPresentationDisplayMode Mode = SC->DisplayMode();
  return SC->PreviewMode() || Mode == dmLive || Mode == dmPreviewEdit || (Mode == dmEdit && PlayerActive());
}

int64_t TkvVideoResourceData::StartPos() {
  TVideoDataLock L(this);
  return FVideoPlayer->StartPos();
}
void TkvVideoResourceData::SetStartPos(int64_t Value) {
  TVideoDataLock L(this);
  FVideoPlayer->SetStartPos(Value);
}
int64_t TkvVideoResourceData::EndPos() {
  TVideoDataLock L(this);
  return FVideoPlayer->EndPos();
}
void TkvVideoResourceData::SetEndPos(int64_t Value) {
  TVideoDataLock L(this);
  FVideoPlayer->SetEndPos(Value);
}
bool TkvVideoResourceData::Repeating() {
  TVideoDataLock L(this);
  return FVideoPlayer->Repeating();
}
void TkvVideoResourceData::SetRepeating(bool Value) {
  TVideoDataLock L(this);
  FVideoPlayer->SetRepeating(Value);
}
bool TkvVideoResourceData::PlayClip() {
  TVideoDataLock L(this);
  return FVideoPlayer->PlayClip();
}
void TkvVideoResourceData::SetPlayClip(bool Value) {
  TVideoDataLock L(this);
  FVideoPlayer->SetPlayClip(Value);
}
int64_t TkvVideoResourceData::FileDuration() {
  TVideoDataLock L(this);
  return FVideoPlayer->FileDuration();
}
bool TkvVideoResourceData::UsingAlpha() {
  TVideoDataLock L(this);
  return FVideoPlayer->UsingAlpha();
}

TkvVideoAlphaChannelMode TkvVideoResourceData::AlphaChannelMode() {
  TVideoDataLock L(this);
  return FAlphaChannelMode;
}

int32_t TkvVideoResourceData::vStreamType() {
  TVideoDataLock L(this);
  return FvStreamType;
}
int32_t TkvVideoResourceData::aStreamType() {
  TVideoDataLock L(this);
  return FaStreamType;
}
int32_t TkvVideoResourceData::aStreamProfile() {
  TVideoDataLock L(this);
  return FaStreamProfile;
}

void TkvVideoResourceData::SetStreamTypes(int32_t V, int32_t A, int32_t AProfile) {
  TVideoDataLock L(this);
  FvStreamType = V;
  FaStreamType = A;
  FaStreamProfile = AProfile;
}

String TkvVideoResourceData::FileName() {
  TVideoDataLock L(this);
  return FFileName;
}

// A kept player handles the lost device itself and stays open. Without one the base class deals
// with the textures.
void TkvVideoResourceData::DeviceLost() {
  TVideoDataLock L(this);
  if (KeepsPlayer())
    FVideoPlayer->DeviceLost();
  else
    TkvShowResourceData::DeviceLost();
}

void TkvVideoResourceData::DeviceChanged() {
  TVideoDataLock L(this);
  if (KeepsPlayer()) FVideoPlayer->DeviceChanged();
}

// While no player is active the picture comes from the base class, where Prepare() has put the
// poster frame.
Ref<IkvTexture> TkvVideoResourceData::Texture() {
  TVideoDataLock L(this);
  if (!PlayerActive()) return TkvImageResourceDataBase::Texture();
  return FVideoPlayer->Texture();
}

bool TkvVideoResourceData::SupportsResize() { return !KeepsPlayer(); }

// Returns true when something was set up and false when the present state still serves. Flag
// forces the work even if the data is already prepared. It must be called without the data lock,
// because OpenPlayer() may wait for a queued close that needs that lock.
bool TkvVideoResourceData::Prepare(bool Flag, TkvSlideElement* Element, TkvShowResource* Resource) {
  const bool Keeps = KeepsPlayer();
  if (Prepared() && !Flag) {
    // Being prepared is enough only while a player is kept or a poster exists. Data prepared for
    // dmLive and then shown in dmEdit without a player has had its poster cleared, so it goes on
    // and makes one.
    if (Keeps || PosterFrameTexture()) return false;
  }
  TkvShowControllerBase* SC = ShowController();
  if (Keeps) {
    // The player path needs no poster and drops the old one. Only dmLive asks the player to play
    // the clip here.
    ClearPosterFrame();
    OpenPlayer(SC != nullptr && SC->DisplayMode() == dmLive);
    SetPrepared(true);
    return true;
  }
  Ref<IkvTexture> Poster;
  std::unique_ptr<TkvBitmap> Bitmap;
  auto* DVDSource = dynamic_cast<TkvVideoResource*>(Resource);
  if (IsDVDClip()) {
    // The still picture stored with the clip; none when it is empty.
    Bitmap = TkvBitmap::CreateBitmap(btSafe);
    if (DVDSource != nullptr) DVDSource->GetDVDPosterFrame(*Bitmap);
    // With the bitmap reset and no texture made, the shared ending below stores an empty poster,
    // yet the data still counts as prepared.
    if (Bitmap->IsEmpty()) {
      Bitmap.reset();
    } else {
      Poster = CreateTextureFromBitmap(*Bitmap);
      Lock();
      SetWidth(Bitmap->Width());
      SetHeight(Bitmap->Height());
      UnLock();
    }
  } else if (Element != nullptr && Element->ElementType() == etAudio && SC != nullptr && SC->DisplayMode() == dmEdit) {
    // A sound has no picture of its own, so the edit view shows the controller's icon and takes
    // its size from that texture.
    Poster = SC->AudioIconTexture();
    if (Poster) {
      Lock();
      SetWidth(int32_t(Poster->GetWidth()));
      SetHeight(int32_t(Poster->GetHeight()));
      UnLock();
    }
  } else {
    auto* Video = dynamic_cast<TkvVideoResource*>(Resource);
    Lock();
    const String Name = FFileName;
    const String UID = Video != nullptr ? Video->UID() : FUID;
    const TkvVideoAlphaChannelMode Mode = Video != nullptr ? Video->AlphaChannelMode() : FAlphaChannelMode;
    UnLock();
    TkvMediaDetailInfo Info;
    // Runs without the data lock, on copies of the name and identifier, so that fetching a frame
    // from the media does not hold up other calls on this data.
    GlobalPosterFrames().GetPosterFrame(Name, UID, StartPos(), Bitmap, Mode, &Info);
    Lock();
    // The length and stream types are stored whether or not a usable picture came back; the size
    // is set only with a picture.
    SetDuration(Info.Duration);
    FvStreamType = Info.vStreamType;
    FaStreamType = Info.aStreamType;
    FaStreamProfile = Info.aStreamProfile;
    UnLock();
    if (Bitmap && Bitmap->Width() > 0 && Bitmap->Height() > 0) {
      Poster = CreateTextureFromBitmap(*Bitmap);
      Lock();
      SetWidth(Bitmap->Width());
      SetHeight(Bitmap->Height());
      UnLock();
    }
  }
  Lock();
  // Picture, prepared state and poster flag change under one lock, so no other thread sees the
  // data prepared without its poster. Bitmap keeps ownership and frees the picture when the method
  // returns.
  SetPosterFrameAndTexture(Bitmap.get(), Poster);
  SetPrepared(true);
  SetUsePosterFrame(true);
  UnLock();
  return true;
}

// Opens the file or disc, waits for its first frame and leaves the player paused on it. Any queued
// close is taken off first, since it would otherwise close the player opened here. The caller must
// not hold the data lock, because both that step and the wait for the frame may block.
void TkvVideoResourceData::OpenPlayer(bool APlayClip) {
  DisconnectDelayedFree();
  // The wrapper has no lock of its own: every call on it runs under the data lock, the open
  // too, so that the render thread never reads a player that is being made or freed. Only the
  // wait for the first frame is outside it: every locked call on the data would wait as long.
  TkvFirstFrameWait FirstFrame;
  uint32_t Open;
  // The context comes through the data list's lock, which the render thread takes before the
  // data lock (CanSkipFrameRender): asked for before the data lock, never under it.
  const Ref<IkvContext> C = Context();
  {
    // An open closes what is open first, waiting for its decode thread as a stop does.
    TStopping Stopping(FStopping);
    TVideoDataLock L(this);
    // Sound delivers no frames, so the poster stays in use while the player runs; for other types
    // the player's texture takes over.
    SetUsePosterFrame(ResourceType() == rtAudio);
    // Handed over only when it changed: the player's renderer threads read it while they run.
    if (FVideoPlayer->Context().get() != C.get()) FVideoPlayer->SetContext(C);
    FVideoPlayer->SetPlayClip(APlayClip);
    // Marks this open. If the count goes from 4 to 5 here and a close then makes it 6, the wait
    // below ends and the test after it returns without touching the player.
    Open = ++FOpenCount;
    if (!FVideoPlayer->DVDClipProps()->DVDClipDiskUID().empty()) {
      // A disc in no drive opens nothing.
      const String Root = DiscFolderOf(DVDList()->GetDrive(FVideoPlayer->DVDClipProps()->DVDClipDiskUID()));
      if (Root.empty()) return;
      FOpen = FVideoPlayer->OpenDVD(Root, &FirstFrame);
    } else {
      const String Name = FileName();
      if (Name.empty()) return;
      FOpen = FVideoPlayer->OpenFile(Name, &FirstFrame);
    }
  }
  // A close or another open meanwhile ends the wait: the picture waited for is no longer this open's.
  FirstFrame.Wait([this, Open] { return FOpenCount.load() != Open; });
  TVideoDataLock L(this);
  // Closed or opened again meanwhile: what that did stands.
  if (FOpenCount != Open) return;
  FVideoPlayer->FirstFrameWaited();
  // Read only after the wait and the count test, when the player is known to be the one opened
  // here.
  SetPreMultiplied(FVideoPlayer->PreMultiplied());
  // Started meanwhile: it plays on.
  if (!Playing() && FOpen && FVideoPlayer->State() == TkvVideoPlayerState::Stopped) {
    // An opened player is stopped; paused (through a silent start) it shows its first frame.
    const bool Muted = FVideoPlayer->LockMute();
    FVideoPlayer->SetLockMute(true);
    FVideoPlayer->Play();
    FVideoPlayer->Pause(true);
    FVideoPlayer->SetLockMute(Muted);
  }
}

// The close that the queue thread runs for UnPrepare(). Unlike Stop() it leaves the animation, the
// prepared state and the display alone, and it raises the count so that a waiting OpenPlayer()
// gives up.
void TkvVideoResourceData::ClosePlayer() {
  TStopping Stopping(FStopping);
  TVideoDataLock L(this);
  ++FOpenCount;
  FVideoPlayer->Stop();
  FOpen = false;
}

// The handle is taken out under FHandleLock but disconnected after that lock is released, so a
// slow disconnect blocks nobody who only wants the handle. Call it without the data lock: a close
// that is already running needs that lock to finish, and the disconnect may be waiting for it.
void TkvVideoResourceData::DisconnectDelayedFree() {
  Ref<IkvThreadQueueHandle> Handle;
  {
    std::lock_guard G(FHandleLock);
    Handle = std::move(FThreadQueueHandle);
    FThreadQueueHandle = nullptr;
  }
  if (Handle) Handle->Disconnect();
}

// Stopping a player waits for its decode thread, so it is left to the queue thread and the caller
// goes on at once. An earlier queued close is taken off first, and the new handle is kept so that
// OpenPlayer() or the destructor can cancel this one.
void TkvVideoResourceData::UnPrepare() {
  TkvImageResourceDataBase::UnPrepare();
  DisconnectDelayedFree();
  Ref<IkvThreadQueueHandle> Handle = DelayedFreeQueue()->AddCallBack([this] { ClosePlayer(); });
  std::lock_guard G(FHandleLock);
  FThreadQueueHandle = Handle;
}

int32_t TkvVideoResourceData::Width() {
  TVideoDataLock L(this);
  // With a player kept the size comes from the video itself, otherwise from what Prepare() stored.
  // The halving for acmSideBySide is applied to either one.
  int32_t W = KeepsPlayer() && FVideoPlayer->MediaType() == pmtFile ? FVideoPlayer->VideoWidth()
                                                                    : TkvImageResourceDataBase::Width();
  return AlphaChannelMode() == acmSideBySide ? W / 2 : W;
}

int32_t TkvVideoResourceData::Height() {
  TVideoDataLock L(this);
  int32_t H = KeepsPlayer() && FVideoPlayer->MediaType() == pmtFile ? FVideoPlayer->VideoHeight()
                                                                    : TkvImageResourceDataBase::Height();
  return AlphaChannelMode() == acmTopToBottom ? H / 2 : H;
}

bool TkvVideoResourceData::Transparent() {
  TVideoDataLock L(this);
  return FVideoPlayer->UsingAlpha();
}

// The play position is mixed in, so the hash changes as the clip runs. At position 0 the base hash
// is left as it is, so a clip at its start hashes like one that has not been played.
uint32_t TkvVideoResourceData::HotDataHash() {
  TVideoDataLock L(this);
  uint32_t Hash = TkvImageResourceDataBase::HotDataHash();
  const int64_t Position = FVideoPlayer->Position();
  if (Position != 0) HashValue(Position, Hash);
  return Hash;
}

// Gives -1 when the player is stopped or at its end, since no new frames will come then.
int32_t TkvVideoResourceData::FrameCounter() {
  TVideoDataLock L(this);
  if (PlayerActive() && !FVideoPlayer->IsEOF()) return FVideoPlayer->FrameCounter();
  return -1;
}

// The progress bar is enabled only for an active player with a known length; a length of 0 would
// leave nothing to seek in.
TkvPlayBackAttributes TkvVideoResourceData::PlayBackAttributes() {
  TVideoDataLock L(this);
  if (FVideoPlayer->Duration() > 0 && PlayerActive()) return {pbaProgressEnabled};
  return {};
}

// An open player's length comes first. Without one, positions 1000 and 4000 give 3000, and if
// either is -1 the length stored in the base class is used.
int64_t TkvVideoResourceData::Duration() {
  TVideoDataLock L(this);
  if (FOpen) return FVideoPlayer->Duration();
  const int64_t S = StartPos(), E = EndPos();
  if (S == -1 || E == -1) return TkvImageResourceDataBase::Duration();
  return E - S;
}

// Keeps the position within 0 and the length: -50 gives 0, and 10500 in a clip of 10000 gives
// 10000.
int64_t TkvVideoResourceData::Progress() {
  TVideoDataLock L(this);
  const int64_t P = FVideoPlayer->Position();
  if (P < 0) return 0;
  return std::min(P, Duration());
}

void TkvVideoResourceData::SetProgress(int64_t Value) {
  TVideoDataLock L(this);
  FVideoPlayer->SetPosition(Value);
}

// Does the full stop at once, on the calling thread. Raising the count first makes a waiting
// OpenPlayer() give up, and clearing the prepared state makes the next Prepare() set things up
// again.
void TkvVideoResourceData::Stop() {
  TStopping Stopping(FStopping);
  TVideoDataLock L(this);
  ++FOpenCount;
  StopAnimation();
  FVideoPlayer->Stop();
  SetPrepared(false);
  FOpen = false;
  Invalidate();
}

void TkvVideoResourceData::Play(uint8_t Flags) {
  if (!KeepsPlayer() || !Prepared()) return;
  TkvShowControllerBase* SC = ShowController();
  // Opened without the lock: it first waits for a stop the queue thread may be running.
  if (SC != nullptr && SC->PreviewMode() && !PlayerActive()) OpenPlayer(true);
  // The volume is set before playback starts, so no sound is heard at an old level, and before the
  // lock below, as VolumeChanged() requires.
  VolumeChanged();
  TVideoDataLock L(this);
  // Bit 1 of Flags starts the clip silently. Without it the mute is lifted, which also ends the
  // silent running that Pause() may have left.
  FVideoPlayer->SetLockMute((Flags & 1) != 0);
  FVideoPlayer->Play();
  StartAnimation();
}

// Has three outcomes. Plain edit mode stops the player, so the poster returns. Flags holding 2, 8
// or 16 pause it. Anything else lets it run on without sound: Flags 1 only mutes, while Flags 10
// contains 2 and 8 and pauses.
void TkvVideoResourceData::Pause(uint8_t Flags) {
  TVideoDataLock L(this);
  if (!PlayerActive() || !Prepared()) return;
  TkvShowControllerBase* SC = ShowController();
  if (SC != nullptr && SC->DisplayMode() == dmEdit && !SC->PreviewMode()) {
    Stop();
  } else if ((Flags & (8 | 16 | 2)) != 0) {
    FVideoPlayer->Pause(true);
    StopAnimation();
  } else {
    FVideoPlayer->SetLockMute(true);
  }
}

void TkvVideoResourceData::ProgressStart() {
  TVideoDataLock L(this);
  if (PlayerActive()) FVideoPlayer->ProgressStart();
}
void TkvVideoResourceData::ProgressEnd() {
  TVideoDataLock L(this);
  if (PlayerActive()) FVideoPlayer->ProgressEnd();
}
void TkvVideoResourceData::PlayPrev() {
  TVideoDataLock L(this);
  if (PlayerActive() && KeepsPlayer() && Prepared()) FVideoPlayer->PlayPrev();
}
void TkvVideoResourceData::PlayNext() {
  TVideoDataLock L(this);
  if (PlayerActive() && Prepared()) FVideoPlayer->PlayNext();
}
bool TkvVideoResourceData::SeekStart(bool Rewinding) {
  TVideoDataLock L(this);
  if (PlayerActive()) return FVideoPlayer->SeekStart(Rewinding, true);
  return TkvImageResourceDataBase::SeekStart(Rewinding);
}
void TkvVideoResourceData::SeekEnd() {
  TVideoDataLock L(this);
  if (PlayerActive() && Prepared()) FVideoPlayer->SeekEnd();
}
// Marks this thread as running an end notice while the base class handles it, so that GotoStart()
// or SetAtEndOfSlide(), on this data or another, can tell where they are called from. The former
// value is put back even after an exception, which also keeps nested notices right.
void TkvVideoResourceData::DoGraphComplete(TObject* Sender, int64_t ADuration, bool& DoDefault) {
  TkvShowResourceData*& Current = GraphCompleteData();
  TkvShowResourceData* const Outer = Current;
  Current = this;
  struct TRestore {
    TkvShowResourceData*& Slot;
    TkvShowResourceData* Value;
    ~TRestore() { Slot = Value; }
  } Restore{Current, Outer};
  TkvImageResourceDataBase::DoGraphComplete(Sender, ADuration, DoDefault);
}

// True means the data lock is held and the caller must release it, which TAdoptedDataLock does.
// False means that nothing is held and the call is to be dropped. Threads outside an end notice
// simply wait for the lock.
bool TkvVideoResourceData::LockForPlayerCall() {
  if (GraphCompleteData() == nullptr) {
    Lock();
    return true;
  }
  // On a decode thread that reports an end (this data's, or another video's on the same slide):
  // a stop that holds the lock waits for its own decode thread, which may in turn wait here for
  // a lock this thread's stopper holds; the end this call would act on is over for a stopped
  // data, so it gives up.
  while (!TryLock()) {
    // The lock is tried before this test on each turn, so a free lock is taken at once. A stop
    // raises FStopping before it takes the lock, so a thread shut out by a stop finds the count
    // above 0 and leaves.
    if (FStopping.load() > 0) return false;
    ClockSleep(1);
  }
  return true;
}

void TkvVideoResourceData::GotoStart() {
  if (!LockForPlayerCall()) return;
  TAdoptedDataLock L(this);
  FVideoPlayer->GotoStart();
}

void TkvVideoResourceData::SetAtEndOfSlide() {
  if (!LockForPlayerCall()) return;
  {
    TAdoptedDataLock L(this);
    FVideoPlayer->SetEOF(true);
  }
  // The block above has already released the data lock, so whatever locks the renderer takes are
  // not nested inside it.
  if (TkvPresentationsRendererBase* R = Renderer()) R->InvalidateFrameSkipCache();
}

void TkvVideoResourceData::VolumeChanged() {
  // The mix is asked for before the data lock: it takes the presentations' and the
  // controller's locks, which the prepare thread holds while it takes the data lock.
  const int32_t Mix = VolumeMix();
  TVideoDataLock L(this);
  FVideoPlayer->SetVolume(Mix);
}

// Gaining focus in edit mode starts the clip; losing it does nothing here. The player is driven
// directly because Play() first asks KeepsPlayer(), which in plain dmEdit is false until a player
// is active.
void TkvVideoResourceData::FocusChanged(bool Focused) {
  TkvShowControllerBase* SC = ShowController();
  if (!Focused || SC == nullptr || SC->DisplayMode() != dmEdit || !Prepared()) return;
  OpenPlayer(true);
  VolumeChanged();
  TVideoDataLock L(this);
  FVideoPlayer->Play();
  StartAnimation();
}

// Ends only playback started in plain edit mode. In preview or another display mode the clip runs
// on when the element is hidden or shown.
void TkvVideoResourceData::HiddenChanged() {
  TkvShowControllerBase* SC = ShowController();
  if (SC != nullptr && SC->DisplayMode() == dmEdit && !SC->PreviewMode() && PlayerActive()) Stop();
}

void TkvVideoResourceData::StopMediaPreview() {
  TkvShowControllerBase* SC = ShowController();
  if (SC != nullptr && SC->DisplayMode() == dmEdit && !SC->PreviewMode() && PlayerActive()) Stop();
}

// The key and mouse handlers hold the data lock for the whole call, so the player cannot be closed
// while it handles the input.
bool TkvVideoResourceData::KeyDown(uint16_t& Key, TShiftState Shift) {
  TVideoDataLock L(this);
  return FVideoPlayer->KeyDown(Key, Shift);
}
bool TkvVideoResourceData::MouseDown(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor) {
  TVideoDataLock L(this);
  return FVideoPlayer->MouseDown(Button, Shift, Point, Cursor);
}
bool TkvVideoResourceData::MouseMove(TShiftState Shift, TPointF Point, TCursor& Cursor) {
  TVideoDataLock L(this);
  return FVideoPlayer->MouseMove(Shift, Point, Cursor);
}
bool TkvVideoResourceData::MouseUp(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor) {
  TVideoDataLock L(this);
  return FVideoPlayer->MouseUp(Button, Shift, Point, Cursor);
}

// Copies settings between two data objects, not playback: the wrappers stay separate, and neither
// the open state nor the position is carried over. A source of another class gives only its base
// part.
void TkvVideoResourceData::Assign(TkvShowResourceData* Src) {
  if (Src == nullptr) return;
  TkvImageResourceDataBase::Assign(Src);
  auto* Video = dynamic_cast<TkvVideoResourceData*>(Src);
  if (Video == nullptr) return;
  LockTwo([this] { return TryLock(); }, [this] { UnLock(); }, [Video] { return Video->TryLock(); });
  FVideoPlayer->SetStartPos(Video->FVideoPlayer->StartPos());
  FVideoPlayer->SetEndPos(Video->FVideoPlayer->EndPos());
  FVideoPlayer->SetRepeating(Video->FVideoPlayer->Repeating());
  FAlphaChannelMode = Video->FAlphaChannelMode;
  // The mode is kept twice, in this object for the size and in the wrapper for the player, so both
  // must be set together. The Assign() from a resource does the same.
  FVideoPlayer->SetAlphaChannelMode(FAlphaChannelMode);
  FvStreamType = Video->FvStreamType;
  FaStreamType = Video->FaStreamType;
  FaStreamProfile = Video->FaStreamProfile;
  FFileName = Video->FFileName;
  FUID = Video->FUID;
  FVideoPlayer->DVDClipProps()->Assign(*Video->FVideoPlayer->DVDClipProps());
  // End minus start when both are set, else the length this data had.
  const int64_t S = FVideoPlayer->StartPos(), E = FVideoPlayer->EndPos();
  if (S != -1 && E != -1) SetDuration(E - S);
  UnLock();
  Video->UnLock();
}

void TkvVideoResourceData::Assign(TkvShowResource* Src) {
  if (Src == nullptr) return;
  TkvImageResourceDataBase::Assign(Src);
  auto* Video = dynamic_cast<TkvVideoResource*>(Src);
  if (Video == nullptr) return;
  // Read through the resource's own getters (each under its lock), stored under this one.
  const String Name = Video->FileName(), UID = Video->UID();
  const int64_t S = Video->StartPos(), E = Video->EndPos(), D = Video->Duration();
  const bool R = Video->Repeating();
  const TkvVideoAlphaChannelMode Mode = Video->AlphaChannelMode();
  const int32_t V = Video->vStreamType(), A = Video->aStreamType(), P = Video->aStreamProfile();
  // A local copy carries the disc settings across, so the resource's lock is released before the
  // data lock is taken and the two are not held together here.
  TkvDVDClipProps Clip;
  Video->GetDVDClipProps(Clip);
  TVideoDataLock L(this);
  FVideoPlayer->DVDClipProps()->Assign(Clip);
  FVideoPlayer->SetStartPos(S);
  FVideoPlayer->SetEndPos(E);
  FVideoPlayer->SetRepeating(R);
  FAlphaChannelMode = Mode;
  FVideoPlayer->SetAlphaChannelMode(Mode);
  FvStreamType = V;
  FaStreamType = A;
  FaStreamProfile = P;
  FFileName = Name;
  FUID = UID;
  // D already takes the clip positions into account, because the resource's Duration() returns end
  // minus start when both are set.
  SetDuration(D);
}

// ---------------------------------------------------------------------------
// DVD clips of the data
// ---------------------------------------------------------------------------

TkvDVDListBase* TkvVideoResourceData::DVDList() {
  TkvDVDListBase* List = DVDListOverride().load();
  return List != nullptr ? List : GetDVDList();
}

// Replaces the list for all the data objects from their next lookup on; null returns to
// GetDVDList(). The pointer is not owned, so the list must outlive its use here.
void TkvVideoResourceData::SetDVDList(TkvDVDListBase* List) { DVDListOverride().store(List); }

// Tells whether the settings name a disc, even if nothing is open. PlaysDVD() tells whether the
// player that exists now is playing one.
bool TkvVideoResourceData::IsDVDClip() {
  TVideoDataLock L(this);
  return !FVideoPlayer->DVDClipProps()->DVDClipDiskUID().empty();
}

bool TkvVideoResourceData::PlaysDVD() {
  // The wrapper reports every open medium as a file; its player knows a disc.
  TVideoDataLock L(this);
  return FVideoPlayer->PlayerObj() != nullptr && FVideoPlayer->PlayerObj()->MediaType() == fmtDVD;
}

// The caller owns the returned stream.
std::unique_ptr<TMemoryStream> TkvVideoResourceData::GetDVDBookMark() {
  TVideoDataLock L(this);
  return FVideoPlayer->GetDVDBookMark();
}

bool TkvVideoResourceData::SetDVDBookMark(TMemoryStream* Stream, bool SetClipProps) {
  TVideoDataLock L(this);
  return FVideoPlayer->SetDVDBookMark(Stream, SetClipProps);
}

// Null when no player is active or it has no subpicture. The returned reference keeps the texture
// alive after the data lock is released.
Ref<IkvTexture> TkvVideoResourceData::SubPicTexture() {
  TVideoDataLock L(this);
  if (!PlayerActive()) return nullptr;
  const Ref<IkvSubpictureTexture> Sub = FVideoPlayer->SubPicTexture();
  return Sub ? Sub->GetTexture() : nullptr;
}
