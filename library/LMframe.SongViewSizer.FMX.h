// TFrame_SongViewSizer: the song list's popup: only the collection-load choice.
#pragma once

#include "LMframe.ResourceViewSizer.FMX.h"

class TFrame_SongViewSizer : public TFrame_ResourceViewSizer {
 public:
  using TFrame_ResourceViewSizer::TFrame_ResourceViewSizer;
};
