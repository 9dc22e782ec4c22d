/*
 * Turns paragraphs of text into measured, positioned items and answers hit tests and caret moves
 * on them. FormatParagraphs splits paragraphs into items and measures them into FMeasuredItems;
 * FormatLinesWidth or FormatLinesPolygon then puts those items on lines, and PostLayout orders,
 * aligns and links them. A relayout runs the second stage alone, so it depends on the items of an
 * earlier format. Items, measurements and line lists are recycled from one format to the next,
 * which makes reference counts and complete refilling matter throughout. Caret movement walks the
 * neighbour links that LinkItems sets and the line indexes the layout gives, so it needs a
 * finished layout.
 */
#include "KV.AdvEditFormat.Linux.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <typeinfo>

#include "KV.AdvEditFontFallback.Linux.h"
#include "KV.AdvEditUtils.h"
#include "KV.PolygonWrap.h"
#include "System.Math.h"
#include "System.SysUtils.h"
#include "Text.Script.h"

namespace {

// Longest item in UTF-16 units. A stretch of 450 units without a place to start a new item becomes
// items of 200, 200 and 50.
constexpr int32_t MaxItemLength = 200;
// Enough for the runs of several slides; a long document's runs beyond it are freed.
constexpr size_t SpareMeasurementLimit = 4096;
// Where this stands as the first or last character of a tag's text, ItemizeParagraph shapes
// ZeroWidthSpace in its place. The item's Text still holds this character, because it is cut from
// the display text.
constexpr char16_t ObjectReplacement = u'\uFFFC';
constexpr char16_t ZeroWidthSpace = u'\u200B';

// Does not return, so code after a failed-result check can count on a good result.
[[noreturn]] void RaiseScriptError(const char16_t* Call, TScriptResult Result) {
  throw Exception(ScriptCallFailedMessage(Call, Result));
}

// A text's UTF-16 units as bytes, or the empty-text marker for an empty text.
void HashText(const String& Text, uint32_t& Hash) {
  // The marker makes an empty text change the hash too. Context "a" before and nothing after would
  // otherwise give the same key as nothing before and "a" after, since GetItemMeasurements hashes
  // the two one after the other.
  if (Text.empty()) {
    static const uint8_t Empty[4] = {0xFF, 0xFF, 0x1F, 0x00};
    FNVHashUpdate(Empty, 4, Hash);
    return;
  }
  // Both branches feed the same bytes, so a text hashes alike on either byte order: u'A' goes in
  // as 0x41, 0x00.
  if constexpr (std::endian::native == std::endian::little) {
    // The units' bytes lie in memory low byte first already.
    FNVHashUpdate(Text.data(), int32_t(Text.size() * 2), Hash);
  } else {
    for (char16_t C : Text) {
      uint8_t B[2] = {uint8_t(C & 0xFF), uint8_t(C >> 8)};
      FNVHashUpdate(B, 2, Hash);
    }
  }
}

// Low byte first whatever the processor's order, as in HashText: 0x1234 goes in as 0x34, 0x12.
void HashWord(uint16_t W, uint32_t& Hash) {
  uint8_t B[2] = {uint8_t(W & 0xFF), uint8_t(W >> 8)};
  FNVHashUpdate(B, 2, Hash);
}

// Goes through the unsigned type so that the shifts are plain for negative values too: -2 goes in
// as FE, FF, FF, FF.
void HashInt(int32_t V, uint32_t& Hash) {
  const uint32_t U = uint32_t(V);
  uint8_t B[4] = {uint8_t(U), uint8_t(U >> 8), uint8_t(U >> 16), uint8_t(U >> 24)};
  FNVHashUpdate(B, 4, Hash);
}

// Most item texts copied from runs and measurements are empty (no tag, no fallback font):
// those need no call into the general string copy.
inline void AssignText(String& To, const String& From) {
  if (From.empty())
    To.clear();
  else
    To = From;
}

// Whether Copy reads as Source does: everything a clone of a DPI helper takes over.
bool SameDPIState(IkvDPIHelper& Copy, IkvDPIHelper& Source) {
  // Both helpers stay locked over the whole comparison, so the four values are read together; the
  // locks are given back in reverse order. FormatParagraphs keeps its old copy when this is true,
  // so a value that affects measuring and is not compared here would leave the format on outdated
  // settings.
  Source.Lock();
  Copy.Lock();
  const bool Same = Copy.GetDPI() == Source.GetDPI() && Copy.GetOutputSize() == Source.GetOutputSize() &&
                    Copy.GetSizeMethod() == Source.GetSizeMethod() && Copy.GetHinting() == Source.GetHinting();
  Copy.Unlock();
  Source.Unlock();
  return Same;
}

// True only for an item that is the separator and nothing else; a separator inside a longer text
// does not count.
bool IsLineBreakText(const String& T) { return T.size() == 1 && (T[0] == u'\u2028' || T[0] == u'\u2029'); }

}  // namespace

TaeTextFormatterWin::TaeTextFormatterWin(const Ref<IkvDPIHelper>& DPIHelper) : TaeTextFormatterBase(DPIHelper) {}

// Neighbour links are strong references in both directions, so two linked items would keep each
// other alive once the lists are gone. ClearItems cuts what it does not keep and moves the rest to
// the spare list, whose links are cut after it.
TaeTextFormatterWin::~TaeTextFormatterWin() {
  ClearItems();
  // Spare items may still link each other.
  for (const Ref<TaeFormattedItemWin>& Item : FSpareItems) CutLinks(Item->Data());
}

// Dropping a link can release the neighbour it held, so the caller must itself hold the item whose
// data this is.
void TaeTextFormatterWin::CutLinks(TaeFormatterItemData& D) {
  D.NextVisibleItem = D.PrevVisibleItem = D.NextRealItem = D.PrevRealItem = nullptr;
}

void TaeTextFormatterWin::ClearItems() {
  // These lists, and the visual lines reset below, hold references to the items as well. They have
  // to go before the counts are read further down, or no item would pass as held by FMeasuredItems
  // alone.
  FAllFormattedItems.reset();
  FAllImmutableItems.reset();
  ResetVisualLines(0);
  // The line records point to the items' paragraph attributes without owning them, so they must
  // not outlast the items.
  FLogicalLines.clear();
  // Items only the lists still hold are kept for the next layout; the others live on with
  // whoever holds them, unchanged but for their links, which are cut.
  // Their data stays until ItemizeParagraph sets every field again. They go on the spare
  // list last first, so the next layout takes them in their old order: formatting the same
  // text again gives each item the attributes and metrics it had, and setting a shared
  // pointer to the target it already has costs no reference counting.
  auto Own = [](const Ref<IaeFormattedItemWin>& Item) -> TaeFormattedItemWin* {
    // Only items of our own type are kept (the type test is cheaper than a cast).
    if (!Item || typeid(*Item) != typeid(TaeFormattedItemWin)) return nullptr;
    return static_cast<TaeFormattedItemWin*>(Item.get());
  };
  std::vector<uint8_t>& Keep = FKeepScratch;
  const size_t N = FMeasuredItems.size();
  Keep.assign(N, 0);
  if (FLinksValid && FLinks.size() == N) {
    // The neighbour links are strong references both ways, set by LinkItems as FLinks
    // says: an item nobody else holds has the list's reference and one per link to it.
    // Links between kept items stay, so that the next layout of the same items finds them
    // set already; every other link is cut.
    for (size_t I = 0; I < N; ++I) {
      // The counts of all items are read in this loop before the next loop cuts a single link:
      // cutting one lowers the count of the neighbour it points to, which would then no longer
      // match.
      const TaeFormattedItemWin* Item = Own(FMeasuredItems[I]);
      const TLinks& L = FLinks[I];
      // Links come in pairs, so the links an item has tell how many point back at it. The middle
      // one of three visible items has four and must show five references with the list's own; the
      // first has two and must show three. One more means that someone outside holds the item.
      const int32_t In = (I > 0) + (I + 1 < N) + (L.PrevVisible >= 0) + (L.NextVisible >= 0);
      Keep[I] = Item && Item->ReferencedOnlyBy(1 + In);
    }
    auto Kept = [&](int64_t K) { return K >= 0 && size_t(K) < N && Keep[size_t(K)]; };
    for (size_t I = 0; I < N; ++I) {
      TaeFormatterItemData& D = FMeasuredItems[I]->Data();
      const TLinks& L = FLinks[I];
      if (!Keep[I]) {
        CutLinks(D);
        continue;
      }
      // A link stays only between two kept items. A recycled item would otherwise hold on to a
      // neighbour that now belongs to someone else.
      if (!Kept(int64_t(I) - 1)) D.PrevRealItem = nullptr;
      if (!Kept(int64_t(I) + 1)) D.NextRealItem = nullptr;
      if (!Kept(L.PrevVisible)) D.PrevVisibleItem = nullptr;
      if (!Kept(L.NextVisible)) D.NextVisibleItem = nullptr;
    }
  } else {
    // Links of unknown shape: all are cut before anyone's references are counted.
    for (const auto& Item : FMeasuredItems) CutLinks(Item->Data());
    for (size_t I = 0; I < N; ++I) {
      const TaeFormattedItemWin* Item = Own(FMeasuredItems[I]);
      Keep[I] = Item && Item->SoleReference();
    }
  }
  // FLinks describes the items about to leave the list; the flag stays down until LinkItems has
  // run again.
  FLinksValid = false;
  FLinks.clear();
  // Bullet items have no links.
  for (const auto& Item : FMeasuredBulletItems) CutLinks(Item->Data());
  auto Spare = [&](Ref<IaeFormattedItemWin>& Item) {
    // The cast holds because callers pass only items that Own has accepted.
    auto* Item0 = static_cast<TaeFormattedItemWin*>(Item.get());
    Item0->RecycleForRefill();
    // The list's reference passes to the spare list as it is, without a count up and down.
    Item.detach();
    FSpareItems.push_back(Ref<TaeFormattedItemWin>::Adopt(Item0));
  };
  for (auto It = FMeasuredBulletItems.rbegin(); It != FMeasuredBulletItems.rend(); ++It) {
    TaeFormattedItemWin* Item = Own(*It);
    if (Item && Item->SoleReference()) Spare(*It);
  }
  FMeasuredBulletItems.clear();
  // Going backwards leaves the first item at the back of the spare list, the end NewItem takes
  // from.
  for (size_t I = N; I-- > 0;)
    if (Keep[I]) Spare(FMeasuredItems[I]);
  FMeasuredItems.clear();
}

// A spare item comes with the data, and perhaps the links, of its last layout, so the caller must
// set every field. Its reference passes from the spare list to the result without a count up and
// down.
Ref<IaeFormattedItemWin> TaeTextFormatterWin::NewItem() {
  if (FSpareItems.empty()) return NewFormattedItemWin();
  TaeFormattedItemWin* Own = FSpareItems.back().detach();
  FSpareItems.pop_back();
  return Ref<IaeFormattedItemWin>::Adopt(Own);
}

// A level without an entry gives 0; that includes the -1 that CommitLine passes for a line without
// paragraph attributes.
float TaeTextFormatterWin::GetMaxBulletWidth(int32_t ListLevel) {
  auto It = FMaxBulletWidths.find(ListLevel);
  return It == FMaxBulletWidths.end() ? 0.0f : It->second;
}

// Text items come first, bullet items after them. The list is built on the first call and dropped
// by the next layout or ClearItems. A caller that keeps its copy holds the items in it, so
// ClearItems will not recycle those.
TaeFormattedItemList TaeTextFormatterWin::GetAllFormattedItems() {
  if (!FAllFormattedItems) {
    TaeFormattedItemList L(FMeasuredItems.begin(), FMeasuredItems.end());
    L.insert(L.end(), FMeasuredBulletItems.begin(), FMeasuredBulletItems.end());
    FAllFormattedItems = std::move(L);
  }
  return *FAllFormattedItems;
}

// Looks at the text items alone, not at bullets, and is kept and dropped together with the list of
// GetAllFormattedItems.
TaeFormattedItemList TaeTextFormatterWin::ImmutableItems() {
  if (!FAllImmutableItems) {
    TaeFormattedItemList L;
    for (const auto& Item : FMeasuredItems)
      if (Item->Data().ImmutableType != itNone) L.push_back(Item);
    FAllImmutableItems = std::move(L);
  }
  return *FAllImmutableItems;
}

// Switching the cache off drops its entries at once instead of moving them to the spare list.
// Items already made are not touched, since ItemizeParagraph gave them their own glyph data.
void TaeTextFormatterWin::SetCacheMeasurements(bool Value) {
  if (Value == FCacheMeasurements) return;
  FCacheMeasurements = Value;
  if (!Value) FMeasurementsCache.clear();
}

void TaeTextFormatterWin::ClearMeasurementCache() {
  TaeTextFormatterBase::ClearMeasurementCache();
  // The cache's entries are taken out whole, so that new measurements fill them again
  // without allocating; a measurement someone else still holds stays with its holder.
  while (!FMeasurementsCache.empty() && FSpareMeasurements.size() < SpareMeasurementLimit) {
    TMeasurementNode Node = FMeasurementsCache.extract(FMeasurementsCache.begin());
    // MeasureRun would overwrite a measurement that someone else still reads. Such an entry goes
    // to the spare list without one, and GetItemMeasurements makes a new one when it takes the
    // entry.
    if (Node.mapped().use_count() != 1) Node.mapped().reset();
    FSpareMeasurements.push_back(std::move(Node));
  }
  FMeasurementsCache.clear();
}

void TaeTextFormatterWin::GetDefaultSystemFont(String& Family, float& Size) {
  Family = u"Segoe UI";
  Size = 9.0f;
}

