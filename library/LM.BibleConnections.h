// Bible connections: one open translation file (its sorted verse ids, its book table, the
// decoded text of the book read last, and the word-width lists of its verses for the font of
// the scripture list), and a set of such connections with one slot per translation number.
// Files are opened read-only with the settings for files from outside, in SQLite's serialized
// mode: the list's refresh thread and the main thread read one connection.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "KV.Base.h"
#include "KV.CriticalSection.h"
#include "KV.Int32List.h"
#include "KV.Int64List.h"
#include "KV.LibraryConsts.h"
#include "LM.BibleTranslations.h"
#include "LM.BibleTypes.h"
#include "System.h"

class TkvSQLiteDB;

// One verse's encoded word-width list, shared between the connection and the lists that
// show it (a shared entry outlives a rebuild of the connection's lists).
using TkvWordWrapEntry = std::shared_ptr<const TBytes>;
using TkvWordWrapEntries = std::vector<TkvWordWrapEntry>;

// One row of a file's book table.
struct TkvBibleBook {
  int64_t RowID = 0;  // the book number
  String Name;
  String AbbrevName;
  String AltName;
  // Byte 0: number of chapters; byte c: number of verses of chapter c.
  TBytes BookInfo;
};

class TkvBibleConnection {
 public:
  // Opens the file of the installed translation aTranslation: its version, its book table
  // and all its verse ids. Raises when the file cannot be opened or read.
  explicit TkvBibleConnection(int32_t aTranslation);
  ~TkvBibleConnection();
  TkvBibleConnection(const TkvBibleConnection&) = delete;
  TkvBibleConnection& operator=(const TkvBibleConnection&) = delete;

  int32_t Translation() const noexcept { return FTranslation; }
  int32_t Version() const noexcept { return FVersion; }
  // All verse ids in file order (taken as sorted, never sorted here).
  const TkvInt64List& BibleIDs() const noexcept { return *FBibleIDs; }
  const std::vector<TkvBibleBook>& Books() const noexcept { return FBooks; }
  // The book's row (0-based) in the book table, or -1 when the book is not in it.
  int32_t BookIndex(int32_t BookNo) const noexcept;

  // abbrev_name with WantAltName, else name; empty when the book is not in the table.
  String GetBookName(const TkvBibleIDRec& BibleIDRec, bool WantAltName) const;
  int32_t GetChapterCount(int32_t BookNo) const;
  int32_t GetVerseCount(int32_t BookNo, int32_t ChapterNo) const;
  // The verse's text, cut from the decoded book text (which is kept for the next verse of the
  // same book); "[" and "]" removed for a translation marked for it. Any thread.
  String GetScriptureText(const TkvBibleIDRec& BibleIDRec);
  String GetScriptureText(uint64_t BibleID) { return GetScriptureText(ParseBibleID(BibleID)); }
  String ReadCopyright();
  // The verse keys of every row of the words table whose word is like Word (an SQL "like"
  // pattern), appended to Keys in row order.
  void ReadWordKeys(const String& Word, TkvInt32List& Keys);
  // Makes the word-width lists match the font, from the word-wrap cache file or measured
  // again (and then stored in the cache).
  void LoadWordWrapListCache(const String& FontName, double FontSize, float aScale);
  // One entry per verse id, same order.
  const TkvWordWrapEntries& WordWrapList() const noexcept { return FWordWrapList; }
  // Typed references (LM.BibleConnections.Matching.cpp): the first book in table order whose
  // name, or else whose alternative name, starts with PartialName (accents folded on both
  // sides, case ignored); its record number (1-based), PartialName completed to its name; 0
  // when none.
  int32_t GetPartialBook(String& PartialName) const;

  // Tests: how many times a book text was read and decompressed.
  int32_t BookStreamReads() const noexcept { return FBookStreamReads.load(std::memory_order_relaxed); }

 private:
  void Close();
  RawByteString ReadBookStream(int32_t BookNo);

