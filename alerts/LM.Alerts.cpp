/*
 * Keeps alert templates in the table alert and turns rows back into TkvAlert records. FRowId
 * decides the path of a save: 0 inserts a row and takes over its id, anything else updates that
 * row. UpdateAlertTemplateInDB runs the name check, the write and the token links in one
 * transaction, so a failure in one of them undoes the others. Loading goes through OrdinalOr and
 * TextOf, which replace NULL or out-of-range fields with usable values.
 */
#include "LM.Alerts.h"

#include <algorithm>
#include <vector>

#include "KV.DataSet.h"
#include "KV.GUID.h"
#include "KV.SQLBase.h"
#include "LM.TokenData.h"
#include "System.SysUtils.h"

namespace {

// A stored ordinal outside its kind reads as Default (a new template's value).
template <typename T>
T OrdinalOr(TkvField* Field, T Last, T Default) {
  if (Field == nullptr || Field->IsNull()) return Default;
  const int64_t V = Field->AsInt64();
  // The range is checked on the 64-bit value before the cast. With end_type 256, casting first
  // would wrap the one-byte enum to 0 (etManual); here 256 is above etTimeToken (2), so the
  // default etDuration is returned.
  return V >= 0 && V <= int64_t(Last) ? T(V) : Default;
}

String TextOf(TkvField* Field) { return Field == nullptr || Field->IsNull() ? String() : Field->AsString(); }

}  // namespace

TkvAlert::TkvAlert(TkvAlertType AlertType, const String& Name) : FAlertType(AlertType), FName(Name) {}

String TkvAlert::GetNextAlertName(TkvSQLBase& DB, TkvAlertType AlertType) {
  const String Base = LoadResString(SAlertDefaultName);
  std::unique_ptr<TkvDataSet> Names = DB.ExecSQLResultTable(
      SQLFormat(u"SELECT name FROM alert WHERE alert_type=%d AND name LIKE '%s%s'", {int32_t(AlertType), Base, u"%"}));
  std::vector<String> Taken;
  for (bool Ok = Names->First(); Ok; Ok = Names->Next()) Taken.push_back(TextOf(Names->GetField(0)));
  String Candidate = Base;
  // Counts up until no taken name matches, ignoring letter case. With "Alert" and "Alert (3)"
  // taken, the first candidate fails and N becomes 2, so "Alert (2)" fills the gap. The loop ends
  // because Taken is finite and each N gives a new name.
  for (int32_t N = 1;
       std::any_of(Taken.begin(), Taken.end(), [&](const String& S) { return SameText(S, Candidate); });) {
    ++N;
    Candidate = Base + u" (" + IntToStr(N) + u")";
  }
  return Candidate;
}

bool TkvAlert::IsValidAlertName(TkvSQLBase& DB, const TkvAlert& Alert) {
  // The template's own row is left out, so saving it under an unchanged name succeeds. An unsaved
  // template has row id 0 and is compared with the stored rows of its type.
  if (DB.ExecSQLResultInt(SQLFormat(u"SELECT count(name) FROM alert WHERE alert_type=%d AND name = %s AND rowid <> %d;",
                                    {int32_t(Alert.FAlertType), QuotedStr(Alert.FName), Alert.FRowId})) != 0)
    return false;
  // The database collation keeps the locale's default strength, which tells letter case
  // apart: a name that differs only in case is found among the type's names.
  std::unique_ptr<TkvDataSet> Names = GetAlertTemplatesFromDB(DB, Alert.FAlertType);
  for (bool Ok = Names->First(); Ok; Ok = Names->Next())
    if (Names->GetField(0)->AsInt64() != Alert.FRowId && AnsiSameText(TextOf(Names->GetField(1)), Alert.FName))
      return false;
  return true;
}

