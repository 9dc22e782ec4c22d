// The song collection dialog shown modally by the Qt host on the offscreen platform: OK saves
// and ends the modal run; a failed save shows its error and the modal run goes on until
// Cancel.
#include "LMform.SongCollection.FMX.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../../platform/fmx/qt/QtHostFixture.h"
#include "KV.MessageDlg.h"
#include "KV.SQLDB.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.Edit.FMX.h"
#include "LM.Database.h"
#include "System.SysUtils.h"
#include "System.Thread.h"
#include "TestRoot.h"

namespace {

using lmrtest::QtHostTest;

// Runs the real collection dialog modally against a temporary database, first with a save that
// succeeds and then with one that a trigger refuses. Because ShowModal blocks, the name change and
// the clicks are queued on the main thread beforehand and run inside the modal loop. Message
// dialogs are replaced by a recorder that notes the type and answers OK at once, so an error
// message cannot hold up the run.
class TErrors : public TInterfacedObject, public IkvMessageDlg {
 public:
  explicit TErrors(std::vector<uint8_t>* Shown) : FShown(Shown) {}
  int32_t kvMessageDlgEx(const String&, const String&, uint8_t AType, const TkvMsgDlgButtonArray&,
                         const TkvMsgDlgButtonArray&, int32_t, int32_t) override {
    FShown->push_back(AType);
    return mrOk;
  }

 private:
  std::vector<uint8_t>* FShown;
};

TEST_F(QtHostTest, TheCollectionDialogRunsModallyAndStaysOpenAfterAFailedSave) {
  RegisterLMformBaseCollectionsClasses();
  const String Dir = UTF8ToUTF16(lmrtest::MakeTempDir("collectiondialogqt")) + u"/";
  const String File = Dir + cCollectionsDBFileName;
  ASSERT_TRUE(TlmDatabase::CreateDB(5, File, String()));
  int64_t ID = 0;
  {
    // The scope closes this connection before the dialog works on the same file.
    TkvSQLDB DB(File, false, String());
    DB.ExecSQL(u"INSERT INTO collection (parent_id, collection_type, name) VALUES (-1001, 1, 'Hymns')");
    ID = DB.GetLastInsertRowID();
    DB.ExecSQL(SQLFormat(u"INSERT INTO detail (collection_id) VALUES (%d)", {ID}));
  }
  std::vector<uint8_t> Shown;
  TkvMessageDlg::RegisterDefaultCreateMethod([&Shown] { return Ref<IkvMessageDlg>(new TErrors(&Shown)); });
  // Makes a fresh dialog on the same collection for each run; FormCreate follows SetCollection.
  auto Make = [&] {
    std::unique_ptr<TForm_SongCollection> F(TCommonCustomForm::Create<TForm_SongCollection>(nullptr));
    F->SetCollection(Dir, ID, lrtSongs);
    F->FormCreate();
    return F;
  };
  {
    auto F = Make();
    TForm_SongCollection* Raw = F.get();
    // Raw stays valid, since F lives until ShowModal has returned.
    TThread::ForceQueue(nullptr, [Raw] {
      Raw->Edit_Name->SetText(u"Sung Often");
      Raw->Button_OK->Click();
    });
    EXPECT_EQ(F->ShowModal(), mrOk);
  }
  {
    TkvSQLDB DB(File, true, String());
    EXPECT_EQ(DB.ExecSQLResultString(SQLFormat(u"SELECT name FROM collection WHERE rowid=%d", {ID})), u"Sung Often");
  }
  {
    TkvSQLDB DB(File, false, String());
    // The trigger aborts any update of the table, so the save fails in the database itself.
    DB.ExecSQL(u"CREATE TRIGGER refuse BEFORE UPDATE ON collection BEGIN SELECT RAISE(ABORT, 'no'); END");
  }
  auto F = Make();
  TForm_SongCollection* Raw = F.get();
  bool OpenAfterOK = false;
  TThread::ForceQueue(nullptr, [Raw, &OpenAfterOK] {
    Raw->Edit_Name->SetText(u"Never");
    Raw->Button_OK->Click();
    // The next turn of the loop: still running, then cancelled.
    TThread::ForceQueue(nullptr, [Raw, &OpenAfterOK] {
      // If the failed save had ended the run, the result would no longer be mrNone here.
      OpenAfterOK = Raw->Visible() && Raw->ModalResult() == mrNone;
      // Ends the modal run; without it ShowModal would not return.
      Raw->SetModalResult(mrCancel);
    });
  });
  EXPECT_EQ(F->ShowModal(), mrCancel);
  EXPECT_TRUE(OpenAfterOK);
  // One entry for both runs: the successful save showed no message.
  EXPECT_EQ(Shown, (std::vector<uint8_t>{mtError}));
  // The registered method refers to the local Shown, so it is withdrawn before that goes away.
  TkvMessageDlg::RegisterDefaultCreateMethod(nullptr);
}

}  // namespace
