/*
 * Maps registry keys onto sections of an INI store. ResolveKey and SectionName turn a key into a
 * section name, and the open key is no more than a path and flags remembered by the object. Reads
 * load the store afresh and parse each value's type out of its text in ReadValue; the typed Write
 * methods build that text and hand it to WriteRaw. Creating, deleting and writing go through a
 * TStoreChange, whose edits reach the file only by Commit. A key has to be opened before its
 * values can be read or written.
 */
#include "OS.Registry.h"

#include <cerrno>

#include "OS.AtomicFile.h"
#include "OS.FileLock.h"
#include "OS.KnownFolders.h"
#include "System.IOUtils.h"
#include "System.IniFiles.h"
#include "System.SysUtils.h"

namespace {

// Gives the first part of every section name. A root outside the known five still gets a distinct
// name from its number: 0x80000004 becomes "HKEY_80000004".
String RootName(HKEY Root) {
  switch (Root) {
    case HKEY_CLASSES_ROOT: return u"HKEY_CLASSES_ROOT";
    case HKEY_CURRENT_USER: return u"HKEY_CURRENT_USER";
    case HKEY_LOCAL_MACHINE: return u"HKEY_LOCAL_MACHINE";
    case HKEY_USERS: return u"HKEY_USERS";
    case HKEY_CURRENT_CONFIG: return u"HKEY_CURRENT_CONFIG";
    default: return Format(u"HKEY_%.8x", {static_cast<int64_t>(Root)});
  }
}

// Key paths use "\" between their parts; "/" is taken as "\" and doubled or trailing
// delimiters are dropped, so one key has one section name.
String NormalizeKeyPath(const String& Key) {
  String Result;
  for (Char C : Key) {
    if (C == u'/') C = u'\\';
    // Drops a delimiter at the start or right after another, so "/Software//A/" gives "Software\A"
    // once the loop below has cut the trailing one.
    if (C == u'\\' && (Result.empty() || Result.back() == u'\\')) continue;
    Result += C;
  }
  while (!Result.empty() && Result.back() == u'\\') Result.pop_back();
  return Result;
}

// Escaping line breaks keeps a value on one line of the INI file, and escaping "\" itself lets
// UnquoteText tell an escape from plain text.
String QuoteText(const String& S) {
  String R = u"\"";
  for (Char C : S) {
    switch (C) {
      case u'\\': R += u"\\\\"; break;
      case u'"': R += u"\\\""; break;
      case u'\r': R += u"\\r"; break;
      case u'\n': R += u"\\n"; break;
      default: R += C;
    }
  }
  R += u'"';
  return R;
}

// Reverses QuoteText. Text that is not enclosed in quotes returns false and leaves Text untouched,
// so ReadValue can go on to try the other forms.
bool UnquoteText(const String& S, String& Text) {
  if (S.size() < 2 || S.front() != u'"' || S.back() != u'"') return false;
  Text.clear();
  for (size_t I = 1; I + 1 < S.size(); ++I) {
    Char C = S[I];
    // The bound keeps an escape from swallowing the closing quote: in "C:\" the backslash is the
    // last character inside the quotes and is kept as it stands.
    if (C == u'\\' && I + 2 < S.size()) {
      const Char N = S[++I];
      switch (N) {
        case u'r': C = u'\r'; break;
        case u'n': C = u'\n'; break;
        default: C = N;
      }
    }
    Text += C;
  }
  return true;
}

// How long a change waits for another process's change of the store.
constexpr uint32_t kStoreLockMs = 4000;

// Puts a dot before the file name and ".lck" after it, in the same folder: "/a/Registry.ini" gives
// "/a/.Registry.ini.lck".
String StoreLockFileName(const String& Store) {
  const size_t P = Store.rfind(u'/');
  return P == String::npos ? u"." + Store + u".lck" : Store.substr(0, P + 1) + u"." + Store.substr(P + 1) + u".lck";
}

// One change of the store: the store's lock (a lock file beside it, as settings files
// have) is held from the read to the rewrite, so that two processes changing different
// values keep both, and the rewrite replaces the file atomically. A store that exists but
// cannot be read fails the change instead of being replaced by an empty one.
class TStoreChange {
 public:
  // FLockName is computed from FFile, so FFile must stay declared before it.
  TStoreChange() : FFile(TRegistry::StoreFileName()), FLockName(UTF16ToUTF8(StoreLockFileName(FFile))) {
    if (FFile.empty()) throw EFCreateError(u"No folder for the registry store");
    ForceDirectories(ExtractFilePath(FFile));
    FLock = OSOpenLockFile(FLockName, true, true, kStoreLockMs);
    if (!FLock) {
      // Taken at once, because building the message may overwrite errno.
      const int Err = errno;
      throw EFOpenError(Format(u"Cannot open file \"%s\". %s", {StoreLockFileName(FFile), SysErrorMessage(Err)}));
    }
    // Loaded only now that the lock is held; a copy read earlier could lack another process's
    // change, and Commit would then undo it.
    Store = std::make_unique<TMemIniFile>(FFile, TEncoding::UTF8());
  }
  // Runs with or without a Commit, so a caller may simply return early: its edits in memory are
  // dropped and the file stays as it was.
  ~TStoreChange() { OSReleaseLockFile(FLock, FLockName, true); }
  TStoreChange(const TStoreChange&) = delete;
  TStoreChange& operator=(const TStoreChange&) = delete;

