/*
 * Loads, searches, sorts and selects the rows of a scripture list, where a row is a 64-bit verse
 * id. A refresh request first copies the selector's font; the load then takes its rows from one
 * translation, a collection or the data already shown, narrows them by the search text and sorts
 * them together with their word-wrap entries. The selection code runs a binary search over the
 * loaded rows, so its comparison must agree with the sort. The locator code keeps the looked-up
 * reference in FLookupBibleIDRec between checking a typed cell and selecting the rows for it.
 */
#include "LM.DataSourceScripture.h"

#include <algorithm>
#include <mutex>
#include <numeric>
#include <utility>
#include <vector>

#include "FMX.Graphics.h"
#include "KV.Collections.h"
#include "KV.DataSet.h"
#include "KV.SearchUtils.h"
#include "KV.Thread.h"
#include "KVctrl.SearchLocator.FMX.h"
#include "LM.BibleTranslations.h"
#include "LMctrl.ScriptureSelector.FMX.h"
#include "System.SysUtils.h"

namespace {

bool HasAny(TkvSelectorRefreshOptions Options, std::initializer_list<TkvSelectorRefreshOption> Any) {
  for (TkvSelectorRefreshOption O : Any)
    if (Options.Contains(O)) return true;
  return false;
}

// A null thread counts as not aborted, so the same code also runs without a worker thread.
bool Aborted(const TkvThread* Thread) { return Thread && Thread->AbortThread(); }

// An empty path stays empty, because a delimiter alone would name the root folder.
String WithDelimiter(const String& Path) { return Path.empty() ? Path : IncludeTrailingPathDelimiter(Path); }

// The verse key of a verse id: bits 2-31 hold translation, book, chapter and verse.
uint32_t VerseKey(uint64_t ID) noexcept { return uint32_t(ID >> 34) << 2; }

// Book, chapter and verse (bits 34-56).
uint32_t ReferenceKey(uint64_t ID) noexcept { return uint32_t((ID >> 34) & 0x7FFFFF); }

// The third comma-separated field of a line, double quotes grouping a field.
String ThirdCSVField(const String& Line) {
  int32_t Field = 0;
  bool Quoted = false;
  String Value;
  // The line a,"b,c",7 gives 7: the comma inside the quotes does not end a field, and the quotes
  // themselves are dropped. A line with fewer than three fields gives an empty string.
  for (Char C : Line) {
    if (C == u'"') {
      Quoted = !Quoted;
    } else if (C == u',' && !Quoted) {
      if (Field == 2) return Value;
      ++Field;
      Value.clear();
    } else {
      Value += C;
    }
  }
  return Field == 2 ? Value : String();
}

// The translations' sort keys: abbreviations ranked in the locale's order, ignoring case
// (equal ones share a rank), indexed by translation number.
std::vector<int32_t> TranslationRanks(TkvBibleTranslations& BT) {
  const auto Table = BT.Table();
  // Numbers without an installed translation keep rank 0 and so sort before the ranked ones, which
  // start at 1.
  std::vector<int32_t> Rank(TkvBibleConnections::cSlotCount + 1, 0);
  std::vector<std::pair<String, int32_t>> Names;
  for (size_t I = 0; Table && I < Table->size() && I < Rank.size(); ++I)
    if ((*Table)[I]) Names.emplace_back((*Table)[I]->AbbrevName, int32_t(I));
  std::stable_sort(Names.begin(), Names.end(),
                   [](const auto& A, const auto& B) { return AnsiCompareText(A.first, B.first) < 0; });
  // ASV, KJV, kjv, NIV get the ranks 1, 2, 2, 4: an equal name takes over the rank before it, and
  // the next different one continues from its position.
  for (size_t I = 0; I < Names.size(); ++I) {
    const bool SameAsPrev = I > 0 && AnsiCompareText(Names[I - 1].first, Names[I].first) == 0;
    Rank[size_t(Names[I].second)] = SameAsPrev ? Rank[size_t(Names[I - 1].second)] : int32_t(I) + 1;
  }
  return Rank;
}

// All verse ids of an open translation.
void AllVerses(TkvBibleConnections& Connections, int32_t Translation, TkvInt64List& Ids) {
  // The list stays empty when the translation is not open.
  Ids.Clear();
  if (TkvBibleConnection* C = Connections.Items(Translation)) {
    Ids.Assign(C->BibleIDs());
    // Declares the ids as ascending without sorting them, so it relies on BibleIDs delivering them
    // in that order.
    Ids.SetSorted(true);
  }
}

}  // namespace

// The font name starts as the default family, so LoadWordWrap has a name to use even when no
// canvas has been seen.
TkvDataSourceScripture::TkvDataSourceScripture(TkvScriptureSelector* ParentSelector)
    : TkvDataSourceSelector(ParentSelector, false),
      FParentSelector(ParentSelector),
      FDataPath(WithDelimiter(ParentSelector ? ParentSelector->DataPath() : String())),
      FBibleConnections(std::make_unique<TkvBibleConnections>()),
      FFontLock(new TkvCriticalSection()),
      FFontName(TFont::DefaultFamily()) {}

TkvDataSourceScripture::~TkvDataSourceScripture() {
  // The refresh thread reads through the connections: it must be idle before they go.
  StopRefreshThread();
}

