// The colour picker's shared pieces: the callback it reports to, the colour lists its
// callers keep, and where it finds its web page.
//
// TkvColorPickerSelectEvent: the picker calls it with id 0 for a colour chosen or
// previewed, and with id −1 to end a preview, the colour then being the chosen one to show
// again.
//
// TkvColorList: a short list of colours, newest first (AddColor inserts at 0 and cuts the
// list to Limit, 8 unless changed; duplicates stay). The alert editor and the presentation
// editor keep a theme list and a recent list and hand them to the picker.
//
// The web folder: the installation's folder of web pages, registered at start by the
// program (the file manager knows it; this layer does not); empty until then, which
// counts as "no page".
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "FMX.Types.h"
#include "System.h"

using TkvColorPickerSelectEvent = std::function<void(TObject* Sender, int32_t id, TAlphaColor Color)>;
using TColorDynArray = std::vector<TAlphaColor>;

class TkvColorList {
 public:
  TkvColorList() = default;
  ~TkvColorList() { Clear(); }

  void Clear() { FItems.clear(); }
  int32_t Count() const { return int32_t(FItems.size()); }
  // Index 0 … Count − 1; asserted.
  TAlphaColor Get(int32_t Index) const;
  void Put(int32_t Index, TAlphaColor Value);
  void AddColor(TAlphaColor Value);
  int32_t Limit() const { return FLimit; }
  void SetLimit(int32_t Value) { FLimit = Value; }

 private:
  TColorDynArray FItems;
  int32_t FLimit = 8;
};

// The folder of the installation's web pages (a path), from the function registered.
using TkvColorPickerWebFolderFunc = std::function<String()>;
void RegisterColorPickerWebFolder(TkvColorPickerWebFolderFunc Func);
String ColorPickerWebFolder();
