#include "KV.DataSourceDataBase.h"

#include <gtest/gtest.h>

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

TEST(DataSourceDataBase, LeavesExtraDataToItsOwner) {
  TObject Extra;  // on the stack: freeing it from the record would be caught
  {
    auto D = std::make_unique<TkvDataSourceDataBase>(true);
    D->ExtraData = &Extra;
    D->RootNode->AddChild(new TkvSelectorNode(1))->AddChild(new TkvSelectorNode(2));
    D->WordWrapList.push_back({10, 255, 20});
  }
  SUCCEED();
}

}  // namespace