  // Builds the whole text in memory before the atomic file is opened, then replaces the store in
  // one go. Must be called while the object, and so the lock, is alive.
  void Commit() {
    TStringList Lines;
    Store->GetStrings(Lines);
    TMemoryStream Text;
    Lines.SaveToStream(Text, TEncoding::UTF8());
    TOSAtomicFile File(FFile);
    File.Write(Text.Memory(), static_cast<size_t>(Text.Size()));
    File.Commit();
  }

  std::unique_ptr<TMemIniFile> Store;

 private:
  String FFile;
  std::string FLockName;
  TOSFd FLock;
};

}  // namespace

TRegistry::TRegistry(uint32_t AAccess) : FAccess(AAccess) {}

TRegistry::~TRegistry() = default;

String TRegistry::StoreFileName() {
  const String Folder = OSKnownFolder(TOSKnownFolder::ComputerData);
  if (Folder.empty()) return String();
  return Folder + u"Korvane/Lumorascene.v8/Settings/Registry.ini";
}

// The open path counts from the old root; kept, it would silently name a key of the new one.
void TRegistry::SetRootKey(HKEY Value) {
  CloseKey();
  FRootKey = Value;
}

// Nothing is cached between calls, so each read sees what other objects and processes have
// committed.
std::unique_ptr<TMemIniFile> TRegistry::LoadStore() const {
  try {
    return std::make_unique<TMemIniFile>(StoreFileName(), TEncoding::UTF8());
  } catch (const Exception&) {
    // An unreadable store reads as an empty one.
    return std::make_unique<TMemIniFile>(String(), TEncoding::UTF8());
  }
}

// A leading delimiter makes Key count from the root, otherwise it continues the open key. With
// "Software\A" open, "B" gives "Software\A\B", "\B" gives "B" and an empty Key gives "Software\A"
// itself.
String TRegistry::ResolveKey(const String& Key) const {
  const bool Absolute = !Key.empty() && (Key.front() == u'\\' || Key.front() == u'/');
  String Path = NormalizeKeyPath(Key);
  if (!Absolute && FKeyOpen && !FCurrentPath.empty()) Path = FCurrentPath + (Path.empty() ? u"" : u"\\" + Path);
  return Path;
}

// An empty Path stands for the root, whose section is the bare root name.
String TRegistry::SectionName(const String& Path) const {
  return Path.empty() ? RootName(FRootKey) : RootName(FRootKey) + u"\\" + Path;
}