// The font is copied before the base class is called, because the load that follows reads the copy
// in LoadWordWrap and does not go to the canvas itself.
void TkvDataSourceScripture::RequestRefresh(TkvSelectorRefreshOptions Options, bool Inline) {
  TCanvas* Canvas = FParentSelector ? FParentSelector->Canvas() : nullptr;
  if (Canvas) {
    std::lock_guard<TkvCriticalSection> Guard(*FFontLock);
    FFontName = Canvas->Font()->Family();
    FFontSize = Canvas->Font()->Size();
    FScale = Canvas->Scale();
  }
  TkvDataSourceSelector::RequestRefresh(Options, Inline);
}

void TkvDataSourceScripture::LoadWordWrap(int32_t Translation) {
  String Name;
  double Size;
  float Scale;
  {
    // The values are copied out and the lock is released before the cache is loaded, so
    // RequestRefresh does not wait for that load.
    std::lock_guard<TkvCriticalSection> Guard(*FFontLock);
    Name = FFontName;
    Size = FFontSize;
    Scale = FScale;
  }
  FBibleConnections->LoadWordWrapListCache(Translation, Name, Size, Scale);
}

// Null when no data is shown or when its extra data is of another type.
TkvDataSourceScriptureExData* TkvDataSourceScripture::ShownExData() const {
  TkvDataSourceData* D = Data();
  return D ? dynamic_cast<TkvDataSourceScriptureExData*>(D->ExtraData) : nullptr;
}

void TkvDataSourceScripture::LoadDataOnThread(TkvThread* Thread, TkvSelectorRefreshOptions Options,
                                              const String& SearchText, int32_t SearchFlag,
                                              TkvDataSourceData* NewData) {
  if (Aborted(Thread)) return;
  TkvDataSourceData& New = *NewData;
  auto* Ex = new TkvDataSourceScriptureExData();
  // Attached at once, so an early return on abort leaves the object with the data, where
  // FreeExtraData can delete it.
  New.ExtraData = Ex;
  const TkvShownIDLists Cur = ShownIDLists();
  TkvInt64List& Base = *New.BaseIDs;
  // Without a data or collection option the rows stay the same and only the search or the order
  // can change.
  if (!HasAny(Options, {sroData, sroCollection})) {
    // The rows of the data shown. Its translation list is read back from its ids (the shown
    // snapshot's extra data belongs to the main thread).
    if (Cur.BaseIDs) Base.Assign(*Cur.BaseIDs);
    // A LibraryID of -1 stands for a collection; any other value is the number of a single
    // translation.
    if (New.LibraryID != -1) {
      Ex->TranslationList.Add(New.LibraryID);
    } else {
      std::vector<bool> Seen(TkvBibleConnections::cSlotCount + 1, false);
      for (int32_t I = 0; I < Base.Count(); ++I) {
        const uint8_t T = ParseBibleIDTranslation(Base.Items()[I]);
        // Lists a translation once, in the order of first appearance: rows of translations 3, 3,
        // 7, 3 give 3, 7.
        if (!Seen[T]) {
          Seen[T] = true;
          Ex->TranslationList.Add(T);
        }
      }
    }
  } else if (New.LibraryID == -1) {
    TkvCollectionLoader::LoadCollectionResults(
        Thread, FDataPath, New,
        [this](TkvThread* T, TkvDataSourceDataBase& D, TkvDataSet& Details, TkvDataSet& Rules, TkvInt64List& R) {
          EvaluateScriptureRules(T, D, Details, Rules, R);
        });
    if (New.CollectionIDs) {
      TkvInt64List& Ids = *New.CollectionIDs;
      uint64_t* Items = Ids.Items();
      int32_t Kept = 0;
      // -1 is not tried yet, 0 could not be opened, 1 is open. A translation is thus tried once,
      // however many rows it has.
      std::vector<int8_t> Opened(TkvBibleConnections::cSlotCount + 1, -1);
      for (int32_t I = 0; I < Ids.Count(); ++I) {
        const uint8_t T = ParseBibleIDTranslation(Items[I]);
        if (Opened[T] < 0) {
          Opened[T] = FBibleConnections->OpenBibleTranslation(T) ? 1 : 0;
          if (Opened[T]) LoadWordWrap(T);
        }
        if (Opened[T]) {
          // Rows are moved down in place, which is possible because Kept never passes I. With rows
          // of translations 2, 9, 2 and 9 not installed, the first and third remain.
          Items[Kept++] = Items[I];
          // Added once per row, so the list holds repeats; SearchAllTranslations skips them.
          Ex->TranslationList.Add(T);
        }
      }
      Ids.SetCount(Kept);
      Base.Assign(Ids);
    }
  } else {
    // Listed even when the translation cannot be opened; the base list then gets no verses.
    Ex->TranslationList.Add(New.LibraryID);
    if (FBibleConnections->OpenBibleTranslation(New.LibraryID)) {
      LoadWordWrap(New.LibraryID);
      AllVerses(*FBibleConnections, New.LibraryID, Base);
    }
  }
  // The rows have been copied to Base by now, and the steps below read only that.
  if (New.CollectionIDs) New.CollectionIDs->Clear();
  if (Aborted(Thread)) return;

  TkvInt64List& Visible = *New.VisibleIDs;
  if (!SearchText.empty() && Base.Count() > 0) {
    // A pure change of order reuses the hits already shown and does not search again.
    if (HasAny(Options, {sroData, sroCollection, sroSearch})) {
      // Relaxed order is enough for a plain counter that no other data depends on.
      FSearchCount.fetch_add(1, std::memory_order_relaxed);
      TkvSearchData Search(SearchText, 255);
      SearchAllTranslations(Thread, New, Ex->TranslationList, Search, *New.SearchIDs);
      if (Aborted(Thread)) return;
    } else if (Cur.SearchIDs) {
      New.SearchIDs->Assign(*Cur.SearchIDs);
    }
    Visible.Assign(*New.SearchIDs);
  } else {
    Visible.Assign(Base);
  }
  (void)SearchFlag;  // the scripture search always looks in every field (flag 255)
  Visible.SetSorted(true);
  // The entries are made for the ids in their present order; SortBibles then moves both lists in
  // step.
  Ex->WordWrapList = FBibleConnections->UpdateVarDims(Visible);
  SortBibles(Visible, Ex->WordWrapList, New.SortField, New.SortOrder);
  // The order of the rows is the list's, not ascending.
  Visible.SetSorted(false);
}

