// The state a selector's data source keeps: the node tree of an outline view, or the id
// lists of a flat view, with the word-width lists of its rows and what it shows.
// No lock: used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "KV.Base.h"
#include "KV.Int64List.h"
#include "KV.LibraryConsts.h"
#include "KV.SelectorNodes.h"
#include "KV.WordWrapUtils.h"
#include "System.h"

class TkvDataSourceDataBase : public TkvObject {
 public:
  // With aUseNodes only RootNode is made, without it only the four id lists.
  explicit TkvDataSourceDataBase(bool aUseNodes);
  ~TkvDataSourceDataBase() override;

  bool UseNodes = false;
  std::unique_ptr<TkvSelectorRootNode> RootNode;
  // Shared, so that a refresh pass can keep reading the shown snapshot's lists while it is
  // replaced; nobody changes them once the snapshot is shown.
  std::shared_ptr<TkvInt64List> BaseIDs;
  std::unique_ptr<TkvInt64List> VisibleIDs;
  std::shared_ptr<TkvInt64List> CollectionIDs;
  std::shared_ptr<TkvInt64List> SearchIDs;
  TMultiByteDynArray WordWrapList;
  TObject* ExtraData = nullptr;  // the data source's, not owned here
  int32_t LibraryID = -1;
  int64_t CollectionID = 0;
  TkvCollectionLoadContext CollectionLoadCtx = clcAll;
  String SortField;
  TkvSortOrder SortOrder = soAscending;
};
