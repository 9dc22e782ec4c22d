/*
 * Keeps a media player's settings alive across the players it makes and drops, and passes calls on
 * to the current one. Setters store the value first and then pass it on, so a player made later by
 * an open starts with the same state through ApplySettings. Start, position and bookmark requests
 * share one slot: without a player the request waits there, and PrepareFirstFrame replays it once
 * the media is open. From then until Texture is called, a repeat of the same request is dropped.
 * Times are 100-ns units outside and microseconds inside, converted on each crossing.
 */
#include "KV.VideoPlayerWrapper.h"

#include <cstring>

#include "KV.Bitmap.h"
#include "System.SysUtils.h"

namespace {

constexpr float NoPlayerFramesPerSec = 16.666666f;

}  // namespace

TkvVideoPlayerWrapper::TkvVideoPlayerWrapper() : FDVDClipProps(std::make_unique<TkvDVDClipProps>()) {}

// Members are destroyed in reverse order of declaration, which would drop FContext before
// FVideoPlayer2. The explicit resets turn that round, so the wrapper still holds its context
// reference while the player shuts down.
TkvVideoPlayerWrapper::~TkvVideoPlayerWrapper() {
  FLastDVDBookMark.reset();
  FDVDClipProps.reset();
  FVideoPlayer2.reset();
  FContext = nullptr;
}

int64_t TkvVideoPlayerWrapper::ToPlayerTime(int64_t Value) {
  // Without this test the marker would be rounded like a time: -1 gives Q = -1 and R = 9, which
  // rounds up to 0, a real position.
  if (Value == -1) return -1;
  int64_t Q = Value / 10;
  int64_t R = Value % 10;
  // C++ division truncates toward zero, so a negative remainder is moved into 0..9 and the
  // quotient lowered to match. -25 gives Q = -2, R = -5, then Q = -3, R = 5.
  if (R < 0) {
    R += 10;
    --Q;
  }
  // An exact half goes to the even neighbour: 25 gives 2, 35 gives 4, and -25 (Q = -3, odd) gives
  // -2.
  if (R > 5 || (R == 5 && (Q & 1) != 0)) ++Q;
  return Q;
}

void TkvVideoPlayerWrapper::EnsurePlayer() {
  // An existing player needs no settings again, because the setters have already written through
  // to it.
  if (FVideoPlayer2) return;
  // The member is set before ApplySettings runs, since SetDVDBookMark tests it there: with no
  // player the clip's bookmark would be held instead of handed over.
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
  // The wrapper copies the clip only here, so an edit made later through DVDClipProps() is not
  // passed on to the player that already exists.
  Player.DVDClipProps()->Assign(*FDVDClipProps);
  // The clip's own bookmark reaches the new player directly (it is the player here already).
  if (FDVDClipProps->DVDClipBookMark()->Size() > 0) SetDVDBookMark(FDVDClipProps->DVDClipBookMark(), false);
  Player.SetVolume(FVolume);
  Player.SetLockMute(FLockMute);
  Player.SetOnGraphComplete(FOnGraphComplete);
  Player.SetOnDVDNewSegment(FOnDVDNewSegment);
  Player.SetOnDVDProhibitedUOPSChange(FOnDVDProhibitedUOPSChange);
}

bool TkvVideoPlayerWrapper::OpenFile(const String& FileName, TkvFirstFrameWait* Deferred) {
  const String Ext = LowerCase(ExtractFileExt(FileName));
  // Tested before EnsurePlayer, so a refused file neither makes a player nor disturbs an open one.
  // The extension is lower-cased first, so ".MID" is refused too.
  if (Ext == u".midi" || Ext == u".mid") return false;
  EnsurePlayer();
  if (!FVideoPlayer2->OpenFileInfoOnly(FileName)) {
    // The settings live in the wrapper's own fields, so nothing is lost here: the next open makes
    // a new player and applies them again.
    FVideoPlayer2.reset();
    // No player, no first frame on its way: a request made now is held for the next open.
    FWantingFirstFrame = false;
    return false;
  }
  // Read between the two steps of the open, so the types are recorded even when InitPlayerNoStart
  // then fails.
  FvStreamType = FVideoPlayer2->VideoStreamType();
  FaStreamType = FVideoPlayer2->AudioStreamType();
  FaStreamProfile = FVideoPlayer2->AudioStreamProfile();
  // True only for a player that is ready: the first frame is prepared for that one alone.
  const bool Result = FVideoPlayer2->InitPlayerNoStart();
  if (Result) PrepareFirstFrame(Deferred);
  return Result;
}

