// A build video (a recorded run of slides) and the control element that steps through it: the
// control holds when each slide and build begins inside the video and drives the build video's
// player one build or transition at a time.
#pragma once

#include <functional>
#include <vector>

#include "LM.SlideElementVideo.h"

class TkvBuildVideoResource : public TkvVideoResource {
 public:
  // Of type rtBuildVideo.
  TkvBuildVideoResource();
  // Build-video data for the controller of this resource (nil without one), with ADataHash.
  TkvShowResourceData* CreateResourceData(uint32_t ADataHash) override;
};

// A video's data that never loops, whatever its resource asks.
class TkvBuildVideoResourceData : public TkvVideoResourceData {
 public:
  using TkvVideoResourceData::TkvVideoResourceData;
  // The player is told false whatever Value is.
  void SetRepeating(bool Value) override;
  // As a video's, the repeat flag left false.
  using TkvVideoResourceData::Assign;
  void Assign(TkvShowResourceData* Src) override;
  void Assign(TkvShowResource* Src) override;
};

// When a slide and its builds begin inside the video; milliseconds from the video's start.
struct TkvOOXPresVideoSlideTiming {
  int64_t SlideStart = 0;    // the slide's transition begins
  int64_t SlideNext = 0;     // the next slide begins
  int64_t ContentStart = 0;  // the slide's transition has ended
  std::vector<int64_t> BuildPoints;
  bool AutoAdvance = false;  // the slide advances by itself
};

using TkvPresTimingsFromJSONMethod = std::function<std::vector<TkvOOXPresVideoSlideTiming>(const String& JSON)>;

class TkvBuildVideoControlResource : public TkvShowResource {
 public:
  // Of type rtBuildVideoControl.
  TkvBuildVideoControlResource();

  // The reader of the timing JSON, registered by the slide-show import; without one a control
  // has no records.
  static void SetPresTimingsFromJSON(TkvPresTimingsFromJSONMethod Method);
  static std::vector<TkvOOXPresVideoSlideTiming> PresTimingsFromJSON(const String& JSON);

  // Under the resource lock.
  String TimingDataJSON();
  void SetTimingDataJSON(const String& Value);
  String VideoFileHash();
  void SetVideoFileHash(const String& Value);

  using TkvShowResource::Assign;
  using TkvShowResource::AssignTo;
  // With both locked: the base part, the JSON and the hash.
  void Assign(TkvShowResource* Src) override;
  // Presentation rows only: the base part, then "build_data" and "video_file_hash" of the
  // second row set.
  void Assign(TlmFileMgr* FileMgr, const std::vector<TkvDataSet*>& Src, bool MediaData, TkvSQLiteDB* DB,
              const String& MediaPath, const String& MediaPathAlt) override;
  void AssignTo(const std::vector<TkvDataSet*>& Dest, bool MediaData, TkvSQLiteDB* DB,
                TkvElementPainter* Painter) override;
  // A control data owned by the controller's resource-data list, assigned from this resource;
  // nil without a controller.
  TkvShowResourceData* CreateResourceData(uint32_t ADataHash) override;

 private:
  // Guarded by the resource lock.
  String FTimingDataJSON;
  String FVideoFileHash;
};

// The run-time half: the timing records, the current slide (1-based, 0 before any) and build
// (0 = the slide's start, k = after the k-th build), and the steps that move both and the build
// video's player. Every step runs under the data lock; without a live build video the numbers
// move all the same.
class TkvBuildVideoControlResourceData : public TkvShowResourceData {
 public:
  using TkvShowResourceData::TkvShowResourceData;

  std::vector<TkvOOXPresVideoSlideTiming> TimingData();
  void SetTimingData(std::vector<TkvOOXPresVideoSlideTiming> Value);
  String VideoFileHash();
  int32_t CurrentSlide();
  int32_t CurrentBuild();
  // Another slide than the current one goes to its start, without telling the presentation.
  void SetCurrentSlide(int32_t Value);
  // The next build of this slide, else the start of the next slide; nothing at the very end.
  void NextBuild();
  // The previous build of this slide, else the last build of the previous slide; at the start
  // of the first slide its start again.
  void PrevBuild();
  // A slide outside the records changes nothing; a build above the slide's build points reads
  // as its last one. Notify: a slide change reaches the presentation. Forward: the step plays
  // from its start (stepping back on a slide that does not advance by itself shows the end of
  // the build, paused).
  void GoToBuild(int32_t Slide, int32_t Build, bool Notify, bool Forward);
  // The player of the live build video on the element's slide, or nil.
  TkvVideoPlayerWrapper* LiveVideoPlayer();
  // The element's presentation, when it is the controller's current one, shows the current
  // slide.
  void SyncPresentationSlide();

  bool Prepare(bool Flag, TkvSlideElement* Element, TkvShowResource* Resource) override;
  bool Paused() { return false; }

  using TkvShowResourceData::Assign;
  // With both locked: the base part, the records and the hash.
  void Assign(TkvShowResourceData* Src) override;
  // With both locked: the base part, the records read from the resource's JSON and the hash.
  void Assign(TkvShowResource* Src) override;

 private:
  // Guarded by the data lock.
  std::vector<TkvOOXPresVideoSlideTiming> FTimingData;
  String FVideoFileHash;
  int32_t FCurrentSlideNum = 0;
  int32_t FCurrentBuildNum = 0;
  bool FLoaded = false;
  TkvSlideElement* FElement = nullptr;
};
