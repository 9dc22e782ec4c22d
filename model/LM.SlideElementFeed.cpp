#include "LM.SlideElementFeed.h"

TkvFeedResource::TkvFeedResource() { SetResourceType(rtFeed); }

namespace {

// One field read or written under the resource's lock.
template <class T>
T Locked(TkvShowResource* R, const T& Field) {
  R->Lock();
  T Result = Field;
  R->UnLock();
  return Result;
}

template <class T>
void StoreLocked(TkvShowResource* R, T& Field, const T& Value) {
  R->Lock();
  Field = Value;
  R->UnLock();
}

}  // namespace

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
