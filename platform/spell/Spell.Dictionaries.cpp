/*
 * Finds Hunspell dictionary pairs, tests them, and wraps the usable ones for checking and
 * suggesting; it also keeps plain word lists that the user can change. SpellFindDictionaries walks
 * the folders and puts each candidate through SpellCheckDictionaryFiles, and a pair that passes
 * can be given to TSpellDictionary. There each word goes through TSpellEncoding into the
 * dictionary's own encoding before Hunspell sees it, and suggestions come back the same way.
 * TSpellCustomDictionary is separate from Hunspell: it reads its file at first use, keeps a vector
 * for order and a set for lookup in step, and reports changes through OnChange.
 */
#include "Spell.Dictionaries.h"

#include <dirent.h>
#include <iconv.h>
#include <unicode/uchar.h>
#include <unicode/uloc.h>
#include <hunspell/hunspell.hxx>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>

#include "OS.AtomicFile.h"
#include "Spell.Parser.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

constexpr size_t kProbeBytes = 64 * 1024;

// Up to Limit bytes of FileName (UTF-8 path); false when it cannot be opened.
bool ReadHead(const String& FileName, size_t Limit, std::string& Bytes) {
  std::ifstream In(UTF16ToUTF8(FileName), std::ios::binary);
  if (!In) return false;
  Bytes.resize(Limit);
  In.read(Bytes.data(), static_cast<std::streamsize>(Limit));
  // A file shorter than Limit sets the stream's end and fail flags, which is no error here. The
  // buffer is cut to what was read, and only bad() counts as a failure.
  Bytes.resize(static_cast<size_t>(In.gcount()));
  return !In.bad();
}

bool ReadAll(const String& FileName, std::string& Bytes) {
  std::ifstream In(UTF16ToUTF8(FileName), std::ios::binary);
  if (!In) return false;
  Bytes.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  return !In.bad();
}

void SkipBOM(std::string_view& S) {
  if (S.substr(0, 3) == "\xEF\xBB\xBF") S.remove_prefix(3);
}

// Compares bytes without the locale, because the files are examined before their encoding is
// known.
bool IsBlank(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n' || C == '\f' || C == '\v'; }

bool AllBlank(std::string_view S) { return std::all_of(S.begin(), S.end(), IsBlank); }

// The reason a file's head makes it unusable as a dictionary file, empty when none.
String CheckText(const std::string& Head, size_t TotalSize) {
  std::string_view S(Head);
  SkipBOM(S);
  // Blanks prove an empty file only when the head is the whole file: with 65536 blank bytes read
  // out of 100000, words may still follow.
  if (TotalSize <= Head.size() && AllBlank(S)) return u"empty file";
  if (Head.find('\0') != std::string::npos) return u"binary data, not a text file";
  return String();
}

// The value of the first "SET" line, empty when there is none.
std::string SetValue(std::string_view Aff) {
  SkipBOM(Aff);
  size_t Pos = 0;
  while (Pos < Aff.size()) {
    size_t End = Aff.find('\n', Pos);
    if (End == std::string_view::npos) End = Aff.size();
    std::string_view Line = Aff.substr(Pos, End - Pos);
    Pos = End + 1;
    // The blank after the keyword is required, so a longer word that merely starts with SET does
    // not match.
    if (Line.size() > 3 && Line.substr(0, 3) == "SET" && IsBlank(Line[3])) {
      Line.remove_prefix(3);
      while (!Line.empty() && IsBlank(Line.front())) Line.remove_prefix(1);
      size_t n = 0;
      while (n < Line.size() && !IsBlank(Line[n])) ++n;
      // Stopping at the first blank also drops the carriage return of a file with CRLF line ends.
      return std::string(Line.substr(0, n));
    }
  }
  return std::string();
}

// Whether the .dic's first line is a positive word count.
bool HasCountLine(std::string_view Dic) {
  SkipBOM(Dic);
  const size_t End = Dic.find('\n');
  // Without a line feed End is npos, and substr then takes the whole text as the line.
  std::string_view Line = Dic.substr(0, End);
  while (!Line.empty() && IsBlank(Line.back())) Line.remove_suffix(1);
  while (!Line.empty() && IsBlank(Line.front())) Line.remove_prefix(1);
  // At most 9 digits, so the largest value is 999999999, which fits a 32-bit long and keeps
  // std::stol from throwing.
  if (Line.empty() || Line.size() > 9) return false;
  if (!std::all_of(Line.begin(), Line.end(), [](char C) { return C >= '0' && C <= '9'; })) return false;
  return std::stol(std::string(Line)) > 0;
}

bool IsApostrophe(Char C) { return C == u'\u2019' || C == u'\u02BC'; }

void Refuse(std::vector<TSpellRefusal>& Refusals, const String& File, const String& Reason) {
  std::fprintf(stderr, "Spelling dictionary refused: %s: %s\n", UTF16ToUTF8(File).c_str(), UTF16ToUTF8(Reason).c_str());
  Refusals.push_back({File, Reason});
}

}  // namespace

