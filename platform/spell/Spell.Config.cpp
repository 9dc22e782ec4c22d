/*
 * Holds the speller's settings in memory and moves them to and from an INI file. Load starts from
 * SetDefaults and replaces a field only when the file gives a usable value, so a caller finds a
 * complete configuration on each path out of it. Save goes the other way and filters entries with
 * the same validity functions as Load, so what it writes is what Load accepts. SetFileName has to
 * come before either of them.
 */
#include "Spell.Config.h"

#include <cstdio>
#include <memory>

#include "OS.AtomicFile.h"
#include "System.IOUtils.h"
#include "System.IniFiles.h"
#include "System.SysUtils.h"

namespace {

constexpr char16_t kSpelling[] = u"Spelling";
constexpr char16_t kOptions[] = u"Options";
constexpr char16_t kActive[] = u"ActiveCustomDictionary";
constexpr char16_t kMain[] = u"MainDictionaries";
constexpr char16_t kCustom[] = u"CustomDictionaries";
constexpr char16_t kPaths[] = u"DictionaryPaths";

bool HasFolder(const String& Name) { return Name.find_first_of(u"/\\") != String::npos; }

// A line break or another control character would not read back as one entry.
bool HasControl(const String& Name) {
  for (Char C : Name)
    if (C < 0x20 || C == 0x7F) return true;
  return false;
}

// The values of Section in file order that Valid accepts, without duplicates.
void ReadList(const TMemIniFile& Ini, const String& Section, TStringList& List, bool (*Valid)(const String&)) {
  TStringList Keys;
  // Only the key names come from the section; each value is then looked up by its key.
  Ini.ReadSection(Section, Keys);
  for (int32_t i = 0; i < Keys.Count(); ++i) {
    const String Value = Ini.ReadString(Section, Keys[i], String());
    if (Valid(Value) && List.IndexOf(Value) < 0) List.Add(Value);
  }
}

// Judges the text alone and never looks at the disk, so a folder that is absent at the moment
// keeps its entry.
bool IsAbsoluteFolder(const String& Path) { return !Path.empty() && Path[0] == PathDelim && !HasControl(Path); }

}  // namespace

TSpellConfig::TSpellConfig() { SetDefaults(); }

TSpellConfig::~TSpellConfig() = default;

void TSpellConfig::SetOption(TSpellOption Option, bool On) {
  // The enumerator's position is its bit: soRepeatedWords is 9, so it sets or clears 512 and
  // leaves the other bits alone.
  if (On)
    FOptions |= 1u << Option;
  else
    FOptions &= ~(1u << Option);
}

bool TSpellConfig::IsValidMainDictionaryName(const String& Name) {
  return !Trim(Name).empty() && Trim(Name) == Name && !HasFolder(Name) && !HasControl(Name);
}

bool TSpellConfig::IsValidCustomDictionaryName(const String& Name) {
  // Load hands over the value as it stands, so a name with outer blanks is refused, not trimmed.
  if (Trim(Name) != Name || HasControl(Name)) return false;
  if (HasFolder(Name) && !IsAbsoluteFolder(Name)) return false;
  const String File = ExtractFileName(Name);
  // More than 4 characters means a name before the extension: "/lists/.adu" has the file name
  // ".adu", 4 long, and fails.
  return File.size() > 4 && EndsText(SpellCustomDictionaryExt, File);
}

void TSpellConfig::SetDefaults() {
  // FFileName is left alone, because Load calls this first and then needs the name.
  FOptions = SpellDefaultOptions;
  FMainDictionaries.Clear();
  FCustomDictionaries.Clear();
  FCustomDictionaries.Add(SpellDefaultCustomDictionary);
  FMSWordCustomDictionaries.Clear();
  FActiveCustomDictionary = SpellDefaultCustomDictionary;
  FNewDictionaryPaths.Clear();
}

void TSpellConfig::Load() {
  SetDefaults();
  if (FFileName.empty() || !FileExists(FFileName)) return;
  std::unique_ptr<TMemIniFile> Ini;
  try {
    Ini = std::make_unique<TMemIniFile>(FFileName);
  } catch (const Exception& E) {
    std::fprintf(stderr, "Spelling configuration not read: %s (%s)\n", UTF16ToUTF8(FFileName).c_str(),
                 UTF16ToUTF8(E.Message()).c_str());
    return;
  }
  uint32_t Options = 0;
  // Parsed into a local first, so that text that is no number leaves the default options standing.
  if (TryStrToUInt(Ini->ReadString(kSpelling, kOptions, String()), Options)) FOptions = Options;
  const String Active = Ini->ReadString(kSpelling, kActive, FActiveCustomDictionary);
  // An empty value is a choice: no list receives added words.
  if (Active.empty() || IsValidCustomDictionaryName(Active)) FActiveCustomDictionary = Active;

  TStringList List;
  ReadList(*Ini, kMain, List, &IsValidMainDictionaryName);
  // A missing section keeps the default and a present but empty one clears the list. Without the
  // test on the custom section, a user who removed every custom list would lose that choice, or a
  // file without the section would lose the default list.
  if (Ini->SectionExists(kMain)) FMainDictionaries.Assign(List);
  List.Clear();
  ReadList(*Ini, kCustom, List, &IsValidCustomDictionaryName);
  if (Ini->SectionExists(kCustom)) FCustomDictionaries.Assign(List);
  List.Clear();
  ReadList(*Ini, kPaths, List, &IsAbsoluteFolder);
  // Needs no such test, since the default is an empty list.
  FNewDictionaryPaths.Assign(List);
}

void TSpellConfig::Save() const {
  // The object is not given FFileName: the text is built from the fields alone, and other keys in
  // an existing file are not carried over.
  TMemIniFile Ini(String(), TEncoding::UTF8NoBOM());
  Ini.WriteString(kSpelling, kOptions, UIntToStr(FOptions));
  Ini.WriteString(kSpelling, kActive,
                  IsValidCustomDictionaryName(FActiveCustomDictionary) ? FActiveCustomDictionary : String());
  // The sections are written even when empty, so that an empty list reads back as empty;
  // entries that would not read back are left out.
  TStringList Lines;
  Ini.GetStrings(Lines);
  auto Section = [&Lines](const String& Name, const String& Prefix, const TStringList& List,
                          bool (*Valid)(const String&)) {
    Lines.Add(u"[" + Name + u"]");
    int32_t n = 0;
    // Only accepted entries advance n, so the keys have no gaps: "en_US", "a/b", "de_DE" become
    // Dictionary1=en_US and Dictionary2=de_DE.
    for (int32_t i = 0; i < List.Count(); ++i)
      if (Valid(List[i])) Lines.Add(Prefix + IntToStr(++n) + u"=" + List[i]);
    Lines.Add(String());
  };
  Section(kMain, u"Dictionary", FMainDictionaries, &IsValidMainDictionaryName);
  Section(kCustom, u"Dictionary", FCustomDictionaries, &IsValidCustomDictionaryName);
  Section(kPaths, u"Path", FNewDictionaryPaths, &IsAbsoluteFolder);
  std::string Bytes;
  for (int32_t i = 0; i < Lines.Count(); ++i) Bytes += UTF16ToUTF8(Lines[i]) + "\n";
  ForceDirectories(ExtractFileDir(FFileName));
  OSWriteFileAtomic(FFileName, Bytes);
}
