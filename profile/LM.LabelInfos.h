// The song-part labels (verse, chorus, bridge, ...): their colours for the light and the
// dark interface and their keyboard shortcuts, in one locked set keyed by the upper-case
// label name.
//
// Special names: "<SCRIPTURE>" (scripture text), "<OTHER>" (a slide line that is no known
// label), "<EMPTY>" (a slide without a label) and "SLIDE". Names beginning with "<" sort after
// all others. The set's chorus, verse and slide shortcuts are the first hot key of the labels
// that the song service's label kinds take for chorus, verse and slide (any language).
//
// Every operation takes the set's lock itself; TakeList and Assign lock this set, then Src.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "KV.Types.h"
#include "System.Classes.h"
#include "System.h"

// One label: its background and text colours for the light ([0]) and the dark ([1]) interface
// colour scheme, its name and its keys.
class TlmLabelInfo {
 public:
  TlmLabelInfo() = default;
  TlmLabelInfo(const String& ALabelName, TAlphaColor BKColor, TAlphaColor TXColor, TAlphaColor BKColorDK,
               TAlphaColor TXColorDK, const String& AShortCut);

  // The colours of the active scheme: the dark ones while the interface is dark. Read the
  // scheme, so on the main thread like the scheme itself.
  TAlphaColor BKColor() const;
  TAlphaColor TXColor() const;

  std::array<TAlphaColor, 2> FBKColor{};
  std::array<TAlphaColor, 2> FTXColor{};
  String LabelName;  // upper case
  String ShortCut;   // comma-separated hot-key texts ("86", "C-65"); may be empty
};

enum TlmLabelInfoSortFlag : uint8_t {
  lisfNone,          // the set's own order (by upper-case name, code unit by code unit)
  lisfSorted,        // names not beginning with "<" first; each group caselessly in locale order
  lisfLargestFirst,  // names not beginning with "<" first; longer names first, then as lisfSorted
};

class TlmLabelInfos {
 public:
  TlmLabelInfos() = default;
  TlmLabelInfos(const TlmLabelInfos&) = delete;
  TlmLabelInfos& operator=(const TlmLabelInfos&) = delete;

  // The set's lock (re-entrant), for a caller that reads several labels at once.
  void LockList() { FLock.lock(); }
  void UnLockList() { FLock.unlock(); }

  // Under both locks: this set's labels become Src's and Src's shortcuts are copied; Src is
  // left with no labels and stays usable.
  void TakeList(TlmLabelInfos& Src);
  // Under both locks: this set's labels become copies of Src's, and its shortcuts Src's.
  void Assign(TlmLabelInfos& Src);
  // Adds the label under the upper-case name, or sets the colours and shortcut of the label
  // already there (its name stays). A chorus, verse or slide label (by its label kind) also
  // sets that part's shortcut to its first hot key.
  void AddLabelInfo(const String& LabelName, TAlphaColor BKColor, TAlphaColor TXColor, TAlphaColor BKColorDK,
                    TAlphaColor TXColorDK, const String& ShortCut);
  // A copy of the label of that name (looked up upper-cased); nil when there is none.
  std::unique_ptr<TlmLabelInfo> CreateLabelInfo(const String& LabelName);
  using TPairs = std::vector<std::pair<String, TlmLabelInfo>>;
  // Copies of the (name, label) pairs in SortFlag's order.
  TPairs ToArray(TlmLabelInfoSortFlag SortFlag = lisfNone);
  // The same pairs as one unchanging list shared by every reader until the set changes (made
  // at the first call after a change): for readers that only look, without copying.
  std::shared_ptr<const TPairs> SortedPairs(TlmLabelInfoSortFlag SortFlag);
  bool Find(const String& LabelName, TlmLabelInfo& Info);
  int32_t Count();

  TShortCut ChorusShortCut();
  TShortCut VerseShortCut();
  TShortCut SlideShortCut();

  // Colours for the dark interface: 0 (no colour) stays 0; of any other colour each 8-bit
  // channel (alpha included) becomes 0x00363636's channel b + floor(165 * (c - b) / 256),
  // modulo 256 (so an opaque colour gets alpha 0xA4).
  static TAlphaColor GetBKColorDK(TAlphaColor Color);
  static TAlphaColor GetTXColorDK(TAlphaColor Color);
  // The light colour of a colour: the colour itself.
  static TAlphaColor GetBKColor(TAlphaColor Color) { return Color; }
  static TAlphaColor GetTXColor(TAlphaColor Color) { return Color; }

 private:
  std::recursive_mutex FLock;
  // FLock guards the fields below.
  std::map<String, TlmLabelInfo> FItems;
  TShortCut FChorusShortCut = 0;
  TShortCut FVerseShortCut = 0;
  TShortCut FSlideShortCut = 0;
  // The pairs in each order, nil until asked for after a change.
  std::array<std::shared_ptr<const TPairs>, 3> FSorted;

  void Changed() { FSorted = {}; }
};

// The global label set, created on first use.
TlmLabelInfos& GetLabelInfos();