String SpellSystemDictionaryFolder() { return u"/usr/share/hunspell/"; }

std::string SpellIconvName(const std::string& SetValue) {
  // Case and punctuation are dropped first, so "ISO8859-1" and "iso-8859-1" both become
  // "iso88591".
  std::string Key;
  for (char C : SetValue)
    if (std::isalnum(static_cast<unsigned char>(C)))
      Key += static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  if (Key == "utf8") return "UTF-8";
  static const char* const kIso[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "13", "14", "15"};
  // The whole key is compared, not a prefix, so "iso885915" matches "15" and is not taken for "1".
  for (const char* n : kIso)
    if (Key == std::string("iso8859") + n) return std::string("ISO-8859-") + n;
  if (Key == "iso885911" || Key == "tis620" || Key == "tis6202533") return "TIS-620";
  if (Key == "koi8r") return "KOI8-R";
  if (Key == "koi8u") return "KOI8-U";
  if (Key == "cp1251" || Key == "microsoftcp1251") return "CP1251";
  return std::string();
}

String SpellCheckDictionaryFiles(const String& AffFile, const String& DicFile, String& RefusedFile) {
  std::string Aff, DicHead;
  // RefusedFile is set ahead of each group of tests, so that an early return already names the
  // file to blame. It goes back to the .aff for the encoding and is cleared only on success.
  RefusedFile = AffFile;
  // The .aff is read whole because SET may stand on any line; for the .dic the first 64 KiB hold
  // all that is tested.
  if (!ReadAll(AffFile, Aff)) return u"cannot be read";
  String Reason = CheckText(Aff.substr(0, kProbeBytes), Aff.size());
  if (!Reason.empty()) return Reason;
  RefusedFile = DicFile;
  if (!ReadHead(DicFile, kProbeBytes, DicHead)) return u"cannot be read";
  // A negative size is raised to 0, since the cast would turn it into a huge number and CheckText
  // would then not report a blank file as empty.
  Reason = CheckText(DicHead, static_cast<size_t>(std::max<int64_t>(FileSize(DicFile), 0)));
  if (!Reason.empty()) return Reason;
  if (!HasCountLine(DicHead)) return u"no word count on its first line";
  RefusedFile = AffFile;
  std::string Set = SetValue(Aff);
  if (Set.empty()) Set = "ISO8859-1";  // Hunspell's default
  const std::string Name = SpellIconvName(Set);
  // The temporary opens both converters and closes them again, which shows whether this system can
  // convert in both directions.
  if (Name.empty() || !TSpellEncoding(Name).Valid()) return u"unknown encoding \"" + UTF8ToUTF16(Set) + u"\"";
  RefusedFile.clear();
  return String();
}

