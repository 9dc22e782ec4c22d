/*
 * Keeps the song history log by building SQL text and running it on connections opened per call.
 * AddAction and UpdateSongData both end in WriteAction, which finds or creates the song row and
 * hangs an action row on it inside one transaction. Reporting takes two steps:
 * GetUnreportedActivity selects a provider's open uses, then UpdateActivityReported either stamps
 * them with a send time or puts an error on their songs, which keeps those songs out of the next
 * selection. Failures while logging are swallowed, whereas the two reporting methods throw.
 * GetSongActivityReportSQL runs nothing and hands back the query text.
 */
#include "LM.SongActivity.h"

#include "KV.DataSet.h"
#include "KV.SQLBase.h"
#include "KV.SQLDB.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.PresentationsLoader.h"
#include "System.DateUtils.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

// Indexes of the profile's library databases.
constexpr int32_t cSongsDB = 0;
constexpr int32_t cPresentationLayoutsDB = 11;
constexpr int32_t cSongHistoryDB = 12;

String DataPathOf(const TlmFileMgr& FileMgr) { return IncludeTrailingPathDelimiter(FileMgr.DataPath()); }

// The members of Actions by number, ascending, separated by ", ".
String ActionList(TkvSongActionTypes Actions) {
  // {saProject, saCopy} gives "0, 2". A new action type has to join the loop's list or it drops
  // out of the filters. Callers test for an empty set first, because an empty set means all types
  // while "IN ()" would match none.
  String R;
  for (TkvSongActionType A : {saCopy, saPrint, saProject}) {
    if (!Actions.Contains(A)) continue;
    if (!R.empty()) R += u", ";
    R += IntToStr(int32_t(A));
  }
  return R;
}

// The references as SQL literals, one a line, with lines of "," between them.
void AddReferences(std::vector<String>& Lines, const std::vector<String>& References) {
  // Two references 123 and 456 become the lines '123' and , and '456'. An empty list adds nothing
  // and leaves "IN ()", which SQLite accepts and which matches no row.
  for (size_t I = 0; I < References.size(); ++I) {
    if (I > 0) Lines.push_back(u",");
    Lines.push_back(QuotedStr(References[I]));
  }
}

String JoinLines(const std::vector<String>& Lines) {
  // The line break after each piece also separates the words of neighbouring lines, so the pieces
  // need no blanks at their ends.
  String R;
  for (const String& L : Lines) R += L + u"\r\n";
  return R;
}

}  // namespace

TkvSongActivity& GetSongActivity() {
  static TkvSongActivity Activity;
  return Activity;
}

void TkvSongActivity::AddAction(TlmFileMgr& FileMgr, const TkvSongData& SongData, TkvSongActionType Action) {
  WriteAction(FileMgr, SongData, Action, false);
}

void TkvSongActivity::AddAction(const TkvSongData& SongData, TkvSongActionType Action) {
  if (TlmFileMgr* FileMgr = GetFileMgr()) AddAction(*FileMgr, SongData, Action);
}

void TkvSongActivity::UpdateSongData(TlmFileMgr& FileMgr, const TkvSongData& SongData) {
  // The action type has no effect here: with UpdateOnly set, WriteAction returns before it inserts
  // an action row.
  WriteAction(FileMgr, SongData, saCopy, true);
}

void TkvSongActivity::UpdateSongData(const TkvSongData& SongData) {
  if (TlmFileMgr* FileMgr = GetFileMgr()) UpdateSongData(*FileMgr, SongData);
}

