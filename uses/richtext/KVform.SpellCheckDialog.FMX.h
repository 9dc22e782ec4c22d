// The spelling dialog: a modal form that steps through the misspelled words of one text (the
// editor's full check, ExecuteSpellCheckDialog) or of several texts in turn (BeginCheck, then
// Check per text until one is cancelled, then EndCheck), selecting each word in its editor
// and offering the speller's suggestions.
//
// Each step asks the speller for the next suspect word, skipping words the input manager
// ignores by position or for the whole text; the word is selected, its line centred, the
// dialog moved clear of the selection and the suggestions listed (the first one selected).
// Without a further word the selection is removed and the dialog closes with OK.
//
// Commands: "Change" (the Default button, so Enter) replaces the word with the edit's text,
// or with the selected suggestion while the edit still shows the word, and resumes after the
// replacement; enabled only when the edit differs from the word or a suggestion is
// selected. "Find Next" skips the word (enabled while there is one). "Ignore" and "Ignore
// All" ignore the selected word once or in the whole text and tell the responder; "Add to
// Dictionary" adds it to the speller's word list and tells the responder; "Options..."
// shows the speller's options and, when they were saved, resumes from the word's position.
// Escape and the close box cancel. A double click on a suggestion changes the word to it.
//
// The single-text check shows "Spell check complete." after the last word (not after a
// cancel) and, without any word to show, no dialog but "No spelling errors found.", both
// through the program's message front.
//
// Placement: before it shows, the form goes to the right of the editor's screen rectangle
// when it fits in the work area there, else to its left, else it keeps its position; after
// each word it moves below (or else above) the selection when it would cover it.
//
// Client 337 x 237. Main thread only. The responder and the speller are borrowed.
#pragma once

#include <cstdint>
#include <functional>

#include "FMX.Layouts.h"
#include "FMX.ListBox.h"
#include "KV.AdvEditSpellIntf.h"
#include "KV.Forms.FMX.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.Edit.FMX.h"
#include "KVctrl.Layouts.FMX.h"

// The editor's side of a spelling dialog: notices after a word was ignored and after the
// speller's word list or options changed.
class IkvSpellCheckDialogResponder : public virtual IInterface {
 public:
  virtual void DoSpellingIgnored() = 0;
  virtual void DoSpellingDictChange() = 0;
};

inline constexpr int32_t SpellDialogClientWidth = 337;
inline constexpr int32_t SpellDialogClientHeight = 237;

class TForm_SpellCheckDialog : public TkvForm, public IaeSpellerDialogCheck {
 public:
  using TkvForm::TkvForm;

  TkvStyledLayout* Layout_Content = nullptr;
  TkvEdit* Edit_Suspect = nullptr;
  TListBox* ListBox_Suggestions = nullptr;
  TkvButton* Button_Change = nullptr;
  TkvButton* Button_Next = nullptr;
  TkvButton* Button_Ignore = nullptr;
  TkvButton* Button_IgnoreAll = nullptr;
  TkvButton* Button_Add = nullptr;
  TkvButton* Button_Options = nullptr;

  // The single-text check over InputManager's document with Parser, owned by AOwner's form.
  static void ExecuteSpellCheckDialog(TComponent* AOwner, const Ref<IaeSpeller>& Speller,
                                      const Ref<IaeSpellerParser>& Parser, TaeInputManager* InputManager,
                                      IkvSpellCheckDialogResponder* Responder);

  // The multi-text check: nothing while a check runs.
  void BeginCheck(const Ref<IaeSpeller>& Speller, IkvSpellCheckDialogResponder* Responder);
  void Check(const Ref<IaeSpellerParser>& Parser, TaeInputManager* InputManager, bool& Canceled) override;
  void SetTextLock(std::function<void()> Lock, std::function<void()> UnLock) override;
  void EndCheck();
  // A word was shown since BeginCheck.
  bool DidPrompt() const { return FDidPrompt; }

  // The word shown and its 1-based text position.
  const String& CurWord() const { return FCurWord; }
  int32_t CurPos() const { return FCurPos; }

  // The commands, as the buttons run them.
  void Action_ChangeExecute();
  void Action_FindNextExecute();
  void Action_IgnoreExecute(bool All);
  void Action_AddExecute();
  void Action_OptionsExecute();
  void Action_CancelExecute();

  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;

 protected:
  void Loaded() override;
  void CreateHandle() override;
  void DoShow() override;

 private:
  bool FindNext();
  void Advance();
  void Replace(const String& Text);
  void UpdateButtons();
  void PlaceBesideEditor();
  void MoveClearOfSelection();
  void ListBox_SuggestionsChange();
  // Runs Fn holding the host's text lock, when it gave one.
  template <class F>
  void WithText(F&& Fn) {
    if (FTextLock) FTextLock();
    try {
      Fn();
    } catch (...) {
      if (FTextUnLock) FTextUnLock();
      throw;
    }
    if (FTextUnLock) FTextUnLock();
  }

  IkvSpellCheckDialogResponder* FResponder = nullptr;  // weak
  bool FDidPrompt = false;
  bool FChecking = false;
  bool FMultiCheck = false;
  bool FDoubleClicking = false;
  bool FShown = false;
  bool FSettingSuspect = false;
  TRect FInitBounds;
  TaeInputManager* FInputManager = nullptr;
  Ref<IaeSpeller> FSpeller;
  Ref<IaeSpellerParser> FParser;
  // The host's text lock (SetTextLock), held around each read and change of the text.
  std::function<void()> FTextLock;
  std::function<void()> FTextUnLock;
  String FCurWord;
  int32_t FCurPos = 0;
};

void RegisterKVformSpellCheckDialogClasses();