void TkvDataSourceScripture::SearchAllTranslations(TkvThread* Thread, const TkvDataSourceData& New,
                                                   const TkvInt32List& Translations, const TkvSearchData& Search,
                                                   TkvInt64List& Result) {
  const TkvInt64List& Base = *New.BaseIDs;
  if (New.LibraryID != -1) {
    Result.Assign(Base);
    // SearchTranslation walks ids and word keys side by side, so the ids must ascend. It then
    // narrows this list in place.
    Result.Sort();
    if (FBibleConnections->Items(New.LibraryID))
      SearchTranslation(Thread, *FBibleConnections, Search, New.LibraryID, Result);
    return;
  }
  // Repeated entries of the translation list are searched once (the result is the same).
  std::vector<bool> Done(TkvBibleConnections::cSlotCount + 1, false);
  TkvInt64List All;
  TkvInt64List Ids;
  for (int32_t I = 0; I < Translations.Count(); ++I) {
    const uint32_t T = Translations.Items()[I];
    // The items are unsigned, so this one upper bound also stops a negative number from being used
    // as an index.
    if (T > uint32_t(TkvBibleConnections::cSlotCount) || Done[T]) continue;
    Done[T] = true;
    // Each round starts from all rows. VerseKey includes the translation, so a row stays only when
    // a key of its own translation matches.
    Ids.Assign(Base);
    Ids.Sort();
    if (FBibleConnections->Items(int32_t(T))) SearchTranslation(Thread, *FBibleConnections, Search, int32_t(T), Ids);
    if (Aborted(Thread)) return;
    // The rounds are joined here; Result is written only after the last one, so an abort leaves it
    // untouched.
    All.Assign(Ids, slaOr);
  }
  Result.Assign(All);
  Result.Sort();
}

// Keeps the ids whose verse key occurs in Keys. Ids must come in ascending order, while Keys may
// come in any order and is sorted here.
void TkvDataSourceScripture::KeepVersesWithWordKeys(TkvInt64List& Ids, TkvInt32List& Keys) {
  Keys.Sort();
  const uint32_t* K = Keys.Items();
  const int32_t KeyCount = Keys.Count();
  // Ids ascend, so their keys do: one merge, the kept ids moved down in place.
  uint64_t* Items = Ids.Items();
  int32_t Ki = 0, Kept = 0;
  // With the word keys 8, 16, 24 and verses with the keys 8, 8, 20, 24, both 8s stay, 20 moves the
  // key position past 16 and is dropped, and 24 stays.
  for (int32_t I = 0; I < Ids.Count(); ++I) {
    const uint32_t Key = VerseKey(Items[I]);
    while (Ki < KeyCount && K[Ki] < Key) ++Ki;
    // The key position does not advance on a match, because several ids can share one verse key.
    if (Ki < KeyCount && K[Ki] == Key) Items[Kept++] = Items[I];
  }
  Ids.SetCount(Kept);
}

// Narrows Ids in place to the verses that contain all the words and then pass the phrase test. Ids
// must ascend on entry.
void TkvDataSourceScripture::SearchTranslation(TkvThread* Thread, TkvBibleConnections& Connections,
                                               const TkvSearchData& SearchData, int32_t Translation,
                                               TkvInt64List& Ids) {
  TkvBibleConnection* C = Connections.Items(Translation);
  // Without a search word or an open translation the result is empty, not the whole list.
  if (!SearchData.SearchList || SearchData.SearchList->Count() == 0 || !C) {
    Ids.Clear();
    return;
  }
  TkvInt32List Keys;
  // Each word narrows what the one before left, so the loop can stop as soon as nothing remains.
  for (int32_t I = 0; I < SearchData.SearchList->Count() && Ids.Count() > 0; ++I) {
    Keys.Clear();
    C->ReadWordKeys(SearchData.SearchList->Strings(I), Keys);
    KeepVersesWithWordKeys(Ids, Keys);
    if (Aborted(Thread)) return;
  }
  // The phrase test has to read the text of each verse, so it comes last and sees only verses that
  // already have all the words.
  if (Ids.Count() == 0 || !SearchData.Phrases || SearchData.Phrases->Count() == 0) return;
  uint64_t* Items = Ids.Items();
  int32_t Kept = 0;
  for (int32_t I = 0; I < Ids.Count(); ++I) {
    if (Aborted(Thread)) {
      // What is left unchecked stays.
      for (int32_t J = I; J < Ids.Count(); ++J) Items[Kept++] = Items[J];
      break;
    }
    const String Text = LowerCase(TkvSearchData::TextToPlainPaddedText(C->GetScriptureText(Items[I])));
    if (SearchData.PhrasesExists(Text, Thread)) Items[Kept++] = Items[I];
  }
  Ids.SetCount(Kept);
}

