/*
 * Decides whether words are spelled correctly and suggests replacements, by turning the
 * configuration into loaded Hunspell dictionaries and custom word lists. The work is put off
 * behind two flags: FFound stands for the search of the folders, FLoaded for the loaded
 * dictionaries with the custom words added to them. Queries pass through EnsureFound or
 * EnsureLoaded, the latter reaching the former through ActiveDictionaries, and ConfigChanged
 * clears both flags. The custom lists in FCustomDictionaries outlast a reload and report changed
 * words to CustomWordChanged.
 */
#include "Spell.Speller.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>

#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

constexpr char16_t kProgramLanguage[] = u"en_US";

bool IsAbsolute(const String& Path) { return !Path.empty() && Path[0] == PathDelim; }

}  // namespace

TSpellSpeller::TSpellSpeller() = default;

TSpellSpeller::~TSpellSpeller() = default;

void TSpellSpeller::SetDictionaryFolders(const std::vector<String>& Folders) {
  FDictionaryFolders = Folders;
  ConfigChanged();
}

std::vector<String> TSpellSpeller::SearchFolders() const {
  std::vector<String> Result = FDictionaryFolders;
  for (int32_t i = 0; i < FConfig.NewDictionaryPaths().Count(); ++i) Result.push_back(FConfig.NewDictionaryPaths()[i]);
  return Result;
}

// Empty when neither a custom folder nor a dictionary folder is set; AvailableCustomDictionaries
// then scans no folder.
String TSpellSpeller::CustomDictionaryFolder() const {
  if (!FCustomDictionaryFolder.empty()) return IncludeTrailingPathDelimiter(FCustomDictionaryFolder);
  return FDictionaryFolders.empty() ? String() : IncludeTrailingPathDelimiter(FDictionaryFolders.front());
}

void TSpellSpeller::LoadConfig() {
  FConfig.Load();
  ConfigChanged();
}

// Nothing is searched or loaded here, so several changes in a row cost one rebuild at the next
// query. FCustomDictionaries is left alone, which keeps pointers handed out by CustomDictionary
// valid.
void TSpellSpeller::ConfigChanged() {
  FFound = false;
  FLoaded = false;
  FDictionaries.clear();
}

void TSpellSpeller::EnsureFound() {
  if (FFound) return;
  // Emptied first, so that refusals from an earlier search cannot linger in the list.
  FRefusals.clear();
  FAvailable = SpellFindDictionaries(SearchFolders(), FRefusals);
  FFound = true;
}

// The reference is to a member that the next search after ConfigChanged replaces, so iterators
// into it must not be kept across such a change.
const std::vector<TSpellDictionaryFile>& TSpellSpeller::AvailableDictionaries() {
  EnsureFound();
  return FAvailable;
}

const std::vector<TSpellRefusal>& TSpellSpeller::Refusals() {
  EnsureFound();
  return FRefusals;
}

bool TSpellSpeller::IsDictionaryAvailable(const String& Name) {
  EnsureFound();
  return std::any_of(FAvailable.begin(), FAvailable.end(),
                     [&](const TSpellDictionaryFile& F) { return F.Name == Name; });
}

std::vector<String> TSpellSpeller::ActiveDictionaries() {
  EnsureFound();
  std::vector<String> Result;
  const TStringList& Main = FConfig.MainDictionaries();
  // Unavailable names and repeats drop out while the order stays: "de_DE, xx_XX, de_DE, en_US"
  // without an xx_XX dictionary gives "de_DE, en_US", and soPrimaryDictionaryOnly then cuts that
  // to "de_DE".
  for (int32_t i = 0; i < Main.Count(); ++i)
    if (IsDictionaryAvailable(Main[i]) && std::find(Result.begin(), Result.end(), Main[i]) == Result.end())
      Result.push_back(Main[i]);
  if (Result.empty() && !FAvailable.empty())
    Result.push_back(IsDictionaryAvailable(kProgramLanguage) ? String(kProgramLanguage) : FAvailable.front().Name);
  if (FConfig.HasOption(soPrimaryDictionaryOnly) && Result.size() > 1) Result.resize(1);
  return Result;
}