// The object's state changes only at the end, so a failed open leaves the earlier key open. The
// root itself opens without a section in the store.
bool TRegistry::OpenKey(const String& Key, bool CanCreate) {
  const String Path = ResolveKey(Key);
  auto Store = LoadStore();
  const String Section = SectionName(Path);
  if (!Path.empty() && !Store->SectionExists(Section)) {
    // A key exists when it or a key below it has a section.
    bool Found = false;
    auto Sections = std::make_unique<TStringList>();
    Store->ReadSections(*Sections);
    // The trailing "\" limits the match to keys below this one: "Software\AB" is no child of
    // "Software\A".
    const String Prefix = UpperCase(Section + u"\\");
    for (int32_t I = 0; I < Sections->Count() && !Found; ++I)
      Found = UpperCase(Sections->Strings(I)).starts_with(Prefix);
    if (!Found) {
      if (!CanCreate) return false;
      // An empty key keeps a section of its own; write it now, as the registry would.
      try {
        TStoreChange Change;
        // Looked up again under the lock, since another process may have created the key after the
        // unlocked read above.
        if (!Change.Store->SectionExists(Section)) {
          // Writing a value brings the section into being; the value itself is removed again at
          // once.
          Change.Store->WriteString(Section, u"@", u"");
          Change.Store->DeleteKey(Section, u"@");
          // DeleteKey leaves the empty section in place.
          Change.Commit();
        }
      } catch (const Exception&) {
        return false;  // the store cannot be changed: the key cannot be created
      }
    }
  }
  FCurrentPath = Path;
  FKeyOpen = true;
  FReadOnly = false;
  return true;
}

// The flag is set after OpenKey, which clears it. On failure the earlier key keeps its own flag.
bool TRegistry::OpenKeyReadOnly(const String& Key) {
  if (!OpenKey(Key, false)) return false;
  FReadOnly = true;
  return true;
}

void TRegistry::CloseKey() {
  FCurrentPath.clear();
  FKeyOpen = false;
  FReadOnly = false;
}

// Tries the open on a second object with the same root and path, so relative keys resolve alike
// and this object's open key is not disturbed.
bool TRegistry::KeyExists(const String& Key) {
  TRegistry Probe(FAccess);
  Probe.FRootKey = FRootKey;
  Probe.FCurrentPath = FCurrentPath;
  Probe.FKeyOpen = FKeyOpen;
  return Probe.OpenKey(Key, false);
}

bool TRegistry::DeleteKey(const String& Key) {
  const String Path = ResolveKey(Key);
  // The root cannot be deleted. An empty Key passes this test when a key below the root is open,
  // as it then means that key.
  if (Path.empty()) return false;
  // Without a store there is no key to delete, and a TStoreChange would create the folder and take
  // the lock for nothing.
  if (!FileExists(StoreFileName())) return false;
  try {
    TStoreChange Change;
    if (!DeleteKeySections(*Change.Store, Path)) return false;
    Change.Commit();
  } catch (const Exception&) {
    return false;  // the store cannot be changed: the key stays
  }
  return true;
}

// Works on the names collected beforehand, so erasing does not disturb the loop. The sections
// vanish from memory only; the caller has to Commit.
bool TRegistry::DeleteKeySections(TMemIniFile& Store, const String& Path) const {
  const String Section = SectionName(Path);
  const String Prefix = UpperCase(Section + u"\\");
  auto Sections = std::make_unique<TStringList>();
  Store.ReadSections(*Sections);
  bool Found = false;
  for (int32_t I = 0; I < Sections->Count(); ++I) {
    const String Name = Sections->Strings(I);
    if (SameText(Name, Section) || UpperCase(Name).starts_with(Prefix)) {
      Store.EraseSection(Name);
      Found = true;
    }
  }
  return Found;
}

