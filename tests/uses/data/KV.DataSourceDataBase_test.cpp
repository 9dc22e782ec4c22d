#include "KV.DataSourceDataBase.h"

#include <gtest/gtest.h>

#include <memory>

#include "KV.SelectorNodes.h"

namespace {

TEST(DataSourceDataBase, NodesOrIdListsDependingOnTheView) {
  TkvDataSourceDataBase Tree(true);
  EXPECT_TRUE(Tree.UseNodes);
  ASSERT_NE(Tree.RootNode, nullptr);
  EXPECT_TRUE(Tree.RootNode->Expanded());
  EXPECT_EQ(Tree.BaseIDs, nullptr);
  EXPECT_EQ(Tree.VisibleIDs, nullptr);
  EXPECT_EQ(Tree.CollectionIDs, nullptr);
  EXPECT_EQ(Tree.SearchIDs, nullptr);
  EXPECT_EQ(Tree.LibraryID, -1);
  EXPECT_EQ(Tree.CollectionID, 0);
  EXPECT_EQ(Tree.CollectionLoadCtx, clcAll);
  EXPECT_EQ(Tree.SortOrder, soAscending);
  EXPECT_TRUE(Tree.SortField.empty());
  EXPECT_TRUE(Tree.WordWrapList.empty());

  TkvDataSourceDataBase Flat(false);
  EXPECT_FALSE(Flat.UseNodes);
  EXPECT_EQ(Flat.RootNode, nullptr);
  ASSERT_NE(Flat.BaseIDs, nullptr);
  ASSERT_NE(Flat.VisibleIDs, nullptr);
  ASSERT_NE(Flat.CollectionIDs, nullptr);
  ASSERT_NE(Flat.SearchIDs, nullptr);
  EXPECT_NE(Flat.BaseIDs.get(), Flat.VisibleIDs.get());
}

// Counts the destructions of its kind.
template <typename TBase>
class TCounted : public TBase {
 public:
  template <typename... TArgs>
  explicit TCounted(int& Destroyed, TArgs... Args) : TBase(Args...), FDestroyed(Destroyed) {}
  ~TCounted() override { ++FDestroyed; }

 private:
  int& FDestroyed;
};

TEST(DataSourceDataBase, LeavesExtraDataToItsOwnerAndFreesItsTree) {
  int ExtraFreed = 0, NodesFreed = 0;
  auto Extra = std::make_unique<TCounted<TObject>>(ExtraFreed);
  {
    auto D = std::make_unique<TkvDataSourceDataBase>(true);
    D->ExtraData = Extra.get();
    D->RootNode->AddChild(new TCounted<TkvSelectorNode>(NodesFreed, int64_t{1}))
        ->AddChild(new TCounted<TkvSelectorNode>(NodesFreed, int64_t{2}));
    D->WordWrapList.push_back({10, 255, 20});
  }
  // The record's tree went with it; the extra data are still its owner's.
  EXPECT_EQ(NodesFreed, 2);
  EXPECT_EQ(ExtraFreed, 0);
  Extra.reset();
  EXPECT_EQ(ExtraFreed, 1);
}

}  // namespace
