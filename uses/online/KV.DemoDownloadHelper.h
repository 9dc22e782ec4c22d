// The demo-content package's status per profile (table "package" of "Packages.db") and
// the check of demo songs carried over from older libraries. The download and install
// run of the demo data window joins this class with the online content.
#pragma once

#include <cstdint>

#include "System.h"

class TkvDataSet;
class TkvInt64List;

enum TkvDemoDownloadHelperStatus : uint8_t {
  ddhsFirstCheck = 0,  // no row: the profile was never asked
  ddhsInstalled = 1,
  ddhsNotInstalled = 2,  // declined or removed
  ddhsRemindMe = 3,      // ask again later
  ddhsInProgress = 4     // an install or removal started and did not finish
};

class TkvDemoDownloadHelper {
 public:
  // Stores the status of PackageID in DataPath's "Packages.db": ddhsFirstCheck deletes the
  // row, any other status replaces it with RemindDate in the stored time form.
  static void SetStatus(const String& DataPath, TkvDemoDownloadHelperStatus Status, TDateTime RemindDate,
                        int64_t PackageID);

  // For one song row of an older library (DataSet, current record) and its word row
  // (DataSetWords): a song with a positive vendor id loses it when it has a presentation
  // of its own or no longer matches the demo content it came from (its global id differs
  // from the one the content gives). A vendor id that stays is added once to
  // InstalledPackages. True when the vendor id was cleared.
  static bool FixOldSongs(TkvDataSet& DataSet, TkvDataSet& DataSetWords, TkvInt64List& InstalledPackages);

  // The global id the demo content gives a song: "CCLI-" + the reference number, or
  // without one "PCI-" + the lower-case SHA-1 of the fields and words run together.
  static String DemoSongGlobalUID(const String& Title, const String& Author, const String& Copyright,
                                  const String& Administrator, const String& ReferenceNumber, int64_t VendorID,
                                  const String& Words);
};
