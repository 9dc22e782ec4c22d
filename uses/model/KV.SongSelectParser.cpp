#include "KV.SongSelectParser.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <vector>

#include "System.SysUtils.h"

namespace {

// Both texts are compared with the beginning of a line, so whatever follows them is free.
struct TFooterRow {
  const char16_t* SongNumber;
  const char16_t* TermsOfUse;
};

// Searched in row order; the first rows are the same English row.
constexpr std::array<TFooterRow, 14> FooterTable{{
    {u"CCLI Song # ", u"For use solely with the SongSelect"},
    {u"CCLI Song # ", u"For use solely with the SongSelect"},
    {u"CCLI Song # ", u"For use solely with the SongSelect"},
    {u"CCLI Song # ", u"For use solely with the SongSelect"},
    {u"CCLI Lied # ", u"Slegs vir gebruik met die SongSelect"},
    {u"CCLI Sang # ", u"Til anvendelse kun med SongSelect"},
    {u"CCLI-Liednummer ", u"Nutzung ausschließlich im Rahmen der SongSelect"},
    {u"Número de la canción CCLI ", u"Para uso exclusivo con las Condiciones de Uso de SongSelect"},
    {u"CCLI Laulu # ", u"Käyttö sallittu ainoastaan SongSelect"},
    {u"CCLI 곡 번호 ", u"SongSelect® 이용약관 에 명시된 권리 용도로만 사용가능 합니다. "},
    {u"CCLI Sang # ", u"Kun for bruk med SongSelect"},
    {u"CCLI Lied # ", u"Uitsluitend voor gebruik onder de SongSelect"},
    {u"Música CCLI nº ", u"Utilização regulada pelos do SongSelect"},
    {u"CCLI Sång # ", u"Endast för användning med SongSelect"},
}};

using TLabelRow = std::array<const char16_t*, 13>;

// Rows are languages, columns label kinds; searched row by row.
constexpr std::array<TLabelRow, 13> LabelTable{{
    {u"Introduction", u"Pre-Chorus", u"Chorus", u"Bridge", u"Ending", u"Verse", u"Slide", u"Intro", u"Tag", u"End",
     u"Misc", u"Interlude", u"Vamp"},
    {u"Introduction", u"Pre-Chorus", u"Chorus", u"Bridge", u"Ending", u"Verse", u"Slide", u"Intro", u"Tag", u"End",
     u"Misc", u"Interlude", u"Vamp"},
    {u"Introduction", u"Pre-Chorus", u"Chorus", u"Bridge", u"Ending", u"Verse", u"Slide", u"Intro", u"Tag", u"End",
     u"Misc", u"Interlude", u"Vamp"},
    {u"Introduction", u"Pre-Chorus", u"Chorus", u"Bridge", u"Ending", u"Verse", u"Slide", u"Intro", u"Tag", u"End",
     u"Misc", u"Interlude", u"Vamp"},
    {u"Inleiding", u"Pre-Koor", u"Koor", u"Bridge", u"Einde", u"Vers", u"Skyfie", u"Intro", u"Tag", u"End", u"Misc",
     u"Tussenspel", u"Geïmproviseerde begeleiding"},
    {u"Introduktion", u"Bro til refræn", u"Refræn", u"Bridge", u"Slutning", u"Vers", u"Glide", u"Intro", u"Tag",
     u"Ende", u"Diverse", u"Mellemspil", u"Vamp"},
    {u"Invoering", u"Pre-Chorus", u"Chorus", u"Bridge", u"Schluss", u"Vers", u"Slide", u"Intro", u"Tag", u"End",
     u"Misc", u"Zwischenspiel", u"Vamp"},
    {u"Introduktion", u"Pre-Chorus", u"Kertosäe", u"Bridge", u"Lopetus", u"Säkeistö", u"Slide", u"Intro", u"Tag",
     u"End", u"Misc", u"Välisoitto", u"Sointukierto"},
    {u"소개", u"사전 코러스", u"합창", u"다리", u"종결", u"절", u"Slide", u"Intro", u"Tag", u"End", u"Misc", u"막간",
     u"간주"},
    {u"Introduksjon", u"Bro til refreng", u"Refreng", u"Bridge", u"Avslutning", u"Vers", u"Slide", u"Intro", u"Tag",
     u"End", u"Misc", u"Mellomspill", u"Vamp"},
    {u"Introducation", u"Inleiding refrein", u"Refrein", u"Brug", u"beëindigen", u"Couplet", u"Slide", u"Intro", u"Tag",
     u"End", u"Misc", u"Intermezzo", u"Vamp"},
    {u"Introducation", u"Pré-Coro", u"Coro", u"Ponte", u"Final", u"Verso", u"Slide", u"Intro", u"Tag", u"End", u"Misc",
     u"Interlúdio", u"Improviso"},
    {u"Introducation", u"Brygga till refrängen", u"Refräng", u"Stick", u"Slut", u"Vers", u"Slide", u"Intro", u"Tag",
     u"End", u"Misc", u"Mellanspel", u"Vamp"},
}};

// One text of the label table with its kind.
struct TLabelEntry {
  String Text;
  // The column in LabelTable, which is also the kind number given to callers.
  int32_t Kind;
};

// The label table in the order that makes the first match the table scan's answer: longer
// texts first, equal lengths in table order (rows, then columns); a text repeated with the
// same kind only where it first stands, since a later copy can never win.
const std::vector<TLabelEntry>& LabelSearchOrder() {
  // Built on the first call. C++ initialises a local static once even when several threads arrive
  // together, and afterwards the list is only read.
  static const std::vector<TLabelEntry> Order = [] {
    std::vector<TLabelEntry> R;
    for (const TLabelRow& Row : LabelTable)
      for (int32_t Column = 0; Column < int32_t(Row.size()); ++Column) {
        const String Text = Row[size_t(Column)];
        bool Seen = false;
        // Text and kind must both agree for an entry to be left out. "Introduction" stands in four
        // rows of column 0 and is stored once.
        for (const TLabelEntry& E : R) Seen = Seen || (E.Kind == Column && E.Text == Text);
        if (!Seen) R.push_back({Text, Column});
      }
    // The sort has to be stable: otherwise texts of equal length could change places, and with
    // them the winner when two of them match.
    std::stable_sort(R.begin(), R.end(),
                     [](const TLabelEntry& A, const TLabelEntry& B) { return A.Text.size() > B.Text.size(); });
    return R;
  }();
  return Order;
}

const String CRLF = u"\r\n";

// The trailing run of (ASCII) white space and semicolons removed; leading characters stay.
String StripLine(const String& S) {
  // Blanks and semicolons may be mixed in the run: "1234 ; ;" becomes "1234". A line of nothing
  // else becomes empty.
  size_t N = S.size();
  while (N > 0) {
    Char C = S[N - 1];
    if (C == u' ' || C == u'\t' || C == u'\n' || C == u'\v' || C == u'\f' || C == u'\r' || C == u';')
      --N;
    else
      break;
  }
  return S.substr(0, N);
}

// A line of semicolons alone is not blank, although StripLine would empty it.
bool IsBlank(const String& S) { return Trim(S).empty(); }

// CR LF, a single CR and a single LF each end one line. A break at the very end adds no empty
// line: "a", two breaks, "b" and a break give three lines, "a", an empty one and "b".
std::vector<String> SplitLines(const String& Text) {
  std::vector<String> Lines;
  String Line;
  // True while characters wait in Line, so a last line without a break is still delivered.
  bool Pending = false;
  for (size_t I = 0; I < Text.size(); ++I) {
    Char C = Text[I];
    if (C == u'\r' || C == u'\n') {
      Lines.push_back(Line);
      Line.clear();
      Pending = false;
      if (C == u'\r' && I + 1 < Text.size() && Text[I + 1] == u'\n') ++I;
    } else {
      Line.push_back(C);
      Pending = true;
    }
  }
  if (Pending) Lines.push_back(Line);
  return Lines;
}

// The song number of a line that begins with one of the footer's song-number prefixes
// (the first such row decides); "" otherwise.
String SongNumberOf(const String& Line) {
  // The prefixes end in a blank, which is cut off with them: "CCLI Song # 1234" gives "1234".
  for (const TFooterRow& Row : FooterTable)
    if (StartsStr(Row.SongNumber, Line)) return Line.substr(std::char_traits<char16_t>::length(Row.SongNumber));
  return String();
}

bool IsTermsOfUse(const String& Line) {
  for (const TFooterRow& Row : FooterTable)
    if (StartsStr(Row.TermsOfUse, Line)) return true;
  return false;
}

bool IsASCIIDigit(Char C) { return C >= u'0' && C <= u'9'; }

// "Misc" or "Miscellaneous", one blank and nothing but digits up to the end.
bool IsMiscLine(const String& Line) {
  for (const char16_t* Word : {u"Miscellaneous", u"Misc"}) {
    String W = Word;
    // Requires one character more than the word, so that reading the character behind the word
    // stays within the line.
    if (Line.size() < W.size() + 1) continue;
    if (!SameText(Line.substr(0, W.size()), W)) continue;
    if (Line[W.size()] != u' ') continue;
    // "Misc 2" and "MISC 12" pass, "Misc 2a" does not. With nothing behind the blank the loop does
    // not run and the line passes too.
    bool Digits = true;
    for (size_t I = W.size() + 1; I < Line.size(); ++I)
      if (!IsASCIIDigit(Line[I])) {
        Digits = false;
        break;
      }
    if (Digits) return true;
  }
  return false;
}

// An empty result tells Parse to drop the line. Parentheses come off only around a text with a
// label kind: "(Verse 2)" becomes "Verse 2", while "(oh yeah)" stays as it is.
String CleanLyricLine(const String& Line) {
  if (IsMiscLine(Line)) return String();
  // The length is tested first because front and back need a non-empty string. "()" gives an empty
  // Inner, which has no kind, so it stays unchanged.
  if (Line.size() >= 2 && Line.front() == u'(' && Line.back() == u')') {
    String Inner = Line.substr(1, Line.size() - 2);
    String Label;
    if (TkvSongSelectParserLib::GetLabelKind(Inner, Label) >= 0) return Inner;
  }
  return Line;
}

}  // namespace