bool TkvAlert::UpdateAlertTemplateInDB(TkvSQLBase& DB, TkvAlert& Alert, TkvTokenData* TokenData) {
  // Opened before the name check so that check and write belong to the same transaction, and
  // outside the try so that a failure to begin does not run Rollback.
  DB.BeginTransactionImmediate();
  const int64_t OldRowId = Alert.FRowId;
  try {
    if (!IsValidAlertName(DB, Alert)) {
      DB.Rollback();
      return false;
    }
    if (Alert.FRowId != 0) {
      DB.ExecSQL(SQLFormat(u"UPDATE alert SET alert_type=%d, name=%s, rtf=%s, display_type=%d, text_alignment=%d, "
                           u"end_type=%d, end_token=%s, repeat_count=%d WHERE rowid=%d;",
                           {int32_t(Alert.FAlertType), QuotedStr(Alert.FName), QuotedStr(Alert.FRTF),
                            int32_t(Alert.FDisplayType), int32_t(Alert.FTextAlignment),
                            int32_t(Alert.FExpirationType), QuotedStr(Alert.FEndToken), Alert.FRepeatCount,
                            Alert.FRowId}));
    } else {
      DB.ExecSQL(SQLFormat(u"INSERT INTO alert (alert_type, name, rtf, display_type, text_alignment, end_type, "
                           u"end_token, repeat_count) VALUES(%d, %s, %s, %d, %d, %d, %s, %d);",
                           {int32_t(Alert.FAlertType), QuotedStr(Alert.FName), QuotedStr(Alert.FRTF),
                            int32_t(Alert.FDisplayType), int32_t(Alert.FTextAlignment),
                            int32_t(Alert.FExpirationType), QuotedStr(Alert.FEndToken), Alert.FRepeatCount}));
      // Read before the link rows are inserted: those inserts would change the last row id, and
      // they need this one as alert_id.
      Alert.FRowId = DB.GetLastInsertRowID();
    }
    // Without TokenData the stored links stay as they are, even when the text has changed.
    if (TokenData != nullptr) {
      DB.ExecSQL(SQLFormat(u"DELETE FROM alert_token_link WHERE alert_id=%d", {Alert.FRowId}));
      // The stored tokens the text uses, each once, in ascending order.
      std::vector<int64_t> Ids;
      TkvTokenDictionary& Tokens = TokenData->LockData();
      try {
        const String UID = GetGlobalGUID()->GetSeqUID();
        // The text is loaded under a fresh UID, and the tokens whose ResourceList then holds that
        // UID are the ones it uses. The loop below takes the mark off again, so the shared
        // dictionary keeps no trace of this pass.
        TokenData->LoadFromRTF(UID, Alert.FRTF, nullptr);
        for (auto& Entry : Tokens) {
          TkvTokenItem& Item = *Entry.second;
          if (!Item.ResourceList) continue;
          const int32_t I = Item.ResourceList->IndexOf(UID);
          if (I < 0) continue;
          // Taken off before the RowID test, since tokens that are not stored carry the mark too.
          Item.ResourceList->Delete(I);
          if (Item.RowID <= 0) continue;
          // Keeps Ids sorted and free of duplicates: with 3 and 9 present, 5 goes between them and
          // a second 9 is dropped.
          auto At = std::lower_bound(Ids.begin(), Ids.end(), Item.RowID);
          if (At == Ids.end() || *At != Item.RowID) Ids.insert(At, Item.RowID);
        }
      } catch (...) {
        TokenData->UnLockData();
        throw;
      }
      // Released before the link inserts, so the token dictionary is not locked during that
      // database work.
      TokenData->UnLockData();
      for (int64_t Id : Ids)
        DB.ExecSQL(SQLFormat(u"INSERT INTO alert_token_link (alert_id, token_id) VALUES(%d, %d)", {Alert.FRowId, Id}));
    }
    DB.Commit();
    return true;
  } catch (...) {
    // The row was never stored: the template stays unsaved.
    Alert.FRowId = OldRowId;
    DB.Rollback();
    throw;
  }
}

void TkvAlert::DeleteAlertTemplateFromDB(TkvSQLBase& DB, int64_t RowId) {
  DB.ExecSQL(SQLFormat(u"DELETE FROM alert WHERE rowid=%d;", {RowId}));
}

// IsValidAlertName reads these fields by position, rowid as 0 and name as 1, so their order must
// stay.
std::unique_ptr<TkvDataSet> TkvAlert::GetAlertTemplatesFromDB(TkvSQLBase& DB, TkvAlertType AlertType) {
  return DB.ExecSQLResultTable(
      SQLFormat(u"SELECT rowid, name FROM alert WHERE alert_type=%d ORDER BY alert_type, name", {int32_t(AlertType)}));
}

std::unique_ptr<TkvAlert> TkvAlert::AlertTemplateFromDB(TkvSQLBase& DB, int64_t RowId, TkvAlertType AlertType) {
  std::unique_ptr<TkvDataSet> Row =
      DB.ExecSQLResultTable(SQLFormat(u"SELECT alert_type, name, rtf, display_type, text_alignment, end_type, end_token, "
                                      u"repeat_count FROM alert WHERE rowid=%d;",
                                      {RowId}));
  // The new template keeps row id 0, not the RowId asked for, so saving it inserts a row.
  if (!Row->First()) return std::make_unique<TkvAlert>(AlertType, GetNextAlertName(DB, AlertType));
  // The stored type wins over the argument, which serves only when the column is NULL or out of
  // range.
  auto A = std::make_unique<TkvAlert>(OrdinalOr(Row->FieldByName(u"alert_type"), atAlt, AlertType),
                                      TextOf(Row->FieldByName(u"name")));
  A->FRowId = RowId;
  A->FRTF = TextOf(Row->FieldByName(u"rtf"));
  A->FDisplayType = OrdinalOr(Row->FieldByName(u"display_type"), dtScrollIfNeeded, dtScrolling);
  A->FTextAlignment = OrdinalOr(Row->FieldByName(u"text_alignment"), aepaRight, aepaLeft);
  A->FExpirationType = OrdinalOr(Row->FieldByName(u"end_type"), etTimeToken, etDuration);
  A->FEndToken = TextOf(Row->FieldByName(u"end_token"));
  TkvField* Count = Row->FieldByName(u"repeat_count");
  // A NULL count leaves the constructor's default of 3.
  if (Count != nullptr && !Count->IsNull()) A->FRepeatCount = Count->AsInteger();
  return A;
}
