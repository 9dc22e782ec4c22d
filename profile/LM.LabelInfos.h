// The song-part labels (verse, chorus, bridge, ...): their colours for the light and the
// dark interface and their keyboard shortcuts, in one locked set keyed by the upper-case
// label name.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "KV.Types.h"
#include "System.h"

struct TlmLabelInfo {
  String LabelName;  // upper case
  TAlphaColor BKColor = 0;
  TAlphaColor TXColor = 0;
  TAlphaColor BKColorDK = 0;
  TAlphaColor TXColorDK = 0;
  String ShortCut;  // comma-separated virtual-key codes
};

class TlmLabelInfos {
 public:
  TlmLabelInfos() = default;
  TlmLabelInfos(const TlmLabelInfos&) = delete;
  TlmLabelInfos& operator=(const TlmLabelInfos&) = delete;

  // The set's lock (re-entrant), for a caller that reads several labels at once.
  void LockList() { FLock.lock(); }
  void UnLockList() { FLock.unlock(); }

  // Under both locks: this set's labels and shortcuts become Src's; Src is left empty.
  void TakeList(TlmLabelInfos& Src);
  // Adds or replaces the label under the upper-case name; the chorus, verse and slide
  // labels also set that part's shortcut.
  void AddLabelInfo(const String& LabelName, TAlphaColor BKColor, TAlphaColor TXColor, TAlphaColor BKColorDK,
                    TAlphaColor TXColorDK, const String& ShortCut);
  // A copy of the labels, sorted by name.
  std::vector<std::pair<String, TlmLabelInfo>> ToArray();
  bool Find(const String& LabelName, TlmLabelInfo& Info);
  int32_t Count();

  String ChorusShortCut();
  String VerseShortCut();
  String SlideShortCut();

  // Colours for the dark interface: the light colour blended half-way with 0x363636 (its
  // alpha kept); 0 (no colour) stays 0.
  static TAlphaColor GetBKColorDK(TAlphaColor Color);
  static TAlphaColor GetTXColorDK(TAlphaColor Color);

 private:
  std::recursive_mutex FLock;
  // FLock guards the fields below.
  std::map<String, TlmLabelInfo> FItems;
  String FChorusShortCut;
  String FVerseShortCut;
  String FSlideShortCut;
};

// The global label set, created on first use.
TlmLabelInfos& GetLabelInfos();
