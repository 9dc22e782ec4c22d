// Typed scripture references: accent folding and the completion of partial translation, book,
// chapter and verse texts against the verses a list shows.
#include "LM.BibleConnections.h"

#include <functional>
#include <vector>

#include "LM.BibleTranslations.h"
#include "System.SysUtils.h"

namespace {

// A starts with B: its first Length(B) characters compare equal to B, ignoring case in the
// locale (AnsiCompareText).
bool BeginsWith(const String& A, const String& B) {
  return A.size() >= B.size() && AnsiCompareText(A.substr(0, B.size()), B) == 0;
}

// The folded form without its first ".".
String DotlessFolded(const String& S) {
  String Result = TkvBibleConnections::NormalizeString(S);
  const size_t Dot = Result.find(u'.');
  if (Dot != String::npos) Result.erase(Dot, 1);
  return Result;
}

// How well T names a book (0 none, 4 best) and the name it completes to.
int32_t BookMatch(const TkvBibleConnection* Connection, int32_t BookNo, const String& T, String& Matched) {
  if (T.empty() || !Connection) return 0;
  const int32_t I = Connection->BookIndex(BookNo);
  if (I < 0) return 0;
  const TkvBibleBook& Book = Connection->Books()[size_t(I)];
  if (BeginsWith(Book.Name, T)) {
    Matched = Book.Name;
    return 4;
  }
  const String T2 = T.back() == u'.' ? String() : DotlessFolded(T);
  if (!T2.empty() && BeginsWith(DotlessFolded(Book.Name), T2)) {
    Matched = Book.Name;
    return 3;
  }
  if (BeginsWith(Book.AltName, T)) {
    Matched = Book.AltName;
    return 2;
  }
  if (!T2.empty() && BeginsWith(DotlessFolded(Book.AltName), T2)) {
    Matched = Book.AltName;
    return 1;
  }
  return 0;
}

// A probe id of the record's translation, book, chapter and verse alone (the other fields
// would spill into them when packed).
uint64_t ProbeID(const TkvBibleIDRec& Rec, int32_t ChapterNo, int32_t VerseNo) {
  TkvBibleIDRec Probe;
  Probe.Translation = Rec.Translation & 0x7F;
  Probe.BookNo = Rec.BookNo & 0x7F;
  Probe.ChapterNo = uint8_t(ChapterNo);
  Probe.VerseNo = uint8_t(VerseNo);
  return ParseBibleIDRec(Probe);
}

// The first probe of n, 10n, 20n ... (n always, the others up to Count; values above 255
// name no chapter or verse) whose nearest visible row, or the row after it, passes Hit.
// Candidates are computed in 32 bits and the walk ends at the first one past Count.
int32_t ProbeCandidates(int32_t N, int32_t Count, const std::vector<uint64_t>& IDs, const TkvUInt64Compare& Compare,
                        const std::function<uint64_t(int32_t)>& Probe,
                        const std::function<bool(uint64_t Row, uint64_t Probe)>& Hit) {
  if (IDs.empty()) return -1;
  for (int64_t K = 0;; ++K) {
    const int64_t C = K == 0 ? N : 10 * K * int64_t(N);
    if (K > 0 && C > Count) break;
    if (C > 255) break;
    const uint64_t P = Probe(int32_t(C));
    const int32_t I = BinarySearchUInt64(IDs, P, Compare, -1, true);
    if (I < 0) continue;
    if (Hit(IDs[size_t(I)], P)) return I;
    if (size_t(I) + 1 < IDs.size() && Hit(IDs[size_t(I) + 1], P)) return I + 1;
  }
  return -1;
}

std::vector<uint64_t> IDsOf(const TkvInt64List& List) {
  return std::vector<uint64_t>(List.Items(), List.Items() + List.Count());
}

TkvUInt64Compare Ordered(int32_t (*Compare)(uint64_t, uint64_t) noexcept, TkvSortOrder SortOrder) {
  if (SortOrder == soDescending) return [Compare](uint64_t A, uint64_t B) { return -Compare(A, B); };
  return [Compare](uint64_t A, uint64_t B) { return Compare(A, B); };
}

}  // namespace

