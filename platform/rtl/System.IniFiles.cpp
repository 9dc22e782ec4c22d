/*
 * Keeps an INI file in memory as an ordered list of sections, each with its lines, and parses or
 * rewrites the file as a whole. Loading turns the bytes into text, splits it into lines and passes
 * them to SetStrings; UpdateFile goes the other way through GetStrings. The read and write calls
 * in between work on FSections alone, so changes reach the disk only through UpdateFile. Names are
 * matched through upper-cased keys stored beside the original spelling. Subclasses can change how
 * values are stored by overriding DecodeValue and EncodeValue.
 */
#include "System.IniFiles.h"

#include <sys/stat.h>

#include <algorithm>

#include "System.SysUtils.h"

namespace {

// A directory or other non-regular file counts as absent, as does an empty name.
bool FileExistsAt(const String& Name) {
  struct stat St {};
  return !Name.empty() && ::stat(UTF16ToUTF8(Name).c_str(), &St) == 0 && S_ISREG(St.st_mode);
}

bool IsBlankChar(Char C) { return C <= u' '; }

bool HasLineBreak(const String& S) { return S.find_first_of(u"\r\n") != String::npos; }

bool BlankAtAnEnd(const String& S) { return !S.empty() && (IsBlankChar(S.front()) || IsBlankChar(S.back())); }

}  // namespace

// Tests both names before anything is stored. A key "a=b" with value "c", for instance, would be
// written "a=b=c" and read back as key "a" with value "b=c". Empty names pass.
void TMemIniFile::CheckNames(const String& Section, const String& Ident) {
  if (HasLineBreak(Section) || BlankAtAnEnd(Section) || (!Section.empty() && Section.front() == u'[') ||
      (!Section.empty() && Section.back() == u']'))
    throw EIniFileException(Format(u"Invalid section name \"%s\" in a settings file.", {Section}));
  if (HasLineBreak(Ident) || BlankAtAnEnd(Ident) || Ident.find(u'=') != String::npos ||
      // A key line starting with "[" reads as a section header when its value ends with "]".
      (!Ident.empty() && (Ident.front() == u';' || Ident.front() == u'[')))
    throw EIniFileException(Format(u"Invalid key name \"%s\" in section \"%s\" of a settings file.", {Ident, Section}));
}

TMemIniFile::TMemIniFile(const String& AFileName, TEncoding* AEncoding) : TMemIniFile(AFileName, AEncoding, true) {}

TMemIniFile::TMemIniFile(const String& AFileName, TEncoding* AEncoding, bool ALoad)
    : FFileName(AFileName), FEncoding(AEncoding) {
  // Virtual calls made during this constructor reach only this class's DecodeValue. A subclass
  // that overrides it therefore passes false and calls LoadValues from its own constructor.
  if (ALoad) LoadValues();
}

TMemIniFile::~TMemIniFile() = default;

void TMemIniFile::LoadValues() {
  if (!FileExistsAt(FFileName)) {
    Clear();
    return;
  }
  TBytes Bytes;
  {
    TFileStream Stream(FFileName, fmOpenRead | fmShareDenyWrite);
    Bytes.resize(static_cast<size_t>(std::max<int64_t>(0, Stream.Size())));
    size_t Got = 0;
    // Read may deliver less than was asked for, so it is repeated until the buffer is full or
    // nothing more comes; the buffer is then cut to what arrived.
    while (Got < Bytes.size()) {
      const int64_t N = Stream.Read(Bytes.data() + Got, static_cast<int64_t>(Bytes.size() - Got));
      if (N <= 0) break;
      Got += static_cast<size_t>(N);
    }
    Bytes.resize(Got);
  }
  // The bytes decide how the text is read, whatever the file is written in: files that
  // other programs wrote come as UTF-16 or in the Windows code page. The lines are split
  // here rather than by the string list, which would stop at a NUL and so drop the rest
  // of the file on the next rewrite.
  const String Text = BytesToStringAuto(Bytes);
  TStringList List;
  List.BeginUpdate();
  size_t P = 0;
  while (P < Text.size()) {
    const size_t Start = P;
    while (P < Text.size() && Text[P] != u'\n' && Text[P] != u'\r') ++P;
    List.Add(Text.substr(Start, P - Start));
    // CR, LF and CR LF each end one line. "a", CR LF, CR LF, "b" gives three lines, the middle one
    // empty, and a break at the very end adds no further line.
    if (P < Text.size() && Text[P] == u'\r') ++P;
    if (P < Text.size() && Text[P] == u'\n') ++P;
  }
  List.EndUpdate();
  SetStrings(List);
}

