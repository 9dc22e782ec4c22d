// The per-computer ready state of library items in Presentations.db: the table
// local_ready_state, which records where the work an item needs failed on one computer,
// so that a failure on one machine does not mark the item as broken everywhere.
#pragma once
#include <cstdint>

#include "LM.Database.h"
#include "System.h"

class TStringList;
class TkvDataSet;
class TkvSQLBase;

class TlmLocalReadyStateDB {
 public:
  TlmLocalReadyStateDB() = delete;
  // Appends the CREATE TABLE of local_ready_state and its two indexes, one clause a line.
  static void BuildSQL(TStringList& List);

  // The effective state of the library row DataSet is positioned on (its RowID, ready,
  // error_no and pptstate fields) on the computer ComputerRowID. For ptPowerPoint the
  // computer's row wins when its state is not lower than the library row's, and ready then
  // means that state is not 0; every other type takes the library row's ready and error
  // number with state 0, without reading the computer rows. Query errors pass on.
  static void GetReadyFlags(TkvSQLBase& DB, TkvDataSet& DataSet, TkvPresentationType RecType, bool& Ready,
                            int32_t& ErrorNo, int32_t& PPTState, int64_t ComputerRowID);
  // True when the item has a row for the computer.
  static bool LocalEntryExist(TkvSQLBase& DB, int64_t RowID, int64_t ComputerRowID);
  // The condition of ready items whose slide images exist and whose video is still wanted.
  static String SQLWhereWantVideoStr();
  // One statement for the caller's immediate transaction: with an error number, the
  // computer's row (inserted or replaced; the library row stays); without one, the library
  // row of TableName with ready, no error, ErrorMsg, a fresh revision and State (and the
  // presentation id unless it is -1).
  static String SQLAddOrUpdateState(const String& TableName, int64_t RowID, int64_t PresentationID,
                                    int64_t ComputerRowID, int32_t State, bool Ready, int32_t ErrorNo,
                                    const String& ErrorMsg);
  // The state a finished image conversion records: 1 when ready, else 0.
  static int32_t pptStateForImages(bool Ready);
};

// The module's start-up step: registers BuildSQL with the library databases, which
// append it to the schema of Presentations.db. Called once at start (and by the tests).
void InitLocalReadyStateDB() noexcept;