TkvParsedLyricsData::TkvParsedLyricsData(const String& Lyrics) { Parse(Lyrics); }

// The values are copied as they stand, FValid included; nothing is parsed again.
TkvParsedLyricsData::TkvParsedLyricsData(const Ref<IkvParsedLyricsData>& Source) {
  if (!Source) return;
  FAgent = Source->GetAgent();
  FSID = Source->GetSID();
  FSongNumber = Source->GetSongNumber();
  FTitle = Source->GetTitle();
  FAuthor = Source->GetAuthor();
  FCopyright = Source->GetCopyright();
  FAdmin = Source->GetAdmin();
  FKey = Source->GetKey();
  FWords = Source->GetWords();
  FValid = Source->GetValid();
}

// FValid is set at the very end, so every early return leaves an invalid record, even if some
// fields are already filled.
void TkvParsedLyricsData::Parse(const String& Lyrics) {
  std::vector<String> Lines = SplitLines(Lyrics);
  if (Lines.empty()) return;

  // The footer, from the last line upwards, up to the first line with a song number.
  bool TermsSeen = false;
  int32_t NumberLine = -1;
  String SongNumber;
  // Going upwards, the last song-number line wins, and the terms of use count only if they stand
  // below it.
  for (int32_t I = int32_t(Lines.size()) - 1; I >= 0; --I) {
    String S = StripLine(Lines[I]);
    if (!TermsSeen && IsTermsOfUse(S)) TermsSeen = true;
    SongNumber = SongNumberOf(S);
    if (!SongNumber.empty()) {
      NumberLine = I;
      break;
    }
  }
  if (NumberLine <= 0 || !TermsSeen) return;

  FTitle = StripLine(Lines[0]);
  FSongNumber = SongNumber;

  const int32_t Count = int32_t(Lines.size());
  int32_t I = NumberLine + 1;
  while (I < Count && IsBlank(Lines[I])) ++I;
  if (I >= Count) return;
  FAuthor = StripLine(Lines[I]);
  ++I;
  while (I < Count && IsBlank(Lines[I])) ++I;
  if (I >= Count) return;
  const String CopyrightLine = StripLine(Lines[I]);

  // Pos counts from 1 and answers 0 when the text is not found.
  const int32_t A = Pos(u"(Admin. by", CopyrightLine);
  const int32_t P = Pos(u")", CopyrightLine);
  if (A > 0 && A < P) {
    FAdmin = Copy(CopyrightLine, A + 11, P - A - 11);
    FCopyright = StripLine(Copy(CopyrightLine, 1, A - 1));
  }

  // What is left are the title line and the lyrics.
  Lines.resize(size_t(NumberLine));
  int32_t L = 1;
  while (L < NumberLine && IsBlank(Lines[L])) ++L;
  // Only blank lines between title and song number mean that there are no lyrics.
  if (L >= NumberLine) return;

  String Words;
  while (L < NumberLine) {
    if (IsBlank(Lines[L])) {
      // The line before has already ended with CR LF, so one more makes a single empty line out of
      // a blank run of any length.
      Words += CRLF;
      while (L < NumberLine && IsBlank(Lines[L])) ++L;
      continue;
    }
    String Line = CleanLyricLine(Lines[L]);
    // A dropped line adds no line break either.
    if (!Line.empty()) Words += Line + CRLF;
    ++L;
  }
  // Takes away the break after the last line and any left by blank lines before the footer.
  FWords = Trim(Words);
  FValid = true;
}