bool TaeTextFormatterWin::ShouldExcludeParagraphFromSpellCheck(const TaeRawParagraph& Paragraph) const {
  switch (FFormatMode) {
    case fmWYSIWYG: return Paragraph.WYSIWYGHidden();
    case fmOutline: return Paragraph.OutlineHidden();
    default: return false;
  }
}

// --- formatting --------------------------------------------------------------------

void TaeTextFormatterWin::Format(const TaeTextData& TextData, float Width) {
  // A width of 0 or less is laid out as 1. SetFormatted comes last, so a script error thrown on
  // the way skips it.
  Width = std::max(Width, 1.0f);
  FormatParagraphs(TextData);
  FormatLinesWidth(Width);
  SetFormatted();
}

void TaeTextFormatterWin::Format(const TaeTextData& TextData, const Ref<IkvPolygonWrap>& PolygonWrap) {
  FormatParagraphs(TextData);
  FormatLinesPolygon(PolygonWrap);
  SetFormatted();
}

void TaeTextFormatterWin::ReformatText(const TaeTextData& TextData) {
  // The temporary reference holds the polygon for the whole format, whatever happens to the member
  // in the meantime.
  if (FFormatPolygonWrap)
    Format(TextData, Ref<IkvPolygonWrap>(FFormatPolygonWrap));
  else
    Format(TextData, FFormatWidth);
}

// Lays out the items already measured, with the tag padding they got then. A change of text,
// attributes or DPI needs Format, since nothing is measured here.
void TaeTextFormatterWin::RelayoutWidth(float Width) { FormatLinesWidth(std::max(Width, 1.0f)); }

void TaeTextFormatterWin::RelayoutPolygonWrap(const Ref<IkvPolygonWrap>& PolygonWrap) {
  FormatLinesPolygon(PolygonWrap);
}

void TaeTextFormatterWin::FormatParagraphs(const TaeTextData& TextData) {
  ResetFormatting();
  // The format's own copy of the DPI helper, which its items share: the last format's copy
  // while it still reads as the helper does.
  if (!FDPIHelper)
    FDPIHelperFormat = nullptr;
  else if (!FDPIHelperFormat || !SameDPIState(*FDPIHelperFormat, *FDPIHelper))
    FDPIHelperFormat = FDPIHelper->Clone();
  FFormatHeight = FMaxLineHeight = 0;
  FOverflowed = false;
  FOverflowedAmount = 0;
  // Empties the lists the loop below appends to and fills the spare list that NewItem draws on, so
  // it has to come before the first ItemizeParagraph.
  ClearItems();
  FMaxBulletWidths.clear();
  BuildFormattingBullets(TextData);
  for (int32_t P = 0; P < TextData.ParagraphCount(); ++P) {
    // Done for hidden paragraphs as well, so that the list can be indexed by paragraph: the bullet
    // items of P run from entry P to entry P + 1. With one bullet item in paragraphs 0 and 2 and
    // none in 1, the entries are 0, 1, 1, and the range of paragraph 1 is empty.
    FMeasureBulletParagraphIndex.push_back(int32_t(FMeasuredBulletItems.size()));
    const TaeRawParagraph& Para = *TextData.Paragraphs(P);
    TaeParagraphAttributes* RPA = AddRenderParagraphAttributes(Para, Para.ParagraphAttributes());
    const bool Hidden = (FFormatMode == fmOutline && Para.OutlineHidden()) ||
                        (FFormatMode == fmWYSIWYG && (RPA->HiddenWYSIWYG() || Para.WYSIWYGHidden()));
    if (Hidden) continue;
    const TaeFormattingBullet Bullet = GetFormattingBullet(P);
    // Starts from the widest bullet met so far on this level, so the stored width can only grow
    // during a format: bullets of 10 and then 14 give 14, and a later one of 12 leaves it there.
    float W = GetMaxBulletWidth(Bullet.Level);
    if (Bullet.ValidBullet && Bullet.RunAttributes) {
      TRun R;
      R.Attributes = Bullet.RunAttributes.get();
      // The lowest integer as document offset keeps bullet items below any real text position, and
      // adding an item's start, which is 0 or more, cannot overflow it.
      ItemizeParagraph(Para, Bullet.Text, *RPA, {R}, std::numeric_limits<int32_t>::min(), P, FMeasuredBulletItems,
                       false, Bullet.VisibleBullet, true);
      // With Measuring set this only adds up widths and moves nothing, as there are no lines yet.
      // The paragraph's entry is the last one at this point, so its range runs to the end of the
      // bullet list.
      W = std::max(W, PlaceBulletItems(P, -1, true));
    }
    FMaxBulletWidths[Bullet.Level] = W;
    std::vector<TRun>& Runs = FRunScratch;
    Runs.clear();
    const TaeTextRunAttributeList& List = Para.RunAttributeList();
    for (int32_t K = 0; K < List.RunCount(); ++K) {
      const TaeTextRunAttributes& Src = *List.GetRunPtr(K);
      TRun R;
      // StartOffset counts from 1 and run starts here from 0: 6 becomes 5, 1 becomes 0, and 0 is
      // held at 0.
      R.Start = std::max(0, Src.StartOffset - 1);
      R.Attributes = Src.Attributes.get();
      R.ImmutableType = Src.ImmutableType;
      R.ImmutableGUID = Src.ImmutableGUID;
      R.TagGUID = Src.TagGUID;
      R.WYSIWYGHidden = Src.WYSIWYGHidden;
      Runs.push_back(std::move(R));
    }
    ItemizeParagraph(Para, Para.Text(), *RPA, Runs, TextData.GetCharIndexForParagraph(P), P, FMeasuredItems, true, true,
                     false);
  }
  // Spare items left over keep no links to the items now in use (or to each other).
  for (const Ref<TaeFormattedItemWin>& Item : FSpareItems) CutLinks(Item->Data());
  // Copies of paragraphs the document no longer has are let go.
  if (FParagraphAttributeShares.size() > size_t(TextData.ParagraphCount()))
    FParagraphAttributeShares.resize(size_t(TextData.ParagraphCount()));
  // Waits until every paragraph has its items, because padding depends on the neighbours on both
  // sides. It must also precede the line layout, which works with padded widths and with CanBreak.
  ApplyTagPadding();
}

// Marks in Start each position where an item has to begin (script changes, tag ends, breaks, white
// space, runs), cuts the text there, measures the pieces and then makes the items from them.
// Appends to Target, and adds nothing for a text without runs or characters.
void TaeTextFormatterWin::ItemizeParagraph(const TaeRawParagraph& Paragraph, const String& Text,
                                           const TaeParagraphAttributes& RenderParagraphAttributes,
                                           const std::vector<TRun>& Runs, int32_t DocOffset, int32_t ParagraphIndex,
                                           TaeFormattedItemWinList& Target, bool Editable, bool VisibleWithoutCaret,
                                           bool IsBullet) {
  if (Runs.empty()) return;
  const std::shared_ptr<TaeParagraphAttributes> PA =
      ShareParagraphAttributes(RenderParagraphAttributes, ParagraphIndex);
  // The paragraph's texts and per-character tables are the formatter's kept scratch.
  TItemizeScratch& X = FItemizeScratch;
  // Display is what the item keeps as its text, Shaping is what the shaper gets. Both are read at
  // the same positions, so they have to match character for character.
  String& Display = X.Display;
  String& Shaping = X.Shaping;
  bool Empty = false;
  PrepareParagraphText(Text, Display, Shaping, Empty);
  const int32_t N = int32_t(Shaping.size());
  if (N == 0) return;
  std::vector<uint8_t>& Start = X.Start;
  Start.assign(size_t(N), 0);

  std::vector<SCRIPT_ITEM>& ScriptItems = X.ScriptItems;
  TScriptResult R = ScriptItemize(Shaping.data(), N, ScriptItems);
  if (R != SCRIPT_S_OK) RaiseScriptError(u"ScriptItemize", R);
  std::vector<int32_t>& ItemOf = X.ItemOf;
  ItemOf.assign(size_t(N), 0);
  // The last script item only marks the end of the text, hence K + 1. With items at 0 and 5 and
  // the end at 8, positions 0 to 4 belong to item 0 and 5 to 7 to item 1.
  for (size_t K = 0; K + 1 < ScriptItems.size(); ++K) {
    Start[size_t(ScriptItems[K].iCharPos)] = 1;
    for (int32_t C = ScriptItems[K].iCharPos; C < ScriptItems[K + 1].iCharPos; ++C) ItemOf[size_t(C)] = int32_t(K);
  }
  std::vector<SCRIPT_LOGATTR>& Attrs = X.Attrs;
  Attrs.assign(size_t(N), SCRIPT_LOGATTR{});
  R = ScriptBreak(Shaping.data(), N, Attrs.data());
  if (R != SCRIPT_S_OK) RaiseScriptError(u"ScriptBreak", R);

  // Runs must be in order of Start: one ends where the next begins, and at N at the latest, as a
  // run may start past the end of the text.
  auto RunEnd = [&](size_t K) { return K + 1 < Runs.size() ? std::min(Runs[K + 1].Start, N) : N; };
  if (FTagFormatting) {
    String PrevTag;
    for (size_t K = 0; K < Runs.size(); ++K) {
      const TRun& Run = Runs[K];
      const int32_t S = std::min(Run.Start, N), E = RunEnd(K);
      if (Run.ImmutableType != itTagText || S >= E) continue;
      // Looks at the first and last character of the tag's run. A placeholder found there becomes
      // an item of its own, since an item starts both at it and right after it.
      for (int32_t C : {S, E - 1})
        if (Display[size_t(C)] == ObjectReplacement) {
          Start[size_t(C)] = 1;
          if (C + 1 < N) Start[size_t(C + 1)] = 1;
          Shaping[size_t(C)] = ZeroWidthSpace;
        }
      // Neighbouring tag runs with the same GUID are one tag, so the second neither gets a forced
      // item start nor keeps the attributes of its first character.
      const bool NewTag = Run.ImmutableGUID != PrevTag;
      if (NewTag) Start[size_t(S)] = 1;
      // Without attribute bits these characters have no caret stop, no break and no white space,
      // so a line cannot break inside the tag. For a new tag at 5 to 8, position 5 keeps its bits
      // and 6 to 8 lose them. This must come before the loops below, which turn break and white
      // space bits into item starts.
      for (int32_t C = NewTag ? S + 1 : S; C < E; ++C) Attrs[size_t(C)].Bits = 0;
      PrevTag = Run.ImmutableGUID;
    }
  }
  // A character that is only a character stop after white space may break too.
  bool AfterWhite = false;
  for (SCRIPT_LOGATTR& A : Attrs) {
    if (A.fWhiteSpace()) {
      AfterWhite = true;
      continue;
    }
    // The exact comparison leaves a character with further bits alone. The soft break added here
    // becomes an item start in the next loop and CanBreak later on.
    if (AfterWhite && A.Bits == SCRIPT_LOGATTR::CharStop)
      A.Bits |= SCRIPT_LOGATTR::SoftBreak | SCRIPT_LOGATTR::WordStop;
    AfterWhite = false;
  }
  // This is how a space gets an item of its own, which IsSingleWhiteSpace relies on. "ab cd" with
  // a soft break before the c gives the items "ab", " " and "cd".
  for (int32_t C = 0; C < N; ++C)
    if (Attrs[size_t(C)].fSoftBreak() || Attrs[size_t(C)].fWhiteSpace()) Start[size_t(C)] = 1;
  // A run boundary inside a cluster does not split it.
  for (size_t K = 0; K < Runs.size(); ++K)
    if (Runs[K].ImmutableType != itTagText && Runs[K].Start < N && (Attrs[size_t(Runs[K].Start)].Bits & 0xF) != 0)
      Start[size_t(Runs[K].Start)] = 1;

  // The last run that starts at or before P wins: with runs at 0, 3 and 3, position 3 belongs to
  // the third. The list is not empty, as that was ruled out at the top.
  auto RunAt = [&](int32_t P) -> const TRun& {
    size_t K = 0;
    while (K + 1 < Runs.size() && Runs[K + 1].Start <= P) ++K;
    return Runs[K];
  };
  // Without the cache one buffer serves all measuring and each item gets a copy of it, because the
  // results have to wait in Pending until the items are made.
  std::unique_ptr<TaeItemMeasurements> Temp;
  if (!FCacheMeasurements) Temp = std::make_unique<TaeItemMeasurements>();
  // First every item of the paragraph is measured, then the items are made: the shaping
  // calls follow each other with little else between them, which keeps the shaper's code
  // and tables in the processor's caches.
  std::vector<TPendingItem>& Pending = X.Pending;
  std::vector<TRunCopies>& Copies = X.Copies;
  Pending.clear();
  Copies.clear();
  const TRun* CopiesOf = nullptr;
  uint32_t RenderHash = 0;
  String& ShapeText = X.ShapeText;
  for (int32_t P = 0; P < N;) {
    int32_t Q = P + 1;
    while (Q < N && !Start[size_t(Q)] && Q - P < MaxItemLength) ++Q;
    const bool Cut = Q - P == MaxItemLength;
    const TRun& Run = RunAt(P);
    const int32_t Len = Q - P;
    const int32_t ItemStart = P;
    P = Q;
    // P has moved on already, so skipping a hidden run still ends the loop. The hidden text gets
    // no item, and the offsets of the items around it leave a gap there.
    if (Run.WYSIWYGHidden && FFormatMode == fmWYSIWYG) continue;
    ShapeText.assign(Shaping, size_t(ItemStart), size_t(Len));
    // A letter that joins its neighbours keeps its form where a run (another colour,
    // weight or underline) starts or ends inside its word.
    TShapingContext& Context = X.Context;
    int32_t Before = 0, After = 0;
    // Yields how many units before and after the item influence its shape. For an item at 10 of
    // length 4 with 2 before and 1 after, the context is units 8 to 9 and unit 14.
    ScriptShapingContext(Shaping.data(), N, ItemStart, Len, Before, After);
    Context.Before.assign(Shaping, size_t(ItemStart - Before), size_t(Before));
    Context.After.assign(Shaping, size_t(ItemStart + Len), size_t(After));
    // The shared and render copies of a run's attributes, looked up once per run.
    if (&Run != CopiesOf) {
      // Both shortcuts recognise a run by the address of its render attributes. Emptying them at
      // each change of run keeps new attributes at a reused address from being taken for the old
      // ones.
      CopiesOf = &Run;
      FRunScriptCache = TRunScriptCache{};
      FRunOutline = TRunOutline{};
      TRunCopies C;
      C.Run = &Run;
      C.Shared = ShareTextAttributes(*Run.Attributes);
      C.Render = AddRenderRunAttributes(Paragraph, *Run.Attributes);
      RenderHash = FormatCacheHash(*C.Render);
      Copies.push_back(std::move(C));
    }
    // Positions only go up, so the run at hand is the last entry of Copies.
    const TaeTextAttributes& Render = *Copies.back().Render;
    TPendingItem& Item = Pending.emplace_back();
    Item.Start = ItemStart;
    Item.Len = Len;
    Item.Cut = Cut;
    // An index and not a pointer, because Copies moves its entries when it grows.
    Item.Copies = Copies.size() - 1;
    // Each item has its own copy of the analysis, since measuring may change it and several items
    // can come from one script item.
    Item.Analysis = ScriptItems[size_t(ItemOf[size_t(ItemStart)])].a;
    if (FCacheMeasurements) {
      Item.M = GetItemMeasurements(ShapeText, Context, Render, RenderHash, Item.Analysis);
    } else {
      MeasureRun(*Temp, ShapeText, Context, Render, RenderHash, Item.Analysis);
      Item.M = std::make_shared<TaeItemMeasurements>(*Temp);
    }
  }
  IaeFormattedItemWin* Last = nullptr;  // held by Target
  bool First = true;
  for (TPendingItem& Pend : Pending) {
    const TRunCopies& C = Copies[Pend.Copies];
    const TRun& Run = *C.Run;
    const TaeItemMeasurements* M = Pend.M.get();
    const int32_t ItemStart = Pend.Start, Len = Pend.Len;
    Ref<IaeFormattedItemWin> Item = NewItem();
    TaeFormatterItemData& D = Item->Data();
    // A spare item still has the data of its last layout: every field is set here, to its
    // value or as a new item has it (a field added to the record needs its line here).
    static_assert(sizeof(TaeFormatterItemData) == 584, "every field of TaeFormatterItemData is set below");
    // The links of a spare item: LinkItems sets those of the edit items; the others have none.
    if (&Target != &FMeasuredItems) CutLinks(D);
    D.DPIHelper = FDPIHelperFormat;
    D.ScriptAnalysis = Pend.Analysis;
    D.ScriptLogAttrs.assign(Attrs.begin() + ItemStart, Attrs.begin() + ItemStart + Len);
    D.IsBullet = IsBullet;
    D.VisibleWithoutCaret = VisibleWithoutCaret;
    D.NonEditItem = !Editable;
    D.ImmutableType = Run.ImmutableType;
    AssignText(D.ImmutableGUID, Run.ImmutableGUID);
    AssignText(D.TagGUID, Run.TagGUID);
    D.ParagraphIndex = ParagraphIndex;
    D.VerticalCenter = false;
    D.ParagraphAttributes = PA;
    D.RenderParagraphAttributes = PA;
    D.Attributes = C.Shared;
    D.RenderAttributes = C.Render;
    const SCRIPT_LOGATTR A0 = Attrs[size_t(ItemStart)];
    // A piece of the full 200 units may also begin a line. A word of 600 units can thus wrap
    // before its second and its third piece, even though the script rules allow no break there.
    D.CanBreak = A0.fSoftBreak() || A0.fWhiteSpace() || Pend.Cut;
    D.FirstInParagraph = First;
    D.LastInParagraph = false;
    First = false;
    D.OffsetInText = DocOffset + ItemStart;
    D.EmptyParagraph = Empty;
    D.Text.assign(Display, size_t(ItemStart), size_t(Len));
    D.Width = M->Width;
    D.Height = M->Height;
    AssignText(D.OverrideFont, M->OverrideFont);
    D.GlyphCount = M->GlyphCount;
    D.Glyphs = M->Glyphs;
    D.GlyphABCs = M->GlyphABCs;
    D.Clust = M->Clust;
    D.VisAttrs = M->VisAttrs;
    D.AdvanceWidths = M->AdvanceWidths;
    D.GlyphOffsets = M->GlyphOffsets;
    D.ABC = M->ABC;
    D.OutlineTextMetricPtr = M->OutlineTextMetricPtr;
    D.OutlineTextMetricPtrNoSuperSub = M->OutlineTextMetricPtr;
    // otmDescent is negative below the baseline, so -4 becomes a descent of 4 pixels.
    D.PixelDescent = M->OutlineTextMetricPtr ? -float(M->OutlineTextMetricPtr->ItemMeasurements.otmDescent) : 0.0f;
    // Set by the layout, by tag padding or by the renderer's overrides.
    D.LineTop = D.Top = D.Left = D.LinePixelHeight = D.LineBaseline = D.LineTopOffset = 0;
    D.Padding = TRectF();
    D.LineIndex = D.ItemOrder = 0;
    D.Invisible = D.Overflow = D.NoRenderEndingWhitespace = false;
    D.StartsDrawLineStyle = D.EndsDrawLineStyle = false;
    D.FUseUnderscoreOverrides = D.FUseStrikethroughOverrides = false;
    D.StrikethroughPositionOverride = D.StrikethroughSizeOverride = 0;
    D.UnderscorePositionOverride = D.UnderscoreSizeOverride = 0;
    // Works from the measured height, so it comes before ApplyImmutableDims, which may replace
    // that height.
    ApplySuperSubAdjust(D);
    ApplyImmutableDims(D);
    Last = Item.get();
    Target.push_back(std::move(Item));
  }
  // The scratch lists hold no measurement or attributes past the paragraph.
  Pending.clear();
  Copies.clear();
  // The mark goes to the last item made, not to the end of the text: a hidden run at the end makes
  // no item. When nothing was made there is nothing to mark.
  if (Last) Last->Data().LastInParagraph = true;
}