void TSpellSpeller::EnsureLoaded() {
  if (FLoaded) return;
  // CustomWordChanged and MarkCustomDictionariesNotLoaded clear only FLoaded, so the old objects
  // may still be here. Kept, they would stand beside the new ones and go on accepting a removed
  // word.
  FDictionaries.clear();
  for (const String& Name : ActiveDictionaries())
    for (const TSpellDictionaryFile& F : FAvailable)
      if (F.Name == Name) FDictionaries.push_back(std::make_unique<TSpellDictionary>(F));
  FWordCharacters.clear();
  for (const auto& D : FDictionaries)
    for (Char C : D->WordCharacters())
      if (FWordCharacters.find(C) == String::npos) FWordCharacters += C;
  // These are plain pointers; FCustomDictionaries owns the lists, and its entries are not erased
  // on a reload.
  FInUse = CustomDictionariesInUse();
  for (TSpellCustomDictionary* C : FInUse)
    for (const String& W : C->Words())
      for (auto& D : FDictionaries) D->Add(W);
  // Set last, so an exception on the way leaves the flag false and the next query starts over.
  FLoaded = true;
}

String TSpellSpeller::CustomDictionaryPath(const String& Entry) const {
  return IsAbsolute(Entry) ? Entry : CustomDictionaryFolder() + Entry;
}

std::vector<String> TSpellSpeller::AvailableCustomDictionaries() {
  std::vector<String> Result;
  // Configured entries are added before the files of the folder, so they keep their place at the
  // front and a file of the same name is not listed twice.
  auto Add = [&Result](const String& Entry) {
    if (!TSpellConfig::IsValidCustomDictionaryName(Entry)) return;
    if (std::none_of(Result.begin(), Result.end(), [&](const String& R) { return R == Entry; }))
      Result.push_back(Entry);
  };
  const TStringList& Custom = FConfig.CustomDictionaries();
  for (int32_t i = 0; i < Custom.Count(); ++i) Add(Custom[i]);
  if (!FConfig.ActiveCustomDictionary().empty()) Add(FConfig.ActiveCustomDictionary());
  const String Folder = CustomDictionaryFolder();
  if (DIR* D = Folder.empty() ? nullptr : opendir(UTF16ToUTF8(Folder).c_str())) {
    std::vector<String> Names;
    while (dirent* E = readdir(D)) {
      const String Name = UTF8ToUTF16(E->d_name);
      // Names beginning with a dot are left out, which also drops the "." and ".." entries.
      if (Name[0] != u'.' && FileExists(Folder + Name)) Names.push_back(Name);
    }
    closedir(D);
    // readdir promises no order, so the names are sorted to keep the list steady between calls.
    std::sort(Names.begin(), Names.end());
    for (const String& N : Names) Add(N);
  }
  return Result;
}

bool TSpellSpeller::CanActivateCustomDictionary(const String& Entry) const {
  if (!TSpellConfig::IsValidCustomDictionaryName(Entry)) return false;
  const String Path = CustomDictionaryPath(Entry);
  if (FileExists(Path)) return access(UTF16ToUTF8(Path).c_str(), W_OK) == 0;
  const String Folder = ExtractFilePath(Path);
  // A folder that does not exist yet also counts as usable; only an existing one without write
  // permission is turned down.
  return !DirectoryExists(Folder) || access(UTF16ToUTF8(Folder).c_str(), W_OK) == 0;
}

TSpellCustomDictionary* TSpellSpeller::CustomDictionary(const String& Entry) {
  if (!TSpellConfig::IsValidCustomDictionaryName(Entry)) return nullptr;
  const String Path = CustomDictionaryPath(Entry);
  // Keyed by the full path, so a bare name and the absolute path it resolves to share one list
  // object.
  auto& Slot = FCustomDictionaries[Path];
  if (!Slot) {
    Slot = std::make_unique<TSpellCustomDictionary>(Path);
    // Ties the list to this speller, so words changed directly on the list also reach the loaded
    // dictionaries. Capturing this is sound because the speller owns the list.
    Slot->OnChange = [this](TSpellCustomDictionary*, const String& Word, bool Added) {
      CustomWordChanged(Word, Added);
    };
  }
  return Slot.get();
}

