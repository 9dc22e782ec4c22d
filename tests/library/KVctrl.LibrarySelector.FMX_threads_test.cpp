// The library tree loading on its refresh thread while the main thread adds, renames, moves
// and deletes folders and collections through the same connection.
#include "KVctrl.LibrarySelector.FMX.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "FMX.Platform.Fakes.h"
#include "KV.DataSet.h"
#include "KV.Forms.FMX.h"
#include "KV.MessageDlg.h"
#include "KV.SQLDB.h"
#include "KVctrl.PopupEdit.FMX.h"
#include "LM.Database.h"
#include "System.Classes.h"
#include "System.SysUtils.h"
#include "System.Thread.h"
#include "TestRoot.h"

namespace {

// Answers each message dialog with Yes, so that a question asked during the test, such as one
// before a delete, does not wait for a user.
class TYes : public TInterfacedObject, public IkvMessageDlg {
 public:
  int32_t kvMessageDlgEx(const String&, const String&, uint8_t, const TkvMsgDlgButtonArray&,
                         const TkvMsgDlgButtonArray&, int32_t, int32_t) override {
    return mrYes;
  }
};

// Runs the work queued for the main thread until a call finds none left, including work that was
// queued by the work just run.
void Pump() {
  while (CheckSynchronize(0)) {
  }
}

TEST(LibraryTreeThreads, LoadsBesideTheMainThreadsWrites) {
  TFakePlatform Platform;
  RegisterKVPopupEditClasses();
  RegisterKVFormsClasses();
  TkvMessageDlg::RegisterDefaultCreateMethod([] { return Ref<IkvMessageDlg>(new TYes()); });
  const String Dir = UTF8ToUTF16(lmrtest::MakeTempDir("librarytreethreads")) + u"/";
  ASSERT_TRUE(TlmDatabase::CreateDB(5, Dir + cCollectionsDBFileName, String()));
  std::unique_ptr<TCommonCustomForm> Form(TCommonCustomForm::CreateNew<TkvForm>(nullptr));
  Form->SetBoundsF(0, 0, 300, 500);
  // Every rename in place is cancelled.
  Platform.Windows->OnModalStart = [](TCommonCustomForm* F, const std::vector<TCommonCustomForm*>&) {
    // The key is queued instead of sent here, so it reaches the form after this callback has
    // returned and the modal form can take it.
    TThread::ForceQueue(nullptr, [F] {
      uint16_t Key = vkEscape;
      char16_t Ch = 0;
      F->KeyDown(Key, Ch, {});
    });
  };
  auto* T = new TkvLibrarySelector(Form.get());
  T->SetParent(Form.get());
  T->SetBounds(0, 0, 280, 480);
  T->SetResourceType(lrtSongs);
  T->AddLibraryItem(u"All Songs", u"song", 0);
  T->SetUserID(3);
  T->SetDataPath(Dir);
  Form->Show();
  const TkvLibrarySelectorRowIDConsts C = T->RowIDConsts();
  // This is the tree's own connection, so the queries below share it with the loading thread. The
  // reference is good only while the tree exists.
  TkvSQLDB& DB = *T->DataSourceLibrary()->DB();
  // Expands first, because a row below a collapsed parent may have no index in the list. Index 0
  // counts as not selectable, just like a missing row.
  auto Select = [&](int64_t RowID) {
    T->ExpandAllItems();
    const int32_t Index = T->DataSource()->GetIndex(RowID);
    if (Index > 0) T->SetSelectedIndex(Index);
    return Index > 0;
  };
  // Each round adds a collection. Rounds 0, 4, 8 and so on also add a folder, and rounds 4, 9, 14
  // and so on try to delete one.
  for (int32_t Round = 0; Round < 40; ++Round) {
    T->RefreshData();
    if (Round % 4 == 0) T->AddFolder();
    T->AddCollectionItem(T->DataSource()->Data()->RootNode->FindNode(C.RowIDCollections));
    Pump();
    // SQLite by default numbers a new row one above the highest rowid, so the maximum is taken as
    // the collection just added.
    const int64_t Last = DB.ExecSQLResultInt(u"SELECT max(rowid) FROM collection");
    // Renamed through the list's store, as the in-place edit writes it.
    if (Select(Last)) {
      TkvDataSet Row;
      Row.AddField(u"rowid", dtInt64);
      Row.AddField(u"name", dtStr);
      Row.AddRecord();
      Row.FindField(u"rowid")->SetAsInt64(Last);
      Row.FindField(u"name")->SetAsString(Format(u"Renamed %d", {Round}));
      Row.SetModified();
      T->DataSource()->UpdateRowData(&Row, Last);
    }
    // Starts another load right before the move and the delete, so that these too can run beside
    // it.
    T->RefreshData();
    const int64_t Folder = DB.ExecSQLResultInt(u"SELECT max(rowid) FROM collection WHERE collection_type=0");
    TkvSelectorRootNode* Root = T->DataSource()->Data()->RootNode.get();
    // Either node may be absent from the tree at this moment, and then the move is left out. Odd
    // rounds move into the folder, even ones back to the group.
    if (TkvSelectorNode* F = Root->FindNode(Folder); F && Root->FindNode(Last))
      T->MoveCollection(Root->FindNode(Last), Round % 2 ? F : Root->FindNode(C.RowIDMyCollections));
    if (Round % 5 == 4 && Select(Folder)) T->DeleteSelected();
    Pump();
  }
  // Idleness is tested before the queue, as a thread still loading could queue more after an empty
  // check. The sleeps add up to about 4 seconds at most.
  for (int I = 0; I < 2000 && !(T->DataSource()->WaitRefreshIdle() && !CheckSynchronize(0)); ++I)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  Pump();
  // Loads once more after the last write, so the comparison sees the final table.
  T->RefreshDataInline(nullptr);
  // Every row the database holds below the groups is in the tree.
  const int64_t Rows = DB.ExecSQLResultInt(u"SELECT count(*) FROM collection");
  int64_t InTree = 0;
  TkvSelectorRootNode* Root = T->DataSource()->Data()->RootNode.get();
  std::vector<TkvSelectorNode*> Stack{Root};
  while (!Stack.empty()) {
    TkvSelectorNode* N = Stack.back();
    Stack.pop_back();
    for (int32_t I = 0; I < N->ChildCount(); ++I) {
      // Nodes without a positive row id have no row in the table and are not counted.
      if (N->Children(I)->RowID() > 0) ++InTree;
      Stack.push_back(N->Children(I));
    }
  }
  // A row the tree misses is named with its place in the database.
  String Missing;
  std::unique_ptr<TkvDataSet> All =
      DB.ExecSQLResultTable(u"SELECT rowid, parent_id, ifnull(user_id, -1), collection_type FROM collection");
  String Table;
  for (bool Ok = All->First(); Ok; Ok = All->Next()) {
    const String Row =
        Format(u" row %d (parent %d, user %d, type %d)", {All->GetField(0)->AsInt64(), All->GetField(1)->AsInt64(),
                                                          All->GetField(2)->AsInt64(), All->GetField(3)->AsInteger()});
    Table += Row;
    if (!Root->FindNode(All->GetField(0)->AsInt64())) Missing += Row;
  }
  if (!Missing.empty()) Missing += u"\n stored:" + Table;
  EXPECT_EQ(InTree, Rows) << UTF16ToUTF8(Missing);
  // Without this, an empty table and an empty tree would pass as equal.
  EXPECT_GT(Rows, 0);
  Platform.Windows->OnModalStart = nullptr;
  TkvMessageDlg::RegisterDefaultCreateMethod(nullptr);
  // Destroys the form while the fake platform still exists; the last Pump then runs what is still
  // queued.
  Form.reset();
  Pump();
}

}  // namespace