std::shared_ptr<TaeParagraphAttributes> TaeTextFormatterWin::ShareParagraphAttributes(
    const TaeParagraphAttributes& Attributes, int32_t ParagraphIndex) {
  // The caret measurement passes a negative index: its attributes belong to no paragraph of the
  // document and are not kept.
  if (ParagraphIndex < 0) return std::shared_ptr<TaeParagraphAttributes>(Attributes.Clone());
  if (size_t(ParagraphIndex) >= FParagraphAttributeShares.size())
    FParagraphAttributeShares.resize(size_t(ParagraphIndex) + 1);
  // One copy per paragraph serves all its items and the next formats. When the attributes have
  // changed, the kept pointer is replaced and the old copy left as it is, so items that still hold
  // it see no change.
  std::shared_ptr<TaeParagraphAttributes>& Kept = FParagraphAttributeShares[size_t(ParagraphIndex)];
  // EqualTo compares every field a copy takes over.
  if (!Kept || !Kept->EqualTo(Attributes)) Kept = std::shared_ptr<TaeParagraphAttributes>(Attributes.Clone());
  return Kept;
}

int32_t TaeTextFormatterWin::ScaledFontSize(const TaeTextAttributes& Attributes) const {
  return Attributes.SizeIntAtPostScale(FFontScale);
}

int32_t TaeTextFormatterWin::MeasurePixelSize(const TaeTextAttributes& Attributes) const {
  int32_t Size = ScaledFontSize(Attributes);
  // Super- and subscript are measured at 65 percent: a size of 20 becomes 13. ApplySuperSubAdjust
  // counts back from the same 65, so the two must change together.
  if (Attributes.IsSuperscript() || Attributes.IsSubscript()) Size = MulDiv(Size, 65, 100);
  const int32_t Dpi = FDPIHelperFormat ? FDPIHelperFormat->GetDPI() : 96;
  return TextPixelSize(Size, Dpi);
}

uint32_t TaeTextFormatterWin::FormatCacheHash(const TaeTextAttributes& Attributes) const {
  // Prefers the format's own copy, the one MeasurePixelSize reads, so that cache key and pixel
  // size go by the same helper.
  IkvDPIHelper* Dpi = FDPIHelperFormat ? FDPIHelperFormat.get() : FDPIHelper.get();
  return Attributes.GetFormatCacheHash(*Dpi);
}

TTextScriptCache* TaeTextFormatterWin::GetScriptCache(const TaeTextAttributes& Attributes, uint16_t EScript,
                                                      const String& OverrideFont) {
  return GetScriptCache(Attributes, FormatCacheHash(Attributes), EScript, OverrideFont);
}

TTextScriptCache* TaeTextFormatterWin::GetScriptCache(const TaeTextAttributes& Attributes, uint32_t AttributesHash,
                                                      uint16_t EScript, const String& OverrideFont) {
  uint32_t Key = AttributesHash;
  HashWord(EScript, Key);
  HashText(OverrideFont, Key);
  HashInt(ScaledFontSize(Attributes), Key);
  const String& Family = OverrideFont.empty() ? Attributes.Font() : OverrideFont;
  const int32_t Pixels = MeasurePixelSize(Attributes);
  const bool Bold = Attributes.IsBold(), Italic = Attributes.IsItalic();
  // One key can stand for two fonts. A cell with other values is passed over and the key hashed on
  // with the family; a later lookup takes the same steps and so arrives at the same cell. The
  // search ends at a match or at a free key.
  for (;;) {
    auto It = FScriptCaches.find(Key);
    if (It == FScriptCaches.end()) {
      auto Cell = std::make_unique<TTextScriptCache>(Family, Bold, Italic, Pixels);
      // The map owns the cell through a pointer, so the address returned stays good when the map
      // grows.
      TTextScriptCache* P = Cell.get();
      FScriptCaches.emplace(Key, std::move(Cell));
      return P;
    }
    const TTextScriptCache& C = *It->second;
    if (C.Family() == Family && C.Bold() == Bold && C.Italic() == Italic && C.PixelSize() == Pixels)
      return It->second.get();
    HashText(Family, Key);  // another font under this key: look further
  }
}

// Returns the shared measurement of a text in its context, measuring it on the first request.
// Analysis goes in as the analysis asked for and comes back as the one shaping ended with, on a
// hit as well as after measuring.
std::shared_ptr<TaeItemMeasurements> TaeTextFormatterWin::GetItemMeasurements(const String& Text,
                                                                              const TShapingContext& Context,
                                                                              const TaeTextAttributes& Attributes,
                                                                              uint32_t AttributesHash,
                                                                              SCRIPT_ANALYSIS& Analysis) {
  const uint32_t Seed = AttributesHash;
  const int32_t Scaled = ScaledFontSize(Attributes);
  uint32_t Key = Seed;
  HashText(Text, Key);
  HashWord(Analysis.Bits, Key);
  HashInt(Scaled, Key);
  // An item that sees no context keeps the key of its text alone.
  if (!Context.Empty()) {
    HashText(Context.Before, Key);
    HashText(Context.After, Key);
  }
  // Follows the chain of keys until a full match or a free key. Every value that entered the key
  // is compared, as equal keys do not prove equal texts.
  for (;;) {
    auto It = FMeasurementsCache.find(Key);
    if (It == FMeasurementsCache.end()) break;
    const TaeItemMeasurements& M = *It->second;
    // The analysis too: one text under two analyses can share a key.
    if (M.AttributeFormatCacheHash == Seed && M.AskedAnalysisBits == Analysis.Bits && M.ScaledFontSize == Scaled &&
        M.Text == Text && M.ContextBefore == Context.Before && M.ContextAfter == Context.After) {
      // Fallback can end with another script than the one asked for; the caller must get that
      // outcome here too, or the item's glyphs and its analysis would not belong together.
      Analysis = M.Analysis;
      return It->second;
    }
    HashText(Text, Key);
  }
  if (FSpareMeasurements.empty()) {
    auto M = std::make_shared<TaeItemMeasurements>();
    MeasureRun(*M, Text, Context, Attributes, AttributesHash, Analysis);
    FMeasurementsCache.emplace(Key, M);
    return M;
  }
  // A spare entry of the cache with its measurement; MeasureRun sets every field, so the
  // measurement needs no emptying.
  TMeasurementNode Node = std::move(FSpareMeasurements.back());
  FSpareMeasurements.pop_back();
  if (!Node.mapped()) Node.mapped() = std::make_shared<TaeItemMeasurements>();
  // Takes a share of the measurement before the entry moves into the map and can no longer be read
  // here.
  std::shared_ptr<TaeItemMeasurements> M = Node.mapped();
  MeasureRun(*M, Text, Context, Attributes, AttributesHash, Analysis);
  // The search above ended on this key because it was free, so the insert takes the entry. The key
  // is set after measuring, so a throw from MeasureRun leaves nothing half-filled in the cache.
  Node.key() = Key;
  FMeasurementsCache.insert(std::move(Node));
  return M;
}

