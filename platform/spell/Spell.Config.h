// The speller's configuration: the options word, the chosen main dictionaries (the first is
// the language), the custom word lists and the one that receives added words, and extra
// folders to look for dictionaries in. Kept in "spelling.cfg" in the user's spelling folder,
// an INI file of our own:
//   [Spelling]            Options=<options word, decimal>, ActiveCustomDictionary=<file>
//   [MainDictionaries]    Dictionary1=en_US, ...     (names of .dic/.aff pairs, no folder)
//   [CustomDictionaries]  Dictionary1=custom.adu, ... (".adu" file names, or absolute paths)
//   [DictionaryPaths]     Path1=/some/folder, ...    (absolute folders)
// List entries are read in file order whatever their key names. Loading never fails: a
// missing file gives the defaults, an unreadable one is reported on stderr and gives the
// defaults, and a damaged line (an options value that is no number, an empty entry, a main
// dictionary name with a folder in it, a custom dictionary that is not ".adu", a relative
// path) is skipped and its default kept; duplicates (compared without case) are dropped.
// Saving makes the folder when it is missing, replaces the file atomically (OS.AtomicFile)
// and raises its errors.
//
// The options word, bit n for TSpellOption n. Only the options of SpellAvailableOptions are
// offered; SpellOptionsMask clears the ones the program never applies.
#pragma once

#include <cstdint>

#include "System.Classes.h"
#include "System.h"

enum TSpellOption : uint8_t {
  soLiveSpelling,           // mark misspelled words while typing
  soLiveCorrection,         // correct while typing (never applied)
  soIgnoreUpperCase,        // skip words without a lower-case letter
  soIgnoreNumbers,          // skip words that contain a digit
  soHTML,                   // skip HTML markup (never applied)
  soInternetAddresses,      // skip Internet and e-mail addresses
  soQuotedText,             // skip quoted text (never applied)
  soAbbreviations,          // abbreviations (never applied)
  soPrimaryDictionaryOnly,  // only the language dictionary (never applied)
  soRepeatedWords,          // report a word repeated right after itself
  soDoubleCapitals          // double capitals (never applied)
};
using TSpellOptions = TSet<TSpellOption>;

// Live spelling, ignore upper case, ignore numbers, ignore Internet addresses, repeated words.
inline constexpr uint32_t SpellAvailableOptions = 557;  // $022D
inline constexpr uint32_t SpellOptionsMask = 0xFA2D;
// The options of a new configuration: all the available ones.
inline constexpr uint32_t SpellDefaultOptions = SpellAvailableOptions;
// The custom word list of a new configuration, in the user's spelling folder.
inline constexpr char16_t SpellDefaultCustomDictionary[] = u"custom.adu";
inline constexpr char16_t SpellCustomDictionaryExt[] = u".adu";

class TSpellConfig : public TObject {
 public:
  TSpellConfig();
  ~TSpellConfig() override;

  const String& FileName() const { return FFileName; }
  void SetFileName(const String& Value) { FFileName = Value; }

  // Back to the defaults, then the file's values where they are sound.
  void Load();
  void Save() const;
  void SetDefaults();

  uint32_t Options() const { return FOptions; }
  void SetOptions(uint32_t Value) { FOptions = Value; }
  bool HasOption(TSpellOption Option) const { return (FOptions >> Option) & 1u; }
  void SetOption(TSpellOption Option, bool On);

  TStringList& MainDictionaries() { return FMainDictionaries; }
  const TStringList& MainDictionaries() const { return FMainDictionaries; }
  TStringList& CustomDictionaries() { return FCustomDictionaries; }
  const TStringList& CustomDictionaries() const { return FCustomDictionaries; }
  // Word processors' custom dictionaries: none on this system; the list stays empty and is
  // not stored.
  TStringList& MSWordCustomDictionaries() { return FMSWordCustomDictionaries; }
  const String& ActiveCustomDictionary() const { return FActiveCustomDictionary; }
  void SetActiveCustomDictionary(const String& Value) { FActiveCustomDictionary = Value; }
  // Folders added by the user (absolute, searched after the standard ones).
  TStringList& NewDictionaryPaths() { return FNewDictionaryPaths; }
  const TStringList& NewDictionaryPaths() const { return FNewDictionaryPaths; }

  // Whether Name can be a main dictionary entry: a non-empty file name part without a
  // folder.
  static bool IsValidMainDictionaryName(const String& Name);
  // Whether Name can be a custom dictionary entry: ends in ".adu" with a name before it,
  // and is a bare file name or an absolute path.
  static bool IsValidCustomDictionaryName(const String& Name);

 private:
  String FFileName;
  uint32_t FOptions = SpellDefaultOptions;
  TStringList FMainDictionaries;
  TStringList FCustomDictionaries;
  TStringList FMSWordCustomDictionaries;
  String FActiveCustomDictionary;
  TStringList FNewDictionaryPaths;
};
