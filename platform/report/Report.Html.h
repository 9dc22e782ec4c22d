// The HTML subset of report memos, turned into styled runs: <b>, <i>, <u>, <br>, <p> and
// <font color="..." size="..."> (a colour as "#RRGGBB", "#RGB" or one of the sixteen basic
// names; a size in points), and the entities "&lt;", "&gt;" and "&amp;". Everything else is
// library text and is taken as it comes: an unknown tag is dropped and its text kept, a tag
// left open ends with the memo, a closing tag without its opening one is dropped, and a stray
// "&" or an unknown entity is printed as written. White space collapses to one space as in
// HTML; a line break is a run whose text is "\n" (<br>, and around each paragraph).
//   HtmlToRuns(Html, Base)  the runs, each in Base changed by the tags around it.
//   HtmlToPlainText(Html)   the text alone (tags dropped, the three entities decoded, breaks
//                           as CR LF): what the text and CSV exports make of a memo.
#pragma once

#include <vector>

#include "FMX.Printer.h"

struct TReportRun {
  String Text;
  TPrintFont Font;
};

std::vector<TReportRun> HtmlToRuns(const String& Html, const TPrintFont& Base);
String HtmlToPlainText(const String& Html);
