/*
 * Keeps a set of tokens by uid, moves it between memory and the token table, and tells text
 * resources when a token they show has changed. LoadFromTextData records which resources show
 * which item. SetTokenValue then puts those resources on FChangeList when a value differs, and
 * CheckResourceChanged and MergeTokenTextData take them off again. CheckResourceChanged is also
 * what recomputes the time-based values, so these move only as often as resources ask. The set's
 * lock covers the items and the lists, while update batches hold OnChange back until the batch
 * ends.
 */
#include "LM.TokenData.h"

#include <cmath>
#include <mutex>

#include "KV.AdvEditRTF.h"
#include "KV.AdvEditTextData.h"
#include "KV.DataSet.h"
#include "KV.DateUtils.h"
#include "KV.SQLBase.h"
#include "LM.Clock.h"
#include "System.DateUtils.h"

namespace {

// The bit Changed hands to DoUpdateAction and ProcessUpdateFlags tests when a batch reports what
// was held back.
constexpr uint32_t kChangedFlag = 1;
// 9999-12-31, the last day a date-time holds.
constexpr double kMaxDateTime = 2958465.0;

// A stored time: false for null. The stored count is converted as it is (0 is 1601, not the
// data layer's "now").
bool StoredTime(TkvField* F, bool AsLocal, TDateTime& Value) {
  // The field pointer may be null, for a table without that column, which reads the same as a null
  // value. Value is left untouched on false, so the caller sets its own fallback.
  int64_t raw = 0;
  if (!F || !F->GetData(&raw)) return false;
  Value = FileTimeToDateTimeEx(Int64ToFileTime(raw), AsLocal);
  return true;
}

// Delphi's "=" on variants, where values that cannot be compared (a text that is no number
// beside a number) are different.
bool SameValue(const Variant& A, const Variant& B) {
  try {
    return A == B;
  } catch (const Exception&) {
    // Counting as different makes SetTokenValue store the new value and report a change, rather
    // than let the exception leave a refresh halfway.
    return false;
  }
}

// The text a span of the token shows in EditMode, as the document's merge writes it.
String ShownText(const TkvTokenItem& Item, TkvTokenEditMode EditMode) {
  // LoadFromTextData compares a span's current text with this result to find stale text. With the
  // name Title and an empty value, temEdit and temHybrid give Title between two markers, and
  // temDisplay gives a single space.
  const String marker(1, kaeObjectMarker);
  String value = VarToStr(Item.Value);
  // In hybrid mode a running time is shown by its name, which the emptied value brings about in
  // the default case below. MergeTokenTextData applies the same rule, and the two must agree or
  // merged text would be found stale again.
  if (EditMode == temHybrid && IsTimeBasedTokenType(Item.TokenType)) value.clear();
  String text;
  switch (EditMode) {
    case temEdit: text = marker + Item.Name + marker; break;
    case temDisplay: text = value; break;
    default: text = value.empty() ? marker + Item.Name + marker : value; break;
  }
  if (text.empty()) text.assign(1, u' ');
  return text;
}

// Holds a set's lock for a scope.
class TSetLock {
 public:
  // Locks nest on one thread: UpdateTokenValue and RollUp hold the set's lock while SetTokenValue
  // and AddUpdate take it again, so it has to stay re-entrant.
  explicit TSetLock(TkvTokenData& Data) : FData(Data) { FData.Lock(); }
  ~TSetLock() { FData.UnLock(); }
  TSetLock(const TSetLock&) = delete;
  TSetLock& operator=(const TSetLock&) = delete;

 private:
  TkvTokenData& FData;
};

// Sorted with duplicates ignored, so callers can add a uid without looking for it first. Case
// counts, as it does for the keys of the dictionary.
std::unique_ptr<TStringList> SortedList() {
  auto list = std::make_unique<TStringList>();
  list->SetSorted(true);
  list->SetDuplicates(dupIgnore);
  list->SetCaseSensitive(true);
  return list;
}

// A string that is not in the list is no error, so callers need not test for it.
void RemoveString(TStringList& List, const String& S) {
  const int32_t i = List.IndexOf(S);
  if (i >= 0) List.Delete(i);
}

// The leading space lets the clause be appended to a statement. Id 7 gives presentation_id=7
// whatever the alert type; only id 0 selects by alert type. Loading and saving share it, so a save
// replaces exactly the rows a load would select.
String WhereClause(int64_t PresentationID, TkvAlertType AlertType) {
  if (PresentationID != 0) return Format(u" WHERE presentation_id=%d", {PresentationID});
  return Format(u" WHERE alert_type=%d", {static_cast<int32_t>(AlertType)});
}

}  // namespace

