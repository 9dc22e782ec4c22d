// The scripture list: the verses of one installed translation or of a scripture collection,
// with the columns Translation, Reference and Scripture ("Detail" layout), an optional word
// wrap of the verse text, and the operations that turn the selection into text or slides.
// A run is a set of adjacent selected rows holding consecutive verses of one chapter of one
// translation; passages are made of runs. A selection made in one translation reappears in
// another (the references kept); verses the other lacks wait for a later switch.
//
// Main thread only; the data source's refresh thread reads the same connections.
#pragma once

#include <cstdint>
#include <memory>

#include "KV.Int64List.h"
#include "KVctrl.BaseSelector.FMX.h"
#include "LM.BibleTranslations.h"
#include "LM.DataSourceScripture.h"
#include "LM.ScriptureSelectorBase.h"

class TkvPresentation;
class TPopupMenu;

class TkvScriptureSelector : public TkvBaseSelector, public TkvScriptureSelectorBase {
 public:
  explicit TkvScriptureSelector(TComponent* AOwner);
  ~TkvScriptureSelector() override;

  // The data folder (scripture collections); a new one re-initialises the list.
  const String& DataPath() const noexcept { return FDataPath; }
  void SetDataPath(const String& Value);
  bool WordWrap() const noexcept { return FWordWrap; }
  void SetWordWrap(bool Value);
  TNotifyEvent OnWordWrapChange() const { return FOnWordWrapChange; }
  void SetOnWordWrapChange(TNotifyEvent Value) { FOnWordWrapChange = std::move(Value); }

  TkvDataSourceScripture* DataSourceScripture() const noexcept { return FDataSourceScripture; }
  // The verses selected that the translation shown has no row for.
  const TkvInt64List& OverflowSelections() const noexcept { return *FOverflowSelections; }

  // Shows and selects a stored range: the translation number, or -1 when the translation is
  // not installed. Before the list has a data source the range waits for the next data (-1).
  int32_t SetScriptureRangeID(uint64_t RangeID);
  // Inserts the selection as scripture slides at the 0-based position Index of DstPresentation
  // (clamped to its slide count), Index advanced past them; the default theme is that of the
  // slide before. Raises after the presentation is unlocked when building fails.
  void AddSelectedToPresentationAtIndex(TkvPresentation* DstPresentation, int32_t& Index, TkvPresentation* GlobalTheme,
                                        const TRect& OutputSize);
  // Each passage: its heading "%s %d:%d-%d (%s)" or "%s %d:%d (%s)" and "\r\n", each verse
  // text and a space, then "\r\n" twice. Empty when nothing is selected.
  String SelectedScriptureText();
  // Nothing without the platform's clipboard service.
  void CopyScriptureToClipboard();
  void AppendPopupMenuItems(TPopupMenu* PopupMenu) override;
  // Only while a collection is shown.
  bool CanDelete() override;
  bool DoDeleteSelected() override;
  // The question DoDeleteSelected asks for Count selected verses.
  static String DeleteQuestion(TkvCollectionLoadContext Context, int32_t Count);
  void RefreshWordWrapLayout();
  void SelectIndexClamped(int32_t Value, TShiftState Shift, bool KeyEvent) override;
  // The installed translations' callback.
  void BibleTranslationsChanged(TObject* Sender, TkvBibleCallBackReasonType Reason);

  // The presentations loader's view of the list.
  int32_t ScriptureRowCount() override { return GetCount(); }
  bool ScriptureRowSelected(int32_t Row) override { return GetSelected(Row); }
  TkvBibleIDRec GetBibleIDRecFromIndex(int32_t Index, int32_t& SelStart, int32_t& SelCount) override;
  String ScriptureBookName(const TkvBibleIDRec& BibleIDRec, bool WantAltName) override;
  String ScriptureVerseText(const TkvBibleIDRec& BibleIDRec) override;
  String ScriptureTranslationAbbrevName(int32_t Translation) override;

 protected:
  void DoInitSelector() override;
  void DoDeInitSelector() override;
  void AttachSearchLocator() override;
  void NewDataApplied(TkvDataSourceData* Data) override;
  // The saved selection of the translations (shared): remapped onto the new data's rows.
  void AdaptSharedSelectorState(TkvDataSourceData* Data, TkvSelectorState* State) override;
  // The saved verses (and those waiting in OverflowSelections) given the shown translation's
  // number and selected where a row of the new data covers them; the others wait again.
  void RemapSavedSelection(TkvDataSourceData* Data, TkvSelectorState* State);
  // The list's own settings, "wordwrap": "-1" or "0" (reading sets WordWrap).
  void SaveSortSettingsExtra(TkvXMLDocument& Document, const IXMLNodeRef& Root) override;
  void LoadSortSettingsExtra(TkvXMLDocument& Document, const IXMLNodeRef& Root) override;
  void SaveSelectorSettings(TkvXMLDocument& Document, const IXMLNodeRef& Root);
  void LoadSelectorSettings(const IXMLNodeRef& Root);

 private:
  void BuildDetailLayout();

  TkvDataSourceScripture* FDataSourceScripture = nullptr;  // owned as the list's data source
  String FDataPath;
  bool FWordWrap = false;
  TNotifyEvent FOnWordWrapChange;
  uint64_t FBibleCallBackHandle = 0;
  std::unique_ptr<TkvInt64List> FOverflowSelections;
  uint64_t FSetScriptureRangeID = 0;
};