bool TkvVideoPlayerWrapper::OpenDVD(const String& Drive, TkvFirstFrameWait* Deferred) {
  EnsurePlayer();
  const bool Result = FVideoPlayer2->OpenDVDNoStart(Drive);
  if (Result) PrepareFirstFrame(Deferred);
  return Result;
}

void TkvVideoPlayerWrapper::PrepareFirstFrame(TkvFirstFrameWait* Deferred) {
  // Cleared before the replay, because the held request equals the stored one and the duplicate
  // tests in GotoStart and SetPosition would drop it. For example, SetPosition(50000000) without a
  // player is held; here it is called again with the same value and reaches the player as 5000000
  // microseconds.
  FWantingFirstFrame = false;
  // The replayed call clears FPositionType itself, so a request is used for one open only. The
  // arguments are passed by value and survive that clearing.
  switch (FPositionType) {
    case ptGotoStart: GotoStart(); break;
    case ptPosition: SetPosition(FLastPosition); break;
    case ptBookMark: SetDVDBookMark(FLastDVDBookMark.get(), FLastSetClipProps); break;
    case ptNone: break;
  }
  // Set only after the replay, and the frame is queued last, so the player has its position before
  // it is asked for the first picture.
  FWantingFirstFrame = true;
  FVideoPlayer2->QueueFirstFrame(Deferred);
}

// Every accepted request begins with this, so the latest one replaces the others whatever their
// kind. It also frees the held bookmark, which SetDVDBookMark has to allow for.
void TkvVideoPlayerWrapper::ClearPositionRequest() {
  FLastPosition = -1;
  FLastGotoStart = false;
  FLastDVDBookMark.reset();
  FPositionType = ptNone;
}

void TkvVideoPlayerWrapper::Stop() {
  // The player object and its settings stay, so the next open reuses it without ApplySettings.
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

void TkvVideoPlayerWrapper::PlayPrev() {
  if (FVideoPlayer2) FVideoPlayer2->PlayPrev();
}

void TkvVideoPlayerWrapper::PlayNext() {
  if (FVideoPlayer2) FVideoPlayer2->PlayNext();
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
  // Only a request without a player sets FPositionType. One given to a player is done with and is
  // not replayed at a later open.
  if (FVideoPlayer2)
    FVideoPlayer2->GotoStart();
  else
    FPositionType = ptGotoStart;
}

// The player counts whole microseconds, so a position comes back as a multiple of 10: 25 is sent
// as 2 and would read as 20.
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
  // The result is 0 in every case, including a request that was held or dropped as a duplicate.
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
  // Kept in step with the mode here; any mode other than On reads as false from PlayClip.
  FPlayClip = Value == TkvVideoPlayerPlayClipMode::On;
  if (FVideoPlayer2) FVideoPlayer2->SetPlayClipMode(Value);
}

void TkvVideoPlayerWrapper::SetPlayClip(bool Value) {
  SetPlayClipMode(Value ? TkvVideoPlayerPlayClipMode::On : TkvVideoPlayerPlayClipMode::Off);
}

void TkvVideoPlayerWrapper::SetStartPos(int64_t Value) {
  // Stored unrounded in 100-ns units, so StartPos returns exactly what was set; only the player's
  // copy is rounded. The end and pause positions work the same way.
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
  // The handler is moved into the field first and the player is given the field, since Value is
  // empty or unspecified after the move. The field also serves the next player.
  FOnGraphComplete = std::move(Value);
  if (FVideoPlayer2) FVideoPlayer2->SetOnGraphComplete(FOnGraphComplete);
}

void TkvVideoPlayerWrapper::SetOnDVDNewSegment(TkvDVDBookmarkNotify Value) {
  FOnDVDNewSegment = std::move(Value);
  if (FVideoPlayer2) FVideoPlayer2->SetOnDVDNewSegment(FOnDVDNewSegment);
}