// The line was trimmed before it was split, so for a value from SetStrings this removes the blanks
// just after the "=".
String TMemIniFile::DecodeValue(const String& RawValue) const { return Trim(RawValue); }

String TMemIniFile::EncodeValue(const String& Value) const { return Value; }

void TMemIniFile::SetStrings(const TStrings& List) {
  Clear();
  // Points into FSections, whose elements may move when it grows; it is therefore set again after
  // each push_back.
  TIniSection* Current = nullptr;
  bool Skipping = false;
  for (int32_t I = 0; I < List.Count(); ++I) {
    String S = Trim(List[I]);
    if (S.empty() || S[0] == u';') continue;
    // A lone "[" fails the second test, so the text has at least two characters here and size() -
    // 2 cannot wrap around.
    if (S[0] == u'[' && S.back() == u']') {
      String Name = Trim(S.substr(1, S.size() - 2));
      if (FindSection(Name) != nullptr) {
        // A repeated section: its lines are ignored.
        Current = nullptr;
        Skipping = true;
        continue;
      }
      FSections.push_back(TIniSection{Name, AnsiUpperCase(Name), {}});
      Current = &FSections.back();
      Skipping = false;
      continue;
    }
    if (Current == nullptr || Skipping) continue;
    TIniLine Line;
    // Only the first "=" splits: "a = b=c" gives the name "a" and the value "b=c".
    const size_t J = S.find(u'=');
    if (J != String::npos) {
      Line.Name = Trim(S.substr(0, J));
      Line.Value = DecodeValue(S.substr(J + 1));
      Line.HasValue = true;
      Line.Key = AnsiUpperCase(Line.Name);
    } else {
      // Key stays empty and HasValue false, so lookups pass this line over while GetStrings still
      // writes it back.
      Line.Name = S;
    }
    Current->Lines.push_back(std::move(Line));
  }
}

void TMemIniFile::GetStrings(TStrings& List) const {
  List.BeginUpdate();
  try {
    List.Clear();
    for (const TIniSection& S : FSections) {
      List.Add(u"[" + S.Name + u"]");
      for (const TIniLine& L : S.Lines) List.Add(L.HasValue ? L.Name + u"=" + EncodeValue(L.Value) : L.Name);
      List.Add(String());
    }
  } catch (...) {
    List.EndUpdate();
    throw;
  }
  List.EndUpdate();
}

// The pointer returned stays valid only until FSections is changed.
const TMemIniFile::TIniSection* TMemIniFile::FindSection(const String& Section) const {
  const String Key = AnsiUpperCase(Section);
  for (const TIniSection& S : FSections)
    if (S.Key == Key) return &S;
  return nullptr;
}

TMemIniFile::TIniSection* TMemIniFile::FindSection(const String& Section) {
  return const_cast<TIniSection*>(static_cast<const TMemIniFile*>(this)->FindSection(Section));
}

// The first of several equal keys wins. Without the HasValue test an empty Ident would match lines
// that have no "=", since their Key is empty.
const TMemIniFile::TIniLine* TMemIniFile::FindLine(const TIniSection& S, const String& Ident) {
  const String Key = AnsiUpperCase(Ident);
  for (const TIniLine& L : S.Lines)
    if (L.HasValue && L.Key == Key) return &L;
  return nullptr;
}