// False means no open key or no such value. Text in none of the known forms still returns true,
// with DataType left at rdUnknown, and the typed readers decide what to do with it.
bool TRegistry::ReadValue(const String& Name, TValue& Value) const {
  if (!FKeyOpen) return false;
  auto Store = LoadStore();
  const String Section = SectionName(FCurrentPath);
  if (!Store->ValueExists(Section, Name)) return false;
  const String Raw = Store->ReadString(Section, Name, String());
  Value = TValue();
  if (UnquoteText(Raw, Value.Text)) {
    Value.DataType = rdString;
  } else if (StartsStr(u"expand:", Raw) && UnquoteText(Raw.substr(7), Value.Text)) {
    Value.DataType = rdExpandString;
  } else if (StartsStr(u"dword:", Raw)) {
    const String Digits = Raw.substr(6);
    uint32_t N = 0;
    // Eight hex digits are the most that fit 32 bits. "dword:0000002a" gives 2 * 16 + 10 = 42; a
    // bad digit or a longer number leaves the type unknown.
    bool Ok = !Digits.empty() && Digits.size() <= 8;
    for (Char C : Digits) {
      const int D = HexDigitValue(C);
      if (D < 0) Ok = false;
      N = N * 16 + static_cast<uint32_t>(D < 0 ? 0 : D);
    }
    if (Ok) {
      Value.DataType = rdInteger;
      Value.Integer = N;
    }
  } else if (StartsStr(u"hex:", Raw)) {
    const String Digits = Raw.substr(4);
    bool Ok = true;
    size_t I = 0;
    // Takes two digits and then a comma per round: "01,ff" gives 1 and, from index 3, 255. Empty
    // text after "hex:" is valid and means no bytes.
    while (Ok && I < Digits.size()) {
      if (I + 1 >= Digits.size()) {
        Ok = false;
        break;
      }
      const int Hi = HexDigitValue(Digits[I]), Lo = HexDigitValue(Digits[I + 1]);
      if (Hi < 0 || Lo < 0) {
        Ok = false;
        break;
      }
      Value.Bytes.push_back(static_cast<uint8_t>(Hi * 16 + Lo));
      I += 2;
      if (I < Digits.size()) {
        if (Digits[I] != u',') Ok = false;
        ++I;
        // A comma must be followed by another byte, so "01," is refused.
        if (I == Digits.size()) Ok = false;
      }
    }
    if (Ok)
      Value.DataType = rdBinary;
    else
      Value.Bytes.clear();
  }
  return true;
}

bool TRegistry::ValueExists(const String& Name) const {
  TValue V;
  return ReadValue(Name, V);
}

// rdUnknown covers both a missing value and one whose text cannot be parsed.
TRegDataType TRegistry::GetDataType(const String& Name) const {
  TValue V;
  return ReadValue(Name, V) ? V.DataType : rdUnknown;
}

void TRegistry::GetValueNames(TStrings& Strings) const {
  // Cleared before the check, so without an open key the caller gets an empty list and not its old
  // contents.
  Strings.Clear();
  if (!FKeyOpen) return;
  auto Store = LoadStore();
  Store->ReadSection(SectionName(FCurrentPath), Strings);
}

bool TRegistry::DeleteValue(const String& Name) {
  if (!FKeyOpen || FReadOnly) return false;
  const String Section = SectionName(FCurrentPath);
  // A cheap look without the lock spares a missing value the wait; the test is repeated under the
  // lock because the value may go in between.
  if (!LoadStore()->ValueExists(Section, Name)) return false;
  try {
    TStoreChange Change;
    if (!Change.Store->ValueExists(Section, Name)) return false;
    Change.Store->DeleteKey(Section, Name);
    Change.Commit();
  } catch (const Exception&) {
    return false;  // the store cannot be changed: the value stays
  }
  return true;
}

namespace {
[[noreturn]] void GetDataFailed(const String& Name) {
  throw ERegistryException(Format(u"Failed to get data for '%s'", {Name}));
}
[[noreturn]] void InvalidType(const String& Name) {
  throw ERegistryException(Format(u"Invalid data type for '%s'", {Name}));
}
}  // namespace

String TRegistry::ReadString(const String& Name) {
  TValue V;
  if (!ReadValue(Name, V)) GetDataFailed(Name);
  if (V.DataType != rdString && V.DataType != rdExpandString) InvalidType(Name);
  return V.Text;
}