void TkvVideoPlayerWrapper::SetOnDVDProhibitedUOPSChange(TkvDVDProhibitedUOPSChangeNotify Value) {
  FOnDVDProhibitedUOPSChange = std::move(Value);
  if (FVideoPlayer2) FVideoPlayer2->SetOnDVDProhibitedUOPSChange(FOnDVDProhibitedUOPSChange);
}

namespace {

// The same size and the same bytes.
bool SameBytes(TMemoryStream& A, TMemoryStream& B) {
  // Two empty streams match without calling memcmp, which needs valid pointers even for a length
  // of 0.
  return A.Size() == B.Size() && (A.Size() == 0 || std::memcmp(A.Memory(), B.Memory(), size_t(A.Size())) == 0);
}

}  // namespace

std::unique_ptr<TMemoryStream> TkvVideoPlayerWrapper::GetDVDBookMark() {
  // Reports where the player is, not a bookmark still held for the next open.
  return FVideoPlayer2 ? FVideoPlayer2->GetDVDBookMarkStream() : nullptr;
}

bool TkvVideoPlayerWrapper::SetDVDBookMark(TMemoryStream* Stream, bool SetClipProps) {
  if (!Stream) return false;
  TMemoryStream* const Held = FLastDVDBookMark.get();
  // The same bookmark again before anyone took the first frame: it is under way already.
  if (FWantingFirstFrame && Held && Held != Stream && SameBytes(*Held, *Stream)) return false;
  // An empty stream is accepted only when it replaces a held bookmark that has content. A refusal
  // leaves the held request as it was.
  if (Stream->Size() == 0 && (!Held || Held->Size() == 0)) return false;
  if (Stream == Held) {
    // Replayed from the held request: it stays held while the request is cleared.
    std::unique_ptr<TMemoryStream> Keep = std::move(FLastDVDBookMark);
    // FLastDVDBookMark is empty at this point, so clearing frees nothing. Otherwise Stream, which
    // is the same object, would be destroyed before its use below.
    ClearPositionRequest();
    FLastDVDBookMark = std::move(Keep);
  } else {
    ClearPositionRequest();
    // The wrapper keeps its own copy, so a held request does not depend on the caller's stream
    // living until the open.
    FLastDVDBookMark = std::make_unique<TMemoryStream>();
    FLastDVDBookMark->LoadFromStream(*Stream);
  }
  FLastSetClipProps = SetClipProps;
  if (FVideoPlayer2) {
    // Copying or an earlier use may have left the position elsewhere; the player is handed the
    // stream at its first byte.
    FLastDVDBookMark->SetPosition(0);
    return FVideoPlayer2->SetDVDBookMarkStream(FLastDVDBookMark.get(), SetClipProps);
  }
  FPositionType = ptBookMark;
  return false;
}

Ref<IkvTexture> TkvVideoPlayerWrapper::Texture() {
  // Asking for the texture ends the wait for the first frame, even if none is returned. After this
  // an identical seek is passed to the player again.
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
  // Any explicit alpha mode counts as using alpha, even without a player; only acmAuto leaves the
  // answer to the player.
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
  // Events are not kept like the settings: without a player none is made or added, and a player
  // made later is not given earlier ones.
  return FVideoPlayer2 ? FVideoPlayer2->CreateOnFrameEvent() : nullptr;
}

void TkvVideoPlayerWrapper::AddOnFrameEvent(const Ref<IkvEventObj>& Event) {
  if (FVideoPlayer2) FVideoPlayer2->AddOnFrameEvent(Event);
}

void TkvVideoPlayerWrapper::RemOnFrameEvent(const Ref<IkvEventObj>& Event) {
  if (FVideoPlayer2) FVideoPlayer2->RemOnFrameEvent(Event);
}

Ref<IkvSubpictureTexture> TkvVideoPlayerWrapper::SubPicTexture() const {
  return FVideoPlayer2 ? FVideoPlayer2->SubpicTexture().Get() : nullptr;
}

// The title and chapter are those of the picture on screen: the navigation machine reads ahead of
// it, seconds into the next chapter at times.
int32_t TkvVideoPlayerWrapper::DVDTitle() const {
  int32_t Title = 0, Chapter = 0;
  return FVideoPlayer2 && FVideoPlayer2->GetShownDVDTitleInfo(Title, Chapter) ? Title : 0;
}