void TkvSongActivity::WriteAction(TlmFileMgr& FileMgr, const TkvSongData& SongData, TkvSongActionType Action,
                                  bool UpdateOnly) {
  try {
    // A missing file is not made here: the profile's databases are created together.
    std::unique_ptr<TkvSQLDB> DB = TlmDatabase::OpenFileTypeDB(DataPathOf(FileMgr), {cSongHistoryDB});
    if (!DB) return;
    // Taking the write lock before the lookup keeps two writers from both finding the song missing
    // and both inserting it.
    DB->BeginTransactionImmediate();
    try {
      std::unique_ptr<TkvDataSet> Song = DB->ExecSQLResultTable(
          SQLFormat(u"SELECT * FROM song WHERE song_uid=%s LIMIT 1", {QuotedStr(SongData.GlobalUID)}));
      const bool NewRow = Song->Empty();
      if (NewRow) {
        if (UpdateOnly) {
          DB->Rollback();
          return;
        }
        // The empty record lets the field assignments below serve a new song and a logged one
        // alike.
        Song->AddRecord();
      }
      TkvField* Reference = Song->FieldByName(u"reference_number");
      TkvField* Provider = Song->FieldByName(u"provider_id");
      // Compared before the new values are assigned, since afterwards both sides would be equal. A
      // changed reference or provider clears the old error, so that GetUnreportedActivity can pick
      // the song up again once the row is written.
      if (Reference->AsString() != SongData.ReferenceNumber || Provider->AsInteger() != SongData.ProviderID)
        Song->FieldByName(u"provider_error")->SetAsInteger(0);
      Song->FieldByName(u"song_uid")->SetAsString(SongData.GlobalUID);
      Song->FieldByName(u"title")->SetAsString(SongData.Title);
      Song->FieldByName(u"author")->SetAsString(SongData.Author);
      Song->FieldByName(u"copyright")->SetAsString(SongData.Copyright);
      Song->FieldByName(u"administrator")->SetAsString(SongData.Administrator);
      Reference->SetAsString(SongData.ReferenceNumber);
      Provider->SetAsInteger(SongData.ProviderID);
      int64_t SongID;
      if (NewRow) {
        DB->Insert(*Song, u"song", u"rowid");
        // Read before the action row is inserted, because that insert replaces the connection's
        // last row id.
        SongID = DB->GetLastInsertRowID();
      } else {
        // A print or a live use leaves a logged song's row as it was.
        if (UpdateOnly || Action == saCopy) DB->Update(*Song, u"song", u"rowid");
        if (UpdateOnly) {
          DB->Commit();
          return;
        }
        SongID = Song->FieldByName(u"rowid")->AsInt64();
      }
      DB->ExecSQL(SQLFormat(u"INSERT INTO action (song_id, date, action_type) VALUES (%d, %d, %d)",
                            {SongID, DateTimeToSQLTimeUTC(Now()), int32_t(Action)}));
      DB->Commit();
    } catch (...) {
      // This handler only undoes the transaction; the rethrow ends in the outer handler, which
      // drops the exception.
      DB->Rollback();
      throw;
    }
  } catch (...) {
    // The log never stops what it records.
  }
}

std::unique_ptr<TkvDataSet> TkvSongActivity::GetUnreportedActivity(TlmFileMgr& FileMgr, int32_t ProviderID,
                                                                   int64_t MinTime, TkvSongActionTypes Actions,
                                                                   int32_t Limit) {
  // The conditions on song columns also discard actions whose song row is gone, as the join gives
  // them NULL there. A provider_error of NULL counts as no error, because WriteAction does not set
  // the field for every new row. With provider 2, print and live uses and a limit of 50, the text
  // ends in "IN (-1, 2) AND LENGTH(song.reference_number) > 0 AND action_type IN (1, 2) LIMIT 50".
  String SQL =
      u"SELECT action.rowid, action.date, song.reference_number FROM action LEFT JOIN song ON "
      u"song.rowid=action.song_id WHERE action.date >= " +
      IntToStr(MinTime) + u" AND action.transmit_date IS NULL" +
      u" AND (song.provider_error=0 OR song.provider_error IS NULL)" + u" AND song.provider_id IN (-1, " +
      IntToStr(ProviderID) + u")" + u" AND LENGTH(song.reference_number) > 0";
  if (!Actions.Empty()) SQL += u" AND action_type IN (" + ActionList(Actions) + u")";
  // Zero is a real limit and gives no rows; a negative value leaves the clause out.
  if (Limit >= 0) SQL += u" LIMIT " + IntToStr(Limit);
  std::unique_ptr<TkvSQLDB> DB = TlmDatabase::OpenFileTypeDB(DataPathOf(FileMgr), {cSongHistoryDB});
  if (!DB) throw ESQLException(u"Cannot open " + DataPathOf(FileMgr) + TlmDatabase::DBFileName(cSongHistoryDB));
  return DB->ExecSQLResultTable(SQL);
}

