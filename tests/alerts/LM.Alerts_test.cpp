// Alert templates in a real "Alerts.db" of a fresh profile: free names, the name check, saving
// and loading, the token links, failures and damaged files.
#include "LM.Alerts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AlertsTestSupport.h"
#include "KV.DataSet.h"
#include "KV.SQLBase.h"
#include "LM.TokenData.h"

namespace {

using lmrtest::TextToken;
using lmrtest::TokenRTF;

// Each test gets a fresh profile and an empty database from the base fixture, so the row counts in
// the tests include only what the test itself stored.
class AlertTemplates : public lmrtest::AlertsDBTest {
 protected:
  // Returns the row id that the save wrote into the template. A refused save is reported as a
  // failure but does not stop the test.
  int64_t Save(TkvAlertType Type, const String& Name, TkvTokenData* Tokens = nullptr, const String& RTF = String()) {
    TkvAlert A(Type, Name);
    A.SetRTF(RTF);
    EXPECT_TRUE(TkvAlert::UpdateAlertTemplateInDB(*DB, A, Tokens)) << UTF16ToUTF8(Name);
    return A.RowId();
  }
  std::vector<int64_t> Links(int64_t AlertID) {
    std::vector<int64_t> R;
    // Ordered by the link's own rowid, that is by insertion, so comparing the result also checks
    // the order in which the save wrote the links.
    auto T = DB->ExecSQLResultTable(
        SQLFormat(u"SELECT token_id FROM alert_token_link WHERE alert_id=%d ORDER BY rowid", {AlertID}));
    for (bool Ok = T->First(); Ok; Ok = T->Next()) R.push_back(T->GetField(0)->AsInt64());
    return R;
  }
  // Stores a text token of the live type and answers its row id; the set is loaded afterwards.
  int64_t StoreToken(TkvTokenData& Set, const String& UID) {
    // The new token starts with row id 0; storing it puts the id of its row into the item, which
    // is what the callers compare with.
    auto T = TextToken(UID);
    Set.AddUpdateTokenItemToDB(*DB, *T);
    return T->RowID;
  }
};

}  // namespace

TEST_F(AlertTemplates, NamesAreUniquePerTypeIgnoringCaseAndTheNextFreeNameCounts) {
  EXPECT_EQ(TkvAlert::GetNextAlertName(*DB, atLive), u"Alert");
  const int64_t Live = Save(atLive, u"Alert");
  Save(atLive, u"Alert (2)");
  // "Alert" and "Alert (2)" are taken, so the count goes on at 3.
  EXPECT_EQ(TkvAlert::GetNextAlertName(*DB, atLive), u"Alert (3)");
  EXPECT_EQ(TkvAlert::GetNextAlertName(*DB, atFoldBack), u"Alert") << "names are counted per type";

  struct Case {
    TkvAlertType Type;
    const char16_t* Name;
    int64_t RowId;
    bool Valid;
  } Cases[] = {
      {atLive, u"ALERT", 0, false},    // the locale's case-insensitive comparison
      {atLive, u"alert (2)", 0, false},
      {atLive, u"Alert", Live, true},  // a template keeps its own name
      {atFoldBack, u"Alert", 0, true},
      {atAlt, u"alert", 0, true},
      {atLive, u"Alerts", 0, true},
  };
  // The check writes nothing, so the cases do not affect each other and the table still holds two
  // rows afterwards.
  for (const Case& C : Cases) {
    TkvAlert A(C.Type, C.Name);
    A.SetRowId(C.RowId);
    EXPECT_EQ(TkvAlert::IsValidAlertName(*DB, A), C.Valid) << UTF16ToUTF8(C.Name) << " type " << int(C.Type);
  }

  // A taken name writes nothing.
  TkvAlert Taken(atLive, u"ALERT");
  Taken.SetRTF(u"x");
  // The name differs from a stored one in case alone. The refusal must leave the row id at 0, the
  // two saved rows as they were and no transaction open.
  EXPECT_FALSE(TkvAlert::UpdateAlertTemplateInDB(*DB, Taken, nullptr));
  EXPECT_EQ(Taken.RowId(), 0);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM alert"), 2);
  EXPECT_EQ(DB->TransCount(), 0);

  // With only the numbered one left the base name is free again.
  TkvAlert::DeleteAlertTemplateFromDB(*DB, Live);
  EXPECT_EQ(TkvAlert::GetNextAlertName(*DB, atLive), u"Alert");
  EXPECT_EQ(String(LoadResString(SAlertNameExists)), u"This alert name already exists.  Please try a different name.");
}

