/*
 * Records the status of a demo package in a small database and checks whether an older library's
 * song still matches the demo content. FixOldSongs rebuilds the expected id with DemoSongGlobalUID
 * and compares it with the stored one, then either clears the vendor id or notes the package as
 * installed.
 */
#include "KV.DemoDownloadHelper.h"

#include "KV.DataSet.h"
#include "KV.Int64List.h"
#include "KV.SQLDB.h"
#include "System.Hash.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

void TkvDemoDownloadHelper::SetStatus(const String& DataPath, TkvDemoDownloadHelperStatus Status, TDateTime RemindDate,
                                      int64_t PackageID) {
  TkvSQLDB DB(IncludeTrailingPathDelimiter(DataPath) + u"Packages.db", false, String());
  // The first-check state is the absence of a row, so it is written by deleting; other statuses
  // replace the row with the same rowid.
  if (Status == ddhsFirstCheck)
    DB.ExecSQL(SQLFormat(u"DELETE FROM package WHERE rowid=%d LIMIT 1", {PackageID}));
  else
    DB.ExecSQL(SQLFormat(u"INSERT OR REPLACE INTO package (rowid, status, remind_date) VALUES(%d, %d, %d)",
                         {PackageID, static_cast<int32_t>(Status), DateTimeToSQLTime(RemindDate)}));
}

String TkvDemoDownloadHelper::DemoSongGlobalUID(const String& Title, const String& Author, const String& Copyright,
                                                const String& Administrator, const String& ReferenceNumber,
                                                int64_t VendorID, const String& Words) {
  if (!ReferenceNumber.empty()) return u"CCLI-" + ReferenceNumber;
  // The fields are joined without separators, so their order is part of the id: changing it would
  // make unedited songs fail the comparison in FixOldSongs.
  return u"PCI-" + THashSHA1::GetHashString(Title + Author + Copyright + Administrator + ReferenceNumber +
                                            IntToStr(VendorID) + Words);
}

namespace {
String FieldText(TkvDataSet& DS, const char16_t* Name) {
  // An older table may lack the column; it then reads as empty text.
  TkvField* F = DS.FindField(Name);
  return F ? F->AsString() : String();
}
int64_t FieldInt(TkvDataSet& DS, const char16_t* Name) {
  TkvField* F = DS.FindField(Name);
  return F ? F->AsInt64() : 0;
}
}  // namespace

bool TkvDemoDownloadHelper::FixOldSongs(TkvDataSet& DataSet, TkvDataSet& DataSetWords,
                                        TkvInt64List& InstalledPackages) {
  TkvField* Vendor = DataSet.FindField(u"vendor_id");
  if (!Vendor) return false;
  const int64_t VendorID = Vendor->AsInt64();
  if (VendorID <= 0) return false;
  bool Clear = FieldInt(DataSet, u"presentation_id") > 0;
  if (!Clear) {
    // With reference number "12345" the expected id is "CCLI-12345"; a song stored under any other
    // id loses its vendor.
    const String Expected =
        DemoSongGlobalUID(FieldText(DataSet, u"title"), FieldText(DataSet, u"author"), FieldText(DataSet, u"copyright"),
                          FieldText(DataSet, u"administrator"), FieldText(DataSet, u"reference_number"), VendorID,
                          FieldText(DataSetWords, u"words"));
    Clear = Expected != FieldText(DataSet, u"song_uid");
  }
  if (Clear) {
    // Only the field is set here; posting the record is left to the caller.
    Vendor->SetAsInt64(0);
    return true;
  }
  if (InstalledPackages.IndexOf(VendorID) < 0) InstalledPackages.Add(VendorID);
  return false;
}