// -- TkvTokenItem ----------------------------------------------------------------------------

TkvTokenItem::TkvTokenItem() : ResourceList(SortedList()) {
  StartTime = GlobalClock().Now();
  // TimeValue is still 0 here, hence midnight. The year lies above the 1900 limit below which
  // ReadTokenRow repairs a time.
  TimeValue = EncodeDateKeepTime(2000, 2, 1, TimeValue);
}

TkvTokenItem::~TkvTokenItem() = default;

// ResourceList stays with the target, so an item overwritten in place is still known to the
// resources that show it. The value is copied directly, without passing through SetTokenValue and
// its change list.
void TkvTokenItem::Assign(const TkvTokenItem& Source, bool WantRowID) {
  if (WantRowID) RowID = Source.RowID;
  AlertType = Source.AlertType;
  UID = Source.UID;
  Name = Source.Name;
  Value = Source.Value;
  TokenType = Source.TokenType;
  UnknownTokenType = Source.UnknownTokenType;
  Format = Source.Format;
  TimeValue = Source.TimeValue;
  AllowOverRun = Source.AllowOverRun;
  StartTime = Source.StartTime;
  Expired = Source.Expired;
  FromTheme = Source.FromTheme;
}

// -- TkvTokenData ----------------------------------------------------------------------------

TkvTokenData::TkvTokenData() : FChangeList(SortedList()), FFormatSettings(TFormatSettings::Create()) {}

TkvTokenData::~TkvTokenData() = default;

// The lock stays held on return; the caller must pair this with UnLockData and drop the reference
// before that.
TkvTokenDictionary& TkvTokenData::LockData() {
  Lock();
  return FData;
}

// Pointers obtained from FindTokenItem end here, and so do the resource lists of the items.
void TkvTokenData::Clear() { FData.clear(); }

// The copy starts with an empty ResourceList. Without WantRowID its row id is 0, which makes a
// later save insert it as a new row.
std::unique_ptr<TkvTokenItem> TkvTokenData::CopyOf(const TkvTokenItem& Item, bool WantRowID) {
  auto copy = std::make_unique<TkvTokenItem>();
  copy->Assign(Item, WantRowID);
  return copy;
}

namespace {

// Work with Set and Source locked inside one update batch of Set; both are unlocked and the
// batch ended also when Work fails. The two locks are taken in the order of the sets'
// addresses: a message and its layer's presentation copy their sets into each other, in both
// directions, and must not wait for each other.
template <typename F>
void WithBothLocked(TkvTokenData& Set, TkvTokenData& Source, F&& Work) {
  TkvTokenData& First = &Set < &Source ? Set : Source;
  TkvTokenData& Second = &Set < &Source ? Source : Set;
  // The batch opens before the locks and closes after them, so an OnChange held back by this batch
  // is not raised while these two locks are held.
  Set.BeginUpdate();
  First.Lock();
  Second.Lock();
  try {
    Work();
  } catch (...) {
    Second.UnLock();
    First.UnLock();
    Set.EndUpdate();
    throw;
  }
  Second.UnLock();
  First.UnLock();
  Set.EndUpdate();
}

}  // namespace

void TkvTokenData::Assign(TkvTokenData& Source) {
  WithBothLocked(*this, Source, [&] {
    Clear();
    // The former items take their resource lists with them, so resources have to register again
    // through LoadFromTextData.
    for (const auto& [uid, item] : Source.FData) FData[uid] = CopyOf(*item, true);
  });
}