std::vector<TSpellDictionaryFile> SpellFindDictionaries(const std::vector<String>& Folders,
                                                        std::vector<TSpellRefusal>& Refusals) {
  std::vector<TSpellDictionaryFile> Result;
  std::vector<String> Seen;  // folders already searched
  for (const String& F : Folders) {
    if (F.empty()) continue;
    const String Folder = IncludeTrailingPathDelimiter(F);
    // Compared after the delimiter was added, so "/a" and "/a/" count as one folder. The
    // comparison is of text only: two different paths to one folder are both searched.
    if (std::find(Seen.begin(), Seen.end(), Folder) != Seen.end()) continue;
    Seen.push_back(Folder);
    DIR* D = opendir(UTF16ToUTF8(Folder).c_str());
    // A folder that cannot be opened is passed over without a refusal.
    if (!D) continue;
    std::vector<String> Names;
    while (dirent* E = readdir(D)) {
      const String File = UTF8ToUTF16(E->d_name);
      if (File.size() > 4 && EndsText(u".dic", File) && File[0] != u'.')
        Names.push_back(File.substr(0, File.size() - 4));
    }
    closedir(D);
    // readdir gives names in no particular order; sorting makes the result and the refusals
    // repeatable.
    std::sort(Names.begin(), Names.end());
    for (const String& Name : Names) {
      // Result holds accepted pairs only, so a name refused in one folder can still be supplied by
      // a later one.
      if (std::any_of(Result.begin(), Result.end(), [&](const TSpellDictionaryFile& R) { return R.Name == Name; }))
        continue;
      TSpellDictionaryFile File{Name, Folder + Name + u".aff", Folder + Name + u".dic"};
      if (!FileExists(File.DicFile)) continue;  // a folder named *.dic
      if (!FileExists(File.AffFile)) {
        Refuse(Refusals, File.DicFile, u"no affix file");
        continue;
      }
      String RefusedFile;
      const String Reason = SpellCheckDictionaryFiles(File.AffFile, File.DicFile, RefusedFile);
      if (!Reason.empty()) {
        Refuse(Refusals, RefusedFile, Reason);
        continue;
      }
      Result.push_back(File);
    }
  }
  return Result;
}

String SpellDictionaryDisplayName(const String& Name) {
  const std::string Id = UTF16ToUTF8(Name);
  char Canonical[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode Status = U_ZERO_ERROR;
  uloc_canonicalize(Id.c_str(), Canonical, sizeof Canonical, &Status);
  if (U_FAILURE(Status)) return Name;
  const char* Lang = nullptr;
  char Language[ULOC_LANG_CAPACITY] = {};
  // ICU functions do nothing when handed a failed status, so it is reset before each call.
  Status = U_ZERO_ERROR;
  uloc_getLanguage(Canonical, Language, sizeof Language, &Status);
  Lang = Language;
  // Only names that start with a language ICU knows ("de", "en"): "custom_words" is no locale.
  bool Known = false;
  if (U_SUCCESS(Status) && Lang[0] != 0)
    for (const char* const* L = uloc_getISOLanguages(); *L; ++L)
      if (std::string_view(*L) == Lang) Known = true;
  // ICU would build a display name even for an unknown language, so the file name is returned
  // instead.
  if (!Known) return Name;
  UChar Buf[256];
  Status = U_ZERO_ERROR;
  const int32_t n = uloc_getDisplayName(Canonical, "en", Buf, 256, &Status);
  if (U_FAILURE(Status) || n <= 0) return Name;
  return String(reinterpret_cast<const char16_t*>(Buf), static_cast<size_t>(std::min(n, 256)));
}

// ---------------------------------------------------------------------------
// TSpellEncoding
// ---------------------------------------------------------------------------

TSpellEncoding::TSpellEncoding(const std::string& IconvName) : FName(IconvName), FUTF8(IconvName == "UTF-8") {
  // UTF-8 goes through the String conversions and needs no iconv. An empty name leaves both
  // descriptors at None(), so Valid() is false.
  if (FUTF8 || IconvName.empty()) return;
  // iconv_open takes the target first, then the source. Naming the byte order keeps iconv from
  // writing or expecting a byte-order mark, and it has to match how Char lies in memory.
  FToDict = iconv_open(IconvName.c_str(), "UTF-16LE");
  FFromDict = iconv_open("UTF-16LE", IconvName.c_str());
}

TSpellEncoding::~TSpellEncoding() {
  // Tested one by one, because one direction may have opened when the other failed.
  if (FToDict != None()) iconv_close(static_cast<iconv_t>(FToDict));
  if (FFromDict != None()) iconv_close(static_cast<iconv_t>(FFromDict));
}

bool TSpellEncoding::Encode(const String& Word, std::string& Bytes) const {
  Bytes.clear();
  if (FUTF8) {
    Bytes = UTF16ToUTF8(Word);
    return true;
  }
  if (!Valid()) return false;
  const iconv_t cd = static_cast<iconv_t>(FToDict);
  // Returns the descriptor to its initial state, since an earlier word may have stopped halfway.
  // The descriptor changes even though the method is const, so two conversions must not overlap.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* In = const_cast<char*>(reinterpret_cast<const char*>(Word.data()));
  size_t InLeft = Word.size() * 2;
  char Buf[256];
  while (InLeft > 0) {
    char* Out = Buf;
    size_t OutLeft = sizeof Buf;
    const size_t rc = iconv(cd, &In, &InLeft, &Out, &OutLeft);
    Bytes.append(Buf, static_cast<size_t>(Out - Buf));
    // E2BIG only means that Buf is full: its content has been appended and the loop goes on with
    // the rest. After any other error Bytes keeps the part converted so far, so callers must go by
    // the result.
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) return false;  // not representable
  }
  char* Out = Buf;
  size_t OutLeft = sizeof Buf;
  // A call without input writes out what a stateful encoding needs to end in its initial state.
  iconv(cd, nullptr, nullptr, &Out, &OutLeft);
  Bytes.append(Buf, static_cast<size_t>(Out - Buf));
  return true;
}

