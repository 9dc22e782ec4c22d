// The library tree on a real collections database made by the profile: the groups and items,
// the names and places of new folders and collections, moving, duplicating and deleting
// (a subtree three levels deep, and a failure part-way), renaming in place, another process's
// write reaching the tree, rows from elsewhere (a parent cycle), and the picture of a tree.
#include "KVctrl.LibrarySelector.FMX.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "../ui/KitTestStyles.h"
#include "FMX.Platform.Fakes.h"
#include "KV.DataSet.h"
#include "KV.Forms.FMX.h"
#include "KV.Int64List.h"
#include "KV.MessageDlg.h"
#include "KV.SQLDB.h"
#include "KVctrl.PopupEdit.FMX.h"
#include "LM.Database.h"
#include "System.Classes.h"
#include "System.SysUtils.h"
#include "System.Thread.h"
#include "TestPixels.h"
#include "TestRoot.h"
#include "TestScene.h"
#include "TestXvfb.h"

namespace {

// A songs tree with one library item and one online item, counting its hand-overs.
class TTestTree : public TkvLibrarySelector {
 public:
  explicit TTestTree(TComponent* AOwner) : TkvLibrarySelector(AOwner) {
    SetResourceType(lrtSongs);
    SetShowOnline(true);
    AddLibraryItem(u"All Songs", u"song", 0);
  }
  int32_t HandOvers = 0;

 protected:
  void NewDataApplied(TkvDataSourceData* Data) override {
    ++HandOvers;
    TkvLibrarySelector::NewDataApplied(Data);
  }
  void AddOnlineNodes(TkvSelectorNode* Node) override {
    Node->AddChild(new TkvSelectorNode(RowIDConsts().RowIDMisc - 1))->SetOptions(TkvSelectorNodeOptions{snoTight});
  }
  void FillOnlineRowData(int64_t, TkvDataSet* DataSet) override {
    DataSet->FindField(u"name")->SetAsString(u"Online Songs");
  }
};

// Answers every message dialog with Answer and records it.
class TAnswerDialogs : public TInterfacedObject, public IkvMessageDlg {
 public:
  struct TShown {
    String Msg;
    uint8_t Type;
  };
  TAnswerDialogs(std::vector<TShown>* Shown, int32_t Answer) : FShown(Shown), FAnswer(Answer) {}
  int32_t kvMessageDlgEx(const String&, const String& Msg, uint8_t AType, const TkvMsgDlgButtonArray&,
                         const TkvMsgDlgButtonArray&, int32_t, int32_t) override {
    FShown->push_back({Msg, AType});
    return FAnswer;
  }

