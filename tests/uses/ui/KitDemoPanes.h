// Test support: the demo form's section of headers and splitter panels (see KitDemo.h),
// made with the kit's control styles (the book the controls section loads).
//
//   header     four columns, sorted by the second one descending, the third hidden;
//   splitters  a main-window-like nest: a vertical panel whose top is split sideways into
//              three (a collapsed left pane, a middle and a right pane) over a bottom
//              pane, each pane a styled layout on a window background with its name in it.
#pragma once

#include "KVctrl.Header.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "KVctrl.SplitterPanel.FMX.h"
#include "KVctrl.Text.FMX.h"

namespace lmrtest {

inline constexpr float KitDemoPanesWidth = 380;

// A pane filling AItem on the window background ABk (0 to 3), named by AText.
inline void KitDemoPane(TComponent* Owner, TControl* AItem, const String& AText, int32_t ABk) {
  auto* L = new TkvStyledLayout(Owner);
  L->SetStyleLookup(u"kv.window.bk" + IntToStr(ABk) + u".style");
  L->SetParent(AItem);
  L->SetAlign(TAlignLayout::Client);
  L->SetHitTest(false);
  auto* T = new TkvText(Owner);
  T->SetParent(L);
  T->SetAlign(TAlignLayout::Client);
  T->SetHitTest(false);
  T->SetText(AText);
  T->TextSettings()->Font()->SetFamily(u"DejaVu Sans");
  T->TextSettings()->Font()->SetSize(11);
  T->TextResource()->SetStyleLookup(u"kv.window.text.clr");
}

inline void AddKitDemoPanes(TComponent* Owner, TControl* Section) {
  const float W = KitDemoPanesWidth - 16;
  auto* Header = new TkvHeader(Owner);
  Header->SetParent(Section);
  Header->SetBounds(8, 32, W, 24);
  TkvHeaderColumn* Columns[4] = {};
  const char16_t* Names[4] = {u"Title", u"Author", u"CCLI", u"Last used"};
  const float Widths[4] = {120, 110, 60, 70};
  for (int I = 0; I < 4; ++I) {
    Columns[I] = new TkvHeaderColumn(Owner);
    Columns[I]->SetText(Names[I]);
    Columns[I]->SetWidth(Widths[I]);
    Columns[I]->SetParent(Header);
  }
  Columns[1]->SetSortOrder(soDescending);
  Columns[2]->SetVisible(false);

  auto* Main = new TkvSplitterPanel(Owner);
  Main->SetParent(Section);
  Main->SetBounds(8, 68, W, 260);
  Main->SetPercent(0.6f);
  auto* Top = new TkvSplitterPanel(Owner);
  Top->SetSplitterLayout(slHorizontal);
  Top->SetParent(Main->SplitterItem1());
  Top->SetAlign(TAlignLayout::Client);
  auto* Left = new TkvSplitterPanel(Owner);
  Left->SetSplitterLayout(slHorizontal);
  Left->SetParent(Top->SplitterItem1());
  Left->SetAlign(TAlignLayout::Client);
  Top->SetPercent(0.4f);
  Left->SetPercent(0);  // the left pane collapsed to its closed bar
  KitDemoPane(Owner, Left->SplitterItem1(), u"collapsed", 3);
  KitDemoPane(Owner, Left->SplitterItem2(), u"output", 1);
  KitDemoPane(Owner, Top->SplitterItem2(), u"schedule", 2);
  KitDemoPane(Owner, Main->SplitterItem2(), u"libraries", 0);
}

}  // namespace lmrtest
