#include "KV.VideoPlayerWrapper.h"

#include "KV.Bitmap.h"
#include "System.SysUtils.h"

namespace {

constexpr float NoPlayerFramesPerSec = 16.666666f;

}  // namespace

TkvVideoPlayerWrapper::TkvVideoPlayerWrapper() = default;

TkvVideoPlayerWrapper::~TkvVideoPlayerWrapper() {
  FVideoPlayer2.reset();
  FContext = nullptr;
}

int64_t TkvVideoPlayerWrapper::ToPlayerTime(int64_t Value) {
  if (Value == -1) return -1;
  int64_t Q = Value / 10;
  int64_t R = Value % 10;
  if (R < 0) {
    R += 10;
    --Q;
  }
  if (R > 5 || (R == 5 && (Q & 1) != 0)) ++Q;
  return Q;
}

void TkvVideoPlayerWrapper::EnsurePlayer() {
  if (FVideoPlayer2) return;
  FVideoPlayer2 = std::make_unique<TkvFFmpegPlayer>();
  ApplySettings(*FVideoPlayer2);
}

void TkvVideoPlayerWrapper::ApplySettings(TkvFFmpegPlayer& Player) {
  Player.SetContext(FContext);
  Player.SetAlphaChannelMode(FAlphaChannelMode);
  Player.SetEndPos(ToPlayerTime(FEndPos));
  Player.SetStartPos(ToPlayerTime(FStartPos));
  Player.SetPausePos(ToPlayerTime(FPausePos));
  Player.SetPlayClipMode(FPlayClipMode);
  Player.SetRepeating(FRepeating);
  Player.SetVolume(FVolume);
  Player.SetLockMute(FLockMute);
  Player.SetOnGraphComplete(FOnGraphComplete);
}

bool TkvVideoPlayerWrapper::OpenFile(const String& FileName) {
  const String Ext = LowerCase(ExtractFileExt(FileName));
  if (Ext == u".midi" || Ext == u".mid") return false;
  EnsurePlayer();
  if (!FVideoPlayer2->OpenFileInfoOnly(FileName)) {
    FVideoPlayer2.reset();
    return false;
  }
  FvStreamType = FVideoPlayer2->VideoStreamType();
  FaStreamType = FVideoPlayer2->AudioStreamType();
  FaStreamProfile = FVideoPlayer2->AudioStreamProfile();
  // True only for a player that is ready: the first frame is prepared for that one alone.
  const bool Result = FVideoPlayer2->InitPlayerNoStart();
  if (Result) PrepareFirstFrame();
  return Result;
}

void TkvVideoPlayerWrapper::PrepareFirstFrame() {
  FWantingFirstFrame = false;
  switch (FPositionType) {
    case ptGotoStart: GotoStart(); break;
    case ptPosition: SetPosition(FLastPosition); break;
    case ptBookMark:  // no disc bookmarks reach a file player
    case ptNone: break;
  }
  FWantingFirstFrame = true;
  FVideoPlayer2->QueueFirstFrame();
}

void TkvVideoPlayerWrapper::ClearPositionRequest() {
  FLastPosition = -1;
  FLastGotoStart = false;
  FPositionType = ptNone;
}

void TkvVideoPlayerWrapper::Stop() {
  if (FVideoPlayer2) FVideoPlayer2->CloseFile();
}

void TkvVideoPlayerWrapper::SetContext(const Ref<IkvContext>& Value) {
  FContext = Value;
  if (FVideoPlayer2) FVideoPlayer2->SetContext(Value);
}

void TkvVideoPlayerWrapper::Play() {
  if (FVideoPlayer2) FVideoPlayer2->Play();
}

void TkvVideoPlayerWrapper::Pause(bool Flag) {
  if (!FVideoPlayer2) return;
  if (Flag)
    FVideoPlayer2->Pause();
  else
    FVideoPlayer2->Play();
}

void TkvVideoPlayerWrapper::ProgressStart() {
  if (FVideoPlayer2) FVideoPlayer2->ProgressStart();
}

void TkvVideoPlayerWrapper::ProgressEnd() {
  if (FVideoPlayer2) FVideoPlayer2->ProgressEnd();
}

bool TkvVideoPlayerWrapper::SeekStart(bool Rewinding, bool Grouped) {
  return FVideoPlayer2 && FVideoPlayer2->SeekStart(Rewinding, Grouped);
}

void TkvVideoPlayerWrapper::SeekEnd() {
  if (FVideoPlayer2) FVideoPlayer2->SeekEnd();
}

void TkvVideoPlayerWrapper::StepToNextFrame() {
  if (FVideoPlayer2) FVideoPlayer2->StepToNextFrame();
}

void TkvVideoPlayerWrapper::GotoStart() {
  if (FWantingFirstFrame && FLastGotoStart) return;
  ClearPositionRequest();
  FLastGotoStart = true;
  if (FVideoPlayer2)
    FVideoPlayer2->GotoStart();
  else
    FPositionType = ptGotoStart;
}

int64_t TkvVideoPlayerWrapper::Position() const { return FVideoPlayer2 ? FVideoPlayer2->Position() * 10 : 0; }

void TkvVideoPlayerWrapper::SetPosition(int64_t Value) {
  // The same request again before anyone took the first frame: it is under way already.
  if (FWantingFirstFrame && Value == FLastPosition) return;
  ClearPositionRequest();
  FLastPosition = Value;
  if (FVideoPlayer2)
    FVideoPlayer2->SetPosition(ToPlayerTime(Value));
  else
    FPositionType = ptPosition;
}

