// A seeded song library shared by the tests and the benchmarks: N songs with titles,
// authors, copyrights, administrators, reference numbers and rich-text lyrics, written into
// the library databases that the profile creates (TlmDatabase::CreateDB) with their search
// keys (TlmDatabase::AddSongWords). Every text is a function of the song's number alone,
// so a test can tell what a search must find. A built library is kept in the build tree by
// the generator's version and the song count, and made again when the version changes.
// Building one needs LUMORASCENE_ROOT set (the tests and benchmarks set it).
#pragma once

#include <cstdint>
#include <vector>

#include "System.h"

class TkvSQLBase;

namespace songcorpus {

// Raise it whenever a song's texts or the way they are stored change.
inline constexpr int32_t kCorpusVersion = 1;
// The seed of every song's texts.
inline constexpr uint64_t kCorpusSeed = 0x5EED50A6C0FFEEull;

struct TCorpusSong {
  int64_t RowID = 0;  // Index: songs are numbered from 1
  String Title, Author, Copyright, Administrator, ReferenceNumber;
  std::vector<String> Lines;  // the lyrics, one line each
  String LyricsRTF;           // the lyrics as the song's rich text ("word.words")
};

// Song Index (1-based) of every corpus.
TCorpusSong MakeSong(int32_t Index);

// Writes the rows of songs 1 to Count (song and word tables, no keys) into DB, a connection
// with Songs.db and SongWords.db open (and SongKeys.db attached as "songkeys"), in one
// transaction.
void InsertSongRows(TkvSQLBase& DB, int32_t Count);
// The search keys of songs 1 to Count through AddSongWords (title, author, copyright,
// administrator, reference number and the lyrics' words), in the caller's transaction.
void IndexSongs(TkvSQLBase& DB, int32_t Count);

// The data folder (ending with "/") of the corpus of Count songs in the build tree, built
// on first use. Read it only: tests that write take a copy (CopyCorpus).
String CorpusDataFolder(int32_t Count);
// A copy of the corpus of Count songs in the data folder Folder (created; ends with "/").
String CopyCorpus(int32_t Count, const String& Folder);

// --- The media variant: N media items of the five media types ---------------------------
// Raise it whenever an item's texts or the way they are stored change.
inline constexpr int32_t kMediaCorpusVersion = 1;

struct TCorpusMedia {
  int64_t RowID = 0;      // Index: items are numbered from 1
  int32_t MediaType = 0;  // 1 video, 2 image, 3 feed, 4 DVD, 5 audio, in turn
  String Title, Author, Copyright, Description, Tags, Folder, FileName;
};

// Item Index (1-based) of every media corpus. Every 20th title starts with "Beach".
TCorpusMedia MakeMedia(int32_t Index);
// Writes the media rows 1 to Count with their search keys (title 2, author 4, copyright 8,
// description 16, tags 32, file name 64, folder 128) into DB, a connection with Media.db
// open and MediaKeys.db attached, in one transaction.
void InsertMediaRows(TkvSQLBase& DB, int32_t Count);
// The data folder (ending with "/") of the media corpus of Count items (Media.db with its
// device tables and MediaKeys.db) in the build tree, built on first use. Read it only.
String MediaCorpusDataFolder(int32_t Count);
// A copy of it in the data folder Folder (created; ends with "/").
String CopyMediaCorpus(int32_t Count, const String& Folder);

}  // namespace songcorpus