// Items already present win. With A and B here and B and C in Source, Merge adds C and leaves B
// alone, whereas RollUp adds C and overwrites B.
void TkvTokenData::Merge(TkvTokenData& Source) {
  WithBothLocked(*this, Source, [&] {
    for (const auto& [uid, item] : Source.FData)
      if (!FData.count(uid)) FData[uid] = CopyOf(*item, false);
  });
}

void TkvTokenData::RollUp(TkvTokenData& Source) {
  WithBothLocked(*this, Source, [&] {
    for (const auto& [uid, item] : Source.FData) AddUpdate(*item);
  });
}

// An existing item is overwritten in place, so its address, row id and resource list survive and
// pointers to it stay valid.
void TkvTokenData::AddUpdate(const TkvTokenItem& Item) {
  TSetLock L(*this);
  auto it = FData.find(Item.UID);
  if (it != FData.end())
    it->second->Assign(Item, false);
  else
    FData[Item.UID] = CopyOf(Item, false);
}

// Only the item in memory goes; its row stays until DeleteFromDB or the next SaveToDB. An unknown
// uid does nothing.
void TkvTokenData::DeleteItem(const String& UID) {
  TSetLock L(*this);
  FData.erase(UID);
}

bool TkvTokenData::ValueExists(const String& UID) {
  TSetLock L(*this);
  return FData.count(UID) != 0;
}

// The caller holds the lock while it uses the result, which is valid until the item is erased or
// the set cleared.
TkvTokenItem* TkvTokenData::FindTokenItem(const String& UID) {
  auto it = FData.find(UID);
  return it == FData.end() ? nullptr : it->second.get();
}

TkvTokenItem* TkvTokenData::FindTokenItemByRowID(int64_t RowID) {
  // 0 marks an item not stored yet, and several items may have it at once, so it identifies none.
  if (RowID == 0) return nullptr;
  TSetLock L(*this);
  for (const auto& [uid, item] : FData)
    if (item->RowID == RowID) return item.get();
  return nullptr;
}

// -- Storage ---------------------------------------------------------------------------------

bool TkvTokenData::ReadTokenRow(TkvDataSet& RecordSet, TkvTokenItem& Item) {
  bool wantSave = false;
  Item.RowID = RecordSet.FieldByName(u"rowid")->AsInt64();
  Item.UID = RecordSet.FieldByName(u"uid")->AsString();
  Item.Name = RecordSet.FieldByName(u"token_name")->AsString();
  const int32_t type = RecordSet.FieldByName(u"token_type")->AsInteger();
  // The range test comes before the cast, so TokenType holds only kinds the switches here can
  // handle.
  if (type >= ttText && type <= ttTimer) {
    Item.TokenType = static_cast<TkvTokenType>(type);
    Item.UnknownTokenType = -1;
  } else {
    Item.TokenType = ttText;
    Item.UnknownTokenType = type;
  }
  Item.Format = RecordSet.FieldByName(u"token_format")->AsString();
  Item.AllowOverRun = RecordSet.FieldByName(u"token_allow_overrun")->AsBoolean();

  TkvField* fixed = RecordSet.FieldByName(u"token_time_value_fixed");
  TkvField* utc = RecordSet.FieldByName(u"token_time_value");
  TDateTime value = 0;
  // The fixed column comes first and is read without conversion to local time. The older column is
  // consulted only when the fixed one is missing or null, and then the row is marked for rewriting
  // so that the next load finds the fixed time.
  if (!StoredTime(fixed, false, value)) {
    value = 0;
    if (utc) {
      // An older row: the fixed time is the UTC time as local time (1601 when that is null too).
      if (!StoredTime(utc, true, value)) value = FileTimeToLocalDateTime(Int64ToFileTime(0));
      wantSave = true;
    }
  }
  // Year 0 stands for a value that cannot be decoded: infinite, not a number or past the last day.
  // Such a value skips DecodeDate and falls into the repair below. A value of 0 is 30 December
  // 1899 and is repaired too; 09:30 on a day in 1601 becomes 09:30 on 1 February 2000.
  uint16_t year = 0, month, day;
  if (std::isfinite(value) && value <= kMaxDateTime) DecodeDate(value, year, month, day);
  if (year <= 1900) {
    // A time without its date, or no time: it stands on the first of February 2000.
    value =
        std::isfinite(value) && value <= kMaxDateTime ? EncodeDateKeepTime(2000, 2, 1, value) : EncodeDate(2000, 2, 1);
    wantSave = true;
  }
  Item.TimeValue = value;

  // These columns are optional, as the table's layout can differ between databases. A missing one
  // leaves the item's default.
  if (TkvField* f = RecordSet.FieldByName(u"alert_type")) Item.AlertType = static_cast<TkvAlertType>(f->AsInteger());
  if (TkvField* f = RecordSet.FieldByName(u"token_value")) Item.Value = Variant(f->AsString());
  return wantSave;
}

