/*
 * Fills a context menu's Spelling entry for one word and runs the command the user picks there.
 * InitSpellMenu stores the word, its index, the speller and the input manager in fields that the
 * item handlers read only when clicked, so each rebuild changes what the commands act on. A
 * command that goes ahead runs the live check again. Setting the index to -1 at the end makes a
 * repeated suggestion or ignore do nothing.
 */
#include "KV.AdvEditSpellingMenu.FMX.h"

#include <functional>

namespace {

// Parent both owns and shows the item, so deleting the Spelling item deletes its sub-items too. An
// empty OnClick installs no handler, as for the separator.
TMenuItem* AddItem(TFmxObject* Parent, const String& Text, std::function<void()> OnClick) {
  auto* Item = new TMenuItem(Parent);
  Item->SetText(Text);
  Item->SetParent(Parent);
  if (OnClick) Item->OnClick = [Click = std::move(OnClick)](TObject*) { Click(); };
  return Item;
}

// Works from the end and reads the count anew each round, since a destroyed item leaves its
// container.
void ClearItems(TFmxObject* Menu) {
  auto* Items = dynamic_cast<IItemsContainer*>(Menu);
  if (!Items) return;
  while (Items->GetItemsCount() > 0) delete Items->GetItem(Items->GetItemsCount() - 1);
}

}  // namespace

TaeLiveSpellPopupMenu::TaeLiveSpellPopupMenu(TComponent* AOwner)
    : FOwner(AOwner), FSpellerSuggestions(std::make_unique<TStringList>()) {}

TaeLiveSpellPopupMenu::~TaeLiveSpellPopupMenu() = default;

void TaeLiveSpellPopupMenu::InitSpellMenu(TaeInputManager* InputManager, const Ref<IaeSpeller>& Speller,
                                          int32_t MisspelledWordIndex, const String& ClickedWord,
                                          TFmxObject* ContextMenu) {
  ClearItems(ContextMenu);
  FInputManager = InputManager;
  FMisspelledWordIndex = MisspelledWordIndex;
  FClickedWord = ClickedWord;
  // The raw pointer adds no reference, so the caller's must last until the clicked command has
  // run.
  FSpeller = Speller.get();
  FSpellerSuggestions->Clear();
  if (!FSpeller || !FInputManager) return;

  auto* Parent = new TMenuItem(FOwner);
  Parent->SetText(u"Spelling");
  if (MisspelledWordIndex >= 0) {
    FMisspelledWord = FInputManager->GetMisspelledWord(MisspelledWordIndex);
    FSpeller->Suggest(FMisspelledWord, FSpellerSuggestions.get());
    const int32_t Shown = std::min(FSpellerSuggestions->Count(), SpellMenuMaxSuggestions);
    for (int32_t I = 0; I < Shown; ++I)
      AddItem(Parent, FSpellerSuggestions->Strings(I), [this, I] { DoSuggestion(I); });
    if (Shown == 0) AddItem(Parent, u"No Suggestions", nullptr)->SetEnabled(false);
    AddItem(Parent, u"-", nullptr);
    AddItem(Parent, u"Ignore", [this] { DoIgnore(); });
    AddItem(Parent, u"Ignore All", [this] { DoIgnoreAll(); });
    if (FSpeller->CanAddWord()) AddItem(Parent, u"Add to Dictionary", [this] { DoAdd(); });
  } else if (!ClickedWord.empty() && FSpeller->IsAddedWord(ClickedWord)) {
    AddItem(Parent, u"Remove from Dictionary", [this] { DoRemove(); });
  }
  if (Parent->ItemsCount() > 0)
    Parent->SetParent(ContextMenu);
  else
    delete Parent;
}

void TaeLiveSpellPopupMenu::Before() {
  if (OnBeforeSpellChange) OnBeforeSpellChange(this);
}

void TaeLiveSpellPopupMenu::After() {
  if (OnAfterSpellChange) OnAfterSpellChange(this);
}

void TaeLiveSpellPopupMenu::LiveCheck() {
  Before();
  FInputManager->DoLiveSpellcheck();
  After();
}

// Replacement and recheck share one bracket; going through LiveCheck would raise both change
// events a second time.
void TaeLiveSpellPopupMenu::DoSuggestion(int32_t Index) {
  if (!FInputManager || FMisspelledWordIndex < 0 || Index >= FSpellerSuggestions->Count()) return;
  const String Text = FSpellerSuggestions->Strings(Index);
  Before();
  FInputManager->ReplaceMisspelledWord(FMisspelledWordIndex, Text);
  FInputManager->DoLiveSpellcheck();
  After();
  FMisspelledWordIndex = -1;
}

// Handlers see before, after, OnSpellWordIgnore, then another before and after from LiveCheck.
void TaeLiveSpellPopupMenu::DoIgnore() {
  if (!FInputManager || FMisspelledWordIndex < 0) return;
  const int32_t Index = FMisspelledWordIndex;
  Before();
  FInputManager->IgnoreMisspelledWordOnce(Index);
  After();
  if (OnSpellWordIgnore) OnSpellWordIgnore(this, FMisspelledWord, Index);
  LiveCheck();
  FMisspelledWordIndex = -1;
}

void TaeLiveSpellPopupMenu::DoIgnoreAll() {
  if (!FInputManager || FMisspelledWordIndex < 0) return;
  const int32_t Index = FMisspelledWordIndex;
  Before();
  FInputManager->IgnoreMisspelledWordAll(FMisspelledWord);
  After();
  if (OnSpellWordIgnoreAll) OnSpellWordIgnoreAll(this, FMisspelledWord, Index);
  LiveCheck();
  FMisspelledWordIndex = -1;
}

// Adding a word changes the speller's list, not the text, so only the recheck is bracketed.
void TaeLiveSpellPopupMenu::DoAdd() {
  if (FSpeller && FInputManager && FSpeller->CanAddWord()) {
    FSpeller->AddWord(FMisspelledWord);
    if (OnSpellWordAdded) OnSpellWordAdded(this, FMisspelledWord, FMisspelledWordIndex);
    LiveCheck();
  }
  FMisspelledWordIndex = -1;
}

void TaeLiveSpellPopupMenu::DoRemove() {
  if (FSpeller && FInputManager && !FClickedWord.empty()) {
    FSpeller->RemoveAddedWord(FClickedWord);
    if (OnSpellWordRemoved) OnSpellWordRemoved(this, FClickedWord, -1);
    LiveCheck();
    FClickedWord.clear();
  }
  FMisspelledWordIndex = -1;
}
