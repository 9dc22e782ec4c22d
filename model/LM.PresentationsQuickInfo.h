// The schedule's summaries of the presentations and slides it holds: titles, text, revisions,
// slide-show file facts and playback settings, so that the schedule can answer questions about
// an item without loading it. The list is guarded by its own re-entrant lock and may be used
// from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "KV.CriticalSection.h"
#include "LM.PresentationsTypes.h"
#include "System.h"

class TkvPresentation;
class TkvSlide;

class TkvPresentationsQuickInfo {
 public:
  TkvPresentationsQuickInfo() = default;
  // A copy of every field.
  TkvPresentationsQuickInfo(const TkvPresentationsQuickInfo& Src) = default;
  TkvPresentationsQuickInfo& operator=(const TkvPresentationsQuickInfo& Src) = default;
  // The summary of the presentation (under its lock), or of the slide (under the slide's lock).
  explicit TkvPresentationsQuickInfo(TkvPresentation* Src);
  explicit TkvPresentationsQuickInfo(TkvSlide* Src);

  // Refresh the summary in place; the slide-only fields stay when a presentation fills it,
  // the notes and reference number when a slide does.
  void Fill(TkvPresentation* Src);
  void Fill(TkvSlide* Src);

  bool IsPres = false;
  int64_t RowID = 0;
  int64_t Revision = 0;
  int64_t ThumbRev = 0;
  String SlideTitle;
  String Title;
  String ReferenceNum;
  String Content;
  String Notes;
  bool Interactive = false;
  String PowerPointUID;
  String PowerPointFileName;
  int64_t PowerPointSize = 0;
  double PowerPointModifiedDate = 0;
  int64_t ScriptureRangeID = 0;
  int32_t TextStyle = 0;
  bool Ready = false;
  int32_t ErrorNo = 0;
  int32_t pptState = 0;
  TkvSlideAdvanceType AdvanceAction = saClick;
  bool Looping = false;
  bool HasAudio = false;
  int64_t Duration = 0;

 private:
  // The presentation's readiness and its slide-show resource's facts.
  void FillFromPresentation(TkvPresentation* P);
};

class TkvPresentationsQuickInfoList {
 public:
  TkvPresentationsQuickInfoList();
  ~TkvPresentationsQuickInfoList();
  TkvPresentationsQuickInfoList(const TkvPresentationsQuickInfoList&) = delete;
  TkvPresentationsQuickInfoList& operator=(const TkvPresentationsQuickInfoList&) = delete;

  int32_t Count();
  // The summary at Index (owned by the list); the caller holds the lock while it uses it.
  TkvPresentationsQuickInfo* Items(int32_t Index);
  void Lock() { FLock->Enter(); }
  void UnLock() { FLock->Leave(); }
  bool TryLock() { return FLock->TryEnter(); }

  // The first summary of that kind and row id and, unless Revision is 0, of that revision;
  // -1 when none.
  int32_t IndexOf(int64_t RowID, int64_t Revision, bool WantPres);
  // Adds or refreshes the summary of the presentation and of each of its slides, taking the
  // list lock before the presentation's.
  void AddPresentation(TkvPresentation* Presentation);
  // Every summary of that row id and kind, from the last to the first.
  void RemoveRowID(int64_t RowID, bool WantPres);
  // A copy owned by the caller of the summary IndexOf finds; nil when none.
  std::unique_ptr<TkvPresentationsQuickInfo> CreateInfo(int64_t RowID, int64_t Revision, bool WantPres);
  // Every summary whose slide-show file name is OldFileName (case counts) gets FileName.
  void UpdatePowerPointInfo(const String& OldFileName, const String& FileName);
  // The summary IndexOf(RowID, 0, WantPres) finds gets Title; nothing when none.
  void UpdateTitle(int64_t RowID, const String& Title, bool WantPres);
  std::unique_ptr<TkvPresentationsQuickInfoList> Clone();
  // Both lists locked together (never waiting while holding one): this list becomes a copy
  // of Src's summaries in order.
  void Assign(TkvPresentationsQuickInfoList* Src);
  void Clear();

 private:
  // Guards FList.
  Ref<TkvCriticalSection> FLock;
  std::vector<std::unique_ptr<TkvPresentationsQuickInfo>> FList;
};
