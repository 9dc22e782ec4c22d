/*
 * Fills the library tree with one item per visible Bible translation and hands the wanted
 * selection to the first load. RefreshBibles runs from the constructor and again when the
 * translations' callback reports a reconnect or a visibility change. Until FLibraryInited is set,
 * a selection only waits in FSelectTranslation; NewDataApplied turns it into a row id once, and
 * DoDeInitSelector brings the waiting state back.
 */
#include "LMctrl.ScriptureLibrary.FMX.h"

#include <algorithm>
#include <vector>

#include "LM.BibleTranslations.h"
#include "System.ResStrings.h"
#include "System.SysUtils.h"

namespace {

const TResStringRec SScripturesTitle{u"SScriptureLibraryTitle", u"SCRIPTURES"};

}  // namespace

TkvScriptureLibrary::TkvScriptureLibrary(TComponent* AOwner) : TkvLibrarySelector(AOwner) {
  SetResourceType(lrtScriptures);
  FHideMoreAvailable = true;
  FSelectTranslation = -1;
  RefreshBibles();
  SetLibraryTitle(LoadResString(SScripturesTitle));
  if (!ComponentState().Contains(csDesigning))
    if (TkvBibleTranslations* Bibles = BibleTranslations())
      FBibleCallBackHandle =
          Bibles->CreateCallBackHandle([this](TObject*, TkvBibleTranslations*, TkvBibleCallBackReasonType Reason) {
            if (Reason == bcrtReConnect || Reason == bcrtVisibleChanged) RefreshBibles();
          });
}

TkvScriptureLibrary::~TkvScriptureLibrary() {
  // A handle of 0 means no callback was registered, as at design time or without a translations
  // object.
  if (FBibleCallBackHandle != 0)
    if (TkvBibleTranslations* Bibles = BibleTranslations()) Bibles->CloseCallBackHandle(FBibleCallBackHandle);
  FBibleCallBackHandle = 0;
}

void TkvScriptureLibrary::RefreshBibles() {
  BeginUpdate();
  try {
    ClearLibraryItems();
    if (TkvBibleTranslations* Bibles = BibleTranslations()) {
      struct TEntry {
        String Abbrev;
        int32_t Translation;
      };
      std::vector<TEntry> Sorted;
      const int32_t Count = Bibles->Count();
      for (int32_t I = 0; I < Count; ++I) {
        TkvBibleTranslationRef T = Bibles->Items(I);
        if (!T || !T->Visible()) continue;
        const bool Known = std::any_of(Sorted.begin(), Sorted.end(),
                                       [&](const TEntry& E) { return SameText(E.Abbrev, T->AbbrevName); });
        // The entry keeps the translation's index I, not its place in the sorted list, so sorting
        // and skipping leave the numbers valid: with 0 = "B", 1 hidden and 2 = "A", the items are
        // "A" with 2, then "B" with 0.
        if (!Known) Sorted.push_back({T->AbbrevName, I});
      }
      std::stable_sort(Sorted.begin(), Sorted.end(),
                       [](const TEntry& A, const TEntry& B) { return CompareText(A.Abbrev, B.Abbrev) < 0; });
      for (const TEntry& E : Sorted) AddLibraryItem(E.Abbrev, u"scripture", E.Translation);
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

int32_t TkvScriptureLibrary::Translation() {
  if (FLibraryInited) return LibrarySelection();
  if (FSelectTranslation != -1) return FSelectTranslation;
  TkvBibleTranslations* Bibles = BibleTranslations();
  return Bibles ? Bibles->LastBibleTranslation() : -1;
}

void TkvScriptureLibrary::SetTranslation(int32_t Value) {
  if (FLibraryInited)
    SetLibrarySelection(Value);
  else
    FSelectTranslation = Value;
}

void TkvScriptureLibrary::NewDataApplied(TkvDataSourceData* Data) {
  if (!FLibraryInited) {
    int32_t Wanted = FSelectTranslation;
    if (Wanted == -1)
      if (TkvBibleTranslations* Bibles = BibleTranslations()) Wanted = Bibles->LastBibleTranslation();
    // Item row ids count down from RowIDFirstLibraryItem, so translation 3 has the id three below
    // it. The id is set before the base class takes the data.
    if (Wanted != -1) SetNextRowID(int64_t(RowIDConsts().RowIDFirstLibraryItem) - Wanted);
    FSelectTranslation = -1;
    FLibraryInited = true;
  }
  TkvLibrarySelector::NewDataApplied(Data);
}

void TkvScriptureLibrary::DoDeInitSelector() {
  TkvLibrarySelector::DoDeInitSelector();
  FLibraryInited = false;
}
