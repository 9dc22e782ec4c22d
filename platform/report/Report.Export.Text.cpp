/*
 * Rebuilds a page as plain text lines from the positions of its text items. PageText sorts the
 * texts by top, groups them into rows, turns left edges into character columns and then optionally
 * squeezes out blank columns. Page converts each result to UTF-8 and appends it to the output.
 */
#include "Report.Export.Text.h"

#include <algorithm>
#include <cmath>

String TReportTextExport::PageText(const TPreparedPage& Page) const {
  std::vector<const TPreparedItem*> Texts;
  for (const auto& It : Page.Items)
    if (It.Kind == rikText && !It.Text.empty()) Texts.push_back(&It);
  std::stable_sort(Texts.begin(), Texts.end(),
                   [](const TPreparedItem* A, const TPreparedItem* B) { return A->Bounds.Top < B->Bounds.Top; });
  // Rows: texts whose tops lie within half a line of the row's first text.
  struct TRow {
    float Top;
    float Height;
    std::vector<const TPreparedItem*> Items;
  };
  std::vector<TRow> Rows;
  for (const TPreparedItem* It : Texts) {
    // The limit stays tied to the row's first text: with top 100 and height 16, tops below 108
    // join.
    if (!Rows.empty() && It->Bounds.Top - Rows.back().Top < Rows.back().Height / 2) {
      Rows.back().Items.push_back(It);
      continue;
    }
    // The minimum height of 1 keeps the gap division below from dividing by zero.
    Rows.push_back({It->Bounds.Top, std::max(1.0f, It->Bounds.Height()), {It}});
  }
  float MinX = 1e9f;
  for (const TPreparedItem* It : Texts) MinX = std::min(MinX, It->Bounds.Left);
  std::vector<String> Lines;
  for (size_t R = 0; R < Rows.size(); ++R) {
    TRow& Row = Rows[R];
    if (R > 0 && EmptyLines) {
      const TRow& Prev = Rows[R - 1];
      // After a row at 100 of height 16, a row at 148 leaves 32 units, so two empty lines. The
      // added quarter lets a gap of 0.75 lines count as one; a negative gap adds none.
      int Gap = int(std::floor((Row.Top - (Prev.Top + Prev.Height)) / Prev.Height + 0.25f));
      for (int G = 0; G < Gap; ++G) Lines.emplace_back();
    }
    std::stable_sort(Row.Items.begin(), Row.Items.end(),
                     [](const TPreparedItem* A, const TPreparedItem* B) { return A->Bounds.Left < B->Bounds.Left; });
    String L;
    for (const TPreparedItem* It : Row.Items) {
      size_t Col = size_t(std::max(0.0f, std::round((It->Bounds.Left - MinX) / CharWidth)));
      // Texts never overwrite each other. After "Total", which fills columns 0 to 4, a text meant
      // for column 4 moves to 6, leaving one space.
      if (!L.empty() && Col < L.size() + 1 && L.back() != u' ') Col = L.size() + 1;
      if (Col < L.size()) Col = L.size();
      L.resize(Col, u' ');
      L += It->Text;
    }
    while (!L.empty() && L.back() == u' ') L.pop_back();
    if (L.empty() && !EmptyLines) continue;
    Lines.push_back(std::move(L));
  }
  if (DeleteEmptyColumns && !Lines.empty()) {
    size_t W = 0;
    for (const auto& L : Lines) W = std::max(W, L.size());
    std::vector<bool> Blank(W, true);
    for (const auto& L : Lines)
      for (size_t C = 0; C < L.size(); ++C)
        if (L[C] != u' ') Blank[C] = false;
    // Keep one blank column between texts; drop the others and those before the first text.
    std::vector<bool> Keep(W, true);
    bool SeenText = false;
    for (size_t C = 0; C < W; ++C) {
      if (!Blank[C]) {
        SeenText = true;
        continue;
      }
      // The first blank column after a text column survives, since its left neighbour is not
      // blank.
      if (!SeenText || (C > 0 && Blank[C - 1])) Keep[C] = false;
    }
    for (auto& L : Lines) {
      String N;
      for (size_t C = 0; C < L.size(); ++C)
        if (Keep[C]) N.push_back(L[C]);
      L = std::move(N);
    }
  }
  String Out;
  for (const auto& L : Lines) {
    Out += L;
    Out += u"\r\n";
  }
  return Out;
}

void TReportTextExport::Page(const TPreparedReport& Report, int32_t Index, std::string& Out) {
  // The form feed goes before a page, so none follows the last one.
  if (Index > 0 && PageBreaks) Out += '\f';
  Out += UTF16ToUTF8(PageText(Report.Pages()[size_t(Index)]));
}
