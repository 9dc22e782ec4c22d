// Collections: item lifetime, order and IDs, update batches and change reports.
#include "System.Classes.h"

#include <gtest/gtest.h>

#include "ClassLibTestClasses.h"

namespace {

using namespace classlibtest;

// Logs Update and Notify as "update <caption or *>" and "<action> <caption>".
class TLoggedCollection : public TOwnedCollection {
 public:
  // The log is kept by reference, so it has to outlive the collection; the batch test declares it
  // first for that reason.
  TLoggedCollection(TPersistent* AOwner, std::vector<String>& Log)
      : TOwnedCollection(AOwner, CollectionItemClass<TTestItem>()), FLog(Log) {}
  using TCollection::Changed;

 protected:
  // A null item stands for a change to the collection as a whole, such as an add or a move, and is
  // logged as "*".
  void Update(TCollectionItem* Item) override {
    FLog.push_back(u"update " + (Item ? static_cast<TTestItem*>(Item)->Caption() : String(u"*")));
  }
  void Notify(TCollectionItem* Item, TCollectionItemNotification Action) override {
    // Add builds the whole item before it joins.
    auto* T = dynamic_cast<TTestItem*>(Item);
    // A failed ASSERT returns from this function, so nothing is logged for an item that is not yet
    // a whole TTestItem.
    ASSERT_NE(T, nullptr);
    // Indexed by the notification's value, so the order has to follow the enumeration: added,
    // extracting, deleting.
    const char16_t* Names[] = {u"added", u"extracting", u"deleting"};
    FLog.push_back(String(Names[Action]) + u" " + T->Caption() + u" w" + IntToStr(T->Width()));
  }

