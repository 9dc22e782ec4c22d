/*
 * Turns item numbers into repeatable test texts, stores them in library databases and keeps the
 * finished folders for reuse. MakeSong and MakeMedia each start a private generator from the
 * item's number, so one item can be made without the ones before it. The insert functions write
 * those items as rows; song keys follow in a second transaction, while media keys go in with their
 * rows. A folder is filled under a temporary name, marked complete and then renamed, so later
 * calls find either a finished folder or none. The copy functions hand out only the .db files, for
 * callers that need to write.
 */
#include "SongCorpus.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "KV.AdvEditRTF.h"
#include "KV.AdvEditUtils.h"
#include "KV.DataSet.h"
#include "KV.SQLBase.h"
#include "KV.SQLDB.h"
#include "KV.WordKeys.h"
#include "LM.Database.h"
#include "LM.Devices.DB.h"
#include "System.SysUtils.h"

#ifndef LMR_SONGCORPUS_DIR
#error "LMR_SONGCORPUS_DIR names the corpus cache folder in the build tree"
#endif

namespace songcorpus {

namespace {

namespace fs = std::filesystem;

// splitmix64: the same numbers on every machine.
struct TRandom {
  // Moves by a fixed odd step on each draw and wraps at 64 bits, so it passes through every 64-bit
  // value before repeating.
  uint64_t State;
  uint64_t Next() {
    uint64_t z = (State += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // N must not be 0. The result lies in 0 to N-1.
  uint32_t Below(uint32_t N) { return static_cast<uint32_t>(Next() % N); }
  // Skewed towards 0: the common words come up far more often than the rare ones.
  uint32_t Skewed(uint32_t N) {
    // The top 53 bits divided by 2^53 give a fraction from 0 up to, but not including, 1, which a
    // double holds exactly.
    const double u = static_cast<double>(Next() >> 11) / 9007199254740992.0;
    // Cubing pulls the fraction towards 0: u = 0.5 gives 0.125, so half of all draws land in the
    // first eighth of the range. For 30000 words that is below 3750. The final remainder keeps the
    // index in range whatever the rounding does.
    return static_cast<uint32_t>(u * u * u * N) % N;
  }
};

// The order is a frequency ranking, because Word picks through Skewed: "lord" comes up most,
// "o'er" least. Moving, adding or removing an entry changes the generated texts. "amazing" and
// "grace" are absent here and cannot be built from kSyllables, so they appear only where MakeSong
// plants them.
const char16_t* const kCommon[] = {
    u"lord",     u"love",   u"heart", u"light",  u"glory",  u"holy",  u"king",     u"praise",  u"great",
    u"faithful", u"mighty", u"peace", u"joy",    u"hope",   u"song",  u"spirit",   u"name",    u"blessed",
    u"forever",  u"way",    u"child", u"heaven", u"wonder", u"river", u"mountain", u"morning", u"shepherd",
    u"rock",     u"cross",  u"green", u"ground", u"grow",   u"gray",  u"sweet",    u"sound",   u"saved",
    u"found",    u"blind",  u"see",   u"home",   u"lead",   u"good",  u"life",     u"earth",   u"sun",
    u"shine",    u"mine",   u"years", u"fear",   u"hour",   u"first", u"come",     u"safe",    u"far",
    u"stand",    u"strong", u"still", u"deep",   u"wide",   u"high",  u"new",      u"old",     u"day",
    u"night",    u"sing",   u"rise",  u"call",   u"walk",   u"the",   u"and",      u"of",      u"my",
    u"you",      u"we",     u"in",    u"to",     u"is",     u"how",   u"don't",    u"o'er"};
constexpr uint32_t kCommonCount = sizeof(kCommon) / sizeof(kCommon[0]);

const char16_t* const kSyllables[] = {u"ba", u"be", u"bo", u"da", u"de", u"di", u"fa", u"fe", u"ga",  u"go",
                                      u"ka", u"ki", u"la", u"le", u"li", u"lo", u"ma", u"me", u"mi",  u"na",
                                      u"ne", u"no", u"pa", u"pe", u"ra", u"re", u"ri", u"ro", u"sa",  u"se",
                                      u"si", u"ta", u"te", u"to", u"va", u"ve", u"za", u"zo", u"gra", u"vo"};
constexpr uint32_t kSyllableCount = sizeof(kSyllables) / sizeof(kSyllables[0]);
// With 40 syllables, numbers below 1600 give two-syllable words and the rest give three. The limit
// keeps the third syllable's index at 18 or less, so it never wraps and different numbers give
// different words.
constexpr uint32_t kRareWords = 30000;

// Rare word N: two or three syllables.
String RareWord(uint32_t N) {
  // The number is read as base-40 digits, lowest first. For 3000 the digits are 0, 35 and 1, which
  // gives "ba" + "ve" + "be" = "bavebe".
  String w = kSyllables[N % kSyllableCount];
  N /= kSyllableCount;
  w += kSyllables[N % kSyllableCount];
  N /= kSyllableCount;
  // A zero third digit adds nothing, which is what makes the low, frequently drawn numbers the
  // shorter words.
  if (N > 0) w += kSyllables[N % kSyllableCount];
  return w;
}

// Half the words come from the common list and half from the rare ones, both skewed, so a text
// mixes words found in many songs with words found in few.
String Word(TRandom& R) {
  if (R.Below(2) == 0) return kCommon[R.Skewed(kCommonCount)];
  return RareWord(R.Skewed(kRareWords));
}

String Words(TRandom& R, uint32_t N) {
  String s;
  for (uint32_t i = 0; i < N; ++i) {
    if (i > 0) s += u' ';
    s += Word(R);
  }
  return s;
}

// Only a letter at the start or right after a space is raised, and only a to z, so "don't" becomes
// "Don't" with its t left small.
String Capitalised(String S) {
  bool start = true;
  for (char16_t& c : S) {
    if (start && c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    start = c == u' ';
  }
  return S;
}

// MakeSong and MakeMedia draw from this table and the next two with the literal bounds 14, 12 and
// 4. Change those bounds together with the entries.
const char16_t* const kFirst[] = {u"Ada",    u"Bram", u"Cora",  u"Dell",   u"Edwin", u"Fern",  u"Gale",
                                  u"Hollis", u"Iris", u"Jonah", u"Kerrin", u"Lior",  u"Mabel", u"Nils"};
const char16_t* const kLast[] = {u"Ashdown",  u"Brennick", u"Corvale", u"Dunmore", u"Elstow", u"Farrow",
                                 u"Grayling", u"Hartwell", u"Iverson", u"Jessop",  u"Kimber", u"Lathom"};
const char16_t* const kPublishers[] = {u"Harwell Music", u"Stonebridge Songs", u"Tallow Creek Publishing",
                                       u"Northfold Media"};

String StringFromUTF8(const std::string& S) { return UTF8ToUTF16(S); }

}  // namespace

TCorpusSong MakeSong(int32_t Index) {
  // Multiplying by a large odd constant spreads neighbouring numbers over the whole seed, so songs
  // 1 and 2 get unrelated texts. Adding or removing a draw below shifts every later field of the
  // song.
  TRandom R{kCorpusSeed ^ (static_cast<uint64_t>(Index) * 0xD1B54A32D192ED03ull)};
  TCorpusSong s;
  s.RowID = Index;
  // Every 25th song has amazing grace in its title; songs 7 and 13 of each 25 hold the
  // words in their lyrics only, as a phrase (7) or apart (13).
  const int32_t kind = Index % 25;
  if (kind == 0)
    s.Title = u"Amazing Grace " + Capitalised(RareWord(R.Below(kRareWords)));
  else
    s.Title = Capitalised(Words(R, 2 + R.Below(4)));
  s.Author = String(kFirst[R.Below(14)]) + u" " + kLast[R.Below(12)];
  if (R.Below(4) == 0) s.Author += String(u", ") + kFirst[R.Below(14)] + u" " + kLast[R.Below(12)];
  s.Copyright = R.Below(3) == 0 ? String(u"Public Domain")
                                : Format(u"\u00A9 %d %s",
                                         {1950 + static_cast<int32_t>(R.Below(70)), String(kPublishers[R.Below(4)])});
  s.Administrator = R.Below(5) == 0 ? String() : String(kPublishers[R.Below(4)]);
  s.ReferenceNumber = Format(u"%d", {100000 + Index});
  // Gives 8 to 16 lines. The minimum matters below: Lines[1] must exist for kind 7, and the first
  // and last lines must be different ones for kind 13.
  const uint32_t lines = 8 + R.Below(9);
  for (uint32_t l = 0; l < lines; ++l) s.Lines.push_back(Capitalised(Words(R, 5 + R.Below(4))));
  // The planted words go in after all the draws, so they leave the song's other texts as they
  // were. Songs 7, 32, 57 and so on get this line.
  if (kind == 7) s.Lines[1] = u"Amazing grace, how sweet the sound";
  if (kind == 13) {
    s.Lines[0] = u"Amazing love " + s.Lines[0];
    s.Lines.back() += u" by grace";
  }
  String rtf = u"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs48 ";
  // Each line is escaped before the paragraph mark is added, so that the mark itself stays a
  // control word. The last line gets one too.
  for (const String& line : s.Lines) rtf += EscapeRTFText(line) + u"\\par\r\n";
  rtf += u"}";
  s.LyricsRTF = rtf;
  return s;
}

void InsertSongRows(TkvSQLBase& DB, int32_t Count) {
  // Stands outside the try block: if the transaction cannot begin, there is nothing to roll back.
  DB.BeginTransactionImmediate();
  try {
    // Both statements are prepared once and bound again for each song. They live inside the try
    // block, so an exception destroys them before Rollback runs.
    std::unique_ptr<TkvSQLStatement> song = DB.PrepareStatement(
        u"INSERT INTO song (rowid, song_item_uid, title, author, copyright, administrator, reference_number) "
        u"VALUES (?, ?, ?, ?, ?, ?, ?)");
    std::unique_ptr<TkvSQLStatement> word = DB.PrepareStatement(u"INSERT INTO word (song_id, words) VALUES (?, ?)");
    for (int32_t i = 1; i <= Count; ++i) {
      const TCorpusSong s = MakeSong(i);
      song->BindInt64(1, s.RowID);
      song->BindString(2, Format(u"CORPUS-SONG-%d", {i}));
      song->BindString(3, s.Title);
      song->BindString(4, s.Author);
      song->BindString(5, s.Copyright);
      song->BindString(6, s.Administrator);
      song->BindString(7, s.ReferenceNumber);
      song->Exec();
      // The word row carries the song's rowid as song_id, which is what IndexSongs joins on.
      word->BindInt64(1, s.RowID);
      word->BindString(2, s.LyricsRTF);
      word->Exec();
    }
    DB.Commit();
  } catch (...) {
    DB.Rollback();
    throw;
  }
}

void IndexSongs(TkvSQLBase& DB, int32_t Count) {
  // The left join keeps a song that has no word row, so its title and other fields still get keys.
  // The rowid comes first because the loop reads it as field 0.
  std::unique_ptr<TkvDataSet> rows = DB.ExecSQLResultTable(
      SQLFormat(u"SELECT s.rowid, s.title, s.author, s.copyright, s.administrator, s.reference_number, w.words "
                u"FROM song s LEFT JOIN word w ON w.song_id=s.rowid WHERE s.rowid<=%d ORDER BY s.rowid",
                {Count}));
  for (bool ok = rows->First(); ok && !rows->Eof(); ok = rows->Next())
    TlmDatabase::AddSongWords(DB, *rows, rows->GetField(0)->AsInt64());
}

String CorpusDataFolder(int32_t Count) {
  // Checked before the cache is looked at, so the call throws without the variable even when the
  // corpus is already built.
  if (!std::getenv("LUMORASCENE_ROOT")) throw Exception(u"The song corpus is built under LUMORASCENE_ROOT");
  const fs::path final =
      fs::path(LMR_SONGCORPUS_DIR) / ("v" + std::to_string(kCorpusVersion) + "-" + std::to_string(Count));
  const String result = StringFromUTF8(final.string() + "/");
  // The marker is written last, so its presence means that the rows and keys were all committed.
  if (fs::exists(final / "complete")) return result;
  // Only the parent is made here. The final folder has to come into being through the rename,
  // since a folder cannot be renamed onto one that holds files.
  fs::create_directories(final.parent_path());
  // The process id keeps two builders out of each other's way, and staying beside the final folder
  // keeps the rename within one file system. Anything left by an earlier process with the same id
  // is removed first.
  const fs::path work = final.string() + ".tmp-" + std::to_string(getpid());
  fs::remove_all(work);
  fs::create_directories(work);
  const String data = StringFromUTF8(work.string() + "/");
  for (int32_t i = 0; i < TlmDatabase::DBCount; ++i) {
    const String file = data + TlmDatabase::DBFileName(i);
    // A schema whose builder this program did not register is left out.
    if (!TlmDatabase::CreateDB(i, file, u"")) DeleteFile(file);
  }
  {
    // This block closes the connection before the marker is written and the folder is moved.
    std::unique_ptr<TkvSQLDB> db = TlmDatabase::OpenFileTypeDB(data, ptSong);
    InsertSongRows(*db, Count);
    // InsertSongRows has committed its own transaction by now, so the keys need a new one.
    db->BeginTransactionImmediate();
    try {
      IndexSongs(*db, Count);
      db->Commit();
    } catch (...) {
      db->Rollback();
      throw;
    }
  }
  std::FILE* f = std::fopen((work / "complete").c_str(), "w");
  if (f) std::fclose(f);
  std::error_code ec;
  // The error code form reports a failed move without throwing, so a builder that comes second can
  // clear its work folder and use the finished one.
  fs::rename(work, final, ec);
  // Another process finished the same corpus first: its copy is as good.
  if (ec) fs::remove_all(work);
  return result;
}

namespace {

// Builds a corpus folder once: Fill writes the databases into the work folder, which is then
// moved into place.
String BuildOnce(const std::string& Name, const std::function<void(const String& Data)>& Fill) {
  if (!std::getenv("LUMORASCENE_ROOT")) throw Exception(u"The corpus is built under LUMORASCENE_ROOT");
  const fs::path final = fs::path(LMR_SONGCORPUS_DIR) / Name;
  const String result = StringFromUTF8(final.string() + "/");
  if (fs::exists(final / "complete")) return result;
  fs::create_directories(final.parent_path());
  const fs::path work = final.string() + ".tmp-" + std::to_string(getpid());
  fs::remove_all(work);
  fs::create_directories(work);
  // If Fill throws, neither the marker nor the rename is reached and the final folder stays
  // untouched. Fill must also have closed its databases by the time it returns, because the move
  // follows.
  Fill(StringFromUTF8(work.string() + "/"));
  std::FILE* f = std::fopen((work / "complete").c_str(), "w");
  if (f) std::fclose(f);
  std::error_code ec;
  fs::rename(work, final, ec);
  if (ec) fs::remove_all(work);
  return result;
}

// Takes the .db files and leaves the "complete" marker behind. Files of the same name in the
// target are replaced, while others already there stay.
String CopyDatabases(const String& From, const String& Folder) {
  const fs::path from = UTF16ToUTF8(From);
  const fs::path to = UTF16ToUTF8(Folder);
  fs::create_directories(to);
  for (const fs::directory_entry& e : fs::directory_iterator(from))
    if (e.path().extension() == ".db")
      fs::copy_file(e.path(), to / e.path().filename(), fs::copy_options::overwrite_existing);
  String result = Folder;
  if (result.empty() || result.back() != u'/') result += u'/';
  return result;
}

// Indexed by media type, 1 to 5, so slot 0 is only a filler. Types 3 and 4 have no extension, and
// MakeMedia then leaves the file name empty.
const char16_t* const kMediaExt[] = {u"", u".mp4", u".jpg", u"", u"", u".mp3"};
const char16_t* const kFolders[] = {u"Sunday",      u"Easter", u"Advent", u"Youth", u"Weddings",
                                    u"Backgrounds", u"Loops",  u"Kids",   u"Choir", u"Archive"};

}  // namespace

TCorpusMedia MakeMedia(int32_t Index) {
  // The extra constant sets the media texts apart from the song texts, which start from the same
  // kCorpusSeed.
  TRandom R{kCorpusSeed ^ 0x4D45444941ull ^ (static_cast<uint64_t>(Index) * 0xA24BAED4963EE407ull)};
  TCorpusMedia m;
  m.RowID = Index;
  // Items 1 to 5 get types 1 to 5 and item 6 starts again at 1.
  m.MediaType = (Index - 1) % 5 + 1;
  m.Title = Capitalised(Words(R, 1 + R.Below(3)));
  // Changed before the file name is built, so the name starts with "Beach" too. Multiples of 20
  // always fall on type 5, so item 20's file is "Beach ... 20.mp3".
  if (Index % 20 == 0) m.Title = u"Beach " + m.Title;
  m.Author = String(kFirst[R.Below(14)]) + u" " + kLast[R.Below(12)];
  m.Copyright = Format(u"\u00A9 %d %s", {1990 + static_cast<int32_t>(R.Below(35)), String(kPublishers[R.Below(4)])});
  m.Description = Capitalised(Words(R, 4 + R.Below(6)));
  m.Tags = Words(R, 1 + R.Below(3));
  m.Folder = kFolders[R.Below(10)];
  const String ext = kMediaExt[m.MediaType];
  // The item number keeps file names distinct even when two titles come out the same.
  m.FileName = ext.empty() ? String() : Format(u"%s %d%s", {m.Title, Index, ext});
  return m;
}

void InsertMediaRows(TkvSQLBase& DB, int32_t Count) {
  DB.BeginTransactionImmediate();
  try {
    std::unique_ptr<TkvSQLStatement> media = DB.PrepareStatement(
        u"INSERT INTO media (rowid, media_uid, media_type, title, author, copyright, description, tags, folder, path, "
        u"filename, filesize, revision) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (int32_t i = 1; i <= Count; ++i) {
      const TCorpusMedia m = MakeMedia(i);
      media->BindInt64(1, m.RowID);
      media->BindString(2, Format(u"CORPUS-MEDIA-%d", {i}));
      media->BindInt64(3, m.MediaType);
      media->BindString(4, m.Title);
      media->BindString(5, m.Author);
      media->BindString(6, m.Copyright);
      media->BindString(7, m.Description);
      media->BindString(8, m.Tags);
      media->BindString(9, m.Folder);
      media->BindString(10, u"/corpus/media/" + m.Folder);
      media->BindString(11, m.FileName);
      // Widened before the multiplication, which would overflow 32 bits from item 524288 on. Item
      // 1 gets 5096.
      media->BindInt64(12, 1000 + int64_t(i) * 4096);
      media->BindInt64(13, i);
      media->Exec();
      // A new list for each item keeps one item's words out of the next one's keys.
      TStringList words(dupIgnore, true, false);
      // Each field has its own bit, so a search mask can combine fields: 2 is the title alone, 6
      // title and author. The pointers refer to m, which outlives the loop over them.
      const std::pair<const String*, int32_t> fields[] = {{&m.Title, 2},        {&m.Author, 4}, {&m.Copyright, 8},
                                                          {&m.Description, 16}, {&m.Tags, 32},  {&m.FileName, 64},
                                                          {&m.Folder, 128}};
      for (const auto& [text, flag] : fields) SplitWordsToList(*text, flag, words);
      AddWordKeys(DB, m.RowID, words);
    }
    DB.Commit();
  } catch (...) {
    DB.Rollback();
    throw;
  }
}

String MediaCorpusDataFolder(int32_t Count) {
  return BuildOnce("media-v" + std::to_string(kMediaCorpusVersion) + "-" + std::to_string(Count),
                   [Count](const String& data) {
                     // Media.db carries the device tables.
                     InitDevicesDB();
                     // Both databases are required: unlike the song corpus, which drops a database
                     // that cannot be created, this throws and the folder is never marked
                     // complete.
                     for (int32_t i : {3, 4})
                       if (!TlmDatabase::CreateDB(i, data + TlmDatabase::DBFileName(i), u""))
                         throw Exception(u"The media databases could not be created");
                     std::unique_ptr<TkvSQLDB> db = TlmDatabase::OpenFileTypeDB(data, ptVideo);
                     InsertMediaRows(*db, Count);
                   });
}

String CopyMediaCorpus(int32_t Count, const String& Folder) {
  return CopyDatabases(MediaCorpusDataFolder(Count), Folder);
}

String CopyCorpus(int32_t Count, const String& Folder) {
  // Builds the corpus first if it is not there yet, so the first call for a given count can take
  // much longer than later ones.
  const fs::path from = UTF16ToUTF8(CorpusDataFolder(Count));
  const fs::path to = UTF16ToUTF8(Folder);
  fs::create_directories(to);
  for (const fs::directory_entry& e : fs::directory_iterator(from))
    if (e.path().extension() == ".db")
      fs::copy_file(e.path(), to / e.path().filename(), fs::copy_options::overwrite_existing);
  String result = Folder;
  if (result.empty() || result.back() != u'/') result += u'/';
  return result;
}

}  // namespace songcorpus