// A key that is present with an empty value yields that empty value, not Default.
String TMemIniFile::ReadString(const String& Section, const String& Ident, const String& Default) const {
  const TIniSection* S = FindSection(Section);
  if (S == nullptr) return Default;
  const TIniLine* L = FindLine(*S, Ident);
  return L != nullptr ? L->Value : Default;
}

int32_t TMemIniFile::ReadInteger(const String& Section, const String& Ident, int32_t Default) const {
  String S = ReadString(Section, Ident, String());
  // Rewrites the prefix to the "$" form of hexadecimal that StrToIntDef reads: "0x1F" becomes
  // "$1F", which is 31.
  if (S.size() > 2 && S[0] == u'0' && (S[1] == u'x' || S[1] == u'X')) S = String(u"$").append(S, 2);
  return StrToIntDef(S, Default);
}

void TMemIniFile::WriteString(const String& Section, const String& Ident, const String& Value) {
  // Must come first: a refused name then leaves no new, empty section behind.
  CheckNames(Section, Ident);
  TIniSection* S = FindSection(Section);
  if (S == nullptr) {
    FSections.push_back(TIniSection{Section, AnsiUpperCase(Section), {}});
    S = &FSections.back();
  }
  TIniLine* L = const_cast<TIniLine*>(FindLine(*S, Ident));
  if (L != nullptr) {
    // Only the value changes; the key keeps its place and the spelling it was first given.
    L->Value = Value;
    return;
  }
  // The fields are filled by position: Name, Key, Value, HasValue.
  S->Lines.push_back(TIniLine{Ident, AnsiUpperCase(Ident), Value, true});
}

void TMemIniFile::WriteInteger(const String& Section, const String& Ident, int32_t Value) {
  WriteString(Section, Ident, IntToStr(Value));
}

bool TMemIniFile::SectionExists(const String& Section) const { return FindSection(Section) != nullptr; }

bool TMemIniFile::ValueExists(const String& Section, const String& Ident) const {
  const TIniSection* S = FindSection(Section);
  return S != nullptr && FindLine(*S, Ident) != nullptr;
}

void TMemIniFile::ReadSections(TStrings& Strings) const {
  Strings.BeginUpdate();
  Strings.Clear();
  for (const TIniSection& S : FSections) Strings.Add(S.Name);
  Strings.EndUpdate();
}

void TMemIniFile::ReadSection(const String& Section, TStrings& Strings) const {
  Strings.BeginUpdate();
  Strings.Clear();
  if (const TIniSection* S = FindSection(Section))
    for (const TIniLine& L : S->Lines)
      if (L.HasValue) Strings.Add(L.Name);
  Strings.EndUpdate();
}

// One match is enough, since SetStrings and WriteString never add a second section with the same
// key.
void TMemIniFile::EraseSection(const String& Section) {
  const String Key = AnsiUpperCase(Section);
  for (auto It = FSections.begin(); It != FSections.end(); ++It)
    if (It->Key == Key) {
      FSections.erase(It);
      return;
    }
}

void TMemIniFile::DeleteKey(const String& Section, const String& Ident) {
  TIniSection* S = FindSection(Section);
  if (S == nullptr) return;
  const String Key = AnsiUpperCase(Ident);
  // Removes the line that FindLine would return, and leaves at once because erase invalidates It.
  for (auto It = S->Lines.begin(); It != S->Lines.end(); ++It)
    if (It->HasValue && It->Key == Key) {
      S->Lines.erase(It);
      return;
    }
}

void TMemIniFile::Clear() { FSections.clear(); }

void TMemIniFile::UpdateFile() {
  // The full list is built before the file is touched, so an exception from EncodeValue leaves the
  // file as it was.
  TStringList List;
  GetStrings(List);
  List.SaveToFile(FFileName, FEncoding ? FEncoding : TEncoding::UTF8());
}
