// The word search, key renewal and phrase test on the seeded song corpus (500 songs) in the
// library databases the profile creates.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "KV.AdvEditUtils.h"
#include "KV.DataSet.h"
#include "KV.Int64List.h"
#include "KV.SQLDB.h"
#include "KV.SearchUtils.h"
#include "KV.WordKeys.h"
#include "LM.Database.h"
#include "SongCorpus.h"
#include "System.Classes.h"
#include "System.SysUtils.h"
#include "TestProcess.h"
#include "TestRoot.h"

namespace {

constexpr int32_t kSongs = 500;

// The song list's indexed fields, the lyrics last (they are the dearest to read).
const TkvWordKeyFlags kSongFields[] = {
    {2, u"title", false, true, u"Title", u""},
    {4, u"author", false, true, u"Author", u""},
    {8, u"copyright", false, true, u"Copyright", u""},
    {64, u"administrator", false, true, u"Administrator", u""},
    {128, u"reference_number", false, true, u"Reference", u""},
    {1, u"word.words", true, true, u"Words", u"LEFT JOIN word ON word.song_id=song.rowid"},
};
constexpr int32_t kSongFieldsHigh = sizeof(kSongFields) / sizeof(kSongFields[0]) - 1;

std::set<String> WordsOf(const String& Text) {
  TStringList list;
  SplitWordsToList(Text, 1, list);
  std::set<String> r;
  for (int32_t i = 0; i < list.Count(); ++i) r.insert(list.Get(i));
  return r;
}

bool HasPrefix(const std::set<String>& Words, const String& Prefix) {
  return std::any_of(Words.begin(), Words.end(), [&](const String& W) { return W.rfind(Prefix, 0) == 0; });
}

String LyricsText(const songcorpus::TCorpusSong& S) {
  String t;
  for (const String& l : S.Lines) t += l + u"\r\n";
  return t;
}

std::vector<int64_t> Items(const TkvInt64List& L) {
  std::vector<int64_t> r;
  for (int32_t i = 0; i < L.Count(); ++i) r.push_back(static_cast<int64_t>(L.Items()[i]));
  return r;
}

class WordSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Data = songcorpus::CopyCorpus(kSongs, UTF8ToUTF16(lmrtest::MakeTempDir("songs")));
    DB = TlmDatabase::OpenFileTypeDB(Data, ptSong);
  }

  // Every song, last to first: the search keeps the candidates' own order.
  static void AllSongs(TkvInt64List& l) {
    for (int32_t i = kSongs; i >= 1; --i) l.Add(i);
  }
  std::vector<int64_t> Search(const String& Text, int32_t Mask) {
    TkvSearchData d(Text, Mask);
    TkvInt64List ids;
    AllSongs(ids);
    SearchWordKeys(nullptr, *DB, u"song", d, Mask, ids, kSongFields, kSongFieldsHigh);
    return Items(ids);
  }
  String Keys(int64_t LinkID) {
    std::unique_ptr<TkvDataSet> t = DB->ExecSQLResultTable(
        Format(u"SELECT w.word || '=' || k.field_flag FROM word_key k JOIN word_list w ON w.rowid=k.word_list_id "
               u"WHERE k.link_id=%d ORDER BY w.word",
               {LinkID}));
    String r;
    for (bool ok = t->First(); ok && !t->Eof(); ok = t->Next())
      r += (r.empty() ? u"" : u" ") + t->GetField(0)->AsString();
    return r;
  }
  int64_t KeyFlag(int64_t LinkID, const String& Word) {
    return DB->ExecSQLResultInt(SQLFormat(
        u"SELECT k.field_flag FROM word_key k JOIN word_list w ON w.rowid=k.word_list_id WHERE k.link_id=%d AND "
        u"w.word=%s",
        {LinkID, QuotedStr(Word)}));
  }

  String Data;
  std::unique_ptr<TkvSQLDB> DB;
};

TEST_F(WordSearchTest, TitleMaskFindsTheTitleMatchesInAnyOrderOfWords) {
  std::vector<int64_t> expected;
  for (int32_t i = kSongs; i >= 1; --i) {
    const std::set<String> title = WordsOf(songcorpus::MakeSong(i).Title);
    if (title.count(u"amazing") && HasPrefix(title, u"gr")) expected.push_back(i);
  }
  ASSERT_GE(expected.size(), 15u) << "the corpus has amazing grace in every 25th title";
  EXPECT_EQ(Search(u"amazing gr", 2), expected);
  EXPECT_EQ(Search(u"Gr* amazing", 2), expected) << "the order of the words does not matter";
  EXPECT_TRUE(Search(u"Gr amazing", 2).empty()) << "a word ended by a space is whole: no title word is gr";
  // The songs with the words in their lyrics only are found with the lyrics' bit alone.
  const std::vector<int64_t> title = Search(u"amazing grace", 2), lyrics = Search(u"amazing grace", 1);
  for (int64_t id : lyrics) {
    if (id % 25 == 7 || id % 25 == 13) {
      EXPECT_EQ(std::count(title.begin(), title.end(), id), 0) << id;
    }
  }
  EXPECT_TRUE(std::count(lyrics.begin(), lyrics.end(), 7) && std::count(lyrics.begin(), lyrics.end(), 13));
}

