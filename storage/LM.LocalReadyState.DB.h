// The per-computer ready state of library items in Presentations.db: the table
// local_ready_state, which records where the work an item needs failed on one computer.
#pragma once

class TStringList;

class TlmLocalReadyStateDB {
 public:
  TlmLocalReadyStateDB() = delete;
  // Appends the CREATE TABLE of local_ready_state and its two indexes, one clause a line.
  static void BuildSQL(TStringList& List);
};

// The module's start-up step: registers BuildSQL with the library databases, which
// append it to the schema of Presentations.db. Called once at start (and by the tests).
void InitLocalReadyStateDB() noexcept;
