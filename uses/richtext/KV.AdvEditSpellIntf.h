// The rich-text engine's only contact with a spelling service: three small reference-counted
// interfaces. A speller (IaeSpeller) checks words, suggests and keeps the user's added words;
// a parser (IaeSpellerParser) is the speller's walk over one input manager's document, made by
// the speller and handed back to it for every step; the spelling dialog implements
// IaeSpellerDialogCheck to check one text interactively. Operations are listed in slot order.
//
// Positions are 1-based text positions of the whole document (the text data's own numbering).
// The live check (the input manager's DoLiveSpellcheck) does: ParsingEngine_New, then
// ParsingEngine_InitializeForLiveSpelling, then ParsingEngine_NextSuspectWord until it answers
// an empty word. ParsingEngine_SetPosition(P) lets the next suspect word start after P.
//
// Implementations may raise their own errors (a parser that is no longer valid); the engine
// lets them propagate. User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "System.Classes.h"
#include "System.h"

class TaeInputManager;
class TCommonCustomForm;

inline constexpr TGUID IID_IaeSpeller{0xB7D1F115, 0xCCB8, 0x48A4, {0xAE, 0xA5, 0x3A, 0x1C, 0x34, 0xB2, 0x0A, 0x89}};
inline constexpr TGUID IID_IaeSpellerParser{0x4D976643,
                                            0x9B7C,
                                            0x4E32,
                                            {0x9C, 0xC5, 0x5E, 0x91, 0xE7, 0xAE, 0x10, 0xC0}};
inline constexpr TGUID IID_IaeSpellerDialogCheck{0x8DC55E5F,
                                                 0x11CA,
                                                 0x44A1,
                                                 {0x91, 0xB3, 0xDC, 0x59, 0x95, 0xC1, 0x19, 0x72}};

// A speller's walk over one document; opaque to the engine.
class IaeSpellerParser : public virtual IInterface {
 public:
  // The speller's dictionaries or options changed: whatever the parser cached is stale.
  virtual void DoDictionaryConfigChange() = 0;
};

class IaeSpeller : public virtual IInterface {
 public:
  // Shows the spelling options modally over ParentForm (none: no parent); true when the user
  // saved changes.
  virtual bool ShowConfigDialog(TCommonCustomForm* ParentForm) = 0;
  // Whether the user wants misspelled words marked while typing (property WantLiveSpelling).
  virtual bool GetWantLiveSpelling() = 0;
  bool WantLiveSpelling() { return GetWantLiveSpelling(); }
  // A new parser over InputManager's document, positioned at the text start.
  virtual Ref<IaeSpellerParser> ParsingEngine_New(TaeInputManager* InputManager) = 0;
  virtual void ParsingEngine_InitializeForLiveSpelling(const Ref<IaeSpellerParser>& Parser) = 0;
  // The next word the speller finds misspelled, with its 1-based text position in Position;
  // an empty word (Position 0) at the end of the text.
  virtual String ParsingEngine_NextSuspectWord(const Ref<IaeSpellerParser>& Parser, int32_t& Position) = 0;
  // The next suspect word starts after NewPosition.
  virtual void ParsingEngine_SetPosition(const Ref<IaeSpellerParser>& Parser, int32_t NewPosition) = 0;
  virtual void CheckParserDlg(const Ref<IaeSpellerParser>& Parser) = 0;
  // A check is running (property Checking).
  virtual bool GetChecking() = 0;
  bool Checking() { return GetChecking(); }
  // There is a dictionary that receives added words (property CanAddWord).
  virtual bool GetCanAddWord() = 0;
  bool CanAddWord() { return GetCanAddWord(); }
  // Adds to the user's word list; nothing when there is none.
  virtual void AddWord(const String& NewWord) = 0;
  virtual bool IsAddedWord(const String& Text) = 0;
  virtual void RemoveAddedWord(const String& Text) = 0;
  // Adds the suggestions for Text to Suggestions (the caller clears it first).
  virtual void Suggest(const String& Text, TStrings* Suggestions) = 0;
};

class IaeSpellerDialogCheck : public virtual IInterface {
 public:
  // Checks the text of InputManager with Parser interactively; Canceled tells whether the user
  // stopped the check.
  virtual void Check(const Ref<IaeSpellerParser>& Parser, TaeInputManager* InputManager, bool& Canceled) = 0;
  // A host whose text other threads read under the host's own lock hands that lock here
  // (empty functions: none) before Check: the check then holds it around each of its reads and
  // changes of the text, never while it waits for the user.
  virtual void SetTextLock(std::function<void()> Lock, std::function<void()> UnLock) {
    (void)Lock;
    (void)UnLock;
  }
};

// The host's timer that re-runs the live check is restarted; TextChanged: the text changed
// (not only the caret).
using TaeSpellResetTimerEvent = std::function<void(TObject* Sender, bool TextChanged)>;
// A misspelled word under the pointer or caret; MisspelledWordIndex -1 when none is listed.
using TaeLiveSpellWordEvent = std::function<void(TObject* Sender, const String& AWord, int32_t MisspelledWordIndex)>;
