// The speller's word sources.
//
// Main dictionaries are Hunspell's .dic/.aff pairs, named by their file name without the
// extension ("en_US"). They are found in folders searched in order (the first folder that
// holds a name wins), and each pair is looked at before it is offered: a pair Hunspell
// cannot use is refused, logged on stderr as "Spelling dictionary refused: <file>: <reason>"
// and kept in the refusal list, and the other pairs stay available. The reasons:
//   "no affix file"                       a .dic without its .aff
//   "cannot be read"                      either file cannot be opened
//   "empty file"                          nothing but blanks in either file
//   "binary data, not a text file"        a NUL byte in the first 64 KiB of either file
//   "no word count on its first line"     the .dic does not start with a positive count
//   "unknown encoding \"<name>\""         the .aff's SET names an encoding Hunspell does not
//                                         know or this system cannot convert
// A dictionary's words are in its own encoding (SET, ISO8859-1 when absent): words are
// converted to it before Hunspell sees them, and Hunspell's answers back from it. A word
// that the encoding cannot hold is not in that dictionary (a typographic apostrophe is
// given as "'" to dictionaries that cannot hold it).
//
// Custom dictionaries (".adu") are our own word lists: UTF-8, one word per line, LF line
// ends. Reading takes a byte-order mark when there is one, else UTF-8 when the bytes are
// valid UTF-8, else Windows-1252; lines are trimmed, and empty lines, lines with a blank or
// control character inside and lines longer than SpellMaxWordLength are skipped, as are
// duplicates. A missing file is an empty list. Saving makes the folder when it is missing and
// replaces the file atomically.
//
// Main thread only, like the Hunspell objects.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "System.Classes.h"
#include "System.h"

class Hunspell;

inline constexpr int32_t SpellMaxWordLength = 100;

// Debian's folder of hunspell-* dictionary packages.
String SpellSystemDictionaryFolder();

struct TSpellRefusal {
  String FileName;
  String Reason;
};

struct TSpellDictionaryFile {
  String Name;     // "en_US"
  String AffFile;  // full paths
  String DicFile;
};

// An empty Reason when the pair can be used.
String SpellCheckDictionaryFiles(const String& AffFile, const String& DicFile, String& RefusedFile);
// The pairs of Folders in order; refused pairs go to Refusals (and stderr), not to the result.
std::vector<TSpellDictionaryFile> SpellFindDictionaries(const std::vector<String>& Folders,
                                                        std::vector<TSpellRefusal>& Refusals);
// The iconv name for a SET value of an .aff file, empty when unknown.
std::string SpellIconvName(const std::string& SetValue);
// A name for people: ICU's English display name of the locale the dictionary is named after
// ("English (United States)"), the name itself when ICU knows no such locale.
String SpellDictionaryDisplayName(const String& Name);

// Converts between String and one dictionary's encoding.
class TSpellEncoding {
 public:
  // IconvName as SpellIconvName gives it; Valid() false when the system has no converter.
  explicit TSpellEncoding(const std::string& IconvName);
  ~TSpellEncoding();
  TSpellEncoding(const TSpellEncoding&) = delete;
  TSpellEncoding& operator=(const TSpellEncoding&) = delete;

  bool Valid() const { return FUTF8 || (FToDict != None() && FFromDict != None()); }
  const std::string& Name() const { return FName; }
  // False when Word has a character the encoding cannot hold.
  bool Encode(const String& Word, std::string& Bytes) const;
  // Undecodable bytes become U+FFFD.
  String Decode(const std::string& Bytes) const;

 private:
  // iconv_open's failure value.
  static void* None() { return reinterpret_cast<void*>(-1); }
  std::string FName;
  bool FUTF8 = false;
  void* FToDict = None();    // iconv_t
  void* FFromDict = None();  // iconv_t
};

// One main dictionary loaded into Hunspell.
class TSpellDictionary : public TObject {
 public:
  // Loads the pair; the caller has checked it (SpellCheckDictionaryFiles).
  explicit TSpellDictionary(const TSpellDictionaryFile& File);
  ~TSpellDictionary() override;

  const TSpellDictionaryFile& File() const { return FFile; }
  const String& Name() const { return FFile.Name; }
  const TSpellEncoding& Encoding() const { return *FEncoding; }

  // The word as it is, or else each of its parts where a character that is neither a letter,
  // digit or mark nor one of the dictionary's word characters splits it, as Hunspell's own
  // tokenizer splits text (an apostrophe counts as a word character when the dictionary's
  // word characters hold "'" or U+2019, and the gershayim U+05F4 and the closing quote
  // U+201D count as '"' when they hold '"').
  bool Check(const String& Word) const;
  // The .aff file's WORDCHARS: the characters the dictionary counts as parts of words
  // besides letters ("-." and "ß" for German, '"' and "'" for Hebrew acronyms).
  const String& WordCharacters() const { return FWordCharacters; }
  // Hunspell's suggestions, best first.
  std::vector<String> Suggest(const String& Word) const;
  // Adds a word for this session (nothing when the encoding cannot hold it).
  void Add(const String& Word);

 private:
  bool Encode(const String& Word, std::string& Bytes) const;
  bool IsWordCharacter(Char C) const;
  TSpellDictionaryFile FFile;
  std::unique_ptr<TSpellEncoding> FEncoding;
  std::unique_ptr<Hunspell> FHunspell;
  String FWordCharacters;
  bool FApostropheIsWordCharacter = false;
  // '"' is among the word characters; U+05F4 and U+201D inside a word then stand for it.
  bool FQuoteIsWordCharacter = false;
};

class TSpellCustomDictionary : public TObject {
 public:
  explicit TSpellCustomDictionary(const String& FileName);
  ~TSpellCustomDictionary() override;

  const String& FileName() const { return FFileName; }
  bool Loaded() const { return FLoaded; }
  // The words are read again at the next use.
  void MarkNotLoaded() { FLoaded = false; }
  // Reads the file (above); never raises.
  void Load();
  // Raises the errors of OS.AtomicFile, and EInOutError "Custom dictionary not saved: <file>
  // could not be read" when the file exists but could not be read (its words would be lost).
  void Save();

  // The words in the order they were added.
  const std::vector<String>& Words();
  bool Contains(const String& Word);
  // False when Word is not a valid entry (blank inside, too long, empty) or already there.
  bool AddWord(const String& Word);
  bool RemoveWord(const String& Word);

  static bool IsValidWord(const String& Word);

  // Called after a word was added or removed (the speller keeps Hunspell in step).
  std::function<void(TSpellCustomDictionary* Sender, const String& Word, bool Added)> OnChange;

 private:
  void EnsureLoaded() {
    if (!FLoaded) Load();
  }
  String FFileName;
  bool FLoaded = false;
  bool FUnreadable = false;
  std::vector<String> FWords;
  std::unordered_set<String> FIndex;
};
