// A presentation's (or an alert type's) set of text tokens: named fields inside text whose
// values are typed in or computed from the program clock (LM.Clock). Text resources register
// the tokens their documents use; each check recomputes the time-based values and tells a
// resource whether a token it shows changed, so only that text is merged again. The set is
// stored in table "token" of a presentation package database or of the alerts database.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "KV.Base.h"
#include "KV.TokenTypes.h"
#include "System.Classes.h"
#include "System.ResStrings.h"
#include "System.SysUtils.h"
#include "System.Variants.h"
#include "System.h"

// The captions the fold-back clock and service-interval tokens show in the editor.
inline constexpr TResStringRec SClockTokenCaption{u"SClockTokenCaption", u"CLOCK"};
inline constexpr TResStringRec SServiceIntervalTokenCaption{u"SServiceIntervalTokenCaption", u"SERVICE INTERVAL"};

class TaeTextData;
class TkvDataSet;
class TkvSQLBase;

class TkvTokenItem : public TObject {
 public:
  // Empty texts, no row id, StartTime the clock's current time, TimeValue 1 February 2000 at
  // midnight.
  TkvTokenItem();
  ~TkvTokenItem() override;
  // Every field but StartingPoint and ResourceList; RowID only with WantRowID.
  void Assign(const TkvTokenItem& Source, bool WantRowID);

  TkvAlertType AlertType = atLive;
  int64_t RowID = 0;
  String UID;
  String Name;
  Variant Value;
  TkvTokenType TokenType = ttText;
  String Format;
  TkvStartingPoint StartingPoint = spPresentation;
  TDateTime TimeValue = 0;
  bool AllowOverRun = false;
  // The uids of the text resources that show the token: sorted, duplicates ignored.
  std::unique_ptr<TStringList> ResourceList;
  bool Expired = false;
  TDateTime StartTime = 0;
  bool FromTheme = false;
  // The stored "token_type" when it named no kind this program knows: the item works as
  // ttText and is written back with this ordinal while it stays ttText. -1 otherwise.
  int32_t UnknownTokenType = -1;
};

using TkvTokenDictionary = std::map<String, std::unique_ptr<TkvTokenItem>>;

class TkvTokenData : public TkvBeginEndObject {
 public:
  TkvTokenData();
  ~TkvTokenData() override;

  // The set's lock guards the dictionary, the change list and every item.
  TkvTokenDictionary& LockData();
  void UnLockData() { UnLock(); }
  // Removes and frees every item; the caller holds the lock.
  void Clear();
  // Inside a batch, under this set's lock and Source's (taken in one order for any two sets):
  // a copy of every item of Source, row ids included, in place of this set's items.
  void Assign(TkvTokenData& Source);
  // Copies without row id of Source's items whose uid is not in this set.
  void Merge(TkvTokenData& Source);
  // Source's items over this set's: an item of the same uid is overwritten keeping its row id,
  // others are added without row id.
  void RollUp(TkvTokenData& Source);
  // The same for one item, which the caller keeps.
  void AddUpdate(const TkvTokenItem& Item);
  void DeleteItem(const String& UID);
  bool ValueExists(const String& UID);
  // The item of that uid or null (no lock taken).
  TkvTokenItem* FindTokenItem(const String& UID);
  // Under the lock, the first item with that row id; null for 0 or none.
  TkvTokenItem* FindTokenItemByRowID(int64_t RowID);

  // A presentation id other than 0 selects the presentation's rows, 0 the alert type's.
  void LoadFromDB(TkvSQLBase& DB, int64_t PresentationID) { LoadFromDB(DB, PresentationID, atLive); }
  void LoadFromDB(TkvSQLBase& DB, int64_t PresentationID, TkvAlertType AlertType);
  void SaveToDB(TkvSQLBase& DB, int64_t PresentationID) { SaveToDB(DB, PresentationID, atLive); }
  void SaveToDB(TkvSQLBase& DB, int64_t PresentationID, TkvAlertType AlertType);
  void DeleteFromDB(TkvSQLBase& DB, const TkvTokenItem& Item);
  // Stores one item: updated in place when it has a row id (inserted when that fails),
  // inserted otherwise; an insert gives the item its new row id.
  void AddUpdateTokenItemToDB(TkvSQLBase& DB, TkvTokenItem& Item);

  // Registers ResourceUID with the tokens the rich text RTF shows (see LoadFromTextData).
  bool LoadFromRTF(const String& ResourceUID, const String& RTF, TStringList* LocalList);
  // Without LocalList: ResourceUID joins the resource lists of exactly the tokens TextData
  // shows; true when a shown span's text is stale (not the token's name in temEdit, not its
  // value otherwise). With LocalList: the uids of the text tokens shown are added to it, no
  // resource list changes; true when any span names a token of the set. False for no TextData.
  bool LoadFromTextData(const String& ResourceUID, TaeTextData* TextData, TStringList* LocalList);
  // Rewrites TextData's token spans for the edit mode; ResourceUID's changes are then taken.
  // True when the document changed.
  bool MergeTokenTextData(const String& ResourceUID, TaeTextData& TextData);
  // Sets the value of the token named by UID's text; true, and OnChange, when it changed.
  bool UpdateTokenValue(const Variant& UID, const Variant& Value);
  // Recomputes the time-based tokens; true once for each change of a token the resource shows.
  bool CheckResourceChanged(const String& ResourceUID);
  // In temDisplay: whether the resource shows a time-based token.
  bool WantAnimation(const String& ResourceUID);
  // Every item's presentation time starts now.
  void StartPresentationTime();
  // OnChange now, or at the end of the open batch.
  void Changed();
  // The time in Format, where lower-case "h"/"hh" is the 12-hour hour without designator,
  // "HH" the 24-hour hour, and "am/pm" the locale's designator.
  String FormatClockValue(const String& Format, TDateTime Time) const;

  TkvTokenEditMode EditMode() const { return FEditMode; }
  void SetEditMode(TkvTokenEditMode Value) { FEditMode = Value; }
  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }

 protected:
  void ProcessUpdateFlags(uint32_t Flags) override;

 private:
  // The item set to Value; its resources join the change list when it changed.
  bool SetTokenValue(TkvTokenItem& Item, const Variant& Value);
  void RefreshTimeTokens();
  // Whether the row must be written again.
  bool ReadTokenRow(TkvDataSet& RecordSet, TkvTokenItem& Item);
  void WriteTokenRow(const TkvTokenItem& Item, TkvDataSet& RecordSet);
  std::unique_ptr<TkvTokenItem> CopyOf(const TkvTokenItem& Item, bool WantRowID);

  TkvTokenDictionary FData;
  TkvTokenEditMode FEditMode = temEdit;
  TNotifyEvent FOnChange;
  // Uids of the resources that show a changed token and have not asked since.
  std::unique_ptr<TStringList> FChangeList;
  TStringList* FLocalList = nullptr;  // lent during LoadFromTextData
  TFormatSettings FFormatSettings;
};
