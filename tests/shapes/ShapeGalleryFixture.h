// What the shape picker tests share: the preset gallery (a main list file of the build's 187
// preset shapes in categories of 24, tagged with the words of their names) written into a
// gallery folder, the gallery opened on it, and the id lists of a list.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "KV.Int64List.h"
#include "KV.Shape.DrawingML.PresetGeom.h"
#include "KV.ShapeList.h"
#include "KVctrl.BaseSelector.FMX.h"
#include "ShapeListTestSupport.h"
#include "ShapeTestSupport.h"
#include "System.Classes.h"
#include "System.SysUtils.h"

namespace shapegallerytest {

inline constexpr int kPerCategory = 24;

struct TPreset {
  std::string Name;
  std::string Tags;
};

// "rightArrow" -> "right arrow"; digits start a word too ("star10" -> "star 10").
inline std::string WordsOfName(const std::string& Name) {
  std::string R;
  for (size_t i = 0; i < Name.size(); ++i) {
    const unsigned char C = static_cast<unsigned char>(Name[i]);
    const bool Break =
        i > 0 && (std::isupper(C) || (std::isdigit(C) && !std::isdigit(static_cast<unsigned char>(Name[i - 1]))));
    if (Break) R += ' ';
    R += static_cast<char>(std::tolower(C));
  }
  return R;
}

// The published presets, in the definitions' order (the program's own "defaultRect" left out).
inline const std::vector<TPreset>& Presets() {
  static const std::vector<TPreset> All = [] {
    shapetest::LoadPresets();
    std::vector<TPreset> R;
    Ref<IkvShapeDrawingMLPresetGeoms> P = PresetShapeDefinitions();
    for (int32_t i = 0; i < P->GetShapeCount(); ++i) {
      const std::string Name = UTF16ToUTF8(P->GetShapeName(i));
      if (Name == "defaultRect") continue;
      R.push_back({Name, WordsOfName(Name)});
    }
    return R;
  }();
  return All;
}

inline std::string CategoryName(size_t Index) { return "Presets " + std::to_string(Index + 1); }
inline size_t CategoryCount() { return (Presets().size() + kPerCategory - 1) / kPerCategory; }

inline std::string ItemXML(const TPreset& P) {
  return "<item name=\"" + P.Name + "\" tags=\"" + P.Tags + "\"><spPr><prstGeom prst=\"" + P.Name +
         "\"><avLst/></prstGeom></spPr></item>";
}

// The main list of the presets, with Extra appended inside the last category element.
inline std::string PresetListText(const std::string& Extra = std::string()) {
  std::string X = shapelisttest::kDecl + "<shapes><shapelist>";
  const std::vector<TPreset>& All = Presets();
  for (size_t c = 0; c < CategoryCount(); ++c) {
    X += "<category name=\"" + CategoryName(c) + "\">";
    for (size_t i = c * kPerCategory; i < std::min(All.size(), (c + 1) * kPerCategory); ++i) X += ItemXML(All[i]);
    if (c + 1 == CategoryCount()) X += Extra;
    X += "</category>";
  }
  return X + "</shapelist></shapes>\n";
}

inline void WritePresetGallery(const shapelisttest::TGalleryFolder& G, const std::string& Extra = std::string()) {
  G.Write("KV.ShapesList.xml", PresetListText(Extra));
}

inline std::shared_ptr<TkvShapeList> OpenShared(const shapelisttest::TGalleryFolder& G) {
  auto L = std::make_shared<TkvShapeList>(G.MainFile(), G.FurtherMask());
  EXPECT_TRUE(L->Init());
  return L;
}

inline std::vector<int64_t> IDsOf(const TkvInt64List& L) {
  std::vector<int64_t> V;
  for (int32_t I = 0; I < L.Count(); ++I) V.push_back(static_cast<int64_t>(L.Items()[I]));
  return V;
}

inline std::vector<int64_t> Visible(TkvBaseSelector& S) {
  return S.DataSource() ? IDsOf(*S.DataSource()->Data()->VisibleIDs) : std::vector<int64_t>();
}

inline std::vector<int64_t> CategoryIDs(TkvShapeList& L, int64_t CategoryRowID) {
  TkvInt64List A;
  L.LoadCategoryArray(CategoryRowID, A);
  return IDsOf(A);
}

inline void Pump() {
  while (CheckSynchronize(0)) {
  }
}

// Pumps the main-thread queue until Done holds with the list's refresh thread idle (20 s at most).
inline bool Settle(TkvBaseSelector& S, const std::function<bool()>& Done) {
  for (int I = 0; I < 4000; ++I) {
    Pump();
    if (Done() && (!S.DataSource() || S.DataSource()->WaitRefreshIdle())) {
      Pump();
      if (Done()) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return Done();
}

}  // namespace shapegallerytest