 private:
  std::vector<TShown>* FShown;
  int32_t FAnswer;
};

class LibraryTree : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterKVPopupEditClasses();
    RegisterKVFormsClasses();
    Dir = UTF8ToUTF16(lmrtest::MakeTempDir("librarytree")) + u"/";
    File = Dir + cCollectionsDBFileName;
    ASSERT_TRUE(TlmDatabase::CreateDB(5, File, String()));
    Form.reset(TCommonCustomForm::CreateNew<TkvForm>(nullptr));
    Form->SetBoundsF(100, 100, 320, 600);
    // Each rename in place types the next of Names, or cancels when there is none.
    Platform.Windows->OnModalStart = [this](TCommonCustomForm* F, const std::vector<TCommonCustomForm*>&) {
      TThread::ForceQueue(nullptr, [this, F] {
        ++Edits;
        if (NextName < Names.size()) {
          for (char16_t C : Names[NextName]) {
            uint16_t Key = 0;
            char16_t Ch = C;
            F->KeyDown(Key, Ch, {});
          }
          ++NextName;
          uint16_t Key = vkReturn;
          char16_t Ch = 0;
          F->KeyDown(Key, Ch, {});
        } else {
          uint16_t Key = vkEscape;
          char16_t Ch = 0;
          F->KeyDown(Key, Ch, {});
        }
      });
    };
  }
  void TearDown() override {
    Platform.Windows->OnModalStart = nullptr;
    TkvMessageDlg::RegisterDefaultCreateMethod(nullptr);
    Tree = nullptr;
    Form.reset();
    Pump();
  }

  TTestTree& MakeTree(int64_t User = 7) {
    Tree = new TTestTree(Form.get());
    Tree->SetParent(Form.get());
    Tree->SetBounds(0, 0, 300, 560);
    Tree->SetUserID(User);
    Tree->SetDataPath(Dir);
    Form->Show();
    Settle();
    return *Tree;
  }
  void Answer(int32_t Result) {
    TkvMessageDlg::RegisterDefaultCreateMethod(
        [this, Result] { return Ref<IkvMessageDlg>(new TAnswerDialogs(&Shown, Result)); });
  }
  static void Pump() {
    while (CheckSynchronize(0)) {
    }
  }
  // Pumps until the refresh thread is idle and nothing is queued (10 s at most).
  void Settle() {
    for (int I = 0; I < 2000; ++I) {
      Pump();
      if (Tree->DataSource()->WaitRefreshIdle() && !CheckSynchronize(0)) {
        Pump();
        if (!CheckSynchronize(0)) return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // Loads the rows written behind the tree's back at once.
  void Reload() {
    Settle();
    Tree->RefreshDataInline(nullptr);
    Settle();
  }
  bool PumpUntil(const std::function<bool()>& Done) {
    for (int I = 0; I < 2000 && !Done(); ++I) {
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Pump();
    return Done();
  }
  int64_t Int(const String& SQL) {
    TkvSQLDB DB(File, true, String());
    return DB.ExecSQLResultInt(SQL);
  }
  String Text(const String& SQL) {
    TkvSQLDB DB(File, true, String());
    return DB.ExecSQLResultString(SQL);
  }
  void Exec(const String& SQL) {
    TkvSQLDB DB(File, false, String());
    DB.ExecSQL(SQL);
  }
  int64_t Insert(int64_t Parent, TkvLibraryType Type, const String& Name, int64_t User = 0) {
    TkvSQLDB DB(File, false, String());
    DB.AddRevisionTableToUpdate(u"collection", lrtSongs);
    DB.ExecSQL(SQLFormat(u"INSERT INTO collection (parent_id, collection_type, user_id, name) VALUES (%d, %d, %s, %s)",
                         {Parent, int32_t(Type), SQLIntOrNull(User), QuotedStr(Name)}));
    const int64_t ID = DB.GetLastInsertRowID();
    if (Type == ltCollection) DB.ExecSQL(SQLFormat(u"INSERT INTO detail (collection_id) VALUES (%d)", {ID}));
    return ID;
  }
  // The names of the visible rows, depth-indented by two blanks a level.
  std::vector<String> Rows() {
    std::vector<String> Out;
    TkvDataSourceSelector* DS = Tree->DataSource();
    for (int32_t I = 1; I <= DS->GetRecordCount(); ++I) {
      TkvDataSet Row;
      String Name = u"?";
      if (DS->PrepareRowData(I, nullptr, &Row)) Name = Row.FindField(u"name")->AsString();
      Out.push_back(String(size_t(DS->GetNodeAtIndex(I)->Depth()) * 2, u' ') + Name);
    }
    return Out;
  }
  void Select(int64_t RowID) {
    Tree->ExpandAllItems();
    const int32_t Index = Tree->DataSource()->GetIndex(RowID);
    ASSERT_GT(Index, 0) << RowID;
    Tree->SetSelectedIndex(Index);
    ASSERT_EQ(Tree->SelectedCollection(), RowID);
  }
  TkvSelectorNode* Node(int64_t RowID) { return Tree->DataSource()->Data()->RootNode->FindNode(RowID); }
  // Adds through Add, waits for the tree to show the new row, and returns its id.
  int64_t Added(const std::function<void()>& Add) {
    const int64_t Before = Int(u"SELECT coalesce(max(rowid), 0) FROM collection");
    Add();
    Settle();
    const int64_t ID = Int(u"SELECT max(rowid) FROM collection");
    EXPECT_GT(ID, Before);
    return ID;
  }

  TFakePlatform Platform;
  std::unique_ptr<TCommonCustomForm> Form;
  TTestTree* Tree = nullptr;  // owned by the form
  String Dir, File;
  std::vector<String> Names;
  size_t NextName = 0;
  int32_t Edits = 0;
  std::vector<TAnswerDialogs::TShown> Shown;
};

TEST_F(LibraryTree, GroupsItemsAndTheirRowIDs) {
  TTestTree& T = MakeTree();
  const TkvLibrarySelectorRowIDConsts& C = T.RowIDConsts();
  EXPECT_EQ(C.RowIDLibrary, -1000);
  EXPECT_EQ(C.RowIDMisc, -1900);
  EXPECT_EQ(Rows(), (std::vector<String>{u"LIBRARY", u"  All Songs", u"ONLINE", u"  Online Songs", u"COLLECTIONS",
                                         u"MY COLLECTIONS"}));
  // The first library item is selected; the groups cannot be, the library item cannot be deleted.
  EXPECT_EQ(T.LibrarySelection(), 0);
  EXPECT_EQ(T.SelectedType(), ltLibrary);
  EXPECT_FALSE(T.CanDelete());
  for (int64_t Group : {C.RowIDLibrary, C.RowIDOnline, C.RowIDCollections, C.RowIDMyCollections}) {
    EXPECT_FALSE(T.DataSource()->CanSelect(T.DataSource()->GetIndex(Group))) << Group;
    EXPECT_EQ(T.GetTypeFromRowID(Group), ltNone);
  }
  // An id at or below the misc id is an online item whatever the database holds.
  Exec(u"INSERT INTO collection (rowid, parent_id, collection_type, name) VALUES (-1901, -1001, 1, 'x')");
  EXPECT_EQ(T.GetTypeFromRowID(C.RowIDMisc - 1), ltOnline);
  EXPECT_EQ(T.GetTypeFromRowID(C.RowIDFirstLibraryItem), ltLibrary);
  // Without a user there is no My Collections group.
  TkvSelectorRootNode* Root = T.DataSource()->Data()->RootNode.get();
  EXPECT_NE(Root->FindNode(C.RowIDMyCollections), nullptr);
  T.SetUserID(0);
  T.RefreshDataInline(nullptr);
  EXPECT_EQ(T.DataSource()->Data()->RootNode->FindNode(C.RowIDMyCollections), nullptr);
  // Updates nest; one end too many raises and leaves the count at 0.
  T.BeginUpdate();
  T.EndUpdate();
  EXPECT_THROW(T.EndUpdate(), EInvalidOperation);
  EXPECT_EQ(T.LockCount(), 0);
}

TEST_F(LibraryTree, NewItemsTakeTheFirstFreeNameAndTheirPlace) {
  TTestTree& T = MakeTree();
  const TkvLibrarySelectorRowIDConsts& C = T.RowIDConsts();
  const int64_t Folder = Added([&] { T.AddFolder(); });
  EXPECT_EQ(Int(SQLFormat(u"SELECT parent_id FROM collection WHERE rowid=%d", {Folder})), C.RowIDCollections)
      << "a library item selected: directly under the Collections group";
  EXPECT_EQ(T.SelectedCollection(), Folder) << "the new item is selected";
  EXPECT_GE(Edits, 1) << "and opened for renaming";
  // Three collections in the folder, then the first deleted: the next one is named as it was.
  std::vector<int64_t> Made;
  for (int I = 0; I < 3; ++I) {
    Select(Folder);
    Made.push_back(Added([&] { T.AddCollection(); }));
  }
  std::vector<String> Got;
  for (int64_t ID : Made) {
    Got.push_back(Text(SQLFormat(u"SELECT name FROM collection WHERE rowid=%d", {ID})));
    EXPECT_EQ(Int(SQLFormat(u"SELECT parent_id FROM collection WHERE rowid=%d", {ID})), Folder);
    EXPECT_EQ(Int(SQLFormat(u"SELECT count(*) FROM detail WHERE collection_id=%d", {ID})), 1);
  }
  EXPECT_EQ(Got, (std::vector<String>{u"Collection", u"Collection (2)", u"Collection (3)"}));
  Answer(mrYes);
  Select(Made[0]);
  ASSERT_TRUE(T.DeleteSelected());
  Settle();
  // A collection selected in the folder: the new one goes into the folder.
  Select(Made[1]);
  const int64_t Again = Added([&] { T.AddCollection(); });
  EXPECT_EQ(Text(SQLFormat(u"SELECT name FROM collection WHERE rowid=%d", {Again})), u"Collection");
  EXPECT_EQ(Int(SQLFormat(u"SELECT parent_id FROM collection WHERE rowid=%d", {Again})), Folder);
  // A shared folder selected: AddMyCollection goes directly under My Collections, the user's.
  Select(Folder);
  const int64_t Mine = Added([&] { T.AddMyCollection(); });
  EXPECT_EQ(Int(SQLFormat(u"SELECT parent_id FROM collection WHERE rowid=%d", {Mine})), C.RowIDMyCollections);
  EXPECT_EQ(Int(SQLFormat(u"SELECT user_id FROM collection WHERE rowid=%d", {Mine})), 7);
  EXPECT_EQ(Text(SQLFormat(u"SELECT name FROM collection WHERE rowid=%d", {Mine})), u"Collection")
      << "names are counted per owner and parent";
  // A collection made for a drop under a node of My Collections belongs to the user.
  const int64_t Dropped = T.AddCollectionItem(Node(C.RowIDMyCollections));
  EXPECT_EQ(Int(SQLFormat(u"SELECT user_id FROM collection WHERE rowid=%d", {Dropped})), 7);
  EXPECT_EQ(Text(SQLFormat(u"SELECT name FROM collection WHERE rowid=%d", {Dropped})), u"Collection (2)");
}

// The tree on screen may be older than the database: a new item follows its parent as stored.
TEST_F(LibraryTree, ANewItemFollowsItsParentAsStoredNotAsShown) {
  TTestTree& T = MakeTree();
  const TkvLibrarySelectorRowIDConsts& C = T.RowIDConsts();
  const int64_t Folder = Insert(C.RowIDCollections, ltFolder, u"Shared");
  Reload();
  Select(Folder);
  // Moved to the user's group behind the tree's back (no revision: the tree does not reload).
  Exec(SQLFormat(u"UPDATE collection SET parent_id=%d, user_id=7 WHERE rowid=%d", {C.RowIDMyCollections, Folder}));
  const int64_t Inner = Added([&] { T.AddFolder(); });
  EXPECT_EQ(Int(SQLFormat(u"SELECT parent_id FROM collection WHERE rowid=%d", {Inner})), Folder);
  EXPECT_EQ(Int(SQLFormat(u"SELECT ifnull(user_id, 0) FROM collection WHERE rowid=%d", {Inner})), 7);
  Reload();
  EXPECT_NE(Node(Inner), nullptr) << "the new folder is shown inside the moved one";
  // The selected folder deleted behind the tree's back: the new one goes under its group.
  Select(Inner);
  Exec(SQLFormat(u"DELETE FROM collection WHERE rowid=%d", {Inner}));
  const int64_t Orphan = Added([&] { T.AddMyCollection(); });
  EXPECT_EQ(Int(SQLFormat(u"SELECT parent_id FROM collection WHERE rowid=%d", {Orphan})), C.RowIDMyCollections);
  Reload();
  EXPECT_NE(Node(Orphan), nullptr);
}

TEST_F(LibraryTree, RenamingInPlaceAndTheNaturalOrder) {
  TTestTree& T = MakeTree();
  const int64_t Parent = T.RowIDConsts().RowIDCollections;
  for (const char16_t* Name : {u"Week 10", u"Week 9", u"week 1"}) Insert(Parent, ltCollection, Name);
  Reload();
  Names = {u"Advent"};
  const int64_t Folder = Added([&] { T.AddFolder(); });
  EXPECT_EQ(Text(SQLFormat(u"SELECT name FROM collection WHERE rowid=%d", {Folder})), u"Advent");
  Settle();
  T.ExpandAllItems();
  std::vector<String> R = Rows();
  R.resize(R.size() - 1);  // My Collections
  EXPECT_EQ(std::vector<String>(R.begin() + 4, R.end()),
            (std::vector<String>{u"COLLECTIONS", u"  Advent", u"  week 1", u"  Week 9", u"  Week 10"}));
  // The path of an item names its folders from the top down.
  Select(Folder);
  const int64_t Inner = Added([&] { T.AddCollection(); });
  String Path, Title, Collection, Image;
  ASSERT_TRUE(T.GetIndexInfo(T.DataSource()->GetIndex(Inner), nullptr, Path, Title, Collection, Image));
  EXPECT_EQ(Path, u"Advent/Collection");
  EXPECT_EQ(Image, u"collection");
}

TEST_F(LibraryTree, AMovedFolderTakesItsSubtreeToTheNewOwner) {
  TTestTree& T = MakeTree();
  const TkvLibrarySelectorRowIDConsts& C = T.RowIDConsts();
  const int64_t Top = Insert(C.RowIDCollections, ltFolder, u"Top");
  const int64_t Sub = Insert(Top, ltFolder, u"Sub");
  const int64_t A = Insert(Top, ltCollection, u"A");
  const int64_t B = Insert(Sub, ltCollection, u"B");
  Reload();
  T.ExpandAllItems();
  T.MoveCollection(Node(Top), Node(C.RowIDMyCollections));
  Settle();
  EXPECT_EQ(Int(SQLFormat(u"SELECT parent_id FROM collection WHERE rowid=%d", {Top})), C.RowIDMyCollections);
  for (int64_t ID : {Top, Sub, A, B})
    EXPECT_EQ(Int(SQLFormat(u"SELECT user_id FROM collection WHERE rowid=%d", {ID})), 7) << ID;
  EXPECT_EQ(Int(SQLFormat(u"SELECT parent_id FROM collection WHERE rowid=%d", {B})), Sub) << "parents below stay";
  // Back into the shared group: everything is shared again.
  T.ExpandAllItems();
  T.MoveCollection(Node(Top), Node(C.RowIDCollections));
  Settle();
  EXPECT_EQ(Int(u"SELECT count(*) FROM collection WHERE user_id IS NOT NULL"), 0);
  // A row added below since the tree was loaded moves with its folder and stays in the tree.
  Exec(SQLFormat(u"INSERT INTO collection (parent_id, collection_type, name) VALUES (%d, %d, 'Late')",
                 {Sub, int32_t(ltFolder)}));
  const int64_t Late = Int(u"SELECT max(rowid) FROM collection");
  ASSERT_EQ(Node(Late), nullptr);
  T.ExpandAllItems();
  T.MoveCollection(Node(Top), Node(C.RowIDMyCollections));
  Settle();
  EXPECT_EQ(Int(SQLFormat(u"SELECT user_id FROM collection WHERE rowid=%d", {Late})), 7);
  EXPECT_NE(Node(Late), nullptr);
  T.ExpandAllItems();
  T.MoveCollection(Node(Top), Node(C.RowIDCollections));
  Settle();
  EXPECT_EQ(Int(u"SELECT count(*) FROM collection WHERE user_id IS NOT NULL"), 0);
  // A folder moved below itself would vanish from the tree: nothing changes.
  T.ExpandAllItems();
  T.MoveCollection(Node(Top), Node(Sub));
  Settle();
  EXPECT_EQ(Int(SQLFormat(u"SELECT parent_id FROM collection WHERE rowid=%d", {Top})), C.RowIDCollections);
}

TEST_F(LibraryTree, DuplicatingACollectionCopiesItsRulesAndIDLists) {
  TTestTree& T = MakeTree();
  const int64_t Src = Insert(T.RowIDConsts().RowIDMyCollections, ltCollection, u"Easter", 7);
  {
    TkvSQLDB DB(File, false, String());
    TkvInt64List In, Out;
    In.Add(3);
    In.Add(5);
    Out.Add(9);
    TkvBlobList Blobs;
    Blobs.AddBlob(&In, dtInt64a);
    Blobs.AddBlob(&Out, dtInt64a);
    DB.ExecSQLBlob(SQLFormat(u"UPDATE detail SET use_rules=1, match_type=1, inclusions=?, exclusions=?, "
                             u"condition_results_ver=4 WHERE collection_id=%d",
                             {Src}),
                   &Blobs);
    const int64_t Detail = DB.ExecSQLResultInt(SQLFormat(u"SELECT rowid FROM detail WHERE collection_id=%d", {Src}));
    for (const char16_t* Rule : {u"(%d, 'title', 9, 'Risen', '')", u"(%d, 'author', 0, 'Wesley', '')"})
      DB.ExecSQL(SQLFormat(
          String(u"INSERT INTO condition (detail_id, field, condition, value1, value2) VALUES ") + Rule, {Detail}));
  }
  Reload();
  Select(Src);
  const int64_t Copy = Added([&] { T.DuplicateSelectedItem(); });
  EXPECT_EQ(Text(SQLFormat(u"SELECT name FROM collection WHERE rowid=%d", {Copy})), u"Collection");
  EXPECT_EQ(Int(SQLFormat(u"SELECT user_id FROM collection WHERE rowid=%d", {Copy})), 7);
  const String Cols =
      u"use_rules || '/' || match_type || '/' || hex(inclusions) || '/' || hex(exclusions) || '/' || "
      u"condition_results_ver";
  EXPECT_EQ(Text(SQLFormat(u"SELECT %s FROM detail WHERE collection_id=%d", {Cols, Copy})),
            Text(SQLFormat(u"SELECT %s FROM detail WHERE collection_id=%d", {Cols, Src})));
  const String Rules =
      u"SELECT group_concat(field || condition || value1, ',') FROM (SELECT c.* FROM condition c JOIN "
      u"detail d ON d.rowid=c.detail_id WHERE d.collection_id=%d ORDER BY c.field)";
  EXPECT_EQ(Text(SQLFormat(Rules, {Copy})), u"author0Wesley,title9Risen");
  // A duplicated folder is an empty folder.
  const int64_t Folder = Insert(T.RowIDConsts().RowIDCollections, ltFolder, u"F");
  Insert(Folder, ltCollection, u"Inside");
  Reload();
  Select(Folder);
  const int64_t FolderCopy = Added([&] { T.DuplicateSelectedItem(); });
  EXPECT_EQ(Int(SQLFormat(u"SELECT count(*) FROM collection WHERE parent_id=%d", {FolderCopy})), 0);
  EXPECT_EQ(Text(SQLFormat(u"SELECT name FROM collection WHERE rowid=%d", {FolderCopy})), u"Folder");
}

// A folder three levels deep with rules and saved settings at every level.
class LibraryTreeDelete : public LibraryTree {
 protected:
  void Build() {
    const int64_t Shared = Tree->RowIDConsts().RowIDCollections;
    Top = Insert(Shared, ltFolder, u"Top");
    Mid = Insert(Top, ltFolder, u"Mid");
    Deep = Insert(Mid, ltFolder, u"Deep");
    for (int64_t Parent : {Top, Mid, Deep}) Leaves.push_back(Insert(Parent, ltCollection, u"Leaf"));
    Other = Insert(Shared, ltCollection, u"Other");
    for (int64_t ID : Leaves) {
      Exec(
          SQLFormat(u"INSERT INTO condition (detail_id, field, condition, value1) SELECT rowid, 'title', 9, 'x' FROM "
                    u"detail WHERE collection_id=%d",
                    {ID}));
    }
    for (int64_t ID : {Top, Mid, Deep, Leaves[2], Other}) {
      Exec(SQLFormat(u"INSERT INTO setting (library_id, user_id) VALUES (%d, 7)", {ID}));
      Exec(u"INSERT INTO setting_data (setting_id, data_type, data) VALUES ((SELECT max(rowid) FROM setting), 0, 'x')");
    }
    Reload();
  }
  std::vector<int64_t> Counts() {
    return {Int(u"SELECT count(*) FROM collection"), Int(u"SELECT count(*) FROM detail"),
            Int(u"SELECT count(*) FROM condition"), Int(u"SELECT count(*) FROM setting"),
            Int(u"SELECT count(*) FROM setting_data")};
  }
  int64_t Top = 0, Mid = 0, Deep = 0, Other = 0;
  std::vector<int64_t> Leaves;
};

TEST_F(LibraryTreeDelete, AFolderGoesWithEverythingBelowIt) {
  MakeTree();
  Build();
  // No keeps everything.
  Answer(mrNo);
  Select(Top);
  EXPECT_FALSE(Tree->DeleteSelected());
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].Msg, u"Are you sure you want to delete this folder and all it's collections?");
  EXPECT_EQ(Counts(), (std::vector<int64_t>{7, 4, 3, 5, 5}));
  Answer(mrYes);
  EXPECT_TRUE(Tree->DeleteSelected());
  Settle();
  // What is left: the other collection with its detail and setting.
  EXPECT_EQ(Counts(), (std::vector<int64_t>{1, 1, 0, 1, 1}));
  EXPECT_EQ(Int(u"SELECT rowid FROM collection"), Other);
  EXPECT_EQ(Tree->DataSource()->GetIndex(Top), 0);
}

TEST_F(LibraryTreeDelete, AFailurePartWayDeletesNothingAndIsShown) {
  MakeTree();
  Build();
  Exec(
      SQLFormat(u"CREATE TRIGGER refuse BEFORE DELETE ON collection WHEN OLD.rowid=%d BEGIN SELECT RAISE(ABORT, "
                u"'refused'); END",
                {Mid}));
  Answer(mrYes);
  Select(Top);
  EXPECT_FALSE(Tree->DeleteSelected());
  EXPECT_EQ(Counts(), (std::vector<int64_t>{7, 4, 3, 5, 5}));
  ASSERT_EQ(Shown.size(), 2u);
  EXPECT_EQ(Shown[1].Type, mtError);
  EXPECT_NE(Shown[1].Msg.find(u"refused"), String::npos) << UTF16ToUTF8(Shown[1].Msg);
  // A collection asks its own question.
  Select(Other);
  Answer(mrNo);
  Shown.clear();
  Tree->DeleteSelected();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].Msg, u"Are you sure you want to delete this collection?");
}

