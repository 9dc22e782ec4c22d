#include "LM.TokenData.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KV.AdvEditTextData.h"
#include "KV.DataSet.h"
#include "KV.SQLDB.h"
#include "LM.Clock.h"
#include "LM.Database.h"
#include "System.Clock.h"
#include "System.DateUtils.h"
#include "TestFixtures.h"
#include "TestRoot.h"

namespace {

std::string U8(const String& S) { return UTF16ToUTF8(S); }
std::string Stamp(TDateTime V) { return U8(FormatDateTime(u"yyyy-mm-dd hh:nn:ss", V)); }

// The program clock stands still while this lives: its wall time was read just now and the
// tick only moves when the test moves it.
struct TFrozenClock {
  TTestClock Ticks;
  TFrozenClock() {
    GlobalClock().Now();
    Ticks.Advance(60000);  // more than a minute since any earlier reading: the wall clock is read again
    GlobalClock().Now();
  }
  TDateTime Now() { return GlobalClock().Now(); }
};

std::unique_ptr<TkvTokenItem> Token(const String& UID, const String& Name, TkvTokenType Type,
                                    const String& Format = String()) {
  auto item = std::make_unique<TkvTokenItem>();
  item->UID = UID;
  item->Name = Name;
  item->TokenType = Type;
  item->Format = Format;
  return item;
}

// A document "Now: " + a span of the token + " / " + a span of another.
std::unique_ptr<TaeTextData> Document(const String& UID1, const String& UID2) {
  auto text = std::make_unique<TaeTextData>();
  text->AppendText(u"Now: ", nullptr);
  text->AppendImmutable(itTagText, u"first", UID1, nullptr);
  text->AppendText(u" / ", nullptr);
  text->AppendImmutable(itTagText, u"second", UID2, nullptr);
  return text;
}

String Raw(const TaeTextData& Text) { return Text.TextSpan(1, Text.TextLength(), false); }

TEST(TokenData, ItemsCopyTheirFieldsAndOnlyAskedForRowIDs) {
  TFrozenClock Clock;
  auto a = Token(u"A", u"Speaker", ttText);
  EXPECT_EQ(Stamp(a->TimeValue), "2000-02-01 00:00:00");
  EXPECT_EQ(a->StartTime, Clock.Now());
  a->RowID = 12;
  a->Value = Variant(String(u"Ann"));
  a->StartingPoint = spSlide;
  a->ResourceList->Add(u"R1");
  TkvTokenItem b;
  b.Assign(*a, false);
  EXPECT_EQ(b.RowID, 0);
  EXPECT_EQ(U8(b.Name), "Speaker");
  EXPECT_EQ(U8(VarToStr(b.Value)), "Ann");
  EXPECT_EQ(b.StartingPoint, spPresentation);
  EXPECT_EQ(b.ResourceList->Count(), 0);
  b.Assign(*a, true);
  EXPECT_EQ(b.RowID, 12);

  // Assign copies row ids; Merge adds what is missing; RollUp overwrites, keeping row ids.
  TkvTokenData Source, Target;
  Source.AddUpdate(*a);
  Source.LockData()[u"A"]->RowID = 12;
  Source.UnLockData();
  auto c = Token(u"C", u"Title", ttText);
  Source.AddUpdate(*c);
  auto mine = Token(u"A", u"Mine", ttClock, u"hh:nn");
  Target.AddUpdate(*mine);
  Target.LockData()[u"A"]->RowID = 40;
  Target.UnLockData();

  TkvTokenData Merged;
  Merged.Assign(Target);
  Merged.Merge(Source);
  EXPECT_EQ(U8(Merged.FindTokenItem(u"A")->Name), "Mine");
  EXPECT_EQ(Merged.FindTokenItem(u"A")->RowID, 40);
  EXPECT_EQ(Merged.FindTokenItem(u"C")->RowID, 0);
  EXPECT_EQ(Merged.FindTokenItemByRowID(40), Merged.FindTokenItem(u"A"));
  EXPECT_EQ(Merged.FindTokenItemByRowID(0), nullptr);

  Target.RollUp(Source);
  EXPECT_EQ(U8(Target.FindTokenItem(u"A")->Name), "Speaker");
  EXPECT_EQ(Target.FindTokenItem(u"A")->RowID, 40);
  EXPECT_TRUE(Target.ValueExists(u"C"));
  Target.DeleteItem(u"C");
  EXPECT_FALSE(Target.ValueExists(u"C"));

  TkvTokenData Copy;
  Copy.Assign(Source);
  EXPECT_EQ(Copy.FindTokenItem(u"A")->RowID, 12);
  EXPECT_EQ(Copy.FindTokenItem(u"C")->RowID, 0);
}

TEST(TokenData, ClockTextsTakeTheHourAsTheFormatAsks) {
  TkvTokenData Set;
  struct Case {
    TDateTime Time;
    const char16_t* Format;
    const char* Text;
  };
  const TDateTime afternoon = EncodeTime(14, 5, 9, 0), morning = EncodeTime(9, 5, 0, 0);
  const Case cases[] = {
      {afternoon, u"hh:nn", "02:05"},  // lower-case: the 12-hour hour without designator
      {afternoon, u"HH:NN", "14:05"},  // upper-case: the 24-hour hour
      {afternoon, u"h:nn", "2:05"},       {morning, u"hh:nn", "09:05"}, {EncodeTime(0, 30, 0, 0), u"h:nn", "12:30"},
      {afternoon, u"h:nn:ss", "2:05:09"},
  };
  for (const Case& c : cases) EXPECT_EQ(U8(Set.FormatClockValue(c.Format, c.Time)), c.Text) << U8(c.Format);
  // "am/pm" shows the locale's designator, the same the run-time library gives for "ampm".
  const TFormatSettings fs = TFormatSettings::Create();
  EXPECT_EQ(Set.FormatClockValue(u"hh:nn am/pm", afternoon), u"02:05 " + fs.TimePMString);
  EXPECT_EQ(Set.FormatClockValue(u"h am/pm", morning), u"9 " + fs.TimeAMString);
}

TEST(TokenData, TextsRegisterTheirTokensAndMergeThemInEachMode) {
  TFrozenClock Clock;
  TkvTokenData Set;
  Set.AddUpdate(*Token(u"SPEAKER", u"Speaker", ttText));
  Set.AddUpdate(*Token(u"CLOCK", u"Clock", ttClock, u"HH:NN"));
  auto Text = Document(u"SPEAKER", u"CLOCK");
  const String M(1, kaeObjectMarker);

  // Registering: the spans show "first" and "second", not what the set would show.
  EXPECT_TRUE(Set.LoadFromTextData(u"R1", Text.get(), nullptr));
  EXPECT_EQ(Set.FindTokenItem(u"SPEAKER")->ResourceList->IndexOf(u"R1"), 0);
  EXPECT_EQ(Set.FindTokenItem(u"CLOCK")->ResourceList->IndexOf(u"R1"), 0);
  EXPECT_FALSE(Set.LoadFromTextData(u"R1", nullptr, nullptr));

  struct Case {
    TkvTokenEditMode Mode;
    String Speaker;  // its value
    String Expect;
  };
  const String clock = Set.FormatClockValue(u"HH:NN", Clock.Now());
  const Case cases[] = {
      {temEdit, u"Ann", u"Now: " + M + u"Speaker" + M + u" / " + M + u"Clock" + M},
      {temDisplay, u"Ann", u"Now: Ann / " + clock},
      {temDisplay, u"", u"Now:   / " + clock},  // an empty value shows one space
      {temHybrid, u"", u"Now: " + M + u"Speaker" + M + u" / " + M + u"Clock" + M},
      // A text token with a value becomes plain text in this mode, so this case comes last.
      {temHybrid, u"Ann", u"Now: Ann / " + M + u"Clock" + M},
  };
  for (const Case& c : cases) {
    Set.SetEditMode(c.Mode);
    Set.UpdateTokenValue(Variant(String(u"SPEAKER")), Variant(c.Speaker));
    Set.CheckResourceChanged(u"R1");
    EXPECT_TRUE(Set.MergeTokenTextData(u"R1", *Text));
    EXPECT_EQ(U8(Raw(*Text)), U8(c.Expect + u"\u2029")) << int(c.Mode);
    // Merged, the spans are current: registering again reports nothing, merging changes nothing.
    EXPECT_FALSE(Set.LoadFromTextData(u"R1", Text.get(), nullptr)) << int(c.Mode);
    EXPECT_FALSE(Set.MergeTokenTextData(u"R1", *Text)) << int(c.Mode);
  }

  // A document that no longer shows a token leaves its resource list.
  TaeTextData Plain;
  Plain.AppendText(u"nothing", nullptr);
  EXPECT_FALSE(Set.LoadFromTextData(u"R1", &Plain, nullptr));
  EXPECT_EQ(Set.FindTokenItem(u"SPEAKER")->ResourceList->Count(), 0);

  // With a local list: only text tokens are listed, resource lists stay as they are.
  TStringList Local;
  Text = Document(u"SPEAKER", u"CLOCK");
  EXPECT_TRUE(Set.LoadFromTextData(u"R2", Text.get(), &Local));
  EXPECT_TRUE(Set.LoadFromTextData(u"R2", Text.get(), &Local));
  EXPECT_EQ(Local.Count(), 1);
  EXPECT_EQ(U8(Local.Strings(0)), "SPEAKER");
  EXPECT_EQ(Set.FindTokenItem(u"SPEAKER")->ResourceList->Count(), 0);
  TaeTextData None;
  None.AppendImmutable(itTagText, u"x", u"NOBODY", nullptr);
  EXPECT_FALSE(Set.LoadFromTextData(u"R2", &None, &Local));
}

TEST(TokenData, ACheckReportsEachChangeOnceToEachResource) {
  TFrozenClock Clock;
  TkvTokenData Set;
  int changes = 0;
  Set.SetOnChange([&](TObject* Sender) {
    EXPECT_EQ(Sender, &Set);
    ++changes;
  });
  Set.AddUpdate(*Token(u"SPEAKER", u"Speaker", ttText));
  auto timer = Token(u"TIMER", u"Timer", ttTimer, u"nn:ss");
  timer->TimeValue = EncodeDateTime(2000, 2, 1, 0, 10, 0, 0);  // ten minutes
  Set.AddUpdate(*timer);
  auto Text = Document(u"SPEAKER", u"TIMER");
  Set.LoadFromTextData(u"R1", Text.get(), nullptr);
  Set.LoadFromTextData(u"R2", Text.get(), nullptr);

  // The first check computes the timer: a change for each resource, once.
  EXPECT_TRUE(Set.CheckResourceChanged(u"R1"));
  EXPECT_FALSE(Set.CheckResourceChanged(u"R1"));
  EXPECT_TRUE(Set.CheckResourceChanged(u"R2"));
  EXPECT_FALSE(Set.CheckResourceChanged(u"R2"));
  EXPECT_EQ(U8(VarToStr(Set.FindTokenItem(u"TIMER")->Value)), "10:01");
  EXPECT_FALSE(Set.CheckResourceChanged(u"R3"));  // shows nothing of the set

  // A second later the timer moves.
  Clock.Ticks.Advance(1000);
  EXPECT_TRUE(Set.CheckResourceChanged(u"R1"));
  EXPECT_EQ(U8(VarToStr(Set.FindTokenItem(u"TIMER")->Value)), "10:00");
  // Time tokens changing is no change of the set.
  EXPECT_EQ(changes, 0);

  // A text value: a change once per resource, and one notification; the same value again is none.
  EXPECT_TRUE(Set.UpdateTokenValue(Variant(String(u"SPEAKER")), Variant(String(u"Ann"))));
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(Set.UpdateTokenValue(Variant(String(u"SPEAKER")), Variant(String(u"Ann"))));
  EXPECT_FALSE(Set.UpdateTokenValue(Variant(String(u"NOBODY")), Variant(String(u"Ann"))));
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(Set.CheckResourceChanged(u"R1"));
  EXPECT_FALSE(Set.CheckResourceChanged(u"R1"));
  // Merging takes the resource's change as well.
  EXPECT_TRUE(Set.MergeTokenTextData(u"R2", *Text));
  EXPECT_FALSE(Set.CheckResourceChanged(u"R2"));

  // Inside a batch the notification waits for its end.
  Set.BeginUpdate();
  Set.UpdateTokenValue(Variant(String(u"SPEAKER")), Variant(String(u"Bob")));
  EXPECT_EQ(changes, 1);
  Set.EndUpdate();
  EXPECT_EQ(changes, 2);

  // Animation only for output showing a time token.
  EXPECT_FALSE(Set.WantAnimation(u"R1"));
  Set.SetEditMode(temDisplay);
  EXPECT_TRUE(Set.WantAnimation(u"R1"));
  EXPECT_FALSE(Set.WantAnimation(u"R3"));

  // A new presentation time restarts the timer.
  Clock.Ticks.Advance(5000);
  Set.StartPresentationTime();
  Set.CheckResourceChanged(u"R1");
  EXPECT_EQ(U8(VarToStr(Set.FindTokenItem(u"TIMER")->Value)), "10:01");
}

// The alerts database of a profile, a token set per alert type.
class TokenDataAlerts : public lmrtest::BerlinTimeZoneTest {
 protected:
  void SetUp() override {
    lmrtest::BerlinTimeZoneTest::SetUp();
    File = UTF8ToUTF16(lmrtest::MakeTempDir("tokens")) + u"/Alerts.db";
    ASSERT_TRUE(TlmDatabase::CreateProfileDB(5, File));
    DB = std::make_unique<TkvSQLDB>(File, false, String());
  }
  void TearDown() override {
    DB.reset();
    lmrtest::BerlinTimeZoneTest::TearDown();
  }
  struct TRow {
    int64_t RowID;
    int32_t AlertType;
    std::string UID, Name;
    int32_t Type;
    std::string Fixed, UTC;  // as local times
    std::string Interval;
    bool operator==(const TRow&) const = default;
  };
  std::vector<TRow> Rows() {
    std::vector<TRow> r;
    auto T = DB->ExecSQLResultTable(u"SELECT * FROM token ORDER BY rowid");
    for (bool ok = T->First(); ok; ok = T->Next()) {
      TkvField* utc = T->FieldByName(u"token_time_value");
      TkvField* interval = T->FieldByName(u"token_interval");
      r.push_back({T->FieldByName(u"rowid")->AsInt64(), T->FieldByName(u"alert_type")->AsInteger(),
                   U8(T->FieldByName(u"uid")->AsString()), U8(T->FieldByName(u"token_name")->AsString()),
                   T->FieldByName(u"token_type")->AsInteger(),
                   Stamp(T->FieldByName(u"token_time_value_fixed")->AsDateTimeUTC()),
                   utc->IsNull() ? "null" : Stamp(utc->AsDateTime()),
                   interval->IsNull() ? "null" : U8(interval->AsString())});
    }
    return r;
  }
  void Insert(int64_t RowID, int32_t AlertType, const String& UID, int32_t Type, const String& Fixed, const String& UTC,
              const String& Interval = u"NULL") {
    DB->ExecSQL(Format(
        u"INSERT INTO token (rowid, alert_type, uid, token_name, token_type, token_format, token_interval, "
        u"token_time_value, token_time_value_fixed, token_allow_overrun) VALUES (%d, %d, '%s', '%s', %d, 'nn:ss', "
        u"%s, %s, %s, 'N')",
        {RowID, AlertType, UID, UID + u" name", Type, Interval, UTC, Fixed}));
  }
  static String Fixed(TDateTime V) { return IntToStr(DateTimeToSQLTime(V)); }
  static String UTC(TDateTime V) { return IntToStr(DateTimeToSQLTimeUTC(V)); }

