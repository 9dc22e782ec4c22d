// Kinds of library, what of a collection a library list shows, the value kinds of collection
// rules and the kinds of library outline node, list sort orders, and the
// reserved negative row ids of the synthetic rows (library, collections, my collections,
// online, misc) of a library outline, apart from the positive ids of database rows.
#pragma once

#include <cstdint>

// The kind of library (stored ordinals 0 to 6); it also keys the revision of the collection
// table per library.
enum TkvLibraryResourceType : uint8_t {
  lrtNone,
  lrtSongs,
  lrtScriptures,
  lrtMedia,
  lrtPresentations,
  lrtThemes,
  lrtScriptureDownloads,
};

// Which ids of a collection a list loads (stored ordinals 0 to 2): the collection's computed
// content, only its inclusion list, only its exclusion list.
enum TkvCollectionLoadContext : uint8_t { clcAll, clcInclusions, clcExclusions };

// The kind of value a collection rule's field takes: none, one of a fixed list, text, text
// searched through the word index only, a number, a date.
enum TkvCollectionFieldType : uint8_t { cftNone, cftList, cftText, cftSearchText, cftNumber, cftDate };

// The kind of a node of a library outline (0 to 4); the collections database's column
// collection_type holds 0 for a folder and 1 for a collection.
enum TkvLibraryType : uint8_t { ltFolder, ltCollection, ltLibrary, ltOnline, ltNone };

// The file name of a profile's collections database (its collections, their rules and the
// lists' saved sort and layout settings), as the profile's library databases name it. Linux
// file systems tell letter cases apart: every module takes the name from here.
inline constexpr char16_t cCollectionsDBFileName[] = u"Collections.db";

// The order of a sorted list (also the order a column header shows).
enum TkvSortOrder : uint8_t { soAscending, soDescending };

// The row ids of one library's synthetic rows.
struct TkvLibrarySelectorRowIDConsts {
  int32_t RowIDLibrary = 0;
  int32_t RowIDCollections = 0;
  int32_t RowIDMyCollections = 0;
  int32_t RowIDOnline = 0;
  int32_t RowIDFirstLibraryItem = 0;
  int32_t RowIDMisc = 0;
};

// With B = -1000 x the ordinal of ResourceType: B, B - 1, B - 2, B - 3, B - 100 and B - 900
// (songs: -1000, -1001, -1002, -1003, -1100, -1900); all 0 for lrtNone.
TkvLibrarySelectorRowIDConsts GetLibraryCollectionIDs(TkvLibraryResourceType ResourceType) noexcept;
