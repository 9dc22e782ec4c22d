// TaeLiveSpellPopupMenu: the "Spelling" part of a text editor's context menu, for a word that
// live spelling marked (its suggestions, at most 11, or a disabled "No Suggestions"; then
// "Ignore", "Ignore All" and, when the speller has a dictionary for added words, "Add to
// Dictionary") or for a word the user added ("Remove from Dictionary"), and the commands
// behind those items. Every change to the text is bracketed by OnBeforeSpellChange and
// OnAfterSpellChange; the live check runs again after each command, and the word's index is
// forgotten (-1) at its end.
//
// Main thread. The speller and the input manager are borrowed, not owned.
#pragma once

#include <memory>

#include "FMX.Menus.h"
#include "KV.AdvEditInputManager.h"
#include "KV.AdvEditSpellIntf.h"

inline constexpr int32_t SpellMenuMaxSuggestions = 11;

class TaeLiveSpellPopupMenu : public TObject {
 public:
  explicit TaeLiveSpellPopupMenu(TComponent* AOwner);
  ~TaeLiveSpellPopupMenu() override;
  TaeLiveSpellPopupMenu(const TaeLiveSpellPopupMenu&) = delete;
  TaeLiveSpellPopupMenu& operator=(const TaeLiveSpellPopupMenu&) = delete;

  // Empties ContextMenu and adds at most one item, "Spelling", with the sub-items for the
  // misspelled word of MisspelledWordIndex (-1: none) or for ClickedWord.
  void InitSpellMenu(TaeInputManager* InputManager, const Ref<IaeSpeller>& Speller, int32_t MisspelledWordIndex,
                     const String& ClickedWord, TFmxObject* ContextMenu);

  TNotifyEvent OnBeforeSpellChange;
  TNotifyEvent OnAfterSpellChange;
  TaeLiveSpellWordEvent OnSpellWordIgnore;
  TaeLiveSpellWordEvent OnSpellWordIgnoreAll;
  TaeLiveSpellWordEvent OnSpellWordAdded;
  TaeLiveSpellWordEvent OnSpellWordRemoved;
  TObject* TagObject() const { return FTagObject; }
  void SetTagObject(TObject* Value) { FTagObject = Value; }

 private:
  void Before();
  void After();
  void LiveCheck();
  void DoSuggestion(int32_t Index);
  void DoIgnore();
  void DoIgnoreAll();
  void DoAdd();
  void DoRemove();

  TComponent* FOwner;
  std::unique_ptr<TStringList> FSpellerSuggestions;
  IaeSpeller* FSpeller = nullptr;  // weak: the speller outlives the menu's use
  int32_t FMisspelledWordIndex = -1;
  String FMisspelledWord;
  String FClickedWord;
  TaeInputManager* FInputManager = nullptr;
  TObject* FTagObject = nullptr;
};