// Runs in a process of its own, started by the test below: a collection added to the database
// LMR_LIBRARY_CHILD_DB names, below the folder LMR_LIBRARY_CHILD_PARENT names.
TEST(LibraryTreeChild, DISABLED_AddsACollection) {
  const char* Path = std::getenv("LMR_LIBRARY_CHILD_DB");
  const char* Parent = std::getenv("LMR_LIBRARY_CHILD_PARENT");
  if (!Path || !Parent) GTEST_SKIP() << "started by LibraryTree.AnotherProcessAddingACollectionMakesTheTreeLoadAgain";
  TkvSQLDB DB(UTF8ToUTF16(Path), false, String());
  DB.AddRevisionTableToUpdate(u"collection", lrtSongs);
  DB.ExecSQL(SQLFormat(u"INSERT INTO collection (parent_id, collection_type, name) VALUES (%d, 1, 'From afar')",
                       {int64_t(std::stoll(Parent))}));
}

TEST_F(LibraryTree, AnotherProcessAddingACollectionMakesTheTreeLoadAgain) {
  TTestTree& T = MakeTree();
  const int32_t Before = T.HandOvers;
  const int64_t Shared = T.RowIDConsts().RowIDCollections;
  // A fresh process, not a fork: a child forked from this one, whose threads run, may find a
  // lock one of them held at the fork (the sanitizer allocator's) and wait for it for ever.
  const int Rc = lmrtest::RunSelf("LibraryTreeChild.DISABLED_AddsACollection",
                                  {{"LMR_LIBRARY_CHILD_DB", UTF16ToUTF8(File)},
                                   {"LMR_LIBRARY_CHILD_PARENT", std::to_string(Shared)},
                                   {"GTEST_ALSO_RUN_DISABLED_TESTS", "1"}},
                                  {});
  ASSERT_EQ(Rc, 0);
  const int64_t ID = Int(u"SELECT rowid FROM collection WHERE name='From afar'");
  ASSERT_TRUE(PumpUntil([&] { return T.HandOvers > Before && Node(ID) != nullptr; }))
      << "the monitor registered after the load reports the other process's write";
}