TEST_F(AlertTemplates, ATemplateIsStoredAndLoadedWithEveryFieldAndTheListIsOrdered) {
  // Each field gets a value other than a new template's (static, not scrolling; 7 repeats, not 3),
  // so a field lost on the way would show. The apostrophes in the name, the text and the end token
  // check that the values are quoted for SQL.
  TkvAlert A(atFoldBack, u"Pastor's car");
  A.SetRTF(PlainTextToRTF(u"It's 'quoted'"));
  A.SetDisplayType(dtStatic);
  A.SetTextAlignment(aepaRight);
  A.SetExpirationType(etTimeToken);
  A.SetEndToken(u"TOKEN'1");
  A.SetRepeatCount(7);
  ASSERT_TRUE(TkvAlert::UpdateAlertTemplateInDB(*DB, A, nullptr));
  ASSERT_GT(A.RowId(), 0);
  Save(atFoldBack, u"Baby room");
  Save(atLive, u"Another type");

  // Asks for atLive although the row is stored as atFoldBack, to show which of the two types wins.
  auto B = TkvAlert::AlertTemplateFromDB(*DB, A.RowId(), atLive);
  EXPECT_EQ(B->RowId(), A.RowId());
  EXPECT_EQ(B->AlertType(), atFoldBack) << "the row's type, not the requested one";
  EXPECT_EQ(B->Name(), u"Pastor's car");
  EXPECT_EQ(B->RTF(), A.RTF());
  EXPECT_EQ(B->DisplayType(), dtStatic);
  EXPECT_EQ(B->TextAlignment(), aepaRight);
  EXPECT_EQ(B->ExpirationType(), etTimeToken);
  EXPECT_EQ(B->EndToken(), u"TOKEN'1");
  EXPECT_EQ(B->RepeatCount(), 7);

  // An update rewrites the stored row.
  B->SetName(u"Parking");
  B->SetRepeatCount(2);
  ASSERT_TRUE(TkvAlert::UpdateAlertTemplateInDB(*DB, *B, nullptr));
  EXPECT_EQ(TkvAlert::AlertTemplateFromDB(*DB, A.RowId(), atLive)->Name(), u"Parking");
  EXPECT_EQ(TkvAlert::AlertTemplateFromDB(*DB, A.RowId(), atLive)->RepeatCount(), 2);

  auto L = TkvAlert::GetAlertTemplatesFromDB(*DB, atFoldBack);
  std::vector<String> Names;
  for (bool Ok = L->First(); Ok; Ok = L->Next()) Names.push_back(L->FieldByName(u"name")->AsString());
  // "Baby room" was saved after the other template yet comes first, so the order is by name and
  // not by insertion. The template of type atLive is left out.
  EXPECT_EQ(Names, (std::vector<String>{u"Baby room", u"Parking"}));
}

// What the editors pass for a new template (-1), three times in a row.
TEST_F(AlertTemplates, AMissingRowGivesANewTemplateWithTheNextFreeName) {
  const char16_t* Expected[] = {u"Alert", u"Alert (2)", u"Alert (3)"};
  for (const char16_t* Name : Expected) {
    // No row has the id -1, so the call answers with a template that is not yet stored, marked by
    // row id 0.
    auto A = TkvAlert::AlertTemplateFromDB(*DB, -1, atAlt);
    EXPECT_EQ(A->RowId(), 0);
    EXPECT_EQ(A->AlertType(), atAlt);
    EXPECT_EQ(A->Name(), Name);
    EXPECT_EQ(A->RTF(), u"");
    EXPECT_EQ(A->DisplayType(), dtScrolling);
    EXPECT_EQ(A->TextAlignment(), aepaLeft);
    EXPECT_EQ(A->ExpirationType(), etDuration);
    EXPECT_EQ(A->EndToken(), u"");
    EXPECT_EQ(A->RepeatCount(), 3);
    // Storing the template takes its name, which is what moves the next round on to the next
    // number.
    ASSERT_TRUE(TkvAlert::UpdateAlertTemplateInDB(*DB, *A, nullptr));
  }
}

