// The presentation package file: every presentation, theme and schedule package carries
// one SQLite database ("main.db") holding the presentation model as rows. The same schema
// makes the profile's PresentationLayouts.db.
#pragma once

class TStringList;

class TkvPresentationFile {
 public:
  // Appends the 31 CREATE TABLE and then the 35 CREATE INDEX statements of the package
  // schema, one clause a line (text columns that sort are declared COLLATE NOCASE, which
  // the library's collation fix replaces). No version row, no pragmas.
  static void BuildPresentationSQL(TStringList& List);
};

// The module's start-up step: registers BuildPresentationSQL with the library databases
// as the schema of PresentationLayouts.db. Called once at start (and by the tests).
void InitPresentationsFile() noexcept;