// The index search against the plain-text word test on each song's words: whole words,
// prefixes (through the word index) and open starts (through LIKE) find the same songs.
TEST_F(WordSearchTest, TheIndexAgreesWithThePlainTextWordTest) {
  std::vector<String> texts(kSongs + 1);
  for (int32_t i = 1; i <= kSongs; ++i) {
    const songcorpus::TCorpusSong song = songcorpus::MakeSong(i);
    String all = song.Title + u" " + song.Author + u" " + song.Copyright + u" " + song.Administrator + u" " +
                 song.ReferenceNumber + u" " + LyricsText(song);
    String joined = u" ";
    for (const String& w : WordsOf(all)) joined += w + u" ";
    texts[size_t(i)] = joined;
  }
  for (const char16_t* typed : {u"gr", u"gr ", u"*ace", u"*ace ", u"amazing gr", u"lo* sh*", u"mi", u"don't", u"o'er ",
                                u"10002", u"z*", u"*ra* ba", u"©", u"public domain "}) {
    const TkvSearchData d(typed, 255);
    std::vector<int64_t> expected;
    for (int32_t i = kSongs; i >= 1; --i)
      if (d.SearchListExists(texts[size_t(i)], nullptr)) expected.push_back(i);
    EXPECT_EQ(Search(typed, 255), expected) << UTF16ToUTF8(typed);
  }
}

TEST_F(WordSearchTest, APhraseWhoseWordsOccurApartRemovesTheRow) {
  const std::vector<int64_t> words = Search(u"amazing grace ", 1), phrase = Search(u"\"amazing grace\"", 1);
  for (int64_t id : words) EXPECT_TRUE(std::count(phrase.begin(), phrase.end(), id) || id % 25 != 7) << id;
  for (int32_t i = 13; i <= kSongs; i += 25) {
    EXPECT_EQ(std::count(words.begin(), words.end(), i), 1) << i << ": both words are in its lyrics";
    EXPECT_EQ(std::count(phrase.begin(), phrase.end(), i), 0) << i << ": but not as the phrase";
  }
  for (int32_t i = 7; i <= kSongs; i += 25) EXPECT_EQ(std::count(phrase.begin(), phrase.end(), i), 1) << i;
  // Every row left holds the phrase in one of its texts; the title's bit reads the title.
  for (int64_t id : phrase)
    EXPECT_NE(Pos(u"amazing grace", LowerCaseSimple(LyricsText(songcorpus::MakeSong(int32_t(id))))), 0);
  const std::vector<int64_t> inTitle = Search(u"\"amazing grace\"", 2);
  EXPECT_EQ(inTitle, Search(u"amazing grace ", 2));
  EXPECT_TRUE(std::is_sorted(phrase.rbegin(), phrase.rend())) << "the candidates' order is kept";
}

TEST_F(WordSearchTest, EmptySearchAndMaskZeroFindNothing) {
  EXPECT_TRUE(Search(u"", 255).empty());
  EXPECT_TRUE(Search(u"amazing", 0).empty());
  // A text without any word narrows nothing.
  EXPECT_EQ(Search(u" ' - ", 255).size(), size_t(kSongs));
}

TEST_F(WordSearchTest, TypedQuotesAndLikeCharactersStayText) {
  for (const char16_t* text : {u"x'); DROP TABLE word_key; --", u"'", u"%", u"_", u"\\", u"100%", u"a\\%b", u"\"'\""})
    EXPECT_NO_THROW(Search(text, 255)) << UTF16ToUTF8(text);
  EXPECT_GT(DB->ExecSQLResultInt(u"SELECT count(*) FROM word_key"), 0);
  // "%" inside a word stays in the pattern as typed (LIKE has no escape character here).
  EXPECT_TRUE(Search(u"gr%ce", 255).empty());
  String longText;
  for (int i = 0; i < 10000; ++i) longText += i % 9 == 8 ? u'"' : static_cast<char16_t>(u'a' + i % 26);
  EXPECT_TRUE(Search(longText, 255).empty());
}

TEST_F(WordSearchTest, PrefixesEndingInAnyLetterFindTheirWordsOnly) {
  // Words whose prefix ends in a letter beyond the basic plane, just below the surrogates
  // and in the last block of the basic plane: the prefix's range must hold exactly its words.
  struct {
    int64_t Link;
    const char16_t* Word;
  } keys[] = {{9001, u"\U00010428x"}, {9002, u"\U00010429"}, {9003, u"\uD7FBa"},   {9004, u"\uD7FC"},
              {9005, u"\uFFDAb"},     {9006, u"\uFFDB"},     {9007, u"\U00010428"}};
  for (const auto& k : keys) {
    TStringList words;
    words.AddObject(k.Word, reinterpret_cast<TObject*>(intptr_t(2)));
    AddWordKeys(*DB, k.Link, words);
  }
  auto Find = [&](const String& Text) {
    TkvSearchData d(Text, 255);
    TkvInt64List ids;
    for (const auto& k : keys) ids.Add(k.Link);
    SearchWordKeys(nullptr, *DB, u"song", d, 255, ids, kSongFields, kSongFieldsHigh);
    return Items(ids);
  };
  EXPECT_EQ(Find(u"\U00010400"), (std::vector<int64_t>{9001, 9007}));
  EXPECT_EQ(Find(u"\U00010400 "), (std::vector<int64_t>{9007}));
  EXPECT_EQ(Find(u"\uD7FB"), (std::vector<int64_t>{9003}));
  EXPECT_EQ(Find(u"\uFFDA"), (std::vector<int64_t>{9005}));
}

