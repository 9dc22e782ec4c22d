// The program's speller on Hunspell: main dictionaries found in an ordered list of folders
// (see Spell.Dictionaries), the configuration of Spell.Config, the user's custom word lists
// (".adu") and the parsing engine of Spell.Parser.
//
// The dictionaries in use are the configuration's main dictionaries that are available, in
// its order; the first is the language. When the configuration names none that is
// available, "en_US" is used when available, else the first available one. With no
// dictionary at all every word passes.
//
// Custom word lists: the configuration's custom dictionaries; a bare file name lies in the
// custom dictionary folder (the user's spelling folder), an absolute one where it says. All
// of them are checked first; their words are also added to the Hunspell objects, so that
// suggestions and capitalised forms ("Word" at a sentence start) know them. The active one
// receives added words and is saved at once. A removed word cannot be taken back from
// Hunspell (its removal would forbid the word even where the dictionary has it), so the
// dictionaries are loaded again at their next use.
//
// The learning file's name is kept; Hunspell learns nothing from corrections, so nothing is
// stored there.
//
// Main thread only: Hunspell objects are not shared between threads.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Spell.Config.h"
#include "Spell.Dictionaries.h"
#include "Spell.Parser.h"
#include "System.Classes.h"
#include "System.h"

class TSpellSpeller : public TObject {
 public:
  TSpellSpeller();
  ~TSpellSpeller() override;

  // The folders searched for main dictionaries, in order; the configuration's extra folders
  // come after them. The dictionaries are looked for again at their next use.
  void SetDictionaryFolders(const std::vector<String>& Folders);
  const std::vector<String>& DictionaryFolders() const { return FDictionaryFolders; }
  std::vector<String> SearchFolders() const;
  // Where bare custom dictionary names lie and new ones are made (default: the first
  // dictionary folder).
  void SetCustomDictionaryFolder(const String& Folder) { FCustomDictionaryFolder = Folder; }
  String CustomDictionaryFolder() const;

  TSpellConfig& Config() { return FConfig; }
  void SetConfigFile(const String& FileName) { FConfig.SetFileName(FileName); }
  const String& LearningFile() const { return FLearningFile; }
  void SetLearningFile(const String& FileName) { FLearningFile = FileName; }
  bool SuggestionLearning() const { return FSuggestionLearning; }
  void SetSuggestionLearning(bool Value) { FSuggestionLearning = Value; }
  bool ModalDialogs() const { return FModalDialogs; }
  void SetModalDialogs(bool Value) { FModalDialogs = Value; }
  // Reads the configuration file and takes its values (ConfigChanged).
  void LoadConfig();
  // The configuration's lists or folders changed: dictionaries and custom words are found
  // and loaded again at their next use. Checking and suggesting go on with the lists they
  // loaded until then (the options and the active custom dictionary apply at once).
  void ConfigChanged();

  uint32_t Options() const { return FConfig.Options(); }
  bool HasOption(TSpellOption Option) const { return FConfig.HasOption(Option); }
  // The options a user may change.
  uint32_t AvailableOptions() const { return FAvailableOptions; }
  void SetAvailableOptions(uint32_t Value) { FAvailableOptions = Value; }

  // Main dictionaries that can be used, and the ones refused, from the last search.
  const std::vector<TSpellDictionaryFile>& AvailableDictionaries();
  const std::vector<TSpellRefusal>& Refusals();
  bool IsDictionaryAvailable(const String& Name);
  // The names of the dictionaries in use, the language first.
  std::vector<String> ActiveDictionaries();

  // The full path of a custom dictionary entry.
  String CustomDictionaryPath(const String& Entry) const;
  // The configuration's custom dictionaries and the ".adu" files of the custom dictionary
  // folder, as entries (bare names for that folder).
  std::vector<String> AvailableCustomDictionaries();
  // Whether an entry may receive added words (its file, or its folder for a new file, is
  // writable).
  bool CanActivateCustomDictionary(const String& Entry) const;
  // The word list of an entry, made on first use and kept (owned by the speller).
  TSpellCustomDictionary* CustomDictionary(const String& Entry);
  // The configuration's active custom dictionary; null without one.
  TSpellCustomDictionary* ActiveCustomDictionary();
  // A new, empty custom dictionary file (an existing file is kept as it is); raises the
  // errors of saving it.
  TSpellCustomDictionary* NewCustomDictionary(const String& Entry);
  void MarkCustomDictionariesNotLoaded();
  // On the active custom dictionary, saved at once; false without one, for an invalid word,
  // a word already there (AddWord) or one not there (RemoveWord).
  bool AddWord(const String& Word);
  bool RemoveWord(const String& Word);

  // True for a word of a custom dictionary in use or of a dictionary in use (by its own word
  // characters: TSpellDictionary::Check), and for every word when there is no dictionary.
  bool CheckWord(const String& Word);
  // The word characters of the dictionaries in use together, for the parsing engine
  // (TSpellParsingEngine::SetWordCharacters).
  const String& WordCharacters();
  // The suggestions of the dictionaries in use, the language's first, without duplicates.
  void Suggest(const String& Word, TStrings& Suggestions);

  bool Checking() const { return FChecking; }
  void SetChecking(bool Value) { FChecking = Value; }
  TSpellParsingEngine& ParsingEngine() { return FParsingEngine; }

 private:
  void EnsureFound();
  void EnsureLoaded();
  std::vector<TSpellCustomDictionary*> CustomDictionariesInUse();
  void CustomWordChanged(const String& Word, bool Added);

  std::vector<String> FDictionaryFolders;
  String FCustomDictionaryFolder;
  TSpellConfig FConfig;
  String FLearningFile;
  bool FSuggestionLearning = false;
  bool FModalDialogs = false;
  uint32_t FAvailableOptions = SpellAvailableOptions;
  bool FChecking = false;
  TSpellParsingEngine FParsingEngine;

  bool FFound = false;   // FAvailable and FRefusals are current
  bool FLoaded = false;  // FDictionaries are current
  std::vector<TSpellDictionaryFile> FAvailable;
  std::vector<TSpellRefusal> FRefusals;
  std::vector<std::unique_ptr<TSpellDictionary>> FDictionaries;
  String FWordCharacters;                                                         // of FDictionaries
  std::vector<TSpellCustomDictionary*> FInUse;                                    // the custom dictionaries checked
  std::map<String, std::unique_ptr<TSpellCustomDictionary>> FCustomDictionaries;  // by full path
};