String TSpellEncoding::Decode(const std::string& Bytes) const {
  if (FUTF8) return UTF8ToUTF16(Bytes);
  if (!Valid()) return String();
  const iconv_t cd = static_cast<iconv_t>(FFromDict);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  String Result;
  char* In = const_cast<char*>(Bytes.data());
  size_t InLeft = Bytes.size();
  char16_t Buf[128];
  while (InLeft > 0) {
    char* Out = reinterpret_cast<char*>(Buf);
    size_t OutLeft = sizeof Buf;
    const size_t rc = iconv(cd, &In, &InLeft, &Out, &OutLeft);
    Result.append(Buf, static_cast<size_t>(reinterpret_cast<char16_t*>(Out) - Buf));
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
      Result.push_back(u'\uFFFD');
      // EINVAL is an incomplete sequence at the end of the input; no more bytes will come, so one
      // U+FFFD stands for the rest.
      if (errno == EINVAL) break;
      // iconv stops at the start of the bad sequence. Stepping over one byte guarantees progress,
      // and the reset lets decoding resume at the next byte.
      ++In;
      --InLeft;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  return Result;
}

// ---------------------------------------------------------------------------
// TSpellDictionary
// ---------------------------------------------------------------------------

TSpellDictionary::TSpellDictionary(const TSpellDictionaryFile& File) : FFile(File) {
  // Hunspell has to be loaded first, because the encoding is taken from it.
  FHunspell = std::make_unique<Hunspell>(UTF16ToUTF8(File.AffFile).c_str(), UTF16ToUTF8(File.DicFile).c_str());
  FEncoding = std::make_unique<TSpellEncoding>(SpellIconvName(FHunspell->get_dict_encoding()));
  if (FEncoding->Name() == "UTF-8") {
    // Hunspell keeps these characters as two bytes each: h 0x20 and l 0x19 give U+2019.
    for (const w_char& W : FHunspell->get_wordchars_utf16()) FWordCharacters.push_back(Char((W.h << 8) | W.l));
  } else {
    FWordCharacters = FEncoding->Decode(FHunspell->get_wordchars_cpp());
  }
  FApostropheIsWordCharacter = FWordCharacters.find_first_of(u"'\u2019") != String::npos;
  FQuoteIsWordCharacter = FWordCharacters.find(u'"') != String::npos;
}

bool TSpellDictionary::IsWordCharacter(Char C) const {
  // A surrogate is half of a character that is never split.
  if ((U_GET_GC_MASK(C) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_ND_MASK | U_GC_CS_MASK)) != 0 && !IsApostrophe(C))
    return true;
  // U+02BC is a letter to ICU, so the test above has to leave it out; here all the apostrophe
  // forms get the same answer.
  if (C == u'\'' || IsApostrophe(C)) return FApostropheIsWordCharacter;
  if (SpellIsDoubleQuoteForm(C) && FQuoteIsWordCharacter) return true;
  return FWordCharacters.find(C) != String::npos;
}