// Shapes Text, trying other fonts when glyphs are missing, then places the glyphs and takes
// widths, height and font metrics from the font finally used. M may hold an earlier measurement,
// so each field has to be written. Analysis is changed in place when the search for a font runs
// out.
void TaeTextFormatterWin::MeasureRun(TaeItemMeasurements& M, const String& Text, const TShapingContext& Context,
                                     const TaeTextAttributes& Attributes, uint32_t AttributesHash,
                                     SCRIPT_ANALYSIS& Analysis) {
  const int32_t Len = int32_t(Text.size());
  // Noted before shaping can change Analysis: a cache lookup compares these bits with those it
  // asks for, while M.Analysis holds the outcome.
  M.AskedAnalysisBits = Analysis.Bits;
  AssignText(M.ContextBefore, Context.Before);
  AssignText(M.ContextAfter, Context.After);
  // The text shaped: the run's own (in its context), or the spaces of the last resort (in
  // none).
  const String* ItemText = &Text;
  const String* ShapeText = &Text;
  int32_t ContextOffset = 0;
  // Lives outside Begin because Begin keeps the address of its text for all later shaping calls.
  String Spaces;
  TTextScriptCache* Cache = nullptr;
  auto Begin = [&](const String& T) {
    ItemText = ShapeText = &T;
    ContextOffset = 0;
    // The context belongs to the run's own text alone; the replacement spaces are told apart by
    // their address and shaped without it. With "ab" before, "cd" as text and "e" after, the
    // shaper gets "abcde" with offset 2 and length 2.
    if (&T == &Text && !Context.Empty()) {
      FShapeInContext.assign(Context.Before);
      FShapeInContext += Text;
      FShapeInContext += Context.After;
      ShapeText = &FShapeInContext;
      ContextOffset = int32_t(Context.Before.size());
    }
    M.Text = Text;
    M.AttributeFormatCacheHash = AttributesHash;
    M.ScaledFontSize = ScaledFontSize(Attributes);
    M.OverrideFont.clear();
    TRunScriptCache& Run = FRunScriptCache;
    // Spares the hashing and lookup for items that follow each other with the same attributes and
    // analysis.
    if (Run.Cache && Run.Attributes == &Attributes && Run.AttributesHash == AttributesHash &&
        Run.AnalysisBits == Analysis.Bits) {
      Cache = Run.Cache;
    } else {
      Cache = GetScriptCache(Attributes, AttributesHash, Analysis.Bits, String());
      Run = TRunScriptCache{&Attributes, AttributesHash, Analysis.Bits, Cache};
    }
    // Room for more glyphs than characters: 10 characters start with 36. The size is the limit
    // given to the shaper, and the lists are cut to the real count after shaping.
    M.SetGlyphBufferSize(Len * 2 + 16);
    M.Clust.assign(size_t(Len), 0);
  };
  Begin(Text);
  int32_t Count = 0;
  // Reads the cache, text and buffer size as they are at the time of the call. Retry relies on
  // this: it changes one of them and shapes again.
  auto Shape = [&] {
    Count = 0;
    return Len > 0 ? ScriptShapeInContext(*Cache, ShapeText->data(), int32_t(ShapeText->size()), ContextOffset, Len,
                                          int32_t(M.Glyphs.size()), &Analysis, M.Glyphs.data(), M.Clust.data(),
                                          M.VisAttrs.data(), &Count)
                   : SCRIPT_E_INVALIDARG;
  };
  TScriptResult R = Shape();
  // Usually the run's font has every glyph of the item at the first shaping. Otherwise the
  // buffer grows, fallback fonts, the undefined script and the last resort are tried: out of
  // line, so that the usual path stays short.
  auto Retry = [&]() __attribute__((noinline, cold)) {
    // NotStarted asks for the first fallback font, Searching for the next, and RanOut takes what
    // the run's own font gives. If two fonts are proposed and both lack a glyph, the text is
    // shaped four times: own font, first, second, and own font without script rules.
    enum { NotStarted, Searching, RanOut } Fallback = NotStarted;
    bool LastResortUsed = false;
    int32_t Growths = 0;
    TFindFontLinkFallback Search;
    // Each round looks at the last shaping; continue shapes again.
    for (;; R = Shape()) {
      // Allows eight growths. A ninth shortage is neither missing glyphs nor success and so goes
      // on to the last resort.
      if (R == SCRIPT_E_OUTOFMEMORY && ++Growths <= 8) {
        M.GrowGlyphBufferSize(std::max(Len, 16));
        continue;
      }
      // Glyph 0 is the font's .notdef, so a shaping can succeed and still lack characters. Only
      // the first Count entries are searched; the rest of the buffer is not part of the result.
      const bool Missing =
          R == USP_E_SCRIPT_NOT_IN_FONT ||
          (R == SCRIPT_S_OK && std::find(M.Glyphs.begin(), M.Glyphs.begin() + Count, 0) != M.Glyphs.begin() + Count);
      if (Missing && Fallback != RanOut) {
        bool Found = false;
        if (Fallback == NotStarted)
          Found = FindFirstFontFallback(Attributes.Font(), *ItemText, Search);
        else if (Search.Open())
          Found = FindNextFontFallback(Search);
        Fallback = Searching;
        if (Found) {
          M.OverrideFont = Search.FontName;
          Cache = GetScriptCache(Attributes, AttributesHash, Analysis.Bits, M.OverrideFont);
          continue;
        }
        // Nothing left to try: the run's own font without script rules, which answers with
        // glyphs (.notdef where the font has none).
        Fallback = RanOut;
        Analysis.SetScript(SCRIPT_UNDEFINED);
        M.OverrideFont.clear();
        Cache = GetScriptCache(Attributes, AttributesHash, Analysis.Bits, String());
        continue;
      }
      // Reached with glyph 0 in the result only after the search has run out; such glyphs are then
      // accepted, which ends the loop.
      if (R == SCRIPT_S_OK) break;
      if (LastResortUsed) break;
      LastResortUsed = true;
      Fallback = NotStarted;
      Growths = 0;
      // As many spaces as the text has characters, so the cluster table still fits the item. The
      // font search starts afresh for them, and M.Text stays the real text, by which the cache
      // compares.
      Spaces.assign(size_t(Len), u' ');
      Begin(Spaces);
      M.Text = Text;
    }
  };
  if (R != SCRIPT_S_OK || std::find(M.Glyphs.begin(), M.Glyphs.begin() + Count, 0) != M.Glyphs.begin() + Count)
      [[unlikely]]
    Retry();
  // A text that could not be shaped at all has no glyphs. The hit test and GetXYFromItem check
  // GlyphCount for this case.
  if (R != SCRIPT_S_OK) Count = 0;
  M.GlyphCount = Count;
  M.Glyphs.resize(size_t(Count));
  M.VisAttrs.resize(size_t(Count));
  // Placing writes every glyph's advance, offset and widths; the advance past the last
  // glyph stays 0.
  M.AdvanceWidths.resize(size_t(Count) + 1);
  M.AdvanceWidths[size_t(Count)] = 0;
  M.GlyphOffsets.resize(size_t(Count));
  M.GlyphABCs.resize(size_t(Count));
  M.ABC = ::ABC{};
  // Each glyph's widths come with its placing (a font that places glyphs has their widths).
  R = ScriptPlaceWithGlyphABC(*Cache, M.Glyphs.data(), Count, M.VisAttrs.data(), &Analysis, M.AdvanceWidths.data(),
                              M.GlyphOffsets.data(), &M.ABC, M.GlyphABCs.data());
  if (R != SCRIPT_S_OK) RaiseScriptError(u"GetScriptPlace", R);
  // abcB is unsigned, so a negative total shows up as a huge number: -3 would read as 0xFFFFFFFD
  // and is taken as 0.
  if (M.ABC.abcB >= 0x7FFFFFFFu) M.ABC.abcB = 0;
  int32_t Height = 0;
  R = ScriptCacheGetHeight(*Cache, &Height);
  if (R != SCRIPT_S_OK) RaiseScriptError(u"ScriptCacheGetHeight", R);
  M.Height = float(Height);
  // The metrics come from the font that supplied the glyphs. Those of the run's own font are
  // remembered between items; a fallback font goes through the cache by name.
  if (M.OverrideFont.empty()) {
    TRunOutline& Outline = FRunOutline;
    if (!Outline.Metric || Outline.Attributes != &Attributes || Outline.AttributesHash != AttributesHash)
      Outline =
          TRunOutline{&Attributes, AttributesHash, GetOutlineTextMetric(Attributes, AttributesHash, Attributes.Font())};
    M.OutlineTextMetricPtr = Outline.Metric;
  } else {
    M.OutlineTextMetricPtr = GetOutlineTextMetric(Attributes, AttributesHash, M.OverrideFont);
  }
  // The sum is made in 64 bits so that a negative abcA works with the unsigned abcB: -1, 8 and 1
  // give 8. The minimum of 1 keeps text without width from falling under the limit at which
  // LayoutLines marks an item invisible.
  M.Width = std::max(1.0f, float(M.ABC.abcA + int64_t(M.ABC.abcB) + M.ABC.abcC));
  M.Analysis = Analysis;
}

std::shared_ptr<const TaeOutlineTextmetric> TaeTextFormatterWin::GetOutlineTextMetric(
    const TaeTextAttributes& Attributes, uint32_t AttributesHash, const String& FontName) {
  uint32_t Key = AttributesHash;
  HashText(FontName, Key);
  auto It = FOutlineTextMetricCache.find(Key);
  if (It != FOutlineTextMetricCache.end()) return It->second;
  auto Rec = std::make_shared<TaeOutlineTextmetric>();
  Rec->Hash = Key;
  // Asked without a script, so that one record serves a font whatever script its text has.
  TTextScriptCache* Cache = GetScriptCache(Attributes, AttributesHash, SCRIPT_UNDEFINED, FontName);
  ScriptGetOutlineMetrics(*Cache, &Rec->ItemMeasurements);
  int32_t Space = 0;
  ScriptGetSpaceWidth(*Cache, &Space);
  Rec->SpaceWidth = float(Space);
  FOutlineTextMetricCache.emplace(Key, Rec);
  return Rec;
}

// Height was measured at 65 percent, so the full height is worked back first: 13 gives 20. A
// superscript then moves by -6 (up) and a subscript by 2 (down). CalcLineMetrics adds the value to
// the item's top. The 0 set first also clears what a recycled item had.
void TaeTextFormatterWin::ApplySuperSubAdjust(TaeFormatterItemData& D) {
  const TaeTextAttributes* A = D.RenderAttributes.get();
  D.SuperSubAdjust = 0;
  if (!A || !(A->IsSuperscript() || A->IsSubscript())) return;
  const float Full = float(double(D.Height) * 100.0 / 65.0);
  D.SuperSubAdjust = A->IsSuperscript() ? float(double(Full) * -30.0 / 100.0) : float(double(Full) * 10.0 / 100.0);
}

// The handler gets the measured size and may replace it. Only the item changes; the cached
// measurement keeps its values for the next format.
void TaeTextFormatterWin::ApplyImmutableDims(TaeFormatterItemData& D) {
  if (D.ImmutableType != itTagPNG || !OnGetImmutableDims) return;
  float W = D.Width, H = D.Height;
  bool VC = false;
  OnGetImmutableDims(this, D.ImmutableType, D.Text, W, H, VC);
  D.Width = W;
  D.Height = H;
  D.VerticalCenter = VC;
}

void TaeTextFormatterWin::ApplyTagPadding() {
  if (!FTagFormatting) return;
  const size_t N = FMeasuredItems.size();
  for (size_t I = 0; I < N; ++I) {
    TaeFormatterItemData& D = FMeasuredItems[I]->Data();
    const TaeFormatterItemData* Prev = I > 0 ? &FMeasuredItems[I - 1]->Data() : nullptr;
    const TaeFormatterItemData* Next = I + 1 < N ? &FMeasuredItems[I + 1]->Data() : nullptr;
    // Later items of the same tag may not begin a line, which keeps the tag's items in one word
    // unit.
    if (Prev && (D.ImmutableType == itTagPNG || D.ImmutableType == itTagText) &&
        D.ImmutableType == Prev->ImmutableType && D.ImmutableGUID == Prev->ImmutableGUID)
      D.CanBreak = false;
    if (D.ImmutableType != itTagText) continue;
    // Items that share a GUID count as one tag, and only its outer ends are padded. A tag of three
    // items 16 high gets 8 to the left of the first and 8 to the right of the third.
    if (!Prev || Prev->ImmutableGUID != D.ImmutableGUID) D.Padding.Left = D.Height / 2;
    if (!Next || Next->ImmutableGUID != D.ImmutableGUID) D.Padding.Right = D.Height / 2;
  }
}

// Returns the summed width of a paragraph's bullet items. When not measuring, it also places them
// beside the given line, from that line's first item and its BaselineOffset, so it must run after
// CalcLineMetrics and after the line has been shifted by its alignment.
float TaeTextFormatterWin::PlaceBulletItems(int32_t ParagraphIndex, int32_t LineIndex, bool Measuring) {
  if (ParagraphIndex < 0 || size_t(ParagraphIndex) >= FMeasureBulletParagraphIndex.size()) return 0;
  const size_t From = size_t(FMeasureBulletParagraphIndex[size_t(ParagraphIndex)]);
  const size_t To = size_t(ParagraphIndex) + 1 < FMeasureBulletParagraphIndex.size()
                        ? size_t(FMeasureBulletParagraphIndex[size_t(ParagraphIndex) + 1])
                        : FMeasuredBulletItems.size();
  float Width = 0;
  for (size_t K = From; K < To && K < FMeasuredBulletItems.size(); ++K) Width += FMeasuredBulletItems[K]->PaddedWidth();
  if (Measuring || From >= To || LineIndex < 0 || size_t(LineIndex) >= FFormattedLogicalLines.size() ||
      FFormattedLogicalLines[size_t(LineIndex)].empty())
    return Width;
  const TaeFormatterItemData& F = FFormattedLogicalLines[size_t(LineIndex)][0]->Data();
  const TaeFormatterItemData& B0 = FMeasuredBulletItems[From]->Data();
  // The bullet ends one indent before the text. With the text at 50, an indent of 5 and a width of
  // 12, it starts at 33 and ends at 45.
  float X =
      F.Left - float(B0.RenderParagraphAttributes ? B0.RenderParagraphAttributes->BulletTextIndentScaled() : 0) - Width;
  const float BaselineOffset = FLogicalLines[size_t(LineIndex)].BaselineOffset;
  for (size_t K = From; K < To; ++K) {
    TaeFormatterItemData& D = FMeasuredBulletItems[K]->Data();
    X += D.Padding.Left;
    D.Left = X;
    X += D.Width + D.Padding.Right;
    D.LineTop = F.LineTop;
    D.LineIndex = F.LineIndex;
    D.LinePixelHeight = F.LinePixelHeight;
    D.LineBaseline = F.LineBaseline;
    D.LineTopOffset = D.LinePixelHeight - D.Height + D.PixelDescent - BaselineOffset - D.Padding.Top;
    D.Top = D.LineTop + D.LineTopOffset;
    D.Overflow = F.Overflow;
  }
  return Width;
}