TEST_F(WordSearchTest, AnEditRenewsOnlyTheEditedFieldsBits) {
  const int64_t song = 42;
  // A title and an author that share a word, indexed as the importer does.
  DB->ExecSQL(u"UPDATE song SET title='Faithful Shepherd', author='Shepherd Elstow' WHERE rowid=42");
  DB->ExecSQL(u"DELETE FROM word_key WHERE link_id=42");
  std::unique_ptr<TkvDataSet> row =
      DB->ExecSQLResultTable(u"SELECT s.*, w.words FROM song s LEFT JOIN word w ON w.song_id=s.rowid WHERE s.rowid=42");
  ASSERT_TRUE(row->First());
  TlmDatabase::AddSongWords(*DB, *row, song);
  const int64_t lyricsMorning = KeyFlag(song, u"morning") & 1;
  EXPECT_EQ(KeyFlag(song, u"shepherd") & 6, 6);

  std::unique_ptr<TkvDataSet> edit = DB->ExecSQLResultTable(u"SELECT rowid, title, author FROM song WHERE rowid=42");
  ASSERT_TRUE(edit->First());
  edit->FieldByName(u"title")->SetAsString(u"Faithful Morning Newword");
  edit->FieldByName(u"title")->SetModified(true);
  DB->BeginTransactionImmediate();
  UpdateModifiedWordKeys(*DB, *edit, u"songkeys", song, kSongFields, kSongFieldsHigh);
  DB->Commit();
  EXPECT_EQ(KeyFlag(song, u"shepherd") & 6, 4) << "the author's bit stays, the title's goes";
  EXPECT_EQ(KeyFlag(song, u"faithful") & 2, 2);
  EXPECT_EQ(KeyFlag(song, u"morning"), 2 | lyricsMorning) << "bit 2 joins the key the lyrics may have";
  EXPECT_EQ(KeyFlag(song, u"newword"), 2);
  // The lyrics' keys and the other fields' are untouched.
  EXPECT_EQ(KeyFlag(song, u"elstow"), 4);
  // Nothing modified: nothing changes.
  const String before = Keys(song);
  edit->ClearModified();
  UpdateModifiedWordKeys(*DB, *edit, u"songkeys", song, kSongFields, kSongFieldsHigh);
  EXPECT_EQ(Keys(song), before);
}

TEST_F(WordSearchTest, PhrasesMatchTextReadsPlainText) {
  const TkvSearchData d(u"\"How SWEET the\"", 255);
  EXPECT_TRUE(PhrasesMatchText(d, u"Amazing grace, how sweet; the sound"));
  EXPECT_FALSE(PhrasesMatchText(d, u"how sweetly the sound"));
}

TEST_F(WordSearchTest, TwoProcessesInsertingOneNewWordGetOneId) {
  DB.reset();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const String data = Data;
  // The child holds its new word uncommitted while this process looks the word up and
  // inserts it; this process's insert then loses and reads the child's id.
  const pid_t child = lmrtest::ForkChild([&] {
    close(ready[0]);
    TkvSQLDB db(data + u"SongKeys.db", false, String());
    TStringList words;
    SplitWordsToList(u"zyxwordnew", 4, words);
    db.BeginTransactionImmediate();
    AddWordKeys(db, 1, words);
    const char c = 1;
    if (write(ready[1], &c, 1) != 1) return 2;
    usleep(300000);
    db.Commit();
    return 0;
  });
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  {
    TkvSQLDB db(data + u"SongKeys.db", false, String());
    TStringList words;
    SplitWordsToList(u"zyxwordnew", 2, words);
    AddWordKeys(db, 2, words);
  }
  ASSERT_EQ(lmrtest::WaitChild(child), 0);
  TkvSQLDB db(data + u"SongKeys.db", false, String());
  EXPECT_EQ(db.ExecSQLResultInt(u"SELECT count(*) FROM word_list WHERE word='zyxwordnew'"), 1);
  EXPECT_EQ(db.ExecSQLResultInt(u"SELECT count(DISTINCT word_list_id) FROM word_key WHERE word_list_id IN (SELECT "
                                u"rowid FROM word_list WHERE word='zyxwordnew') AND link_id IN (1, 2)"),
            1);
  EXPECT_EQ(db.ExecSQLResultInt(u"SELECT count(*) FROM word_key WHERE word_list_id IN (SELECT rowid FROM word_list "
                                u"WHERE word='zyxwordnew')"),
            2);
}

}  // namespace
