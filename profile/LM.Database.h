// The library databases of a profile's data folder: their file names and schemas, creating
// a database file, opening the databases one kind of library item needs as one connection
// with the others attached, the folder's locale file and collation, and a song's search
// words. All connections are TkvSQLDB (SQLite).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "KV.SQLDB.h"
#include "System.h"

class TStringList;
class TkvDataSet;

// The kinds of presentation. Declared here because the data layer sits below the
// presentation model, which uses the same type.
enum TkvPresentationType : uint8_t {
  ptNone,
  ptVideo,
  ptImage,
  ptFeed,
  ptDVD,
  ptAudio,
  ptSong,
  ptScripture,
  ptPresentation,
  ptWeb,
  ptPowerPoint,
  ptTheme,
  ptPresentationTheme,
  ptSongTheme,
  ptScriptureTheme,
  ptFoldBack,
  ptNursery,
  ptMessage
};

// Statements that modules of higher layers add to a library schema. Each module
// registers its builder at start (InitPresentationsFile, InitLocalReadyStateDB,
// InitDevicesDB); a database whose schema needs a builder that is not registered cannot
// be created.
enum class TlmSchemaAddition : uint8_t {
  PresentationPackage,  // the whole of PresentationLayouts.db
  LocalReadyState,      // appended to Presentations.db
  DeviceTables          // appended to Media.db
};
using TlmBuildSQLMethod = void (*)(TStringList& SQL);

class TlmDatabase {
 public:
  TlmDatabase() = delete;

  static constexpr int32_t DBCount = 15;
  // "Songs.db" (0) to "Computers.db" (14); empty outside that range.
  static String DBFileName(int32_t DBIndex);
  // The file name without extension in lower case ("songs", "presentationlayouts").
  static String DBAttachName(int32_t DBIndex);

  static void RegisterBuildSQLMethod(TlmSchemaAddition Addition, TlmBuildSQLMethod Method) noexcept;

  // Appends the schema of library database DBIndex, one clause a line, before the
  // collation fix (nothing outside 0 to 14). Raises EInvalidOperation when a builder of
  // another module that the schema needs is not registered.
  static void BuildDBSQL(int32_t DBIndex, TStringList& SQL);

  // Creates library database DBIndex as FileName (an existing file is replaced) with the
  // collation of LocaleName. Never raises: false when anything failed (a partly built
  // file stays). An index outside 0 to 14 gives an empty database and true.
  static bool CreateDB(int32_t DBIndex, const String& FileName, const String& LocaleName);

  // The ten settings databases of a profile's options data folder.
  static constexpr int32_t ProfileDBCount = 10;
  // "Live.Settings.db" (0) to "AltOutNursery.Settings.db" (9); empty outside that range.
  static String ProfileDBFileName(int32_t DBIndex);
  // Creates settings database DBIndex as FileName (an existing file is replaced): 0 to 4
  // a global-theme presentation database, 5 Alerts.db, 6 ServiceIntervals.db, any other
  // index an empty database. Never raises: false when anything failed.
  static bool CreateProfileDB(int32_t DBIndex, const String& FileName);
  // Writes the global theme of settings database DBIndex (0 to 4) as FileName, replacing it;
  // raises on failure. The presentations loader registers it at start.
  using TlmProfileThemeWriter = void (*)(int32_t DBIndex, const String& FileName);
  static void RegisterProfileThemeWriter(TlmProfileThemeWriter Writer) noexcept;
  // Settings database DBIndex (0 to 4) as FileName holding its global theme, through the
  // registered writer; without one an empty theme database (CreateThemeDB). Never raises:
  // false when anything failed.
  static bool CreateProfileThemeDB(int32_t DBIndex, const String& FileName);
  // An empty presentation database (the package schema) with its version row "8.0.7.0",
  // "6.5.1.0"; its folder is created. Never raises: false when anything failed.
  static bool CreateThemeDB(const String& FileName);
  // The schema text with every "NOCASE", in any case, replaced by "UTF8_U_CI".
  static String FixCollate(const String& SQL);

  // The folder's "locale.dat". ReadLocaleFile adds a delimiter to DataPath when missing;
  // without the file it answers false with an empty name and the display name "root".
  static bool ReadLocaleFile(const String& DataPath, String& LocaleName, String& LocaleDisplayName);
  // The folder's locale name, empty when none can be read.
  static String GetLocaleName(const String& DataPath);
  // Writes the one locale line and CR LF to DataPath + "locale.dat", replacing the file.
  static void WriteLocaleFile(const String& DataPath, const String& LocaleName, const String& LocaleDisplayName);

  // Re-applies the folder's locale to each library database found in DataPath. Runs with
  // the journal off, so a crash can leave a file damaged: use it only on a work folder
  // that is moved into place afterwards (the conversion's temporary folder), never on the
  // live data folder.
  static void ResetCustomCollationIndexes(const String& DataPath);

  // Opens the listed databases of DataPath (a path ending in a delimiter) that exist: the
  // one with the lowest index as main database with the folder's locale, the others
  // attached under their attach names. The connection's DBFileName is then the path of
  // the first listed database. nullptr when no listed file exists. Open and ATTACH
  // failures raise ESQLException.
  static std::unique_ptr<TkvSQLDB> OpenFileTypeDB(const String& DataPath, const std::vector<int32_t>& FileTypes);
  // Opens the databases of a kind of library item (with WantExtras also the others its
  // lists join), registers the item table for revision updates and gives its qualified
  // name ("main.song", "themes.file_item") and key field. Raises ESQLException when no
  // database file of the set exists.
  static std::unique_ptr<TkvSQLDB> OpenFileTypeDB(const String& DataPath, TkvPresentationType FileType,
                                                  String* TableName = nullptr, String* FieldName = nullptr,
                                                  bool WantExtras = false);
  static std::unique_ptr<TkvSQLDB> OpenFileTypeDB(const String& DataPath, TkvPresentationType FileType,
                                                  String& TableName, String& FieldName, bool WantExtras = false) {
    return OpenFileTypeDB(DataPath, FileType, &TableName, &FieldName, WantExtras);
  }
  // The database indexes that OpenFileTypeDB opens for a kind, the item table's first.
  static std::vector<int32_t> FileTypeDBIndexes(TkvPresentationType FileType, bool WantExtras);

  // Opens a presentation-layout database file (no locale) with Media.db and
  // Presentations.db of DataPath attached as "Media" and "Presentations" when they exist.
  static std::unique_ptr<TkvSQLDB> OpenPresentationLayout(const String& FileName, const String& DataPath);

  // Writes the search words of one song (title 2, author 4, copyright 8, administrator 64,
  // reference_number 128, and description 16, tags 32 and the words of the rich-text lyrics
  // "words" 1 when the data set has them) as its word keys.
  static void AddSongWords(TkvSQLBase& DB, TkvDataSet& SongDataSet, int64_t SongID);

  // Deletes a collection with every collection below it, at any depth (the delete
  // trigger of the schema removes only the direct children). Runs in the caller's
  // transaction when one is open, else in one of its own.
  static void DeleteCollection(TkvSQLBase& DB, int64_t CollectionID, const String& Prefix = String());
};