String TkvBibleConnections::NormalizeString(const String& S1) {
  String Result = S1;
  for (char16_t& C : Result) {
    if (C >= 0x00E0 && C <= 0x00E6)
      C = u'a';
    else if (C >= 0x00C0 && C <= 0x00C6)
      C = u'A';
    else if (C >= 0x00E8 && C <= 0x00EB)
      C = u'e';
    else if (C >= 0x00C8 && C <= 0x00CB)
      C = u'E';
    else if (C >= 0x00EC && C <= 0x00EF)
      C = u'i';
    else if (C >= 0x00CC && C <= 0x00CF)
      C = u'I';
    else if (C == 0x00F2 || C == 0x00F3 || C == 0x00F4 || C == 0x00F6 || C == 0x00F8)
      C = u'o';
    else if (C == 0x00D2 || C == 0x00D3 || C == 0x00D4 || C == 0x00D6 || C == 0x00D8)
      C = u'O';
    else if (C >= 0x00F9 && C <= 0x00FC)
      C = u'u';
    else if (C >= 0x00D9 && C <= 0x00DC)
      C = u'U';
    else if (C == 0x00F1)
      C = u'n';
    else if (C == 0x00D1)
      C = u'N';
  }
  return Result;
}

int32_t TkvBibleConnection::GetPartialBook(String& PartialName) const {
  const String Folded = TkvBibleConnections::NormalizeString(PartialName);
  for (size_t I = 0; I < FBooks.size(); ++I) {
    const TkvBibleBook& Book = FBooks[I];
    if (BeginsWith(TkvBibleConnections::NormalizeString(Book.Name), Folded) ||
        BeginsWith(TkvBibleConnections::NormalizeString(Book.AltName), Folded)) {
      PartialName = Book.Name;
      return int32_t(I) + 1;
    }
  }
  return 0;
}

bool TkvBibleConnections::GetPartialTranslation(String& PartialName, TkvBibleIDRec& BibleIDRec,
                                                const TkvInt64List& VisibleIDs) const {
  TkvBibleTranslations* Translations = BibleTranslations();
  if (!Translations) return false;
  const String T = NormalizeString(PartialName);
  auto Matches = [&](int32_t Translation) {
    if (Translation < 0 || Translation >= Translations->Count()) return false;
    const TkvBibleTranslationRef Item = Translations->Items(Translation);
    if (!Item) return false;
    if (AnsiCompareText(NormalizeString(Item->AbbrevName).substr(0, T.size()), T) == 0) {
      PartialName = Item->AbbrevName;
      return true;
    }
    if (AnsiCompareText(NormalizeString(Item->Name).substr(0, T.size()), T) == 0) {
      PartialName = Item->Name;
      return true;
    }
    return false;
  };
  if (Matches(BibleIDRec.Translation)) return true;
  int32_t Previous = 0;
  for (int32_t I = 0; I < VisibleIDs.Count(); ++I) {
    const uint64_t ID = VisibleIDs.Items()[I];
    const int32_t Translation = ParseBibleIDTranslation(ID);
    if (Translation == Previous) continue;
    Previous = Translation;
    if (Matches(Translation)) {
      BibleIDRec = ParseBibleID(ID);
      return true;
    }
  }
  return false;
}

bool TkvBibleConnections::GetPartialBook(String& PartialBook, TkvBibleIDRec& BibleIDRec,
                                         const TkvInt64List& VisibleIDs) const {
  const String T = PartialBook;
  String Matched;
  if (BookMatch(Open(BibleIDRec.Translation), BibleIDRec.BookNo, T, Matched) == 4) {
    PartialBook = Matched;
    return true;
  }
  int32_t Best = 0;
  int32_t PreviousTranslation = 0, PreviousBook = 0;
  for (int32_t I = 0; I < VisibleIDs.Count() && Best < 4; ++I) {
    const uint64_t ID = VisibleIDs.Items()[I];
    const int32_t Translation = ParseBibleIDTranslation(ID), Book = ParseBibleIDBookNo(ID);
    if (Translation == PreviousTranslation && Book == PreviousBook) continue;
    PreviousTranslation = Translation;
    PreviousBook = Book;
    const int32_t Value = BookMatch(Open(Translation), Book, T, Matched);
    if (Value > Best) {
      Best = Value;
      PartialBook = Matched;
      BibleIDRec = ParseBibleID(ID);
    }
  }
  return Best > 0;
}