TEST_F(LibraryTree, RowsFromElsewhereThatLoopAreLeftOut) {
  const int64_t Shared = -1001;
  // A cycle below nothing, a row that is its own parent, and a proper folder.
  Exec(u"INSERT INTO collection (rowid, parent_id, collection_type, name) VALUES (50, 51, 0, 'Loop A')");
  Exec(u"INSERT INTO collection (rowid, parent_id, collection_type, name) VALUES (51, 50, 0, 'Loop B')");
  Exec(u"INSERT INTO collection (rowid, parent_id, collection_type, name) VALUES (52, 52, 0, 'Self')");
  Exec(SQLFormat(u"INSERT INTO collection (rowid, parent_id, collection_type, name) VALUES (53, %d, 0, 'Real')",
                 {Shared}));
  Exec(u"INSERT INTO collection (rowid, parent_id, collection_type, name) VALUES (54, 53, 1, 'Inner')");
  TTestTree& T = MakeTree();
  T.ExpandAllItems();
  std::vector<String> R = Rows();
  EXPECT_EQ(std::vector<String>(R.begin() + 4, R.end()),
            (std::vector<String>{u"COLLECTIONS", u"  Real", u"    Inner", u"MY COLLECTIONS"}));
  // Deleting the real folder visits each row once and leaves the unreachable rows alone.
  Answer(mrYes);
  Select(53);
  EXPECT_TRUE(T.DeleteSelected());
  EXPECT_EQ(Text(u"SELECT group_concat(rowid) FROM (SELECT rowid FROM collection ORDER BY rowid)"), u"50,51,52");
}

