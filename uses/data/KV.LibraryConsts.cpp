#include "KV.LibraryConsts.h"

TkvLibrarySelectorRowIDConsts GetLibraryCollectionIDs(TkvLibraryResourceType ResourceType) noexcept {
  TkvLibrarySelectorRowIDConsts R;
  if (ResourceType == lrtNone) return R;
  const int32_t B = -1000 * static_cast<int32_t>(ResourceType);
  R.RowIDLibrary = B;
  R.RowIDCollections = B - 1;
  R.RowIDMyCollections = B - 2;
  R.RowIDOnline = B - 3;
  R.RowIDFirstLibraryItem = B - 100;
  R.RowIDMisc = B - 900;
  return R;
}