int32_t TRegistry::ReadInteger(const String& Name) {
  TValue V;
  if (!ReadValue(Name, V)) GetDataFailed(Name);
  if (V.DataType != rdInteger) InvalidType(Name);
  // Brings back the sign that WriteInteger stored as plain bits: ffffffff reads as -1.
  return static_cast<int32_t>(V.Integer);
}

bool TRegistry::ReadBool(const String& Name) { return ReadInteger(Name) != 0; }

std::vector<uint8_t> TRegistry::ReadBinaryData(const String& Name) {
  TValue V;
  if (!ReadValue(Name, V)) GetDataFailed(Name);
  // Unparsed text is let through as well and yields an empty vector.
  if (V.DataType != rdBinary && V.DataType != rdUnknown) InvalidType(Name);
  return V.Bytes;
}

Currency TRegistry::ReadCurrency(const String& Name) {
  const std::vector<uint8_t> Bytes = ReadBinaryData(Name);
  // More bytes would need a shift of 64 bits or beyond, which is undefined for uint64_t. Fewer are
  // accepted and leave the high bytes 0.
  if (Bytes.size() > 8) InvalidType(Name);
  uint64_t U = 0;
  for (size_t I = 0; I < Bytes.size(); ++I) U |= static_cast<uint64_t>(Bytes[I]) << (8 * I);
  return Currency::FromScaled(static_cast<int64_t>(U));
}

// Every typed write ends here, so the check for a writable open key and the turning of failures
// into ERegistryException are in one place.
void TRegistry::WriteRaw(const String& Name, const String& Raw) {
  if (!FKeyOpen || FReadOnly) throw ERegistryException(Format(u"Failed to set data for '%s'", {Name}));
  try {
    TStoreChange Change;
    Change.Store->WriteString(SectionName(FCurrentPath), Name, Raw);
    Change.Commit();
  } catch (const Exception&) {
    // The cause (a lock held too long, a full disk, a name the store cannot hold) becomes
    // the registry's own error; the store is as it was.
    throw ERegistryException(Format(u"Failed to set data for '%s'", {Name}));
  }
}

void TRegistry::WriteString(const String& Name, const String& Value) { WriteRaw(Name, QuoteText(Value)); }

void TRegistry::WriteExpandString(const String& Name, const String& Value) {
  WriteRaw(Name, u"expand:" + QuoteText(Value));
}

void TRegistry::WriteInteger(const String& Name, int32_t Value) {
  // The step through uint32_t stops sign extension to 64 bits: -1 gives "ffffffff", not sixteen
  // digits. 42 gives "0000002a".
  WriteRaw(Name, u"dword:" + LowerCase(Format(u"%.8x", {static_cast<int64_t>(static_cast<uint32_t>(Value))})));
}

void TRegistry::WriteBool(const String& Name, bool Value) { WriteInteger(Name, Value ? 1 : 0); }

void TRegistry::WriteBinaryData(const String& Name, const std::vector<uint8_t>& Value) {
  static const char16_t Digits[] = u"0123456789abcdef";
  String Raw = u"hex:";
  for (size_t I = 0; I < Value.size(); ++I) {
    if (I > 0) Raw += u',';
    Raw += Digits[Value[I] >> 4];
    Raw += Digits[Value[I] & 15];
  }
  WriteRaw(Name, Raw);
}

void TRegistry::WriteCurrency(const String& Name, Currency Value) {
  std::vector<uint8_t> Bytes(8);
  const uint64_t U = static_cast<uint64_t>(Value.Scaled);
  // Lowest byte first, the order ReadCurrency expects whatever the machine's own: a Scaled of
  // 15000 (0x3a98) is stored as "hex:98,3a,00,00,00,00,00,00".
  for (size_t I = 0; I < 8; ++I) Bytes[I] = static_cast<uint8_t>(U >> (8 * I));
  WriteBinaryData(Name, Bytes);
}