TEST_F(AlertTemplates, StoredOrdinalsOutOfRangeAndNullTextsReadAsANewTemplatesValues) {
  // Written with plain SQL, because the row has to hold ordinals and NULLs that the typed setters
  // are not meant to produce. The repeat count of 5 is valid and must survive beside them.
  DB->ExecSQL(u"INSERT INTO alert (alert_type, name, rtf, display_type, text_alignment, end_type, end_token, "
              u"repeat_count) VALUES(9, NULL, NULL, 200, -1, 3, NULL, 5)");
  const int64_t Id = DB->GetLastInsertRowID();
  auto A = TkvAlert::AlertTemplateFromDB(*DB, Id, atFoldBack);
  EXPECT_EQ(A->RowId(), Id);
  // The stored 9 is no alert type, so the requested type is used instead.
  EXPECT_EQ(A->AlertType(), atFoldBack);
  // The row exists, so its NULL name reads as empty; the next free name is given only when no row
  // is found.
  EXPECT_EQ(A->Name(), u"");
  EXPECT_EQ(A->RTF(), u"");
  EXPECT_EQ(A->DisplayType(), dtScrolling);
  EXPECT_EQ(A->TextAlignment(), aepaLeft);
  EXPECT_EQ(A->ExpirationType(), etDuration);
  EXPECT_EQ(A->EndToken(), u"");
  EXPECT_EQ(A->RepeatCount(), 5);
}

TEST_F(AlertTemplates, SavingWithATokenSetLinksEachStoredTokenTheTextUsesOnce) {
  TkvTokenData Tokens;
  const int64_t Name = StoreToken(Tokens, u"NAME");
  const int64_t Room = StoreToken(Tokens, u"ROOM");
  StoreToken(Tokens, u"UNUSED");
  // Loading comes before the unstored token is added, so that the set holds the three stored
  // tokens and one without a row.
  Tokens.LoadFromDB(*DB, 0, atLive);
  ASSERT_EQ(Tokens.FindTokenItem(u"ROOM")->RowID, Room);
  Tokens.AddUpdate(*TextToken(u"UNSTORED"));  // no row: never linked
  // A precondition for the link check: the text uses ROOM first, so finding NAME's lower id in
  // front proves that the links are sorted and do not follow the text.
  ASSERT_LT(Name, Room);

  const int64_t Id = Save(atLive, u"Call", &Tokens, TokenRTF({u"ROOM", u"NAME", u"ROOM", u"UNSTORED", u"ROOM"}));
  EXPECT_EQ(Links(Id), (std::vector<int64_t>{Name, Room})) << "ascending, each once";
  // The loop uses expectations that do not return, so the unlock after it is reached even when one
  // fails.
  for (auto& E : Tokens.LockData()) EXPECT_EQ(E.second->ResourceList->Count(), 0) << "the save's mark is taken back";
  Tokens.UnLockData();

  // Saving without a token set keeps the links; a text without stored tokens drops them.
  auto A = TkvAlert::AlertTemplateFromDB(*DB, Id, atLive);
  A->SetRTF(PlainTextToRTF(u"No tokens"));
  ASSERT_TRUE(TkvAlert::UpdateAlertTemplateInDB(*DB, *A, nullptr));
  EXPECT_EQ(Links(Id).size(), 2u);
  ASSERT_TRUE(TkvAlert::UpdateAlertTemplateInDB(*DB, *A, &Tokens));
  EXPECT_TRUE(Links(Id).empty());

  // Deleting a token or the template removes its links (the cascade).
  A->SetRTF(TokenRTF({u"NAME", u"ROOM"}));
  // Both links are put back first, so that deleting the token and then the template each have
  // something to remove.
  ASSERT_TRUE(TkvAlert::UpdateAlertTemplateInDB(*DB, *A, &Tokens));
  const int64_t Other = Save(atLive, u"Other", &Tokens, TokenRTF({u"ROOM"}));
  Tokens.DeleteFromDB(*DB, *Tokens.FindTokenItem(u"NAME"));
  EXPECT_EQ(Links(Id), (std::vector<int64_t>{Room}));
  TkvAlert::DeleteAlertTemplateFromDB(*DB, Id);
  EXPECT_TRUE(Links(Id).empty());
  EXPECT_EQ(Links(Other), (std::vector<int64_t>{Room}));
  // Counts the whole table: the one row left is Other's link to ROOM, so no link of a deleted
  // token or template remains.
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM alert_token_link"), 1);
}

