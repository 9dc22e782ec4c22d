#include "KVctrl.BaseSelector.FMX.h"

#include "KV.SelectorNodes.h"

// --- Data source ------------------------------------------------------------------------------

TkvDataSourceSelector::TkvDataSourceSelector(bool aOutlineView)
    : FOutlineView(aOutlineView), FData(std::make_unique<TkvDataSourceData>(this, aOutlineView)) {}

TkvDataSourceSelector::~TkvDataSourceSelector() = default;

int32_t TkvDataSourceSelector::GetRecordCount() {
  if (FData->RootNode) return FData->RootNode->VisibleCount();
  return FData->VisibleIDs ? FData->VisibleIDs->Count() : 0;
}

int64_t TkvDataSourceSelector::GetRowID(int32_t Index) {
  if (Index <= 0) return 0;
  if (FData->RootNode) {
    const TkvSelectorNode* Node = FData->RootNode->GetNodeAtIndex(Index - 1);
    return Node ? Node->RowID() : 0;
  }
  const TkvInt64List* IDs = FData->VisibleIDs.get();
  if (!IDs || Index > IDs->Count()) return 0;
  return static_cast<int64_t>(IDs->Items()[Index - 1]);
}

// --- Selector ---------------------------------------------------------------------------------

TkvBaseSelector::TkvBaseSelector(TComponent* AOwner) : TStyledControl(AOwner) { FSelectedItems.resize(1); }

TkvBaseSelector::~TkvBaseSelector() = default;

void TkvBaseSelector::SetDataSource(TkvDataSourceSelector* Value) {
  std::unique_ptr<TkvDataSourceSelector> Old = std::move(FDataSource);
  FDataSource.reset(Value);
  if (FDataSource) FDataSource->FSelector = this;
  const int32_t Count = FDataSource ? FDataSource->GetRecordCount() : 0;
  FSelectedItems.assign(static_cast<size_t>(Count / 8) + 1, 0);
  FSelectedCount = 0;
  FSelectedIndex = 0;
}

bool TkvBaseSelector::GetSelected(int32_t Index) const {
  if (Index <= 0 || static_cast<size_t>((Index - 1) / 8) >= FSelectedItems.size()) return false;
  if (!FMultiSelect) return Index == FSelectedIndex;
  return (FSelectedItems[(Index - 1) / 8] & (1u << ((Index - 1) % 8))) != 0;
}

void TkvBaseSelector::SetSelected(int32_t Index, bool Value) {
  if (Index <= 0 || static_cast<size_t>((Index - 1) / 8) >= FSelectedItems.size()) return;
  uint8_t& Byte = FSelectedItems[(Index - 1) / 8];
  const uint8_t Bit = static_cast<uint8_t>(1u << ((Index - 1) % 8));
  if (((Byte & Bit) != 0) == Value) return;
  if (Value) {
    Byte |= Bit;
    ++FSelectedCount;
  } else {
    Byte &= static_cast<uint8_t>(~Bit);
    --FSelectedCount;
  }
}

std::unique_ptr<TkvInt64List> TkvBaseSelector::BuildSelectionOrderedList() const {
  if (!FDataSource) return nullptr;
  auto List = std::make_unique<TkvInt64List>();
  const int32_t Count = FDataSource->GetRecordCount();
  for (int32_t Index = 1; Index <= Count; ++Index)
    if (GetSelected(Index)) List->Add(FDataSource->GetRowID(Index));
  return List;
}
