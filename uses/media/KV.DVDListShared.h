// One optical drive of the drive list: its device path and the id of the DVD-Video disc in it.
#pragma once

#include "System.Generics.Collections.h"
#include "System.h"

class TkvDVDListItem : public TObject {
 public:
  // The drive's device path ("/dev/sr0"), or the folder or image standing in for one.
  String Drive;
  // The 32-character disc id of the DVD-Video in the drive; empty when it holds none.
  String SerialNumber;
  // When the item was added, last rescanned outside a device-change scan, or marked last used.
  TDateTime AddTime = 0;
  // Seen in the current scan.
  bool Touched = false;
};

using TkvDVDListItems = TObjectList<TkvDVDListItem>;
