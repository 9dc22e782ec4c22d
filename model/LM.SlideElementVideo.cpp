#include "LM.SlideElementVideo.h"

TkvVideoResource::TkvVideoResource() { SetResourceType(rtVideo); }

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

int32_t TkvVideoResource::Width() {
  Lock();
  const int32_t Result = FAlphaChannelMode == acmSideBySide ? TkvImageResource::Width() / 2 : TkvImageResource::Width();
  UnLock();
  return Result;
}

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
