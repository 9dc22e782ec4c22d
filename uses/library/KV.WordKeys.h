// The word-key index of a library database: each distinct word once in "word_list", and
// per library row the words it holds with the fields they occur in ("word_key").
#pragma once

#include <cstdint>

#include "KV.WordKeysTypes.h"
#include "System.h"

class TkvDataSet;
class TkvInt64List;
class TkvSearchData;
class TkvSQLBase;
class TkvSQLiteDB;
class TkvThread;
class TStrings;

// The rowid of the row of Table whose Column equals Value; when there is none, a row with
// that value is inserted and its rowid returned; when that insert fails (another writer
// inserted the same unique value in between) the rowid is read again. Value is written
// as an SQL string literal; Table and Column are fixed names of the program.
int64_t FindOrInsertRowID(TkvSQLBase& DB, const String& Table, const String& Column, const String& Value);

// Stores the keys of one row: for each word of Words (lower-case, without duplicates,
// each carrying the OR of its field bits as object value) its word_list id, then
// "INSERT OR REPLACE" of the key with the low 8 bits of the bits. A word without an id is
// skipped. Runs inside the caller's transaction when one is open.
void AddWordKeys(TkvSQLBase& DB, int64_t LinkID, const TStrings& Words);

// The same in the keys database attached as KeysDB ("presentationkeys"), for a connection on
// which several keys databases are open; empty: the tables as the connection finds them.
void AddWordKeys(TkvSQLBase& DB, int64_t LinkID, const TStrings& Words, const String& KeysDB);

// Renews the keys of the modified fields of one edited row. For each record of
// WordKeyFlags[0..High] whose field DataSet holds (by Field, else by the part after its
// first ".") and marks modified: the record's bit is cleared from every key of the row,
// and the words of the field's new text join a word list with that bit. The words are
// then stored for the row: a new key with their bits, or their bits OR-ed into the key the
// row has, so that the bits of the row's other fields survive. KeysAlias names the keys
// database ("songkeys"). Runs inside the caller's transaction when one is open.
void UpdateModifiedWordKeys(TkvSQLBase& DB, TkvDataSet& DataSet, const String& KeysAlias, int64_t LinkID,
                            const TkvWordKeyFlags WordKeyFlags[], int32_t High);

// Narrows IDs (the candidate row ids of Table, in their order) to the rows that hold every
// search word of Search in a field of Flags and pass its phrase test in one field text
// (the fields of WordKeyFlags[0..High] that share a bit with Flags). An empty search
// (Search.SearchList nullptr) clears IDs. Stops early when Thread's abort flag is set (the
// caller then discards IDs); Thread may be nullptr.
void SearchWordKeys(const TkvThread* Thread, TkvSQLiteDB& DB, const String& Table, const TkvSearchData& Search,
                    int32_t Flags, TkvInt64List& IDs, const TkvWordKeyFlags WordKeyFlags[], int32_t High);

// The phrase test of Search on a field text: PhrasesExists of the lower-cased
// TkvSearchData::TextToPlainPaddedText of Text.
bool PhrasesMatchText(const TkvSearchData& Search, const String& Text);

// Collection rules

class TkvDataSourceDataBase;

// Whether two field names are equal without regard to case, or their parts after the first
// "." are ("words" equals "word.words").
bool SameFieldName(const String& A, const String& B);

// One "contains" (9) or "does not contain" (10) rule applied to Results through the word index.
// The field bits are those of the first record of WordKeyFlags[0..High] whose Field is the same
// field name as FieldName, all fields (255) when none is. Value1 is parsed as a search text, and
// T is Data.VisibleIDs narrowed with SearchWordKeys to the rows that hold it. "contains":
// Results or T (MatchAll false), Results and T (MatchAll true); "does not contain" the same with
// Data.VisibleIDs minus T. False, with Results unchanged, when the search was aborted.
bool EvaluateWordRule(const TkvThread* Thread, TkvSQLiteDB& DB, const String& Table, const TkvDataSourceDataBase& Data,
                      int32_t Condition, const String& FieldName, const String& Value1, bool MatchAll,
                      TkvInt64List& Results, const TkvWordKeyFlags WordKeyFlags[], int32_t High);

// Fills Results with the rows of Table that satisfy one collection's rules: Details on the
// collection's row (its match_type: 0 All, else Any), Rules its rule rows (field, condition,
// value1, value2). All starts from a copy of Data.VisibleIDs (the candidate rows), Any from
// nothing. Word rules go through EvaluateWordRule, a "media_types" row only records the media
// types, every other rule joins one SQL condition on Table (with the recorded media types, a
// condition on media_type as well), whose rows are then or-ed (Any) or and-ed (All) in. With
// All the evaluation stops once Results is empty. Stops once Thread's abort flag is set (the
// caller then discards Results); Thread may be nullptr.
void EvaluateWordKeyRules(const TkvThread* Thread, TkvSQLiteDB& DB, const String& Table,
                          const TkvDataSourceDataBase& Data, TkvDataSet& Details, TkvDataSet& Rules,
                          TkvInt64List& Results, const TkvWordKeyFlags WordKeyFlags[], int32_t High);
