// The scripture list's data: the verse ids of one translation or of a scripture collection
// (rule-based collections whose rules this data source evaluates over the translations' word
// indexes), restricted by the search text (a word look-up and a sorted merge per word, then a
// check of the quoted phrases), ordered by reference or by translation, with the word-width
// lists of the visible rows aligned with them and the three columns of each row.
//
// LoadDataOnThread, the search and the rule evaluator run on the refresh thread, the rest on
// the main thread; both reach one TkvBibleConnections (opened in SQLite's serialized mode).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "KV.CriticalSection.h"
#include "KV.Int32List.h"
#include "KV.Int64List.h"
#include "KVctrl.BaseSelector.FMX.h"
#include "LM.BibleConnections.h"
#include "LM.BibleTypes.h"

class TkvDataSet;
class TkvScriptureSelector;
class TkvSearchData;
class TkvThread;

// What each refresh attaches to its data: the translations whose verses it holds (may repeat)
// and one word-width list per visible row, in row order.
class TkvDataSourceScriptureExData : public TObject {
 public:
  TkvInt32List TranslationList;
  TkvWordWrapEntries WordWrapList;
};

class TkvDataSourceScripture : public TkvDataSourceSelector {
 public:
  // A flat data source of that list with its data folder and no open translation.
  explicit TkvDataSourceScripture(TkvScriptureSelector* ParentSelector);
  // Stops the refresh thread before the connections go.
  ~TkvDataSourceScripture() override;

  String GetDataPath() override { return FDataPath; }
  // Takes the font the word-width lists are measured for from the list's canvas (main
  // thread), then the inherited request.
  void RequestRefresh(TkvSelectorRefreshOptions Options, bool Inline) override;
  void LoadDataOnThread(TkvThread* Thread, TkvSelectorRefreshOptions Options, const String& SearchText,
                        int32_t SearchFlag, TkvDataSourceData* NewData) override;
  // Row Index (1-based): "translation", "reference", "scripture" and, when asked for, "rowid".
  bool FillRowData(int32_t Index, TStrings* Fields, TkvBaseDataSet* DataSet) override;
  // The word-width list of row Index (0-based); nil past the end. (The list's RowWrapInfo.)
  const TBytes* GetWordWrapData(int32_t Index) override;
  void FreeExtraData(TkvDataSourceData* Data) override;
  void IncludeIdsInCollection(int64_t CollectionId, const TkvInt64List* IncludeIds) override;
  void ExcludeIdsInCollection(int64_t CollectionId, const TkvInt64List* ExcludeIds) override;

  // The verse of row Index (1-based) with VerseNo and ThruVerse spanning its run of selected
  // consecutive verses of one translation, book and chapter (ThruVerse 0 for a run of one);
  // SelStart and SelCount receive the run's first row and its row count. Zeros past the last
  // row, SelStart and SelCount untouched.
  TkvBibleIDRec GetBibleIDRecFromIndex(int32_t Index, int32_t& SelStart, int32_t& SelCount);
  // Selects the rows of a reference: one verse as by a click, a range as every row from its
  // first to its last verse (the focus on the later one). Nothing when a verse is not shown.
  // A row that covers several verses is found by each of them.
  void SelectBibleRange(const TkvBibleIDRec& BibleIDRec);

  // The search locator's hooks. Sorted by reference its format is "A nn:nn\-nn)" (book,
  // chapter, verse and the optional last verse in cells 1, 3, 5 and 7), sorted by translation
  // "A" (an abbreviation or name); FLookupBibleIDRec holds the reference being typed.
  // A cell's text changed: whether it is accepted. The book cell spaces "1j" to "1 j" and
  // "1.j" to "1. j" before it is completed (the caret following); the number cells must hold
  // integers. Other sorts accept nothing.
  bool ValidateLocatorCell(int32_t Cell, String& Text, int32_t& CaretPos);
  // The whole text was accepted: chapter, verse and last verse filled in from
  // FLookupBibleIDRec (the optional cells dropped for one verse), which is then selected.
  void LocatorValueChanged(String& NewText, String& NewFormatMap);
  // The focused row's reference, with its run of selected verses, shown in the locator;
  // nothing while the locator is applying a key.
  void SyncLocatorFromSelection();
  // Sorted by reference: steps between the runs of selected verses (wrapping), or with
  // noClear keeps the focused run alone selected; other sorts as every list does.
  void NavigateSelection(TkvLookupGroupNavOp NavOp) override;
  bool LookUpValue(int32_t Cell, String& Text, int32_t& NewSelStart) override {
    return ValidateLocatorCell(Cell, Text, NewSelStart);
  }
  void ValidateData(String& Text, String& FormatMap, int32_t&) override { LocatorValueChanged(Text, FormatMap); }
  void UpdateLocatorValue() override { SyncLocatorFromSelection(); }

  // Restricts Ids (ascending verse ids of that translation) to the verses holding every search
  // word, then every quoted phrase; no search words empty them. Stops when Thread is aborted.
  static void SearchTranslation(TkvThread* Thread, TkvBibleConnections& Connections, const TkvSearchData& SearchData,
                                int32_t Translation, TkvInt64List& Ids);
  // Keeps the ids whose verse key is among Keys (which it sorts).
  static void KeepVersesWithWordKeys(TkvInt64List& Ids, TkvInt32List& Keys);
  // Sorts the ids in place, swapping the word-width entries with them: by reference then
  // translation abbreviation, or with SortField "translation" the other way round; descending
  // reverses. Nothing without the installed-translation list.
  static void SortBibles(TkvInt64List& BibleIDs, TkvWordWrapEntries& WordWrapList, const String& SortField,
                         TkvSortOrder SortOrder);

  TkvBibleConnections& BibleConnections() noexcept { return *FBibleConnections; }
  TkvScriptureSelector* ParentSelector() const noexcept { return FParentSelector; }
  // The extra data of the data shown; nil before the first data.
  TkvDataSourceScriptureExData* ShownExData() const;
  // How many searches the refresh passes ran (a refresh that only re-sorts runs none).
  int32_t SearchCount() const noexcept { return FSearchCount.load(std::memory_order_relaxed); }

  TkvBibleIDRec FLookupBibleIDRec{};

 private:
  void SearchAllTranslations(TkvThread* Thread, const TkvDataSourceData& New, const TkvInt32List& Translations,
                             const TkvSearchData& Search, TkvInt64List& Result);
  void EvaluateScriptureRules(TkvThread* Thread, TkvDataSourceDataBase& Data, TkvDataSet& Details, TkvDataSet& Rules,
                              TkvInt64List& Results);
  void LoadWordWrap(int32_t Translation);
  // The focused run of selected verses becomes the looked-up reference: anchored at its first
  // row, focused on its last, scrolled into view, shown in the locator.
  void FocusRun(int32_t Index);

  TkvScriptureSelector* FParentSelector;
  String FDataPath;
  std::unique_ptr<TkvBibleConnections> FBibleConnections;
  std::atomic<int32_t> FSearchCount{0};
  // FFontLock guards the three: the list's font, taken on the main thread, read by the pass.
  Ref<TkvCriticalSection> FFontLock;
  String FFontName;
  double FFontSize = 12;
  float FScale = 1;
};