void TkvTokenData::WriteTokenRow(const TkvTokenItem& Item, TkvDataSet& RecordSet) {
  TkvField* rowID = RecordSet.FieldByName(u"rowid");
  rowID->SetAsInt64(Item.RowID);
  // An unmodified field is left out of the insert, where a written 0 would be taken as the id.
  if (Item.RowID == 0) rowID->SetModified(false);  // the database gives one
  RecordSet.FieldByName(u"uid")->SetAsString(Item.UID);
  RecordSet.FieldByName(u"token_name")->SetAsString(Item.Name);
  // A kind this program does not know goes back under its stored number, but only while the item
  // is still ttText; once it is given another kind, that kind is written.
  RecordSet.FieldByName(u"token_type")
      ->SetAsInteger(Item.TokenType == ttText && Item.UnknownTokenType >= 0 ? Item.UnknownTokenType
                                                                            : static_cast<int32_t>(Item.TokenType));
  RecordSet.FieldByName(u"token_format")->SetAsString(Item.Format);
  RecordSet.FieldByName(u"token_allow_overrun")->SetAsBoolean(Item.AllowOverRun);
  // Both time columns are written where they exist. ReadTokenRow prefers the fixed one and turns
  // to this one only when that is missing or null.
  if (TkvField* f = RecordSet.FieldByName(u"token_time_value")) f->SetAsDateTime(Item.TimeValue);
  if (TkvField* f = RecordSet.FieldByName(u"token_time_value_fixed")) f->SetAsDateTimeUTC(Item.TimeValue);
  if (TkvField* f = RecordSet.FieldByName(u"alert_type")) f->SetAsInteger(Item.AlertType);
  if (TkvField* f = RecordSet.FieldByName(u"token_value")) f->SetAsString(VarToStr(Item.Value));
}

// The former items are cleared before the query runs, so a failure leaves the set empty or partly
// filled, with the lock released and the batch ended before the exception goes on.
void TkvTokenData::LoadFromDB(TkvSQLBase& DB, int64_t PresentationID, TkvAlertType AlertType) {
  bool wantSave = false;
  BeginUpdate();
  Lock();
  try {
    Clear();
    std::unique_ptr<TkvDataSet> table =
        DB.ExecSQLResultTable(u"SELECT * FROM token" + WhereClause(PresentationID, AlertType));
    for (bool ok = table->First(); ok; ok = table->Next()) {
      const String uid = table->FieldByName(u"uid")->AsString();
      if (FData.count(uid)) continue;  // the first row of a uid wins
      auto item = std::make_unique<TkvTokenItem>();
      if (ReadTokenRow(*table, *item)) wantSave = true;
      FData[uid] = std::move(item);
    }
  } catch (...) {
    UnLock();
    EndUpdate();
    throw;
  }
  UnLock();
  EndUpdate();
  // Saving waits until the loop is done and the table released to no further use, and SaveToDB
  // takes the lock itself. The rewrite also removes rows skipped above for a repeated uid, because
  // it deletes the whole selection and writes back only the items kept.
  if (wantSave) SaveToDB(DB, PresentationID, AlertType);
}

