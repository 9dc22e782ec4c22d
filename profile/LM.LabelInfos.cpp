/*
 * Keeps a map of labels under upper-case names and answers lookups, sorted lists and shortcut
 * queries from it under one re-entrant lock. Writers change the map and drop the cached sorted
 * lists within the same locked section, so a reader can't get a list older than the map.
 * SortedPairs rebuilds a dropped list on demand, and ToArray copies from it. Lookups hand out
 * copies, so a caller's label doesn't follow later changes.
 */
#include "LM.LabelInfos.h"

#include <algorithm>

#include "KV.InterfaceColor.FMX.h"
#include "KV.MenuUtils.FMX.h"
#include "KV.SongSelectParser.h"
#include "System.SysUtils.h"

namespace {

bool IsSpecialName(const String& Name) { return !Name.empty() && Name.front() == u'<'; }

// The first hot key of a comma-separated list (the whole text when it has no comma).
TShortCut FirstHotKey(const String& ShortCut) {
  // "86,C-65" yields "86". Nothing is trimmed, so a space before the comma would reach the
  // converter.
  const size_t Comma = ShortCut.find(u',');
  return HotKeyStrToShortCut(Comma == String::npos ? ShortCut : ShortCut.substr(0, Comma));
}

}  // namespace

TlmLabelInfo::TlmLabelInfo(const String& ALabelName, TAlphaColor BKColor, TAlphaColor TXColor, TAlphaColor BKColorDK,
                           TAlphaColor TXColorDK, const String& AShortCut)
    : FBKColor{BKColor, BKColorDK}, FTXColor{TXColor, TXColorDK}, LabelName(ALabelName), ShortCut(AShortCut) {}

TAlphaColor TlmLabelInfo::BKColor() const { return FBKColor[IsDarkInterface() ? 1 : 0]; }
TAlphaColor TlmLabelInfo::TXColor() const { return FTXColor[IsDarkInterface() ? 1 : 0]; }

void TlmLabelInfos::TakeList(TlmLabelInfos& Src) {
  // Without this check, taking from itself would end in the clear below and lose the labels.
  if (&Src == this) return;
  std::lock_guard Dst(FLock);
  std::lock_guard Source(Src.FLock);
  FItems = std::move(Src.FItems);
  // A moved-from map is valid but its content is unspecified; clear makes it surely empty.
  Src.FItems.clear();
  Changed();
  // Src's cached lists still hold the labels it just gave away, so they are dropped too. Src's own
  // shortcuts are left as they were.
  Src.Changed();
  FChorusShortCut = Src.FChorusShortCut;
  FVerseShortCut = Src.FVerseShortCut;
  FSlideShortCut = Src.FSlideShortCut;
}

void TlmLabelInfos::Assign(TlmLabelInfos& Src) {
  if (&Src == this) return;
  std::lock_guard Dst(FLock);
  std::lock_guard Source(Src.FLock);
  FItems = Src.FItems;
  Changed();
  FChorusShortCut = Src.FChorusShortCut;
  FVerseShortCut = Src.FVerseShortCut;
  FSlideShortCut = Src.FSlideShortCut;
}

void TlmLabelInfos::AddLabelInfo(const String& LabelName, TAlphaColor BKColor, TAlphaColor TXColor,
                                 TAlphaColor BKColorDK, TAlphaColor TXColorDK, const String& ShortCut) {
  const String Name = UpperCase(LabelName);
  std::lock_guard Guard(FLock);
  auto It = FItems.find(Name);
  // The colours and keys here are placeholders, overwritten just below; only the name given here
  // lasts.
  if (It == FItems.end()) It = FItems.emplace(Name, TlmLabelInfo(Name, 0, 0, 0, 0, String())).first;
  TlmLabelInfo& Info = It->second;
  Info.FBKColor = {BKColor, BKColorDK};
  Info.FTXColor = {TXColor, TXColorDK};
  Info.ShortCut = ShortCut;
  Changed();
  // When several labels of one kind are added, the last one sets the shortcut, even if its own
  // text is empty.
  if (TkvSongSelectParserLib::CompareLabel(u"CHORUS", Name))
    FChorusShortCut = FirstHotKey(ShortCut);
  else if (TkvSongSelectParserLib::CompareLabel(u"VERSE", Name))
    FVerseShortCut = FirstHotKey(ShortCut);
  else if (TkvSongSelectParserLib::CompareLabel(u"SLIDE", Name))
    FSlideShortCut = FirstHotKey(ShortCut);
}