// A statement that raises inside the save rolls all of it back and reaches the caller.
TEST_F(AlertTemplates, AFailingLinkInsertLeavesNoRowAndRaises) {
  TkvTokenData Tokens;
  StoreToken(Tokens, u"NAME");
  Tokens.LoadFromDB(*DB, 0, atLive);
  // The trigger blocks the link table alone. The alert row itself can be written, so an empty
  // alert table afterwards shows a rollback and not a save that failed at its first statement.
  DB->ExecSQL(u"CREATE TRIGGER no_links BEFORE INSERT ON alert_token_link BEGIN SELECT RAISE(ABORT, 'no links'); END");
  TkvAlert A(atLive, u"Call");
  A.SetRTF(TokenRTF({u"NAME"}));
  EXPECT_THROW(TkvAlert::UpdateAlertTemplateInDB(*DB, A, &Tokens), ESQLException);
  // The id must be back at 0, or the second save of the same object below would try to update a
  // row that does not exist.
  EXPECT_EQ(A.RowId(), 0) << "the template is not stored";
  EXPECT_EQ(DB->TransCount(), 0);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM alert"), 0);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM alert_token_link"), 0);
  // The connection is usable again.
  DB->ExecSQL(u"DROP TRIGGER no_links");
  EXPECT_TRUE(TkvAlert::UpdateAlertTemplateInDB(*DB, A, &Tokens));
  EXPECT_EQ(Links(A.RowId()).size(), 1u);
}

// Every cut of a real file either reads or raises the SQL layer's exception.
TEST_F(AlertTemplates, ATruncatedFileReadsOrRaises) {
  for (int I = 0; I < 4; ++I) Save(I % 2 ? atLive : atFoldBack, u"Template " + IntToStr(I), nullptr, TokenRTF({u"X"}));
  // Closes the connection before the file is read, so that the copy is taken from a database
  // nobody has open.
  DB.reset();
  const std::string Source = UTF16ToUTF8(File);
  const auto Size = std::filesystem::file_size(Source);
  std::ifstream In(Source, std::ios::binary);
  const std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  const std::string Cut = lmrtest::MakeTempDir("alertcut") + "/Alerts.db";
  int32_t Raised = 0;
  // A file of 8192 bytes gives 16 cuts, from 0 to 7680 bytes; the complete file is not among them.
  for (size_t Len = 0; Len < Size; Len += 512) {
    SCOPED_TRACE(Len);
    lmrtest::WriteFileBytes(Cut, Bytes.substr(0, Len));
    try {
      // Opening and both reads stand inside the try, as a cut may show up at any of them. Another
      // kind of exception is not caught here and fails the test.
      TkvSQLDB Damaged(UTF8ToUTF16(Cut), false, String());
      TkvAlert::GetAlertTemplatesFromDB(Damaged, atLive);
      TkvAlert::AlertTemplateFromDB(Damaged, 1, atLive);
    } catch (const ESQLException&) {
      ++Raised;
    }
  }
  // Without a single raised cut the loop would not have exercised the failure path at all.
  EXPECT_GT(Raised, 0);
}