void TkvTokenData::SaveToDB(TkvSQLBase& DB, int64_t PresentationID, TkvAlertType AlertType) {
  BeginUpdate();
  Lock();
  try {
    // The query returns no rows, only the columns. The one record added to it is a buffer that is
    // filled anew for each item.
    std::unique_ptr<TkvDataSet> rs = DB.ExecSQLResultTable(u"SELECT * FROM token LIMIT 0");
    rs->AddRecord();
    // Deleting and inserting form one transaction, so a failure at any item, or in the commit,
    // brings the former rows back.
    DB.BeginTransactionImmediate(50);
    try {
      DB.ExecSQL(u"DELETE FROM token" + WhereClause(PresentationID, AlertType));
      // Items that keep their row ids first, so that a new row cannot take one of theirs.
      for (const bool withRowID : {true, false}) {
        for (const auto& [uid, item] : FData) {
          // The first pass takes items with a row id, the second those without. An item gets its
          // new id only after its turn in the second pass, so none is written twice.
          if ((item->RowID != 0) != withRowID) continue;
          WriteTokenRow(*item, *rs);
          if (PresentationID != 0)
            if (TkvField* f = rs->FieldByName(u"presentation_id")) f->SetAsInt64(PresentationID);
          // The selection being saved decides, not the AlertType that WriteTokenRow took from the
          // item; otherwise a later load for this alert type could miss the row.
          if (TkvField* f = rs->FieldByName(u"alert_type")) f->SetAsInteger(AlertType);
          try {
            DB.Insert(*rs, u"token", u"rowid");
          } catch (const Exception&) {
            // The row id is taken (by another presentation's token): the row gets a new one.
            rs->FieldByName(u"rowid")->SetModified(false);
            // A second failure is not caught here: it leaves the loops and rolls the whole save
            // back.
            DB.Insert(*rs, u"token", u"rowid");
          }
          // The item keeps the id its row really got, so later updates and deletes by row id find
          // it.
          item->RowID = rs->FieldByName(u"rowid")->AsInt64();
        }
      }
      DB.Commit();
    } catch (...) {
      DB.Rollback();
      throw;
    }
  } catch (...) {
    UnLock();
    EndUpdate();
    throw;
  }
  UnLock();
  EndUpdate();
}

void TkvTokenData::DeleteFromDB(TkvSQLBase& DB, const TkvTokenItem& Item) {
  // Goes by row id alone and leaves the item in the set; removing it there is the work of
  // DeleteItem.
  DB.ExecSQL(Format(u"DELETE FROM token WHERE rowid=%d", {Item.RowID}));
}

void TkvTokenData::AddUpdateTokenItemToDB(TkvSQLBase& DB, TkvTokenItem& Item) {
  std::unique_ptr<TkvDataSet> rs = DB.ExecSQLResultTable(u"SELECT * FROM token LIMIT 0");
  rs->AddRecord();
  WriteTokenRow(Item, *rs);
  DB.BeginTransactionImmediate();
  try {
    // Three ways lead to an insert: no row id, an update that touched no row, and an update that
    // threw.
    bool insert = Item.RowID == 0;
    if (!insert) {
      try {
        DB.Update(*rs, u"token", u"rowid");
        insert = DB.GetRowsAffected() == 0;  // its row is gone
      } catch (const Exception&) {
        insert = true;
      }
      if (insert) {
        // The record is filled again for the insert, which puts the old row id back into it;
        // clearing the modified mark then lets the database give a new one.
        WriteTokenRow(Item, *rs);
        rs->FieldByName(u"rowid")->SetModified(false);
      }
    }
    if (insert) {
      DB.Insert(*rs, u"token", u"rowid");
      Item.RowID = rs->FieldByName(u"rowid")->AsInt64();
    }
    DB.Commit();
  } catch (...) {
    DB.Rollback();
    throw;
  }
}

// -- Text ------------------------------------------------------------------------------------

bool TkvTokenData::LoadFromRTF(const String& ResourceUID, const String& RTF, TStringList* LocalList) {
  // The parsed document is temporary: only the registrations and the result outlive the call, and
  // the RTF itself is not changed.
  TaeTextData text;
  TaeRTFParser parser;
  parser.RTFToTextData(RTF, &text, nullptr, nullptr);
  return LoadFromTextData(ResourceUID, &text, LocalList);
}

