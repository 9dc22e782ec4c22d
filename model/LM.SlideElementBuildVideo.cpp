/*
 * Steps through a presentation that has been rendered as one video, using a table of slide and
 * build times. The control resource stores that table as JSON with a file hash; its run-time data
 * parses the JSON and keeps the current slide and build. NextBuild, PrevBuild and SetCurrentSlide
 * all lead to GoToBuild, which works out times and steers the player found on the live build video
 * element. The JSON reader has to be installed before control data is assigned from a resource,
 * otherwise the table is empty and navigation does nothing.
 */
#include "LM.SlideElementBuildVideo.h"

#include <mutex>

#include "KV.DataSet.h"
#include "LM.ShowControllerBase.h"

TkvBuildVideoResource::TkvBuildVideoResource() { SetResourceType(rtBuildVideo); }

TkvShowResourceData* TkvBuildVideoResource::CreateResourceData(uint32_t ADataHash) {
  TkvShowControllerBase* Controller = ShowController();
  if (Controller == nullptr) return nullptr;
  auto* Data = new TkvBuildVideoResourceData(Controller->ResourceDataList());
  Data->SetDataHash(ADataHash);
  Data->Assign(this);
  return Data;
}

// ---------------------------------------------------------------------------
// TkvBuildVideoResourceData
// ---------------------------------------------------------------------------

void TkvBuildVideoResourceData::SetRepeating(bool Value) {
  (void)Value;
  // The requested value is ignored: a looping video would not fit a timeline that is stepped by
  // position.
  TkvVideoResourceData::SetRepeating(false);
}

void TkvBuildVideoResourceData::Assign(TkvShowResourceData* Src) {
  TkvVideoResourceData::Assign(Src);
  // Applied after the base copy, so whatever repeat setting that copy leaves is switched off.
  SetRepeating(false);
}

void TkvBuildVideoResourceData::Assign(TkvShowResource* Src) {
  TkvVideoResourceData::Assign(Src);
  SetRepeating(false);
}

// ---------------------------------------------------------------------------
// TkvBuildVideoControlResource
// ---------------------------------------------------------------------------

namespace {

// A function-local static is built on first use, so the reader can be installed even during
// start-up of other static objects.
std::mutex& TimingsReaderLock() {
  static std::mutex L;
  return L;
}

TkvPresTimingsFromJSONMethod& TimingsReader() {
  static TkvPresTimingsFromJSONMethod M;
  return M;
}

// Holds a data's lock for a scope.
class TControlDataLock {
 public:
  // Methods holding this lock call others that take it again, as NextBuild does with GoToBuild, so
  // the data's lock must be re-entrant.
  explicit TControlDataLock(TkvShowResourceData* D) : FData(D) { FData->Lock(); }
  ~TControlDataLock() { FData->UnLock(); }
  TControlDataLock(const TControlDataLock&) = delete;
  TControlDataLock& operator=(const TControlDataLock&) = delete;

 private:
  TkvShowResourceData* FData;
};

// Milliseconds to the player's 100-ns units.
constexpr int64_t PlayerTime(int64_t Ms) { return Ms * 10000; }

}  // namespace

TkvBuildVideoControlResource::TkvBuildVideoControlResource() { SetResourceType(rtBuildVideoControl); }

void TkvBuildVideoControlResource::SetPresTimingsFromJSON(TkvPresTimingsFromJSONMethod Method) {
  std::lock_guard L(TimingsReaderLock());
  TimingsReader() = std::move(Method);
}

std::vector<TkvOOXPresVideoSlideTiming> TkvBuildVideoControlResource::PresTimingsFromJSON(const String& JSON) {
  TkvPresTimingsFromJSONMethod Method;
  {
    std::lock_guard L(TimingsReaderLock());
    // The reader is copied under the lock and called outside it, so a long parse does not block
    // others and the reader may itself install a replacement without deadlock.
    Method = TimingsReader();
  }
  return Method ? Method(JSON) : std::vector<TkvOOXPresVideoSlideTiming>{};
}