bool TkvBibleConnections::GetPartialChapter(const String& PartialChapter, TkvBibleIDRec& BibleIDRec,
                                            const TkvInt64List& VisibleIDs, TkvSortOrder SortOrder) const {
  const int32_t N = StrToIntDef(PartialChapter, 0);
  if (BibleIDRec.ChapterNo == N) return true;
  const int32_t Count = GetChapterCount(BibleIDRec.Translation, BibleIDRec.BookNo);
  if (N <= 0) return false;
  const std::vector<uint64_t> IDs = IDsOf(VisibleIDs);
  const TkvBibleIDRec Rec = BibleIDRec;
  const int32_t I = ProbeCandidates(
      N, Count, IDs, Ordered(&::CompareBookChapter, SortOrder),
      [&Rec](int32_t C) { return ProbeID(Rec, C, Rec.VerseNo); },
      [&PartialChapter](uint64_t Row, uint64_t Probe) {
        return ::CompareBook(Row, Probe) == 0 &&
               IntToStr(int32_t(::ParseBibleIDChapterNo(Row))).rfind(PartialChapter, 0) == 0;
      });
  if (I < 0) return false;
  BibleIDRec = ParseBibleID(IDs[size_t(I)]);
  return true;
}

int32_t TkvBibleConnections::FindPartialVerseIndex(const String& PartialVerse, const TkvBibleIDRec& BibleIDRec,
                                                   const TkvInt64List& VisibleIDs, TkvSortOrder SortOrder) const {
  const int32_t Count = GetVerseCount(BibleIDRec.Translation, BibleIDRec.BookNo, BibleIDRec.ChapterNo);
  const int32_t N = StrToIntDef(PartialVerse, 0);
  if (N <= 0) return -1;
  const std::vector<uint64_t> IDs = IDsOf(VisibleIDs);
  const TkvBibleIDRec Rec = BibleIDRec;
  return ProbeCandidates(
      N, Count, IDs, Ordered(&::CompareBookChapterVerse, SortOrder),
      [&Rec](int32_t V) { return ProbeID(Rec, Rec.ChapterNo, V); },
      [&PartialVerse](uint64_t Row, uint64_t Probe) {
        return ::CompareBookChapter(Row, Probe) == 0 &&
               IntToStr(int32_t(::ParseBibleIDVerseNo(Row))).rfind(PartialVerse, 0) == 0;
      });
}

bool TkvBibleConnections::GetPartialVerse(const String& PartialVerse, TkvBibleIDRec& BibleIDRec,
                                          const TkvInt64List& VisibleIDs, TkvSortOrder SortOrder) const {
  if (BibleIDRec.VerseNo == StrToIntDef(PartialVerse, 0)) return true;
  const int32_t I = FindPartialVerseIndex(PartialVerse, BibleIDRec, VisibleIDs, SortOrder);
  if (I < 0) return false;
  BibleIDRec = ParseBibleID(VisibleIDs.Items()[I]);
  return true;
}

bool TkvBibleConnections::GetPartialThruVerse(const String& PartialThruVerse, TkvBibleIDRec& BibleIDRec,
                                              const TkvInt64List& VisibleIDs, TkvSortOrder SortOrder) const {
  if (BibleIDRec.ThruVerse != 0 && BibleIDRec.ThruVerse == StrToIntDef(PartialThruVerse, 0)) return true;
  const int32_t I = FindPartialVerseIndex(PartialThruVerse, BibleIDRec, VisibleIDs, SortOrder);
  if (I < 0) return false;
  BibleIDRec.ThruVerse = ParseBibleIDVerseNo(VisibleIDs.Items()[I]);
  return true;
}