void TkvVideoPlayerWrapper::SetDVDTitle(int32_t Value) { DVDSetTitle(Value); }

int32_t TkvVideoPlayerWrapper::DVDChapter() const {
  int32_t Title = 0, Chapter = 0;
  return FVideoPlayer2 && FVideoPlayer2->GetShownDVDTitleInfo(Title, Chapter) ? Chapter : 0;
}

void TkvVideoPlayerWrapper::SetDVDChapter(int32_t Value) {
  if (IkvDVDPlayer* DVD = DVDPlayer()) DVD->DVDSetChapter(Value);
}

int32_t TkvVideoPlayerWrapper::DVDAngle() const {
  IkvDVDInfo* Info = DVDInfo();
  return Info ? Info->GetCurrentAngle() : 0;
}

void TkvVideoPlayerWrapper::SetDVDAngle(int32_t Value) {
  if (IkvDVDPlayer* DVD = DVDPlayer()) DVD->DVDSetAngle(Value);
}

int32_t TkvVideoPlayerWrapper::DVDAudio() const {
  int32_t Active = 0, Count = 0;
  IkvDVDInfo* Info = DVDInfo();
  // 0 is also the number of the first track, so it does not tell a caller whether a DVD is
  // present. DVDSubPicture behaves alike.
  return Info && Info->GetAudioTrack(Active, Count) ? Active : 0;
}

void TkvVideoPlayerWrapper::SetDVDAudio(int32_t Value) {
  if (IkvDVDPlayer* DVD = DVDPlayer()) DVD->SetDVDAudioByTrack(Value);
}

int32_t TkvVideoPlayerWrapper::DVDSubPicture() const {
  int32_t Active = 0, Count = 0;
  IkvDVDInfo* Info = DVDInfo();
  return Info && Info->GetSubPicTrack(Active, Count) ? Active : 0;
}

void TkvVideoPlayerWrapper::SetDVDSubPicture(int32_t Value) {
  if (IkvDVDPlayer* DVD = DVDPlayer()) DVD->SetDVDSubpictureByTrack(Value);
}

int32_t TkvVideoPlayerWrapper::DVDNumTitles() const {
  int32_t Count = 0;
  IkvDVDInfo* Info = DVDInfo();
  return Info && Info->GetTitleCount(Count) ? Count : 0;
}

int32_t TkvVideoPlayerWrapper::DVDNumChapters() const {
  int32_t Title = 0, Chapter = 0, Count = 0;
  IkvDVDInfo* Info = DVDInfo();
  // A non-null Info implies a player, because DVDInfo returns null without one, so the player is
  // used here without its own test. The count is for the title shown, matching DVDTitle.
  if (!Info || !FVideoPlayer2->GetShownDVDTitleInfo(Title, Chapter)) return 0;
  return Info->GetTitleChapterCount(Title, Count) ? Count : 0;
}

bool TkvVideoPlayerWrapper::DVDSetTitle(int32_t Title) {
  IkvDVDPlayer* DVD = DVDPlayer();
  return DVD && DVD->DVDSetTitle(Title);
}

bool TkvVideoPlayerWrapper::KeyDown(uint16_t& Key, TShiftState Shift) {
  // Without a player the call stops at the first test and Key keeps its value; the mouse methods
  // leave Cursor alone in the same way.
  return FVideoPlayer2 && FVideoPlayer2->KeyDown(Key, Shift);
}

bool TkvVideoPlayerWrapper::MouseDown(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor) {
  return FVideoPlayer2 && FVideoPlayer2->MouseDown(Button, Shift, Point, Cursor);
}

bool TkvVideoPlayerWrapper::MouseMove(TShiftState Shift, TPointF Point, TCursor& Cursor) {
  return FVideoPlayer2 && FVideoPlayer2->MouseMove(Shift, Point, Cursor);
}

bool TkvVideoPlayerWrapper::MouseUp(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor) {
  return FVideoPlayer2 && FVideoPlayer2->MouseUp(Button, Shift, Point, Cursor);
}
