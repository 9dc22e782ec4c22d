// The rich-text engine's speller (IaeSpeller) on platform/spell's Hunspell speller, and its
// parser (IaeSpellerParser) over one input manager (TaeAddictControlParser).
//
// CreateAddictSpellWrap makes the program's one speller: dictionaries are looked for in the
// user's spelling folder, the computer's dictionary folder (when it is another folder), the
// program's folder and Debian's hunspell folder, in that order; the configuration is the
// user's "spelling.cfg"; "learning.adl" is named but nothing is stored there (Hunspell learns
// nothing from corrections). The options offered are SpellAvailableOptions (557) and the
// configured ones are masked with SpellOptionsMask ($FA2D). Folder arguments end with a path
// delimiter.
//
// The live check and the spelling dialog walk a document with ParsingEngine_New,
// ParsingEngine_InitializeForLiveSpelling and ParsingEngine_NextSuspectWord, which answers
// the next word that is misspelled (or, with the repeated-words option, repeats the word
// before it) and the word's 1-based text position, or "" and 0 at the end of the text.
// ParsingEngine_SetPosition(P) resumes after text position P. A parser whose control parser
// was taken away raises Exception "This parser is no longer valid.".
//
// Added words go to the configuration's active custom dictionary and are saved at once (the
// errors of saving propagate); without one, CanAddWord is false and the word operations do
// nothing. IsAddedWord and RemoveAddedWord also find a word given with punctuation around it
// ("(word)", "word,"): the second look is at the word without its leading and trailing
// punctuation (SpellStripPunctuation).
//
// ShowConfigDialog shows the dialog registered with SetSpellCheckConfigDialog (the spelling
// configuration form); without one it answers false. When the dialog saved changes, the
// speller takes the configuration's lists again (ConfigChanged).
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "KV.AdvEditAddictControlParser.Linux.h"
#include "KV.AdvEditSpellIntf.h"
#include "Spell.Speller.h"

class TaeAddictSpellParserWrap : public TInterfacedObject, public IaeSpellerParser {
 public:
  explicit TaeAddictSpellParserWrap(std::unique_ptr<TaeAddictControlParser> AParser);
  ~TaeAddictSpellParserWrap() override;

  void DoDictionaryConfigChange() override;

  // Raises "This parser is no longer valid." when the wrapper holds none.
  TaeAddictControlParser& AddictSpellParser() const;
  // Takes the control parser away; the wrapper is no longer valid afterwards.
  std::unique_ptr<TaeAddictControlParser> ReleaseAddictSpellParser();

 private:
  std::unique_ptr<TaeAddictControlParser> FAddictSpellParser;
};

class TaeAddictSpellWrap : public TInterfacedObject, public IaeSpeller {
 public:
  explicit TaeAddictSpellWrap(std::unique_ptr<TSpellSpeller> AAddictSpellBase);
  ~TaeAddictSpellWrap() override;

  TSpellSpeller& AddictSpellBase() const { return *FAddictSpellBase; }

  bool ShowConfigDialog(TCommonCustomForm* ParentForm) override;
  bool GetWantLiveSpelling() override;
  Ref<IaeSpellerParser> ParsingEngine_New(TaeInputManager* InputManager) override;
  void ParsingEngine_InitializeForLiveSpelling(const Ref<IaeSpellerParser>& Parser) override;
  String ParsingEngine_NextSuspectWord(const Ref<IaeSpellerParser>& Parser, int32_t& Position) override;
  void ParsingEngine_SetPosition(const Ref<IaeSpellerParser>& Parser, int32_t NewPosition) override;
  // Does nothing here: the speller brings no check dialog of its own to hand a parser to; a
  // whole-text check runs in the program's spell-check dialog (KVform.SpellCheckDialog), which
  // walks the parser with ParsingEngine_NextSuspectWord.
  void CheckParserDlg(const Ref<IaeSpellerParser>& Parser) override;
  bool GetChecking() override;
  bool GetCanAddWord() override;
  void AddWord(const String& NewWord) override;
  bool IsAddedWord(const String& Text) override;
  void RemoveAddedWord(const String& Text) override;
  void Suggest(const String& Text, TStrings* Suggestions) override;

 private:
  // The engine walks Parser's control parser (bound to it when it walked another one).
  TSpellParsingEngine& EngineFor(TaeAddictControlParser& Parser);

  std::unique_ptr<TSpellSpeller> FAddictSpellBase;
  // The control parser the engine walks, by serial number: a pointer could be reused by a
  // new parser after the old one died.
  uint64_t FEngineParserSerial = 0;
};

Ref<IaeSpeller> CreateAddictSpellWrap(const String& DictionaryFolder, const String& UserSpellingFolder,
                                      const String& ProgramFolder);
void ConfigureAddictSpeller(TSpellSpeller& Speller, const String& DictionaryFolder, const String& UserSpellingFolder,
                            const String& ProgramFolder);

// The spelling configuration dialog: shows it modally over AOwner (may be null) and answers
// whether changes were saved.
using TaeSpellCheckConfigDialog =
    std::function<bool(TSpellConfig& Config, TSpellSpeller& Speller, TCommonCustomForm* AOwner)>;
void SetSpellCheckConfigDialog(TaeSpellCheckConfigDialog Dialog);
