// Test support: the demo form's section of the cell edit and the search locators (see
// KitDemo.h), made with the kit's control styles (the book the controls section loads).
//
//   cell edit  the scripture format "A nn:nn\-nn)" holding a reference with its optional
//              verse range, the chapter cell selected; a title edit ("A") completing a
//              typed prefix with the rest selected;
//   locators   search mode with a search text (the cancel button shows), locate mode in
//              groups (the navigation buttons show), and the embedded look of each.
#pragma once

#include "FMX.Forms.h"
#include "FMX.Layouts.h"
#include "KVctrl.IncEdit.FMX.h"
#include "KVctrl.SearchLocator.FMX.h"

namespace lmrtest {

inline constexpr float KitDemoLocatorWidth = 280;

// Fills Section (a column of the demo form, 28 units of title at its top); Form frees
// the controls.
inline void AddKitDemoLocator(TCommonCustomForm* Form, TLayout* Section) {
  auto Cell = [&](float Y, const String& Format) {
    auto* E = new TkvIncEdit(Form);
    E->SetParent(Section);
    E->SetBounds(8, Y, 240, 24);
    E->TextSettings()->Font()->SetFamily(u"DejaVu Sans");
    E->TextSettings()->Font()->SetSize(12);
    E->SetHideSelectionOnExit(false);
    E->SetFormat(Format);
    return E;
  };
  auto* Scripture = Cell(32, u"A nn:nn\\-nn)");
  Scripture->SetCellValueNoChange(1, u"John");
  Scripture->SetCellValueNoChange(3, u"3");
  Scripture->SetCellValueNoChange(5, u"16");
  Scripture->SetCellValueNoChange(7, u"18");
  Scripture->SetCurrentCell(3);
  auto* Title = Cell(62, u"A");
  Title->SetOnLookupValue([](int32_t, String& Text, int32_t&) {
    const String Song = u"Amazing Grace";
    if (Text.size() > Song.size() || Song.compare(0, Text.size(), Text) != 0) return false;
    Text = Song;
    return true;
  });
  Title->LocateValue(u'A', u"");
  Title->LocateValue(u'm', u"A");

  auto Locator = [&](float Y, bool Embedded) {
    auto* L = new TkvSearchLocator(Form);
    L->SetParent(Section);
    L->SetBounds(8, Y, 240, 23);
    if (Embedded) L->SetStyleLookup(u"kv.searchlocator.embedded.style");
    return L;
  };
  for (int I = 0; I < 2; ++I) {
    const float Y = 104 + 70.f * float(I);
    auto* Search = Locator(Y, I == 1);
    Search->ApplyStyleLookup();
    Search->SetSearchText(u"grace");
    auto* Locate = Locator(Y + 32, I == 1);
    Locate->SetFormat(u"A");
    Locate->SetMode(slmLocate);
    Locate->SetGroupMode(true);
  }
}

}  // namespace lmrtest
