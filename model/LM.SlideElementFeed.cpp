/*
 * Shows a live video and audio device on a slide element. The resource half stores the device
 * choice, the wanted properties and a poster picture; the run-time half copies them and holds the
 * device inputs. Prepare either draws a placeholder or calls PreparePlay, which sets FPlaying and
 * lets AquireDevices connect the inputs; Play then starts them and Texture hands out their frames.
 * StopFeed gives the inputs back but keeps the device IDs for the next start. Changes reported by
 * the devices come in through HandleDeviceMessage and are passed on to the registered listeners.
 */
#include "LM.SlideElementFeed.h"

#include <algorithm>
#include <cmath>

#include "FMX.Log.h"
#include "KV.Bitmap.h"
#include "KV.Context.h"
#include "KV.DataSet.h"
#include "KV.GUID.h"
#include "KV.MsgHandler.h"
#include "KV.PolygonWrap.h"
#include "KV.Types.h"
#include "LM.MediaKindNames.h"
#include "LM.ShowControllerBase.h"
#include "System.SysUtils.h"

TkvFeedResource::TkvFeedResource()
    : FPosterFrame(TkvBitmap::CreateBitmap(btSafe)),
      FVideoProps(std::make_unique<TkvDeviceVideoProps>()),
      FAudioProps(std::make_unique<TkvDeviceAudioProps>()) {
  SetResourceType(rtFeed);
  // The sets report their own changes, so code that edits them through the resource need not renew
  // the hashes itself.
  FVideoProps->SetOnChange([this](TObject*) { ResourceChanged(); });
  FAudioProps->SetOnChange([this](TObject*) { ResourceChanged(); });
}

// The sets are unbound first: a change raised while they go must not reach a resource that
// is half destroyed.
TkvFeedResource::~TkvFeedResource() {
  FVideoProps->SetOnChange(nullptr);
  FAudioProps->SetOnChange(nullptr);
}

// Callers such as SetDeviceText already hold the resource lock, so that lock must let the same
// thread in again.
void TkvFeedResource::ResourceChanged() {
  Lock();
  SetPrepared(false);
  InvalidateResourceHash();
  InvalidateDataHash();
  UnLock();
}

// Field has to be one of this resource's own members, since it is compared and stored under this
// resource's lock. Storing an equal text changes nothing and keeps the hashes.
void TkvFeedResource::SetDeviceText(String& Field, const String& Value) {
  Lock();
  if (Field != Value) {
    Field = Value;
    ResourceChanged();
  }
  UnLock();
}

