// The "Options" window: the global themes of the three outputs (with their nursery and
// message themes) edited on one page per output, the service intervals, the slide labels and
// the advanced program settings, a shared preview and the live preview on the real output.
// Also the carrying over of an older version's options into a converted profile's themes.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "System.h"

class TkvPresentation;

// Which settings database of a converted profile a theme is built for (ordinals 0 to 4).
enum TkvOptionsConvertType : uint8_t { octLive, octFoldBack, octLiveNursery, octLiveMessage, octFoldBackMessage };

class TForm_Options {
 public:
  // Writes what an older version's options files held into Theme, a freshly built global
  // theme of the class ConvertType stands for. The old options file is the active profile's,
  // the old computer settings file the file manager's (read only for text margins when it
  // exists). Always true; errors of the theme model propagate.
  static bool CopyOldLumorasceneOptions(TkvPresentation* Theme, TkvOptionsConvertType ConvertType);
  // The same with the two files named (empty or missing files give every default).
  static bool CopyOldLumorasceneOptions(TkvPresentation* Theme, TkvOptionsConvertType ConvertType,
                                        const String& OldOptionsFile, const String& OldComputerSettingsFile);
  // The convert type of settings database Index of a converted profile (0 main output, 1 its
  // messages, 2 its nursery, 3 fold-back, 4 fold-back messages); false for another index.
  static bool ConvertTypeOfProfileDB(int32_t Index, TkvOptionsConvertType& ConvertType);
};

// The carrying over of older options registered with the profile conversion; called once at
// start-up.
void RegisterOldOptionsConversion();