TSpellCustomDictionary* TSpellSpeller::ActiveCustomDictionary() {
  const String& Active = FConfig.ActiveCustomDictionary();
  return Active.empty() ? nullptr : CustomDictionary(Active);
}

TSpellCustomDictionary* TSpellSpeller::NewCustomDictionary(const String& Entry) {
  TSpellCustomDictionary* D = CustomDictionary(Entry);
  if (!D) return nullptr;
  if (!FileExists(D->FileName())) {
    D->Load();
    D->Save();
  }
  return D;
}

// FFound stays set: the folders are not searched again, but the next EnsureLoaded builds the
// dictionaries anew and adds the words of the lists once more.
void TSpellSpeller::MarkCustomDictionariesNotLoaded() {
  for (auto& [Path, D] : FCustomDictionaries) D->MarkNotLoaded();
  FLoaded = false;
}

std::vector<TSpellCustomDictionary*> TSpellSpeller::CustomDictionariesInUse() {
  std::vector<TSpellCustomDictionary*> Result;
  auto Add = [&](const String& Entry) {
    TSpellCustomDictionary* D = CustomDictionary(Entry);
    // Compared by pointer, so a list that is both configured and active, or named in two ways for
    // one path, is used once.
    if (D && std::find(Result.begin(), Result.end(), D) == Result.end()) Result.push_back(D);
  };
  const TStringList& Custom = FConfig.CustomDictionaries();
  for (int32_t i = 0; i < Custom.Count(); ++i) Add(Custom[i]);
  if (!FConfig.ActiveCustomDictionary().empty()) Add(FConfig.ActiveCustomDictionary());
  return Result;
}

void TSpellSpeller::CustomWordChanged(const String& Word, bool Added) {
  // Without loaded dictionaries there is nothing to bring up to date; EnsureLoaded will take the
  // words from the lists.
  if (!FLoaded) return;
  if (Added)
    for (auto& D : FDictionaries) D->Add(Word);
  else
    FLoaded = false;  // loaded again without the word
}

bool TSpellSpeller::AddWord(const String& Word) {
  TSpellCustomDictionary* D = ActiveCustomDictionary();
  // A refused word returns before Save, so the file is written only after a real change.
  if (!D || !D->AddWord(Word)) return false;
  D->Save();
  return true;
}

bool TSpellSpeller::RemoveWord(const String& Word) {
  TSpellCustomDictionary* D = ActiveCustomDictionary();
  if (!D || !D->RemoveWord(Word)) return false;
  D->Save();
  return true;
}

bool TSpellSpeller::CheckWord(const String& Word) {
  if (Word.empty()) return true;
  EnsureLoaded();
  for (TSpellCustomDictionary* C : FInUse)
    if (C->Contains(Word)) return true;
  // Needed because any_of over no dictionaries answers false, which would mark every word as
  // wrong.
  if (FDictionaries.empty()) return true;
  return std::any_of(FDictionaries.begin(), FDictionaries.end(), [&](const auto& D) { return D->Check(Word); });
}

// The reference stays valid, but a later reload rewrites the string behind it, so a parsing engine
// given the characters has to be given them again.
const String& TSpellSpeller::WordCharacters() {
  EnsureLoaded();
  return FWordCharacters;
}

// Suggestions is added to, not emptied, and duplicates are sought only among the words found in
// this call, not among those already in the list.
void TSpellSpeller::Suggest(const String& Word, TStrings& Suggestions) {
  if (Word.empty()) return;
  EnsureLoaded();
  std::vector<String> Seen;
  for (const auto& D : FDictionaries)
    for (const String& S : D->Suggest(Word))
      if (std::find(Seen.begin(), Seen.end(), S) == Seen.end()) {
        Seen.push_back(S);
        Suggestions.Add(S);
      }
}