void TkvDataSourceScripture::EvaluateScriptureRules(TkvThread* Thread, TkvDataSourceDataBase&, TkvDataSet& Details,
                                                    TkvDataSet& Rules, TkvInt64List& Results) {
  TkvField* MatchField = Details.FieldByName(u"match_type");
  // 0 joins the rules with "and", any other value with "or"; a missing field counts as 0.
  const int32_t MatchType = MatchField ? MatchField->AsInteger() : 0;
  // 1. The translations of the first "translation" rule, else every visible one installed.
  TkvInt32List Translations;
  bool HaveRule = false;
  for (bool More = Rules.First(); More; More = Rules.Next()) {
    if (!SameText(Rules.FieldByName(u"field")->AsString(), u"translation")) continue;
    const String Value = Rules.FieldByName(u"value1")->AsString();
    // A translation rule with an empty value counts as no rule, so the visible translations are
    // used. A value without a usable number leaves the list empty and the collection without
    // results.
    HaveRule = !Value.empty();
    TStringList Lines;
    Lines.SetText(Value);
    for (int32_t I = 0; I < Lines.Count(); ++I) {
      const String Field = Trim(ThirdCSVField(Lines.Strings(I)));
      int32_t N = 0;
      // Lines whose third field is not a number, or is negative, are passed over.
      if (TryStrToInt(Field, N) && N >= 0) Translations.Add(N);
    }
    // Further translation rules are ignored, here and in the loop over the other rules.
    break;
  }
  if (!HaveRule) {
    if (TkvBibleTranslations* BT = BibleTranslations()) {
      const auto Table = BT->Table();
      for (size_t I = 0; Table && I < Table->size(); ++I)
        if ((*Table)[I] && (*Table)[I]->Visible()) Translations.Add(int32_t(I));
    }
  }
  TkvInt64List All, Result, Set;
  for (int32_t Ti = 0; Ti < Translations.Count(); ++Ti) {
    const int32_t T = int32_t(Translations.Items()[Ti]);
    if (!FBibleConnections->OpenBibleTranslation(T)) continue;
    LoadWordWrap(T);
    AllVerses(*FBibleConnections, T, All);
    // "And" starts from all verses and "or" from none. If there is no rule besides the
    // translation, the first gives the whole translation and the second nothing.
    if (MatchType == 0)
      Result.Assign(All);
    else
      Result.Clear();
    for (bool More = Rules.First(); More; More = Rules.Next()) {
      if (SameText(Rules.FieldByName(u"field")->AsString(), u"translation")) continue;
      TkvScriptureSearchData Search(Rules.FieldByName(u"value1")->AsString(), 255);
      // The search narrows its list in place, so each rule gets a fresh copy and All stays whole
      // for the next one.
      Set.Assign(All);
      Set.SetSorted(true);
      SearchTranslation(Thread, *FBibleConnections, Search, T, Set);
      if (Aborted(Thread)) return;
      // Condition 9 keeps the hits as they are; any other value turns them round.
      if (Rules.FieldByName(u"condition")->AsInteger() != 9) {
        // "does not contain": every verse without the hits
        TkvInt64List Hits;
        Hits.Assign(Set);
        // With the verses 1, 2, 3, 4 and hits on 2 and 4, the subtraction leaves 1 and 3.
        Set.Assign(All);
        Set.Assign(Hits, slaSubSrc);
      }
      if (MatchType != 0) {
        Result.Assign(Set, slaOr);
      } else {
        Result.Assign(Set, slaAnd);
        // Under "and" an empty result cannot grow again, so the remaining rules are skipped.
        if (Result.Count() == 0) break;
      }
    }
    // The verses found in the translations add up, whatever the match type.
    Results.Assign(Result, slaOr);
  }
}