std::unique_ptr<TlmLabelInfo> TlmLabelInfos::CreateLabelInfo(const String& LabelName) {
  std::lock_guard Guard(FLock);
  auto It = FItems.find(UpperCase(LabelName));
  if (It == FItems.end()) return nullptr;
  return std::make_unique<TlmLabelInfo>(It->second);
}

// The temporary pointer keeps the list alive during the copy, which runs after the lock is
// released.
TlmLabelInfos::TPairs TlmLabelInfos::ToArray(TlmLabelInfoSortFlag SortFlag) { return *SortedPairs(SortFlag); }

std::shared_ptr<const TlmLabelInfos::TPairs> TlmLabelInfos::SortedPairs(TlmLabelInfoSortFlag SortFlag) {
  std::lock_guard Guard(FLock);
  // A reference to the cache slot, so the assignment at the end fills the cache itself. at()
  // throws for a flag outside the three orders.
  std::shared_ptr<const TPairs>& Sorted = FSorted.at(SortFlag);
  if (Sorted) return Sorted;
  // The map already iterates in key order, which is all that lisfNone needs.
  auto Items = std::make_shared<TPairs>(FItems.begin(), FItems.end());
  if (SortFlag != lisfNone) {
    const bool Largest = SortFlag == lisfLargestFirst;
    // Names that compare equal keep the map's order, since the sort is stable.
    std::stable_sort(Items->begin(), Items->end(), [Largest](const auto& A, const auto& B) {
      const bool SA = IsSpecialName(A.first), SB = IsSpecialName(B.first);
      // True only when B alone is special, which puts "VERSE" before "<OTHER>" whatever their
      // lengths.
      if (SA != SB) return SB;
      if (Largest && A.first.size() != B.first.size()) return A.first.size() > B.first.size();
      return AnsiCompareText(A.first, B.first) < 0;
    });
  }
  // Changed only resets the slot, so a reader still holding this pointer keeps its old list
  // intact.
  Sorted = std::move(Items);
  return Sorted;
}

bool TlmLabelInfos::Find(const String& LabelName, TlmLabelInfo& Info) {
  std::lock_guard Guard(FLock);
  auto It = FItems.find(UpperCase(LabelName));
  if (It == FItems.end()) return false;
  // Info is written only on success; after false it still holds what the caller had in it.
  Info = It->second;
  return true;
}

int32_t TlmLabelInfos::Count() {
  std::lock_guard Guard(FLock);
  return static_cast<int32_t>(FItems.size());
}

TShortCut TlmLabelInfos::ChorusShortCut() {
  std::lock_guard Guard(FLock);
  return FChorusShortCut;
}

TShortCut TlmLabelInfos::VerseShortCut() {
  std::lock_guard Guard(FLock);
  return FVerseShortCut;
}

TShortCut TlmLabelInfos::SlideShortCut() {
  std::lock_guard Guard(FLock);
  return FSlideShortCut;
}

namespace {
TAlphaColor DarkColor(TAlphaColor Color) {
  if (Color == 0) return 0;
  constexpr TAlphaColor Base = 0x00363636u;
  TAlphaColor Result = 0;
  for (int Shift = 0; Shift < 32; Shift += 8) {
    const int32_t B = int32_t((Base >> Shift) & 0xFF);
    const int32_t C = int32_t((Color >> Shift) & 0xFF);
    // Floor division: the difference may be negative.
    const int32_t Num = 165 * (C - B);
    // C++ division truncates toward zero, so negatives are rounded away from zero by hand. For
    // channel 0 against 0x36, Num is -8910 and Step -35, giving 19 (0x13); truncation would give
    // -34. Opaque white becomes 0xA4B7B7B7.
    const int32_t Step = Num >= 0 ? Num / 256 : -((-Num + 255) / 256);
    Result |= TAlphaColor(uint32_t(B + Step) & 0xFF) << Shift;
  }
  return Result;
}
}  // namespace

TAlphaColor TlmLabelInfos::GetBKColorDK(TAlphaColor Color) { return DarkColor(Color); }
TAlphaColor TlmLabelInfos::GetTXColorDK(TAlphaColor Color) { return DarkColor(Color); }

TlmLabelInfos& GetLabelInfos() {
  // Initialisation of a local static is thread-safe, so simultaneous first calls still create one
  // set.
  static TlmLabelInfos Infos;
  return Infos;
}
