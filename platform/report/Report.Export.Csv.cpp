/*
 * Gathers consecutive text items that share a row number into cells and writes them as one line
 * once the number changes. Page adds the cells, Flush orders, joins, quotes and empties them, and
 * End writes the last row. Nothing is flushed at the end of a page, so a row that continues on the
 * next page goes on filling the same cells.
 */
#include "Report.Export.Csv.h"

#include <algorithm>

String TReportCsvExport::Quote(const String& Value) const {
  bool Needs =
      Value.find_first_of(u"\"\r\n") != String::npos || (!Separator.empty() && Value.find(Separator) != String::npos);
  if (!Needs) return Value;
  String R = u"\"";
  for (char16_t C : Value) {
    if (C == u'"') R += u'"';
    R += C;
  }
  R += u'"';
  return R;
}

void TReportCsvExport::Begin(const TPreparedReport&, std::string&) {
  FRow = -1;
  FCells.clear();
}

void TReportCsvExport::Flush(std::string& Out) {
  if (FCells.empty()) return;
  // Objects in the order of their left edges; each object's lines in order.
  std::vector<std::pair<int32_t, float>> Objs;
  // An object's column follows the smallest left edge of its cells, as a later line may start
  // further left.
  for (const auto& C : FCells) {
    auto It = std::find_if(Objs.begin(), Objs.end(), [&](const auto& P) { return P.first == C.Obj; });
    if (It == Objs.end())
      Objs.emplace_back(C.Obj, C.X);
    else
      It->second = std::min(It->second, C.X);
  }
  std::stable_sort(Objs.begin(), Objs.end(), [](const auto& A, const auto& B) { return A.second < B.second; });
  String Line;
  for (size_t I = 0; I < Objs.size(); ++I) {
    if (I > 0) Line += Separator;
    String V;
    for (const auto& C : FCells)
      if (C.Obj == Objs[I].first) V += C.Text;
    Line += Quote(V);
  }
  Out += UTF16ToUTF8(Line);
  Out += "\r\n";
  FCells.clear();
}

void TReportCsvExport::Page(const TPreparedReport& Report, int32_t Index, std::string& Out) {
  const TPreparedPage& P = Report.Pages()[size_t(Index)];
  // Per row and object: the text of the line before, to join a wrapped or broken line.
  for (const auto& It : P.Items) {
    if (It.Kind != rikText) continue;
    if (It.Row != FRow) {
      Flush(Out);
      FRow = It.Row;
    }
    // Ends on the object's newest cell. A text with the same line and top is a further run and is
    // appended bare: "ab" and "c" become "abc".
    const TCell* Last = nullptr;
    for (const auto& C : FCells)
      if (C.Obj == It.Obj) Last = &C;
    String Text = It.Text;
    if (Last && (Last->Line != It.Line || Last->Y != It.Bounds.Top)) Text = (It.ParaStart ? u"\r\n" : u" ") + Text;
    FCells.push_back({It.Obj, It.Bounds.Left, It.Bounds.Top, It.Line, std::move(Text)});
  }
}

void TReportCsvExport::End(const TPreparedReport&, std::string& Out) { Flush(Out); }