// Orders the ids and their word-wrap entries by one 64-bit key per row. SelectBibleRange depends
// on this order, so a change here needs the same change in its comparison.
void TkvDataSourceScripture::SortBibles(TkvInt64List& BibleIDs, TkvWordWrapEntries& WordWrapList,
                                        const String& SortField, TkvSortOrder SortOrder) {
  TkvBibleTranslations* BT = BibleTranslations();
  // Without the translation table there are no ranks, and both lists keep the order they came in.
  if (!BT) return;
  const int32_t N = BibleIDs.Count();
  const std::vector<int32_t> Rank = TranslationRanks(*BT);
  const bool ByTranslation = SameText(SortField, u"translation");
  const uint64_t* Ids = BibleIDs.Items();
  const auto Key = [&](uint64_t ID) {
    const uint64_t Tr = uint64_t(Rank[ParseBibleIDTranslation(ID)]);
    const uint64_t Ref = ReferenceKey(ID);
    // The reference has 23 bits and the rank is small, so each fits its 32-bit half. Rank 2 and
    // reference 5 give 2 * 2^32 + 5 by translation and 5 * 2^32 + 2 otherwise, which places the
    // same verse of different translations side by side.
    return ByTranslation ? (Tr << 32) | Ref : (Ref << 32) | Tr;
  };
  std::vector<int32_t> Order(static_cast<size_t>(N));
  // Row numbers are sorted instead of the rows, so one order serves both lists: the keys 30, 10,
  // 20 give 1, 2, 0.
  std::iota(Order.begin(), Order.end(), 0);
  std::vector<uint64_t> Keys(static_cast<size_t>(N));
  // The keys are computed once per row, not again at each comparison.
  for (int32_t I = 0; I < N; ++I) Keys[size_t(I)] = Key(Ids[I]);
  const bool Descending = SortOrder == soDescending;
  std::sort(Order.begin(), Order.end(), [&](int32_t A, int32_t B) {
    // The operands' relation is turned for descending order and stays strict, as std::sort
    // requires.
    return Descending ? Keys[size_t(A)] > Keys[size_t(B)] : Keys[size_t(A)] < Keys[size_t(B)];
  });
  std::vector<uint64_t> SortedIds(static_cast<size_t>(N));
  // A wrap list of another length does not belong row by row to the ids and is left as it is.
  const bool WithWrap = WordWrapList.size() == size_t(N);
  TkvWordWrapEntries SortedWrap(WithWrap ? size_t(N) : 0);
  for (int32_t I = 0; I < N; ++I) {
    SortedIds[size_t(I)] = Ids[Order[size_t(I)]];
    // Moving is possible because each row number occurs exactly once in Order.
    if (WithWrap) SortedWrap[size_t(I)] = std::move(WordWrapList[size_t(Order[size_t(I)])]);
  }
  std::copy(SortedIds.begin(), SortedIds.end(), BibleIDs.Items());
  if (WithWrap) WordWrapList = std::move(SortedWrap);
}

// Fills the data set with one record for the row. A data set of another type is left untouched,
// and the answer is still true.
bool TkvDataSourceScripture::FillRowData(int32_t Index, TStrings* Fields, TkvBaseDataSet* DataSet) {
  auto* Table = dynamic_cast<TkvDataSet*>(DataSet);
  if (!Table) return true;
  Table->ClearData();
  // The fields are built anew for each call, because the row id column exists only when it was
  // asked for.
  Table->FieldList()->Clear();
  const bool WantRowID = Fields && Fields->IndexOf(u"rowid") >= 0;
  TkvField* RowID = WantRowID ? Table->AddField(u"rowid", dtInt64) : nullptr;
  TkvField* Translation = Table->AddField(u"translation", dtStr);
  TkvField* Reference = Table->AddField(u"reference", dtStr);
  TkvField* Scripture = Table->AddField(u"scripture", dtStr);
  const uint64_t ID = uint64_t(GetRowID(Index));
  const TkvBibleIDRec Rec = ParseBibleID(ID);
  Table->AddRecord();
  String Abbrev;
  // A translation that is no longer in the table leaves the abbreviation empty; the row is filled
  // all the same.
  if (TkvBibleTranslations* BT = BibleTranslations())
    if (TkvBibleTranslationRef T = BT->Items(Rec.Translation)) Abbrev = T->AbbrevName;
  Translation->SetAsString(Abbrev);
  // Book name John, chapter 3 and verse 16 give "John 3:16".
  Reference->SetAsString(
      Format(u"%s %d:%d", {FBibleConnections->GetBookName(Rec, false), int32_t(Rec.ChapterNo), int32_t(Rec.VerseNo)}));
  Scripture->SetAsString(FBibleConnections->GetScriptureText(Rec));
  if (RowID) RowID->SetAsInt64(int64_t(ID));
  return true;
}

// The pointer belongs to the data shown, so it is valid only as long as that data. Null means
// there is no entry for the row.
const TBytes* TkvDataSourceScripture::GetWordWrapData(int32_t Index) {
  TkvDataSourceScriptureExData* Ex = ShownExData();
  if (!Ex || Index < 0 || size_t(Index) >= Ex->WordWrapList.size()) return nullptr;
  return Ex->WordWrapList[size_t(Index)].get();
}

void TkvDataSourceScripture::FreeExtraData(TkvDataSourceData* Data) {
  delete Data->ExtraData;
  // Set to null so that a second call deletes nothing.
  Data->ExtraData = nullptr;
}

// The ids are stored in the collection before the base class is called. A null list skips the
// storing and only passes the call on.
void TkvDataSourceScripture::IncludeIdsInCollection(int64_t CollectionId, const TkvInt64List* IncludeIds) {
  if (IncludeIds) {
    const TkvShownIDLists Cur = ShownIDLists();
    TkvCollectionLoader::IncludeCollectionIds(CollectionId, *IncludeIds, Cur.BaseIDs.get(), FDataPath, lrtScriptures);
  }
  TkvDataSourceSelector::IncludeIdsInCollection(CollectionId, IncludeIds);
}