bool TkvTokenData::LoadFromTextData(const String& ResourceUID, TaeTextData* TextData, TStringList* LocalList) {
  if (!TextData) return false;
  TSetLock L(*this);
  if (LocalList) {
    // The list belongs to the caller, so the pointer is reset on both ways out and must not
    // outlive this call. The set's lock keeps two threads from lending lists at the same time.
    FLocalList = LocalList;
    bool result = false;
    try {
      result = TextData->PopulateTokenGUIDs(ResourceUID,
                                            [this](TaeTextData*, const String&, const String& UID, const String&) {
                                              TkvTokenItem* item = FindTokenItem(UID);
                                              if (!item) return false;
                                              // Time-based tokens count for the result but are not
                                              // listed. The search is needed because the caller's
                                              // list may accept duplicates.
                                              if (item->TokenType == ttText && FLocalList->IndexOf(UID) < 0)
                                                FLocalList->Add(UID);
                                              return true;
                                            });
    } catch (...) {
      FLocalList = nullptr;
      throw;
    }
    FLocalList = nullptr;
    return result;
  }
  // The resource first leaves every item and then rejoins those the document still shows, so a
  // token removed from the text no longer marks it as changed.
  for (const auto& [uid, item] : FData) RemoveString(*item->ResourceList, ResourceUID);
  return TextData->PopulateTokenGUIDs(
      ResourceUID, [this](TaeTextData*, const String& Resource, const String& UID, const String& CurrentText) {
        TkvTokenItem* item = FindTokenItem(UID);
        // A span whose token is not in the set is neither registered nor reported as stale.
        if (!item) return false;
        item->ResourceList->Add(Resource);
        return CurrentText != ShownText(*item, FEditMode);
      });
}

bool TkvTokenData::MergeTokenTextData(const String& ResourceUID, TaeTextData& TextData) {
  TSetLock L(*this);
  const bool result = TextData.MergeTokens(ResourceUID, FEditMode,
                                           [this](TaeTextData*, const String&, const String& UID,
                                                  TkvTokenEditMode EditMode, String& TokenName, String& TokenValue) {
                                             TkvTokenItem* item = FindTokenItem(UID);
                                             if (!item) return false;
                                             TokenName = item->Name;
                                             TokenValue = VarToStr(item->Value);
                                             if (EditMode == temHybrid && IsTimeBasedTokenType(item->TokenType))
                                               TokenValue.clear();
                                             return true;
                                           });
  // The text now shows the current values; without this the next CheckResourceChanged would ask
  // for the same merge again.
  RemoveString(*FChangeList, ResourceUID);
  return result;
}

// -- Values ----------------------------------------------------------------------------------

bool TkvTokenData::SetTokenValue(TkvTokenItem& Item, const Variant& Value) {
  TSetLock L(*this);
  // Equal values stop here, which keeps refreshing cheap: a clock in format h:nn gives the same
  // text for a whole minute, however often it is recomputed, and its resources are listed once
  // when the minute turns.
  if (SameValue(Item.Value, Value)) return false;
  Item.Value = Value;
  for (int32_t i = 0; i < Item.ResourceList->Count(); ++i) FChangeList->Add(Item.ResourceList->Strings(i));
  return true;
}