  String File;
  std::unique_ptr<TkvSQLDB> DB;
};

TEST_F(TokenDataAlerts, LoadsAndSavesByAlertTypeMendingWhatItReads) {
  TFrozenClock Clock;
  // Fold-back's rows: a time in 1899 (a time of day without its date), an older row with only
  // the UTC time, and a kind this program does not know.
  Insert(1, atFoldBack, u"OLD", ttSpecific, Fixed(EncodeDateTime(1899, 12, 30, 14, 5, 0, 0)), u"NULL", u"7");
  Insert(2, atFoldBack, u"UTC", ttSpecific, u"NULL", UTC(EncodeDateTime(2024, 6, 2, 9, 30, 0, 0)));
  Insert(3, atFoldBack, u"NEWER", 9, Fixed(EncodeDateTime(2024, 6, 2, 18, 0, 0, 0)), u"NULL");
  Insert(4, atFoldBack, u"OLD", ttText, Fixed(EncodeDateTime(2024, 1, 1, 0, 0, 0, 0)), u"NULL");  // a second "OLD"
  Insert(5, atLive, u"LIVE", ttClock, Fixed(EncodeDateTime(2024, 6, 2, 8, 0, 0, 0)), u"NULL", u"3");

  TkvTokenData FoldBack;
  FoldBack.LoadFromDB(*DB, 0, atFoldBack);
  TkvTokenDictionary& items = FoldBack.LockData();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(Stamp(items[u"OLD"]->TimeValue), "2000-02-01 14:05:00");
  EXPECT_EQ(items[u"OLD"]->TokenType, ttSpecific);
  EXPECT_EQ(Stamp(items[u"UTC"]->TimeValue), "2024-06-02 09:30:00");
  EXPECT_EQ(items[u"NEWER"]->TokenType, ttText);
  EXPECT_EQ(items[u"NEWER"]->AlertType, atFoldBack);
  FoldBack.UnLockData();

  // What needed mending was saved at once: the set's rows were written again, the first
  // "OLD" kept, the unknown kind as it was read; the live row and its interval untouched.
  const std::vector<TRow> saved = {
      {1, atFoldBack, "OLD", "OLD name", ttSpecific, "2000-02-01 14:05:00", "2000-02-01 14:05:00", "null"},
      {2, atFoldBack, "UTC", "UTC name", ttSpecific, "2024-06-02 09:30:00", "2024-06-02 09:30:00", "null"},
      {3, atFoldBack, "NEWER", "NEWER name", 9, "2024-06-02 18:00:00", "2024-06-02 18:00:00", "null"},
      {5, atLive, "LIVE", "LIVE name", ttClock, "2024-06-02 08:00:00", "null", "3"},
  };
  EXPECT_EQ(Rows(), saved);

  // A set that loads as it is stored is not written.
  DB->ExecSQL(u"UPDATE token SET token_interval=8 WHERE rowid=1");
  TkvTokenData Again;
  Again.LoadFromDB(*DB, 0, atFoldBack);
  EXPECT_EQ(Rows()[0].Interval, "8");

  // Another alert type's set.
  TkvTokenData Live;
  Live.LoadFromDB(*DB, 0, atLive);
  EXPECT_EQ(Live.LockData().size(), 1u);
  Live.UnLockData();
  EXPECT_EQ(Live.FindTokenItem(u"LIVE")->RowID, 5);
}

TEST_F(TokenDataAlerts, SavingStoresItemsWithRowIDsFirst) {
  TFrozenClock Clock;
  Insert(1, atLive, u"LIVE", ttText, Fixed(EncodeDateTime(2024, 1, 1, 0, 0, 0, 0)), u"NULL");
  Insert(2, atFoldBack, u"KEPT", ttText, Fixed(EncodeDateTime(2024, 1, 1, 0, 0, 0, 0)), u"NULL");
  TkvTokenData Set;
  Set.LoadFromDB(*DB, 0, atFoldBack);
  // "ADDED" comes before "KEPT" in the set, but must not take the row id 2 that "KEPT" keeps.
  Set.AddUpdate(*Token(u"ADDED", u"Added", ttText));
  // "STRAY" claims row 1, which the live set holds: it gets a new row.
  auto stray = Token(u"STRAY", u"Stray", ttText);
  Set.AddUpdate(*stray);
  Set.LockData()[u"STRAY"]->RowID = 1;
  Set.UnLockData();
  Set.SaveToDB(*DB, 0, atFoldBack);
  EXPECT_EQ(Set.FindTokenItem(u"KEPT")->RowID, 2);
  EXPECT_EQ(Set.FindTokenItem(u"STRAY")->RowID, 3);
  EXPECT_EQ(Set.FindTokenItem(u"ADDED")->RowID, 4);
  std::vector<std::string> uids;
  for (const TRow& r : Rows()) uids.push_back(std::to_string(r.RowID) + " " + r.UID);
  EXPECT_EQ(uids, (std::vector<std::string>{"1 LIVE", "2 KEPT", "3 STRAY", "4 ADDED"}));

  // A failing save leaves the table as it was.
  DB->ExecSQL(
      u"CREATE TRIGGER refuse BEFORE INSERT ON token WHEN NEW.uid='ADDED' BEGIN SELECT RAISE(ABORT, 'no'); END");
  EXPECT_THROW(Set.SaveToDB(*DB, 0, atFoldBack), Exception);
  EXPECT_EQ(Rows().size(), 4u);
}

TEST_F(TokenDataAlerts, OneItemIsUpdatedInPlaceOrInserted) {
  TFrozenClock Clock;
  Insert(6, atLive, u"LIVE", ttText, Fixed(EncodeDateTime(2024, 1, 1, 0, 0, 0, 0)), u"NULL", u"4");
  TkvTokenData Set;
  Set.LoadFromDB(*DB, 0, atLive);
  TkvTokenItem* live = Set.FindTokenItem(u"LIVE");
  live->Name = u"Renamed";
  Set.AddUpdateTokenItemToDB(*DB, *live);
  EXPECT_EQ(live->RowID, 6);
  ASSERT_EQ(Rows().size(), 1u);
  EXPECT_EQ(Rows()[0].Name, "Renamed");
  EXPECT_EQ(Rows()[0].Interval, "4");  // never written

  auto fresh = Token(u"NEW", u"New", ttClock, u"hh:nn");
  Set.AddUpdateTokenItemToDB(*DB, *fresh);
  EXPECT_EQ(fresh->RowID, 7);
  // An item whose row went away is stored again.
  DB->ExecSQL(u"DELETE FROM token WHERE rowid=7");
  Set.AddUpdateTokenItemToDB(*DB, *fresh);
  EXPECT_EQ(Rows().size(), 2u);
  EXPECT_EQ(Rows()[1].UID, "NEW");
  EXPECT_EQ(Rows()[1].Type, ttClock);

  Set.DeleteFromDB(*DB, *live);
  ASSERT_EQ(Rows().size(), 1u);
  EXPECT_EQ(Rows()[0].UID, "NEW");
}

}  // namespace