void TkvSongActivity::UpdateActivityReported(TlmFileMgr& FileMgr, int32_t ProviderID,
                                             const std::vector<String>& SongReferences, TDateTime ADate,
                                             TkvSongActionTypes Actions, int32_t Error) {
  const String ID = IntToStr(ProviderID);
  const int64_t From = DateTimeToSQLTime(ADate);
  // One unit short of the same time on the next day, so that the windows of two successive days
  // share no value. ADate is not cut to midnight here: a time of day in it moves the whole window.
  const int64_t To = DateTimeToSQLTime(ADate + 1) - 1;
  std::vector<String> L;
  auto References = [&] { AddReferences(L, SongReferences); };
  if (Error == 0) {
    L.push_back(u"UPDATE songhistory.action");
    L.push_back(u"SET transmit_date=" + IntToStr(DateTimeToSQLTime(Now())));
    L.push_back(u"WHERE");
    String Day;
    if (!Actions.Empty()) Day = u"action_type IN (" + ActionList(Actions) + u") AND ";
    L.push_back(Day + u"date>=" + IntToStr(From) + u" AND date<=" + IntToStr(To));
    // Uses that were already stamped keep the time of their first report when the same day is
    // marked again.
    L.push_back(u"AND transmit_date IS NULL");
    L.push_back(u"AND song_id IN");
    L.push_back(u"(SELECT rowid FROM songhistory.song");
    L.push_back(u"WHERE reference_number IN (");
    References();
    L.push_back(u") AND provider_id IN (-1, " + ID + u")");
    L.push_back(u");");

    L.push_back(u"UPDATE songhistory.song SET provider_error=0, provider_id=" + ID);
    L.push_back(u"WHERE reference_number IN (");
    References();
    L.push_back(u") AND provider_id IN (-1, " + ID + u");");

    L.push_back(u"UPDATE song");
    L.push_back(u"SET provider_id=" + ID);
    L.push_back(u"WHERE provider_id=-1 AND song_uid IN");
    L.push_back(u"(SELECT song_uid FROM song WHERE provider_id=" + ID);
    L.push_back(u"AND reference_number IN (");
    References();
    L.push_back(u"));");

    L.push_back(u"UPDATE presentationlayouts.presentation");
    L.push_back(u"SET provider_id=" + ID);
    L.push_back(u"WHERE provider_id=-1 AND presentation_uid IN");
    L.push_back(u"(SELECT song_item_uid FROM song WHERE provider_id=" + ID);
    L.push_back(u"AND reference_number IN (");
    References();
    L.push_back(u"));");
  } else {
    // The action rows stay untouched, so these uses still count as not sent; the error on the song
    // is what holds them back. This statement has to precede the next one, which turns provider -1
    // into 0 and would hide those songs from it.
    L.push_back(u"UPDATE songhistory.song SET provider_error=" + IntToStr(Error));
    L.push_back(u"WHERE reference_number IN (");
    References();
    L.push_back(u") AND provider_id IN (-1, " + ID + u");");

    L.push_back(u"UPDATE songhistory.song SET provider_id=0");
    L.push_back(u"WHERE reference_number IN (");
    References();
    L.push_back(u") AND provider_id=-1;");

    // The layouts first: they are found through the library songs that are still
    // unassigned, which the statement after them assigns to no provider.
    L.push_back(u"UPDATE presentationlayouts.presentation");
    L.push_back(u"SET provider_id=0");
    L.push_back(u"WHERE provider_id=-1 AND presentation_uid IN");
    L.push_back(u"(SELECT song_item_uid FROM song WHERE provider_id=-1");
    L.push_back(u"AND reference_number IN (");
    References();
    L.push_back(u"));");

    L.push_back(u"UPDATE song");
    L.push_back(u"SET provider_id=0");
    L.push_back(u"WHERE provider_id=-1 AND song_uid IN");
    L.push_back(u"(SELECT song_uid FROM song WHERE provider_id=-1");
    L.push_back(u"AND reference_number IN (");
    References();
    L.push_back(u"));");
  }
  // The script names tables of all three databases, the history and the layouts by their schema
  // prefixes, so one connection has to open them together.
  std::unique_ptr<TkvSQLDB> DB =
      TlmDatabase::OpenFileTypeDB(DataPathOf(FileMgr), {cSongsDB, cSongHistoryDB, cPresentationLayoutsDB});
  if (!DB) throw ESQLException(u"Cannot open the song databases of " + DataPathOf(FileMgr));
  DB->ExecSQL(JoinLines(L));
}

String TkvSongActivity::GetSongActivityReportSQL(TkvReportStyle ReportStyle, const std::vector<int32_t>& ReportingIDs,
                                                 TDateTime FromDate, TDateTime ToDate) {
  // The two %d are filled by SQLFormat at the end, after all clauses are appended, so no appended
  // clause may contain a percent sign of its own.
  String SQL =
      u"SELECT song.rowid, song.title, song.author, song.reference_number, song.provider_id, song.provider_error, "
      u"action.action_type FROM action LEFT JOIN song ON song.rowid=action.song_id WHERE action.date >= %d AND "
      u"action.date <= %d ";
  switch (ReportStyle) {
    case rsAutoReported: SQL += u" AND (action.transmit_date IS NOT NULL OR song.provider_error!=0) "; break;
    case rsManual:
      SQL += u" AND action.transmit_date IS NULL ";
      if (!ReportingIDs.empty()) {
        // Providers 1 and 2 give "NOT IN (1, 2)": their songs are left out of the manual list.
        // With no providers the clause is dropped and all unsent uses are listed.
        SQL += u" AND song.provider_id NOT IN (";
        for (size_t I = 0; I < ReportingIDs.size(); ++I) SQL += (I ? u", " : u"") + IntToStr(ReportingIDs[I]);
        SQL += u") ";
      }
      break;
    case rsAll: break;
  }
  // The row id keeps the uses of one song together when different songs share a title.
  SQL += u" ORDER BY song.title, song.rowid";
  // WriteAction stores its dates through the same UTC conversion, so the bounds compare directly
  // with them.
  return SQLFormat(SQL, {DateTimeToSQLTimeUTC(FromDate), DateTimeToSQLTimeUTC(ToDate)});
}
