// TaeFontEnumerator: the process's list of the installed font families the text engine can
// measure and draw (scalable outline fonts, from fontconfig), kept once made, with a
// version counter that tells the holders of a copy when to load it again.
#pragma once

#include <atomic>
#include <cstdint>

#include "System.Classes.h"

class TaeFontEnumerator {
 public:
  TaeFontEnumerator() = delete;
  // Replaces Dest's lines with the family names, sorted without regard to case, each once,
  // without vertical-writing "@" names. The first call (and the first after Reset) asks
  // fontconfig; later ones copy the list kept.
  static void GetValidFonts(TStrings& Dest);
  // Raised by every Reset; read without a lock.
  static int32_t GetVersion() noexcept;
  // Drops the kept list, so that the next GetValidFonts asks fontconfig again, and raises
  // the version.
  static void Reset();
};
