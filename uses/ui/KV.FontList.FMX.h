// The installed font families as the kit's font controls see them: a list with a version
// that rises whenever the set of fonts changes, so that holders of a copy know when to
// read it again. The default list is fontconfig's scalable families (read once, read
// again after ResetKitFontList); the text engine, or a test, installs its own.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "System.Classes.h"
#include "System.h"

class IkvFontList : public virtual IInterface {
 public:
  virtual int32_t GetVersion() = 0;
  // Replaces Dest's lines with the family names.
  virtual void GetValidFonts(TStrings& Dest) = 0;
};

// The list in use (the default when none is installed).
Ref<IkvFontList> KitFontList();
// Installs Value; nullptr goes back to the default.
void SetKitFontList(const Ref<IkvFontList>& Value);
// The default list reads fontconfig again at its next use, and its version rises.
void ResetKitFontList();