void TkvFeedResource::SetVideoProps(TkvDeviceVideoProps* Value) {
  Lock();
  try {
    // No hash is renewed here: the set's change event does that through ResourceChanged, while the
    // lock is still held.
    FVideoProps->Assign(Value);
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
}

void TkvFeedResource::SetAudioProps(TkvDeviceAudioProps* Value) {
  Lock();
  try {
    FAudioProps->Assign(Value);
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
}

namespace {

void HashInt32(int32_t Value, uint32_t& Hash) {
  // The unsigned copy makes negative numbers hash as their plain bit pattern, lowest byte first:
  // -1 gives FF FF FF FF and 258 gives 02 01 00 00.
  const auto U = static_cast<uint32_t>(Value);
  const uint8_t Bytes[4] = {uint8_t(U), uint8_t(U >> 8), uint8_t(U >> 16), uint8_t(U >> 24)};
  FNVHashUpdate(Bytes, 4, Hash);
}

}  // namespace

// Both run under the resource lock (ResourceHash, DataHash); the sets' locks come after it.
void TkvFeedResource::UpdateResourceHash(uint32_t& Hash) {
  TkvShowResource::UpdateResourceHash(Hash);
  FNVHashUpdateResourceString(FVideoDeviceID, Hash);
  HashInt32(FFeedType, Hash);
  FVideoProps->UpdateHash(Hash, true);
  FAudioProps->UpdateHash(Hash);
}

// Hash arrives at its basis (the offset basis for DataHash, another for the sharing key's
// second half), so the base part is simply not called.
void TkvFeedResource::UpdateDataHash(uint32_t& Hash) {
  // Resources that agree in video device and in both connection numbers get the same data hash,
  // even when their names, volume or feed type differ.
  FNVHashUpdateResourceString(FVideoDeviceID, Hash);
  HashInt32(FVideoProps->ConnectionID(), Hash);
  HashInt32(FAudioProps->ConnectionID(), Hash);
}

// The device texts are set through SetDeviceText, so a new value also unprepares the resource and
// renews its hashes.
String TkvFeedResource::VideoDeviceID() { return Locked(this, FVideoDeviceID); }
void TkvFeedResource::SetVideoDeviceID(const String& Value) { SetDeviceText(FVideoDeviceID, Value); }
String TkvFeedResource::VideoDeviceName() { return Locked(this, FVideoDeviceName); }
void TkvFeedResource::SetVideoDeviceName(const String& Value) { SetDeviceText(FVideoDeviceName, Value); }
String TkvFeedResource::AudioDeviceID() { return Locked(this, FAudioDeviceID); }
void TkvFeedResource::SetAudioDeviceID(const String& Value) { SetDeviceText(FAudioDeviceID, Value); }
String TkvFeedResource::AudioDeviceName() { return Locked(this, FAudioDeviceName); }
void TkvFeedResource::SetAudioDeviceName(const String& Value) { SetDeviceText(FAudioDeviceName, Value); }
int32_t TkvFeedResource::Priority() { return Locked(this, FPriority); }
void TkvFeedResource::SetPriority(int32_t Value) { StoreLocked(this, FPriority, Value); }
double TkvFeedResource::ModifiedDate() { return Locked(this, FModifiedDate); }
void TkvFeedResource::SetModifiedDate(double Value) { StoreLocked(this, FModifiedDate, Value); }
int32_t TkvFeedResource::FeedType() { return Locked(this, FFeedType); }
void TkvFeedResource::SetFeedType(int32_t Value) { StoreLocked(this, FFeedType, Value); }
int32_t TkvFeedResource::Volume() { return Locked(this, FVolume); }
void TkvFeedResource::SetVolume(int32_t Value) { StoreLocked(this, FVolume, Value); }
bool TkvFeedResource::Mute() { return Locked(this, FMute); }
void TkvFeedResource::SetMute(bool Value) { StoreLocked(this, FMute, Value); }
TAspectRatio TkvFeedResource::AspectRatio() { return Locked(this, FAspectRatio); }
void TkvFeedResource::SetAspectRatio(TAspectRatio Value) { StoreLocked(this, FAspectRatio, Value); }

void TkvFeedResource::Assign(TkvShowResource* Src) {
  if (Src == nullptr) return;
  LockTwo([this] { return TryLock(); }, [this] { UnLock(); }, [Src] { return Src->TryLock(); });
  try {
    TkvShowResource::Assign(Src);
    if (auto* Feed = dynamic_cast<TkvFeedResource*>(Src)) {
      // The texts go through their setters although both locks are held: each setter enters our
      // lock again and stales the hashes only when its text differs.
      SetVideoDeviceID(Feed->FVideoDeviceID);
      SetVideoDeviceName(Feed->FVideoDeviceName);
      SetAudioDeviceID(Feed->FAudioDeviceID);
      SetAudioDeviceName(Feed->FAudioDeviceName);
      FPriority = Feed->FPriority;
      FModifiedDate = Feed->FModifiedDate;
      FVolume = Feed->FVolume;
      FMute = Feed->FMute;
      FAspectRatio = Feed->FAspectRatio;
      FFeedType = Feed->FFeedType;
      // The sets' locks come after both resource locks; their change events re-enter ours.
      FVideoProps->Assign(Feed->FVideoProps.get());
      FAudioProps->Assign(Feed->FAudioProps.get());
      FPosterFrame->Assign(Feed->FPosterFrame.get());
    }
  } catch (...) {
    UnLock();
    Src->UnLock();
    throw;
  }
  UnLock();
  Src->UnLock();
}

void TkvFeedResource::AssignTo(TkvElementPainter* Painter) {
  if (Painter == nullptr) return;
  TkvShowResource::AssignTo(Painter);
  // One lock spans the three reads, so the painter gets settings that belong together even if
  // another thread is changing them.
  Lock();
  const TAspectRatio A = FAspectRatio;
  const bool M = FMute;
  const int32_t V = FVolume;
  UnLock();
  // Written outside the lock: the painter's setters take the element's locks, which a
  // prepare thread holding them may be waiting on this resource's lock under.
  Painter->SetAspectRatio(A);
  Painter->SetMute(M);
  Painter->SetVolume(V);
}

// The caller gets a copy in its own bitmap, so the stored picture is not touched outside the lock.
void TkvFeedResource::GetPosterFrame(TkvBitmap& Bitmap) {
  Lock();
  try {
    Bitmap.Assign(FPosterFrame.get());
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
}

// Null empties the stored picture. This class puts the picture into neither of its hashes, so none
// is renewed here.
void TkvFeedResource::SetPosterFrame(TkvBitmap* Bitmap) {
  Lock();
  try {
    if (Bitmap != nullptr)
      FPosterFrame->Assign(Bitmap);
    else
      FPosterFrame->SetSize(0, 0);
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
}

TkvShowResourceData* TkvFeedResource::CreateResourceData(uint32_t ADataHash) {
  TkvShowControllerBase* Controller = ShowController();
  if (Controller == nullptr) return nullptr;
  auto* Data = new TkvFeedResourceData(Controller->ResourceDataList());
  Data->SetDataHash(ADataHash);
  // Assign ends in AquireDevices, so the data may already hold device inputs when it is returned;
  // they are connected once PreparePlay has set FPlaying.
  Data->Assign(this);
  return Data;
}

// ---------------------------------------------------------------------------
// Stored rows of the feed
// ---------------------------------------------------------------------------

namespace {

// A local date-time column; missing or unreadable reads as 0.
double FeedDateField(TkvDataSet* Set, const String& Name) {
  TkvField* Field = Set->FindField(Name);
  if (Field == nullptr) return 0;
  try {
    return Field->AsDateTime();
  } catch (const Exception&) {
    return 0;
  }
}

// The kinds a feed's picture and name know; anything else is a camera.
int32_t StoredFeedType(int64_t Value) { return (Value >= 0 && Value <= 3) || Value == 99 ? int32_t(Value) : 0; }

}  // namespace

void TkvFeedResource::Assign(TlmFileMgr* FileMgr, const std::vector<TkvDataSet*>& Src, bool MediaData, TkvSQLiteDB* DB,
                             const String& MediaPath, const String& MediaPathAlt) {
  Lock();
  try {
    // The row sets are checked first: a list too short raises before anything is read.
    TkvDataSet* Media = ResourceRowSet(Src, 0);
    TkvDataSet* FeedRow = ResourceRowSet(Src, 1);
    TkvDataSet* VideoRow = ResourceRowSet(Src, 2);
    TkvDataSet* AudioRow = ResourceRowSet(Src, 3);
    TkvShowResource::Assign(FileMgr, Src, MediaData, DB, MediaPath, MediaPathAlt);
    // Volume, mute and aspect ratio are read from library rows only; with presentation rows this
    // method leaves them as they were. The modified date comes from a different row set in each
    // case.
    if (MediaData) {
      FVolume = int32_t(ResourceFieldInt64(Media, u"volume"));
      FMute = ResourceFieldInt64(Media, u"mute") != 0;
      const int64_t A = ResourceFieldInt64(Media, u"aspect_type");
      // The range is tested before the cast, so an unknown stored number becomes arAuto and not an
      // invalid enum value.
      FAspectRatio = A >= arAuto && A <= arZoom ? TAspectRatio(A) : arAuto;
      FModifiedDate = FeedDateField(Media, u"modified_date");
    } else {
      FModifiedDate = FeedDateField(FeedRow, u"modified_date");
    }
    // Written straight into the fields, without the comparing setters: the single ResourceChanged
    // at the end covers them all.
    FVideoDeviceID = ResourceFieldText(VideoRow, u"device_uid");
    FVideoDeviceName = ResourceFieldText(VideoRow, u"device_name");
    FAudioDeviceID = ResourceFieldText(AudioRow, u"device_uid");
    FAudioDeviceName = ResourceFieldText(AudioRow, u"device_name");
    // The sets' change events re-enter the resource lock and stale the hashes.
    FVideoProps->Assign(*VideoRow);
    FAudioProps->Assign(*AudioRow);
    FFeedType = StoredFeedType(ResourceFieldInt64(FeedRow, u"feed_type"));
    TkvField* Thumbnail = FeedRow->FindField(u"thumbnail");
    // A missing column, a null value and a field without a bitmap all end in an empty poster
    // frame, so the picture held before the load does not survive it.
    TkvFieldBitmap* Picture = Thumbnail != nullptr && !Thumbnail->IsNull() ? Thumbnail->GetBitmap() : nullptr;
    if (Picture != nullptr)
      FPosterFrame->Assign(Picture);
    else
      FPosterFrame->SetSize(0, 0);
    ResourceChanged();
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
}

void TkvFeedResource::AssignTo(const std::vector<TkvDataSet*>& Dest, bool MediaData, TkvSQLiteDB* DB,
                               TkvElementPainter* Painter) {
  // The painter's settings are read before the lock: its getters take the element's locks.
  const bool FromPainter = MediaData && Painter != nullptr;
  const int32_t PainterVolume = FromPainter ? Painter->Volume() : 0;
  const bool PainterMute = FromPainter && Painter->Mute();
  const TAspectRatio PainterAspect = FromPainter ? Painter->AspectRatio() : arAuto;
  Lock();
  try {
    // The row sets are checked first: a list too short raises before anything is written.
    TkvDataSet* Media = ResourceRowSet(Dest, 0);
    TkvDataSet* FeedRow = ResourceRowSet(Dest, 1);
    TkvDataSet* VideoRow = ResourceRowSet(Dest, 2);
    TkvDataSet* AudioRow = ResourceRowSet(Dest, 3);
    TkvShowResource::AssignTo(Dest, MediaData, DB, Painter);
    if (MediaData) {
      // When an element is being saved its own volume, mute and aspect ratio go into the row in
      // place of the resource's, whose fields stay as they are.
      Media->AddField(u"volume", dtInt)->SetAsInteger(FromPainter ? PainterVolume : FVolume);
      Media->AddField(u"mute", dtBoolean)->SetAsBoolean(FromPainter ? PainterMute : FMute);
      Media->AddField(u"aspect_type", dtInt)->SetAsInteger(FromPainter ? PainterAspect : FAspectRatio);
      // The size is taken from the wanted video properties. The reading Assign does not look at
      // these two columns.
      Media->AddField(u"width", dtInt)->SetAsInteger(FVideoProps->Width());
      Media->AddField(u"height", dtInt)->SetAsInteger(FVideoProps->Height());
      // Each write of a library row takes a new number here; the earlier revision is not kept.
      Media->AddField(u"revision", dtInt64)->SetAsInt64(GetGlobalGUID()->GetSeq64Int());
      Media->AddField(u"modified_date", dtDateTime)->SetAsDateTime(FModifiedDate);
    } else {
      FeedRow->AddField(u"modified_date", dtDateTime)->SetAsDateTime(FModifiedDate);
    }
    VideoRow->AddField(u"device_uid", dtStr)->SetAsString(FVideoDeviceID);
    VideoRow->AddField(u"device_name", dtStr)->SetAsString(FVideoDeviceName);
    FVideoProps->AssignTo(*VideoRow);
    AudioRow->AddField(u"device_uid", dtStr)->SetAsString(FAudioDeviceID);
    AudioRow->AddField(u"device_name", dtStr)->SetAsString(FAudioDeviceName);
    FAudioProps->AssignTo(*AudioRow);
    FeedRow->AddField(u"feed_type", dtInt)->SetAsInteger(FFeedType);
    TkvField* Thumbnail = FeedRow->AddField(u"thumbnail", dtPNG);
    // No stored picture is stored as none: an empty picture has no encoding.
    if (FPosterFrame->IsEmpty()) {
      Thumbnail->Clear();
    } else if (TkvFieldBitmap* Picture = Thumbnail->GetBitmap()) {
      Picture->Assign(FPosterFrame.get());
      // The field's bitmap was changed in place through a pointer, so the field itself has to be
      // told that it was modified.
      Thumbnail->SetModified(true);
    }
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
}

// ---------------------------------------------------------------------------
// TkvFeedResourceData
// ---------------------------------------------------------------------------

namespace {

using TDataLockGuard = TkvShowResourceDataLock;

// A field of the data read under its lock.
template <typename T>
T ReadLocked(TkvShowResourceData* Data, const T& Field) {
  // The result is copied before the guard goes. For an input reference this means the caller's
  // copy keeps the input alive even if the data drops it right after.
  TDataLockGuard L(Data);
  return Field;
}

// Icon over Target at (X, Y) with Opacity; both premultiplied, Target opaque.
void BlendIcon(TkvBitmap& Target, TkvBitmap& Icon, int32_t X, int32_t Y, float Opacity) {
  TBitmapData D, S;
  if (!Target.TBitmap::Map(TMapAccess::ReadWrite, D)) return;
  if (!Icon.TBitmap::Map(TMapAccess::Read, S)) {
    // The target is already mapped at this point, so it must be unmapped before giving up.
    Target.TBitmap::Unmap(D);
    return;
  }
  // Opacity as a fraction of 256: 1.0 gives 256, which the shift by 8 below passes through
  // unchanged, and 0.75 gives 192.
  const int32_t Op = int32_t(std::lround(Opacity * 256));
  for (int32_t IY = 0; IY < Icon.Height(); ++IY) {
    const int32_t TY = Y + IY;
    // Rows and columns that fall outside the target are skipped, so X and Y may be negative and
    // the icon may be larger than the target.
    if (TY < 0 || TY >= Target.Height()) continue;
    for (int32_t IX = 0; IX < Icon.Width(); ++IX) {
      const int32_t TX = X + IX;
      if (TX < 0 || TX >= Target.Width()) continue;
      const auto* Src = static_cast<const uint8_t*>(S.GetPixelAddr(IX, IY));
      auto* Dst = static_cast<uint8_t*>(D.GetPixelAddr(TX, TY));
      // Example with Op 192, an icon pixel of alpha 128 and channel value 100, over a target value
      // of 37: A is 96, the icon adds 75, the target keeps (37 * 159 + 127) / 255 = 23, and 98 is
      // stored. The 127 rounds the division to the nearest number.
      const int32_t A = (Src[3] * Op) >> 8;
      for (int32_t C = 0; C < 3; ++C) {
        const int32_t V = ((Src[C] * Op) >> 8) + (Dst[C] * (255 - A) + 127) / 255;
        // A colour channel larger than its alpha could take the sum above 255; it is capped so
        // that the cast does not wrap to a dark value.
        Dst[C] = uint8_t(std::min(V, 255));
      }
      Dst[3] = 255;
    }
  }
  Icon.TBitmap::Unmap(S);
  Target.TBitmap::Unmap(D);
}

// A missing element, or one without a presentation, counts as no feed presentation, so callers
// need not check first.
bool IsFeedPresentation(TkvSlideElement* Element) {
  TkvPresentation* P = Element != nullptr ? Element->Presentation() : nullptr;
  return P != nullptr && P->PresentationType() == ptFeed;
}

}  // namespace

TkvFeedResourceData::TkvFeedResourceData(const Ref<IkvShowResourceDataList>& Owner)
    : TkvShowResourceData(Owner),
      FVideoProps(std::make_unique<TkvDeviceVideoProps>()),
      FAudioProps(std::make_unique<TkvDeviceAudioProps>()),
      FPosterFrame(TkvBitmap::CreateBitmap(btSafe)) {
  // The handler captures this object, which is why the destructor has to remove the handle.
  FMsgHandle = TkvMsgHandler::CreateMsgHandle([this](const Ref<IkvMsgHandleMsg>& Msg) { HandleDeviceMessage(Msg); });
  // A change of the wanted properties goes into the held input's set at once, without the
  // input's change event; the input connects with it at the next acquisition.
  FVideoProps->SetOnChange([this](TObject*) {
    Lock();
    if (FVideoInputDevice) {
      FVideoInputDevice->Props()->AssignNoChange(FVideoProps.get());
      // With this flag set, the next AquireDevices of a playing feed connects the input again
      // although it is already connected.
      FVideoPropsChanged = true;
    }
    UnLock();
  });
  FAudioProps->SetOnChange([this](TObject*) {
    Lock();
    if (FAudioInputDevice) {
      FAudioInputDevice->Props()->AssignNoChange(FAudioProps.get());
      FAudioPropsChanged = true;
    }
    UnLock();
  });
}

TkvFeedResourceData::~TkvFeedResourceData() {
  // Stopping comes first: it gives the inputs back and signs the message handle off at the
  // registry, so the handle must still exist here. The change events are unbound last because they
  // use members of this object.
  StopFeed();
  TkvFeedResourceData::DeviceLost();
  TkvMsgHandler::RemoveHandle(FMsgHandle);
  FVideoProps->SetOnChange(nullptr);
  FAudioProps->SetOnChange(nullptr);
  std::lock_guard<std::mutex> L(FNotifyLock);
  FNotifyHandles.clear();
}

void TkvFeedResourceData::Assign(TkvShowResourceData* Src) {
  if (Src == nullptr) return;
  TkvShowResourceData::Assign(Src);
  auto* Feed = dynamic_cast<TkvFeedResourceData*>(Src);
  if (Feed == nullptr) return;
  LockTwo([this] { return TryLock(); }, [this] { UnLock(); }, [Feed] { return Feed->TryLock(); });
  // The new IDs travel in locals and are not stored here: AquireDevices compares them with the
  // fields to see whether an input has to be replaced, and would miss the change if the fields
  // already matched.
  String VideoID, AudioID;
  try {
    FVideoDeviceName = Feed->FVideoDeviceName;
    FAudioDeviceName = Feed->FAudioDeviceName;
    FPriority = Feed->FPriority;
    FModifiedDate = Feed->FModifiedDate;
    FFeedType = Feed->FFeedType;
    FVideoProps->Assign(Feed->FVideoProps.get());
    FAudioProps->Assign(Feed->FAudioProps.get());
    FPosterFrame->Assign(Feed->FPosterFrame.get());
    VideoID = Feed->FVideoDeviceID;
    AudioID = Feed->FAudioDeviceID;
  } catch (...) {
    UnLock();
    Feed->UnLock();
    throw;
  }
  // The source is released before any device is touched. Our own lock stays, so no other thread
  // sees the new names together with the old devices.
  Feed->UnLock();
  AquireDevices(VideoID, AudioID, false);
  UnLock();
}

void TkvFeedResourceData::Assign(TkvShowResource* Src) {
  if (Src == nullptr) return;
  TkvShowResourceData::Assign(Src);
  auto* Feed = dynamic_cast<TkvFeedResource*>(Src);
  if (Feed == nullptr) return;
  LockTwo([this] { return TryLock(); }, [this] { UnLock(); }, [Feed] { return Feed->TryLock(); });
  String VideoID, AudioID;
  try {
    FVideoDeviceName = Feed->VideoDeviceName();
    FAudioDeviceName = Feed->AudioDeviceName();
    FPriority = Feed->Priority();
    FModifiedDate = Feed->ModifiedDate();
    FFeedType = Feed->FeedType();
    FVideoProps->Assign(Feed->VideoProps());
    FAudioProps->Assign(Feed->AudioProps());
    Feed->GetPosterFrame(*FPosterFrame);
    // Remembered now because FVideoProps can later be overwritten with what the input reports;
    // HotDataHash needs to know what the resource itself said.
    FResourceKnownFieldDominance = Feed->VideoProps()->FieldDominance() != TkvFieldDominance::Unknown;
    VideoID = Feed->VideoDeviceID();
    AudioID = Feed->AudioDeviceID();
  } catch (...) {
    UnLock();
    Feed->UnLock();
    throw;
  }
  Feed->UnLock();
  AquireDevices(VideoID, AudioID, false);
  UnLock();
}

void TkvFeedResourceData::AddNotifyHandle(const Ref<IkvMsgHandle>& Handle) {
  if (!Handle) return;
  std::lock_guard<std::mutex> L(FNotifyLock);
  // A handle added twice is kept once, so its owner gets each message a single time and one
  // removal is enough.
  if (std::find(FNotifyHandles.begin(), FNotifyHandles.end(), Handle) == FNotifyHandles.end())
    FNotifyHandles.push_back(Handle);
}

void TkvFeedResourceData::RemoveNotifyHandle(const Ref<IkvMsgHandle>& Handle) {
  std::lock_guard<std::mutex> L(FNotifyLock);
  FNotifyHandles.erase(std::remove(FNotifyHandles.begin(), FNotifyHandles.end(), Handle), FNotifyHandles.end());
}

// The handle list has a mutex of its own, so listeners can be told without holding the data lock.
void TkvFeedResourceData::Notify(int64_t Msg, int64_t wParam, int64_t lParam) {
  std::lock_guard<std::mutex> L(FNotifyLock);
  for (const Ref<IkvMsgHandle>& H : FNotifyHandles) TkvMsgHandler::PostMessage(H, Msg, wParam, lParam);
}

bool TkvFeedResourceData::VideoDeviceFound() {
  TDataLockGuard L(this);
  // All three are needed: after StopFeed the ID is still set but the input is gone, and then the
  // device counts as not found.
  return !FVideoDeviceID.empty() && FVideoInputDevice && FVideoInputDevice->Valid();
}

bool TkvFeedResourceData::AudioDeviceFound() {
  TDataLockGuard L(this);
  return !FAudioDeviceID.empty() && FAudioInputDevice && FAudioInputDevice->Valid();
}

bool TkvFeedResourceData::VideoDeviceInUse() {
  TDataLockGuard L(this);
  return FVideoInputDevice && FVideoInputDevice->DeviceInUse();
}

bool TkvFeedResourceData::AudioDeviceInUse() {
  TDataLockGuard L(this);
  return FAudioInputDevice && FAudioInputDevice->DeviceInUse();
}

String TkvFeedResourceData::VideoDeviceID() { return ReadLocked(this, FVideoDeviceID); }

String TkvFeedResourceData::AudioDeviceID() { return ReadLocked(this, FAudioDeviceID); }

int32_t TkvFeedResourceData::Priority() { return ReadLocked(this, FPriority); }

int32_t TkvFeedResourceData::FeedType() { return ReadLocked(this, FFeedType); }

Ref<IkvDeviceVideoInput> TkvFeedResourceData::VideoInput() { return ReadLocked(this, FVideoInputDevice); }

Ref<IkvDeviceAudioInput> TkvFeedResourceData::AudioInput() { return ReadLocked(this, FAudioInputDevice); }

bool TkvFeedResourceData::FeedRunning() { return ReadLocked(this, FPlaying); }

bool TkvFeedResourceData::DeviceAquireErrored() { return ReadLocked(this, FDeviceAquireErrored); }

// Asks the input itself, while FeedRunning only tells that the feed was asked to run. The two
// differ when the device is missing or has not started.
bool TkvFeedResourceData::VideoPlaying() {
  TDataLockGuard L(this);
  return FVideoInputDevice && FVideoInputDevice->Playing();
}

bool TkvFeedResourceData::ValidVideoType() {
  TkvShowControllerBase* SC = ShowController();
  if (SC == nullptr) return false;
  if (SC->PreviewMode()) return true;
  switch (SC->DisplayMode()) {
    case dmLive:
    case dmPreviewEdit: return true;
    // In edit mode a feed stays a placeholder until a double click starts it; from then on
    // FPlaying keeps the live path open until StopFeed.
    case dmEdit: return VideoPlaying() || FeedRunning();
    default: return false;
  }
}

// Works in two stages. First an input whose ID changed, or that is missing or no longer valid, is
// replaced; then, if FPlaying is set, the inputs are connected where needed and played. Empty IDs
// therefore just drop the inputs. An Exception is not passed on but kept in FDeviceAquireErrored,
// so callers have to ask for it.
void TkvFeedResourceData::AquireDevices(const String& VideoID, const String& AudioID, bool Force) {
  // Held until the end, so that inputs being replaced go only after both locks are left.
  Ref<IkvDeviceVideoInput> OldVideo;
  Ref<IkvDeviceAudioInput> OldAudio;
  const Ref<IkvDeviceRegistry> Registry = DeviceRegistry();
  bool DataLocked = false, InputsLocked = false;
  // Used on the normal way out and on both failure paths. The two flags record what was really
  // taken, so a failure between the locks releases only the first, and a second call does nothing.
  auto LeaveLocks = [&] {
    if (InputsLocked) Registry->UnLockInputs();
    InputsLocked = false;
    if (DataLocked) UnLock();
    DataLocked = false;
  };
  try {
    Lock();
    DataLocked = true;
    FDeviceAquireErrored = false;
    if (Registry) {
      Registry->LockInputs();
      InputsLocked = true;
    }
    OldVideo = FVideoInputDevice;
    OldAudio = FAudioInputDevice;
    // Only a feed with both a video and an audio device hears of device-list changes.
    if (Registry) {
      if (!VideoID.empty() && !AudioID.empty())
        Registry->AddNotifyHandle(FMsgHandle, TkvDeviceTypes{dtInput});
      else
        Registry->RemoveNotifyHandle(FMsgHandle);
    }
    if (VideoID != FVideoDeviceID || !FVideoInputDevice || !FVideoInputDevice->Valid()) {
      // VideoID may be this very field, as when PreparePlay calls; the store then changes nothing
      // and only a missing or invalid input leads here.
      FVideoDeviceID = VideoID;
      if (FVideoInputDevice) {
        // VideoInput hands out references, so the input can outlive this one. It is disconnected
        // and loses our message handle before it is dropped.
        FVideoInputDevice->Disconnect();
        FVideoInputDevice->SetNotifyHandle(nullptr);
        FVideoInputDevice = nullptr;
      }
      const Ref<IkvDevice> Device = Registry && !VideoID.empty() ? Registry->GetDevice(VideoID) : nullptr;
      // A video input needs a context, an audio input does not. Without one the feed simply stays
      // without video input, and a later call tries again because the input is still missing.
      const Ref<IkvContext> C = Device ? Context() : nullptr;
      if (Device && C) {
        if (Ref<IkvDeviceVideoInput> Input = Device->AquireVideoInput(C)) {
          Input->Props()->AssignNoChange(FVideoProps.get());
          Input->SetNotifyHandle(FMsgHandle);
          FVideoInputDevice = Input;
          FVideoPropsChanged = false;
        }
      }
    }
    if (AudioID != FAudioDeviceID || !FAudioInputDevice || !FAudioInputDevice->Valid()) {
      FAudioDeviceID = AudioID;
      if (FAudioInputDevice) {
        FAudioInputDevice->Disconnect();
        FAudioInputDevice->SetNotifyHandle(nullptr);
        FAudioInputDevice = nullptr;
      }
      if (const Ref<IkvDevice> Device = Registry && !AudioID.empty() ? Registry->GetDevice(AudioID) : nullptr) {
        if (Ref<IkvDeviceAudioInput> Input = Device->AquireAudioInput()) {
          Input->Props()->AssignNoChange(FAudioProps.get());
          Input->SetNotifyHandle(FMsgHandle);
          FAudioInputDevice = Input;
          FAudioPropsChanged = false;
        }
      }
    }
    TkvShowControllerBase* SC = ShowController();
    if (FPlaying && SC != nullptr) {
      // A live show overrides the priority copied from the resource, and the 1 stays until the
      // next Assign.
      if (SC->DisplayMode() == dmLive) FPriority = 1;
      // A connected input with unchanged properties is left connected and just told to play again.
      // Force, as Prepare passes it, reconnects in any case.
      if (FVideoInputDevice && (Force || !FVideoInputDevice->Connected() || FVideoPropsChanged)) {
        FVideoInputDevice->Disconnect();
        FVideoInputDevice->SetProps(FVideoProps.get());
        FVideoPropsChanged = false;
        FVideoInputDevice->SetPriority(FPriority);
        FVideoInputDevice->Connect();
        // Until the input plays, Texture answers this flag with a black picture.
        FNeedFirstTexture = true;
      }
      if (FAudioInputDevice && (Force || !FAudioInputDevice->Connected() || FAudioPropsChanged)) {
        FAudioInputDevice->Disconnect();
        FAudioInputDevice->SetProps(FAudioProps.get());
        FAudioPropsChanged = false;
        FAudioInputDevice->SetPriority(FPriority);
        FAudioInputDevice->Connect();
      }
      SetUsePosterFrame(false);
      if (FVideoInputDevice) FVideoInputDevice->Play();
      if (FAudioInputDevice) FAudioInputDevice->Play();
    }
  } catch (const Exception& E) {
    try {
      // Both locks are given up first, then the data lock is taken again for the clean-up, so the
      // registry's inputs are not kept locked during it.
      LeaveLocks();
      TDataLockGuard L(this);
      FDeviceAquireErrored = true;
      Log::d(Format(u"TkvFeedResourceData.AquireDevices failed (%s: %s) - feed devices dropped",
                    {String(E.ClassName()), E.Message()}));
      // With the inputs gone, the next call finds them missing and acquires them afresh.
      FVideoInputDevice = nullptr;
      FAudioInputDevice = nullptr;
      FNeedFirstTexture = false;
      SetTexture(nullptr);
    } catch (...) {
    }
    return;
  } catch (...) {
    LeaveLocks();
    throw;
  }
  LeaveLocks();
}

void TkvFeedResourceData::PreparePlay(bool Force) {
  TDataLockGuard L(this);
  // Must be set before the call, since AquireDevices connects and plays only while it is true.
  FPlaying = true;
  AquireDevices(FVideoDeviceID, FAudioDeviceID, Force);
}

void TkvFeedResourceData::StopFeed() {
  TDataLockGuard L(this);
  // AquireDevices overwrites both fields with the empty IDs passed below, so the real ones are
  // saved here and put back at the end. A feed on device X ends with no input but still with ID X,
  // and PreparePlay can start it again.
  const String VideoID = FVideoDeviceID, AudioID = FAudioDeviceID;
  try {
    // Cleared first, so that AquireDevices skips its connecting stage and only lets go.
    FPlaying = false;
    AquireDevices(String(), String(), false);
    StopAnimation();
    SetTexture(nullptr);
  } catch (const Exception& E) {
    try {
      Log::d(Format(u"TkvFeedResourceData.StopFeed: %s: %s", {String(E.ClassName()), E.Message()}));
      FVideoInputDevice = nullptr;
      FAudioInputDevice = nullptr;
      StopAnimation();
      SetTexture(nullptr);
    } catch (...) {
    }
  }
  FVideoDeviceID = VideoID;
  FAudioDeviceID = AudioID;
}

void TkvFeedResourceData::DeviceLost() {
  // The reference is copied under the data lock, and the input is called after this function has
  // left it.
  if (Ref<IkvDeviceVideoInput> Input = VideoInput()) Input->DeviceLost();
  TkvShowResourceData::DeviceLost();
}

void TkvFeedResourceData::DeviceChanged() {
  if (Ref<IkvDeviceVideoInput> Input = VideoInput()) Input->DeviceChanged();
  TkvShowResourceData::DeviceChanged();
}

Ref<IkvTexture> TkvFeedResourceData::Texture() {
  TDataLockGuard L(this);
  // While the input plays, each call replaces the stored texture with the input's current one. An
  // input that has stopped playing leaves the last frame in place.
  if (VideoPlaying()) {
    SetTexture(FVideoInputDevice ? FVideoInputDevice->Texture() : nullptr);
  } else if (FVideoInputDevice && FNeedFirstTexture) {
    // Black until the device delivers its first frame.
    FNeedFirstTexture = false;
    std::unique_ptr<TkvBitmap> Black = TkvBitmap::CreateBitmap(btLocal, 5, 5);
    Black->Clear(TAlphaColor(0xFF000000));
    const Ref<IkvContext> C = Context();
    SetTexture(C ? C->CreateTexture(Black.get(), {rtTexture}, nullptr) : nullptr);
  }
  return TkvShowResourceData::Texture();
}

int32_t TkvFeedResourceData::Width() {
  TDataLockGuard L(this);
  int32_t W = TkvShowResourceData::Width();
  if (VideoPlaying()) {
    // The base's Texture is asked, not our own, so that measuring does not fetch a new frame.
    // Before a texture exists the input's properties give the width.
    const Ref<IkvTexture> T = TkvShowResourceData::Texture();
    W = T ? int32_t(T->GetWidth()) : FVideoInputDevice->VideoProps()->Width();
  } else if (TkvShowControllerBase* SC = ShowController()) {
    // Without a playing input the feed is as wide as the output, which is also the size the
    // placeholder is drawn in.
    W = SC->OutputWidth();
  }
  SetWidth(W);
  return W;
}

int32_t TkvFeedResourceData::Height() {
  TDataLockGuard L(this);
  int32_t H = TkvShowResourceData::Height();
  if (VideoPlaying()) {
    const Ref<IkvTexture> T = TkvShowResourceData::Texture();
    // Same order of sources as in Width: texture, input properties, output size, and the base's
    // value when there is no controller.
    H = T ? int32_t(T->GetHeight()) : FVideoInputDevice->VideoProps()->Height();
  } else if (TkvShowControllerBase* SC = ShowController()) {
    H = SC->OutputHeight();
  }
  SetHeight(H);
  return H;
}

uint32_t TkvFeedResourceData::HotDataHash() {
  TDataLockGuard L(this);
  // The usual start value of 32-bit FNV. Unlike the resource's data hash, this one covers the
  // audio device and the full property sets as they stand now.
  uint32_t Hash = 0x811C9DC5u;
  FNVHashUpdateResourceString(FVideoDeviceID, Hash);
  FVideoProps->UpdateHash(Hash, FResourceKnownFieldDominance);
  FNVHashUpdateResourceString(FAudioDeviceID, Hash);
  FAudioProps->UpdateHash(Hash);
  return Hash;
}

void TkvFeedResourceData::ShowPlaceholder(TkvSlideElement* Element) {
  TDataLockGuard L(this);
  TkvShowControllerBase* SC = ShowController();
  int32_t W = Width(), H = Height();
  if ((W == 0 || H == 0) && SC != nullptr) W = SC->OutputWidth(), H = SC->OutputHeight();
  // Without any usable size no picture is made and the earlier poster frame stays.
  if (W <= 0 || H <= 0) return;
  const bool FeedPresentation = IsFeedPresentation(Element);
  std::unique_ptr<TkvBitmap> Icon;
  // This type has no drawn icon of its own; the poster frame copied from the resource takes its
  // place. The copy is resized, so the stored picture keeps its size.
  if (FFeedType == 99) {
    Icon = TkvBitmap::CreateBitmap(btSafe);
    Icon->Assign(FPosterFrame.get());
    if (FeedPresentation && Icon->Width() > 0 && Icon->Height() > 0) {
      TRect R;
      FitSizeCentered(R, W, H, Icon->Width(), Icon->Height(), false, 2);
      Icon->Resize(R.Width(), R.Height());
    }
  } else if (FeedPresentation) {
    Icon = FeedTypeToBitmap(FFeedType, W, H, false);
  } else {
    // On an ordinary slide the icon is only a mark, a quarter of the height: 270 for a height of
    // 1080.
    Icon = FeedTypeToBitmap(FFeedType, 0, H / 4, false);
  }
  std::unique_ptr<TkvBitmap> Picture = TkvBitmap::CreateBitmap(btSafe, W, H);
  Picture->Clear(TAlphaColor(0xFF252525));
  const float Opacity = SC != nullptr && SC->FHideFeedIcon ? 0.75f : 1.0f;
  // In a feed presentation the icon is centred, otherwise it sits 12 pixels from the top and right
  // edges: with a width of 1920 and an icon 300 wide it starts at x = 1608. An empty icon leaves
  // the plain dark picture.
  if (Icon->Width() > 0 && Icon->Height() > 0) {
    if (FeedPresentation)
      BlendIcon(*Picture, *Icon, (W - Icon->Width()) / 2, (H - Icon->Height()) / 2, Opacity);
    else
      BlendIcon(*Picture, *Icon, W - 12 - Icon->Width(), 12, Opacity);
  }
  const Ref<IkvContext> C = Context();
  SetPosterFrameAndTexture(Picture.get(), C ? C->CreateTexture(Picture.get(), {rtTexture}, nullptr) : nullptr);
}

bool TkvFeedResourceData::Prepare(bool Flag, TkvSlideElement* Element, TkvShowResource* Resource) {
  (void)Resource;
  // A prepared feed has nothing to do while it may run live or its placeholder texture exists.
  // Flag forces the work, and the result tells whether any was done.
  if (Prepared() && !Flag && (ValidVideoType() || PosterFrameTexture())) return false;
  TkvShowControllerBase* SC = ShowController();
  // In the preview a feed presentation shows nothing in place of its device.
  const bool Placeholder = !(SC != nullptr && SC->DisplayMode() == dmPreview && IsFeedPresentation(Element));
  // After an earlier failure the devices are not tried again here; the flag is cleared by the next
  // AquireDevices, for example through UnPrepare.
  if (!ValidVideoType() || DeviceAquireErrored()) {
    if (Placeholder) {
      ShowPlaceholder(Element);
      SetUsePosterFrame(true);
    }
  } else {
    // The placeholder goes before the devices are opened, so it cannot stand in for a feed that is
    // about to run.
    SetPosterFrameTexture(nullptr);
    PreparePlay(true);
    // A device that is missing (or got no input) shows the placeholder as a failed one does.
    if ((DeviceAquireErrored() || !VideoInput()) && Placeholder) {
      ShowPlaceholder(Element);
      SetUsePosterFrame(true);
    }
  }
  // Set on every path, also when the devices failed, so a broken device is not opened again at
  // each prepare.
  SetPrepared(true);
  return true;
}

void TkvFeedResourceData::UnPrepare() {
  TkvShowResourceData::UnPrepare();
  // Gives the inputs back and, unless stopping itself fails, clears the error flag, so the next
  // Prepare tries the devices again.
  StopFeed();
}

void TkvFeedResourceData::PlayInputs() {
  // The inputs are taken under the data lock, played under the registry's input lock alone.
  Ref<IkvDeviceVideoInput> Video;
  Ref<IkvDeviceAudioInput> Audio;
  {
    TDataLockGuard L(this);
    Video = FVideoInputDevice;
    Audio = FAudioInputDevice;
  }
  const Ref<IkvDeviceRegistry> Registry = DeviceRegistry();
  if (Registry) Registry->LockInputs();
  try {
    // The volume is set before the inputs start, so the first sound already has the right level.
    VolumeChanged();
    if (Video) Video->Play();
    if (Audio) {
      Audio->Play();
      // Takes back the mute that Pause sets when it leaves the video running.
      Audio->SetPauseMute(false);
    }
  } catch (...) {
    if (Registry) Registry->UnLockInputs();
    throw;
  }
  if (Registry) Registry->UnLockInputs();
  StartAnimation();
}

void TkvFeedResourceData::Play(uint8_t Flags) {
  (void)Flags;
  // An unprepared feed, or one that may only show its placeholder, ignores the call.
  if (ValidVideoType() && Prepared()) PlayInputs();
}

void TkvFeedResourceData::Pause(uint8_t Flags) {
  if (!ValidVideoType() || !Prepared()) return;
  const Ref<IkvDeviceVideoInput> Video = VideoInput();
  if (!Video) return;
  // Either bit stops the picture and the animation. With neither, say Flags 0x01, the video runs
  // on and only the sound is muted. Without a video input nothing happens at all, not even to the
  // sound.
  if ((Flags & (0x08 | 0x10)) != 0) {
    Video->Pause();
    StopAnimation();
  } else if (const Ref<IkvDeviceAudioInput> Audio = AudioInput()) {
    Audio->SetPauseMute(true);
  }
}

void TkvFeedResourceData::VolumeChanged() {
  if (!ValidVideoType()) return;
  // Without an audio input the change is not lost, since PlayInputs calls this again before it
  // starts the sound.
  if (const Ref<IkvDeviceAudioInput> Audio = AudioInput()) Audio->SetVolume(VolumeMix());
}

bool TkvFeedResourceData::MouseDown(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor) {
  (void)Button, (void)Point, (void)Cursor;
  TkvShowControllerBase* SC = ShowController();
  if (SC == nullptr || SC->DisplayMode() != dmEdit || !Shift.Contains(ssDouble)) return false;
  // Has to come before PlayInputs: it sets FPlaying, and only then does ValidVideoType hold in
  // edit mode, which setting the volume depends on.
  PreparePlay(false);
  PlayInputs();
  return true;
}

// The counterpart of the double click in MouseDown: a feed started while editing stops when its
// element is hidden. Other display modes and the preview are left alone.
void TkvFeedResourceData::ElementHidden() {
  TkvShowControllerBase* SC = ShowController();
  if (SC == nullptr || SC->DisplayMode() != dmEdit || SC->PreviewMode()) return;
  if (!VideoPlaying() && !FeedRunning()) return;
  StopAnimation();
  StopFeed();
  // With FPlaying now off the feed is no longer valid for live video in edit mode, so the next
  // Prepare draws the placeholder again.
  SetPrepared(false);
  Invalidate();
}

void TkvFeedResourceData::HandleDeviceMessage(const Ref<IkvMsgHandleMsg>& Msg) {
  const int64_t Number = Msg->Msg();
  if (Number == InputPropsChangedMsg) {
    bool Held;
    {
      TDataLockGuard L(this);
      Held = FVideoInputDevice || FAudioInputDevice;
      // The input's real properties become the wanted ones without a change event; the event would
      // copy them straight back and mark them as changed, causing a needless reconnect.
      if (FVideoInputDevice) FVideoProps->AssignNoChange(FVideoInputDevice->Props());
      if (FAudioInputDevice) FAudioProps->AssignNoChange(FAudioInputDevice->Props());
    }
    // With both inputs gone the message is a late one from an input already dropped, and the
    // listeners are not told.
    if (!Held) return;
  } else if (Number == DevicesChangedMsg) {
    TDataLockGuard L(this);
    // Acquiring is tried again only when a wanted device is missing or an input reports its device
    // in use. AquireDevices then replaces just the inputs that are absent or invalid.
    if ((!FVideoDeviceID.empty() && !VideoDeviceFound()) || VideoDeviceInUse() ||
        (!FAudioDeviceID.empty() && !AudioDeviceFound()) || AudioDeviceInUse())
      AquireDevices(FVideoDeviceID, FAudioDeviceID, false);
  }
  // Sent after the data lock taken above has been left. Messages with other numbers come straight
  // here and are passed on unchanged.
  Notify(Number, Msg->wParam(), Msg->lParam());
}