void TkvDataSourceScripture::ExcludeIdsInCollection(int64_t CollectionId, const TkvInt64List* ExcludeIds) {
  if (ExcludeIds) {
    const TkvShownIDLists Cur = ShownIDLists();
    TkvCollectionLoader::ExcludeCollectionIds(CollectionId, *ExcludeIds, Cur.BaseIDs.get(), FDataPath, lrtScriptures);
  }
  TkvDataSourceSelector::ExcludeIdsInCollection(CollectionId, ExcludeIds);
}

// Finds the run of selected rows around Index whose verses follow each other within one chapter of
// one translation, and returns it as one reference. With rows 4 to 6 selected, holding verses 16
// to 18, Index 5 gives SelStart 4, SelCount 3, verse 16 through 18.
TkvBibleIDRec TkvDataSourceScripture::GetBibleIDRecFromIndex(int32_t Index, int32_t& SelStart, int32_t& SelCount) {
  const int32_t Count = GetRecordCount();
  // Out of range gives an empty record and leaves SelStart and SelCount unchanged, so callers set
  // them beforehand.
  if (Index < 1 || Index > Count) return TkvBibleIDRec{};
  TkvScriptureSelector* S = FParentSelector;
  const auto Id = [&](int32_t Row) { return uint64_t(GetRowID(Row)); };
  const auto Sel = [&](int32_t Row) { return S && S->GetSelected(Row); };
  const auto Verse = [&](int32_t Row) { return int32_t(ParseBibleIDVerseNo(Id(Row))); };
  int32_t First = Index;
  // Only the neighbours are tested for being selected; the row at Index belongs to the run in any
  // case.
  while (First > 1 && Sel(First - 1) && CompareTranBookChapter(Id(First - 1), Id(First)) == 0 &&
         Verse(First - 1) + 1 == Verse(First))
    --First;
  int32_t Last = Index;
  while (Last < Count && Sel(Last + 1) && CompareTranBookChapter(Id(Last + 1), Id(Last)) == 0 &&
         Verse(Last + 1) == Verse(Last) + 1)
    ++Last;
  TkvBibleIDRec Rec = ParseBibleID(Id(Index));
  SelStart = First;
  SelCount = Last - First + 1;
  Rec.VerseNo = uint8_t(Verse(First));
  // 0 stands for a single verse, which SelectBibleRange relies on.
  Rec.ThruVerse = Last > First ? uint8_t(Verse(Last)) : 0;
  return Rec;
}

void TkvDataSourceScripture::SelectBibleRange(const TkvBibleIDRec& BibleIDRec) {
  TkvScriptureSelector* S = FParentSelector;
  TkvDataSourceData* D = Data();
  if (!S || !D || !D->VisibleIDs) return;
  const TkvInt64List& Visible = *D->VisibleIDs;
  // The search compares as SortBibles ordered the rows: sorted by translation, the
  // translations' ranks come first (their numbers need not follow their abbreviations), then
  // the reference, where a row covers the verses from its own to its own plus its ThruVerse
  // count.
  std::vector<int32_t> Rank;
  // When Rank stays empty the translation is left out of the comparison, and a row of any
  // translation that holds the verse is a match.
  if (SameText(SortField(), u"translation"))
    if (TkvBibleTranslations* BT = BibleTranslations()) Rank = TranslationRanks(*BT);
  const bool Descending = SortOrder() == soDescending;
  const auto Compare = [&](uint64_t Row, uint64_t Wanted) {
    int32_t R = 0;
    if (!Rank.empty()) {
      const int32_t A = Rank[ParseBibleIDTranslation(Row)], B = Rank[ParseBibleIDTranslation(Wanted)];
      R = A < B ? -1 : (A > B ? 1 : 0);
    }
    if (R == 0) R = CompareBookChapter(Row, Wanted);
    if (R == 0) {
      const int32_t V = ParseBibleIDVerseNo(Row), W = ParseBibleIDVerseNo(Wanted);
      const int32_t Thru = V + ParseBibleIDThruVerseCount(Row);
      // A row with verse 3 and a count of 2 covers 3 to 5: verse 4 matches, for verse 2 the row
      // lies too far down (1), and for verse 6 too far up (-1).
      R = W < V ? 1 : (W > Thru ? -1 : 0);
    }
    // In a descending list the larger rows come first, so the sign is turned for the same search.
    return Descending ? -R : R;
  };
  // Returns the row number counted from 1, so that 0 can mean not found.
  const auto Find = [&](uint8_t VerseNo) {
    TkvBibleIDRec Rec = BibleIDRec;
    Rec.VerseNo = VerseNo;
    // Cleared so that the id searched for stands for one verse and not for the range.
    Rec.ThruVerse = 0;
    const uint64_t Wanted = ParseBibleIDRec(Rec);
    int32_t Lo = 0, Hi = Visible.Count() - 1;
    while (Lo <= Hi) {
      const int32_t Mid = (Lo + Hi) / 2;
      const int32_t C = Compare(Visible.Items()[Mid], Wanted);
      if (C == 0) return Mid + 1;
      if (C < 0)
        Lo = Mid + 1;
      else
        Hi = Mid - 1;
    }
    return 0;
  };
  if (BibleIDRec.ThruVerse == 0) {
    if (const int32_t Row = Find(BibleIDRec.VerseNo)) S->SetMultiSelectIndex(Row, TShiftState(), false, false);
    return;
  }
  int32_t B = Find(BibleIDRec.VerseNo), E = Find(BibleIDRec.ThruVerse);
  if (B == 0 && E == 0) return;
  // When only one end of the range is in the list, that one row is selected.
  if (B == 0) B = E;
  if (E == 0) E = B;
  // In a descending list the last verse of the range has the lower row number, so the two ends are
  // put in order first.
  const int32_t Lo = std::min(B, E), Hi = std::max(B, E);
  S->ClearSelection();
  S->SetSelectedIndexLow(Hi);
  for (int32_t I = Lo; I <= Hi; ++I) S->SetSelected(I, true);
  S->ScrollInView(Lo, Hi, false);
}

