#include "KV.DataSourceDataBase.h"

TkvDataSourceDataBase::TkvDataSourceDataBase(bool aUseNodes) : UseNodes(aUseNodes) {
  if (UseNodes) {
    RootNode = std::make_unique<TkvSelectorRootNode>();
  } else {
    BaseIDs = std::make_unique<TkvInt64List>();
    VisibleIDs = std::make_unique<TkvInt64List>();
    CollectionIDs = std::make_unique<TkvInt64List>();
    SearchIDs = std::make_unique<TkvInt64List>();
  }
}

TkvDataSourceDataBase::~TkvDataSourceDataBase() = default;