String TkvBuildVideoControlResource::TimingDataJSON() { return Locked(this, FTimingDataJSON); }
void TkvBuildVideoControlResource::SetTimingDataJSON(const String& Value) { StoreLocked(this, FTimingDataJSON, Value); }
String TkvBuildVideoControlResource::VideoFileHash() { return Locked(this, FVideoFileHash); }
void TkvBuildVideoControlResource::SetVideoFileHash(const String& Value) { StoreLocked(this, FVideoFileHash, Value); }

void TkvBuildVideoControlResource::Assign(TkvShowResource* Src) {
  if (Src == nullptr) return;
  // Both objects stay locked during the copy, so the JSON and the hash arrive as a matching pair.
  // A source of another resource type supplies just the base fields.
  LockTwo([this] { return TryLock(); }, [this] { UnLock(); }, [Src] { return Src->TryLock(); });
  TkvShowResource::Assign(Src);
  if (auto* Control = dynamic_cast<TkvBuildVideoControlResource*>(Src)) {
    FTimingDataJSON = Control->FTimingDataJSON;
    FVideoFileHash = Control->FVideoFileHash;
  }
  UnLock();
  Src->UnLock();
}

void TkvBuildVideoControlResource::Assign(TlmFileMgr* FileMgr, const std::vector<TkvDataSet*>& Src, bool MediaData,
                                          TkvSQLiteDB* DB, const String& MediaPath, const String& MediaPathAlt) {
  if (MediaData) return;
  Lock();
  try {
    TkvDataSet* Row = ResourceRowSet(Src, 1);
    TkvShowResource::Assign(FileMgr, Src, MediaData, DB, MediaPath, MediaPathAlt);
    // These field names must match the ones AssignTo writes, or saved timings will not be read
    // back.
    FTimingDataJSON = ResourceFieldText(Row, u"build_data");
    FVideoFileHash = ResourceFieldText(Row, u"video_file_hash");
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
}

void TkvBuildVideoControlResource::AssignTo(const std::vector<TkvDataSet*>& Dest, bool MediaData, TkvSQLiteDB* DB,
                                            TkvElementPainter* Painter) {
  if (MediaData) return;
  Lock();
  try {
    TkvDataSet* Row = ResourceRowSet(Dest, 1);
    TkvShowResource::AssignTo(Dest, MediaData, DB, Painter);
    Row->AddField(u"build_data", dtStr)->SetAsString(FTimingDataJSON);
    Row->AddField(u"video_file_hash", dtStr)->SetAsString(FVideoFileHash);
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
}

TkvShowResourceData* TkvBuildVideoControlResource::CreateResourceData(uint32_t ADataHash) {
  TkvShowControllerBase* Controller = ShowController();
  if (Controller == nullptr) return nullptr;
  auto* Data = new TkvBuildVideoControlResourceData(Controller->ResourceDataList());
  Data->SetDataHash(ADataHash);
  // This parses the timing JSON straight away, so a reader installed later does not affect data
  // already created.
  Data->Assign(this);
  return Data;
}

// ---------------------------------------------------------------------------
// TkvBuildVideoControlResourceData
// ---------------------------------------------------------------------------

std::vector<TkvOOXPresVideoSlideTiming> TkvBuildVideoControlResourceData::TimingData() {
  TControlDataLock L(this);
  return FTimingData;
}

// The current slide and build are left as they were, even if the new table is shorter; the
// navigation methods check the range again.
void TkvBuildVideoControlResourceData::SetTimingData(std::vector<TkvOOXPresVideoSlideTiming> Value) {
  TControlDataLock L(this);
  FTimingData = std::move(Value);
  FLoaded = true;
}

String TkvBuildVideoControlResourceData::VideoFileHash() {
  TControlDataLock L(this);
  return FVideoFileHash;
}

int32_t TkvBuildVideoControlResourceData::CurrentSlide() {
  TControlDataLock L(this);
  return FCurrentSlideNum;
}

int32_t TkvBuildVideoControlResourceData::CurrentBuild() {
  TControlDataLock L(this);
  return FCurrentBuildNum;
}

void TkvBuildVideoControlResourceData::SetCurrentSlide(int32_t Value) {
  TControlDataLock L(this);
  // Notify is false, so a presentation that sets the slide here is not told to change slide in
  // return.
  if (Value != FCurrentSlideNum) GoToBuild(Value, 0, false, false);
}

void TkvBuildVideoControlResourceData::NextBuild() {
  TControlDataLock L(this);
  const int32_t Slides = int32_t(FTimingData.size());
  if (FCurrentSlideNum < 1 || FCurrentSlideNum > Slides) return;
  const int32_t Next = FCurrentBuildNum + 1;
  // With two build points, build 2 is the last: Next is 3, so the step goes to build 0 of the
  // following slide. On the last slide nothing happens.
  if (int32_t(FTimingData[FCurrentSlideNum - 1].BuildPoints.size()) < Next) {
    if (FCurrentSlideNum < Slides) GoToBuild(FCurrentSlideNum + 1, 0, true, true);
  } else {
    GoToBuild(FCurrentSlideNum, Next, true, true);
  }
}

void TkvBuildVideoControlResourceData::PrevBuild() {
  TControlDataLock L(this);
  const int32_t Slides = int32_t(FTimingData.size());
  if (FCurrentSlideNum < 1 || FCurrentSlideNum > Slides) return;
  const int32_t Previous = FCurrentBuildNum - 1;
  // Stepping back from build 0 of slide 3 lands on the last build of slide 2, whose table index is
  // 1. From build 0 of slide 1, that same build is entered again.
  if (Previous >= 0)
    GoToBuild(FCurrentSlideNum, Previous, true, false);
  else if (FCurrentSlideNum > 1)
    GoToBuild(FCurrentSlideNum - 1, int32_t(FTimingData[FCurrentSlideNum - 2].BuildPoints.size()), true, false);
  else
    GoToBuild(1, 0, true, false);
}

// Slides count from 1, and build 0 is the state before the first build point. The numbers are
// updated before a player is looked for, so navigation keeps its place without one.
void TkvBuildVideoControlResourceData::GoToBuild(int32_t Slide, int32_t Build, bool Notify, bool Forward) {
  TControlDataLock L(this);
  if (Slide < 1 || Slide > int32_t(FTimingData.size())) return;
  const TkvOOXPresVideoSlideTiming& T = FTimingData[Slide - 1];
  const int32_t N = int32_t(T.BuildPoints.size());
  // A build past the slide's last one (a record shorter than the step that produced the
  // number) is its last one: the array is never read past its end.
  if (Build > N) Build = N;
  if (Build < 0) Build = 0;
  const int32_t OldSlide = FCurrentSlideNum;
  FCurrentSlideNum = Slide;
  FCurrentBuildNum = Build;
  // S is where the step starts and P where it pauses, both in milliseconds. With build points
  // 13000 and 15000 and SlideNext 18000, build 1 has S 13000 and P 14950, while build 2 has S
  // 15000 and P 17950. Stopping 50 ms early keeps the next build from starting.
  int64_t S;
  if (Build > 0)
    S = T.BuildPoints[Build - 1];
  else
    S = Slide == 1 || Forward || T.AutoAdvance ? T.SlideStart : T.ContentStart;
  const int64_t P = (Build < N ? T.BuildPoints[Build] : T.SlideNext) - 50;

  TkvVideoPlayerWrapper* Player = LiveVideoPlayer();
  // Read before the presentation is told of the new slide, so it describes the player as this step
  // found it.
  const bool WasPaused = Player != nullptr && Player->State() == TkvVideoPlayerState::Paused;
  if (Notify && Slide != OldSlide) SyncPresentationSlide();
  if (Player == nullptr) return;
  Player->SetRepeating(false);
  if (T.AutoAdvance && !Forward && Slide > 1) {
    Player->SetPausePos(PlayerTime(P));
    Player->Play();
  } else if (Forward || Slide == 1) {
    Player->SetPausePos(PlayerTime(P));
    // The previous step of a slide pauses 50 ms before S, which the 100 ms tolerance covers: a
    // player paused at 12950 plays on into a step starting at 13000 without a seek.
    const int64_t Pos = Player->Position();
    // Already waiting inside this step: playing on from there shows no jump.
    if (!(WasPaused && Pos >= PlayerTime(S - 100) && Pos <= PlayerTime(P))) Player->SetPosition(PlayerTime(S));
    Player->Play();
  } else {
    // Going back shows the step as a still picture in its finished state, held at P just before
    // the next build would begin.
    Player->SetPausePos(-1);
    Player->Pause(true);
    Player->SetPosition(PlayerTime(P));
  }
}

// The player is looked up afresh on each call rather than kept, and a gap anywhere in the chain
// gives null, which GoToBuild accepts.
TkvVideoPlayerWrapper* TkvBuildVideoControlResourceData::LiveVideoPlayer() {
  TControlDataLock L(this);
  TkvSlide* Slide = FElement != nullptr ? FElement->Slide() : nullptr;
  TkvSlideElement* Video = Slide != nullptr ? Slide->GetLiveBuildVideoElement() : nullptr;
  TkvElementPainter* Painter = Video != nullptr ? Video->ForegroundPainter() : nullptr;
  auto* Data = Painter != nullptr ? dynamic_cast<TkvBuildVideoResourceData*>(Painter->ResourceData()) : nullptr;
  return Data != nullptr ? Data->VideoPlayer() : nullptr;
}

void TkvBuildVideoControlResourceData::SyncPresentationSlide() {
  TControlDataLock L(this);
  TkvPresentation* P = FElement != nullptr ? FElement->Presentation() : nullptr;
  // Other presentations may hold control data too, so the slide number is passed on just for the
  // current one.
  if (P != nullptr && P->IsCurrentPresentation()) P->SetCurrentSlideNum(FCurrentSlideNum);
}

bool TkvBuildVideoControlResourceData::Prepare(bool Flag, TkvSlideElement* Element, TkvShowResource* Resource) {
  const bool Result = TkvShowResourceData::Prepare(Flag, Element, Resource);
  TControlDataLock L(this);
  // LiveVideoPlayer and SyncPresentationSlide start from this element; until it is set they find
  // no player and notify nobody.
  FElement = Element;
  return Result;
}

void TkvBuildVideoControlResourceData::Assign(TkvShowResourceData* Src) {
  if (Src == nullptr) return;
  TkvShowResourceData::Assign(Src);
  auto* Control = dynamic_cast<TkvBuildVideoControlResourceData*>(Src);
  // Copying from itself stops here, before the two-object lock. Element, current slide and current
  // build are not copied below, so the target keeps its own position.
  if (Control == nullptr || Control == this) return;
  LockTwo([this] { return TryLock(); }, [this] { UnLock(); }, [Control] { return Control->TryLock(); });
  FTimingData = Control->FTimingData;
  FVideoFileHash = Control->FVideoFileHash;
  FLoaded = Control->FLoaded;
  UnLock();
  Control->UnLock();
}

void TkvBuildVideoControlResourceData::Assign(TkvShowResource* Src) {
  if (Src == nullptr) return;
  TkvShowResourceData::Assign(Src);
  auto* Control = dynamic_cast<TkvBuildVideoControlResource*>(Src);
  if (Control == nullptr) return;
  // Read through the resource's getters (each under its lock), stored under this one.
  std::vector<TkvOOXPresVideoSlideTiming> Records =
      TkvBuildVideoControlResource::PresTimingsFromJSON(Control->TimingDataJSON());
  const String Hash = Control->VideoFileHash();
  TControlDataLock L(this);
  FTimingData = std::move(Records);
  FVideoFileHash = Hash;
  // Set even when parsing gave no records; GoToBuild then rejects every slide number.
  FLoaded = true;
}