// --- The search locator ------------------------------------------------------------------

namespace {

bool IsInteger(const String& Text, int32_t& N) { return !Text.empty() && TryStrToInt(Text, N); }

}  // namespace

// Checks the text typed into one locator cell against the visible rows. Cell 1 is the book, 3 the
// chapter, 5 the verse and 7 the last verse of a range. LocatorValueChanged later works from the
// lookup record passed along here.
bool TkvDataSourceScripture::ValidateLocatorCell(int32_t Cell, String& Text, int32_t& CaretPos) {
  TkvDataSourceData* D = Data();
  if (!D || !D->VisibleIDs) return false;
  const TkvInt64List& Visible = *D->VisibleIDs;
  if (SameText(SortField(), u"translation"))
    return FBibleConnections->GetPartialTranslation(Text, FLookupBibleIDRec, Visible);
  // For any other sort field there is no lookup, and the text is refused.
  if (!SameText(SortField(), u"reference")) return false;
  const TkvSortOrder Order = SortOrder();
  int32_t N = 0;
  switch (Cell) {
    case 3: return IsInteger(Text, N) && FBibleConnections->GetPartialChapter(Text, FLookupBibleIDRec, Visible, Order);
    case 5: return IsInteger(Text, N) && FBibleConnections->GetPartialVerse(Text, FLookupBibleIDRec, Visible, Order);
    case 7:
      return IsInteger(Text, N) && FBibleConnections->GetPartialThruVerse(Text, FLookupBibleIDRec, Visible, Order);
    case 1: break;
    default: return false;
  }
  // A numbered book typed without its blank ("1j", "1.j") gets it before the last letter.
  const size_t Len = Text.size();
  // "1j" becomes "1 j" and "1.j" becomes "1. j", with the caret one further. Text that already
  // ends in a blank is left alone.
  if (((Len == 2 && Text[1] != u'.') || (Len == 3 && Text[1] == u'.')) && Text[0] >= u'1' && Text[0] <= u'5' &&
      Text[Len - 1] != u' ') {
    Text.insert(Len - 1, 1, u' ');
    ++CaretPos;
  }
  // Noted before the lookup, which may replace the text with the completed name.
  const bool TypedDot = Text.size() > 1 && Text[1] == u'.';
  const bool Found = FBibleConnections->GetPartialBook(Text, FLookupBibleIDRec, Visible);
  // The caret stays behind the same typed letters when the completed name has a dot the
  // typed text had not, or lacks one it had.
  if (CaretPos > 1) {
    // Typed "1 j" with the caret at 3 and completed to "1. John", the caret goes to 4 and is again
    // right behind the j.
    const bool NameDot = Text.size() > 1 && Text[1] == u'.';
    if (NameDot && !TypedDot)
      ++CaretPos;
    else if (!NameDot && TypedDot)
      --CaretPos;
  }
  return Found;
}

void TkvDataSourceScripture::LocatorValueChanged(String& NewText, String& NewFormatMap) {
  TkvScriptureSelector* S = FParentSelector;
  TkvSearchLocator* Locator = S ? S->SearchLocator() : nullptr;
  TkvBibleIDRec& R = FLookupBibleIDRec;
  if (Locator && SameText(SortField(), u"reference")) {
    const String Thru = Locator->GetCellValue(7, NewText, NewFormatMap);
    // An empty last cell means that no range is wanted, so the last verse remembered from an
    // earlier lookup is dropped.
    if (Thru.empty()) R.ThruVerse = 0;
    // The cells are written back from the record, so that they show the reference that is about to
    // be selected.
    Locator->SetCellValue(3, IntToStr(int32_t(R.ChapterNo)), NewText, NewFormatMap);
    Locator->SetCellValue(5, IntToStr(int32_t(R.VerseNo)), NewText, NewFormatMap);
    // A last verse is written to its cell; if there is none but the cell has text, the optional
    // part is removed; if both are empty, nothing is done.
    if (R.ThruVerse != 0)
      Locator->SetCellValue(7, IntToStr(int32_t(R.ThruVerse)), NewText, NewFormatMap);
    else if (!Thru.empty())
      Locator->ClearOptional(NewText, NewFormatMap);
  }
  // Both are cleared because SelectBibleRange builds its search ids from this record and looks for
  // whole verses.
  R.Offset = 0;
  R.VerseLength = 0;
  SelectBibleRange(R);
}