// --- line layout -------------------------------------------------------------------

bool TaeTextFormatterWin::IsSingleWhiteSpace(const Ref<IaeFormattedItemWin>& Item) const {
  const String& T = Item->Data().Text;
  return T.size() == 1 && IsWhiteSpaceChar(T[0]);
}

void TaeTextFormatterWin::FormatLinesWidth(float Width) {
  FLinksValid = false;  // until LinkItems has linked the new layout
  FAllFormattedItems.reset();
  FAllImmutableItems.reset();
  PrepareWidth(Width);
  // CommitLine can only raise this value, so a new layout has to begin at 0.
  FMaxLineWidth = 0;
  FVisibleLines = false;
  LayoutLines(0);
  PostLayout();
}

void TaeTextFormatterWin::FormatLinesPolygon(const Ref<IkvPolygonWrap>& PolygonWrap) {
  FLinksValid = false;  // until LinkItems has linked the new layout
  FAllFormattedItems.reset();
  FAllImmutableItems.reset();
  PreparePolygonWrap(PolygonWrap);
  FMaxLineWidth = 0;
  FVisibleLines = false;
  LayoutLinesAligned();
  PostLayout();
}

// The order matters. Balancing moves items between lines and so precedes the visual lines built
// from them; the metrics set each item's Left, which the alignment then shifts; linking reads
// Invisible, which BuildVisualLines may clear; and the line style runs follow the visual order.
void TaeTextFormatterWin::PostLayout() {
  if (!FIgnoreAlignment && WordWrap() && FOptimalVisualWrapping) BalanceCenteredLines();
  ResetVisualLines(FLogicalLines.size());
  BuildVisualLines();
  CalcLineMetrics();
  if (!FIgnoreAlignment) AlignLines();
  LinkItems();
  MarkDrawLineStyleRuns();
}

void TaeTextFormatterWin::MeasureWordUnit(int32_t I, int32_t& Count, float& Width, float& Height, float& HeightSuper) {
  const int32_t N = int32_t(FMeasuredItems.size());
  const Ref<IaeFormattedItemWin>& First = FMeasuredItems[size_t(I)];
  Count = 1;
  Width = First->PaddedWidth();
  Height = First->PaddedHeight();
  HeightSuper = First->PaddedHeightWithSuperAdjust();
  if (IsLineBreakText(First->Data().Text)) return;
  float HeldW = 0, HeldH = 0, HeldHS = 0;
  for (int32_t J = I + 1; J < N; ++J) {
    const Ref<IaeFormattedItemWin>& Item = FMeasuredItems[size_t(J)];
    const TaeFormatterItemData& D = Item->Data();
    if (D.FirstInParagraph || (WordWrap() && D.CanBreak)) break;
    if (IsSingleWhiteSpace(Item)) {
      HeldW += Item->PaddedWidth();
      HeldH = std::max(HeldH, Item->PaddedHeight());
      HeldHS = std::max(HeldHS, Item->PaddedHeightWithSuperAdjust());
    } else {
      Width += Item->PaddedWidth() + HeldW;
      Height = std::max({Height, Item->PaddedHeight(), HeldH});
      HeightSuper = std::max({HeightSuper, Item->PaddedHeightWithSuperAdjust(), HeldHS});
      HeldW = HeldH = HeldHS = 0;
    }
    ++Count;
  }
}

// Takes the spaces at the line's end out of Width: 20, 5 and 5 leave 20 when the last two are
// spaces. The line's first item is not removed, so the line keeps at least one. With Marking,
// separators are trimmed too and the items flagged as not drawn; without it, the items stay
// untouched.
void TaeTextFormatterWin::TrimLineEndWhitespace(TaeFormattedLineInfo& Line, bool Marking, float& Width) {
  for (int32_t K = Line.LastItem; K > Line.FirstItem; --K) {
    const Ref<IaeFormattedItemWin>& Item = FMeasuredItems[size_t(K)];
    if (!(IsSingleWhiteSpace(Item) || (Marking && IsLineBreakText(Item->Data().Text)))) break;
    Width -= Item->PaddedWidth();
    if (Marking) Item->Data().NoRenderEndingWhitespace = true;
  }
}

// Closes a line whose items take up X pixels. The widest line is counted with the bullet column of
// its list level, since the bullets stand beside the text.
void TaeTextFormatterWin::CommitLine(TaeFormattedLineInfo& Line, float X) {
  TrimLineEndWhitespace(Line, true, X);
  Line.HorizontalPixelsUsed = X;
  const int32_t Level = Line.RenderParagraphAttributes ? Line.RenderParagraphAttributes->ListLevel() : -1;
  FMaxLineWidth = std::max(FMaxLineWidth, Line.HorizontalPixelsUsed + GetMaxBulletWidth(Level));
  FLogicalLines.push_back(Line);
}

// Fills lines unit by unit. Pending is the line being filled and X the width used in it; it enters
// FLogicalLines only when the next line starts or the items end. The first unit opens a line in
// any case, so Pending is set before it is used. Returns the number of lines.
int32_t TaeTextFormatterWin::LayoutLines(float OffsetY) {
  FLogicalLines.clear();
  FOverflowed = false;
  FOverflowedAmount = 0;
  const int32_t N = int32_t(FMeasuredItems.size());
  if (N == 0) return 0;
  ClearWrapRows();
  FFormatOffsetY = OffsetY;
  int32_t I = 0;
  float X = 0, LineLeft = 0, PrevBottom = 0, LineWidth = 0, CurHeight = -1, CellTop = 0;
  bool PrevSeparator = false, Fits = true, FirstRow = true;
  TaeFormattedLineInfo Pending;
  const TaeParagraphAttributes* DeltaOf = nullptr;
  float Delta = 0;
  while (I < N) {
    const Ref<IaeFormattedItemWin>& Item = FMeasuredItems[size_t(I)];
    TaeFormatterItemData& D = Item->Data();
    const bool StartsParagraph = D.FirstInParagraph;
    int32_t Count;
    float W, H, HS;
    MeasureWordUnit(I, Count, W, H, HS);
    // While FirstRow holds, heights include the shift of super- and subscript; units on later rows
    // count with their plain height.
    float UnitHeight = FirstRow ? HS : H;
    if (CurHeight == -1) CurHeight = UnitHeight;
    // The same for every item of a paragraph: worked out when the attributes change.
    if (D.RenderParagraphAttributes.get() != DeltaOf) {
      DeltaOf = D.RenderParagraphAttributes.get();
      Delta = DeltaOf ? GetBulletAdjustedWidthDelta(*DeltaOf) : 0;
    }
    bool NewLine = false, NewParagraph = false;
    // After a line separator the next unit starts a line as a paragraph does, but it gets no
    // paragraph margins, as those also require StartsParagraph.
    if (PrevSeparator || I == 0 || StartsParagraph) {
      NewLine = NewParagraph = true;
    } else if (WordWrap() && X + W > LineWidth + Delta) {
      // A unit of nothing but spaces does not wrap: it stays beyond the line's edge, and
      // CommitLine takes its width off again.
      bool AllWhite = true;
      for (int32_t K = I; K < I + Count && AllWhite; ++K)
        AllWhite = IsSingleWhiteSpace(FMeasuredItems[size_t(K)]) && !FMeasuredItems[size_t(K)]->Data().FirstInParagraph;
      if (!AllWhite) {
        NewLine = true;
        FirstRow = false;
        UnitHeight = H;
      }
    }
    // A unit taller than its row asks for a taller row. If that fails, the unit goes to a new
    // line. The tolerance ignores rounding: in a row of 16, a unit of 16.05 changes nothing and
    // one of 20 does. The width is read again because a taller cell may have another one.
    if (!NewLine && UnitHeight > CurHeight + 0.1f) {
      TRectF CellBounds;
      if (GrowLastRow(UnitHeight, CellBounds, X + W - Delta)) {
        CurHeight = UnitHeight;
        LineWidth = LastCell().Bounds.Width();
      } else {
        NewLine = NewParagraph = true;
        UnitHeight = H;
        FirstRow = false;
      }
    }
    if (NewLine) {
      float SpaceBefore = 0;
      if (NewParagraph && StartsParagraph && D.RenderParagraphAttributes) {
        const TaeParagraphAttributes& PA = *D.RenderParagraphAttributes;
        const bool Scaled = FFormatMode == fmWYSIWYG;
        const float Top = Scaled ? PA.MarginTopScaled() : PA.MarginTop();
        const float Bottom = Scaled ? PA.MarginBottomScaled() : PA.MarginBottom();
        // Margins between paragraphs overlap, so the larger one counts. With 10 below the previous
        // paragraph, a top margin of 14 gives 4 + 10 = 14 and one of 6 gives 10; a negative one is
        // subtracted, so -3 gives 7. The document's first paragraph gets no top margin.
        if (D.ParagraphIndex > 0) {
          if (Top < 0 || I == 0)
            SpaceBefore += Top;
          else if (Top > PrevBottom)
            SpaceBefore += Top - PrevBottom;
        }
        SpaceBefore += PrevBottom;
        PrevBottom = Bottom;
      }
      // The finished line must be closed while X and Pending are still its own; both are reset
      // below.
      if (I > 0) CommitLine(Pending, X);
      TaeFormatWrapCell Cell;
      Fits = NextCell(UnitHeight, W - Delta, NewParagraph, SpaceBefore, Cell);
      if (!Cell.RealFits) FOverflowed = true;
      LineWidth = std::floor(Cell.Bounds.Width());
      CurHeight = Cell.Bounds.Height();
      X = 0;
      Pending = TaeFormattedLineInfo{};
      Pending.FirstItem = I;
      Pending.SoftLineBreak = PrevSeparator;
      Pending.ParagraphIndex = D.ParagraphIndex;
      Pending.ParagraphAttributes = D.ParagraphAttributes.get();
      Pending.RenderParagraphAttributes = D.RenderParagraphAttributes.get();
      Pending.Bounds = Cell.Bounds;
      Pending.LogicalRow = Cell.Row;
      Pending.LogicalColumn = Cell.Column;
      Pending.LogicalCellIndex = Cell.CellIndex;
      Pending.Overflow = !Fits;
      if (Cell.Row > 0) FirstRow = false;
      LineLeft = Cell.Bounds.Left;
      CellTop = Cell.Bounds.Top;
    }
    for (int32_t K = I; K < I + Count; ++K) {
      const Ref<IaeFormattedItemWin>& It = FMeasuredItems[size_t(K)];
      TaeFormatterItemData& DK = It->Data();
      // Counts items, not lines, from the first line that did not really fit.
      if (FOverflowed) ++FOverflowedAmount;
      DK.NoRenderEndingWhitespace = false;
      // The pending line is not in the list yet, so the list's size is its index.
      DK.LineIndex = int32_t(FLogicalLines.size());
      DK.LineTop = CellTop;
      DK.Left = LineLeft + X;
      DK.StartsDrawLineStyle = DK.EndsDrawLineStyle = false;
      DK.Overflow = !Fits;
      DK.Invisible = It->PaddedWidth() < 1.0f;
      X += It->PaddedWidth();
    }
    PrevSeparator = D.Text == u"\u2028";
    Pending.LastItem = I + Count - 1;
    I += Count;
  }
  CommitLine(Pending, X);
  // Rows can have grown after their lines took a copy of the bounds, so the final bounds are
  // fetched once all cells stand.
  for (TaeFormattedLineInfo& L : FLogicalLines) L.Bounds = GetCellBounds(L.LogicalRow, L.LogicalColumn);
  return int32_t(FLogicalLines.size());
}

// Needed after balancing: the running maximum of CommitLine cannot go down when a line becomes
// narrower.
float TaeTextFormatterWin::RecalcMaxLineWidth() {
  float W = 0;
  for (const TaeFormattedLineInfo& L : FLogicalLines)
    W = std::max(W, L.HorizontalPixelsUsed +
                        GetMaxBulletWidth(L.RenderParagraphAttributes ? L.RenderParagraphAttributes->ListLevel() : -1));
  return W;
}

// Evens out neighbouring lines of a centred paragraph by moving words from the upper line to the
// lower, as long as the upper does not become the narrower one. With words of 15 and spaces of 5,
// lines of 95 and 35 become 75 and 55; the next move would give 55 and 75 and is refused.
void TaeTextFormatterWin::BalanceCenteredLines() {
  bool Changed = false;
  for (size_t I = 0; I + 1 < FLogicalLines.size(); ++I) {
    TaeFormattedLineInfo& Upper = FLogicalLines[I];
    TaeFormattedLineInfo& Lower = FLogicalLines[I + 1];
    const bool Qualifies = Upper.Overflow == Lower.Overflow && Upper.ParagraphIndex == Lower.ParagraphIndex &&
                           Upper.HorizontalPixelsUsed > Lower.HorizontalPixelsUsed &&
                           (IsRectangularWrap() ||
                            (SameValue(Upper.Bounds.Width(), Lower.Bounds.Width()) &&
                             SameValue(Upper.Bounds.Height(), Lower.Bounds.Height())) ||
                            SameValue(Upper.Bounds.Bottom, Lower.Bounds.Top)) &&
                           !Lower.SoftLineBreak && Upper.ParagraphAttributes &&
                           Upper.ParagraphAttributes->Alignment() == aepaCenter;
    if (!Qualifies) continue;
    for (;;) {
      // MoveLastWordDown changes the records it is given even when it refuses, so it works on
      // copies that are taken over only on success.
      TaeFormattedLineInfo U = Upper, L = Lower;
      if (!MoveLastWordDown(int32_t(I), U, L)) break;
      Upper = U;
      Lower = L;
      Changed = true;
    }
  }
  if (Changed) FMaxLineWidth = RecalcMaxLineWidth();
}