TSpellDictionary::~TSpellDictionary() = default;

bool TSpellDictionary::Encode(const String& Word, std::string& Bytes) const {
  // The word is tried unchanged first, so a dictionary that can hold the typographic apostrophe
  // receives it.
  if (FEncoding->Encode(Word, Bytes)) return true;
  // A typographic apostrophe for dictionaries that only know "'".
  String Plain = Word;
  bool Changed = false;
  for (Char& C : Plain)
    if (IsApostrophe(C)) {
      C = u'\'';
      Changed = true;
    }
  // Without a replaced apostrophe a second try would fail just like the first, so it is skipped.
  return Changed && FEncoding->Encode(Plain, Bytes);
}

bool TSpellDictionary::Check(const String& Word) const {
  if (Word.empty()) return false;
  std::string Bytes;
  if (Encode(Word, Bytes) && FHunspell->spell(Bytes)) return true;
  // A dictionary that writes its acronyms with '"' (Hebrew: צה"ל) spells them so whatever
  // form the quote took in the text.
  if (FQuoteIsWordCharacter && std::any_of(Word.begin(), Word.end(), [](Char C) { return SpellIsDoubleQuoteForm(C); })) {
    String Plain = Word;
    std::replace_if(Plain.begin(), Plain.end(), [](Char C) { return SpellIsDoubleQuoteForm(C); }, u'"');
    if (Encode(Plain, Bytes) && FHunspell->spell(Bytes)) return true;
  }
  // Hunspell's own text tokenizer ends a word at a character that is neither a letter nor
  // one of the dictionary's word characters: "geht's" is "geht" and "s" in German, whose
  // word characters hold no apostrophe.
  std::vector<String> Parts(1);
  for (Char C : Word) {
    if (IsWordCharacter(C))
      Parts.back() += C;
    else if (!Parts.back().empty())
      Parts.emplace_back();
  }
  // A separator at the end leaves an empty last part, which would otherwise be spelled as a word.
  // Leading and repeated separators add none, because a new part is opened only after a filled
  // one.
  if (Parts.back().empty()) Parts.pop_back();
  // With a single part the word had separators only at its edges, or none, and it is not accepted
  // by way of its parts.
  if (Parts.size() < 2) return false;
  return std::all_of(Parts.begin(), Parts.end(),
                     [&](const String& Part) { return Encode(Part, Bytes) && FHunspell->spell(Bytes); });
}

std::vector<String> TSpellDictionary::Suggest(const String& Word) const {
  std::vector<String> Result;
  std::string Bytes;
  if (Word.empty() || !Encode(Word, Bytes)) return Result;
  for (const std::string& S : FHunspell->suggest(Bytes)) Result.push_back(FEncoding->Decode(S));
  return Result;
}

void TSpellDictionary::Add(const String& Word) {
  std::string Bytes;
  // Takes the same Encode as Check, so a word whose apostrophe had to be replaced is stored in the
  // form that Check will look up.
  if (Encode(Word, Bytes)) FHunspell->add(Bytes);
}