  int32_t FTranslation = 0;
  // The installed entry the file was opened through (kept alive by sharing).
  TkvBibleTranslationRef FBibleTranslation;
  std::unique_ptr<TkvSQLiteDB> FDB;
  std::unique_ptr<TkvInt64List> FBibleIDs;
  // Read once at open; not changed afterwards (any thread reads it).
  std::vector<TkvBibleBook> FBooks;
  // Book number to row number (1-based), only when the rowids are not 1, 2, 3 ...
  std::optional<std::array<uint8_t, 256>> FBookNoVsRecNo;
  int32_t FVersion = 0;
  // FScriptureTextLock guards FLastBookStream and FLastBookText.
  Ref<TkvCriticalSection> FScriptureTextLock;
  int32_t FLastBookStream = 0;
  String FLastBookText;
  std::atomic<int32_t> FBookStreamReads{0};
  // The word-width lists and the font they were made for.
  TkvWordWrapEntries FWordWrapList;
  int32_t FLastWWVersion = 0;
  String FLastWWFontName;
  double FLastWWFontSize = 0;
  float FLastScale = 0;
};

class TkvBibleConnections : public TkvObject {
 public:
  static constexpr int32_t cSlotCount = 255;

  TkvBibleConnections();
  ~TkvBibleConnections() override;

  int32_t Count() const noexcept { return cSlotCount; }
  TkvBibleConnection* Items(int32_t Index) const;
  // Frees the connection that was there.
  void SetItems(int32_t Index, std::unique_ptr<TkvBibleConnection> Value);

  // False when there is no installed-translation table, the number is not below its Count or
  // nothing is installed under it; else opens the connection when the slot is empty and
  // answers true. A failed open raises; the slot stays empty.
  bool OpenBibleTranslation(int32_t Translation);
  // Empties every slot whose translation is not in the list.
  void CloseUnusedBibleTranslations(const TkvInt32List& TranslationList);
  // For an installed translation whose connection is open.
  void LoadWordWrapListCache(int32_t Translation, const String& FontName, double FontSize, float aScale);
  // The open connection's answers; empty or 0 when the translation is not open.
  String GetBookName(const TkvBibleIDRec& BibleIDRec, bool WantAltName) const;
  String GetScriptureText(const TkvBibleIDRec& BibleIDRec) const;
  String GetScriptureText(uint64_t BibleID) const { return GetScriptureText(ParseBibleID(BibleID)); }
  int32_t GetChapterCount(int32_t Translation, int32_t BookNo) const;
  int32_t GetVerseCount(int32_t Translation, int32_t BookNo, int32_t ChapterNo) const;
  // One entry per id of the ascending list: the word-width list of that verse (shared), or
  // empty. Every translation in the list must be open.
  TkvWordWrapEntries UpdateVarDims(const TkvInt64List& BibleIDResults) const;