 private:
  std::vector<String>& FLog;
};

// Adding and captioning are two separate changes. In a logging collection the item joins without a
// caption, hence "added  w50" with two spaces, and "update a" follows once the caption is set.
TTestItem* AddItem(TCollection& C, const String& Caption) {
  auto* I = static_cast<TTestItem*>(C.Add());
  I->SetCaption(Caption);
  return I;
}

// The cast is unchecked, so the collection may hold only TTestItem objects.
std::vector<String> Captions(const TCollection& C) {
  std::vector<String> R;
  for (int32_t I = 0; I < C.Count(); ++I) R.push_back(static_cast<TTestItem*>(C.Items(I))->Caption());
  return R;
}

TEST(Collection, ListOperationsKeepIdsAndOrder) {
  auto C = TCollection::Create<TTestItem>();
  TTestItem* A = AddItem(*C, u"a");
  TTestItem* B = AddItem(*C, u"b");
  // IDs follow creation and not position: x goes to index 0 but gets ID 2, after a and b.
  auto* X = static_cast<TTestItem*>(C->Insert(0));
  X->SetCaption(u"x");
  EXPECT_EQ(Captions(*C), (std::vector<String>{u"x", u"a", u"b"}));
  EXPECT_EQ(A->ID(), 0);
  EXPECT_EQ(B->ID(), 1);
  EXPECT_EQ(X->ID(), 2);
  EXPECT_EQ(X->Index(), 0);
  // The second index is the place in the finished list, so x, a, b becomes a, b, x.
  C->Move(0, 2);
  EXPECT_EQ(Captions(*C), (std::vector<String>{u"a", u"b", u"x"}));
  // An index below zero is taken as the front instead of raising.
  B->SetIndex(-5);
  EXPECT_EQ(Captions(*C), (std::vector<String>{u"b", u"a", u"x"}));
  EXPECT_EQ(C->FindItemID(2), X);
  C->Delete(1);  // a
  EXPECT_EQ(Captions(*C), (std::vector<String>{u"b", u"x"}));
  EXPECT_EQ(C->FindItemID(0), nullptr);
  // IDs are not reused, except after ClearAndResetID.
  EXPECT_EQ(AddItem(*C, u"c")->ID(), 3);
  // b, x and c are left, so index 3 is one past the end.
  EXPECT_THROW(C->Items(3), EListError);
  EXPECT_THROW(C->Delete(-1), EListError);
  // An item freed directly leaves; one moved to another collection changes owner.
  delete X;
  EXPECT_EQ(Captions(*C), (std::vector<String>{u"b", u"c"}));
  auto D = TCollection::Create<TTestItem>();
  // B had ID 1 in C and gets 0 from the count of its new collection.
  B->SetCollection(D.get());
  EXPECT_EQ(Captions(*D), (std::vector<String>{u"b"}));
  EXPECT_EQ(B->ID(), 0);
  C->ClearAndResetID();
  EXPECT_EQ(C->Count(), 0);
  EXPECT_EQ(AddItem(*C, u"d")->ID(), 0);
  // Items of another class are refused.
  auto Other = TCollection::Create<TCollectionItem>();
  auto* Plain = Other->Add();
  EXPECT_THROW(Plain->SetCollection(C.get()), EListError);
  EXPECT_EQ(Plain->Collection(), Other.get());
}

TEST(Collection, ChangesReportThroughUpdateAndBatchIntoOne) {
  std::vector<String> Log;
  TLoggedCollection C(nullptr, Log);
  TTestItem* A = AddItem(C, u"a");
  EXPECT_EQ(Log, (std::vector<String>{u"added  w50", u"update *", u"update a"}));
  Log.clear();
  C.BeginUpdate();
  C.BeginUpdate();
  AddItem(C, u"b");
  A->SetWidth(3);
  // Takes the update count from 2 to 1, so the batch stays open and nothing is reported yet.
  C.EndUpdate();
  EXPECT_EQ(Log, (std::vector<String>{u"added  w50"})) << "inside a batch only Notify runs";
  C.EndUpdate();
  EXPECT_EQ(Log, (std::vector<String>{u"added  w50", u"update *"}));
  Log.clear();
  // The order is now b, a, so the Delete(0) below takes b.
  A->SetIndex(1);
  EXPECT_EQ(Log, (std::vector<String>{u"update *"})) << "moving changes all";
  Log.clear();
  C.Delete(0);
  EXPECT_EQ(Log, (std::vector<String>{u"deleting b w50", u"extracting b w50", u"update *"}));
  Log.clear();
  // Clear logs only the extraction, where Delete logged "deleting" first. The width 3 was set
  // inside the batch.
  C.Clear();
  EXPECT_EQ(Log, (std::vector<String>{u"extracting a w3", u"update *"}));
}

TEST(Collection, EndUpdateWithoutBeginUpdateAssertsAndStaysAtZero) {
  auto C = TCollection::Create<TTestItem>();
  // A debug build runs this in a child that dies; a build with NDEBUG runs it right here, and the
  // next line then checks that the count did not drop below zero.
  EXPECT_DEBUG_DEATH(C->EndUpdate(), "EndUpdate without BeginUpdate");
  EXPECT_EQ(C->UpdateCount(), 0);
}

TEST(Collection, AssignNamesAndDisplayNames) {
  RegisterTestClasses();
  TTestControl Form(nullptr);
  Form.SetName(u"Form1");
  TCollection& Cols = *Form.Columns();
  AddItem(Cols, u"Title")->SetWidth(120);
  auto* Unnamed = static_cast<TTestItem*>(Cols.Add());
  EXPECT_EQ(Cols.GetNamePath(), u"Form1.Columns");
  EXPECT_EQ(Unnamed->GetNamePath(), u"Form1.Columns[1]");
  EXPECT_EQ(Cols.Items(0)->DisplayName(), u"Title");
  EXPECT_EQ(Unnamed->DisplayName(), u"TTestItem");

  TTestControl Copy(nullptr);
  AddItem(*Copy.Columns(), u"old");
  // Assign replaces what the target held, so "old" is gone and both items arrive, the unnamed one
  // included.
  Copy.Columns()->Assign(&Cols);
  EXPECT_EQ(Captions(*Copy.Columns()), (std::vector<String>{u"Title", u""}));
  EXPECT_EQ(static_cast<TTestItem*>(Copy.Columns()->Items(0))->Width(), 120);
  TStringList NotACollection;
  TTestPosition P;
  // A source that is no collection raises, and the two items stay.
  EXPECT_THROW(Cols.Assign(&P), EConvertError);
  EXPECT_EQ(Cols.Count(), 2);
}

}  // namespace