// ---------------------------------------------------------------------------
// TSpellCustomDictionary
// ---------------------------------------------------------------------------

TSpellCustomDictionary::TSpellCustomDictionary(const String& FileName) : FFileName(FileName) {}

TSpellCustomDictionary::~TSpellCustomDictionary() = default;

bool TSpellCustomDictionary::IsValidWord(const String& Word) {
  // A word of 100 passes and one of 101 does not. No blank may stand inside, since Load trims
  // lines but never splits them.
  if (Word.empty() || Length(Word) > SpellMaxWordLength) return false;
  for (Char C : Word)
    if (C <= 0x20 || C == 0x7F || C == 0xA0 || C == 0x2028 || C == 0x2029 || C == 0xFEFF) return false;
  return true;
}

void TSpellCustomDictionary::Load() {
  FWords.clear();
  FIndex.clear();
  // Set before the file is read, so a failed read is not repeated at every call; MarkNotLoaded or
  // another Load is needed to try again. Words added but not saved are gone after this, and
  // OnChange is not called.
  FLoaded = true;
  FUnreadable = false;
  std::string Bytes;
  if (!ReadAll(FFileName, Bytes)) {
    // Saving would replace words that could not be read.
    FUnreadable = FileExists(FFileName);
    if (FUnreadable) std::fprintf(stderr, "Custom dictionary not read: %s\n", UTF16ToUTF8(FFileName).c_str());
    return;
  }
  const String Text = BytesToStringAuto(Bytes);
  size_t Pos = 0;
  // At Pos equal to the size the last pass sees an empty word, which IsValidWord refuses, and Pos
  // then moves past the end. The empty piece between the two characters of a CRLF is dropped in
  // the same way.
  while (Pos <= Text.size()) {
    size_t End = Text.find_first_of(u"\r\n", Pos);
    if (End == String::npos) End = Text.size();
    const String Word = Trim(Text.substr(Pos, End - Pos));
    Pos = End + 1;
    // The set decides whether the word is new, so the vector keeps the first occurrence and the
    // file's order.
    if (IsValidWord(Word) && FIndex.insert(Word).second) FWords.push_back(Word);
  }
}

void TSpellCustomDictionary::Save() {
  // Loads first, because saving an object that was never used would otherwise replace the file
  // with an empty list.
  EnsureLoaded();
  if (FUnreadable) throw EInOutError(u"Custom dictionary not saved: " + FFileName + u" could not be read");
  std::string Bytes;
  for (const String& W : FWords) Bytes += UTF16ToUTF8(W) + "\n";
  ForceDirectories(ExtractFileDir(FFileName));
  OSWriteFileAtomic(FFileName, Bytes);
}

const std::vector<String>& TSpellCustomDictionary::Words() {
  EnsureLoaded();
  // This is the live list, not a copy: AddWord, RemoveWord and Load change it, so they must not be
  // called while a caller iterates over it.
  return FWords;
}

bool TSpellCustomDictionary::Contains(const String& Word) {
  EnsureLoaded();
  // An exact match, case included: "Word" in the list does not make "word" known.
  return FIndex.count(Word) != 0;
}

bool TSpellCustomDictionary::AddWord(const String& Word) {
  EnsureLoaded();
  // Validity is tested first, since the insertion in the same condition already changes the set.
  if (!IsValidWord(Word) || !FIndex.insert(Word).second) return false;
  FWords.push_back(Word);
  // Called after both containers hold the word, so a handler that asks this object sees the new
  // state. The file is not written; that takes a Save.
  if (OnChange) OnChange(this, Word, true);
  return true;
}

bool TSpellCustomDictionary::RemoveWord(const String& Word) {
  EnsureLoaded();
  if (FIndex.erase(Word) == 0) return false;
  // The word is certain to be found, because set and vector hold the same words and the set has
  // just given it up.
  FWords.erase(std::find(FWords.begin(), FWords.end(), Word));
  if (OnChange) OnChange(this, Word, false);
  return true;
}