// Groups, library items, nested folders and collections and the online node, painted on the
// kit's style into test-output/library/library-tree.png.
TEST(LibraryTreePicture, GroupsItemsFoldersAndOnlineNodes) {
  TFakePlatform Platform;
  std::unique_ptr<TStyleBook> Kit, Controls;
  lmrtest::LoadKitStyles(Kit, Controls);
  const String Dir = UTF8ToUTF16(lmrtest::MakeTempDir("librarytreepicture")) + u"/";
  const String File = Dir + cCollectionsDBFileName;
  ASSERT_TRUE(TlmDatabase::CreateDB(5, File, String()));
  {
    TkvSQLDB DB(File, false, String());
    auto Add = [&](int64_t Parent, int32_t Type, const String& Name, const String& User) {
      DB.ExecSQL(
          SQLFormat(u"INSERT INTO collection (parent_id, collection_type, user_id, name) VALUES (%d, %d, %s, %s)",
                    {Parent, Type, User, QuotedStr(Name)}));
      return DB.GetLastInsertRowID();
    };
    const int64_t Seasons = Add(-1001, 0, u"Seasons", u"NULL");
    const int64_t Advent = Add(Seasons, 0, u"Advent", u"NULL");
    Add(Advent, 1, u"Week 2", u"NULL");
    Add(Advent, 1, u"Week 10", u"NULL");
    Add(Seasons, 1, u"Easter", u"NULL");
    Add(-1001, 1, u"Hymns", u"NULL");
    Add(-1002, 1, u"My Favourites", u"7");
  }
  {
    lmrtest::TTestScene Scene;
    auto* T = new TTestTree(nullptr);
    T->SetParent(&Scene);
    T->SetBounds(0, 0, 260, 330);
    T->SetUserID(7);
    T->SetDataPath(Dir);
    T->RefreshDataInline(nullptr);
    T->ExpandAllItems();
    T->UpdateLayoutFull();
    TBitmap Target(260, 330);
    lmrtest::PaintScene(Scene, Target, "library-tree-scene");
    std::filesystem::create_directories("test-output/library");
    Target.SaveToFile(u"test-output/library/library-tree.png");
    // Every row drew its text: each row's band holds ink.
    for (int32_t I = 1; I <= T->GetCount(); ++I) {
      const TRectF R = T->GetItemRect(I);
      int32_t Ink = 0;
      const int32_t Top = std::max(0, int32_t(R.Top));
      const uint32_t Ground = lmrtest::PixelAt(Target, Target.Width() - 2, Top);
      for (int32_t Y = Top; Y < int32_t(R.Bottom) && Y < Target.Height(); ++Y)
        for (int32_t X = 0; X < Target.Width(); ++X) {
          const uint32_t P = lmrtest::PixelAt(Target, X, Y);
          int32_t D = 0;
          for (int Shift = 0; Shift < 32; Shift += 8)
            D = std::max(D, std::abs(int32_t((P >> Shift) & 0xFF) - int32_t((Ground >> Shift) & 0xFF)));
          if (D > 0x60) ++Ink;
        }
      EXPECT_GT(Ink, 10) << "row " << I;
    }
    Scene.DeleteChildren();
  }
  lmrtest::FreeKitStyles(Kit, Controls);
}

}  // namespace