void TkvDataSourceScripture::SyncLocatorFromSelection() {
  TkvScriptureSelector* S = FParentSelector;
  TkvSearchLocator* Locator = S ? S->SearchLocator() : nullptr;
  // While the locator is locked its cells are left alone, so a selection made from typed text does
  // not write over that text.
  if (!Locator || Locator->LockChange()) return;
  const int32_t Index = S->SelectedIndex();
  if (Index < 1 || Index > GetRecordCount()) return;
  int32_t SelStart = 0, SelCount = 0;
  FLookupBibleIDRec = GetBibleIDRecFromIndex(Index, SelStart, SelCount);
  if (SameText(SortField(), u"reference")) {
    const TkvBibleIDRec& R = FLookupBibleIDRec;
    // True when the run includes all selected rows. The comparison is >= because the run counts at
    // least one row, even when none is selected.
    const bool WholeSelection = SelCount >= S->SelectedCount();
    Locator->SetCellValue(1, FBibleConnections->GetBookName(R, false));
    Locator->SetCellValue(3, IntToStr(int32_t(R.ChapterNo)));
    Locator->SetCellValue(5, IntToStr(int32_t(R.VerseNo)));
    if (R.ThruVerse != 0)
      Locator->SetCellValue(7, IntToStr(int32_t(R.ThruVerse)));
    else
      Locator->ClearOptional();
    // With a run of 3 rows out of 5 selected there is no current cell and group mode is on; with
    // all 5 in the run the book cell is current and group mode is off.
    Locator->SetCurrentCell(WholeSelection ? 1 : -1);
    Locator->SetGroupMode(!WholeSelection);
    return;
  }
  // For other sort fields the locator shows the row's own text in that field, or nothing when the
  // field is missing.
  TkvField* F = S->RowField(Index, SortField());
  Locator->SetCellValue(1, F ? F->AsString() : String());
  Locator->SetCurrentCell(1);
  Locator->SetGroupMode(S->SelectedCount() > 1);
}

// Makes the run around Index the focused one. The parent selector must not be null, which
// NavigateSelection has checked.
void TkvDataSourceScripture::FocusRun(int32_t Index) {
  TkvScriptureSelector* S = FParentSelector;
  int32_t SelStart = Index, SelCount = 1;
  FLookupBibleIDRec = GetBibleIDRecFromIndex(Index, SelStart, SelCount);
  // A run that starts at row 4 and has 3 rows ends at row 6.
  const int32_t Last = SelStart + SelCount - 1;
  S->SetLastShiftSelect(SelStart);
  S->SetSelectedIndexLow(Last);
  S->ScrollInView(SelStart, Last, false);
  // Comes last because it reads the selected index that was set above.
  SyncLocatorFromSelection();
}

// Moves between the separate runs of selected rows, or with noClear reduces the selection to the
// focused run. This works only in reference order; otherwise the base class handles it.
void TkvDataSourceScripture::NavigateSelection(TkvLookupGroupNavOp NavOp) {
  TkvScriptureSelector* S = FParentSelector;
  if (!S || !SameText(SortField(), u"reference")) {
    TkvDataSourceSelector::NavigateSelection(NavOp);
    return;
  }
  const int32_t Focus = S->SelectedIndex();
  const int32_t Count = GetRecordCount();
  if (Focus < 1 || Focus > Count) return;
  int32_t SelStart = Focus, SelCount = 1;
  GetBibleIDRecFromIndex(Focus, SelStart, SelCount);
  const int32_t RunLast = SelStart + SelCount - 1;
  if (NavOp == noClear) {
    S->BeginUpdate();
    try {
      S->ClearSelection();
      for (int32_t I = SelStart; I <= RunLast; ++I) S->SetSelected(I, true);
    } catch (...) {
      // The update is closed on this path too, so an exception does not leave the selector in its
      // update state.
      S->EndUpdate();
      throw;
    }
    S->EndUpdate();
    FocusRun(SelStart);
    return;
  }
  int32_t Found = 0;
  // Looks behind the run first, then wraps to the top. With 10 rows and the run at 4 to 6, rows 7
  // to 10 are tried, then 1 to 3.
  if (NavOp == noNext) {
    for (int32_t I = RunLast + 1; I <= Count && !Found; ++I)
      if (S->GetSelected(I)) Found = I;
    for (int32_t I = 1; I < SelStart && !Found; ++I)
      if (S->GetSelected(I)) Found = I;
  } else {
    // Any other operation goes backwards: in the same example rows 3 to 1, then 10 to 7. The row
    // found is the last of its run, and FocusRun widens it to the whole run.
    for (int32_t I = SelStart - 1; I >= 1 && !Found; --I)
      if (S->GetSelected(I)) Found = I;
    for (int32_t I = Count; I > RunLast && !Found; --I)
      if (S->GetSelected(I)) Found = I;
  }
  // Found stays 0 when no row outside the run is selected, and the focus does not move.
  if (Found) FocusRun(Found);
}