// Measures a line as PlaceLineRange would place it, without a leading space (unless it starts the
// paragraph) and without trailing ones. It writes nothing to the items, so a split can be tried
// out before it is accepted.
void TaeTextFormatterWin::MeasureLineRange(const TaeFormattedLineInfo& Line, float& Width, float& Height) {
  Width = 0;
  Height = FFixedLineHeight;
  for (int32_t K = Line.FirstItem; K <= Line.LastItem; ++K) {
    const Ref<IaeFormattedItemWin>& Item = FMeasuredItems[size_t(K)];
    if (K == Line.FirstItem && IsSingleWhiteSpace(Item) && !Item->Data().FirstInParagraph) continue;
    Width += Item->PaddedWidth();
    Height = std::max(Height, Item->PaddedHeight());
  }
  TaeFormattedLineInfo Copy = Line;
  TrimLineEndWhitespace(Copy, false, Width);
}

// Places the items from the line's left edge and returns the width used, trailing spaces included;
// callers trim those afterwards. A leading space at a wrapped line start is made invisible and
// takes no width.
float TaeTextFormatterWin::PlaceLineRange(const TaeFormattedLineInfo& Line, int32_t LineIndex) {
  float X = 0;
  for (int32_t K = Line.FirstItem; K <= Line.LastItem; ++K) {
    const Ref<IaeFormattedItemWin>& Item = FMeasuredItems[size_t(K)];
    TaeFormatterItemData& D = Item->Data();
    D.LineIndex = LineIndex;
    D.Left = Line.Bounds.Left + X;
    D.LineTop = Line.Bounds.Top;
    D.LinePixelHeight = Line.Bounds.Height();
    D.NoRenderEndingWhitespace = false;
    if (K == Line.LastItem && (IsSingleWhiteSpace(Item) || IsLineBreakText(D.Text))) D.NoRenderEndingWhitespace = true;
    if (K == Line.FirstItem && IsSingleWhiteSpace(Item) && !D.FirstInParagraph) {
      D.Invisible = true;
      continue;
    }
    D.Invisible = Item->PaddedWidth() < 1.0f;
    X += Item->PaddedWidth();
  }
  return X;
}

// Moves the last breakable piece of Upper to the start of Lower. The items are written only after
// all checks have passed, but the two records are changed before that, so the caller must drop
// them when the result is false.
bool TaeTextFormatterWin::MoveLastWordDown(int32_t UpperIndex, TaeFormattedLineInfo& Upper,
                                           TaeFormattedLineInfo& Lower) {
  const float Sum = Upper.Bounds.Height() + Lower.Bounds.Height();
  int32_t K = Upper.LastItem;
  while (K > Upper.FirstItem && IsSingleWhiteSpace(FMeasuredItems[size_t(K)])) --K;
  while (K > Upper.FirstItem && !FMeasuredItems[size_t(K)]->Data().CanBreak) --K;
  if (K <= Upper.FirstItem) return false;
  Upper.LastItem = K - 1;
  Lower.FirstItem = K;
  float UW, UH, LW, LH;
  MeasureLineRange(Upper, UW, UH);
  MeasureLineRange(Lower, LW, LH);
  // Refuses when the upper line would become narrower than the lower, when the two heights
  // together would change by more than half a pixel, or when the lower line would no longer fit
  // its cell.
  if (UW < LW || std::fabs(UH + LH - Sum) > 0.5f || LW > Lower.Bounds.Width() + 0.5f) return false;
  Upper.Bounds.Bottom = Upper.Bounds.Top + UH;
  Lower.Bounds.Bottom = Lower.Bounds.Top + LH;
  float Placed = PlaceLineRange(Upper, UpperIndex);
  TrimLineEndWhitespace(Upper, true, Placed);
  Upper.HorizontalPixelsUsed = Placed;
  const float LH2 = Lower.Bounds.Height();
  // The border between the lines moves with the tallest word. Heights of 20 and 16 that become 16
  // and 20 shift it from 20 to 16, while the bottom of the lower line stays at 36.
  Lower.Bounds.Top = Upper.Bounds.Bottom;
  Lower.Bounds.Bottom = Lower.Bounds.Top + LH2;
  Placed = PlaceLineRange(Lower, UpperIndex + 1);
  TrimLineEndWhitespace(Lower, true, Placed);
  Lower.HorizontalPixelsUsed = Placed;
  return true;
}

// With a Count of 0, as ClearItems calls it, this just drops the lines' references to the items.
// PostLayout passes the number of lines, so that BuildVisualLines finds an empty list for each.
void TaeTextFormatterWin::ResetVisualLines(size_t Count) {
  // The emptied lists keep their buffers for the next layout's lines.
  for (TaeFormattedItemWinList& Line : FFormattedLogicalLines) {
    Line.clear();
    if (FSpareLineLists.size() < SpareLineListLimit) FSpareLineLists.push_back(std::move(Line));
  }
  FFormattedLogicalLines.clear();
  FFormattedLogicalLines.reserve(Count);
  while (FFormattedLogicalLines.size() < Count) {
    if (FSpareLineLists.empty()) {
      FFormattedLogicalLines.emplace_back();
    } else {
      FFormattedLogicalLines.push_back(std::move(FSpareLineLists.back()));
      FSpareLineLists.pop_back();
    }
  }
}

void TaeTextFormatterWin::BuildVisualLines() {
  // The visible items of a line by their index in FMeasuredItems.
  std::vector<int32_t>& Visible = FVisibleScratch;
  std::vector<uint8_t>& Levels = FLevelScratch;
  std::vector<int32_t>& Order = FOrderScratch;
  for (size_t L = 0; L < FLogicalLines.size(); ++L) {
    const TaeFormattedLineInfo& Line = FLogicalLines[L];
    Visible.clear();
    for (int32_t K = Line.FirstItem; K <= Line.LastItem; ++K)
      if (!FMeasuredItems[size_t(K)]->Data().Invisible) Visible.push_back(K);
    // If every item of the line is invisible, its first is shown again, so that the line still has
    // an item for the caret and for hit tests.
    if (Visible.empty() && Line.FirstItem <= Line.LastItem) {
      FMeasuredItems[size_t(Line.FirstItem)]->Data().Invisible = false;
      Visible.push_back(Line.FirstItem);
    }
    Levels.clear();
    bool AllLeftToRight = true;
    for (int32_t K : Visible) {
      Levels.push_back(FMeasuredItems[size_t(K)]->Data().ScriptAnalysis.s.uBidiLevel());
      AllLeftToRight = AllLeftToRight && Levels.back() == 0;
    }
    TaeFormattedItemWinList& Out = FFormattedLogicalLines[L];
    // A line of level 0 only keeps its logical order: no call to reorder it.
    bool Reordered = false;
    if (!Visible.empty() && !AllLeftToRight) {
      Order.assign(Visible.size(), 0);
      // Order gives the logical place for each visual one. Items 4, 5 and 6 with levels 0, 1 and 1
      // give the order 0, 2, 1 and are listed as 4, 6, 5. If the call fails, the logical order is
      // used.
      Reordered = ScriptLayout(int32_t(Visible.size()), Levels.data(), Order.data(), nullptr) == SCRIPT_S_OK;
    }
    Out.reserve(Visible.size());
    if (Reordered)
      for (int32_t V : Order) Out.push_back(FMeasuredItems[size_t(Visible[size_t(V)])]);
    else
      for (int32_t K : Visible) Out.push_back(FMeasuredItems[size_t(K)]);
  }
}

// Takes two passes over each line, because an item's top depends on the largest descent and height
// of the whole line. Also sets Left anew in visual order, which replaces the logical positions
// given by the line layout.
void TaeTextFormatterWin::CalcLineMetrics() {
  float Tallest = 0, SmallestTop = 0, LargestBottom = 0;
  bool Any = false;
  for (size_t L = 0; L < FLogicalLines.size(); ++L) {
    TaeFormattedLineInfo& Line = FLogicalLines[L];
    float X = Line.Bounds.Left, Descent = 0;
    float LineHeight = std::max(FFixedLineHeight, Line.Bounds.Height());
    for (const auto& Item : FFormattedLogicalLines[L]) {
      TaeFormatterItemData& D = Item->Data();
      X += D.Padding.Left;
      D.Left = X;
      X += float(D.ABC.abcA + int64_t(D.ABC.abcB) + D.ABC.abcC);
      X += D.Padding.Right;
      Descent = std::max(Descent, D.PixelDescent + D.Padding.Top);
      LineHeight = std::max(LineHeight, Item->PaddedHeight());
    }
    Tallest = std::max(Tallest, LineHeight);
    for (const auto& Item : FFormattedLogicalLines[L]) {
      TaeFormatterItemData& D = Item->Data();
      D.LinePixelHeight = LineHeight;
      D.LineBaseline = LineHeight - Descent;
      // Lines the items up on one baseline. In a line of 20 with a largest descent of 4, an item
      // 20 high with descent 4 gets offset 0, and one 10 high with descent 2 gets 8: both
      // baselines are at 16.
      D.LineTopOffset = LineHeight - D.Height + D.PixelDescent - Descent + D.SuperSubAdjust;
      if (D.VerticalCenter || FFixedLineHeight != 0)
        D.Top = D.LineTop + LineHeight / 2 - D.Height / 2;
      else
        D.Top = D.LineTop + D.LineTopOffset;
      const float Bottom = D.Top + LineHeight + D.LineTopOffset;
      if (!Any || D.Top < SmallestTop) SmallestTop = D.Top;
      if (!Any || Bottom > LargestBottom) LargestBottom = Bottom;
      Any = true;
    }
    // PlaceBulletItems needs this to put the bullet on the same baseline.
    Line.BaselineOffset = Descent;
  }
  FFormatHeight = Any ? LargestBottom - SmallestTop : 0;
  FMaxLineHeight = Tallest;
}

void TaeTextFormatterWin::AlignLines() {
  for (size_t L = 0; L < FLogicalLines.size(); ++L) {
    const TaeFormattedLineInfo& Line = FLogicalLines[L];
    const TaeFormattedItemWinList& Items = FFormattedLogicalLines[L];
    if (Items.empty()) continue;
    const TaeFormatterItemData& F = Items[0]->Data();
    if (!F.RenderParagraphAttributes) continue;
    const TaeParagraphAttributes& PA = *F.RenderParagraphAttributes;
    const float W = Line.Bounds.Width();
    float LevelIndent = 0, BulletWidth = 0;
    CalcBulletIndents(PA, F.ParagraphIndex, LevelIndent, BulletWidth);
    float Offset = 0;
    switch (PA.Alignment()) {
      case aepaCenter:
        // Centres the text in what indent, bullet and margins leave. With a width of 200, 20 for
        // indent and bullet, margins of 10 on each side and 100 used, the free half is 30 and the
        // offset 30 + 10 + 20 = 60.
        Offset = ((W - LevelIndent - BulletWidth - PA.TotalHorzMarginScaled()) - Line.HorizontalPixelsUsed) / 2 +
                 PA.MarginLeftScaled() + LevelIndent + BulletWidth;
        break;
      case aepaRight: Offset = W - Line.HorizontalPixelsUsed - PA.MarginRightScaled(); break;
      default: Offset = LevelIndent + BulletWidth + PA.MarginLeftScaled(); break;
    }
    if (Offset != 0)
      for (const auto& Item : Items) Item->Data().Left += Offset;
    // Comes after the shift, since the bullet is placed from the final Left of the line's first
    // item. Only a line whose first visual item starts the paragraph gets one.
    if (F.FirstInParagraph && F.ParagraphIndex < FormattingBulletCount() &&
        GetFormattingBullet(F.ParagraphIndex).ValidBullet)
      PlaceBulletItems(F.ParagraphIndex, int32_t(L), false);
  }
}

void TaeTextFormatterWin::LinkItems() {
  // Each item's neighbours by index first, then the links: a link that is set already (the
  // same items laid out again) is left alone, without a count up and down.
  const size_t N = FMeasuredItems.size();
  FLinksValid = false;
  FLinks.resize(N);
  FVisibleLines = false;
  int32_t PrevVisible = -1;
  for (size_t I = 0; I < N; ++I) {
    TaeFormatterItemData& D = FMeasuredItems[I]->Data();
    FLinks[I] = TLinks{};
    // Invisible items keep their real neighbours but are left out of the visible chain. If the
    // second of three is invisible, the first and the third are linked as visible neighbours.
    if (D.Invisible) continue;
    FLinks[I].PrevVisible = PrevVisible;
    if (PrevVisible >= 0) FLinks[size_t(PrevVisible)].NextVisible = int32_t(I);
    PrevVisible = int32_t(I);
    if (!D.EmptyParagraph) FVisibleLines = true;
  }
  auto Set = [](Ref<IaeFormattedItemWin>& Link, IaeFormattedItemWin* To) {
    if (Link.get() != To) Link = To;
  };
  auto At = [&](int64_t K) { return K >= 0 && size_t(K) < N ? FMeasuredItems[size_t(K)].get() : nullptr; };
  for (size_t I = 0; I < N; ++I) {
    TaeFormatterItemData& D = FMeasuredItems[I]->Data();
    D.ItemOrder = int32_t(I);
    Set(D.PrevRealItem, At(int64_t(I) - 1));
    Set(D.NextRealItem, At(int64_t(I) + 1));
    Set(D.PrevVisibleItem, At(FLinks[I].PrevVisible));
    Set(D.NextVisibleItem, At(FLinks[I].NextVisible));
  }
  // From here on FLinks describes exactly the references the items hold on each other. ClearItems
  // counts on that, so whoever changes links or the item list must lower this flag first.
  FLinksValid = true;
}