Ref<IkvParsedLyricsData> TkvSongSelectParserLib::ParseLyrics(const String& Lyrics) {
  Ref<TkvParsedLyricsData> Data = MakeRef<TkvParsedLyricsData>(Lyrics);
  if (!Data->GetValid()) return nullptr;
  return Data;
}

int32_t TkvSongSelectParserLib::GetLabelKind(const String& aLabel, String& Label) {
  // The longest table text that aLabel begins or ends with (caselessly); of equal lengths the
  // first in the table.
  Label.clear();
  const size_t Len = aLabel.size();
  size_t CutLen = 0;
  String Prefix, Suffix;
  for (const TLabelEntry& E : LabelSearchOrder()) {
    const size_t TextLen = E.Text.size();
    if (TextLen == 0 || TextLen > Len) continue;
    // Entries of equal length follow each other, so the two pieces of aLabel are cut once for each
    // length and not for each entry.
    if (TextLen != CutLen) {
      CutLen = TextLen;
      Prefix.assign(aLabel, 0, TextLen);
      Suffix.assign(aLabel, Len - TextLen, TextLen);
    }
    // The entries run from long to short, so the first match is the answer. "Pre-Chorus" gets kind
    // 1, because its ten characters are tried before "Chorus", which also ends it.
    if (AnsiSameText(Prefix, E.Text) || AnsiSameText(Suffix, E.Text)) {
      Label = E.Text;
      return E.Kind;
    }
  }
  return -1;
}