  // Typed references and partial matching (LM.BibleConnections.Matching.cpp). VisibleIDs are
  // the list's visible verse ids in list order, sorted by reference as SortOrder says; texts
  // compare ignoring case in the locale. On success the partial text is completed and
  // BibleIDRec may move to the visible verse found.
  // S1 with the accents of Latin-1 letters folded (a, e, i, o, u, n in both cases; o with
  // tilde and c with cedilla kept).
  static String NormalizeString(const String& S1);
  // An installed translation whose abbreviation (else name), accents folded, starts with
  // PartialName: BibleIDRec's own first, then those of the visible verses in list order.
  bool GetPartialTranslation(String& PartialName, TkvBibleIDRec& BibleIDRec, const TkvInt64List& VisibleIDs) const;
  // The book of BibleIDRec when its name starts with PartialBook; else the visible book with
  // the best match (4 name, 3 name without accents and its first ".", 2 alternative name,
  // 1 the same of the alternative name; the first of equal ones).
  bool GetPartialBook(String& PartialBook, TkvBibleIDRec& BibleIDRec, const TkvInt64List& VisibleIDs) const;
  // The chapter typed: the visible chapter of BibleIDRec's book whose number starts with it,
  // probing n, 10n, 20n ... up to the book's chapter count.
  bool GetPartialChapter(const String& PartialChapter, TkvBibleIDRec& BibleIDRec, const TkvInt64List& VisibleIDs,
                         TkvSortOrder SortOrder) const;
  // The verse typed in BibleIDRec's chapter, probing as for chapters up to its verse count.
  bool GetPartialVerse(const String& PartialVerse, TkvBibleIDRec& BibleIDRec, const TkvInt64List& VisibleIDs,
                       TkvSortOrder SortOrder) const;
  // The last verse of a range from BibleIDRec's verse: only ThruVerse changes.
  bool GetPartialThruVerse(const String& PartialThruVerse, TkvBibleIDRec& BibleIDRec, const TkvInt64List& VisibleIDs,
                           TkvSortOrder SortOrder) const;
  // The 0-based index in VisibleIDs of the verse typed, or -1.
  int32_t FindPartialVerseIndex(const String& PartialVerse, const TkvBibleIDRec& BibleIDRec,
                                const TkvInt64List& VisibleIDs, TkvSortOrder SortOrder) const;

  // The id operations (LM.BibleTypes).
  static TkvBibleIDRec ParseBibleID(uint64_t BibleID) noexcept { return ::ParseBibleID(BibleID); }
  static uint64_t ParseBibleIDRec(const TkvBibleIDRec& Rec) noexcept { return ::ParseBibleIDRec(Rec); }
  static TkvBibleIDRec ParseBibleIDRange(uint64_t BibleIDRange) noexcept { return ::ParseBibleIDRange(BibleIDRange); }
  static uint64_t ParseBibleIDRangeRec(const TkvBibleIDRec& Rec) noexcept { return ::ParseBibleIDRangeRec(Rec); }
  static uint8_t ParseBibleIDTranslation(uint64_t ID) noexcept { return ::ParseBibleIDTranslation(ID); }
  static uint8_t ParseBibleIDBookNo(uint64_t ID) noexcept { return ::ParseBibleIDBookNo(ID); }
  static uint8_t ParseBibleIDChapterNo(uint64_t ID) noexcept { return ::ParseBibleIDChapterNo(ID); }
  static uint8_t ParseBibleIDVerseNo(uint64_t ID) noexcept { return ::ParseBibleIDVerseNo(ID); }
  static uint8_t ParseBibleIDThruVerseNo(uint64_t ID) noexcept { return ::ParseBibleIDThruVerseNo(ID); }
  static uint8_t ParseBibleIDThruVerseCount(uint64_t ID) noexcept { return ::ParseBibleIDThruVerseCount(ID); }
  static int32_t ParseBibleIDScriptureOffset(uint64_t ID) noexcept { return ::ParseBibleIDScriptureOffset(ID); }
  static int32_t ParseBibleIDScriptureLength(uint64_t ID) noexcept { return ::ParseBibleIDScriptureLength(ID); }
  static uint64_t GetMinBookID(uint8_t Translation, uint8_t Book) noexcept { return ::GetMinBookID(Translation, Book); }
  static int32_t CompareTranBook(uint64_t A, uint64_t B) noexcept { return ::CompareTranBook(A, B); }
  static int32_t CompareTranBookChapter(uint64_t A, uint64_t B) noexcept { return ::CompareTranBookChapter(A, B); }
  static int32_t CompareBook(uint64_t A, uint64_t B) noexcept { return ::CompareBook(A, B); }
  static int32_t CompareBookChapter(uint64_t A, uint64_t B) noexcept { return ::CompareBookChapter(A, B); }
  static int32_t CompareBookChapterVerse(uint64_t A, uint64_t B) noexcept { return ::CompareBookChapterVerse(A, B); }

 private:
  TkvBibleConnection* Open(int32_t Translation) const;

  std::array<std::unique_ptr<TkvBibleConnection>, cSlotCount> FConnections;
};