int32_t TkvVideoPlayerWrapper::TrySetPosition(int64_t Value) {
  SetPosition(Value);
  return 0;
}

bool TkvVideoPlayerWrapper::IsEOF() const { return FVideoPlayer2 && FVideoPlayer2->IsEOF(); }

void TkvVideoPlayerWrapper::SetEOF(bool Value) {
  if (FVideoPlayer2) FVideoPlayer2->SetEOF(Value);
}

void TkvVideoPlayerWrapper::SetAlphaChannelMode(TkvVideoAlphaChannelMode Value) {
  FAlphaChannelMode = Value;
  if (FVideoPlayer2) FVideoPlayer2->SetAlphaChannelMode(Value);
}

void TkvVideoPlayerWrapper::SetPlayClipMode(TkvVideoPlayerPlayClipMode Value) {
  FPlayClipMode = Value;
  FPlayClip = Value == TkvVideoPlayerPlayClipMode::On;
  if (FVideoPlayer2) FVideoPlayer2->SetPlayClipMode(Value);
}

void TkvVideoPlayerWrapper::SetPlayClip(bool Value) {
  SetPlayClipMode(Value ? TkvVideoPlayerPlayClipMode::On : TkvVideoPlayerPlayClipMode::Off);
}

void TkvVideoPlayerWrapper::SetStartPos(int64_t Value) {
  FStartPos = Value;
  if (FVideoPlayer2) FVideoPlayer2->SetStartPos(ToPlayerTime(Value));
}

void TkvVideoPlayerWrapper::SetEndPos(int64_t Value) {
  FEndPos = Value;
  if (FVideoPlayer2) FVideoPlayer2->SetEndPos(ToPlayerTime(Value));
}

void TkvVideoPlayerWrapper::SetPausePos(int64_t Value) {
  FPausePos = Value;
  if (FVideoPlayer2) FVideoPlayer2->SetPausePos(ToPlayerTime(Value));
}

void TkvVideoPlayerWrapper::SetRepeating(bool Value) {
  FRepeating = Value;
  if (FVideoPlayer2) FVideoPlayer2->SetRepeating(Value);
}

void TkvVideoPlayerWrapper::SetLockMute(bool Value) {
  FLockMute = Value;
  if (FVideoPlayer2) FVideoPlayer2->SetLockMute(Value);
}

void TkvVideoPlayerWrapper::SetVolume(int32_t Value) {
  FVolume = Value;
  if (FVideoPlayer2) FVideoPlayer2->SetVolume(Value);
}

void TkvVideoPlayerWrapper::SetOnGraphComplete(TOnGraphComplete Value) {
  FOnGraphComplete = std::move(Value);
  if (FVideoPlayer2) FVideoPlayer2->SetOnGraphComplete(FOnGraphComplete);
}

Ref<IkvTexture> TkvVideoPlayerWrapper::Texture() {
  FWantingFirstFrame = false;
  return FVideoPlayer2 ? FVideoPlayer2->Texture() : nullptr;
}

int32_t TkvVideoPlayerWrapper::FrameCounter() const { return FVideoPlayer2 ? FVideoPlayer2->FrameCounter() : 0; }
int32_t TkvVideoPlayerWrapper::VideoWidth() const { return FVideoPlayer2 ? FVideoPlayer2->VideoWidth() : 0; }
int32_t TkvVideoPlayerWrapper::VideoHeight() const { return FVideoPlayer2 ? FVideoPlayer2->VideoHeight() : 0; }

TPointF TkvVideoPlayerWrapper::VideoStretch() const {
  return FVideoPlayer2 ? FVideoPlayer2->VideoStretch() : TPointF(1.0f, 1.0f);
}

float TkvVideoPlayerWrapper::FramesPerSec() const {
  return FVideoPlayer2 ? FVideoPlayer2->FramesPerSec() : NoPlayerFramesPerSec;
}

bool TkvVideoPlayerWrapper::PreMultiplied() const { return !FVideoPlayer2 || FVideoPlayer2->PreMultiplied(); }

bool TkvVideoPlayerWrapper::UsingAlpha() const {
  return FAlphaChannelMode != acmAuto || (FVideoPlayer2 && FVideoPlayer2->UsingAlpha());
}

TkvVideoPlayerState TkvVideoPlayerWrapper::State() const {
  return FVideoPlayer2 ? FVideoPlayer2->State() : TkvVideoPlayerState::Stopped;
}

int64_t TkvVideoPlayerWrapper::FileDuration() const { return FVideoPlayer2 ? FVideoPlayer2->FileDuration() * 10 : 0; }

int64_t TkvVideoPlayerWrapper::Duration() const { return FVideoPlayer2 ? FVideoPlayer2->Duration() * 10 : 0; }

bool TkvVideoPlayerWrapper::GetCurrentBitmap(TkvBitmap* Bitmap, bool AlphaRasterize) {
  return FVideoPlayer2 && FVideoPlayer2->GetCurrentBitmap(Bitmap, AlphaRasterize);
}

Ref<IkvEventObj> TkvVideoPlayerWrapper::CreateOnFrameEvent() {
  return FVideoPlayer2 ? FVideoPlayer2->CreateOnFrameEvent() : nullptr;
}

void TkvVideoPlayerWrapper::AddOnFrameEvent(const Ref<IkvEventObj>& Event) {
  if (FVideoPlayer2) FVideoPlayer2->AddOnFrameEvent(Event);
}

void TkvVideoPlayerWrapper::RemOnFrameEvent(const Ref<IkvEventObj>& Event) {
  if (FVideoPlayer2) FVideoPlayer2->RemOnFrameEvent(Event);
}
