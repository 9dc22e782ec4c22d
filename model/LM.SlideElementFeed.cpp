#include "LM.SlideElementFeed.h"

#include "KV.PolygonWrap.h"

TkvFeedResource::TkvFeedResource()
    : FVideoProps(std::make_unique<TkvDeviceVideoProps>()), FAudioProps(std::make_unique<TkvDeviceAudioProps>()) {
  SetResourceType(rtFeed);
  FVideoProps->SetOnChange([this](TObject*) { ResourceChanged(); });
  FAudioProps->SetOnChange([this](TObject*) { ResourceChanged(); });
}

// The sets are unbound first: a change raised while they go must not reach a resource that
// is half destroyed.
TkvFeedResource::~TkvFeedResource() {
  FVideoProps->SetOnChange(nullptr);
  FAudioProps->SetOnChange(nullptr);
}

void TkvFeedResource::ResourceChanged() {
  Lock();
  SetPrepared(false);
  InvalidateResourceHash();
  InvalidateDataHash();
  UnLock();
}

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
  FNVHashUpdateResourceString(FVideoDeviceID, Hash);
  HashInt32(FVideoProps->ConnectionID(), Hash);
  HashInt32(FAudioProps->ConnectionID(), Hash);
}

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
