// The song activity log: every use of a song (copied into the library, printed, shown live)
// in the profile's "SongHistory.db", the uses not yet reported to a song-usage reporting
// provider, their marking once reported, and the query of the song activity report.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "System.h"

class TkvDataSet;
class TlmFileMgr;
struct TkvSongData;

enum TkvSongActionType : uint8_t {
  saCopy,    // the words were copied into the library: import, new song, song saved
  saPrint,   // printed
  saProject  // shown live
};
using TkvSongActionTypes = TSet<TkvSongActionType>;

enum TkvReportStyle : uint8_t { rsAll, rsManual, rsAutoReported };

// Without state: every call opens its own connection and frees it before it returns.
class TkvSongActivity {
 public:
  // Logs one use in the data folder of FileMgr (without one: the active profile's). Never
  // raises: a failure rolls the transaction back and is dropped, so that a failing log never
  // stops going live, printing or saving.
  void AddAction(TlmFileMgr& FileMgr, const TkvSongData& SongData, TkvSongActionType Action);
  void AddAction(const TkvSongData& SongData, TkvSongActionType Action);
  // Refreshes the stored song row when the song has been logged; writes nothing otherwise.
  // Never raises.
  void UpdateSongData(TlmFileMgr& FileMgr, const TkvSongData& SongData);
  void UpdateSongData(const TkvSongData& SongData);

  // The uses at or after MinTime (the stored time form) not yet reported, of songs with a
  // reference number, without a provider error and of provider -1 or ProviderID, of the
  // types in Actions (empty: all), at most Limit (negative: all): columns rowid, date and
  // reference_number. Database failures raise.
  std::unique_ptr<TkvDataSet> GetUnreportedActivity(TlmFileMgr& FileMgr, int32_t ProviderID, int64_t MinTime,
                                                    TkvSongActionTypes Actions, int32_t Limit);
  // Marks the uses of the day of ADate (read as UTC) of the songs with these references as
  // reported (Error 0), or records the provider's error on those songs. Database failures
  // raise.
  void UpdateActivityReported(TlmFileMgr& FileMgr, int32_t ProviderID, const std::vector<String>& SongReferences,
                              TDateTime ADate, TkvSongActionTypes Actions, int32_t Error);
  // The query of the song activity report for the local dates FromDate to ToDate.
  String GetSongActivityReportSQL(TkvReportStyle ReportStyle, const std::vector<int32_t>& ReportingIDs,
                                  TDateTime FromDate, TDateTime ToDate);

 private:
  void WriteAction(TlmFileMgr& FileMgr, const TkvSongData& SongData, TkvSongActionType Action, bool UpdateOnly);
};

// The process's instance, made on first use.
TkvSongActivity& GetSongActivity();