// Joins neighbours with the same underline or strikethrough into one stretch with one start and
// one end mark. For underlined, underlined, plain, underlined, the first starts and the second
// ends a stretch, and the last is both. Trailing space that is not drawn ends the stretch before
// it.
void TaeTextFormatterWin::MarkDrawLineStyleRuns() {
  for (const TaeFormattedItemWinList& Line : FFormattedLogicalLines) {
    for (size_t I = 0; I < Line.size();) {
      const TaeTextAttributes* A = Line[I]->Data().RenderAttributes.get();
      if (!A || !(A->IsUnderline() || A->IsStrikethrough())) {
        ++I;
        continue;
      }
      size_t J = I;
      while (J + 1 < Line.size() && !Line[J + 1]->Data().NoRenderEndingWhitespace &&
             Line[J + 1]->DrawLinePropertiesEqualTo(Line[I]))
        ++J;
      Line[I]->Data().StartsDrawLineStyle = true;
      Line[J]->Data().EndsDrawLineStyle = true;
      I = J + 1;
    }
  }
}

TRectF TaeTextFormatterWin::GetLinesBounds() {
  TRectF R;
  bool Any = false;
  for (const TaeFormattedLineInfo& L : FLogicalLines) {
    if (L.Overflow) continue;
    // The first line replaces R instead of joining it, as a union with the empty start value could
    // draw in the origin.
    R = Any ? TRectF::Union(R, L.Bounds) : L.Bounds;
    Any = true;
  }
  return Any ? R : TRectF();
}

float TaeTextFormatterWin::GetParagraphHeight(int32_t ParaIndex) {
  float H = 0;
  for (const TaeFormattedLineInfo& L : FLogicalLines)
    if (L.ParagraphIndex == ParaIndex) H += L.Bounds.Height();
  return H;
}

// Both positions are inclusive: with the first item at offset 10 and the last, 3 characters long,
// at 14, the range is 10 to 16. Separators at the end are left out unless nothing else is on the
// line. An index outside the lines gives 0 and 0.
void TaeTextFormatterWin::GetLineTextRange(int32_t LineIndex, int32_t& FirstCharPos, int32_t& LastCharPos) {
  FirstCharPos = LastCharPos = 0;
  if (LineIndex < 0 || size_t(LineIndex) >= FLogicalLines.size()) return;
  const TaeFormattedLineInfo& L = FLogicalLines[size_t(LineIndex)];
  if (L.FirstItem > L.LastItem) return;
  FirstCharPos = FMeasuredItems[size_t(L.FirstItem)]->Data().OffsetInText;
  int32_t K = L.LastItem;
  while (K > L.FirstItem && IsLineBreakText(FMeasuredItems[size_t(K)]->Data().Text)) --K;
  const TaeFormatterItemData& D = FMeasuredItems[size_t(K)]->Data();
  LastCharPos = D.OffsetInText + int32_t(D.Text.size()) - 1;
}

TaeFormattedItemList TaeTextFormatterWin::CreateParaFormattedItems(int32_t ParaIndex) {
  TaeFormattedItemList R;
  for (const auto& Item : FMeasuredItems)
    if (Item->Data().ParagraphIndex == ParaIndex) R.push_back(Item);
  for (const auto& Item : FMeasuredBulletItems)
    if (Item->Data().ParagraphIndex == ParaIndex) R.push_back(Item);
  return R;
}

void TaeTextFormatterWin::EnumerateFormattedItemsClipped(
    const TRectF& ClipRect, const std::function<void(const Ref<IaeFormattedItem>&)>& Callback) {
  for (TaeFormattedItemWinList* L : {&FMeasuredItems, &FMeasuredBulletItems})
    for (const auto& Item : *L)
      if (ItemIntersectsRect(Item, ClipRect)) Callback(Item);
}

int32_t TaeTextFormatterWin::GetVisibleLineItemCount(int32_t LineIndex) const {
  if (LineIndex < 0 || size_t(LineIndex) >= FFormattedLogicalLines.size()) return 0;
  return int32_t(FFormattedLogicalLines[size_t(LineIndex)].size());
}

Ref<IaeFormattedItem> TaeTextFormatterWin::GetLastVisibleItem() const {
  if (FFormattedLogicalLines.empty() || FFormattedLogicalLines.back().empty()) return nullptr;
  return FFormattedLogicalLines.back().back();
}

// Measures one space with the given attributes through the normal path, into a local list, so the
// formatted items stay as they are. It also works before the first format, since it makes the DPI
// copy itself when there is none.
void TaeTextFormatterWin::CalcCaretDims(const TaeTextAttributes& SourceAttributesText,
                                        const TaeRawParagraph* UsingParagraph, float& Offset, float& Height) {
  Offset = Height = 0;
  TaeRawParagraph Para(&SourceAttributesText, UsingParagraph ? &UsingParagraph->ParagraphAttributes() : nullptr);
  if (!FDPIHelperFormat && FDPIHelper) FDPIHelperFormat = FDPIHelper->Clone();
  TRun R;
  R.Attributes = &SourceAttributesText;
  TaeFormattedItemWinList Items;
  // As paragraph index this negative value keeps ShareParagraphAttributes from storing the copy
  // for a real paragraph.
  const int32_t Lowest = std::numeric_limits<int32_t>::min();
  ItemizeParagraph(Para, u" ", Para.ParagraphAttributes(), {R}, Lowest, Lowest, Items, true, true, false);
  if (Items.empty()) return;
  ApplySuperSubAdjust(Items[0]->Data());
  Items[0]->GetCaretDims(Offset, Height);
}

// --- hit testing and caret movement ------------------------------------------------

namespace {

// Null for a null item and for one of another type; callers test the result.
Ref<IaeFormattedItemWin> AsWin(const Ref<IaeFormattedItem>& Item) {
  return Ref<IaeFormattedItemWin>(dynamic_cast<IaeFormattedItemWin*>(Item.get()));
}

int32_t Len(const Ref<IaeFormattedItemWin>& Item) { return int32_t(Item->Data().Text.size()); }
bool BeginsWithWhiteSpace(const Ref<IaeFormattedItemWin>& Item) {
  const String& T = Item->Data().Text;
  return !T.empty() && IsWhiteSpaceChar(T[0]);
}
bool BeginsWithWordStop(const Ref<IaeFormattedItemWin>& Item) {
  const auto& A = Item->Data().ScriptLogAttrs;
  return !A.empty() && A[0].fWordStop();
}
bool StartsParagraph(const Ref<IaeFormattedItemWin>& Item) { return Item->Data().FirstInParagraph; }
// A line or paragraph separator: word steps stop there, but not at the space a wrapped
// line ends with (they go on to the next line's first word).
bool IsBreak(const Ref<IaeFormattedItemWin>& Item) { return IsLineBreakText(Item->Data().Text); }
Ref<IaeFormattedItemWin> NextVisible(const Ref<IaeFormattedItemWin>& Item) { return Item->Data().NextVisibleItem; }
Ref<IaeFormattedItemWin> PrevVisible(const Ref<IaeFormattedItemWin>& Item) { return Item->Data().PrevVisibleItem; }
// Positions outside the attributes count as stops, so the searches for the next stop end at the
// text's end.
bool IsCharStop(const Ref<IaeFormattedItemWin>& Item, int32_t I) {
  const auto& A = Item->Data().ScriptLogAttrs;
  return I < 0 || size_t(I) >= A.size() || A[size_t(I)].fCharStop();
}
// AfterCharPos is the number of characters before the caret: 0 is in front of the item's first
// character, and its length is behind the last.
TaeSelectionPoint Point(const Ref<IaeFormattedItemWin>& Item, int32_t I) {
  TaeSelectionPoint P;
  P.Item = Item;
  P.AfterCharPos = I;
  return P;
}

}  // namespace

int32_t TaeTextFormatterWin::LineAtXY(float X, float Y) {
  const int32_t N = int32_t(FLogicalLines.size());
  if (N == 0) return 0;
  int32_t L = 0;
  while (L + 1 < N && Y >= FLogicalLines[size_t(L + 1)].Bounds.Top) ++L;
  if (IsRectangularWrap()) return L;
  const int32_t Row = FLogicalLines[size_t(L)].LogicalRow;
  int32_t Best = L;
  float BestDistance = std::numeric_limits<float>::max();
  for (int32_t K = L; K >= 0 && FLogicalLines[size_t(K)].LogicalRow == Row; --K) {
    const TRectF& B = FLogicalLines[size_t(K)].Bounds;
    if (X >= B.Left && X <= B.Right) return K;
    const float D = std::min(std::fabs(X - B.Left), std::fabs(X - B.Right));
    if (D < BestDistance) {
      BestDistance = D;
      Best = K;
    }
  }
  return Best;
}

Ref<IaeFormattedItem> TaeTextFormatterWin::GetItemPtrAtXY(float X, float Y) {
  const int32_t L = LineAtXY(X, Y);
  if (size_t(L) >= FFormattedLogicalLines.size() || FFormattedLogicalLines[size_t(L)].empty()) return nullptr;
  const TaeFormattedItemWinList& Items = FFormattedLogicalLines[size_t(L)];
  // From the right, the first item whose padded left edge is not beyond X. A point right of the
  // line gives the last item, and one left of it falls through to the first.
  for (size_t K = Items.size() - 1; K >= 1; --K) {
    const TaeFormatterItemData& D = Items[K]->Data();
    if (!(D.Left - D.Padding.Left > X)) return Items[K];
  }
  return Items[0];
}

TaeSelectionPoint TaeTextFormatterWin::GetSelectionPointFromXY(float X, float Y, bool WithParagraphSpace) {
  Ref<IaeFormattedItemWin> Item = AsWin(GetItemPtrAtXY(X, Y));
  if (!Item) return {};
  const TaeFormatterItemData& D = Item->Data();
  const int32_t XI = int32_t(std::lround(X - D.Left));
  int32_t CP = 0, Trailing = 0;
  const TScriptResult R = D.GlyphCount > 0 && D.Clust.size() >= D.Text.size()
                              ? ScriptXtoCP(XI, int32_t(D.Text.size()), D.GlyphCount, D.Clust.data(), D.VisAttrs.data(),
                                            D.AdvanceWidths.data(), &D.ScriptAnalysis, &CP, &Trailing)
                              : SCRIPT_E_INVALIDARG;
  // A hit on the trailing half of character 2 gives CP 2 and Trailing 1, so the caret goes after 3
  // characters. The clamp covers points outside the item's glyphs.
  int32_t After = std::clamp(CP + Trailing, 0, Len(Item));
  if (R != SCRIPT_S_OK || (!WithParagraphSpace && D.EmptyParagraph)) After = 0;
  return Point(Item, After);
}

TPointF TaeTextFormatterWin::GetXYFromItem(const Ref<IaeFormattedItem>& ItemIntf, int32_t AfterCharPos) {
  Ref<IaeFormattedItemWin> Item = AsWin(ItemIntf);
  if (!Item) return {};
  const TaeFormatterItemData& D = Item->Data();
  float X = D.Left;
  const float Y = D.LineTop;
  // The caret at either end stands outside the padding, so that it does not touch a tag's frame of
  // space; positions inside are not affected.
  if (AfterCharPos == Len(Item)) X += D.Padding.Right;
  if (AfterCharPos == 0) X -= D.Padding.Left;
  int32_t Offset = 0;
  // A caret position is the trailing edge of the character before it: position 3 asks for the far
  // side of character 2. Without usable glyph data the offset is 0, the item's left edge.
  if (D.GlyphCount <= 0 || D.Clust.size() < D.Text.size() ||
      ScriptCPtoX(AfterCharPos - 1, true, int32_t(D.Text.size()), D.GlyphCount, D.Clust.data(), D.VisAttrs.data(),
                  D.AdvanceWidths.data(), &D.ScriptAnalysis, &Offset) != SCRIPT_S_OK)
    Offset = 0;
  return TPointF(X + float(Offset), Y);
}

TPointF TaeTextFormatterWin::GetXYFromSelectionPoint(const TaeSelectionPoint& SelectionPoint) {
  return GetXYFromItem(SelectionPoint.Item, SelectionPoint.AfterCharPos);
}

// Carries a caret that has passed the end of Item into the next visible item; without one it stays
// at the end.
TaeSelectionPoint TaeTextFormatterWin::MoveIntoNextVisible(const Ref<IaeFormattedItemWin>& Start,
                                                           Ref<IaeFormattedItemWin> Item, int32_t I, bool Collapsing) {
  Ref<IaeFormattedItemWin> Next = NextVisible(Item);
  if (!Next) return Point(Item, Len(Item));
  const bool PastLineBreak = Item->GetIsLineBreak() && I == 2;
  Item = Next;
  I = 0;
  // On one line the end of an item and the start of the next are the same place, so the caret goes
  // on to the first stop inside. On another line the start is a place of its own and the caret
  // halts there, except when it already stood behind a line break.
  if ((Collapsing || Item->Data().LineIndex != Start->Data().LineIndex) && !PastLineBreak) return Point(Item, 0);
  I = 1;
  while (I < Len(Item) && !IsCharStop(Item, I)) ++I;
  return Point(Item, std::min(I, Len(Item)));
}