bool TkvSongSelectParserLib::CompareLabel(const String& Label1, const String& Label2) {
  String L1, L2;
  const int32_t K1 = GetLabelKind(Label1, L1);
  // Without this test two texts without a kind would both give -1 and count as equal. Labels of
  // different languages can match: "Chorus 1" and "Refrein" are both kind 2.
  if (K1 < 0) return false;
  return GetLabelKind(Label2, L2) == K1;
}

String TkvSongSelectParserLib::GetLabel(const String& aLabel) {
  String Label;
  GetLabelKind(aLabel, Label);
  return Label;
}

namespace {

// One step of a path: a member name, or an array index ("[n]").
const nlohmann::json* WalkPath(const nlohmann::json& Root, const std::string& Path) {
  // V moves down through Root without copying, so the result is valid only as long as Root is. In
  // "a[0].b" it goes from the root to member a, to its first element, to member b.
  const nlohmann::json* V = &Root;
  size_t I = 0;
  const size_t N = Path.size();
  if (N == 0) return V;
  bool ExpectName = true;
  while (I <= N) {
    if (I < N && Path[I] == '[') {
      size_t Close = Path.find(']', I);
      // A bracket that is not closed or has nothing in it makes the path invalid.
      if (Close == std::string::npos || Close == I + 1) return nullptr;
      uint64_t Index = 0;
      for (size_t K = I + 1; K < Close; ++K) {
        if (Path[K] < '0' || Path[K] > '9') return nullptr;
        Index = Index * 10 + uint64_t(Path[K] - '0');
        // Checked after each digit, so Index cannot overflow however many digits the path has.
        if (Index > (uint64_t(1) << 40)) return nullptr;
      }
      if (!V->is_array() || Index >= V->size()) return nullptr;
      V = &(*V)[size_t(Index)];
      I = Close + 1;
      if (I == N) return V;
      if (Path[I] == '.') {
        ++I;
        ExpectName = true;
      } else if (Path[I] != '[') {
        return nullptr;
      }
      continue;
    }
    if (!ExpectName) return nullptr;
    // A name runs up to the next dot or bracket. There is no escape, so members with these
    // characters in their names cannot be reached.
    size_t End = I;
    while (End < N && Path[End] != '.' && Path[End] != '[') ++End;
    if (End == I) return nullptr;
    if (!V->is_object()) return nullptr;
    auto It = V->find(Path.substr(I, End - I));
    if (It == V->end()) return nullptr;
    V = &*It;
    if (End == N) return V;
    if (Path[End] == '.') {
      I = End + 1;
      ExpectName = true;
    } else {
      I = End;
      ExpectName = false;
    }
  }
  return nullptr;
}

}  // namespace

bool JSONTryGetString(const String& JSONText, const String& APath, String& Text) {
  Text.clear();
  // The parser takes UTF-8. With exceptions off, malformed text gives a discarded value, which the
  // next line turns into false.
  nlohmann::json Root = nlohmann::json::parse(UTF16ToUTF8(JSONText), nullptr, /*allow_exceptions=*/false);
  if (Root.is_discarded()) return false;
  const nlohmann::json* V = WalkPath(Root, UTF16ToUTF8(APath));
  if (!V) return false;
  // Strings are read directly, because dump would return them with quotes and escapes; for numbers
  // and Booleans it gives the plain text, such as "12" or "true".
  if (V->is_string()) {
    Text = UTF8ToUTF16(V->get_ref<const std::string&>());
    return true;
  }
  if (V->is_number() || V->is_boolean()) {
    Text = UTF8ToUTF16(V->dump());
    return true;
  }
  return false;
}