bool TkvTokenData::UpdateTokenValue(const Variant& UID, const Variant& Value) {
  // The lock lives inside the try block and the batch outside it. Changed therefore only notes the
  // event, and OnChange runs in EndUpdate after this lock is released, or later still when an
  // outer batch is open.
  BeginUpdate();
  bool changed = false;
  try {
    TSetLock L(*this);
    TkvTokenItem* item = FindTokenItem(VarToStr(UID));
    // An unknown uid gives false and raises no event.
    changed = item && SetTokenValue(*item, Value);
    if (changed) Changed();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  return changed;
}

// The caller holds the lock. Changes go to FChangeList only and OnChange is not raised; resources
// learn of them by asking CheckResourceChanged.
void TkvTokenData::RefreshTimeTokens() {
  TlmClock& clock = GlobalClock();
  for (const auto& [uid, item] : FData) {
    if (!IsTimeBasedTokenType(item->TokenType)) continue;
    const TDateTime now = clock.Now();
    String text;
    switch (item->TokenType) {
      case ttClock: text = FormatClockValue(item->Format, now); break;
      case ttServiceStart:
        text = clock.GetCountDownStartTime(item->Format, item->StartTime, item->AllowOverRun, item->Expired);
        break;
      case ttServiceEnd:
        text = clock.GetCountDownEndTime(item->Format, item->StartTime, item->AllowOverRun, item->Expired);
        break;
      case ttServiceAuto:
        text = clock.GetCountDownAuto(item->Format, item->StartTime, item->AllowOverRun, item->Expired);
        break;
      case ttSpecific:
        // Here TimeValue is the target itself, date included.
        text = TlmClock::FormatDateDiff(item->Format, now, item->StartTime, item->TimeValue, true, item->AllowOverRun,
                                        item->Expired);
        break;
      default:
        // For the remaining time-based kinds TimeValue is a duration, so TimeOf drops its date.
        // Started at 10:00 with a TimeValue of 1 February 2000 00:05, the token runs to 10:05. The
        // absolute value keeps the target from falling before the start.
        text = TlmClock::FormatDateDiff(item->Format, now, item->StartTime,
                                        item->StartTime + std::fabs(TimeOf(item->TimeValue)), false, item->AllowOverRun,
                                        item->Expired);
        break;
    }
    SetTokenValue(*item, Variant(text));
  }
}

bool TkvTokenData::CheckResourceChanged(const String& ResourceUID) {
  TSetLock L(*this);
  // Every time-based token is refreshed, not only those of this resource. When two resources show
  // the same clock, the first to ask causes both to be listed and takes only its own entry; the
  // other stays listed until it asks.
  RefreshTimeTokens();
  const int32_t i = FChangeList->IndexOf(ResourceUID);
  if (i < 0) return false;
  FChangeList->Delete(i);
  return true;
}

bool TkvTokenData::WantAnimation(const String& ResourceUID) {
  TSetLock L(*this);
  if (FEditMode != temDisplay) return false;
  // Relies on the registration by LoadFromTextData; a resource that has not registered gets false.
  for (const auto& [uid, item] : FData)
    if (IsTimeBasedTokenType(item->TokenType) && item->ResourceList->IndexOf(ResourceUID) >= 0) return true;
  return false;
}

void TkvTokenData::StartPresentationTime() {
  TSetLock L(*this);
  // Only the start moves here; the shown values follow at the next refresh.
  for (const auto& [uid, item] : FData) item->StartTime = GlobalClock().Now();
}

void TkvTokenData::Changed() {
  // Inside a batch DoUpdateAction keeps the flag and returns false. The end of the batch passes it
  // to ProcessUpdateFlags, which calls this again, and then the event is raised.
  if (DoUpdateAction(kChangedFlag) && FOnChange) FOnChange(this);
}

void TkvTokenData::ProcessUpdateFlags(uint32_t Flags) {
  if (Flags & kChangedFlag) Changed();
}

// FormatDateTime gives the 12-hour hour only beside a designator, so the hour is formatted with
// one, stripped of it and put into the pattern as digits. At 14:05 the format h:nn becomes 2:nn
// and then 2:05, where a direct call would give 14:05.
String TkvTokenData::FormatClockValue(const String& Format, TDateTime Time) const {
  const TReplaceFlags all{rfReplaceAll};
  auto hourText = [&](const char16_t* Pattern) {
    String s = FormatDateTime(Pattern, Time, FFormatSettings);
    return StringReplace(StringReplace(s, u" am", u"", all), u" pm", u"", all);
  };
  const String hour = hourText(u"h am/pm");
  const String hour2 = hourText(u"hh am/pm");
  // The double form has to be replaced first, or each of its letters would be replaced singly and
  // 2 o'clock would read 22. The replacement respects case, so HH passes through as the 24-hour
  // hour.
  String pattern = StringReplace(Format, u"hh", hour2, all);
  pattern = StringReplace(pattern, u"h", hour, all);
  pattern = StringReplace(pattern, u"am/pm", u"ampm", all);
  return FormatDateTime(pattern, Time, FFormatSettings);
}