// Moves the caret forward by a character or a word. If a selection is to be given up, the move
// starts from its end, and a character step then goes no further than that end.
TaeSelectionPoint TaeTextFormatterWin::SelectionPointAdvance(const TaeSelectionInfo& SelectionInfo, bool ToWordBreak,
                                                             bool VisibleOnly, bool Selecting) {
  const bool Collapsing = SelectionInfo.Selecting() && !Selecting;
  TaeSelectionPoint Start = SelectionInfo.CaretPos, Other = SelectionInfo.SelectAnchor;
  if (Collapsing) {
    Start = SelectionInfo.LastPoint();
    Other = SelectionInfo.FirstPoint();
  }
  Ref<IaeFormattedItemWin> Item = AsWin(Start.Item);
  if (!Item) return Start;
  int32_t I = Start.AfterCharPos;
  if (ToWordBreak) {
    // A caret at the end of an item already stands in front of the next word, so the scan starts
    // from that word. In "ab cd", from the start of "ab", it stops at the space, skips it and ends
    // in front of "cd".
    Ref<IaeFormattedItemWin> Next = NextVisible(Item), Scan = Item;
    if (I >= Len(Item) && Next && Next->Data().OffsetInText == Item->Data().OffsetInText + Len(Item) &&
        (!BeginsWithWhiteSpace(Next) || IsBreak(Next)))
      Scan = Next;
    Scan = NextVisible(Scan);
    while (Scan && !(IsBreak(Scan) || StartsParagraph(Scan) || BeginsWithWordStop(Scan) || BeginsWithWhiteSpace(Scan)))
      Scan = NextVisible(Scan);
    Ref<IaeFormattedItemWin> LastSeen = Scan;
    while (Scan && BeginsWithWhiteSpace(Scan) && !IsBreak(Scan) && !StartsParagraph(Scan)) {
      LastSeen = Scan;
      Scan = NextVisible(Scan);
    }
    if (!Scan) return LastSeen ? Point(LastSeen, Len(LastSeen)) : Point(Item, Len(Item));
    Ref<IaeFormattedItemWin> P = PrevVisible(Scan);
    if (!P) return Point(Scan, 0);
    // Both results mean the place between P and Scan. At a line change the caret is shown at the
    // start of the new line, unless a selection reaches here from before Scan; that one ends on
    // the line of P.
    if ((!Selecting || Other.TextOffset() >= Scan->Data().OffsetInText) &&
        Scan->Data().LineIndex != P->Data().LineIndex)
      return Point(Scan, 0);
    return Point(P, Len(P));
  }
  // Steps over the inside of a cluster: with stops at 0, 1 and 3, the caret goes from 1 to 3.
  if (!Collapsing) {
    ++I;
    while (I < Len(Item) && !IsCharStop(Item, I)) ++I;
  }
  if (VisibleOnly) {
    const Ref<IaeFormattedItemWin> StartItem = Item;
    TaeSelectionPoint P = Point(Item, I);
    if (I > Len(Item)) P = MoveIntoNextVisible(StartItem, Item, I, Collapsing);
    // Past a line end (a paragraph mark, or the space a wrapped line ends with) the caret
    // goes on to the next line.
    Item = AsWin(P.Item);
    if ((!Selecting || Other.Equivalent(P)) && Item->GetIsLineBreak())
      P = MoveIntoNextVisible(StartItem, Item, P.AfterCharPos, Collapsing);
    return P;
  }
  // This path follows the real links and so also enters invisible items. In a new paragraph the
  // caret halts at the start; within the paragraph it goes on to the first stop, as the start is
  // where it came from.
  if (I > Len(Item)) {
    Ref<IaeFormattedItemWin> Next = Item->Data().NextRealItem;
    if (!Next) return Point(Item, Len(Item));
    const int32_t Para = Item->Data().ParagraphIndex;
    Item = Next;
    I = 0;
    if (Item->Data().ParagraphIndex == Para) {
      I = 1;
      while (I < Len(Item) && !IsCharStop(Item, I)) ++I;
      I = std::min(I, Len(Item));
    }
  }
  return Point(Item, I);
}

// The counterpart of SelectionPointAdvance: a selection that is given up collapses to its first
// point, and links are followed backwards.
TaeSelectionPoint TaeTextFormatterWin::SelectionPointRetire(const TaeSelectionInfo& SelectionInfo, bool ToWordBreak,
                                                            bool Selecting) {
  const bool Collapsing = SelectionInfo.Selecting() && !Selecting;
  TaeSelectionPoint Start = SelectionInfo.CaretPos, Other = SelectionInfo.SelectAnchor;
  if (Collapsing) {
    Start = SelectionInfo.FirstPoint();
    Other = SelectionInfo.LastPoint();
  }
  Ref<IaeFormattedItemWin> Item = AsWin(Start.Item);
  if (!Item) return Start;
  int32_t I = Start.AfterCharPos;
  if (ToWordBreak) {
    // At the start of an item the word to find lies before it. In "ab cd", from the end of "cd",
    // the scan stops at "cd" and the caret goes behind the space, which is the same place.
    Ref<IaeFormattedItemWin> D = I != 0 ? Item : PrevVisible(Item);
    while (D && !(IsBreak(D) || StartsParagraph(D) || BeginsWithWordStop(D) ||
                  (PrevVisible(D) && BeginsWithWhiteSpace(PrevVisible(D)))))
      D = PrevVisible(D);
    while (D && BeginsWithWhiteSpace(D) && !IsBreak(D) && !StartsParagraph(D) && PrevVisible(D)) D = PrevVisible(D);
    if (!D) return Start;
    Ref<IaeFormattedItemWin> P = PrevVisible(D);
    if (P && ((Selecting && Other.TextOffset() < D->Data().OffsetInText) || D->Data().LineIndex == P->Data().LineIndex))
      return Point(P, Len(P));
    return Point(D, 0);
  }
  const Ref<IaeFormattedItemWin> StartItem = Item;
  bool Move = false;
  if (!Collapsing) {
    --I;
    while (I > 0 && !IsCharStop(Item, I)) --I;
  }
  if (I < 0) {
    if (!Selecting || (PrevVisible(Item) && !Other.Equivalent(Item, I)))
      Move = true;
    else
      I = 0;
  }
  if (!Move && !Selecting && IsLineBreakText(Item->Data().Text) && Item->GetIsLineBreak() && I == 1) {
    if (Item->Data().EmptyParagraph)
      I = 0;
    else
      Move = true;
  }
  if (Move) {
    Ref<IaeFormattedItemWin> P = PrevVisible(Item);
    if (!P) {
      I = 0;
    } else {
      const bool WasBefore = I < 0;
      Item = P;
      if (Item->Data().LineIndex == StartItem->Data().LineIndex) {
        // The end of the previous item is where the caret stands already, so it goes one stop
        // further: into "abc" at 2, not 3. Tag items skip the search for a stop, as their inner
        // characters have none.
        I = std::max(0, Len(Item) - 1);
        if (Item->Data().ImmutableType == itNone)
          while (I > 0 && !IsCharStop(Item, I)) --I;
      } else {
        // When stepping back from the start of a line, the caret goes in front of the last
        // character of the line above, the space or separator that ends it. The clamp below covers
        // an item without text.
        I = WasBefore ? Len(Item) - 1 : Len(Item);
      }
    }
  }
  I = std::clamp(I, 0, Len(Item));
  if (!Selecting && Item->Data().EmptyParagraph) I = 0;
  return Point(Item, I);
}

TaeSelectionPoint TaeTextFormatterWin::PointAtRow(int32_t Row, float X) {
  return GetSelectionPointFromXY(X, GetRowBounds(Row).Top, true);
}

// A selection extended to the very start of a line is recorded as ending with the item before it.
// FLineSelectingFix remembers that the caret therefore stands one row above the one meant, so that
// the next move up or down can make up for it.
TaeSelectionPoint TaeTextFormatterWin::ApplyLineSelectingFix(const TaeSelectionInfo& SelectionInfo, bool Selecting,
                                                             float X, const TaeSelectionPoint& Result) {
  Ref<IaeFormattedItemWin> Item = AsWin(Result.Item);
  if (Selecting && X == 0 && Item && Result.AfterCharPos == 0) {
    Ref<IaeFormattedItemWin> P = PrevVisible(Item);
    if (P && SelectionInfo.SelectAnchor.TextOffset() < P->Data().OffsetInText + Len(P)) {
      FLineSelectingFix = true;
      return Point(P, Len(P));
    }
  }
  FLineSelectingFix = false;
  return Result;
}

TaeSelectionPoint TaeTextFormatterWin::SelectionPointDown(const TaeSelectionInfo& SelectionInfo, bool Selecting,
                                                          float OverrideX) {
  const TaeSelectionPoint& Caret = SelectionInfo.CaretPos;
  Ref<IaeFormattedItemWin> Item = AsWin(Caret.Item);
  if (!Item || FLogicalLines.empty()) return Caret;
  const int32_t Fix = Selecting && OverrideX == 0 && FLineSelectingFix ? 1 : 0;
  const int32_t LineIndex = std::clamp(Item->Data().LineIndex, 0, int32_t(FLogicalLines.size()) - 1);
  const int32_t Row = FLogicalLines[size_t(LineIndex)].LogicalRow;
  // Nothing lies below the last row. With 5 rows and the caret on row 4, a plain move stays put,
  // while a selection is extended to the end of the line.
  if (Row + Fix >= VisualLineCount() - 1) {
    if (!Selecting) return Caret;
    if (Fix && NextVisible(Item)) return SelectionPointVisualLineEnd(Point(NextVisible(Item), 0));
    return SelectionPointVisualLineEnd(Caret);
  }
  float X;
  int32_t Target;
  if (OverrideX > -1) {
    // If the caret is not where OverrideX puts it on its own row, the first step just goes there.
    if (Selecting && OverrideX != 0) {
      TaeSelectionPoint Own = PointAtRow(Row, OverrideX);
      if (!Own.Equivalent(Caret)) return Own;
    }
    X = OverrideX;
    // The fix adds the row that ApplyLineSelectingFix took off: a caret meant for the start of row
    // 3 is recorded on row 2, and the next move goes to 2 + 1 + 1 = 4.
    Target = Row + Fix + 1;
  } else {
    X = GetXYFromSelectionPoint(Caret).X;
    const int32_t Fix2 = Selecting && X == 0 && FLineSelectingFix ? 1 : 0;
    Target = Row + Fix2 + 1;
  }
  Target = std::min(Target, VisualLineCount() - 1);
  return ApplyLineSelectingFix(SelectionInfo, Selecting, X, PointAtRow(Target, X));
}

// The counterpart of SelectionPointDown. On the first row a plain move stays put and a selection
// is extended to the line's start. With the fix, a caret recorded on row 2 but meant for row 3
// goes to 2 - 1 + 1 = 2.
TaeSelectionPoint TaeTextFormatterWin::SelectionPointUp(const TaeSelectionInfo& SelectionInfo, bool Selecting,
                                                        float OverrideX) {
  const TaeSelectionPoint& Caret = SelectionInfo.CaretPos;
  Ref<IaeFormattedItemWin> Item = AsWin(Caret.Item);
  if (!Item || FLogicalLines.empty()) return Caret;
  const int32_t Fix = Selecting && OverrideX == 0 && FLineSelectingFix ? 1 : 0;
  const int32_t LineIndex = std::clamp(Item->Data().LineIndex, 0, int32_t(FLogicalLines.size()) - 1);
  const int32_t Row = FLogicalLines[size_t(LineIndex)].LogicalRow;
  if (Row + Fix < 1) return Selecting ? SelectionPointVisualLineStart(Caret) : Caret;
  float X;
  int32_t Target;
  if (OverrideX > -1) {
    if (Selecting && OverrideX != 0) {
      TaeSelectionPoint Own = PointAtRow(Row, OverrideX);
      if (!Own.Equivalent(Caret)) return Own;
    }
    X = OverrideX;
    Target = Row - 1 + Fix;
  } else {
    X = GetXYFromSelectionPoint(Caret).X;
    const int32_t Fix2 = Selecting && X == 0 && FLineSelectingFix ? 1 : 0;
    Target = Row - 1 + Fix2;
  }
  Target = std::clamp(Target, 0, VisualLineCount() - 1);
  return ApplyLineSelectingFix(SelectionInfo, Selecting, X, PointAtRow(Target, X));
}

// Widens a point to the word around it by walking the visible items both ways until a word start,
// white space or a paragraph start. Without an item, both ends are the point itself.
void TaeTextFormatterWin::SelectionPointExpandToWord(const TaeSelectionPoint& SelectionPoint, TaeSelectionPoint& Left,
                                                     TaeSelectionPoint& Right) {
  Ref<IaeFormattedItemWin> Item = AsWin(SelectionPoint.Item);
  Left = Right = SelectionPoint;
  if (!Item) return;
  Ref<IaeFormattedItemWin> L = Item;
  for (;;) {
    Ref<IaeFormattedItemWin> P = PrevVisible(L);
    if (!P || P->Data().LineTop > L->Data().LineTop || BeginsWithWhiteSpace(P) || BeginsWithWhiteSpace(L) ||
        BeginsWithWordStop(L) || StartsParagraph(L))
      break;
    L = P;
  }
  Left = Point(L, 0);
  Ref<IaeFormattedItemWin> R = Item;
  for (;;) {
    Ref<IaeFormattedItemWin> N = NextVisible(R);
    if (!N || N->Data().LineTop > R->Data().LineTop || BeginsWithWordStop(N) || BeginsWithWhiteSpace(N) ||
        StartsParagraph(N) || BeginsWithWhiteSpace(R))
      break;
    R = N;
  }
  TaeSelectionInfo S;
  // The right end is found by a word step from the start of the last item, so the spaces after the
  // word belong to it: in "ab cd", a point in "ab" selects "ab" with its space. Asking for a
  // selecting move keeps the end on the word's own line.
  S.SelectAnchor = S.CaretPos = Point(R, 0);
  Right = SelectionPointAdvance(S, true, true, true);
}
